// The socket table from the car's socket attributes: slot entries with their shared settings
// entries and extra models, sockets with their links, limits and rest transforms, read back from
// a written vault; the parts fitted at sockets and their car slots; linked sockets following
// their leader's state.
#include "game/damage/SocketTable.h"

#include "demo/DemoAttributes.h"
#include "demo/DemoDamage.h"
#include "formats/VaultWriter.h"
#include "game/core/attrib/Database.h"
#include "game/core/attrib/Vault.h"
#include "game/damage/AttachPart.h"
#include "game/damage/DamageSystem.h"
#include "game/damage/NameKey.h"
#include "game/engine/events/targets/VehicleInterfaces.h"
#include "game/engine/events/targets/SimObjectTargets.h"
#include "game/physics/scgTypes.h"
#include "tests/game/core/attrib/AttribTestSupport.h"
#include "tests/game/engine/events/SimableStandIn.h"
#include "tests/game/core/attrib/DbVaultUnload.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace {

// Stands in for the car-slot table, so these tests depend on five known ids. The return value 0
// means that a slot has no name, and the loader makes no entry for such a slot. A test that uses a
// further slot id needs a case here first, or its lookups will run on key 0.
uint32_t TestSlots(int slot)
{
    switch (slot) {
    case 20: return MakeNameKey("BUMPER_REAR");
    case 78: return MakeNameKey("HOOD");
    case 79: return MakeNameKey("LICENSE_PLATE");
    case 91: return MakeNameKey("SPOILER");
    case 93: return MakeNameKey("TRUNK");
    default: return 0;
    }
}

// The translation sits in row 3 and the other rows stay those of the identity. At(3, 0), At(3, 1)
// and At(3, 2) are therefore the x, y and z that the tests read back from poses and contact
// frames.
bMatrix4 SocketTranslation(float x, float y, float z)
{
    bMatrix4 m = IdentityMatrix();
    m.At(3, 0) = x, m.At(3, 1) = y, m.At(3, 2) = z;
    return m;
}

// The vault's lifetime: loaded from a pack, dropped again at the end of the test.
class SocketVault : public attribtest::AttribFixture {
protected:
    // The vault is unloaded before the base fixture is torn down. The pack's bytes are a member,
    // so they still exist while this runs and go only when the fixture object is destroyed.
    void TearDown() override
    {
        attribtest::UnloadDbVault(attribtest::CleanFirst::No);
        AttribFixture::TearDown();
    }
    // Builds the vault in memory with the writer and loads it back through the ordinary pack
    // loader, so a test covers both directions. The ASSERT inside returns from Load alone: after a
    // failed load the calling test still runs on, with the failure already recorded.
    void Load(const std::vector<nrtools::DamageSocketCollection>& collections)
    {
        nrtools::VaultWriter w("db");
        w.AddDatabase(4, 64, nrtools::DamageSocketTypes());
        nrtools::AddDamageSocketClass(w, collections);
        pack = nrtools::WriteVaultPack({{"db", w.Build()}});
        ASSERT_NE(Attrib::LoadVaultPack(pack.data(), pack.size(), "db", nullptr, 0, 0, false), nullptr)
            << Attrib::GetLastVaultError();
    }
    std::vector<uint8_t> pack;
};

