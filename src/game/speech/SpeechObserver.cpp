/*
 * Watches the pursuit and turns what it sees into radio lines. Event handlers mostly leave flags,
 * stamps and pending observations behind, though some post a line at once. Update then runs the
 * watchers, which read that shared state and post when their conditions hold. A due flag usually
 * outlives an update that finds no suitable unit, so the line is tried again later. The bust line
 * is judged before the other watchers and can silence them for that update.
 */
#include "game/speech/SpeechObserver.h"

#include "game/speech/SpeechFlowRoadblock.h"
#include "game/speech/SpeechPursuitRadio.h"
#include "game/speech/SpeechQueues.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace Speech {

namespace {

float Dot3(const float* a, const float* b) { return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]; }

// The direction of a vector; zero for a zero vector.
void Direction3(const float* v, float* out)
{
    // A standing car yields the zero vector, so its dot product with any heading is 0, which UTurn
    // and HardBraking both read as below 0.7.
    const float n = std::sqrt(Dot3(v, v));
    for (int i = 0; i < 3; ++i)
        out[i] = n > 0.0f ? v[i] / n : 0.0f;
}

float Distance3(const float* a, const float* b)
{
    const float d[3] = {a[0] - b[0], a[1] - b[1], a[2] - b[2]};
    return std::sqrt(Dot3(d, d));
}

bool IdBusy(IRadio& radio, int id) { return radio.IsQueued(id) || radio.IsRecent(id) || radio.PlayingId() == id; }

} // namespace

int CollisionReport(PursuitRadio& radio, CopVoiceActor& cop, int type, float strength)
{
    IRadio& r = radio.Radio();
    const uint32_t variant = strength > 0.75f ? 2u : 1u;
    const int said98 = r.HistoryCount(98);
    const uint32_t first = (said98 > 0 || radio.Hot()) ? 1u : 64u;
    const uint32_t second = (radio.CurrentPursuit() && radio.PursuitCount() > 1) ? 2u : 1u;
    switch (type) {
    case 5: return r.Say(&cop, "CollisionWorld", {first, second});
    case 7: return r.Say(&cop, "CollWorld_Civi", {variant});
    case 10: return r.Say(&cop, "CollisionWorld", {2, second});
    case 11: return r.Say(&cop, "CollisionWorld", {4, second});
    case 12: return r.Say(&cop, "CollisionWorld", {8, second});
    case 13:
        if (radio.SubState() != kEngaged)
            return kPostRefused;
        return r.Say(&cop, "CollisionWorld", {16, 1});
    case 14:
        // The radio is cleared before posting. In the other order the flush could take the new
        // line with it.
        r.StopCurrent();
        r.FlushScheduled();
        return r.Say(&cop, "CollisionWorld", {32, second});
    case 15: return r.Say(&cop, "CollWorld_Spin", {variant});
    case 16: return r.Say(&cop, "CollWorld_Air", {variant});
    case 17: return r.Say(&cop, "CollWorld_Flip", {variant});
    default: return kPostRefused;
    }
}

Observer::Observer(PursuitRadio& owner) : mOwner(owner) {}

void Observer::Reset()
{
    SpeechFlow::Reset();
    mFlags = 0;
    mUTurnStamp = 0;
    mUTurnReference = 0.0f;
    mUTurnSamples = 0;
    for (int i = 0; i < 3; ++i)
        mUTurnDirection[i] = mUTurnStart[i] = 0.0f;
    mOffRoadZone = 0;
    mOffRoadMask = 0;
    mLineVariant = false;
    mBustLevel = 0;
    mOutcomeStamp = 0;
    mOutcomeCop = nullptr;
    mCallers = 0;
    mInTunnel = mStaging = mStagingByPlayer = false;
    mStagingValue = 0.0f;
    mWrongWayStamp = mUprightStamp = mEmergencyStamp = 0;
    mEmergency = false;
    mWrongWaySeconds = 0.0f;
    mBrakeStartSpeed = 0.0f;
    for (float& p : mEmergencyPosition)
        p = 0.0f;
}

