#include "service/PasswordWorkers.h"

#include <sys/eventfd.h>
#include <unistd.h>

namespace nrservice {

PasswordWorkers::PasswordWorkers(int threads)
{
    m_wake = ::eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
    for (int i = 0; i < (threads > 0 ? threads : 1); ++i)
        m_threads.emplace_back([this] { Work(); });
}

PasswordWorkers::~PasswordWorkers()
{
    {
        std::lock_guard<std::mutex> g(m_lock);
        m_stop = true;
        m_queue.clear();
    }
    m_ready.notify_all();
    for (std::thread& t : m_threads)
        t.join();
    if (m_wake >= 0)
        ::close(m_wake);
}

void PasswordWorkers::Submit(uint64_t ticket, std::function<void()> work)
{
    {
        std::lock_guard<std::mutex> g(m_lock);
        m_queue.emplace_back(ticket, std::move(work));
    }
    m_ready.notify_one();
}

std::vector<uint64_t> PasswordWorkers::Finished()
{
    if (m_wake >= 0) {
        uint64_t count = 0;
        while (::read(m_wake, &count, sizeof count) == ssize_t(sizeof count)) {
        }
    }
    std::lock_guard<std::mutex> g(m_lock);
    std::vector<uint64_t> out;
    out.swap(m_done);
    return out;
}

size_t PasswordWorkers::Busy()
{
    std::lock_guard<std::mutex> g(m_lock);
    return m_queue.size() + m_running;
}

void PasswordWorkers::Work()
{
    for (;;) {
        std::pair<uint64_t, std::function<void()>> job;
        {
            std::unique_lock<std::mutex> g(m_lock);
            m_ready.wait(g, [this] { return m_stop || !m_queue.empty(); });
            if (m_stop)
                return;
            job = std::move(m_queue.front());
            m_queue.pop_front();
            ++m_running;
        }
        job.second();
        {
            std::lock_guard<std::mutex> g(m_lock);
            --m_running;
            m_done.push_back(job.first);
        }
        if (m_wake >= 0) {
            const uint64_t one = 1;
            [[maybe_unused]] const ssize_t n = ::write(m_wake, &one, sizeof one);
        }
    }
}

} // namespace nrservice
