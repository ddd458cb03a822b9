#include "game/speech/SoundAI.h"

#include "game/core/UCrc32.h"
#include "game/core/attrib/AttribKey.h"
#include "game/core/attrib/Database.h"
#include "game/core/attrib/Instance.h"
#include "game/core/math/bVector.h"
#include "game/engine/events/PellianHandler.h"
#include "game/engine/events/PellianSystem.h"
#include "game/engine/events/PortMessageTypes.h"
#include "game/engine/events/catalogue/CatalogueMessages.h"
#include "game/engine/events/targets/SimHandles.h"
#include "game/engine/events/targets/SimInterfaces.h"
#include "game/engine/events/targets/VehicleInterfaces.h"
#include "game/engine/sim/SimSystem.h"
#include "game/physics/PhysicsObject.h"
#include "game/speech/SpeechChatter.h"
#include "game/speech/SpeechEvents.h"
#include "game/speech/SpeechFlowRoadblock.h"
#include "game/speech/SpeechMoments.h"
#include "game/speech/SpeechObserver.h"
#include "game/speech/SpeechPursuitFlow.h"
#include "game/speech/SpeechPursuitRadio.h"
#include "game/speech/SpeechQueues.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>


namespace {

// The interactive music's control message (32 bytes, one byte value).
struct MControlPathfinder {
    Pellian::Message header{0x7EEE418Eu, 0, 32, 0};
    uint8_t fValue = 0;
    uint8_t fPad[15] = {};
};
static_assert(sizeof(MControlPathfinder) == 32);

// The attribute class of the props a car can knock over ("smackable").
constexpr uint32_t kSmackableClassKey = 0xCE70D7DBu;
// The smackable records the road blocks' pieces are made of: the spike strip and the sawhorse.
constexpr const char* kSpikeStripKey = "spikestrip";
constexpr const char* kSawhorseKey = "sawhorse";

Speech::ISoundAIHost* gHost = nullptr;
SoundAI* gSoundAI = nullptr;

const Sim::ActivityFactory::Prototype gSoundAIPrototype(SoundAI::kClassName, [](Sim::Param) -> Sim::IActivity* {
    SoundAI* ai = SoundAI::Create();
    return ai != nullptr ? static_cast<Sim::IActivity*>(ai) : nullptr;
});

float TaskRate(float period)
{
    const float tick = Sim::GetTickLength() > 0.0f ? Sim::GetTickLength() : 1.0f / 60.0f;
    return std::min(tick / period, 1.0f);
}

// The car's forward axis, its contact offsets along its forward and right axes and its half-length
// and half-width; false without a body.
struct CarContact {
    bVector3 forward{0.0f, 0.0f, 0.0f};
    float along = 0.0f, across = 0.0f, halfLength = 0.0f, halfWidth = 0.0f;
};
bool ContactOf(ISimable* car, const bVector3& contact, CarContact* out)
{
    IRigidBody* body = car ? car->GetRigidBody() : nullptr;
    if (!body)
        return false;
    body->GetForwardVector(&out->forward);
    bVector3 dims{0.0f, 0.0f, 0.0f};
    body->GetDimensions(&dims);
    out->halfLength = std::max(dims.x, dims.z);
    out->halfWidth = std::min(dims.x, dims.z);
    const bVector3 up{0.0f, 1.0f, 0.0f};
    bVector3 right{0.0f, 0.0f, 0.0f};
    bCross(&right, &out->forward, &up);
    const float rl = bLength(right);
    if (rl > 0.0f)
        right = right * (1.0f / rl);
    out->along = bDot(contact, out->forward);
    out->across = bDot(contact, right);
    return true;
}

} // namespace

void SoundAI::SetHost(Speech::ISoundAIHost* host) { gHost = host; }
Speech::ISoundAIHost* SoundAI::Host() { return gHost; }
SoundAI* SoundAI::Get() { return gSoundAI; }

SoundAI* SoundAI::Create()
{
    if (gHost == nullptr || !gHost->SpeechOn() || Sim::CountLocalPlayers() > 1)
        return nullptr;
    if (gSoundAI != nullptr) {
        ++gSoundAI->mRefs;
        return gSoundAI;
    }
    if (!Sim::Activity::CanCreate())
        return nullptr;
    return new SoundAI(*gHost);
}

