// The vehicle AI against a plain model: seeded runs create and destroy real vehicles of every
// driver class, change their driver class and simulation mode, set and clear goals and movers,
// join and leave a traffic pattern, and run simulation ticks between the steps. After every tick
// the model's view must hold: the twelve vehicle lists, which vehicles have an AI behaviour and of
// which class, the live think tasks, the AI's three interfaces in each vehicle's table, and the
// pattern's members. Nothing may point at a destroyed vehicle (the pattern touches every member
// each tick, the task list's targets are checked against the live AIs; run under ASan).
#include "game/ai/AIGoal.h"
#include "game/ai/AIMover.h"
#include "game/ai/public/AITarget.h"
#include "game/ai/public/IAISystem.h"
#include "game/engine/Seam.h"
#include "game/ai/AIVehicle.h"
#include "AITrafficPatternStub.h"
#include "game/core/UCrc32.h"
#include "game/core/attrib/AttribKey.h"
#include "game/engine/events/EventAllocator.h"
#include "game/engine/events/EventSys.h"
#include "game/engine/sim/SimSystem.h"
#include "game/engine/sim/SimTask.h"
#include "game/physics/PVehicle.h"
#include "game/physics/VehicleParams.h"
#include "tests/game/ai/AITestCar.h"
#include "tests/game/engine/ScopedSeam.h"
#include "tests/game/engine/SimTestGameState.h"
#include "tests/game/physics/PVehicleTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace aimodel {

namespace pt = pvehicle_test;

// The AI of every registered AI class name: it records which name made it and which AIs live.
class ModelAI : public AIVehicle {
public:
    ModelAI(const BehaviorParams& p, std::string name) : AIVehicle(p, kTrafficRate, 0.0f), name(std::move(name))
    {
        Live().insert(this);
    }
    ~ModelAI() override { Live().erase(this); }
    void Think(float dt) override
    {
        AIVehicle::Think(dt);
        if (AIGoal* goal = GetGoal())
            goal->Update(dt);
    }
    static std::set<const AIVehicle*>& Live()
    {
        static std::set<const AIVehicle*> live;
        return live;
    }
    std::string name;
};

const char* const kModelAINames[] = {"AIVehicleTraffic", "AIVehicleRacecar", "AIVehicleCopCar", "AIVehicleHelicopter",
                                     "AIVehicleHuman"};
const char* const kModelOtherNames[] = {"RBVehicle", "ChassisHuman", "Engine", "DamageVehicle", "DrawCar",
                                        "SoundCar",  "EffectsCar",   "ResetCar", "EffectsPlayer", "StyleMan",
                                        "PhysicsBlending", "RBRemote", "RBGhost", "ChassisSimple"};

// Registers the model AI under the AI class names and recording stand-ins for every other
// behaviour a test vehicle names (the newest registration of a name wins).
class ModelBehaviors {
public:
    ModelBehaviors()
    {
        for (const char* n : kModelAINames) {
            Names()[pt::Impl(n)] = n;
            fPrototypes.push_back(std::make_unique<Behavior::Factory::Prototype>(n, &MakeAI));
        }
        for (const char* n : kModelOtherNames) {
            Names()[pt::Impl(n)] = n;
            const std::string_view v(n);
            Behavior::Factory::Create create = &Make<pt::RecBehavior>;
            if (v.rfind("RB", 0) == 0)
                create = &Make<pt::RBStandIn>;
            else if (v.rfind("Chassis", 0) == 0)
                create = &Make<pt::ChassisStandIn>;
            else if (v.rfind("Engine", 0) == 0)
                create = &Make<pt::EngineStandIn>;
            fPrototypes.push_back(std::make_unique<Behavior::Factory::Prototype>(n, create));
        }
    }
    ~ModelBehaviors() { Names().clear(); }

private:
    static std::map<uint32_t, std::string>& Names()
    {
        static std::map<uint32_t, std::string> names;
        return names;
    }
    static Behavior* MakeAI(const BehaviorParams& p)
    {
        auto found = Names().find(p.implementation);
        return found != Names().end() ? new ModelAI(p, found->second) : nullptr;
    }
    template <class B>
    static Behavior* Make(const BehaviorParams& p)
    {
        auto found = Names().find(p.implementation);
        return found != Names().end() ? new B(p, found->second) : nullptr;
    }
    std::vector<std::unique_ptr<Behavior::Factory::Prototype>> fPrototypes;
};

