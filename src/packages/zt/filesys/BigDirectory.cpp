/*
 * Reads the fixed fields and named entries of a BIG archive directory straight from the caller's
 * bytes. The constructor works out where entries begin and end, and ReadEntry and Find stay inside
 * those bounds. Entry names point into the same bytes, so these must outlive the object and any
 * entry taken from it.
 */
#include "packages/zt/filesys/BigDirectory.h"

#include <cstring>

#include "packages/byteio/ByteReader.h"
#include "packages/zt/util/StringOps.h"

namespace zt::core {
namespace {

bool IsAsciiLetter(uint8_t c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }
bool IsDigit(uint8_t c) { return c >= '0' && c <= '9'; }

} // namespace

BigDirectory::BigDirectory(const void* data, size_t available, Fields fields, int offsetWidth, int sizeWidth,
                           Trailer trailer)
    : mData(static_cast<const uint8_t*>(data)), mOffsetWidth(offsetWidth), mSizeWidth(sizeWidth)
{
    byteio::ByteReader r(data, available);
    if (fields == kCompactFields) {
        mBegin = 6;
        const uint64_t header = r.U16BE(2);
        // The stated size leaves out the first 4 bytes: a stored 20 means a header of 24. Without
        // the check, absent bytes would give 4 instead of 0.
        mHeaderSize = r.Ok() ? header + 4 : 0;
        mCount = r.U16BE(4);
    } else {
        mBegin = 16;
        mCount = r.U32BE(8);
        mHeaderSize = r.U32BE(12);
    }
    mFixedFields = r.Ok();

    const size_t present = r.Size();
    // Entries end at the header size or at the last byte present, whichever comes first.
    size_t end = mHeaderSize < present ? size_t(mHeaderSize) : present;
    // The trailer counts only when the whole directory is present.
    if (trailer == kMayHaveTrailer && mHeaderSize <= present && mHeaderSize >= mBegin + 8) {
        const uint8_t* t = mData + (mHeaderSize - 8);
        if (IsAsciiLetter(t[0]) && IsDigit(t[1]) && IsDigit(t[2]) && IsDigit(t[3])) {
            // The three digits form the number: a trailer starting with "L234" gives 2 * 100 + 3 *
            // 10 + 4 = 234.
            mVersion = (t[1] - '0') * 100 + (t[2] - '0') * 10 + (t[3] - '0');
            // Keeps the trailer's 8 bytes from being parsed as an entry.
            end -= 8;
        }
    }
    mEnd = end;
}

bool BigDirectory::ReadEntry(size_t& at, Entry& entry) const
{
    const size_t fixed = size_t(mOffsetWidth) + size_t(mSizeWidth);
    // The extra byte is the name's terminator, so the shortest entry has an empty name. Testing
    // `at` first keeps the subtraction from wrapping.
    if (at > mEnd || mEnd - at < fixed + 1)
        return false;
    byteio::ByteReader r(mData, mEnd);
    const uint64_t offset = r.BE(at, mOffsetWidth);
    const uint64_t size = r.BE(at + size_t(mOffsetWidth), mSizeWidth);
    const uint8_t* text = mData + at + fixed;
    const void* nul = std::memchr(text, 0, mEnd - at - fixed);
    if (!r.Ok() || !nul)
        return false;
    entry.offset = offset;
    entry.size = size;
    entry.name = reinterpret_cast<const char*>(text);
    entry.nameLength = size_t(static_cast<const uint8_t*>(nul) - text);
    // `at` moves only on success. With 4-byte offset and size and the name "a.txt", it advances 8
    // + 5 + 1 = 14 bytes.
    at += fixed + entry.nameLength + 1;
    return true;
}

bool BigDirectory::Find(uint32_t index, const char* name, size_t nameLength, Entry& entry, Walk* walk) const
{
    size_t at = mBegin;
    uint32_t i = 0;
    // Entries vary in length, so reaching one by index means walking all before it; a usable walk
    // saves that. Name lookups start from the first entry.
    if (!name && walk && walk->index > 0 && walk->index <= index && walk->position >= at) {
        at = walk->position;
        i = walk->index;
    }
    for (; i < mCount; ++i) {
        const size_t entryAt = at;
        Entry e;
        // An entry that does not parse ends the search, because the start of the next one is
        // unknown.
        if (!ReadEntry(at, e))
            return false;
        const bool match = name ? e.nameLength == nameLength && StrNICmp(e.name, name, nameLength) == 0 : i == index;
        if (match) {
            entry = e;
            if (walk && !name) {
                // Records the start of the found entry, not its end, so that position and index
                // describe the same entry when the walk resumes.
                walk->position = entryAt;
                walk->index = i;
            }
            return true;
        }
    }
    return false;
}

} // namespace zt::core
