// The car part database: its chunks as the writer makes them, the car types, the slot tables and
// templates, part attributes and every naming rule.
#include "formats/CarPartDatabaseWriter.h"
#include "game/core/UCrc32.h"
#include "game/core/chunk/bChunk.h"
#include "game/core/string/bStringHash.h"
#include "game/render/cars/CarPartDatabase.h"
#include "game/render/cars/CarSlotNames.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace {

using nrtools::CarPartPackWriter;

// A chunk stream in 16-byte aligned memory, loaded chunk by chunk and unloaded in reverse.
class LoadedStream {
public:
    // The chunk addresses are collected over the whole stream before the first one is loaded. Null
    // chunks are only padding, so they are stepped over and never reach the loader.
    explicit LoadedStream(const std::vector<uint8_t>& bytes) : mSize(bytes.size())
    {
        // aligned_alloc wants a size that is a multiple of the alignment, so the length is rounded
        // up to 16. The extra 16 bytes keep the request above zero for an empty stream: 20 bytes
        // give 32 + 16 = 48.
        mMem.reset(static_cast<uint8_t*>(std::aligned_alloc(16, (bytes.size() + 15) / 16 * 16 + 16)));
        std::memcpy(mMem.get(), bytes.data(), bytes.size());
        for (size_t at = 0; at < mSize; at += bChunkStep(mMem.get(), mSize, at))
            if (bChunk::At(mMem.get() + at)->GetID() != BCHUNK_NULL)
                mChunks.push_back(bChunk::At(mMem.get() + at));
        for (bChunk* c : mChunks)
            EXPECT_EQ(CarPartDatabase::LoadChunk(c), 1);
    }
    // The members are destroyed after this body has run, so the database lets go of the chunks
    // before their memory is freed. After an explicit Unload the list is empty and this call does
    // nothing.
    ~LoadedStream() { Unload(); }
    void Unload()
    {
        // The last chunk loaded goes first, so a chunk is still in place while those loaded after
        // it are taken out.
        for (auto it = mChunks.rbegin(); it != mChunks.rend(); ++it)
            EXPECT_EQ(CarPartDatabase::UnloadChunk(*it), 1);
        mChunks.clear();
    }

private:
    // Memory from aligned_alloc has to go back through std::free; the default deleter would use
    // delete on it.
    struct Free {
        void operator()(uint8_t* p) const { std::free(p); }
    };
    std::unique_ptr<uint8_t, Free> mMem;
    size_t mSize;
    // These point into mMem, so they are good only while this object lives.
    std::vector<bChunk*> mChunks;
};

// The database is one static state shared by the whole test program. It is reset on both sides so
// that neither an earlier test nor a failed one leaves chunks behind for the next.
class CarPartDatabaseTest : public ::testing::Test {
protected:
    void SetUp() override { CarPartDatabase::Reset(); }
    void TearDown() override { CarPartDatabase::Reset(); }
};

TEST_F(CarPartDatabaseTest, CarTypeRecordsRoundTripAndAreFoundByKeyAndId)
{
    nrtools::ChunkWriter w;
    w.Chunk(0, std::vector<uint8_t>(4, 0)); // puts the car types off a 16-byte boundary
    // The fourth field is the key. Where it is 0 the record is found under the hash of its name,
    // as with "default"; "keyed" gives 0x1234 and is found under that instead.
    nrtools::WriteCarTypeChunk(w, {{"ptn_901_tur_06", "ptn_901", "CARS\\PTN_901\\GEOMETRY.BIN", 0, 7, 2, 1},
                                   {"default", "default_base", "", 0, 1, 0, 0},
                                   {"keyed", "", "", 0x1234, 9, 1, 0}});
    LoadedStream stream(w.Take());
    ASSERT_EQ(CarPartDatabase::CarTypes().size(), 3u);
    const CarTypeRecord* t = CarPartDatabase::FindCarTypeInfo(bStringHash("ptn_901_tur_06"));
    ASSERT_NE(t, nullptr);
    EXPECT_STREQ(t->name, "ptn_901_tur_06");
    EXPECT_STREQ(t->baseName, "ptn_901");
    EXPECT_STREQ(t->geometryFile, "CARS\\PTN_901\\GEOMETRY.BIN");
    EXPECT_EQ(t->id, 7);
    EXPECT_EQ(t->typeClass, 2);
    EXPECT_EQ(t->variantFlag, 1);
    EXPECT_EQ(CarPartDatabase::GetCarTypeFromHash(bStringHash("default")), 1);
    EXPECT_EQ(CarPartDatabase::GetCarTypeFromHash(0x1234), 9);
    // An unknown key gives type 0, the same number that FindCarTypeById below refuses, so 0 can
    // stand for no car type.
    EXPECT_EQ(CarPartDatabase::GetCarTypeFromHash(bStringHash("unknown")), 0);
    EXPECT_EQ(CarPartDatabase::FindCarTypeById(9), CarPartDatabase::FindCarTypeInfo(0x1234));
    EXPECT_EQ(CarPartDatabase::FindCarTypeById(0), nullptr);
    EXPECT_EQ(CarPartDatabase::GetCarTypeBaseNameHash(bStringHash("default")), bStringHash("default_base"));
    EXPECT_EQ(CarPartDatabase::GetCarTypeBaseNameHash(0), 0u);
    EXPECT_EQ(CarPartDatabase::GetCarTypeBaseNameHash(bStringHash("unknown")), 0u);
    stream.Unload();
    EXPECT_TRUE(CarPartDatabase::CarTypes().empty());
    EXPECT_EQ(CarPartDatabase::GetCarTypeFromHash(bStringHash("default")), 0);
}

