/*
 * Queues file reads, joins neighbouring ones, issues them to a device and reports the results
 * through callbacks. A request moves from the pending list to the in-flight list in Start, gets
 * its status from the read's completion, and leaves through Collect, which calls its callback and
 * frees it or puts it back for its next piece. Resource files are separate records layered on top:
 * StartLoad queues their read and ServiceQueuedFiles finishes them one at a time. Queued requests
 * progress only while a service function is called, and the state sits in plain globals without a
 * lock, so calls must come from one thread.
 */
#include "game/engine/services/FileQueue.h"

#include "game/core/file/bFile.h"
#include "game/core/memory/MemoryStartup.h"
#include "game/core/memory/bMalloc.h"
#include "game/engine/events/EventSys.h"
#include "game/engine/joylog/Joylog.h"
#include "game/engine/services/DeferredCallbacks.h"
#include "game/engine/services/ResourceFilePool.h"
#include "host/Clock.h"
#include "host/Thread.h"

#include <strings.h>

#include <algorithm>
#include <cctype>
#include <cstring>
#include <string>
#include <vector>

namespace {

constexpr const char* kDirectReadPattern = "Sound\\Speech\\paspeech*.big";
constexpr const char* kCarsPrefix = "CARS\\";
constexpr uint32_t kMaxResourceFiles = 80;
constexpr std::size_t kMaxLoggedName = 255;
// A replayed completion waits for the real read at most this many 8 ms sleeps (a minute).
constexpr uint32_t kReplayWaitLimit = 7500;
// An awaited read waits at most this many 1 ms sleeps (a minute).
constexpr uint32_t kAwaitedReadSleepMs = 1;
constexpr uint32_t kAwaitedReadWaitLimit = 60000;

// ---- the default device: the file layer ----

class FileLayerDevice final : public IFileQueueDevice {
public:
    void* Open(const char* name) override { return bOpen(name, BFILE_READ); }
    int64_t Size(void* file) override { return bFileGetSize(static_cast<bFile*>(file)); }
    bool ReadAsync(void* file, uint32_t position, void* destination, uint32_t count,
                   void (*done)(void* context, bool ok), void* context) override
    {
        auto* f = static_cast<bFile*>(file);
        // The landing record remembers how many bytes the file had delivered before this read.
        // With 1000 delivered before and a count of 4096, Landed reports success only from 5096
        // on, so a short read counts as a failure. Landed frees the record.
        auto* landing = new Landing{done, context, f, count, f->GetBytesArrived()};
        bSeek(f, int(position), 0);
        f->ReadAsync(destination, int(count), &Landed, landing);
        return true;
    }
    void Close(void* file) override { bClose(static_cast<bFile*>(file)); }
    void RunCompletions() override { bServiceReads(); }
    void Sleep(uint32_t milliseconds) override { host::SleepMs(milliseconds); }
    double NowSeconds() override { return double(host::NowNanoseconds()) * 1e-9; }

private:
    struct Landing {
        void (*done)(void*, bool);
        void* context;
        bFile* file;
        uint32_t count;
        int64_t before;
    };
    // Runs before the file layer destroys a closed file, so the file is still there.
    static void Landed(void* user)
    {
        auto* landing = static_cast<Landing*>(user);
        bool ok = landing->file->GetBytesArrived() - landing->before >= int64_t(landing->count);
        landing->done(landing->context, ok);
        delete landing;
    }
};

FileLayerDevice gFileLayer;
IFileQueueDevice* gDevice = nullptr;

// ---- lists ----

struct List {
    QueuedFile* head = nullptr;
    QueuedFile* tail = nullptr;
    uint32_t count = 0;
};

void Append(List& list, QueuedFile* r)
{
    r->next = nullptr;
    r->prev = list.tail;
    if (list.tail != nullptr)
        list.tail->next = r;
    else
        list.head = r;
    list.tail = r;
    ++list.count;
}

void Prepend(List& list, QueuedFile* r)
{
    r->prev = nullptr;
    r->next = list.head;
    if (list.head != nullptr)
        list.head->prev = r;
    else
        list.tail = r;
    list.head = r;
    ++list.count;
}

void Remove(List& list, QueuedFile* r)
{
    if (r->prev != nullptr)
        r->prev->next = r->next;
    else
        list.head = r->next;
    if (r->next != nullptr)
        r->next->prev = r->prev;
    else
        list.tail = r->prev;
    r->prev = r->next = nullptr;
    --list.count;
}

List gPending;
List gInFlight;
uint32_t gRingLanded = 0; // in-flight ring-flag reads that have landed
QueuedFileRingEntry gRing[kQueuedFileRingEntries];
uint32_t gRingCount = 0;
std::string gLastFile;
int32_t gThreshold = 0;
uint32_t gWaits = 0;
bool gMerging = true;
bool gAwaitReads = false;
uint32_t gSequence = 0;
// Counts requests plus one extra slot for each merged batch, so the limit covers both kinds of
// allocation.
uint32_t gSlots = 0;
int gPendingResources = 0;
uint32_t gResourceFiles = 0;

IFileQueueDevice& Device()
{
    return gDevice != nullptr ? *gDevice : gFileLayer;
}

QueuedFile* NewRequest()
{
    if (gSlots >= kFileQueueSlots)
        return nullptr;
    ++gSlots;
    return new QueuedFile();
}

void FreeRequest(QueuedFile* r)
{
    delete[] r->fileName;
    r->fileName = nullptr;
    delete r;
    --gSlots;
}

void Complete(QueuedFile* r, int32_t status)
{
    if (r->extended) {
        if (r->callbackEx != nullptr)
            r->callbackEx(r->callbackArgument, status, r->userData);
    } else if (r->callback != nullptr) {
        r->callback(r->callbackArgument, status);
    }
}

// ---- the joylog's view of the queue ----

// Logs the requested name while capturing; while replaying reads the logged one back, and a name
// that differs (ignoring case) means the run has left the capture: the replay ends.
void JournalName(const char* name)
{
    if (!Joylog::IsCapturing() && !Joylog::IsReplaying())
        return;
    char text[kMaxLoggedName + 1];
    // Names are cut to 255 characters here, and the comparison below stops at the same length, so
    // a longer name does not end the replay by itself.
    std::snprintf(text, sizeof text, "%s", name);
    Joylog::String(text, sizeof text, Joylog::JOYLOG_CHANNEL_QUEUEDFILENAME);
    if (Joylog::IsReplaying() && strncasecmp(text, name, kMaxLoggedName) != 0) {
        EventSys::Internal::Diagnostic("QueueFileRead: replayed name %s differs from %s; replay ended\n", text, name);
        Joylog::Stop();
    }
}

// ---- direct reads ----

struct DirectRead {
    QueuedFileCallback callback;
    QueuedFileCallbackEx callbackEx;
    void* argument;
    void* userData;
    bool extended;
};

// Reports a direct read's result and deletes its record, so a record must pass through here
// exactly once. This can happen before the queueing call has returned.
void FinishDirect(DirectRead* d, int32_t status)
{
    if (d->extended) {
        if (d->callbackEx != nullptr)
            d->callbackEx(d->argument, status, d->userData);
    } else if (d->callback != nullptr) {
        d->callback(d->argument, status);
    }
    delete d;
}

void DirectLanded(void* context, bool ok)
{
    FinishDirect(static_cast<DirectRead*>(context), ok ? 0 : 1);
}

void StartDirect(DirectRead* d, void* buffer, const char* name, uint32_t offset, uint32_t size)
{
    if (size == 0) {
        FinishDirect(d, 0);
        return;
    }
    IFileQueueDevice& device = Device();
    void* file = device.Open(name);
    if (file == nullptr) {
        FinishDirect(d, 1);
        return;
    }
    // The sum is done in 64 bits because offset plus size may exceed 32. ReadAsync may return
    // false only when it will not call DirectLanded, since d is finished here in that case.
    if (device.Size(file) < int64_t(offset) + int64_t(size) ||
        !device.ReadAsync(file, offset, buffer, size, &DirectLanded, d)) {
        device.Close(file);
        FinishDirect(d, 1);
        return;
    }
    // Closing straight after issuing relies on the device to keep a file usable until its read has
    // landed.
    device.Close(file);
}

// Shared body of both public read functions. It returns the request only when one was queued; null
// means that the read was refused, with status 1 already reported, or went directly to the device,
// where the callback reports the outcome. A caller therefore cannot take null alone as a failure.
QueuedFile* Queue(void* buffer, const char* name, uint32_t offset, uint32_t size, QueuedFileCallback callback,
                  QueuedFileCallbackEx callbackEx, void* argument, void* userData, bool extended,
                  const QueuedFileParams* params)
{
    DirectRead fail{callback, callbackEx, argument, userData, extended};
    if (name == nullptr) {
        EventSys::Internal::Diagnostic("QueueFileRead: no file name\n");
        FinishDirect(new DirectRead(fail), 1);
        return nullptr;
    }
    if (QueuedFileNameMatches(kDirectReadPattern, name)) {
        StartDirect(new DirectRead(fail), buffer, name, offset, size);
        return nullptr;
    }
    QueuedFile* r = NewRequest();
    if (r == nullptr) {
        EventSys::Internal::Diagnostic("QueueFileRead: all %u slots in use; %s not queued\n", kFileQueueSlots, name);
        FinishDirect(new DirectRead(fail), 1);
        return nullptr;
    }
    QueuedFileParams p = params != nullptr ? *params : QueuedFileParams{};
    r->buffer = static_cast<uint8_t*>(buffer);
    r->SetFileName(name);
    r->offset = offset;
    r->size = size;
    r->priority = p.priority;
    r->chunkLimit = p.chunkLimit > 0 ? p.chunkLimit : QueuedFile::kDefaultChunkLimit;
    r->ringFlag = p.ringFlag;
    r->minimumSize = p.minimumSize;
    r->callback = callback;
    r->callbackEx = callbackEx;
    r->callbackArgument = argument;
    r->userData = userData;
    r->extended = extended;
    // The number runs from 1 to the wrap value and starts again at 1, so 0 is not given to a
    // request.
    gSequence = gSequence >= kQueuedFileSequenceWrap ? 1 : gSequence + 1;
    r->sequence = int32_t(gSequence);
    r->status = QueuedFile::kPending;
    r->createdAt = Device().NowSeconds();
    JournalName(name);
    Append(gPending, r);
    return r;
}

// ---- issue ----

void SortPending()
{
    if (gPending.count < 2)
        return;
    bool sorted = true;
    for (QueuedFile* r = gPending.head; sorted && r->next != nullptr; r = r->next)
        sorted = r->priority >= r->next->priority;
    if (sorted)
        return; // the usual case: requests mostly arrive in order
    // The pointers are collected first because Append rewrites the links. The sort must be stable:
    // requests of equal priority keep the order in which they stood in the list.
    std::vector<QueuedFile*> all;
    all.reserve(gPending.count);
    for (QueuedFile* r = gPending.head; r != nullptr; r = r->next)
        all.push_back(r);
    std::stable_sort(all.begin(), all.end(),
                     [](const QueuedFile* a, const QueuedFile* b) { return a->priority > b->priority; });
    gPending = List{};
    for (QueuedFile* r : all)
        Append(gPending, r);
}

// Completes one original request of a merged read. The request left the pending list in Merge, so
// this is where its own callback runs and its slot is returned; a nonzero status is reported as 1.
void ItemDone(void* user, int32_t status, uint32_t)
{
    auto* item = static_cast<QueuedFile*>(user);
    Complete(item, status == 0 ? 0 : 1);
    FreeRequest(item);
}

void MergedDone(void* argument, int32_t status)
{
    BatchedReadDone(static_cast<BatchedRead*>(argument), status);
    --gSlots; // the batch's slot
}

bool IsCarsFile(const char* name)
{
    return strncasecmp(name, kCarsPrefix, std::strlen(kCarsPrefix)) == 0;
}

// Offers the pending requests from the head to a batch until one is refused; two or more become one
// read placed at the head of the pending list.
void Merge()
{
    QueuedFile* items[kMergeMaxItems];
    uint32_t count = 0;
    uint64_t start = 0, end = 0;
    int pool = 0;
    for (QueuedFile* r = gPending.head; r != nullptr; r = r->next) {
        // Only whole requests for one file qualify: one with pieces already read or with the ring
        // flag ends the batch.
        bool fits = count < kMergeMaxItems && r->bytesDone == 0 && r->ringFlag == 0 &&
                    (count == 0 || std::strcmp(r->fileName, items[0]->fileName) == 0);
        // Rounding down by mask needs kMergeAlignment to be a power of two. The 64-bit end keeps
        // offset plus size from wrapping.
        uint64_t s = r->offset & ~uint64_t(kMergeAlignment - 1);
        uint64_t e = uint64_t(r->offset) + r->size;
        if (count != 0) {
            s = std::min(s, start);
            e = std::max(e, end);
        }
        const uint64_t span = e - s;
        const uint64_t oldSpan = count != 0 ? end - start : 0;
        // Waste is the growth of the span beyond the request's own bytes. If the batch covers 4096
        // bytes and a 2048-byte request starts 1024 bytes after it, the span grows by 3072 and
        // 1024 are wasted. An overlapping request can give a negative value, hence the signed
        // comparison.
        fits = fits && span <= kMergeMaxSpan && int64_t(span - oldSpan) - int64_t(r->size) <= int64_t(kMergeMaxWaste);
        int chosen = -1;
        if (fits) {
            // Pool 0 must have a largest block of twice the span plus the reserve, so a
            // 1,000,000-byte span asks for 2,000,000 plus the reserve. The overflow pool needs
            // just the span and is not chosen for names under CARS.
            if (2 * int64_t(span) <= bLargestMallocSize(0) - kMergePool0Reserve)
                chosen = 0;
            else if (!IsCarsFile(r->fileName) && int64_t(span) <= bLargestMallocSize(kMergeOverflowPool))
                chosen = kMergeOverflowPool;
        }
        // The joylog keeps each decision, so a replay merges exactly as the capture did; a replayed
        // yes never joins a request that cannot share the read.
        const uint32_t decision = Joylog::Channel(fits && chosen >= 0 ? 1u : 0u, 1,
                                                  Joylog::JOYLOG_CHANNEL_QUEUEDFILE_STATUS);
        if (decision == 0 || !fits)
            break;
        pool = chosen >= 0 ? chosen : 0;
        items[count++] = r;
        start = s;
        end = e;
    }
    // A merged read needs two more slots, one for the batch and one for the new request. This test
    // and the buffer allocation come before any request is unlinked, so giving up leaves the
    // pending list untouched.
    if (count < 2 || gSlots + 2 > kFileQueueSlots)
        return;
    const uint64_t span = end - start;
    auto* buffer = static_cast<uint8_t*>(bMalloc(span, uint32_t(pool) | kMergeAllocationFlags, 0));
    if (buffer == nullptr)
        return;
    auto* batch = new BatchedRead();
    batch->startPosition = start;
    batch->buffer = buffer;
    batch->bufferSize = span;
    batch->parts = new BatchedReadPart[count];
    batch->partCount = count;
    for (uint32_t i = 0; i < count; ++i) {
        QueuedFile* item = items[i];
        BatchedReadPart& part = batch->parts[i];
        part.filePosition = item->offset;
        part.size = item->size;
        part.destination = item->buffer;
        part.callback = &ItemDone;
        part.user = item;
        Remove(gPending, item);
    }
    ++gSlots; // the batch
    QueuedFile* merged = NewRequest();
    merged->buffer = buffer;
    merged->SetFileName(items[0]->fileName);
    merged->offset = uint32_t(start);
    merged->size = span;
    // Taking the first item's priority and going in at the head keeps the list sorted.
    merged->priority = items[0]->priority;
    merged->callback = &MergedDone;
    merged->callbackArgument = batch;
    gSequence = gSequence >= kQueuedFileSequenceWrap ? 1 : gSequence + 1;
    merged->sequence = int32_t(gSequence);
    merged->createdAt = items[0]->createdAt;
    Prepend(gPending, merged);
}

void ReadLanded(void* context, bool ok)
{
    auto* r = static_cast<QueuedFile*>(context);
    if (!ok) {
        r->status = QueuedFile::kFailed;
        return;
    }
    // A landed ring read stops counting against the in-flight limit before it is collected, and
    // its entry can be read through QueuedFileRingEntryAt. LeaveInFlight clears inRing, so a
    // request read in several pieces adds an entry for each piece.
    if (r->ringFlag != 0 && !r->inRing) {
        QueuedFileRingEntry& entry = gRing[gRingCount % kQueuedFileRingEntries];
        entry = {r->sequence, r->offset, uint32_t(r->size), r->buffer};
        ++gRingCount;
        r->inRing = true;
        ++gRingLanded;
    }
    r->status = QueuedFile::kDone;
}

void Start(QueuedFile* r)
{
    IFileQueueDevice& device = Device();
    r->waitTime = float(device.NowSeconds() - r->createdAt);
    // The request joins the in-flight list before anything can fail, so empty, unopenable and
    // short reads also end in Collect, in their turn, and no callback is called from here.
    Append(gInFlight, r);
    if (r->size == 0) {
        r->status = QueuedFile::kDone;
        return;
    }
    void* file = r->buffer != nullptr ? device.Open(r->fileName) : nullptr;
    if (file == nullptr) {
        r->status = QueuedFile::kFailed;
        return;
    }
    // Reads at most chunkLimit bytes at a time. With a limit of 40,000, a 100,000-byte request
    // takes pieces of 40,000, 40,000 and 20,000, with a trip back through the pending list between
    // them.
    const uint64_t left = r->size - uint64_t(r->bytesDone);
    const uint32_t piece = uint32_t(std::min<uint64_t>(uint64_t(r->chunkLimit), left));
    const uint64_t position = uint64_t(r->offset) + uint64_t(r->bytesDone);
    if (device.Size(file) < int64_t(position + piece)) {
        r->status = QueuedFile::kFailed;
        device.Close(file);
        return;
    }
    // Status and bytesDone are set before the read is issued, so a completion that runs inside
    // ReadAsync is not overwritten. bytesDone counts bytes issued, not bytes landed; the two agree
    // again once the status is done.
    r->status = QueuedFile::kReading;
    uint8_t* destination = r->buffer + r->bytesDone;
    r->bytesDone += int32_t(piece);
    if (!device.ReadAsync(file, uint32_t(position), destination, piece, &ReadLanded, r))
        r->status = QueuedFile::kFailed;
    device.Close(file);
}

uint32_t Outstanding()
{
    // Landed ring reads are still in the list until they are collected, so they are subtracted:
    // three in flight with one of them landed in the ring count as two.
    return gInFlight.count - gRingLanded;
}

void Issue()
{
    while (gPending.head != nullptr) {
        if (Outstanding() >= kMaxReadsInFlight)
            return;
        SortPending();
        QueuedFile* head = gPending.head;
        if (gInFlight.count != 0 && gLastFile != head->fileName)
            return; // a new file is not begun while the old one has reads outstanding
        if (gMerging)
            Merge();
        // Merging can put a new request at the head, so the head is read again.
        head = gPending.head;
        if (head->priority < gThreshold) {
            if (gInFlight.count != 0)
                return;
            // Only calls that find nothing in flight count as waits. At the limit the threshold
            // itself drops to 0, and the request is looked at again on the next call; issuing a
            // request restarts the count.
            if (++gWaits >= kThresholdWaitLimit) {
                gThreshold = 0;
                gWaits = 0;
            }
            return;
        }
        gWaits = 0;
        gLastFile = head->fileName;
        Remove(gPending, head);
        Start(head);
    }
}

void LeaveInFlight(QueuedFile* r)
{
    Remove(gInFlight, r);
    if (r->inRing) {
        r->inRing = false;
        --gRingLanded;
    }
}

// The status collection acts on: the live one, or in a replay the logged one (after waiting for
// the real read when the log says it had ended; a real failure is never reported as success).
// While reads are awaited: the request's status once its read has landed (still reading only when
// it has not after the wait limit).
int32_t AwaitedStatus(QueuedFile* r)
{
    if (!gAwaitReads)
        return r->status;
    IFileQueueDevice& device = Device();
    for (uint32_t i = 0; r->status == QueuedFile::kReading && i < kAwaitedReadWaitLimit; ++i) {
        device.Sleep(kAwaitedReadSleepMs);
        device.RunCompletions();
    }
    if (r->status == QueuedFile::kReading) {
        // A read that does not land within the limit is not waited for again on every later
        // collection: the queue goes back to collecting what has landed.
        gAwaitReads = false;
        EventSys::Internal::Diagnostic("QueuedFile: the awaited read of %s never completed; reads are no longer awaited\n",
                                       r->fileName);
    }
    return r->status;
}

int32_t CollectedStatus(QueuedFile* r)
{
    if (Joylog::IsCapturing()) {
        const int32_t status = AwaitedStatus(r);
        // Each status that collection looks at is logged, still-reading ones included, so a replay
        // sees the same sequence of polls.
        Joylog::WriteValue(uint32_t(status), 4, Joylog::JOYLOG_CHANNEL_QUEUEDFILE_STATUS);
        return status;
    }
    uint32_t logged = 0;
    if (!Joylog::TryReadValue(Joylog::JOYLOG_CHANNEL_QUEUEDFILE_STATUS, &logged))
        return AwaitedStatus(r);
    if (logged == QueuedFile::kDone || logged == QueuedFile::kFailed) {
        IFileQueueDevice& device = Device();
        for (uint32_t i = 0; r->status == QueuedFile::kReading && i < kReplayWaitLimit; ++i) {
            device.Sleep(kQueueSleepMs);
            device.RunCompletions();
        }
        if (r->status == QueuedFile::kReading) {
            EventSys::Internal::Diagnostic("QueuedFile: the read of %s never completed\n", r->fileName);
            return QueuedFile::kReading;
        }
        return r->status == QueuedFile::kFailed ? int32_t(QueuedFile::kFailed) : int32_t(logged);
    }
    // The log does not call the read ended, so it is left for a later poll even if it has landed
    // by now; this keeps callbacks on the same service call as in the capture.
    return int32_t(logged);
}

void Collect()
{
    Device().RunCompletions();
    // Only the head is examined, so queued reads are reported in the order they were issued: a
    // later read that lands first waits behind an earlier one.
    while (QueuedFile* r = gInFlight.head) {
        const int32_t status = CollectedStatus(r);
        if (status == QueuedFile::kDone) {
            LeaveInFlight(r);
            if (uint64_t(r->bytesDone) < r->size) {
                // One piece has landed and more remain. The request goes to the back of the
                // pending list, where sorting leaves it after others of equal priority, and
                // collection stops until the next call.
                r->status = QueuedFile::kPending;
                Append(gPending, r);
                return;
            }
            // The request has left the in-flight list before its callback runs, and the loop
            // fetches the head afresh, so the callback can queue more reads.
            Complete(r, 0);
            FreeRequest(r);
            continue;
        }
        if (status == QueuedFile::kFailed) {
            LeaveInFlight(r);
            Complete(r, 1);
            FreeRequest(r);
        }
        return;
    }
}

void ResourceReadDone(void* argument, int32_t status)
{
    auto* file = static_cast<QueuedFile*>(argument);
    --file->readsInFlight;
    if (status != 0)
        file->readFailed = true;
}

bool MatchFrom(const char* pattern, const char* name)
{
    for (; *pattern != '\0'; ++pattern, ++name) {
        if (*pattern == '*') {
            while (pattern[1] == '*')
                ++pattern;
            // The star is tried against every length, including none and the rest of the name, by
            // matching the remaining pattern at each position. For "a*.big" and "ab.big" the empty
            // try fails at "b" and the one-character try matches. The star also runs across path
            // separators.
            for (const char* rest = name;; ++rest) {
                if (MatchFrom(pattern + 1, rest))
                    return true;
                if (*rest == '\0')
                    return false;
            }
        }
        if (*name == '\0')
            return false;
        if (*pattern != '?' &&
            std::tolower(static_cast<unsigned char>(*pattern)) != std::tolower(static_cast<unsigned char>(*name)))
            return false;
    }
    return *name == '\0';
}

} // namespace

