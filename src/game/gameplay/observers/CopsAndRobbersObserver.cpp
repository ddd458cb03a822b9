/*
 * Runs rounds in which robbers carry a load from a pick-up point to a drop-off while cops try to
 * bust the carrier. A request reaching the gameplay port is forwarded to the adapter port and the
 * state becomes kPending; a later notification changes the round and sets kWaiting or kCarrying.
 * Only the carrier's machine measures the bust meter and carry time, and the others copy its
 * figures in OnPursuitData. OnRaceStart has to come first, because it registers the round's
 * handlers. Scoring reads the carrier and contributions that ResetRound erases, so handlers score,
 * reset, then set the new wait and state.
 */
#include "game/gameplay/observers/CopsAndRobbersObserver.h"

#include "game/engine/events/PellianHandler.h"
#include "game/gameplay/adapters/GMessageAdapter.h"
#include "game/gameplay/public/GEvent.h"
#include "game/gameplay/messages/GPeerMessages.h"
#include "game/gameplay/observers/GObserverServices.h"
#include "game/gameplay/racestatus/GRaceStatus.h"
#include "game/script/ScriptMessages.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>

namespace {

namespace CnrMsg = GameCore::Lua::Messages;

// The handlers below listen on the gameplay port. The adapter port takes the requests and bust
// reports meant for the peers, and the frontend port takes the points-changed notice.
constexpr uint32_t kCnrGameplayPort = UCrc32::Constant("Gameplay");
constexpr uint32_t kCnrAdapterPort = UCrc32::Constant("Adapter");
constexpr uint32_t kCnrFrontendPort = UCrc32::Constant("Frontend");

// Styles of the flashers.
constexpr uint32_t kCnrStyleInfo = 0x2F22397Au;
constexpr uint32_t kCnrStyleGood = 0x775E35E4u;
constexpr uint32_t kCnrStyleBad = 0x026DED57u;
constexpr uint32_t kCnrStyleTally = 0x9847B3E3u;
// The most draws of a pick-up point on one update; past them the choice waits for a later update.
constexpr int kCnrDrawsPerPoint = 8;

GObserverServices& CnrServices() { return GObserverServices::Get(); }

// Views the message as T, header included. Only the size is checked, not the type, so a handler
// must ask for the type it was registered with. A short message gives null, which the handlers
// treat as nothing to do.
template <class T>
const T* CnrPayload(const Pellian::Message& message)
{
    return message.size >= sizeof(T) ? reinterpret_cast<const T*>(&message) : nullptr;
}

// The team of an event participant: its opponent's team, -1 for a key no opponent has.
int CnrTeamOf(uint32_t participant)
{
    // A free function because GEvent takes it as a callback when it totals or clears the rounds by
    // team.
    for (const GObserverOpponent& o : CnrServices().GetOpponents())
        if (o.key == participant)
            return o.team;
    return -1;
}

// Null without a race status or when the key has no record, so callers test the result before
// writing to it.
GRacerInfo* CnrRecord(uint32_t key)
{
    GRaceStatus* race = GRaceStatus::Get();
    return race != nullptr ? race->GetRacerInfoByOpponentKey(key) : nullptr;
}

// The text with its first "%d" or "%s" replaced by the number (the text is data, never a format).
std::string CnrFormatNumber(const char* text, int number)
{
    std::string s = text != nullptr ? text : "";
    const std::string value = std::to_string(number);
    // With 5, "Got %d now" becomes "Got 5 now". Only the first placeholder is replaced, and the
    // bound i + 1 keeps a trailing "%" from reading past the end.
    for (size_t i = 0; i + 1 < s.size(); ++i)
        if (s[i] == '%' && (s[i + 1] == 'd' || s[i + 1] == 's'))
            return s.substr(0, i) + value + s.substr(i + 2);
    // Without a placeholder the number is appended: "Points" gives "Points 5", and an empty or
    // null text gives just "5".
    return s.empty() ? value : s + " " + value;
}

} // namespace

CopsAndRobbersObserver::CopsAndRobbersObserver()
{
    // kNoKey marks a free slot, so a key of zero is not mistaken for an empty one.
    for (uint32_t& key : mTrackedCops)
        key = kNoKey;
    // Slot 0 listens for the tuning constants from construction on, before any race has started.
    // Slots 1 to 12 are filled by OnRaceStart.
    mHandlers[0] = Pellian::Handler::Register(
        Pellian::Handler::ForMember(this, &CopsAndRobbersObserver::OnConstants, MCopsAndRobbersConstants::kType, 0,
                                    true),
        kCnrGameplayPort);
}

CopsAndRobbersObserver::~CopsAndRobbersObserver()
{
    // The handlers are bound to this object, so each one still registered has to go before the
    // object does.
    for (uint32_t& id : mHandlers)
        if (id != 0)
            Pellian::Handler::Unregister(&id);
    CnrServices().SetPlayerCameraMode(false);
}

// ---- the round's life ----

