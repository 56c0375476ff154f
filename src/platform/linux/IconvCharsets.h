#pragma once
// Character sets through the C library's iconv, with the conversions the program has
// always made: UTF-8, UTF-16 and ISO-8859-1 by its own rules, the 8-bit code pages
// (Windows-1251, KOI8-R, IBM866 ...) and the rest by iconv, with the same names known and
// the same replacement of what has no form.

#include "platform/Charsets.h"

class IconvCharsets final : public Charsets {
public:
    std::optional<std::u16string> decode(std::string_view bytes,
                                         std::string_view charset) const override;
    std::optional<Encoded> encode(std::u16string_view text,
                                  std::string_view charset) const override;
};
