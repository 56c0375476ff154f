#pragma once
// What the program and the provider's portal agree on: the pages it posts to, the names of
// the form fields and the text around the balance on the main page. The balance check, the
// card and payment commands and the browser hand-off page all take them from here.

#include <string>
#include <string_view>

namespace portal {

// The main page: the login form goes there, and the balance stands on it.
inline constexpr std::u16string_view kMainPage = u"/main.html";
// The payment actions page: card activation and promised payment.
inline constexpr std::u16string_view kPaymentActionsPage = u"/payact.html";

// The login form.
inline constexpr std::u16string_view kLanguageField = u"Lang";
inline constexpr std::u16string_view kRussianLanguage = u"2";
inline constexpr std::u16string_view kLoginField = u"oper_user";
inline constexpr std::u16string_view kPasswordField = u"passwd";

// The payment actions form: which action, then its own fields.
inline constexpr std::u16string_view kActionField = u"live";
inline constexpr std::u16string_view kCardAction = u"formexpay";
inline constexpr std::u16string_view kCardPinField = u"expay";
inline constexpr std::u16string_view kCardPinFirstHalfField = u"expay1";
inline constexpr std::u16string_view kCardPinSecondHalfField = u"expay2";
inline constexpr std::u16string_view kClaimAction = u"claimpay";
inline constexpr std::u16string_view kClaimAmountField = u"clpay";

// The balance line of the main page, and the amount on it between two markers:
// "... Актуальный баланс: <b>123,45 руб.</b> ...".
inline constexpr std::u16string_view kBalanceMarker = u"Актуальный баланс:";
inline constexpr std::u16string_view kAmountStart = u"<b>";
inline constexpr std::u16string_view kAmountEnd = u" руб.";

inline std::u16string mainPageUrl(std::u16string_view portalBase)
{
    return std::u16string(portalBase) + std::u16string(kMainPage);
}

inline std::u16string paymentActionsPageUrl(std::u16string_view portalBase)
{
    return std::u16string(portalBase) + std::u16string(kPaymentActionsPage);
}

// One "name=value" line of a form POST (the HTTP client encodes it).
inline std::u16string formLine(std::u16string_view name, std::u16string_view value)
{
    std::u16string line(name);
    line += u'=';
    line += value;
    return line;
}

} // namespace portal
