// A paint built from the attribute data (the paint collection's material names, the swatch table
// and the light-material records) through CarPaint::Set and the ride's paint slots, and a ride
// initialised from a preset collection.
#include "game/render/cars/data/RideTestSupport.h"

#include "game/core/attrib/AttribKey.h"
#include "game/core/attrib/AttribMemory.h"
#include "game/core/attrib/Database.h"
#include "game/core/attrib/Node.h"
#include "game/core/attrib/presetride.h"
#include "game/core/string/bStringHash.h"
#include "game/render/cars/CarPaint.h"
#include "game/render/cars/CarRenderData.h"
#include "game/render/device/materials/eLightMaterial.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <list>
#include <vector>

using namespace ridetest;

namespace {

// Builds a small attribute database in memory for each test and runs the paint, tuning and
// car-type lookups against it. SetUp works in dependency order: allocator, database, classes,
// material collections, light-material records, then the paint and its swatches; TearDown undoes
// this and puts the allocator back last. Tests add their own collections through AddCollection,
// which hands them to the fixture for release. Values are written straight into collection
// layouts, so the offsets and sizes given to AddClass must agree with the bytes the tests copy in.
constexpr uint16_t kPaintSetNames = 12;   // capacity of a paint's name array
constexpr uint16_t kPaintSetSwatches = 4; // capacity of the swatch table

// The light-material records, one paint collection naming five of them and a swatch table.
class RideAttribScene : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Comes first because the database, classes and collections take their memory through
        // these hooks. The previous hooks are kept for TearDown.
        mPrevious = Attrib::SetAllocator(Attrib::AllocatorHooks{&Allocate, &Free, nullptr});
        static const Attrib::TypeSetup types[] = {
            {"Qv::Reflection::Text", sizeof(const char*)}, {"swatch", 20}, {"RefSpec", 12}, {"int8_t", 1}};
        mDatabase = Attrib::Database::Create(16, types, 4);
        ASSERT_NE(mDatabase, nullptr);
        const uint32_t text = Attrib::StringToKey("Qv::Reflection::Text");
        const uint32_t swatch = Attrib::StringToKey("swatch");
        constexpr uint8_t kLayout = Attrib::Definition::kInLayout;
        constexpr uint8_t kArray = Attrib::Definition::kInLayout | Attrib::Definition::kArray;
        const uint32_t ref = Attrib::StringToKey("RefSpec");
        const uint32_t byte = Attrib::StringToKey("int8_t");
        // A definition gives key, type, offset in the layout, element size, array capacity and
        // flags. The name is a single 8-byte pointer at offset 0.
        AddClass(kCarMaterialClassKey, {{kCarMaterialNameKey, text, 0, 8, 0, kLayout, 0}}, 8);
        // An array in the layout is an 8-byte header followed by its full capacity: 8 + 8 * 12 =
        // 104 bytes.
        AddClass(kPaintClassKey, {{kPaintMaterialNamesKey, text, 0, 8, kPaintSetNames, kArray, 0}},
                 uint16_t(8 + 8 * kPaintSetNames));
        AddClass(kSwatchClassKey, {{kSwatchTableKey, swatch, 0, 20, kPaintSetSwatches, kArray, 0}},
                 uint16_t(16 + 20 * kPaintSetSwatches));
        // A preset: its car reference first, its handling mode in the eighth layout word.
        AddClass(Attrib::Gen::presetride::kClassKey, {{Attrib::Gen::presetride::kCarReferenceKey, ref, 0, 12, 0, kLayout, 0}},
                 32);
        // A car's attributes: the class byte, and references to list collections at 24 and 36.
        AddClass(kCarVisualsClassKey, {{kCarDummyWheelsKey, byte, 0, 1, 0, kLayout, 0}}, 48);
        // Two byte arrays, each with an 8-byte header and room for 8 entries, so the second starts
        // at 16 and the layout takes 32 bytes.
        AddClass(kRideListClass, {{0xA9CA6C6Fu, byte, 0, 1, 8, kArray, 0}, {0xD9047E07u, byte, 16, 1, 8, kArray, 0}}, 32);
        // The tuning-slot list.
        AddClass(0x417A6827u, {{0xC84AB41Bu, ref, 0, 12, 40, kArray, 0}}, uint16_t(8 + 12 * 40));
        for (int i = 0; i < 5; ++i) {
            Attrib::Collection* c = AddCollection(kCarMaterialClassKey, Attrib::StringToKey(kNames[i]));
            // Copies the pointer and not the characters; kNames has static storage, so the pointer
            // stays valid for the whole test.
            std::memcpy(c->GetLayout(), &kNames[i], sizeof(const char*));
        }
        // Runs once the material collections exist. The collections are keyed by StringToKey of
        // the name, while the records are looked up by bStringHash of the same name.
        LoadPaintRecords();
        // Every parameter of material i is 10^i, so a blend shows which materials it mixed.
        for (int i = 0; i < 5; ++i) {
            eLightMaterial* m = FindPaintRecord(bStringHash(kNames[i]), false);
            ASSERT_NE(m, nullptr) << kNames[i];
            const float v = i == 0 ? 1.0f : i == 1 ? 10.0f : i == 2 ? 100.0f : i == 3 ? 1000.0f : 10000.0f;
            for (bVector4& p : m->block->v)
                p = bVector4{v, v, v, v};
        }
        paint = AddCollection(kPaintClassKey, 0x900);
        SetArray(paint, 8, kNames, 5);
        swatches = AddCollection(kSwatchClassKey, kSwatchCollectionKey);
        // An entry holds the colour, two indices into the paint's names, the blend between them
        // and an extra number. Entry 0 mixes names 3 and 4 half and half; entry 1 asks for name 9,
        // which a paint of five names lacks. Only 2 of the 4 places are used, so index 2 is
        // already past the table.
        const CarPaintSwatchEntry entries[2] = {{0x112233, 3, 4, 0.5f, 7}, {0x445566, 4, 9, 0.0f, 8}};
        auto* a = reinterpret_cast<Attrib::Array*>(swatches->GetLayout());
        ASSERT_TRUE(a->SetCount(2));
        std::memcpy(a->Data(), entries, sizeof entries);
    }
    // Collections are released and collected before the classes they belong to. The allocator is
    // restored last, since the blocks freed here came from the hooks set in SetUp.
    void TearDown() override
    {
        FreePaintRecords();
        for (Attrib::Collection* c : mCollections)
            c->Release();
        mDatabase->CollectGarbage();
        for (Attrib::Class* c : mClasses)
            c->Release();
        mDatabase->MarkExportUnbound();
        mDatabase->CollectGarbage();
        Attrib::SetAllocator(mPrevious);
    }

    void AddClass(uint32_t key, std::vector<Attrib::Definition> list, uint16_t layoutSize)
    {
        std::sort(list.begin(), list.end(), [](const auto& a, const auto& b) { return a.mKey < b.mKey; });
        // The class setup takes a pointer into this vector, so the vector is kept in a member for
        // the life of the fixture and is not changed after this point.
        std::vector<Attrib::Definition>& defs = mDefinitions.emplace_back(std::move(list));
        Attrib::ClassSetup s;
        s.key = key;
        s.collectionSlots = 16;
        s.definitions = defs.data();
        s.numDefinitions = uint16_t(defs.size());
        // Rounds up to a multiple of 8: 20 would become 24, while 104 stays 104.
        s.layoutSize = uint16_t((layoutSize + 7) & ~7);
        s.defaultSlots = uint16_t(defs.size() + 1);
        Attrib::Class* cls = Attrib::Class::Create(s);
        ASSERT_NE(cls, nullptr);
        ASSERT_TRUE(mDatabase->AddClass(cls));
        mClasses.push_back(cls);
    }
    // The fixture keeps the reference and releases it in TearDown, so callers must not release the
    // result themselves.
    Attrib::Collection* AddCollection(uint32_t classKey, uint32_t key)
    {
        Attrib::Collection* c = Attrib::Collection::CreateDynamic(mDatabase->GetClass(classKey), nullptr, key, 8);
        // EXPECT and not ASSERT, because a failed gtest ASSERT returns without a value and this
        // function has to return a pointer.
        EXPECT_NE(c, nullptr);
        mCollections.push_back(c);
        return c;
    }
    // Sets the count before copying, and checks that the array's header has the size the class
    // layout was computed with. The count must not exceed the capacity in the definition.
    static void SetArray(Attrib::Collection* c, size_t headerSize, const char* const* names, uint32_t n)
    {
        auto* a = reinterpret_cast<Attrib::Array*>(c->GetLayout());
        ASSERT_TRUE(a->SetCount(n));
        ASSERT_EQ(a->HeaderSize(), headerSize);
        std::memcpy(a->Data(), names, n * sizeof(const char*));
    }

    static constexpr uint32_t kRideListClass = 0x1234;
    // The order matters: swatch entries refer to these names by index, with 3 and 4 for MA and MB,
    // and the finish blends among the first three.
    static constexpr const char* kNames[5] = {"PAINT_M0", "PAINT_M1", "PAINT_M2", "PAINT_MA", "PAINT_MB"};
    Attrib::Collection* paint = nullptr;
    Attrib::Collection* swatches = nullptr;