void CopsAndRobbersObserver::OnRaceStart()
{
    // Only an idle observer starts; a repeated start during a race would otherwise reset the
    // running round.
    if (mState != kIdle)
        return;
    // From here on the constants stay as last received, so the thresholds and times cannot change
    // in the middle of a race.
    if (mHandlers[0] != 0)
        Pellian::Handler::Unregister(&mHandlers[0]);
    using C = CopsAndRobbersObserver;
    struct Entry {
        uint32_t type;
        void (C::*handler)(const Pellian::Message&);
    };
    static const Entry kEntries[12] = {
        {CnrMsg::MNotifyRaceFinished::kType, &C::OnRaceFinished},
        {CnrMsg::MNotifyRacerFinished::kType, &C::OnRacerFinished},
        {CnrMsg::MNotifyPickUp::kType, &C::OnPickUp},
        {CnrMsg::MNotifyPickUpPoint::kType, &C::OnPickUpPoint},
        {CnrMsg::MNotifyDropOff::kType, &C::OnDropOff},
        {CnrMsg::MNotifyDropOffPoint::kType, &C::OnDropOffPoint},
        {CnrMsg::MRequestPickUp::kType, &C::OnRequestPickUp},
        {CnrMsg::MRequestPickUpPoint::kType, &C::OnRequestPickUpPoint},
        {CnrMsg::MRequestDropOff::kType, &C::OnRequestDropOff},
        {CnrMsg::MRequestDropOffPoint::kType, &C::OnRequestDropOffPoint},
        {MNotifyPursuitData::kType, &C::OnPursuitData},
        {MNotifyPlayerBusted::kType, &C::OnPlayerBusted},
    };
    // Entry i lives in slot i + 1, after the constants handler. OnRaceDone leaves these
    // registered, so a second race skips the filled slots instead of registering a handler twice.
    for (int i = 0; i < 12; ++i)
        if (mHandlers[i + 1] == 0)
            mHandlers[i + 1] = Pellian::Handler::Register(
                Pellian::Handler::ForMember(this, kEntries[i].handler, kEntries[i].type, 0, true), kCnrGameplayPort);
    CnrServices().SetPlayerCameraMode(true);
    OnRoundStart();
}

// Sets up one round: roles, head counts, cleared records and a fresh pick-up wait. The roles must
// be set before ResetRound, which uses mCopTeam to decide whose contributions and pursuit marks to
// clear.
void CopsAndRobbersObserver::OnRoundStart()
{
    GEvent* event = CnrServices().GetEvent();
    // No event, or a negative round, counts as round 0, which makes team 1 the cops. Round 1 gives
    // the role to team 2.
    const int round = event != nullptr ? std::max(event->GetCurrentRound(), 0) : 0;
    // The roles alternate: team 1 are the cops in even rounds, team 2 in odd ones.
    mCopTeam = round % 2 == 0 ? 1 : 2;
    mRobberTeam = mCopTeam == 1 ? 2 : 1;
    mPointIndex = -1;
    // PlayerLeft counts these down and ends the game when either reaches zero. Anyone outside the
    // cop team is counted as a robber.
    mCopsLeft = mRobbersLeft = 0;
    for (const GObserverOpponent& o : CnrServices().GetOpponents()) {
        if (o.team == mCopTeam)
            ++mCopsLeft;
        else
            ++mRobbersLeft;
    }
    ResetRound();
    // Has to follow ResetRound, which zeroes this time; zero means that no wait is running.
    mPickUpWaitStart = CnrServices().Now();
    mState = kWaiting;
}

void CopsAndRobbersObserver::OnRaceDone()
{
    ResetRound();
    RecomputeTotals();
    // Back to idle so that the next OnRaceStart is accepted.
    mState = kIdle;
}

bool CopsAndRobbersObserver::IsCop(uint32_t key)
{
    for (const GObserverOpponent& o : CnrServices().GetOpponents())
        if (o.key == key)
            return o.team == mCopTeam;
    // A key that no opponent has, kNoKey included, is not a cop once a round has set mCopTeam to 1
    // or 2. A machine without a local player therefore gets the robbers' messages.
    return mCopTeam == 0;
}

uint32_t CopsAndRobbersObserver::LocalKey()
{
    const HSIMABLE vehicle = CnrServices().GetLocalPlayerVehicle();
    // Without this test a local player with no vehicle could match an opponent whose vehicle is
    // also 0.
    if (vehicle == 0)
        return kNoKey;
    for (const GObserverOpponent& o : CnrServices().GetOpponents())
        if (o.vehicle == vehicle)
            return o.key;
    return kNoKey;
}

bool CopsAndRobbersObserver::LocalIsCarrier()
{
    const uint32_t local = LocalKey();
    // With no carrier mCarrier is kNoKey, and so is the key of a machine without a local player;
    // the first test keeps those two from matching.
    return local != kNoKey && local == mCarrier;
}

// The local racer has finished its race while the round goes on for the others: its machine no
// longer agrees its asks with the peers (they would be answered here alone and score what the
// peers never hear of), so it asks for nothing more.
bool CopsAndRobbersObserver::LocalRaceOver()
{
    const uint32_t local = LocalKey();
    const GRacerInfo* racer = local != kNoKey ? CnrRecord(local) : nullptr;
    return racer != nullptr && !racer->IsRacing();
}

