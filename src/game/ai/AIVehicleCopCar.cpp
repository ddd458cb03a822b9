/*
 * Drives a cop car's decisions on each think: it refreshes timers, target visibility and the path
 * check, updates the goal, then watches for offenders. The duty methods select a goal by hashed
 * name, and several also select the mover that will carry it out. The offence watch passes
 * candidate vehicles through a sight test and then through offence tests, some of them random with
 * chances that depend on the suspect's heat. The first offender found becomes the car's own
 * target. Three cooldowns, lowered in the think and restarted by the rolls, limit how often those
 * chances are tried, and the watch rests while the car is in a pursuit.
 */
#include "game/ai/AIVehicleCopCar.h"

#include "game/ai/AIGoal.h"
#include "game/ai/public/AITarget.h"
#include "game/core/UCrc32.h"
#include "game/core/attrib/Database.h"
#include "game/core/attrib/Instance.h"
#include "game/core/util/SimRandom.h"
#include "game/engine/Seam.h"
#include "game/engine/events/targets/SimInterfaces.h"
#include "game/engine/events/targets/VehicleInterfaces.h"
#include "game/engine/sim/SimSystem.h"
#include "game/gameplay/public/IGameplay.h"
#include "game/render/device/ePublishedView.h"
#include "game/world/public/IWorld.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace {

Behavior* MakeAIVehicleCopCar(const BehaviorParams& p) { return new AIVehicleCopCar(p); }
Behavior::Factory::Prototype gAIVehicleCopCarPrototype{"AIVehicleCopCar", &MakeAIVehicleCopCar};

// Must equal the key that SetGoalByName hashes from the same text, since CheckOffender compares
// the car's current goal key with it.
constexpr uint32_t kCopGoalInvestigate = UCrc32::Constant("AIGoalInvestigate");
constexpr uint32_t kCopGoalPatrol = UCrc32::Constant("AIGoalPatrol");

// One float of an attribute (a scalar, or element `index` of an array); false when missing.
bool CopHeatFloat(const Attrib::Attribute& a, uint32_t index, float* out)
{
    // The size test rejects attributes whose elements are not float-sized before their bytes are
    // copied. On failure the output is left untouched, so callers supply their own fallback.
    if (!a.IsValid() || a.GetTypeDesc().GetSize() != sizeof(float))
        return false;
    const void* p = a.GetElementPointer(index);
    if (p == nullptr)
        return false;
    std::memcpy(out, p, sizeof(float));
    return true;
}

Attrib::Instance CopHeatAttributes()
{
    return Attrib::Instance(Attrib::FindCollection(AIVehicleCopCar::kHeatClass, AIVehicleCopCar::kHeatDefault), nullptr);
}

} // namespace

AIVehicleCopCar::AIVehicleCopCar(const BehaviorParams& params) : AIVehiclePursuit(params) {}

AIVehicleCopCar::~AIVehicleCopCar() = default;

// ---- AIVehicle ----

void AIVehicleCopCar::Think(float dt)
{
    // The base think runs first. Visibility and the path check are refreshed before the goal
    // update, so the goal works on this think's results.
    AIVehiclePursuit::Think(dt);
    AddStuckTime(dt);
    RunDownReverse(dt);
    UpdateTargetVisible();
    UpdateBlockedAhead();
    if (AIGoal* goal = GetGoal())
        goal->Update(dt);
    // dt covers the time since the last think, not one tick. Clamping matters because the rolls
    // test for exactly 0: with 0.05 left and a dt of 0.125, the cooldown becomes 0 and not -0.075.
    for (float* cooldown : {&fSightingCooldown, &fSpeedingCooldown, &fCooldownOffenceCooldown})
        *cooldown = std::max(0.0f, *cooldown - dt);
    ScanForOffenders();
}

bool AIVehicleCopCar::WantsSimplePhysics() const
{
    const IVehicle* vehicle = VehicleBehavior::GetVehicle();
    return vehicle != nullptr && vehicle->IsOffSurface();
}

const AISkill& AIVehicleCopCar::GetSkill() const
{
    // Static because the caller receives a reference that must outlive the call; all cop cars
    // share this record.
    static const AISkill skill{1.0f, 1.0f, 0.0f};
    return skill;
}

// ---- duties ----

void AIVehicleCopCar::SetGoalByName(const char* goal) { SetGoal(UCrc32::HashString(goal)); }

