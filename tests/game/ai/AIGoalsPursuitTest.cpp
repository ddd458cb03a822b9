// The police goals: their candidate lists in order (with every candidate class registered, with
// the ones not registered left out, and as the program registers them), the pursuit goal that
// drives as traffic only for a car no player drives outside a highway battle, the head-on ram's
// attack offset, and how the lists play out under the choice rule.
#include "game/ai/AIAction.h"
#include "game/ai/AIGoal.h"
#include "game/ai/AIGoalsPursuit.h"
#include "game/ai/public/AIInterfaces.h"
#include "game/ai/public/AITarget.h"
#include "game/ai/AIVehicleCopCar.h"
#include "game/core/UCrc32.h"
#include "game/core/ucom/UCOMObject.h"
#include "game/engine/sim/SimSystem.h"
#include "game/gameplay/public/GameplayInterfaces.h"
#include "game/physics/PhysicsObject.h"
#include "game/render/device/ePublishedView.h"
#include "tests/game/ai/AICopTestSupport.h"
#include "tests/game/ai/AIGoalTestSupport.h"
#include "tests/game/ai/AINeighbourStandIns.h"
#include "tests/game/engine/ScopedSeam.h"

#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace {

// Every candidate class the police goals name, with the score its class has.
struct PursuitGoalCandidate {
    const char* name;
    float score;
};
constexpr PursuitGoalCandidate kPursuitGoalCandidates[] = {
    {"AIActionPursuitOffRoad", 0.25f}, {"AIActionRaceChase", 0.0f}, {"AIActionTraffic", 0.25f},
    {"AIActionTooDamaged", 1.0f},      {"AIActionGetUnstuck", 1.0f}, {"AIActionAirborne", 0.0f},
    {"AIActionStunned", 1.0f},         {"AIActionRam", 0.5f},        {"AIActionPullOver", 0.5f},
    {"AIActionHeadOnRam", 0.25f},      {"AIActionFollow", 0.25f},    {"AIActionRace", 0.0f},
    {"AIActionSearch", 0.0f},          {"AIActionStopShort", 0.0f}};
constexpr size_t kPursuitGoalCandidateCount = std::size(kPursuitGoalCandidates);

// What the test lets a stand-in answer, and what was done to it.
struct PursuitGoalStandInState {
    bool canRun = false;
    bool finished = false;
    int made = 0, destroyed = 0, begins = 0, ends = 0, updates = 0;
    bool sawPursuitAI = false;
    bVector3 offsetAtMake{0.0f, 0.0f, 0.0f};
};
PursuitGoalStandInState gPursuitGoalStates[kPursuitGoalCandidateCount];

size_t PursuitGoalIndex(const char* name)
{
    for (size_t i = 0; i < kPursuitGoalCandidateCount; ++i)
        if (std::strcmp(kPursuitGoalCandidates[i].name, name) == 0)
            return i;
    ADD_FAILURE() << "no candidate " << name;
    return 0;
}
PursuitGoalStandInState& PursuitGoalState(const char* name) { return gPursuitGoalStates[PursuitGoalIndex(name)]; }

class PursuitGoalStandIn final : public AIAction {
public:
    PursuitGoalStandIn(AIActionParams* p, size_t index)
        : AIAction(p, kPursuitGoalCandidates[index].name, kPursuitGoalCandidates[index].score), fState(gPursuitGoalStates[index])
    {
        ++fState.made;
        ISimable* owner = GetOwnerSimable();
        if (IPursuitAI* pursuit = owner != nullptr ? FindOn<IPursuitAI>(owner->GetOwner()) : nullptr) {
            fState.sawPursuitAI = true;
            fState.offsetAtMake = pursuit->GetAttackOffset();
        }
    }
    ~PursuitGoalStandIn() override { ++fState.destroyed; }
    void Update(float) override { ++fState.updates; }
    bool IsFinished() const override { return fState.finished; }
    void Begin(float) override { ++fState.begins; }
    void End(float) override { ++fState.ends; }
    bool CanRun(float) override { return fState.canRun; }
    void Notify(uint32_t) override {}

private:
    PursuitGoalStandInState& fState;
};

template <size_t I>
AIAction* MakePursuitGoalStandIn(AIActionParams* p)
{
    return new PursuitGoalStandIn(p, I);
}
template <size_t... I>
constexpr std::array<AIAction::Factory::Create, sizeof...(I)> PursuitGoalMakers(std::index_sequence<I...>)
{
    return {&MakePursuitGoalStandIn<I>...};
}
constexpr auto kPursuitGoalMakers = PursuitGoalMakers(std::make_index_sequence<kPursuitGoalCandidateCount>{});

