/*
 * Decodes a 104-byte effect description into host parameters and manages the one host effect that
 * a slot holds. Create and Update both decode into a local record first, so a refused description
 * changes neither the slot nor its effect. Create then releases the old effect and makes a new
 * one, while Update passes new values to the effect already held. Start, Stop and Update need a
 * held effect and answer kOstrelEffectNone without one.
 */
#include "game/input/OstrelInputEffect.h"

#include "game/input/OstrelInput.h"
#include "host/DebugOutput.h"

#include <cstddef>
#include <cstdio>

namespace {

// The description as it lies in memory: byte fields only, so the record has no padding and
// every value is read explicitly as little-endian.
struct EffectDescriptionRecord {
    // Byte arrays have an alignment of 1, so the record can be laid over a description at any
    // address.
    uint8_t type[4];
    uint8_t duration[4];
    uint8_t gain[4];
    uint8_t triggerButton[4];
    uint8_t triggerRepeat[4];
    uint8_t axisCount[4];
    uint8_t coordinates[4];
    uint8_t directions[3][4];
    uint8_t envelopeFlag[4];
    uint8_t envelope[4][4];
    uint8_t parameters[11][4];
};
// The record has 26 values of 4 bytes: 7 up to the coordinates, 3 directions, 1 flag, 4 envelope
// and 11 parameter values. The offset checks stop the build when a field is added or moved, which
// would otherwise shift every value after it.
static_assert(sizeof(EffectDescriptionRecord) == kOstrelEffectDescriptionSize);
static_assert(offsetof(EffectDescriptionRecord, axisCount) == 20);
static_assert(offsetof(EffectDescriptionRecord, directions) == 28);
static_assert(offsetof(EffectDescriptionRecord, envelopeFlag) == 40);
static_assert(offsetof(EffectDescriptionRecord, envelope) == 44);
static_assert(offsetof(EffectDescriptionRecord, parameters) == 60);

// Each byte is widened before its shift, so the top byte never reaches a sign bit. The bytes 10 27
// 00 00 (hex) give 0x2710, which is 10000.
uint32_t U32(const uint8_t (&b)[4])
{
    return uint32_t(b[0]) | uint32_t(b[1]) << 8 | uint32_t(b[2]) << 16 | uint32_t(b[3]) << 24;
}

// Four FF bytes give -1, the trigger button value for none.
int32_t I32(const uint8_t (&b)[4])
{
    return int32_t(U32(b));
}

constexpr uint32_t kFull = 10000;        // the largest force level
constexpr uint32_t kFullCircle = 36000;  // angles are in hundredths of a degree

// No lower bound is needed: a negative number stored in the field reads as more than two thousand
// million and fails.
bool Level(uint32_t v)
{
    return v <= kFull;
}

// kFull is unsigned, so it is cast before it is negated; otherwise -kFull would be 4294957296 and
// the comparison would be made unsigned.
bool Signed(int32_t v)
{
    return v >= -int32_t(kFull) && v <= int32_t(kFull);
}

enum class Family { None, Constant, Ramp, Periodic, Condition, Custom };

// Picks which fields of the parameter block apply. Create later tests the type as bits against the
// controller's flags, so a value that is not exactly one listed code has to be stopped here.
Family FamilyOf(uint32_t type)
{
    switch (type) {
    case host::kEffectConstantForce:
        return Family::Constant;
    case host::kEffectRamp:
        return Family::Ramp;
    case host::kEffectSquare:
    case host::kEffectSine:
    case host::kEffectTriangle:
    case host::kEffectSawtoothUp:
    case host::kEffectSawtoothDown:
        return Family::Periodic;
    case host::kEffectSpring:
    case host::kEffectDamper:
    case host::kEffectInertia:
    case host::kEffectFriction:
        return Family::Condition;
    case host::kEffectCustomForce:
        return Family::Custom;
    default:
        return Family::None;
    }
}

// Returns false so that a failed check can report its reason and leave the decoder in one
// statement.
bool Refuse(const char* what)
{
    char text[160];
    std::snprintf(text, sizeof text, "OstrelInputEffect: effect description refused: %s\n", what);
    host::DebugOutput(text);
    return false;
}

// Byte offsets of the controller's x, y and z axes in its state record.
constexpr uint32_t kAxisOffsets[host::kInputEffectMaxAxes] = {
    uint32_t(offsetof(host::JoystickState, x)), uint32_t(offsetof(host::JoystickState, y)),
    uint32_t(offsetof(host::JoystickState, z))};

} // namespace

