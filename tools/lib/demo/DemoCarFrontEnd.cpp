/*
 * Writes the demo's front-end data: car records, camera presets, the slot camera table, the
 * cinematic camera names and the texts for cars and purchase buttons. The class
 * kDemoCarFrontEndClass is shared by several kinds of collection, and AddDemoCarFrontEndRecords is
 * the function that defines it, while the photo-mode and slot-camera functions just add
 * collections under its key. Car class names decide price and type, and one static name table
 * feeds both the car records and the language pack. The slot camera is found through a chain of
 * keys, from table to entry to camera, and the cinematic table has a small class of its own.
 */
#include "demo/DemoCarFrontEnd.h"

#include "demo/DemoCars.h"
#include "demo/DemoCinematics.h"
#include "game/core/attrib/AttribKey.h"

#include <algorithm>
#include <cctype>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

namespace nrtools {

// The null test comes first because a string_view can't be made from a null pointer. The
// comparison is exact, case included, and a class that isn't listed costs 0, the same as no class.
int32_t DemoCarFrontEndPrice(const DemoCarType& car)
{
    if (car.carClass == nullptr)
        return 0;
    const std::string_view cls = car.carClass;
    if (cls == "tuner")
        return 15000;
    if (cls == "muscle")
        return 40000;
    return cls == "exotic" ? 60000 : 0;
}

// Searches the table by exact vehicle name and returns a pointer into static storage, which
// callers needn't free and may keep. A null or unknown name gives null, so results must be tested
// before use.
const DemoCarName* DemoCarNameOf(const char* vehicle)
{
    static const DemoCarName kNames[] = {
        {"ptn_901_tur_06", "PATTON", "901", "Patton 901 Turbo"}, {"kto_rx7_fd_99", "KATO", "RX7", "Kato RX7"},
        {"hda_s20_ap_04", "HAYDA", "S20", "Hayda S20"},          {"nsn_z33_nis_05", "NESSAN", "Z33", "Nessan Z33"},
        {"frd_mst_gt_05", "FJORD", "MAST", "Fjord Mast GT"},     {"chv_cmo_ss_69", "CHEVALLE", "COMO", "Chevalle Como SS"},
        {"dge_chr_srt_06", "DORGE", "CHARR", "Dorge Charr SRT"}, {"lmb_mrc_lp_06", "LUMBRA", "MERCA", "Lumbra Merca"},
    };
    for (const DemoCarName& n : kNames)
        if (vehicle != nullptr && std::string_view(n.vehicle) == vehicle)
            return &n;
    return nullptr;
}

// Uses the same three class names as DemoCarFrontEndPrice, so a new car class has to be added to
// both. Without a match the type is -1, since 0 already stands for tuner.
int32_t DemoCarFrontEndType(const DemoCarType& car)
{
    if (car.carClass == nullptr)
        return -1;
    const std::string_view cls = car.carClass;
    return cls == "tuner" ? 0 : cls == "muscle" ? 1 : cls == "exotic" ? 2 : -1;
}

// Defines the class once, then writes one collection per racing car, keyed by the car's name.
// Fixed numbers go into the layout block and the two name texts into nodes.
void AddDemoCarFrontEndRecords(VaultWriter& w)
{
    // Definition flags and node flags are different sets: 0x02 marks a layout field in a
    // definition but an array in a node, and an array definition has 0x01. The constants with Def
    // in their names belong to definitions.
    constexpr uint8_t kDefLayout = 0x02, kDefArray = 0x01;
    constexpr uint8_t kDefNode = 0x00, kPointerNode = 0x00, kNoDefault = 0x08;
    VaultClass frontend;
    frontend.key = Attrib::StringToKey(kDemoCarFrontEndClass);
    frontend.collectionSlots = 16;
    frontend.layoutSize = DemoCarFrontEndLayout::kClassSize;
    const uint32_t int32 = Attrib::StringToKey("int32_t");
    const uint32_t text = Attrib::StringToKey("Qv::Reflection::Text");
    // Layout fields give their offset in the block and their size. The entries with offset 0 and
    // no layout flag don't occupy the block at all; their values live in nodes of the collections
    // that have them.
    frontend.definitions = {{Attrib::StringToKey("type"), int32, DemoCarFrontEndLayout::kType, 4, 0, kDefLayout},
                            {Attrib::StringToKey("price"), int32, DemoCarFrontEndLayout::kPrice, 4, 0, kDefLayout},
                            {Attrib::StringToKey("showroom"), int32, DemoCarFrontEndLayout::kShowroom, 4, 0, kDefLayout},
                            {Attrib::StringToKey("selectable"), int32, DemoCarFrontEndLayout::kSelectable, 4, 0,
                             kDefLayout},
                            {Attrib::StringToKey("manufacturer"), text, 0, 4, 0, kDefNode},
                            {Attrib::StringToKey("model"), text, 0, 4, 0, kDefNode},
                            // A camera preset's auto-orbit switch, its speed and its third value.
                            {0x998DD0DBu, Attrib::StringToKey("bool"), 0, 1, 0, kNoDefault},
                            {0x428779C3u, Attrib::StringToKey("float"), 0, 4, 0, kNoDefault},
                            {0x9FB9550Au, Attrib::StringToKey("float"), 0, 4, 0, kNoDefault},
                            // The slot camera table's array and an entry's camera reference.
                            {kSlotCameraNamesKey, Attrib::StringToKey(DemoSlotCamera::kEntryType), 0, DemoSlotCamera::kEntrySize, 0,
                             kDefArray},
                            {kSlotCameraReferenceKey, Attrib::StringToKey("Attrib::RefSpec"), 0, 12, 0, kDefNode}};
    // The keys are hashes, so the order in which the definitions are listed above says nothing
    // about their numeric order. Sorting here lets a new one be listed anywhere, and it has to
    // happen before the class is handed to the writer.
    std::sort(frontend.definitions.begin(), frontend.definitions.end(),
              [](const VaultDefinition& a, const VaultDefinition& b) { return a.key < b.key; });
    w.AddClass(frontend);
    for (const DemoCarType* car : DemoRacingCars()) {
        // Starts from zeros, so bytes that no field below covers have a fixed value in the output.
        std::vector<uint8_t> layout(DemoCarFrontEndLayout::kClassSize, 0);
        const int32_t type = DemoCarFrontEndType(*car);
        const int32_t price = DemoCarFrontEndPrice(*car);
        const int32_t showroom = 0;
        const int32_t selectable = 1;
        std::memcpy(&layout[DemoCarFrontEndLayout::kType], &type, 4);
        std::memcpy(&layout[DemoCarFrontEndLayout::kPrice], &price, 4);
        std::memcpy(&layout[DemoCarFrontEndLayout::kShowroom], &showroom, 4);
        std::memcpy(&layout[DemoCarFrontEndLayout::kSelectable], &selectable, 4);
        VaultCollection c;
        c.key = Attrib::StringToKey(car->name);
        c.classKey = frontend.key;
        c.hasLayout = true;
        c.layoutOffset = w.AddData(layout.data(), layout.size());
        // A car that isn't in the name table still gets its layout, but neither of the two text
        // nodes. AddDemoCarNameTexts does the same lookup, so it skips the same cars.
        if (const DemoCarName* name = DemoCarNameOf(car->name)) {
            c.nodes.push_back({Attrib::StringToKey("manufacturer"), w.AddText(name->manufacturer), text, kPointerNode});
            c.nodes.push_back({Attrib::StringToKey("model"), w.AddText(name->model), text, kPointerNode});
        }
        w.AddCollection(c);
    }
}

namespace {

// A camera collection of the class "frontend": its 64-byte camera record (the layout of
// DemoPhotoModePreset) and beside it the auto-orbit switch (off), its speed (0) and third value.
struct DemoCameraPose {
    // Both callers fill these by position, so changing the order would silently swap angles and
    // distances. The two pitch limits come last because they have defaults and may be left out.
    float pitch, yaw, distance, lookAtHeight, fieldOfView, duration;
    float pitchMin = DemoPhotoModePreset::kPitchLowest, pitchMax = DemoPhotoModePreset::kPitchHighest;
};

// Takes a finished key because the callers hash differently: the photo-mode presets use the
// lower-case hash, the slot camera the plain one.
void AddDemoCameraCollection(VaultWriter& w, uint32_t key, const DemoCameraPose& pose)
{
    constexpr uint8_t kInline = 0x40;
    using P = DemoPhotoModePreset;
    // Camera records and car records use the same block size but read it with different offsets,
    // so the collection's key decides what the bytes mean.
    std::vector<uint8_t> layout(DemoCarFrontEndLayout::kClassSize, 0);
    // Copies the float's bytes to an offset in the block. Nothing checks the range, so each offset
    // plus 4 must lie within kClassSize.
    auto put = [&layout](uint16_t at, float v) { std::memcpy(&layout[at], &v, 4); };
    // This field is an integer, so it is copied directly; passing it through put would store the
    // bit pattern of 1.0 instead of 1.
    const int32_t halfCycles = 1;
    std::memcpy(&layout[P::kHalfCycles], &halfCycles, 4);
    put(P::kPitchMin, pose.pitchMin);
    put(P::kPitchMax, pose.pitchMax);
    put(P::kPitch, pose.pitch);
    put(P::kDistance, pose.distance);
    put(P::kYaw, pose.yaw);
    put(P::kLookAtZ, pose.lookAtHeight);
    put(P::kFieldOfView, pose.fieldOfView);
    // The damping isn't part of the pose, so every camera written here gets the same 7.
    put(P::kDamping, 7.0f);
    put(P::kDuration, pose.duration);
    float zero = 0.0f;
    uint32_t zeroBits = 0;
    // Inline nodes hold raw bits, so the float is copied into a uint32_t before it goes into a
    // node.
    std::memcpy(&zeroBits, &zero, 4);
    VaultCollection c;
    c.key = key;
    c.classKey = Attrib::StringToKey(kDemoCarFrontEndClass);
    c.hasLayout = true;
    c.layoutOffset = w.AddData(layout.data(), layout.size());
    // The camera holds still: auto-orbit off, at no speed.
    c.nodes.push_back({0x998DD0DBu, 1, Attrib::StringToKey("bool"), kInline});
    c.nodes.push_back({0x428779C3u, zeroBits, Attrib::StringToKey("float"), kInline});
    c.nodes.push_back({0x9FB9550Au, zeroBits, Attrib::StringToKey("float"), kInline});
    w.AddCollection(c);
}

} // namespace

// Both presets get one pose and differ just in their keys, so a change to the constants moves the
// two together.
void AddDemoPhotoModePresets(VaultWriter& w)
{
    using P = DemoPhotoModePreset;
    const DemoCameraPose pose{P::kPitchDegrees, P::kYawDegrees, P::kDistanceMetres, P::kLookAtHeight,
                              P::kFieldOfViewDegrees, P::kDurationSeconds};
    for (const char* name : {"photo_mode_garage", "photo_mode_garage_4_3"})
        AddDemoCameraCollection(w, Attrib::StringToLowerCaseKey(name), pose);
}

// Builds the table in three steps: the slot names, then the header and rows as one block, then the
// links from rows to names. The links need the offsets of both, so they come last. The count is
// stored in 16 bits, which limits the table to 65535 rows; with no rows the result is a 16-byte
// block with zero counts.
uint32_t AddSlotCameraTableArray(VaultWriter& w, const std::vector<SlotCameraRow>& rows)
{
    constexpr uint16_t kRowSize = DemoSlotCamera::kEntrySize;
    std::vector<uint32_t> names;
    // The extra byte keeps the terminating zero, without which the stored name would run on into
    // whatever follows it.
    for (const SlotCameraRow& row : rows)
        names.push_back(w.AddData(row.slot, std::strlen(row.slot) + 1, 4));
    std::vector<uint8_t> table(16 + rows.size() * kRowSize, 0);
    const uint16_t count = uint16_t(rows.size());
    // The header fills 8 bytes, but the rows begin at 16 and the bytes between stay zero. This
    // differs from the camera arrays in DemoCamera.cpp, whose elements follow the header directly
    // and whose fourth word is 0.
    const uint16_t header[4] = {count, count, kRowSize, 0x8000};
    std::memcpy(table.data(), header, sizeof header);
    for (size_t i = 0; i < rows.size(); ++i) {
        // Within a row the name link is at 0, the widescreen entry's key at 8 and the normal
        // entry's key at 20. For the first row that means block offsets 16, 24 and 36.
        std::memcpy(&table[16 + i * kRowSize + 8], &rows[i].wideEntry, 4);
        std::memcpy(&table[16 + i * kRowSize + 20], &rows[i].normalEntry, 4);
    }
    const uint32_t at = w.AddData(table.data(), table.size(), 16);
    // The start of each row was left zero in the block; this records that it points to the stored
    // name. It can't be done earlier, because the slot's position depends on where the block was
    // placed.
    for (size_t i = 0; i < rows.size(); ++i)
        w.AddDataSlot(at + 16 + uint32_t(i * kRowSize), names[i]);
    return at;
}

// Writes the chain from its far end: the camera, the two entries that refer to it, then the table
// whose row names the entries. The entries and the camera are linked by key, but the table's array
// must be stored before its node can carry the offset.
void AddDemoSlotCameraTable(VaultWriter& w)
{
    using S = DemoSlotCamera;
    const uint32_t frontend = Attrib::StringToKey(kDemoCarFrontEndClass);
    const uint32_t camera = Attrib::StringToKey(S::kCamera);
    // The last two numbers replace the pose's default pitch limits with 80 and 120 for this
    // camera.
    AddDemoCameraCollection(w, camera,
                            {S::kPitchDegrees, S::kYawDegrees, S::kDistanceMetres, S::kLookAtHeight,
                             S::kFieldOfViewDegrees, S::kDurationSeconds, 80.0f, 120.0f});
    // Every collection of the class has its layout; the entries and the table leave theirs zero.
    const std::vector<uint8_t> blank(DemoCarFrontEndLayout::kClassSize, 0);
    // The slot's two entries (the widescreen one and the normal one) name the same camera.
    const uint32_t reference[3] = {frontend, camera, 0};
    for (const char* entry : {S::kEntry, S::kWideEntry}) {
        VaultCollection c;
        c.key = Attrib::StringToKey(entry);
        c.classKey = frontend;
        c.hasLayout = true;
        c.layoutOffset = w.AddData(blank.data(), blank.size());
        c.nodes.push_back({kSlotCameraReferenceKey, w.AddData(reference, sizeof reference, 4), Attrib::StringToKey("Attrib::RefSpec"),
                           0x00});
        w.AddCollection(c);
    }
    // Both keys lead to the same camera, so exchanging them would make no visible difference in
    // the demo; the order matters as soon as the entries name different cameras.
    const uint32_t at = AddSlotCameraTableArray(
        w, {{S::kSlot, Attrib::StringToKey(S::kWideEntry), Attrib::StringToKey(S::kEntry)}});
    VaultCollection c;
    c.key = kSlotCameraTableKey;
    c.classKey = frontend;
    c.hasLayout = true;
    c.layoutOffset = w.AddData(blank.data(), blank.size());
    // Here 0x02 is the node flag for an array, and the value is the offset that
    // AddSlotCameraTableArray returned.
    c.nodes.push_back({kSlotCameraNamesKey, at, Attrib::StringToKey(S::kEntryType), 0x02});
    w.AddCollection(c);
}

// Writes one collection per showroom camera in a class whose whole layout is a link to the
// camera's name. The text keeps its original spelling while the collection's key is hashed from
// the lower-case form, so a lookup has to lower the name first.
void AddDemoCinematicCameraTable(VaultWriter& w)
{
    VaultClass table;
    table.key = kDemoCinematicTableClass;
    table.collectionSlots = 4;
    table.layoutSize = 4; // the name's text slot
    w.AddClass(table);
    for (const char* camera : kDemoShowroomCameras) {
        const uint32_t text = w.AddData(camera, std::strlen(camera) + 1, 4);
        const uint32_t zero = 0;
        // The layout is stored as four zero bytes and then turned into a link to the text, the
        // same two steps as for the slot names.
        const uint32_t layout = w.AddData(&zero, 4, 16);
        w.AddDataSlot(layout, text);
        std::string key = camera;
        // The cast is needed because tolower is undefined for negative values, which a plain char
        // may hold.
        for (char& c : key)
            c = char(std::tolower(static_cast<unsigned char>(c)));
        VaultCollection c;
        c.key = Attrib::StringToKey(key.c_str());
        c.classKey = table.key;
        c.hasLayout = true;
        c.layoutOffset = layout;
        w.AddCollection(c);
    }
}

// Builds each label from the strings that also fill the manufacturer and model nodes, so the two
// stay in step: "KATO" and "RX7" give "CARNAME_KATO_RX7", shown as "Kato RX7".
void AddDemoCarNameTexts(LanguagePack& pack)
{
    for (const DemoCarType* car : DemoRacingCars())
        if (const DemoCarName* name = DemoCarNameOf(car->name))
            AddLanguageText(pack, (std::string("CARNAME_") + name->manufacturer + "_" + name->model).c_str(), name->shown);
}

// These two texts are stored under ready-made numeric keys, whereas the car names pass a label to
// AddLanguageText.
void AddDemoPurchaseButtonTexts(LanguagePack& pack)
{
    pack.texts[kDemoBuyTextKey] = "Buy";
    pack.texts[kDemoCancelTextKey] = "Cancel";
}

} // namespace nrtools
