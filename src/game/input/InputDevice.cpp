/*
 * Compares, copies and looks up a device's control values, and keeps the list of registrations
 * that devices are created from. The value methods work on arrays the derived device supplies
 * through the protected pointers, sized by its GetControlCount(), so the arrays must be in place
 * before that count rises above 0. The registration list links the callers' own nodes, so a node
 * must stay alive while it is listed.
 */
#include "game/input/InputDevice.h"

#include "game/core/UCrc32.h"

#include <cmath>
#include <cstring>

// The comparison is strict: at the default threshold of 0.03, a move from 0.50 to 0.52 is ignored
// and one to 0.54 counts.
bool InputDevice::HasChanged() const
{
    const int count = GetControlCount();
    const float threshold = GetChangeThreshold();
    for (int i = 0; i < count; ++i)
        if (std::fabs(mCurrent[i] - mPrevious[i]) > threshold)
            return true;
    return false;
}

bool InputDevice::AnyControlActive() const
{
    const int count = GetControlCount();
    for (int i = 0; i < count; ++i)
        if (mCurrent[i] != 0.0f)
            return true;
    return false;
}

float* InputDevice::SnapshotValues() const
{
    const int count = GetControlCount();
    // At least one element is allocated, so a device without controls still returns a pointer for
    // delete[].
    float* copy = new float[count > 0 ? count : 1];
    if (count > 0)
        std::memcpy(copy, mCurrent, sizeof(float) * size_t(count));
    return copy;
}

void InputDevice::RestoreValues(const float* values)
{
    // The copy must hold as many values as the count is now, not when it was taken.
    const int count = GetControlCount();
    if (values != nullptr && count > 0)
        std::memcpy(mCurrent, values, sizeof(float) * size_t(count));
}

void InputDevice::ClearCurrentValues()
{
    const int count = GetControlCount();
    for (int i = 0; i < count; ++i)
        mCurrent[i] = 0.0f;
}

const ControlRecord* InputDevice::Control(int i) const
{
    return i >= 0 && i < GetControlCount() ? &mControls[i] : nullptr;
}

float InputDevice::CurrentValue(int i) const
{
    return i >= 0 && i < GetControlCount() ? mCurrent[i] : 0.0f;
}

int InputDevice::FindControl(uint32_t key) const
{
    const int count = GetControlCount();
    for (int i = 0; i < count; ++i)
        if (mControls[i].nameKey == key)
            return i;
    return -1;
}

namespace {

InputDeviceRegistration* gRegistrations = nullptr;

} // namespace

void RegisterInputDevice(InputDeviceRegistration* registration)
{
    if (registration == nullptr)
        return;
    // Linking a listed node again would make the list circular, and a search for an absent name
    // would never end.
    for (InputDeviceRegistration* r = gRegistrations; r != nullptr; r = r->next)
        if (r == registration)
            return;
    registration->next = gRegistrations;
    gRegistrations = registration;
}

void UnregisterInputDevice(InputDeviceRegistration* registration)
{
    for (InputDeviceRegistration** link = &gRegistrations; *link != nullptr; link = &(*link)->next) {
        if (*link == registration) {
            *link = registration->next;
            registration->next = nullptr;
            return;
        }
    }
}

const InputDeviceRegistration* FindInputDeviceRegistration(const char* className)
{
    const uint32_t key = UCrc32::HashString(className);
    for (const InputDeviceRegistration* r = gRegistrations; r != nullptr; r = r->next)
        if (r->key == key)
            return r;
    return nullptr;
}
