#pragma once
// Radazevidi (body sculpting) slider state: 40 zones of eleven values each, their copy and default
// rules, the linked-zone table, the morph links of the zone models, and the conversion of a part
// type's ten slider positions into the morph-target weights of its zone.
#include <array>
#include <cstdint>
#include <vector>

class RideInfo;

constexpr int kNumRadazevidiZones = 40;
constexpr int kRadazevidiZoneValues = 11;
// Zone types 0..15 are the parts that can be sculpted; type t uses zone t.
constexpr int kNumRadazevidiTypes = 16;
constexpr int kRadazevidiSliders = 10;
// "Follows no zone" in the linked-zone table.
constexpr int kRadazevidiNoZone = 40;

struct RadazevidiZone {
    float value[kRadazevidiZoneValues] = {};
    uint8_t dirty = 0;

    void Clear();
    // Values and dirty flag.
    void CopyFrom(const RadazevidiZone& other);
    // Dirty only when the value changes; indices outside 0..10 do nothing.
    void SetValue(int index, float x);
};

// One morph link record of a zone model (16 bytes in the model data): this model's morph range
// FirstMorph..LastMorph follows the range LinkedFirstMorph..LinkedLastMorph of the linked model.
// Morph numbers are 1..11, one per weight of a zone.
struct RadazevidiMorphLinkRecord {
    uint32_t LinkedModelKey;
    int16_t FirstMorph;
    int16_t LastMorph;
    int16_t LinkedFirstMorph;
    int16_t LinkedLastMorph;
    uint8_t Spare[4];
};
static_assert(sizeof(RadazevidiMorphLinkRecord) == 16);

// A zone model as the link index reads it: its own name key and its link records (from the
// model's signed-byte count and record array).
struct RadazevidiZoneModel {
    uint32_t ModelKey = 0;
    std::vector<const RadazevidiMorphLinkRecord*> Links; // null entries are skipped
};

// The zone model of each of the 40 zones (null: none), filled by the pose stage of the car being
// posed; the link index is built from what it holds at the moment.
void SetRadazevidiZoneModel(int zone, const RadazevidiZoneModel* model);
const RadazevidiZoneModel* GetRadazevidiZoneModel(int zone);
void ClearRadazevidiZoneModels();

// One entry of a zone set's link index: a zone (0..39; kMorphLinkNoZone for a model that is not
// one of the 40 zone models), a morph index 0..10 and the group it moves with. A group's entries
// are contiguous; groups count from 0.
struct MorphLink {
    static constexpr int32_t kMorphLinkNoZone = 41;
    int32_t Zone = 0;
    int32_t Morph = 0;
    int32_t Group = 0;
};
static_assert(sizeof(MorphLink) == 12);

class RadazevidiZoneSet {
public:
    RadazevidiZoneSet() = default;

    int32_t leading = 0;
    std::array<RadazevidiZone, kNumRadazevidiZones> zones{};
    // The link index: built once, on the first propagation, and copied with the set.
    std::vector<MorphLink> links;
    int32_t linkIndexBuilt = 0;

    // ---- morph links ----
    // Builds the index from the zone model table (nothing when it is built already).
    void BuildLinkIndex();
    // Appends the entries of one zone model; `groupCounter` is the last group number used. A link
    // record whose ranges leave 1..11 is refused.
    void AppendZoneLinks(const RadazevidiZoneModel& zoneModel, int32_t& groupCounter);
    // Copies the weight of (zone, morph) to every morph of the first group holding it; a zone
    // whose weight changes is marked changed.
    void PropagateLinkedWeight(int zone, int morph);
    void PropagateLinkedWeight(const RideInfo* ride, int zone, int morph)
    {
        (void)ride;
        PropagateLinkedWeight(zone, morph);
    }

    // Per type: the morph flag SetupMorph sets, and which of the eleven values the player may edit
    // (filled by the garage screens).
    std::array<uint8_t, kNumRadazevidiTypes> morph{};
    std::array<std::array<uint8_t, kRadazevidiZoneValues>, kNumRadazevidiTypes> editable{};

    // Every zone cleared, the link index emptied (built again on the next propagation).
    void Clear();
    // Into this set (a ride's zones): each zone the screen marked dirty, value by value, dirty where
    // a value differs.
    void CopyFromScreen(const RadazevidiZoneSet& screen);
    // Into this set (the screen's state): all 40 zones of the ride, dirty where a value differs.
    void CopyFromRideInfo(const RideInfo& ride);
    // 40 x 11 floats, zone by zone.
    void CopyFromFlat(const float* values);
    void CopyToFlat(float* values) const;
    // For zone a <= 39 and column c <= 1: every zone following a in that column receives a copy.
    void PropagateLinked(int zone, int column);
    // The non-zero editable bytes of the type, one less when its morph flag is set; 0 outside
    // 0..15.
    int EditableCount(int type) const;
    // 0, or 0.5 for the split value of a type with its morph flag set.
    float DefaultValue(int type, int index) const;
    // All eleven values of zone `type` set to their defaults (dirty on change).
    void ApplyDefaults(int type);
    // From ten slider positions: the type's morph flag, then (for the wheels, the spoiler and the
    // roof scoop) its zone's eleven values with the split value turned into minus and plus
    // weights.
    void SetupMorph(const float* sliders, int type, const RideInfo* ride);

    // The zone whose edits zone i follows in column c (kRadazevidiNoZone for none or outside).
    static int LinkedZone(int zone, int column);
    // The ride-info part slot of a zone type, -1 outside 0..15.
    static int SlotOfType(int type);
    // Stores the garage live-preview flag, then waits until the render thread has finished its
    // submitted frame.
    static void SetLivePreview(bool on);
    static bool IsLivePreview();
};

// A ride's radazevidi block is its zone set.
using RadazevidiBlock = RadazevidiZoneSet;

// The front end's shared slider state (the garage's screens edit it).
RadazevidiZoneSet& FrontEndRadazevidi();
