/*
 * Follows the PC settings from the registry store into the startup settings and the display
 * options, and back into the store. Each test starts on a store file of its own, puts raw values
 * under the product key and then runs the code that reads them. Startup results are seen through
 * the shared language index and display configuration, so a changed value shows only after another
 * startup read. Options pass through a record filled by loading and written by storing, while
 * brightness and the performance level live in the configuration object itself. The level mappers
 * and queries work on that object alone and need no store.
 */
#include "game/shell/PCDisplayConfig.h"
#include "game/shell/PCSettings.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>

#include "host/Registry.h"

using namespace host::registry;

namespace {

class PCSettingsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // mkdtemp writes the folder's final name over the X characters, so this must be a writable
        // array and not a pointer to a literal.
        char pattern[] = "/tmp/nr-settings-XXXXXX";
        // The folder is new and holds no store file yet, so each test begins without the product
        // key.
        SetStoreFile(std::string(mkdtemp(pattern)) + "/registry");
    }
    void TearDown() override { SetStoreFile(""); }

    // Stores exactly the bytes and the size given, which lets a test leave out a string's
    // terminator. The key is made on first use and opened again on later calls.
    void Put(const char* name, uint32_t type, const void* data, uint32_t size)
    {
        KeyHandle key;
        // A failed assertion leaves only this helper, not the test that called it.
        ASSERT_EQ(CreateKey(Root::LocalMachine, GetProductRegistryKeyPath(), &key), kSuccess);
        SetValue(key, name, type, data, size);
        CloseKey(key);
    }
    void PutDword(const char* name, int32_t v) { Put(name, kTypeDword, &v, 4); }
};

} // namespace

TEST_F(PCSettingsTest, LanguageByNameIgnoringCase)
{
    // Index 0 is also the fallback, so a row expecting 0 does not prove that its name was
    // recognised; the rows with 1, 10 and 17 do.
    struct Case { const char* stored; int index; } cases[] = {
        {"engish (us)", 0}, {"English (US)", 0}, {"FRENCH", 1}, {"french", 1}, {"Polish", 17},
        {"Klingon", 0}, {"Mexican Spanish", 10},
    };
    for (const auto& c : cases) {
        // The added one stores the terminator as part of the value.
        Put("Language", kTypeString, c.stored, uint32_t(std::strlen(c.stored) + 1));
        ReadStartupSettings();
        EXPECT_EQ(GetLanguageIndex(), c.index) << c.stored;
    }
    // The lookup itself does not know this name and answers -1; the startup read turns that into
    // 0, as the row above with the same name expects.
    EXPECT_EQ(LanguageIndexFromName("English (US)"), -1);
    // An unterminated or over-long value is read safely.
    std::string longName(400, 'x');
    Put("Language", kTypeString, longName.data(), uint32_t(longName.size()));
    ReadStartupSettings();
    EXPECT_EQ(GetLanguageIndex(), 0);
    Put("Language", kTypeString, "French", 6); // no terminator stored
    ReadStartupSettings();
    // Index 1 shows that all six letters were used without a terminator, and that the read
    // replaced the 0 left by the long name.
    EXPECT_EQ(GetLanguageIndex(), 1);
}

TEST_F(PCSettingsTest, FirstTimeFlagFollowsTheValue)
{
    ReadStartupSettings(); // no key at all
    // A missing key counts as a first start. The test then stores 0 to show that the flag really
    // follows the value.
    EXPECT_EQ(GetDisplayConfig().GetOption(kOptFirstTime), 1);
    EXPECT_EQ(GetLanguageIndex(), 0);
    PutDword("FirstTime", 0);
    ReadStartupSettings();
    EXPECT_EQ(GetDisplayConfig().GetOption(kOptFirstTime), 0);
}

