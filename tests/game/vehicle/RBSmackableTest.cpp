/*
 * Builds props through the behaviour factory and checks when they may come to rest. Parking is
 * decided in PostStep from three things set beforehand: the permission in the creation block, the
 * sleep state and whether a contact was marked. Joints and anchoring then change the answers: a
 * joint hides the sleep state, and an anchor switches off two kinds of contact until the prop
 * breaks away. The fixture owns the props, so clearing its list is what ends them and lowers the
 * live count.
 */
#include "tests/game/vehicle/RigidBodyTestSupport.h"

#include "game/vehicle/Articulation.h"
#include "game/vehicle/RBSmackable.h"

namespace rb_test {
namespace {

class RBSmackableTest : public WorldFixture {
protected:
    // The props must go before the base fixture takes the world down.
    void TearDown() override
    {
        props.clear();
        WorldFixture::TearDown();
    }
    RBSmackable* MakeProp(bool mayPark)
    {
        // Each creation block sits in its own allocation because the parameters point into it;
        // growing the vector moves the pointers but not the blocks.
        creations.push_back(std::make_unique<Creation>());
        Creation& creation = *creations.back();
        creation.block.freezeWhenAsleep = mayPark ? 1 : 0;
        const BehaviorCustomParams custom{RBComplexParams::TypeKey(), &creation.Block()};
        const uint32_t implementation = UCrc32::HashString("RBSmackable");
        const BehaviorParams params{custom, nullptr, implementation, GetBehaviorMechanics().rigidBody};
        std::unique_ptr<Behavior> made(Behavior::Factory::CreateInstance(implementation, params));
        auto* prop = dynamic_cast<RBSmackable*>(made.get());
        // Ownership passes to the fixture only after the cast succeeds. Otherwise made still owns
        // the object and destroys it, and the caller gets null.
        if (prop != nullptr)
            props.emplace_back(static_cast<RBSmackable*>(made.release()));
        return prop;
    }
    std::vector<std::unique_ptr<Creation>> creations;
    std::vector<std::unique_ptr<RBSmackable>> props;
};

// A prop parks only when it may park, the physics put it to sleep and nothing touched it.
TEST_F(RBSmackableTest, APropParksOnlyWhenItMayRestsAndIsUntouched)
{
    struct Case {
        bool mayPark, asleep, touched, parks;
    } cases[] = {
        {true, true, false, true},
        {false, true, false, false},
        {true, false, false, false},
        {true, true, true, false},
    };
    for (const Case& c : cases) {
        RBSmackable* prop = MakeProp(c.mayPark);
        ASSERT_NE(prop, nullptr);
        EXPECT_EQ(prop->NeverParks(), !c.mayPark);
        prop->SetAwake(!c.asleep);
        if (c.touched)
            prop->MarkContact(RigidBodySystem::kObjectContact);
        prop->PostStep();
        EXPECT_EQ(prop->IsParked(), c.parks) << c.mayPark << c.asleep << c.touched;
    }
}

// A prop held by a joint (a fragment on the body it broke from) never parks.
TEST_F(RBSmackableTest, AJointedPropStaysAwake)
{
    RBSmackable* prop = MakeProp(true);
    RBSmackable* holder = MakeProp(true);
    ASSERT_NE(prop, nullptr);
    ASSERT_NE(holder, nullptr);
    const int32_t id = Dynamics::Articulation::CreateJoint(holder, bVector3{0, 0, 0}, prop, bVector3{0, 0, 0}, 0);
    ASSERT_NE(id, 0);
    prop->SetAwake(false);
    EXPECT_FALSE(prop->IsAsleep());
    Dynamics::Articulation::RemoveJoints(holder);
    // No second SetAwake(false) is needed: the earlier request was kept and shows again once the
    // joint is gone.
    EXPECT_TRUE(prop->IsAsleep());
    prop->PostStep();
    EXPECT_TRUE(prop->IsParked());
}

TEST_F(RBSmackableTest, AnAnchoredPropMeetsNeitherGroundNorBarriersUntilItBreaksAway)
{
    RBSmackable* prop = MakeProp(true);
    EXPECT_TRUE(prop->AcceptsContactC(3));
    EXPECT_TRUE(prop->AcceptsContactB(3));
    prop->SetAnchored(true, 500.0f);
    EXPECT_FALSE(prop->AcceptsContactC(3));
    EXPECT_FALSE(prop->AcceptsContactB(3));
    prop->BreakAway(false);
    EXPECT_TRUE(prop->AcceptsContactC(3));
    EXPECT_TRUE(prop->AcceptsContactB(3));
}

TEST_F(RBSmackableTest, LivePropsAreCountedAndTicksToo)
{
    // Counted relative to the start, so props alive elsewhere do not upset the test.
    const int before = RBSmackable::CountLive();
    RBSmackable* a = MakeProp(true);
    MakeProp(false);
    EXPECT_EQ(RBSmackable::CountLive(), before + 2);
    a->OnTaskSimulate(kDt);
    a->OnTaskSimulate(kDt);
    EXPECT_EQ(a->GetTickCount(), 2);
    props.clear();
    EXPECT_EQ(RBSmackable::CountLive(), before);
}

} // namespace
} // namespace rb_test
