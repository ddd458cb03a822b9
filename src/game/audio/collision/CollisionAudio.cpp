/*
 * Turns contacts reported by the world into impact and scrape sounds. A request becomes a
 * parameter block, AudioEvent::Create picks a creator by class key, and the new event is
 * classified before a collision state takes it. SFXObj_Collision then reads the event through its
 * state and plays a splice for an impact or a running voice for a scrape. Impacts of class kE
 * queue a moment instead and get no state. A scrape alone is also handed back to the world, which
 * moves and releases it, so its lifetime is counted by references. The live list and the
 * round-robin counters are shared by all events.
 */
#include "game/audio/collision/CollisionAudio.h"

#include "game/audio/CarSoundConn.h"
#include "game/audio/MixMapMath.h"
#include "game/audio/QvXSound.h"
#include "game/audio/SFXCTL_3DObjPos.h"
#include "game/audio/SoundListener.h"
#include "game/audio/ZTAudioCoreWrapper.h"
#include "game/audio/car/CarAudioAttributes.h"
#include "game/audio/moments/AudioMoments.h"
#include "game/audio/objects/DMixIO.h"
#include "game/audio/splicer/SpliceManager.h"
#include "game/core/UCrc32.h"
#include "game/core/attrib/Database.h"
#include "game/engine/events/PellianSystem.h"
#include "game/engine/frame/UpdateEvents.h"
#include "game/world/WorldConn.h"
#include "game/world/WorldEffect.h"
#include "host/SoundOutput.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

namespace {
// Impacts that queued a moment, and scrape frames that told the barrier port.
int gImpactMoments = 0;
int gBarrierHits = 0;
} // namespace