// Fills a local record and copies it to *out only after the last check, so a refusal leaves the
// caller's record untouched.
bool OstrelDecodeEffectDescription(const void* description, size_t size, host::InputEffectParams* out)
{
    if (description == nullptr || out == nullptr) {
        return Refuse("no description");
    }
    // Must come before the first field is read. Bytes after the first 104 are ignored.
    if (size < kOstrelEffectDescriptionSize) {
        return Refuse("shorter than 104 bytes");
    }
    const auto& r = *static_cast<const EffectDescriptionRecord*>(description);
    host::InputEffectParams p;
    p.type = U32(r.type);
    const Family family = FamilyOf(p.type);
    if (family == Family::None) {
        return Refuse("unknown effect type");
    }
    p.duration = U32(r.duration);
    p.gain = U32(r.gain);
    if (!Level(p.gain)) {
        return Refuse("gain above 10000");
    }
    p.triggerButton = I32(r.triggerButton);
    // No device is at hand here, so only the lower bound can be checked.
    if (p.triggerButton < -1) {
        return Refuse("trigger button below -1");
    }
    p.triggerRepeatInterval = U32(r.triggerRepeat);
    p.axisCount = U32(r.axisCount);
    // Checked before the count is used as a loop bound for the axes and as the limit for custom
    // force channels.
    if (p.axisCount < 1 || p.axisCount > host::kInputEffectMaxAxes) {
        return Refuse("axis count not 1 to 3");
    }
    for (uint32_t i = 0; i < p.axisCount; ++i) {
        p.axes[i] = kAxisOffsets[i];
    }
    p.coordinates = U32(r.coordinates);
    // All three values are copied whatever the axis count; the switch below checks only the angles
    // that the coordinate system uses.
    for (uint32_t i = 0; i < host::kInputEffectMaxAxes; ++i) {
        p.directions[i] = I32(r.directions[i]);
    }
    switch (p.coordinates) {
    case host::kEffectCartesian:
        break;
    case host::kEffectPolar:
        if (p.axisCount != 2) {
            return Refuse("polar directions need 2 axes");
        }
        // The cast lets one comparison refuse negative angles too: -1 becomes 4294967295.
        if (uint32_t(p.directions[0]) >= kFullCircle) {
            return Refuse("polar angle out of range");
        }
        break;
    case host::kEffectSpherical:
        if (p.axisCount < 2) {
            return Refuse("spherical directions need 2 or 3 axes");
        }
        // Spherical directions use one angle fewer than there are axes, so 3 axes check directions
        // 0 and 1.
        for (uint32_t i = 0; i + 1 < p.axisCount; ++i) {
            if (uint32_t(p.directions[i]) >= kFullCircle) {
                return Refuse("spherical angle out of range");
            }
        }
        break;
    default:
        return Refuse("unknown coordinate system");
    }
    const uint32_t envelopeFlag = U32(r.envelopeFlag);
    if (envelopeFlag > 1) {
        return Refuse("envelope flag not 0 or 1");
    }
    p.hasEnvelope = envelopeFlag == 1;
    if (p.hasEnvelope) {
        if (family == Family::Condition) {
            return Refuse("condition effects take no envelope");
        }
        p.envelope.attackLevel = U32(r.envelope[0]);
        p.envelope.attackTime = U32(r.envelope[1]);
        p.envelope.fadeLevel = U32(r.envelope[2]);
        p.envelope.fadeTime = U32(r.envelope[3]);
        if (!Level(p.envelope.attackLevel) || !Level(p.envelope.fadeLevel)) {
            return Refuse("envelope level above 10000");
        }
    }
    const auto& q = r.parameters;
    switch (family) {
    case Family::Constant:
        p.constantMagnitude = I32(q[0]);
        if (!Signed(p.constantMagnitude)) {
            return Refuse("constant magnitude out of range");
        }
        break;
    case Family::Ramp:
        p.rampStart = I32(q[0]);
        p.rampEnd = I32(q[1]);
        if (!Signed(p.rampStart) || !Signed(p.rampEnd)) {
            return Refuse("ramp level out of range");
        }
        break;
    case Family::Periodic:
        p.periodicMagnitude = U32(q[0]);
        p.periodicOffset = I32(q[1]);
        p.periodicPhase = U32(q[2]);
        p.periodicPeriod = U32(q[3]);
        if (!Level(p.periodicMagnitude) || !Signed(p.periodicOffset) || p.periodicPhase >= kFullCircle) {
            return Refuse("periodic parameter out of range");
        }
        break;
    case Family::Condition:
        p.condition.offset = I32(q[0]);
        p.condition.positiveCoefficient = I32(q[1]);
        p.condition.negativeCoefficient = I32(q[2]);
        p.condition.positiveSaturation = U32(q[3]);
        p.condition.negativeSaturation = U32(q[4]);
        p.condition.deadBand = I32(q[5]);
        // The dead band is held as a signed value, so it is tested for below zero before it goes
        // through the unsigned level check.
        if (!Signed(p.condition.offset) || !Signed(p.condition.positiveCoefficient) ||
            !Signed(p.condition.negativeCoefficient) || !Level(p.condition.positiveSaturation) ||
            !Level(p.condition.negativeSaturation) || p.condition.deadBand < 0 ||
            !Level(uint32_t(p.condition.deadBand))) {
            return Refuse("condition parameter out of range");
        }
        break;
    case Family::Custom:
        p.customChannels = U32(q[0]);
        p.customSamplePeriod = U32(q[1]);
        p.customSampleCount = U32(q[2]);
        // Zero channels must be refused before the remainder below, which divides by the channel
        // count.
        if (p.customChannels < 1 || p.customChannels > p.axisCount) {
            return Refuse("custom force channels not 1 to the axis count");
        }
        // The samples must fill whole frames: with 2 channels, 6 samples make 3 frames and pass,
        // while 5 are refused.
        if (p.customSampleCount < 1 || p.customSampleCount > host::kInputEffectMaxSamples ||
            p.customSampleCount % p.customChannels != 0) {
            return Refuse("custom force sample count not 1 to 8 whole frames");
        }
        // Samples start at the fourth parameter, so 8 of them end exactly at the last of the 11.
        for (uint32_t i = 0; i < p.customSampleCount; ++i) {
            p.customSamples[i] = I32(q[3 + i]);
            if (!Signed(p.customSamples[i])) {
                return Refuse("custom force sample out of range");
            }
        }
        break;
    case Family::None:
        break;
    }
    *out = p;
    return true;
}

