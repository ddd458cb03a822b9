/*
 * Turns each view's game inputs into look weights, flash values and the combined amounts of its
 * visual treatment. The first call of UpdateVisualTreatments loads the look data into both states;
 * then Update sets look targets, and Accumulate steps the looks and flashes and merges them.
 * ApplyTo finally copies the weights into the treatment's layers. A look moves towards its target
 * over time, and its curve turns that position into the weight. Both states read time through the
 * same two file-level clock pointers, and each look or flash must be stamped with the clock it is
 * later read with.
 */
#include "game/render/world/VisualTreatmentState.h"

#include "game/core/attrib/Instance.h"
#include "game/core/attrib/TypeDesc.h"
#include "game/core/util/WorldFrameClock.h"
#include "game/render/device/grade/IVisualTreatment.h"

#include <algorithm>
#include <cmath>
#include <cstring>

// The index is a look's identity: the code below addresses looks 0, 1, 2, 4, 6 and 7 by number, so
// the order must stay.
const uint32_t VisualTreatmentState::kLookKeys[kLookCount] = {
    0xBC3F493Fu, 0x6B40EB80u, 0xFC5A49A7u, 0x13235CB4u, 0x7DCD030Du, 0x4D6CB57Eu,
    0xE7CB0A67u, 0xA354F223u, 0x4F512B7Du, 0xF37D1187u, 0xA989C2CBu, 0x8D6DF0D8u,
};
const uint32_t VisualTreatmentState::kFlashKeys[kFlashCount] = {0x334F1E4Du, 0xBFA7B6ACu, 0x15746132u,
                                                                0x30656612u};

namespace {

// Room for 20 floats; the highest index read is 18.
constexpr uint32_t kLookLayoutBytes = 80;
constexpr uint32_t kAttrAmountA = 0xEB72AB53u;
constexpr uint32_t kAttrAmountB = 0xA3F7F1B2u;
constexpr uint32_t kAttrTint = 0x49AE62DBu;
constexpr uint32_t kAttrColour = 0xB397E4A4u;
constexpr uint32_t kAttrAmountD = 0x35146F8Au;
constexpr uint32_t kAttrAmountE = 0x97DE6169u;
constexpr uint32_t kAttrProduct = 0x9EE942D2u;
constexpr uint32_t kAttrAverage = 0x09053A31u;
constexpr uint32_t kAttrOverlay = 0x0A2A6987u;

constexpr int kGameFlowInGame = 6;
constexpr float kCrashHoldSeconds = 2.25f;

// 4000 ticks make one second. The product is formed in double and narrowed last, which keeps
// precision at large tick counts.
float EngineFrameClock() { return float(double(gFrameCounter.gameTimeTicks) * 0.00025); }

// Replacing a clock through SetClocks affects every state at once.
VisualTreatmentState::ClockSource gGameClock = &GetWorldClockSeconds;
VisualTreatmentState::ClockSource gFrameClock = &EngineFrameClock;

// Up to `count` floats of an attribute (fewer when the attribute holds fewer bytes).
void ReadLookFloats(const Attrib::Instance& instance, uint32_t key, float* out, int count)
{
    const Attrib::Attribute a = instance.Get(key);
    // An absent attribute leaves the output as it was, so the field keeps its initial value.
    if (!a.IsValid())
        return;
    const void* p = a.GetElementPointer(0);
    if (p == nullptr)
        return;
    const uint32_t size = a.GetTypeDesc().GetSize();
    const size_t bytes = std::min<size_t>(size_t(count) * 4, size);
    std::memcpy(out, p, bytes);
}

} // namespace

// ---- look data ----