// Registers a stand-in for every candidate (newer registrations are found first, so they stand in
// for built classes too) with fresh states; Mask hides a class as if it were not built.
class PursuitGoalStandIns {
public:
    PursuitGoalStandIns()
    {
        for (size_t i = 0; i < kPursuitGoalCandidateCount; ++i) {
            gPursuitGoalStates[i] = PursuitGoalStandInState{};
            fPrototypes.push_back(
                std::make_unique<AIAction::Factory::Prototype>(kPursuitGoalCandidates[i].name, kPursuitGoalMakers[i]));
        }
    }
    void Mask(const char* name) { fPrototypes.push_back(std::make_unique<AIAction::Factory::Prototype>(name, nullptr)); }
    void AllowOnly(const std::vector<const char*>& runnable)
    {
        for (auto& s : gPursuitGoalStates)
            s.canRun = false;
        for (const char* name : runnable)
            PursuitGoalState(name).canRun = true;
    }

private:
    std::vector<std::unique_ptr<AIAction::Factory::Prototype>> fPrototypes;
};

std::vector<std::string> PursuitGoalActionNames(const AIGoal& goal)
{
    std::vector<std::string> names;
    for (int i = 0; i < goal.GetActionCount(); ++i)
        names.push_back(goal.GetAction(i)->GetNameText());
    return names;
}

std::vector<std::string> PursuitGoalFiltered(const std::vector<const char*>& list,
                                             const std::vector<const char*>& missing)
{
    std::vector<std::string> out;
    for (const char* name : list) {
        bool gone = false;
        for (const char* m : missing)
            gone = gone || std::strcmp(name, m) == 0;
        if (!gone)
            out.push_back(name);
    }
    return out;
}

// The classes registered in the program right now, in the list's order.
std::vector<std::string> PursuitGoalRegistered(const std::vector<const char*>& list)
{
    std::vector<std::string> out;
    for (const char* name : list)
        if (AIAction::Factory::Find(UCrc32::HashString(name)) != nullptr)
            out.push_back(name);
    return out;
}

struct PursuitGoalListCase {
    const char* goal;
    std::vector<const char*> actions; // for a car no player drives, outside a race
};
const std::vector<PursuitGoalListCase>& PursuitGoalLists()
{
    static const std::vector<PursuitGoalListCase> lists = {
        {"AIGoalPursuit",
         {"AIActionPursuitOffRoad", "AIActionRaceChase", "AIActionTraffic", "AIActionTooDamaged", "AIActionGetUnstuck",
          "AIActionAirborne", "AIActionStunned"}},
        {"AIGoalPit",
         {"AIActionRam", "AIActionPursuitOffRoad", "AIActionRaceChase", "AIActionTooDamaged", "AIActionGetUnstuck",
          "AIActionAirborne"}},
        {"AIGoalRam",
         {"AIActionRam", "AIActionPursuitOffRoad", "AIActionRaceChase", "AIActionStunned", "AIActionTooDamaged",
          "AIActionGetUnstuck", "AIActionAirborne"}},
        {"AIGoalPullOver",
         {"AIActionPullOver", "AIActionPursuitOffRoad", "AIActionRaceChase", "AIActionTooDamaged",
          "AIActionGetUnstuck", "AIActionAirborne"}},
        {"AIGoalHeadOnRam",
         {"AIActionHeadOnRam", "AIActionRaceChase", "AIActionTooDamaged", "AIActionGetUnstuck", "AIActionAirborne"}},
        {"AIGoalFollow",
         {"AIActionFollow", "AIActionRace", "AIActionTooDamaged", "AIActionGetUnstuck", "AIActionAirborne"}},
        {"AIGoalSearch", {"AIActionSearch", "AIActionTooDamaged", "AIActionGetUnstuck", "AIActionAirborne"}},
        {"AIGoalStopShort", {"AIActionStopShort", "AIActionTooDamaged", "AIActionGetUnstuck", "AIActionAirborne"}},
        {"AIGoalPatrol", {"AIActionTraffic", "AIActionTooDamaged"}},
    };
    return lists;
}