namespace Sound {

namespace {

// The first gLiveCount slots are filled in order of creation and the rest are null; the destructor
// closes any gap.
CollisionEvent* gLive[kMaxLiveEvents] = {};
int gLiveCount = 0;
// One rotation for each impact class, shared by all of that class's bands and indexed by
// CounterOf.
uint32_t gCounters[5] = {};
int gHeard = 0;

struct CreatorEntry {
    uint32_t classKey;
    AudioEvent::Creator create;
};
// In the order the registrations leave their list (each was pushed on its head).
const CreatorEntry kCreators[] = {
    {ImpactClass::kE, &CreateMomentImpactEvent}, {ImpactClass::kD, &CreateImpactEvent},
    {ImpactClass::kB, &CreateImpactEvent},       {ImpactClass::kC, &CreateImpactEvent},
    {ImpactClass::kA, &CreateImpactEvent},       {ImpactClass::kSurface, &CreateScrapeEvent},
};

float Now() { return SndBase::RunningTime; }

// The default slot is kE's, as Classify returns before this point for keys that are not impact
// classes.
int CounterOf(uint32_t classKey)
{
    switch (classKey) {
    case ImpactClass::kA: return 0;
    case ImpactClass::kB: return 1;
    case ImpactClass::kC: return 2;
    case ImpactClass::kD: return 3;
    default: return 4;
    }
}

// ImpactClassA's fixed layout, read only inside its 132 bytes.
class ClassALayout {
public:
    // Without a collection, class or layout the size stays 0, and each read below then gives 0
    // instead of touching memory.
    explicit ClassALayout(const Attrib::Collection* c)
    {
        if (c != nullptr && c->GetClass() != nullptr && c->GetLayout() != nullptr)
            mSize = std::min<uint32_t>(c->GetClass()->GetLayoutSize(), ImpactClass::kClassALayoutBytes),
            mBytes = static_cast<const uint8_t*>(c->GetLayout());
    }
    // The element count of the array whose header is at `header`, capped to what fits before
    // `end` from `first` (4-byte elements).
    uint32_t Count(uint32_t header, uint32_t first, uint32_t end) const
    {
        // The array's header must lie wholly inside the layout before its count can be read.
        if (header + 4 > mSize)
            return 0;
        // The count is the 16-bit value 2 bytes into the header. It is copied out because the
        // address may not be aligned.
        uint16_t n;
        std::memcpy(&n, mBytes + header + 2, 2);
        // For the array from 44 to 84 there is room for 10 elements, so a stored count of 12
        // becomes 10. In a layout of 60 bytes only 4 fit.
        const uint32_t room = std::min(end, mSize) > first ? (std::min(end, mSize) - first) / 4 : 0;
        return std::min<uint32_t>(n, room);
    }
    float F(uint32_t at) const
    {
        float v = 0.0f;
        if (at + 4 <= mSize)
            std::memcpy(&v, mBytes + at, 4);
        return v;
    }
    int32_t I(uint32_t at) const
    {
        int32_t v = 0;
        if (at + 4 <= mSize)
            std::memcpy(&v, mBytes + at, 4);
        return v;
    }

private:
    const uint8_t* mBytes = nullptr;
    uint32_t mSize = 0;
};

// Refusals shared by the creators: sound off, too far, no collection key.
bool Refused(const AudioEventParams& p)
{
    if (!IsSoundOn() || QvXSound::Get() == nullptr)
        return true;
    // Distance is judged once, at creation; a scrape that later moves away is not dropped by this
    // test.
    if (Sound::DistanceToNearestListener(p.Position) > kMaxListenerDistance)
        return true;
    return p.Attributes.GetCollectionKey() == 0;
}

bool BodyKnown(uint32_t key)
{
    // Key 0 stands for no body, and without a world server no body counts as known.
    const WorldConn::Server* server = WorldConn::Server::Get();
    return key != 0 && server != nullptr && server->Find(key) != nullptr;
}

void Mark(CollisionEvent* e)
{
    // Flags add up: kBothCars comes together with kCar, and kPlayerCar joins them when either car
    // has SoundKind 0. Later tests must therefore go from the narrowest flag to the widest.
    const QvX_CarState* a = CarSounds::FindCarByKey(e->Params.ObjectKeyA);
    const QvX_CarState* b = e->Params.ObjectKeyB != 0 ? CarSounds::FindCarByKey(e->Params.ObjectKeyB) : nullptr;
    if ((a != nullptr && a->SoundKind == 0) || (b != nullptr && b->SoundKind == 0))
        e->Flags |= CollisionEvent::kPlayerCar;
    if (a != nullptr || b != nullptr)
        e->Flags |= CollisionEvent::kCar;
    if (a != nullptr && b != nullptr)
        e->Flags |= CollisionEvent::kBothCars;
}

// A new event, or null when the live list is full (a 33rd event is refused).
CollisionEvent* NewEvent(const AudioEventParams& p, int mode)
{
    // Tested before the allocation, so an event made here finds a slot in the live list.
    if (gLiveCount >= kMaxLiveEvents)
        return nullptr;
    auto* e = new CollisionEvent(p, mode);
    // When body A is unknown, the event is left unmarked and unclassified and keeps its default
    // members.
    if (BodyKnown(p.ObjectKeyA)) {
        // Must come before Classify, which reads kBothCars to decide on kClassC.
        Mark(e);
        if (mode == 0)
            e->ClassifyScrape();
        else
            e->Classify();
    }
    return e;
}

// Hands the event to a collision state; deletes it without one.
bool Place(CollisionEvent* e)
{
    CSTATEMGR_Base* manager = gSoundGlobals.stateManagers[SM_COLLISION];
    // With all states busy, this may detach one that holds a weaker event to make room.
    CSTATE_Base* state = manager != nullptr ? manager->GetFreeState(e) : nullptr;
    if (state == nullptr) {
        // The event is gone when this returns false, so the caller must not use it again.
        delete e;
        return false;
    }
    // From here on the state owns the event and releases it when it detaches.
    state->Attach(e);
    ++gHeard;
    return true;
}

} // namespace

int CollisionsHeard() { return gHeard; }
int ImpactMoments() { return gImpactMoments; }
int BarrierHits() { return gBarrierHits; }

AudioEvent::AudioEvent(const AudioEventParams& params) : Params(params)
{
    // The collection is looked up once and may be null, so the readers of the layout check it.
    Collection = Params.Attributes.GetCollection();
}

void AudioEvent::Update(const bVector3& position, const bVector3& direction, const bVector3& velocity, float intensity)
{
    Params.Position = position;
    Params.Direction = direction;
    Params.Velocity = velocity;
    Params.Intensity = intensity;
}

AudioEvent* AudioEvent::Create(const AudioEventParams& params)
{
    // A null result is not always a refusal: an impact that plays or queues its moment also
    // returns null, since its caller has nothing to move or release.
    const uint32_t key = params.Attributes.GetClassKey();
    for (const CreatorEntry& c : kCreators)
        if (c.classKey == key)
            return c.create(params);
    return nullptr;
}

CollisionEvent::CollisionEvent(const AudioEventParams& params, int mode) : AudioEvent(params)
{
    (void)mode;
    // mListed records whether a slot was found, so the destructor of an unlisted event leaves the
    // list alone.
    if (gLiveCount < kMaxLiveEvents) {
        gLive[gLiveCount++] = this;
        mListed = true;
    }
    // StartPosition stays at the first contact, while Update moves CurrentPosition.
    StartPosition = CurrentPosition = params.Position;
    CurrentDirection = params.Direction;
    UpdateTime = Now();
}

CollisionEvent::~CollisionEvent()
{
    if (!mListed)
        return;
    for (int i = 0; i < gLiveCount; ++i)
        if (gLive[i] == this) {
            // Shifts the later events down by one, keeping their order: removing b from a, b, c
            // leaves a, c and a null.
            std::copy(gLive + i + 1, gLive + gLiveCount, gLive + i);
            gLive[--gLiveCount] = nullptr;
            break;
        }
}

int CollisionEvent::LiveCount() { return gLiveCount; }
// An index out of range gives null, so a caller can walk the list without knowing its length.
CollisionEvent* CollisionEvent::Live(int i) { return i >= 0 && i < gLiveCount ? gLive[i] : nullptr; }
void CollisionEvent::ResetCounters() { std::fill(std::begin(gCounters), std::end(gCounters), 0u); }

void CollisionEvent::Release()
{
    // Letting go starts the scrape's tail: the object counts Linger down once Held is 0.
    Held = 0;
    if (CSTATE_Collision* owner = Owner) {
        // Owner is cleared before Detach, because Detach calls Release again and would otherwise
        // come back here without end.
        Owner = nullptr;
        if (owner->Event == this)
            owner->Detach();
    }
    // The event may be deleted here, so nobody may touch it after dropping their own reference.
    if (--RefCount <= 0)
        delete this;
}

void CollisionEvent::Update(const bVector3& position, const bVector3& direction, const bVector3& velocity, float intensity)
{
    AudioEvent::Update(position, direction, velocity, intensity);
    // The 16-bit form is clamped for the scrape voice, so 0.5 gives 16383; Params keeps the
    // intensity as it came.
    Intensity16 = int32_t(std::clamp(intensity, 0.0f, 1.0f) * 32767.0f);
    CurrentVelocity = velocity;
    CurrentDirection = direction;
    CurrentPosition = position;
    UpdateTime = Now();
}

void CollisionEvent::ClassifyScrape()
{
    Flags |= kHeldScrape;
    // Stays 0 when the layout is too short to hold the value, and CreateScrapeEvent then drops the
    // event.
    ScrapeType = 0;
    if (Collection != nullptr && Collection->GetClass() != nullptr && Collection->GetLayout() != nullptr &&
        Collection->GetClass()->GetLayoutSize() >= ImpactClass::kScrapeTypeOffset + 4)
        std::memcpy(&ScrapeType, static_cast<const uint8_t*>(Collection->GetLayout()) + ImpactClass::kScrapeTypeOffset, 4);
    // Keeps the scrape sounding until its caller calls Release.
    Held = 1;
}

// Reduces the hit to a strength v, finds the band whose threshold range holds it, and takes the
// next candidate of that band in turn. The result is BandVolume with a SpliceEntry, or a MomentId
// for kE. A hit below the first threshold is flagged kRejected, and the creators delete it.
void CollisionEvent::Classify()
{
    const uint32_t key = ClassKey();
    const float intensity = std::clamp(Params.Intensity, 0.0f, 1.0f);
    float v;
    uint32_t bandCount, thresholdCount;
    const ClassALayout layout(key == ImpactClass::kA ? Collection : nullptr);
    // Class A keeps its tables at fixed offsets in the layout, while the other classes are read by
    // attribute name. These two helpers hide the difference from the search below.
    auto threshold = [&](uint32_t i) {
        return key == ImpactClass::kA ? layout.F(92 + 4 * i) : CarAudio::Float(Collection, ImpactClass::kBandThresholds, i, 0.0f);
    };
    auto bandEnd = [&](uint32_t i) {
        return key == ImpactClass::kA ? layout.I(44 + 4 * i) : CarAudio::Int(Collection, ImpactClass::kBandLastEntry, i, 0);
    };
    switch (key) {
    case ImpactClass::kA: {
        // The contact speed in mph, which scales the strength of class A hits.
        const float s = std::sqrt(Params.Velocity.x * Params.Velocity.x + Params.Velocity.y * Params.Velocity.y +
                                  Params.Velocity.z * Params.Velocity.z) * 2.236989974975586f;
        const uint32_t limits = layout.Count(20, 28, 36);
        const uint32_t gains = layout.Count(4, 12, 20);
        const float low = layout.F(28), high = limits >= 2 ? layout.F(32) : 0.0f;
        float g;
        // The gain is 1 up to the low limit, is interpolated between the two gains up to the high
        // limit, and stays at the second gain above it. With limits 10 and 30 and gains 0.4 and
        // 0.8, 20 mph gives 0.6.
        if (limits == 0 || s <= low)
            g = 1.0f;
        else if (s <= high)
            g = gains >= 2 ? layout.F(12) + (layout.F(16) - layout.F(12)) * (high == low ? 0.0f : (s - low) / (high - low)) : 0.0f;
        else
            g = gains >= 2 ? layout.F(16) : 0.0f;
        v = intensity * g;
        bandCount = layout.Count(36, 44, 84);
        thresholdCount = layout.Count(84, 92, 132);
        break;
    }
    case ImpactClass::kB:
    case ImpactClass::kC:
    case ImpactClass::kD:
    case ImpactClass::kE:
        // kE halves the raw intensity before clamping, so 1.6 still counts as 0.8 and values up to
        // 2 remain distinct.
        v = key == ImpactClass::kE ? std::clamp(Params.Intensity * 0.5f, 0.0f, 1.0f) : intensity;
        bandCount = CarAudio::Length(Collection, ImpactClass::kBandLastEntry);
        thresholdCount = CarAudio::Length(Collection, ImpactClass::kBandThresholds);
        break;
    default:
        return;
    }
    // Without bands there is nothing to choose, and the event is not marked as rejected either.
    // Past this point bandCount - 1 cannot wrap.
    if (bandCount == 0)
        return;
    // A strength equal to the first threshold is accepted.
    if (threshold(0) > v) {
        Flags |= kRejected;
        return;
    }
    const uint32_t count = key == ImpactClass::kA ? bandCount : thresholdCount;
    uint32_t i = 0;
    // With thresholds 0.1, 0.3 and 0.6, a strength of 0.4 stops at band 1. At 0.9 no range matches
    // before the end, so the loop leaves i at the last band, 2.
    for (; count > 0 && i < count - 1; ++i) {
        const float next = i + 1 < thresholdCount ? threshold(i + 1) : 1.0f;
        if (threshold(i) <= v && v < next)
            break;
    }
    // There can be more thresholds than bands; the surplus ones use the last band.
    i = std::min(i, bandCount - 1);
    BandVolume = CarAudio::Int(Collection, ImpactClass::kBandVolume, i, 0);
    // The table stores each band's last candidate, inclusive. With last entries 2 and 5, band 1
    // runs from 3 to 5.
    const int32_t first = i > 0 ? bandEnd(i - 1) + 1 : 0;
    const int32_t last = bandEnd(i);
    uint32_t& counter = gCounters[CounterOf(key)];
    // Counted up before use, so for candidates 3 to 5 a fresh counter gives 4, then 5, then 3.
    ++counter;
    // A band whose last candidate lies before its first plays its first (no division by 0).
    const uint32_t index = last < first ? uint32_t(first) : uint32_t(first) + counter % (uint32_t(last - first) + 1u);
    // For kE the index selects a moment, not a splice, and the class flags below do not apply.
    if (key == ImpactClass::kE) {
        MomentId = CarAudio::Int(Collection, ImpactClass::kMoments, index, 0);
        return;
    }
    SpliceEntry = CarAudio::Int(Collection, ImpactClass::kSpliceEntries, index, 0);
    // A class C hit between two cars does not get the flag, which relies on Mark having run.
    if (key == ImpactClass::kC && (Flags & kBothCars) == 0)
        Flags |= kClassC;
    if (key == ImpactClass::kD)
        Flags |= kClassD;
}

AudioEvent* CreateScrapeEvent(const AudioEventParams& params)
{
    if (Refused(params))
        return nullptr;
    CollisionEvent* e = NewEvent(params, 0);
    if (e == nullptr)
        return nullptr;
    // A scrape needs a type of at least 1. The event has no state yet, so it can be deleted
    // directly.
    if (e->ScrapeType < 1) {
        delete e;
        return nullptr;
    }
    if (!Place(e))
        return nullptr;
    // Added only after Place succeeded, since a failed Place has already deleted the event. The
    // world's handler gives this reference back through Release.
    ++e->RefCount; // the caller's
    return e;
}

AudioEvent* CreateImpactEvent(const AudioEventParams& params)
{
    if (Refused(params))
        return nullptr;
    CollisionEvent* e = NewEvent(params, 1);
    if (e == nullptr)
        return nullptr;
    if ((e->Flags & CollisionEvent::kRejected) != 0) {
        delete e;
        return nullptr;
    }
    // The result does not matter here: the event now belongs to its state or has been deleted, so
    // it must not be returned.
    Place(e);
    return nullptr;
}

AudioEvent* CreateMomentImpactEvent(const AudioEventParams& params)
{
    if (Refused(params))
        return nullptr;
    // Not played here: a classified impact queues its moment at the impact point.
    CollisionEvent* e = NewEvent(params, 1);
    if (e == nullptr)
        return nullptr;
    if ((e->Flags & CollisionEvent::kRejected) == 0)
        if (CSTATEMGR_Moment* moments = MomentSound::Manager()) {
            // The id and the position are all that the moment needs; the event served only to
            // classify the hit and is deleted below.
            moments->QueueEvent(uint32_t(e->MomentId), e->CurrentPosition);
            ++gImpactMoments;
        }
    delete e;
    return nullptr;
}

} // namespace Sound

