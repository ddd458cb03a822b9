#pragma once
// Car upgrades and tuning: which installed parts count, how a part reaches its physics effects
// through its kit number, the forced-induction swap, single-value modifiers and the garage's stat
// preview. Everything works on attribute instances: a car's current physics is a private
// (dynamic) `car_tuning` collection derived from a read-only level; read-only collections are
// never written.
#include "game/core/attrib/Instance.h"

#include <cstdint>
#include <functional>
#include <map>
#include <string>

namespace Physics {
namespace Upgrades {

// Class and attribute keys the upgrade chain reads.
struct Keys {
    static constexpr uint32_t kCarPart = 0x201CBC7Eu;
    static constexpr uint32_t kCarKit = 0x837E2233u;
    static constexpr uint32_t kPartPhysics = 0xC0EE4FD6u;
    static constexpr uint32_t kPhysicsUpgradeSet = 0x3B400553u;
    static constexpr uint32_t kPhysicsTuningSlider = 0xC36CD979u;
    static constexpr uint32_t kPhysicsTuningCurve = 0x9F961BDCu;
    static constexpr uint32_t kTuningSliderList = 0x417A6827u;
    static constexpr uint32_t kCarAudio = 0xBD259E63u;

    static constexpr uint32_t kPhysics = 0x6B868DDFu;
    static constexpr uint32_t kAudio = 0xDC74F6BDu;
    static constexpr uint32_t kUpgradeDescriptions = 0xF52C7E7Eu;
    static constexpr uint32_t kTuningPresets = 0x8A0B91D0u;
    static constexpr uint32_t kSliderUnlocks = 0x6060C41Bu;
    static constexpr uint32_t kValueModifiers = 0x0589D2ECu;
    static constexpr uint32_t kForcedInduction = 0xEC088696u;
    static constexpr uint32_t kStatBoosts = 0xDE0DE826u;
    static constexpr uint32_t kForcedInductionRef = 0x3C0DBBB9u;

    // Name hashes, computed once.
    static uint32_t CarTuning();       // "car_tuning" (class and the pvehicle array attribute)
    static uint32_t ForcedInductionClass(); // "forced_induction"
    static uint32_t PVehicle();        // "pvehicle"
    static uint32_t FloatType();       // "float"
    static uint32_t Int32Type();       // "int32_t"
};

// Stored element layouts (little-endian, read by offset).
constexpr uint32_t kValueModifierSize = 32;
constexpr uint32_t kStatBoostSize = 8;
constexpr int kNumCarSlots = 115;

// One `ValueModifier` element decoded.
struct ValueModifier {
    uint32_t classKey = 0;
    uint32_t attributeKey = 0;
    uint8_t byElement = 0;
    uint8_t byMember = 0;
    uint32_t type = 0; // 0 set, 1 add, 2 multiply
    float operand = 0.0f;
    static ValueModifier Decode(const void* element);
};

// What a ride-info slot holds, as far as the upgrade chain reads it.
struct InstalledPart {
    Attrib::Collection* collection = nullptr; // the part's car_part collection; null: no attributes
    uint16_t kitNumber = 0;
};

// The parts of a ride info, slot by slot (0 to 114).
class IUpgradeParts {
public:
    virtual ~IUpgradeParts() = default;
    // False for an empty slot.
    virtual bool GetInstalledPart(int slot, InstalledPart& out) const = 0;
    // The slot's name for diagnostics.
    virtual std::string GetSlotName(int slot) const { return std::to_string(slot); }
};

using UpgradePartMap = std::map<uint32_t, uint32_t>; // part collection key -> kit number
using PartStatMap = std::map<uint32_t, float>;        // stat key -> preview value

// Diagnostics of the upgrade channel go to this sink (by default the program's debug print).
using ReportSink = std::function<void(const std::string&)>;
void SetReportSink(ReportSink sink);
void Report(const std::string& text);

// The key in lower-case hexadecimal without leading zeros.
std::string KeyToString(uint32_t key);

// Base and target level of an upgrade tier (elements of the pvehicle's `car_tuning` array).
void GetTierLevels(uint32_t tier, uint32_t& baseIndex, uint32_t& targetIndex);

void GetUpgradePartMap(const IUpgradeParts& parts, UpgradePartMap& out);
void GetPartStatBoosts(const IUpgradeParts& parts, PartStatMap& out);
// The preview value of a summed boost: 1 - e^-(x + x^2 + x^3), each stage rounded to float.
float StatPreviewValue(float sum);

// The attribute a modifier or slider reaches, with the instance that owns it.
struct TargetAttribute {
    Attrib::Instance owner;
    uint32_t key = 0;
    bool valid = false;
    Attrib::Attribute Get() const { return valid ? owner.Get(key) : Attrib::Attribute(); }
};

// The working copy: the instance itself when it is dynamic, else a new dynamic copy made with
// the name stem (an unbound instance stays unbound).
Attrib::Instance MakeWorkingCopy(const Attrib::Instance& instance, const char* stem);

Attrib::Instance Alter(const Attrib::Instance& carTuning, uint32_t partPhysicsKey);
Attrib::Instance AlterFromParts(const Attrib::Instance& carTuning, const IUpgradeParts& parts);
TargetAttribute ResolveTargetAttribute(Attrib::Instance& workingCopy, uint32_t classKey, uint32_t attributeKey);
Attrib::Instance ModifyValues(const Attrib::Instance& carTuning, uint32_t partPhysicsKey);
Attrib::Instance ModifyValuesFromParts(const Attrib::Instance& carTuning, const IUpgradeParts& parts);

} // namespace Upgrades
} // namespace Physics
