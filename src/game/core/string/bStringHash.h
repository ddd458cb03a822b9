#pragma once
// The 33-multiplier string hash: the key of textures, chunk loaders by name, shared-string hint
// slots and many name tables. h starts at 0xFFFFFFFF and every byte does h = h * 33 + byte with
// 32-bit wrap-around.

#include <cstddef>
#include <cstdint>

inline constexpr std::uint32_t kStringHashStart = 0xFFFFFFFFu;

// Case-sensitive, bytes taken as 0-255. A null string hashes to the start value.
std::uint32_t bStringHash(const char* s);
// The same loop continued from h.
std::uint32_t bStringHashContinue(const char* s, std::uint32_t h);
// The same loop over length bytes (which may include zeros), continued from h.
std::uint32_t bStringHashBytes(const char* s, std::size_t length, std::uint32_t h = kStringHashStart);
// Each byte folded to upper case ('a'-'z' only) and added as a signed value (128-255 add
// byte - 256), starting from 0xFFFFFFFF.
std::uint32_t bStringHashUpper(const char* s);

// Compile-time form of bStringHash, for keys written as constants.
constexpr std::uint32_t bStringHashConst(const char* s, std::uint32_t h = kStringHashStart)
{
    for (; *s; ++s) h = h * 33u + static_cast<unsigned char>(*s);
    return h;
}
