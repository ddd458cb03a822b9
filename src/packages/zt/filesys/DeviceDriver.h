#pragma once
// The driver interface of the core file system. A driver knows how to open, read and write files
// on one medium; the file system pairs each driver with a device queue and (usually) a worker
// thread. A driver's name is its path prefix, colon included ("C:", "big:", "null:").
//
// Files that live inside another file (archive entries) name that containing file as the "outer"
// file when they open; every read, write and seek then receives the outer file's driver and handle,
// which move the data.
#include <cstdint>

namespace zt::core::filesys {

class File;

// Open flags.
enum : uint32_t {
    kOpenWrite = 1u << 0,          // read and write access; otherwise read only
    kOpenModeMask = 3u << 1,       // how an open treats an existing or missing file:
    kOpenExisting = 0u << 1,       //   open an existing file
    kOpenCreateNew = 1u << 1,      //   create a new file, fail when it exists
    kOpenTruncateExisting = 2u << 1, // truncate an existing file
    kOpenCreateAlways = 3u << 1,   //   create or overwrite
    kOpenSequential = 1u << 3,     // sequential-scan hint
    kOpenUnbuffered = 1u << 4,     // unbuffered-access hint
    kOpenDecompressInPlace = 1u << 16, // archive entries: a whole read may decompress in place
};

// Largest single transfer of a driver without a limit.
constexpr uint32_t kNoTransferLimit = 0xFFFFFFFFu;

// One result of a directory search.
struct FindInfo {
    enum : uint32_t { kReadOnly = 1u, kDirectory = 2u };
    uint32_t flags = 0;
    uint64_t creationTime = 0;   // file times: 100-ns units since 1601-01-01 UTC
    uint64_t lastAccessTime = 0;
    uint64_t lastWriteTime = 0;
    uint64_t size = 0;
    char name[256] = {};
};

class DeviceDriver {
public:
    static constexpr int kMaxNameLength = 15;

    // The name is cut to 15 characters.
    explicit DeviceDriver(const char* name);
    virtual ~DeviceDriver() = default;
    DeviceDriver(const DeviceDriver&) = delete;
    DeviceDriver& operator=(const DeviceDriver&) = delete;

    // Called when the device starts (its first request).
    virtual bool Start() { return true; }
    virtual void Stop() {}
    // Returns the driver's handle, or null. A driver whose files live inside another file stores
    // that file in *outerFile (left alone otherwise).
    virtual void* Open(const char* path, uint32_t flags, File** outerFile) = 0;
    virtual void Close(void* handle) = 0;
    virtual uint32_t Read(void* handle, void* buffer, uint32_t count, DeviceDriver* outerDriver, void* outerHandle) = 0;
    virtual uint32_t Write(void* handle, const void* buffer, uint32_t count, DeviceDriver* outerDriver,
                           void* outerHandle);
    virtual uint64_t Seek(void* handle, uint64_t position, int origin, DeviceDriver* outerDriver, void* outerHandle) = 0;
    virtual uint64_t GetSize(void* handle) = 0;
    virtual bool SetSize(void* handle, uint64_t size);
    // Where the file's data starts on its medium.
    virtual uint64_t GetBaseOffset(void* handle);
    virtual uint32_t GetMaxTransfer() { return kNoTransferLimit; }
    virtual bool Delete(const char* path);
    virtual bool Rename(const char* oldPath, const char* newPath);
    // Returns a search handle and fills *info with the first match, or null when nothing matches.
    virtual void* FindFirst(const char* pattern, FindInfo* info);
    virtual bool FindNext(void* find, FindInfo* info);
    virtual bool FindClose(void* find);
    virtual bool MakeDirectory(const char* path);
    virtual bool RemoveDirectory(const char* path);

    const char* GetName() const { return mName; }

private:
    char mName[kMaxNameLength + 1] = {};
};

} // namespace zt::core::filesys
