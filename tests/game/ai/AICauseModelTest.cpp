// The perpetrator's collision cause against a plain model of its rules: seeded collisions of
// every kind (props, police cars, traffic, plain vehicles), struck directly by the car or through a
// causality it passed on earlier, at random speeds, normals and contact sides, with and without a
// pursuit, as the player's car or not. Each is checked for the cost to the state, the pursuit's
// tallies, the statistics and infractions reported, the police car's hit flag and target, and the
// causality handed on to the struck object. A few explosions are checked the same way.
#include "game/ai/AIVehiclePerp.h"
#include "game/core/UCrc32.h"
#include "game/engine/events/targets/WorldEffectTargets.h"
#include "game/engine/sim/SimSystem.h"
#include "game/physics/PhysicsObject.h"
#include "tests/game/ai/AIPerpTestSupport.h"
#include "tests/game/ai/AITestCar.h"
#include "tests/game/engine/ScopedSeam.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>
#include <memory>
#include <random>
#include <string>

namespace causemodel {

using namespace perptest;

// Picks what the test passes as the cause: the car itself for kDirect, otherwise a separate
// carrier prop. The two passed kinds differ just in how old the carrier's time is, up to 2 s or
// from 2.01 s.
enum class CauseKind { kDirect, kPassedRecent, kPassedOld };

// One seeded collision.
struct CauseCase {
    Struck::Kind struck;
    CauseKind cause;
    float carrierTime; // the passed causality's time (now is 0)
    bool ownIsFirst;
    // These become bits 0x08 and 0x20 of the collision's kindFlags. They are set for every kind of
    // struck object, but Model lets them matter for props alone.
    bool staticFirst, staticSecond;
    float ownSpeed;
    bVector3 relative, normal, ownVelocity, otherVelocity;
    bool pursuit, firstPlayer, damageFlag;
    bool copWasHit, copInPursuit, copWrecked, copTargetHeld;
    int driverClass;
    bool canStartPursuit;
    int32_t directCost, indirectCost, propCost;
};

// What the rules say the collision does.
struct CauseOutcome {
    // Differs from an outcome left at its defaults: there the causality is still handed on, here
    // it is not.
    bool ignored = false;   // nothing happens at all
    bool stopped = false;   // counted for nothing, causality untouched
    int32_t cost = 0;       // added to the state
    bool copDamaged = false, assault = false, hitAndRun = false, damage = false, traffic = false;
    bool hitFlag = false, acquired = false, lastHit = false;
    float damageValue = 0.0f;
    // The time expected on the struck object once it takes the perpetrator's handle; unused when
    // ignored or stopped is set.
    float passTime = 0.0f;
};

// Scales a cost linearly from speed 4 to speed 30, in whole steps of 50, with a floor of 50 for a
// nonzero cost. For 1000 at speed 17 the ramp is 0.5, so 10 of 20 steps give 500. For 120 at speed
// 30 or more, 120 / 50 is 2 steps, so 100. A cost of 49 has no steps and comes out as 50.
int32_t ModelScaledCost(int32_t value, float speed)
{
    if (value == 0)
        return 0;
    const double ramp = std::clamp((double(speed) - 4.0) / 26.0, 0.0, 1.0);
    const int64_t steps = int64_t(std::floor(ramp * double(value / 50)));
    return std::max<int32_t>(int32_t(steps * 50), 50);
}

float Dot(const bVector3& a, const bVector3& b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
float Len(const bVector3& a) { return std::sqrt(Dot(a, a)); }

// The order of the early returns is part of the rules: props are settled before the age and speed
// gates, and the age gate comes before the speed gate. A slow car with an old cause therefore
// still hands its causality on.
CauseOutcome Model(const CauseCase& c)
{
    CauseOutcome o;
    const bool direct = c.cause == CauseKind::kDirect;
    const float now = 0.0f;
    const float causeTime = direct ? now : c.carrierTime;
    o.passTime = causeTime;
    // A prop costs the same however old the cause is and however slow the car. The cost needs a
    // pursuit and the first player; the damage infraction needs the prop's flag and the first
    // player, but no pursuit.
    if (c.struck == Struck::Kind::kProp) {
        // The prop is the second body when the car is the first, and the other way round.
        if ((!c.ownIsFirst && c.staticFirst) || (c.ownIsFirst && c.staticSecond)) {
            o.ignored = true;
            return o;
        }
        o.damage = c.damageFlag && c.firstPlayer;
        o.damageValue = float(c.propCost);
        if (c.propCost != 0 && c.pursuit && c.firstPlayer)
            o.cost = c.propCost;
        return o;
    }
    // The limit is strict, so a cause exactly 2 s old still counts. An older one costs nothing and
    // sets no last hit, yet the struck object receives the handle with that old time.
    if (now - causeTime > 2.0f)
        return o;
    if (c.ownSpeed < 2.5f) {
        o.stopped = true;
        return o;
    }
    o.lastHit = true;
    const float speed = Len(c.relative);
    const bool fast = speed > 4.0f;
    bool striker = false;
    if (direct) {
        // The normal points towards the first body, so s makes both products closing speeds
        // whichever side the car is on. The car is the striker if its own closing speed plus
        // 2.777778 exceeds the other's. With normal (0, 0, -1), the car first at z speed 20 and
        // the other at 5, that is 22.78 > -5, so it struck.
        const float s = c.ownIsFirst ? 1.0f : -1.0f;
        striker = -s * Dot(c.ownVelocity, c.normal) + 2.777778f > s * Dot(c.otherVelocity, c.normal);
    }
    // A passed cause has no striker, so a recent one is renewed: a carrier time of -1.5 becomes 0
    // on the struck car. A prop, settled above, would keep -1.5. A direct hit has time 0 either
    // way.
    if (!striker)
        o.passTime = 0.0f;
    int32_t cost = 0;
    if (c.struck == Struck::Kind::kCop) {
        // One fast direct hit marks the police car; if it was already marked, neither the tally
        // nor the assault is reported again. The cost below does not depend on the mark.
        if (!c.copWasHit && direct && fast) {
            o.hitFlag = true;
            o.copDamaged = c.pursuit;
            o.assault = striker && c.firstPlayer;
        }
        // A direct hit where the car was not the striker costs nothing. Speed 4 is no gate here: a
        // direct cost of 1000 at speed 3 has a ramp of 0 and still comes to 50.
        if (!c.copWrecked) {
            if (striker)
                cost = ModelScaledCost(c.directCost, speed);
            else if (!direct)
                cost = ModelScaledCost(c.indirectCost, speed);
        }
        // Needs neither a fast hit nor a pursuit on the perpetrator. Driver classes 0 and 6 are
        // taken as targets outright, the others when the cop manager allows a pursuit to start.
        o.acquired = direct && striker && !c.copInPursuit && !c.copTargetHeld &&
                     (c.driverClass == 0 || c.driverClass == 6 || c.canStartPursuit);
    }
    // Traffic is tallied but leaves cost at 0. A plain vehicle matches neither branch, so it just
    // updates the last hit and receives the causality.
    if (c.struck == Struck::Kind::kTraffic && fast && striker) {
        o.traffic = true;
        o.hitAndRun = c.firstPlayer;
    }
    if (cost != 0 && c.pursuit && c.firstPlayer)
        o.cost = cost;
    return o;
}

// Builds a real perpetrator on a test car, with gameplay, race, pursuit and cop manager replaced
// by recording objects. Nothing here advances the simulation, so now stays 0 and earlier times are
// negative.
class CauseModelFixture : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(Sim::Start(0, 0));
        car = new aitest::Car;
        race.raceMode = 3;
        gameplay.race = &race;
        static const BehaviorCustomParams custom{};
        static const uint32_t key = UCrc32::HashString("AIVehiclePerp");
        const BehaviorParams params{custom, car, key, GetBehaviorMechanics().ai};
        perp = std::make_unique<AIVehiclePerp>(params);
        perp->SetRacerInfo(&racerInfo);
        AITarget::RegisterTargetable(car);
    }
    void TearDown() override
    {
        AITarget::UnregisterTargetable(car);
        // Runs even when a test never added the car to the list, so removing an absent vehicle has
        // to be harmless.
        VehicleList::Remove(VEHICLE_LIST_HUMANS, &car->vehicle);
        perp->SetPursuit(nullptr);
        // The perpetrator goes first, while the car it was built on and the simulation are still
        // there.
        perp.reset();
        PhysicsObject::Garbage().DestroyAll();
        Sim::Stop();
    }