void AIVehicleCopCar::StartPatrol()
{
    // The base step comes first in the duties that have one, so the goal and mover chosen here are
    // the last ones set.
    AIVehiclePursuit::StartPatrol();
    SetGoalByName("AIGoalPatrol");
    SetMover("AIMoverSimple");
}

void AIVehicleCopCar::StartInvestigate(ISimable* object)
{
    AIVehiclePursuit::StartInvestigate(object);
    SetGoalByName("AIGoalInvestigate");
    SetMover("AIMoverSimple");
}

void AIVehicleCopCar::StartInvestigateAt(const bVector3& point)
{
    AIVehiclePursuit::StartInvestigateAt(point);
    SetGoalByName("AIGoalInvestigate");
    SetMover("AIMoverSimple");
}

void AIVehicleCopCar::StartRoadBlock()
{
    AIVehiclePursuit::StartRoadBlock();
    SetGoalByName("AIGoalStaticRoadBlock");
    SetMover("AIMoverPid");
}

void AIVehicleCopCar::StartFlee()
{
    AIVehiclePursuit::StartFlee();
    SetGoalByName("AIGoalFleePursuit");
    SetMover("AIMoverPid");
}

void AIVehicleCopCar::StartHeadOnRam()
{
    AIVehiclePursuit::StartHeadOnRam();
    // No mover is chosen here, so the car keeps the one it has; the same holds for the speed trap,
    // search, ram, pit, pull-over and follow duties.
    SetGoalByName("AIGoalHeadOnRam");
}

void AIVehicleCopCar::StartSpeedTrap()
{
    AIVehiclePursuit::StartSpeedTrap();
    SetGoalByName("AIGoalSpeedTrap");
}

void AIVehicleCopCar::StartSearch()
{
    AIVehiclePursuit::StartSearch();
    SetGoalByName("AIGoalSearch");
}

void AIVehicleCopCar::StartRam() { SetGoalByName("AIGoalRam"); }
void AIVehicleCopCar::StartPit() { SetGoalByName("AIGoalPit"); }
void AIVehicleCopCar::StartPullOver() { SetGoalByName("AIGoalPullOver"); }
void AIVehicleCopCar::StartFollow() { SetGoalByName("AIGoalFollow"); }

void AIVehicleCopCar::StartPursuit(const AITarget* target, ISimable* object)
{
    AIVehiclePursuit::StartPursuit(target, object);
    SetGoalByName("AIGoalPursuit");
    SetMover("AIMoverPid");
    AITargetState* state = GetTargetState();
    // A target state already enabled and active keeps its values, so starting a pursuit again does
    // not reset its range and limits.
    if (state->enabled && state->active)
        return;
    state->range = 70.0f;
    state->low = -2.0f;
    state->high = 2.0f;
    state->active = true;
    state->enabled = true;
}

// ---- sight ----

void AIVehicleCopCar::SightRanges(float* nearRange, float* farRange)
{
    *nearRange = kNearSight;
    *farRange = kFarSight;
    // The pursuit's answer goes into locals first, so a refused answer or a negative far range
    // leaves both defaults in place.
    float n = 0.0f, f = 0.0f;
    if (IPursuit* pursuit = GetPursuit())
        if (pursuit->GetSightRanges(&n, &f) && f >= 0.0f)
            *nearRange = n, *farRange = f;
}