VisualLookData VisualLookData::FromInstance(const Attrib::Instance& instance)
{
    VisualLookData d;
    const auto* layout = static_cast<const uint8_t*>(instance.GetLayout());
    if (layout != nullptr) {
        auto at = [layout](int index) {
            float f;
            std::memcpy(&f, layout + 4 * index, 4);
            return f;
        };
        // The curve values are the second float in each of four consecutive groups of four, at
        // byte offsets 4, 20, 36 and 52.
        d.curve[0] = at(1);
        d.curve[1] = at(5);
        d.curve[2] = at(9);
        d.curve[3] = at(13);
        d.scale = at(16);
        d.defaultRate = at(17);
        d.threshold = at(18);
    }
    ReadLookFloats(instance, kAttrAmountA, &d.amountA, 1);
    ReadLookFloats(instance, kAttrAmountB, &d.amountB, 1);
    ReadLookFloats(instance, kAttrTint, d.tint, 4);
    ReadLookFloats(instance, kAttrColour, d.colour, 3);
    ReadLookFloats(instance, kAttrAmountD, &d.amountD, 1);
    ReadLookFloats(instance, kAttrAmountE, &d.amountE, 1);
    ReadLookFloats(instance, kAttrProduct, &d.product, 1);
    ReadLookFloats(instance, kAttrAverage, &d.average, 1);
    ReadLookFloats(instance, kAttrOverlay, &d.overlayFactor, 1);
    return d;
}

VisualLookData VisualLookData::FromCollection(uint32_t collectionKey)
{
    // Without a layout block the accessor reads the shared default data: every value 0.
    const Attrib::Gen::Accessor instance(kVisualLookClassKey, kLookLayoutBytes, collectionKey, nullptr);
    return FromInstance(instance);
}

// Cubic Bezier over four control values: t = 0 gives curve[0] and t = 1 gives curve[3]. With 0, 0,
// 1, 1 and t = 0.5 the result is 0.375 + 0.125 = 0.5. t is not clamped.
float VisualLookData::EvaluateCurve(float t) const
{
    const float u = 1.0f - t;
    return u * u * u * curve[0] + 3.0f * t * u * u * curve[1] + 3.0f * t * t * u * curve[2] + t * t * t * curve[3];
}

// ---- clocks ----

void VisualTreatmentState::SetClocks(ClockSource gameClock, ClockSource frameClock)
{
    // A null pointer restores the standard clock.
    gGameClock = gameClock ? gameClock : &GetWorldClockSeconds;
    gFrameClock = frameClock ? frameClock : &EngineFrameClock;
}
float VisualTreatmentState::GameNow() { return gGameClock(); }
float VisualTreatmentState::FrameNow() { return gFrameClock(); }

float VisualTreatmentState::LookNow(const VisualLookEffectTarget& look) const
{
    return look.realClock ? FrameNow() : GameNow();
}
float VisualTreatmentState::FlashNow(const VisualLookEffect& flash) const
{
    return flash.realClock ? FrameNow() : GameNow();
}

// ---- set-up ----

VisualTreatmentState::VisualTreatmentState()
{
    for (int i = 0; i < kLookCount; ++i)
        looks[i].collectionKey = kLookKeys[i];
    for (int i = 0; i < kFlashCount; ++i)
        flashes[i].collectionKey = kFlashKeys[i];
}

void VisualTreatmentState::InitLooks()
{
    VisualLookData lookData[kLookCount], flashData[kFlashCount];
    for (int i = 0; i < kLookCount; ++i)
        lookData[i] = VisualLookData::FromCollection(kLookKeys[i]);
    for (int i = 0; i < kFlashCount; ++i)
        flashData[i] = VisualLookData::FromCollection(kFlashKeys[i]);
    InitLooks(lookData, flashData);
}

void VisualTreatmentState::InitLooks(const VisualLookData lookData[kLookCount], const VisualLookData flashData[kFlashCount])
{
    for (int i = 0; i < kLookCount; ++i)
        looks[i].data = lookData[i];
    for (int i = 0; i < kFlashCount; ++i)
        flashes[i].data = flashData[i];
    // Must follow the data copy, because ResetLook takes each rate from data.defaultRate.
    Reset();
}

