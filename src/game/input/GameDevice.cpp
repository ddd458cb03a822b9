/*
 * Feeds the game one value per control row from the keyboard, the mouse and the attached
 * controllers. The device on port 0 does the reading: Initialise names the rows and records where
 * controllers rest, and Poll updates the input layer, evaluates the control table and keeps the
 * previous values for comparison. The layer, the table and the baselines are shared by all
 * GameDevice objects and live from the first to the last of them. Mouse state is kept in atomics
 * because another thread reads it. Wheel forces and wheel identity come from the wheel wrapper.
 */
#include "game/input/GameDevice.h"

#include "game/core/UCrc32.h"
#include "game/core/string/bStringHash.h"
#include "game/input/IWheelWrapper.h"
#include "game/input/InputPortTable.h"
#include "game/input/OstrelInput.h"
#include "game/input/PCInputLayer.h"
#include "game/input/WheelForceGlue.h"

#include <algorithm>
#include <atomic>
#include <new>

namespace {

// The model whose pedals rest at the top of their range.
constexpr uint32_t kTopRestingPedalsModel = 0x5FB6CCBAu;
// The row a shifter's neutral position drives, and the gear rows (first to reverse).
constexpr int kShiftNeutralRow = 16;

// Created by the first GameDevice and deleted by the last, with devices as the count. The static
// functions test gShared for null because they can be called when no device exists.
struct SharedState {
    PCInputLayer* layer = nullptr;
    PCControlTable* table = nullptr;
    ControllerState baselines[kMaxControllers];
    bool shifter = false;
    int devices = 0;
};
// The layer pointer inside is obtained with Acquire and must be matched by one Release, done in
// the destructor of the last device.
SharedState* gShared = nullptr;
// The mouse of the last poll, read by the mouse record on the render thread.
std::atomic<bool> gMouseHeld[3] = {};
std::atomic<int32_t> gWheelDelta{0};
// The mouse's motion (x, y counts) of the last poll.
std::atomic<int32_t> gMouseMotion[2] = {};
std::atomic<bool> gMousePresent{false};

// The two axes are separate relaxed stores, so each value is whole but nothing orders one against
// the other for a reader.
void StoreMouseMotion(int32_t dx, int32_t dy)
{
    gMouseMotion[0].store(dx, std::memory_order_relaxed);
    gMouseMotion[1].store(dy, std::memory_order_relaxed);
}

void ClearMouse()
{
    for (std::atomic<bool>& held : gMouseHeld)
        held.store(false, std::memory_order_relaxed);
    gWheelDelta.store(0, std::memory_order_relaxed);
    StoreMouseMotion(0, 0);
    gMousePresent.store(false, std::memory_order_relaxed);
}
ApplicationActiveQuery gActiveQuery = nullptr;
// Rows 9 to 15 are the gears; the neutral row, 16, follows them and is computed from them in Poll.
constexpr int kFirstGearRow = 9;
constexpr int kLastGearRow = 15;
// Just above zero, so that practically any deflection of a gear row counts as a selected gear.
constexpr float kGearOn = 0.000001f;
// Controller axes are unsigned, 0 to 65535 with the centre at 32768, whereas the wheel curve works
// on signed offsets from that centre.
constexpr int32_t kAxisMax = 65535;
constexpr int32_t kAxisCentreInt = 32768;

// The capture step's view of one drained platform event.
struct CaptureContext {
    PCInputLayer* layer;
    PCControlTable* table;
};

// Called by the layer for events drained during an update. Capturing is tested on each event, so
// those that follow the end of a capture in the same update are ignored.
void CaptureVisit(const OstrelInputEvent& event, void* user)
{
    auto* context = static_cast<CaptureContext*>(user);
    if (!context->table->IsCapturing() || event.device == nullptr)
        return;
    CaptureEvent e;
    e.state = event.state;
    e.type = event.type;
    e.index = event.index;
    if (event.device == context->layer->Keyboard()) {
        e.deviceKind = kDeviceKindKeyboard;
    } else {
        e.controller = context->layer->ControllerIndexOf(event.device);
        // An event from a device that is neither the keyboard nor a listed controller cannot be
        // bound and is dropped.
        if (e.controller < 0)
            return;
        e.deviceKind = kDeviceKindController;
    }
    // Only the entry of the event's own controller is filled, with its present state and its
    // resting state, so that the table can tell a real movement from an axis that merely rests off
    // centre. For a keyboard event both arrays stay null.
    ControllerState states[kMaxControllers];
    const ControllerState* current[kMaxControllers] = {};
    const ControllerState* rest[kMaxControllers] = {};
    if (e.deviceKind == kDeviceKindController) {
        context->layer->ReadController(e.controller, &states[e.controller]);
        current[e.controller] = &states[e.controller];
        rest[e.controller] = GameDevice::Baseline(e.controller);
    }
    context->table->CaptureStep(e, current, rest);
}

// A connected wheel with a shifter of its own is held by one of the wrapper's slots.
bool WheelShifterPresent()
{
    IWheelWrapper& wheels = Seam<IWheelWrapper>::Get();
    bool present = false;
    for (int slot = 0; slot < kWheelSlots; ++slot) {
        const uint32_t product = wheels.ProductId(slot);
        if (wheels.IsConnected(slot) && (product == kShifterWheelProductA || product == kShifterWheelProductB))
            present = true;
    }
    return present;
}

// Adapts the layer's key query to the callback form RowValue expects; user is the layer passed in
// by Poll.
float KeyDownOf(uint32_t scanCode, void* user)
{
    return static_cast<PCInputLayer*>(user)->KeyDown(scanCode);
}

InputDevice* CreateGameDevice(int port)
{
    // The nothrow form returns null when this allocation fails, instead of throwing.
    return new (std::nothrow) GameDevice(port);
}

// Registered and unregistered by address, so it has static storage and both calls name the same
// object.
InputDeviceRegistration gRegistration{UCrc32::Constant("GameDevice"), &CreateGameDevice, nullptr};

} // namespace

