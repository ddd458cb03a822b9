/*
 * Hands out short-lived blocks from one of two equal memory halves by advancing a shared offset,
 * and changes halves at each Swap. The buffer's state sits in one static record that Init fills,
 * Allocate advances, Swap turns over and Free empties. Requests may run concurrently with each
 * other because the offset is atomic, but the base pointer and sizes are plain fields, so Init,
 * Swap and Free must not overlap a request. A separate part runs the installed render pool
 * creators once, in a fixed order.
 */
#include "game/render/device/eFrameMalloc.h"

#include "game/render/device/assets/ePackManager.h"

#include "game/core/math/bMatrix.h"
#include "game/core/memory/AllocationFlags.h"
#include "game/core/memory/bMalloc.h"
#include "game/render/device/eRenderThread.h"
#include "host/DebugOutput.h"

#include <atomic>
#include <cstdio>

namespace {

constexpr uint32_t kFrameMallocModeSize = 0x700000;

// The buffer's state. The offset is 64 bits wide so that no run of failing requests can wrap it
// back below the end (which would hand out blocks overlapping earlier ones).
struct FrameMallocState {
    uint32_t totalSize = 0;
    uint32_t halfSize = 0;
    uint8_t* halves[2] = {nullptr, nullptr};
    int current = 0;
    uint8_t* base = nullptr;
    std::atomic<uint64_t> offset{0};
    std::atomic<uint64_t> overflowBytes{0};
    std::atomic<bool> overflowed{false};
    // The peaks, the two frame-use values and the frame count survive Init and Free; neither
    // resets them.
    uint32_t peakOverflow = 0;
    uint64_t peakOffset = 0;
    uint64_t lastFrameUse = 0;
    uint64_t previousFrameUse = 0;
    uint32_t frameCount = 0;
};

FrameMallocState& FrameMallocGlobals()
{
    static FrameMallocState state;
    return state;
}

// Holds 64-bit byte counts at the 32-bit maximum, so 0x100000000 reports as 0xFFFFFFFF and not as
// 0.
uint32_t ClampToU32(uint64_t value) { return value > 0xFFFFFFFFull ? 0xFFFFFFFFu : uint32_t(value); }

} // namespace

void eFrameMallocBuffer::Init(uint32_t totalSize, uint32_t allocationFlags)
{
    FrameMallocState& s = FrameMallocGlobals();
    if (s.halves[0] != nullptr || s.halves[1] != nullptr)
        Free();
    s.totalSize = totalSize;
    // Rounding down keeps the end of a half on a 16-byte step: a total of 100 gives 50, then 48. A
    // total below 32 gives halves of 0 bytes, so nothing is allocated and base stays null.
    s.halfSize = (totalSize / 2) & ~(kAlignment - 1);
    uint32_t flags = allocationFlags;
    if (bAllocFlags::Alignment(flags) == 0)
        flags |= bAllocFlags::FromAlignment(kAlignment);
    if (s.halfSize != 0) {
        for (uint8_t*& half : s.halves)
            half = static_cast<uint8_t*>(bMallocCore(s.halfSize, "Lumora::eFrameMallocBuffer", 0, flags));
        if (s.halves[0] == nullptr || s.halves[1] == nullptr) {
            char line[128];
            std::snprintf(line, sizeof line, "eFrameMallocBuffer: cannot allocate two halves of %u bytes\n",
                          s.halfSize);
            host::DebugOutput(line);
            for (uint8_t*& half : s.halves) {
                bFree(half);
                half = nullptr;
            }
            // With the size back at 0 and both pointers null, later requests are refused;
            // totalSize still holds the requested amount.
            s.halfSize = 0;
        }
    }
    s.current = 0;
    s.base = s.halves[0];
    s.offset.exchange(0);
    s.overflowBytes.store(0);
    s.overflowed.store(false);
}

void eFrameMallocBuffer::Free()
{
    FrameMallocState& s = FrameMallocGlobals();
    // The render thread may still be reading blocks of a half, so its frame must end before the
    // memory goes.
    eWaitForRenderThread();
    s.totalSize = 0;
    for (uint8_t*& half : s.halves) {
        bFree(half);
        half = nullptr;
    }
    s.halfSize = 0;
    s.current = 0;
    s.base = nullptr;
    s.offset.exchange(0);
    s.overflowBytes.store(0);
    s.overflowed.store(false);
}

void eFrameMallocBuffer::Swap()
{
    FrameMallocState& s = FrameMallocGlobals();
    if (s.overflowed.load()) {
        uint32_t overflow = ClampToU32(s.overflowBytes.load());
        if (overflow > s.peakOverflow)
            s.peakOverflow = overflow;
    }
    // The offset includes refused requests, so the recorded use and peak can exceed the half size.
    uint64_t used = s.offset.load();
    if (used > s.peakOffset)
        s.peakOffset = used;
    s.overflowed.store(false);
    s.overflowBytes.store(0);
    s.previousFrameUse = s.lastFrameUse;
    s.lastFrameUse = used;
    s.current ^= 1;
    s.base = s.halves[s.current];
    s.offset.exchange(0);
    ++s.frameCount;
}