SoundAI::SoundAI(Speech::ISoundAIHost& host)
    : Sim::Activity(2), mHost(host), mMoment(host.Queues(), mMomentContext)
{
    gSoundAI = this;
    mFastTask = AddTask(kFastPhase, TaskRate(kFastPeriod), 0.0f, Sim::TASK_PER_TICK);
    mSlowTask = AddTask(kSlowPhase, TaskRate(kSlowPeriod), 0.0f, Sim::TASK_PER_TICK);
    SetNow();
    mRadio = std::make_unique<Speech::PursuitRadio>(mHost.Radio(), mHost.Pool(), mHost.Dispatcher(), mHost.Tuning());
    mRadio->SetLastInfraction(-1);
    Register();
    mFadeDoneHandler = Pellian::Handler::Register(
        Pellian::Handler::ForMember(this, &SoundAI::OnFadeDone, MNotifySpeechStatus::kType, 0, true),
        UCrc32::HashString("SpeechEventFadeDone"));
    mHost.Queues().Environment().activityExists = true;
    mMomentContext.activityExists = true;
    if (Speech::VoiceLineContext* context = mHost.LineContext())
        context->activityExists = true;
}

SoundAI::~SoundAI()
{
    RemoveTask(mFastTask);
    RemoveTask(mSlowTask);
    mFastTask = mSlowTask = 0;
    Sim::Collision::RemoveListenerAll(this);
    mListened.clear();
    // The lines of the activity's voices go with them.
    mHost.StopAllPlayback();
    mHost.Queues().ClearQueues();
    mRadio.reset();
    if (Speech::VoiceLineContext* context = mHost.LineContext())
        *context = Speech::VoiceLineContext{};
    for (uint32_t& handler : mHandlers)
        Pellian::Handler::Unregister(&handler);
    Pellian::Handler::Unregister(&mFadeDoneHandler);
    Speech::SpeechEnvironment& env = mHost.Queues().Environment();
    env.activityExists = false;
    env.activityTerminated = false;
    if (gSoundAI == this)
        gSoundAI = nullptr;
}

void SoundAI::Release()
{
    if (mRefs <= 0)
        return;
    if (--mRefs == 0)
        Sim::Activity::Release();
}

void SoundAI::Register()
{
    using Pellian::Handler;
    mHandlers[0] = Handler::Register(Handler::ForMember(this, &SoundAI::OnTerminate, kTerminateType, 0, true),
                                     kGameplayPort);
    mHandlers[1] = Handler::Register(Handler::ForMember(this, &SoundAI::OnArrest, kTerminateType, 0, true),
                                     UCrc32::HashString("AIRacerBusted"));
    mHandlers[2] = Handler::Register(Handler::ForMember(this, &SoundAI::OnRestartRace, MRestartRace::kType, 0, true),
                                     kGameplayPort);
    mHandlers[3] = Handler::Register(Handler::ForMember(this, &SoundAI::OnInfraction, MMiscSound::kType, 0, true),
                                     UCrc32::HashString("Infraction"));
    mHandlers[4] = Handler::Register(Handler::ForMember(this, &SoundAI::OnUnspawnCop, MUnspawnCop::kType, 0, true),
                                     UCrc32::HashString("SoundAI"));
    mHandlers[5] = Handler::Register(Handler::ForMember(this, &SoundAI::OnTireBlown, MGamePlayMoment::kType, 0, true),
                                     UCrc32::HashString("TireBlo"));
}

void SoundAI::SetNow()
{
    mHost.Queues().Environment().now = mHost.Clock();
}

bool SoundAI::OnTask(int32_t task, float)
{
    if (task == mFastTask)
        RunFastTask();
    else if (task == mSlowTask)
        RunSlowTask();
    return true;
}

void SoundAI::RunFastTask()
{
    SetNow();
    ++mFastTasks;
    if (mRadio->HasFlag(Speech::kFlagTerminated))
        return;
    mHost.GatherWorld(mWorld);
    UpdateLineContext();
    mRadio->RunSpeechTask(mWorld);
    if (mHost.SpeechOn() && mHost.SilenceSeconds() > 0.0f)
        mChatterLines += Speech::UpdateChatter(*mRadio);
}

