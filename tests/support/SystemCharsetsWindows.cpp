/*
 * Gives the tests one shared code-page character set object, built on first use.
 */
#include "SystemCharsets.h"

#include "platform/windows/CodePageCharsets.h"

const Charsets& SystemCharsets()
{
    static const CodePageCharsets charsets;
    return charsets;
}
