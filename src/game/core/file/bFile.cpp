/*
 * Gives game code named files with int sizes and positions, built on the core's asynchronous
 * requests. Opening for reading settles the size; the handle comes from the cache or, failing
 * that, from the first read that needs one. A read waits in the pending list, moves to the
 * completed list on a device thread, and has its callback run when the pumping thread calls
 * bServiceReads, which the blocking calls do while they wait. Handles opened for reading pass into
 * a cache by name and can outlive the file that brought them. Writes are buffered and block when
 * they go out. StartLayer creates the lock and the core manager, so it comes before any request.
 */
#include "game/core/file/bFile.h"

#include "game/core/commandscript/CommandScript.h"
#include "game/core/debug/bDebug.h"
#include "game/core/debug/bMutex.h"
#include "game/core/file/DiscDirectory.h"
#include "game/core/file/DisculatorDriver.h"
#include "game/core/format/bPrintf.h"
#include "game/core/memory/AllocationFlags.h"
#include "game/core/memory/AllocatorAdaptors.h"
#include "game/core/memory/MemoryStartup.h"
#include "game/core/memory/bMalloc.h"
#include "game/core/string/bString.h"
#include "host/Fatal.h"
#include "packages/byteio/ByteReader.h"
#include "packages/ostrel/OstrelTimer.h"
#include "packages/zt/filesys/AsyncRequest.h"
#include "packages/zt/filesys/DeviceDriver.h"
#include "packages/zt/filesys/File.h"
#include "packages/zt/filesys/Manager.h"

#include <atomic>
#include <chrono>
#include <climits>
#include <condition_variable>
#include <cstring>
#include <list>
#include <mutex>
#include <vector>

using zt::core::filesys::AsyncRequest;
using zt::core::filesys::File;
using zt::core::filesystem::Manager;

// A node sits in one of two std::list objects and moves between them by splice, which keeps its
// address. Open files hold that address in cacheNode, so nodes must not be copied into another
// container.
struct bFileCacheNode {
    // Open files holding this node. At 0 a node in the cache keeps its handle open for the next
    // bOpen of that name, until it is evicted or closed as idle.
    int useCount = 0;
    File* handle = nullptr;
    // Taken over by the next file opened through this node, which therefore does not measure the
    // file again.
    int size = 0;
    std::string name;
    bool eager = false;   // made by bOpenNow
    bool dropped = false; // taken out of the cache while still in use: closed when the last user lets go
};

namespace {

// One asynchronous read: the layer's record and the core request that carries it out.
struct ReadRequest {
    ReadRequest* next = nullptr;
    ReadRequest* prev = nullptr;
    bFile* file = nullptr;
    uint8_t* destination = nullptr;
    // Fixed when the read is queued, so a later seek or read on the file does not move it.
    int position = 0;
    int count = 0;
    bFileCallback callback = nullptr;
    void* userData = nullptr;
    File* spareHandle = nullptr; // a handle opened for this read after the file had one: closed after
    bool fillMissing = false;    // bytes that do not arrive are filled with '!' (rest of a resident file)
    // Stays 0 when the open or the read failed; the request still lands and its callback still
    // runs.
    uint64_t transferred = 0;
    // Used twice when the file has no handle yet: first for the open, then, from that open's
    // completion, for the read.
    AsyncRequest core;
};

// The links live in the request itself, so a request can be in one list at a time and must be
// unlinked before it is appended elsewhere.
struct RequestList {
    ReadRequest* first = nullptr;
    ReadRequest* last = nullptr;

