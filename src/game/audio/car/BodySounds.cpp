/*
 * Plays a car's rolling, body, bog and sputter sounds and supplies random wobble to the mix map.
 * The voice objects share one pattern: controllers are attached, InitSFX starts the sound events,
 * UpdateParams derives state from the car and its wheels, and ProcessUpdate copies mix outputs and
 * that state into the event's words before notifying it. The bog sound differs, starting its voice
 * on a trigger from the engine. State also flows back as mix inputs, where 32767 means on and 0
 * off. CreateFor links class names to the functions that build these objects.
 */
#include "game/audio/car/BodySounds.h"

#include "game/audio/AudioAssetManager.h"
#include "game/audio/CarSoundConn.h"
#include "game/audio/CarSoundState.h"
#include "game/audio/MixMapMath.h"
#include "game/audio/QvXSound.h"
#include "game/audio/SFXCTL_3DObjPos.h"
#include "game/audio/car/CarAudioAttributes.h"
#include "game/audio/car/Engine.h"
#include "game/audio/car/Tyres.h"
#include "game/audio/objects/CSTATE_Base.h"
#include "game/audio/objects/DMixIO.h"
#include "game/core/attrib/Database.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace {

// Metres per second to miles per hour: 10 m/s becomes 22.37 mph, which SpeedWord reports as 2237.
constexpr float kMph = 2.236989974975586f;
constexpr uint32_t kWheelBankAttribute = 0x0663aaf3;

// Running totals since the program started. They only grow, so they do not tell how many voices
// are sounding now.
int gBodyVoices = 0;
int gSputters = 0;
constexpr uint16_t kCarEventBlock = 0x6a16;

// NaN and infinity become 0 rather than a bound, because converting them to an integer is
// undefined. Other values are limited first and then truncated toward zero.
int32_t Clamp(float v, float lo, float hi) { return std::isfinite(v) ? int32_t(std::clamp(v, lo, hi)) : 0; }
// The lower limit matters because a negative ratio would turn into a huge number when cast to
// unsigned.
uint32_t Pitch(uint16_t output) { return uint32_t(std::clamp(Sound::CentsToRatio4096(output), 0, 32767)); }
float Length(const bVector3& v) { return std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z); }
void SetIn(Tabrel::DMixIO* io, int word, int32_t value)
{
    if (io != nullptr)
        io->SetInput(word, value);
}
// |Velocity| in hundredths of mph, 0..20000.
uint32_t SpeedWord(const QvX_CarState& car) { return uint32_t(Clamp(Length(car.Velocity) * kMph * 100.0f, 0.0f, 20000.0f)); }
int32_t TypeOf(const Attrib::Collection* surface)
{
    // A wheel without a surface record is judged by the surface class's default collection.
    return TyreAudio::SurfaceType(surface != nullptr ? surface
                                                     : Attrib::FindCollection(TyreAudio::kSurfaceClass, Attrib::kDefaultCollectionKey));
}

template <class T>
AudioMemBase* CreateBodyClass(int flag, const SndTypeInfo* record)
{
    // The name and the flag go to the class's allocation operator; the constructor receives only
    // the record.
    return new (record->name, flag != 0) T(record);
}

} // namespace

// ---- the shared wheel-voice base ----

int SFXOBJ_WheelVoices::GetControllerType(int i)
{
    // These numbers must agree with the switch in AttachController: 0 is the wheel controller, 8
    // the right position, 9 the left. An index past the end gives -1.
    static constexpr int kTypes[3] = {0, 8, 9};
    return i >= 0 && i < 3 ? kTypes[i] : -1;
}

void SFXOBJ_WheelVoices::AttachController(SndBase* controller)
{
    if (controller == nullptr)
        return;
    switch (controller->TypeIndex()) {
    case 0:
        // A controller of another class leaves Wheel null, and then StartVoices starts nothing and
        // the updates return early.
        Wheel = dynamic_cast<SFXCTL_Wheel*>(controller);
        break;
    case 8:
        RightPosition = controller;
        break;
    case 9:
        LeftPosition = controller;
        break;
    default:
        break;
    }
}