// ---- the device ----

void SetFileQueueDevice(IFileQueueDevice* device)
{
    // Null brings back the file layer. The device is looked up at each use, so a change while
    // reads are in flight would send RunCompletions to a device that did not start them.
    gDevice = device;
}

IFileQueueDevice& GetFileQueueDevice()
{
    return Device();
}

bool QueuedFileNameMatches(const char* pattern, const char* name)
{
    return pattern != nullptr && name != nullptr && MatchFrom(pattern, name);
}

// ---- requests ----

QueuedFile* QueueFileRead(void* buffer, const char* fileName, uint32_t offset, uint32_t size,
                          QueuedFileCallback callback, void* argument, const QueuedFileParams* params)
{
    return Queue(buffer, fileName, offset, size, callback, nullptr, argument, nullptr, false, params);
}

QueuedFile* QueueFileReadEx(void* buffer, const char* fileName, uint32_t offset, uint32_t size,
                            QueuedFileCallbackEx callback, void* argument, void* userData,
                            const QueuedFileParams* params)
{
    return Queue(buffer, fileName, offset, size, nullptr, callback, argument, userData, true, params);
}

namespace {

MemoryFileImageRegistrar gRegistrar = nullptr;

struct WholeFile {
    void* image;
    uint32_t size;
    std::string name;
};

// Gives up the image in either case: to the registrar together with the status, failures included,
// or back to the allocator when no registrar is set.
void WholeFileDone(void* argument, int32_t status)
{
    auto* whole = static_cast<WholeFile*>(argument);
    if (gRegistrar != nullptr) {
        gRegistrar(whole->image, whole->size, whole->name.c_str(), status);
    } else {
        EventSys::Internal::Diagnostic("ReadWholeFile: no memory-file registrar for %s; image freed\n",
                                       whole->name.c_str());
        bFree(whole->image);
    }
    delete whole;
}

} // namespace