// The name is cut from 40 to 32 characters and the base name from 20 to 16. Both are compared
// through std::string, which reads up to the first zero, so a cut name must still be terminated
// right after its last character.
TEST_F(CarPartDatabaseTest, ALongNameFieldIsCutAtItsSlot)
{
    nrtools::ChunkWriter w;
    nrtools::WriteCarTypeChunk(w, {{std::string(40, 'n'), std::string(20, 'b'), "", 5, 3, 0, 0}});
    LoadedStream stream(w.Take());
    const CarTypeRecord* t = CarPartDatabase::FindCarTypeInfo(5);
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(std::string(t->name), std::string(32, 'n'));
    EXPECT_EQ(std::string(t->baseName), std::string(16, 'b'));
}

TEST(CarSlotNames, SlotsAndNamesAnswerBothWays)
{
    InitCarSlotNameKeys();
    const struct {
        int slot;
        const char* name;
    } cases[] = {{0, "BADGING_BUMPER_SET_FRONT"}, {8, "BODY"},         {66, "DRIVER"},      {78, "HOOD"},
                 {95, "WHEEL_FRONT"},             {96, "WHEEL_REAR"},  {102, "WINDOW_REAR_RIGHT"},
                 {108, "LIVERY"},                 {111, "TIRE_FRONT"}, {113, "TIRE_REAR"}, {114, "VECTORVINYL"}};
    for (const auto& c : cases) {
        EXPECT_STREQ(GetCarSlotName(c.slot), c.name) << c.slot;
        EXPECT_EQ(FindCarSlotByName(c.name), c.slot) << c.name;
        EXPECT_EQ(FindCarSlotByKey(UCrc32::HashString(c.name)), c.slot) << c.name;
    }
    // The round trip over the whole range also proves the names unique: if two slots shared a
    // name, the search could give back only one of them and the other slot would fail here.
    for (int slot = 0; slot < kNumCarSlots; ++slot)
        EXPECT_EQ(FindCarSlotByName(GetCarSlotName(slot)), slot);
    EXPECT_EQ(GetCarSlotName(115), nullptr);
    EXPECT_EQ(GetCarSlotName(-1), nullptr);
    // The search respects case, so "body" does not find the slot named "BODY".
    EXPECT_EQ(FindCarSlotByName("body"), -1);
    EXPECT_EQ(FindCarSlotByName("NOT_A_SLOT"), -1);
    EXPECT_EQ(FindCarSlotByName(nullptr), -1);
    EXPECT_EQ(FindCarSlotByKey(UCrc32::HashString("NOT_A_SLOT")), -1);
    for (int slot : {78, 91, 95, 96})
        EXPECT_TRUE(IsKeepablePartSlot(slot));
    EXPECT_FALSE(IsKeepablePartSlot(8));
}

