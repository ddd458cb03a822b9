// The contact actions: the ram's aim and lead steering, the launch speeds, the head-on intercept
// course, the pull-over's slot, stop and slow-down, the search that drives the road toward the
// player, and the stop-short that brakes while the pursuit holds the car.
#include "game/ai/AIActionsContact.h"
#include "game/ai/public/AITarget.h"
#include "game/core/UCrc32.h"
#include "game/engine/sim/SimSystem.h"
#include "game/physics/Behavior.h"
#include "game/physics/PhysicsObject.h"
#include "game/world/WRoadNav.h"
#include "tests/game/ai/AICopTestSupport.h"
#include "tests/game/ai/AIContactTestSupport.h"
#include "tests/game/ai/AIRaceActionTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace {

void ExpectContactNear(const bVector3& got, const bVector3& want, const char* what)
{
    EXPECT_NEAR(got.x, want.x, 1e-3f) << what;
    EXPECT_NEAR(got.y, want.y, 1e-3f) << what;
    EXPECT_NEAR(got.z, want.z, 1e-3f) << what;
}

// The contact stand-in AI with what the pull-over and the search read besides: the skill, the
// pursuit, the target-state record, the lost-part flag, and the navigator resets asked of it.
struct ContactStopAI : contacttest::VehicleAI {
    using contacttest::VehicleAI::VehicleAI;
    const AISkill& GetSkill() const override { return skill; }
    IPursuit* GetPursuit() override { return pursuitRecord; }
    AITargetState* GetTargetState() override { return &state; }
    bool HasLostPart() const override { return lostPart; }
    void ResetDriveToNav(int mode, bool keep) override { resets.emplace_back(mode, keep); }
    AISkill skill;
    IPursuit* pursuitRecord = nullptr;
    AITargetState state;
    bool lostPart = false;
    std::vector<std::pair<int, bool>> resets;
};

// A pursuit answering whether it sees its suspect and its pull-over share.
struct ContactStopPursuit : coptest::Pursuit {
    bool IsSuspectSeen() const override { return seen; }
    float GetPullOverShare() const override { return share; }
    bool seen = false;
    float share = 0.0f;
};

// Damage at `health`, counting repairs (a repair makes it whole).
struct ContactStopDamage : IDamageable {
    explicit ContactStopDamage(UCOM::Object* owner) : IDamageable(owner) {}
    void Repair() override
    {
        ++repairs;
        health = 1.0f;
    }
    float GetHealth() const override { return health; }
    void Destroy() override {}
    float health = 1.0f;
    int repairs = 0;
};

// A police car at the origin facing +z, a suspect 50 m ahead, and the stand-ins on the police car
// (vehicle AI, gearbox, controls; the pursuit record when asked for).
class ContactActionFixture : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(Sim::Start(0, 0));
        cop = new coptest::Car;
        suspect = new coptest::Car;
        suspect->body.position = bVector3{0.0f, 0.0f, 50.0f};
        AITarget::RegisterTargetable(suspect);
        target = std::make_unique<AITarget>(cop);
        target->SetTarget(suspect);
        ai = std::make_unique<ContactStopAI>(cop->Table());
        ai->target = target.get();
        gearbox = std::make_unique<aitest::Gearbox>(cop->Table());
        controls = std::make_unique<contacttest::Controls>(cop->Table());
        cop->vehicle.speed = 5.0f;
    }
    void TearDown() override
    {
        action.reset();
        pursuit.reset();
        controls.reset();
        gearbox.reset();
        ai.reset();
        target.reset();
        AITarget::UnregisterTargetable(suspect);
        PhysicsObject::Garbage().DestroyAll();
        Sim::Stop();
    }
    void WithPursuit(const bVector3& offset)
    {
        pursuit = std::make_unique<contacttest::PursuitAI>(cop->Table());
        pursuit->attackOffset = offset;
    }
    template <class T>
    T* Make()
    {
        AIActionParams params{cop};
        action.reset(new T(&params));
        return static_cast<T*>(action.get());
    }
    AIAction* MakeByName(const char* name)
    {
        AIActionParams params{cop};
        action.reset(AIAction::Factory::CreateInstance(UCrc32::HashString(name), &params));
        return action.get();
    }
    void MoveSuspect(const bVector3& position, const bVector3& velocity)
    {
        suspect->body.position = position;
        suspect->body.velocity = velocity;
        target->Update();
    }

    coptest::Car* cop = nullptr;
    coptest::Car* suspect = nullptr;
    std::unique_ptr<AITarget> target;
    std::unique_ptr<ContactStopAI> ai;
    std::unique_ptr<aitest::Gearbox> gearbox;
    std::unique_ptr<contacttest::Controls> controls;
    std::unique_ptr<contacttest::PursuitAI> pursuit;
    std::unique_ptr<AIAction> action;
};

