// The cinematic system: requests, starting takes on their own clock and on a scene's, stopping,
// the scene queries, and the cinematic camera action.
#include "ICETestSupport.h"
#include "game/camera/spine/CameraSpineTestSupport.h"

#include "demo/DemoCinematics.h"
#include "demo/DemoTrack.h"
#include "formats/ChunkWriter.h"

#include "game/camera/cinematic/ICECameraMover.h"
#include "game/camera/cinematic/ICEChannelManager.h"
#include "game/camera/cinematic/ICETake.h"
#include "game/camera/cinematic/User_ICECameraMover.h"
#include "game/camera/driving/DriveCamWorld.h"
#include "game/camera/driving/SelectCarMover.h"
#include "game/camera/public/NISInterfaces.h"
#include "game/camera/spine/CDAction.h"
#include "game/camera/spine/ShowroomCamera.h"
#include "game/core/string/bStringHash.h"

#include <cmath>

using namespace icetest;

namespace {

// Exercises ICEManager from request to stop, with a scripted scene manager and a recording world
// in place of the game's. A request or the current scene names a group, StartRequestedTake makes
// one of its takes active, and Update moves it on until the request is dropped or the scene is
// finished. With no scene set, takes run on the time passed to Update; with one, they follow the
// scene's time. Tests outside this fixture install and restore their own global services.
class IceManagerFixture : public IceFixture {
protected:
    void SetUp() override
    {
        IceFixture::SetUp();
        scenes = new ScriptedSceneManager;
        world = new IceRecordingWorld;
        ICEManager::InstallSceneManager(scenes);
        ICEManager::InstallWorldManager(world);
    }
    ScriptedSceneManager* scenes = nullptr;
    IceRecordingWorld* world = nullptr;
};

// A take with nothing but a time channel: one segment whose two keys are equal, so its speed is
// constant. The scale is a percentage, 100 being normal speed and 50 half.
nrtools::TakeSpec ManagerTimedTake(float length, uint32_t timeScale)
{
    nrtools::TakeSpec t = OneChannelTake(length, ICE::kChTime, 1, 2);
    t.codes[ICE::kTimeScale] = {timeScale, timeScale};
    return t;
}

} // namespace

TEST_F(IceManagerFixture, EmptyNameIsNoRequest)
{
    ICEManager::SetRequest("", 3, 10);
    // This value stands for no name. The index and context passed along do not make a request by
    // themselves.
    EXPECT_EQ(ICEManager::GetRequestedName(), 0xFFFFFFFFu);
    EXPECT_FALSE(ICEManager::HasRequest());
    EXPECT_EQ(bStringHash(""), 0xFFFFFFFFu);
    ICEManager::SetRequest("Intro", 0, 10);
    EXPECT_TRUE(ICEManager::HasRequest());
    EXPECT_EQ(ICEManager::GetRequestedName(), bStringHash("Intro"));
}

TEST_F(IceManagerFixture, FreeRunningTakeAtHalfSpeedEndsAfterTwiceItsLength)
{
    ASSERT_EQ(Load(kCtxGeneric, bStringHash("Slow"), {ManagerTimedTake(2.0f, 50)}), 1);
    ICEManager::SetRequest("Slow", 0, 10);
    ASSERT_TRUE(ICEManager::StartRequestedTake());
    auto* camera = new RecordingCamera;
    // The mover lives on the stack, but it deletes its anchor and camera, so those two must come
    // from the heap.
    ICECameraMover mover(new FixedAnchor, ICEManager::GetActiveTake(), camera);
    // The manager has to know the mover for Stop to clear the mover's take, as checked at the end.
    ICEManager::SetMover(&mover);
    int frames = 0;
    while (ICEManager::HasRequest() && frames < 1000) {
        // The zero steps move nothing; they let the mover pick up the time scale at the current
        // moment before the real step below. At half speed 2 s of take last 4 s, or 240 frames.
        // The limit of 1000 ends the loop should the request never be dropped.
        ICEManager::Update(0.0f);
        mover.UpdateSim(0.0f);
        ICEManager::Update(1.0f / 60.0f);
        ++frames;
    }
    EXPECT_NEAR(frames, 240, 1); // 4 s of 60 Hz frames
    EXPECT_EQ(ICEManager::GetRequestedIndex(), -1);
    EXPECT_TRUE(ICEManager::IsActive()); // stays at its end until the camera action stops it
    // Take time runs from 0 to 1 whatever the length in seconds, and is held at exactly 1 at the
    // end.
    EXPECT_EQ(ICEManager::GetActiveTake()->GetTime(), 1.0f);
    ICEManager::Stop();
    EXPECT_FALSE(ICEManager::IsActive());
    EXPECT_EQ(mover.GetTake(), nullptr);
}

