/*
 * Turns wheel physics into tyre sound for driven cars and for traffic. SFXCTL_Wheel is the
 * analysis stage: its UpdateParams derives corner positions, surfaces, slip levels, load shares
 * and bumps from the car's four wheel records. SFXOBJ_Skids reads those results through its Wheel
 * pointer, fills one parameter block per voice and raises landing impacts, while
 * SFXOBJ_TrafficSkids does a simpler job straight from the wheel records. Both skid objects queue
 * the same bank and start their voices in InitSFX. Wheel records run around the car (0 and 1 in
 * front, then 2 behind 1 and 3 behind 0), whereas corners and surface slots go front pair, rear
 * pair, so small index tables translate between them.
 */
#include "game/audio/car/Tyres.h"

#include "game/audio/CarSoundConn.h"
#include "game/audio/CarSoundState.h"
#include "game/audio/MixMapMath.h"
#include "game/audio/QvXSound.h"
#include "game/audio/SFXCTL_3DObjPos.h"
#include "game/audio/ZTAudioCoreWrapper.h"
#include "game/audio/car/BodySounds.h"
#include "game/audio/car/CarAudioAttributes.h"
#include "game/audio/car/Induction.h"
#include "game/audio/collision/CollisionAudio.h"
#include "game/audio/objects/CSTATE_Base.h"
#include "game/audio/objects/DMixIO.h"
#include "game/core/attrib/Database.h"
#include "game/engine/events/PellianHandler.h"
#include "game/engine/events/PellianSystem.h"
#include "game/engine/events/catalogue/CatalogueMessages.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdio>
#include <cstring>

namespace {

constexpr float kMph = 2.236989974975586f;
constexpr float kInches = 39.37009811401367f;
constexpr float kDegrees = 57.295780181884766f;
constexpr float kHalfTrack = 1.2785749f;
// Float thresholds of the surface layout: slip threshold, braking and spin limits, lower and
// upper slip angles (degrees); the surface-effect word.
constexpr uint32_t kSlipThreshold = 268, kBrakeLimit = 272, kSpinLimit = 276, kAngleLow = 280, kAngleHigh = 284;
constexpr uint32_t kSurfFXWord = 212;

// These counters only grow and serve the report; they do not tell how many voices are alive.
int gWheelUpdates = 0;
int gSkidVoices = 0;
int gTrafficSkidVoices = 0;
int gLandings = 0;
float gLastLanding = 0;
char gTyreReport[128];

// Four bytes of a collection's layout at `offset`, or false when the layout is shorter.
bool LayoutWord(const Attrib::Collection* c, uint32_t offset, void* out)
{
    // The layout size is checked against the end of the word, so a read at offset 284 needs a
    // layout of at least 288 bytes.
    if (c == nullptr || c->GetClass() == nullptr || c->GetLayout() == nullptr ||
        c->GetClass()->GetLayoutSize() < offset + 4)
        return false;
    std::memcpy(out, static_cast<const uint8_t*>(c->GetLayout()) + offset, 4);
    return true;
}
// A missing word and a non-finite one both read as 0, so the slip formulas below start from finite
// thresholds.
float LayoutFloat(const Attrib::Collection* c, uint32_t offset)
{
    float v = 0;
    return LayoutWord(c, offset, &v) && std::isfinite(v) ? v : 0.0f;
}

const Attrib::Collection* DefaultSurface()
{
    return Attrib::FindCollection(TyreAudio::kSurfaceClass, Attrib::kDefaultCollectionKey);
}
const Attrib::Collection* SurfaceOf(const QvX_WheelRecord& w)
{
    return w.Surface != nullptr ? w.Surface : DefaultSurface();
}
// Tries the car state first and the traffic state second, which lets the wheel controller and both
// skid objects share one lookup. Null when the state is neither.
QvX_CarState* CarOf(const CSTATE_Base* state)
{
    if (const auto* car = CarStateOf(state))
        return car->Car;
    if (const auto* traffic = TrafficStateOf(state))
        return traffic->Car;
    return nullptr;
}
uint16_t OutOf(const Tabrel::DMixIO* io, int slot) { return io != nullptr ? io->GetOutput(slot) : 0; }
void SetIn(Tabrel::DMixIO* io, int word, int32_t value)
{
    if (io != nullptr)
        io->SetInput(word, value);
}
// A zero divisor gives 0 instead of infinity, so a car without suspension travel reports no rise.
float Ratio(float a, float b) { return b == 0.0f ? 0.0f : a / b; }
// Infinity and NaN become 0, not a bound, because converting them to an integer would be
// undefined.
int32_t Clamp(float v, float lo, float hi) { return std::isfinite(v) ? int32_t(std::clamp(v, lo, hi)) : 0; }
uint32_t Pitch(uint16_t output) { return uint32_t(std::clamp(Sound::CentsToRatio4096(output), 0, 32767)); }
float Length(const bVector3& v) { return std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z); }
// Ticks of 1/4000 s of the sound clock.
uint32_t Now() { return uint32_t(std::max(0.0f, SndBase::RunningTime) * 4000.0f); }