void SetMemoryFileImageRegistrar(MemoryFileImageRegistrar registrar)
{
    gRegistrar = registrar;
}

void* ReadWholeFile(const char* fileName, uint32_t allocationFlags)
{
    if (fileName == nullptr)
        return nullptr;
    IFileQueueDevice& device = Device();
    void* file = device.Open(fileName);
    if (file == nullptr)
        return nullptr;
    const int64_t size = device.Size(file);
    device.Close(file);
    // The queue takes 32-bit sizes, so a larger file is refused, as is an empty one.
    if (size <= 0 || size > int64_t(UINT32_MAX))
        return nullptr;
    void* image = bMalloc(std::size_t(size), allocationFlags, 0);
    if (image == nullptr)
        return nullptr;
    auto* whole = new WholeFile{image, uint32_t(size), fileName};
    if (QueueFileRead(image, fileName, 0, uint32_t(size), &WholeFileDone, whole) == nullptr &&
        !QueuedFileNameMatches(kDirectReadPattern, fileName))
        return nullptr; // refused: WholeFileDone has already handed the image on with status 1
    return image;
}

void CollectAndIssueQueuedFiles()
{
    Collect();
    Issue();
}

// Drains the read lists alone: it does not run the deferred callbacks or finish resource files.
void ServiceQueuedFilesUntilIdle()
{
    for (;;) {
        CollectAndIssueQueuedFiles();
        if (gPending.count == 0 && gInFlight.count == 0)
            return;
        Device().Sleep(kQueueSleepMs);
    }
}