TEST_F(SocketVault, TheTableIsReadBackAsWritten)
{
    nrtools::DamageSocketCollection car;
    car.name = "test_car";
    // The first two rows differ in the case of the settings name ("Panel", "panel") and in the
    // file they give, yet they must end up on one shared entry. The hood gives the value 7 without
    // an extra model, so it reads back as 0; the trunk names a model and keeps its 12.
    car.slots = {{78, "hood", "Panel", "absent_panel_settings.mtl", "", 7},
                 {93, "TRUNK", "panel", "other.mtl", "TRUNK_LID", 12},
                 {5, "WING", "", "", "", 0}, // slot 5 has no name here
                 {91, "SPOILER", "", "", "", 0}};
    nrtools::DamageSocketSpec plate;
    plate.socketPart = "bumper_rear";
    plate.slotId = 79;
    plate.model = std::string(40, 'p'); // longer than its field
    plate.linkedSocket = 1;
    plate.flags = 0x04;
    plate.state = 1;
    // The rest pose is a flat run of 16 floats, row by row: index 12 is row 3, column 0 and index
    // 14 is row 3, column 2. They return below as At(3, 0) = 0.5 and At(3, 2) = -2. The elements
    // not set here keep the identity, as the check of At(1, 1) shows.
    plate.rest[12] = 0.5f, plate.rest[14] = -2.0f;
    // The indices are state, axis and place in the record. One value goes into each of the two
    // states, at opposite ends of the axes, so a swapped or shortened index would show up in the
    // checks below.
    plate.limits[1][5][2] = 1000.0f;
    plate.limits[0][0][4] = 3.5f;
    nrtools::DamageSocketSpec spoiler;
    spoiler.socketPart = "TRUNK";
    spoiler.slotId = 91;
    spoiler.model = "spoiler";
    spoiler.linkedSocket = 7; // no such socket
    spoiler.state = 9;        // no such state
    car.sockets = {plate, spoiler};
    nrtools::DamageSocketCollection fallback;
    // The collection named "default" is the one used for a car that has none of its own. It names
    // a slot the first car lacks, so the second load can show both that the fallback was found and
    // that the first car's entries are gone.
    fallback.name = "default";
    fallback.slots = {{20, "BUMPER_REAR", "", "", "", 0}};
    Load({car, fallback});

    SocketTable table(&TestSlots);
    ASSERT_TRUE(table.LoadFromAttributes("test_car"));
    const SlotEntry* hood = table.FindSlot(MakeNameKey("HOOD"));
    const SlotEntry* trunk = table.FindSlot(MakeNameKey("TRUNK"));
    ASSERT_TRUE(hood && trunk);
    EXPECT_EQ(hood->slotId, 78);
    EXPECT_EQ(hood->partKey, MakeNameKey("HOOD"));
    EXPECT_EQ(hood->extraModelKey, 0u);
    EXPECT_EQ(hood->extraValue, 0) << "no extra model, no extra value";
    EXPECT_EQ(trunk->extraModelKey, MakeNameKey("trunk_lid"));
    EXPECT_EQ(trunk->extraValue, 12);
    ASSERT_NE(hood->settings, nullptr);
    // Compares addresses, not contents: both slots have to point at the same settings object. The
    // count of 1 on the next line confirms that no second entry was made and left unused.
    EXPECT_EQ(hood->settings, trunk->settings) << "settings entries are shared by name, ignoring case";
    EXPECT_EQ(table.SettingsEntryCount(), 1);
    EXPECT_FLOAT_EQ(hood->settings->settings.kd, 2.0f) << "a missing settings file keeps the defaults";
    EXPECT_EQ(table.FindSlot(MakeNameKey("SPOILER"))->settings, nullptr);
    EXPECT_EQ(table.FindSlot(0), nullptr) << "a slot without a name makes no entry";

    ASSERT_EQ(table.Sockets().size(), 2u);
    const AttachSocket& a = table.Sockets()[0];
    EXPECT_EQ(a.socketPartKey, MakeNameKey("BUMPER_REAR"));
    EXPECT_EQ(a.slotKey, MakeNameKey("LICENSE_PLATE"));
    EXPECT_EQ(a.slotId, 79);
    // Of the 40 characters written 31 come back, so a model name that is too long is cut and the
    // socket is kept.
    EXPECT_EQ(a.modelName, std::string(31, 'p'));
    EXPECT_EQ(a.linkedSocket, 1);
    EXPECT_EQ(a.flags & kSocketLimitFlag, kSocketLimitFlag);
    EXPECT_EQ(a.state, 1);
    EXPECT_EQ(a.rest.At(3, 0), 0.5f);
    EXPECT_EQ(a.rest.At(3, 2), -2.0f);
    EXPECT_EQ(a.rest.At(1, 1), 1.0f);
    EXPECT_EQ(a.limits[1][5][2], 1000.0f);
    EXPECT_EQ(a.limits[0][0][4], 3.5f);
    EXPECT_EQ(a.contacts[0], 0xFF);
    const AttachSocket& b = table.Sockets()[1];
    EXPECT_EQ(b.linkedSocket, -1) << "a link to a socket that does not exist is dropped";
    EXPECT_EQ(b.state, 0) << "a state past the last is the first";
    EXPECT_EQ(b.modelName, "spoiler");

    // Another car falls back to the class's default collection; each load starts afresh.
    ASSERT_TRUE(table.LoadFromAttributes("unknown_car"));
    EXPECT_EQ(table.Sockets().size(), 0u);
    EXPECT_NE(table.FindSlot(MakeNameKey("BUMPER_REAR")), nullptr);
    EXPECT_EQ(table.FindSlot(MakeNameKey("HOOD")), nullptr);
    EXPECT_EQ(table.SettingsEntryCount(), 0);
}

TEST_F(SocketVault, WithoutTheClassTheTableStaysEmpty)
{
    nrtools::VaultWriter w("db");
    // The database is present but the socket class is left out, so the load fails for want of the
    // class and not for want of a vault.
    w.AddDatabase(4, 64, nrtools::DamageSocketTypes());
    pack = nrtools::WriteVaultPack({{"db", w.Build()}});
    ASSERT_NE(Attrib::LoadVaultPack(pack.data(), pack.size(), "db", nullptr, 0, 0, false), nullptr);
    SocketTable table(&TestSlots);
    // This entry is put in by hand so that the last check means something: a load that returns
    // false must still have emptied the table, not left the earlier contents standing.
    table.AddSlot(MakeNameKey("HOOD"), MakeNameKey("HOOD"));
    EXPECT_FALSE(table.LoadFromAttributes("test_car"));
    EXPECT_EQ(table.FindSlot(MakeNameKey("HOOD")), nullptr);
}

