/*
 * Cuts small movie files into chunks and checks which of four channels receives each piece, first
 * in a single-threaded loop and then through the stream reader with a 64 KiB buffer. Both
 * harnesses give ParseMovieHeaderChunk a filter, a progress record holding the file size, and one
 * ChunkParseState shared by the four filters. That state carries the position within a chunk from
 * call to call, so the head of a video chunk can go to one channel and its payload to the next.
 * The state's header pointer and size limit must be set before parsing starts. Findings such as
 * audioSeen and failed are read from the MovieHeaderInfo afterwards.
 */
#include "formats/movie/MovieWriter.h"
#include "packages/movie/MovieContainer.h"
#include "packages/zt/filesys/Stream.h"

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
    // Each inner vector is one delivered piece, so the tests can check where the file was cut as
    // well as the bytes.
    std::vector<std::vector<uint8_t>> channels[4];
    // Set by answer 2, which also ends a file with a bad chunk; header.failed tells the two
    // endings apart.
    bool complete = false;
    // Set when no filter takes a piece although the whole file has arrived. If both flags stay
    // false, the loop ran out of its guard count.
    bool stalled = false;
};

// Walks the file with two offsets: `at`, where the next unread piece starts, and `arrived`, the
// end of the bytes the parser may see. The step must be above zero, or `arrived` would never grow.
ContainerRun RunContainer(std::vector<uint8_t> file, MovieHeaderInfo& header, const char* language, size_t step,
                          uint64_t bufferSize = 0, bool withAudio = true)
{
    ContainerRun run;
    ChunkParseState state;
    // The state only points to the caller's header, so what the filters record there can still be
    // read after this function returns.
    state.header = &header;
    state.bufferSize = bufferSize;
    header.language = language;
    ChunkFileProgress progress{uint32_t(file.size()), 0};
    const ChunkFilter filters[4] = {&HeaderFilter, &VideoPayloadFilter, withAudio ? &AudioChunkFilter : &AcceptNoneFilter,
                                    &AcceptAllFilter};
    // Clamping to the file size keeps the window inside the vector when the step is larger than
    // the file.
    size_t at = 0, arrived = std::min(step, file.size());
    for (int guard = 0; guard < 100000 && !run.complete; ++guard) {
        int answer = 0;
        uint64_t length = 0;
        int channel = -1;
        // The first non-zero answer ends the search, so the order matters: AcceptAllFilter has to
        // come last or it would take pieces meant for the others.
        for (int c = 0; c < 4 && answer == 0; ++c) {
            // The filter and the state travel as integers, the form in which the stream's
            // AddParser also takes them.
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
            // `at` has not moved, so the same piece is offered to the four filters again with more
            // bytes behind it.
            continue;
        }
        // `length` is set by the parser and may cover less than a chunk: a 48-byte video chunk
        // leaves as 8 bytes and then 40.
        run.channels[channel].emplace_back(file.begin() + std::ptrdiff_t(at), file.begin() + std::ptrdiff_t(at + length));
        at += length;
        // Answer 1 means a piece was taken and more may follow; answer 2 means this was the last
        // one.
        run.complete = answer == 2;
    }
    return run;
}

// The bytes rise by 7 and wrap at 256: seed 1 gives 1, 8, 15 and so on, and index 37 gives 260,
// stored as 4. Different seeds give different bytes at the same index, so mixed-up payloads are
// noticed.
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

