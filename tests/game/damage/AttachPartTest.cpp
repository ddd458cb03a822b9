// The part tree: lookups by kind, linking attachments to parts, twins, local transforms from
// rest poses, world transforms through parents, freeing parts and carrying them.
#include "game/damage/AttachPart.h"

#include "game/damage/NameKey.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

// Matrices here act on row vectors, so the translation sits in row 3.
bMatrix4 Translation(float x, float y, float z)
{
    bMatrix4 m = IdentityMatrix();
    m.At(3, 0) = x, m.At(3, 1) = y, m.At(3, 2) = z;
    return m;
}

void ExpectTranslation(const bMatrix4& m, float x, float y, float z)
{
    EXPECT_NEAR(m.At(3, 0), x, 1e-5f);
    EXPECT_NEAR(m.At(3, 1), y, 1e-5f);
    EXPECT_NEAR(m.At(3, 2), z, 1e-5f);
}

// Describes a joint by name: the anchor part becomes the parent of the held part. With rigid set,
// both names are looked up among the rigid pieces.
AttachmentRecord Attach(const char* name, const char* anchor, const char* held, bool rigid = false)
{
    AttachmentRecord r;
    r.nameKey = MakeNameKey(name);
    r.anchorPartKey = MakeNameKey(anchor);
    r.heldPartKey = MakeNameKey(held);
    if (rigid)
        r.flags |= kAttachRigid;
    return r;
}

// Body panel (root), a door panel with its rigid twin, a rigid spoiler on a rigid trunk.
struct Car {
    PartTree tree;
    Car()
    {
        // The order of these calls fixes the indices the tests use: body 0, door 1, its rigid twin
        // 2, trunk 3, spoiler 4.
        tree.AddPart(MakeNameKey("BODY"), Translation(0, 0, 2), kPartHasZones);
        tree.AddPart(MakeNameKey("DOOR_LEFT"), Translation(1, 0, 0), kPartHasZones);
        tree.AddPart(MakeNameKey("DOOR_LEFT"), Translation(1, 0, 0));
        tree.AddPart(MakeNameKey("TRUNK"), Translation(0, 1, -2));
        tree.AddPart(MakeNameKey("SPOILER"), Translation(0, 2, -2));
        // The lower-case door_left is deliberate, since name keys ignore case. GHOST names a part
        // that does not exist, to show that BuildTree tolerates it.
        tree.SetAttachments({Attach("DOOR_HINGE", "BODY", "door_left"), Attach("GHOST", "BODY", "NO_SUCH_PART"),
                             Attach("RIGID_SPOILER", "TRUNK", "SPOILER", true)});
        // Comes last, as it resolves the attachment names against the parts already added.
        tree.BuildTree();
    }
};

TEST(PartTree, LookupByKind)
{
    Car car;
    struct Case {
        const char* name;
        int mode;
        int index;
    };
    // A lookup for one kind never falls back to the other and gives -1 instead. kLookupAny returns
    // the deformable door, which has both kinds, and the rigid spoiler, which has only that one.
    const Case cases[] = {
        {"DOOR_LEFT", kLookupRigid, 2}, {"DOOR_LEFT", kLookupDeformable, 1}, {"door_left", kLookupAny, 1},
        {"BODY", kLookupRigid, -1},     {"SPOILER", kLookupDeformable, -1}, {"SPOILER", kLookupAny, 4},
        {"HOOD", kLookupAny, -1},
    };
    for (const Case& c : cases)
        EXPECT_EQ(car.tree.FindPart(MakeNameKey(c.name), c.mode), c.index) << c.name << " " << c.mode;
}

