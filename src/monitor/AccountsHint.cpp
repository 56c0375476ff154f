#include "monitor/AccountsHint.h"

#include "platform/Clock.h"
#include "text/Text.h"

#include <algorithm>

namespace monitor {

namespace {

constexpr char16_t kCR = u'\r';
constexpr char16_t kEllipsis = u'\u2026';

std::u16string twoDigits(std::int64_t value)
{
    return text::fromUtf8((value < 10 ? "0" : "") + std::to_string(value));
}

std::int64_t dayOf(std::int64_t localSeconds)
{
    return (localSeconds >= 0 ? localSeconds : localSeconds - 86399) / 86400;
}

// A line's text around its name: what comes before it is nothing, what comes after it is
// the rest; so a line is name + rest.
std::u16string restOf(const AccountHintLine& line, std::int64_t now)
{
    if (!line.amount)
        return u": баланс неизвестен";
    if (line.staleSince)
        return u" на " + seenWhen(*line.staleSince, now) + u": " + *line.amount + u" р.";
    return u": " + *line.amount + u" р.";
}

// The name cut to at most room characters, the cut shown by an ellipsis.
std::u16string shortened(const std::u16string& name, std::size_t room)
{
    if (name.size() <= room)
        return name;
    if (room == 0)
        return {};
    return name.substr(0, room - 1) + kEllipsis;
}

struct Piece {
    std::u16string name;
    std::u16string rest;
};

// The pieces joined with the names cut to at most room characters each.
std::u16string joined(const std::vector<Piece>& pieces, std::size_t room)
{
    std::u16string hint;
    for (const Piece& piece : pieces) {
        if (!hint.empty())
            hint += kCR;
        hint += shortened(piece.name, room) + piece.rest;
    }
    return hint;
}

} // namespace

std::u16string seenWhen(std::int64_t seen, std::int64_t now)
{
    std::u16string when;
    if (dayOf(seen) != dayOf(now)) {
        const Date date = DateOfDays(dayOf(seen));
        when = twoDigits(date.day) + u"." + twoDigits(date.month) + u" ";
    }
    const std::int64_t second = seen - dayOf(seen) * 86400;
    return when + twoDigits(second / 3600) + u":" + twoDigits(second / 60 % 60);
}

std::u16string accountsHint(const std::vector<AccountHintLine>& lines, const std::optional<AccountForecastLine>& forecast,
                            std::int64_t now, std::size_t limit)
{
    std::vector<Piece> pieces;
    for (const AccountHintLine& line : lines)
        pieces.push_back({line.name, restOf(line, now)});
    std::vector<Piece> withForecast = pieces;
    if (forecast)
        withForecast.push_back({forecast->name, u": " + forecast->text});

    std::size_t longest = 0;
    for (const Piece& piece : withForecast)
        longest = std::max(longest, piece.name.size());
    // The longest names that fit; the forecast goes before a name goes wholly.
    for (const std::vector<Piece>* set : {&withForecast, &pieces}) {
        for (std::size_t room = longest + 1; room-- > 1;) {
            std::u16string hint = joined(*set, room);
            if (limit == 0 || hint.size() <= limit)
                return hint;
        }
    }
    // Not even the first letters fit: the amounts alone, as far as they go.
    std::u16string hint = joined(pieces, 0);
    if (limit != 0 && hint.size() > limit)
        hint.resize(limit);
    return hint;
}

} // namespace monitor
