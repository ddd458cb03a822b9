// Economy records of parts as the tools write them into an attribute vault: a part group names
// its economy collection by a reference attribute (a body kit group by a reference at the start of
// its layout), whose array holds one 64-byte record per part; indexes past the array read nothing.
#include "formats/VaultWriter.h"
#include "game/core/attrib/AttribKey.h"
#include "game/core/attrib/Database.h"
#include "game/core/attrib/Vault.h"
#include "game/frontend/garage/SelectablePart.h"
#include "game/frontend/garage/ShowroomAccessors.h"

#include "tests/game/frontend/GarageVaultSupport.h"

#include <gtest/gtest.h>

#include <cstring>

namespace {

// Builds a small attribute vault in memory, loads it and reads part economy records back through
// StandardSelectablePart and ShowroomAttrib. SetUp writes an array of three records, a group that
// names it by a reference attribute, a body kit group that names it from its layout, and a group
// with no reference. Part() looks a collection up in the loaded database and wraps it in a
// CarPart, so it needs SetUp's load to have succeeded. TearDown unloads the vault, and mLoaded
// tells it whether there is one to unload.
constexpr uint32_t kEconomyVaultGroupClass = 0x6A7E0001u;
constexpr uint32_t kEconomyVaultRecordClass = 0x6A7E0002u;
constexpr uint32_t kEconomyVaultBodyClass = 0x6A7E0003u;
constexpr uint32_t kEconomyVaultRecords = 0x6A7E1001u;
constexpr uint32_t kEconomyVaultGroup = 0x6A7E1002u;
constexpr uint32_t kEconomyVaultBodyGroup = 0x6A7E1003u;
constexpr uint32_t kEconomyVaultBare = 0x6A7E1004u;

// The fields are derived from n so that a test can tell which record it read: n = 2 gives name key
// 0x1002, price 300 and word40 0x42. Everything else stays zero.
PartEconomyRecord EconomyVaultRecord(int n)
{
    PartEconomyRecord r{};
    r.nameKey = 0x1000u + static_cast<uint32_t>(n);
    r.price = 100 * (n + 1);
    r.purchasable = 1;
    r.word40 = 0x40u + static_cast<uint32_t>(n);
    return r;
}

class GarageEconomyVault : public ::testing::Test {
protected:
    void SetUp() override
    {
        nrtools::VaultWriter w("db");
        w.AddDatabase(16, 64, {{"int32_t", 4}, {"Attrib::RefSpec", 12}, {"PartEconomyRecord", 64}});
        nrtools::VaultClass group;
        group.key = kEconomyVaultGroupClass;
        group.collectionSlots = 4;
        group.definitions = {{ShowroomAttrib::kEconomyGroupKey, Attrib::StringToKey("Attrib::RefSpec"), 0, 12, 0, 0x20}};
        w.AddClass(group);
        nrtools::VaultClass records;
        records.key = kEconomyVaultRecordClass;
        records.collectionSlots = 4;
        records.definitions = {{ShowroomAttrib::kEconomyRecordsKey, Attrib::StringToKey("PartEconomyRecord"), 0, 64, 0, 0x01}};
        w.AddClass(records);
        nrtools::VaultClass body;
        body.key = kEconomyVaultBodyClass;
        body.collectionSlots = 4;
        // 20 bytes is the size of the five words in layout below. The class defines just the
        // int32_t; the reference in the first 12 bytes has no definition and can be found by its
        // position alone.
        body.layoutSize = 20;
        body.definitions = {{0x6A7E2001u, Attrib::StringToKey("int32_t"), 12, 4, 0, 0x02}};
        w.AddClass(body);

        // The economy records: a stored array (capacity, count, element size, type word 0).
        const uint16_t header[4] = {3, 3, 64, 0};
        // 8 bytes of header and three records of 64 bytes make 200 bytes; record 2 starts at 8 + 2
        // x 64 = 136.
        std::vector<uint8_t> array(sizeof header + 3 * sizeof(PartEconomyRecord));
        std::memcpy(array.data(), header, sizeof header);
        for (int i = 0; i < 3; ++i) {
            const PartEconomyRecord r = EconomyVaultRecord(i);
            std::memcpy(array.data() + sizeof header + i * sizeof r, &r, sizeof r);
        }
        nrtools::VaultCollection e;
        e.key = kEconomyVaultRecords;
        e.classKey = kEconomyVaultRecordClass;
        e.nodes.push_back({ShowroomAttrib::kEconomyRecordsKey, w.AddData(array.data(), array.size(), 4),
                           Attrib::StringToKey("PartEconomyRecord"), 0x02});
        w.AddCollection(e);

        // Class key, collection key and a zero word: the 12 bytes registered above as the size of
        // Attrib::RefSpec.
        const uint32_t ref[3] = {kEconomyVaultRecordClass, kEconomyVaultRecords, 0};
        nrtools::VaultCollection g;
        g.key = kEconomyVaultGroup;
        g.classKey = kEconomyVaultGroupClass;
        g.nodes.push_back({ShowroomAttrib::kEconomyGroupKey, w.AddData(ref, sizeof ref), Attrib::StringToKey("Attrib::RefSpec"), 0x00});
        w.AddCollection(g);

        // The first three words repeat the reference above; the two zeros fill the layout up to
        // its 20 bytes.
        const uint32_t layout[5] = {kEconomyVaultRecordClass, kEconomyVaultRecords, 0, 0, 0};
        nrtools::VaultCollection b;
        b.key = kEconomyVaultBodyGroup;
        b.classKey = kEconomyVaultBodyClass;
        b.hasLayout = true;
        b.layoutOffset = w.AddData(layout, sizeof layout);
        w.AddCollection(b);

        // This group gets neither a node nor a layout, so a part in it has no way to a record.
        nrtools::VaultCollection bare;
        bare.key = kEconomyVaultBare;
        bare.classKey = kEconomyVaultGroupClass;
        w.AddCollection(bare);

        mPack = nrtools::WriteVaultPack({{"db", w.Build()}});
        ASSERT_NE(Attrib::LoadVaultPack(mPack.data(), mPack.size(), "db", nullptr, 0, 0, false), nullptr)
            << Attrib::GetLastVaultError();
        // Set only once the load has succeeded: a failed ASSERT leaves SetUp early, and googletest
        // still calls TearDown.
        mLoaded = true;
    }
    void TearDown() override
    {
        if (!mLoaded)
            return;
        garagetest::UnloadTestVault();
    }
    CarPart Part(uint32_t collectionKey, uint32_t classKey, uint16_t index) const
    {
        CarPart p;
        p.valid = 1;
        p.collection = Attrib::FindCollection(classKey, collectionKey);
        p.collectionKey = collectionKey;
        p.partIndex = index;
        // ASSERT cannot be used in a function that returns a value, so a missing collection is
        // reported and the part is still returned, with a null collection.
        EXPECT_NE(p.collection, nullptr);
        return p;
    }
    std::vector<uint8_t> mPack;
    bool mLoaded = false;
};

TEST_F(GarageEconomyVault, PartsFindTheirRecordThroughTheGroupReference)
{
    struct Case {
        int slot;
        uint16_t index;
        int record; // -1: none
    };
    // Three records make 2 the last valid index and 3 the first past the end. The exhaust case has
    // index 2 but expects record 0, where slot 20 with the same index expects record 2.
    for (const Case& c : {Case{20, 0, 0}, Case{20, 2, 2}, Case{20, 3, -1}, Case{20, 500, -1},
                          Case{SelectableSlot::kExhaust, 2, 0}}) {
        SCOPED_TRACE(testing::Message() << c.slot << " " << c.index);
        StandardSelectablePart part(Part(kEconomyVaultGroup, kEconomyVaultGroupClass, c.index), c.slot);
        const PartEconomyRecord* r = part.GetEconomyRecord();
        if (c.record < 0) {
            EXPECT_EQ(r, nullptr);
            EXPECT_EQ(part.GetNameHash(), ISelectablePart::kNoNameKey);
            continue;
        }
        ASSERT_NE(r, nullptr);
        EXPECT_EQ(r->price, EconomyVaultRecord(c.record).price);
        EXPECT_EQ(part.GetNameHash(), EconomyVaultRecord(c.record).nameKey);
        EXPECT_EQ(part.GetEconomyWord40(), EconomyVaultRecord(c.record).word40);
    }
}

TEST_F(GarageEconomyVault, BodyKitsFindTheirRecordThroughTheLayoutReference)
{
    CarPart kit = Part(kEconomyVaultBodyGroup, kEconomyVaultBodyClass, 1);
    kit.materialOptions = SelectableKit::kRadazevidi;
    StandardSelectablePart body(kit, SelectableSlot::kBody);
    ASSERT_NE(body.GetEconomyRecord(), nullptr);
    // Index 1 is the second record: 100 x (1 + 1) = 200.
    EXPECT_EQ(body.GetEconomyRecord()->price, 200);
    StandardSelectablePart bare(Part(kEconomyVaultBare, kEconomyVaultGroupClass, 0), SelectableSlot::kBody);
    EXPECT_EQ(bare.GetEconomyRecord(), nullptr);
    // The same bare group, now read as a slot 20 part: with no record the price is 0.
    StandardSelectablePart noReference(Part(kEconomyVaultBare, kEconomyVaultGroupClass, 0), 20);
    EXPECT_EQ(noReference.GetEconomyRecord(), nullptr);
    EXPECT_EQ(noReference.GetPrice(), 0);
}

TEST_F(GarageEconomyVault, LookedUpRecordsLeaveWithTheirVault)
{
    // Records found through a group's reference attribute and through a body kit's layout
    // reference hold nothing that keeps them registered once the vault is unloaded.
    StandardSelectablePart exhaust(Part(kEconomyVaultGroup, kEconomyVaultGroupClass, 1), 20);
    CarPart kit = Part(kEconomyVaultBodyGroup, kEconomyVaultBodyClass, 1);
    kit.materialOptions = SelectableKit::kRadazevidi;
    StandardSelectablePart body(kit, SelectableSlot::kBody);
    // Both lookups must run before the unload, since it is the lookups that could leave a
    // collection held. The two parts are still alive when the vault goes.
    ASSERT_NE(exhaust.GetEconomyRecord(), nullptr);
    ASSERT_NE(body.GetEconomyRecord(), nullptr);
    TearDown();
    // TearDown was called by hand and googletest calls it again after the test; without this line
    // the vault would be unloaded twice.
    mLoaded = false;
    EXPECT_EQ(Attrib::FindCollection(kEconomyVaultRecordClass, kEconomyVaultRecords), nullptr);
    EXPECT_EQ(Attrib::FindCollection(kEconomyVaultBodyClass, kEconomyVaultBodyGroup), nullptr);
}

TEST_F(GarageEconomyVault, ElementsPastTheArrayReadTheZeroBlock)
{
    const Attrib::Collection* records = Attrib::FindCollection(kEconomyVaultRecordClass, kEconomyVaultRecords);
    ASSERT_NE(records, nullptr);
    EXPECT_EQ(ShowroomAttrib::CountEconomyRecords(records), 3u);
    EXPECT_EQ(ShowroomAttrib::CountEconomyRecords(nullptr), 0u);
    // The records collection has no tuning entries, and a missing attribute counts as 0.
    EXPECT_EQ(ShowroomAttrib::CountTuningEntries(records), 0u);
    const auto* last = static_cast<const PartEconomyRecord*>(
        ShowroomAttrib::GetElement(records, ShowroomAttrib::kEconomyRecordsKey, 2, sizeof(PartEconomyRecord)));
    EXPECT_EQ(last->price, 300);
    // Index 3 is one past the end, yet the result can be read for a whole record of 64 bytes.
    const auto* past = static_cast<const uint8_t*>(
        ShowroomAttrib::GetElement(records, ShowroomAttrib::kEconomyRecordsKey, 3, sizeof(PartEconomyRecord)));
    for (size_t i = 0; i < sizeof(PartEconomyRecord); ++i)
        ASSERT_EQ(past[i], 0) << i;
    EXPECT_EQ(ShowroomAttrib::GetKitExhaustByteA(records, 0), 0);
    EXPECT_EQ(ShowroomAttrib::GetWidebodyHoodFlag(nullptr), 0);
    float six[6] = {};
    const float source[6] = {1, 2, 3, 4, 5, 6};
    // The copy returns its destination, which is compared as a pointer; the last float shows that
    // all six places were reached.
    EXPECT_EQ(ShowroomAttrib::CopySixFloats(six, source), six);
    EXPECT_EQ(six[5], 6.0f);
}

} // namespace