TEST_F(SocketVault, TheDemoContentCarriesSockets)
{
    pack = nrtools::WriteDemoAttributesPack();
    ASSERT_NE(Attrib::LoadVaultPack(pack.data(), pack.size(), "db", nullptr, 0, 0, false), nullptr)
        << Attrib::GetLastVaultError();
    SocketTable table(&TestSlots);
    ASSERT_TRUE(table.LoadFromAttributes("ptn_901_tur_06"));
    const nrtools::DamageSocketCollection demo = nrtools::DemoDamageSockets();
    ASSERT_EQ(table.Sockets().size(), demo.sockets.size());
    // Compared index by index because the order of sockets matters: a link names its leader by
    // position in this list, so a loader that reordered them would join the wrong pairs.
    for (std::size_t i = 0; i < demo.sockets.size(); ++i) {
        EXPECT_EQ(table.Sockets()[i].socketPartKey, MakeNameKey(demo.sockets[i].socketPart.c_str()));
        EXPECT_EQ(table.Sockets()[i].modelName, demo.sockets[i].model);
        EXPECT_EQ(table.Sockets()[i].slotKey, TestSlots(demo.sockets[i].slotId));
    }
    // TestSlots has to name each slot the demo content uses. An id it doesn't know gives key 0,
    // FindSlot(0) finds nothing, and this check fails with the slot id in its message.
    for (const auto& slot : demo.slots)
        EXPECT_NE(table.FindSlot(TestSlots(slot.slotId)), nullptr) << slot.slotId;
}

// BODY (panel, root), TRUNK (panel) and BUMPER_REAR (rigid) on the body.
void FillTree(PartTree& tree)
{
    // The tests address these parts by the order they are added in: 0 is BODY, 1 is TRUNK, 2 is
    // BUMPER_REAR. Further parts must come after them. The zones flag is what marks a panel; the
    // bumper goes without it and so counts as rigid.
    tree.AddPart(MakeNameKey("BODY"), IdentityMatrix(), kPartHasZones);
    tree.AddPart(MakeNameKey("TRUNK"), SocketTranslation(0, 1, -2), kPartHasZones);
    tree.AddPart(MakeNameKey("BUMPER_REAR"), SocketTranslation(0, 0.4f, -2.2f));
    tree.BuildTree();
}

TEST(SocketParts, FittedPartsHangOnTheirSocketPartAndTakeTheirCarSlots)
{
    PartTree tree;
    FillTree(tree);
    SocketTable table(&TestSlots);
    AttachSocket& spoiler = table.AddSocket(MakeNameKey("TRUNK"), MakeNameKey("SPOILER"), "spoiler");
    spoiler.rest = SocketTranslation(0, 1.5f, -2);
    table.AddSocket(MakeNameKey("BUMPER_REAR"), MakeNameKey("LICENSE_PLATE"), ""); // no model: no part
    table.AddSocket(MakeNameKey("BUMPER_REAR"), MakeNameKey("NO_SUCH_SLOT"), "badge");
    table.BuildSocketParts(tree);
    // Three parts from FillTree and two fitted ones. The plate socket has no model and adds
    // nothing, so the spoiler gets index 3 and the badge index 4.
    ASSERT_EQ(tree.PartCount(), 5);
    const AttachSocket& s0 = table.Sockets()[0];
    EXPECT_EQ(s0.socketPartIndex, 1);
    ASSERT_EQ(s0.partIndex, 3);
    AttachPart& fitted = tree.Part(3);
    EXPECT_EQ(fitted.nameKey, MakeNameKey("SPOILER"));
    EXPECT_EQ(fitted.parent, &tree.Part(1));
    EXPECT_NE(std::find(tree.Part(1).children.begin(), tree.Part(1).children.end(), &fitted),
              tree.Part(1).children.end());
    EXPECT_TRUE(fitted.flags & kPartUncounted);
    // The socket's rest pose is given in the body's space, while the part stores its pose relative
    // to its parent: height 1.5 less the trunk's 1 leaves 0.5. In z both are at -2, which leaves
    // 0, so moving the trunk to z = -1 below takes the spoiler to -1 as well.
    EXPECT_NEAR(fitted.local.At(3, 1), 0.5f, 1e-6f) << "relative to the trunk's rest pose";
    // The trunk moves: the spoiler rides along.
    tree.SetPartTransform(tree.Part(1), SocketTranslation(0, 1, -1), false);
    EXPECT_NEAR(tree.PartWorldMatrix(fitted).At(3, 2), -1.0f, 1e-6f);
    EXPECT_NEAR(tree.PartWorldMatrix(fitted).At(3, 1), 1.5f, 1e-6f);

    EXPECT_EQ(table.Sockets()[1].partIndex, -1);
    EXPECT_EQ(table.Sockets()[1].socketPartIndex, -1) << "the socket part is looked up among the panels";
    // The badge's socket is on the rigid bumper too, yet its part is made. Having no panel to sit
    // on doesn't keep a socket with a model from getting a part.
    EXPECT_EQ(table.Sockets()[2].partIndex, 4);

    table.AssignCarSlots(tree);
    // AssignCarSlots writes the slot id whose key equals the part's name. TestSlots names neither
    // BODY nor NO_SUCH_SLOT, so parts 0 and 4 are left without a car slot.
    const struct {
        int part;
        uint16_t slot;
    } cases[] = {{0, kNoCarSlot}, {1, 93}, {2, 20}, {3, 91}, {4, 0xFFFF}};
    for (const auto& c : cases)
        EXPECT_EQ(tree.Part(c.part).renderModel, c.slot) << c.part;
    // The lower-case name finds the slot because name keys ignore case. Key 0 must give -1
    // although TestSlots returns 0 for nearly all ids; otherwise a part without a name would match
    // the first unnamed slot.
    EXPECT_EQ(table.CarSlotOfKey(MakeNameKey("hood")), 78);
    EXPECT_EQ(table.CarSlotOfKey(0), -1);
}

