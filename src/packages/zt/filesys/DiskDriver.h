#pragma once
// The local-disk driver: one device, "C:", that serves every file under a content root folder
// (the working directory unless set otherwise).
//
// Paths take "/" or "\" as separators and may carry the driver's prefix in any letter case; a path
// that begins with a separator is read as the device name followed by the path ("/data/x" is
// "C:/data/x"). Every component is matched without regard to letter case on the case-sensitive
// disk (an exact match is preferred), so "Global\InGameA.bun" finds "GLOBAL/INGAMEA.BUN". Paths stay
// inside the root: ".." components, UNC paths ("\\server") and symbolic links that lead outside the
// root are refused.
//
// Open flags: bit 0 read and write access; bits 1-2 open existing / create new / truncate existing /
// create always; bit 3 advises sequential reading. Other processes are not kept from the file (the
// share mode has no equivalent here) and the unbuffered hint is not applied (it would demand
// aligned buffers).
#include "packages/zt/filesys/DeviceDriver.h"

#include <mutex>
#include <string>

namespace zt::core::filesys {

class DiskDriver final : public DeviceDriver {
public:
    explicit DiskDriver(const char* name = "C:");

    // The driver of the "C:" device.
    static DiskDriver& Instance();

    // Replaces the content root (null or empty: the working directory). False when it is not a
    // folder. Change it only while no request of this device is pending.
    bool SetRoot(const char* folder);
    std::string GetRoot() const;

    // Where a path would lead on the disk ("" when it is refused or, unless `forCreate`, missing).
    std::string Resolve(const char* path, bool forCreate) const;

    void* Open(const char* path, uint32_t flags, File** outerFile) override;
    void Close(void* handle) override;
    uint32_t Read(void* handle, void* buffer, uint32_t count, DeviceDriver* outerDriver, void* outerHandle) override;
    uint32_t Write(void* handle, const void* buffer, uint32_t count, DeviceDriver* outerDriver,
                   void* outerHandle) override;
    uint64_t Seek(void* handle, uint64_t position, int origin, DeviceDriver* outerDriver, void* outerHandle) override;
    uint64_t GetSize(void* handle) override;
    bool SetSize(void* handle, uint64_t size) override;
    bool Delete(const char* path) override;
    bool Rename(const char* oldPath, const char* newPath) override;
    // The pattern's last component may hold "*" and "?" (matched without regard to case).
    void* FindFirst(const char* pattern, FindInfo* info) override;
    bool FindNext(void* find, FindInfo* info) override;
    bool FindClose(void* find) override;
    bool MakeDirectory(const char* path) override;
    bool RemoveDirectory(const char* path) override;

private:
    mutable std::mutex mRootLock;
    std::string mRoot; // real path, no trailing "/"
};

} // namespace zt::core::filesys
