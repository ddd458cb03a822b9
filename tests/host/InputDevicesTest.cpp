#include "host/InputDevices.h"

#include <gtest/gtest.h>

namespace {

host::InputEffectParams Params(uint32_t type, uint32_t axes = 1, int32_t trigger = -1)
{
    host::InputEffectParams p;
    p.type = type;
    p.axisCount = axes;
    p.triggerButton = trigger;
    return p;
}

TEST(ScriptedInputEffects, CreateChecksTheDevice)
{
    host::ScriptedInputSource source;
    const uint32_t wheel = source.AddController(host::kInputTypeDriving, "Wheel", 2, 4, 0,
                                                host::kEffectConstantForce | host::kEffectDamper);
    const uint32_t pad = source.AddController(host::kInputTypeGamepad, "Pad", 2, 4, 0);
    host::IInputDevice* w = source.CreateDevice(wheel);
    host::IInputDevice* p = source.CreateDevice(pad);
    struct Case {
        host::IInputDevice* device;
        host::InputEffectParams params;
        int32_t result;
    };
    const Case cases[] = {
        {p, Params(host::kEffectConstantForce), host::kInputUnsupported}, // no force feedback
        {w, Params(host::kEffectSine), host::kInputUnsupported},          // not listed by the wheel
        {w, Params(host::kEffectConstantForce, 3), host::kInputInvalidParam},
        {w, Params(host::kEffectConstantForce, 0), host::kInputInvalidParam},
        {w, Params(host::kEffectConstantForce, 1, 4), host::kInputInvalidParam},
        {w, Params(host::kEffectConstantForce, 1, -2), host::kInputInvalidParam},
        {w, Params(host::kEffectDamper, 2, 3), host::kInputOk},
    };
    for (const Case& c : cases) {
        host::IInputEffect* e = nullptr;
        const int32_t r = c.device->CreateEffect(c.params, &e);
        EXPECT_EQ(r, c.result);
        EXPECT_EQ(e != nullptr, r == host::kInputOk);
        if (r == host::kInputOk && e != nullptr) {
            e->Release();
        }
    }
    EXPECT_EQ(source.EffectCount(wheel), 1);
    EXPECT_EQ(source.EffectCount(pad), 0);
    EXPECT_TRUE(source.Effect(wheel, 0)->released);
    EXPECT_EQ(source.Effect(wheel, 1), nullptr);
    w->Release();
    p->Release();
}

TEST(ScriptedInputEffects, StartsNeedTheDeviceHeldAndAreRecorded)
{
    host::ScriptedInputSource source;
    const uint32_t wheel = source.AddController(host::kInputTypeDriving, "Wheel", 2, 4, 0, host::kEffectConstantForce);
    host::IInputDevice* w = source.CreateDevice(wheel);
    host::IInputEffect* e = nullptr;
    ASSERT_EQ(w->CreateEffect(Params(host::kEffectConstantForce), &e), host::kInputOk);
    EXPECT_EQ(e->Start(1), host::kInputNotAcquired);
    ASSERT_EQ(w->Acquire(), host::kInputOk);
    source.LoseEffectStarts(wheel, 1);
    EXPECT_EQ(e->Start(1), host::kInputLost);
    EXPECT_EQ(e->Start(1), host::kInputNotAcquired); // the loss took the device away
    ASSERT_EQ(w->Acquire(), host::kInputOk);
    EXPECT_EQ(e->Start(5), host::kInputOk);
    const auto* r = source.Effect(wheel, 0);
    EXPECT_TRUE(r->playing);
    EXPECT_EQ(r->starts, 1);
    EXPECT_EQ(r->iterations, 5u);
    host::InputEffectParams changed = Params(host::kEffectConstantForce);
    changed.constantMagnitude = -300;
    EXPECT_EQ(e->SetParameters(changed), host::kInputOk);
    EXPECT_EQ(r->params.constantMagnitude, -300);
    EXPECT_EQ(e->SetParameters(Params(host::kEffectDamper)), host::kInputInvalidParam);
    EXPECT_EQ(e->Stop(), host::kInputOk);
    EXPECT_FALSE(r->playing);
    EXPECT_EQ(source.LiveEffects(), 1);

    // An effect left over after its device went fails cleanly instead of touching the device.
    w->Release();
    EXPECT_EQ(e->Start(1), host::kInputFailed);
    EXPECT_EQ(e->Stop(), host::kInputFailed);
    e->Release();
    EXPECT_EQ(source.LiveEffects(), 0);
}

} // namespace