// ---- states and manager ----

CSTATE_Collision::~CSTATE_Collision()
{
    if (Sound::CollisionEvent* e = Event) {
        // Both links are cut before Release, so the event cannot call back into a state that is
        // being destroyed.
        Event = nullptr;
        e->Owner = nullptr;
        e->Release();
    }
}

void CSTATE_Collision::Attach(void* newOwner)
{
    // The event's back reference stays unset: a scrape released by its caller keeps its state
    // for the tail, and the state lets the event go when it detaches.
    Event = static_cast<Sound::CollisionEvent*>(newOwner);
    // Runs after Event is set, so whatever the base starts can already read the event through this
    // state.
    CSTATE_Base::Attach(newOwner);
}

void CSTATE_Collision::Detach()
{
    CSTATE_Base::Detach();
    if (Sound::CollisionEvent* e = Event) {
        // Event is cleared before Release, so a repeated Detach finds none and the state's
        // reference is dropped once.
        Event = nullptr;
        e->Owner = nullptr;
        e->Release();
    }
}

void CSTATEMGR_Collision::Start(int)
{
    const QvXSound* sound = QvXSound::Get();
    const ZTAudioCoreWrapper* wrapper = sound != nullptr ? sound->GetWrapper() : nullptr;
    // The number of states limits how many collisions sound at once: 5 at an output rate of 22050
    // Hz, otherwise 7, also when there is no wrapper.
    const int count = wrapper != nullptr && wrapper->OutputSampleRate() == 22050.0f ? 5 : 7;
    for (int i = 0; i < count; ++i)
        if (CSTATE_Base* state = CreateState(0))
            state->Init(1);
    active = 1;
}

