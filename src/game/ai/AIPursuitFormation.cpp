// The pursuit's formations: the formation class chosen by index, and each tick the cars put into
// its slots, the rest spread round the suspect, a slow suspect surrounded, and the formation's
// attack started once the cars have held their slots long enough and ended when its time is up.
#include "game/ai/AIFormation.h"
#include "game/ai/AIFormationSlots.h"
#include "game/ai/AIPursuit.h"
#include "game/ai/AIRoadBlock.h"
#include "game/ai/public/AITarget.h"
#include "game/core/UCrc32.h"
#include "game/engine/events/targets/VehicleInterfaces.h"
#include "game/world/WRoadNav.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace {

// These keys are hashes of names, matched against GetVehicleClass, IsGoal and GetGoalKey, so a
// goal or class renamed elsewhere must be renamed here too or the comparisons quietly stop
// matching.
constexpr uint32_t kFormationChopperClass = UCrc32::Constant("CHOPPER");
constexpr uint32_t kFormationHeliPursuit = UCrc32::Constant("AIGoalHeliPursuit");
constexpr uint32_t kFormationHeliExit = UCrc32::Constant("AIGoalHeliExit");
constexpr uint32_t kFormationFleePursuit = UCrc32::Constant("AIGoalFleePursuit");
constexpr uint32_t kFormationPullOver = UCrc32::Constant("AIGoalPullOver");

// Cars farther from the suspect than this plus its distance to its own road position stay out of
// the formation; the surround takes cars within this of the suspect.
constexpr float kFormationReach = 60.0f;
constexpr float kFormationSurroundRange = 60.0f;
// Below this speed (m/s) the surround faces the suspect's heading rather than its motion.
constexpr float kFormationSlowHeading = 1.388889f;
// One over 3.6: a level's surround speed of 36 km/h becomes 10 m/s, the unit of the body's
// velocity.
constexpr float kFormationKmhToMs = 0.2777778f;
// Floor for the level's surround radius, so a record with 2 still yields a ring of 3.
constexpr float kFormationMinSurroundRadius = 3.0f;
// Readiness held back when too few cars hold their slots to attack.
constexpr float kFormationReadyShortfall = 0.01f;

// One police car as a formation sees it this tick.
struct FormationCar {
    IVehicle* vehicle = nullptr;
    IPursuitAI* pursuit = nullptr;
    IVehicleAI* ai = nullptr;
    bVector3 world{0.0f, 0.0f, 0.0f}; // position relative to the suspect, world axes
    bVector3 rel{0.0f, 0.0f, 0.0f};   // the same in the suspect's frame (mirrored while it reverses)
    int32_t slot = -1;                // index into the chosen slots, -1 outside the formation
};

// Null both for a null vehicle and for one without the interface, so callers need just one test.
IPursuitAI* FormationPursuitAI(IVehicle* vehicle)
{
    IPursuitAI* p = nullptr;
    return vehicle != nullptr && UCOM::QueryInterface(static_cast<const UCOM::IUnknown*>(vehicle), &p) ? p : nullptr;
}

// Asks the vehicle first and falls back to an interface query; callers must still expect null.
IVehicleAI* FormationVehicleAI(IVehicle* vehicle)
{
    if (vehicle == nullptr)
        return nullptr;
    if (IVehicleAI* ai = vehicle->GetVehicleAI())
        return ai;
    IVehicleAI* ai = nullptr;
    return UCOM::QueryInterface(static_cast<const UCOM::IUnknown*>(vehicle), &ai) ? ai : nullptr;
}

bool FormationIsHeli(const IVehicle* vehicle) { return vehicle->GetVehicleClass() == kFormationChopperClass; }

// The goal the AI is running now, as opposed to IPursuitAI's pursuit goal, which is the one chosen
// for it. The two can differ until ApplyPursuitGoal is called. 0 without an AI.
uint32_t FormationGoalOf(const IVehicleAI* ai)
{
    uint32_t key = 0;
    if (ai != nullptr)
        ai->GetGoalKey(&key);
    return key;
}

float FormationDot(const bVector3& a, const bVector3& b) { return a.x * b.x + a.y * b.y + a.z * b.z; }