TEST_F(IceManagerFixture, TakeOfLengthZeroNeverStartsAndMissingGroupOrIndexStartsNothing)
{
    // A take of no length still loads and counts as one; it is StartTake that turns it down.
    ASSERT_EQ(Load(kCtxGeneric, 5, {ManagerTimedTake(0.0f, 100)}), 1);
    EXPECT_FALSE(ICEManager::StartTake(ICEContextList::FindGroup(10, 5), 0));
    EXPECT_FALSE(ICEManager::StartTake(nullptr, 0));
    // The group has one take, so index 4 lies past its end.
    EXPECT_FALSE(ICEManager::StartTake(ICEContextList::FindGroup(10, 5), 4));
    EXPECT_EQ(ICEManager::GetActiveTake(), nullptr);
}

TEST_F(IceManagerFixture, SceneDrivenPlainTakeFinishesTheScene)
{
    ScriptedScene scene;
    scene.key = 0xABCD;
    scene.takeIndex = 0;
    scenes->scene = &scene;
    scenes->context = 0;
    ASSERT_EQ(Load(0x80000003u, 0xABCD, {ManagerTimedTake(3.0f, 100)}), 1);
    // No SetRequest is needed: the scene supplies the key and the take index.
    ASSERT_TRUE(ICEManager::StartRequestedTake());
    scene.time = 1.5f;
    ICEManager::Update(1.0f / 60.0f);
    // 1.5 s into a 3 s take is 0.5. The 1/60 passed to Update plays no part, or the take would
    // stand near 0.006.
    EXPECT_FLOAT_EQ(ICEManager::GetActiveTake()->GetTime(), 0.5f);
    EXPECT_EQ(scene.finishes, 0);
    scene.time = 3.0f;
    ICEManager::Update(1.0f / 60.0f);
    EXPECT_EQ(scene.finishes, 1);
}

TEST_F(IceManagerFixture, SceneTakeIndexBeyondTheGroupStartsNothing)
{
    ScriptedScene scene;
    scene.key = 0x1234;
    scene.takeIndex = 2;
    scenes->scene = &scene;
    ASSERT_EQ(Load(0x80000003u, 0x1234, {ManagerTimedTake(3.0f, 100), ManagerTimedTake(3.0f, 100)}), 2);
    // Two takes make 0 and 1 the valid indexes, so 2 is the first one past the end. The failed
    // start leaves nothing behind that stops the retry with index 1.
    EXPECT_FALSE(ICEManager::StartRequestedTake());
    scene.takeIndex = 1;
    EXPECT_TRUE(ICEManager::StartRequestedTake());
}

TEST_F(IceManagerFixture, MasterTakeSeeksTheSceneAtSubtakesAndFinishesWithoutOne)
{
    nrtools::TakeSpec master = OneChannelTake(6.0f, ICE::kChAssembly, 3, 0);
    // Segment starts are 16-bit fractions of the take: 21845 and 43690 are one and two thirds of
    // 65535, so each of the three segments covers 2 s of the 6 s.
    master.channels[ICE::kChAssembly].segmentStarts = {21845, 43690};
    master.codes[ICE::kContainsSubtake] = {1, 1, 0};
    // Sub-take numbers leave out the master, which is first in the group: number 0 is the 2 s take
    // and number 1 the 4 s take. The last segment is marked as holding none, so its number is not
    // used.
    master.codes[ICE::kTakeNumber] = {0, 1, 0};
    master.codes[ICE::kTakeStart] = {nrtools::TakeCodeOf(ICE::kTakeStart, 0.0f), nrtools::TakeCodeOf(ICE::kTakeStart, 0.5f),
                                     0};
    ScriptedScene scene;
    scene.key = 0x77;
    scenes->scene = &scene;
    ASSERT_EQ(Load(0x80000003u, 0x77, {master, ManagerTimedTake(2.0f, 100), ManagerTimedTake(4.0f, 100)}), 3);
    ASSERT_TRUE(ICEManager::StartRequestedTake());
    // Starting the master already seeks the scene, before any Update: start fraction 0 of the 2 s
    // take is 0 s.
    EXPECT_EQ(scene.seeks.size(), 1u); // to the first sub-take's start
    EXPECT_FLOAT_EQ(scene.seeks[0], 0.0f);
    // Play on the scene's clock into the second assembly segment.
    for (int i = 0; i < 200 && world->cuts == 0; ++i) {
        scene.time += 1.0f / 30.0f;
        ICEManager::Update(1.0f / 30.0f);
    }
    EXPECT_EQ(world->cuts, 1);
    ASSERT_EQ(scene.seeks.size(), 2u);
    // The start is a fraction of the sub-take's own length: 0.5 of 4 s seeks the scene to 2 s.
    EXPECT_NEAR(scene.seeks[1], 4.0f * 0.5f, 0.01f); // the new sub-take's start
    for (int i = 0; i < 400 && scene.finishes == 0; ++i) {
        scene.time += 1.0f / 30.0f;
        ICEManager::Update(1.0f / 30.0f);
    }
    EXPECT_EQ(scene.finishes, 1); // the third segment holds no sub-take
}