TEST_F(PCSettingsTest, OptionsLoadClampedAndStoreBack)
{
    PCDisplayConfig config;
    PCVideoOptions record;
    // Must come before the first stored value, because storing one creates the key and loading
    // then succeeds.
    EXPECT_EQ(config.LoadOptions(record), kNotFound);

    // Car effects allow 0 to 3: 7 comes down to 3, -2 goes up to 0, and 2 passes unchanged.
    struct Case { int32_t stored; int32_t carEffects; } cases[] = {{7, 3}, {-2, 0}, {2, 2}};
    for (const auto& c : cases) {
        PutDword("g_CarEffects", c.stored);
        PutDword("g_ShaderDetailLevel", 5);
        PutDword("g_Brightness", 42);
        PutDword("g_Width", 1280);
        // A missing value keeps what the record already holds, so a used record could hide a value
        // that was not read.
        record = PCVideoOptions{};
        ASSERT_EQ(config.LoadOptions(record), kSuccess);
        EXPECT_EQ(record.values[kOptCarEffects], c.carEffects) << c.stored;
        EXPECT_EQ(record.values[kOptShaderDetail], 1);
        EXPECT_EQ(record.values[kOptWidth], 1280);
        EXPECT_EQ(config.brightness, 42);
    }
    // A missing value leaves its field, still clamped.
    PCVideoOptions other;
    other.values[kOptCarEffects] = 9;
    other.values[kOptRain] = 1;
    KeyHandle key;
    CreateKey(Root::LocalMachine, GetProductRegistryKeyPath(), &key);
    DeleteValue(key, "g_CarEffects");
    CloseKey(key);
    config.LoadOptions(other);
    // The 9 came from the caller and not from the store, and is still brought down to 3.
    EXPECT_EQ(other.values[kOptCarEffects], 3);

    PCVideoOptions stored = PCDisplayConfig::Preset(2);
    config.performanceLevel = 4;
    config.StoreOptions(stored);
    EXPECT_EQ(stored.values[kOptFirstTime], 0);
    // A new configuration and record, so the width, shadow and performance level below can only
    // have come through the store.
    PCDisplayConfig reread;
    PCVideoOptions back;
    ASSERT_EQ(reread.LoadOptions(back), kSuccess);
    EXPECT_EQ(back.values[kOptWidth], 1024);
    EXPECT_EQ(back.values[kOptShadow], 3);
    EXPECT_EQ(back.values[kOptFirstTime], 0);
    EXPECT_EQ(reread.performanceLevel, 4);
    // The size goes in as the room available, four bytes for a 32-bit value.
    uint32_t type, size = 4;
    int32_t aa;
    OpenKey(Root::LocalMachine, GetProductRegistryKeyPath(), false, &key);
    EXPECT_EQ(QueryValue(key, "G_", &type, &aa, &size), kSuccess); // the whole two-character name
    CloseKey(key);
}

TEST_F(PCSettingsTest, LevelMappersAndQueries)
{
    // Option 7 gets the level minus one, so level 0 gives -1. The sub-options come on one after
    // another: option 12 and the flag from level 1, option 9 from level 2, option 10 at level 3.
    // The columns are in the order 9, 12, 10.
    struct Case { int level; int32_t opt7; bool flag; int32_t o9, o12, o10; } cases[] = {
        {0, -1, false, 0, 0, 0}, {1, 0, true, 0, 1, 0}, {2, 1, true, 1, 1, 0}, {3, 2, true, 1, 1, 1},
    };
    for (const auto& c : cases) {
        PCDisplayConfig config;
        config.MapLevelToOption7(c.level);
        config.MapLevelToSubOptions(c.level);
        EXPECT_EQ(config.GetOption(7), c.opt7) << c.level;
        EXPECT_EQ(config.subOptionFlag, c.flag) << c.level;
        EXPECT_EQ(config.GetOption(9), c.o9);
        EXPECT_EQ(config.GetOption(12), c.o12);
        EXPECT_EQ(config.GetOption(10), c.o10);
    }
    PCDisplayConfig config;
    // 5 is a value the mapper does not produce for levels 0 to 3, so finding it again proves that
    // level 9 wrote nothing.
    config.SetOption(7, 5);
    config.MapLevelToOption7(9);
    EXPECT_EQ(config.GetOption(7), 5); // other levels leave option 7 alone
    config.SetOption(kOptShadow, 1);
    EXPECT_TRUE(config.ShadowQuery());
    config.SetOption(kOptShadow, 2);
    EXPECT_FALSE(config.ShadowQuery());
    config.SetOption(kOptCarLod, 2);
    EXPECT_FALSE(config.CarDetailQuery(0));
    config.SetOption(kOptCarLod, 1);
    EXPECT_TRUE(config.CarDetailQuery(1));
    EXPECT_FALSE(config.CarDetailQuery(2));
}

