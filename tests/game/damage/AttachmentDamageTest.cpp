// Attachment damage: levels, breaking (BreakInRoll only on the roof, BreakAfter chains), the
// locked state, weakening and the release of a part whose attachments all let go.
#include "game/damage/AttachmentDamage.h"

#include "game/damage/NameKey.h"

#include <gtest/gtest.h>

namespace {

struct Hood {
    PartTree tree;
    TouchedParts touched;
    AttachmentHitContext context;
    Hood(int attachments)
    {
        tree.AddPart(MakeNameKey("BODY"), IdentityMatrix(), kPartHasZones);
        tree.AddPart(MakeNameKey("HOOD"), IdentityMatrix(), kPartHasZones).partId = 6;
        std::vector<AttachmentRecord> records;
        for (int i = 0; i < attachments; ++i) {
            AttachmentRecord r;
            r.nameKey = MakeNameKey(("H" + std::to_string(i)).c_str());
            r.anchorPartKey = MakeNameKey("BODY");
            r.heldPartKey = MakeNameKey("HOOD");
            r.damageLevels[0] = 10, r.damageLevels[1] = 20, r.damageLevels[2] = 30;
            UpdateLockedFlag(r);
            records.push_back(r);
        }
        tree.SetAttachments(records);
        tree.BuildTree();
        context.tree = &tree;
        context.touched = &touched;
    }
    AttachmentRecord& A(int i) { return tree.Attachments()[std::size_t(i)]; }
    AttachPart& Part() { return tree.Part(1); }
};

TEST(AttachmentDamage, DefaultLimitsAreLocked)
{
    AttachmentRecord r;
    UpdateLockedFlag(r);
    EXPECT_NE(r.flags & kAttachLocked, 0);
    r.constraints[0][1][kAStrength] = 4.0f;
    UpdateLockedFlag(r);
    EXPECT_EQ(r.flags & kAttachLocked, 0);
    AttachmentRecord loose;
    loose.constraints[0][0][kBMax] = 2.0f; // a range over 1
    UpdateLockedFlag(loose);
    EXPECT_EQ(loose.flags & kAttachLocked, 0);
    AttachmentRecord unconstrained;
    unconstrained.flags &= uint8_t(~kAttachConstrained);
    UpdateLockedFlag(unconstrained);
    EXPECT_EQ(unconstrained.flags & kAttachLocked, 0);
}

TEST(AttachmentDamage, LevelsByHitStrength)
{
    struct Case {
        float amount;
        uint32_t result;
        float damageAmount;
        int constraintLevel;
        bool broken;
    };
    const Case cases[] = {
        {0.5f, 0, 0.0f, 0, false}, {1.0f, 1, 10.0f, 1, false}, {2.5f, 1, 20.0f, 2, false}, {3.0f, 5, 30.0f, 2, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.amount);
        Hood hood(1);
        EXPECT_EQ(AttachmentDamage(hood.A(0), c.amount, 1, 10.0f, hood.context), c.result);
        EXPECT_FLOAT_EQ(hood.A(0).damageAmount, c.damageAmount);
        EXPECT_EQ(hood.A(0).constraintLevel, c.constraintLevel);
        EXPECT_EQ((hood.A(0).flags & kAttachBroken) != 0, c.broken);
        // The same impact never damages an attachment twice.
        EXPECT_EQ(AttachmentDamage(hood.A(0), 100.0f, 1, 10.0f, hood.context), 0u);
    }
}

TEST(AttachmentDamage, BreakInRollBreaksOnlyOnTheRoof)
{
    for (bool upsideDown : {false, true}) {
        SCOPED_TRACE(upsideDown);
        Hood hood(1);
        hood.A(0).flags |= kAttachBreakInRoll;
        hood.context.upsideDown = upsideDown;
        for (uint32_t serial = 1; serial < 5; ++serial) {
            hood.Part().flags &= ~uint32_t(kPartAttachmentHit);
            AttachmentDamage(hood.A(0), 1000.0f, serial, 10.0f, hood.context);
        }
        EXPECT_EQ((hood.A(0).flags & kAttachBroken) != 0, upsideDown);
    }
}

TEST(AttachmentDamage, BreakAfterChainsAndPartRelease)
{
    Hood hood(3);
    hood.A(0).breakAfter[0] = &hood.A(1);
    hood.A(1).breakAfter[0] = &hood.A(0); // a cycle ends
    BreakAttachment(hood.A(0), hood.context);
    EvaluatePartRelease(hood.Part(), hood.context);
    EXPECT_NE(hood.A(0).flags & kAttachBroken, 0);
    EXPECT_NE(hood.A(1).flags & kAttachBroken, 0);
    // Two of three let go: the last is weakened, the part stays.
    EXPECT_NE(hood.A(2).flags & kAttachWeakened, 0);
    EXPECT_EQ(hood.Part().flags & kPartDetached, 0u);
    EXPECT_EQ(hood.touched.count, 0);
    // A weakened attachment takes damage × DamageLevelMul.
    hood.A(2).damageLevelMul = 0.5f;
    hood.Part().flags &= ~uint32_t(kPartAttachmentHit);
    EXPECT_EQ(AttachmentDamage(hood.A(2), 1.5f, 9, 10.0f, hood.context), 0u) << "7.5 is below level 0";
    hood.Part().flags &= ~uint32_t(kPartAttachmentHit);
    EXPECT_EQ(AttachmentDamage(hood.A(2), 6.0f, 10, 10.0f, hood.context), 5u);
    EvaluatePartRelease(hood.Part(), hood.context);
    // All three let go: detached without a fragment, the part stays on the car, frozen.
    EXPECT_NE(hood.Part().flags & kPartNoFragment, 0u);
    EXPECT_NE(hood.Part().flags & kPartFrozenAgain, 0u);
    EXPECT_EQ(hood.Part().flags & kPartFree, 0u);
    ASSERT_EQ(hood.touched.count, 1);
    EXPECT_EQ(hood.touched.ids[0], 6);
    EXPECT_NE(hood.Part().touch & 32, 0);
}

} // namespace
