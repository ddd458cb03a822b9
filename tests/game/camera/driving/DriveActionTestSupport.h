/*
 * Lets a test stage what the driving action senses and read back what it does. The fixture
 * installs DriveDouble as the action's services and a maker that builds DriveRecordingMover for
 * the driving kind. A test then sets fields on `drive`, steps time with Frames, and checks the
 * lists and counters on `drive` and on the mover found through Mover(). TearDown puts back the
 * services and maker that SetUp replaced.
 */
#pragma once
// Doubles for the driving action's tests: the car's sensors and what the action sends back, and a
// driving mover that records the action's calls (installed in place of the real driving camera).
#include "../spine/CameraSpineTestSupport.h"
#include "game/camera/driving/CDActionDrive.h"
#include "game/camera/driving/CDActionDriveServices.h"
#include "game/camera/spine/CameraMoverFactory.h"

#include <vector>

namespace drivetest {

class DriveDouble : public CameraAI::IDriveServices {
public:
    bool GetCarInfo(uint32_t worldId, CameraAI::DriveCarInfo* out) override
    {
        (void)worldId;
        // On failure `out` is left untouched, so the caller keeps whatever it held before.
        if (!haveInfo)
            return false;
        *out = info;
        return true;
    }
    bool GetFrame(uint32_t worldId, CameraAI::DriveFrame* out) override
    {
        (void)worldId;
        if (!haveFrame)
            return false;
        *out = frame;
        return true;
    }
    int32_t DrivingCameraSetting(int view) override
    {
        (void)view;
        return pov;
    }
    int GetNearbyCars(CameraAI::DriveNearbyCar* out, int capacity) override
    {
        int n = 0;
        // Entries past the capacity are dropped in list order: with three cars and a capacity of
        // 2, the first two are copied and 2 is returned.
        for (const auto& c : nearby)
            if (n < capacity)
                out[n++] = c;
        return n;
    }
    int GetExplosions(CameraAI::DriveExplosion* out, int capacity) override
    {
        int n = 0;
        for (const auto& e : explosions)
            if (n < capacity)
                out[n++] = e;
        return n;
    }
    void Rumble(int player, const bVector3& push) override { rumbles.push_back({player, push}); }
    void StartFlash(float seconds) override { flashes.push_back(seconds); }
    void ListenForCollisions(uint32_t worldId, CameraAI::CDActionDrive* action) override
    {
        (void)action;
        listens.push_back(worldId);
    }
    void StopListening(CameraAI::CDActionDrive* action) override
    {
        (void)action;
        ++stops;
    }

    bool haveInfo = true, haveFrame = true;
    CameraAI::DriveCarInfo info;
    CameraAI::DriveFrame frame;
    int32_t pov = 2;
    std::vector<CameraAI::DriveNearbyCar> nearby;
    std::vector<CameraAI::DriveExplosion> explosions;
    struct Push {
        int player;
        bVector3 push;
    };
    std::vector<Push> rumbles;
    std::vector<float> flashes;
    std::vector<uint32_t> listens;
    int stops = 0;
};

// Records what the driving action asks of its mover.
class DriveRecordingMover : public CameraMover {
public:
    // Copies the request's fields so a test can check what the action asked for. The anchor is
    // kept as a bare pointer and is not deleted here.
    explicit DriveRecordingMover(const CameraMoverRequest& r)
        : CameraMover(r.view, r.kind), anchor(r.anchor), pov(r.pov), cameraSet(r.cameraSet), blendIn(r.blendIn)
    {
        ++Made();
    }
    CameraAnchor* GetAnchor() const override { return anchor; }
    // Logs repeated values too. The point of view from the request goes only into `pov`, so an
    // empty `povs` means no later call was made.
    void SetPov(int p) override { povs.push_back(p), pov = p; }
    int16_t GetPov() const override { return int16_t(pov); }
    void SetLookBack(bool on) override { lookBack = on; }
    void SetShakeScale(float v) override { shakeScale = v; }
    void SetSlipstreamAmount(float v) override { slipstream = v; }
    bool IsFirstPersonView() const override { return firstPerson; }
    bool IsOutsideView() const override { return !firstPerson; }
    void RequestCut() override { ++cuts; }
    void SetCopsAndRobbersMode(bool on) override { copsAndRobbers = on; }
    static int& Made()
    {
        // One count for the whole process that is not reset between tests, so compare it before
        // and after a step rather than with a fixed number.
        static int made = 0;
        return made;
    }