TEST(PartTree, BuildLinksAttachmentsParentsAndTwins)
{
    Car car;
    AttachPart& body = car.tree.Part(0);
    AttachPart& door = car.tree.Part(1);
    AttachPart& doorRigid = car.tree.Part(2);
    EXPECT_EQ(door.parent, &body);
    ASSERT_EQ(body.children.size(), 1u);
    EXPECT_EQ(body.children[0], &door);
    ASSERT_EQ(door.attachments.size(), 1u);
    EXPECT_EQ(door.attachments[0]->nameKey, MakeNameKey("DOOR_HINGE"));
    // Twins point at each other, while a part without a twin points at itself, so attachedTo is
    // not null for either.
    EXPECT_EQ(door.attachedTo, &doorRigid);
    EXPECT_EQ(doorRigid.attachedTo, &door);
    EXPECT_EQ(body.attachedTo, &body);
    // The unresolved attachment stays in the list but attaches nothing.
    EXPECT_EQ(car.tree.Attachments()[1].heldPart, nullptr);
    // The rigid attachment joins rigid pieces.
    EXPECT_EQ(car.tree.Part(4).parent, &car.tree.Part(3));
    // The local transform is the rest pose seen from the parent: the door at (1, 0, 0) less the
    // body at (0, 0, 2) gives (1, 0, -2).
    ExpectTranslation(door.local, 1, 0, -2);
}

TEST(PartTree, WorldFollowsParentUntilFreed)
{
    Car car;
    AttachPart& body = car.tree.Part(0);
    AttachPart& door = car.tree.Part(1);
    car.tree.SetPartTransform(body, Translation(10, 0, 2), false);
    // The body's (10, 0, 2) plus the door's local (1, 0, -2) gives (11, 0, 0).
    ExpectTranslation(car.tree.PartWorldMatrix(door), 11, 0, 0);
    // Checked after the read above, since the world matrix has been brought up to date by then.
    EXPECT_EQ(door.flags & kPartDirty, 0u);

    // A free door keeps its pose when the body moves on; its lattice arrives at rest there.
    door.lattice = std::make_unique<DeformLattice>();
    // A single point at the door's rest origin, so its particle must end up where the door itself
    // is, at x = 11.
    const float p[1][3] = {{1, 0, 0}};
    DamageSettings s;
    s.SetDefaults();
    ASSERT_TRUE(door.lattice->BuildLattice(p, 1, {}, {}, nullptr, 0, s, false));
    car.tree.SetPartFree(door, true);
    EXPECT_NE(door.flags & kPartFree, 0u);
    ASSERT_EQ(car.tree.FreeParts().size(), 1u);
    EXPECT_FLOAT_EQ(door.lattice->Particles()[0].position[0], 11.0f);
    EXPECT_FLOAT_EQ(door.lattice->Particles()[0].previous[0], 11.0f);
    car.tree.SetPartTransform(body, Translation(20, 0, 2), false);
    ExpectTranslation(car.tree.PartWorldMatrix(door), 11, 0, 0);

    car.tree.SetPartFree(door, false);
    EXPECT_EQ(door.flags & kPartFree, 0u);
    EXPECT_NE(door.flags & kPartFrozenAgain, 0u);
    EXPECT_TRUE(car.tree.FreeParts().empty());
    // Putting the door back restores its rest offset: 30 + 1 = 31. Had it kept the offset it had
    // when refrozen, 11 - 20 = -9, it would land at 21.
    car.tree.SetPartTransform(body, Translation(30, 0, 2), false);
    ExpectTranslation(car.tree.PartWorldMatrix(door), 31, 0, 0);
}

