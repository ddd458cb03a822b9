/*
 * Plays the wind noise, the weather wind, the drive-by whooshes and the nitrous boost and purge.
 * The wind and nitrous objects start a sound event with a block of words, then rewrite those words
 * from mixer outputs in ProcessUpdate. A whoosh plays a splice entry instead, and its state
 * detaches once the splice has ended. Input words carry the other direction, telling the mixer
 * that a whoosh, boost or purge has begun. The speed maps, round-robin counters and totals are
 * shared by all objects of these classes.
 */
#include "game/audio/car/Wind.h"

#include "game/audio/CarSoundConn.h"
#include "game/audio/CarSoundState.h"
#include "game/audio/MixMapMath.h"
#include "game/audio/QvXSound.h"
#include "game/audio/SFXCTL_3DObjPos.h"
#include "game/audio/main/GlobalConditions.h"
#include "game/audio/objects/DMixIO.h"
#include "game/audio/splicer/SpliceManager.h"
#include "game/audio/world/DriveBy.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace {

int gWhooshes = 0;
int gWindVoices = 0;
// Holds the variation to try next for every kind but 12. Families of 2 steps or 3, and of 3
// variations or 6, all advance this one counter.
int gWhooshCounter = 0;
int gCloseCounter = 0; // kind 12 keeps its own round robin

float Length(const bVector3& v) { return std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z); }
// A NaN or infinite value becomes the lower bound, because converting it to an integer would be
// undefined.
int32_t Clamp(float v, float lo, float hi) { return std::isfinite(v) ? int32_t(std::clamp(v, lo, hi)) : int32_t(lo); }
// A ratio of 4096 is the original pitch, so the cap of 16384 allows four times that.
uint32_t Pitch(uint16_t output) { return uint32_t(std::clamp(Sound::CentsToRatio4096(output), 0, 16384)); }
uint16_t Out(const SndBase* o, int slot) { return o->mixIO != nullptr ? o->mixIO->GetOutput(slot) : 0; }
// Levels use the low 15 bits, 0 to 32767. Angles and pitches use all 16 and are read with Out
// instead.
uint32_t Low15(const SndBase* o, int slot) { return Out(o, slot) & 0x7FFFu; }
void SetIn(SndBase* o, int word, int32_t value)
{
    if (o->mixIO != nullptr)
        o->mixIO->SetInput(word, value);
}
const QvX_CarState* CarOf(const SndBase* o)
{
    const auto* s = CarStateOf(o->state);
    return s != nullptr ? s->Car : nullptr;
}
// An object without a car reads 0 mph, so callers need no check of their own.
float SpeedMph(const SndBase* o)
{
    const QvX_CarState* car = CarOf(o);
    return car != nullptr ? Length(car->Velocity) * WindSound::kMph : 0.0f;
}

template <class T>
AudioMemBase* CreateWindClass(int flag, const SndTypeInfo* record)
{
    // The object keeps the record's address, not a copy, so the record must outlive it.
    return new (record->name, flag != 0) T(record);
}

} // namespace

SndLinearMap::SndLinearMap(float outMin, float outMax, float inMin, float inMax)
    : OutMin(outMin), OutMax(outMax), InMin(inMin), InMax(inMax), LastOut(outMin)
{
    // Widens an empty input range to avoid dividing by 0. Near large bounds such as 70 the
    // addition is lost to rounding, which is why the call operator still tests the span.
    if (std::fabs(InMax - InMin) < 1e-6f)
        InMax += 1e-6f;
}

float SndLinearMap::operator()(float x)
{
    LastIn = x;
    const float d = InMax - InMin;
    float u = d != 0.0f ? (x - InMin) / d : 0.0f;
    // Inputs outside the range hold the nearer end value, but a NaN or infinite input gives
    // OutMin.
    u = std::isfinite(u) ? std::clamp(u, 0.0f, 1.0f) : 0.0f;
    LastOut = OutMin + (OutMax - OutMin) * u;
    return LastOut;
}

