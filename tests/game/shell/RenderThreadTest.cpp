// The render thread's display options: read at the window and device start (a preset on a first
// run, in safe mode or without stored options), written back when the thread ends, and only then.
#include "game/engine/loop/ShellEvents.h"
#include "game/shell/GameMain.h"
#include "game/shell/PCDisplayConfig.h"
#include "game/shell/PCSettings.h"
#include "game/shell/RenderThread.h"
#include "host/Registry.h"
#include "host/Thread.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <map>
#include <memory>
#include <string>
#include <thread>

namespace {

using namespace host::registry;

class RenderThreadOptions : public ::testing::Test {
protected:
    void SetUp() override
    {
        char pattern[] = "/tmp/nr-renderopts-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        SetStoreFile(std::string(pattern) + "/registry");
        ResetRenderThreadState();
        savedSafeMode = gSafeMode;
        gSafeMode = 0;
        PCDisplayConfig& config = GetDisplayConfig();
        config.Options() = PCVideoOptions{};
        config.brightness = 0;
        config.performanceLevel = 0;
        config.audioMode = 0;
    }
    void TearDown() override
    {
        ResetRenderThreadState();
        gSafeMode = savedSafeMode;
        GetDisplayConfig().Options() = PCVideoOptions{};
        for (auto& event : gShellEvents)
            event.reset();
        SetStoreFile("");
    }
    static void Put(const std::map<std::string, int32_t>& values)
    {
        KeyHandle key;
        ASSERT_EQ(CreateKey(Root::LocalMachine, GetProductRegistryKeyPath(), &key), kSuccess);
        for (const auto& [name, v] : values) {
            const uint8_t bytes[4] = {uint8_t(v), uint8_t(v >> 8), uint8_t(v >> 16), uint8_t(uint32_t(v) >> 24)};
            SetValue(key, name.c_str(), kTypeDword, bytes, 4);
        }
        CloseKey(key);
    }
    // The stored value, or -999 when there is none.
    static int32_t Get(const char* name)
    {
        KeyHandle key;
        if (OpenKey(Root::LocalMachine, GetProductRegistryKeyPath(), false, &key) != kSuccess)
            return -999;
        uint8_t bytes[4] = {};
        uint32_t type = 0, size = 4;
        const long result = QueryValue(key, name, &type, bytes, &size);
        CloseKey(key);
        if (result != kSuccess || size != 4)
            return -999;
        return int32_t(uint32_t(bytes[0]) | uint32_t(bytes[1]) << 8 | uint32_t(bytes[2]) << 16 |
                       uint32_t(bytes[3]) << 24);
    }
    int32_t savedSafeMode = 0;
};

const std::map<std::string, int32_t> kUserSettings = {
    {"g_Width", 1920}, {"g_Height", 1080}, {"g_Refresh", 75}, {"g_WorldFXLevel", 3},
    {"g_ShadowEnable", 2}, {"g_Brightness", 40}, {"FirstTime", 0},
};

} // namespace

TEST_F(RenderThreadOptions, NothingLoadedOrSetLeavesTheStoredSettingsAlone)
{
    Put(kUserSettings);
    EXPECT_FALSE(StoreDisplayOptionsAtEnd());
    EXPECT_EQ(Get("g_Width"), 1920);
    EXPECT_EQ(Get("g_WorldFXLevel"), 3);
    EXPECT_EQ(Get("g_Brightness"), 40);
    EXPECT_EQ(Get("g_CarEffects"), -999) << "nothing was written";
}