private:
    // calloc gives zeroed blocks, so layout bytes that nobody writes read as zero.
    static void* Allocate(void*, size_t size, const char*) { return std::calloc(1, size); }
    static void Free(void*, void* block, size_t) { std::free(block); }
    Attrib::AllocatorHooks mPrevious;
    Attrib::Database* mDatabase = nullptr;
    std::list<std::vector<Attrib::Definition>> mDefinitions;
    std::vector<Attrib::Class*> mClasses;
    std::vector<Attrib::Collection*> mCollections;
};

TEST_F(RideAttribScene, APaintBlendsTheMaterialsItsSwatchAndFinishName)
{
    CarPaint p;
    // The swatch names MA = 1000 and MB = 10000 with a blend of 0.5, so at full amount the
    // parameter is (1000 + 10000) / 2 = 5500.
    ASSERT_TRUE(p.Set(0x900, 0, 1.0f, 1.0f, false, 5));
    ASSERT_NE(p.material, nullptr);
    EXPECT_EQ(p.swatch.colour, 0x112233u);
    EXPECT_EQ(p.swatchExtra, 7);
    EXPECT_EQ(p.style, 5);
    // Full amount and finish: the swatch colour, MA and MB half way.
    EXPECT_FLOAT_EQ(p.material->block->v[3].x, 5500.0f);
    // With amount 0 the swatch materials drop out and the finish alone decides: 0.25 gives (100 +
    // 10) / 2 = 55, and 0.75 gives (10 + 1) / 2 = 5.5.
    ASSERT_TRUE(p.Set(0x900, 0, 0.0f, 0.25f, false, 5));
    EXPECT_FLOAT_EQ(p.material->block->v[0].y, 55.0f) << "M2 and M1 half way";
    ASSERT_TRUE(p.Set(0x900, 0, 0.0f, 0.75f, false, 5));
    EXPECT_FLOAT_EQ(p.material->block->v[0].y, 5.5f) << "M1 and M0 half way";
}

