/*
 * Holds the process-wide device list, search path and allocator of the file system. Create picks
 * the allocator, links the null and disk devices, sets the search path and publishes the pointer
 * last, so a thread that finds it through Get sees a finished manager. FindDevice maps a path's
 * prefix to a device, and SetSearchPath uses it to bind its entries in advance. Creation is
 * locked, but later changes to the list and the search path are not.
 */
#include "packages/zt/filesys/Manager.h"
#include "packages/zt/util/StringOps.h"

#include "packages/zt/filesys/DeviceDriver.h"
#include "packages/zt/filesys/DeviceQueue.h"
#include "packages/zt/filesys/DiskDriver.h"
#include "packages/zt/filesys/NullDriver.h"

#include <atomic>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <new>

namespace zt::core::filesystem {
namespace {

// Atomic so that Get needs no lock once the manager exists.
std::atomic<Manager*> gManager{nullptr};
// Not owned. Blocks must return to the allocator they came from, so this may not change while any
// are in use.
Qv::Allocator::ICoreAllocator* gAllocator = nullptr;
char gCurrentDirectory[Manager::kCurrentDirectoryLength];

// A local static, so the lock is ready even when another static initializer is the first to need
// the manager.
std::mutex& CreationLock()
{
    static std::mutex lock;
    return lock;
}

filesys::NullDriver& TheNullDriver()
{
    static filesys::NullDriver driver;
    return driver;
}

} // namespace

void* Manager::Allocate(size_t size)
{
    return GetAllocator()->Alloc(size, kAllocationName, 0, 16, 0);
}

void Manager::Free(void* block, size_t size)
{
    // Accepts null, which lets Create and AddSearchPath free their blocks without checking which
    // allocation failed.
    if (block)
        GetAllocator()->Free(block, size);
}

Qv::Allocator::ICoreAllocator* Manager::GetAllocator()
{
    return gAllocator ? gAllocator : &Qv::Allocator::MallocCoreAllocator::Instance();
}

Manager* Manager::Create(const Settings* settings)
{
    std::lock_guard<std::mutex> guard(CreationLock());
    // Two threads may both find no manager in Get; the second to take the lock gets the first
    // one's, and its own settings are ignored.
    if (Manager* existing = gManager.load())
        return existing;
    Settings s = settings ? *settings : Settings{};
    if (s.searchPathSlots < 1)
        s.searchPathSlots = 1;
    if (s.searchPathLength < 2)
        s.searchPathLength = 2;
    // Must come before the first Allocate, which reads it.
    gAllocator = s.allocator;

    void* block = Allocate(sizeof(Manager));
    char* buffer = static_cast<char*>(Allocate(size_t(s.searchPathLength)));
    void* entries = Allocate(sizeof(SearchEntry) * size_t(s.searchPathSlots));
    if (!block || !buffer || !entries) {
        Free(block, sizeof(Manager));
        Free(buffer, size_t(s.searchPathLength));
        Free(entries, sizeof(SearchEntry) * size_t(s.searchPathSlots));
        return nullptr;
    }
    Manager* m = new (block) Manager();
    m->mThreadParameters.priority = 2;
    m->mThreadParameters.name = "zt::core::filesys device";
    m->mSearchPathLength = s.searchPathLength;
    m->mSearchPathSlots = s.searchPathSlots;
    m->mSearchPathBuffer = buffer;
    buffer[0] = 0;
    m->mEntries = static_cast<SearchEntry*>(entries);
    // The block arrives as raw memory, and a null text is what marks the end of the search path.
    for (int i = 0; i < s.searchPathSlots; ++i)
        m->mEntries[i] = {nullptr, nullptr};

    // The default device first, then the local disk.
    m->mDefaultDevice = m->AddDevice(&TheNullDriver(), 0);
    // File::Open steps from the default device to its neighbour for entries without a prefix, so
    // the disk has to be added directly after the null device.
    filesys::DiskDriver& disk = filesys::DiskDriver::Instance();
    m->AddDevice(&disk, 0);

    std::snprintf(gCurrentDirectory, sizeof gCurrentDirectory, "%s", disk.GetName());
    // Binds "C:" through FindDevice, so the disk device must already be in the list.
    m->SetSearchPath(gCurrentDirectory);
    gManager.store(m);
    return m;
}

Manager* Manager::Get()
{
    if (Manager* m = gManager.load())
        return m;
    return Create(nullptr);
}

const char* Manager::GetCurrentDirectory() const { return gCurrentDirectory; }

// Appends at the tail and does not compare names; with two drivers of one name, FindDevice returns
// the earlier.
filesys::DeviceQueue* Manager::AddDevice(filesys::DeviceDriver* driver, unsigned shared)
{
    if (!driver)
        return nullptr;
    void* block = Allocate(sizeof(filesys::DeviceQueue));
    if (!block)
        return nullptr;
    auto* device = new (block) filesys::DeviceQueue(driver, (shared & 1u) != 0);
    if (mLast)
        mLast->mNext = device;
    else
        mFirst = device;
    mLast = device;
    ++mCount;
    return device;
}

filesys::DeviceQueue* Manager::FindDevice(const char* path) const
{
    if (!path)
        return mDefaultDevice;
    const char* colon = std::strchr(path, ':');
    if (!colon)
        return mDefaultDevice;
    // Counts the colon, so "C:/a" gives 2. Comparing lengths as well keeps a longer driver name
    // from matching on its first characters.
    const size_t length = size_t(colon - path) + 1;
    for (filesys::DeviceQueue* d = mFirst; d; d = d->GetNext()) {
        const filesys::DeviceDriver* driver = d->GetDriver();
        if (!driver)
            return nullptr;
        if (std::strlen(driver->GetName()) == length && StrNICmp(driver->GetName(), path, length) == 0)
            return d;
    }
    return nullptr;
}

bool Manager::SetSearchPath(const char* text)
{
    if (!text)
        text = "";
    const size_t length = std::strlen(text);
    if (length + 1 > size_t(mSearchPathLength))
        return false;
    // Counts before anything is written, so a refusal leaves the old path whole. "C:;;data/"
    // counts as 2.
    int pieces = 0;
    for (const char* p = text; *p;) {
        const char* end = std::strchr(p, ';');
        const size_t n = end ? size_t(end - p) : std::strlen(p);
        if (n > 0)
            ++pieces;
        p += n;
        if (*p == ';')
            ++p;
    }
    if (pieces > mSearchPathSlots)
        return false;

    // The text must not point into this buffer, since memcpy does not allow overlap; AddSearchPath
    // passes a separate copy.
    std::memcpy(mSearchPathBuffer, text, length + 1);
    for (int i = 0; i < mSearchPathSlots; ++i)
        mEntries[i] = {nullptr, nullptr};
    int slot = 0;
    // Cuts the copy in place, and the entries point into it: "C:;;data/" yields "C:" at offset 0
    // and "data" at offset 4. A lone "/" was counted but fills no slot, so `slot` cannot pass the
    // limit.
    for (char* p = mSearchPathBuffer; *p;) {
        char* end = std::strchr(p, ';');
        if (end)
            *end = 0;
        size_t n = std::strlen(p);
        // Worked out before the trailing separator is cut, because that shortens `n`.
        char* next = end ? end + 1 : p + n;
        if (n > 0 && (p[n - 1] == '/' || p[n - 1] == '\\'))
            p[--n] = 0;
        if (n > 0) {
            mEntries[slot].text = p;
            // Bound now: a device added later is not picked up until the path is set again. An
            // unknown prefix leaves null, and File::Open skips the entry.
            mEntries[slot].device = FindDevice(p);
            ++slot;
        }
        p = next;
    }
    return true;
}

bool Manager::GetSearchPath(char* text, size_t capacity) const
{
    if (!text || capacity == 0)
        return false;
    size_t at = 0;
    text[0] = 0;
    for (int i = 0; i < mSearchPathSlots && mEntries[i].text; ++i) {
        // Every entry but the first also needs room for its ";". On false, the text holds the
        // entries that did fit.
        const size_t n = std::strlen(mEntries[i].text) + (i ? 1 : 0);
        if (at + n + 1 > capacity)
            return false;
        std::snprintf(text + at, capacity - at, "%s%s", i ? ";" : "", mEntries[i].text);
        at += n;
    }
    return true;
}

bool Manager::AddSearchPath(const char* entry, bool prepend)
{
    if (!entry)
        return false;
    // Room for the current path, a ";", the new entry and the closing zero.
    const size_t capacity = size_t(mSearchPathLength) * 2 + std::strlen(entry) + 2;
    char* current = static_cast<char*>(Allocate(capacity));
    char* joined = static_cast<char*>(Allocate(capacity));
    bool ok = current && joined && GetSearchPath(current, capacity);
    if (ok) {
        if (!current[0])
            std::snprintf(joined, capacity, "%s", entry);
        else if (prepend)
            std::snprintf(joined, capacity, "%s;%s", entry, current);
        else
            std::snprintf(joined, capacity, "%s;%s", current, entry);
        // `entry` may itself hold several entries split by ";". If the joined text is refused, the
        // current path stays.
        ok = SetSearchPath(joined);
    }
    Free(current, capacity);
    Free(joined, capacity);
    return ok;
}

const char* Manager::GetSearchPathEntry(int index, filesys::DeviceQueue** device) const
{
    // Cleared first, so a bad index leaves no stale device with the caller.
    if (device)
        *device = nullptr;
    if (index < 0 || index >= mSearchPathSlots)
        return nullptr;
    if (device)
        *device = mEntries[index].device;
    return mEntries[index].text;
}

} // namespace zt::core::filesystem
