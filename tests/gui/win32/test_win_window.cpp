// The Win32 window's pieces with no controller and no portal: the check timer's rule for
// intervals SetTimer cannot run, the views as the controller uses them (status
// line, balance label, tray hint and balloon through the test mirror, the fields), waiting
// with messages processed, later calls, the pictures made from the SVG drawings, and
// Saldomon.exe's own resources (manifest, icon, version).

#include "gui/win32/ControlIds.h"
#include "gui/win32/MainWindow.h"
#include "gui/win32/Pictures.h"
#include "gui/win32/WinUi.h"

#include <windows.h>

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

using namespace gui::win32;
using namespace std::chrono_literals;

namespace {

std::wstring windowText(HWND window)
{
    // The buffer holds the length plus one for the terminator GetWindowTextW writes, then shrinks
    // to the count it copied: for "abc" it is 4 wide characters, GetWindowTextW returns 3, and the
    // string ends as "abc".
    std::wstring text(static_cast<size_t>(::GetWindowTextLengthW(window)) + 1, L'\0');
    text.resize(static_cast<size_t>(::GetWindowTextW(window, text.data(), static_cast<int>(text.size()))));
    return text;
}

// Gives the pixel size of an icon's bitmap, or 0 x 0 for a null icon or when GetIconInfo fails, so
// that a comparison with any real size fails.
SIZE iconSize(HICON icon)
{
    ICONINFO info = {};
    if (!icon || !::GetIconInfo(icon, &info))
        return SIZE{0, 0};
    BITMAP bitmap = {};
    ::GetObjectW(info.hbmColor ? info.hbmColor : info.hbmMask, sizeof bitmap, &bitmap);
    // GetIconInfo hands back bitmaps the caller owns, so both are deleted once their size has been
    // read.
    if (info.hbmColor)
        ::DeleteObject(info.hbmColor);
    if (info.hbmMask)
        ::DeleteObject(info.hbmMask);
    return SIZE{bitmap.bmWidth, bitmap.bmHeight};
}

// Each test gets a fresh MainWindow with the hidden mirror controls, and no controller behind it.
class WindowTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        m_window = std::make_unique<MainWindow>(u"Saldomon", /*testMirror=*/true);
        m_handle = m_window->handle();
    }
    HWND control(int id) const { return ::GetDlgItem(m_handle, id); }
    // Maps a named control to its numeric dialog ID through window::id, so tests can name controls
    // instead of numbers.
    HWND control(window::Control id) const { return control(window::id(id)); }

    std::unique_ptr<MainWindow> m_window;
    HWND m_handle = nullptr;
};

} // namespace

// The timer keeps whatever interval it is given, even one it cannot run. Zero and negative
// intervals never run. 0x7FFFFFFF runs, while 0x80000000 and a year's 31,536,000,000 ms do not.
TEST_F(WindowTest, CheckTimerKeepsEveryIntervalAndRunsOnlyThoseSetTimerTakes)
{
    auto& timer = static_cast<WindowCheckTimer&>(m_window->checkTimer());
    const struct {
        std::int64_t interval;
        bool runs;
    } cases[] = {
        {5000, true}, {1, true}, {0, false}, {-3600000, false}, {0x7FFFFFFF, true}, {0x80000000LL, false},
        {3600000LL * 24 * 365, false},
    };
    for (const auto& c : cases) {
        timer.restart(c.interval);
        EXPECT_EQ(timer.interval(), c.interval);
        EXPECT_EQ(timer.isRunning(), c.runs) << c.interval;
    }
    timer.restart(0);
    timer.setInterval(1000); // a changed interval starts a silent timer again
    EXPECT_TRUE(timer.isRunning());
}

