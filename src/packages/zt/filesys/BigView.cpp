/*
 * Recognises the three archive directory forms by their first bytes and looks entries up by name,
 * index or hash in the image held in memory. GetFormat picks the form, Directory builds a
 * BigDirectory with the matching field widths, and lookups of named entries go through its Find.
 * Hashed entries are decoded here from 16-byte records instead. The view caches nothing, so a
 * lookup works out form and layout again.
 */
#include "packages/zt/filesys/BigView.h"

#include <cstring>

#include "packages/byteio/ByteReader.h"

namespace zt::core {

uint32_t BigView::HashName(const char* name)
{
    // Null and "" both give 5381; "a" gives 5381 * 33 + 97 = 177670. Bytes are taken as unsigned
    // so that characters above 127 hash alike whatever the sign of char, and letter case changes
    // the result.
    uint32_t h = 5381;
    for (const unsigned char* p = reinterpret_cast<const unsigned char*>(name); p && *p; ++p)
        h = h * 33 + *p;
    return h;
}

BigView::Format BigView::GetFormat() const
{
    // Each size test comes before its compare so that a short image is not read past its end; null
    // data has size 0 and ends as kNone.
    if (mSize >= 4 && std::memcmp(mData, "Viv4", 4) == 0)
        return kHashed;
    if (mSize >= 3 && std::memcmp(mData, "BIG", 3) == 0)
        return kNamed;
    if (mSize >= 2 && mData[0] == 0xC0 && mData[1] == 0xFB)
        return kCompact;
    return kNone;
}

BigDirectory BigView::Directory() const
{
    switch (GetFormat()) {
    case kNamed: {
        // "F" is width 4; a digit names the width; other characters are read as width 4.
        const uint8_t w = mSize >= 4 ? mData[3] : 'F';
        // '3' gives widths 3 and 3, '8' gives 8 and 4, 'F' gives 4 and 4.
        const int width = (w >= '1' && w <= '8') ? w - '0' : 4;
        return BigDirectory(mData, mSize, BigDirectory::kWideFields, width, width < 4 ? width : 4);
    }
    case kCompact: return BigDirectory(mData, mSize, BigDirectory::kCompactFields, 3, 3);
    case kHashed: return BigDirectory(mData, mSize, BigDirectory::kWideFields, 4, 4, BigDirectory::kNoTrailer);
    default: return BigDirectory();
    }
}

uint32_t BigView::GetHeaderSize() const { return uint32_t(Directory().HeaderSize()); }

uint32_t BigView::GetEntryCount() const { return Directory().EntryCount(); }

uint32_t BigView::GetVersion() const
{
    const int version = Directory().Version();
    // Without this test a version of -1 would turn into 4294967295.
    return version < 0 ? 0 : uint32_t(version);
}

const char* BigView::FindEntry(const char* name, uint64_t* offset, uint64_t* size) const
{
    if (offset) *offset = 0;
    if (size) *size = 0;
    const Format f = GetFormat();
    BigDirectory::Entry e;
    // The null test must stay ahead of strlen, and the form test keeps hashed directories away
    // from Find.
    if (!name || (f != kNamed && f != kCompact) || !Directory().Find(0, name, std::strlen(name), e))
        return nullptr;
    if (offset) *offset = e.offset;
    if (size) *size = e.size;
    return e.name;
}

const char* BigView::FindEntry(uint32_t index, uint64_t* offset, uint64_t* size, Walk* walk) const
{
    if (offset) *offset = 0;
    if (size) *size = 0;
    const Format f = GetFormat();
    BigDirectory::Entry e;
    if ((f != kNamed && f != kCompact) || !Directory().Find(index, nullptr, 0, e, walk))
        return nullptr;
    if (offset) *offset = e.offset;
    if (size) *size = e.size;
    return e.name;
}

const char* BigView::GetEntryName(uint32_t index, char* text, size_t capacity) const
{
    if (text && capacity)
        text[0] = 0;
    const char* n = FindEntry(index);
    // The result is the full name in the image, even when the copy is cut or there is no buffer to
    // copy to.
    if (!n || !text || !capacity)
        return n;
    size_t len = std::strlen(n);
    // One byte is kept for the terminator: "one.wav" with capacity 4 becomes "one".
    if (len >= capacity)
        len = capacity - 1;
    std::memcpy(text, n, len);
    text[len] = 0;
    return n;
}

bool BigView::GetHashedEntry(uint32_t index, uint64_t* offset, uint64_t* fullSize, uint64_t* storedSize,
                             uint32_t* hash) const
{
    if (GetFormat() != kHashed)
        return false;
    const BigDirectory directory = Directory();
    byteio::ByteReader r(mData, directory.EntriesEnd());
    // Widened before multiplying, since in 32 bits index 0x10000000 times 16 would wrap to 0 and
    // pass for the first record.
    const size_t at = directory.EntriesBegin() + size_t(index) * 16;
    if (index >= directory.EntryCount() || !r.Has(at, 16))
        return false;
    if (offset) *offset = r.U32BE(at);
    if (storedSize) *storedSize = r.U32BE(at + 4);
    if (fullSize) *fullSize = r.U32BE(at + 8);
    if (hash) *hash = r.U32BE(at + 12);
    return true;
}

bool BigView::FindHashedEntry(uint32_t hash, uint64_t* offset, uint64_t* fullSize, uint64_t* storedSize,
                              uint32_t* index) const
{
    const uint32_t count = GetEntryCount();
    for (uint32_t i = index ? *index : 0; i < count; ++i) {
        uint64_t o = 0, full = 0, stored = 0;
        uint32_t h = 0;
        // An unreadable record ends the search, as does an image of another form. The outputs then
        // keep what the caller had in them.
        if (!GetHashedEntry(i, &o, &full, &stored, &h))
            return false;
        if (h != hash)
            continue;
        if (offset) *offset = o;
        if (storedSize) *storedSize = stored;
        // A stored full size of 0 is replaced by the stored size: 0 and 500 report 500 for both.
        if (fullSize) *fullSize = full ? full : stored;
        // The search includes *index itself, so a caller after the next duplicate must pass the
        // found index plus one.
        if (index) *index = i;
        return true;
    }
    return false;
}

} // namespace zt::core
