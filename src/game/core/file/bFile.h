#pragma once
// bFile: the game's file layer over the core file system.
//
// Files open by path and read synchronously or asynchronously; writes go through an 8 KB buffer;
// whole files load into memory. Reads run on the core file system's device threads; their
// completions are only recorded there and the caller's callbacks run on the thread that pumps them
// (bServiceReads, or any of the blocking waits), which is the main thread.
//
// Three things of the layer's own:
// - a cache of open read handles (at most 128 kept when unused), so that opening a file again costs
//   no I/O; the least recently used unused handle is closed first;
// - resident file groups: files held in memory and served from there (see bAddResidentGroup);
// - the "discu:" device (DisculatorDriver.h), which the size lookup of bOpen consults.
//
// Opening a file for reading normally costs no I/O at all: the size comes from the cache, a resident
// group, another open file, the disc directory or a size query, and the handle is opened together
// with the first read.
#include <cstdarg>
#include <cstddef>
#include <cstdint>
#include <string>

namespace zt::core::filesys {
class File;
}

// The largest file the layer opens (positions and sizes are ints); a larger one is refused with a
// line naming it.
constexpr int bMaxFileSize = 0x7FFFFFFF;

enum bFileMode : uint32_t {
    BFILE_READ = 1,   // read
    BFILE_APPEND = 2, // write at the end, creating the file when it is missing
    BFILE_WRITE = 6,  // create or overwrite
};

// Completion of an asynchronous read; runs on the pumping thread.
using bFileCallback = void (*)(void* userData);

struct bFileCacheNode;

class bFile {
public:
    static constexpr int kWriteBufferSize = 8192;

    // Starts a read of `count` bytes at the position (clamped to the bytes left) and advances the
    // position at once; the callback (may be null) runs once the data is in place. Returns the byte
    // count after clamping.
    int ReadAsync(void* destination, int count, bFileCallback callback, void* userData);

    const char* GetName() const { return name.c_str(); }
    int GetPosition() const { return position; }
    uint32_t GetMode() const { return mode; }
    int GetPendingReads() const { return pendingReads; }
    zt::core::filesys::File* GetHandle() const { return handle; }
    bool IsHandleCached() const { return cacheNode != nullptr; }
    // Bytes that arrived in this file's destinations so far (short reads count what came).
    int64_t GetBytesArrived() const { return bytesArrived; }

    // The layer's bookkeeping; use the functions below rather than these fields.
    bFile* next = nullptr;
    bFile* prev = nullptr;
    uint32_t mode = 0;
    int size = -1;        // -1 while the file is missing or closed
    int position = 0;
    zt::core::filesys::File* handle = nullptr;
    bFileCacheNode* cacheNode = nullptr;
    bool closePending = false;
    int pendingReads = 0;
    int callbacksRunning = 0; // read callbacks of this file now running on the pumping thread
    std::string name;
    int writeStart = 0;   // file position of the first buffered byte
    int writeCount = 0;
    int writeCapacity = 0;
    uint8_t* writeBuffer = nullptr;
    int64_t bytesArrived = 0;
};

// A bFile, or null when the file is missing, is no regular file, is larger than bMaxFileSize (both
// reported on standard error), or cannot be created, in the write modes.
bFile* bOpen(const char* path, uint32_t mode);
// Destroys the file now, or, while reads are pending, when the last one completes. Null is ignored.
void bClose(bFile* file);
// Reads at the position and waits until the file has no pending read; returns the bytes that
// arrived (0 for a missing file).
int bRead(bFile* file, void* destination, int count);
// Waits, pumping completions, until the file (or, for null, the whole layer) has no pending read.
void bWaitForReads(bFile* file);
// When reads are pending: services the platform timers and runs the completed reads' callbacks.
// While reads are awaited it first waits until every read queued so far has landed.
void bServiceReads();
// Awaited reads (a run of fixed frames): a read completes at the first service after it was
// queued, whenever the device thread happens to finish it, so the frame a callback runs on is the
// same on any machine. Reads queued by the callbacks of one service wait for the next. A read
// that has not landed after a minute ends the awaiting (said on standard error).
void bSetReadsAwaited(bool on);
bool bReadsAwaited();
// Runs the platform core's due timer callbacks.
void bServicePlatform();
int bReadsPending();
// Files between bOpen and their destruction (a closed file with reads pending still counts).
int bOpenFileCount();