CSTATE_Base* CSTATEMGR_Collision::GetFreeState(void* owner)
{
    // A free state is preferred, so nothing is cut off while one remains.
    for (CSTATE_Base* s = states; s != nullptr; s = s->next)
        if (!s->attached)
            return s;
    const auto* incoming = static_cast<const Sound::CollisionEvent*>(owner);
    if (incoming == nullptr)
        return nullptr;
    for (CSTATE_Base* s = states; s != nullptr; s = s->next) {
        auto* c = dynamic_cast<CSTATE_Collision*>(s);
        // Takes the first state in the list with a weaker event, not the weakest of all: with 0.5
        // and 0.2 playing, a hit of 0.6 replaces the 0.5. An equal intensity replaces nothing, and
        // the new event is then refused.
        if (c != nullptr && c->Event != nullptr && c->Event->Params.Intensity < incoming->Params.Intensity) {
            // Releases the old event before the state is handed out, so Attach does not overwrite
            // a reference still held.
            c->Detach();
            return c;
        }
    }
    return nullptr;
}

// ---- the object ----

SFXObj_Collision::~SFXObj_Collision() { ReleaseAssets(); }

// Gives the raw 16-bit word: callers mask it to 15 bits for a level and use it whole for an angle
// or pitch.
uint16_t SFXObj_Collision::Out(int slot) const { return mixIO != nullptr ? mixIO->GetOutput(slot) : 0; }

