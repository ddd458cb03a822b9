// Attachment damage: levels, breaking (BreakInRoll only on the roof, BreakAfter chains), the
// locked state, weakening and the release of a part whose attachments all let go.
#include "game/damage/AttachmentDamage.h"

#include "game/damage/ImpactVolumes.h"
#include "game/damage/NameKey.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace {

// Drives the attachment damage functions on small part trees and checks both the result bits and
// the flags left behind. Hood builds a body (part 0) holding a hood (part 1) by a chosen number of
// attachments with damage levels 10, 20 and 30; its context points at its own tree and touched
// list, so a copied Hood would still work on the original's. Hits enter through an impact volume
// or as a plain amount, while breaking, part release and detaching are also called on their own.
// An impact is identified by its serial, and a took-damage mark on the held part blocks further
// hits, so several tests renew both between hits.
struct Hood {
    PartTree tree;
    TouchedParts touched;
    AttachmentHitContext context;
    Hood(int attachments)
    {
        tree.AddPart(MakeNameKey("BODY"), IdentityMatrix(), kPartHasZones);
        // The id 6 differs from the part's index 1, so a check of the touched list can tell which
        // of the two is reported.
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
        // Records name their parts by key, so the tree is built only once both the parts and the
        // records are in place.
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
    // One strength other than the default 1000, on any single axis, is enough to unlock: here
    // level 1, axis 1.
    r.constraints[0][1][kAStrength] = 4.0f;
    UpdateLockedFlag(r);
    EXPECT_EQ(r.flags & kAttachLocked, 0);
    AttachmentRecord loose;
    loose.constraints[0][0][kBMax] = 2.0f; // a range over 1
    UpdateLockedFlag(loose);
    EXPECT_EQ(loose.flags & kAttachLocked, 0);
    AttachmentRecord unconstrained;
    // Without the constrained flag there are no limits to hold the part, so even untouched default
    // limits do not count as locked.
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
    // The hit is amount × strength 10, and the record keeps the threshold it reached rather than
    // the raw hit: 2.5 gives 25, which is stored as 20. Reaching level 2 (3.0 gives 30) also
    // breaks the attachment, adding 4 to the result bit 1, and leaves the constraint level at 2,
    // the last one there is.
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
        // Each pass is a new impact of 1000 × 10, far beyond level 2 at 30, so only the roof
        // condition can decide whether the attachment breaks.
        for (uint32_t serial = 1; serial < 5; ++serial) {
            // The mark left by an earlier hit would make the next one count for nothing, so it is
            // cleared before each call.
            hood.Part().flags &= ~uint32_t(kPartAttachmentHit);
            AttachmentDamage(hood.A(0), 1000.0f, serial, 10.0f, hood.context);
        }
        EXPECT_EQ((hood.A(0).flags & kAttachBroken) != 0, upsideDown);
    }
}

TEST(AttachmentDamage, BreakAfterChainsAndPartRelease)
{
    Hood hood(3);
    // Links are plain pointers to records inside the tree, so they are set after SetAttachments
    // and hold only while those records stay where they are.
    hood.A(0).breakAfter[0] = &hood.A(1);
    hood.A(1).breakAfter[0] = &hood.A(0); // a cycle ends
    // Breaking 0 breaks 1, whose link leads back to 0; an attachment already broken has to stop
    // the chain or it would recurse without end.
    BreakAttachment(hood.A(0), hood.context);
    // Breaking the attachments directly is followed by an explicit release check, which looks at
    // how many of the part's attachments still hold.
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
    // The hit is 1.5 × 10 × 0.5 = 7.5, short of the 10 needed for level 0.
    EXPECT_EQ(AttachmentDamage(hood.A(2), 1.5f, 9, 10.0f, hood.context), 0u) << "7.5 is below level 0";
    hood.Part().flags &= ~uint32_t(kPartAttachmentHit);
    // Now 6 × 10 × 0.5 = 30 reaches level 2 exactly, so the last attachment breaks. The new serial
    // 10 makes it a separate impact.
    EXPECT_EQ(AttachmentDamage(hood.A(2), 6.0f, 10, 10.0f, hood.context), 5u);
    EvaluatePartRelease(hood.Part(), hood.context);
    // All three let go: detached without a fragment, the part stays on the car, frozen.
    EXPECT_NE(hood.Part().flags & kPartNoFragment, 0u);
    EXPECT_NE(hood.Part().flags & kPartFrozenAgain, 0u);
    EXPECT_EQ(hood.Part().flags & kPartFree, 0u);
    // The earlier check found the list empty, so it is the release that lists the part, once and
    // by its id.
    ASSERT_EQ(hood.touched.count, 1);
    EXPECT_EQ(hood.touched.ids[0], 6);
    EXPECT_NE(hood.Part().touch & 32, 0);
}

} // namespace

