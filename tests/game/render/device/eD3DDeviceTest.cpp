/*
 * Checks how the engine object turns adapter answers, video options and stored settings into a
 * Direct3D 9 device and its capability flags. A script describes the pretend adapters and can make
 * chosen calls fail; the rig builds an engine on it, creates the device on request and reads the
 * outcome from the engine's fields or from the null device's control object. The created device is
 * a global, so the rig shuts the engine down after each test and checks that the pointer is null.
 * Settings tests also redirect the registry store to a temporary file.
 */
#include "game/render/device/eD3DDevice.h"

#include "game/shell/PCSettings.h"
#include "host/Registry.h"
#include "host/Window.h"
#include "host/d3d9/NullDevice.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>

using namespace host::d3d9;

namespace {

// A device object over a null Direct3D object of the given script, with one 640x480 mode chosen.
class EngineRig {
public:
    explicit EngineRig(const NullScript& script) : d3d(CreateNullDirect3D(script)), engine(&window)
    {
        // Taken before any device exists, so that the check in the destructor covers creation and
        // shutdown as well.
        errorsAtStart = NullValidationErrors();
        engine.mModes = {DisplayMode{640, 480, 60, D3DFMT_X8R8G8B8, 0, D3DFMT_X8R8G8B8, D3DFMT_X8R8G8B8}};
        engine.mCurrentMode = 0;
        engine.mWindowed = 1;
        options = DefaultVideoOptions();
        // CreateDevice is handed the Direct3D object and the mode directly, so the rig fills in
        // the capabilities and mode list itself.
        d3d->GetDeviceCaps(0, D3DDEVTYPE_HAL, &engine.mCaps);
    }
    ~EngineRig()
    {
        // The device goes before the Direct3D object that made it. The validation count is
        // compared last, so errors made by the releases are caught too.
        engine.Shutdown();
        EXPECT_EQ(gD3DDevice, nullptr);
        d3d->Release();
        EXPECT_EQ(NullValidationErrors(), errorsAtStart) << NullLastValidationMessage();
    }
    HRESULT Create() { return engine.CreateDevice(d3d, 0, &window, options); }
    NullDeviceControl* Control() { return NullControl(gD3DDevice); }

