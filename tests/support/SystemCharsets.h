#pragma once
// The system's character sets as the program uses them: iconv on Linux, the code pages on
// Windows (SystemCharsetsLinux.cpp, SystemCharsetsWindows.cpp).

#include "platform/Charsets.h"

const Charsets& SystemCharsets();