void SFXOBJ_WheelVoices::RequestAssets()
{
    const Attrib::Collection* system =
        Attrib::FindCollection(QvXSound::kSoundSystemClass, QvXSound::kSoundSystemCollection);
    const char* bank = CarAudio::Text(system, kWheelBankAttribute, 0);
    // With no bank named, or when queueing fails, there is no load to wait for, so the voices are
    // set up at once.
    if (bank[0] == '\0' || QueueAsset(bank, 6, 4, -1, true) < 0)
        InitSFX();
}

void SFXOBJ_WheelVoices::ReleaseAssets()
{
    for (Sound::SoundEvent& v : Voices)
        v.Release();
}

void SFXOBJ_WheelVoices::StartVoices(const char* event, const uint32_t* block, int words)
{
    if (Wheel == nullptr)
        return;
    // Wheels 0 and 1 are the front left and right, 2 and 3 the rear right and left; the side and
    // view choices below follow this order.
    if (auto* left = dynamic_cast<SFXCTL_3DObjPos*>(LeftPosition)) {
        left->SetPosition(Wheel->CornerFor(0, 4));
        left->SetVelocity(nullptr);
    }
    if (auto* right = dynamic_cast<SFXCTL_3DObjPos*>(RightPosition)) {
        right->SetPosition(Wheel->CornerFor(1, 4));
        right->SetVelocity(nullptr);
    }
    // Both voices start from the same block. Their differences appear only once ProcessUpdate
    // writes to each.
    for (Sound::SoundEvent& v : Voices)
        if (v.StartIn(TyreAudio::kEventBlock, event, block, words))
            ++gBodyVoices;
}

// Null when either the sound state or the car behind it is absent, so callers test the result
// before use.
QvX_CarState* SFXOBJ_WheelVoices::Car() const
{
    const QvXCar* car = CarState();
    return car != nullptr ? car->Car : nullptr;
}
const QvXCar* SFXOBJ_WheelVoices::CarState() const { return CarStateOf(state); }
// Decides whether the front or the rear wheels are heard. A missing car state counts as a front
// view.
bool SFXOBJ_WheelVoices::FrontView() const
{
    const QvXCar* s = CarState();
    return s == nullptr || s->DrivingCameraView == 0 || s->DrivingCameraView == 1;
}
uint16_t SFXOBJ_WheelVoices::Out(int slot) const { return mixIO != nullptr ? mixIO->GetOutput(slot) : 0; }

// Share of the load on one side, voice 0 being left (wheels 0 and 3) and voice 1 right (1 and 2),
// with an even 50 giving 0. Shares of 35 and 30 add up to 65, so 15 * 0.02 * 32767 gives 9830; a
// sum of 0 gives -32767. Wheel must not be null, which both callers check.
int32_t SFXOBJ_WheelVoices::PairBalance(int voice) const
{
    const float s = voice == 0 ? Wheel->LoadShare[0] + Wheel->LoadShare[3] : Wheel->LoadShare[1] + Wheel->LoadShare[2];
    return Clamp((s - 50.0f) * 0.02f * 32767.0f, -32767.0f, 32767.0f);
}

// ---- SFXOBJ_RollFX ----

void SFXOBJ_RollFX::InitSFX()
{
    SndBase::InitSFX();
    // The starting words line up with the Set calls of ProcessUpdate one number higher: block[8]
    // holds 4096 where Set(9) later writes the pitch, and block[9] holds the 25000 that limits
    // Set(10). Keep the two in step when adding words.
    uint32_t block[kWords] = {};
    block[0] = 32767;
    block[8] = 4096;
    block[9] = 25000;
    StartVoices("FX_ROLL", block, kWords);
}

