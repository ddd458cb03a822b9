// The damage system object: creation and its refusals, instance numbers, bounded car names and
// paths, the answers of an unloaded system, the end of loading with its deferred callbacks, the
// overall damage value, repair, and the object-hit factor.
#include "game/damage/DamageSystem.h"

#include "game/damage/NameKey.h"
#include "game/engine/Seam.h"
#include "game/shell/PCDisplayConfig.h"
#include "tests/game/engine/events/BodyStandIn.h"
#include "tests/game/engine/events/SimableStandIn.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace {

// Scoped change of the car damage option, which is global state shared by the tests. The default
// initializer of `saved` runs before the constructor's body, so it reads the old value before
// SetOption overwrites it.
struct DamageOption {
    int32_t saved = GetDisplayConfig().GetOption(kOptCarDamage);
    explicit DamageOption(int32_t value) { GetDisplayConfig().SetOption(kOptCarDamage, value); }
    ~DamageOption()
    {
        GetDisplayConfig().SetOption(kOptCarDamage, saved);
        // The enable switch is put back to true, not to a remembered value, so a test that
        // switches it off needs one of these objects alive to have it on again afterwards.
        SetDamageSystemsEnabled(true);
    }
};

// The offset goes into row 3 of an identity matrix, the same elements the tests read back as At(3,
// 0) to At(3, 2).
bMatrix4 SystemTranslation(float x, float y, float z)
{
    bMatrix4 m = IdentityMatrix();
    m.At(3, 0) = x, m.At(3, 1) = y, m.At(3, 2) = z;
    return m;
}

// A body with a right front door on a hinge and a latch: the smallest car that loads.
void FillCar(AttachSystemInPhysics& system)
{
    // The order of the calls fixes the indices used further down: part 0 is the body, part 1 the
    // door, attachment 0 the hinge and attachment 1 the latch. FinishLoad is left to the caller,
    // so a test can still check or set up the unloaded system.
    PartTree& tree = system.Tree();
    tree.AddPart(MakeNameKey("BODY"), SystemTranslation(0, 0, 0), kPartHasZones);
    tree.AddPart(MakeNameKey("DOOR_RIGHT"), SystemTranslation(1, 0, 0), kPartHasZones);
    AttachmentRecord hinge;
    hinge.nameKey = MakeNameKey("HINGE");
    hinge.anchorPartKey = MakeNameKey("BODY");
    hinge.heldPartKey = MakeNameKey("DOOR_RIGHT");
    // Copying the hinge gives the latch the same anchor and held part; only its name and the latch
    // flag differ.
    AttachmentRecord latch = hinge;
    latch.nameKey = MakeNameKey("LATCH");
    latch.flags |= kAttachHasLatch;
    tree.SetAttachments({hinge, latch});
    tree.BuildTree();
}

TEST(DamageSystem, CreatedOnlyWithDamageOnAndTheDisplayOptionSet)
{
    struct Case {
        bool enabled;
        int32_t option;
        bool made;
    };
    // Both conditions must hold: the switch on and an option above zero. Option 2 with the switch
    // off makes nothing, and neither does -1 with it on.
    const Case cases[] = {{true, 1, true}, {true, 2, true}, {true, 0, false}, {true, -1, false}, {false, 2, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.enabled << " option " << c.option);
        DamageOption option(c.option);
        // This comes after the guard is built, and the guard's destructor at the end of each pass
        // turns the switch on again for the next row.
        SetDamageSystemsEnabled(c.enabled);
        std::unique_ptr<IAttachmentSystem> system(CreateDamageSystem(nullptr));
        EXPECT_EQ(system != nullptr, c.made);
        // The program reaches the same factory through the damage model's seam.
        std::unique_ptr<IAttachmentSystem> seamed(Seam<IDamageModel>::Get().CreateDamageSystem(nullptr));
        EXPECT_EQ(seamed != nullptr, c.made);
    }
}