// Reacts to the status of a radio line by its speech id. Cases that break leave an outcome due and
// stamp the time RamOutcome counts from; cases that return must not move that stamp.
void Observer::OnSpeechStatus(const ScheduledSpeechEvent& event)
{
    const int id = event.speechId;
    if (id < 0 || id > 403)
        return;
    auto word = [&](int i) -> uint32_t {
        // Reading word i needs (i + 1) * 4 bytes, so word 1 needs 8. A word beyond the parameters
        // reads as 0.
        if (uint32_t(i + 1) * 4 > event.parameterBytes)
            return 0;
        uint32_t w;
        std::memcpy(&w, event.parameters + 4 * i, 4);
        return w;
    };
    switch (id) {
    case 80:
    case 245:
        // After a spike strip the road block's outcome speaks instead.
        if (mOwner.Roadblock().Flags() & RoadblockFlow::kSpikeHit)
            return;
        mFlags |= kOutcomeDue;
        break;
    case 89:
    case 95:
    case 98:
    case 213:
    case 222: mFlags |= kOutcomeDue; break;
    case 113: {
        const int voiceType = int(word(0));
        if (voiceType == kVoiceTypeHelicopter) {
            // A helicopter call is judged by the general rule in RamOutcome, not by one unit's
            // ram.
            mFlags &= ~kOutcomeOneCop;
        } else {
            mFlags |= kOutcomeOneCop;
            // The unit may be null. The one-unit flag is set all the same, and RamOutcome then
            // ends the check without a line.
            mOutcomeCop = mOwner.Roster().WithVoiceType(voiceType);
            if (mOutcomeCop)
                mOwner.SetFlag(kFlagRamReaction, true);
        }
        mFlags |= kOutcomeDue;
        break;
    }
    case 102:
    case 403:
        // More callers report the suspect: a 911 call.
        mCallers = 3 + std::min(2, int(mOwner.Radio().Draw() * 3.0f));
        mOwner.Radio().Say(nullptr, "MoreDetails", {uint32_t(mCallers)});
        mOwner.SetFlag(kFlag911Call, true);
        if (const RadioWorld* world = mOwner.World())
            mOwner.ApplyNineOneOneCall(*world);
        return;
    case 232: VehicleDescription(); return;
    case 106:
    case 108: mFlags |= kRegainDue; return;
    case 160:
        // The suspect is seen again: the regain line and the queued lines of id 107 go.
        mFlags &= ~kRegainDue;
        mOwner.Radio().CancelQueued(107);
        return;
    case 166:
        // The word is added only if it shares no bit with the mask; OffRoad tests the zone against
        // the collected bits.
        if (!(word(1) & mOffRoadMask))
            mOffRoadMask |= word(1);
        return;
    case kIntroLineId:
        if (word(1) == kIntroLineWord)
            mMusicDuck = 0;
        return;
    default: return;
    }
    mOutcomeStamp = mOwner.Radio().Now();
}

// Has the dispatcher describe the suspect's car, then its damage, then has the callers reply. It
// is skipped while engaged.
void Observer::VehicleDescription()
{
    if (mOwner.SubState() == kEngaged)
        return;
    IRadio& r = mOwner.Radio();
    RadioVoice* dispatcher = &mOwner.Dispatcher();
    const CarDescription* description = mOwner.Description();
    const RadioWorld* world = mOwner.World();
    const bool recognised = world && world->player.carRecognised;
    if (description && description->colour > 0 && recognised && r.Draw() > 0.5f) {
        r.Say(dispatcher, "DispVehDescrip", {description->colour, mOwner.Tuning().reportAttribute});
    } else if (!(recognised && r.Draw() > 0.5f && r.Say(dispatcher, "VehRepNoClr", {mOwner.Tuning().reportAttribute}) == kPosted)) {
        r.Say(dispatcher, "DispNoVehDescrip", {});
    }
    const float d = world ? world->player.damage : 0.0f;
    if (d > 0.0f)
        r.Say(dispatcher, "DispDamagedCar", {d > 0.1f && d < 0.4f ? 16u : 32u});
    if (mCallers >= 1)
        r.Say(nullptr, "Unit911Reply", {uint32_t(mCallers)});
}

