#pragma once
// A recursive lock that records its owner thread, writes timer markers when it has to wait
// (where the thread enables them), and is linked from construction to destruction into the
// process-wide list of critical sections, whose head is itself a critical section guarding
// the list.
//
// The lock is a word in user space: taking a free lock is one compare-and-swap and leaving is
// one exchange. A waiter spins first, because putting a thread to sleep and waking it again
// costs far more than any critical section of the SDK: it reads the word and backs off between
// reads, so the holder keeps the cache line and can leave and re-enter quickly. Only then does
// it sleep, counted as a sleeper, until a leaving holder hands out a wake token (a futex word
// that counts tokens, so a wake is never lost). At most one token is out at a time: while a
// woken thread has not yet run, further leaves wake nobody, so a busy section does not make a
// system call on every leave.
//
// Taking and freeing the word are sequentially consistent: a thread that publishes work and
// then fails to enter, and a holder that looks for such work after leaving, cannot both miss
// it.
#include <atomic>
#include <cstdint>

class hkCriticalSection {
public:
    static constexpr uint64_t NO_OWNER = ~uint64_t(0);
    // Pauses spent spinning before sleeping when the section was built with a smaller spin
    // count, and the longest pause between two looks at the lock word.
    static constexpr int MIN_SPIN_COUNT = 2000;
    static constexpr int MAX_PAUSE = 64;

    explicit hkCriticalSection(int spinCount = 0);
    ~hkCriticalSection();
    hkCriticalSection(const hkCriticalSection&) = delete;
    hkCriticalSection& operator=(const hkCriticalSection&) = delete;

    // Tries to enter without waiting; when that fails, spins up to the spin count and then
    // waits (bracketed by "TtCriticalLock" and "Et" markers when the thread enables timers).
    // Records the calling thread as owner.
    void enter();
    // Enters like enter, but without its spin: for a caller that has already looked for the
    // section for a while, it sleeps until a leaving holder wakes it and looks once on every
    // wake. Writes no timer markers (the caller brackets its whole wait).
    void enterAfterLooking();
    // Enters when that needs no wait (also when the calling thread already holds the section);
    // false otherwise, and then nothing changed.
    bool tryEnter();
    // Resets the owner to NO_OWNER, then leaves (also when an outer entry is still held).
    void leave();

    // True when no thread holds the section at the moment of the look (a plain read of the lock
    // word, which leaves the word's cache line with its holder).
    bool looksFree() const { return m_word.load(std::memory_order_relaxed) == FREE; }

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
    bool tryLockWord()
    {
        uint32_t expected = FREE;
        return m_word.compare_exchange_strong(expected, HELD, std::memory_order_seq_cst);
    }
    void lockWord();
    void link();

    void sleepUntilWoken();
    void wakeOneSleeper();

    enum : uint32_t { FREE = 0, HELD = 1 };
    static constexpr uint32_t WAKE_PENDING = 0x80000000u; // in m_sleepers: a token is out

    std::atomic<uint32_t> m_word{FREE};
    std::atomic<uint32_t> m_sleepers{0};   // threads asleep or about to sleep, and WAKE_PENDING
    std::atomic<uint32_t> m_wakeTokens{0}; // the futex word sleepers wait on
    int m_depth = 0;                         // entries of the holder; changed only by the holder
    std::atomic<uint64_t> m_holder{NO_OWNER}; // the thread that holds the word, for re-entry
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