TEST(DamageSystem, InstanceNumbersCountEverySystemAndLiveOnesAreListed)
{
    // Systems that are already alive are counted first, so the checks below compare differences
    // and don't depend on a zero start.
    const int live = AttachSystemInPhysics::LiveSystems();
    auto first = std::make_unique<AttachSystemInPhysics>(nullptr);
    auto second = std::make_unique<AttachSystemInPhysics>(nullptr);
    EXPECT_GE(first->GetInstanceNumber(), 1);
    EXPECT_EQ(second->GetInstanceNumber(), first->GetInstanceNumber() + 1);
    EXPECT_EQ(AttachSystemInPhysics::LiveSystems(), live + 2);
    // Numbers count every system the process made (other tests' too); only those inside the
    // table are listed.
    const bool listed = second->GetInstanceNumber() < AttachSystemInPhysics::kInstanceTableSize;
    EXPECT_EQ(AttachSystemInPhysics::FindInstance(second->GetInstanceNumber()), listed ? second.get() : nullptr);
    // The number is copied out because the object is gone after reset(), and the lookup must then
    // answer null instead of a stale pointer.
    const int number = first->GetInstanceNumber();
    first.reset();
    EXPECT_EQ(AttachSystemInPhysics::FindInstance(number), nullptr);
    EXPECT_EQ(AttachSystemInPhysics::LiveSystems(), live + 1);
}

TEST(DamageSystem, CarNamesTooLongForTheirFieldAreRefused)
{
    // One name of exactly the greatest length and one a single character longer pin the limit from
    // both sides.
    const std::string fits(kDamageCarNameMax, 'A');
    const std::string tooLong(kDamageCarNameMax + 1, 'A');
    char path[kDamagePathMax + 1];
    EXPECT_TRUE(DamageImagePath("GTO", path));
    EXPECT_STREQ(path, "CARS\\Damage\\GTO.damage");
    EXPECT_TRUE(DamageGeometryPath("GTO", path));
    EXPECT_STREQ(path, "CARS\\GTO\\GTO_KIT00_DAMAGE.HVG");
    EXPECT_TRUE(DamageGeometryPath(fits.c_str(), path));
    // On the first pass `path` still holds the geometry path of the longest name, so reading back
    // an empty string shows that a refusal clears the buffer and doesn't just leave it alone.
    for (const char* bad : {tooLong.c_str(), "", static_cast<const char*>(nullptr)}) {
        EXPECT_FALSE(DamageImagePath(bad, path));
        EXPECT_STREQ(path, "");
        EXPECT_FALSE(DamageGeometryPath(bad, path));
        EXPECT_STREQ(path, "");
    }

    AttachSystemInPhysics system(nullptr);
    EXPECT_FALSE(system.LoadDamageModel(tooLong.c_str()));
    EXPECT_STREQ(system.CarName(), "");
    EXPECT_FALSE(system.IsLoaded());
    // A name that fits is kept; without the car's source data the system stays unloaded.
    EXPECT_FALSE(system.LoadDamageModel(fits.c_str()));
    // The two failures differ in what they leave behind: an overlong name is not stored at all,
    // while a name of legal length stays readable although loading failed.
    EXPECT_EQ(system.CarName(), fits);
    EXPECT_FALSE(system.IsLoaded());
}

TEST(DamageSystem, WithoutADamageImageTheSystemStaysUnloadedAndAnswersFailures)
{
    DamageOption option(1);
    std::unique_ptr<IAttachmentSystem> made(CreateDamageSystem(nullptr));
    ASSERT_NE(made, nullptr);
    // The cast is needed because the factory hands out the interface, while the checks below use
    // members of the concrete class.
    auto& system = static_cast<AttachSystemInPhysics&>(*made);
    EXPECT_FALSE(system.IsLoaded());
    EXPECT_EQ(system.OpenDoor(1, 100), -1);
    EXPECT_EQ(system.GetPartBySlot(3), nullptr);
    // Damage answers -1 here, which keeps "no such part" apart from an undamaged part's 0.
    EXPECT_EQ(system.GetSlotPartDamage(3), -1.0f);
    EXPECT_FALSE(system.IsSlotPartBroken(3));
    float low[3], high[3];
    EXPECT_FALSE(system.GetBounds(low, high));
    EXPECT_FALSE(system.IsAtRest());
    // Repair of a system that never loaded changes nothing.
    system.SetOverallLevel(2.5f, false);
    system.ResetDamage();
    EXPECT_FLOAT_EQ(system.OverallLevel(), 2.5f);
}

// Count is passed as a plain function pointer and can't capture anything, so its calls are tallied
// in a global that the test sets to zero first.
int gCalls = 0;
int Count(AttachSystemInPhysics&, void* user)
{
    ++gCalls;
    // The answer travels through the user pointer, which shows that the pointer is handed on
    // unchanged. What it points to must live until the deferred call has run.
    return *static_cast<int*>(user);
}

