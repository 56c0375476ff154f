/*
 * Gives the tests one shared iconv character set object, built on first use.
 */
#include "SystemCharsets.h"

#include "platform/linux/IconvCharsets.h"

const Charsets& SystemCharsets()
{
    static const IconvCharsets charsets;
    return charsets;
}
