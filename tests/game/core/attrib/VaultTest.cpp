// Vaults written by the vault writer, loaded and bound into the database, unloaded again; and
// malformed vaults, which must fail with a clear error and leave nothing behind.
#include "formats/VaultWriter.h"
#include "game/core/attrib/Instance.h"
#include "formats/DiscWriter.h"
#include "game/core/attrib/Vault.h"
#include "game/core/file/DisculatorDriver.h"
#include "game/core/file/bFile.h"
#include "game/core/memory/bMalloc.h"
#include "packages/zt/filesys/DiskDriver.h"
#include "packages/zt/filesys/Manager.h"
#include "support/TestSupport.h"
#include "tests/game/core/attrib/AttribTestSupport.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <functional>
#include <map>
#include <random>
#include <string>
#include <unistd.h>

using namespace Attrib;
using attribtest::Key;
using nrtools::VaultBlocks;
using nrtools::VaultWriter;

namespace {

// Takes up the results of ReadEveryAttribute; its value is not checked.
uint64_t gReadSink = 0;

// Copies bytes because fields may lie at unaligned offsets. There is no bounds check: at + 4 must
// not exceed the size of the block.
void Put32(std::vector<uint8_t>& b, size_t at, uint32_t v) { std::memcpy(&b[at], &v, 4); }
uint32_t Get32(const std::vector<uint8_t>& b, size_t at)
{
    uint32_t v;
    std::memcpy(&v, &b[at], 4);
    return v;
}

// Offset of the body of the first chunk with the id (chunk sizes count their header).
size_t ChunkBody(const std::vector<uint8_t>& vlt, uint32_t id)
{
    // Needs a block with valid chunk sizes, since the size word at + 4 gives the step to the next
    // chunk. The condition keeps both header words inside the block.
    for (size_t at = 0; at + 8 <= vlt.size(); at += Get32(vlt, at + 4))
        if (Get32(vlt, at) == id)
            return at + 8;
    // Only records a failure; the caller goes on with offset 0.
    ADD_FAILURE() << "no chunk " << std::hex << id;
    return 0;
}
// Offset of export i's record in the `.vlt` block.
size_t ExportAt(const std::vector<uint8_t>& vlt, uint32_t i) { return Get32(vlt, ChunkBody(vlt, kVaultChunkExpN) + 4 + 16 * i + 12); }

// A layout block of the "car" class: mass at 0, the "gears" array header at 8.
std::vector<uint8_t> CarLayout(float mass, std::vector<int32_t> gears)
{
    // Bytes 0 to 3 hold mass, 8 to 15 the array header and 16 to 31 the elements, so gears may
    // have at most 4 entries.
    std::vector<uint8_t> b(32, 0);
    std::memcpy(&b[0], &mass, 4);
    // Header {capacity, count, element size, type word}. The capacity stays 4 however many gears
    // are given, and the type word is left 0 for the loader to fill in.
    const uint16_t header[4] = {4, uint16_t(gears.size()), 4, 0};
    std::memcpy(&b[8], header, 8);
    // The data pointer of an empty vector may be null, which memcpy does not accept even for a
    // length of 0.
    if (!gears.empty())
        std::memcpy(&b[16], gears.data(), gears.size() * 4);
    return b;
}

// Builds a standalone array whose capacity equals its count. values must not be empty, as the
// element copy addresses the byte right after the header.
std::vector<uint8_t> ArrayBlock(std::vector<int32_t> values)
{
    std::vector<uint8_t> b(8 + values.size() * 4);
    const uint16_t header[4] = {uint16_t(values.size()), uint16_t(values.size()), 4, 0};
    std::memcpy(&b[0], header, 8);
    std::memcpy(&b[8], values.data(), values.size() * 4);
    return b;
}

// Node flags. With kInline the node's second word is the value itself; with kArrayFlag it is the
// offset of an array block in the data.
constexpr uint8_t kInline = 0x40, kLayout = 0x10, kArrayFlag = 0x02;

// The global vault "db": the database, the class "car" and three collections default <- base
// <- sport.
VaultBlocks BuildDb()
{
    VaultWriter w("db");
    w.SetVersion(2, 7);
    // Type indices start at 1 in this order, so "Attrib::RefSpec" is type 3 and the database
    // reports 5 types for the 4 added here.
    w.AddDatabase(8, 64, {{"int32_t", 4}, {"float", 4}, {"Attrib::RefSpec", 12}, {"Big", 24}});
    nrtools::VaultClass car;
    car.key = Key("car");
    car.collectionSlots = 4;
    car.layoutSize = 32;
    // In the last field, 0x02 marks the attributes held in the layout (mass at 0, gears at 8) and
    // 0x01 the arrays (gears and tags). The others get their values from collection nodes.
    car.definitions = {{Key("mass"), Key("float"), 0, 4, 0, 0x02},
                       {Key("gears"), Key("int32_t"), 8, 4, 4, 0x03},
                       {Key("speed"), Key("int32_t"), 0, 4, 0, 0x00},
                       {Key("rival"), Key("Attrib::RefSpec"), 0, 12, 0, 0x20},
                       {Key("tags"), Key("int32_t"), 0, 4, 0, 0x01},
                       {Key("label"), Key("Big"), 0, 24, 0, 0x00}};
    w.AddClass(car);

    // The root of the inheritance chain: it has an empty gears array and a speed of 100, and
    // defines neither tags nor label.
    auto layout = CarLayout(1000.0f, {});
    nrtools::VaultCollection def{Key("default"), Key("car"), 0, 0, 0, true, w.AddData(layout.data(), layout.size()),
                                 {{Key("speed"), 100, Key("int32_t"), kInline}}};
    w.AddCollection(def);

    layout = CarLayout(1200.0f, {1, 2});
    const uint32_t baseLayout = w.AddData(layout.data(), layout.size());
    auto tags = ArrayBlock({7, 8, 9});
    const uint32_t tagsAt = w.AddData(tags.data(), tags.size());
    // Exactly the 24 bytes declared for "Big"; the bytes after the text are zero.
    const char label[24] = "base-label";
    const uint32_t labelAt = w.AddData(label, sizeof(label));
    // Overrides speed with 200 and adds tags and label, which sport and the car vault's civic
    // later read through their parent link.
    nrtools::VaultCollection base{Key("base"), Key("car"), Key("default"), 0, 3, true, baseLayout,
                                  {{Key("speed"), 200, Key("int32_t"), kInline},
                                   {Key("tags"), tagsAt, Key("int32_t"), kArrayFlag},
                                   {Key("label"), labelAt, Key("Big"), 0}}};
    w.AddCollection(base);

    layout = CarLayout(900.0f, {5});
    const uint32_t sportLayout = w.AddData(layout.data(), layout.size());
    // A stored reference is {class key, collection key, cache word}. The cache word is 0 because
    // nothing has been resolved yet.
    const uint32_t ref[3] = {Key("car"), Key("default"), 0};
    const uint32_t refAt = w.AddData(ref, sizeof(ref));
    // Has no speed, tags or label node of its own, so reading those through sport tests the
    // inheritance from base.
    nrtools::VaultCollection sport{Key("sport"), Key("car"), Key("base"), 0, 0, true, sportLayout,
                                   {{Key("rival"), refAt, Key("Attrib::RefSpec"), 0}}};
    w.AddCollection(sport);
    return w.Build();
}

// The car vault "cars": depends on "db.vlt"; a class "wheel" of its own, two car collections
// ("civic" child of "base" in db, and one whose class is not loaded), and two slots in its
// data that receive objects published by db.
struct CarsOptions {
    // Added after the four built-in leading records. Code that computes record positions from
    // those four, as the malformed vault test does, needs this to be empty.
    std::vector<nrtools::VaultFixup> leading;
};
// Offset in the cars data block of three 4-byte slots. BuildCars sets it as a side effect, and the
// binding test adds it to the loaded block's address.
uint32_t gPublishedSlot = 0;
VaultBlocks BuildCars(const CarsOptions& options = {})
{
    VaultWriter w("cars");
    // Becomes dependency 2; the vault's own data block is dependency 1, which the base record
    // below selects.
    const uint16_t db = w.AddDependency("db.vlt");
    nrtools::VaultClass wheel;
    wheel.key = Key("wheel");
    wheel.collectionSlots = 2;
    wheel.definitions = {{Key("radius"), Key("float"), 0, 4, 0, 0x00}};
    w.AddClass(wheel);
    const float radius = 0.33f;
    uint32_t radiusBits;
    // An inline node carries a 32-bit word, so the float is passed as its bit pattern and not
    // converted to an integer.
    std::memcpy(&radiusBits, &radius, 4);
    w.AddCollection({Key("alloy"), Key("wheel"), 0, 0, 0, false, 0, {{Key("radius"), radiusBits, Key("float"), kInline}}});
    auto layout = CarLayout(1100.0f, {3, 4, 5});
    const uint32_t civicLayout = w.AddData(layout.data(), layout.size());
    // Both the class and the parent come from db, so db has to be loaded before this vault can
    // bind.
    w.AddCollection({Key("civic"), Key("car"), Key("base"), 0, 0, true, civicLayout,
                     {{Key("speed"), 180, Key("int32_t"), kInline}}});
    // Its class exists nowhere. The load still succeeds and the collection is left out, though it
    // counts among the vault's 5 exports.
    w.AddCollection({Key("ghost"), Key("nosuchclass"), 0, 0, 0, false, 0, {}});
    w.AddExport(Key("extra"), Key("Some::OtherLoadData"), std::vector<uint8_t>(8, 0xAB)); // skipped
    const uint8_t zeros[12] = {};
    // The first slot receives the database, the second a null for an unpublished key, and the
    // third has to stay untouched.
    gPublishedSlot = w.AddData(zeros, 12);
    w.AddLeadingFixup({gPublishedSlot + 8, 3, 1, 0}); // before any base: writes nothing
    w.AddLeadingFixup({0, 2, 1, 0});              // base = cars.bin
    // A kind-4 record looks its key up among the objects published by the named dependency. db
    // publishes its database under the key "db" and nothing under "nothing".
    w.AddLeadingFixup({gPublishedSlot, 4, db, Key("db")});
    w.AddLeadingFixup({gPublishedSlot + 4, 4, db, Key("nothing")});
    for (const auto& f : options.leading)
        w.AddLeadingFixup(f);
    return w.Build();
}

// Reads every element of every attribute of every collection the database holds.
void ReadEveryAttribute()
{
    Database* db = Database::Get();
    if (db == nullptr)
        return;
    // Key 0 ends both this walk and the one over the collections.
    for (uint32_t k = db->GetFirstClass(); k; k = db->GetNextClass(k)) {
        Class* cls = db->GetClass(k);
        for (uint32_t c = cls->GetFirstCollection(); c; c = cls->GetNextCollection(c)) {
            // The instance holds a reference on its collection and gives it back at the end of
            // each pass, so nothing read here delays a later unload.
            Instance i(cls->GetCollection(c), nullptr);
            for (AttributeIterator it = i.IterateAttributes(); it.GetKey(); it.Next()) {
                const Attribute a = i.Get(it.GetKey());
                // Asks for the address of each element up to the reported length, so a damaged
                // count or header that got through loading would show up here.
                for (uint32_t e = 0; e < a.GetLength(); ++e)
                    gReadSink += a.GetElementPointer(e) != nullptr;
            }
        }
    }
}

// The screens' unloading sequence for a vault.
void UnloadVault(const char* name)
{
    // The order of the steps matters: drop references, unbind, collect, give up the loader's
    // reference, and only then remove the data block and the vault record.
    const std::string vlt = std::string(name) + ".vlt", bin = std::string(name) + ".bin";
    Vault* v = FindVault(vlt.c_str());
    // ASSERT leaves only this helper; the calling test runs on with the failure recorded.
    ASSERT_NE(v, nullptr) << name;
    // References stored in the global data may have resolved to collections of the vault being
    // unloaded. Dropping them first keeps them from holding those collections. When name is "db"
    // this is the vault itself.
    if (Vault* global = FindVault("db.vlt"))
        global->Clean();
    v->Unbind(0);
    CollectGarbage();
    v->Release();
    // Removal is refused while a bound vault uses the block, so it also checks that the steps
    // above let go of it.
    EXPECT_TRUE(UnregisterMemoryFile(bin.c_str())) << bin;
    UnregisterVault(vlt.c_str());
    // A second collection, for whatever the release and the removal of the record left behind.
    CollectGarbage();
}

class VaultTest : public attribtest::AttribFixture {
protected:
    void SetUp() override
    {
        AttribFixture::SetUp();
        // Built anew for each test, because loading writes into the data block and the tests alter
        // bytes.
        mDbBlocks = BuildDb();
        mCarsBlocks = BuildCars();
        // The order fixes the entry indices that FindVaultPackEntry returns: 0 for db and 1 for
        // cars.
        mPack = nrtools::WriteVaultPack({{"db", mDbBlocks}, {"cars", mCarsBlocks}});
    }
    void TearDown() override
    {
        // Dependents first: cars has a parent link into db's collections and names db as a
        // dependency.
        for (const char* name : {"cars", "db"}) {
            // A test may have unloaded the vault itself or never loaded it.
            if (FindVault((std::string(name) + ".vlt").c_str()))
                UnloadVault(name);
        }
        // A use count of -1 means that no file of that name is registered, while 0 means
        // registered but not in use.
        EXPECT_EQ(GetMemoryFileUseCount("db.bin"), -1);
        EXPECT_EQ(GetMemoryFileUseCount("db.vlt"), -1);
        AttribFixture::TearDown();
    }
    // Loads db out of mPack in place, so mPack must stay unchanged in size and address until the
    // vault is unloaded.
    Vault* LoadDb() { return LoadVaultPack(mPack.data(), mPack.size(), "db", nullptr, 0, 0, false); }