const char* SkidBankName()
{
    const Attrib::Collection* system =
        Attrib::FindCollection(QvXSound::kSoundSystemClass, QvXSound::kSoundSystemCollection);
    // A {name key, name} pair, as the front-end stage queues it.
    return CarAudio::NameKeyText(system, TyreAudio::kSkidBankAttribute, 0);
}

// Queues the skid bank; false when there is none to wait for.
bool QueueSkidBank(SndBase* object)
{
    const char* bank = SkidBankName();
    return bank[0] != '\0' && object->QueueAsset(bank, 9, 4, -1, true) >= 0;
}

template <class T>
AudioMemBase* CreateTyreClass(int flag, const SndTypeInfo* record)
{
    return new (record->name, flag != 0) T(record);
}

} // namespace

int32_t TyreAudio::SurfaceType(const Attrib::Collection* surface)
{
    return CarAudio::Int(surface, kSurfaceAudioType, 0, 0);
}

// ---- the surface-effect list ----

void SurfFXList::Add(uint32_t value)
{
    // When the list is full the newest value replaces the last entry, and the earlier ones stay.
    if (mCount == kMax)
        --mCount;
    mValues[mCount++] = value;
}

// ---- SFXCTL_Wheel ----

SFXCTL_Wheel::SFXCTL_Wheel(const SndTypeInfo* record) : mRecord(record)
{
    // Without a post office (tools, tests) there is nothing to listen to.
    if (Pellian::System::Get() == nullptr)
        return;
    // The handler is bound to this object, so the destructor has to unregister it.
    const Pellian::Handler h = Pellian::Handler::ForMember(this, &SFXCTL_Wheel::OnSurfaceFX, MNotifySurfaceFX::kType, 0, true);
    mHandler = Pellian::Handler::Register(h, TyreAudio::kSurfaceFXPort);
}

SFXCTL_Wheel::~SFXCTL_Wheel()
{
    // The message system may already be gone at shutdown, hence the second test.
    if (Pellian::System::Get() != nullptr)
        Pellian::Handler::Unregister(&mHandler);
}

void SFXCTL_Wheel::OnSurfaceFX(const Pellian::Message& message)
{
    // A message shorter than the expected structure is dropped before its key is read.
    if (message.size < sizeof(MNotifySurfaceFX))
        return;
    uint32_t key = 0;
    std::memcpy(&key, reinterpret_cast<const uint8_t*>(&message) + offsetof(MNotifySurfaceFX, fCollection), 4);
    const Attrib::Collection* c = Attrib::FindCollection(TyreAudio::kSurfaceClass, key);
    uint32_t value = 0;
    if (c != nullptr && LayoutWord(c, kSurfFXWord, &value))
        SurfFX.Add(value);
}

QvX_CarState* SFXCTL_Wheel::Car() const { return CarOf(state); }

void SFXCTL_Wheel::InitSFX()
{
    const Attrib::Collection* surface = DefaultSurface();
    // Fills the previous-frame half as well, so the first update compares against a real starting
    // surface.
    std::fill(std::begin(Surface), std::end(Surface), surface);
    const Attrib::Collection* tuning = Attrib::FindCollection(TyreAudio::kTuningClass, Attrib::kDefaultCollectionKey);
    // At most three thresholds are read; when the attribute lists fewer, the remaining entries
    // keep their earlier values.
    const uint32_t hard = std::min<uint32_t>(3, CarAudio::Length(tuning, TyreAudio::kBumpThresholds));
    for (uint32_t i = 0; i < hard; ++i)
        BumpThresholds[i] = CarAudio::Float(tuning, TyreAudio::kBumpThresholds, i, 0.0f);
    const uint32_t soft = std::min<uint32_t>(3, CarAudio::Length(tuning, TyreAudio::kBumpThresholdsSoft));
    for (uint32_t i = 0; i < soft; ++i)
        BumpThresholdsSoft[i] = CarAudio::Float(tuning, TyreAudio::kBumpThresholdsSoft, i, 0.0f);
    if (const QvX_CarState* car = Car()) {
        // Sound kinds 0 to 2 have their own scale, and any other value shares entry 3.
        const int kind = car->SoundKind >= 0 && car->SoundKind <= 2 ? car->SoundKind : 3;
        SkidScale = CarAudio::Float(tuning, TyreAudio::kSkidScale[kind], 0, 0.0f);
    }
}