// Ducks the music fully while the intro line with its special word plays. Any other line that
// starts lifts the duck, and so does the intro line's own status in OnSpeechStatus. With fewer
// than 8 parameter bytes the second word stays 0.
void Observer::OnPlayStart(const ScheduledSpeechEvent& event)
{
    uint32_t second = 0;
    if (event.parameterBytes >= 8)
        std::memcpy(&second, event.parameters + 4, 4);
    mMusicDuck = event.speechId == kIntroLineId && second == kIntroLineWord ? 32767 : 0;
}

// Lets a unit call out the suspect racing past it: the suspect must be more than 50 faster than
// the unit, so a unit at 40 needs over 90. Road block units stay silent, and more than one contact
// rules the call out.
void Observer::OnBlewByCop(uint32_t vehicle)
{
    const int sub = mOwner.SubState();
    if (mOwner.Mode() != kModeStrategy || (sub != kEngaged && sub != kNotEngaged) || mOwner.ContactCount() > 1)
        return;
    for (CopVoiceActor* c : mOwner.Roster().Cops())
        if (c->GetVehicle() == vehicle && mOwner.SpeedMph() > c->Speed() + 50.0f && !c->IsRoadBlockUnit())
            c->Spotted(mOwner);
}

// The dispatcher's line is posted even when no unit could be picked for the first one.
void Observer::OnPursuitCalledOff()
{
    if (mOwner.FederalEngaged())
        return;
    IRadio& r = mOwner.Radio();
    if (CopVoiceActor* c = mOwner.Roster().PickRandom(6, false, false, r))
        c->SayPlain(mOwner, "PrstBrkOff");
    r.Say(&mOwner.Dispatcher(), "DispPrstBrkOff", {uint32_t(kVoiceTypeDispatcher)});
}

// Collects the units that may speak for the pursuit, lowest slot first, so callers can take the
// front one. Helicopters qualify whatever their voice type. The stable sort keeps roster order
// between equal slots.
std::vector<CopVoiceActor*> Observer::EngagedInContactBySlot(bool groundTypes68) const
{
    std::vector<CopVoiceActor*> out;
    for (CopVoiceActor* c : mOwner.Roster().Cops()) {
        const int v = c->GetVoiceType();
        const bool kind = c->IsHelicopter() || VoiceTypeIn(v, 3, 5) || VoiceTypeIn(v, 9, 10) ||
                          (groundTypes68 && VoiceTypeIn(v, 6, 8));
        if (kind && c->IsEngaged() && c->IsInContact())
            out.push_back(c);
    }
    std::stable_sort(out.begin(), out.end(), [](const CopVoiceActor* a, const CopVoiceActor* b) { return a->Slot() < b->Slot(); });
    return out;
}

// Speaks the line that ids 106 and 108 made due, unless id 160 has cancelled it. Opening and
// search modes drop it, while a missing engagement time or speaker only delays it.
void Observer::RegainVisual()
{
    if (mOwner.Mode() == kModeOpening || mOwner.Mode() == kModeSearch) {
        mFlags &= ~kRegainDue;
        return;
    }
    if (!(mFlags & kRegainDue) || !(mOwner.SecondsSinceEngaged() > 0.0f))
        return;
    const std::vector<CopVoiceActor*> cops = EngagedInContactBySlot(true);
    if (cops.empty())
        return; // the line stays due
    cops.front()->RegainVisual(mOwner);
    mFlags &= ~kRegainDue;
}