TEST(DamageSystem, CallbacksWaitForLoadingAtMostThree)
{
    gCalls = 0;
    int answer = 7;
    AttachSystemInPhysics system(nullptr);
    // All four requests get -1, so the return value doesn't tell a caller that the fourth was
    // dropped. Only the count of 3 after FinishLoad shows it.
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(system.CallWhenLoaded(Count, &answer), -1);
    EXPECT_EQ(gCalls, 0);
    FillCar(system);
    system.FinishLoad();
    EXPECT_TRUE(system.IsLoaded() && system.IsActive());
    EXPECT_EQ(gCalls, 3);
    // Once loaded, the callback runs inside the call and its own result, 7, comes back in place of
    // -1.
    EXPECT_EQ(system.CallWhenLoaded(Count, &answer), 7);
    EXPECT_EQ(gCalls, 4);
}

TEST(DamageSystem, LoadedSystemOpensDoorsAndReportsItsBounds)
{
    AttachSystemInPhysics system(nullptr);
    FillCar(system);
    const float low[3] = {-1, -0.5f, -2}, high[3] = {1, 0.5f, 2};
    system.SetBounds(low, high);
    system.FinishLoad();
    EXPECT_EQ(system.OpenDoor(1, 100), 1);
    EXPECT_TRUE(system.GetRenderRefresh());
    system.ClearRenderRefresh();
    EXPECT_EQ(system.OpenDoor(0, 100), -1); // no left door
    float l[3], h[3];
    ASSERT_TRUE(system.GetBounds(l, h));
    EXPECT_FLOAT_EQ(l[2], -2.0f);
    EXPECT_FLOAT_EQ(h[0], 1.0f);
    // A slot that has no part answers its failure values.
    EXPECT_EQ(system.GetSlotPart(5), nullptr);
    EXPECT_EQ(system.GetSlotPartDamage(5), -1.0f);
    // The slot count itself is one past the last index, so this checks the upper bound.
    EXPECT_EQ(system.GetSlotPart(kDamageSlotCount), nullptr);
}

TEST(DamageSystem, SocketTransformsAnswerTheFittedPartOnlyWhileLoaded)
{
    AttachSystemInPhysics system(nullptr);
    FillCar(system);
    system.Sockets().AddSocket(MakeNameKey("SOCKET_DOOR"), MakeNameKey("DOOR"), "door");
    system.Sockets().AddSocket(MakeNameKey("SOCKET_NONE"), MakeNameKey("NONE"), "");
    // Socket 0 is fitted by hand with part 1, the door; the list is handed out as const, hence the
    // cast. Socket 1 is left without a part for the failure check below.
    const_cast<AttachSocket&>(system.Sockets().Sockets()[0]).partIndex = 1;
    bMatrix4 m = IdentityMatrix();
    EXPECT_FALSE(system.GetSocketRestTransform(0, m));
    EXPECT_FALSE(system.SetSocketState(true, 0x01020000u));
    system.FinishLoad();
    ASSERT_TRUE(system.GetSocketRestTransform(0, m));
    // The rest transform is the door's place in the car, x = 1 from FillCar, before any body
    // movement.
    EXPECT_FLOAT_EQ(m.At(3, 0), 1.0f);
    bMatrix4 body = SystemTranslation(0, 0, 5);
    // The world transform combines the door's rest place with the body's: x = 1 comes from the
    // door and z = 5 from the body.
    system.SyncToBody(body);
    ASSERT_TRUE(system.GetSocketWorldTransform(0, m));
    EXPECT_NEAR(m.At(3, 2), 5.0f, 1e-5f);
    EXPECT_NEAR(m.At(3, 0), 1.0f, 1e-5f);
    EXPECT_FALSE(system.GetSocketWorldTransform(1, m)); // no part at it
    EXPECT_FALSE(system.GetSocketWorldTransform(2, m)); // no such socket
    EXPECT_TRUE(system.SetSocketState(true, 0x01020000u));
    // The contact bytes are taken from the top of the word down: in 0x01020000 the second highest
    // byte is 02, and it lands in contacts[1].
    EXPECT_EQ(system.Sockets().Sockets()[0].contacts[1], 2);
    system.ClearSockets();
    EXPECT_EQ(system.Sockets().Sockets()[0].contacts[0], 0xFF);
}

