/*
 * Writes the vault attributes behind car damage: curves and thresholds for each zone, the slots
 * and sockets of attached parts, and the pieces that fly off. AddDemoDamageClass writes its own
 * class and collection, then passes the same writer on to the socket, vehicle spec and piece
 * writers. Arrays, texts and layouts go into the vault's data first and the node or collection
 * keeps the returned offset, while single floats sit in the node itself. Element sizes appear in
 * the type list, the class definitions and the array headers, and must agree in all three.
 */
#include "demo/DemoDamage.h"

#include "demo/DemoDamageCar.h"
#include "demo/DemoRoadBlockProps.h"
#include "formats/VaultWriter.h"
#include "game/core/UCrc32.h"
#include "game/core/attrib/AttribKey.h"
#include "game/core/math/Curve.h"
#include "game/damage/SocketLayout.h"

#include <algorithm>
#include <cstring>
#include <set>

namespace nrtools {

namespace {

constexpr uint32_t kDamageClass = 0xa8179450u;
constexpr uint32_t kZoneCurves = 0x8cd503afu;
constexpr uint32_t kZoneThresholds = 0xc56e139du;
constexpr uint32_t kLatchStrength = 0x2a06850eu;
constexpr uint32_t kObjectLow = 0x2f0a6e4fu;
constexpr uint32_t kObjectHigh = 0x9eda11fbu;
constexpr const char* kRecordType = "DamageZoneThresholds";
// Eight floats of 4 bytes: three damage levels, one zero and four light and glass thresholds.
constexpr uint32_t kRecordSize = 32;
// The length of both the curve array and the threshold array, so one zone index serves for both.
constexpr int kZones = 14;

uint32_t Bits(float f)
{
    // Copying the bytes gives the float's exact pattern without breaking the aliasing rules; 1.0f
    // becomes 0x3F800000.
    uint32_t u;
    std::memcpy(&u, &f, 4);
    return u;
}

} // namespace

std::vector<std::pair<std::string, uint32_t>> DemoDamageTypes()
{
    std::vector<std::pair<std::string, uint32_t>> types = {{"Curve", VaultWriter::kStoredCurveSize},
                                                           {kRecordType, kRecordSize}};
    // The socket types are appended here, so this one list covers both classes' records: two types
    // of its own and three for sockets.
    for (const auto& t : DamageSocketTypes())
        types.push_back(t);
    return types;
}

void AddDemoDamageClass(VaultWriter& w)
{
    VaultClass damage;
    damage.key = kDamageClass;
    damage.collectionSlots = 2;
    // Bit 0x01 is set on the two fields stored as arrays, whose nodes below carry 0x02; the three
    // plain floats have no flags here and use inline nodes (0x40).
    damage.definitions = {{kZoneCurves, Attrib::StringToKey("Curve"), 0, VaultWriter::kStoredCurveSize, 0, 0x21},
                          {kZoneThresholds, Attrib::StringToKey(kRecordType), 0, kRecordSize, 0, 0x01},
                          {kLatchStrength, Attrib::StringToKey("float"), 0, 4, 0, 0x00},
                          {kObjectLow, Attrib::StringToKey("float"), 0, 4, 0, 0x00},
                          {kObjectHigh, Attrib::StringToKey("float"), 0, 4, 0, 0x00}};
    w.AddClass(damage);

    // Damage rises linearly with the closing speed.
    const float values[2] = {0.0f, 1.0f}, positions[2] = {0.0f, kDemoDamageFullMph};
    bCurveRange range{};
    float x[2], y[2], y2[2];
    // Each output buffer has room for two entries, one per input point. A curve with more points
    // needs larger buffers, new counts in this call and longer copies below.
    bCurveFromPoints(values, positions, 2, &range, x, y, y2, 2);
    VaultWriter::CurveData curve;
    curve.xMin = range.xMin, curve.xMax = range.xMax, curve.yMin = range.yMin, curve.yMax = range.yMax;
    curve.x.assign(x, x + 2), curve.y.assign(y, y + 2), curve.y2.assign(y2, y2 + 2);

    // A 16-byte header and 14 records of 32 bytes make 464 bytes; zone 13, the last, starts at 16
    // + 13 * 32 = 432.
    std::vector<uint8_t> records(16 + kZones * kRecordSize, 0);
    // The same header that AddArray builds: count, capacity, element size and the fixed flag.
    const uint16_t header[8] = {kZones, kZones, uint16_t(kRecordSize), 0x8000, 0, 0, 0, 0};
    std::memcpy(records.data(), header, sizeof header);
    // The zero in fourth place fills up the first group of four floats, so the light and glass
    // thresholds start at byte 16 of the record.
    const float record[8] = {kDemoDamageLevelMph[0],       kDemoDamageLevelMph[1],       kDemoDamageLevelMph[2],
                             0.0f,
                             kDemoLightGlassThresholds[0], kDemoLightGlassThresholds[1], kDemoLightGlassThresholds[2],
                             kDemoLightGlassThresholds[3]};
    for (int z = 0; z < kZones; ++z)
        std::memcpy(&records[16 + size_t(z) * kRecordSize], record, sizeof record);

    VaultCollection c;
    c.key = Attrib::StringToKey("default");
    c.classKey = kDamageClass;
    // The one curve is repeated 14 times, so every zone responds alike to the closing speed; a
    // zone of its own needs a different entry at its index.
    c.nodes.push_back({kZoneCurves, w.AddCurves(std::vector<VaultWriter::CurveData>(kZones, curve), true),
                       Attrib::StringToKey("Curve"), 0x02});
    c.nodes.push_back({kZoneThresholds, w.AddData(records.data(), records.size()), Attrib::StringToKey(kRecordType),
                       0x02});
    // Inline values: the node holds the float's bits, so they must go through Bits, as a plain
    // cast would store 100.0f as the integer 100.
    c.nodes.push_back({kLatchStrength, Bits(kDemoLatchStrength), Attrib::StringToKey("float"), 0x40});
    c.nodes.push_back({kObjectLow, Bits(100.0f), Attrib::StringToKey("float"), 0x40});
    c.nodes.push_back({kObjectHigh, Bits(900.0f), Attrib::StringToKey("float"), 0x40});
    w.AddCollection(c);

    AddDamageSocketClass(w, {DemoDamageSockets()});
    AddDemoDamageSpecs(w); // vehicles get their damage model
    AddDemoCarPieces(w);   // what flies off a car
}

void AddDemoCarPieces(VaultWriter& w)
{
    constexpr uint16_t kLayoutSize = 36;
    VaultClass pieces;
    // This class and the hood's collection are keyed with UCrc32 hashes, unlike the damage class's
    // collection, which uses StringToKey; a lookup has to use the same hash.
    pieces.key = UCrc32::HashString("smackable");
    // The road block's props share this class, so the table is sized for both groups. A piece
    // added to either must also be counted in that group's constant.
    pieces.collectionSlots = VaultTableSlots(kDemoCarPieceCollections + kDemoRoadBlockPropCollections);
    pieces.layoutSize = kLayoutSize;
    pieces.definitions = DemoRoadBlockPropDefinitions();
    w.AddClass(pieces);
    uint8_t layout[kLayoutSize] = {};
    // Mass fills bytes 16 to 19 of the layout and lifetime bytes 24 to 27; the rest of the 36
    // bytes stay zero.
    std::memcpy(layout + 16, &kDemoCarHoodMass, 4);
    std::memcpy(layout + 24, &kDemoCarHoodLifetime, 4);
    VaultCollection hood;
    hood.key = UCrc32::HashString(kDemoCarHoodPiece);
    hood.classKey = pieces.key;
    hood.hasLayout = true;
    hood.layoutOffset = w.AddData(layout, sizeof layout);
    w.AddCollection(hood);
    // The road block's sawhorse and spike strip.
    AddDemoRoadBlockPropRecords(w, pieces.key, kLayoutSize);
}

namespace {

namespace L = DamageSocketLayout;

// The damage model's name key: UCrc32 of the upper-cased name (at most 127 characters).
uint32_t NameKey(const std::string& name)
{
    // An empty name gives key 0 instead of a hash, so an entry without a name has a zero field.
    if (name.empty())
        return 0;
    std::string upper = name.substr(0, 127);
    // Only the ASCII letters a to z change, whatever the locale, so "Hood" and "HOOD" give the
    // same key.
    for (char& c : upper)
        if (c >= 'a' && c <= 'z')
            c = char(c - 'a' + 'A');
    return UCrc32::HashString(upper.c_str());
}

// An array value: the 16-byte header (count, capacity, element size, fixed flag) and the elements.
uint32_t AddArray(VaultWriter& w, const std::vector<uint8_t>& elements, uint32_t elementSize)
{
    // The buffer must hold whole elements, and at most 65535 of them, because the header stores
    // the count in 16 bits.
    const uint16_t count = uint16_t(elements.size() / elementSize);
    std::vector<uint8_t> data(16 + elements.size(), 0);
    const uint16_t header[8] = {count, count, uint16_t(elementSize), 0x8000, 0, 0, 0, 0};
    std::memcpy(data.data(), header, sizeof header);
    // An empty list still yields a valid array, a header with count 0; the test avoids a copy from
    // a vector that may have no storage.
    if (!elements.empty())
        std::memcpy(data.data() + 16, elements.data(), elements.size());
    return w.AddData(data.data(), data.size());
}

uint32_t AddText(VaultWriter& w, const std::string& text)
{
    // The buffer starts zeroed and at most its size less one is copied, so the text always ends in
    // a zero and longer text is cut. The whole buffer is written, which keeps the value at its
    // type's declared size.
    char bytes[L::kSocketTextSize] = {};
    std::memcpy(bytes, text.data(), std::min<std::size_t>(text.size(), L::kSocketTextSize - 1));
    return w.AddData(bytes, sizeof bytes);
}

} // namespace

std::vector<std::pair<std::string, uint32_t>> DamageSocketTypes()
{
    return {{L::kSlotEntryType, L::kSlotEntrySize},
            {L::kSocketEntryType, L::kSocketEntrySize},
            {L::kSocketTextType, L::kSocketTextSize}};
}

// Writes the socket class, then the settings class with one collection per distinct settings name,
// and last the socket collections, whose slots refer to settings by class and collection key.
void AddDamageSocketClass(VaultWriter& w, const std::vector<DamageSocketCollection>& collections)
{
    const uint32_t settingsClass = Attrib::StringToKey(kDamageSocketSettingsClass);
    const uint32_t slotType = Attrib::StringToKey(L::kSlotEntryType);
    const uint32_t socketType = Attrib::StringToKey(L::kSocketEntryType);
    const uint32_t textType = Attrib::StringToKey(L::kSocketTextType);

    VaultClass sockets;
    sockets.key = L::kSocketAttributeClass;
    sockets.collectionSlots = uint32_t(collections.size() + 1);
    sockets.definitions = {{L::kSlotEntryArray, slotType, 0, uint16_t(L::kSlotEntrySize), 0, 0x01},
                           {L::kSocketEntryArray, socketType, 0, uint16_t(L::kSocketEntrySize), 0, 0x01}};
    w.AddClass(sockets);

    // Names are gathered over all collections first, because the class needs its slot count before
    // any settings collection is written.
    std::set<std::string> settingsNames;
    for (const auto& c : collections)
        for (const auto& slot : c.slots)
            if (!slot.settingsName.empty())
                settingsNames.insert(slot.settingsName);
    VaultClass settings;
    settings.key = settingsClass;
    // Read before the loop below empties the set. The extra slot keeps the table from having none
    // when no slot names any settings.
    settings.collectionSlots = uint32_t(settingsNames.size() + 1);
    settings.definitions = {{L::kSettingsNameAttribute, textType, 0, uint16_t(L::kSocketTextSize), 0, 0x00},
                            {L::kSettingsFileAttribute, textType, 0, uint16_t(L::kSocketTextSize), 0, 0x00}};
    w.AddClass(settings);
    for (const auto& c : collections)
        for (const auto& slot : c.slots) {
            // Erasing the name marks it as written, so the first slot using it writes the
            // collection and later ones are skipped. If two slots share a name but give different
            // files, the first slot's file is the one stored.
            if (slot.settingsName.empty() || settingsNames.erase(slot.settingsName) == 0)
                continue; // none, or written already
            VaultCollection s;
            s.key = Attrib::StringToKey(slot.settingsName.c_str());
            s.classKey = settingsClass;
            s.nodes.push_back({L::kSettingsNameAttribute, AddText(w, slot.settingsName), textType, 0x00});
            s.nodes.push_back({L::kSettingsFileAttribute, AddText(w, slot.settingsFile), textType, 0x00});
            w.AddCollection(s);
        }

    for (const auto& c : collections) {
        // Zero-filled, so a slot without settings keeps zero in both its settings class and
        // collection fields.
        std::vector<uint8_t> slots(c.slots.size() * L::kSlotEntrySize, 0);
        for (std::size_t i = 0; i < c.slots.size(); ++i) {
            uint8_t* e = &slots[i * L::kSlotEntrySize];
            const DamageSlotSpec& slot = c.slots[i];
            L::WriteU32(e, L::Slot::kSlotId, uint32_t(slot.slotId));
            L::WriteU32(e, L::Slot::kPartKey, NameKey(slot.partName));
            if (!slot.settingsName.empty()) {
                L::WriteU32(e, L::Slot::kSettingsClass, settingsClass);
                // The same hash of the same name as the settings collection's key above; the
                // reference resolves only while the two match.
                L::WriteU32(e, L::Slot::kSettingsCollection, Attrib::StringToKey(slot.settingsName.c_str()));
            }
            L::WriteU32(e, L::Slot::kExtraModelKey, NameKey(slot.extraModel));
            L::WriteU32(e, L::Slot::kExtraValue, uint32_t(slot.extraValue));
        }
        std::vector<uint8_t> sockets(c.sockets.size() * L::kSocketEntrySize, 0);
        for (std::size_t i = 0; i < c.sockets.size(); ++i) {
            uint8_t* e = &sockets[i * L::kSocketEntrySize];
            const DamageSocketSpec& socket = c.sockets[i];
            L::WriteU32(e, L::Socket::kPartKey, NameKey(socket.socketPart));
            L::WriteU32(e, L::Socket::kSlotId, uint32_t(socket.slotId));
            // One byte less than the field is copied at most, so the zeroed entry keeps its
            // terminator; a longer model name is cut.
            std::memcpy(e + L::Socket::kModelName, socket.model.data(),
                        std::min<std::size_t>(socket.model.size(), L::kModelNameSize - 1));
            L::WriteU32(e, L::Socket::kLinked, uint32_t(socket.linkedSocket));
            e[L::Socket::kFlags] = socket.flags;
            e[L::Socket::kState] = socket.state;
            for (int k = 0; k < 16; ++k)
                L::WriteF32(e, L::Socket::kRest + uint32_t(k) * 4, socket.rest[k]);
            // The limits are written as one run of floats: the values of a limit, then the next
            // limit, then the next state. Changing the dimensions of the spec's array changes how
            // many bytes this fills in the entry.
            uint32_t at = L::Socket::kLimits;
            for (const auto& state : socket.limits)
                for (const auto& limit : state)
                    for (float v : limit) {
                        L::WriteF32(e, at, v);
                        at += 4;
                    }
        }
        VaultCollection collection;
        collection.key = Attrib::StringToKey(c.name.c_str());
        collection.classKey = L::kSocketAttributeClass;
        collection.nodes.push_back({L::kSlotEntryArray, AddArray(w, slots, L::kSlotEntrySize), slotType, 0x02});
        collection.nodes.push_back({L::kSocketEntryArray, AddArray(w, sockets, L::kSocketEntrySize), socketType, 0x02});
        w.AddCollection(collection);
    }
}

DamageSocketCollection DemoDamageSockets()
{
    DamageSocketCollection c;
    c.name = "default";
    c.slots = {{78, "HOOD", "", "", "", 0}, {93, "TRUNK", "", "", "", 0}, {91, "SPOILER", "", "", "", 0}};
    DamageSocketSpec plate;
    plate.socketPart = "BUMPER_REAR";
    plate.slotId = 79; // LICENSE_PLATE
    plate.model = "license_plate";
    // Elements 13 and 14 of the 16 rest floats, written at bytes 52 and 56 from the start of the
    // rest block; the others keep the struct's defaults.
    plate.rest[13] = 0.45f, plate.rest[14] = -2.2f;
    DamageSocketSpec spoiler;
    spoiler.socketPart = "TRUNK";
    // The same id as the SPOILER slot in the list above; change both together.
    spoiler.slotId = 91; // SPOILER
    spoiler.model = "spoiler";
    spoiler.rest[13] = 1.05f, spoiler.rest[14] = -2.0f;
    c.sockets = {plate, spoiler};
    return c;
}

} // namespace nrtools
