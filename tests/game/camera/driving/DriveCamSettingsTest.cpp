// Driving camera settings and lifecycle: the points of view from the car's car_visuals
// collection, the option that switches two of them, evaluation of the record arrays and the cut
// of a camera that starts far from its eye target.
#include "tests/game/camera/driving/DriveCamTestSupport.h"

#include <memory>

namespace {

using drivecamtest::K;

// Adds nothing to the shared fixture; it gives these tests a suite name of their own.
class DriveCamSettingsTest : public drivecamtest::DriveCamFixture {};

TEST_F(DriveCamSettingsTest, CameraClassKeyIsTheNameHash)
{
    EXPECT_EQ(DriveCamKeys::CameraClass(), K("camera"));
}

TEST_F(DriveCamSettingsTest, NinePointsOfViewBindTheCarsCameras)
{
    PlaceCar({0.0f, 0.0f, 0.5f});
    DrivingCameraMover mover(1, &anchor, K("test_car"), 0, true);
    EXPECT_EQ(mover.GetCameraSetKey(), K("test_car"));
    // Listed in point-of-view order, as the index is the number passed to SetPov.
    const char* expected[9] = {"cam_bumper", "cam_hood", "cam_near", "cam_far", "cam_high",
                               "cam_low",    "cam_corner", "cam_side", "cam_chase"};
    for (int pov = 0; pov < 9; ++pov) {
        // The mover was built on view 0, so the first pass changes nothing and checks the
        // constructor's own selection.
        mover.SetPov(pov);
        EXPECT_EQ(mover.GetPov(), pov);
        EXPECT_EQ(mover.GetCameraKey(), K(expected[pov])) << "pov " << pov;
    }
    // First-person views on the car; the hood view shows the mirror.
    mover.SetPov(0);
    EXPECT_TRUE(mover.IsFirstPersonView());
    EXPECT_FALSE(mover.IsOutsideView());
    mover.SetLookBack(true);
    // Looking back ends the first-person state, yet the car stays hidden, so neither answer can be
    // derived from the other.
    EXPECT_FALSE(mover.IsFirstPersonView());
    EXPECT_FALSE(mover.ShowsAnchorCar());
    mover.SetLookBack(false);
    mover.SetPov(3);
    EXPECT_TRUE(mover.IsOutsideView());
    EXPECT_TRUE(mover.ShowsAnchorCar());
}

TEST_F(DriveCamSettingsTest, PovNineActsAsPovTwoOnTheDefaultCamera)
{
    PlaceCar({0.0f, 0.0f, 0.5f});
    DrivingCameraMover mover(1, &anchor, K("test_car"), 9, true);
    EXPECT_EQ(mover.GetPov(), 2);
    EXPECT_EQ(mover.GetCameraKey(), K("default"));
    // Moves away first, so that -1 is a real change and the result below can't be left over from
    // the constructor.
    mover.SetPov(3);
    mover.SetPov(-1);
    EXPECT_EQ(mover.GetPov(), 2);
    EXPECT_EQ(mover.GetCameraKey(), K("default"));
}

TEST_F(DriveCamSettingsTest, UnknownCarFallsBackToTheDefaultSet)
{
    PlaceCar({0.0f, 0.0f, 0.5f});
    DrivingCameraMover mover(1, &anchor, K("no_such_car"), 3, true);
    EXPECT_EQ(mover.GetCameraSetKey(), K("default"));
    // The default set names no cameras: every point of view reads the "default" camera.
    EXPECT_EQ(mover.GetCameraKey(), K("default"));
}

TEST_F(DriveCamSettingsTest, OptionIsReadAtEverySelection)
{
    PlaceCar({0.0f, 0.0f, 0.5f});
    DrivingCameraMover mover(1, &anchor, K("test_car"), 1, true);
    EXPECT_EQ(mover.GetCameraKey(), K("cam_hood"));
    // Data integer 3016 is the option. Setting it has no effect on the bound camera until a
    // different point of view is selected.
    world.ints[3016] = 1;
    // Snapshot of the read counter, so the checks below see just the reads made by SetPov.
    const int reads = world.dataReads;
    mover.SetPov(1); // unchanged: nothing happens, nothing is read
    EXPECT_EQ(world.dataReads, reads);
    EXPECT_EQ(mover.GetCameraKey(), K("cam_hood"));
    mover.SetPov(5);
    EXPECT_EQ(world.dataReads, reads + 1);
    EXPECT_EQ(mover.GetCameraKey(), K("cam_chase")); // Pov5Alt
    mover.SetPov(1);
    EXPECT_EQ(mover.GetCameraKey(), K("cam_bumper")); // Pov0
    world.ints[3016] = 0;
    mover.SetPov(5);
    EXPECT_EQ(mover.GetCameraKey(), K("cam_low"));
}

TEST_F(DriveCamSettingsTest, SplitScreenLayoutsUseTheSecondColumn)
{
    PlaceCar({0.0f, 0.0f, 0.5f});
    // Layouts 3 and 5 take column 1. Layout 4 lies between them and must still give 0, which rules
    // out a simple threshold.
    for (int layout : {0, 3, 5, 4}) {
        // Set before the mover is built, since the column is checked straight after construction.
        world.layout = layout;
        DrivingCameraMover mover(1, &anchor, K("test_car"), 2, true);
        EXPECT_EQ(mover.GetSplitColumn(), layout == 3 || layout == 5 ? 1 : 0) << layout;
    }
}

// The evaluations of a camera's record arrays, on a collection of the test's own.
class DriveCamEvaluateTest : public drivecamtest::DriveCamFixture {
protected:
    void SetUp() override
    {
        drivecamtest::DriveCamFixture::SetUp();
        nrtools::DemoCameraCollection c;
        c.name = "eval";
        // A range record holds a speed in mph and its value, then a second speed and its value.
        // "Flat" has both speeds at 30, and the two records of "Two" overlap from 50 to 100 mph.
        c.ranges = {{"Flat", {{30.0f, 2.0f, 30.0f, 9.0f}}},
                    {"Two", {{0.0f, 1.0f, 100.0f, 3.0f}, {50.0f, 10.0f, 150.0f, 20.0f}}}};
        // A reaction record is a type, then twice a position on the input axis with one value for
        // each screen column. Type 9 is unknown and carries 99s, so a wrongly counted record would
        // show clearly.
        c.reactions = {{"Empty", {}},
                       {"ProductOnly", {{1, 0.0f, 50.0f, 50.0f, 100.0f, 50.0f, 50.0f}}},
                       {"Mixed",
                        {{0, 0.0f, 1.0f, 100.0f, 100.0f, 3.0f, 300.0f},
                         {1, 0.0f, 50.0f, 50.0f, 100.0f, 50.0f, 50.0f},
                         {2, 0.0f, 4.0f, 40.0f, 100.0f, 4.0f, 40.0f},
                         {3, 0.0f, 0.0f, 0.0f, 100.0f, 10.0f, 10.0f},
                         {9, 0.0f, 99.0f, 99.0f, 100.0f, 99.0f, 99.0f}}}};
        c.curves = {{"Pivot", {{0.0f, 2.0f, 100.0f, 2.0f}, {0.0f, 50.0f, 100.0f, 50.0f}}}};
        // Pairs with the two curves above by position: the first is type 0, the second type 1.
        c.curveTypes = {{"Pivot", {0, 1}}};
        Load({{"camera", {c}}});
        // Created after Load, because Load unloads the vault that an earlier binding would refer
        // to.
        bound = std::make_unique<DriveCamSettings>();
        bound->Bind(K("eval"));
        // An unknown key falls back to another collection, so this makes sure the tests run on
        // "eval". A fatal failure here keeps the test body from running.
        ASSERT_EQ(bound->GetCollectionKey(), K("eval"));
    }
    void TearDown() override
    {
        bound.reset(); // its binding goes before the data is unloaded
        drivecamtest::DriveCamFixture::TearDown();
    }
    // Held by pointer so that TearDown can end its life; a plain member would last until the
    // fixture is destroyed, after the unload.
    std::unique_ptr<DriveCamSettings> bound;
    const DriveCamSettings& settings() const { return *bound; }
};

TEST_F(DriveCamEvaluateTest, RangeWithEqualSpeedsGivesItsLowValue)
{
    DriveCamContext c;
    // The speeds lie below, at and above the shared 30 mph. Interpolating between equal speeds
    // would divide by zero, so the low value 2 must come back and the 9 stays unused.
    for (float mph : {0.0f, 29.0f, 30.0f, 31.0f, 200.0f}) {
        // The context takes metres per second while the records are in mph.
        c.speed = mph * 0.44704f;
        EXPECT_FLOAT_EQ(settings().EvaluateRange(K("Flat"), c), 2.0f) << mph;
    }
}

TEST_F(DriveCamEvaluateTest, RangesSumOverRecords)
{
    DriveCamContext c;
    c.speed = 50.0f * 0.44704f;
    // At 50 mph the first record is halfway from 1 to 3, giving 2, and the second is at its low
    // end, 10.
    EXPECT_NEAR(settings().EvaluateRange(K("Two"), c), 2.0f + 10.0f, 1e-4f);
    c.speed = 100.0f * 0.44704f;
    // At 100 mph the first record is at its high end, 3, and the second is halfway from 10 to 20,
    // giving 15.
    EXPECT_NEAR(settings().EvaluateRange(K("Two"), c), 3.0f + 15.0f, 1e-4f);
    EXPECT_EQ(settings().EvaluateRange(K("Missing"), c), 0.0f);
}

TEST_F(DriveCamEvaluateTest, ReactionAccumulators)
{
    DriveCamContext c;
    EXPECT_EQ(settings().EvaluateReaction(K("Empty"), c), 0.0f);
    EXPECT_EQ(settings().EvaluateReaction(K("ProductOnly"), c), 0.0f); // product x empty sum
    // At 50 mph: total 2, product 0.5, sum 4 (type 2) + 5 (type 3 at a forward 0.5 m/s^2), the
    // unknown type contributes nothing.
    c.speed = 50.0f * 0.44704f;
    // The 3 m/s² along y has no part in the expected value.
    c.acceleration = bVector3{0.5f, 3.0f, 0.0f};
    // The product scales the sum and leaves the total alone: 0.5 * 9 + 2 = 6.5.
    EXPECT_NEAR(settings().EvaluateReaction(K("Mixed"), c), 0.5f * (4.0f + 5.0f) + 2.0f, 1e-4f);
    // While a gear is engaged the forward projection is skipped.
    c.gearEngaged = true;
    EXPECT_NEAR(settings().EvaluateReaction(K("Mixed"), c), 0.5f * 4.0f + 2.0f, 1e-4f);
    // The split-screen column.
    c.gearEngaged = false;
    c.column = 1;
    // Column 1 reads the second value of each pair: the total is halfway from 100 to 300, type 2
    // gives 40 and type 3 still gives 5, so the result is 222.5.
    EXPECT_NEAR(settings().EvaluateReaction(K("Mixed"), c), 0.5f * (40.0f + 5.0f) + 200.0f, 1e-3f);
}

TEST_F(DriveCamEvaluateTest, CurveRecordsTakeTheirTypes)
{
    DriveCamContext c;
    c.speed = 30.0f;
    // A type-0 curve of 2 and a type-1 curve of 50 % with no sum: 2.
    EXPECT_NEAR(settings().EvaluateCurve(K("Pivot"), c), 2.0f, 1e-4f);
}

TEST_F(DriveCamSettingsTest, FarPreviousCameraCutsInsteadOfBlending)
{
    PlaceCar({0.0f, 0.0f, 0.5f}, 20.0f);
    Camera* camera = GetViewCamera(1);
    ASSERT_NE(camera, nullptr);
    // One distance on either side of the cut limit: 10 m must blend and 80 m must cut. The 50 in
    // the checks separates these two cases and doesn't pin the exact limit.
    for (float distance : {10.0f, 80.0f}) {
        camera->current.position = bVector3{-distance, 0.0f, 2.0f};
        camera->current.target = bVector3{0.0f, 0.0f, 1.0f};
        // Cleared before construction, because the constructor is what requests the cut.
        services.cameraCuts = 0;
        DrivingCameraMover mover(1, &anchor, K("test_car"), 2, true);
        const bVector3 eye = mover.GetEyeFollower().Value();
        const DC::Cubic3D& f = mover.GetEyeFollower();
        // Exact comparison is intended: after a cut the follower sits on its target, while a blend
        // leaves it short of the target.
        const bool atTarget = eye.x == f.x.target && eye.y == f.y.target && eye.z == f.z.target;
        EXPECT_EQ(atTarget, distance > 50.0f) << distance;
        EXPECT_EQ(services.cameraCuts > 0, distance > 50.0f) << distance;
    }
    // Without blending the camera always cuts.
    camera->current.position = bVector3{-10.0f, 0.0f, 2.0f};
    // The same 10 m that blended above, so the cut can come only from the last constructor
    // argument.
    services.cameraCuts = 0;
    DrivingCameraMover cut(1, &anchor, K("test_car"), 2, false);
    EXPECT_GT(services.cameraCuts, 0);
}

TEST_F(DriveCamSettingsTest, LookBackChangeRequestsACut)
{
    PlaceCar({0.0f, 0.0f, 0.5f});
    DrivingCameraMover mover(1, &anchor, K("test_car"), 2, true);
    // Drops cuts requested during construction; the count then covers SetLookBack alone.
    services.cameraCuts = 0;
    mover.SetLookBack(false);
    EXPECT_EQ(services.cameraCuts, 0);
    mover.SetLookBack(true);
    // Repeating the current state must not request a second cut.
    mover.SetLookBack(true);
    EXPECT_EQ(services.cameraCuts, 1);
    EXPECT_TRUE(mover.IsLookingBack());
}

TEST_F(DriveCamSettingsTest, ResetRestartsTheSettleTimeAndBehaviours)
{
    PlaceCar({0.0f, 0.0f, 0.5f}, 30.0f);
    DrivingCameraMover mover(1, &anchor, K("test_car"), 2, true);
    // One second of frames, enough to run out the 0.5 s settle time.
    for (int i = 0; i < 60; ++i)
        mover.Update(1.0f / 60.0f);
    EXPECT_LE(mover.GetSettleTimer(), 0.0f);
    mover.SetLagImpulse(0.7f);
    // The cast is unchecked and relies on behaviour 8 being the impact one; the assertion below
    // catches just a missing behaviour.
    auto* impact = static_cast<DCImpact*>(mover.GetBehaviour(8));
    ASSERT_NE(impact, nullptr);
    impact->strength = 1.0f;
    mover.Reset();
    EXPECT_FLOAT_EQ(mover.GetSettleTimer(), 0.5f);
    EXPECT_EQ(mover.GetLagValue(), 0.0f);
    EXPECT_EQ(impact->strength, 0.0f);
}

TEST_F(DriveCamSettingsTest, NoAnchorDoesNothing)
{
    DrivingCameraMover mover(1, nullptr, K("test_car"), 2, true);
    // Passing means that construction, Update and Reset all get by without an anchor.
    mover.Update(1.0f / 60.0f);
    mover.Reset();
    EXPECT_EQ(mover.GetAnchor(), nullptr);
}

TEST_F(DriveCamSettingsTest, KindOneRequestsMakeTheDrivingCamera)
{
    PlaceCar({0.0f, 0.0f, 0.5f});
    CameraMoverRequest r;
    r.view = 1;
    r.kind = CameraMover::kDriving;
    r.anchor = &anchor;
    r.pov = 3;
    r.cameraSet = K("test_car");
    CameraMover* m = MakeCameraMover(r);
    // The dynamic cast gives null for a null result as well as for another mover type, so one
    // check covers both.
    ASSERT_NE(dynamic_cast<DrivingCameraMover*>(m), nullptr);
    EXPECT_EQ(m->GetPov(), 3);
    EXPECT_EQ(static_cast<DrivingCameraMover*>(m)->GetCameraKey(), K("cam_far"));
    // The factory hands ownership to its caller.
    delete m;
}

} // namespace

