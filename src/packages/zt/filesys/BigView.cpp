#include "packages/zt/filesys/BigView.h"

#include <cstring>

#include "packages/zt/util/StringOps.h"

namespace zt::core {
uint32_t BigView::HashName(const char* name)
{
    uint32_t h = 5381;
    for (const unsigned char* p = reinterpret_cast<const unsigned char*>(name); p && *p; ++p)
        h = h * 33 + *p;
    return h;
}

uint32_t BigView::Read(size_t at, int bytes, bool& ok) const
{
    if (at > mSize || mSize - at < size_t(bytes)) {
        ok = false;
        return 0;
    }
    uint32_t v = 0;
    for (int i = 0; i < bytes; ++i)
        v = (v << 8) | mData[at + size_t(i)];
    return v;
}

BigView::Format BigView::GetFormat() const
{
    if (mSize >= 4 && std::memcmp(mData, "Viv4", 4) == 0)
        return kHashed;
    if (mSize >= 3 && std::memcmp(mData, "BIG", 3) == 0)
        return kNamed;
    if (mSize >= 2 && mData[0] == 0xC0 && mData[1] == 0xFB)
        return kCompact;
    return kNone;
}

uint32_t BigView::GetHeaderSize() const
{
    bool ok = true;
    switch (GetFormat()) {
    case kNamed:
    case kHashed: return Read(12, 4, ok);
    case kCompact: { uint32_t v = Read(2, 2, ok); return ok ? v + 4 : 0; }
    default: return 0;
    }
}

uint32_t BigView::GetEntryCount() const
{
    bool ok = true;
    switch (GetFormat()) {
    case kNamed:
    case kHashed: return Read(8, 4, ok);
    case kCompact: return Read(4, 2, ok);
    default: return 0;
    }
}

bool BigView::Widths(int& offsetBytes, int& sizeBytes) const
{
    switch (GetFormat()) {
    case kNamed: {
        if (mSize < 4)
            return false;
        const uint8_t w = mData[3];
        // "F" is width 4; a digit names the width; other characters are read as width 4.
        int width = (w >= '1' && w <= '8') ? w - '0' : 4;
        offsetBytes = width;
        sizeBytes = width < 4 ? width : 4;
        return true;
    }
    case kCompact: offsetBytes = sizeBytes = 3; return true;
    case kHashed: offsetBytes = sizeBytes = 4; return true;
    default: return false;
    }
}

uint32_t BigView::GetVersion() const
{
    const Format f = GetFormat();
    if (f != kNamed && f != kCompact)
        return 0;
    const uint32_t header = GetHeaderSize();
    if (header < EntriesBegin() + 8 || header > mSize)
        return 0;
    const uint8_t* t = mData + header - 8;
    const bool letter = (t[0] >= 'A' && t[0] <= 'Z') || (t[0] >= 'a' && t[0] <= 'z');
    for (int i = 1; i < 4; ++i)
        if (t[i] < '0' || t[i] > '9')
            return 0;
    return letter ? uint32_t((t[1] - '0') * 100 + (t[2] - '0') * 10 + (t[3] - '0')) : 0;
}

size_t BigView::EntriesEnd() const
{
    size_t end = GetHeaderSize();
    const Format f = GetFormat();
    if ((f == kNamed || f == kCompact) && end >= EntriesBegin() + 8 && end <= mSize) {
        const uint8_t* t = mData + end - 8;
        const bool letter = (t[0] >= 'A' && t[0] <= 'Z') || (t[0] >= 'a' && t[0] <= 'z');
        bool digits = true;
        for (int i = 1; i < 4; ++i)
            digits = digits && t[i] >= '0' && t[i] <= '9';
        if (letter && digits)
            end -= 8;
    }
    return end < mSize ? end : mSize;
}

bool BigView::ReadNamedEntry(size_t& at, uint64_t& offset, uint64_t& size, const char*& name, size_t& nameLength) const
{
    int offsetBytes, sizeBytes;
    if (!Widths(offsetBytes, sizeBytes))
        return false;
    const size_t end = EntriesEnd();
    bool ok = true;
    if (at > end || end - at < size_t(offsetBytes + sizeBytes))
        return false;
    // Offsets of 5 to 8 bytes do not fit one 32-bit read.
    uint64_t o = 0;
    for (int i = 0; i < offsetBytes; ++i)
        o = (o << 8) | mData[at + size_t(i)];
    offset = o;
    size = Read(at + size_t(offsetBytes), sizeBytes, ok);
    at += size_t(offsetBytes + sizeBytes);
    const void* zero = std::memchr(mData + at, 0, end - at);
    if (!ok || !zero)
        return false;
    name = reinterpret_cast<const char*>(mData + at);
    nameLength = size_t(static_cast<const uint8_t*>(zero) - (mData + at));
    at += nameLength + 1;
    return true;
}

const char* BigView::FindEntry(const char* name, uint64_t* offset, uint64_t* size) const
{
    if (offset) *offset = 0;
    if (size) *size = 0;
    const Format f = GetFormat();
    if (!name || (f != kNamed && f != kCompact))
        return nullptr;
    const size_t want = std::strlen(name);
    size_t at = EntriesBegin();
    const uint32_t count = GetEntryCount();
    for (uint32_t i = 0; i < count; ++i) {
        uint64_t o, s;
        const char* n;
        size_t len;
        if (!ReadNamedEntry(at, o, s, n, len))
            return nullptr;
        if (len == want && StrNICmp(n, name, len) == 0) {
            if (offset) *offset = o;
            if (size) *size = s;
            return n;
        }
    }
    return nullptr;
}

const char* BigView::FindEntry(uint32_t index, uint64_t* offset, uint64_t* size, Walk* walk) const
{
    if (offset) *offset = 0;
    if (size) *size = 0;
    const Format f = GetFormat();
    if ((f != kNamed && f != kCompact) || index >= GetEntryCount())
        return nullptr;
    size_t at = EntriesBegin();
    uint32_t i = 0;
    if (walk && walk->index > 0 && walk->index <= index && walk->position >= at) {
        at = walk->position;
        i = walk->index;
    }
    for (;; ++i) {
        const size_t entryAt = at;
        uint64_t o, s;
        const char* n;
        size_t len;
        if (!ReadNamedEntry(at, o, s, n, len))
            return nullptr;
        if (i == index) {
            if (offset) *offset = o;
            if (size) *size = s;
            if (walk) {
                walk->position = entryAt;
                walk->index = i;
            }
            return n;
        }
    }
}

const char* BigView::GetEntryName(uint32_t index, char* text, size_t capacity) const
{
    if (text && capacity)
        text[0] = 0;
    const char* n = FindEntry(index);
    if (!n || !text || !capacity)
        return n;
    size_t len = std::strlen(n);
    if (len >= capacity)
        len = capacity - 1;
    std::memcpy(text, n, len);
    text[len] = 0;
    return n;
}

bool BigView::FindHashedEntry(uint32_t hash, uint64_t* offset, uint64_t* fullSize, uint64_t* storedSize,
                              uint32_t* index) const
{
    if (GetFormat() != kHashed)
        return false;
    const uint32_t count = GetEntryCount();
    const size_t end = EntriesEnd();
    for (uint32_t i = index ? *index : 0; i < count; ++i) {
        const size_t at = 16 + size_t(i) * 16;
        if (at > end || end - at < 16)
            return false;
        bool ok = true;
        if (Read(at + 12, 4, ok) != hash)
            continue;
        const uint32_t stored = Read(at + 4, 4, ok), full = Read(at + 8, 4, ok);
        if (offset) *offset = Read(at, 4, ok);
        if (storedSize) *storedSize = stored;
        if (fullSize) *fullSize = full ? full : stored;
        if (index) *index = i;
        return true;
    }
    return false;
}

} // namespace zt::core
