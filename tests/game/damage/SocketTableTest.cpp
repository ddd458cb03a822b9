// Car-slot lookups through the socket table: the slot's part is found once and then answered
// from the cache, the answer is the deformable twin, and settings entries are shared by name.
#include "game/damage/SocketTable.h"

#include "game/damage/AttachPart.h"
#include "game/damage/NameKey.h"

#include <gtest/gtest.h>

namespace {

// Lets a test tell a fresh lookup from a cached one: it rises on each call of the callback below,
// so it must be zeroed before measuring.
int gAsked = 0;
// Stands in for the game's slot naming. Slots 3 to 5 have a name key; the others give 0, for which
// the table has to answer -1.
uint32_t CountedSlotKeys(int slot)
{
    ++gAsked;
    switch (slot) {
    case 3: return MakeNameKey("SPOILER");
    case 4: return MakeNameKey("HOOD");
    case 5: return MakeNameKey("ROOF_SCOOP");
    default: return 0;
    }
}

TEST(SocketTable, SlotLookupsAreCachedAndAnswerTheTwin)
{
    PartTree tree;
    // Parts are numbered from 0 in the order added, so HOOD_PANEL is both 1 and 2. Only 1 has
    // zones, and it is the expected answer for slot 4.
    tree.AddPart(MakeNameKey("BODY"), IdentityMatrix(), kPartHasZones);
    tree.AddPart(MakeNameKey("HOOD_PANEL"), IdentityMatrix(), kPartHasZones);
    tree.AddPart(MakeNameKey("HOOD_PANEL"), IdentityMatrix());
    tree.AddPart(MakeNameKey("WING"), IdentityMatrix());
    tree.BuildTree();
    SocketTable table(&CountedSlotKeys);
    // Registered in lower case while the callback hashes "HOOD", so the match also relies on name
    // keys ignoring case.
    table.AddSlot(MakeNameKey("hood"), MakeNameKey("hood_panel"));
    table.AddSlot(MakeNameKey("SPOILER"), MakeNameKey("WING"));
    gAsked = 0;
    struct Case {
        int slot;
        int part;
    };
    // Seven cases give five counted lookups: 150 and -1 lie outside the slot range and are turned
    // away before the callback is asked.
    for (const Case c : {Case{4, 1}, Case{3, 3}, Case{5, -1}, Case{0, -1}, Case{149, -1}, Case{150, -1}, Case{-1, -1}})
        EXPECT_EQ(table.GetPartBySlot(c.slot, tree), c.part) << c.slot;
    const int lookups = table.SlotLookups();
    EXPECT_EQ(lookups, 5);
    // Slot 5 has a name but no part. Its -1 must be cached as well, or each call would search
    // again.
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(table.GetPartBySlot(5, tree), -1);
        EXPECT_EQ(table.GetPartBySlot(4, tree), 1);
    }
    EXPECT_EQ(table.SlotLookups(), lookups) << "later calls answer from the cache";
    EXPECT_EQ(gAsked, 5);
}

TEST(SocketTable, SettingsEntriesAreSharedByNameAndSocketsAddSlots)
{
    SocketTable table;
    SocketSettingsEntry* a = table.SettingsEntry("Spoiler", "absent_settings_file.mtl");
    ASSERT_NE(a, nullptr);
    EXPECT_FLOAT_EQ(a->settings.kd, 2.0f) << "a missing file keeps the defaults";
    // The name alone finds the entry, in any case, so a null file is fine here.
    EXPECT_EQ(table.SettingsEntry("SPOILER", nullptr), a);
    EXPECT_EQ(table.SettingsEntry("", nullptr), nullptr);
    EXPECT_EQ(table.SettingsEntryCount(), 1);
    // One call adds both the socket and a slot for its second key; the contacts start at 0xFF and
    // the part at -1.
    table.AddSocket(MakeNameKey("SOCKET_PLATE"), MakeNameKey("LICENSE_PLATE"), "plate_model");
    EXPECT_NE(table.FindSlot(MakeNameKey("license_plate")), nullptr);
    EXPECT_EQ(table.Sockets()[0].contacts[0], 0xFF);
    EXPECT_EQ(table.Sockets()[0].partIndex, -1);
}

} // namespace

namespace {

TEST(SocketTable, PackedStatesAndClearing)
{
    PartTree tree;
    tree.AddPart(MakeNameKey("BODY"), IdentityMatrix());
    tree.AddPart(MakeNameKey("PLATE"), IdentityMatrix(), kPartLatched);
    tree.BuildTree();
    SocketTable table;
    table.AddSocket(MakeNameKey("SOCKET_A"), MakeNameKey("EXHAUST"), "");
    table.AddSocket(MakeNameKey("SOCKET_B"), MakeNameKey("LICENSE_PLATE"), "plate");
    // Binds the second socket to the latched PLATE, which is how ClearSockets reaches that part's
    // flag.
    const_cast<AttachSocket&>(table.Sockets()[1]).partIndex = 1;
    // The packed word holds the first contact in its top byte, the second in the next and the
    // socket index at the low end: 0x07050001 is 7, 5 and socket 1. Rows run in order on one
    // table, so row two builds on row one.
    struct Case {
        bool second;
        uint32_t packed;
        bool ok;
        int socket;
        uint8_t first, secondContact;
    } cases[] = {
        {false, 0x07050001u, true, 1, 7, 0xFF}, // the second is kept unless asked
        {true, 0x07050001u, true, 1, 7, 5},
        {true, 0x02030000u, true, 0, 2, 3},
        {true, 0x02030002u, false, -1, 0, 0}, // no third socket
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << std::hex << c.packed);
        EXPECT_EQ(table.SetSocketState(c.second, c.packed), c.ok);
        // A refused word has no socket to read, and -1 cast to size_t would index far out of
        // range.
        if (c.socket >= 0) {
            EXPECT_EQ(table.Sockets()[std::size_t(c.socket)].contacts[0], c.first);
            EXPECT_EQ(table.Sockets()[std::size_t(c.socket)].contacts[1], c.secondContact);
        }
    }
    table.ClearSockets(tree);
    for (const AttachSocket& s : table.Sockets())
        EXPECT_TRUE(s.contacts[0] == 0xFF && s.contacts[1] == 0xFF);
    EXPECT_EQ(tree.Part(1).flags & kPartLatched, 0u);
}

} // namespace