// The suspect's frame: rows right, up, forward of its body's matrix, and whether it reverses.
struct FormationFrame {
    bVector3 right{1.0f, 0.0f, 0.0f}, up{0.0f, 1.0f, 0.0f}, forward{0.0f, 0.0f, 1.0f};
    bool reversing = false;

    // Projects a world offset onto the three axes, which must be unit length and perpendicular for
    // distances to survive. While the suspect reverses, x and z flip, a half turn about up, so
    // positive z means ahead in the direction of travel: a car at x 2, z -10 behind the tail
    // becomes x -2, z 10.
    bVector3 ToFrame(const bVector3& world) const
    {
        bVector3 r{FormationDot(world, right), FormationDot(world, up), FormationDot(world, forward)};
        if (reversing) {
            r.x = -r.x;
            r.z = -r.z;
        }
        return r;
    }
};

// Places `cars` (rel in the suspect's frame) on `slots`: aim, target offset, formation flag and
// goal of each placed car. Answers the slot index of each car (-1 for none).
std::vector<int32_t> FormationPlace(std::vector<FormationCar>& cars, const std::vector<FormationSlot>& slots,
                                    bool inFormation)
{
    std::vector<int32_t> slotOfCar(cars.size(), -1);
    // Leaves before AssignSlots is handed an empty car array. Empty slots are not caught here:
    // without a formation, the candidates still go through with a slot count of 0.
    if (cars.empty())
        return slotOfCar;
    // AssignSlots takes a plain array of positions, so they are copied out in car order; index i
    // means the same car in rel, slotOfCar and cars.
    std::vector<bVector3> rel(cars.size());
    for (size_t i = 0; i < cars.size(); ++i)
        rel[i] = cars[i].rel;
    FormationSlots::AssignSlots(rel.data(), int32_t(rel.size()), slots.data(), int32_t(slots.size()),
                                slotOfCar.data(), nullptr);
    for (size_t i = 0; i < cars.size(); ++i) {
        cars[i].slot = slotOfCar[i];
        // A car without a slot keeps its flags and goal. UpdateFormation has already cleared its
        // formation flag, which is how the spread pass finds it afterwards.
        if (slotOfCar[i] < 0)
            continue;
        const FormationSlot& s = slots[size_t(slotOfCar[i])];
        cars[i].pursuit->SetAttackOffset(s.aim);
        if (cars[i].ai != nullptr)
            if (bVector3* offset = cars[i].ai->GetTargetOffset())
                *offset = s.offset;
        cars[i].pursuit->SetInFormation(inFormation);
        // The goal is only recorded here. UpdateFormation applies it when the attack starts, so
        // cars line up first and strike together.
        cars[i].pursuit->SetPursuitGoal(s.goal);
    }
    return slotOfCar;
}

} // namespace

// The old formation goes first, so an index without a class name leaves none. UpdateFormation
// copes with that: no slots are chosen, the hold time counts as 0 and the cars are spread out.
// Readiness and attack time are not reset here.
void AIPursuit::SetFormation()
{
    fFormation.reset();
    const char* name = AIFormation::ClassName(f.formationIndex);
    if (name == nullptr)
        return;
    AIFormationParams params;
    params.pursuit = this;
    fFormation.reset(AIFormation::Factory::CreateInstance(UCrc32::HashString(name), &params));
}