Sound::CollisionEvent* SFXObj_Collision::Event() const
{
    // Null for a state of another type, or once the state has let its event go.
    const auto* s = dynamic_cast<const CSTATE_Collision*>(state);
    return s != nullptr ? s->Event : nullptr;
}

void SFXObj_Collision::AttachController(SndBase* controller)
{
    if (controller == nullptr)
        return;
    const int type = controller->TypeIndex();
    // The type index doubles as the slot: controller 0 gets the first contact point and controller
    // 1 the moving one.
    if (type == 0 || type == 1)
        Child[type] = controller;
}

void SFXObj_Collision::InitSFX()
{
    SndBase::InitSFX();
    Sound::CollisionEvent* e = Event();
    if (e == nullptr)
        return;
    // Stays set until the first ProcessUpdate, which marks the time in which an impact may signal
    // the mixer.
    Fresh = 1;
    // Members are used because the controllers receive their addresses. UpdateParams later
    // refreshes PositionB alone.
    PositionA = e->StartPosition;
    PositionB = e->CurrentPosition;
    VelocityCopy = e->CurrentVelocity;
    if (auto* c = dynamic_cast<SFXCTL_3DObjPos*>(Child[0])) {
        c->SetPosition(&PositionA);
        c->SetVelocity(&VelocityCopy);
    }
    if (auto* c = dynamic_cast<SFXCTL_3DObjPos*>(Child[1])) {
        c->SetPosition(&PositionB);
        c->SetVelocity(&VelocityCopy);
    }
    if ((e->Flags & Sound::CollisionEvent::kHeldScrape) != 0) {
        QvXSound::SetAllocationLabel("Dresk::Scrape");
        // Used up only after the caller lets go; a full 1.0 is the whole tail.
        Linger = 1.0f;
        const uint32_t block[10] = {32767, 0, 0, 0, 0, 25000, 0, 0, 0, 0};
        Scrape.Start("FX_SCRAPE", block, 10);
        return;
    }
    int bank;
    switch (e->ClassKey()) {
    // Each class has its own splice bank and mixer volume output. VolumeOutput is remembered, as
    // ProcessUpdate reads the same output again.
    case Sound::ImpactClass::kA: VolumeOutput = 2, bank = 1; break;
    case Sound::ImpactClass::kC: VolumeOutput = 3, bank = 3; break;
    case Sound::ImpactClass::kB: VolumeOutput = 4, bank = 2; break;
    case Sound::ImpactClass::kD: VolumeOutput = 5, bank = 4; break;
    default: return;
    }
    // Two 15-bit levels are multiplied and shifted back: 32767 with a band volume of 16384 gives
    // 16383, or about 0.5.
    const float volume = float(((Out(VolumeOutput) & 0x7fff) * e->BandVolume) >> 15) / 32767.0f;
    const float pitch = float(Sound::CentsToRatio4096(Out(8))) / 4096.0f;
    const float angle = float(Out(0)) * 360.0f / 65536.0f;
    Splice = new Splicer::SpliceVoiceSet();
    // An impact is heard inside the physics step that made it: its voices' random gain and pitch
    // come from the sound system's own generator, so what a collision sounds like never moves
    // the random draws the simulation makes next.
    Splice->UseRandomSeed(&gSoundGlobals.randomState);
    Splice->Play(bank, e->SpliceEntry, nullptr);
    Splice->SetAllVoiceParams(volume, pitch, angle, 0.0f);
    ReportImpact(bank, *e);
}

