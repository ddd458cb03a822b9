/*
 * Keeps the input devices by port and runs the per-frame input step that feeds the action queues.
 * Service() first replays journal events, then, on a live frame, polls the devices, checks their
 * presence and updates the queues. A bit per port in mMissingMask carries presence from one frame
 * to the next, which is how a lost or returned device is noticed. The install functions connect
 * the table and the input blocking to the rest of the game through seams, and the uninstall
 * functions disconnect them.
 */
#include "game/input/InputPortTable.h"

#include "game/core/attrib/Instance.h"
#include "game/engine/joylog/Joylog.h"
#include "game/engine/sim/SimSystem.h"
#include "game/input/ActionID.h"
#include "game/input/ActionQueue.h"
#include "game/input/GameDevice.h"
#include "game/input/public/IInput.h"
#include "game/input/IFeedback.h"
#include "game/input/InputDevice.h"
#include "game/input/MotionSeat.h"
#include "game/engine/loop/MainLoop.h"
#include "game/input/WheelForceGlue.h"

#include "host/Window.h"

#include <cstring>
#include <string_view>

namespace {

// Configuration attribute: the capability bits the configuration requires of its device.
constexpr uint32_t kRequiredCapabilitiesKey = 0x34D61147u;

// 0 means no requirement, both for a queue without a configuration and for a configuration without
// the attribute.
uint32_t RequiredCapabilities(const ActionQueue& queue)
{
    if (queue.Config() == nullptr)
        return 0;
    return queue.Config()->ValueOr<uint32_t>(kRequiredCapabilitiesKey, 0);
}

PortsEnabledCallback gPortsEnabled = nullptr;

class PortTableInput final : public IInput {
public:
    void CreateInputActionTable() override { ::CreateActionNameTable(); }
    void SelectInputDevices() override { GetInputPortTable().SelectDevices(); }
    void EnableInputPorts() override
    {
        // The table is enabled before the callback runs, so the callback already sees
        // IsPortTableEnabled() as true.
        GetInputPortTable().SetEnabled(true);
        if (gPortsEnabled != nullptr)
            gPortsEnabled();
    }
    bool IsPortTableEnabled() override { return GetInputPortTable().IsEnabled(); }
    void ReplayDeviceEvents() override { GetInputPortTable().ReplayDeviceEvents(); }
    void PollDevices() override { GetInputPortTable().PollDevices(); }
    void UpdateActionQueues() override { GetInputPortTable().UpdateActionQueues(); }
    void ClearPollingFlag() override { GetInputPortTable().ClearPollingFlag(); }
};

PortTableInput gService;

// The input side of blocking the simulation's input: the action queues stop taking actions while
// blocked. Controller feedback and the car's driver input are left to their own owners.
class QueueInputBlocking final : public Sim::IInputBlocking {
public:
    // The forces and rumble of the player's feedback device stop, and every force of the wheel
    // layer with them (the wheels' per-frame update keeps them stopped while input stays blocked).
    void ResetFeedback(IPlayer* player) override
    {
        // Reset() calls ResetForces() again unless the device overrides it, so ResetForces() must
        // bear being called twice in a row.
        if (IFeedback* feedback = player != nullptr ? player->GetFeedback() : nullptr) {
            feedback->ResetForces();
            feedback->Reset();
        }
        if (LumatecEZWheelWrapper::WheelForceGlue* glue = LumatecEZWheelWrapper::WheelForceGlue::Instance())
            for (int slot = 0; slot < kWheelSlots; ++slot)
                glue->StopAllForces(slot);
    }
    // The leading :: selects the free function; without it the method would call itself without
    // end.
    void SetActionQueuesBlocked(bool blocked) override { ::SetActionQueuesBlocked(blocked); }
};

QueueInputBlocking gInputBlocking;
bool gSelectWheelLayer = false;
constexpr const char* kWheelWindowClass = "GameFrame";

} // namespace

InputPortTable::InputPortTable() : mLastChangeTime(InputClock()) {}

InputPortTable& GetInputPortTable()
{
    // Created on first use and never deleted, so the table stays usable during static destruction.
    // Its devices are freed by Reset().
    static InputPortTable* table = new InputPortTable();
    return *table;
}

