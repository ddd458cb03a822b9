// PacketPlayer: packets submitted before the play wait and then play in submission order,
// not done until played through; stop ramps out.
#include "AudioTestSupport.h"
#include "packages/audiocore/players/PacketPlayer.h"

#include <vector>

using namespace zt::audio::core;

namespace {

// Runs a voice holding one stereo PacketPlayer and checks its packet queue through the samples it
// renders. SetUp creates the system, context and voice; the tests then steer the plug-in with
// events and call MixOneFrame so that the voice can act on them. Done asks about a packet by its
// address, so the packets and the sample vectors they point into stay in the test's scope to its
// end.
class PacketPlayerTest : public audiotest::AudioCoreTest {
protected:
    void SetUp() override
    {
        AudioCoreTest::SetUp();
        system->RegisterBuiltInPlugIns();
        system->GetPlugInRegistry()->Register(PacketPlayer::GetDescriptor());
        context = NewContext();
        PlugInSpec spec{nullptr, PacketPlayer::GetDescriptor(), 2};
        PlugIn** instances = nullptr;
        voice = Voice::Create(10, 1, &spec, &instances, system);
        ASSERT_NE(voice, nullptr);
        player = instances[0];
    }
    void TearDown() override
    {
        // The voice is still null if SetUp stopped at its assertion. A destroyed voice gets one
        // more processed frame before the contexts and the system go.
        if (voice) {
            Voice::Destroy(voice);
            system->ProcessFrame();
        }
        FreeContexts();
        AudioCoreTest::TearDown();
    }
    bool Done(PacketPlayer::Packet* p)
    {
        PacketPlayer::IsPacketDoneParams q;
        q.packet = p;
        player->SendEvent(PacketPlayer::EVENT_ISPACKETDONE, &q);
        return q.done != 0;
    }
    MixContext* context = nullptr;
    Voice* voice = nullptr;
    PlugIn* player = nullptr;
};

TEST_F(PacketPlayerTest, EarlyPacketsPlayInOrderOnceThePlayerHasADecoder)
{
    // Three stereo float packets of 100 frames: channel 0 counts up, channel 1 is negative.
    std::vector<float> data[3];
    PacketPlayer::Packet packets[3];
    for (int k = 0; k < 3; ++k) {
        for (int f = 0; f < 100; ++f) {
            data[k].push_back(float(k * 100 + f) / 1000.0f);
            data[k].push_back(-float(k * 100 + f) / 1000.0f);
        }
        // The pointer is taken only after the vector is full, because push_back may move its
        // storage.
        packets[k] = PacketPlayer::Packet{100, 0, data[k].data(), nullptr};
        PacketPlayer::SubmitParams submit;
        submit.packet = &packets[k];
        ASSERT_TRUE(player->SendEvent(PacketPlayer::EVENT_SUBMIT, &submit));
    }
    MixOneFrame(context); // the submissions run: the packets wait, nothing plays
    for (auto& p : packets)
        EXPECT_FALSE(Done(&p));
    PacketPlayer::PlayParams play;
    play.format = PacketPlayer::FORMAT_FLOAT_INT_NATIVE;
    play.sampleRate = 48000.0f;
    play.channels = 2.0f;
    ASSERT_TRUE(player->SendEvent(PacketPlayer::EVENT_PLAY, &play));
    std::vector<float> left, right;
    for (int frame = 0; frame < 3; ++frame) {
        // Frames without output are left out, so left[0] is the first sample played even if the
        // player needs a frame to start.
        if (MixOneFrame(context) == 1) {
            left.insert(left.end(), context->current->Channel(0), context->current->Channel(0) + kFrameSamples);
            right.insert(right.end(), context->current->Channel(1), context->current->Channel(1) + kFrameSamples);
        }
    }
    ASSERT_GE(left.size(), size_t(300));
    for (int i = 0; i < 300; ++i) {
        ASSERT_FLOAT_EQ(left[size_t(i)], float(i) / 1000.0f) << i;
        ASSERT_FLOAT_EQ(right[size_t(i)], -float(i) / 1000.0f) << i;
    }
    MixOneFrame(context);
    for (auto& p : packets)
        EXPECT_TRUE(Done(&p));
    double played = 0;
    player->GetAttributeDouble(PacketPlayer::ATTRIBUTE_GETTIMEPLAYED, &played);
    // Only the 300 submitted frames count, 0.00625 s, although more samples than that were mixed.
    EXPECT_DOUBLE_EQ(played, 300.0 / 48000.0);
}

TEST_F(PacketPlayerTest, SixteenBitPacketsAndStopRampsOut)
{
    std::vector<int16_t> data(2 * 1000, 16384); // 0.5 at 32769 / 2^30 per unit
    // 1000 frames outlast the 512 samples mixed before the stop, so the stop cuts into a packet
    // that is still playing.
    PacketPlayer::Packet packet{1000, 0, data.data(), nullptr};
    PacketPlayer::PlayParams play;
    play.format = PacketPlayer::FORMAT_16BIT_INT_LE;
    play.channels = 2.0f;
    // Here the play comes before the packet, the reverse of the order in the test above.
    player->SendEvent(PacketPlayer::EVENT_PLAY, &play);
    PacketPlayer::SubmitParams submit;
    submit.packet = &packet;
    player->SendEvent(PacketPlayer::EVENT_SUBMIT, &submit);
    MixOneFrame(context);
    ASSERT_EQ(MixOneFrame(context), 1);
    EXPECT_NEAR(context->current->Channel(1)[10], 0.5f, 1e-4f);
    player->SendEvent(PacketPlayer::EVENT_STOP, nullptr);
    ASSERT_EQ(MixOneFrame(context), 1);
    // 16 samples falling from the last held value to 0.
    const float* out = context->current->Channel(0);
    // Sample i is 0.5 x (15 - i) / 16: the ramp has already taken one step at sample 0 (0.46875)
    // and reaches 0 at sample 15.
    EXPECT_NEAR(out[0], 0.5f * 15 / 16, 1e-4f);
    EXPECT_NEAR(out[15], 0.0f, 1e-6f);
    // Stopping completes the packet even though part of it was never played.
    EXPECT_TRUE(Done(&packet));
}

} // namespace