// Maps a voice, numbered like the wheels, to its corner; voices 2 and 3 swap because the rear
// corners are stored in the other order. The result points into Corner, which UpdateParams
// rewrites in place. A single voice uses corner 0.
const bVector3* SFXCTL_Wheel::CornerFor(int voice, int voiceCount) const
{
    if (voiceCount <= 1)
        return &Corner[0];
    switch (voice) {
    case 1:
        return &Corner[1];
    case 2:
        return &Corner[3];
    case 3:
        return &Corner[2];
    default:
        return &Corner[0];
    }
}

// Takes corner order, not wheel order: index 2 is the surface under wheel 3. Out-of-range indices
// are clamped.
const Attrib::Collection* SFXCTL_Wheel::WheelSurface(int index) const { return Surface[2 + std::clamp(index, 0, 3)]; }
const Attrib::Collection* SFXCTL_Wheel::PreviousWheelSurface(int index) const
{
    // The previous frame sits 6 entries after the current one, so the wheel slots that start at 2
    // start here at 8.
    return Surface[8 + std::clamp(index, 0, 3)];
}

// The steps build on each other: skids and bumps read the surfaces chosen in step 2, and bumps
// need the compressions from step 5.
void SFXCTL_Wheel::UpdateParams(float)
{
    ++gWheelUpdates;
    QvX_CarState* car = Car();
    if (car == nullptr)
        return;
    const QvX_WheelRecord* w = car->Wheels;

    // 1. Corners.
    const bVector3 p = car->Position();
    if (CornerMode == 1) {
        std::fill(std::begin(Corner), std::end(Corner), p);
    } else {
        const bVector3 f{car->Transform.v0.x, car->Transform.v0.y, car->Transform.v0.z};
        const bVector3 l{car->Transform.v1.x, car->Transform.v1.y, car->Transform.v1.z};
        // Corners lie 3 units ahead of the car's position and 2 behind it, half a track width to
        // either side.
        Corner[0] = p + l * kHalfTrack + f * 3.0f;
        Corner[1] = p - l * kHalfTrack + f * 3.0f;
        Corner[2] = p + l * kHalfTrack - f * 2.0f;
        Corner[3] = p - l * kHalfTrack - f * 2.0f;
    }

    // 2. Surfaces.
    const Attrib::Collection* own[4];
    for (int i = 0; i < 4; ++i)
        own[i] = SurfaceOf(w[i]);
    // A side changes surface only when both its wheels agree; with wheel 0 on one surface and
    // wheel 3 on another, last frame's choice stays. This avoids flicker while a car crosses an
    // edge.
    const Attrib::Collection* left = own[3] == own[0] ? own[0] : Surface[0];
    const Attrib::Collection* right = own[2] == own[1] ? own[1] : Surface[1];
    // The old values must be saved after the side choice has read them and before the lines below
    // overwrite them.
    std::copy(Surface, Surface + 6, Surface + 6);
    const Attrib::Collection* special = Attrib::FindCollection(TyreAudio::kSurfaceClass, TyreAudio::kSurfaceSpecialA);
    auto flagged = [&](int i) { return special != nullptr && (w[i].PrevWheelFlags & 2) != 0; };
    Surface[1] = flagged(1) || flagged(2) ? special : right;
    Surface[0] = flagged(0) || flagged(3) ? special : left;
    static constexpr int kSlotWheel[4] = {0, 1, 3, 2};
    for (int k = 0; k < 4; ++k)
        Surface[2 + k] = flagged(kSlotWheel[k]) ? special : own[kSlotWheel[k]];
    const Attrib::Collection* b = Attrib::FindCollection(TyreAudio::kSurfaceClass, TyreAudio::kSurfaceSpecialB);
    // Uses the wheels' own surfaces, so the override by the special surface does not affect these
    // two inputs.
    SetIn(mixIO, 2, b != nullptr && own[0] == b && own[3] == b ? 32767 : 0);
    SetIn(mixIO, 3, b != nullptr && own[1] == b && own[2] == b ? 32767 : 0);

    // 3. Contact.
    for (int i = 0; i < 4; ++i)
        Contact[i] = w[i].OnGround != 0 ? 1 : 0;
    LeftPairDown = Contact[0] && Contact[3] ? 1 : 0;
    RightPairDown = Contact[1] && Contact[2] ? 1 : 0;

    // 4. Skids.
    float total = 0;
    for (int i = 0; i < 4; ++i)
        total += w[i].WheelValueD;
    // A wheel's load counts from 5% of the total and is full at 33%. One carrying 19% gets t =
    // (0.19 - 0.05) / 0.28 = 0.5, and an even 25% gets about 0.71.
    const float lo = 0.05f * total, span = 0.33f * total - lo;
    static constexpr int kWheelSlot[4] = {2, 3, 5, 4};
    float scaledTotal = 0;
    for (int i = 0; i < 4; ++i) {
        const Attrib::Collection* surface = Surface[kWheelSlot[i]];
        const float load = w[i].WheelValueD;
        const float t = span <= 1e-6f ? 0.0f : std::clamp((load - lo) / span, 0.0f, 1.0f);
        const float s = std::clamp(w[i].WheelValueC, -5.0f, 5.0f);
        const float u = std::clamp(LayoutFloat(surface, kSlipThreshold), -5.0f, 5.0f);
        // Zero up to the slip threshold and 1 from the limit on: threshold 0.2, limit 1.0 and slip
        // 0.6 give 0.5. A limit that does not exceed the threshold gives 0, which also avoids
        // dividing by zero.
        auto weight = [&](float limit) {
            return limit - u > 1e-6f ? std::clamp((std::fabs(s) - u) / (limit - u), 0.0f, 1.0f) : 0.0f;
        };
        float longitudinal;
        // The sign carries the kind of slip. Values from -1 up to 0 give a negative, load-weighted
        // result; everything else is treated as spin and gives a positive one without the load
        // weight.
        if (s >= -1.000001f && s < 0.0f) {
            longitudinal = -weight(LayoutFloat(surface, kBrakeLimit)) * t * 32767.0f;
        } else {
            const float v = weight(LayoutFloat(surface, kSpinLimit));
            longitudinal = v > 0.0f ? v * 32767.0f : 0.0f;
        }
        const float a = std::fabs(w[i].WheelAngleFolded) * kDegrees;
        const float l1 = LayoutFloat(surface, kAngleLow);
        // Keeps the upper angle from falling below the lower one, so the band has no negative
        // width.
        const float l2 = std::max(LayoutFloat(surface, kAngleHigh), l1);
        const float e = l2 - l1 <= 1e-6f ? 0.0f : std::clamp((a - l1) / (l2 - l1), 0.0f, 1.0f);
        // Between the two angles the level climbs towards 8192 along a curve that depends on load:
        // at t = 0.5 the exponent is 1, and the middle of the band gives 2048. Beyond the upper
        // angle load no longer matters and the level runs straight from 8192 to 32767 at 90
        // degrees; with an upper angle of 30, 60 degrees gives about 20479.
        float lateral = 0;
        if (a < l1)
            lateral = 0;
        else if (a < l2)
            lateral = std::pow(e, (1.0f - t) * 2.0f) * t * 8192.0f;
        else
            lateral = 90.0f - l2 > 1e-6f ? (a - l2) / (90.0f - l2) * 24575.0f + 8192.0f : 32767.0f;
        Longitudinal[i] = longitudinal * SkidScale;
        Lateral[i] = lateral * SkidScale;
        Loads[i] = load;
        scaledTotal += load * SkidScale;
    }

    // 5. Load shares and compressions.
    for (int i = 0; i < 4; ++i) {
        // The test covers a car with no load on its wheels, whose shares all become 0.
        LoadShare[i] = scaledTotal > 0.0f ? Loads[i] / scaledTotal * 100.0f : 0.0f;
        Compression[i] = w[i].WheelValueE * kInches;
    }

    // 6. Bumps.
    for (int i = 0; i < 4; ++i) {
        // Cleared on each update, so a level is visible only in the update in which the rise ends.
        BumpLevel[i] = 0;
        const uint8_t bit = uint8_t(1u << i);
        if (Compression[i] > PrevCompression[i]) {
            if ((RisingMask & bit) == 0) {
                RisingMask |= bit;
                // The rise is measured from the last compression before it began, not from the
                // first higher sample.
                RiseStart[i] = PrevCompression[i];
            }
        } else if ((RisingMask & bit) != 0) {
            RisingMask &= uint8_t(~bit);
            // Wheels 0 and 1 use one travel value, wheels 2 and 3 the other. A rise from 1 to 3
            // inches over a travel of 8 is 0.25, and with thresholds of 0.1, 0.2 and 0.4 that is
            // level 2.
            const float travel = i < 2 ? car->TuningValue2 : car->TuningValue3;
            const float rise = Ratio(Compression[i] - RiseStart[i], travel);
            const int32_t type = TyreAudio::SurfaceType(Surface[kWheelSlot[i]]);
            const float* thresholds = type == 1 || type == 2 ? BumpThresholdsSoft : BumpThresholds;
            int16_t level = 0;
            for (int k = 0; k < 3; ++k)
                if (rise > thresholds[k])
                    ++level;
            BumpLevel[i] = level;
        }
        // Has to come last, since both branches above compare against the previous value.
        PrevCompression[i] = Compression[i];
    }
}