void SFXOBJ_RollFX::UpdateParams(float)
{
    const QvX_CarState* car = Car();
    if (car == nullptr || Wheel == nullptr)
        return;
    // Surface index i and wheel index i are paired as they are.
    for (int i = 0; i < 4; ++i) {
        const int32_t now = TyreAudio::SurfaceType(Wheel->WheelSurface(i));
        // Wheels in the air or on a surface without a positive type cannot report a change.
        if (now <= 0 || car->Wheels[i].OnGround == 0)
            continue;
        const int32_t before = TyreAudio::SurfaceType(Wheel->PreviousWheelSurface(i));
        // Types 1 and 2 form one group and those from 3 up another. Crossing between the groups
        // counts, as does swapping 1 and 2, but moving from 3 to 7 does not. A previous type of 0
        // counts only when the new type is 3 or more.
        if ((now <= 2 && before > 2) || (now > 2 && before < 3) || (now == 2 && before == 1) || (now == 1 && before == 2))
            SurfaceChange |= 1u << i;
    }
    // Mask 0x9 picks wheels 0 and 3, the left side; 0x6 picks wheels 1 and 2, the right side.
    SetIn(mixIO, 0, (SurfaceChange & 0x9u) != 0 ? 32767 : 0);
    SetIn(mixIO, 1, (SurfaceChange & 0x6u) != 0 ? 32767 : 0);
    bool grounded = false;
    for (const QvX_WheelRecord& w : car->Wheels)
        grounded = grounded || w.OnGround != 0;
    // One wheel touching is enough to keep the surface types; with all of them in the air both
    // become 0.
    if (!grounded) {
        SurfaceTypeA = SurfaceTypeB = 0;
    } else if (FrontView()) {
        SurfaceTypeA = TyreAudio::SurfaceType(Wheel->WheelSurface(0));
        SurfaceTypeB = TyreAudio::SurfaceType(Wheel->WheelSurface(1));
    } else {
        SurfaceTypeA = TyreAudio::SurfaceType(Wheel->WheelSurface(3));
        SurfaceTypeB = TyreAudio::SurfaceType(Wheel->WheelSurface(2));
    }
    // Either side on a type from 3 to 6 is enough to raise input 4.
    auto gravel = [](int32_t t) { return t >= 3 && t <= 6; };
    SetIn(mixIO, 4, gravel(SurfaceTypeA) || gravel(SurfaceTypeB) ? 32767 : 0);
}

void SFXOBJ_RollFX::ProcessUpdate()
{
    const QvX_CarState* car = Car();
    if (car == nullptr || Wheel == nullptr)
        return;
    const uint32_t speed = SpeedWord(*car);
    const bool front = FrontView();
    // Keeps the low 15 bits, so the result lies in 0..32767.
    auto out15 = [this](int slot) { return uint32_t(Out(slot) & 0x7FFF); };
    for (int v = 0; v < 2; ++v) {
        Sound::SoundEvent& e = Voices[v];
        if (!e.Running())
            continue;
        const int32_t type = v == 0 ? SurfaceTypeA : SurfaceTypeB;
        e.Set(1, 32767);
        // Each surface type has its own mix output: type 5 reads slot 17. Types 0 and 1 share slot
        // 13, and the upper limit stops at slot 24, type 12.
        e.Set(2, out15(std::clamp(12 + type, 13, 24)));
        e.Set(3, out15(v == 0 ? 7 : 8));
        e.Set(4, out15(v == 0 ? 9 : 10));
        e.Set(5, out15(v == 0 ? 2 : 3));
        e.Set(6, out15(v == 0 ? 25 : 26));
        e.Set(7, out15(5));
        e.Set(8, Out(v));
        e.Set(9, Pitch(Out(4)));
        e.Set(10, std::min<uint32_t>(out15(11), 25000));
        e.Set(11, out15(12));
        e.Set(12, speed);
        e.Set(13, uint32_t(std::clamp(type, 0, 12)));
        e.Set(14, uint32_t(Clamp(Wheel->Lateral[front ? 0 : 3], 0.0f, 65535.0f)));
        e.Set(15, uint32_t(Clamp(Wheel->Longitudinal[3], -32767.0f, 32767.0f)));
        // A negative balance is passed as its 32-bit two's complement pattern, so the word has to
        // be read back as signed.
        e.Set(16, uint32_t(PairBalance(v)));
        // Numbers the heard wheel: 1 rear left, 2 front left, 3 rear right, 4 front right.
        const int curve = (front ? 2 : 1) + (v == 1 ? 2 : 0);
        e.Set(17, uint32_t(std::clamp(curve, 0, 4)));
        e.Notify();
    }
    for (Sound::SoundEvent& e : Voices)
        e.Notify();
}

