#pragma once
// The index of the prefetch cache, "cache.dat": a 296-byte header followed by 261-byte entries, all
// little-endian:
//   header { u32 header size = 296; u32 version = 1; u32 checksum = ostrel_crc32 of the entry
//            bytes; u32 entry count; u64 total cached bytes; u32 bytes of an interrupted copy;
//            char[260] name of the interrupted copy; u16 CRC-16 of the interrupted copy; 6 bytes 0 }
//   entry  { char[260] name; u8 present }
// Entries are sorted by name without regard to letter case (as _stricmp orders them: both sides
// lowered) and looked up by halving search.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

struct OstrelCacheIndex {
    static constexpr uint32_t kHeaderSize = 296;
    static constexpr uint32_t kVersion = 1;
    static constexpr size_t kNameSize = 260;
    static constexpr size_t kEntrySize = 261;

    struct Entry {
        std::string name;
        bool present = false;
    };

    uint64_t totalBytes = 0;
    uint32_t interruptedSize = 0;
    std::string interruptedName; // empty: none
    uint16_t interruptedCrc = 0;
    std::vector<Entry> entries; // sorted

    enum Error { kOk, kShort, kBadHeaderSize, kVersionMismatch, kCountMismatch, kChecksum, kBadName, kUnsorted };
    // Replaces this index with the file image; on failure the index is left empty.
    Error Parse(const void* bytes, size_t size);
    std::vector<uint8_t> Write() const;

    // Index of the name's entry, or -1.
    int Find(const char* name) const;
    // The name's entry, inserted (not present) at its sorted place when missing; null for a name that
    // does not fit the 259 characters of an entry.
    Entry* FindOrAdd(const char* name);
    void Clear();

    // The _stricmp order: compares the lowered bytes.
    static int Compare(const char* a, const char* b);
};