TEST(SocketParts, LimitRecordsAreFreeByEitherRule)
{
    // A record is laid out as a0, a1, a2, b0, b1, b2. It is free if a1 equals b1, or if a0 equals
    // b0 while a2 and b2 both reach 1000. The last case has a0 = b0 = 0, but its a2 and b2 are 0
    // and its a1 and b1 differ (0 and 1), so neither rule applies.
    const struct {
        SocketLimit limit;
        bool free;
    } cases[] = {{{0, 2, 0, 0, 2, 0}, true},          // a1 = b1
                 {{1, 2, 1000, 1, 3, 1000}, true},    // a0 = b0, a2 = b2 = 1000
                 {{1, 2, 1000, 1, 3, 999}, false},    // b2 below 1000
                 {{1, 2, 1000, 0.5f, 3, 1000}, false}, // a0 differs from b0
                 {{0, 0, 0, 0, 1, 0}, false}};
    for (const auto& c : cases)
        EXPECT_EQ(IsFreeLimit(c.limit), c.free) << c.limit[0] << " " << c.limit[1] << " " << c.limit[4];
}

// A leader socket in state 1 and a follower in state 0 with the fitted part; the follower's
// part is freed unless it has the limit flag and every limit of state 1 is free.
TEST(SocketParts, LinkedSocketsTakeTheLeadersStateAndFreeTheirPart)
{
    const struct {
        uint8_t flags;
        bool stateFree;
        bool freed;
    } cases[] = {{0, false, true}, {0, true, true}, {kSocketLimitFlag, false, true}, {kSocketLimitFlag, true, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << int(c.flags) << " " << c.stateFree);
        PartTree tree;
        FillTree(tree);
        SocketTable table(&TestSlots);
        AttachSocket& leader = table.AddSocket(MakeNameKey("TRUNK"), MakeNameKey("SPOILER"), "");
        // Set before the second AddSocket, so the test doesn't need this reference to outlive the
        // growth of the socket list. After that the sockets are read by index.
        leader.state = 1;
        AttachSocket& follower = table.AddSocket(MakeNameKey("TRUNK"), MakeNameKey("SPOILER"), "spoiler");
        follower.linkedSocket = 0;
        follower.flags = c.flags;
        // All the axes of state 1 get the same record. The first form has a1 = b1 = 1 and is free.
        // The second has 1 against 2, and its a2 and b2 are 0, so it fails both rules. State 0 is
        // left alone because the follower's limits are judged in the state it takes over.
        for (SocketLimit& l : follower.limits[1])
            l = c.stateFree ? SocketLimit{0, 1, 0, 0, 1, 0} : SocketLimit{0, 1, 0, 0, 2, 0};
        table.BuildSocketParts(tree);
        AttachPart& part = tree.Part(table.Sockets()[1].partIndex);
        table.SyncLinkedSockets(tree);
        EXPECT_EQ(table.Sockets()[1].state, 1);
        EXPECT_EQ((part.flags & kPartFree) != 0, c.freed);
        // Nothing changes while the states agree.
        const uint32_t flags = part.flags;
        table.SyncLinkedSockets(tree);
        EXPECT_EQ(part.flags, flags);
    }
}

TEST(SocketParts, TheLockedFlagFollowsTheStatesPositionLimits)
{
    AttachSocket socket;
    // Both this record and the loose one below have a1 equal to b1 and so pass the first rule of
    // IsFreeLimit. The locked flag therefore can't be derived from that function: it depends on
    // whether the range has width, 0 to 0 here and -1 to 1 below.
    for (SocketLimit& l : socket.limits[0])
        l = {0, 0, 1000, 0, 0, 1000}; // held tightly
    socket.limits[1] = socket.limits[0];
    socket.limits[1][1] = {-1, 1, 1000, -1, 1, 1000}; // an axis with play
    SocketTable::UpdateSocketLocked(socket);
    EXPECT_TRUE(socket.flags & kSocketLocked);
    // Only the state changes, not the limits. The second call must clear a flag that the first one
    // set, and play on a single axis is enough for that.
    socket.state = 1;
    SocketTable::UpdateSocketLocked(socket);
    EXPECT_FALSE(socket.flags & kSocketLocked);
}

TEST(SocketParts, TheDamageUpdateKeepsLinkedSocketsInStep)
{
    AttachSystemInPhysics system(nullptr);
    FillTree(system.Tree());
    SocketTable& table = system.Sockets();
    table.AddSocket(MakeNameKey("TRUNK"), MakeNameKey("SPOILER"), "").state = 1;
    table.AddSocket(MakeNameKey("TRUNK"), MakeNameKey("SPOILER"), "spoiler").linkedSocket = 0;
    table.BuildSocketParts(system.Tree());
    system.FinishLoad();
    // Nothing here calls SyncLinkedSockets directly, so the follower can reach state 1 only
    // through the damage update. Its limit flag was never set, so its part is freed as well.
    system.Update(IdentityMatrix(), 1.0f / 60.0f, false);
    EXPECT_EQ(table.Sockets()[1].state, 1);
    EXPECT_TRUE(system.Tree().Part(table.Sockets()[1].partIndex).flags & kPartFree);
}

} // namespace