// A pack with one car type key and the parts the naming tests use.
struct NamingPack {
    CarPartPackWriter pack;
    // What AddString returned for each text. Attributes refer to a text by this value, either
    // directly or packed two at a time by CarPartPackWriter::Pair.
    uint32_t body, a, letters, tire, kit;
    static uint32_t CarKey() { return bStringHash("CARX"); }
    NamingPack()
    {
        body = pack.AddString("BODY");
        a = pack.AddString("A");
        letters = pack.AddString("ABCDE");
        tire = pack.AddString("TIRE");
        kit = pack.AddString("KIT05");
        // The parts use key 1, CARX. The filler at index 0 makes a reader that ignores the index
        // and takes the first key fail.
        pack.SetCarTypeKeys({0x11111111, CarKey()});
    }
    // The result is the position of the list among the pack's list words, and it goes into the
    // part's third field. The value 0xFFFF there means that the part has no list.
    uint16_t List(const std::vector<std::pair<uint32_t, uint32_t>>& attributes)
    {
        return pack.AddAttributeList(attributes);
    }
    void Part(uint16_t list) { pack.AddPart({1, 1, list, 0, 0, 0, 0}); }
};

// The caller has to hold the result for as long as it reads parts, because destroying it unloads
// the pack.
std::unique_ptr<LoadedStream> Load(const CarPartPackWriter& pack)
{
    nrtools::ChunkWriter w;
    pack.Write(w);
    return std::make_unique<LoadedStream>(w.Take());
}

TEST_F(CarPartDatabaseTest, AttributeLookupWalksAPartsListInOrder)
{
    NamingPack n;
    // Key 10 appears twice with another key between, so a search for it that resumes after the
    // first record must step over 20 and reach 300.
    n.Part(n.List({{10, 100}, {20, 200}, {10, 300}}));
    n.Part(0xFFFF);
    n.Part(n.List({}));
    auto stream = Load(n.pack);
    const CarPart* p = CarPartDatabase::GetPart(0);
    ASSERT_NE(p, nullptr);
    // Key 0 matches whatever comes next. Passing the previous record back in therefore walks the
    // list one by one: 100, then 200.
    const CarPartAttribute* first = p->FindAttribute(0);
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first->value, 100u);
    const CarPartAttribute* second = p->FindAttribute(0, first);
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(second->value, 200u);
    EXPECT_EQ(p->FindAttribute(10, first)->value, 300u);
    EXPECT_EQ(p->FindAttribute(10, p->FindAttribute(10, first)), nullptr); // the last record
    // It has key 10 like two of the part's records but lies outside the list. The search resumes
    // from a record's place in the list and not from its key, so this one leads nowhere.
    const CarPartAttribute stranger{10, 1};
    EXPECT_EQ(p->FindAttribute(10, &stranger), nullptr);
    EXPECT_EQ(p->GetAttributeInt(20, -5), 200);
    EXPECT_EQ(p->GetAttributeInt(30, -5), -5);
    EXPECT_EQ(p->GetCarTypeKey(), NamingPack::CarKey());
    // Part 1 has no list and part 2 an empty one, and both must answer alike. The part name falls
    // back to 0xFFFFFFFF but the model name to 0, so callers cannot test the two against one
    // value.
    for (uint32_t i : {1u, 2u}) {
        const CarPart* none = CarPartDatabase::GetPart(i);
        EXPECT_EQ(none->FindAttribute(0), nullptr);
        EXPECT_EQ(none->GetAttributeInt(10, 42), 42);
        EXPECT_EQ(none->GetPartNameHash(), 0xFFFFFFFFu);
        EXPECT_EQ(none->GetModelNameHash(0, 0, 0), 0u);
        EXPECT_EQ(none->GetNameString(), nullptr);
    }
    EXPECT_EQ(CarPartDatabase::GetPart(3), nullptr);
}

TEST_F(CarPartDatabaseTest, AListRunningPastItsTableReadsOnlyWhatIsThere)
{
    CarPartPackWriter pack;
    pack.AddAttributeList({{10, 1}});
    // The list added above takes words 0 and 1, its count and its one record index. This hand-made
    // list therefore starts at word 2, the value given to the part below.
    pack.ListWords().push_back(30000);  // a count far past the table
    pack.ListWords().push_back(0);      // names record 0
    pack.ListWords().push_back(-7);     // names no record
    pack.AddPart({1, 0, 2, 0, 0, 0, 0});
    auto stream = Load(pack);
    const CarPart* p = CarPartDatabase::GetPart(0);
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(p->GetAttributeInt(10, 0), 1);
    // Key 0 would accept whatever record follows, so null shows that the index -7 was passed over
    // and that the walk stopped at the end of the table instead of counting on to 30000.
    EXPECT_EQ(p->FindAttribute(0, p->FindAttribute(10)), nullptr);
}

