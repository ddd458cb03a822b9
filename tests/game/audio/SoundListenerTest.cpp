// The listener records and the 3-D position controllers' mixer inputs.
#include "CarSoundSupport.h"

#include "game/audio/SFXCTL_3DObjPos.h"
#include "game/audio/objects/DMixIO.h"

#include <cmath>
#include <deque>

using namespace carsoundtest;

namespace {

class SoundListenerTest : public CarSoundFixture {
protected:
    void SetUp() override
    {
        CarSoundFixture::SetUp();
        io.input = inputs;
        io.output = outputs;
    }
    // A free-standing controller of the record, wired to this test's input block.
    template <class T>
    T* MakeController(const char* name, int slot, int index)
    {
        // The controller keeps the address of its record. A deque leaves existing elements in
        // place on push_back, so records handed to earlier controllers stay valid when a test
        // makes a second one.
        records.push_back(SndTypeInfo{SndObjectCode(slot, index), name, nullptr, nullptr});
        T* c = new ("test 3d", false) T(&records.back());
        c->mixIO = &io;
        c->id = SoundId::Make(slot, 0, index);
        owned.push_back(c);
        return c;
    }
    void TearDown() override
    {
        // The controllers point into `records` and `io`, which are members and so still exist
        // while these deletes run.
        for (SndBase* c : owned)
            delete c;
        CarSoundFixture::TearDown();
    }
    // A listener 0 at `camera` looking along `facing`, its car at `car` heading +x.
    void SetListener(int i, const bVector3& camera, const bVector3& facing, const bVector3& car)
    {
        Sound::ListenerState& r = Sound::Listener(i);
        // The record's own address serves as the camera. A listener without a camera makes the
        // controllers write their missing values instead of distances.
        r.Camera = &r;
        r.CameraPosition = camera;
        r.CameraFacing = facing;
        r.CameraPosition2D = {camera.x, camera.y};
        r.CameraFacing2D = Sound::Normalise2(facing.x, facing.y);
        r.CarPosition = car;
        r.CarPosition2D = {car.x, car.y};
        r.CarFacing2D = {1, 0};
    }
    // Slot 15 is read unsigned so that bit 31, the sign-change flag, can be masked like the
    // others.
    uint32_t Flags() const { return uint32_t(inputs[15]); }

