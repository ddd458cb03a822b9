/*
 * Runs a VP6 decoder instance from creation to destruction and turns packets into pictures held in
 * its own three frame buffers. Each packet is read as a few raw bytes, then a bool-coded partition
 * with the frame header and macroblock headers, then a coefficient partition that is either bool-
 * or Huffman-coded. Probability models, grid and contexts live in the instance's FrameState and
 * carry over between frames, so packets must arrive in stream order, starting with a key frame.
 * After each decoded frame the buffer indices rotate, and GetFrameInfo exposes whichever buffer is
 * now last.
 */
#include "packages/movie/vp6/Vp6.h"

#include "packages/movie/vp6/Vp6Frame.h"
#include "packages/movie/vp6/Vp6Huffman.h"
#include "packages/movie/vp6/Vp6Readers.h"
#include "packages/qv/CoreAllocator.h"

#include <cstdlib>
#include <cstring>
#include <new>

namespace Vp6 {

namespace {

// Null selects malloc and free. Blocks don't record their origin, so change this only while none
// are live.
Qv::Allocator::ICoreAllocator* gAllocator = nullptr;
int gRoutineSet = -1; // 1: the SSE2 set (the only one on x86_64)

void* RawAlloc(size_t size)
{
    return gAllocator ? gAllocator->Alloc(size, "VP6", 1) : std::malloc(size);
}

void RawFree(void* block)
{
    if (gAllocator)
        gAllocator->Free(block, 0);
    else
        std::free(block);
}

// Fills the `provide` parameter of CodeMacroblockBlocks, which calls it only for a writing coder.
struct NoCoefficients {
    template <class... A>
    void operator()(A&&...) const {}
};

} // namespace

// The decode index must never equal the last or golden index, since both are read while it is
// written. Last and golden may share a buffer; the one this releases is then the spare.
struct Vp6Instance {
    FrameState s;
    uint8_t* buffers[3] = {};
    int decodeIndex = 0;
    int goldenIndex = 1;
    int lastIndex = 2;
    int spareIndex = -1;
    bool haveKeyFrame = false;
    HuffmanTables huffman;
};

// Over-allocates, rounds up and keeps the raw pointer in the slot just before the returned
// address. With alignment 32 and a raw address of 4112, 4120 rounds up to 4128 and the slot is at
// 4120.
void* AlignedAlloc(uint32_t size, uint32_t alignment)
{
    const size_t extra = size_t(alignment) + sizeof(void*);
    uint8_t* raw = static_cast<uint8_t*>(RawAlloc(size_t(size) + extra));
    if (raw == nullptr)
        return nullptr;
    uintptr_t at = reinterpret_cast<uintptr_t>(raw) + sizeof(void*);
    at = (at + alignment - 1) / alignment * alignment;
    void** slot = reinterpret_cast<void**>(at) - 1;
    *slot = raw;
    return reinterpret_cast<void*>(at);
}

void AlignedFree(void* block)
{
    if (block != nullptr)
        RawFree(*(static_cast<void**>(block) - 1));
}

int DetectCpu()
{
    // Every x86_64 processor has SSE2; the vendor and feature checks of 32-bit processors lapse.
    return 1;
}

void InitLibrary() { gRoutineSet = DetectCpu(); }

void SetAllocator(Qv::Allocator::ICoreAllocator* allocator) { gAllocator = allocator; }

namespace {

void FreeBuffers(Vp6Instance* d)
{
    for (uint8_t*& b : d->buffers) {
        AlignedFree(b);
        b = nullptr;
    }
}

// Sets the geometry and makes the three frame buffers; false (nothing changed) when memory runs out.
bool SetGeometry(Vp6Instance* d, int width, int height)
{
    Geometry g;
    g.Set(width, height);
    // Starts as nulls so the failure path can pass all three to AlignedFree, which ignores null.
    uint8_t* fresh[3] = {};
    for (uint8_t*& b : fresh) {
        b = static_cast<uint8_t*>(AlignedAlloc(uint32_t(g.bufferSize), 32));
        if (b == nullptr) {
            for (uint8_t* f : fresh)
                AlignedFree(f);
            return false;
        }
        std::memset(b, 0, size_t(g.bufferSize));
    }
    // The old buffers go only once all three new ones exist, so a failed resize leaves the decoder
    // usable.
    FreeBuffers(d);
    for (int i = 0; i < 3; ++i)
        d->buffers[i] = fresh[i];
    d->s.SetSize(width, height);
    d->decodeIndex = 0;
    d->goldenIndex = 1;
    d->lastIndex = 2;
    d->spareIndex = -1;
    return true;
}

} // namespace

int CreateDecoder(Vp6Instance** out, int32_t width, int32_t height)
{
    if (out == nullptr)
        return 0;
    *out = nullptr;
    if (width <= 0 || height <= 0 || width > 4096 || height > 4096)
        return 0;
    void* memory = AlignedAlloc(sizeof(Vp6Instance), 16);
    if (memory == nullptr)
        return 0;
    std::memset(memory, 0, sizeof(Vp6Instance));
    auto* d = new (memory) Vp6Instance();
    if (!SetGeometry(d, width, height)) {
        // Placement new needs an explicit destructor call before the memory is released.
        d->~Vp6Instance();
        AlignedFree(memory);
        return 0;
    }
    ResetModels(d->s.m, false);
    *out = d;
    return 1;
}

int DestroyDecoder(Vp6Instance** instance)
{
    if (instance == nullptr || *instance == nullptr)
        return 1;
    Vp6Instance* d = *instance;
    FreeBuffers(d);
    d->~Vp6Instance();
    AlignedFree(d);
    *instance = nullptr;
    return 1;
}

// Returns 0 on success and -1 on rejection, unlike CreateDecoder, where 1 is success.
int DecodeFrame(Vp6Instance* d, const uint8_t* data, uint32_t size, int32_t, int32_t)
{
    if (d == nullptr || data == nullptr || size < 3)
        return -1;
    FrameState& s = d->s;
    const bool key = (data[0] & 0x80) == 0;
    // Bits 1 to 6 of the first byte: 0x54 has a clear top bit, so it is a key frame, with
    // quantiser 42.
    const int quantiser = (data[0] >> 1) & 63;
    uint32_t boolStart, partition;
    bool interlaced = s.interlacedStream;
    if (key) {
        if (size < 4)
            return -1;
        interlaced = (data[1] & 1) != 0;
        partition = uint32_t(data[2]) << 8 | data[3];
        boolStart = 4;
    } else {
        if (!d->haveKeyFrame)
            return -1; // inter frames predict from a key frame
        partition = uint32_t(data[1]) << 8 | data[2];
        boolStart = 3;
    }
    // The partition offset counts from the packet's start. Bytes 0x01 0x2C give 300, so a key
    // frame's header occupies bytes 4 to 299 and coefficients start at 300. An offset equal to the
    // size leaves an empty coefficient partition.
    if (partition < boolStart || partition > size)
        return -1;
    BoolDecoder header(data + boolStart, data + partition);
    bool golden = true;
    if (key) {
        // Sizes are in macroblocks: 30 rows and 40 columns make 640x480.
        const int rows = int(CodeLiteral(header, 8, 0));
        const int cols = int(CodeLiteral(header, 8, 0));
        // These values must still be read, because every later bit depends on the reader's
        // position.
        CodeLiteral(header, 8, 0); // displayed rows and columns: not used
        CodeLiteral(header, 8, 0);
        CodeLiteral(header, 2, 0); // scaling mode
        if (rows == 0 || cols == 0)
            return -1;
        if (rows * 16 != s.g.height || cols * 16 != s.g.width) {
            if (!SetGeometry(d, cols * 16, rows * 16))
                return -1;
        } else {
            std::fill(s.gridModes.begin(), s.gridModes.end(), uint8_t(1));
        }
        s.interlacedStream = interlaced;
        ResetModels(s.m, interlaced);
    } else {
        golden = header.Equi() != 0;
    }
    const bool huffman = header.Equi() != 0;
    // The models change only once the whole frame header is accepted.
    const Models saved = s.m;
    s.key = key;
    s.huffman = huffman;
    s.goldenRefresh = golden;
    s.refused = false;
    s.SetQuantiser(quantiser);
    if (!key) {
        // Restoring the saved copy on refusal also undoes any statistics already changed for
        // earlier contexts.
        CodeModeModels(header, s, nullptr);
        if (s.refused) {
            s.m = saved;
            return -1;
        }
        CodeVectorModels(header, s, nullptr);
    }
    CodeCoefficientModels(header, s, nullptr);
    // The tables derive from the models, so they are built after the coefficient updates.
    if (huffman)
        d->huffman.Build(s.m);
    if (s.interlacedStream)
        s.interlaceProbability = int(CodeLiteral(header, 8, 0));

    s.target = d->buffers[d->decodeIndex];
    s.lastFrame = d->buffers[d->lastIndex];
    s.goldenFrame = d->buffers[d->goldenIndex];
    s.ResetContexts();
    const NoCoefficients none;
    if (huffman) {
        HuffmanReader coefficients(data + partition, data + size, d->huffman);
        for (int row = 0; row < s.g.mbRows; ++row) {
            // Left contexts restart on each row, while the above contexts carry down from the
            // previous one.
            s.ResetLeft();
            for (int col = 0; col < s.g.mbCols; ++col) {
                MacroblockInfo info;
                // The header reader continues where the frame header ended, alternating with the
                // coefficient reader. The header comes first because its mode and vectors drive
                // the block prediction.
                CodeMacroblockHeader(header, s, row, col, info);
                CodeMacroblockBlocks(coefficients, s, row, col, info, none);
            }
        }
    } else {
        BoolDecoder coefficients(data + partition, data + size);
        for (int row = 0; row < s.g.mbRows; ++row) {
            s.ResetLeft();
            for (int col = 0; col < s.g.mbCols; ++col) {
                MacroblockInfo info;
                CodeMacroblockHeader(header, s, row, col, info);
                CodeMacroblockBlocks(coefficients, s, row, col, info, none);
            }
        }
    }

    // The decoded buffer becomes the last frame; the next one decodes into the spare buffer when
    // there is one, else into the previous last frame.
    const int previousLast = d->lastIndex;
    d->lastIndex = d->decodeIndex;
    d->decodeIndex = d->spareIndex >= 0 ? d->spareIndex : previousLast;
    d->spareIndex = -1;
    // Later frames may predict from beyond the picture edge, so the border is filled once all
    // macroblocks are stored.
    ExtendBorders(d->buffers[d->lastIndex], s.g);
    if (key || golden) {
        // From decode 0, golden 1, last 2, a key frame gives last 0, golden 0, decode 2, spare 1.
        // A following inter frame without golden refresh fills 2 and leaves last 2, golden 0,
        // decode 1 and no spare.
        d->spareIndex = d->goldenIndex;
        d->goldenIndex = d->lastIndex;
    }
    d->haveKeyFrame = true;
    return 0;
}

// Hands out pointers into the instance's buffers without copying. The picture survives the next
// DecodeFrame unless that changes the size, but the one after may overwrite it.
void GetFrameInfo(Vp6Instance* d, Vp6FrameInfo* out)
{
    if (d == nullptr || out == nullptr)
        return;
    const Geometry& g = d->s.g;
    const uint8_t* buffer = d->buffers[d->lastIndex];
    out->width = g.width;
    out->height = g.height;
    out->yStride = g.yStride;
    out->uvWidth = g.width / 2;
    out->uvHeight = g.height / 2;
    out->uvStride = g.uvStride;
    out->y = buffer + g.offset[0];
    out->u = buffer + g.offset[1];
    out->v = buffer + g.offset[2];
    out->buffer = buffer;
}

// For tests: which buffers the instance uses (decode, last, golden, spare).
void GetBufferRoles(const Vp6Instance* d, const uint8_t* roles[4])
{
    roles[0] = d->buffers[d->decodeIndex];
    roles[1] = d->buffers[d->lastIndex];
    roles[2] = d->buffers[d->goldenIndex];
    roles[3] = d->spareIndex >= 0 ? d->buffers[d->spareIndex] : nullptr;
}

} // namespace Vp6