void* eFrameMallocBuffer::Allocate(uint32_t size)
{
    FrameMallocState& s = FrameMallocGlobals();
    // Widened before adding, since a size near the 32-bit maximum would wrap to a tiny request. A
    // size of 20 becomes 32; a size of 0 stays 0 and yields the address at which the next block
    // also starts.
    uint64_t rounded = (uint64_t(size) + (kAlignment - 1)) & ~uint64_t(kAlignment - 1);
    // fetch_add returns the value before the addition, so the range from there belongs to one
    // caller alone. In a half of 48 bytes, a first request of 32 gets offset 0; a following one of
    // 16 would end at 48 and is refused.
    uint64_t old = s.offset.fetch_add(rounded);
    // Usable only when the block ends strictly below the end of the half; a half that is not
    // set up has no room at all.
    if (s.base == nullptr || old + rounded >= s.halfSize) {
        s.overflowBytes.fetch_add(rounded);
        s.overflowed.store(true);
        return nullptr;
    }
    return s.base + old;
}

uint32_t eFrameMallocBuffer::TotalSize() { return FrameMallocGlobals().totalSize; }
uint32_t eFrameMallocBuffer::HalfSize() { return FrameMallocGlobals().halfSize; }
int eFrameMallocBuffer::CurrentHalf() { return FrameMallocGlobals().current; }
const void* eFrameMallocBuffer::CurrentBase() { return FrameMallocGlobals().base; }
uint64_t eFrameMallocBuffer::CurrentOffset() { return FrameMallocGlobals().offset.load(); }
bool eFrameMallocBuffer::Overflowed() { return FrameMallocGlobals().overflowed.load(); }
uint32_t eFrameMallocBuffer::OverflowBytes() { return ClampToU32(FrameMallocGlobals().overflowBytes.load()); }
uint32_t eFrameMallocBuffer::PeakOverflow() { return FrameMallocGlobals().peakOverflow; }
uint64_t eFrameMallocBuffer::PeakOffset() { return FrameMallocGlobals().peakOffset; }
uint64_t eFrameMallocBuffer::LastFrameUse() { return FrameMallocGlobals().lastFrameUse; }
uint64_t eFrameMallocBuffer::PreviousFrameUse() { return FrameMallocGlobals().previousFrameUse; }
uint32_t eFrameMallocBuffer::FrameCount() { return FrameMallocGlobals().frameCount; }

uint32_t eFrameMallocTotalSize(int /*mode*/) { return kFrameMallocModeSize; }
uint32_t eFrameMallocCurrentSize() { return FrameMallocGlobals().totalSize; }

void* eFrameMalloc(uint32_t size) { return eFrameMallocBuffer::Allocate(size); }

bMatrix4* eFrameMallocMatrices(int32_t count)
{
    if (count <= 0)
        return nullptr;
    // 64-byte matrices: more than 2^26 of them cannot be one 32-bit request.
    if (count > int32_t(0xFFFFFFFFu / sizeof(bMatrix4))) {
        // The limit is 67,108,863 matrices; one more makes 2^32 bytes, which cut to 32 bits would
        // be a request for 0. The refusal is booked as Allocate would book it, so later requests
        // this frame fail too.
        FrameMallocState& s = FrameMallocGlobals();
        s.offset.fetch_add(uint64_t(count) * sizeof(bMatrix4));
        s.overflowBytes.fetch_add(uint64_t(count) * sizeof(bMatrix4));
        s.overflowed.store(true);
        return nullptr;
    }
    return static_cast<bMatrix4*>(eFrameMallocBuffer::Allocate(uint32_t(count) * uint32_t(sizeof(bMatrix4))));
}

void* eFrameMallocChecked(uint32_t size) { return eFrameMallocBuffer::Allocate(size); }

namespace {
eRenderPoolCreators gRenderPoolCreators;
}

void eSetRenderPoolCreators(const eRenderPoolCreators& creators) { gRenderPoolCreators = creators; }

void eCreateRenderPools()
{
    // Once: the pools hold what is loaded into them for the rest of the run.
    static bool created = false;
    if (created)
        return;
    // Set before the creators run, so a creator installed after the first call is not run by a
    // later one.
    created = true;
    const eRenderPoolCreators& c = gRenderPoolCreators;
    if (c.createPolyPool)
        c.createPolyPool();
    if (c.createModelPool)
        c.createModelPool();
    if (c.createTexturePackPool)
        c.createTexturePackPool();
    eCreateStreamingPools();
    if (c.createClonedSolidPools)
        c.createClonedSolidPools();
    if (c.createRendererPools)
        c.createRendererPools();
}