TEST_F(IceManagerFixture, SceneQueries)
{
    nrtools::TakeSpec plain = ManagerTimedTake(3.0f, 100);
    plain.channels[ICE::kChMain].segmentCount = 1;
    plain.channels[ICE::kChMain].keyCount = 2;
    plain.codes[ICE::kEyeX] = {nrtools::TakeCodeOf(ICE::kEyeX, 4.0f), nrtools::TakeCodeOf(ICE::kEyeX, 4.0f)};
    // The space is a plain code, handed back as it is, so the caller learns which space the eye is
    // given in.
    plain.codes[ICE::kSpaceEye] = {3};
    ASSERT_EQ(Load(kCtxGeneric, 9, {plain}), 1);
    EXPECT_FLOAT_EQ(ICEManager::GetTakeLength(10, 9, 0), 3.0f);
    // A take index outside the group gives length 0, not an error.
    EXPECT_FLOAT_EQ(ICEManager::GetTakeLength(10, 9, 1), 0.0f);
    bVector3 eye{};
    // Starts at -1 so that the 3 checked below can only have come from the call.
    int space = -1;
    EXPECT_TRUE(ICEManager::GetTakeStartEye(10, 9, 0, &eye, &space));
    EXPECT_FLOAT_EQ(eye.x, 4.0f);
    EXPECT_EQ(space, 3);
    // The queries read takes without starting one.
    EXPECT_FALSE(ICEManager::IsActive());
    // IsTakeBlocked takes a key and an index but no context; the scene manager's context, 10, says
    // where to look.
    scenes->context = 10;
    EXPECT_FALSE(ICEManager::IsTakeBlocked(9, 0));
    world->blocked = true;
    EXPECT_TRUE(ICEManager::IsTakeBlocked(9, 0));
}

TEST_F(IceManagerFixture, UnloadingAPlayingTakeStopsIt)
{
    ASSERT_EQ(Load(kCtxGeneric, 11, {ManagerTimedTake(3.0f, 100)}), 1);
    ASSERT_TRUE(ICEManager::StartTake(ICEContextList::FindGroup(10, 11), 0));
    // Unloading is given the same bytes that were loaded, so the buffer leaves the fixture's list
    // only after the call.
    ICEUnloadTakePayload(payloads.back().data(), payloads.back().size());
    payloads.pop_back();
    EXPECT_FALSE(ICEManager::IsActive());
    // The manager's take object outlives its data: GetTake still returns it, with a null data
    // pointer. Code that goes through it must check the data first.
    EXPECT_EQ(ICEManager::GetTake()->GetData(), nullptr);
    ICEManager::Update(1.0f / 60.0f); // nothing left to read
}

