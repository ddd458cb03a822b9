// The debug box connection: a car opened for debugging is drawn as its body's scaled box, hidden
// while its peer refuses, and tells the peer its distance (1e8 without a player camera).
#include "tests/game/render/cars/CarRenderConnSupport.h"

#include "game/render/cars/CarPieceConns.h"

namespace {

using carconntest::CarConnFixture;
using carconntest::ScriptedCarPeer;

using CarDebugConnTest = CarConnFixture;

TEST_F(CarDebugConnTest, ADebugCarDrawsItsBodysScaledBoxAndHidesWhileRefused)
{
    ScriptedCarPeer peer;
    RenderConn::Pkt_Car_Open open = Open("CARA", 95);
    open.debugBox = 1;
    bMatrix4 body;
    bIdentityMatrix(&body);
    body.v3 = bVector4{5.0f, 6.0f, 7.0f, 1.0f};
    SetBody(95, body);
    Sim::Connection* made = Sim::OpenConnection(Sim::kDomainRender, &peer, &open);
    auto* debug = dynamic_cast<CarDebugRenderConn*>(made);
    ASSERT_NE(debug, nullptr);
    EXPECT_TRUE(debug->IsReady());
    EXPECT_EQ(VehicleRenderConnection::LiveCount(), 0) << "a debug car is no vehicle connection";
    EXPECT_EQ(CarDebugRenderConn::LiveCount(), 1);
    debug->Scale[0] = 2.0f, debug->Scale[1] = 1.0f, debug->Scale[2] = 0.5f;
    debug->Centre[2] = 0.4f;
    AdvanceCarRenderFrame();
    CarDebugRenderConn::UpdateAll(1.0f / 60.0f);
    EXPECT_FLOAT_EQ(peer.lastDistance, 1.0e8f);
    carconntest::Draws().clear();
    CarDebugRenderConn::RenderAll(eGetView(1));
    ASSERT_EQ(carconntest::Draws().size(), 1u);
    const carconntest::ConnDraw& d = carconntest::Draws()[0];
    EXPECT_EQ(d.key, CarDebugRenderConn::kBoxSolidKey);
    EXPECT_FLOAT_EQ(d.world.v0.x, 2.0f);
    EXPECT_FLOAT_EQ(d.world.v2.z, 0.5f);
    EXPECT_FLOAT_EQ(d.world.v3.x, 5.0f);
    EXPECT_FLOAT_EQ(d.world.v3.z, 7.4f);
    // Drawn in a player view: the next service reports it seen.
    AdvanceCarRenderFrame();
    CarDebugRenderConn::UpdateAll(1.0f / 60.0f);
    EXPECT_EQ(peer.lastVisible, 1);
    // Refused: hidden, not deleted; accepted again: shown.
    peer.answer = false;
    CarDebugRenderConn::UpdateAll(1.0f / 60.0f);
    carconntest::Draws().clear();
    CarDebugRenderConn::RenderAll(eGetView(1));
    EXPECT_TRUE(carconntest::Draws().empty());
    peer.answer = true;
    CarDebugRenderConn::UpdateAll(1.0f / 60.0f);
    CarDebugRenderConn::RenderAll(eGetView(1));
    EXPECT_EQ(carconntest::Draws().size(), 1u);
    made->Release();
    EXPECT_EQ(CarDebugRenderConn::LiveCount(), 0);
    ReleaseBodies();
}

} // namespace