TEST_F(ContactActionFixture, ActionsAreMadeByNameWithTheirScores)
{
    const struct {
        const char* name;
        float score;
    } cases[] = {{"AIActionRam", 0.5f},
                 {"AIActionPullOver", 0.5f},
                 {"AIActionHeadOnRam", 0.25f},
                 {"AIActionSearch", 0.0f},
                 {"AIActionStopShort", 0.0f}};
    for (const auto& c : cases) {
        AIAction* a = MakeByName(c.name);
        ASSERT_NE(a, nullptr) << c.name;
        EXPECT_STREQ(a->GetNameText(), c.name);
        EXPECT_FLOAT_EQ(a->GetScore(), c.score) << c.name;
    }
}

// ---- head-on ----

TEST(ContactHeadOnLaunch, SpeedFollowsWhereTheAimLiesAndStaysInItsBounds)
{
    const struct {
        float along, suspectSpeed, want;
    } cases[] = {
        {-40.0f, 0.0f, 4.4703f},    // far behind: the floor
        {-2.0f, 3.0f, 4.4703f},     // 2 m/s raised to the floor
        {-10.0f, 30.0f, 25.0f},     // behind, suspect fast: 0.5 l + e
        {-4.0f, 40.0f, 26.8218f},   // 38 m/s capped
        {10.0f, 0.0f, 5.0f},        // ahead: 0.5 l + e below the 25 mph cap
        {100.0f, 0.0f, 11.17575f},  // ahead, slow suspect: 25 mph
        {100.0f, 20.0f, 24.0f},     // ahead: 1.2 e
        {100.0f, 30.0f, 26.8218f},  // 1.2 e = 36 capped
    };
    for (const auto& c : cases)
        EXPECT_NEAR(AIActionHeadOnRam::LaunchSpeed(c.along, c.suspectSpeed), c.want, 1e-4f)
            << "l " << c.along << " e " << c.suspectSpeed;
    for (float along = -200.0f; along <= 200.0f; along += 7.5f)
        for (float e = 0.0f; e <= 80.0f; e += 2.5f) {
            const float v = AIActionHeadOnRam::LaunchSpeed(along, e);
            EXPECT_LE(v, 26.8218f);
            if (along < 0.0f) {
                EXPECT_GE(v, 4.4703f) << "l " << along << " e " << e;
            }
        }
}

TEST(ContactIntercept, CourseMeetsTheTargetOrHeadsAtItsPresentPosition)
{
    const bVector3 origin{0.0f, 0.0f, 0.0f};
    const struct {
        const char* what;
        bVector3 target, velocity;
        float speed, tau;
        bVector3 direction;
    } cases[] = {
        // Faster than the cop and driving away: no meeting, straight at the present position.
        {"faster and away", {0, 0, 50}, {0, 0, 30}, 20.0f, 0.0f, {0, 0, 20}},
        {"faster and away, oblique", {30, 0, 40}, {0, 0, 40}, 25.0f, 0.0f, {15, 0, 20}},
        // Crossing: |(40, 0, 30 t)| = 50 t meets at t = 1.
        {"crossing", {40, 0, 0}, {0, 0, 30}, 50.0f, 1.0f, {40, 0, 30}},
        // Same speed, oncoming: the linear case, meeting half way after 5 s.
        {"oncoming at equal speed", {0, 0, 100}, {0, 0, -10}, 10.0f, 5.0f, {0, 0, 10}},
        // Equal speed, driving away: the linear root is negative.
        {"away at equal speed", {0, 0, 100}, {0, 0, 10}, 10.0f, 0.0f, {0, 0, 10}},
        // A standing target: straight at it.
        {"standing", {3, 0, 4}, {0, 0, 0}, 10.0f, 0.0f, {6, 0, 8}},
        // Already there: no direction.
        {"at the target", {0, 0, 0}, {0, 0, 0}, 10.0f, 0.0f, {0, 0, 0}},
    };
    for (const auto& c : cases) {
        EXPECT_NEAR(AIActionHeadOnRam::InterceptTime(origin, c.speed, c.target, c.velocity), c.tau, 1e-4f) << c.what;
        ExpectContactNear(AIActionHeadOnRam::InterceptDirection(origin, c.speed, c.target, c.velocity), c.direction,
                          c.what);
    }
}

TEST_F(ContactActionFixture, HeadOnRamNeedsAPursuitAndLaunchesBehindAtTheFloor)
{
    EXPECT_FALSE(Make<AIActionHeadOnRam>()->CanRun(0.1f)) << "no pursuit record";
    // The attack offset 60 m behind a standing suspect 50 m ahead puts the aim 10 m behind the car
    // (along the target's direction from the car).
    WithPursuit(bVector3{0.0f, 0.0f, -60.0f});
    AIActionHeadOnRam* a = Make<AIActionHeadOnRam>();
    ASSERT_TRUE(a->CanRun(0.1f));
    a->Begin(0.1f);
    EXPECT_NEAR(cop->vehicle.speed, 4.4703f, 1e-4f);
    // One that has thought since its reset keeps its speed.
    ai->stuckTime = 0.5f;
    cop->vehicle.speed = 7.0f;
    a->Begin(0.1f);
    EXPECT_FLOAT_EQ(cop->vehicle.speed, 7.0f);
}

