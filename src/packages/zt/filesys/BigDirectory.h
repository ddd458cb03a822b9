#pragma once
// What every reader of BIG-family archive directories reads alike, once it knows the directory's
// form: the fixed fields (entry count, header size), the version trailer, and the named entries
// { offset, size, zero-terminated name }. All numbers are big-endian.
//
// Which first bytes name which form and field widths differs between the readers built on this
// (the archive device's BigView and the platform core's directory functions), so each decides that
// itself and hands the result in.
//
// Nothing beyond the bytes present is read. Entries stop at the header size (or the trailer before
// it) and at the end of the bytes present; an entry that does not end inside both is not an entry.
#include <cstddef>
#include <cstdint>

namespace zt::core {

class BigDirectory {
public:
    enum Fields {
        kWideFields,    // 32-bit entry count at 8 and header size at 12; entries from 16
        kCompactFields, // 16-bit header size minus 4 at 2 and entry count at 4; entries from 6
    };
    enum Trailer { kNoTrailer, kMayHaveTrailer };

    struct Entry {
        uint64_t offset = 0;
        uint64_t size = 0;
        const char* name = nullptr; // in the directory image
        size_t nameLength = 0;
    };
    // Where an earlier lookup by index found its entry, so a later one can go on from there.
    struct Walk {
        size_t position = 0;
        uint32_t index = 0;
    };

    // Offsets are `offsetWidth` bytes (1 to 8), sizes `sizeWidth` (1 to 4). With kMayHaveTrailer, the
    // 8 bytes that end at the header size are a trailer when they start with an ASCII letter and
    // three decimal digits (the version) and the whole directory is present.
    BigDirectory(const void* data, size_t available, Fields fields, int offsetWidth, int sizeWidth,
                 Trailer trailer = kMayHaveTrailer);
    // No directory: no fields, no entries.
    BigDirectory() : BigDirectory(nullptr, 0, kWideFields, 4, 4, kNoTrailer) {}

    // Whether the fixed fields are all among the bytes present.
    bool HasFixedFields() const { return mFixedFields; }
    // The fields as stated; each 0 when its bytes are not present.
    uint64_t HeaderSize() const { return mHeaderSize; }
    uint32_t EntryCount() const { return mCount; }
    size_t EntriesBegin() const { return mBegin; }
    size_t EntriesEnd() const { return mEnd; }
    // The trailer's version (0-999), -1 without a trailer.
    int Version() const { return mVersion; }

    // The entry at `at`; advances `at` past it. False when it does not end inside the entries.
    bool ReadEntry(size_t& at, Entry& entry) const;
    // The entry with `index` (name null), or the first one whose name has `nameLength` bytes and
    // equals `name` ignoring ASCII letter case. A lookup by index goes on from `walk` when that holds
    // an earlier index above 0 and not beyond this one, and hands the found entry's place back.
    bool Find(uint32_t index, const char* name, size_t nameLength, Entry& entry, Walk* walk = nullptr) const;

private:
    const uint8_t* mData;
    int mOffsetWidth;
    int mSizeWidth;
    bool mFixedFields = false;
    uint64_t mHeaderSize = 0;
    uint32_t mCount = 0;
    size_t mBegin = 0;
    size_t mEnd = 0;
    int mVersion = -1;
};

} // namespace zt::core