TEST_F(RideAttribScene, ASwatchIndexAtTheTableLengthIsStoredAsZero)
{
    CarPaint p;
    // Index 2 equals the table's count. Set still succeeds, but falls back to swatch 0 and stores
    // that index.
    ASSERT_TRUE(p.Set(0x900, 2, 0.5f, 0.5f, false, 1));
    EXPECT_EQ(p.swatchIndex, 0);
    EXPECT_EQ(p.swatch.colour, 0x112233u);
    // Swatch 1 names material 9, which the paint does not have: the paint is reset.
    EXPECT_FALSE(p.Set(0x900, 1, 0.5f, 0.5f, false, 1));
    // The first call had built a material, so null here shows that a failing Set also clears the
    // earlier result.
    EXPECT_EQ(p.material, nullptr);
    EXPECT_EQ(p.amount, 0.0f);
    EXPECT_FALSE(p.Set(0x901, 0, 0.5f, 0.5f, false, 1)) << "no such paint";
    // 0x445566 has red 68, green 85 and blue 102, a hue of 210 degrees. At full saturation and
    // value that is red 0, green 127, blue 255. Past the table this function answers opaque black
    // and does not fall back to entry 0 as Set does.
    EXPECT_EQ(GetSwatchColour(1, 255, 255), 0xFF007FFFu) << "the hue of 0x445566 at full saturation and value";
    EXPECT_EQ(GetSwatchColour(2, 255, 255), 0xFF000000u) << "past the table";
}

