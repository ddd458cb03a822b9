// The music through the real audio core, headless: a map and a stream file written by the tools,
// the player's map switch with a stream buffer of the streaming manager, the map's event that
// starts its track, and the "Music Submix" whose level meter hears the stream while the track
// plays; stopping the music gives the buffer back.
#include "formats/audio/XasPacker.h"
#include "formats/music/MusicMapWriter.h"
#include "formats/music/MusicStreamWriter.h"
#include "game/audio/Banks.h"
#include "game/audio/QvXSound.h"
#include "game/audio/ZTAudioCoreWrapper.h"
#include "game/audio/music/MusicPlayback.h"
#include "game/audio/objects/SndTypeInfo.h"
#include "game/core/file/bFile.h"
#include "host/SoundOutput.h"
#include "packages/audiolibs/music/Path.h"
#include "packages/zt/filesys/DiskDriver.h"

#include <gtest/gtest.h>

#include <array>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

namespace musicsubmixtest {

namespace fs = std::filesystem;
using namespace Sound;

const SndTypeInfo kSubmixPlaybackType{SndObjectCode(0, 6, 1), "SFXCTL_MusicPlayback", nullptr, nullptr};
const SndTypeInfo kSubmixPlayerType{SndObjectCode(0, 0, 1), "SFXOBJ_MusicPlayer", nullptr, nullptr};
constexpr uint32_t kSubmixSong = 0x08000010;

host::SoundDevice* MusicSubmixDevice() { return host::CreateClockSoundDevice(host::ClockSoundDeviceOptions()); }

std::vector<uint8_t> gSubmixMap;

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
    for (uint32_t p = 0; p < (frames + 127) / 128; ++p) {
        std::array<nrtools::XasSubBlock, 4> subs;
        for (auto& sb : subs) {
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

        constexpr uint32_t kFrames = 2 * 48000;
        const nrtools::MusicStreamFile stream = nrtools::WriteMusicStream({SubmixTone(kFrames)});
        FILE* f = std::fopen((root / "sound" / "PFData" / "race.mus").string().c_str(), "wb");
        ASSERT_NE(f, nullptr);
        std::fwrite(stream.bytes.data(), 1, stream.bytes.size(), f);
        std::fclose(f);
        nrtools::MusicMapSpec map;
        map.group = 3;
        map.groupTag = 7;
        map.tracks.push_back({0, 0, stream.headerSize, {}});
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
        map.events.push_back({kSubmixSong, 0, 0, false, {jump}});
        gSubmixMap = nrtools::WriteMusicMap(map);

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
    SFXCTL_MusicPlayback playback(&kSubmixPlaybackType);
    {
        SFXOBJ_MusicPlayer player(&kSubmixPlayerType);
        playback.id = SoundId::Make(0, 0, 6);
        player.AttachController(&playback);
        ASSERT_NE(player.SubmixVoice(), nullptr);
        player.RequestAssets();
        ASSERT_NE(player.Flags() & SFXOBJ_MusicPlayer::kInitialised, 0u);
        EXPECT_EQ(player.MapMask(), 0x8u);

        playback.RequestMap(3);
        player.UpdateParams(1.0f / 60.0f);
        ASSERT_EQ(player.CurrentMap(), 3);
        ASSERT_NE(player.Buffer(), nullptr) << "the map switch holds a stream buffer";
        // Until the map's event starts the track the submix hears nothing.
        for (int frame = 0; frame < 10; ++frame) {
            SndBase::RunningTime += 1.0f / 60.0f;
            player.UpdateParams(1.0f / 60.0f);
            player.ProcessUpdate();
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        EXPECT_LT(player.Level(), 1e-6f);
        playback.PostMusicEvent(kSubmixSong);
        const int sent = SFXOBJ_MusicPlayer::EventsSent();
        player.UpdateParams(1.0f / 60.0f);
        EXPECT_EQ(SFXOBJ_MusicPlayer::EventsSent(), sent + 1);

        // Frames until the submix's meter hears the stream (bounded: two seconds of frames).
        const int playingBefore = SFXOBJ_MusicPlayer::FramesPlaying();
        float level = 0.0f;
        for (int frame = 0; frame < 200 && level < 0.01f; ++frame) {
            SndBase::RunningTime += 1.0f / 60.0f;
            player.UpdateParams(1.0f / 60.0f);
            player.ProcessUpdate();
            level = player.Level();
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        EXPECT_GE(level, 0.01f) << "the stream reaches the Music Submix";
        EXPECT_GT(SFXOBJ_MusicPlayer::FramesPlaying(), playingBefore) << "the track reports that it plays";

        player.StopAll();
        EXPECT_EQ(player.Buffer(), nullptr) << "stopping gives the buffer back";
        EXPECT_EQ(player.CurrentMap(), -1);
        player.ReleaseAssets();
    }
    playback.StopAll();
}

} // namespace musicsubmixtest
