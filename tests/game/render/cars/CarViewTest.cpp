// Drawing cars per view: the level of detail from the projected size, reflections, cameras inside
// a car, the frame a car was prepared in, and a frame whose transient memory runs out.
#include "tests/game/render/cars/CarRenderConnSupport.h"

#include "game/core/math/bRandom.h"
#include "game/render/cars/CarGroundShadow.h"
#include "game/render/device/draw/eRenderViewIds.h"
#include "game/render/device/eTextures.h"
#include "game/render/device/effects/SimpleDeferredRenderer.h"
#include "game/render/device/frame/eFrameProgram.h"

#include <cmath>

namespace {

using carconntest::CarConnFixture;
using carconntest::Draws;
using carconntest::ScriptedCarPeer;
using carconntest::SizeOfCars;

using CarViewTest = CarConnFixture;

TEST_F(CarViewTest, LevelOfDetailCountsTheThresholdsAboveTheSizeAndClampsToMaxLod)
{
    struct Case {
        float size;
        int minLod, maxLod;
        int expected;
    };
    // The high-detail table 100/42/20/10 (render class 0).
    const Case cases[] = {{150.0f, 0, 4, 0}, {50.0f, 0, 4, 1}, {42.0f, 0, 4, 1}, {30.0f, 0, 4, 2},
                          {5.0f, 0, 4, 4},   {5.0f, 0, 3, 3},  {50.0f, 1, 4, 2}, {5.0f, 1, 2, 2}};
    EXPECT_EQ(CarRenderInfo::CountLodThresholds(CarRenderInfo::kHighDetailThresholds, 50.0f), 1);
    EXPECT_EQ(CarRenderInfo::CountLodThresholds(CarRenderInfo::kHighDetailThresholds, 5.0f), 4);
    for (const Case& c : cases) {
        RideInfo ride = Ride(0, {});
        ride.Lod[0] = c.minLod;
        ride.Lod[1] = c.maxLod;
        CarRenderInfo info(&ride);
        SizeOfCars() = c.size;
        int model = -2, secondary = -2;
        bMatrix4 m;
        bIdentityMatrix(&m);
        EXPECT_EQ(info.SelectLod(eGetView(1), bVector3{0, 0, 0}, m, false, &model, &secondary, 0), c.expected)
            << "size " << c.size << " lods " << c.minLod << ".." << c.maxLod;
        EXPECT_EQ(model, c.expected);
        // Below the secondary threshold of 30 there is no secondary LOD.
        EXPECT_EQ(secondary == -1, c.size < 30.0f) << "size " << c.size;
    }
    EXPECT_EQ(CarRenderInfo::ThresholdsFor(2, 0, false, 1), CarRenderInfo::kClass2Thresholds);
    EXPECT_EQ(CarRenderInfo::ThresholdsFor(1, 10, false, 1), CarRenderInfo::kNormalThresholds);
    EXPECT_EQ(CarRenderInfo::ThresholdsFor(1, 60, false, 1), CarRenderInfo::kHighDetailThresholds);
}

TEST_F(CarViewTest, DuringACinematicASecondaryLodOfThreeBecomesOne)
{
    RideInfo ride = Ride(2, {}); // render class 2: thresholds 200/75/40/10
    ride.Lod[0] = 0;
    ride.Lod[1] = 4;
    CarRenderInfo info(&ride);
    ASSERT_EQ(info.RenderClass(), 2);
    SizeOfCars() = 35.0f;
    bMatrix4 m;
    bIdentityMatrix(&m);
    int model = -2, secondary = -2;
    info.SelectLod(eGetView(1), bVector3{0, 0, 0}, m, false, &model, &secondary, 0);
    EXPECT_EQ(model, 3);
    EXPECT_EQ(secondary, 3);
    GetCarRenderSettings().cinematic = true;
    info.SelectLod(eGetView(1), bVector3{0, 0, 0}, m, false, &model, &secondary, 0);
    EXPECT_EQ(model, 3);
    EXPECT_EQ(secondary, 1);
    // Flag bit 0 asks for no secondary LOD.
    info.SelectLod(eGetView(1), bVector3{0, 0, 0}, m, false, &model, &secondary, 1);
    EXPECT_EQ(secondary, -1);
}

TEST_F(CarViewTest, InAReflectionACarMoreThanTenBelowTheEyeIsCulled)
{
    RideInfo ride = Ride(0, {});
    CarRenderInfo info(&ride);
    bMatrix4 m;
    bIdentityMatrix(&m);
    int model = -2, secondary = -2;
    // The identity view's eye sits at height 0.
    EXPECT_EQ(info.SelectLod(eGetView(5), bVector3{0, 0, -10.5f}, m, true, &model, &secondary, 0), -1);
    EXPECT_EQ(model, -1);
    EXPECT_NE(info.SelectLod(eGetView(5), bVector3{0, 0, -9.5f}, m, true, &model, &secondary, 0), -1);
    EXPECT_NE(info.SelectLod(eGetView(1), bVector3{0, 0, -10.5f}, m, false, &model, &secondary, 0), -1);
}

TEST_F(CarViewTest, AReflectedCarIsMirroredAndLoweredOnlyFromATenthAboveTheGround)
{
    struct Case {
        float height;
        float drawnZ;
    };
    const Case cases[] = {{0.05f, 0.05f}, {0.2f, -0.2f}, {0.1f, -0.1f}, {0.0f, 0.0f}};
    for (const Case& c : cases) {
        bMatrix4 m;
        bIdentityMatrix(&m);
        bVector3 position{3.0f, 4.0f, c.height};
        EXPECT_EQ(CarRenderConn::ReflectPlacement(&m, &position, 0.0f), 0x401u);
        EXPECT_FLOAT_EQ(m.v2.z, -1.0f) << "the up row is negated";
        EXPECT_FLOAT_EQ(m.v0.x, 1.0f);
        EXPECT_NEAR(position.z, c.drawnZ, 1e-6f) << "height " << c.height;
        EXPECT_FLOAT_EQ(position.x, 3.0f);
    }
    // Through the draw: a car 0.2 above the ground in the reflection view is drawn 0.4 lower.
    ScriptedCarPeer peer;
    CarRenderConn* car = OpenCar(&peer, "CARA", 5);
    car->Ride->Parts[7] = Part(0, carconntest::kBodyList);
    AttachAll();
    bMatrix4 body;
    bIdentityMatrix(&body);
    body.v3 = bVector4{0.0f, 0.0f, 0.0f, 1.0f};
    SetBody(5, body);
    Frame({});
    const float z = car->BodyState.v3.z;
    car->RenderInfo->GroundHeight = z - 0.2f;
    Draws().clear();
    VehicleRenderConnection::RenderAll(eGetView(5), true, 0);
    ASSERT_FALSE(Draws().empty());
    EXPECT_NEAR(Draws()[0].world.v3.z, z - 0.4f, 1e-4f);
    EXPECT_FLOAT_EQ(Draws()[0].world.v2.z, -1.0f);
    EXPECT_EQ(Draws()[0].flags & 0x401u, 0x401u);
    // Reflections are drawn only in the reflection view of the first player.
    Draws().clear();
    VehicleRenderConnection::RenderAll(eGetView(2), true, 0);
    EXPECT_TRUE(Draws().empty());
    car->Release();
    ReleaseBodies();
}

TEST_F(CarViewTest, ACameraInsideACarNeverDrawsThatCarInItsOwnMirrorOrReflectionViews)
{
    ScriptedCarPeer peer;
    CarRenderConn* own = OpenCar(&peer, "CARA", 21);
    CarRenderConn* other = OpenCar(&peer, "CARB", 22);
    own->Ride->Parts[7] = Part(0, carconntest::kBodyList);
    other->Ride->Parts[7] = Part(1, carconntest::kBodyList);
    SizeOfCars() = 150.0f; // LOD 0
    AttachAll();
    carconntest::ConnTestMover inside;
    inside.target = 21;
    inside.firstPerson = true;
    eGetView(1)->SetCameraMover(&inside);
    Frame({});
    const uint32_t ownKey = own->RenderInfo->Part(7, own->RenderInfo->MinLod()).key;
    const uint32_t otherKey = other->RenderInfo->Part(7, other->RenderInfo->MinLod()).key;
    ASSERT_NE(ownKey, 0u);
    ASSERT_NE(ownKey, otherKey);
    for (int view : {1, 5, 41}) {
        Draws().clear();
        VehicleRenderConnection::RenderAll(eGetView(view), view == 5, 0);
        for (const auto& d : Draws())
            EXPECT_NE(d.key, ownKey) << "view " << view;
        if (view != 41) {
            EXPECT_FALSE(Draws().empty()) << "the other car is drawn in view " << view;
        }
    }
    // From outside the car (a chase camera) it is drawn.
    inside.firstPerson = false;
    Draws().clear();
    Frame({1});
    bool drawnOwn = false;
    for (const auto& d : Draws())
        drawnOwn = drawnOwn || d.key == ownKey;
    EXPECT_TRUE(drawnOwn);
    own->Release();
    other->Release();
}

// A render info draws nothing for the first player's view whose camera stands inside the car's
// box (taken into the car's space and raised by 0.5), when the car is near and at its finest LOD
// and no cinematic runs; every other case draws it. The car stands turned a quarter round, so a
// box tested in the world's axes would answer wrongly near the car's nose.
TEST_F(CarViewTest, ACameraInsideTheCarsBoxInTheFirstPlayerViewDrawsNothing)
{
    RideInfo ride = Ride(0, {{7, carconntest::kBodyList}, {CarSlot::kWheelFront, carconntest::kWheelList}});
    CarRenderInfo info(&ride);
    ASSERT_TRUE(info.BoundsKnown());
    const bVector3 lo = info.BoundsMin(), hi = info.BoundsMax();
    const bVector3 mid{(lo.x + hi.x) * 0.5f, (lo.y + hi.y) * 0.5f, (lo.z + hi.z) * 0.5f};
    // The box is longer than it is wide, so the nose lies outside a box read in the wrong axes.
    ASSERT_GT(hi.x - mid.x, (hi.y - mid.y) + 0.2f);
    const bVector3 position{10.0f, 20.0f, 0.0f};
    bMatrix4 axes; // the car's forward along the world's +y
    bIdentityMatrix(&axes);
    axes.v0 = bVector4{0, 1, 0, 0};
    axes.v1 = bVector4{-1, 0, 0, 0};
    struct Case {
        const char* what;
        bVector3 eye; // in the car's space
        int view;
        float size;   // 150: LOD 0; 50: LOD 1
        bool cinematic;
        bool drawn;
    };
    const Case cases[] = {
        {"at the box's middle", mid, 1, 150.0f, false, false},
        {"near the nose", {lo.x + 0.9f * (hi.x - lo.x), mid.y, mid.z}, 1, 150.0f, false, false},
        {"0.4 below the floor (raised into the box)", {mid.x, mid.y, lo.z - 0.4f}, 1, 150.0f, false, false},
        {"0.4 under the roof (raised above it)", {mid.x, mid.y, hi.z - 0.4f}, 1, 150.0f, false, true},
        {"just beyond the nose", {hi.x + 0.1f, mid.y, mid.z}, 1, 150.0f, false, true},
        {"just beside the car", {mid.x, hi.y + 0.1f, mid.z}, 1, 150.0f, false, true},
        {"inside, in the second player's view", mid, 2, 150.0f, false, true},
        {"inside, during a cinematic", mid, 1, 150.0f, true, true},
        {"inside, at LOD 1", mid, 1, 50.0f, false, true},
    };
    for (const Case& c : cases) {
        eView* view = eGetView(c.view);
        ASSERT_NE(view, nullptr);
        view->Matrices().inverseView.v3 = bVector4{position.x + c.eye.x * axes.v0.x + c.eye.y * axes.v1.x,
                                                   position.y + c.eye.x * axes.v0.y + c.eye.y * axes.v1.y,
                                                   position.z + c.eye.z, 1.0f};
        SizeOfCars() = c.size;
        GetCarRenderSettings().cinematic = c.cinematic;
        eFrameMallocBuffer::Swap();
        AdvanceCarRenderFrame();
        Draws().clear();
        bMatrix4 body = axes;
        body.v3 = bVector4{position.x, position.y, position.z, 1.0f};
        info.PrepareForView(view, position, body, axes, false, nullptr);
        const bool drew = info.Render(view, position, axes, nullptr, 0, false, info.MinLod(), info.MinLod());
        EXPECT_EQ(drew, c.drawn) << c.what;
        EXPECT_EQ(!Draws().empty(), c.drawn) << c.what;
    }
    GetCarRenderSettings().cinematic = false;
}

TEST_F(CarViewTest, ACarPreparedOnlyInAnEarlierFrameIsNotDrawn)
{
    ScriptedCarPeer peer;
    CarRenderConn* car = OpenCar(&peer, "CARA", 31);
    car->Ride->Parts[7] = Part(0, carconntest::kBodyList);
    AttachAll();
    Frame({1});
    EXPECT_FALSE(Draws().empty());
    Draws().clear();
    // The next frame: updated, but no preparation.
    AdvanceCarRenderFrame();
    VehicleRenderConnection::UpdateAll(1.0f / 60.0f);
    VehicleRenderConnection::RenderAll(eGetView(1), false, 0);
    EXPECT_TRUE(Draws().empty());
    // The first request of the frame still reset the nearest distance.
    EXPECT_FLOAT_EQ(car->NearestDistance, 999999.0f);
    car->Release();
}

TEST_F(CarViewTest, WhenTheFramesTransientMemoryRunsOutTheCarIsSkippedForThatFrame)
{
    ScriptedCarPeer peer;
    CarRenderConn* car = OpenCar(&peer, "CARA", 41);
    car->Ride->Parts[7] = Part(0, carconntest::kBodyList);
    AttachAll();
    Frame({1});
    ASSERT_FALSE(Draws().empty());
    // A tiny buffer: the preparation's blocks no longer fit.
    eFrameMallocBuffer::Init(64, 0);
    Draws().clear();
    AdvanceCarRenderFrame();
    VehicleRenderConnection::UpdateAll(1.0f / 60.0f);
    VehicleRenderConnection::PrepareAll(eGetView(1));
    VehicleRenderConnection::RenderAll(eGetView(1), false, 0);
    EXPECT_TRUE(Draws().empty());
    EXPECT_TRUE(eFrameMallocBuffer::Overflowed());
    // With room again the next frame draws it.
    eFrameMallocBuffer::Init(1 << 18, 0);
    Frame({1});
    EXPECT_FALSE(Draws().empty());
    car->Release();
}

// A car behind the player's camera (too small in the first player view) is still drawn in the
// rear-view mirror, which sees it: the frame prepares it for the mirror. A car the first view
// shows keeps that view's level of detail, and a mirror without a camera prepares nothing.
TEST_F(CarViewTest, ACarTheFirstViewLeavesOutIsPreparedForTheMirrorThatShowsIt)
{
    static float sizeInView[4];
    GetCarRenderSettings().projectedSize = [](const eView* view, const bVector3&, float) {
        const int id = view != nullptr ? view->GetId() : 0;
        return id >= 1 && id <= 3 ? sizeInView[id] : 0.0f;
    };
    carconntest::ConnTestMover mirrorCamera, secondCamera;
    ScriptedCarPeer peer;
    CarRenderConn* car = OpenCar(&peer, "CARA", 51);
    car->Ride->Parts[7] = Part(0, carconntest::kBodyList);
    AttachAll();
    Frame({1});
    ASSERT_EQ(car->RenderInfo->MinLod(), 1);
    ASSERT_EQ(car->RenderInfo->MaxLod(), 3);
    auto drawsIn = [](int view) {
        size_t n = 0;
        for (const carconntest::ConnDraw& d : Draws())
            n += d.view == view ? 1 : 0;
        return n;
    };
    struct Case {
        float view1, view2, view3;
        bool mirrorCamera, secondCamera;
        int lod;              // the level of detail prepared (-1: none)
        bool inView1, inMirror;
    };
    // The car's levels of detail run from 1 to 3.
    const Case cases[] = {
        {0.0f, 0.0f, 150.0f, true, false, 1, false, true},    // behind the player: the mirror's
        {0.0f, 0.0f, 5.0f, true, false, 3, false, true},      // far behind: the mirror's coarse one
        {150.0f, 0.0f, 5.0f, true, false, 1, true, true},     // ahead: the first view's
        {0.0f, 0.0f, 150.0f, false, false, -1, false, false}, // a mirror without a camera
        {0.0f, 50.0f, 150.0f, true, true, 2, false, true},    // the second player's view comes first
    };
    eView* const others[2] = {eGetView(2), eGetView(3)};
    for (const Case& c : cases) {
        sizeInView[1] = c.view1, sizeInView[2] = c.view2, sizeInView[3] = c.view3;
        eGetView(3)->SetCameraMover(c.mirrorCamera ? &mirrorCamera : nullptr);
        eGetView(2)->SetCameraMover(c.secondCamera ? &secondCamera : nullptr);
        Draws().clear();
        eFrameMallocBuffer::Swap();
        AdvanceCarRenderFrame();
        VehicleRenderConnection::UpdateAll(1.0f / 60.0f);
        VehicleRenderConnection::PrepareAll(eGetView(1), others, 2);
        VehicleRenderConnection::RenderAll(eGetView(1), false, 0);
        VehicleRenderConnection::RenderAll(eGetView(3), false, 0);
        const int prepared = car->RenderInfo->PreparedFrame() == CarRenderFrame() ? car->RenderInfo->ModelLod() : -1;
        EXPECT_EQ(prepared, c.lod) << c.view1 << " " << c.view3;
        EXPECT_EQ(drawsIn(1) > 0, c.inView1) << c.view1 << " " << c.view3;
        EXPECT_EQ(drawsIn(3) > 0, c.inMirror) << c.view1 << " " << c.view3;
    }
    eGetView(2)->SetCameraMover(nullptr);
    eGetView(3)->SetCameraMover(nullptr);
    car->Release();
}

// The sun's shadow cascades see the car with the first player's eyes: its size (and so whether it
// is drawn) is the one view 1 measures, whatever the cascade's own view would say; the farthest
// cascade (view 33) takes no car outside a cinematic, and the nearer two draw the car's shape.
TEST_F(CarViewTest, TheShadowCascadesDrawTheCarAtTheFirstViewsSizeAndTheFarthestOnlyInACinematic)
{
    static float sizeInView1 = 0.0f;
    GetCarRenderSettings().projectedSize = [](const eView* view, const bVector3&, float) {
        // Only the first player's view sees the car; any other view measures nothing.
        return view != nullptr && view->GetId() == EVIEW_PLAYER1 ? sizeInView1 : 0.0f;
    };
    ScriptedCarPeer peer;
    CarRenderConn* car = OpenCar(&peer, "CARA", 61);
    car->Ride->Parts[7] = Part(0, carconntest::kBodyList);
    AttachAll();
    auto drawsIn = [](int view) {
        size_t n = 0;
        for (const carconntest::ConnDraw& d : Draws())
            n += d.view == view ? 1 : 0;
        return n;
    };
    struct Case {
        float size;
        bool cinematic;
        bool in31, in32, in33;
    };
    const Case cases[] = {
        {60.0f, false, true, true, false}, // seen: the two nearer cascades take it
        {60.0f, true, true, true, true},   // a cinematic: the farthest too
        {0.0f, false, false, false, false}, // too small in view 1: no cascade takes it
    };
    for (const Case& c : cases) {
        sizeInView1 = c.size;
        GetCarRenderSettings().cinematic = c.cinematic;
        Draws().clear();
        eFrameMallocBuffer::Swap();
        AdvanceCarRenderFrame();
        VehicleRenderConnection::UpdateAll(1.0f / 60.0f);
        VehicleRenderConnection::PrepareAll(eGetView(EVIEW_PLAYER1));
        for (int view : {int(EVIEW_SHADOWMAP10), int(EVIEW_SHADOWMAP11), int(EVIEW_SHADOWMAP12)})
            VehicleRenderConnection::RenderAll(eGetView(view), false, 0);
        EXPECT_EQ(drawsIn(EVIEW_SHADOWMAP10) > 0, c.in31) << c.size << (c.cinematic ? " cinematic" : "");
        EXPECT_EQ(drawsIn(EVIEW_SHADOWMAP11) > 0, c.in32) << c.size << (c.cinematic ? " cinematic" : "");
        EXPECT_EQ(drawsIn(EVIEW_SHADOWMAP12) > 0, c.in33) << c.size << (c.cinematic ? " cinematic" : "");
    }
    GetCarRenderSettings().cinematic = false;
    car->Release();
}

std::vector<CarShadow>& RecordedShadows()
{
    static std::vector<CarShadow> shadows;
    return shadows;
}

// The ground shadow lies on the ground face found under the car, not at the world's origin: the
// car's ground height is the face's height under the car, every point of the shadow sits on the
// face's plane (a slope included), and the shadow fades with the car's height above that ground.
// Where no ground is found the last ground height is kept.
TEST_F(CarViewTest, TheShadowLiesOnTheGroundFaceUnderTheCarAndFadesWithItsHeightAboveIt)
{
    ScriptedCarPeer peer;
    CarRenderConn* car = OpenCar(&peer, "CARA", 61);
    car->Ride->Parts[7] = Part(0, carconntest::kBodyList);
    AttachAll();
    CarRenderDrawHooks hooks = GetCarRenderDrawHooks();
    hooks.drawShadow = [](eView*, const CarShadow& shadow) { RecordedShadows().push_back(shadow); };
    SetCarRenderDrawHooks(hooks);
    carconntest::ConnTestMover chase;
    eGetView(1)->SetCameraMover(&chase);
    // The car's body over (10, 20) in render axes, the road raised to z = 4.
    auto placeBody = [&](float z) {
        bMatrix4 m;
        bIdentityMatrix(&m);
        m.v3 = bVector4{10.0f, 20.0f, z, 1.0f};
        SetBody(61, m);
    };
    placeBody(4.0f + 0.73f);
    Frame({1});
    const float carZ = car->BodyState.v3.z;
    ASSERT_NEAR(carZ, 4.0f, 0.05f) << "the car's anchor sits at the bottom of its body";
    // A ground face in simulation axes (x, y, z = -render y, render z, render x): flat, or rising
    // 0.1 along render x, through (10, 20, 4).
    struct Case {
        float slope, bodyAbove;
        float fade;
    };
    const Case cases[] = {{0.0f, 0.0f, -1.0f}, {0.1f, 0.0f, -1.0f}, {0.0f, 0.5f, -1.0f}};
    for (const Case& c : cases) {
        placeBody(4.0f + 0.73f + c.bodyAbove);
        auto onFace = [&](float renderX, float renderY) {
            return bVector3{-renderY, 4.0f + c.slope * (renderX - 10.0f), renderX};
        };
        const float n = std::sqrt(1.0f + c.slope * c.slope);
        car->RenderInfo->GroundQuery().SetFace(onFace(-1000.0f, -1000.0f), onFace(1000.0f, -1000.0f),
                                               onFace(0.0f, 1000.0f), bVector3{0.0f, 1.0f / n, -c.slope / n});
        car->RenderInfo->GroundHeight = 0.0f;
        RecordedShadows().clear();
        Frame({1});
        ASSERT_FALSE(RecordedShadows().empty()) << c.slope << " " << c.bodyAbove;
        const CarShadow& shadow = RecordedShadows().back();
        const float x = car->BodyState.v3.x, z = car->BodyState.v3.z;
        EXPECT_NEAR(car->RenderInfo->GroundHeight, 4.0f + c.slope * (x - 10.0f), 1e-4f) << c.slope;
        for (const bVector3& p : shadow.grid)
            EXPECT_NEAR(p.z, 4.0f + c.slope * (p.x - 10.0f) + 0.02f, 1e-4f) << c.slope << " at " << p.x;
        EXPECT_NEAR(shadow.fade, CarGroundShadow::HeightFade(z - car->RenderInfo->GroundHeight), 1e-5f);
        if (c.bodyAbove == 0.0f)
            EXPECT_GT(shadow.alpha, 200u) << "a car on the road casts its shadow at nearly full strength";
        else
            EXPECT_LT(shadow.alpha, 100u) << "half a metre up the shadow has faded";
    }
    // Off the face's edge with no world to cast into: the last ground height stays.
    placeBody(0.73f);
    car->RenderInfo->GroundQuery() = WWorldPos(CarRenderInfo::kGroundQueryLift);
    car->RenderInfo->GroundHeight = 7.0f;
    Frame({1});
    EXPECT_FLOAT_EQ(car->RenderInfo->GroundHeight, 7.0f);
    eGetView(1)->SetCameraMover(nullptr);
    ReleaseBodies();
    car->Release();
}

TEST_F(CarViewTest, TheRandomPhaseOfACarComesFromTheSeededGenerator)
{
    RideInfo ride = Ride(0, {});
    bSetRandomSeed(1234);
    const float first = CarRenderInfo(&ride).RandomPhase();
    const float second = CarRenderInfo(&ride).RandomPhase();
    bSetRandomSeed(1234);
    EXPECT_FLOAT_EQ(CarRenderInfo(&ride).RandomPhase(), first);
    EXPECT_FLOAT_EQ(CarRenderInfo(&ride).RandomPhase(), second);
    EXPECT_NE(first, second);
    EXPECT_GE(first, 0.0f);
    EXPECT_LT(first, 1.0f);
}

} // namespace