void WaitForResources()
{
    for (;;) {
        // Servicing comes before the test, so deferred work queued by a load callback is seen and
        // keeps the loop going.
        int pending = ServiceQueuedFiles();
        if (pending == 0 && NoQueuedWorkPending())
            return;
        Device().Sleep(kQueueSleepMs);
    }
}

int ServiceQueuedFiles()
{
    // Deferred callbacks run first, so reads they queue can be issued in this same call.
    RunDeferredCallbacks();
    CollectAndIssueQueuedFiles();
    // At most one resource file finishes per call, the first unfinished one in list order, so the
    // chunks of the files load in the order the files were listed.
    for (QueuedFile* f = FirstQueuedFile(); f != nullptr; f = f->next) {
        if (f->finished)
            continue;
        f->Finish();
        if (f->finished) {
            // loadStarted marks a file as counted in gPendingResources; clearing it with the
            // decrement keeps the count from dropping twice. The count is already down when the
            // load callback runs.
            if (f->loadStarted) {
                f->loadStarted = false;
                --gPendingResources;
            }
            if (f->loadCallback != nullptr)
                f->loadCallback(f, f->loadUserData);
        }
        break;
    }
    return gPendingResources;
}

int PendingResourceFileCount()
{
    return gPendingResources;
}

// ---- resource files ----

