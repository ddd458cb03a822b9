#include "InputTestSupport.h"

#include "game/input/ActionQueue.h"
#include "game/input/GameDevice.h"
#include "game/input/InputPortTable.h"
#include "game/engine/Seam.h"
#include "game/engine/sim/SimSystem.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>

using namespace inputtest;

namespace {

// Every "GameDevice" made while a test runs is a TestDevice with two controls; the registration
// stands in front of any other of that name, as a newer registration does.
TestDevice* gLastDevice = nullptr;
InputDevice* CreateTestDevice(int port)
{
    gLastDevice = new TestDevice(port, {"A", "B"});
    return gLastDevice;
}
InputDeviceRegistration gTestGameDevice{UCrc32::Constant("GameDevice"), &CreateTestDevice, nullptr};
InputDeviceRegistration gTestMouse{UCrc32::Constant("MouseDevice"), &CreateTestDevice, nullptr};

class Queues : public InputFixture {
protected:
    void SetUp() override
    {
        InputFixture::SetUp();
        RegisterInputDevice(&gTestGameDevice);
    }
    void TearDown() override
    {
        UnregisterInputDevice(&gTestGameDevice);
        UnregisterInputDevice(&gTestMouse);
        InputFixture::TearDown();
    }
    // Selection and the enabled byte, as the first initialisation stage sets them.
    TestDevice* Select()
    {
        GetInputPortTable().SelectDevices();
        GetInputPortTable().SetEnabled(true);
        return static_cast<TestDevice*>(GetInputPortTable().Device(0));
    }
};

QueuedAction Action(ActionID a, int port, float v = 0.0f)
{
    return QueuedAction{a, port, v};
}

} // namespace

TEST_F(Queues, AFullQueueKeepsTheNewestFiftyAndAnotherPortsActionIsRefused)
{
    ActionQueue queue(0, 0, "test", false);
    for (int i = 0; i < 51; ++i)
        ASSERT_TRUE(queue.QueueAction(Action(GAMEACTION_GAS, 0, float(i))));
    EXPECT_EQ(queue.Count(), ActionQueue::kCapacity);
    EXPECT_EQ(queue.PeekAction()->value, 1.0f); // the first is lost
    EXPECT_FALSE(queue.QueueAction(Action(GAMEACTION_GAS, 1)));
    const std::vector<QueuedAction> all = Drain(queue);
    EXPECT_EQ(all.back().value, 50.0f);
    queue.PopAction(); // nothing to pop
    EXPECT_TRUE(queue.IsEmpty());
    EXPECT_EQ(queue.PeekAction(), nullptr);
}

TEST_F(Queues, IdsAreTheSmallestFreeNumberAndHandlesAreFoundInOrder)
{
    auto a = std::make_unique<ActionQueue>();
    auto b = std::make_unique<ActionQueue>();
    EXPECT_EQ(a->Id(), 1);
    EXPECT_EQ(b->Id(), 2);
    const uint32_t handleB = b->Handle();
    a.reset();
    ActionQueue c;
    EXPECT_EQ(c.Id(), 1);
    EXPECT_GT(c.Handle(), handleB);
    EXPECT_EQ(ActionQueue::FindByHandle(handleB), b.get());
    EXPECT_EQ(ActionQueue::FindById(1), &c);
    EXPECT_EQ(ActionQueue::LiveCount(), 2);
    EXPECT_EQ(ActionQueue::At(0), b.get()); // construction order, the removed one gone
}