// A damaged or hand-edited store never reaches the game as it is: each value read outside what its
// setting allows is clamped to the nearest allowed one, and so written back.
TEST_F(PCSettingsTest, ValuesOutsideTheirSettingsRangeAreClampedWhenRead)
{
    struct Case {
        const char* name;
        int id; // -1: brightness
        // Values are signed: the width with all bits set is -1 and is raised to the minimum of
        // 640, not cut to the maximum of 8192.
        int32_t stored;
        int32_t read;
    } cases[] = {
        {"g_Width", kOptWidth, int32_t(0xFFFFFFFF), 640},
        {"g_Width", kOptWidth, 0x7FFFFFFF, 8192},
        {"g_Width", kOptWidth, 1920, 1920},
        {"g_Height", kOptHeight, 0, 480},
        {"g_Height", kOptHeight, 1200, 1200},
        {"g_Refresh", kOptRefresh, -60, 0},
        {"g_Refresh", kOptRefresh, 100000, 500},
        {"g_Refresh", kOptRefresh, 144, 144},
        {"g_WorldFXLevel", kOptWorldFx, 9, 3},
        {"g_RoadReflectionEnable", kOptRoadReflection, -1, 0},
        {"g_WorldLodLevel", kOptWorldLod, 3, 2},
        {"g_CarLodLevel", kOptCarLod, 5, 2},
        {"G_", kOptAntiAliasing, 4, 3},
        {"g_RainEnable", kOptRain, 2, 1},
        {"g_TextureFiltering", kOptTextureFiltering, 7, 2},
        {"FirstTime", kOptFirstTime, -5, 0},
        {"g_VSyncOn", kOptVSync, 2, 1},
        {"g_ShadowEnable", kOptShadow, 4, 3},
        {"g_SmokeEnable", kOptSmoke, 100, 1},
        {"g_AudioDetail", kOptAudioDetail, 2, 1},
        {"g_CarDamageDetail", kOptCarDamage, 3, 2},
        {"g_Brightness", -1, 250, 100},
        {"g_Brightness", -1, -1, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.name) + " = " + std::to_string(c.stored));
        PutDword(c.name, c.stored);
        PCDisplayConfig config;
        PCVideoOptions record;
        // The capture has to begin before loading, since the message about a clamped value is
        // printed during the load.
        testing::internal::CaptureStderr();
        ASSERT_EQ(config.LoadOptions(record), kSuccess);
        const std::string printed = testing::internal::GetCapturedStderr();
        // Brightness has no place in the record, so the negative id must be sorted out before it
        // is used as an index.
        EXPECT_EQ(c.id < 0 ? config.brightness : record.values[c.id], c.read);
        if (c.stored != c.read) {
            // The message gives the name and the value as stored, before clamping, such as
            // "g_Height" with 0 where 480 is read.
            EXPECT_NE(printed.find("registry value \"" + std::string(c.name) + "\" = " + std::to_string(c.stored) +
                                   " lies outside "),
                      std::string::npos)
                << printed;
        }
        // Written back clamped.
        config.StoreOptions(record);
        // The value is read straight from the registry; loading it again would clamp it and hide
        // an unclamped value left in the store.
        KeyHandle key;
        ASSERT_EQ(OpenKey(Root::LocalMachine, GetProductRegistryKeyPath(), false, &key), kSuccess);
        int32_t stored = 0;
        uint32_t type = 0, size = 4;
        EXPECT_EQ(QueryValue(key, c.name, &type, &stored, &size), kSuccess);
        EXPECT_EQ(stored, c.read);
        CloseKey(key);
    }
}
