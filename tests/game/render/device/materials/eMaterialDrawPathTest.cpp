// Materials on the draw path: a traffic car's record drawn through the render sort binds its
// per-draw values and draws; with the frame ring used up the record binds nothing and is not drawn.
#include "game/render/device/materials/cHVFXMaterials.h"

#include "MaterialTestSupport.h"
#include "tests/game/render/device/draw/DrawTestRig.h"

#include <gtest/gtest.h>

using namespace drawtest;

namespace {

TEST(MaterialDrawPath, ATrafficCarRecordDrawsAndAnExhaustedRingSkipsIt)
{
    DrawRig rig;
    TestEffect fx(rig.device.device, 1, false);
    cHVFXTrafficCar car(&fx.effect);
    auto solid = rig.MakeSolid(1, 32, 4);
    solid->materials = {&car};
    solid->entries[0].effect = &fx.effect;
    const bMatrix4 world = materialtest::Translation(250, 0, 0);
    eDrawSubmission d;
    d.entry = &solid->entries[0];
    d.solid = solid.get();
    d.world = &world;
    ASSERT_TRUE(eGetRenderSort().AddDraw(d));
    const eDrawView view = materialtest::ViewAt(1, {0, 0, 0});

    rig.StartLog();
    eGetRenderSort().Record(0).Render(&view, nullptr);
    EXPECT_EQ(rig.CountCalls("DrawIndexedPrimitive"), 1u);
    EXPECT_EQ(eGetDrawStats().noValues, 0u);

    materialtest::RingScope::Exhaust();
    rig.StartLog();
    eGetRenderSort().Record(0).Render(&view, nullptr);
    EXPECT_EQ(rig.CountCalls("DrawIndexedPrimitive"), 0u);
    EXPECT_EQ(eGetDrawStats().noValues, 1u);
    EXPECT_EQ(rig.device.NewErrors(), 0u);
}

} // namespace
