#include "demo/DemoCars.h"

#include "demo/DemoAttributes.h"
#include "demo/DemoCarGeometry.h"
#include "demo/DemoCarPlates.h"
#include "demo/DemoCarSkins.h"
#include "demo/DemoDamage.h"
#include "formats/CarPartDatabaseWriter.h"
#include "formats/CollisionPackfileWriter.h"
#include "formats/VinylWriter.h"
#include "game/core/UCrc32.h"
#include "game/core/string/bStringHash.h"
#include "game/physics/scgTypes.h"
#include "physics/collide/shape/hkpBoxShape.h"

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <new>
#include <string>
#include <string_view>

namespace nrtools {

const std::vector<DemoCarType>& DemoCarTypes()
{
    // Budgets (units of the vehicle budget's 1000) leave room for the eight racers (400), eight
    // traffic cars (8 x 35) and five police vehicles (four cars and the helicopter, 230) at once.
    static const std::vector<DemoCarType> types = {
        {"ptn_901_tur_06", "ptn_901", 1, 0, 55, "exotic", 1400.0f, 1.0f, {0.9f, 0.55f, 2.25f}},
        {"default", "default", 2, 0, 35},
        {"kto_rx7_fd_99", "kto_rx7", 3, 0, 45, "tuner", 1280.0f, 0.85f, {0.87f, 0.6f, 2.15f}},
        {"hda_s20_ap_04", "hda_s20", 4, 0, 45, "tuner", 1250.0f, 0.8f, {0.86f, 0.62f, 2.05f}},
        {"nsn_z33_nis_05", "nsn_z33", 5, 0, 45, "tuner", 1440.0f, 0.9f, {0.9f, 0.64f, 2.15f}},
        {"frd_mst_gt_05", "frd_mst", 6, 0, 50, "muscle", 1540.0f, 0.95f, {0.93f, 0.68f, 2.35f}},
        {"chv_cmo_ss_69", "chv_cmo", 7, 0, 50, "muscle", 1590.0f, 0.92f, {0.94f, 0.66f, 2.4f}},
        {"dge_chr_srt_06", "dge_chr", 8, 0, 55, "muscle", 1700.0f, 1.0f, {0.95f, 0.72f, 2.5f}},
        {"lmb_mrc_lp_06", "lmb_mrc", 9, 0, 55, "exotic", 1480.0f, 1.15f, {0.97f, 0.57f, 2.25f}},
        // The police: the patrol car, the pursuit's two cars and its helicopter (type class 1, the
        // cop's). The cars run on their own tuning records; the helicopter is a chopper.
        {kDemoPatrolCopCar, "cop_car_med", 10, 1, 45, nullptr, 1600.0f, 1.0f, {0.92f, 0.7f, 2.4f}},
        {kDemoPursuitCopCar, "cop_car_mid", 11, 1, 45, nullptr, 1650.0f, 1.05f, {0.93f, 0.7f, 2.45f}},
        {kDemoInterceptorCopCar, "cop_car_mst", 12, 1, 45, nullptr, 1560.0f, 1.15f, {0.93f, 0.66f, 2.35f}},
        {kDemoCopHelicopter, "cop_hel_fed", 13, 1, 50, nullptr, 2500.0f, 1.0f, {1.5f, 1.6f, 5.5f}},
        // The quick car (DemoAttributes.h): the player's car's body on a stronger tuning, a racer's
        // car that no race's opponents, dealer or garage list offers (no performance class).
        {kDemoQuickCar, "ptn_901", 14, 0, 55, nullptr, kDemoQuickCarMass, kDemoQuickCarPower, {0.9f, 0.55f, 2.25f}},
    };
    return types;
}

std::vector<const DemoCarType*> DemoRacingCars()
{
    std::vector<const DemoCarType*> cars;
    for (const DemoCarType& t : DemoCarTypes())
        if (t.carClass != nullptr)
            cars.push_back(&t);
    return cars;
}

std::vector<const DemoCarType*> DemoCopCars()
{
    std::vector<const DemoCarType*> cars;
    for (const DemoCarType& t : DemoCarTypes())
        if (t.typeClass == kDemoCopTypeClass && std::string_view(t.name) != kDemoCopHelicopter)
            cars.push_back(&t);
    return cars;
}

const DemoCarType& DemoCarTypeNamed(const char* name)
{
    for (const DemoCarType& t : DemoCarTypes())
        if (std::string_view(t.name) == name)
            return t;
    return DemoCarTypes().front();
}

std::string DemoCarTuningName(const DemoCarType& car) { return std::string(car.name) + "_tuning"; }

void WriteDemoCarPartDatabase(ChunkWriter& bundle)
{
    std::vector<CarTypeRecordSpec> records;
    std::vector<uint32_t> keys;
    for (const DemoCarType& t : DemoCarTypes()) {
        records.push_back({t.name, t.baseName, std::string("CARS\\") + t.name + "\\GEOMETRY.BIN", 0, t.id, t.typeClass, 0});
        keys.push_back(bStringHash(t.name));
    }
    WriteCarTypeChunk(bundle, records);
    // Every slot's default model keys are the car type's own key.
    WriteSlotTemplateChunk(bundle, {}, {});

    // The part group of the BODY slot.
    constexpr uint32_t kBodyGroup = 8;
    // A body part per car type: named as kit 0's body part, "<car type>_KIT00_BODY", with models
    // "<car type>_KIT00_<letter>" for LODs 0..2.
    CarPartPackWriter pack;
    const uint32_t body = pack.AddString("BODY");
    const uint32_t kit = pack.AddString("KIT00");
    const uint32_t letters = pack.AddString("ABCDE");
    pack.SetCarTypeKeys(keys);
    const uint16_t list = pack.AddAttributeList({{bStringHash("PART_NAME_SELECTOR"), 0},
                                                 {bStringHash("PART_NAME_OFFSETS"), CarPartPackWriter::Pair(body)},
                                                 {bStringHash("LOD_NAME_PREFIX_SELECTOR"), 0},
                                                 {bStringHash("LOD_BASE_NAME"), CarPartPackWriter::Pair(kit)},
                                                 {bStringHash("LOD_CHARACTERS_OFFSET"), letters},
                                                 {bStringHash("MAX_LOD"), 2},
                                                 {bStringHash("PARTID_UPGRADE_GROUP"), kBodyGroup << 8}});
    // The part records, written sorted by car type below.
    std::vector<CarPartSpec> parts;
    // Keyed by name, so the part lookups find each car's body in the BODY slot.
    for (size_t i = 0; i < keys.size(); ++i)
        parts.push_back(CarPartSpec{1, uint8_t(i), list, 0, uint16_t(i), 0, bStringHash((std::string(DemoCarTypes()[i].name) + "_KIT00_BODY").c_str())});
    // The player's car wears the demo vinyl as its stock vinyl ("<car type>_STOCK" in the
    // vector-vinyl slot), named by the vinyl's key.
    const uint16_t vinylList = pack.AddAttributeList({{bStringHash("PART_NAME_BASE_HASH"), DemoVinylKey()},
                                                      {bStringHash("PARTID_UPGRADE_GROUP"), kDemoVectorVinylGroup << 8},
                                                      {bStringHash("VINYLLANGUAGEHASH"), bStringHash(kDemoVinylLabel)}});
    parts.push_back(CarPartSpec{1, 0, vinylList, 0, uint16_t(keys.size()), 0, DemoStockVinylPartKey()});
    // The player's car's kit 0 hood, "<car type>_KIT00_HOOD", with models "<car type>_KIT00_HOOD_<letter>".
    constexpr uint32_t kHoodGroup = 66;
    const uint32_t hood = pack.AddString("HOOD");
    const uint16_t hoodList = pack.AddAttributeList({{bStringHash("PART_NAME_SELECTOR"), 0},
                                                     {bStringHash("PART_NAME_OFFSETS"), CarPartPackWriter::Pair(hood)},
                                                     {bStringHash("LOD_NAME_PREFIX_SELECTOR"), 0},
                                                     {bStringHash("LOD_BASE_NAME"), CarPartPackWriter::Pair(kit, hood)},
                                                     {bStringHash("LOD_CHARACTERS_OFFSET"), letters},
                                                     {bStringHash("MAX_LOD"), 2},
                                                     {bStringHash("PARTID_UPGRADE_GROUP"), kHoodGroup << 8}});
    parts.push_back(CarPartSpec{1, 0, hoodList, 0, uint16_t(keys.size() + 1), 0,
                  bStringHash((std::string(DemoCarTypes()[0].name) + "_KIT00_HOOD").c_str())});
    // Its kit 0 windscreen, "<car type>_KIT00_WINDOW_FRONT", with models
    // "<car type>_KIT00_WINDOW_FRONT_<letter>" (DemoCarGeometry.h).
    constexpr uint32_t kWindscreenGroup = 84;
    const uint32_t windscreen = pack.AddString("WINDOW_FRONT");
    const uint16_t windscreenList =
        pack.AddAttributeList({{bStringHash("PART_NAME_SELECTOR"), 0},
                               {bStringHash("PART_NAME_OFFSETS"), CarPartPackWriter::Pair(windscreen)},
                               {bStringHash("LOD_NAME_PREFIX_SELECTOR"), 0},
                               {bStringHash("LOD_BASE_NAME"), CarPartPackWriter::Pair(kit, windscreen)},
                               {bStringHash("LOD_CHARACTERS_OFFSET"), letters},
                               {bStringHash("MAX_LOD"), 2},
                               {bStringHash("PARTID_UPGRADE_GROUP"), kWindscreenGroup << 8}});
    parts.push_back(CarPartSpec{1, 0, windscreenList, 0, uint16_t(keys.size() + 2), 0,
                  bStringHash((std::string(DemoCarTypes()[0].name) + "_KIT00_WINDOW_FRONT").c_str())});
    // Every car type's licence plate (group "PLATES"), "<car type>_KIT00_LICENSE_PLATE", whose
    // models are the shared plate's "LICENSE_PLATE_<letter>" (DemoCarPlates.h): the prefix
    // "LICENSE" continued over "_PLATE_<letter>".
    constexpr uint32_t kPlateGroup = 68; // "PLATES" in the part group table
    const uint32_t plateName = pack.AddString(kDemoPlateSlotName);
    const uint32_t plateBase = pack.AddString("PLATE");
    const uint16_t plateList =
        pack.AddAttributeList({{bStringHash("PART_NAME_SELECTOR"), 0},
                               {bStringHash("PART_NAME_OFFSETS"), CarPartPackWriter::Pair(plateName)},
                               {bStringHash("LOD_NAME_PREFIX_SELECTOR"), 2},
                               {bStringHash("LOD_NAME_PREFIX_NAMEHASH"), bStringHash("LICENSE")},
                               {bStringHash("LOD_BASE_NAME"), CarPartPackWriter::Pair(plateBase)},
                               {bStringHash("LOD_CHARACTERS_OFFSET"), letters},
                               {bStringHash("MAX_LOD"), 2},
                               {bStringHash("PARTID_UPGRADE_GROUP"), kPlateGroup << 8}});
    for (size_t i = 0; i < keys.size(); ++i)
        parts.push_back(CarPartSpec{1, uint8_t(i), plateList, 0, uint16_t(keys.size() + 3 + i), 0,
                      bStringHash((std::string(DemoCarTypes()[i].name) + "_KIT00_LICENSE_PLATE").c_str())});
    // The database looks a car type's parts up by bisecting the records on their car type, so they
    // go in sorted by it; the sort is stable, so each car type keeps its parts in the order above
    // (its first part of a slot's group is the one a lookup finds first).
    std::stable_sort(parts.begin(), parts.end(),
                     [](const CarPartSpec& a, const CarPartSpec& b) { return a.carType < b.carType; });
    for (const CarPartSpec& part : parts)
        pack.AddPart(part);
    pack.Write(bundle);

    // The tables the database keeps for readers outside it (it interprets none of their bytes):
    // the car types' name keys in record order; then a table of 32 words, the car types' ids (0
    // past the last type), and the keys of the car types' base names in record order.
    std::vector<uint8_t> nameKeys, ids(128, 0), baseKeys;
    auto put32 = [](std::vector<uint8_t>& out, uint32_t v) {
        for (int b = 0; b < 4; ++b)
            out.push_back(uint8_t(v >> (8 * b)));
    };
    for (size_t i = 0; i < DemoCarTypes().size(); ++i) {
        const DemoCarType& t = DemoCarTypes()[i];
        put32(nameKeys, bStringHash(t.name));
        put32(baseKeys, bStringHash(t.baseName));
        if (i < ids.size() / 4)
            for (int b = 0; b < 4; ++b)
                ids[4 * i + size_t(b)] = uint8_t(uint32_t(t.id) >> (8 * b));
    }
    WriteCarPartTable8Chunk(bundle, nameKeys);
    WriteCarPartTable9Chunk(bundle, ids, baseKeys);
}

void WriteDemoVinylPartTable(ChunkWriter& bundle)
{
    bundle.Chunk(0x3CE13, VinylPartTableBody({{DemoStockVinylPartKey(), 1.0f}}));
}

uint32_t DemoStockVinylPartKey() { return bStringHash((std::string(DemoCarTypes()[0].name) + "_STOCK").c_str()); }

namespace {

// One collision header whose root is a single box bounds of the car body's half extents, centred
// on the body.
std::vector<uint8_t> DemoCarCollisionPackfile(const DemoCarType& car)
{
    const char* carType = car.name;
    CollisionPackfileWriter w;
    const uint32_t header = w.Add(sizeof(scgHeader));
    w.Object(header, "scgHeader");
    scgHeader h{};
    h.fNameHash = UCrc32::HashString(carType);
    h.fNumBounds = 1;
    h.arrBones.capacityAndFlags = int32_t(0x80000000u);
    h.arrRenderNodes.capacityAndFlags = int32_t(0x80000000u);
    w.Put(header, h);

    const uint32_t root = w.Add(sizeof(scgBounds));
    w.Object(root, "scgBounds");
    scgBounds b{};
    b.fOrientation[3] = 1.0f;
    for (int i = 0; i < 3; ++i)
        b.fHalfDimensions[i] = car.halfExtents[i];
    b.fType = scgBounds::kBounds_Geometry;
    b.fShapeType = scgBounds::kShape_Box;
    b.fNameHash = UCrc32::HashString("BODY");
    b.fBoneIndex = -1;
    b.fRenderHeirarchyIndex = -1;
    b.fChildren.capacityAndFlags = int32_t(0x80000000u);
    // A car's hood is a piece of its own: a thin box over the body's nose (x across, y up, z
    // forward, from the body's centre), the part that a crash can knock off (the damage model
    // finds it by its name), flying as the smackable "demo_car_hood" (DemoDamage.h). The
    // helicopter has none.
    const bool hood = std::string_view(carType) != kDemoCopHelicopter;
    if (hood) {
        h.fNumBounds = 2;
        w.Put(header, h);
        b.fChildren.size = 1;
        b.fChildren.capacityAndFlags = int32_t(1u | 0x80000000u);
    }
    w.Put(root, b);
    w.Pointer(header + offsetof(scgHeader, fRoot), root);
    if (hood) {
        const uint32_t list = w.Add(8, 8);
        w.Pointer(root + offsetof(scgBounds, fChildren), list);
        const uint32_t piece = w.Add(sizeof(scgBounds));
        w.Object(piece, "scgBounds");
        scgBounds p{};
        p.fOrientation[3] = 1.0f;
        p.fPosition[1] = 1.0f - kDemoCarRestHeight;
        p.fPosition[2] = std::min(1.45f, car.halfExtents[2] - 0.45f);
        p.fHalfDimensions[0] = 0.7f;
        p.fHalfDimensions[1] = 0.05f;
        p.fHalfDimensions[2] = 0.45f;
        p.fType = scgBounds::kBounds_Geometry;
        p.fShapeType = scgBounds::kShape_Box;
        p.fNameHash = UCrc32::HashString("HOOD");
        p.fAttributeName = UCrc32::HashString(kDemoCarHoodPiece);
        p.fBoneIndex = -1;
        p.fRenderHeirarchyIndex = -1;
        p.fChildren.capacityAndFlags = int32_t(0x80000000u);
        w.Put(piece, p);
        w.Pointer(list, piece);
        // Its shape, the box the flying piece collides as. The object is built in zeroed memory and
        // written without its virtual table pointer, which loading restores, so the file's bytes
        // are the same on every run.
        alignas(16) unsigned char shapeBytes[sizeof(hkpBoxShape)] = {};
        ::new (shapeBytes) hkpBoxShape(hkVector4(p.fHalfDimensions[0], p.fHalfDimensions[1], p.fHalfDimensions[2]), 0.0f);
        std::memset(shapeBytes, 0, sizeof(void*));
        const uint32_t shape = w.Add(sizeof shapeBytes);
        w.Put(shape, shapeBytes, sizeof shapeBytes);
        w.Object(shape, "hkpBoxShape");
        w.Pointer(piece + offsetof(scgBounds, fShape), shape);
    }
    return w.Packfile();
}

} // namespace

void WriteDemoCarCollision(ChunkWriter& bundle)
{
    std::vector<std::vector<uint8_t>> packfiles;
    for (const DemoCarType& t : DemoCarTypes())
        packfiles.push_back(DemoCarCollisionPackfile(t));
    WriteCollisionChunk(bundle, packfiles);
}

} // namespace nrtools
