#pragma once
// Writer of the movie container: back-to-back chunks {id, u32 size counting the 8-byte head,
// payload}, little-endian, with the 32-byte "MVhd" header, video frame chunks and the legacy
// sound library's chunks (optionally tagged with a two-character language code).
#include <cstdint>
#include <string>
#include <vector>

namespace nrtools {

struct MovieHeaderFields {
    uint32_t codec = 0x30365056; // "VP60"; the player does not read it
    uint16_t width = 0;
    uint16_t height = 0;
    uint32_t frames = 0;
    uint32_t largestFrame = 0; // the player does not read it
    uint32_t rate = 30;
    uint32_t scale = 1;
};

std::vector<uint8_t> WriteMovieChunk(const char id[4], const std::vector<uint8_t>& payload);
std::vector<uint8_t> WriteMovieHeader(const MovieHeaderFields& header);
// A legacy sound chunk ("SCHl", "SCCl", "SCDl", "SCEl") as the tagged chunk of a language:
// "SH", "SC", "SD" or "SE" followed by the two-character code.
std::vector<uint8_t> TagSoundChunk(std::vector<uint8_t> chunk, const char language[2]);

struct MovieFileFrame {
    std::vector<uint8_t> video;                   // one compressed frame; empty: the picture stays
    std::vector<std::vector<uint8_t>> afterFrame; // whole chunks written after the frame's chunk
};

// The whole file: `leading` chunks, the header, then each frame's chunk ("MV0F") and the chunks
// after it. The header's frame count and largest frame come from the frames.
std::vector<uint8_t> WriteMovie(MovieHeaderFields header, const std::vector<std::vector<uint8_t>>& leading,
                                const std::vector<MovieFileFrame>& frames);

// The reader's inverse for tests: the chunks of a file, up to the first broken one.
struct MovieChunk {
    std::string id;
    std::vector<uint8_t> payload;
};
std::vector<MovieChunk> ReadMovieChunks(const std::vector<uint8_t>& file);

// A short movie of the test pattern: VP6 frames of width x height (multiples of 16) at the
// quantiser, with a key frame every `keyEvery` frames and, when `withSound`, a legacy PCM sound
// track (a header chunk before the first frame, a data chunk after each frame, the end chunk
// last), tagged with `language` when given.
std::vector<uint8_t> MakeTestMovie(int width, int height, int frames, int quantiser, bool huffman, int keyEvery,
                                   bool withSound, const char* language = nullptr);

// A movie for the demo content: the test pattern in bool-coded frames with the default models
// only (the encoder's portable mode) and a PCM sound track like MakeTestMovie's (a 440 Hz tone
// there) at this tone, away from the demo's speech and music tones.
inline constexpr double kDemoMovieToneHz = 2000.0;
std::vector<uint8_t> MakeDemoMovie(int width, int height, int frames, bool withSound);

} // namespace nrtools
