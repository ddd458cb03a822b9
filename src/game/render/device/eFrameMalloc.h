#pragma once
// Per-frame scratch memory. Two equal halves are used alternately: the main thread fills the
// current one while the render thread still draws from the other. A block is taken by one atomic
// addition to the fill offset, so concurrent callers never receive overlapping blocks; there is no
// free, and a block stays valid through the frame it was taken in and the following one.
//
// Every routine tests the end of the current half: a block is handed out only when it ends
// strictly below that end. A request that does not fit returns null, adds its rounded size to the
// frame's overflow count and sets the overflow flag; the offset stays advanced, so every later
// request of the same frame fails as well. Callers skip the work a null block was for. The next
// Swap starts the other half empty with the flag cleared.
#include <cstdint>

struct bMatrix4;

class eFrameMallocBuffer {
public:
    static constexpr uint32_t kAlignment = 16;

    // Stores the total, makes two halves of (total / 2) rounded down to 16 bytes with bMalloc and
    // `allocationFlags` (pool and placement), makes the first current with the offset at 0 and
    // clears the overflow. A buffer already set up is freed first.
    static void Init(uint32_t totalSize, uint32_t allocationFlags);
    // Waits for the render thread's frame, frees both halves and clears every pointer, the offset
    // and the overflow count. Nothing is handed out afterwards until the next Init.
    static void Free();
    // Called once per frame at the hand-off to the render thread: keeps the peaks, remembers this
    // frame's use, makes the other half current with the offset at 0 and the overflow cleared.
    static void Swap();

    // The shared routine: the size rounded up to 16, taken from the current half; null past the end.
    static void* Allocate(uint32_t size);

    static uint32_t TotalSize();
    static uint32_t HalfSize();
    static int CurrentHalf();            // 0 or 1
    static const void* CurrentBase();    // null while not set up
    static uint64_t CurrentOffset();     // fill offset of the current half (may lie past the end)
    static bool Overflowed();
    static uint32_t OverflowBytes();
    static uint32_t PeakOverflow();
    static uint64_t PeakOffset();
    static uint64_t LastFrameUse();      // offset reached by the frame before the last Swap
    static uint64_t PreviousFrameUse();  // the one before that
    static uint32_t FrameCount();
};

// The size the frame buffer has for a game mode (the same for every mode), and the size given to
// the last Init (0 after Free).
uint32_t eFrameMallocTotalSize(int mode);
uint32_t eFrameMallocCurrentSize();

// A block of `size` bytes (rounded up to 16) from the current frame half, or null when it does not
// fit (see above).
void* eFrameMalloc(uint32_t size);
// `count` 4 x 4 float matrices (64 bytes each), or null when they do not fit or count is not
// positive.
bMatrix4* eFrameMallocMatrices(int32_t count);
// The same as eFrameMalloc; kept for the callers that test for null by contract.
void* eFrameMallocChecked(uint32_t size);

// The render-asset pools, created once at boot (the render engine's start, before the first
// bundle is queued; later calls do nothing) in this order: the screen-quad pool, the model pool,
// the texture-pack pool, the streaming pools (the request records not in use cleared and the
// "eStreamingPackSlotPool" made), then the renderer's own pools. The pools whose records belong
// to other parts of the renderer are made by the creators those parts install (a null creator is
// skipped until its part is built).
struct eRenderPoolCreators {
    void (*createPolyPool)() = nullptr;
    void (*createModelPool)() = nullptr;
    void (*createTexturePackPool)() = nullptr;
    void (*createClonedSolidPools)() = nullptr;
    void (*createRendererPools)() = nullptr;
};
void eSetRenderPoolCreators(const eRenderPoolCreators& creators);
void eCreateRenderPools();
