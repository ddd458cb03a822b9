/*
 * Queues file operations by device, runs them on a worker thread for each device, and builds
 * blocking and whole-file calls on top. A path picks the device, Submit takes a request slot and
 * sorts it into that device's pending list, the worker carries it out through the driver, and
 * ostrel_fs_request_result collects the outcome and releases the slot. Tables of fixed length in a
 * single block hold requests, files and devices, so the configuration is set first and
 * ostrel_fs_start comes before the other work. An open file stays tied to the device that opened
 * it.
 */
#include "packages/ostrel/file/OstrelFileSystem.h"

#include "packages/ostrel/OstrelExit.h"
#include "packages/ostrel/OstrelThread.h"
#include "packages/ostrel/OstrelTimer.h"
#include "packages/ostrel/file/OstrelBigDirectory.h"
#include "packages/ostrel/file/OstrelLocalDrive.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <new>
#include <string>

// A slot in the file table that callers hold by pointer. Since slots stay in place, OwnsRecord can
// check a pointer by its range and its used flag.
struct OstrelFileRecord {
    OstrelFileRecord* next = nullptr;
    void* extra = nullptr;
    intptr_t handle = -1;
    struct DeviceRecord* device = nullptr;
    // Taken from the driver at opening and raised by writes past the end; size queries answer from
    // here without asking the driver.
    uint64_t size = 0;
    // Where the driver's file pointer stands after the last transfer; a write seeks only when it
    // starts elsewhere.
    uint64_t position = 0;
    bool used = false;
};

namespace {

enum Kind : uint8_t { kOpen, kExists, kDelete, kClose, kRead, kReadChunked, kWrite, kSize };

struct Request {
    Request* next = nullptr;
    int32_t handle = 0;
    // Sort key of the pending list: the priority in the top 8 bits, the sequence number in the 16
    // below. Priority 100 with sequence 5 gives 0x64000500, and smaller keys run first.
    uint32_t key = 0;
    // Set under the device's lock. The worker looks at it before a step and again after it, so a
    // running driver call is not broken off.
    std::atomic<bool> cancelled{false};
    std::atomic<uint8_t> status{0};
    uint8_t priority = 0;
    Kind kind = kOpen;
    bool used = false;
    uint32_t flags = 0;
    OstrelFileRecord* file = nullptr;
    int64_t result = 0;
    void* userData = nullptr;
    OstrelFsCallback callback = nullptr;
    uint64_t position = 0;
    uint64_t remaining = 0;
    uint8_t* buffer = nullptr;
    char* path = nullptr;
    size_t pathSize = 0;
    uint64_t total = 0;
    int steps = 0;
    struct DeviceRecord* device = nullptr;
};

// Stands in when no callback is set, so Finish can call without a test.
void NoCallback(int32_t, uint8_t, void*) {}

} // namespace

struct DeviceRecord {
    DeviceRecord* next = nullptr;
    int index = 0;
    std::atomic<bool> running{false};
    std::atomic<bool> stop{false};
    Request* current = nullptr;
    Request* pending = nullptr;  // by key, smallest first
    // Completed requests whose result has not been collected yet.
    Request* finished = nullptr;
    // Guards the lists, the limit and the change to a final status. It is not recursive, so it
    // must be released before a driver or a callback runs.
    std::mutex lock;
    std::condition_variable work;
    std::condition_variable completion;
    std::recursive_mutex runLock; // serialises the locked operations of this device
    OstrelThread thread;
    // Requests with a larger priority number stay pending; 255 holds nothing back.
    int limit = 255;
    OstrelFileDevice* driver = nullptr;
    bool used = false;
};

