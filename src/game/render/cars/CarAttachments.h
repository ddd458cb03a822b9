#pragma once
// Where a car's attached parts sit: three exhaust tips, two licence plates, a roof scoop, two
// spoiler mounts (the second stands in for the first when the spoiler part asks for "USEMARKER2")
// and the two seats.
// Each is a marker of the car's part models {key, index, matrix in car space}, found once when the
// render info is built. While the car's damage model is loaded, an attached part follows the
// damage model's marker instead (its key is the slot's letter: 'D' exhaust, 'O' plate, 'T' roof
// scoop, '[' spoiler), so it moves with the deformed body.
#include "game/core/math/bMatrix.h"

#include <cstdint>

class eModel;

struct CarAttachment {
    uint32_t key = 0;
    int32_t index = 0;
    bMatrix4 matrix{};
    bool present = false;
};

// The marker keys of the model markers that place the attached parts (bStringHash of the names).
namespace CarAttachmentKeys {
constexpr const char* kExhaustTips[3] = {"EXHAUST_TIPS_CENTER", "EXHAUST_TIPS_LEFT", "EXHAUST_TIPS_RIGHT"};
constexpr const char* kPlates[2] = {"LICENSE_PLATE_FRONT", "LICENSE_PLATE_REAR"};
constexpr const char* kRoofScoop = "ROOFSCOOP";
constexpr const char* kSpoilers[2] = {"SPOILER", "SPOILER2"};
constexpr const char* kSeats[2] = {"SEAT_LEFT", "SEAT_RIGHT"};
} // namespace CarAttachmentKeys

// The damage model's marker of an attached part (the slot's letter and the attachment's index);
// false when it has none. Null: no damage model is loaded.
struct CarDamageMarkers {
    virtual ~CarDamageMarkers() = default;
    virtual bool Find(uint32_t letter, int index, bMatrix4* out) const = 0;
};

struct CarAttachmentSet {
    static constexpr int kExhaustSlot = 68, kPlateSlot = 79, kRoofScoopSlot = 84, kSpoilerSlot = 91;

    CarAttachment exhaust[3];
    CarAttachment plate[2];
    CarAttachment roofScoop;
    CarAttachment spoiler[2];
    CarAttachment seat[2]; // the seats' markers (a seat's part takes part in the damage skin only with one)
    bool useSecondSpoiler = false; // the spoiler part asks for "USEMARKER2"

    // Finds every attachment among the markers of the models (null entries skipped): the first
    // marker of each key, in model order. `useSecondSpoiler` as the spoiler part asks.
    void Find(const eModel* const* models, int count, bool secondSpoiler);
    // The number of exhaust tips and of licence plates found.
    int BoundExhaustTips() const;
    int BoundPlates() const;
    // The spoiler's mount: the second spoiler marker with "USEMARKER2", else the first; null when
    // that one is absent.
    const CarAttachment* SpoilerMount() const;
    // The attachment that places a slot's part (exhaust: the first present tip; plate: the first
    // present plate; roof scoop; spoiler: its mount), or null: the part sits at the car's matrix.
    const CarAttachment* ForSlot(int slot) const;
    // The damage-model letter of an attached slot (the slot number as a character), 0 for others.
    static uint32_t DamageLetter(int slot);

    // Where a slot's part is drawn: part offset x (marker x car matrix), the marker taken from the
    // damage model while it is loaded and has it, else the stored attachment; part offset x car
    // matrix for a slot without one.
    void AttachedPartMatrix(const CarDamageMarkers* damage, const bMatrix4& partOffset, int slot,
                            const bMatrix4& car, bMatrix4* out) const;
    // Where licence plate `index` (0 front, 1 rear) is drawn: the plate's stand x (its marker x car
    // matrix), the marker taken as AttachedPartMatrix takes it; false when that plate has no marker.
    bool PlateMatrix(const CarDamageMarkers* damage, int index, const bMatrix4& car, bMatrix4* out) const;
};

// The plate models lie face up (+z, their text's top towards -x); this quarter turn about y stands
// a plate up facing forward (+x, its top up), so a plate marker of no turn shows the plate's face
// ahead of it and one turned half about z behind it.
const bMatrix4& CarPlateStand();

// Whether the part pass leaves the exhaust out: its tips stand in for it while an exhaust-tip
// model is loaded at the drawn level and the exhaust part is one drawn at its tips (collection
// kind 1).
bool ExhaustReplacedByTips(bool tipsModelPresent, bool exhaustDrawnAtTips);
