// Smackable props made from world models: the full or simple body, the refusals, coming to rest,
// sinking or handing the place back, explosions, impact events and the manager's cap.
#include "tests/game/vehicle/RigidBodyTestSupport.h"

#include "game/camera/public/ICameras.h"
#include "game/core/attrib/Database.h"
#include "game/engine/events/targets/PropInterfaces.h"
#include "game/engine/events/targets/SequencerInterfaces.h"
#include "game/engine/sim/SimModel.h"
#include "game/engine/sim/SimServices.h"
#include "game/physics/hkSKDPhantoms.h"
#include "game/physics/scgTypes.h"
#include "game/vehicle/EffectsSmackable.h"
#include "game/vehicle/RBSmackable.h"
#include "game/vehicle/SimpleRigidBody.h"
#include "game/world/ModelCollisionProxy.h"
#include "game/world/PropModel.h"
#include "game/vehicle/Smackable.h"
#include "physics/collide/shape/hkpBoxShape.h"
#include "tests/game/engine/TestAttributeDatabase.h"

#include <bit>
#include <cmath>
#include <string>
#include <vector>

namespace rb_test {
namespace {

// Offsets of the keyed settings in the test class's layout (the fixed fields sit at 12, 16, 32).
constexpr uint16_t kSinkOffset = 40;       // array of 2
constexpr uint16_t kAlwaysSimpleOffset = 60;
constexpr uint16_t kSimplifyAgeOffset = 64;
constexpr uint16_t kWeightOffset = 68;
constexpr uint16_t kKeepOffset = 72;
constexpr uint16_t kPushOffset = 76;

// An event-sequencer engine whose every system records its inputs.
struct RecordingSystem : EventSequencer::ISystem {
    void Stimulus(uint32_t, const EventSequencer::IContext*) override {}
    void Input(uint32_t stimulus, float, uint32_t, int) override { inputs->push_back(stimulus); }
    float GetRate() const override { return 1.0f; }
    void Reset(float, float) override {}
    std::vector<uint32_t>* inputs = nullptr;
};
struct RecordingEngine : EventSequencer::IEngine {
    RecordingEngine() { system.inputs = &inputs; }
    uint32_t GetHandle() const override { return 1; }
    void Stimulus(uint32_t, const EventSequencer::IContext*) override {}
    EventSequencer::ISystem* FindSystem(uint32_t key) override
    {
        found.push_back(key);
        return key == missing ? nullptr : &system;
    }
    void Input(uint32_t stimulus, float, uint32_t, int) override { inputs.push_back(stimulus); }
    void Reset(float) override {}
    RecordingSystem system;
    std::vector<uint32_t> inputs;
    std::vector<uint32_t> found;
    uint32_t missing = 0;
};

// Variant n of a key is key + n.
struct CountingVariants : IEventKeyVariants {
    uint32_t EventKeyVariant(uint32_t key, int index) override { return key + uint32_t(index); }
};

// A world prop model: its bounds and smackable collection, the trigger it is placed back with and
// whether it was released (kept alive by the test).
struct PropModel : Sim::Model, ISmackableModel, ITriggerableModel {
    // The interface bases take the table through the already built model base: no member call is
    // made before the object is whole.
    PropModel()
        : Sim::Model(nullptr, nullptr, 0, 3), ISmackableModel(TableOf(this)), ITriggerableModel(TableOf(this))
    {
    }
    static UCOM::Object* TableOf(Sim::Object* object) { return static_cast<UCOM::Object*>(object); }
    UCOM::Object* Table() { return static_cast<UCOM::Object*>(static_cast<Sim::Object*>(this)); }
    const scgBounds* GetCollisionBounds() const override { return bounds; }
    Attrib::Collection* GetSmackableAttributes() const override { return attributes; }
    void SetBoneMask(int32_t mask) override { boneMask = mask; }
    void UpdateSmackTrigger(const bMatrix4& matrix, bool arm) override
    {
        ++placed;
        placedAt = matrix;
        armed = arm;
    }
    void Release() override { ++released; }
    EventSequencer::IEngine* GetEngine() const override { return engine; }
    void SetSeen(bool seen) { SetServiceState(seen ? 1 : 0, 0.0f); }

