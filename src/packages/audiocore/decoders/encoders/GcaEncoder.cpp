// 'Gca0': collects the whole signal as 16-bit samples, then trains a book per channel and writes
// the container: a 16-byte header (data offset, loop start and end as nibble addresses, channel
// stride), a 40-byte record per channel (the book, the first frame's header byte, the loop
// context) and each channel's frames at data offset + stride x channel. Big-endian throughout.
#include "packages/audiocore/decoders/encoders/Encoder.h"

#include "packages/audiocore/PlugIn.h"
#include "packages/audiocore/System.h"
#include "packages/audiocore/decoders/encoders/GcadpcmEnc.h"

#include <cmath>
#include <cstring>
#include <new>

namespace zt::audio::core {

// Rounds the 16-byte header plus 40 bytes per channel up to a multiple of 32, then adds 12 or 16,
// so the data starts behind the last record. Two channels: 96 + 16 = 112, or 108 when looped.
size_t Encoders::GcaDataOffset(int channels, bool looped)
{
    return ((size_t(40) * size_t(channels) + 47) & ~size_t(31)) + (looped ? 12 : 16);
}

// Whole 8-byte frames, padded to a multiple of 32 bytes: 15 samples need two frames, 16 bytes, and
// take up 32.
size_t Encoders::GcaChannelStride(int samples)
{
    const size_t frames = (size_t(samples) + 13) / 14;
    return (8 * frames + 31) & ~size_t(31);
}

namespace {

void PutBe16(uint8_t* p, uint32_t v)
{
    p[0] = uint8_t(v >> 8);
    p[1] = uint8_t(v);
}
void PutBe32(uint8_t* p, uint32_t v)
{
    PutBe16(p, v >> 16);
    PutBe16(p + 2, v & 0xFFFF);
}

// Encode only gathers samples and reports nothing written; Flush trains, codes and writes
// everything at once. The channel buffers come from the system, and Release hands them back.
class GcaEncoder final : public Encoder {
public:
    int Encode(const float* in, uint8_t*, size_t, int frames, int* bytesWritten, int, int* cleared) override
    {
        if (cleared)
            *cleared = 0;
        *bytesWritten = 0;
        if (frames <= 0)
            return 0;
        if (int64_t(capacity) - used - 14 < frames && !Grow(frames))
            return 0; // no room: this call's frames are dropped
        if (used == 0)
            used = 2; // two samples of zero history lead every buffer
        for (int f = 0; f < frames; ++f)
            for (int c = 0; c < channels; ++c) {
                // Nearest integer, ties to even; clamped rather than wrapped.
                float v = std::nearbyint(in[size_t(f) * channels + size_t(c)] * 32768.0f);
                // Clamping comes before the cast, since converting an out-of-range float to
                // int16_t is undefined. Input 1.0 scales to 32768 and becomes 32767.
                v = v > 32767.0f ? 32767.0f : v < -32768.0f ? -32768.0f : v;
                buffers[c][used + f] = int16_t(v);
            }
        used += frames;
        return 0;
    }

