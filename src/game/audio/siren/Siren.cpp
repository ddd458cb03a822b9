/*
 * Gives a limited set of siren states to qualifying cars and drives one FX_Siren sound event for
 * each. The manager's update advances a clock shared by all sirens, then Select retires and
 * attaches sirens and counts their patterns, and the base update follows. For each siren, the
 * controller feeds car and listener data to its pattern logic and writes mix inputs, while the
 * sound object turns mix outputs and the current pattern into the event's parameter words. Script
 * messages reach the manager and controllers through handlers bound to them, which only store
 * targets, times or flags for later updates. World facts come through one replaceable source,
 * which with the clock and run counters is file-wide state.
 */
#include "game/audio/siren/Siren.h"

#include "game/audio/CarSoundConn.h"
#include "game/audio/MixMapMath.h"
#include "game/audio/QvXSound.h"
#include "game/audio/SFXCTL_3DObjPos.h"
#include "game/audio/SoundListener.h"
#include "game/audio/main/GlobalConditions.h"
#include "game/audio/objects/DMixIO.h"
#include "game/core/UCrc32.h"
#include "game/core/math/bRandom.h"
#include "game/engine/events/PellianHandler.h"
#include "game/engine/events/PellianMessage.h"
#include "game/engine/events/PellianSystem.h"
#include "game/engine/events/PortMessageTypes.h"
#include "game/gameplay/public/IGameplay.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <type_traits>
#include <typeinfo>

namespace {

SirenSource gBuiltInSirenSource;
// Never null: SetSource puts the built-in source back when given null, so callers of GetSource
// need no check.
SirenSource* gSirenSource = &gBuiltInSirenSource;
// Time is summed here in seconds and the tick clock derived from the total. Adding ticks frame by
// frame would lose the fractions: a 0.0001 s step is 0.4 tick and would add nothing.
double gSirenSeconds = 0.0;
uint32_t gSirenClock = 0;
int gSirensAttached = 0;
int gSirensAtOnce = 0;
// Adds one for each sounding siren per Select, so two sirens sounding through one pass add 2.
int gSirenFramesSounding = 0;
int gSirenEvents = 0;

constexpr uint32_t kNotifyPickUp = UCrc32::Constant("MNotifyPickUp");
constexpr uint32_t kNotifyDropOff = UCrc32::Constant("MNotifyDropOff");
constexpr uint32_t kCivilianHit = UCrc32::Constant("MCivi2CopCollision");
constexpr uint32_t kPlayStartPort = UCrc32::Constant("PlayStart");
// Speech events after which the siren changes pattern.
constexpr int32_t kSirenSpeechEvents[] = {64, 222, 376};
constexpr uint32_t kClockTicksPerSecond = 4000;

float Length(const bVector3& v) { return std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z); }
float DistanceSquare(const bVector3& a, const bVector3& b)
{
    const float dx = a.x - b.x, dy = a.y - b.y, dz = a.z - b.z;
    return dx * dx + dy * dy + dz * dz;
}

// The word after the 16-byte header of a 20-byte script message (its one field).
bool MessageWord(const Pellian::Message& message, uint32_t* value)
{
    // The size includes the header, so a message needs at least 20 bytes here; a shorter one
    // leaves the value untouched.
    if (message.size < sizeof(Pellian::Message) + 4)
        return false;
    std::memcpy(value, reinterpret_cast<const uint8_t*>(&message) + sizeof(Pellian::Message), 4);
    return true;
}

AudioMemBase* CreateSirenState(int flag, const SndTypeInfo* record)
{
    return new (record->name, flag != 0) CSTATE_Siren(record);
}
AudioMemBase* CreateSirenObject(int flag, const SndTypeInfo* record)
{
    return new (record->name, flag != 0) SFXOBJ_Siren(record);
}
AudioMemBase* CreateSirenController(int flag, const SndTypeInfo* record)
{
    return new (record->name, flag != 0) SFXCTL_Siren(record);
}

// `p` as a T when its dynamic type is T, else null. T is final, so this is what a dynamic_cast
// gives, found by one comparison of type identities instead of the cast's walk over the bases
// (the frame asks a few dozen times).
template <class T, class B>
T* Exactly(B* p)
{
    static_assert(std::is_final_v<T>, "a class something derives from needs the cast");
    // The null test must come first, because typeid on a dereferenced null pointer to a
    // polymorphic type throws std::bad_typeid.
    return p != nullptr && typeid(*p) == typeid(T) ? static_cast<T*>(p) : nullptr;
}