bool AIVehicleCopCar::CanSeeTarget(const AITarget& target)
{
    // 1. A hidden suspect that failed a test fails at once until a test of one that is not hidden.
    ISimable* targetSimable = target.GetTargetVehicle();
    bool hidden = false;
    if (targetSimable != nullptr) {
        IPerpetrator* perpetrator = FindOn<IPerpetrator>(targetSimable->GetOwner());
        if (perpetrator != nullptr && perpetrator->IsHiddenFromCars()) {
            hidden = true;
            if (fHiddenLatch)
                return false;
        }
    }
    // Cleared before the tests and set again only by a failure on a hidden target. The latch
    // belongs to the car, not to one suspect, so testing any target that is not hidden releases
    // it.
    fHiddenLatch = false;
    auto fail = [&] {
        if (hidden)
            fHiddenLatch = true;
        return false;
    };

    // 3. - 5. Range and cone.
    float nearRange = 0.0f, farRange = 0.0f;
    SightRanges(&nearRange, &farRange);
    const bVector3 p = AIVehicle::GetPosition();
    const bVector3 f = GetForwardVector();
    const bVector3& t = target.GetPosition();
    const bVector3 delta = t - p;
    const float distance = std::sqrt(bDot(delta, delta));
    // The zero vector avoids a division by zero when both positions coincide.
    const bVector3 d = distance > 0.0f ? delta * (1.0f / distance) : bVector3{0.0f, 0.0f, 0.0f};
    // Closer than the near range the target is noticed in any direction; from there up to the far
    // range it must also lie inside the forward cone. At or beyond the far range it is never seen.
    const bool outOfRange = distance >= farRange || (distance >= nearRange && bDot(f, d) <= fSightCone);

    // 6. A pursuit in cooldown sees its suspect again only once the meter confirms it.
    if (outOfRange)
        return fail();
    bool suspectTarget = false;
    if (IPursuit* pursuit = GetPursuit()) {
        if (pursuit->IsInCooldown() && pursuit->GetMeterConfirmTime() <= kCooldownConfirmTime)
            return fail();
        // Being the pursuit's own suspect changes the eye height, rules out the player-view ray,
        // and makes any hit on the segment count as blocking.
        suspectTarget = targetSimable != nullptr && targetSimable == pursuit->GetTarget();
    }
    const float eye = suspectTarget ? kSuspectEye : kEye;

    // 7. The far end: the target's eye, or for the first player's car the published view.
    bVector3 end{t.x, t.y + eye, t.z};
    int kind = kRayWorldAndObjects;
    if (!suspectTarget && targetSimable != nullptr) {
        IPlayer* player = PlayerList::First(PLAYER_LOCAL);
        if (player != nullptr && player->GetSimable() == targetSimable)
            if (const eViewRecord* view = ePublishedView::Get()) {
                end = ePublishedView::ToWorld(view->position);
                kind = kRayPlayerView;
            }
    }

    // 8. The line of sight; the car's own body does not block it, except toward the suspect.
    SegmentHit hit{};
    // The segment runs from the target back to the cop's eye; no hit means a clear view.
    if (!Seam<IWorld>::Get().CastSegment(kind, end, bVector3{p.x, p.y + eye, p.z}, &hit))
        return true;
    if (suspectTarget)
        return fail();
    if (hit.kind == kRayWorldAndObjects && hit.body != nullptr) {
        IVehicle* hitVehicle = nullptr;
        if (UCOM::QueryInterface(hit.body, &hitVehicle) && hitVehicle == AIVehicle::GetVehicle())
            return true;
    }
    return fail();
}

// ---- the offence watch ----

void AIVehicleCopCar::ScanForOffenders()
{
    if (IsInPursuit())
        return;
    // Human-driven vehicles are checked before the manager is asked, so they can be picked as
    // targets even when no new pursuit may start. Null entries are left to CheckOffender.
    for (int i = 0; i < VehicleList::Count(VEHICLE_LIST_HUMANS); ++i)
        if (CheckOffender(VehicleList::At(VEHICLE_LIST_HUMANS, i)))
            return;
    ICopMgr* manager = ICopMgr::Instance();
    if (manager == nullptr || !manager->CanStartPursuit())
        return;
    for (int i = 0; i < VehicleList::Count(VEHICLE_LIST_RACING); ++i) {
        IVehicle* vehicle = VehicleList::At(VEHICLE_LIST_RACING, i);
        if (vehicle == nullptr)
            continue;
        const int driver = vehicle->GetDriverClass();
        // Human and remote drivers are left out of this pass, which considers only the other
        // racers.
        if (driver == IVehicle::kDriverHuman || driver == IVehicle::kDriverRemote)
            continue;
        if (CheckOffender(vehicle))
            return;
    }
}

