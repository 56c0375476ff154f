#pragma once
// The Cyrillic 8-bit code page of Windows (Windows-1251), for settings files copied from a
// Windows system. Every one of the 256 bytes stands for one character (0x98, unused by the
// code page, for U+0098), so a file read and written back keeps its bytes.

#include <optional>
#include <string>
#include <string_view>

namespace text {

// Each byte as its character.
std::u16string fromWindows1251(std::string_view bytes);
// Each character as its byte; nullopt when the text holds a character the code page lacks
// (anything outside its 256, an unpaired surrogate included).
std::optional<std::string> toWindows1251(std::u16string_view text);

} // namespace text
