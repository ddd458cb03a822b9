/*
 * Applies installed car parts to a tuning record and derives preview figures from them. The slot
 * walks bind each slot's part, let its kit number pick a physics reference, and then collect data
 * or pass the referenced key to Alter or ModifyValues. In the walks that change tuning, the result
 * for one part is the input for the next, so changes build up in slot order. Alter can replace the
 * forced-induction reference that ModifyValues points at a modified unit, so alterations have to
 * come before value modifications if those are to last. Warnings go through one replaceable sink.
 */
#include "game/physics/CarUpgrades.h"
#include "game/physics/UpgradeAttribRead.h"

#include "game/core/attrib/AttribKey.h"
#include "game/core/debug/bDebug.h"

#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstring>

namespace Physics {
namespace Upgrades {
namespace {

using namespace Detail;

// The function-local static is built on first use, so a report made during static initialization
// still finds a constructed sink.
ReportSink& Sink()
{
    static ReportSink sink;
    return sink;
}

// Writes {classKey, collectionKey} into element 0 of the working copy's forced-induction
// reference (added with one element when missing), only when that element is the copy's own.
// The reference then resolves, so it holds the unit's collection alive.
void PointForcedInduction(Attrib::Instance& workingCopy, uint32_t classKey, uint32_t collectionKey)
{
    workingCopy.Add(Keys::kForcedInductionRef, 1);
    const Attrib::Attribute a = workingCopy.Get(Keys::kForcedInductionRef);
    // Writing through an attribute that is not dynamic would change data outside the working copy.
    // The size test keeps the two keys from being written over an element of some other type.
    if (!a.IsDynamic() || a.GetTypeDesc().GetSize() != sizeof(Attrib::RefSpec))
        return;
    auto* ref = static_cast<Attrib::RefSpec*>(a.GetElementPointer(0));
    if (!ref)
        return;
    ref->SetKeys(classKey, collectionKey);
    ref->GetCollection();
}

// The three checks every slot loop makes; the bound part instance when they pass.
bool BindSlotPart(const IUpgradeParts& parts, int slot, bool reportInvalid, Attrib::Instance& part,
                  InstalledPart& installed)
{
    if (!parts.GetInstalledPart(slot, installed))
        return false;
    // This warning ignores reportInvalid; the flag silences only the report for a part that fails
    // to bind below.
    if (!installed.collection) {
        Report(Format("UPGRADE WARNING : the part in slot %s has NULL partAttributes\n", parts.GetSlotName(slot).c_str()));
        return false;
    }
    part = Attrib::Instance(installed.collection, nullptr);
    if (!part.GetCollection()) {
        if (reportInvalid)
            Report(Format("UPGRADE WARNING : The part in slot %s is not valid\n", parts.GetSlotName(slot).c_str()));
        return false;
    }
    return true;
}

// The `physics` element the part's kit number selects, or null (with the kit-number warning
// when the number is out of range and warn is set).
const Attrib::RefSpec* PhysicsForKit(const IUpgradeParts& parts, int slot, const Attrib::Instance& part,
                                     const InstalledPart& installed, bool warn)
{
    const Attrib::Attribute physics = part.Get(Keys::kPhysics);
    if (!physics.IsValid())
        return nullptr;
    const uint32_t count = physics.GetLength();
    // The kit number is a zero-based index: with three references, kits 0 to 2 pass and kit 3 is
    // refused.
    if (installed.kitNumber >= count) {
        if (warn)
            Report(Format("UPGRADE WARNING : The part in slot %s (%s) has a kit number (%d) higher than the number of "
                          "physics references in that part (%d)\n",
                          parts.GetSlotName(slot).c_str(), KeyToString(part.GetCollectionKey()).c_str(),
                          int(installed.kitNumber), int(count)));
        return nullptr;
    }
    return RefAt(physics, installed.kitNumber);
}

void DrainGarbage() { Attrib::CollectGarbage(); }

} // namespace

// The name is hashed on the first call and kept for later ones; the four getters after this work
// the same way.
uint32_t Keys::CarTuning()
{
    static const uint32_t k = Attrib::StringToKey("car_tuning");
    return k;
}
uint32_t Keys::ForcedInductionClass()
{
    static const uint32_t k = Attrib::StringToKey("forced_induction");
    return k;
}
uint32_t Keys::PVehicle()
{
    static const uint32_t k = Attrib::StringToKey("pvehicle");
    return k;
}
uint32_t Keys::FloatType()
{
    static const uint32_t k = Attrib::StringToKey("float");
    return k;
}
uint32_t Keys::Int32Type()
{
    static const uint32_t k = Attrib::StringToKey("int32_t");
    return k;
}

// Copies fields from fixed byte offsets, so the element needs no particular alignment and the
// struct's own layout need not match the record. It reads as far as byte 31 and checks neither
// null nor size; ModifyValues tests both before calling.
ValueModifier ValueModifier::Decode(const void* element)
{
    const auto* b = static_cast<const uint8_t*>(element);
    ValueModifier m;
    std::memcpy(&m.classKey, b + 0, 4);
    std::memcpy(&m.attributeKey, b + 4, 4);
    m.byElement = b[8];
    m.byMember = b[16];
    std::memcpy(&m.type, b + 24, 4);
    std::memcpy(&m.operand, b + 28, 4);
    return m;
}

// The new sink replaces the previous one for all later reports. An empty sink sends them back to
// the debug output.
void SetReportSink(ReportSink sink) { Sink() = std::move(sink); }

void Report(const std::string& text)
{
    if (Sink())
        Sink()(text);
    else
        bDebugOutput(0, text.c_str());
}

std::string KeyToString(uint32_t key) { return Format("%x", key); }

// Each tier owns two consecutive levels: tier 0 gives 1 and 2, tier 3 gives 7 and 8. A tier above
// 3 is treated as tier 0 and so also gives 1 and 2.
void GetTierLevels(uint32_t tier, uint32_t& baseIndex, uint32_t& targetIndex)
{
    if (tier > 3)
        tier = 0;
    baseIndex = 1 + 2 * tier;
    targetIndex = 2 + 2 * tier;
}

// PhysicsForKit serves only as a filter here: a part whose kit selects no physics reference is
// left out. The map is keyed by the part's collection, so when two slots hold the same part the
// later slot's kit number stays.
void GetUpgradePartMap(const IUpgradeParts& parts, UpgradePartMap& out)
{
    out.clear();
    for (int slot = 0; slot < kNumCarSlots; ++slot) {
        Attrib::Instance part;
        InstalledPart installed;
        if (!BindSlotPart(parts, slot, true, part, installed))
            continue;
        if (PhysicsForKit(parts, slot, part, installed, true))
            out[part.GetCollectionKey()] = installed.kitNumber;
    }
}

// Computes 1 - exp(-(x + x² + x³)), which maps 0 to 0 and climbs towards 1 as the sum grows. A sum
// of 0.5 gives an exponent of 0.875 and a result near 0.583; a sum of 1 gives about 0.950.
// Negative sums give negative results. The narrowing to float between steps affects the last
// digits.
float StatPreviewValue(float sum)
{
    const double x = sum;
    const float exponent = float(x + x * x + x * x * x);
    const float e = float(std::exp(-double(exponent)));
    return float(1.0 - double(e));
}

void GetPartStatBoosts(const IUpgradeParts& parts, PartStatMap& out)
{
    out.clear();
    for (int slot = 0; slot < kNumCarSlots; ++slot) {
        Attrib::Instance part;
        InstalledPart installed;
        if (!BindSlotPart(parts, slot, true, part, installed))
            continue;
        const Attrib::RefSpec* ref = PhysicsForKit(parts, slot, part, installed, true);
        if (!ref)
            continue;
        const Attrib::Instance physics(*ref, nullptr);
        if (!physics.GetCollection())
            continue;
        const Attrib::Attribute boosts = physics.Get(Keys::kStatBoosts);
        // The type size is tested before raw bytes are read: an element is taken as a stat key
        // followed by a float four bytes in.
        if (!boosts.IsValid() || boosts.GetTypeDesc().GetSize() < kStatBoostSize)
            continue;
        for (uint32_t i = 0, n = boosts.GetLength(); i < n; ++i) {
            const auto* e = static_cast<const uint8_t*>(boosts.GetElementPointer(i));
            if (!e)
                continue;
            uint32_t stat;
            float amount;
            std::memcpy(&stat, e, 4);
            std::memcpy(&amount, e + 4, 4);
            // emplace leaves an existing entry untouched, so a repeated stat has its amount added
            // by hand.
            auto [it, fresh] = out.emplace(stat, amount);
            if (!fresh)
                it->second += amount;
        }
    }
    // The curve is applied once to the finished sums because it is not linear. Two boosts of 0.5
    // give about 0.950 this way, while converting each first and then adding would give about
    // 1.17.
    for (auto& [stat, value] : out)
        value = StatPreviewValue(value);
}

// An unbound instance comes back unbound. A dynamic one is not given another key and modified
// again, so passing a result through several parts does not start a new copy for each.
Attrib::Instance MakeWorkingCopy(const Attrib::Instance& instance, const char* stem)
{
    Attrib::Instance copy(instance);
    if (copy.GetCollection() && !copy.IsDynamic())
        copy.Modify(copy.GetClassKey(), copy.MakeUniqueKey(stem), 0);
    return copy;
}

// Carries over only the part's forced-induction reference; a part without one changes no tuning
// value. An invalid part still yields the working copy, so callers can go on chaining the result.
Attrib::Instance Alter(const Attrib::Instance& carTuning, uint32_t partPhysicsKey)
{
    Attrib::Instance wc = MakeWorkingCopy(carTuning, "DynamicCarFromTuning");
    const Attrib::Instance part(Attrib::FindCollection(Keys::kPartPhysics, partPhysicsKey), nullptr);
    if (!part.GetCollection()) {
        Report(Format("UPGRADE WARNING : Physics::Upgrades::Alter : invalid physics or audio part (%s)\n",
                      KeyToString(partPhysicsKey).c_str()));
        return wc;
    }
    if (const Attrib::RefSpec* ref = RefAt(part.Get(Keys::kForcedInduction), 0)) {
        const Attrib::Instance unit(*ref, nullptr);
        // The unit has to resolve before the car is pointed at it. A broken reference leaves the
        // car's earlier forced induction in place.
        if (unit.GetCollection()) {
            PointForcedInduction(wc, ref->GetClassKey(), ref->GetCollectionKey());
            Report(Format("Altering the vehicle to point to forced_induction collection %s\n",
                          KeyToString(ref->GetCollectionKey()).c_str()));
        } else {
            Report(Format("UPGRADE WARNING : Physics::Upgrades::Alter : invalid forced_induction pointed to by part %s\n",
                          KeyToString(partPhysicsKey).c_str()));
        }
    }
    DrainGarbage();
    return wc;
}

// For each slot the physics reference is applied before the audio one, and later slots come after
// earlier ones, so the last valid forced-induction reference wins. If no slot supplies a usable
// reference, the result is still the plain instance built from the input, without a working copy.
Attrib::Instance AlterFromParts(const Attrib::Instance& carTuning, const IUpgradeParts& parts)
{
    Attrib::Instance result(carTuning);
    for (int slot = 0; slot < kNumCarSlots; ++slot) {
        Attrib::Instance part;
        InstalledPart installed;
        if (!BindSlotPart(parts, slot, false, part, installed))
            continue;
        if (const Attrib::RefSpec* ref = PhysicsForKit(parts, slot, part, installed, false))
            result = Alter(result, ref->GetCollectionKey());
        // Audio is looked at even when the physics lookup found nothing, so a part with only audio
        // references still takes effect.
        const Attrib::Attribute audio = part.Get(Keys::kAudio);
        if (audio.IsValid() && installed.kitNumber < audio.GetLength()) {
            const Attrib::RefSpec* ref = RefAt(audio, installed.kitNumber);
            if (ref && ref->GetClassKey() == Keys::kCarAudio)
                result = Alter(result, ref->GetCollectionKey());
        }
    }
    DrainGarbage();
    return result;
}

// Finding a forced-induction target also changes wc: its reference is moved to a dynamic unit that
// can be edited. The returned target holds that unit as its owner, while a car_tuning target has
// wc itself as owner.
TargetAttribute ResolveTargetAttribute(Attrib::Instance& wc, uint32_t classKey, uint32_t attributeKey)
{
    TargetAttribute target;
    target.key = attributeKey;
    if (classKey == Keys::CarTuning()) {
        target.owner = wc;
        target.valid = true;
        return target;
    }
    if (classKey != Keys::ForcedInductionClass()) {
        Report(Format("UPGRADE WARNING : Couldn't resolve the target attribute %s, %s. Correct the reference or upgrade "
                      "code.\n",
                      KeyToString(classKey).c_str(), KeyToString(attributeKey).c_str()));
        return target;
    }
    Attrib::Instance unit;
    if (const Attrib::RefSpec* ref = RefAt(wc.Get(Keys::kForcedInductionRef), 0))
        unit = Attrib::Instance(*ref, nullptr);
    if (!unit.GetCollection()) {
        // The car has no unit: it gets the default one.
        PointForcedInduction(wc, Keys::ForcedInductionClass(), Attrib::kDefaultCollectionKey);
        unit = Attrib::Instance(Attrib::RefSpec(Keys::ForcedInductionClass(), Attrib::kDefaultCollectionKey), nullptr);
    }
    if (!unit.GetCollection())
        return target;
    // The first modifier for a static unit makes the dynamic one. The next modifier reaches it
    // through the car's reference and skips this step, so both edits land in the same unit.
    if (!unit.IsDynamic())
        unit.Modify(unit.GetClassKey(), unit.MakeUniqueKey("DynamicForcedInductionFromTuning"), 0);
    // Without this the car would go on referring to the unmodified unit, and the edits made
    // through the target would not reach it.
    PointForcedInduction(wc, Keys::ForcedInductionClass(), unit.GetCollectionKey());
    target.owner = unit;
    target.valid = true;
    return target;
}

// Applies the part's modifiers in element order, each working on the value the previous one left.
// Type 0 sets the value, type 1 adds the operand and type 2 multiplies by it. For a float of 100,
// adding 10 and then multiplying by 1.5 gives 165; the other order gives 160.
Attrib::Instance ModifyValues(const Attrib::Instance& carTuning, uint32_t partPhysicsKey)
{
    Attrib::Instance wc = MakeWorkingCopy(carTuning, "DynamicCarFromModifying");
    const Attrib::Instance part(Attrib::FindCollection(Keys::kPartPhysics, partPhysicsKey), nullptr);
    if (!part.GetCollection()) {
        Report(Format("UPGRADE WARNING : (Physics::Upgrades::ModifyValues) invalid part key %s\n",
                      KeyToString(partPhysicsKey).c_str()));
        DrainGarbage();
        return wc;
    }
    const Attrib::Attribute modifiers = part.Get(Keys::kValueModifiers);
    // An element type too small for a modifier counts as an empty list, so Decode is never given a
    // short record.
    const uint32_t count = modifiers.IsValid() && modifiers.GetTypeDesc().GetSize() >= kValueModifierSize
                               ? modifiers.GetLength()
                               : 0;
    for (uint32_t i = 0; i < count; ++i) {
        const void* element = modifiers.GetElementPointer(i);
        if (!element)
            continue;
        const ValueModifier m = ValueModifier::Decode(element);
        const TargetAttribute target = ResolveTargetAttribute(wc, m.classKey, m.attributeKey);
        if (m.byMember || m.byElement)
            Report("UPGRADE WARNING (Physics::Upgrades::ModifyValues) : modifying values based on element or member is "
                   "not supported yet. Update code.\n");
        if (m.type > 2) {
            Report("UPGRADE WARNING : (Physics::Upgrades::ModifyValues) unknown value modification type.\n");
            continue;
        }
        const Attrib::Attribute a = target.Get();
        void* value = a.GetElementPointer(0);
        // A value that is not dynamic is skipped, because writing to it would change data that
        // does not belong to the working copy.
        if (!value || !a.IsDynamic())
            continue;
        // The operand and the results are 4-byte floats: only 4-byte scalar types can take them.
        // Wider values (curves, axle pairs, vectors) would be half-written, so they are skipped.
        if (a.GetType() != Keys::FloatType() && a.GetType() != Keys::Int32Type()) {
            Report(Format("UPGRADE WARNING : (Physics::Upgrades::ModifyValues) attribute %s is neither a float nor an "
                          "int32; modifier skipped.\n",
                          KeyToString(m.attributeKey).c_str()));
            continue;
        }
        float result = m.operand;
        if (m.type != 0) {
            float current;
            std::memcpy(&current, value, 4);
            // The arithmetic is done in double and rounded to float once, at the end.
            result = m.type == 1 ? float(double(current) + double(m.operand)) : float(double(current) * double(m.operand));
        }
        std::memcpy(value, &result, 4);
    }
    DrainGarbage();
    return wc;
}

// Uses only the physics references; audio references play no part here. Since each call starts
// from the previous result, multipliers from several slots compound: two parts that each multiply
// a float by 1.5 turn 100 into 225.
Attrib::Instance ModifyValuesFromParts(const Attrib::Instance& carTuning, const IUpgradeParts& parts)
{
    Attrib::Instance result(carTuning);
    for (int slot = 0; slot < kNumCarSlots; ++slot) {
        Attrib::Instance part;
        InstalledPart installed;
        if (!BindSlotPart(parts, slot, true, part, installed))
            continue;
        if (const Attrib::RefSpec* ref = PhysicsForKit(parts, slot, part, installed, true))
            result = ModifyValues(result, ref->GetCollectionKey());
    }
    // Runs after the walk, when the loop's part instances are gone and result still holds the
    // collection to be returned.
    DrainGarbage();
    return result;
}

} // namespace Upgrades
} // namespace Physics