TEST_F(ContactActionFixture, HeadOnRamDrivesStraightAtASuspectItCannotCatch)
{
    WithPursuit(bVector3{0.0f, 0.0f, 0.0f});
    AIActionHeadOnRam* a = Make<AIActionHeadOnRam>();
    MoveSuspect(bVector3{0.0f, 0.0f, 50.0f}, bVector3{0.0f, 0.0f, 40.0f});
    cop->vehicle.speed = 20.0f;
    a->Update(0.1f);
    ExpectContactNear(ai->driveTo, bVector3{0.0f, 0.0f, 20.0f}, "drive-to point");
    EXPECT_FLOAT_EQ(ai->desiredSpeed, 27.777779f);
    EXPECT_EQ(ai->flags, 7u);
    EXPECT_FALSE(a->IsFinished());
    target->Clear();
    EXPECT_TRUE(a->IsFinished());
}

TEST(ContactIntercept, StandingOrReversingCarStillHeadsForTheSuspect)
{
    const bVector3 origin{0.0f, 0.0f, 0.0f};
    const bVector3 target{0.0f, 0.0f, 50.0f}, velocity{0.0f, 0.0f, 0.0f};
    ExpectContactNear(AIActionHeadOnRam::CourseFor(origin, -20.0f, target, velocity), bVector3{0, 0, 20}, "reversing");
    ExpectContactNear(AIActionHeadOnRam::CourseFor(origin, 0.0f, target, velocity), bVector3{0, 0, 50}, "standing");
    ExpectContactNear(AIActionHeadOnRam::CourseFor(origin, 0.0f, bVector3{0, 0, 40}, bVector3{0, 0, -20}),
                      bVector3{0, 0, 40}, "standing, suspect oncoming");
    ExpectContactNear(AIActionHeadOnRam::CourseFor(origin, 10.0f, bVector3{0, 0, 100}, bVector3{0, 0, -10}),
                      bVector3{0, 0, 10}, "moving: the intercept direction");
}

// ---- ram ----

TEST_F(ContactActionFixture, RamAimsAtTheAttackOffsetOrTheBullyOffsetElseTheCentre)
{
    const uint32_t bully = UCrc32::HashString("AIGoalBully");
    const uint32_t other = UCrc32::HashString("AIGoalPursuit");
    ai->targetOffset = bVector3{2.0f, 0.0f, -3.0f};
    const struct {
        const char* what;
        bool pursuitRecord;
        uint32_t goal;
        bVector3 facing; // the standing suspect's
        bVector3 aim;
    } cases[] = {
        // A standing suspect's frame is the way its car faces: facing away from the car,
        // h = (0, 0, 1) with right = normalize(h.z, 0, -h.x) = (1, 0, 0); facing the car,
        // h = (0, 0, -1) and right = (-1, 0, 0), so the offset's behind is on the car's side.
        {"attack offset", true, other, {0, 0, 1}, {-4.0f, 0.0f, 51.0f}},
        {"bully goal", false, bully, {0, 0, 1}, {2.0f, 0.0f, 47.0f}},
        {"other goal", false, other, {0, 0, 1}, {0.0f, 0.0f, 50.0f}},
        {"attack offset, facing the car", true, other, {0, 0, -1}, {4.0f, 0.0f, 49.0f}},
        {"bully goal, facing the car", false, bully, {0, 0, -1}, {-2.0f, 0.0f, 53.0f}},
        {"bully goal, facing across", false, bully, {1, 0, 0}, {-3.0f, 0.0f, 48.0f}},
    };
    for (const auto& c : cases) {
        suspect->body.forward = c.facing;
        target->Update();
        pursuit.reset();
        if (c.pursuitRecord)
            WithPursuit(bVector3{-4.0f, 0.0f, 1.0f});
        ai->goal = c.goal;
        AIActionRam* a = Make<AIActionRam>();
        a->Update(0.1f);
        // A standing suspect without a vehicle AI: the car drives to the aim at the gap's length.
        ExpectContactNear(ai->driveTo, c.aim, c.what);
        EXPECT_NEAR(ai->desiredSpeed, std::sqrt(c.aim.x * c.aim.x + c.aim.z * c.aim.z), 1e-3f) << c.what;
        EXPECT_EQ(ai->flags, 7u) << c.what;
        EXPECT_FALSE(controls->nitrous) << c.what;
    }
}

