#pragma once
// A recursive lock that records its owner thread, writes timer markers when it has to wait
// (where the thread enables them), and is linked from construction to destruction into the
// process-wide list of critical sections, whose head is itself a critical section guarding
// the list.
#include <pthread.h>

#include <cstdint>

class hkCriticalSection {
public:
    static constexpr uint64_t NO_OWNER = ~uint64_t(0);

    explicit hkCriticalSection(int spinCount = 0);
    ~hkCriticalSection();
    hkCriticalSection(const hkCriticalSection&) = delete;
    hkCriticalSection& operator=(const hkCriticalSection&) = delete;

    // Tries to enter without waiting; when that fails, spins up to the spin count and then
    // waits (bracketed by "TtCriticalLock" and "Et" markers when the thread enables timers).
    // Records the calling thread as owner.
    void enter();
    // Resets the owner to NO_OWNER, then leaves (also when an outer entry is still held).
    void leave();

    uint64_t getOwnerThreadId() const { return m_ownerThreadId; }
    int getSpinCount() const { return m_spinCount; }
    bool isLinked() const { return m_prev != nullptr; }

    // The per-thread flag that enables timer markers while a section is waited for.
    static void setTimersEnabled(bool enabled);
    static bool isTimersEnabled();

    // The list head (never destroyed) and the number of sections linked to it.
    static hkCriticalSection& getListHead();
    static int getNumLinkedSections();

private:
    struct HeadTag {};
    explicit hkCriticalSection(HeadTag);
    void lockPlatform();

    pthread_mutex_t m_section;
    uint64_t m_ownerThreadId;
    int m_spinCount;
    hkCriticalSection* m_prev;
    hkCriticalSection* m_next;
};

// Enters on construction and leaves on destruction.
class hkCriticalSectionLock {
public:
    explicit hkCriticalSectionLock(hkCriticalSection& s) : m_section(s) { m_section.enter(); }
    ~hkCriticalSectionLock() { m_section.leave(); }
    hkCriticalSectionLock(const hkCriticalSectionLock&) = delete;
    hkCriticalSectionLock& operator=(const hkCriticalSectionLock&) = delete;

private:
    hkCriticalSection& m_section;
};
