#pragma once
// The bound of a test's wait for work on another thread (a read landing, a pool let go, a waiter
// released): far above the normal case, so that only a wait that never ends reaches it, however
// busy the machine or slow the instrumented build. A met wait returns at once.
#include <chrono>

namespace testsupport {

class WaitBound {
public:
    explicit WaitBound(std::chrono::milliseconds limit = std::chrono::seconds(60))
        : mEnd(std::chrono::steady_clock::now() + limit)
    {
    }
    // True while the wait may go on.
    bool Open() const { return std::chrono::steady_clock::now() < mEnd; }

private:
    std::chrono::steady_clock::time_point mEnd;
};

} // namespace testsupport
