#pragma once
// The "discu:" device: files served from large archive files through the disc directory
// (DiscDirectory.h), keeping the seek statistics of an optical disc.
//
// Up to 30 archive files are open at once, in numbered slots. A path ("discu:Global\X.bun", or the
// same without the prefix) is looked up by its name key; the entry names the archive, the file's
// place in it (in 2,048-byte units), its sector on the emulated disc and its size. The entry's file
// is read through the archive's own file, on that file's device thread.
//
// The directory and the archive slots are set before the device serves requests (at start-up) and
// not changed while any of its files is open. The device is read-only. An entry whose bytes would
// lie beyond the end of its archive does not open. A read that comes back short is reported and
// tried again a few times, then ends with the bytes that came.
#include "game/core/debug/bMutex.h"
#include "game/core/file/DiscDirectory.h"
#include "packages/zt/filesys/DeviceDriver.h"

#include <atomic>
#include <cstdint>
#include <string>

class DisculatorDriver final : public zt::core::filesys::DeviceDriver {
public:
    static constexpr int kArchiveSlots = int(DiscDirectory::kArchiveSlots);
    // Reads of one request (the first and the repeats after a short read).
    static constexpr int kMaxReadAttempts = 4;

    struct Handle {
        std::string name;
        uint32_t key = 0;
        uint32_t archive = 0;
        uint32_t position = 0; // of the file in its archive, in 2,048-byte units
        uint32_t sector = 0;
        uint64_t size = 0;
        uint64_t offset = 0;   // read position within the file

        // Where the read position lies in the archive file.
        uint64_t ArchiveOffset() const { return uint64_t(position) * DiscDirectory::kUnitBytes + offset; }
    };

    DisculatorDriver();
    // Closes the archive files (waiting for each close).
    ~DisculatorDriver() override;

    // Reads the directory file whole and makes it the device's directory; then, when the command
    // script prefix + "NAMES.HOO" exists, fills the archive slots in order, one per command: an
    // "Outfile:" command names an archive file (prefix + its argument), opened when it exists; any
    // other command leaves its slot empty. False when the directory file is missing or corrupt (the
    // device then has no directory). What makes files of the directory unreadable is reported on
    // standard error, naming the file: a refused directory, a directory cut short, a missing archive
    // list, a missing archive, an archive shorter than its entries.
    bool LoadDirectory(const char* path, const char* prefix);
    // The same from a directory image in memory (archives are left as they are); `name` names the
    // image in reports.
    DiscDirectory::Error SetDirectory(const void* bytes, size_t size);
    DiscDirectory::Error SetDirectory(const void* bytes, size_t size, const char* name);
    // Puts an open core file into an archive slot (the device closes it later); false for a slot
    // outside 0-29. A file already in the slot is closed.
    bool SetArchive(int slot, zt::core::filesys::File* file);
    zt::core::filesys::File* GetArchive(int slot) const;
    void CloseArchives();

    const DiscDirectory& GetDirectory() const { return mDirectory; }
    // The directory entry a path resolves to (the copy nearest to the last sector read), or null when
    // there is none, its archive is not open or the entry lies beyond the archive's end.
    const DiscDirectory::Entry* FindEntry(const char* path) const;
    uint32_t GetLastSector() const { return mLastSector.load(); }
    uint64_t GetSeekDistance() const { return mSeekDistance.load(); }
    int GetOpenHandles() const { return mOpenHandles.load(); }

    bool Start() override;
    void* Open(const char* path, uint32_t flags, zt::core::filesys::File** outerFile) override;
    void Close(void* handle) override;
    uint32_t Read(void* handle, void* buffer, uint32_t count, DeviceDriver* outerDriver, void* outerHandle) override;
    // Positions beyond the size are refused (the position stays). Returns the position.
    uint64_t Seek(void* handle, uint64_t position, int origin, DeviceDriver* outerDriver, void* outerHandle) override;
    uint64_t GetSize(void* handle) override;
    // The current read position.
    uint64_t GetBaseOffset(void* handle) override;

private:
    void ReportUnreachableEntries(const char* path, const char* listName, const std::string* archiveNames) const;

    DiscDirectory mDirectory;
    zt::core::filesys::File* mArchives[kArchiveSlots] = {};
    bMutex mLock; // guards the handle count
    std::atomic<uint32_t> mLastSector{0};
    std::atomic<uint64_t> mSeekDistance{0};
    std::atomic<int> mOpenHandles{0};
};

// The one "discu:" device with its directory loaded; null when a device already exists or the
// directory cannot be loaded. The caller registers it with the core file system.
DisculatorDriver* CreateDisculatorDriver(const char* path, const char* prefix);
// The device made by CreateDisculatorDriver, or null.
DisculatorDriver* GetDisculatorDriver();
// What the engine's start-up does when the disc directory "SKD\ZDIR.BIN" exists: creates the
// device with the prefix "SKD\", registers it with the core file system and puts "discu:" in front
// of the search path. Null (and nothing changed) when the directory is missing or unusable.
DisculatorDriver* StartDiscDevice(const char* directoryPath = "SKD\\ZDIR.BIN", const char* prefix = "SKD\\");
