/*
 * Decides who leads a race that is won by distance, and passes the result to the computer drivers,
 * the stimuli and the race itself. StartRace picks a first leader; from then on the base Update
 * tests for a lead change, refreshes the battle values and tests for a win, in that order, so the
 * win test reads the lead of the racer who leads now. Derived classes supply the measuring steps,
 * and SetLeader installs each new leader and resets the contender states. The battle values live
 * on the racer records, where CheckWin and the route guidance read them.
 */
#include "game/gameplay/observers/OutRunObserver.h"

#include "game/core/UCrc32.h"
#include "game/gameplay/observers/GObserverServices.h"
#include "game/gameplay/racestatus/GRaceStatus.h"
#include "game/script/ScriptMessages.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace {

namespace OutRunMsg = GameCore::Lua::Messages;

constexpr uint32_t kOutRunGameplayPort = UCrc32::Constant("Gameplay");
constexpr uint32_t kOutRunGoalOutrun = UCrc32::Constant("AIGoalOutrun");
constexpr uint32_t kOutRunGoalLead = UCrc32::Constant("AIGoalLead");
constexpr uint32_t kOutRunGoalHighway = UCrc32::Constant("AIGoalRacerHighway");
// Finish codes of a decided lead race.
constexpr int kOutRunWinnerCode = 0x102;
constexpr int kOutRunLoserCode = 0xA;
// The passing message's texts and styles.
constexpr uint32_t kOutRunPassedText = 0x1C69B56Bu;
constexpr uint32_t kOutRunPassedByText = 0x5CAA917Fu;
constexpr uint32_t kOutRunHumanStyle = 0x775E35E4u;
constexpr uint32_t kOutRunRivalStyle = 0x026DED57u;
// A road segment flag that ends the navigators' pairing.
constexpr uint32_t kOutRunUnpairFlag = 0x8;
// The lead above which route guidance points at a computer leader.
constexpr float kOutRunGuidanceLead = 10.0f;
// A car farther than this from the curve is not on the segment.
constexpr float kOutRunSegmentReach = 50.0f;
// Confirmations of a pass before the lead changes hands.
constexpr int kOutRunConfirmations = 3;

GObserverServices& OutRunServices() { return GObserverServices::Get(); }

float OutRunHorizontal(const bVector3& a, const bVector3& b) { return a.x * b.x + a.z * b.z; }
float OutRunDot(const bVector3& a, const bVector3& b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
float OutRunDistance(const bVector3& a, const bVector3& b)
{
    const float dx = a.x - b.x, dy = a.y - b.y, dz = a.z - b.z;
    return std::sqrt(dx * dx + dy * dy + dz * dz);
}

} // namespace

// ---- the base ----

OutRunBaseObserver::OutRunBaseObserver()
{
    // mContenders has no initialiser in the class, so it is filled here; until StartRace runs
    // there is no leader and every racer counts as contending.
    for (int& state : mContenders)
        state = kContending;
    mCloseToWinRatio = OutRunServices().ReadCloseToWinRatio();
}

GRaceStatus* OutRunBaseObserver::Race() { return GRaceStatus::Get(); }
GRacerInfo* OutRunBaseObserver::Racer(int index)
{
    GRaceStatus* race = Race();
    return race != nullptr ? race->GetRacerInfoByIndex(index) : nullptr;
}
// Capped at kMaxRacers so that loop indexes stay within mContenders; without a race the count is 0
// and the loops do nothing.
int OutRunBaseObserver::RacerCount()
{
    GRaceStatus* race = Race();
    return race != nullptr ? std::min(race->GetRacerCount(), kMaxRacers) : 0;
}
bool OutRunBaseObserver::IsHuman(int index)
{
    GRacerInfo* racer = Racer(index);
    return racer != nullptr && Race()->IsHumanRacer(*racer);
}

