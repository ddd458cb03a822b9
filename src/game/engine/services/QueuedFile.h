#pragma once
// Queued files. One record serves two roles:
// - a read request of the file queue: a region of a file read into a buffer, with a completion
//   called on the main thread (QueueFileRead and the service functions below);
// - a resource file: a whole file loaded through the queue, then decompressed when it holds a
//   compressed block, handed to the chunk loaders, optionally to the track streamer, and kept or
//   freed (LoadResourceFile, ServiceQueuedFiles, WaitForResourceFile). Resource files are linked
//   into the global list; requests live in the queue's pending and in-flight lists.
//
// The queue orders requests by priority, merges neighbouring small reads of one file into one
// larger read, keeps at most ten reads outstanding, stays on the file it is reading while it has
// reads in flight, and calls completions in the order the reads were started. Reads complete on
// the file system's thread, which only records them; everything else runs on the main thread.
#include <cstddef>
#include <cstdint>

struct QueuedFile;

// Completion of a read request: status 0 success, 1 error.
using QueuedFileCallback = void (*)(void* argument, int32_t status);
using QueuedFileCallbackEx = void (*)(void* argument, int32_t status, void* userData);
// Completion of a resource file.
using ResourceFileCallback = void (*)(QueuedFile* file, void* userData);

// Optional parameters of a read request.
struct QueuedFileParams {
    int32_t priority = 0;
    int32_t chunkLimit = 0x7FFFFFF;
    int32_t ringFlag = 0;    // a read-ahead of the track streamer (see QueuedFileRing below)
    int32_t minimumSize = 0;
};

struct QueuedFile {
    // Option (mode) bits of a resource file.
    static constexpr uint32_t kTemporaryBuffer = 1u << 1;
    static constexpr uint32_t kFreeAfterLoading = 1u << 2;
    static constexpr uint32_t kCompressedBlock = 1u << 3;
    static constexpr uint32_t kRegisterWithStreamer = 1u << 4;

    // Request status.
    enum Status : int32_t { kPending = 0, kReading = 1, kDone = 2, kFailed = 3 };
    static constexpr int32_t kDefaultChunkLimit = 0x7FFFFFF;

    QueuedFile* prev = nullptr; // links in the global list, or in the queue's lists
    QueuedFile* next = nullptr;
    bool linked = false;
    bool ownsBuffer = false;
    uint32_t options = 0;
    char* fileName = nullptr; // owned copies (null allowed)
    char* name2 = nullptr;
    char* name3 = nullptr;
    uint32_t poolFlags = 0;   // pool number in bits 0-4 and the other allocation flag bits
    int32_t category = 0;
    uint8_t* buffer = nullptr;
    std::size_t size = 0;
    uint32_t offset = 0;      // file position of the first byte
    int32_t readsInFlight = 0;
    bool done = false;        // resource: loaded
    bool finished = false;    // resource: finished (data kept or freed)

    // ---- as a resource file ----
    int32_t kind = 0;
    bool readFailed = false;  // a read of the file completed with an error
    bool loadStarted = false; // StartLoad counted it as pending
    ResourceFileCallback loadCallback = nullptr;
    void* loadUserData = nullptr;

    // ---- as a read request ----
    int32_t bytesDone = 0;
    int32_t priority = 0;
    int32_t chunkLimit = kDefaultChunkLimit;
    int32_t ringFlag = 0;
    int32_t minimumSize = 0;
    QueuedFileCallback callback = nullptr;
    QueuedFileCallbackEx callbackEx = nullptr;
    void* callbackArgument = nullptr;
    void* userData = nullptr;
    bool extended = false;
    int32_t sequence = 0;
    int32_t status = kPending;
    float waitTime = 0.0f;    // seconds from creation to the start of the read
    double createdAt = 0.0;
    bool inRing = false;      // a ring-flag read that has landed and waits for collection

    // Allocates `size` bytes for the buffer (nothing for 0): option bit 1 adds the temporary bit;
    // forced temporary uses pool 0, temporary; otherwise a pool that cannot supply the size is
    // replaced by pool 0. False when the allocation failed.
    bool AllocateBuffer(bool forceTemporary);
    // Completes the read once no read is in flight: decompression, chunk loading, hand-over to
    // the streamer, wait for the renderer; then, once, the free-after-loading option. A file whose
    // read failed is not handed to the chunk loaders. A buffer of its own is loaded as a bundle
    // (bLoadBundleChunks with the file's allocation flags): when the stream carries load padding it
    // is compacted into a new block, which then replaces buffer and size.
    void Finish();
    // The destructor's work: unloads the buffer's chunks, frees an owned buffer and the names.
    void Release();
    // Sets the record's file name (an owned copy).
    void SetFileName(const char* name);
    // Resource: stores the completion, counts the file as pending, allocates its buffer when it has
    // none and queues the read of its region (size bytes at offset) into the buffer.
    void StartLoad(ResourceFileCallback callback, void* user);
};

// The global list.
void LinkQueuedFile(QueuedFile* file);
void UnlinkQueuedFile(QueuedFile* file);
QueuedFile* FirstQueuedFile();
// The first linked queued file whose file name equals `name` ignoring case, or null.
QueuedFile* FindResourceFile(const char* name);

// One service step: runs the deferred callbacks, collects completed reads and issues new ones,
// then finishes at most one linked resource file whose reads have all completed (the first in
// list order not finished yet), calling its completion. Returns the resource files still pending.
int ServiceQueuedFiles();

// A batched read: one file range read into a temporary buffer for several requests (parts).
struct BatchedReadPart {
    uint64_t filePosition = 0;
    std::size_t size = 0;
    uint8_t* destination = nullptr;
    void (*callback)(void* user, int32_t status, uint32_t third) = nullptr;
    void* user = nullptr;
    bool hasThird = false;
    uint32_t third = 0;
    char* name = nullptr; // owned; freed when the part completes
};
struct BatchedRead {
    uint64_t startPosition = 0;
    uint8_t* buffer = nullptr; // bMalloc'd; freed when the batch completes
    std::size_t bufferSize = 0;
    BatchedReadPart* parts = nullptr; // new[]'d array, returned when the batch completes
    std::size_t partCount = 0;
};
// Completion of a batch (owned by the call, deleted at the end): each part in order gets its
// bytes copied from the batch buffer and its callback called with its user data and the status
// (and its third value when it has one). A part whose range does not lie inside the batch buffer
// gets nothing copied and the status -1.
void BatchedReadDone(BatchedRead* batch, int32_t status);

