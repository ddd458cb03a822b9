/*
 * Serves the files of an emulated disc, which lie packed inside larger archive files.
 * LoadDirectory reads the directory and opens the archives named in a list; Open then turns a path
 * into a handle with the file's place and size, and passes the archive back as the outer file.
 * Read works with offsets inside the packed file and reaches the bytes through the outer driver.
 * mLastSector ties reads to lookups: a read moves it, and the next lookup picks the copy of a file
 * nearest to it.
 */
#include "game/core/file/DisculatorDriver.h"

#include "game/core/commandscript/CommandScript.h"
#include "game/core/file/bFile.h"
#include "game/core/format/bPrintf.h"
#include "game/core/memory/bMalloc.h"
#include "game/core/string/bString.h"
#include "host/Fatal.h"
#include "packages/zt/filesys/AsyncRequest.h"
#include "packages/zt/filesys/File.h"
#include "packages/zt/filesys/Manager.h"

#include <cstring>
#include <new>

using zt::core::filesys::AsyncRequest;
using zt::core::filesys::DeviceDriver;
using zt::core::filesys::File;

namespace {

constexpr const char* kPrefix = "discu:";
constexpr size_t kPrefixLength = 6;

DisculatorDriver* gDevice = nullptr;

// Closes through a request and waits for it, so the close has been dealt with before the caller
// drops or replaces its pointer.
void CloseCoreFile(File* file)
{
    if (!file)
        return;
    AsyncRequest r;
    r.Close(file, nullptr, nullptr, 0);
    r.WaitForStatus();
}

// The path without the device prefix (exact letter case) and leading separators.
const char* StripPath(const char* path)
{
    // A prefix in other letter case stays in the path and is hashed as part of the name.
    if (std::strncmp(path, kPrefix, kPrefixLength) == 0)
        path += kPrefixLength;
    while (*path == '\\' || *path == '/')
        ++path;
    return path;
}

} // namespace

// The lock does nothing until Create has run, so it is built before any handle can be counted.
DisculatorDriver::DisculatorDriver() : DeviceDriver("discu:") { mLock.Create(); }

DisculatorDriver::~DisculatorDriver()
{
    CloseArchives();
    // A device whose directory failed to load is deleted without ever having been registered, and
    // must not clear another one's entry.
    if (gDevice == this)
        gDevice = nullptr;
}

void DisculatorDriver::CloseArchives()
{
    // Iterating by reference lets the null reach the slot itself, so a second call finds nothing
    // to close.
    for (File*& archive : mArchives) {
        CloseCoreFile(archive);
        archive = nullptr;
    }
}

bool DisculatorDriver::Start()
{
    mLastSector = 0;
    mSeekDistance = 0;
    return true;
}

DiscDirectory::Error DisculatorDriver::SetDirectory(const void* bytes, size_t size)
{
    return SetDirectory(bytes, size, "discu: directory");
}

DiscDirectory::Error DisculatorDriver::SetDirectory(const void* bytes, size_t size, const char* name)
{
    size_t bad = 0;
    const DiscDirectory::Error error = mDirectory.Parse(bytes, size, &bad);
    // Parse has emptied the directory by now, so a refused image also costs the entries loaded
    // before it.
    if (error != DiscDirectory::kOk) {
        host::Reportf("%s: disc directory refused: %s (entry %zu)", name, DiscDirectory::ErrorText(error), bad);
        return error;
    }
    if (size % DiscDirectory::kEntryBytes != 0)
        host::Reportf("%s: the last %zu byte(s) make no whole entry and are ignored; is the file cut short?", name,
                      size % DiscDirectory::kEntryBytes);
    if (mDirectory.Count() == 0)
        host::Reportf("%s: the disc directory holds no entries", name);
    return error;
}

// The driver owns the file from here on and closes it when the slot is replaced or the archives
// are closed.
bool DisculatorDriver::SetArchive(int slot, File* file)
{
    if (slot < 0 || slot >= kArchiveSlots)
        return false;
    // Setting the same file again must not close it, or the slot would keep a closed file.
    if (mArchives[slot] != file)
        CloseCoreFile(mArchives[slot]);
    mArchives[slot] = file;
    return true;
}

File* DisculatorDriver::GetArchive(int slot) const
{
    return (slot >= 0 && slot < kArchiveSlots) ? mArchives[slot] : nullptr;
}

