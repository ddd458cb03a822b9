// The music through the real audio core, headless: a map and a stream file written by the tools,
// the player's map switch with a stream buffer of the streaming manager, the map's event that
// starts its track, and the "Music Submix" whose level meter hears the stream while the track
// plays; stopping the music gives the buffer back.
#include "support/WavSamples.h"
#include "demo/DemoAudio.h"
#include "formats/audio/XasPacker.h"
#include "formats/music/MusicMapWriter.h"
#include "formats/music/MusicStreamWriter.h"
#include "game/audio/Banks.h"
#include "game/audio/QvXSound.h"
#include "game/audio/ZTAudioCoreWrapper.h"
#include "game/audio/music/MusicPlayback.h"
#include "game/audio/objects/DMixIO.h"
#include "game/audio/objects/SndTypeInfo.h"
#include "game/core/file/bFile.h"
#include "host/SoundOutput.h"
#include "packages/audiolibs/music/Path.h"
#include "packages/zt/filesys/DiskDriver.h"
#include "tests/support/WaitBound.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

namespace musicsubmixtest {

namespace fs = std::filesystem;
using namespace Sound;

// Runs the music player against a real audio core whose output device is a clock, first with a map
// and stream built here and then with the demo content. Each fixture writes the stream to a
// temporary disk root, hands the map over from memory through a map provider, and creates the
// sound system only after the device factory is in place. A test then plays the part of the game
// loop: it requests a map, posts an event, and steps time, parameters and processing until the
// level meter responds. The second test also renders to a WAV and looks for the tone in its
// samples. Streaming pools are torn down before the core in both.
const SndTypeInfo kSubmixPlaybackType{SndObjectCode(0, 6, 1), "SFXCTL_MusicPlayback", nullptr, nullptr};
const SndTypeInfo kSubmixPlayerType{SndObjectCode(0, 0, 1), "SFXOBJ_MusicPlayer", nullptr, nullptr};
constexpr uint32_t kSubmixSong = 0x08000010;

// The factory is a plain function pointer and cannot carry state, so a device that needs settings
// must take them from a global, as the WAV device further down does.
host::SoundDevice* MusicSubmixDevice() { return host::CreateClockSoundDevice(host::ClockSoundDeviceOptions()); }

// The provider is a plain function too; the global is how it reaches the image that SetUp builds,
// and it keeps those bytes alive while a player uses them.
std::vector<uint8_t> gSubmixMap;

// Answers for map 3 only. Refusing the other numbers is what leaves the player with a mask of
// exactly 0x8.
bool RaceMapOnly(int map, SFXOBJ_MusicPlayer::MapConfig* out)
{
    if (map != 3)
        return false;
    out->image = gSubmixMap;
    out->stream = "race.mus";
    return true;
}

// A streamed 'Xas1' tone of `frames` samples at 48 kHz, a quarter of full scale.
nrtools::SampleFile SubmixTone(uint32_t frames)
{
    nrtools::SampleSpec spec;
    spec.storage = 1;
    nrtools::SampleBlock block;
    block.frames = frames;
    int run = 0;
    // Rounds up to whole blocks of 128 samples, so a partial last block is still written: 96000
    // samples make 750 blocks, and 96001 would make 751.
    for (uint32_t p = 0; p < (frames + 127) / 128; ++p) {
        std::array<nrtools::XasSubBlock, 4> subs;
        for (auto& sb : subs) {
            // The sign flips with each sub-block and the counter runs on across blocks. A
            // sub-block is 128 / 4 = 32 samples, so a full cycle is 64 samples, or 750 Hz at 48
            // kHz. The level is 2 * 4096 = 8192 of 32768.
            const int v = run++ % 2 == 0 ? 2 : -2;
            sb.sample0 = sb.sample1 = int16_t(v * 4096);
            sb.codes.fill(int8_t(v));
        }
        const auto bytes = nrtools::PackXasBlock(subs);
        block.payload.insert(block.payload.end(), bytes.begin(), bytes.end());
    }
    return nrtools::WriteSampleFile(spec, {block});
}

class MusicSubmixTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        zt::core::filesys::DiskDriver& disk = zt::core::filesys::DiskDriver::Instance();
        previousRoot = disk.GetRoot();
        root = fs::path(::testing::TempDir()) / "au4_music_submix_root";
        fs::remove_all(root);
        fs::create_directories(root / "sound" / "PFData");
        ASSERT_TRUE(disk.SetRoot(root.string().c_str()));