namespace {

// A trunk lid: a unit square in the x-z plane at height 1 (two skin faces).
void FillLid(PartTree& tree)
{
    tree.AddPart(MakeNameKey("BODY"), IdentityMatrix(), kPartHasZones);
    AttachPart& lid = tree.AddPart(MakeNameKey("TRUNK"), IdentityMatrix(), kPartHasZones);
    const float positions[4][3] = {{0, 1, 0}, {1, 1, 0}, {1, 1, 1}, {0, 1, 1}};
    DamageSettings settings;
    settings.SetDefaults();
    lid.lattice = std::make_unique<DeformLattice>();
    EXPECT_TRUE(lid.lattice->BuildLattice(positions, 4, {}, {}, nullptr, 0, settings, true));
    lid.skin = std::make_unique<DamageSkin>();
    // The two faces share the edge from corner 0 to corner 2, where x equals z. The tests attach
    // at (0.5, 1, 0.5), right on that edge, and the contacts fall on either side of it: x = 0.4
    // lies in the second face and x = 0.6 in the first.
    const uint32_t faces[6] = {0, 1, 2, 0, 2, 3};
    EXPECT_TRUE(BuildDamageSkin(*lid.skin, *lid.lattice, faces, 6));
    tree.BuildTree();
}

// The lid with a spoiler socket and a plate socket on it.
struct LidCar {
    PartTree tree;
    SocketTable table{&TestSlots};
    LidCar()
    {
        // The tree has to be filled before BuildSocketParts, which looks up TRUNK in it. The
        // result is BODY at 0, the lid at 1 and the spoiler at 2; the plate socket has no model
        // and so adds no part.
        FillLid(tree);
        table.AddSocket(MakeNameKey("TRUNK"), MakeNameKey("SPOILER"), "spoiler").rest = SocketTranslation(0.5f, 1, 0.5f);
        table.AddSocket(MakeNameKey("TRUNK"), MakeNameKey("LICENSE_PLATE"), "");
        table.BuildSocketParts(tree);
    }
};

TEST(SocketContacts, AttachingBindsContactsOnTheLidAndLatchesThePart)
{
    LidCar car;
    const bMatrix4 at = SocketTranslation(0.5f, 1, 0.5f);
    uint32_t handle = 0;
    bMatrix4 frames[2];
    ASSERT_TRUE(car.table.AttachToSocket(MakeNameKey("SPOILER"), at, true, false, car.tree, &handle, frames));
    const AttachSocket& s = car.table.Sockets()[0];
    EXPECT_EQ(s.contacts[0], 0);
    EXPECT_EQ(s.contacts[1], 1);
    // Read by bytes from the top: 00 is the first contact, 01 the second, and the low half holds
    // the socket. A caller gets the first contact's index by shifting right by 24, as the damage
    // system test further down does.
    EXPECT_EQ(handle, 0x00010000u) << "socket 0, contacts 0 and 1";
    EXPECT_EQ(car.table.ContactsInUse(), 2);
    // The two contacts lie 0.1 either side of the socket along its first axis.
    EXPECT_NEAR(frames[0].At(3, 0), 0.4f, 1e-5f);
    EXPECT_NEAR(frames[1].At(3, 0), 0.6f, 1e-5f);
    EXPECT_NEAR(frames[0].At(3, 1), 1.0f, 1e-5f);
    AttachPart& spoiler = car.tree.Part(s.partIndex);
    EXPECT_TRUE(spoiler.flags & kPartLatched);
    EXPECT_TRUE(spoiler.flags & kPartDirty);
    EXPECT_EQ(car.table.PartNameForVehicle(spoiler, car.tree), MakeNameKey("SPOILER"));

    // The lid is pushed down 0.2: the contacts follow it.
    for (int i = 0; i < 4; ++i)
        car.tree.Part(1).lattice->Particles()[i].position[1] = 0.8f;
    bMatrix4 now;
    // The contact isn't told about the move; its place is worked out from the lid's particles at
    // the time of the call. All four corners sank alike, so the height becomes 0.8 and x stays at
    // 0.6.
    ASSERT_TRUE(car.table.ContactTransform(1, car.tree, now));
    EXPECT_NEAR(now.At(3, 1), 0.8f, 1e-5f);
    EXPECT_NEAR(now.At(3, 0), 0.6f, 1e-5f);
    EXPECT_FALSE(car.table.ContactTransform(2, car.tree, now)) << "a free entry";
    EXPECT_FALSE(car.table.ContactTransform(-1, car.tree, now));
    EXPECT_FALSE(car.table.ContactTransform(kSocketContactCount, car.tree, now));

    // Clearing the sockets frees every contact and lets the part go.
    car.table.ClearSockets(car.tree);
    // The part itself stays in the tree, so the reference taken above can still be read after the
    // sockets are cleared. Only its latched flag goes.
    EXPECT_EQ(car.table.ContactsInUse(), 0);
    EXPECT_FALSE(spoiler.flags & kPartLatched);
    EXPECT_FALSE(car.table.ContactTransform(0, car.tree, now));
}

TEST(SocketContacts, RefusalsChangeNothing)
{
    LidCar car;
    const bMatrix4 at = SocketTranslation(0.5f, 1, 0.5f);
    // A marker value: a refused call must leave the caller's handle as it was, and a 0 could not
    // be told from the handle of socket 0.
    uint32_t handle = 0x12345678u;
    EXPECT_FALSE(car.table.AttachToSocket(MakeNameKey("ROOFSCOOP"), at, false, false, car.tree, &handle, nullptr))
        << "no such socket";
    // The lattice stays and only the faces go. Contacts are bound to skin faces, so there is
    // nothing left to hold them. This lid can't be used again, which is why the next steps build
    // cars of their own.
    car.tree.Part(1).skin.reset();
    EXPECT_FALSE(car.table.AttachToSocket(MakeNameKey("SPOILER"), at, false, false, car.tree, &handle, nullptr))
        << "a lattice part without a skin";
    EXPECT_EQ(handle, 0x12345678u);
    EXPECT_EQ(car.table.ContactsInUse(), 0);
    EXPECT_EQ(car.table.Sockets()[0].contacts[0], 0xFF);

    // Attaching the same socket again lets go of its earlier contacts: the list never fills.
    LidCar again;
    // Each of these calls binds two entries. If the earlier pair were not released first, the list
    // would be full after half as many rounds as it has entries, and the assert would stop the
    // loop there.
    for (int i = 0; i < 2 * kSocketContactCount; ++i)
        ASSERT_TRUE(again.table.AttachToSocket(MakeNameKey("SPOILER"), at, true, false, again.tree, nullptr, nullptr))
            << i;
    EXPECT_EQ(again.table.ContactsInUse(), 2);

    // Filling the list through many sockets: one-point contacts without frames for the caller
    // need two free entries.
    LidCar full;
    for (int i = 0; i < kSocketContactCount; ++i)
        full.table.AddSocket(MakeNameKey("TRUNK"), MakeNameKey(("EXTRA_" + std::to_string(i)).c_str()), "");
    // Run again so that the sockets just added find their lid. They have no model, so no parts are
    // made for them, and attaching has to work without one.
    full.table.BuildSocketParts(full.tree);
    int made = 0;
    while (made < kSocketContactCount &&
           full.table.AttachToSocket(MakeNameKey(("EXTRA_" + std::to_string(made)).c_str()), at, false, false,
                                     full.tree, nullptr, nullptr))
        ++made;
    // Each call takes one entry but asks for two free ones. With N entries the last success comes
    // while two are free, which makes N - 1 calls and leaves one entry over. The spoiler below
    // takes that one, and the plate then finds the list full.
    EXPECT_EQ(made, kSocketContactCount - 1);
    bMatrix4 frames[2];
    EXPECT_TRUE(full.table.AttachToSocket(MakeNameKey("SPOILER"), at, false, false, full.tree, nullptr, frames))
        << "the caller takes the frames: one free entry is enough";
    EXPECT_FALSE(full.table.AttachToSocket(MakeNameKey("LICENSE_PLATE"), at, false, true, full.tree, nullptr, frames));
}

TEST(SocketContacts, TheTurnedSocketPlacesItsContactsAQuarterTurnAboutX)
{
    LidCar car;
    // The turned socket's key stands for a slot here.
    car.table.AddSocket(MakeNameKey("TRUNK"), kTurnedSocketKey, "marker");
    car.table.BuildSocketParts(car.tree);
    const bMatrix4 at = SocketTranslation(0.5f, 1, 0.5f);
    // Both sockets are attached at the same place on the same lid, so any difference between the
    // two sets of frames comes from the socket's key alone.
    bMatrix4 plain[2], turned[2];
    ASSERT_TRUE(car.table.AttachToSocket(MakeNameKey("SPOILER"), at, false, false, car.tree, nullptr, plain));
    ASSERT_TRUE(car.table.AttachToSocket(kTurnedSocketKey, at, false, false, car.tree, nullptr, turned));
    // y turns into z and z into -y (frames rebuilt orthonormal).
    for (int c = 0; c < 3; ++c) {
        // Rows 0 to 2 are the frame's axes and row 3 its position. The minus sign on the next line
        // matters: x, z, -y is still a right-handed frame, while x, z, y would be a mirrored one.
        // The position must not turn along with the axes.
        EXPECT_NEAR(turned[0].At(1, c), plain[0].At(2, c), 1e-4f) << c;
        EXPECT_NEAR(turned[0].At(2, c), -plain[0].At(1, c), 1e-4f) << c;
        EXPECT_NEAR(turned[0].At(3, c), plain[0].At(3, c), 1e-5f) << c;
    }
}

TEST(SocketContacts, TheDamageSystemAttachesOnlyWhileLoaded)
{
    AttachSystemInPhysics system(nullptr);
    LidCar car;
    // Only the tree is moved; the table in LidCar stays behind. The system's own table therefore
    // gets its slot source and socket anew, and BuildSocketParts ties them to the moved tree.
    system.Tree() = std::move(car.tree);
    system.Sockets().SetSlotKeySource(&TestSlots);
    system.Sockets().AddSocket(MakeNameKey("TRUNK"), MakeNameKey("SPOILER"), "spoiler").rest = SocketTranslation(0.5f, 1, 0.5f);
    system.Sockets().BuildSocketParts(system.Tree());
    uint32_t handle = 0;
    bMatrix4 out;
    // The same call as the one after FinishLoad, with all the sockets already in place, so the
    // refusal can come only from the load not being finished.
    EXPECT_FALSE(system.AttachToSocket(MakeNameKey("SPOILER"), SocketTranslation(0.5f, 1, 0.5f), false, &handle, nullptr));
    system.FinishLoad();
    ASSERT_TRUE(system.AttachToSocket(MakeNameKey("SPOILER"), SocketTranslation(0.5f, 1, 0.5f), false, &handle, nullptr));
    EXPECT_EQ(handle >> 24, 0u);
    ASSERT_TRUE(system.GetContactTransform(int(handle >> 24), out));
    EXPECT_NEAR(out.At(3, 2), 0.5f, 1e-5f);
}

} // namespace