namespace {

// Fragments that record what the damage side asks of them.
struct FakeFragments : IPartFragments {
    // With make false, Create refuses: the call is still counted, but the part gets no fragment
    // handle. This lets a test follow both outcomes of a detach.
    bool make = true;
    int created = 0, left = 0;
    std::vector<bMatrix4> poses;
    std::vector<std::array<float, 6>> velocities;
    uint32_t object = 0x1000; // a handle no object answers to
    bool Create(AttachPart& part) override
    {
        ++created;
        if (make)
            part.fragment = object;
        return make;
    }
    void Launch(AttachPart&, const bMatrix4& pose, const float linear[3], const float angular[3]) override
    {
        poses.push_back(pose);
        // Linear velocity goes in the first three slots and angular in the last three; the checks
        // below rely on that order.
        velocities.push_back({linear[0], linear[1], linear[2], angular[0], angular[1], angular[2]});
    }
    void PartLeft(AttachPart&) override { ++left; }
};

// A box one unit on each side, centred on the z axis, so its near face lies at z - 0.5.
// BoxAt(0.95) puts that face at 0.45, which is 0.05 inside a reach of 0.5.
ImpactBox BoxAt(float z)
{
    ImpactBox box;
    box.centre[2] = z;
    box.size[0] = box.size[1] = box.size[2] = 1.0f;
    return box;
}

TEST(HitAttachment, DepthWithinReachScalesTheHit)
{
    // The anchor (the body's origin) reaches 0.3 + 0.2 past the box's face at z = centre - 0.5.
    struct Case {
        float boxZ;
        float speed;
        uint32_t result;
        float damageAmount;
    } cases[] = {
        {1.0f, 100.0f, 0, 0.0f},  // just out of reach
        {0.95f, 20.0f, 1, 10.0f}, // 0.05 deep: half of 20 mph reaches level 0
        {0.95f, 19.0f, 0, 0.0f},
        {0.8f, 25.0f, 1, 20.0f},  // 0.2 deep: the whole 25 mph reaches level 1
        {0.0f, 30.0f, 5, 30.0f},  // inside: broken
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.boxZ << " " << c.speed);
        Hood hood(1);
        const ImpactBox box = BoxAt(c.boxZ);
        // The speed is scaled by depth before it meets the levels: at 0.05 deep, 20 mph counts as
        // 10 and reaches level 0, while 19 mph counts as 9.5 and does nothing.
        EXPECT_EQ(HitAttachment(hood.A(0), &box, nullptr, c.speed, 1.0f, 1.0f, 1, hood.context), c.result);
        EXPECT_FLOAT_EQ(hood.A(0).damageAmount, c.damageAmount);
        EXPECT_EQ(hood.touched.count, c.boxZ < 1.0f ? 1 : 0); // within reach: listed even when unharmed
    }
    // A sphere: the gap from its surface.
    Hood hood(1);
    ImpactSphere sphere;
    // The surface lies 0.5 - 0.25 = 0.25 from the anchor. That is 0.05 inside the 0.3 radius, so
    // the extra 0.2 granted against a box does not apply to a sphere.
    sphere.centre[0] = 0.5f;
    sphere.radius = 0.25f; // 0.25 away, 0.05 inside the reach
    // 40 mph × one half for the depth × the 0.5 factor gives 10, exactly level 0.
    EXPECT_EQ(HitAttachment(hood.A(0), nullptr, &sphere, 40.0f, 0.5f, 1.0f, 1, hood.context), 1u);
    EXPECT_FLOAT_EQ(hood.A(0).damageAmount, 10.0f);
}

