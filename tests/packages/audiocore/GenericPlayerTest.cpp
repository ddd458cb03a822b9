// GenericPlayer rendered offline: AIFF and MP3 files written by the tools play from memory and
// from disc through the format registry, back to back, with their lengths published (-1 when the
// format does not know it), and requests beyond the table or without a usable format finish
// silently.
#include "AudioTestSupport.h"
#include "formats/audio/files/AudioFileWriter.h"
#include "formats/audio/layer3/Mp3FrameWriter.h"
#include "packages/audiocore/StreamPool.h"
#include "packages/audiocore/decoders/layer3/Mp3FrameDecoder.h"
#include "packages/audiocore/decoders/pcm/PcmDecoder.h"
#include "packages/audiocore/players/GenericFormats.h"
#include "packages/audiocore/players/GenericPlayer.h"
#include "packages/zt/filesys/DiskDriver.h"
#include "packages/zt/filesys/Manager.h"
#include "packages/zt/filesys/Stream.h"
#include "tests/support/WaitBound.h"

#include <chrono>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <thread>
#include <unistd.h>

using namespace zt::audio::core;
namespace af = nrtools::audiofiles;

namespace {

// Interleaved stereo 16-bit samples: channel 0 counts up from `base`, channel 1 is its negative.
std::vector<int16_t> Ramp(int frames, int base)
{
    // With base 100, frame 3 is the pair 103 and -103. Unique values show dropped, repeated or
    // swapped samples, as long as base + frames stays within 16 bits.
    std::vector<int16_t> v;
    for (int i = 0; i < frames; ++i) {
        v.push_back(int16_t(base + i));
        v.push_back(int16_t(-(base + i)));
    }
    return v;
}

class GenericPlayerTest : public audiotest::AudioCoreTest {
protected:
    // Playing needs both registries: the format recognises the data and names a decoder id, and
    // the decoder registry supplies the decoder for it. The context comes last, once the system is
    // complete.
    void SetUp() override
    {
        AudioCoreTest::SetUp();
        system->RegisterBuiltInPlugIns();
        system->GetPlugInRegistry()->Register(GenericPlayer::GetDescriptor());
        DecoderRegistry* decoders = system->GetDecoderRegistry();
        ASSERT_NE(decoders, nullptr);
        decoders->Register(PcmDecoder::GetP6B0());
        decoders->Register(Mp3FrameDecoder::GetDescriptor());
        GenericFormatRegistry* formats = GenericFormatRegistry::GetInstance(system);
        ASSERT_NE(formats, nullptr);
        ASSERT_TRUE(formats->RegisterFormat(AiffFormat::GetFormatDesc()));
        ASSERT_TRUE(formats->RegisterFormat(Mp3Format::GetFormatDesc()));
        context = NewContext();
    }
    // Works from the users down to the resources: first the voice, then the pool it may stream
    // from, then the contexts and the system. The disc folder goes last, when no stream can still
    // be reading from it.
    void TearDown() override
    {
        if (voice) {
            Voice::Destroy(voice);
            system->ProcessFrame();
        }
        if (pool) {
            pool->Release();
            // Releasing the pool does not end it at once, so frames are processed until its id is
            // no longer found. The wait is bounded, so a pool that stays alive cannot hang the
            // run.
            for (testsupport::WaitBound bound; bound.Open() && StreamPool::Find(poolId) == pool;) {
                system->ProcessFrame();
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            }
        }
        FreeContexts();
        AudioCoreTest::TearDown();
        // The root is set only by UseDisc, so tests that play from memory delete nothing. The
        // error code form keeps a failed removal from throwing.
        if (!root.empty()) {
            std::error_code ec;
            std::filesystem::remove_all(root, ec);
        }
    }
    // The size of the request table is the constructor argument, passed by address, so it is kept
    // in a fixture member.
    void MakeVoice(float maxRequests)
    {
        requests = maxRequests;
        PlugInSpec spec{&requests, GenericPlayer::GetDescriptor(), 2};
        PlugIn** instances = nullptr;
        voice = Voice::Create(10, 1, &spec, &instances, system);
        ASSERT_NE(voice, nullptr);
        player = instances[0];
    }
    // Plays from memory. The parameters carry only a pointer to the bytes, so the tests keep the
    // file alive while it plays. The player writes the new handle into the same structure.
    float PlayResident(const std::vector<uint8_t>& file, double startTime = 0.0)
    {
        GenericPlayer::PlayParams p;
        p.startTime = startTime;
        p.ramData = file.data();
        p.assetSize = double(file.size());
        EXPECT_TRUE(player->SendEvent(GenericPlayer::EVENT_PLAY, &p));
        return p.requestHandle;
    }
    // Plays from disc through the pool named by poolId, so UseDisc must have run before.
    float PlayStreamed(const char* path)
    {
        GenericPlayer::PlayParams p;
        p.streamFilePath = path;
        p.streamPoolGuid = poolId;
        EXPECT_TRUE(player->SendEvent(GenericPlayer::EVENT_PLAY, &p));
        return p.requestHandle;
    }
    bool Done(float handle)
    {
        GenericPlayer::IsRequestDoneParams q;
        q.requestHandle = handle;
        player->SendEvent(GenericPlayer::EVENT_ISREQUESTDONE, &q);
        return q.isRequestDone != 0;
    }
    // Starts from 0, so a query that wrote nothing would not match a real handle, as these start
    // at 1.
    float CurrentRequest()
    {
        float v = 0.0f;
        player->GetAttributeFloat(GenericPlayer::ATTRIBUTE_GETCURRENTREQUEST, &v);
        return v;
    }
    double Attribute(int index)
    {
        double v = 0.0;
        player->GetAttributeDouble(index, &v);
        return v;
    }
    // One frame; both channels' 256 output samples appended (zeros when the voice gave nothing).
    void Frame(std::vector<float>& left, std::vector<float>& right)
    {
        // Frames without output are stored as zeros, so an index into the vectors is also the
        // sample's position since they were last cleared. The checks on start times depend on
        // that.
        const bool produced = MixOneFrame(context) == 1;
        for (int i = 0; i < kFrameSamples; ++i) {
            left.push_back(produced ? context->current->Channel(0)[i] : 0.0f);
            right.push_back(produced ? context->current->Channel(1)[i] : 0.0f);
        }
    }
    // Gives each run its own folder, makes it the root of the disc driver, points the search path
    // at the drive and creates the pool for PlayStreamed.
    void UseDisc()
    {
        root = (std::filesystem::temp_directory_path() /
                ("nightrun-genericplayer-" + std::to_string(::getpid()) + "-" + std::to_string(rand())))
                   .string();
        std::filesystem::create_directories(root);
        ASSERT_TRUE(zt::core::filesys::DiskDriver::Instance().SetRoot(root.c_str()));
        ASSERT_TRUE(zt::core::filesystem::Manager::Get()->SetSearchPath("C:"));
        pool = StreamPool::Create(poolId, 2, 65536, 4, system, nullptr);
        ASSERT_NE(pool, nullptr);
    }
    void WriteFile(const std::string& name, const std::vector<uint8_t>& bytes)
    {
        std::ofstream out(std::filesystem::path(root) / name, std::ios::binary);
        out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    }
    // True while at least one of the pool's streams has a read under way. The streamed test waits
    // on this before each frame.
    bool Reading()
    {
        for (int i = 0; i < pool->SlotCount(); ++i)
            if (pool->Slot(i)->reader->GetStreamState() == zt::core::filesys::Stream::kReading)
                return true;
        return false;
    }