TEST_F(WindowTest, CheckTimerTicksThroughTheMessageLoop)
{
    // No controller: the tick is only counted, not run (the loop has not started either).
    auto& timer = static_cast<WindowCheckTimer&>(m_window->checkTimer());
    timer.restart(10);
    MSG message = {};
    bool ticked = false;
    const ULONGLONG deadline = ::GetTickCount64() + 5000;
    // Polls for up to 5 seconds, removing only this window's WM_TIMER messages so each is read
    // once. A timer message with another ID leaves ticked false, and the loop goes on.
    while (!ticked && ::GetTickCount64() < deadline) {
        if (::PeekMessageW(&message, m_handle, WM_TIMER, WM_TIMER, PM_REMOVE))
            ticked = message.wParam == kCheckTimerId;
        else
            ::Sleep(5);
    }
    EXPECT_TRUE(ticked);
    // Stops the timer before the fixture destroys the window.
    timer.stop();
}

TEST_F(WindowTest, StatusLineIsTheStatusBarsText)
{
    m_window->views().setStatus(u"Проверка баланса...");
    EXPECT_EQ(m_window->views().status(), u"Проверка баланса...");
    EXPECT_EQ(windowText(control(window::Control::StatusBar)), L"Проверка баланса...");
    m_window->views().setStatus(u"");
    EXPECT_EQ(windowText(control(window::Control::StatusBar)), L"");
}

TEST_F(WindowTest, BalanceLabelSizesItselfToItsText)
{
    RECT before = {};
    ::GetWindowRect(control(window::Control::BalanceLabel), &before);
    m_window->views().setBalanceLabel(u"1 234 567 р. 89 к.");
    RECT after = {};
    ::GetWindowRect(control(window::Control::BalanceLabel), &after);
    EXPECT_EQ(windowText(control(window::Control::BalanceLabel)), L"1 234 567 р. 89 к.");
    // The label keeps its top-left corner and only grows. It widens more than fourfold because it
    // starts far narrower than the long amount.
    EXPECT_EQ(after.left, before.left);
    EXPECT_EQ(after.top, before.top);
    EXPECT_GT(after.right - after.left, 4 * (before.right - before.left));
}

TEST_F(WindowTest, TrayHintAndBalloonReachTheMirrorWithLineBreaksAsTheShellShowsThem)
{
    EXPECT_EQ(windowText(control(kTrayHintMirror)), L"Saldomon");
    m_window->views().setTrayHint(u"Баланс: 123,45 рублей");
    EXPECT_EQ(windowText(control(kTrayHintMirror)), L"Баланс: 123,45 рублей");
    // 200 characters are more than the hint can hold; the mirror keeps the first 127.
    m_window->views().setTrayHint(std::u16string(200, u'x'));
    EXPECT_EQ(windowText(control(kTrayHintMirror)), std::wstring(127, L'x')); // the shell's room
    m_window->views().showNotice(u"Ваш баланс 1,00 р.\rРекомендуется ПОПОЛНИТЬ ЕГО.", 10000);
    EXPECT_EQ(windowText(control(kNoticeMirror)), L"Ваш баланс 1,00 р.\nРекомендуется ПОПОЛНИТЬ ЕГО.");
    // Every line-break form becomes one \n: "\r\n" gives a single \n, a lone \r turns into \n, and
    // a lone \n stays, so the result is "a\nb\nc\nd".
    m_window->views().showNotice(u"a\r\nb\rc\nd", 10000);
    EXPECT_EQ(windowText(control(kNoticeMirror)), L"a\nb\nc\nd");
    // The mirrors are hidden; they exist only to be read by tests and drivers.
    EXPECT_FALSE(::IsWindowVisible(control(kTrayHintMirror)));
    EXPECT_FALSE(::IsWindowVisible(control(kNoticeMirror)));
}

TEST(WindowWithoutMirror, HasNoMirrorControls)
{
    MainWindow window(u"Saldomon", /*testMirror=*/false);
    EXPECT_EQ(::GetDlgItem(window.handle(), kTrayHintMirror), nullptr);
    EXPECT_EQ(::GetDlgItem(window.handle(), kNoticeMirror), nullptr);
    // These calls only have to return without effect or failure when the mirror controls are
    // absent.
    window.views().setTrayHint(u"Баланс: 1,00 рублей"); // nothing to copy into
    window.views().showNotice(u"text", 10000);
}

