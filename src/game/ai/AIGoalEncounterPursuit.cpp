/*
 * Takes an encounter racer from its approach to the player's car into a race, then follows the
 * lead. Update runs the current action, measures the distance to the offset point, and then calls
 * UpdateState and UpdateLead, which both rely on that distance. UpdateState moves the state
 * forward until the race begins, and OnTerminateEncounter can start the race earlier from a
 * message. UpdateLead acts only for a vehicle with one particular key, and judges the lead only
 * after the challenge was accepted. The player's car and the owner's vehicle and AI are looked up
 * once, in the constructor, and null checked where they are used.
 */
#include "game/ai/AIGoalEncounterPursuit.h"

#include "game/ai/public/AIInterfaces.h"
#include "game/ai/public/AITarget.h"
#include "game/ai/public/IVehicleAI.h"
#include "game/core/attrib/AttribKey.h"
#include "game/core/math/bMatrix.h"
#include "game/engine/Seam.h"
#include "game/engine/events/EventSys.h"
#include "game/engine/events/PellianHandler.h"
#include "game/engine/events/PellianSystem.h"
#include "game/engine/events/PortMessageTypes.h"
#include "game/engine/events/catalogue/FlasherEvents.h"
#include "game/engine/events/targets/SimInterfaces.h"
#include "game/engine/events/targets/VehicleInterfaces.h"
#include "game/engine/sim/SimSystem.h"
#include "game/gameplay/public/GRuntimeInstance.h"
#include "game/gameplay/public/GameplayInterfaces.h"
#include "game/gameplay/public/IGameplay.h"

#include <cmath>

namespace {

constexpr float kAheadOfPlayer = 12.0f;
constexpr float kBesidePlayer = 8.0f;
constexpr float kCloseDistance = 20.0f;
constexpr float kNearDistance = 30.0f;
constexpr float kWaitEndDistance = 25.0f;
constexpr float kPlayerMovingSpeed = 6.70545f; // 15 mph
constexpr float kApproachSpeedCap = 22.3515f;  // 50 mph
constexpr float kLeadChangeDistance = 40.0f;
constexpr float kLeaderReportDistance = 304.8f; // 1000 ft
constexpr float kLeadChangeSpeed = 2.23515f;   // 5 mph
constexpr float kOffRoadApproachTime = 40.0f;
constexpr float kOffRoadNearTime = 10.0f;
constexpr float kOffRoadCrewDraw = 0.8f;
constexpr uint32_t kSoftStop = 1;
constexpr uint32_t kLeadIcon = 0x8AB83EDBu;
constexpr int kFlasherQueue = 0;

constexpr const char* kCrewOffRoadAction = "AIActionPursuitCrewOffRoad";

struct PursuitFrame {
    bVector3 position, side, forward;
};

// Fills the frame only when the simable has a body with a position. Rows 0 and 2 of the matrix
// serve as the side and forward axes.
bool PursuitFrameOf(ISimable* s, PursuitFrame* out)
{
    IRigidBody* body = s != nullptr ? s->GetRigidBody() : nullptr;
    if (body == nullptr || body->GetPosition() == nullptr)
        return false;
    bMatrix4 m;
    body->GetMatrix(&m);
    out->position = *body->GetPosition();
    out->side = bVector3{m.v0.x, m.v0.y, m.v0.z};
    out->forward = bVector3{m.v2.x, m.v2.y, m.v2.z};
    return true;
}

float PursuitDot(const bVector3& a, const bVector3& b) { return a.x * b.x + a.y * b.y + a.z * b.z; }

// Gives 0 without a vehicle, so the speed tests treat a missing one as standing still.
float PursuitForwardSpeed(ISimable* s)
{
    const IVehicle* v = FindSibling<IVehicle>(s);
    return v != nullptr ? v->GetSpeed() : 0.0f;
}

AIGoal* MakeAIGoalEncounterPursuit(AIGoalParams* params) { return new AIGoalEncounterPursuit(params); }
AIGoal::Factory::Prototype gAIGoalEncounterPursuitPrototype{AIGoalEncounterPursuit::kName, &MakeAIGoalEncounterPursuit};

} // namespace