namespace {

struct FileSystem {
    // Guards the used flags and handles of the request table. The queues have their own lock in
    // each device.
    std::mutex requestLock;
    std::mutex fileLock;
    std::mutex sequenceLock;
    uint32_t sequence = 1;
    Request* requests = nullptr;
    int requestCount = 0;
    OstrelFileRecord* files = nullptr;
    int fileCount = 0;
    DeviceRecord* devices = nullptr;
    int deviceCount = 0;
    // Registered devices in order of registration. The head has to be the null device, because
    // other code takes the head to mean the search paths.
    DeviceRecord* active = nullptr;
    char** searchPaths = nullptr;
    int searchPathSlots = 0;
    char* pathText = nullptr;
    int pathTextSize = 0;
    void* block = nullptr;
    size_t blockSize = 0;
    bool ownsBlock = false;
};

OstrelFsConfig gConfig;
FileSystem* gFs = nullptr;
std::mutex gStartLock;
std::string gDriveRoot;
OstrelNullDevice gNullDevice;
OstrelLocalDrive* gDrive = nullptr;

Qv::Allocator::ICoreAllocator* Allocator()
{
    return gConfig.allocator ? gConfig.allocator : &Qv::Allocator::MallocCoreAllocator::Instance();
}

// Rounds n up to a multiple of a: Align(100, 16) is 115 / 16 * 16 = 112.
size_t Align(size_t n, size_t a) { return (n + a - 1) / a * a; }

struct Sizes {
    size_t paths, text, requests, files, devices, total;
};

// Gives the byte offset of each table in the block. The size query and ostrel_fs_start both use
// it, so the size announced and the placement agree. Offsets are rounded from the start of the
// block, so a block supplied by the caller must itself be aligned to 16 bytes.
Sizes Layout()
{
    Sizes s{};
    size_t at = Align(sizeof(FileSystem), 16);
    s.paths = at;
    at += sizeof(char*) * size_t(gConfig.searchPaths);
    s.text = at;
    at += size_t(gConfig.pathText);
    at = Align(at, 16);
    s.requests = at;
    at += sizeof(Request) * size_t(gConfig.requests);
    at = Align(at, 16);
    s.files = at;
    at += sizeof(OstrelFileRecord) * size_t(gConfig.fileRecords);
    at = Align(at, 16);
    s.devices = at;
    at += sizeof(DeviceRecord) * size_t(gConfig.devices);
    s.total = at;
    return s;
}

// ---- devices ----

int WorkerMain(DeviceRecord* d);

void WorkerEntry(void* argument) { WorkerMain(static_cast<DeviceRecord*>(argument)); }

bool StartWorker(DeviceRecord* d)
{
    if (d->running.load())
        return true;
    d->stop = false;
    d->running = true; // before the thread exists, so two callers cannot both start it
    if (!ostrel_thread_create(&d->thread, &WorkerEntry, d, 0, gConfig.workerPriority)) {
        d->running = false;
        return false;
    }
    return true;
}

DeviceRecord* RegisterDevice(OstrelFileDevice* driver)
{
    FileSystem& fs = *gFs;
    for (int i = 0; i < fs.deviceCount; ++i) {
        DeviceRecord& d = fs.devices[i];
        if (d.used)
            continue;
        // The driver is initialised before the slot is marked, so a driver that fails leaves the
        // table as it was.
        if (!driver->Init())
            return nullptr;
        d.used = true;
        d.index = i;
        d.driver = driver;
        d.limit = 255;
        d.next = nullptr;
        // Added at the tail, so the null device registered first keeps its place at the head.
        DeviceRecord** tail = &fs.active;
        while (*tail)
            tail = &(*tail)->next;
        *tail = &d;
        return &d;
    }
    return nullptr;
}

DeviceRecord* DeviceByName(const char* name, size_t length)
{
    for (DeviceRecord* d = gFs->active; d; d = d->next) {
        const char* n = d->driver->Name();
        if (std::strlen(n) == length && strncasecmp(n, name, length) == 0)
            return d;
    }
    return nullptr;
}

DeviceRecord* FindDevice(const char* path)
{
    if (!gFs || !path)
        return nullptr;
    // The colon counts as part of the device name: in "C:/a.dat" it stands at 1, so the two
    // characters "C:" are compared.
    if (const char* colon = std::strchr(path, ':'))
        return DeviceByName(path, size_t(colon - path) + 1);
    if (path[0] == '/' || path[0] == '\\') {
        const char* first = gFs->searchPaths[0];
        return first ? FindDevice(first) : nullptr;
    }
    return gFs->active; // the null device, standing for the search paths
}

// ---- search paths ----

bool ParseSearchPaths(const char* text)
{
    FileSystem& fs = *gFs;
    const size_t length = std::strlen(text);
    if (length + 1 > size_t(fs.pathTextSize))
        return false;
    // Count the entries first, so a list that does not fit changes nothing.
    int entries = 1;
    for (const char* p = text; *p; ++p)
        entries += *p == ';';
    if (entries > fs.searchPathSlots)
        return false;
    std::memcpy(fs.pathText, text, length + 1);
    for (int i = 0; i < fs.searchPathSlots; ++i)
        fs.searchPaths[i] = nullptr;
    int n = 0;
    char* start = fs.pathText;
    for (char* p = fs.pathText;; ++p) {
        if (*p != ';' && *p != 0)
            continue;
        const bool end = *p == 0;
        *p = 0;
        // One trailing separator is dropped because OpenNow puts its own between entry and file
        // name. Empty entries are counted above but not stored: "C:/a/;;C:/b" needs three slots
        // and fills two.
        char* last = p - 1;
        if (last >= start && (*last == '/' || *last == '\\'))
            *last = 0;
        if (*start)
            fs.searchPaths[n++] = start;
        if (end)
            break;
        start = p + 1;
    }
    return true;
}

std::string JoinedSearchPaths()
{
    std::string joined;
    for (int i = 0; i < gFs->searchPathSlots && gFs->searchPaths[i]; ++i) {
        if (!joined.empty())
            joined += ';';
        joined += gFs->searchPaths[i];
    }
    return joined;
}

// ---- requests ----

Request* FindRequest(int32_t handle)
{
    if (!gFs || handle == 0)
        return nullptr;
    // The lock covers the search alone. The pointer returned is good until the request's result is
    // collected, so no other thread may collect it while the pointer is in use.
    std::lock_guard<std::mutex> g(gFs->requestLock);
    for (int i = 0; i < gFs->requestCount; ++i)
        if (gFs->requests[i].used && gFs->requests[i].handle == handle)
            return &gFs->requests[i];
    return nullptr;
}

void InsertPending(DeviceRecord* d, Request* r)
{
    Request** at = &d->pending;
    // Called with the device's lock held. Equal keys are passed over, so the request lands behind
    // them.
    while (*at && (*at)->key <= r->key)
        at = &(*at)->next;
    r->next = *at;
    *at = r;
}

// Called with the device's lock held. The return value tells callers whether the request was still
// in the list or already taken out, for instance by the worker.
bool Unlink(Request** list, Request* r)
{
    for (Request** at = list; *at; at = &(*at)->next) {
        if (*at == r) {
            *at = r->next;
            r->next = nullptr;
            return true;
        }
    }
    return false;
}

void FreeRequest(Request* r)
{
    // The slot still counts as used here, so no Submit can take it before the path is released and
    // the fields are reset.
    if (r->path)
        Allocator()->Free(r->path, r->pathSize);
    std::lock_guard<std::mutex> g(gFs->requestLock);
    r->path = nullptr;
    r->pathSize = 0;
    r->used = false;
}

// Fills a slot, makes sure the worker runs and queues the request. The handle is 0 when there is
// no device, the priority is outside 0 to 255, all slots are taken, or the path copy or the worker
// cannot be had; a slot already taken is then given back.
int32_t Submit(DeviceRecord* d, Kind kind, int priority, void* userData, const char* path, OstrelFileRecord* file,
               uint64_t position, void* buffer, uint64_t length, uint32_t flags)
{
    if (!gFs || !d || priority < 0 || priority > 255)
        return 0;
    uint32_t sequence;
    {
        std::lock_guard<std::mutex> g(gFs->sequenceLock);
        sequence = gFs->sequence;
        // Runs from 1 to 65535 and leaves out 0, so no handle is 0, the value that means failure.
        // The handle holds the device index in its low byte and the sequence above it: device 1
        // with sequence 5 gives 0x501.
        gFs->sequence = gFs->sequence >= 65535 ? 1 : gFs->sequence + 1;
    }
    // The slot is taken and given its new handle under the lock FindRequest reads handles under,
    // so a look-up never sees a slot in use with the handle of its previous request.
    Request* r = nullptr;
    {
        std::lock_guard<std::mutex> g(gFs->requestLock);
        for (int i = 0; i < gFs->requestCount && !r; ++i)
            if (!gFs->requests[i].used)
                r = &gFs->requests[i];
        if (!r)
            return 0; // every request is in use
        r->used = true;
        r->handle = int32_t(uint32_t(d->index) | sequence << 8);
    }
    r->next = nullptr;
    r->key = uint32_t(priority) << 24 | sequence << 8;
    r->cancelled = false;
    r->status = kOstrelFsPending;
    r->priority = uint8_t(priority);
    r->kind = kind;
    r->flags = flags;
    r->file = file;
    r->result = 0;
    r->userData = userData;
    r->callback = &NoCallback;
    r->position = position;
    r->remaining = length;
    r->buffer = static_cast<uint8_t*>(buffer);
    r->total = 0;
    r->steps = 0;
    r->device = d;
    r->path = nullptr;
    r->pathSize = 0;
    if (path) {
        // The worker opens the file later, when the caller's string may be gone, so the request
        // keeps its own copy.
        const size_t n = std::strlen(path) + 1;
        r->path = static_cast<char*>(Allocator()->Alloc(n, "File System Path", 0));
        if (!r->path) {
            FreeRequest(r);
            return 0;
        }
        r->pathSize = n;
        std::memcpy(r->path, path, n);
    }
    if (!StartWorker(d)) {
        FreeRequest(r);
        return 0;
    }
    // Read before queueing, because the worker may take the request as soon as the lock is
    // released.
    const int32_t handle = r->handle;
    {
        std::lock_guard<std::mutex> g(d->lock);
        InsertPending(d, r);
    }
    d->work.notify_one();
    return handle;
}

OstrelFileRecord* TakeFileRecord()
{
    std::lock_guard<std::mutex> g(gFs->fileLock);
    for (int i = 0; i < gFs->fileCount; ++i) {
        OstrelFileRecord& f = gFs->files[i];
        if (!f.used) {
            // Clears what the slot's previous file left behind before it is handed out again.
            f = OstrelFileRecord{};
            f.used = true;
            return &f;
        }
    }
    return nullptr;
}

void FreeFileRecord(OstrelFileRecord* f)
{
    std::lock_guard<std::mutex> g(gFs->fileLock);
    f->used = false;
}

bool OwnsRecord(const OstrelFileRecord* f)
{
    return gFs && f && f >= gFs->files && f < gFs->files + gFs->fileCount && f->used;
}

// Opens directly on a device (the null device's record stands for the search paths). With flag
// 0x10000 the handle is closed at once and *record is left null.
bool OpenNow(DeviceRecord* d, const char* path, uint32_t flags, OstrelFileRecord** record)
{
    *record = nullptr;
    if (!d || !path)
        return false;
    DeviceRecord* opener = nullptr;
    intptr_t handle = -1;
    void* extra = nullptr;
    // The search paths are tried in order and the first that opens the file wins: with "C:/a" and
    // "C:/b" listed, "x.dat" is tried as "C:/a/x.dat" and then as "C:/b/x.dat". Entries that lead
    // back to the null device are skipped.
    if (d == gFs->active) {
        std::string formed;
        for (int i = 0; i < gFs->searchPathSlots && gFs->searchPaths[i] && handle == -1; ++i) {
            DeviceRecord* entry = FindDevice(gFs->searchPaths[i]);
            if (!entry || entry == gFs->active)
                continue;
            StartWorker(entry);
            formed = std::string(gFs->searchPaths[i]) + "/" + path;
            extra = nullptr;
            handle = entry->driver->Open(formed.c_str(), flags, &extra);
            opener = entry;
        }
    } else {
        handle = d->driver->Open(path, flags, &extra);
        opener = d;
    }
    if (handle == -1)
        return false;
    if (flags & kOstrelOpenExistsOnly) {
        opener->driver->Close(handle);
        return true;
    }
    OstrelFileRecord* f = TakeFileRecord();
    if (!f) {
        // The table is full and nothing would refer to this handle afterwards, so it is closed
        // here.
        opener->driver->Close(handle);
        return false;
    }
    f->extra = extra ? extra : f;
    f->handle = handle;
    // This is the device that opened the file, not the null device the path may have gone to.
    // Later reads, writes and the close are therefore queued on its worker.
    f->device = opener;
    f->size = opener->driver->Size(handle);
    f->position = 0;
    *record = f;
    return true;
}

// Bytes for one driver call: the rest of the request, cut to the driver's largest transfer (0 sets
// no limit), for chunked reads to the configured chunk size, and finally to 0x40000000 so that it
// fits 32 bits.
uint32_t StepSize(const Request* r, OstrelFileDevice* driver)
{
    uint64_t step = r->remaining;
    const uint32_t largest = driver->LargestTransfer();
    if (largest && step > largest)
        step = largest;
    if (r->kind == kReadChunked && gConfig.chunkSize > 0 && step > uint64_t(gConfig.chunkSize))
        step = uint64_t(gConfig.chunkSize);
    if (step > 0x40000000u)
        step = 0x40000000u;
    return uint32_t(step);
}

// Runs the request on the worker: returns its status, or 0 when a read queued itself again.
uint8_t Execute(Request* r, DeviceRecord* d)
{
    switch (r->kind) {
    case kOpen: {
        OstrelFileRecord* f = nullptr;
        const bool ok = OpenNow(d, r->path, r->flags, &f);
        r->file = f;
        r->result = int64_t(reinterpret_cast<intptr_t>(f));
        return ok && f ? kOstrelFsDone : kOstrelFsFailed;
    }
    case kExists: {
        OstrelFileRecord* f = nullptr;
        // A file that is not there is an answer and not an error: the status is done and the
        // result 0.
        r->result = OpenNow(d, r->path, 0x30001u, &f) ? 1 : 0;
        return kOstrelFsDone;
    }
    case kDelete:
        r->result = d->driver->Delete(r->path) ? 1 : 0;
        return r->result ? kOstrelFsDone : kOstrelFsFailed;
    // Marks the close's turn in the queue and no more. ostrel_fs_request_result closes the handle
    // and frees the record, so a close whose result is not collected leaves the file open.
    case kClose:
        r->result = 1;
        return kOstrelFsDone;
    case kRead:
    case kReadChunked: {
        OstrelFileRecord* f = r->file;
        OstrelFileDevice* driver = f->device->driver;
        // Each step seeks anew, since requests run between two steps may have moved this file's
        // pointer.
        f->position = driver->Seek(f->handle, int64_t(r->position), 0);
        const uint32_t want = StepSize(r, driver);
        uint32_t got = want ? driver->Read(f->handle, r->buffer, want) : 0;
        if (got > want)
            got = want;
        ++r->steps;
        f->position += got;
        r->position += got;
        r->remaining -= got;
        r->buffer += got;
        r->total += got;
        r->result = int64_t(r->total);
        // With chunks of 8192, a read of 20000 bytes runs as 8192, 8192 and 3616; the first two
        // steps return 0 and the request is queued again. A step that brings less than asked ends
        // the read as done, with the bytes so far as its result. A length of 0 ends after one
        // step.
        return (r->remaining > 0 && got == want) ? 0 : kOstrelFsDone;
    }
    case kWrite: {
        OstrelFileRecord* f = r->file;
        OstrelFileDevice* driver = f->device->driver;
        if (f->position != r->position)
            f->position = driver->Seek(f->handle, int64_t(r->position), 0);
        // A write takes one driver call and is not queued again. A short write still ends as done
        // and shows only in the result.
        const uint32_t length = uint32_t(r->remaining);
        uint32_t put = driver->Write(f->handle, r->buffer, length);
        if (put > length)
            put = length;
        f->position += put;
        if (f->position > f->size)
            f->size = f->position;
        r->total = put;
        r->result = put;
        return kOstrelFsDone;
    }
    case kSize:
        r->result = int64_t(r->file->size);
        return kOstrelFsDone;
    }
    return kOstrelFsFailed;
}

void Finish(DeviceRecord* d, Request* r, uint8_t status, std::unique_lock<std::mutex>& held)
{
    r->status = status;
    r->next = d->finished;
    d->finished = r;
    // Copied while the lock is held: once the status is final, another thread may collect the
    // result and the slot may be reused.
    const OstrelFsCallback callback = r->callback;
    const int32_t handle = r->handle;
    void* user = r->userData;
    // Released because the callback may call request functions, which take this same lock.
    held.unlock();
    callback(handle, status, user);
    held.lock();
    d->completion.notify_all();
}

int WorkerMain(DeviceRecord* d)
{
    std::unique_lock<std::mutex> held(d->lock);
    while (!d->stop.load()) {
        Request* r = d->pending;
        // The list is sorted by priority, so if the first request is above the limit, the rest are
        // too. A new request, a changed priority, a restored limit or a stop wakes the worker to
        // look again.
        if (!r || r->priority > d->limit) {
            d->work.wait(held);
            continue;
        }
        d->pending = r->next;
        r->next = nullptr;
        d->current = r;
        // The driver works without the lock, so other threads can queue, cancel and wait in the
        // meantime.
        held.unlock();
        const bool cancelled = r->cancelled.load();
        const uint8_t status = cancelled ? uint8_t(kOstrelFsCancelled) : Execute(r, d);
        held.lock();
        d->current = nullptr;
        // The flag is read under the lock it is set under, so a cancel that arrives during a step
        // ends the request here instead of letting it be queued once more.
        if (status == 0 && !r->cancelled.load()) {
            InsertPending(d, r); // more to read: requests of the same or smaller key run first
            continue;
        }
        // A request cancelled during its last step is reported as cancelled even if the work
        // succeeded; for an open, ostrel_fs_request_result then closes the file.
        Finish(d, r, r->cancelled.load() ? uint8_t(kOstrelFsCancelled) : status, held);
    }
    d->running = false;
    d->completion.notify_all();
    return 0;
}

bool ValidRecord(const OstrelFileRecord* f) { return OwnsRecord(f) && f->device; }

} // namespace