TEST(PartTree, CarriedPartsFollowTheRootAndStayWhenReleased)
{
    Car car;
    AttachPart& trunk = car.tree.Part(3);
    // The offset is relative to the root part, although the trunk has no attachment to the body.
    const bMatrix4 local = Translation(0, 3, 0);
    car.tree.CarryPart(MakeNameKey("TRUNK"), &local);
    car.tree.CarryPart(MakeNameKey("trunk"), &local); // updates the same entry
    EXPECT_EQ(car.tree.CarriedCount(), 1);
    car.tree.SetPartTransform(car.tree.Part(0), Translation(5, 0, 0), false);
    // Carried parts take their new pose from this call, so it must follow the move of the root.
    car.tree.PoseCarriedParts();
    ExpectTranslation(car.tree.PartWorldMatrix(trunk), 5, 3, 0);
    car.tree.ReleaseCarriedParts();
    EXPECT_EQ(car.tree.CarriedCount(), 0);
    // With the dirty flag clear, the read below returns the last carried pose instead of working
    // out a new one.
    EXPECT_EQ(trunk.flags & (kPartCarried | kPartDirty), 0u);
    ExpectTranslation(car.tree.PartWorldMatrix(trunk), 5, 3, 0);
}

} // namespace

namespace {

TEST(PartTree, OpenDoorSwingsAboutTheHinge)
{
    struct Case {
        int door;
        const char* name;
        float percent;
        float degrees; // expected signed swing about +Y
    };
    // Doors are numbered 0 left, 1 right, 2 rear left, 3 rear right. 100 percent is a swing of 75
    // degrees, so 40 percent is 30; left doors swing the negative way.
    const Case cases[] = {
        {1, "DOOR_RIGHT", 100, 75},
        {0, "DOOR_LEFT", 100, -75},
        {3, "DOOR_REAR_RIGHT", 40, 30},
        {2, "DOOR_REAR_LEFT", 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PartTree tree;
        tree.AddPart(MakeNameKey("BODY"), IdentityMatrix(), kPartHasZones);
        AttachPart& door = tree.AddPart(MakeNameKey(c.name), Translation(1, 0, 0), kPartHasZones);
        // The latch is listed before the hinge, so OpenDoor can't simply take the first attachment
        // that holds the door.
        AttachmentRecord latch = Attach("LATCH", "BODY", c.name);
        latch.flags |= kAttachHasLatch;
        AttachmentRecord hinge = Attach("HINGE", "BODY", c.name);
        // Hinge frame: its z row (the hinge axis) points up, its point is at (1, 0, 0.5).
        hinge.restTransform = IdentityMatrix();
        // The rows stay perpendicular and right-handed: x is (1, 0, 0), y is (0, 0, -1) and z is
        // (0, 1, 0).
        hinge.restTransform.At(2, 0) = 0, hinge.restTransform.At(2, 1) = 1, hinge.restTransform.At(2, 2) = 0;
        hinge.restTransform.At(1, 0) = 0, hinge.restTransform.At(1, 1) = 0, hinge.restTransform.At(1, 2) = -1;
        hinge.restTransform.At(3, 0) = 1, hinge.restTransform.At(3, 2) = 0.5f;
        tree.SetAttachments({latch, hinge});
        tree.BuildTree();
        EXPECT_EQ(tree.OpenDoor(c.door, c.percent), 1);
        // OpenDoor makes the door a carried part, and this call gives it its pose.
        tree.PoseCarriedParts();
        const bMatrix4& w = tree.PartWorldMatrix(door);
        // Takes a point from door space to world space as a row vector times the matrix.
        auto place = [&](float x, float y, float z, float out[3]) {
            for (int i = 0; i < 3; ++i)
                out[i] = x * w.At(0, i) + y * w.At(1, i) + z * w.At(2, i) + w.At(3, i);
        };
        float hingePoint[3], edge[3];
        // The door's origin is at x = 1, so the hinge at (1, 0, 0.5) is (0, 0, 0.5) in door space.
        // It lies on the axis and must not move.
        place(0, 0, 0.5f, hingePoint);
        EXPECT_NEAR(hingePoint[0], 1.0f, 1e-5f);
        EXPECT_NEAR(hingePoint[2], 0.5f, 1e-5f);
        place(0, 0, -0.5f, edge); // one metre from the hinge along -z at rest
        const float a = c.degrees * 3.14159265f / 180.0f;
        // At 30 degrees the edge goes from (1, 0, -0.5) to x = 1 - 0.5 = 0.5 and z = 0.5 - 0.866 =
        // -0.366.
        EXPECT_NEAR(edge[0], 1.0f - std::sin(a), 1e-5f);
        EXPECT_NEAR(edge[1], 0.0f, 1e-5f);
        EXPECT_NEAR(edge[2], 0.5f - std::cos(a), 1e-5f);
    }
}

TEST(PartTree, OpenDoorWithoutDoorOrHinge)
{
    PartTree tree;
    tree.AddPart(MakeNameKey("BODY"), IdentityMatrix(), kPartHasZones);
    tree.AddPart(MakeNameKey("DOOR_LEFT"), Translation(1, 0, 0), kPartHasZones);
    AttachmentRecord latch = Attach("LATCH", "BODY", "DOOR_LEFT");
    latch.flags |= kAttachHasLatch;
    tree.SetAttachments({latch});
    tree.BuildTree();
    // The results differ: -1 means there is no such door, 0 that the door exists but has no hinge
    // to swing on.
    EXPECT_EQ(tree.OpenDoor(1, 100), -1) << "no right door";
    EXPECT_EQ(tree.OpenDoor(0, 100), 0) << "held only by a latch";
    EXPECT_EQ(tree.OpenDoor(7, 100), -1);
    EXPECT_EQ(tree.CarriedCount(), 0);
}

} // namespace

namespace {

TEST(PartDeformation, BoxRepairAndPinnedParticles)
{
    AttachPart part;
    part.lattice = std::make_unique<DeformLattice>();
    const float p[3][3] = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}};
    // The red value of 1 pins particle 0; the other two stay free.
    const float colours[3][3] = {{1, 0, 0}, {0, 0, 0}, {0, 0, 0}};
    DamageSettings s;
    s.SetDefaults();
    ASSERT_TRUE(part.lattice->BuildLattice(p, 3, {}, {}, colours, 0, s, false));
    // Gives the box one low and one high offset for each particle, all zero.
    ResetDeformationBox(part);
    ASSERT_EQ(part.boxLow.size(), 3u);
    // Box entries are offsets from the rest position, so particle 1 at (1, 0, 0) is to move to y =
    // 0.2.
    part.boxHigh[1] = {0.0f, 0.2f, 0.0f};
    // Sets more flags than deforming needs, so that the reset further down has something to clear.
    part.flags = kPartDeformed | kPartFree | kPartDetached | kPartCarried | kPartHasZones | 0x8000u;
    ApplyPartDeformationBox(part);
    // Applying the box uses up the deformed flag, which marks a box that still has to reach the
    // lattice.
    EXPECT_EQ(part.flags & kPartDeformed, 0u);
    EXPECT_FLOAT_EQ(part.lattice->Particles()[1].position[1], 0.2f);
    EXPECT_GT(part.lattice->Particles()[1].damage, 1.0f);