uint32_t OutRunBaseObserver::GetLeaderGoal() { return kOutRunGoalOutrun; }
uint32_t OutRunBaseObserver::GetChaserGoal() { return kOutRunGoalLead; }
void OutRunBaseObserver::SendStimulus(const char* name) { OutRunServices().SendStimulus(name); }
float OutRunBaseObserver::ReadCloseToWinRatio() { return OutRunServices().ReadCloseToWinRatio(); }

// Racer 0 is the point of reference, not a candidate. Every other racer's offset is projected on
// racer 0's forward vector and the largest positive value wins: with racers 1 and 2 at 12 and 30
// ahead, racer 2 leads. When nobody is in front, or racer 0 has no body, the answer is 1.
int OutRunBaseObserver::ChooseInitialLeader()
{
    GObserverServices& services = OutRunServices();
    GRacerInfo* first = Racer(0);
    GObserverBody origin;
    if (first == nullptr || !services.GetBody(first->GetHandle(), &origin))
        return 1;
    int best = 1;
    float bestAhead = 0.0f;
    for (int i = 1; i < RacerCount(); ++i) {
        GObserverBody body;
        if (!services.GetBody(Racer(i)->GetHandle(), &body))
            continue;
        const bVector3 rel{body.position.x - origin.position.x, body.position.y - origin.position.y,
                           body.position.z - origin.position.z};
        const float ahead = OutRunDot(origin.forward, rel);
        if (ahead > bestAhead) {
            bestAhead = ahead;
            best = i;
        }
    }
    return best;
}

// Called again with the index that already leads, it keeps the contender states and sends no
// stimulus, and only repeats the targets and goals.
void OutRunBaseObserver::SetLeader(int index)
{
    if (Race() == nullptr)
        return;
    // Read before mLeader is overwritten. StartRace sets -1 first, so the opening leader counts as
    // a change but causes no passing stimulus.
    const bool existed = mLeader >= 0;
    bool changed = false;
    if (index != mLeader) {
        changed = true;
        mLeader = index;
        for (int& state : mContenders)
            state = kContending;
        if (index >= 0 && index < kMaxRacers)
            mContenders[index] = kLeader;
        // The closeness belonged to the former leader; clearing it lets the new one trigger a
        // close-to-win stimulus of its own.
        mClose = false;
        OnLeaderChanged();
    }
    GObserverServices& services = OutRunServices();
    GRacerInfo* leader = Racer(mLeader);
    const HSIMABLE leaderHandle = leader != nullptr ? leader->GetHandle() : 0;
    for (int i = 0; i < RacerCount(); ++i) {
        const HSIMABLE handle = Racer(i)->GetHandle();
        if (!services.HasVehicleAI(handle))
            continue;
        if (i == mLeader) {
            services.ClearAITarget(handle);
            services.SetAIGoal(handle, GetLeaderGoal());
        } else {
            services.SetAITarget(handle, leaderHandle);
            services.SetAIGoal(handle, GetChaserGoal());
        }
    }
    if (existed && changed)
        SendStimulus(IsHuman(mLeader) ? "PlayerPassingRival" : "RivalPassingPlayer");
}

void OutRunBaseObserver::StartRace()
{
    mLeader = -1;
    SetLeader(ChooseInitialLeader());
    mGuidanceEngaged = false;
}

void OutRunBaseObserver::Update(float seconds)
{
    (void)seconds;
    GRaceStatus* race = Race();
    if (race == nullptr || !race->IsActivelyRacing() || mLeader < 0)
        return;
    CheckLeadChange(false);
    UpdateBattleValues();
    CheckWin();
}

