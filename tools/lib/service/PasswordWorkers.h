#pragma once
// The service's password hashing off its serving thread: a few worker threads run the slow
// PBKDF2 jobs, and the serving thread collects what they finished. While a hash runs, the
// serving thread goes on answering every other client.
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

namespace nrservice {

class PasswordWorkers {
public:
    explicit PasswordWorkers(int threads);
    // Finishes the job each worker is running and drops those still queued.
    ~PasswordWorkers();
    PasswordWorkers(const PasswordWorkers&) = delete;
    PasswordWorkers& operator=(const PasswordWorkers&) = delete;

    // Runs `work` on a worker; its ticket comes back from Finished once it is done.
    void Submit(uint64_t ticket, std::function<void()> work);
    // The tickets of the jobs done since the last call, in the order they finished.
    std::vector<uint64_t> Finished();
    // A descriptor that polls readable while finished jobs wait (-1 when none could be made: the
    // caller then polls Finished on its own beat).
    int WakeFd() const { return m_wake; }
    // Jobs queued or running.
    size_t Busy();

private:
    void Work();

    std::mutex m_lock;
    std::condition_variable m_ready;
    std::deque<std::pair<uint64_t, std::function<void()>>> m_queue;
    std::vector<uint64_t> m_done;
    size_t m_running = 0;
    bool m_stop = false;
    int m_wake = -1;
    std::vector<std::thread> m_threads;
};

} // namespace nrservice