// The escalation (E = 2 while the pursuit is hot), variant (V = 2 with the near flag 0x800),
// infraction bits and record figure the voice actors' lines carry.
void SoundAI::UpdateLineContext()
{
    Speech::VoiceLineContext c;
    c.activityExists = true;
    c.escalated = mRadio->Hot();
    c.variantFlag = mRadio->HasFlag(Speech::kFlagNear);
    c.infractionBits = uint32_t(mRadio->LastInfraction());
    c.recordFigure = mWorld.recordFigure;
    mMomentContext = c;
    if (Speech::VoiceLineContext* host = mHost.LineContext())
        *host = c;
}

void SoundAI::RunSlowTask()
{
    SetNow();
    ++mSlowTasks;
    if (!mRadio->HasFlag(Speech::kFlagTerminated))
        mRadio->RunRoadBlockTask(mWorld);
    mHost.Queues().FlushScheduledEvents();
}

void SoundAI::ResetFlows()
{
    Speech::SpeechEventQueues& queues = mHost.Queues();
    queues.History().Clear();
    queues.Recent().Clear();
    // The cops' voices are made anew, so their lines (queued or playing) are dropped.
    mHost.StopAllPlayback();
    queues.ClearQueues();
    // A fresh radio: every flow reset, speech mode 1, sub-state 2, the cop list (with its actors),
    // the lead unit, the pursuits, the counters, the infraction bits and the flags cleared.
    mPursuitsBefore += mRadio->PursuitCount();
    mStatesBefore += mRadio->Pursuit().StatesEntered();
    mRadio.reset();
    mRadio = std::make_unique<Speech::PursuitRadio>(mHost.Radio(), mHost.Pool(), mHost.Dispatcher(), mHost.Tuning());
    mHost.Queues().Environment().activityTerminated = false;
}

int SoundAI::PursuitsFollowed() const { return mPursuitsBefore + mRadio->PursuitCount(); }

int SoundAI::PursuitStatesEntered() const { return mStatesBefore + mRadio->Pursuit().StatesEntered(); }

void SoundAI::OnBustCompleted()
{
    mHost.Queues().ClearQueues();
    Speech::RadioVoice& dispatcher = mHost.Dispatcher();
    mHost.Radio().Say(&dispatcher, "DispArrestReply", {});
}

void SoundAI::OnTerminate(const Pellian::Message&)
{
    mRadio->SetMode(Speech::kModeClosed);
    MNotifyMusicFlow flow;
    Pellian::PortMessage::SendNow(&flow.header, UCrc32::HashString("Terminate"));
    mRadio->SetFlag(Speech::kFlagTerminated, true);
    mHost.Queues().Environment().activityTerminated = true;
}

void SoundAI::OnArrest(const Pellian::Message&)
{
    if (mRadio->SubState() == Speech::kNoPursuit)
        return;
    // The farthest cop from the suspect, the helicopter included; an earlier one keeps its place.
    Speech::CopVoiceActor* farthest = nullptr;
    for (const Speech::CopList::Pair& p : mRadio->Cops().Pairs())
        if (p.actor && (!farthest || p.actor->GetDistanceToSuspect() > farthest->GetDistanceToSuspect()))
            farthest = p.actor;
    if (Speech::CopVoiceActor* heli = mRadio->Helicopter())
        if (!farthest || heli->GetDistanceToSuspect() > farthest->GetDistanceToSuspect())
            farthest = heli;
    if (farthest)
        farthest->SayPlain(*mRadio, "Arrest");
}

void SoundAI::OnRestartRace(const Pellian::Message&)
{
    ResetFlows();
    mHost.StopAllPlayback();
    mHost.Queues().ClearQueues();
}

void SoundAI::OnInfraction(const Pellian::Message& message)
{
    if (message.size >= sizeof(MMiscSound))
        mRadio->SetLastInfraction(int(reinterpret_cast<const MMiscSound&>(message).fValue));
}

void SoundAI::OnUnspawnCop(const Pellian::Message& message)
{
    if (message.size >= sizeof(MUnspawnCop)) {
        const auto& m = reinterpret_cast<const MUnspawnCop&>(message);
        mRadio->OnUnspawnCop(m.fCop, m.fParam);
    }
}

