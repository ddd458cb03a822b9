/*
 * Checks force feedback effects in two layers. The first tests encode a description into bytes and
 * decode it directly, covering field positions and accepted ranges. The fixture tests then run
 * effect slots against a scripted input source: a slot is attached to a controller, given a
 * description, started, updated and released, and the source's own records show what really
 * reached the device. Attachment has to come before creation, and creation before starting.
 */
#include "game/input/OstrelInputEffect.h"

#include "game/input/OstrelInput.h"
#include "host/DebugOutput.h"
#include "host/InputDevices.h"

#include <gtest/gtest.h>

#include <array>
#include <functional>
#include <string>

namespace {

// A description in native form, written out as the 104 little-endian bytes the slots read.
struct Desc {
    // The defaults already decode as a valid one-axis constant force with no trigger and no
    // envelope, so a test changes just the values it is about.
    uint32_t type = host::kEffectConstantForce;
    uint32_t duration = 500000;
    uint32_t gain = 10000;
    int32_t trigger = -1;
    uint32_t repeat = 0;
    uint32_t axes = 1;
    uint32_t coordinates = host::kEffectCartesian;
    int32_t directions[3] = {1, 0, 0};
    uint32_t envelopeFlag = 0;
    uint32_t envelope[4] = {};
    // The meaning of these values depends on type. Custom force needs the most: 3 leading values
    // and up to 8 samples fill all 11.
    int32_t params[11] = {};
};

using Bytes = std::array<uint8_t, kOstrelEffectDescriptionSize>;

// Shifting gives the same bytes on any host: 0x01020304 is stored as 04 03 02 01.
void Put(uint8_t* at, uint32_t v)
{
    at[0] = uint8_t(v);
    at[1] = uint8_t(v >> 8);
    at[2] = uint8_t(v >> 16);
    at[3] = uint8_t(v >> 24);
}

// The order of head is the byte layout, so it must not be rearranged. Its 15 values take bytes 0
// to 59 and the 11 params take 60 to 103, which makes 104 in total. Negative values keep their bit
// pattern through the cast: trigger -1 becomes four 0xFF bytes.
Bytes Encode(const Desc& d)
{
    Bytes b{};
    const uint32_t head[] = {d.type, d.duration, d.gain, uint32_t(d.trigger), d.repeat, d.axes, d.coordinates,
                             uint32_t(d.directions[0]), uint32_t(d.directions[1]), uint32_t(d.directions[2]),
                             d.envelopeFlag, d.envelope[0], d.envelope[1], d.envelope[2], d.envelope[3]};
    size_t at = 0;
    for (uint32_t v : head) {
        Put(&b[at], v);
        at += 4;
    }
    for (int32_t v : d.params) {
        Put(&b[at], uint32_t(v));
        at += 4;
    }
    return b;
}

Desc Constant(int32_t magnitude)
{
    Desc d;
    d.params[0] = magnitude;
    return d;
}

// The values are valid for any of the periodic types, and all four differ, so a decoder that swaps
// two of them is noticed.
Desc Periodic(uint32_t type)
{
    Desc d;
    d.type = type;
    d.params[0] = 8000;  // magnitude
    d.params[1] = -500;  // offset
    d.params[2] = 9000;  // phase
    d.params[3] = 40000; // period
    return d;
}

// Uses two axes with a nonzero direction on both. Positive and negative values differ, so mixing
// up the two sides shows.
Desc Condition(uint32_t type)
{
    Desc d;
    d.type = type;
    d.axes = 2;
    d.directions[1] = 1;
    d.params[0] = 100;   // offset
    d.params[1] = 7000;  // positive coefficient
    d.params[2] = -7000; // negative coefficient
    d.params[3] = 10000; // positive saturation
    d.params[4] = 9000;  // negative saturation
    d.params[5] = 250;   // dead band
    return d;
}

// Sample i sits in params[3 + i], so the four samples end at params[6] and params[7] is the first
// value past them.
Desc Custom()
{
    Desc d;
    d.type = host::kEffectCustomForce;
    d.axes = 2;
    d.params[0] = 2;     // channels
    d.params[1] = 10000; // sample period
    d.params[2] = 4;     // samples: two frames of two channels
    d.params[3] = 1000;
    d.params[4] = -1000;
    d.params[5] = 10000;
    d.params[6] = -10000;
    return d;
}

// Swallows debug output while it lives and counts the messages. The sink holds a pointer to the
// counter, so the destructor has to remove it before the counter goes away. It installs no earlier
// sink again, so two of these should not overlap.
class SilenceDebug {
public:
    SilenceDebug() { host::SetDebugOutputSink([](const char*, void* user) { ++*static_cast<int*>(user); }, &messages); }
    ~SilenceDebug() { host::SetDebugOutputSink(nullptr, nullptr); }
    int messages = 0;
};

TEST(OstrelEffectDescription, ReadsEveryFieldLittleEndian)
{
    Desc d = Periodic(host::kEffectSine);
    d.duration = 0x01020304;
    d.gain = 7500;
    d.trigger = 3;
    d.repeat = 250000;
    d.axes = 3;
    d.coordinates = host::kEffectSpherical;
    d.directions[0] = 9000;
    d.directions[1] = 35999;
    d.directions[2] = -7; // not used by two spherical angles
    d.envelopeFlag = 1;
    d.envelope[0] = 2000;
    d.envelope[1] = 100000;
    d.envelope[2] = 0;
    d.envelope[3] = 200000;
    const Bytes b = Encode(d);
    // Duration is the second value, at bytes 4 to 7, so its lowest byte 0x04 comes first and its
    // highest, 0x01, last.
    EXPECT_EQ(b[4], 0x04);
    EXPECT_EQ(b[7], 0x01);
    host::InputEffectParams p;
    ASSERT_TRUE(OstrelDecodeEffectDescription(b.data(), b.size(), &p));
    EXPECT_EQ(p.type, uint32_t(host::kEffectSine));
    EXPECT_EQ(p.duration, 0x01020304u);
    EXPECT_EQ(p.gain, 7500u);
    EXPECT_EQ(p.triggerButton, 3);
    EXPECT_EQ(p.triggerRepeatInterval, 250000u);
    EXPECT_EQ(p.axisCount, 3u);
    EXPECT_EQ(p.axes[0], 0u); // x, y and z of the controller's state record
    EXPECT_EQ(p.axes[1], 4u);
    EXPECT_EQ(p.axes[2], 8u);
    EXPECT_EQ(p.coordinates, uint32_t(host::kEffectSpherical));
    EXPECT_EQ(p.directions[1], 35999);
    EXPECT_TRUE(p.hasEnvelope);
    EXPECT_EQ(p.envelope.attackLevel, 2000u);
    EXPECT_EQ(p.envelope.fadeTime, 200000u);
    EXPECT_EQ(p.periodicMagnitude, 8000u);
    EXPECT_EQ(p.periodicOffset, -500);
    EXPECT_EQ(p.periodicPhase, 9000u);
    EXPECT_EQ(p.periodicPeriod, 40000u);

    // The temporary byte array lives until the end of the full expression, so data() stays valid
    // during the call. The same p is decoded into again, replacing the periodic result.
    ASSERT_TRUE(OstrelDecodeEffectDescription(Encode(Condition(host::kEffectSpring)).data(), 104, &p));
    EXPECT_EQ(p.condition.negativeCoefficient, -7000);
    EXPECT_EQ(p.condition.negativeSaturation, 9000u);
    EXPECT_EQ(p.condition.deadBand, 250);
    ASSERT_TRUE(OstrelDecodeEffectDescription(Encode(Custom()).data(), 104, &p));
    EXPECT_EQ(p.customChannels, 2u);
    EXPECT_EQ(p.customSampleCount, 4u);
    // Sample 3 comes from params[6]. Sample 4 lies past the count of 4 and is expected to read 0.
    EXPECT_EQ(p.customSamples[3], -10000);
    EXPECT_EQ(p.customSamples[4], 0);
}

// Runs one description per row through the decoder. Rows start from a valid description and break
// one rule, so a wrong answer points at that rule.
TEST(OstrelEffectDescription, AcceptsOnlyValidCountsAndRanges)
{
    struct Case {
        const char* name;
        std::function<Desc()> make;
        bool accepted;
    };
    // Rejected rows keep the other values valid where it matters: "polar on 1 axis" uses angle 0,
    // so the axis count is what fails, and "custom more channels than axes" has 6 samples for 3
    // channels, which are whole frames. Counts are unsigned once encoded, so a sample count of -1
    // arrives as 0xFFFFFFFF. Values that the chosen form does not use, such as envelope levels
    // without the flag, may hold anything.
    const Case cases[] = {
        {"constant", [] { return Constant(-10000); }, true},
        {"constant below -10000", [] { return Constant(-10001); }, false},
        {"ramp", [] { Desc d; d.type = host::kEffectRamp; d.params[0] = -10000; d.params[1] = 10000; return d; }, true},
        {"ramp end above 10000", [] { Desc d; d.type = host::kEffectRamp; d.params[1] = 10001; return d; }, false},
        {"type 0", [] { Desc d; d.type = 0; return d; }, false},
        {"type without an effect", [] { Desc d; d.type = 0x80; return d; }, false},
        {"two types at once", [] { Desc d; d.type = 0x3; return d; }, false},
        {"type beyond custom force", [] { Desc d; d.type = 0x2000; return d; }, false},
        {"gain 10000", [] { Desc d; d.gain = 10000; return d; }, true},
        {"gain 10001", [] { Desc d; d.gain = 10001; return d; }, false},
        {"no trigger", [] { Desc d; d.trigger = -1; return d; }, true},
        {"trigger -2", [] { Desc d; d.trigger = -2; return d; }, false},
        {"infinite duration", [] { Desc d; d.duration = host::kInputEffectInfinite; return d; }, true},
        {"0 axes", [] { Desc d; d.axes = 0; return d; }, false},
        {"4 axes", [] { Desc d; d.axes = 4; return d; }, false},
        {"huge axis count", [] { Desc d; d.axes = 0xFFFFFFFF; return d; }, false},
        {"3 Cartesian axes", [] { Desc d; d.axes = 3; d.directions[2] = -5; return d; }, true},
        {"polar on 2 axes", [] { Desc d; d.axes = 2; d.coordinates = host::kEffectPolar; d.directions[0] = 35999; return d; }, true},
        {"polar on 1 axis", [] { Desc d; d.coordinates = host::kEffectPolar; d.directions[0] = 0; return d; }, false},
        {"polar on 3 axes", [] { Desc d; d.axes = 3; d.coordinates = host::kEffectPolar; d.directions[0] = 0; return d; }, false},
        {"polar angle 36000", [] { Desc d; d.axes = 2; d.coordinates = host::kEffectPolar; d.directions[0] = 36000; return d; }, false},
        {"polar angle negative", [] { Desc d; d.axes = 2; d.coordinates = host::kEffectPolar; d.directions[0] = -1; return d; }, false},
        {"spherical on 1 axis", [] { Desc d; d.coordinates = host::kEffectSpherical; d.directions[0] = 0; return d; }, false},
        {"spherical second angle 36000", [] { Desc d; d.axes = 3; d.coordinates = host::kEffectSpherical; d.directions[0] = 0; d.directions[1] = 36000; return d; }, false},
        {"spherical unused third value", [] { Desc d; d.axes = 3; d.coordinates = host::kEffectSpherical; d.directions[0] = 0; d.directions[2] = 99999; return d; }, true},
        {"coordinates 0", [] { Desc d; d.coordinates = 0; return d; }, false},
        {"coordinates 4", [] { Desc d; d.coordinates = 4; return d; }, false},
        {"envelope", [] { Desc d; d.envelopeFlag = 1; d.envelope[0] = 10000; d.envelope[2] = 0; return d; }, true},
        {"envelope flag 2", [] { Desc d; d.envelopeFlag = 2; return d; }, false},
        {"envelope attack level 10001", [] { Desc d; d.envelopeFlag = 1; d.envelope[0] = 10001; return d; }, false},
        {"envelope fade level 10001", [] { Desc d; d.envelopeFlag = 1; d.envelope[2] = 10001; return d; }, false},
        {"unused envelope values", [] { Desc d; d.envelope[0] = 99999; return d; }, true},
        {"envelope on a spring", [] { Desc d = Condition(host::kEffectSpring); d.envelopeFlag = 1; return d; }, false},
        {"square", [] { return Periodic(host::kEffectSquare); }, true},
        {"sawtooth down", [] { return Periodic(host::kEffectSawtoothDown); }, true},
        {"periodic magnitude 10001", [] { Desc d = Periodic(host::kEffectSine); d.params[0] = 10001; return d; }, false},
        {"periodic negative magnitude", [] { Desc d = Periodic(host::kEffectSine); d.params[0] = -1; return d; }, false},
        {"periodic offset -10001", [] { Desc d = Periodic(host::kEffectSine); d.params[1] = -10001; return d; }, false},
        {"periodic phase 36000", [] { Desc d = Periodic(host::kEffectTriangle); d.params[2] = 36000; return d; }, false},
        {"damper", [] { return Condition(host::kEffectDamper); }, true},
        {"friction", [] { return Condition(host::kEffectFriction); }, true},
        {"condition coefficient 10001", [] { Desc d = Condition(host::kEffectInertia); d.params[1] = 10001; return d; }, false},
        {"condition saturation 10001", [] { Desc d = Condition(host::kEffectSpring); d.params[3] = 10001; return d; }, false},
        {"condition negative dead band", [] { Desc d = Condition(host::kEffectSpring); d.params[5] = -1; return d; }, false},
        {"condition dead band 10001", [] { Desc d = Condition(host::kEffectSpring); d.params[5] = 10001; return d; }, false},
        {"custom", [] { return Custom(); }, true},
        {"custom 8 samples", [] { Desc d = Custom(); d.params[2] = 8; return d; }, true},
        {"custom 9 samples", [] { Desc d = Custom(); d.params[2] = 9; return d; }, false},
        {"custom huge sample count", [] { Desc d = Custom(); d.params[2] = -1; return d; }, false},
        {"custom 0 samples", [] { Desc d = Custom(); d.params[2] = 0; return d; }, false},
        {"custom half a frame", [] { Desc d = Custom(); d.params[2] = 3; return d; }, false},
        {"custom 0 channels", [] { Desc d = Custom(); d.params[0] = 0; return d; }, false},
        {"custom more channels than axes", [] { Desc d = Custom(); d.params[0] = 3; d.params[2] = 6; return d; }, false},
        {"custom sample out of range", [] { Desc d = Custom(); d.params[6] = -10001; return d; }, false},
        {"custom value past the samples", [] { Desc d = Custom(); d.params[7] = 99999; return d; }, true},
    };
    SilenceDebug quiet;
    int refused = 0;
    for (const Case& c : cases) {
        const Bytes b = Encode(c.make());
        host::InputEffectParams p;
        EXPECT_EQ(OstrelDecodeEffectDescription(b.data(), b.size(), &p), c.accepted) << c.name;
        // Counted from the table rather than from the decoder's answers, so the later comparison
        // demands exactly one message per expected refusal and none for an accepted row.
        refused += c.accepted ? 0 : 1;
    }
    EXPECT_EQ(quiet.messages, refused); // every refusal says why

    // These calls come after the message count was compared, so what they log cannot upset it. A
    // size one byte short and a null pointer are refused; the same bytes at full size pass.
    const Bytes good = Encode(Constant(100));
    host::InputEffectParams p;
    EXPECT_FALSE(OstrelDecodeEffectDescription(good.data(), 103, &p));
    EXPECT_FALSE(OstrelDecodeEffectDescription(nullptr, 104, &p));
    EXPECT_TRUE(OstrelDecodeEffectDescription(good.data(), 104, &p));
}

// Owns the scripted source and at most one system at a time. SetUp installs the source, the test
// calls Create, and TearDown checks that nothing made on the source is left over.
class OstrelEffects : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The source has to be installed before Create, and the order of adding fixes the device
        // indices: wheel 0, pad 1. The wheel gets 2 axes, 8 buttons and four effect types; ramp is
        // left out on purpose for the refusal test.
        host::InstallInputSystem(&source);
        wheel = source.AddController(host::kInputTypeDriving, "Wheel", 2, 8, 0,
                                     host::kEffectConstantForce | host::kEffectSine | host::kEffectSpring |
                                         host::kEffectCustomForce);
        pad = source.AddController(host::kInputTypeGamepad, "Pad", 4, 10, 1); // no force feedback
        keyboard = source.AddKeyboard();
    }
    void TearDown() override
    {
        // Releases until the count reaches 0, so a test that leaves extra references still ends
        // with the system gone. A test that released the system itself sets it to null, and the
        // loop is skipped. The source is uninstalled after the leak checks.
        while (system != nullptr && system->Release() > 0) {
        }
        EXPECT_EQ(source.LiveEffects(), 0); // every effect released with its system
        EXPECT_EQ(source.OpenDevices(), 0);
        host::InstallInputSystem(nullptr);
    }
    // Must run before Wheel, Pad or any slot is used. A test that needs another controller adds it
    // to the source first.
    void Create(int32_t slots = 2)
    {
        OstrelInputCreateParams p;
        p.effectSlots = slots;
        system = ostrel_input_create(&p);
    }
    OstrelInputDevice* Wheel() const { return system->Device(0); }
    OstrelInputDevice* Pad() const { return system->Device(1); }
    // The encoded bytes last just for this call, so a slot must not keep a pointer to them.
    int32_t CreateOn(OstrelInputEffect* slot, const Desc& d)
    {
        const Bytes b = Encode(d);
        return slot->Create(b.data(), b.size());
    }
    int32_t UpdateWith(OstrelInputEffect* slot, const Desc& d)
    {
        const Bytes b = Encode(d);
        return slot->Update(b.data(), b.size());
    }

    host::ScriptedInputSource source;
    // Null until Create, and set back to null by tests that release it themselves.
    OstrelInputSystem* system = nullptr;
    // The source's own ids, used to look up its records; they are not device indices.
    uint32_t wheel = 0, pad = 0, keyboard = 0;
};

