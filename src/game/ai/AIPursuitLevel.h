#pragma once
// The records a pursuit reads: the escalation record with its per-level references, the pursuit
// level record of the current level, and the keys of everything else the pursuit looks up.
//
// The level record ("pursuitlevels") keeps its fixed fields in its layout, read by position, all
// 4 bytes, little-endian, in this order (offsets in bytes):
//     0  kind table: a layout array (8-byte header, then up to kKindCapacity elements of 16 bytes
//        {u32 name slot, u32 vehicle name key, i32 wanted count, f32 spawn weight})
//   136  helicopter delay            140  spawn delay, first three cops
//   144  spawn delay afterwards      148  default formation duration
//   152  road-block chance range R   156  road-block chance scale S
//   160  helicopter chance (%)       164  rolling-block tightness
//   168  rolling-block hold time     172  road-block chance when seen (%)
//   176  cooldown kind limit (i32)   180  backup threshold (i32)
//   184  hide rate                   188  engage radius
//   192  wave size (i32)             196  far evade cap
//   200  cooldown duration           204  combo window
//   208  surround speed (km/h)       212  surround radius (i32, m)
//   216  bust speed limit (m/s)      220  box-in tightness
//   224  box-in hold time            228  backup delay
//   232  sight near                  236  sight far
//   240  chase reaction delay        244  pull-over share
//   248  cop limit (i32)             252  spike-strip chance (%)
//   256  helicopter flight time      260  helicopter sight range
// A record whose class has a shorter layout reads the missing fields as 0; an unbound record
// reads every field as 0. The other values are attributes found by key (AIPursuitKeys).
#include "game/core/attrib/Instance.h"

#include <cstdint>

namespace AIPursuitKeys {
// Classes.
constexpr uint32_t kEscalationClass = 0xD6D4330Bu;    // collection "default"
constexpr uint32_t kEventSettingsClass = 0x784DEFC8u; // collection named by the event, or "default"
constexpr uint32_t kThreatSelectClass = 0xBAF5FD18u;  // collection "default"
constexpr uint32_t kCostToStateClass = 0xDCFC0710u;   // "COST_TO_STATE"
// The escalation record's per-level reference arrays (index: the pursuit level).
constexpr uint32_t kLevels = 0xCA489018u;
constexpr uint32_t kSupport = 0xF3918F68u;
constexpr uint32_t kRaceLevels = 0x2283ECAFu;  // events that do not allow police
constexpr uint32_t kRaceSupport = 0xE5332008u; // events that do not allow police
// Event parameters (the race status's), and the event-settings record.
constexpr uint32_t kEventSettingsName = 0x2218F7FCu; // text
constexpr uint32_t kEventStartHeat = 0x7FFC54CDu;
constexpr uint32_t kEventMaxHeat = 0x81BC046Eu;
constexpr uint32_t kHeatRisePeriod = 0xD4DB3095u;
constexpr uint32_t kHeatRiseLow = 0x298A6169u;  // percent
constexpr uint32_t kHeatRiseHigh = 0x0A310FFCu; // percent
// Free-roam start heat: the threat-select record's array of references into
// "pursuit_threat_select", and the weights of a selected collection.
constexpr uint32_t kThreatSelections = 0x93BD06B6u;
constexpr uint32_t kStartHeatWeights = 0xE7C75D90u;
constexpr uint32_t kMaxHeatWeights = 0xE6191EDFu;
// The level record's keyed values.
constexpr uint32_t kFormationTable = 0x5C2A7972u; // array of {i32 index, f32 duration, f32 weight}
constexpr uint32_t kEscalateAfterLow = 0x9630AFAFu;
constexpr uint32_t kEscalateAfterHigh = 0x4A03AB88u;
constexpr uint32_t kCallOffLimit = 0xAD3618F9u; // i32
constexpr uint32_t kCallOffDecay = 0xB65A4049u; // seconds per meter unit
constexpr uint32_t kBustedMessageValue = 0xB387B0F2u;
constexpr uint32_t kCooldownKeepRadius = 0xE1AF9164u;
constexpr uint32_t kCooldownCopLimit = 0x377CCFECu; // i32
constexpr uint32_t kEscalationStep = 0xC6C0AE1Bu;   // i32
constexpr uint32_t kNearEvade = 0x8CE3219Fu;
constexpr uint32_t kFarEvade = 0xEDA0E29Cu;
constexpr uint32_t kLevelChance = 0x6713FBE7u;
// The cost-to-state records' value (i32).
constexpr uint32_t kCostValue = 0xC7D49CBAu;
} // namespace AIPursuitKeys

