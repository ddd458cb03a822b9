/*
 * Packs generated data with the writer under its different options and unpacks it with two
 * decoders, one that takes the whole input at once and one that is fed in pieces. Sample makes
 * repeatable input from a seed, and InflateInPieces drives the piecewise decoder until it reports
 * that it is done. Both results must equal the input byte for byte, and the large inputs must also
 * shrink to less than half.
 */
#include "formats/RefpackWriter.h"
#include "packages/zt/codec/Refpack.h"

#include <gtest/gtest.h>

#include <random>

using zt::core::codec::RefpackBuffer;
using zt::core::codec::RefpackInflate;

namespace {

std::vector<uint8_t> Sample(size_t size, unsigned seed)
{
    // Text-like data with repeats near and far, so every copy form is used.
    std::mt19937 rng(seed);
    std::vector<uint8_t> v;
    while (v.size() < size) {
        // Copies wait until 64 bytes exist, so there is something to repeat. After that about one
        // step in three copies 3 to 1102 bytes, which makes most of a large sample repeated data.
        if (v.size() > 64 && rng() % 3 == 0) {
            size_t back = 1 + rng() % std::min<size_t>(v.size(), 150000);
            size_t len = 3 + rng() % 1100;
            // The source moves along with the growing end, so a copy may overlap itself: with back
            // = 1 the last byte is repeated len times.
            for (size_t i = 0; i < len && v.size() < size; ++i)
                v.push_back(v[v.size() - back]);
        } else {
            v.push_back(uint8_t('a' + rng() % 26));
        }
    }
    return v;
}

// Hands over at most step bytes of input and of output room at a time. The pieces land one after
// another in a single buffer sized from the packed header.
std::vector<uint8_t> InflateInPieces(const std::vector<uint8_t>& packed, size_t step)
{
    RefpackInflate dec(Qv::Allocator::MallocCoreAllocator::Instance());
    std::vector<uint8_t> out(RefpackBuffer::GetDecompressedSize(packed.data(), packed.size()));
    size_t in = 0;
    int r = RefpackInflate::kNeedMore;
    while (r == RefpackInflate::kNeedMore) {
        // New input is given only once the last piece is used up; in counts the bytes handed over,
        // not those decoded.
        if (dec.InputRemaining() == 0 && in < packed.size()) {
            size_t n = std::min(step, packed.size() - in);
            dec.SetInput(packed.data() + in, n);
            in += n;
        }
        if (dec.OutputRemaining() == 0)
            dec.SetOutput(out.data() + dec.Delivered(), std::min<size_t>(step, out.size() - dec.Delivered()));
        r = dec.Decompress();
        // The decoder wants more although the input is spent and output room is left. Without this
        // break the loop would never end; the check below then reports the failure.
        if (r == RefpackInflate::kNeedMore && in == packed.size() && dec.InputRemaining() == 0 &&
            dec.OutputRemaining() != 0)
            break; // starved
    }
    EXPECT_EQ(r, RefpackInflate::kDone);
    out.resize(dec.Delivered());
    return out;
}

} // namespace

TEST(RefpackWriter, RoundTripsThroughBothDecoders)
{
    struct Case { size_t size; nrtools::RefpackOptions opt; } cases[] = {
        {0, {}}, {1, {}}, {3, {}}, {1000, {}}, {300000, {}},
        {300000, {.smallWindow = true}}, {5000, {.fourByteSizes = true}},
        {5000, {.withCompressedSize = true}}, {777, {.literalsOnly = true}},
    };
    unsigned seed = 1;
    for (const auto& c : cases) {
        const auto data = Sample(c.size, seed++);
        const auto packed = nrtools::RefpackCompress(data, c.opt);
        // The spare byte gives the empty case a real buffer, and the returned size shows that
        // decoding ended with the data and not with the buffer.
        std::vector<uint8_t> out(data.size() + 1);
        ASSERT_EQ(RefpackBuffer::Decompress(out.data(), out.size(), packed.data(), packed.size()), data.size());
        out.resize(data.size());
        EXPECT_EQ(out, data) << c.size;
        EXPECT_EQ(InflateInPieces(packed, 4096), data) << c.size;
        // One-byte pieces interrupt the decoder at each input and output byte, inside commands
        // too. The large cases skip this because of the number of calls it takes.
        if (c.size < 10000) {
            EXPECT_EQ(InflateInPieces(packed, 1), data) << c.size;
        }
        if (c.size == 300000) {
            EXPECT_LT(packed.size(), data.size() / 2);
        }
    }
}
