#pragma once
// Helpers of the hand-off page tests.

#include "portal/HandoffPage.h"

#include "SystemCharsets.h"

#include "platform/Paths.h"

#include <cstddef>
#include <string>

// The page of the program, in the system's code page.
inline std::string Page(const std::u16string& portalBase, const std::u16string& login, const std::u16string& password)
{
    return portal::buildHandoffPage(SystemCharsets(), platform::ansiCodePageName(), portalBase, login, password);
}

// The page as the Windows build writes it on a Cyrillic system (ANSI code page 1251) for
// the portal https://localhost:4443, the login "Логин" and the password "Пароль😀":
// plain ASCII but for the button's caption.
inline const std::string kCyrillicWindowsPage =
    "<!DOCTYPE html><body><form id=\"form1\" method=\"post\" action=\"https://localhost:4443/main.html\" "
    "accept-charset=\"UTF-8\">\r\n"
    "<input type=\"hidden\" name=\"Lang\" value=\"2\"><input type=\"hidden\" name=\"oper_user\">\r\n"
    "<input type=\"hidden\" name=\"passwd\"><input type=\"submit\" value=\"\xCC\xE8\xED\xF3\xF2\xEA\xF3...\">"
    "</form>\r\n"
    "</body><script type=\"text/javascript\">\r\n"
    "document.forms[0].oper_user.value = \"\\u041B\\u043E\\u0433\\u0438\\u043D\";\r\n"
    "document.forms[0].passwd.value = \"\\u041F\\u0430\\u0440\\u043E\\u043B\\u044C\\uD83D\\uDE00\";\r\n"
    "document.getElementById(\"form1\").submit();</script></html>\r\n";

// How often part stands in text, without overlaps.
inline std::size_t Count(const std::string& text, const std::string& part)
{
    std::size_t count = 0;
    for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + part.size()))
        ++count;
    return count;
}
