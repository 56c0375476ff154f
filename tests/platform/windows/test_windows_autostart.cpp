// The autostart entry on Windows, checked against the registry itself: the value
// "Saldomon" of the machine's run key holds the program's path in double quotes.
// The test puts back whatever value was there before it.

#include "platform/Autostart.h"

#include "WindowsTestSupport.h"

#include <optional>

using namespace windows_test;

namespace {

const wchar_t* const kRunKey = L"Software\\Microsoft\\Windows\\CurrentVersion\\Run";

// The value's data as the registry holds it; nullopt when there is no such value.
std::optional<std::wstring> runValue()
{
    wchar_t data[4096] = {};
    DWORD size = sizeof data;
    DWORD type = 0;
    const LSTATUS status
        = ::RegGetValueW(HKEY_LOCAL_MACHINE, kRunKey, L"Saldomon", RRF_RT_ANY, &type, data, &size);
    if (status != ERROR_SUCCESS)
        return std::nullopt;
    EXPECT_EQ(type, static_cast<DWORD>(REG_SZ));
    return std::wstring(data);
}

class WindowsAutostartTest : public ::testing::Test {
protected:
    void SetUp() override { m_before = runValue(); }
    void TearDown() override
    {
        if (m_before) {
            HKEY key = nullptr;
            ASSERT_EQ(::RegOpenKeyExW(HKEY_LOCAL_MACHINE, kRunKey, 0, KEY_SET_VALUE, &key), ERROR_SUCCESS);
            ::RegSetValueExW(key, L"Saldomon", 0, REG_SZ, reinterpret_cast<const BYTE*>(m_before->c_str()),
                             static_cast<DWORD>((m_before->size() + 1) * sizeof(wchar_t)));
            ::RegCloseKey(key);
        } else {
            platform::removeAutostartValue();
        }
    }

private:
    std::optional<std::wstring> m_before;
};

} // namespace

TEST_F(WindowsAutostartTest, AddCheckRemove)
{
    platform::removeAutostartValue();
    EXPECT_FALSE(platform::autostartValueExists());
    EXPECT_EQ(runValue(), std::nullopt);

    const std::wstring program = L"C:\\Program Files\\Сальдомон 2\\Saldomon.exe";
    platform::addAutostartValue(u16(program));
    EXPECT_EQ(runValue(), L"\"" + program + L"\"");
    EXPECT_TRUE(platform::autostartValueExists());

    // Adding again overwrites: the entry follows the program when it moves.
    platform::addAutostartValue(u"D:\\Saldomon\\Saldomon.exe");
    EXPECT_EQ(runValue(), L"\"D:\\Saldomon\\Saldomon.exe\"");

    platform::removeAutostartValue();
    EXPECT_EQ(runValue(), std::nullopt);
    EXPECT_FALSE(platform::autostartValueExists());
    platform::removeAutostartValue(); // nothing there: nothing happens, nothing thrown
    EXPECT_FALSE(platform::autostartValueExists());
}

TEST_F(WindowsAutostartTest, AValueOfAnyTypeCountsAsPresent)
{
    // Set by hand (or by an older version) as something other than a path: still there.
    HKEY key = nullptr;
    ASSERT_EQ(::RegCreateKeyExW(HKEY_LOCAL_MACHINE, kRunKey, 0, nullptr, 0, KEY_SET_VALUE, nullptr, &key, nullptr),
              ERROR_SUCCESS);
    const DWORD number = 1;
    ASSERT_EQ(::RegSetValueExW(key, L"Saldomon", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&number), sizeof number),
              ERROR_SUCCESS);
    ::RegCloseKey(key);
    EXPECT_TRUE(platform::autostartValueExists());
    platform::removeAutostartValue();
    EXPECT_FALSE(platform::autostartValueExists());
}