TEST_F(WindowTest, FieldsAsTheControllerReadsAndSetsThem)
{
    m_window->views().setLogin(u"абонент");
    m_window->views().setPassword(u"пароль #1");
    EXPECT_EQ(m_window->views().login(), u"абонент");
    EXPECT_EQ(m_window->views().password(), u"пароль #1");
    // The password edit masks with '#', and the stored password still reads back in full.
    EXPECT_EQ(::SendMessageW(control(window::Control::PasswordEdit), EM_GETPASSWORDCHAR, 0, 0), L'#');

    EXPECT_FALSE(m_window->views().autoUpdateChecked());
    m_window->views().setAutoUpdate(true);
    EXPECT_TRUE(m_window->views().autoUpdate());
    EXPECT_TRUE(m_window->views().autoUpdateChecked());

    m_window->views().setAutostartMark(true);
    EXPECT_EQ(::SendMessageW(control(window::Control::AutostartBox), BM_GETCHECK, 0, 0), BST_CHECKED);
    m_window->views().setAutostartMark(false);
    EXPECT_EQ(::SendMessageW(control(window::Control::AutostartBox), BM_GETCHECK, 0, 0), BST_UNCHECKED);

    // The amount is read from the combo box's edit text, not its selection. Text set directly,
    // such as "7", is returned as it stands, next to the five listed items.
    EXPECT_EQ(m_window->views().amountText(), u"2");
    ::SetWindowTextW(control(window::Control::PromisedAmountBox), L"7");
    EXPECT_EQ(m_window->views().amountText(), u"7");
    EXPECT_EQ(::SendMessageW(control(window::Control::PromisedAmountBox), CB_GETCOUNT, 0, 0), 5);

    // The user types at most 16 characters; the program reads whatever stands there.
    EXPECT_EQ(::SendMessageW(control(window::Control::PinEdit), EM_GETLIMITTEXT, 0, 0), 16);
    ::SetWindowTextW(control(window::Control::PinEdit), L"12345678901234567890");
    EXPECT_EQ(m_window->views().pinText(), u"12345678901234567890");
    ::SendMessageW(control(window::Control::PinEdit), EM_SETSEL, 3, 3);
    // With the caret placed at 3, focusPin selects the whole text, from 0 to 20.
    m_window->views().focusPin();
    DWORD start = 0, end = 0;
    ::SendMessageW(control(window::Control::PinEdit), EM_GETSEL, reinterpret_cast<WPARAM>(&start), reinterpret_cast<LPARAM>(&end));
    EXPECT_EQ(start, 0u);
    EXPECT_EQ(end, 20u);

    // Each button is enabled on its own: turning one off leaves the other as it was.
    m_window->views().setButtonEnabled(portal::OperationsView::Button::ActivateCard, false);
    EXPECT_FALSE(::IsWindowEnabled(control(window::Control::ActivateCardButton)));
    EXPECT_TRUE(::IsWindowEnabled(control(window::Control::ClaimPaymentButton)));
    m_window->views().setButtonEnabled(portal::OperationsView::Button::ActivateCard, true);
    m_window->views().setButtonEnabled(portal::OperationsView::Button::ClaimPayment, false);
    EXPECT_TRUE(::IsWindowEnabled(control(window::Control::ActivateCardButton)));
    EXPECT_FALSE(::IsWindowEnabled(control(window::Control::ClaimPaymentButton)));

    m_window->views().setCaption(u"Программа слежения за балансом Tivanet.  Версия 1.0.1.23");
    EXPECT_EQ(windowText(m_handle), L"Программа слежения за балансом Tivanet.  Версия 1.0.1.23");
    m_window->views().setDomainText(u"@example.org");
    EXPECT_EQ(windowText(control(window::Control::DomainLabel)), L"@example.org");
}