AIGoalEncounterPursuit::AIGoalEncounterPursuit(AIGoalParams* params) : AIGoal(params, kName)
{
    mOwnVehicle = FindSibling<IVehicle>(GetOwner());
    mOwnAI = mOwnVehicle != nullptr ? mOwnVehicle->GetVehicleAI() : nullptr;
    IPlayer* player = FirstLocalPlayer();
    mPlayerCar = player != nullptr ? player->GetSimable() : nullptr;
    mState = kApproach;
    mStateTime = 0.0f;
    // The state is still kApproach, so this sets the plain point ahead of the player, without a
    // side part.
    UpdateTarget();
    // The comparison is strict: a draw of 52429 gives 0.800003 and passes, 52428 gives 0.799988
    // and does not.
    mOffRoadCrew = float(Sim::GetRandom().Next16()) * (1.0f / 65536.0f) > kOffRoadCrewDraw;
    static const uint32_t camaro = Attrib::StringToKey("camaro");
    mIsOutrunCar = mOwnVehicle != nullptr && mOwnVehicle->GetVehicleKey() == camaro;
    // No action is chosen in the constructor, so the goal has no current action until its first
    // update.
    AddAction("AIActionGetUnstuck");
    if (mOffRoadCrew)
        AddAction(kCrewOffRoadAction); // no class has the name: the list goes on without it
    AddAction("AIActionRace");
    // The handler is bound to this object, so the destructor has to unregister it; a later message
    // would otherwise call into a deleted goal.
    mTerminateHandler = Pellian::Handler::Register(
        Pellian::Handler::ForMember(this, &AIGoalEncounterPursuit::OnTerminateEncounter, MTerminateEncounter::kType,
                                    0, true),
        kPortGameplay);
}

AIGoalEncounterPursuit::~AIGoalEncounterPursuit() { Pellian::Handler::Unregister(&mTerminateHandler); }

void AIGoalEncounterPursuit::Update(float dt)
{
    // The action runs before the steps below, so it works with the target and offset left by the
    // previous update.
    AIGoal::Update(dt);
    // Uses the offset from before UpdateState refreshes it. UpdateState and UpdateLead then both
    // judge by this one distance.
    mDistance = DistanceToOffsetPoint();
    mStateTime += dt;
    UpdateState();
    UpdateLead();
}

bool AIGoalEncounterPursuit::RelativePosition(Relative* out) const
{
    PursuitFrame player, racer;
    if (mPlayerCar == nullptr || !PursuitFrameOf(mPlayerCar, &player) || !PursuitFrameOf(GetOwner(), &racer))
        return false;
    // Points from the racer to the player, so a positive product with the player's forward axis
    // means the player is in front. With the player at the origin facing +z and the racer at z =
    // -10, the product is 10 and the racer is behind.
    const bVector3 d = player.position - racer.position;
    const bVector3& f = player.forward;
    out->racerBehind = PursuitDot(f, d) >= 0.0f;
    out->sameHeading = PursuitDot(racer.forward, f) >= 0.0f;
    // Uses x and z only, so a difference in height does not affect the side.
    out->side = d.x * f.z - d.z * f.x >= 0.0f;
    return true;
}

void AIGoalEncounterPursuit::UpdateTarget()
{
    AITarget* target = mOwnAI != nullptr ? mOwnAI->GetTarget() : nullptr;
    // Without a player's car the target is cleared, but the offset is left as it was.
    if (mPlayerCar == nullptr) {
        if (target != nullptr)
            target->Clear();
        return;
    }
    if (target != nullptr && target->GetTargetVehicle() != mPlayerCar)
        target->SetTarget(mPlayerCar);
    bVector3* offset = mOwnAI != nullptr ? mOwnAI->GetTargetOffset() : nullptr;
    if (offset == nullptr)
        return;
    *offset = bVector3{0.0f, 0.0f, kAheadOfPlayer};
    // The 8 m go to the side the racer is already on. For an unrotated player's car and a racer at
    // x = 3, d.x is -3, side is false and the offset gets x = +8.
    Relative rel;
    if (mState != kApproach && RelativePosition(&rel))
        offset->x += rel.side ? -kBesidePlayer : kBesidePlayer;
}

