// The grade's part of the program: the reset and shutdown hooks reach the glare queries, the ad
// queries and the cube textures.
#include "game/render/device/grade/eGradeFrame.h"

#include "game/render/device/eD3DDevice.h"
#include "game/render/device/eRenderHooks.h"
#include "game/render/device/flares/SunGlare.h"
#include "game/render/device/grade/AdVisibility.h"
#include "tests/game/render/device/eD3DBufferManagerTestDevice.h"

#include <gtest/gtest.h>

namespace {

// Walks the device-reset order against shared state: a test device takes the place of gD3DDevice,
// old queries are forgotten, the grade installs its hooks, and then queries are made, released and
// checked after each step.
TEST(GradeFrameTest, TheResetHooksReleaseAndRemakeTheGlareAndAdQueries)
{
    eResourceTestDevice dev;
    ASSERT_TRUE(dev.Ok());
    // The device pointer is a global, so the old value is kept and put back in the last step.
    host::d3d9::IDirect3DDevice9* previous = gD3DDevice;
    gD3DDevice = dev.device;
    // Objects other tests' devices made are gone with those devices.
    for (int i = 0; i < kSunGlareObjects; ++i)
        eSunGlareObjects()[i] = SunGlareObject{};
    eGetAdQueryManager().Reset();
    eInstallGrade();
    for (eRenderHook h : {eRenderHook::ReleaseGlareQueries, eRenderHook::RecreateGlareQueries,
                          eRenderHook::ReleaseAdQueries, eRenderHook::ReregisterAdSurfaces,
                          eRenderHook::AdvanceAdQueryBlock})
        EXPECT_TRUE(eRenderHookInstalled(h)) << eRenderHookName(h);
    // Slot 0 was cleared above, so a query found there now can only come from this hook.
    eCallRenderHook(eRenderHook::RecreateGlareQueries);
    EXPECT_NE(eSunGlareObjects()[0].query, nullptr);
    IGAQuery* q = eGetAdQueryManager().BeginElement(5, 0);
    ASSERT_NE(q, nullptr);
    eGetAdQueryManager().EndElement();
    EXPECT_NE(q->query, nullptr);
    eCallRenderHook(eRenderHook::ReleaseGlareQueries);
    eCallRenderHook(eRenderHook::ReleaseAdQueries);
    EXPECT_EQ(eSunGlareObjects()[0].query, nullptr);
    EXPECT_EQ(q->query, nullptr);
    // The cube textures are released through a plain function pointer in the device hooks, not
    // through eCallRenderHook, so it is checked before the call.
    ASSERT_NE(eGetDeviceHooks().releaseColourCubeTextures, nullptr);
    eGetDeviceHooks().releaseColourCubeTextures();
    eGetAdQueryManager().Reset();
    gD3DDevice = previous;
}

} // namespace