// A pattern that keeps its members and touches each on every tick.
struct ModelPattern : aitest::StubTrafficPattern {
    void AddVehicle(IVehicle* v) override { members.push_back(v); }
    void RemoveVehicle(IVehicle* v) override { std::erase(members, v); }
    // Reads every member (a member destroyed without leaving is a use after free here).
    int Touch() const
    {
        int n = 0;
        for (IVehicle* v : members)
            n += v->GetDriverClass() >= 0 ? 1 : 0;
        return n;
    }
    std::vector<IVehicle*> members;
};

class ModelMover : public AIMover {
public:
    explicit ModelMover(AIComCache& c) : AIMover(c, UCrc32::HashString("AIModelMover")) {}
};
AIMover* MakeModelMover(AIComCache& c) { return new ModelMover(c); }
AIGoal* MakeModelGoalA(AIGoalParams* p) { return new AIGoal(p, "AIModelGoalA"); }
AIGoal* MakeModelGoalB(AIGoalParams* p) { return new AIGoal(p, "AIModelGoalB"); }

using ModelEvents = aitest::Events;

struct ModelDraw {
    uint32_t state;
    uint32_t Next()
    {
        state = state * 1664525u + 1013904223u;
        return state >> 8;
    }
    int Below(int n) { return int(Next() % uint32_t(n)); }
};

// What the model knows of one vehicle.
struct ModelVehicle {
    PVehicle* vehicle;
    int driverClass;
    bool chopper;
    int mode; // 0, 1 or 3
    uint32_t goal = 0;
    bool moverKnown = false; // false once the vehicle set its own mover since the last by name
    uint32_t mover = 0;      // the name key of the expected mover, 0 for none
    bool inPattern = false;
    const AIVehicle* ai = nullptr; // the AI the model expects to persist
};

// The AI class name of a driver class (null: the vehicle has no AI behaviour).
const char* ModelAIClass(int driverClass, bool chopper)
{
    switch (driverClass) {
    case 0:
    case 6:
        return "AIVehicleHuman";
    case 1:
    case 5:
        return "AIVehicleTraffic";
    case 2:
        return chopper ? "AIVehicleHelicopter" : "AIVehicleCopCar";
    case 3:
        return "AIVehicleRacecar";
    default:
        return nullptr; // 4 empty, 7 and 8 ghosts: never registered
    }
}

// The twelve lists of a vehicle by driver class and activation.
std::vector<int> ModelLists(int driverClass, bool active)
{
    std::vector<int> lists{0};
    const int c = driverClass;
    if (c == 0 || c == 6)
        lists.push_back(1);
    if (c >= 1 && c <= 3)
        lists.push_back(2);
    if (c == 3)
        lists.push_back(3);
    if (c == 2)
        lists.push_back(4);
    if (c == 1)
        lists.push_back(5);
    if (c == 0 || c == 3 || c == 6 || c == 7)
        lists.push_back(6);
    if (c == 6 || c == 7)
        lists.push_back(7);
    if (!active)
        lists.push_back(8);
    if (active && (c == 0 || c == 3 || c == 6 || c == 7))
        lists.push_back(10);
    if (c == 8)
        lists.push_back(11);
    std::sort(lists.begin(), lists.end());
    return lists;
}

const int kModelDriverClasses[] = {0, 1, 2, 3, 4, 6, 7, 8};