bool DisculatorDriver::LoadDirectory(const char* path, const char* prefix)
{
    if (!path || !bFileExists(path))
        return false;
    if (!prefix)
        prefix = "";
    int size = 0;
    void* image = bGetFile(path, &size, 0);
    if (!image)
        return false;
    const DiscDirectory::Error error = SetDirectory(image, size_t(size), path);
    // Parse copied the fields into its own entries, so the image is no longer needed.
    bFree(image);
    if (error != DiscDirectory::kOk)
        return false;

    // Slot numbers have a meaning only together with their directory, so archives of an earlier
    // one go once the new one is accepted.
    CloseArchives();
    char name[512];
    // A result that fills the buffer is treated as cut short. The load still succeeds, but with no
    // archive open FindEntry returns null for every path.
    if (bSNPrintf(name, int(sizeof name), "%sNAMES.HOO", prefix) >= int(sizeof name) - 1)
        return true;
    if (!bFileExists(name)) {
        if (mDirectory.Count() > 0)
            host::Reportf("%s: the archive list is missing or refused: no archive is open, so none of the %zu "
                          "file(s) of %s can be read",
                          name, mDirectory.Count(), path);
        return true;
    }
    CommandScript script(name, false);
    if (script.GetErrorText()[0] != '\0')
        host::Reportf("%s: %s", name, script.GetErrorText());
    std::string archiveNames[kArchiveSlots];
    // The slot is the command's place in the list. A skipped command still uses up its number, so
    // the archives after it keep theirs: the third command belongs to slot 2 whatever the first
    // two were.
    for (int slot = 0; slot < kArchiveSlots; ++slot) {
        const char* command = script.GetNextCommand();
        if (!command)
            break;
        if (bStrICmp(command, "Outfile:") != 0 || !script.HasArgument())
            continue;
        char archive[512];
        const int n = bSNPrintf(archive, int(sizeof archive), "%s%s", prefix, script.GetNextArgument());
        if (n >= int(sizeof archive) - 1)
            continue;
        // Stored before the existence test, so the report can tell an archive that is named but
        // absent from one the list does not name.
        archiveNames[slot] = archive;
        if (!zt::core::filesys::FileExists(archive))
            continue;
        AsyncRequest open;
        open.Open(archive, 0, nullptr, nullptr, 0);
        mArchives[slot] = open.WaitForHandle();
    }
    ReportUnreachableEntries(path, name, archiveNames);
    return true;
}

// Counts the unreadable entries per archive in one pass and reports afterwards, giving at most one
// line of each kind per archive instead of one per file.
void DisculatorDriver::ReportUnreachableEntries(const char* path, const char* listName,
                                                const std::string* archiveNames) const
{
    size_t withoutArchive[kArchiveSlots] = {};
    size_t beyondEnd[kArchiveSlots] = {};
    // The furthest end any entry needs in a too short archive. An entry at position 10 with 3,000
    // bytes ends at 10 * 2,048 + 3,000 = 23,480.
    uint64_t needed[kArchiveSlots] = {};
    for (size_t i = 0; i < mDirectory.Count(); ++i) {
        const DiscDirectory::Entry& e = mDirectory.At(i);
        const File* archive = mArchives[e.archive];
        if (!archive) {
            ++withoutArchive[e.archive];
        } else if (archive->GetSize() < e.ByteOffset() + e.size) {
            ++beyondEnd[e.archive];
            if (e.ByteOffset() + e.size > needed[e.archive])
                needed[e.archive] = e.ByteOffset() + e.size;
        }
    }
    for (int slot = 0; slot < kArchiveSlots; ++slot) {
        const char* archive = archiveNames[slot].c_str();
        if (withoutArchive[slot] > 0) {
            if (archiveNames[slot].empty())
                host::Reportf("%s: %zu file(s) lie in archive %d, which %s does not name: they cannot be read", path,
                              withoutArchive[slot], slot, listName);
            else
                host::Reportf("%s: missing or refused: the %zu file(s) %s places in it cannot be read", archive,
                              withoutArchive[slot], path);
        }
        // The count rises only for an open archive, so the pointer used below is not null.
        if (beyondEnd[slot] > 0)
            host::Reportf("%s: %llu bytes, shorter than the %llu bytes %s places in it; is the file cut short? %zu "
                          "file(s) in it cannot be read",
                          archive, static_cast<unsigned long long>(mArchives[slot]->GetSize()),
                          static_cast<unsigned long long>(needed[slot]), path, beyondEnd[slot]);
    }
}

const DiscDirectory::Entry* DisculatorDriver::FindEntry(const char* path) const
{
    uint32_t key;
    if (!path || !DiscDirectory::NameKey(StripPath(path), &key))
        return nullptr;
    // The choice among several copies depends on the last read, so one path may give different
    // entries at different times.
    const DiscDirectory::Entry* entry = mDirectory.Find(key, mLastSector.load());
    if (!entry)
        return nullptr;
    const File* archive = mArchives[entry->archive];
    if (!archive)
        return nullptr;
    // Checked here, before a handle exists, because Read limits itself only by the entry's size
    // and not by the archive's end.
    if (archive->GetSize() < entry->ByteOffset() + entry->size) {
        host::ReportOncef("discu: %s lies beyond the end of archive %u", StripPath(path), entry->archive);
        return nullptr;
    }
    return entry;
}