// Ends the local player's carry as a loss that gives the cops no points. Returns false and changes
// nothing unless this machine holds the carrier in the carrying state.
bool CopsAndRobbersObserver::HandOverFinishedCarrier()
{
    if (mState != kCarrying || !LocalIsCarrier())
        return false;
    StopHurryUpTimer();
    MNotifyPlayerBusted m(mCarrier, true);
    CnrServices().SendNow(&m, kCnrAdapterPort);
    // Nothing more is asked here; the peers' answer resets the round.
    mState = kPending;
    return true;
}

// The meter value that busts a carrier chased by n tracked cops. Four or more share the last
// threshold; BustCheck does not call it with 0.
float CopsAndRobbersObserver::Threshold(int n) const
{
    switch (n) {
    case 1:
        return mConstants.BustThreshold1;
    case 2:
        return mConstants.BustThreshold2;
    case 3:
        return mConstants.BustThreshold3;
    default:
        return mConstants.BustThreshold4;
    }
}

// Does nothing when no countdown runs, so it can be called freely; ResetRound and every flasher do
// so.
void CopsAndRobbersObserver::StopHurryUpTimer()
{
    GRaceStatus* race = GRaceStatus::Get();
    if (race != nullptr && race->IsHurryUpTimerRunning()) {
        CnrMsg::MStopHurryUpTimer m;
        CnrServices().SendNow(&m.header, kCnrGameplayPort);
    }
}

// Clears what belongs to one carry: times, carrier, meter, contributions, pursuit marks and
// triggers. It leaves mState and the scores alone. A caller that wants another pick-up must set
// mPickUpWaitStart and mState afterwards, as OnDropOff does.
void CopsAndRobbersObserver::ResetRound()
{
    GObserverServices& services = CnrServices();
    mLastPursuitUpdate = mPickUpWaitStart = mCarryStart = 0.0f;
    mCarrier = kNoKey;
    mCarrying = false;
    mBustMeter = mMeterFraction = mPursuitTotal = 0.0f;
    const std::vector<GObserverOpponent> opponents = services.GetOpponents();
    for (const GObserverOpponent& o : opponents) {
        GRacerInfo* racer = CnrRecord(o.key);
        if (racer == nullptr)
            continue;
        // Contributions belong to the cops and the carrying flag to the robbers, so each record
        // has only its own side's fields cleared.
        if (o.team == mCopTeam) {
            racer->SetContribution(0.0f);
            racer->SetPendingContribution(0.0f);
        } else {
            racer->SetCarrying(false);
        }
    }
    for (uint32_t& key : mTrackedCops)
        key = kNoKey;
    mTrackedCount = 0;
    StopHurryUpTimer();
    services.SetVisualTreatmentIntensity(1.0f);
    for (const GObserverOpponent& o : opponents)
        if (o.team == mCopTeam && o.vehicle != 0)
            services.SetPursuitBits(o.vehicle, false);
    GRaceStatus* race = GRaceStatus::Get();
    IEventParameters* parameters = race != nullptr ? race->GetEventParameters() : nullptr;
    // Both lists are switched off whole, so no trigger stays active whichever point the round was
    // using.
    for (bool dropOffs : {false, true})
        for (uint32_t key : services.GetPointKeys(parameters, dropOffs))
            services.DeactivateTrigger(key);
    // -1 means that no point is chosen; OnRequestPickUpPoint accepts a request only then.
    mPointIndex = -1;
}

// ---- the frame ----

void CopsAndRobbersObserver::Update(float seconds)
{
    (void)seconds;
    GObserverServices& services = CnrServices();
    if (mState == kWaiting) {
        const float now = services.Now();
        // With a start of 100 and a delay of 5, the first update after 105 chooses a point. A
        // start of 0 means that no wait is running.
        if (mPickUpWaitStart != 0.0f && now > mPickUpWaitStart + mConstants.PickUpDelay) {
            if (ChoosePickUpPoint()) {
                // Stops the choice from being repeated on the next update while the request is
                // still under way.
                mPickUpWaitStart = 0.0f;
                Flash(IsCop(LocalKey()) ? 0x4AB1FB23u : 0xA6B634A7u, kCnrStyleInfo);
            } else {
                // No free point now: the wait starts again and the draw is retried after it.
                mPickUpWaitStart = now;
            }
        }
    } else if (mState == kCarrying && LocalIsCarrier() && !LocalRaceOver()) {
        BustCheck();
        // BustCheck may just have ended the carry and set kPending; running the timer as well
        // could report the same carrier twice.
        if (mState == kCarrying)
            CarryTimer();
    }
}