TEST_F(IceManagerFixture, CameraConversionLooksAlongForward)
{
    // The cinematic matrix keeps forward in row 0 and position in row 3, while the view matrix
    // looks along z. The point ahead is 10 units along +y from the eye, so it must land at view z
    // = 10.
    bMatrix4 cam{{0, 1, 0, 0}, {-1, 0, 0, 0}, {0, 0, 1, 0}, {5, 6, 7, 1}}; // forward +y, side -x
    bMatrix4 view;
    User_ICECamera::ToViewMatrix(cam, &view);
    // The camera's own position maps to the view origin; a point ahead to +z.
    const bVector3 eye{5, 6, 7}, ahead{5, 16, 7};
    bVector3 a, b;
    bTransformPoint(&eye, &view, &a);
    bTransformPoint(&ahead, &view, &b);
    EXPECT_NEAR(a.x, 0.0f, 1e-5f);
    EXPECT_NEAR(a.z, 0.0f, 1e-5f);
    EXPECT_NEAR(b.z, 10.0f, 1e-5f);
    bMatrix4 back;
    // Converting back must restore all sixteen elements, so neither direction may lose or flip an
    // axis.
    User_ICECamera::FromViewMatrix(view, &back);
    for (int i = 0; i < 16; ++i)
        EXPECT_NEAR(back.Elements()[i], cam.Elements()[i], 1e-5f) << i;
}

TEST_F(IceManagerFixture, CinematicActionFreezesOnPositiveParamAndStopsTheTakeWhenItGoes)
{
    ASSERT_EQ(Load(kCtxGeneric, bStringHash("Shot"), {ManagerTimedTake(3.0f, 100)}), 1);
    ICEManager::SetRequest("Shot", 0, 10);
    // The take must be active before the action is built, since the action's constructor makes a
    // mover on the active take and registers it with the manager.
    ASSERT_TRUE(ICEManager::StartRequestedTake());
    CameraAI::Director director(1);
    // On the heap, so that it can be destroyed halfway through the test and the effects checked.
    auto* action = new CameraAI::CDActionIce(&director);
    ASSERT_NE(ICEManager::GetMover(), nullptr);
    EXPECT_EQ(ICEManager::GetMover()->GetTake(), ICEManager::GetActiveTake());
    struct Case {
        float value;
        bool frozen;
    };
    // Only values above zero freeze. Frozen and unfrozen cases alternate, so a flag that stayed
    // set after the first would be caught by the second.
    for (const Case& c : {Case{0.5f, true}, Case{0.0f, false}, Case{1.0f, true}, Case{-1.0f, false}}) {
        action->SetParam(c.value);
        EXPECT_EQ(action->IsFrozen(), c.frozen) << c.value;
    }
    // Destroying the action stops the take, drops the request and unregisters the mover, so the
    // manager keeps no pointer to it.
    delete action;
    EXPECT_FALSE(ICEManager::IsActive());
    EXPECT_FALSE(ICEManager::HasRequest());
    EXPECT_EQ(ICEManager::GetMover(), nullptr);
}

TEST(ICEFrontEndAction, OrbitStartsWhereTheViewCameraIsWithLevelRollZero)
{
    ResetAllCamerasForTests();
    SelectCarCameraMover orbit(-1);
    ShowroomCamera showroom;
    showroom.carPosition = bVector3{1.0f, 2.0f, 0.5f};
    showroom.mover = &orbit;
    orbit.SetBasePoint(showroom.carPosition);
    // A global pointer to locals of this test, set back to null before they go out of scope.
    SetShowroomCamera(&showroom);
    struct Case {
        bVector3 eye, target;
    };
    // The eyes stand on different sides of the car and at different heights, and the second target
    // lies off the car's axis. The third looks level along -y: the offset is (0, -7, 0), its
    // length 7, and the direction (0, -1, 0).
    for (const Case& c : {Case{{8, 5, 2.5f}, {1, 2, 1}}, Case{{-4, -6, 3}, {2, 1, 0.5f}}, Case{{1, 9, 1}, {1, 2, 1}}}) {
        Camera* camera = GetViewCamera(1);
        ASSERT_NE(camera, nullptr);
        // View matrix, position, target and unit direction are all set to agree, so the result
        // does not depend on which of them the action reads.
        CameraLookAt(&camera->current.viewMatrix, c.eye, c.target, bVector3{0, 0, 1});
        camera->current.position = c.eye;
        camera->current.target = c.target;
        const bVector3 d = c.target - c.eye;
        const float l = std::sqrt(d.x * d.x + d.y * d.y + d.z * d.z);
        camera->current.direction = d * (1.0f / l);
        CameraAI::Director director(1);
        // The action sets the orbit up in its constructor, so the view camera has to be placed
        // first. A new action per case takes the new view.
        CameraAI::CDActionFE action(&director);
        EXPECT_EQ(action.GetCameraMover(), &orbit);
        EXPECT_NEAR(orbit.GetOrbit().roll, 0.0f, 0.01f);
        bMatrix4 view;
        bVector3 eye;
        // The orbit is turned back into an eye position, which checks its angles and distance
        // together without naming their values.
        orbit.BuildOrbitMatrix(&view, &eye);
        EXPECT_NEAR(eye.x, c.eye.x, 0.05f);
        EXPECT_NEAR(eye.y, c.eye.y, 0.05f);
        EXPECT_NEAR(eye.z, c.eye.z, 0.05f);
    }
    SetShowroomCamera(nullptr);
    ResetAllCamerasForTests();
}