TEST_F(RideAttribScene, APaintSlotIsSetRebuiltAndKeepsItsMaterialObject)
{
    RideInfo ride;
    // The hood starts with no material options, so the 0x1000 seen later must come from the paint
    // in slot 7.
    const CarPart hood = RidePart(1, 0x0000);
    ride.SetPart(CarSlot::kHood, &hood, false);
    ride.SetPaint(7, 0x900, 0, 0.5f, 0.5f);
    ASSERT_NE(ride.GetPaint(7), nullptr);
    EXPECT_EQ(ride.GetInstalledPart(CarSlot::kHood)->materialOptions, 0x1000) << "the hood is painted";
    // Kept to compare after the second SetPaint: the material object is reused, so a pointer taken
    // earlier still names the slot's material.
    const eLightMaterial* material = ride.GetPaintMaterial(7);
    ASSERT_NE(material, nullptr);
    ride.SetPaint(7, 0x900, 0, 1.0f, 1.0f);
    EXPECT_EQ(ride.GetPaintMaterial(7), material) << "re-set in place";
    float amount = 0, finish = 0;
    ASSERT_TRUE(ride.GetPaintValues(7, &amount, &finish));
    EXPECT_EQ(amount, 1.0f);
    // Takes only amount and finish; the paint itself is the one already in the slot.
    ride.RebuildPaint(7, 0.25f, 0.75f);
    ASSERT_TRUE(ride.GetPaintValues(7, &amount, &finish));
    EXPECT_EQ(amount, 0.25f);
    EXPECT_EQ(finish, 0.75f);
    EXPECT_FALSE(ride.GetPaintValues(12, &amount, &finish));
    // A key that does not resolve leaves the slot without paint.
    ride.SetPaint(7, 0x901, 0, 1.0f, 1.0f);
    EXPECT_EQ(ride.GetPaint(7), nullptr);
    // Losing the paint also takes the 0x1000 option off the installed hood again.
    EXPECT_EQ(ride.GetInstalledPart(CarSlot::kHood)->materialOptions, 0x0000);
    ride.SetPaint(12, 0x900, 0, 1.0f, 1.0f); // no slot 12
}

TEST_F(RideAttribScene, APresetNamesTheCarTypeAndHandlingMode)
{
    nrtools::ChunkWriter w;
    nrtools::WriteCarTypeChunk(w, {{"preset_car", "preset", "", 0, 4, 0, 0}});
    RideLoadedChunks types(w.Take());
    Attrib::Collection* preset = AddCollection(Attrib::Gen::presetride::kClassKey, 0x777);
    // A reference starts with the class key and the collection key. The collection key is
    // StringToKey of the name, yet the ride must end up with bStringHash of the same name as its
    // car type.
    const uint32_t reference[2] = {0x4A97EC8F, Attrib::StringToKey("preset_car")};
    std::memcpy(preset->GetLayout(), reference, sizeof reference);
    const int32_t handling = 2;
    // Byte 28 is the eighth 32-bit word, 7 * 4.
    std::memcpy(static_cast<uint8_t*>(preset->GetLayout()) + 28, &handling, sizeof handling);

    // Old front-end state that the preset must wipe, while zone 4 of the ride below must be
    // carried over.
    FrontEndRadazevidi().zones[20].value[3] = 0.75f;
    RideInfo ride;
    ride.Radazevidi.zones[4].value[1] = 0.5f;
    // An arbitrary non-null address; the test only checks that initialisation clears it.
    ride.RenderHandles[3] = reinterpret_cast<const eLightMaterial*>(&ride);
    ASSERT_TRUE(ride.InitFromPresetKey(0x777));
    EXPECT_EQ(ride.CarType, bStringHash("preset_car"));
    EXPECT_EQ(ride.HandlingMode, 2);
    EXPECT_EQ(ride.GetUpgradeTier(), 2u);
    EXPECT_EQ(ride.RenderHandles[3], nullptr);
    // The front end's sliders start from the defaults and this ride's zones.
    EXPECT_EQ(FrontEndRadazevidi().zones[20].value[3], 0.0f);
    EXPECT_EQ(FrontEndRadazevidi().zones[4].value[1], 0.5f);
    EXPECT_FALSE(ride.InitFromPresetKey(0x778));
    // The front end's zones are shared by the whole process, so they are cleared to keep zone 4
    // out of later tests.
    FrontEndRadazevidi().Clear();
}