TEST_F(WindowTest, WaitProcessesPendingMessagesAndLaterCallsRunFromTheLoop)
{
    int calls = 0;
    m_window->scheduler().callLater(20ms, [&calls] { ++calls; });
    m_window->scheduler().callLater(1h, [&calls] { calls += 100; }); // dropped with the window
    EXPECT_EQ(calls, 0);
    // The 20 ms call runs inside a 300 ms wait that processes messages, and the hour-long one does
    // not.
    MessageLoopWait()(300ms);
    EXPECT_EQ(calls, 1);
    // A second wait proves the call is not repeated.
    MessageLoopWait()(50ms);
    EXPECT_EQ(calls, 1); // once only
}

TEST_F(WindowTest, ProcessingMessagesLeavesTheQuitRequestToTheMainLoop)
{
    ::PostQuitMessage(7);
    // On WM_QUIT it returns false and leaves the message queued, so the PeekMessageW below still
    // finds it with exit code 7. Once the message is removed, processing returns true again.
    EXPECT_FALSE(ProcessPendingMessages());
    MSG message = {};
    ASSERT_TRUE(::PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE));
    EXPECT_EQ(message.message, static_cast<UINT>(WM_QUIT));
    EXPECT_EQ(message.wParam, 7u);
    EXPECT_TRUE(ProcessPendingMessages());
}

TEST(Pictures, EveryCommandPictureAndTheProgramIconAtTheirSizes)
{
    for (const Picture picture : {Picture::Hide, Picture::Exit, Picture::Check, Picture::Show, Picture::About,
                                  Picture::Help, Picture::Portal, Picture::History}) {
        // Each command picture's icon must come out at exactly its declared size.
        const SIZE expected = PictureSize(picture);
        const SIZE size = iconSize(PictureIcon(picture));
        EXPECT_EQ(size.cx, expected.cx);
        EXPECT_EQ(size.cy, expected.cy);
    }
    // Cross-multiplying compares the ratio without rounding: 14 * 8 = 112 = 16 * 7.
    EXPECT_EQ(PictureSize(Picture::Portal).cx * 8, PictureSize(Picture::Hide).cx * 7); // 14 x 16
    for (const int side : {16, 24, 32, 48}) {
        // The program icon is square at each requested side.
        const SIZE size = iconSize(ProgramIcon(side));
        EXPECT_EQ(size.cx, side);
        EXPECT_EQ(size.cy, side);
    }
}

namespace {

// Saldomon.exe at the top of the build folder, three levels above this test's folder
// (tests/gui/win32).
std::wstring programPath()
{
    wchar_t self[MAX_PATH] = {};
    ::GetModuleFileNameW(nullptr, self, MAX_PATH);
    std::wstring path = self;
    // Four cuts of the last separator drop the file name and three folders:
    // build\tests\gui\win32\x.exe becomes build.
    for (int level = 0; level < 4; ++level)
        path.resize(path.find_last_of(L"\\/"));
    return path + L"\\Saldomon.exe";
}

struct ProgramFile {
    // Loaded as a data file, so only resources are read and no code of the program runs. The
    // handle is null on failure, which the tests assert against.
    HMODULE module = ::LoadLibraryExW(programPath().c_str(), nullptr, LOAD_LIBRARY_AS_DATAFILE);
    ~ProgramFile()
    {
        if (module)
            ::FreeLibrary(module);
    }
    // Returns an empty string when the resource is absent. Otherwise it copies the bytes, so the
    // result does not depend on the module staying loaded.
    std::string resource(LPCWSTR type, LPCWSTR name) const
    {
        HRSRC found = ::FindResourceW(module, name, type);
        if (!found)
            return {};
        const auto* data = static_cast<const char*>(::LockResource(::LoadResource(module, found)));
        return std::string(data, ::SizeofResource(module, found));
    }
};

std::wstring versionString(const wchar_t* query)
{
    DWORD ignored = 0;
    const std::wstring path = programPath();
    const DWORD size = ::GetFileVersionInfoSizeW(path.c_str(), &ignored);
    std::vector<unsigned char> block(size);
    // A missing version block, and below that a missing value, both read as "(none)", which no
    // expected value matches.
    if (!size || !::GetFileVersionInfoW(path.c_str(), 0, size, block.data()))
        return L"(none)";
    wchar_t* value = nullptr;
    UINT length = 0;
    if (!::VerQueryValueW(block.data(), query, reinterpret_cast<void**>(&value), &length))
        return L"(none)";
    // The length VerQueryValueW reports for a string includes its terminating null, so one
    // character is dropped; a zero length gives an empty string.
    return std::wstring(value, length > 0 ? length - 1 : 0);
}

} // namespace

