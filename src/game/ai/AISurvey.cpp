#include "game/ai/AISurvey.h"

#include "game/core/math/bMatrix.h"
#include "game/core/math/bRandom.h"
#include "game/engine/events/targets/SimInterfaces.h"
#include "game/engine/events/targets/VehicleInterfaces.h"
#include "game/gameplay/public/IGameplay.h"
#include "game/world/WRoadNetwork.h"
#include "game/world/public/WWorldRay.h"

#include <algorithm>
#include <cmath>

namespace {

// The first local player's car body, or null without a player, a car or a body.
IRigidBody* SurveyPlayerBody()
{
    IPlayer* player = PlayerList::First(PLAYER_LOCAL);
    ISimable* car = player != nullptr ? player->GetSimable() : nullptr;
    return car != nullptr ? car->GetRigidBody() : nullptr;
}

// Whether the running race limits spawn points to segments with the spawn-restriction flag.
bool SurveyRaceRestrictsSpawns()
{
    IRaceStatus* race = Seam<IGameplay>::Get().RaceStatus();
    GRaceParameters* parameters = race != nullptr ? race->GetRaceParameters() : nullptr;
    return parameters != nullptr && parameters->GetSpawnRestriction();
}

} // namespace

// ---- AIRandomSurveyor ----

AIRandomSurveyor::AIRandomSurveyor()
{
    Reset();
}

void AIRandomSurveyor::Reset()
{
    mValid = false;
    mNav.Reset();
    mNav.SetAvoidRestricted(true);
}

WRoadNav* AIRandomSurveyor::GetSpawnNav(int kind, float distance)
{
    IRigidBody* body = SurveyPlayerBody();
    const bVector3* position = body != nullptr ? body->GetPosition() : nullptr;
    if (position == nullptr)
        return nullptr;
    const bVector3 p = *position;

    // The direction of travel: the car's forward axis while it (nearly) stands, else its velocity.
    bVector3 d{0.0f, 0.0f, 0.0f};
    if (std::fabs(body->GetSpeed()) < kStandingSpeed) {
        body->GetForwardVector(&d);
    } else if (const bVector3* v = body->GetLinearVelocity()) {
        d = *v;
        bNormalizeSelf(&d);
    }
    if (kind == kSpawnBehind)
        d = d * -1.0f;

    // Turned about the vertical by up to the spread either way.
    const float t = std::clamp(body->GetHorizontalSpeed() / kNarrowSpreadSpeed, 0.0f, 1.0f);
    const float spread = (1.0f - t) * kSpreadWidening + kNarrowSpread;
    const float u = bRandomFloat(2.0f);
    bMatrix4 turn;
    bMakeRotationY(&turn, (u - 1.0f) * spread / 360.0f);
    bRotateVector(&d, &turn, &d);

    const float range = distance > 0.0f ? distance : kRangeMiddle + (bRandomFloat(2.0f) - 1.0f) * kRangeSpread;
    // Kind 1 heads away one time in three. Its points always lie ahead of the player.
    const bool sameWay = kind == kSpawnAheadSameWay || (kind == kSpawnAheadMixed && bRandomFloat(3.0f) <= 1.0f);
    const float headingSign = sameWay ? 1.0f : -1.0f;

    bool tooClose = false;
    if (!TryPlace(p + d * range, d * headingSign, p, &tooClose))
        return nullptr;
    if (tooClose) {
        // The candidate snapped to a road nearer than wanted: aim once more through that road point.
        d = mNav.GetPosition() - p;
        bNormalizeSelf(&d);
        if (!TryPlace(p + d * range, d * headingSign, p, &tooClose) || tooClose) {
            // A short point is no accepted spawn point.
            mValid = false;
            return nullptr;
        }
    }
    return &mNav;
}

bool AIRandomSurveyor::TryPlace(const bVector3& point, const bVector3& heading, const bVector3& player, bool* tooClose)
{
    mNav.PlaceAtPoint(point, heading, true, 1.0f);
    const bool valid = Validate();
    const bVector3 at = mNav.GetPosition();
    *tooClose = bDistance(&at, &player) < GetMinSpawnDistance();
    return valid;
}

bool AIRandomSurveyor::Validate()
{
    mValid = false;
    if (!mNav.IsValid() || !mNav.PickRandomTrafficLane())
        return false;
    const RoadSegment* segment = WRoadNetwork::GetSegment(mNav.GetSegment());
    if (segment == nullptr)
        return false;
    if (SurveyRaceRestrictsSpawns() && !segment->Has(kSegOnRoute))
        return false;
    float ground = 0.0f;
    if (!WWorldRay::GroundHeightNear(mNav.GetPosition(), &ground, nullptr))
        return false;
    mValid = true;
    return true;
}

// ---- AISurveyManager ----

AISurveyManager* AISurveyManager::Create()
{
    return Sim::Activity::CanCreate() ? new AISurveyManager() : nullptr;
}

AISurveyManager::AISurveyManager() : Sim::Activity(0), mSurveyor(new AIRandomSurveyor())
{
    // Every tick from the second on (rate 1.0, offset 0.5), told the time since the task's last run.
    mTask = AddTask(kTaskPhase, kTaskRate, kTaskOffset, Sim::TASK_PER_TICK);
}

AISurveyManager::~AISurveyManager()
{
    RemoveTask(mTask);
}

bool AISurveyManager::OnTask(int32_t task, float dt)
{
    if (task == 0 || task != mTask)
        return false;
    mSurveyor->Update(dt);
    return true;
}
