// The whole input path captured to the input journal and replayed: a scripted run from the host's
// device source (keys, a pad, the pad unplugged and plugged back in) goes through the game device,
// a pad device with presence, the port table's step, the mappings and three queues; the replay of
// the journal, with no device polled, gives every queue the same actions in the same frames.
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

#include <cstring>
#include <memory>
#include <string>
#include <vector>

using namespace inputtest;

namespace {

constexpr int kFrames = 18;

// A game pad presented on its own port, read straight from the host's device source: its fire
// button and the left half of its X axis, and its presence from the device's attached flag.
class PadDevice final : public InputDevice {
public:
    explicit PadDevice(int port) : InputDevice(port)
    {
        mControls = mRecords;
        mPrevious = mPreviousValues;
        mCurrent = mCurrentValues;
        mRecords[0] = ControlRecord{1, UCrc32::HashString("PAD_FIRE"), &mPreviousValues[0], &mCurrentValues[0]};
        mRecords[1] = ControlRecord{1, UCrc32::HashString("PAD_LEFT"), &mPreviousValues[1], &mCurrentValues[1]};
        host::IInputSystem* system = host::OpenInputSystem();
        system->EnumDevices(
            [](const host::InputDeviceInstance& instance, void* user) {
                if ((instance.type & 0xFF) != host::kInputTypeGamepad)
                    return true;
                *static_cast<uint32_t*>(user) = instance.instanceId;
                return false;
            },
            &mId);
        mDevice = mId != 0 ? system->CreateDevice(mId) : nullptr;
        if (mDevice != nullptr) {
            mDevice->SetDataFormat(host::InputDataFormat::Joystick);
            mDevice->Acquire();
        }
    }
    ~PadDevice() override
    {
        if (mDevice != nullptr)
            mDevice->Release();
    }
    bool IsConnected() const override
    {
        host::InputDeviceCaps caps;
        return mDevice != nullptr && mDevice->GetCapabilities(&caps) == host::kInputOk &&
               (caps.flags & host::kCapsAttached) != 0;
    }
    void Initialise() override {}
    void Poll() override
    {
        ++polls;
        mPreviousValues[0] = mCurrentValues[0];
        mPreviousValues[1] = mCurrentValues[1];
        host::JoystickState s;
        if (mDevice == nullptr)
            return;
        if (mDevice->GetDeviceState(sizeof s, &s) != host::kInputOk) {
            mDevice->Acquire();
            return;
        }
        mCurrentValues[0] = s.buttons[0] != 0 ? 1.0f : 0.0f;
        mCurrentValues[1] = s.x < 32767 ? float(32767 - s.x) / 32767.0f : 0.0f;
    }
    int GetControlCount() const override { return 2; }
    bool IsKnownController() const override { return false; }

    static int polls;

private:
    uint32_t mId = 0;
    host::IInputDevice* mDevice = nullptr;
    ControlRecord mRecords[2];
    float mPreviousValues[2] = {};
    float mCurrentValues[2] = {};
};
int PadDevice::polls = 0;

InputDevice* CreatePad(int port)
{
    return new PadDevice(port);
}
InputDeviceRegistration gPadRegistration{UCrc32::Constant("PadDevice"), &CreatePad, nullptr};

struct Received {
    int frame;
    int queue;
    ActionID action;
    int port;
    uint32_t valueBits;
    bool operator==(const Received&) const = default;
};

struct RunResult {
    std::vector<Received> received;
    std::vector<uint8_t> log;
    std::vector<uint32_t> totals;  // actions queued by the end of each frame (flushed ones too)
    std::vector<uint32_t> digests; // their running hash
    int padPolls = 0;
    uint32_t scriptSteps = 0;
};

const char* const kScript = "keyboard\n"
                            "controller 2 8 1 Pad\n"
                            "at 2 key 200 down\n"
                            "at 4 key 200 up\n"
                            "at 5 pad 0 button 0 down\n"
                            "at 6 pad 0 axis x 0\n"
                            "at 7 pad 0 button 0 up\n"
                            "at 8 pad 0 unplug\n"
                            "at 11 pad 0 plug\n"
                            "at 12 pad 0 axis x 32767\n"
                            "at 13 key 208 down\n"
                            "at 15 key 208 up\n";

class JournalReplay : public InputFixture {
protected:
    void SetUp() override
    {
        InputFixture::SetUp();
        mPack = testsupport::ControllerAttributesFile(
            "debug", {{"GAMEACTION_GAS", "GAME_ACTION_GAS", MAP_PRESS},
                      {"GAMEACTION_GAS", "GAME_ACTION_GAS", MAP_RELEASE},
                      {"GAMEACTION_BRAKE", "GAME_ACTION_BRAKE", MAP_ANALOG},
                      {"GAMEACTION_STEERLEFT", "PAD_LEFT", MAP_ANALOG},
                      {"FRONTENDACTION_ACCEPT", "PAD_FIRE", MAP_PRESS}});
        ASSERT_NE(Attrib::LoadVaultPack(mPack.data(), mPack.size(), "db", nullptr, 0, 0, false), nullptr)
            << Attrib::GetLastVaultError();
        RegisterGameDevice();
        RegisterInputDevice(&gPadRegistration);
    }
    void TearDown() override
    {
        UnregisterInputDevice(&gPadRegistration);
        UnregisterGameDevice();
        attribtest::UnloadDbVault();
        InputFixture::TearDown();
    }