    VaultBlocks mDbBlocks, mCarsBlocks;
    std::vector<uint8_t> mPack;
};

TEST_F(VaultTest, TheGlobalVaultCreatesTheDatabaseWithInheritance)
{
    // Taken before loading, to find out later which bytes the loader wrote.
    const std::vector<uint8_t> before = mPack;
    Vault* db = LoadDb();
    ASSERT_NE(db, nullptr) << GetLastVaultError();
    EXPECT_EQ(db->GetVersion(), 2u);
    EXPECT_EQ(db->GetVersion2(), 7u);
    Database* database = Database::Get();
    ASSERT_NE(database, nullptr);
    // The vault publishes the database it created under its own name; the fix-ups of the car vault
    // rely on this key.
    EXPECT_EQ(db->GetExport(Key("db")), database);
    EXPECT_EQ(database->GetNumTypes(), 5u);
    EXPECT_STREQ(database->GetTypeDesc(3).name, "Attrib::RefSpec");
    Class* car = database->GetClass(Key("car"));
    ASSERT_NE(car, nullptr);
    EXPECT_EQ(car->GetNumCollections(), 3u);
    EXPECT_EQ(car->GetVault(), db);

    Instance sport(FindCollection(Key("car"), Key("sport")), nullptr);
    ASSERT_NE(sport.GetCollection(), nullptr);
    // Collections that come from a vault are not dynamic.
    EXPECT_FALSE(sport.IsDynamic());
    EXPECT_EQ(sport.GetParentKey(), Key("base"));
    struct Case {
        const char* attribute;
        int32_t value;
    } ints[] = {{"speed", 200}}; // from the parent
    for (const Case& c : ints)
        EXPECT_EQ(*static_cast<const int32_t*>(sport.GetAttributePointer(Key(c.attribute), 0)), c.value);
    Instance base(FindCollection(Key("car"), Key("base")), nullptr);
    Instance dflt(FindCollection(Key("car"), Key("default")), nullptr);
    EXPECT_EQ(*static_cast<const int32_t*>(dflt.GetAttributePointer(Key("speed"), 0)), 100);
    // Layout values are each collection's own.
    EXPECT_EQ(*static_cast<const float*>(sport.GetAttributePointer(Key("mass"), 0)), 900.0f);
    EXPECT_EQ(*static_cast<const float*>(base.GetAttributePointer(Key("mass"), 0)), 1200.0f);
    // The length is the stored count, not the layout's capacity of 4.
    EXPECT_EQ(sport.Get(Key("gears")).GetLength(), 1u);
    EXPECT_EQ(base.Get(Key("gears")).GetLength(), 2u);
    EXPECT_EQ(*static_cast<const int32_t*>(base.GetAttributePointer(Key("gears"), 1)), 2);
    // An array in the data block, its element type written into its header.
    const Attribute tags = sport.Get(Key("tags"));
    ASSERT_TRUE(tags.IsValid());
    EXPECT_EQ(tags.GetLength(), 3u);
    EXPECT_EQ(*static_cast<const int32_t*>(tags.GetElementPointer(2)), 9);
    EXPECT_EQ(tags.GetTypeDesc().key, Key("int32_t"));
    EXPECT_STREQ(static_cast<const char*>(sport.GetAttributePointer(Key("label"), 0)), "base-label");
    // No pointer was written into the pack: the description block is untouched, and in the
    // data block only the type words of the four array headers changed.
    VaultPackEntry entry;
    ASSERT_EQ(FindVaultPackEntry(mPack.data(), mPack.size(), "db", &entry), 0);
    // Offsets into the pack, so the same ranges can be compared in the copy taken before loading.
    const size_t vltAt = size_t(entry.vlt - mPack.data()), binAt = size_t(entry.bin - mPack.data());
    EXPECT_TRUE(std::equal(mPack.begin() + long(vltAt), mPack.begin() + long(vltAt + entry.vltSize),
                           before.begin() + long(vltAt)));
    // Expected are 4 changed bytes: one type word in each of the three layouts and one in the tags
    // array. The type index of int32_t is 1, so only one byte of each word differs from 0. The
    // count has to come before the reference below is resolved, since that stores a cache word in
    // the data.
    size_t changed = 0;
    for (size_t i = binAt; i < binAt + entry.binSize; ++i) {
        if (mPack[i] != before[i]) {
            ++changed;
            // The type word takes bytes 6 and 7 of a header. For tags these are at 6 and 7 modulo
            // 16, for the layouts, whose header starts at 8, at 14 and 15.
            EXPECT_GE((i - binAt) % 16, 6u) << "byte " << i - binAt; // headers start 16-aligned
        }
    }
    EXPECT_EQ(changed, 4u);
    // A reference stored in the data resolves into the database and holds its collection.
    auto* rival = static_cast<RefSpec*>(sport.GetAttributePointer(Key("rival"), 0));
    ASSERT_NE(rival, nullptr);
    // The first call resolves the two keys, stores the handle in the cache word and takes a
    // reference, which the count below includes.
    EXPECT_EQ(rival->GetCollection(), dflt.GetCollection());
    EXPECT_EQ(dflt.GetCollection()->GetRefCount(), 4u); // vault, base's parent link, dflt, rival
    // After loading, the description block is registered but unused, while the data block is held
    // by the bound vault.
    EXPECT_EQ(GetMemoryFileUseCount("db.vlt"), 0);
    EXPECT_EQ(GetMemoryFileUseCount("db.bin"), 1);
    EXPECT_EQ(LoadDb(), db); // loading again changes nothing
}

TEST_F(VaultTest, TheCarVaultBindsAgainstTheGlobalOneAndResolvesItsExports)
{
    ASSERT_NE(LoadDb(), nullptr) << GetLastVaultError();
    Database* database = Database::Get();
    // Compared as a difference, so the check does not depend on how many classes db brings.
    const uint32_t classesBefore = database->GetNumClasses();
    void* bin = nullptr;
    Vault* cars = LoadVaultPack(mPack.data(), mPack.size(), "cars", &bin, 0, 0, false);
    ASSERT_NE(cars, nullptr) << GetLastVaultError();
    ASSERT_NE(bin, nullptr);
    // wheel, alloy, civic, ghost and the skipped extra: exports count even when nothing was made
    // from them.
    EXPECT_EQ(cars->GetNumExports(), 5u);
    EXPECT_EQ(cars->GetDependency(2).kind, kDepVault);
    EXPECT_EQ(cars->GetDependency(2).pointer, FindVault("db.vlt"));
    EXPECT_EQ(database->GetNumClasses(), classesBefore + 1); // "wheel"; the ghost's class is absent
    Collection* civic = FindCollection(Key("car"), Key("civic"));
    ASSERT_NE(civic, nullptr);
    EXPECT_TRUE(civic->IsFromVault(cars));
    // The parent link crosses vaults: the child is from cars, the parent from db.
    EXPECT_EQ(civic->GetParent(), FindCollection(Key("car"), Key("base")));
    EXPECT_EQ(*static_cast<const int32_t*>(civic->GetAttributePointer(Key("speed"), 0)), 180);
    EXPECT_EQ(*static_cast<const int32_t*>(civic->GetAttributePointer(Key("tags"), 0)), 7); // from base
    EXPECT_EQ(*static_cast<const float*>(FindCollection(Key("wheel"), Key("alloy"))->GetAttributePointer(Key("radius"), 0)),
              0.33f);
    // Kind-4 slots: the database published by db, and 0 for a key it did not publish.
    auto* slot = static_cast<uint8_t*>(bin) + gPublishedSlot;
    Vault::Resolved r;
    // Lookup tells whether a fix-up was recorded for the address, and r.pointer says what it leads
    // to. That separates the second slot, recorded as null, from the third, which has no record.
    ASSERT_TRUE(cars->Lookup(slot, r));
    EXPECT_EQ(r.pointer, reinterpret_cast<uint8_t*>(database));
    ASSERT_TRUE(cars->Lookup(slot + 4, r));
    EXPECT_EQ(r.pointer, nullptr);
    EXPECT_EQ(cars->ResolveField(slot + 4), nullptr);
    // The record that came before any base record did nothing.
    EXPECT_FALSE(cars->Lookup(slot + 8, r));
    EXPECT_EQ(Get32(std::vector<uint8_t>(slot, slot + 12), 8), 0u);

    // The car data block is held while the vault is bound.
    EXPECT_EQ(GetMemoryFileUseCount("cars.bin"), 1);
    // Has to fail here; otherwise the data under the bound collections could be taken away.
    EXPECT_FALSE(UnregisterMemoryFile("cars.bin"));
    UnloadVault("cars");
    EXPECT_EQ(FindCollection(Key("car"), Key("civic")), nullptr);
    EXPECT_EQ(database->GetClass(Key("wheel")), nullptr);
    // Unloading the child's vault must leave the parent in place.
    EXPECT_NE(FindCollection(Key("car"), Key("base")), nullptr);
    EXPECT_EQ(FindVault("cars.vlt"), nullptr);
    // Asking for no extra room brings the table down to the collections still there: default, base
    // and sport make 3 slots, so the place of civic was given back.
    Database::Get()->GetClass(Key("car"))->ReserveCollections(0);
    EXPECT_EQ(Database::Get()->GetClass(Key("car"))->GetCollectionTable().GetNumSlots(), 3u);
}

TEST_F(VaultTest, UnbindingTheGlobalVaultDeletesTheDatabaseOnceItsClassesAreGone)
{
    Vault* db = LoadDb();
    ASSERT_NE(db, nullptr) << GetLastVaultError();
    // An instance keeps its collection (and class) past the unbinding.
    auto* holder = new Instance(FindCollection(Key("car"), Key("sport")), nullptr);
    db->Unbind(0);
    // The database outlives the unbinding because the held collection keeps its class, and the
    // class still belongs to the database.
    EXPECT_NE(Database::Get(), nullptr);
    EXPECT_EQ(holder->GetCollection()->GetKey(), Key("sport"));
    delete holder;
    // Deleting the instance only drops the last reference; the collection, its class and then the
    // database go away here.
    CollectGarbage();
    EXPECT_EQ(Database::Get(), nullptr);
    EXPECT_EQ(db->GetRefCount(), 1u); // only the loader's reference is left
    // Returns true because this was the last reference, so db must not be used after it.
    EXPECT_TRUE(db->Release());
    // This test ends the vault by hand, and TearDown skips it because FindVault no longer knows
    // it.
    EXPECT_TRUE(UnregisterMemoryFile("db.bin"));
    UnregisterVault("db.vlt");
}

// The start-up loads read "GLOBAL\ATTRIBUTES.BIN" and "GLOBAL\cars_vault.BIN" whole through the
// file layer: from the content root (whatever the letter case on the disk), or from "discu:".
class VaultFileTest : public VaultTest {
protected:
    void SetUp() override
    {
        VaultTest::SetUp();
        mRoot = testsupport::MakeTestFolder("attrib-vault");
        ASSERT_FALSE(mRoot.empty());
        // Maps the disk device to the test folder, so game paths such as "GLOBAL\ATTRIBUTES.BIN"
        // lead there.
        ASSERT_TRUE(zt::core::filesys::DiskDriver::Instance().SetRoot(mRoot.c_str()));
        ASSERT_TRUE(zt::core::filesystem::Manager::Get()->SetSearchPath("C:"));
    }
    void TearDown() override
    {
        // Outstanding reads and cached file handles may still refer to files in the folder, so
        // both are finished before it is removed.
        bWaitForReads(nullptr);
        bFlushHandleCache();
        zt::core::filesys::DiskDriver::Instance().SetRoot(nullptr);
        // Also takes away the "discu:" entry that the disc test adds, so later tests do not read
        // from it.
        zt::core::filesystem::Manager::Get()->SetSearchPath("C:");
        std::error_code ec;
        // The error_code form does not throw, so a failed removal does not keep the base TearDown
        // from running.
        std::filesystem::remove_all(mRoot, ec);
        VaultTest::TearDown();
    }
    // Uses forward slashes and host paths, past the game's file layer, so the letter case on the
    // disk is exactly the one given.
    void Write(const std::string& relative, const std::vector<uint8_t>& bytes)
    {
        const std::filesystem::path p = std::filesystem::path(mRoot) / relative;
        std::filesystem::create_directories(p.parent_path());
        std::FILE* f = std::fopen(p.c_str(), "wb");
        ASSERT_NE(f, nullptr);
        std::fwrite(bytes.data(), 1, bytes.size(), f);
        std::fclose(f);
    }
    // Loads both packs, checks what they hold, and unloads the car vault again.
    void LoadAndCheckBoth(const char* what)
    {
        // The global pack comes first; the car vault cannot bind without db.
        const bool global = LoadGlobalAttributes();
        ASSERT_TRUE(global) << what << ": " << GetLastVaultError();
        const bool cars = LoadCarsVault();
        ASSERT_TRUE(cars) << what << ": " << GetLastVaultError();
        EXPECT_EQ(GetGlobalVault(), FindVault("db.vlt")) << what;
        EXPECT_EQ(GetCarsVault(), FindVault("cars.vlt")) << what;
        EXPECT_TRUE(LoadCarsVault()) << what; // once only
        // The `.bin` blocks are copies: the pack buffers are gone.
        const Collection* civic = FindCollection(Key("car"), Key("civic"));
        ASSERT_NE(civic, nullptr) << what;
        EXPECT_EQ(*static_cast<const float*>(civic->GetAttributePointer(Key("mass"), 0)), 1100.0f) << what;
        EXPECT_EQ(*static_cast<const int32_t*>(civic->GetAttributePointer(Key("tags"), 0)), 7) << what; // from base
        EXPECT_FALSE(UnregisterMemoryFile("cars.bin")) << what;
        // Read before unloading, because the getter returns null once the vault is gone.
        void* carsData = GetCarsVaultData();
        UnloadVault("cars");
        // UnloadVault only removes the registration of the block; the memory is freed here, after
        // nothing refers to it.
        bFree(carsData);
        EXPECT_EQ(GetCarsVault(), nullptr) << what; // the record is gone, so is the global's reference
        EXPECT_EQ(GetCarsVaultData(), nullptr) << what;
        // The global data block stays with the program; the test unloads the vault like the others.
        UnloadVault("db");
        EXPECT_EQ(GetGlobalVault(), nullptr) << what;
    }