void SoundAI::OnTireBlown(const Pellian::Message&)
{
    mRadio->Roadblock().NoteRoadblockHit(0x10);
    // The nearest unit in contact remarks on the blown tyre.
    if (Speech::CopVoiceActor* cop = mRadio->Roster().FindNearest(true, true))
        mRadio->Watch().AddObservation(14, cop->GetVoiceType(), 1.0f);
}

void SoundAI::OnAttached(IAttachable* other)
{
    IVehicle* vehicle = nullptr;
    ISimable* simable = nullptr;
    if (other && UCOM::QueryInterface(other, &vehicle) && UCOM::QueryInterface(other, &simable)) {
        if (Sim::Collision::AddSimableListener(this, simable, kClassName))
            mListened.push_back(simable);
    }
    Sim::Activity::OnAttached(other);
}

void SoundAI::OnDetached(IAttachable* other)
{
    ISimable* simable = nullptr;
    if (other && UCOM::QueryInterface(other, &simable)) {
        auto it = std::find(mListened.begin(), mListened.end(), simable);
        if (it != mListened.end()) {
            Sim::Collision::RemoveListener(this, simable);
            mListened.erase(it);
        }
    }
    Sim::Activity::OnDetached(other);
}

void SoundAI::OnPlayerRam(uint32_t cop, float strength, const Speech::RamGeometry& ram, bool suppressed)
{
    Speech::CopVoiceActor* actor = mRadio->Cops().Find(cop);
    if (!actor)
        return;
    mLastRammed = cop;
    Speech::SpeechEnvironment& env = mHost.Queues().Environment();
    const int mode = mRadio->Mode();
    if (mode == Speech::kModeOpening && !mRadio->HasFlag(Speech::kFlagRamReaction)) {
        const int state = mRadio->Pursuit().GetState();
        if (state != 1 && state != 4 && state != 5 && mRadio->Pursuit().AcceptRamInterrupt()) {
            mHost.StopAllPlayback();
            mHost.Queues().ClearQueues();
            StampRam();
            actor->CountRam(env.now);
            // The opening starts again at its report.
            mRadio->Pursuit().InterruptForRam();
            mRadio->SetFlag(Speech::kFlagRamReaction, true);
        }
    }
    // A ram of a road block's car stays with the road block; any other goes to the observer.
    if (!suppressed)
        mRadio->Watch().AddObservation(3, -1, strength);
    const Speech::RamKind kind = Speech::ClassifyRam(ram);
    if (kind == Speech::RamKind::None)
        return;
    mLastCollisionLine = env.now;
    if (!suppressed)
        actor->CountRam(env.now);
    if (suppressed || mode == Speech::kModeOpening || mode == Speech::kModeClosed || actor->IsDamaged() ||
        !actor->IsEngaged())
        return;
    const Speech::RamLine line = Speech::RamLineFor(kind, strength);
    if (!line.event)
        return;
    ++mRamLines;
    if (line.variant)
        mHost.Radio().Say(actor, line.event, {uint32_t(line.variant)});
    else
        mHost.Radio().Say(actor, line.event, {});
}

