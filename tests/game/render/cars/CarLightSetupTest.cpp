// A car's draws take their light from the active light setup: in the front end the light the
// garage's look chooses (the customisation look's straight above the camera, the normal look's
// turned 5 degrees towards the camera's right), in the race the sun's first light; each part gets
// it in its own axes. What the demo's car program shows with it: the two flanks of a car seen from
// behind lit alike in the customisation look, the right one brighter in the normal look.
#include "tests/game/render/cars/CarRenderConnSupport.h"

#include "demo/DemoWorldLook.h"
#include "formats/WorldLookWriter.h"
#include "game/render/world/SkyDome.h"
#include "game/render/world/VisualStyle.h"
#include "tests/game/core/attrib/DbVaultUnload.h"

#include "game/engine/stages/GameFlowState.h"
#include "game/render/device/lighting/eObjectLighting.h"
#include "game/render/device/materials/eMaterialServices.h"
#include "tests/tools/DemoMeshDraw.h"

#include <cmath>
#include <string>

namespace {

using carconntest::Draws;
using CarLightSetupTest = carconntest::CarConnFixture;

constexpr float kSetupPi = 3.14159265f;

// The camera behind the car looking along +x: its right is -y, its down -z (its placement's rows).
void SetupCameraBehind(eView* view)
{
    bMatrix4& place = view->Matrices().inverseView;
    place.v0 = bVector4{0, -1, 0, 0};
    place.v1 = bVector4{0, 0, -1, 0};
    place.v2 = bVector4{1, 0, 0, 0};
    place.v3 = bVector4{-8, 0, 1.5f, 1};
}

// The front end's light (yaw 85, the pitch given) as the Parts place a camera-relative light: the
// direction of angles (yaw + 180, 90 - pitch), taken as (-y, -z, x) into the camera's axes, then
// into the world by the camera behind.
bVector3 SetupCameraLight(float pitch)
{
    const float a = (85.0f + 180.0f) * kSetupPi / 180.0f, b = (90.0f - pitch) * kSetupPi / 180.0f;
    const bVector3 d{std::cos(a) * std::sin(b), std::sin(a) * std::sin(b), std::cos(b)};
    const bVector3 c{-d.y, -d.z, d.x};
    // right (0, -1, 0), down (0, 0, -1), forward (1, 0, 0)
    return bVector3{c.z, -c.x, -c.y};
}

// The draw's light taken back into the world through its placement's turn.
bVector3 SetupLightInWorld(const carconntest::ConnDraw& d)
{
    const bVector4& l = d.light.direction;
    const bMatrix4& m = d.world;
    return bVector3{l.x * m.v0.x + l.y * m.v1.x + l.z * m.v2.x, l.x * m.v0.y + l.y * m.v1.y + l.z * m.v2.y,
                    l.x * m.v0.z + l.y * m.v1.z + l.z * m.v2.z};
}

// One draw of the ride at (10, 20, 0), turned by `turn` about the vertical, its wheels turned a
// quarter turn about their axles, in the given game phase and garage look, from the camera behind.
std::vector<carconntest::ConnDraw> SetupDrawCar(RideInfo& ride, int32_t phase, int32_t look, float turn)
{
    GameFlowState::SetPhase(phase);
    GetCarRenderSettings().gameState = phase == GameFlowState::kFrontEnd ? 3 : 6;
    eSetShowroomRenderMode(look);
    eView* view = eGetView(1);
    SetupCameraBehind(view);
    CarRenderInfo info(&ride);
    bMatrix4 m;
    bIdentityMatrix(&m);
    m.v0 = bVector4{std::cos(turn), std::sin(turn), 0, 0};
    m.v1 = bVector4{-std::sin(turn), std::cos(turn), 0, 0};
    bMatrix4 wheels[4];
    for (bMatrix4& w : wheels) {
        // A quarter of a turn about the axle (y).
        bIdentityMatrix(&w);
        w.v0 = bVector4{0, 0, -1, 0};
        w.v2 = bVector4{1, 0, 0, 0};
    }
    const bVector3 at{10.0f, 20.0f, 0.0f};
    eFrameMallocBuffer::Swap();
    AdvanceCarRenderFrame();
    Draws().clear();
    EXPECT_TRUE(info.PrepareForView(view, at, m, m, false, nullptr));
    EXPECT_TRUE(info.Render(view, at, m, wheels, 0, false, 0, 0));
    const std::vector<carconntest::ConnDraw> out = Draws();
    eSetShowroomRenderMode(0);
    GameFlowState::SetPhase(0);
    return out;
}

} // namespace

