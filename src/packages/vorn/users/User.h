#pragma once
// A player as the online-service client knows them, shared by every part of the client that talks
// about other players, and the reference key a holder of a user keeps it alive with.
#include <cstdint>

namespace Vorn {

// A pair of 64-bit ids, ordered by the primary id, then the secondary one.
class IdPair {
public:
    constexpr IdPair() = default;
    constexpr IdPair(int64_t primary, int64_t secondary) : m_primary(primary), m_secondary(secondary) {}
    virtual ~IdPair() = default;
    IdPair(const IdPair&) = default;
    IdPair& operator=(const IdPair&) = default;

    int64_t Primary() const { return m_primary; }
    int64_t Secondary() const { return m_secondary; }
    bool operator<(const IdPair& o) const
    {
        return m_primary != o.m_primary ? m_primary < o.m_primary : m_secondary < o.m_secondary;
    }
    bool operator==(const IdPair& o) const { return m_primary == o.m_primary && m_secondary == o.m_secondary; }

private:
    int64_t m_primary = 0;
    int64_t m_secondary = 0;
};

class User {
public:
    static constexpr int kFlagCount = 12;
    static constexpr int kNpIdSize = 36;

    virtual ~User() = default;
    virtual const char* GetName() const = 0;
    virtual int64_t GetUserId() const = 0;
    // Unique to this user object within the process.
    virtual uint32_t GetSerial() const = 0;
    // Flag `index` of twelve (false out of range).
    virtual bool GetFlag(int index) const = 0;
    // The external platform id, 0 when none.
    virtual int64_t GetXuid() const = 0;
    // Copies the external id into *out when the user has one (*out untouched otherwise).
    virtual bool GetXuid(int64_t* out) const = 0;
    // Copies the 36-byte platform id record into out when the user has one.
    virtual bool GetNpId(void* out) const = 0;
};

} // namespace Vorn