    PerpData data;
    TestGameplay gameplay;
    // Must stay declared after gameplay, as copScope must after cops: members are destroyed in
    // reverse order, so each scope ends before the object it points to.
    ScopedSeam<IGameplay> gameplaySeam{&gameplay};
    TestRaceStatus race;
    TestRacerInfo racerInfo;
    TestPursuit pursuit;
    RecordingCopMgr cops;
    ScopedCopMgr copScope{&cops};
    aitest::Car* car = nullptr;
    std::unique_ptr<AIVehiclePerp> perp;
};

// All cases share one generator, so adding, removing or reordering a draw changes every later
// case. The generator's sequence is fixed by the standard, but the float distribution is not, so
// values may differ between standard libraries.
CauseCase RandomCase(std::mt19937& rng)
{
    auto pick = [&](int n) { return int(rng() % uint32_t(n)); };
    auto uniform = [&](float lo, float hi) { return std::uniform_real_distribution<float>(lo, hi)(rng); };
    auto vec = [&](float r) { return bVector3{uniform(-r, r), uniform(-r, r), uniform(-r, r)}; };
    CauseCase c{};
    const Struck::Kind kinds[] = {Struck::Kind::kProp, Struck::Kind::kCop, Struck::Kind::kTraffic, Struck::Kind::kVehicle};
    c.struck = kinds[pick(4)];
    c.cause = CauseKind(pick(3));
    // The gap between 2.0 and 2.01 keeps ages off the limit, where rounding could make model and
    // code disagree. Direct cases draw a time too, which Model ignores.
    c.carrierTime = c.cause == CauseKind::kPassedRecent ? -uniform(0.0f, 2.0f) : -uniform(2.01f, 10.0f);
    c.ownIsFirst = pick(2) == 0;
    c.staticFirst = pick(4) == 0;
    c.staticSecond = pick(4) == 0;
    // Leaves out 2.4 to 2.6 so that no case sits on the 2.5 speed gate.
    c.ownSpeed = pick(5) == 0 ? uniform(0.0f, 2.4f) : uniform(2.6f, 40.0f);
    // A vector from the small range is at most about 3.46 long, so these cases are sure to fall
    // below the fast limit of 4.
    c.relative = pick(4) == 0 ? vec(2.0f) : vec(25.0f);
    const bVector3 n = vec(1.0f);
    // The floor avoids dividing by zero for a vanishing vector.
    const float l = std::max(Len(n), 1e-3f);
    c.normal = bVector3{n.x / l, n.y / l, n.z / l};
    c.ownVelocity = vec(30.0f);
    c.otherVelocity = vec(30.0f);
    c.pursuit = pick(3) != 0;
    c.firstPlayer = pick(3) != 0;
    c.damageFlag = pick(2) == 0;
    c.copWasHit = pick(4) == 0;
    c.copInPursuit = pick(3) == 0;
    c.copWrecked = pick(5) == 0;
    c.copTargetHeld = pick(4) == 0;
    const int drivers[] = {0, 3, 6, 1};
    c.driverClass = drivers[pick(4)];
    c.canStartPursuit = pick(2) == 0;
    const int32_t direct[] = {0, 120, 1000, 333};
    const int32_t indirect[] = {0, 80, 300, 49};
    const int32_t prop[] = {0, 75, 1250};
    c.directCost = direct[pick(4)];
    c.indirectCost = indirect[pick(4)];
    c.propCost = prop[pick(3)];
    return c;
}