namespace {

using carconntest::CarConnFixture;
using CarShadowViewsTest = CarConnFixture;

// The car's ground shadow as the renderer draws it (no recording hook): a car on the road seen by
// the first and second players' views and the rear-view mirror casts its shadow into each view's
// own quad layer, as a batch through that view's camera; its reflection casts none.
TEST_F(CarShadowViewsTest, EachPlayersViewAndTheMirrorGetTheShadowInTheirOwnLayerThroughTheirCamera)
{
    static eTextureInfo shadowTexture;
    shadowTexture.width = 64;
    shadowTexture.height = 64;
    eSetTextureLookup([](uint32_t) { return &shadowTexture; });
    SimpleDeferredRenderer& quads = eGetSimpleDeferredRenderer();
    quads.InitPools(2000, 4000, false);
    carconntest::ScriptedCarPeer peer;
    CarRenderConn* car = OpenCar(&peer, "CARA", 62);
    car->Ride->Parts[7] = Part(0, carconntest::kBodyList);
    bMatrix4 body;
    bIdentityMatrix(&body);
    body.v3 = bVector4{10.0f, 20.0f, 0.73f, 1.0f};
    SetBody(62, body);
    AttachAll();
    carconntest::ConnTestMover chase;
    eGetView(1)->SetCameraMover(&chase);
    Frame({});
    // A flat road through z = 0 (simulation axes: x, y, z = -render y, render z, render x).
    car->RenderInfo->GroundQuery().SetFace(bVector3{1000.0f, 0.0f, -1000.0f}, bVector3{1000.0f, 0.0f, 1000.0f},
                                           bVector3{-1000.0f, 0.0f, 0.0f}, bVector3{0.0f, 1.0f, 0.0f});
    // Each view looks from its own place, so each has a camera of its own.
    bMatrix4 cameras[3];
    const int views[3] = {EVIEW_PLAYER1, EVIEW_PLAYER2, EVIEW_PLAYER1_RVM};
    for (int i = 0; i < 3; ++i) {
        bIdentityMatrix(&cameras[i]);
        cameras[i].v3.x = float(i + 1);
        eGetView(views[i])->SetEnabled(true);
        eGetView(views[i])->Matrices().viewProjection = cameras[i];
    }
    quads.BeginFrame();
    Frame({EVIEW_PLAYER1, EVIEW_PLAYER2, EVIEW_PLAYER1_RVM, EVIEW_PLAYER1_REFLECTION});
    const int frame = quads.Frame();
    for (int i = 0; i < 3; ++i) {
        const int layer = eCarShadowLayer(views[i]);
        ASSERT_GE(layer, 0) << views[i];
        const auto& records = quads.Layer(frame, layer);
        ASSERT_EQ(records.size(), 1u) << "view " << views[i] << "'s shadow in its layer " << layer;
        EXPECT_EQ(records[0]->PrimitiveCount(), 18u) << "the shadow's 3 x 3 cells";
        EXPECT_EQ(records[0]->texture1, &shadowTexture);
        EXPECT_FLOAT_EQ(records[0]->world.v3.x, cameras[i].v3.x) << "view " << views[i] << " draws through its own camera";
    }
    EXPECT_EQ(eCarShadowLayer(EVIEW_PLAYER1_REFLECTION), -1);
    eGetView(1)->SetCameraMover(nullptr);
    for (int id : {int(EVIEW_PLAYER2), int(EVIEW_PLAYER1_RVM)})
        eGetView(id)->SetEnabled(false);
    ReleaseBodies();
    car->Release();
    eSetTextureLookup(nullptr);
    quads.ReleaseFrameStorage();
}

} // namespace