// Does two separate jobs: it lets a unit anticipate the arrest while the bust meter is partly
// filled or a strategy runs, and it judges an announced ram or road block once outcomeJudgeSeconds
// have passed.
void Observer::RamOutcome()
{
    if (mOwner.Mode() != kModeStrategy || mOwner.SubState() != kEngaged)
        return;
    const RadioPursuit* pursuit = mOwner.CurrentPursuit();
    if (!pursuit)
        return;
    IRadio& r = mOwner.Radio();
    const float m = pursuit->bustMeter;
    if ((m > 0.0f && m < 1.0f) || pursuit->strategyRunning)
        if (CopVoiceActor* c = mOwner.Roster().PickRandom(7, false, true, r))
            if (!r.IsQueued(90))
                r.Say(c, "AnticipateSuccess", {});
    // A full bust meter also holds the check back without clearing it.
    if (!(mFlags & kOutcomeDue) || !(m < 1.0f) || mOwner.Seconds(mOutcomeStamp) < mOwner.Tuning().outcomeJudgeSeconds)
        return;
    const std::vector<CopVoiceActor*> cops = EngagedInContactBySlot(false);
    if (cops.empty())
        return; // the check stays due
    CopVoiceActor* speaker = cops.front();
    if (mFlags & kOutcomeOneCop) {
        mFlags &= ~kOutcomeOneCop;
        mOwner.SetFlag(kFlagRamReaction, false);
        if (mOutcomeCop) {
            const float sinceRam = mOutcomeCop->GetTimeSinceRam(r.Now());
            // Success means the unit's last ram came after the announcement. Announced 5 s ago and
            // rammed 3 s ago is a success; a ram 8 s ago belongs to an earlier attempt and counts
            // as a failure.
            const bool success = sinceRam <= mOwner.Seconds(mOutcomeStamp);
            r.Say(mOutcomeCop, success ? "AnticipateSuccess" : "AnticipateFail", {});
        }
    } else if (mOwner.SpeedMph() >= mOwner.Tuning().outcomeFailSpeed) {
        speaker->OutcomeFail(mOwner, 0xFFFFFFFFu);
    } else if (!speaker->IsHelicopter()) {
        r.Say(speaker, "AnticipateSuccess", {});
    }
    mFlags &= ~kOutcomeDue;
}

// Queues a collision for Observe, one entry per type. A repeat takes the newest time and voice
// type but keeps the greatest strength, so 0.8 followed by 0.3 is still reported as 0.8.
void Observer::AddObservation(int type, int copVoiceType, float strength)
{
    if (!mOwner.CurrentPursuit() || mOwner.Mode() == kModeOpening || mOwner.Mode() == kModeClosed)
        return;
    const int32_t now = mOwner.Radio().Now();
    bool merged = false;
    for (Observation& o : mObservations)
        if (o.type == type) {
            o.stamp = now;
            o.voiceType = copVoiceType;
            o.strength = std::max(o.strength, strength);
            merged = true;
        }
    if (!merged)
        mObservations.push_back({type, now, strength, copVoiceType});
    mLastKind = type;
}

// The wrong-way clock must run on every update, so it comes before the state test. An update that
// finds a non-zero state only returns it to 0, and observing resumes with the next one.
void Observer::Update()
{
    WrongWayWatch();
    if (GetState() != 0) {
        SetState(0);
        return;
    }
    Observe();
}

// Reports pending collisions, then runs the watchers. Collisions wait in the list while the
// pursuit is not engaged, since the early returns come before it is cleared.
void Observer::Observe()
{
    if (mOwner.SubState() != kEngaged)
        return;
    const RadioPursuit* pursuit = mOwner.CurrentPursuit();
    if (!pursuit || mOwner.Mode() == kModeClosed || (mOwner.Mode() == kModeOpening && pursuit->bustMeter < 0.5f))
        return;
    // The pending collisions, each reported by the unit of its voice type.
    for (const Observation& o : mObservations)
        if (CopVoiceActor* cop = mOwner.Roster().WithVoiceType(o.voiceType))
            mCollisionLines += CollisionReport(mOwner, *cop, o.type, o.strength) == kPosted ? 1 : 0;
    // Entries whose voice type matched no unit are dropped here as well; refused lines are not
    // retried.
    mObservations.clear();
    // This must come first, as it sets or clears the flag tested next.
    BustLine();
    if (!(mFlags & kBustLine)) {
        RegainVisual();
        RollOver();
        UTurn();
        RamOutcome();
        HardBraking();
        Outrun();
        OffRoad();
        EmergencyVehicle();
        PursuitLength();
    }
}