// The block must hold at least four bytes, so this suits pieces that start with a chunk head.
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
    // A step of 16 splits the 32-byte header and the 48-byte video chunk, so the parser has to
    // answer 0 and be asked again.
    const ContainerRun run = RunContainer(file, header, "en", 16);
    ASSERT_TRUE(run.complete);
    EXPECT_TRUE(header.headerSeen);
    EXPECT_TRUE(header.audioSeen);
    EXPECT_EQ(header.Width(), 320);
    EXPECT_EQ(header.Height(), 240);
    EXPECT_EQ(header.FrameCount(), 3u);
    // The mask is needed because the upper half of the scale field was filled with 0x00AB on
    // purpose.
    EXPECT_EQ(header.Scale() & 0xFFFF, 1001u);
    // Header channel: the header, then the 8-byte heads of the video and data chunks.
    ASSERT_EQ(run.channels[0].size(), 4u);
    EXPECT_EQ(run.channels[0][0].size(), 32u);
    EXPECT_EQ(IdOf(run.channels[0][1]), "MV0F");
    EXPECT_EQ(run.channels[0][1].size(), 8u);
    EXPECT_EQ(IdOf(run.channels[0][2]), "DATA");
    EXPECT_EQ(IdOf(run.channels[0][3]), "MP0F");
    ASSERT_EQ(run.channels[1].size(), 2u);
    // Video payloads arrive without their heads, which went to channel 0 just before.
    EXPECT_EQ(run.channels[1][0], Payload(40, 1));
    EXPECT_EQ(run.channels[1][1], Payload(16, 6));
    // The sound chunk of the chosen language, whole, with its id rewritten.
    ASSERT_EQ(run.channels[2].size(), 1u);
    EXPECT_EQ(IdOf(run.channels[2][0]), "SCDl");
    // 28 is the 8-byte head plus the 20-byte payload: a sound chunk is not split the way a video
    // chunk is.
    EXPECT_EQ(run.channels[2][0].size(), 28u);
    // The catch-all: the data payload, the other language and the unknown chunk.
    ASSERT_EQ(run.channels[3].size(), 3u);
    // The DATA payload comes without its head, while the two chunks after it keep theirs and can
    // be told by id.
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
    // A sound chunk that the audio filter turns down keeps its language tag.
    EXPECT_EQ(IdOf(run.channels[3][0]), "SHen");
}

TEST(MovieContainer, AnEmptyVideoChunkTravelsAsItsHeadOnTheVideoChannel)
{
    const auto file = Cat({nrtools::WriteMovieHeader(ContainerHeader()), nrtools::WriteMovieChunk("MV0F", Payload(10, 1)),
                           nrtools::WriteMovieChunk("MV0F", {}), nrtools::WriteMovieChunk("MV0F", Payload(10, 2))});
    MovieHeaderInfo header;
    const ContainerRun run = RunContainer(file, header, nullptr, 8);
    ASSERT_TRUE(run.complete);
    // Three chunks give three entries, so an empty frame keeps its place in the sequence instead
    // of vanishing.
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
        // In the first case the sound is the third chunk after the header and is found; in the
        // second it is the fourth and is missed.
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
        // Only the third case begins with 'S', the first letter of the sound chunk's id. Its
        // header then starts 18 bytes in, after an 8-byte head and a 10-byte payload.
        const size_t headAt = c.file.size() > 20 && c.file[0] == 'S' ? sound.size() : 0;
        if (headAt) {
            // The sound chunk before the header went through the audio filter.
            ASSERT_TRUE(AudioChunkFilter(c.file.data(), &state));
            // The filter was called on its own, without the parser, so the state is set by hand
            // before the header is parsed.
            state.state = kChunkExpectHeader;
        }
        uint64_t length = 0;
        const int r = ParseMovieHeaderChunk(c.file.data() + headAt, c.file.size() - headAt, 1, &progress,
                                            reinterpret_cast<uintptr_t>(&HeaderFilter), reinterpret_cast<uintptr_t>(&state), &length);
        EXPECT_EQ(r, 1);
        // Only the header itself is consumed; the chunks inspected by the look-ahead stay in place
        // for later calls.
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
    // The progress claims 100 bytes more than the buffer holds, which tells the parser that
    // further chunks may still arrive.
    ChunkFileProgress longer{uint32_t(file.size() + 100), 0};
    uint64_t length = 0;
    // More of the file is to come: the header waits for the look-ahead.
    EXPECT_EQ(ParseMovieHeaderChunk(file.data(), file.size(), 1, &longer, reinterpret_cast<uintptr_t>(&HeaderFilter),
                                    reinterpret_cast<uintptr_t>(&state), &length),
              0);
    // The whole file is here: the header is delivered with what the look-ahead found.
    const ContainerRun run = RunContainer(file, header, nullptr, 4);
    // RunContainer makes its own parse state and a progress with the true size, so only `header`
    // is shared with the waiting call above.
    ASSERT_TRUE(run.complete);
    EXPECT_TRUE(header.headerSeen);
    EXPECT_FALSE(header.audioSeen);
    EXPECT_EQ(run.channels[1].size(), 1u);
}