// One element of the level record's formation table as stored (12 bytes).
struct AIPursuitFormationEntry {
    int32_t index = 0;
    float duration = 0.0f;
    float weight = 0.0f;
};

// One element of the level record's kind table as stored (16 bytes); readers use the key.
struct AIPursuitKindEntry {
    uint32_t nameSlot = 0;
    uint32_t vehicleKey = 0;
    int32_t count = 0;
    float weight = 0.0f;
};

// The places of the level record's fixed fields.
struct AIPursuitLevelLayout {
    static constexpr uint16_t kKindTable = 0;
    static constexpr uint16_t kKindCapacity = 8;
    static constexpr uint16_t kKindTableSize = 8 + 16 * kKindCapacity;
    static constexpr uint16_t kHeliDelay = 136;
    static constexpr uint16_t kSpawnDelayFirst = 140;
    static constexpr uint16_t kSpawnDelayLater = 144;
    static constexpr uint16_t kFormationDuration = 148;
    static constexpr uint16_t kRoadBlockChanceRange = 152;
    static constexpr uint16_t kRoadBlockChanceScale = 156;
    static constexpr uint16_t kHeliChance = 160;
    static constexpr uint16_t kRollingBlockTightness = 164;
    static constexpr uint16_t kRollingBlockHoldTime = 168;
    static constexpr uint16_t kRoadBlockChanceSeen = 172;
    static constexpr uint16_t kCooldownKindLimit = 176;
    static constexpr uint16_t kBackupThreshold = 180;
    static constexpr uint16_t kHideRate = 184;
    static constexpr uint16_t kEngageRadius = 188;
    static constexpr uint16_t kWaveSize = 192;
    static constexpr uint16_t kFarEvadeCap = 196;
    static constexpr uint16_t kCooldownDuration = 200;
    static constexpr uint16_t kComboWindow = 204;
    static constexpr uint16_t kSurroundSpeedKmh = 208;
    static constexpr uint16_t kSurroundRadius = 212;
    static constexpr uint16_t kBustSpeedLimit = 216;
    static constexpr uint16_t kBoxInTightness = 220;
    static constexpr uint16_t kBoxInHoldTime = 224;
    static constexpr uint16_t kBackupDelay = 228;
    static constexpr uint16_t kSightNear = 232;
    static constexpr uint16_t kSightFar = 236;
    static constexpr uint16_t kReactionDelay = 240;
    static constexpr uint16_t kPullOverShare = 244;
    static constexpr uint16_t kCopLimit = 248;
    static constexpr uint16_t kSpikeStripChance = 252;
    static constexpr uint16_t kHeliFlightTime = 256;
    static constexpr uint16_t kHeliSightRange = 260;
    static constexpr uint16_t kSize = 264;
};

// A pursuit level record: an instance bound through a level reference of the escalation record.
class AIPursuitLevel : public Attrib::Instance {
public:
    // The class of the level records ("pursuitlevels").
    static uint32_t ClassKey();

    AIPursuitLevel() = default;
    AIPursuitLevel(const Attrib::RefSpec& reference, void* owner) : Attrib::Instance(reference, owner) {}

    bool IsBound() const { return GetCollection() != nullptr; }

    // A fixed field by its place; 0 when unbound or past the class's layout.
    float FieldFloat(uint16_t offset) const;
    int32_t FieldInt(uint16_t offset) const;

    // The kind table: its count (at most the capacity) and entry `index` (false past the end).
    uint32_t KindCount() const;
    bool Kind(uint32_t index, AIPursuitKindEntry* entry) const;

