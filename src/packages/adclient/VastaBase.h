#pragma once
// The common layer of the advertising client: the allocation pair every object, list node and
// buffer goes through; the base object with its name, error code and state; a pointer list; a
// named lock taken with try-enter; a thread wrapper; the client clock; download counters; text,
// file and date helpers. Diagnostics go to one routine that discards them.
#include "host/CriticalSection.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <new>
#include <utility>

namespace VastaAdClient3 {

// ---- allocation ----
using VastaAllocFunc = void* (*)(size_t size);
using VastaFreeFunc = void (*)(void* block);
void* VastaAlloc(size_t size);
void VastaFree(void* block);
// Installs the pair; null for either puts the standard heap back.
void VastaSetAllocationPair(VastaAllocFunc alloc, VastaFreeFunc free);

template <class T, class... Args>
T* VastaNew(Args&&... args)
{
    void* p = VastaAlloc(sizeof(T));
    return p != nullptr ? new (p) T(std::forward<Args>(args)...) : nullptr;
}
template <class T>
void VastaDelete(T* object)
{
    if (object != nullptr) {
        object->~T();
        VastaFree(object);
    }
}
// A copy of at most `maxLength` characters of the text (terminated), through the pair.
char* VastaStrDup(const char* text, size_t maxLength);
// Length of the text measured up to `maxLength` characters (0 for none).
size_t VastaStrLen(const char* text, size_t maxLength);

// ---- diagnostics: one routine, which discards its input ----
void VastaLog(int level, const char* objectName, const char* format, ...)
    __attribute__((format(printf, 3, 4)));

// ---- the base object ----
class CVastaBaseObject {
public:
    explicit CVastaBaseObject(const char* name);
    virtual ~CVastaBaseObject();
    CVastaBaseObject(const CVastaBaseObject&) = delete;
    CVastaBaseObject& operator=(const CVastaBaseObject&) = delete;

    uint32_t SetError(uint32_t code)
    {
        m_lastError = code;
        m_errorCopy = code;
        return code;
    }
    uint32_t GetLastError() const { return m_lastError; }
    void ClearError() { SetError(0); }
    int32_t GetState() const { return m_state; }
    void SetState(int32_t state) { m_state = state; }
    const char* GetName() const { return m_name != nullptr ? m_name : ""; }

protected:
    char* m_name = nullptr;
    uint32_t m_lastError = 0;
    uint32_t m_errorCopy = 0;
    int32_t m_state = 1;
};

// ---- a doubly linked list of pointers (the elements are not owned) ----
class CVastaList {
public:
    struct Node {
        Node* next;
        Node* prev;
        void* element;
    };
    CVastaList() = default;
    ~CVastaList() { Clear(); }
    CVastaList(const CVastaList&) = delete;
    CVastaList& operator=(const CVastaList&) = delete;

    // Appends at the tail (the cursor moves to the new node); false when no node can be had.
    bool Append(void* element);
    void First() { m_cursor = m_head; }
    void Next()
    {
        if (m_cursor != nullptr)
            m_cursor = m_cursor->next;
    }
    void* Current() const { return m_cursor != nullptr ? m_cursor->element : nullptr; }
    Node* Find(const void* element) const;
    // Unlinks and frees the node (not the element).
    void Remove(Node* node);
    bool RemoveElement(const void* element);
    void Clear();
    uint32_t Count() const { return m_count; }
    Node* Head() const { return m_head; }
    void* At(uint32_t index) const;

private:
    Node* m_head = nullptr;
    Node* m_tail = nullptr;
    Node* m_cursor = nullptr;
    uint32_t m_count = 0;
};

// A typed view over the pointer list.
template <class T>
class VastaList : public CVastaList {
public:
    bool Add(T* element) { return Append(element); }
    T* Get(uint32_t index) const { return static_cast<T*>(At(index)); }
    template <class F>
    void ForEach(F f) const
    {
        for (Node* n = Head(); n != nullptr;) {
            Node* next = n->next; // f may remove the current element
            f(static_cast<T*>(n->element));
            n = next;
        }
    }
};

// ---- a named process-local lock ----
class CVastaCriticalSection : public CVastaBaseObject {
public:
    explicit CVastaCriticalSection(const char* description = nullptr);
    ~CVastaCriticalSection() override;
    void Enter(const char* caller);
    bool TryEnter(const char* caller);
    void Leave(const char* caller);

private:
    host::CriticalSection m_lock;
    char* m_description = nullptr;
};

// ---- one worker thread ----
class CVastaThread : public CVastaBaseObject {
public:
    using Entry = uint32_t (*)(void* argument);
    CVastaThread() : CVastaBaseObject("VastaThread") {}
    // Closes the handle without waiting for the thread.
    ~CVastaThread() override;
    // False when a thread is already held or the system refuses one.
    bool Start(Entry entry, void* argument);
    // Waits up to the given milliseconds for the thread to end (true when it has).
    bool Wait(uint32_t milliseconds);

private:
    void* m_handle = nullptr;
};

// ---- the client clock: base time + (millisecond tick - base tick) ----
// The millisecond tick every timer of the client reads (its heartbeat, statistics report and
// impression flush, its connection time-outs, the time stamps it sends): the program's clock by
// default. A host whose time is not the wall clock's (a run of fixed frames) gives its own source;
// the source must be thread-safe and never go back. nullptr puts the program's clock back.
using VastaTickSource = uint64_t (*)();
void VastaSetTickSource(VastaTickSource source);
uint64_t VastaTickMs();
class CVastaTime : public CVastaBaseObject {
public:
    CVastaTime() : CVastaBaseObject("CVastaTime") {}
    uint64_t Now() const { return m_baseTime + (VastaTickMs() - m_baseTick); }
    void SetBase(uint64_t time)
    {
        m_baseTime = time;
        m_baseTick = VastaTickMs();
    }

private:
    uint64_t m_baseTime = 0;
    uint64_t m_baseTick = 0;
};

class CVastaBenchmark : public CVastaBaseObject {
public:
    CVastaBenchmark() : CVastaBaseObject("CVastaBenchMark") {}
    void Add(uint32_t bytes, uint32_t milliseconds)
    {
        m_bytes += bytes;
        m_milliseconds += milliseconds;
        ++m_count;
    }
    void Reset() { m_bytes = m_milliseconds = m_count = 0; }
    uint32_t Bytes() const { return m_bytes; }
    uint32_t Milliseconds() const { return m_milliseconds; }
    uint32_t Count() const { return m_count; }

private:
    uint32_t m_bytes = 0, m_milliseconds = 0, m_count = 0;
};

// ---- texts, files, dates ----
// Case-insensitive over at most 128 characters; different lengths differ; a missing text never
// matches.
bool VastaNameEquals(const char* a, const char* b);
// Present and not empty (measured up to 260 characters).
bool VastaTextValid(const char* text);
FILE* VastaFileOpen(const char* path, const char* mode);
bool VastaFileWrite(const void* data, size_t size, size_t count, FILE* file);
bool VastaFileFlush(FILE* file);
void VastaFileClose(FILE* file);
// Joins folder and name into a 260-character buffer; false when it does not fit.
bool VastaPathJoin(char (&out)[260], const char* folder, const char* name);
// "%d-%.2d-%.2d %.2d:%.2d:%.2d,%.3d" of the millisecond value as local time, or
// "Time Unavailable"; the text's length.
size_t VastaDateText(uint64_t milliseconds, char* out, size_t capacity);
// The operating system's major version, 0 when the query fails.
int32_t VastaOsMajorVersion();

} // namespace VastaAdClient3