GameDevice::GameDevice(int port) : InputDevice(port)
{
    // The base class reaches the controls and values through pointers, which are directed at this
    // object's own arrays.
    mControls = mRecords;
    mPrevious = mPreviousValues;
    mCurrent = mCurrentValues;
    std::fill(std::begin(mRecords), std::end(mRecords), ControlRecord{});
    std::fill(std::begin(mPreviousValues), std::end(mPreviousValues), 0.0f);
    std::fill(std::begin(mCurrentValues), std::end(mCurrentValues), 0.0f);
    if (gShared == nullptr) {
        gShared = new SharedState();
        gShared->layer = PCInputLayer::Acquire();
        // The table is sized by the controller count at this moment, which needs the layer to be
        // acquired first.
        gShared->table = new PCControlTable(gShared->layer->ControllerCount());
    }
    ++gShared->devices;
    mWheel = new SteeringWheelDevice(port);
}

GameDevice::~GameDevice()
{
    delete mWheel;
    mWheel = nullptr;
    // The table goes before the layer it was built for, and the mouse values are cleared so that
    // readers do not see the last poll of a device that is gone.
    if (gShared != nullptr && --gShared->devices == 0) {
        delete gShared->table;
        ClearMouse();
        PCInputLayer::Release();
        delete gShared;
        gShared = nullptr;
    }
}

void GameDevice::Initialise()
{
    // Devices on other ports have no rows of their own; they contribute only their wheel and their
    // share in the count.
    if (mPort != 0 || gShared == nullptr)
        return;
    ClearMouse();
    mControlCount = 0;
    for (int row = 0; row < kControlRowCount; ++row) {
        // Ties the hash of a row's name to that row's two value cells. Poll afterwards only writes
        // the arrays, and the records show the new values without being touched.
        mRecords[row] = ControlRecord{1, UCrc32::HashString(PCControlTable::RowName(row)), &mPreviousValues[row],
                                      &mCurrentValues[row]};
        ++mControlCount;
    }
    PCInputLayer& layer = *gShared->layer;
    layer.Update(); // the controllers report where they rest
    for (int c = 0; c < layer.ControllerCount(); ++c) {
        ControllerState& baseline = gShared->baselines[c];
        layer.ReadController(c, &baseline);
        // This model is recognised by the hash of its upper-cased name. Both pedal axes are set to
        // the top of the range whatever was just read, so that an untouched pedal counts as at
        // rest.
        if (bStringHashUpper(layer.ControllerName(c)) == kTopRestingPedalsModel)
            baseline.y = baseline.rz = 65535;
        const OstrelInputDevice* device = layer.Controller(c);
        // Default bindings depend on the model and on whether the controller has a hat; a missing
        // device counts as having none.
        gShared->table->ApplyDefaultControllerBindings(c, GetModelCode(kDeviceKindController, c),
                                                       device != nullptr && device->PovCount() > 0);
    }
}

