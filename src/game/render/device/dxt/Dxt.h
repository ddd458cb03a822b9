#pragma once
// The DXT block encoder: compresses a 32-bit image (bytes blue, green, red, alpha; rows of
// width x 4 bytes, no gap; width and height multiples of 4) into DXT1, DXT3 or DXT5 blocks with a
// quality-controlled endpoint search of its own, on the job manager's worker threads.
//
// Blocks are stored block row by block row, left to right: block (bx, by) at
// ((by x width / 4) + bx) x block size. A colour block is c0, c1 (RGB565, little-endian) and one
// index byte per row (pixel 0 of the row in bits 0-1). DXT3 puts an explicit alpha block (a nibble
// per pixel, (alpha x 15 + 128) / 255) before it, DXT5 an interpolated one (largest alpha, smallest
// alpha, sixteen 3-bit indices).
//
// The quality (0..100) trades search effort for error. Every block's error is the summed squared
// RGB distance between the block's pixels and the colours its written block decodes to; the image's
// total is summed in 64 bits.
#include <atomic>
#include <cstddef>
#include <cstdint>

namespace Qv::Jobs {
class Manager;
class ParallelForEach;
} // namespace Qv::Jobs

namespace Dxt {

enum FormatCode : int { kDxt1 = 0, kDxt3 = 1, kDxt5 = 2 };
constexpr uint32_t kFlagExplicitAlpha = 0x100;     // DXT3
constexpr uint32_t kFlagInterpolatedAlpha = 0x200; // DXT5
constexpr int32_t kNoError = 0x7FFFFFFF;           // the endpoint search's "nothing scored yet"

// Format flags of a code (DXT1 0, DXT3 0x100, DXT5 0x200); 0 for other codes.
uint32_t FormatFlags(int code);
// Bytes per block (8 for DXT1, 16 for DXT3 and DXT5); 0 for other codes.
int BlockBytes(int code);

// ---- one block; `block` is 16 pixels of 4 bytes (blue, green, red, alpha), row-major ----

void WriteExplicitAlpha(const uint8_t* block, uint8_t* out);      // 8 bytes
void WriteInterpolatedAlpha(const uint8_t* block, uint8_t* out);  // 8 bytes

// The four palette entries of a colour block (bytes blue, green, red, alpha each): c1 < c0 gives
// four opaque colours, otherwise three and transparent black.
void BuildPalette(uint16_t c0, uint16_t c1, uint8_t palette[4][4]);
// Index of the nearest entry by squared distance over R, G, B (and A); a later entry wins only when
// strictly closer than every earlier one.
int NearestColourRGB(const uint8_t* pixel, const uint8_t palette[4][4]);
int NearestColourRGBA(const uint8_t* pixel, const uint8_t palette[4][4]);

// Error of one channel over the block for the component pair (a, b) of 5 or 6 bits: the smallest
// squared distance of each pixel's channel byte to the pair's four values, summed. `channel` is 16
// bytes.
int32_t ChannelPairError5(int a, int b, const uint8_t* channel);
int32_t ChannelPairError6(int a, int b, const uint8_t* channel);

// The summed squared RGB distance of the block's pixels to their nearest palette entries, added
// pixel by pixel in order and stopped at the first partial sum above `limit` (that sum is the
// answer then): the endpoint search's score of a pair.
int32_t PaletteError(const uint8_t* block, const uint8_t palette[4][4], int32_t limit);
// The same score from a block's pixels held as 16-bit lanes, eight pixels an instruction where the
// processor has AVX2 (the same integer sums, so the same answer), else by the plain loop.
struct PixelLanes {
    static bool Available();
    void Load(const uint8_t* block);
    int32_t Error(const uint8_t palette[4][4], int32_t limit) const;
    alignas(32) int16_t blueGreen[32]; // per pixel: blue, green
    alignas(32) int16_t red[32];       // per pixel: red, 0
};

struct Endpoints {
    uint16_t c0 = 0;
    uint16_t c1 = 0;
    int32_t error = kNoError; // kNoError when no pair was scored
};
// The endpoint search at quality q.
Endpoints FindColourEndpoints(const uint8_t* block, int quality);

// Writes c0, c1 and the 16 indices (matching by RGB when rgbOnly, else by RGBA); returns the summed
// squared RGB distance of the pixels to their chosen colours.
int32_t WriteColourBlock(const uint8_t* block, uint16_t c0, uint16_t c1, bool rgbOnly, uint8_t* out);

// One block from 16 local pixels with format flags f: the alpha block (DXT3, DXT5), then the
// colour block. Returns the block's error.
int32_t EncodeBlockRun(const uint8_t* block, uint32_t flags, int quality, uint8_t* out);
// The block whose top-left pixel is at `pixels` in an image of `width` pixels a row.
int32_t EncodeBlock(const uint8_t* pixels, int width, uint32_t flags, int quality, uint8_t* out);

// The encode's record the jobs share (16-byte aligned, from the job manager's allocator).
struct alignas(16) ErrorRecord {
    uint32_t width = 0;
    uint32_t qualityAndFlags = 0; // (quality << 16) + format flags
    std::atomic<uint64_t> total{0};
};

// One compression. Constructed with its settings; `Start` hands the blocks to the job manager's
// workers (one job per worker, each taking the next batch of whole block rows until all are
// taken); `IsDone` / `Wait` follow it. The source and destination must stay unchanged until done.
// Without worker threads (or when the job manager has no free parallel-for block) `Start`
// encodes on the calling thread.
class Encode {
public:
    Encode(int format, int quality, const uint8_t* pixels, int width, int height, Qv::Jobs::Manager* manager,
           uint32_t priority = 128);
    ~Encode(); // waits for a running encode before freeing its memory
    Encode(const Encode&) = delete;
    Encode& operator=(const Encode&) = delete;

