#pragma once
// What the fuzz targets share: a scratch folder in memory for the readers that take a
// path, a quiet log, the input as text, and a check that stops the run loudly.

#include "platform/Log.h"
#include "text/Text.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

namespace fuzz {

// A property every input must keep; a broken one is a finding like a crash (libFuzzer
// saves the input as crash-...).
#define FUZZ_CHECK(condition)                                                                \
    do {                                                                                     \
        if (!(condition)) {                                                                  \
            std::fprintf(stderr, "%s:%d: check failed: %s\n", __FILE__, __LINE__, #condition); \
            std::abort();                                                                    \
        }                                                                                    \
    } while (0)

inline std::string_view bytesOf(const std::uint8_t* data, std::size_t size)
{
    return {reinterpret_cast<const char*>(data), size};
}

// The input as UTF-16 code units, little-endian, an odd last byte left out: every text the
// window could hold, lone surrogates included.
inline std::u16string utf16Of(std::string_view bytes)
{
    std::u16string text(bytes.size() / 2, u'\0');
    for (std::size_t i = 0; i < text.size(); ++i)
        text[i] = static_cast<char16_t>(static_cast<unsigned char>(bytes[2 * i])
                                        | (static_cast<unsigned char>(bytes[2 * i + 1]) << 8));
    return text;
}

// A text from the input: UTF-8 when the first byte is even (readable seeds), raw UTF-16
// LE when it is odd. The first byte is not part of the text.
inline std::u16string textOf(std::string_view bytes)
{
    if (bytes.empty())
        return {};
    const bool raw = (static_cast<unsigned char>(bytes.front()) & 1) != 0;
    bytes.remove_prefix(1);
    return raw ? utf16Of(bytes) : text::fromUtf8(bytes);
}

// The log lines of the program go nowhere: a refused input is logged, and a run makes
// millions of them.
inline void silenceLog()
{
    platform::SetLogSink([](platform::LogLevel, std::string_view) {});
}

// A private folder in /dev/shm (the system's temporary folder when there is none), made
// at the first call and removed with its files when the process ends. Ends with "/".
const std::string& scratchFolder();

// Writes bytes to the named file of the scratch folder (plain POSIX, not the program's
// own writer) and returns its full path.
std::string writeScratchFile(const std::string& name, std::string_view bytes);

} // namespace fuzz
