#pragma once
// A read-only view of a BIG archive directory held in memory. Three forms exist, told by the first
// bytes: "Viv4" (hashed entries), "BIG" + width character (named entries) and 0xC0 0xFB (compact
// named entries). Numbers are big-endian. Every read is checked against the bytes the view holds:
// a directory that claims more than it has yields no entries beyond what is present.
#include <cstddef>
#include <cstdint>

#include "packages/zt/filesys/BigDirectory.h"

namespace zt::core {

class BigView {
public:
    enum Format { kNone, kNamed, kCompact, kHashed };

    BigView(const void* data, size_t size) : mData(static_cast<const uint8_t*>(data)), mSize(data ? size : 0) {}

    Format GetFormat() const;
    // Bytes from the start of the file to the end of the directory; 0 for no archive.
    uint32_t GetHeaderSize() const;
    uint32_t GetEntryCount() const;
    // Directory version from the trailer (a letter and three digits in the 8 bytes that end the
    // directory), 0 without one.
    uint32_t GetVersion() const;

    // Walk state for lookups by index that continue an earlier walk.
    using Walk = BigDirectory::Walk;

    // By name: the first entry whose name equals `name` ignoring ASCII case. Returns the entry's
    // name in the image, or null with offset and size 0. Not for the hashed form.
    const char* FindEntry(const char* name, uint64_t* offset = nullptr, uint64_t* size = nullptr) const;
    // By index, continuing from `walk` when it holds an earlier index above 0 and not beyond this one.
    const char* FindEntry(uint32_t index, uint64_t* offset = nullptr, uint64_t* size = nullptr,
                          Walk* walk = nullptr) const;
    // Copies the entry's name (bounded by capacity, always terminated); null and "" when none.
    const char* GetEntryName(uint32_t index, char* text, size_t capacity) const;
    // Hashed form: the entry with this name hash (searching from *index when given).
    bool FindHashedEntry(uint32_t hash, uint64_t* offset, uint64_t* fullSize, uint64_t* storedSize,
                         uint32_t* index = nullptr) const;
    // Hashed form: the entry with this index as stored (a full size of 0 stays 0); false when it
    // does not lie wholly inside the directory.
    bool GetHashedEntry(uint32_t index, uint64_t* offset, uint64_t* fullSize, uint64_t* storedSize,
                        uint32_t* hash = nullptr) const;

    // The hashed form's name hash: h = h * 33 + byte from 5381.
    static uint32_t HashName(const char* name);

private:
    // The directory's fixed fields, trailer and named entries, read as this form lays them out.
    BigDirectory Directory() const;

    const uint8_t* mData;
    size_t mSize;
};

} // namespace zt::core