    // A box that does not match the lattice is left alone.
    part.boxLow.resize(2);
    part.boxHigh.resize(2);
    part.lattice->Particles()[1].position[1] = 5.0f;
    ApplyPartDeformationBox(part);
    EXPECT_FLOAT_EQ(part.lattice->Particles()[1].position[1], 5.0f);

    // The pinned particle follows the placement; the free ones do not.
    part.lattice->FollowPinned(Translation(0, 0, 3));
    EXPECT_FLOAT_EQ(part.lattice->Particles()[0].position[2], 3.0f);
    EXPECT_FLOAT_EQ(part.lattice->Particles()[2].position[2], 0.0f);

    part.damage = 2.5f;
    ResetPartDeformation(part);
    EXPECT_EQ(part.damage, 0.0f);
    // The reset keeps only the zone flag, then marks the part dirty and frozen again.
    EXPECT_EQ(part.flags, uint32_t(kPartHasZones | kPartDirty | kPartFrozenAgain));
    // The box shrunk above is rebuilt to match the lattice.
    EXPECT_EQ(part.boxLow.size(), 3u);
    EXPECT_FLOAT_EQ(part.boxHigh[1][1], 0.0f);
    EXPECT_FLOAT_EQ(part.lattice->Particles()[1].position[1], 0.0f);
    EXPECT_EQ(part.lattice->Particles()[1].damage, 0.0f);
    // The pinned particle goes back to its rest position too, undoing the move by 3.
    EXPECT_FLOAT_EQ(part.lattice->Particles()[0].position[2], 0.0f);
}

} // namespace