TEST_F(IceManagerFixture, DemoRaceStartTakeLoadsAndPlaysOnItsOwnClock)
{
    nrtools::ChunkWriter chunks;
    nrtools::WriteDemoCinematics(chunks);
    std::vector<uint8_t> bytes = chunks.Take();
    ASSERT_GE(bytes.size(), 8u);
    // The first four bytes hold the chunk's id, low byte first. The payload begins after an
    // eight-byte header, which is cut off before loading.
    EXPECT_EQ(uint32_t(bytes[0] | bytes[1] << 8 | bytes[2] << 16 | bytes[3] << 24), 0x3B200u);
    EXPECT_EQ(LoadPayload(std::vector<uint8_t>(bytes.begin() + 8, bytes.end())), 2);
    EXPECT_EQ(ICEContextList::GetTakeCount(nrtools::kDemoRaceStartContext, bStringHash(nrtools::kDemoRaceStartTake)), 1);
    EXPECT_EQ(ICEContextList::FindByNumber(1000)->groupCount, 1);
    ICEManager::SetRequest(nrtools::kDemoRaceStartTake, 0, nrtools::kDemoRaceStartContext);
    ASSERT_TRUE(ICEManager::StartRequestedTake());
    EXPECT_FLOAT_EQ(ICEManager::GetActiveTake()->GetLength(), nrtools::kDemoRaceStartSeconds);
    // The letterbox starts fully on at 100 and must be 0 once the take has ended, so the bars are
    // gone before the race view returns.
    EXPECT_EQ(ICEManager::GetActiveTake()->GetInt(ICE::kLetterbox), 100);
    int frames = 0;
    while (ICEManager::HasRequest() && frames < 1000) {
        ICEManager::Update(1.0f / 60.0f);
        ++frames;
    }
    // 150 frames of 1/60 s are 2.5 s. No mover is registered, so the take plays at the speed of
    // the time passed in.
    EXPECT_NEAR(frames, 150, 1);
    EXPECT_EQ(ICEManager::GetActiveTake()->GetInt(ICE::kLetterbox), 0);
}

TEST_F(IceManagerFixture, CinematicActionBindsTheAttachedCarAndHoldsItWhileFrozen)
{
    camspine::RecordingServices services;
    // The player of view 1 has car 5 and world body 9. Attaching car 5 must therefore hold world
    // id 9, whose body supplies the anchor's position.
    services.players[1] = CameraAI::ViewPlayer{true, 5, 9};
    CameraAI::BodyState body;
    bIdentityMatrix(&body.matrix);
    body.matrix.At(3, 0) = 3.0f, body.matrix.At(3, 1) = 4.0f, body.matrix.At(3, 2) = 5.0f;
    services.bodies[9] = body;
    CameraAI::IServices* previous = CameraAI::InstallServices(&services);
    {
        CameraAI::Director director(1);
        CameraAI::CDActionIce action(&director); // the director has no target yet
        EXPECT_EQ(action.HeldWorldId(), 0u);
        action.AttachCar(5);
        EXPECT_EQ(action.HeldWorldId(), 9u);
        EXPECT_FLOAT_EQ(action.GetAnchor()->mPosition.x, 3.0f);
        action.SetParam(1.0f);
        // The body jumps from x = 3 to x = 30 while the action is frozen. The anchor keeps 3
        // through the frozen Update and takes 30 on the first Update after the release.
        services.bodies[9].matrix.At(3, 0) = 30.0f;
        action.Update(1.0f / 60.0f);
        EXPECT_FLOAT_EQ(action.GetAnchor()->mPosition.x, 3.0f); // frozen: the car seems to stand
        action.SetParam(0.0f);
        action.Update(1.0f / 60.0f);
        EXPECT_FLOAT_EQ(action.GetAnchor()->mPosition.x, 30.0f);
    }
    CameraAI::InstallServices(previous);
}

