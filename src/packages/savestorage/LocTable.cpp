/*
 * Looks texts up directly in the caller's bytes, without building any structure of its own. Init
 * checks only the fixed header; Get follows the offsets from id to string number to text, checking
 * each as it goes, with header and offset fields read through Read32. The returned pointer points
 * into the table, so it is valid only as long as the table's memory is.
 */
#include "packages/savestorage/LocTable.h"

#include <cstring>

namespace Ostmc {
namespace {

constexpr size_t kHeaderSize = 16;

} // namespace

bool LocTable::Init(const void* data, size_t size)
{
    mData = nullptr;
    mSize = 0;
    mLanguage = 0;
    if (data == nullptr || size < kHeaderSize || (reinterpret_cast<uintptr_t>(data) & 1) != 0) {
        return false;
    }
    mData = static_cast<const uint8_t*>(data);
    mSize = size;
    return true;
}

bool LocTable::Read32(size_t offset, uint32_t* value) const
{
    // The offset is compared first so that the subtraction cannot wrap. In a 20-byte table offset
    // 16 is readable, while 17 leaves 3 bytes and fails.
    if (mData == nullptr || offset > mSize || mSize - offset < 4) {
        return false;
    }
    const uint8_t* p = mData + offset;
    *value = uint32_t(p[0]) | (uint32_t(p[1]) << 8) | (uint32_t(p[2]) << 16) | (uint32_t(p[3]) << 24);
    return true;
}

uint32_t LocTable::LanguageCount() const
{
    uint32_t count = 0;
    return Read32(12, &count) ? count : 0;
}

bool LocTable::SetLanguage(int language)
{
    uint32_t offset = 0;
    // Only the language's offset slot is checked here; the string table it points to is checked in
    // Get. A refused language leaves the current one selected.
    if (language < 0 || uint32_t(language) >= LanguageCount() || !Read32(kHeaderSize + size_t(language) * 4, &offset)) {
        return false;
    }
    mLanguage = language;
    return true;
}

const char16_t* LocTable::Get(uint32_t id) const
{
    if (mData == nullptr) {
        return nullptr;
    }
    uint32_t flags = 0;
    Read32(8, &flags);
    uint32_t number = id;
    if (flags & 1) {
        uint32_t index = 0;
        uint32_t count = 0;
        if (!Read32(4, &index) || !Read32(size_t(index) + 8, &count)) {
            return nullptr;
        }
        const size_t entries = size_t(index) + 16;
        // Dividing the space left avoids overflow from multiplying count by 4. With 100 bytes and
        // the index at 40, entries start at 56 and at most 11 fit.
        if (entries > mSize || (mSize - entries) / 4 < count) {
            return nullptr; // the index claims more entries than the table holds
        }
        const uint16_t key = uint16_t(id);
        size_t lo = 0;
        size_t hi = count;
        bool found = false;
        // Binary search over [lo, hi), which relies on entries sorted by id. With 5 entries the
        // first probe is 2; a smaller id there moves lo to 3, a larger one moves hi to 2.
        while (lo < hi) {
            const size_t mid = lo + (hi - lo) / 2;
            const uint8_t* e = mData + entries + mid * 4;
            const uint16_t entryId = uint16_t(e[0] | (e[1] << 8));
            if (entryId == key) {
                number = uint32_t(e[2] | (e[3] << 8));
                found = true;
                break;
            }
            if (entryId < key) {
                lo = mid + 1;
            } else {
                hi = mid;
            }
        }
        if (!found) {
            return nullptr;
        }
    }
    // Init selects language 0 without looking at the count, so a table with no languages is caught
    // here.
    if (uint32_t(mLanguage) >= LanguageCount()) {
        return nullptr;
    }
    uint32_t table = 0;
    uint32_t strings = 0;
    uint32_t offset = 0;
    if (!Read32(kHeaderSize + size_t(mLanguage) * 4, &table) || !Read32(size_t(table) + 12, &strings) ||
        number >= strings || !Read32(size_t(table) + 16 + size_t(number) * 4, &offset)) {
        return nullptr;
    }
    const size_t start = size_t(table) + offset;
    // Init required an even base address, so an even start keeps the char16_t pointer aligned.
    if (start >= mSize || (start & 1) != 0) {
        return nullptr;
    }
    // The text must end inside the table.
    for (size_t at = start; at + 1 < mSize; at += 2) {
        if (mData[at] == 0 && mData[at + 1] == 0) {
            return reinterpret_cast<const char16_t*>(mData + start);
        }
    }
    return nullptr;
}

} // namespace Ostmc