// The classes of the pursuit's own steering, contact, stop and traffic driving.
const std::vector<const char*> kPursuitGoalUnbuilt = {"AIActionPursuitOffRoad", "AIActionFollow",    "AIActionRam",
                                                      "AIActionPullOver",       "AIActionHeadOnRam", "AIActionSearch",
                                                      "AIActionStopShort",      "AIActionTraffic"};

// A cop car driven by its AI, or by a player when `driver` is set.
struct PursuitGoalCopCar : coptest::Car {
    UCOM::Object* GetEntity() override { return driver; }
    UCOM::Object* driver = nullptr;
};

// A police car with its AI on a running simulation, gameplay answering the race status the test
// sets, and a suspect to pursue.
class PursuitGoalCop : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(Sim::Start(0, 0));
        cop = new PursuitGoalCopCar;
        suspect = new coptest::PerpCar;
        suspect->body.position = bVector3{0.0f, 0.0f, 60.0f};
        AITarget::RegisterTargetable(suspect);
    }
    void TearDown() override
    {
        ai.reset();
        VehicleList::RemoveEverywhere(&suspect->vehicle);
        AITarget::UnregisterTargetable(suspect);
        ePublishedView::Withdraw();
        PhysicsObject::Garbage().DestroyAll();
        Sim::Stop();
    }
    AIVehicleCopCar* Make()
    {
        static const BehaviorCustomParams custom{};
        const uint32_t key = UCrc32::HashString("AIVehicleCopCar");
        const BehaviorParams params{custom, cop, key, GetBehaviorMechanics().ai};
        ai.reset();
        ai.reset(dynamic_cast<AIVehicleCopCar*>(Behavior::Factory::CreateInstance(key, params)));
        return ai.get();
    }
    AIGoal* SetGoal(const char* name)
    {
        ai->SetGoal(UCrc32::HashString(name));
        return ai->GetGoal();
    }

    coptest::SightWorld world;
    ScopedSeam<IWorld> worldSeam{&world};
    ai_standins::RecordingGameplay gameplay;
    ScopedSeam<IGameplay> gameplaySeam{&gameplay};
    ai_standins::RecordingRaceStatus race;
    UCOM::Object driverEntity{1};
    PursuitGoalCopCar* cop = nullptr;
    coptest::PerpCar* suspect = nullptr;
    std::unique_ptr<AIVehicleCopCar> ai;
};

TEST_F(PursuitGoalCop, EveryGoalListsItsCandidatesInOrderAndLeavesOutTheUnregistered)
{
    ASSERT_NE(Make(), nullptr);
    enum class Registry { kAllStandIns, kUnbuiltMasked, kProgram };
    for (Registry registry : {Registry::kAllStandIns, Registry::kUnbuiltMasked, Registry::kProgram}) {
        std::unique_ptr<PursuitGoalStandIns> standIns;
        if (registry != Registry::kProgram)
            standIns = std::make_unique<PursuitGoalStandIns>();
        if (registry == Registry::kUnbuiltMasked)
            for (const char* name : kPursuitGoalUnbuilt)
                standIns->Mask(name);
        for (const PursuitGoalListCase& c : PursuitGoalLists()) {
            SCOPED_TRACE(std::string(c.goal) + " registry " + std::to_string(static_cast<int>(registry)));
            if (standIns != nullptr) {
                // Only the chases can run: the goal starts on the first of its list that is there.
                standIns->AllowOnly({c.actions.front(), "AIActionRaceChase", "AIActionRace"});
            }
            AIGoal* goal = SetGoal(c.goal);
            ASSERT_NE(goal, nullptr);
            EXPECT_STREQ(goal->GetNameText(), c.goal);
            uint32_t key = 0;
            goal->GetName(&key);
            EXPECT_EQ(key, UCrc32::HashString(c.goal));
            switch (registry) {
            case Registry::kAllStandIns:
                EXPECT_EQ(PursuitGoalActionNames(*goal), PursuitGoalFiltered(c.actions, {}));
                EXPECT_STREQ(goal->GetCurrentActionNameText(), c.actions.front());
                break;
            case Registry::kUnbuiltMasked: {
                const std::vector<std::string> expected = PursuitGoalFiltered(c.actions, kPursuitGoalUnbuilt);
                EXPECT_EQ(PursuitGoalActionNames(*goal), expected);
                // It falls back on the chase it has, or has nothing to run.
                std::string chase;
                for (const std::string& name : expected)
                    if (name == "AIActionRaceChase" || name == "AIActionRace")
                        chase = name;
                EXPECT_EQ(goal->GetCurrentActionNameText(), chase);
                break;
            }
            case Registry::kProgram:
                EXPECT_EQ(PursuitGoalActionNames(*goal), PursuitGoalRegistered(c.actions));
                break;
            }
            for (int i = 0; i < 3; ++i)
                goal->Update(0.1f);
            ai->SetGoal(0);
            EXPECT_EQ(ai->GetGoal(), nullptr);
        }
        if (registry == Registry::kAllStandIns) {
            // Every action made was destroyed with its goal; a goal that goes ends nothing.
            for (size_t i = 0; i < kPursuitGoalCandidateCount; ++i) {
                EXPECT_EQ(gPursuitGoalStates[i].made, gPursuitGoalStates[i].destroyed) << kPursuitGoalCandidates[i].name;
                EXPECT_EQ(gPursuitGoalStates[i].ends, 0) << kPursuitGoalCandidates[i].name;
            }
        }
    }
}