    // The formation table: its count and entry `index` (false past the end).
    uint32_t FormationCount() const;
    bool Formation(uint32_t index, AIPursuitFormationEntry* entry) const;

    // A keyed value; 0 when the record lacks it.
    float KeyFloat(uint32_t key) const;
    int32_t KeyInt(uint32_t key) const;

    float HeliDelay() const { return FieldFloat(AIPursuitLevelLayout::kHeliDelay); }
    float SpawnDelayFirst() const { return FieldFloat(AIPursuitLevelLayout::kSpawnDelayFirst); }
    float SpawnDelayLater() const { return FieldFloat(AIPursuitLevelLayout::kSpawnDelayLater); }
    float FormationDuration() const { return FieldFloat(AIPursuitLevelLayout::kFormationDuration); }
    float RoadBlockChanceRange() const { return FieldFloat(AIPursuitLevelLayout::kRoadBlockChanceRange); }
    float RoadBlockChanceScale() const { return FieldFloat(AIPursuitLevelLayout::kRoadBlockChanceScale); }
    float HeliChance() const { return FieldFloat(AIPursuitLevelLayout::kHeliChance); }
    float RollingBlockTightness() const { return FieldFloat(AIPursuitLevelLayout::kRollingBlockTightness); }
    float RollingBlockHoldTime() const { return FieldFloat(AIPursuitLevelLayout::kRollingBlockHoldTime); }
    float RoadBlockChanceSeen() const { return FieldFloat(AIPursuitLevelLayout::kRoadBlockChanceSeen); }
    int32_t CooldownKindLimit() const { return FieldInt(AIPursuitLevelLayout::kCooldownKindLimit); }
    int32_t BackupThreshold() const { return FieldInt(AIPursuitLevelLayout::kBackupThreshold); }
    float HideRate() const { return FieldFloat(AIPursuitLevelLayout::kHideRate); }
    float EngageRadius() const { return FieldFloat(AIPursuitLevelLayout::kEngageRadius); }
    int32_t WaveSize() const { return FieldInt(AIPursuitLevelLayout::kWaveSize); }
    float FarEvadeCap() const { return FieldFloat(AIPursuitLevelLayout::kFarEvadeCap); }
    float CooldownDuration() const { return FieldFloat(AIPursuitLevelLayout::kCooldownDuration); }
    float ComboWindow() const { return FieldFloat(AIPursuitLevelLayout::kComboWindow); }
    float SurroundSpeedKmh() const { return FieldFloat(AIPursuitLevelLayout::kSurroundSpeedKmh); }
    int32_t SurroundRadius() const { return FieldInt(AIPursuitLevelLayout::kSurroundRadius); }
    float BustSpeedLimit() const { return FieldFloat(AIPursuitLevelLayout::kBustSpeedLimit); }
    float BoxInTightness() const { return FieldFloat(AIPursuitLevelLayout::kBoxInTightness); }
    float BoxInHoldTime() const { return FieldFloat(AIPursuitLevelLayout::kBoxInHoldTime); }
    float BackupDelay() const { return FieldFloat(AIPursuitLevelLayout::kBackupDelay); }
    float SightNear() const { return FieldFloat(AIPursuitLevelLayout::kSightNear); }
    float SightFar() const { return FieldFloat(AIPursuitLevelLayout::kSightFar); }
    float ReactionDelay() const { return FieldFloat(AIPursuitLevelLayout::kReactionDelay); }
    float PullOverShare() const { return FieldFloat(AIPursuitLevelLayout::kPullOverShare); }
    int32_t CopLimit() const { return FieldInt(AIPursuitLevelLayout::kCopLimit); }
    float SpikeStripChance() const { return FieldFloat(AIPursuitLevelLayout::kSpikeStripChance); }
    float HeliFlightTime() const { return FieldFloat(AIPursuitLevelLayout::kHeliFlightTime); }
    float HeliSightRange() const { return FieldFloat(AIPursuitLevelLayout::kHeliSightRange); }
};
