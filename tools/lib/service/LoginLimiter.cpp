#include "service/LoginLimiter.h"

#include <algorithm>

namespace nrservice {

int64_t LoginLimiter::LockedFor(const std::string& key, int64_t nowMs) const
{
    const auto it = m_entries.find(key);
    return it != m_entries.end() && it->second.lockedUntil > nowMs ? it->second.lockedUntil - nowMs : 0;
}

int64_t LoginLimiter::Failed(const std::string& key, int64_t nowMs, const Policy& policy)
{
    if (m_entries.size() >= kMaxEntries && m_entries.find(key) == m_entries.end())
        Forget(nowMs, policy);
    Entry& e = m_entries[key];
    if (e.failures > 0 && nowMs - e.lastFailure > policy.forgetMs)
        e = Entry{};
    ++e.failures;
    e.lastFailure = nowMs;
    const int beyond = e.failures - policy.freeFailures;
    if (beyond <= 0)
        return 0;
    int64_t lock = policy.firstLockMs;
    for (int i = 1; i < beyond && lock < policy.maxLockMs; ++i)
        lock *= 2;
    lock = std::min(lock, policy.maxLockMs);
    e.lockedUntil = nowMs + lock;
    return lock;
}

void LoginLimiter::Forget(int64_t nowMs, const Policy& policy)
{
    for (auto it = m_entries.begin(); it != m_entries.end();)
        it = nowMs - it->second.lastFailure > policy.forgetMs && it->second.lockedUntil <= nowMs ? m_entries.erase(it)
                                                                                                 : std::next(it);
    // Still full: the oldest failures go, so new names and addresses are always counted.
    while (m_entries.size() >= kMaxEntries) {
        auto oldest = m_entries.begin();
        for (auto it = m_entries.begin(); it != m_entries.end(); ++it)
            if (it->second.lastFailure < oldest->second.lastFailure)
                oldest = it;
        m_entries.erase(oldest);
    }
}

} // namespace nrservice