TEST_F(IceManagerFixture, NamedCameraGroupsAndTheirNames)
{
    ICERegisterFrontEndCamera("Showroom_Front");
    ICERegisterGenericCamera("BridgeJump");
    // A front-end name is stored under the prefix FEICECAM_ and in capitals, in context 11; a
    // generic name is hashed as given, in context 10. Looking up the plain front-end name would
    // find a different hash.
    EXPECT_NE(ICEContextList::FindGroup(11, bStringHash("FEICECAM_SHOWROOM_FRONT")), nullptr);
    EXPECT_NE(ICEContextList::FindGroup(10, bStringHash("BridgeJump")), nullptr);
    User_ICEGenericManager generic;
    // The name comes back as it was registered, without the prefix and in its own case.
    EXPECT_STREQ(generic.GetCameraName(bStringHash("FEICECAM_SHOWROOM_FRONT")), "Showroom_Front");
    EXPECT_STREQ(generic.GetCameraName(bStringHash("BridgeJump")), "BridgeJump");
    EXPECT_STREQ(generic.GetCameraName(12345), "Unknown");
    User_ICEWorldManager world;
    // With no ground to ask, the height passed in is returned, not the point's own z of 3.
    EXPECT_EQ(world.GetGroundHeight(7.5f, bVector3{1, 2, 3}), 7.5f); // outside the race world
}

namespace {

// A world with a single car, its box centred on the origin and lined up with the axes.
class IceObstacleWorld : public DriveCamWorld {
public:
    int ObstacleCount() override { return 1; }
    bool GetObstacle(int index, DriveCamObstacle* out) override
    {
        if (index != 0)
            return false;
        bIdentityMatrix(&out->matrix);
        // The lift test finds the roof at height 1.0, so the extent of 2.0 is not the vertical
        // one.
        out->halfExtents = bVector3{1.0f, 1.0f, 2.0f};
        return true;
    }
};

// The camera services hearing the cut notices.
struct IceCutServices : CameraAI::IServices {
    void RequestCameraCut() override { ++cuts; }
    int cuts = 0;
};

} // namespace

TEST_F(IceManagerFixture, GameWorldManagerLiftsTheCameraOutOfACarAndReportsCuts)
{
    IceObstacleWorld obstacles;
    DriveCamWorld* previous = InstallDriveCamWorld(&obstacles);
    IceCutServices cuts;
    CameraAI::IServices* previousServices = CameraAI::InstallServices(&cuts);
    {
        CameraAnchor anchor;
        User_ICECameraMover mover(1, &anchor, nullptr); // the cinematic mover of view 1
        User_ICEWorldManager world;
        bMatrix4 m;
        bIdentityMatrix(&m);
        m.At(3, 0) = 0.0f, m.At(3, 1) = 0.0f, m.At(3, 2) = 0.5f; // inside the car's box
        // The camera at height 0.5 is inside the box, so it is raised to the roof and turned down,
        // which shows as a negative z in the forward row. True means that the matrix was changed.
        EXPECT_TRUE(world.AvoidDynamic(&m, bVector3{3.0f, 0.0f, 0.0f}, bVector3{0, 0, 0}));
        EXPECT_NEAR(m.At(3, 2), 1.0f, 1e-4f); // on the roof
        EXPECT_LT(m.At(0, 2), 0.0f);          // pitched down towards the car
        // The same call with the corrected matrix reports false: on the roof counts as outside, so
        // the lift does not repeat from frame to frame.
        EXPECT_FALSE(world.AvoidDynamic(&m, bVector3{3.0f, 0.0f, 0.0f}, bVector3{0, 0, 0}));
        world.NotifyCut();
        EXPECT_EQ(cuts.cuts, 1);
        EXPECT_EQ(world.Cuts(), 1);
    }
    CameraAI::InstallServices(previousServices);
    InstallDriveCamWorld(previous);
}