    const scgBounds* bounds = nullptr;
    Attrib::Collection* attributes = nullptr;
    RecordingEngine* engine = nullptr;
    int32_t boneMask = 0;
    int placed = 0;
    bMatrix4 placedAt{};
    bool armed = false;
    int released = 0;
};

struct PlaceableModel : PropModel, IPlaceableScenery {
    PlaceableModel() : IPlaceableScenery(Table()) {}
    void Unplace() override {}
    bool Place(const bMatrix4&, bool) override { return false; }
    void Release() override { ++released; }
};

// A blast as a prop sees it.
struct Blast : Sim::Model, IExplosion {
    Blast() : Sim::Model(nullptr, nullptr, 0, 1), IExplosion(static_cast<UCOM::Object*>(static_cast<Sim::Object*>(this))) {}
    bVector3 GetCenter() const override { return {0, 0, 0}; }
    float GetExpansionSpeed() const override { return speed; }
    float GetMaximumRadius() const override { return 10.0f; }
    float GetRadius() const override { return 1.0f; }
    int32_t GetInheritedId() const override { return cause; }
    float GetInheritedValue() const override { return 0.0f; }
    bool HasSecondaryEvent() const override { return secondary; }
    int32_t cause = 0;
    uint32_t GetFlags() const override { return flags; }
    HMODEL GetCauser() const override { return 0; }
    float speed = 20.0f;
    uint32_t flags = 1;
    bool secondary = false;
};

// The settings a test gives a prop.
struct Settings {
    float mass = 50.0f;
    float sinkDuration = 0.0f, sinkSpeed = 0.0f;
    bool alwaysSimple = false;
    float simplifyAge = 0.0f;
    float weight = 0.0f;
    bool keepWithoutWorld = true;
    float push = 0.0f;
    float breakaway = 0.0f;
};

class SmackableTest : public WorldFixture {
protected:
    void SetUp() override
    {
        WorldFixture::SetUp();
        SmackableManager::Destroy();
        Sim::Collision::CreateTable();
        attributes = std::make_unique<TestAttributeDatabase>();
        attributes->AddClass(Attrib::StringToKey("smackable"),
                             {{SmackableSettings::kSink, kSinkOffset, 2},
                              {SmackableSettings::kAlwaysSimple, kAlwaysSimpleOffset},
                              {SmackableSettings::kSimplifyAge, kSimplifyAgeOffset},
                              {SmackableSettings::kDisposalWeight, kWeightOffset},
                              {SmackableSettings::kKeepWithoutWorld, kKeepOffset},
                              {SmackableSettings::kExplosionPush, kPushOffset}});
        box = hkCreateObject<hkpBoxShape>(hkVector4(0.5f, 0.5f, 0.5f), 0.0f);
        Seam<IEventKeyVariants>::Install(&variants);
    }
    void TearDown() override
    {
        // The collector deletes every physics object it still holds, the fixture's owners too.
        systems.clear();
        owners.clear();
        for (Smackable* prop : props)
            if (!prop->IsDying())
                prop->Kill();
        props.clear();
        PhysicsObject::Garbage().DestroyAll();
        SmackableManager::Destroy();
        models.clear();
        Seam<IEventKeyVariants>::Install(nullptr);
        Sim::Collision::FreeTable();
        box->removeReference();
        attributes.reset();
        WorldFixture::TearDown();
    }

    Attrib::Collection* Collection(const Settings& s)
    {
        Attrib::Collection* c = attributes->AddCollection(Attrib::StringToKey("smackable"), ++collectionKey);
        TestAttributeDatabase::SetValue(c, 16, s.mass);
        TestAttributeDatabase::SetValue(c, 32, s.breakaway);
        TestAttributeDatabase::SetArray(c, kSinkOffset, {s.sinkDuration, s.sinkSpeed});
        TestAttributeDatabase::SetValue(c, kAlwaysSimpleOffset, uint32_t(s.alwaysSimple ? 1 : 0));
        TestAttributeDatabase::SetValue(c, kSimplifyAgeOffset, s.simplifyAge);
        TestAttributeDatabase::SetValue(c, kWeightOffset, int32_t(s.weight));
        TestAttributeDatabase::SetValue(c, kKeepOffset, uint32_t(s.keepWithoutWorld ? 1 : 0));
        TestAttributeDatabase::SetValue(c, kPushOffset, s.push);
        return c;
    }
    scgBounds* Bounds(float hx, float hy, float hz)
    {
        auto node = std::make_unique<scgBounds>();
        *node = scgBounds{};
        node->fType = scgBounds::kBounds_Geometry;
        node->fHalfDimensions[0] = hx, node->fHalfDimensions[1] = hy, node->fHalfDimensions[2] = hz;
        node->fShape = box;
        boundsNodes.push_back(std::move(node));
        return boundsNodes.back().get();
    }
    template <class M = PropModel>
    M* Model(const Settings& s, scgBounds* bounds = nullptr)
    {
        auto model = std::make_unique<M>();
        model->bounds = bounds != nullptr ? bounds : Bounds(0.5f, 0.5f, 0.5f);
        model->attributes = Collection(s);
        M* out = model.get();
        models.push_back(std::move(model));
        return out;
    }
    // The world's smack: with an impact unless told otherwise, anchoring off.
    Smackable* Smack(IModel* model, const bVector3& at = {0, 0, 0}, bool impact = true, bool persistent = false,
                     bool anchoring = false)
    {
        Sim::SmackableParams params{};
        params.typeKey = UCrc32::HashString("SmackableParams");
        params.self = &params;
        bIdentityMatrix(&params.matrix);
        params.matrix.v3 = bVector4{at.x, at.y, at.z, 1.0f};
        params.source = model;
        params.flags[0] = anchoring ? 0 : 1;
        params.flags[1] = impact ? 1 : 0;
        params.flags[3] = persistent ? 1 : 0;
        ISimable* made = CreatePhysicsObject(UCrc32::HashString("Smackable"), &params);
        auto* prop = dynamic_cast<Smackable*>(made);
        if (made != nullptr) {
            EXPECT_NE(prop, nullptr);
        }
        if (prop != nullptr)
            props.push_back(prop);
        return prop;
    }
    // One tick of the prop's own task and of the physics.
    void Step(Smackable* prop, int ticks = 1)
    {
        for (int i = 0; i < ticks; ++i) {
            prop->OnTask(prop->GetOwnTask(), kDt);
            Tick();
        }
    }
    void Dispose(Smackable* prop, int runs = 1)
    {
        for (int i = 0; i < runs && !prop->IsDying(); ++i)
            prop->OnTask(prop->GetDisposalTask(), 0.1f);
    }

