#include "InputTestSupport.h"

#include "game/input/ControlMapping.h"

#include <gtest/gtest.h>

#include <cmath>
#include <map>

using namespace inputtest;

namespace {

// A configuration held in memory: the entries of each action.
struct Config {
    std::map<ActionID, std::vector<MapEntry>> entries;

    void Add(ActionID action, const std::string& control, int32_t type, float low = 0.0f, float high = 0.0f)
    {
        MapEntry e;
        e.controlKey = UCrc32::HashString(control.c_str());
        e.controlName = control;
        e.type = type;
        e.low = low;
        e.high = high;
        entries[action].push_back(e);
    }
    static void Source(ActionID action, const char*, void* user, std::vector<MapEntry>* out)
    {
        auto& self = *static_cast<Config*>(user);
        auto it = self.entries.find(action);
        if (it != self.entries.end())
            *out = it->second;
    }
};

struct Emitted {
    ActionID action;
    float value;
    friend bool operator==(const Emitted& a, const Emitted& b)
    {
        return a.action == b.action && std::fabs(a.value - b.value) < 1e-6f;
    }
};

class Mapping : public ::testing::Test {
protected:
    Mapping() : device(0, {"A", "B", "SHIFT", "PEDAL", "STICK"}) {}
    ~Mapping() override { delete mapping; }

    void Build() { mapping = ControlMapping::Build(device, &Config::Source, &config); }
    // One frame: the device's new values, the mapping's values and what it emits.
    std::vector<Emitted> Frame(std::initializer_list<std::pair<int, float>> values)
    {
        for (auto [control, value] : values)
            device.next[control] = value;
        device.Poll();
        mapping->ComputeValues(device);
        std::vector<Emitted> out;
        mapping->EmitChanges([](ActionID a, float v, void* user) { static_cast<std::vector<Emitted>*>(user)->push_back({a, v}); },
                             &out);
        return out;
    }

    TestDevice device;
    Config config;
    ControlMapping* mapping = nullptr;
};

enum { kA = 0, kB = 1, kShift = 2, kPedal = 3, kStick = 4 };

} // namespace

TEST_F(Mapping, NodesFollowActionOrderThenConfigurationOrderAndUnknownControlsAreDropped)
{
    config.Add(GAMEACTION_BRAKE, "B", MAP_PRESS);
    config.Add(GAMEACTION_GAS, "PEDAL", MAP_ANALOG);
    config.Add(GAMEACTION_GAS, "NOSUCH", MAP_ANALOG);
    config.Add(GAMEACTION_GAS, "A", MAP_PRESS);
    config.Add(GAMEACTION_NOS, "", MAP_PRESS);        // no name: skipped
    config.Add(GAMEACTION_RESET, "NOSUCH+A", MAP_PRESS); // the modifier is unknown: dropped
    config.Add(GAMEACTION_HANDBRAKE, "SHIFT+NOSUCH", MAP_PRESS); // maps the modifier alone
    Build();
    ASSERT_EQ(mapping->Count(), 4);
    const ControlMapNode* n = mapping->First();
    EXPECT_EQ(n->action, GAMEACTION_GAS);
    EXPECT_EQ(n->control1, kPedal);
    n = mapping->Next(n);
    EXPECT_EQ(n->action, GAMEACTION_GAS);
    EXPECT_EQ(n->control1, kA);
    n = mapping->Next(n);
    EXPECT_EQ(n->action, GAMEACTION_BRAKE);
    n = mapping->Next(n);
    EXPECT_EQ(n->action, GAMEACTION_HANDBRAKE);
    EXPECT_EQ(n->control1, kShift);
    EXPECT_EQ(n->control2, -1);
    EXPECT_EQ(n->current, -1.0f);
    EXPECT_EQ(mapping->Next(n), nullptr);
}