TEST(MovieContainer, ChunkSizesOutsideEightToTheBufferEndTheFileWithAnError)
{
    const auto head = nrtools::WriteMovieHeader(ContainerHeader());
    std::vector<uint8_t> tooSmall = nrtools::WriteMovieChunk("MV0F", Payload(8, 1));
    // Byte 4 is the low byte of the size field: the chunk was 16 bytes long and now claims 4, less
    // than its own head.
    tooSmall[4] = 4;
    // With its head this chunk is 308 bytes, above the limit of 256 passed below.
    const auto big = nrtools::WriteMovieChunk("MV0F", Payload(300, 2));
    for (const auto& file : {Cat({head, tooSmall, head}), Cat({head, big, head})}) {
        MovieHeaderInfo header;
        const ContainerRun run = RunContainer(file, header, nullptr, 1000, 256);
        EXPECT_TRUE(run.complete);
        // A bad size must not look like a shortage of bytes, which would leave a reader waiting
        // for data that cannot help.
        EXPECT_FALSE(run.stalled);
        EXPECT_TRUE(header.failed);
        EXPECT_TRUE(run.channels[1].empty());
    }
}

// The real streaming reader over a file several times its buffer, with the player's four
// channels: every reader takes and gives back what arrives until the stream is idle.
struct StreamedContainer {
    std::vector<std::vector<uint8_t>> channels[4];
    MovieHeaderInfo header;
    bool idle = false;
};

// Returns through `out` because ASSERT macros need a void function. The caller's file must stay
// alive during the call, since the stream is queued a pointer to its bytes.
void StreamContainer(const std::vector<uint8_t>& file, uint64_t bufferSize, StreamedContainer& out)
{
    std::vector<uint8_t> memory(bufferSize + 16);
    // Moves up to the next 16-byte boundary: a remainder of 10 adds 6, and the outer modulo turns
    // 16 into 0 for an address already aligned. The 16 spare bytes above keep the full bufferSize
    // available.
    void* buffer = memory.data() + (16 - reinterpret_cast<uintptr_t>(memory.data()) % 16) % 16;
    namespace fs = zt::core::filesys;
    ChunkParseState state;
    state.header = &out.header;
    fs::StreamReader* video = fs::Stream::Create(2, buffer, bufferSize, 0, nullptr, nullptr);
    ASSERT_NE(video, nullptr);
    // The largest chunk depends on the stream's read size, so the stream has to exist first, and
    // the limit must be in place before the file is queued.
    state.bufferSize = LargestChunkForStream(bufferSize, video->GetStream()->GetReadSize());
    fs::StreamReader* head = video->AddReader();
    fs::StreamReader* audio = video->AddReader();
    fs::StreamReader* rest = video->AddReader();
    const auto data = reinterpret_cast<uintptr_t>(&state);
    // Parsers are added in the channel order of RunContainer, header first and catch-all last,
    // although the video reader was created first.
    head->AddParser(head->GetIndex(), reinterpret_cast<uintptr_t>(&HeaderFilter), data);
    video->AddParser(video->GetIndex(), reinterpret_cast<uintptr_t>(&VideoPayloadFilter), data);
    audio->AddParser(audio->GetIndex(), reinterpret_cast<uintptr_t>(&AudioChunkFilter), data);
    rest->AddParser(rest->GetIndex(), reinterpret_cast<uintptr_t>(&AcceptAllFilter), data);
    ChunkFileProgress progress{uint32_t(file.size()), 0};
    ASSERT_NE(video->QueueMemory(file.data(), file.size(), &ParseMovieHeaderChunk, &progress), 0u);
    fs::StreamReader* readers[4] = {head, video, audio, rest};
    for (int guard = 0; guard < 1000000; ++guard) {
        bool any = false;
        for (int c = 0; c < 4; ++c)
            while (fs::StreamBlock* b = readers[c]->AcquireBlock()) {
                // The bytes are copied before the block is released, because its space belongs to
                // the stream again afterwards.
                out.channels[c].emplace_back(b->data, b->data + b->size);
                readers[c]->ReleaseBlock(b);
                any = true;
            }
        // A pass that received something is followed by another, so the loop ends only when the
        // readers came up empty and the stream is no longer reading.
        if (!any && video->GetStreamState() != fs::Stream::kReading) {
            out.idle = video->GetStreamState() == fs::Stream::kIdle;
            break;
        }
    }
    // The stream holds pointers to the local state, progress and buffer, so it is destroyed before
    // they go out of scope.
    video->Destroy();
}