// Every draw of the car carries the light (kind 0) of the setup the game is in, in its part's own
// axes: the customisation look's straight above the camera, the normal look's turned 5 degrees
// towards the camera's right, both of the front end's colour 1.65; in the race the sun (here
// straight overhead) turned by the race's first light's yaw 5 and pitch 340, of colour
// (1, 0.975, 1). However the car stands and the wheels turn, each draw's light taken back into the
// world is the same.
TEST_F(CarLightSetupTest, EachDrawCarriesTheActiveLightSetupsLightInItsPartsAxes)
{
    RideInfo ride = Ride(0, {{7, carconntest::kBodyList}, {CarSlot::kWheelFront, carconntest::kWheelList}});
    ride.Lod[0] = ride.Lod[1] = 0;
    eSunInfo sun;
    sun.direction = bVector4{0, 0, 1, 0};
    eSetSunInfo(sun);
    const float c5 = std::cos(5.0f * kSetupPi / 180.0f), s5 = std::sin(5.0f * kSetupPi / 180.0f);
    const float c20 = std::cos(20.0f * kSetupPi / 180.0f), s20 = std::sin(20.0f * kSetupPi / 180.0f);
    struct Case {
        const char* what;
        int32_t phase, look;
        bVector3 light;
        bVector3 colour;
    };
    const Case cases[] = {
        {"the customisation look", GameFlowState::kFrontEnd, 1, SetupCameraLight(90.0f), {1.65f, 1.65f, 1.65f}},
        {"the normal look", GameFlowState::kFrontEnd, 0, SetupCameraLight(85.0f), {1.65f, 1.65f, 1.65f}},
        {"the race", GameFlowState::kInGame, 1, {c5 * s20, s5 * s20, c20}, {1.0f, 0.975f, 1.0f}},
    };
    for (const Case& c : cases)
        for (const float turn : {0.0f, kSetupPi / 2.0f, 2.5f}) {
            SCOPED_TRACE(std::string(c.what) + ", the car turned by " + std::to_string(turn));
            const std::vector<carconntest::ConnDraw> draws = SetupDrawCar(ride, c.phase, c.look, turn);
            ASSERT_GE(draws.size(), 3u) << "the body and the wheels";
            int wheels = 0;
            for (const carconntest::ConnDraw& d : draws) {
                ASSERT_TRUE(d.lit);
                EXPECT_EQ(d.light.kind, 0u);
                EXPECT_NEAR(d.light.colour.x, c.colour.x, 1e-4f);
                EXPECT_NEAR(d.light.colour.y, c.colour.y, 1e-4f);
                EXPECT_NEAR(d.light.colour.z, c.colour.z, 1e-4f);
                const bVector3 w = SetupLightInWorld(d);
                EXPECT_NEAR(w.x, c.light.x, 3e-3f);
                EXPECT_NEAR(w.y, c.light.y, 3e-3f);
                EXPECT_NEAR(w.z, c.light.z, 3e-3f);
                wheels += std::fabs(d.world.v0.z) > 0.5f ? 1 : 0;
            }
            EXPECT_GE(wheels, 2) << "the wheels, turned about their axles, have lights of their own axes";
        }
    // The two looks' lights are not the same one.
    EXPECT_GT(std::fabs(SetupCameraLight(90.0f).y - SetupCameraLight(85.0f).y), 0.05f);
    eSetSunInfo(eSunInfo{});
}

