// The car recorder entity: counted while it lives, and made for a replay scene only when none
// lives yet.
#include "game/camera/recorder/CarRecorder.h"
#include "game/camera/spine/CameraSeam.h"
#include "game/engine/sim/SimActivity.h"

#include <gtest/gtest.h>

namespace carrecorderentitytest {

TEST(CarRecorderEntityTest, AReplaySceneUsesTheLiveRecorderInsteadOfMakingAnother)
{
    const int before = CarRecorder::LiveCount();
    CarRecorder* recorder = new CarRecorder;
    EXPECT_EQ(CarRecorder::LiveCount(), before + 1);
    EXPECT_TRUE(CarRecorder::Ensure());
    CameraSeam seam;
    seam.StartCarAnimationReplay();
    EXPECT_EQ(CarRecorder::LiveCount(), before + 1);
    seam.ResetSceneAnimation();
    recorder->Release();
    Sim::Entity::Garbage().Flush();
    EXPECT_EQ(CarRecorder::LiveCount(), before);
}

} // namespace carrecorderentitytest
