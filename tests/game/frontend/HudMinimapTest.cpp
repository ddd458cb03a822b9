// The HUD's minimap: world points placed on its panel with the car's heading up, lines cut to the
// panel's inside, the route drawn in its colour, and the package drawing the roads and the route
// over the panel and under the car's arrow.
#include "formats/fng/FengPackageWriter.h"
#include "game/frontend/framework/FEDrawList.h"
#include "game/frontend/framework/FEngHash.h"
#include "game/frontend/hud/FEPackage.h"
#include "game/frontend/hud/HudMinimap.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

namespace {

HudMinimapView MinimapTestView()
{
    HudMinimapView view;
    view.x = 10.0f;
    view.y = 300.0f;
    view.width = 100.0f;
    view.height = 100.0f;
    view.inset = 2.0f;
    view.car = bVector3{500.0f, 3.0f, -200.0f};
    // Heading east (+x); its right is south (-z).
    view.forward = bVector3{2.0f, 0.5f, 0.0f};
    view.right = bVector3{0.0f, 0.0f, -1.0f};
    view.metresAcross = 200.0f; // half a stage unit a metre
    return view;
}

std::vector<FEDrawQuad> MinimapTestQuads()
{
    FEDrawList::EndFrame();
    return FEDrawList::EndedQuads();
}

} // namespace

TEST(HudMinimap, WorldPointsStandOnThePanelWithTheCarsHeadingUp)
{
    const HudMinimapView view = MinimapTestView();
    struct Case {
        bVector3 world;
        float x, y;
    } cases[] = {
        {{500.0f, 0.0f, -200.0f}, 60.0f, 350.0f},  // the car: the panel's middle
        {{540.0f, 9.0f, -200.0f}, 60.0f, 330.0f},  // 40 m ahead: up (height does not count)
        {{480.0f, 0.0f, -200.0f}, 60.0f, 360.0f},  // 20 m behind: down
        {{500.0f, 0.0f, -260.0f}, 90.0f, 350.0f},  // 60 m to the right (south)
        {{500.0f, 0.0f, -170.0f}, 45.0f, 350.0f},  // 30 m to the left
    };
    for (const Case& c : cases) {
        float x = 0.0f, y = 0.0f;
        HudMinimap::ToPanel(view, c.world, &x, &y);
        EXPECT_NEAR(x, c.x, 1e-3f) << c.world.x << ", " << c.world.z;
        EXPECT_NEAR(y, c.y, 1e-3f) << c.world.x << ", " << c.world.z;
    }
}

TEST(HudMinimap, LinesAreCutToThePanelsInsideAndTurnAsAnUprightQuad)
{
    const HudMinimapView view = MinimapTestView();
    struct Case {
        float x0, y0, x1, y1;
        bool drawn;
        float ax, ay, bx, by; // the ends drawn
    } cases[] = {
        {30, 320, 80, 380, true, 30, 320, 80, 380},      // inside: as it is
        {0, 350, 200, 350, true, 12, 350, 108, 350},     // across: cut at both sides
        {60, 250, 60, 370, true, 60, 302, 60, 370},      // from above: cut at the top
        {80, 380, 30, 320, true, 80, 380, 30, 320},      // backwards: the same ends, its own way
        {120, 300, 200, 400, false, 0, 0, 0, 0},         // right of the panel
        {0, 290, 200, 290, false, 0, 0, 0, 0},           // above it
        {40, 340, 40, 340, false, 0, 0, 0, 0},           // no length
        {NAN, 340, 40, 340, false, 0, 0, 0, 0},          // not a number
    };
    for (const Case& c : cases) {
        FEDrawList::Reset();
        EXPECT_EQ(HudMinimap::DrawLine(view, c.x0, c.y0, c.x1, c.y1, 4.0f, 0xFF00FF00u), c.drawn) << c.x0 << ", " << c.y0;
        const std::vector<FEDrawQuad> quads = MinimapTestQuads();
        ASSERT_EQ(quads.size(), c.drawn ? 1u : 0u);
        if (!c.drawn)
            continue;
        const FEDrawQuad& q = quads[0];
        // The quad's middle line runs between the ends, 4 units across it.
        const float mx = q.corner[0] + q.up[0] * 0.5f, my = q.corner[1] + q.up[1] * 0.5f;
        EXPECT_NEAR(mx, c.ax, 1e-3f);
        EXPECT_NEAR(my, c.ay, 1e-3f);
        EXPECT_NEAR(mx + q.right[0], c.bx, 1e-3f);
        EXPECT_NEAR(my + q.right[1], c.by, 1e-3f);
        EXPECT_NEAR(std::hypot(q.up[0], q.up[1]), 4.0f, 1e-3f);
        // Its corners turn the way an upright quad's (right along +x, up along +y) do.
        EXPECT_GT(q.right[0] * q.up[1] - q.right[1] * q.up[0], 0.0f);
        EXPECT_EQ(q.colour, 0xFF00FF00u);
        EXPECT_EQ(q.texture, 0u);
    }
}

