// The portal's main page as the balance check reads it: the answer decoded by its
// Content-Type and meta tags (iconv behind it), written to the page copy, scanned line by
// line for the balance marker, and the figure between "<b>" and " руб." read.
//
// Input: the Content-Type value up to the first line feed, then the answer body. The
// check runs through monitor::BalanceCheck with a portal that answers that page.

#include "FuzzSupport.h"

#include "http/HttpClient.h"
#include "monitor/BalanceCheck.h"
#include "platform/Clock.h"
#include "platform/HttpTransport.h"
#include "platform/linux/IconvCharsets.h"
#include "wire/PortalWire.h"

namespace {

constexpr std::int64_t kNow = 1'700'000'000;

// The portal: every request gets the page of the input.
class CannedPortal : public HttpTransport {
public:
    std::string contentType;
    std::string body;
    int requests = 0;

    HttpResponse send(const HttpRequest&) override
    {
        ++requests;
        HttpResponse response;
        response.status = 200;
        response.reason = "OK";
        response.headers = {{"Content-Type", contentType}};
        response.body = body;
        return response;
    }
};

class FixedClock : public Clock {
public:
    std::int64_t localSeconds() const override { return kNow; }
    Date today() const override { return {2024, 1, 1}; }
};

class RussianLocale : public Locale {
public:
    char16_t decimalSeparator() const override { return u','; }
    std::u16string shortDate(const Date&) const override { return u"01.01.2024"; }
};

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    fuzz::silenceLog();
    fuzz::scratchFolder();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    static const IconvCharsets charsets;
    static const FixedClock clock;
    static const RussianLocale locale;

    const std::string_view bytes = fuzz::bytesOf(data, size);
    const std::size_t lineEnd = bytes.find('\n');
    CannedPortal portal;
    portal.contentType = std::string(bytes.substr(0, lineEnd));
    portal.body = lineEnd == std::string_view::npos ? std::string() : std::string(bytes.substr(lineEnd + 1));

    HttpClient http(portal, charsets);
    const std::u16string page = http.decodeBody(portal.body, portal.contentType);

    // Logged in a moment ago: one request, for the page itself.
    monitor::MonitorState state;
    state.lastLoginTime = static_cast<std::int32_t>(kNow);
    monitor::BalanceCheck check(http, state, clock, locale, charsets, text::fromUtf8(fuzz::scratchFolder()),
                                u"https://portal.test");
    const monitor::CheckOutcome outcome = check.run({u"abonent", u"secret"});
    const Amount balance = outcome.balance;

    FUZZ_CHECK(portal.requests == 1);
    // Only a page with the marker has a balance; the scan drops a CR that ends no line.
    std::u16string scanned;
    for (std::size_t i = 0; i < page.size(); ++i)
        if (page[i] != u'\r' || (i + 1 < page.size() && page[i + 1] == u'\n'))
            scanned += page[i];
    if (scanned.find(portal::kBalanceMarker) == std::u16string::npos)
        FUZZ_CHECK(!outcome.succeeded() && balance == 0);
    if (balance != 0) {
        FUZZ_CHECK(scanned.find(portal::kAmountStart) != std::u16string::npos);
        FUZZ_CHECK(scanned.find(portal::kAmountEnd) != std::u16string::npos);
    }
    return 0;
}
