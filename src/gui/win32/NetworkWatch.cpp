#include "gui/win32/NetworkWatch.h"

#include "platform/Log.h"

#include <iphlpapi.h>

#include <string>

namespace gui::win32 {

NetworkWatch::NetworkWatch(HWND window, UINT message) : m_window(window), m_message(message)
{
    m_overlapped.hEvent = ::CreateEventW(nullptr, FALSE, FALSE, nullptr);
    if (!m_overlapped.hEvent)
        return;
    if (!::RegisterWaitForSingleObject(&m_wait, m_overlapped.hEvent, &NetworkWatch::changed, this, INFINITE,
                                       WT_EXECUTEDEFAULT)) {
        m_wait = nullptr;
        platform::LogWarning("network: cannot wait for address changes");
        return;
    }
    rearm();
}

NetworkWatch::~NetworkWatch()
{
    if (m_change)
        ::CancelIPChangeNotify(&m_overlapped);
    if (m_wait)
        ::UnregisterWaitEx(m_wait, INVALID_HANDLE_VALUE); // waits for a callback under way
    if (m_overlapped.hEvent)
        ::CloseHandle(m_overlapped.hEvent);
}

void NetworkWatch::rearm()
{
    if (!m_wait)
        return;
    const DWORD result = ::NotifyAddrChange(&m_change, &m_overlapped);
    if (result != ERROR_IO_PENDING && result != NO_ERROR) {
        // Without the notification the check still has its period and its delays.
        platform::LogWarning("network: address changes are not followed (" + std::to_string(result) + ")");
        m_change = nullptr;
    }
}

bool NetworkWatch::usable()
{
    // 8.8.8.8 (the same bytes in either order) is only asked about, never sent to: the
    // system names the interface it would use, or none when no network leads out.
    DWORD index = 0;
    return ::GetBestInterface(0x08080808, &index) == NO_ERROR;
}

void CALLBACK NetworkWatch::changed(void* context, BOOLEAN)
{
    auto* watch = static_cast<NetworkWatch*>(context);
    ::PostMessageW(watch->m_window, watch->m_message, 0, 0);
}

} // namespace gui::win32