TEST(DamageSystem, OverallValueIsTheLevelOverThreeAndRepairClearsIt)
{
    AttachSystemInPhysics system(nullptr);
    FillCar(system);
    system.FinishLoad();
    EXPECT_FLOAT_EQ(system.GetOverallDamage(), 0.0f);
    system.SetOverallLevel(1.5f, false);
    // The level runs from 0 to 3 and the reported value is a third of it: 1.5 / 3 = 0.5, and 3.0 /
    // 3 = 1.0 below.
    EXPECT_FLOAT_EQ(system.GetOverallDamage(), 0.5f);
    EXPECT_FLOAT_EQ(system.GetRenderValue(), 0.5f);
    system.SetOverallLevel(3.0f, true);
    EXPECT_TRUE(system.IsTotalled());
    EXPECT_FLOAT_EQ(system.GetOverallDamage(), 1.0f);

    // Damage is planted in a zone, an attachment and a part as well as in the overall level, so
    // that one ResetDamage call has to clear all four.
    system.Zones().level[3] = 2.4f;
    // A reference, not a copy: the checks after the repair read the live record through it.
    AttachmentRecord& latch = system.Tree().Attachments()[1];
    latch.flags |= kAttachBroken;
    latch.damageAmount = 9.0f;
    system.Tree().Part(1).damage = 2.0f;
    // The refresh flag is lowered first, so finding it raised at the end is the work of
    // ResetDamage.
    system.ClearRenderRefresh();
    system.ResetDamage();
    EXPECT_FLOAT_EQ(system.GetOverallDamage(), 0.0f);
    EXPECT_FALSE(system.IsTotalled());
    EXPECT_FLOAT_EQ(system.Zones().level[3], 0.0f);
    EXPECT_FALSE(latch.flags & kAttachBroken);
    EXPECT_FLOAT_EQ(latch.damageAmount, 0.0f);
    EXPECT_FLOAT_EQ(system.Tree().Part(1).damage, 0.0f);
    EXPECT_TRUE(system.GetRenderRefresh());
}

TEST(DamageSystem, ObjectHitFactorNeverDividesByZero)
{
    struct Case {
        float object, tuning, factor;
    };
    // A tuning value of zero or less gives 1 without dividing. Otherwise the factor is object over
    // tuning, capped at 1: 300 / 600 = 0.5, but 900 / 600 = 1.5 becomes 1.
    const Case cases[] = {{300, 0, 1}, {300, -5, 1}, {300, 600, 0.5f}, {900, 600, 1}, {0, 600, 0}};
    for (const Case& c : cases)
        EXPECT_FLOAT_EQ(ObjectImpactFactor(c.object, c.tuning), c.factor) << c.object << " / " << c.tuning;
}

} // namespace

namespace {

TEST(DamageSystem, SyncToBodyMovesTheRootAndFreePartsByTheBodysChange)
{
    AttachSystemInPhysics system(nullptr);
    PartTree& tree = system.Tree();
    tree.AddPart(MakeNameKey("BODY"), IdentityMatrix(), kPartHasZones);
    // These references are held across later AddPart and BuildTree calls, so the test relies on
    // parts keeping their addresses.
    AttachPart& spoiler = tree.AddPart(MakeNameKey("SPOILER"), SystemTranslation(0, 1, -2));
    AttachPart& mirror = tree.AddPart(MakeNameKey("MIRROR"), SystemTranslation(1, 1, 1));
    AttachPart& door = tree.AddPart(MakeNameKey("DOOR_LEFT"), SystemTranslation(-1, 0, 0), kPartHasZones);
    tree.BuildTree();
    bMatrix4 placeBehind = SystemTranslation(0, 0, -3);
    system.FinishLoad();
    tree.SetPartFree(spoiler, true);
    // The carried mirror takes its place from this matrix and not from its rest at (1, 1, 1),
    // which is why it ends at x = 5, z = -3.
    tree.CarryPart(MakeNameKey("MIRROR"), &placeBehind);
    // Clearing the bit makes the later check meaningful: the door is neither free nor carried, and
    // SyncToBody must mark it dirty.
    door.flags &= ~uint32_t(kPartDirty);

    system.SyncToBody(SystemTranslation(5, 0, 0));
    const bMatrix4& root = tree.Root()->own;
    EXPECT_FLOAT_EQ(root.At(3, 0), 5.0f);
    EXPECT_FLOAT_EQ(root.At(3, 1), -0.0241f); // the lattice frame sits below the body's origin
    EXPECT_FLOAT_EQ(spoiler.own.At(3, 0), 5.0f);
    // A free part gets the same change as the root, including the small drop: 1 - 0.0241 = 0.9759.
    EXPECT_NEAR(spoiler.own.At(3, 1), 1.0f - 0.0241f, 1e-6f);
    EXPECT_FLOAT_EQ(spoiler.own.At(3, 2), -2.0f);
    EXPECT_FLOAT_EQ(mirror.own.At(3, 0), 5.0f);
    EXPECT_FLOAT_EQ(mirror.own.At(3, 2), -3.0f);
    EXPECT_TRUE(door.flags & kPartDirty);
    EXPECT_TRUE(system.GetRenderRefresh());

    AttachSystemInPhysics unloaded(nullptr);
    unloaded.Tree().AddPart(MakeNameKey("BODY"), IdentityMatrix(), kPartHasZones);
    unloaded.SyncToBody(SystemTranslation(5, 0, 0));
    EXPECT_FLOAT_EQ(unloaded.Tree().Root()->own.At(3, 0), 0.0f) << "nothing moves before loading";
}

} // namespace

