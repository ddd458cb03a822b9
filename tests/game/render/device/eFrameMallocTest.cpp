#include "game/render/device/eFrameMalloc.h"

#include "game/core/math/bMatrix.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <thread>
#include <vector>

namespace {

// Sets the buffer up for one test and frees it after.
class FrameMallocScope {
public:
    explicit FrameMallocScope(uint32_t total) { eFrameMallocBuffer::Init(total, 0); }
    ~FrameMallocScope() { eFrameMallocBuffer::Free(); }
};

uintptr_t FrameMallocAddr(const void* p) { return reinterpret_cast<uintptr_t>(p); }

} // namespace

TEST(eFrameMalloc, InitAlignsTheHalvesDownAndFreeClearsEverything)
{
    {
        FrameMallocScope scope(1000 + 7); // half 503 -> 496
        EXPECT_EQ(eFrameMallocBuffer::HalfSize(), 496u);
        EXPECT_EQ(eFrameMallocCurrentSize(), 1007u);
        ASSERT_NE(eFrameMallocBuffer::CurrentBase(), nullptr);
        EXPECT_EQ(FrameMallocAddr(eFrameMallocBuffer::CurrentBase()) % 16, 0u);
        EXPECT_EQ(eFrameMallocBuffer::CurrentOffset(), 0u);
    }
    EXPECT_EQ(eFrameMallocCurrentSize(), 0u);
    EXPECT_EQ(eFrameMallocBuffer::CurrentBase(), nullptr);
    EXPECT_EQ(eFrameMallocTotalSize(0), 0x700000u);
    EXPECT_EQ(eFrameMallocTotalSize(3), 0x700000u);
    // Without a buffer nothing is handed out.
    EXPECT_EQ(eFrameMalloc(16), nullptr);
    EXPECT_EQ(eFrameMallocMatrices(1), nullptr);
}

TEST(eFrameMalloc, BlocksAreRoundedTo16AndLaidOutInOrder)
{
    FrameMallocScope scope(2 * 1024);
    auto* base = static_cast<const uint8_t*>(eFrameMallocBuffer::CurrentBase());
    const struct {
        uint32_t size;
        uint32_t at;
    } steps[] = {{1, 0}, {16, 16}, {17, 32}, {0, 64}, {40, 64}};
    for (const auto& s : steps) {
        void* p = eFrameMalloc(s.size);
        ASSERT_NE(p, nullptr) << s.size;
        EXPECT_EQ(static_cast<uint8_t*>(p) - base, ptrdiff_t(s.at)) << s.size;
    }
    EXPECT_EQ(eFrameMallocBuffer::CurrentOffset(), 112u);
    bMatrix4* m = eFrameMallocMatrices(2);
    ASSERT_NE(m, nullptr);
    EXPECT_EQ(reinterpret_cast<uint8_t*>(m) - base, 112);
    EXPECT_EQ(eFrameMallocBuffer::CurrentOffset(), 240u);
    EXPECT_FALSE(eFrameMallocBuffer::Overflowed());
}

