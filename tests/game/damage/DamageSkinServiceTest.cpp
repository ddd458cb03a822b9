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

} // namespace
