/*
 * Turns requests for short sound moments into steps that a sound object walks through, from
 * queueing and buffering to start and end. A request names a moment key; the moment source loads
 * its data, the manager finds a state for it, displacing lower priorities if needed, and the
 * state's SFXObj_Moment drives the moment player. Requests come from direct calls, from track
 * markers that are prepared when near and triggered on contact, and from zones checked on each
 * update. Detaching a state is the common way to end a moment, and it returns the stream buffer
 * and channel ids the state held. Source and player are replaceable through global pointers, and
 * the counters feed a report line.
 */
#include "game/audio/moments/AudioMoments.h"
#include "game/audio/moments/MomentVoice.h"

#include "game/audio/QvXSound.h"
#include "game/audio/SFXCTL_3DObjPos.h"
#include "game/audio/SFXCTL_StreamingArbitrator.h"
#include "game/audio/SoundListener.h"
#include "game/audio/objects/DMixIO.h"
#include "game/core/attrib/AttribKey.h"
#include "game/core/attrib/Database.h"
#include "game/core/attrib/Instance.h"
#include "game/audio/car/CarAudioAttributes.h"
#include "game/core/math/bRandom.h"
#include "game/core/string/bStringHash.h"
#include "game/engine/Seam.h"
#include "game/render/public/IRenderWorld.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <typeinfo>

namespace {

// The two pointers below are never null: the setters put the built-in object back when given null,
// so the getters can dereference without a check.
Sound::MomentSource gBuiltInMomentSource;
Sound::MomentSource* gMomentSource = &gBuiltInMomentSource;
Sound::MomentPlayer gBuiltInMomentPlayer;
Sound::MomentPlayer* gMomentPlayer = &gBuiltInMomentPlayer;
Sound::MomentCounts gMomentCounts;
uint32_t gNextChannelId = 0; // shared by every moment manager; only grows
// Counts up before use, so the first handle is 1 and 0 can mean "nothing queued".
uint32_t gNextHandle = 0;

// Both limits are squares because DistanceSq takes no root; a changed distance has to be squared
// here as well.
constexpr float kMarkerPrepareDistanceSq = 10000.0f; // 100 units
constexpr float kMarkerTriggerDistanceSq = 25.0f;    // 5 units

float DistanceSq(const bVector3& a, const bVector3& b)
{
    const float dx = a.x - b.x, dy = a.y - b.y, dz = a.z - b.z;
    return dx * dx + dy * dy + dz * dz;
}

template <class T>
bool ReadScalar(Attrib::Instance& instance, uint32_t key, T* out)
{
    return instance.Get(key).ReadElement(0, out);
}

template <class T>
AudioMemBase* CreateMomentClass(int flag, const SndTypeInfo* record)
{
    return new (record->name, flag != 0) T(record);
}

} // namespace

