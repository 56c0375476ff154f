#pragma once
// The system's network for the balance check: whether a route to the Internet exists, and
// a window message whenever the system's addresses change (a network that comes or goes).

#include <windows.h>

namespace gui::win32 {

class NetworkWatch {
public:
    // Posts message to window at every address change, from a thread of the system's pool.
    NetworkWatch(HWND window, UINT message);
    ~NetworkWatch();
    NetworkWatch(const NetworkWatch&) = delete;
    NetworkWatch& operator=(const NetworkWatch&) = delete;

    // Asks for the next change; call after each message.
    void rearm();
    // A route to the Internet exists (an interface the system would send a packet out of).
    static bool usable();

private:
    static void CALLBACK changed(void* context, BOOLEAN timedOut);

    HWND m_window;
    UINT m_message;
    OVERLAPPED m_overlapped = {};
    HANDLE m_change = nullptr;
    HANDLE m_wait = nullptr;
};

} // namespace gui::win32