// The same car in the garage's two looks, in pixels of the demo's car program fed with the light
// its draw carries (the car's own light colour and direction; a grey paint, a dim ambient): seen
// from behind, the flanks that face up and to the camera's left and right (normals 45 degrees from
// the vertical) show alike in the customisation look, whose light stands straight above the
// camera; in the normal look, whose light is turned towards the camera's right, the right flank
// is brighter than in the customisation look and the left one darker.
TEST_F(CarLightSetupTest, TheTwoLooksLightTheCarsFlanksWhereTheirLightsStand)
{
    std::string why;
    if (!host::d3d9::gl::GlAvailable(&why))
        GTEST_SKIP() << "no OpenGL context here: " << why;
    RideInfo ride = Ride(0, {{7, carconntest::kBodyList}, {CarSlot::kWheelFront, carconntest::kWheelList}});
    ride.Lod[0] = ride.Lod[1] = 0;
    constexpr float h = 0.70710678f;
    struct SetupFlanks {
        int left = 0, right = 0;
    };
    auto show = [&](int32_t look, int model) {
        const std::vector<carconntest::ConnDraw> draws = SetupDrawCar(ride, GameFlowState::kFrontEnd, look, 0.0f);
        EXPECT_FALSE(draws.empty());
        if (draws.empty())
            return SetupFlanks{};
        const eLocalLight& l = draws[0].light;
        // c0..c3 the identity placement, c4 the sun (behind: the car's own light lights it), c5 the
        // eye far off to the side (no highlight), c6 the car's light's direction, c9 its colour.
        const std::vector<float> vertex = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1,
                                           0, 0, -1, 0, 100, 0, 0, 1, l.direction.x, l.direction.y, l.direction.z, 0,
                                           0, 0, 0, 0, 0, 0, 0, 0, l.colour.x, l.colour.y, l.colour.z, 1};
        // c0 the sun's colour, c1 the ambient, c3 the car's light's colour.
        const std::vector<float> pixel = {1, 1, 1, 1, 0.1f, 0.1f, 0.1f, 1, 0, 0, 0, 0, l.colour.x, l.colour.y, l.colour.z, 1};
        // The camera's left is the world's +y, its right -y.
        const std::vector<demomeshdraw::MeshQuad> quads = {{-1, 0, -1, 1, 0, h, h}, {0, 1, -1, 1, 0, -h, h}};
        const std::vector<uint32_t> px = demomeshdraw::DrawMeshQuads("car", model, vertex, pixel, quads, 0xFF404040u);
        EXPECT_EQ(px.size(), 64u * 64u);
        if (px.size() != 64u * 64u)
            return SetupFlanks{};
        return SetupFlanks{int((px[32 * 64 + 16] >> 16) & 0xFF), int((px[32 * 64 + 48] >> 16) & 0xFF)};
    };
    for (int model : {3, 2}) {
        SCOPED_TRACE("shader model " + std::to_string(model));
        const SetupFlanks customisation = show(1, model);
        const SetupFlanks normal = show(0, model);
        // 0.25 x (0.1 + 1.65 x 0.707): 81 of 255 on both flanks.
        EXPECT_NEAR(customisation.left, 81, 3);
        EXPECT_NEAR(customisation.right, customisation.left, 2);
        EXPECT_GE(normal.right - customisation.right, 4);
        EXPECT_GE(customisation.left - normal.left, 4);
        EXPECT_GE(normal.right - normal.left, 10);
    }
}