// Places the cars first, then takes one of four ways: let a running attack go on, surround a slow
// suspect, build readiness towards an attack, or release everyone to the chase. The first three
// return early, so their order sets their priority. Without a valid target, its AI or a body
// position, nothing changes.
void AIPursuit::UpdateFormation(float dt)
{
    if (fTarget == nullptr || !fTarget->IsValid())
        return;
    ISimable* suspect = fTarget->GetTargetVehicle();
    IVehicleAI* suspectAI = nullptr;
    if (suspect == nullptr || !UCOM::QueryInterface(static_cast<const UCOM::IUnknown*>(suspect), &suspectAI))
        return;
    IRigidBody* body = suspect->GetRigidBody();
    if (body == nullptr || body->GetPosition() == nullptr)
        return;

    // Updated before its slots are read below, so this tick's placement uses the slots as the
    // update leaves them.
    AIFormation* formation = fFormation.get();
    if (formation != nullptr)
        formation->Update(dt);

    const bVector3 suspectPos = *body->GetPosition();
    const bVector3* velocityPtr = body->GetLinearVelocity();
    const bVector3 velocity = velocityPtr != nullptr ? *velocityPtr : bVector3{0.0f, 0.0f, 0.0f};
    FormationFrame frame;
    {
        bMatrix4 m{};
        body->GetMatrix(&m);
        frame.right = bVector3{m.v0.x, m.v0.y, m.v0.z};
        frame.up = bVector3{m.v1.x, m.v1.y, m.v1.z};
        frame.forward = bVector3{m.v2.x, m.v2.y, m.v2.z};
        // A suspect at rest gives 0 and counts as not reversing, so the frame is not mirrored.
        frame.reversing = FormationDot(velocity, frame.forward) < 0.0f;
    }
    const bool held = f.meter.IsHeld();

    // Reach: cars beyond it stay out of the formation.
    float reach = kFormationReach;
    if (const WRoadNav* nav = suspectAI->GetRoadNav())
        if (nav->IsValid()) {
            // A suspect off the road widens the reach by its distance from its road position: 25 m
            // off gives 60 + 25 = 85 m.
            const bVector3 d = nav->GetPosition() - suspectPos;
            reach += std::sqrt(FormationDot(d, d));
        }

    // Candidates; helicopters fly their own pursuit goal.
    const std::vector<IVehicle*> pursuers = f.pursuers;
    std::vector<FormationCar> candidates;
    // Runs over a copy of the list, so a goal change that alters f.pursuers cannot invalidate this
    // loop or the later ones.
    for (IVehicle* vehicle : pursuers) {
        IPursuitAI* pai = FormationPursuitAI(vehicle);
        // Cars with a support goal serve the support request; both this pass and the spread pass
        // leave them alone.
        if (pai == nullptr || pai->GetSupportGoal() != 0)
            continue;
        FormationCar car;
        car.vehicle = vehicle;
        car.pursuit = pai;
        car.ai = FormationVehicleAI(vehicle);
        car.world = pai->GetPosition() - suspectPos;
        // Cleared before the sight and reach tests, so a car that fails them is picked up by the
        // spread pass.
        pai->SetInFormation(false);
        if (FormationIsHeli(vehicle)) {
            // A helicopter gets no pursuit goal here while the meter is held, the pursuit is over,
            // a road block is linked or it is already leaving.
            if (!held && !f.over && f.roadBlock == nullptr && car.ai != nullptr && !car.ai->IsGoal(kFormationHeliExit)) {
                pai->SetPursuitGoal(kFormationHeliPursuit);
                pai->SetInFormation(true);
                // Applied only when the goal is not running yet, so it is not applied afresh every
                // tick.
                if (!car.ai->IsGoal(kFormationHeliPursuit))
                    pai->ApplyPursuitGoal();
            }
            continue;
        }
        if (car.ai == nullptr || !car.ai->IsTargetVisible())
            continue;
        if (std::sqrt(FormationDot(car.world, car.world)) > reach)
            continue;
        car.rel = frame.ToFrame(car.world);
        candidates.push_back(car);
    }

    // The formation's slots, then the rest spread out.
    std::vector<FormationSlot> chosen;
    if (formation != nullptr && !formation->GetSlots().empty() && !candidates.empty()) {
        const std::vector<FormationSlot>& slots = formation->GetSlots();
        std::vector<bVector3> rel(candidates.size());
        for (size_t i = 0; i < candidates.size(); ++i)
            rel[i] = candidates[i].rel;
        // Sized for the case that every slot is chosen, then cut to the number ChooseSlots
        // reports, with a negative answer treated as 0.
        chosen.resize(slots.size());
        const int32_t n = FormationSlots::ChooseSlots(slots.data(), int32_t(slots.size()), rel.data(),
                                                      int32_t(rel.size()), formation->GetMaxCars(), chosen.data());
        chosen.resize(size_t(std::max(n, 0)));
    }
    // From here car.slot indexes chosen, not the formation's own slots, so chosen must stay
    // unchanged until the position check below.
    FormationPlace(candidates, chosen, true);

    std::vector<FormationCar> spread;
    for (IVehicle* vehicle : pursuers) {
        if (vehicle == nullptr || FormationIsHeli(vehicle))
            continue;
        IPursuitAI* pai = FormationPursuitAI(vehicle);
        if (pai == nullptr || pai->IsInFormation() || pai->GetSupportGoal() != 0)
            continue;
        FormationCar car;
        car.vehicle = vehicle;
        car.pursuit = pai;
        car.ai = FormationVehicleAI(vehicle);
        car.world = pai->GetPosition() - suspectPos;
        car.rel = frame.ToFrame(car.world);
        pai->SetInPosition(false);
        spread.push_back(car);
    }
    if (!spread.empty()) {
        std::vector<FormationSlot> spreadSlots(spread.size());
        // One slot per car, numbered from 0, so there are as many places as cars left over.
        for (size_t i = 0; i < spread.size(); ++i)
            spreadSlots[i] = FormationSlots::SpreadSlot(int32_t(i));
        FormationPlace(spread, spreadSlots, false);
    }

    // Who holds a slot.
    int32_t inFormation = 0, inPosition = 0;
    float positionSum = 0.0f;
    for (FormationCar& car : candidates) {
        if (car.slot < 0) {
            car.pursuit->SetInPosition(false);
            continue;
        }
        ++inFormation;
        const bVector3& offset = chosen[size_t(car.slot)].offset;
        // Height is ignored, so slopes do not count against a car. A slot at x 3, z -8 and a car
        // at x 0, z -12 are 5 apart.
        const float dx = offset.x - car.rel.x, dz = offset.z - car.rel.z;
        const float distance = std::sqrt(dx * dx + dz * dz);
        if (distance < FormationSlots::kInPositionDistance) {
            car.pursuit->SetInPosition(true);
            positionSum += distance;
            ++inPosition;
        } else {
            car.pursuit->SetInPosition(false);
        }
    }

    const float surroundSpeed = fLevel.SurroundSpeedKmh() * kFormationKmhToMs;
    const float holdTime = formation != nullptr ? formation->GetHoldTime() : 0.0f;

    // An attack runs its time.
    if (f.attackTime >= 0.0f && holdTime > f.attackTime && !held && !f.over) {
        f.attackTime += dt;
        return;
    }

    const float suspectSpeed = std::sqrt(FormationDot(velocity, velocity));
    if (suspectSpeed < surroundSpeed && inFormation > 0 && !held && f.seen && !f.over) {
        // Surround: the formation cars near the suspect, evenly round it, starting with the one
        // most nearly ahead.
        bVector3 forward = suspectSpeed >= kFormationSlowHeading ? velocity * (1.0f / suspectSpeed) : fTarget->GetHeading();
        // Horizontal and at right angles to forward: forward (0, 0, 1) gives side (1, 0, 0). A
        // purely vertical forward would give length 0, hence the guard on the division.
        bVector3 side{forward.z, 0.0f, -forward.x};
        const float sideLength = std::sqrt(FormationDot(side, side));
        side = sideLength > 0.0f ? side * (1.0f / sideLength) : bVector3{0.0f, 0.0f, 0.0f};
        std::vector<FormationCar*> ring;
        std::vector<float> angles;
        for (FormationCar& car : candidates) {
            if (car.slot < 0 || car.ai == nullptr)
                continue;
            if (std::sqrt(FormationDot(car.world, car.world)) > kFormationSurroundRange)
                continue;
            if (!car.ai->IsTargetVisible() || car.ai->IsGoal(kFormationFleePursuit))
                continue;
            if (car.pursuit->GetSupportGoal() != 0 || FormationIsHeli(car.vehicle))
                continue;
            // The ring points into candidates, which must not grow or be reordered while it is in
            // use.
            ring.push_back(&car);
            // Angle 0 is straight ahead and a car level with the suspect on the side axis has a
            // quarter turn. World offsets are used because forward may be the motion rather than
            // the body's axis.
            angles.push_back(std::atan2(FormationDot(car.world, side), FormationDot(car.world, forward)));
        }
        const int32_t n = int32_t(ring.size());
        if (n > 0) {
            std::vector<int32_t> carAt(ring.size());
            FormationSlots::SurroundOrder(angles.data(), n, carAt.data());
            const float radius = std::max(float(fLevel.SurroundRadius()), kFormationMinSurroundRadius);
            for (int32_t j = 0; j < n; ++j) {
                // carAt maps a place on the ring to an index in ring, so place j is given to the
                // car SurroundOrder picked for it.
                FormationCar* car = ring[size_t(carAt[size_t(j)])];
                car->pursuit->SetAttackOffset(FormationSlots::SurroundPoint(j, n, radius));
                car->pursuit->SetPursuitGoal(kFormationPullOver);
                car->pursuit->ApplyPursuitGoal();
            }
        }
        // Kept for later ticks: once the suspect speeds up, this flag leads past the readiness
        // branch to the release at the end.
        f.surrounding = n > 0;
        if (n > 0 && f.strategy.state == PursuitSupportRequest::Active && f.strategy.roadBlockEntry != nullptr) {
            // The cars must flee before EndSupportRequest, which takes away the support goal this
            // loop recognises them by.
            for (IVehicle* vehicle : pursuers)
                if (IPursuitAI* pai = FormationPursuitAI(vehicle))
                    if (pai->GetSupportGoal() != 0)
                        pai->StartFlee();
            EndSupportRequest();
        }
        return;
    }

    // While the meter is held this branch is always taken, so the release below waits until it
    // lets go.
    if (held || (f.attackTime < 0.0f && !f.surrounding)) {
        if (formation != nullptr && formation->Attacks() && inPosition > 0 && !f.surrounding && !f.over) {
            const float mean = positionSum / float(inPosition);
            const float h = 4.0f * formation->GetPositionTolerance();
            // Readiness gains a full second per second when the mean is within h, stands still at
            // 2h and drains fully from 3h. With a tolerance of 1, h is 4: a mean of 4 gives 1, 8
            // gives 0, 10 gives -0.5 and 12 gives -1.
            const float rate = h > 0.0f ? std::clamp((2.0f * h - mean) / h, -1.0f, 1.0f) : (mean > 0.0f ? -1.0f : 1.0f);
            f.formationReady = std::max(f.formationReady + rate * dt, 0.0f);
            const float ready = formation->GetReadyTime();
            if (f.formationReady >= ready) {
                if (inPosition < formation->GetMinCars()) {
                    // Held just short of the mark, so the attack can start almost at once when
                    // enough cars are in position.
                    f.formationReady = ready - kFormationReadyShortfall;
                } else {
                    f.attackTime = 0.0f;
                    for (FormationCar& car : candidates)
                        if (car.slot >= 0 && car.pursuit->IsInFormation() && car.pursuit->GetPursuitGoal() != 0)
                            car.pursuit->ApplyPursuitGoal();
                }
            }
        } else {
            // Readiness is lost completely, not drained, as soon as no car is in position.
            f.formationReady = 0.0f;
        }
        return;
    }

    // The attack or the surround is over: everyone back on the chase.
    f.attackTime = -1.0f;
    f.surrounding = false;
    f.formationReady = 0.0f;
    // Cars still in a slot go back first; their pursuit goal is cleared so the formation's choice
    // does not linger.
    for (FormationCar& car : candidates)
        if (car.slot >= 0) {
            car.pursuit->SetPursuitGoal(0);
            car.pursuit->StartPursuit(fTarget.get(), nullptr);
        }
    for (IVehicle* vehicle : pursuers) {
        IPursuitAI* pai = FormationPursuitAI(vehicle);
        IVehicleAI* ai = FormationVehicleAI(vehicle);
        if (pai == nullptr || ai == nullptr)
            continue;
        const uint32_t goal = FormationGoalOf(ai);
        // Catches cars that lost their slot since the goal was applied. The pull-over goal is
        // tested separately because this tick's placement may have overwritten the recorded goal
        // while the AI still runs the surround.
        if (pai->GetPursuitGoal() == goal || goal == kFormationPullOver) {
            pai->SetPursuitGoal(0);
            pai->StartPursuit(fTarget.get(), nullptr);
        }
    }
}
