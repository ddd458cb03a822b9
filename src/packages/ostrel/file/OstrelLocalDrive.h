#pragma once
// Devices of the platform core's file system on this platform: "null:", on which everything fails,
// and the local drive, which serves the files under a root folder. The drive's paths may carry its
// name in any letter case; a path that starts with '/' or '\' is taken from the root; letter case
// is ignored on the case-sensitive disk and paths never leave the root.
#include "packages/ostrel/file/OstrelFileSystem.h"
#include "packages/zt/filesys/DiskDriver.h"

#include <string>

class OstrelNullDevice final : public OstrelFileDevice {
public:
    intptr_t Open(const char*, uint32_t, void**) override { return -1; }
    void Close(intptr_t) override {}
    uint32_t Read(intptr_t, void*, uint32_t) override { return 0; }
    uint32_t Write(intptr_t, const void*, uint32_t) override { return 0; }
    uint64_t Seek(intptr_t, int64_t, int) override { return 0; }
    uint64_t Size(intptr_t) override { return 0; }
    const char* Name() override { return "null:"; }
};

class OstrelLocalDrive final : public OstrelFileDevice {
public:
    explicit OstrelLocalDrive(const char* name = "C:");

    // Null or empty: the working directory. False when it is not a folder.
    bool SetRoot(const char* folder) { return mDisk.SetRoot(folder); }
    std::string GetRoot() const { return mDisk.GetRoot(); }

    intptr_t Open(const char* path, uint32_t flags, void** extra) override;
    void Close(intptr_t handle) override;
    uint32_t Read(intptr_t handle, void* buffer, uint32_t count) override;
    uint32_t Write(intptr_t handle, const void* buffer, uint32_t count) override;
    uint64_t Seek(intptr_t handle, int64_t offset, int origin) override;
    uint64_t Size(intptr_t handle) override;
    uint64_t FileTime(intptr_t handle) override;
    bool Delete(const char* path) override;
    uint64_t FreeSpace() override;
    bool MakeFolder(const char* path) override;
    bool Rename(const char* oldPath, const char* newPath) override;
    bool FindFiles(const char* pattern, std::vector<std::string>* names) override;
    const char* Name() override { return mName; }

private:
    struct Handle {
        void* file;
        uint64_t position;
        std::string where; // the file on the disk
    };

    char mName[8] = {};
    zt::core::filesys::DiskDriver mDisk;
};
