#include "MusicTestSupport.h"

#include "packages/audiocore/System.h"
#include "packages/audiolibs/music/PathAudioBinding.h"

using namespace musictest;
using zt::audio::core::System;

// The binding's frame listener requests a timer pass once more than 10 ms of mixed audio has
// gone by since the last one; the pass only tries the music lock.
TEST_F(MusicLibrary, AudioFramesDriveTheTimerPass)
{
    System* system = System::Create(&Qv::Allocator::MallocCoreAllocator::Instance(), 0x40000);
    ASSERT_NE(system, nullptr);
    system->frameDuration = 256.0f / 48000.0f;
    ASSERT_EQ(PATH_vectortoztaudiocore(), 0);
    auto spec = BasicSpec(0);
    spec.nodes = {SegmentNode(1, 0)};
    ASSERT_EQ(AddMap(spec), 0);
    ASSERT_EQ(PATH_createstreamtrack(0x11000001, "a", 2500), 0);
    FakePlayer* p = Attach(0x11000001);
    const int before = p->refreshes;
    for (int frame = 0; frame < 7; ++frame)
        system->ProcessFrame();
    EXPECT_EQ(p->refreshes - before, 3); // after 10.7, 21.3 and 32 ms
    raru::PathLock("test");
    system->ProcessFrame();
    system->ProcessFrame();
    raru::PathUnlock();
    EXPECT_EQ(p->refreshes - before, 3); // held: skipped, not waited for
    PATH_pause(0xFFFFFFFFu, 1);
    system->ProcessFrame();
    system->ProcessFrame();
    EXPECT_EQ(p->refreshes - before, 3);
    PATH_pause(0xFFFFFFFFu, 0);
    system->ProcessFrame();
    system->ProcessFrame();
    EXPECT_EQ(p->refreshes - before, 4);

    raru::PathAudioBinding* binding = raru::State().binding;
    binding->SetSendTarget(3, nullptr);
    auto* fakeVoice = reinterpret_cast<zt::audio::core::Voice*>(binding); // an address to hand back
    binding->SetSendTarget(5, fakeVoice);
    EXPECT_EQ(binding->GetSendTarget(5), fakeVoice);
    EXPECT_EQ(binding->SendTargets()->key, 5);
    binding->ClearSendTarget(5);
    EXPECT_EQ(binding->GetSendTarget(5), nullptr);
    EXPECT_EQ(binding->GetSendTarget(4), nullptr);

    PATH_detachstreamimp(0x11000001);
    attached.clear();
    EXPECT_EQ(PATH_shutdown(), 1); // removes the listener
    system->ProcessFrame();
    System::DestroyForTest(system);
}