// The requested count is clamped: -3 gives 0 slots and 100000 gives kOstrelMaxEffectSlots. Asking
// for the slot at index made, one past the last, gives null.
TEST_F(OstrelEffects, SlotsAreMadeAsAskedWithinBounds)
{
    struct Case {
        int32_t asked;
        int made;
    };
    for (const Case c : {Case{0, 0}, Case{-3, 0}, Case{3, 3}, Case{kOstrelMaxEffectSlots, kOstrelMaxEffectSlots},
                         Case{100000, kOstrelMaxEffectSlots}}) {
        Create(c.asked);
        EXPECT_EQ(system->EffectSlotCount(), c.made) << c.asked;
        EXPECT_EQ(system->EffectSlot(c.made), nullptr);
        EXPECT_EQ(system->Release(), 0);
        // Cleared so the next round starts afresh and TearDown does not release it a second time.
        system = nullptr;
    }
}

// Follows one slot through its whole life on the wheel and compares its answers with the source's
// records at each stage.
TEST_F(OstrelEffects, CreateStartUpdateStopAndRelease)
{
    Create();
    OstrelInputEffect* slot = system->EffectSlot(0);
    ASSERT_EQ(Wheel()->AttachEffect(slot), kOstrelEffectOk);
    EXPECT_EQ(Wheel()->GetAttachedEffect(), slot);
    EXPECT_EQ(slot->Device(), Wheel());
    EXPECT_EQ(slot->Start(), kOstrelEffectNone); // nothing made yet

    ASSERT_EQ(CreateOn(slot, Constant(-4000)), kOstrelEffectOk);
    ASSERT_EQ(source.EffectCount(wheel), 1);
    // The record is read again after its effect was released and a second one made, so the source
    // must keep old records in place. Numbers are not reused: the effects made here are 0, 1 and
    // 2. EffectCount counts those made so far, LiveEffects those not yet released.
    const auto* first = source.Effect(wheel, 0);
    EXPECT_EQ(first->params.type, uint32_t(host::kEffectConstantForce));
    EXPECT_EQ(first->params.constantMagnitude, -4000);
    EXPECT_EQ(first->params.duration, 500000u);

    EXPECT_EQ(slot->Start(3), kOstrelEffectOk);
    EXPECT_TRUE(first->playing);
    EXPECT_EQ(first->iterations, 3u);
    EXPECT_TRUE(slot->Playing());

    EXPECT_EQ(UpdateWith(slot, Constant(2500)), kOstrelEffectOk);
    EXPECT_EQ(first->params.constantMagnitude, 2500);
    EXPECT_EQ(first->updates, 1);
    EXPECT_TRUE(first->playing); // an update does not stop the effect
    // The wheel does support sine, so the refusal comes from the type fixed at creation; changing
    // type takes a new Create.
    EXPECT_EQ(UpdateWith(slot, Periodic(host::kEffectSine)), kOstrelEffectWrongType);
    Desc bad = Constant(2500);
    bad.gain = 20000;
    SilenceDebug quiet;
    // A gain of 20000 is above 10000. The description is refused before it reaches the effect, so
    // the magnitude stays at 2500.
    EXPECT_EQ(UpdateWith(slot, bad), kOstrelEffectBadDescription);
    EXPECT_EQ(first->params.constantMagnitude, 2500);

    EXPECT_EQ(slot->Stop(), kOstrelEffectOk);
    EXPECT_FALSE(first->playing);
    // Started again so that the next Create finds a playing effect to replace.
    EXPECT_EQ(slot->Start(host::kInputEffectInfinite), kOstrelEffectOk);

    // A new description replaces the playing effect: the old one is stopped and released.
    ASSERT_EQ(CreateOn(slot, Periodic(host::kEffectSine)), kOstrelEffectOk);
    ASSERT_EQ(source.EffectCount(wheel), 2);
    EXPECT_TRUE(first->released);
    EXPECT_FALSE(first->playing);
    EXPECT_EQ(source.Effect(wheel, 1)->params.periodicPeriod, 40000u);
    // The replacement does not inherit the playing state; it needs its own Start.
    EXPECT_FALSE(slot->Playing());
    EXPECT_EQ(source.LiveEffects(), 1);

    // Gives up the effect but keeps the attachment, so Stop then answers kOstrelEffectNone and a
    // new Create works without attaching again.
    slot->ReleaseEffect();
    EXPECT_TRUE(source.Effect(wheel, 1)->released);
    EXPECT_EQ(source.LiveEffects(), 0);
    EXPECT_FALSE(slot->HasEffect());
    EXPECT_EQ(slot->Stop(), kOstrelEffectNone);
    EXPECT_EQ(slot->Device(), Wheel()); // still attached
    EXPECT_EQ(CreateOn(slot, Custom()), kOstrelEffectOk);
    EXPECT_EQ(source.Effect(wheel, 2)->params.customSamples[2], 10000);
    // The system's release (in TearDown) releases this last effect.
}