void SoundAI::OnCollision(const Sim::Collision::Info& collision)
{
    ++mCollisions;
    // The hit's measure is the record's closing velocity (m/s): a new hit closes at a speed, a car
    // held against another or pushed along closes at almost none, and is no hit of the radio's.
    const bVector3 closing{std::bit_cast<float>(collision.unread0[0]), std::bit_cast<float>(collision.unread0[1]),
                           std::bit_cast<float>(collision.unread0[2])};
    const float impulse = bLength(closing);
    if (!(impulse >= 1.0f))
        return;
    const float s = impulse / Speech::kRamStrengthUnit;
    if (collision.Kind() == 2) {
        ISimable* body = UCOM::FindObjectByHandle(collision.body1);
        if (body && body->IsPlayer())
            OnSuspectWorldHit(body, bLength(collision.velocity1) + bLength(collision.velocity2));
        else
            OnWorldCollision(collision.body1, s);
        return;
    }
    if (collision.Kind() != 1)
        return;
    Speech::CopVoiceActor* first = mRadio->Cops().Find(collision.body1);
    Speech::CopVoiceActor* second = mRadio->Cops().Find(collision.body2);
    if (first && second) {
        // Two police cars in one another: a call for emergency help at exactly full strength (the
        // line itself says nothing outside an engaged pursuit or without a value).
        if (s == 1.0f)
            if (Speech::CopVoiceActor* cop = mRadio->Roster().PickRandom(12, false, false, mHost.Radio()))
                cop->CallForEV(*mRadio, 0);
        return;
    }
    if (!first && !second) {
        ISimable* a = UCOM::FindObjectByHandle(collision.body1);
        ISimable* b = UCOM::FindObjectByHandle(collision.body2);
        const float speedSum = bLength(collision.velocity1) + bLength(collision.velocity2);
        if (a && b && a->IsPlayer() != b->IsPlayer())
            OnSuspectHit(a->IsPlayer() ? a : b, a->IsPlayer() ? b : a, speedSum);
        return;
    }
    const HSIMABLE otherHandle = first ? collision.body2 : collision.body1;
    ISimable* other = UCOM::FindObjectByHandle(otherHandle);
    if (other && !other->IsPlayer()) {
        // A police car in a civilian: the unit counts it, and in an engaged pursuit it bails out
        // and the others deny it.
        IVehicle* vehicle = nullptr;
        if (!UCOM::QueryInterface(static_cast<UCOM::IUnknown*>(other), &vehicle) || !vehicle ||
            vehicle->GetDriverClass() != IVehicle::kDriverTraffic)
            return;
        Speech::CopVoiceActor* cop = first ? first : second;
        mRadio->Watch().AddObservation(2, -1, s);
        cop->CountCivilianCollision(uint32_t(first ? collision.body1 : collision.body2));
        if (mRadio->SubState() == Speech::kEngaged && mRadio->Mode() == Speech::kModeStrategy && cop->IsEngaged()) {
            cop->Bailout(*mRadio, 71);
            mRadio->DenyBailout(*cop);
        }
        return;
    }
    if (!other || !other->IsPlayer())
        return;
    // A road block that holds the car keeps its unit quiet: the road block's flow hears of a hit
    // on one of its cars instead.
    const uint32_t cop = first ? collision.body1 : collision.body2;
    const bool blockCar = RoadBlockHolds(cop);
    if (blockCar)
        mRadio->Roadblock().NoteRoadblockHit(Speech::RoadblockFlow::kCarHit);
    ISimable* bodies[2] = {UCOM::FindObjectByHandle(collision.body1), UCOM::FindObjectByHandle(collision.body2)};
    CarContact car[2];
    if (!ContactOf(bodies[0], collision.contact1, &car[0]) || !ContactOf(bodies[1], collision.contact2, &car[1]))
        return;
    // The first body of the record is the rammer.
    Speech::RamGeometry ram;
    ram.forwardDot = bDot(car[0].forward, car[1].forward);
    for (int i = 0; i < 2; ++i) {
        ram.lateral[i] = car[i].across;
        ram.halfWidth[i] = car[i].halfWidth;
    }
    ram.rammerFront = car[0].along;
    ram.rammerHalfLength = car[0].halfLength;
    ram.rammedRear = car[1].along;
    ram.rammedHalfLength = car[1].halfLength;
    ram.sideOffset = car[1].across;
    ram.sideHalfWidth = car[1].halfWidth;
    ram.closingSpeed[0] = bLength(collision.velocity1);
    ram.closingSpeed[1] = bLength(collision.velocity2);
    OnPlayerRam(cop, s, ram, blockCar || mRadio->HasFlag(0x400));
}

namespace {

// Where a hit's closing speeds (m/s, summed) stand between the tuning's two hit speeds (mph): 0 at
// the lower or below, 1 at the higher or above.
float HitStrength(const Speech::SpeechTuning& tuning, float speedSum)
{
    const float low = tuning.hitSpeedLow * 0.44703f, high = tuning.hitSpeedHigh * 0.44703f;
    return high > low ? std::clamp((speedSum - low) / (high - low), 0.0f, 1.0f) : 0.0f;
}

// The part of its speed the car kept through a hit: its speed now against `before`, the speed the
// radio measured last (1 for a car that stood, or one without a body).
float SpeedKept(ISimable* car, float before)
{
    IRigidBody* body = car ? car->GetRigidBody() : nullptr;
    if (body == nullptr || !(before > 0.5f))
        return 1.0f;
    return body->GetSpeed() / before;
}

} // namespace

