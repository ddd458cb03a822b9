#pragma once
// What the front end's table images have in common: little-endian words, a head of a magic word
// and a version word at the start of a fixed-size header, and whole-file loading through the
// file system with a debug message when the file is missing or refused.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <type_traits>

namespace FETableImage {

inline uint32_t ReadU32(const uint8_t* p)
{
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

inline float ReadF32(const uint8_t* p)
{
    const uint32_t u = ReadU32(p);
    float f;
    std::memcpy(&f, &u, 4);
    return f;
}

// Checks an image's head: at least headerSize bytes (headerSize >= 8), then magic and version.
// Result is a loader's result enumeration with Ok, TooSmall, BadMagic and BadVersion.
template <class Result>
Result CheckHead(const uint8_t* p, size_t size, size_t headerSize, uint32_t magic, uint32_t version)
{
    if (p == nullptr || size < headerSize)
        return Result::TooSmall;
    if (ReadU32(p) != magic)
        return Result::BadMagic;
    if (ReadU32(p + 4) != version)
        return Result::BadVersion;
    return Result::Ok;
}

// Reads the whole file at path and hands its bytes to load(context, data, size), which says
// whether it took them; the bytes are freed afterwards. A missing file reports `missing` (when
// not null), a refused one `malformed`; both return false.
bool LoadFile(const char* path, const char* missing, const char* malformed,
              bool (*load)(void* context, const void* data, size_t size), void* context);

// The same with any callable load(data, size) -> bool.
template <class Load>
bool LoadFile(const char* path, const char* missing, const char* malformed, Load&& load)
{
    using Callable = std::remove_reference_t<Load>;
    return LoadFile(
        path, missing, malformed,
        [](void* context, const void* data, size_t size) -> bool { return (*static_cast<Callable*>(context))(data, size); },
        const_cast<void*>(static_cast<const void*>(&load)));
}

} // namespace FETableImage
