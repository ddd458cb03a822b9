/*
 * Serves a root folder on disk through DiskDriver. Open wraps the driver's file pointer, a byte
 * position and the resolved disk path in a heap Handle and returns its address as the device
 * handle; the other handle operations cast that number back. The position in the Handle decides
 * where the next transfer happens, so Read and Write seek the driver file first and Seek touches
 * only the Handle. Close frees the Handle, so its value must not be used afterwards.
 */
#include "packages/ostrel/file/OstrelLocalDrive.h"

#include <cstring>
#include <new>
#include <sys/stat.h>
#include <sys/statvfs.h>

using namespace zt::core::filesys;

OstrelLocalDrive::OstrelLocalDrive(const char* name) : mDisk(name)
{
    // mName starts zero-filled and at most 7 characters are copied, so the last byte stays the
    // terminator.
    std::strncpy(mName, name ? name : "C:", sizeof mName - 1);
}

intptr_t OstrelLocalDrive::Open(const char* path, uint32_t flags, void**)
{
    if (!path)
        return -1;
    const bool readOnly = (flags & kOstrelOpenReadOnly) != 0;
    const bool create = (flags & kOstrelOpenCreate) != 0;
    const bool truncate = (flags & kOstrelOpenTruncate) != 0;
    // Write access is requested unless the read-only bit is set, whatever the create and truncate
    // bits say.
    uint32_t zflags = readOnly ? 0u : uint32_t(kOpenWrite);
    if (flags & 8u)
        zflags |= kOpenUnbuffered;
    if (flags & 16u)
        zflags |= kOpenSequential;
    void* file = nullptr;
    if (create && truncate) {
        file = mDisk.Open(path, zflags | kOpenCreateAlways, nullptr);
    } else if (create) {
        // Trying the existing file first keeps its contents; a new one is created only when that
        // open fails.
        file = mDisk.Open(path, zflags | kOpenExisting, nullptr);
        if (!file)
            file = mDisk.Open(path, zflags | kOpenCreateNew, nullptr);
    } else if (truncate) {
        file = mDisk.Open(path, zflags | kOpenTruncateExisting, nullptr);
    } else {
        file = mDisk.Open(path, zflags | kOpenExisting, nullptr);
    }
    if (!file)
        return -1;
    // The path is resolved after the open, so a file the open has just created can be found.
    // FileTime needs this path later.
    auto* h = new (std::nothrow) Handle{file, 0, mDisk.Resolve(path, false)};
    if (!h) {
        // Without a Handle nobody could close the driver file later, so it is closed here.
        mDisk.Close(file);
        return -1;
    }
    return reinterpret_cast<intptr_t>(h);
}

void OstrelLocalDrive::Close(intptr_t handle)
{
    auto* h = reinterpret_cast<Handle*>(handle);
    if (!h || handle == -1)
        return;
    mDisk.Close(h->file);
    delete h;
}

uint32_t OstrelLocalDrive::Read(intptr_t handle, void* buffer, uint32_t count)
{
    auto* h = reinterpret_cast<Handle*>(handle);
    if (!h || handle == -1)
        return 0;
    mDisk.Seek(h->file, h->position, 0, nullptr, nullptr);
    const uint32_t got = mDisk.Read(h->file, buffer, count, nullptr, nullptr);
    // Advances by the bytes actually moved: at position 100, a read of 50 that gets 30 leaves 130,
    // where the next read continues.
    h->position += got;
    return got;
}

uint32_t OstrelLocalDrive::Write(intptr_t handle, const void* buffer, uint32_t count)
{
    auto* h = reinterpret_cast<Handle*>(handle);
    if (!h || handle == -1)
        return 0;
    mDisk.Seek(h->file, h->position, 0, nullptr, nullptr);
    const uint32_t put = mDisk.Write(h->file, buffer, count, nullptr, nullptr);
    h->position += put;
    return put;
}

uint64_t OstrelLocalDrive::Seek(intptr_t handle, int64_t offset, int origin)
{
    auto* h = reinterpret_cast<Handle*>(handle);
    if (!h || handle == -1)
        return 0;
    const int64_t base = origin == 1 ? int64_t(h->position) : 0;
    const int64_t target = base + offset;
    // A target before the start leaves the position alone: from 100, origin 1 with offset -30
    // gives 70, but offset -200 still returns 100.
    if (target >= 0)
        h->position = uint64_t(target);
    return h->position;
}

uint64_t OstrelLocalDrive::Size(intptr_t handle)
{
    auto* h = reinterpret_cast<Handle*>(handle);
    return (h && handle != -1) ? mDisk.GetSize(h->file) : 0;
}

uint64_t OstrelLocalDrive::FileTime(intptr_t handle)
{
    auto* h = reinterpret_cast<Handle*>(handle);
    struct stat st {};
    // The time comes from the path stored at open, not from the open driver file; an empty path or
    // a failed stat gives 0.
    if (!h || handle == -1 || h->where.empty() || stat(h->where.c_str(), &st) != 0)
        return 0;
    // 100-ns units since 1601-01-01.
    return (uint64_t(st.st_mtim.tv_sec) + 11644473600ull) * 10000000ull + uint64_t(st.st_mtim.tv_nsec) / 100u;
}

bool OstrelLocalDrive::Delete(const char* path) { return path && mDisk.Delete(path); }

uint64_t OstrelLocalDrive::FreeSpace()
{
    struct statvfs vfs {};
    const std::string root = mDisk.GetRoot();
    if (statvfs(root.c_str(), &vfs) != 0)
        return 0;
    // f_bavail counts the blocks open to unprivileged users, in units of f_frsize: 1000 blocks of
    // 4096 bytes give 4096000.
    return uint64_t(vfs.f_bavail) * uint64_t(vfs.f_frsize);
}

bool OstrelLocalDrive::MakeFolder(const char* path)
{
    if (!path)
        return false;
    if (!mDisk.Resolve(path, false).empty())
        return true; // already there
    return mDisk.MakeDirectory(path);
}

bool OstrelLocalDrive::Rename(const char* oldPath, const char* newPath)
{
    return oldPath && newPath && mDisk.Rename(oldPath, newPath);
}

bool OstrelLocalDrive::FindFiles(const char* pattern, std::vector<std::string>* names)
{
    if (!pattern || !names)
        return false;
    FindInfo info;
    void* find = mDisk.FindFirst(pattern, &info);
    // No match is still a success: the result is true and the list is unchanged.
    if (!find)
        return true;
    // FindFirst has already filled info with the first match, so the body runs before FindNext.
    // Names are appended; entries already in the list stay.
    do {
        if (!(info.flags & FindInfo::kDirectory))
            names->push_back(info.name);
    } while (mDisk.FindNext(find, &info));
    mDisk.FindClose(find);
    return true;
}