TEST(ICEGameSceneManager, PlayerAvatarAndNeutralAnswersWithoutAScene)
{
    camspine::RecordingServices services;
    services.players[1] = CameraAI::ViewPlayer{true, 5, 9};
    CameraAI::BodyState body;
    bIdentityMatrix(&body.matrix);
    body.matrix.At(3, 0) = 3.0f, body.matrix.At(3, 1) = 4.0f, body.matrix.At(3, 2) = 5.0f;
    body.velocity = bVector3{1.0f, 2.0f, 3.0f};
    services.bodies[9] = body;
    CameraAI::IServices* previous = CameraAI::InstallServices(&services);
    // The published scene is saved and cleared so that the answers come from the no-scene path,
    // then put back at the end.
    INIS* published = INIS::Published();
    INIS::Publish(nullptr);
    User_ICESceneManager scenes;
    // Avatar 0 is the player and is answered from body 9 even with no scene, although the avatar
    // count is 0.
    EXPECT_EQ(scenes.GetAvatarPosition(0, false).y, 4.0f);
    EXPECT_EQ(scenes.GetAvatarVelocity(0).z, 3.0f);
    // The orientation carries the rotation without the position: the body stands at x = 3, yet the
    // translation reads 0.
    EXPECT_EQ(scenes.GetAvatarOrientation(0, false).At(3, 0), 0.0f);
    EXPECT_EQ(scenes.GetAvatarPosition(7, false).x, 0.0f); // no scene: no scene cars
    EXPECT_EQ(scenes.GetAvatarCount(), 0);
    EXPECT_EQ(scenes.GetCurrentScene(), nullptr);
    // A key with no scene name is written as eight lower-case hex digits, padded with zeros.
    EXPECT_STREQ(scenes.GetSceneName(0xABCDu), "0x0000abcd");
    INIS::Publish(published);
    CameraAI::InstallServices(previous);
}

TEST(ICEFrontEndAction, TheShowroomHandsBackAFreshMoverWhichStartsWhereTheViewIs)
{
    ResetAllCamerasForTests();
    // The showroom's hand-back: a fresh mover, published in place of the old one.
    struct Showroom {
        ShowroomCamera published;
        SelectCarCameraMover old{-1}, fresh{-1};
        int handBacks = 0;
    } showroom;
    showroom.published.carPosition = bVector3{30.0f, 0.0f, -0.3f};
    showroom.published.mover = &showroom.old;
    showroom.published.owner = &showroom;
    // The lambda captures nothing, so it can serve as a plain callback; the showroom reaches it
    // through the owner pointer. It gives the fresh mover its base point before publishing it, and
    // returns that same mover.
    showroom.published.handBack = [](void* owner) {
        auto* s = static_cast<Showroom*>(owner);
        ++s->handBacks;
        s->fresh.SetBasePoint(s->published.carPosition);
        s->published.mover = &s->fresh;
        return &s->fresh;
    };
    SetShowroomCamera(&showroom.published);
    Camera* camera = GetViewCamera(1);
    ASSERT_NE(camera, nullptr);
    // Eye and target share the height 1.9 while the base point lies at -0.3, so the orbit has to
    // take over the height of the look point, 2.2 above the base.
    const bVector3 eye{39.5f, -2.0f, 1.9f}, target{30.0f, 0.0f, 1.9f};
    CameraLookAt(&camera->current.viewMatrix, eye, target, bVector3{0, 0, 1});
    camera->current.position = eye;
    camera->current.target = target;
    const bVector3 d = target - eye;
    camera->current.direction = d * (1.0f / std::sqrt(d.x * d.x + d.y * d.y + d.z * d.z));
    {
        CameraAI::Director director(1);
        // Building the action asks for the hand-back exactly once and then sets the fresh mover
        // from the view camera.
        CameraAI::CDActionFE action(&director);
        EXPECT_EQ(showroom.handBacks, 1);
        EXPECT_EQ(action.GetCameraMover(), &showroom.fresh);
        EXPECT_EQ(showroom.old.GetOrbit().distance, 0.0f) << "the old mover is left as it was";
        bMatrix4 view;
        bVector3 at;
        showroom.fresh.BuildOrbitMatrix(&view, &at);
        EXPECT_NEAR(at.x, eye.x, 0.05f);
        EXPECT_NEAR(at.y, eye.y, 0.05f);
        EXPECT_NEAR(at.z, eye.z, 0.05f);
        // While the showroom lives the action asks for nothing; once it has gone, for driving.
        CameraAI::ActionName next;
        action.GetNextAction(&next);
        EXPECT_TRUE(next.Empty());
        // The showroom goes while the action is still alive. From then on the action names the
        // driving action as its successor and returns no mover, so it does not hand out a pointer
        // to the showroom's.
        SetShowroomCamera(nullptr);
        action.GetNextAction(&next);
        EXPECT_STREQ(next.name, "CDActionDrive");
        EXPECT_EQ(action.GetCameraMover(), nullptr);
    }
    ResetAllCamerasForTests();
}