class AIVehicleModel : public ::testing::Test {
protected:
    static constexpr uint16_t kClassAt = 0, kModelAt = 4, kTuningAt = 12, kMechanicsAt = 24;
    void SetUp() override
    {
        ASSERT_TRUE(events.ok);
        simtest::StartSimulation();
        pt::Log().clear();
        VehicleList::Clear();
        VehicleBudget::ResetHeldUnits();
        db = std::make_unique<TestAttributeDatabase>();
        const auto& m = GetBehaviorMechanics();
        mechanics = {m.rigidBody, m.suspension, m.engine, m.damage, m.draw, m.audio, m.effects, m.reset};
        std::vector<TestAttributeDatabase::Field> fields{{0x0EF6DDF2, kClassAt}, {Attrib::StringToKey("MODEL"), kModelAt},
                                                         {0x7F000001, 8}, {Attrib::StringToKey("car_tuning"), kTuningAt},
                                                         {0x7F000002, 16}, {0x7F000003, 20}};
        for (size_t i = 0; i < mechanics.size(); ++i)
            fields.push_back({mechanics[i], uint16_t(kMechanicsAt + 4 * i)});
        db->AddClass(VehicleParams::PVehicleClassKey(), fields);
        car = AddCollection(0x501, "CAR");
        chopper = AddCollection(0x502, "CHOPPER");
    }
    void TearDown() override
    {
        for (ModelVehicle& v : vehicles) {
            Seam<IAISystem>::Get().RemoveVehicle(v.vehicle->GetSimable());
            delete v.vehicle;
        }
        vehicles.clear();
        PhysicsObject::Garbage().DestroyAll();
        simtest::StopSimulation();
        Sim::FreeAllTasks();
        UCOM::ResetHandleTables();
        VehicleList::Clear();
        db.reset();
        VehicleBudget::ResetHeldUnits();
        pt::Log().clear();
    }
    Attrib::Collection* AddCollection(uint32_t key, const char* vehicleClass)
    {
        static const char* const kModel = "car";
        Attrib::Collection* c = db->AddCollection(VehicleParams::PVehicleClassKey(), key);
        TestAttributeDatabase::SetValue(c, kClassAt, UCrc32::HashString(vehicleClass));
        std::memcpy(static_cast<uint8_t*>(c->GetLayout()) + kModelAt, &kModel, sizeof(kModel));
        const char* impl[] = {"RBVehicle", "ChassisHuman", "Engine", "DamageVehicle", "DrawCar", "SoundCar", "EffectsCar", "ResetCar"};
        for (size_t i = 0; i < mechanics.size(); ++i)
            TestAttributeDatabase::SetValue(c, uint16_t(kMechanicsAt + 4 * i), pt::Impl(impl[i]));
        return c;
    }
    static AIVehicle* AIOf(PVehicle* v)
    {
        Behavior* b = v->FindBehavior(GetBehaviorMechanics().ai);
        return b != nullptr ? dynamic_cast<AIVehicle*>(b) : nullptr;
    }
    static const UCOM::Object* TableOf(PVehicle* v) { return static_cast<const PhysicsObject*>(v); }

    void Create(ModelDraw& draw)
    {
        ModelVehicle m{};
        m.driverClass = kModelDriverClasses[draw.Below(8)];
        m.chopper = m.driverClass == 2 && draw.Below(3) == 0;
        const Attrib::Instance attributes(m.chopper ? chopper : car, nullptr);
        m.vehicle = new PVehicle(m.driverClass, attributes, 0, bVector3{0, 0, 1}, bVector3{float(draw.Below(200)), 0, 0},
                                 &typeRecord, nullptr, VehicleCost{100, 0x1, 1}, 0);
        m.mode = m.vehicle->GetActivationState();
        m.ai = AIOf(m.vehicle);
        // It joins the AI's world: other AIs may target it.
        Seam<IAISystem>::Get().AddVehicle(m.vehicle->GetSimable());
        vehicles.push_back(m);
    }
    // The AI was replaced (or went): what the model kept of the old one goes with it.
    static void Replaced(ModelVehicle& m)
    {
        m.goal = 0;
        m.moverKnown = false;
        m.inPattern = false;
    }
    void Step(ModelDraw& draw);
    void Check(int seed, int step);

    ModelEvents events;
    ModelBehaviors behaviors;
    pt::SoundOn audio;
    pt::TestWorld world;
    pt::CarTypes types;
    ScopedSeam<IAudio> audioSeam{&audio};
    ScopedSeam<IWorld> worldSeam{&world};
    ScopedSeam<ICarRender> typesSeam{&types};
    VehicleTypeRecord typeRecord{true, bVector3{1.0f, 0.5f, 2.0f}};
    std::unique_ptr<TestAttributeDatabase> db;
    std::vector<uint32_t> mechanics;
    Attrib::Collection* car = nullptr;
    Attrib::Collection* chopper = nullptr;
    AIGoal::Factory::Prototype goalA{"AIModelGoalA", &MakeModelGoalA};
    AIGoal::Factory::Prototype goalB{"AIModelGoalB", &MakeModelGoalB};
    AIMover::Factory::Prototype mover{"AIModelMover", &MakeModelMover};
    ModelPattern pattern;
    std::vector<ModelVehicle> vehicles;
    bool followed = false; // some target followed a vehicle (the run exercised targets)
};