    // One run over `frames` input steps: captured when `replay` is null, else replayed from it
    // (`toItsEnd`: the run reads the whole log, which ends the replay).
    RunResult Run(int frames, const std::vector<uint8_t>* replay, bool toItsEnd = false)
    {
        RunResult result;
        host::ScriptedInputSource source;
        std::string error;
        EXPECT_TRUE(source.LoadScript(kScript, &error)) << error;
        host::InstallInputSystem(&source);
        ActionQueue::ResetQueuedTotals();
        PadDevice::polls = 0;
        InputPortTable& table = GetInputPortTable();
        table.SelectDevices();
        table.CreateDevice("PadDevice");
        table.SetEnabled(true);
        EXPECT_EQ(table.PortCount(), 2);
        EXPECT_NE(PCInputLayer::Get(), nullptr);
        OstrelInputSystem* system = PCInputLayer::Get() != nullptr ? PCInputLayer::Get()->System() : nullptr;
        const uint32_t debug = Attrib::StringToKey("debug");
        std::vector<std::unique_ptr<ActionQueue>> queues;
        queues.push_back(std::make_unique<ActionQueue>(0, debug, "driver", true));
        queues.push_back(std::make_unique<ActionQueue>(1, debug, "pad", true));
        queues.push_back(std::make_unique<ActionQueue>(0, debug, "hud", false));
        if (replay != nullptr)
            Joylog::StartReplay(replay->data(), replay->size());
        else
            Joylog::StartCapture();
        for (int frame = 0; frame < frames; ++frame) {
            table.Service();
            for (auto& q : queues)
                for (const QueuedAction& a : Drain(*q)) {
                    uint32_t bits;
                    std::memcpy(&bits, &a.value, sizeof bits);
                    result.received.push_back(Received{frame, q->Id(), a.action, a.port, bits});
                }
            result.totals.push_back(ActionQueue::QueuedTotal());
            result.digests.push_back(ActionQueue::QueuedDigest());
        }
        EXPECT_EQ(Joylog::IsReplaying(), replay != nullptr && !toItsEnd);
        result.log = Joylog::CaptureBytes();
        Joylog::Stop();
        result.padPolls = PadDevice::polls;
        result.scriptSteps = source.ScriptStep();
        queues.clear();
        table.Reset();
        while (system != nullptr && system->Release() > 0) {
        }
        host::InstallInputSystem(nullptr);
        return result;
    }

    static bool Has(const RunResult& r, int frame, int queue, ActionID action)
    {
        for (const Received& x : r.received)
            if (x.frame == frame && x.queue == queue && x.action == action)
                return true;
        return false;
    }

    std::vector<uint8_t> mPack;
};

} // namespace