TEST(ProgramResources, ManifestAsksForTheUsersRightsCommonControlsSixAndTheSystemsDpi)
{
    ProgramFile program;
    ASSERT_NE(program.module, nullptr);
    // Type 24 is RT_MANIFEST; the program's manifest is resource 1.
    const std::string manifest = program.resource(MAKEINTRESOURCEW(24), MAKEINTRESOURCEW(1));
    ASSERT_FALSE(manifest.empty());
    for (const char* part : {
             "level=\"asInvoker\"", "uiAccess=\"false\"", "name=\"Microsoft.Windows.Common-Controls\"",
             "version=\"6.0.0.0\"", "publicKeyToken=\"6595b64144ccf1df\"",
             "{e2011457-1546-43c5-a5fe-008deee3d3f0}", // Vista
             "{35138b9a-5d96-4fbd-8e2d-a2440225f93a}", // 7
             "{4a2f28e3-53b9-4441-ba9c-d69d4a4a6e38}", // 8
             "{1f676c76-80e1-4239-95bb-83d0f6d0da78}", // 8.1
             "{8e0f7a12-bfb3-4fe8-b9a5-48fd50a15a9a}", // 10
             ">true</dpiAware>",
         })
        EXPECT_NE(manifest.find(part), std::string::npos) << part;
}

TEST(ProgramResources, IconHasFourSizesInThirtyTwoBitColour)
{
    ProgramFile program;
    ASSERT_NE(program.module, nullptr);
    // The icon group: a header of three words, then 14 bytes per image.
    const std::string group = program.resource(RT_GROUP_ICON, MAKEINTRESOURCEW(1));
    ASSERT_GE(group.size(), 6u);
    // The image count is the third little-endian word of the header, bytes 4 and 5; the bytes 04
    // 00 give 4.
    const int count = static_cast<unsigned char>(group[4]) | static_cast<unsigned char>(group[5]) << 8;
    ASSERT_EQ(count, 4);
    std::vector<int> sides;
    for (int i = 0; i < count; ++i) {
        // Image i starts at 6 + 14 * i, so image 3 starts at byte 48. Byte 0 of an entry is its
        // width, and byte 6 is the low byte of its bit count.
        const char* entry = group.data() + 6 + 14 * i;
        sides.push_back(static_cast<unsigned char>(entry[0]));
        EXPECT_EQ(static_cast<unsigned char>(entry[6]), 32) << "bits per pixel of image " << i;
    }
    EXPECT_EQ(sides, (std::vector<int>{16, 24, 32, 48}));
}

TEST(ProgramResources, VersionResourceOfTheProgram)
{
    // Prefixing L"" to the project version macro makes it a wide literal to compare with. All four
    // queries read the 040904E4 string table.
    EXPECT_EQ(versionString(L"\\StringFileInfo\\040904E4\\FileVersion"), std::wstring(L"" SALDOMON_PROJECT_VERSION))
        << "the project version";
    EXPECT_EQ(versionString(L"\\StringFileInfo\\040904E4\\ProductVersion"), L"1.0.0.0");
    EXPECT_EQ(versionString(L"\\StringFileInfo\\040904E4\\FileDescription"), L"Saldomon");
    EXPECT_EQ(versionString(L"\\StringFileInfo\\040904E4\\ProductName"), L"Saldomon");
}