// Draws random pick-up points until one has no robber near it and posts a request for it. Returns
// false when there are no points or the draws run out. The request comes back through
// OnRequestPickUpPoint, which forwards it; mPointIndex changes only when OnPickUpPoint arrives.
bool CopsAndRobbersObserver::ChoosePickUpPoint()
{
    GObserverServices& services = CnrServices();
    GRaceStatus* race = GRaceStatus::Get();
    const std::vector<uint32_t> points = services.GetPointKeys(race != nullptr ? race->GetEventParameters() : nullptr,
                                                               false);
    const int n = int(points.size());
    if (n == 0)
        return false;
    const std::vector<GObserverOpponent> opponents = services.GetOpponents();
    // Three points allow at most 24 draws. Each rejected draw uses one up, so the loop ends even
    // when every point is blocked.
    for (int draw = 0; draw < kCnrDrawsPerPoint * n; ++draw) {
        const int index = services.Random(n);
        // With more than two points the current one is not drawn again. With one or two it stays
        // allowed, since excluding it could leave little or no choice.
        if (index < 0 || index >= n || (n > 2 && index == mPointIndex))
            continue;
        bVector3 at;
        if (!services.GetTriggerPosition(points[size_t(index)], &at))
            continue;
        bool occupied = false;
        for (const GObserverOpponent& o : opponents) {
            GObserverBody body;
            // Only robbers block a point, as one standing on it could pick up at once. Cops and
            // players without a body are ignored.
            if (o.team == mCopTeam || !services.GetBody(o.vehicle, &body))
                continue;
            const float dx = body.position.x - at.x, dy = body.position.y - at.y, dz = body.position.z - at.z;
            if (dx * dx + dy * dy + dz * dz <= kPointClearance * kPointClearance) {
                occupied = true;
                break;
            }
        }
        if (occupied)
            continue;
        CnrMsg::MRequestPickUpPoint m;
        m.fPointIndex = index;
        services.Post(&m.header, kCnrGameplayPort);
        return true;
    }
    return false;
}

// Rebuilds mTrackedCops with the cops who count as chasing the carrier and adds 1 to the pending
// contribution of each. Returns how many are within PursuitRadius. That number can exceed
// mTrackedCount, because close cops are counted even after the kTracked slots are full.
int CopsAndRobbersObserver::CollectPursuers()
{
    GObserverServices& services = CnrServices();
    for (uint32_t& key : mTrackedCops)
        key = kNoKey;
    mTrackedCount = 0;
    GObserverBody carrier;
    bool haveCarrier = false;
    const std::vector<GObserverOpponent> opponents = services.GetOpponents();
    for (const GObserverOpponent& o : opponents)
        if (o.key == mCarrier)
            haveCarrier = services.GetBody(o.vehicle, &carrier);
    // The tracked list is already empty here, so BustCheck sees no pursuers and lets the meter
    // fall.
    if (!haveCarrier)
        return 0;
    // Distances are compared squared, which avoids a square root for each cop.
    const float pursuit2 = mConstants.PursuitRadius * mConstants.PursuitRadius;
    const float chase2 = mConstants.ChaseRadius * mConstants.ChaseRadius;
    int close = 0;
    for (const GObserverOpponent& o : opponents) {
        GObserverBody cop;
        if (o.team != mCopTeam || o.vehicle == 0 || !services.GetBody(o.vehicle, &cop))
            continue;
        const float dx = cop.position.x - carrier.position.x, dy = cop.position.y - carrier.position.y,
                    dz = cop.position.z - carrier.position.z;
        const float d2 = dx * dx + dy * dy + dz * dz;
        bool tracked = false;
        if (d2 <= pursuit2) {
            tracked = true;
            // Beyond PursuitRadius a cop counts only within ChaseRadius and when fast enough: with
            // a ratio of 0.5 and a carrier at 40, the cop needs at least 20.
            ++close;
        } else if (d2 <= chase2 && mConstants.ChaseSpeedRatio * carrier.speed <= cop.speed) {
            tracked = true;
        }
        if (!tracked || mTrackedCount >= kTracked)
            continue;
        mTrackedCops[mTrackedCount++] = o.key;
        if (GRacerInfo* racer = CnrRecord(o.key))
            racer->SetPendingContribution(racer->GetPendingContribution() + 1.0f);
    }
    return close;
}

// Advances the bust meter by one step on the carrier's machine, tells the peers at intervals and
// reports the bust. The steps are per call, not per second, so the pace of a bust follows how
// often Update runs.
void CopsAndRobbersObserver::BustCheck()
{
    const int close = CollectPursuers();
    const int n = mTrackedCount;
    bool busted = false;
    if (n == 0) {
        // The meter falls by 2 per step and may pass zero: 1 becomes -1, and the next step puts it
        // back to exactly 0. That exact 0 is what the broadcast below tests for.
        if (mBustMeter <= 0.0f) {
            mBustMeter = 0.0f;
            mMeterFraction = 0.0f;
        } else {
            mBustMeter -= 2.0f;
            mMeterFraction = mConstants.BustThreshold1 > 0.0f ? mBustMeter / mConstants.BustThreshold1 : 0.0f;
        }
    } else {
        const float threshold = Threshold(n);
        // Each extra cop doubles the step: one adds 2, two add 4, three add 8. The cap at 8 cops
        // limits it to 256. Every close cop then adds CloseCopBonus on top.
        mBustMeter += float(1 << std::min(n, 8));
        if (close > 0)
            mBustMeter += mConstants.CloseCopBonus * float(close);
        // The fraction is measured against the threshold for the present number of cops, so it can
        // jump when a cop joins or drops out though the meter barely moved. A threshold of zero or
        // less reads as full.
        mMeterFraction = threshold > 0.0f ? mBustMeter / threshold : 1.0f;
        busted = mBustMeter >= threshold;
    }
    const float now = CnrServices().Now();
    // A bust does not wait for the interval, because the broadcast also moves the pending
    // contributions into the totals by which ScoreBust divides the points.
    if (busted || now > mLastPursuitUpdate + mConstants.PursuitUpdateInterval) {
        if (mBustMeter > 0.0f) {
            BroadcastPursuit();
            // An empty meter is sent once, so the peers see it reach zero, and then not again
            // until it has risen.
            mZeroSent = false;
        } else if (mBustMeter == 0.0f && !mZeroSent) {
            BroadcastPursuit();
            mZeroSent = true;
        }
        mLastPursuitUpdate = now;
    }
    if (busted) {
        MNotifyPlayerBusted m(mCarrier, false);
        CnrServices().Post(&m, kCnrAdapterPort);
        // Leaves kCarrying so that the next update does not report the same bust again;
        // OnPlayerBusted starts the next wait.
        mState = kPending;
    }
}