namespace {

// A cut-scene or a replay places the car by hand: the post-move update re-poses the parts at the
// owner's body as it stands; the two scene values are kept (other indices read 0).
struct BodyMovedOwner {
    // Members are built in declaration order, so `object` and `body` must stay above `simable`,
    // which receives their addresses.
    UCOM::Object object;
    simtest::PlacedBody body;
    struct Simable : simtest::QuietSimable {
        Simable(UCOM::Object* o, IRigidBody* b) : QuietSimable(o), rigidBody(b) {}
        HSIMABLE GetHandle() const override { return 0x52; }
        IRigidBody* GetRigidBody() override { return rigidBody; }
        IRigidBody* rigidBody;
    } simable{&object, &body};
};

TEST(DamageSystem, APostMoveUpdatePosesThePartsAtTheOwnersBodyAndSceneValuesAreKept)
{
    // Declared before the system, the owner is destroyed after it, so the system's owner pointer
    // stays valid for its whole life.
    BodyMovedOwner owner;
    AttachSystemInPhysics system(&owner.simable);
    PartTree& tree = system.Tree();
    tree.AddPart(MakeNameKey("BODY"), IdentityMatrix(), kPartHasZones);
    AttachPart& spoiler = tree.AddPart(MakeNameKey("SPOILER"), SystemTranslation(0, 1, -2));
    tree.BuildTree();
    system.FinishLoad();
    tree.SetPartFree(spoiler, true);
    owner.body.position = bVector3{5.0f, 0.0f, 0.0f};
    // No matrix is passed: the position is fetched through the owner's rigid body, so it has to be
    // set before this call.
    system.OnBodyMoved();
    EXPECT_FLOAT_EQ(tree.Root()->own.At(3, 0), 5.0f);
    EXPECT_FLOAT_EQ(spoiler.own.At(3, 0), 5.0f);
    EXPECT_FLOAT_EQ(spoiler.own.At(3, 2), -2.0f);

    AttachSystemInPhysics ownerless(nullptr);
    ownerless.OnBodyMoved(); // no owner, no body: nothing to follow

    system.SetSceneValue(0, 25.0f);
    system.SetSceneValue(1, 75.0f);
    system.SetSceneValue(2, 50.0f);
    system.SetSceneValue(-1, 50.0f);
    EXPECT_FLOAT_EQ(system.GetSceneValue(0), 25.0f);
    EXPECT_FLOAT_EQ(system.GetSceneValue(1), 75.0f);
    EXPECT_FLOAT_EQ(system.GetSceneValue(2), 0.0f);
    EXPECT_FLOAT_EQ(system.GetSceneValue(-1), 0.0f);
}

TEST(DamageSystem, SnapshotsKeepBrokenAttachments)
{
    AttachSystemInPhysics system(nullptr);
    FillCar(system);
    system.FinishLoad();
    AttachmentRecord& latch = system.Tree().Attachments()[1];
    latch.flags = uint8_t(latch.flags | kAttachBroken);
    latch.damageAmount = 12.0f;
    latch.constraintLevel = 2;
    // A null buffer asks only for the size; the second call then fills a buffer of exactly that
    // length.
    std::vector<uint8_t> snapshot(system.WriteDamageState(nullptr, 0));
    ASSERT_EQ(system.WriteDamageState(snapshot.data(), snapshot.size()), snapshot.size());
    // The repair wipes the live values, so what is found after reading can only have come from the
    // snapshot.
    system.ResetDamage();
    ASSERT_FALSE(latch.flags & kAttachBroken);
    ASSERT_EQ(system.ReadDamageState(snapshot.data(), snapshot.size()), snapshot.size());
    EXPECT_TRUE(latch.flags & kAttachBroken);
    EXPECT_FLOAT_EQ(latch.damageAmount, 12.0f);
    EXPECT_EQ(latch.constraintLevel, 2);
}

} // namespace