void OutRunBaseObserver::CheckWin()
{
    GRaceStatus* race = Race();
    GRacerInfo* leader = Racer(mLeader);
    if (race == nullptr || leader == nullptr)
        return;
    GObserverServices& services = OutRunServices();
    const float gap = services.GetWinningGap(race->GetEventParameters());
    const float lead = leader->GetBattleValue();
    if (lead > gap && CanDeclareWinner()) {
        for (int i = 0; i < RacerCount(); ++i) {
            OutRunMsg::MNotifyRacerFinished m;
            m.fRacer = Racer(i)->GetHandle();
            m.fReason = i == mLeader ? kOutRunWinnerCode : kOutRunLoserCode;
            services.Post(&m.header, kOutRunGameplayPort);
        }
    }
    // The closeness stimuli need a gap to measure against.
    if (!(gap > 0.0f))
        return;
    const float ratio = lead / gap;
    const bool human = IsHuman(mLeader);
    // mClose lets each crossing of the threshold send one stimulus. With a gap of 200 and a
    // threshold of 0.75, a lead of 160 gives 0.8 and sends the close stimulus; falling back to 140
    // gives 0.7 and sends the catching-up one. A ratio equal to the threshold changes nothing.
    if (ratio > mCloseToWinRatio && !mClose) {
        mClose = true;
        SendStimulus(human ? "PlayerCloseToWin" : "PlayerCloseToLose");
    } else if (ratio < mCloseToWinRatio && mClose) {
        mClose = false;
        SendStimulus(human ? "RivalCatchingUp" : "PlayerCatchingUp");
    }
}

void OutRunBaseObserver::CheckLeadChange(bool force)
{
    GObserverServices& services = OutRunServices();
    GRacerInfo* leader = Racer(mLeader);
    GObserverBody lead;
    if (leader == nullptr || !services.GetBody(leader->GetHandle(), &lead))
        return;
    // In front along the leader's velocity; along its forward vector while it barely moves.
    const bVector3 along = lead.speed > 0.1f ? lead.velocity : lead.forward;
    for (int i = 0; i < RacerCount(); ++i) {
        if (i == mLeader || mContenders[i] != kContending)
            continue;
        GObserverBody body;
        if (!services.GetBody(Racer(i)->GetHandle(), &body))
            continue;
        // Unless force waives it, a contender must be moving, and faster than the leader, before
        // its position is even looked at.
        if (!force && (body.speed <= 1.2f || body.speed <= lead.speed))
            continue;
        const bVector3 rel{body.position.x - lead.position.x, body.position.y - lead.position.y,
                           body.position.z - lead.position.z};
        if (OutRunDot(rel, along) > 0.0f) {
            SetLeader(i);
            return;
        }
    }
}

// ---- the outrun ----

OutRunObserver::OutRunObserver() = default;

void OutRunObserver::OnRaceStart()
{
    StartRace();
    mConfirmations = 0;
    mPaired = false;
    GObserverServices& services = OutRunServices();
    if (RacerCount() != 2)
        return;
    const HSIMABLE a = Racer(0)->GetHandle(), b = Racer(1)->GetHandle();
    if (!services.HasVehicleAI(a) || !services.HasVehicleAI(b) || services.IsAIExempt(a) || services.IsAIExempt(b))
        return;
    services.SetNavigatorPaired(a, true);
    services.SetNavigatorPaired(b, true);
    mPaired = true;
}

void OutRunObserver::OnLeaderChanged()
{
    GRaceStatus* race = Race();
    if (race != nullptr && race->HasTimeLimit())
        race->RestartTimeLimit();
}

// A rival's value is minus its distance from the leader, and the leader's is the distance to the
// nearest rival: rivals 120 and 80 away get -120 and -80, and the leader gets 80. A rival whose
// body cannot be read keeps its old value and state; if none can be read, the lead is 0.
void OutRunObserver::UpdateBattleValues()
{
    GObserverServices& services = OutRunServices();
    GRacerInfo* leader = Racer(mLeader);
    GObserverBody lead;
    if (leader == nullptr || !services.GetBody(leader->GetHandle(), &lead))
        return;
    bool any = false;
    float nearest = 0.0f;
    for (int i = 0; i < RacerCount(); ++i) {
        if (i == mLeader)
            continue;
        GObserverBody body;
        if (!services.GetBody(Racer(i)->GetHandle(), &body))
            continue;
        const float d = OutRunDistance(lead.position, body.position);
        Racer(i)->SetBattleValue(-d);
        mContenders[i] = d < GetContentionDistance() ? kContending : kTooFar;
        if (!any || d < nearest)
            nearest = d;
        any = true;
    }
    leader->SetBattleValue(any ? nearest : 0.0f);
}