void AIVehicleModel::Step(ModelDraw& draw)
{
    const int op = vehicles.empty() ? 0 : draw.Below(11);
    if (op == 0 || (op == 1 && vehicles.size() < 3)) {
        if (vehicles.size() < 12)
            Create(draw);
        return;
    }
    ModelVehicle& m = vehicles[size_t(draw.Below(int(vehicles.size())))];
    AIVehicle* ai = AIOf(m.vehicle);
    switch (op) {
    case 1: { // destroy (it leaves the AI's world first)
        const PVehicle* gone = m.vehicle;
        Seam<IAISystem>::Get().RemoveVehicle(m.vehicle->GetSimable());
        delete m.vehicle;
        std::erase_if(vehicles, [&](const ModelVehicle& v) { return v.vehicle == gone; });
        return;
    }
    case 2: { // a new driver class: the AI persists when its class name stays
        const int next = kModelDriverClasses[draw.Below(8)];
        const char* before = ModelAIClass(m.driverClass, m.chopper);
        const char* after = ModelAIClass(next, m.chopper);
        const bool same = before != nullptr && after != nullptr && std::string_view(before) == after;
        m.vehicle->SetDriverClass(next);
        if (next != m.driverClass && !same)
            Replaced(m), m.ai = AIOf(m.vehicle);
        if (next != m.driverClass)
            m.moverKnown = false; // reloading the behaviours sets the mover of the vehicle's physics level
        m.driverClass = next;
        return;
    }
    case 3: { // a simulation mode
        const int modes[] = {0, 1, 3};
        const int mode = modes[draw.Below(3)];
        m.vehicle->SetActivationState(mode);
        m.mode = m.vehicle->GetActivationState();
        if (AIOf(m.vehicle) != m.ai)
            Replaced(m), m.ai = AIOf(m.vehicle);
        m.moverKnown = false;
        return;
    }
    case 4:
    case 5: { // a goal set or cleared
        if (ai == nullptr)
            return;
        const uint32_t keys[] = {0, UCrc32::HashString("AIModelGoalA"), UCrc32::HashString("AIModelGoalB")};
        m.goal = keys[draw.Below(3)];
        ai->SetGoal(m.goal);
        return;
    }
    case 6: { // a mover set by name
        if (ai == nullptr)
            return;
        // The test's mover, or a name of the library's (made when some class registered it).
        const char* const names[] = {"AIModelMover", "AIMoverNone", "AIMoverNobody"};
        const char* name = names[draw.Below(3)];
        ai->SetMover(name);
        const uint32_t key = UCrc32::HashString(name);
        m.moverKnown = true;
        m.mover = AIMover::Factory::Find(key) != nullptr ? key : 0;
        return;
    }
    case 7:
    case 8: { // join or leave the pattern
        if (ai == nullptr)
            return;
        if (!m.inPattern) {
            ai->JoinPattern(&pattern);
            m.inPattern = true;
        } else {
            ai->LeavePattern(true);
            m.inPattern = false;
        }
        return;
    }
    case 9: { // aim the AI's target at another vehicle, or at a point
        if (ai == nullptr || ai->GetTarget() == nullptr)
            return;
        const ModelVehicle& other = vehicles[size_t(draw.Below(int(vehicles.size())))];
        if (draw.Below(4) == 0)
            ai->GetTarget()->SetTargetPosition(bVector3{10.0f, 0.0f, 10.0f});
        else
            ai->GetTarget()->SetTarget(other.vehicle->GetSimable());
        return;
    }
    default:
        return;
    }
}