    MixContext* context = nullptr;
    Voice* voice = nullptr;
    PlugIn* player = nullptr;
    float requests = 1.0f;
    StreamPool* pool = nullptr;
    uint32_t poolId = 0x47504C31;
    std::string root;
};

void ExpectRamp(const std::vector<float>& left, const std::vector<float>& right, size_t at, int frames, int base,
                const char* what)
{
    // The length is checked first, because the loop indexes both vectors without further tests.
    ASSERT_GE(left.size(), at + size_t(frames)) << what;
    for (int i = 0; i < frames; ++i) {
        ASSERT_FLOAT_EQ(left[at + size_t(i)], float(base + i) / 32768.0f) << what << " frame " << i;
        ASSERT_FLOAT_EQ(right[at + size_t(i)], -float(base + i) / 32768.0f) << what << " frame " << i;
    }
}

TEST_F(GenericPlayerTest, ResidentAiffPlaysItsSamplesAndPublishesPositionAndLength)
{
    MakeVoice(1);
    const std::vector<uint8_t> file = af::WriteAiff(Ramp(1000, 100), 2, 48000.0);
    const float h = PlayResident(file);
    // Handles count up from 1 in a new player.
    EXPECT_EQ(h, 1.0f);
    std::vector<float> left, right;
    Frame(left, right);
    EXPECT_FALSE(Done(h));
    Frame(left, right);
    EXPECT_FLOAT_EQ(CurrentRequest(), h);
    EXPECT_DOUBLE_EQ(Attribute(GenericPlayer::ATTRIBUTE_GETSAMPLELENGTH), 1000.0 / 48000.0);
    // After two frames the position is 256 samples: it tells where the latest frame began, not
    // where it ended.
    EXPECT_DOUBLE_EQ(Attribute(GenericPlayer::ATTRIBUTE_GETSAMPLEPOSITION), 256.0 / 48000.0);
    for (int f = 0; f < 4; ++f)
        Frame(left, right);
    ExpectRamp(left, right, 0, 1000, 100, "resident");
    // Six frames give 1536 samples, so the 536 behind the ramp show that nothing is repeated or
    // left over.
    for (size_t i = 1000; i < left.size(); ++i)
        ASSERT_EQ(left[i], 0.0f) << i;
    EXPECT_TRUE(Done(h));
    // With no request playing the length is 0, which differs from the -1 of an unknown length.
    EXPECT_EQ(Attribute(GenericPlayer::ATTRIBUTE_GETSAMPLELENGTH), 0.0);
}

TEST_F(GenericPlayerTest, RequestsPlayBackToBackAndAStartTimeDelaysToTheSample)
{
    MakeVoice(3);
    const std::vector<uint8_t> a = af::WriteAiff(Ramp(300, 1000), 2, 48000.0);
    const std::vector<uint8_t> b = af::WriteAiff(Ramp(200, 5000), 2, 48000.0);
    const std::vector<uint8_t> c = af::WriteAiff(Ramp(100, 9000), 2, 48000.0);
    // The stream clock is set to 0 so that a start time in seconds maps directly onto an index in
    // the output.
    system->streamTime = 0.0;
    PlayResident(a);
    PlayResident(b);
    // The third starts at sample 1100 of the stream, well after the first two have ended.
    const float hc = PlayResident(c, 1100.0 / 48000.0);
    std::vector<float> left, right;
    for (int f = 0; f < 6; ++f)
        Frame(left, right);
    ExpectRamp(left, right, 0, 300, 1000, "first");
    // The second sound begins 44 samples into the second frame, 300 - 256, so the player has to
    // change requests in the middle of a frame.
    ExpectRamp(left, right, 300, 200, 5000, "second, right after the first");
    for (size_t i = 500; i < 1100; ++i)
        ASSERT_EQ(left[i], 0.0f) << i;
    // Sample 1100 lies 76 samples into the fifth frame, which begins at 1024. Starting at a frame
    // boundary instead would fail here.
    ExpectRamp(left, right, 1100, 100, 9000, "third, at its start time");
    for (size_t i = 1200; i < left.size(); ++i)
        ASSERT_EQ(left[i], 0.0f) << i;
    EXPECT_TRUE(Done(hc));
}

TEST_F(GenericPlayerTest, APlayBeyondTheTableGetsAHandleButNeverPlays)
{
    MakeVoice(1);
    const std::vector<uint8_t> a = af::WriteAiff(Ramp(600, 100), 2, 48000.0);
    const std::vector<uint8_t> b = af::WriteAiff(Ramp(600, 8000), 2, 48000.0);
    const float ha = PlayResident(a);
    const float hb = PlayResident(b); // the one request slot is still held by the first
    // Even a play that finds no free slot uses up a handle, so the caller always has something to
    // ask about.
    EXPECT_EQ(hb, ha + 1.0f);
    std::vector<float> left, right;
    for (int f = 0; f < 8; ++f)
        Frame(left, right);
    ExpectRamp(left, right, 0, 600, 100, "first");
    // Eight frames reach sample 2048. Had the second play merely been queued, it would appear from
    // sample 600.
    for (size_t i = 600; i < left.size(); ++i)
        ASSERT_EQ(left[i], 0.0f) << i;
    EXPECT_TRUE(Done(ha));
    EXPECT_TRUE(Done(hb));
    // The slot is free again: a new play is accepted and plays.
    PlayResident(b);
    // Emptying the vectors puts the new sound at index 0 again.
    left.clear();
    right.clear();
    for (int f = 0; f < 4; ++f)
        Frame(left, right);
    ExpectRamp(left, right, 0, 600, 8000, "after the slot came free");
}

TEST_F(GenericPlayerTest, UnknownLengthPublishesMinusOneAndEndsWithTheData)
{
    MakeVoice(1);
    nrtools::layer3::Mp3WriterSettings ws;
    ws.encoder.sampleRateIndex = 1; // 48000 Hz
    std::vector<std::vector<float>> pcm(2, std::vector<float>(1152 * 6));
    for (size_t i = 0; i < pcm[0].size(); ++i)
        pcm[0][i] = pcm[1][i] = float(0.3 * std::sin(0.05 * double(i)));
    const nrtools::layer3::Mp3Stream stream = nrtools::layer3::WriteMp3Frames(pcm, ws);
    const std::vector<uint8_t> file = af::WriteMp3File(stream.bytes, 64);
    const size_t frames = stream.frameOffsets.size();
    const float h = PlayResident(file);
    std::vector<float> left, right;
    Frame(left, right);
    Frame(left, right);
    EXPECT_FLOAT_EQ(CurrentRequest(), h);
    EXPECT_EQ(Attribute(GenericPlayer::ATTRIBUTE_GETSAMPLELENGTH), -1.0);
    EXPECT_FALSE(Done(h));
    int guard = 0;
    // 200 frames are 51200 samples, far more than this short file holds, so the limit is reached
    // only if the request never ends.
    while (!Done(h) && guard++ < 200)
        Frame(left, right);
    ASSERT_TRUE(Done(h));
    // Every frame's samples came out, and no more.
    size_t last = 0;
    double energy = 0.0;
    // Finds the last sample that is not zero and sums the power up to the end; the zeros behind
    // the sound add nothing.
    for (size_t i = 0; i < left.size(); ++i) {
        if (left[i] != 0.0f)
            last = i;
        energy += double(left[i]) * double(left[i]);
    }
    EXPECT_LT(last, frames * 1152);
    // Together the two bounds place the last sound inside the final MP3 frame, so neither a lost
    // frame nor an extra one would pass.
    EXPECT_GT(last, frames * 1152 - 1152);
    // The floor of 0.02 lies well under 0.3 x 0.3 / 2 = 0.045, leaving room for what lossy coding
    // changes while still ruling out near silence.
    EXPECT_GT(energy / double(last), 0.02); // a sine of amplitude 0.3 has power 0.045
    EXPECT_EQ(left, right);
}

TEST_F(GenericPlayerTest, DataNoFormatKnowsAndAiffWithoutSixteenBitsFinishSilently)
{
    MakeVoice(3);
    // 5000 bytes are more than the 4096-byte identification window, so the formats can reject this
    // data for good instead of asking for more.
    std::vector<uint8_t> junk(5000);
    for (size_t i = 0; i < junk.size(); ++i)
        junk[i] = uint8_t(i * 7 + 3);
    const std::vector<uint8_t> eightBit = af::WriteAiff(Ramp(300, 100), 2, 48000.0, 8);
    const std::vector<uint8_t> good = af::WriteAiff(Ramp(300, 100), 2, 48000.0);
    const float h1 = PlayResident(junk);
    const float h2 = PlayResident(eightBit);
    const float h3 = PlayResident(good);
    std::vector<float> left, right;
    for (int f = 0; f < 4; ++f)
        Frame(left, right);
    // The two unplayable requests take no time at all: the third starts at sample 0, not one or
    // two frames later.
    ExpectRamp(left, right, 0, 300, 100, "the playable one after two silent ones");
    EXPECT_TRUE(Done(h1));
    EXPECT_TRUE(Done(h2));
    EXPECT_TRUE(Done(h3));
}

TEST_F(GenericPlayerTest, StopRampsOutAndResidentDataCountsAsFullyBuffered)
{
    MakeVoice(2);
    std::vector<int16_t> loud(2 * 4000, 16384); // 0.5 on both channels
    const std::vector<uint8_t> file = af::WriteAiff(loud, 2, 48000.0);
    const float h = PlayResident(file);
    std::vector<float> left, right;
    Frame(left, right);
    GenericPlayer::GetRequestBufferedParams q;
    q.requestHandle = h;
    player->SendEvent(GenericPlayer::EVENT_GETREQUESTBUFFERED, &q);
    // The count covers the whole file with its header, not just the part played so far, as data in
    // memory is handed over in one go.
    EXPECT_EQ(q.streamBytesBuffered, float(file.size())) << "every byte handed to the format";
    EXPECT_EQ(q.isFullyBuffered, 1u);
    // The level just before the stop is 0.5, which is where the ramp has to begin.
    EXPECT_FLOAT_EQ(left.back(), 0.5f);
    player->SendEvent(GenericPlayer::EVENT_STOP, nullptr);
    left.clear();
    right.clear();
    Frame(left, right);
    // The fade takes 16 samples: the first is 0.5 x 15 / 16 = 0.46875 and the last is 0. Cutting
    // straight to zero would click.
    for (int i = 0; i < 16; ++i)
        ASSERT_NEAR(left[size_t(i)], 0.5f * float(15 - i) / 16.0f, 1e-6f) << i;
    for (int f = 0; f < 2; ++f)
        Frame(left, right);
    for (size_t i = 16; i < left.size(); ++i)
        ASSERT_EQ(left[i], 0.0f) << i;
    EXPECT_TRUE(Done(h));
}

TEST_F(GenericPlayerTest, ExpelModeDieReleasesTheVoiceWhenItsRequestEnds)
{
    MakeVoice(1);
    const std::vector<uint8_t> file = af::WriteAiff(Ramp(300, 100), 2, 48000.0);
    // The parameters are filled in here because PlayResident leaves the expel mode at its default.
    GenericPlayer::PlayParams p;
    p.ramData = file.data();
    p.assetSize = double(file.size());
    p.expelMode = float(GenericPlayer::EXPELMODE_DIE);
    ASSERT_TRUE(player->SendEvent(GenericPlayer::EVENT_PLAY, &p));
    std::vector<float> left, right;
    Frame(left, right);
    EXPECT_EQ(voice->state, kVoicePlaying) << "the request plays through first";
    ExpectRamp(left, right, 0, 256, 100, "before the end");
    // The 300 samples end 44 samples into the second frame. The third frame gives the player time
    // to notice the end and let the voice go.
    Frame(left, right);
    Frame(left, right);
    EXPECT_NE(voice->state, kVoicePlaying);
}

TEST_F(GenericPlayerTest, ModifyStartTimeMovesAPlayThatHasNotStarted)
{
    MakeVoice(1);
    const std::vector<uint8_t> file = af::WriteAiff(Ramp(100, 100), 2, 48000.0);
    system->streamTime = 0.0;
    // 10 seconds is sample 480000, so nothing would be heard in this test without the change.
    const float h = PlayResident(file, 10.0); // far ahead
    std::vector<float> left, right;
    Frame(left, right);
    GenericPlayer::ModifyStartTimeParams m;
    // One frame has passed, so sample 700 is still ahead, in the third frame. The new time is
    // absolute on the stream clock, not a delay from now.
    m.startTime = 700.0 / 48000.0;
    m.requestHandle = h;
    ASSERT_TRUE(player->SendEvent(GenericPlayer::EVENT_MODIFYSTARTTIME, &m));
    for (int f = 0; f < 4; ++f)
        Frame(left, right);
    for (size_t i = 0; i < 700; ++i)
        ASSERT_EQ(left[i], 0.0f) << i;
    ExpectRamp(left, right, 700, 100, 100, "at the modified start time");
    EXPECT_TRUE(Done(h));
}

TEST_F(GenericPlayerTest, StreamedAiffPlaysAndAMissingFileFinishesSilently)
{
    UseDisc();
    MakeVoice(2);
    // The ramp starts at 10 and not 0, because the loop below takes the first nonzero sample as
    // the start of the sound.
    WriteFile("tone.aif", af::WriteAiff(Ramp(5000, 10), 2, 48000.0));
    // The absent file is requested first, so the tone can play only if the failed request gets out
    // of its way.
    const float missing = PlayStreamed("absent.aif");
    const float h = PlayStreamed("tone.aif");
    std::vector<float> left, right;
    bool started = false;
    std::vector<float> l, r;
    for (int f = 0; f < 400 && l.size() < 5000; ++f) {
        // Offline frames render much faster than real time, so each waits until no read is under
        // way. Otherwise the mixer would outrun the disc and cause underruns that playback would
        // not have.
        for (testsupport::WaitBound bound; bound.Open() && Reading();)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        left.clear();
        right.clear();
        Frame(left, right);
        for (size_t i = 0; i < left.size(); ++i) {
            started = started || left[i] != 0.0f;
            // From the first sound on, zeros are kept as well, so a gap shifts the ramp and is
            // caught by the comparison.
            if (started) {
                l.push_back(left[i]);
                r.push_back(right[i]);
            }
        }
        if (started) {
            GenericPlayer::GetRequestBufferedParams q;
            q.requestHandle = h;
            player->SendEvent(GenericPlayer::EVENT_GETREQUESTBUFFERED, &q);
            // The bound is the size of the file: 5000 frames of 4 bytes and the 54-byte header,
            // 20054 bytes.
            EXPECT_LE(q.streamBytesBuffered, 5000.0f * 4 + 54);
        }
    }
    EXPECT_TRUE(Done(missing));
    // Streamed blocks hold 2048 / 4 = 512 frames; underruns would show as zeros inside the run.
    ExpectRamp(l, r, 0, 5000, 10, "streamed");
    // The loop above stops as soon as 5000 samples are collected, so a few more frames let the
    // player see the end of the data and mark the request done.
    for (int f = 0; f < 3; ++f)
        Frame(left, right);
    EXPECT_TRUE(Done(h));
}

} // namespace