// The attachment, the description and the type are all checked before the old effect is touched. A
// new effect is not playing until Start succeeds.
int32_t OstrelInputEffect::Create(const void* description, size_t size)
{
    if (mDevice == nullptr || mDevice->mDevice == nullptr) {
        return kOstrelEffectNoDevice;
    }
    host::InputEffectParams params;
    if (!OstrelDecodeEffectDescription(description, size, &params)) {
        return kOstrelEffectBadDescription;
    }
    // EffectFlags is a mask of the type codes that the controller supports.
    if (!(mDevice->EffectFlags() & params.type)) {
        return kOstrelEffectUnsupported;
    }
    ReleaseEffect(); // before making the new one: a controller may hold few effects
    host::IInputEffect* effect = nullptr;
    const int32_t r = mDevice->mDevice->CreateEffect(params, &effect);
    // Success without an effect also counts as a failure. The old effect is already gone here, so
    // the slot stays empty.
    if (r != host::kInputOk || effect == nullptr) {
        return r == host::kInputUnsupported ? kOstrelEffectUnsupported : kOstrelEffectFailed;
    }
    mEffect = effect;
    mParams = params;
    return kOstrelEffectOk;
}

int32_t OstrelInputEffect::Start(uint32_t iterations)
{
    if (mEffect == nullptr) {
        return kOstrelEffectNone;
    }
    // A held effect implies an attached device, because a slot that leaves its controller releases
    // its effect; mDevice can therefore be used below without a test. The result of Acquire is not
    // needed, as the second start reports whether it helped.
    int32_t r = mEffect->Start(iterations);
    if (r == host::kInputNotAcquired || r == host::kInputLost) {
        mDevice->Acquire();
        r = mEffect->Start(iterations);
    }
    if (r != host::kInputOk) {
        return kOstrelEffectFailed;
    }
    // Set by a successful start and cleared by Stop or ReleaseEffect. An effect that runs out by
    // itself does not clear it here.
    mPlaying = true;
    return kOstrelEffectOk;
}

int32_t OstrelInputEffect::Stop()
{
    if (mEffect == nullptr) {
        return kOstrelEffectNone;
    }
    // Cleared before the host is asked, so Playing() is false even when the host refuses to stop.
    mPlaying = false;
    return mEffect->Stop() == host::kInputOk ? kOstrelEffectOk : kOstrelEffectFailed;
}

int32_t OstrelInputEffect::Update(const void* description, size_t size)
{
    if (mEffect == nullptr) {
        return kOstrelEffectNone;
    }
    host::InputEffectParams params;
    if (!OstrelDecodeEffectDescription(description, size, &params)) {
        return kOstrelEffectBadDescription;
    }
    // The held effect was made for one type; another type has to go through Create.
    if (params.type != mParams.type) {
        return kOstrelEffectWrongType;
    }
    if (mEffect->SetParameters(params) != host::kInputOk) {
        return kOstrelEffectFailed;
    }
    // Stored only once the host has accepted the values, so Params() keeps describing the effect
    // as last set.
    mParams = params;
    return kOstrelEffectOk;
}

// On an empty slot this only clears the playing flag. mParams keeps its last values, so check
// HasEffect before relying on Params.
void OstrelInputEffect::ReleaseEffect()
{
    if (mEffect != nullptr) {
        mEffect->Stop();
        mEffect->Release();
        mEffect = nullptr;
    }
    mPlaying = false;
}