float AIGoalEncounterPursuit::DistanceToOffsetPoint() const
{
    // The 0 returned when something is missing is below every distance limit, so UpdateState reads
    // it as close.
    if (mPlayerCar == nullptr || FindSibling<IVehicleAI>(mPlayerCar) == nullptr || mOwnAI == nullptr)
        return 0.0f;
    const bVector3* offset = mOwnAI->GetTargetOffset();
    PursuitFrame player, racer;
    if (offset == nullptr || !PursuitFrameOf(mPlayerCar, &player) || !PursuitFrameOf(GetOwner(), &racer))
        return 0.0f;
    // The height part of the offset is not used; the point lies in the plane of the player's side
    // and forward axes.
    const bVector3 point = player.position + player.side * offset->x + player.forward * offset->z;
    const bVector3 d = point - racer.position;
    return std::sqrt(PursuitDot(d, d));
}

bool AIGoalEncounterPursuit::ShouldContinue() const
{
    if (mPlayerCar == nullptr || mState == kRace)
        return false;
    // A pursuit on the player's car ends the encounter's approach, with or without an off-road
    // crew.
    if (IVehicleAI* playerAI = FindSibling<IVehicleAI>(mPlayerCar); playerAI != nullptr && playerAI->GetPursuit() != nullptr)
        return false;
    // The time limits below apply only to a racer with an off-road crew; others may approach for
    // as long as it takes.
    if (!mOffRoadCrew)
        return true;
    if (mState == kApproach && mStateTime > kOffRoadApproachTime)
        return false;
    // The state time restarts on each change of state, so the seconds spent approaching do not
    // count towards this limit.
    if ((mState == kNear || mState == kClose) && mStateTime > kOffRoadNearTime)
        return false;
    return true;
}

void AIGoalEncounterPursuit::StartRace()
{
    mWaitForPlayer = false;
    ClearActions();
    AddAction("AIActionRace");
    AddAction("AIActionAirborne");
    AddAction("AIActionGetUnstuck");
    // ClearActions removed the current action, and the base update may already have run, so a new
    // one is chosen here at once.
    ChooseAction(0.0f);
    mStateTime = 0.0f;
    mState = kRace;
}

void AIGoalEncounterPursuit::UpdateState()
{
    // 1.
    if (mState == kRace)
        return;
    // Tested before the target is refreshed, so a racer that gives up leaves without another
    // change to its target or offset.
    if (!ShouldContinue()) {
        StartRace();
        return;
    }
    // 2.
    UpdateTarget();
    // 3.
    if (mState == kApproach || mState == kNear) {
        Relative rel;
        const bool found = RelativePosition(&rel);
        // A racer with an off-road crew only has to be ahead of the player; any other must also
        // face the same way.
        const bool ahead = mOffRoadCrew ? !rel.racerBehind : !rel.racerBehind && rel.sameHeading;
        // The state only moves forward here. Without an off-road crew, 35 m leaves the approach as
        // it is, 28 m makes it near, and 18 m makes it close if the racer is ahead. At 18 m but
        // behind the player nothing changes, and a near racer that drops back to 35 m stays near.
        // If the relative position can't be found, the distance alone decides.
        if (mDistance < kCloseDistance) {
            if (!found || ahead) {
                if (mState != kClose) {
                    mState = kClose;
                    mStateTime = 0.0f;
                }
            }
        } else if (!mOffRoadCrew && mDistance < kNearDistance) {
            if (mState != kNear) {
                mState = kNear;
                mStateTime = 0.0f;
            }
        }
    }
    // 4.
    if (mState == kClose) {
        // Waiting begins under 20 m and ends beyond 25 m or when the player drives off. Between
        // the two distances the flag keeps its value, so it does not flicker at one limit.
        const float v = PursuitForwardSpeed(mPlayerCar);
        if (mDistance > kWaitEndDistance || v > kPlayerMovingSpeed)
            mWaitForPlayer = false;
        else if (mDistance < kCloseDistance && mOffRoadCrew)
            mWaitForPlayer = true;
    }
    // 5.
    if (mOwnVehicle == nullptr)
        return;
    if (!mWaitForPlayer) {
        // Only lowers the desired speed to the cap; a slower wish is left alone.
        if (!mOffRoadCrew && mOwnAI != nullptr && mOwnAI->GetDesiredSpeed() > kApproachSpeedCap)
            mOwnAI->SetDesiredSpeed(kApproachSpeedCap);
        if ((mOwnVehicle->GetInputFlags() & kSoftStop) != 0)
            mOwnVehicle->ClearInputFlags(kSoftStop);
    } else if (mOwnVehicle->GetSpeed() > 0.0f) {
        // Applied only while the vehicle still rolls forward. Once it stands, the flag stays set
        // until the wait ends and the branch above clears it.
        mOwnVehicle->SetInputFlags(kSoftStop);
        if (mOwnAI != nullptr)
            mOwnAI->SetDesiredSpeed(0.0f);
    }
}