// ---- SFXOBJ_Skids ----

int SFXOBJ_Skids::Landings() { return gLandings; }
float SFXOBJ_Skids::LastLandingIntensity() { return gLastLanding; }

// Lists the wheel controller first, then the four position controllers; -1 marks the end.
int SFXOBJ_Skids::GetControllerType(int i)
{
    static constexpr int kTypes[5] = {0, 10, 11, 12, 13};
    return i >= 0 && i < 5 ? kTypes[i] : -1;
}

void SFXOBJ_Skids::AttachController(SndBase* controller)
{
    if (controller == nullptr)
        return;
    const int type = controller->TypeIndex();
    if (type == 0) {
        Wheel = dynamic_cast<SFXCTL_Wheel*>(controller);
    } else if (type >= 10 && type <= 13) {
        Positions[type - 10] = controller;
        auto* position = dynamic_cast<SFXCTL_3DObjPos*>(controller);
        // If the wheel controller is not attached yet the position is left alone, and InitSFX sets
        // it later.
        if (position != nullptr && Wheel != nullptr)
            position->SetPosition(Wheel->CornerFor(type - 10, VoiceCount));
    }
}

void SFXOBJ_Skids::BindState(CSTATE_Base* newState)
{
    SndBase::BindState(newState);
    const QvXSound* sound = QvXSound::Get();
    const ZTAudioCoreWrapper* wrapper = sound != nullptr ? sound->GetWrapper() : nullptr;
    const bool fullRate = wrapper != nullptr && wrapper->OutputSampleRate() == 48000.0f;
    // Two voices are used only in manager slot 1 with an output rate of exactly 48000; everything
    // else gets one. InitSFX must run after this, as it starts that many voices.
    VoiceCount = ManagerSlot() == 1 && fullRate ? 2 : 1;
}

