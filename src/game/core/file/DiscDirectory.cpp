/*
 * Turns a directory image into a table sorted by key and finds the copy of a file nearest to a
 * disc sector. NameKey folds a path into the key Find searches for, so spellings that differ only
 * in ASCII letter case or slash direction meet the same entries. Parse empties the old table first
 * and installs the new one only after every entry has passed.
 */
#include "game/core/file/DiscDirectory.h"

#include "game/core/string/bStringHash.h"
#include "packages/byteio/ByteReader.h"

#include <algorithm>

bool DiscDirectory::NameKey(const char* path, uint32_t* key)
{
    if (!path)
        return false;
    uint32_t h = kStringHashStart;
    size_t n = 0;
    for (const char* s = path; *s; ++s, ++n) {
        // 159 characters pass; a 160th refuses the path and leaves *key unwritten.
        if (n >= kMaxPathLength)
            return false;
        char c = *s;
        if (c >= 'a' && c <= 'z')
            c = char(c - 'a' + 'A');
        else if (c == '/')
            c = '\\';
        // The cast keeps bytes above 127 from being added as negative numbers; the sum wraps at 32
        // bits.
        h = h * 33u + static_cast<unsigned char>(c);
    }
    if (key)
        *key = h;
    return true;
}

const char* DiscDirectory::ErrorText(Error error)
{
    switch (error) {
    case kOk: return "ok";
    case kEmpty: return "the directory has no bytes";
    case kBadArchive: return "an entry names an archive beyond the 30 archive slots";
    }
    return "unknown error";
}

DiscDirectory::Error DiscDirectory::Parse(const void* bytes, size_t size, size_t* badEntry)
{
    mEntries.clear();
    const size_t count = bytes ? size / kEntryBytes : 0;
    if (badEntry)
        *badEntry = count;
    if (size == 0)
        return kOk;
    // Reached only for null bytes with a nonzero size; size 0 is a valid directory without
    // entries.
    if (!bytes)
        return kEmpty;
    // A trailing partial entry is ignored: the directory holds size / 24 whole entries.
    byteio::ByteReader r(bytes, size);
    std::vector<Entry> entries(count);
    for (size_t i = 0; i < count; ++i) {
        const size_t at = i * kEntryBytes;
        Entry& e = entries[i];
        e.key = r.U32(at);
        e.archive = r.U32(at + 4);
        e.position = r.U32(at + 8);
        e.sector = r.U32(at + 12);
        e.size = r.U32(at + 16);
        // DisculatorDriver indexes its archive tables with this number and does not test it again.
        if (e.archive >= kArchiveSlots) {
            if (badEntry)
                *badEntry = i;
            return kBadArchive;
        }
    }
    // The file is written sorted; sorting again (stably) keeps lookups right for any order.
    std::stable_sort(entries.begin(), entries.end(), [](const Entry& a, const Entry& b) { return a.key < b.key; });
    mEntries = std::move(entries);
    return kOk;
}

const DiscDirectory::Entry* DiscDirectory::Find(uint32_t key, uint32_t nearSector) const
{
    auto first = std::lower_bound(mEntries.begin(), mEntries.end(), key,
                                  [](const Entry& e, uint32_t k) { return e.key < k; });
    const Entry* best = nullptr;
    uint32_t bestDistance = 0;
    for (auto it = first; it != mEntries.end() && it->key == key; ++it) {
        // Subtracting the smaller from the larger keeps the unsigned distance from wrapping.
        const uint32_t distance = it->sector > nearSector ? it->sector - nearSector : nearSector - it->sector;
        // The strict comparison keeps the earlier of two equally near copies: from sector 100,
        // sectors 90 and 110 tie at 10.
        if (!best || distance < bestDistance) {
            best = &*it;
            bestDistance = distance;
        }
    }
    return best;
}