// Buffered write at the position; returns the new position.
int bWrite(bFile* file, const void* source, int count);
// Writes the buffered bytes synchronously.
void bFlush(bFile* file);
// origin 0: position = offset; 1: position = size - offset; 2: position += offset.
void bSeek(bFile* file, int offset, int origin);
int bFileGetSize(const bFile* file);
// -1 when the file cannot be opened.
int bFileSize(const char* path);
bool bFileExists(const char* path);
// The whole file in a new block from bMalloc with `allocationFlags` (128-byte alignment when the
// flags give none) and its size in *size; null when the file is missing or the block cannot be had.
// Free the block with bFree.
void* bGetFile(const char* path, int* size, uint32_t allocationFlags);
// Appends the bytes to the file (creating it); false when it cannot be opened or not all bytes
// were written.
bool bWriteFile(const char* path, const void* data, int count);
// Formats (at most 8,191 characters) and writes; a null file sends the text to the debug output.
void bFPrintf(bFile* file, const char* format, ...) __attribute__((format(printf, 2, 3)));
// Opens the file's handle synchronously now and keeps it in the handle cache.
void bOpenNow(bFile* file);

// ---- handle cache ----
constexpr int kMaxCachedHandles = 128;
int bCachedHandleCount();
// Whether the cache holds a handle for exactly this name.
bool bIsHandleCached(const char* path);
// Closes every unused cached handle and waits for all closes (for shutdown and tests).
void bFlushHandleCache();
// Asynchronous closes that have completed.
int bCompletedCloses();
// Removes every cached handle whose use count is 0, closing it asynchronously through the close
// ring, so that no unused handle outlives the frame (called at the end of every service main event).
void bCloseIdleFileHandles();
// Looks the file's name up in the cache (which makes the node the most recently used), lowers the
// node's use count and clears its opened-now flag; the file gives its hold on the node back now
// (its handle and node are cleared, so a later read opens it again). False when the name is not
// cached, for a null file, or while the file has reads in flight (nothing is released then).
bool bReleaseCachedFileHandle(bFile* file);
// For tests: the use count of the cached node of this exact name (-1 when none), its opened-now flag,
// and the name of the node at `index` in use order (least recently used first; null past the end).
int bCachedHandleUseCount(const char* path);
bool bIsCachedHandleOpenedNow(const char* path);
const char* bCachedHandleNameAt(int index);

// ---- resident file groups ----
// A group is a block of memory: u32 x 2 link words, u32 unused, u32 entry count n, then n entries of
// 20 bytes { u32 name key, u32 data offset from the group's start, u32 file size, u32 bytes present
// in memory, u32 unused }, then the data (little-endian). The group's bytes are never written: the
// layer keeps its own record of the entries. Adding checks every entry against the group's size and
// returns false (adding nothing) for a group that does not hold what it claims.
bool bAddResidentGroup(const void* group, size_t groupSize);
// The same, the group's faults reported under `name` (the file it was read from).
bool bAddResidentGroup(const void* group, size_t groupSize, const char* name);
void bRemoveResidentGroup(const void* group);
// Unlinks the group and frees it with bFree.
void bRemoveAndFreeResidentGroup(void* group);
// Reads a whole file (bGetFile with the flags) and adds it as a resident group; null when the file is
// missing or is no valid group. Remove it with bRemoveAndFreeResidentGroup.
void* bLoadResidentGroupFile(const char* path, uint32_t allocationFlags);
// The resident entry of a path: its file size and the bytes present; false when none.
bool bFindResidentFile(const char* path, int* fileSize, int* presentBytes);

// The command-script reader that loads scripts through bGetFile; the layer installs it on first use.
bool bReadScriptFile(const char* name, std::string& contents);

// ---- resource files ----
// The unit in which the engine loads bundles and other large files.
struct ResourceFile {
    static constexpr int kDefaultReadChunk = 8192;

    ResourceFile* next = nullptr;
    uint32_t type = 0;
    uint32_t active = 1;
    uint32_t callerWord0 = 0;
    uint32_t callerWord1 = 0;
    int sizeOverride = 0;
    std::string name;
    std::string path; // the path that is read
    void* buffer = nullptr;
    int bytesRead = 0;
    int state = 0;
    int readChunk = kDefaultReadChunk;
    int category = 0;
    bFileCallback callback = nullptr;
    void* callbackData = nullptr;
    int size = 0; // 0 when missing (a file of fewer than 8 bytes counts as missing)
};
// A new record appended to the resource-file list.
ResourceFile* CreateResourceFile(const char* name, uint32_t type, uint32_t callerWord0, uint32_t callerWord1,
                                 int sizeOverride);
void DeleteResourceFile(ResourceFile* file);
ResourceFile* bGetFirstResourceFile();
