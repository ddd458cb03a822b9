#pragma once
// The records the job manager passes around: declarations, handles, release records that hold
// a job back or notify someone, dependency records and the bucket lists that hold them.
#include "packages/jobs/JobAllocator.h"

#include <atomic>
#include <cstdint>
#include <cstring>

namespace Qv::Jobs {

// Called with the job's four data words, in order.
using EntryFunction = void (*)(uintptr_t, uintptr_t, uintptr_t, uintptr_t);

struct JobDeclaration {
    char name[16] = {};        // at most 15 characters
    uint32_t priority = 128;   // 8 bits used; smaller runs first
    uint32_t affinityMask = 63; // 6 bits used; runs on a worker whose mask shares a bit
    int32_t backend = 0;
    uint32_t reservedOne = 1;  // not read by the local backend
    uint32_t reservedZero = 0; // not read by the local backend
    uint8_t breakFlag = 0;     // stop in an attached debugger before running
    uint8_t waitable = 0;      // waiters block on a semaphore instead of polling
    EntryFunction entry = nullptr; // may be null: the job only marks a point in a graph

    JobDeclaration() = default;
    explicit JobDeclaration(const char* text, EntryFunction function = nullptr) : entry(function) { SetName(text); }
    void SetName(const char* text)
    {
        std::memset(name, 0, sizeof name);
        if (text)
            std::strncpy(name, text, sizeof name - 1);
    }
};

struct JobData {
    uintptr_t word[4] = {};
};

struct JobHandle {
    uint32_t sequenceLow = 0;
    uint32_t sequenceHigh = 0;
    int32_t backend = -1; // -1: none
    int32_t index = 0;

    uint64_t Sequence() const { return uint64_t(sequenceHigh) << 32 | sequenceLow; }
    bool IsValid() const { return backend >= 0 && (index != 0 || sequenceLow != 0 || sequenceHigh != 0); }
};

enum JobStage : int { kStageStarted = 0, kStageFinished = 1 };

struct ReleaseRecord;
using ReleaseCallback = void (*)(void* target, ReleaseRecord* record);

// Fired when a job reaches a stage (or to release a hold). With a counter, only the firing that
// brings it to 0 acts. Kind 1 makes a job entry ready (only while it still holds the job the
// record was made for); kind 2 calls the callback with the target; kind 3 stores the low 32
// bits of the value into the 32-bit word at the target.
struct ReleaseRecord {
    enum Kind : uint32_t { kNone = 0, kMakeReady = 1, kCallback = 2, kStore = 3 };

    uint32_t kind = kNone;
    uint64_t value = 0;
    ReleaseCallback callback = nullptr;
    void* target = nullptr;
    std::atomic<int32_t>* counter = nullptr;

    static ReleaseRecord Store(std::atomic<uint32_t>* word, uint32_t v)
    {
        ReleaseRecord r;
        r.kind = kStore;
        r.value = v;
        r.target = word;
        return r;
    }
    static ReleaseRecord Call(ReleaseCallback function, void* target)
    {
        ReleaseRecord r;
        r.kind = kCallback;
        r.callback = function;
        r.target = target;
        return r;
    }

    void Fire();
};

class Job;

// Another job, as an object or a handle, and the stage it must reach.
struct DependencyRecord {
    Job* job = nullptr;
    JobHandle handle;
    int stage = kStageFinished;
};

namespace Detail {

// A list of records in fixed-size nodes: the first node lives inside the owner, further nodes
// are allocated as the list grows.
template <class T, int N>
class BucketListNode {
public:
    T items[N];
    int count = 0;
    BucketListNode* next = nullptr;
};

template <class T, int N>
class BucketList {
public:
    using Node = BucketListNode<T, N>;

    BucketList() = default;
    ~BucketList() { Clear(); }
    BucketList(const BucketList&) = delete;
    BucketList& operator=(const BucketList&) = delete;

    // False when a node could not be allocated.
    bool Append(const T& item)
    {
        Node* n = &m_first;
        while (n->count == N && n->next)
            n = n->next;
        if (n->count == N) {
            Node* fresh = New<Node>("Qv::Jobs::Detail::BucketListNode", 16);
            if (!fresh)
                return false;
            n->next = fresh;
            n = fresh;
        }
        n->items[n->count++] = item;
        return true;
    }

    template <class F>
    void ForEach(F&& f)
    {
        for (Node* n = &m_first; n; n = n->next)
            for (int i = 0; i < n->count; ++i)
                f(n->items[i]);
    }

    int Count() const
    {
        int c = 0;
        for (const Node* n = &m_first; n; n = n->next)
            c += n->count;
        return c;
    }

    void Clear()
    {
        Node* n = m_first.next;
        while (n) {
            Node* next = n->next;
            Delete(n);
            n = next;
        }
        m_first.next = nullptr;
        m_first.count = 0;
    }

private:
    Node m_first;
};

} // namespace Detail
} // namespace Qv::Jobs
