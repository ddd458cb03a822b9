/*
 * Assembles movie files from length-prefixed chunks and can split them up again. WriteMovie puts
 * the leading chunks, the header and the frames in order, using WriteMovieChunk for the framing.
 * MakeMovie produces the frames with one Vp6Encoder, interleaves a sine sound track with them and
 * hands the result to WriteMovie; the test and demo movies differ only in the arguments they give
 * it.
 */
#include "formats/movie/MovieWriter.h"

#include "formats/audio/legacy/LegacyStreamWriter.h"
#include "formats/movie/Vp6Encoder.h"

#include <cmath>
#include <cstring>

namespace nrtools {

namespace {

void PutU32(std::vector<uint8_t>& out, uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        out.push_back(uint8_t(v >> (8 * i)));
}

uint32_t GetU32(const uint8_t* p) { return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24; }

} // namespace

// Reads exactly four bytes of id, so no terminator is needed. A payload of 24 bytes gets a size
// field of 32.
std::vector<uint8_t> WriteMovieChunk(const char id[4], const std::vector<uint8_t>& payload)
{
    std::vector<uint8_t> out(id, id + 4);
    PutU32(out, uint32_t(8 + payload.size()));
    out.insert(out.end(), payload.begin(), payload.end());
    return out;
}

std::vector<uint8_t> WriteMovieHeader(const MovieHeaderFields& h)
{
    std::vector<uint8_t> body;
    PutU32(body, h.codec);
    body.push_back(uint8_t(h.width));
    body.push_back(uint8_t(h.width >> 8));
    body.push_back(uint8_t(h.height));
    body.push_back(uint8_t(h.height >> 8));
    PutU32(body, h.frames);
    PutU32(body, h.largestFrame);
    PutU32(body, h.rate);
    PutU32(body, h.scale);
    return WriteMovieChunk("MVhd", body);
}

// Turns "SCHl" with language "en" into "SHen". The length stays the same, so the size field
// remains valid; a chunk that does not match the pattern is returned unchanged.
std::vector<uint8_t> TagSoundChunk(std::vector<uint8_t> chunk, const char language[2])
{
    if (chunk.size() >= 4 && chunk[0] == 'S' && chunk[1] == 'C' && chunk[3] == 'l') {
        // The kind letter has to move first, because the next line overwrites its place.
        chunk[1] = chunk[2];
        chunk[2] = uint8_t(language[0]);
        chunk[3] = uint8_t(language[1]);
    }
    return chunk;
}

std::vector<uint8_t> WriteMovie(MovieHeaderFields header, const std::vector<std::vector<uint8_t>>& leading,
                                const std::vector<MovieFileFrame>& frames)
{
    // Whatever the caller put in these two fields is replaced. The largest frame counts the
    // compressed bytes without the chunk's 8-byte head.
    header.frames = uint32_t(frames.size());
    header.largestFrame = 0;
    for (const MovieFileFrame& f : frames)
        header.largestFrame = std::max(header.largestFrame, uint32_t(f.video.size()));
    std::vector<uint8_t> out;
    for (const auto& c : leading)
        out.insert(out.end(), c.begin(), c.end());
    const std::vector<uint8_t> head = WriteMovieHeader(header);
    out.insert(out.end(), head.begin(), head.end());
    for (const MovieFileFrame& f : frames) {
        // An empty frame still gets its 8-byte chunk, so the number of "MV0F" chunks matches the
        // header's frame count.
        const std::vector<uint8_t> chunk = WriteMovieChunk("MV0F", f.video);
        out.insert(out.end(), chunk.begin(), chunk.end());
        for (const auto& c : f.afterFrame)
            out.insert(out.end(), c.begin(), c.end());
    }
    return out;
}

std::vector<MovieChunk> ReadMovieChunks(const std::vector<uint8_t>& file)
{
    std::vector<MovieChunk> chunks;
    size_t at = 0;
    while (at + 8 <= file.size()) {
        const uint32_t size = GetU32(file.data() + at + 4);
        // A size below 8 could stop the loop from advancing, and comparing with the bytes left
        // avoids an overflowing sum. The chunks read so far are kept.
        if (size < 8 || size > file.size() - at)
            break;
        chunks.push_back(MovieChunk{std::string(reinterpret_cast<const char*>(file.data() + at), 4),
                                    std::vector<uint8_t>(file.begin() + std::ptrdiff_t(at + 8),
                                                         file.begin() + std::ptrdiff_t(at + size))});
        at += size;
    }
    return chunks;
}

namespace {

// Encodes the frames in order with a single encoder, since each may be predicted from earlier
// ones. A null language leaves the sound chunks untagged.
std::vector<uint8_t> MakeMovie(int width, int height, int frames, int quantiser, bool huffman, int keyEvery,
                               bool withSound, const char* language, bool portable, double toneHz)
{
    Vp6Encoder encoder;
    encoder.SetPortableOnly(portable);
    std::vector<MovieFileFrame> out;
    std::vector<std::vector<uint8_t>> leading;
    auto sound = [&](std::vector<uint8_t> chunk) { return language ? TagSoundChunk(std::move(chunk), language) : chunk; };
    // 22050 / 30 is 735 samples per picture, which fits the header's default rate of 30 over 1.
    const int rate = 22050, perFrame = rate / 30;
    for (int f = 0; f < frames; ++f) {
        Vp6FrameOptions o;
        o.quantiser = quantiser;
        o.huffman = huffman;
        // With keyEvery at 0 no key frame is asked for, but the encoder makes its first frame one
        // by itself.
        o.key = keyEvery > 0 && f % keyEvery == 0;
        o.goldenRefresh = f % 10 == 5;
        MovieFileFrame frame;
        frame.video = encoder.EncodeFrame(MakeTestPicture(width, height, f, 11), o);
        if (withSound) {
            // The sound header follows frame 0's video chunk and precedes the first data chunk.
            if (f == 0) {
                LegacyStreamHeader h;
                h.sampleRate = rate;
                h.channels = 1;
                h.codec = 8; // 16-bit PCM (10 is a compressed codec)
                h.totalSamples = int64_t(perFrame) * frames;
                frame.afterFrame.push_back(sound(WriteLegacyHeaderChunk(h)));
            }
            std::vector<int16_t> samples(static_cast<size_t>(perFrame));
            // The phase uses the sample's position in the whole track, so the tone runs on
            // smoothly from one chunk to the next.
            for (int i = 0; i < perFrame; ++i)
                samples[size_t(i)] = int16_t(8000.0 * std::sin(2.0 * 3.14159265358979 * toneHz * (f * perFrame + i) / rate));
            frame.afterFrame.push_back(sound(WriteLegacyDataChunk(uint32_t(perFrame), {LegacyPcmBytes(samples)}, false)));
            if (f == frames - 1)
                frame.afterFrame.push_back(sound(WriteLegacyEndChunk()));
        }
        out.push_back(std::move(frame));
    }
    MovieHeaderFields header;
    header.width = uint16_t(width);
    header.height = uint16_t(height);
    return WriteMovie(header, leading, out);
}

} // namespace

std::vector<uint8_t> MakeTestMovie(int width, int height, int frames, int quantiser, bool huffman, int keyEvery,
                                   bool withSound, const char* language)
{
    return MakeMovie(width, height, frames, quantiser, huffman, keyEvery, withSound, language, false, 440.0);
}

std::vector<uint8_t> MakeDemoMovie(int width, int height, int frames, bool withSound)
{
    return MakeMovie(width, height, frames, 40, false, 0, withSound, nullptr, true, kDemoMovieToneHz);
}

} // namespace nrtools