TEST_F(CauseModelFixture, SeededCollisionsFollowTheCauseRules)
{
    std::mt19937 rng(0x5EED0089u);
    const HCAUSE own = perp->GetCauseHandle();
    int counted = 0, ignored = 0, costed = 0;
    for (int i = 0; i < 600; ++i) {
        const CauseCase c = RandomCase(rng);
        SCOPED_TRACE(testing::Message() << "case " << i << " kind " << int(c.struck) << " cause " << int(c.cause));
        data.SetCost("perp_hit_cop_direct", c.directCost);
        data.SetCost("perp_hit_cop_indirect", c.indirectCost);
        data.SetPropCost(c.propCost);
        car->vehicle.driverClass = c.driverClass;
        cops.startPursuit = c.canStartPursuit;
        // This feeds the speed gate. The contact velocities placed in info are drawn separately
        // and decide who struck, so the two need not agree.
        car->body.velocity = bVector3{c.ownSpeed, 0.0f, 0.0f};
        // Removing first clears the previous case's entry and keeps the car from being listed
        // twice.
        VehicleList::Remove(VEHICLE_LIST_HUMANS, &car->vehicle);
        if (c.firstPlayer)
            VehicleList::Add(VEHICLE_LIST_HUMANS, &car->vehicle);
        perp->SetPursuit(c.pursuit ? &pursuit : nullptr);

        Struck struck(c.struck, &data);
        struck.simable.damageFlag = c.damageFlag;
        struck.simable.cause = 0;
        // A value no case can produce, so a time that was not handed on shows up.
        struck.simable.causeTime = -99.0f;
        if (struck.cop) {
            struck.cop->hitByTarget = c.copWasHit;
            struck.cop->inPursuit = c.copInPursuit;
        }
        if (struck.vehicle)
            struck.vehicle->wrecked = c.copWrecked;
        Struck carrier(Struck::Kind::kProp);
        carrier.simable.causeTime = c.carrierTime;
        // A police car's target holds another vehicle, or only a point (which holds no vehicle).
        Struck held(Struck::Kind::kVehicle);
        AITarget::RegisterTargetable(&held.simable);
        // Leaves three states: another vehicle, a point, or no target on odd cases. The last two
        // must both let the police car acquire the perpetrator.
        if (struck.copVehicleAI) {
            if (c.copTargetHeld)
                struck.copVehicleAI->target.SetTarget(&held.simable);
            else if (i % 2 == 0)
                struck.copVehicleAI->target.SetTargetPosition(bVector3{1.0f, 2.0f, 3.0f});
        }

        Sim::Collision::Info info{};
        info.kindFlags = (c.struck == Struck::Kind::kProp ? 2u : 1u) | (c.staticFirst ? 0x08u : 0u) |
                         (c.staticSecond ? 0x20u : 0u);
        info.body1 = c.ownIsFirst ? car->GetHandle() : struck.simable.GetHandle();
        info.body2 = c.ownIsFirst ? struck.simable.GetHandle() : car->GetHandle();
        info.normal = c.normal;
        // The words are unsigned integers, so the float bits are copied; a plain conversion would
        // change the value. Model takes the length of this vector as the impact speed.
        info.unread0[0] = std::bit_cast<uint32_t>(c.relative.x);
        info.unread0[1] = std::bit_cast<uint32_t>(c.relative.y);
        info.unread0[2] = std::bit_cast<uint32_t>(c.relative.z);
        info.velocity1 = c.ownIsFirst ? c.ownVelocity : c.otherVelocity;
        info.velocity2 = c.ownIsFirst ? c.otherVelocity : c.ownVelocity;

        const CauseOutcome o = Model(c);
        // The perpetrator, pursuit and racer info live through all the cases, so their totals are
        // compared as differences; statistics and infractions are cleared instead.
        const int32_t costBefore = perp->GetCostToState();
        const int32_t totalBefore = pursuit.costTotal, countBefore = pursuit.costCount;
        const int32_t copsBefore = pursuit.copsDamaged, trafficBefore = pursuit.trafficHits;
        const int racerHitsBefore = racerInfo.trafficHits;
        gameplay.stats.clear();
        gameplay.infractions.clear();
        const float lastHitBefore = perp->GetLastHitTime();

        ISimable* cause = c.cause == CauseKind::kDirect ? static_cast<ISimable*>(car) : &carrier.simable;
        perp->OnCollision(info, cause, &struck.simable);

        EXPECT_EQ(perp->GetCostToState() - costBefore, o.cost);
        EXPECT_EQ(pursuit.costTotal - totalBefore, o.cost);
        EXPECT_EQ(pursuit.costCount - countBefore, o.cost != 0 ? 1 : 0);
        EXPECT_EQ(pursuit.copsDamaged - copsBefore, o.copDamaged ? 1 : 0);
        EXPECT_EQ(pursuit.trafficHits - trafficBefore, o.traffic && c.pursuit ? 1 : 0);
        EXPECT_EQ(racerInfo.trafficHits - racerHitsBefore, o.traffic ? 1 : 0);
        EXPECT_EQ(gameplay.CountStat("insurance_claims"), o.traffic ? 1u : 0u);
        EXPECT_EQ(gameplay.CountInfraction(8), o.assault ? 1u : 0u);
        EXPECT_EQ(gameplay.CountInfraction(16), o.hitAndRun ? 1u : 0u);
        EXPECT_EQ(gameplay.CountInfraction(32), o.damage ? 1u : 0u);
        if (o.damage)
            for (const auto& [kind, value] : gameplay.infractions)
                if (kind == 32) {
                    EXPECT_EQ(value, o.damageValue);
                }
        // With the three counts above, this rules out an infraction of some other kind.
        EXPECT_EQ(gameplay.infractions.size(), size_t(o.assault) + size_t(o.hitAndRun) + size_t(o.damage));
        if (struck.cop) {
            EXPECT_EQ(struck.cop->hitByTarget, c.copWasHit || o.hitFlag);
            EXPECT_EQ(struck.copVehicleAI->target.GetTargetVehicle() == car, o.acquired);
        }
        EXPECT_EQ(perp->GetLastHitTime(), o.lastHit ? 0.0f : lastHitBefore);
        // Old causes fall in the other branch, since they still pass the causality on.
        if (o.ignored || o.stopped) {
            EXPECT_EQ(struck.simable.causalitySets, 0);
            ++ignored;
        } else {
            EXPECT_EQ(struck.simable.causalitySets, 1);
            EXPECT_EQ(struck.simable.cause, own);
            EXPECT_EQ(struck.simable.causeTime, o.passTime);
            ++counted;
        }
        costed += o.cost != 0 ? 1 : 0;
        perp->SetPursuit(nullptr);
        // The held car ends with this iteration, so it must leave the targetable list first.
        AITarget::UnregisterTargetable(&held.simable);
        // EXPECT does not stop the loop; breaking here keeps the report to the first failing case.
        if (HasFailure())
            break;
    }
    // The seeds reach every branch worth having: counted and ignored hits, and costs.
    EXPECT_GT(counted, 100);
    EXPECT_GT(ignored, 20);
    EXPECT_GT(costed, 30);
}

