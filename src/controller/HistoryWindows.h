#pragma once
// "История баланса...": one history window at a time, for both front ends. The first
// command makes the front end's window on a model of the history that the controller gives
// (MainController::browseHistory); another brings that window to the front; each check
// recorded while it is open makes it read the history again. Once the user has closed it,
// it is dropped with everything it read, from the message loop after its own messages are
// over, and the next command makes a new one. Nothing here needs a widget.

#include "controller/ProgramViews.h"
#include "history/HistoryBrowser.h"
#include "platform/Ui.h"

#include <functional>
#include <memory>
#include <vector>

namespace controller {

// The front end's history window, as the holder keeps it.
class HistoryWindowFrame {
public:
    virtual ~HistoryWindowFrame() = default;
    // Shown, restored when minimised, and in front.
    virtual void toFront() = 0;
    // The history read again (a check was recorded).
    virtual void reload() = 0;
};

class HistoryWindows : public HistoryWindowOpener {
public:
    // The models of the windows: a browser of the history as it is now.
    using Browsers = std::function<std::unique_ptr<history::HistoryBrowser>()>;
    // Makes the front end's window on its model; the window calls closed once the user
    // has closed it (from its own messages: it is dropped later).
    using Maker = std::function<std::unique_ptr<HistoryWindowFrame>(std::unique_ptr<history::HistoryBrowser> browser,
                                                                     std::function<void()> closed)>;

    // scheduler: the message loop's later calls, which drop a closed window.
    HistoryWindows(Maker maker, Scheduler& scheduler);
    ~HistoryWindows() override;
    HistoryWindows(const HistoryWindows&) = delete;
    HistoryWindows& operator=(const HistoryWindows&) = delete;

    // Where a window's model comes from (the controller, once it is made); until then, and
    // after close(), no window is made.
    void setBrowsers(Browsers browsers) { m_browsers = std::move(browsers); }
    // The window goes now, and no new one comes: what it reads through is going.
    void close();

    // Shown and to the front; made first when there is none.
    void showHistory() override;
    // A check was recorded: an open window reads the history again.
    void historyChanged() override;

    // The open window, or null.
    HistoryWindowFrame* window() const { return m_window.get(); }

private:
    void closed(unsigned serial);

    Maker m_maker;
    Scheduler& m_scheduler;
    Browsers m_browsers;
    std::unique_ptr<HistoryWindowFrame> m_window;
    unsigned m_serial = 0; // of the open window: a closing reported for another is ignored
    // Windows the user closed, until the loop drops them; the later call holds it weakly,
    // so that a holder gone first leaves it nothing to do.
    std::shared_ptr<std::vector<std::unique_ptr<HistoryWindowFrame>>> m_closed;
};

} // namespace controller