TEST_F(RenderThreadOptions, TheDeviceStartLoadsOrTakesThePresetAndTheEndStoresWhatItHas)
{
    struct Case {
        const char* what;
        bool stored;      // the user's settings are in the registry
        int32_t firstTime; // "FirstTime" stored with the settings (-1: absent)
        int32_t safeMode;
        bool preset;
        int32_t width, worldFx, shadow, brightness; // stored after the end
    } cases[] = {
        {"the user's settings survive", true, 0, 0, false, 1920, 3, 2, 40},
        {"no stored options: the device's preset", false, -1, 0, true, 640, 2, 1, 0},
        {"a first run: the device's preset", true, 1, 0, true, 640, 2, 1, 40},
        {"safe mode: preset 0", true, 0, 1, true, 640, 0, 0, 40},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        SetUp();
        if (c.stored) {
            std::map<std::string, int32_t> values = kUserSettings;
            values.erase("FirstTime");
            if (c.firstTime >= 0)
                values["FirstTime"] = c.firstTime;
            Put(values);
        }
        gSafeMode = c.safeMode;
        EXPECT_EQ(LoadDisplayOptionsAtDeviceStart(), c.preset);
        // The world-effects level brings its switches: the full treatment (with the bloom) from
        // level 2, the motion blur at level 3, whether the level was stored or a preset's.
        const PCDisplayConfig& config = GetDisplayConfig();
        EXPECT_EQ(config.GetOption(kOptLevelSub9), c.worldFx >= 2 ? 1 : 0);
        EXPECT_EQ(config.GetOption(kOptLevelSub10), c.worldFx == 3 ? 1 : 0);
        EXPECT_EQ(config.GetOption(kOptLevelSub12), c.worldFx >= 1 ? 1 : 0);
        EXPECT_TRUE(StoreDisplayOptionsAtEnd());
        EXPECT_EQ(Get("g_Width"), c.width);
        EXPECT_EQ(Get("g_WorldFXLevel"), c.worldFx);
        EXPECT_EQ(Get("g_ShadowEnable"), c.shadow);
        EXPECT_EQ(Get("g_Brightness"), c.brightness);
        EXPECT_EQ(Get("FirstTime"), 0) << "the first-run flag is cleared once written";
        EXPECT_EQ(Get("g_Refresh"), c.preset ? 60 : 75);
        TearDown();
    }
}

TEST_F(RenderThreadOptions, TheRenderThreadStoresTheOptionsItLoadedWhenItEnds)
{
    Put(kUserSettings);
    for (auto& event : gShellEvents)
        event = std::make_shared<host::Event>(true, false);
    GetDisplayConfig().Options() = PCVideoOptions{};
    std::thread render([] { EXPECT_EQ(RenderThreadMain(nullptr), 0u); });
    EXPECT_TRUE(RequestWindowAndDevice());
    SignalShellEvent(kShellEventQuit);
    render.join();
    EXPECT_TRUE(IsShellEventSignalled(kShellEventRenderFinished));
    EXPECT_EQ(GetDisplayConfig().GetOption(kOptWidth), 1920);
    EXPECT_EQ(Get("g_Width"), 1920);
    EXPECT_EQ(Get("g_Height"), 1080);
    EXPECT_EQ(Get("g_Brightness"), 40);
    // Options set meanwhile (an options screen) are what the end writes.
    GetDisplayConfig().SetOption(kOptWidth, 800);
    EXPECT_TRUE(StoreDisplayOptionsAtEnd());
    EXPECT_EQ(Get("g_Width"), 800);
}

TEST_F(RenderThreadOptions, OptionsSetWithoutALoadAreStoredAtTheEnd)
{
    GetDisplayConfig().Options() = PCDisplayConfig::Preset(2);
    MarkDisplayOptionsSet();
    EXPECT_TRUE(StoreDisplayOptionsAtEnd());
    EXPECT_EQ(Get("g_Width"), 1024);
    EXPECT_EQ(Get("g_ShadowEnable"), 3);
}

TEST_F(RenderThreadOptions, TheDeviceStartWaitsForTheRequestSoItTakesTheStartUpsFirstRunFlag)
{
    // Settings stored without "FirstTime": the start-up reads that as a first run, so the device
    // start must take the preset. A device start that did not wait for the request would read the
    // options before the start-up set the flag and keep the stored ones.
    std::map<std::string, int32_t> values = kUserSettings;
    values.erase("FirstTime");
    Put(values);
    for (auto& event : gShellEvents)
        event = std::make_shared<host::Event>(true, false);
    std::thread render([] { EXPECT_EQ(RenderThreadMain(nullptr), 0u); });
    ASSERT_EQ(gShellEvents[kShellEventRenderStarted]->Wait(5000), host::WaitResult::Signaled);
    host::SleepMs(50); // the render thread runs meanwhile; it must not start the device yet
    ReadStartupSettings();
    EXPECT_TRUE(RequestWindowAndDevice());
    EXPECT_EQ(GetDisplayConfig().GetOption(kOptWidth), 640) << "the first run's preset";
    SignalShellEvent(kShellEventQuit);
    render.join();
    EXPECT_EQ(Get("g_Width"), 640);
    EXPECT_EQ(Get("FirstTime"), 0);
}

TEST_F(RenderThreadOptions, ARequestAfterTheGameQuitDoesNotWait)
{
    for (auto& event : gShellEvents)
        event = std::make_shared<host::Event>(true, false);
    SignalShellEvent(kShellEventQuit);
    EXPECT_FALSE(RequestWindowAndDevice());
    EXPECT_FALSE(StoreDisplayOptionsAtEnd()) << "no device started, nothing loaded";
}
