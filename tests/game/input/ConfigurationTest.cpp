// Configurations from the attribute file: map entries read through the vault's pointer slots, and
// the whole way from a scripted key through the game device, the port table and a queue's mapping.
#include "InputTestSupport.h"

#include "game/core/attrib/Database.h"
#include "game/core/attrib/Vault.h"
#include "game/input/ControlMapping.h"
#include "game/input/GameDevice.h"
#include "game/input/OstrelInput.h"
#include "game/input/PCInputLayer.h"
#include "host/InputDevices.h"
#include "support/ControllerVault.h"
#include "tests/game/core/attrib/DbVaultUnload.h"

#include <gtest/gtest.h>

#include <memory>

using namespace inputtest;

namespace {

class Configuration : public InputFixture {
protected:
    void SetUp() override
    {
        InputFixture::SetUp();
        mPack = testsupport::ControllerAttributesFile(
            "debug", {{"GAMEACTION_GAS", "GAME_ACTION_GAS", MAP_PRESS},
                      {"GAMEACTION_GAS", "GAME_ACTION_SHIFTUP+GAME_ACTION_GAS", MAP_RELEASE},
                      {"GAMEACTION_BRAKE", "GAME_ACTION_BRAKE", MAP_ANALOG, 0.1f, 0.2f}});
        ASSERT_NE(Attrib::LoadVaultPack(mPack.data(), mPack.size(), "db", nullptr, 0, 0, false), nullptr)
            << Attrib::GetLastVaultError();
        host::InstallInputSystem(&source);
    }
    void TearDown() override
    {
        queue.reset();
        GetInputPortTable().Reset(); // the game device goes, and with it the input layer
        UnregisterGameDevice();      // and its registration: later selections make none
        while (system != nullptr && system->Release() > 0) {
        }
        host::InstallInputSystem(nullptr);
        attribtest::UnloadDbVault();
        InputFixture::TearDown();
    }
    const Attrib::Collection* Debug() const
    {
        return Attrib::FindCollection(Attrib::StringToKey("controller"), Attrib::StringToKey("debug"));
    }

    std::vector<uint8_t> mPack;
    host::ScriptedInputSource source;
    OstrelInputSystem* system = nullptr;
    std::unique_ptr<ActionQueue> queue;
};

} // namespace

TEST_F(Configuration, EntriesAreReadWithTheirNamesThroughThePointerSlots)
{
    ASSERT_NE(Debug(), nullptr);
    std::vector<MapEntry> gas;
    ReadConfigurationEntries(Debug(), Attrib::StringToKey("GAMEACTION_GAS"), &gas);
    ASSERT_EQ(gas.size(), 2u);
    EXPECT_EQ(gas[0].controlName, "GAME_ACTION_GAS");
    EXPECT_EQ(gas[0].controlKey, Attrib::StringToKey("GAME_ACTION_GAS"));
    EXPECT_EQ(gas[0].type, MAP_PRESS);
    EXPECT_EQ(gas[1].controlName, "GAME_ACTION_SHIFTUP+GAME_ACTION_GAS");
    std::vector<MapEntry> brake;
    ReadConfigurationEntries(Debug(), Attrib::StringToKey("GAMEACTION_BRAKE"), &brake);
    ASSERT_EQ(brake.size(), 1u);
    EXPECT_FLOAT_EQ(brake[0].low, 0.1f);
    EXPECT_FLOAT_EQ(brake[0].high, 0.2f);
    std::vector<MapEntry> none;
    ReadConfigurationEntries(Debug(), Attrib::StringToKey("GAMEACTION_NOS"), &none);
    EXPECT_TRUE(none.empty());
}

TEST_F(Configuration, AScriptedKeyReachesAQueueThroughTheGameDevice)
{
    std::string error;
    ASSERT_TRUE(source.LoadScript("keyboard\n"
                                  "at 2 key 17 down\n" // W: the gas row
                                  "at 4 key 17 up\n",
                                  &error))
        << error;
    RegisterGameDevice();
    GetInputPortTable().SelectDevices(); // step 0: the game device's first look at its devices
    GetInputPortTable().SetEnabled(true);
    system = PCInputLayer::Get()->System();
    queue = std::make_unique<ActionQueue>(0, Attrib::StringToKey("debug"), "InputPlayer", true);
    ASSERT_NE(queue->Mapping(), nullptr);
    EXPECT_EQ(queue->Mapping()->Count(), 3);
    std::vector<std::vector<ActionID>> frames;
    for (int frame = 0; frame < 5; ++frame) {
        GetInputPortTable().Service(); // steps 1 to 5
        frames.push_back(Actions(Drain(*queue)));
    }
    const std::vector<std::vector<ActionID>> expected = {
        // The first presence check (the flush before it was emptied), and the brake's first
        // analogue value: an analogue entry sends every change, the first read included.
        {ACTION_PLUGGED, GAMEACTION_BRAKE},
        {GAMEACTION_GAS},   // W pressed
        {},                 // held
        {},                 // released: the chord entry is a release, but its modifier is not held
        {},
    };
    EXPECT_EQ(frames, expected);
    EXPECT_TRUE(queue->IsDeviceActive());
}
