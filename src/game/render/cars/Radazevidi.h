#pragma once
// Radazevidi (body sculpting) slider state: 40 zones of eleven values each, their copy and default
// rules, the linked-zone table, and the conversion of a part type's ten slider positions into the
// morph-target weights of its zone.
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

// One 12-byte pose entry of the zone set's pose list.
struct RadazevidiPose {
    uint8_t bytes[12] = {};
};

class RadazevidiZoneSet {
public:
    RadazevidiZoneSet() = default;

    int32_t leading = 0;
    std::array<RadazevidiZone, kNumRadazevidiZones> zones{};
    std::vector<RadazevidiPose> poses;
    int32_t trailing = 0;

    // Per type: the morph flag SetupMorph sets, and which of the eleven values the player may edit
    // (filled by the garage screens).
    std::array<uint8_t, kNumRadazevidiTypes> morph{};
    std::array<std::array<uint8_t, kRadazevidiZoneValues>, kNumRadazevidiTypes> editable{};

    // Every zone cleared, the pose list emptied.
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

// The front end's shared slider state (the garage's screens edit it).
RadazevidiZoneSet& FrontEndRadazevidi();
