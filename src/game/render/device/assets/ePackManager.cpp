/*
 * Streams entries out of pack files and keeps them reference-counted. LoadPack reads the start of
 * a file, finds and parses its header there and builds the entry index; RequestResources then
 * starts one read per entry not yet held, and PackEntryArrived unpacks the data, runs the hooks
 * and completes the request. Reads finish through callbacks, so the counts of pending reads on
 * pack and request decide when a wait ends or a callback runs. Request records and pack slots are
 * shared by all managers. An entry released during its read is freed on arrival.
 */
#include "game/render/device/assets/ePackManager.h"

#include "game/core/compress/bCompression.h"
#include "game/core/memory/MemoryQueries.h"
#include "game/core/memory/MemoryStartup.h"
#include "game/core/memory/SlotPool.h"
#include "game/core/memory/bMalloc.h"
#include "game/core/string/bSharedStringPool.h"
#include "game/core/string/bString.h"
#include "game/engine/services/DeferredCallbacks.h"
#include "game/engine/services/FileQueue.h"
#include "game/engine/services/QueuedFile.h"
#include "game/render/device/assets/TSMemoryPool.h"
#include "game/render/device/eRenderThread.h"
#include "host/DebugOutput.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <new>
#include <vector>

// Alive from LoadPack until the header (and its resident block) is complete.
struct eStreamingPackLoadRequest {
    uint32_t firstReadBytes = 0;
    eStreamingPackCallback callback = nullptr;
    void* userValue = nullptr;
    // Owned by this record. PackFirstRead frees it and sets it to null once the header has its own
    // block; on an earlier failure PackFinishHeader frees it.
    uint8_t* firstBuffer = nullptr;
    // Counts file bytes only, without the zeroed tail of the header block, so the parser never
    // takes padding for data.
    uint32_t headerBytesFromFile = 0;
};

