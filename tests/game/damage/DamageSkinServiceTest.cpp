// The damage model's damage-skin service behind the car render side's seam: ready once the car's
// damage system is loaded, a build over its parts that ends before the call returns (no job threads
// are involved), its progress by damage system, and forgetting it.
#include "game/damage/DamageSkinService.h"

#include "game/damage/AttachPart.h"
#include "game/damage/DamageSystem.h"
#include "game/damage/NameKey.h"
#include "game/render/cars/IDamageSkins.h"

#include <gtest/gtest.h>

namespace {

TEST(DamageSkinService, BuildsOverALoadedDamageSystemAndForgetsIt)
{
    IDamageSkins& service = GetDamageSkinService();
    EXPECT_EQ(&Seam<IDamageSkins>::Get(), &service) << "installed when the program starts";
    AttachSystemInPhysics system{nullptr};
    bMatrix4 rest;
    bIdentityMatrix(&rest);
    system.Tree().AddPart(MakeNameKey("BODY"), rest);
    system.Tree().BuildTree();
    const uint32_t keys[2] = {MakeNameKey("HOOD"), MakeNameKey("TRUNK")};
    const int32_t slots[2] = {78, 93};
    DamageSkinRequest request;
    request.system = &system;
    request.modelKeys = keys;
    request.slots = slots;
    request.count = 2;
    request.carTypeName = "CARA";
    // Not loaded yet: not ready, and no build is taken.
    EXPECT_FALSE(service.IsReady(&system));
    EXPECT_FALSE(service.BuildDamageSkin(request));
    EXPECT_EQ(service.DamageSkinState(&system), 0);
    system.FinishLoad();
    EXPECT_TRUE(service.IsReady(&system));
    ASSERT_TRUE(service.BuildDamageSkin(request));
    EXPECT_EQ(service.DamageSkinState(&system), 2) << "built before the call returned";
    ASSERT_NE(system.PendingSkinRelease(), nullptr);
    EXPECT_EQ(system.PendingSkinRelease()->slotKeys, std::vector<uint32_t>(keys, keys + 2));
    EXPECT_EQ(system.PendingSkinRelease()->slots, std::vector<int>(slots, slots + 2));
    service.ReleaseDamageSkin(&system);
    EXPECT_EQ(service.DamageSkinState(&system), 0);
    // Something that is not a car's damage system is never ready.
    IAttachmentSystem other;
    EXPECT_FALSE(service.IsReady(&other));
    request.system = &other;
    EXPECT_FALSE(service.BuildDamageSkin(request));
    EXPECT_FALSE(service.IsReady(nullptr));
}

TEST(DamageSkinService, TheDamagedBoxComesInTheRenderAxesAndPartsWithoutADamagePartHaveNoZone)
{
    IDamageSkins& service = GetDamageSkinService();
    AttachSystemInPhysics system{nullptr};
    bMatrix4 rest;
    bIdentityMatrix(&rest);
    system.Tree().AddPart(MakeNameKey("BODY"), rest);
    system.Tree().BuildTree();
    float low[3], high[3], m[16];
    EXPECT_FALSE(service.DamagedBounds(&system, low, high)) << "not loaded";
    EXPECT_FALSE(service.DamagedBounds(nullptr, low, high));
    system.FinishLoad();
    const float physicsLow[3] = {-0.9f, -0.2f, -2.1f}, physicsHigh[3] = {0.9f, 1.2f, 2.3f};
    system.SetBounds(physicsLow, physicsHigh);
    ASSERT_TRUE(service.DamagedBounds(&system, low, high));
    // Render (x, y, z) = physics (z, -x, y).
    EXPECT_FLOAT_EQ(low[0], -2.1f);
    EXPECT_FLOAT_EQ(low[1], -0.9f);
    EXPECT_FLOAT_EQ(low[2], -0.2f);
    EXPECT_FLOAT_EQ(high[0], 2.3f);
    EXPECT_FLOAT_EQ(high[1], 0.9f);
    EXPECT_FLOAT_EQ(high[2], 1.2f);
    // No socket names a part for the hood: no zone, no matrix; the same for what is not a damage system.
    EXPECT_EQ(service.DamageZoneOf(&system, 78), 0xFFFFu);
    EXPECT_FALSE(service.PartCarMatrix(&system, 78, m));
    IAttachmentSystem other;
    EXPECT_EQ(service.DamageZoneOf(&other, 78), 0xFFFFu);
    EXPECT_FALSE(service.PartCarMatrix(&other, 78, m));
    EXPECT_FALSE(service.FindDamageMarker(&system, 'D', 0, m));
}

uint32_t ServiceDoorSlots(int slot) { return slot == 7 ? MakeNameKey("DOOR_RIGHT") : 0; }

TEST(DamageSkinService, ASlotsZoneIsItsDamagePartAndItsMatrixIsThePartsPlaceOnTheCarInRenderAxes)
{
    IDamageSkins& service = GetDamageSkinService();
    AttachSystemInPhysics system{nullptr};
    bMatrix4 rest = IdentityMatrix();
    system.Tree().AddPart(MakeNameKey("BODY"), rest);
    rest.At(3, 0) = 1.0f;
    system.Tree().AddPart(MakeNameKey("DOOR_RIGHT"), rest);
    system.Tree().BuildTree();
    system.Sockets().AddSlot(MakeNameKey("DOOR_RIGHT"), MakeNameKey("DOOR_RIGHT"));
    system.Sockets().SetSlotKeySource(&ServiceDoorSlots);
    system.FinishLoad();
    // The door moved 3 m along the physics z axis from where the geometry has it.
    bMatrix4 moved = rest;
    moved.At(3, 2) = 3.0f;
    system.Tree().SetPartTransform(system.Tree().Part(1), moved, false);
    EXPECT_EQ(service.DamageZoneOf(&system, 7), 1u);
    float m[16];
    ASSERT_TRUE(service.PartCarMatrix(&system, 7, m));
    // Render (x, y, z) = physics (z, -x, y): 3 m forward in the render axes.
    EXPECT_NEAR(m[12], 3.0f, 1e-5f);
    EXPECT_NEAR(m[13], 0.0f, 1e-5f);
    EXPECT_NEAR(m[14], 0.0f, 1e-5f);
    EXPECT_NEAR(m[0], 1.0f, 1e-5f);
    EXPECT_NEAR(m[5], 1.0f, 1e-5f);
    EXPECT_NEAR(m[10], 1.0f, 1e-5f);
    // The car drives 40 m on and turns a quarter about its up axis, the door with it: the door's
    // place on the car is what it was; the car's own move is taken out.
    bMatrix4 drive = IdentityMatrix();
    drive.At(0, 0) = 0.0f, drive.At(0, 2) = -1.0f, drive.At(2, 0) = 1.0f, drive.At(2, 2) = 0.0f;
    drive.At(3, 0) = 40.0f, drive.At(3, 2) = 7.0f;
    const bMatrix4 bodyThere = drive;
    bMatrix4 doorThere;
    bMulMatrix4(&moved, &drive, &doorThere);
    system.Tree().SetPartTransform(system.Tree().Part(0), bodyThere, false);
    system.Tree().SetPartTransform(system.Tree().Part(1), doorThere, false);
    ASSERT_TRUE(service.PartCarMatrix(&system, 7, m));
    EXPECT_NEAR(m[12], 3.0f, 1e-4f);
    EXPECT_NEAR(m[13], 0.0f, 1e-4f);
    EXPECT_NEAR(m[14], 0.0f, 1e-4f);
    EXPECT_NEAR(m[0], 1.0f, 1e-5f);
    EXPECT_NEAR(m[10], 1.0f, 1e-5f);
    EXPECT_TRUE(service.IsPartAttached(&system, 7));
    system.Tree().Part(1).flags |= kPartDetached;
    EXPECT_FALSE(service.IsPartAttached(&system, 7)) << "the door came off";
    IAttachmentSystem other;
    EXPECT_TRUE(service.IsPartAttached(&other, 7));
}

TEST(DamageSkinService, BoundMarkersFollowTheirSlotsDamagePartAndAreForgottenOnReset)
{
    IDamageSkins& service = GetDamageSkinService();
    AttachSystemInPhysics system{nullptr};
    bMatrix4 rest = IdentityMatrix();
    system.Tree().AddPart(MakeNameKey("BODY"), rest);
    rest.At(3, 0) = 1.0f;
    system.Tree().AddPart(MakeNameKey("DOOR_RIGHT"), rest);
    system.Tree().BuildTree();
    system.Sockets().AddSlot(MakeNameKey("DOOR_RIGHT"), MakeNameKey("DOOR_RIGHT"));
    system.Sockets().SetSlotKeySource(&ServiceDoorSlots);
    system.FinishLoad();
    EXPECT_TRUE(service.IsAttachmentActive(&system));
    IAttachmentSystem other;
    EXPECT_FALSE(service.IsAttachmentActive(&other));
    EXPECT_FALSE(service.IsAttachmentActive(nullptr));
    // Two markers of slot 68 (no damage part) and one of slot 7 (the door), car space, render axes.
    const float tip0[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, -2.0f, 0.4f, 0.3f, 1};
    const float tip1[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, -2.0f, -0.4f, 0.3f, 1};
    const float door[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0.5f, -0.9f, 0.6f, 1};
    service.SetDamageMarker(&system, 68, 0x1111u, 1, tip0);
    service.SetDamageMarker(&system, 68, 0x2222u, 2, tip1);
    service.SetDamageMarker(&system, 7, 0x3333u, 0, door);
    float m[16];
    ASSERT_TRUE(service.FindDamageMarker(&system, 68, 2, m));
    EXPECT_FLOAT_EQ(m[13], -0.4f) << "a slot without a damage part keeps the marker where it was bound";
    EXPECT_FALSE(service.FindDamageMarker(&system, 68, 0, m)) << "no marker of index 0 was bound";
    // The door moves 3 m along the physics z axis: its marker goes 3 m forward (render x).
    bMatrix4 moved = rest;
    moved.At(3, 2) = 3.0f;
    system.Tree().SetPartTransform(system.Tree().Part(1), moved, false);
    ASSERT_TRUE(service.FindDamageMarker(&system, 7, 0, m));
    EXPECT_NEAR(m[12], 3.5f, 1e-5f);
    EXPECT_NEAR(m[13], -0.9f, 1e-5f);
    EXPECT_NEAR(m[14], 0.6f, 1e-5f);
    // The nearest of a key to a point; none of an unbound key.
    const float point[3] = {0.0f, -1.0f, 0.5f};
    ASSERT_TRUE(service.NearestDamageMarker(&system, 0x3333u, point, m));
    EXPECT_NEAR(m[12], 3.5f, 1e-5f);
    EXPECT_FALSE(service.NearestDamageMarker(&system, 0x4444u, point, m));
    // A node's pose is its world place in the physics axes (render (x, y, z) = physics (z, -x, y)),
    // the body at the identity before the first update.
    ASSERT_TRUE(service.AttachmentNodePose(&system, 0x1111u, 1, m));
    EXPECT_NEAR(m[12], -0.4f, 1e-5f);
    EXPECT_NEAR(m[13], 0.3f, 1e-5f);
    EXPECT_NEAR(m[14], -2.0f, 1e-5f);
    EXPECT_FALSE(service.AttachmentNodePose(&system, 0x1111u, 2, m)) << "key and index both name the node";
    EXPECT_FALSE(service.AttachmentNodePose(&other, 0x1111u, 1, m));
    service.ResetDamageMarkers(&system);
    EXPECT_FALSE(service.FindDamageMarker(&system, 68, 2, m));
    service.SetDamageMarker(&system, 68, 0x1111u, 1, tip0);
    service.ReleaseDamageSkin(&system);
    EXPECT_FALSE(service.FindDamageMarker(&system, 68, 1, m)) << "forgotten with the car's skins";
}

// The damage parts lie in the lattice's frame, which sits a little lower than the body (the body
// part 2.4 cm down, the door with it): the door has not moved on the car, so its marker stays
// where it was bound, on the door as the car draws it (the door's car matrix), not 2.4 cm below.
TEST(DamageSkinService, AMarkerStaysOnItsPartWhenTheWholeDamageFrameLiesLowerThanTheBody)
{
    IDamageSkins& service = GetDamageSkinService();
    AttachSystemInPhysics system{nullptr};
    bMatrix4 rest = IdentityMatrix();
    system.Tree().AddPart(MakeNameKey("BODY"), rest);
    rest.At(3, 0) = 1.0f;
    system.Tree().AddPart(MakeNameKey("DOOR_RIGHT"), rest);
    system.Tree().BuildTree();
    system.Sockets().AddSlot(MakeNameKey("DOOR_RIGHT"), MakeNameKey("DOOR_RIGHT"));
    system.Sockets().SetSlotKeySource(&ServiceDoorSlots);
    system.FinishLoad();
    const float door[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0.5f, -0.9f, 0.6f, 1};
    service.SetDamageMarker(&system, 7, 0x3333u, 0, door);
    bMatrix4 lowBody = IdentityMatrix(), lowDoor = rest;
    lowBody.At(3, 1) = -0.024f;
    lowDoor.At(3, 1) = -0.024f;
    system.Tree().SetPartTransform(system.Tree().Part(0), lowBody, false);
    system.Tree().SetPartTransform(system.Tree().Part(1), lowDoor, false);
    float m[16], drawn[16];
    ASSERT_TRUE(service.PartCarMatrix(&system, 7, drawn));
    EXPECT_NEAR(drawn[14], 0.0f, 1e-6f) << "the door is drawn where it was";
    ASSERT_TRUE(service.FindDamageMarker(&system, 7, 0, m));
    EXPECT_NEAR(m[12], 0.5f, 1e-6f);
    EXPECT_NEAR(m[13], -0.9f, 1e-6f);
    EXPECT_NEAR(m[14], 0.6f, 1e-6f) << "the marker follows the door as the car draws it";
    // The door then swings 0.3 m out on the car: the marker goes with it, as the door is drawn.
    lowDoor.At(3, 0) = 1.3f;
    system.Tree().SetPartTransform(system.Tree().Part(1), lowDoor, false);
    ASSERT_TRUE(service.PartCarMatrix(&system, 7, drawn));
    ASSERT_TRUE(service.FindDamageMarker(&system, 7, 0, m));
    EXPECT_NEAR(m[13], -0.9f + drawn[13], 1e-6f);
    EXPECT_NEAR(m[13], -1.2f, 1e-6f);
    EXPECT_NEAR(m[14], 0.6f, 1e-6f);
    service.ReleaseDamageSkin(&system);
}

} // namespace