TEST(HudMinimap, TheRouteIsDrawnInItsColourAndOnlyWhereItCrossesThePanel)
{
    const HudMinimapView view = MinimapTestView();
    // From 10 m behind the car to 60 m ahead, then 300 m to the left (off the panel), then far away.
    const std::vector<bVector3> route = {
        {490.0f, 0.0f, -200.0f}, {560.0f, 0.0f, -200.0f}, {560.0f, 0.0f, 100.0f}, {2000.0f, 0.0f, 900.0f}};
    FEDrawList::Reset();
    EXPECT_EQ(HudMinimap::DrawRoute(view, route), 2);
    const std::vector<FEDrawQuad> quads = MinimapTestQuads();
    ASSERT_EQ(quads.size(), 2u);
    for (const FEDrawQuad& q : quads)
        EXPECT_EQ(q.colour, HudMinimap::kRouteColour);
    // The first runs up the middle from 5 units below the car to 30 above it.
    EXPECT_NEAR(quads[0].corner[1] + quads[0].up[1] * 0.5f, 355.0f, 1e-3f);
    EXPECT_NEAR(quads[0].right[1], -35.0f, 1e-3f);
    // The second leaves to the left and is cut at the panel's left inside edge.
    EXPECT_NEAR(quads[1].corner[0] + quads[1].up[0] * 0.5f + quads[1].right[0], 12.0f, 1e-3f);
    // A route of one point, or none, draws nothing.
    FEDrawList::Reset();
    EXPECT_EQ(HudMinimap::DrawRoute(view, {route[0]}), 0);
    EXPECT_EQ(HudMinimap::DrawRoute(view, {}), 0);
    EXPECT_TRUE(MinimapTestQuads().empty());
}

// The route as the guidance plans it starts at the start of the road the car is on and stays as
// the car drives it: the minimap finds the car's piece of it (moving on, never back, and not to a
// later piece that passes near) and draws only what lies ahead of the car.
TEST(HudMinimap, TheRouteIsDrawnFromTheCarsPlaceOnNotBehindIt)
{
    // East from 150 m behind the car's x to the corner at x = 560, 6 m north, then back west to
    // 20 m behind the car's x, 6 m north of its road.
    const std::vector<bVector3> route = {{350.0f, 0.0f, -200.0f}, {450.0f, 0.0f, -200.0f}, {560.0f, 0.0f, -200.0f},
                                         {560.0f, 0.0f, -194.0f}, {480.0f, 0.0f, -194.0f}};
    struct Case {
        bVector3 car;
        size_t from;
        size_t piece;
        float atX, atZ;
    } cases[] = {
        {{500.0f, 0.0f, -203.0f}, 0, 1, 500.0f, -200.0f}, // on the second piece, 3 m off it
        {{500.0f, 0.0f, -197.0f}, 1, 1, 500.0f, -200.0f}, // the way back is as near: not taken
        {{300.0f, 0.0f, -200.0f}, 1, 1, 450.0f, -200.0f}, // behind its piece: never back to the first
        {{562.0f, 0.0f, -197.0f}, 1, 2, 560.0f, -197.0f}, // round the corner
        {{500.0f, 0.0f, -193.0f}, 2, 3, 500.0f, -194.0f}, // on the way back
    };
    for (const Case& c : cases) {
        const HudMinimap::RouteProgress p = HudMinimap::FindRouteProgress(route, c.car, c.from);
        ASSERT_TRUE(p.valid) << c.car.x << ", " << c.car.z;
        EXPECT_EQ(p.piece, c.piece) << c.car.x << ", " << c.car.z;
        EXPECT_NEAR(p.at.x, c.atX, 1e-3f) << c.car.x << ", " << c.car.z;
        EXPECT_NEAR(p.at.z, c.atZ, 1e-3f) << c.car.x << ", " << c.car.z;
    }
    EXPECT_FALSE(HudMinimap::FindRouteProgress({route[0]}, route[0], 0).valid);
    EXPECT_FALSE(HudMinimap::FindRouteProgress(route, route[0], 4).valid);

    // Drawn from the car on the second piece (the test view's car at (500, -200), heading east,
    // half a unit a metre): the rest of its piece from the car, the corner and the way back, which
    // ends 20 m behind the car (10 units below it); nothing of the 150 m before the car.
    const HudMinimapView view = MinimapTestView();
    FEDrawList::Reset();
    const HudMinimap::RouteProgress onSecond = HudMinimap::FindRouteProgress(route, view.car, 0);
    EXPECT_EQ(HudMinimap::DrawRouteAhead(view, route, onSecond), 3);
    std::vector<FEDrawQuad> quads = MinimapTestQuads();
    ASSERT_EQ(quads.size(), 3u);
    auto lowest = [](const std::vector<FEDrawQuad>& lines) {
        float y = -INFINITY;
        for (const FEDrawQuad& q : lines) {
            const float y0 = q.corner[1] + q.up[1] * 0.5f;
            y = std::max({y, y0, y0 + q.right[1]});
        }
        return y;
    };
    EXPECT_NEAR(lowest(quads), 360.0f, 1e-3f);
    // The first line starts at the car.
    EXPECT_NEAR(quads[0].corner[0] + quads[0].up[0] * 0.5f, 60.0f, 1e-3f);
    EXPECT_NEAR(quads[0].corner[1] + quads[0].up[1] * 0.5f, 350.0f, 1e-3f);
    // Without the car's place the whole route is drawn: down to the panel's inside bottom edge.
    FEDrawList::Reset();
    EXPECT_EQ(HudMinimap::DrawRouteAhead(view, route, HudMinimap::RouteProgress{}), 4);
    quads = MinimapTestQuads();
    EXPECT_NEAR(lowest(quads), 398.0f, 1e-3f);
}