namespace {

// Needs no fixture, as it compares the demo tables with each other and loads no vault.
TEST(DriveCamDemoData, CountsMatchTheData)
{
    EXPECT_EQ(nrtools::DemoCameraClassCount(), nrtools::kDemoCameraClasses);
    EXPECT_EQ(nrtools::DemoCameraCollectionCount(), nrtools::kDemoCameraCollections);
    // Every point of view of the car_visuals collections names a camera of the data.
    for (const auto& [key, name] : nrtools::DemoCarVisualsPovs()) {
        bool found = false;
        // The camera class is the first entry of the demo data.
        for (const nrtools::DemoCameraCollection& c : nrtools::DemoCameraData()[0].collections)
            found = found || c.name == name;
        EXPECT_TRUE(found) << key;
    }
}

} // namespace

#include "demo/DemoAttributes.h"
#include "demo/DemoCars.h"

namespace {

// The program's own attribute pack: every car type's car_visuals collection names the cameras.
TEST_F(DriveCamSettingsTest, DemoPackGivesEveryCarItsPointsOfView)
{
    // Swaps the fixture's pack for the program's own, in the order Load uses: release the tuning,
    // unload, then load.
    DCReleaseTuning();
    attribtest::UnloadDbVault();
    // Stored in the fixture's member so the bytes stay alive until TearDown has unloaded the
    // vault.
    pack = nrtools::WriteDemoAttributesPack();
    ASSERT_NE(Attrib::LoadVaultPack(pack.data(), pack.size(), "db", nullptr, 0, 0, false), nullptr)
        << Attrib::GetLastVaultError();
    ASSERT_FALSE(nrtools::DemoCarTypes().empty());
    // Car collections are keyed by the lower-cased type name, unlike the names passed to K.
    const uint32_t car = Attrib::StringToLowerCaseKey(nrtools::DemoCarTypes().front().name);
    PlaceCar({0.0f, 0.0f, 0.5f}, 10.0f);
    DrivingCameraMover mover(1, &anchor, car, 3, true);
    EXPECT_EQ(mover.GetCameraSetKey(), car);
    EXPECT_EQ(mover.GetCameraKey(), K("cam_far"));
    // A reaction without records gives 0, so a value above 7 shows that the camera's records were
    // read and not just its key.
    EXPECT_GT(mover.EvaluateReaction(K("Position")), 7.0f);
    mover.SetPov(0);
    EXPECT_EQ(mover.GetCameraKey(), K("cam_bumper"));
    EXPECT_TRUE(mover.IsFirstPersonView());
}

} // namespace