// Walks the curve in even steps of its parameter and keeps the nearest sample. A failed evaluation
// returns false even though out may already hold an earlier sample, so callers must test the
// result before using it.
bool OutRunObserver::ClosestPointOnRoadSegment(const GObserverRoadSegment& segment, const bVector3& position,
                                               ClosestPoint* out)
{
    const double length = double(segment.length) * kSegmentLengthScale;
    // The floor of 1 means a segment shorter than a metre, even one of length 0, is sampled once
    // at t = 0 and never divides by zero. A length of 16384 units is about 250 m and gives steps
    // of about 0.004.
    const double step = 1.0 / std::max(length, 1.0);
    bool found = false;
    // At most about 1000 samples: a segment is at most 1000 m long.
    for (int k = 0;; ++k) {
        const double t = double(k) * step;
        if (t >= 1.0)
            break;
        bVector3 point, tangent;
        if (!OutRunServices().EvaluateRoadSegment(segment.id, float(t), &point, &tangent))
            return false;
        const float dx = point.x - position.x, dz = point.z - position.z;
        const float distance = std::sqrt(dx * dx + dz * dz);
        if (!found || distance < out->distance) {
            out->distance = distance;
            out->point = point;
            out->tangent = tangent;
            out->t = float(t);
            found = true;
        }
    }
    return found;
}

// False means only that the lead could not be shown: a pose or segment may be missing, a may be
// too far from the curve, or the cars may face different ways. It must not be read as a being
// behind b.
bool OutRunObserver::IsAhead(int a, int b)
{
    GObserverServices& services = OutRunServices();
    GRacerInfo* ra = Racer(a);
    GRacerInfo* rb = Racer(b);
    if (ra == nullptr || rb == nullptr)
        return false;
    const HSIMABLE ha = ra->GetHandle(), hb = rb->GetHandle();
    bVector3 posA, headA, posB, headB;
    if (!services.HasVehicleAI(ha) || !services.HasVehicleAI(hb) || !services.GetAIPose(ha, &posA, &headA) ||
        !services.GetAIPose(hb, &posB, &headB))
        return false;
    GObserverRoadSegment segment;
    if (!services.FindRoadSegment(posB, headB, &segment))
        return false;
    ClosestPoint onB, onA;
    // Both positions are projected on the same segment, the one under b; otherwise their t values
    // could not be compared.
    if (!ClosestPointOnRoadSegment(segment, posB, &onB) || !ClosestPointOnRoadSegment(segment, posA, &onA))
        return false;
    GObserverBody bodyB;
    if (onA.distance > kOutRunSegmentReach || !services.GetBody(hb, &bodyB))
        return false;
    const float projB = OutRunHorizontal(headB, onB.tangent);
    const float projA = OutRunHorizontal(headA, onA.tangent);
    // The curve's t may run against the direction of travel. If b drives towards falling t the
    // sign is -1: on a 200 m segment with a at 0.4 and b at 0.5, the final test is -80 > -100, so
    // a is ahead.
    const float sign = projB >= 0.0f ? 1.0f : -1.0f;
    // Both cars must face the same way along the curve, and their headings must be less than 90
    // degrees apart; a projection of exactly 0 fails as well.
    if (!(projA * projB > 0.0f) || !(OutRunDot(headA, headB) > 0.0f))
        return false;
    const float length = float(double(segment.length) * kSegmentLengthScale);
    return sign * length * onA.t > sign * length * onB.t;
}

