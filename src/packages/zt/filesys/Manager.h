#pragma once
// The one file-system manager of the process: the device list, the default ("null:") device and
// the search path that paths without a device prefix are tried on. Created on first use and never
// destroyed. Every allocation of the file system goes through the manager's allocator.
//
// On this platform one local-disk device, "C:", serves a content root folder (see DiskDriver); the
// current directory the search path starts with is that device's root, "C:".
#include "packages/qv/CoreAllocator.h"
#include "packages/zt/thread/Thread.h"

#include <cstddef>
#include <cstdint>

namespace zt::core::filesys {
class DeviceDriver;
class DeviceQueue;
} // namespace zt::core::filesys

namespace zt::core::filesystem {

struct Settings {
    int searchPathSlots = 2;
    int searchPathLength = 1024;
    Qv::Allocator::ICoreAllocator* allocator = nullptr; // null: the C heap
};

class Manager {
public:
    static constexpr const char* kAllocationName = "zt::core::filesystem::Manager::Allocate";
    static constexpr int kCurrentDirectoryLength = 512;

    // Builds the manager once (later calls return it unchanged). Null settings take the defaults.
    static Manager* Create(const Settings* settings);
    // The manager, created with the defaults when none exists.
    static Manager* Get();

    // Appends a device for the driver (bit 0 of `shared`: no thread of its own); it starts on its
    // first request. Null when the driver is null or the allocation fails.
    filesys::DeviceQueue* AddDevice(filesys::DeviceDriver* driver, unsigned shared);
    // The device whose driver name equals the path's prefix (up to and including the first colon),
    // ignoring ASCII case; the default device for a path without a colon; null when none matches.
    filesys::DeviceQueue* FindDevice(const char* path) const;

    // Replaces the search path with ";"-separated entries (a trailing "/" or "\" of an entry is
    // dropped; empty entries are skipped). False, with the search path unchanged, when the text
    // holds more entries than there are slots or does not fit the search-path length. Device
    // threads read the search path without a lock: change it only while no open through the
    // search path is pending.
    bool SetSearchPath(const char* text);
    // Adds an entry before (prepend) or after the current ones.
    bool AddSearchPath(const char* entry, bool prepend);
    // The current search path as text (entries joined by ";"); false when it does not fit.
    bool GetSearchPath(char* text, size_t capacity) const;
    int GetSearchPathSlots() const { return mSearchPathSlots; }
    // Entry i's text and device (null text past the last entry).
    const char* GetSearchPathEntry(int index, filesys::DeviceQueue** device = nullptr) const;

    filesys::DeviceQueue* GetDefaultDevice() const { return mDefaultDevice; }
    filesys::DeviceQueue* GetFirstDevice() const { return mFirst; }
    int GetDeviceCount() const { return mCount; }
    const thread::ThreadParameters& GetThreadParameters() const { return mThreadParameters; }
    const char* GetCurrentDirectory() const;

    // The file system's allocations (16-byte aligned, so native records can live in them).
    static void* Allocate(size_t size);
    static void Free(void* block, size_t size);
    static Qv::Allocator::ICoreAllocator* GetAllocator();

private:
    Manager() = default;
    struct SearchEntry {
        const char* text;
        filesys::DeviceQueue* device;
    };

    filesys::DeviceQueue* mFirst = nullptr;
    filesys::DeviceQueue* mLast = nullptr;
    int mCount = 0;
    thread::ThreadParameters mThreadParameters;
    filesys::DeviceQueue* mDefaultDevice = nullptr;
    char* mSearchPathBuffer = nullptr;
    int mSearchPathLength = 1024;
    int mSearchPathSlots = 2;
    SearchEntry* mEntries = nullptr;
};

} // namespace zt::core::filesystem