bool AIVehicleCopCar::CheckOffender(IVehicle* vehicle)
{
    IPerpetrator* suspect = nullptr;
    // A vehicle without the perpetrator interface can never be an offender.
    if (vehicle == nullptr || !UCOM::QueryInterface(vehicle, &suspect))
        return false;
    ISimable* simable = vehicle->GetSimable();
    // A vehicle that cannot be targeted leaves the temporary target empty, with no place to look.
    AITarget sighting(AIVehicle::GetSimable());
    sighting.SetTarget(simable);
    if (!sighting.IsValid() || !CanSeeTarget(sighting))
        return false;
    IVehicleAI* ai = vehicle->GetVehicleAI();
    // Evaluation stops at the first true test, so the order decides which cooldowns are spent: a
    // vehicle already in a pursuit or recently hit uses up no roll. The race test comes last, so
    // the rolls are still tried during a race, but any visible suspect then counts as an offender.
    const bool offender = (ai != nullptr && ai->GetPursuit() != nullptr) ||
                          Sim::GetTime() - suspect->GetLastHitTime() < kRecentHitTime || RollSighting(*suspect) ||
                          RollSpeeding(*vehicle, *suspect) || RollCooldown(*suspect) ||
                          Seam<IGameplay>::Get().RaceStatus() != nullptr;
    if (!offender)
        return false;
    if (AITarget* own = GetTarget())
        own->SetTarget(simable);
    uint32_t goal = 0;
    GetGoalKey(&goal);
    // Only an investigating car is sent back to patrol; other goals stay. This changes the goal
    // alone, without StartPatrol, so the mover is not replaced here.
    if (goal == kCopGoalInvestigate)
        SetGoal(kCopGoalPatrol);
    return true;
}

float AIVehicleCopCar::CheckInterval()
{
    const Attrib::Instance heat = CopHeatAttributes();
    float interval = 0.0f;
    // A missing interval gives 0, which leaves the cooldown at 0 and allows a roll on every check.
    return CopHeatFloat(heat.Get(kCheckIntervalKey), 0, &interval) ? interval : 0.0f;
}

float AIVehicleCopCar::ChanceAt(uint32_t arrayKey, float heat)
{
    const Attrib::Instance attributes = CopHeatAttributes();
    const Attrib::Attribute a = attributes.Get(arrayKey);
    if (!a.IsValid())
        return 0.0f;
    const uint32_t n = a.GetLength();
    // An empty array has no element to read: no chance.
    if (n == 0)
        return 0.0f;
    const float level = std::floor(heat - 1.0f);
    // Heat 1 reads the first element, and heat beyond the table reads the last. With 5 elements,
    // heat 2.5 gives level 1 and index 1, while heat 7 gives level 6 and index 4. Heat below 1
    // also falls to index 0, which avoids converting a negative float to unsigned.
    const uint32_t index = !(level > 0.0f) ? 0u : level >= float(n - 1) ? n - 1 : uint32_t(level);
    float chance = 0.0f;
    return CopHeatFloat(a, index, &chance) ? chance : 0.0f;
}

bool AIVehicleCopCar::Roll(float chance)
{
    const uint32_t r = Sim::GetRandom().Next16();
    // The chance is a percentage. A draw of 16384 scales to exactly 25, so a chance of 25 passes
    // only for smaller draws; a chance of 0 never passes, as the comparison is strict.
    return chance > float(r) * 100.0f / 65536.0f;
}

bool AIVehicleCopCar::RollSighting(const IPerpetrator& suspect)
{
    if (fSightingCooldown != 0.0f)
        return false;
    // The cooldown restarts whether or not the roll succeeds, and it is shared by all suspects:
    // with a positive interval, one failed roll also bars this test for the vehicles checked later
    // in the same scan.
    fSightingCooldown = CheckInterval();
    return Roll(ChanceAt(kSightingChanceKey, suspect.GetHeat()));
}

bool AIVehicleCopCar::RollSpeeding(IVehicle& vehicle, const IPerpetrator& suspect)
{
    // Speed is tested before the cooldown is touched, so a slow vehicle does not use up the chance
    // to catch a speeding one.
    if (!(vehicle.GetSpeed() > kSpeedingSpeed) || fSpeedingCooldown != 0.0f)
        return false;
    fSpeedingCooldown = CheckInterval();
    return Roll(ChanceAt(kSpeedingChanceKey, suspect.GetHeat()));
}

bool AIVehicleCopCar::RollCooldown(const IPerpetrator& suspect)
{
    // Applies only to a suspect whose own cooldown is still running; others leave this timer
    // alone.
    if (!(suspect.GetCooldown() > 0.0f) || fCooldownOffenceCooldown != 0.0f)
        return false;
    fCooldownOffenceCooldown = CheckInterval();
    return Roll(ChanceAt(kCooldownChanceKey, suspect.GetHeat()));
}