// Asks for the arrest line once the meter passes kBustLineMeter. The flag stays up while posting
// is still being tried, which mutes the other watchers; once the line is queued or playing it
// drops and they run again.
void Observer::BustLine()
{
    const RadioPursuit* pursuit = mOwner.CurrentPursuit();
    if (!pursuit)
        return;
    const float m = pursuit->bustMeter;
    IRadio& r = mOwner.Radio();
    if (!(m > kBustLineMeter) || r.IsQueued(kBustLineId) || r.PlayingId() == kBustLineId) {
        mFlags &= ~kBustLine;
    } else {
        mFlags |= kBustLine;
        CopVoiceActor* speaker = mOwner.Roster().PickRandom(10, true, true, r);
        CopVoiceActor* heli = mOwner.Helicopter();
        // An engaged helicopter closer than 100 takes the line from the picked unit.
        if (heli && heli->IsEngaged() && heli->GetDistanceToSuspect() < 100.0f)
            speaker = heli;
        if (speaker && r.Say(speaker, "BullhornArrest", {mOwner.Hot() ? 2u : 1u}) == kPosted)
            ++mBustLines;
    }
    // Scales the meter to 0..32767: 0.5 gives 16383, and values outside 0..1 are clamped.
    mBustLevel = int32_t(std::clamp(m * 32767.0f, 0.0f, 32767.0f));
}

// Detects a U-turn in stages. The car's heading must swing away from its direction of travel,
// reach the opposite side within uTurnDistance and after enough samples, then stay reversed for
// uTurnSeconds before a unit reports it. For example, dot products 0.9, 0.5, 0.1, -0.4, -0.8 start
// at 0.5, count three samples and confirm at -0.8 if uTurnSamples is 3 or less.
void Observer::UTurn()
{
    const RadioWorld* world = mOwner.World();
    if (!world || !world->player.exists || mOwner.ContactCount() < 1)
        return;
    const RadioPlayer& p = world->player;
    float velocity[3];
    Direction3(p.velocity, velocity);
    const float d = Dot3(velocity, p.forward);
    const int32_t now = mOwner.Radio().Now();
    const SpeechTuning& t = mOwner.Tuning();
    auto abandon = [&] {
        mFlags &= ~kUTurnStarted;
        mUTurnStamp = now;
        mUTurnSamples = 0;
    };
    // Once the turn is confirmed the stamp must stand still, because uTurnSeconds is measured from
    // it.
    if (d >= 0.7f && !(mFlags & kUTurnConfirmed))
        mUTurnStamp = now;
    if (d < 0.7f && !(mFlags & (kUTurnStarted | kUTurnConfirmed))) {
        mFlags |= kUTurnStarted;
        // The sample that starts the turn equals its own reference, so it counts as the first one
        // below.
        mUTurnReference = d;
        for (int i = 0; i < 3; ++i) {
            mUTurnDirection[i] = velocity[i];
            mUTurnStart[i] = p.position[i];
        }
        mUTurnSamples = 0;
    }
    if (!(mFlags & kUTurnStarted)) {
        mFlags &= ~(kUTurnStarted | kUTurnConfirmed);
        mUTurnStamp = now;
        return;
    }
    if (d > -0.7f && !(mFlags & kUTurnConfirmed)) {
        // A rising value means the car is swinging back, so the attempt ends. An unchanged value
        // still counts.
        if (d > mUTurnReference) {
            abandon();
        } else {
            ++mUTurnSamples;
            mUTurnReference = d;
        }
    }
    if (d <= -0.7f && mUTurnSamples >= t.uTurnSamples && !(mFlags & kUTurnConfirmed)) {
        if (Distance3(mUTurnStart, p.position) > t.uTurnDistance) {
            abandon();
        } else {
            mFlags |= kUTurnConfirmed;
            mUTurnStamp = now;
        }
    }
    if (mFlags & kUTurnConfirmed) {
        // From here on only the heading against the travel direction at the start matters, so the
        // car may already be driving off the other way. If it no longer points backwards, the turn
        // is forgotten without a line.
        if (Dot3(p.forward, mUTurnDirection) > -0.7f) {
            mFlags &= ~(kUTurnStarted | kUTurnConfirmed);
        } else if (mOwner.Seconds(mUTurnStamp) > t.uTurnSeconds) {
            CopVoiceActor* cop = mOwner.Roster().FindNearest(true, true);
            if (!cop)
                return; // the line waits for a unit
            mOwner.Radio().Say(cop, "SuspectUTurn", {mOwner.Hot() ? 2u : 1u});
            mFlags &= ~(kUTurnStarted | kUTurnConfirmed);
        } else {
            return;
        }
        mUTurnStamp = now;
        mUTurnSamples = 0;
    }
}