QvX_CarState* SFXOBJ_Skids::Car() const { return CarOf(state); }
const QvXCar* SFXOBJ_Skids::CarState() const { return CarStateOf(state); }
uint16_t SFXOBJ_Skids::Out(int slot) const { return OutOf(mixIO, slot); }

bool SFXOBJ_Skids::AllVoices() const
{
    for (int j = 0; j < VoiceCount; ++j)
        if (!Voices[j].Running())
            return false;
    return VoiceCount > 0;
}

void SFXOBJ_Skids::RequestAssets()
{
    if (!QueueSkidBank(this))
        InitSFX();
}

void SFXOBJ_Skids::InitSFX()
{
    if (Car() == nullptr)
        return;
    SndBase::InitSFX();
    // Releasing first lets InitSFX run again without leaving the earlier voices behind.
    ReleaseAssets();
    // Re-point the position controllers now the voice count is known.
    for (int j = 0; j < 4; ++j)
        if (auto* position = dynamic_cast<SFXCTL_3DObjPos*>(Positions[j]); position != nullptr && Wheel != nullptr)
            position->SetPosition(Wheel->CornerFor(j, VoiceCount));
    // Array index n here lines up with word n + 1 in FillVoice: block[15], block[16] and block[27]
    // are the starting values of words 16, 17 and 28. Words 1, 4, 7 and 10 are not written by
    // FillVoice and keep their full-scale start.
    uint32_t block[kWords] = {};
    block[0] = 32767;
    block[3] = 32767;
    block[6] = 32767;
    block[9] = 32767;
    block[15] = 4096;
    block[16] = 25000;
    block[27] = 1;
    for (int j = 0; j < VoiceCount; ++j)
        if (Voices[j].StartIn(TyreAudio::kEventBlock, "FX_SKID_NG", block, kWords))
            ++gSkidVoices;
    Running = Wheel != nullptr;
}