// ---- SFXOBJ_BodyFX ----

void SFXOBJ_BodyFX::InitSFX()
{
    SndBase::InitSFX();
    uint32_t block[kWords] = {};
    // The block opens with four groups of six words, one for each of four sound layers.
    // ProcessUpdate repeats that stride, writing the pitches to 4, 10, 16 and 22; the words from
    // 25 on are shared by all groups.
    for (int g = 0; g < 4; ++g) {
        block[g * 6 + 0] = 32767;
        block[g * 6 + 3] = 4096;
        block[g * 6 + 4] = 25000;
    }
    StartVoices("FX_BODY", block, kWords);
}

void SFXOBJ_BodyFX::UpdateParams(float)
{
    const QvX_CarState* car = Car();
    if (car == nullptr || Wheel == nullptr)
        return;
    BumpA = std::max(Wheel->BumpLevel[0], Wheel->BumpLevel[2]);
    BumpB = std::max(Wheel->BumpLevel[1], Wheel->BumpLevel[3]);
    const bool front = FrontView();
    // The wheels heard change with the camera: 0 and 1 in a front view, 3 and 2 otherwise.
    SurfaceTypeA = TypeOf(car->Wheels[front ? 0 : 3].Surface);
    SurfaceTypeB = TypeOf(car->Wheels[front ? 1 : 2].Surface);
}

void SFXOBJ_BodyFX::ProcessUpdate()
{
    const QvX_CarState* car = Car();
    if (car == nullptr || Wheel == nullptr)
        return;
    // Done before the voices are looked at, so the wheel controller's surface effects are cleared
    // even when neither voice is running.
    Wheel->SurfFX.Clear();
    // Change in speed since the previous velocity, not in direction: turning at constant speed
    // gives 0. The factor maps the limit of 10 to the full 32767, so slowing from 20 to 17 gives
    // -9830.
    const float delta = std::clamp(Length(car->Velocity) - Length(car->PrevVelocity), -10.0f, 10.0f);
    const float jolt = delta * 3276.699951171875f;
    const uint32_t speed = SpeedWord(*car);
    const bool front = FrontView();
    auto out15 = [this](int slot) { return uint32_t(Out(slot) & 0x7FFF); };
    for (int v = 0; v < 2; ++v) {
        Sound::SoundEvent& e = Voices[v];
        if (!e.Running())
            continue;
        e.Set(2, out15(v == 0 ? 3 : 4));
        e.Set(3, out15(12));
        e.Set(4, Pitch(Out(17)));
        e.Set(8, out15(v == 0 ? 5 : 6));
        e.Set(9, out15(13));
        e.Set(10, Pitch(Out(18)));
        e.Set(14, out15(v == 0 ? 7 : 8));
        e.Set(15, out15(14));
        e.Set(16, Pitch(Out(19)));
        e.Set(20, out15(v == 0 ? 9 : 10));
        e.Set(21, out15(15));
        e.Set(22, Pitch(Out(20)));
        e.Set(25, Out(v));
        e.Set(26, speed);
        e.Set(27, uint32_t(std::clamp(v == 0 ? SurfaceTypeA : SurfaceTypeB, 0, 12)));
        e.Set(28, 0);
        e.Set(29, uint32_t(Clamp(jolt, -32767.0f, 32767.0f)));
        e.Set(30, uint32_t(std::clamp<int>(v == 0 ? BumpA : BumpB, 0, 3)));
        e.Set(31, uint32_t(Clamp(Wheel->Lateral[front ? 0 : 3], 0.0f, 65535.0f)));
        e.Set(32, uint32_t(Clamp(Wheel->Longitudinal[v == 0 ? 3 : 2], -32767.0f, 32767.0f)));
        e.Set(33, uint32_t(Clamp(car->EngineParam * 32767.0f, 0.0f, 32767.0f)));
        e.Set(34, uint32_t(PairBalance(v)));
        e.Notify();
    }
}