TEST_F(JournalReplay, AScriptedRunCapturedAndReplayedGivesTheSameActionsQueuesAndFrames)
{
    // One frame more than the replay runs, so the replay never reaches the end of the log (where
    // it would end and go on live).
    const RunResult live = Run(kFrames + 1, nullptr);
    ASSERT_FALSE(live.log.empty());
    EXPECT_GT(live.padPolls, 0);
    // What the live run did (the game device's initialisation reads the devices once, so script
    // step s is seen in frame s - 1): every queue plugged at the start; keys and the pad through the
    // game device; the pad's own port flushed, unplugged and plugged back in.
    EXPECT_TRUE(Has(live, 0, 1, ACTION_PLUGGED) && Has(live, 0, 2, ACTION_PLUGGED) && Has(live, 0, 3, ACTION_PLUGGED));
    EXPECT_TRUE(Has(live, 1, 1, GAMEACTION_GAS) && Has(live, 1, 3, GAMEACTION_GAS)); // Up pressed
    EXPECT_TRUE(Has(live, 3, 1, GAMEACTION_GAS));                                     // and released
    EXPECT_TRUE(Has(live, 4, 1, GAMEACTION_GAS)); // the pad's button 0 is gas in its default layout
    EXPECT_TRUE(Has(live, 4, 2, FRONTENDACTION_ACCEPT)); // and fire on the pad's own port
    EXPECT_TRUE(Has(live, 5, 2, GAMEACTION_STEERLEFT));
    EXPECT_TRUE(Has(live, 7, 1, ACTION_FLUSH) && Has(live, 7, 3, ACTION_FLUSH));
    EXPECT_TRUE(Has(live, 7, 2, ACTION_UNPLUGGED));
    EXPECT_TRUE(Has(live, 10, 2, ACTION_PLUGGED));
    EXPECT_TRUE(Has(live, 12, 1, GAMEACTION_BRAKE));
    // The unplugged pad's queue was emptied by its presence action (only the mapping's fresh
    // values, all 0, follow it); the queue that does not watch presence heard nothing from its
    // device while the pad was away.
    bool first = true;
    for (const Received& r : live.received) {
        if (r.frame == 7 && r.queue == 2) {
            if (first)
                EXPECT_EQ(r.action, ACTION_UNPLUGGED);
            else
                EXPECT_EQ(r.valueBits, 0u) << r.action;
            first = false;
        }
        if (r.frame > 7 && r.frame < 10 && r.queue == 3)
            ADD_FAILURE() << "the hud queue got action " << r.action << " in frame " << r.frame;
    }

    const RunResult replayed = Run(kFrames, &live.log);
    EXPECT_EQ(replayed.padPolls, 0);    // no device is polled during a replay
    // Only the game device's initialisation read the devices: no frame did.
    EXPECT_EQ(replayed.scriptSteps, 1u);
    std::vector<Received> expected;
    for (const Received& r : live.received)
        if (r.frame < kFrames)
            expected.push_back(r);
    EXPECT_EQ(replayed.received, expected);
    // The same actions were queued frame by frame, those a presence action flushed included.
    EXPECT_EQ(replayed.totals, std::vector<uint32_t>(live.totals.begin(), live.totals.begin() + kFrames));
    EXPECT_EQ(replayed.digests, std::vector<uint32_t>(live.digests.begin(), live.digests.begin() + kFrames));
}

// A replay of the whole log: the last frame's events are the log's last bytes, and reading them
// ends the replay. That frame is still the journal's: no device is polled in it and it queues what
// the capture's last frame queued (it went on live in the same frame, flushing every queue and
// sending each mapping's fresh values, so a replayed race queued more actions than its capture).
TEST_F(JournalReplay, TheFrameThatReadsTheLogsLastEventsIsStillReplayed)
{
    const RunResult live = Run(kFrames, nullptr);
    ASSERT_FALSE(live.log.empty());
    const RunResult replayed = Run(kFrames, &live.log, true);
    EXPECT_EQ(replayed.padPolls, 0);
    EXPECT_EQ(replayed.received, live.received);
    EXPECT_EQ(replayed.totals, live.totals);
    EXPECT_EQ(replayed.digests, live.digests);
}