void SFXOBJ_Skids::ReleaseAssets()
{
    for (Sound::SoundEvent& v : Voices)
        v.Release();
    Running = false;
}

void SFXOBJ_Skids::UpdateParams(float)
{
    if (!AllVoices())
        return;
    for (int i = 0; i < VoiceCount; ++i) {
        // Reads back what FillVoice last stored; the cast restores the sign of words 21 and 22,
        // which were written as unsigned.
        const int32_t w20 = int32_t(Voices[i].Word(20)), w21 = int32_t(Voices[i].Word(21)), w22 = int32_t(Voices[i].Word(22));
        // Negative values, the braking side, give 0, and anything from 1024 up saturates.
        SetIn(mixIO, 0, std::clamp(w21 * 32, 0, 32767));
        const int32_t target1 = std::clamp(w20 * 32, 0, 32767);
        const int32_t in1 = mixIO != nullptr ? mixIO->GetInput(1) : 0;
        // Moves at most 500 per pass towards the target, so a jump from 0 to full scale takes 66
        // passes.
        SetIn(mixIO, 1, in1 + std::clamp(target1 - in1, -500, 500));
        // Maps the signed balance to an unsigned word centred on 16384: -32767 gives 0 and 32767
        // gives full scale.
        const float m = w22 < 0 ? float(32767 - std::abs(w22)) * 0.5f : float(w22) * 0.5f + 16384.0f;
        const int32_t in3 = mixIO != nullptr ? mixIO->GetInput(3) : 0;
        SetIn(mixIO, 3, in3 + std::clamp(int32_t(m) - in3, -3000, 3000));
    }
    SetIn(mixIO, 4, state != nullptr ? state->stateIndex : 0);
    const QvX_CarState* car = Car();
    const float steering = car != nullptr ? std::fabs(car->Steering) : 0.0f;
    // Each update takes 40% of the new steering and keeps 60% of the old value. A step from 0 to
    // full lock gives 13106, then 20970.
    SlideSmooth = 0.4f * steering * 32767.0f + 0.6f * SlideSmooth;
    SetIn(mixIO, 5, int32_t(SlideSmooth));
}