namespace {

TEST(PartZoneDamage, AccumulatesAndWidensTheBox)
{
    AttachPart part;
    part.lattice = std::make_unique<DeformLattice>();
    const float p[2][3] = {{0, 0, 0}, {1, 0, 0}};
    DamageSettings s;
    s.SetDefaults();
    ASSERT_TRUE(part.lattice->BuildLattice(p, 2, {}, {}, nullptr, 0, s, false));
    ResetDeformationBox(part);
    // Zones are optional: of the 25 places only number 4 gets a record, and the others stay null.
    part.zones.resize(25);
    part.zones[4] = std::make_unique<PartZoneDamage>();
    // One offset per particle, reached in full at damage 1.
    part.zones[4]->directions = {{0.0f, -0.1f, 0.0f}, {0.05f, 0.0f, 0.0f}};

    EXPECT_FALSE(ApplyPartZoneDamage(part, 4, 0.015f)) << "a rise below 0.02 does nothing";
    EXPECT_EQ(part.zones[4]->damage, 0.0f);
    EXPECT_FALSE(ApplyPartZoneDamage(part, 3, 0.5f)) << "no record for the zone";
    // 40 is past the end of the zone list and must be turned down before it is used as an index.
    EXPECT_FALSE(ApplyPartZoneDamage(part, 40, 0.5f));

    EXPECT_FALSE(ApplyPartZoneDamage(part, 4, 0.05f)) << "widened by 0.005 only";
    // 0.05 of the offset -0.1 is -0.005. The box keeps this even though the call returns false and
    // the part is not marked deformed.
    EXPECT_FLOAT_EQ(part.boxLow[0][1], -0.005f);
    EXPECT_EQ(part.flags & kPartDeformed, 0u);

    EXPECT_TRUE(ApplyPartZoneDamage(part, 4, 2.0f));
    // Damage stops at 1, so the box ends exactly at the full offsets, -0.1 and 0.05.
    EXPECT_FLOAT_EQ(part.zones[4]->damage, 1.0f);
    EXPECT_FLOAT_EQ(part.boxLow[0][1], -0.1f);
    EXPECT_FLOAT_EQ(part.boxHigh[1][0], 0.05f);
    EXPECT_NE(part.flags & kPartDeformed, 0u);
    // The zone call only widens the box; the particles move when the box is applied.
    ApplyPartDeformationBox(part);
    EXPECT_FLOAT_EQ(part.lattice->Particles()[0].position[1], -0.1f);
}

TEST(PartZoneDamage, TouchedPartsListEachIdOnce)
{
    TouchedParts touched;
    AttachPart parts[40];
    for (int i = 0; i < 40; ++i)
        parts[i].partId = uint8_t(i);
    touched.Mark(parts[5], 1);
    touched.Mark(parts[5], 2);
    EXPECT_EQ(touched.count, 1);
    // Touch bits add up (1 | 2 = 3) while the id stays listed once.
    EXPECT_EQ(parts[5].touch, 3);
    for (auto& p : parts)
        touched.Mark(p, 4);
    EXPECT_EQ(touched.count, TouchedParts::kMax);
    EXPECT_EQ(parts[39].touch, 4) << "bits are set even when the list is full";
    // Part 5 was listed first, parts 0 to 4 then fill places 1 to 5 and part 5 is skipped, so from
    // place 6 on each id equals its place.
    EXPECT_EQ(touched.ids[30], 30);
}

} // namespace
