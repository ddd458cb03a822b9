/*
 * Turns installed parts into blending powers and uses those powers to move car attributes from one
 * tuning level towards another. The parts are first summed into a map of power per class and
 * attribute, bent by a power curve; a working copy is then filled with starting values and each
 * mapped attribute is blended element by element towards the target. The vehicle entry points go
 * from tier to level pair to UpgradePartial, which puts the blended collection in level 0 of the
 * vehicle. Another path blends two arbitrary collections by one common power, optionally limited
 * to the attributes that an upgrade set lists. Writes need a dynamic attribute, so an attribute is
 * added to the working copy before its elements are set.
 */
#include "game/physics/UpgradeBlend.h"
#include "game/physics/UpgradeAttribRead.h"

#include "game/core/attrib/AttribKey.h"

#include <algorithm>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <vector>

namespace Physics {
namespace Upgrades {
namespace {

using namespace Detail;

// Brings a power into [0, 1]. The first test is written negated so that NaN enters the branch too,
// where the second comparison fails and yields 0.
float Clamp01(double v)
{
    const float f = float(v);
    if (!(f < 1.0f))
        return f >= 1.0f ? 1.0f : 0.0f; // NaN reads as no upgrade
    return f < 0.0f ? 0.0f : f;
}

// Walks the iterator until it ends or gives key 0. The keys are gathered first, so callers can add
// attributes while they go through the list.
std::vector<uint32_t> AttributeKeys(const Attrib::Instance& i)
{
    std::vector<uint32_t> keys;
    Attrib::AttributeIterator it = i.IterateAttributes();
    for (uint32_t k = it.GetKey(); k; k = it.Next() ? it.GetKey() : 0)
        keys.push_back(k);
    return keys;
}

// Sets an array attribute's count (arrays of writable collections only; scalars keep one).
void SetCount(const Attrib::Attribute& a, uint32_t n)
{
    if (a.IsValid() && a.GetNode()->IsArray())
        const_cast<Attrib::Attribute&>(a).SetLength(n);
}

// Decides which types BlendInto seeds from the start level. Attributes of other types, references
// and Vector4 among them, keep the value the working copy already has.
bool Blends(uint32_t type)
{
    return type == Keys::FloatType() || type == Keys::Int32Type() || type == BlendKeys::AxlePairType() ||
           type == BlendKeys::CurveType() || type == BlendKeys::AxlePairCurveType();
}

// The powers of a set's elements, by (class key, attribute key), in element order.
template <typename Fn>
void ForEachPhysicsUpgrade(const Attrib::Instance& set, Fn fn)
{
    // An element holds the class key at byte 0, the attribute key at 4 and the power at 8. The
    // size check keeps these reads inside the element when the attribute has another type.
    const Attrib::Attribute list = set.Get(BlendKeys::PhysicsUpgrades());
    if (!list.IsValid() || list.GetTypeDesc().GetSize() < kPhysicsUpgradeSize)
        return;
    for (uint32_t i = 0, n = list.GetLength(); i < n; ++i)
        if (const void* e = list.GetElementPointer(i))
            fn(Read32(e, 0), Read32(e, 4), ReadF(e, 8));
}

Attrib::Instance CopyAsDynamic(const Attrib::Instance& i, const char* stem)
{
    return MakeWorkingCopy(i, stem);
}

} // namespace

// The name is hashed on the first call and kept in a function static, so later calls only return
// the stored key. The other key functions below work the same way.
uint32_t BlendKeys::PhysicsUpgrades()
{
    static const uint32_t k = Attrib::StringToKey("PhysicsUpgrades");
    return k;
}
uint32_t BlendKeys::Vector4Type()
{
    static const uint32_t k = Attrib::StringToKey("Attrib::Types::Vector4");
    return k;
}
uint32_t BlendKeys::AxlePairType()
{
    static const uint32_t k = Attrib::StringToKey("AxlePair");
    return k;
}
uint32_t BlendKeys::CurveType()
{
    static const uint32_t k = Attrib::StringToKey("Curve");
    return k;
}
uint32_t BlendKeys::AxlePairCurveType()
{
    static const uint32_t k = Attrib::StringToKey("AxlePairCurve");
    return k;
}
uint32_t BlendKeys::RefSpecType()
{
    static const uint32_t k = Attrib::StringToKey("Attrib::RefSpec");
    return k;
}

// Adds one physics part to the map: each upgrade description names a set and a weight, and each
// entry of that set contributes power times weight. Entries already in the map are added to, so
// the caller must clear it to start afresh.
void AccumulatePartUpgrade(UpgradeMap& map, uint32_t partKey)
{
    const Attrib::Instance part(Attrib::FindCollection(Keys::kPartPhysics, partKey), nullptr);
    if (!part.GetCollection()) {
        Report(Format("UPGRADE WARNING : Physics::Upgrades::AccumulatePartUpgrade : invalid part (%s)\n", K(partKey).c_str()));
        return;
    }
    Report(Format("Accumulating part upgrade %s\n", K(partKey).c_str()));
    const Attrib::Attribute descriptions = part.Get(Keys::kUpgradeDescriptions);
    // The reads below reach byte 15 of an element (weight at offset 12), so smaller element types
    // are turned away.
    if (!descriptions.IsValid() || descriptions.GetTypeDesc().GetSize() < kUpgradeDescriptionSize)
        return;
    for (uint32_t d = 0, nd = descriptions.GetLength(); d < nd; ++d) {
        const void* e = descriptions.GetElementPointer(d);
        if (!e)
            continue;
        // The element type has no handler that would release a cached reference, so the
        // reference is resolved through a copy of its keys, never in place.
        const Attrib::RefSpec ref(Read32(e, 0), Read32(e, 4));
        const float weight = ReadF(e, 12);
        const Attrib::Instance set(ref, nullptr);
        // A bad set costs only its own description; the remaining descriptions of the part still
        // count.
        if (!set.GetCollection()) {
            Report(Format("UPGRADE WARNING (Physics::Upgrades::AccumulatePartUpgrade) : a physics upgrade set was invalid "
                          "in part %s\n",
                          K(partKey).c_str()));
            continue;
        }
        ForEachPhysicsUpgrade(set, [&](uint32_t cls, uint32_t attr, float power) {
            // The product is formed in double and checked before clamping, so the warning can show
            // the two factors that went over 1.
            const double w = double(power) * double(weight);
            if (w > 1.0)
                Report(Format("UPGRADE WARNING : AccumulatePartUpgrade had to clamp the blending power of upgrade part "
                              "%s : %f * %f > 1.0\n",
                              K(partKey).c_str(), double(power), double(weight)));
            // Negative and NaN products become 0 here, so a contribution can never lower a total
            // that is already in the map.
            const float q = Clamp01(float(w));
            // emplace leaves an existing entry alone and returns it, which tells a first
            // contribution from a later one. With power 0.8 and weight 0.5 the entry starts at
            // 0.4; a further 0.7 makes 1.1, which is reported and stored as 1.
            auto [it, fresh] = map.emplace(std::make_pair(cls, attr), q);
            if (fresh) {
                Report(Format("Created upgrade of %f for attribute %s of class %s from part %s\n", double(q), K(attr).c_str(),
                              K(cls).c_str(), K(partKey).c_str()));
                return;
            }
            const float t = it->second;
            if (double(t) + double(q) > 1.0)
                Report(Format("UPGRADE WARNING : AccumulatePartUpgrade had to clamp the total blending power after "
                              "adding upgrade part %s : %f (so far) + %f > 1.0\n",
                              K(partKey).c_str(), double(t), double(q)));
            it->second = Clamp01(float(double(t) + double(q)));
            Report(Format("Added %f blending power to %f for attribute %s of class %s from part %s\n", double(q),
                          double(it->second), K(attr).c_str(), K(cls).c_str(), K(partKey).c_str()));
        });
    }
}

float ApplyPowerCurve(float x, float s)
{
    const float exponent = float(1.0 - double(x) * double(s));
    return Clamp01(float(std::pow(double(x), double(exponent))));
}

// Rebuilds the map from the installed parts. Each key is looked up as a car part first and as a
// kit only if that fails; a key that is neither is reported and skipped.
void GetUpgradeMapFromUpgradeParts(const UpgradePartMap& parts, UpgradeMap& out, float s)
{
    out.clear();
    for (const auto& [key, kit] : parts) {
        if (Attrib::Collection* c = Attrib::FindCollection(Keys::kCarPart, key)) {
            const Attrib::Instance part(c, nullptr);
            const Attrib::Attribute physics = part.Get(Keys::kPhysics);
            // A missing attribute counts as length 0, so any kit number then falls through to the
            // warning.
            const uint32_t m = physics.IsValid() ? physics.GetLength() : 0;
            // For a car part the mapped value picks the element of its physics array.
            const Attrib::RefSpec* ref = kit < m ? RefAt(physics, kit) : nullptr;
            if (ref) {
                AccumulatePartUpgrade(out, ref->GetCollectionKey());
                Report(Format("Accumulating physics upgrades from part %s\n", K(key).c_str()));
            } else {
                Report(Format("UPGRADE WARNING : (Physics::Upgrades::GetUpgradeMapFromUpgradeParts) trying to accumulate "
                              "a part %s at kit number %d beyond its max kit number %d\n",
                              K(key).c_str(), int(kit), int(m)));
            }
        } else if (Attrib::Collection* kitCollection = Attrib::FindCollection(Keys::kCarKit, key)) {
            const Attrib::Instance carKit(kitCollection, nullptr);
            const Attrib::Attribute physics = carKit.Get(Keys::kPhysics);
            if (physics.IsValid() && physics.GetLength() > 0) {
                // A kit uses its first physics reference and ignores the mapped number. A kit
                // without physics is passed over with no report.
                if (const Attrib::RefSpec* ref = RefAt(physics, 0)) {
                    AccumulatePartUpgrade(out, ref->GetCollectionKey());
                    Report(Format("Accumulating physics upgrades from kit %s\n", K(key).c_str()));
                }
            }
        } else {
            Report("UPGRADE WARNING : (Physics::Upgrades::GetUpgradeMapFromUpgradeParts) invalid part or kit in the "
                   "upgrade part map\n");
        }
    }
    // The curve must come after all parts are summed, because it is not linear. For two parts of
    // 0.4 and s = 1, the sum 0.8 becomes about 0.956, whereas curving each first gives 0.577 twice
    // and would clamp to 1.
    for (auto& [key, power] : out)
        power = ApplyPowerCurve(power, s);
}

uint32_t BlendedCount(uint32_t a, uint32_t b, float p)
{
    const double n = (1.0 - double(p)) * double(a) + double(p) * double(b) + 0.01;
    // The negated test also catches NaN, which must not reach the integer cast.
    if (!(n > 0.0))
        return 0;
    return n >= 65535.0 ? 65535u : uint32_t(n);
}

// Returns false and leaves out untouched when either curve has no samples or the blend fails;
// callers then fall back to curve a.
bool BlendCurve(const Curve& a, const Curve& b, float p, Curve& out)
{
    // Only samples present in all three arrays can be used, so the shortest count is the length of
    // the curve.
    const int na = std::min(a.xCount, std::min(a.yCount, a.y2Count));
    const int nb = std::min(b.xCount, std::min(b.yCount, b.y2Count));
    if (na < 1 || nb < 1 || !a.X || !a.Y || !a.Y2 || !b.X || !b.Y || !b.Y2)
        return false;
    // The result gets the larger sample count of the two, so the finer curve sets the resolution.
    const int n = std::max(na, nb);
    std::vector<float> x(static_cast<size_t>(n)), y(static_cast<size_t>(n)), y2(static_cast<size_t>(n));
    bCurveRange range{};
    if (!bBlendCurves(a, b, p, n, &range, x.data(), y.data(), y2.data(), n))
        return false;
    Curve blended;
    // The blended curve is attached to local vectors that end with this function, so out receives
    // a clone and not the curve itself.
    blended.Attach(range, x.data(), y.data(), y2.data(), n);
    blended.fifth = a.fifth;
    out.Clone(blended);
    return true;
}

// Writes element i of d as (1 - p) times a plus p times b. BlendInto passes the same attribute as
// a and d, so results are built in a temporary before d is written. Nothing is written when d is
// read-only or neither side has the element.
void BlendAttributeElement(const Attrib::Attribute& a, const Attrib::Attribute& b, uint32_t i, float p,
                           const Attrib::Attribute& d)
{
    const uint32_t na = a.GetLength(), nb = b.GetLength();
    if (i >= na && i >= nb)
        return;
    void* out = WritableElement(d, i);
    const uint32_t type = a.IsValid() ? a.GetType() : b.GetType();
    const void* va = i < na ? a.GetElementPointer(i) : nullptr;
    const void* vb = i < nb ? b.GetElementPointer(i) : nullptr;
    if (!out || (!va && !vb))
        return;
    const uint32_t size = d.GetTypeDesc().GetSize();
    if (!va || !vb) {
        // Only one side has the element: it is taken as it stands.
        const Attrib::Attribute& from = va ? a : b;
        // Copying through the type description is only meaningful between equal types; otherwise
        // the destination keeps its value.
        if (from.GetType() == d.GetType())
            d.GetTypeDesc().Copy(out, va ? va : vb);
        Attrib::CollectGarbage();
        return;
    }
    if (type == BlendKeys::CurveType() || type == BlendKeys::AxlePairCurveType()) {
        // Curves are blended into a fresh value and copied in through the type's copy, which
        // takes arrays of its own; a pair blends its front and its rear curves separately.
        const bool pair = type == BlendKeys::AxlePairCurveType();
        // The values are about to be cast to curve structures, so the size, the types of both
        // inputs and the destination, and the presence of a copy handler must all match first.
        const uint32_t want = pair ? Attrib::kAxlePairCurveValueSize : Attrib::kCurveValueSize;
        if (size != want || d.GetType() != type || a.GetType() != b.GetType() || !d.GetTypeDesc().HasHandler())
            return;
        if (pair) {
            const auto& ca = *static_cast<const Attrib::AxlePairCurve*>(va);
            const auto& cb = *static_cast<const Attrib::AxlePairCurve*>(vb);
            Attrib::AxlePairCurve r;
            const bool front = BlendCurve(ca.Front, cb.Front, p, r.Front);
            const bool rear = BlendCurve(ca.Rear, cb.Rear, p, r.Rear);
            // Each axle falls back by itself: a front curve that cannot be blended keeps the front
            // of a, while the rear may still be blended.
            if (!front)
                r.Front.Clone(ca.Front);
            if (!rear)
                r.Rear.Clone(ca.Rear);
            d.GetTypeDesc().Copy(out, &r);
        } else {
            Curve r;
            if (BlendCurve(*static_cast<const Curve*>(va), *static_cast<const Curve*>(vb), p, r))
                d.GetTypeDesc().Copy(out, &r);
            else if (out != va)
                d.GetTypeDesc().Copy(out, va);
        }
        Attrib::CollectGarbage();
        return;
    }
    const double dp = p;
    uint8_t value[16];
    if (type == Keys::FloatType() && size == 4) {
        const float r = float((1.0 - dp) * ReadF(va, 0) + dp * ReadF(vb, 0));
        std::memcpy(value, &r, 4);
    } else if (type == Keys::Int32Type() && size == 4) {
        int32_t ia, ib;
        std::memcpy(&ia, va, 4);
        std::memcpy(&ib, vb, 4);
        // Integers pass through float, so magnitudes above 16777216 may lose their low bits.
        const double r = (1.0 - dp) * double(float(ia)) + double(float(ib)) * dp;
        // The limits are tested before the cast because converting an out-of-range double is
        // undefined. The cast cuts towards zero: 10 and 15 at p = 0.5 give 12.5, stored as 12.
        const int32_t ri = r >= 2147483647.0 ? INT32_MAX : r <= -2147483648.0 ? INT32_MIN : int32_t(r);
        std::memcpy(value, &ri, 4);
    } else if (type == BlendKeys::Vector4Type() && size == 16) {
        // Here 1 - p is rounded to float before use, unlike the other types, which weight in
        // double; the last digits can differ accordingly.
        const float omp = float(1.0 - dp);
        for (uint32_t k = 0; k < 4; ++k) {
            const float r = omp * ReadF(va, 4 * k) + p * ReadF(vb, 4 * k);
            std::memcpy(value + 4 * k, &r, 4);
        }
    } else if (type == BlendKeys::AxlePairType() && size == 8) {
        for (uint32_t k = 0; k < 2; ++k) {
            const float r = float(double(ReadF(vb, 4 * k)) * dp + double(ReadF(va, 4 * k)) * (1.0 - dp));
            std::memcpy(value + 4 * k, &r, 4);
        }
    } else {
        return; // not a blended type
    }
    // Each branch that gets here has checked size as 4, 8 or 16, so the copy fits both the buffer
    // and the element.
    std::memcpy(out, value, size);
    Attrib::CollectGarbage();
}

namespace {

// The body of DynamicCarFromUpgrading with the working copy given.
Attrib::Instance BlendInto(Attrib::Instance w, const Attrib::Instance& start, const Attrib::Instance& base,
                           const Attrib::Instance& target, const UpgradeMap& map);

} // namespace

// base supplies the collection that is copied, start the values the blend sets out from, and
// target the values reached at power 1.
Attrib::Instance DynamicCarFromUpgrading(const Attrib::Instance& start, const Attrib::Instance& base,
                                         const Attrib::Instance& target, const UpgradeMap& map)
{
    return BlendInto(CopyAsDynamic(base, "DynamicCarFromUpgrading"), start, base, target, map);
}

namespace {

Attrib::Instance BlendInto(Attrib::Instance w, const Attrib::Instance& start, const Attrib::Instance& base,
                           const Attrib::Instance& target, const UpgradeMap& map)
{
    // Starting values: every blendable attribute of base takes start's elements.
    for (uint32_t key : AttributeKeys(base)) {
        const Attrib::Attribute s = start.Get(key);
        if (!s.IsValid() || !Blends(s.GetType()))
            continue;
        // The copy needs an attribute of its own before it can be written. The result is not
        // tested here; the IsDynamic check below decides whether writing is possible.
        w.Add(key, 1);
        const Attrib::Attribute dst = w.Get(key);
        // Skips an attribute that is still read-only, and one where source and destination are the
        // same storage, since resizing it would alter the source.
        if (!dst.IsDynamic() || (dst.GetNode() == s.GetNode() && dst.GetCollection() == s.GetCollection()))
            continue;
        if (dst.GetType() != s.GetType())
            continue;
        // The length is set before the copy so that there is an element to receive each starting
        // value.
        SetCount(dst, s.GetLength());
        for (uint32_t i = 0, n = s.GetLength(); i < n; ++i)
            if (void* out = WritableElement(dst, i))
                dst.GetTypeDesc().Copy(out, s.GetElementPointer(i));
    }
    // Only the attribute key is used for the lookup. The copy is both the left input and the
    // destination, so the power counts from the starting value: start 100, target 140 and power
    // 0.25 give 110.
    for (const auto& [classAndKey, p] : map) {
        const uint32_t key = classAndKey.second;
        const Attrib::Attribute b = target.Get(key);
        const Attrib::Attribute first = w.Get(key);
        if (!first.IsValid())
            continue;
        const uint32_t n = BlendedCount(first.GetLength(), b.GetLength(), p);
        SetCount(first, n);
        for (uint32_t i = 0; i < n; ++i) {
            const Attrib::Attribute a = w.Get(key);
            BlendAttributeElement(a, b, i, p, a);
        }
    }
    Attrib::CollectGarbage();
    return w;
}

} // namespace

// With base as its own start, the powers count from the untouched base level.
Attrib::Instance UpgradeCar(const Attrib::Instance& base, const Attrib::Instance& target, const UpgradeMap& map)
{
    return DynamicCarFromUpgrading(base, base, target, map);
}

// Blends from towards to with the same p for each attribute. The set only selects attributes; the
// powers stored in it are ignored.
Attrib::Instance DynamicCollectionFromUpgrading(const Attrib::Instance& from, const Attrib::Instance& to, float p,
                                                uint32_t setKey)
{
    const Attrib::Instance set(Attrib::FindCollection(Keys::kPhysicsUpgradeSet, setKey), nullptr);
    // Without a set, p of exactly 0 or 1 hands back the input instance itself, not a copy, so a
    // caller that writes to the result must allow for that.
    if (!set.GetCollection() && p == 0.0f)
        return from;
    if (!set.GetCollection() && p == 1.0f)
        return to;
    Attrib::Instance r = CopyAsDynamic(from, "DynamicCollectionFromUpgrading");
    std::vector<uint32_t> keys;
    // With a set its listed attributes are blended; without one, all attributes of from are.
    if (set.GetCollection())
        ForEachPhysicsUpgrade(set, [&](uint32_t, uint32_t attr, float) { keys.push_back(attr); });
    else
        keys = AttributeKeys(from);
    for (uint32_t key : keys) {
        const Attrib::Attribute a = from.Get(key);
        const Attrib::Attribute b = to.Get(key);
        // References have no in-between value, so the result keeps what it took from from.
        if (a.GetType() == BlendKeys::RefSpecType())
            continue;
        r.Add(key, 1);
        const Attrib::Attribute d = r.Get(key);
        const uint32_t n = BlendedCount(a.GetLength(), b.GetLength(), p);
        SetCount(d, n);
        for (uint32_t i = 0; i < n; ++i)
            BlendAttributeElement(a, b, i, p, r.Get(key));
    }
    Attrib::CollectGarbage();
    return r;
}

// Runs the blend above, then overwrites element 0 of each reference attribute with the one from
// templ. Later elements of a reference array are not copied.
Attrib::Instance DynamicCollectionFromUpgradingKeepRefs(const Attrib::Instance& templ, const Attrib::Instance& from,
                                                        const Attrib::Instance& to, float p, uint32_t setKey)
{
    Attrib::Instance r = DynamicCollectionFromUpgrading(from, to, p, setKey);
    for (uint32_t key : AttributeKeys(templ)) {
        const Attrib::Attribute t = templ.Get(key);
        if (t.GetType() != BlendKeys::RefSpecType() || !t.GetElementPointer(0))
            continue;
        r.Add(key, 1);
        const Attrib::Attribute d = r.Get(key);
        if (d.GetType() != t.GetType())
            continue;
        if (void* out = WritableElement(d, 0))
            d.GetTypeDesc().Copy(out, t.GetElementPointer(0));
    }
    return r;
}

// Blends from the vehicle's present level 0 and then points level 0 at the result. Since the start
// is level 0, calls build on each other: 10 towards 20 at power 0.5 gives 15, and a second call
// gives 17.5.
bool UpgradePartial(Attrib::Instance& vehicle, const Attrib::Instance& base, const Attrib::Instance& target,
                    const UpgradeMap& map)
{
    // Everything that can fail is checked before anything is written, and the blend is made in a
    // private copy of base: on failure the vehicle, its levels and a shared (run-time) base level
    // are all left as they were.
    const Attrib::RefSpec* current = RefAt(vehicle.Get(Keys::CarTuning()), 0);
    if (!current || !base.GetCollection())
        return false;
    // The start level is bound from a copy of the keys now, before Modify and OwnLevelSlot change
    // where the vehicle's levels are stored.
    const Attrib::Instance start(Attrib::RefSpec(current->GetClassKey(), current->GetCollectionKey()), nullptr);
    const Attrib::Instance r = BlendInto(PrivateCopy(base, "DynamicCarFromUpgrading"), start, base, target, map);
    // Remembered so that the failure path undoes only a Modify made by this call; a vehicle that
    // was already dynamic stays so.
    const bool wasDynamic = vehicle.IsDynamic();
    if (!wasDynamic)
        vehicle.Modify(vehicle.GetClassKey(), vehicle.MakeUniqueKey("UpgradePartial"), 0);
    // Without a blended collection no slot is requested, so both kinds of failure share the
    // clean-up below.
    Attrib::RefSpec* slot = r.GetCollection() ? OwnLevelSlot(vehicle, 0) : nullptr;
    if (!slot) {
        if (!wasDynamic)
            vehicle.Unmodify();
        Attrib::CollectGarbage();
        return false;
    }
    slot->SetKeys(Keys::CarTuning(), r.GetCollectionKey());
    return slot->GetCollection() != nullptr; // the resolved reference keeps the new physics alive
}

// Looks up the base and target levels of the tier and passes them to UpgradePartial. It fails
// before touching the vehicle when either level is absent.
bool UpgradePartialForTier(Attrib::Instance& vehicle, uint32_t tier, const UpgradeMap& map)
{
    uint32_t baseIndex, targetIndex;
    GetTierLevels(tier, baseIndex, targetIndex);
    const Attrib::Attribute levels = vehicle.Get(Keys::CarTuning());
    // Only the target index is compared with the length; a base index without an element is caught
    // by the null test below.
    if (!levels.IsValid() || levels.GetType() != BlendKeys::RefSpecType() || targetIndex >= levels.GetLength())
        return false;
    const auto* baseLevel = static_cast<const Attrib::RefSpec*>(levels.GetElementOfSize(baseIndex, sizeof(Attrib::RefSpec)));
    const auto* targetLevel =
        static_cast<const Attrib::RefSpec*>(levels.GetElementOfSize(targetIndex, sizeof(Attrib::RefSpec)));
    if (baseLevel == nullptr || targetLevel == nullptr)
        return false;
    // Both levels are bound before UpgradePartial runs, because it may move the level array and
    // replaces its element 0.
    const Attrib::Instance base(*baseLevel, nullptr);
    const Attrib::Instance target(*targetLevel, nullptr);
    return UpgradePartial(vehicle, base, target, map);
}

// Gives each attribute named by the set the same power p, in place of the powers stored there and
// without the power curve. Repeated entries collapse into one, so they do not add up.
bool UpgradePartialFromSet(Attrib::Instance& vehicle, uint32_t tier, float p, const Attrib::Instance& set)
{
    UpgradeMap map;
    ForEachPhysicsUpgrade(set, [&](uint32_t cls, uint32_t attr, float) { map[std::make_pair(cls, attr)] = p; });
    return UpgradePartialForTier(vehicle, tier, map);
}

// The key is looked up in the same upgrade set class that DynamicCollectionFromUpgrading uses.
bool UpgradePartialFromSetKey(Attrib::Instance& vehicle, uint32_t tier, float p, uint32_t setKey)
{
    const Attrib::Instance set(Attrib::FindCollection(Keys::kPhysicsUpgradeSet, setKey), nullptr);
    return UpgradePartialFromSet(vehicle, tier, p, set);
}

} // namespace Upgrades
} // namespace Physics