TEST(HitAttachment, ABreakInRollAttachmentSurvivesUprightAndBreaksOnItsRoof)
{
    const ImpactBox box = BoxAt(0.0f);
    Hood hood(1);
    hood.A(0).flags |= kAttachBreakInRoll;
    // Nineteen separate impacts at an absurd speed and strength: an upright car must not even
    // store damage on such an attachment, since stored damage would add up towards a break.
    for (uint32_t serial = 1; serial < 20; ++serial) {
        hood.Part().flags &= ~uint32_t(kPartAttachmentHit);
        EXPECT_EQ(HitAttachment(hood.A(0), &box, nullptr, 1e6f, 1.0f, 100.0f, serial, hood.context), 0u);
    }
    EXPECT_EQ(hood.A(0).damageAmount, 0.0f);
    // On its roof, but a part came off a moment ago: still spared.
    hood.context.upsideDown = true;
    // DetachPart sets the counter to this same 30, so for a while after a part leaves, these
    // attachments are spared even on the roof.
    hood.context.refreshCounter = 30;
    EXPECT_EQ(HitAttachment(hood.A(0), &box, nullptr, 1.0f, 1.0f, 1.0f, 30, hood.context), 0u);
    hood.context.refreshCounter = 0;
    // 1 mph on the roof counts 100 times: 100 × strength 1 breaks it (level 2 is 30).
    EXPECT_EQ(HitAttachment(hood.A(0), &box, nullptr, 1.0f, 1.0f, 1.0f, 31, hood.context), 5u);
    EXPECT_NE(hood.A(0).flags & kAttachBroken, 0);
    // A hit on the roof never counts more than 500.
    Hood capped(1);
    // The levels bracket the cap. 1000 mph × 100 would pass all three, but a hit held to 500
    // reaches 400 and misses 501, so only level 0 is stored.
    capped.A(0).damageLevels[0] = 400, capped.A(0).damageLevels[1] = 501, capped.A(0).damageLevels[2] = 600;
    capped.context.upsideDown = true;
    EXPECT_EQ(HitAttachment(capped.A(0), &box, nullptr, 1000.0f, 1.0f, 1.0f, 1, capped.context), 1u);
    EXPECT_FLOAT_EQ(capped.A(0).damageAmount, 400.0f);
}

TEST(HitAttachment, ALatchLetsGoOfItsParticleAndPassesTheHitOn)
{
    Hood hood(3);
    AttachPart& part = hood.Part();
    // The latch needs a real lattice on the held part, because it acts on one of its particles.
    // Both vertices are painted full red, and the check below makes sure particle 1 starts out
    // pinned.
    part.lattice = std::make_unique<DeformLattice>();
    const float p[2][3] = {{0, 0, 0}, {0, 0, 1}};
    const float red[2][3] = {{1, 0, 0}, {1, 0, 0}};
    DamageSettings settings;
    settings.SetDefaults();
    ASSERT_TRUE(part.lattice->BuildLattice(p, 2, {}, {}, red, 0, settings, false));
    ASSERT_EQ(part.lattice->Particles()[1].pinned, 1);
    hood.A(0).flags |= kAttachHasLatch;
    hood.A(0).anchorParticle = 1;
    hood.A(0).breakAfter[0] = &hood.A(1);
    const ImpactBox box = BoxAt(0.0f);
    // The box encloses the anchor, so the whole 10 mph counts and just reaches level 0. That is
    // enough for the latch to let go, long before the level 2 break at 30.
    const uint32_t r = HitAttachment(hood.A(0), &box, nullptr, 10.0f, 1.0f, 1.0f, 7, hood.context);
    EXPECT_EQ(r & 1u, 1u);
    EXPECT_EQ(hood.A(0).flags & kAttachConstrained, 0);
    EXPECT_EQ(hood.A(0).flags & kAttachLocked, 0);
    EXPECT_EQ(part.lattice->Particles()[1].pinned, 0);
    // Only the particle named by anchorParticle is freed; the other keeps its pin, so the part
    // still hangs there.
    EXPECT_EQ(part.lattice->Particles()[0].pinned, 1);
    // The attachment breaking after it took the same hit in the same impact (the part's
    // took-damage mark stops the second from counting, as for every later attachment).
    EXPECT_EQ(hood.A(1).lastImpactSerial, 7u);
    EXPECT_EQ(hood.A(2).lastImpactSerial, 0u);
}

