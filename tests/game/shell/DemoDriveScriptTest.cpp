// The demo content's drive script, as `make run` hands it to the host's scripted devices: it is
// accepted whole, and its keyboard holds the throttle, steers left then right and brakes at the
// steps the plan gives.
#include "demo/DemoDrive.h"
#include "host/InputDevices.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

bool CollectDemoDriveDevice(const host::InputDeviceInstance& instance, void* user)
{
    static_cast<std::vector<uint32_t>*>(user)->push_back(instance.instanceId);
    return true;
}

} // namespace

TEST(DemoDriveScript, TheScriptedKeyboardDrivesThePlan)
{
    const nrtools::DemoDrivePlan plan;
    host::ScriptedInputSource source;
    std::string error;
    ASSERT_TRUE(source.LoadScript(nrtools::DemoDriveScript(plan), &error)) << error;
    // The drive counts the simulation's ticks (the program installs that clock); without a clock,
    // as here, its steps are the keyboard's reads.
    EXPECT_TRUE(source.ScriptFollowsGameClock());
    std::vector<uint32_t> ids;
    source.EnumDevices(&CollectDemoDriveDevice, &ids);
    ASSERT_EQ(ids.size(), 2u); // the keyboard, then the mouse
    host::IInputDevice* keyboard = source.CreateDevice(ids[0]);
    ASSERT_NE(keyboard, nullptr);
    ASSERT_EQ(keyboard->SetDataFormat(host::InputDataFormat::Keyboard), 0);
    ASSERT_EQ(keyboard->Acquire(), 0);
    struct Held {
        bool gas, brake, left, right;
        bool operator==(const Held&) const = default;
    };
    std::vector<Held> seen;
    for (int step = 0; step <= plan.end; ++step) {
        uint8_t keys[host::kKeyboardStateSize] = {};
        ASSERT_EQ(keyboard->GetDeviceState(sizeof keys, keys), 0) << step;
        const Held now{(keys[nrtools::kDemoGasKey] & 0x80) != 0, (keys[nrtools::kDemoBrakeKey] & 0x80) != 0,
                       (keys[nrtools::kDemoLeftKey] & 0x80) != 0, (keys[nrtools::kDemoRightKey] & 0x80) != 0};
        if (seen.empty() || !(seen.back() == now))
            seen.push_back(now);
        if (step == plan.gas - 1) {
            EXPECT_FALSE(now.gas);
        }
        if (step == plan.gas) {
            EXPECT_TRUE(now.gas);
        }
    }
    const std::vector<Held> phases = {{false, false, false, false}, {true, false, false, false},
                                      {true, false, true, false},   {true, false, false, true},
                                      {false, true, false, false},  {false, false, false, false}};
    EXPECT_EQ(seen, phases);
    keyboard->Release();
}