namespace WindSound {

SndLinearMap& WeatherWindGain()
{
    // One map serves all callers, so LastIn and LastOut describe whichever call came last. At 35
    // mph the gain is 1 - 0.75 * 0.5 = 0.625.
    static SndLinearMap map(1.0f, 0.25f, 0.0f, 70.0f);
    return map;
}
SndLinearMap& WhooshSpeedMap()
{
    static SndLinearMap map(0.0f, 1.0f, 18.0f, 45.0f);
    return map;
}

WhooshFamily FamilyOf(int32_t kind)
{
    // A family covers Steps * Variations entries from First: kind 1 has 57 to 74. Kind 12 reuses
    // 21 to 26, the top speed step of kind 2. Kinds not listed, 3 among them, take 33 to 44.
    switch (kind) {
    case 1: return {57, 3, 6};
    case 2: return {9, 3, 6};
    case 4: return {75, 3, 3};
    case 5:
    case 7: return {84, 2, 3};
    case 6:
    case 10: return {0, 3, 3};
    case 8:
    case 9: return {45, 2, 6};
    case 11: return {27, 2, 3};
    case 12: return {21, 1, 6};
    case 13: return {90, 3, 6};
    case 14: return {108, 3, 6};
    case 15: return {126, 3, 6};
    case 16: return {144, 3, 6};
    case 17: return {162, 3, 6};
    case 18: return {180, 3, 3};
    case 19: return {189, 3, 3};
    default: return {33, 2, 6};
    }
}

int WhooshEntry(const WhooshFamily& f, float e, int variation)
{
    // Entries are grouped by speed step, with the variations side by side. For kind 1, e = 63.5
    // gives int(1.49) = 1, so variation 2 is entry 57 + 2 + 6 = 65. Because e stays below 128, the
    // step stays below Steps.
    return f.First + variation + f.Variations * int(e * float(f.Steps) / 128.0f);
}

int WhooshVolumeOutput(int32_t kind)
{
    // Kinds that share splices, such as 5 and 7, still have separate volume outputs. Outputs 0 and
    // 14 are not used here, since ProcessUpdate reads the angle and pitch from them.
    switch (kind) {
    case 2: return 2;
    case 3: return 8;
    case 4: return 4;
    case 5: return 5;
    case 6: return 6;
    case 7: return 7;
    case 8: return 3;
    case 9: return 16;
    case 10: return 9;
    case 11: return 17;
    case 12: return 10;
    case 18: return 19;
    case 19: return 18;
    default: return 1;
    }
}

// Restarts both rotations at variation 0 and leaves the totals for the run report alone.
void ResetCounters() { gWhooshCounter = gCloseCounter = 0; }
int WhooshesPlayed() { return gWhooshes; }
int WindVoicesStarted() { return gWindVoices; }

SndCreateFunc CreateFor(const char* className)
{
    if (std::strcmp(className, "SFXOBJ_WindNoise") == 0)
        return &CreateWindClass<SFXOBJ_WindNoise>;
    if (std::strcmp(className, "SFXOBJ_WindWeather") == 0)
        return &CreateWindClass<SFXOBJ_WindWeather>;
    if (std::strcmp(className, "SFXObj_WooshNG") == 0)
        return &CreateWindClass<SFXObj_WooshNG>;
    if (std::strcmp(className, "CARSFX_Nitrous") == 0)
        return &CreateWindClass<CARSFX_Nitrous>;
    return nullptr;
}

} // namespace WindSound

// ---- SFXOBJ_WindNoise ----

void SFXOBJ_WindNoise::InitSFX()
{
    if (!IsSoundOn())
        return;
    SndBase::InitSFX();
    QvXSound::SetAllocationLabel("SND: FX_WIND");
    // Word w of the event sits at block[w - 1], while Voice.Set takes w itself.
    uint32_t block[kWords] = {};
    for (int w : {1, 6, 11, 17, 22})
        block[w - 1] = 32767;
    for (int w : {4, 9, 15, 20})
        block[w - 1] = 25000;
    if (Voice.Start("FX_WIND", block, kWords))
        ++gWindVoices;
    // Set even when the voice failed to start, so ProcessUpdate tests the voice as well.
    Running = 1;
}

void SFXOBJ_WindNoise::ProcessUpdate()
{
    if (!Running || !Voice.Running())
        return;
    // Mixer output i feeds the word at position i of this table.
    static constexpr int kLevelWords[7] = {2, 7, 12, 18, 23, 25, 26};
    for (int i = 0; i < 7; ++i)
        Voice.Set(kLevelWords[i], Low15(this, i));
    for (int w : {3, 8, 13, 19, 24})
        Voice.Set(w, 4096);
    // The speed goes in as hundredths of a mph: 60 mph is 6000, and the cap is reached at 200 mph.
    Voice.Set(27, uint32_t(Clamp(SpeedMph(this) * 100.0f, 0.0f, 20000.0f)));
    Voice.Set(28, 0);
    Voice.Set(29, 0);
    const QvX_CarState* car = CarOf(this);
    Voice.Set(30, uint32_t(Clamp((car != nullptr ? car->EngineParam : 0.0f) * 32767.0f, 0.0f, 32767.0f)));
    Voice.Notify();
}

