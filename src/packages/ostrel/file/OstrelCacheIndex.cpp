/*
 * Converts the cache index between its byte image and a sorted list of names, and searches that
 * list. Parse checks an image fully before taking it over, and Write produces one that Parse
 * accepts, with the checksum taken over the entry bytes alone. Compare defines the one order that
 * Parse enforces and that Find and FindOrAdd depend on, so entries must not be reordered or
 * renamed in place. There is no lock here: callers that share an index have to guard it.
 */
#include "packages/ostrel/file/OstrelCacheIndex.h"

#include "packages/byteio/ByteReader.h"
#include "packages/ostrel/file/OstrelChecksum.h"

#include <algorithm>
#include <cctype>
#include <cstring>

namespace {

void Put32(uint8_t* p, uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        p[i] = uint8_t(v >> (8 * i));
}

// A fixed 260-byte name field: false unless it is terminated inside the field.
bool ReadName(const uint8_t* p, std::string& out)
{
    const void* nul = std::memchr(p, 0, OstrelCacheIndex::kNameSize);
    if (!nul)
        return false;
    out.assign(reinterpret_cast<const char*>(p), size_t(static_cast<const uint8_t*>(nul) - p));
    return true;
}

} // namespace

int OstrelCacheIndex::Compare(const char* a, const char* b)
{
    for (;; ++a, ++b) {
        const int ca = std::tolower(static_cast<unsigned char>(*a));
        const int cb = std::tolower(static_cast<unsigned char>(*b));
        // The test for 0 ends the loop when both names end together. A name that is the beginning
        // of a longer one reaches its 0 first and sorts before it.
        if (ca != cb || ca == 0)
            return ca - cb;
    }
}

void OstrelCacheIndex::Clear()
{
    totalBytes = 0;
    interruptedSize = 0;
    interruptedName.clear();
    interruptedCrc = 0;
    entries.clear();
}

OstrelCacheIndex::Error OstrelCacheIndex::Parse(const void* bytes, size_t size)
{
    Clear();
    byteio::ByteReader r(bytes, size);
    const uint8_t* p = r.Data();
    if (!r.Has(0, kHeaderSize))
        return kShort;
    if (r.U32(0) != kHeaderSize)
        return kBadHeaderSize;
    if (r.U32(4) != kVersion)
        return kVersionMismatch;
    const uint32_t count = r.U32(12);
    // Dividing first bounds the count, so the multiplication cannot wrap. The size must then match
    // exactly: two entries need 296 + 2 * 261 = 818 bytes.
    if (count > (size - kHeaderSize) / kEntrySize || size - kHeaderSize != size_t(count) * kEntrySize)
        return kCountMismatch;
    if (ostrel_crc32(p + kHeaderSize, size_t(count) * kEntrySize) != r.U32(8))
        return kChecksum;
    // Filled on the side and moved in at the end, so an error halfway leaves the index cleared
    // rather than half read.
    OstrelCacheIndex parsed;
    parsed.totalBytes = r.U64(16);
    parsed.interruptedSize = r.U32(24);
    if (!ReadName(p + 28, parsed.interruptedName))
        return kBadName;
    parsed.interruptedCrc = r.U16(288);
    parsed.entries.resize(count);
    for (uint32_t i = 0; i < count; ++i) {
        const uint8_t* e = p + kHeaderSize + size_t(i) * kEntrySize;
        if (!ReadName(e, parsed.entries[i].name))
            return kBadName;
        parsed.entries[i].present = e[kNameSize] != 0;
        if (i && Compare(parsed.entries[i - 1].name.c_str(), parsed.entries[i].name.c_str()) >= 0)
            return kUnsorted; // the halving search needs the order (and no name twice)
    }
    *this = std::move(parsed);
    return kOk;
}

std::vector<uint8_t> OstrelCacheIndex::Write() const
{
    std::vector<uint8_t> out(kHeaderSize + entries.size() * kEntrySize, 0);
    uint8_t* p = out.data();
    Put32(p, kHeaderSize);
    Put32(p + 4, kVersion);
    Put32(p + 12, uint32_t(entries.size()));
    Put32(p + 16, uint32_t(totalBytes));
    Put32(p + 20, uint32_t(totalBytes >> 32));
    Put32(p + 24, interruptedSize);
    // At most 259 bytes go into a zeroed field of 260, so the terminator that ReadName looks for
    // is there even when the name is cut.
    std::memcpy(p + 28, interruptedName.data(), std::min(interruptedName.size(), kNameSize - 1));
    p[288] = uint8_t(interruptedCrc);
    p[289] = uint8_t(interruptedCrc >> 8);
    for (size_t i = 0; i < entries.size(); ++i) {
        uint8_t* e = p + kHeaderSize + i * kEntrySize;
        std::memcpy(e, entries[i].name.data(), std::min(entries[i].name.size(), kNameSize - 1));
        e[kNameSize] = entries[i].present ? 1 : 0;
    }
    // Computed last because it covers the entry bytes written above; without entries it is 0.
    Put32(p + 8, ostrel_crc32(p + kHeaderSize, entries.size() * kEntrySize));
    return out;
}

int OstrelCacheIndex::Find(const char* name) const
{
    if (!name)
        return -1;
    size_t lo = 0, hi = entries.size();
    while (lo < hi) {
        const size_t mid = (lo + hi) / 2;
        const int c = Compare(entries[mid].name.c_str(), name);
        if (c == 0)
            return int(mid);
        if (c < 0)
            lo = mid + 1;
        else
            hi = mid;
    }
    return -1;
}

OstrelCacheIndex::Entry* OstrelCacheIndex::FindOrAdd(const char* name)
{
    if (!name || !*name || std::strlen(name) >= kNameSize)
        return nullptr;
    size_t lo = 0, hi = entries.size();
    while (lo < hi) {
        const size_t mid = (lo + hi) / 2;
        const int c = Compare(entries[mid].name.c_str(), name);
        if (c == 0)
            return &entries[mid];
        if (c < 0)
            lo = mid + 1;
        else
            hi = mid;
    }
    // Here lo is the first entry that sorts after the name, so the order holds. Inserting may move
    // the entries, so Entry pointers from earlier calls become invalid.
    return &*entries.insert(entries.begin() + long(lo), Entry{name, false});
}
