// The legacy file players: AIFF and WAVE files from tools/, as images in memory or read through a
// stream reader, and MPEG audio files in memory, played through the library's stream, sound and mixer.
#include "Sonk9TestSupport.h"
#include "formats/audio/files/AudioFileWriter.h"
#include "formats/audio/layer3/Mp3FrameWriter.h"
#include "packages/audiocore/legacy/Sonk9MpegDecoder.h"
#include "packages/audiocore/legacy/Sonk9FilePlayer.h"
#include "packages/zt/filesys/Stream.h"
#include "tests/support/WaitBound.h"

#include <chrono>
#include <cmath>
#include <cstring>
#include <thread>

using namespace sonk9test;

namespace {

// Channel 0 gets a ramp of 7 per frame that wraps at 20000, and further channels its negative:
// frame 3 is 21, -21. Swapped channels therefore show up as a wrong sign.
std::vector<int16_t> Interleaved(int frames, int channels)
{
    std::vector<int16_t> v;
    for (int i = 0; i < frames; ++i)
        for (int c = 0; c < channels; ++c)
            v.push_back(int16_t((c ? -1 : 1) * (i * 7 % 20000)));
    return v;
}

class Sonk9FilePlayerTest : public Sonk9Test {
protected:
    // Mixes frames until `frames` outputs are collected; output o.
    std::vector<float> Play(Sonk9::FilePlayer* player, int o, int frames)
    {
        // The result comes in whole mixes of 256, so it can be longer than asked: 6000 gives 6144.
        // A second call goes on from where the player stands, not from the start of the sound.
        std::vector<float> heard;
        while (int(heard.size()) < frames) {
            // The player is serviced before the voices and the mix in each round, so that what it
            // queues can be heard in the same round.
            player->Service();
            Sonk9::UpdateVoices();
            auto out = Mix(256);
            Sonk9::DispatchNotifications();
            heard.insert(heard.end(), out[o].begin(), out[o].end());
        }
        return heard;
    }
};

TEST_F(Sonk9FilePlayerTest, AStereoAiffPlaysOnItsSpeakersAndReportsItsPosition)
{
    std::vector<int16_t> pcm = Interleaved(6000, 2);
    std::vector<uint8_t> image = nrtools::audiofiles::WriteAiff(pcm, 2, 48000.0);
    Sonk9::FilePlayer* p = Sonk9::FilePlayer::Create(Sonk9::FilePlayer::kAiff, {}, image.data(), uint32_t(image.size()));
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(p->GetFormat().sampleRate, 48000);
    EXPECT_EQ(p->GetFormat().channels, 2);
    EXPECT_DOUBLE_EQ(p->Duration(), 6000.0 / 48000.0);
    std::vector<float> left = Play(p, 4, 4096);
    // The comparison is exact and begins at output 0: the sound must start in the first mix, with
    // no gap and no resampling at 48 kHz. Left samples sit at the even indices.
    for (int k = 0; k < 4000; ++k)
        ASSERT_EQ(left[k], Scaled(float(pcm[2 * k]))) << k;
    // 4096 frames are about 0.085 s; the loose bound leaves room for a position that moves in
    // steps.
    EXPECT_GT(p->Position(), 0.05);
    EXPECT_LE(p->Position(), 6000.0 / 48000.0);
    p->Pause();
    // The low byte of the sound handle is the index of its voice. A pause shows as pitch 0, and
    // 4096 is the pitch of normal speed.
    EXPECT_EQ(Sonk9::GetVoice(p->Sound() & 0xFF)->effectivePitch, 0);
    p->Resume();
    EXPECT_EQ(Sonk9::GetVoice(p->Sound() & 0xFF)->effectivePitch, 4096);
    p->Close();
}

// "Set effect send n": round(level x 127) for the library's one send (slot 0), from the settings
// at creation and reaching the playing sound's members as their send target.
TEST_F(Sonk9FilePlayerTest, EffectSendLevelsAreSetPerSlot)
{
    std::vector<int16_t> pcm = Interleaved(6000, 2);
    std::vector<uint8_t> image = nrtools::audiofiles::WriteAiff(pcm, 2, 48000.0);
    const float sends[1] = {0.5f};
    Sonk9::PlayerSettings settings;
    settings.effectSends = sends;
    Sonk9::FilePlayer* p = Sonk9::FilePlayer::Create(Sonk9::FilePlayer::kAiff, settings, image.data(), uint32_t(image.size()));
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(p->EffectSend(), 64); // round(63.5)
    // Levels are clamped to 0..1 before scaling, so 2.0 stores 127 and -1.0 stores 0, while 0.25 ×
    // 127 = 31.75 rounds to 32. A slot other than 0 is refused, and `stored` is then not looked
    // at.
    struct Case {
        int slot;
        float level;
        bool accepted;
        int stored;
    } cases[] = {{0, 1.0f, true, 127}, {0, 0.25f, true, 32}, {0, 2.0f, true, 127}, {0, -1.0f, true, 0},
                 {1, 0.5f, false, 0}, {-1, 0.5f, false, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.slot);
        EXPECT_EQ(p->SetEffectSend(c.slot, c.level), c.accepted);
        if (c.accepted) {
            EXPECT_EQ(p->EffectSend(), c.stored);
        }
    }
    ASSERT_TRUE(p->SetEffectSend(0, 0.5f));
    Play(p, 4, 1024); // the sound starts with the level set before
    // The sound's voice lists one member for each channel, and the send level has to reach both.
    const Sonk9::VoiceRecord* m = Sonk9::GetVoice(p->Sound() & 0xFF);
    ASSERT_EQ(m->channelCount, 2);
    // The target comes from the stored whole number, not from the level given: 64 / 127 is about
    // 0.504, not 0.5.
    for (int i = 0; i < 2; ++i)
        EXPECT_FLOAT_EQ(Sonk9::GetMixerVoice(m->members[i])->effectSendTarget, 64.0f / 127.0f) << i;
    // Nothing is serviced or mixed between this call and the check, so the setter itself must pass
    // the level on to the playing members.
    ASSERT_TRUE(p->SetEffectSend(0, 0.25f));
    for (int i = 0; i < 2; ++i)
        EXPECT_FLOAT_EQ(Sonk9::GetMixerVoice(m->members[i])->effectSendTarget, 32.0f / 127.0f) << i;
    p->Close();
}

TEST_F(Sonk9FilePlayerTest, WaveImagesOfEveryWidthPlay)
{
    // The same value at each width: 24-bit drops its lowest byte, which comes first in the file,
    // and unsigned 8-bit is taken from its centre, (0x90 - 0x80) × 256 = 4096.
    struct Case {
        int bytes;
        std::vector<uint8_t> sample; // one mono sample
        float value;
    } cases[] = {{2, {0x34, 0x12}, float(0x1234)}, {3, {0x00, 0x34, 0x12}, float(0x1234)}, {1, {0x90}, 16.0f * 256}};
    for (const Case& c : cases) {
        std::vector<uint8_t> data;
        for (int i = 0; i < 3000; ++i)
            data.insert(data.end(), c.sample.begin(), c.sample.end());
        std::vector<uint8_t> image = nrtools::audiofiles::WriteWave(1, 1, 48000, data);
        // The writer's block alignment follows 16-bit data: set the width the test wants.
        for (size_t i = 0; i + 22 <= image.size(); ++i)
            if (std::memcmp(image.data() + i, "fmt ", 4) == 0) {
                // The block alignment lies 12 bytes into the chunk's body, after the 8 bytes of id
                // and size. It is the one field changed here, so the player has to take the sample
                // width from it.
                image[i + 20] = uint8_t(c.bytes);
                image[i + 21] = 0;
                break;
            }
        Sonk9::FilePlayer* p =
            Sonk9::FilePlayer::Create(Sonk9::FilePlayer::kWave, {}, image.data(), uint32_t(image.size()));
        ASSERT_NE(p, nullptr) << c.bytes;
        // 3000 frames at each width: a wrong width would change the duration as well as the
        // values.
        EXPECT_DOUBLE_EQ(p->Duration(), 3000.0 / 48000.0) << c.bytes;
        std::vector<float> centre = Play(p, 0, 1024);
        EXPECT_EQ(centre[500], Scaled(c.value)) << c.bytes;
        p->Close();
    }
}

TEST_F(Sonk9FilePlayerTest, ImagesWithoutTheirChunksOrWithThreeChannelsAreRefused)
{
    // The file itself is whole; it is the channel count that cannot play. With an image in memory
    // Create finds this out at once and returns null, so there is no player to close.
    std::vector<int16_t> pcm = Interleaved(100, 3);
    std::vector<uint8_t> three = nrtools::audiofiles::WriteAiff(pcm, 3, 48000.0);
    EXPECT_EQ(Sonk9::FilePlayer::Create(Sonk9::FilePlayer::kAiff, {}, three.data(), uint32_t(three.size())), nullptr);
    std::vector<uint8_t> junk(64, 'x');
    EXPECT_EQ(Sonk9::FilePlayer::Create(Sonk9::FilePlayer::kWave, {}, junk.data(), uint32_t(junk.size())), nullptr);
    std::vector<uint8_t> aiff = nrtools::audiofiles::WriteAiff(Interleaved(100, 1), 1, 48000.0);
    // The form header (12 bytes), the chunk header (8) and the COMM body (18) need 38 bytes.
    aiff.resize(30); // COMM cut short
    EXPECT_EQ(Sonk9::FilePlayer::Create(Sonk9::FilePlayer::kAiff, {}, aiff.data(), uint32_t(aiff.size())), nullptr);
}

// A player fed by a stream reader over a file queued in memory, in blocks of `readSize`.
class Sonk9ReaderPlayerTest : public Sonk9FilePlayerTest {
protected:
    // Tests close their player before this runs, so nothing is still playing from the reader when
    // it goes.
    void TearDown() override
    {
        if (reader)
            reader->Destroy();
        Sonk9FilePlayerTest::TearDown();
    }
    // Can be called again within a test once the earlier player is closed. The old reader is
    // destroyed before `image` is assigned, because it was queued over those bytes and the
    // assignment may move them.
    Sonk9::FilePlayer* Open(Sonk9::FilePlayer::FileFormat format, const std::vector<uint8_t>& file, uint64_t readSize,
                            uint64_t bufferSize = sizeof(buffer))
    {
        if (reader)
            reader->Destroy();
        reader = zt::core::filesys::Stream::Create(8, buffer, bufferSize, readSize,
                                                   &zt::core::filesys::Stream::DefaultParser, nullptr);
        // EXPECT and not ASSERT, as a function that returns a value cannot use the ASSERT macros.
        EXPECT_NE(reader, nullptr);
        image = file;
        // Queued from the member copy, so the bytes outlive the caller's `file`, which is often a
        // temporary.
        EXPECT_NE(reader->QueueMemory(image.data(), image.size(), nullptr, nullptr), 0u);
        return Sonk9::FilePlayer::CreateWithReader(format, {}, reader);
    }
    // Services the player until its header is read (or it fails).
    static void AwaitHeader(Sonk9::FilePlayer* p)
    {
        // Running out of time is not reported here; callers check the state afterwards.
        for (testsupport::WaitBound bound; bound.Open() && p->State() == Sonk9::FilePlayer::kWaitingForHeader;) {
            p->Service();
            std::this_thread::sleep_for(std::chrono::microseconds(200));
        }
    }

