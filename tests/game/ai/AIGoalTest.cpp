// Goals and actions: the choice rule (a table of its cases and a comparison with a plain model
// over random thinks), the goal's list and names, the nothing goal, and the generic actions
// (staging, getting unstuck, airborne, stunned, too damaged) on a stand-in car.
#include "game/ai/AIAction.h"
#include "game/ai/AIActionsGeneric.h"
#include "game/ai/AIGoal.h"
#include "game/ai/AIVehicle.h"
#include "game/core/UCrc32.h"
#include "game/core/math/bRandom.h"
#include "game/engine/sim/SimSystem.h"
#include "game/physics/Behavior.h"
#include "game/physics/PhysicsObject.h"
#include "game/world/WRoadNav.h"
#include "tests/game/ai/AIGoalTestSupport.h"
#include "tests/game/ai/AITestCar.h"
#include "tests/game/engine/ScopedSeam.h"
#include "tests/game/vehicle/CarTuningFixture.h"

#include <gtest/gtest.h>

#include <memory>
#include <random>
#include <string>
#include <vector>

namespace aigoaltest {

// ---- a scripted candidate: its score, run condition and finished mark are set by the test, and
// every step it is asked is logged ----

std::vector<std::string>* gScriptLog = nullptr;
// Carries a candidate's name and score into its constructor. The factory function receives just an
// AIActionParams, so these two values travel through the global gScriptNext instead.
struct ScriptSpec {
    const char* name = "?";
    float score = 0.0f;
};
// Read by the ScriptAction constructor at the moment of creation, so it has to be filled before
// the factory is asked for an action. ScriptGoal::Add keeps that order.
ScriptSpec gScriptNext;
// Counts destructor runs, which shows that a goal deleted its actions after the pointers to them
// are gone. SetUp zeroes it, because globals outlive a single test.
int gScriptDestroyed = 0;

// An action with no behaviour of its own. Its answers come from two public flags, and its calls go
// to the shared log, so a test can read the exact sequence of questions and steps a goal used in
// one think.
class ScriptAction : public AIAction {
public:
    explicit ScriptAction(AIActionParams* p) : AIAction(p, "AIGoalTestScript", gScriptNext.score), label(gScriptNext.name) {}
    ~ScriptAction() override { ++gScriptDestroyed; }
    void Update(float) override { Log("Update"); }
    // The method is const and still records the question. That works because the log is reached
    // through a global pointer and is not a member of the action.
    bool IsFinished() const override
    {
        Log("IsFinished");
        return finished;
    }
    void Begin(float) override { Log("Begin"); }
    void End(float) override { Log("End"); }
    // Logs before answering, so a refusal is visible too. The tests rely on this to tell "asked
    // and refused" from "not asked at all".
    bool CanRun(float) override
    {
        Log("CanRun");
        return runnable;
    }
    void Notify(uint32_t mechanic) override { Log("Notify " + std::to_string(mechanic)); }
    // Writes entries such as "CanRun B". The null check lets an action be used or destroyed while
    // no fixture has a log attached.
    void Log(const std::string& what) const
    {
        if (gScriptLog != nullptr)
            gScriptLog->push_back(what + " " + label);
    }
    // Tells candidates apart. They are all registered under the same action name, so the name the
    // goal reports cannot do it.
    std::string label;
    // Starts false, so a newly added candidate is not chosen until the test allows it.
    bool runnable = false;
    bool finished = false;
};
AIAction* MakeScriptAction(AIActionParams* p) { return new ScriptAction(p); }

// Exposes creation by label and score, and hands back the concrete type so that tests can switch
// the flags. The goal owns the action; the returned pointer dangles once the goal clears its list
// or is destroyed.
class ScriptGoal : public AIGoal {
public:
    explicit ScriptGoal(AIGoalParams* p) : AIGoal(p, "AIGoalTestScripted") {}
    ScriptAction* Add(const char* name, float score)
    {
        // Must come before AddAction, which constructs the action and thereby reads the name and
        // score from here.
        gScriptNext = ScriptSpec{name, score};
        // The downcast holds because the fixture's prototype maps this name to MakeScriptAction,
        // which creates nothing but ScriptAction objects.
        return static_cast<ScriptAction*>(AddAction("AIGoalTestScript"));
    }
};

// Gives each test an empty log, a zeroed destruction counter and the registered scripted action.
// Tests using ScriptGoal::Add need this fixture, since without the prototype the name would be
// unknown and nothing would be added.
class GoalFixture : public ::testing::Test {
protected:
    void SetUp() override
    {
        gScriptLog = &log;
        gScriptDestroyed = 0;
    }
    // The log is a member of the fixture and dies with it, so the global pointer is detached
    // first.
    void TearDown() override { gScriptLog = nullptr; }
    // Usable just for goals whose actions are all ScriptAction, because the cast is unchecked.
    // Tests with generic actions compare GetCurrentActionNameText instead.
    std::string Current(const AIGoal& g) const
    {
        const AIAction* a = g.GetCurrentAction();
        return a != nullptr ? static_cast<const ScriptAction*>(a)->label : "-";
    }
    // Flattens the log to one string, for example "IsFinished A, CanRun B, Update A", so a table
    // row can hold a whole think as a literal. An empty log gives an empty string.
    std::string Joined() const
    {
        std::string s;
        for (const std::string& l : log)
            s += (s.empty() ? "" : ", ") + l;
        return s;
    }
    // Registers the scripted action with the action factory, which AddAction consults by name.
    AIAction::Factory::Prototype scriptPrototype{"AIGoalTestScript", &MakeScriptAction};
    std::vector<std::string> log;
};

// ---- the choice rule's cases ----

struct ChoiceCandidate {
    const char* name;
    float score;
    bool runnable;
    bool finished;
};
// One row of the table: the candidates in list order, which matters for ties and finished marks,
// the action to have running beforehand, and what each following think must log and leave current.
struct ChoiceCase {
    const char* what;
    std::vector<ChoiceCandidate> candidates;
    const char* current; // made current by a first think in which only it can run; null: none
    // Per think: the steps asked, in order, and the current action after it ("-" for none).
    std::vector<std::pair<const char*, const char*>> thinks;
};

// Each case first gets its starting action running, then applies the listed flags and compares
// every think with the expected steps. The flags stay constant between the thinks of a case, so a
// change in the second think comes from the goal's own state.
TEST_F(GoalFixture, ChoiceRuleCases)
{
    // Example for the tie case: with no current action the bar is 0. P (0.5) passes and raises it
    // to 0.5, Q (0.5) equals it and replaces P, R (0.25) fails. Begin is logged for Q alone,
    // because the whole list is examined before anything is begun or ended.
    const ChoiceCase cases[] = {
        {"equal scores alternate: Y replaces the running X, then X replaces Y",
         {{"X", 0.25f, true, false}, {"Y", 0.25f, true, false}},
         "X",
         {{"IsFinished X, CanRun Y, End X, Begin Y, Update Y", "Y"},
          {"IsFinished Y, CanRun X, End Y, Begin X, Update X", "X"}}},
        {"a finished current action is taken again first; the lower score after it is not",
         {{"A", 1.0f, true, true}, {"B", 0.5f, true, false}},
         "A",
         {{"IsFinished A, CanRun A, CanRun B, End A, Begin A, Update A", "A"}}},
        {"after a finished current action the first runnable candidate wins whatever its score",
         {{"B", 0.5f, true, false}, {"A", 1.0f, true, true}},
         "A",
         {{"IsFinished A, CanRun B, End A, Begin B, Update B", "B"}}},
        {"no current action and only negative scores: nothing is chosen",
         {{"N", -0.5f, true, false}, {"M", -1.0f, true, false}},
         nullptr,
         {{"CanRun N, CanRun M", "-"}, {"CanRun N, CanRun M", "-"}}},
        {"no current action: a score of 0 is enough",
         {{"N", -0.5f, true, false}, {"Z", 0.0f, true, false}},
         nullptr,
         {{"CanRun N, CanRun Z, Begin Z, Update Z", "Z"}}},
        {"ties go to the later candidate",
         {{"P", 0.5f, true, false}, {"Q", 0.5f, true, false}, {"R", 0.25f, true, false}},
         nullptr,
         {{"CanRun P, CanRun Q, CanRun R, Begin Q, Update Q", "Q"}}},
        {"a running action keeps running against a lower score",
         {{"A", 1.0f, true, false}, {"B", 0.5f, true, false}},
         "A",
         {{"IsFinished A, CanRun B, Update A", "A"}}},
        {"a running action is never asked CanRun; with no runnable candidate it stays",
         {{"A", 1.0f, false, false}, {"B", 2.0f, false, false}},
         "A",
         {{"IsFinished A, CanRun B, Update A", "A"}}},
        {"a finished current action stays when nothing can run, without End or Begin",
         {{"A", 1.0f, false, true}, {"B", 0.5f, false, false}},
         "A",
         {{"IsFinished A, CanRun A, CanRun B, Update A", "A"}}},
        {"after the finished mark is used a higher score still takes over",
         {{"A", 1.0f, true, true}, {"B", 2.0f, true, false}},
         "A",
         {{"IsFinished A, CanRun A, CanRun B, End A, Begin B, Update B", "B"}}},
        {"a finished current action is skipped once an earlier candidate was taken",
         {{"B", 0.5f, true, false}, {"A", 1.0f, true, true}, {"C", 0.5f, true, false}},
         "A",
         {{"IsFinished A, CanRun B, CanRun C, End A, Begin C, Update C", "C"}}},
        {"an empty goal does nothing", {}, nullptr, {{"", "-"}}},
    };
    for (const ChoiceCase& c : cases) {
        SCOPED_TRACE(c.what);
        // A null owner is enough here, since neither the scripted actions nor the choice rule
        // touch a vehicle.
        AIGoalParams params{nullptr};
        ScriptGoal goal(&params);
        std::vector<ScriptAction*> actions;
        for (const ChoiceCandidate& k : c.candidates)
            actions.push_back(goal.Add(k.name, k.score));
        ASSERT_EQ(goal.GetActionCount(), int(c.candidates.size()));
        // This preparatory think also runs through the choice rule from a bar of 0, so the action
        // named as current needs a score of at least 0 to be taken.
        if (c.current != nullptr) {
            for (ScriptAction* a : actions)
                a->runnable = a->label == c.current;
            goal.Update(0.1f);
            ASSERT_EQ(Current(goal), c.current);
        }
        // The case's flags are applied only after the preparatory think. Set earlier, they could
        // let another candidate win it, or mark the starting action finished too soon.
        for (size_t i = 0; i < actions.size(); ++i) {
            actions[i]->runnable = c.candidates[i].runnable;
            actions[i]->finished = c.candidates[i].finished;
        }
        for (const auto& [steps, current] : c.thinks) {
            // Drops the steps of the preparatory or previous think, so each row entry describes
            // exactly one think.
            log.clear();
            goal.Update(0.1f);
            EXPECT_EQ(Joined(), steps);
            EXPECT_EQ(Current(goal), current);
        }
    }
}

// The decisive check: random candidate lists with random scores, run conditions and finished
// marks over many thinks, against a plain model of the rule.
TEST_F(GoalFixture, ChoiceRuleMatchesPlainModelOverRandomThinks)
{
    // The seed is fixed and the generator's sequence is defined by the standard. Taking remainders
    // instead of using the library distributions, whose results may differ between
    // implementations, keeps a failing round reproducible.
    std::mt19937 random(20261219u);
    // Few distinct values on purpose of the comparison: ties become frequent, and with seven
    // candidates over six scores at least two must tie. The negative value exercises the bar of 0.
    const float scores[] = {-0.5f, 0.0f, 0.25f, 0.5f, 1.0f, 2.0f};
    const char* names[] = {"a", "b", "c", "d", "e", "f", "g"};
    // Counts how often the model begins an action, so the test can show at its end that the random
    // input really caused choices.
    int changes = 0;
    for (int round = 0; round < 300; ++round) {
        AIGoalParams params{nullptr};
        ScriptGoal goal(&params);
        // Gives 1 to 7 candidates. The upper limit has to match the number of entries in names,
        // which is indexed by candidate.
        const int n = 1 + int(random() % 7);
        std::vector<ScriptAction*> actions;
        std::vector<float> score;
        for (int i = 0; i < n; ++i) {
            score.push_back(scores[random() % 6]);
            actions.push_back(goal.Add(names[i], score.back()));
        }
        // Index of the model's current action, -1 for none. It lives outside the think loop
        // because each think's bar depends on the choice made in an earlier one.
        int current = -1;
        for (int think = 0; think < 60; ++think) {
            std::vector<bool> run(n), fin(n);
            for (int i = 0; i < n; ++i) {
                // Runnable two times in three and finished one time in four, drawn anew each
                // think. That mixes kept, replaced and restarted actions, and thinks where nothing
                // can run.
                run[i] = random() % 3 != 0;
                fin[i] = random() % 4 == 0;
                actions[i]->runnable = run[i];
                actions[i]->finished = fin[i];
            }
            // The model.
            std::vector<std::string> expected;
            bool finished = false;
            // The bar with no current action, which is why negative scores are refused then. With
            // a current action the bar is its score, and that can be negative: a finished action
            // may be replaced by one scoring -0.5, so the next think starts from -0.5.
            float best = 0.0f;
            if (current >= 0) {
                expected.push_back(std::string("IsFinished ") + names[current]);
                finished = fin[current];
                best = score[current];
            }
            int chosen = -1;
            for (int i = 0; i < n; ++i) {
                // A current action that still runs is passed over without being asked CanRun. The
                // same test skips a finished one when an earlier candidate has already used up the
                // mark, since finished is false by then.
                if (i == current && !finished)
                    continue;
                // Logged before the run flag is looked at and whatever the score, because the goal
                // asks every candidate it does not skip, even one that could not win.
                expected.push_back(std::string("CanRun ") + names[i]);
                if (!run[i])
                    continue;
                // The finished mark admits a runnable candidate at any score. Otherwise the score
                // must reach the bar, and using >= instead of > is what sends ties to the later
                // candidate.
                if (finished || score[i] >= best) {
                    chosen = i;
                    best = score[i];
                    // The mark counts once. From here on later candidates compete against the
                    // score just taken: after A (1.0) finishes and B (0.5) is accepted, a C of
                    // 0.25 is refused and a C of 0.5 wins.
                    finished = false;
                }
            }
            // Holds also when the chosen action is the current one, which happens for a finished
            // action taken again. It then gets End followed by Begin like any other change.
            if (chosen >= 0) {
                if (current >= 0)
                    expected.push_back(std::string("End ") + names[current]);
                // Changed only after the End entry was written, which needs the old index, and
                // before the Begin entry, which needs the new one.
                current = chosen;
                expected.push_back(std::string("Begin ") + names[current]);
                ++changes;
            }
            // Runs in the same think as Begin for a new action, and also for a finished one that
            // stays because nothing else could run.
            if (current >= 0)
                expected.push_back(std::string("Update ") + names[current]);

            log.clear();
            goal.Update(0.05f);
            // Stops at the first difference, because the model and the goal would hold different
            // current actions afterwards and every later mismatch would be noise.
            ASSERT_EQ(log, expected) << "round " << round << " think " << think;
            ASSERT_EQ(goal.GetCurrentAction(), current >= 0 ? actions[current] : nullptr);
        }
    }
    // Out of at most 18000 thinks (300 rounds of 60), more than 1000 must begin an action. Without
    // this, agreement over thinks that chose nothing would pass as well.
    EXPECT_GT(changes, 1000);
}

// ---- the goal's list and names ----

TEST_F(GoalFixture, UnknownActionNamesAddNothing)
{
    AIGoalParams params{nullptr};
    ScriptGoal goal(&params);
    EXPECT_EQ(goal.AddAction("AIActionNoSuchThing"), nullptr);
    // An empty name is refused in the same way as an unregistered one: null is returned and the
    // list does not grow.
    EXPECT_EQ(goal.AddAction(""), nullptr);
    EXPECT_EQ(goal.GetActionCount(), 0);
    goal.Update(0.1f);
    EXPECT_EQ(goal.GetCurrentAction(), nullptr);
    // Preset to a nonzero value, so the 0 expected below proves that the call writes the key even
    // when there is no current action.
    uint32_t key = 123;
    goal.GetCurrentActionName(&key);
    EXPECT_EQ(key, 0u);
    EXPECT_STREQ(goal.GetCurrentActionNameText(), "");
}

TEST_F(GoalFixture, NamesKeysListOrderAndNotifications)
{
    AIGoalParams params{nullptr};
    ScriptGoal goal(&params);
    uint32_t key = 0;
    goal.GetName(&key);
    // The key is the hash of the name given to the AIGoal constructor, the same hash the factories
    // are asked with.
    EXPECT_EQ(key, UCrc32::HashString("AIGoalTestScripted"));
    EXPECT_STREQ(goal.GetNameText(), "AIGoalTestScripted");
    EXPECT_FALSE(goal.GetFlag());
    ScriptAction* a = goal.Add("A", 0.5f);
    ScriptAction* b = goal.Add("B", 0.5f);
    ScriptAction* c = goal.Add("C", 0.5f);
    EXPECT_EQ(goal.GetAction(0), a);
    EXPECT_EQ(goal.GetAction(1), b);
    EXPECT_EQ(goal.GetAction(2), c);
    // One past the last index returns null, so callers can detect the end of the list.
    EXPECT_EQ(goal.GetAction(3), nullptr);
    // Sent before any think, so there is no current action yet. The notification reaches all
    // three, in list order, which lets waiting actions refresh what they have looked up.
    goal.NotifyAll(42);
    EXPECT_EQ(Joined(), "Notify 42 A, Notify 42 B, Notify 42 C");

    // Only B may run, so the think has one possible result. The reported name is the one the
    // action was registered under, not the label.
    b->runnable = true;
    goal.Update(0.1f);
    goal.GetCurrentActionName(&key);
    EXPECT_EQ(key, UCrc32::HashString("AIGoalTestScript"));
    EXPECT_STREQ(goal.GetCurrentActionNameText(), "AIGoalTestScript");
    EXPECT_FLOAT_EQ(b->GetScore(), 0.5f);
}

// Deletion is not a regular finish: an action removed this way gets no End call, so anything it
// must undo at the end of its run has to be handled elsewhere.
TEST_F(GoalFixture, ClearingAndDestroyingDeleteActionsWithoutEndingTheCurrentOne)
{
    AIGoalParams params{nullptr};
    // Held by pointer so the test can destroy the goal at a chosen moment and look at the log and
    // the counter afterwards.
    auto goal = std::make_unique<ScriptGoal>(&params);
    goal->Add("A", 1.0f)->runnable = true;
    goal->Add("B", 0.5f);
    goal->Update(0.1f);
    // Removes the Begin and Update of A, so any entry found after ClearActions was caused by the
    // clearing.
    log.clear();
    goal->ClearActions();
    EXPECT_EQ(Joined(), "");
    EXPECT_EQ(gScriptDestroyed, 2);
    EXPECT_EQ(goal->GetActionCount(), 0);
    EXPECT_EQ(goal->GetCurrentAction(), nullptr);

    // Rebuilt, current again, destroyed: no End either.
    goal->Add("C", 0.0f)->runnable = true;
    // C has score 0, which is enough only because clearing also dropped the current action. Had
    // the bar stayed at A's 1.0, C would not be chosen.
    goal->Update(0.1f);
    EXPECT_EQ(Current(*goal), "C");
    log.clear();
    goal.reset();
    EXPECT_EQ(Joined(), "");
    // The counter runs on through the test: A and B from the clearing, then C from the
    // destruction.
    EXPECT_EQ(gScriptDestroyed, 3);
}

// The goal made by the factory already contains its single action, unlike the goals above that are
// filled by hand. That action becomes current in the first think, not at creation.
TEST_F(GoalFixture, NothingGoalRunsTheNothingActionFromTheFirstThink)
{
    // Declared before the goal, so it is destroyed after it. The action hands out pointers to this
    // car's vehicle and AI.
    Car car;
    AIGoalParams params{&car.simable};
    std::unique_ptr<AIGoal> goal(AIGoal::Factory::CreateInstance(UCrc32::HashString("AIGoalNone"), &params));
    ASSERT_NE(goal, nullptr);
    uint32_t key = 0;
    goal->GetName(&key);
    EXPECT_EQ(key, UCrc32::HashString("AIGoalNone"));
    ASSERT_EQ(goal->GetActionCount(), 1);
    EXPECT_EQ(goal->GetCurrentAction(), nullptr);
    goal->Update(0.1f);
    AIAction* none = goal->GetCurrentAction();
    ASSERT_NE(none, nullptr);
    EXPECT_STREQ(goal->GetCurrentActionNameText(), "AIActionNone");
    EXPECT_FLOAT_EQ(none->GetScore(), 0.0f);
    EXPECT_EQ(none->GetVehicle(), &car.vehicle);
    EXPECT_EQ(none->GetVehicleAI(), &car.ai);
    for (int i = 0; i < 5; ++i)
        goal->Update(0.1f);
    EXPECT_EQ(goal->GetCurrentAction(), none);
    // The nothing action asks for neither steering nor throttle, so the drive flags stay clear.
    EXPECT_EQ(car.ai.driveFlags, 0u);
}

// ---- the generic actions ----

std::unique_ptr<AIAction> MakeGenericOn(Car* car, const char* name)
{
    // A null car yields an action without an owner, which is how the ownerless test gets its
    // actions. The parameter block lives only until this function returns.
    AIActionParams params{car != nullptr ? &car->simable : nullptr};
    return std::unique_ptr<AIAction>(AIAction::Factory::CreateInstance(UCrc32::HashString(name), &params));
}

TEST(AIGenericActions, RegisteredUnderTheirNamesWithTheirScores)
{
    // A score of 0 is enough to displace a running nothing action, because a tie goes to the
    // challenger. The actions scoring 1.0 also hold their place against it until they finish.
    const struct {
        const char* name;
        float score;
    } expected[] = {{"AIActionNone", 0.0f},       {"AIActionStage", 0.25f},   {"AIActionGetUnstuck", 1.0f},
                    {"AIActionAirborne", 0.0f},   {"AIActionStunned", 1.0f}, {"AIActionTooDamaged", 1.0f}};
    Car car;
    for (const auto& e : expected) {
        SCOPED_TRACE(e.name);
        std::unique_ptr<AIAction> a = MakeGenericOn(&car, e.name);
        ASSERT_NE(a, nullptr);
        EXPECT_FLOAT_EQ(a->GetScore(), e.score);
        uint32_t key = 0;
        a->GetName(&key);
        EXPECT_EQ(key, UCrc32::HashString(e.name));
        EXPECT_STREQ(a->GetNameText(), e.name);
        EXPECT_FALSE(a->GetFlag());
        EXPECT_FALSE(a->OnTask(0, 0.1f));
        EXPECT_FALSE(a->OnService(nullptr, nullptr));
    }
}

// The actions must tolerate an owner that is missing altogether: the steps are called directly, in
// the order a goal would use, and it is enough that they return.
TEST(AIGenericActions, WithoutAnOwnerNothingRunsOrFaults)
{
    for (const char* name : {"AIActionStage", "AIActionGetUnstuck", "AIActionAirborne", "AIActionStunned",
                             "AIActionTooDamaged"}) {
        SCOPED_TRACE(name);
        std::unique_ptr<AIAction> a = MakeGenericOn(nullptr, name);
        ASSERT_NE(a, nullptr);
        EXPECT_EQ(a->GetVehicle(), nullptr);
        EXPECT_EQ(a->GetVehicleAI(), nullptr);
        // Four calls of 0.5 s add up to 2 s, past the 1.5 s after which an ordinary car counts as
        // stuck, so elapsed time alone must not make an ownerless action runnable.
        for (int i = 0; i < 4; ++i)
            EXPECT_FALSE(a->CanRun(0.5f));
        a->Begin(0.1f);
        a->Update(0.1f);
        a->End(0.1f);
        // This mechanic makes the unstuck action look its input up again, so the lookup too has to
        // cope without an owner.
        a->Notify(GetBehaviorMechanics().ai);
    }
}

// ---- AIActionGetUnstuck ----

struct UnstuckCase {
    const char* what;
    bool pursuit;
    const char* goal;
    float targetDistance; // from the car along x (with a pursuit); 0: no target
    float raceTime;       // below 0: no race status
    float gas;
    float step; // metres moved per think
    int runnableAt; // the think (from 1) at which it becomes runnable; 0: never in 20 thinks
};

// With 0.1 m a think the car has moved 0.5 m when the sixth think reads 1.5 s, well under 3 m.
// With 0.75 m it is 3 m away at the fifth think, at 1.25 s, so the measurement starts over before
// it can reach the limit. Both step sizes in seconds and the 0.75 m are exact in binary, so the
// sums hit their limits exactly.
TEST(AIActionGetUnstuck, DetectsAPushingCarThatDoesNotMove)
{
    // Thinks of 0.25 s: the stuck time reads 0.25 at the first measuring think and 1.5 at the
    // sixth, 3.0 at the twelfth.
    const UnstuckCase cases[] = {
        {"outside a pursuit: 1.5 s", false, nullptr, 0.0f, -1.0f, 0.6f, 0.1f, 6},
        {"in a pursuit: 3.0 s", true, nullptr, 0.0f, -1.0f, 0.6f, 0.1f, 12},
        {"in a pursuit far from the target: 3.0 s", true, nullptr, 40.0f, -1.0f, 0.6f, 0.1f, 12},
        {"in a pursuit within 15 m of the target: never", true, nullptr, 14.0f, -1.0f, 0.6f, 0.1f, 0},
        {"investigating: 3.0 s", false, "AIGoalInvestigate", 0.0f, -1.0f, 0.6f, 0.1f, 12},
        {"another goal: 1.5 s", false, "AIGoalPatrol", 0.0f, -1.0f, 0.6f, 0.1f, 6},
        {"in a race past 2.5 s: 1.5 s", false, nullptr, 0.0f, 2.5f, 0.6f, 0.1f, 6},
        {"in the first 2.5 s of a race: never", false, nullptr, 0.0f, 2.4f, 0.6f, 0.0f, 0},
        {"without gas: never", false, nullptr, 0.0f, -1.0f, 0.4f, 0.0f, 0},
        {"moving 3 m or more in the measurement: never", false, nullptr, 0.0f, -1.0f, 0.6f, 0.75f, 0},
    };
    for (const UnstuckCase& c : cases) {
        SCOPED_TRACE(c.what);
        // Car, clock, pursuit and target are created anew for every case, so no stuck time or
        // reverse request carries over.
        Car car;
        RaceClock clock;
        clock.raceTime = c.raceTime;
        RaceGameplay gameplay;
        // A null race stands for no race status. The clock does not advance during a case, so a
        // race time of 2.4 s keeps the detection off for all 20 thinks.
        gameplay.race = c.raceTime >= 0.0f ? &clock : nullptr;
        // Declared after the gameplay object it points to, and therefore removed before that
        // object goes away.
        ScopedSeam<IGameplay> seam(&gameplay);
        Pursuit pursuit;
        AITarget target(&car.simable);
        if (c.pursuit)
            car.ai.pursuit = &pursuit;
        if (c.targetDistance > 0.0f) {
            target.SetTargetPosition(bVector3{c.targetDistance, 0.0f, 0.0f});
            car.ai.target = &target;
        }
        if (c.goal != nullptr)
            car.ai.goalKey = UCrc32::HashString(c.goal);
        car.input.gas = c.gas;
        std::unique_ptr<AIAction> a = MakeGenericOn(&car, "AIActionGetUnstuck");
        auto* unstuck = static_cast<AIActionGetUnstuck*>(a.get());
        int at = 0;
        // Ends at the first agreement, because CanRun has side effects then, and a further call
        // would disturb the counts checked below.
        for (int think = 1; think <= 20 && at == 0; ++think) {
            if (unstuck->CanRun(0.25f))
                at = think;
            // The target moves with the car, so only its distance counts.
            car.body.position.x += c.step;
            if (c.targetDistance > 0.0f)
                target.SetTargetPosition(bVector3{car.body.position.x + c.targetDistance, 0.0f, 0.0f});
        }
        EXPECT_EQ(at, c.runnableAt);
        if (c.runnableAt != 0) {
            // No Begin or Update was called, so these effects come from CanRun itself: it requests
            // a reverse of 2 s, resets with mode 0 and clears the stuck time. Asking CanRun of
            // this action is therefore not a mere query.
            EXPECT_EQ(car.ai.reverseRequests, 1);
            EXPECT_FLOAT_EQ(car.ai.reverseTime, 2.0f);
            EXPECT_EQ(car.ai.lastResetMode, 0);
            EXPECT_FLOAT_EQ(unstuck->GetStuckTime(), 0.0f);
        } else {
            EXPECT_EQ(car.ai.reverseRequests, 0);
        }
    }
}

TEST(AIActionGetUnstuck, HeldOrReversingCarsAreNotStuckAndTheMeasurementRestarts)
{
    Car car;
    car.input.gas = 1.0f;
    std::unique_ptr<AIAction> a = MakeGenericOn(&car, "AIActionGetUnstuck");
    auto* unstuck = static_cast<AIActionGetUnstuck*>(a.get());
    EXPECT_FALSE(unstuck->CanRun(0.25f));
    EXPECT_FLOAT_EQ(unstuck->GetStuckTime(), 0.25f);
    EXPECT_FALSE(unstuck->CanRun(0.25f));
    EXPECT_FLOAT_EQ(unstuck->GetStuckTime(), 0.5f);
    // Held: a new measurement from here.
    car.vehicle.held = true;
    // This place is about 2.24 m from the start, less than the 3 m that would restart the
    // measurement by distance. The restart seen below is thus owed to the held state.
    car.body.position = bVector3{1.0f, 0.0f, 2.0f};
    EXPECT_FALSE(unstuck->CanRun(0.25f));
    // Counting on would give 0.75. The 0.25 shows that the measurement began again with this
    // think.
    EXPECT_FLOAT_EQ(unstuck->GetStuckTime(), 0.25f);
    EXPECT_FLOAT_EQ(unstuck->GetLastPosition().z, 2.0f);
    car.vehicle.held = false;
    // Reversing already: not asked to detect at all (the time stays).
    car.ai.reverseTime = 1.0f;
    // The car still pushes and is no longer held, so the running reverse time is the only reason
    // left for the refusal.
    EXPECT_FALSE(unstuck->CanRun(0.25f));
    EXPECT_FLOAT_EQ(unstuck->GetStuckTime(), 0.25f);
}

TEST(AIActionGetUnstuck, ReversesUntilTheReverseTimeRunsOut)
{
    Car car;
    WRoadNav nav;
    car.input.gas = 1.0f;
    AIGoalParams params{&car.simable};
    // A plain AIGoal filled by hand. The nothing action goes in first, which decides who takes
    // over when the unstuck action finishes.
    AIGoal goal(&params, "AIGoalTestUnstuck");
    ASSERT_NE(goal.AddAction("AIActionNone"), nullptr);
    ASSERT_NE(goal.AddAction("AIActionGetUnstuck"), nullptr);
    int begunAt = 0;
    for (int think = 1; think <= 8 && begunAt == 0; ++think) {
        // Cleared before each think, so the flags checked after the loop are those requested in
        // the think that began the reversal.
        car.ai.ClearDriveFlags();
        goal.Update(0.25f);
        if (std::string(goal.GetCurrentActionNameText()) == "AIActionGetUnstuck")
            begunAt = think;
    }
    // Both candidates are asked from the first think on, so the stuck time grows while the nothing
    // action runs: six thinks of 0.25 s make 1.5 s.
    EXPECT_EQ(begunAt, 6);
    EXPECT_FLOAT_EQ(car.ai.desiredSpeed, 15.0f);
    // 3 is steering (1) plus throttle (2).
    EXPECT_EQ(car.ai.driveFlags, 3u);
    // Still reversing: stays. Without a drive-to navigator, its end resets nothing.
    goal.Update(0.25f);
    EXPECT_STREQ(goal.GetCurrentActionNameText(), "AIActionGetUnstuck");
    // The detection has already reset the drive-to navigation, so the test compares with this
    // count and not with zero.
    const int resets = car.ai.resets;
    car.ai.reverseTime = 0.0f;
    // With the reverse time at 0 the unstuck action reports finished. The nothing action is first
    // in the list, so it is taken despite its score of 0, which uses up the mark, and the unstuck
    // action is then skipped.
    goal.Update(0.25f);
    EXPECT_STREQ(goal.GetCurrentActionNameText(), "AIActionNone");
    EXPECT_EQ(car.ai.resets, resets);

    // With a navigator the end re-places it in mode 2.
    car.ai.nav = &nav;
    // Index 1, because it was added second. End is called on it directly, since it is no longer
    // the current action.
    AIAction* unstuck = goal.GetAction(1);
    unstuck->End(0.25f);
    EXPECT_EQ(car.ai.resets, resets + 1);
    EXPECT_EQ(car.ai.lastResetMode, 2);
}

TEST(AIActionGetUnstuck, LooksTheInputUpAgainWhenTheAIBehaviourChanges)
{
    Car car;
    car.input.gas = 1.0f;
    std::unique_ptr<AIAction> a = MakeGenericOn(&car, "AIActionGetUnstuck");
    // This think measures with the first input and brings the stuck time to 0.25.
    EXPECT_FALSE(a->CanRun(0.25f));
    Input& fresh = car.ReplaceInput();
    // Below the gas that counts as pushing; the table above has 0.4 as too little and 0.6 as
    // enough.
    fresh.gas = 0.2f;
    a->Notify(GetBehaviorMechanics().suspension); // not its mechanic
    a->Notify(GetBehaviorMechanics().ai);
    EXPECT_FALSE(a->CanRun(0.25f));
    // A car that does not push has its time cleared. Had the action kept reading the first input
    // with full gas, the time would be 0.5.
    EXPECT_FLOAT_EQ(static_cast<AIActionGetUnstuck*>(a.get())->GetStuckTime(), 0.0f);
}

// ---- AIActionAirborne ----

TEST(AIActionAirborne, TheAirTimeAddsUpOverEveryJumpAndIsNeverReset)
{
    Car car;
    std::unique_ptr<AIAction> a = MakeGenericOn(&car, "AIActionAirborne");
    auto* air = static_cast<AIActionAirborne*>(a.get());
    // First jump: the first airborne evaluation only notes it; then 0.25 s a think until the time
    // exceeds 1.5 s (1.75 s, at the eighth think in the air).
    car.chassis.wheelsOnGround = 0;
    int at = 0;
    for (int think = 1; think <= 12 && at == 0; ++think)
        if (air->CanRun(0.25f))
            at = think;
    // The first evaluation adds nothing, and the next seven add 7 x 0.25 = 1.75. At the seventh
    // think the time is exactly 1.5, which is not enough because the limit must be exceeded.
    EXPECT_EQ(at, 8);
    EXPECT_FLOAT_EQ(air->GetAirborneTime(), 1.75f);
    EXPECT_FALSE(air->IsFinished());

    // Running: the controls let go; landing finishes it.
    car.input.gas = car.input.brake = car.input.steering = car.input.handBrake = 0.7f;
    // The controls were set to 0.7 beforehand, so the zeros below are written by this Update.
    air->Update(0.25f);
    EXPECT_FLOAT_EQ(car.input.gas, 0.0f);
    EXPECT_FLOAT_EQ(car.input.brake, 0.0f);
    EXPECT_FLOAT_EQ(car.input.steering, 0.0f);
    EXPECT_FLOAT_EQ(car.input.handBrake, 0.0f);
    EXPECT_EQ(car.ai.driveFlags, 0u);
    car.chassis.wheelsOnGround = 2;
    // Landing is noticed in Update, so IsFinished changes only after it ran. Two wheels on the
    // ground suffice.
    air->Update(0.25f);
    EXPECT_TRUE(air->IsFinished());

    // On the ground nothing; a later jump is runnable at its second evaluation in the air.
    for (int i = 0; i < 4; ++i)
        EXPECT_FALSE(air->CanRun(0.25f));
    car.chassis.wheelsOnGround = 0;
    // The time is already 1.75, above the limit, yet the first evaluation of a new jump refuses.
    // It only notes the take-off, so a car in its second jump still needs two evaluations.
    EXPECT_FALSE(air->CanRun(0.25f));
    EXPECT_TRUE(air->CanRun(0.25f));
    EXPECT_FLOAT_EQ(air->GetAirborneTime(), 2.0f);
}

TEST(AIActionAirborne, SimplePhysicsAndBodiesOutOfTheWorldAreNeverAirborne)
{
    Car car;
    std::unique_ptr<AIAction> a = MakeGenericOn(&car, "AIActionAirborne");
    auto* air = static_cast<AIActionAirborne*>(a.get());
    car.chassis.wheelsOnGround = 0;
    car.ai.simplePhysics = true;
    // Ten calls of 0.5 s make 5 s, far beyond the 1.5 s limit, so only the physics mode can
    // explain the refusals.
    for (int i = 0; i < 10; ++i)
        EXPECT_FALSE(air->CanRun(0.5f));
    EXPECT_FALSE(air->IsAirborne());
    EXPECT_FLOAT_EQ(air->GetAirborneTime(), 0.0f);
    // Full physics is restored, which leaves the body's absence from the world as the single
    // reason in the second half.
    car.ai.simplePhysics = false;
    car.collision.inWorld = false;
    for (int i = 0; i < 10; ++i)
        EXPECT_FALSE(air->CanRun(0.5f));
    EXPECT_FLOAT_EQ(air->GetAirborneTime(), 0.0f);
}

TEST(AIActionAirborne, LooksTheChassisUpAgainWhenTheSuspensionChanges)
{
    Car car;
    std::unique_ptr<AIAction> a = MakeGenericOn(&car, "AIActionAirborne");
    auto* air = static_cast<AIActionAirborne*>(a.get());
    Chassis& fresh = car.ReplaceChassis();
    fresh.wheelsOnGround = 0;
    air->Notify(GetBehaviorMechanics().suspension);
    // The first evaluation in the air returns false in any case, so IsAirborne is what shows that
    // the new chassis is being read.
    EXPECT_FALSE(air->CanRun(0.25f));
    EXPECT_TRUE(air->IsAirborne());
}

// ---- AIActionStage ----

TEST(AIActionStage, AnUnheldCarThatWasNeverBegunDoesNotStage)
{
    Car car;
    std::unique_ptr<AIAction> a = MakeGenericOn(&car, "AIActionStage");
    // Neither held nor given a rolling time by Begin, the action has nothing to do: it refuses to
    // run and counts as finished.
    EXPECT_FALSE(a->CanRun(0.1f));
    EXPECT_TRUE(a->IsFinished());
    car.vehicle.held = true;
    EXPECT_TRUE(a->CanRun(0.1f));
}

TEST(AIActionStage, RevsWhileHeldAndCreepsAwayAfterTheRelease)
{
    Car car;
    WRoadNav nav;
    car.ai.nav = &nav;
    car.vehicle.held = true;
    std::unique_ptr<AIAction> a = MakeGenericOn(&car, "AIActionStage");
    auto* stage = static_cast<AIActionStage*>(a.get());

    // The rev pattern is four draws of the global stream.
    bSetRandomSeed(0xC0FFEEu);
    // Works on a copy of the seed. The draws below advance the copy and leave the global stream at
    // its start, where Begin then picks up the same four numbers.
    uint32_t seed = bGetRandomSeed();
    float level = bRandomFloatWithSeed(1.0f, &seed);
    // The order of the draws is part of the check: level, delay, rise rate, then the value shared
    // by frequency and depth. Swapping two of them would compare the wrong numbers.
    const float delay = bRandomFloatWithSeed(3.0f, &seed);
    float rise = 3.0f * bRandomFloatWithSeed(1.0f, &seed);
    // One draw sets two things in opposite directions: 0 gives frequency 3.0 with depth 0.5, and 1
    // gives frequency 0.5 with depth 1.0.
    const float d = bRandomFloatWithSeed(1.0f, &seed);
    level = level < 0.3f ? 0.0f : level;
    // The cut comes after scaling by 3, so draws below 0.2 mean no rise.
    rise = rise < 0.6f ? 0.0f : rise;
    stage->Begin(0.1f);
    EXPECT_FLOAT_EQ(stage->GetRevLevel(), level);
    EXPECT_FLOAT_EQ(stage->GetRevDelay(), delay);
    EXPECT_FLOAT_EQ(stage->GetRevRiseRate(), rise);
    EXPECT_FLOAT_EQ(stage->GetRevFrequency(), 3.0f - 2.5f * d);
    EXPECT_FLOAT_EQ(stage->GetRevDepth(), 0.5f + 0.5f * d);
    EXPECT_FLOAT_EQ(stage->GetRevPhase(), 0.0f);
    EXPECT_FLOAT_EQ(stage->GetRollingTime(), 0.1f);
    EXPECT_FLOAT_EQ(stage->GetRollingLimit(), 1.5f);
    EXPECT_EQ(nav.GetNavMode(), kNavHeading);
    EXPECT_TRUE(nav.IsCookieTrailOn());
    EXPECT_TRUE(nav.IsStaging());
    EXPECT_EQ(car.ai.lastResetMode, 2);
    EXPECT_FLOAT_EQ(car.ai.avoidRadius, 30.0f);

    // Held: the engine waits out the delay, then revs: gas in [0, 1], no brakes; the steering is
    // requested, the throttle is not.
    car.input.gas = -1.0f;
    // The gas was set to -1, a value outside the range the revving writes, so it serves as a mark
    // for "not touched yet".
    car.input.brake = car.input.handBrake = 0.5f;
    float waited = 0.0f;
    // Stops before the update that would use up the delay. With a delay of 1.05 s it makes ten
    // updates and leaves the eleventh to the next loop; with 0.1 s or less it does not run.
    while (waited + 0.1f < delay) {
        car.ai.ClearDriveFlags();
        stage->Update(0.1f);
        waited += 0.1f;
        ASSERT_FLOAT_EQ(car.input.gas, -1.0f);
        ASSERT_EQ(car.ai.driveFlags, 1u);
    }
    bool revved = false;
    // Four seconds of updates, which uses up the small rest of the delay and leaves time for
    // revving. The range checks stop the test at the first value outside.
    for (int i = 0; i < 40; ++i) {
        stage->Update(0.1f);
        revved = revved || car.input.gas > 0.0f;
        ASSERT_GE(car.input.gas, 0.0f);
        ASSERT_LE(car.input.gas, 1.0f);
        ASSERT_GE(stage->GetRevPhase(), 0.0f);
        ASSERT_LT(stage->GetRevPhase(), 1.0f);
    }
    EXPECT_FLOAT_EQ(stage->GetRevDelay(), 0.0f);
    EXPECT_FLOAT_EQ(car.input.brake, 0.0f);
    EXPECT_FLOAT_EQ(car.input.handBrake, 0.0f);
    // When both the level and the rise rate were cut to 0 the engine stays quiet, so gas is
    // expected only if one of them survived.
    EXPECT_EQ(revved, level > 0.0f || rise > 0.0f);
    // Time spent held does not use up the rolling time; it starts to run with the release.
    EXPECT_FLOAT_EQ(stage->GetRollingTime(), 0.1f);

    // Released: half the rolling time gone gives the speed half way from 7 to 15 mph; then the
    // rolling time is spent, the action is finished and asks 30 mph.
    car.vehicle.held = false;
    car.ai.ClearDriveFlags();
    stage->Update(0.05f);
    // Half of 0.1 s is gone, so the speed is the midpoint: (3.12921 + 6.70545) / 2, about 4.917
    // m/s.
    EXPECT_FLOAT_EQ(car.ai.desiredSpeed, 3.12921f + (6.70545f - 3.12921f) * 0.5f);
    EXPECT_EQ(car.ai.driveFlags, 3u);
    EXPECT_FALSE(stage->IsFinished());
    // Rolling time is left, so the action stays runnable although the car is no longer held.
    EXPECT_TRUE(stage->CanRun(0.05f));
    stage->Update(0.05f);
    EXPECT_FLOAT_EQ(car.ai.desiredSpeed, 13.4109f);
    EXPECT_TRUE(stage->IsFinished());
    // The limit dropped from 1.5 by the 0.1 s since the release. The seconds spent held did not
    // count.
    EXPECT_FLOAT_EQ(stage->GetRollingLimit(), 1.4f);

    stage->End(0.05f);
    EXPECT_FALSE(nav.IsStaging());
    EXPECT_FLOAT_EQ(stage->GetRollingTime(), 0.0f);
    EXPECT_FLOAT_EQ(stage->GetRollingLimit(), 0.0f);
    // End clears both times, so a released car cannot stage again without another Begin.
    EXPECT_FALSE(stage->CanRun(0.05f));
}

// ---- AIActionStunned ----

TEST(AIActionStunned, CoastsWhileTheStunTimeRuns)
{
    Car car;
    std::unique_ptr<AIAction> a = MakeGenericOn(&car, "AIActionStunned");
    EXPECT_FALSE(a->CanRun(0.1f));
    EXPECT_TRUE(a->IsFinished());
    car.ai.stunTime = 0.5f;
    EXPECT_TRUE(a->CanRun(0.1f));
    a->Begin(0.1f);
    // An assertion, because the two recorded entries are read by index next. Their order, 3 and
    // then 0, is checked as well.
    ASSERT_EQ(car.rb.count, 2);
    EXPECT_EQ(car.rb.sets[0], 3);
    EXPECT_EQ(car.rb.sets[1], 0);

    car.input.gas = car.input.handBrake = car.input.brake = 0.8f;
    a->Update(0.25f);
    // Update itself counts the stun time down: 0.5 - 0.25 = 0.25. The second update below takes it
    // to 0 and so finishes the action.
    EXPECT_FLOAT_EQ(car.ai.stunTime, 0.25f);
    EXPECT_FLOAT_EQ(car.input.gas, 0.0f);
    EXPECT_FLOAT_EQ(car.input.handBrake, 0.0f);
    EXPECT_FLOAT_EQ(car.input.brake, 0.8f); // full physics: the brake is left alone
    EXPECT_FALSE(a->IsFinished());
    car.ai.simplePhysics = true;
    a->Update(0.25f);
    // Simple physics brakes fully and asks for speed 0, while full physics changes neither the
    // brake nor stops the car by itself.
    EXPECT_FLOAT_EQ(car.input.brake, 1.0f);
    EXPECT_FLOAT_EQ(car.ai.desiredSpeed, 0.0f);
    EXPECT_TRUE(a->IsFinished());
    EXPECT_EQ(car.vehicle.deactivations, 0);
    a->End(0.1f);
    EXPECT_EQ(car.ai.goalSettings, 1);
}

TEST(AIActionStunned, ALongStunOutOfViewDeactivatesTheCar)
{
    // The stun time is compared after Update has reduced it: 600.2 - 0.25 = 599.95 is too short,
    // though it starts above 600. The other rows show that a long stun needs a hidden time above 5
    // s, and that a long hidden time alone does not suffice.
    const struct {
        float stun, hidden;
        int deactivations;
    } cases[] = {{700.0f, 6.0f, 1}, {700.0f, 5.0f, 0}, {600.2f, 6.0f, 0}, {599.0f, 100.0f, 0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.stun);
        Car car;
        std::unique_ptr<AIAction> a = MakeGenericOn(&car, "AIActionStunned");
        car.ai.stunTime = c.stun;
        car.vehicle.hiddenTime = c.hidden;
        a->Update(0.25f);
        EXPECT_EQ(car.vehicle.deactivations, c.deactivations);
    }
}

// ---- AIActionTooDamaged ----

TEST(AIActionTooDamaged, StopsAWreckAndHoldsIt)
{
    // Built with the flag because this test reads car.pursuitAI, which the other test of this
    // action does not use.
    Car car(true);
    std::unique_ptr<AIAction> a = MakeGenericOn(&car, "AIActionTooDamaged");
    EXPECT_FALSE(a->CanRun(0.1f));
    car.vehicle.destroyed = true;
    EXPECT_TRUE(a->CanRun(0.1f));
    // A destroyed car does not recover by itself, so the action does not report an end while the
    // wreck remains.
    EXPECT_FALSE(a->IsFinished());
    car.ai.position = bVector3{5.0f, 0.0f, 9.0f};
    // Begin takes the current position as the drive-to point with speed 0, and disengages the car
    // from its pursuit.
    a->Begin(0.1f);
    EXPECT_EQ(car.pursuitAI->disengages, 1);
    EXPECT_FLOAT_EQ(car.ai.driveToPoint.x, 5.0f);
    EXPECT_FLOAT_EQ(car.ai.driveToPoint.z, 9.0f);
    EXPECT_FLOAT_EQ(car.ai.desiredSpeed, 0.0f);

    // Full physics: the hold point follows the car; simple physics: the car is held there.
    car.ai.position = bVector3{6.0f, 0.0f, 9.0f};
    car.input.steering = car.input.gas = car.input.handBrake = 0.5f;
    a->Update(0.1f);
    EXPECT_FLOAT_EQ(static_cast<AIActionTooDamaged*>(a.get())->GetHoldPoint().x, 6.0f);
    EXPECT_FLOAT_EQ(car.input.steering, 0.0f);
    EXPECT_FLOAT_EQ(car.input.gas, 0.0f);
    EXPECT_FLOAT_EQ(car.input.handBrake, 0.0f);
    car.ai.simplePhysics = true;
    car.ai.position = bVector3{8.0f, 0.0f, 9.0f};
    // Moved away from the hold point, so the 6 expected below must have been written by the
    // following Update.
    car.ai.driveToPoint = bVector3{0.0f, 0.0f, 0.0f};
    a->Update(0.1f);
    EXPECT_FLOAT_EQ(car.ai.driveToPoint.x, 6.0f);
    // The car stands at 8 now, but under simple physics the hold point keeps the 6 stored by the
    // last full-physics update.
    EXPECT_FLOAT_EQ(static_cast<AIActionTooDamaged*>(a.get())->GetHoldPoint().x, 6.0f);
}

// The velocity is split 0.6 and 0.8 over the ground plane, so its length there equals the speed of
// the row. At 2.4 m/s the full length with the vertical 7 would be 7.4, so a brake of 0 in that
// row proves the vertical part is ignored. The limit itself, 2.5, still brakes.
TEST(AIActionTooDamaged, BrakesTrafficAlwaysAndOthersOnlyWhileRollingUndamaged)
{
    const struct {
        const char* what;
        int driverClass;
        float speed;
        bool damaged;
        float brake;
    } cases[] = {
        {"traffic, still", IVehicle::kDriverTraffic, 0.0f, false, 0.25f},
        {"traffic, damaged and rolling", IVehicle::kDriverTraffic, 5.0f, true, 0.25f},
        {"cop at 2.5 m/s", IVehicle::kDriverCop, 2.5f, false, 0.25f},
        {"cop at 2.4 m/s", IVehicle::kDriverCop, 2.4f, false, 0.0f},
        {"cop rolling but damaged", IVehicle::kDriverCop, 5.0f, true, 0.0f},
        {"racer rolling", IVehicle::kDriverRacer, 4.0f, false, 0.25f},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Car car;
        car.vehicle.destroyed = true;
        car.vehicle.driverClass = c.driverClass;
        car.vehicle.damaged = c.damaged;
        // Ground-plane speed: the vertical part does not count.
        car.body.velocity = bVector3{0.6f * c.speed, 7.0f, 0.8f * c.speed};
        std::unique_ptr<AIAction> a = MakeGenericOn(&car, "AIActionTooDamaged");
        a->Begin(0.1f);
        // Neither 0 nor 0.25, so both expected results show that Update wrote the brake.
        car.input.brake = 0.9f;
        a->Update(0.1f);
        EXPECT_FLOAT_EQ(car.input.brake, c.brake);
    }
}

} // namespace aigoaltest