void VisualTreatmentState::Reset()
{
    S = 1.0f;
    M = 1.0f;
    E = F1 = F2 = D = A = B = 0.0f;
    tintOut = baseTint;
    crash = bVector4{0.0f, 0.0f, 0.0f, 0.0f};
    crashReferenceTime = crashStartTime = 0.0f;
    crashEnabled = false;
    // -1 means no earlier heat or flag is known, so the first Accumulate after a reset cannot
    // mistake its input for a rise.
    lastHeat = -1.0f;
    lastHeatFlag = -1;
    lookColour[0] = lookColour[1] = lookColour[2] = 0.0f;
    for (int i = 0; i < kLookCount; ++i) {
        ResetLook(i);
        // ResetLook leaves the weight alone, so it is cleared here.
        looks[i].weight = 0.0f;
    }
    for (VisualLookEffect& f : flashes) {
        f.start = 0.0f;
        f.length = 0.0f;
        f.oneShot = false;
        f.cancelBelowThreshold = false;
    }
}

// Returns a look to rest at its default rate. Its clock choice and last weight stay. An index out
// of range is ignored.
void VisualTreatmentState::ResetLook(int look)
{
    if (look < 0 || look >= kLookCount)
        return;
    VisualLookEffectTarget& l = looks[look];
    l.target = l.current = l.lastTime = 0.0f;
    l.rate = l.data.defaultRate;
}

// ---- targets ----

void VisualTreatmentState::SetTargetStamped(VisualLookEffectTarget& look, float target)
{
    // StepLook sets lastTime to 0 when a look comes to rest. Without a fresh stamp the next change
    // would see the whole clock value as elapsed time and could jump straight to its target.
    // Repeating the same target does not disturb the timing.
    if (look.target != target)
        look.lastTime = LookNow(look);
    look.target = target;
}

void VisualTreatmentState::SetLookTarget(int look, float target, bool realClock)
{
    if (look < 0 || look >= kLookCount)
        return;
    // Starts the ramp from 0 again. The clock is chosen before the stamp, since SetTargetStamped
    // reads the look's own clock.
    ResetLook(look);
    looks[look].realClock = realClock;
    SetTargetStamped(looks[look], target);
}

// The rate is in seconds per unit of travel: 2 takes two seconds from 0 to 1. It is set after
// SetLookTarget, which restores the default; zero or less keeps that default.
void VisualTreatmentState::SetLookTargetRate6(float target, bool realClock, float rate)
{
    SetLookTarget(6, target, realClock);
    if (rate > 0.0f)
        looks[6].rate = rate;
}

void VisualTreatmentState::SetLookTargetRate7(float target, bool realClock, float rate)
{
    SetLookTarget(7, target, realClock);
    if (rate > 0.0f)
        looks[7].rate = rate;
}

// Unlike SetLookTarget, continues from the current position and keeps the rate and clock.
void VisualTreatmentState::SetLookTargetValue(int look, float target)
{
    if (look >= 0 && look < kLookCount)
        SetTargetStamped(looks[look], target);
}

void VisualTreatmentState::SetOverlayFade(bool on)
{
    VisualLookEffectTarget& l = looks[4];
    l.current = on ? 0.0f : 1.0f;
    l.target = on ? 1.0f : 0.0f;
    // Stamped unconditionally because current was moved as well; the fade has to count from now.
    l.lastTime = LookNow(l);
}

void VisualTreatmentState::StartFlash(float length)
{
    VisualLookEffect& f = flashes[kOneShotFlash];
    // 0 asks for the look data's own duration; if that is 0 too, no flash starts.
    if (length == 0.0f)
        length = f.data.defaultRate;
    if (length == 0.0f)
        return;
    f.realClock = false;
    f.start = FlashNow(f);
    f.length = length;
    f.cancelBelowThreshold = false;
    f.oneShot = true;
}

void VisualTreatmentState::RestartHeatFlashes()
{
    // Flashes 3 and 2 run on the frame clock, flash 1 on the game clock. Each clock is selected
    // before the start time is read from it. A flash with a default rate of 0 has no duration and
    // is left as it is.
    const int order[3] = {kHeatFlash3, kHeatFlash2, kHeatFlash1};
    for (int index : order) {
        VisualLookEffect& f = flashes[index];
        if (f.data.defaultRate == 0.0f)
            continue;
        f.realClock = index != kHeatFlash1;
        f.start = FlashNow(f);
        f.length = f.data.defaultRate;
        f.cancelBelowThreshold = true;
        f.oneShot = false;
    }
}