// The demo HUD's minimap: its panel with its art, then the car's arrow in its middle; what the
// package's drawing hands over after the panel stands between the two.
TEST(HudMinimap, TheDemoPackageDrawsTheMapBetweenThePanelAndTheArrow)
{
    const auto packages = nrtools::DemoFengPackages();
    ASSERT_EQ(packages[0].first, "HUD_SingleRace.fng");
    const std::vector<uint8_t> bytes = nrtools::WriteFengPackage(packages[0].second);
    FEPackage package;
    ASSERT_EQ(package.Read(bytes.data(), bytes.size()), FEPackageResult::Ok);
    package.visibleMask = 1u << 3; // the minimap element alone
    FEDrawList::Reset();
    int calls = 0;
    package.Draw(nullptr, [&](const FEObject& o, float x, float y) {
        if (o.nameHash != FEngHashUpper("MINIMAP"))
            return;
        ++calls;
        EXPECT_FLOAT_EQ(x, nrtools::kDemoHudMinimapX);
        EXPECT_FLOAT_EQ(y, nrtools::kDemoHudMinimapY);
        EXPECT_FLOAT_EQ(o.width, nrtools::kDemoHudMinimapSize);
        HudMinimapView view = MinimapTestView();
        view.x = x, view.y = y, view.width = o.width, view.height = o.height;
        HudMinimap::DrawRoute(view, {{490.0f, 0.0f, -200.0f}, {560.0f, 0.0f, -200.0f}});
    });
    EXPECT_EQ(calls, 1);
    const std::vector<FEDrawQuad> quads = MinimapTestQuads();
    ASSERT_EQ(quads.size(), 3u);
    EXPECT_EQ(quads[0].texture, FEngHashUpper(nrtools::kDemoHudMinimapTexture));
    EXPECT_FLOAT_EQ(quads[0].right[0], nrtools::kDemoHudMinimapSize);
    EXPECT_EQ(quads[1].colour, HudMinimap::kRouteColour);
    EXPECT_EQ(quads[2].texture, FEngHashUpper(nrtools::kDemoHudMinimapArrowTexture));
    // The arrow stands in the panel's middle.
    EXPECT_FLOAT_EQ(quads[2].corner[0] + quads[2].right[0] * 0.5f, nrtools::kDemoHudMinimapX + nrtools::kDemoHudMinimapSize * 0.5f);
    EXPECT_FLOAT_EQ(quads[2].corner[1] + quads[2].up[1] * 0.5f, nrtools::kDemoHudMinimapY + nrtools::kDemoHudMinimapSize * 0.5f);
}
