/*
 * Opens a path through a device's driver and records the result in a File. An open on a named
 * device asks that driver alone; one on the default device tries the search-path entries in order
 * until a driver returns a handle. A File does not close its handle when it goes away, so the
 * opener must pass it to the driver's Close, as the existence and size helpers do.
 */
#include "packages/zt/filesys/File.h"

#include "packages/zt/filesys/DeviceDriver.h"
#include "packages/zt/filesys/DeviceQueue.h"
#include "packages/zt/filesys/Manager.h"

#include <cstdio>
#include <cstring>

namespace zt::core::filesys {
namespace {

using filesystem::Manager;

// Longest path formed from a search-path entry and a path.
constexpr size_t kMaxFormedPath = 2048;

} // namespace

// Forgets the handle without closing it.
void File::Clear()
{
    mOuter = nullptr;
    mHandle = nullptr;
    mDriver = nullptr;
    mDevice = nullptr;
    mSize = 0;
    mPosition = 0;
}

uint64_t File::GetBaseOffset() const
{
    return (mDriver && mHandle) ? mDriver->GetBaseOffset(mHandle) : 0;
}

bool File::Open(const char* path, uint32_t flags, DeviceQueue* device)
{
    Clear();
    if (!path || !device)
        return false;
    if (path[0] == '.' && (path[1] == '/' || path[1] == '\\'))
        path += 2;
    Manager* manager = Manager::Get();
    File* outer = nullptr;
    void* handle = nullptr;
    DeviceQueue* opener = nullptr;

    if (device != manager->GetDefaultDevice()) {
        if (device->GetDriver()) {
            handle = device->GetDriver()->Open(path, flags, &outer);
            opener = device;
        }
    } else {
        char formed[kMaxFormedPath];
        for (int i = 0; i < manager->GetSearchPathSlots() && !handle; ++i) {
            DeviceQueue* entryDevice = nullptr;
            const char* entry = manager->GetSearchPathEntry(i, &entryDevice);
            // SetSearchPath fills the slots from the front, so the first empty one ends the list.
            if (!entry || !entry[0])
                break;
            // An entry without a prefix is bound to the default device, whose driver is the null
            // one; the device after it is the local disk.
            if (entryDevice == manager->GetDefaultDevice())
                entryDevice = entryDevice->GetNext();
            if (!entryDevice || !entryDevice->GetDriver())
                continue;
            if (!entryDevice->IsRunning())
                entryDevice->Start();
            const char* tried = path;
            if (path[0] != '/' && path[0] != '\\') {
                // "C:" and "a.txt" give "C:/a.txt". An entry whose result would not fit is
                // skipped, not cut short.
                const int n = std::snprintf(formed, sizeof formed, "%s/%s", entry, path);
                if (n < 0 || size_t(n) >= sizeof formed)
                    continue;
                tried = formed;
            }
            // Reset so that an outer file left by a failed try cannot attach to a later success.
            outer = nullptr;
            handle = entryDevice->GetDriver()->Open(tried, flags, &outer);
            opener = entryDevice;
        }
    }
    if (!handle)
        return false;
    mHandle = handle;
    mDevice = opener;
    mDriver = opener->GetDriver();
    mSize = mDriver->GetSize(handle);
    mOuter = this;
    // For an archive entry, requests go to the queue of the outer file's device, while mDriver
    // stays the driver that opened the entry.
    if (outer && outer != this) {
        mOuter = outer;
        mDevice = outer->mDevice;
    }
    return true;
}

namespace {

bool OpenAndClose(const char* path, uint64_t* size)
{
    Manager* manager = Manager::Get();
    // A path without a colon gets the default device and so the search path; an unknown prefix
    // gets null and counts as not found.
    DeviceQueue* device = manager->FindDevice(path);
    File file;
    if (!device || !file.Open(path, 0, device))
        return false;
    if (size)
        *size = file.GetSize();
    file.GetDriver()->Close(file.GetHandle());
    return true;
}

} // namespace

bool FileExists(const char* path) { return OpenAndClose(path, nullptr); }

bool MeasureFile(const char* path, uint64_t* size) { return OpenAndClose(path, size); }

uint64_t GetFileSize(const char* path)
{
    uint64_t size = 0;
    return OpenAndClose(path, &size) ? size : 0;
}

} // namespace zt::core::filesys
