// A 'QL31' sample (codec 5) played from memory by the sample player: the core's built-in
// registration finds the decoder, and the sine comes back on the sample timeline.
#include "AudioTestSupport.h"
#include "formats/audio/SampleFileWriter.h"
#include "formats/audio/layer3/Layer3PacketWriter.h"
#include "packages/audiocore/plugins/SndPlayer1.h"

#include <cmath>
#include <vector>

using namespace zt::audio::core;

namespace {

// Encodes two sines, wraps them in an in-memory sample file, plays that through a voice with a
// single plug-in and compares the mix with the input sample by sample. No offset is applied in the
// comparison, so a decoder delay left in the output would fail the test too. TearDown destroys the
// voice and runs one more system frame before the contexts and the base fixture go.
class QvLayer3PlaybackTest : public audiotest::AudioCoreTest {
protected:
    void TearDown() override
    {
        if (voice) {
            Voice::Destroy(voice);
            system->ProcessFrame();
        }
        FreeContexts();
        AudioCoreTest::TearDown();
    }
    Voice* voice = nullptr;
};

TEST_F(QvLayer3PlaybackTest, SndPlayer1PlaysACodec5SampleThroughTheRegisteredDecoder)
{
    system->RegisterBuiltInPlugIns();
    MixContext* context = NewContext();
    // Twenty groups of 576 samples make 11520, which is exactly 45 mix frames of 256.
    const size_t frames = 576 * 20;
    std::vector<std::vector<float>> in(2, std::vector<float>(frames));
    for (size_t i = 0; i < frames; ++i) {
        // The channels differ in frequency and level, so swapped or merged channels cannot pass.
        in[0][i] = float(0.5 * std::sin(2 * M_PI * 500.0 * double(i) / 48000.0));
        in[1][i] = float(0.3 * std::sin(2 * M_PI * 1300.0 * double(i) / 48000.0));
    }
    nrtools::layer3::EncoderSettings settings;
    settings.sampleRateIndex = 1; // 48000 Hz
    nrtools::layer3::LayerPacketData data = nrtools::layer3::EncodeGroups(in, 0, settings);
    nrtools::SampleSpec spec;
    spec.codec = 5;
    spec.channels = 2;
    spec.sampleRate = 48000;
    nrtools::SampleBlock block;
    block.frames = uint32_t(frames);
    block.payload = data.bytes;
    nrtools::SampleFile file = nrtools::WriteSampleFile(spec, {block});

    float requests = 1.0f;
    PlugInSpec playerSpec{&requests, &gSndPlayer1Descriptor, 2};
    PlugIn** instances = nullptr;
    voice = Voice::Create(10, 1, &playerSpec, &instances, system);
    ASSERT_NE(voice, nullptr);
    SndPlayer1::PlayParams play;
    play.residentData = file.resident.data();
    play.residentBytes = double(file.resident.size());
    ASSERT_TRUE(instances[0]->SendEvent(SndPlayer1::EVENT_PLAY, &play));

    std::vector<float> out[2];
    // A frame for which MixOneFrame returns something other than 1 is not collected but still uses
    // up one of the 80 tries; 45 collected frames are enough.
    for (int f = 0; f < 80 && out[0].size() < frames; ++f) {
        if (MixOneFrame(context) != 1)
            continue;
        for (int c = 0; c < 2; ++c)
            out[c].insert(out[c].end(), context->current->Channel(c), context->current->Channel(c) + kFrameSamples);
    }
    ASSERT_GE(out[0].size(), frames);
    for (int c = 0; c < 2; ++c) {
        double s = 0, n = 0;
        for (size_t i = 0; i < frames; ++i) {
            s += double(in[size_t(c)][i]) * in[size_t(c)][i];
            n += std::pow(double(out[c][i]) - in[size_t(c)][i], 2);
        }
        // 40 dB means the error energy stays below one ten-thousandth of the signal energy.
        EXPECT_GT(10 * std::log10(s / n), 40.0) << c;
    }
}

} // namespace