void OutRunObserver::CheckLeadChange(bool force)
{
    (void)force;
    if (Race() == nullptr || mLeader < 0)
        return;
    const int other = mLeader == 0 ? 1 : 0;
    // The first call measures on the segment under the leader, the second on the one under the
    // rival. A pass counts only if the second does not contradict the first.
    if (IsAhead(other, mLeader) && !IsAhead(mLeader, other)) {
        // Three updates in a row bring the count to 3 without effect and the fourth gives 4 > 3. A
        // single update without a clear pass starts again from 0, so cars running side by side do
        // not swap the lead back and forth.
        if (++mConfirmations > kOutRunConfirmations) {
            mConfirmations = 0;
            SetLeader(other);
            FlashPassingMessage();
        }
    } else {
        mConfirmations = 0;
    }
    // The goals are asserted again on every update: a scripted goal change must not stick.
    GObserverServices& services = OutRunServices();
    const int chaser = mLeader == 0 ? 1 : 0;
    if (GRacerInfo* racer = Racer(chaser)) {
        const HSIMABLE h = racer->GetHandle();
        if (services.HasVehicleAI(h) && !services.IsPlayerObject(h))
            services.SetAIGoal(h, GetChaserGoal());
    }
    if (GRacerInfo* racer = Racer(mLeader)) {
        const HSIMABLE h = racer->GetHandle();
        if (services.HasVehicleAI(h) && !services.IsPlayerObject(h))
            services.SetAIGoal(h, GetLeaderGoal());
    }
}

// Reads mLeader, so it must run after SetLeader: the text and style then describe the racer who
// has just gone in front.
void OutRunObserver::FlashPassingMessage()
{
    const bool human = IsHuman(mLeader);
    GObserverServices& services = OutRunServices();
    char text[64];
    std::snprintf(text, sizeof(text), "%s", services.Localize(human ? kOutRunPassedText : kOutRunPassedByText));
    services.Flash(text, 1, human ? kOutRunHumanStyle : kOutRunRivalStyle, 1, 1, 4);
}

void OutRunObserver::Update(float seconds)
{
    if (mLeader < 0)
        return;
    // The base update may change the leader, so the leader is fetched after it. It also returns
    // early when the race is not actively running, yet the guidance and pairing steps below still
    // run, on the values as they stand.
    OutRunBaseObserver::Update(seconds);
    GObserverServices& services = OutRunServices();
    GRacerInfo* leader = Racer(mLeader);
    if (leader == nullptr)
        return;
    if (IsHuman(mLeader)) {
        if (mGuidanceEngaged) {
            services.DisengageGps();
            mGuidanceEngaged = false;
        }
    } else if (leader->GetBattleValue() > kOutRunGuidanceLead) {
        // The flag limits the service to one call per switch instead of one per frame. Guidance
        // comes on when a computer leader is more than 10 ahead, and goes off at 10 or less or
        // once a human leads.
        if (!mGuidanceEngaged) {
            services.EngageGps(leader->GetHandle());
            mGuidanceEngaged = true;
        }
    } else if (mGuidanceEngaged) {
        services.DisengageGps();
        mGuidanceEngaged = false;
    }
    if (mPaired && RacerCount() >= 2) {
        const HSIMABLE a = Racer(0)->GetHandle(), b = Racer(1)->GetHandle();
        // Unpairing goes one way: when either navigator meets the flag both are released, and only
        // another OnRaceStart pairs them again.
        if (services.IsNavigatorOnFlaggedSegment(a, kOutRunUnpairFlag) ||
            services.IsNavigatorOnFlaggedSegment(b, kOutRunUnpairFlag)) {
            services.SetNavigatorPaired(a, false);
            services.SetNavigatorPaired(b, false);
            mPaired = false;
        }
    }
}