namespace {

TEST(DamageSystem, SnapshotRequestsBeforeLoadingHaveNoEffect)
{
    AttachSystemInPhysics system(nullptr);
    std::vector<uint8_t> a(4096), b(4096);
    EXPECT_EQ(system.RequestWriteState(a.data(), a.size()), 0);
    EXPECT_EQ(system.RequestWriteState(a.data(), a.size()), 0) << "the same buffer again";
    // Before loading, one buffer can wait for a write. Asking again with it is harmless, a second
    // buffer gets -1, and a read request is accepted beside the write.
    EXPECT_EQ(system.RequestWriteState(b.data(), b.size()), -1) << "another buffer is refused";
    EXPECT_EQ(system.RequestReadState(b.data(), b.size()), 0);
    EXPECT_TRUE(system.HasPendingRequests());
    FillCar(system);
    system.FinishLoad();
    // FinishLoad discards waiting snapshot requests, unlike waiting callbacks, which it runs.
    EXPECT_FALSE(system.HasPendingRequests());
    EXPECT_EQ(a[0], 0) << "nothing was written for the dropped request";
    // After loading, the request is carried out at once and returns the number of bytes, and
    // reading them back returns the same number.
    const int64_t written = system.RequestWriteState(a.data(), a.size());
    EXPECT_GT(written, 0);
    EXPECT_EQ(system.RequestReadState(a.data(), a.size()), written);
}

} // namespace

namespace {

// Slot 8 has a key but the car has no mirror, and slot 9 has no key at all, so the two lookups
// fail for different reasons.
uint32_t DoorSlots(int slot) { return slot == 7 ? MakeNameKey("DOOR_RIGHT") : slot == 8 ? MakeNameKey("MIRROR") : 0; }

TEST(DamageSystem, SlotPartsByNameAndTheirDeformation)
{
    AttachSystemInPhysics system(nullptr);
    FillCar(system);
    system.Tree().AddPart(MakeNameKey("DOOR_RIGHT"), SystemTranslation(1, 0, 0)); // the door's rigid piece
    // FillCar has already built the tree, so it is built again to take in the part just added as
    // number 2.
    system.Tree().BuildTree();
    system.Sockets().AddSlot(MakeNameKey("DOOR_RIGHT"), MakeNameKey("DOOR_RIGHT"));
    system.Sockets().SetSlotKeySource(&DoorSlots);
    bMatrix4 m = IdentityMatrix();
    EXPECT_EQ(system.GetPartDeformMatrix(7, m), -1) << "unloaded";
    system.FinishLoad();
    EXPECT_EQ(system.FindPartBySlotName(7), 1); // the first part of that name
    EXPECT_EQ(system.FindPartBySlotName(8), -1);
    EXPECT_EQ(system.FindPartBySlotName(9), -1);
    // The rigid door placed 3 m along z from where the geometry has it.
    system.Tree().SetPartTransform(system.Tree().Part(2), SystemTranslation(1, 0, 3), false);
    // The name lookup gave part 1, but the deformation comes from part 2, the rigid door. The
    // matrix holds only the shift from its rest place: (1, 0, 3) against (1, 0, 0) leaves x = 0
    // and z = 3.
    ASSERT_EQ(system.GetPartDeformMatrix(7, m), 2);
    EXPECT_NEAR(m.At(3, 2), 3.0f, 1e-5f);
    EXPECT_NEAR(m.At(3, 0), 0.0f, 1e-5f);
    EXPECT_EQ(system.GetPartDeformMatrix(8, m), -1);
}

} // namespace
