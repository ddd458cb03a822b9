#pragma once
// An open file of the core file system. Created by an open request (or the synchronous shortcuts)
// and released by a close request. An archive entry's file names the archive's file as its outer
// file: that file holds the data, and its device's queue serves the entry's requests.
#include <cstdint>

namespace zt::core::filesys {

class DeviceDriver;
class DeviceQueue;

class File {
public:
    File() = default;
    File(const File&) = delete;
    File& operator=(const File&) = delete;

    // Opens `path` on `device`; the default device opens through the search path. Runs the driver on
    // the calling thread. True when a driver returned a handle.
    bool Open(const char* path, uint32_t flags, DeviceQueue* device);
    void Clear();

    uint64_t GetSize() const { return mSize; }
    uint64_t GetBaseOffset() const;

    File* GetOuterFile() const { return mOuter; }
    void* GetHandle() const { return mHandle; }
    DeviceQueue* GetDevice() const { return mDevice; }
    DeviceDriver* GetDriver() const { return mDriver; }
    uint64_t GetOuterPosition() const { return mOuter ? mOuter->mPosition : mPosition; }

private:
    friend class AsyncRequest;

    File* mOuter = nullptr;       // the file that physically holds the data (often this one)
    void* mHandle = nullptr;      // the driver's handle
    DeviceDriver* mDriver = nullptr;
    DeviceQueue* mDevice = nullptr; // whose queue serves reads, writes and the close
    uint64_t mSize = 0;           // read at open, refreshed after each write
    uint64_t mPosition = 0;       // of the outer file, after each seek, read and write
};

// Synchronous shortcuts: open the path as an open request would, on the calling thread, and close
// it again.
bool FileExists(const char* path);
// The file's size; 0 when it does not open.
uint64_t GetFileSize(const char* path);
// Opens the file once: its whole 64-bit size in *size (may be null) and true, or false when it does
// not open.
bool MeasureFile(const char* path, uint64_t* size);

} // namespace zt::core::filesys
