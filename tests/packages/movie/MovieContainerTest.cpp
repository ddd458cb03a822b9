#include "formats/movie/MovieWriter.h"
#include "packages/movie/MovieContainer.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

using namespace zt::movie;

namespace {

// The streaming reader's use of the chunk reader, in one thread: each piece goes to the first
// channel whose filter takes it; when none does, `step` more bytes arrive (all of the file at the
// end). Channels: 0 header, 1 video, 2 audio, 3 catch-all.
struct ContainerRun {
    std::vector<std::vector<uint8_t>> channels[4];
    bool complete = false;
    bool stalled = false;
};

ContainerRun RunContainer(std::vector<uint8_t> file, MovieHeaderInfo& header, const char* language, size_t step,
                          uint64_t bufferSize = 0, bool withAudio = true)
{
    ContainerRun run;
    ChunkParseState state;
    state.header = &header;
    state.bufferSize = bufferSize;
    header.language = language;
    ChunkFileProgress progress{uint32_t(file.size()), 0};
    const ChunkFilter filters[4] = {&HeaderFilter, &VideoPayloadFilter, withAudio ? &AudioChunkFilter : &AcceptNoneFilter,
                                    &AcceptAllFilter};
    size_t at = 0, arrived = std::min(step, file.size());
    for (int guard = 0; guard < 100000 && !run.complete; ++guard) {
        int answer = 0;
        uint64_t length = 0;
        int channel = -1;
        for (int c = 0; c < 4 && answer == 0; ++c) {
            answer = ParseMovieHeaderChunk(file.data() + at, arrived - at, 1, &progress, reinterpret_cast<uintptr_t>(filters[c]),
                                           reinterpret_cast<uintptr_t>(&state), &length);
            if (answer != 0)
                channel = c;
        }
        if (answer == 0) {
            if (arrived == file.size()) {
                run.stalled = true;
                break;
            }
            arrived = std::min(arrived + step, file.size());
            continue;
        }
        run.channels[channel].emplace_back(file.begin() + std::ptrdiff_t(at), file.begin() + std::ptrdiff_t(at + length));
        at += length;
        run.complete = answer == 2;
    }
    return run;
}

std::vector<uint8_t> Payload(size_t n, uint8_t seed)
{
    std::vector<uint8_t> p(n);
    for (size_t i = 0; i < n; ++i)
        p[i] = uint8_t(seed + i * 7);
    return p;
}

std::vector<uint8_t> Cat(std::initializer_list<std::vector<uint8_t>> parts)
{
    std::vector<uint8_t> all;
    for (const auto& p : parts)
        all.insert(all.end(), p.begin(), p.end());
    return all;
}

std::string IdOf(const std::vector<uint8_t>& block) { return std::string(block.begin(), block.begin() + 4); }

nrtools::MovieHeaderFields ContainerHeader()
{
    nrtools::MovieHeaderFields h;
    h.width = 320;
    h.height = 240;
    h.frames = 3;
    h.rate = 30000;
    h.scale = 0x00AB03E9; // only the low 16 bits (1001) count
    return h;
}

TEST(MovieContainer, RoutesEveryChunkKindToItsChannel)
{
    const auto file = Cat({nrtools::WriteMovieHeader(ContainerHeader()), nrtools::WriteMovieChunk("MV0F", Payload(40, 1)),
                           nrtools::WriteMovieChunk("DATA", Payload(12, 2)), nrtools::WriteMovieChunk("SDen", Payload(20, 3)),
                           nrtools::WriteMovieChunk("SDfr", Payload(20, 4)), nrtools::WriteMovieChunk("XYZW", Payload(4, 5)),
                           nrtools::WriteMovieChunk("MP0F", Payload(16, 6))});
    MovieHeaderInfo header;
    const ContainerRun run = RunContainer(file, header, "en", 16);
    ASSERT_TRUE(run.complete);
    EXPECT_TRUE(header.headerSeen);
    EXPECT_TRUE(header.audioSeen);
    EXPECT_EQ(header.Width(), 320);
    EXPECT_EQ(header.Height(), 240);
    EXPECT_EQ(header.FrameCount(), 3u);
    EXPECT_EQ(header.Scale() & 0xFFFF, 1001u);
    // Header channel: the header, then the 8-byte heads of the video and data chunks.
    ASSERT_EQ(run.channels[0].size(), 4u);
    EXPECT_EQ(run.channels[0][0].size(), 32u);
    EXPECT_EQ(IdOf(run.channels[0][1]), "MV0F");
    EXPECT_EQ(run.channels[0][1].size(), 8u);
    EXPECT_EQ(IdOf(run.channels[0][2]), "DATA");
    EXPECT_EQ(IdOf(run.channels[0][3]), "MP0F");
    ASSERT_EQ(run.channels[1].size(), 2u);
    EXPECT_EQ(run.channels[1][0], Payload(40, 1));
    EXPECT_EQ(run.channels[1][1], Payload(16, 6));
    // The sound chunk of the chosen language, whole, with its id rewritten.
    ASSERT_EQ(run.channels[2].size(), 1u);
    EXPECT_EQ(IdOf(run.channels[2][0]), "SCDl");
    EXPECT_EQ(run.channels[2][0].size(), 28u);
    // The catch-all: the data payload, the other language and the unknown chunk.
    ASSERT_EQ(run.channels[3].size(), 3u);
    EXPECT_EQ(run.channels[3][0], Payload(12, 2));
    EXPECT_EQ(IdOf(run.channels[3][1]), "SDfr");
    EXPECT_EQ(IdOf(run.channels[3][2]), "XYZW");
}

TEST(MovieContainer, WithoutALanguageOnlyUntaggedSoundReachesTheAudioChannel)
{
    const auto file = Cat({nrtools::WriteMovieHeader(ContainerHeader()), nrtools::WriteMovieChunk("SCHl", Payload(8, 1)),
                           nrtools::WriteMovieChunk("SHen", Payload(8, 2)), nrtools::WriteMovieChunk("SCDl", Payload(8, 3))});
    MovieHeaderInfo header;
    const ContainerRun run = RunContainer(file, header, nullptr, 1000);
    ASSERT_TRUE(run.complete);
    ASSERT_EQ(run.channels[2].size(), 2u);
    EXPECT_EQ(IdOf(run.channels[2][0]), "SCHl");
    EXPECT_EQ(IdOf(run.channels[2][1]), "SCDl");
    ASSERT_EQ(run.channels[3].size(), 1u);
    EXPECT_EQ(IdOf(run.channels[3][0]), "SHen");
}

TEST(MovieContainer, AnEmptyVideoChunkTravelsAsItsHeadOnTheVideoChannel)
{
    const auto file = Cat({nrtools::WriteMovieHeader(ContainerHeader()), nrtools::WriteMovieChunk("MV0F", Payload(10, 1)),
                           nrtools::WriteMovieChunk("MV0F", {}), nrtools::WriteMovieChunk("MV0F", Payload(10, 2))});
    MovieHeaderInfo header;
    const ContainerRun run = RunContainer(file, header, nullptr, 8);
    ASSERT_TRUE(run.complete);
    ASSERT_EQ(run.channels[1].size(), 3u);
    EXPECT_FALSE(IsEmptyVideoChunk(run.channels[1][0].data(), run.channels[1][0].size()));
    EXPECT_TRUE(IsEmptyVideoChunk(run.channels[1][1].data(), run.channels[1][1].size()));
    EXPECT_EQ(run.channels[1][2], Payload(10, 2));
}

TEST(MovieContainer, TheHeadersLookAheadFindsSoundWithinThreeVideoChunks)
{
    const auto video = nrtools::WriteMovieChunk("MV0F", Payload(10, 1));
    const auto sound = nrtools::WriteMovieChunk("SCDl", Payload(10, 2));
    const auto head = nrtools::WriteMovieHeader(ContainerHeader());
    struct Case {
        std::vector<uint8_t> file;
        bool audioSeenWithHeader;
    } cases[] = {
        {Cat({head, video, video, sound, video}), true},
        {Cat({head, video, video, video, sound, video}), false},
        {Cat({sound, head, video}), true}, // set by the audio filter before the header
    };
    for (const Case& c : cases) {
        MovieHeaderInfo header;
        ChunkParseState state;
        state.header = &header;
        ChunkFileProgress progress{uint32_t(c.file.size()), 0};
        const size_t headAt = c.file.size() > 20 && c.file[0] == 'S' ? sound.size() : 0;
        if (headAt) {
            // The sound chunk before the header went through the audio filter.
            ASSERT_TRUE(AudioChunkFilter(c.file.data(), &state));
            state.state = kChunkExpectHeader;
        }
        uint64_t length = 0;
        const int r = ParseMovieHeaderChunk(c.file.data() + headAt, c.file.size() - headAt, 1, &progress,
                                            reinterpret_cast<uintptr_t>(&HeaderFilter), reinterpret_cast<uintptr_t>(&state), &length);
        EXPECT_EQ(r, 1);
        EXPECT_EQ(length, 32u);
        EXPECT_EQ(header.audioSeen != 0, c.audioSeenWithHeader);
    }
}

TEST(MovieContainer, TheLookAheadWaitsForItsChunksAndAFileEndingInsideItCompletes)
{
    const auto head = nrtools::WriteMovieHeader(ContainerHeader());
    const auto file = Cat({head, nrtools::WriteMovieChunk("MV0F", Payload(30, 1))});
    MovieHeaderInfo header;
    ChunkParseState state;
    state.header = &header;
    ChunkFileProgress longer{uint32_t(file.size() + 100), 0};
    uint64_t length = 0;
    // More of the file is to come: the header waits for the look-ahead.
    EXPECT_EQ(ParseMovieHeaderChunk(file.data(), file.size(), 1, &longer, reinterpret_cast<uintptr_t>(&HeaderFilter),
                                    reinterpret_cast<uintptr_t>(&state), &length),
              0);
    // The whole file is here: the header is delivered with what the look-ahead found.
    const ContainerRun run = RunContainer(file, header, nullptr, 4);
    ASSERT_TRUE(run.complete);
    EXPECT_TRUE(header.headerSeen);
    EXPECT_FALSE(header.audioSeen);
    EXPECT_EQ(run.channels[1].size(), 1u);
}

TEST(MovieContainer, ChunkSizesOutsideEightToTheBufferEndTheFileWithAnError)
{
    const auto head = nrtools::WriteMovieHeader(ContainerHeader());
    std::vector<uint8_t> tooSmall = nrtools::WriteMovieChunk("MV0F", Payload(8, 1));
    tooSmall[4] = 4;
    const auto big = nrtools::WriteMovieChunk("MV0F", Payload(300, 2));
    for (const auto& file : {Cat({head, tooSmall, head}), Cat({head, big, head})}) {
        MovieHeaderInfo header;
        const ContainerRun run = RunContainer(file, header, nullptr, 1000, 256);
        EXPECT_TRUE(run.complete);
        EXPECT_FALSE(run.stalled);
        EXPECT_TRUE(header.failed);
        EXPECT_TRUE(run.channels[1].empty());
    }
}

} // namespace
