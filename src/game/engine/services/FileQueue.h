#pragma once
// The file queue: every asynchronous read of game data, serviced on the main thread.
//
// Issue (each service step): while fewer than ten reads are outstanding, sort the pending requests
// by descending priority, keep to the file in flight, merge neighbouring requests of one file into
// one read, wait while the head is below the priority threshold, then start the head. Collect
// (before each issue): complete the in-flight reads in the order they started; a read that has
// bytes left goes back to the pending list for its next piece.
//
// The queue's file access goes through a device: by default the file layer (bOpen and its
// asynchronous reads, completions run by bServiceReads); tests install their own.
#include "game/engine/services/QueuedFile.h"

#include <cstdint>

constexpr uint32_t kFileQueueSlots = 250;      // requests and merge batches together
constexpr uint32_t kMaxReadsInFlight = 10;
constexpr uint32_t kMergeMaxItems = 10;
constexpr uint32_t kMergeAlignment = 2048;
constexpr uint32_t kMergeMaxSpan = 0x40000;
constexpr uint32_t kMergeMaxWaste = 0x8000;
constexpr int64_t kMergePool0Reserve = 0x10000;
constexpr int kMergeOverflowPool = 11;
constexpr uint32_t kMergeAllocationFlags = 0x1040;
constexpr uint32_t kQueuedFileRingEntries = 32;
constexpr uint32_t kThresholdWaitLimit = 12;
constexpr uint32_t kQueuedFileSequenceWrap = 100000;
constexpr uint32_t kQueueSleepMs = 8;
constexpr uint32_t kResourceFileAllocationFlags = 0x2000;

// The file access of the queue. Every function runs on the main thread.
class IFileQueueDevice {
public:
    virtual ~IFileQueueDevice() = default;
    // Opens a file for reading; null when it cannot be opened.
    virtual void* Open(const char* name) = 0;
    // The file's size in bytes.
    virtual int64_t Size(void* file) = 0;
    // Starts reading `count` bytes at `position` into `destination`. `done(context, ok)` runs once
    // the bytes are in (from RunCompletions, or before ReadAsync returns when the data is at hand).
    // False when the read could not be started; `done` is then never called.
    virtual bool ReadAsync(void* file, uint32_t position, void* destination, uint32_t count,
                           void (*done)(void* context, bool ok), void* context) = 0;
    // Gives the file back; reads started on it still complete.
    virtual void Close(void* file) = 0;
    // Lets the file layer run its completed operations.
    virtual void RunCompletions() = 0;
    virtual void Sleep(uint32_t milliseconds) = 0;
    // Game time in seconds.
    virtual double NowSeconds() = 0;
};

// Installs the device (null: the file layer).
void SetFileQueueDevice(IFileQueueDevice* device);
IFileQueueDevice& GetFileQueueDevice();

// Appends a read request at the tail of the pending list. Files matching
// "Sound\Speech\paspeech*.big" bypass the queue: their read starts at once. Null when no slot is
// free (250) or for a bad request (no name); the completion is then called at once with status 1.
// While a joylog is captured the file name is logged; while one is replayed the logged name is read
// back and a different name ends the replay.
QueuedFile* QueueFileRead(void* buffer, const char* fileName, uint32_t offset, uint32_t size,
                          QueuedFileCallback callback, void* argument, const QueuedFileParams* params = nullptr);
// The extended form: the completion also receives `userData`.
QueuedFile* QueueFileReadEx(void* buffer, const char* fileName, uint32_t offset, uint32_t size,
                            QueuedFileCallbackEx callback, void* argument, void* userData,
                            const QueuedFileParams* params = nullptr);

// Reads a whole file through the queue: a buffer of the file's size from bMalloc with
// `allocationFlags`, one queued read of the file into it, and at its completion the image goes to
// the memory-file registrar (which turns it into memory files). Null when the file cannot be opened,
// is empty or no buffer can be had (nothing is queued then), or when the queue refused the read (the
// registrar has then had the image with status 1).
void* ReadWholeFile(const char* fileName, uint32_t allocationFlags);
// Receives each whole-file image when its read completes: the buffer, its size, the file name and
// the status (0 success, 1 error). The registrar owns the buffer from then on. Unset: the image is
// freed with a diagnostic, since nothing could use it.
using MemoryFileImageRegistrar = void (*)(void* image, uint32_t size, const char* fileName, int32_t status);
void SetMemoryFileImageRegistrar(MemoryFileImageRegistrar registrar);

