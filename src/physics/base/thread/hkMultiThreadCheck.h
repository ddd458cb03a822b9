#pragma once
// A per-object marker word that records which thread may read or write an object. All marker
// changes share one process-wide lock (created by staticInit).
#include <cstdint>

class hkCriticalSection;

class hkMultiThreadCheck {
public:
    enum ReadMode : int { THIS_OBJECT_ONLY = 0, RECURSIVE = 1 };
    static constexpr uint32_t DISABLED = 0xFFFFFFD1u;      // -47
    static constexpr uint32_t UNMARKED = 0xFFFFFFF1u;      // -15
    static constexpr uint32_t MARKED_RO_RECURSIVE = 0xFFFFFFE1u; // -31
    static constexpr uint32_t MARKED_RO = 0xFFFFFFC1u;     // -63

    uint32_t m_threadId = DISABLED;
    int16_t m_markCount = 0;
    uint16_t m_markBitStack = 0;

    void init() { m_threadId = DISABLED; }
    void enable()
    {
        if (m_threadId == DISABLED) {
            m_threadId = UNMARKED;
            m_markCount = 0;
        }
    }
    bool isCheckingEnabled() const { return m_threadId != DISABLED; }

    void markForRead(ReadMode mode = THIS_OBJECT_ONLY);
    void markForWrite();
    bool isMarkedForWrite();
    void unmarkForRead();
    void unmarkForWrite() { unmarkForRead(); }

    // The low 32 bits of the calling thread's id.
    static uint32_t getMyId();
    static void staticInit();
    static void staticQuit();
    static hkCriticalSection* getLock();
};