namespace Sound {

// Builds the moment in a local and moves it to `out` at the very end, so a failed lookup leaves
// the caller's data untouched. `stream` and `inBanks` are not read here and keep the initial
// values of MomentData.
bool MomentSource::Load(uint32_t key, MomentData* out)
{
    Attrib::Collection* c = Attrib::FindCollection(MomentData::kClass, key);
    if (c == nullptr)
        return false;
    Attrib::Instance instance(c, nullptr);
    MomentData m;
    m.key = key;
    // Bank and sample stay 0 when the attribute is absent or smaller than the two words.
    uint32_t ref[2] = {};
    const Attrib::Attribute sample = instance.Get(0x293A16B7);
    if (sample.IsValid() && sample.GetTypeDesc().GetSize() >= sizeof(ref) && sample.GetElementPointer(0) != nullptr)
        std::memcpy(ref, sample.GetElementPointer(0), sizeof(ref));
    m.bank = ref[0];
    m.sample = ref[1];
    ReadScalar(instance, 0xA9598843, &m.priority);
    ReadScalar(instance, 0x84D1023F, &m.group);
    ReadScalar(instance, 0x8B6C6A15, &m.radius);
    ReadScalar(instance, 0x988500D6, &m.placed);
    ReadScalar(instance, 0x20259346, &m.startDelay);
    ReadScalar(instance, 0x1DFDA17F, &m.levelOutput);
    // Records whether the read succeeded, because SetVoiceParams applies the multiplier only when
    // there is one.
    m.hasMultiplier = ReadScalar(instance, 0x8F456D4E, &m.multiplier);
    ReadScalar(instance, 0xEB912007, &m.markerEnabled);
    const Attrib::Attribute inputs = instance.Get(0x257C50B9);
    if (inputs.IsValid() && inputs.GetTypeDesc().GetSize() >= 4) {
        // At most 16 inputs are taken, and an element without data is skipped, so the list can be
        // shorter than the attribute.
        const uint32_t n = std::min<uint32_t>(inputs.GetLength(), 16);
        for (uint32_t i = 0; i < n; ++i) {
            int32_t v = 0;
            if (const void* p = inputs.GetElementPointer(i)) {
                std::memcpy(&v, p, 4);
                m.inputs.push_back(v);
            }
        }
    }
    // "0x" plus eight digits and the terminator need 11 bytes; key 0x1A2B becomes "0x00001A2B".
    // GetName hands this text out.
    char name[16];
    std::snprintf(name, sizeof(name), "0x%08X", key);
    m.name = name;
    *out = std::move(m);
    return true;
}

void MomentSource::MarkerTriggers(std::vector<MomentTrigger>* out)
{
    // Every moment-set record that names a moment and a marker gives one trigger per track
    // marker of that name (bounded per name, and by the class's collection count).
    constexpr uint32_t kMomentSetClass = 0x8E6342C8;
    constexpr uint32_t kMomentRef = 0xE20DA074;
    constexpr uint32_t kMarkerName = 0x844DF3DD;
    constexpr int kMaxMarkersPerName = 64;
    Attrib::Database* db = Attrib::Database::Get();
    Attrib::Class* cls = db != nullptr ? db->GetClass(kMomentSetClass) : nullptr;
    if (cls == nullptr)
        return;
    IRenderWorld& world = Seam<IRenderWorld>::Get();
    const uint32_t limit = cls->GetNumCollections();
    uint32_t key = cls->GetFirstCollection();
    // The collection count bounds the walk, so it ends even if the key chain never reaches 0.
    for (uint32_t walked = 0; key != 0 && walked < limit; ++walked, key = cls->GetNextCollection(key)) {
        const Attrib::Collection* set = cls->GetCollection(key);
        const Attrib::Collection* moment = CarAudio::Ref(set, kMomentRef, 0);
        const char* marker = CarAudio::Text(set, kMarkerName, 0);
        if (moment == nullptr || marker[0] == '\0')
            continue;
        const uint32_t hash = bStringHash(marker);
        IRenderWorld::TrackMarkerPlace place;
        // Asks for the n-th marker of the name until the first miss. The radius of -1 and the
        // false stream flag are placeholders: CSTATEMGR_Moment::Start builds its own entries with
        // the values of the loaded moment.
        for (int n = 0; n < kMaxMarkersPerName && world.FindTrackMarkerAt(hash, n, &place); ++n)
            out->push_back({place.position, Attrib::Collection::GetKey(moment), -1.0f, false});
    }
}

// Reads the zones from the "audio_moments" collection, whose list holds the keys of trigger
// collections. A trigger counts only if it has both a moment and a full position; its radius is
// filled in later by CSTATEMGR_Moment::Start.
void MomentSource::ZoneTriggers(std::vector<MomentTrigger>* out)
{
    constexpr uint32_t kGameplayClass = 0x5CEA9D46;
    constexpr uint32_t kTriggerList = 0x916E0E78;
    constexpr uint32_t kTriggerMoment = 0xB0E68581;
    constexpr uint32_t kTriggerPosition = 0x9F743A0E;
    const Attrib::Collection* list = Attrib::FindCollection(kGameplayClass, Attrib::StringToKey("audio_moments"));
    // The walk is bounded by the list's length.
    const uint32_t count = CarAudio::Length(list, kTriggerList);
    for (uint32_t i = 0; i < count; ++i) {
        const uint32_t key = uint32_t(CarAudio::Int(list, kTriggerList, i, 0));
        const Attrib::Collection* trigger = key != 0 ? Attrib::FindCollection(kGameplayClass, key) : nullptr;
        const Attrib::Collection* moment = CarAudio::Ref(trigger, kTriggerMoment, 0);
        const void* position = CarAudio::Bytes(trigger, kTriggerPosition, 0, sizeof(bVector3));
        if (moment == nullptr || position == nullptr)
            continue;
        MomentTrigger t;
        std::memcpy(&t.position, position, sizeof(bVector3));
        t.moment = Attrib::Collection::GetKey(moment);
        out->push_back(t);
    }
}

// Negative running time is raised to 0 first, since converting a negative float to unsigned is
// undefined. 2.5 s gives 10000 ticks.
uint32_t MomentSource::NowTicks() { return uint32_t(std::max(0.0f, SndBase::RunningTime) * 4000.0f); }

// The built-in player only hands out a fresh handle; 0 tells RunSteps that the moment cannot play
// and should end.
uint32_t MomentPlayer::Queue(const MomentData& moment, uint32_t)
{
    return moment.Playable() ? ++gNextHandle : 0;
}

MomentSource& GetMomentSource() { return *gMomentSource; }
// Null brings back the built-in source. Only the pointer is kept, so the caller's source must
// outlive its use here; the previous one is returned so that it can be put back.
MomentSource* SetMomentSource(MomentSource* source)
{
    MomentSource* previous = gMomentSource;
    gMomentSource = source != nullptr ? source : &gBuiltInMomentSource;
    return previous;
}
MomentPlayer& GetMomentPlayer() { return *gMomentPlayer; }
MomentPlayer* SetMomentPlayer(MomentPlayer* player)
{
    MomentPlayer* previous = gMomentPlayer;
    gMomentPlayer = player != nullptr ? player : &gBuiltInMomentPlayer;
    return previous;
}

// The position wraps around the variant list: position 7 with 3 variants picks index 1. A key
// without variants stands for itself, which also avoids a modulo by zero.
uint32_t PickMomentVariant(uint32_t key, uint32_t position)
{
    std::vector<uint32_t> variants;
    GetMomentSource().Variants(key, &variants);
    return variants.empty() ? key : variants[position % variants.size()];
}

uint32_t PickRandomMomentVariant(uint32_t key) { return PickMomentVariant(key, uint32_t(bRandom(0x7FFFFFFF))); }

const MomentCounts& Moments() { return gMomentCounts; }

} // namespace Sound

