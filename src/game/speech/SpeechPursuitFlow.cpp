/*
 * Runs the radio exchange of one pursuit as a state machine that Update steps, one state per call.
 * State 0 waits for an engagement, 1 picks the opening kind, 2 to 6 carry the opening, 7 to 9 deal
 * with a suspect who stopped, got lost or whose pursuit ended, and 999 adds the follow-up lines.
 * In the speaking states mActive is 0 until the lines are posted and non-zero while the radio
 * works through them, so a state must be entered with it at 0. State -1 is idle, on which
 * PursuitRadio hands the floor to its strategy flow.
 */
#include "game/speech/SpeechPursuitFlow.h"

#include "game/speech/SpeechPursuitRadio.h"

namespace Speech {

namespace {
constexpr int kRamReportId = 154;
constexpr int kEscalationId = 160;
} // namespace

void PursuitFlow::Reset()
{
    mTracked = nullptr;
    // The direct write below overrides this call's state, so the flow ends in 0, waiting for an
    // engagement, and IsIdle answers false.
    SetState(-1);
    mState = 0;
    mActive = 0;
    mOpeningKind = 6;
}

void PursuitFlow::OnVoiceActorRemoved(const CopVoiceActor* actor)
{
    // Matched by vehicle; RemoveCop calls this before the actor is destroyed, so its vehicle can
    // still be read.
    if (mTracked && actor && mTracked->GetVehicle() == actor->GetVehicle())
        mTracked = nullptr;
}

bool PursuitFlow::AcceptRamInterrupt()
{
    IRadio& radio = mOwner.Radio();
    if (radio.PlayingId() == kRamReportId && radio.PlayingWord(1) == 16) {
        mOpeningKind = 1;
        mRamReport = true;
    }
    if (mRamReport)
        return false;
    // Tells OpeningReport to keep the voice of the report that was cut off; the count of 0 makes
    // it post its lines again.
    mKeepVoice = true;
    mActive = 0;
    return true;
}

void PursuitFlow::InterruptForRam()
{
    if (!AcceptRamInterrupt())
        return;
    mOwner.Radio().FlushScheduled();
    mOwner.Radio().StopCurrent();
    // An opening of kind 4 becomes 5, for which the report ends after the dispatcher's go-ahead;
    // any other kind becomes 1, the full report.
    mOpeningKind = mOpeningKind == 4 ? 5 : 1;
    SetState(2);
    Update();
}

void PursuitFlow::OnSpeechFinished(int speechId, const uint32_t* words, int wordCount)
{
    if (speechId == kRamReportId && words && wordCount > 1 && words[1] == 16)
        mRamReport = true;
    if (speechId == kEscalationId && mOwner.PursuitCount() > 2)
        Escalation(true);
}

void PursuitFlow::Escalation(bool drawFirst)
{
    IRadio& radio = mOwner.Radio();
    // Without drawFirst no random number is used up and the road decides alone. The generic line
    // is the fallback both for a lost draw and for a road without name or direction.
    const bool draw = drawFirst ? radio.Draw() > 0.5f : true;
    if (draw && mOwner.OnNamedRoadWithDirection())
        mOwner.SayPursuitEscalation();
    else
        radio.Say(&mOwner.Dispatcher(), "DispPursEscGen", {mOwner.HasFlag(kFlagNear) ? 2u : 1u});
}

bool PursuitFlow::RadioFree() const { return !mOwner.Radio().Busy(); }

bool PursuitFlow::StopCheck()
{
    // Applies only once the state's lines are posted, and not to the ram openings 1 and 5, which
    // run to their end even if the car stands still.
    if (mActive != 0 && mOwner.HasFlag(kFlagSlow) && mOwner.SecondsSlow() >= mOwner.Tuning().stopSeconds &&
        mOpeningKind != 1 && mOpeningKind != 5) {
        mActive = 0;
        SetState(7);
        return true;
    }
    return false;
}

bool PursuitFlow::ClosingJump()
{
    // mActive may still be non-zero here; states 8 and 9 do not read it, and their Reset clears
    // it.
    if (mOwner.SubState() == kNoPursuit) {
        SetState(8);
        return true;
    }
    if (mOwner.SubState() == kPursuitOver) {
        SetState(9);
        return true;
    }
    return false;
}

void PursuitFlow::Update()
{
    switch (mState) {
    case -1: return;
    case 0:
        if (mOwner.SubState() == kEngaged)
            SetState(1);
        return;
    case 1: ChooseOpening(); return;
    case 2: OpeningReport(); return;
    case 3: SpotterCall(); return;
    case 4: DispatcherOpening(); return;
    case 5: UnitJoins(); return;
    case 6: Wait(); return;
    case 7: SuspectStopped(); return;
    case 8: SuspectLost(); return;
    case 9: PursuitOverLines(); return;
    case 999: FollowUp(); return;
    default: SetState(0); return;
    }
}

void PursuitFlow::ChooseOpening()
{
    if (mOwner.SubState() == kNoPursuit || mOwner.Cops().Empty()) {
        Reset();
        return;
    }
    if (!mOwner.CurrentPursuit())
        return;
    const SpeechTuning& t = mOwner.Tuning();
    if (mOwner.PursuitTime() < t.openingDelay)
        return;
    // The tests run from weakest to strongest and each overwrites the kind: a fast pass gives 2, a
    // 911 call 0, a ram 1, and a special event 4, which even a ram does not replace. With none of
    // them the kind stays as it was, 6 after a Reset.
    if (mOwner.PassDistance() < t.passDistance && mOwner.PassSpeedDifference() >= t.passSpeedDifference &&
        mOwner.SecondsSincePass() < t.passFreshSeconds && mOwner.SpeedMph() >= 35.0f && !mOwner.AllInFront())
        mOpeningKind = 2;
    if (mOwner.HasFlag(kFlag911Call))
        mOpeningKind = 0;
    const RadioWorld* world = mOwner.World();
    if (world && world->specialEvent)
        mOpeningKind = 4;
    // A ram less than 10 s ago by a unit of the cop list (the world's flag stands in for one a test
    // gives).
    const bool rammed = mOwner.SecondsSinceCopRam() < 10.0f || (world && world->rammedRecently);
    if (rammed && mOpeningKind != 4)
        mOpeningKind = 1;
    switch (mOpeningKind) {
    case 0: SetState(5); break;
    case 1:
    case 5:
    case 6: SetState(2); break;
    case 2: SetState(3); break;
    default: SetState(4); break;
    }
}

void PursuitFlow::OpeningReport()
{
    if (ClosingJump())
        return;
    IRadio& radio = mOwner.Radio();
    const CopRoster& roster = mOwner.Roster();
    if (mActive != 0) {
        if (StopCheck())
            return;
        if (RadioFree() && !mKeepVoice) {
            SetState(999);
            mActive = 0;
        }
        return;
    }
    CopVoiceActor* u = roster.FindNearest(true, false);
    // Voices 6 to 8 cannot lead, so such a unit must first take a leading voice through
    // SetLeadCop; if that fails the flow goes back to waiting.
    if (!u || (VoiceTypeIn(u->GetVoiceType(), 6, 8) && !mOwner.SetLeadCop(u))) {
        SetState(0);
        return;
    }
    // Kind 3 is the short form for a suspect found again: one line, then the wait for the radio.
    if (mOpeningKind == 3) {
        u->ReInitPursuit(mOwner);
        mActive = 1;
        return;
    }
    if (mKeepVoice) {
        // The nearest unit may have changed since the interrupted report, so it trades voices with
        // whoever holds the earlier lead voice and the listener hears the same speaker.
        if (mPreviousLeadVoice > 0 && mPreviousLeadVoice != u->GetVoiceType())
            if (CopVoiceActor* other = roster.WithVoiceType(mPreviousLeadVoice))
                u->SwapVoice(*other);
        mKeepVoice = false;
    }
    u->AttemptVehicleStop(mOwner);
    mPreviousLeadVoice = int16_t(u->GetVoiceType());
    if (!mOwner.LeadUnit())
        mOwner.SetLeadCop(u);
    radio.Say(&mOwner.Dispatcher(), "DispGoAhead", {});
    // A draw of 0.5 or less gives the plain vehicle report at once; above that the variant without
    // clearance is tried, with the plain one as fallback when it returns a negative code.
    if (mOpeningKind != 1 && mOpeningKind != 5) {
        if (radio.Draw() <= 0.5f || u->VehicleReportNoClearance(mOwner) < 0)
            u->VehicleReport(mOwner);
        const float d = mOwner.World() ? mOwner.World()->player.damage : 0.0f;
        // Damage 0 says nothing; 0.25 sends 16 and 0.6 sends 32.
        if (radio.Draw() < 0.5f && d > 0.0f)
            radio.Say(u, "DamagedCar", {d > 0.1f && d < 0.4f ? 16u : 32u});
    }
    if (mOpeningKind == 5) {
        // mActive is still 0, so FollowUp runs on the next update without waiting for the radio.
        SetState(999);
        return;
    }
    const int p = mOwner.PursuitCount();
    if (p == 2) {
        u->SayPlain(mOwner, "SuspectConfirmed");
    } else if (p >= 3) {
        CopVoiceActor* drawn = roster.PickRandom(7, false, true, radio);
        if (drawn == u)
            radio.Say(&mOwner.Dispatcher(), "DriverHistory", {mOwner.RecordClass()});
        else if (drawn)
            drawn->DriverHistoryLine(mOwner);
    }
    // Set after the lines are chosen. FollowUp and StopCheck then see 3 even where the report
    // began as a ram, so their ram exceptions no longer apply.
    if (p >= 2)
        mOpeningKind = 3;
    ++mActive;
}

void PursuitFlow::SpotterCall()
{
    if (ClosingJump())
        return;
    IRadio& radio = mOwner.Radio();
    const CopRoster& roster = mOwner.Roster();
    if (mActive == 0) {
        const bool wanted = mOwner.Hot() || mOwner.LastInfraction() == 64;
        CopVoiceActor* c = roster.FindNearest(false, wanted);
        // Nothing is posted and mActive stays 0, so the search is repeated on the next update.
        if (!c)
            return;
        mTracked = c;
        c->SayPlain(mOwner, wanted ? "SpotterWanted" : "Spotter");
        if (radio.Draw() <= 0.5f || c->VehicleReportNoClearance(mOwner) < 0)
            c->VehicleReport(mOwner);
        if (radio.Draw() > 0.5f)
            radio.Say(&mOwner.Dispatcher(), "DispGoAhead", {});
        else
            radio.Say(&mOwner.Dispatcher(), "Acknowledge", {1, 1});
        CopVoiceActor* nearest = roster.FindNearest(false, true);
        // A second unit answers only if it speaks with another voice, otherwise the spotter would
        // reply to itself.
        if (nearest && nearest->GetVoiceType() != mTracked->GetVoiceType())
            nearest->SayPlain(mOwner, "Unit911Reply");
        ++mActive;
        return;
    }
    if (StopCheck())
        return;
    if (RadioFree()) {
        // With nobody in contact the spotter reports the loss and state 6 waits for a contact;
        // otherwise state 5 brings in the lead unit.
        if (mOwner.ContactCount() == 0) {
            if (mTracked)
                mTracked->SayPlain(mOwner, "LostVisual");
            SetState(6);
        } else {
            SetState(5);
        }
        mActive = 0;
    }
}

void PursuitFlow::DispatcherOpening()
{
    if (mActive == 0) {
        Escalation(false);
        const RadioWorld* world = mOwner.World();
        if (world && mOwner.Description() && world->player.carRecognised)
            mOwner.Radio().Say(&mOwner.Dispatcher(), "DispVehDescrip",
                               {mOwner.Description()->colour, mOwner.Tuning().reportAttribute});
        mActive = 1;
        return;
    }
    if (RadioFree()) {
        SetState(999);
        mActive = 0;
    }
}

void PursuitFlow::UnitJoins()
{
    if (mActive == 0) {
        if (mOwner.SubState() != kEngaged) {
            SetState(6);
            return;
        }
        CopVoiceActor* u = mOwner.Roster().FindNearest(true, true);
        if (u && mOwner.SetLeadCop(u) && mOpeningKind != 4) {
            // After a 911 call there was no spotter, so the unit speaks in any case; after a
            // spotter call it speaks only if its voice differs from the spotter's.
            if (mOpeningKind == 0 || !mTracked || mTracked->GetVoiceType() != u->GetVoiceType()) {
                if (mOwner.AllInFront() && !u->IsHelicopter())
                    u->Spotted(mOwner);
                else if (!VoiceTypeIn(u->GetVoiceType(), 6, 8))
                    u->SayPlain(mOwner, "SpotterReply");
            }
            if (mOpeningKind != 0)
                Escalation(true);
        }
        // Counted even when no unit was found, so the flow still goes on once the radio is free.
        ++mActive;
        return;
    }
    if (StopCheck())
        return;
    if (RadioFree()) {
        SetState(999);
        mActive = 0;
    }
}

void PursuitFlow::Wait()
{
    if (mActive == 0) {
        if (mOwner.SubState() == kNoPursuit || mOwner.SubState() == kPursuitOver) {
            ClosingJump();
        } else if (mOwner.ContactCount() >= 1) {
            SetState(5);
            mActive = 0;
        }
        return;
    }
    if (RadioFree()) {
        Reset();
        SetState(0);
    }
}

void PursuitFlow::SuspectStopped()
{
    if (ClosingJump())
        return;
    IRadio& radio = mOwner.Radio();
    CopVoiceActor* lead = mOwner.LeadUnit();
    const float slow = mOwner.HasFlag(kFlagSlow) ? mOwner.SecondsSlow() : 0.0f;
    if (mActive != 0) {
        if (slow >= mOwner.Tuning().stopSeconds && lead) {
            radio.Say(lead, "Interrupt", {1});
            SetState(999);
            mActive = 0;
        }
        return;
    }
    bool recent = false;
    // Being stopped is only remarked on if one of these lines was said recently or is playing;
    // otherwise the flow goes idle below.
    for (int id : {154, 58, 59, 174})
        recent = recent || radio.IsRecent(id) || radio.PlayingId() == id;
    if (recent && (slow > 1.0f || mOwner.SpeedMph() < 10.0f)) {
        if (lead)
            radio.Say(lead, "Interrupt", {1});
        ++mActive;
    }
    if (mActive == 0)
        SetState(-1);
}

void PursuitFlow::SuspectLost()
{
    if (CopVoiceActor* c = mOwner.Roster().PickRandom(11, false, true, mOwner.Radio()))
        c->Bailout(mOwner, 69);
    // Reset sets state 0 after this, so the flow is left waiting for the next engagement and not
    // idle.
    SetState(-1);
    Reset();
}

void PursuitFlow::PursuitOverLines()
{
    if (CopVoiceActor* c = mOwner.Roster().FindNearest(false, true))
        c->SayPlain(mOwner, "FocusChange");
    mOwner.SayPursuitEscalation();
    SetState(-1);
    Reset();
}

void PursuitFlow::FollowUp()
{
    if (mActive != 0) {
        // If nothing was posted the radio may be free at once, and the flow goes idle on the next
        // update.
        if (RadioFree()) {
            SetState(-1);
            mActive = 0;
            mTracked = nullptr;
        }
        return;
    }
    CopVoiceActor* lead = mOwner.LeadUnit();
    const SpeechTuning& t = mOwner.Tuning();
    const bool rammed = mOpeningKind == 1 || mOpeningKind == 5;
    // Of the kinds the flow sets, 0 to 6, only the default 6 passes this test.
    if (mOwner.SpeedMph() >= 60.0f && lead && (mOpeningKind < 0 || mOpeningKind > 5))
        lead->InitPursuit(mOwner);
    // The heat and time limits are the opposite of PursuitRadio::Hot.
    if (mOwner.HeatLevel() < t.hotHeat && mOwner.PursuitTime() < t.hotPursuitSeconds && lead && !rammed)
        lead->LocationReport(mOwner);
    if (mOwner.KeptBehaviourCount() >= t.behaviourCount && !rammed)
        if (CopVoiceActor* c = mOwner.Roster().FindNearest(true, true))
            c->SayPlain(mOwner, "SuspectBehaviour");
    ++mActive;
}

} // namespace Speech
