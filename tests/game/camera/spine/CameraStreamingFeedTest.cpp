// The cameras feed the track streamer: every frame the program's camera services drop the
// streamer's positions and hand it the player camera's position, velocity and direction, unless
// gameplay keeps streaming where a stage put it.
#include "../driving/DriveActionTestSupport.h"
#include "game/camera/spine/CameraSeam.h"
#include "game/gameplay/public/IGameplay.h"
#include "game/render/device/eView.h"
#include "game/render/public/IRenderWorld.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

// The program's camera services with the test's players and bodies.
class StreamFeedServices : public GameCameraServices {
public:
    explicit StreamFeedServices(camspine::RecordingServices& game) : mGame(game) {}
    bool FindPlayerForView(int view, CameraAI::ViewPlayer* out) override { return mGame.FindPlayerForView(view, out); }
    bool GetBody(uint32_t worldId, CameraAI::BodyState* out) override { return mGame.GetBody(worldId, out); }
    uint32_t WorldIdOf(IVehicle* vehicle) override { return mGame.WorldIdOf(vehicle); }
    bool IsGameplayPaused() override { return false; }
    bool IsPausedForSim() override { return false; }
    int GameState() override { return 6; }

private:
    camspine::RecordingServices& mGame;
};

// Records what reaches the render world's streamer.
struct StreamFeedWorld : IRenderWorld {
    struct Entry {
        int entry;
        bVector3 position, velocity, forward;
    };
    void InvalidateStreamingPositions() override { ++invalidations; }
    void SetStreamingPositionFromView(int entry, const bVector3& position, const bVector3& velocity,
                                      const bVector3& forward) override
    {
        entries.push_back({entry, position, velocity, forward});
    }
    int invalidations = 0;
    std::vector<Entry> entries;
};

struct StreamFeedGameplay : IGameplay {
    void SetCameraStreaming(bool on) override { streaming = on; }
    bool CameraStreaming() override { return streaming; }
    bool streaming = true;
};

class CameraStreamingFeed : public drivetest::DriveActionFixture {
protected:
    void SetUp() override
    {
        drivetest::DriveActionFixture::SetUp();
        // The real driving camera, which follows the car.
        SetCameraMoverMaker(CameraMover::kDriving, previousMaker);
        CameraAI::InstallServices(&feed);
        previousWorld = Seam<IRenderWorld>::Install(&world);
        previousGameplay = Seam<IGameplay>::Install(&gameplay);
    }
    void TearDown() override
    {
        Seam<IGameplay>::Install(previousGameplay);
        Seam<IRenderWorld>::Install(previousWorld);
        drivetest::DriveActionFixture::TearDown();
    }

    // The player's car on view 1 and its view's camera mover after one frame.
    CameraMover* StartFeedCar()
    {
        eView* view = eGetView(1);
        if (view == nullptr)
            return nullptr;
        view->SetEnabled(true);
        services.AddPlayer(1, 42);
        services.bodies[42].grounded = true;
        Frames(1);
        return dynamic_cast<CameraMover*>(view->GetCameraMover());
    }

    StreamFeedServices feed{services};
    StreamFeedWorld world;
    StreamFeedGameplay gameplay;
    IRenderWorld* previousWorld = nullptr;
    IGameplay* previousGameplay = nullptr;
};

} // namespace

TEST_F(CameraStreamingFeed, TheStreamerFollowsThePlayerCameraEveryFrame)
{
    CameraMover* mover = StartFeedCar();
    ASSERT_NE(mover, nullptr);
    EXPECT_EQ(mover->GetKind(), int(CameraMover::kDriving));
    const Camera* camera = mover->GetViewCamera();
    ASSERT_NE(camera, nullptr);
    const int before = world.invalidations;
    const size_t fedBefore = world.entries.size();
    DriveAlong(30.0f, 120);
    // One drop and one refill a frame, for the first player view (entry 0).
    EXPECT_EQ(world.invalidations - before, 120);
    ASSERT_EQ(world.entries.size() - fedBefore, 120u);
    for (size_t i = fedBefore; i < world.entries.size(); ++i)
        EXPECT_EQ(world.entries[i].entry, 0);
    // What the streamer got last is where the camera is now, moving with the car.
    const StreamFeedWorld::Entry& last = world.entries.back();
    EXPECT_FLOAT_EQ(last.position.x, camera->current.position.x);
    EXPECT_FLOAT_EQ(last.position.y, camera->current.position.y);
    EXPECT_FLOAT_EQ(last.position.z, camera->current.position.z);
    EXPECT_FLOAT_EQ(last.velocity.x, camera->rates.position.x);
    EXPECT_FLOAT_EQ(last.forward.x, camera->current.direction.x);
    EXPECT_GT(last.position.x, world.entries[fedBefore].position.x + 30.0f) << "the position follows the car";
    EXPECT_GT(last.velocity.x, 0.0f);
}

TEST_F(CameraStreamingFeed, ClearedCameraStreamingKeepsTheStreamerWhereAStagePutIt)
{
    ASSERT_NE(StartFeedCar(), nullptr);
    gameplay.SetCameraStreaming(false);
    const int before = world.invalidations;
    const size_t fedBefore = world.entries.size();
    DriveAlong(30.0f, 30);
    EXPECT_EQ(world.invalidations, before);
    EXPECT_EQ(world.entries.size(), fedBefore);
    gameplay.SetCameraStreaming(true);
    DriveAlong(30.0f, 1);
    EXPECT_EQ(world.invalidations, before + 1);
    EXPECT_EQ(world.entries.size(), fedBefore + 1);
}
