#pragma once
// Helpers of the hand-off page tests.

#include "portal/HandoffPage.h"

#include "MonitorTestSupport.h"

#include <cstddef>
#include <string>

// The page of the program, in the system's code page.
inline std::string Page(const std::u16string& portalBase, const std::u16string& login, const std::u16string& password)
{
    return buildHandoffPage(SystemCharsetsForTests(), portalBase, login, password);
}

// How often part stands in text, without overlaps.
inline std::size_t Count(const std::string& text, const std::string& part)
{
    std::size_t count = 0;
    for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + part.size()))
        ++count;
    return count;
}
