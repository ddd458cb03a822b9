#include "packages/ostrel/OstrelMemory.h"

#include <cstring>

namespace {

// Stores the low `piece` bytes of the pattern (the fill value repeated to 64 bits).
template <size_t piece>
inline void StorePiece(uint8_t* destination, uint64_t pattern)
{
    std::memcpy(destination, &pattern, piece);
}

// Fill: pieces of 1, 2 and 4 bytes until the destination is aligned to `align`, then blocks of
// `block` bytes, then the tail in the same small pieces.
template <size_t align, size_t block>
void Fill(void* destination, uint32_t value, size_t count)
{
    auto* out = static_cast<uint8_t*>(destination);
    const uint64_t pattern = uint64_t(value) | (uint64_t(value) << 32);
    auto smallPieces = [&](size_t limit) {
        while (count && limit) {
            const uintptr_t address = reinterpret_cast<uintptr_t>(out);
            size_t piece = 1;
            if ((address & 1) == 0 && count >= 2 && limit >= 2)
                piece = 2;
            if ((address & 3) == 0 && count >= 4 && limit >= 4)
                piece = 4;
            if (piece == 4)
                StorePiece<4>(out, pattern);
            else if (piece == 2)
                StorePiece<2>(out, pattern);
            else
                StorePiece<1>(out, pattern);
            out += piece;
            count -= piece;
            limit -= piece;
        }
    };
    const size_t head = (align - (reinterpret_cast<uintptr_t>(out) & (align - 1))) & (align - 1);
    smallPieces(head < count ? head : count);
    uint8_t blockBytes[block];
    for (size_t i = 0; i < block; i += 8)
        std::memcpy(blockBytes + i, &pattern, block - i < 8 ? block - i : 8);
    while (count >= block) {
        std::memcpy(out, blockBytes, block);
        out += block;
        count -= block;
    }
    smallPieces(count);
}

template <size_t align, size_t block>
void Copy(void* destination, const void* source, size_t count)
{
    auto* out = static_cast<uint8_t*>(destination);
    auto* in = static_cast<const uint8_t*>(source);
    size_t head = (align - (reinterpret_cast<uintptr_t>(out) & (align - 1))) & (align - 1);
    if (head > count)
        head = count;
    for (; head; --head, --count)
        *out++ = *in++;
    while (count >= block) {
        std::memcpy(out, in, block);
        out += block;
        in += block;
        count -= block;
    }
    for (; count; --count)
        *out++ = *in++;
}

struct Routines {
    void (*fill)(void*, uint32_t, size_t);
    void (*copy)(void*, const void*, size_t);
};

constexpr Routines kPlain{&Fill<4, 4>, &Copy<4, 4>};
constexpr Routines kBlocks32{&Fill<32, 32>, &Copy<32, 32>};
constexpr Routines kBlocks128{&Fill<8, 32>, &Copy<8, 128>};
constexpr Routines kMoves64{&Fill<8, 8>, &Copy<8, 8>};

Routines g_routines = kPlain;

} // namespace

void ostrel_mem_fill(void* destination, uint32_t value, size_t count) { g_routines.fill(destination, value, count); }

void ostrel_mem_copy(void* destination, const void* source, size_t count) { g_routines.copy(destination, source, count); }

void ostrel_mem_zero(void* destination, size_t count) { g_routines.fill(destination, 0, count); }

void ostrel_mem_select(uint32_t featureBits)
{
    if (featureBits & kOstrelFeature32ByteBlocks)
        g_routines = kBlocks32;
    else if (featureBits & kOstrelFeature128ByteCopy)
        g_routines = kBlocks128;
    else if (featureBits & kOstrelFeature64BitMoves)
        g_routines = kMoves64;
    else
        g_routines = kPlain;
}

uint32_t ostrel_read_be(const uint8_t* bytes, int width)
{
    if (!bytes || width < 1 || width > 4)
        return 0;
    uint32_t value = 0;
    for (int i = 0; i < width; ++i)
        value = (value << 8) | bytes[i];
    return value;
}

uint64_t ostrel_read_be64(const uint8_t* bytes, int n)
{
    if (!bytes)
        return 0;
    uint64_t value = 0;
    for (int i = 0; i < n; ++i)
        value = (value << 8) | bytes[i];
    return value;
}