    void Append(ReadRequest* r)
    {
        r->next = nullptr;
        r->prev = last;
        (last ? last->next : first) = r;
        last = r;
    }
    // Takes a request from anywhere in the list, since reads may complete in another order than
    // they were queued. The request must be in this very list: at either end it is this list's
    // first or last that changes.
    void Unlink(ReadRequest* r)
    {
        (r->prev ? r->prev->next : first) = r->next;
        (r->next ? r->next->prev : last) = r->prev;
        r->next = r->prev = nullptr;
    }
};

// A file whose first `present` bytes are in memory. With fileSize 1000 and present 300, bytes
// 0-299 are copied from data and 300-999 are read from the file.
struct ResidentEntry {
    uint32_t key;
    int fileSize;
    int present;
    const uint8_t* data;
};

// The block belongs to the caller. Its address identifies the group for removal, and the entries'
// data pointers lead into it, so it must stay allocated until the group is removed.
struct ResidentGroup {
    const void* block;
    std::vector<ResidentEntry> entries;
};

constexpr int kCloseRing = 256;
constexpr uint8_t kMissingByte = '!';
constexpr int kWaitStepMs = 8;

// The layer counts positions and sizes in int: a larger file is refused by name rather than read
// with a size cut to 32 bits (5 GiB would read as 1 GiB, 3 GiB as missing).
int SizeForLayer(const char* path, uint64_t measured)
{
    if (measured <= uint64_t(bMaxFileSize))
        return int(measured);
    host::ReportOncef("%s: %llu bytes, more than the %d bytes a game file may have; refused", path,
                      static_cast<unsigned long long>(measured), bMaxFileSize);
    // A negative size is the layer's mark for "did not open"; bOpen and bOpenNow give the handle
    // back when they see it.
    return -1;
}

// The layer's state. Everything but the request lists is used by the pumping thread alone. The
// lock guards the pending and completed lists and a file's handle while a read's open may set it;
// it is never held while waiting for a core request (a device thread completing a read takes it).
struct FileLayer {
    bMutex lock;
    bool started = false;
    bFile* openFirst = nullptr;
    bFile* openLast = nullptr;
    int openCount = 0;
    RequestList pending;
    RequestList completed;
    // Counts reads from queueing until the pump takes them, so it includes those that have landed
    // but not yet had their callback. The pending list holds just those that have not landed.
    std::atomic<int> readsPending{0};
    std::list<bFileCacheNode> cache;   // use order: least recently used first
    std::list<bFileCacheNode> dropped; // out of the cache, still in use
    AsyncRequest closeRing[kCloseRing];
    int closeCounter = 0;
    std::atomic<int> closesDone{0};
    std::vector<ResidentGroup> resident;
    ResourceFile* resourceFirst = nullptr;
    ResourceFile* resourceLast = nullptr;
    // Wakes a waiting thread as soon as a read completes (instead of after the full wait step).
    std::mutex signalLock;
    std::condition_variable signal;
    // Guarded by signalLock and only ever raised. Waiters compare it with a value taken earlier,
    // so they need no knowledge of which read completed.
    uint64_t completions = 0;
};

FileLayer& Layer()
{
    static FileLayer* layer = new FileLayer(); // lives for the whole program: device threads use it
    return *layer;
}

// Holds the layer's lock for a scope. StartLayer must have created the lock before.
struct Locked {
    Locked() { Layer().lock.Lock(); }
    ~Locked() { Layer().lock.Unlock(); }
    Locked(const Locked&) = delete;
    Locked& operator=(const Locked&) = delete;
};

void StartLayer()
{
    FileLayer& l = Layer();
    if (l.started)
        return;
    l.lock.Create();
    // Static because the core is given its address and goes on allocating after this function has
    // returned.
    static bMemoryCoreAllocator allocator(bAllocatorSettings{"bFile", 0, 0, 0, false});
    zt::core::filesystem::Settings settings;
    settings.searchPathSlots = 2;
    settings.searchPathLength = 1024;
    settings.allocator = &allocator;
    Manager::Create(&settings);
    // Command scripts are read through this layer from here on, so they too can come from resident
    // groups and the disc directory.
    CommandScript::SetFileReader(&bReadScriptFile);
    l.started = true;
}

// Only append looks at `exists`; for reading and writing the argument makes no difference.
uint32_t CoreOpenFlags(uint32_t mode, bool exists)
{
    if (mode == BFILE_WRITE)
        return 7;
    if (mode == BFILE_APPEND)
        return exists ? 1 : 3;
    return 0;
}

File* OpenCoreNow(const char* path, uint32_t flags)
{
    // The request is on the stack, so the function has to wait for it before returning. Callers
    // take a null handle as a failed open.
    AsyncRequest r;
    r.Open(path, flags, nullptr, nullptr, 0);
    return r.WaitForHandle();
}

void NoteCloseDone(AsyncRequest*) { ++Layer().closesDone; }

// Closes a handle through the next request of the ring. A ring request still busy with an earlier
// close is waited for first, so at most 256 closes are ever outstanding.
void CloseAsync(File* handle)
{
    if (!handle)
        return;
    FileLayer& l = Layer();
    // The slots are used in turn: close number 256, counting from 0, lands on slot 0 again and may
    // have to wait for close number 0.
    AsyncRequest& r = l.closeRing[l.closeCounter++ % kCloseRing];
    if (r.GetStatus() != AsyncRequest::kNotSubmitted)
        r.WaitForStatus();
    r.Close(handle, &NoteCloseDone, nullptr, 0);
}

// ---- handle cache (under the lock) ----

bFileCacheNode* FindNode(const char* name)
{
    FileLayer& l = Layer();
    for (auto it = l.cache.begin(); it != l.cache.end(); ++it) {
        // The comparison is exact, case included, unlike FindOpenFile: two spellings of one path
        // get two nodes.
        if (it->name == name) {
            l.cache.splice(l.cache.end(), l.cache, it); // most recently used last
            return &l.cache.back();
        }
    }
    return nullptr;
}

// The new node starts with one use, held by the file that brought the handle. Idle nodes are
// evicted from the least recently used end until there is room; nodes in use are passed over, so
// the cache can exceed kMaxCachedHandles when all are held. It does not look for a node of the
// same name: two files opened before either has read can bring one each.
bFileCacheNode* AddNode(const char* name, File* handle, int size, bool eager)
{
    FileLayer& l = Layer();
    for (auto it = l.cache.begin(); it != l.cache.end() && int(l.cache.size()) >= kMaxCachedHandles;) {
        if (it->useCount == 0) {
            CloseAsync(it->handle);
            it = l.cache.erase(it);
        } else {
            ++it;
        }
    }
    l.cache.push_back(bFileCacheNode{1, handle, size, name, eager, false});
    return &l.cache.back();
}

// Takes the named node out of the cache (opening for writing makes its handle stale).
void DropNode(const char* name)
{
    FileLayer& l = Layer();
    for (auto it = l.cache.begin(); it != l.cache.end(); ++it) {
        if (it->name != name)
            continue;
        if (it->useCount == 0) {
            CloseAsync(it->handle);
            l.cache.erase(it);
        } else {
            it->dropped = true;
            // Out of the cache, later opens no longer find the node, while its present users keep
            // a valid pointer. The last of them closes the handle in ReleaseNode.
            l.dropped.splice(l.dropped.end(), l.cache, it);
        }
        return;
    }
}

// Gives back one use. A node still in the cache keeps its handle open at 0 uses; a dropped node is
// closed here, as no later open could find it.
void ReleaseNode(bFileCacheNode* node)
{
    FileLayer& l = Layer();
    if (node->useCount > 0)
        --node->useCount;
    if (!node->dropped || node->useCount > 0)
        return;
    for (auto it = l.dropped.begin(); it != l.dropped.end(); ++it) {
        if (&*it == node) {
            CloseAsync(it->handle);
            l.dropped.erase(it);
            return;
        }
    }
}

// ---- resident groups ----

const ResidentEntry* FindResident(const char* path)
{
    uint32_t key;
    // A path that has no name key cannot be resident.
    if (!DiscDirectory::NameKey(path, &key))
        return nullptr;
    // Groups are searched in the order they were added, so the earlier group wins when two hold
    // the same key. The returned pointer leads into a vector and is good only until a group is
    // added or removed.
    for (const ResidentGroup& g : Layer().resident)
        for (const ResidentEntry& e : g.entries)
            if (e.key == key)
                return &e;
    return nullptr;
}

// ---- open files (under the lock) ----

void LinkFile(bFile* f)
{
    FileLayer& l = Layer();
    f->next = nullptr;
    f->prev = l.openLast;
    (l.openLast ? l.openLast->next : l.openFirst) = f;
    l.openLast = f;
    ++l.openCount;
}

void UnlinkFile(bFile* f)
{
    FileLayer& l = Layer();
    (f->prev ? f->prev->next : l.openFirst) = f->next;
    (f->next ? f->next->prev : l.openLast) = f->prev;
    f->next = f->prev = nullptr;
    --l.openCount;
}

// Finds another open file of the same name, ignoring case, to borrow its size. `except` is the
// asking file, which bOpen has already linked.
const bFile* FindOpenFile(const char* name, const bFile* except)
{
    for (const bFile* f = Layer().openFirst; f; f = f->next)
        if (f != except && f->size >= 0 && bStrICmp(f->name.c_str(), name) == 0)
            return f;
    return nullptr;
}

void WriteBuffered(bFile* f)
{
    if (!f->writeCount)
        return;
    if (f->handle) {
        AsyncRequest w;
        w.Write(f->handle, f->writeBuffer, uint64_t(f->writeStart), uint64_t(f->writeCount), nullptr, nullptr, 0);
        const uint64_t written = w.WaitForTransfer();
        if (written != uint64_t(f->writeCount))
            host::Reportf("%s: bFile WARNING:  File write was incomplete. %llu of %d bytes written", f->name.c_str(),
                          static_cast<unsigned long long>(written), f->writeCount);
    }
    // The buffer is emptied whatever the outcome: a short write is reported, not repeated.
    f->writeCount = 0;
}

void DestroyFile(bFile* f)
{
    // Must come first, because the buffered bytes go out through the handle that is given up
    // below.
    WriteBuffered(f);
    delete[] f->writeBuffer;
    f->writeBuffer = nullptr;
    f->writeCapacity = 0;
    UnlinkFile(f);
    // A negative size means the open failed, and then no handle or node is left to give back.
    if (f->size >= 0) {
        // A handle with a node belongs to the node, and other files may be using it, so only the
        // use is returned. Without a node the file owns the handle; it may be null if nothing was
        // read, which CloseAsync ignores.
        if (f->cacheNode)
            ReleaseNode(f->cacheNode);
        else
            CloseAsync(f->handle);
    }
    f->cacheNode = nullptr;
    f->handle = nullptr;
    f->size = -1;
    delete f;
}

// ---- reads ----

void Signal()
{
    FileLayer& l = Layer();
    {
        // Counting under the lock that WaitStep sleeps with means a completion cannot slip in
        // between a waiter's test and its sleep.
        std::lock_guard<std::mutex> g(l.signalLock);
        ++l.completions;
    }
    l.signal.notify_all();
}

// Device thread: the read is done (or failed); hand it to the pump.
void ReadDone(AsyncRequest* core)
{
    auto* r = static_cast<ReadRequest*>(core->GetUserData());
    {
        Locked lock;
        // A failed read counts as 0 bytes instead of vanishing, so the waiting code and the
        // callback still get their turn.
        r->transferred = core->GetStatus() == AsyncRequest::kFinished ? core->GetBytesTransferred() : 0;
        Layer().pending.Unlink(r);
        // Once the lock is released the pump may take the request, so nothing after this block
        // touches it.
        Layer().completed.Append(r);
    }
    Signal();
}

void StartCoreRead(ReadRequest* r, File* handle)
{
    r->core.Read(handle, r->destination, uint64_t(r->position), uint64_t(r->count), &ReadDone, r, 0);
}

// Device thread: the handle for a read has been opened.
void OpenDone(AsyncRequest* core)
{
    auto* r = static_cast<ReadRequest*>(core->GetUserData());
    File* opened = core->GetStatus() == AsyncRequest::kFinished ? core->GetFile() : nullptr;
    File* use = nullptr;
    {
        Locked lock;
        bFile* f = r->file;
        if (opened) {
            // Reads queued before the file has a handle each start their own open. The first to
            // finish supplies the file's handle; a later one keeps its own as the spare, which the
            // pump closes, and reads through the file's handle as well.
            if (!f->handle)
                f->handle = opened;
            else
                r->spareHandle = opened;
            use = f->handle;
        } else {
            // A failed open goes straight to the completed list with 0 bytes transferred, so the
            // pump still lowers the counts and runs the callback.
            Layer().pending.Unlink(r);
            Layer().completed.Append(r);
        }
    }
    if (use)
        StartCoreRead(r, use);
    else
        Signal();
}

// Queues a read of count bytes at position into destination.
void QueueRead(bFile* f, uint8_t* destination, int position, int count, bFileCallback callback, void* userData,
               bool fillMissing)
{
    FileLayer& l = Layer();
    // Owned by whichever list it is in; PumpCompleted deletes it after the callback.
    auto* r = new ReadRequest();
    r->file = f;
    r->destination = destination;
    r->position = position;
    r->count = count;
    r->callback = callback;
    r->userData = userData;
    r->fillMissing = fillMissing;
    // Both counts are raised before the request is submitted and lowered by the pump, not when the
    // bytes land. The file's own count is what makes bClose wait.
    ++l.readsPending;
    ++f->pendingReads;
    // Queued under the lock: the completion (on a device thread) unlinks the request again.
    Locked lock;
    l.pending.Append(r);
    // A cached or already opened handle is read at once; otherwise the open is submitted and
    // OpenDone starts the read.
    if (f->handle)
        StartCoreRead(r, f->handle);
    else
        r->core.Open(f->name.c_str(), CoreOpenFlags(f->mode, true), &OpenDone, r, 0);
}

// Runs the callbacks of the completed reads. With `landedOnly` it runs those that had landed when
// it began, not one that a callback's own read adds meanwhile (that waits for the next pump).
void PumpCompleted(bool landedOnly = false)
{
    FileLayer& l = Layer();
    ReadRequest* last = nullptr;
    if (landedOnly) {
        Locked lock;
        // New completions are appended behind this one, so stopping at it leaves them for the next
        // call.
        last = l.completed.last;
        if (!last)
            return;
    }
    for (bool done = false; !done;) {
        ReadRequest* r;
        File* handle;
        {
            Locked lock;
            r = l.completed.first;
            if (!r)
                return;
            // Without landedOnly `last` is null and never matches, so the loop runs until the list
            // is empty.
            done = r == last;
            l.completed.Unlink(r);
            // Copied under the lock because OpenDone may be setting it on a device thread for
            // another read of the same file.
            handle = r->file->handle;
        }
        bFile* f = r->file;
        // Lowered before the callback runs, so a callback that asks for pending reads does not
        // count its own.
        --f->pendingReads;
        --l.readsPending;
        f->bytesArrived += int64_t(r->transferred);
        // The handle enters the cache here rather than in OpenDone because only the pumping thread
        // may use the cache.
        if (f->mode == BFILE_READ && handle && !f->cacheNode)
            f->cacheNode = AddNode(f->name.c_str(), handle, f->size, false);
        // The device thread may still be inside the core request's completion: let it finish.
        r->core.WaitForStatus();
        // Done before the callback, which sees the whole range written. With 700 bytes asked and
        // 512 arrived, the last 188 are filled. Filled bytes are not added to bytesArrived, so
        // bRead still reports the shortfall.
        if (r->fillMissing && r->transferred < uint64_t(r->count))
            std::memset(r->destination + r->transferred, kMissingByte, size_t(r->count - int(r->transferred)));
        // A callback may close its own file: the close waits until the callback has returned, so
        // the file is never used here after it was freed.
        ++f->callbacksRunning;
        if (r->callback)
            r->callback(r->userData);
        // A count and not a flag: a callback may itself wait for reads, and that pump can run
        // another callback of the same file.
        --f->callbacksRunning;
        if (r->spareHandle)
            CloseAsync(r->spareHandle);
        delete r;
        // Carries out a close that bClose had to put off. The file may be gone after this, so it
        // is the last use of f in the round.
        if (f->closePending && f->pendingReads == 0 && f->callbacksRunning == 0)
            DestroyFile(f);
    }
}

// Take this value before checking whether anything is left to wait for. A read that lands between
// the check and WaitStep then changes the count, and the wait returns at once.
uint64_t CompletionsSeen()
{
    FileLayer& l = Layer();
    std::lock_guard<std::mutex> g(l.signalLock);
    return l.completions;
}

// Sleeps one wait step, waking early when a read completes after `seen` was taken.
void WaitStep(uint64_t seen)
{
    FileLayer& l = Layer();
    std::unique_lock<std::mutex> g(l.signalLock);
    l.signal.wait_for(g, std::chrono::milliseconds(kWaitStepMs), [&] { return l.completions != seen; });
}

} // namespace