void GameDevice::Poll()
{
    if (mPort != 0 || gShared == nullptr)
        return;
    if (!IsApplicationActive()) {
        // In the background nothing is read: the values stay, and no change is seen; the mouse
        // does not move.
        std::copy(mCurrentValues, mCurrentValues + kGameDeviceMaxControls, mPreviousValues);
        StoreMouseMotion(0, 0);
        return;
    }
    PCInputLayer& layer = *gShared->layer;
    PCControlTable& table = *gShared->table;
    // While a rebinding waits for input, events go to CaptureVisit and no row is evaluated, so the
    // key being bound does not also act in the game. The feedback step still runs.
    if (table.IsCapturing()) {
        CaptureContext context{&layer, &table};
        layer.Update(&CaptureVisit, &context);
        layer.TakeMouseMotion(nullptr, nullptr); // a rebinding's mouse motion moves nothing
        StoreMouseMotion(0, 0);
        Seam<IWheelWrapper>::Get().EngineFeedbackStep(mPort);
        return;
    }
    // The copy must come before the rows are evaluated, because a press or release shows as a
    // difference between the two arrays. It also precedes the keyboard test: without a keyboard
    // both arrays end up equal and no change is seen.
    std::copy(mCurrentValues, mCurrentValues + kGameDeviceMaxControls, mPreviousValues);
    if (layer.Keyboard() == nullptr)
        return;
    // Wheel delta and buttons are read before this poll's update, so they show what the layer had
    // gathered up to now, unlike the motion taken after it.
    gWheelDelta.store(layer.TakeWheelDelta(), std::memory_order_relaxed);
    for (int b = 0; b < 3; ++b)
        gMouseHeld[b].store(layer.MouseButtonDown(b), std::memory_order_relaxed);
    // The frame's mouse motion is what this poll's update reads (motion gathered by other updates,
    // such as the start-up's, is dropped).
    layer.TakeMouseMotion(nullptr, nullptr);
    layer.Update();
    int32_t motion[2] = {0, 0};
    layer.TakeMouseMotion(&motion[0], &motion[1]);
    StoreMouseMotion(motion[0], motion[1]);
    gMousePresent.store(layer.Mouse() != nullptr, std::memory_order_relaxed);
    IWheelWrapper& wheels = Seam<IWheelWrapper>::Get();
    // The wheel layer takes its step before it is asked about the shifter and the steering curve
    // below.
    wheels.FrameStep();
    gShared->shifter = WheelShifterPresent();
    ControllerState states[kMaxControllers];
    const ControllerState* pointers[kMaxControllers] = {};
    for (int c = 0; c < layer.ControllerCount(); ++c) {
        layer.ReadController(c, &states[c]);
        // A wheel of the vendor whose steering is non-linear: X goes through the wheel's curve.
        if (wheels.IsManufacturer(c, kWheelVendorLumatec) && wheels.IsOfType(c, kWheelTypeWheel)) {
            // The curve takes and returns an offset from the centre: x = 65535 goes in as 32767
            // and x = 0 as -32768. A result of 33000 would come back as 65768, which the clamp
            // brings down to 65535.
            const int32_t curved = wheels.GetNonLinearValue(states[c].x - kAxisCentreInt) + kAxisCentreInt;
            states[c].x = std::clamp(curved, 0, kAxisMax);
        }
        // Entries past the controller count stay null, which is how the table is told that a
        // controller is absent.
        pointers[c] = &states[c];
    }
    for (int row = 0; row < kControlRowCount; ++row)
        mCurrentValues[row] = table.RowValue(row, &KeyDownOf, &layer, pointers);
    // Runs after all rows are evaluated, since it needs the gear values of this poll and
    // overwrites what the loop above put into the neutral row.
    bool inGear = false;
    for (int row = kFirstGearRow; row <= kLastGearRow; ++row)
        if (mCurrentValues[row] > kGearOn)
            inGear = true;
    // Neutral is where a shifter is when no gear is selected; without a shifter it is never on.
    mCurrentValues[kShiftNeutralRow] = gShared->shifter && !inGear ? 1.0f : 0.0f;
    wheels.EngineFeedbackStep(mPort);
}