TEST_F(IceManagerFixture, DemoShowroomTakesSweepAcrossTheFrontOfTheCarInTheFrontEndContext)
{
    nrtools::ChunkWriter chunks;
    nrtools::WriteDemoFrontEndCinematics(chunks);
    std::vector<uint8_t> bytes = chunks.Take();
    ASSERT_GE(bytes.size(), 8u);
    EXPECT_EQ(uint32_t(bytes[0] | bytes[1] << 8 | bytes[2] << 16 | bytes[3] << 24), 0x3B200u);
    // Two takes in all, one in each of the two named groups checked below.
    EXPECT_EQ(LoadPayload(std::vector<uint8_t>(bytes.begin() + 8, bytes.end())), 2);
    for (const char* name : {"FEICECAM_CAM1", "FEICECAM_CAM1_WS"})
        EXPECT_EQ(ICEContextList::GetTakeCount(nrtools::kDemoFrontEndContext, bStringHash(name)), 1) << name;
    // The showroom asks for it by name in the front end's context, take 0.
    ICEManager::SetRequest("FEICECAM_CAM1", 0, nrtools::kDemoFrontEndContext);
    ASSERT_TRUE(ICEManager::StartRequestedTake());
    EXPECT_FLOAT_EQ(ICEManager::GetActiveTake()->GetLength(), nrtools::kDemoShowroomSweepSeconds);
    auto* camera = new RecordingCamera;
    ICECameraMover mover(new FixedAnchor, ICEManager::GetActiveTake(), camera);
    ICEManager::SetMover(&mover);
    // Every frame the eye stands in front of the car (the marker's car heads along +x), on the
    // street, level with the point it looks at high over the car: the car below the view's middle.
    const float* car = nrtools::kDemoShowroomMarker;
    const float look = car[2] + nrtools::kDemoShowroomLookHeight;
    int frames = 0;
    float firstSide = 0.0f, lastSide = 0.0f;
    while (ICEManager::HasRequest() && frames < 2000) {
        // The mover runs before the manager moves the take on, so frame 0 shows the very start of
        // the sweep and firstSide is its first end. With the manager first, that sample would be a
        // step late.
        mover.UpdateSim(1.0f / 60.0f);
        mover.Update(1.0f / 60.0f);
        const bVector3 eye = camera->GetPosition(), forward = camera->GetDirection();
        // The eye slides sideways only: its x and height stay put while y goes from one side of
        // the car to the other.
        EXPECT_NEAR(eye.x, car[0] + nrtools::kDemoShowroomSweepAhead, 0.01f) << frames;
        EXPECT_LE(std::fabs(eye.y - car[1]), nrtools::kDemoShowroomSweepSide + 0.01f) << frames;
        EXPECT_NEAR(eye.z, look, 0.01f) << frames;
        EXPECT_NEAR(forward.z, 0.0f, 0.001f) << frames;
        // Looking back at the car: the forward axis points from the eye towards the car's column.
        const bVector3 toCar{car[0] - eye.x, car[1] - eye.y, 0.0f};
        // The cosine of the angle between the view and the car's column. Above 0.999 means within
        // about 2.6 degrees; only x and y are used, as the view has just been checked to be level.
        const float along = (forward.x * toCar.x + forward.y * toCar.y) / std::sqrt(toCar.x * toCar.x + toCar.y * toCar.y);
        EXPECT_GT(along, 0.999f) << frames;
        (frames == 0 ? firstSide : lastSide) = eye.y - car[1];
        ICEManager::Update(1.0f / 60.0f);
        ++frames;
    }
    // 720 frames of 1/60 s make a sweep of 12 s.
    EXPECT_NEAR(frames, 720, 1);
    EXPECT_NEAR(firstSide, -nrtools::kDemoShowroomSweepSide, 0.05f);
    // The last sample is taken a step before the take's end, which the tolerance allows for.
    EXPECT_NEAR(lastSide, nrtools::kDemoShowroomSweepSide, 0.05f);
    // The mover is a local, so the manager must let go of it before the test returns.
    ICEManager::SetMover(nullptr);
}
