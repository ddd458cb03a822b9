// The cameras' cut notice reaches the frames the renderer builds: a jump of the view marks the
// next frame, and only that one, as a cut. The driving camera's jumps go the same way.
#include "game/camera/driving/DriveCamWorld.h"
#include "game/camera/spine/CameraServices.h"
#include "game/render/world/SceneryRender.h"

#include <gtest/gtest.h>

namespace {

// One frame's build as the frame program brackets it: whether its passes saw a cut.
bool DriveCutFrameIsCut()
{
    BeginFrameCameraCut();
    const bool cut = IsCameraCut();
    EndFrameCameraCut();
    return cut;
}

TEST(DriveCamFrameCut, TheGamesCameraCutMarksTheNextFrameOnly)
{
    DriveCamWorld* installed = InstallDriveCamWorld(nullptr);
    DriveCutFrameIsCut(); // nothing left over from other tests
    EXPECT_FALSE(DriveCutFrameIsCut());
    CameraAI::Services().RequestCameraCut();
    EXPECT_TRUE(DriveCutFrameIsCut()) << "the frame after the request";
    EXPECT_FALSE(DriveCutFrameIsCut()) << "and not the one after";
    InstallDriveCamWorld(installed);
}

} // namespace
