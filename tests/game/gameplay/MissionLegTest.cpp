// The legs of a mission: gathering their constraints, name look-ups, deactivation.
#include "tests/game/gameplay/MissionStatusTestSupport.h"

#include <gtest/gtest.h>

namespace {

using mstest::Key;

// Checks what a mission leg built from a record key gathers, finds, updates and releases. The
// tests build their own GMissionLeg and compare it with legAB and the objects returned by
// Constraint(), so the leg must work on those same instances and not on copies. Arming is done by
// the tests on the constraints themselves. The leg is then expected to advance the armed listeners
// and to remove them when it is deactivated or destroyed.
class MissionLegTest : public mstest::MissionFixture {};

TEST_F(MissionLegTest, GathersOnlyLiveConstraintsAndNamesTheLegActivityTheirOwner)
{
    GMissionLeg leg(Key("m/leg_ab"));
    ASSERT_EQ(leg.GetActivity(), legAB);
    EXPECT_STREQ(leg.GetName(), "Leg_Alpha_Beta");
    // The marker among the Children is no constraint.
    ASSERT_EQ(leg.GetConstraints().size(), 3u);
    EXPECT_EQ(leg.GetConstraints()[0], Constraint("m/ab_timer"));
    EXPECT_EQ(leg.GetConstraints()[1], Constraint("m/ab_bounty"));
    EXPECT_EQ(leg.GetConstraints()[2], Constraint("m/ab_damage"));
    for (GMissionConstraint* c : leg.GetConstraints()) {
        // The owner matters because a fired constraint sends its stimulus to that activity.
        EXPECT_EQ(c->GetOwner(), legAB);
        // Gathering never arms.
        EXPECT_EQ(c->GetListener(), nullptr);
    }
}

TEST_F(MissionLegTest, FindChildKeyByTypeFindsTheMarkerAndAnyRecordWithTypeMinusOne)
{
    GMissionLeg leg(Key("m/leg_ab"));
    // The type is matched as well as the name: "drop" finds the marker under kMarker but nothing
    // under kTrigger, while -1 switches the type test off.
    struct Case {
        const char* text;
        int type;
        const char* expected; // null: 0
    } cases[] = {
        {"drop", GRuntimeInstance::kMarker, "m/ab_marker"},
        {"DROPMARKER", GRuntimeInstance::kMarker, "m/ab_marker"},
        {"drop", GRuntimeInstance::kTrigger, nullptr},          // the marker is no trigger
        {"drop", GRuntimeInstance::kMissionConstraint, nullptr}, // nor a constraint
        {"legbounty", GRuntimeInstance::kMissionConstraint, "m/ab_bounty"},
        {"Leg", -1, "m/ab_timer"},                               // the first record whose name holds it
        {"marker", -1, "m/ab_marker"},
        {"", -1, "m/ab_timer"},                                  // an empty text matches the first
        {"nothing", -1, nullptr},
        {"drop", 42, nullptr},                                   // an unknown type code finds nothing
    };
    // A null expectation is turned into key 0, the result FindChildKey gives when nothing matches.
    for (const Case& c : cases)
        EXPECT_EQ(leg.FindChildKey(c.text, c.type), c.expected != nullptr ? Key(c.expected) : 0u)
            << c.text << " " << c.type;
}

TEST_F(MissionLegTest, FindConstraintIsACaseInsensitiveSubstringMatchInChildrenOrder)
{
    GMissionLeg gateLeg(Key("m/leg_a"));
    EXPECT_EQ(gateLeg.FindConstraint("gate"), Constraint("m/a_gate"));
    // The whole text has to occur in the name: "gate" alone matches, yet "gate_03" fails on the
    // same constraint because its last digit differs.
    EXPECT_EQ(gateLeg.FindConstraint("CHECKPOINT_gate_02"), Constraint("m/a_gate"));
    EXPECT_EQ(gateLeg.FindConstraint("gate_03"), nullptr);

    GMissionLeg leg(Key("m/leg_ab"));
    EXPECT_EQ(leg.FindConstraint("leg"), Constraint("m/ab_timer"));
    EXPECT_EQ(leg.FindConstraint("damage"), Constraint("m/ab_damage"));
    EXPECT_EQ(leg.FindConstraint(""), Constraint("m/ab_timer"));
    // The marker is not among the constraints.
    EXPECT_EQ(leg.FindConstraint("DropMarker"), nullptr);
}

TEST_F(MissionLegTest, UpdateListenersAdvancesOnlyArmedConstraints)
{
    GMissionLeg leg(Key("m/leg_ab"));
    GMissionConstraint* timer = Constraint("m/ab_timer");
    timer->Arm();
    // The two steps add up to 1.5 + 0.25 = 1.75 on the one armed timer. The other constraints have
    // a null listener at this point, so the leg has to skip them.
    leg.UpdateListeners(1.5f);
    leg.UpdateListeners(0.25f);
    auto* listener = dynamic_cast<GTimerListener*>(timer->GetListener());
    ASSERT_NE(listener, nullptr);
    EXPECT_FLOAT_EQ(listener->GetElapsed(), 1.75f);
    EXPECT_EQ(Constraint("m/ab_bounty")->GetListener(), nullptr);
}

TEST_F(MissionLegTest, DeactivatingTwiceDeletesEachListenerOnceAndReleasesTheActivity)
{
    GMissionLeg leg(Key("m/leg_ab"));
    legAB->Start();
    ASSERT_TRUE(legAB->IsActive());
    for (GMissionConstraint* c : leg.GetConstraints())
        c->Arm();
    // Shows that arming worked, so that the null checks after Deactivate() prove a removal.
    ASSERT_NE(Constraint("m/ab_timer")->GetListener(), nullptr);
    leg.Deactivate();
    EXPECT_FALSE(legAB->IsActive());
    for (GMissionConstraint* c : leg.GetConstraints())
        EXPECT_EQ(c->GetListener(), nullptr);
    // Every pointer is null already: nothing is deleted twice (the sanitizer build checks it).
    leg.Deactivate();
    for (GMissionConstraint* c : leg.GetConstraints())
        EXPECT_EQ(c->GetListener(), nullptr);
}

TEST_F(MissionLegTest, DestroyingALegDisarmsItsConstraints)
{
    auto leg = std::make_unique<GMissionLeg>(Key("m/leg_a"));
    Constraint("m/a_gate")->Arm();
    ASSERT_NE(Constraint("m/a_gate")->GetListener(), nullptr);
    // Only the leg is destroyed here. The constraint outlives it and can still be asked for its
    // listener.
    leg.reset();
    EXPECT_EQ(Constraint("m/a_gate")->GetListener(), nullptr);
}

TEST_F(MissionLegTest, ALegWithoutActivityHoldsNothingAndIsSafeToUse)
{
    // "m/home" is a marker: no activity instance has its key.
    GMissionLeg leg(Key("m/home"));
    EXPECT_EQ(leg.GetActivity(), nullptr);
    EXPECT_TRUE(leg.GetConstraints().empty());
    EXPECT_STREQ(leg.GetName(), "");
    // An empty text matches the first constraint of a filled leg, so null here comes from the
    // empty list and not from the text.
    EXPECT_EQ(leg.FindConstraint(""), nullptr);
    EXPECT_EQ(leg.FindChildKey("", -1), 0u);
    // Neither call has a result to compare. The test passes if both return normally with no
    // activity and no constraints.
    leg.UpdateListeners(1.0f);
    leg.Deactivate();
}

} // namespace
