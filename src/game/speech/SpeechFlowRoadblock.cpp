/*
 * Follows a road block from its announcement to its outcome and turns each stage into radio lines.
 * Notifications of hits, dodges, positions and finished speech only set flags and time stamps.
 * Update then runs Watch, which refreshes the road block's facts and flags, and after it Lines,
 * which speaks whatever is pending. The order matters, since Lines chooses by the flags and counts
 * Watch has just written. Once an outcome has been spoken the road block is finished, and Watch
 * closes it after a wait so that the next can start.
 */
#include "game/speech/SpeechFlowRoadblock.h"

#include "game/speech/SpeechPursuitRadio.h"

#include <algorithm>
#include <cmath>

namespace Speech {

RoadblockFlow::RoadblockFlow(PursuitRadio& owner) : mOwner(owner) {}

void RoadblockFlow::Reset()
{
    mActive = 0;
    mFlags = 0;
    // A large distance keeps the "below 30" tests in Outcome false until Watch has measured a real
    // one.
    mDistance = 32767.0f;
    mPosition = 0;
    mLastFinished = 0;
    SetState(-1);
    mActive = 0;
}

void RoadblockFlow::Update()
{
    if (const RadioWorld* world = mOwner.World())
        UpdateWith(*world);
}

void RoadblockFlow::UpdateWith(const RadioWorld& world)
{
    Watch(world);
    Lines(world);
}

void RoadblockFlow::NoteRoadblockHit(uint32_t kindBits)
{
    // Only the first hit or dodge starts the outcome delay. kHit and kDodged outlast the spoken
    // outcome, so testing them too keeps further hits on the same road block from raising a second
    // one.
    if (!(mFlags & kOutcomePending) && !(mFlags & (kDodged | kHit))) {
        mHitStamp = mOwner.Radio().Now();
        mFlags |= kOutcomePending;
    }
    // The mask lets a caller set the three hit kinds and nothing else in mFlags; kHit is set
    // whatever the kind.
    mFlags |= (kindBits & (kSpikeHit | kObjectHit | kCarHit)) | kHit;
}

void RoadblockFlow::OnDodged()
{
    // With a hit or dodge already recorded, the dodge is only noted and no new delay begins.
    if ((mFlags & kOutcomePending) || (mFlags & (kDodged | kHit))) {
        mFlags |= kDodged;
        return;
    }
    mDodgedStamp = mOwner.Radio().Now();
    mFlags |= kDodged | kOutcomePending;
}

void RoadblockFlow::OnPosition(int value)
{
    // Asks for an approach line even if Watch has not seen the road block yet; Lines then takes
    // ApproachBeforeSeen.
    mFlags |= kPositionKnown | kApproachPending;
    mPosition = value;
}

void RoadblockFlow::OnSpeechFinished(int speechId, const uint32_t* words, int wordCount)
{
    // Missing words read as 0. For speech 76 that matches neither reply, but for 77 a fourth word
    // of 0 counts as "other".
    const uint32_t third = words && wordCount > 2 ? words[2] : 0;
    const uint32_t fourth = words && wordCount > 3 ? words[3] : 0;
    if (speechId == 76) {
        // Ends both the refusal exchange in Availability and the catch-up call in Lines.
        mFlags |= kSpeech76Done;
        if (third == 2)
            mFlags |= kSpeech76Reply2;
        else if (third == 1)
            mFlags |= kSpeech76Reply1;
    } else if (speechId == 77) {
        if (fourth != 1)
            mFlags |= kSpeech77Other;
        else if (third == 4)
            mFlags |= kSpeech77Reply4;
    }
}

void RoadblockFlow::Watch(const RadioWorld& world)
{
    const RadioRoadBlock& rb = world.roadBlock;
    mCurrent = rb.exists ? rb.id : 0;
    // The counts are copied only while the road block exists, so Outcome can still judge by the
    // last known values after it has gone.
    if (rb.exists) {
        mDamaged = rb.copsDamaged;
        mDestroyed = rb.copsDestroyed;
        mVehicles = rb.vehicleCount;
    }
    // Closes a finished road block after the tuning's wait, 10 seconds by default. The id noted
    // here is the current one, so with 0 noted and road block 7 present, 7 closes and is noted,
    // and it can't close again until another id has been noted or Reset has run.
    if ((mFlags & kFinished) && mCurrent != mLastFinished &&
        mOwner.Seconds(mFinishedStamp) >= mOwner.Tuning().roadBlockWait) {
        mLastFinished = mCurrent;
        mFlags &= ~kFinished;
        if (mFlags & kSeen)
            mFlags |= kApproachPending;
        mFlags &= ~0x1FFu;
        // ApproachBeforeSeen reads this count to choose its wording after two or more closed road
        // blocks.
        ++mPassed;
        // The next Watch fills these again if a road block exists.
        mDamaged = mDestroyed = mVehicles = 0;
    }
    // While the road block is finished the distance stays as it was, and no new sighting is
    // recorded until the close above.
    if (rb.exists && world.player.exists && !(mFlags & kFinished)) {
        const float dx = rb.position[0] - world.player.position[0];
        const float dy = rb.position[1] - world.player.position[1];
        const float dz = rb.position[2] - world.player.position[2];
        mDistance = std::sqrt(dx * dx + dy * dy + dz * dz);
        if (!(mFlags & kSeen)) {
            mFlags |= kSeen | kApproachPending;
            mSeenStamp = mOwner.Radio().Now();
        }
        bool decided = false;
        for (uint32_t v : rb.vehicles) {
            const RadioCopVehicle* cop = world.FindCop(v);
            const bool inView = std::find(rb.vehiclesInView.begin(), rb.vehiclesInView.end(), v) != rb.vehiclesInView.end();
            // A vehicle qualifies if it is in the view list, or if its cop record is visible or
            // has a sight value of 0 or less. Without a record only the list counts. The first
            // vehicle that qualifies settles the matter.
            if (!inView && (!cop || !(cop->sight <= 0.0f || cop->visible)))
                continue;
            decided = true;
            if (mFlags & kInSight) {
                mFlags &= ~kInSight;
            } else {
                mFlags |= kInSight | kApproachPending;
                ++mLineOfSightPosts;
            }
            break;
        }
        if (!decided)
            mFlags &= ~kInSight;
    }
    const bool rbAllowed = mOwner.HasFlag(kFlagRoadBlocksAllowed);
    const bool spikeAllowed = mOwner.HasFlag(kFlagSpikeStripsAllowed);
    // Compared on each Watch, so an announcement that could not be made, for want of a lead unit,
    // is tried again on the next update.
    if (bool(mFlags & kRoadBlocksAnnounced) != rbAllowed || bool(mFlags & kSpikeStripsAnnounced) != spikeAllowed)
        Availability();
}

void RoadblockFlow::Lines(const RadioWorld&)
{
    // Outside these two modes nothing is said, but the pending flags stay set and are acted on
    // when the mode returns.
    if (mOwner.Mode() != kModeStrategy && mOwner.Mode() != kModeSearch) {
        SetState(999);
        return;
    }
    IRadio& radio = mOwner.Radio();
    if (!(mFlags & kSpeech76Done) && (radio.HistoryCount(83) > 0 || radio.HistoryCount(66) > 0))
        Availability();
    // Once the suspect has hit or dodged the road block, approach lines would be out of date, so
    // only the outcome remains to be spoken.
    if ((mFlags & kApproachPending) && !(mFlags & (kDodged | kHit))) {
        if (mFlags & kInSight)
            LineOfSight();
        else if (mFlags & kSeen)
            Approach();
        else
            ApproachBeforeSeen();
    }
    if (mFlags & kOutcomePending)
        Outcome();
}

void RoadblockFlow::Availability()
{
    CopVoiceActor* u = mOwner.LeadUnit();
    if (!u)
        return;
    IRadio& radio = mOwner.Radio();
    RadioVoice& dispatcher = mOwner.Dispatcher();
    const bool rbAllowed = mOwner.HasFlag(kFlagRoadBlocksAllowed);
    const bool spikeAllowed = mOwner.HasFlag(kFlagSpikeStripsAllowed);
    const uint32_t kind = spikeAllowed ? 2u : 1u;
    // The refusal exchange: request, a reply whose third word is 2, and the unit's
    // acknowledgement. It sets no flag of its own, so the checks of history, queue and playing
    // line are what stop it repeating on each update.
    if (!rbAllowed && !(mFlags & (kSpeech76Done | kRoadBlocksAnnounced))) {
        if (radio.HistoryCount(76) != 0 || radio.IsQueued(76) || radio.PlayingId() == 76)
            return;
        u->CallForRB(mOwner);
        radio.Say(&dispatcher, "DispRBReply", {2, kind, 2, 1});
        u->SayPlain(mOwner, "NegativeRBReply");
    } else if ((rbAllowed && !(mFlags & kRoadBlocksAnnounced)) ||
               (spikeAllowed && (mFlags & kRoadBlocksAnnounced) && !(mFlags & (kSpikeStripsAnnounced | kSpeech76Reply2)))) {
        if (radio.HistoryCount(76) != 0)
            u->RBReminder(mOwner);
        else
            u->CallForRB(mOwner);
        radio.Say(&dispatcher, "DispRBReply", {2, kind, 1, 1});
        mFlags |= kRoadBlocksAnnounced;
        if (spikeAllowed)
            mFlags |= kSpikeStripsAnnounced;
    }
}

void RoadblockFlow::LineOfSight()
{
    // Needs a cop of voice types 6 to 8 in contact. With none, the approach stays pending and is
    // tried again on the next update.
    if (CopVoiceActor* c = mOwner.Roster().PickRandom(2, true, false, mOwner.Radio())) {
        c->RBApproach(mOwner);
        mFlags &= ~kApproachPending;
    }
}

void RoadblockFlow::Approach()
{
    IRadio& radio = mOwner.Radio();
    const CopRoster& roster = mOwner.Roster();
    if (mFlags & kPositionKnown) {
        // With several vehicles, an engaged unit belonging to the road block is preferred, then a
        // random cop of types 6 to 8, then a warning without a speaker.
        if (mVehicles > 1) {
            CopVoiceActor* own = nullptr;
            for (CopVoiceActor* c : roster.Cops())
                if (c->IsEngaged() && VoiceTypeIn(c->GetVoiceType(), 6, 8) && c->IsRoadBlockUnit()) {
                    own = c;
                    break;
                }
            if (!own)
                own = roster.PickRandom(2, false, false, radio);
            if (own)
                own->RBApproach(mOwner);
            else
                radio.Say(nullptr, "RBWarning", {});
        } else {
            // Positions below -3 give 1, -3 to 4 give 2, and 5 or more give 4.
            radio.Say(nullptr, "RBPosition", {mPosition < -3 ? 1u : mPosition < 5 ? 2u : 4u});
        }
    } else {
        const int playing = radio.PlayingId();
        const bool talk = playing == 77 || playing == 78;
        // About half the time, and only if speech 77 or 78 is not playing, the dispatcher's update
        // is answered by an engaged cop of types 3 to 5 or the helicopter. If nobody fits, the
        // plain warning is used.
        if (radio.Draw() > 0.5f && !talk) {
            if (CopVoiceActor* c = roster.PickRandom(6, false, true, radio)) {
                mOwner.SayRoadBlockUpdate(1);
                c->SayPlain(mOwner, "PursuitApproaching");
                mFlags &= ~kApproachPending;
                return;
            }
        }
        radio.Say(nullptr, "RBWarning", {talk ? 1u : 0u});
    }
    mFlags &= ~kApproachPending;
}

void RoadblockFlow::ApproachBeforeSeen()
{
    IRadio& radio = mOwner.Radio();
    CopVoiceActor* a = mOwner.Roster().PickRandom(1, false, false, radio);
    CopVoiceActor* e = mOwner.Roster().PickRandom(2, false, false, radio);
    // From the third road block on, a unit of types 6 to 8 or the dispatcher speaks of another
    // one; earlier, or without such a unit, the dispatcher gives the update.
    if (mPassed > 1 && e) {
        if (radio.Draw() > 0.5f)
            e->SayPlain(mOwner, "CallForRB_sub");
        else
            radio.Say(&mOwner.Dispatcher(), "DispSubRB", {});
    } else {
        mOwner.SayRoadBlockUpdate(0);
        if (a && !a->IsHelicopter())
            a->SayPlain(mOwner, "NegativeRBReply");
    }
    mFlags &= ~kApproachPending;
}

void RoadblockFlow::Outcome()
{
    IRadio& radio = mOwner.Radio();
    const CopRoster& roster = mOwner.Roster();
    const float h = mOwner.Seconds(mHitStamp);
    const float d = mOwner.Seconds(mDodgedStamp);
    const float t = mOwner.Tuning().outcomeDelay;
    const bool dodged = (mFlags & kDodged) != 0;
    const bool hit = (mFlags & kHit) != 0;
    // Returning here leaves the outcome pending, so it is checked on each update until the delay,
    // 2 seconds by default, has passed. When both a dodge and a hit are flagged, both stamps must
    // be old enough.
    if (dodged && hit) {
        if (!(d >= t && h >= t))
            return;
    } else if (dodged) {
        if (!(d >= t))
            return;
    } else if (hit) {
        if (!(h >= t))
            return;
        if (mFlags & kInSight)
            if (CopVoiceActor* c = roster.PickRandom(12, true, true, radio))
                c->SayPlain(mOwner, "Arrest");
    }
    CopVoiceActor* r = roster.PickRandom(2, false, false, radio);
    CopVoiceActor* any = roster.PickRandom(12, false, false, radio);
    const bool spike = (mFlags & kSpikeHit) != 0;
    bool skipTail = false;
    // Damaged or destroyed cops count as an engagement even if the suspect only dodged.
    if (mDamaged > 0 || mDestroyed > 0 || hit) {
        if (r && radio.Draw() > 0.5f)
            r->RBEngage(mOwner, spike);
        else
            radio.Say(nullptr, "ExtraRBEngage", {spike ? 2u : 1u});
        if (mDestroyed > 1) {
            // Falls back to any cop for the call when no unit of types 6 to 8 exists; the
            // dispatcher replies in either case.
            if (CopVoiceActor* caller = r ? r : any)
                caller->CallForEV(mOwner, 0);
            radio.Say(&mOwner.Dispatcher(), "DispEVReply", {});
        }
    } else if (mVehicles > 0 && mDistance < 30.0f) {
        radio.Say(nullptr, "ExtraRBAverted", {uint32_t(mVehicles)});
    } else if (radio.Draw() > 0.5f) {
        radio.Say(&mOwner.Dispatcher(), "DispSubRB", {});
        radio.Say(&mOwner.Dispatcher(), "DispSubRB", {});
        // The dispatcher has already said the closing line here, so the tail must not add it
        // again.
        skipTail = true;
    } else if (mDistance < 30.0f) {
        if (r && radio.Draw() > 0.5f)
            r->SayPlain(mOwner, "RBAverted");
        else
            radio.Say(nullptr, "ExtraRBAverted", {uint32_t(mVehicles)});
    }
    if (!skipTail) {
        const int type = any ? any->GetVoiceType() : 0;
        // A cop of types 6 to 8 is not used as the closing speaker; the dispatcher takes the line,
        // as it does when the roster is empty.
        if (any && (any->IsHelicopter() || VoiceTypeIn(type, 3, 5) || VoiceTypeIn(type, 9, 10)))
            any->SayPlain(mOwner, "CallForRB_sub");
        else
            radio.Say(&mOwner.Dispatcher(), "DispSubRB", {});
    }
    mFlags &= ~kApproachPending;
    // The outcome has been spoken: it is no longer pending, so it is said once per road block.
    mFlags &= ~kOutcomePending;
    if (dodged || hit) {
        // Starts the wait that Watch measures before closing this road block.
        mFlags |= kFinished;
        mFinishedStamp = radio.Now();
    }
}

} // namespace Speech