TEST_F(Queues, AThirtyThirdQueueIsRefused)
{
    std::vector<std::unique_ptr<ActionQueue>> queues;
    for (int i = 0; i < ActionQueue::kMaxQueues; ++i)
        queues.push_back(std::make_unique<ActionQueue>());
    ActionQueue extra(0, 0, "extra", false);
    EXPECT_TRUE(extra.IsRefused());
    EXPECT_EQ(extra.Id(), 0);
    EXPECT_EQ(ActionQueue::LiveCount(), ActionQueue::kMaxQueues);
    EXPECT_FALSE(extra.QueueAction(Action(GAMEACTION_GAS, 0)));
    EXPECT_EQ(extra.Count(), 0);
    EXPECT_FALSE(queues[0]->IsRefused());
    // Once one goes, a new queue finds room and takes the freed id.
    queues.erase(queues.begin());
    ActionQueue next(0, 0, "next", false);
    EXPECT_FALSE(next.IsRefused());
    EXPECT_EQ(next.Id(), 1);
    EXPECT_TRUE(next.QueueAction(Action(GAMEACTION_GAS, 0)));
}

// Blocking switches only the queues that allow automatic switching (the driver's); a queue that
// does not (a pause menu's) keeps its input and its state.
TEST_F(Queues, BlockingInputSwitchesOnlyTheQueuesThatAllowAutomaticSwitching)
{
    ActionQueue a(0, 0, "a", false);
    ActionQueue b(0, 0, "b", false);
    ActionQueue menu(0, 0, "menu", false);
    EXPECT_FALSE(menu.AllowsAutomaticSwitching()); // off at construction
    a.SetAutomaticSwitching(true);
    b.SetAutomaticSwitching(true);
    a.QueueAction(Action(GAMEACTION_GAS, 0));
    menu.QueueAction(Action(GAMEACTION_GAS, 0));
    b.SetEnabled(false);
    SetActionQueuesBlocked(true);
    EXPECT_FALSE(a.IsEnabled());
    EXPECT_FALSE(b.IsEnabled());
    EXPECT_TRUE(a.IsEmpty()); // disabling flushes
    EXPECT_TRUE(menu.IsEnabled());
    EXPECT_EQ(menu.Count(), 1);
    SetActionQueuesBlocked(false);
    EXPECT_TRUE(a.IsEnabled());
    EXPECT_TRUE(b.IsEnabled());
    EXPECT_TRUE(menu.IsEnabled());
    EXPECT_EQ(menu.Count(), 1);
    // A queue its owner disabled and that does not switch stays disabled through an unblock.
    menu.SetEnabled(false);
    SetActionQueuesBlocked(true);
    SetActionQueuesBlocked(false);
    EXPECT_FALSE(menu.IsEnabled());
}

// Once the input layer fills its seam, the simulation's input blocking reaches the queues.
TEST_F(Queues, TheSimulationsInputBlockingSwitchesTheQueuesOnceInputIsInstalled)
{
    ActionQueue queue(0, 0, "a", false);
    queue.SetAutomaticSwitching(true);
    Seam<Sim::IInputBlocking>::Get().SetActionQueuesBlocked(true); // default: nothing happens
    EXPECT_TRUE(queue.IsEnabled());
    InstallInputBlocking();
    Seam<Sim::IInputBlocking>::Get().SetActionQueuesBlocked(true);
    EXPECT_FALSE(queue.IsEnabled());
    Seam<Sim::IInputBlocking>::Get().SetActionQueuesBlocked(false);
    EXPECT_TRUE(queue.IsEnabled());
    UninstallInputBlocking();
    Seam<Sim::IInputBlocking>::Get().SetActionQueuesBlocked(true);
    EXPECT_TRUE(queue.IsEnabled());
}

TEST_F(Queues, PresenceActionsEmptyTheQueueFirst)
{
    ActionQueue queue(0, 0, "test", false);
    queue.QueueAction(Action(GAMEACTION_GAS, 0, 1.0f));
    queue.QueueAction(Action(ACTION_PLUGGED, 0));
    EXPECT_TRUE(queue.IsPresent());
    EXPECT_EQ(Actions(Drain(queue)), (std::vector<ActionID>{ACTION_PLUGGED}));
    queue.QueueAction(Action(GAMEACTION_GAS, 0, 1.0f));
    queue.QueueAction(Action(ACTION_FLUSH, 0));
    EXPECT_TRUE(queue.IsPresent());
    queue.QueueAction(Action(ACTION_UNPLUGGED, 0));
    EXPECT_FALSE(queue.IsPresent());
    EXPECT_EQ(Actions(Drain(queue)), (std::vector<ActionID>{ACTION_UNPLUGGED}));
}