void VisualTreatmentState::EnableCrashTreatment(bool on)
{
    if (on) {
        // Enabling again while already active restarts the hold period.
        crashStartTime = GameNow();
        crashReferenceTime = crashStartTime;
    } else {
        crash = bVector4{0.0f, 0.0f, 0.0f, 0.0f};
    }
    crashEnabled = on;
}

void VisualTreatmentState::SetGradientFilter(const float g[11])
{
    std::copy(g, g + 11, gradient);
}

bool VisualTreatmentState::GetGradientFilter(float g[11]) const
{
    // A zero in either of the first two values means no filter is set; the caller's array is then
    // untouched.
    if (gradient[0] == 0.0f || gradient[1] == 0.0f)
        return false;
    std::copy(gradient, gradient + 11, g);
    return true;
}

bool VisualTreatmentState::BuildGradientVectors(bVector4 out[4]) const
{
    float g[11];
    if (!GetGradientFilter(g))
        return false;
    // Only out[0] is written whole. The w of out[1] and out[2], and x, y and w of out[3], keep the
    // caller's values.
    out[0] = bVector4{g[3], g[4], g[0], g[2]};
    out[1].x = g[5];
    out[1].y = g[6];
    out[1].z = g[7];
    out[2].x = g[8];
    out[2].y = g[9];
    out[2].z = g[10];
    out[3].z = g[1];
    return true;
}

// ---- the per-frame work ----

float VisualTreatmentState::StepLook(VisualLookEffectTarget& look)
{
    const float now = LookNow(look);
    // A clock that went back (a reset) counts as no time passed.
    const float dt = std::max(0.0f, now - look.lastTime);
    look.lastTime = now;
    const float gap = std::fabs(look.target - look.current);
    // Covering the gap takes gap * rate seconds. From 0 to 1 at rate 2, a step of 0.5 s moves
    // current to 0.25. The >= also catches a rate of 0, which jumps to the target and keeps the
    // division below from dividing by zero.
    if (dt >= gap * look.rate) {
        look.current = look.target;
        const float result = look.data.EvaluateCurve(look.target);
        // A curve that ends at 0 puts the look to rest even if its target was 1, and drops any
        // custom rate. That lets a look play as a single pulse.
        if (result == 0.0f) {
            look.target = look.current = look.lastTime = 0.0f;
            look.rate = look.data.defaultRate;
        }
        return result;
    }
    const float step = dt / look.rate; // rate > 0 here: dt < gap * rate
    // The step is smaller than the gap here, so current cannot overshoot the target.
    look.current += look.target > look.current ? step : -step;
    return look.data.EvaluateCurve(look.current);
}

float VisualTreatmentState::EvaluateFlash(VisualLookEffect& flash, float heat)
{
    const float scale = flash.data.scale;
    // Heat below the threshold ends the flash early; this call still returns the curve's end
    // value.
    if (flash.cancelBelowThreshold && flash.data.threshold > heat) {
        flash.start = 0.0f;
        return scale * flash.data.curve[3];
    }
    const float elapsed = FlashNow(flash) - flash.start;
    float value;
    // Both ends are handled before the division, so a length of 0 is not divided by, and a clock
    // that went back yields the curve's start value.
    if (elapsed <= 0.0f)
        value = scale * flash.data.curve[0];
    else if (elapsed >= flash.length)
        value = scale * flash.data.curve[3];
    else
        value = scale * flash.data.EvaluateCurve(elapsed / flash.length);
    // A one-shot flash clears its start once it has run out; other flashes keep theirs and go on
    // returning the end value.
    if (flash.oneShot && elapsed >= flash.length)
        flash.start = 0.0f;
    return value;
}