// ---- configuration ----

void ostrel_fs_get_config(OstrelFsConfig* config)
{
    if (!config)
        return;
    // The caller states the size of its structure in this field. No more than that is written, and
    // the part of a larger structure unknown here is zeroed.
    const uint32_t announced = config->size;
    if (announced > sizeof(OstrelFsConfig))
        std::memset(static_cast<void*>(config), 0, announced);
    const size_t n = announced < sizeof(OstrelFsConfig) ? announced : sizeof(OstrelFsConfig);
    std::memcpy(static_cast<void*>(config), &gConfig, n);
    // The copy has overwritten the field with the size used here, so the caller's own value is put
    // back.
    config->size = announced;
}

void ostrel_fs_set_config(const OstrelFsConfig* config)
{
    // Refused while the file system runs: its tables are laid out from these numbers, and the
    // allocator that gave memory must also be the one to take it back.
    if (!config || gFs)
        return;
    // A shorter structure sets the fields it has; the remaining ones become 0 and do not keep
    // their former values.
    const uint32_t announced = config->size;
    if (announced < sizeof(OstrelFsConfig))
        std::memset(static_cast<void*>(&gConfig), 0, sizeof gConfig);
    const size_t n = announced < sizeof(OstrelFsConfig) ? announced : sizeof(OstrelFsConfig);
    std::memcpy(static_cast<void*>(&gConfig), config, n);
    gConfig.size = sizeof(OstrelFsConfig);
}