void AIVehicleModel::Check(int seed, int step)
{
    SCOPED_TRACE(testing::Message() << "seed " << seed << " step " << step);
    // The pattern's members first: reading them finds a destroyed member.
    EXPECT_EQ(pattern.Touch(), int(pattern.members.size()));
    std::set<const AIVehicle*> expectedAIs;
    size_t inPattern = 0;
    for (const ModelVehicle& m : vehicles) {
        SCOPED_TRACE(testing::Message() << "driver class " << m.driverClass);
        // The lists.
        for (int l = 0; l < PVehicle::kNumLists; ++l) {
            const std::vector<int> lists = ModelLists(m.driverClass, m.mode != 0);
            const bool want = std::find(lists.begin(), lists.end(), l) != lists.end();
            EXPECT_EQ(want, VehicleList::Contains(l, m.vehicle)) << "list " << l;
        }
        // The AI and its class.
        AIVehicle* ai = AIOf(m.vehicle);
        const char* name = ModelAIClass(m.driverClass, m.chopper);
        ASSERT_EQ(name != nullptr, ai != nullptr);
        EXPECT_EQ(ai, m.ai) << "the AI was replaced (or kept) against the model";
        const UCOM::Object* table = TableOf(m.vehicle);
        EXPECT_EQ(FindOn<IVehicleAI>(table), ai != nullptr ? static_cast<IVehicleAI*>(ai) : nullptr);
        EXPECT_EQ(FindOn<IVehicleInput>(table), ai != nullptr ? static_cast<IVehicleInput*>(ai) : nullptr);
        EXPECT_EQ(FindOn<IAvoidableAI>(table), ai != nullptr ? static_cast<IAvoidableAI*>(ai) : nullptr);
        EXPECT_EQ(m.vehicle->GetVehicleAI(), ai != nullptr ? static_cast<IVehicleAI*>(ai) : nullptr);
        if (ai == nullptr)
            continue;
        expectedAIs.insert(ai);
        EXPECT_EQ(static_cast<ModelAI*>(ai)->name, name);
        // Its think task.
        const Sim::TaskNode* task = Sim::FindTask(ai->GetThinkTask());
        ASSERT_NE(task, nullptr);
        EXPECT_EQ(task->target, static_cast<Sim::ITaskable*>(ai));
        // Goal, mover, pattern.
        EXPECT_EQ(ai->GetGoal() != nullptr, m.goal != 0);
        uint32_t goal = 1;
        ai->GetGoalKey(&goal);
        EXPECT_EQ(goal, m.goal);
        if (m.moverKnown) {
            EXPECT_EQ(ai->GetMover() != nullptr ? ai->GetMover()->GetKey() : 0u, m.mover);
        }
        EXPECT_EQ(ai->HasPattern(), m.inPattern);
        const bool listed = std::find(pattern.members.begin(), pattern.members.end(),
                                      static_cast<IVehicle*>(m.vehicle)) != pattern.members.end();
        EXPECT_EQ(listed, m.inPattern);
        inPattern += m.inPattern ? 1 : 0;
    }
    EXPECT_EQ(pattern.members.size(), inPattern);
    // Every target belongs to a live vehicle and follows none but a live one.
    std::set<const ISimable*> simables;
    for (const ModelVehicle& m : vehicles)
        simables.insert(m.vehicle->GetSimable());
    int targets = 0;
    for (const AITarget* t = AITarget::First(); t != nullptr; t = t->Next()) {
        ++targets;
        EXPECT_TRUE(simables.count(t->GetOwner()) != 0) << "a target outlived its vehicle";
        if (t->GetTargetVehicle() != nullptr) {
            EXPECT_TRUE(simables.count(t->GetTargetVehicle()) != 0) << "a target follows a destroyed vehicle";
            followed = true;
        }
    }
    EXPECT_EQ(size_t(targets), expectedAIs.size());
    EXPECT_EQ(ModelAI::Live(), expectedAIs) << "an AI outlived its vehicle or behaviour";
    // The live think tasks of the AI phase: one per live AI, none for a destroyed one.
    size_t thinkTasks = 0;
    for (const Sim::TaskNode* n = Sim::PhaseHead(AIVehicle::kThinkPhase); n != nullptr; n = n->next) {
        if (n->flags & Sim::TaskNode::kRemoved)
            continue;
        for (const AIVehicle* ai : ModelAI::Live())
            thinkTasks += n->target == static_cast<const Sim::ITaskable*>(ai) ? 1 : 0;
    }
    EXPECT_EQ(thinkTasks, expectedAIs.size());
}

TEST_F(AIVehicleModel, SeededRunsAgreeWithTheModelAfterEveryTick)
{
    for (int seed : {1, 2, 3, 4}) {
        ModelDraw draw{uint32_t(seed) * 2654435761u};
        for (int step = 0; step < 300; ++step) {
            Step(draw);
            const int ticks = 1 + draw.Below(3);
            for (int t = 0; t < ticks; ++t) {
                Sim::Tick(SimFrameRecord{});
                while (EventSys::Pump(3)) {
                }
            }
            Check(seed, step);
            if (::testing::Test::HasFatalFailure())
                return;
        }
        for (ModelVehicle& v : vehicles) {
            Seam<IAISystem>::Get().RemoveVehicle(v.vehicle->GetSimable());
            delete v.vehicle;
        }
        vehicles.clear();
        EXPECT_TRUE(pattern.members.empty());
        EXPECT_EQ(AITarget::First(), nullptr);
        EXPECT_TRUE(followed);
        EXPECT_TRUE(ModelAI::Live().empty());
    }
}

} // namespace aimodel