// A passed causality carries on: a prop struck by a car the perpetrator hit a second earlier
// costs the state and takes the perpetrator's handle with the first hit's time.
TEST_F(CauseModelFixture, CausalityPassesFromCarToCarAndOnToAProp)
{
    data.SetPropCost(300);
    VehicleList::Add(VEHICLE_LIST_HUMANS, &car->vehicle);
    perp->SetPursuit(&pursuit);
    // Needed to clear the 2.5 speed gate, which does not read the velocities in the collision
    // record.
    car->body.velocity = bVector3{0.0f, 0.0f, 20.0f};
    Struck traffic(Struck::Kind::kTraffic);
    Sim::Collision::Info hit{};
    hit.kindFlags = 1;
    hit.body1 = car->GetHandle();
    hit.body2 = traffic.simable.GetHandle();
    hit.normal = bVector3{0.0f, 0.0f, -1.0f};
    hit.velocity1 = bVector3{0.0f, 0.0f, 20.0f};
    hit.velocity2 = bVector3{0.0f, 0.0f, 5.0f};
    const bVector3 relative{0.0f, 0.0f, 15.0f};
    std::memcpy(hit.unread0, &relative, sizeof relative);
    perp->OnCollision(hit, car, &traffic.simable);
    EXPECT_EQ(traffic.simable.cause, perp->GetCauseHandle());
    EXPECT_EQ(traffic.simable.causeTime, 0.0f);
    EXPECT_EQ(pursuit.trafficHits, 1);

    Struck prop(Struck::Kind::kProp, &data);
    prop.simable.damageFlag = true;
    Sim::Collision::Info knock{};
    knock.kindFlags = 2;
    knock.body1 = traffic.simable.GetHandle();
    knock.body2 = prop.simable.GetHandle();
    perp->OnCollision(knock, &traffic.simable, &prop.simable);
    // The whole 300 comes from the prop, because the traffic hit adds no cost.
    EXPECT_EQ(perp->GetCostToState(), 300);
    EXPECT_EQ(prop.simable.cause, perp->GetCauseHandle());
    EXPECT_EQ(prop.simable.causeTime, 0.0f);
    EXPECT_EQ(gameplay.CountInfraction(32), 1u);
}

