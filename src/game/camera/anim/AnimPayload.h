#pragma once
// Bounds-checked little-endian reads of an animation chunk's payload, used while a payload is
// decoded into the native structures; a read outside the payload answers false.
#include <cstddef>
#include <cstdint>
#include <cstring>

struct AnimPayload {
    const uint8_t* data = nullptr;
    size_t size = 0;

    bool Has(size_t offset, size_t bytes) const { return offset <= size && bytes <= size - offset; }
    bool U32(size_t offset, uint32_t* out) const
    {
        if (!Has(offset, 4))
            return false;
        std::memcpy(out, data + offset, 4);
        return true;
    }
    bool I32(size_t offset, int32_t* out) const
    {
        uint32_t v;
        if (!U32(offset, &v))
            return false;
        *out = static_cast<int32_t>(v);
        return true;
    }
    bool F32(size_t offset, float* out) const
    {
        uint32_t v;
        if (!U32(offset, &v))
            return false;
        std::memcpy(out, &v, 4);
        return true;
    }
    // The NUL-terminated string at offset (at most maxLength characters before the NUL), or null.
    const char* String(size_t offset, size_t maxLength) const
    {
        if (offset >= size)
            return nullptr;
        const size_t room = size - offset;
        const size_t limit = room < maxLength + 1 ? room : maxLength + 1;
        if (std::memchr(data + offset, 0, limit) == nullptr)
            return nullptr;
        return reinterpret_cast<const char*>(data + offset);
    }
};