void SoundAI::StampRam()
{
    mLastRam = mHost.Queues().Environment().now;
    mRadio->StampBraking();
}

void SoundAI::OnSuspectHit(ISimable* suspect, ISimable* other, float speedSum)
{
    const Speech::SpeechTuning& tuning = mHost.Tuning();
    const float f = HitStrength(tuning, speedSum);
    if (SpeedKept(suspect, mWorld.player.speedMps) < 1.0f - tuning.brakeLoss)
        StampRam();
    if (mHost.Queues().Environment().cinematicPlaying) {
        mRadio->ClearBehaviourCounts();
        return;
    }
    // A piece of the road block standing: its spike strip (the nearest unit in contact remarks on
    // it), or any other of its pieces and cars.
    if (mWorld.roadBlock.exists) {
        const uint32_t piece = RoadBlockPieceKey(other);
        if (piece == Attrib::StringToKey(kSpikeStripKey)) {
            mRadio->Roadblock().NoteRoadblockHit(Speech::RoadblockFlow::kSpikeHit);
            const Speech::CopVoiceActor* cop = mRadio->Roster().FindNearest(true, true);
            mRadio->Watch().AddObservation(14, cop != nullptr ? cop->GetVoiceType() : -1, f);
        } else if (piece == Attrib::StringToKey(kSawhorseKey) || RoadBlockHolds(other->GetHandle())) {
            mRadio->Roadblock().NoteRoadblockHit(Speech::RoadblockFlow::kObjectHit);
        }
    }
    if (other->GetSimableType() == kSimableSmackable) {
        // A prop's damage value is the 32-bit word 9 of its "smackable" record (none on a shorter
        // record or one of another class).
        IBody* body = nullptr;
        if (mRadio->SubState() != Speech::kNoPursuit ||
            !UCOM::QueryInterface(static_cast<UCOM::IUnknown*>(other), &body) || body == nullptr)
            return;
        const Attrib::Instance& record = body->GetAttributes();
        const Attrib::Collection* collection = record.GetCollection();
        const Attrib::Class* cls = collection != nullptr ? collection->GetClass() : nullptr;
        const auto* layout = static_cast<const uint8_t*>(record.GetLayout());
        if (layout == nullptr || cls == nullptr || cls->GetKey() != kSmackableClassKey || cls->GetLayoutSize() < 40)
            return;
        int32_t value = 0;
        std::memcpy(&value, layout + 36, 4);
        mRadio->AddPropDamage(value);
        return;
    }
    IVehicle* vehicle = nullptr;
    if (!UCOM::QueryInterface(static_cast<UCOM::IUnknown*>(other), &vehicle) || vehicle == nullptr)
        return;
    // The unit that reports what the suspect ran into: the nearest in contact, the helicopter
    // included (none: the observation is noted, and no one says it).
    const Speech::CopVoiceActor* reporter = mRadio->Roster().FindNearest(true, true);
    const int voiceType = reporter != nullptr ? reporter->GetVoiceType() : -1;
    const int driver = vehicle->GetDriverClass();
    if (driver == IVehicle::kDriverHuman) {
        mRadio->Watch().AddObservation(6, voiceType, f);
    } else if (driver == IVehicle::kDriverRacer) {
        mRadio->Watch().AddObservation(6, voiceType, f);
        mLastCrash = mHost.Queues().Environment().now;
    } else if (driver == IVehicle::kDriverTraffic || driver == IVehicle::kDriverNone) {
        const uint32_t handle = other->GetHandle();
        const bool special = handle != 0 && (handle == mWorld.specialVehicles[0] || handle == mWorld.specialVehicles[1]);
        const bool hard = f >= tuning.trafficHitStrength;
        mRadio->Watch().AddObservation(special && hard ? 12 : 7, voiceType, f);
        // The car's horn hears of the hit.
        MAudioNotifyCollision notice(other->GetWorldID(), f);
        Pellian::PortMessage::Post(&notice, UCrc32::Constant("Traffic"));
        ++mTrafficHits;
        if (hard)
            mRadio->CountTrafficHit();
    }
}