TEST_F(ContactActionFixture, RamLeadsAMovingSuspectAndMatchesItsVelocity)
{
    AIActionRam* a = Make<AIActionRam>();
    // Suspect 50 m ahead driving on at 10 m/s: tau = 0.7 x 50 / 10 = 3.5 s, aim 85 m ahead,
    // steer = 10 + 85 along +z.
    MoveSuspect(bVector3{0.0f, 0.0f, 50.0f}, bVector3{0.0f, 0.0f, 10.0f});
    a->Update(0.1f);
    ExpectContactNear(ai->driveTo, bVector3{0.0f, 0.0f, 95.0f}, "drive-to point");
    EXPECT_NEAR(ai->desiredSpeed, 95.0f, 1e-3f);
    ExpectContactNear(AIActionRam::LeadSteering(bVector3{0, 0, 10}, bVector3{0, 0, 0}, bVector3{0.005f, 0, 0}),
                      bVector3{0.005f, 0.0f, 10.0f}, "no lead below 0.01 m/s");
}

TEST_F(ContactActionFixture, RamLaunchesAJustResetCarAtSixtyMilesAnHour)
{
    AIActionRam* a = Make<AIActionRam>();
    a->Begin(0.1f);
    EXPECT_NEAR(cop->vehicle.speed, 26.8218f, 1e-4f);
    EXPECT_NEAR(a->GetLimiter().GetLimit(), 26.8218f, 1e-4f);
    ai->stuckTime = 1.0f;
    cop->vehicle.speed = 5.0f;
    a->Begin(0.1f);
    EXPECT_FLOAT_EQ(cop->vehicle.speed, 5.0f);
    EXPECT_FLOAT_EQ(a->GetLimiter().GetLimit(), 5.0f);
}

// A car held to a speed limit (an event's police limit) starts no faster than it, whatever speed
// the action would launch it at; below the limit the launch stands.
TEST_F(ContactActionFixture, ActionsLaunchAJustResetCarNoFasterThanItsSpeedLimit)
{
    WithPursuit(bVector3{0.0f, 0.0f, 0.0f});
    MoveSuspect(bVector3{0.0f, 0.0f, 50.0f}, bVector3{0.0f, 0.0f, 30.0f});
    const struct {
        const char* action;
        float limit, speed;
    } cases[] = {{"ram", 9.0f, 9.0f},   {"ram", 40.0f, 26.8218f},   {"head-on ram", 9.0f, 9.0f},
                 {"head-on ram", 0.0f, 26.8218f}, {"search", 2.0f, 2.0f}};
    for (const auto& c : cases) {
        ai->speedLimit = c.limit;
        cop->vehicle.speed = 0.0f;
        const std::string which = c.action;
        if (which == "ram")
            Make<AIActionRam>()->Begin(0.1f);
        else if (which == "head-on ram")
            Make<AIActionHeadOnRam>()->Begin(0.1f);
        else
            Make<AIActionSearch>()->Begin(0.1f);
        EXPECT_NEAR(cop->vehicle.speed, c.speed, 1e-4f) << c.action << " under " << c.limit;
    }
}

TEST_F(ContactActionFixture, RamRunsOnlyWithALineToTheTargetAndTheCarFree)
{
    AIActionRam* a = Make<AIActionRam>();
    EXPECT_TRUE(a->CanRun(0.1f));
    EXPECT_FALSE(a->IsFinished());
    ai->visible = false;
    EXPECT_FALSE(a->CanRun(0.1f));
    EXPECT_TRUE(a->IsFinished());
    ai->visible = true;
    ai->pathClear = false;
    EXPECT_FALSE(a->CanRun(0.1f));
    ai->pathClear = true;
    cop->vehicle.held = true;
    EXPECT_FALSE(a->CanRun(0.1f));
    cop->vehicle.held = false;
    target->Clear();
    EXPECT_TRUE(a->IsFinished());
    // Without a gearbox it cannot run; a replaced engine behaviour looks it up again.
    gearbox.reset();
    a->Notify(GetBehaviorMechanics().engine);
    EXPECT_FALSE(a->CanRun(0.1f));
    gearbox = std::make_unique<aitest::Gearbox>(cop->Table());
    EXPECT_FALSE(a->CanRun(0.1f)) << "not looked up yet";
    a->Notify(GetBehaviorMechanics().engine);
    EXPECT_TRUE(a->CanRun(0.1f));
}

TEST_F(ContactActionFixture, RamCatchUpLimitsTheSpeedAgainstASuspectWithAnAI)
{
    // The suspect's own vehicle AI brings in the catch-up cap: with no tuning record the cap is
    // 0, so the car asks for no more than the limiter allows (which the cap holds at 0).
    contacttest::VehicleAI suspectAI(suspect->Table());
    suspectAI.topSpeed = 50.0f;
    AIActionRam* a = Make<AIActionRam>();
    MoveSuspect(bVector3{0.0f, 0.0f, 50.0f}, bVector3{0.0f, 0.0f, 10.0f});
    a->Begin(0.1f);
    a->Update(0.1f);
    EXPECT_FLOAT_EQ(ai->desiredSpeed, 0.0f);
}

// ---- pull-over ----

