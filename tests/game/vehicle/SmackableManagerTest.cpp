/*
 * Checks how the prop manager limits the number of props with full rigid bodies. Props register
 * with one shared manager, whose task simplifies them one per run while the full count is above
 * the cap less the margin, and whose MayAddFullProp makes room at the cap itself. The stand-alone
 * Prop type owns a real RBSmackable body, and dropping that body is what lowers the count. Since
 * the manager is shared, it is destroyed before and after each fixture test.
 */
#include "tests/game/vehicle/RigidBodyTestSupport.h"

#include "game/vehicle/RBSmackable.h"
#include "game/vehicle/SmackableManager.h"

namespace rb_test {
namespace {

// A prop as the manager sees it, with a real full body (a prop rigid body) until it is simplified.
struct Prop : ISmackableProp {
    float GetDisposalPriority() const override { return priority; }
    uint32_t GetPropHandle() const override { return handle; }
    // True only while the full body exists, so a prop that has been simplified once is not a
    // candidate again.
    bool CanBecomeSimple() const override { return body != nullptr && !placeable; }
    bool MakeSimple() override
    {
        // Freeing the body takes the prop out of the full count. The prop itself is not
        // unregistered here.
        body.reset();
        ++simplified;
        return true;
    }
    float priority = 0.0f;
    uint32_t handle = 0;
    bool placeable = false;
    int simplified = 0;
    std::unique_ptr<Behavior> body;
};

class SmackableManagerTest : public WorldFixture {
protected:
    void SetUp() override
    {
        WorldFixture::SetUp();
        SmackableManager::Destroy();
    }
    void TearDown() override
    {
        // The manager goes first because it was given raw pointers to these props; the props go
        // next, so their bodies are gone before the base fixture tears down.
        SmackableManager::Destroy();
        props.clear();
        WorldFixture::TearDown();
    }
    Prop* AddProp(float priority)
    {
        props.push_back(std::make_unique<Prop>());
        Prop* prop = props.back().get();
        prop->priority = priority;
        // Handles follow the order of creation from 1 up, so on equal priorities the prop added
        // earlier has the lower handle.
        prop->handle = uint32_t(props.size());
        creations.push_back(std::make_unique<Creation>());
        Creation& creation = *creations.back();
        creation.position = {float(props.size()) * 5.0f, 0, 0};
        const BehaviorCustomParams custom{RBComplexParams::TypeKey(), &creation.Block()};
        const uint32_t implementation = UCrc32::HashString("RBSmackable");
        const BehaviorParams params{custom, nullptr, implementation, GetBehaviorMechanics().rigidBody};
        prop->body.reset(Behavior::Factory::CreateInstance(implementation, params));
        // An EXPECT, since the fatal ASSERT form cannot be used in a function that returns a
        // value.
        EXPECT_TRUE(SmackableManager::Get().Register(prop));
        return prop;
    }
    std::vector<std::unique_ptr<Prop>> props;
    std::vector<std::unique_ptr<Creation>> creations;
};

// Offline the vehicle count does not matter: 9 vehicles still give 50 and 16. Online the limits
// tighten at 2, 4 and 7 vehicles in the cases listed, and 20 vehicles get the same 10 and 4 as 7.
TEST(SmackableCaps, CapAndMarginByOnlineStateAndVehicles)
{
    struct Case {
        bool online;
        int vehicles, cap, margin;
    } cases[] = {{false, 9, 50, 16}, {true, 0, 50, 16}, {true, 1, 50, 16}, {true, 2, 13, 5}, {true, 3, 13, 5},
                 {true, 4, 12, 5},   {true, 6, 12, 5},  {true, 7, 10, 4}, {true, 20, 10, 4}};
    for (const Case& c : cases) {
        const SmackableCaps caps = GetSmackableCaps(c.online, c.vehicles);
        EXPECT_EQ(caps.cap, c.cap) << c.online << " " << c.vehicles;
        EXPECT_EQ(caps.margin, c.margin) << c.online << " " << c.vehicles;
    }
}

// Offline, with 34 full props the manager does nothing; with 35 it simplifies one per 0.1 s, the
// one of highest priority first (equal priorities: the lower handle).
TEST_F(SmackableManagerTest, OfflineThirtyFiveFullPropsLoseOnePerRun)
{
    // The limit for the task is cap 50 less margin 16 = 34, and exactly 34 must leave everything
    // alone. Priorities here are 0 to 2, so the two props of 7 added later are chosen first.
    for (int i = 0; i < 34; ++i)
        AddProp(float(i % 3));
    ASSERT_EQ(SmackableManager::CountFullProps(), 34);
    SmackableManager& manager = SmackableManager::Get();
    ASSERT_NE(manager.GetTask(), 0);
    manager.OnTask(manager.GetTask(), 0.1f);
    EXPECT_EQ(SmackableManager::CountFullProps(), 34);

    // These get handles 35 and 36 with equal priority, so the first run takes far and the second
    // alsoFar. A third run finds 34 and stops.
    Prop* far = AddProp(7.0f);
    Prop* alsoFar = AddProp(7.0f);
    ASSERT_EQ(SmackableManager::CountFullProps(), 36);
    manager.OnTask(manager.GetTask(), 0.1f);
    EXPECT_EQ(SmackableManager::CountFullProps(), 35);
    EXPECT_EQ(far->simplified, 1);
    EXPECT_EQ(alsoFar->simplified, 0);
    manager.OnTask(manager.GetTask(), 0.1f);
    EXPECT_EQ(alsoFar->simplified, 1);
    EXPECT_EQ(SmackableManager::CountFullProps(), 34);
    manager.OnTask(manager.GetTask(), 0.1f);
    EXPECT_EQ(SmackableManager::CountFullProps(), 34);
}

// Offline, the 51st full prop is refused unless another can be simplified.
TEST_F(SmackableManagerTest, TheFiftyFirstFullPropNeedsAnotherToBecomeSimple)
{
    std::vector<Prop*> made;
    for (int i = 0; i < 50; ++i) {
        made.push_back(AddProp(1.0f));
        // A placeable prop cannot become simple, so at the cap the manager has no candidate and
        // must refuse.
        made.back()->placeable = true;
    }
    SmackableManager& manager = SmackableManager::Get();
    EXPECT_FALSE(manager.MayAddFullProp());
    EXPECT_EQ(SmackableManager::CountFullProps(), 50);
    made[17]->placeable = false;
    // The question has a side effect: at 50 it simplifies the one candidate straight away, leaving
    // 49 before any new prop is added.
    EXPECT_TRUE(manager.MayAddFullProp());
    EXPECT_EQ(made[17]->simplified, 1);
    EXPECT_EQ(SmackableManager::CountFullProps(), 49);
    EXPECT_TRUE(manager.MayAddFullProp()); // below the cap now: nothing more is simplified
    EXPECT_EQ(SmackableManager::CountFullProps(), 49);
}

// The list holds 188 props: the 189th is refused.
TEST_F(SmackableManagerTest, TheHundredAndEightyNinthPropIsRefused)
{
    // Sized once up front so the registered addresses stay valid. These props have no body, so the
    // list limit is tested apart from the full-body cap.
    std::vector<Prop> many(SmackableManager::kMaxProps + 1);
    SmackableManager& manager = SmackableManager::Get();
    for (int i = 0; i < SmackableManager::kMaxProps; ++i)
        ASSERT_TRUE(manager.Register(&many[i]));
    EXPECT_FALSE(manager.Register(&many.back()));
    EXPECT_EQ(manager.CountProps(), SmackableManager::kMaxProps);
    // Removing one from the middle of the list frees a place, and the prop refused before is now
    // accepted.
    manager.Unregister(&many[3]);
    EXPECT_TRUE(manager.Register(&many.back()));
}

} // namespace
} // namespace rb_test