// Reports a new off-road zone, and the location once the suspect is back on a named road.
void Observer::OffRoad()
{
    if (mOwner.SecondsSinceEngaged() < 0.0f || mOwner.PursuitTime() < 2.0f || mOwner.ContactCount() < 1)
        return;
    const int z = mOwner.OffRoadZone();
    CopVoiceActor* cop = mOwner.Roster().FindNearest(true, true);
    if (z != 0 && z != mOffRoadZone) {
        if (cop)
            mOwner.Radio().Say(cop, "OffroadMoment", {uint32_t(z), (uint32_t(z) & mOffRoadMask) ? 2u : 1u});
        // The zone is stored even when no unit could speak, so it is not reported late. Until the
        // return to a named road is seen, entering the same zone again is no news.
        mOffRoadZone = z;
    } else if (z == 0 && mOffRoadZone != 0 && mOwner.OnNamedRoadWithDirection()) {
        mOffRoadZone = 0;
        if (cop)
            cop->LocationReport(mOwner);
    }
}

// One random candidate speaks the line; then another candidate or the dispatcher answers.
void Observer::LengthLines(std::array<CopVoiceActor*, 3> candidates, const char* line, const char* reply,
                           const char* dispatch)
{
    // The candidates that are not null, in their order, kept in place (the frame allocates
    // nothing).
    size_t count = size_t(std::remove(candidates.begin(), candidates.end(), nullptr) - candidates.begin());
    if (count == 0)
        return;
    IRadio& r = mOwner.Radio();
    // With three candidates a draw of 0.5 gives index 1. The cap keeps a draw of 1.0 inside the
    // array.
    const size_t first = std::min(count - 1, size_t(r.Draw() * float(count)));
    r.Say(candidates[first], line, {});
    // Closes the gap left by the speaker, so a unit cannot answer itself.
    std::copy(candidates.begin() + std::ptrdiff_t(first) + 1, candidates.begin() + std::ptrdiff_t(count),
              candidates.begin() + std::ptrdiff_t(first));
    --count;
    if (r.Draw() > 0.5f && count > 0) {
        const size_t other = std::min(count - 1, size_t(r.Draw() * float(count)));
        r.Say(candidates[other], reply, {});
    } else {
        r.Say(&mOwner.Dispatcher(), dispatch, {});
    }
}