    int32_t inputs[16] = {};
    uint32_t outputs[16] = {};
    Tabrel::DMixIO io;
    std::deque<SndTypeInfo> records;
    std::vector<SndBase*> owned;
};

TEST_F(SoundListenerTest, AzimuthsOfTheCompassAndTheMirror)
{
    struct Case {
        bVector2 s;
        uint32_t angle;
    };
    // Seen from the origin facing +x.
    const Case cases[] = {{{10, 0}, 0}, {{0, 0}, 0}, {{0, 10}, 0xFFFF - 0x4000}, {{0, -10}, 0x4000}};
    // A full turn spans 16 bits and grows clockwise: the right side (-y) is a quarter turn,
    // 0x4000. The left side is the mirror of the right, 0xFFFF minus the angle, which gives 0xBFFF
    // and not 0xC000. A source on the listener has no direction and reads 0.
    for (const Case& c : cases)
        EXPECT_EQ(Sound::Azimuth(c.s, {0, 0}, {1, 0}), c.angle) << c.s.x << "," << c.s.y;
    // Straight behind lies on the seam between the two halves, so half a turn, 0x8000, and its
    // mirror, 0xFFFF - 0x8000 = 0x7FFF, are both right.
    const uint32_t behind = Sound::Azimuth({-10, 0}, {0, 0}, {1, 0});
    EXPECT_TRUE(behind == 0x8000 || behind == 0x7FFF) << behind;
}

TEST_F(SoundListenerTest, ControllerWritesDistancesAndAzimuthsAgainstCameraAndCar)
{
    auto* c = MakeController<SFXCTL_3DCarPos>("SFXCTL_3DCarPos", 1, 3);
    SetListener(0, {0, 0, 0}, {1, 0, 0}, {0, 0, 0});
    // The height of 3 must not count: the flat distance is 5, giving 500, while a 3-D one would be
    // about 5.83, giving 583.
    const bVector3 behind{-5, 0, 3};
    c->SetPosition(&behind);
    c->UpdateParams(0.1f);
    EXPECT_TRUE(inputs[3] == 0x8000 || inputs[3] == 0x7FFF) << inputs[3];
    EXPECT_EQ(inputs[1], 500);
    EXPECT_EQ(inputs[0], 500);
    EXPECT_EQ(Flags() & 1u, 1u);
    const bVector3 ahead{7.25f, 0, 0};
    c->SetPosition(&ahead);
    c->UpdateParams(0.1f);
    EXPECT_EQ(inputs[3], 0);
    EXPECT_EQ(inputs[1], 725);
    // Exactly on the listener: +x direction, distance 0.
    const bVector3 on{0, 0, 0};
    c->SetPosition(&on);
    c->UpdateParams(0.1f);
    EXPECT_EQ(inputs[3], 0);
    EXPECT_EQ(inputs[0], 0);
    EXPECT_EQ(inputs[1], 0);
}

TEST_F(SoundListenerTest, UnplacedAndCameralessSoundsWriteTheMissingValues)
{
    auto* c = MakeController<SFXCTL_3DObjPos>("SFXCTL_3DColPos", 5, 0);
    // Values left from before: an unplaced sound must clear bit 0 but leave slot 13 alone.
    inputs[15] = 1;
    inputs[13] = 77;
    c->UpdateParams(0.1f);
    EXPECT_EQ(inputs[0], -1);
    EXPECT_EQ(inputs[1], -1);
    EXPECT_EQ(inputs[2], 0);
    EXPECT_EQ(inputs[3], 0);
    EXPECT_EQ(Flags() & 1u, 0u);
    EXPECT_EQ(inputs[13], 77);
    // Placed but no listener camera: the same four values, bit 0 set.
    const bVector3 p{3, 4, 0};
    c->SetPosition(&p);
    // Overwrites the -1 of the first update, so that the check below proves the second one wrote
    // it again.
    inputs[0] = 5;
    c->UpdateParams(0.1f);
    EXPECT_EQ(inputs[0], -1);
    EXPECT_EQ(inputs[1], -1);
    EXPECT_EQ(Flags() & 1u, 1u);
    // StopAll forgets position and forward, not velocity.
    const bVector3 v{1, 0, 0};
    c->SetVelocity(&v);
    c->StopAll();
    EXPECT_EQ(c->Position, nullptr);
    EXPECT_EQ(c->Forward, nullptr);
    // The setters keep the caller's pointer, not a copy. The vector must outlive its use by the
    // controller, and changing it moves the sound without another call.
    EXPECT_EQ(c->Velocity, &v);
}

TEST_F(SoundListenerTest, PassByRaisesTheSignFlagOnceAndPauseFreezesRadialInputs)
{
    auto* c = MakeController<SFXCTL_3DCarPos>("SFXCTL_3DCarPos", 1, 3);
    SetListener(0, {0, -1, 0}, {1, 0, 0}, {0, 0, 0});
    // The step of 1.0 per 0.1 s frame matches the velocity of 10. The half unit keeps x off 0: it
    // is -0.5 at frame 20 and 0.5 at frame 21, so the radial speed changes sign between two
    // updates without being exactly 0.
    bVector3 p{-20.5f, 2, 0};
    const bVector3 v{10, 0, 0};
    c->SetPosition(&p);
    c->SetVelocity(&v);
    int raised = 0;
    for (int frame = 0; frame < 40; ++frame) {
        // A bit left set would be counted again in each later frame.
        inputs[15] &= ~int32_t(0x80000000u); // the mixer clears the flag it used
        c->UpdateParams(0.1f);
        raised += (Flags() & 0x80000000u) != 0;
        p.x += 1.0f;
    }
    EXPECT_EQ(raised, 1);
    EXPECT_LT(inputs[13], 0 + 1000);
    EXPECT_GT(inputs[13], 0); // moving away now

    // Touching exactly 0 and turning back raises nothing.
    auto* d = MakeController<SFXCTL_3DCarPos>("SFXCTL_3DCarPos", 1, 3);
    d->mixIO = &io;
    inputs[15] = 0;
    bVector3 q{10, 0, 0};
    // The radial speed runs negative, zero, negative. Only `w` is reassigned between updates, as
    // the controller reads it through its pointer.
    bVector3 w{-5, 0, 0};
    d->SetPosition(&q);
    d->SetVelocity(&w);
    d->UpdateParams(0.1f); // approaching
    w = bVector3{0, 5, 0};
    d->UpdateParams(0.1f); // radial 0 (to the car)
    w = bVector3{-5, 0, 0};
    d->UpdateParams(0.1f);
    EXPECT_EQ(Flags() & 0x80000000u, 0u);

    // Paused: distances move, radial inputs and flags stay.
    gSoundGlobals.gameStateFlags = 1u << 1;
    // A marker value: moving away at 50 would overwrite it if the pause did not hold the radial
    // inputs.
    inputs[13] = 1234;
    q = bVector3{30, 0, 0};
    w = bVector3{50, 0, 0};
    d->UpdateParams(0.1f);
    EXPECT_EQ(inputs[13], 1234);
    // Slot 0 measures to the car at the origin. The camera at y = -1 is about 30.02 away and would
    // not give 3000.
    EXPECT_EQ(inputs[0], 3000);
    gSoundGlobals.gameStateFlags = 0;
}

TEST_F(SoundListenerTest, SpeechModeChoosesTheNearerListenerTiesGoToListenerOne)
{
    auto* c = MakeController<SFXCTL_3DCarPos>("SFXCTL_3DCarPos", 1, 3);
    // Both cameras share the origin, so only the cars at -10 and 10 can decide. The middle is 10
    // from each, a tie; x = -8 is 2 from the first and 18 from the second.
    SetListener(0, {0, 0, 0}, {1, 0, 0}, {-10, 0, 0});
    SetListener(1, {0, 0, 0}, {1, 0, 0}, {10, 0, 0});
    const bVector3 mid{0, 0, 0};
    c->SetPosition(&mid);
    c->UpdateParams(0.1f);
    EXPECT_EQ(c->ListenerIndex, 0);
    sound->speechModeSelector = 1;
    c->UpdateParams(0.1f);
    EXPECT_EQ(c->ListenerIndex, 1);
    EXPECT_EQ(inputs[11], 0); // the index before this update's choice
    const bVector3 left{-8, 0, 0};
    c->SetPosition(&left);
    c->UpdateParams(0.1f);
    EXPECT_EQ(c->ListenerIndex, 0);
    // Slot 11 lags one update behind ListenerIndex: it still holds 1 although the choice has just
    // gone back to 0.
    EXPECT_EQ(inputs[11], 1);
}

TEST_F(SoundListenerTest, RearPositionSitsBehindByCarKindAndCamera)
{
    PlacePlayerListener({0, 0, 0});
    CarSoundConn* car = Live(0, 1200, {10, 0, 0});
    ASSERT_EQ(CarSoundStates::BindPlayerCars(1), 1);
    QvXCar* state = CarSoundStates::PlayerCarState(0);
    ASSERT_NE(state, nullptr);
    auto* rear = MakeController<SFXCTL_3DRearPos>("SFXCTL_3DRearPos", 1, 4);
    rear->BindState(state);
    rear->state = state;
    rear->InitSFX();
    // Position points at the controller's own vector, which each UpdateParams below recomputes
    // from the car.
    EXPECT_EQ(rear->Position, &rear->OwnPosition);
    ASSERT_EQ(rear->Forward, &car->CarState->Forward());

    struct Case {
        int view;
        float cameraX;
        float expectX;
    };
    // Driving camera view 0 or 1: 2 behind; a chase camera 6 away: the centre; 0.5 away: 0.5 behind.
    const Case cases[] = {{0, 10, 8}, {1, 10, 8}, {9, 4, 10}, {9, 9.5f, 9.5f}};
    for (const Case& c : cases) {
        state->DrivingCameraView = c.view;
        Sound::Listener(0).CameraPosition = {c.cameraX, 0, 0};
        rear->UpdateParams(0.1f);
        EXPECT_FLOAT_EQ(rear->OwnPosition.x, c.expectX) << c.view << " " << c.cameraX;
    }

    // In an AI car's state: always 4 behind.
    CarSoundConn* ai = Live(1, 1201, {20, 0, 0});
    // The manager's update gives the AI car its state; StateOf is looked up only after it.
    Manager(SM_AI_CAR)->Update(0.1f);
    CSTATE_Base* aiState = StateOf(SM_AI_CAR, ai);
    ASSERT_NE(aiState, nullptr);
    auto* aiRear = dynamic_cast<SFXCTL_3DRearPos*>(aiState->FindControllerByIndex(4));
    ASSERT_NE(aiRear, nullptr);
    aiRear->UpdateParams(0.1f);
    EXPECT_FLOAT_EQ(aiRear->OwnPosition.x, 16.0f);
}

TEST_F(SoundListenerTest, DistanceToNearestListenerIsCappedAtOneHundredThousand)
{
    // With no camera at all the cap itself is the answer.
    EXPECT_FLOAT_EQ(Sound::DistanceToNearestListener({1, 2, 3}), 100000.0f);
    cameras.has[1] = true;
    // Beyond the cap, so the result does not change until the camera at (3, 4), 5 away, is added.
    cameras.cameras[1].position = {150000, 0, 0};
    EXPECT_FLOAT_EQ(Sound::DistanceToNearestListener({0, 0, 0}), 100000.0f);
    cameras.has[0] = true;
    cameras.cameras[0].position = {3, 4, 0};
    EXPECT_FLOAT_EQ(Sound::DistanceToNearestListener({0, 0, 0}), 5.0f);
}

TEST_F(SoundListenerTest, UpdateFillsRecordsFromCameraAndCarAndClassifiesCameraActions)
{
    // No player car state bound: the record stays as it was.
    cameras.has[0] = true;
    cameras.cameras[0].position = {1, 2, 3};
    // Length 2 on purpose: the record's 2-D facing must come out normalised to 1.
    cameras.cameras[0].facing = {0, 2, 0};
    cameras.cameras[0].velocity = {0, 0, 1};
    Sound::Listener(0).CameraMode = 3;
    CarSoundConn* car = Live(0, 1300, {10, 20, 0});
    Sound::UpdateListeners();
    // The player-car state has no car yet: the car stands at the camera.
    Sound::SetCameraAction(Sound::ActionIceKey(), 1);
    Sound::UpdateListeners();
    // A reference to the live record, so the later checks see what each UpdateListeners wrote.
    const Sound::ListenerState& r = Sound::Listener(0);
    EXPECT_EQ(Sound::ListenersWithCar(), 0);
    EXPECT_EQ(r.CarPosition.x, 1.0f);
    // The camera moves at 1 along z, but without a car the record's velocity stays 0.
    EXPECT_EQ(r.CameraVelocity.z, 0.0f);
    EXPECT_EQ(r.CameraMode, 3); // the action is not yet the last seen one

    ASSERT_EQ(CarSoundStates::BindPlayerCars(1), 1);
    // Speed is the length of this vector, 5 for (3, 4, 0). The forward row below has length 3 and
    // must also be normalised.
    car->CarState->Velocity = {3, 4, 0};
    car->CarState->Transform.v0 = bVector4{0, 3, 0, 0};
    Sound::UpdateListeners();
    EXPECT_EQ(Sound::ListenersWithCar(), 1);
    EXPECT_EQ(r.CarPosition.x, 10.0f);
    EXPECT_EQ(r.CarPosition2D.y, 20.0f);
    EXPECT_FLOAT_EQ(r.CarSpeed, 5.0f);
    EXPECT_FLOAT_EQ(r.CarFacing2D.y, 1.0f);
    EXPECT_FLOAT_EQ(r.CameraFacing2D.y, 1.0f);
    EXPECT_EQ(r.CameraVelocity.z, 1.0f);
    EXPECT_EQ(r.CameraMode, 4);
    EXPECT_EQ(r.PreviousCameraMode, 3);

    struct Case {
        uint32_t action;
        int drivingView, trackMode, mode;
    };
    // The drive action is split by the car's view (0 gives 1, 1 gives 2, others 0), the track
    // action by the camera's track mode (2 gives 5, 4 gives 3). An unknown action gives 0.
    const Case cases[] = {{Sound::ActionDriveKey(), 0, 0, 1}, {Sound::ActionTrackCarKey(), 0, 2, 5},
                          {Sound::ActionDriveKey(), 1, 0, 2}, {Sound::ActionTrackCarKey(), 0, 4, 3},
                          {Sound::ActionDriveKey(), 7, 0, 0}, {UCrc32::Constant("CDActionOther"), 0, 0, 0}};
    for (const Case& c : cases) {
        CarSoundStates::PlayerCarState(0)->DrivingCameraView = c.drivingView;
        cameras.trackMode = c.trackMode;
        Sound::SetCameraAction(c.action, 1);
        Sound::UpdateListeners();
        EXPECT_EQ(r.CameraMode, c.mode) << c.action;
    }
    Sound::SetCameraAction(Sound::ActionIceKey(), 3); // not a player number: nothing
    // Player 1 still has the last action set by the loop.
    EXPECT_EQ(Sound::CurrentCameraAction(1), UCrc32::Constant("CDActionOther"));
}

} // namespace