    host::Window window;
    IDirect3D9* d3d;
    D3DEngine engine;
    VideoOptions options;
    uint64_t errorsAtStart = 0;
};

// Changes only the two profile names of adapter 0; the rest stays as in the default script.
NullScript EngineScriptWithProfiles(const char* vs, const char* ps)
{
    NullScript s = DefaultNullScript();
    s.adapters[0].vertexProfile = vs;
    s.adapters[0].pixelProfile = ps;
    return s;
}

TEST(D3DEngine, ShaderLevelFromTheProfileTable)
{
    // Pairs that match no row get level 3, not the lowest level: vs_1_1 with ps_2_0 and a pair of
    // nulls both give 3, although vs_1_1 with ps_1_1 gives 1.
    struct Case {
        const char* vs;
        const char* ps;
        int level;
    } cases[] = {{"vs_4_0", "ps_4_0", 4}, {"vs_3_0", "ps_3_0", 3}, {"vs_3_0", "ps_2_b", 3}, {"vs_2_a", "ps_2_b", 2},
                 {"vs_2_0", "ps_2_a", 2}, {"vs_1_1", "ps_1_1", 1}, {"vs_1_1", "ps_2_0", 3}, {nullptr, nullptr, 3}};
    for (const Case& c : cases)
        EXPECT_EQ(D3DEngine::ShaderLevelForProfiles(c.vs, c.ps), c.level)
            << (c.vs ? c.vs : "null") << "/" << (c.ps ? c.ps : "null");
}

TEST(D3DEngine, ADeviceReportingVs30Ps2bMatchesNoRowAndGetsLevel3)
{
    {
        EngineRig rig(EngineScriptWithProfiles("vs_3_0", "ps_2_b"));
        ASSERT_TRUE(SUCCEEDED(rig.Create()));
        EXPECT_EQ(rig.engine.mShaderLevel, 3);
        EXPECT_EQ(rig.engine.mHardwareInstancing, 1); // level 3: instancing without the switch
        EXPECT_EQ(rig.Control()->CurrentRenderState(D3DRS_SEPARATEALPHABLENDENABLE), 1u);
    }
    {
        EngineRig rig(EngineScriptWithProfiles("vs_2_a", "ps_2_b"));
        ASSERT_TRUE(SUCCEEDED(rig.Create()));
        EXPECT_EQ(rig.engine.mShaderLevel, 2);
        EXPECT_EQ(rig.engine.mHardwareInstancing, 0); // the 'INST' format is refused
        EXPECT_FALSE(gShadowMapsEnabled);             // shader level 2 draws no shadow maps
        // The flag is global and creating the level 2 device cleared it, so it is set again for
        // the tests that follow.
        gShadowMapsEnabled = true;
    }
}

TEST(D3DEngine, PerfHudAdapterIsUsedWithTheReferenceDeviceAndFallsBackToTheConfiguredOne)
{
    // The whole description has to match: the name with a version after it is treated as an
    // ordinary adapter.
    struct Case {
        const char* description;
        bool perfHud;
    } cases[] = {{"NVIDIA PerfHUD", true}, {"NVIDIA PerfHUD 5.0", false}};
    for (const Case& c : cases) {
        NullScript script = DefaultNullScript();
        script.adapters.push_back(script.adapters[0]);
        std::strcpy(script.adapters[1].identifier.Description, c.description);
        // The first creation fails: the fallback is the configured adapter, hardware type,
        // software vertex processing.
        script.createDeviceResults = {D3DERR_NOTAVAILABLE};
        EngineRig rig(script);
        ASSERT_TRUE(SUCCEEDED(rig.Create()));
        // Both descriptions end on adapter 0 with the hardware type, because the one scripted
        // failure uses up the first attempt and the second is the fallback.
        EXPECT_EQ(rig.Control()->Adapter(), 0u);
        EXPECT_EQ(rig.Control()->DeviceType(), D3DDEVTYPE_HAL);
        EXPECT_EQ(rig.Control()->BehaviourFlags() & D3DCREATE_SOFTWARE_VERTEXPROCESSING,
                  DWORD(D3DCREATE_SOFTWARE_VERTEXPROCESSING));
    }
    for (const Case& c : cases) {
        NullScript script = DefaultNullScript();
        script.adapters.push_back(script.adapters[0]);
        std::strcpy(script.adapters[1].identifier.Description, c.description);
        // No failure is scripted here, so the first attempt stands: adapter 1 with the reference
        // device on an exact match, otherwise adapter 0 with the hardware device.
        EngineRig rig(script);
        ASSERT_TRUE(SUCCEEDED(rig.Create()));
        EXPECT_EQ(rig.Control()->Adapter(), c.perfHud ? 1u : 0u) << c.description;
        EXPECT_EQ(rig.Control()->DeviceType(), c.perfHud ? D3DDEVTYPE_REF : D3DDEVTYPE_HAL) << c.description;
        EXPECT_EQ(rig.Control()->BehaviourFlags() & D3DCREATE_HARDWARE_VERTEXPROCESSING,
                  DWORD(D3DCREATE_HARDWARE_VERTEXPROCESSING));
    }
}

TEST(D3DEngine, PresentParametersFromTheOptions)
{
    EngineRig rig(DefaultNullScript());
    rig.engine.mCaps.Caps3 = 0; // no flip-or-discard bit
    // Each row is windowed. Option values 1 and 3 for antialiasing mean 2 and 8 samples; Direct3D
    // 9 allows multisampling only with the discard swap effect, so copy appears only in the row
    // without it.
    struct Case {
        int32_t vsync, aa;
        UINT interval;
        D3DSWAPEFFECT swap;
        D3DMULTISAMPLE_TYPE samples;
    } cases[] = {{1, 0, D3DPRESENT_INTERVAL_ONE, D3DSWAPEFFECT_COPY, D3DMULTISAMPLE_NONE},
                 {0, 1, D3DPRESENT_INTERVAL_IMMEDIATE, D3DSWAPEFFECT_DISCARD, D3DMULTISAMPLE_2_SAMPLES},
                 {0, 3, D3DPRESENT_INTERVAL_IMMEDIATE, D3DSWAPEFFECT_DISCARD, D3DMULTISAMPLE_8_SAMPLES}};
    for (const Case& c : cases) {
        rig.options.At(kVoVSync) = c.vsync;
        rig.options.At(kVoAntiAliasing) = c.aa;
        rig.engine.BuildPresentParameters(rig.options);
        const D3DPRESENT_PARAMETERS& p = rig.engine.mPresent;
        EXPECT_EQ(p.PresentationInterval, c.interval);
        EXPECT_EQ(p.SwapEffect, c.swap);
        EXPECT_EQ(p.MultiSampleType, c.samples);
        EXPECT_EQ(p.Flags, DWORD(D3DPRESENTFLAG_DEVICECLIP));
        EXPECT_EQ(p.FullScreen_RefreshRateInHz, 0u);
        EXPECT_EQ(p.AutoDepthStencilFormat, D3DFMT_D24S8);
        EXPECT_EQ(p.BackBufferFormat, D3DFMT_X8R8G8B8);
    }
    // Full screen: the mode's size and refresh rate.
    rig.engine.mWindowed = 0;
    // Must have no effect: in full screen the back buffer takes the chosen mode's 640 and not the
    // width option.
    rig.options.At(kVoWidth) = 1024;
    rig.engine.BuildPresentParameters(rig.options);
    EXPECT_EQ(rig.engine.mPresent.BackBufferWidth, 640u);
    EXPECT_EQ(rig.engine.mPresent.FullScreen_RefreshRateInHz, 60u);
    EXPECT_EQ(rig.engine.mPresent.Flags, 0u);
    // No mode chosen: nothing is built.
    rig.engine.mCurrentMode = -1;
    // Starts from a cleared structure, so a back buffer count still at 0 shows that the call
    // returned without filling it in.
    rig.engine.mPresent = D3DPRESENT_PARAMETERS{};
    rig.engine.BuildPresentParameters(rig.options);
    EXPECT_EQ(rig.engine.mPresent.BackBufferCount, 0u);
}

// Points the registry store at a fresh temporary directory for each test, so values written by one
// test cannot reach another or the user's own settings.
class D3DEngineSettingsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        char pattern[] = "/tmp/nr-r32f-XXXXXX";
        host::registry::SetStoreFile(std::string(mkdtemp(pattern)) + "/registry");
    }
    void TearDown() override { host::registry::SetStoreFile(""); }
    // Writes one four-byte value under the product's key. The key is created when missing and
    // closed again, so each call stands alone and can be repeated.
    void PutDword(const char* name, uint32_t v)
    {
        host::registry::KeyHandle key;
        ASSERT_EQ(host::registry::CreateKey(host::registry::Root::LocalMachine, GetProductRegistryKeyPath(), &key),
                  host::registry::kSuccess);
        host::registry::SetValue(key, name, host::registry::kTypeDword, &v, 4);
        host::registry::CloseKey(key);
    }
};