void QueuedFile::StartLoad(ResourceFileCallback onLoaded, void* user)
{
    loadCallback = onLoaded;
    loadUserData = user;
    // Starting a file again before it has finished replaces its callback but does not count it
    // twice.
    if (!loadStarted) {
        loadStarted = true;
        ++gPendingResources;
    }
    if (buffer == nullptr && !AllocateBuffer((options & kCompressedBlock) != 0)) {
        EventSys::Internal::Diagnostic("QueuedFile: no buffer of %zu bytes for %s\n", size,
                                       fileName != nullptr ? fileName : "(unnamed)");
        readFailed = true;
        return;
    }
    if (size == 0)
        return;
    // The count goes up before the read is queued because a refused read calls ResourceReadDone
    // before QueueFileRead returns, and that takes it down again.
    ++readsInFlight;
    QueueFileRead(buffer, fileName, offset, uint32_t(size), &ResourceReadDone, this);
}

QueuedFile* LoadResourceFile(const char* name, int32_t kind, uint32_t modeBits, int32_t category,
                             ResourceFileCallback callback, void* userData, uint32_t offset, uint32_t size)
{
    if (name == nullptr)
        return nullptr;
    if (gResourceFiles >= kMaxResourceFiles) {
        EventSys::Internal::Diagnostic("LoadResourceFile: all %u resource files in use; %s not loaded\n",
                                       kMaxResourceFiles, name);
        return nullptr;
    }
    QueuedFile* f = NewResourceFileRecord();
    if (f == nullptr) {
        EventSys::Internal::Diagnostic("LoadResourceFile: no free slot in %s; %s not loaded\n",
                                       kResourceFileSlotPoolName, name);
        return nullptr;
    }
    IFileQueueDevice& device = Device();
    int64_t fileSize = 0;
    if (void* file = device.Open(name)) {
        fileSize = device.Size(file);
        device.Close(file);
    }
    // A missing file and one shorter than 8 bytes are both treated as empty: unless the caller
    // gave a size, StartLoad then queues no read. The record is still linked for
    // ServiceQueuedFiles to finish.
    if (fileSize < 8)
        fileSize = 0;
    ++gResourceFiles;
    f->kind = kind;
    f->options = modeBits;
    f->poolFlags = kResourceFileAllocationFlags;
    f->category = category;
    f->offset = offset;
    f->size = size != 0 ? size : std::size_t(fileSize);
    f->SetFileName(name);
    LinkQueuedFile(f);
    f->StartLoad(callback, userData);
    return f;
}

