/*
 * Turns 32-bit pixels into palette indices by sorting them into coarse colour bins and then giving
 * each non-empty bin a group number. The bins live in memory the caller lends, and a bin's group
 * is both its palette position and the index written for its pixels. Colours inside
 * PaletteQuantize are packed with blue in the lowest byte, then green, red and alpha. QuantizeSkin
 * wraps it: it locks a texture to borrow that memory, quantises, appends the fixed colours, swaps
 * red and blue last, and unlocks.
 */
#include "game/render/cars/vinyl/PaletteQuantize.h"

#include "game/render/cars/vinyl/VinylBitMap.h"
#include "game/render/cars/vinyl/VinylRasterizer.h"
#include "game/render/cars/SkinTextures.h"
#include "game/render/device/eTextures.h"

#include <algorithm>
#include <array>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace VinylSystem {

namespace {

constexpr int kBins = 16384;

// `base` is the packed colour at the low corner of the bin, `count` the pixels that fell in it,
// and `group` its palette position. The 12-byte size matters because kQuantizeScratchBytes is
// worked out from it.
struct Bin {
    uint32_t base;
    int32_t count;
    int32_t group;
};
static_assert(sizeof(Bin) == 12, "a histogram bin is 12 bytes");

inline int BinOf(const uint8_t* p)
{
    // The pixel bytes are B, G, R, A, but red sits below green in the bin number. B 0x35, G 0x80,
    // R 0xF0, A 0xFF gives 3 + 15 * 16 + 8 * 256 + 3 * 4096 = 14579.
    return (p[0] >> 4) + (p[2] >> 4) * 16 + (p[1] >> 4) * 256 + (p[3] >> 6) * 4096;
}

inline uint32_t BaseOf(int bin)
{
    // The inverse of BinOf, with the dropped low bits as zero: bin 14579 gives B 48, G 128, R 240,
    // A 192. A change to the bit layout must be made in both functions.
    const uint32_t b = uint32_t(bin & 15) * 16, r = uint32_t((bin >> 4) & 15) * 16, g = uint32_t((bin >> 8) & 15) * 16,
                   a = uint32_t((bin >> 12) & 3) * 64;
    return b | g << 8 | r << 16 | a << 24;
}

inline int Channel(uint32_t c, int i) { return int((c >> (8 * i)) & 0xFF); }

// The unweighted mean of a group's non-empty bins (0 without any); `used` lists the non-empty bins.
uint32_t GroupMean(const Bin* bins, const std::vector<int>& used, int group)
{
    // A bin weighs the same whether it holds one pixel or thousands, so small details keep their
    // influence on the palette. The division truncates.
    uint32_t sum[4] = {}, n = 0;
    for (int i : used)
        if (bins[i].group == group) {
            for (int c = 0; c < 4; ++c)
                sum[c] += uint32_t(Channel(bins[i].base, c));
            ++n;
        }
    if (n == 0)
        return 0;
    uint32_t mean = 0;
    for (int c = 0; c < 4; ++c)
        mean |= (sum[c] / n) << (8 * c);
    return mean;
}

int SquaredDistance(uint32_t a, uint32_t b)
{
    int d = 0;
    for (int c = 0; c < 4; ++c) {
        const int x = Channel(a, c) - Channel(b, c);
        d += x * x;
    }
    return d;
}

} // namespace

