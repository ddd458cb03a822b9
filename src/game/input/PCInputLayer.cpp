/*
 * Collects the platform's input devices into one shared layer and turns their polled state into
 * the forms the game reads. Acquire builds the layer for its first user, and the device callback
 * fills in the keyboard, mouse and controller slots during creation. Update polls the system and
 * drains its events, adding mouse motion and wheel motion to running sums that the Take methods
 * hand out and reset. The key, button and controller readers look at the devices' current state,
 * so they are as fresh as the last Update.
 */
#include "game/input/PCInputLayer.h"

#include "game/input/OstrelInput.h"

#include <algorithm>
#include <climits>

namespace {

PCInputLayer* gLayer = nullptr;
int gUsers = 0;
constexpr int32_t kEventRingCapacity = 32;

} // namespace

int OnInputDeviceEnumerated(OstrelInputDevice* device, void* userData, OstrelInputSystem* /*system*/)
{
    auto* layer = static_cast<PCInputLayer*>(userData);
    if (layer == nullptr || device == nullptr)
        return 1;
    // Set before the kind is looked at, so one offered device of whatever kind tells Acquire that
    // the callback reached this layer and that it must not list the devices a second time.
    layer->mOffered = true;
    switch (device->GetKind()) {
    case OstrelInputDevice::kKeyboard:
        layer->mKeyboard = device;
        break;
    case OstrelInputDevice::kMouse:
        layer->mMouse = device;
        break;
    default:
        // Slots are filled in the order of enumeration, and that position is the controller index
        // used elsewhere. With all 8 taken, a further device is not listed and ControllerIndexOf
        // gives -1 for it.
        if (layer->mControllerCount < kMaxControllers)
            layer->mControllers[layer->mControllerCount++] = device;
        break;
    }
    return 1;
}

PCInputLayer* PCInputLayer::Acquire()
{
    if (gLayer == nullptr) {
        // The global is set before the system is created because the callback can run inside
        // ostrel_input_create and writes into the layer through userData.
        gLayer = new PCInputLayer();
        OstrelInputCreateParams params;
        params.deviceCallback = &OnInputDeviceEnumerated;
        params.userData = gLayer;
        params.ringCapacity = kEventRingCapacity;
        gLayer->mSystem = ostrel_input_create(&params);
        if (gLayer->mSystem != nullptr) {
            gLayer->mSystem->AddRef();
            if (!gLayer->mOffered) {
                // The system was made before (the creation's callback went to an earlier
                // layer): list its devices as the callback would have.
                for (int i = 0; i < gLayer->mSystem->DeviceCount(); ++i)
                    OnInputDeviceEnumerated(gLayer->mSystem->Device(i), gLayer, gLayer->mSystem);
            }
        }
    }
    ++gUsers;
    return gLayer;
}

void PCInputLayer::Release()
{
    // A call without users leaves the count at 0 instead of driving it negative; otherwise only
    // the last user gets past this line.
    if (gUsers == 0 || --gUsers > 0)
        return;
    if (gLayer->mSystem != nullptr)
        gLayer->mSystem->Release();
    delete gLayer;
    gLayer = nullptr;
}

PCInputLayer* PCInputLayer::Get()
{
    return gLayer;
}

OstrelInputDevice* PCInputLayer::Controller(int i) const
{
    return i >= 0 && i < mControllerCount ? mControllers[i] : nullptr;
}

void PCInputLayer::Update(EventVisitor visit, void* user)
{
    if (mSystem == nullptr)
        return;
    mSystem->Update();
    while (const OstrelInputEvent* event = mSystem->NextEvent()) {
        if (event->device == mMouse && event->type == kOstrelInputTypeMouseMotion) {
            mWheel += mMouse->MouseMotion(2);
            // Saturating: motion nobody takes for a long time cannot overflow.
            for (int axis = 0; axis < 2; ++axis)
                mMotion[axis] = int32_t(std::clamp<int64_t>(int64_t(mMotion[axis]) + mMouse->MouseMotion(axis),
                                                            INT32_MIN, INT32_MAX));
        }
        if (visit != nullptr)
            visit(*event, user);
    }
}

int PCInputLayer::ControllerIndexOf(const OstrelInputDevice* device) const
{
    for (int i = 0; i < mControllerCount; ++i)
        if (device != nullptr && mControllers[i] == device)
            return i;
    return -1;
}

int32_t PCInputLayer::TakeWheelDelta()
{
    const int32_t wheel = mWheel;
    mWheel = 0;
    return wheel;
}

void PCInputLayer::TakeMouseMotion(int32_t* dx, int32_t* dy)
{
    if (dx != nullptr)
        *dx = mMotion[0];
    if (dy != nullptr)
        *dy = mMotion[1];
    mMotion[0] = mMotion[1] = 0;
}

bool PCInputLayer::MouseButtonDown(int i) const
{
    return mMouse != nullptr && mMouse->MouseButton(i) != 0;
}

float PCInputLayer::KeyDown(uint32_t scanCode) const
{
    // Only the top bit of the key byte means pressed; the lower bits are ignored.
    return mKeyboard != nullptr && (mKeyboard->KeyByte(scanCode) & 0x80) != 0 ? 1.0f : 0.0f;
}

// The output is cleared first, so a missing controller reads as all zeros. Zero is the low end of
// an axis, not its centre, so check the index when rest matters.
void PCInputLayer::ReadController(int i, ControllerState* out) const
{
    *out = ControllerState{};
    const OstrelInputDevice* c = Controller(i);
    if (c == nullptr)
        return;
    out->x = c->PositionValue(0);
    out->y = c->PositionValue(1);
    out->z = c->PositionValue(2);
    for (int b = 0; b < 128; ++b)
        out->buttons[b] = c->ButtonByte(b);
    out->rx = c->RotationValue(0);
    out->ry = c->RotationValue(1);
    out->rz = c->RotationValue(2);
    out->sliders[0] = c->SliderValue(0);
    out->sliders[1] = c->SliderValue(1);
    for (int p = 0; p < 4; ++p)
        out->povs[p] = int32_t(c->PovValue(p));
}

const char* PCInputLayer::KeyboardName() const
{
    return mKeyboard != nullptr ? mKeyboard->InstanceName() : "";
}

const char* PCInputLayer::ControllerName(int i) const
{
    const OstrelInputDevice* c = Controller(i);
    return c != nullptr ? c->InstanceName() : "";
}