void VisualTreatmentState::Accumulate(float heat, bool heatFlag, bool cinematicPlaying)
{
    // Forgetting the previous heat and flag keeps a rise during a cinematic from restarting the
    // flashes in this call.
    if (cinematicPlaying) {
        for (int index : {int(kHeatFlash1), int(kHeatFlash3)}) {
            flashes[index].start = 0.0f;
            flashes[index].length = 0.0f;
        }
        lastHeat = -1.0f;
        lastHeatFlag = -1;
        if (looks[2].target != 0.0f)
            SetLookTargetValue(2, 0.0f);
    }
    // Only whole heat levels count: 2.9 to 3.1 restarts the flashes, 3.1 to 3.8 does not.
    const float h = std::trunc(heat);
    if ((lastHeat != -1.0f && h > lastHeat) || (heatFlag && lastHeatFlag == 0))
        RestartHeatFlashes();
    lastHeatFlag = heatFlag ? 1 : 0;
    // Stored on a fall as well, so dropping to level 2 and climbing back to 3 triggers again.
    lastHeat = h;

    auto flashValue = [this, h](int index) {
        VisualLookEffect& f = flashes[index];
        return f.IsIdle() ? 0.0f : EvaluateFlash(f, h);
    };
    F1 = flashValue(kHeatFlash3);
    F2 = flashValue(kHeatFlash1) + flashValue(kOneShotFlash);
    // The value is not used, but the call can still clear the flash's start when heat drops below
    // its threshold.
    flashValue(kHeatFlash2);

    // S starts as a sum at 0 and M as a product at 1; the others are running maxima.
    S = 0.0f;
    E = 0.0f;
    M = 1.0f;
    D = 0.0f;
    B = 0.0f;
    A = 0.0f;
    lookColour[0] = lookColour[1] = lookColour[2] = 0.0f;
    float tint[4] = {0.0f, 0.0f, 0.0f, 0.0f};
    int counted = 0;
    for (VisualLookEffectTarget& look : looks) {
        // Stepped before the weight test, so looks without a visible effect keep their time
        // current too.
        const float w = StepLook(look);
        look.weight = w;
        if (w <= 0.0f)
            continue;
        const VisualLookData& d = look.data;
        A = std::max(A, w * d.amountA);
        B = std::max(B, w * d.amountB);
        if (d.tint[3] > 0.0f) {
            tint[3] = std::max(tint[3], d.tint[3]) * w;
            for (int k = 0; k < 3; ++k)
                tint[k] = std::max(tint[k], d.tint[k]);
        }
        if (A > 0.0f)
            for (int k = 0; k < 3; ++k)
                lookColour[k] = std::max(lookColour[k], d.colour[k]);
        D = std::max(D, w * d.amountD);
        E = std::max(E, w * d.amountE);
        // Fades the factor in from 1: a product of 0.5 at weight 0.5 multiplies by 0.75.
        M *= (d.product - 1.0f) * w + 1.0f;
        const float m = (d.average - 1.0f) * w + 1.0f;
        // Factors within 0.001 of 1 stay out of the mean so neutral looks do not dilute it: 0.5
        // and 1.0 give 0.5, not 0.75. With none counted the result is 1.
        if (std::fabs(m - 1.0f) > 0.001f) {
            S += m;
            ++counted;
        }
    }
    S = counted > 0 ? S / float(counted) : 1.0f;
    // The base tint is a lower bound for each component, which is why Update stores it before
    // accumulating.
    tintOut = bVector4{std::max(tint[0], baseTint.x), std::max(tint[1], baseTint.y), std::max(tint[2], baseTint.z),
                       std::max(tint[3], baseTint.w)};
}