// Remarks on a long pursuit, with federal units and their own clock when the federal level is
// above 0, and local units otherwise. IdBusy keeps the line from being posted again while it is
// queued, playing or recent.
void Observer::PursuitLength()
{
    IRadio& r = mOwner.Radio();
    auto firstEngaged = [&](int voiceType) -> CopVoiceActor* {
        for (CopVoiceActor* c : mOwner.Roster().Cops())
            if (c->GetVoiceType() == voiceType && c->IsEngaged() && !c->IsHelicopter())
                return c;
        return nullptr;
    };
    if (mOwner.FederalLevel() > 0) {
        if (IdBusy(r, kFederalLengthId) || !(mOwner.FederalTime() > kLengthSeconds))
            return;
        CopVoiceActor* heli = mOwner.Helicopter();
        // Null entries are allowed here, since LengthLines removes them.
        LengthLines({heli && heli->IsEngaged() ? heli : nullptr, firstEngaged(9), firstEngaged(10)}, "FBIPursuitLength",
                    "FBIPursuitLengthRep", "DispFBIPursLenRep");
    } else {
        if (IdBusy(r, kLocalLengthId) || !(mOwner.LocalTime() > kLengthSeconds))
            return;
        LengthLines({firstEngaged(3), firstEngaged(4), firstEngaged(5)}, "PursuitLength", "PursuitLengthRep",
                    "DispPursLenRep");
    }
}

// Without a pursuit, the dispatcher and callers speak, but only if activityAnswers is set. During
// one, a unit reports and the dispatcher replies, even when no unit was found.
void Observer::OnPursuitBreaker(uint32_t value, bool activityAnswers)
{
    IRadio& r = mOwner.Radio();
    const int sub = mOwner.SubState();
    if (activityAnswers && sub == kNoPursuit) {
        r.Say(&mOwner.Dispatcher(), "DispPurBreaker", {value});
        // This count of 3 to 5 is local and leaves mCallers alone.
        const int callers = 3 + std::min(2, int(r.Draw() * 3.0f));
        r.Say(nullptr, "Unit911Reply", {uint32_t(callers)});
    } else if (sub == kEngaged || sub == kNotEngaged) {
        if (CopVoiceActor* c = mOwner.Roster().PickRandom(8, false, true, r))
            r.Say(c, "PursuitBreaker", {value});
        r.Say(&mOwner.Dispatcher(), "DispPurBreakerRep", {value});
    }
}

// Another racer's entry sets only the general flag and keeps the player's value.
void Observer::OnStagingEntered(bool player, float value)
{
    if (player) {
        mStagingValue = value;
        mStagingByPlayer = true;
    }
    mStaging = true;
}

// Times how long the player has been driving the wrong way. The stamp is taken only when the flag
// goes up, so the seconds grow until the first update without it resets them to 0.
void Observer::WrongWayWatch()
{
    const RadioWorld* world = mOwner.World();
    const int32_t now = mOwner.Radio().Now();
    if (world && world->player.exists && world->player.wrongWay) {
        if (!(mFlags & kWrongWay))
            mWrongWayStamp = now;
        mFlags |= kWrongWay;
        mWrongWaySeconds = mOwner.Seconds(mWrongWayStamp);
    } else {
        mFlags &= ~kWrongWay;
        mWrongWaySeconds = 0.0f;
    }
}

// Reports the car lying on its roof. Each upright update moves the stamp, so the time counted is
// since the car was last seen upright.
void Observer::RollOver()
{
    const RadioWorld* world = mOwner.World();
    if (!world || !world->player.exists || mOwner.ContactCount() < 1)
        return;
    const int32_t now = mOwner.Radio().Now();
    if (world->player.upZ >= 0.0f) {
        mUprightStamp = now;
        return;
    }
    if (mOwner.Seconds(mUprightStamp) < mOwner.Tuning().rollOverSeconds)
        return;
    if (CopVoiceActor* cop = mOwner.Roster().FindNearest(true, true))
        mOwner.Radio().Say(cop, "CollWorld_Flip", {mOwner.SpeedMph() > mOwner.Tuning().jumpSpeed ? 2u : 1u});
}

