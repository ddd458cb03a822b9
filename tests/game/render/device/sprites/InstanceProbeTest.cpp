/*
 * Runs the engine's device creation against a scripted null Direct3D, once for each pair of
 * answers to the two instancing questions, and expects instancing when both are yes. The script is
 * handed over when the Direct3D object is made, the caps are then read into the engine, and
 * CreateDevice derives the shader level and the instancing flag.
 */
#include "game/render/device/eD3DDevice.h"

#include "host/Window.h"
#include "host/d3d9/NullDevice.h"

#include <gtest/gtest.h>

using namespace host::d3d9;

namespace {

// A shader-model-2 card decides hardware instancing by the 'INST' format probe and the switch;
// the null device answers both from its script.
TEST(InstanceProbe, TheNullDeviceAnswersTheInstancingProbeFromItsScript)
{
    struct Case {
        bool probe;
        bool accept;
        uint8_t instancing;
    } cases[] = {{false, false, 0}, {true, false, 0}, {false, true, 0}, {true, true, 1}};
    for (const Case& c : cases) {
        NullScript script = DefaultNullScript();
        // These profiles put the card at shader level 2, the level checked after creation.
        script.adapters[0].vertexProfile = "vs_2_a";
        script.adapters[0].pixelProfile = "ps_2_b";
        script.answerInstancingProbe = c.probe;
        script.acceptInstancingSwitch = c.accept;
        IDirect3D9* d3d = CreateNullDirect3D(script);
        EXPECT_EQ(SUCCEEDED(d3d->CheckDeviceFormat(0, D3DDEVTYPE_HAL, D3DFMT_X8R8G8B8, 0, D3DRTYPE_SURFACE, D3DFMT_INST)),
                  c.probe);
        host::Window window;
        {
            // The inner scope destroys the engine before the window and the Direct3D object it
            // used.
            D3DEngine engine(&window);
            engine.mModes = {DisplayMode{640, 480, 60, D3DFMT_X8R8G8B8, 0, D3DFMT_X8R8G8B8, D3DFMT_X8R8G8B8}};
            engine.mCurrentMode = 0;
            engine.mWindowed = 1;
            d3d->GetDeviceCaps(0, D3DDEVTYPE_HAL, &engine.mCaps);
            ASSERT_TRUE(SUCCEEDED(engine.CreateDevice(d3d, 0, &window, DefaultVideoOptions())));
            EXPECT_EQ(engine.mShaderLevel, 2);
            EXPECT_EQ(engine.mHardwareInstancing, c.instancing) << c.probe << c.accept;
            engine.Shutdown();
        }
        // This flag is global, so it is set to true before the next pass or test.
        gShadowMapsEnabled = true;
        d3d->Release();
    }
}

} // namespace