size_t ostrel_fs_memory_size()
{
    // At least two devices, because ostrel_fs_start registers the null device and the local drive,
    // and at most 255, because a handle has 8 bits for the index. A result of 0 makes
    // ostrel_fs_start refuse.
    if (gConfig.searchPaths < 1 || gConfig.pathText < 2 || gConfig.requests < 1 || gConfig.fileRecords < 1 ||
        gConfig.devices < 2 || gConfig.devices > 255)
        return 0;
    return Layout().total;
}

bool ostrel_fs_set_drive_root(const char* folder)
{
    std::lock_guard<std::mutex> g(gStartLock);
    gDriveRoot = folder ? folder : "";
    // Without a drive yet, the folder is only remembered; ostrel_fs_start passes it on once the
    // drive exists.
    return !gDrive || gDrive->SetRoot(gDriveRoot.c_str());
}

// ---- start and stop ----

bool ostrel_fs_start(void* block, size_t size)
{
    std::lock_guard<std::mutex> g(gStartLock);
    if (gFs)
        return false;
    const size_t need = ostrel_fs_memory_size();
    if (need == 0 || (block && size < need))
        return false;
    bool owns = false;
    if (!block) {
        block = Allocator()->Alloc(need, "File System", Qv::Allocator::ICoreAllocator::kFlagPermanent, 16, 0);
        if (!block)
            return false;
        owns = true;
        size = need;
    }
    std::memset(block, 0, need);
    const Sizes s = Layout();
    auto* base = static_cast<uint8_t*>(block);
    // The block is raw memory, so the objects are constructed in place here, and
    // ostrel_fs_shutdown calls the destructors of the requests, the devices and the FileSystem
    // itself.
    FileSystem* fs = new (base) FileSystem();
    fs->block = block;
    fs->blockSize = size;
    fs->ownsBlock = owns;
    fs->searchPaths = reinterpret_cast<char**>(base + s.paths);
    fs->searchPathSlots = gConfig.searchPaths;
    fs->pathText = reinterpret_cast<char*>(base + s.text);
    fs->pathTextSize = gConfig.pathText;
    fs->requests = reinterpret_cast<Request*>(base + s.requests);
    fs->requestCount = gConfig.requests;
    for (int i = 0; i < fs->requestCount; ++i)
        new (&fs->requests[i]) Request();
    fs->files = reinterpret_cast<OstrelFileRecord*>(base + s.files);
    fs->fileCount = gConfig.fileRecords;
    for (int i = 0; i < fs->fileCount; ++i)
        new (&fs->files[i]) OstrelFileRecord();
    fs->devices = reinterpret_cast<DeviceRecord*>(base + s.devices);
    fs->deviceCount = gConfig.devices;
    for (int i = 0; i < fs->deviceCount; ++i)
        new (&fs->devices[i]) DeviceRecord();
    // Set before the calls below, as RegisterDevice and ParseSearchPaths work through gFs.
    gFs = fs;

    // Has to come first: it gets index 0 and the head of the active list, which FindDevice,
    // OpenNow and LockDevice take to be the null device.
    RegisterDevice(&gNullDevice);
    if (!gDrive)
        gDrive = new OstrelLocalDrive("C:");
    gDrive->SetRoot(gDriveRoot.c_str());
    DeviceRecord* drive = RegisterDevice(gDrive);
    ParseSearchPaths("C:");
    if (drive)
        StartWorker(drive);
    ostrel_atexit_add(&ostrel_fs_shutdown);
    return true;
}