    CameraAnchor* anchor;
    int pov;
    uint32_t cameraSet;
    bool blendIn;
    std::vector<int> povs;
    bool lookBack = false;
    bool firstPerson = false;
    // Negative start values let a test tell a setter called with 0 from one that was not called.
    float shakeScale = -1.0f, slipstream = -1.0f;
    int cuts = 0;
    bool copsAndRobbers = false;
};

inline CameraMover* DriveMakeRecordingMover(const CameraMoverRequest& r)
{
    return new DriveRecordingMover(r);
}

class DriveActionFixture : public camspine::SpineFixture {
protected:
    static constexpr float kFrame = 1.0f / 60.0f;
    void SetUp() override
    {
        camspine::SpineFixture::SetUp();
        previousDrive = CameraAI::InstallDriveServices(&drive);
        previousMaker = SetCameraMoverMaker(CameraMover::kDriving, DriveMakeRecordingMover);
    }
    void TearDown() override
    {
        // The base teardown runs while the doubles are still installed, so service calls made
        // during it still reach `drive`. The restore must follow, because `drive` dies with the
        // fixture and would leave a dangling pointer installed.
        camspine::SpineFixture::TearDown();
        SetCameraMoverMaker(CameraMover::kDriving, previousMaker);
        CameraAI::InstallDriveServices(previousDrive);
    }
    void Frames(int n, float dt = kFrame)
    {
        for (int i = 0; i < n; ++i) {
            // Directors go first, so what an action sets on its mover is in place when the movers
            // update in the same frame.
            CameraAI::Director::UpdateAll(dt);
            CameraAI::UpdateMovers(dt);
        }
    }
    CameraAI::Director* Dir(int view = 1) { return CameraAI::Director::FindByView(view); }
    CameraAI::CDActionDrive* Drive(int view = 1)
    {
        CameraAI::Director* d = Dir(view);
        // Gives null when the view has no director or its current action is of another type.
        return d != nullptr ? dynamic_cast<CameraAI::CDActionDrive*>(d->GetCurrent()) : nullptr;
    }
    DriveRecordingMover* Mover(int view = 1)
    {
        CameraAI::CDActionDrive* a = Drive(view);
        return a != nullptr ? dynamic_cast<DriveRecordingMover*>(a->GetCameraMover()) : nullptr;
    }
    // The player's car on view 1 (world id 42), bound after one frame.
    void StartCar()
    {
        // The ASSERT checks below leave only this helper; the calling test carries on after a
        // failure unless it checks for one.
        services.AddPlayer(1, 42);
        services.bodies[42].grounded = true;
        Frames(1);
        ASSERT_NE(Drive(), nullptr);
        ASSERT_NE(Mover(), nullptr);
    }
    // Moves the car along +x at `speed` for n frames (the anchor derives its speed from the move).
    void DriveAlong(float speed, int n)
    {
        for (int i = 0; i < n; ++i) {
            // The step uses the same kFrame that Frames(1) passes on, so distance and velocity
            // agree: at speed 30 the car moves 0.5 a frame.
            services.bodies[42].matrix.At(3, 0) += speed * kFrame;
            services.bodies[42].velocity = bVector3{speed, 0.0f, 0.0f};
            Frames(1);
        }
    }

    DriveDouble drive;
    CameraAI::IDriveServices* previousDrive = nullptr;
    CameraMoverMaker previousMaker = nullptr;
};

} // namespace drivetest