TEST(MovieContainer, FilesSeveralTimesTheBufferArriveWholeWithChunksUpToTheLargest)
{
    constexpr uint64_t kBuffer = 65536;
    alignas(16) static uint8_t probe[kBuffer];
    // This stream exists only to ask for its read size, from which the largest chunk is worked
    // out.
    zt::core::filesys::StreamReader* sizing = zt::core::filesys::Stream::Create(2, probe, kBuffer, 0, nullptr, nullptr);
    ASSERT_NE(sizing, nullptr);
    const uint64_t largest = LargestChunkForStream(kBuffer, sizing->GetStream()->GetReadSize());
    sizing->Destroy();
    // Also keeps the unsigned subtractions of 8 and 9 below from wrapping around.
    ASSERT_GT(largest, 8000u);
    // Leading data chunks of several sizes move the large chunks to every place in the ring.
    for (size_t lead : {size_t(0), size_t(5), size_t(4093), size_t(largest / 3), size_t(largest - 8)}) {
        std::vector<std::vector<uint8_t>> frames;
        std::vector<uint8_t> file = nrtools::WriteMovieHeader(ContainerHeader());
        const auto sound = nrtools::WriteMovieChunk("SCDl", Payload(100, 9));
        file = Cat({file, sound, nrtools::WriteMovieChunk("DATA", Payload(lead, 3))});
        // A payload of largest - 8 makes a chunk of exactly the largest size, and largest - 9 one
        // byte less. The short ones between them shift where the next large one begins.
        const size_t sizes[] = {size_t(largest - 8), 1, 3000, size_t(largest - 9), 777, size_t(largest / 2), size_t(largest - 8)};
        for (int round = 0; round < 4; ++round)
            for (size_t n : sizes) {
                // The seed is the frame's index, 0 to 27, so frames of equal size still differ and
                // a swapped or repeated one shows.
                frames.push_back(Payload(n, uint8_t(frames.size())));
                file = Cat({file, nrtools::WriteMovieChunk("MV0F", frames.back())});
            }
        // A second sound chunk at the very end shows that the audio channel still works after the
        // ring has been reused.
        file = Cat({file, sound});
        ASSERT_GT(file.size(), 3 * kBuffer);
        StreamedContainer run;
        StreamContainer(file, kBuffer, run);
        EXPECT_TRUE(run.idle) << "lead " << lead;
        EXPECT_FALSE(run.header.failed) << "lead " << lead;
        EXPECT_TRUE(run.header.headerSeen);
        EXPECT_TRUE(run.header.audioSeen);
        ASSERT_EQ(run.channels[1].size(), frames.size()) << "lead " << lead;
        for (size_t i = 0; i < frames.size(); ++i)
            EXPECT_EQ(run.channels[1][i], frames[i]) << "lead " << lead << " frame " << i;
        EXPECT_EQ(run.channels[2].size(), 2u);
    }
}

TEST(MovieContainer, AChunkPastTheBufferInsideTheHeadersLookAheadEndsTheFileWithAnError)
{
    // The look-ahead must not wait for a chunk the buffer can never hold: the header arrives, and
    // the oversized chunk then ends the file with an error instead of a stalled stream.
    constexpr uint64_t kBuffer = 65536;
    const auto file = Cat({nrtools::WriteMovieHeader(ContainerHeader()), nrtools::WriteMovieChunk("MV0F", Payload(50, 1)),
                           nrtools::WriteMovieChunk("MV0F", Payload(200000, 2)), nrtools::WriteMovieChunk("MV0F", Payload(50, 3))});
    StreamedContainer run;
    StreamContainer(file, kBuffer, run);
    EXPECT_TRUE(run.idle);
    EXPECT_TRUE(run.header.headerSeen);
    EXPECT_TRUE(run.header.failed);
    // The small chunk before the oversized one is delivered; the small one after it is not.
    ASSERT_EQ(run.channels[1].size(), 1u);
    EXPECT_EQ(run.channels[1][0], Payload(50, 1));
    // A chunk within the bounds whose end lies past what the buffer holds with the header: the
    // look-ahead ends there and the movie streams on.
    std::vector<uint8_t> longer = Cat({nrtools::WriteMovieHeader(ContainerHeader()), nrtools::WriteMovieChunk("MV0F", Payload(50, 1))});
    // Each of these chunks takes 14008 bytes, so the third chunk after the header ends at 32 + 58
    // + 2 * 14008 = 28106.
    for (int i = 0; i < 3; ++i)
        longer = Cat({longer, nrtools::WriteMovieChunk("MV0F", Payload(14000, uint8_t(i)))});
    StreamedContainer streamed;
    StreamContainer(longer, kBuffer, streamed);
    EXPECT_TRUE(streamed.idle);
    EXPECT_FALSE(streamed.header.failed);
    EXPECT_EQ(streamed.channels[1].size(), 4u);
}

} // namespace
