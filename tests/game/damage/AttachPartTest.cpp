// The part tree: lookups by kind, linking attachments to parts, twins, local transforms from
// rest poses, world transforms through parents, freeing parts and carrying them.
#include "game/damage/AttachPart.h"

#include "game/damage/NameKey.h"

#include <gtest/gtest.h>

namespace {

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
        tree.AddPart(MakeNameKey("BODY"), Translation(0, 0, 2), kPartHasZones);
        tree.AddPart(MakeNameKey("DOOR_LEFT"), Translation(1, 0, 0), kPartHasZones);
        tree.AddPart(MakeNameKey("DOOR_LEFT"), Translation(1, 0, 0));
        tree.AddPart(MakeNameKey("TRUNK"), Translation(0, 1, -2));
        tree.AddPart(MakeNameKey("SPOILER"), Translation(0, 2, -2));
        tree.SetAttachments({Attach("DOOR_HINGE", "BODY", "door_left"), Attach("GHOST", "BODY", "NO_SUCH_PART"),
                             Attach("RIGID_SPOILER", "TRUNK", "SPOILER", true)});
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
    EXPECT_EQ(door.attachedTo, &doorRigid);
    EXPECT_EQ(doorRigid.attachedTo, &door);
    EXPECT_EQ(body.attachedTo, &body);
    // The unresolved attachment stays in the list but attaches nothing.
    EXPECT_EQ(car.tree.Attachments()[1].heldPart, nullptr);
    // The rigid attachment joins rigid pieces.
    EXPECT_EQ(car.tree.Part(4).parent, &car.tree.Part(3));
    ExpectTranslation(door.local, 1, 0, -2);
}

TEST(PartTree, WorldFollowsParentUntilFreed)
{
    Car car;
    AttachPart& body = car.tree.Part(0);
    AttachPart& door = car.tree.Part(1);
    car.tree.SetPartTransform(body, Translation(10, 0, 2), false);
    ExpectTranslation(car.tree.PartWorldMatrix(door), 11, 0, 0);
    EXPECT_EQ(door.flags & kPartDirty, 0u);

    // A free door keeps its pose when the body moves on; its lattice arrives at rest there.
    door.lattice = std::make_unique<DeformLattice>();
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
    car.tree.SetPartTransform(body, Translation(30, 0, 2), false);
    ExpectTranslation(car.tree.PartWorldMatrix(door), 31, 0, 0);
}

TEST(PartTree, CarriedPartsFollowTheRootAndStayWhenReleased)
{
    Car car;
    AttachPart& trunk = car.tree.Part(3);
    const bMatrix4 local = Translation(0, 3, 0);
    car.tree.CarryPart(MakeNameKey("TRUNK"), &local);
    car.tree.CarryPart(MakeNameKey("trunk"), &local); // updates the same entry
    EXPECT_EQ(car.tree.CarriedCount(), 1);
    car.tree.SetPartTransform(car.tree.Part(0), Translation(5, 0, 0), false);
    car.tree.PoseCarriedParts();
    ExpectTranslation(car.tree.PartWorldMatrix(trunk), 5, 3, 0);
    car.tree.ReleaseCarriedParts();
    EXPECT_EQ(car.tree.CarriedCount(), 0);
    EXPECT_EQ(trunk.flags & (kPartCarried | kPartDirty), 0u);
    ExpectTranslation(car.tree.PartWorldMatrix(trunk), 5, 3, 0);
}

} // namespace