// Separates refusals that are noticed before the old effect is touched, which keep it playing,
// from failures in the source, which come after it was released and leave the slot empty.
TEST_F(OstrelEffects, RefusalsLeaveThingsAsTheyWere)
{
    Create();
    OstrelInputEffect* slot = system->EffectSlot(0);
    OstrelInputEffect stray; // not a slot of the system
    struct Attach {
        OstrelInputDevice* device;
        OstrelInputEffect* effect;
        int32_t result;
    };
    const Attach attaches[] = {
        {Pad(), slot, kOstrelEffectUnsupported},           // a controller without force feedback
        {system->GetKeyboard(), slot, kOstrelEffectUnsupported},
        {Wheel(), &stray, kOstrelEffectNoDevice},
    };
    for (const Attach& a : attaches) {
        EXPECT_EQ(a.device->AttachEffect(a.effect), a.result);
        EXPECT_EQ(a.device->GetAttachedEffect(), nullptr);
    }
    EXPECT_EQ(slot->Device(), nullptr);
    // The description is valid; a slot without a controller has nowhere to make the effect.
    EXPECT_EQ(CreateOn(slot, Constant(1)), kOstrelEffectNoDevice);

    ASSERT_EQ(Wheel()->AttachEffect(slot), kOstrelEffectOk);
    ASSERT_EQ(CreateOn(slot, Constant(1)), kOstrelEffectOk);
    ASSERT_EQ(slot->Start(), kOstrelEffectOk);
    struct Make {
        const char* name;
        Desc desc;
        int32_t result;
    };
    // With both params 0 this is a valid ramp, so it gets past decoding and fails on the wheel's
    // list of types.
    Desc ramp = Constant(0);
    ramp.type = host::kEffectRamp; // the wheel lists no ramp
    // Three Cartesian axes decode correctly, so this description is refused only when the effect
    // is made on the wheel.
    Desc threeAxes = Constant(1);
    threeAxes.axes = 3; // the wheel has 2 axes
    // Buttons count from 0, so 0 to 7 exist and 8 is the first one beyond them.
    Desc trigger = Constant(1);
    trigger.trigger = 8; // the wheel has 8 buttons
    Desc gain = Constant(1);
    gain.gain = 10001;
    const Make makes[] = {
        {"unsupported type", ramp, kOstrelEffectUnsupported},
        {"bad description", gain, kOstrelEffectBadDescription},
    };
    SilenceDebug quiet;
    for (const Make& m : makes) {
        EXPECT_EQ(CreateOn(slot, m.desc), m.result) << m.name;
        EXPECT_TRUE(slot->HasEffect()) << m.name; // the playing effect stays
        EXPECT_TRUE(source.Effect(wheel, 0)->playing) << m.name;
    }
    // Both descriptions decode and have a supported type, so the slot drops its old effect before
    // the source turns the new one down. The first row empties the slot; the second shows that a
    // failed Create on an empty slot leaves it empty.
    const Make failures[] = {
        {"more axes than the wheel", threeAxes, kOstrelEffectFailed},
        {"trigger beyond the wheel's buttons", trigger, kOstrelEffectFailed},
    };
    for (const Make& m : failures) {
        EXPECT_EQ(CreateOn(slot, m.desc), m.result) << m.name;
        EXPECT_FALSE(slot->HasEffect()) << m.name;
        EXPECT_EQ(slot->Start(), kOstrelEffectNone) << m.name;
    }
    EXPECT_EQ(source.LiveEffects(), 0);
    // Still 1: the effect made at the start has a record, the failed attempts have none.
    EXPECT_EQ(source.EffectCount(wheel), 1);
    EXPECT_EQ(source.EffectCount(pad), 0);
}

