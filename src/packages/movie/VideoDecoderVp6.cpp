/*
 * Turns compressed blocks from the movie's channel into pictures in queue slots. Init sets up the
 * library and its instance, SetStream supplies the channel, and each DecodeFrame call takes one
 * block, decodes it, gives it back and copies the picture out through CopyFrame. Destroy comes
 * last, while the allocator given to Init is still alive.
 */
#include "packages/movie/VideoDecoderVp6.h"

#include "packages/movie/MovieContainer.h"
#include "packages/movie/VideoRenderable.h"
#include "packages/movie/vp6/Vp6.h"
#include "packages/zt/filesys/Stream.h"

#include <algorithm>
#include <cstring>

namespace zt::movie {

VideoDecoderVp6::VideoDecoderVp6(int32_t outputMode) : mOutputMode(outputMode == 0 || outputMode == 1 ? outputMode : 0) {}

void VideoDecoderVp6::Init(Allocator* allocator, int32_t width, int32_t height)
{
    mAllocator = allocator;
    mWidth = width;
    mHeight = height;
    // Set before CreateDecoder, because the decoder's blocks come from this allocator.
    Vp6::SetAllocator(allocator);
    Vp6::InitLibrary();
    if (mInstance == nullptr)
        Vp6::CreateDecoder(&mInstance, width, height);
}

void VideoDecoderVp6::Destroy()
{
    if (mInstance == nullptr)
        return;
    // The instance goes first: its blocks must return to the allocator that is cleared next.
    Vp6::DestroyDecoder(&mInstance);
    // The library's allocator is process-wide: it must not outlive the movie's allocator.
    Vp6::SetAllocator(nullptr);
}

bool VideoDecoderVp6::DecodeFrame(int32_t, VideoRenderable* slot)
{
    if (mChannel == nullptr || slot == nullptr)
        return false;
    core::filesys::StreamBlock* block = mChannel->AcquireBlock();
    if (block == nullptr)
        return false;
    // Set as soon as a block is taken, so a slot whose decode then fails is still marked. When no
    // block was available the flag stays as it was.
    slot->decoded = 1;
    if (IsEmptyVideoChunk(block->data, block->size)) {
        mChannel->ReleaseBlock(block);
        // An empty chunk counts as a successful frame with its own number, but no pixels are
        // written: the slot's planes keep their old contents.
        slot->ready = 1;
        slot->repeat = 1;
        slot->frameNumber = mFrameCounter++;
        return true;
    }
    // Slots are used again, so a mark from an earlier repeat has to go.
    slot->repeat = 0;
    // SSE arithmetic has no precision control to switch: the decoder's integer routines and the
    // caller's floating point are unaffected by each other.
    const int result = mInstance != nullptr && block->size <= 0xFFFFFFFFu
                           ? Vp6::DecodeFrame(mInstance, block->data, uint32_t(block->size), mWidth, mHeight)
                           : -1;
    // The compressed data can go back before the copy, since the picture sits in the decoder's
    // buffers until the next DecodeFrame.
    mChannel->ReleaseBlock(block);
    if (result == 0) {
        CopyFrame(slot);
        slot->frameNumber = mFrameCounter;
        slot->ready = 1;
    }
    // A failed frame uses up its number as well: if the second of three frames fails, the good
    // ones are 0 and 2.
    ++mFrameCounter;
    return result == 0;
}

namespace {

void CopyRows(uint8_t* dst, int32_t dstPitch, const uint8_t* src, int32_t srcStride, int32_t bytes, int32_t rows)
{
    // A null plane is skipped without an error, so CopyFrame can pass planes that were never
    // created.
    if (dst == nullptr || bytes <= 0 || rows <= 0)
        return;
    for (int32_t r = 0; r < rows; ++r)
        std::memcpy(dst + std::ptrdiff_t(r) * dstPitch, src + std::ptrdiff_t(r) * srcStride, size_t(bytes));
}

} // namespace

void VideoDecoderVp6::CopyFrame(VideoRenderable* slot)
{
    Vp6::Vp6FrameInfo info;
    Vp6::GetFrameInfo(mInstance, &info);
    const int32_t w = info.width, h = info.height;
    // A picture larger than the slots (a key frame of a new size) is cut to the slot's size.
    const int32_t cw = std::min(w, mWidth), ch = std::min(h, mHeight);
    const bool single = slot->planeCount == 1;
    if (slot->format == kFormatBorderless) {
        const int32_t pitch0 = single ? cw : slot->pitches[0];
        CopyRows(slot->planes[0], pitch0, info.y, info.yStride, cw, ch);
        // With one plane, U and V follow Y without gaps: at 320 x 240, U starts at 76800, V at
        // 96000 and the picture ends at 115200.
        uint8_t* u = single ? (slot->planes[0] ? slot->planes[0] + cw * ch : nullptr) : slot->planes[1];
        uint8_t* v = single ? (slot->planes[0] ? slot->planes[0] + cw * ch * 5 / 4 : nullptr) : slot->planes[2];
        CopyRows(u, single ? cw / 2 : slot->pitches[1], info.u, info.uvStride, cw / 2, ch / 2);
        CopyRows(v, single ? cw / 2 : slot->pitches[2], info.v, info.uvStride, cw / 2, ch / 2);
    } else if (slot->format == kFormatBordered) {
        // 48 border pixels on each side add 96 to both dimensions.
        const int32_t bw = cw + 96, bh = ch + 96;
        const int32_t planeY = bw * bh;
        // At the expected size the decoder's buffer already has the slot's layout, so one copy
        // does: 320 x 240 gives 416 x 336 = 139776 luma bytes, 209664 in all.
        if (single && w == mWidth && h == mHeight) {
            if (slot->planes[0] != nullptr)
                std::memcpy(slot->planes[0], info.buffer, size_t(planeY) * 3 / 2);
        } else {
            // The chroma planes are found with the decoded height h, not the cut height ch,
            // because the source buffer keeps its full size when the copy is cut.
            const uint8_t* u0 = info.buffer + std::ptrdiff_t(info.yStride) * (h + 96);
            const uint8_t* v0 = u0 + std::ptrdiff_t(info.uvStride) * ((h + 96) / 2);
            CopyRows(slot->planes[0], single ? bw : slot->pitches[0], info.buffer, info.yStride, bw, bh);
            uint8_t* u = single ? (slot->planes[0] ? slot->planes[0] + planeY : nullptr) : slot->planes[1];
            uint8_t* v = single ? (slot->planes[0] ? slot->planes[0] + planeY * 5 / 4 : nullptr) : slot->planes[2];
            CopyRows(u, single ? bw / 2 : slot->pitches[1], u0, info.uvStride, bw / 2, bh / 2);
            CopyRows(v, single ? bw / 2 : slot->pitches[2], v0, info.uvStride, bw / 2, bh / 2);
        }
    }
    // The size recorded is that of the visible picture, without the border, in both formats.
    slot->width = cw;
    slot->height = ch;
    if (single) {
        slot->planeSizes[0] = uint32_t(cw * ch * 3 / 2);
        slot->planeSizes[1] = slot->planeSizes[2] = 0;
    } else {
        slot->planeSizes[0] = uint32_t(cw * ch);
        slot->planeSizes[1] = slot->planeSizes[2] = uint32_t(cw * ch / 4);
    }
}

} // namespace zt::movie
