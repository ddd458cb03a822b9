// HwPlayer: without hardware voices every accepted request is done at the first service, and
// EXPELMODE_DIE expels the voice there.
#include "AudioTestSupport.h"
#include "packages/audiocore/players/HwPlayer.h"
#include "packages/audiocore/plugins/SndPlayer1.h"

using namespace zt::audio::core;

namespace {

// Puts a single HwPlayer in a voice, sends it play requests and checks when they count as done and
// when the voice is expelled. Build creates the voice, SendEvent queues a request and returns its
// handle in the parameters, and mixing one frame services it. Done can therefore change its answer
// only across a MixOneFrame call.
class HwPlayerTest : public audiotest::AudioCoreTest {
protected:
    void TearDown() override
    {
        // A test may end before Build has made a voice. Otherwise the voice is destroyed and one
        // frame processed while the system still exists.
        if (voice) {
            Voice::Destroy(voice);
            system->ProcessFrame();
        }
        FreeContexts();
        AudioCoreTest::TearDown();
    }
    PlugIn* Build()
    {
        system->RegisterBuiltInPlugIns();
        system->GetPlugInRegistry()->Register(HwPlayer::GetDescriptor());
        context = NewContext();
        PlugInSpec spec{nullptr, HwPlayer::GetDescriptor(), 2};
        PlugIn** instances = nullptr;
        voice = Voice::Create(10, 1, &spec, &instances, system);
        EXPECT_NE(voice, nullptr);
        return voice ? instances[0] : nullptr;
    }
    bool Done(PlugIn* p, float handle)
    {
        HwPlayer::IsRequestDoneParams q;
        q.requestHandle = handle;
        p->SendEvent(HwPlayer::EVENT_ISREQUESTDONE, &q);
        return q.done != 0;
    }
    MixContext* context = nullptr;
    Voice* voice = nullptr;
};

TEST_F(HwPlayerTest, APlayIsDoneAtTheFirstServiceAndDieExpelsTheVoice)
{
    PlugIn* p = Build();
    ASSERT_NE(p, nullptr);
    HwPlayer::PlayParams live;
    ASSERT_TRUE(p->SendEvent(HwPlayer::EVENT_PLAY, &live));
    // Handles count up from 1 as floats, so the second request below gets 2.
    EXPECT_EQ(live.requestHandle, 1.0f);
    EXPECT_FALSE(Done(p, 1.0f)); // not yet processed
    EXPECT_EQ(MixOneFrame(context), 0); // nothing is heard
    EXPECT_TRUE(Done(p, 1.0f));
    EXPECT_EQ(voice->state, kVoicePlaying);

    HwPlayer::PlayParams die;
    die.expelMode = float(EXPELMODE_DIE);
    ASSERT_TRUE(p->SendEvent(HwPlayer::EVENT_PLAY, &die));
    EXPECT_EQ(die.requestHandle, 2.0f);
    MixOneFrame(context);
    EXPECT_TRUE(Done(p, 2.0f));
    EXPECT_NE(voice->state, kVoicePlaying); // expelled
}

} // namespace