// Waits for the file, then unlinks it, releases it and frees its record, so the pointer must not
// be used afterwards. A service call finishes at most one file, in list order, so unfinished files
// listed earlier are finished on the way.
void WaitForResourceFile(QueuedFile* file)
{
    if (file == nullptr)
        return;
    while (!file->finished) {
        ServiceQueuedFiles();
        if (!file->finished)
            Device().Sleep(kQueueSleepMs);
    }
    UnlinkQueuedFile(file);
    file->Release();
    FreeResourceFileRecord(file);
    // ResetFileQueue may have zeroed the count while the record lived on, and an unsigned
    // decrement would wrap.
    if (gResourceFiles != 0)
        --gResourceFiles;
}

// ---- exit clean-ups ----

QueuedFileExitCounts ReleaseQueuedFileLists()
{
    // Nothing is reported to the callbacks of dropped requests; the two lambdas do the bookkeeping
    // that the completions would have done.
    QueuedFileExitCounts counts;
    // A dropped read of a resource file counts down the file's reads, as its completion would.
    auto dropItem = [&counts](QueuedFile* r) {
        if (r->callback == &ResourceReadDone && !r->extended && r->callbackArgument != nullptr)
            --static_cast<QueuedFile*>(r->callbackArgument)->readsInFlight;
        FreeRequest(r);
        ++counts.requestsFreed;
    };
    // A merged read also drops the requests of its batch, the batch's buffer and its slot.
    auto dropRequest = [&dropItem](QueuedFile* r) {
        // Dropping a merged read of three requests frees four requests and returns five slots, the
        // fifth being the batch's.
        if (r->callback == &MergedDone && !r->extended && r->callbackArgument != nullptr) {
            auto* batch = static_cast<BatchedRead*>(r->callbackArgument);
            for (std::size_t i = 0; i < batch->partCount; ++i) {
                BatchedReadPart& part = batch->parts[i];
                if (part.callback == &ItemDone && part.user != nullptr)
                    dropItem(static_cast<QueuedFile*>(part.user));
                delete[] part.name;
            }
            if (batch->buffer != nullptr)
                bFree(batch->buffer);
            delete[] batch->parts;
            delete batch;
            --gSlots;
        }
        dropItem(r);
    };
    // The pending requests: none has started, so nothing can land in them.
    while (QueuedFile* r = gPending.head) {
        Remove(gPending, r);
        dropRequest(r);
    }
    // The in-flight requests: those whose reads have come back are freed; one still reading is
    // left alone, since its read may yet land in it and in its buffer.
    for (QueuedFile* r = gInFlight.head; r != nullptr;) {
        QueuedFile* next = r->next;
        if (r->status != QueuedFile::kReading || r->inRing) {
            Remove(gInFlight, r);
            dropRequest(r);
        } else {
            ++counts.requestsStillReading;
        }
        r = next;
    }
    // The resource files: unlinked, their chunks unloaded and owned buffers freed, their names
    // released and their slots returned; a file that a read is still landing in keeps its memory.
    // Records that did not come from the resource-file pool belong to whoever linked them: they
    // are only unlinked.
    while (QueuedFile* f = FirstQueuedFile()) {
        // Unlinking comes first for kept records too; otherwise the loop would find the same
        // record again.
        UnlinkQueuedFile(f);
        if (f->loadStarted && !f->finished) {
            f->loadStarted = false;
            --gPendingResources;
        }
        if (f->readsInFlight > 0 || !IsResourceFileRecord(f)) {
            ++counts.resourceFilesKept;
            continue;
        }
        f->Release();
        FreeResourceFileRecord(f);
        if (gResourceFiles != 0)
            --gResourceFiles;
        ++counts.resourceFilesFreed;
    }
    return counts;
}

