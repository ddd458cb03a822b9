/*
 * Builds the data that customisation code reads, in memory, and takes it down again when the
 * fixture is destroyed. PresetDatabase creates an attribute database with one class; a test adds a
 * collection with AddPreset and fills it through SetWord, SetScalar and SetArray, which copy raw
 * bytes. CustomizedCar loads a generated part pack through a data stream, then supplies the vinyl
 * table, part collections and kit lists. Both set process-wide state (allocator, database, part
 * database, seam), so a test keeps one of each alive at a time, and the destructors undo the setup
 * in a fixed order.
 */
#pragma once
// Fixtures of the customisation tests: an attribute database holding "presetride" collections
// (with the preset arrays' element types), and a car "CARX" whose part database holds vector
// vinyls and liveries, with the sorted vinyl table and the part collections and kits the stock
// and kit rules read.
#include "formats/CarPartDatabaseWriter.h"
#include "game/core/attrib/AttribKey.h"
#include "game/core/attrib/AttribMemory.h"
#include "game/core/attrib/Database.h"
#include "game/core/attrib/Instance.h"
#include "game/core/attrib/presetride.h"
#include "game/render/cars/CarRenderUtil.h"
#include "game/render/cars/RideInfo.h"
#include "game/render/cars/VehicleCustomizations.h"
#include "tests/game/render/cars/data/CarDataTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <list>
#include <memory>
#include <vector>

namespace customizationtest {

constexpr int kCustomBodySlot = 8; // BODY

// The preset class and the element types of its arrays (all plain bytes).
class PresetDatabase {
public:
    PresetDatabase()
    {
        // Installed before the database is created, so that its blocks come from Allocate and go
        // back through Free. The old hooks are kept for the destructor.
        mPrevious = Attrib::SetAllocator(Attrib::AllocatorHooks{&Allocate, &Free, nullptr});
        static const Attrib::TypeSetup types[] = {
            {"CustRef", 12},         {"CustPart", 20},  {"CustWeightedPaint", 32},
            {"CustPaint", 28},       {"CustInt", 4},    {"CustMorph", 48},
            {"CustVinyl", 28},       {"CustSecondary", 20}};
        mDatabase = Attrib::Database::Create(16, types, 8);
        EXPECT_NE(mDatabase, nullptr) << "another attribute database is alive";
        namespace K = PresetRideKeys;
        constexpr uint8_t kArray = Attrib::Definition::kArray;
        // The fourth value of a row repeats the size given for its type in the table above, for
        // example 20 for CustPart. The fifth is nonzero just for the rows flagged kArray.
        std::vector<Attrib::Definition> defs = {
            {K::kCarReference, Type("CustRef"), 0, 12, 0, 0, 0},
            {K::kInstalledParts, Type("CustPart"), 0, 20, 64, kArray, 0},
            {K::kPaintStyle, Type("CustInt"), 0, 4, 0, 0, 0},
            {K::kRandomPaints, Type("CustWeightedPaint"), 0, 32, 64, kArray, 0},
            {K::kFixedPaints, Type("CustPaint"), 0, 28, 64, kArray, 0},
            {K::kRemovedParts, Type("CustInt"), 0, 4, 16, kArray, 0},
            {K::kRadazevidi, Type("CustMorph"), 0, 48, 64, kArray, 0},
            {K::kLivery, Type("CustInt"), 0, 4, 0, 0, 0},
            {K::kVinyls, Type("CustVinyl"), 0, 28, 64, kArray, 0},
            {K::kSecondaryVinyls, Type("CustSecondary"), 0, 20, 64, kArray, 0}};
        // The rows above are grouped by meaning; this puts them in ascending order of their key
        // values before the class is built.
        std::sort(defs.begin(), defs.end(), [](const auto& a, const auto& b) { return a.mKey < b.mKey; });
        // Held in a member so that the pointer passed in the setup outlives the constructor.
        mDefinitions = std::move(defs);
        Attrib::ClassSetup s;
        s.key = Attrib::Gen::presetride::kClassKey;
        s.collectionSlots = 16;
        s.definitions = mDefinitions.data();
        s.numDefinitions = uint16_t(mDefinitions.size());
        s.layoutSize = 32; // eight words
        // One slot more than there are definitions: 11 for the 10 rows above.
        s.defaultSlots = uint16_t(mDefinitions.size() + 1);
        mClass = Attrib::Class::Create(s);
        EXPECT_NE(mClass, nullptr);
        // EXPECT does not leave the constructor, so a null class has to be kept away from AddClass
        // here.
        if (mClass != nullptr) {
            EXPECT_TRUE(mDatabase->AddClass(mClass));
        }
    }
    // Collections are released before their class, and the class before the database's export is
    // marked unbound. The allocator is restored last, because blocks obtained from Allocate must
    // still reach Free during the two collections of garbage.
    ~PresetDatabase()
    {
        for (Attrib::Collection* c : mCollections)
            c->Release();
        if (Attrib::Database* db = Attrib::Database::Get()) {
            db->CollectGarbage();
            if (mClass != nullptr)
                mClass->Release();
            db->MarkExportUnbound();
            db->CollectGarbage();
        }
        Attrib::SetAllocator(mPrevious);
    }
    PresetDatabase(const PresetDatabase&) = delete;
    PresetDatabase& operator=(const PresetDatabase&) = delete;

