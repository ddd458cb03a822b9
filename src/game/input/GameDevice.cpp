#include "game/input/GameDevice.h"

#include "game/core/UCrc32.h"
#include "game/core/string/bStringHash.h"
#include "game/input/InputPortTable.h"
#include "game/input/OstrelInput.h"
#include "game/input/PCInputLayer.h"

#include <algorithm>
#include <new>

namespace {

// The model whose pedals rest at the top of their range.
constexpr uint32_t kTopRestingPedalsModel = 0x5FB6CCBAu;
// The row a shifter's neutral position drives, and the gear rows (first to reverse).
constexpr int kShiftNeutralRow = 16;

struct SharedState {
    PCInputLayer* layer = nullptr;
    PCControlTable* table = nullptr;
    ControllerState baselines[kMaxControllers];
    bool mouseHeld[3] = {};
    int32_t wheelDelta = 0;
    int devices = 0;
};
SharedState* gShared = nullptr;

float KeyDownOf(uint32_t scanCode, void* user)
{
    return static_cast<PCInputLayer*>(user)->KeyDown(scanCode);
}

InputDevice* CreateGameDevice(int port)
{
    return new (std::nothrow) GameDevice(port);
}

InputDeviceRegistration gRegistration{UCrc32::Constant("GameDevice"), &CreateGameDevice, nullptr};

} // namespace

GameDevice::GameDevice(int port) : InputDevice(port)
{
    mControls = mRecords;
    mPrevious = mPreviousValues;
    mCurrent = mCurrentValues;
    std::fill(std::begin(mRecords), std::end(mRecords), ControlRecord{});
    std::fill(std::begin(mPreviousValues), std::end(mPreviousValues), 0.0f);
    std::fill(std::begin(mCurrentValues), std::end(mCurrentValues), 0.0f);
    if (gShared == nullptr) {
        gShared = new SharedState();
        gShared->layer = PCInputLayer::Acquire();
        gShared->table = new PCControlTable(gShared->layer->ControllerCount());
    }
    ++gShared->devices;
}

GameDevice::~GameDevice()
{
    if (gShared != nullptr && --gShared->devices == 0) {
        delete gShared->table;
        PCInputLayer::Release();
        delete gShared;
        gShared = nullptr;
    }
}

void GameDevice::Initialise()
{
    if (mPort != 0 || gShared == nullptr)
        return;
    gShared->mouseHeld[0] = gShared->mouseHeld[1] = gShared->mouseHeld[2] = false;
    gShared->wheelDelta = 0;
    mControlCount = 0;
    for (int row = 0; row < kControlRowCount; ++row) {
        mRecords[row] = ControlRecord{1, UCrc32::HashString(PCControlTable::RowName(row)), &mPreviousValues[row],
                                      &mCurrentValues[row]};
        ++mControlCount;
    }
    PCInputLayer& layer = *gShared->layer;
    layer.Update(); // the controllers report where they rest
    for (int c = 0; c < layer.ControllerCount(); ++c) {
        ControllerState& baseline = gShared->baselines[c];
        layer.ReadController(c, &baseline);
        if (bStringHashUpper(layer.ControllerName(c)) == kTopRestingPedalsModel)
            baseline.y = baseline.rz = 65535;
        const OstrelInputDevice* device = layer.Controller(c);
        gShared->table->ApplyDefaultControllerBindings(c, ControllerModelCode(layer.ControllerName(c)),
                                                       device != nullptr && device->PovCount() > 0);
    }
}

void GameDevice::Poll()
{
    if (mPort != 0 || gShared == nullptr)
        return;
    std::copy(mCurrentValues, mCurrentValues + kGameDeviceMaxControls, mPreviousValues);
    PCInputLayer& layer = *gShared->layer;
    if (layer.Keyboard() == nullptr)
        return;
    gShared->wheelDelta = layer.TakeWheelDelta();
    for (int b = 0; b < 3; ++b)
        gShared->mouseHeld[b] = layer.MouseButtonDown(b);
    layer.Update();
    ControllerState states[kMaxControllers];
    const ControllerState* pointers[kMaxControllers] = {};
    for (int c = 0; c < layer.ControllerCount(); ++c) {
        layer.ReadController(c, &states[c]);
        pointers[c] = &states[c];
    }
    const PCControlTable& table = *gShared->table;
    for (int row = 0; row < kControlRowCount; ++row)
        mCurrentValues[row] = table.RowValue(row, &KeyDownOf, &layer, pointers);
    // No shifter is attached (no steering-wheel wrapper): neutral is never selected by one.
    mCurrentValues[kShiftNeutralRow] = 0.0f;
}

bool GameDevice::IsKnownController() const
{
    if (gShared == nullptr)
        return false;
    return IsKnownControllerModel(ControllerModelCode(gShared->layer->ControllerName(mPort)));
}

PCControlTable* GameDevice::ControlTable()
{
    return gShared != nullptr ? gShared->table : nullptr;
}

const ControllerState* GameDevice::Baseline(int controller)
{
    if (gShared == nullptr || controller < 0 || controller >= gShared->layer->ControllerCount())
        return nullptr;
    return &gShared->baselines[controller];
}

bool GameDevice::MouseButtonHeld(int button)
{
    return gShared != nullptr && button >= 0 && button < 3 && gShared->mouseHeld[button];
}

int32_t GameDevice::MouseWheelDelta()
{
    return gShared != nullptr ? gShared->wheelDelta : 0;
}

int GameDevice::GetControllerCount()
{
    return gShared != nullptr ? gShared->layer->ControllerCount() : 0;
}

const char* GameDevice::GetControllerName(int kind, int index)
{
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

void RegisterGameDevice()
{
    RegisterInputDevice(&gRegistration);
}

bool PortHasSteeringWheel(int port)
{
    InputPortTable& table = GetInputPortTable();
    if (port < 0 || port >= table.PortCount() || table.Device(port) == nullptr)
        return false;
    return table.Device(port)->HasSteeringWheel();
}