// Each impact as it starts sounding: where it lands in the sound output when a clock device
// plays (else the sound clock), its splice and its band's volume. The list is bounded; the run's
// sound line counts every one.
void SFXObj_Collision::ReportImpact(int bank, const Sound::CollisionEvent& e)
{
    static int listed = 0;
    if (!SndBase::ReportListed(listed, 200, "impacts"))
        return;
    bool onOutput = false;
    const double at = SndBase::ReportSeconds(&onOutput);
    const uint32_t f = e.Flags;
    // The player's car is tested first and kCar last, because the wider flags are also set in the
    // narrower cases.
    const char* who = (f & Sound::CollisionEvent::kPlayerCar) != 0
                          ? ((f & Sound::CollisionEvent::kBothCars) != 0 ? " of the player's car and another car"
                                                                         : " of the player's car")
                      : (f & Sound::CollisionEvent::kBothCars) != 0 ? " of two cars"
                      : (f & Sound::CollisionEvent::kCar) != 0      ? " of a car"
                                                                    : "";
    std::printf("sound: an impact%s %.0f m from the listener plays splice bank %d entry %d (band volume %d) from %.3f s "
                "of %s\n",
                who, double(Sound::DistanceToNearestListener(e.StartPosition)), bank, int(e.SpliceEntry), int(e.BandVolume), at, onOutput ? "the sound output" : "sound time");
}