// Setting "AIGoalPursuit" on a player-driven vehicle gives a goal without "AIActionTraffic".
TEST_F(PursuitGoalCop, PursuitGoalOnAPlayerDrivenCarHasNoTrafficAction)
{
    PursuitGoalStandIns standIns;
    cop->driver = &driverEntity;
    ASSERT_NE(Make(), nullptr);
    AIGoal* goal = SetGoal("AIGoalPursuit");
    ASSERT_NE(goal, nullptr);
    EXPECT_EQ(PursuitGoalActionNames(*goal),
              (std::vector<std::string>{"AIActionPursuitOffRoad", "AIActionRaceChase", "AIActionTooDamaged",
                                        "AIActionGetUnstuck", "AIActionAirborne", "AIActionStunned"}));
    EXPECT_EQ(PursuitGoalState("AIActionTraffic").made, 0);
}

TEST_F(PursuitGoalCop, PursuitDrivesAsTrafficOnlyWithoutPlayerAndOutsideAHighwayBattle)
{
    struct Case {
        const char* name;
        bool playerDriven;
        int raceType; // -2: no race runs
        bool traffic;
    };
    const Case cases[] = {
        {"AI-driven, no race", false, -2, true},
        {"AI-driven, race of no type", false, -1, true},
        {"AI-driven, out-run race", false, kRaceTypeOutRun, true},
        {"AI-driven, highway battle", false, kRaceTypeHighWayBattle, false},
        {"player-driven, no race", true, -2, false},
        {"player-driven, highway battle", true, kRaceTypeHighWayBattle, false},
    };
    PursuitGoalStandIns standIns;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        cop->driver = c.playerDriven ? &driverEntity : nullptr;
        race.raceType = c.raceType;
        gameplay.raceStatus = c.raceType == -2 ? nullptr : &race;
        ASSERT_NE(Make(), nullptr);
        // The way a police car takes the goal: it starts pursuing the suspect.
        ai->StartPursuit(nullptr, suspect);
        AIGoal* goal = ai->GetGoal();
        ASSERT_NE(goal, nullptr);
        EXPECT_STREQ(goal->GetNameText(), "AIGoalPursuit");
        std::vector<std::string> expected = {"AIActionPursuitOffRoad", "AIActionRaceChase"};
        if (c.traffic)
            expected.push_back("AIActionTraffic");
        for (const char* name : {"AIActionTooDamaged", "AIActionGetUnstuck", "AIActionAirborne", "AIActionStunned"})
            expected.push_back(name);
        EXPECT_EQ(PursuitGoalActionNames(*goal), expected);
        EXPECT_EQ(AIGoalPursuit::WantsTraffic(cop), c.traffic);
    }
}

TEST_F(PursuitGoalCop, HeadOnRamAimsShortOfTheSuspectBeforeItsActionsAreMade)
{
    PursuitGoalStandIns standIns;
    ASSERT_NE(Make(), nullptr);
    ai->SetAttackOffset(bVector3{4.0f, 0.0f, 2.0f});
    AIGoal* goal = SetGoal("AIGoalHeadOnRam");
    ASSERT_NE(goal, nullptr);
    const bVector3& offset = ai->GetAttackOffset();
    EXPECT_EQ(offset.x, 0.0f);
    EXPECT_EQ(offset.y, 0.0f);
    EXPECT_EQ(offset.z, -3.0f);
    const PursuitGoalStandInState& headOn = PursuitGoalState("AIActionHeadOnRam");
    ASSERT_TRUE(headOn.sawPursuitAI);
    EXPECT_EQ(headOn.offsetAtMake.z, -3.0f);
    EXPECT_EQ(headOn.offsetAtMake.x, 0.0f);
}

