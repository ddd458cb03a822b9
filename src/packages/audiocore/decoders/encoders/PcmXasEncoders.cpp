// 'P6B0' and 'Xas1' encoders.
#include "packages/audiocore/decoders/encoders/Encoder.h"

#include "packages/audiocore/PlugIn.h"
#include "packages/audiocore/System.h"

#include <cmath>
#include <cstring>
#include <new>

namespace zt::audio::core {

// Storage comes from System::Alloc through placement new in Allocate, so an encoder is ended by an
// explicit destructor call and Free, not by delete.
void Encoder::Release()
{
    // Copied out first, because the member may not be read once the destructor has run.
    System* s = system;
    this->~Encoder();
    s->Free(this);
}

namespace {

float Clamp1(float x) { return x > 1.0f ? 1.0f : x < -1.0f ? -1.0f : x; }

template <class T>
T* Allocate(System* system, int channels)
{
    if (!system)
        return nullptr;
    void* p = system->Alloc(sizeof(T), nullptr, 16);
    if (!p)
        return nullptr;
    T* e = new (p) T();
    e->system = system;
    e->channels = uint8_t(channels);
    return e;
}

// Writes 16-bit samples, high byte first, and holds nothing between calls, so Flush has nothing to
// give.
class P6B0Encoder final : public Encoder {
public:
    int Encode(const float* in, uint8_t* out, size_t outSize, int frames, int* bytesWritten, int, int* cleared) override
    {
        if (cleared)
            *cleared = 0;
        *bytesWritten = 0;
        const size_t values = size_t(frames) * channels;
        if (frames <= 0 || 2 * values > outSize)
            return 0;
        for (size_t k = 0; k < values; ++k) {
            // 0.5 gives 16383 (stored 3F FF) and -1.0 gives -32767 (stored 80 01); -32768 does not
            // occur.
            const int v = int(Clamp1(in[k]) * 32767.0f); // toward zero
            out[2 * k] = uint8_t(uint16_t(v) >> 8);
            out[2 * k + 1] = uint8_t(v);
        }
        *bytesWritten = int(2 * values);
        return frames;
    }
    int Flush(uint8_t*, size_t, int* bytesWritten, int, int* cleared) override
    {
        if (cleared)
            *cleared = 0;
        *bytesWritten = 0;
        return 0;
    }
};

Encoder* CreateP6B0(int channels, float rate, System* system)
{
    P6B0Encoder* e = Allocate<P6B0Encoder>(system, channels);
    if (e)
        e->bytesPerSecond = float(channels) * rate * 2.0f;
    return e;
}

// ---- 'Xas1' ----

constexpr int kBlockFrames = 128;
constexpr int kBlockBytes = 76;
constexpr int kMaxXasChannels = 64;
// Predictor weights for the last sample (kK0) and the one before it (kK1). Pair 0 predicts zero,
// so its residual is the sample itself.
const float kK0[4] = {0.0f, 60.0f / 64, 115.0f / 64, 98.0f / 64};
const float kK1[4] = {0.0f, 0.0f, -52.0f / 64, -55.0f / 64};

// Header sample: x x 32767 + 8 toward zero, low four bits cleared, at most 0x7FF0.
int HeaderSample(float x)
{
    // The cleared bits leave room for a nibble of the header. 1.0 gives 32775, which masks to
    // 32768 and does not fit 16 signed bits, hence the cap; -1.0 gives -32768.
    int t = int(Clamp1(x) * 32767.0f + 8.0f);
    int h = t & ~15;
    return h > 32752 ? 32752 : h;
}

// One 32-frame sub-block of channel c (frames at `in`, `stride` floats apart) into its four
// header bytes and 15 code bytes.
void EncodeSubBlock(const float* in, int stride, uint8_t header[4], uint8_t codes[15])
{
    auto x = [&](int n) { return Clamp1(in[size_t(n) * size_t(stride)]); };
    const int h0 = HeaderSample(x(0));
    const int h1 = HeaderSample(x(1));
    float best = 0.0f;
    int pair = 0;
    for (int i = 0; i < 4; ++i) {
        float p1 = float(h1), p2 = float(h0), largest = 0.0f;
        for (int n = 2; n < 32; ++n) {
            const float v = x(n) * 32767.0f;
            const float e = v - kK0[i] * p1 - kK1[i] * p2;
            if (std::fabs(e) > largest)
                largest = std::fabs(e);
            p2 = p1;
            // The trial predicts from the truncated input, not from decoded values, so `best` only
            // estimates the residual the coding pass will meet.
            p1 = float(int(v));
        }
        if (i == 0 || largest < best) {
            best = largest;
            pair = i;
        }
        if (i == 0 && largest <= 7.0f)
            break; // pair 0 is close enough: the others are not tried
    }
    int m = best > 32767.0f ? 32767 : int(best);
    // Each step doubles the residual's scale and halves the mask; mask / 8 is half a code step at
    // that shift. A peak of 1000 stops at shift 4, where 1000 + 128 reaches the 1024 bit.
    int mask = 0x4000, shift = 0;
    while (shift < 12 && ((m + mask / 8) & mask) == 0) {
        ++shift;
        mask >>= 1;
    }
    float p1 = float(h1), p2 = float(h0);
    int code[30];
    for (int n = 2; n < 32; ++n) {
        const float v = x(n) * 32767.0f;
        const float e = v - kK0[pair] * p1 - kK1[pair] * p2;
        // Rounds to a multiple of 4096, whose top four bits are the code: 1000 at shift 4 is
        // 16000, plus 2048 is 18048, cut to 16384, code 4, which stands for 1024.
        int q = (int(e * float(1 << shift)) + 2048) & ~0xFFF;
        if (q > 32767)
            q = 32767;
        if (q < -32768)
            q = -32768;
        code[n - 2] = (q >> 12) & 15;
        const float r = float(q >> shift);
        const float next = r + kK0[pair] * p1 + kK1[pair] * p2;
        p2 = p1;
        p1 = next;
    }
    // The low nibbles are free because HeaderSample cleared them: 0.5 gives h0 = 0x4000, and with
    // pair 2 the bytes are 42 40.
    header[0] = uint8_t((h0 & 0xF0) | pair);
    header[1] = uint8_t(h0 >> 8);
    header[2] = uint8_t((h1 & 0xF0) | shift);
    header[3] = uint8_t(h1 >> 8);
    for (int r = 0; r < 15; ++r)
        codes[r] = uint8_t((code[2 * r] << 4) | code[2 * r + 1]);
}

// One block of 128 frames (interleaved, `channels` values each) into channels x 76 bytes.
void EncodeBlock(const float* frames, int channels, uint8_t* out)
{
    for (int c = 0; c < channels; ++c) {
        uint8_t* block = out + size_t(c) * kBlockBytes;
        for (int k = 0; k < 4; ++k) {
            uint8_t codes[15];
            EncodeSubBlock(frames + size_t(32 * k) * size_t(channels) + size_t(c), channels, block + 4 * k, codes);
            // The four headers fill bytes 0-15. Code bytes are interleaved by sub-block, so byte 3
            // of sub-block 2 lands at 16 + 12 + 2 = 30.
            for (int r = 0; r < 15; ++r)
                block[16 + 4 * r + k] = codes[r];
        }
    }
}

// Gathers input into 128-frame blocks and keeps up to 127 frames in `buffer` between calls. Encode
// returns the frames of the blocks it completed, which may include frames taken earlier: with 100
// pending, 200 more complete two blocks, return 256 and leave 44 pending.
class XasEncoder final : public Encoder {
public:
    int Encode(const float* in, uint8_t* out, size_t outSize, int frames, int* bytesWritten, int, int* cleared) override
    {
        if (cleared)
            *cleared = 0;
        *bytesWritten = 0;
        if (frames <= 0)
            return 0;
        const size_t blockOut = size_t(channels) * kBlockBytes;
        const int fill = kBlockFrames - pending < frames ? kBlockFrames - pending : frames;
        const int blocks = (pending + fill == kBlockFrames ? 1 : 0) + (frames - fill) / kBlockFrames;
        // Tested before anything is copied, so a refused call leaves the pending frames as they
        // were and takes none of its input.
        if (size_t(blocks) * blockOut > outSize)
            return 0; // the output cannot hold the blocks this call completes
        size_t written = 0;
        int done = 0;
        std::memcpy(buffer + size_t(pending) * channels, in, sizeof(float) * size_t(fill) * channels);
        pending += fill;
        int used = fill;
        if (pending == kBlockFrames) {
            EncodeBlock(buffer, channels, out);
            written += blockOut;
            done += kBlockFrames;
            pending = 0;
        }
        while (frames - used >= kBlockFrames) {
            EncodeBlock(in + size_t(used) * channels, channels, out + written);
            written += blockOut;
            done += kBlockFrames;
            used += kBlockFrames;
        }
        // Frames are left here only when the buffer has just been emptied (otherwise `fill` took
        // them all), so writing from its start loses nothing.
        if (used < frames) {
            pending = frames - used;
            std::memcpy(buffer, in + size_t(used) * channels, sizeof(float) * size_t(pending) * channels);
        }
        *bytesWritten = int(written);
        return done;
    }
    int Flush(uint8_t* out, size_t outSize, int* bytesWritten, int, int* cleared) override
    {
        if (cleared)
            *cleared = 0;
        *bytesWritten = 0;
        const size_t blockOut = size_t(channels) * kBlockBytes;
        if (pending <= 0 || blockOut > outSize)
            return 0;
        for (int f = pending; f < kBlockFrames; ++f)
            std::memcpy(buffer + size_t(f) * channels, buffer + size_t(pending - 1) * channels, sizeof(float) * channels);
        EncodeBlock(buffer, channels, out);
        // Only real frames are reported: 40 pending give 40, though a full 76 bytes per channel
        // are written.
        const int held = pending;
        pending = 0;
        *bytesWritten = int(blockOut);
        return held;
    }

    int pending = 0;
    float buffer[kBlockFrames * kMaxXasChannels];
};

Encoder* CreateXas1(int channels, float rate, System* system)
{
    // `buffer` has room for 64 channels, and Encode does not check the count again.
    if (channels < 1 || channels > kMaxXasChannels)
        return nullptr;
    XasEncoder* e = Allocate<XasEncoder>(system, channels);
    if (e)
        e->bytesPerSecond = float(channels) * rate * (76.0f / 128.0f);
    return e;
}

const EncoderRecord kP6B0{FourCc("P6B0"), &CreateP6B0, 0, 0x01000000, 0};
const EncoderRecord kXas1{FourCc("Xas1"), &CreateXas1, 0, 0x01000000, 0};

} // namespace

const EncoderRecord& Encoders::P6B0() { return kP6B0; }
const EncoderRecord& Encoders::Xas1() { return kXas1; }

} // namespace zt::audio::core