// ---- public operations ----

bFile* bOpen(const char* path, uint32_t mode)
{
    if (!path || (mode != BFILE_READ && mode != BFILE_APPEND && mode != BFILE_WRITE))
        return nullptr;
    StartLayer();
    auto* f = new bFile();
    f->mode = mode;
    f->name = path;
    // Linked before its size is known, because DestroyFile, which also handles a failed open,
    // unlinks without asking.
    LinkFile(f);

    if (mode != BFILE_READ) {
        // A new node for this name can then only come from a handle opened later.
        DropNode(path);
        f->writeCapacity = bFile::kWriteBufferSize;
        f->writeBuffer = new uint8_t[bFile::kWriteBufferSize];
    }
    // For reading, the size is sought in turn from a cached handle, a resident group, another open
    // file, the disc directory and finally a measurement of the path. Only the first of these also
    // supplies a handle.
    bFileCacheNode* node = mode == BFILE_READ ? FindNode(path) : nullptr;
    const ResidentEntry* resident = nullptr;
    if (node) {
        ++node->useCount;
        f->cacheNode = node;
        f->handle = node->handle;
        f->size = node->size;
    } else if ((resident = FindResident(path)) != nullptr) {
        // The whole file's size, even when just its beginning is in memory.
        f->size = resident->fileSize;
    } else if (mode == BFILE_READ) {
        if (const bFile* other = FindOpenFile(path, f)) {
            // Only the size is shared; the other file's handle is not.
            f->size = other->size;
        } else {
            const DiscDirectory::Entry* entry = nullptr;
            DisculatorDriver* disc = GetDisculatorDriver();
            uint64_t measured = 0;
            if (disc && (entry = disc->FindEntry(path)) != nullptr)
                f->size = SizeForLayer(path, entry->size);
            else if (zt::core::filesys::MeasureFile(path, &measured))
                f->size = SizeForLayer(path, measured);
        }
    } else {
        const bool exists = zt::core::filesys::FileExists(path);
        f->handle = OpenCoreNow(path, CoreOpenFlags(mode, exists));
        if (f->handle) {
            f->size = SizeForLayer(path, f->handle->GetSize());
            if (f->size < 0) {
                CloseAsync(f->handle);
                f->handle = nullptr;
            } else if (mode == BFILE_APPEND) {
                // Appending starts at the end: a file of 100 bytes gets its first new byte at
                // position 100.
                f->position = f->size;
            }
        }
    }
    if (f->size < 0) {
        DestroyFile(f);
        return nullptr;
    }
    return f;
}