bool ostrel_fs_started() { return gFs != nullptr; }

void ostrel_fs_shutdown()
{
    std::lock_guard<std::mutex> g(gStartLock);
    FileSystem* fs = gFs;
    if (!fs)
        return;
    ostrel_atexit_remove(&ostrel_fs_shutdown);
    for (DeviceRecord* d = fs->active; d; d = d->next) {
        if (d->running.load()) {
            {
                std::lock_guard<std::mutex> l(d->lock);
                // Set under the lock, so a worker between its stop test and its wait cannot miss
                // the wake-up that follows.
                d->stop = true;
            }
            d->work.notify_all();
            // The worker ends the step it is in and then leaves. Requests still pending after that
            // are dropped without their callbacks.
            ostrel_thread_wait_finished(&d->thread, 0);
            ostrel_thread_kill(&d->thread);
        }
        d->driver->Shutdown();
    }
    // Results that were not collected still own a copy of their path, which is released before the
    // table goes.
    for (int i = 0; i < fs->requestCount; ++i)
        if (fs->requests[i].used && fs->requests[i].path)
            Allocator()->Free(fs->requests[i].path, fs->requests[i].pathSize);
    for (int i = 0; i < fs->fileCount; ++i)
        if (fs->files[i].used && fs->files[i].device && fs->files[i].handle != -1)
            fs->files[i].device->driver->Close(fs->files[i].handle);
    for (int i = 0; i < fs->deviceCount; ++i)
        fs->devices[i].~DeviceRecord();
    for (int i = 0; i < fs->requestCount; ++i)
        fs->requests[i].~Request();
    // The FileSystem object lies inside this very block, so what is needed to free it is copied
    // out first.
    void* block = fs->block;
    const size_t size = fs->blockSize;
    const bool owns = fs->ownsBlock;
    fs->~FileSystem();
    gFs = nullptr;
    if (owns)
        Allocator()->Free(block, size);
}

bool ostrel_fs_add_device(OstrelFileDevice* device)
{
    std::lock_guard<std::mutex> g(gStartLock);
    return gFs && device && RegisterDevice(device) != nullptr;
}

// ---- search paths ----

bool ostrel_fs_set_search_paths(const char* text) { return gFs && text && ParseSearchPaths(text); }

bool ostrel_fs_add_search_path(const char* text, bool inFront)
{
    if (!gFs || !text || !*text)
        return false;
    // The new list is put together in strings of its own, because ParseSearchPaths overwrites the
    // buffer the present entries point into. If the longer list does not fit, the old one stays.
    const std::string joined = JoinedSearchPaths();
    std::string next = joined.empty() ? text : (inFront ? std::string(text) + ";" + joined : joined + ";" + text);
    return ParseSearchPaths(next.c_str());
}

bool ostrel_fs_remove_search_path(const char* text)
{
    if (!gFs || !text)
        return false;
    std::string next;
    bool found = false;
    for (int i = 0; i < gFs->searchPathSlots && gFs->searchPaths[i]; ++i) {
        // Takes out the first match and leaves further equal entries. The text has to match the
        // stored form, which has lost one trailing separator.
        if (!found && strcasecmp(gFs->searchPaths[i], text) == 0) {
            found = true;
            continue;
        }
        if (!next.empty())
            next += ';';
        next += gFs->searchPaths[i];
    }
    return found && ParseSearchPaths(next.c_str());
}

const char* ostrel_fs_search_path(int index)
{
    if (!gFs || index < 0 || index >= gFs->searchPathSlots)
        return nullptr;
    // Points into the shared path text and is good until the search paths are next changed. A slot
    // without a path gives null.
    return gFs->searchPaths[index];
}

int ostrel_fs_find_device(const char* path)
{
    DeviceRecord* d = FindDevice(path);
    return d ? d->index : -1;
}

// ---- queued requests ----

int32_t ostrel_fs_open(const char* path, uint32_t flags, int priority, void* userData)
{
    // An unknown device gives null here, which Submit turns into the handle 0.
    return Submit(FindDevice(path), kOpen, priority, userData, path, nullptr, 0, nullptr, 0, flags);
}

int32_t ostrel_fs_exists(const char* path, int priority, void* userData)
{
    return Submit(FindDevice(path), kExists, priority, userData, path, nullptr, 0, nullptr, 0, 0);
}

int32_t ostrel_fs_delete(const char* path, int priority, void* userData)
{
    if (!gFs || !path)
        return 0;
    std::string full = path;
    if (!std::strchr(path, ':')) {
        DeviceRecord* first = gFs->searchPaths[0] ? FindDevice(gFs->searchPaths[0]) : nullptr;
        if (!first)
            return 0;
        // A path without a device gets the device of the first search path but not its folder:
        // with "C:/data" listed first, "x.dat" becomes "C:x.dat".
        full = std::string(first->driver->Name()) + path;
    }
    return Submit(FindDevice(full.c_str()), kDelete, priority, userData, full.c_str(), nullptr, 0, nullptr, 0, 0);
}

int32_t ostrel_fs_close(OstrelFileRecord* file, int priority, void* userData)
{
    if (!ValidRecord(file))
        return 0;
    return Submit(file->device, kClose, priority, userData, nullptr, file, 0, nullptr, 0, 0);
}

int32_t ostrel_fs_read(OstrelFileRecord* file, uint32_t position, void* buffer, uint32_t length, int priority,
                       void* userData)
{
    // A null buffer is accepted for a transfer of length 0 only.
    if (!ValidRecord(file) || (!buffer && length))
        return 0;
    return Submit(file->device, kRead, priority, userData, nullptr, file, position, buffer, length, 0);
}

int32_t ostrel_fs_read_chunked(OstrelFileRecord* file, uint64_t position, void* buffer, uint64_t length,
                               int priority, void* userData)
{
    if (!ValidRecord(file) || (!buffer && length))
        return 0;
    return Submit(file->device, kReadChunked, priority, userData, nullptr, file, position, buffer, length, 0);
}

int32_t ostrel_fs_write(OstrelFileRecord* file, uint32_t position, const void* buffer, uint32_t length, int priority,
                        void* userData)
{
    if (!ValidRecord(file) || (!buffer && length))
        return 0;
    return Submit(file->device, kWrite, priority, userData, nullptr, file, position, const_cast<void*>(buffer), length,
                  0);
}

