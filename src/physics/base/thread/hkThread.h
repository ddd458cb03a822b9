#pragma once
// A platform thread: start it, ask whether it still runs, wait for it.
#include <cstdint>
#include <memory>

class hkThread {
public:
    using StartFunction = void* (*)(void* argument);
    enum Status : int { THREAD_TERMINATED = 0, THREAD_RUNNING = 1, THREAD_NOT_STARTED = 2 };

    hkThread() = default;
    // Releases the platform handle; a thread still running goes on by itself.
    ~hkThread();
    hkThread(const hkThread&) = delete;
    hkThread& operator=(const hkThread&) = delete;

    // HK_SUCCESS (0) when the thread was created, HK_FAILURE (1) otherwise.
    int startThread(StartFunction function, void* argument);
    Status getStatus() const;
    uint64_t getThreadId() const { return m_threadId; }
    // Waits for the thread to end (nothing when it was never started or already joined).
    void joinThread();

    // The calling thread's platform id, zero-extended to 64 bits.
    static uint64_t getMyThreadId();

    struct State; // shared with the running thread

private:
    std::shared_ptr<State> m_state;
    uint64_t m_threadId = 0;
};
