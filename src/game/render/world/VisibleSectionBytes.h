#pragma once
// Little-endian field reads and the debug message used by the track-data loaders of this folder.
#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <cstring>

#include "host/DebugOutput.h"

namespace trackdata {

inline uint32_t U32(const uint8_t* p)
{
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}
inline int32_t I32(const uint8_t* p) { return int32_t(U32(p)); }
inline uint16_t U16(const uint8_t* p) { return uint16_t(p[0] | p[1] << 8); }
inline int16_t I16(const uint8_t* p) { return int16_t(U16(p)); }
inline float F32(const uint8_t* p)
{
    uint32_t v = U32(p);
    float f;
    std::memcpy(&f, &v, 4);
    return f;
}

// The offset of the first `alignment` boundary at or after `from`, counted in addresses.
inline size_t AlignedOffset(const uint8_t* base, size_t from, size_t alignment)
{
    uintptr_t a = reinterpret_cast<uintptr_t>(base) + from;
    uintptr_t r = (a + alignment - 1) & ~uintptr_t(alignment - 1);
    return from + size_t(r - a);
}

__attribute__((format(printf, 1, 2))) inline void Message(const char* format, ...)
{
    char line[320];
    va_list args;
    va_start(args, format);
    std::vsnprintf(line, sizeof line, format, args);
    va_end(args);
    host::DebugOutput(line);
}

} // namespace trackdata