    // A preset collection whose car reference names the vehicle `carName`.
    Attrib::Collection* AddPreset(uint32_t key, const char* carName)
    {
        Attrib::Collection* c = Attrib::Collection::CreateDynamic(mClass, nullptr, key, 8);
        EXPECT_NE(c, nullptr);
        if (c == nullptr)
            return nullptr;
        // The fixture releases the collection in its destructor, so a test uses the returned
        // pointer without releasing it.
        mCollections.push_back(c);
        // Three words, class key, collection key and 0, fill the 12 bytes of a CustRef.
        const uint32_t ref[3] = {Attrib::StringToKey("pvehicle"), Attrib::StringToKey(carName), 0};
        SetScalar(c, PresetRideKeys::kCarReference, ref, sizeof ref);
        return c;
    }
    // Writes one of the eight layout words, so word runs from 0 to 7; word 2 lands at byte 8. The
    // bits are copied as they are, so a float goes in as its bit pattern.
    static void SetWord(Attrib::Collection* c, int word, uint32_t value)
    {
        std::memcpy(static_cast<uint8_t*>(c->GetLayout()) + size_t(word) * 4, &value, 4);
    }
    // Adds the attribute with one element, then overwrites that element. The size must not exceed
    // the one in the key's definition. A failed ASSERT returns from this helper only; the calling
    // test goes on.
    static void SetScalar(Attrib::Collection* c, uint32_t key, const void* bytes, size_t size)
    {
        ASSERT_TRUE(c->Add(key, 1));
        const Attrib::Instance in(c, nullptr);
        void* p = in.Get(key).GetElementPointer(0);
        ASSERT_NE(p, nullptr);
        std::memcpy(p, bytes, size);
    }
    // T must be plain bytes of exactly the element size in the key's definition. Each element is
    // addressed through GetElementPointer, so nothing is assumed about the spacing between them,
    // and the length is checked before the first copy.
    template <class T>
    static void SetArray(Attrib::Collection* c, uint32_t key, const std::vector<T>& elements)
    {
        ASSERT_TRUE(c->Add(key, uint32_t(elements.size())));
        const Attrib::Instance in(c, nullptr);
        const Attrib::Attribute a = in.Get(key);
        ASSERT_EQ(a.GetLength(), elements.size());
        for (size_t i = 0; i < elements.size(); ++i)
            std::memcpy(a.GetElementPointer(uint32_t(i)), &elements[i], sizeof(T));
    }

private:
    static uint32_t Type(const char* name) { return Attrib::StringToKey(name); }
    // calloc hands out zero-filled blocks, so bytes that no setter writes do not vary between
    // runs.
    static void* Allocate(void*, size_t size, const char*) { return std::calloc(1, size); }
    static void Free(void*, void* block, size_t) { std::free(block); }

    Attrib::AllocatorHooks mPrevious;
    Attrib::Database* mDatabase = nullptr;
    std::vector<Attrib::Definition> mDefinitions;
    Attrib::Class* mClass = nullptr;
    std::vector<Attrib::Collection*> mCollections;
};

// The car CARX: body, spoiler, hood, skirt, wheel and livery part collections (no kit
// references), stock kit lists, one further kit, six vector vinyls in the sorted vinyl table and
// the thirty-one liveries in the database.
class CustomizedCar {
public:
    static constexpr int kVinyls = 6;
    // BODY and SPOILER each have two keys, so a test can tell the part a kit brings from the one a
    // customisation picks.
    static constexpr uint32_t kStockBody = 0x5101, kStockLivery = 0x5102, kBody = 0x5111, kSpoiler = 0x5112,
                              kHood = 0x5113, kSkirtLeft = 0x5114, kWheel = 0x5115, kKitSpoiler = 0x5116,
                              kBumper = 0x5117;

