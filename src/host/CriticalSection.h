#pragma once
// A recursive lock for one process: the owner may enter again and must leave as often.
#include <mutex>

namespace host {

class CriticalSection {
public:
    void Enter() { m_lock.lock(); }
    // Enters when that is possible at once; false when another thread holds the lock.
    bool TryEnter() { return m_lock.try_lock(); }
    void Leave() { m_lock.unlock(); }

private:
    std::recursive_mutex m_lock;
};

// Holds a critical section for a scope.
class CriticalSectionGuard {
public:
    explicit CriticalSectionGuard(CriticalSection& cs) : m_cs(cs) { m_cs.Enter(); }
    ~CriticalSectionGuard() { m_cs.Leave(); }
    CriticalSectionGuard(const CriticalSectionGuard&) = delete;
    CriticalSectionGuard& operator=(const CriticalSectionGuard&) = delete;

private:
    CriticalSection& m_cs;
};

} // namespace host