        // Two seconds at 48 kHz.
        constexpr uint32_t kFrames = 2 * 48000;
        const nrtools::MusicStreamFile stream = nrtools::WriteMusicStream({SubmixTone(kFrames)});
        FILE* f = std::fopen((root / "sound" / "PFData" / "race.mus").string().c_str(), "wb");
        ASSERT_NE(f, nullptr);
        std::fwrite(stream.bytes.data(), 1, stream.bytes.size(), f);
        std::fclose(f);
        nrtools::MusicMapSpec map;
        map.group = 3;
        map.groupTag = 7;
        // The header size and position key come from the stream writer's result, so the map and
        // the stream file agree on where the segment lies.
        map.tracks.push_back({0, 0, stream.headerSize, {}});
        // Dividing samples by 48 gives milliseconds at 48 kHz: 96000 / 48 = 2000.
        map.segments.push_back({stream.positionKeys[0], kFrames / 48});
        nrtools::MusicNodeSpec node;
        node.type = 1;
        node.bars = 2;
        node.beatsPerBar = 4;
        node.branches.push_back({0, 127, 0});
        map.nodes.push_back(node);
        nrtools::MusicActionSpec jump;
        jump.target = 0x0F000001;
        jump.opcode = 4;
        jump.operand = 0x00FF0000;
        // Ties the song's event id to the jump action; this is the id the test posts to start the
        // track.
        map.events.push_back({kSubmixSong, 0, 0, false, {jump}});
        gSubmixMap = nrtools::WriteMusicMap(map);

        // The factory must be set before CreateInstance, because the core makes its device as it
        // starts.
        host::SetSoundDeviceFactory(&MusicSubmixDevice);
        gSoundGlobals = SoundGlobals();
        gSoundSwitches = SoundSwitches();
        MusicFlags().Store(0);
        // A streaming manager an earlier test made without an audio core has no pools.
        StreamingManager::DestroyInstance();
        QvXSound::CreateInstance();
        sound = QvXSound::Get();
        ASSERT_NE(sound, nullptr);
        ASSERT_NE(sound->GetWrapper(), nullptr);
        ASSERT_NE(StreamingManager::GetInstance(), nullptr);
        SFXOBJ_MusicPlayer::SetMapProvider(&RaceMapOnly);
    }
    // GoogleTest calls this even when an ASSERT stopped SetUp, hence the null check on the sound
    // system. The provider goes first, then the streaming pools, then the core; the device factory
    // is reset only after the core that used it has shut down.
    void TearDown() override
    {
        SFXOBJ_MusicPlayer::SetMapProvider(nullptr);
        StreamingManager::DestroyInstance();
        if (sound != nullptr) {
            sound->GetWrapper()->ShutdownCoreForTest();
            QvXSound::DestroyInstanceForTest();
        }
        gSoundGlobals = SoundGlobals();
        gSoundSwitches = SoundSwitches();
        MusicFlags().Store(0);
        host::SetSoundDeviceFactory(nullptr);
        bFlushHandleCache();
        zt::core::filesys::DiskDriver::Instance().SetRoot(previousRoot.c_str());
        std::error_code ec;
        fs::remove_all(root, ec);
    }

    std::string previousRoot;
    fs::path root;
    QvXSound* sound = nullptr;
};