TEST_F(Queues, SelectionPutsTheGameDeviceOnPortZeroAndTheFirstCheckPlugsItsQueues)
{
    TestDevice* device = Select();
    ASSERT_NE(device, nullptr);
    EXPECT_EQ(device->initialised, 1);
    EXPECT_EQ(GetInputPortTable().PortCount(), 1); // no mouse or keyboard class registered
    EXPECT_EQ(GetInputPortTable().MissingMask(), 1u);
    ActionQueue watcher(0, 0, "watcher", true);
    ActionQueue plain(0, 0, "plain", false);
    ActionQueue portless(true);
    GetInputPortTable().Service();
    EXPECT_EQ(device->polls, 1);
    // Both queues of port 0 were flushed (the watched port came back) and then plugged.
    EXPECT_EQ(Actions(Drain(watcher)), (std::vector<ActionID>{ACTION_PLUGGED}));
    EXPECT_EQ(Actions(Drain(plain)), (std::vector<ActionID>{ACTION_PLUGGED}));
    EXPECT_TRUE(portless.IsEmpty());
    EXPECT_EQ(portless.ActivationTime(), 0);
    EXPECT_EQ(ActionQueue::QueuedTotal(), 4u); // two flushes, two plugs
    GetInputPortTable().Service();
    EXPECT_TRUE(watcher.IsEmpty());
}

TEST_F(Queues, AWatchedDeviceThatDisconnectsFlushesThenUnplugsAndSilencesTheOthers)
{
    TestDevice* device = Select();
    ActionQueue watcher(0, 0, "watcher", true);
    ActionQueue plain(0, 0, "plain", false);
    GetInputPortTable().Service();
    Drain(watcher);
    Drain(plain);
    device->connected = false;
    device->Set(0, 1.0f);
    GetInputPortTable().Service();
    EXPECT_EQ(Actions(Drain(watcher)), (std::vector<ActionID>{ACTION_UNPLUGGED}));
    EXPECT_EQ(Actions(Drain(plain)), (std::vector<ActionID>{ACTION_UNPLUGGED}));
    EXPECT_EQ(device->CurrentValue(0), 0.0f); // every control was zeroed on the change
    EXPECT_EQ(GetInputPortTable().MissingMask(), 1u);
    device->connected = true;
    GetInputPortTable().Service();
    EXPECT_EQ(Actions(Drain(watcher)), (std::vector<ActionID>{ACTION_PLUGGED}));
    EXPECT_EQ(Actions(Drain(plain)), (std::vector<ActionID>{ACTION_PLUGGED}));
}

TEST_F(Queues, ADeviceNobodyWatchesStillUnplugsItsPresentQueuesWithoutAFlush)
{
    TestDevice* device = Select();
    ActionQueue plain(0, 0, "plain", false);
    GetInputPortTable().Service();
    Drain(plain);
    ActionQueue::ResetQueuedTotals();
    device->connected = false;
    GetInputPortTable().Service();
    EXPECT_EQ(Actions(Drain(plain)), (std::vector<ActionID>{ACTION_UNPLUGGED}));
    EXPECT_EQ(ActionQueue::QueuedTotal(), 1u); // no ACTION_FLUSH first
}

TEST_F(Queues, AMouseAndKeyboardTakePortsOnlyWhenMade)
{
    RegisterInputDevice(&gTestMouse);
    Select();
    EXPECT_EQ(GetInputPortTable().PortCount(), 2);
    EXPECT_EQ(static_cast<TestDevice*>(GetInputPortTable().Device(1))->initialised, 0);
    EXPECT_EQ(GetInputPortTable().MissingMask(), 3u);
    UnregisterInputDevice(&gTestGameDevice);
    UnregisterInputDevice(&gTestMouse);
    GetInputPortTable().SelectDevices(); // no "GameDevice" at all: port 0 exists and is empty
    EXPECT_EQ(GetInputPortTable().PortCount(), 1);
    EXPECT_EQ(GetInputPortTable().Device(0), nullptr);
}