bool SoundAI::RoadBlockHolds(uint32_t handle) const
{
    const std::vector<uint32_t>& cars = mWorld.roadBlock.vehicles;
    return mWorld.roadBlock.exists && handle != 0 && std::find(cars.begin(), cars.end(), handle) != cars.end();
}

uint32_t SoundAI::RoadBlockPieceKey(ISimable* object)
{
    IBody* body = nullptr;
    if (object == nullptr || object->GetSimableType() != kSimableSmackable ||
        !UCOM::QueryInterface(static_cast<UCOM::IUnknown*>(object), &body) || body == nullptr)
        return 0;
    const Attrib::Collection* collection = body->GetAttributes().GetCollection();
    return collection != nullptr ? collection->GetKey() : 0;
}

void SoundAI::OnSuspectWorldHit(ISimable* suspect, float speedSum)
{
    const float f = HitStrength(mHost.Tuning(), speedSum);
    if (SpeedKept(suspect, mWorld.player.speedMps) < 1.0f - mHost.Tuning().brakeLoss)
        StampRam();
    if (mRadio->SubState() != Speech::kEngaged || mRadio->Mode() != Speech::kModeStrategy)
        return;
    if (Speech::CopVoiceActor* cop = mRadio->Roster().PickRandom(12, true, true, mHost.Radio()))
        mRadio->Watch().AddObservation(5, cop->GetVoiceType(), f);
}

void SoundAI::OnWorldCollision(uint32_t body, float strength)
{
    // A pursuing police car into the world hard enough: it bails out (the observer's line
    // variant picks the line), the others deny it when it had a role, and the observer notes it.
    Speech::CopVoiceActor* cop = mRadio->Cops().Find(body);
    if (!cop || !cop->IsEngaged() || !cop->IsPursuing())
        return;
    if (strength >= mHost.Tuning().worldBailoutStrength) {
        cop->Bailout(*mRadio, mRadio->Watch().LineVariant() ? 72 : 68);
        if (cop->Role(0))
            mRadio->DenyBailout(*cop);
    }
    mRadio->Watch().AddObservation(4, cop->GetVoiceType(), strength);
}

void SoundAI::PlayMoment(int32_t speechId, uint32_t parameter, bool waitForRadio)
{
    if (waitForRadio && mHost.Radio().Busy()) {
        mPending = {true, speechId, parameter};
        mHost.FadeOut(0.75f);
        return;
    }
    const bool skipIntro = mIntroRestart && speechId == 266 && parameter == 256;
    mIntroRestart = false;
    if (skipIntro)
        return;
    const Speech::MomentLine line = Speech::MomentLineFor(speechId, parameter);
    if (!line.event)
        return;
    mHost.Queues().PostEvent(sizeof line.parameters, line.parameters, Speech::FindSpeechEvent(line.event), &mMoment);
}

void SoundAI::PlayPendingMoment()
{
    if (!mPending.waiting)
        return;
    const PendingMoment pending = mPending;
    mPending = {};
    mHost.StopAllPlayback();
    mHost.Queues().ClearQueues();
    PlayMoment(pending.speechId, pending.parameter, false);
}

void SoundAI::OnFadeDone(const Pellian::Message&) { PlayPendingMoment(); }

void SoundAI::OnSuspectJump(float length, float height)
{
    const Speech::SpeechTuning& tuning = mHost.Tuning();
    if (mRadio->Roster().ContactCount() < 1 || !(length >= tuning.jumpLength) || !(height >= tuning.jumpHeight))
        return;
    Speech::CopVoiceActor* cop = mRadio->Roster().FindNearest(true, true);
    if (!cop)
        return;
    mHost.Radio().Say(cop, "CollWorld_Air", {mRadio->SpeedMph() >= tuning.jumpSpeed ? 2u : 1u});
}

void SoundAI::OnNisStart()
{
    MControlPathfinder message;
    Pellian::PortMessage::SendNow(&message.header, UCrc32::HashString("NisStart"));
}
