#pragma once
// The program's standard output and error, for the command line. On Linux the text goes
// out as UTF-8. On Windows it reaches the console the program was started from (through
// WriteConsoleW, so that every character shows whatever the console's code page), or goes
// out as UTF-8 when the stream is redirected to a file or a pipe.

#include <string_view>

namespace platform {

enum class StandardStream { Output, Error };

// Writes the text as it is (no line end added). False when it could not be written.
bool WriteStandard(StandardStream stream, std::u16string_view text);

} // namespace platform