bool PaletteQuantize(const BitMap32& source, uint8_t* indices, uint32_t* palette, int n, void* scratch,
                     size_t scratchBytes, void (*service)())
{
    // These checks come before the first write, so a refusal leaves the buffers untouched. The
    // limit of 256 lets each group number fit in an index byte.
    if (n < 1 || n > 256 || indices == nullptr || palette == nullptr || scratch == nullptr ||
        scratchBytes < kQuantizeScratchBytes || source.pixels == nullptr || source.width < 0 || source.height < 0)
        return false;
    Bin* bins = static_cast<Bin*>(scratch);
    for (int i = 0; i < kBins; ++i)
        bins[i] = Bin{BaseOf(i), 0, 0};
    const size_t count = size_t(source.width) * size_t(source.height);
    const uint8_t* px = static_cast<const uint8_t*>(source.pixels);
    for (size_t i = 0; i < count; ++i)
        ++bins[BinOf(px + 4 * i)].count;
    if (service != nullptr)
        service();
    // The non-empty bins in bin order: every later pass walks only these.
    std::vector<int> usedBins;
    for (int i = 0; i < kBins; ++i)
        if (bins[i].count > 0)
            usedBins.push_back(i);
    const int used = int(usedBins.size());

    if (used < n) {
        int j = 0;
        for (int i = 0; i < kBins; ++i) {
            if (bins[i].count > 0) {
                bins[i].group = j;
                palette[j++] = bins[i].base;
            } else {
                bins[i].group = 0;
            }
        }
        for (; j < n; ++j)
            palette[j] = 0;
    } else {
        // The bins all start in group 0, as set when the histogram was cleared. Each round moves
        // part of the largest group into the new group j; on a tie the lower group number is
        // split.
        std::vector<int> binsInGroup(size_t(n), 0);
        binsInGroup[0] = used;
        for (int j = 1; j < n; ++j) {
            int d = 0;
            for (int g = 1; g < j; ++g)
                if (binsInGroup[size_t(g)] > binsInGroup[size_t(d)])
                    d = g;
            const uint32_t mean = GroupMean(bins, usedBins, d);
            // Finds the bin farthest from the mean by summed channel differences; the first one
            // found wins a tie.
            uint32_t far = 0;
            int farDistance = 0;
            for (int i : usedBins)
                if (bins[i].group == d) {
                    int dist = 0;
                    for (int c = 0; c < 4; ++c)
                        dist += std::abs(Channel(bins[i].base, c) - Channel(mean, c));
                    if (dist > farDistance)
                        farDistance = dist, far = bins[i].base;
                }
            // Builds a point one step from the mean towards the far bin, so comparing distances to
            // the two points cuts the group in two near its mean. For two bins with blue 0 and 240
            // and the other channels 0, the mean is 120, the far bin is 0 and the point is 119.
            // The bin at 240 is nearer the mean (14400 against 14641) and moves to group j, while
            // the bin at 0 stays.
            uint32_t toward = 0;
            for (int c = 0; c < 4; ++c) {
                const int m = Channel(mean, c), f = Channel(far, c);
                const int v = m < f ? m + 1 : std::max(m - 1, 0);
                toward |= uint32_t(v) << (8 * c);
            }
            for (int i : usedBins)
                if (bins[i].group == d && SquaredDistance(bins[i].base, mean) < SquaredDistance(bins[i].base, toward)) {
                    bins[i].group = j;
                    --binsInGroup[size_t(d)];
                    ++binsInGroup[size_t(j)];
                }
        }
        // Every group's mean in one pass over the bins.
        std::vector<std::array<uint32_t, 5>> sums(size_t(n), std::array<uint32_t, 5>{});
        for (int i : usedBins) {
            std::array<uint32_t, 5>& sum = sums[size_t(bins[i].group)];
            for (int c = 0; c < 4; ++c)
                sum[size_t(c)] += uint32_t(Channel(bins[i].base, c));
            ++sum[4];
        }
        for (int g = 0; g < n; ++g) {
            const std::array<uint32_t, 5>& sum = sums[size_t(g)];
            uint32_t mean = 0;
            if (sum[4] != 0)
                for (int c = 0; c < 4; ++c)
                    mean |= (sum[size_t(c)] / sum[4]) << (8 * c);
            palette[g] = mean;
        }
    }
    // The pixels are binned again with the same BinOf, so `source` must not have changed since the
    // count.
    for (size_t i = 0; i < count; ++i)
        indices[i] = uint8_t(bins[BinOf(px + 4 * i)].group);
    // Both factors are exact at the top bins: 240 * 1.0625 and 192 * 1.328125 are 255. A mean of
    // 120 becomes 127.
    for (int g = 0; g < n; ++g) {
        const uint32_t c = palette[g];
        const uint32_t b = uint32_t(float(Channel(c, 0)) * 1.0625f), gr = uint32_t(float(Channel(c, 1)) * 1.0625f),
                       r = uint32_t(float(Channel(c, 2)) * 1.0625f), a = uint32_t(float(Channel(c, 3)) * 1.328125f);
        palette[g] = std::min(b, 255u) | std::min(gr, 255u) << 8 | std::min(r, 255u) << 16 | std::min(a, 255u) << 24;
    }
    return true;
}

bool QuantizeSkin(uint8_t* indices, uint32_t* palette, const uint8_t* pixels, int32_t width, int32_t height, int n,
                  const uint32_t* fixedColours, int fixedCount)
{
    eTextureInfo* scratch = eFindTextureInfo(kFloatMapTexture);
    if (scratch == nullptr)
        return false;
    const size_t bytes = SkinLevelBytes(scratch);
    // Once the lock succeeds, every path below must reach the unlock at the end, which is why
    // failures only leave `ok` false.
    uint8_t* memory = LockSkinTexture(scratch);
    if (memory == nullptr)
        return false;
    const size_t half = bytes / 2;
    bool ok = false;
    // The histogram needs 4-byte alignment and 196608 bytes in the upper half.
    if (bytes - half >= kQuantizeScratchBytes && (reinterpret_cast<uintptr_t>(memory + half) & 3u) == 0) {
        BitMap32 source;
        // The cast only satisfies the field's type; PaletteQuantize does not write to the source
        // pixels.
        source.pixels = const_cast<uint8_t*>(pixels);
        source.width = width, source.height = height, source.pitch = width;
        ok = PaletteQuantize(source, indices, palette, n, memory + half, bytes - half);
        // Entries past 255 are dropped: with n = 250 and ten fixed colours, six are stored.
        // `palette` needs room for n plus the stored ones.
        for (int i = 0; ok && i < fixedCount && n + i < 256; ++i)
            palette[n + i] = fixedColours[i];
        // A paletted texture's entries are bytes R, G, B, A: red and blue trade places.
        for (int i = 0; ok && i < std::min(256, n + std::max(fixedCount, 0)); ++i)
            palette[i] = (palette[i] & 0xFF00FF00u) | (palette[i] & 0xFFu) << 16 | (palette[i] >> 16 & 0xFFu);
    }
    UnlockSkinTexture(scratch);
    return ok;
}

} // namespace VinylSystem