CSTATEMGR_Siren* SirenManagerOf(const SndBase* node)
{
    return node != nullptr && node->state != nullptr ? Exactly<CSTATEMGR_Siren>(node->state->manager) : nullptr;
}

int AttachedSirens(const CSTATEMGR_Base* manager)
{
    int n = 0;
    if (manager != nullptr)
        for (const CSTATE_Base* s = manager->states; s != nullptr; s = s->next)
            n += s->attached != 0;
    return n;
}

} // namespace

// Writes the type only when it returns true, so a caller's preset value survives when there is no
// race status.
bool SirenSource::RaceType(int* type)
{
    IRaceStatus* status = Seam<IGameplay>::Get().RaceStatus();
    if (status == nullptr)
        return false;
    *type = status->GetRaceType();
    return true;
}

// ---- the state ----

void CSTATE_Siren::Attach(void* newOwner)
{
    // The void pointer must have started as a QvX_CarState pointer, as the one Select passes does.
    // Car is set before the base attach, so code reached from there already finds it.
    Car = static_cast<QvX_CarState*>(newOwner);
    CSTATE_Base::Attach(newOwner);
}

void CSTATE_Siren::Detach()
{
    // Cleared before the base detach: from here on the controller's Car() gives null, Destroyed()
    // answers true and UpdateParams returns early.
    Car = nullptr;
    CSTATE_Base::Detach();
}

// Walks this state's controller list. The result can be null even with a siren controller present,
// since its logic exists only between InitSFX and StopAll.
Sound::SirenLogic* CSTATE_Siren::Logic() const
{
    // Only a controller of the siren's type index can be the siren: the others are passed over by
    // their id, without comparing type identities (a mismatch compares the class names).
    for (SndBase* c = controllers; c != nullptr; c = c->next)
        if (c->TypeIndex() == SFXCTL_Siren::kTypeIndex)
            if (auto* siren = Exactly<SFXCTL_Siren>(c))
                return siren->Logic();
    return nullptr;
}

// ---- the manager ----

CSTATEMGR_Siren::~CSTATEMGR_Siren()
{
    // The handlers are bound to this manager, so they must be gone before it is; without a message
    // system there is nothing to take them from.
    if (Pellian::System::Get() != nullptr) {
        Pellian::Handler::Unregister(&mPickUpHandler);
        Pellian::Handler::Unregister(&mDropOffHandler);
    }
}

void CSTATEMGR_Siren::Start(int)
{
    // States are created on the first start only; a later start reuses them instead of adding
    // another set.
    if (stateCount == 0)
        for (int i = 0; i < kMaxSirens; ++i)
            if (CSTATE_Base* s = CreateState(0))
                s->Init(kObjectMask);
    if (Pellian::System::Get() != nullptr) {
        // Dropping the old registrations first keeps a repeated start from leaving two handlers
        // for one message.
        Pellian::Handler::Unregister(&mPickUpHandler);
        Pellian::Handler::Unregister(&mDropOffHandler);
        mPickUpHandler = Pellian::Handler::Register(
            Pellian::Handler::ForMember(this, &CSTATEMGR_Siren::OnPickUp, kNotifyPickUp, 0, true), kGameplayPort);
        mDropOffHandler = Pellian::Handler::Register(
            Pellian::Handler::ForMember(this, &CSTATEMGR_Siren::OnDropOff, kNotifyDropOff, 0, true), kGameplayPort);
    }
    // Gates only the base update; Update runs the clock and Select whatever this holds.
    active = 1;
}

void CSTATEMGR_Siren::OnPickUp(const Pellian::Message& message)
{
    uint32_t player = 0;
    int32_t handle = -1;
    if (!MessageWord(message, &player) || !SirenSound::GetSource().PlayerHandle(player, &handle))
        handle = -1;
    // The object whose distance the sirens measure in a cops-and-robbers race. A short message or
    // an unknown player gives -1, no target, for which UpdateParams reports a distance of 65535.
    TargetHandle = handle;
}

void CSTATEMGR_Siren::OnDropOff(const Pellian::Message& message)
{
    uint32_t player = 0;
    int32_t handle = -1;
    if (MessageWord(message, &player))
        SirenSound::GetSource().PlayerHandle(player, &handle);
    TargetHandle = -1;
}