TEST_F(D3DEngineSettingsTest, AllowR32FAAZeroInTheSettingsStoreWinsOverForceR32AA)
{
    NullScript script = DefaultNullScript();
    EngineRig rig(script);
    ASSERT_TRUE(SUCCEEDED(rig.Create()));
    // The store is still empty at creation, so this is the card's answer alone. The values written
    // next count only once the check is run again.
    EXPECT_EQ(rig.engine.mR32FAntiAlias, 1); // the card answers the R32F multisample check
    PutDword("AllowR32FAA", 0);
    PutDword("ForceR32AA", 1);
    rig.engine.CheckR32FAntiAlias();
    EXPECT_EQ(rig.engine.mR32FAntiAlias, 0);
}

TEST_F(D3DEngineSettingsTest, ForceR32AASwitchesItOnOverTheCardsAnswer)
{
    NullScript script = DefaultNullScript();
    // Refuses just the multisample question for R32F and accepts every other format question, so
    // device creation itself still succeeds.
    script.formatCheck = [](const NullFormatQuestion& q) -> HRESULT {
        return q.check == NullCheck::MultiSample && q.format == D3DFMT_R32F ? D3DERR_NOTAVAILABLE : D3D_OK;
    };
    EngineRig rig(script);
    ASSERT_TRUE(SUCCEEDED(rig.Create()));
    EXPECT_EQ(rig.engine.mR32FAntiAlias, 0);
    PutDword("ForceR32AA", 1);
    rig.engine.CheckR32FAntiAlias();
    EXPECT_EQ(rig.engine.mR32FAntiAlias, 1);
    // An old system with this vendor's card refuses it, unless forced.
    rig.engine.mVendorId = 0x10DE;
    // This form takes the settings as an argument, so the ForceR32AA value still in the store has
    // no say and the result falls back to 0.
    rig.engine.CheckR32FAntiAlias(eR32FSettings{true, false, 0, false, 0}, false);
    EXPECT_EQ(rig.engine.mR32FAntiAlias, 0);
}

TEST(D3DEngine, ResetRebuildsThePresentationAndTheSeparateAlphaState)
{
    EngineRig rig(DefaultNullScript());
    ASSERT_TRUE(SUCCEEDED(rig.Create()));
    // Changed between creation and reset, so Reset has to build the presentation again from the
    // options it is given.
    rig.options.At(kVoVSync) = 1;
    ASSERT_TRUE(SUCCEEDED(rig.engine.Reset(rig.options)));
    EXPECT_EQ(rig.Control()->Presentation().PresentationInterval, UINT(D3DPRESENT_INTERVAL_ONE));
    // A Direct3D 9 reset puts render states back to their defaults, where separate alpha blending
    // is off, so the engine has to switch it on again each time.
    EXPECT_EQ(rig.Control()->CurrentRenderState(D3DRS_SEPARATEALPHABLENDENABLE), 1u);
    EXPECT_EQ(rig.Control()->Stats().resets, 1u);
}

} // namespace