void VisualTreatmentState::Update(const VisualTreatmentInputs& in)
{
    ++updates;
    baseTint = in.baseTint;

    VisualLookEffectTarget& look0 = looks[0];
    // Position and target both go to 0, so look 0 is cut off instead of fading out.
    if (in.cinematicPlaying || in.gameplayPaused || in.gameFlowState == 3) {
        look0.current = 0.0f;
        look0.target = 0.0f;
    } else {
        const float wanted = in.gameStateFlag ? 1.0f : 0.0f;
        // The weight is still the one from the previous accumulation. Zero means look 0 was not
        // showing, so look 6 is started along with it, on the frame clock chosen before the target
        // is stamped.
        if (in.gameStateFlag && look0.weight == 0.0f) {
            looks[6].realClock = true;
            SetLookTargetValue(6, 1.0f);
        }
        SetLookTargetValue(0, wanted);
    }

    // Modes 1 and 2 skip Accumulate, so looks and flashes are not stepped and the other combined
    // values stay as they were.
    if (mode == 1) {
        F2 = 0.0f;
    } else if (mode == 2) {
        look0.weight = 0.0f;
        F2 = 0.0f;
    } else {
        // Without a perpetrator the heat counts as 0 and the flag as false, whatever the inputs
        // hold.
        Accumulate(in.hasPerpetrator ? in.heat : 0.0f, in.hasPerpetrator && in.heatFlag, in.cinematicPlaying);
    }

    // Boost puts look 1 at full position at once, while its release fades at the look's rate. Set
    // after Accumulate, the change reaches the weight at the next accumulation.
    if (in.boost) {
        looks[1].current = 1.0f;
        looks[1].target = 1.0f;
    } else {
        SetLookTargetValue(1, 0.0f);
    }

    if (crashEnabled && in.gameFlowState == kGameFlowInGame) {
        const float now = GameNow();
        // While the hold lasts the reference follows the clock and crash.w stays 0. Afterwards w
        // climbs by 2 per second: 0.25 s past the hold gives 0.5, and 0.5 s gives 1.
        if (now - crashStartTime < kCrashHoldSeconds)
            crashReferenceTime = now;
        crash.w = std::clamp((now - crashReferenceTime) * 2.0f, 0.0f, 1.0f);
    } else {
        // Leaving game-flow state 6 ends the treatment for good; it takes a new
        // EnableCrashTreatment(true) to start again.
        crashEnabled = false;
        crash = bVector4{0.0f, 0.0f, 0.0f, 0.0f};
    }

    const float w4 = looks[4].weight;
    // With weight 0.5 and factor 0.5 the material value is 0.75, while the object value below
    // depends on the weight alone.
    overlayMaterialValue = std::clamp(1.0f - w4 * looks[4].data.overlayFactor, 0.0f, 1.0f);
    overlayObjectValue = 1.0f - w4;
    if (w4 > 0.0f)
        D -= w4 * D;

    // Indices outside 0 to 8 fall back to 0.
    for (int i = 0; i < 2; ++i)
        cubeIndex[i] = in.cubeIndex[i] >= 0 && in.cubeIndex[i] <= 8 ? in.cubeIndex[i] : 0;
    settingsKey = in.settingsKey;
}

void VisualTreatmentState::ApplyTo(IVisualTreatment& treatment) const
{
    // The loop indexes both arrays with one counter, so their sizes must agree.
    static_assert(IVisualTreatment::kLookLayerCount == kLookCount);
    for (int i = 0; i < kLookCount; ++i)
        treatment.layers[i].intensity = looks[i].weight;
}

namespace {
VisualTreatmentState gTreatmentStates[2];
bool gTreatmentStatesReady = false;
} // namespace

VisualTreatmentState& GetVisualTreatmentState(int n)
{
    // Views are numbered from 1; any number other than 2 yields the first state.
    return gTreatmentStates[n == 2 ? 1 : 0];
}

void UpdateVisualTreatments(const VisualTreatmentInputs& view1, const VisualTreatmentInputs& view2)
{
    // The look collections are read once, on the first call; later changes to them are not picked
    // up here.
    if (!gTreatmentStatesReady) {
        for (VisualTreatmentState& s : gTreatmentStates)
            s.InitLooks();
        gTreatmentStatesReady = true;
    }
    const VisualTreatmentInputs* inputs[2] = {&view1, &view2};
    for (int i = 0; i < 2; ++i) {
        gTreatmentStates[i].Update(*inputs[i]);
        // The state is updated even when its view has no treatment, so its timing carries on.
        if (IVisualTreatment* t = GetVisualTreatment(i + 1))
            gTreatmentStates[i].ApplyTo(*t);
    }
}
