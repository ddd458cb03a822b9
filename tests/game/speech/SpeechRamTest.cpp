/*
 * Checks two separate steps: RamLineFor turns a ram's kind and strength into a slot, variant and
 * event name, and ClassifyRam turns a geometry into a kind. Neither test feeds one step into the
 * other. Many inputs sit on or just beside a limit, so a moved limit or a changed comparison fails
 * here.
 */
#include "game/speech/SpeechRam.h"

#include <gtest/gtest.h>


using Speech::RamKind;

TEST(SpeechRam, StrengthPicksTheLineAndVariant)
{
    struct Case {
        RamKind kind;
        float s;
        int slot;
        int variant;
    };
    // Upper limits are inclusive: 0.15 still gives slot 0, 0.1501 gives variant 1, 0.5001 variant
    // 2, and 0.7501 the kind-independent slot 5 that Unclassified also reaches.
    const Case cases[] = {
        {RamKind::RearEnd, 0.15f, 0, 0},    {RamKind::RearEnd, 0.1501f, 108, 1}, {RamKind::HeadOn, 0.5f, 109, 1},
        {RamKind::SideSwipe, 0.5001f, 110, 2}, {RamKind::TBone, 0.75f, 111, 2},  {RamKind::TBone, 0.7501f, 5, 0},
        {RamKind::Unclassified, 0.5f, 0, 0}, {RamKind::Unclassified, 0.75f, 4, 0}, {RamKind::Unclassified, 2.0f, 5, 0},
        {RamKind::None, 2.0f, 0, 0},
    };
    for (const Case& c : cases) {
        const Speech::RamLine line = Speech::RamLineFor(c.kind, c.s);
        EXPECT_EQ(line.slot, c.slot) << c.s;
        EXPECT_EQ(line.variant, c.variant) << c.s;
    }
    EXPECT_STREQ(Speech::RamLineFor(RamKind::SideSwipe, 0.3f).event, "InterruptRam_SS");
    // 22.35 m/s of impulse is exactly half of the unit.
    EXPECT_FLOAT_EQ(22.3515f / Speech::kRamStrengthUnit, 0.5f);
}

TEST(SpeechRam, DirectionsAndOffsetsNameTheRam)
{
    Speech::RamGeometry rear;
    rear.forwardDot = 0.9f;
    rear.halfWidth[0] = rear.halfWidth[1] = 1.0f;
    rear.lateral[0] = 0.2f, rear.lateral[1] = 0.9f;
    rear.rammerFront = 1.6f, rear.rammerHalfLength = 2.0f;
    rear.rammedRear = -1.5f, rear.rammedHalfLength = 2.0f;
    EXPECT_EQ(Speech::ClassifyRam(rear), RamKind::RearEnd);
    // Starts from the rear-end geometry and moves the first lateral offset from 0.2 to 0.8 of a
    // half width of 1; the closing speeds then decide between the two kinds.
    Speech::RamGeometry swipe = rear;
    swipe.lateral[0] = 0.8f;
    swipe.closingSpeed[0] = 3.0f, swipe.closingSpeed[1] = 2.0f;
    EXPECT_EQ(Speech::ClassifyRam(swipe), RamKind::SideSwipe);
    swipe.closingSpeed[0] = 1.0f; // the first closing speed below the second
    EXPECT_EQ(Speech::ClassifyRam(swipe), RamKind::RearEnd);
    Speech::RamGeometry side;
    side.forwardDot = 0.1f;
    side.sideOffset = 0.7f, side.sideHalfWidth = 1.0f;
    EXPECT_EQ(Speech::ClassifyRam(side), RamKind::TBone);
    // An offset of 0.7 of the half width still counts as a T-bone, 0.69 does not.
    side.sideOffset = 0.69f;
    EXPECT_EQ(Speech::ClassifyRam(side), RamKind::Unclassified);
    Speech::RamGeometry head;
    head.forwardDot = -0.7f;
    head.closingSpeed[0] = 1.0f, head.closingSpeed[1] = 2.0f;
    EXPECT_EQ(Speech::ClassifyRam(head), RamKind::HeadOn);
    // Equal closing speeds are not enough for a head-on, although the cars still face each other.
    head.closingSpeed[1] = 1.0f;
    EXPECT_EQ(Speech::ClassifyRam(head), RamKind::None);
}
