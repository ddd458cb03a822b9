/*
 * Runs the police strategy talk as a state machine: Update calls one handler for the current
 * state, and handlers move on through SetState. Announcing (1) leads to the watch state (333),
 * which branches to judging (1000), lost sight (2), backup (4) or waiting for a formation (5);
 * state 999 clears everything back to the resting state -1. The handlers share the start distance
 * and speed, the announced strategy and the two flag bits, so an announcement has to come before
 * watching and judging. Most handlers do nothing while the radio is busy and try again on a later
 * update.
 */
#include "game/speech/SpeechFlowStrategy.h"

#include "game/speech/SpeechPursuitRadio.h"

#include <algorithm>

namespace Speech {

namespace {
// Gives 0 when there is no pursuit, a value OnWatch takes as no new strategy.
int StrategyOf(const PursuitRadio& owner)
{
    const RadioPursuit* p = owner.CurrentPursuit();
    return p ? p->strategyId : 0;
}
} // namespace

void StrategyFlow::Update()
{
    switch (mState) {
    case -1: return;
    case 0: OnStart(); return;
    case 1: OnAnnounce(); return;
    case 2: OnLostVisual(); return;
    case 3: OnWaitNoPursuit(); return;
    case 4: OnBackup(); return;
    case 5: OnFormationWait(); return;
    case 333: OnWatch(); return;
    case 999: Clear(); return;
    case 1000: OnJudge(); return;
    // An unknown state restarts the flow from 0 rather than leaving it stuck.
    default: SetState(0); return;
    }
}

void StrategyFlow::Reset()
{
    Clear();
    SetState(-1);
    mActive = 0;
}

// Leaves the stamp and parameter of the last backup line alone, so the reminder test in OnBackup
// still works after a clear.
void StrategyFlow::Clear()
{
    mActive = 0;
    SetState(-1);
    mStartDistance = mCurrentDistance = mStartSpeed = mCurrentSpeed = 0.0f;
    mStrategyCops = 0;
    mAnnounced = 0;
    mBackupParameter = 0;
    mFlags = 0;
}

// Once this returns false the lead unit is known to exist, which is why handlers that call it
// first use the lead without a null test.
bool StrategyFlow::Blocked() const { return !mOwner.LeadUnit() || mOwner.Radio().Busy(); }

// The answer is recorded in any state, but it interrupts the flow only while the pursuit is
// engaged in strategy mode. Flag bit 2 holds the refusal until a granted answer or Clear removes
// it.
void StrategyFlow::OnBackupRequest(int value, bool denied)
{
    mBackupParameter = value;
    mFlags = denied ? (mFlags | 2u) : (mFlags & ~2u);
    if (mOwner.SubState() == kEngaged && mOwner.Mode() == kModeStrategy)
        SetState(4);
}

void StrategyFlow::OnSpeechFinished(int speechId, const uint32_t* words, int wordCount)
{
    // The third word is read below, so a line with fewer than three words is ignored.
    if ((speechId == 67 || speechId == 73) && words && wordCount > 2) {
        mBackupLineParameter = int(words[2]);
        mBackupLineStamp = mOwner.Radio().Now();
    }
}

void StrategyFlow::OnStart()
{
    if (mOwner.SubState() == kEngaged || mOwner.SubState() == kNotEngaged)
        SetState(1);
}

void StrategyFlow::OnAnnounce()
{
    if (Blocked())
        return;
    mStartDistance = mOwner.NearestEngagedDistance();
    mStartSpeed = mOwner.SpeedMph();
    if (mOwner.SubState() == kNoPursuit || mOwner.Mode() != kModeStrategy) {
        SetState(999);
        return;
    }
    // A single engaged unit, or none in contact, has no joint strategy to announce, so the flow
    // asks for backup instead.
    if (mOwner.EngagedCount() == 1 || mOwner.ContactCount() == 0) {
        mBackupParameter = 16;
        SetState(4);
        return;
    }
    mAnnounced = StrategyOf(mOwner);
    CopVoiceActor* lead = mOwner.LeadUnit();
    const int units = int(mOwner.StrategyUnits().size());
    // Flag bit 1 marks a unit acting alone. With three units in contact but only one strategy
    // unit, this still takes the solo path.
    if (mOwner.ContactCount() < 2 || units < 2) {
        if (lead->IsEngaged())
            lead->SelfStrategy(mOwner, mAnnounced);
        mFlags |= 1u;
    } else {
        if (lead->IsEngaged())
            lead->InitStrategy(mOwner, mAnnounced);
        mFlags &= ~1u;
    }
    // This distance and the speed taken above are the baseline OnJudge compares with.
    mStartDistance = mOwner.NearestEngagedDistance();
    SetState(333);
}

void StrategyFlow::OnWatch()
{
    if (Blocked())
        return;
    IRadio& radio = mOwner.Radio();
    if (mOwner.SubState() == kNoPursuit) {
        SetState(999);
        return;
    }
    if (mOwner.SubState() == kNotEngaged) {
        SetState(2);
        return;
    }
    const int n = mOwner.EngagedCount();
    if (n == 1)
        mFlags |= 1u;
    if (n == 0) {
        SetState(999);
        return;
    }
    const RadioPursuit* pursuit = mOwner.CurrentPursuit();
    const int s = pursuit ? pursuit->strategyId : 0;
    CopVoiceActor* lead = mOwner.LeadUnit();
    std::vector<CopVoiceActor*>& units = mOwner.StrategyUnits();
    // Only a different, nonzero strategy with at least two engaged units falls through to a new
    // announcement. With 7 announced and 9 now set, three engaged units lead back to state 1,
    // while one engaged unit stays here.
    if (s == mAnnounced || s == 0 || n < 2) {
        if (pursuit && pursuit->strategyRunning) {
            if (s < 6 || s > 12) {
                CopVoiceActor* c = mOwner.Roster().FindNearest(false, false);
                if (c && !VoiceTypeIn(c->GetVoiceType(), 9, 10))
                    c->Bullhorn(mOwner);
            }
            // Strategies 6, 8 and 9 may get an execute line or silence, while 7 and 10 to 12 get
            // either a ramming line or the execute line. Both groups then go to judging.
            if ((s == 6 || s == 8 || s == 9) && n >= 2) {
                if (radio.Draw() > 0.5f)
                    lead->SayPlain(mOwner, "StrategyExecute");
                SetState(1000);
            } else if ((s == 7 || s == 10 || s == 11 || s == 12) && n >= 2) {
                if (radio.Draw() > 0.5f) {
                    if (CopVoiceActor* c = mOwner.Roster().FindNearest(false, false))
                        c->SayPlain(mOwner, "IntentToRam");
                } else {
                    lead->SayPlain(mOwner, "StrategyExecute");
                }
                SetState(1000);
            }
            // While a strategy runs, the distance and backup checks below are skipped.
            return;
        }
        if (s >= 6 && s <= 12 && units.empty() && n >= 2) {
            SetState(5);
            return;
        }
        for (CopVoiceActor* u : units)
            if (!VoiceTypeIn(u->GetVoiceType(), 9, 10))
                u->Bullhorn(mOwner);
        if (mOwner.NearestEngagedDistance() > mOwner.Tuning().pullAwayDistance) {
            SetState(2);
            return;
        }
        const int count = int(units.size());
        // Backup is called when strategy units have dropped out since the last pass, say from 3 to
        // 2, when evade progress passes 0.25, or when one unit is left. The count is stored either
        // way, so the same loss does not trigger a second call.
        if (count < mStrategyCops || (pursuit && pursuit->evadeProgress > 0.25f) || n == 1) {
            mBackupParameter = 16;
            mStrategyCops = count;
            SetState(4);
        } else {
            mStrategyCops = count;
        }
        return;
    }
    lead->StrategyReset(mOwner, true);
    SetState(1);
}

void StrategyFlow::OnJudge()
{
    if (Blocked() || !mOwner.CurrentPursuit())
        return;
    CopVoiceActor* lead = mOwner.LeadUnit();
    mCurrentDistance = mOwner.NearestEngagedDistance();
    mCurrentSpeed = mOwner.SpeedMph();
    // Either a larger gap or a higher speed than at the announcement counts against the strategy:
    // from 30 to 40 in distance is enough even if the speed fell.
    if (mCurrentDistance > mStartDistance || mCurrentSpeed > mStartSpeed) {
        if (mOwner.NearestEngagedDistance() <= 50.0f && mOwner.ContactCount() >= 1 && mOwner.AllInFront()) {
            lead->StrategyReset(mOwner, StrategyOf(mOwner) != mAnnounced);
        } else {
            CopVoiceActor* speaker = lead;
            // A helicopter lead does not speak the failure line; the nearest unit does, if one is
            // found.
            if (lead->IsHelicopter())
                speaker = mOwner.Roster().FindNearest(false, false);
            if (speaker)
                speaker->SayPlain(mOwner, "AnticipateFail");
        }
    } else if (!WorksAlone()) {
        lead->SayPlain(mOwner, "AnticipateSuccess");
    }
    SetState(333);
}

void StrategyFlow::OnFormationWait()
{
    if (mOwner.SubState() == kNoPursuit || mOwner.Mode() != kModeStrategy) {
        SetState(999);
        return;
    }
    CopVoiceActor* lead = mOwner.LeadUnit();
    if (!lead || !mOwner.CurrentPursuit())
        return;
    // A helicopter lead counts as ready without being engaged; any other lead must be engaged
    // first.
    if (!lead->IsHelicopter() && !lead->IsEngaged())
        return;
    SetState(333);
}

void StrategyFlow::OnLostVisual()
{
    if (Blocked())
        return;
    IRadio& radio = mOwner.Radio();
    if (mOwner.SubState() != kEngaged && mOwner.SubState() != kNotEngaged) {
        SetState(999);
        return;
    }
    std::vector<CopVoiceActor*> inContact;
    std::vector<CopVoiceActor*> engaged;
    for (CopVoiceActor* c : mOwner.Roster().Cops()) {
        if (!c->IsEngaged())
            continue;
        engaged.push_back(c);
        // Helicopters are left out, so sight held only from the air still counts as lost for the
        // ground units.
        if (c->IsInContact() && !c->IsHelicopter())
            inContact.push_back(c);
    }
    if (inContact.size() >= 2) {
        SetState(333);
        return;
    }
    if (inContact.size() == 1) {
        if (!mOwner.AllInFront() && mOwner.NearestEngagedDistance() >= mOwner.Tuning().pullAwayDistance)
            inContact[0]->SayPlain(mOwner, "SuspectOutrun");
        SetState(333);
        return;
    }
    // A brief loss of contact is ignored until the tuned time has passed.
    if (mOwner.SecondsSinceEngaged() < mOwner.Tuning().lostVisualSeconds) {
        SetState(333);
        return;
    }
    // The engaged unit with the lowest slot speaks for the group.
    std::stable_sort(engaged.begin(), engaged.end(),
                     [](const CopVoiceActor* a, const CopVoiceActor* b) { return a->Slot() < b->Slot(); });
    CopVoiceActor* heli = mOwner.Helicopter();
    if (!engaged.empty()) {
        CopVoiceActor* f = engaged.front();
        if (f->IsHelicopter() && !f->IsInContact()) {
            f->SayPlain(mOwner, "LostVisual");
        } else if (heli && heli->IsEngaged()) {
            f->SayPlain(mOwner, "LostVisualHeli");
            // The helicopter answers with 1 if it has contact and 2 if not, and gives a location
            // only in the first case.
            radio.Say(heli, "HeliLostRep", {heli->IsInContact() ? 1u : 2u});
            if (heli->IsInContact())
                heli->LocationReport(mOwner);
        } else {
            f->SayPlain(mOwner, "LostVisual");
            if (heli && heli->IsInContact() && heli->IsEngaged()) {
                radio.Say(heli, "HeliSpotter", {});
                heli->LocationReport(mOwner);
            }
        }
    }
    SetState(3);
}

void StrategyFlow::OnWaitNoPursuit()
{
    if (mOwner.SubState() != kNoPursuit)
        SetState(999);
}

void StrategyFlow::OnBackup()
{
    // Tested before the radio check, so a finished pursuit leaves this state even while a line is
    // playing.
    if (mOwner.SubState() == kNoPursuit || mOwner.Mode() != kModeStrategy) {
        SetState(999);
        return;
    }
    if (Blocked())
        return;
    const RadioPursuit* pursuit = mOwner.CurrentPursuit();
    if (!pursuit)
        return;
    IRadio& radio = mOwner.Radio();
    // The state takes two passes: the first queues the lines and raises mActive, and the next one
    // that finds the radio free returns to the previous state.
    if (mActive > 0) {
        SetState(mPrevious);
        mActive = 0;
        return;
    }
    RadioVoice& dispatcher = mOwner.Dispatcher();
    CopVoiceActor* s = nullptr;
    for (CopVoiceActor* c : mOwner.Roster().Cops())
        if (c->IsEngaged() && (!s || c->Slot() < s->Slot()))
            s = c;
    CopVoiceActor* u = mOwner.Roster().PickRandom(1, false, true, radio);
    const bool close = pursuit->backupDistance > 10.0f && pursuit->backupDistance < 200.0f;
    // Backup counts as granted unless a refusal is on record, so calls the flow starts itself get
    // a positive answer by default.
    const bool granted = !Denied();
    const uint32_t answer = granted ? 1u : 2u;
    const uint32_t parameter = uint32_t(mBackupParameter);
    // The calls escalate by what the radio history holds: the initial call, then ordinary calls,
    // then, for a lone engaged unit, swarming or a reminder.
    if (radio.HistoryCount(161) == 0 && !mOwner.Hot()) {
        if (CopVoiceActor* caller = s ? s : u)
            caller->InitialCallForBU(mOwner);
        radio.Say(&dispatcher, "DispBackupReply", {answer, 2, parameter, 1});
        if (!granted && u)
            u->SayPlain(mOwner, "NegativeBUReply");
        ++mActive;
    } else if (radio.HistoryCount(67) == 0 || mOwner.EngagedCount() > 1) {
        if (u) {
            u->CallForBU(mOwner);
            radio.Say(&dispatcher, "DispBackupReply", {answer, 2, parameter, 1});
            if (!granted)
                u->SayPlain(mOwner, "NegativeBUReply");
        }
        ++mActive;
    } else if (radio.HistoryCount(73) != 0 || mOwner.Hot()) {
        if (s)
            s->SayPlain(mOwner, "CallForSwarming");
        if (!granted) {
            radio.Say(&dispatcher, "DispBackupUpdate", {2});
        } else {
            if (mOwner.Helicopter() && radio.Draw() > 0.5f)
                radio.Say(mOwner.Helicopter(), "HeliSwarming", {});
            else
                radio.Say(nullptr, "SwarmingReply", {});
            radio.Say(nullptr, "SwarmingReplyFollow", {});
        }
        ++mActive;
    } else if (u) {
        // A reminder needs the same backup parameter as the last recorded line and enough time
        // since it; otherwise a full call is made.
        if (mOwner.Seconds(mBackupLineStamp) >= mOwner.Tuning().backupReminderSeconds &&
            mBackupLineParameter == mBackupParameter)
            u->BUReminder(mOwner);
        else
            u->CallForBU(mOwner);
        // The dispatcher may stay silent only when backup is granted and between 10 and 200 away,
        // for example at 150 with a draw of 0.7. A refusal is always answered.
        if (!(close && radio.Draw() > 0.5f && granted))
            radio.Say(&dispatcher, "DispBackupUpdate", {answer});
        ++mActive;
    }
}

} // namespace Speech