int32_t ostrel_fs_size(OstrelFileRecord* file, int priority, void* userData)
{
    if (!ValidRecord(file))
        return 0;
    return Submit(file->device, kSize, priority, userData, nullptr, file, 0, nullptr, 0, 0);
}

int ostrel_fs_request_status(int32_t handle)
{
    Request* r = FindRequest(handle);
    return r ? int(r->status.load()) : kOstrelFsNotFound;
}

int ostrel_fs_request_wait(int32_t handle)
{
    if (!gFs || handle == 0)
        return kOstrelFsNoWorker;
    // Submit put the device index into the low byte of the handle, so the device is known without
    // looking up the request.
    const int index = handle & 0xFF;
    if (index >= gFs->deviceCount || !gFs->devices[index].running.load())
        return kOstrelFsNoWorker;
    DeviceRecord& d = gFs->devices[index];
    Request* r = FindRequest(handle);
    if (!r)
        return kOstrelFsNotFound;
    const bool main = ostrel_thread_is_current(nullptr);
    std::unique_lock<std::mutex> held(d.lock);
    while (r->status.load() == kOstrelFsPending) {
        // This thread must go on serving timers, so it waits in slices of a millisecond. The lock
        // is released around the timers because their functions may use this device's requests;
        // other threads simply sleep until a completion is announced.
        if (main) {
            held.unlock();
            ostrel_timer_service();
            held.lock();
            d.completion.wait_for(held, std::chrono::milliseconds(1));
        } else {
            d.completion.wait(held);
        }
    }
    return r->status.load();
}

// Collects a finished request: returns its value and releases the slot, after which the handle is
// unknown. Failed and cancelled requests have to be collected as well, or their slots stay taken
// until Submit finds none. A pending or unknown handle gives -1.
int64_t ostrel_fs_request_result(int32_t handle)
{
    Request* r = FindRequest(handle);
    if (!r || r->status.load() == kOstrelFsPending)
        return -1;
    DeviceRecord* d = r->device;
    {
        // Finish sets the status and links the request into this list under one hold of the lock,
        // so taking the lock here ensures that the request is linked before it is taken out.
        std::lock_guard<std::mutex> g(d->lock);
        Unlink(&d->finished, r);
    }
    int64_t result = r->result;
    switch (r->kind) {
    case kOpen:
        if (r->status.load() != kOstrelFsDone) {
            // A cancelled open that succeeded is closed again.
            if (r->file) {
                r->file->device->driver->Close(r->file->handle);
                FreeFileRecord(r->file);
            }
            result = 0;
        }
        break;
    case kClose:
        // The real close, carried out on the collecting thread. It happens for a cancelled close
        // too, so the record must not be used afterwards.
        if (r->file) {
            r->file->device->driver->Close(r->file->handle);
            FreeFileRecord(r->file);
        }
        result = 1;
        break;
    default:
        break;
    }
    FreeRequest(r);
    return result;
}

void ostrel_fs_request_cancel(int32_t handle)
{
    Request* r = FindRequest(handle);
    if (!r)
        return;
    DeviceRecord* d = r->device;
    std::unique_lock<std::mutex> held(d->lock);
    if (r->status.load() != kOstrelFsPending)
        return;
    r->cancelled = true;
    // A request still waiting is finished here, so its callback runs on the cancelling thread. One
    // the worker has already taken is not in the list; the flag makes the worker end it after the
    // current step.
    if (Unlink(&d->pending, r))
        Finish(d, r, kOstrelFsCancelled, held);
}

void ostrel_fs_request_set_callback(int32_t handle, OstrelFsCallback callback, void* userData)
{
    Request* r = FindRequest(handle);
    if (!r)
        return;
    // The request may have finished already, in which case the new callback is not called; a
    // caller that depends on it should check the status afterwards.
    std::lock_guard<std::mutex> g(r->device->lock);
    r->callback = callback ? callback : &NoCallback;
    r->userData = userData;
}

void ostrel_fs_request_set_priority(int32_t handle, int priority)
{
    Request* r = FindRequest(handle);
    if (!r || priority < 0 || priority > 255)
        return;
    DeviceRecord* d = r->device;
    {
        std::lock_guard<std::mutex> g(d->lock);
        r->priority = uint8_t(priority);
        // The sequence bits stay, so the request keeps its rank among those of the new priority:
        // 0x64000500 moved to priority 99 becomes 0x63000500.
        r->key = uint32_t(priority) << 24 | (r->key & 0xFFFFFFu);
        // A request the worker is busy with is not in the list. If it is a read with more steps to
        // go, the new key counts when it is queued again.
        if (Unlink(&d->pending, r))
            InsertPending(d, r);
    }
    d->work.notify_one();
}

int ostrel_fs_request_steps(int32_t handle)
{
    Request* r = FindRequest(handle);
    return r ? r->steps : 0;
}

int ostrel_fs_file_device(const OstrelFileRecord* file) { return ValidRecord(file) ? file->device->index : -1; }

uint64_t ostrel_fs_file_size(const OstrelFileRecord* file) { return ValidRecord(file) ? file->size : 0; }

// ---- synchronous operations ----

namespace {

// Turns a queued request into a blocking call and releases its slot; -1 when it could not be
// queued. It must not be used in a callback on the worker of the same device, which would then
// wait for itself.
int64_t RunSync(int32_t handle)
{
    if (!handle)
        return -1;
    ostrel_fs_request_wait(handle);
    return ostrel_fs_request_result(handle);
}

} // namespace

OstrelFileRecord* ostrel_fs_open_sync(const char* path, uint32_t flags)
{
    const int64_t r = RunSync(ostrel_fs_open(path, flags, 100, nullptr));
    return r > 0 ? reinterpret_cast<OstrelFileRecord*>(intptr_t(r)) : nullptr;
}

int64_t ostrel_fs_read_sync(OstrelFileRecord* file, uint64_t position, void* buffer, uint64_t length)
{
    return RunSync(ostrel_fs_read_chunked(file, position, buffer, length, 100, nullptr));
}

int64_t ostrel_fs_write_sync(OstrelFileRecord* file, uint32_t position, const void* buffer, uint32_t length)
{
    return RunSync(ostrel_fs_write(file, position, buffer, length, 100, nullptr));
}

bool ostrel_fs_close_sync(OstrelFileRecord* file) { return RunSync(ostrel_fs_close(file, 100, nullptr)) == 1; }

int64_t ostrel_fs_size_sync(OstrelFileRecord* file) { return RunSync(ostrel_fs_size(file, 100, nullptr)); }

bool ostrel_fs_exists_sync(const char* path) { return RunSync(ostrel_fs_exists(path, 100, nullptr)) == 1; }