using Sound::MomentData;
using Sound::MomentTrigger;

// ---- SFXObj_Moment ----

CSTATE_Moment* SFXObj_Moment::MomentState() const { return static_cast<CSTATE_Moment*>(state); }

// Takes only the controller of type index 0 and ignores others. A controller of that index but
// another class leaves mPosition null, and the moment then stays flat.
void SFXObj_Moment::AttachController(SndBase* controller)
{
    if (controller != nullptr && controller->TypeIndex() == 0)
        mPosition = dynamic_cast<SFXCTL_3DObjPos*>(controller);
}

// Starts the step walk at once, so the state must already carry its moment when this runs; Queue
// and PrepareMoment set it before they attach.
void SFXObj_Moment::InitSFX()
{
    SndBase::InitSFX();
    // A placed moment sounds from the state's position; others stay flat.
    if (CSTATE_Moment* s = MomentState(); s != nullptr && mPosition != nullptr && s->Moment.placed != 0) {
        // Passes the address of the state's position, not a copy made here, and StopAll takes it
        // back by passing null.
        mPosition->SetPosition(&s->Position);
        mPosition->SetForward(nullptr);
        mPosition->SetVelocity(nullptr);
    }
    mStep = 0;
    mPause = 0;
    mHandle = 0;
    RunSteps();
}

// Writes one value to each mixer input the moment lists: 32767 while it sounds, 0 once it is
// stopped.
void SFXObj_Moment::SetInputs(int32_t value)
{
    CSTATE_Moment* s = MomentState();
    if (s == nullptr || mixIO == nullptr)
        return;
    for (int32_t input : s->Moment.inputs)
        mixIO->SetInput(input, value);
}

// Level is the mixer output over 32767 times the optional multiplier: output 16384 is about 0.5,
// and a multiplier of 1.5 makes it about 0.75. Pan maps output 0 to degrees, so 16384 is about 90.
// The state is used unchecked, which holds because RunSteps tests it before calling.
void SFXObj_Moment::SetVoiceParams()
{
    CSTATE_Moment* s = MomentState();
    float level = 1.0f, pan = 0.0f;
    if (mixIO != nullptr) {
        if (s->Moment.levelOutput >= 0)
            level = float(mixIO->GetOutput(s->Moment.levelOutput)) / 32767.0f;
        pan = float(mixIO->GetOutput(0)) * 360.0f / 65535.0f;
    }
    if (s->Moment.hasMultiplier)
        level *= s->Moment.multiplier;
    // The finite test comes first because clamp would let a NaN through; such a level becomes
    // silence.
    level = std::isfinite(level) ? std::clamp(level, 0.0f, 1.0f) : 0.0f;
    Sound::GetMomentPlayer().SetParams(mHandle, level, pan);
    SetInputs(32767);
}

