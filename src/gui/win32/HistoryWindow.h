#pragma once
// The history window on Win32 ("История баланса..."): a top-level window of its own with the
// controls of window::kHistoryWindow as the front end makes every window's (Controls.h),
// the chart among them (HistoryChart.h), scaled by the display's DPI. What it shows and
// does is the history window's logic (controller/HistoryWindowViews.h); that there is one
// at a time, read again after each check and dropped with everything it read once the user
// has closed it, is the controller's (controller/HistoryWindows.h). The window only makes,
// shows and closes itself; the file for the CSV comes from the system's "Save as" dialog.

#include "controller/HistoryWindowViews.h"
#include "controller/HistoryWindows.h"
#include "gui/win32/Controls.h"
#include "gui/win32/HistoryChart.h"

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include <windows.h>

namespace gui::win32 {

// Asks for the file the CSV goes to: its full path, or nothing when the user cancelled.
using SavePathChooser =
    std::function<std::optional<std::u16string>(HWND owner, const std::u16string& suggestedName)>;
// The system's "Save as" dialog (GetSaveFileNameW), CSV files offered, a file that exists
// replaced only after the user agreed.
SavePathChooser FileDialogSavePath();

class HistoryWindow : public controller::HistoryWindowFrame, private controller::HistorySurface {
public:
    // Makes the window (not shown yet) and reads the history through browser. closed runs
    // once the user has closed the window (it is destroyed by then).
    HistoryWindow(std::unique_ptr<history::HistoryBrowser> browser, SavePathChooser choosePath,
                  std::function<void()> closed);
    ~HistoryWindow() override;
    HistoryWindow(const HistoryWindow&) = delete;
    HistoryWindow& operator=(const HistoryWindow&) = delete;

    // The holder's way of making this front end's window.
    static controller::HistoryWindows::Maker maker(SavePathChooser choosePath);

    // HistoryWindowFrame
    void toFront() override;
    void reload() override;

    HWND handle() const { return m_window; }

private:
    static LRESULT CALLBACK windowProcedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
    LRESULT handle(UINT message, WPARAM wParam, LPARAM lParam);

    // HistorySurface
    void redrawChart() override;
    std::optional<std::u16string> chooseSavePath(const std::u16string& suggestedName) override;
    void showError(const std::u16string& text) override;

    SavePathChooser m_choosePath;
    std::function<void()> m_closed;
    HWND m_window = nullptr;
    std::unique_ptr<Controls> m_controls;
    std::unique_ptr<HistoryChart> m_chart;
    std::unique_ptr<controller::HistoryWindowViews> m_views;
};

} // namespace gui::win32