// ---- on a real vehicle AI: a goal of the nothing action and the unstuck action, thought by the
// AI's think, with the AI as the car's input ----

namespace aigoalreal {

// A body whose facing is unknown (a zero forward vector).
struct Body : aitest::Body {
    // Set after the base constructor has run, so it overrides whatever facing the shared body
    // starts with.
    explicit Body(UCOM::Object* owner) : aitest::Body(owner) { forward = bVector3{0.0f, 0.0f, 0.0f}; }
};

// Standing, driven by a racer; its activation state stays 1 and it is never placed on the ground.
struct Vehicle : aitest::Vehicle {
    Vehicle(UCOM::Object* owner, ISimable* simable) : aitest::Vehicle(owner, simable)
    {
        driverClass = IVehicle::kDriverRacer;
        keepsSpeed = false;
        keepsActivationState = false;
        placesOnGround = false;
    }
};

// Combines the two types above and adds a gearbox, which the test reads to see the gear chosen for
// reversing.
class Car : public aitest::CarOf<Body, Vehicle> {
public:
    Car() : gearbox(Table()) {}
    aitest::Gearbox gearbox;
};

// A vehicle AI whose think runs its goal.
using GoalAI = aitest::GoalAI;

// Factory function for the goal. The nothing action is added first, so it is the one taken when
// the reversal finishes.
AIGoal* MakeUnstuckGoal(AIGoalParams* p)
{
    AIGoal* goal = new AIGoal(p, "AIGoalTestRealUnstuck");
    goal->AddAction("AIActionNone");
    goal->AddAction("AIActionGetUnstuck");
    return goal;
}

TEST(AIGoalOnVehicleAI, TheVehicleAIThinksItsGoalAndReversesOutWhenStuck)
{
    ASSERT_TRUE(Sim::Start(0, 0));
    // Registers the goal by name, since SetGoal below is given just the hash of that name.
    AIGoal::Factory::Prototype prototype{"AIGoalTestRealUnstuck", &MakeUnstuckGoal};
    Car* car = new Car;
    {
        static const BehaviorCustomParams custom{};
        static const uint32_t key = UCrc32::HashString("AIGoalTestVehicle");
        const BehaviorParams params{custom, car, key, GetBehaviorMechanics().ai};
        // Lives in the inner block, so it is destroyed before the garbage is swept and the
        // simulation stopped.
        GoalAI ai(params);

        ai.SetGoal(UCrc32::HashString("AIGoalNone"));
        // The think task is run by hand with a chosen time step, so the number of thinks is exact
        // and does not depend on a scheduler.
        ASSERT_TRUE(ai.OnTask(ai.GetThinkTask(), 0.25f));
        EXPECT_STREQ(ai.GetActionName(), "AIActionNone");
        EXPECT_TRUE(ai.IsAction(UCrc32::HashString("AIActionNone")));

        ai.SetGoal(UCrc32::HashString("AIGoalTestRealUnstuck"));
        ASSERT_NE(ai.GetGoal(), nullptr);
        int reversedAt = 0;
        for (int think = 1; think <= 10 && reversedAt == 0; ++think) {
            // Set again before every think, so the car counts as pushing in each one whatever the
            // previous think did to the control.
            ai.SetControlGas(1.0f);
            ai.OnTask(ai.GetThinkTask(), 0.25f);
            if (ai.IsAction(UCrc32::HashString("AIActionGetUnstuck")))
                reversedAt = think;
        }
        // Measuring begins with the new goal; the think under the earlier goal does not count. Six
        // thinks of 0.25 s make 1.5 s, the same as with the hand-built goal above.
        EXPECT_EQ(reversedAt, 6);
        EXPECT_TRUE(ai.IsReversing());
        // Still the full 2 s, so the think that starts the reversal does not run its time down.
        EXPECT_FLOAT_EQ(ai.GetReverseTimer(), 2.0f);
        EXPECT_EQ(car->gearbox.gear, 0);
        EXPECT_FLOAT_EQ(ai.GetDesiredSpeed(), 15.0f);
        EXPECT_EQ(ai.GetDriveFlags(), uint32_t(AIVehicle::kDriveSteering | AIVehicle::kDriveThrottle));
        // The reverse runs out: the nothing action again.
        ai.RunDownReverse(2.5f);
        // The 2.5 s just run down exceed the 2 s of the reversal, so the unstuck action is
        // finished when this think asks.
        ai.OnTask(ai.GetThinkTask(), 0.25f);
        EXPECT_STREQ(ai.GetActionName(), "AIActionNone");
    }
    PhysicsObject::Garbage().DestroyAll();
    Sim::Stop();
}

} // namespace aigoalreal
