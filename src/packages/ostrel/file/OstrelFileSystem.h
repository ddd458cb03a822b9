#pragma once
// The platform core's file system: named devices, a search path list, a fixed pool of queued
// requests that one worker thread per device executes in priority order, synchronous operations
// built on the queue, and locked operations that load whole files and archive directories.
//
// Devices: "null:" (every open fails) and the local drive "C:", which serves the files under a
// root folder (the working directory unless ostrel_fs_set_drive_root says otherwise) with
// case-insensitive, root-confined paths. Further devices may be added with ostrel_fs_add_device.
// The search path starts as "C:" (the drive's root stands for the current directory).
//
// Requests: a handle is the device record index in bits 0-7 and a sequence number (1-65535,
// wrapping) in bits 8-23; 0 is never a handle. Priority 0-255, smaller first; equal priorities run
// in the order they were queued. A device's worker only starts requests whose priority is at most
// the device's priority limit (255, lowered while a locked operation runs). Callbacks run on the
// worker: (handle, status, user data) with status 1 done, 254 failed, 255 cancelled.
//
// Every pool is bounded: when the requests, file records, devices or search-path slots are used
// up, the call that needs one fails (handle 0, null or false) and nothing is overrun.
#include "packages/qv/CoreAllocator.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

struct OstrelFsConfig {
    uint32_t size = sizeof(OstrelFsConfig);
    Qv::Allocator::ICoreAllocator* allocator = nullptr; // null: the C heap
    int32_t fileRecords = 8;
    int32_t requests = 128;
    int32_t searchPaths = 2;
    int32_t pathText = 1024;
    int32_t devices = 28;
    int32_t workerPriority = 0;
    int32_t reserved0 = 0;
    int32_t reserved1 = 0;
    int32_t chunkSize = 8192;
    int32_t alignment = 128;
    const char* cacheFolder = nullptr;  // with its trailing separator
    const char* sourceFolder = nullptr; // where cache copies read from
    uint64_t cacheLimit = 0;
    uint64_t freeSpaceReserve = 0;
    int32_t reserved2 = 0;
    int32_t reserved3 = 0;
};

// Copies the configuration out (a caller structure that announces more bytes is cleared first).
void ostrel_fs_get_config(OstrelFsConfig* config);
// Copies the configuration in (a structure that announces fewer bytes clears ours first and fills
// only what it holds). Only before ostrel_fs_start.
void ostrel_fs_set_config(const OstrelFsConfig* config);

// Request status values.
enum : int {
    kOstrelFsPending = 0,
    kOstrelFsDone = 1,
    kOstrelFsNotFound = 253,
    kOstrelFsFailed = 254,
    kOstrelFsCancelled = 255,
    kOstrelFsNoWorker = -3,
};

// Open flags: bit 0 read only; bit 1 create (with bit 2: create or truncate; alone: open, else
// create new); bit 2 alone truncate an existing file; neither: open an existing file; bit 3 and
// bit 4 are access hints. 0x10000 only tests existence.
enum : uint32_t {
    kOstrelOpenReadOnly = 1u,
    kOstrelOpenCreate = 2u,
    kOstrelOpenTruncate = 4u,
    kOstrelOpenExistsOnly = 0x10000u,
};

// A driver of one device. Handles are driver values; -1 is no handle.
class OstrelFileDevice {
public:
    virtual ~OstrelFileDevice() = default;
    virtual bool Init() { return true; }
    virtual void Shutdown() {}
    virtual intptr_t Open(const char* path, uint32_t flags, void** extra) = 0;
    virtual void Close(intptr_t handle) = 0;
    virtual uint32_t Read(intptr_t handle, void* buffer, uint32_t count) = 0;
    virtual uint32_t Write(intptr_t handle, const void* buffer, uint32_t count) = 0;
    // origin 1 is relative to the current position; anything else is from the start.
    virtual uint64_t Seek(intptr_t handle, int64_t offset, int origin) = 0;
    virtual uint64_t Size(intptr_t handle) = 0;
    virtual uint64_t FileTime(intptr_t) { return 0; }
    virtual bool Delete(const char*) { return false; }
    virtual uint64_t FreeSpace() { return 0; }
    // The device name with its colon ("C:").
    virtual const char* Name() = 0;
    // Largest transfer of one read or write; 0 for no limit.
    virtual uint32_t LargestTransfer() { return 0; }
    // Folder operations of devices that have folders.
    virtual bool MakeFolder(const char*) { return false; }
    virtual bool Rename(const char*, const char*) { return false; }
    // Names (file names only) of the files, not folders, matching a pattern whose last component
    // may hold '*' and '?'.
    virtual bool FindFiles(const char*, std::vector<std::string>*) { return false; }
};

struct OstrelFileRecord;
using OstrelFsCallback = void (*)(int32_t handle, uint8_t status, void* userData);

// ---- start and stop ----
// Bytes the file system lays out for the current configuration.
size_t ostrel_fs_memory_size();
// The root folder of the local drive (null or empty: the working directory); before start.
bool ostrel_fs_set_drive_root(const char* folder);
// Lays the file system out in the caller's block (null: allocates it, named "File System"),
// registers the devices, sets the search path and registers the shutdown as an exit callback.
// False when it is already started or the block is too small.
bool ostrel_fs_start(void* block, size_t size);
void ostrel_fs_shutdown();
bool ostrel_fs_started();
// Registers a further device (started file system only); false when the device table is full.
bool ostrel_fs_add_device(OstrelFileDevice* device);