// The game device takes its port even when none could be created, leaving a null entry, so that
// later devices do not slide into port 0. Any other class that yields no device uses no port. Code
// walking the ports must therefore check for null.
void InputPortTable::CreateDevice(const char* className)
{
    if (mPortCount == 0)
        mMissingMask = 0;
    if (mPortCount >= kMaxPorts)
        return;
    const InputDeviceRegistration* registration = FindInputDeviceRegistration(className);
    const bool alwaysTakesPort = className != nullptr && std::string_view(className) == kGameDeviceClassName;
    InputDevice* device = registration != nullptr && registration->create != nullptr
                              ? registration->create(mPortCount)
                              : nullptr;
    if (device == nullptr && !alwaysTakesPort)
        return;
    if (device != nullptr) {
        // Only the game device is initialised here; other classes must come ready from their
        // create function.
        if (alwaysTakesPort)
            device->Initialise();
        // A new device starts out marked missing. For port 0 the mask becomes 1, so the first
        // presence check with a watching queue sees a return and flushes the queues.
        mMissingMask |= 1u << mPortCount;
    }
    mDevices[mPortCount++] = device;
}

void InputPortTable::SelectDevices()
{
    // Reset() also clears the enabled flag, which a new selection must not change.
    const bool enabled = mEnabled;
    Reset(); // a second selection starts from an empty table
    mEnabled = enabled;
    // The order fixes the port numbers: the game device has to come first because only the device
    // of port 0 polls.
    CreateDevice(kGameDeviceClassName);
    if (gSelectWheelLayer)
        LumatecEZWheelWrapper::WheelForceGlue::Create(host::FindWindowByClass(kWheelWindowClass));
    CreateDevice("MouseDevice");
    CreateDevice("KeyboardDevice");
}

void InputPortTable::ReplayDeviceEvents()
{
    // Set on live frames too; ClearPollingFlag() ends the phase that starts here.
    mPolling = true;
    if (!Joylog::IsReplaying())
        return;
    int id = 0;
    int action = 0;
    uint32_t bits = 0;
    while (Joylog::ReadInputEvent(&id, &action, &bits)) {
        ActionQueue* queue = ActionQueue::FindById(id);
        if (queue == nullptr)
            continue; // the queue is gone: the record is dropped
        float value;
        // The journal stores the float's bit pattern, so the replayed value is exact: 0x3F800000
        // becomes 1.0.
        std::memcpy(&value, &bits, sizeof value);
        queue->QueueAction(QueuedAction{action, queue->Port(), value});
    }
}

void InputPortTable::PollDevices()
{
    for (int port = 0; port < mPortCount; ++port)
        if (mDevices[port] != nullptr)
            mDevices[port]->Poll();
}

// Returns true while a port watched by an enabled queue is missing. A port is missing when its
// device is disconnected or lacks a capability that a watching queue requires. Actions are queued
// before mMissingMask is replaced, because the old mask is what the change is measured against.
bool InputPortTable::CheckPresence()
{
    uint32_t watched = 0;
    uint32_t missing = 0;
    for (int i = 0; i < ActionQueue::LiveCount(); ++i) {
        const ActionQueue* q = ActionQueue::At(i);
        InputDevice* device = Device(q->Port());
        if (device == nullptr || !q->WatchesPresence() || !q->IsEnabled())
            continue;
        watched |= 1u << q->Port();
        const uint32_t required = RequiredCapabilities(*q);
        // Every required bit must be there: required 6 against a capability mask of 2 leaves 2,
        // not 6, so the port counts as missing.
        if (required != 0 && (device->GetCapabilityMask() & required) != required)
            missing |= 1u << q->Port();
    }
    for (int port = 0; port < mPortCount; ++port)
        if (mDevices[port] != nullptr && !mDevices[port]->IsConnected())
            missing |= 1u << port;
    const bool allPresent = (watched & missing) == 0;
    // A change is a flip between all present and some missing, not a different set of ports. With
    // ports 0 and 1 watched, an old mask of 1 and a new one of 2 give no flush, though the plug
    // actions below are still queued.
    const bool change = watched != 0 && allPresent != ((watched & mMissingMask) == 0);
    for (int i = 0; i < ActionQueue::LiveCount(); ++i) {
        ActionQueue* q = ActionQueue::At(i);
        const int port = q->Port();
        if (Device(port) == nullptr)
            continue;
        if (change && q->IsEnabled())
            q->QueueAction(QueuedAction{ACTION_FLUSH, port, 0.0f});
        // Compared with the queue's own presence state rather than the old mask, so a queue
        // created after the device was lost is told as well.
        const bool portMissing = (missing & (1u << port)) != 0;
        if (portMissing && q->IsPresent())
            q->QueueAction(QueuedAction{ACTION_UNPLUGGED, port, 0.0f});
        else if (!portMissing && !q->IsPresent())
            q->QueueAction(QueuedAction{ACTION_PLUGGED, port, 0.0f});
    }
    // Values from before the change are dropped, so a control held when the device went away does
    // not keep reading as held.
    if (change)
        for (int port = 0; port < mPortCount; ++port)
            if (mDevices[port] != nullptr)
                mDevices[port]->ClearCurrentValues();
    mMissingMask = missing;
    return !allPresent;
}