// ---- SFXOBJ_Damage ----

void SFXOBJ_Damage::AttachController(SndBase* controller)
{
    if (controller == nullptr)
        return;
    // The two types tested are the position controller (3) and the engine (1); others are ignored.
    if (controller->TypeIndex() == 3)
        PositionController = controller;
    else if (controller->TypeIndex() == 1)
        Engine = dynamic_cast<SFXCTL_Engine*>(controller);
}

void SFXOBJ_Damage::InitSFX()
{
    SndBase::InitSFX();
    const QvXSound* sound = QvXSound::Get();
    // Off only in game mode 1; without a sound system the object counts as enabled.
    Enabled = sound == nullptr || sound->gameMode != 1;
}

void SFXOBJ_Damage::ProcessUpdate()
{
    if (!Enabled || Engine == nullptr) {
        SetIn(mixIO, 2, 0);
        return;
    }
    const uint16_t level = mixIO != nullptr ? mixIO->GetOutput(0) : 0;
    const uint32_t pitch = Pitch(mixIO != nullptr ? mixIO->GetOutput(7) : 0);
    // Input 2 is raised only in an update that handles a trigger and falls back to 0 in the next
    // one without.
    if ((Engine->Flags & kTrigger) == 0) {
        SetIn(mixIO, 2, 0);
        return;
    }
    // The previous voice is let go first, so a new trigger restarts the sound instead of layering
    // a second one.
    Voice.Release();
    int32_t r = QvXSound::RandomInt(7);
    // Keeps the random variation within 0..6 whatever the generator returns.
    r = r < 1 ? 0 : std::min(r, 6);
    auto out15 = [this](int slot) { return uint32_t((mixIO != nullptr ? mixIO->GetOutput(slot) : 0) & 0x7FFF); };
    const uint32_t block[8] = {32767, out15(5), out15(6), level, pitch, 25000, 0, uint32_t(r)};
    if (Voice.StartIn(0x6a16, "FX_BOG", block, 8)) {
        ++gBodyVoices;
        ++Bogs;
    }
    // The trigger is used up even when the voice failed to start; left set, it would fire again on
    // every update.
    Engine->Flags &= ~kTrigger;
    SetIn(mixIO, 2, 32767);
}

// ---- SFXOBJ_Sputter ----

SFXOBJ_Sputter::SFXOBJ_Sputter(const SndTypeInfo* record) : mRecord(record)
{
    // Both nodes carry this object's address into the callbacks, so the object must stay in place
    // while either is linked.
    mMessageNode.SetMessage(&OnMessage, this);
    mReleaseNode.SetRelease(&OnRelease, this);
}

// Unlinking here keeps a later message or release from calling into a destroyed object.
SFXOBJ_Sputter::~SFXOBJ_Sputter() { StopAll(); }

int SFXOBJ_Sputter::GetControllerType(int i)
{
    // Must agree with AttachController: 17 is the drivetrain, 3 the position, 1 the engine.
    static constexpr int kTypes[3] = {17, 3, 1};
    return i >= 0 && i < 3 ? kTypes[i] : -1;
}

void SFXOBJ_Sputter::AttachController(SndBase* controller)
{
    if (controller == nullptr)
        return;
    switch (controller->TypeIndex()) {
    case 17:
        Drivetrain = controller;
        break;
    case 3:
        PositionController = controller;
        break;
    case 1:
        Engine = dynamic_cast<SFXCTL_Engine*>(controller);
        break;
    default:
        break;
    }
}

QvX_CarState* SFXOBJ_Sputter::Car() const
{
    const QvXCar* car = CarStateOf(state);
    return car != nullptr ? car->Car : nullptr;
}