// Resumes at mStep on each call. Steps 2, 3, 4 and 7 return while their condition is unmet; the
// others move on at once. A buffered, triggered moment without delay runs from step 0 to the wait
// in step 7 within one call. Even a walk through step 8 takes nine passes, so the guard of ten
// does not cut it short.
void SFXObj_Moment::RunSteps()
{
    CSTATE_Moment* s = MomentState();
    if (s == nullptr || s->attached == 0)
        return;
    Sound::MomentPlayer& player = Sound::GetMomentPlayer();
    // Each step falls through to the next when its condition holds; the walk is bounded by the
    // ten steps.
    for (int guard = 0; guard < 10; ++guard) {
        switch (mStep) {
        case 0:
            mStepCounter = 0;
            mStep = 1;
            break;
        case 1:
            mHandle = player.Queue(s->Moment, s->BufferId);
            // No handle means nothing to play: step 8 detaches the state so that it is free again.
            if (mHandle == 0) {
                mStep = 8;
                break;
            }
            mStep = 2;
            break;
        case 2:
            if (!player.Buffered(mHandle))
                return;
            s->WasReady = s->Ready;
            s->Ready = 1;
            mStep = 3;
            break;
        case 3:
            // A prepared moment waits here, buffered but silent, until Queue sets Triggered. This
            // is what separates PrepareMoment from playing.
            if (s->Triggered != 1)
                return;
            mStartTime = Sound::GetMomentSource().NowTicks();
            mStep = 4;
            break;
        case 4:
            // 0.00025 turns ticks of 1/4000 s into seconds: a delay of 0.5 ends once 2000 ticks
            // have passed. The delay counts from the trigger, not from the buffering.
            if (s->Moment.startDelay > float(Sound::GetMomentSource().NowTicks() - mStartTime) * 0.00025f)
                return;
            mStep = 5;
            break;
        case 5:
            // A streamed moment needs a channel besides its buffer. If none is free and no user
            // has a lower priority, it ends without having sounded.
            if (s->Moment.stream) {
                auto* m = static_cast<CSTATEMGR_Moment*>(s->manager);
                const uint32_t channel = m != nullptr ? m->AcquireChannel(s) : 0;
                if (channel == 0) {
                    mStep = 8;
                    break;
                }
                s->ChannelId = channel;
            }
            mStep = 6;
            break;
        case 6: {
            // Other moments of the exclusive group stop before this one sounds.
            if (s->Moment.group != 0 && s->manager != nullptr)
                for (int i = 0; i < s->manager->stateCount; ++i) {
                    // Group 0 means no group, so such moments never stop each other. The state
                    // skips itself, since it is attached and matches its own group.
                    CSTATE_Moment* other = static_cast<CSTATEMGR_Moment*>(s->manager)->MomentStateAt(i);
                    if (other != nullptr && other != s && other->attached && other->Moment.group == s->Moment.group)
                        other->Detach();
                }
            // Level, pan and mixer inputs are set before the start so that the sound begins with
            // them.
            SetVoiceParams();
            player.Start(mHandle);
            ++gMomentCounts.started;
            mStep = 7;
            break;
        }
        case 7:
            // While the voice runs, each update passes here and refreshes level and pan from the
            // mixer.
            if (!player.Done(mHandle)) {
                SetVoiceParams();
                return;
            }
            ++gMomentCounts.finished;
            mStep = 8;
            break;
        case 8:
            // Step 9 is idle. It is set before the detach, and the return follows at once because
            // the detach clears the state's ids and flags; only InitSFX sets the step back to 0.
            mStep = 9;
            s->Detach();
            return;
        default:
            return;
        }
    }
}

void SFXObj_Moment::ProcessUpdate()
{
    CSTATE_Moment* s = MomentState();
    if (s == nullptr || s->attached == 0)
        return;
    RunSteps();
    // RunSteps may have detached the state, so attachment is tested again. The player hears of a
    // pause only when the mode differs from the one last passed on.
    if (s->attached != 0 && s->PauseMode != mPause) {
        mPause = s->PauseMode;
        Sound::GetMomentPlayer().SetPaused(mHandle, mPause != 0);
    }
}

// Stops the voice, if one was queued, and takes the state's position back from the controller so
// that it does not follow a state reused for another moment.
void SFXObj_Moment::StopAll()
{
    if (mHandle != 0)
        Sound::GetMomentPlayer().Stop(mHandle);
    if (mPosition != nullptr) {
        mPosition->SetPosition(nullptr);
        mPosition->SetForward(nullptr);
        mPosition->SetVelocity(nullptr);
    }
    mHandle = 0;
    SetInputs(0);
    mStep = 9;
}

// ---- CSTATEMGR_Moment ----

CSTATEMGR_Moment::~CSTATEMGR_Moment()
{
    // Each record taken in SetStreamCount is given back. Entries can be null where the streaming
    // manager had none to give, and they are passed on as well.
    for (Sound::StreamingManager::StreamRecord* r : mBufferRecords)
        Sound::StreamingManager::Give(r);
}

CSTATE_Moment* CSTATEMGR_Moment::MomentStateAt(int i) const { return static_cast<CSTATE_Moment*>(GetState(i)); }

// Creates the fixed set of states, then resolves the source's triggers into the lists that Update
// searches. Triggers whose moment cannot be loaded are dropped here; markers also need
// markerEnabled, and zones a positive radius.
void CSTATEMGR_Moment::Start(int)
{
    for (int i = 0; i < kStates; ++i)
        if (CSTATE_Base* s = CreateState(0))
            s->Init(1);
    Sound::MomentSource& source = Sound::GetMomentSource();
    MarkerEntries.clear();
    ZoneEntries.clear();
    std::vector<MomentTrigger> markers, zones;
    source.MarkerTriggers(&markers);
    source.ZoneTriggers(&zones);
    for (const MomentTrigger& t : markers) {
        MomentData m;
        if (source.Load(t.moment, &m) && m.markerEnabled != 0)
            MarkerEntries.push_back({t.position, t.moment, m.radius, m.stream});
    }
    for (const MomentTrigger& t : zones) {
        MomentData m;
        if (source.Load(t.moment, &m) && m.radius > 0.0f)
            ZoneEntries.push_back({t.position, t.moment, m.radius, m.stream});
    }
    // Until this is set, Update does nothing beyond its base class part.
    active = 1;
}