void SFXOBJ_WindNoise::StopAll()
{
    Voice.Release();
    Running = 0;
}

// ---- SFXOBJ_WindWeather ----

void SFXOBJ_WindWeather::InitSFX()
{
    // A second InitSFX keeps the voice that is already running.
    if (!Voice.Running()) {
        QvXSound::SetAllocationLabel("SND: Dresk WindWeather");
        const uint32_t block[2] = {0, 0};
        if (Voice.Start("FX_WIND_Weather", block, 2))
            ++gWindVoices;
    }
    SndBase::InitSFX();
}

void SFXOBJ_WindWeather::UpdateParams(float)
{
    // The gain is kept in a member because ProcessUpdate, not this method, combines it with the
    // mixer level.
    if (Voice.Running())
        WindGain = WindSound::WeatherWindGain()(SpeedMph(this));
}

void SFXOBJ_WindWeather::ProcessUpdate()
{
    if (!Voice.Running())
        return;
    // At 35 mph and full mixer output this is 0.625 * 32767, cut to 20479.
    Voice.Set(1, uint32_t(Clamp(WindGain * float(Low15(this, 0)), 0.0f, 32767.0f)));
    Voice.Notify();
}

// ---- SFXObj_WooshNG ----

SFXObj_WooshNG::~SFXObj_WooshNG() { DestroySet(); }

CSTATE_DriveBy* SFXObj_WooshNG::DriveBy() const { return DriveByStateOf(state); }

void SFXObj_WooshNG::AttachController(SndBase* controller)
{
    // Accepts the type that GetControllerType(0) asks for and ignores the rest.
    if (controller != nullptr && controller->TypeIndex() == 0)
        Position = controller;
}

void SFXObj_WooshNG::DestroySet()
{
    if (Set == nullptr)
        return;
    // The set is stopped before it is deleted, and the pointer is cleared so that the destructor,
    // ReleaseAssets and StopAll can each call this again.
    Set->Destroy();
    delete Set;
    Set = nullptr;
}

void SFXObj_WooshNG::InitSFX()
{
    SndBase::InitSFX();
    CSTATE_DriveBy* d = DriveBy();
    if (d == nullptr)
        return;
    // The position is copied into a member because the controller receives its address, which must
    // stay valid beyond this call.
    WooshPosition = d->Request.Position;
    if (auto* p = dynamic_cast<SFXCTL_3DObjPos*>(Position)) {
        p->SetPosition(&WooshPosition);
        p->SetVelocity(nullptr);
    }
    const float speed = WindSound::WhooshSpeedMap()(d->Request.Speed);
    // The 0.99 limit keeps e at or below 125.73. At 31.5 mph the map gives 0.5 and e is 63.5.
    const float e = std::clamp(speed, 0.0f, 0.99f) * 127.0f;
    const WindSound::WhooshFamily f = WindSound::FamilyOf(d->Request.Kind);
    int& counter = d->Request.Kind == 12 ? gCloseCounter : gWhooshCounter;
    if (d->Request.Kind == 12)
        SetIn(this, 13, 32767);
    // Storing v + 1 keeps the counter between 1 and 6. After variation 4 of a six-way family it is
    // 5, so a three-way family plays 5 % 3 = 2 next.
    const int v = counter % f.Variations;
    counter = v + 1;
    Entry = WindSound::WhooshEntry(f, e, v);
    DestroySet();
    // Bank 0 holds the whooshes the asset manager loaded into the splicer; a set over an empty
    // bank plays nothing and ends at once.
    if (Splicer::SpliceManager::Get() != nullptr) {
        Set = new Splicer::SpliceVoiceSet();
        Set->Play(0, Entry, nullptr);
        // The splice begins at zero volume; ProcessUpdate supplies the real volume, pitch and
        // angle.
        Set->SetAllVoiceParams(0.0f, 0.0f, 0.0f, 0.0f);
        ++gWhooshes;
    }
    // Input 11 marks the start of a whoosh and stays up until the next ProcessUpdate clears it, as
    // does input 13 for kind 12.
    SetIn(this, 11, 32767);
    // Input 12 carries the speed step scaled past the word's range, which leaves it 0.
    SetIn(this, 12, std::clamp(int32_t(e) * 256, 0, 32767) >> 15);
}

void SFXObj_WooshNG::UpdateParams(float)
{
    if (state == nullptr || !state->attached || Set == nullptr)
        return;
    // A finished splice ends the drive-by: the set goes first, then the state is detached.
    if (!Set->IsPlaying()) {
        DestroySet();
        state->Detach();
    }
}