uint16_t SFXOBJ_Sputter::Out(int slot) const { return mixIO != nullptr ? mixIO->GetOutput(slot) : 0; }

int32_t SFXOBJ_Sputter::SampleNumber(const char* name) { return CarAudio::NumberBeforeExtension(name, 3); }

uint32_t SFXOBJ_Sputter::Level(uint16_t output, int32_t factor)
{
    // A 15-bit fixed-point multiply: 16384 times 16384 shifted down by 15 gives 8192. The product
    // needs 64 bits because a large factor would overflow 32, and from 2^30 on the shifted result
    // would pass 32767, so it is capped. A zero or negative factor gives silence.
    const int64_t product = int64_t(output) * int64_t(factor);
    if (product >= (int64_t(1) << 30))
        return 32767;
    return product <= 0 ? 0u : uint32_t(product >> 15);
}

void SFXOBJ_Sputter::RequestAssets()
{
    const QvXCar* s = CarStateOf(state);
    const Attrib::Collection* exhaust = s != nullptr ? s->ExhaustRecord : nullptr;
    // The exhaust record's first bank is the engine data the engine sound loads itself: queued
    // here as a sample module it would fail that load, so the sputter only reads its number.
    if (exhaust != nullptr)
        SputterNumber = SampleNumber(CarAudio::Text(exhaust, CarAudio::SampleBanksKey(), 0));
    // Nothing is queued, so set-up follows directly. The number has to be read before this call,
    // which puts it into the voice's start block.
    InitSFX();
}

void SFXOBJ_Sputter::InitSFX()
{
    SndBase::InitSFX();
    const QvXCar* s = CarStateOf(state);
    ExhaustRecord = s != nullptr ? s->ExhaustRecord : nullptr;
    if (ExhaustRecord == nullptr)
        return;
    QvXSound::SetAllocationLabel("SND: SFXOBJ_Sputter");
    uint32_t block[kWords] = {};
    block[0] = 32767;
    block[5] = 25000;
    // OnMessage compares the first value of an incoming message with this id to tell its own voice
    // from those of other cars.
    block[11] = id; // the object, by its id
    block[12] = uint32_t(std::clamp(SputterNumber, 0, 200));
    // Without a voice no listener is added, since no message could belong to this object.
    if (!Voice.StartIn(kCarEventBlock, "CAR_Sputter", block, kWords))
        return;
    ++gBodyVoices;
    // No event code links the voice's output message: the object listens for it itself.
    Unlink();
    const Dresk::Key key{"CAR_SputOutput", kCarEventBlock, QvXUlmtManager::EventNameHash("CAR_SputOutput")};
    // Both calls return 0 on success. The flag is set only when the listener is really in place,
    // so Unlink removes just what was added.
    if (Dresk::BindMessage(&mMessage, key) == 0 && Dresk::AddMessageListener(&mMessage, &mMessageNode) == 0)
        mMessageLinked = true;
}

// May be called at any time, linked or not. The release callback can be removed only while the
// voice still has its instance, so this has to run before the voice is released.
void SFXOBJ_Sputter::Unlink()
{
    if (mMessageLinked)
        Dresk::RemoveMessageListener(&mMessage, &mMessageNode);
    if (mReleaseLinked && Voice.Get() != nullptr)
        Dresk::Instance::RemoveReleaseCallback(Voice.Get(), &mReleaseNode);
    mMessageLinked = mReleaseLinked = false;
}

void SFXOBJ_Sputter::OnMessage(const uint32_t* values, void* user)
{
    auto* self = static_cast<SFXOBJ_Sputter*>(user);
    // Only the message of the object's own instance.
    if (values == nullptr || values[0] != self->id || self->Voice.Get() == nullptr)
        return;
    self->SputterFlags |= kMessageReceived;
    self->UpdateMixInputs();
    // The message has arrived: from now on the instance's release ends it.
    Dresk::RemoveMessageListenerUnlocked(&self->mMessage, &self->mMessageNode);
    // Cleared so that Unlink does not remove the listener a second time.
    self->mMessageLinked = false;
    if (!self->mReleaseLinked && Dresk::Instance::AddReleaseCallback(self->Voice.Get(), &self->mReleaseNode) == 0)
        self->mReleaseLinked = true;
}