TEST_F(CarPartDatabaseTest, PartNameKeysFollowTheSelector)
{
    NamingPack n;
    const uint32_t sel = CarPartKeys::PartNameSelector(), base = CarPartKeys::PartNameBaseHash(),
                   offsets = CarPartKeys::PartNameOffsets();
    const uint32_t ready = bStringHash("READY");
    struct Case {
        std::vector<std::pair<uint32_t, uint32_t>> attributes;
        uint32_t expected;
    };
    // Without a selector the base hash is the whole name. Selector 0 starts from the car type's
    // name, 1 from the part's own name key and 2 from the base hash, and the pieces follow, each
    // after an underscore. Selector 1 without a name key continues from hash 0, while the unknown
    // selector 7 hashes "_BODY" from a fresh start, so these two fallbacks are not the same.
    const Case cases[] = {
        {{{base, bStringHash("WHOLE_NAME")}}, bStringHash("WHOLE_NAME")},
        {{{sel, 0}, {offsets, CarPartPackWriter::Pair(n.body)}}, bStringHash("CARX_BODY")},
        {{{sel, 0}, {offsets, CarPartPackWriter::Pair(n.body, n.a)}}, bStringHash("CARX_BODY_A")},
        {{{sel, 1}, {CarPartKeys::kNameKey, bStringHash("OWN")}, {offsets, CarPartPackWriter::Pair(n.tire)}},
         bStringHash("OWN_TIRE")},
        {{{sel, 1}, {offsets, CarPartPackWriter::Pair(n.tire)}}, bStringHashContinue("_TIRE", 0)},
        {{{sel, 2}, {base, ready}, {offsets, CarPartPackWriter::Pair(n.body, n.a)}}, bStringHash("READY_BODY_A")},
        {{{sel, 7}, {offsets, CarPartPackWriter::Pair(n.body)}}, bStringHash("_BODY")},
    };
    // Parts are added in the order of the cases, so case i is read back below as part i.
    for (const Case& c : cases)
        n.Part(n.List(c.attributes));
    auto stream = Load(n.pack);
    for (size_t i = 0; i < std::size(cases); ++i)
        EXPECT_EQ(CarPartDatabase::GetPart(uint32_t(i))->GetPartNameHash(), cases[i].expected) << i;
}