// Sends each tracked cop's contribution since the last broadcast and books it here too. The same
// amount goes into the cop's record and mPursuitTotal, which keeps each share a true part of the
// whole. OnPursuitData does the same booking on the other machines.
void CopsAndRobbersObserver::BroadcastPursuit()
{
    OLMSG_UpdatePursuit message;
    for (int i = 0; i < mTrackedCount && i < OLMSG_UpdatePursuit::kEntries; ++i) {
        GRacerInfo* racer = CnrRecord(mTrackedCops[i]);
        const float pending = racer != nullptr ? racer->GetPendingContribution() : 0.0f;
        message.entries[i].racerKey = int32_t(mTrackedCops[i]);
        message.entries[i].value = pending;
        if (racer != nullptr) {
            racer->SetContribution(racer->GetContribution() + pending);
            racer->SetPendingContribution(0.0f);
        }
        mPursuitTotal += pending;
    }
    // The field called total carries the meter fraction, not mPursuitTotal.
    message.total = mMeterFraction;
    CnrServices().SendPursuitUpdate(message);
}

// Starts the countdown near the end of the carry time and reports a loss when the time is up. With
// a limit of 120 and a hurry-up time of 30, a carry begun at 1000 starts the countdown at 1090 and
// is lost at 1120.
void CopsAndRobbersObserver::CarryTimer()
{
    GObserverServices& services = CnrServices();
    GRaceStatus* race = GRaceStatus::Get();
    const float now = services.Now();
    const bool hurrying = race != nullptr && race->IsHurryUpTimerRunning();
    if (now >= mCarryStart + mConstants.CarryTimeLimit - mConstants.HurryUpTime && !hurrying &&
        now < mCarryStart + mConstants.CarryTimeLimit) {
        CnrMsg::MStartHurryUpTimer m;
        m.fCountdownTime = mConstants.HurryUpTime;
        m.fIsFinishTimer = false;
        services.Post(&m.header, kCnrGameplayPort);
    }
    if (now >= mCarryStart + mConstants.CarryTimeLimit) {
        StopHurryUpTimer();
        MNotifyPlayerBusted m(mCarrier, true);
        services.Post(&m, kCnrAdapterPort);
        // The timeout is not posted again before the answer arrives.
        const float raceLength = race != nullptr ? race->GetRaceLength() : 0.0f;
        // Moves the start far enough ahead that the limit cannot be reached again soon, even if
        // the state returned to carrying before the answer.
        mCarryStart = now + std::max(raceLength, mConstants.CarryTimeLimit);
        mState = kPending;
    }
}

// ---- flashers ----

void CopsAndRobbersObserver::ShowFlasher(const char* text, uint32_t style, uint32_t displayCode, bool once)
{
    // Showing a message ends a running countdown first, so any new flasher also stops the hurry-up
    // timer.
    StopHurryUpTimer();
    // The generic flasher's arguments: kind 1, the style key, the display code, list 1, and 1 for a
    // message shown once (3 otherwise).
    CnrServices().Flash(text, 1, style, displayCode, 1, once ? 1 : 3);
}

void CopsAndRobbersObserver::Flash(uint32_t textKey, uint32_t style, uint32_t displayCode, bool once)
{
    ShowFlasher(CnrServices().Localize(textKey), style, displayCode, once);
}

// Flips the trigger of the current point in the pick-up or drop-off list. It runs when a point is
// announced and again when it is used, so the calls must stay paired, and the second must come
// before ResetRound clears mPointIndex. An index outside the list does nothing.
void CopsAndRobbersObserver::TogglePoint(bool dropOff)
{
    GObserverServices& services = CnrServices();
    GRaceStatus* race = GRaceStatus::Get();
    const std::vector<uint32_t> points =
        services.GetPointKeys(race != nullptr ? race->GetEventParameters() : nullptr, dropOff);
    if (mPointIndex < 0 || size_t(mPointIndex) >= points.size())
        return;
    // The icon is marked on the robbers' machines only.
    services.ToggleTrigger(points[size_t(mPointIndex)], !IsCop(LocalKey()));
}

