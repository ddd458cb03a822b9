#pragma once
// The 32-bit name key used for almost every name in the game: Bob Jenkins' lookup2 hash with the
// fixed initial value 0xABCDEF00. Keys are stored in data files, so the hash is bit-exact lookup2.
// Key 0 means "no name": a null pointer and the empty string both give 0.
#include <cstdint>
#include <string_view>

// lookup2 over `length` bytes with the given initial value. A null pointer hashes as no bytes.
uint32_t bHashLookup2(uint32_t init, const void* bytes, uint32_t length);

namespace HashDetail {

constexpr uint32_t kGoldenRatio = 0x9E3779B9u;
constexpr uint32_t kNameKeyInit = 0xABCDEF00u;

constexpr void Mix(uint32_t& x, uint32_t& y, uint32_t& z)
{
    x -= y; x -= z; x ^= (z >> 13);
    y -= z; y -= x; y ^= (x << 8);
    z -= x; z -= y; z ^= (y >> 13);
    x -= y; x -= z; x ^= (z >> 12);
    y -= z; y -= x; y ^= (x << 16);
    z -= x; z -= y; z ^= (y >> 5);
    x -= y; x -= z; x ^= (z >> 3);
    y -= z; y -= x; y ^= (x << 10);
    z -= x; z -= y; z ^= (y >> 15);
}

// lookup2 where byte i of the input is byteAt(i) (an unsigned value 0..255). Shared by the plain
// hash, the compile-time hash and the case-folding hash so all three give the same keys.
template <typename ByteAt>
constexpr uint32_t Lookup2(uint32_t init, uint32_t length, ByteAt byteAt)
{
    uint32_t x = kGoldenRatio;
    uint32_t y = kGoldenRatio;
    uint32_t z = init;
    uint32_t at = 0;
    uint32_t left = length;
    auto word = [&](uint32_t i) {
        return uint32_t(byteAt(i)) | (uint32_t(byteAt(i + 1)) << 8) | (uint32_t(byteAt(i + 2)) << 16) |
               (uint32_t(byteAt(i + 3)) << 24);
    };
    while (left >= 12) {
        x += word(at);
        y += word(at + 4);
        z += word(at + 8);
        Mix(x, y, z);
        at += 12;
        left -= 12;
    }
    z += length;
    switch (left) {
    case 11: z += uint32_t(byteAt(at + 10)) << 24; [[fallthrough]];
    case 10: z += uint32_t(byteAt(at + 9)) << 16; [[fallthrough]];
    case 9: z += uint32_t(byteAt(at + 8)) << 8; [[fallthrough]];
    case 8: y += uint32_t(byteAt(at + 7)) << 24; [[fallthrough]];
    case 7: y += uint32_t(byteAt(at + 6)) << 16; [[fallthrough]];
    case 6: y += uint32_t(byteAt(at + 5)) << 8; [[fallthrough]];
    case 5: y += uint32_t(byteAt(at + 4)); [[fallthrough]];
    case 4: x += uint32_t(byteAt(at + 3)) << 24; [[fallthrough]];
    case 3: x += uint32_t(byteAt(at + 2)) << 16; [[fallthrough]];
    case 2: x += uint32_t(byteAt(at + 1)) << 8; [[fallthrough]];
    case 1: x += uint32_t(byteAt(at)); [[fallthrough]];
    default: break;
    }
    Mix(x, y, z);
    return z;
}

} // namespace HashDetail

class UCrc32 {
public:
    constexpr UCrc32() = default;
    explicit UCrc32(const char* name) : mValue(HashString(name)) {}
    static constexpr UCrc32 FromValue(uint32_t value) { UCrc32 k; k.mValue = value; return k; }

    // 0 for null or ""; else lookup2 of the bytes (terminator excluded) from 0xABCDEF00.
    static uint32_t HashString(const char* name);
    // 0 for null or length 0; else lookup2 of the bytes from 0xABCDEF00.
    static uint32_t HashBuffer(const void* bytes, uint32_t length);
    // The same key computed at compile time, for keys kept in constants.
    static constexpr uint32_t Constant(std::string_view name)
    {
        if (name.empty())
            return 0;
        return HashDetail::Lookup2(HashDetail::kNameKeyInit, uint32_t(name.size()),
                                   [&](uint32_t i) { return uint8_t(name[i]); });
    }

    constexpr uint32_t GetValue() const { return mValue; }
    constexpr bool IsNull() const { return mValue == 0; }
    friend constexpr bool operator==(UCrc32 a, UCrc32 b) { return a.mValue == b.mValue; }
    friend constexpr bool operator<(UCrc32 a, UCrc32 b) { return a.mValue < b.mValue; }

private:
    uint32_t mValue = 0;
};
