#pragma once
// The demo's racing cars as the front end sees them: in the front end's vault ("GLOBAL\FE_ATTRIB.BIN"),
// the class "frontend" holds a collection per racing car, keyed like the car's vehicle collection
// (a car record whose front-end key says "the vehicle's own" finds it by its vehicle key). Its
// 16-byte layout carries the car's front-end type at +0 (its dealer tier: 0, 1 or 2), the car's
// price, a 32-bit integer at +4, which the car lists, the garage's paint (a share of it), the refund
// of a sold car and the impound fine read, the showroom it stands in at +8 (0: every showroom) and
// its selectable flag at +12, with the car's make and model as texts beside the layout. And the texts the garage's purchase questions label their buttons
// with.
#include "formats/VaultWriter.h"
#include "formats/frontend/FrontEndContentWriter.h"

#include <cstdint>
#include <vector>

namespace nrtools {

struct DemoCarType;

inline constexpr const char* kDemoCarFrontEndClass = "frontend";
struct DemoCarFrontEndLayout {
    static constexpr uint16_t kType = 0;
    static constexpr uint16_t kPrice = 4;
    static constexpr uint16_t kShowroom = 8;
    static constexpr uint16_t kSelectable = 12;
    static constexpr uint16_t kSize = 16;
    // The class's layout: a car's record in its first 16 bytes, a camera preset's 64-byte camera
    // record (DemoPhotoModePreset) in all of it.
    static constexpr uint16_t kClassSize = 64;
};

// Photo mode's default presets from the garage ("photo_mode_garage" and "photo_mode_garage_4_3",
// collections of the class "frontend"): the camera record the showroom's orbit camera takes, as
// floats at these offsets (the half-cycles an integer at +4), and beside it the auto-orbit
// switch (1: off), its speed and a third value. The orbit stands 7 m from the car, 6 degrees above
// the horizontal (the orbit's pitch counts from straight below), on the car's -x side: behind the
// showroom's car, looking along the street it stands on, the street's far end under the sky.
struct DemoPhotoModePreset {
    static constexpr uint16_t kRoll = 0, kHalfCycles = 4, kPitchMin = 8, kPitchMax = 12, kPitch = 16,
                              kDistance = 20, kYawMin = 24, kYawMax = 28, kYaw = 32, kLookAtZ = 36,
                              kLookAtY = 40, kLookAtX = 44, kFieldOfView = 48, kDamping = 52, kDuration = 60;
    static constexpr float kPitchDegrees = 96.0f, kYawDegrees = 90.0f, kDistanceMetres = 7.0f;
    static constexpr float kLookAtHeight = 0.6f, kFieldOfViewDegrees = 45.0f;
    static constexpr float kPitchLowest = 95.0f, kPitchHighest = 120.0f;
    // The ease from the garage's orbit to the preset: a quarter of a second (it arrives at 0.58 of
    // that, before photo mode's screen has been up for ten frames).
    static constexpr float kDurationSeconds = 0.25f;
};
void AddDemoPhotoModePresets(VaultWriter& w);
// The showroom's slot camera table (the class "frontend"'s collection 0x38FE7948, whose array
// 0xEA629B12 holds {name text slot, widescreen entry key at +8, normal entry key at +20} per part
// slot): the vinyl screen's slot "VINYL", whose two entries (collections of the class "frontend")
// name by their reference 0x28B5440B the one camera collection "showroom_camera_vinyl" (a 64-byte
// camera record as DemoPhotoModePreset lays it out, auto-orbit off). The camera looks at the car's
// right side from 9 m, level with a point 1.9 m above the car's middle, so that the whole side of
// the car, where a vinyl goes, stands in the lower part of the picture (the showroom's window).
struct DemoSlotCamera {
    static constexpr const char* kSlot = "VINYL";
    static constexpr const char* kCamera = "showroom_camera_vinyl";
    static constexpr const char* kEntry = "slot_camera_vinyl";
    static constexpr const char* kWideEntry = "slot_camera_vinyl_ws";
    static constexpr const char* kEntryType = "FECameraTableEntry";
    static constexpr uint16_t kEntrySize = 24;
    static constexpr float kPitchDegrees = 90.0f, kYawDegrees = 0.0f, kDistanceMetres = 9.0f;
    static constexpr float kLookAtHeight = 1.9f, kFieldOfViewDegrees = 45.0f;
    static constexpr float kDurationSeconds = 0.5f;
};
void AddDemoSlotCameraTable(VaultWriter& w);
// The keys the showroom reads its slot camera table by: the table collection, its entry array,
// and an entry collection's camera reference.
inline constexpr uint32_t kSlotCameraTableKey = 0x38FE7948u;
inline constexpr uint32_t kSlotCameraNamesKey = 0xEA629B12u;
inline constexpr uint32_t kSlotCameraReferenceKey = 0x28B5440Bu;
// One row of the table: a slot name and the keys of its widescreen and normal entry collections.
struct SlotCameraRow {
    const char* slot;
    uint32_t wideEntry;
    uint32_t normalEntry;
};
// Writes the table's array data (its 16-byte header, then 24 bytes a row: the name's text slot at
// +0, the widescreen key at +8, the normal key at +20) and returns its offset, for the entry array
// node of the table collection.
uint32_t AddSlotCameraTableArray(VaultWriter& w, const std::vector<SlotCameraRow>& rows);
// The front end's cinematic camera table (class 0x68AC8891): a collection per showroom camera of
// kDemoShowroomCameras (DemoCinematics.h), keyed by the lower-cased name, whose 4-byte layout is
// the name's text slot.
inline constexpr uint32_t kDemoCinematicTableClass = 0x68AC8891u;
void AddDemoCinematicCameraTable(VaultWriter& w);
// One collection per racing car (DemoRacingCars).
inline constexpr uint32_t kDemoCarFrontEndCollections = 8;

// A racing car's price by its performance class: tuners 15000 (a new career's cash buys one),
// muscle cars 40000, exotics 60000 (the player's car is an exotic); 0 for a car without a class.
int32_t DemoCarFrontEndPrice(const DemoCarType& car);
// Its front-end type, the dealer's tier it is sold in: tuners 0, muscle cars 1, exotics 2; -1
// without a class.
int32_t DemoCarFrontEndType(const DemoCarType& car);

// A racing car's make and model as its front-end collection names them (the texts "manufacturer"
// and "model"), and the name the language pack shows for the key "CARNAME_<make>_<model>".
struct DemoCarName {
    const char* vehicle;
    const char* manufacturer;
    const char* model;
    const char* shown;
};
// Null for a vehicle without a name.
const DemoCarName* DemoCarNameOf(const char* vehicle);
// The racing cars' names, into a language pack.
void AddDemoCarNameTexts(LanguagePack& pack);

// The class and the racing cars' collections, into the front end's vault.
void AddDemoCarFrontEndRecords(VaultWriter& w);

// The purchase questions' buttons: buy (key 0xBDF65118) "Buy" and cancel (key 0x1A294DAD)
// "Cancel". The keys are the game's own (no name is known for them), so they go in by key.
inline constexpr uint32_t kDemoBuyTextKey = 0xBDF65118u;
inline constexpr uint32_t kDemoCancelTextKey = 0x1A294DADu;
void AddDemoPurchaseButtonTexts(LanguagePack& pack);

} // namespace nrtools