// Takes one flag at a time, since the switch compares the whole value. Select stores the counts in
// one go, so sirens asking between two passes get the same figures whatever order they update in.
int CSTATEMGR_Siren::Count(uint16_t flag) const
{
    switch (flag) {
    case Sound::SirenLogic::kPriority: return PriorityCount;
    case Sound::SirenLogic::kYelp: return YelpCount;
    case Sound::SirenLogic::kWail: return WailCount;
    default: return 0;
    }
}

// Runs in a fixed order: gather candidates, retire sirens, attach new ones, then count. Retiring
// comes first so that a state freed in this pass can serve a new car in the same pass.
void CSTATEMGR_Siren::Select()
{
    SirenSource& source = SirenSound::GetSource();
    int raceType = -1;
    // With no race status the type stays -1 and the ordinary rules apply.
    CopsAndRobbers = source.RaceType(&raceType) && raceType == kCopsAndRobbersRace ? 1 : 0;

    // The first six qualifying cars, in the order of the car-state list.
    QvX_CarState* candidates[kMaxSirens] = {};
    bool taken[kMaxSirens] = {};
    int count = 0;
    // Stops once the array is full, so list order decides. A car that already has a siren but now
    // stands behind six other qualifying cars is no longer a candidate and loses it, unless its
    // logic is already shutting down.
    for (int i = 0; i < CarSoundLists::CarCount() && count < kMaxSirens; ++i) {
        QvX_CarState* car = CarSoundLists::Car(i);
        if (car == nullptr || !car->Serviced)
            continue;
        bool qualifies;
        // Outside cops-and-robbers only kind 2 qualifies. In it, any kind but 0 and 1 does, and
        // those two qualify only while the source says their owner is on a chase lap. Kind 3, for
        // example, gets a siren only in cops-and-robbers.
        if (!CopsAndRobbers)
            qualifies = car->SoundKind == 2;
        else if (car->SoundKind != 0 && car->SoundKind != 1)
            qualifies = true;
        else
            qualifies = source.RacerOnChaseLap(car->Owner);
        if (qualifies)
            candidates[count++] = car;
    }

    // Retiring.
    for (CSTATE_Base* s = states; s != nullptr; s = s->next) {
        auto* siren = Exactly<CSTATE_Siren>(s);
        if (siren == nullptr || !siren->attached)
            continue;
        bool keeps = false;
        for (int c = 0; c < count && !keeps; ++c)
            if (siren->Car != nullptr && candidates[c]->Owner == siren->Car->Owner) {
                // Marks the candidate as served, so the attaching loop doesn't give the same car a
                // second siren.
                taken[c] = true;
                keeps = true;
            }
        const Sound::SirenLogic* logic = siren->Logic();
        const uint16_t flags = logic != nullptr ? logic->Flags() : 0;
        // A siren whose car no longer qualifies may still play out its shut-down; it holds its
        // state until the logic reports finished. Without a logic the flags are 0 and such a siren
        // is detached at once.
        const bool endingRun = (flags & (Sound::SirenLogic::kShutDown | Sound::SirenLogic::kFinished)) != 0;
        if (keeps || endingRun) {
            // Applies to a car that still qualifies too. Its candidate stays marked as taken, so
            // it gets a fresh siren in the next pass at the earliest, not in this one.
            if ((flags & Sound::SirenLogic::kFinished) != 0)
                siren->Detach();
        } else {
            siren->Detach();
        }
    }

    // Attaching.
    for (int c = 0; c < count; ++c) {
        if (taken[c])
            continue;
        CSTATE_Base* free = GetFreeState(candidates[c]);
        // Sirens playing out their shut-down still occupy states. With four kept and two shutting
        // down, a new candidate finds none free and is considered again in the next pass.
        if (free == nullptr)
            break;
        taken[c] = true;
        free->Attach(candidates[c]);
        ++gSirensAttached;
    }

    // The pattern counts the logics read next frame, and the sirens sounding (one look-up of each
    // attached siren's logic for both).
    int priority = 0, yelp = 0, wail = 0;
    int attached = 0;
    for (CSTATE_Base* s = states; s != nullptr; s = s->next) {
        auto* siren = Exactly<CSTATE_Siren>(s);
        if (siren == nullptr || !siren->attached)
            continue;
        ++attached;
        const Sound::SirenLogic* logic = siren->Logic();
        if (logic == nullptr)
            continue;
        // Each comparison adds 0 or 1, and a logic with several of these flags set counts in each
        // tally.
        priority += (logic->Flags() & Sound::SirenLogic::kPriority) != 0;
        yelp += (logic->Flags() & Sound::SirenLogic::kYelp) != 0;
        wail += (logic->Flags() & Sound::SirenLogic::kWail) != 0;
        gSirenFramesSounding += logic->Pattern() != Sound::SirenLogic::kOff;
    }
    gSirensAtOnce = std::max(gSirensAtOnce, attached);
    PriorityCount = uint8_t(priority);
    YelpCount = uint8_t(yelp);
    WailCount = uint8_t(wail);
}