// Counterpart of OnMessage: lowers the mix input raised there and detaches from the instance
// handed in, the one being released.
void SFXOBJ_Sputter::OnRelease(Dresk::Instance* instance, void* user)
{
    auto* self = static_cast<SFXOBJ_Sputter*>(user);
    self->SputterFlags &= ~kMessageReceived;
    self->UpdateMixInputs();
    if (self->mReleaseLinked)
        Dresk::Instance::RemoveReleaseCallback(instance, &self->mReleaseNode);
    self->mReleaseLinked = false;
}

void SFXOBJ_Sputter::UpdateParams(float)
{
    if (Engine == nullptr)
        return;
    // Three steps, at most one per update: high throttle arms the sputter, its end starts the
    // sputter, and throttle or a stopped engine ends it. Because of the else chain, the end is
    // first tested in the update after the start.
    if ((Engine->Flags & SFXCTL_Engine::kHighThrottle) != 0) {
        SputterFlags |= kArmed;
    } else if ((SputterFlags & kArmed) != 0) {
        SputterFlags = (SputterFlags & ~kArmed) | kSputtering;
        // Longer high throttle gives a stronger sputter: 4 seconds give 13106, and 10 seconds
        // reach 32767. Longer times go beyond that and are cut only in ProcessUpdate. The bounds
        // are the largest floats that fit a 32-bit integer.
        SputterLevel = Clamp(Engine->HighThrottleSeconds / 10.0f * 32767.0f, -2147483520.0f, 2147483520.0f);
        ++gSputters;
    } else if ((SputterFlags & kSputtering) != 0) {
        // The engine is on while it turns above idle.
        const QvX_CarState* car = Car();
        // A missing car state counts as a running engine; otherwise only a speed of exactly 0
        // counts as off.
        const bool engineOn = car == nullptr || car->EngineSpeed != 0.0f;
        if (Engine->Throttle > 0.1f || !engineOn) {
            SputterFlags &= ~kSputtering;
            SputterLevel = 0;
        }
    }
}

// Follows the voice's own message, not the sputtering flag, so the mix reacts to what the voice
// reports.
void SFXOBJ_Sputter::UpdateMixInputs() { SetIn(mixIO, 0, (SputterFlags & kMessageReceived) != 0 ? 32767 : 0); }

void SFXOBJ_Sputter::ProcessUpdate()
{
    if (!Voice.Running() || ExhaustRecord == nullptr)
        return;
    // The level factor: the 32-bit value at its offset of the record's layout, when the layout
    // reaches that far.
    int32_t factor = 0;
    CarAudio::LayoutBytes(ExhaustRecord, kLevelOffset, &factor, 4);
    // The factor starts at 0, so when the layout is too short the level comes out as 0.
    Voice.Set(2, Level(Out(1), factor));
    Voice.Set(3, Out(3));
    Voice.Set(4, Out(0));
    Voice.Set(5, 4096);
    Voice.Set(8, uint32_t(Clamp(Engine != nullptr ? std::trunc(Engine->RpmHz) : 0.0f, 0.0f, 10000.0f)));
    Voice.Set(9, (SputterFlags & kSputtering) != 0 ? 1 : 0);
    Voice.Set(11, uint32_t(std::clamp(SputterLevel, 0, 32767)));
    Voice.Notify();
}

void SFXOBJ_Sputter::StopAll()
{
    // Unlinking comes before the release, so this object's OnRelease does not run for a voice it
    // ends itself; the flags are therefore cleared by hand below.
    Unlink();
    Voice.Release();
    SputterFlags = 0;
    SputterLevel = 0;
}

// ---- SFXCTL_Jitter ----