// ---- settings and state ----

void SetQueuedFilePriorityThreshold(int32_t threshold)
{
    gThreshold = threshold;
    gWaits = 0;
}

int32_t GetQueuedFilePriorityThreshold()
{
    return gThreshold;
}

void SetQueuedFileMerging(bool on)
{
    gMerging = on;
}

bool GetQueuedFileMerging()
{
    return gMerging;
}

void SetQueuedFileReadsAwaited(bool on)
{
    gAwaitReads = on;
}

bool GetQueuedFileReadsAwaited()
{
    return gAwaitReads;
}

uint32_t QueuedFileRingCount()
{
    return gRingCount;
}

QueuedFileRingEntry QueuedFileRingEntryAt(uint32_t index)
{
    // The index is taken modulo the ring size, so a running count can be used directly; an entry
    // survives until that many newer ones have been added.
    return gRing[index % kQueuedFileRingEntries];
}

uint32_t PendingReadCount()
{
    return gPending.count;
}

uint32_t InFlightReadCount()
{
    return gInFlight.count;
}

uint32_t QueuedFileSlotsInUse()
{
    return gSlots;
}

const char* LastStartedFileName()
{
    return gLastFile.c_str();
}

// Returns the queue to its start-up state without calling the callbacks of dropped requests. The
// device, the memory-file registrar and the linked resource-file records are not touched.
void ResetFileQueue()
{
    // Requests still reading are abandoned, not freed: their reads may yet land in them.
    while (QueuedFile* r = gPending.head) {
        Remove(gPending, r);
        FreeRequest(r);
    }
    while (QueuedFile* r = gInFlight.head) {
        Remove(gInFlight, r);
        if (r->status != QueuedFile::kReading)
            FreeRequest(r);
    }
    gRingLanded = 0;
    gRingCount = 0;
    for (QueuedFileRingEntry& e : gRing)
        e = {};
    gLastFile.clear();
    gThreshold = 0;
    gWaits = 0;
    gMerging = true;
    gAwaitReads = false;
    gSequence = 0;
    gSlots = 0;
    gPendingResources = 0;
    gResourceFiles = 0;
}