// Each of the three routines refuses a block that would end at or past the end of the half,
// counts the overflow, and from then on refuses every request of the frame; the next Swap starts
// the other half empty and turns the overflow into the peak.
TEST(eFrameMalloc, EveryRoutineStopsAtTheEndAndTheNextFrameStartsAfresh)
{
    enum Routine { kPlain, kMatrices, kChecked };
    for (Routine routine : {kPlain, kMatrices, kChecked}) {
        SCOPED_TRACE(int(routine));
        FrameMallocScope scope(2 * 256); // halves of 256 bytes
        const uintptr_t base = FrameMallocAddr(eFrameMallocBuffer::CurrentBase());
        const uintptr_t end = base + eFrameMallocBuffer::HalfSize();
        auto take = [routine]() -> void* {
            switch (routine) {
            case kPlain: return eFrameMalloc(64);
            case kMatrices: return eFrameMallocMatrices(1);
            default: return eFrameMallocChecked(64);
            }
        };
        // 64 + 64 + 64 end at 192; a fourth would end exactly at the end and is refused.
        for (int i = 0; i < 3; ++i) {
            void* p = take();
            ASSERT_NE(p, nullptr) << i;
            EXPECT_LT(FrameMallocAddr(p) + 64, end);
        }
        EXPECT_EQ(take(), nullptr);
        EXPECT_TRUE(eFrameMallocBuffer::Overflowed());
        EXPECT_EQ(eFrameMallocBuffer::OverflowBytes(), 64u);
        // The offset stays advanced: even a small request fails for the rest of the frame.
        EXPECT_EQ(eFrameMalloc(16), nullptr);
        EXPECT_EQ(eFrameMallocBuffer::OverflowBytes(), 80u);

        const int before = eFrameMallocBuffer::CurrentHalf();
        eFrameMallocBuffer::Swap();
        EXPECT_NE(eFrameMallocBuffer::CurrentHalf(), before);
        EXPECT_NE(FrameMallocAddr(eFrameMallocBuffer::CurrentBase()), base);
        EXPECT_FALSE(eFrameMallocBuffer::Overflowed());
        EXPECT_EQ(eFrameMallocBuffer::OverflowBytes(), 0u);
        EXPECT_EQ(eFrameMallocBuffer::PeakOverflow(), 80u);
        EXPECT_EQ(eFrameMallocBuffer::LastFrameUse(), 272u);
        EXPECT_EQ(eFrameMallocBuffer::CurrentOffset(), 0u);
        void* fresh = take();
        ASSERT_NE(fresh, nullptr);
        EXPECT_EQ(FrameMallocAddr(fresh), FrameMallocAddr(eFrameMallocBuffer::CurrentBase()));
        // Two swaps return to the first half.
        eFrameMallocBuffer::Swap();
        EXPECT_EQ(FrameMallocAddr(eFrameMallocBuffer::CurrentBase()), base);
        EXPECT_EQ(eFrameMallocBuffer::PreviousFrameUse(), 272u);
    }
}

// Requests far beyond the buffer (sizes near 2^32, matrix counts near 2^31) are refused without a
// wrap of the size or the offset that could let a later block overlap an earlier one.
TEST(eFrameMalloc, HugeRequestsNeverWrapBackIntoTheBuffer)
{
    FrameMallocScope scope(2 * 4096);
    ASSERT_NE(eFrameMalloc(16), nullptr);
    EXPECT_EQ(eFrameMalloc(0xFFFFFFFFu), nullptr); // rounds to 2^32, not to 0
    EXPECT_EQ(eFrameMalloc(0xFFFFFFF1u), nullptr);
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(eFrameMalloc(0xFFFFFFF0u), nullptr);
    EXPECT_EQ(eFrameMallocMatrices(INT32_MAX), nullptr);
    EXPECT_EQ(eFrameMallocMatrices(1 << 26), nullptr);
    EXPECT_EQ(eFrameMalloc(16), nullptr);
    EXPECT_EQ(eFrameMallocMatrices(0), nullptr);
    EXPECT_EQ(eFrameMallocMatrices(-3), nullptr);
    EXPECT_TRUE(eFrameMallocBuffer::Overflowed());
    EXPECT_EQ(eFrameMallocBuffer::OverflowBytes(), 0xFFFFFFFFu); // the count saturates
}

// Concurrent callers receive distinct blocks, all inside the half.
TEST(eFrameMalloc, ConcurrentCallersNeverOverlap)
{
    FrameMallocScope scope(2 * 64 * 1024);
    const uintptr_t base = FrameMallocAddr(eFrameMallocBuffer::CurrentBase());
    const uintptr_t end = base + eFrameMallocBuffer::HalfSize();
    constexpr int kThreads = 4;
    std::vector<std::vector<uintptr_t>> got(kThreads);
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t)
        threads.emplace_back([&got, t] {
            for (int i = 0; i < 400; ++i)
                if (void* p = eFrameMalloc(48))
                    got[t].push_back(FrameMallocAddr(p));
        });
    for (auto& th : threads)
        th.join();
    std::vector<uintptr_t> all;
    for (const auto& g : got)
        all.insert(all.end(), g.begin(), g.end());
    std::sort(all.begin(), all.end());
    // 1600 x 48 bytes ask for more than the 64 KiB half: the blocks handed out fill it and no more.
    EXPECT_EQ(all.size(), (64u * 1024 - 1) / 48);
    for (size_t i = 0; i < all.size(); ++i) {
        EXPECT_GE(all[i], base);
        EXPECT_LT(all[i] + 48, end);
        if (i > 0) {
            ASSERT_GE(all[i], all[i - 1] + 48);
        }
    }
    EXPECT_TRUE(eFrameMallocBuffer::Overflowed());
}