// With reads outstanding or a callback running, the file is only marked and the pump destroys it
// later. Callbacks of queued reads still run after this call, so their destinations must stay
// valid, but the caller must not use the file again. Null is ignored.
void bClose(bFile* file)
{
    if (!file)
        return;
    if (file->pendingReads > 0 || file->callbacksRunning > 0)
        file->closePending = true;
    else
        DestroyFile(file);
}

// Returns the count cut to what is left of the file, not what has arrived: at position 900 of
// 1000, a request for 300 returns 100. The position moves on at once, so consecutive calls read
// consecutive ranges without waiting.
int bFile::ReadAsync(void* destination, int count, bFileCallback callback, void* userData)
{
    if (count > size - position)
        count = size - position;
    // A position beyond the end, which bSeek allows, gives a read of 0 bytes. It is still queued,
    // so its callback still comes.
    if (count < 0)
        count = 0;
    auto* out = static_cast<uint8_t*>(destination);
    // Looked up for each read, not remembered from the open, so adding or removing a group affects
    // files that are already open.
    if (const ResidentEntry* resident = FindResident(name.c_str())) {
        // With 300 bytes present, position 200 and a count of 400, 100 bytes are copied here and
        // the other 300 are queued from position 300 into out + 100. A read starting at or after
        // the present part goes to the file as usual.
        if (position < resident->present) {
            const int copied = count < resident->present - position ? count : resident->present - position;
            std::memcpy(out, resident->data + position, size_t(copied));
            bytesArrived += copied;
            const int rest = count - copied;
            const int at = position + copied;
            position += count;
            if (rest > 0) {
                // The part that is not in memory is read from the file (and shows as '!' when the
                // file cannot be read).
                QueueRead(this, out + copied, at, rest, callback, userData, true);
            } else if (callback) {
                // Everything was in memory, so the callback runs inside this call, before
                // ReadAsync returns, and no pump is involved.
                callback(userData);
            }
            return count;
        }
    }
    QueueRead(this, out, position, count, callback, userData, false);
    position += count;
    return count;
}