// In the race the car is lit by the sun of the world's style: with the demo's style the race's
// first light stands 20 degrees further from the vertical than the sun and 5 degrees round from
// its azimuth (the sun turned by the light's yaw 5 and pitch 340), and the two lights
// opposite the sun shine with the style's second colour times 1.5 (black while nothing set the
// sun state). In pixels of the demo's car program fed with the light the draw carries, the flank
// that faces the sun's side is lit and the one facing away shows only the ambient; under the old
// sun straight overhead the two upright flanks showed alike.
TEST_F(CarLightSetupTest, TheRaceCarIsLitFromTheSideOfTheWorldStylesSun)
{
    attribtest::OwnDatabaseScope scope;
    ASSERT_TRUE(scope.Load(nrtools::WriteWorldLookVaultPack({}, {nrtools::DemoVisualStyle()})));
    VisualStyleState style;
    style.Evaluate(kVisualStyleDefaultKey, kVisualStyleDefaultKey, 0.0f, 6);
    UpdateSunStateFromVisualStyle(style);

    const float a = (nrtools::kDemoSunAzimuth + 5.0f) * kSetupPi / 180.0f;
    const float b = (nrtools::kDemoSunPolar + 20.0f) * kSetupPi / 180.0f;
    const bVector3 first{std::cos(a) * std::sin(b), std::sin(a) * std::sin(b), std::cos(b)};
    RideInfo ride = Ride(0, {{7, carconntest::kBodyList}, {CarSlot::kWheelFront, carconntest::kWheelList}});
    ride.Lod[0] = ride.Lod[1] = 0;
    const std::vector<carconntest::ConnDraw> draws = SetupDrawCar(ride, GameFlowState::kInGame, 1, 0.0f);
    ASSERT_FALSE(draws.empty());
    const bVector3 w = SetupLightInWorld(draws[0]);
    EXPECT_NEAR(w.x, first.x, 3e-3f);
    EXPECT_NEAR(w.y, first.y, 3e-3f);
    EXPECT_NEAR(w.z, first.z, 3e-3f);

    GameFlowState::SetPhase(GameFlowState::kInGame);
    bMatrix4 at;
    bIdentityMatrix(&at);
    eObjectLighting record;
    ASSERT_EQ(BuildObjectLighting(&record, CurrentLightSetup(), &at, GetSunInfo().direction, nullptr, nullptr), 1);
    GameFlowState::SetPhase(0);
    for (int light : {1, 2})
        for (int c = 0; c < 3; ++c)
            EXPECT_NEAR(record.colours[light][c], nrtools::kDemoFillColour[c] * 1.5f, 1e-4f)
                << "fill light " << light << ", channel " << c;

    std::string why;
    if (!host::d3d9::gl::GlAvailable(&why)) {
        eSetSunInfo(eSunInfo{});
        SkyDome::SetSkyStyles(1, 1);
        GTEST_SKIP() << "no OpenGL context here: " << why;
    }
    const eLocalLight& l = draws[0].light;
    const std::vector<float> vertex = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1,
                                       0, 0, -1, 0, 0, 0, -100, 1, w.x, w.y, w.z, 0,
                                       0, 0, 0, 0, 0, 0, 0, 0, l.colour.x, l.colour.y, l.colour.z, 1};
    const std::vector<float> pixel = {1, 1, 1, 1, 0.1f, 0.1f, 0.1f, 1, 0, 0, 0, 0, l.colour.x, l.colour.y, l.colour.z, 1};
    // Two upright flanks: the left one facing the light's side, the right one away.
    const float hx = std::cos(a), hy = std::sin(a);
    const std::vector<demomeshdraw::MeshQuad> quads = {{-1, 0, -1, 1, hx, hy, 0}, {0, 1, -1, 1, -hx, -hy, 0}};
    for (int model : {3, 2}) {
        SCOPED_TRACE("shader model " + std::to_string(model));
        const std::vector<uint32_t> px = demomeshdraw::DrawMeshQuads("car", model, vertex, pixel, quads, 0xFF404040u);
        ASSERT_EQ(px.size(), 64u * 64u);
        const int sunSide = int((px[32 * 64 + 16] >> 16) & 0xFF), farSide = int((px[32 * 64 + 48] >> 16) & 0xFF);
        // At least 0.25 x (0.1 + sin b) on the sun's side (its highlight added), about 43 of 255
        // for the demo's sun; 0.25 x 0.1 on the far side. Under a sun overhead, whose first light
        // stood 20 degrees from the vertical, the flank towards it got about 28.
        const int least = int(0.25f * (0.1f + std::sin(b)) * 255.0f);
        EXPECT_GE(sunSide, least - 3);
        EXPECT_GE(sunSide - farSide, 30);
        EXPECT_NEAR(farSide, 6, 3);
    }
    eSetSunInfo(eSunInfo{});
    SkyDome::SetSkyStyles(1, 1);
}
