#pragma once
// A vehicle's AI tuning record and what the vehicle record says about its AI.
//
// The vehicle record (its pvehicle collection) names its AI tuning collection by a reference
// (attribute 0x22515733) and carries the integer 0x247E0956 (1 or 2 sharpen the AI's steering).
// The AI tuning collection holds fixed fields in its layout, read by position (the second float
// is the maximum speed in km/h, the fourth the acceleration factor), an array 0x489212DA of
// per-goal settings {u32 goal name key, reference to a collision-response record} and the
// collision-response reference 0x75A2BCD7 that serves every goal without an entry.
// A missing attribute reads as 0 (or an empty reference).
#include "game/core/attrib/Instance.h"

#include <cstdint>

namespace AITuningKeys {
constexpr uint32_t kTuningReference = 0x22515733u;   // on the vehicle record
constexpr uint32_t kSteeringKind = 0x247E0956u;      // on the vehicle record
constexpr uint32_t kGoalSettings = 0x489212DAu;      // array of AIGoalSettingsEntry
constexpr uint32_t kDefaultResponse = 0x75A2BCD7u;   // reference
constexpr uint32_t kCollisionResponseClass = 0xB32682F1u;
} // namespace AITuningKeys

// The fixed fields of the AI tuning layout: four floats, by position.
struct AITuningLayout {
    static constexpr uint16_t kField0 = 0;
    static constexpr uint16_t kMaxSpeedKmh = 4;
    static constexpr uint16_t kField2 = 8;
    static constexpr uint16_t kAccelerationFactor = 12;
    static constexpr uint16_t kFixedFields = 4;
    static constexpr uint16_t kSize = 16;
};

// One element of the per-goal array as stored: the goal's name key, then a 12-byte reference
// {class key, collection key, cache word}.
struct AIGoalSettingsEntry {
    static constexpr uint32_t kSize = 16;
    static constexpr uint32_t kGoalKeyAt = 0;
    static constexpr uint32_t kReferenceAt = 4;
};

// The reference the vehicle record holds to its AI tuning collection (an empty reference without
// one), and its steering kind (0 without one).
Attrib::RefSpec AITuningReferenceOf(const Attrib::Instance& vehicle);
int32_t AISteeringKindOf(const Attrib::Instance& vehicle);

// Fixed float field `index` (0-3) of an AI tuning instance's layout; 0 for a null or unbound
// instance, past the class's layout or out of range.
float AITuningFixedFloat(const Attrib::Instance* tuning, uint32_t index);

// An instance bound to a vehicle's AI tuning collection; unbound (every field 0) when the
// reference does not resolve.
class AITuning : public Attrib::Instance {
public:
    AITuning() = default;
    AITuning(const Attrib::RefSpec& reference, void* owner) : Attrib::Instance(reference, owner) {}

    // Fixed float field `index` (0-3) of the layout; 0 when unbound, past the class's layout or
    // out of range.
    float GetFixedFloat(uint32_t index) const;
    float GetMaxSpeedKmh() const { return GetFixedFloat(1); }
    float GetAccelerationFactor() const { return GetFixedFloat(3); }

    // The per-goal settings: how many entries, and entry `index` (false past the end or for an
    // array of elements too small to hold one).
    uint32_t GetGoalSettingsCount() const;
    bool GetGoalSettings(uint32_t index, uint32_t* goalKey, Attrib::RefSpec* response) const;
    // The collision-response reference of the first entry, in element order, whose goal key is
    // `goalKey`; false when none has it.
    bool FindGoalResponse(uint32_t goalKey, Attrib::RefSpec* response) const;
    // The reference every goal without its own entry uses (empty when the record has none).
    Attrib::RefSpec GetDefaultResponse() const;
};