// Called between wait steps too, so that timers go on being serviced while a thread blocks on
// reads.
void bServicePlatform() { ostrel_timer_service(); }

namespace {

// When set, bServiceReads blocks until the reads in flight have landed before it runs callbacks.
std::atomic<bool> gReadsAwaited{false};
constexpr int kAwaitedReadLimitMs = 60000;

// Looks at the pending list and not at readsPending, which also counts landed reads and would not
// reach 0 before the pump has run.
bool AnyReadInFlight()
{
    Locked lock;
    return Layer().pending.first != nullptr;
}

// Waits until no read is left with the device threads (each has landed in the completed list).
void AwaitLanding()
{
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(kAwaitedReadLimitMs);
    for (;;) {
        // Taken before the list is checked, so a read landing in between ends the wait step early.
        const uint64_t seen = CompletionsSeen();
        bServicePlatform();
        if (!AnyReadInFlight())
            return;
        if (std::chrono::steady_clock::now() > end)
            break;
        WaitStep(seen);
    }
    // Switched off so that later calls of bServiceReads do not each wait out the full limit for
    // the same stuck read.
    gReadsAwaited = false;
    host::Reportf("bFile: a read has not landed after %d s; reads are no longer awaited", kAwaitedReadLimitMs / 1000);
}

} // namespace