void GameDevice::StartCapture(int kind, int row, bool primary, int controller)
{
    if (gShared != nullptr)
        gShared->table->StartCapture(kind, row, primary, controller);
}

bool GameDevice::IsCapturing()
{
    return gShared != nullptr && gShared->table->IsCapturing();
}

// Returns how many devices received the bindings. The keyboard is addressed by its kind and always
// counts as one; for controllers every one with a matching model code is loaded, so two of the
// same model give 2, and 0 means nothing matched.
int GameDevice::LoadStoredBindings(uint32_t deviceId, const int32_t* fields, int count)
{
    if (gShared == nullptr)
        return 0;
    PCControlTable& table = *gShared->table;
    if (deviceId == uint32_t(kDeviceKindKeyboard)) {
        table.LoadBindings(kDeviceKindKeyboard, 0, fields, count);
        return 1;
    }
    int devices = 0;
    const PCInputLayer& layer = *gShared->layer;
    for (int c = 0; c < layer.ControllerCount(); ++c) {
        if (GetModelCode(kDeviceKindController, c) != deviceId)
            continue;
        table.LoadBindings(kDeviceKindController, c, fields, count);
        ++devices;
    }
    return devices;
}

// Brings back the defaults for the keyboard and for each controller, using the same model and hat
// rule as Initialise, but leaves the recorded resting positions alone.
void GameDevice::RestoreDefaultBindings()
{
    if (gShared == nullptr)
        return;
    PCControlTable& table = *gShared->table;
    const PCInputLayer& layer = *gShared->layer;
    table.ResetKeyboardBindings();
    for (int c = 0; c < layer.ControllerCount(); ++c) {
        const OstrelInputDevice* device = layer.Controller(c);
        table.ApplyDefaultControllerBindings(c, GetModelCode(kDeviceKindController, c),
                                             device != nullptr && device->PovCount() > 0);
    }
}

bool GameDevice::ShifterPresent()
{
    return gShared != nullptr && gShared->shifter;
}

void GameDevice::ResetForces()
{
    // The glue exists only at times, so a null instance means there are no forces to reset.
    if (LumatecEZWheelWrapper::WheelForceGlue* glue = LumatecEZWheelWrapper::WheelForceGlue::Instance())
        glue->ResetForces();
}

void GameDevice::OnCollision(const Sim::Collision::Info& record, int side)
{
    if (LumatecEZWheelWrapper::WheelForceGlue* glue = LumatecEZWheelWrapper::WheelForceGlue::Instance())
        glue->OnCollision(record, side, mWheel, mPort);
}

int GameDevice::GetControllerClass() const
{
    // The port number doubles as the controller index here and in IsKnownController.
    return ForceFeedbackClassOf(GetModelCode(kDeviceKindController, mPort));
}

bool GameDevice::IsKnownController() const
{
    if (gShared == nullptr)
        return false;
    return IsKnownControllerModel(GetModelCode(kDeviceKindController, mPort));
}

// The table belongs to the shared state, so the pointer is valid only until the last GameDevice is
// destroyed.
PCControlTable* GameDevice::ControlTable()
{
    return gShared != nullptr ? gShared->table : nullptr;
}

const ControllerState* GameDevice::Baseline(int controller)
{
    // Only controllers the layer currently counts have a baseline; any other index gives null, and
    // callers must allow for that.
    if (gShared == nullptr || controller < 0 || controller >= gShared->layer->ControllerCount())
        return nullptr;
    return &gShared->baselines[controller];
}

bool GameDevice::MouseButtonHeld(int button)
{
    return button >= 0 && button < 3 && gMouseHeld[button].load(std::memory_order_relaxed);
}