void CopsAndRobbersObserver::AddRoundValue(uint32_t key, float points)
{
    GEvent* event = CnrServices().GetEvent();
    // A negative round has no slot to add to, so the points are dropped.
    if (event == nullptr || event->GetCurrentRound() < 0)
        return;
    event->SetRoundValue(key, event->GetCurrentRound(), event->GetCurrentRoundValue(key) + points);
}

void CopsAndRobbersObserver::RecomputeTotals()
{
    if (GEvent* event = CnrServices().GetEvent())
        event->RecomputeTeamTotals(&CnrTeamOf);
}

// ---- handlers ----

void CopsAndRobbersObserver::OnConstants(const Pellian::Message& message)
{
    if (const auto* m = CnrPayload<MCopsAndRobbersConstants>(message))
        std::memcpy(&mConstants, &m->constants, sizeof(mConstants));
}

void CopsAndRobbersObserver::OnRaceFinished(const Pellian::Message& message)
{
    (void)message;
    // A pending state means that the round is already being settled, so it is not reset a second
    // time.
    if (mState == kPending)
        return;
    ResetRound();
    mState = kPending;
}

void CopsAndRobbersObserver::OnRacerFinished(const Pellian::Message& message)
{
    const auto* m = CnrPayload<CnrMsg::MNotifyRacerFinished>(message);
    // Reaching the finish does not matter here; only a racer who left changes the head counts.
    // PlayerLeft matches fRacer as a vehicle, not as an opponent key.
    if (m != nullptr && m->fReason == kLeftCode)
        PlayerLeft(m->fRacer);
}

void CopsAndRobbersObserver::OnPickUp(const Pellian::Message& message)
{
    const auto* m = CnrPayload<CnrMsg::MNotifyPickUp>(message);
    if (m == nullptr)
        return;
    GObserverServices& services = CnrServices();
    // Set first, because LocalIsCarrier and the record lookup below depend on it.
    mCarrier = m->fOpponentId;
    if (GRacerInfo* racer = CnrRecord(mCarrier)) {
        racer->SetPickUpCount(racer->GetPickUpCount() + 1);
        racer->SetCarrying(true);
    }
    mCarrying = true;
    // The second toggle of this pick-up point, paired with the one in OnPickUpPoint.
    TogglePoint(false);
    if (LocalIsCarrier()) {
        Flash(0xB65BAAC7u, kCnrStyleGood);
        Flash(0x05764DA0u, kCnrStyleInfo);
        services.PlayUISound("ONLINE_HUD_GETMONEY_TEAM");
    } else if (IsCop(LocalKey())) {
        Flash(0xD1EBF108u, kCnrStyleInfo);
        services.PlayUISound("ONLINE_HUD_GETMONEY_OPP");
    } else {
        Flash(0x4E3A70ECu, kCnrStyleInfo);
        services.PlayUISound("ONLINE_HUD_GETMONEY_TEAM");
    }
    CnrMsg::MNotifyDropOffPoint point;
    // The drop-off uses the same index as the pick-up, so pick-up 2 leads to entry 2 of the
    // drop-off list. OnDropOffPoint reads mPointIndex rather than the message.
    point.fPointIndex = mPointIndex;
    services.Post(&point.header, kCnrGameplayPort);
    mCarryStart = services.Now();
    for (const GObserverOpponent& o : services.GetOpponents())
        if (o.team == mCopTeam && o.vehicle != 0)
            services.SetPursuitBits(o.vehicle, true);
    services.SetVisualTreatmentIntensity(1.0f);
    mState = kCarrying;
}

void CopsAndRobbersObserver::OnPickUpPoint(const Pellian::Message& message)
{
    const auto* m = CnrPayload<CnrMsg::MNotifyPickUpPoint>(message);
    if (m == nullptr)
        return;
    mPointIndex = m->fPointIndex;
    TogglePoint(false);
    // Back from kPending to waiting. The index is no longer -1, so a late request from this
    // machine's own draw is refused by OnRequestPickUpPoint.
    mState = kWaiting;
}

void CopsAndRobbersObserver::OnDropOff(const Pellian::Message& message)
{
    (void)message;
    GObserverServices& services = CnrServices();
    const uint32_t local = LocalKey();
    if (LocalIsCarrier())
        Flash(0x284F8002u, kCnrStyleGood);
    else if (IsCop(local))
        Flash(0xD1A35414u, kCnrStyleBad);
    else
        Flash(0xDCAC39A5u, kCnrStyleGood);
    services.PlayUISound(IsCop(local) ? "ONLINE_HUD_SCORE_OPP" : "ONLINE_HUD_SCORE_TEAM");
    // Must precede ResetRound, which sets the index to -1 and would turn this into a no-op.
    TogglePoint(true);
    const float points = float(mConstants.DropOffPoints);
    if (GRacerInfo* racer = CnrRecord(mCarrier)) {
        racer->SetPoints(racer->GetPoints() + points);
        racer->SetScoreCount(racer->GetScoreCount() + 1);
    }
    // The round value is kept by key in the event, so it is added even when the carrier has no
    // racer record.
    if (mCarrier != kNoKey)
        AddRoundValue(mCarrier, points);
    RecomputeTotals();
    MNotifyPointsChanged changed;
    services.Post(&changed, kCnrFrontendPort);
    ResetRound();
    mPickUpWaitStart = services.Now();
    mState = kWaiting;
}

