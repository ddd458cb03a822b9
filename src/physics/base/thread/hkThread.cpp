/*
 * Runs a function on a pthread and tracks its life through a State block owned jointly by the
 * hkThread object and the running thread. The starter waits until the new thread has published its
 * id, so the id is known when startThread returns. One object starts at most one thread
 * successfully.
 */
#include "physics/base/thread/hkThread.h"

#include <pthread.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <atomic>
#include <condition_variable>
#include <mutex>

struct hkThread::State {
    pthread_t handle{};
    bool joinable = false;
    std::atomic<bool> finished{false};
    std::mutex mutex;
    std::condition_variable started;
    bool idKnown = false;
    uint64_t id = 0;
    StartFunction function = nullptr;
    void* argument = nullptr;
};

uint64_t hkThread::getMyThreadId()
{
    // the id never changes for a thread: ask the kernel once
    thread_local uint64_t id = static_cast<uint64_t>(static_cast<uint32_t>(syscall(SYS_gettid)));
    return id;
}

static void* hkThreadTrampoline(void* p)
{
    // The heap-held shared_ptr carries a reference across pthread_create's void pointer; the local
    // copy then keeps State alive even if the hkThread is destroyed first.
    auto* holder = static_cast<std::shared_ptr<hkThread::State>*>(p);
    std::shared_ptr<hkThread::State> state = *holder;
    delete holder;
    {
        std::lock_guard<std::mutex> lock(state->mutex);
        state->id = hkThread::getMyThreadId();
        state->idKnown = true;
    }
    state->started.notify_all();
    state->function(state->argument);
    state->finished.store(true);
    return nullptr;
}

hkThread::~hkThread()
{
    if (m_state && m_state->joinable) {
        pthread_detach(m_state->handle);
        m_state->joinable = false;
    }
}

int hkThread::startThread(StartFunction function, void* argument)
{
    // A joined thread still leaves m_state set, so a second start is refused.
    if (m_state || !function) {
        return 1;
    }
    auto state = std::make_shared<State>();
    state->function = function;
    state->argument = argument;
    auto* holder = new std::shared_ptr<State>(state);
    if (pthread_create(&state->handle, nullptr, hkThreadTrampoline, holder) != 0) {
        // No thread took over the holder, so it is freed here; m_state stays empty and a later
        // start may try again.
        delete holder;
        return 1;
    }
    state->joinable = true;
    {
        std::unique_lock<std::mutex> lock(state->mutex);
        // The predicate covers both a notification sent before this wait and spurious wakeups.
        state->started.wait(lock, [&] { return state->idKnown; });
        m_threadId = state->id;
    }
    m_state = state;
    return 0;
}

hkThread::Status hkThread::getStatus() const
{
    if (!m_state) {
        return THREAD_NOT_STARTED;
    }
    return m_state->finished.load() ? THREAD_TERMINATED : THREAD_RUNNING;
}

void hkThread::joinThread()
{
    if (m_state && m_state->joinable) {
        pthread_join(m_state->handle, nullptr);
        m_state->joinable = false;
    }
}