void CSTATEMGR_Siren::Update(float dt)
{
    // While the game state blocks sound the step is 0, so siren time stands still and timed
    // patterns resume where they were. The clock moves before Select and the base update so that
    // both see this frame's time.
    SirenSound::AdvanceClock(QvXSound::IsBlockedByGameState() ? 0.0f : dt);
    Select();
    if (active)
        CSTATEMGR_Base::Update(dt);
}

// ---- the controller ----

SFXCTL_Siren::SFXCTL_Siren(const SndTypeInfo* record) : mRecord(record)
{
    // Without a message system the controller still works, only without reactions to hits and
    // speech.
    if (Pellian::System::Get() == nullptr)
        return;
    mHandlers[0] = Pellian::Handler::Register(
        Pellian::Handler::ForMember(this, &SFXCTL_Siren::OnCivilianHit, kCivilianHit, 0, true),
        CSTATEMGR_Siren::kGameplayPort);
    // The same message type is registered on two ports, and the port alone decides the meaning:
    // PlayStart leads to OnSpeechStarted, the gameplay port to OnSpeechMissing.
    mHandlers[1] = Pellian::Handler::Register(
        Pellian::Handler::ForMember(this, &SFXCTL_Siren::OnSpeechStarted, MNotifySpeechStatus::kType, 0, true),
        kPlayStartPort);
    mHandlers[2] = Pellian::Handler::Register(
        Pellian::Handler::ForMember(this, &SFXCTL_Siren::OnSpeechMissing, MNotifySpeechStatus::kType, 0, true),
        CSTATEMGR_Siren::kGameplayPort);
}

SFXCTL_Siren::~SFXCTL_Siren()
{
    if (Pellian::System::Get() != nullptr)
        for (uint32_t& h : mHandlers)
            Pellian::Handler::Unregister(&h);
}

// Null when the state is not a siren state or has no car at the moment; callers must check.
QvX_CarState* SFXCTL_Siren::Car() const
{
    const auto* s = Exactly<const CSTATE_Siren>(state);
    return s != nullptr ? s->Car : nullptr;
}

void SFXCTL_Siren::OnCivilianHit(const Pellian::Message& message)
{
    uint32_t value = 0;
    const QvX_CarState* car = Car();
    // Every siren controller receives the message, so each compares the word with its own car's
    // owner, and only the siren of the car that was hit reacts.
    if (!mLogic || car == nullptr || !MessageWord(message, &value) || value != car->Owner)
        return;
    LastCivilianHit = SirenSound::Clock();
    // A separate flag is needed because 0 is a valid clock value and can't stand for "never hit".
    CivilianHitSeen = true;
}

// False also when there is no logic, which lets the two speech handlers use mLogic without a check
// of their own.
bool SFXCTL_Siren::SirenSpeech(const Pellian::Message& message) const
{
    if (!mLogic || message.size < sizeof(MNotifySpeechStatus))
        return false;
    const void* record = nullptr;
    // The payload is a pointer to a speech record, copied out bytewise so that no alignment of the
    // message body is assumed.
    std::memcpy(&record, reinterpret_cast<const uint8_t*>(&message) + sizeof(Pellian::Message), sizeof record);
    int32_t id = -1;
    if (record == nullptr || !SirenSound::GetSource().SpeechEventId(record, &id))
        return false;
    return std::find(std::begin(kSirenSpeechEvents), std::end(kSirenSpeechEvents), id) != std::end(kSirenSpeechEvents);
}

void SFXCTL_Siren::OnSpeechStarted(const Pellian::Message& message)
{
    if (SirenSpeech(message))
        mLogic->SetFlags(Sound::SirenLogic::kSpeechTransition);
}

