#include "update/UrlTools.h"

#include <string_view>
#include <vector>

namespace update {

namespace {

// The segment list of one URL holds this many entries at most (the host included).
constexpr std::size_t kMaxSegments = 100;

bool startsWithHttpScheme(std::u16string_view url)
{
    constexpr std::u16string_view scheme = u"HTTP://";
    if (url.size() < scheme.size())
        return false;
    for (std::size_t i = 0; i < scheme.size(); ++i) {
        char16_t c = url[i];
        if (c >= u'a' && c <= u'z')
            c = static_cast<char16_t>(c - u'a' + u'A');
        if (c != scheme[i])
            return false;
    }
    return true;
}

} // namespace

std::int32_t splitUrl(const std::u16string& url, std::u16string& host, std::u16string& path, std::u16string& name,
                      std::u16string& extension)
{
    if (!startsWithHttpScheme(url))
        return -1;

    const std::u16string_view rest = std::u16string_view(url).substr(7);
    std::vector<std::u16string> segments;
    bool tooLong = false;
    std::size_t segmentStart = 0;
    std::size_t stop = 0;
    for (; stop < rest.size(); ++stop) {
        const char16_t c = rest[stop];
        if (c == u'?' || c == u'#')
            break;
        if (c != u'/')
            continue;
        if (stop > segmentStart) {
            const std::u16string_view segment = rest.substr(segmentStart, stop - segmentStart);
            if (segment == u".") {
                // "." names the same folder: nothing to keep.
            } else if (segment == u"..") {
                // ".." takes back whichever segment came before, the host included.
                if (!segments.empty())
                    segments.pop_back();
            } else if (segments.size() < kMaxSegments) {
                segments.emplace_back(segment);
            } else {
                tooLong = true;
            }
        }
        segmentStart = stop + 1;
    }
    if (stop > segmentStart) {
        // The last segment is kept as it stands, "." and ".." included.
        if (segments.size() < kMaxSegments)
            segments.emplace_back(rest.substr(segmentStart, stop - segmentStart));
        else
            tooLong = true;
    }

    path.assign(1, u'/');
    name.clear();
    extension.clear();
    // A URL with more segments than the list holds is refused like one without any.
    if (segments.empty() || tooLong)
        return -1;

    host = segments.front();
    const std::size_t count = segments.size();
    if (count == 1)
        return 1;

    for (std::size_t i = 1; i < count - 1; ++i)
        path += segments[i] + u'/';

    const std::u16string& last = segments.back();
    const std::size_t dot = last.find(u'.');
    if (dot != std::u16string::npos) {
        name = last.substr(0, dot);
        extension = last.substr(dot);
        return static_cast<std::int32_t>(count - 1);
    }
    name = last;
    return static_cast<std::int32_t>(count);
}

} // namespace update