void bSetReadsAwaited(bool on) { gReadsAwaited = on; }

bool bReadsAwaited() { return gReadsAwaited; }

// Runs the callbacks on the calling thread. In awaited mode it stops at the reads that had landed
// when pumping began, so a callback that always queues another read cannot hold it here.
void bServiceReads()
{
    // Tested before any lock is taken, so a call made before the layer has started does nothing.
    if (Layer().readsPending.load() > 0) {
        const bool awaited = gReadsAwaited.load();
        if (awaited)
            AwaitLanding();
        bServicePlatform();
        PumpCompleted(awaited);
    }
}

int bReadsPending() { return Layer().readsPending.load(); }

int bOpenFileCount() { return Layer().openCount; }

// Null waits for the reads of all files. Callbacks of other files run here too, and `file` is
// looked at after each pump, so none of them may close it during the wait.
void bWaitForReads(bFile* file)
{
    for (;;) {
        const uint64_t seen = CompletionsSeen();
        bServiceReads();
        const int left = file ? file->pendingReads : Layer().readsPending.load();
        if (left == 0)
            return;
        WaitStep(seen);
    }
}

// Blocks, and returns the bytes that really arrived, which can be fewer than asked near the end of
// the file or after a failure.
int bRead(bFile* file, void* destination, int count)
{
    if (!file || file->size < 0)
        return 0;
    // ReadAsync returns the count it asked for, so the true result has to be taken from the
    // running total.
    const int64_t before = file->bytesArrived;
    file->ReadAsync(destination, count, nullptr, nullptr);
    bWaitForReads(file);
    return int(file->bytesArrived - before);
}

// Returns the new position, not a byte count. An empty write, or a file without a write buffer,
// leaves the position alone and returns it; a null file gives 0.
int bWrite(bFile* file, const void* source, int count)
{
    if (!file || count <= 0 || !file->writeBuffer)
        return file ? file->position : 0;
    // The buffer holds one unbroken run. With 50 bytes buffered from position 0, a write after a
    // seek to 200 sends those 50 out first and begins a new run at 200; so does a write that would
    // not fit.
    if (file->writeCount && (file->writeStart + file->writeCount != file->position ||
                             file->writeCount + count > file->writeCapacity))
        WriteBuffered(file);
    // Too big for even an empty buffer, so it goes straight to the file. The test above has
    // already sent out anything buffered, which keeps the writes in order.
    if (count > file->writeCapacity) {
        if (file->handle) {
            AsyncRequest w;
            w.Write(file->handle, source, uint64_t(file->position), uint64_t(count), nullptr, nullptr, 0);
            const uint64_t written = w.WaitForTransfer();
            if (written != uint64_t(count))
                host::Reportf("%s: bFile WARNING:  File write was incomplete. %llu of %d bytes written",
                              file->name.c_str(), static_cast<unsigned long long>(written), count);
        }
    } else {
        if (!file->writeCount)
            file->writeStart = file->position;
        std::memcpy(file->writeBuffer + file->writeCount, source, size_t(count));
        file->writeCount += count;
    }
    file->position += count;
    if (file->position > file->size)
        file->size = file->position;
    return file->position;
}

void bFlush(bFile* file)
{
    if (!file)
        return;
    WriteBuffered(file);
}

// The origins are not numbered as in C's fseek: 1 counts back from the end and 2 is relative to
// the current position. With size 1000, offset 100 and origin 1 give position 900. Other origins
// change nothing, and the result is not limited to the file.
void bSeek(bFile* file, int offset, int origin)
{
    if (!file)
        return;
    if (origin == 0)
        file->position = offset;
    else if (origin == 1)
        file->position = file->size - offset;
    else if (origin == 2)
        file->position += offset;
}

int bFileGetSize(const bFile* file) { return (!file || file->size < 0) ? 0 : file->size; }

// Gives -1 for a file that does not open, where bFileGetSize gives 0. Nothing is read.
int bFileSize(const char* path)
{
    bFile* f = bOpen(path, BFILE_READ);
    if (!f)
        return -1;
    const int size = f->size;
    bClose(f);
    return size;
}

// A file too large for the layer counts as absent, because bOpen refuses it.
bool bFileExists(const char* path)
{
    bFile* f = bOpen(path, BFILE_READ);
    bClose(f);
    return f != nullptr;
}

// Reads a whole file into a new block that the caller releases with bFree. It is all or nothing:
// on any failure the result is null and *size is 0.
void* bGetFile(const char* path, int* size, uint32_t allocationFlags)
{
    if (size)
        *size = 0;
    bFile* f = bOpen(path, BFILE_READ);
    if (!f)
        return nullptr;
    // An empty file still gets a block of one byte, so null always means failure.
    const int n = bFileGetSize(f);
    if ((allocationFlags & bAllocFlags::kAlignMask) == 0)
        allocationFlags |= 0x2000;
    // The block carries the file's name, so a failed allocation names the file it was for.
    void* block = bMallocCore(size_t(n > 0 ? n : 1), path, bPoolCategory(bAllocFlags::PoolIndex(allocationFlags)),
                              allocationFlags);
    if (!block) {
        host::Reportf("%s: no memory for its %d bytes", path, n);
        bClose(f);
        return nullptr;
    }
    const int got = bRead(f, block, n);
    bClose(f);
    // A resident file whose remainder could not be read fails here as well, since the bytes filled
    // in for it are not counted.
    if (got != n) {
        host::Reportf("%s: only %d of its %d bytes could be read", path, got, n);
        bFree(block);
        return nullptr;
    }
    if (size)
        *size = n;
    return block;
}