void SFXCTL_Siren::OnSpeechMissing(const Pellian::Message& message)
{
    if (SirenSpeech(message))
        mLogic->SetFlags(Sound::SirenLogic::kSpeechPriority);
}

bool SFXCTL_Siren::CopsAndRobbers() const
{
    const CSTATEMGR_Siren* m = SirenManagerOf(this);
    return m != nullptr && m->CopsAndRobbers != 0;
}

bool SFXCTL_Siren::Destroyed() const
{
    const QvX_CarState* car = Car();
    // A siren without a car counts as destroyed.
    return car == nullptr || car->Health <= 0.0f || (car->StatusFlags & 0x2) != 0;
}

bool SFXCTL_Siren::SirenSwitchedOn() const
{
    const QvX_CarState* car = Car();
    return car != nullptr && (car->StatusFlags & 0x1) != 0;
}

float SFXCTL_Siren::SecondsSinceCivilianHit() const
{
    // A huge time stands for "no hit since InitSFX", so any test for a recent hit fails.
    if (!CivilianHitSeen)
        return 1.0e9f;
    // The unsigned difference stays right when the clock wraps: a hit at 0xFFFFFF00 and a clock of
    // 0x100 give 512 ticks, or 0.128 s.
    return float(uint32_t(SirenSound::Clock() - LastCivilianHit)) / float(kClockTicksPerSecond);
}

int SFXCTL_Siren::SirensWith(uint16_t flag) const
{
    const CSTATEMGR_Siren* m = SirenManagerOf(this);
    return m != nullptr ? m->Count(flag) : 0;
}

bool SFXCTL_Siren::PursuitEngaged() const { return SirenSound::GetSource().PursuitEngaged(); }

void SFXCTL_Siren::SetMixInput(int word, int32_t value)
{
    if (mixIO != nullptr)
        mixIO->SetInput(word, value);
}

// Starts afresh each time: a hit remembered from an earlier car is forgotten, and the new logic
// takes the current clock as its start. The logic refers back to this controller, which owns it.
void SFXCTL_Siren::InitSFX()
{
    ReadyTime = SirenSound::Clock();
    CivilianHitSeen = false;
    mLogic = std::make_unique<Sound::SirenLogic>(*this, SirenSound::Clock());
    mLogic->HandleEvent0();
}

void SFXCTL_Siren::StopAll()
{
    // With the logic gone, Logic() gives null and UpdateParams treats the pattern as off, so input
    // 0 stays at zero until the next InitSFX.
    mLogic.reset();
    for (int word : {0, 3, 2, 4})
        SetMixInput(word, 0);
}

// Distance and speed are refreshed before the logic updates, because the logic holds this
// controller and would otherwise decide on last frame's values. The mix inputs come after it, so
// they carry the pattern it has just chosen.
void SFXCTL_Siren::UpdateParams(float)
{
    const QvX_CarState* car = Car();
    if (car == nullptr)
        return;
    const Sound::ListenerState& listener = Sound::Listener(0);
    const CSTATEMGR_Siren* m = SirenManagerOf(this);
    if (m != nullptr && m->CopsAndRobbers) {
        DistanceToListener = 65535.0f;
        bVector3 p{};
        if (m->TargetHandle != -1 && SirenSound::GetSource().ObjectPosition(m->TargetHandle, &p)) {
            // The source gives positions in another axis order than the cars use; (1, 2, 3)
            // becomes (3, -1, 2).
            const bVector3 world{p.z, -p.x, p.y};
            DistanceToListener = std::sqrt(DistanceSquare(car->Position(), world));
        }
    } else {
        DistanceToListener = std::sqrt(DistanceSquare(car->Position(), listener.CameraPosition));
    }
    Speed = Length(car->Velocity) * kMphPerUnit;
    // While the front end is active the logic stands still, but the inputs below are still written
    // with its last pattern.
    if (mLogic && Sound::GetGlobalConditions().FrontEndActiveState() == 0)
        mLogic->Update();

    const bool close = SirenSound::GetSource().VisibleOrClose(car->Owner);
    const bVector3 relative{car->Velocity.x - listener.CameraVelocity.x, car->Velocity.y - listener.CameraVelocity.y,
                            car->Velocity.z - listener.CameraVelocity.z};
    const float relativeMph = std::max(0.0f, Length(relative) * kMphPerUnit);
    // Speed relative to the camera, scaled to 0..32767 and full from 120 mph: 60 mph gives 16383.
    SetMixInput(1, int32_t(std::min(relativeMph, 120.0f) / 120.0f * 32767.0f));
    const int32_t pattern = mLogic ? mLogic->Pattern() : Sound::SirenLogic::kOff;
    SetMixInput(0, pattern == Sound::SirenLogic::kOff ? 0 : 32767);
    SetMixInput(3, close ? 32767 : 0);
    SetMixInput(4, car->SoundKind == 0 ? 32767 : 0);
}

