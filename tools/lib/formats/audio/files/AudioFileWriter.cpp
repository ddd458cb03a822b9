/*
 * Builds complete audio files in memory from samples, raw data or ready-made frames. The AIFF and
 * WAVE writers fill the body first, so its size is known when the outer FORM or RIFF header goes
 * in front of it. The MP3 writer only joins an optional tag and the frames. The small append
 * helpers fix the byte order: big-endian for AIFF, little-endian for WAVE.
 */
#include "formats/audio/files/AudioFileWriter.h"

#include <cmath>
#include <cstring>

namespace nrtools::audiofiles {

namespace {

void Be32(std::vector<uint8_t>& o, uint32_t v)
{
    for (int k = 3; k >= 0; --k)
        o.push_back(uint8_t(v >> (8 * k)));
}
void Be16(std::vector<uint8_t>& o, uint32_t v)
{
    o.push_back(uint8_t(v >> 8));
    o.push_back(uint8_t(v));
}
void Le32(std::vector<uint8_t>& o, uint32_t v)
{
    for (int k = 0; k < 4; ++k)
        o.push_back(uint8_t(v >> (8 * k)));
}
void Le16(std::vector<uint8_t>& o, uint32_t v)
{
    o.push_back(uint8_t(v));
    o.push_back(uint8_t(v >> 8));
}
// Appends bytes by growing the vector and copying into the new room.
void Append(std::vector<uint8_t>& o, const uint8_t* bytes, size_t n)
{
    // An empty vector may return a null data pointer, which memcpy must not receive even for zero
    // bytes.
    if (n == 0)
        return;
    const size_t at = o.size();
    o.resize(at + n);
    std::memcpy(o.data() + at, bytes, n);
}
void Append(std::vector<uint8_t>& o, const std::vector<uint8_t>& bytes) { Append(o, bytes.data(), bytes.size()); }
// Copies exactly four characters, so a shorter id needs its padding space, as in "fmt ".
void Id(std::vector<uint8_t>& o, const char* id) { Append(o, reinterpret_cast<const uint8_t*>(id), 4); }

} // namespace

void PutExtended(uint8_t* p, double value)
{
    std::memset(p, 0, 10);
    // Zero and negative values stay ten zero bytes.
    if (value <= 0.0)
        return;
    int exponent = 0;
    const double fraction = std::frexp(value, &exponent); // value = fraction x 2^exponent, 0.5 <= fraction < 1
    // The fraction is at least 0.5, so the mantissa's top bit is set, as this format stores the
    // leading one explicitly. For 48000 the exponent is 16, giving biased 0x400E and a mantissa
    // that starts with 0xBB80.
    const uint64_t mantissa = uint64_t(std::ldexp(fraction, 64));
    const int biased = exponent - 1 + 16383;
    p[0] = uint8_t(biased >> 8);
    p[1] = uint8_t(biased);
    for (int k = 0; k < 8; ++k)
        p[2 + k] = uint8_t(mantissa >> (56 - 8 * k));
}

std::vector<uint8_t> WriteAiff(const std::vector<int16_t>& samples, int channels, double sampleRate, int bits,
                               uint32_t ssndOffset, uint32_t extraChunk)
{
    // The channel count divides here and must not be 0.
    const uint32_t frames = uint32_t(samples.size() / size_t(channels));
    std::vector<uint8_t> body;
    Id(body, "AIFF");
    if (extraChunk) {
        Id(body, "ANNO");
        Be32(body, extraChunk);
        // Chunk data is padded to an even length while the size field keeps the real one: 5 writes
        // size 5 and six bytes.
        body.resize(body.size() + ((extraChunk + 1) & ~1u), 0);
    }
    Id(body, "COMM");
    Be32(body, 18);
    Be16(body, uint32_t(channels));
    Be32(body, frames);
    Be16(body, uint32_t(bits));
    uint8_t rate[10];
    PutExtended(rate, sampleRate);
    Append(body, rate, 10);
    Id(body, "SSND");
    // The 8 covers the offset and block-size words that follow.
    Be32(body, 8 + ssndOffset + uint32_t(2 * samples.size()));
    Be32(body, ssndOffset);
    Be32(body, 0);
    body.resize(body.size() + ssndOffset, 0);
    for (int16_t s : samples)
        Be16(body, uint16_t(s));
    std::vector<uint8_t> out;
    Id(out, "FORM");
    Be32(out, uint32_t(body.size()));
    Append(out, body);
    return out;
}

std::vector<uint8_t> WriteWave(uint16_t formatTag, int channels, uint32_t sampleRate, const std::vector<uint8_t>& data)
{
    std::vector<uint8_t> body;
    Id(body, "WAVE");
    Id(body, "fmt ");
    Le32(body, 16);
    Le16(body, formatTag);
    Le16(body, uint32_t(channels));
    Le32(body, sampleRate);
    Le32(body, sampleRate * uint32_t(channels) * 2);
    Le16(body, uint32_t(channels) * 2);
    Le16(body, 16);
    Id(body, "data");
    Le32(body, uint32_t(data.size()));
    Append(body, data);
    std::vector<uint8_t> out;
    Id(out, "RIFF");
    Le32(out, uint32_t(body.size()));
    Append(out, body);
    return out;
}

std::vector<uint8_t> WriteMp3File(const std::vector<uint8_t>& frames, uint32_t tagBytes)
{
    std::vector<uint8_t> out;
    // The size leaves out the ten-byte tag header and must stay below 2^28 to fit four 7-bit
    // groups; 300 becomes 0, 0, 2, 44.
    if (tagBytes) {
        static const uint8_t kTag[] = {0x49, 0x44, 0x33, 3, 0, 0};
        Append(out, kTag, sizeof kTag);
        // Synch-safe size: 7 bits per byte.
        for (int k = 3; k >= 0; --k)
            out.push_back(uint8_t((tagBytes >> (7 * k)) & 0x7F));
        out.resize(out.size() + tagBytes, 0);
    }
    Append(out, frames);
    return out;
}

} // namespace nrtools::audiofiles
