#pragma once
// Accessibility events as a system that offers them delivers them. The desktop's system library
// has no event function; while a recorder offers one, objects made bind it, and every event they
// raise, then or later, is recorded in order.

#include "platform/user/Window.h"

#include <vector>

namespace testkit {

struct WinEvent {
    DWORD event = 0;
    HWND window = nullptr;
    LONG object = 0;
    LONG child = 0;
    bool operator==(const WinEvent&) const = default;
};

class WinEventRecorder {
public:
    // Starts offering the function, with nothing recorded yet.
    WinEventRecorder();
    ~WinEventRecorder();
    WinEventRecorder(const WinEventRecorder&) = delete;
    WinEventRecorder& operator=(const WinEventRecorder&) = delete;

    // Objects made from now on find no event function; those made before keep reporting.
    void StopOffering();
    const std::vector<WinEvent>& Events() const;
    void Clear();
};

} // namespace testkit