    // False (with the reason in Message()) for a format other than 0..2, no pixels, a size that is
    // not a positive multiple of 4, or memory that could not be had; Start then writes nothing.
    bool IsValid() const { return mMessage == nullptr; }
    const char* Message() const { return mMessage; }

    // 1 makes the encode waitable on a semaphore (the default after construction).
    void SetBlocking(int flag) { mRunFlag = flag; }
    // Starts encoding into `destination` (width x height / 16 blocks). False when refused or started
    // already.
    bool Start(uint8_t* destination);
    bool IsDone() const;
    void Wait();

    // Total error of the blocks encoded (complete once done).
    uint64_t ErrorTotal() const { return mError ? mError->total.load() : 0; }
    const ErrorRecord* Record() const { return mError; }
    int BlockCount() const { return mElements; }
    int BatchSize() const { return mBatchSize; }
    int BatchCount() const { return mBatchCount; }
    // Jobs the last Start handed to the workers (0: encoded on the calling thread).
    int JobCount() const { return mJobs; }

    // The job body: with word 2 the encode, takes batches until none is left.
    static void EncodeJob(uintptr_t parameters, uintptr_t index, uintptr_t encode, uintptr_t unused);

private:
    void RunBatches();
    void EncodeBatch(int batch, uint64_t& error) const;

    Qv::Jobs::Manager* mManager = nullptr;
    uint32_t mPriority = 128;
    const uint8_t* mPixels = nullptr;
    int mWidth = 0;
    int mHeight = 0;
    int mRunFlag = 1;
    int mFormat = 0;
    int mQuality = 0;
    uint32_t mFlags = 0;
    int mElements = 0;
    int mRowBlocks = 0;
    int mBatchSize = 0;
    int mBatchCount = 0;
    int mJobs = 0;
    uint8_t* mDestination = nullptr;
    std::atomic<int> mNextBatch{0};
    void* mParallelStorage = nullptr;              // "Dxt::Encode::mParallelForEach"
    Qv::Jobs::ParallelForEach* mParallel = nullptr; // constructed there by Start
    ErrorRecord* mError = nullptr;                  // "Dxt::Encode::mError"
    bool mStarted = false;
    const char* mMessage = nullptr;
};

} // namespace Dxt