void SFXOBJ_Skids::FillVoice(int j, const QvX_CarState& car)
{
    Sound::SoundEvent& v = Voices[j];
    // Voices share these mixer outputs in pairs, so voices 0 and 1 both read the first of each
    // pair.
    const int s = j / 2;
    auto out15 = [this](int slot) { return uint32_t(Out(slot) & 0x7FFF); };
    v.Set(2, out15(4 + s));
    v.Set(3, out15(6 + s));
    v.Set(5, out15(12 + s));
    v.Set(6, out15(14 + s));
    v.Set(8, out15(8 + s));
    v.Set(9, out15(10 + s));
    v.Set(11, out15(16 + s));
    v.Set(12, out15(18 + s));
    v.Set(13, out15(28));
    v.Set(14, out15(29));
    const QvXCar* cs = CarState();
    // With two voices, camera views other than 0 and 1 read outputs 2 and 3 in place of 0 and 1.
    const int base = VoiceCount == 2 && cs != nullptr && cs->DrivingCameraView != 0 && cs->DrivingCameraView != 1 ? 2 : 0;
    v.Set(15, Out(base + j));
    v.Set(16, Pitch(Out(20 + j)));
    v.Set(17, std::min<uint32_t>(out15(24 + s), 25000));
    v.Set(18, out15(26 + s));
    // Speed in hundredths of a mile per hour, capped at 200 mph; 50 mph is sent as 5000.
    v.Set(19, uint32_t(Clamp(Length(car.Velocity) * kMph * 100.0f, 0.0f, 20000.0f)));

    const SFXCTL_Wheel& wc = *Wheel;
    float lateral = 0, longitudinal = 0, balance = 0;
    // Keeps the sign: a maximum of 3000 and a minimum of -8000 give -8000.
    auto larger = [](float a, float b) { return a > -b ? a : b; }; // the larger magnitude of a max and a min
    if (VoiceCount == 4) {
        balance = (wc.LoadShare[j] - 25.0f) * 0.04f * 32767.0f;
        lateral = std::clamp(wc.Lateral[j], 0.0f, 65534.0f);
        longitudinal = wc.Longitudinal[j];
    } else if (VoiceCount == 2) {
        // Voice 0 covers wheels 0 and 3, voice 1 wheels 1 and 2. Shares adding up to 60 give a
        // balance of (60 - 50) * 0.02 * 32767, about 6553; a lone voice keeps a balance of 0.
        const int a = j == 0 ? 0 : 1, b = j == 0 ? 3 : 2;
        balance = (wc.LoadShare[a] + wc.LoadShare[b] - 50.0f) * 0.02f * 32767.0f;
        lateral = std::max(wc.Lateral[a], wc.Lateral[b]);
        longitudinal = larger(std::max(wc.Longitudinal[a], wc.Longitudinal[b]), std::min(wc.Longitudinal[a], wc.Longitudinal[b]));
    } else {
        lateral = *std::max_element(wc.Lateral, wc.Lateral + 4);
        longitudinal = larger(*std::max_element(wc.Longitudinal, wc.Longitudinal + 4),
                              *std::min_element(wc.Longitudinal, wc.Longitudinal + 4));
    }
    v.Set(20, uint32_t(Clamp(lateral, 0.0f, 65534.0f)));
    v.Set(21, uint32_t(Clamp(longitudinal, -32767.0f, 32767.0f)));
    v.Set(22, uint32_t(Clamp(balance, -32767.0f, 32767.0f)));

    static constexpr int kVoiceSlot[4] = {2, 3, 5, 4};
    int32_t type = 0;
    if (car.Wheels[j].OnGround != 0) {
        // One voice has to stand for both sides, so the higher surface type of the two wins.
        if (VoiceCount == 1)
            type = std::max(TyreAudio::SurfaceType(wc.Surface[0]), TyreAudio::SurfaceType(wc.Surface[1]));
        else if (VoiceCount == 2)
            type = TyreAudio::SurfaceType(wc.Surface[j]);
        else
            type = TyreAudio::SurfaceType(wc.Surface[kVoiceSlot[j]]);
    }
    v.Set(23, uint32_t(std::clamp(type, 0, 12)));
    v.Set(24, car.Gear == 0 ? 1u : 0u);
    v.Set(25, car.Handbrake > 0.1f ? 1u : 0u);
    v.Set(26, car.ChassisFlag ? 1u : 0u);
    v.Set(27, uint32_t(Clamp(car.Brake * 32767.0f, 0.0f, 32767.0f)));
    v.Set(28, 1);
    // Comes after all the words are set, so one notification covers the complete block.
    v.Notify();
}

void SFXOBJ_Skids::ProcessUpdate()
{
    QvX_CarState* car = Car();
    // Running may be set although a voice failed to start, so the voices are tested as well.
    if (!Running || car == nullptr || Wheel == nullptr || !AllVoices())
        return;
    // 1. Landing.
    bool grounded = false;
    for (const QvX_WheelRecord& w : car->Wheels)
        grounded = grounded || w.OnGround != 0;
    const uint32_t now = Now();
    // Time since the last update with a wheel down, which is why LastGroundTime may only be
    // renewed after this has been read.
    const float airborne = float(now - LastGroundTime) * 0.00025f;
    if (grounded) {
        if (airborne > 0.25f) {
            Sound::AudioEventParams p;
            p.Position = car->Position();
            p.Direction = bVector3{car->Transform.v2.x, car->Transform.v2.y, car->Transform.v2.z};
            // Air time of 0.25 s maps to 0 and 1 s or more to 1; 0.625 s gives 0.5. Shorter hops
            // raise no event.
            p.Intensity = (std::min(airborne, 1.0f) - 0.25f) / 0.75f;
            p.Attributes.SetKeys(TyreAudio::kLandingClass, TyreAudio::kLandingCollection);
            p.ObjectKeyA = car->Key;
            ++gLandings;
            gLastLanding = p.Intensity;
            // Impacts belong to the collision states; anything handed back is not kept.
            if (Sound::AudioEvent* e = Sound::AudioEvent::Create(p))
                e->Release();
        }
        LastGroundTime = now;
    }
    // 2-3. The blocks.
    for (int j = 0; j < VoiceCount; ++j)
        FillVoice(j, *car);
}