// Adds to the end of the file; it does not replace the contents.
bool bWriteFile(const char* path, const void* data, int count)
{
    bFile* f = bOpen(path, BFILE_APPEND);
    // An append can open without a handle when the path is resident; nothing could be written
    // then.
    if (!f || !f->handle) {
        bClose(f);
        return false;
    }
    const int start = f->position;
    bWrite(f, data, count);
    bFlush(f);
    // Needs the flush before it, as bWrite may only have buffered the data. Appending 50 bytes to
    // a file of 100 requires a size of at least 150.
    const bool whole = f->handle->GetSize() >= uint64_t(start) + uint64_t(count > 0 ? count : 0);
    bClose(f);
    return whole;
}

// With a null file the text goes to the debug output instead.
void bFPrintf(bFile* file, const char* format, ...)
{
    std::vector<char> text(8192);
    va_list arguments;
    va_start(arguments, format);
    const int n = bVSNPrintf(text.data(), int(text.size()), format, arguments);
    va_end(arguments);
    if (!file)
        bDebugOutput(0, text.data());
    else if (n > 0)
        bWrite(file, text.data(), n);
}

// Opens the handle now and waits for it, so that the first read need not. If that fails the file
// stays as it was, and a later read tries to open it again.
void bOpenNow(bFile* file)
{
    if (!file || file->handle)
        return;
    const bool exists = zt::core::filesys::FileExists(file->name.c_str());
    File* handle = OpenCoreNow(file->name.c_str(), CoreOpenFlags(file->mode, exists));
    if (!handle)
        return;
    const int size = SizeForLayer(file->name.c_str(), handle->GetSize());
    if (size < 0) {
        CloseAsync(handle);
        return;
    }
    file->handle = handle;
    // The size measured on the handle replaces the one bOpen found by other means.
    file->size = size;
    file->cacheNode = AddNode(file->name.c_str(), handle, file->size, true);
}

int bCachedHandleCount()
{
    return int(Layer().cache.size());
}

// Like the other cache queries by name, this walks the list directly: FindNode would mark the node
// as recently used and change what is evicted next.
bool bIsHandleCached(const char* path)
{
    for (const bFileCacheNode& n : Layer().cache)
        if (n.name == path)
            return true;
    return false;
}

// On return the idle handles are really closed, since every ring request in use has been waited
// for. Handles that files still hold stay open.
void bFlushHandleCache()
{
    bCloseIdleFileHandles();
    for (AsyncRequest& r : Layer().closeRing)
        if (r.GetStatus() != AsyncRequest::kNotSubmitted)
            r.WaitForStatus();
}

int bCompletedCloses() { return Layer().closesDone.load(); }

// Submits the closes without waiting for them, except where the ring comes round to a busy
// request. Nodes made by bOpenNow get no exemption: the use count alone decides.
void bCloseIdleFileHandles()
{
    StartLayer();
    FileLayer& l = Layer();
    for (auto it = l.cache.begin(); it != l.cache.end();) {
        if (it->useCount == 0) {
            CloseAsync(it->handle);
            it = l.cache.erase(it);
        } else {
            ++it;
        }
    }
}

// Refused while the file has reads outstanding, because they go through the handle. The node stays
// in the cache, and once idle it can be evicted or closed.
bool bReleaseCachedFileHandle(bFile* file)
{
    if (!file || file->pendingReads > 0)
        return false;
    bFileCacheNode* node = FindNode(file->name.c_str());
    if (!node)
        return false;
    if (node->useCount > 0)
        --node->useCount;
    node->eager = false;
    if (file->cacheNode == node) {
        // The file's hold on the node is given back now, not again when the file is destroyed.
        file->cacheNode = nullptr;
        // The file stays open with its size and position; its next read opens a handle again.
        file->handle = nullptr;
    }
    return true;
}

// -1 means not cached, while 0 means cached and idle.
int bCachedHandleUseCount(const char* path)
{
    for (const bFileCacheNode& n : Layer().cache)
        if (n.name == path)
            return n.useCount;
    return -1;
}

bool bIsCachedHandleOpenedNow(const char* path)
{
    for (const bFileCacheNode& n : Layer().cache)
        if (n.name == path)
            return n.eager;
    return false;
}

// Index 0 is the least recently used, the first candidate for eviction. The name belongs to the
// node and is valid only as long as the node is.
const char* bCachedHandleNameAt(int index)
{
    int i = 0;
    for (const bFileCacheNode& n : Layer().cache)
        if (i++ == index)
            return n.name.c_str();
    return nullptr;
}