TEST_F(RideAttribScene, TuningValuesFindTheirSlotInTheTuningList)
{
    Attrib::Collection* list = AddCollection(0x417A6827u, 0x4DA22EC7u);
    auto* a = reinterpret_cast<Attrib::Array*>(list->GetLayout());
    ASSERT_TRUE(a->SetCount(36));
    // A tuning slot is the position of its reference in this list. Keys run from 0x100, so 0x105
    // is slot 5 and 0x123 is slot 35.
    for (uint32_t i = 0; i < 36; ++i) {
        const uint32_t keys[3] = {0x50, 0x100 + i, 0};
        std::memcpy(a->Data() + 12 * i, keys, sizeof keys);
    }
    EXPECT_EQ(GetRideTuningSlot(0x50, 0x105), 5);
    // An unknown key gives 0, the same answer as the first entry, so the result alone does not
    // tell the two apart.
    EXPECT_EQ(GetRideTuningSlot(0x50, 0x999), 0) << "absent";
    RideInfo ride;
    ride.SetTuning(0x50, 0x105, 0.5f);
    EXPECT_EQ(ride.Tuning[5].value, 0.5f);
    EXPECT_EQ(ride.GetTuning(0x50, 0x105), 0.5f);
    EXPECT_EQ(ride.GetSliderPosition(5), 0.5f);
    ride.SetTuning(0x50, 0x123, 1.0f); // slot 35: past the 32 records
    EXPECT_EQ(ride.GetTuning(0x50, 0x123), 0.0f);
    SavedCarTuning saved;
    // 0x11F is slot 31, the last one stored; 0x120 is slot 32, which is dropped and reads back as
    // 0.
    saved.SetTuningFloat(0x50, 0x11F, 0.25f);
    EXPECT_EQ(saved.values[31], 0.25f);
    EXPECT_EQ(saved.GetTuningFloat(0x50, 0x11F), 0.25f);
    saved.SetTuningFloat(0x50, 0x120, 0.75f);
    EXPECT_EQ(saved.GetTuningFloat(0x50, 0x120), 0.0f);
}

TEST_F(RideAttribScene, TheCarTypesListsAreReadWithinTheirArrays)
{
    nrtools::ChunkWriter w;
    nrtools::WriteCarTypeChunk(w, {{"list_car", "list", "", 0, 5, 0, 0}});
    RideLoadedChunks types(w.Take());
    Attrib::Collection* lists = AddCollection(kRideListClass, 0x44);
    auto* bytes = reinterpret_cast<Attrib::Array*>(lists->GetLayout());
    ASSERT_TRUE(bytes->SetCount(3));
    const int8_t values[3] = {5, -3, 7};
    std::memcpy(bytes->Data(), values, sizeof values);
    // The second array gets a count of 2 against 3 in the first, so the length of 2 expected below
    // shows which array was measured.
    ASSERT_TRUE(reinterpret_cast<Attrib::Array*>(static_cast<uint8_t*>(lists->GetLayout()) + 16)->SetCount(2));
    Attrib::Collection* car = AddCollection(kCarVisualsClassKey, CarAttributesKey("list_car"));
    auto* layout = static_cast<uint8_t*>(car->GetLayout());
    layout[0] = 9;
    // Class key, then collection key. Both references in the car's layout lead to the same list
    // collection.
    const uint32_t reference[2] = {kRideListClass, 0x44};
    std::memcpy(layout + 24, reference, sizeof reference);
    std::memcpy(layout + 36, reference, sizeof reference);

    const uint32_t key = bStringHash("list_car");
    EXPECT_EQ(GetCarTypeClassByte(key), 9);
    EXPECT_EQ(GetCarTypeClassByte(0x5555), 0);
    EXPECT_EQ(GetCarTypeArrayLength(key, 0), 2u);
    EXPECT_EQ(GetCarTypeArrayLength(key, 1), 0u) << "no such array";
    EXPECT_EQ(GetCarTypeArrayLength(key, 4), 0u);
    RideInfo ride;
    ride.Init(key, 0, 0, 0, false, nullptr);
    // List 2 returns its signed bytes, and -1 when the index is outside 0..2. List 1 answers 0
    // even for index 9, while lists 3 and 4 answer -1.
    const struct {
        int list, index, expected;
    } cases[] = {{2, 0, 5}, {2, 1, -3}, {2, 2, 7}, {2, 3, -1}, {2, -1, -1}, {3, 0, -1}, {0, 0, 0}, {1, 9, 0}, {4, 0, -1}};
    for (const auto& c : cases)
        EXPECT_EQ(ride.GetCarTypeListByte(c.list, c.index), c.expected) << c.list << "/" << c.index;
    ride.Init(0x5555, 0, 0, 0, false, nullptr);
    EXPECT_EQ(ride.GetCarTypeListByte(2, 0), 0) << "a car type without a record";
    ride.Init(kNoCarType, 0, 0, 0, false, nullptr);
    EXPECT_EQ(ride.GetCarTypeListByte(2, 0), -1) << "no car type";
}

} // namespace