void SFXObj_Collision::ReleaseAssets()
{
    // Does nothing for a sound already released, so the destructor may follow an earlier call.
    if (Splice != nullptr) {
        Splice->Destroy();
        delete Splice;
        Splice = nullptr;
    }
    Scrape.Release();
}

void SFXObj_Collision::UpdateParams(float)
{
    if (state == nullptr || !state->attached)
        return;
    // The end of the splice ends an impact. Detach may delete the event, so the method returns
    // before reading it.
    if (Splice != nullptr && !Splice->IsPlaying()) {
        ReleaseAssets();
        state->Detach();
        return;
    }
    Sound::CollisionEvent* e = Event();
    // A scrape tells the pre-collision whoosh of the scraping car that the barrier was hit.
    if (Scrape.Running() && e != nullptr && Pellian::System::Get() != nullptr) {
        // Sent on every update while the voice runs, including the tail, and filtered by the key
        // of body A.
        FrontBarrierMessage hit{};
        hit.header.type = FrontBarrierMessage::kTypeKey;
        hit.header.size = sizeof(FrontBarrierMessage);
        hit.header.filter = e->Params.ObjectKeyA;
        hit.distance = 0.0f;
        hit.flag = 0;
        Pellian::PortMessage::SendNow(&hit.header, UCrc32::Constant("FRONT_BARRIER_HIT"));
        ++gBarrierHits;
    }
    // The second controller follows the scrape through this copy.
    if (e != nullptr)
        PositionB = e->CurrentPosition;
    if (mixIO == nullptr)
        return;
    // Cleared on each update, so a word raised below is a short pulse rather than a lasting level.
    for (int i = 0; i <= 3; ++i)
        mixIO->SetInput(i, 0);
    if (Fresh && e != nullptr && e->ClassKey() == Sound::ImpactClass::kA && (e->Flags & Sound::CollisionEvent::kPlayerCar) != 0) {
        // kBothCars is tested before kCar, which is set along with it, so a hit between two cars
        // raises word 0 and not word 1.
        const int word = (e->Flags & Sound::CollisionEvent::kBothCars) != 0 ? 0
                         : (e->Flags & Sound::CollisionEvent::kClassD) != 0 ? 2
                         : (e->Flags & Sound::CollisionEvent::kCar) != 0    ? 1
                                                                            : -1;
        if (word >= 0)
            mixIO->SetInput(word, 32767);
        mixIO->SetInput(4, int32_t(std::clamp(e->Params.Intensity * 32767.0f, 0.0f, 32767.0f)));
    }
}

void SFXObj_Collision::ProcessUpdate()
{
    if (state == nullptr || !state->attached)
        return;
    Sound::CollisionEvent* e = Event();
    if (Fresh) {
        // The angle is taken once, on the first update, so an impact does not swing around while
        // its splice plays.
        Angle = Out(AngleOutput);
        Fresh = 0;
    }
    const int32_t raw = Out(VolumeOutput) & 0x7fff;
    // Without an event the mixer level is used alone, with no band volume applied.
    const float volume = float(e != nullptr ? (raw * e->BandVolume) >> 15 : raw) / 32767.0f;
    const float pitch = float(Sound::CentsToRatio4096(Out(PitchOutput))) / 4096.0f;
    const float angle = float(Angle) * 360.0f / 65536.0f;
    if (Splice != nullptr)
        Splice->SetAllVoiceParams5(volume, pitch, angle, SndBase::FrameTime, 0.0f);
    // The flag also covers a scrape whose voice never started; it must still run through its tail,
    // or its state would stay taken.
    if (Scrape.Running() || (e != nullptr && (e->Flags & Sound::CollisionEvent::kHeldScrape) != 0)) {
        if (e == nullptr || !e->Held) {
            // A 0.25 s tail after the caller lets go.
            Linger -= 4.0f * state->frameTime;
            if (Linger < 0.0f) {
                ReleaseAssets();
                state->Detach();
                // Detach may have deleted the event, so nothing below may use it.
                return;
            }
        }
        if (e == nullptr || !Scrape.Running())
            return;
        float speed = 0.0f;
        // The faster of the two bodies sets the speed. Key 0 and bodies the server no longer knows
        // add nothing.
        for (uint32_t key : {e->Params.ObjectKeyA, e->Params.ObjectKeyB}) {
            const WorldConn::Server* server = WorldConn::Server::Get();
            const WorldConn::BodyRecord* body = server != nullptr && key != 0 ? server->Find(key) : nullptr;
            if (body != nullptr) {
                const bVector3& v = body->velocity;
                speed = std::max(speed, std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z) * 2.236989974975586f * 100.0f);
            }
        }
        Scrape.Set(2, Out(6) & 0x7fff);
        Scrape.Set(3, Out(7) & 0x7fff);
        Scrape.Set(4, Out(1));
        Scrape.Set(5, uint32_t(std::clamp(Sound::CentsToRatio4096(Out(9)), 0, 32767)));
        // Speed is in hundredths of a mph, so 30 mph is 3000 and the cap is reached at 150 mph.
        Scrape.Set(8, uint32_t(std::clamp(speed, 0.0f, 15000.0f)));
        Scrape.Set(9, uint32_t(std::clamp(e->Intensity16, 0, 32767)));
        Scrape.Set(10, uint32_t(std::clamp(e->ScrapeType, 0, 4)));
        Scrape.Notify();
    }
}