// The blast's inherited value carries the time of its cause, which the test expects to find on the
// struck object.
struct CauseBlast : IExplosion {
    explicit CauseBlast(UCOM::Object* owner) : IExplosion(owner) {}
    bVector3 GetCenter() const override { return bVector3{0, 0, 0}; }
    float GetExpansionSpeed() const override { return 0.0f; }
    float GetMaximumRadius() const override { return 0.0f; }
    float GetRadius() const override { return 0.0f; }
    int32_t GetInheritedId() const override { return 0; }
    float GetInheritedValue() const override { return time; }
    bool HasSecondaryEvent() const override { return false; }
    uint32_t GetFlags() const override { return 0; }
    HMODEL GetCauser() const override { return 0; }
    float time = 0.0f;
};

TEST_F(CauseModelFixture, ExplosionsCostPropsAndPoliceCarsWithinTwoSeconds)
{
    struct CauseBlastCase {
        Struck::Kind kind;
        float time;
        bool damageFlag, wrecked, pursuit;
        int32_t cost;
    };
    // Explosion costs are charged whole: 90 is not rounded to a step of 50, and 400 is not scaled
    // by speed.
    data.SetPropCost(90);
    data.SetCost("perp_hit_cop_explosion", 400);
    // Unlike in a collision, a prop here must carry the damage flag and be within 2 s to cost
    // anything. A police car must not be wrecked and needs a pursuit.
    const CauseBlastCase cases[] = {
        {Struck::Kind::kProp, -1.0f, true, false, true, 90},     {Struck::Kind::kProp, -1.0f, false, false, true, 0},
        {Struck::Kind::kProp, -2.5f, true, false, true, 0},      {Struck::Kind::kCop, -0.5f, false, false, true, 400},
        {Struck::Kind::kCop, -0.5f, false, true, true, 0},       {Struck::Kind::kCop, -0.5f, false, false, false, 0},
        {Struck::Kind::kTraffic, -0.5f, false, false, true, 0},
    };
    UCOM::Object blastTable(2);
    CauseBlast blast(&blastTable);
    for (const CauseBlastCase& c : cases) {
        Struck struck(c.kind, &data);
        struck.simable.damageFlag = c.damageFlag;
        if (struck.vehicle)
            struck.vehicle->wrecked = c.wrecked;
        perp->SetPursuit(c.pursuit ? &pursuit : nullptr);
        blast.time = c.time;
        const int32_t before = perp->GetCostToState();
        perp->OnExplosion(&blast, &struck.simable);
        EXPECT_EQ(perp->GetCostToState() - before, c.cost) << int(c.kind) << " " << c.time;
        // Handed on in every case, including those that cost nothing and the one 2.5 s old.
        EXPECT_EQ(struck.simable.cause, perp->GetCauseHandle());
        EXPECT_EQ(struck.simable.causeTime, c.time);
        perp->SetPursuit(nullptr);
    }
}

} // namespace causemodel