bool ostrel_fs_delete_sync(const char* path) { return RunSync(ostrel_fs_delete(path, 100, nullptr)) == 1; }

bool ostrel_fs_file_info(const char* path, uint32_t flags, uint64_t* size, uint64_t* fileTime)
{
    if (!gFs)
        return false;
    OstrelFileRecord* f = nullptr;
    // Opens on the calling thread, past the queue, so it does not wait behind pending requests.
    // The record is needed for the size and time and is given back below.
    if (!OpenNow(FindDevice(path), path, flags | 0x20001u, &f) || !f)
        return false;
    if (size)
        *size = f->size;
    if (fileTime)
        *fileTime = f->device->driver->FileTime(f->handle);
    f->device->driver->Close(f->handle);
    FreeFileRecord(f);
    return true;
}

// ---- folders ----

namespace {

// The path with a device name (the first search path's device for a path without one).
std::string OnDevice(const char* path, DeviceRecord** device)
{
    *device = nullptr;
    if (!gFs || !path)
        return {};
    std::string full = path;
    if (!std::strchr(path, ':')) {
        DeviceRecord* first = gFs->searchPaths[0] ? FindDevice(gFs->searchPaths[0]) : nullptr;
        if (!first)
            return {};
        full = std::string(first->driver->Name()) + path;
    }
    *device = FindDevice(full.c_str());
    return full;
}

} // namespace

bool ostrel_fs_make_folders(const char* path)
{
    DeviceRecord* d;
    const std::string full = OnDevice(path, &d);
    if (!d)
        return false;
    const size_t colon = full.find(':');
    const size_t end = full.find_last_of("/\\");
    if (end == std::string::npos || end <= colon + 1)
        return true; // no folder part
    bool ok = true;
    // The search starts behind the root separator, so for "C:/a/b/f.dat" the folders "C:/a" and
    // "C:/a/b" are made in turn, parents first. The result is that of the last folder alone, so
    // what the driver reports for a parent does not count.
    for (size_t at = full.find_first_of("/\\", colon + 2); at != std::string::npos && at <= end;
         at = full.find_first_of("/\\", at + 1))
        ok = d->driver->MakeFolder(full.substr(0, at).c_str());
    return ok;
}

bool ostrel_fs_rename(const char* oldPath, const char* newPath)
{
    DeviceRecord* a;
    DeviceRecord* b;
    const std::string from = OnDevice(oldPath, &a);
    const std::string to = OnDevice(newPath, &b);
    // Both paths must lead to the same device; nothing is copied between devices.
    return a && a == b && a->driver->Rename(from.c_str(), to.c_str());
}

uint64_t ostrel_fs_free_space(const char* path)
{
    DeviceRecord* d;
    OnDevice(path, &d);
    return d ? d->driver->FreeSpace() : 0;
}

bool ostrel_fs_find_files(const char* pattern, std::vector<std::string>* names)
{
    DeviceRecord* d;
    const std::string full = OnDevice(pattern, &d);
    return d && names && d->driver->FindFiles(full.c_str(), names);
}

// ---- locked operations ----

int64_t ostrel_fs_run_locked(OstrelLockedFunction function, int device, int priorityLimit, void* data)
{
    if (!gFs || !function || device < 0 || device >= gFs->deviceCount || !gFs->devices[device].used)
        return -1;
    DeviceRecord& d = gFs->devices[device];
    StartWorker(&d);
    // The function runs on the calling thread, one locked operation at a time on this device. The
    // lock is recursive and the old limit is put back afterwards, so a locked function may start
    // another one on the same device.
    std::lock_guard<std::recursive_mutex> run(d.runLock);
    int old;
    {
        std::lock_guard<std::mutex> g(d.lock);
        old = d.limit;
        // Requests above the limit wait while the function runs; at 100, the prefetch cache's
        // reads of priority 200 on this device stand still. The function's own requests must not
        // exceed the limit, or waiting for them would not end.
        d.limit = priorityLimit;
    }
    const int64_t result = function(data);
    {
        std::lock_guard<std::mutex> g(d.lock);
        d.limit = old;
    }
    // The worker may be asleep over requests the lower limit held back, so it is told to look
    // again.
    d.work.notify_all();
    return result;
}