TEST_F(ContactActionFixture, PullOverRunsWithAPursuitOrUnderTheBullyGoalAndLaunchesAsTheRam)
{
    const uint32_t bully = UCrc32::HashString("AIGoalBully");
    const uint32_t other = UCrc32::HashString("AIGoalPursuit");
    const struct {
        const char* what;
        bool pursuitRecord;
        uint32_t goal;
        bool visible, held, want;
    } cases[] = {
        {"pursuit record", true, other, true, false, true},
        {"bully goal", false, bully, true, false, true},
        {"neither", false, other, true, false, false},
        {"pursuit record, no line", true, other, false, false, false},
        {"bully goal, held", false, bully, true, true, false},
    };
    for (const auto& c : cases) {
        pursuit.reset();
        if (c.pursuitRecord)
            WithPursuit(bVector3{0.0f, 0.0f, 0.0f});
        ai->goal = c.goal;
        ai->visible = c.visible;
        cop->vehicle.held = c.held;
        EXPECT_EQ(Make<AIActionPullOver>()->CanRun(0.1f), c.want) << c.what;
    }
    cop->vehicle.held = false;
    ai->visible = true;
    AIActionPullOver* a = Make<AIActionPullOver>();
    a->Begin(0.1f);
    EXPECT_NEAR(cop->vehicle.speed, 26.8218f, 1e-4f) << "just reset";
    EXPECT_NEAR(a->GetLimiter().GetLimit(), 26.8218f, 1e-4f);
    ai->stuckTime = 1.0f;
    cop->vehicle.speed = 5.0f;
    a->Begin(0.1f);
    EXPECT_FLOAT_EQ(cop->vehicle.speed, 5.0f) << "has thought since";
    EXPECT_FLOAT_EQ(a->GetLimiter().GetLimit(), 5.0f);
}

TEST_F(ContactActionFixture, PullOverAimsAtTheAttackOffsetElseTheTargetOffsetWhateverTheGoal)
{
    ai->targetOffset = bVector3{2.0f, 0.0f, -3.0f};
    ai->goal = UCrc32::HashString("AIGoalPursuit");
    ExpectContactNear(Make<AIActionPullOver>()->GetAimOffset(), bVector3{2.0f, 0.0f, -3.0f}, "target offset");
    WithPursuit(bVector3{-4.0f, 0.0f, 1.0f});
    ExpectContactNear(Make<AIActionPullOver>()->GetAimOffset(), bVector3{-4.0f, 0.0f, 1.0f}, "attack offset");
}

TEST(ContactPullOverSlot, FastSuspectPullsSlotsNearItsHeadingLineCloserAndToHalfTheAngle)
{
    const struct {
        const char* what;
        bVector3 offset;
        float speed;
        bVector3 want;
    } cases[] = {
        {"standing", {0, 0, 10}, 0.0f, {0, 0, 10}},
        {"ahead at 100 mph", {0, 0, 10}, 44.703f, {0, 0, 6.6f}},
        {"ahead above 100 mph", {0, 0, 10}, 60.0f, {0, 0, 6.6f}},
        {"ahead at 50 mph", {0, 0, 10}, 22.3515f, {0, 0, 8.3f}},
        {"beside: kept", {5, 0, 0}, 60.0f, {5, 0, 0}},
        {"behind: kept", {0, 0, -10}, 60.0f, {0, 0, -10}},
        {"diagonal at 100 mph", {5, 0, 5}, 44.703f, {3.260634f, 0, 4.879884f}},
        {"no offset", {0, 0, 0}, 30.0f, {0, 0, 0}},
    };
    for (const auto& c : cases)
        ExpectContactNear(AIActionPullOver::SlotOffset(c.offset, c.speed), c.want, c.what);
}

TEST(ContactPullOverSlot, CarOnTheFarSideAimsPastTheSuspectsSide)
{
    // The suspect 50 m ahead of the car at the origin.
    const bVector3 p{0.0f, 0.0f, 0.0f}, t{0.0f, 0.0f, 50.0f};
    const float r = std::sqrt(2.0f * 2.0f + 10.0f * 10.0f);
    const float rh = std::sqrt(1.5f * 1.5f + 10.0f * 10.0f); // the slot's distance counts its height
    const struct {
        const char* what;
        bVector3 aim, want;
    } cases[] = {
        {"slot straight beyond: its left", {0, 0, 60}, {-10, 0, 50}},
        {"slot beyond, right of the line", {2, 0, 60}, {r, 0, 50}},
        {"slot beyond, left of the line", {-2, 0, 60}, {-r, 0, 50}},
        {"height kept", {0, 1.5f, 60}, {-rh, 1.5f, 50}},
        {"slot on the near side: kept", {2, 0, 45}, {2, 0, 45}},
        {"slot beside: kept", {10, 0, 50}, {10, 0, 50}},
    };
    for (const auto& c : cases)
        ExpectContactNear(AIActionPullOver::PassSide(c.aim, t, p), c.want, c.what);
}