void* DisculatorDriver::Open(const char* path, uint32_t flags, File** outerFile)
{
    // The disc is read-only: write access and every mode other than opening an existing file are
    // refused.
    if (!path || (flags & zt::core::filesys::kOpenWrite) ||
        (flags & zt::core::filesys::kOpenModeMask) != zt::core::filesys::kOpenExisting)
        return nullptr;
    const DiscDirectory::Entry* entry = FindEntry(path);
    if (!entry)
        return nullptr;
    File* archive = mArchives[entry->archive];
    auto* handle = new (std::nothrow) Handle();
    if (!handle)
        return nullptr;
    // The handle copies what it needs instead of pointing at the entry, since loading another
    // directory replaces the entries.
    handle->name = StripPath(path);
    handle->key = entry->key;
    handle->archive = entry->archive;
    handle->position = entry->position;
    handle->sector = entry->sector;
    handle->size = entry->size;
    mLock.Lock();
    ++mOpenHandles;
    mLock.Unlock();
    // Read seeks by offsets into this archive, so the outer handle it is given must belong to it.
    if (outerFile)
        *outerFile = archive;
    return handle;
}

// Frees the handle only; the archive is shared by the files packed in it and stays open with the
// driver.
void DisculatorDriver::Close(void* h)
{
    auto* handle = static_cast<Handle*>(h);
    if (!handle)
        return;
    mLock.Lock();
    --mOpenHandles;
    mLock.Unlock();
    delete handle;
}

uint32_t DisculatorDriver::Read(void* h, void* buffer, uint32_t count, DeviceDriver* outerDriver, void* outerHandle)
{
    auto* handle = static_cast<Handle*>(h);
    // Turning away an offset at or past the end also keeps the subtraction below from wrapping.
    if (!handle || !buffer || !outerDriver || handle->offset >= handle->size)
        return 0;
    // Without this limit the read would run on into whatever follows the file in the archive.
    if (count > handle->size - handle->offset)
        count = uint32_t(handle->size - handle->offset);

    // For a file at sector 300, a read of 3,000 bytes at offset 5,000 starts at 5,000 / 2,048 +
    // 300 = 302 and leaves the position at 8,000 / 2,048 + 300 = 303.
    const uint64_t first = handle->offset / DiscDirectory::kUnitBytes + handle->sector;
    const uint64_t last = mLastSector.load();
    mSeekDistance += first > last ? first - last : last - first;
    // Set from the bytes asked for, before the transfer, so a short read moves the position just
    // as far.
    mLastSector = uint32_t((handle->offset + count) / DiscDirectory::kUnitBytes + handle->sector);

    auto* out = static_cast<uint8_t*>(buffer);
    uint32_t done = 0;
    for (int attempt = 0; attempt < kMaxReadAttempts && done < count; ++attempt) {
        if (attempt > 0)
            host::Reportf("bFile WARNING:  File read was incomplete.  Read %d/%d from %s", int(done), int(count),
                          handle->name.c_str());
        // Each attempt seeks anew, past what has arrived. If 1,000 of 4,096 bytes came, the next
        // one starts 1,000 further on and asks for 3,096; an attempt that brings nothing still
        // counts.
        outerDriver->Seek(outerHandle, handle->ArchiveOffset() + done, 0, outerDriver, outerHandle);
        uint32_t got = outerDriver->Read(outerHandle, out + done, count - done, outerDriver, outerHandle);
        // Keeps done from passing count, which would make count - done wrap to a huge length.
        if (got > count - done)
            got = count - done;
        done += got;
    }
    // Advances by what arrived, so after a short read the caller can carry on from there.
    handle->offset += done;
    return done;
}

uint64_t DisculatorDriver::Seek(void* h, uint64_t position, int, DeviceDriver*, void*)
{
    auto* handle = static_cast<Handle*>(h);
    if (!handle)
        return 0;
    // The end itself is allowed, and a Read there gives 0. A position beyond it is ignored, and
    // the unchanged offset returned tells the caller so.
    if (position <= handle->size)
        handle->offset = position;
    return handle->offset;
}

uint64_t DisculatorDriver::GetSize(void* h)
{
    auto* handle = static_cast<Handle*>(h);
    return handle ? handle->size : 0;
}

uint64_t DisculatorDriver::GetBaseOffset(void* h)
{
    auto* handle = static_cast<Handle*>(h);
    // This is the current read offset within the packed file, not the place where the file starts
    // in its archive.
    return handle ? handle->offset : 0;
}

DisculatorDriver* CreateDisculatorDriver(const char* path, const char* prefix)
{
    // Only one device is registered at a time; a further call gives null and leaves the existing
    // one as it is.
    if (gDevice)
        return nullptr;
    auto* device = new DisculatorDriver();
    if (!device->LoadDirectory(path, prefix)) {
        delete device;
        return nullptr;
    }
    gDevice = device;
    return device;
}

DisculatorDriver* GetDisculatorDriver() { return gDevice; }

DisculatorDriver* StartDiscDevice(const char* directoryPath, const char* prefix)
{
    if (!bFileExists(directoryPath))
        return nullptr;
    DisculatorDriver* device = CreateDisculatorDriver(directoryPath, prefix);
    if (!device)
        return nullptr;
    // Reached only with a loaded device, so a failure above leaves the manager untouched.
    zt::core::filesystem::Manager* manager = zt::core::filesystem::Manager::Get();
    manager->AddDevice(device, 0);
    manager->AddSearchPath(kPrefix, true);
    return device;
}