TEST_F(Queues, TheInputStepJournalsEveryQueuedActionAndAReplayFeedsThemBackWithoutPolling)
{
    TestDevice* device = Select();
    Joylog::StartCapture();
    auto first = std::make_unique<ActionQueue>(0, 0, "first", true);
    auto second = std::make_unique<ActionQueue>(0, 0, "second", false);
    GetInputPortTable().Service(); // presence: flush and plug both
    // Queued between two steps: journaled after the first step's end marker, so a replay feeds
    // it in at the next step.
    second->QueueAction(Action(GAMEACTION_NOS, 0, 0.25f));
    GetInputPortTable().Service();
    // A third step, so the replay of the first two does not reach the end of the log (where the
    // replay ends and the run goes on live).
    const uint32_t total = ActionQueue::QueuedTotal();
    const uint32_t digest = ActionQueue::QueuedDigest();
    std::vector<QueuedAction> live = Drain(*second);
    GetInputPortTable().Service();
    const std::vector<uint8_t> log = Joylog::CaptureBytes();
    Joylog::Stop();

    // The replaying run: the same queues, made in the same order.
    first.reset();
    second.reset();
    GetInputPortTable().Reset();
    ActionQueue::ResetQueuedTotals();
    device = Select();
    ActionQueue replayFirst(0, 0, "first", true);
    ActionQueue replaySecond(0, 0, "second", false);
    Joylog::StartReplay(log.data(), log.size());
    GetInputPortTable().Service();
    GetInputPortTable().Service();
    EXPECT_TRUE(Joylog::IsReplaying());
    EXPECT_EQ(device->polls, 0);
    EXPECT_EQ(ActionQueue::QueuedTotal(), total);
    EXPECT_EQ(ActionQueue::QueuedDigest(), digest);
    std::vector<QueuedAction> replayed = Drain(replaySecond);
    ASSERT_EQ(replayed.size(), live.size());
    for (size_t i = 0; i < live.size(); ++i) {
        EXPECT_EQ(replayed[i].action, live[i].action);
        EXPECT_EQ(replayed[i].port, live[i].port);
        EXPECT_EQ(replayed[i].value, live[i].value);
    }
}

TEST_F(Queues, AReplayedRecordForAQueueThatIsGoneIsDropped)
{
    Select();
    std::vector<uint8_t> log;
    Joylog::PackRecord(log, 7, 8, Joylog::JOYLOG_CHANNEL_JOYEVENTS); // queue 7: not alive
    Joylog::PackRecord(log, GAMEACTION_GAS, 8, Joylog::JOYLOG_CHANNEL_JOYEVENTS);
    Joylog::PackRecord(log, 0x3F800000u, 32, Joylog::JOYLOG_CHANNEL_JOYEVENTS);
    Joylog::PackRecord(log, 1, 8, Joylog::JOYLOG_CHANNEL_JOYEVENTS);
    Joylog::PackRecord(log, GAMEACTION_BRAKE, 8, Joylog::JOYLOG_CHANNEL_JOYEVENTS);
    Joylog::PackRecord(log, 0x3F000000u, 32, Joylog::JOYLOG_CHANNEL_JOYEVENTS);
    Joylog::PackRecord(log, 0xFF, 8, Joylog::JOYLOG_CHANNEL_JOYEVENTS);
    Joylog::PackRecord(log, 0, 8, Joylog::JOYLOG_CHANNEL_TIMESTEP); // the next frame's
    ActionQueue queue(0, 0, "only", false);
    Joylog::StartReplay(log.data(), log.size());
    GetInputPortTable().Service();
    const std::vector<QueuedAction> got = Drain(queue);
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0].action, GAMEACTION_BRAKE);
    EXPECT_EQ(got[0].value, 0.5f);
    EXPECT_TRUE(Joylog::IsReplaying()); // the frame's end marker was read, nothing more
}