void SFXObj_WooshNG::ProcessUpdate()
{
    SetIn(this, 11, 0);
    SetIn(this, 13, 0);
    CSTATE_DriveBy* d = DriveBy();
    if (d == nullptr || !d->attached || Set == nullptr)
        return;
    // Reading the volume output by kind lets the mixer balance each kind separately. For pitch,
    // 4096 is 1.0; for the angle, 16384 is 90 degrees.
    const float volume = float(Low15(this, WindSound::WhooshVolumeOutput(d->Request.Kind))) / 32767.0f;
    const float pitch = float(Sound::CentsToRatio4096(Out(this, 14))) / 4096.0f;
    const float angle = float(Out(this, 0)) * 360.0f / 65536.0f;
    Set->SetAllVoiceParams5(volume, pitch, angle, SndBase::FrameTime, 0.0f);
}

// ---- CARSFX_Nitrous ----

QvX_CarState* CARSFX_Nitrous::Car() const
{
    const auto* s = CarStateOf(state);
    return s != nullptr ? s->Car : nullptr;
}

void CARSFX_Nitrous::InitSFX() { SndBase::InitSFX(); }

void CARSFX_Nitrous::UpdateParams(float)
{
    QvX_CarState* car = Car();
    if (ManagerSlot() != SM_PLAYER_CAR || !ready || car == nullptr)
        return;
    // Phase remembers the last seen boost value, so the voice starts and stops on its changes
    // rather than on every update.
    if (Phase == 0 && car->ValueBlock[1] != 0) {
        Phase = 1;
        StartBoost();
    } else if (Phase == 1 && car->ValueBlock[1] == 0) {
        StopBoost();
        Phase = 0;
    }
    // A request made while a purge still sounds stays set and is served once ProcessUpdate has
    // released that voice.
    if (car->PurgeRequest && !Purge.Running())
        StartPurge();
}

void CARSFX_Nitrous::StartBoost()
{
    if (!IsSoundOn())
        return;
    // Lets go of an earlier boost that may still be fading out, since one event holds one voice.
    Boost.Release();
    QvXSound::SetAllocationLabel("SND: FX_NITROUS");
    uint32_t block[10] = {};
    block[0] = Low15(this, 1);
    block[1] = 32767;
    block[3] = Out(this, 0);
    block[4] = Pitch(Out(this, 3));
    block[5] = 25000;
    if (Boost.Start("FX_NITROUS", block, 10))
        ++gWindVoices;
    // Raised after the block was filled, so the first level comes from the mix before this input.
    // During a cinematic the input stays 0.
    SetIn(this, 1, Sound::GetGlobalConditions().CinematicPlaying() ? 0 : 32767);
}

void CARSFX_Nitrous::StopBoost()
{
    SetIn(this, 1, 0);
    if (Boost.Running()) {
        // Word 8 asks the voice to end but does not release it; ProcessUpdate releases it when it
        // no longer plays.
        Boost.Set(8, 1);
        Boost.Notify();
    }
}

void CARSFX_Nitrous::StartPurge()
{
    // The request is cleared first, so one request gives one purge even if the voice fails to
    // start.
    if (QvX_CarState* car = Car())
        car->PurgeRequest = false;
    Purge.Release();
    const uint32_t block[8] = {0, 32767, 0, 0, 0, 25000, 0, 0};
    if (Purge.Start("FX_PURGE", block, 8))
        ++gWindVoices;
    SetIn(this, 2, Sound::GetGlobalConditions().CinematicPlaying() ? 0 : 32767);
}

void CARSFX_Nitrous::ProcessUpdate()
{
    if (Boost.Running()) {
        // A cinematic that begins during a boost drops both inputs. Input 1 is raised again by the
        // next StartBoost.
        if (Sound::GetGlobalConditions().CinematicPlaying()) {
            SetIn(this, 1, 0);
            SetIn(this, 2, 0);
        }
        if (Boost.Playing()) {
            Boost.Set(1, Low15(this, 1));
            Boost.Set(4, Out(this, 0));
            Boost.Set(5, Pitch(Out(this, 3)));
            Boost.Set(3, Low15(this, 4));
            Boost.Notify();
        } else {
            // The voice ended by itself or after StopBoost; releasing it frees the event for the
            // next boost.
            Boost.Release();
        }
    }
    if (Purge.Running()) {
        if (Purge.Playing()) {
            Purge.Set(1, Low15(this, 2));
            Purge.Set(4, Out(this, 0));
            Purge.Set(5, 4096);
            Purge.Notify();
        } else {
            Purge.Release();
        }
    }
}

void CARSFX_Nitrous::ReleaseAssets()
{
    Boost.Release();
    Purge.Release();
}
