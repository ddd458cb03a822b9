#pragma once
// Writer of streaming pack files (solid packs and texture packs): the outer chunk (0x80134000 or
// 0xb3300000), an alignment chunk at offset 8 whose stated step can push the header further into
// the file, the pack header chunk (0x80134001 with the solid-list record 0x134002, the entries 0x134004 and
// the list's index 0x134003, or 0xb3310000 with the header record 0x33310001 and the entries 0x33310003), then the
// resources in the order given, each at a 128-byte boundary, and the optional resident block. The
// 24-byte entries are sorted by name hash with their run-time words 0.
#include <cstdint>
#include <vector>

namespace nrtools {

struct StreamingPackResource {
    uint32_t hash = 0;
    std::vector<uint8_t> bytes;  // the resource as the loader receives it
    bool compressed = false;     // stored as one compressed block (flag 0x01)
};

struct StreamingPackDesc {
    bool texturePack = false;
    std::vector<StreamingPackResource> resources; // laid out in this order
    std::vector<uint8_t> resident;                // solid packs only; empty = none
    uint32_t headerGap = 0;                       // bytes the alignment chunk skips before the header
};

struct StreamingPackEntryInfo {
    uint32_t hash = 0;
    uint32_t offset = 0;
    uint32_t storedSize = 0;
    uint32_t unpackedSize = 0;
    uint8_t flags = 0;
};

struct StreamingPackFile {
    std::vector<uint8_t> bytes;                   // empty when two resources share a hash
    std::vector<StreamingPackEntryInfo> entries;  // sorted by hash
    uint32_t headerOffset = 0;
    uint32_t residentOffset = 0;
    uint32_t residentSize = 0;
};

StreamingPackFile WriteStreamingPack(const StreamingPackDesc& desc);

// How many of the pack's first bytes its header's reading takes: from the start through the
// header block the loader reads (the header chunk and the 8 bytes after it), carried on to the end
// of any stored resource or resident block that begins inside that span, so that a memory image
// holding these bytes never ends in the middle of a later read (at most the file's size).
uint32_t StreamingPackHeaderSpan(const StreamingPackFile& file);

} // namespace nrtools