namespace {

// `name` says where the group came from in the report of a group that does not hold what it claims.
bool AddResidentGroup(const void* group, size_t groupSize, const char* name)
{
    // The entry count stands at byte 12 of the header. Each entry holds its key at 0, data offset
    // at 4, file size at 8 and present bytes at 12; entry 2 starts at 16 + 2 * 20 = 56.
    constexpr size_t kHeader = 16;
    constexpr size_t kEntry = 20;
    if (!group || groupSize < kHeader) {
        host::Reportf("%s: resident group is too small for its header", name);
        return false;
    }
    StartLayer();
    byteio::ByteReader r(group, groupSize);
    const uint32_t count = r.U32(12);
    // Dividing the space avoids a product that could overflow: a group of 56 bytes has room for
    // (56 - 16) / 20 = 2 entries.
    if (count > (groupSize - kHeader) / kEntry) {
        host::Reportf("%s: resident group claims more entries than it holds", name);
        return false;
    }
    ResidentGroup g{group, {}};
    g.entries.reserve(count);
    for (uint32_t i = 0; i < count; ++i) {
        const size_t e = kHeader + size_t(i) * kEntry;
        const uint32_t offset = r.U32(e + 4);
        const uint32_t fileSize = r.U32(e + 8);
        const uint32_t present = r.U32(e + 12);
        // The offset is compared before it is subtracted, as the unsigned difference would wrap
        // otherwise. In a group of 1000 bytes, offset 900 with 200 present is refused because only
        // 100 bytes follow.
        if (fileSize > 0x7FFFFFFFu || present > fileSize || offset > groupSize || present > groupSize - offset) {
            host::Reportf("%s: resident group entry %u lies outside the group", name, i);
            // The group is added to the layer only after the loop, so one bad entry leaves none of
            // it registered.
            return false;
        }
        g.entries.push_back(ResidentEntry{r.U32(e), int(fileSize), int(present), r.Data() + offset});
    }
    Layer().resident.push_back(std::move(g));
    return true;
}

} // namespace

bool bAddResidentGroup(const void* group, size_t groupSize)
{
    return AddResidentGroup(group, groupSize, "bFile");
}

bool bAddResidentGroup(const void* group, size_t groupSize, const char* name)
{
    return AddResidentGroup(group, groupSize, name != nullptr ? name : "bFile");
}

// Only forgets the group; the memory stays with the caller. An unknown block is ignored, and a
// block added twice has to be removed twice.
void bRemoveResidentGroup(const void* group)
{
    auto& list = Layer().resident;
    for (auto it = list.begin(); it != list.end(); ++it) {
        if (it->block == group) {
            list.erase(it);
            return;
        }
    }
}

void bRemoveAndFreeResidentGroup(void* group)
{
    // Removed first, because the entries point into the block. Queued reads do not: ReadAsync
    // copies resident bytes before it returns.
    bRemoveResidentGroup(group);
    bFree(group);
}

// The returned block is both the loaded data and the key for removal; give it to
// bRemoveAndFreeResidentGroup when done.
void* bLoadResidentGroupFile(const char* path, uint32_t allocationFlags)
{
    int size = 0;
    void* group = bGetFile(path, &size, allocationFlags);
    if (!group)
        return nullptr;
    if (!AddResidentGroup(group, size_t(size), path)) {
        bFree(group);
        return nullptr;
    }
    return group;
}

// Either output may be null, and neither is written when the path is not resident.
bool bFindResidentFile(const char* path, int* fileSize, int* presentBytes)
{
    const ResidentEntry* e = FindResident(path);
    if (!e)
        return false;
    if (fileSize)
        *fileSize = e->fileSize;
    if (presentBytes)
        *presentBytes = e->present;
    return true;
}

bool bReadScriptFile(const char* name, std::string& contents)
{
    int size = 0;
    void* block = bGetFile(name, &size, 0);
    if (!block)
        return false;
    // Copied by size, so zero bytes inside the file are kept. On failure `contents` is left as it
    // was.
    contents.assign(static_cast<const char*>(block), size_t(size));
    bFree(block);
    return true;
}

ResourceFile* CreateResourceFile(const char* name, uint32_t type, uint32_t callerWord0, uint32_t callerWord1,
                                 int sizeOverride)
{
    if (!name)
        return nullptr;
    // The record is made even when the file is missing, with size 0; its contents are not loaded
    // here.
    auto* r = new ResourceFile();
    r->type = type;
    r->callerWord0 = callerWord0;
    r->callerWord1 = callerWord1;
    r->sizeOverride = sizeOverride;
    r->name = name;
    r->path = name;
    r->category = gMemoryCategoryTable.Global < 0 ? 0 : gMemoryCategoryTable.Global;
    int size = bFileSize(name);
    // Covers the -1 of a missing file too. The override applies only to a size that passed: 5
    // bytes become 0 whatever the override, while 10000 with an override of 4096 become 4096.
    if (size < 8)
        size = 0;
    if (size > 0 && sizeOverride != 0)
        size = sizeOverride;
    r->size = size;
    FileLayer& l = Layer();
    (l.resourceLast ? l.resourceLast->next : l.resourceFirst) = r;
    l.resourceLast = r;
    return r;
}

void DeleteResourceFile(ResourceFile* file)
{
    if (!file)
        return;
    {
        FileLayer& l = Layer();
        ResourceFile* before = nullptr;
        // The list is singly linked, so the predecessor is carried along to close the gap. A
        // record that is not in the list is still deleted below.
        for (ResourceFile* at = l.resourceFirst; at; before = at, at = at->next) {
            if (at != file)
                continue;
            (before ? before->next : l.resourceFirst) = at->next;
            // Falls back to null when the record was the only one, so the next CreateResourceFile
            // starts the list afresh.
            if (l.resourceLast == at)
                l.resourceLast = before;
            break;
        }
    }
    delete file;
}

ResourceFile* bGetFirstResourceFile()
{
    return Layer().resourceFirst;
}