TEST_F(MusicSubmixTest, TheRaceMapsEventPlaysTheStreamThroughTheMusicSubmix)
{
    // Declared outside the player's scope so that the controller outlives the player attached to
    // it.
    SFXCTL_MusicPlayback playback(&kSubmixPlaybackType);
    {
        SFXOBJ_MusicPlayer player(&kSubmixPlayerType);
        playback.id = SoundId::Make(0, 0, 6);
        player.AttachController(&playback);
        ASSERT_NE(player.SubmixVoice(), nullptr);
        player.RequestAssets();
        // Initialised straight after the request, because the provider returns the image itself
        // and there is no asset load to wait for.
        ASSERT_NE(player.Flags() & SFXOBJ_MusicPlayer::kInitialised, 0u);
        EXPECT_EQ(player.MapMask(), 0x8u);

        playback.RequestMap(3);
        player.UpdateParams(1.0f / 60.0f);
        ASSERT_EQ(player.CurrentMap(), 3);
        ASSERT_NE(player.Buffer(), nullptr) << "the map switch holds a stream buffer";
        // Until the map's event starts the track the submix hears nothing.
        for (int frame = 0; frame < 10; ++frame) {
            // The test advances the sound clock by hand, one sixtieth of a second a frame. The
            // sleep is real time, which the device's clock and the stream's reads need to make
            // progress.
            SndBase::RunningTime += 1.0f / 60.0f;
            player.UpdateParams(1.0f / 60.0f);
            player.ProcessUpdate();
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        EXPECT_LT(player.Level(), 1e-6f);
        playback.PostMusicEvent(kSubmixSong);
        // The counter is static and may already hold events from other tests, so only the
        // difference counts. It is read after the post and still rises by one, which shows that
        // the event goes out in UpdateParams and not in PostMusicEvent.
        const int sent = SFXOBJ_MusicPlayer::EventsSent();
        player.UpdateParams(1.0f / 60.0f);
        EXPECT_EQ(SFXOBJ_MusicPlayer::EventsSent(), sent + 1);

        // Frames until the submix's meter hears the stream, however long the stream's reads take.
        const int playingBefore = SFXOBJ_MusicPlayer::FramesPlaying();
        float level = 0.0f;
        // Ends as soon as the meter reaches 0.01 or the wait bound closes. A stream that never
        // arrives therefore fails the level check below and does not loop forever.
        for (testsupport::WaitBound bound; bound.Open() && level < 0.01f;) {
            SndBase::RunningTime += 1.0f / 60.0f;
            player.UpdateParams(1.0f / 60.0f);
            player.ProcessUpdate();
            level = player.Level();
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        EXPECT_GE(level, 0.01f) << "the stream reaches the Music Submix";
        EXPECT_GT(SFXOBJ_MusicPlayer::FramesPlaying(), playingBefore) << "the track reports that it plays";

        player.StopAll();
        // With the buffer gone there is no current map either, which the player reports as -1.
        EXPECT_EQ(player.Buffer(), nullptr) << "stopping gives the buffer back";
        EXPECT_EQ(player.CurrentMap(), -1);
        player.ReleaseAssets();
    }
    playback.StopAll();
}

} // namespace musicsubmixtest

namespace musicsubmixtest {

// The demo content's race music (a 4 s streamed segment of a 750 Hz square tone) played through
// the real core into the offline WAV: the segment is longer than half a stream buffer, so it only
// plays when its stream part is cut into blocks the pool's buffer can hold.
std::vector<uint8_t> gDemoRaceMap;
// The device options take a raw pointer into this string, so it is set before the core is created
// and left alone while the device exists.
std::string gDemoWavPath;

bool DemoRaceMapOnly(int map, SFXOBJ_MusicPlayer::MapConfig* out)
{
    if (map != 3)
        return false;
    out->image = gDemoRaceMap;
    out->stream = nrtools::kDemoMusicStream;
    return true;
}

host::SoundDevice* DemoMusicWavDevice()
{
    host::ClockSoundDeviceOptions o;
    o.wavPath = gDemoWavPath.c_str();
    // The device's clock runs four times faster than real time, so 10 ms of sleep yields about 40
    // ms of audio.
    o.cursorSpeed = 4.0;
    return host::CreateClockSoundDevice(o);
}

// Goertzel power of channel 0 at `hz` over frames [from, to).
double DemoTonePower(const std::vector<int16_t>& s, int channels, int rate, size_t from, size_t to, double hz)
{
    // The filter coefficient for the wanted frequency: at 750 Hz and 48 kHz the phase step is 1/64
    // turn and k is about 1.990.
    const double k = 2.0 * std::cos(2.0 * 3.14159265358979 * hz / rate);
    double a = 0.0, b = 0.0;
    for (size_t i = from; i < to; ++i) {
        // Reads only the first sample of each interleaved frame. The caller keeps `to` within the
        // frame count.
        const double c = double(s[i * size_t(channels)]) + k * a - b;
        b = a;
        a = c;
    }
    // Squared magnitude, not divided by the number of frames. It grows with the square of the
    // window, so results compare only between windows of equal length.
    return a * a + b * b - k * a * b;
}

class DemoRaceMusicWavTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        zt::core::filesys::DiskDriver& disk = zt::core::filesys::DiskDriver::Instance();
        previousRoot = disk.GetRoot();
        root = fs::path(::testing::TempDir()) / "au4_demo_music_root";
        fs::remove_all(root);
        fs::create_directories(root / "sound" / "PFData");
        ASSERT_TRUE(disk.SetRoot(root.string().c_str()));
        for (const auto& [path, bytes] : nrtools::DemoMusicFiles()) {
            // Takes what follows the last backslash. Without one, npos + 1 wraps to 0 and the
            // whole path is kept.
            const std::string name = path.substr(path.find_last_of('\\') + 1);
            // rfind with position 0 can match only at the start, so this tests for a prefix and
            // skips demo files that belong to other folders.
            if (path.rfind("sound\\PFData\\", 0) != 0)
                continue;
            // The map is kept in memory for the provider; the stream is what the player reads from
            // disk.
            if (name == nrtools::kDemoMusicMap)
                gDemoRaceMap = bytes;
            FILE* f = std::fopen((root / "sound" / "PFData" / name).string().c_str(), "wb");
            ASSERT_NE(f, nullptr);
            std::fwrite(bytes.data(), 1, bytes.size(), f);
            std::fclose(f);
        }
        ASSERT_FALSE(gDemoRaceMap.empty());
        gDemoWavPath = (root / "music.wav").string();
        host::SetSoundDeviceFactory(&DemoMusicWavDevice);
        gSoundGlobals = SoundGlobals();
        gSoundSwitches = SoundSwitches();
        MusicFlags().Store(0);
        StreamingManager::DestroyInstance();
        QvXSound::CreateInstance();
        sound = QvXSound::Get();
        ASSERT_NE(sound, nullptr);
        ASSERT_NE(sound->GetWrapper(), nullptr);
        ASSERT_NE(StreamingManager::GetInstance(), nullptr);
        SFXOBJ_MusicPlayer::SetMapProvider(&DemoRaceMapOnly);
    }
    void TearDown() override
    {
        SFXOBJ_MusicPlayer::SetMapProvider(nullptr);
        StreamingManager::DestroyInstance();
        // The test shuts the core down itself and nulls `sound`, so this branch runs only when the
        // test stopped early.
        if (sound != nullptr && sound->GetWrapper() != nullptr) {
            sound->GetWrapper()->ShutdownCoreForTest();
            QvXSound::DestroyInstanceForTest();
        }
        gSoundGlobals = SoundGlobals();
        gSoundSwitches = SoundSwitches();
        MusicFlags().Store(0);
        host::SetSoundDeviceFactory(nullptr);
        bFlushHandleCache();
        zt::core::filesys::DiskDriver::Instance().SetRoot(previousRoot.c_str());
        std::error_code ec;
        fs::remove_all(root, ec);
    }

    std::string previousRoot;
    fs::path root;
    QvXSound* sound = nullptr;
};

