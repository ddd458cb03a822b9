/*
 * Supplies the working parts of the client's common layer, with names, text copies and list nodes
 * taken from one replaceable allocation pair. Blocks go back through whichever free function is
 * installed at that moment, so the pair must not change while blocks from the earlier one are
 * still held. Most routines report failure as null, false or 0; the base object's constructor
 * cannot, so it leaves the failure in its state and error code. The pair and the tick source are
 * process-wide, and the lists do no locking of their own.
 */
#include "packages/adclient/VastaBase.h"

#include "host/Clock.h"
#include "host/OsVersion.h"
#include "host/Thread.h"

#include <atomic>
#include <cctype>
#include <cstdarg>
#include <cstdlib>
#include <cstring>
#include <ctime>

namespace VastaAdClient3 {

namespace {
void* HeapAlloc(size_t size) { return std::malloc(size); }
void HeapFree(void* block) { std::free(block); }
VastaAllocFunc gAlloc = HeapAlloc;
VastaFreeFunc gFree = HeapFree;
} // namespace

void* VastaAlloc(size_t size) { return gAlloc(size); }
void VastaFree(void* block)
{
    // Null stops here, so an installed free function need not accept it.
    if (block != nullptr)
        gFree(block);
}
void VastaSetAllocationPair(VastaAllocFunc alloc, VastaFreeFunc free)
{
    // Both pointers change together: with only one replaced, a block from one heap would be
    // released into the other.
    if (alloc == nullptr || free == nullptr) {
        gAlloc = HeapAlloc;
        gFree = HeapFree;
    } else {
        gAlloc = alloc;
        gFree = free;
    }
}

size_t VastaStrLen(const char* text, size_t maxLength)
{
    if (text == nullptr)
        return 0;
    size_t n = 0;
    while (n < maxLength && text[n] != '\0')
        ++n;
    return n;
}

// A null text gives an empty copy, so a null result means only that memory ran out. With maxLength
// 4, "abcdef" becomes "abcd" in a block of 5 bytes, which the caller releases with VastaFree.
char* VastaStrDup(const char* text, size_t maxLength)
{
    size_t n = VastaStrLen(text, maxLength);
    char* copy = static_cast<char*>(VastaAlloc(n + 1));
    if (copy == nullptr)
        return nullptr;
    if (n > 0)
        std::memcpy(copy, text, n);
    copy[n] = '\0';
    return copy;
}

void VastaLog(int, const char*, const char*, ...) {}

// ---- base object ----

CVastaBaseObject::CVastaBaseObject(const char* name)
{
    const char* n = (name != nullptr && name[0] != '\0') ? name : "Invalid BaseObject Name";
    m_name = VastaStrDup(n, 64);
    // The object still exists after this failure, and VastaNew still returns it. Code that needs
    // the name must check for state 0 or error 101; GetName answers an empty text meanwhile.
    if (m_name == nullptr) {
        m_state = 0;
        SetError(101);
        VastaLog(1, n, "ALLOCATION Failed for m_pName");
    }
}

CVastaBaseObject::~CVastaBaseObject() { VastaFree(m_name); }

// ---- list ----

bool CVastaList::Append(void* element)
{
    Node* node = static_cast<Node*>(VastaAlloc(sizeof(Node)));
    if (node == nullptr)
        return false;
    node->next = nullptr;
    node->prev = m_tail;
    node->element = element;
    if (m_tail != nullptr)
        m_tail->next = node;
    else
        m_head = node;
    m_tail = node;
    m_cursor = node;
    ++m_count;
    return true;
}

CVastaList::Node* CVastaList::Find(const void* element) const
{
    for (Node* n = m_head; n != nullptr; n = n->next)
        if (n->element == element)
            return n;
    return nullptr;
}

void CVastaList::Remove(Node* node)
{
    if (node == nullptr)
        return;
    if (node->prev != nullptr)
        node->prev->next = node->next;
    else
        m_head = node->next;
    if (node->next != nullptr)
        node->next->prev = node->prev;
    else
        m_tail = node->prev;
    // The cursor steps on to the following node instead of pointing at freed memory. A loop that
    // removes the current element must therefore not call Next as well, or it skips one.
    if (m_cursor == node)
        m_cursor = node->next;
    VastaFree(node);
    --m_count;
}

bool CVastaList::RemoveElement(const void* element)
{
    Node* node = Find(element);
    if (node == nullptr)
        return false;
    Remove(node);
    return true;
}

void CVastaList::Clear()
{
    while (m_head != nullptr)
        Remove(m_head);
    m_cursor = nullptr;
}

// Each call walks from the head, so visiting a whole list by index costs quadratic time; ForEach
// walks it once. An index past the end gives null.
void* CVastaList::At(uint32_t index) const
{
    Node* n = m_head;
    for (uint32_t i = 0; n != nullptr && i < index; ++i)
        n = n->next;
    return n != nullptr ? n->element : nullptr;
}

// ---- lock ----

CVastaCriticalSection::CVastaCriticalSection(const char* description) : CVastaBaseObject("VastaCriticalSection")
{
    if (description != nullptr)
        m_description = VastaStrDup(description, 260);
}

CVastaCriticalSection::~CVastaCriticalSection() { VastaFree(m_description); }

void CVastaCriticalSection::Enter(const char* caller)
{
    VastaLog(5, GetName(), "Enter %s", caller != nullptr ? caller : "");
    m_lock.Enter();
}

// Leave may be called only after a true answer; on false the lock is not held.
bool CVastaCriticalSection::TryEnter(const char* caller)
{
    bool taken = m_lock.TryEnter();
    if (!taken)
        VastaLog(3, GetName(), "TryEnter failed for %s", caller != nullptr ? caller : "");
    return taken;
}

void CVastaCriticalSection::Leave(const char*) { m_lock.Leave(); }

// ---- thread ----

CVastaThread::~CVastaThread()
{
    if (m_handle != nullptr)
        host::CloseThreadHandle(static_cast<host::ThreadHandle>(m_handle));
}

bool CVastaThread::Start(Entry entry, void* argument)
{
    // The handle is never cleared, so one object starts at most one thread in its lifetime, even
    // after that thread has ended.
    if (m_handle != nullptr)
        return false;
    uint32_t id = 0;
    host::ThreadHandle h = host::CreateThread(entry, argument, 0, true, &id);
    if (h == nullptr)
        return false;
    // The name is set before ResumeThread, so the entry function already runs under it.
    host::SetThreadName(h, GetName());
    host::ResumeThread(h);
    m_handle = h;
    return true;
}

bool CVastaThread::Wait(uint32_t milliseconds)
{
    // With no thread started there is nothing to wait for, which counts as ended. False otherwise
    // means the wait did not see the end, for instance after a time-out.
    if (m_handle == nullptr)
        return true;
    return host::WaitForThread(static_cast<host::ThreadHandle>(m_handle), milliseconds) == host::WaitResult::Signaled;
}

// ---- clock ----

namespace {
std::atomic<VastaTickSource> gTickSource{nullptr};
} // namespace

void VastaSetTickSource(VastaTickSource source) { gTickSource.store(source, std::memory_order_release); }

uint64_t VastaTickMs()
{
    // The pointer is read once, so the null test and the call use the same source even if another
    // thread replaces it in between.
    const VastaTickSource source = gTickSource.load(std::memory_order_acquire);
    return source != nullptr ? source() : host::NowNanoseconds() / 1000000u;
}

// ---- texts and files ----

bool VastaNameEquals(const char* a, const char* b)
{
    if (a == nullptr || b == nullptr)
        return false;
    // Lengths stop at 128, so two longer texts that agree in their first 128 characters count as
    // equal.
    size_t la = VastaStrLen(a, 128), lb = VastaStrLen(b, 128);
    if (la != lb)
        return false;
    for (size_t i = 0; i < la; ++i)
        if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i])))
            return false;
    return true;
}

