#pragma once
// The history window on Win32: the balance as a step chart of the chosen range (history/
// HistoryChart.h works out every line, dot, label and hit; this window only draws them with
// GDI, double-buffered, at the display's DPI), the ranges as radio buttons above it, the
// moment under the pointer (or clicked), the range's totals and the forecast under it, and
// "Сохранить в CSV..." for the range's records. Its controls stand where the window
// description puts them (window::kHistoryWindow).
//
// A top-level window of its own, made when the user asks for the history and destroyed
// when the user closes it: its owner then drops it, nothing is kept. It reads the history
// file when it opens and again after each check (reload).

#include "history/HistoryBrowser.h"

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include <windows.h>

namespace gui::win32 {

// Asks for the file the CSV goes to: its full path, or nothing when the user cancelled.
using SaveFileQuestion =
    std::function<std::optional<std::u16string>(HWND owner, const std::u16string& suggestedName)>;
// The system's "Save as" dialog (GetSaveFileNameW), CSV files offered, a file that exists
// replaced only after the user agreed.
SaveFileQuestion SystemSaveFileQuestion();

class HistoryWindow {
public:
    // Makes the window, reads the history through browser and shows the window in front.
    // askFile: where the CSV goes. closed runs once the user closed the window (it is
    // destroyed by then); the owner deletes this object afterwards, outside the window's
    // own messages.
    HistoryWindow(std::unique_ptr<history::HistoryBrowser> browser, SaveFileQuestion askFile,
                  std::function<void()> closed);
    ~HistoryWindow();
    HistoryWindow(const HistoryWindow&) = delete;
    HistoryWindow& operator=(const HistoryWindow&) = delete;

    // Shown, restored when minimised, and in front.
    void toFront();
    // The history read again (after a check): the same range, the pointer's moment dropped.
    void reload();
    HWND handle() const { return m_window; }

private:
    static LRESULT CALLBACK windowProcedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
    static LRESULT CALLBACK chartProcedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
    LRESULT handle(UINT message, WPARAM wParam, LPARAM lParam);
    LRESULT handleChart(HWND chart, UINT message, WPARAM wParam, LPARAM lParam);

    void createControls();
    void chooseRange(history::ChartRange range);
    void showTotals();
    void pointAt(int x);
    void paintChart(HWND chart, HDC target);
    history::ChartFrame chartFrame() const;
    void saveCsv();

    std::unique_ptr<history::HistoryBrowser> m_browser;
    SaveFileQuestion m_askFile;
    std::function<void()> m_closed;
    std::optional<history::ChartHit> m_hit;
    HWND m_window = nullptr;
    HWND m_chart = nullptr;
};

} // namespace gui::win32