TEST_F(DemoRaceMusicWavTest, TheDemosFourSecondSegmentIsHeardInTheOfflineWav)
{
    SFXCTL_MusicPlayback playback(&kSubmixPlaybackType);
    {
        SFXOBJ_MusicPlayer player(&kSubmixPlayerType);
        // The mixer's words: the music at full volume, both filters off.
        int32_t inputs[Tabrel::DMixIO::kInputWords] = {};
        uint32_t outputs[Tabrel::DMixIO::kOutputWords] = {};
        // Both 16-bit halves of the first output word are 0x7FFF; the remaining words stay zero.
        outputs[0] = 0x7FFF7FFFu;
        Tabrel::DMixIO io;
        io.input = inputs;
        io.output = outputs;
        player.mixIO = &io;
        playback.id = SoundId::Make(0, 0, 6);
        player.AttachController(&playback);
        player.RequestAssets();
        ASSERT_NE(player.Flags() & SFXOBJ_MusicPlayer::kInitialised, 0u);
        playback.RequestMap(3);
        player.UpdateParams(1.0f / 60.0f);
        ASSERT_EQ(player.CurrentMap(), 3);
        playback.PostMusicEvent(nrtools::kDemoRaceSongs[0]);
        float level = 0.0f;
        for (testsupport::WaitBound bound; bound.Open() && level < 0.01f;) {
            SndBase::RunningTime += 1.0f / 60.0f;
            player.UpdateParams(1.0f / 60.0f);
            player.ProcessUpdate();
            level = player.Level();
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        EXPECT_GE(level, 0.01f) << "the 4 s segment reaches the Music Submix";
        // About a second more of output (the device runs at four times the real rate).
        for (int frame = 0; frame < 25; ++frame) {
            SndBase::RunningTime += 1.0f / 60.0f;
            player.UpdateParams(1.0f / 60.0f);
            player.ProcessUpdate();
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        player.StopAll();
        player.ReleaseAssets();
    }
    playback.StopAll();
    // The WAV is complete once the core has shut down (its pools go first).
    StreamingManager::DestroyInstance();
    sound->GetWrapper()->ShutdownCoreForTest();
    QvXSound::DestroyInstanceForTest();
    // Tells TearDown that the sound system is already gone.
    sound = nullptr;

    int channels = 0, rate = 0;
    const std::vector<int16_t> samples = testsupport::ReadWavSamples(gDemoWavPath, &channels, &rate);
    ASSERT_GT(channels, 0);
    ASSERT_GT(rate, 0);
    // The samples are interleaved, so the total is divided by the channel count to get frames.
    const size_t frames = samples.size() / size_t(channels);
    ASSERT_GT(frames, size_t(rate)) << "more than a second was mixed";
    // Quarter seconds of the output that carry the segment's 750 Hz tone, well above a frequency
    // the tone lacks: the music played for a second or more.
    const size_t window = size_t(rate) / 4;
    int toneWindows = 0;
    // Only whole windows are measured; a shorter remainder at the end is dropped.
    for (size_t from = 0; from + window <= frames; from += window) {
        const double tone = DemoTonePower(samples, channels, rate, from, from + window, 750.0);
        const double off = DemoTonePower(samples, channels, rate, from, from + window, 1100.0);
        // Two conditions, because each misses a case. The absolute floor rejects near silence,
        // where a ratio means nothing, and the ratio rejects loud sound that is not this tone. For
        // 12000 frames, 1e11 matches a sine of amplitude of about 53 out of 32767, far below the
        // music.
        if (tone > 1e11 && tone > 20.0 * off)
            ++toneWindows;
    }
    // Four quarter-second windows make the second of music; they need not be adjacent.
    EXPECT_GE(toneWindows, 4) << "the 750 Hz tone is in the WAV";
}

} // namespace musicsubmixtest