// The two records form a chain, body to hood to scoop, so a walk has to pass through the hood to
// reach the scoop's attachment. The level 2 threshold of 1000 keeps either from breaking during
// the hits.
TEST(StrongHitLatchDamage, EachNewElementWalksThePartsStillOnTheCar)
{
    PartTree tree;
    tree.AddPart(MakeNameKey("BODY"), IdentityMatrix(), kPartHasZones);
    tree.AddPart(MakeNameKey("HOOD"), IdentityMatrix(), kPartHasZones).partId = 2;
    tree.AddPart(MakeNameKey("SCOOP"), IdentityMatrix(), kPartHasZones).partId = 3;
    std::vector<AttachmentRecord> records(2);
    records[0].anchorPartKey = MakeNameKey("BODY"), records[0].heldPartKey = MakeNameKey("HOOD");
    records[1].anchorPartKey = MakeNameKey("HOOD"), records[1].heldPartKey = MakeNameKey("SCOOP");
    for (AttachmentRecord& r : records)
        r.damageLevels[0] = 10, r.damageLevels[1] = 20, r.damageLevels[2] = 1000;
    tree.SetAttachments(records);
    tree.BuildTree();
    TouchedParts touched;
    AttachmentHitContext context;
    context.tree = &tree;
    context.touched = &touched;
    ImpactVolumes volumes;
    volumes.AddBox(BoxAt(50.0f)); // queued by an earlier impact: not this one's
    volumes.AddBox(BoxAt(0.0f));
    volumes.AddBox(BoxAt(0.1f));
    uint32_t serial = 40;
    // The 1 is the index of the first box belonging to this impact and the 0 that of the first
    // sphere. The serial is passed by reference and advances for each volume, from 40 to 42.
    StrongHitLatchDamage(volumes, 1, 0, 12.0f, 1.0f, 1.0f, serial, context);
    EXPECT_EQ(serial, 42u);
    // Two elements, two serials: 12, then 12 more (the took-damage mark is cleared per part).
    EXPECT_FLOAT_EQ(tree.Attachments()[0].damageAmount, 20.0f);
    EXPECT_FLOAT_EQ(tree.Attachments()[1].damageAmount, 20.0f);
    EXPECT_EQ(tree.Part(1).flags & kPartAttachmentHit, 0u);
    // The hood came off: its subtree is no longer hit.
    tree.Part(1).flags |= kPartDetached;
    // With 20 already stored, another 12 would pass 25, so the scoop's attachment would react if
    // the walk still reached it.
    tree.Attachments()[1].damageLevels[1] = 25.0f;
    StrongHitLatchDamage(volumes, 1, 0, 12.0f, 1.0f, 1.0f, serial, context);
    // The serial stays at the 42 of the first call; a visit by the second call would have stamped
    // a later one.
    EXPECT_EQ(tree.Attachments()[1].lastImpactSerial, 42u);
}

