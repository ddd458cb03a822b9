#pragma once
// Failed logins, counted per account name and per client address: after a few failures each
// further one locks the name (or the address) out for a while, twice as long each time, up to a
// ceiling. A locked name or address is refused before any password is checked, so guessing costs
// the guesser time and the service nothing. A success clears the name's count; counts nobody
// touched for a long while are forgotten, and the table keeps at most a bounded number of them.
#include <cstdint>
#include <map>
#include <string>

namespace nrservice {

class LoginLimiter {
public:
    struct Policy {
        int freeFailures = 5;        // failures before the first lock-out
        int64_t firstLockMs = 1000;  // the first lock-out; each later failure doubles it
        int64_t maxLockMs = 15 * 60 * 1000;
        int64_t forgetMs = 60 * 60 * 1000; // a count untouched this long is dropped
    };
    static constexpr size_t kMaxEntries = 65536;

    // How long `key` stays locked from `nowMs` (0: not locked).
    int64_t LockedFor(const std::string& key, int64_t nowMs) const;
    // Counts a failure; the lock-out it starts (0 while the free failures last).
    int64_t Failed(const std::string& key, int64_t nowMs, const Policy& policy);
    void Succeeded(const std::string& key) { m_entries.erase(key); }
    size_t Size() const { return m_entries.size(); }

private:
    struct Entry {
        int failures = 0;
        int64_t lockedUntil = 0;
        int64_t lastFailure = 0;
    };
    void Forget(int64_t nowMs, const Policy& policy);

    std::map<std::string, Entry> m_entries;
};

} // namespace nrservice