void CopsAndRobbersObserver::OnDropOffPoint(const Pellian::Message& message)
{
    (void)message;
    TogglePoint(true);
    mState = kCarrying;
}

void CopsAndRobbersObserver::OnRequestPickUp(const Pellian::Message& message)
{
    const auto* m = CnrPayload<CnrMsg::MRequestPickUp>(message);
    const uint32_t local = LocalKey();
    // A machine asks only for its own vehicle, and only when its player is a robber still racing.
    // Triggers touched by others are left to their own machines.
    if (m == nullptr || local == kNoKey || m->fElement != CnrServices().GetLocalPlayerVehicle() || IsCop(local) ||
        LocalRaceOver())
        return;
    CnrMsg::MRequestPickUp request;
    request.fSender = m->fSender;
    request.fElement = m->fElement;
    CnrServices().Post(&request.header, kCnrAdapterPort);
    mState = kPending;
}

void CopsAndRobbersObserver::OnRequestPickUpPoint(const Pellian::Message& message)
{
    const auto* m = CnrPayload<CnrMsg::MRequestPickUpPoint>(message);
    // Refuses a point when one is already set or the round has moved on, so several machines
    // drawing at about the same time do not each replace the choice.
    if (m == nullptr || mPointIndex != -1 || mState != kWaiting)
        return;
    CnrMsg::MRequestPickUpPoint request;
    request.fPointIndex = m->fPointIndex;
    CnrServices().Post(&request.header, kCnrAdapterPort);
    mState = kPending;
}

void CopsAndRobbersObserver::OnRequestDropOff(const Pellian::Message& message)
{
    const auto* m = CnrPayload<CnrMsg::MRequestDropOff>(message);
    // Only the carrier's own machine asks to score, and only while its player is still racing.
    if (m == nullptr || m->fElement != CnrServices().GetLocalPlayerVehicle() || !LocalIsCarrier() || LocalRaceOver())
        return;
    CnrMsg::MRequestDropOff request;
    request.fSender = m->fSender;
    request.fElement = m->fElement;
    CnrServices().Post(&request.header, kCnrAdapterPort);
    mState = kPending;
}

void CopsAndRobbersObserver::OnRequestDropOffPoint(const Pellian::Message& message)
{
    const auto* m = CnrPayload<CnrMsg::MRequestDropOffPoint>(message);
    if (m == nullptr)
        return;
    CnrMsg::MRequestDropOffPoint request;
    request.fPointIndex = m->fPointIndex;
    CnrServices().Post(&request.header, kCnrAdapterPort);
    mState = kPending;
}

void CopsAndRobbersObserver::OnPursuitData(const Pellian::Message& message)
{
    const auto* m = CnrPayload<MNotifyPursuitData>(message);
    // The carrier's machine booked these contributions in BroadcastPursuit; adding them here as
    // well would count them twice.
    if (m == nullptr || mState != kCarrying || LocalIsCarrier())
        return;
    mTrackedCount = 0;
    for (int i = 0; i < kTracked; ++i) {
        mTrackedCops[i] = m->keys[i];
        GRacerInfo* racer = m->keys[i] != kNoKey ? CnrRecord(m->keys[i]) : nullptr;
        // Keys of opponents this machine does not know are skipped.
        if (racer == nullptr)
            continue;
        ++mTrackedCount;
        // One NaN or infinity would stay in both sums and spoil every later share, so it counts as
        // 0.
        const float c = std::isfinite(m->contributions[i]) ? m->contributions[i] : 0.0f;
        racer->SetContribution(racer->GetContribution() + c);
        mPursuitTotal += c;
    }
    mMeterFraction = m->fraction;
}

// Ends the carry on every machine that receives the report. A zero flag is a bust by the cops and
// pays them through ScoreBust; any other value ends the carry without points. Both cases raise the
// carrier's busted count.
void CopsAndRobbersObserver::OnPlayerBusted(const Pellian::Message& message)
{
    const auto* m = CnrPayload<MNotifyPlayerBusted>(message);
    if (m == nullptr)
        return;
    GObserverServices& services = CnrServices();
    if (GRacerInfo* racer = CnrRecord(m->fRacerKey))
        racer->SetBustedCount(racer->GetBustedCount() + 1);
    const uint32_t local = LocalKey();
    const bool carrier = local != kNoKey && local == m->fRacerKey;
    const bool cop = IsCop(local);
    if (m->fBusted != 0) {
        if (carrier) {
            Flash(0x3055FA06u, kCnrStyleBad);
            services.PlayUISound("ONLINE_HUD_LOSEMONEY_TEAM");
        } else if (cop) {
            Flash(0xDF3445D8u, kCnrStyleGood);
        } else {
            Flash(0x3AA8BF10u, kCnrStyleBad);
            services.PlayUISound("ONLINE_HUD_LOSEMONEY_TEAM");
        }
    } else {
        if (carrier) {
            Flash(0x407C76F4u, kCnrStyleBad, 4);
            services.PlayUISound("ONLINE_HUD_LOSEMONEY_TEAM");
        } else if (cop) {
            // No flasher here for a cop: ScoreBust shows one with the points earned.
            services.PlayUISound("ONLINE_HUD_SCORE_TEAM");
        } else {
            Flash(0x3B6BF299u, kCnrStyleBad, 4);
            services.PlayUISound("ONLINE_HUD_LOSEMONEY_TEAM");
        }
        // Has to run before ResetRound, which clears the contributions and mPursuitTotal.
        ScoreBust();
    }
    ResetRound();
    mPickUpWaitStart = services.Now();
    mState = kWaiting;
}