// Reports a sharp loss of speed under braking in two steps: one update arms the watch and notes
// the speed, later ones compare against it.
void Observer::HardBraking()
{
    const RadioWorld* world = mOwner.World();
    if (!world || !world->player.exists || mOwner.ContactCount() < 1)
        return;
    const RadioPlayer& p = world->player;
    float velocity[3];
    Direction3(p.velocity, velocity);
    const float b = Dot3(velocity, p.forward);
    const float k = std::clamp(p.brake, 0.0f, 1.0f);
    const float e = std::clamp(p.handbrake, 0.0f, 1.0f);
    const int32_t now = mOwner.Radio().Now();
    // The large start value lets SecondsSinceBraking decide when no unit has rammed.
    float g = 65535.0f;
    for (CopVoiceActor* c : mOwner.Roster().Cops())
        if (c->GetRamCount() > 0)
            g = std::min(g, c->GetTimeSinceRam(now));
    // A ram within the last 5 s blocks or disarms the watch, so speed lost to a hit is not taken
    // for braking.
    const float t = std::min(g, mOwner.SecondsSinceBraking());
    const float speed = mOwner.SpeedMph();
    if (!(mFlags & kBrakingArmed)) {
        if (b >= 0.7f && (k >= 1.0f || e >= 1.0f) && speed > 60.0f && t > 5.0f) {
            mFlags |= kBrakingArmed;
            mBrakeStartSpeed = speed;
        }
        return;
    }
    // Arming needs a pedal fully applied, but half is enough to stay armed, so easing off slightly
    // does not cancel the watch.
    if (b < 0.7f || (k < 0.5f && e < 0.5f) || t < 5.0f) {
        mFlags &= ~kBrakingArmed;
        return;
    }
    // If armed at 100 with a brakeLoss of 0.3, the line is due below 70.
    if (mBrakeStartSpeed > 0.0f && speed / mBrakeStartSpeed < 1.0f - mOwner.Tuning().brakeLoss) {
        CopVoiceActor* cop = mOwner.Roster().FindNearest(true, true);
        if (!cop)
            return; // the line waits for a unit
        cop->SayPlain(mOwner, "SuspectBrake");
        mFlags &= ~kBrakingArmed;
    }
}

// Lets a unit admit that the suspect is getting away. One engaged unit with contact in the last 8
// s is enough to prevent it.
void Observer::Outrun()
{
    if (mOwner.PursuitTime() < 2.0f)
        return;
    // Every engaged unit last in contact more than 8 s ago, and not all of them in front.
    const int32_t now = mOwner.Radio().Now();
    int engaged = 0;
    for (CopVoiceActor* c : mOwner.Roster().Cops()) {
        if (!c->IsEngaged())
            continue;
        ++engaged;
        if (!(c->GetTimeSinceContact(now) > 8.0f))
            return;
    }
    // With no engaged unit the loop finds nothing against the line, so the empty case is ruled out
    // here.
    if (engaged == 0 || mOwner.AllInFront())
        return;
    if (CopVoiceActor* c = mOwner.Roster().PickRandom(11, false, true, mOwner.Radio()))
        c->SayPlain(mOwner, "SuspectOutrun");
}

// A newer sighting replaces the earlier position and restarts its time window.
void Observer::OnEmergencyVehicle(const float position[3])
{
    mEmergency = true;
    mEmergencyStamp = mOwner.Radio().Now();
    for (int i = 0; i < 3; ++i)
        mEmergencyPosition[i] = position[i];
}

void Observer::EmergencyVehicle()
{
    const int32_t now = mOwner.Radio().Now();
    // Stamps run at 4000 ticks a second: 8000 ticks * 0.00025 is 2 s. The sighting ends by age, as
    // the flag is not cleared here.
    if (!mEmergency || !(float(now - mEmergencyStamp) * 0.00025f < kEmergencySeconds))
        return;
    // Every unit in the radius gets the call, not just the nearest.
    for (CopVoiceActor* c : mOwner.Roster().Cops())
        if (Distance3(c->GetPosition(), mEmergencyPosition) < kEmergencyRadius)
            c->CallForEV(mOwner, 2);
}

} // namespace Speech