TEST_F(ContactActionFixture, PullOverBrakesWithTheHandbrakeInPlaceBehindAStoppedSuspect)
{
    // The slot 4 m behind a stopped suspect at (0, 0, 4) is the origin; the car stands `back`
    // metres behind it.
    WithPursuit(bVector3{0.0f, 0.0f, -4.0f});
    const struct {
        float back;
        bool brakes;
    } cases[] = {{0.0f, true}, {2.0f, true}, {10.0f, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.back);
        controls.reset();
        controls = std::make_unique<contacttest::Controls>(cop->Table());
        AIActionPullOver* a = Make<AIActionPullOver>();
        ai->speedRequests = 0;
        cop->body.position = bVector3{0.0f, 0.0f, -c.back};
        MoveSuspect(bVector3{0.0f, 0.0f, 4.0f}, bVector3{0.0f, 0.0f, 0.0f});
        a->Update(0.1f);
        ExpectContactNear(a->GetAimPoint(), bVector3{0.0f, 0.0f, 0.0f}, "aim point");
        if (c.brakes) {
            EXPECT_FLOAT_EQ(controls->gas, 0.0f);
            EXPECT_FLOAT_EQ(controls->brake, 1.0f);
            EXPECT_FLOAT_EQ(controls->steering, 0.0f);
            EXPECT_FLOAT_EQ(controls->handBrake, 1.0f);
            EXPECT_FALSE(controls->nitrous);
            EXPECT_EQ(ai->speedRequests, 0);
        } else {
            EXPECT_FLOAT_EQ(controls->handBrake, -9.0f);
            EXPECT_EQ(ai->speedRequests, 1);
            EXPECT_NEAR(ai->desiredSpeed, c.back, 1e-3f) << "the gap, at full weight";
            ExpectContactNear(ai->driveTo, bVector3{0.0f, 0.0f, 0.0f}, "drive-to point");
            EXPECT_EQ(ai->flags, 7u);
        }
    }
}

TEST_F(ContactActionFixture, PullOverShareLowersTheSpeedCountedAsArrived)
{
    // A suspect at 3 m/s; the car 1.6647 m ahead of its slot wants 3 - 1.7 x 1.6647 = 0.17 m/s:
    // arrived under the 0.194 m/s of share 0, still driving above the 0.139 m/s of share 1.
    ContactStopPursuit record;
    ai->pursuitRecord = &record;
    WithPursuit(bVector3{0.0f, 0.0f, 8.0f});
    const bVector3 t{0.0f, 0.0f, 50.0f};
    const bVector3 slot = AIActionPullOver::SlotOffset(bVector3{0.0f, 0.0f, 8.0f}, 3.0f);
    for (const float share : {0.0f, 1.0f}) {
        SCOPED_TRACE(share);
        record.share = share;
        controls.reset();
        controls = std::make_unique<contacttest::Controls>(cop->Table());
        AIActionPullOver* a = Make<AIActionPullOver>();
        ai->speedRequests = 0;
        cop->body.position = t + slot + bVector3{0.0f, 0.0f, 1.6647f};
        MoveSuspect(t, bVector3{0.0f, 0.0f, 3.0f});
        a->Update(0.1f);
        if (share == 0.0f) {
            EXPECT_FLOAT_EQ(controls->handBrake, 1.0f);
            EXPECT_EQ(ai->speedRequests, 0);
        } else {
            EXPECT_FLOAT_EQ(controls->handBrake, -9.0f);
            EXPECT_EQ(ai->speedRequests, 1);
        }
    }
}

TEST_F(ContactActionFixture, PullOverInTheSlotAheadOfAMovingSuspectGivesUpTheSkillsShareOfItsSpeed)
{
    // Suspect at 20 m/s along +z; the car sits in the slot 8 m ahead (pulled in at that speed).
    WithPursuit(bVector3{0.0f, 0.0f, 8.0f});
    const bVector3 t{0.0f, 0.0f, 50.0f};
    const bVector3 velocity{0.0f, 0.0f, 20.0f};
    const bVector3 slot = AIActionPullOver::SlotOffset(bVector3{0.0f, 0.0f, 8.0f}, 20.0f);
    const float off = std::sqrt(1.0f - 0.9f * 0.9f);
    const struct {
        const char* what;
        bVector3 ownVelocity;
        float skill, keep;
    } cases[] = {
        {"aligned, skill 1", {0, 0, 20}, 1.0f, 0.0f},
        {"aligned, skill 0.5", {0, 0, 20}, 0.5f, 0.5f},
        {"cos 0.9 off the heading", {20 * off, 0, 18}, 1.0f, 0.75f},
        {"crossing", {20, 0, 0}, 1.0f, 1.0f},
    };
    for (const auto& c : cases) {
        AIActionPullOver* a = Make<AIActionPullOver>();
        ai->skill.adjustedSkill = c.skill;
        cop->body.position = t + slot;
        cop->body.velocity = c.ownVelocity;
        MoveSuspect(t, velocity);
        a->Update(0.1f);
        // In the slot the desired velocity is the suspect's own.
        EXPECT_NEAR(ai->desiredSpeed, 20.0f * c.keep, 1e-3f) << c.what;
        ExpectContactNear(ai->driveTo, t + slot + velocity, c.what);
        EXPECT_FALSE(controls->nitrous) << c.what;
    }
}