TEST(DetachPart, AFragmentIsLaunchedWhereThePartHangs)
{
    Hood hood(1);
    FakeFragments fragments;
    hood.context.fragments = &fragments;
    hood.context.firstBreak = true;
    AttachPart& part = hood.Part();
    part.flags |= kPartWindTearable;
    part.lattice = std::make_unique<DeformLattice>();
    const float p[1][3] = {{0, 0, 0}};
    DamageSettings settings;
    settings.SetDefaults();
    ASSERT_TRUE(part.lattice->BuildLattice(p, 1, {}, {}, nullptr, 0, settings, false));
    // The particle's velocity comes from its position less its previous one, here (1, 0, 2) over
    // one second.
    part.lattice->Particles()[0].previous[0] = -1.0f; // moving along +x and +z (no step yet: 1 s)
    part.lattice->Particles()[0].previous[2] = -2.0f;
    bMatrix4 body = IdentityMatrix();
    // Row 3 of the matrix holds the translation. Only the body is moved, so the launch pose can
    // read 4 only if the hood's place is worked out through its parent.
    body.At(3, 0) = 4.0f;
    hood.tree.SetPartTransform(*hood.tree.Root(), body, false);

    DetachPart(part, hood.context);
    EXPECT_EQ(fragments.created, 1);
    EXPECT_EQ(fragments.left, 1);
    ASSERT_EQ(fragments.poses.size(), 1u);
    EXPECT_FLOAT_EQ(fragments.poses[0].At(3, 0), 4.0f);
    const auto& v = fragments.velocities[0];
    EXPECT_EQ(v[1], 8.0f);              // thrown up by the air stream
    EXPECT_NEAR(v[0], 0.5f, 1e-4f);     // horizontal velocity halved
    EXPECT_NEAR(v[2], 1.0f, 1e-4f);
    // The spin is checked only as a range on each axis, from -2.5 up to but not including 7.5.
    for (int i = 3; i < 6; ++i) {
        EXPECT_GE(v[std::size_t(i)], -2.5f);
        EXPECT_LT(v[std::size_t(i)], 7.5f);
    }
    // The first-break mark is used up by this detach, so a later one in the same context is no
    // longer the first.
    EXPECT_FALSE(hood.context.firstBreak);
    EXPECT_EQ(hood.context.refreshCounter, 30);
    EXPECT_TRUE(hood.context.renderRefresh);
    EXPECT_NE(part.flags & kPartDetached, 0u);
    // The free flag stays clear even when a fragment takes over; the detached flag is what records
    // that the part left.
    EXPECT_EQ(part.flags & kPartFree, 0u);
    EXPECT_NE(part.touch & 32, 0);
    DetachPart(part, hood.context); // once
    EXPECT_EQ(fragments.poses.size(), 1u);
}

TEST(DetachPart, WithoutAFragmentThePartStaysFrozenAndIsNotAskedAgain)
{
    Hood hood(1);
    FakeFragments fragments;
    fragments.make = false;
    hood.context.fragments = &fragments;
    DetachPart(hood.Part(), hood.context);
    // The second call must stop at the no-fragment mark left by the first. Otherwise each later
    // detach would ask for a fragment that was already refused.
    DetachPart(hood.Part(), hood.context);
    EXPECT_EQ(fragments.created, 1);
    EXPECT_EQ(fragments.left, 0);
    EXPECT_NE(hood.Part().flags & kPartNoFragment, 0u);
    EXPECT_EQ(hood.Part().flags & kPartDetached, 0u);
    // A refused detach leaves the car's shape as it was, so it neither starts the counter nor
    // reports a part as having left.
    EXPECT_EQ(hood.context.refreshCounter, 0);
}

TEST(DetachPart, ChildrenComeOffWithTheirParent)
{
    PartTree tree;
    tree.AddPart(MakeNameKey("BODY"), IdentityMatrix(), kPartHasZones);
    tree.AddPart(MakeNameKey("BUMPER"), IdentityMatrix());
    tree.AddPart(MakeNameKey("PLATE"), IdentityMatrix());
    std::vector<AttachmentRecord> records(2);
    records[0].anchorPartKey = MakeNameKey("BODY"), records[0].heldPartKey = MakeNameKey("BUMPER");
    records[1].anchorPartKey = MakeNameKey("BUMPER"), records[1].heldPartKey = MakeNameKey("PLATE");
    for (AttachmentRecord& r : records)
        r.flags |= kAttachRigid;
    tree.SetAttachments(records);
    tree.BuildTree();
    FakeFragments fragments;
    AttachmentHitContext context;
    context.tree = &tree;
    context.fragments = &fragments;
    // Only the bumper is detached by name. The plate is anchored to it and must follow, with a
    // launch of its own, which makes two poses.
    DetachPart(tree.Part(1), context);
    EXPECT_NE(tree.Part(2).flags & kPartDetached, 0u);
    EXPECT_EQ(fragments.poses.size(), 2u);
}

} // namespace
