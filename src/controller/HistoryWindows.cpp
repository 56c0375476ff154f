/*
 * Keeps at most one history window and frees a closed one only later. closed moves the window into
 * the shared m_closed list, and a zero-delay scheduler call clears that list. The window is
 * therefore not destroyed while its own close is being handled.
 */
#include "controller/HistoryWindows.h"

#include <chrono>
#include <utility>

namespace controller {

HistoryWindows::HistoryWindows(Maker maker, Scheduler& scheduler)
    : m_maker(std::move(maker)),
      m_scheduler(scheduler),
      m_closed(std::make_shared<std::vector<std::unique_ptr<HistoryWindowFrame>>>())
{
}

HistoryWindows::~HistoryWindows()
{
    close();
}

void HistoryWindows::close()
{
    // With the browsers cleared, showHistory makes no new window after close.
    m_browsers = nullptr;
    m_window.reset();
    m_closed->clear();
}

void HistoryWindows::showHistory()
{
    if (!m_window) {
        if (!m_browsers)
            return;
        const unsigned serial = ++m_serial;
        // Each window gets a fresh serial in its closed callback. A null window from the maker
        // shows nothing, and the next command tries again.
        m_window = m_maker(m_browsers(), [this, serial] { closed(serial); });
        if (!m_window)
            return;
    }
    m_window->toFront();
}

void HistoryWindows::historyChanged()
{
    if (m_window)
        m_window->reload();
}

void HistoryWindows::closed(unsigned serial)
{
    // A report carrying an older serial, or arriving after the window went, changes nothing.
    if (!m_window || serial != m_serial)
        return;
    m_closed->push_back(std::move(m_window));
    m_scheduler.callLater(std::chrono::milliseconds(0),
                          [closed = std::weak_ptr(m_closed)] {
                              if (const auto windows = closed.lock())
                                  windows->clear();
                          });
}

} // namespace controller
