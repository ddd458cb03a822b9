/*
 * Turns installed upgrade parts into slider ranges, then applies slider positions to a copy of a
 * car's tuning attributes. Each part's presets and unlocks are accumulated into one tuning map,
 * which carries the result from part to part, so every part must be in before the map's positions
 * are used. Tune converts a position into a factor around 1 and multiplies the numbers, axle pairs
 * or curves that the slider's tunings name. A key without a slider record tilts curves instead.
 * Changes are made in place in the working copy, so sliders that reach the same attribute
 * compound, and the caller's attributes are only read.
 */
#include "game/physics/TuningSliders.h"
#include "game/physics/UpgradeAttribRead.h"

#include "game/core/attrib/AttribKey.h"

#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <vector>
#include <algorithm>

namespace Physics {
namespace Upgrades {
namespace {

using namespace Detail;

// Narrows to float before comparing, so the result is exactly within -1 to 1: 1.25 gives 1 and
// -1.25 gives -1. The negated comparison also sends NaN to 1, which a plain "f >= 1" test would
// let through.
float ClampUnit(double v)
{
    const float f = float(v);
    if (!(f < 1.0f))
        return 1.0f;
    return f < -1.0f ? -1.0f : f;
}

// Elements of an array attribute whose stored size is at least minSize.
template <typename Fn>
void ForEachElement(const Attrib::Instance& i, uint32_t key, uint32_t minSize, Fn fn)
{
    // The size test is a minimum because callers read fixed offsets inside the element; a longer
    // record is accepted and its tail ignored. A missing attribute counts as an empty array.
    const Attrib::Attribute a = i.Get(key);
    if (!a.IsValid() || a.GetTypeDesc().GetSize() < minSize)
        return;
    for (uint32_t k = 0, n = a.GetLength(); k < n; ++k)
        if (const void* e = a.GetElementPointer(k))
            fn(e);
}

// A scalar value of at least size bytes, or null.
const void* Scalar(const Attrib::Instance& i, uint32_t key, uint32_t size)
{
    return i.Get(key).GetElementOfSize(0, size);
}
// A missing value reads as 0, which matters for percentages: without MinPercent a slider at -1
// gives a factor of 0, not 1.
float ScalarFloat(const Attrib::Instance& i, uint32_t key)
{
    const void* p = Scalar(i, key, 4);
    return p ? ReadF(p, 0) : 0.0f;
}

} // namespace

// Each of these functions hashes its name on the first call and keeps the key in a local static,
// so nothing depends on the order in which globals are initialised.
uint32_t TuningKeys::Tunings()
{
    static const uint32_t k = Attrib::StringToKey("tunings");
    return k;
}
uint32_t TuningKeys::AttributeReference()
{
    static const uint32_t k = Attrib::StringToKey("AttributeReference");
    return k;
}
uint32_t TuningKeys::IsElement()
{
    static const uint32_t k = Attrib::StringToKey("IsElement");
    return k;
}
uint32_t TuningKeys::ElementIndex()
{
    static const uint32_t k = Attrib::StringToKey("ElementIndex");
    return k;
}
uint32_t TuningKeys::MinPercent()
{
    static const uint32_t k = Attrib::StringToKey("MinPercent");
    return k;
}
uint32_t TuningKeys::MaxPercent()
{
    static const uint32_t k = Attrib::StringToKey("MaxPercent");
    return k;
}
uint32_t TuningKeys::CurveTarget()
{
    static const uint32_t k = Attrib::StringToKey("CurveTarget");
    return k;
}
// This key and the two axle-pair type keys are compared with an attribute's type, not used to look
// up an attribute, so the strings must match the type names.
uint32_t TuningKeys::CurveType()
{
    static const uint32_t k = Attrib::StringToKey("Curve");
    return k;
}
uint32_t TuningKeys::AxlePairCurveType()
{
    static const uint32_t k = Attrib::StringToKey("AxlePairCurve");
    return k;
}
uint32_t TuningKeys::CurveMode()
{
    static const uint32_t k = Attrib::StringToKey("CurveMode");
    return k;
}
uint32_t TuningKeys::Sliders()
{
    static const uint32_t k = Attrib::StringToKey("sliders");
    return k;
}
uint32_t TuningKeys::AxlePairType()
{
    static const uint32_t k = Attrib::StringToKey("AxlePair");
    return k;
}

// Rebuilds the map from scratch. A bad entry is reported and skipped, so the remaining parts still
// count.
void GetTuningMapFromUpgradeParts(const UpgradePartMap& parts, TuningMap& out)
{
    out.clear();
    for (const auto& [key, kit] : parts) {
        Attrib::Collection* c = Attrib::FindCollection(Keys::kCarPart, key);
        if (!c) {
            Report("UPGRADE WARNING : (Physics::Upgrades::GetTuningMapFromUpgradeParts) invalid part in the upgrade part map\n");
            continue;
        }
        const Attrib::Instance part(c, nullptr);
        const Attrib::Attribute physics = part.Get(Keys::kPhysics);
        const uint32_t m = physics.IsValid() ? physics.GetLength() : 0;
        // The kit number indexes the part's physics references from 0: with three references, kits
        // 0 to 2 are accepted and 3 is reported. An attribute that is missing has length 0, so no
        // kit passes.
        const Attrib::RefSpec* ref = kit < m ? RefAt(physics, kit) : nullptr;
        if (ref) {
            AccumulatePartTuning(out, ref->GetCollectionKey());
            Report(Format("Accumulating tuning from part %s\n", K(key).c_str()));
        } else {
            Report(Format("UPGRADE WARNING : (Physics::Upgrades::GetTuningMapFromUpgradeParts) trying to accumulate a part "
                          "%s at kit number %d beyond its max kit number %d\n",
                          K(key).c_str(), int(kit), int(m)));
        }
    }
}

// Adds one part to a map that may already hold ranges from other parts. Presets must be read
// before unlocks, because an unlock grows the range around what the preset has set. An unknown
// part leaves the map unchanged.
void AccumulatePartTuning(TuningMap& map, uint32_t partKey)
{
    const Attrib::Instance part(Attrib::FindCollection(Keys::kPartPhysics, partKey), nullptr);
    if (!part.GetCollection()) {
        Report(Format("UPGRADE WARNING : Physics::Upgrades::AccumulatePartTuning : invalid part (%s)\n", K(partKey).c_str()));
        return;
    }
    Report(Format("Accumulating tuning range for part %s\n", K(partKey).c_str()));
    struct Preset {
        bool centred;
        float position;
    };
    std::map<SliderKey, Preset> presets;
    // The two key words at offsets 0 and 4 name the slider, the byte at 12 says whether the range
    // is centred, and the float at 16 is the position. If a slider occurs twice, the later
    // position wins.
    ForEachElement(part, Keys::kTuningPresets, kTuningPresetSize, [&](const void* e) {
        const SliderKey slider{Read32(e, 0), Read32(e, 4)};
        const bool centred = static_cast<const uint8_t*>(e)[12] != 0;
        const float position = ReadF(e, 16);
        presets[slider] = {centred, position};
        // Indexing creates the entry when it is absent, so the unlock loop below finds every
        // slider that has a preset. A centred preset collapses the range to a point: position 0.3
        // followed by an unlock of 0.2 ends as 0.1 to 0.5.
        TuningRange& r = map[slider];
        if (centred)
            r.lower = r.upper = position;
        r.position = position;
        Report(Format("Found a preset tuning for slider %s from part %s at position %f (centered = %d)\n",
                      K(slider.second).c_str(), K(partKey).c_str(), double(position), int(centred)));
    });
    ForEachElement(part, Keys::kSliderUnlocks, kSliderUnlockSize, [&](const void* e) {
        const SliderKey slider{Read32(e, 0), Read32(e, 4)};
        const double a = ReadF(e, 12);
        const auto preset = presets.find(slider);
        const float p = preset != presets.end() ? preset->second.position : 0.0f;
        const bool z = preset != presets.end() && preset->second.centred;
        auto it = map.find(slider);
        // Reached only by a slider with neither a preset here nor a range from an earlier part. An
        // unlock of 0.25 then creates -0.25 to 0.25 at position 0.
        if (it == map.end()) {
            const double base = z ? p : 0.0;
            const TuningRange r{float(base - a), float(a + base), p};
            map.emplace(slider, r);
            Report(Format("Created tuning range of %f [%f - %f] for tuning slider %s from part %s\n", a, double(r.lower),
                          double(r.upper), K(slider.second).c_str(), K(partKey).c_str()));
            return;
        }
        TuningRange& r = it->second;
        // The two tests only report; the clamping happens below. They must come first, while the
        // range still holds its old bounds: 0.9 with an unlock of 0.25 is reported as exceeding 1
        // and then stored as 1.
        if (a + r.upper > 1.0)
            Report(Format("UPGRADE WARNING : AccumulatePartTuning had to clamp the resulting upper bound for the tuning "
                          "range of slider %s from part %s because %f + %f > 1.0f\n",
                          K(slider.second).c_str(), K(partKey).c_str(), double(r.upper), a));
        if (r.lower - a < -1.0)
            Report(Format("UPGRADE WARNING : AccumulatePartTuning had to clamp the resulting lower bound for the tuning "
                          "range of slider %s from part %s because %f - %f > 1.0f\n",
                          K(slider.second).c_str(), K(partKey).c_str(), double(r.lower), a));
        r.lower = ClampUnit(double(r.lower) - a);
        r.upper = ClampUnit(a + double(r.upper));
        r.position = p;
        Report(Format("Tuning range expanded by %f to [%f, %f] for tuning slider %s from part %s\n", a, double(r.lower),
                      double(r.upper), K(slider.second).c_str(), K(partKey).c_str()));
    });
    // Keeps the position inside its range for the whole map, sliders of earlier parts included. If
    // an earlier part gave -0.25 to 0.25 and this one presets 0.5 without centring, the range
    // becomes -0.25 to 0.5.
    for (auto& [slider, r] : map) {
        if (r.lower > r.position) {
            Report(Format("UPGRADE WARNING : The final lower bound of the tuning range for slider %s had to be expanded "
                          "from %f to include the preset position %f, please adjust the range unlocks or center around "
                          "the preset\n",
                          K(slider.second).c_str(), double(r.lower), double(r.position)));
            r.lower = r.position;
        }
        if (r.position > r.upper)
            r.upper = r.position;
    }
    Attrib::CollectGarbage();
}

// Interpolates from 100 percent toward maxPercent for a positive input and toward minPercent for a
// negative one, so 0 always gives 1. With 80 and 120, a position of 0.5 gives 1.1; if the tuning
// does not follow the slider, the sign flips and the result is 0.9. Positions beyond -1 or 1 are
// clamped, and NaN counts as 1.
float SliderFactor(float v, bool follows, float minPercent, float maxPercent)
{
    float x = follows ? v : -v;
    if (!(x < 1.0f))
        x = 1.0f;
    if (x < -1.0f)
        x = -1.0f;
    const double k = x > 0.0f ? double(maxPercent) - 100.0 : 100.0 - double(minPercent);
    const float kx = float(k * double(x));
    return float(1.0 + double(kx) / 100.0);
}

void ScaleFloat(const Attrib::Attribute& a, uint32_t n, float f)
{
    if (void* p = WritableElement(a, n)) {
        // The product is formed in double and rounded to float once. The value is read and written
        // through byte copies, so the element's address needs no float type or alignment.
        const float r = float(double(ReadF(p, 0)) * double(f));
        std::memcpy(p, &r, 4);
    }
}

void ScaleInt32(const Attrib::Attribute& a, uint32_t n, float f)
{
    if (void* p = WritableElement(a, n)) {
        int32_t v;
        std::memcpy(&v, p, 4);
        const double r = double(float(v)) * double(f);
        // Saturates first because converting an out-of-range double to an integer is undefined in
        // C++. The conversion drops the fraction toward zero: 7 scaled by 1.1 stays 7.
        const int32_t ri = r >= 2147483647.0 ? INT32_MAX : r <= -2147483648.0 ? INT32_MIN : int32_t(r);
        std::memcpy(p, &ri, 4);
    }
}

void ScaleAxlePair(const Attrib::Attribute& a, uint32_t n, float f)
{
    if (void* p = WritableElement(a, n)) {
        // The pair is two consecutive floats, at offsets 0 and 4, and both get the same factor.
        for (uint32_t k = 0; k < 2; ++k) {
            const float r = float(double(ReadF(p, 4 * k)) * double(f));
            std::memcpy(static_cast<uint8_t*>(p) + 4 * k, &r, 4);
        }
    }
}

namespace {

// Usable samples are those all three arrays have: counts of 10, 10 and 8 give 8. A missing array
// gives 0, which callers take as nothing to reshape.
int SampleCount(const Curve& c)
{
    const int n = std::min(c.xCount, std::min(c.yCount, c.y2Count));
    return (n > 0 && c.X && c.Y && c.Y2) ? n : 0;
}

// A copy of c whose sampled values go through fn(x, y), refitted as a natural spline.
template <typename Fn>
void ReshapedCurve(const Curve& c, Curve& out, Fn fn)
{
    const int n = SampleCount(c);
    if (n == 0) {
        out.Clone(c);
        return;
    }
    std::vector<float> x(c.X, c.X + n), y(static_cast<size_t>(n)), y2(static_cast<size_t>(n));
    for (int i = 0; i < n; ++i)
        y[size_t(i)] = fn(c.X[i], c.Y[i]);
    // The second derivatives belong to the old y values, so they are computed again from the new
    // ones; reusing them would bend the curve between its samples wrongly.
    bSplineSecondDerivatives(x.data(), y.data(), n, 1000.0f, 1000.0f, y2.data());
    Curve shaped;
    // The curve is given pointers into the local vectors, so they must stay alive until Clone has
    // run. The field fifth is not among Attach's arguments and is carried over separately.
    shaped.Attach(bCurveRange{c.xMin, c.xMax, c.yMin, c.yMax}, x.data(), y.data(), y2.data(), n);
    shaped.fifth = c.fifth;
    out.Clone(shaped);
}

// Guards the casts to curve types: the stored size must match exactly, and the type must have a
// handler, since values are written back through its Copy.
bool IsCurveValue(const Attrib::Attribute& a, uint32_t size)
{
    return a.GetTypeDesc().GetSize() == size && a.GetTypeDesc().HasHandler();
}

} // namespace

void ScaledCurve(const Curve& c, float f, Curve& out)
{
    ReshapedCurve(c, out, [f](float, float y) { return float(double(y) * double(f)); });
}

void TiltedCurve(const Curve& c, float s, Curve& out)
{
    // A flat curve has no height to divide by, so yMax stands in; if that is 0 too, the samples
    // stay as they are.
    float r = c.yMax - c.yMin;
    if (r == 0.0f)
        r = c.yMax;
    ReshapedCurve(c, out, [s, r](float x, float y) {
        // The weight runs linearly from s at x = 0 to 1 - s at x = 1. With s = 0.8 and a height of
        // 2, the first end rises by 0.4 and the other by 0.1; with s = 0.5 every sample rises
        // equally.
        const float tilt = (1.0f - x) * s + x * (1.0f - s);
        return r != 0.0f ? y + tilt / r : y;
    });
}

void ScaleCurve(const Attrib::Attribute& a, uint32_t n, float f)
{
    if (!IsCurveValue(a, Attrib::kCurveValueSize))
        return;
    if (void* p = WritableElement(a, n)) {
        Curve r;
        ScaledCurve(*static_cast<const Curve*>(p), f, r);
        // A byte copy would carry the local curve's sample pointers into the attribute, so the
        // value goes through the type's own Copy.
        a.GetTypeDesc().Copy(p, &r);
    }
}

void ScaleAxlePairCurve(const Attrib::Attribute& a, uint32_t n, float f)
{
    if (!IsCurveValue(a, Attrib::kAxlePairCurveValueSize))
        return;
    if (void* p = WritableElement(a, n)) {
        const auto& v = *static_cast<const Attrib::AxlePairCurve*>(p);
        Attrib::AxlePairCurve r;
        ScaledCurve(v.Front, f, r.Front);
        ScaledCurve(v.Rear, f, r.Rear);
        a.GetTypeDesc().Copy(p, &r);
    }
}

// A key without a slider record is a curve-shaping control: its position tilts every curve of the
// attribute its target names between the target's percentages.
static void ShapeCurves(Attrib::Instance& wc, uint32_t controlKey, float v)
{
    const Attrib::Instance q(Attrib::FindCollection(Keys::kPhysicsTuningCurve, controlKey), nullptr);
    // A missing CurveMode counts as 0, the one mode that is shaped here.
    const void* mode = q.GetCollection() ? Scalar(q, TuningKeys::CurveMode(), 4) : nullptr;
    if (mode && Read32(mode, 0) != 0)
        return;
    const void* targetRef = q.GetCollection() ? Scalar(q, TuningKeys::CurveTarget(), 8) : nullptr;
    if (!targetRef)
        return; // no target: nothing to shape
    const Attrib::Instance target(Attrib::RefSpec(Read32(targetRef, 0), Read32(targetRef, 4)), nullptr);
    if (!target.GetCollection())
        return;
    const void* ref = Scalar(target, TuningKeys::AttributeReference(), 8);
    if (!ref)
        return;
    const uint32_t key = Read32(ref, 4);
    float t = v;
    // The control runs from 0 to 1, unlike a slider's -1 to 1, so a negative position acts as 0
    // and gives MinPercent. With percentages of 20 and 80, a position of 0.5 gives s = 0.5.
    if (!(t < 1.0f))
        t = 1.0f;
    if (t < 0.0f)
        t = 0.0f;
    const double lo = ScalarFloat(target, TuningKeys::MinPercent()), hi = ScalarFloat(target, TuningKeys::MaxPercent());
    const float s = float(((hi - lo) * double(t) + lo) / 100.0);
    const Attrib::Attribute first = wc.Get(key);
    if (!first.IsValid() || first.GetType() != TuningKeys::CurveType() || !IsCurveValue(first, Attrib::kCurveValueSize))
        return;
    // Every curve is shaped from its value before any change: adding the attribute to the working
    // copy hides the inherited elements.
    const uint32_t count = first.GetLength();
    std::vector<Curve> shaped(count);
    for (uint32_t j = 0; j < count; ++j)
        if (const void* c = first.GetElementPointer(j))
            TiltedCurve(*static_cast<const Curve*>(c), s, shaped[j]);
    for (uint32_t j = 0; j < count; ++j) {
        // Fetched on each pass, because the first pass may add the attribute to the working copy
        // and later ones must then see the added one. Without the SetLength below, the added array
        // would not be sure to have room for all the shaped curves.
        Attrib::Attribute a = wc.Get(key);
        if (!a.IsDynamic()) {
            // Inherited: the working copy takes the attribute with its elements before changing one.
            wc.Add(key, 1);
            a = wc.Get(key);
            if (a.GetNode() && a.GetNode()->IsArray())
                a.SetLength(count);
        }
        if (void* p = WritableElement(a, j))
            a.GetTypeDesc().Copy(p, &shaped[j]);
    }
}

// Only the second word of a position's key selects the slider record. Integer targets are
// truncated after every slider, so two factors of 1.1 take 15 to 16 and then 17, not 18.
Attrib::Instance Tune(const Attrib::Instance& carTuning, const SliderPositionMap& positions)
{
    Attrib::Instance wc = MakeWorkingCopy(carTuning, "DynamicCarFromTuning");
    for (const auto& entry : positions) {
        const float v = entry.second;
        const Attrib::Instance s(Attrib::FindCollection(Keys::kPhysicsTuningSlider, entry.first.second), nullptr);
        if (!s.GetCollection()) {
            ShapeCurves(wc, entry.first.second, v);
            continue;
        }
        ForEachElement(s, TuningKeys::Tunings(), kTuningDescriptionSize, [&](const void* e) {
            // Resolved through a copy of the keys: the element type holds no handler that would
            // release a reference cached in place.
            const Attrib::Instance target(Attrib::RefSpec(Read32(e, 0), Read32(e, 4)), nullptr);
            // These returns leave only the current tuning; the slider's other tunings are still
            // applied.
            if (!target.GetCollection()) {
                Report("UPGRADE WARNING (Physics::Upgrades::Tune) : Invalid physics tuning reference\n");
                return;
            }
            const void* ref = Scalar(target, TuningKeys::AttributeReference(), 8);
            const TargetAttribute resolved =
                ResolveTargetAttribute(wc, ref ? Read32(ref, 0) : 0u, ref ? Read32(ref, 4) : 0u);
            const Attrib::Attribute a = resolved.Get();
            if (!a.IsValid()) {
                Report("UPGRADE WARNING (Physics::Upgrades::Tune) : We couldn't resolve the attribute to tune\n");
                return;
            }
            const bool follows = static_cast<const uint8_t*>(e)[12] != 0;
            const float f = SliderFactor(v, follows, ScalarFloat(target, TuningKeys::MinPercent()),
                                         ScalarFloat(target, TuningKeys::MaxPercent()));
            const void* isElement = Scalar(target, TuningKeys::IsElement(), 1);
            const void* index = Scalar(target, TuningKeys::ElementIndex(), 4);
            // Signed 64-bit bounds let an empty attribute give last = -1, so the loop does not
            // run; unsigned arithmetic would wrap. Four elements give 0 to 3, while IsElement of 1
            // with index 2 gives just 2, and a missing index means element 0.
            int64_t first = 0, last = int64_t(a.GetLength()) - 1;
            if (isElement && *static_cast<const uint8_t*>(isElement) == 1)
                first = last = index ? Read32(index, 0) : 0;
            const uint32_t type = a.GetType();
            for (int64_t n = first; n <= last; ++n) {
                // The attribute's stored type picks the scaler, since each reads the element's
                // bytes in its own layout. A type not listed is left unchanged without a report.
                if (type == Keys::Int32Type())
                    ScaleInt32(a, uint32_t(n), f);
                else if (type == Keys::FloatType())
                    ScaleFloat(a, uint32_t(n), f);
                else if (type == TuningKeys::AxlePairType())
                    ScaleAxlePair(a, uint32_t(n), f);
                else if (type == TuningKeys::AxlePairCurveType())
                    ScaleAxlePairCurve(a, uint32_t(n), f);
                else if (type == TuningKeys::CurveType())
                    ScaleCurve(a, uint32_t(n), f);
            }
        });
    }
    Attrib::CollectGarbage();
    return wc;
}

// Uses only each range's position. The bounds are not checked here, though SliderFactor still
// limits a slider to -1 to 1.
Attrib::Instance TuneFromTuningMap(const Attrib::Instance& carTuning, const TuningMap& map)
{
    SliderPositionMap positions;
    for (const auto& [slider, range] : map)
        positions[slider] = range.position;
    return Tune(carTuning, positions);
}

} // namespace Upgrades
} // namespace Physics