void CSTATEMGR_Moment::Reset()
{
    CSTATEMGR_Base::Reset();
    mChannelUsers.clear();
    mBufferUsers.clear();
    NearestEntry = PreviousNearestEntry = 0;
}

// "Playing" here means attached with the same moment, so a moment that is only prepared is found
// too. IsMomentPlaying adds the test for the trigger.
CSTATE_Moment* CSTATEMGR_Moment::StatePlaying(const MomentData& moment) const
{
    for (int i = 0; i < stateCount; ++i) {
        CSTATE_Moment* s = MomentStateAt(i);
        if (s != nullptr && s->attached && s->Moment.SameMoment(moment))
            return s;
    }
    return nullptr;
}

// Looks for a state in this order: one of the same exclusive group, a free one, then one of lower
// priority. Returns null if the moment already has a state, is not in the banks, or nothing can be
// displaced. The result is detached, and the caller must fill and attach it.
CSTATE_Moment* CSTATEMGR_Moment::GetFreeMomentState(const MomentData& moment)
{
    if (StatePlaying(moment) != nullptr || !moment.inBanks)
        return nullptr;
    CSTATE_Moment* chosen = nullptr;
    if (moment.group != 0)
        for (int i = 0; i < stateCount; ++i) {
            CSTATE_Moment* s = MomentStateAt(i);
            if (s != nullptr && s->attached && s->Moment.group == moment.group) {
                // Every attached member of the group is stopped, not just the first; the last one
                // found is reused.
                s->Detach();
                chosen = s;
            }
        }
    if (chosen == nullptr)
        chosen = static_cast<CSTATE_Moment*>(CSTATEMGR_Base::GetFreeState(nullptr));
    if (chosen == nullptr) {
        // The chain rule: a state below the new moment's priority, then each later state below
        // the one found so far.
        for (int i = 0; i < stateCount; ++i) {
            CSTATE_Moment* s = MomentStateAt(i);
            if (s == nullptr)
                continue;
            // The bar drops with each find. For a new priority of 5 and states of 3, 4, 1 and 2,
            // the choice goes from 3 to 1. An equal priority is never displaced.
            const uint8_t bar = chosen != nullptr ? chosen->Moment.priority : moment.priority;
            if (s->Moment.priority < bar)
                chosen = s;
        }
        if (chosen == nullptr)
            return nullptr;
        chosen->Detach();
    }
    if (moment.stream) {
        // The state takes the moment's priority for the buffer arbitration.
        const MomentData previous = chosen->Moment;
        // Must precede Acquire, which compares the priority stored in the state; with the old
        // moment still there, the wrong priority would be weighed. A failure puts the old moment
        // back.
        chosen->Moment = moment;
        const uint32_t buffer = Acquire(chosen, mBufferUsers, mFreeBuffers, true);
        if (buffer == 0) {
            chosen->Moment = previous;
            return nullptr;
        }
        chosen->BufferId = buffer;
    }
    return chosen;
}

// Hands out one id per state and list. A state that already has one gets the same id again; with
// no free id, the user of lowest priority is detached, but only if it is strictly below the asking
// state. Returns 0 when nothing can be had.
uint32_t CSTATEMGR_Moment::Acquire(CSTATE_Moment* state, std::vector<User>& users, std::vector<uint32_t>& freeIds,
                                   bool)
{
    for (const User& u : users)
        if (u.state == state)
            return u.id;
    if (freeIds.empty()) {
        CSTATE_Moment* lowest = nullptr;
        for (const User& u : users)
            if (u.state->Moment.priority < state->Moment.priority &&
                (lowest == nullptr || u.state->Moment.priority < lowest->Moment.priority))
                lowest = u.state;
        if (lowest == nullptr)
            return 0;
        // The detach edits `users` and `freeIds` through OnStateDetached, so it has to stay
        // outside the loop over the users.
        lowest->Detach(); // its detach gives its ids back
        if (freeIds.empty())
            return 0;
    }
    // Id 0 stands for a buffer the stream manager could not give: it is never handed out.
    auto usable = std::find_if(freeIds.begin(), freeIds.end(), [](uint32_t id) { return id != 0; });
    if (usable == freeIds.end())
        return 0;
    const uint32_t id = *usable;
    freeIds.erase(usable);
    users.push_back({state, id});
    return id;
}

uint32_t CSTATEMGR_Moment::AcquireChannel(CSTATE_Moment* state)
{
    return Acquire(state, mChannelUsers, mFreeChannels, false);
}

