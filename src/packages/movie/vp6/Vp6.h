#pragma once
// The VP6 video decoder library: plain functions over a decoder instance, used from one thread
// at a time. Decoded frames carry a 48-pixel luma (24-pixel chroma) border.
#include <cstdint>

namespace Qv::Allocator {
class ICoreAllocator;
}

namespace Vp6 {

struct Vp6Instance;

struct Vp6FrameInfo {
    int32_t width = 0;
    int32_t height = 0;
    int32_t yStride = 0;
    int32_t uvWidth = 0;
    int32_t uvHeight = 0;
    int32_t uvStride = 0;
    const uint8_t* y = nullptr; // first visible pixel of each plane
    const uint8_t* u = nullptr;
    const uint8_t* v = nullptr;
    const uint8_t* buffer = nullptr; // the bordered Y plane, followed by U and V
};

// 1: the processor has SSE2 (every x86_64 processor has).
int DetectCpu();
// Chooses the routine set; call before the first decoder is made (calling again is harmless).
void InitLibrary();
// Every block comes from `allocator` (label "VP6"), or the C heap when none is set.
void SetAllocator(Qv::Allocator::ICoreAllocator* allocator);
// 1 and an instance, or 0 (and none) when memory runs out or the size is not positive.
int CreateDecoder(Vp6Instance** out, int32_t width, int32_t height);
// 0, or -1 for a frame refused: a header or partition offset outside the data, an inter frame
// before any key frame, a key frame without macroblocks, a size whose buffers cannot be made, or
// a predefined mode-statistics set (not supported). Reads never go past `size` bytes.
int DecodeFrame(Vp6Instance* instance, const uint8_t* data, uint32_t size, int32_t width, int32_t height);
// The last decoded frame (valid until the next DecodeFrame).
void GetFrameInfo(Vp6Instance* instance, Vp6FrameInfo* out);
// 1; frees everything and clears the pointer. A null pointer or instance is accepted.
int DestroyDecoder(Vp6Instance** instance);

// Which buffers the instance uses: decode, last, golden and spare (null when empty).
void GetBufferRoles(const Vp6Instance* instance, const uint8_t* roles[4]);

// Aligned blocks from the library's allocator: the raw address sits in the pointer-sized word
// just below the returned one.
void* AlignedAlloc(uint32_t size, uint32_t alignment);
void AlignedFree(void* block);

} // namespace Vp6