    int Flush(uint8_t* out, size_t outSize, int* bytesWritten, int, int* cleared) override
    {
        if (cleared)
            *cleared = 0;
        *bytesWritten = 0;
        const int n = used > 2 ? used - 2 : 0;
        const bool looped = loopEnd > 0;
        const size_t d = Encoders::GcaDataOffset(channels, looped);
        const size_t stride = Encoders::GcaChannelStride(n);
        const size_t total = d + stride * channels;
        // On this early return the samples stay held, so Flush can be called again with a larger
        // output.
        if (total > outSize)
            return 0; // the output cannot hold the container
        // The padding and the loop context of an unlooped sample rely on this zero fill.
        std::memset(out, 0, total);
        PutBe32(out, uint32_t(d));
        // Nibble addresses count two header nibbles per frame: sample 13 is at 15, sample 14 at
        // 18.
        PutBe32(out + 4, looped ? Encoders::GcaNibbleAddress(uint32_t(loopStart)) : 0);
        PutBe32(out + 8, Encoders::GcaNibbleAddress(uint32_t(looped ? loopEnd : n)));
        PutBe32(out + 12, uint32_t(stride));
        for (int c = 0; c < channels && n > 0; ++c) {
            int16_t* s = buffers[c];
            int16_t book[16];
            // Training must precede EncodeFrame, which overwrites the samples. If its work memory
            // cannot be had, the book is all zero and the frames are coded without prediction.
            GcadpcmEnc::CodeBookGen(s + 2, n, book, system);
            uint8_t* record = out + 16 + 40 * size_t(c);
            for (int k = 0; k < 16; ++k)
                PutBe16(record + 2 * k, uint16_t(book[k]));
            uint8_t* data = out + d + stride * size_t(c);
            // Each frame looks back on the two samples before it, already replaced by their
            // rebuilt values, so the frames must go in order.
            for (int start = 0; start < n; start += 14)
                GcadpcmEnc::EncodeFrame(s + start, book, data + 8 * size_t(start / 14));
            PutBe16(record + 32, data[0]);
            // Two lead samples shift the indices, so s[loopStart + 1] is the sample just before
            // the loop. Loop start 30 takes the header byte of frame 2 and samples 29 and 28.
            if (looped && loopStart >= 0 && loopStart < n) {
                // The buffer now holds what a decoder reconstructs: the loop context is read off it.
                PutBe16(record + 34, data[8 * size_t(loopStart / 14)]);
                PutBe16(record + 36, uint16_t(s[loopStart + 1]));
                PutBe16(record + 38, uint16_t(s[loopStart]));
            }
        }
        used = 0;
        *bytesWritten = int(total);
        return n;
    }

    int SizeQuery() const override { return 80 * channels + 48; }

    void Release() override
    {
        // This must run before the base Release, which frees the object; channels has to be the
        // count the table was made with.
        if (buffers) {
            for (int c = 0; c < channels; ++c)
                system->Free(buffers[c]);
            system->Free(buffers);
        }
        buffers = nullptr;
        Encoder::Release();
    }

    bool Grow(int frames)
    {
        size_t grown = (size_t(frames) + 2047) & ~size_t(2047);
        grown += capacity < 1048576 ? 2 * size_t(capacity) : size_t(capacity) / 4;
        int16_t* fresh[256] = {};
        // New buffers for all channels are obtained before any old one is freed, so a failure
        // leaves the held samples intact.
        for (int c = 0; c < channels; ++c) {
            fresh[c] = static_cast<int16_t*>(system->Alloc(sizeof(int16_t) * grown, nullptr, 16));
            if (!fresh[c]) {
                for (int k = 0; k < c; ++k)
                    system->Free(fresh[k]);
                return false;
            }
            std::memset(fresh[c], 0, sizeof(int16_t) * grown);
            if (buffers[c] && used > 0)
                std::memcpy(fresh[c], buffers[c], sizeof(int16_t) * size_t(used));
        }
        for (int c = 0; c < channels; ++c) {
            system->Free(buffers[c]);
            buffers[c] = fresh[c];
        }
        capacity = int(grown);
        return true;
    }

    int16_t** buffers = nullptr;
    int capacity = 0;
    // Samples per channel, including the two lead zeros; 0 when nothing is held.
    int used = 0;
};

Encoder* CreateGca0(int channels, float rate, System* system)
{
    if (!system || channels < 1 || channels > 255)
        return nullptr;
    void* p = system->Alloc(sizeof(GcaEncoder), nullptr, 16);
    if (!p)
        return nullptr;
    auto* e = new (p) GcaEncoder();
    e->system = system;
    e->channels = uint8_t(channels);
    // Eight bytes carry 14 samples: 28000 Hz mono gives 16000 bytes per second.
    e->bytesPerSecond = float(channels) * rate * (8.0f / 14.0f);
    e->buffers = static_cast<int16_t**>(system->Alloc(sizeof(int16_t*) * size_t(channels), nullptr, 16));
    if (!e->buffers) {
        e->~GcaEncoder();
        system->Free(p);
        return nullptr;
    }
    // A null entry marks a channel without a buffer yet; Grow tests for it before copying.
    std::memset(e->buffers, 0, sizeof(int16_t*) * size_t(channels));
    return e;
}

const EncoderRecord kGca0{FourCc("Gca0"), &CreateGca0, 0, 0, 1};

} // namespace

const EncoderRecord& Encoders::Gca0() { return kGca0; }

} // namespace zt::audio::core