// ---- search paths ----
bool ostrel_fs_set_search_paths(const char* text);
bool ostrel_fs_add_search_path(const char* text, bool inFront);
bool ostrel_fs_remove_search_path(const char* text);
// Entry i of the search path list, or null.
const char* ostrel_fs_search_path(int index);
// The device record index a path goes to, or -1: the device named by the prefix up to the first
// ':' (any letter case); the first search path's device for a path starting with '/' or '\'; the
// null device (which stands for the search paths) for any other path.
int ostrel_fs_find_device(const char* path);

// ---- queued requests (each returns a request handle, 0 when none could be made) ----
int32_t ostrel_fs_open(const char* path, uint32_t flags, int priority, void* userData);
int32_t ostrel_fs_exists(const char* path, int priority, void* userData);
int32_t ostrel_fs_delete(const char* path, int priority, void* userData);
int32_t ostrel_fs_close(OstrelFileRecord* file, int priority, void* userData);
int32_t ostrel_fs_read(OstrelFileRecord* file, uint32_t position, void* buffer, uint32_t length, int priority,
                       void* userData);
int32_t ostrel_fs_read_chunked(OstrelFileRecord* file, uint64_t position, void* buffer, uint64_t length,
                               int priority, void* userData);
int32_t ostrel_fs_write(OstrelFileRecord* file, uint32_t position, const void* buffer, uint32_t length, int priority,
                        void* userData);
int32_t ostrel_fs_size(OstrelFileRecord* file, int priority, void* userData);

int ostrel_fs_request_status(int32_t handle);
// Waits until the request has ended and returns its status (-3 for handle 0 or a device whose
// worker is not running). On the main thread the platform timers are serviced while waiting.
int ostrel_fs_request_wait(int32_t handle);
// The result (open: the file record as a number, 0 on failure; exists, delete: 1 or 0; close: 1;
// reads: bytes transferred; write: bytes written; size: the size). Frees the request; -1 when the
// request has not ended or does not exist.
int64_t ostrel_fs_request_result(int32_t handle);
void ostrel_fs_request_cancel(int32_t handle);
void ostrel_fs_request_set_callback(int32_t handle, OstrelFsCallback callback, void* userData);
void ostrel_fs_request_set_priority(int32_t handle, int priority);
// Steps a read took on the worker so far (a read of more than the step size takes several).
int ostrel_fs_request_steps(int32_t handle);

// The device record index and size of an open file (-1 and 0 for anything else).
int ostrel_fs_file_device(const OstrelFileRecord* file);
uint64_t ostrel_fs_file_size(const OstrelFileRecord* file);

// ---- synchronous operations ----
OstrelFileRecord* ostrel_fs_open_sync(const char* path, uint32_t flags);
int64_t ostrel_fs_read_sync(OstrelFileRecord* file, uint64_t position, void* buffer, uint64_t length);
int64_t ostrel_fs_write_sync(OstrelFileRecord* file, uint32_t position, const void* buffer, uint32_t length);
bool ostrel_fs_close_sync(OstrelFileRecord* file);
int64_t ostrel_fs_size_sync(OstrelFileRecord* file);
bool ostrel_fs_exists_sync(const char* path);
bool ostrel_fs_delete_sync(const char* path);
// Size and modification time (100-ns units since 1601) through a direct open; false when it fails.
bool ostrel_fs_file_info(const char* path, uint32_t flags, uint64_t* size, uint64_t* fileTime);

// ---- folders (paths without a device name go to the first search path's device) ----
// Creates every folder of the path's folder part (the text up to its last separator).
bool ostrel_fs_make_folders(const char* path);
bool ostrel_fs_rename(const char* oldPath, const char* newPath);
// Bytes free on the path's device.
uint64_t ostrel_fs_free_space(const char* path);
bool ostrel_fs_find_files(const char* pattern, std::vector<std::string>* names);

// ---- locked operations (run with the device's priority limit at 100) ----
using OstrelLockedFunction = int64_t (*)(void* data);
int64_t ostrel_fs_run_locked(OstrelLockedFunction function, int device, int priorityLimit, void* data);
int64_t ostrel_fs_locked_file_size(const char* path);
// The whole file in memory named after the path, aligned by the configured alignment; free it with
// ostrel_fs_free (size = *size, or 1 for an empty file). Null when it cannot be read whole.
void* ostrel_fs_load_file(const char* path, size_t* size, unsigned allocationFlags);
bool ostrel_fs_read_file(const char* path, void* buffer, size_t size);
// Reads each file into its buffer; returns how many were read whole.
int ostrel_fs_load_files(const char* const* paths, void* const* buffers, const size_t* sizes, int count);
// The archive directory of a BIG-family archive in memory named "BigFile Header (path)", checked
// against the archive's size; null for another magic or a directory that does not fit. *size
// receives the directory's size.
void* ostrel_fs_load_big_header(const char* path, unsigned allocationFlags, size_t* size);
// Creates the file (flags 6) and writes the bytes; true when every byte was written.
bool ostrel_fs_write_file(const char* path, const void* buffer, size_t size);
void ostrel_fs_free(void* block, size_t size);