TEST(PursuitGoalNoPursuitAI, HeadOnRamOnACarWithoutPursuitAIAddsItsActionsAndSetsNoOffset)
{
    aigoaltest::Car car; // no IPursuitAI
    {
        PursuitGoalStandIns standIns;
        AIGoalParams params{&car.simable};
        std::unique_ptr<AIGoal> goal(AIGoal::Factory::CreateInstance(UCrc32::HashString("AIGoalHeadOnRam"), &params));
        ASSERT_NE(goal, nullptr);
        EXPECT_EQ(goal->GetActionCount(), 5);
        EXPECT_FALSE(PursuitGoalState("AIActionHeadOnRam").sawPursuitAI);
    }
    // The program's head-on action, when built, cannot run there.
    if (AIAction::Factory::Find(UCrc32::HashString("AIActionHeadOnRam")) != nullptr) {
        AIGoalParams params{&car.simable};
        std::unique_ptr<AIGoal> goal(AIGoal::Factory::CreateInstance(UCrc32::HashString("AIGoalHeadOnRam"), &params));
        ASSERT_NE(goal, nullptr);
        for (int i = 0; i < 3; ++i) {
            EXPECT_STRNE(goal->GetCurrentActionNameText(), "AIActionHeadOnRam");
            goal->Update(0.1f);
        }
    }
}

TEST(PursuitGoalNoPursuitAI, GoalsWithoutAnOwnerStillMakeTheirListsAndChoose)
{
    PursuitGoalStandIns standIns;
    standIns.AllowOnly({"AIActionTooDamaged"});
    for (const PursuitGoalListCase& c : PursuitGoalLists()) {
        AIGoalParams params{nullptr};
        std::unique_ptr<AIGoal> goal(AIGoal::Factory::CreateInstance(UCrc32::HashString(c.goal), &params));
        ASSERT_NE(goal, nullptr) << c.goal;
        // No owner: nobody drives it and no race rules it out, so the pursuit keeps its traffic.
        EXPECT_EQ(PursuitGoalActionNames(*goal), PursuitGoalFiltered(c.actions, {})) << c.goal;
        EXPECT_STREQ(goal->GetCurrentActionNameText(), "AIActionTooDamaged") << c.goal;
        goal->Update(0.1f);
    }
}

// The contact goals: the contact action (0.5) over the off-road chase (0.25) while it can engage,
// the chase while it cannot, the contact again once it can; recovery (1) over both; the airborne
// action (0) only once the current action has finished.
TEST(PursuitGoalChoice, ContactGoalsPreferContactThenChaseThenRecovery)
{
    struct Case {
        const char* goal;
        const char* contact;
    };
    const Case cases[] = {{"AIGoalPit", "AIActionRam"}, {"AIGoalRam", "AIActionRam"}, {"AIGoalPullOver", "AIActionPullOver"}};
    aigoaltest::Car car;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.goal);
        PursuitGoalStandIns standIns;
        standIns.AllowOnly({c.contact, "AIActionPursuitOffRoad", "AIActionRaceChase"});
        AIGoalParams params{&car.simable};
        std::unique_ptr<AIGoal> goal(AIGoal::Factory::CreateInstance(UCrc32::HashString(c.goal), &params));
        ASSERT_NE(goal, nullptr);
        EXPECT_STREQ(goal->GetCurrentActionNameText(), c.contact);
        goal->Update(0.1f);
        EXPECT_STREQ(goal->GetCurrentActionNameText(), c.contact);

        // The line to the suspect is blocked: the contact action finishes and cannot run.
        PursuitGoalState(c.contact).finished = true;
        PursuitGoalState(c.contact).canRun = false;
        goal->Update(0.1f);
        EXPECT_STREQ(goal->GetCurrentActionNameText(), "AIActionPursuitOffRoad");
        goal->Update(0.1f);
        EXPECT_STREQ(goal->GetCurrentActionNameText(), "AIActionPursuitOffRoad");

        // Clear again: back to contact.
        PursuitGoalState(c.contact).finished = false;
        PursuitGoalState(c.contact).canRun = true;
        goal->Update(0.1f);
        EXPECT_STREQ(goal->GetCurrentActionNameText(), c.contact);
        EXPECT_EQ(PursuitGoalState("AIActionPursuitOffRoad").ends, 1);

        // Stuck: recovery takes over from the contact action.
        PursuitGoalState("AIActionGetUnstuck").canRun = true;
        goal->Update(0.1f);
        EXPECT_STREQ(goal->GetCurrentActionNameText(), "AIActionGetUnstuck");
        PursuitGoalState("AIActionGetUnstuck").canRun = false;

        // In the air: not while the recovery runs, only once it has finished.
        standIns.AllowOnly({"AIActionAirborne"});
        goal->Update(0.1f);
        EXPECT_STREQ(goal->GetCurrentActionNameText(), "AIActionGetUnstuck");
        PursuitGoalState("AIActionGetUnstuck").finished = true;
        goal->Update(0.1f);
        EXPECT_STREQ(goal->GetCurrentActionNameText(), "AIActionAirborne");
    }
}