void InputPortTable::UpdateActionQueues()
{
    // This must run before CheckPresence(), which may zero the current values and make
    // HasChanged() report movement nobody made. The mask used here is still the previous frame's.
    for (int port = 0; port < mPortCount; ++port) {
        if (mDevices[port] != nullptr && (mMissingMask & (1u << port)) == 0 && mDevices[port]->HasChanged()) {
            mLastChangeTime = InputClock();
            break;
        }
    }
    const bool someMissing = CheckPresence();
    for (int i = 0; i < ActionQueue::LiveCount(); ++i) {
        ActionQueue* q = ActionQueue::At(i);
        // While a watched port is missing, queues that do not watch presence, or have no port, are
        // not updated.
        if (!someMissing || (q->WatchesPresence() && q->Port() >= 0))
            q->Update();
    }
}

void InputPortTable::Service()
{
    if (!mEnabled)
        return;
    // A frame that starts in a replay is the journal's, also when reading its events reaches the
    // end of the log (which ends the replay): only the next frame polls the devices.
    const bool replaying = Joylog::IsReplaying();
    // Called on live frames as well, where it sets the polling flag and returns.
    ReplayDeviceEvents();
    if (!replaying) {
        PollDevices();
        UpdateActionQueues();
        Joylog::EndInputEvents();
    }
    ClearPollingFlag();
}

// Deletes the devices the table owns, so pointers obtained from it are invalid afterwards. The
// table is also left disabled.
void InputPortTable::Reset()
{
    for (int port = 0; port < mPortCount; ++port) {
        delete mDevices[port];
        mDevices[port] = nullptr;
    }
    mPortCount = 0;
    mMissingMask = 0;
    mEnabled = false;
    mPolling = false;
}

// Takes effect at the next SelectDevices(); a wheel layer that already exists is not touched.
void SelectWheelLayer(bool enable) { gSelectWheelLayer = enable; }

// Makes the game device available but creates none; that happens in SelectDevices(), which needs
// the registration and the wheel choice made here.
void InstallInput()
{
    RegisterGameDevice();
    SelectWheelLayer(true);
    Seam<IInput>::Install(&gService);
    InstallInputBlocking();
    // The motion seat is stopped, closed and deleted when the main loop shuts down.
    SetMotionSeatShutdown(&kinet::KinetMotion::Shutdown);
}

void InstallInputBlocking()
{
    Seam<Sim::IInputBlocking>::Install(&gInputBlocking);
}

void UninstallInputBlocking()
{
    Seam<Sim::IInputBlocking>::Install(nullptr);
}

// Devices in the port table are not deleted here; that takes Reset().
void UninstallInput()
{
    SelectWheelLayer(false);
    LumatecEZWheelWrapper::WheelForceGlue::Destroy();
    UninstallInputBlocking();
    SetMotionSeatShutdown(nullptr);
    Seam<IInput>::Install(nullptr);
    gPortsEnabled = nullptr;
}

// There is one slot: a new callback replaces the last, and null turns the notification off.
void SetPortsEnabledCallback(PortsEnabledCallback callback)
{
    gPortsEnabled = callback;
}