// ---- search ----

TEST_F(ContactActionFixture, SearchRunsWithADriveToNavigatorAndNoLostPart)
{
    WRoadNav nav;
    AIActionSearch* a = Make<AIActionSearch>();
    EXPECT_FALSE(a->CanRun(0.1f)) << "no navigator";
    ai->nav = &nav;
    EXPECT_TRUE(a->CanRun(0.1f));
    ai->lostPart = true;
    EXPECT_FALSE(a->CanRun(0.1f)) << "lost a part";
}

TEST_F(ContactActionFixture, SearchEndsWhenThePursuitSeesTheSuspectOrAPartIsLost)
{
    ContactStopPursuit record;
    const struct {
        bool pursuitRecord, seen, lost, finished;
    } cases[] = {
        {false, false, false, false}, {false, false, true, true}, {true, false, false, false},
        {true, true, false, true},    {true, false, true, true},
    };
    AIActionSearch* a = Make<AIActionSearch>();
    for (const auto& c : cases) {
        ai->pursuitRecord = c.pursuitRecord ? &record : nullptr;
        record.seen = c.seen;
        ai->lostPart = c.lost;
        EXPECT_EQ(a->IsFinished(), c.finished) << c.pursuitRecord << c.seen << c.lost;
    }
}

TEST_F(ContactActionFixture, SearchBeginsAtFiftyMphFollowingItsPathOnAFreshTrail)
{
    WRoadNav nav;
    ai->nav = &nav;
    ai->stuckTime = 2.0f; // whether or not the AI has thought
    AIActionSearch* a = Make<AIActionSearch>();
    a->Begin(0.1f);
    EXPECT_NEAR(cop->vehicle.speed, 22.3515f, 1e-4f);
    EXPECT_EQ(nav.GetNavMode(), 5);
    EXPECT_EQ(nav.GetLaneClass(), 1);
    EXPECT_TRUE(nav.IsCookieTrailOn());
    ASSERT_EQ(ai->resets.size(), 1u);
    EXPECT_EQ(ai->resets[0], std::make_pair(1, false));
}

TEST_F(ContactActionFixture, SearchTargetMovesToThePlayersCarEveryThreeSeconds)
{
    AIActionSearch* a = Make<AIActionSearch>();
    EXPECT_FLOAT_EQ(a->GetSearchTimer(), -1.0f);
    ExpectContactNear(a->GetSearchPoint(), bVector3{0.0f, 0.0f, 0.0f}, "no player");
    coptest::Car* playerCar = new coptest::Car;
    playerCar->body.position = bVector3{10.0f, 0.0f, 0.0f};
    coptest::LocalPlayer player(playerCar);
    ai->state.enabled = ai->state.active = true;

    a->Update(0.25f); // the first update refreshes at once
    EXPECT_TRUE(target->IsValid());
    EXPECT_EQ(target->GetTargetVehicle(), nullptr) << "a position, not the car";
    ExpectContactNear(target->GetPosition(), bVector3{10.0f, 0.0f, 0.0f}, "first");
    EXPECT_NEAR(ai->desiredSpeed, 22.3515f, 1e-4f);
    EXPECT_EQ(ai->flags, 3u) << "steering and throttle only";
    EXPECT_TRUE(ai->state.previousEnabled);
    EXPECT_FALSE(ai->state.enabled);
    EXPECT_FALSE(ai->state.active);

    playerCar->body.position = bVector3{20.0f, 0.0f, 5.0f};
    // 3 s of thinks run the timer down to 0; the think after it refreshes.
    for (int i = 0; i < 11; ++i)
        a->Update(0.25f);
    ExpectContactNear(target->GetPosition(), bVector3{10.0f, 0.0f, 0.0f}, "within 3 s");
    a->Update(0.25f);
    ExpectContactNear(target->GetPosition(), bVector3{10.0f, 0.0f, 0.0f}, "timer at 0");
    a->Update(0.25f);
    ExpectContactNear(target->GetPosition(), bVector3{20.0f, 0.0f, 5.0f}, "refreshed");
    EXPECT_FLOAT_EQ(a->GetSearchTimer(), 2.75f);
}

TEST_F(ContactActionFixture, SearchRepairsADamagedCarOnly)
{
    ContactStopDamage damage(cop->Table());
    AIActionSearch* a = Make<AIActionSearch>();
    a->Update(0.1f);
    EXPECT_EQ(damage.repairs, 0) << "whole";
    damage.health = 0.4f;
    a->Update(0.1f);
    EXPECT_EQ(damage.repairs, 1);
    EXPECT_FLOAT_EQ(damage.health, 1.0f);
}