namespace {

// A vehicle that makes part objects and records the keys it was asked for.
struct PartMaker {
    // Members are built in the order they are declared, and the later ones take pointers to the
    // earlier: both objects must come before the interfaces registered on them, and the vehicle
    // comes last. It also keeps a pointer to the whole struct, so a PartMaker must not be copied
    // or moved.
    UCOM::Object object;
    struct Simable : simtest::QuietSimable {
        Simable(UCOM::Object* o, HSIMABLE h) : QuietSimable(o), handle(h) {}
        HSIMABLE GetHandle() const override { return handle; }
        void SetOwner(const ISimable* object) override { owner = object != nullptr ? object->GetHandle() : 0; }
        HSIMABLE GetOwnerHandle() const override { return owner; }
        HSIMABLE handle;
        HSIMABLE owner = 0;
    } simable{&object, 0x51};
    UCOM::Object pieceObject;
    Simable piece{&pieceObject, 0x77};
    // The piece's collision model, placed where its bounds record says.
    struct Bounds : CollisionGeometry::IBoundable {
        explicit Bounds(UCOM::Object* o) : IBoundable(o) {}
        const scgBounds* GetCollisionModel() const override { return &model; }
        scgBounds model{};
    } pieceBounds{&pieceObject};
    struct Vehicle : simtest::QuietVehicle {
        Vehicle(UCOM::Object* o, PartMaker* m) : QuietVehicle(o, &m->simable), maker(m) {}
        ISimable* SpawnPart(uint32_t part) override
        {
            // The key is noted before the piece is handed out, so the test can see which part was
            // asked for and also that a refused part was never asked for. The same piece is
            // returned for each call.
            asked.push_back(part);
            return &maker->piece;
        }
        bool CustomisationReplacesDamagePart(int slot) const override { return slot == replacedSlot; }
        PartMaker* maker;
        std::vector<uint32_t> asked;
        int replacedSlot = -1;
    } vehicle{&object, this};
};

TEST(SocketParts, APartBreakingOffBecomesTheObjectOfItsSlotEntry)
{
    PartMaker car;
    PartTree tree;
    FillTree(tree); // BODY, TRUNK (panels), BUMPER_REAR (rigid)
    // Added without the zones flag, so it isn't refused for being a panel. The reference is used
    // after BuildSocketParts has added another part, so the test relies on the tree keeping its
    // parts at fixed addresses.
    AttachPart& hood = tree.AddPart(MakeNameKey("HOOD"), IdentityMatrix());
    SocketTable table(&TestSlots);
    table.AddSlot(MakeNameKey("BUMPER_REAR"), MakeNameKey("BUMPER_REAR_PIECE"));
    table.AddSlot(MakeNameKey("HOOD"), 0); // names no part
    table.AddSlot(MakeNameKey("SPOILER"), MakeNameKey("WING"));
    table.AddSocket(MakeNameKey("TRUNK"), MakeNameKey("SPOILER"), "spoiler");
    table.BuildSocketParts(tree);
    table.AssignCarSlots(tree);
    AttachPart& bumper = tree.Part(2);
    AttachPart& spoiler = tree.Part(table.Sockets()[0].partIndex);
    ISimable* owner = &car.simable;

    EXPECT_FALSE(CreatePartProxy(owner, table, tree, tree.Part(1))) << "a body panel";
    EXPECT_FALSE(CreatePartProxy(owner, table, tree, tree.Part(0))) << "BODY is no car slot here";
    EXPECT_FALSE(CreatePartProxy(owner, table, tree, hood)) << "its entry names no part";
    EXPECT_FALSE(CreatePartProxy(owner, table, tree, spoiler)) << "a socket's part that is not latched";
    // The four refusals above have to be decided from the part and the table alone, before the
    // vehicle is asked to make anything.
    EXPECT_TRUE(car.vehicle.asked.empty());

    car.vehicle.replacedSlot = 20;
    EXPECT_FALSE(CreatePartProxy(owner, table, tree, bumper)) << "the car's own customisation replaces the bumper";
    car.vehicle.replacedSlot = -1;
    EXPECT_FALSE(CreatePartProxy(nullptr, table, tree, bumper)) << "no vehicle";

    car.pieceBounds.model.fPosition[0] = 0.25f;
    car.pieceBounds.model.fPosition[1] = -1.5f;
    car.pieceBounds.model.fPosition[2] = 2.0f;
    ASSERT_TRUE(CreatePartProxy(owner, table, tree, bumper));
    EXPECT_EQ(bumper.fragment, 0x77u);
    EXPECT_EQ(car.piece.GetOwnerHandle(), 0x51u) << "the piece belongs to the car it came off";
    // The fragment takes over the centre from the piece's collision model. The three values
    // differ, so a swapped axis would be noticed.
    EXPECT_EQ(bumper.fragmentPosition[0], 0.25f);
    EXPECT_EQ(bumper.fragmentPosition[1], -1.5f);
    EXPECT_EQ(bumper.fragmentPosition[2], 2.0f);
    // The latched flag is all that changes between the earlier refusal of the spoiler and its
    // success here.
    spoiler.flags |= kPartLatched;
    ASSERT_TRUE(CreatePartProxy(owner, table, tree, spoiler));
    // The keys are those the slot entries name, not the parts' own names: BUMPER_REAR asks for
    // BUMPER_REAR_PIECE. With just two keys in the list, the customised bumper and the call
    // without a vehicle are shown to have asked for nothing either.
    EXPECT_EQ(car.vehicle.asked, (std::vector<uint32_t>{MakeNameKey("BUMPER_REAR_PIECE"), MakeNameKey("WING")}));
}

} // namespace