namespace {

// A header that ends within these 32768 bytes is copied out of the first read; a longer or later
// one costs a second read.
constexpr uint32_t kPackFirstRead = 0x8000;
constexpr uint32_t kPackMinimumFileSize = 64;
constexpr int kStreamingPackSlots = 128;

// A request's in-flight reads are counted in a full int: a request of more than 255 entries
// must not wrap its count and call back early.
struct eStreamingPackRequest {
    uint8_t preferredPool = 0;
    int8_t fallbackPool = -1;
    uint8_t category = 0;
    uint8_t inUse = 0;
    // Reads still running plus, while RequestResources is starting them, one guard count. The
    // record is freed when this reaches zero.
    int32_t pendingReads = 0;
    // Sticky: one failed read or allocation makes the whole request report false, but the other
    // entries still load.
    bool failed = false;
    eStreamingRequestCallback callback = nullptr;
    void* argument = nullptr;
    eStreamingPackManager* manager = nullptr;
};

// A fixed array, so the pointers that reads in flight hold to their record stay valid until the
// last of them arrives.
eStreamingPackRequest gPackRequests[eStreamingPackManager::kRequestRecords];
// The one pool, besides pool 0, that may take the temporary read buffer of a compressed entry; see
// PackReadFlags.
int gCompressedEntryPool = 0;
SlotPool* gStreamingPackPool = nullptr;
void (*gBlockMovedHook)(void*, void*, uint32_t) = nullptr;

struct PackEntryRead {
    // Context of one entry read, allocated in PackLoadEntry and deleted first thing in
    // PackEntryArrived.
    eStreamingPackManager* manager;
    eStreamingPack* pack;
    eStreamingPackEntry* entry;
    eStreamingPackRequest* request;
    // Size of the whole allocation, alignment room included; in-place unpacking derives its
    // capacity from it.
    uint32_t bufferSize;
};

struct PackDeferredCall {
    eStreamingRequestCallback callback;
    void* argument;
    bool ok;
};

void PackMessage(const char* format, const char* a, uint32_t b = 0)
{
    // The format gets the string first and the number second, so a message with only a number
    // still needs a %s, which is fed "". Longer lines are cut to fit the array.
    char line[320];
    std::snprintf(line, sizeof line, format, a ? a : "", b);
    host::DebugOutput(line);
}

uint32_t PackU32(const uint8_t* p)
{
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

uint8_t* PackAligned(void* p)
{
    // Rounds up to the next multiple of 128: 0x1010 becomes 0x1080, and 0x1080 stays. entry->data
    // holds the unrounded address that bFree needs, so reads and hooks apply this each time.
    const uintptr_t a = reinterpret_cast<uintptr_t>(p);
    return reinterpret_cast<uint8_t*>((a + eStreamingPackManager::kAlignment - 1) &
                                      ~uintptr_t(eStreamingPackManager::kAlignment - 1));
}

// Only the low five bits, the pool number, matter here. The comparison is strict: a size equal to
// the largest free block does not fit.
bool PackFits(uint64_t size, uint32_t flags) { return int64_t(size) < bLargestMallocSize(int(flags & 0x1F)); }

void PackMarkLoading(void* buffer)
{
    // Blocks outside the streaming pool carry no mark. The callback given here lets the pool
    // report a move, so that the entry's data pointer can follow its block.
    TSMemoryPool* pool = TSMemoryPool::Instance();
    if (pool && pool->Contains(buffer))
        pool->SetLoadingMark(buffer, eOnStreamingBlockMoved);
}

void PackMarkLoaded(void* buffer)
{
    TSMemoryPool* pool = TSMemoryPool::Instance();
    if (pool && pool->Contains(buffer))
        pool->SetLoadedMark(buffer);
}

// ---- the default file access: the game's queued files ----
class QueuedPackFiles final : public IStreamingPackFiles {
public:
    int64_t FileSize(const char* name) override
    {
        // The file is opened only to be measured; -1 tells LoadPack that it does not exist, which
        // it treats as a quiet failure without a message.
        IFileQueueDevice& device = GetFileQueueDevice();
        void* file = device.Open(name);
        if (!file)
            return -1;
        const int64_t size = device.Size(file);
        device.Close(file);
        return size;
    }
    void Read(const char* name, uint32_t offset, uint32_t size, void* destination, ReadDone done,
              void* context) override
    {
        struct Ctx {
            ReadDone done;
            void* context;
        };
        auto* ctx = new Ctx{done, context};
        // A refused read completes at once with status 1.
        QueueFileRead(
            destination, name, offset, size,
            [](void* argument, int32_t status) {
                auto* c = static_cast<Ctx*>(argument);
                // The context is copied and deleted before the call, so nothing is left to release
                // once done has run.
                const Ctx copy = *c;
                delete c;
                copy.done(copy.context, status == 0);
            },
            ctx);
    }
    bool Defer(Deferred fn, void* argument) override { return AddDeferredCallback(fn, argument, false); }
    void* StartResident(const char* name, uint32_t offset, uint32_t size, int category, Deferred done,
                        void* context) override
    {
        struct Ctx {
            Deferred done;
            void* context;
        };
        auto* ctx = new Ctx{done, context};
        QueuedFile* file = LoadResourceFile(
            name, 6, 0, category,
            [](QueuedFile*, void* user) {
                auto* c = static_cast<Ctx*>(user);
                const Ctx copy = *c;
                delete c;
                copy.done(copy.context);
            },
            ctx, offset, size);
        // Without a file the context is freed here and done is reported at once, so the pack's
        // header still becomes ready.
        if (!file) {
            delete ctx;
            done(context);
        }
        return file;
    }
    void FreeResident(void* handle) override
    {
        if (handle)
            WaitForResourceFile(static_cast<QueuedFile*>(handle));
    }
    void Service() override { ServiceQueuedFiles(); }
    void Sleep(uint32_t milliseconds) override { GetFileQueueDevice().Sleep(milliseconds); }
};

QueuedPackFiles gQueuedPackFiles;
// Never null: eSetStreamingPackFiles puts the queued files back when it is given null.
IStreamingPackFiles* gPackFiles = &gQueuedPackFiles;

void PackRunDeferredCall(void* argument)
{
    auto* call = static_cast<PackDeferredCall*>(argument);
    const PackDeferredCall copy = *call;
    delete call;
    copy.callback(copy.argument, copy.ok);
}

// Queues callback(argument, ok) for the next service; runs it now when it cannot be queued.
void PackDeferCompletion(eStreamingRequestCallback callback, void* argument, bool ok)
{
    if (!callback)
        return;
    // The call record lives on the heap because it outlives this function when it is queued;
    // PackRunDeferredCall deletes it on either path.
    auto* call = new PackDeferredCall{callback, argument, ok};
    if (!gPackFiles->Defer(PackRunDeferredCall, call))
        PackRunDeferredCall(call);
}

void PackFinishHeader(eStreamingPack* pack)
{
    pack->headerReady = 1;
    eStreamingPackLoadRequest* request = pack->loadRequest;
    // The request is detached and everything needed is copied out before it is deleted. The
    // callback comes last, when the pack is already marked ready, and it also runs for a failed
    // header, so the caller has to ask IsPackLoaded which of the two happened.
    pack->loadRequest = nullptr;
    if (request) {
        bFree(request->firstBuffer);
        const eStreamingPackCallback callback = request->callback;
        void* userValue = request->userValue;
        delete request;
        if (callback)
            callback(userValue);
    }
}

void PackFailHeader(eStreamingPack* pack, const char* why)
{
    char line[320];
    std::snprintf(line, sizeof line, "eStreamingPackManager: pack \"%s\" has no usable header: %s\n",
                  pack->name ? pack->name : "", why);
    host::DebugOutput(line);
    // The pack stays linked and keeps its references: a later LoadPack of the same name returns
    // this failed pack without a new attempt, until UnloadPack has dropped the last reference.
    pack->headerFailed = true;
    delete[] pack->entries;
    pack->entries = nullptr;
    pack->entryCount = 0;
    PackFinishHeader(pack);
}

void PackResidentDone(void* context) { PackFinishHeader(static_cast<eStreamingPack*>(context)); }

void PackParseHeader(eStreamingPack* pack)
{
    eStreamingPackManager* m = pack->manager;
    eStreamingPackHeaderInfo info;
    info.fileName = pack->name;
    info.headerBlock = pack->headerBuffer;
    // The parser sees only bytes that came from the file, though the block itself is a little
    // larger.
    info.headerSize = pack->loadRequest ? pack->loadRequest->headerBytesFromFile : 0;
    info.fileSize = pack->fileSize;
    if (!m->parseHeader || !m->parseHeader(info)) {
        PackFailHeader(pack, "the header was refused");
        return;
    }
    // The index must lie inside the header block.
    const uint8_t* block = pack->headerBuffer;
    // An index pointer at the very end of the block passes here, with zero bytes behind it; a
    // positive count is then left for the decoder to refuse.
    if (info.indexCount < 0 || (info.indexCount > 0 && !info.index) ||
        (info.index && (info.index < block || info.index > block + info.headerSize))) {
        PackFailHeader(pack, "its index lies outside the header");
        return;
    }
    const size_t indexBytes = info.index ? size_t(block + info.headerSize - info.index) : 0;
    auto* entries = info.indexCount > 0 ? new eStreamingPackEntry[size_t(info.indexCount)] : nullptr;
    if (info.indexCount > 0 &&
        !eDecodeStreamingPackEntries(info.index, indexBytes, info.indexCount, pack->fileSize, entries)) {
        // The array is not yet stored in the pack, so PackFailHeader would not free it.
        delete[] entries;
        PackFailHeader(pack, "its index is short, unsorted or points outside the file");
        return;
    }
    pack->entries = entries;
    pack->entryCount = info.indexCount;
    pack->headerObject = info.headerObject;
    pack->headerExtra = info.headerExtra;
    if (info.residentSize != 0) {
        // Subtracting from the file size instead of adding offset and size keeps the test free of
        // 32-bit overflow.
        if (info.residentOffset > pack->fileSize || info.residentSize > pack->fileSize - info.residentOffset) {
            PackFailHeader(pack, "its resident block lies outside the file");
            return;
        }
        // The header is not ready yet: PackResidentDone finishes it once the block is in, so
        // waiting for the pack also waits for this.
        pack->residentFile = gPackFiles->StartResident(pack->name, info.residentOffset, info.residentSize,
                                                       pack->category, PackResidentDone, pack);
        return;
    }
    PackFinishHeader(pack);
}

void PackHeaderRead(void* context, bool ok)
{
    auto* pack = static_cast<eStreamingPack*>(context);
    if (!ok) {
        PackFailHeader(pack, "the header read failed");
        return;
    }
    PackParseHeader(pack);
}

void PackFirstRead(void* context, bool ok)
{
    auto* pack = static_cast<eStreamingPack*>(context);
    eStreamingPackLoadRequest* request = pack->loadRequest;
    if (!ok) {
        PackFailHeader(pack, "the first read failed");
        return;
    }
    eStreamingPackLocateInfo locate;
    locate.firstRead = request->firstBuffer;
    locate.firstReadSize = request->firstReadBytes;
    locate.fileSize = pack->fileSize;
    // A manager without a rule of its own gets the standard one.
    bool (*rule)(eStreamingPackLocateInfo&) = pack->manager->locateHeader ? pack->manager->locateHeader
                                                                           : eLocatePackHeader;
    // The header chunk itself (its payload + 8 bytes) must lie in the file.
    if (!rule(locate) || locate.headerSize < 16 || locate.headerOffset >= pack->fileSize ||
        locate.headerSize - 8 > pack->fileSize - locate.headerOffset) {
        PackFailHeader(pack, "no header chunk");
        return;
    }
    // headerSize is the chunk plus 8 bytes, and those 8 may lie past the end of the file. With
    // 1000 bytes, the chunk at 136 and a payload of 856, headerSize is 872 but only 864 bytes can
    // be read.
    const uint32_t fromFile = std::min<uint32_t>(locate.headerSize, pack->fileSize - locate.headerOffset);
    // The pack's own header pool is used only if it is not 0 and has a large enough block;
    // otherwise the header goes to pool 0.
    uint32_t flags = 0x2000;
    if (pack->headerPool != 0 && PackFits(locate.headerSize, 0x2040u | pack->headerPool))
        flags = 0x2040u | pack->headerPool;
    pack->headerBuffer = static_cast<uint8_t*>(bMalloc(locate.headerSize, flags, pack->category));
    if (!pack->headerBuffer) {
        PackFailHeader(pack, "no memory for the header");
        return;
    }
    // Clears the tail that the file may not fill, so it reads as zeros.
    std::memset(pack->headerBuffer, 0, locate.headerSize);
    pack->headerSize = int32_t(locate.headerSize);
    request->headerBytesFromFile = fromFile;
    // The sum is made in 64 bits so that a large offset cannot wrap and pass for one inside the
    // first read.
    if (uint64_t(locate.headerOffset) + fromFile <= request->firstReadBytes) {
        std::memcpy(pack->headerBuffer, request->firstBuffer + locate.headerOffset, fromFile);
        bFree(request->firstBuffer);
        request->firstBuffer = nullptr;
        PackParseHeader(pack);
        return;
    }
    bFree(request->firstBuffer);
    request->firstBuffer = nullptr;
    gPackFiles->Read(pack->name, locate.headerOffset, fromFile, pack->headerBuffer, PackHeaderRead, pack);
}

// Resets the record to its defaults, which clears inUse and so makes it available to the next
// request.
void PackFreeRequest(eStreamingPackRequest* request) { *request = eStreamingPackRequest{}; }

void PackUncount(eStreamingPackManager* m, eStreamingPack* pack, eStreamingPackEntry* entry)
{
    // Undoes the counting of PackLoadEntry and, for a loaded entry, of PackEntryArrived.
    // entry->loaded must still have its old value here, so callers clear it afterwards.
    --pack->requestedCount;
    pack->requestedBytes -= entry->storedSize;
    if (entry->loaded) {
        --m->loadedCount;
        m->loadedBytes -= entry->storedSize;
    }
}

// Frees an entry's data (the unloading hook first, when the loaded hook ran) and uncounts it.
void PackUnloadEntry(eStreamingPackManager* m, eStreamingPack* pack, eStreamingPackEntry* entry)
{
    // The hook runs while the data are still in place. An entry whose read or unpacking failed
    // never had the loaded hook, so it gets no unloading hook either.
    if (entry->loaded && m->onEntryUnloading)
        m->onEntryUnloading(PackAligned(entry->data), entry, pack);
    PackUncount(m, pack, entry);
    entry->loaded = false;
    bFree(entry->data);
    entry->data = nullptr;
}

// Unpacks or marks an arrived entry; false when its data cannot be used.
bool PackPrepareArrived(eStreamingPackRequest* request, eStreamingPackEntry* entry, uint32_t bufferSize)
{
    uint8_t* read = PackAligned(entry->data);
    // Capacity behind the rounded address: an 1128-byte buffer at 0x1010 loses 112 bytes to
    // alignment and leaves 1016.
    const size_t readCapacity = bufferSize - size_t(read - static_cast<uint8_t*>(entry->data));
    if (entry->flags & eStreamingPackEntry::kCompressedInPlace) {
        const bool ok = bDecompressChunksInPlace(read, readCapacity, entry->unpackedSize) != 0;
        PackMarkLoaded(entry->data);
        return ok;
    }
    if (entry->flags & eStreamingPackEntry::kCompressed) {
        // The unpacked copy gets its own block with its own alignment room. The size is 64 bits
        // wide because the sum could pass 32 bits, and bMalloc is not called for such a size.
        const uint64_t size = uint64_t(entry->unpackedSize) + eStreamingPackManager::kAlignment;
        const int preferred = request ? request->preferredPool : 0;
        const int fallback = request ? request->fallbackPool : -1;
        uint32_t flags = 0x2000u | uint32_t(preferred);
        // The pools are tried in order: preferred, fallback, then pool 0 without asking whether it
        // fits.
        if (!PackFits(size, flags))
            flags = (fallback >= 0 && PackFits(size, 0x2000u | uint32_t(fallback))) ? 0x2000u | uint32_t(fallback)
                                                                                    : 0x2000u;
        void* unpacked = size < 0xFFFFFFFFull ? bMalloc(size_t(size), flags, request ? request->category : 0)
                                              : nullptr;
        if (!unpacked) {
            PackMarkLoaded(entry->data);
            return false;
        }
        PackMarkLoaded(unpacked);
        const uint32_t got = bDecompress(read, entry->storedSize, PackAligned(unpacked), entry->unpackedSize);
        // A short result counts as failure. The entry then keeps its packed block, so entry->data
        // still names memory that a later release frees.
        if (got != entry->unpackedSize || got == 0) {
            bFree(unpacked);
            PackMarkLoaded(entry->data);
            return false;
        }
        // The packed bytes are no longer needed; from here on the entry owns the unpacked block.
        bFree(entry->data);
        entry->data = unpacked;
        return true;
    }
    PackMarkLoaded(entry->data);
    return true;
}

void PackEntryArrived(void* context, bool ok)
{
    PackEntryRead read = *static_cast<PackEntryRead*>(context);
    delete static_cast<PackEntryRead*>(context);
    eStreamingPackManager* m = read.manager;
    eStreamingPack* pack = read.pack;
    eStreamingPackEntry* entry = read.entry;
    // Packs with recent traffic move to the front, where the list searches begin.
    m->MoveToFront(pack);
    entry->flags &= uint8_t(~eStreamingPackEntry::kReadInFlight);
    if (entry->flags & eStreamingPackEntry::kUnloadOnArrival) {
        // Released while reading: freed now, without the loaded or unloading hook.
        entry->flags &= uint8_t(~eStreamingPackEntry::kUnloadOnArrival);
        PackMarkLoaded(entry->data);
        // Loaded was never set for this entry, so only the requested counts go down.
        PackUncount(m, pack, entry);
        bFree(entry->data);
        entry->data = nullptr;
    } else if (ok) {
        ok = PackPrepareArrived(read.request, entry, read.bufferSize);
        if (ok) {
            // Loaded and its counts are set before the hook, so the hook sees the entry in its
            // final state.
            entry->loaded = true;
            ++m->loadedCount;
            m->loadedBytes += entry->storedSize;
            if (m->onEntryLoaded)
                m->onEntryLoaded(PackAligned(entry->data), entry, pack);
        }
    } else {
        // A failed read keeps its buffer and reference, without the loaded hook.
        PackMarkLoaded(entry->data);
    }
    // Lowered only after the hooks and the unpacking, so PackWaitFor cannot see the pack as idle
    // while its entry is still being handled.
    --pack->pendingReads;
    if (eStreamingPackRequest* request = read.request) {
        if (!ok)
            request->failed = true;
        if (--request->pendingReads == 0) {
            const eStreamingRequestCallback callback = request->callback;
            void* argument = request->argument;
            const bool allOk = !request->failed;
            // The record is freed before the callback runs, so a new request made from the
            // callback can already use it.
            PackFreeRequest(request);
            if (callback)
                callback(argument, allOk);
        }
    }
}

struct PackListed {
    eStreamingPack* pack;
    eStreamingPackEntry* entry;
    int packOrder;
};

// The entries of the hashes that a ready pack holds, grouped by pack (in order of first
// appearance) and in ascending file offset within each pack.
std::vector<PackListed> PackCollect(eStreamingPackManager* m, const uint32_t* hashes, int count)
{
    std::vector<PackListed> list;
    std::vector<eStreamingPack*> order;
    if (!hashes || count <= 0)
        return list;
    list.reserve(size_t(count));
    for (int i = 0; i < count; ++i) {
        // A hash that no pack holds is dropped without failing the request, so success says
        // nothing about unknown hashes.
        eStreamingPack* pack = m->FindPackContaining(hashes[i]);
        if (!pack)
            continue;
        eStreamingPackEntry* entry = pack->FindEntry(hashes[i]);
        auto it = std::find(order.begin(), order.end(), pack);
        const int packOrder = int(it - order.begin());
        if (it == order.end())
            order.push_back(pack);
        // A repeated hash is listed again on purpose: the second listing adds a second reference
        // in PackLoadEntry, which ReleaseResources takes back when given the same list.
        list.push_back({pack, entry, packOrder});
    }
    // Orders the reads to move forward through each file. If A is in P at 900, B in Q at 100 and C
    // in P at 300, the hashes A, B, C come out as C, A, B.
    std::stable_sort(list.begin(), list.end(), [](const PackListed& a, const PackListed& b) {
        if (a.packOrder != b.packOrder)
            return a.packOrder < b.packOrder;
        return a.entry->fileOffset < b.entry->fileOffset;
    });
    return list;
}

uint32_t PackReadFlags(const eStreamingPackEntry& entry, int preferred, int fallback, uint64_t size)
{
    const bool compressed = (entry.flags & eStreamingPackEntry::kCompressed) != 0;
    uint32_t flags;
    // With 7 as the compressed pool, a compressed entry that prefers 7 gets 0x2047 and one that
    // prefers 5 gets 0x2040; an uncompressed one that prefers 5 gets 0x2005. The preference still
    // applies to the compressed entry later, when its unpacked block is allocated.
    if (compressed)
        flags = 0x2040u | uint32_t(preferred == gCompressedEntryPool ? preferred : 0);
    else
        flags = 0x2000u | uint32_t(preferred & 0x1F);
    if (!PackFits(size, flags)) {
        // Only uncompressed entries try the fallback pool. The last resort is pool 0, chosen
        // without a size check, so bMalloc can still return null.
        if (fallback >= 0 && !compressed && PackFits(size, 0x2040u | uint32_t(fallback)))
            flags = 0x2040u | uint32_t(fallback);
        else
            flags = 0x2000u;
    }
    return flags;
}

uint64_t PackReadBufferSize(const eStreamingPackEntry& entry)
{
    // The read lands at the buffer aligned up to 128: room for the alignment is always kept, and an
    // in-place entry's buffer also holds its stored bytes.
    uint64_t size = entry.storedSize;
    if (entry.flags & eStreamingPackEntry::kCompressedInPlace)
        size = std::max<uint64_t>(entry.unpackedSize, entry.storedSize);
    return size + eStreamingPackManager::kAlignment;
}

void PackLoadEntry(eStreamingPackManager* m, eStreamingPackRequest* request, eStreamingPack* pack,
                   eStreamingPackEntry* entry)
{
    // Already referenced, so no second read. If that first read is still running, this request
    // does not wait for it and may complete earlier.
    if (entry->refCount != 0) {
        ++entry->refCount;
        return;
    }
    if (entry->flags & eStreamingPackEntry::kReadInFlight) {
        // Released while reading: keep it after all (it is still counted as requested). This
        // request does not wait for the read.
        entry->flags &= uint8_t(~eStreamingPackEntry::kUnloadOnArrival);
        entry->refCount = 1;
        return;
    }
    const uint64_t size = PackReadBufferSize(*entry);
    const uint32_t flags = PackReadFlags(*entry, request->preferredPool, request->fallbackPool, size);
    void* buffer = size < 0xFFFFFFFFull ? bMalloc(size_t(size), flags, request->category) : nullptr;
    // The reference and the requested counts are taken even when the allocation failed, because a
    // later release goes through PackUncount and must find them.
    entry->refCount = 1;
    ++pack->requestedCount;
    pack->requestedBytes += entry->storedSize;
    if (!buffer) {
        // Treated as a failed read: referenced, without data or hooks.
        PackMessage("eStreamingPackManager: no memory for entry %s0x%08x\n", "", entry->hash);
        request->failed = true;
        return;
    }
    // Buffer, counts and flag are all set before Read is called, because a refused read completes
    // inside that call and PackEntryArrived relies on them.
    entry->data = buffer;
    PackMarkLoading(buffer);
    ++pack->pendingReads;
    ++request->pendingReads;
    entry->flags |= eStreamingPackEntry::kReadInFlight;
    auto* read = new PackEntryRead{m, pack, entry, request, uint32_t(size)};
    gPackFiles->Read(pack->name, entry->fileOffset, entry->storedSize, PackAligned(buffer), PackEntryArrived, read);
}

void PackWaitFor(eStreamingPack* pack)
{
    while (!pack->headerReady || pack->pendingReads > 0) {
        // Reads complete only while the file queue is served, so a plain sleep would never end the
        // wait. The second test skips the pause when this service was enough.
        gPackFiles->Service();
        if (!pack->headerReady || pack->pendingReads > 0)
            gPackFiles->Sleep(8);
    }
}

bool PackNameIs(const eStreamingPack* pack, const char* name) { return bStrICmp(pack->name, name) == 0; }

void PackLink(eStreamingPackManager* m, eStreamingPack* pack, bool front)
{
    if (!m->packs) {
        m->packs = pack;
        pack->next = pack->prev = nullptr;
        return;
    }
    if (front) {
        pack->prev = nullptr;
        pack->next = m->packs;
        m->packs->prev = pack;
        m->packs = pack;
        return;
    }
    // New packs go to the back, so the first of several packs holding the same hash is found first
    // until a lookup reorders the list.
    eStreamingPack* last = m->packs;
    while (last->next)
        last = last->next;
    last->next = pack;
    pack->prev = last;
    pack->next = nullptr;
}

void PackUnlink(eStreamingPackManager* m, eStreamingPack* pack)
{
    if (pack->prev)
        pack->prev->next = pack->next;
    else
        m->packs = pack->next;
    if (pack->next)
        pack->next->prev = pack->prev;
    // Cleared links let PackLink insert the pack again, as MoveToFront does.
    pack->next = pack->prev = nullptr;
}

eStreamingPackManager MakeManager(const char* name, bool (*parse)(eStreamingPackHeaderInfo&))
{
    eStreamingPackManager m;
    m.name = name;
    m.locateHeader = eLocatePackHeader;
    m.parseHeader = parse;
    return m;
}

} // namespace

void eSetStreamingPackFiles(IStreamingPackFiles* files) { gPackFiles = files ? files : &gQueuedPackFiles; }
IStreamingPackFiles& eGetStreamingPackFiles() { return *gPackFiles; }

eStreamingPackManager& eSolidPackManager()
{
    // Built on first use, so it does not depend on the order in which globals of other files are
    // constructed.
    static eStreamingPackManager manager = MakeManager("SolidPackManager", eParseSolidPackIndex);
    return manager;
}

eStreamingPackManager& eTexturePackManager()
{
    static eStreamingPackManager manager = MakeManager("TexturePackManager", eParseTexturePackIndex);
    return manager;
}

void eSetCompressedEntryPool(int pool) { gCompressedEntryPool = pool & 0x1F; }
int eGetCompressedEntryPool() { return gCompressedEntryPool; }
void eSetStreamingBlockMovedHook(void (*hook)(void*, void*, uint32_t)) { gBlockMovedHook = hook; }

int eStreamingRequestsInUse()
{
    int n = 0;
    for (const eStreamingPackRequest& r : gPackRequests)
        n += r.inUse ? 1 : 0;
    return n;
}

SlotPool* eCreateStreamingPackPool()
{
    // Created once and then kept. Every manager takes its packs from this pool, so the 128 slots
    // limit all of them together.
    if (!gStreamingPackPool) {
        gStreamingPackPool = bNewSlotPool(int(sizeof(eStreamingPack)), kStreamingPackSlots, "eStreamingPackSlotPool",
                                          0, 0);
        if (gStreamingPackPool)
            gStreamingPackPool->flags = SlotPool::kFlagZeroSlots; // a fixed count: it does not grow
    }
    return gStreamingPackPool;
}

void eCreateStreamingPools()
{
    // The request records are cleared for a start with nothing loading; a record still in use is
    // a load in flight whose reads will call back into it, so it is kept.
    for (eStreamingPackRequest& r : gPackRequests)
        if (!r.inUse)
            PackFreeRequest(&r);
    eCreateStreamingPackPool();
}

bool eLocatePackHeader(eStreamingPackLocateInfo& info)
{
    const uint8_t* bytes = info.firstRead;
    const uint32_t n = info.firstReadSize;
    if (!bytes || n < 16)
        return false;
    // The chunk at offset 8 (normally an alignment chunk) is stepped over.
    const uint32_t firstId = PackU32(bytes + 8);
    // The chunk is skipped by its 8-byte head plus its payload: a size of 120 gives a step of 128
    // and a header at 136.
    uint64_t step = uint64_t(8) + PackU32(bytes + 12);
    if (firstId == kAlignmentChunkId) {
        if (n < 20)
            return false;
        // For an alignment chunk the first payload word is the step itself, counted from the
        // chunk's start: 120 puts the header at 128. Reading it takes 20 bytes.
        step = PackU32(bytes + 16);
    }
    const uint64_t at = 8 + step;
    // A step below 8 would land inside the chunk's own head. The header's id and size must also
    // lie in the first read, though its payload need not.
    if (step < 8 || at + 8 > n)
        return false;
    // Payload plus the 8-byte chunk head plus 8 spare bytes, which PackFirstRead allows to lie
    // beyond the end of the file.
    const uint64_t blockSize = uint64_t(PackU32(bytes + at + 4)) + 16;
    if (blockSize > 0xFFFFFFFFull || at >= info.fileSize)
        return false;
    info.headerOffset = uint32_t(at);
    info.headerSize = uint32_t(blockSize);
    return true;
}

namespace {
// The payload of the header chunk at the start of the block, cut to the bytes present.
const uint8_t* PackHeaderPayload(const eStreamingPackHeaderInfo& info, uint32_t id, uint32_t* size)
{
    // Fewer than 8 bytes would make the subtraction below wrap to a huge size.
    if (!info.headerBlock || info.headerSize < 8 || PackU32(info.headerBlock) != id)
        return nullptr;
    *size = std::min<uint32_t>(PackU32(info.headerBlock + 4), info.headerSize - 8);
    return info.headerBlock + 8;
}
} // namespace

bool eParseSolidPackIndex(eStreamingPackHeaderInfo& info)
{
    uint32_t size = 0;
    const uint8_t* payload = PackHeaderPayload(info, kSolidPackHeaderChunkId, &size);
    if (!payload)
        return false;
    uint32_t entriesSize = 0;
    const uint8_t* entries = eFindChunk(payload, size, kSolidPackEntriesChunkId, &entriesSize);
    if (!entries)
        return false;
    info.index = entries;
    // Whole entries only; a remainder shorter than one entry is ignored.
    info.indexCount = int32_t(entriesSize / kStreamingPackEntryFileSize);
    uint32_t recordSize = 0;
    if (const uint8_t* record = eFindChunk(payload, size, kSolidListRecordChunkId, &recordSize)) {
        // The record is optional and read only as far as its length allows. Its count may lower
        // the number of entries, say from 40 to 35, but one that is negative or above what the
        // chunk holds refuses the header.
        if (recordSize >= 16) {
            const int32_t count = int32_t(PackU32(record + 12));
            if (count < 0 || count > info.indexCount)
                return false;
            info.indexCount = count;
        }
        // Without these words residentSize keeps the value it came with, and PackParseHeader
        // starts a resident load only when it is not 0.
        if (recordSize >= 112) {
            info.residentOffset = PackU32(record + 104);
            info.residentSize = PackU32(record + 108);
        }
    }
    return true;
}

bool eParseTexturePackIndex(eStreamingPackHeaderInfo& info)
{
    uint32_t size = 0;
    const uint8_t* payload = PackHeaderPayload(info, kTexturePackHeaderChunkId, &size);
    if (!payload)
        return false;
    uint32_t entriesSize = 0;
    const uint8_t* entries = eFindChunk(payload, size, kTexturePackEntriesChunkId, &entriesSize);
    if (!entries)
        return false;
    info.index = entries;
    info.indexCount = int32_t(entriesSize / kStreamingPackEntryFileSize);
    return true;
}

// ---- the manager ----

void eStreamingPackManager::MoveToFront(eStreamingPack* pack)
{
    if (pack && packs != pack) {
        PackUnlink(this, pack);
        PackLink(this, pack, true);
    }
}

eStreamingPack* eStreamingPackManager::FindPack(const char* fileName)
{
    for (eStreamingPack* p = packs; p; p = p->next)
        if (PackNameIs(p, fileName)) {
            // Moving the pack changes its links, so the walk must end here and not step on to
            // p->next.
            MoveToFront(p);
            return p;
        }
    return nullptr;
}

eStreamingPack* eStreamingPackManager::FindPackContaining(uint32_t hash)
{
    // Packs with no index yet, or with a failed header, have no entries and are passed over.
    for (eStreamingPack* p = packs; p; p = p->next)
        if (p->entries && p->FindEntry(hash)) {
            MoveToFront(p);
            return p;
        }
    return nullptr;
}

eStreamingPackEntry* eStreamingPackManager::FindEntry(uint32_t hash)
{
    // Unlike FindPackContaining this leaves the list order alone.
    for (eStreamingPack* p = packs; p; p = p->next)
        if (p->entries)
            if (eStreamingPackEntry* e = p->FindEntry(hash))
                return e;
    return nullptr;
}

eStreamingPack* eStreamingPackManager::LoadPack(const char* fileName, eStreamingPackCallback callback,
                                                void* userValue, int headerPool, int category)
{
    if (!fileName)
        return nullptr;
    // A second load of the same file only adds a reference, which needs its own UnloadPack.
    if (eStreamingPack* pack = FindPack(fileName)) {
        ++pack->refCount;
        return pack;
    }
    const int64_t fileSize = gPackFiles->FileSize(fileName);
    if (fileSize < 0)
        return nullptr;
    // 64 bytes are refused and 65 accepted; the upper limit exists because offsets and sizes in a
    // pack are 32 bits wide.
    if (fileSize <= kPackMinimumFileSize || fileSize > 0xFFFFFFFFll) {
        PackMessage("eStreamingPackManager: \"%s\" is too small or too large to be a pack\n", fileName);
        return nullptr;
    }
    SlotPool* pool = eCreateStreamingPackPool();
    void* slot = pool ? pool->Malloc() : nullptr;
    if (!slot) {
        PackMessage("eStreamingPackManager: no pack slot for \"%s\"\n", fileName);
        return nullptr;
    }
    auto* pack = new (slot) eStreamingPack();
    pack->manager = this;
    pack->name = bAllocateSharedString(fileName);
    // Records which allocator owns the name, since UnloadPack must release it the same way.
    pack->nameShared = pack->name != nullptr;
    if (!pack->name) {
        const size_t n = std::strlen(fileName);
        char* copy = new char[n + 1];
        std::memcpy(copy, fileName, n + 1);
        pack->name = copy;
    }
    pack->headerPool = uint16_t(headerPool & 0x1F);
    pack->category = uint8_t(category);
    pack->refCount = 1;
    pack->fileSize = uint32_t(fileSize);
    auto* request = new eStreamingPackLoadRequest;
    request->callback = callback;
    request->userValue = userValue;
    pack->loadRequest = request;
    // Linked before the first read starts, so that a read that completes at once finds a pack that
    // lookups and waits can already see.
    PackLink(this, pack, false);
    ++packCount;

    request->firstReadBytes = std::min<uint32_t>(pack->fileSize, kPackFirstRead);
    request->firstBuffer = static_cast<uint8_t*>(bMalloc(request->firstReadBytes, 0x2040, category));
    if (!request->firstBuffer) {
        // This runs the callback before LoadPack returns. The caller still gets a pack, with a
        // failed header, and still has to unload it.
        PackFailHeader(pack, "no memory for the first read");
        return pack;
    }
    gPackFiles->Read(pack->name, 0, request->firstReadBytes, request->firstBuffer, PackFirstRead, pack);
    return pack;
}

int eStreamingPackManager::UnloadPack(const char* fileName)
{
    eStreamingPack* pack = FindPack(fileName);
    if (!pack)
        return 0;
    // Only the last reference goes on to free the pack; until then entries and header stay as they
    // are.
    if (--pack->refCount > 0)
        return 1;
    // A pack is freed only once nothing is reading into it.
    PackWaitFor(pack);
    // Must come before the index is deleted, because the entries' data can be reached only through
    // it. It finds the pack by name, so the pack has to be linked still.
    UnloadAllEntries(fileName);
    PackWaitFor(pack);
    // The hook runs while header and index still exist, and only for a pack whose header was
    // usable.
    if (!pack->headerFailed && onPackUnloading)
        onPackUnloading(pack);
    PackUnlink(this, pack);
    bFree(pack->headerBuffer);
    if (pack->residentFile)
        gPackFiles->FreeResident(pack->residentFile);
    delete[] pack->entries;
    if (pack->nameShared)
        bFreeSharedString(pack->name);
    else
        delete[] pack->name;
    // The pack was built by placement new in a pool slot, so it is destroyed by hand and its slot
    // returned.
    pack->~eStreamingPack();
    gStreamingPackPool->Free(pack);
    --packCount;
    return 1;
}

void eStreamingPackManager::RequestResources(const uint32_t* hashes, int count, eStreamingRequestCallback callback,
                                             void* argument, int preferredPool, int fallbackPool, int category)
{
    eStreamingPackRequest* request = nullptr;
    for (eStreamingPackRequest& r : gPackRequests)
        if (!r.inUse) {
            request = &r;
            break;
        }
    if (!request) {
        PackMessage("eStreamingPackManager: all %s64 request records are busy; the request fails\n", "");
        // The caller is told of the failure through the callback, normally at a later service and
        // not from inside this call.
        PackDeferCompletion(callback, argument, false);
        return;
    }
    request->inUse = 1;
    request->preferredPool = uint8_t(preferredPool & 0x1F);
    // Any negative value means no fallback; it is stored as -1 because the mask would turn it into
    // a real pool number.
    request->fallbackPool = int8_t(fallbackPool < 0 ? -1 : (fallbackPool & 0x1F));
    request->category = uint8_t(category);
    request->callback = callback;
    request->argument = argument;
    request->manager = this;
    request->failed = false;
    // The guard count keeps the record alive while the reads are being started.
    request->pendingReads = 1;
    for (const PackListed& item : PackCollect(this, hashes, count))
        PackLoadEntry(this, request, item.pack, item.entry);
    // Reaches zero here when nothing had to be read or each read has already completed. Otherwise
    // the last PackEntryArrived frees the record and runs the callback.
    if (--request->pendingReads == 0) {
        const bool ok = !request->failed;
        PackFreeRequest(request);
        PackDeferCompletion(callback, argument, ok);
    }
}

void eStreamingPackManager::ReleaseResource(uint32_t hash, eStreamingPack* pack)
{
    // With no pack given, the first one holding the hash is taken. UnloadAllEntries passes its
    // pack, as another one might hold the same hash.
    if (!pack)
        pack = FindPackContaining(hash);
    if (!pack || !pack->entries)
        return;
    eStreamingPackEntry* entry = pack->FindEntry(hash);
    if (!entry || entry->refCount == 0)
        return;
    if (--entry->refCount > 0)
        return;
    // The render thread must be done with the data before the unloading hook and bFree take them
    // away.
    eWaitForRenderThread();
    if (entry->flags & eStreamingPackEntry::kReadInFlight)
        entry->flags |= eStreamingPackEntry::kUnloadOnArrival;
    else
        PackUnloadEntry(this, pack, entry);
}

void eStreamingPackManager::ReleaseResources(const uint32_t* hashes, int count)
{
    for (int i = 0; hashes && i < count; ++i)
        if (hashes[i] != 0)
            ReleaseResource(hashes[i], nullptr);
}

bool eStreamingPackManager::IsLoading(const char* fileName)
{
    // A null name asks about all packs. A name that is not in the list counts as not loading, so
    // WaitUntilLoaded returns at once for it.
    for (eStreamingPack* p = packs; p; p = p->next)
        if ((!fileName || PackNameIs(p, fileName)) && (!p->headerReady || p->pendingReads > 0))
            return true;
    return false;
}

void eStreamingPackManager::WaitUntilLoaded(const char* fileName)
{
    while (IsLoading(fileName)) {
        gPackFiles->Sleep(8);
        gPackFiles->Service();
    }
}

bool eStreamingPackManager::IsPackLoaded(const char* fileName)
{
    for (eStreamingPack* p = packs; p; p = p->next)
        if (PackNameIs(p, fileName))
            return p->headerReady != 0 && !p->headerFailed;
    return false;
}

void eStreamingPackManager::UnloadAllEntries(const char* fileName)
{
    eStreamingPack* pack = FindPack(fileName);
    if (!pack || !pack->entries)
        return;
    for (int i = 0; i < pack->entryCount; ++i) {
        eStreamingPackEntry* entry = &pack->entries[i];
        if (entry->data || entry->refCount > 0) {
            if (entry->refCount == 0 && (entry->flags & eStreamingPackEntry::kUnloadOnArrival))
                continue; // already to be freed on arrival
            // Drops all references at once: with the count forced to 1, the release below takes it
            // to 0 and frees the entry, or marks it if its read is running.
            entry->refCount = 1;
            ReleaseResource(entry->hash, pack);
        }
    }
}

int64_t eStreamingPackManager::MeasureShortfall(const uint32_t* hashes, int count, int preferredPool, int fallbackPool)
{
    std::vector<PackListed> list = PackCollect(this, hashes, count);
    struct Trial {
        const eStreamingPackEntry* entry;
        void* buffer;
    };
    std::vector<Trial> trials;
    std::vector<uint32_t> seen;
    for (const PackListed& item : list) {
        const eStreamingPackEntry* e = item.entry;
        // Entries already held or still being read need no new memory, so they do not count.
        if (e->refCount != 0 || (e->flags & eStreamingPackEntry::kReadInFlight))
            continue;
        // A repeated hash would only add a reference, so it is measured once.
        if (std::find(seen.begin(), seen.end(), e->hash) != seen.end())
            continue;
        seen.push_back(e->hash);
        trials.push_back({e, nullptr});
    }
    auto tryAllocate = [&](uint64_t size) -> void* {
        if (size >= 0xFFFFFFFFull)
            return nullptr;
        const uint32_t preferred = 0x2000u | uint32_t(preferredPool & 0x1F);
        if (PackFits(size, preferred))
            if (void* p = bMalloc(size_t(size), preferred, 0))
                return p;
        if (fallbackPool >= 0) {
            const uint32_t fallback = 0x2000u | uint32_t(fallbackPool & 0x1F);
            if (PackFits(size, fallback))
                if (void* p = bMalloc(size_t(size), fallback, 0))
                    return p;
        }
        return nullptr;
    };
    int64_t shortfall = 0;
    // The trial blocks are held together, because the entries have to fit side by side and not one
    // at a time. If two entries need 1128 bytes each and only one block is found, the shortfall is
    // 1128.
    for (Trial& t : trials) {
        const uint64_t size = PackReadBufferSize(*t.entry);
        t.buffer = tryAllocate(size);
        if (!t.buffer)
            shortfall += int64_t(size);
    }
    // Second round for entries that unpack into a block of their own: the read buffer is given
    // back and the unpacked size tried in its place, with the other trial blocks still held. An
    // entry that fits in neither round adds both sizes.
    for (Trial& t : trials) {
        if (!(t.entry->flags & eStreamingPackEntry::kCompressed))
            continue;
        bFree(t.buffer);
        const uint64_t size = uint64_t(t.entry->unpackedSize) + kAlignment;
        t.buffer = tryAllocate(size);
        if (!t.buffer)
            shortfall += int64_t(size);
    }
    for (Trial& t : trials)
        bFree(t.buffer);
    return shortfall;
}

int eStreamingPackManager::GetResourceData(const uint32_t* hashes, int count, void** out, int n)
{
    for (int i = 0; hashes && i < count; ++i) {
        const eStreamingPackEntry* entry = FindEntry(hashes[i]);
        // The test is for a buffer, not for loaded, so a block still being read is listed too.
        // Results are appended from index n: three hashes, one without data, and n = 2 fill slots
        // 2 and 3 and return 4.
        if (entry && entry->data)
            out[n++] = entry->data;
    }
    return n;
}

void eOnStreamingBlockMoved(void* newAddress, void* oldAddress, uint32_t size)
{
    const int pool = bPoolOfPointer(oldAddress);
    // The pool's state value holds the distance moved while the hooks below run, and goes back to
    // 0 afterwards.
    if (pool >= 0)
        bSetPoolStateValue(pool, int32_t(static_cast<uint8_t*>(newAddress) - static_cast<uint8_t*>(oldAddress)));
    bool moved = false;
    for (eStreamingPackManager* m : {&eTexturePackManager(), &eSolidPackManager()}) {
        for (eStreamingPack* p = m->packs; p && !moved; p = p->next) {
            for (int i = 0; i < p->entryCount && !moved; ++i) {
                eStreamingPackEntry* entry = &p->entries[i];
                if (entry->data != oldAddress)
                    continue;
                // The order matters: the unloading hook sees the data at the old address, then the
                // bytes and entry->data move, and only then does the loaded hook get the new
                // address. An entry not yet loaded is moved without hooks.
                if (entry->loaded && m->onEntryUnloading)
                    m->onEntryUnloading(PackAligned(oldAddress), entry, p);
                bOverlappedMemCpy(newAddress, oldAddress, int(size));
                entry->data = newAddress;
                if (entry->loaded && m->onEntryLoaded)
                    m->onEntryLoaded(PackAligned(newAddress), entry, p);
                // Relinking p does not upset the walk, because moved ends both loops right after
                // it.
                m->MoveToFront(p);
                moved = true;
            }
        }
        if (moved)
            break;
    }
    // A block no entry names still moves its bytes: the mover relies on the callback to copy.
    if (!moved)
        bOverlappedMemCpy(newAddress, oldAddress, int(size));
    if (pool >= 0)
        bSetPoolStateValue(pool, 0);
    // Called for each move, whether or not an entry owned the block, and after the bytes are in
    // place.
    if (gBlockMovedHook)
        gBlockMovedHook(newAddress, oldAddress, size);
}
