#pragma once
// Splits an http URL into host, path, file name and extension.

#include <cstdint>
#include <string>

namespace update {

// -1 when the text is not an http URL (outputs untouched) or holds no segment; otherwise
// the number of segments, less one when the last holds a ".".
std::int32_t splitUrl(const std::u16string& url, std::u16string& host, std::u16string& path, std::u16string& name,
                      std::u16string& extension);

} // namespace update