namespace {

// The slot's part is the rigid piece its entry names; the part by slot is that piece's deformable
// twin (not the twin's twin).
TEST(SocketParts, TheSlotsPartIsTheRigidPieceAndThePartBySlotItsPanel)
{
    AttachSystemInPhysics system(nullptr);
    FillTree(system.Tree());
    // The same name as the panel at index 1, but without the zones flag, which is what tells the
    // two apart. It becomes part 3.
    system.Tree().AddPart(MakeNameKey("TRUNK"), SocketTranslation(0, 1, -2)); // the trunk's rigid piece
    system.Tree().BuildTree();
    system.Sockets().SetSlotKeySource(&TestSlots);
    system.Sockets().AddSlot(MakeNameKey("TRUNK"), MakeNameKey("TRUNK"));
    system.FinishLoad();
    EXPECT_EQ(system.GetSlotPart(93), &system.Tree().Part(3));
    EXPECT_EQ(system.GetPartBySlot(93), &system.Tree().Part(1));
    // The damage is set on the rigid piece alone, so the result shows that a slot's damage is read
    // from that piece and not from its panel.
    system.Tree().Part(3).damage = 1.5f;
    EXPECT_FLOAT_EQ(system.GetSlotPartDamage(93), 0.5f);
}

} // namespace

