// The cameras answer the car render side: the car a mover follows (its anchor's world id) and
// whether its camera sits inside that car.
#include "game/camera/spine/CameraAnchor.h"
#include "game/camera/spine/CameraMover.h"
#include "game/render/cars/CarRenderConn.h"

#include <gtest/gtest.h>

namespace {

class CarHookTestMover final : public CameraMover {
public:
    CarHookTestMover() : CameraMover(-1, CameraMover::kDriving) {}
    CameraAnchor* GetAnchor() const override { return anchor; }
    bool IsFirstPersonView() const override { return firstPerson; }
    CameraAnchor* anchor = nullptr;
    bool firstPerson = false;
};

struct CarHookTestOtherMover final : eCameraMover {
    int GetType() const override { return 1; }
    const eCamera* GetCamera() const override { return nullptr; }
};

TEST(CameraCarRenderHooks, TheCarRenderSideSeesTheFollowedCarAndTheFirstPersonMode)
{
    const CarRenderCameraHooks& hooks = GetCarRenderCameraHooks();
    ASSERT_NE(hooks.targetOf, nullptr) << "the cameras install their answers at start-up";
    ASSERT_NE(hooks.firstPerson, nullptr);
    CarHookTestMover mover;
    EXPECT_EQ(hooks.targetOf(&mover), 0u) << "no anchor: no car";
    CameraAnchor anchor;
    anchor.mWorldID = 4242;
    mover.anchor = &anchor;
    EXPECT_EQ(hooks.targetOf(&mover), 4242u);
    EXPECT_FALSE(hooks.firstPerson(&mover));
    mover.firstPerson = true;
    EXPECT_TRUE(hooks.firstPerson(&mover));
    // A mover that is no camera of ours follows nothing.
    CarHookTestOtherMover other;
    EXPECT_EQ(hooks.targetOf(&other), 0u);
    EXPECT_FALSE(hooks.firstPerson(&other));
}

} // namespace
