#pragma once
// Character sets by name ("windows-1251", "koi8-r", "UTF-8" ...), as pages and files name
// them: between their bytes and the program's UTF-16 text. Implemented with iconv on Linux.
//
// Names are matched the way the usual converters match them: case, punctuation and spaces
// do not count ("Windows-1251", "windows1251" and "CP1251" are the same set).

#include <optional>
#include <string>
#include <string_view>

class Charsets {
public:
    struct Encoded {
        std::string bytes;
        // Every character had a form in the character set. When not, bytes holds the set's
        // substitution byte in its place (SUB: 0x1A in most 8-bit code pages, 0x7F in the
        // IBM PC ones; '?' in ISO-8859-1 and the Macintosh sets), or nothing for an
        // invisible character (U+FEFF, U+200B ...); UTF-8 holds U+FFFD for a lone surrogate.
        bool complete = true;
    };

    virtual ~Charsets() = default;

    // The text of bytes in the named character set; nullopt when nobody knows the name.
    // Bytes that make no character become U+FFFD; an incomplete sequence at the very end
    // is left out. A byte order mark at the start of UTF-8 or UTF-16 is not part of the
    // text.
    virtual std::optional<std::u16string> decode(std::string_view bytes,
                                                 std::string_view charset) const = 0;

    // text in the named character set (no byte order mark); nullopt for an unknown name.
    // A lone surrogate at the very end is left out without making the result incomplete.
    virtual std::optional<Encoded> encode(std::u16string_view text,
                                          std::string_view charset) const = 0;
};