// Start may find the wheel lost or not acquired. It then acquires the wheel and tries once more,
// and a second loss is reported as a failure instead of looping.
TEST_F(OstrelEffects, StartRetriesOnceAfterReacquiring)
{
    struct Case {
        const char* name;
        int lostStarts;     // starts answered "lost", each leaving the wheel unacquired
        bool unacquired;    // the wheel was left unacquired before the start
        int32_t result;
        int extraAcquires;
    };
    // In "lost twice" the first start is lost, one acquire follows, the retry is lost too and
    // Start gives up, hence a failure with 1 extra acquire.
    const Case cases[] = {
        {"held", 0, false, kOstrelEffectOk, 0},
        {"lost once", 1, false, kOstrelEffectOk, 1},
        {"lost twice", 2, false, kOstrelEffectFailed, 1},
        {"not acquired", 0, true, kOstrelEffectOk, 1},
    };
    Create();
    OstrelInputEffect* slot = system->EffectSlot(1);
    ASSERT_EQ(Wheel()->AttachEffect(slot), kOstrelEffectOk);
    ASSERT_EQ(CreateOn(slot, Constant(3000)), kOstrelEffectOk);
    const auto* record = source.Effect(wheel, 0);
    for (const Case& c : cases) {
        // Brings rows back to the same state: the effect is idle, so Playing reflects this row's
        // start, and the wheel is held again even after the failed row.
        slot->Stop();
        Wheel()->Acquire();
        if (c.unacquired) {
            // One failed read makes Update notice the loss, and the large count defeats its
            // attempt to take the wheel back. Setting the count to 0 afterwards lets the acquire
            // inside Start succeed.
            source.FailReads(wheel, 1); // the next poll finds the wheel lost...
            source.LoseInput(wheel, 100000); // ...and cannot take it back
            system->Update();
            source.LoseInput(wheel, 0);
        }
        source.LoseEffectStarts(wheel, c.lostStarts);
        // Both counters are read after the preparation, so the Acquire above and any made by
        // Update are left out of the differences.
        const int acquires = source.AcquireCalls(wheel);
        const int starts = record->starts;
        EXPECT_EQ(slot->Start(), c.result) << c.name;
        EXPECT_EQ(source.AcquireCalls(wheel) - acquires, c.extraAcquires) << c.name;
        // The record counts successful starts: "lost once" makes two attempts but adds 1.
        EXPECT_EQ(record->starts - starts, c.result == kOstrelEffectOk ? 1 : 0) << c.name;
        EXPECT_EQ(slot->Playing(), c.result == kOstrelEffectOk) << c.name;
    }
}