// Returns the state's buffer and channel ids to the free lists and clears its flags, so that the
// next moment in this state starts untriggered and not ready.
void CSTATEMGR_Moment::OnStateDetached(CSTATE_Base* base)
{
    auto* state = static_cast<CSTATE_Moment*>(base);
    for (auto* list : {&mChannelUsers, &mBufferUsers}) {
        std::vector<uint32_t>& freeIds = list == &mChannelUsers ? mFreeChannels : mFreeBuffers;
        // The index moves on only when nothing was erased, since an erase shifts the next entry
        // into the same place.
        for (size_t i = 0; i < list->size();) {
            if ((*list)[i].state == state) {
                freeIds.push_back((*list)[i].id);
                list->erase(list->begin() + long(i));
            } else {
                ++i;
            }
        }
    }
    state->BufferId = 0;
    state->ChannelId = 0;
    state->Triggered = 0;
    state->PreviousTriggered = 0;
    state->Ready = 0;
    state->WasReady = 0;
}

void CSTATEMGR_Moment::Forget(std::vector<uint32_t>& ids, uint32_t id)
{
    ids.erase(std::remove(ids.begin(), ids.end(), id), ids.end());
}

// Gives up one id for a smaller pool: a free one first, otherwise that of the user with the lowest
// priority, the first among equals, which is stopped. 0 can mean "none" or a buffer that was never
// obtained, so callers check their own list.
uint32_t CSTATEMGR_Moment::TakeForShrink(std::vector<User>& users, std::vector<uint32_t>& freeIds)
{
    if (freeIds.empty()) {
        if (users.empty())
            return 0;
        CSTATE_Moment* lowest = users.front().state;
        for (const User& u : users)
            if (u.state->Moment.priority < lowest->Moment.priority)
                lowest = u.state;
        lowest->Detach();
        if (freeIds.empty())
            return 0;
    }
    const uint32_t id = freeIds.front();
    freeIds.erase(freeIds.begin());
    return id;
}

// Grows or shrinks both pools to the wanted counts, each limited to 0-16. Buffers come from the
// streaming manager, while channels are just numbers. mBuffers and mBufferRecords run in parallel,
// so one index must always serve both.
void CSTATEMGR_Moment::SetStreamCount(int channels, int buffers)
{
    channels = std::clamp(channels, 0, 16);
    buffers = std::clamp(buffers, 0, 16);
    while (int(mBuffers.size()) < buffers) {
        // The streaming manager is made on first use: the moments may ask before the music does.
        Sound::StreamingManager* streams = Sound::StreamingManager::GetInstance();
        Sound::StreamingManager::StreamRecord* r = streams != nullptr ? streams->Take(this) : nullptr;
        // A buffer that could not be had is still entered, with id 0. The list therefore grows on
        // every pass and the loop ends, while Acquire never hands that id out.
        const uint32_t id = r != nullptr ? r->id : 0;
        mBufferRecords.push_back(r);
        mBuffers.push_back(id);
        mFreeBuffers.push_back(id);
    }
    while (int(mBuffers.size()) > buffers) {
        const uint32_t id = TakeForShrink(mBufferUsers, mFreeBuffers);
        auto at = std::find(mBuffers.begin(), mBuffers.end(), id);
        // The id is not in the pool when TakeForShrink found nothing to give; without the break
        // the loop would not end.
        if (at == mBuffers.end())
            break;
        const size_t index = size_t(at - mBuffers.begin());
        Sound::StreamingManager::Give(mBufferRecords[index]);
        mBufferRecords.erase(mBufferRecords.begin() + long(index));
        mBuffers.erase(at);
    }
    BufferCount = buffers;
    // Channel ids start at 1 and are drawn from the shared counter, so two managers do not hold
    // the same number.
    while (int(mChannels.size()) < channels) {
        const uint32_t id = ++gNextChannelId;
        mChannels.push_back(id);
        mFreeChannels.push_back(id);
    }
    while (int(mChannels.size()) > channels) {
        const uint32_t id = TakeForShrink(mChannelUsers, mFreeChannels);
        if (id == 0 && std::find(mChannels.begin(), mChannels.end(), 0u) == mChannels.end())
            break;
        Forget(mChannels, id);
    }
    ChannelCount = channels;
}

// The text belongs to the state's moment, so the pointer is good only until that state takes
// another moment.
const char* CSTATEMGR_Moment::GetName(uint32_t bufferId) const
{
    for (const User& u : mBufferUsers)
        if (u.id == bufferId)
            return u.state->Moment.name.c_str();
    return "[Unmapped-Moment]";
}

// Detaches the user first, which puts the id on the free list, and only then removes it from
// there; in the other order a released buffer could be handed out again. The record leaves the
// list without a call to Give.
void CSTATEMGR_Moment::ReleaseBuffer(uint32_t bufferId)
{
    for (const User& u : mBufferUsers)
        if (u.id == bufferId) {
            u.state->Detach();
            // The detach erases from the list being walked, so the loop has to end here.
            break;
        }
    for (size_t i = 0; i < mBuffers.size(); ++i)
        if (mBuffers[i] == bufferId) {
            mBuffers.erase(mBuffers.begin() + long(i));
            mBufferRecords.erase(mBufferRecords.begin() + long(i));
            break;
        }
    Forget(mFreeBuffers, bufferId);
}