int32_t GameDevice::MouseWheelDelta()
{
    // Reading does not consume the value: it stays the same until the next store, so several
    // readers in a frame see the same delta.
    return gWheelDelta.load(std::memory_order_relaxed);
}

int32_t GameDevice::MouseMotion(int axis)
{
    return axis >= 0 && axis < 2 ? gMouseMotion[axis].load(std::memory_order_relaxed) : 0;
}

bool GameDevice::HasMouse()
{
    return gMousePresent.load(std::memory_order_relaxed);
}

int GameDevice::GetControllerCount()
{
    return gShared != nullptr ? gShared->layer->ControllerCount() : 0;
}

uint32_t GameDevice::GetModelCode(int kind, int index)
{
    // A recognised wheel of the wheel layer names the model of whatever controller is asked.
    IWheelWrapper& wheels = Seam<IWheelWrapper>::Get();
    // Slots are searched in order and the first recognised wheel decides. The kind and index
    // arguments matter only when no such wheel is connected; then the code is derived from the
    // device's name.
    for (int slot = 0; slot < kWheelSlots; ++slot) {
        if (!wheels.IsConnected(slot) || !wheels.IsManufacturer(slot, kWheelVendorLumatec))
            continue;
        const uint32_t product = wheels.ProductId(slot);
        if (product == kShifterWheelProductA)
            return kModelShifterWheelA;
        if (product == kShifterWheelProductB)
            return kModelShifterWheelB;
    }
    return ControllerModelCode(GetControllerName(kind, index));
}

const char* GameDevice::GetControllerName(int kind, int index)
{
    // Without shared state, and for an unknown kind, the name is empty rather than null, so it can
    // be hashed or compared directly.
    if (gShared == nullptr)
        return "";
    if (kind == kDeviceKindKeyboard)
        return gShared->layer->KeyboardName();
    if (kind == kDeviceKindController)
        return gShared->layer->ControllerName(index);
    return "";
}

float GameDevice::IsKeyDown(uint32_t scanCode)
{
    return gShared != nullptr ? gShared->layer->KeyDown(scanCode) : 0.0f;
}

void SetApplicationActiveQuery(ApplicationActiveQuery query)
{
    gActiveQuery = query;
}

bool IsApplicationActive()
{
    // Until a query is installed the application counts as active, and Poll reads input normally.
    return gActiveQuery == nullptr || gActiveQuery();
}

void SteeringWheelDevice::Update(IPlayer* player)
{
    // An event lasts for one update. It is copied and cleared before the call, so an event set
    // while the forces are being computed is kept for the next update. Without an event the forces
    // are still updated, with type 0 and magnitude 0.
    const int type = mEventActive ? mEventType : 0;
    const float magnitude = mEventActive ? mEventMagnitude : 0.0f;
    mEventActive = false;
    mEventType = 0;
    mEventMagnitude = 0.0f;
    Seam<IWheelWrapper>::Get().UpdateForces(mSlot, player, type, magnitude);
}

bool SteeringWheelDevice::IsConnected() const
{
    return Seam<IWheelWrapper>::Get().IsConnected(mSlot);
}

bool SteeringWheelDevice::IsWheel() const
{
    // Whatever is connected and is not a game pad counts as a wheel here.
    return IsConnected() && !Seam<IWheelWrapper>::Get().IsGamePad(mSlot);
}

void SteeringWheelDevice::SetEvent(int type, float magnitude)
{
    // There is room for one pending event; a second one before the next Update replaces the first.
    mEventActive = true;
    mEventType = type;
    mEventMagnitude = magnitude;
}

void RegisterGameDevice()
{
    RegisterInputDevice(&gRegistration);
}

void UnregisterGameDevice()
{
    UnregisterInputDevice(&gRegistration);
}

bool PortHasSteeringWheel(int port)
{
    InputPortTable& table = GetInputPortTable();
    // The range is tested before the table is asked for the device, and an empty port counts as
    // having no wheel.
    if (port < 0 || port >= table.PortCount() || table.Device(port) == nullptr)
        return false;
    return table.Device(port)->HasSteeringWheel();
}
