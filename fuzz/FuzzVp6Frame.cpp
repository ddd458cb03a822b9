// The VP6 decoder on arbitrary frame sequences: each frame is a 16-bit little-endian length and
// its bytes; every frame is decoded into one instance, and a decoded frame is described. A key
// frame may change the picture size (the instance takes the new size); key frames of more than
// 1200 macroblocks (a 640 x 480 picture) are skipped, as they only slow the run down.
// fuzz least_cov: 800
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "packages/movie/vp6/Vp6.h"
#include "packages/movie/vp6/Vp6Frame.h"
#include "packages/movie/vp6/Vp6Readers.h"

namespace {

// Key frames of more than 1200 macroblocks are skipped: they only make each run slow.
bool Vp6FuzzFrameTooLarge(const std::vector<uint8_t>& frame)
{
    if (frame.size() < 4 || (frame[0] & 0x80) != 0)
        return false;
    const size_t partition = std::min<size_t>(size_t(frame[2]) << 8 | frame[3], frame.size());
    if (partition < 4)
        return false;
    Vp6::BoolDecoder header(frame.data() + 4, frame.data() + partition);
    const uint32_t rows = Vp6::CodeLiteral(header, 8, 0);
    const uint32_t cols = Vp6::CodeLiteral(header, 8, 0);
    return rows * cols > 1200;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static bool initialised = (Vp6::InitLibrary(), true);
    (void)initialised;
    Vp6::Vp6Instance* decoder = nullptr;
    if (Vp6::CreateDecoder(&decoder, 64, 48) != 1)
        return 0;
    size_t at = 0;
    for (int frames = 0; frames < 16 && at + 2 <= size; ++frames) {
        size_t length = size_t(data[at]) | size_t(data[at + 1]) << 8;
        at += 2;
        if (length > size - at)
            length = size - at;
        // A copy of exactly the frame's bytes: any read past them is seen.
        std::vector<uint8_t> frame(data + at, data + at + length);
        at += length;
        if (Vp6FuzzFrameTooLarge(frame))
            continue;
        if (Vp6::DecodeFrame(decoder, frame.empty() ? nullptr : frame.data(), uint32_t(frame.size()), 64, 48) == 0) {
            Vp6::Vp6FrameInfo info;
            Vp6::GetFrameInfo(decoder, &info);
            volatile uint8_t sink = info.y[0] ^ info.u[info.uvWidth - 1] ^ info.v[(info.uvHeight - 1) * info.uvStride];
            (void)sink;
        }
    }
    Vp6::DestroyDecoder(&decoder);
    return 0;
}
