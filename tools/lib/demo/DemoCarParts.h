#pragma once
// The demo player car's part collections: its "car" collection (keyed by the car type's name)
// refers, at layout +12, to its part table (class "car_parts"), whose SPOILER attribute lists one
// part collection of class "car_part": a spoiler of kind 2 whose only part index is 0. A second
// part collection, the body (group "BODY"), carries a kit reference (to itself: kit kind 0), so the
// preset ride that installs it wears the car's kit 0 body part "<car type>_KIT00_BODY"; the hood
// (group "HOOD") likewise its "<car type>_KIT00_HOOD". Neither is in a slot list of the part table.
// The table's "ENGINE_PACKAGE" and "SUSPENSION_PACKAGE" lists name the garage's engine and
// suspension parts (DemoFrontEndDriveGarage.h), which the part class's `physics` array and economy
// reference describe.
#include "formats/VaultWriter.h"

#include <cstdint>
#include <vector>

namespace nrtools {

constexpr uint32_t kDemoCarPartClasses = 2;     // "car_part" and "car_parts" (the "car" class exists)
// "car", its part table, the spoiler, the body, the hood, the windscreen, the licence plate
// (DemoCarPlates.h)
constexpr uint32_t kDemoCarPartCollections = 7;
constexpr const char* kDemoBodyPart = "ptn_901_tur_06_body";
constexpr const char* kDemoBodySlotName = "BODY";
constexpr const char* kDemoHoodPart = "ptn_901_tur_06_hood";
constexpr const char* kDemoHoodSlotName = "HOOD";
// The windscreen (group "WINDOW_FRONT"), likewise its "<car type>_KIT00_WINDOW_FRONT": the glass
// whose texture a crash cracks and shatters.
constexpr const char* kDemoWindscreenPart = "ptn_901_tur_06_window_front";
constexpr const char* kDemoWindscreenSlotName = "WINDOW_FRONT";
// The attribute of a part collection that refers to its kit.
constexpr uint32_t kDemoKitReferenceKey = 0x91DA5086u;
constexpr const char* kDemoSpoilerPart = "ptn_901_tur_06_spoiler";
constexpr const char* kDemoSpoilerSlotName = "SPOILER";

// The layout of a part collection (20 bytes): kind at +8, first and last part index at +12, +16.
struct DemoCarPartLayout {
    static constexpr uint16_t kKind = 8;
    static constexpr uint16_t kFirstIndex = 12;
    static constexpr uint16_t kLastIndex = 16;
    static constexpr uint16_t kSize = 20;
};
// Where the "car" collection's layout refers to the part table.
constexpr uint16_t kDemoCarPartTableAt = 12;

// The car types' kits: one kit table (class "car_kits", collection "demo_kits"), which the "car"
// collection of every car type refers to at layout +36. Its base kit list ("kit_base") holds one kit,
// level 0: the part collection "demo_kit00" of class "car_part", whose "part" attribute lists the
// body, the hood, the windscreen and the licence plate collections, so a car type's stock parts are
// its "<car type>_KIT00_BODY" and "<car type>_KIT00_LICENSE_PLATE" (and its "<car type>_KIT00_HOOD"
// and "<car type>_KIT00_WINDOW_FRONT" where the car part database has them). No other kit type is
// listed.
// Every car (the player's, the opponents', the traffic's and the police's) so wears its body; the
// bodies' models are resident in their geometry packs (DemoCarGeometry.h), so a dressed car is
// ready to be drawn as soon as a bare one would be and the races and pursuits run as they did.
constexpr uint16_t kDemoCarKitTableAt = 36;
constexpr const char* kDemoKitTableClass = "car_kits";
constexpr const char* kDemoKitTable = "demo_kits";
constexpr const char* kDemoBaseKit = "demo_kit00";
constexpr uint32_t kDemoCarKitClasses = 1; // "car_kits"
// The kit table, the base kit and the car collections of the seven racing opponents' cars and the
// police's four vehicles (those of the player's car and of the traffic's "default" exist already).
constexpr uint32_t kDemoCarKitCollections = 2 + 7 + 4;

// The two classes and the three collections, into the writer of the vault that holds "car";
// `carLayout` is the car collection's layout (at least 24 bytes), whose bytes 12..23 receive the
// part table reference.
void AddDemoCarParts(VaultWriter& w, const char* carTypeName, std::vector<uint8_t> carLayout);
// Writes the kit table reference into a car collection's layout (at least 48 bytes).
void PutDemoKitTableReference(std::vector<uint8_t>& carLayout);
// The kit table's class, the kit table and the base kit, and a "car" collection (its layout
// referring to the kit table) for every demo car type but those named in `written` (car types whose
// car collection the caller writes itself, with PutDemoKitTableReference). Needs AddDemoCarParts
// first.
void AddDemoCarKits(VaultWriter& w, const std::vector<const char*>& written);

} // namespace nrtools