// ---- the sound object ----

SFXOBJ_Siren::SFXOBJ_Siren(const SndTypeInfo* record) : mRecord(record)
{
    // Both variants are drawn once per object, so they stay the same however often its state is
    // given to another car. The second lies in 14..20, the range FillWords sends.
    CloseStartVariant = bRandom(4) + 1;
    ShutDownVariant = 14 + std::clamp(QvXSound::RandomInt(7), 0, 6);
}

void SFXOBJ_Siren::AttachController(SndBase* controller)
{
    if (controller == nullptr)
        return;
    // The type index picks the slot and the cast confirms the class; a mismatch leaves that slot
    // null, and other indices are ignored.
    if (controller->TypeIndex() == 0)
        PositionController = dynamic_cast<SFXCTL_3DObjPos*>(controller);
    else if (controller->TypeIndex() == 1)
        SirenController = Exactly<SFXCTL_Siren>(controller);
}

void SFXOBJ_Siren::InitSFX()
{
    if (!IsSoundOn())
        return;
    const auto* siren = Exactly<const CSTATE_Siren>(state);
    QvX_CarState* car = siren != nullptr ? siren->Car : nullptr;
    // The position controller is given addresses inside the car rather than values, so it follows
    // the car as it moves. ReleaseAssets must take them back.
    if (PositionController != nullptr && car != nullptr) {
        PositionController->SetPosition(&car->Position());
        PositionController->SetVelocity(&car->Velocity);
        PositionController->SetForward(&car->Forward());
    }
    SFX_Base::InitSFX();
    // A repeated call without ReleaseAssets refreshes the position sources but keeps the existing
    // block and event.
    if (HasBlock)
        return;
    std::fill(std::begin(Words), std::end(Words), 0u);
    Words[1] = 32767;
    Words[6] = 25000;
    Words[8] = 1;
    Words[10] = 32767;
    Words[12] = 14;
    // Set here only; FillWords leaves words 1 and 13 alone, so the event keeps the number of
    // attached sirens from its start.
    Words[13] = uint32_t(std::clamp(AttachedSirens(state != nullptr ? state->manager : nullptr), 0, 6));
    HasBlock = true;
    // Without the event the block is kept and nothing is ever notified.
    if (mEvent.Start("FX_Siren", Words + 1, kWords))
        ++gSirenEvents;
}

void SFXOBJ_Siren::ReleaseAssets()
{
    mEvent.Release();
    // Stops ProcessUpdate and lets the next InitSFX build a new block.
    HasBlock = false;
    // The car may go away once the state is free: nothing keeps its position.
    if (PositionController != nullptr) {
        PositionController->SetPosition(nullptr);
        PositionController->SetVelocity(nullptr);
        PositionController->SetForward(nullptr);
    }
}

// Works on squared distances, so the ramp is linear in the square, not in the distance. With near
// 10 and far 20, a distance of 15 gives (225 - 100) / 300 of 32767, which is 13652 and less than
// half.
int32_t SFXOBJ_Siren::DistanceFade(float distanceSquare, float nearDistance, float farDistance)
{
    const float n2 = nearDistance * nearDistance, f2 = farDistance * farDistance;
    if (distanceSquare < n2)
        return 0;
    if (distanceSquare > f2)
        return 32767;
    // Reached only when the squared limits and the distance all coincide; the division below would
    // then be zero by zero.
    if (f2 <= n2)
        return 0; // equal distances: the fade is a step at the near distance
    return std::clamp(int32_t((distanceSquare - n2) / (f2 - n2) * 32767.0f), 0, 32767);
}