    // Belongs to the fixture, not to the player: Close leaves it alive, and TearDown or the next
    // Open destroys it.
    zt::core::filesys::StreamReader* reader = nullptr;
    std::vector<uint8_t> image;
    // Shared by the readers of a test one after another, never by two at once.
    alignas(16) uint8_t buffer[65536];
};

TEST_F(Sonk9ReaderPlayerTest, AStereoAiffReadInBlocksPlaysLikeTheImage)
{
    std::vector<int16_t> pcm = Interleaved(9000, 2);
    Sonk9::FilePlayer* p = Open(Sonk9::FilePlayer::kAiff, nrtools::audiofiles::WriteAiff(pcm, 2, 48000.0), 2048);
    ASSERT_NE(p, nullptr);
    AwaitHeader(p);
    // 36000 bytes of samples do not fit the player's buffers at once, so it is playing but has not
    // yet queued the whole file.
    ASSERT_EQ(p->State(), Sonk9::FilePlayer::kPlaying);
    EXPECT_EQ(p->GetFormat().channels, 2);
    EXPECT_DOUBLE_EQ(p->Duration(), 9000.0 / 48000.0);
    // 9216 is 36 mixes, 216 outputs past the end of the 9000 frames; those must be silent and not
    // repeat old data.
    std::vector<float> left = Play(p, 4, 9216), right = {};
    for (int k = 0; k < 9000; ++k)
        ASSERT_EQ(left[size_t(k)], Scaled(float(pcm[2 * size_t(k)]))) << k;
    for (int k = 9000; k < 9216; ++k)
        ASSERT_EQ(left[size_t(k)], 0.0f) << k;
    EXPECT_EQ(p->State(), Sonk9::FilePlayer::kAllQueued);
    p->Close();
}

TEST_F(Sonk9ReaderPlayerTest, ThreeByteFramesSplitAcrossBlocksStayWhole)
{
    // 24-bit mono WAVE: 2048-byte blocks cut frames in two.
    std::vector<uint8_t> data;
    std::vector<int16_t> expected;
    for (int i = 0; i < 5000; ++i) {
        int16_t v = int16_t((i * 13) % 30000 - 15000);
        expected.push_back(v);
        // The lowest byte is dropped in playing. Should a block border shift the frames by a byte,
        // this 0x55 would land in the value and the comparison would fail.
        data.push_back(0x55);
        data.push_back(uint8_t(uint16_t(v) & 0xFF));
        data.push_back(uint8_t(uint16_t(v) >> 8));
    }
    std::vector<uint8_t> file = nrtools::audiofiles::WriteWave(1, 1, 48000, data);
    for (size_t i = 0; i + 22 <= file.size(); ++i)
        if (std::memcmp(file.data() + i, "fmt ", 4) == 0) {
            // Three bytes a frame. The samples begin at byte 44, so the first block ends on a
            // whole frame (2004 = 668 × 3), while the second holds 682 frames and 2 bytes, and the
            // third begins with the missing byte.
            file[i + 20] = 3;
            file[i + 21] = 0;
            break;
        }
    Sonk9::FilePlayer* p = Open(Sonk9::FilePlayer::kWave, file, 2048);
    ASSERT_NE(p, nullptr);
    AwaitHeader(p);
    EXPECT_EQ(p->State(), Sonk9::FilePlayer::kAllQueued); // four buffers hold it all
    EXPECT_DOUBLE_EQ(p->Duration(), 5000.0 / 48000.0);
    std::vector<float> centre = Play(p, 0, 5120);
    for (int k = 0; k < 5000; ++k)
        ASSERT_EQ(centre[size_t(k)], Scaled(float(expected[size_t(k)]))) << k;
    p->Close();
}

TEST_F(Sonk9ReaderPlayerTest, AnEmptyDataChunkBeforeALateHeaderEndIsPassedOver)
{
    std::vector<uint8_t> samples;
    for (int i = 0; i < 2000; ++i) {
        samples.push_back(uint8_t(i & 0xFF));
        samples.push_back(uint8_t((i >> 4) & 0x7F));
    }
    std::vector<uint8_t> file = nrtools::audiofiles::WriteWave(1, 1, 48000, samples);
    // After "fmt ": an empty "data" chunk and 5000 bytes of another chunk, so the real "data"
    // arrives in a later block than the empty one (the reader holds two blocks at a time).
    std::vector<uint8_t> extra{'d', 'a', 't', 'a', 0, 0, 0, 0, 'j', 'u', 'n', 'k', 0x88, 0x13, 0, 0};
    // The filler chunk's size bytes 0x88, 0x13 are 5000, low byte first. With the 16 bytes of the
    // two headers, 5016 bytes are put in.
    extra.resize(extra.size() + 5000, 0x20);
    // Guards the fixed offset: 12 bytes of RIFF header and 24 of "fmt " must come before "data",
    // or the insertion would cut a chunk in two.
    ASSERT_EQ(std::memcmp(file.data() + 36, "data", 4), 0);
    file.insert(file.begin() + 36, extra.begin(), extra.end());
    // The real "data" now starts at 36 + 5016 = 5052, in the third block. The buffer holds two, so
    // the player must give blocks back while it is still looking for the header's end.
    Sonk9::FilePlayer* p = Open(Sonk9::FilePlayer::kWave, file, 2048, 4096 + 64);
    ASSERT_NE(p, nullptr);
    AwaitHeader(p);
    // Either playing or all queued is fine here, depending on how far the reading got. The
    // duration shows that the 4000-byte chunk was used and not the empty one.
    EXPECT_NE(p->State(), Sonk9::FilePlayer::kFailed);
    EXPECT_DOUBLE_EQ(p->Duration(), 2000.0 / 48000.0);
    p->Close();
}

TEST_F(Sonk9ReaderPlayerTest, UnplayableHeadersFailAndClosingGivesBlocksBack)
{
    // Three channels: the header is whole but cannot play.
    Sonk9::FilePlayer* p = Open(Sonk9::FilePlayer::kAiff, nrtools::audiofiles::WriteAiff(Interleaved(3000, 3), 3, 48000.0), 2048);
    // With a reader the header is not there yet when the player is created, so creation succeeds
    // and the failure shows up later in the state.
    ASSERT_NE(p, nullptr);
    AwaitHeader(p);
    EXPECT_EQ(p->State(), Sonk9::FilePlayer::kFailed);
    EXPECT_EQ(p->Sound(), -1);
    // A failed player still has to be closed.
    p->Close();
    // No header within the staging area.
    p = Open(Sonk9::FilePlayer::kWave, std::vector<uint8_t>(20000, 'x'), 2048);
    ASSERT_NE(p, nullptr);
    AwaitHeader(p);
    EXPECT_EQ(p->State(), Sonk9::FilePlayer::kFailed);
    p->Close();
    // Closed while playing, holding a block part-used: the reader gets it back.
    p = Open(Sonk9::FilePlayer::kWave, nrtools::audiofiles::WriteWave(1, 1, 48000, std::vector<uint8_t>(60000, 1)), 4096);
    ASSERT_NE(p, nullptr);
    AwaitHeader(p);
    ASSERT_EQ(p->State(), Sonk9::FilePlayer::kPlaying);
    p->Close();
    // Takes and releases what the reader still delivers of the file until it has nothing left to
    // do. A block kept by the closed player would leave the reader busy until the time runs out.
    for (testsupport::WaitBound bound; bound.Open();) {
        while (zt::core::filesys::StreamBlock* b = reader->AcquireBlock())
            reader->ReleaseBlock(b);
        if (reader->IsIdle())
            break;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    EXPECT_TRUE(reader->IsIdle());
}

// A stereo 48 kHz layer III file of two sines (of periods no unit length repeats), and its channels decoded straight through.
struct MpegFile {
    std::vector<uint8_t> bytes;
    // Number of frames written; each holds 1152 samples for each channel, which sets both the
    // duration and the size of the decoded copies.
    size_t frames = 0;
    std::vector<float> left, right;
};

// The expected output comes from the library's own decoder, so the tests compare the player with a
// straight decode and the encoder's loss plays no part. Different frequencies keep the two
// channels apart.
MpegFile StereoMpeg(size_t samples)
{
    std::vector<std::vector<float>> pcm(2, std::vector<float>(samples));
    for (size_t i = 0; i < samples; ++i) {
        pcm[0][i] = float(0.4 * std::sin(2 * M_PI * 440.0 * double(i) / 48000.0));
        pcm[1][i] = float(0.3 * std::sin(2 * M_PI * 1003.0 * double(i) / 48000.0));
    }
    nrtools::layer3::Mp3WriterSettings settings;
    settings.encoder.channels = 2;
    // Index 1 is 48000 Hz for MPEG-1; the same index gives 24000 Hz with version 2 further down.
    settings.encoder.sampleRateIndex = 1;
    nrtools::layer3::Mp3Stream stream = nrtools::layer3::WriteMp3Frames(pcm, settings);
    MpegFile f;
    f.bytes = stream.bytes;
    f.frames = stream.frameOffsets.size();
    Sonk9::MpegDecoder d;
    EXPECT_EQ(d.SetPacket(f.bytes.data(), int32_t(f.bytes.size()), -1), 0);
    f.left.assign(f.frames * 1152, 0.0f);
    f.right.assign(f.frames * 1152, 0.0f);
    size_t position = 0;
    for (;;) {
        float* at[2] = {f.left.data() + position, f.right.data() + position};
        d.droppedLast = 0;
        // Deliver's count includes the dropped samples, so they are taken off to get the number
        // really written. A result under 1000 means the data is over.
        int written = d.Deliver(at, 1000) - d.droppedLast;
        position += size_t(written);
        if (written < 1000)
            break;
    }
    // Cut to what was decoded, so that no zero fill is taken for expected samples.
    f.left.resize(position);
    f.right.resize(position);
    return f;
}

// Multiplied in double and rounded to float once.
float OutputScale(float v) { return static_cast<float>(static_cast<double>(v) * static_cast<double>(0.0000305f)); }

// Where `heard` (output scale) holds `want` (16-bit scale) for `length` samples, or -1.
int FindRun(const std::vector<float>& heard, const std::vector<float>& want, size_t from, size_t length)
{
    // The player may start the decoded sound some samples away from the straight decode, so the
    // first 4000 offsets are tried and the first match wins. A window that would run past the end
    // of `heard` is not tried.
    for (size_t offset = 0; offset + length <= heard.size() && offset < 4000; ++offset) {
        bool same = true;
        // The tolerance is about 1/30 of a 16-bit step, and the inner loop stops at the first
        // sample outside it.
        for (size_t i = 0; i < length && same; ++i)
            same = std::fabs(heard[offset + i] - OutputScale(want[from + i])) <= 1e-6f;
        if (same)
            return int(offset);
    }
    return -1;
}

// A filter stage that halves what its chain gives, and counts how often it was destroyed.
int g_filterDestroyed = 0;
int HalveProcess(Sonk9::Stage* stage, int count, float* scratch, float* output, int member)
{
    // The chain is pulled: the next stage fills `output` first, then the samples are halved in
    // place. It may give fewer than `count`; just those are touched, and the same number is passed
    // back.
    int n = stage->next->process(stage->next, count, scratch, output, member);
    for (int i = 0; i < n; ++i)
        output[i] *= 0.5f;
    return n;
}
void HalveDestroy(Sonk9::Stage*) { ++g_filterDestroyed; }

TEST_F(Sonk9FilePlayerTest, AnMpegFilePlaysFrameByFrameWithBothChannelsAndACallersFilter)
{
    MpegFile f = StereoMpeg(48000 / 2);
    // An ID3v2 tag before the frames, junk between two frames and a "TAG" trailer change nothing.
    std::vector<uint8_t> file{'I', 'D', '3', 3, 0, 0, 0, 0, 0, 20};
    // The tag's size field says 20, which does not count its own 10-byte header, so the frames
    // start at byte 30.
    file.resize(30, 0xAB);
    file.insert(file.end(), f.bytes.begin(), f.bytes.end());
    file.insert(file.end(), {'T', 'A', 'G', 'x', 'y'});
    Sonk9::FilePlayer* p = Sonk9::FilePlayer::Create(Sonk9::FilePlayer::kMpeg, {}, file.data(), uint32_t(file.size()));
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(p->GetFormat().sampleRate, 48000);
    EXPECT_EQ(p->GetFormat().channels, 2);
    EXPECT_EQ(p->GetFormat().codec, 16);
    // Whole frames count, so the duration is a little longer than the half second encoded.
    EXPECT_DOUBLE_EQ(p->Duration(), double(f.frames * 1152) / 48000.0);

    std::vector<float> left, right;
    // Written out instead of calling Play, because both outputs have to come from the same mixes
    // to be compared in step.
    while (left.size() < 12000) {
        p->Service();
        Sonk9::UpdateVoices();
        auto out = Mix(256);
        Sonk9::DispatchNotifications();
        left.insert(left.end(), out[4].begin(), out[4].end());
        right.insert(right.end(), out[1].begin(), out[1].end());
    }
    // Searching from decoded sample 2000 leaves room for the player to have started before or
    // after it. 6000 samples in a row rule out a chance match.
    int at = FindRun(left, f.left, 2000, 6000);
    ASSERT_GE(at, 0);
    EXPECT_EQ(FindRun(right, f.right, 2000, 6000), at); // member 1 plays the second channel in step
    EXPECT_GT(p->Position(), 0.2);

    // The caller's filter joins both member chains and halves what follows.
    g_filterDestroyed = 0;
    ASSERT_TRUE(p->AddFilter(sizeof(Sonk9::Stage), 100, &HalveProcess, &HalveDestroy));
    // A filter cannot take the place of the source in the chain. The refused call must not add to
    // the destroy count checked at the end either.
    EXPECT_FALSE(p->AddFilter(sizeof(Sonk9::Stage), Sonk9::kOrderSource, &HalveProcess, &HalveDestroy));
    // Index that the first output of the next mix would have in `left`.
    size_t mark = left.size();
    p->Service();
    Sonk9::UpdateVoices();
    auto out = Mix(256);
    Sonk9::DispatchNotifications();
    // Example: with at = 1500, output 1500 held decoded sample 2000, so each later output is 500
    // ahead of its index.
    size_t k = mark + 100 + 2000 - size_t(at); // heard index i holds decoded sample i - at + 2000
    EXPECT_NEAR(out[4][100], OutputScale(f.left[k]) * 0.5f, 1e-6f);
    EXPECT_NEAR(out[1][100], OutputScale(f.right[k]) * 0.5f, 1e-6f);
    p->Close();
    // One filter stage was made for each of the two members, and closing the player destroys both.
    EXPECT_EQ(g_filterDestroyed, 2);
}

TEST_F(Sonk9FilePlayerTest, MpegInWaveWrappersPlaysOnlyWithFormatTag85)
{
    MpegFile f = StereoMpeg(4096);
    // 85 is the WAVE tag for MPEG layer III and 1 is plain PCM. The same frames under tag 1 must
    // be refused, not searched for.
    for (uint16_t tag : {uint16_t(85), uint16_t(1)}) {
        std::vector<uint8_t> file = nrtools::audiofiles::WriteWave(tag, 2, 48000, f.bytes);
        Sonk9::FilePlayer* p = Sonk9::FilePlayer::Create(Sonk9::FilePlayer::kMpeg, {}, file.data(), uint32_t(file.size()));
        if (tag != 85) {
            EXPECT_EQ(p, nullptr);
            continue;
        }
        ASSERT_NE(p, nullptr);
        EXPECT_DOUBLE_EQ(p->Duration(), double(f.frames * 1152) / 48000.0);
        p->Close();
    }
    // MPEG-2 frames at 24 kHz: 576 samples each, every frame found.
    {
        std::vector<std::vector<float>> pcm(1, std::vector<float>(24000 / 4, 0.1f));
        nrtools::layer3::Mp3WriterSettings settings;
        settings.encoder.version = 2;
        settings.encoder.channels = 1;
        settings.encoder.sampleRateIndex = 1;
        nrtools::layer3::Mp3Stream lsf = nrtools::layer3::WriteMp3Frames(pcm, settings);
        Sonk9::FilePlayer* p =
            Sonk9::FilePlayer::Create(Sonk9::FilePlayer::kMpeg, {}, lsf.bytes.data(), uint32_t(lsf.bytes.size()));
        ASSERT_NE(p, nullptr);
        EXPECT_EQ(p->GetFormat().sampleRate, 24000);
        EXPECT_EQ(p->GetFormat().channels, 1);
        EXPECT_DOUBLE_EQ(p->Duration(), double(lsf.frameOffsets.size() * 576) / 24000.0);
        p->Close();
    }
    // A file whose first frame (mono, layer II) the decoder refuses, so that its stream begins
    // with the stereo frames after it: the mono sound plays the first channel.
    {
        std::vector<std::vector<float>> mono(1, std::vector<float>(4096, 0.2f));
        nrtools::layer3::Mp3WriterSettings settings;
        settings.encoder.channels = 1;
        settings.encoder.sampleRateIndex = 1;
        nrtools::layer3::Mp3Stream m = nrtools::layer3::WriteMp3Frames(mono, settings);
        // Keeps the first frame alone, up to where the second begins.
        std::vector<uint8_t> file(m.bytes.begin(), m.bytes.begin() + long(m.frameOffsets[1]));
        // Changes the two layer bits of the header from 01 (layer III) to 10 (layer II): 0xFB
        // becomes 0xFD. The header still reads as a valid mono frame, which is where the format's
        // channel count comes from.
        file[1] = uint8_t((file[1] & ~0x06) | 0x04); // layer II
        file.insert(file.end(), f.bytes.begin(), f.bytes.end());
        Sonk9::FilePlayer* p = Sonk9::FilePlayer::Create(Sonk9::FilePlayer::kMpeg, {}, file.data(), uint32_t(file.size()));
        ASSERT_NE(p, nullptr);
        EXPECT_EQ(p->GetFormat().channels, 1);
        std::vector<float> centre;
        while (centre.size() < 6000) {
            p->Service();
            Sonk9::UpdateVoices();
            auto out = Mix(256);
            Sonk9::DispatchNotifications();
            centre.insert(centre.end(), out[0].begin(), out[0].end());
        }
        // A mono sound fed by stereo frames must give the left channel alone, not a mix of the
        // two.
        EXPECT_GE(FindRun(centre, f.left, 1000, 2000), 0);
        p->Close();
    }
    // Nothing but junk and a cut frame: no file.
    std::vector<uint8_t> junk(3000, 0x11);
    // The last 100 bytes start with a valid frame header, but the frame it announces does not fit
    // in what follows.
    junk.insert(junk.end(), f.bytes.begin(), f.bytes.begin() + 100);
    EXPECT_EQ(Sonk9::FilePlayer::Create(Sonk9::FilePlayer::kMpeg, {}, junk.data(), uint32_t(junk.size())), nullptr);
}

} // namespace