// On the generated city: the searching car drives on along its street at 50 mph with its
// navigator run about 100 m ahead of it in its lane, past the junction toward the player's car.
TEST(ContactSearchCity, DrivesTheRoadAheadTowardThePlayer)
{
    airacetest::RaceScope scope;
    ASSERT_TRUE(scope.loaded);
    const float lane = scope.city->ids.streetLane;
    airacetest::RaceAI* cop = scope.AddCar(bVector3{80.0f, 0.7f, -lane}, bVector3{1, 0, 0}, true, nullptr);
    scope.AddCar(bVector3{290.0f, 0.7f, -lane}, bVector3{1, 0, 0}, true, nullptr);
    scope.cars[0]->body.velocity = bVector3{20.0f, 0.0f, 0.0f};
    coptest::LocalPlayer player(scope.cars[1]);
    AIActionParams params{cop->GetSimable()};
    AIActionSearch search(&params);
    ASSERT_TRUE(search.CanRun(airacetest::kRaceDt));
    search.Begin(airacetest::kRaceDt);
    const bVector3 start = scope.cars[0]->body.position;
    for (int i = 0; i < 120; ++i) {
        search.Update(airacetest::kRaceDt);
        scope.Tick();
        ASSERT_FALSE(search.IsFinished()) << i;
    }
    const bVector3 p = scope.cars[0]->body.position;
    const bVector3 d = search.GetDrivePoint();
    EXPECT_GT(p.x, start.x + 20.0f) << "drove on along the street";
    EXPECT_NEAR(p.z, -lane, 1.0f) << "in its lane";
    EXPECT_NEAR(cop->GetDesiredSpeed(), 22.3515f, 1e-3f);
    EXPECT_GT(d.x, p.x + 60.0f) << "the navigator runs ahead";
    EXPECT_LT(d.x, p.x + 110.0f);
    EXPECT_NEAR(d.z, -lane, 1.0f);
    ExpectContactNear(cop->GetTarget()->GetPosition(), bVector3{290.0f, 0.7f, -lane}, "the player's car");
}

// ---- stop short ----

TEST_F(ContactActionFixture, StopShortBrakesWhileTheStopHoldIsSetAndFinishesWhenClear)
{
    WithPursuit(bVector3{0.0f, 0.0f, 0.0f});
    AIActionStopShort* a = Make<AIActionStopShort>();
    EXPECT_TRUE(a->CanRun(0.1f));
    EXPECT_TRUE(a->IsFinished()) << "stop hold clear";
    pursuit->SetStopHold(true);
    EXPECT_FALSE(a->IsFinished());
    a->Update(0.1f);
    EXPECT_FLOAT_EQ(controls->gas, 0.0f);
    EXPECT_FLOAT_EQ(controls->brake, 1.0f);
    EXPECT_FLOAT_EQ(controls->steering, 0.0f);
    EXPECT_FLOAT_EQ(controls->handBrake, 1.0f);
    EXPECT_FALSE(controls->nitrous);
    EXPECT_EQ(ai->speedRequests, 0) << "the pedals, not the AI's requests";
}

TEST_F(ContactActionFixture, StopShortPursuitRecordIsLookedUpAgainWhenTheAIIsReplaced)
{
    AIActionStopShort* a = Make<AIActionStopShort>();
    EXPECT_FALSE(a->IsFinished()) << "no pursuit record: never finished";
    WithPursuit(bVector3{0.0f, 0.0f, 0.0f});
    a->Notify(GetBehaviorMechanics().rigidBody);
    EXPECT_FALSE(a->IsFinished());
    a->Notify(GetBehaviorMechanics().ai);
    EXPECT_TRUE(a->IsFinished());
}

TEST_F(ContactActionFixture, StopShortWithoutPursuitCoastsTwentyMetresThenAsksForNoSpeed)
{
    WRoadNav nav;
    ai->nav = &nav;
    AIActionStopShort* a = Make<AIActionStopShort>();
    EXPECT_EQ(nav.GetNavMode(), 4);
    ExpectContactNear(a->GetStartPosition(), bVector3{0.0f, 0.0f, 0.0f}, "start");
    const struct {
        float forward, speed;
        int requests;
        float want;
    } cases[] = {
        {10.0f, 12.0f, 1, 12.0f}, // within 20 m: keeps its speed
        {25.0f, 12.0f, 2, 0.0f},  // beyond: asks for none
        {25.0f, 0.0f, 2, 0.0f},   // standing: nothing asked
    };
    for (const auto& c : cases) {
        cop->body.position = bVector3{0.0f, 0.0f, c.forward};
        cop->vehicle.speed = c.speed;
        a->Update(0.1f);
        EXPECT_EQ(ai->speedRequests, c.requests) << c.forward;
        EXPECT_FLOAT_EQ(ai->desiredSpeed, c.want) << c.forward;
        EXPECT_EQ(ai->flags, 7u);
    }
    EXPECT_FALSE(a->IsFinished());
}

} // namespace
