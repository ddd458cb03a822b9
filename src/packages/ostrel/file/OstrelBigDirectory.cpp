/*
 * Answers questions about a BIG-style archive directory held in the caller's memory: its type,
 * header size, entry count, version, and where named or numbered entries lie. Classify recognises
 * the signature and picks field widths, Describe builds a BigDirectory from them, and Find looks
 * up an entry through it. The public functions are thin layers over these and keep no state, so
 * each call parses the header afresh. Header queries need only the directory bytes, while the data
 * functions need the archive loaded from its first byte.
 */
#include "packages/ostrel/file/OstrelBigDirectory.h"

#include <cstring>

#include "packages/zt/filesys/BigDirectory.h"

namespace {

using zt::core::BigDirectory;

// What Describe found. Type 0 means nothing was recognised, and in that case the directory is
// still the default-built one.
struct Layout {
    int type = 0;
    BigDirectory directory;
};

// The type the first bytes name, and how its fields are laid out; 0 for none.
int Classify(const uint8_t* p, size_t available, BigDirectory::Fields& fields, int& offsetWidth, int& sizeWidth)
{
    // Six bytes are enough for the compact form only; the other signatures need 16, checked
    // further down.
    if (!p || available < 6)
        return 0;
    if (p[0] == 0xC0 && p[1] == 0xFB) {
        fields = BigDirectory::kCompactFields;
        offsetWidth = sizeWidth = 3;
        return 1;
    }
    fields = BigDirectory::kWideFields;
    if (available < 16)
        return 0;
    // This must come before the "BIG" test: there the 'F' of "BIGF" would count as width 22 and be
    // refused.
    if (std::memcmp(p, "BIGF", 4) == 0 || std::memcmp(p, "Shp", 3) == 0) {
        offsetWidth = sizeWidth = 4;
        return 2;
    }
    if (std::memcmp(p, "BIG", 3) == 0) {
        // The fourth character is a digit giving the offset width in bytes, 1 to 8. Sizes use the
        // same width up to 4: "BIG3" gives 3 and 3, "BIG5" gives 5 and 4.
        const int width = int(p[3]) - '0';
        if (width < 1 || width > 8)
            return 0;
        offsetWidth = width;
        sizeWidth = width < 5 ? width : 4;
        return 3;
    }
    return 0;
}

// Fills l only on success. The claimed header size may exceed available, so the header size can be
// asked for with only the start of the archive loaded; ostrel_fs_big_check is the one that insists
// on the full header.
bool Describe(const void* header, size_t available, Layout& l)
{
    const auto* p = static_cast<const uint8_t*>(header);
    BigDirectory::Fields fields = BigDirectory::kWideFields;
    int offsetWidth = 0, sizeWidth = 0;
    const int type = Classify(p, available, fields, offsetWidth, sizeWidth);
    if (type == 0)
        return false;
    const BigDirectory directory(p, available, fields, offsetWidth, sizeWidth);
    // A directory that claims to be smaller than its own fixed part has no type.
    if (!directory.HasFixedFields() || directory.HeaderSize() < directory.EntriesBegin())
        return false;
    l.type = type;
    l.directory = directory;
    return true;
}

// The name comes with a length so that a piece of a comma-separated list can be looked up without
// copying it. The outputs are optional and stay untouched when nothing is found.
bool Find(const void* header, size_t available, uint32_t index, const char* wanted, size_t wantedLength,
          const char** nameOut, uint64_t* offsetOut, uint64_t* sizeOut)
{
    Layout l;
    BigDirectory::Entry e;
    if (!Describe(header, available, l) || !l.directory.Find(index, wanted, wantedLength, e))
        return false;
    if (nameOut)
        *nameOut = e.name;
    if (offsetOut)
        *offsetOut = e.offset;
    if (sizeOut)
        *sizeOut = e.size;
    return true;
}

} // namespace

int ostrel_fs_big_type(const void* header, size_t available)
{
    Layout l;
    return Describe(header, available, l) ? l.type : 0;
}

// 0 means the header was not recognised.
uint32_t ostrel_fs_big_header_size(const void* header, size_t available)
{
    Layout l;
    return Describe(header, available, l) ? uint32_t(l.directory.HeaderSize()) : 0;
}

// 0 can mean an empty directory as well as an unrecognised one; ostrel_fs_big_type tells them
// apart.
uint32_t ostrel_fs_big_file_count(const void* header, size_t available)
{
    Layout l;
    return Describe(header, available, l) ? l.directory.EntryCount() : 0;
}

int ostrel_fs_big_version(const void* header, size_t available)
{
    Layout l;
    return Describe(header, available, l) ? l.directory.Version() : -1;
}