// A moment that already has a state is triggered again in place: its position is updated, and if
// it was only prepared it can now pass step 3. Otherwise a state is found, or the request is
// counted as dropped.
void CSTATEMGR_Moment::Queue(const MomentData& moment, const bVector3& point, const MomentTrigger* source)
{
    if (!moment.Playable())
        return;
    CSTATE_Moment* s = StatePlaying(moment);
    if (s == nullptr)
        s = GetFreeMomentState(moment);
    if (s == nullptr) {
        ++gMomentCounts.dropped;
        return;
    }
    ++gMomentCounts.queued;
    // Points into MarkerEntries or ZoneEntries, or is null, so those lists must not change while a
    // state holds it.
    s->Source = source;
    s->Position = point;
    s->PreviousTriggered = s->Triggered;
    s->Triggered = 1;
    // Position and trigger are set before the attach, so that the sound object finds them when it
    // starts its steps.
    if (!s->attached) {
        s->Moment = moment;
        s->Attach(nullptr);
    }
}

void CSTATEMGR_Moment::QueueEvent(uint32_t momentKey, const bVector3& point)
{
    MomentData m;
    if (Sound::GetMomentSource().Load(momentKey, &m))
        Queue(m, point, nullptr);
}

// The camera position of listener 0 serves as the place, so a placed moment sounds from where the
// listener was when asked.
void CSTATEMGR_Moment::PlayMoment(uint32_t momentKey) { QueueEvent(momentKey, Sound::Listener(0).CameraPosition); }

// Finds the nearest marker of all, then tests the distance. The test is strict: a point 3 and 4
// units off on two axes gives exactly 25 and does not trigger. The moment is placed at the given
// point, not at the marker.
void CSTATEMGR_Moment::TriggerAtPosition(const bVector3& point)
{
    const MomentTrigger* best = nullptr;
    float bestSq = 0.0f;
    for (const MomentTrigger& t : MarkerEntries) {
        const float d = DistanceSq(t.position, point);
        if (best == nullptr || d < bestSq) {
            best = &t;
            bestSq = d;
        }
    }
    MomentData m;
    if (best != nullptr && bestSq < kMarkerTriggerDistanceSq && Sound::GetMomentSource().Load(best->moment, &m))
        Queue(m, point, best);
}

// Loads the data first because states are matched with SameMoment on the data, not by key alone.
// Also ends a moment that is only prepared.
void CSTATEMGR_Moment::StopMoment(uint32_t momentKey)
{
    MomentData m;
    if (!Sound::GetMomentSource().Load(momentKey, &m))
        return;
    if (CSTATE_Moment* s = StatePlaying(m))
        s->Detach();
}

// Attaches without setting Triggered, so the moment is buffered and then waits in step 3 for a
// Queue call. Does nothing if it already has a state.
void CSTATEMGR_Moment::PrepareMoment(uint32_t momentKey)
{
    MomentData m;
    if (!Sound::GetMomentSource().Load(momentKey, &m) || !m.Playable() || StatePlaying(m) != nullptr)
        return;
    if (CSTATE_Moment* s = GetFreeMomentState(m)) {
        s->Moment = m;
        s->Attach(nullptr);
    }
}

bool CSTATEMGR_Moment::IsMomentPlaying(uint32_t momentKey)
{
    MomentData m;
    if (!Sound::GetMomentSource().Load(momentKey, &m))
        return false;
    const CSTATE_Moment* s = StatePlaying(m);
    return s != nullptr && s->Triggered == 1;
}

CSTATE_Moment* CSTATEMGR_Moment::StateFor(uint32_t momentKey)
{
    MomentData m;
    return Sound::GetMomentSource().Load(momentKey, &m) ? StatePlaying(m) : nullptr;
}

// An unknown moment, or one without a state, counts as ready, so code waiting on it is not held up
// forever.
bool CSTATEMGR_Moment::IsMomentReady(uint32_t momentKey)
{
    MomentData m;
    if (!Sound::GetMomentSource().Load(momentKey, &m))
        return true;
    const CSTATE_Moment* s = StatePlaying(m);
    return s == nullptr || s->Ready != 0;
}

// Only stores the mode; the sound object passes the change to the player in its next
// ProcessUpdate.
void CSTATEMGR_Moment::SetMomentPauseMode(uint32_t momentKey, int mode)
{
    MomentData m;
    if (!Sound::GetMomentSource().Load(momentKey, &m))
        return;
    if (CSTATE_Moment* s = StatePlaying(m)) {
        s->PreviousPauseMode = s->PauseMode;
        s->PauseMode = uint8_t(mode);
    }
}

void CSTATEMGR_Moment::SetPauseMode(int mode)
{
    for (int i = 0; i < stateCount; ++i)
        if (CSTATE_Moment* s = MomentStateAt(i); s != nullptr && s->attached) {
            s->PreviousPauseMode = s->PauseMode;
            s->PauseMode = uint8_t(mode);
        }
}