void SFXCTL_Jitter::InitSFX()
{
    const Attrib::Collection* data = Attrib::FindCollection(kClass, Attrib::kDefaultCollectionKey);
    // The data may list more channels than there is room for; the extra ones are ignored.
    ChannelCount = int32_t(std::min<uint32_t>(kMaxChannels, CarAudio::Length(data, kChannels)));
    // Each record is {centre, range, step, scale}, read whole.
    for (int i = 0; i < ChannelCount; ++i) {
        const void* rec = CarAudio::Bytes(data, kChannels, uint32_t(i), 16);
        Channel& c = Channels[i];
        // Used when a record cannot be read: centre 0, range 1, step 0.1, scale 1.
        float v[4] = {0, 1.0f, 0.1f, 1.0f};
        if (rec != nullptr)
            std::memcpy(v, rec, sizeof v);
        c.centre = v[0];
        c.range = v[1];
        c.step = v[2];
        c.scale = v[3];
        c.value = c.centre;
        c.velocity = 0;
    }
}

// A random walk around the centre in which r, around 1, nudges the velocity rather than the value.
// With centre 100, range 10, step 4 and r at 2 each time, the value goes 104, 108, then 112, which
// is past 110 and is reflected to 108 with the velocity turned to -4.
int32_t SFXCTL_Jitter::Step(int i, float r)
{
    Channel& c = Channels[std::clamp(i, 0, kMaxChannels - 1)];
    c.velocity = std::clamp(c.velocity + c.step * (r - 1.0f), -std::fabs(c.step), std::fabs(c.step));
    c.value += c.velocity;
    const float top = c.centre + c.range, bottom = c.centre - c.range;
    if (c.value > top) {
        c.value = top - (c.value - top);
        c.velocity = -c.velocity;
    } else if (c.value < bottom) {
        c.value = bottom + (bottom - c.value);
        c.velocity = -c.velocity;
    }
    // One reflection can still overshoot when the step is large against the range. Taking min and
    // max keeps the bounds in order for a negative range, as std::clamp requires.
    c.value = std::clamp(c.value, std::min(bottom, top), std::max(bottom, top));
    // Scales only the output's distance from the centre; the walk itself keeps its unscaled value.
    // At 108 around 100, a scale of 0.5 gives 104. A scale above 1 can leave the range, so the
    // result is limited again.
    float out = (c.value - c.centre) * c.scale + c.centre;
    out = std::clamp(out, std::min(bottom, top), std::max(bottom, top));
    return Clamp(out, 0.0f, 32767.0f);
}

void SFXCTL_Jitter::UpdateParams(float)
{
    // Channel i feeds mix input i. The random span of 2 becomes -1 to 1 once Step subtracts 1, so
    // the nudges go both ways.
    for (int i = 0; i < ChannelCount; ++i)
        SetIn(mixIO, i, Step(i, QvXSound::RandomFloat(2.0f)));
}

// ---- registration ----

namespace BodySound {

// The match is exact and case-sensitive, and className must not be null. Null is returned for a
// class that is not built here, so the caller has to test the result.
SndCreateFunc CreateFor(const char* className)
{
    if (std::strcmp(className, "SFXOBJ_RollFX") == 0)
        return &CreateBodyClass<SFXOBJ_RollFX>;
    if (std::strcmp(className, "SFXOBJ_BodyFX") == 0)
        return &CreateBodyClass<SFXOBJ_BodyFX>;
    if (std::strcmp(className, "SFXOBJ_Damage") == 0)
        return &CreateBodyClass<SFXOBJ_Damage>;
    if (std::strcmp(className, "SFXCTL_Jitter") == 0)
        return &CreateBodyClass<SFXCTL_Jitter>;
    if (std::strcmp(className, "SFXOBJ_Sputter") == 0)
        return &CreateBodyClass<SFXOBJ_Sputter>;
    return nullptr;
}

int VoicesStarted() { return gBodyVoices; }
// Counts sputter phases begun, whether or not a voice was running to play them.
int Sputters() { return gSputters; }

} // namespace BodySound
