#pragma once
// Character sets through the Windows code pages (MultiByteToWideChar and
// WideCharToMultiByte), with the conversions the program makes on Linux: UTF-8, UTF-16,
// UTF-32 and ISO-8859-1 by the program's own rules, the 8-bit and East Asian code pages
// by Windows, the same names known and the same replacement of what has no form. Besides
// the usual names, "CP<number>" and "windows-<number>" name any code page Windows has.

#include "platform/Charsets.h"

class CodePageCharsets final : public Charsets {
public:
    std::optional<std::u16string> decode(std::string_view bytes,
                                         std::string_view charset) const override;
    std::optional<Encoded> encode(std::u16string_view text,
                                  std::string_view charset) const override;
};