void CSTATEMGR_Moment::Update(float dt)
{
    CSTATEMGR_Base::Update(dt);
    if (!active)
        return;
    const bVector3 p = Sound::Listener(0).CameraPosition;
    Sound::MomentSource& source = Sound::GetMomentSource();

    // Marker moments: the nearest marker within 100 units is prepared, not started.
    const MomentTrigger* nearest = nullptr;
    float nearestSq = 0.0f;
    for (const MomentTrigger& t : MarkerEntries) {
        const float d = DistanceSq(t.position, p);
        if (d < kMarkerPrepareDistanceSq && (nearest == nullptr || d < nearestSq)) {
            nearest = &t;
            nearestSq = d;
        }
    }
    PreviousNearestEntry = NearestEntry;
    // Holds the moment's key, not the marker, so moving between two markers of the same moment
    // neither stops nor prepares it again.
    NearestEntry = nearest != nullptr ? nearest->moment : 0;
    // Leaving the old marker detaches its moment, even one already sounding. This comes before the
    // prepare so that the freed state can serve the new one.
    if (PreviousNearestEntry != NearestEntry && PreviousNearestEntry != 0)
        StopMoment(PreviousNearestEntry);
    if (NearestEntry != 0 && NearestEntry != PreviousNearestEntry)
        PrepareMoment(NearestEntry);

    // Zone moments, nearest first.
    std::vector<std::pair<float, const MomentTrigger*>> zones;
    zones.reserve(ZoneEntries.size());
    for (const MomentTrigger& t : ZoneEntries)
        zones.push_back({DistanceSq(t.position, p), &t});
    // The nearest zones ask for states first and so win when these run short; equal distances keep
    // the list order.
    std::stable_sort(zones.begin(), zones.end(),
                     [](const auto& a, const auto& b) { return a.first < b.first; });
    for (const auto& [d, t] : zones) {
        // Written as negated comparisons so that a NaN radius or distance is skipped too. With
        // radius 10, a camera 9 units away is inside (100 > 81), one exactly 10 away is not.
        if (!(t->radius > 0.0f) || !(t->radius * t->radius > d))
            continue;
        MomentData m;
        if (!source.Load(t->moment, &m))
            continue;
        const CSTATE_Moment* s = StatePlaying(m);
        // A moment already triggered is left alone; otherwise it would be queued again on every
        // update. Once it has finished it has no state, so a camera still in the zone starts it
        // anew.
        if (s != nullptr && s->Triggered == 1)
            continue;
        Queue(m, t->position, t);
    }
}

namespace MomentSound {

SndCreateFunc CreateFor(const char* className)
{
    if (std::strcmp(className, "CSTATE_Moment") == 0)
        return &CreateMomentClass<CSTATE_Moment>;
    if (std::strcmp(className, "SFXObj_Moment") == 0)
        return &CreateMomentClass<SFXObj_Moment>;
    return nullptr;
}

CSTATEMGR_Base* CreateManager() { return new ("SND: CSTATEMGR_Moment", false) CSTATEMGR_Moment(); }

// The class is final, so one comparison of type identities gives what a cast would (asked every
// frame by the music loader).
CSTATEMGR_Moment* Manager()
{
    // Null when the slot is empty or holds a manager of another type, so callers must test the
    // result.
    CSTATEMGR_Base* m = SoundObjectModel::Manager(4);
    return m != nullptr && typeid(*m) == typeid(CSTATEMGR_Moment) ? static_cast<CSTATEMGR_Moment*>(m) : nullptr;
}

std::string Describe()
{
    const Sound::MomentCounts& c = gMomentCounts;
    const Sound::VoiceMomentPlayer* voices = Sound::InstalledMomentVoices();
    // snprintf cuts the text at the buffer's size. The voice count is 0 when no voice player is
    // installed.
    char line[200];
    std::snprintf(line, sizeof(line), "; moments: %d queued, %d dropped, %d started, %d finished, %d voice(s) made",
                  c.queued, c.dropped, c.started, c.finished, voices != nullptr ? voices->VoicesMade() : 0);
    return line;
}

} // namespace MomentSound

namespace {

// The streaming arbitrator's share of the streams goes to the moment manager of the sound globals.
void AdjustMomentStreams(int channels, int buffers)
{
    // Without a moment manager the share is simply ignored.
    if (CSTATEMGR_Moment* moments = MomentSound::Manager())
        moments->SetStreamCount(channels, buffers);
}

// The constructor of the static object below registers the hook during static initialization, so
// no other code has to call into this unit.
struct MomentStreamAdjustInstaller {
    MomentStreamAdjustInstaller() { SFXCTL_StreamingArbitrator::SetMomentStreamAdjust(&AdjustMomentStreams); }
};
MomentStreamAdjustInstaller gMomentStreamAdjustInstaller;

} // namespace