    std::string mRoot;
};

TEST_F(VaultFileTest, ThePacksLoadFromTheContentRootInAnyLetterCase)
{
    struct Case {
        const char* attributes;
        const char* cars;
    } cases[] = {
        {"GLOBAL/ATTRIBUTES.BIN", "GLOBAL/cars_vault.BIN"},
        {"global/attributes.bin", "global/CARS_VAULT.bin"},
    };
    for (const Case& c : cases) {
        // Removes both spellings, so on a case-sensitive disk the second case cannot find the
        // files of the first.
        for (const char* folder : {"GLOBAL", "global"})
            std::filesystem::remove_all(std::filesystem::path(mRoot) / folder);
        // A handle cached in the previous pass would still lead to a deleted file.
        bFlushHandleCache();
        // Here each pack holds a single vault, unlike mPack, which holds both.
        Write(c.attributes, nrtools::WriteVaultPack({{"db", mDbBlocks}}));
        Write(c.cars, nrtools::WriteVaultPack({{"cars", mCarsBlocks}}));
        LoadAndCheckBoth(c.attributes);
    }
}

TEST_F(VaultFileTest, ThePacksAreNotReadFromTheWorkingFolder)
{
    // The working folder holds the packs, the content root does not: nothing loads.
    const std::filesystem::path cwd = std::filesystem::current_path();
    // A second folder, separate from mRoot, which stays without packs in this test.
    const std::string elsewhere = testsupport::MakeTestFolder("attrib-cwd");
    ASSERT_FALSE(elsewhere.empty());
    std::filesystem::create_directories(std::filesystem::path(elsewhere) / "GLOBAL");
    {
        std::FILE* f = std::fopen((std::filesystem::path(elsewhere) / "GLOBAL" / "ATTRIBUTES.BIN").c_str(), "wb");
        ASSERT_NE(f, nullptr);
        // A valid pack, so a load that looked here would succeed and the test would notice.
        const std::vector<uint8_t> pack = nrtools::WriteVaultPack({{"db", mDbBlocks}});
        std::fwrite(pack.data(), 1, pack.size(), f);
        std::fclose(f);
    }
    // The working folder is process-wide, so it is changed for the one call only and put back
    // before any check, and before the folder is removed.
    std::filesystem::current_path(elsewhere);
    const bool loaded = LoadGlobalAttributes();
    std::filesystem::current_path(cwd);
    std::filesystem::remove_all(elsewhere);
    EXPECT_FALSE(loaded);
    EXPECT_NE(std::string(GetLastVaultError()).find("GLOBAL\\ATTRIBUTES.BIN cannot be read"), std::string::npos)
        << GetLastVaultError();
    // A pack that cannot be read must not leave an empty database behind.
    EXPECT_EQ(Database::Get(), nullptr);
}

TEST_F(VaultFileTest, ThePacksLoadFromTheDiscDevice)
{
    // The disc's copies come first; loose files of the same names are damaged.
    const nrtools::DiscImage disc =
        nrtools::WriteDisc({{"GLOBAL\\ATTRIBUTES.BIN", nrtools::WriteVaultPack({{"db", mDbBlocks}}), 0},
                            {"GLOBAL\\cars_vault.BIN", nrtools::WriteVaultPack({{"cars", mCarsBlocks}}), 1}},
                           {"ZZDATA0.BIN", "ZZDATA1.BIN"});
    // Directory, name list and archives go into one folder, the one from which the device is set
    // up.
    Write("SKD/ZDIR.BIN", disc.directory);
    Write("SKD/NAMES.HOO", std::vector<uint8_t>(disc.names.begin(), disc.names.end()));
    for (const nrtools::DiscArchive& a : disc.archives)
        if (!a.name.empty())
            Write("SKD/" + a.name, a.bytes);
    // Bytes that are no pack: if the loader took the loose files instead of the disc's copies,
    // LoadAndCheckBoth would fail.
    Write("GLOBAL/ATTRIBUTES.BIN", std::vector<uint8_t>(64, 0xEE));
    Write("GLOBAL/cars_vault.BIN", std::vector<uint8_t>(64, 0xEE));
    // The device is made once per process; a later run loads the new directory into it.
    if (DisculatorDriver* d = GetDisculatorDriver()) {
        ASSERT_TRUE(d->LoadDirectory("SKD\\ZDIR.BIN", "SKD\\"));
        // Needed here because SetUp set the search path back to "C:" alone.
        ASSERT_TRUE(zt::core::filesystem::Manager::Get()->AddSearchPath("discu:", true));
    } else {
        ASSERT_NE(StartDiscDevice(), nullptr);
    }
    LoadAndCheckBoth("discu:");
}

// Reference counts of the collections of a class, by collection key.
std::map<uint32_t, uint32_t> CollectionCounts(const char* className)
{
    std::map<uint32_t, uint32_t> counts;
    // Without a database or class the result is an empty map: cls stays null, the loop starts with
    // key 0 and its body does not run.
    const Class* cls = Database::Get() ? Database::Get()->GetClass(Key(className)) : nullptr;
    for (uint32_t k = cls ? cls->GetFirstCollection() : 0; k; k = cls->GetNextCollection(k))
        counts[k] = cls->GetCollection(k)->GetRefCount();
    return counts;
}

TEST_F(VaultTest, ADamagedReferenceCacheWordInVaultDataNeverReachesACollection)
{
    ASSERT_NE(LoadDb(), nullptr) << GetLastVaultError();
    // The baseline to which every case below has to return after its unload.
    const std::map<uint32_t, uint32_t> before = CollectionCounts("car");
    // Cache words that name live collections of the database: another one than the keys name,
    // and the very one they name (which the data never took a reference on); 1 is the first handle.
    const struct Case {
        const char* what;
        // Stored as the third word of the reference. The handles are taken once before the loop
        // and stay valid because db remains loaded.
        uint32_t word;
    } cases[] = {
        {"1", 1},
        {"handle of base", FindCollection(Key("car"), Key("base"))->GetHandle()},
        {"handle of sport", FindCollection(Key("car"), Key("sport"))->GetHandle()},
        {"handle of default", FindCollection(Key("car"), Key("default"))->GetHandle()},
    };
    for (const Case& c : cases) {
        // A collection whose reference names car/default, its cache word damaged.
        VaultWriter w("dmg");
        // The new collection has no parent, so the only reference it can add to default is the one
        // taken by rival.
        const auto layout = CarLayout(1500.0f, {});
        const uint32_t layoutAt = w.AddData(layout.data(), layout.size());
        const uint32_t ref[3] = {Key("car"), Key("default"), c.word};
        const uint32_t refAt = w.AddData(ref, sizeof(ref));
        w.AddCollection({Key("damaged"), Key("car"), 0, 0, 0, true, layoutAt,
                         {{Key("rival"), refAt, Key("Attrib::RefSpec"), 0}}});
        // Declared inside the loop, but it outlives the vault, which is unloaded before the pass
        // ends.
        std::vector<uint8_t> pack = nrtools::WriteVaultPack({{"dmg", w.Build()}});
        ASSERT_NE(LoadVaultPack(pack.data(), pack.size(), "dmg", nullptr, 0, 0, false), nullptr)
            << c.what << ": " << GetLastVaultError();
        const Collection* damaged = FindCollection(Key("car"), Key("damaged"));
        ASSERT_NE(damaged, nullptr) << c.what;
        auto* rival = static_cast<RefSpec*>(damaged->GetAttributePointer(Key("rival"), 0));
        ASSERT_NE(rival, nullptr) << c.what;
        // Even a word that names the right collection must not count as a cache: no reference was
        // taken for it, and releasing it later would drop one that belongs to someone else.
        EXPECT_EQ(rival->GetCached(), nullptr) << c.what;
        // It resolves by its keys and takes its own reference.
        Collection* dflt = FindCollection(Key("car"), Key("default"));
        EXPECT_EQ(rival->GetCollection(), dflt) << c.what;
        // Exactly one more than before: the stored word added nothing, and resolving by keys added
        // one.
        EXPECT_EQ(dflt->GetRefCount(), before.at(Key("default")) + 1) << c.what;
        // Unloading cleans every reference (releasing only what was taken) and collects garbage:
        // the database's collections are all there with the counts they had.
        UnloadVault("dmg");
        // Compares all counts, not only default's, since base and sport were named by damaged
        // words too.
        EXPECT_EQ(CollectionCounts("car"), before) << c.what;
    }
}

// Follows default's count through the test: resolving makes it +1, resolving again after the
// overwrite +2, Clean takes it to +1 and the manual release to 0. The count of base must not move
// at any step.
TEST_F(VaultTest, ACachedHandleCountsOnlyForALiveCollectionWithTheReferencesKeys)
{
    ASSERT_NE(LoadDb(), nullptr) << GetLastVaultError();
    Collection* dflt = FindCollection(Key("car"), Key("default"));
    Collection* base = FindCollection(Key("car"), Key("base"));
    const std::map<uint32_t, uint32_t> before = CollectionCounts("car");
    {
        RefSpec ref(Key("car"), Key("default"));
        // Fills the cache word and takes the first reference, the one that the overwrite below
        // makes the object forget.
        ASSERT_EQ(ref.GetCollection(), dflt);
        // The cache word is overwritten in memory with the handle of another live collection.
        const uint32_t other = base->GetHandle();
        // The cache word follows the two 32-bit keys, at byte 8.
        std::memcpy(reinterpret_cast<uint8_t*>(&ref) + 8, &other, 4);
        // The handle is valid and its collection alive, but it is car/base and the keys say
        // car/default.
        EXPECT_EQ(ref.GetCached(), nullptr);
        EXPECT_EQ(ref.GetCollection(), dflt); // by the keys, with a new reference
        EXPECT_EQ(base->GetRefCount(), before.at(Key("base")));
        // Releases the reference of the second resolution, the only one the cache word still
        // stands for.
        ref.Clean();
        EXPECT_EQ(base->GetRefCount(), before.at(Key("base")));
        dflt->Release(); // the reference whose word was overwritten
        // A word naming a collection of another class is no cache either.
        RefSpec wheel(Key("wheel"), Key("default"));
        const uint32_t word = dflt->GetHandle();
        std::memcpy(reinterpret_cast<uint8_t*>(&wheel) + 8, &word, 4);
        // Here the class key differs, not only the collection key. When the object is destroyed,
        // default's count has to stay as it is.
        EXPECT_EQ(wheel.GetCached(), nullptr);
        EXPECT_EQ(wheel.GetCollection(), nullptr); // no such class
    }
    // Runs after the inner block, so the destructors of both references have taken effect.
    CollectGarbage();
    EXPECT_EQ(CollectionCounts("car"), before);
}

TEST_F(VaultTest, StaticDataIsCopiedIntoTheProgramsBlockUpToItsSize)
{
    ASSERT_NE(LoadDb(), nullptr) << GetLastVaultError();
    // Stands for a block owned by the program: 4 bytes, half of the static data that the vault
    // brings.
    alignas(16) static uint8_t tuningBlock[4];
    alignas(16) static uint8_t otherBlock[8];
    // The block is static and would keep the 42 of an earlier run of this test in the same
    // process.
    std::memset(tuningBlock, 0, sizeof(tuningBlock));
    // Three entries laid out as an implicit tree: the middle key at the root.
    StaticBlockEntry entries[3] = {{Key("tuning"), tuningBlock, 4}, {Key("other"), otherBlock, 8},
                                   {Key("tuning") + 1, otherBlock, 8}};
    std::sort(entries, entries + 3, [](const auto& a, const auto& b) { return a.classKey < b.classKey; });
    // In level order the root comes first, then the smaller and the larger key; after sorting
    // these are entries 1, 0 and 2.
    StaticBlockEntry tree[3] = {entries[1], entries[0], entries[2]};
    SetStaticBlockTable(tree, 3);
    EXPECT_EQ(FindStaticBlock(Key("tuning"))->block, tuningBlock);
    EXPECT_EQ(FindStaticBlock(Key("other"))->block, otherBlock);
    // A key that is not in the table gives null instead of the nearest entry.
    EXPECT_EQ(FindStaticBlock(Key("none")), nullptr);

    VaultWriter w("tune");
    nrtools::VaultClass tuning;
    tuning.key = Key("tuning");
    const int32_t values[2] = {42, 7};
    // 8 bytes of data for a 4-byte block: 42 is copied and 7 is dropped.
    tuning.staticData.assign(reinterpret_cast<const uint8_t*>(values), reinterpret_cast<const uint8_t*>(values) + 8);
    tuning.definitions = {{Key("limit"), Key("int32_t"), 0, 4, 0, 0x10}};
    w.AddClass(tuning);
    // The node flag 0x20 makes the second word an offset into the class's static block, here 0,
    // where 42 lies.
    w.AddCollection({Key("t1"), Key("tuning"), 0, 0, 0, false, 0, {{Key("limit"), 0, Key("int32_t"), 0x20}}});
    const auto pack = nrtools::WriteVaultPack({{"tune", w.Build()}});
    std::vector<uint8_t> bytes = pack;
    Vault* v = LoadVaultPack(bytes.data(), bytes.size(), "tune", nullptr, 0, 0, false);
    ASSERT_NE(v, nullptr) << GetLastVaultError();
    // The class points to the program's block, not to the copy of the data in the vault.
    EXPECT_EQ(Database::Get()->GetClass(Key("tuning"))->GetStaticData(), tuningBlock);
    EXPECT_EQ(*static_cast<const int32_t*>(FindCollection(Key("tuning"), Key("t1"))->GetAttributePointer(Key("limit"), 0)),
              42);
    UnloadVault("tune");

    // A static node past the 4-byte block is refused.
    VaultWriter bad("tune");
    bad.AddClass(tuning);
    // Offset 4 plus 4 bytes ends at 8. That would fit the vault's own static data but not the
    // program's block, whose size is the limit.
    bad.AddCollection({Key("t2"), Key("tuning"), 0, 0, 0, false, 0, {{Key("limit"), 4, Key("int32_t"), 0x20}}});
    bytes = nrtools::WriteVaultPack({{"tune", bad.Build()}});
    EXPECT_EQ(LoadVaultPack(bytes.data(), bytes.size(), "tune", nullptr, 0, 0, false), nullptr);
    EXPECT_NE(std::string(GetLastVaultError()).find("static block"), std::string::npos) << GetLastVaultError();
    // The class was exported by the same vault, so it has to go when the collection is refused.
    EXPECT_EQ(Database::Get()->GetClass(Key("tuning")), nullptr);
    // The table is a local array, so it is detached before the test returns.
    SetStaticBlockTable(nullptr, 0);
}

// ---------------------------------------------------------------- malformed vaults

struct Corruption {
    const char* what;
    // Edits private copies of the two blocks and may also shorten them.
    std::function<void(std::vector<uint8_t>& vlt, std::vector<uint8_t>& bin)> apply;
    // An empty string matches any message; the loop still requires the message itself not to be
    // empty.
    const char* error; // a part of the expected message
};

class VaultCorruptionTest : public VaultTest {};

TEST_F(VaultCorruptionTest, MalformedCarVaultsFailCleanly)
{
    ASSERT_NE(LoadDb(), nullptr) << GetLastVaultError();
    // The offsets below are measured on this intact vault. They hold in every case because each
    // one starts from a new copy.
    const VaultBlocks good = BuildCars();
    const size_t depn = ChunkBody(good.vlt, kVaultChunkDepN);
    const size_t expn = ChunkBody(good.vlt, kVaultChunkExpN);
    const size_t ptrn = ChunkBody(good.vlt, kVaultChunkPtrN);
    // Exports keep the order in which BuildCars added them: wheel is 0, alloy 1 and civic 2.
    const size_t wheelClass = ExportAt(good.vlt, 0);
    const size_t civic = ExportAt(good.vlt, 2);
    // Records of the PtrN chunk: 4 leading ones, the base record, then one per slot.
    const size_t firstSlotRecord = ptrn + 12 * 5;
    // The offsets used below: after the 4-byte count, dependency keys are 4 bytes each, so + 4 + 4
    // is the data block and + 4 + 8 is db. Export records take 16 bytes, with the size at 8 and
    // the offset at 12. A collection record has its parent at 8, table slots at 12, node count at
    // 20, layout offset at 28, type keys from 32 and, with one type, nodes from 36. A node's type
    // index is at 8 and its flags at 10.
    const std::vector<Corruption> cases = {
        {"truncated in a chunk header", [](auto& v, auto&) { v.resize(v.size() - 4); }, "chunk"},
        {"truncated inside the export data", [&](auto& v, auto&) { v.resize(civic + 8); }, "chunk"},
        {"chunk size past the block", [](auto& v, auto&) { Put32(v, 4, 0x7FFFFFF0); }, "has size 2147483632"},
        {"chunk size below its header", [](auto& v, auto&) { Put32(v, 4, 4); }, "has size 4"},
        {"dependency count past its chunk", [&](auto& v, auto&) { Put32(v, depn, 0x40000000); }, "dependency chunk"},
        {"no dependencies", [&](auto& v, auto&) { Put32(v, depn, 0); }, "dependency chunk"},
        {"export count past its chunk", [&](auto& v, auto&) { Put32(v, expn, 1000); }, "export chunk"},
        {"export data past the block", [&](auto& v, auto&) { Put32(v, expn + 4 + 12, 0xFFFFFF00); }, "past the block"},
        {"export size past the block", [&](auto& v, auto&) { Put32(v, expn + 4 + 8, 0x10000000); }, "past the block"},
        {"fix-up slot past its block", [&](auto& v, auto&) { Put32(v, firstSlotRecord, 0x00100000); }, "slot at"},
        {"fix-up pointer past the data", [&](auto& v, auto&) { Put32(v, firstSlotRecord + 8, 0x00100000); }, "pointer"},
        {"fix-up of an unknown dependency", [&](auto& v, auto&) { v[firstSlotRecord + 6] = 9; }, "names dependency"},
        {"missing data dependency", [&](auto& v, auto&) { Put32(v, depn + 4 + 4, Key("elsewhere.bin")); }, "missing"},
        {"missing vault dependency", [&](auto& v, auto&) { Put32(v, depn + 4 + 8, Key("gone.vlt")); }, "not a loaded vault"},
        {"class definitions past the data",
         [&](auto& v, auto&) { v[wheelClass + 8] = 0xFF; v[wheelClass + 9] = 0x7F; }, "class definitions"},
        {"collection nodes past its record", [&](auto& v, auto&) { Put32(v, civic + 20, 5000); }, "do not fit"},
        {"collection node of an unknown type", [&](auto& v, auto&) { v[civic + 32 + 4 + 8] = 3; }, "names type"},
        {"collection node that owns vault data", [&](auto& v, auto&) { v[civic + 32 + 4 + 10] |= 0x01; }, "own"},
        {"collection table too large", [&](auto& v, auto&) { Put32(v, civic + 12, 0x00100000); }, "slots"},
        {"collection with a missing parent", [&](auto& v, auto&) { Put32(v, civic + 8, Key("nobody")); }, "parent"},
        {"layout array count above capacity",
         [&](auto&, auto& b) { b[Get32(good.vlt, civic + 28) + 8 + 2] = 9; }, "array count"},
        {"layout array capacity past the layout",
         [&](auto&, auto& b) { b[Get32(good.vlt, civic + 28) + 8] = 40; }, "array elements"},
        {"layout array elements smaller than their type",
         [&](auto&, auto& b) { b[Get32(good.vlt, civic + 28) + 8 + 4] = 2; }, "elements of 2 bytes"},
        {"inline node of a type wider than 4 bytes", [&](auto& v, auto&) { Put32(v, civic + 32, Key("Big")); }, "inline"},
        {"data block too short for a layout", [&](auto&, auto& b) { b.resize(Get32(good.vlt, civic + 28) + 16); }, ""},
    };
    // Pending garbage would otherwise be counted in the memory baseline and make later comparisons
    // differ.
    CollectGarbage();
    const int64_t memoryBefore = GetTrackedMemory();
    const uint32_t classesBefore = Database::Get()->GetNumClasses();
    const uint32_t carsBefore = Database::Get()->GetClass(Key("car"))->GetNumCollections();
    // A failed load may already have taken a reference on db as its dependency; it has to give it
    // back.
    const uint32_t dbRefs = FindVault("db.vlt")->GetRefCount();
    for (const Corruption& c : cases) {
        std::vector<uint8_t> vlt = good.vlt, bin = good.bin;
        c.apply(vlt, bin);
        // LoadVault takes only the description block and finds the data block by its registered
        // name, so that has to be there first.
        ASSERT_TRUE(RegisterMemoryFile("cars.bin", bin.data(), uint32_t(bin.size())));
        Vault* v = LoadVault("cars.vlt", vlt.data(), uint32_t(vlt.size()), nullptr);
        EXPECT_EQ(v, nullptr) << c.what;
        EXPECT_NE(std::string(GetLastVaultError()), "") << c.what;
        EXPECT_NE(std::string(GetLastVaultError()).find(c.error), std::string::npos)
            << c.what << ": " << GetLastVaultError();
        // Nothing stays behind.
        CollectGarbage();
        EXPECT_EQ(FindVault("cars.vlt"), nullptr) << c.what;
        EXPECT_EQ(GetMemoryFileUseCount("cars.vlt"), -1) << c.what;
        // Success shows two things: the block is still registered, as the loader leaves that to
        // its caller, and the failed vault no longer uses it.
        EXPECT_TRUE(UnregisterMemoryFile("cars.bin")) << c.what;
        EXPECT_EQ(Database::Get()->GetNumClasses(), classesBefore) << c.what;
        EXPECT_EQ(Database::Get()->GetClass(Key("car"))->GetNumCollections(), carsBefore) << c.what;
        EXPECT_EQ(FindVault("db.vlt")->GetRefCount(), dbRefs) << c.what;
        // Equality, not an upper bound: freeing too much would show as well as a leak.
        EXPECT_EQ(GetTrackedMemory(), memoryBefore) << c.what;
        // Reached only when a damaged vault was accepted; without the unload the following cases
        // would fail as well.
        if (v)
            UnloadVault("cars");
    }
}

TEST_F(VaultCorruptionTest, RandomlyDamagedVaultsLoadOrFailWithoutLeftovers)
{
    ASSERT_NE(LoadDb(), nullptr) << GetLastVaultError();
    const VaultBlocks good = BuildCars();
    CollectGarbage();
    const int64_t memoryBefore = GetTrackedMemory();
    const uint32_t carsBefore = Database::Get()->GetClass(Key("car"))->GetNumCollections();
    // A fixed seed gives the same sequence on every run, so a reported round can be repeated.
    std::mt19937 rng(20261217);
    int failed = 0;
    for (int round = 0; round < 400; ++round) {
        std::vector<uint8_t> vlt = good.vlt, bin = good.bin;
        const int edits = 1 + int(rng() % 4);
        for (int e = 0; e < edits; ++e) {
            // Three edits in four hit the description block, where the structure is; the rest hit
            // the data.
            std::vector<uint8_t>& target = rng() % 4 ? vlt : bin;
            // An earlier edit may have cut the block to nothing, and the modulo below needs a size
            // above 0.
            if (target.empty())
                continue;
            const size_t at = rng() % target.size();
            // Either a new byte value, a single flipped bit, or a cut at the chosen offset.
            switch (rng() % 3) {
            case 0: target[at] = uint8_t(rng()); break;
            case 1: target[at] ^= uint8_t(1u << (rng() % 8)); break;
            default: target.resize(at); break;
            }
        }
        ASSERT_TRUE(RegisterMemoryFile("cars.bin", bin.data(), uint32_t(bin.size())));
        Vault* v = LoadVault("cars.vlt", vlt.data(), uint32_t(vlt.size()), nullptr);
        // Both outcomes are accepted, since some edits hit bytes that do not matter. What is
        // checked is that reading works after a load and that nothing remains after either.
        if (v) {
            ReadEveryAttribute(); // whatever bound reads within its blocks
            UnloadVault("cars");
        } else {
            ++failed;
            // Needed in this branch only, as UnloadVault removes the data block itself.
            EXPECT_TRUE(UnregisterMemoryFile("cars.bin")) << round;
        }
        CollectGarbage();
        // ASSERT stops at the first bad round, because leftovers would make all later rounds fail
        // too.
        ASSERT_EQ(FindVault("cars.vlt"), nullptr) << round;
        ASSERT_EQ(Database::Get()->GetClass(Key("car"))->GetNumCollections(), carsBefore) << round;
        ASSERT_EQ(GetTrackedMemory(), memoryBefore) << round;
    }
    // Makes sure the damage does its work: if most edits had no effect, the loop would pass
    // without testing the failure paths.
    EXPECT_GT(failed, 100);
}

TEST_F(VaultCorruptionTest, RandomlyDamagedGlobalVaultsLoadOrFailWithoutLeftovers)
{
    const VaultBlocks good = BuildDb();
    // No vault is loaded yet, so this baseline also covers the database, which every round creates
    // anew or fails to create.
    const int64_t memoryBefore = GetTrackedMemory();
    std::mt19937 rng(4242);
    int failed = 0;
    for (int round = 0; round < 300; ++round) {
        std::vector<uint8_t> vlt = good.vlt, bin = good.bin;
        const int edits = 1 + int(rng() % 3);
        for (int e = 0; e < edits; ++e) {
            std::vector<uint8_t>& target = rng() % 3 ? vlt : bin;
            if (target.empty())
                continue;
            const size_t at = rng() % target.size();
            // Three edits in four write a random byte, the fourth cuts the block at the offset.
            if (rng() % 4)
                target[at] = uint8_t(rng());
            else
                target.resize(at);
        }
        ASSERT_TRUE(RegisterMemoryFile("db.bin", bin.data(), uint32_t(bin.size())));
        Vault* v = LoadVault("db.vlt", vlt.data(), uint32_t(vlt.size()), nullptr);
        if (v) {
            ReadEveryAttribute();
            UnloadVault("db");
        } else {
            ++failed;
            EXPECT_TRUE(UnregisterMemoryFile("db.bin")) << round;
        }
        CollectGarbage();
        // Unlike in the test above, the database itself comes from the damaged vault, so it must
        // be gone after each round, loaded or not.
        ASSERT_EQ(Database::Get(), nullptr) << round;
        ASSERT_EQ(FindVault("db.vlt"), nullptr) << round;
        ASSERT_EQ(GetTrackedMemory(), memoryBefore) << round;
    }
    EXPECT_GT(failed, 50);
}

TEST_F(VaultCorruptionTest, MalformedPacksAreRefused)
{
    std::vector<uint8_t> pack = mPack;
    struct Case {
        const char* what;
        std::function<void(std::vector<uint8_t>&)> apply;
    } cases[] = {
        {"entry count past the file", [](auto& p) { Put32(p, 4, 0x10000000); }},
        {"name area past the file", [](auto& p) { Put32(p, 8, 0x7FFFFFFF); }},
        {"name offset past the file", [](auto& p) { Put32(p, 16, 0x7FFFFFFF); }},
        {"block past the file", [](auto& p) { Put32(p, 16 + 4, 0x7FFFFFFF); }},
        {"truncated header", [](auto& p) { p.resize(12); }},
    };
    for (const Case& c : cases) {
        // A new copy per case, so each malformed pack has a single fault.
        std::vector<uint8_t> bad = pack;
        c.apply(bad);
        // The result -2 means a malformed pack and -1 a well-formed pack without that name;
        // otherwise it is the entry's index, 1 for cars.
        EXPECT_EQ(FindVaultPackEntry(bad.data(), bad.size(), "db", nullptr), -2) << c.what;
        EXPECT_EQ(LoadVaultPack(bad.data(), bad.size(), "db", nullptr, 0, 0, false), nullptr) << c.what;
        // The pack is rejected before any of its blocks is registered.
        EXPECT_EQ(GetMemoryFileUseCount("db.bin"), -1) << c.what;
    }
    EXPECT_EQ(FindVaultPackEntry(pack.data(), pack.size(), "nothing", nullptr), -1);
    EXPECT_EQ(LoadVaultPack(pack.data(), pack.size(), "nothing", nullptr, 0, 0, false), nullptr);
    EXPECT_EQ(FindVaultPackEntry(pack.data(), pack.size(), "cars", nullptr), 1);
}

TEST_F(VaultCorruptionTest, EachLoadReportsItsOwnErrorNotAnEarlierOne)
{
    std::vector<uint8_t> malformed = mPack;
    // Overwrites the entry count with one that the file cannot hold.
    Put32(malformed, 4, 0x10000000);
    struct Case {
        const char* what;
        // A function, so that the load runs inside the loop, after the failure planted there, and
        // not while the table is built.
        std::function<bool()> load; // true when the load succeeded
        const char* error;          // a part of the expected message; "" for none
    } cases[] = {
        {"malformed pack",
         [&] { return LoadVaultPack(malformed.data(), malformed.size(), "db", nullptr, 0, 0, false) != nullptr; },
         "vault pack is malformed"},
        {"no such vault in the pack",
         [&] { return LoadVaultPack(mPack.data(), mPack.size(), "nothing", nullptr, 0, 0, false) != nullptr; },
         "holds no vault named nothing"},
        {"pack file missing", [] { return LoadGlobalAttributes(); }, "ATTRIBUTES.BIN cannot be read"},
        {"a load that succeeds", [&] { return LoadDb() != nullptr; }, ""},
        {"the same vault again", [&] { return LoadDb() != nullptr; }, ""},
    };
    // The order of the cases matters: the last one needs the vault that the one before it loaded.
    // That call returns the existing vault and must still clear the message.
    for (const Case& c : cases) {
        // A failure of another vault comes first.
        uint8_t garbage[4] = {1, 2, 3, 4};
        // 4 bytes are fewer than the 8 of a chunk header, so this load fails with a message that
        // none of the cases expects.
        EXPECT_EQ(LoadVault("other.vlt", garbage, sizeof garbage, nullptr), nullptr);
        // Confirms that the earlier message is in place; without it the checks below would prove
        // nothing.
        ASSERT_NE(std::string(GetLastVaultError()).find("chunk header"), std::string::npos) << GetLastVaultError();
        const bool loaded = c.load();
        // An empty error text stands for a load that must succeed, any other for one that must
        // fail.
        EXPECT_EQ(loaded, *c.error == 0) << c.what;
        if (*c.error)
            EXPECT_NE(std::string(GetLastVaultError()).find(c.error), std::string::npos)
                << c.what << ": " << GetLastVaultError();
        else
            EXPECT_STREQ(GetLastVaultError(), "") << c.what;
    }
}

} // namespace