void AIGoalEncounterPursuit::UpdateLead()
{
    if (mPlayerCar == nullptr || !mIsOutrunCar)
        return;
    // 1: beyond 1000 ft the leader has entered the race's trigger: it is reported to the race
    // instance the race status holds, when it holds one.
    if (mDistance > kLeaderReportDistance) {
        // Nothing records that the report was made, so it is posted again on each update while the
        // distance stays this large, even before the challenge is accepted.
        ISimable* leader = mRacerLeads ? GetOwner() : mPlayerCar;
        IRaceStatus* race = Seam<IGameplay>::Get().RaceStatus();
        GRuntimeInstance* instance = race != nullptr ? race->GetRaceTargetInstance() : nullptr;
        if (instance != nullptr && leader != nullptr) {
            MTriggerEnter entered(instance->GetKey(), uint32_t(leader->GetHandle()));
            Pellian::PortMessage::Post(&entered, kPortGameplay);
        }
    }
    // 2.
    if (!mChallengeAccepted)
        return;
    // Comes before the distance test, so an engaged GPS is switched off however far apart the cars
    // are.
    if (IGps* gps = IGps::Instance(); gps != nullptr && gps->IsEngaged())
        gps->Disengage();
    Relative rel;
    if (mDistance > kLeadChangeDistance || !RelativePosition(&rel))
        return;
    // 3.
    bool changed = false;
    // The lead passes only to a car that is in front, faces the same way as the other and itself
    // moves faster than 2.23515 m/s. A player ahead at 2 m/s does not take it, at 3 m/s he does.
    // This keeps a car that merely stands in front from counting as the leader.
    if (mRacerLeads) {
        if (rel.racerBehind && rel.sameHeading && PursuitForwardSpeed(mPlayerCar) > kLeadChangeSpeed) {
            mRacerLeads = false;
            changed = true;
        }
    } else if (!rel.racerBehind && rel.sameHeading && PursuitForwardSpeed(GetOwner()) > kLeadChangeSpeed) {
        // The flag starts false, so the racer's first time in front after the challenge is
        // accepted also counts as a change and is announced.
        mRacerLeads = true;
        changed = true;
    }
    if (!changed)
        return;
    // 4.
    if (IPlayer* player = FirstLocalPlayer())
        EventSys::Post<EFlasherGeneric>(kFlasherQueue, player->GetPlayerIndex(),
                                        mRacerLeads ? "Racer Taken The Lead" : "You Have Taken The Lead", 1u,
                                        kLeadIcon, 1u, 1u, 2u);
    // A change of lead rebuilds the actions and the target together. While the racer leads it has
    // no target; while the player leads, the player's car is set again below. UpdateState returns
    // early in the race, so its UpdateTarget call does not overwrite this choice.
    ClearActions();
    if (AITarget* target = mOwnAI != nullptr ? mOwnAI->GetTarget() : nullptr)
        target->Clear();
    AddAction("AIActionRace");
    AddAction("AIActionAirborne");
    AddAction("AIActionGetUnstuck");
    if (!mRacerLeads) {
        AddAction(kCrewOffRoadAction);
        if (AITarget* target = mOwnAI != nullptr ? mOwnAI->GetTarget() : nullptr)
            target->SetTarget(mPlayerCar);
    }
    ChooseAction(0.0f);
}

void AIGoalEncounterPursuit::OnTerminateEncounter(const Pellian::Message& m)
{
    (void)m;
    PursuitFrame player, racer;
    // The challenge counts as accepted only when the game status and both cars' positions are
    // available. The race below starts in either case.
    if (mPlayerCar != nullptr && Seam<IGameplay>::Get().GameStatus() != nullptr && PursuitFrameOf(mPlayerCar, &player) &&
        PursuitFrameOf(GetOwner(), &racer))
        mChallengeAccepted = true;
    // A racer that is already racing keeps its actions and its state time.
    if (mState != kRace)
        StartRace();
}