// Keeps the link between slot and controller one to one: attaching breaks the previous link on
// either side and releases the effect that depended on it.
TEST_F(OstrelEffects, ASlotMovesBetweenControllersAndDetachingReleases)
{
    // Added before Create so that the system finds it.
    const uint32_t second = source.AddController(host::kInputTypeJoystick, "Stick", 3, 4, 0, host::kEffectConstantForce);
    Create();
    // The stick is the fourth input added, after wheel, pad and keyboard, hence index 3. Its
    // Number is 2, so the two values are not interchangeable.
    OstrelInputDevice* stick = system->Device(3);
    ASSERT_EQ(stick->Number(), 2);
    OstrelInputEffect* a = system->EffectSlot(0);
    OstrelInputEffect* b = system->EffectSlot(1);
    ASSERT_EQ(Wheel()->AttachEffect(a), kOstrelEffectOk);
    ASSERT_EQ(CreateOn(a, Constant(10)), kOstrelEffectOk);
    ASSERT_EQ(a->Start(), kOstrelEffectOk);

    // The slot moves: its effect on the wheel is released and the wheel holds nothing.
    ASSERT_EQ(stick->AttachEffect(a), kOstrelEffectOk);
    EXPECT_TRUE(source.Effect(wheel, 0)->released);
    EXPECT_EQ(Wheel()->GetAttachedEffect(), nullptr);
    EXPECT_EQ(a->Device(), stick);
    ASSERT_EQ(CreateOn(a, Constant(20)), kOstrelEffectOk);
    // Counts 1 after Create, so moving the slot did not carry the old effect over; the new
    // controller needs its own Create.
    EXPECT_EQ(source.EffectCount(second), 1);

    // Another slot on the same controller pushes the first one off.
    ASSERT_EQ(stick->AttachEffect(b), kOstrelEffectOk);
    EXPECT_TRUE(source.Effect(second, 0)->released);
    EXPECT_EQ(a->Device(), nullptr);
    EXPECT_FALSE(a->HasEffect());
    EXPECT_EQ(stick->GetAttachedEffect(), b);
    EXPECT_EQ(stick->AttachEffect(b), kOstrelEffectOk); // again: nothing changes

    ASSERT_EQ(CreateOn(b, Constant(30)), kOstrelEffectOk);
    // Attaching null is how a controller lets go of its slot, and it counts as success.
    EXPECT_EQ(stick->AttachEffect(nullptr), kOstrelEffectOk);
    EXPECT_EQ(b->Device(), nullptr);
    EXPECT_EQ(source.LiveEffects(), 0);

    // Releasing a controller's interface releases the effect made on it first.
    ASSERT_EQ(Wheel()->AttachEffect(b), kOstrelEffectOk);
    ASSERT_EQ(CreateOn(b, Constant(40)), kOstrelEffectOk);
    Wheel()->ReleaseDevice();
    EXPECT_EQ(source.LiveEffects(), 0);
    EXPECT_EQ(b->Device(), nullptr);
    // Once its interface is released, the wheel answers like a controller without force feedback.
    EXPECT_EQ(Wheel()->AttachEffect(b), kOstrelEffectUnsupported);
}

// The slot is not stopped, released or detached first, so the system has to clean up an endlessly
// playing effect by itself.
TEST_F(OstrelEffects, ReleasingTheSystemReleasesPlayingEffects)
{
    Create(1);
    OstrelInputEffect* slot = system->EffectSlot(0);
    ASSERT_EQ(Wheel()->AttachEffect(slot), kOstrelEffectOk);
    ASSERT_EQ(CreateOn(slot, Condition(host::kEffectSpring)), kOstrelEffectOk);
    ASSERT_EQ(slot->Start(host::kInputEffectInfinite), kOstrelEffectOk);
    EXPECT_EQ(source.LiveEffects(), 1);
    // A result of 0 means that was the last reference; the slot pointer must not be used from here
    // on.
    EXPECT_EQ(system->Release(), 0);
    system = nullptr;
    EXPECT_EQ(source.LiveEffects(), 0);
    // The records belong to the source, so they can be read after the system is gone.
    EXPECT_FALSE(source.Effect(wheel, 0)->playing);
    EXPECT_EQ(source.OpenDevices(), 0);
}

} // namespace
