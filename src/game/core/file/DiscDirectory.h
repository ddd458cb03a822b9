#pragma once
// The directory of the emulated disc ("SKD\ZDIR.BIN"): back-to-back 24-byte little-endian entries
//   { u32 name key, u32 archive number, u32 position in the archive in 2,048-byte units,
//     u32 sector on the disc, u32 size in bytes, u32 unused }
// looked up by name key. The same file may be stored more than once (several entries with one key);
// a lookup then picks the copy whose sector lies nearest to a given sector, to keep seeks short.
//
// Parsing checks the whole file: its size must be a whole number of entries and every archive
// number must name one of the 30 archive slots; anything else refuses the directory.
#include <cstddef>
#include <cstdint>
#include <vector>

class DiscDirectory {
public:
    static constexpr size_t kEntryBytes = 24;
    static constexpr uint32_t kArchiveSlots = 30;
    static constexpr uint64_t kUnitBytes = 2048;
    // Longest path a name key is formed from (longer paths have no key).
    static constexpr size_t kMaxPathLength = 159;

    struct Entry {
        uint32_t key = 0;
        uint32_t archive = 0;
        uint32_t position = 0; // in 2,048-byte units
        uint32_t sector = 0;
        uint32_t size = 0;

        uint64_t ByteOffset() const { return uint64_t(position) * kUnitBytes; }
    };

    enum Error { kOk, kEmpty, kBadArchive };

    // Replaces the entries with those of the file image; on failure the directory is left empty and
    // `*badEntry` (when given) receives the index of the offending entry (or the entry count).
    Error Parse(const void* bytes, size_t size, size_t* badEntry = nullptr);
    static const char* ErrorText(Error error);

    // The copy of the key nearest to `nearSector` (the first of equally near ones), or null.
    const Entry* Find(uint32_t key, uint32_t nearSector) const;
    size_t Count() const { return mEntries.size(); }
    const Entry& At(size_t i) const { return mEntries[i]; }
    void Clear() { mEntries.clear(); }

    // The name key of a path: 'a'-'z' raised to 'A'-'Z' and '/' turned into '\', hashed with the
    // 33-multiplier string hash. False for a null path or one longer than kMaxPathLength.
    static bool NameKey(const char* path, uint32_t* key);

private:
    std::vector<Entry> mEntries; // sorted by key; entries of one key keep their file order
};