TEST_F(Mapping, AButtonAlreadyHeldAfterAResetGivesNoPressUntilReleasedFirst)
{
    config.Add(GAMEACTION_NOS, "A", MAP_PRESS);
    config.Add(GAMEACTION_RESET, "A", MAP_RELEASE);
    Build();
    EXPECT_TRUE(Frame({{kA, 1.0f}}).empty()); // previous -1.0: not a real value below 0.5
    EXPECT_TRUE(Frame({{kA, 1.0f}}).empty());
    EXPECT_EQ(Frame({{kA, 0.0f}}), (std::vector<Emitted>{{GAMEACTION_RESET, 0.0f}}));
    EXPECT_EQ(Frame({{kA, 0.7f}}), (std::vector<Emitted>{{GAMEACTION_NOS, 1.0f}}));
    mapping->Reset();
    EXPECT_TRUE(Frame({{kA, 1.0f}}).empty());
}

TEST_F(Mapping, AnalogueValuesAreRescaledBetweenTheDeadZones)
{
    config.Add(GAMEACTION_STEERLEFT, "STICK", MAP_ANALOG, 0.1f, 0.1f);
    Build();
    EXPECT_EQ(Frame({{kStick, 0.5f}}), (std::vector<Emitted>{{GAMEACTION_STEERLEFT, 0.5f}}));
    EXPECT_EQ(Frame({{kStick, 0.05f}}), (std::vector<Emitted>{{GAMEACTION_STEERLEFT, 0.0f}}));
    EXPECT_EQ(Frame({{kStick, 0.95f}}), (std::vector<Emitted>{{GAMEACTION_STEERLEFT, 1.0f}}));
    EXPECT_EQ(Frame({{kStick, 0.5f}}), (std::vector<Emitted>{{GAMEACTION_STEERLEFT, 0.5f}}));
    EXPECT_TRUE(Frame({{kStick, 0.5000005f}}).empty()); // within 0.000001 of the last value
}

TEST_F(Mapping, TheStrongestAnalogueInputOfAnActionWins)
{
    config.Add(GAMEACTION_GAS, "PEDAL", MAP_ANALOG);
    config.Add(GAMEACTION_GAS, "STICK", MAP_ANALOG);
    Build();
    EXPECT_EQ(Frame({{kPedal, 0.8f}, {kStick, 0.3f}}), (std::vector<Emitted>{{GAMEACTION_GAS, 0.8f}}));
    // The pedal falls below the stick: nothing until the stick changes.
    EXPECT_EQ(Frame({{kPedal, 0.2f}}), (std::vector<Emitted>{}));
    EXPECT_EQ(Frame({{kStick, 0.4f}}), (std::vector<Emitted>{{GAMEACTION_GAS, 0.4f}}));
}

TEST_F(Mapping, AChordHoldsItsControlsWhileTheModifierIsDown)
{
    config.Add(GAMEACTION_GAS, "A", MAP_PRESS);         // A alone
    config.Add(GAMEACTION_BRAKE, "SHIFT", MAP_PRESS);   // the modifier alone
    config.Add(GAMEACTION_NOS, "SHIFT+A", MAP_PRESS);   // the chord
    Build();
    EXPECT_TRUE(Frame({}).empty()); // every value read once
    // Shift down: its own entry presses.
    EXPECT_EQ(Frame({{kShift, 1.0f}}), (std::vector<Emitted>{{GAMEACTION_BRAKE, 1.0f}}));
    // Shift held, A pressed: the chord presses; A's own entry keeps its value and queues nothing.
    EXPECT_EQ(Frame({{kA, 1.0f}}), (std::vector<Emitted>{{GAMEACTION_NOS, 1.0f}}));
    // Shift released while A stays down: the chord's value is 0, and A acts through its own entry.
    EXPECT_EQ(Frame({{kShift, 0.0f}}), (std::vector<Emitted>{{GAMEACTION_GAS, 1.0f}}));
}

TEST_F(Mapping, AChordWhoseSecondControlIsUnknownMapsTheModifierAlone)
{
    config.Add(GAMEACTION_NOS, "SHIFT+NO_SUCH_CONTROL", MAP_PRESS);
    config.Add(GAMEACTION_GAS, "NO_SUCH_CONTROL+A", MAP_PRESS); // an unknown modifier: dropped
    Build();
    EXPECT_TRUE(Frame({}).empty());
    EXPECT_EQ(Frame({{kShift, 1.0f}}), (std::vector<Emitted>{{GAMEACTION_NOS, 1.0f}}));
    EXPECT_TRUE(Frame({{kA, 1.0f}}).empty());
}