// ---- SFXOBJ_TrafficSkids ----

QvX_CarState* SFXOBJ_TrafficSkids::Car() const { return CarOf(state); }
uint16_t SFXOBJ_TrafficSkids::Out(int slot) const { return OutOf(mixIO, slot); }

void SFXOBJ_TrafficSkids::RequestAssets()
{
    if (!QueueSkidBank(this))
        InitSFX();
}

void SFXOBJ_TrafficSkids::InitSFX()
{
    SndBase::InitSFX();
    // The first nine values line up with words 1 to 9 set in ProcessUpdate; the tenth is given
    // here only.
    const uint32_t block[kWords] = {32767, 0, 0, 0, 4095, 25000, 0, 0, 0, 1};
    if (Voice.StartIn(TyreAudio::kEventBlock, "FX_Skid_Traffic", block, kWords))
        ++gTrafficSkidVoices;
}

void SFXOBJ_TrafficSkids::UpdateParams(float)
{
    if (state == nullptr || state->attached == 0)
        return;
    SetIn(mixIO, 0, 0);
    SetIn(mixIO, 1, state->stateIndex);
}

void SFXOBJ_TrafficSkids::ProcessUpdate()
{
    const QvX_CarState* car = Car();
    if (state == nullptr || state->attached == 0 || car == nullptr || !Voice.Running())
        return;
    float slide = 0;
    int counts[13] = {};
    bool any = false;
    for (const QvX_WheelRecord& w : car->Wheels) {
        // Wheels in the air add neither slide nor surface, so an airborne car sends 0 for both.
        if (w.OnGround == 0)
            continue;
        any = true;
        slide = std::max(slide, std::fabs(w.WheelValueB));
        const int32_t type = TyreAudio::SurfaceType(SurfaceOf(w));
        if (type >= 0 && type < 13)
            ++counts[type];
    }
    int dominant = 0;
    if (any)
        for (int t = 1; t < 13; ++t)
            if (counts[t] > counts[dominant])
                dominant = t;
    // Saturates at a slide of about 82, where 400 times the value reaches 32767.
    Slide = Clamp(400.0f * slide, 0.0f, 32767.0f);
    // Thirteen types are counted but the voice receives 0 to 10, so 11 and 12 are sent as 10.
    Surface = std::clamp(dominant, 0, 10);
    Voice.Set(1, 32767);
    Voice.Set(2, Out(2) & 0x7FFFu);
    Voice.Set(3, Out(3) & 0x7FFFu);
    Voice.Set(4, Out(0));
    Voice.Set(5, Pitch(Out(4)));
    Voice.Set(6, std::min<uint32_t>(Out(5) & 0x7FFFu, 25000));
    Voice.Set(7, Out(6) & 0x7FFFu);
    Voice.Set(8, uint32_t(Slide));
    Voice.Set(9, uint32_t(Surface));
    Voice.Notify();
}

// ---- registration ----

namespace TyreSound {

SndCreateFunc CreateFor(const char* className)
{
    if (std::strcmp(className, "SFXCTL_Wheel") == 0)
        return &CreateTyreClass<SFXCTL_Wheel>;
    if (std::strcmp(className, "SFXOBJ_Skids") == 0)
        return &CreateTyreClass<SFXOBJ_Skids>;
    if (std::strcmp(className, "SFXOBJ_TrafficSkids") == 0)
        return &CreateTyreClass<SFXOBJ_TrafficSkids>;
    return nullptr;
}

// Returns one shared buffer that the next call overwrites, so copy the text if it has to last.
const char* Describe()
{
    std::snprintf(gTyreReport, sizeof(gTyreReport), "tyres: %d wheel updates, %d skid and %d traffic skid voices, %d landings, %d body voices, %d turbo spools",
                  gWheelUpdates, gSkidVoices, gTrafficSkidVoices, gLandings, BodySound::VoicesStarted(),
                  InductionSound::SpoolCycles());
    return gTyreReport;
}

} // namespace TyreSound