void SFXOBJ_Siren::FillWords(const uint16_t outputs[7], int32_t pattern, float distanceSquare)
{
    const Sound::SirenLogic* logic = SirenController != nullptr ? SirenController->Logic() : nullptr;
    // Without a logic a default record supplies the fade distances.
    const Sound::SirenRecord record = logic != nullptr ? logic->Record() : Sound::SirenRecord{};
    // Drops the top bit rather than clamping: 40000 becomes 7232. Output 0 skips this and goes out
    // with all 16 bits.
    auto fifteen = [](uint16_t v) { return uint32_t(v & 0x7FFF); };
    Words[2] = fifteen(outputs[1]);
    Words[3] = fifteen(outputs[2]);
    Words[4] = outputs[0];
    Words[5] = uint32_t(std::clamp(Sound::CentsToRatio4096(outputs[3]), 0, 32767));
    Words[6] = fifteen(outputs[4]);
    Words[7] = fifteen(outputs[5]);
    // A pattern outside 1..7, whatever value stands for off, is sent as the nearer end of that
    // range.
    Words[8] = uint32_t(std::clamp(pattern, 1, 7));
    // Word 9 changes only during a close start and word 12 only during a shut-down; otherwise they
    // hold their last value, at first the 0 and 14 from InitSFX.
    if (pattern == Sound::SirenLogic::kCloseStart)
        Words[9] = uint32_t(std::clamp(CloseStartVariant, 0, 4));
    Words[10] = uint32_t(DistanceFade(distanceSquare, record.fadeNearDistance, record.fadeFarDistance));
    Words[11] = fifteen(outputs[6]);
    if (pattern == Sound::SirenLogic::kShutDownPattern)
        Words[12] = uint32_t(std::clamp(ShutDownVariant, 14, 20));
}

void SFXOBJ_Siren::ProcessUpdate()
{
    if (!HasBlock)
        return;
    uint16_t outputs[7] = {};
    for (int i = 0; i < 7; ++i)
        outputs[i] = mixIO != nullptr ? mixIO->GetOutput(i) : 0;
    const auto* siren = Exactly<const CSTATE_Siren>(state);
    const QvX_CarState* car = siren != nullptr ? siren->Car : nullptr;
    // Without a car the distance counts as 0.
    const float d2 = car != nullptr ? DistanceSquare(car->Position(), Sound::Listener(0).CameraPosition) : 0.0f;
    const Sound::SirenLogic* logic = SirenController != nullptr ? SirenController->Logic() : nullptr;
    FillWords(outputs, logic != nullptr ? logic->Pattern() : Sound::SirenLogic::kOff, d2);
    // The words are kept current even when the event failed to start or has ended; only the
    // sending is skipped.
    if (!mEvent.Running())
        return;
    for (int w = 1; w <= kWords; ++w)
        mEvent.Set(w, Words[w]);
    // Comes after all words are set, so one notification covers the complete set.
    mEvent.Notify();
}

// ---- registration ----

namespace SirenSound {

SirenSource& GetSource() { return *gSirenSource; }
// Only the pointer is kept: the caller still owns the source and must keep it alive until another
// is set. The previous source is returned so that it can be put back later.
SirenSource* SetSource(SirenSource* source)
{
    SirenSource* previous = gSirenSource;
    gSirenSource = source != nullptr ? source : &gBuiltInSirenSource;
    return previous;
}

const uint32_t& Clock() { return gSirenClock; }
void AdvanceClock(float dt)
{
    // A zero or negative step leaves the time as it is, so the clock never runs backwards.
    if (dt > 0.0f)
        gSirenSeconds += double(dt);
    // Going through 64 bits makes the tick count wrap modulo 2^32, after about 12.4 days at 4000
    // ticks a second, where a direct conversion of a larger double to 32 bits would be undefined.
    gSirenClock = uint32_t(uint64_t(gSirenSeconds * double(kClockTicksPerSecond)));
}

// Matches the exact class name; null tells the caller that the class is not one of the siren's.
SndCreateFunc CreateFor(const char* className)
{
    if (std::strcmp(className, "CSTATE_Siren") == 0)
        return &CreateSirenState;
    if (std::strcmp(className, "SFXOBJ_Siren") == 0)
        return &CreateSirenObject;
    if (std::strcmp(className, "SFXCTL_Siren") == 0)
        return &CreateSirenController;
    return nullptr;
}

CSTATEMGR_Base* CreateManager() { return new ("SND: CSTATEMGR_Siren", false) CSTATEMGR_Siren(); }

// Run totals: every attach counts, including the same car getting a siren again.
int Attached() { return gSirensAttached; }
int MostAtOnce() { return gSirensAtOnce; }
int FramesSounding() { return gSirenFramesSounding; }
int EventsStarted() { return gSirenEvents; }

} // namespace SirenSound