// Searching and stopping short have score 0: any runnable recovery action, the airborne one too,
// replaces them.
TEST(PursuitGoalChoice, SearchAndStopShortGiveWayToAnyRecovery)
{
    struct Case {
        const char* goal;
        const char* first;
        const char* recovery;
    };
    const Case cases[] = {
        {"AIGoalSearch", "AIActionSearch", "AIActionTooDamaged"},
        {"AIGoalSearch", "AIActionSearch", "AIActionGetUnstuck"},
        {"AIGoalSearch", "AIActionSearch", "AIActionAirborne"},
        {"AIGoalStopShort", "AIActionStopShort", "AIActionTooDamaged"},
        {"AIGoalStopShort", "AIActionStopShort", "AIActionGetUnstuck"},
        {"AIGoalStopShort", "AIActionStopShort", "AIActionAirborne"},
    };
    aigoaltest::Car car;
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.goal) + " " + c.recovery);
        PursuitGoalStandIns standIns;
        standIns.AllowOnly({c.first});
        AIGoalParams params{&car.simable};
        std::unique_ptr<AIGoal> goal(AIGoal::Factory::CreateInstance(UCrc32::HashString(c.goal), &params));
        ASSERT_NE(goal, nullptr);
        EXPECT_STREQ(goal->GetCurrentActionNameText(), c.first);
        EXPECT_EQ(PursuitGoalState(c.first).begins, 1);
        PursuitGoalState(c.recovery).canRun = true;
        goal->Update(0.1f);
        EXPECT_STREQ(goal->GetCurrentActionNameText(), c.recovery);
        EXPECT_EQ(PursuitGoalState(c.first).ends, 1);
    }
}

// A new search goal starts with the program's search action running when the car has a drive-to
// navigator and has lost no part.
TEST_F(PursuitGoalCop, NewSearchGoalStartsSearching)
{
    ASSERT_NE(AIAction::Factory::Find(UCrc32::HashString("AIActionSearch")), nullptr);
    ASSERT_NE(Make(), nullptr);
    ASSERT_NE(ai->GetDriveToNav(), nullptr);
    ASSERT_FALSE(ai->HasLostPart());
    ai->StartSearch();
    AIGoal* goal = ai->GetGoal();
    ASSERT_NE(goal, nullptr);
    EXPECT_STREQ(goal->GetNameText(), "AIGoalSearch");
    EXPECT_STREQ(goal->GetCurrentActionNameText(), "AIActionSearch");
}

} // namespace

namespace {

// The real police car AI keeps the search's navigator on its path over the thinks that follow:
// neither the AI's own think nor the search's updates put it back into another mode.
TEST_F(PursuitGoalCop, TheSearchKeepsItsNavigatorOnThePathOverManyThinks)
{
    cop->vehicle.driverClass = IVehicle::kDriverCop;
    ASSERT_NE(Make(), nullptr);
    WRoadNav* nav = ai->GetDriveToNav();
    ASSERT_NE(nav, nullptr);
    ai->StartSearch();
    ASSERT_STREQ(ai->GetGoal()->GetCurrentActionNameText(), "AIActionSearch");
    EXPECT_EQ(nav->GetNavMode(), 5);
    EXPECT_TRUE(nav->IsCookieTrailOn());
    for (int i = 0; i < 30; ++i) {
        ai->Think(0.1f);
        ASSERT_STREQ(ai->GetGoal()->GetCurrentActionNameText(), "AIActionSearch") << i;
        EXPECT_EQ(nav->GetNavMode(), 5) << "think " << i;
        EXPECT_TRUE(nav->IsCookieTrailOn()) << "think " << i;
    }
}

} // namespace