// ---- the world's effect handlers ----

namespace {

// A scrape the world holds: moved by the world every frame and released when the contact ends.
class CollisionEffectHandler final : public WorldEffect::IHandler {
public:
    explicit CollisionEffectHandler(Sound::AudioEvent* event) : mEvent(event) {}
    void Update(const bVector3& position, const bVector3& direction, const bVector3& velocity, float intensity) override
    {
        // Relies on the reference this handler holds, so the world must not call Update after
        // Release.
        mEvent->Update(position, direction, velocity, intensity);
    }
    void Release() override
    {
        mEvent->Release();
        // The handler deletes itself, so it must come from new and is unusable after this call.
        delete this;
    }

private:
    Sound::AudioEvent* mEvent;
};

// The world's request as the factory's parameter block: the effect's speed rides on its direction.
WorldEffect::IHandler* CreateCollisionHandler(const WorldEffect::Request& r)
{
    Sound::AudioEventParams p;
    p.Position = r.position;
    p.Direction = r.direction;
    // The request has no velocity of its own. This product is what Classify measures as the speed
    // of a class A hit.
    p.Velocity = r.direction * r.intensity;
    p.Intensity = r.intensity;
    p.Attributes.SetKeys(r.classKey, r.collectionKey);
    p.ObjectKeyA = uint32_t(r.value);
    // A zero here means there is no second body, and Mark then skips the lookup.
    p.ObjectKeyB = uint32_t(r.value2);
    Sound::AudioEvent* e = Sound::AudioEvent::Create(p);
    // Only scrapes come back as events, so impacts leave the world without a handler to update.
    return e != nullptr ? new CollisionEffectHandler(e) : nullptr;
}

// In the game's registration order (each registration goes to the head of the world's list).
const WorldEffect::Registration gCollisionHandlers[] = {
    {Sound::ImpactClass::kSurface, &CreateCollisionHandler}, {Sound::ImpactClass::kA, &CreateCollisionHandler},
    {Sound::ImpactClass::kC, &CreateCollisionHandler},       {Sound::ImpactClass::kB, &CreateCollisionHandler},
    {Sound::ImpactClass::kD, &CreateCollisionHandler},       {Sound::ImpactClass::kE, &CreateCollisionHandler},
};

} // namespace

namespace CollisionSound {

namespace {
template <class T>
AudioMemBase* CreateCollisionClass(int flag, const SndTypeInfo* record)
{
    return new (record->name, flag != 0) T(record);
}
} // namespace

SndCreateFunc CreateFor(const char* className)
{
    // Names must match exactly; any other name gives null.
    if (std::strcmp(className, "CSTATE_Collision") == 0)
        return &CreateCollisionClass<CSTATE_Collision>;
    if (std::strcmp(className, "SFXObj_Collision") == 0)
        return &CreateCollisionClass<SFXObj_Collision>;
    return nullptr;
}

CSTATEMGR_Base* CreateManager() { return new ("SND: CSTATEMGR_Collision", false) CSTATEMGR_Collision(); }

} // namespace CollisionSound
