// The whole sound system started and stopped over and over in one process, as a program that
// leaves a game and comes back does: the sound system with its real audio core, asset manager,
// state managers and dynamic mixer through its load stage on the demo's sound content, the output
// on the stepped sound clock writing a WAV file per start. Each start plays a front-end sound,
// heard at its tone in that start's WAV; every stop gives back what its start took from the audio
// heaps, so the twentieth start finds them as the first did.
#include "demo/DemoFrontEnd.h"
#include "game/audio/AudioMemory.h"
#include "game/audio/main/FrontEndSound.h"
#include "game/core/memory/MemoryQueries.h"
#include "packages/audiocore/StreamPool.h"
#include "support/WavSamples.h"
#include "tests/game/audio/WholeSoundSystemSupport.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

namespace soundrestart {

class SoundSystemRestart : public wholesound::WholeSoundSystem {
protected:
    void SetUp() override
    {
        WholeSoundSystem::SetUp();
        if (!HasFatalFailure())
            WriteSoundContent(true);
    }
    void Start(const std::string& wav)
    {
        StartSoundSystem(wav);
        if (!HasFatalFailure())
            LoadStage();
    }
};

// The front-end sound's tone in a start's WAV: its level over `seconds` from `from`, on both
// channels together.
double FrontEndToneLevel(const std::string& wav, double from, double seconds)
{
    int channels = 0, rate = 0;
    const std::vector<int16_t> samples = testsupport::ReadWavSamples(wav, &channels, &rate);
    if (channels <= 0 || rate <= 0)
        return -1.0;
    std::vector<double> mono(samples.size() / size_t(channels));
    for (size_t i = 0; i < mono.size(); ++i) {
        double v = 0.0;
        for (int c = 0; c < channels; ++c)
            v += samples[i * size_t(channels) + size_t(c)];
        mono[i] = v / channels;
    }
    const double tone = nrtools::kDemoFrontEndToneBase + nrtools::kDemoFrontEndToneStep * nrtools::kDemoSoundAccept;
    return testsupport::ToneLevel(mono, double(rate), from, seconds, tone);
}

TEST_F(SoundSystemRestart, TwentyStartsEachPlayASoundAndTheHeapsEndAsAfterTheFirst)
{
    constexpr int kStarts = 20;
    constexpr int kFramesBeforeTheSound = 10;
    int64_t audioAfterFirst = 0, coreAfterFirst = 0;
    for (int start = 1; start <= kStarts; ++start) {
        SCOPED_TRACE("start " + std::to_string(start));
        const std::string wav =
            (std::filesystem::path(::testing::TempDir()) / ("nr_sound_restart_" + std::to_string(start) + ".wav"))
                .string();
        Start(wav);
        if (HasFatalFailure())
            return;
        // The shared streams a player asks for are this start's, on its audio core (before: after
        // a stop that left them, the second start's were the first's, on the freed core).
        Sound::StreamingManager* streams = Sound::StreamingManager::GetInstance();
        ASSERT_NE(streams, nullptr);
        {
            for (int i = 0; i < streams->Count(); ++i) {
                const Sound::StreamingManager::StreamRecord* r = streams->Record(i);
                EXPECT_NE(r->pool, nullptr) << "stream " << i;
                EXPECT_EQ(zt::audio::core::StreamPool::Find(r->id), r->pool) << "stream " << i << " is not a live pool";
            }
            EXPECT_EQ(streams->OnSystem(), sound->GetWrapper()->GetSystem());
        }
        for (int f = 0; f < kFramesBeforeTheSound; ++f)
            Frame();
        const int played = FrontEndSound::Played();
        sound->ForwardToController(int32_t(nrtools::kDemoSoundAccept));
        EXPECT_EQ(FrontEndSound::Played(), played + 1) << "the front-end sound did not start";
        for (int f = 0; f < 30; ++f)
            Frame();
        StopSoundSystem();
        // Heard at its tone from the cue on, and not before it.
        const double cue = double(kFramesBeforeTheSound) * double(wholesound::kFrame);
        const double heard = FrontEndToneLevel(wav, cue, 0.2);
        const double before = FrontEndToneLevel(wav, 0.0, cue);
        std::filesystem::remove(wav);
        EXPECT_GT(heard, 500.0) << "the front-end sound was not heard (level " << heard << ")";
        EXPECT_LT(before, 50.0) << "a tone before the cue";
        if (start == 1) {
            audioAfterFirst = bCountFreeMemory(AudioMemory::kAudioPool);
            coreAfterFirst = bCountFreeMemory(AudioMemory::kVodoPool);
        }
    }
    // Every stop gave back what its start took (before: the audio core's heap lost the three
    // shared streams' 384 KB a start, so the ninth start ran out of it, and the audio heap lost
    // the asset manager with its event files).
    EXPECT_EQ(bCountFreeMemory(AudioMemory::kAudioPool), audioAfterFirst);
    EXPECT_EQ(bCountFreeMemory(AudioMemory::kVodoPool), coreAfterFirst);
}

} // namespace soundrestart