// Name lookups in this code pass index 0 with the name, index lookups pass a null name.
bool ostrel_fs_big_find(const void* header, size_t available, uint32_t index, const char* name,
                        const char** nameOut, uint64_t* offset, uint64_t* size)
{
    return Find(header, available, index, name, name ? std::strlen(name) : 0, nameOut, offset, size);
}

int64_t ostrel_fs_big_offset(const void* header, size_t available, const char* name)
{
    uint64_t offset = 0;
    if (!name || !ostrel_fs_big_find(header, available, 0, name, nullptr, &offset, nullptr))
        return -1;
    // Offsets can be eight bytes wide. Clearing the top bit keeps a found offset from turning
    // negative and being taken for the -1 that means not found.
    return int64_t(offset & 0x7FFFFFFFFFFFFFFFull);
}

int64_t ostrel_fs_big_offset_by_index(const void* header, size_t available, uint32_t index)
{
    uint64_t offset = 0;
    if (!ostrel_fs_big_find(header, available, index, nullptr, nullptr, &offset, nullptr))
        return -1;
    return int64_t(offset & 0x7FFFFFFFFFFFFFFFull);
}

namespace {

const void* DataWithin(const void* archive, size_t available, bool found, uint64_t offset, uint64_t size,
                       uint64_t* sizeOut)
{
    // Testing the offset first keeps the subtraction from wrapping, and offset + size is never
    // formed because it could overflow. With 100 bytes available, offset 90 and size 20, 20 > 10
    // gives null. An empty entry at the very end gives a non-null pointer with nothing to read.
    if (!found || offset > available || size > available - offset)
        return nullptr;
    if (sizeOut)
        *sizeOut = size;
    return static_cast<const uint8_t*>(archive) + offset;
}

} // namespace

const void* ostrel_fs_big_data(const void* archive, size_t available, const char* name, uint64_t* size)
{
    uint64_t offset = 0, bytes = 0;
    // A null name counts as not found, so it cannot fall through to a lookup by index 0.
    const bool found = name && ostrel_fs_big_find(archive, available, 0, name, nullptr, &offset, &bytes);
    return DataWithin(archive, available, found, offset, bytes, size);
}

const void* ostrel_fs_big_data_by_index(const void* archive, size_t available, uint32_t index, uint64_t* size)
{
    uint64_t offset = 0, bytes = 0;
    const bool found = ostrel_fs_big_find(archive, available, index, nullptr, nullptr, &offset, &bytes);
    return DataWithin(archive, available, found, offset, bytes, size);
}

const char* ostrel_fs_big_name(const void* header, size_t available, uint32_t index)
{
    const char* name = nullptr;
    return ostrel_fs_big_find(header, available, index, nullptr, &name, nullptr, nullptr) ? name : nullptr;
}

// Looks up each name of a comma-separated list and stores its offset, or -1 when missing. The
// return value counts all names, also those beyond capacity, so a call with null offsets tells how
// large the array must be. Names are split at commas alone: "a,,b" counts as three and "" as one.
int ostrel_fs_big_offsets(const void* header, size_t available, const char* names, int64_t* offsets, int capacity)
{
    if (!names)
        return 0;
    int n = 0;
    const char* start = names;
    for (;;) {
        const char* comma = std::strchr(start, ',');
        const size_t length = comma ? size_t(comma - start) : std::strlen(start);
        if (offsets && n < capacity) {
            uint64_t offset = 0;
            offsets[n] = Find(header, available, 0, start, length, nullptr, &offset, nullptr)
                             ? int64_t(offset & 0x7FFFFFFFFFFFFFFFull)
                             : -1;
        }
        ++n;
        if (!comma)
            return n;
        start = comma + 1;
    }
}

// Checks that the full header is loaded and that every entry ends within archiveSize, which may be
// larger than available since entry data is not read. An empty directory passes.
bool ostrel_fs_big_check(const void* header, size_t available, uint64_t archiveSize)
{
    Layout l;
    // Bound before Describe fills l, so Describe has to stay first in the condition below.
    const BigDirectory& d = l.directory;
    if (!Describe(header, available, l) || d.HeaderSize() > available || d.HeaderSize() > archiveSize)
        return false;
    size_t at = d.EntriesBegin();
    for (uint32_t i = 0; i < d.EntryCount(); ++i) {
        BigDirectory::Entry e;
        // An entry may end exactly at the archive's end: with archiveSize 1000 and offset 900,
        // size 100 passes and 101 fails.
        if (!d.ReadEntry(at, e) || e.offset > archiveSize || e.size > archiveSize - e.offset)
            return false;
    }
    return true;
}