    std::unique_ptr<TestAttributeDatabase> attributes;
    hkpBoxShape* box = nullptr;
    uint32_t collectionKey = 100;
    CountingVariants variants;
    std::vector<std::unique_ptr<scgBounds>> boundsNodes;
    std::vector<std::unique_ptr<PropModel>> models;
    std::vector<Smackable*> props;
};

TEST_F(SmackableTest, AHitPropGetsAFullBodyAndAnUnhitOrAlwaysSimpleOneASimpleBody)
{
    Smackable* hit = Smack(Model({}), {0, 0, 0}, true);
    ASSERT_NE(hit, nullptr);
    EXPECT_NE(dynamic_cast<RBSmackable*>(hit->GetCollisionBody()), nullptr);
    EXPECT_EQ(hit->GetSimpleBody(), nullptr);
    EXPECT_EQ(hit->GetSimableType(), kSimableSmackable);
    EXPECT_NE(dynamic_cast<EffectsSmackable*>(hit->FindBehavior(GetBehaviorMechanics().effects)), nullptr);
    EXPECT_EQ(SmackableManager::CountFullProps(), 1);
    EXPECT_EQ(SmackableManager::Get().CountProps(), 1);

    Settings simple;
    simple.alwaysSimple = true;
    for (Smackable* prop : {Smack(Model({}), {5, 0, 0}, false), Smack(Model(simple), {9, 0, 0}, true)}) {
        ASSERT_NE(prop, nullptr);
        EXPECT_EQ(prop->GetCollisionBody(), nullptr);
        ASSERT_NE(prop->GetSimpleBody(), nullptr);
        EXPECT_EQ(prop->GetSimpleBody()->GetFlags(), Smackable::kSimpleBodyFlags);
        EXPECT_EQ(prop->FindBehavior(GetBehaviorMechanics().effects), nullptr);
    }
    EXPECT_EQ(SmackableManager::CountFullProps(), 1);

    // Placeable scenery is an ordinary rigid-body system, never counted as a full prop.
    PlaceableModel* placeable = Model<PlaceableModel>({});
    Smackable* placed = Smack(placeable, {14, 0, 0});
    ASSERT_NE(placed, nullptr);
    ASSERT_NE(placed->GetCollisionBody(), nullptr);
    EXPECT_EQ(dynamic_cast<RBSmackable*>(placed->GetCollisionBody()), nullptr);
    EXPECT_EQ(SmackableManager::CountFullProps(), 1);
    EXPECT_FALSE(placed->CanBecomeSimple());
    EXPECT_FLOAT_EQ(placed->GetDisposalPriority(), -1.0f);
}

TEST_F(SmackableTest, RefusedWithoutModelValidAttributesBoundsOrMass)
{
    Settings light;
    light.mass = 0.000001f;
    struct Case {
        const char* what;
        PropModel* model;
    } cases[] = {
        {"no attributes", Model({})},
        {"no bounds", Model({})},
        {"mass not above 0.000001", Model(light)},
        {"bounds of a joint", Model({})},
    };
    cases[0].model->attributes = nullptr;
    cases[1].model->bounds = nullptr;
    cases[3].model->bounds = Bounds(1, 1, 1);
    boundsNodes.back()->fType = scgBounds::kBounds_Joint;
    for (const Case& c : cases)
        EXPECT_EQ(Smack(c.model), nullptr) << c.what;
    // Attributes of another class.
    attributes->AddClass(Attrib::StringToKey("notsmackable"), {{1, 0}, {2, 40}});
    PropModel* other = Model({});
    other->attributes = attributes->AddCollection(Attrib::StringToKey("notsmackable"), 7);
    EXPECT_EQ(Smack(other), nullptr);
    EXPECT_EQ(Smack(nullptr), nullptr);
    // Bounds without a shape make no body: refused, and the world's model is neither released nor
    // left attached.
    PropModel* shapeless = Model({});
    boundsNodes.push_back(std::make_unique<scgBounds>());
    boundsNodes.back()->fType = scgBounds::kBounds_Geometry;
    shapeless->bounds = boundsNodes.back().get();
    EXPECT_EQ(Smack(shapeless), nullptr);
    EXPECT_EQ(shapeless->released, 0);
    EXPECT_EQ(shapeless->GetModelSimable(), nullptr);
    PhysicsObject::Garbage().DestroyAll();
    EXPECT_EQ(Smackable::CountLive(), 0);
    EXPECT_EQ(RigidBodySystem::CountLive(), 0);
}

TEST_F(SmackableTest, BoundingRadiusRaisesEachHalfDimensionToTwoAndAHalfCentimetres)
{
    struct Case {
        bVector3 half;
        float radius;
    } cases[] = {{{0, 0, 0}, std::sqrt(3.0f * 0.025f * 0.025f)}, {{1, 2, 2}, 3.0f}, {{0.01f, 0, 0.3f}, 0.30207615f}};
    for (const Case& c : cases) {
        Smackable* prop = Smack(Model({}, Bounds(c.half.x, c.half.y, c.half.z)), {float(props.size()) * 10, 0, 0});
        ASSERT_NE(prop, nullptr);
        EXPECT_NEAR(prop->GetBoundingRadius(), c.radius, 1e-5f);
    }
    EXPECT_NEAR(std::sqrt(3.0f * 0.025f * 0.025f), 0.0433f, 1e-4f);
}

// Offline, the 51st full prop is refused unless another can be simplified.
TEST_F(SmackableTest, TheFiftyFirstFullPropMakesAnotherSimple)
{
    for (int i = 0; i < 50; ++i)
        ASSERT_NE(Smack(Model({}), {float(i) * 3, 0, 0}), nullptr) << i;
    EXPECT_EQ(SmackableManager::CountFullProps(), 50);
    Smackable* fiftyFirst = Smack(Model({}), {200, 0, 0});
    ASSERT_NE(fiftyFirst, nullptr);
    EXPECT_NE(fiftyFirst->GetCollisionBody(), nullptr);
    EXPECT_EQ(SmackableManager::CountFullProps(), 50);
    int simple = 0;
    for (Smackable* prop : props)
        simple += prop->GetSimpleBody() != nullptr ? 1 : 0;
    EXPECT_EQ(simple, 1);
}

TEST_F(SmackableTest, ThePropManagerSimplifiesOnePerRunAboveCapLessMargin)
{
    for (int i = 0; i < 35; ++i)
        ASSERT_NE(Smack(Model({}), {float(i) * 3, 0, 0}), nullptr);
    SmackableManager& manager = SmackableManager::Get();
    manager.OnTask(manager.GetTask(), 0.1f);
    EXPECT_EQ(SmackableManager::CountFullProps(), 34);
    manager.OnTask(manager.GetTask(), 0.1f);
    EXPECT_EQ(SmackableManager::CountFullProps(), 34);
}

TEST_F(SmackableTest, AFullPropBecomesSimpleKeepingItsMotion)
{
    Settings s;
    s.simplifyAge = 0.05f;
    Smackable* prop = Smack(Model(s), {1, 2, 3});
    ASSERT_NE(prop, nullptr);
    prop->GetCollisionBody()->SetLinearVelocity(bVector3{4, 0, 0});
    Step(prop, 2);
    ASSERT_NE(prop->GetCollisionBody(), nullptr);
    bVector3 before;
    prop->GetCollisionBody()->GetLinearVelocity(&before);
    Step(prop, 2); // the age passes 0.05 s on the fourth update
    ASSERT_EQ(prop->GetCollisionBody(), nullptr);
    ASSERT_NE(prop->GetSimpleBody(), nullptr);
    EXPECT_NEAR(prop->GetSimpleBody()->GetLinearVelocity()->x, before.x, 1e-3f);
    EXPECT_NEAR(prop->GetSimpleBody()->GetMass(), 50.0f, 1e-3f);
    EXPECT_EQ(prop->FindBehavior(GetBehaviorMechanics().effects), nullptr);
    EXPECT_EQ(SmackableManager::CountFullProps(), 0);
    EXPECT_FALSE(prop->CanBecomeSimple());
}

// A prop that comes to rest sinks for its sink duration at its sink speed and is then killed.
TEST_F(SmackableTest, APropAtRestSinksThenIsKilled)
{
    Settings s;
    s.sinkDuration = 0.45f;
    s.sinkSpeed = 2.0f;
    PropModel* model = Model(s);
    Smackable* prop = Smack(model, {0, 1, 0});
    ASSERT_NE(prop, nullptr);
    Step(prop, 29);
    Dispose(prop);
    EXPECT_FALSE(prop->IsAtRest());
    EXPECT_FLOAT_EQ(prop->GetCountdown(), Smackable::kRestCountdown);
    Step(prop, 1);
    EXPECT_TRUE(prop->IsAtRest());
    Dispose(prop, 2); // 0.125 -> 0.025 -> -0.075
    EXPECT_FALSE(prop->IsSinking());
    Dispose(prop);
    EXPECT_TRUE(prop->IsSinking());
    EXPECT_FALSE(prop->GetCollisionBody()->IsInWorld());
    EXPECT_FALSE(prop->GetCollisionBody()->HasCollisionTypes());
    bVector3 start;
    prop->GetCollisionBody()->GetPosition(&start);
    int ticks = 0;
    while (!prop->IsDying() && ticks < 100) {
        prop->OnTask(prop->GetOwnTask(), 0.1f);
        ++ticks;
    }
    EXPECT_EQ(ticks, 5);
    EXPECT_TRUE(prop->IsDying());
    EXPECT_NEAR(prop->GetRigidBody()->GetPosition()->y, start.y - 5 * 0.1f * 2.0f, 1e-4f);
    EXPECT_EQ(model->released, 1);
    EXPECT_EQ(model->placed, 0);
}

// Without sink attributes the model is placed back at the final transform, armed, and not released.
TEST_F(SmackableTest, APropAtRestWithoutSinkingHandsItsPlaceBack)
{
    PropModel* model = Model({});
    Smackable* prop = Smack(model, {3, 1, -2});
    ASSERT_NE(prop, nullptr);
    Step(prop, 30);
    Dispose(prop, 3);
    EXPECT_FALSE(prop->IsSinking());
    EXPECT_TRUE(prop->IsDying());
    EXPECT_EQ(model->placed, 1);
    EXPECT_TRUE(model->armed);
    EXPECT_NEAR(model->placedAt.v3.x, 3.0f, 1e-3f);
    EXPECT_NEAR(model->placedAt.v3.z, -2.0f, 1e-3f);
    EXPECT_EQ(model->released, 0);
    EXPECT_EQ(prop->GetModel(), nullptr);
}

TEST_F(SmackableTest, APersistentPropNeverSinksOrDisappears)
{
    Settings s;
    s.sinkDuration = 0.5f;
    s.sinkSpeed = 2.0f;
    Smackable* prop = Smack(Model(s), {0, 0, 0}, true, true);
    ASSERT_NE(prop, nullptr);
    Step(prop, 40);
    Dispose(prop, 30);
    EXPECT_FALSE(prop->IsDying());
    EXPECT_FALSE(prop->IsSinking());
    EXPECT_FLOAT_EQ(prop->GetCountdown(), Smackable::kRestCountdown);
}

// A prop that has no world collision around it for a second is killed, unless told to stay.
TEST_F(SmackableTest, APropAwayFromTheWorldForASecondIsKilled)
{
    Settings s;
    s.keepWithoutWorld = false;
    Smackable* lost = Smack(Model(s), {0, 0, 0}, true, false);
    Settings kept;
    Smackable* stays = Smack(Model(kept), {9, 0, 0}, true, false);
    ASSERT_NE(lost, nullptr);
    ASSERT_NE(stays, nullptr);
    // Moving, so the rest steps do not end them first.
    lost->GetCollisionBody()->SetLinearVelocity(bVector3{1, 0, 0});
    stays->GetCollisionBody()->SetLinearVelocity(bVector3{1, 0, 0});
    Dispose(lost, 9);
    Dispose(stays, 9);
    EXPECT_FALSE(lost->IsDying());
    EXPECT_NEAR(lost->GetNoWorldTime(), 0.9f, 1e-4f);
    Dispose(lost);
    Dispose(stays, 20);
    EXPECT_TRUE(lost->IsDying());
    EXPECT_FALSE(stays->IsDying());
}

// An explosion with speed 20 against a prop with push factor 0.5 that already moves at 12 along the
// normal pushes it no further; one at rest is brought to 10 in one tick.
TEST_F(SmackableTest, AnExplosionDrivesThePropToItsShareOfTheBlastSpeed)
{
    Settings s;
    s.push = 0.5f;
    Settings none;
    struct Case {
        const char* what;
        Settings settings;
        float initial;
        uint32_t flags;
        float expected;
    } cases[] = {{"at rest", s, 0.0f, 1, 10.0f},
                 {"already at 12", s, 12.0f, 1, 12.0f},
                 {"push factor 0", none, 0.0f, 1, 0.0f},
                 {"blast not for props", s, 0.0f, 6, 0.0f}};
    RecordingEngine engine;
    Blast blast;
    blast.secondary = true;
    float x = 0.0f;
    for (const Case& c : cases) {
        PropModel* model = Model(c.settings);
        model->engine = &engine;
        engine.inputs.clear();
        Smackable* prop = Smack(model, {x += 10.0f, 0, 0});
        ASSERT_NE(prop, nullptr);
        RigidBodySystem* body = prop->GetCollisionBody();
        body->SetLinearVelocity(bVector3{c.initial, 0, 0});
        engine.inputs.clear();
        blast.flags = c.flags;
        bVector3 centre;
        body->GetPosition(&centre);
        static_cast<IExplodeable*>(prop)->OnExplosion(bVector3{1, 0, 0}, centre, kDt, &blast);
        Tick();
        bVector3 v;
        body->GetLinearVelocity(&v);
        EXPECT_NEAR(v.x, c.expected, 0.05f) << c.what;
        const bool pushed = c.flags == 1 && c.settings.push > 0.0f;
        EXPECT_EQ(engine.inputs, pushed ? std::vector<uint32_t>({Smackable::kExplosionEvent, Smackable::kExplosionSecondEvent})
                                        : std::vector<uint32_t>())
            << c.what;
    }
}

// A cause that hears which objects its explosions reached.
struct ReachedCause : ICause {
    void OnCollision(const Sim::Collision::Info&, ISimable*, ISimable*) override {}
    void OnExplosion(IExplosion* explosion, ISimable* victim) override { hits.push_back({explosion, victim}); }
    std::vector<std::pair<IExplosion*, ISimable*>> hits;
};

// The cause that set an explosion off hears of each prop it pushes, unless the prop carries a
// cause of its own.
TEST_F(SmackableTest, TheExplosionsCauseHearsOfThePropsItReaches)
{
    ReachedCause cause;
    const HCAUSE handle = UCOM::RegisterCause(&cause);
    ASSERT_NE(handle, 0u);
    Settings s;
    s.push = 0.5f;
    Smackable* plain = Smack(Model(s), {0, 0, 0});
    Smackable* owned = Smack(Model(s), {10, 0, 0});
    ASSERT_TRUE(plain && owned);
    owned->SetInheritedValues(77, 1.0f);
    Blast blast;
    blast.cause = int32_t(handle);
    static_cast<IExplodeable*>(plain)->OnExplosion(bVector3{1, 0, 0}, bVector3{0, 0, 0}, kDt, &blast);
    static_cast<IExplodeable*>(owned)->OnExplosion(bVector3{1, 0, 0}, bVector3{10, 0, 0}, kDt, &blast);
    ASSERT_EQ(cause.hits.size(), 1u);
    EXPECT_EQ(cause.hits[0].first, static_cast<IExplosion*>(&blast));
    EXPECT_EQ(cause.hits[0].second, static_cast<ISimable*>(plain));
    // A cause handle nobody holds reaches nobody.
    blast.cause = int32_t(handle + 1000);
    static_cast<IExplodeable*>(plain)->OnExplosion(bVector3{1, 0, 0}, bVector3{0, 0, 0}, kDt, &blast);
    EXPECT_EQ(cause.hits.size(), 1u);
    UCOM::UnregisterCause(handle);
}

Sim::Collision::Info SmackRecord(uint32_t kind, HSIMABLE first, HSIMABLE second, const bVector3& closing, float changeFirst,
                                 float changeSecond)
{
    Sim::Collision::Info info{};
    info.kindFlags = kind;
    info.body1 = first;
    info.body2 = second;
    info.unread0[0] = std::bit_cast<uint32_t>(closing.x);
    info.unread0[1] = std::bit_cast<uint32_t>(closing.y);
    info.unread0[2] = std::bit_cast<uint32_t>(closing.z);
    info.velocityPad = std::bit_cast<uint32_t>(changeFirst);
    info.rest[0] = std::bit_cast<uint32_t>(changeSecond);
    return info;
}

std::vector<uint32_t> Variants(uint32_t key, int count)
{
    std::vector<uint32_t> out;
    for (int i = 0; i < count; ++i)
        out.push_back(key + uint32_t(i));
    return out;
}

// Impacts start the model's events with variants 0 to floor(6k) of the key: ground (3) at
// speed / 44.703, barriers (2) at speed / 10, objects (1) at the other side's change / 44.703, with
// the player's and the vehicle's keys beside.
TEST_F(SmackableTest, ImpactsStartTheModelsEventVariantsByIntensity)
{
    RecordingEngine engine;
    PropModel* model = Model({});
    model->engine = &engine;
    Smackable* prop = Smack(model);
    ASSERT_NE(prop, nullptr);
    Smackable* other = Smack(Model({}), {20, 0, 0});
    ASSERT_NE(other, nullptr);
    const HSIMABLE me = prop->GetHandle();
    struct Case {
        const char* what;
        Sim::Collision::Info record;
        std::vector<uint32_t> expected;
    } cases[] = {
        {"ground at k = 0.51", SmackRecord(3, me, 0, {0, -23.0f, 0}, 0, 0), Variants(Smackable::kGroundHitEvent, 4)},
        {"barrier at 20 m/s, clamped", SmackRecord(2, me, 0, {20, 0, 0}, 0, 0), Variants(Smackable::kBarrierHitEvent, 7)},
        {"barrier at 1.5", SmackRecord(2, me, 0, {1.5f, 0, 0}, 0, 0), Variants(Smackable::kBarrierHitEvent, 1)},
        {"closing below 1", SmackRecord(3, me, 0, {0, -0.99f, 0}, 0, 0), {}},
        {"object, prop second", SmackRecord(1, other->GetHandle(), me, {3, 0, 0}, 44.703f, 1), Variants(Smackable::kObjectHitEvent, 7)},
        {"object, prop first", SmackRecord(1, me, other->GetHandle(), {3, 0, 0}, 44.703f, 0.1f), Variants(Smackable::kObjectHitEvent, 1)},
        {"object gone", SmackRecord(1, me, 9999, {3, 0, 0}, 44.703f, 44.703f), {}},
    };
    for (const Case& c : cases) {
        engine.system.inputs->clear();
        prop->OnCollision(c.record);
        EXPECT_EQ(*engine.system.inputs, c.expected) << c.what;
    }
    // The sequencer without the key starts nothing.
    engine.missing = Smackable::kGroundHitEvent;
    engine.inputs.clear();
    prop->OnCollision(SmackRecord(3, me, 0, {0, -30, 0}, 0, 0));
    EXPECT_TRUE(engine.inputs.empty());
}

TEST_F(SmackableTest, AVehicleOrPlayerHitStartsTheirKeysToo)
{
    RecordingEngine engine;
    PropModel* model = Model({});
    model->engine = &engine;
    Smackable* prop = Smack(model);
    ASSERT_NE(prop, nullptr);
    owners.push_back(std::make_unique<VehicleOwner>());
    const HSIMABLE car = owners.back()->GetHandle();
    engine.inputs.clear();
    prop->OnCollision(SmackRecord(1, car, prop->GetHandle(), {5, 0, 0}, 0.1f, 0.2f));
    std::vector<uint32_t> expected = {Smackable::kObjectHitEvent, Smackable::kVehicleHitEvent};
    EXPECT_EQ(engine.inputs, expected);
}

TEST_F(SmackableTest, KillRemovesPhantomTaskAndBodyAndReleasesTheModelUnlessPlaceable)
{
    PropModel* model = Model({});
    PlaceableModel* placeable = Model<PlaceableModel>({});
    Smackable* prop = Smack(model);
    Smackable* placed = Smack(placeable, {10, 0, 0});
    ASSERT_NE(prop, nullptr);
    ASSERT_NE(placed, nullptr);
    ASSERT_NE(prop->GetPhantom(), nullptr);
    EXPECT_NE(prop->GetPhantom()->getWorld(), nullptr);
    RigidBodySystem* body = prop->GetCollisionBody();
    prop->Kill();
    placed->Kill();
    EXPECT_EQ(prop->GetPhantom(), nullptr);
    EXPECT_EQ(prop->GetDisposalTask(), 0);
    EXPECT_FALSE(body->IsInWorld());
    EXPECT_EQ(model->released, 1);
    EXPECT_EQ(placeable->released, 0);
    PhysicsObject::Garbage().DestroyAll();
    props.clear();
    EXPECT_EQ(Smackable::CountLive(), 0);
    EXPECT_EQ(SmackableManager::Get().CountProps(), 0);
    EXPECT_EQ(DisposableList::Count(DISPOSABLE_ALL), 0);
}

// A placed prop's owner unplaces it: its model lets go of the prop (detaches it), and the prop ends
// there, its body out of the world, without releasing the model (its owner keeps it) and without
// keeping a pointer to it, which the owner may free next (a road block dissolved frees its props).
TEST_F(SmackableTest, APropWhoseModelLetsGoOfItEndsWithoutTheModel)
{
    for (const bool simple : {false, true}) {
        SCOPED_TRACE(simple ? "a simple body" : "a full body");
        Settings settings;
        settings.alwaysSimple = simple;
        PlaceableModel* placeable = Model<PlaceableModel>(settings);
        Smackable* placed = Smack(placeable, {simple ? 20.0f : 10.0f, 0, 0});
        ASSERT_NE(placed, nullptr);
        ASSERT_EQ(placeable->GetModelSimable(), static_cast<ISimable*>(placed));
        RigidBodySystem* body = placed->GetCollisionBody();
        placeable->DetachSimable();
        EXPECT_TRUE(placed->IsDying());
        EXPECT_EQ(placed->GetModel(), nullptr);
        EXPECT_EQ(placed->GetPhantom(), nullptr);
        if (body != nullptr) {
            EXPECT_FALSE(body->IsInWorld());
        }
        EXPECT_EQ(placed->GetSimpleBody(), nullptr);
        EXPECT_EQ(placeable->released, 0);
    }
    // A prop whose model is still attached is left alone by another model letting go.
    PropModel* model = Model({});
    Smackable* prop = Smack(model, {30, 0, 0});
    ASSERT_NE(prop, nullptr);
    PropModel* other = Model({});
    prop->OnDetached(static_cast<IAttachable*>(other));
    EXPECT_FALSE(prop->IsDying());
    EXPECT_EQ(prop->GetModel(), static_cast<IModel*>(model));
}

TEST_F(SmackableTest, OnlyAnOffScreenSimplePropThatIsNeitherPlaceableNorPersistentMayBeDisposed)
{
    PropModel* seenModel = Model({});
    Smackable* full = Smack(Model({}));
    Smackable* simple = Smack(Model({}), {5, 0, 0}, false);
    Smackable* seen = Smack(seenModel, {10, 0, 0}, false);
    Smackable* persistent = Smack(Model({}), {15, 0, 0}, false, true);
    ASSERT_TRUE(full && simple && seen && persistent);
    seenModel->SetSeen(true);
    EXPECT_TRUE(static_cast<IDisposable*>(full)->IsProtected());
    EXPECT_FALSE(static_cast<IDisposable*>(simple)->IsProtected());
    EXPECT_TRUE(static_cast<IDisposable*>(seen)->IsProtected());
    EXPECT_TRUE(static_cast<IDisposable*>(persistent)->IsProtected());
    EXPECT_EQ(DisposableList::Count(DISPOSABLE_ALL), 4);
}

// The disposal priority is (w + d) / r, the weight w doubled while the prop is out of sight (d, the
// distance to the simulation's focus, is 0 without a simulation); -1 for a prop that cannot be
// made simple.
TEST_F(SmackableTest, TheDisposalPriorityWeighsUnseenPropsDouble)
{
    Settings s;
    s.weight = 6.0f;
    PropModel* model = Model(s, Bounds(1, 2, 2));
    Smackable* prop = Smack(model);
    Smackable* simple = Smack(Model(s), {10, 0, 0}, false);
    ASSERT_TRUE(prop && simple);
    const float r = prop->GetCollisionBody()->GetRadius();
    ASSERT_NEAR(r, 3.0f, 1e-4f);
    prop->GetCollisionBody()->SetLinearVelocity(bVector3{1, 0, 0}); // moving: not disposed
    Dispose(prop);
    EXPECT_NEAR(prop->GetDisposalPriority(), 12.0f / r, 1e-4f);
    model->SetSeen(true);
    Dispose(prop);
    EXPECT_NEAR(prop->GetDisposalPriority(), 6.0f / r, 1e-4f);
    EXPECT_FLOAT_EQ(simple->GetDisposalPriority(), -1.0f);
}

// With 72 simple bodies alive a simple prop is not made, but the budget kills an unprotected
// simple prop to make room for the next one.
TEST_F(SmackableTest, ASimplePropPastTheSimpleBodyLimitMakesRoomButIsNotMade)
{
    PropModel* seen = Model({});
    for (int i = 0; i < 72; ++i) {
        PropModel* model = i == 0 ? seen : Model({});
        ASSERT_NE(Smack(model, {float(i) * 2, 0, 0}, false), nullptr) << i;
        model->SetSeen(i != 5); // only the sixth is out of sight
    }
    ASSERT_EQ(Sim::SimpleBodyCount(), 72);
    EXPECT_EQ(Smack(Model({}), {500, 0, 0}, false), nullptr);
    EXPECT_EQ(Sim::SimpleBodyCount(), 71);
    ASSERT_TRUE(props[5]->IsDying());
    for (int i = 0; i < 72; ++i)
        EXPECT_EQ(props[size_t(i)]->IsDying(), i == 5) << i;
    EXPECT_NE(Smack(Model({}), {500, 0, 0}, false), nullptr);
}

// A world prop model smacked: the prop attaches to it, and once at rest hands its place back, the
// model's smack trigger armed at the prop's final place and the model kept.
TEST_F(SmackableTest, AWorldPropModelIsSmackedAndTakesItsPlaceBack)
{
    scgBounds* bounds = Bounds(0.5f, 1.0f, 0.5f);
    auto* model = new Props::BaseModel(0, bounds, 0x42, nullptr, Collection({}), nullptr, 0, false);
    Smackable* prop = Smack(model, {2, 1, 3});
    ASSERT_NE(prop, nullptr);
    EXPECT_NE(prop->GetCollisionBody(), nullptr);
    EXPECT_EQ(model->GetModelSimable(), static_cast<ISimable*>(prop));
    EXPECT_EQ(prop->GetWorldID(), model->GetWorldID());
    Step(prop, 30);
    Dispose(prop);
    EXPECT_TRUE(prop->IsDying());
    ASSERT_NE(model->GetSmackTrigger(), nullptr);
    EXPECT_TRUE(model->GetSmackTrigger()->IsActive());
    bMatrix4 placed;
    model->GetSmackTrigger()->GetTransform(&placed);
    EXPECT_NEAR(placed.v3.x, 2.0f, 1e-3f);
    EXPECT_NEAR(placed.v3.z, 3.0f, 1e-3f);
    EXPECT_FALSE(model->IsReleased());
    PhysicsObject::Garbage().DestroyAll();
    props.clear();
    delete model;
}

TEST_F(SmackableTest, AnAnchoredPropHoldsUntilItsBreakawayThreshold)
{
    Settings s;
    s.breakaway = 500.0f;
    Smackable* anchored = Smack(Model(s), {0, 0, 0}, true, false, true);
    Smackable* loose = Smack(Model(s), {10, 0, 0}, true, false, false);
    ASSERT_NE(anchored, nullptr);
    ASSERT_NE(loose, nullptr);
    EXPECT_TRUE(anchored->GetCollisionBody()->IsAnchored());
    EXPECT_FLOAT_EQ(anchored->GetCollisionBody()->GetBreakawayThreshold(), 500.0f);
    EXPECT_FALSE(loose->GetCollisionBody()->IsAnchored());
}

// The animation system as a prop's rig sees it: what it was asked to make, play and release.
struct RecordingRigs : ICameras {
    bool CreateRigInstance(uint32_t worldId, uint32_t rigHash) override
    {
        created.push_back({worldId, rigHash});
        return rigHash != kMissingRig;
    }
    bool SetRigAnimation(uint32_t worldId, uint32_t animation) override
    {
        played.push_back({worldId, animation});
        return true;
    }
    void ReleaseRigInstance(uint32_t worldId) override { released.push_back(worldId); }
    static constexpr uint32_t kMissingRig = 0xDEAD;
    std::vector<std::pair<uint32_t, uint32_t>> created, played;
    std::vector<uint32_t> released;
};

// An articulated spawn of a hierarchy node whose collision header names a rig gets the rig
// instance of its model's world id, with the spawn's animation state played on it, and gives it
// back when it goes; the body of a spawn at the header's root is built from the root's first
// hierarchy child. Any other spawn makes no instance.
TEST_F(SmackableTest, AnArticulatedPropWithARigGetsItsRigInstanceAndGivesItBack)
{
    struct Case {
        const char* what;
        bool articulated;
        bool hierarchy;
        uint32_t rig;
        uint32_t animation;
        bool instance;
    } cases[] = {
        {"articulated with a rig", true, true, 0x5161u, 0x77u, true},
        {"articulated with a rig, no animation state", true, true, 0x5161u, 0, true},
        {"not articulated", false, true, 0x5161u, 0x77u, false},
        {"no rig in the header", true, true, 0, 0x77u, false},
        {"a geometry node", true, false, 0x5161u, 0x77u, false},
        {"the rig is not loaded", true, true, RecordingRigs::kMissingRig, 0x77u, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        RecordingRigs rigs;
        ICameras* previous = Seam<ICameras>::Install(&rigs);
        scgHeader header{};
        header.fNumBounds = 2;
        header.fRigHash = c.rig;
        scgBounds* root = Bounds(0.5f, 0.5f, 0.5f);
        scgBounds* child = Bounds(0.25f, 0.25f, 0.25f);
        for (scgBounds* b : {root, child}) {
            b->fOrientation[3] = 1.0f;
            b->fBoneIndex = -1;
            b->fCollection = &header;
            if (c.hierarchy) {
                b->fType = scgBounds::kBounds_Node;
                b->fSubType = scgBounds::kBounds_Node_Heirarchy;
            }
        }
        scgBounds* children[1] = {child};
        root->fChildren.data = children;
        root->fChildren.size = 1;
        child->pParentBounds = root;
        header.fRoot = root;
        PropModel* model = Model({}, root);
        Sim::SmackableParams params{};
        params.typeKey = UCrc32::HashString("SmackableParams");
        params.self = &params;
        bIdentityMatrix(&params.matrix);
        params.source = static_cast<IModel*>(model);
        params.value1 = c.animation;
        params.flags[0] = 1;
        params.flags[1] = 1;
        params.flags[2] = c.articulated ? 1 : 0;
        auto* prop = dynamic_cast<Smackable*>(CreatePhysicsObject(UCrc32::HashString("Smackable"), &params));
        ASSERT_NE(prop, nullptr);
        const uint32_t worldId = model->GetWorldID();
        const bool asked = c.articulated && c.hierarchy && c.rig != 0;
        ASSERT_EQ(rigs.created.size(), asked ? 1u : 0u);
        if (asked) {
            EXPECT_EQ(rigs.created[0], std::make_pair(worldId, c.rig));
        }
        EXPECT_EQ(prop->HasRigInstance(), c.instance);
        if (c.instance && c.animation != 0) {
            ASSERT_EQ(rigs.played.size(), 1u);
            EXPECT_EQ(rigs.played[0], std::make_pair(worldId, c.animation));
        } else {
            EXPECT_TRUE(rigs.played.empty());
        }
        ASSERT_NE(prop->GetCollisionBody(), nullptr);
        // With its rig instance the root's body is its hierarchy child's (half size 0.25), else the
        // root's own (0.5).
        bVector3 half{};
        ASSERT_NE(prop->GetRigidBody(), nullptr);
        prop->GetRigidBody()->GetDimensions(&half);
        EXPECT_FLOAT_EQ(half.x, c.instance ? 0.25f : 0.5f);
        prop->Kill();
        PhysicsObject::Garbage().DestroyAll();
        props.clear();
        EXPECT_EQ(rigs.released.size(), c.instance ? 1u : 0u);
        if (c.instance) {
            EXPECT_EQ(rigs.released[0], worldId);
        }
        Seam<ICameras>::Install(previous);
    }
}

} // namespace
} // namespace rb_test