void OutRunObserver::GetLeaderDirection(bVector3* out)
{
    GRacerInfo* leader = Racer(mLeader);
    GObserverBody body;
    if (out == nullptr || leader == nullptr || !OutRunServices().GetBody(leader->GetHandle(), &body))
        return;
    const float n = std::sqrt(OutRunDot(body.forward, body.forward));
    *out = n > 0.0f ? bVector3{body.forward.x / n, body.forward.y / n, body.forward.z / n} : body.forward;
}

// ---- the highway battle ----

void HighwayBattleObserver::OnRaceStart() { StartRace(); }

uint32_t HighwayBattleObserver::GetLeaderGoal() { return kOutRunGoalHighway; }
uint32_t HighwayBattleObserver::GetChaserGoal() { return kOutRunGoalHighway; }

// The lead is a difference in route still to drive. With 1000 left for the leader and 1150 and
// 1080 for the rivals, the rivals get -150 and -80 and the leader gets 80.
void HighwayBattleObserver::UpdateBattleValues()
{
    GRacerInfo* leader = Racer(mLeader);
    if (leader == nullptr)
        return;
    bool any = false;
    float smallest = 0.0f;
    for (int i = 0; i < RacerCount(); ++i) {
        if (i == mLeader)
            continue;
        const float diff = Racer(i)->GetRouteDistanceLeft() - leader->GetRouteDistanceLeft();
        Racer(i)->SetBattleValue(-diff);
        if (!any || diff < smallest)
            smallest = diff;
        any = true;
    }
    leader->SetBattleValue(any ? smallest : 0.0f);
}

// Makes at most one change per update, in index order. If racer 0 leads with 1000 left while
// racers 1 and 2 have 990 and 950, racer 1 takes the lead now and racer 2 on the next update.
void HighwayBattleObserver::CheckLeadChange(bool force)
{
    (void)force;
    GRacerInfo* leader = Racer(mLeader);
    if (leader == nullptr)
        return;
    for (int i = 0; i < RacerCount(); ++i) {
        if (i == mLeader || mContenders[i] != kContending)
            continue;
        if (Racer(i)->GetRouteDistanceLeft() < leader->GetRouteDistanceLeft()) {
            SetLeader(i);
            return;
        }
    }
}

// The navigator's direction replaces the car's own heading when there is one, and +x remains when
// neither can be read. y stays 0, so the result is horizontal.
void HighwayBattleObserver::GetLeaderDirection(bVector3* out)
{
    GRacerInfo* leader = Racer(mLeader);
    if (out == nullptr || leader == nullptr)
        return;
    GObserverServices& services = OutRunServices();
    bVector3 d{1.0f, 0.0f, 0.0f};
    GObserverBody body;
    if (services.GetBody(leader->GetHandle(), &body)) {
        d.x = body.forward.x;
        d.z = body.forward.z;
    }
    bVector3 nav;
    if (services.GetNavigatorDirection(leader->GetHandle(), &nav)) {
        d.x = nav.x;
        d.z = nav.z;
    }
    const float n = std::sqrt(d.x * d.x + d.y * d.y + d.z * d.z);
    *out = n > 0.0f ? bVector3{d.x / n, d.y / n, d.z / n} : d;
}

void HighwayBattleObserver::CheckWinAlways()
{
    GRaceStatus* race = Race();
    GRacerInfo* leader = Racer(mLeader);
    if (race == nullptr || leader == nullptr)
        return;
    GObserverServices& services = OutRunServices();
    if (leader->GetBattleValue() > services.GetWinningGap(race->GetEventParameters()))
        for (int i = 0; i < RacerCount(); ++i) {
            OutRunMsg::MNotifyRacerFinished m;
            m.fRacer = Racer(i)->GetHandle();
            m.fReason = i == mLeader ? kOutRunWinnerCode : kOutRunLoserCode;
            services.Post(&m.header, kOutRunGameplayPort);
        }
}