TEST_F(CarPartDatabaseTest, ModelNameKeysFollowLodKitAndMorphRules)
{
    NamingPack n;
    const uint32_t maxLod = CarPartKeys::MaxLod(), lodBase = CarPartKeys::LodBaseName(),
                   chars = CarPartKeys::LodCharactersOffset(), prefixSel = CarPartKeys::LodNamePrefixSelector(),
                   morphs = CarPartKeys::MorphTargetNum(), table = CarPartKeys::ModelTableOffset();
    std::array<uint32_t, 60> keys;
    // 0xFFFFFFFF marks an empty entry. Part 3 asks for one with kind 0 and LOD 0 and gets 0, not
    // the marker.
    keys.fill(0xFFFFFFFFu);
    // Kind 2, LOD 1, morph 0: the one entry filled in, and the one that part 3 is asked for in the
    // cases.
    keys[size_t(CarPartModelTable::Entry(2, 1, 0))] = 0xABCD;
    n.pack.AddModelTable(false, keys);
    std::array<uint32_t, 60> named;
    named.fill(0xFFFFFFFFu);
    named[0] = n.body;
    // With true the entries name strings instead of holding keys. Loading turns them into the
    // names checked at the end, and a model key asked of such a table, as by part 4, is 0.
    n.pack.AddModelTable(true, named);
    // 0: car-type prefix, MAX_LOD 2; 1: kit name with a second piece, MAX_LOD 4 and morph targets;
    // 2: no prefix selector; 3: model table 0; 4: the string-entry table; 5: no MAX_LOD.
    n.Part(n.List({{prefixSel, 0}, {maxLod, 2}, {lodBase, CarPartPackWriter::Pair(n.kit)}, {chars, n.letters}}));
    n.Part(n.List({{prefixSel, 0}, {maxLod, 4}, {morphs, 2}, {lodBase, CarPartPackWriter::Pair(n.kit, n.body)},
                   {chars, n.letters}}));
    n.Part(n.List({{maxLod, 1}, {lodBase, CarPartPackWriter::Pair(n.tire)}, {chars, n.letters}}));
    n.Part(n.List({{table, 0}}));
    n.Part(n.List({{table, 1}}));
    n.Part(n.List({{lodBase, CarPartPackWriter::Pair(n.kit)}, {chars, n.letters}}));
    auto stream = Load(n.pack);
    struct Case {
        uint32_t part;
        int kind, lod, morph;
        uint32_t expected;
    };
    // The LOD picks a letter of "ABCDE", so LOD 2 ends in C, and a LOD below 0 or above MAX_LOD
    // gives 0. For part 1 LODs 3 and 4 use KIT00 in place of KIT05. Morph 0 adds nothing, while
    // morph n adds T(n-1) before the letter: morph 2 gives _T1_B at LOD 1.
    const Case cases[] = {
        {0, 0, 0, 0, bStringHash("CARX_KIT05_A")},
        {0, 0, 2, 0, bStringHash("CARX_KIT05_C")},
        {0, 0, 3, 0, 0},
        {0, 0, 0, 1, 0}, // no morph targets
        {0, 0, -1, 0, 0},
        {1, 0, 0, 0, bStringHash("CARX_KIT05_BODY_A")},
        {1, 0, 3, 0, bStringHash("CARX_KIT00_BODY_D")},
        {1, 0, 4, 0, bStringHash("CARX_KIT00_BODY_E")},
        {1, 0, 1, 1, bStringHash("CARX_KIT05_BODY_T0_B")},
        {1, 0, 1, 2, bStringHash("CARX_KIT05_BODY_T1_B")},
        {2, 0, 1, 0, bStringHash("_TIRE_B")},
        {3, 2, 1, 0, 0xABCDu},
        {3, 0, 0, 0, 0},
        {4, 0, 0, 0, 0},
        {5, 0, 0, 0, 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(CarPartDatabase::GetPart(c.part)->GetModelNameHash(c.kind, c.lod, c.morph), c.expected)
            << c.part << " " << c.lod << " " << c.morph;
    const CarPartModelTable* t = CarPartDatabase::GetModelTable(1);
    ASSERT_NE(t, nullptr);
    EXPECT_STREQ(t->names[0], "BODY");
    EXPECT_EQ(t->names[1], nullptr);
}

TEST_F(CarPartDatabaseTest, SlotModelKeysComeFromOverridesElseTheSharedDefaultBuffer)
{
    nrtools::ChunkWriter w;
    nrtools::WriteCarTypeChunk(w, {{"CARX", "", "", 0, 4, 0, 0}});
    std::vector<nrtools::SlotKeys> defaults(115);
    for (auto& d : defaults)
        d.fill(7);
    // In a slot's defaults 0xFFFFFFFF stands for the car itself: the lookup puts the asking car's
    // key there and leaves the 7s alone. Slots 8 and 9 carry it at different places so that the
    // two results can be told apart.
    defaults[8][0] = 0xFFFFFFFFu;
    defaults[9][1] = 0xFFFFFFFFu;
    nrtools::SlotOverrideSpec special{bStringHash("CARX"), 20, {}};
    special.keys.fill(0xFFFFFFFFu);
    // No car type record has the key 0x5555, so this override can be found only by that key
    // itself.
    nrtools::SlotOverrideSpec byKey{0x5555, 21, {}};
    byKey.keys[0] = 99;
    nrtools::WriteSlotTemplateChunk(w, defaults, {special, byKey});
    LoadedStream stream(w.Take());
    EXPECT_EQ(CarPartDatabase::SlotOverrideCount(), 2u);
    const uint32_t car = bStringHash("CARX");
    // The result has to be read before the next lookup that falls back to the defaults, since that
    // one overwrites the same buffer. The two checks of body below stand ahead of the slot 9 call
    // for this reason.
    const uint32_t* body = CarPartDatabase::GetSlotModelKeys(8, car);
    ASSERT_NE(body, nullptr);
    EXPECT_EQ(body[0], car);
    EXPECT_EQ(body[1], 7u);
    const uint32_t* doorline = CarPartDatabase::GetSlotModelKeys(9, car);
    EXPECT_EQ(doorline, body); // one shared buffer, holding the second result
    EXPECT_EQ(body[0], 7u);
    EXPECT_EQ(body[1], car);
    EXPECT_EQ(CarPartDatabase::GetSlotModelKeys(20, car)[0], 0xFFFFFFFFu); // overrides are returned as they are
    EXPECT_EQ(CarPartDatabase::GetSlotModelKeys(21, 0x5555)[0], 99u);      // no record: the key is the name key
    // Slot 21 has an override, but for 0x5555. Car and slot must both match, so CARX gets the
    // default 7.
    EXPECT_EQ(CarPartDatabase::GetSlotModelKeys(21, car)[0], 7u);
    EXPECT_EQ(CarPartDatabase::GetSlotModelKeys(115, car), nullptr);
    EXPECT_EQ(CarPartDatabase::GetSlotModelKeys(-1, car), nullptr);
}

TEST_F(CarPartDatabaseTest, PacksAreNumberedInListOrderAndTheNewestRemainingIsCurrent)
{
    CarPartPackWriter first, second;
    // The fifth field comes back as partIndex. The first pack holds 0 to 2 and the second 10 and
    // 11, so the number read later tells which pack answered.
    for (int i = 0; i < 3; ++i)
        first.AddPart({1, 0, 0xFFFF, 0, uint16_t(i), 0, 0});
    for (int i = 0; i < 2; ++i)
        second.AddPart({1, 0, 0xFFFF, 0, uint16_t(10 + i), 0, 0});
    nrtools::ChunkWriter a, b;
    first.Write(a);
    second.Write(b);
    // The bytes are kept because the second pack is loaded twice, and LoadedStream works on a
    // copy, so both loads start from the same content.
    const std::vector<uint8_t> aBytes = a.Take(), bBytes = b.Take();
    auto one = std::make_unique<LoadedStream>(aBytes);
    auto two = std::make_unique<LoadedStream>(bBytes);
    EXPECT_EQ(CarPartDatabase::PackCount(), 2u);
    EXPECT_EQ(CarPartDatabase::TotalParts(), 5u);
    // The 16 bytes left out are the two packs' own chunk headers, 8 bytes each.
    EXPECT_EQ(CarPartDatabase::TotalBytes(), uint32_t(aBytes.size() + bBytes.size() - 16));
    EXPECT_EQ(CarPartDatabase::PackBasePartIndex(0), 0u);
    EXPECT_EQ(CarPartDatabase::PackBasePartIndex(1), 3u);
    // GetPart counts within the current pack and not across all of them: part 0 is the second
    // pack's 10, although that pack's base index is 3.
    EXPECT_EQ(CarPartDatabase::GetPart(0)->partIndex, 10);
    two.reset();
    EXPECT_EQ(CarPartDatabase::PackCount(), 1u);
    EXPECT_EQ(CarPartDatabase::TotalParts(), 3u);
    EXPECT_EQ(CarPartDatabase::GetPart(0)->partIndex, 0); // the tables never outlive their pack
    two = std::make_unique<LoadedStream>(bBytes);
    // This time the older pack leaves first. The one that remains moves up to base index 0 and
    // stays current.
    one.reset();
    EXPECT_EQ(CarPartDatabase::PackBasePartIndex(0), 0u);
    EXPECT_EQ(CarPartDatabase::GetPart(1)->partIndex, 11);
    two.reset();
    EXPECT_EQ(CarPartDatabase::GetPart(0), nullptr);
    EXPECT_EQ(CarPartDatabase::TotalBytes(), 0u);
}

TEST_F(CarPartDatabaseTest, MalformedChunksAreTakenButLoadNothing)
{
    std::vector<std::vector<uint8_t>> streams;
    {
        nrtools::ChunkWriter w; // slot templates shorter than the defaults
        w.Chunk(0x34607, std::vector<uint8_t>(1000, 0));
        streams.push_back(w.Take());
    }
    {
        CarPartPackWriter pack; // counts past the tables: the header claims parts the table lacks
        pack.AddPart({});
        nrtools::ChunkWriter w;
        pack.Write(w);
        std::vector<uint8_t> bytes = w.Take();
        const uint32_t many = 1000;
        // Only the count is raised to 1000. The table behind it still has its one part, so a
        // loader that believed the header would read far past it.
        std::memcpy(bytes.data() + 16 + 8, &many, 4); // pack header, first child header, count at 8
        streams.push_back(bytes);
    }
    {
        CarPartPackWriter pack; // a string entry naming no string
        std::array<uint32_t, 60> e;
        e.fill(0xFFFFFFFFu);
        // No string was added to this pack, so 500 cannot name one.
        e[3] = 500;
        pack.AddModelTable(true, e);
        nrtools::ChunkWriter w;
        pack.Write(w);
        streams.push_back(w.Take());
    }
    {
        nrtools::ChunkWriter w; // a pack whose body is not a stream of children
        // Five bytes are fewer than a single 8-byte child header.
        w.Chunk(0x80034602, std::vector<uint8_t>{1, 2, 3, 4, 5});
        streams.push_back(w.Take());
    }
    for (size_t i = 0; i < streams.size(); ++i) {
        // The constructor and the destructor also expect 1 from each load and unload. A chunk
        // whose content is refused thus still counts as handled, and unloading it must work
        // although nothing was kept.
        LoadedStream stream(streams[i]);
        EXPECT_EQ(CarPartDatabase::PackCount(), 0u) << i;
        EXPECT_EQ(CarPartDatabase::GetSlotModelKeys(0, 1), nullptr) << i;
    }
}

TEST_F(CarPartDatabaseTest, TheTablesKeptForOtherReadersGoWithTheirChunks)
{
    nrtools::ChunkWriter w;
    w.Chunk(kCarPartTable8ChunkId, std::vector<uint8_t>(20, 8));
    w.Chunk(kCarPartTable9ChunkId, std::vector<uint8_t>(200, 9));
    auto stream = std::make_unique<LoadedStream>(w.Take());
    ASSERT_NE(CarPartDatabase::Table8().data, nullptr);
    EXPECT_EQ(CarPartDatabase::Table8().size, 20u);
    EXPECT_EQ(CarPartDatabase::Table9(0).size, 200u);
    // The second table starts 128 bytes into the chunk, which leaves it 72 of the 200.
    EXPECT_EQ(CarPartDatabase::Table9(1).data, CarPartDatabase::Table9(0).data + 128);
    EXPECT_EQ(CarPartDatabase::Table9(1).data[0], 9);
    // Once the chunks are gone the tables must read as null, since the memory they pointed into
    // has been freed.
    stream.reset();
    EXPECT_EQ(CarPartDatabase::Table8().data, nullptr);
    EXPECT_EQ(CarPartDatabase::Table9(0).data, nullptr);
    EXPECT_EQ(CarPartDatabase::Table9(1).data, nullptr);
}

TEST_F(CarPartDatabaseTest, TheWrittenTablesKeptForOtherReadersLoadByteForByte)
{
    // The tools' two table chunks: the loader hands their bytes back as written, the second
    // chunk's first table padded to (or cut at) its 128 bytes and its second table after it.
    const std::vector<uint8_t> table8 = {1, 2, 3, 4, 5, 6, 7};
    std::vector<uint8_t> second(40);
    for (size_t i = 0; i < second.size(); ++i)
        second[i] = uint8_t(0xA0 + i);
    const struct {
        size_t firstSize;
    } cases[] = {{3}, {128}, {150}};
    // A first table of 3 bytes gets 125 zeros, one of 128 fits exactly, and one of 150 loses its
    // last 22.
    for (const auto& c : cases) {
        std::vector<uint8_t> first(c.firstSize);
        // Counting from 1 keeps the bytes within the 128 from being zero, so padding cannot be
        // mistaken for data.
        for (size_t i = 0; i < first.size(); ++i)
            first[i] = uint8_t(i + 1);
        nrtools::ChunkWriter w;
        nrtools::WriteCarPartTable8Chunk(w, table8);
        nrtools::WriteCarPartTable9Chunk(w, first, second);
        auto stream = std::make_unique<LoadedStream>(w.Take());
        const CarPartDatabase::Table t8 = CarPartDatabase::Table8();
        ASSERT_EQ(t8.size, table8.size()) << c.firstSize;
        EXPECT_EQ(std::vector<uint8_t>(t8.data, t8.data + t8.size), table8);
        const CarPartDatabase::Table t9 = CarPartDatabase::Table9(0), t9b = CarPartDatabase::Table9(1);
        // Table 0 spans the whole chunk, both tables together: 128 + 40 = 168 bytes. A reader of
        // the first table alone has to stop at 128 by itself.
        ASSERT_EQ(t9.size, 128u + second.size()) << c.firstSize;
        for (size_t i = 0; i < 128; ++i)
            EXPECT_EQ(t9.data[i], i < c.firstSize ? uint8_t(i + 1) : 0) << c.firstSize << " byte " << i;
        ASSERT_EQ(t9b.size, second.size());
        EXPECT_EQ(std::vector<uint8_t>(t9b.data, t9b.data + t9b.size), second) << c.firstSize;
    }
}

TEST_F(CarPartDatabaseTest, LiveryAndWheelDummyNames)
{
    nrtools::ChunkWriter w;
    // The livery name begins with the car type's name, which is looked up by key. That is why the
    // record is loaded along with the pack and why the unknown key 0x999 below gives 0.
    nrtools::WriteCarTypeChunk(w, {{"CARX", "", "", 0, 4, 0, 0}});
    NamingPack n;
    const uint32_t livery = n.pack.AddString("FLAMES");
    n.Part(n.List({{CarPartKeys::NameOffset(), livery}}));
    // Part 1 has no name attribute, so there is nothing to put after the car's name and its livery
    // hash is 0.
    n.Part(n.List({}));
    n.pack.Write(w);
    LoadedStream stream(w.Take());
    const CarPart* part = CarPartDatabase::GetPart(0);
    EXPECT_STREQ(part->GetNameString(), "FLAMES");
    EXPECT_EQ(LiveryNameHash(NamingPack::CarKey(), part), bStringHash("CARX_FLAMES"));
    EXPECT_EQ(LiveryNameHash(0x999, part), 0u);
    EXPECT_EQ(LiveryNameHash(NamingPack::CarKey(), CarPartDatabase::GetPart(1)), 0u);
    EXPECT_EQ(LiveryNameHash(NamingPack::CarKey(), nullptr), 0u);
    uint32_t front = 0, rear = 0;
    WheelDummyNameKeys(12, &front, &rear);
    EXPECT_EQ(front, bStringHash("DUMMY_WHEEL_FRONT12"));
    EXPECT_EQ(rear, bStringHash("DUMMY_WHEEL_REAR12"));
}

TEST_F(CarPartDatabaseTest, UpgradeGroupLevelSpokesAndFixedKeys)
{
    NamingPack n;
    // The attribute is read as a signed number, group above and level in the low five bits. For
    // -0x305, which is -773, the shift by 8 rounds down to group -4 and the mask leaves level 27.
    n.Part(n.List({{CarPartKeys::PartIdUpgradeGroup(), uint32_t(-0x305)},
                   {CarPartKeys::kSpokeCount, uint32_t(-6)},
                   {CarPartKeys::kTextureBase, 0x77},
                   {CarPartKeys::kRadazevidi, 1}}));
    // The value 2 does not count as set, so the check is not simply for a value other than zero.
    n.Part(n.List({{CarPartKeys::kRadazevidi, 2}}));
    auto stream = Load(n.pack);
    const CarPart* p = CarPartDatabase::GetPart(0);
    EXPECT_EQ(p->GetUpgradeGroup(), -0x305 >> 8);
    EXPECT_EQ(p->GetUpgradeLevel(), -0x305 & 0x1F);
    EXPECT_EQ(p->GetSpokeCount(), 6u);
    EXPECT_EQ(p->GetTextureBaseKey(), 0x77u);
    EXPECT_TRUE(p->IsRadazevidiable());
    EXPECT_FALSE(CarPartDatabase::GetPart(1)->IsRadazevidiable());
    EXPECT_EQ(CarPartDatabase::GetPart(1)->GetUpgradeGroup(), 0);
    CarPart copy;
    copy.Assign(p);
    EXPECT_TRUE(copy.Equals(*p));
    // Assigning null must clear the valid mark that the copy has just taken over from a real part.
    copy.Assign(nullptr);
    EXPECT_EQ(copy.valid, 0);
}

} // namespace