// Collect, then issue (one round; ServiceQueuedFiles runs it with the deferred callbacks and the
// resource files).
void CollectAndIssueQueuedFiles();
// Collect-and-issue rounds, sleeping 8 ms between them, until nothing is pending or in flight.
void ServiceQueuedFilesUntilIdle();
// ServiceQueuedFiles rounds, sleeping 8 ms, until no resource file is pending and no deferred
// callback is queued.
void WaitForResources();

// Creates a resource file (size from the file, taken as 0 below 8 bytes, replaced by `size` when
// nonzero; allocation flags 0x2000 and `category`), links it and starts its load. The record is a
// slot of "ResourceFileSlotPool". Null when the name is null, and (with a diagnostic, nothing
// queued) when no slot is free.
QueuedFile* LoadResourceFile(const char* name, int32_t kind, uint32_t modeBits, int32_t category,
                             ResourceFileCallback callback, void* userData, uint32_t offset, uint32_t size);
// Services the queue until the file is finished, then unlinks and releases it and returns its slot.
void WaitForResourceFile(QueuedFile* file);
// Resource files started and not finished yet.
int PendingResourceFileCount();

// The clean-ups run at process exit (the start-up registers them): the queued-file lists are
// emptied. Pending requests, and in-flight ones whose reads have come back, are freed without
// their completions (the process is ending); a resource file's dropped reads are counted down.
// Then every linked resource file is unlinked, its chunks unloaded, its owned buffer and names
// freed and its slot returned. A request still reading, and a resource file a read may still land
// in, keep their memory; records not taken from "ResourceFileSlotPool" are only unlinked.
struct QueuedFileExitCounts {
    uint32_t requestsFreed = 0;
    uint32_t requestsStillReading = 0;
    uint32_t resourceFilesFreed = 0;
    uint32_t resourceFilesKept = 0;
};
QueuedFileExitCounts ReleaseQueuedFileLists();

// Requests below the threshold wait while other reads are in flight; with nothing in flight, the
// threshold drops to 0 at the 12th issue step in a row that had to wait.
void SetQueuedFilePriorityThreshold(int32_t threshold);
int32_t GetQueuedFilePriorityThreshold();
void SetQueuedFileMerging(bool on);
bool GetQueuedFileMerging();

// Off by default. On, collection waits for the read at the head of the in-flight list to land
// (at most a minute of 1 ms sleeps) instead of leaving it for a later service, so every read
// completes at the first service after it was issued, however fast the disc and the reading
// thread are: a run whose frames all simulate the same game time then loads on the same frames.
// A replayed journal's logged status still decides (the capture's timing is the one replayed). A
// read that does not land within the limit switches the waiting off, so a stuck read costs one
// minute, not one a frame.
void SetQueuedFileReadsAwaited(bool on);
bool GetQueuedFileReadsAwaited();

// Ring-flag requests (the track streamer's read-aheads): when such a read lands it is recorded in a
// ring of 32 entries, the next one at (ring count modulo 32), and stops counting against the ten
// outstanding reads; collection then completes it in order like any other request.
struct QueuedFileRingEntry {
    int32_t sequence = 0;
    uint32_t offset = 0;
    uint32_t size = 0;
    uint8_t* buffer = nullptr;
};
uint32_t QueuedFileRingCount();
QueuedFileRingEntry QueuedFileRingEntryAt(uint32_t index); // index modulo 32

// The queue's state; for tests and diagnostics.
uint32_t PendingReadCount();
uint32_t InFlightReadCount();
uint32_t QueuedFileSlotsInUse();
const char* LastStartedFileName();
// Drops every request without calling completions and resets the queue's state (tests).
void ResetFileQueue();

// True when `name` matches `pattern` ("*" any run, "?" one character, letters ignoring case).
bool QueuedFileNameMatches(const char* pattern, const char* name);
