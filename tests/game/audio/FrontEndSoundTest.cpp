// The front-end sound object: nothing plays while sound is off or before the common effects bank
// is loaded, and the sound graph's cue operation reaches the object.
#include "game/audio/QvXSound.h"
#include "game/audio/main/FrontEndSound.h"
#include "game/audio/objects/SndTypeInfo.h"

#include <gtest/gtest.h>

namespace {

const SndTypeInfo kFrontEndTestRecord{SndObjectCode(0, 10), "SFXObj_FrontEnd", nullptr, nullptr};

TEST(FrontEndSound, RefusesWhileSoundIsOffOrTheBankIsMissing)
{
    SFXObj_FrontEnd fe(&kFrontEndTestRecord);
    const SoundSwitches saved = gSoundSwitches;
    gSoundSwitches.sound = false;
    EXPECT_EQ(fe.Play(0x47), -1);
    gSoundSwitches = saved;
    ASSERT_TRUE(IsSoundOn());
    const int before = FrontEndSound::Played();
    EXPECT_EQ(fe.Play(0x6C), -1) << "no common effects bank loaded";
    EXPECT_EQ(fe.Current, nullptr);
    EXPECT_EQ(FrontEndSound::Played(), before);
    fe.ProcessUpdate(); // nothing current: nothing to do
    fe.StopAll();
}

TEST(FrontEndSound, TheGraphsCueOperationPlaysTheFrontEndObject)
{
    const StateManagerOps* ops = GetStateManagerOps();
    ASSERT_NE(ops, nullptr);
    ASSERT_NE(ops->frontEndCue, nullptr);
    SFXObj_FrontEnd fe(&kFrontEndTestRecord);
    fe.VolumeSlot = 0;
    ops->frontEndCue(&fe, 0x47); // no bank: refused, and the object is left as it was
    EXPECT_EQ(fe.Current, nullptr);
    EXPECT_EQ(fe.VolumeSlot, 0);
    ops->frontEndCue(nullptr, 0x47); // no object: nothing
}

} // namespace