namespace {

// A spoiler latched by two contacts on the trunk lid is posed between them: its deformation is
// measured from there, and follows the lid as it bends.
TEST(SocketContacts, ALatchedPartsDeformationIsTakenBetweenItsContacts)
{
    AttachSystemInPhysics system(nullptr);
    FillLid(system.Tree());
    SocketTable& table = system.Sockets();
    table.SetSlotKeySource(&TestSlots);
    table.AddSlot(MakeNameKey("SPOILER"), MakeNameKey("SPOILER")); // the slot names the fitted part
    table.AddSocket(MakeNameKey("TRUNK"), MakeNameKey("SPOILER"), "spoiler").rest = SocketTranslation(0.5f, 1, 0.5f);
    table.BuildSocketParts(system.Tree());
    const int spoiler = table.Sockets()[0].partIndex;
    system.FinishLoad();
    bMatrix4 m;
    // The call returns the index of the slot's part, not a yes or no, so the check also proves
    // that slot 91 led to the fitted spoiler.
    ASSERT_EQ(system.GetPartDeformMatrix(91, m), spoiler);
    EXPECT_NEAR(m.At(3, 1), 0.0f, 1e-5f) << "unlatched: where its rest pose has it";
    ASSERT_TRUE(system.AttachToSocket(MakeNameKey("SPOILER"), SocketTranslation(0.5f, 1, 0.5f), true, nullptr, nullptr));
    for (int i = 0; i < 4; ++i)
        system.Tree().Part(1).lattice->Particles()[i].position[1] = 0.7f; // the lid sinks 0.3
    ASSERT_EQ(system.GetPartDeformMatrix(91, m), spoiler);
    // The contacts now lie at (0.4, 0.7, 0.5) and (0.6, 0.7, 0.5), with their middle at (0.5, 0.7,
    // 0.5). Taken against the rest pose at (0.5, 1, 0.5), that leaves a shift of -0.3 in y and
    // none in x or z.
    EXPECT_NEAR(m.At(3, 1), -0.3f, 1e-5f);
    EXPECT_NEAR(m.At(3, 0), 0.0f, 1e-5f) << "midway between the two contacts";
    EXPECT_NEAR(m.At(3, 2), 0.0f, 1e-5f);
}

} // namespace

namespace {

// Without a source of its own a table names slots from the car-slot table.
TEST(SocketTable, SlotsAreNamedByTheCarSlotTable)
{
    const SocketTable table;
    // Slots 0 and 114 are the two ends of the table, and 115 and -1 below step just past them.
    // Each name is looked up in both directions, and the mixed case of some names shows again that
    // keys ignore it.
    const struct {
        int slot;
        const char* name;
    } cases[] = {{0, "BADGING_BUMPER_SET_FRONT"}, {78, "hood"}, {79, "LICENSE_PLATE"}, {91, "Spoiler"}, {114, "VECTORVINYL"}};
    for (const auto& c : cases) {
        EXPECT_EQ(table.SlotKey(c.slot), MakeNameKey(c.name)) << c.slot;
        EXPECT_EQ(table.CarSlotOfKey(MakeNameKey(c.name)), c.slot) << c.name;
    }
    EXPECT_EQ(table.SlotKey(115), 0u);
    EXPECT_EQ(table.SlotKey(-1), 0u);
    EXPECT_EQ(table.CarSlotOfKey(MakeNameKey("NOT_A_SLOT")), -1);
}

} // namespace