    CustomizedCar()
    {
        CarPartDatabase::Reset();
        // Runs before the GetCarPartGroup and slot name uses below.
        InitCarSlotNameKeys();
        cardatatest::LookupPack pack({"CARX"});
        for (int i = 0; i < kVinyls; ++i)
            vinylKeys.push_back(cardatatest::H("CARX_VINYL_" + std::to_string(i)));
        // Sorting makes a position in vinylKeys equal to the row in the vinyl table: vinylKeys[1]
        // is vinyl index 1. The order follows the hashes, so it need not match the numbers in the
        // names.
        std::sort(vinylKeys.begin(), vinylKeys.end());
        for (uint32_t key : vinylKeys) {
            // The group sits above the low byte, which stays 0; a group of 5 would be stored as
            // 0x500. The part index counter runs on into the livery loop, so no index is used
            // twice.
            pack.pack.AddPart({1, 0, pack.pack.AddAttributeList({{CarPartKeys::PartIdUpgradeGroup(),
                                                                  uint32_t(GetCarPartGroup(CarSlot::kVectorVinyl)) << 8}}),
                               0, uint16_t(pack.partIndex++), 0, key});
            // A table row is two words, the key and 0, so six vinyls give 12 words and the size is
            // halved when the table is set.
            vinylRows.push_back(key);
            vinylRows.push_back(0);
        }
        for (int i = 0; i < kNumLiveries; ++i)
            pack.pack.AddPart({1, 0, pack.pack.AddAttributeList({{CarPartKeys::PartIdUpgradeGroup(),
                                                                  uint32_t(GetCarPartGroup(CarSlot::kLivery)) << 8}}),
                               0, uint16_t(pack.partIndex++), 0, LiveryHashFromIndex(i)});
        // Takes the finished bytes, so parts have to be added before this line.
        stream = std::make_unique<cardatatest::CarDataStream>(pack.Bytes());
        // Passes a pointer into vinylRows, which must not be resized until the destructor has
        // withdrawn the table.
        CarPartDatabase::SetVinylTable(vinylRows.data(), vinylRows.size() / 2);
        Collection(kStockBody, "BODY");
        Collection(kStockLivery, "LIVERY");
        Collection(kBody, "BODY");
        Collection(kSpoiler, "SPOILER");
        Collection(kHood, "HOOD");
        Collection(kSkirtLeft, "SKIRT_LEFT");
        Collection(kWheel, "WHEEL_FRONT");
        Collection(kKitSpoiler, "SPOILER");
        Collection(kBumper, "BUMPER_FRONT");
        data.kits[{car, 0, 0}] = CarKitList{{kStockBody, kStockLivery}, 0};
        // This kit exists but has no parts, which differs from a kit that is not in the map.
        data.kits[{car, 1, 0}] = CarKitList{{}, 0};
        data.kits[{car, 2, 1}] = CarKitList{{kKitSpoiler}, 3};
    }
    ~CustomizedCar()
    {
        // The table is withdrawn first, while vinylRows still exists, then the stream goes, and
        // the part database is reset last.
        CarPartDatabase::SetVinylTable(nullptr, 0);
        stream.reset();
        CarPartDatabase::Reset();
    }
    CustomizedCar(const CustomizedCar&) = delete;
    CustomizedCar& operator=(const CustomizedCar&) = delete;

    // Registers a part collection for the named slot; using a key again replaces its record.
    void Collection(uint32_t key, const char* slot)
    {
        CarPartCollectionRecord r;
        r.slotName = slot;
        r.kind = 1;
        data.parts[key] = r;
    }
    // A fresh ride of the car (registered while it lives).
    std::unique_ptr<RideInfo> Ride() const
    {
        auto ride = std::make_unique<RideInfo>();
        ride->Init(car, 1, 0, 0, false, nullptr);
        return ride;
    }
    static VehicleCustomizations Empty()
    {
        VehicleCustomizations c;
        c.Clear();
        return c;
    }

    // Initialised before the constructor body, which uses it in the kit keys.
    const uint32_t car = cardatatest::H("CARX");
    std::vector<uint32_t> vinylKeys;
    std::vector<uint32_t> vinylRows;
    cardatatest::RecordedCollections data;
    // Declared after data, so it is destroyed first and never points at a dead object.
    cardatatest::ScopedSeam<ICarPartCollections> seam{&data};
    std::unique_ptr<cardatatest::CarDataStream> stream;
};

} // namespace customizationtest