// Divides BustPoints among the cops by contribution, then hands out what rounding left over. With
// 10 points and contributions of 3, 3 and 1, the cut shares are 4, 4 and 1; the 1 left goes to the
// first cop, giving 5, 4 and 1.
void CopsAndRobbersObserver::ScoreBust()
{
    GObserverServices& services = CnrServices();
    const uint32_t local = LocalKey();
    const std::vector<GObserverOpponent> opponents = services.GetOpponents();
    const int bustPoints = mConstants.BustPoints;
    int shared = 0;
    int localPoints = 0;
    for (const GObserverOpponent& o : opponents) {
        if (o.team != mCopTeam)
            continue;
        GRacerInfo* racer = CnrRecord(o.key);
        const float w = racer != nullptr ? racer->GetContribution() : 0.0f;
        // A positive w implies that the record exists, which is why racer is used below without
        // another null test.
        if (w > 0.0f && mPursuitTotal > 0.0f) {
            const int p = int(std::trunc(double(bustPoints) * double(w) / double(mPursuitTotal)));
            racer->SetPoints(racer->GetPoints() + float(p));
            racer->SetScoreCount(racer->GetScoreCount() + 1);
            racer->SetContribution(0.0f);
            AddRoundValue(o.key, float(p));
            shared += p;
            if (o.key == local) {
                localPoints += p;
                Flash(0x42E2468Du, kCnrStyleGood, 3);
            }
        } else if (o.key == local) {
            Flash(0x329902D7u, kCnrStyleGood, 3);
        }
    }
    // Leftover points go one each to the cops in list order, including those who contributed
    // nothing. No cop gets more than one, so anything beyond the number of cops is not given out.
    int remainder = bustPoints - shared;
    for (const GObserverOpponent& o : opponents) {
        if (remainder <= 0)
            break;
        if (o.team != mCopTeam)
            continue;
        if (GRacerInfo* racer = CnrRecord(o.key))
            racer->SetPoints(racer->GetPoints() + 1.0f);
        AddRoundValue(o.key, 1.0f);
        if (o.key == local)
            ++localPoints;
        --remainder;
    }
    if (local != kNoKey && IsCop(local)) {
        const std::string text = CnrFormatNumber(services.Localize(0xAD711731u), localPoints);
        char line[64];
        // The text goes through "%s", so a percent sign in it is harmless, and it is cut at 63
        // characters.
        std::snprintf(line, sizeof(line), "%s", text.c_str());
        ShowFlasher(line, kCnrStyleTally, 2, false);
    }
    RecomputeTotals();
    MNotifyPointsChanged changed;
    services.Post(&changed, kCnrFrontendPort);
}

void CopsAndRobbersObserver::PlayerLeft(uint32_t vehicle)
{
    GObserverServices& services = CnrServices();
    // Points into the local copy of the list, so it is valid only while that copy lives.
    const GObserverOpponent* leaver = nullptr;
    const std::vector<GObserverOpponent> opponents = services.GetOpponents();
    for (const GObserverOpponent& o : opponents)
        if (vehicle != 0 && o.vehicle == vehicle) {
            leaver = &o;
            break;
        }
    // A vehicle that belongs to no opponent is not a player of the game.
    if (leaver == nullptr)
        return;
    if (leaver->team == mCopTeam) {
        --mCopsLeft;
    } else {
        --mRobbersLeft;
        if (leaver->key == mCarrier) {
            // A carrier who leaves loses the load without a bust, so the cops get no points.
            MNotifyPlayerBusted m(mCarrier, true);
            services.Post(&m, kCnrAdapterPort);
        }
    }
    // Play goes on while each side has at least one player.
    if (mCopsLeft > 0 && mRobbersLeft > 0)
        return;
    const int forfeiting = mCopsLeft > 0 ? mRobberTeam : mCopTeam;
    if (GEvent* event = services.GetEvent()) {
        // Covers the round in progress even when it lies past the announced count: a count of 1
        // with round index 2 gives 3 rounds to clear.
        const int rounds = std::max(event->GetRoundCount(), event->GetCurrentRound() + 1);
        for (int r = 0; r < rounds; ++r)
            event->ClearTeamRoundValue(forfeiting, r, &CnrTeamOf);
        // The forfeiting team has lost its values in every round, so the totals are rebuilt from
        // what the other side still holds.
        event->SetDecided(true);
        event->RecomputeTeamTotals(&CnrTeamOf);
    }
    CnrMsg::MNotifyRacerFinished finished;
    finished.fRacer = services.GetLocalPlayerVehicle();
    finished.fReason = kForfeitCode;
    services.Post(&finished.header, kCnrGameplayPort);
    // Keeps the later OnRaceFinished from resetting the round again.
    mState = kPending;
}
