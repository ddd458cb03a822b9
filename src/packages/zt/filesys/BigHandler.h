#pragma once
// The archive device, "big:": BIG archives added at run time are opened and read like ordinary
// files. A path names an entry ("big:speech/en/one.wav"), or an archive and an entry
// ("big:SPEECH/EN.BIG|one.wav"); without an archive every added archive is searched in the order
// they were added. Entries are read through the archive's own file, on that file's device thread;
// RefPack-compressed entries are inflated on the fly.
//
// Archives come from files whose directories are checked when they are added: a directory that
// claims more bytes than its file holds, an entry that cannot be parsed or whose data lies beyond
// the end of the archive makes the add fail.
//
// The device is shared (no thread of its own): add it with Manager::AddDevice(&handler, 1).
// Archives are added and removed on the caller's thread while no request for them is pending.
#include "packages/qv/CoreAllocator.h"
#include "packages/zt/filesys/BigView.h"
#include "packages/zt/filesys/DeviceDriver.h"

#include <cstdint>

namespace zt::core::codec {
class RefpackInflate;
}

namespace zt::core {

class BigHandler final : public filesys::DeviceDriver {
public:
    // Bit 0 of AddArchiveFromFile's flags: read the directory from the ".bh" header file beside the
    // archive when there is one.
    static constexpr unsigned kUseHeaderFile = 1u;
    static constexpr uint32_t kStreamBufferSize = 32768;

    struct Archive {
        Archive* next = nullptr;
        filesys::File* file = nullptr; // the archive's open file
        uint8_t* directory = nullptr;  // the directory image
        uint32_t directorySize = 0;
        char* name = nullptr;          // the path it was added with
        size_t nameSize = 0;
        uint64_t baseOffset = 0;
        uint64_t fileSize = 0;
        BigView::Format form = BigView::kNone;

        BigView View() const { return BigView(directory, directorySize); }
    };

    struct OpenEntry {
        Archive* archive = nullptr;
        uint32_t check = 0; // "OPEN"
        uint32_t flags = 0;
        codec::RefpackInflate* inflate = nullptr;
        uint8_t* temp = nullptr;
        uint32_t tempSize = 0;
        uint64_t offset = 0;         // of the entry's data in the archive file
        uint64_t position = 0;       // data bytes read (compressed bytes for a compressed entry)
        uint64_t size = 0;           // after decompression
        uint64_t compressedSize = 0; // 0 for a stored entry
    };

    // Null takes the C-heap allocator.
    explicit BigHandler(Qv::Allocator::ICoreAllocator* allocator = nullptr);
    ~BigHandler() override;

    // Opens the archive (through the file system, waiting) and reads its directory; null when
    // neither file opens or the directory is missing or corrupt.
    Archive* AddArchiveFromFile(const char* path, unsigned flags);
    // Closes the archive's file (waiting) and forgets the archive.
    void RemoveArchive(Archive* archive);
    Archive* GetFirstArchive() const { return mFirst; }
    int GetArchiveCount() const { return mCount; }

    void* Open(const char* path, uint32_t flags, filesys::File** outerFile) override;
    void Close(void* handle) override;
    uint32_t Read(void* handle, void* buffer, uint32_t count, DeviceDriver* outerDriver, void* outerHandle) override;
    uint64_t Seek(void* handle, uint64_t position, int origin, DeviceDriver* outerDriver, void* outerHandle) override;
    uint64_t GetSize(void* handle) override;
    uint64_t GetBaseOffset(void* handle) override;
    // Patterns: "?" one character, "*" any run, but a final "*" at least one character; letter case
    // counts. Entries of hashed archives hold no names and are not listed.
    void* FindFirst(const char* pattern, filesys::FindInfo* info) override;
    bool FindNext(void* find, filesys::FindInfo* info) override;
    bool FindClose(void* find) override;

    // The directory search's pattern rule, on its own.
    static bool MatchPattern(const char* pattern, const char* name);

private:
    void* Allocate(size_t size, const char* name);
    void Free(void* block, size_t size);
    void DropDecompressor(OpenEntry* entry);
    uint32_t ReadWhole(OpenEntry* entry, uint8_t* buffer, uint32_t count, DeviceDriver* outerDriver, void* outerHandle);
    uint32_t ReadStreaming(OpenEntry* entry, uint8_t* buffer, uint32_t count, DeviceDriver* outerDriver,
                           void* outerHandle);

    Archive* mFirst = nullptr;
    Archive* mLast = nullptr;
    int mCount = 0;
    Qv::Allocator::ICoreAllocator* mAllocator;
};

} // namespace zt::core