bool VastaTextValid(const char* text) { return VastaStrLen(text, 260) > 0; }

FILE* VastaFileOpen(const char* path, const char* mode)
{
    FILE* f = (path != nullptr && mode != nullptr) ? std::fopen(path, mode) : nullptr;
    if (f == nullptr)
        VastaLog(1, "VastaFileOpen", "Failed to Open File: %s", path != nullptr ? path : "");
    return f;
}

bool VastaFileWrite(const void* data, size_t size, size_t count, FILE* file)
{
    if (file == nullptr)
        return false;
    // fwrite returns whole items, not bytes, so the comparison is against count; a partly written
    // item counts as a failure.
    if (std::fwrite(data, size, count, file) < count) {
        VastaLog(1, "VastaFileWrite", "Write Error.");
        return false;
    }
    return true;
}

bool VastaFileFlush(FILE* file) { return file != nullptr && std::fflush(file) == 0; }
void VastaFileClose(FILE* file)
{
    if (file != nullptr)
        std::fclose(file);
}

bool VastaPathJoin(char (&out)[260], const char* folder, const char* name)
{
    // No separator is added, so the folder must bring its own: "a/" and "b" give "a/b", while "a"
    // and "b" give "ab". The longest result that fits is 259 characters plus the terminator; on
    // false the buffer holds a shortened text.
    int n = std::snprintf(out, sizeof out, "%s%s", folder != nullptr ? folder : "", name != nullptr ? name : "");
    return n >= 0 && n < int(sizeof out);
}

size_t VastaDateText(uint64_t milliseconds, char* out, size_t capacity)
{
    if (out == nullptr || capacity == 0)
        return 0;
    std::time_t seconds = std::time_t(milliseconds / 1000u);
    std::tm t{};
    int n;
    if (localtime_r(&seconds, &t) == nullptr)
        n = std::snprintf(out, capacity, "Time Unavailable");
    else
        n = std::snprintf(out, capacity, "%d-%.2d-%.2d %.2d:%.2d:%.2d,%.3d", t.tm_year + 1900, t.tm_mon + 1, t.tm_mday,
                          t.tm_hour, t.tm_min, t.tm_sec, int(milliseconds % 1000u));
    if (n < 0)
        return 0;
    // snprintf reports the length it wanted, not what it stored. The full form with a four-digit
    // year has 23 characters, so a capacity of 10 stores and returns 9.
    return size_t(n) < capacity ? size_t(n) : capacity - 1;
}

int32_t VastaOsMajorVersion()
{
    host::OsVersionInfo info;
    if (!host::QueryOsVersion(&info))
        return 0;
    return info.majorVersion;
}

} // namespace VastaAdClient3
