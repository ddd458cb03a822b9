#include "packages/ostrel/file/OstrelBigDirectory.h"

#include <cctype>
#include <cstring>

namespace {

struct Layout {
    int type = 0;
    uint64_t directorySize = 0;
    uint32_t count = 0;
    size_t entriesBegin = 0;
    size_t entriesEnd = 0; // before the tag, within the bytes present
    int offsetWidth = 0;
    int sizeWidth = 0;
    int version = -1;
};

uint64_t ReadBE(const uint8_t* p, int width)
{
    uint64_t v = 0;
    for (int i = 0; i < width; ++i)
        v = (v << 8) | p[i];
    return v;
}

bool Describe(const void* header, size_t available, Layout& l)
{
    const auto* p = static_cast<const uint8_t*>(header);
    if (!p || available < 6)
        return false;
    if (p[0] == 0xC0 && p[1] == 0xFB) {
        l.type = 1;
        l.directorySize = ReadBE(p + 2, 2) + 4;
        l.count = uint32_t(ReadBE(p + 4, 2));
        l.entriesBegin = 6;
        l.offsetWidth = l.sizeWidth = 3;
    } else if (available >= 16 && (std::memcmp(p, "BIGF", 4) == 0 || std::memcmp(p, "Shp", 3) == 0)) {
        l.type = 2;
        l.offsetWidth = l.sizeWidth = 4;
    } else if (available >= 16 && std::memcmp(p, "BIG", 3) == 0) {
        const int width = int(p[3]) - '0';
        if (width < 1 || width > 8)
            return false;
        l.type = 3;
        l.offsetWidth = width;
        l.sizeWidth = width < 5 ? width : 4;
    } else {
        return false;
    }
    if (l.type != 1) {
        l.directorySize = ReadBE(p + 12, 4);
        l.count = uint32_t(ReadBE(p + 8, 4));
        l.entriesBegin = 16;
    }
    if (l.directorySize < l.entriesBegin)
        return false;
    size_t end = l.directorySize < available ? size_t(l.directorySize) : available;
    // The tag counts only when the whole directory is present.
    if (l.directorySize <= available && end >= l.entriesBegin + 8) {
        const uint8_t* t = p + end - 8;
        if (std::isalpha(t[0]) && std::isdigit(t[1]) && std::isdigit(t[2]) && std::isdigit(t[3])) {
            l.version = (t[1] - '0') * 100 + (t[2] - '0') * 10 + (t[3] - '0');
            end -= 8;
        }
    }
    l.entriesEnd = end;
    return true;
}

// Reads the entry at `at`, advancing past it; false when it does not end inside the entries.
bool ReadEntry(const uint8_t* p, const Layout& l, size_t& at, uint64_t& offset, uint64_t& size, const char*& name)
{
    const size_t fixed = size_t(l.offsetWidth + l.sizeWidth);
    if (at > l.entriesEnd || l.entriesEnd - at < fixed + 1)
        return false;
    offset = ReadBE(p + at, l.offsetWidth);
    size = ReadBE(p + at + l.offsetWidth, l.sizeWidth);
    const char* text = reinterpret_cast<const char*>(p + at + fixed);
    const void* nul = std::memchr(text, 0, l.entriesEnd - at - fixed);
    if (!nul)
        return false;
    name = text;
    at = size_t(static_cast<const uint8_t*>(nul) - p) + 1;
    return true;
}

bool Find(const void* header, size_t available, uint32_t index, const char* wanted, size_t wantedLength,
          const char** nameOut, uint64_t* offsetOut, uint64_t* sizeOut)
{
    Layout l;
    if (!Describe(header, available, l))
        return false;
    const auto* p = static_cast<const uint8_t*>(header);
    size_t at = l.entriesBegin;
    for (uint32_t i = 0; i < l.count; ++i) {
        uint64_t offset, size;
        const char* name;
        if (!ReadEntry(p, l, at, offset, size, name))
            return false;
        bool match;
        if (!wanted) {
            match = i == index;
        } else {
            match = std::strlen(name) == wantedLength;
            for (size_t k = 0; match && k < wantedLength; ++k)
                match = std::tolower(static_cast<unsigned char>(name[k])) ==
                        std::tolower(static_cast<unsigned char>(wanted[k]));
        }
        if (match) {
            if (nameOut)
                *nameOut = name;
            if (offsetOut)
                *offsetOut = offset;
            if (sizeOut)
                *sizeOut = size;
            return true;
        }
    }
    return false;
}

} // namespace

int ostrel_fs_big_type(const void* header, size_t available)
{
    Layout l;
    return Describe(header, available, l) ? l.type : 0;
}

uint32_t ostrel_fs_big_header_size(const void* header, size_t available)
{
    Layout l;
    return (Describe(header, available, l) && l.directorySize <= 0xFFFFFFFFu) ? uint32_t(l.directorySize) : 0;
}

uint32_t ostrel_fs_big_file_count(const void* header, size_t available)
{
    Layout l;
    return Describe(header, available, l) ? l.count : 0;
}

int ostrel_fs_big_version(const void* header, size_t available)
{
    Layout l;
    return Describe(header, available, l) ? l.version : -1;
}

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

bool ostrel_fs_big_check(const void* header, size_t available, uint64_t archiveSize)
{
    Layout l;
    if (!Describe(header, available, l) || l.directorySize > available || l.directorySize > archiveSize)
        return false;
    const auto* p = static_cast<const uint8_t*>(header);
    size_t at = l.entriesBegin;
    for (uint32_t i = 0; i < l.count; ++i) {
        uint64_t offset, size;
        const char* name;
        if (!ReadEntry(p, l, at, offset, size, name) || offset > archiveSize || size > archiveSize - offset)
            return false;
    }
    return true;
}
