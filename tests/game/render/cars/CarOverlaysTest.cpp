// The overlays above a car: the billboards' size, rise, wipe and facing, and the driver's name
// label, which the connection keeps from the first packet that names the driver and fades out
// between 50 and 81.875 Manhattan metres.
#include "tests/game/render/cars/CarRenderConnSupport.h"

#include "game/core/string/bStringHash.h"
#include "game/render/cars/CarOverlays.h"

#include <cmath>
#include <string>
#include <vector>

namespace {

using carconntest::CarConnFixture;
using carconntest::ScriptedCarPeer;

TEST(CarOverlayRules, TheNameLabelFadesLinearlyFrom50To81875ManhattanMetres)
{
    struct Case {
        float d;
        int alpha;
    } cases[] = {{0.0f, 255}, {49.9f, 255}, {50.0f, 255}, {60.0f, 175}, {70.0f, 95}, {81.0f, 7},
                 {81.875f, 0}, {90.0f, 0}, {1000.0f, 0}};
    for (const Case& c : cases)
        EXPECT_EQ(CarOverlays::NameLabelAlpha(c.d), c.alpha) << c.d;
    EXPECT_FLOAT_EQ(CarOverlays::GroundDistance({3, -4, 100}, {-1, 2, 0}), 10.0f) << "height does not count";
}

TEST(CarOverlayRules, ABillboardGrowsRisesAndIsWipedFromTheRight)
{
    CarOverlays::BillboardInput in;
    in.body = bVector3{0, 0, 0};
    in.camera = bVector3{0, -200, 0}; // u = 1: the largest size and the full rise
    in.textureWidth = 64.0f;
    in.textureHeight = 32.0f;
    in.height = 0.5f;
    CarBillboard quad;
    ASSERT_TRUE(CarOverlays::BuildBillboard(in, &quad));
    // v = 0.37499997 + 0.15; the centre at (0.5 + 1.5) x 2.
    const float size = 0.37499997f + 0.15f;
    EXPECT_FLOAT_EQ(quad.centre.z, 4.0f);
    // A wide texture: half height = size x 32 / 64, half width = size.
    EXPECT_NEAR(quad.corner[2].z - quad.corner[0].z, size, 1e-5f);
    EXPECT_NEAR(quad.corner[0].z, 4.0f - size * 0.5f - 0.05f, 1e-5f);
    // Facing the camera (down -y): the quad spans x, upright; its side axis is the horizontal
    // part of the direction to the camera turned a quarter, so a camera below or above the
    // billboard narrows it.
    auto horizontal = [](const bVector3& camera, const bVector3& centre) {
        const float dx = camera.x - centre.x, dy = camera.y - centre.y, dz = camera.z - centre.z;
        return std::sqrt(dx * dx + dy * dy) / std::sqrt(dx * dx + dy * dy + dz * dz);
    };
    const float h = horizontal(in.camera, quad.centre);
    EXPECT_NEAR(std::fabs(quad.corner[1].x - quad.corner[0].x), 2.0f * size * h, 1e-5f);
    EXPECT_FLOAT_EQ(quad.corner[0].y, 0.0f);
    EXPECT_FLOAT_EQ(quad.uv[1][0], 1.0f);
    // A progress of 0.25 wipes a quarter off the right: the quad and its texture end there.
    in.progress = 0.25f;
    CarBillboard wiped;
    ASSERT_TRUE(CarOverlays::BuildBillboard(in, &wiped));
    EXPECT_NEAR(std::fabs(wiped.corner[1].x - wiped.corner[0].x), 1.5f * size * h, 1e-5f);
    EXPECT_FLOAT_EQ(wiped.uv[1][0], 0.75f);
    // Near the car (u = 0.1): smaller and lower.
    in.progress = 0.0f;
    in.camera = bVector3{0, -10, 0};
    CarBillboard nearQuad;
    ASSERT_TRUE(CarOverlays::BuildBillboard(in, &nearQuad));
    EXPECT_FLOAT_EQ(nearQuad.centre.z, 2.0f * 1.1f);
    EXPECT_NEAR(std::fabs(nearQuad.corner[1].x - nearQuad.corner[0].x),
                2.0f * (0.1f * 0.37499997f + 0.15f) * horizontal(in.camera, nearQuad.centre), 1e-5f);
    // A camera straight above leaves no side to face.
    in.camera = bVector3{0, 0, 50};
    EXPECT_FALSE(CarOverlays::BuildBillboard(in, &nearQuad));
}

struct OverlayText {
    uint32_t font;
    std::string text;
    float scale;
    uint32_t colour;
};
std::vector<OverlayText> gOverlayTexts;

class CarOverlayConnTest : public CarConnFixture {};

TEST_F(CarOverlayConnTest, TheNameLabelKeepsTheFirstNameAndFadesWithTheCameraDistance)
{
    gOverlayTexts.clear();
    CarRenderDrawHooks hooks;
    hooks.drawText = [](eView*, uint32_t font, const char* text, const bMatrix4&, float scale, uint32_t colour) {
        gOverlayTexts.push_back({font, text, scale, colour});
    };
    SetCarRenderDrawHooks(hooks);
    ScriptedCarPeer peer;
    CarRenderConn* car = OpenCar(&peer, "CARA", 91);
    carconntest::ConnTestMover mover;
    eView* view = eGetView(1);
    view->SetCameraMover(&mover);
    AttachAll();
    Frame({1});
    EXPECT_FALSE(car->DrawNameLabel(view)) << "no name yet";
    peer.driverName = "Rin";
    Frame({1});
    peer.driverName = "Someone else";
    Frame({1});
    EXPECT_EQ(car->DriverName, "Rin");
    const bVector3 body{car->BodyState.v3.x, car->BodyState.v3.y, car->BodyState.v3.z};
    struct Case {
        float d;
        bool drawn;
        uint32_t alpha;
    } cases[] = {{30.0f, true, 255}, {60.0f, true, 175}, {81.0f, true, 7}, {81.875f, false, 0}, {120.0f, false, 0}};
    for (const Case& c : cases) {
        gOverlayTexts.clear();
        // The camera c.d metres away along x and y in Manhattan measure (and high above).
        view->Matrices().inverseView.v3 = bVector4{body.x + c.d * 0.5f, body.y - c.d * 0.5f, body.z + 40.0f, 1.0f};
        EXPECT_EQ(car->DrawNameLabel(view), c.drawn) << c.d;
        ASSERT_EQ(gOverlayTexts.size(), c.drawn ? 1u : 0u) << c.d;
        if (c.drawn) {
            EXPECT_EQ(gOverlayTexts[0].text, "Rin");
            EXPECT_EQ(gOverlayTexts[0].font, bStringHash("FONT_MOX_AQUARIUS_MEDIUM48"));
            EXPECT_FLOAT_EQ(gOverlayTexts[0].scale, 0.015f);
            EXPECT_EQ(gOverlayTexts[0].colour, 0x5AFFFF00u + c.alpha) << c.d;
        }
    }
    // Hidden cars show no label.
    car->Hidden = 1;
    view->Matrices().inverseView.v3 = bVector4{body.x + 1.0f, body.y, body.z, 1.0f};
    EXPECT_FALSE(car->DrawNameLabel(view));
    car->Release();
}

} // namespace