namespace {

// Both lie within the limit of 100 that the whole-file calls below pass to ostrel_fs_run_locked.
constexpr int kLockedOpenPriority = 100;
constexpr int kLockedPriority = 99;

OstrelFileRecord* LockedOpen(const char* path, uint32_t flags)
{
    const int64_t r = RunSync(ostrel_fs_open(path, flags, kLockedOpenPriority, nullptr));
    return r > 0 ? reinterpret_cast<OstrelFileRecord*>(intptr_t(r)) : nullptr;
}

int64_t LockedRead(OstrelFileRecord* f, uint64_t position, void* buffer, uint64_t length)
{
    return RunSync(ostrel_fs_read_chunked(f, position, buffer, length, kLockedPriority, nullptr));
}

void LockedClose(OstrelFileRecord* f) { RunSync(ostrel_fs_close(f, kLockedPriority, nullptr)); }

// Falls back to index 0, the null device, for a path without a known device; the open inside the
// job then reports the failure.
int LockDevice(const char* path)
{
    const int d = ostrel_fs_find_device(path);
    return d < 0 ? 0 : d;
}

// Carries arguments and results through the void pointer of a locked function. Reads and writes
// use the caller's buffer and size; loads fill in both, and only on success.
struct LoadJob {
    const char* path;
    void* buffer;
    size_t size;
    unsigned flags;
    bool big;
};

void* AllocateNamed(size_t size, const char* name, unsigned flags)
{
    const unsigned alignment = gConfig.alignment > 0 ? unsigned(gConfig.alignment) : 16u;
    // An empty file still gets a block of one byte, so null can mean failure alone. Freeing has to
    // count a size of 0 as 1 in the same way.
    return Allocator()->Alloc(size ? size : 1, name, flags, alignment, 0);
}

int64_t LoadFileLocked(void* data)
{
    auto* job = static_cast<LoadJob*>(data);
    OstrelFileRecord* f = LockedOpen(job->path, kOstrelOpenReadOnly);
    if (!f)
        return 0;
    const int64_t size = RunSync(ostrel_fs_size(f, kLockedPriority, nullptr));
    void* block = size >= 0 ? AllocateNamed(size_t(size), job->path, job->flags) : nullptr;
    if (!block) {
        LockedClose(f);
        return 0;
    }
    const int64_t got = size ? LockedRead(f, 0, block, uint64_t(size)) : 0;
    LockedClose(f);
    // A short read counts as a failure, and the block goes back with the size it was allocated
    // with.
    if (got != size) {
        Allocator()->Free(block, size_t(size ? size : 1));
        return 0;
    }
    job->buffer = block;
    job->size = size_t(size);
    return 1;
}

int64_t ReadFileLocked(void* data)
{
    auto* job = static_cast<LoadJob*>(data);
    OstrelFileRecord* f = LockedOpen(job->path, kOstrelOpenReadOnly);
    if (!f)
        return 0;
    const int64_t got = LockedRead(f, 0, job->buffer, job->size);
    LockedClose(f);
    // A file longer than the buffer is accepted and its beginning read; a shorter one fails,
    // though the bytes it has are already in the buffer.
    return got == int64_t(job->size) ? 1 : 0;
}

int64_t FileSizeLocked(void* data)
{
    auto* job = static_cast<LoadJob*>(data);
    OstrelFileRecord* f = LockedOpen(job->path, kOstrelOpenReadOnly);
    if (!f)
        return -1;
    const int64_t size = RunSync(ostrel_fs_size(f, kLockedPriority, nullptr));
    LockedClose(f);
    return size;
}

int64_t WriteFileLocked(void* data)
{
    auto* job = static_cast<LoadJob*>(data);
    OstrelFileRecord* f = LockedOpen(job->path, kOstrelOpenCreate | kOstrelOpenTruncate);
    if (!f)
        return 0;
    int64_t written = 0;
    const auto* bytes = static_cast<const uint8_t*>(job->buffer);
    // Writes take 32-bit lengths: large files are written in steps.
    while (uint64_t(written) < job->size) {
        const uint64_t left = job->size - uint64_t(written);
        // A buffer of 2.5 GiB goes out as 1, 1 and 0.5 GiB. An empty one skips the loop and leaves
        // an empty file behind, which counts as success.
        const uint32_t step = left > 0x40000000u ? 0x40000000u : uint32_t(left);
        // Positions are 32-bit as well, so no step may start at 4 GiB or beyond; a larger buffer
        // ends here and the call reports failure.
        if (uint64_t(written) > 0xFFFFFFFFu)
            break;
        const int64_t put = RunSync(ostrel_fs_write(f, uint32_t(written), bytes + written, step, kLockedPriority, nullptr));
        if (put <= 0)
            break;
        written += put;
        if (uint64_t(put) < step)
            break;
    }
    LockedClose(f);
    return uint64_t(written) == job->size ? 1 : 0;
}

constexpr size_t kBigFirstRead = 2048;

int64_t LoadBigHeaderLocked(void* data)
{
    auto* job = static_cast<LoadJob*>(data);
    OstrelFileRecord* f = LockedOpen(job->path, kOstrelOpenReadOnly);
    if (!f)
        return 0;
    const uint64_t archiveSize = f->size;
    uint8_t first[kBigFirstRead];
    const int64_t got = LockedRead(f, 0, first, kBigFirstRead);
    const uint32_t directory = got > 0 ? ostrel_fs_big_header_size(first, size_t(got)) : 0;
    // A directory that claims to reach past the end of the archive is refused before its size is
    // used for an allocation.
    if (directory == 0 || directory > archiveSize) {
        LockedClose(f);
        return 0;
    }
    char name[300];
    std::snprintf(name, sizeof name, "BigFile Header (%s)", job->path);
    auto* block = static_cast<uint8_t*>(AllocateNamed(directory, name, job->flags));
    if (!block) {
        LockedClose(f);
        return 0;
    }
    const size_t head = directory < size_t(got) ? directory : size_t(got);
    std::memcpy(block, first, head);
    // The first read is enough when the directory ends inside it. A directory of 5000 bytes takes
    // 2048 from there and reads the remaining 2952 from position 2048. If the first read was
    // already short, there is no more to get and the load fails.
    bool ok = head == directory || (size_t(got) == kBigFirstRead &&
                                    LockedRead(f, kBigFirstRead, block + kBigFirstRead, directory - kBigFirstRead) ==
                                        int64_t(directory - kBigFirstRead));
    LockedClose(f);
    // The entries are checked against the real size of the archive, so callers receive a directory
    // whose entries all lie inside the file.
    ok = ok && ostrel_fs_big_check(block, directory, archiveSize);
    if (!ok) {
        Allocator()->Free(block, directory);
        return 0;
    }
    job->buffer = block;
    job->size = directory;
    return 1;
}

} // namespace

int64_t ostrel_fs_locked_file_size(const char* path)
{
    if (!gFs || !path)
        return -1;
    LoadJob job{path, nullptr, 0, 0, false};
    return ostrel_fs_run_locked(&FileSizeLocked, LockDevice(path), 100, &job);
}

void* ostrel_fs_load_file(const char* path, size_t* size, unsigned allocationFlags)
{
    if (size)
        *size = 0;
    if (!gFs || !path)
        return nullptr;
    LoadJob job{path, nullptr, 0, allocationFlags, false};
    if (ostrel_fs_run_locked(&LoadFileLocked, LockDevice(path), 100, &job) != 1)
        return nullptr;
    if (size)
        *size = job.size;
    return job.buffer;
}

bool ostrel_fs_read_file(const char* path, void* buffer, size_t size)
{
    if (!gFs || !path || (!buffer && size))
        return false;
    LoadJob job{path, buffer, size, 0, false};
    return ostrel_fs_run_locked(&ReadFileLocked, LockDevice(path), 100, &job) == 1;
}

int ostrel_fs_load_files(const char* const* paths, void* const* buffers, const size_t* sizes, int count)
{
    int whole = 0;
    // A file that fails does not stop the others; the count returned tells how many were read
    // whole, but not which. A missing array gives 0.
    for (int i = 0; paths && buffers && sizes && i < count; ++i)
        whole += ostrel_fs_read_file(paths[i], buffers[i], sizes[i]) ? 1 : 0;
    return whole;
}

void* ostrel_fs_load_big_header(const char* path, unsigned allocationFlags, size_t* size)
{
    if (size)
        *size = 0;
    if (!gFs || !path)
        return nullptr;
    LoadJob job{path, nullptr, 0, allocationFlags, true};
    if (ostrel_fs_run_locked(&LoadBigHeaderLocked, LockDevice(path), 100, &job) != 1)
        return nullptr;
    if (size)
        *size = job.size;
    return job.buffer;
}

bool ostrel_fs_write_file(const char* path, const void* buffer, size_t size)
{
    if (!gFs || !path || (!buffer && size))
        return false;
    LoadJob job{path, const_cast<void*>(buffer), size, 0, false};
    return ostrel_fs_run_locked(&WriteFileLocked, LockDevice(path), 100, &job) == 1;
}

void ostrel_fs_free(void* block, size_t size)
{
    // The size must be the one the load returned, since the allocator is given it back. Null is
    // accepted, so the result of a failed load can be passed on unchecked.
    if (block)
        Allocator()->Free(block, size ? size : 1);
}
