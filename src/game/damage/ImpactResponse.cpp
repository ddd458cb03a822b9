/*
 * Turns one recorded collision into a damage share per body zone, and blends between two matrices.
 * ComputeZoneImpacts brings the relative velocity into body space, compares each zone with the
 * other party's box on the zone's own plane, and lets coverage, a ray test and speed against the
 * zone decide a raw share. A second pass fades the zones that lie farther out than the deepest
 * one. DamageCollection turns speed into damage through curves held for zones 0 to 13, which the
 * remaining zones borrow through a mirror table. Nothing is kept between calls.
 */
#include "game/damage/ImpactResponse.h"

#include "game/core/math/Curve.h"
#include "game/damage/DamageSystem.h"

#include <algorithm>
#include <array>
#include <cmath>

namespace {

using V3 = std::array<float, 3>;

V3 Make(const float* p) { return {p[0], p[1], p[2]}; }
V3 Add(V3 a, V3 b) { return {a[0] + b[0], a[1] + b[1], a[2] + b[2]}; }
V3 Sub(V3 a, V3 b) { return {a[0] - b[0], a[1] - b[1], a[2] - b[2]}; }
V3 Scale(V3 a, float s) { return {a[0] * s, a[1] * s, a[2] * s}; }
float Dot(V3 a, V3 b) { return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]; }
V3 Cross(V3 a, V3 b) { return {a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0]}; }
float Length(V3 a) { return std::sqrt(Dot(a, a)); }
// A zero vector comes back unchanged instead of dividing by zero; ComputeZoneImpacts relies on
// this to recognise a zone without a usable normal.
V3 Normalised(V3 a)
{
    const float l = Length(a);
    return l > 0.0f ? Scale(a, 1.0f / l) : a;
}

// Body space to world: rows 0-2 the axes, row 3 the position.
V3 ToWorldPoint(const bMatrix4& m, V3 p)
{
    V3 out{};
    for (int c = 0; c < 3; ++c)
        out[std::size_t(c)] = p[0] * m.At(0, c) + p[1] * m.At(1, c) + p[2] * m.At(2, c) + m.At(3, c);
    return out;
}
V3 ToWorldVector(const bMatrix4& m, V3 v)
{
    V3 out{};
    for (int c = 0; c < 3; ++c)
        out[std::size_t(c)] = v[0] * m.At(0, c) + v[1] * m.At(1, c) + v[2] * m.At(2, c);
    return out;
}
// Multiplies by the transpose of the axis rows, which undoes ToWorldVector only while those rows
// are orthonormal.
V3 ToBodyVector(const bMatrix4& m, V3 v)
{
    return {v[0] * m.At(0, 0) + v[1] * m.At(0, 1) + v[2] * m.At(0, 2),
            v[0] * m.At(1, 0) + v[1] * m.At(1, 1) + v[2] * m.At(1, 2),
            v[0] * m.At(2, 0) + v[1] * m.At(2, 1) + v[2] * m.At(2, 2)};
}

V3 BoxLocal(const OrientedBox& box, V3 p)
{
    const V3 d = Sub(p, Make(box.centre));
    return {Dot(d, Make(box.axes[0])), Dot(d, Make(box.axes[1])), Dot(d, Make(box.axes[2]))};
}

// Overlap of the box interval [b0, b1] with the zone interval [z0, z1]: the covered share and
// whether the box is the narrower one.
struct Coverage {
    float amount = 0.0f;
    bool narrow = false;
    bool boxInside = false;
};
// Intervals that do not overlap leave the amount at 0, which zeroes the zone's share. With
// `fraction`, a partial overlap counts by the part of the zone it covers: zone [0, 2] and box [1,
// 4] give (2 - 1) / 2 = 0.5. Without it the same overlap counts as 1, as does a box wholly within
// the zone.
Coverage Cover(float z0, float z1, float b0, float b1, bool fraction)
{
    Coverage c;
    const float width = z1 - z0;
    const bool zoneWider = width > b1 - b0;
    if (z0 < b0 && b0 < z1 && z1 < b1) {
        c.amount = fraction && width > 0.0f ? (z1 - b0) / width : 1.0f;
        c.narrow = zoneWider;
    } else if (z0 < b1 && b1 < z1 && z0 > b0) {
        c.amount = fraction && width > 0.0f ? (b1 - z0) / width : 1.0f;
        c.narrow = zoneWider;
    } else if (b0 < z0 && z1 < b1) {
        c.amount = 1.0f;
    } else if (z0 < b0 && b1 < z1) {
        c.amount = 1.0f;
        c.narrow = true;
        c.boxInside = true;
    }
    return c;
}

// A ray from `origin` along `dir` up to `length` meets a face of the box that faces it.
bool RayHitsBox(const OrientedBox& box, V3 origin, V3 dir, float length)
{
    const V3 o = BoxLocal(box, origin);
    const V3 r = {Dot(dir, Make(box.axes[0])), Dot(dir, Make(box.axes[1])), Dot(dir, Make(box.axes[2]))};
    for (int i = 0; i < 3; ++i) {
        const std::size_t a = std::size_t(i);
        for (float side : {-1.0f, 1.0f}) {
            // This also drops r = 0, so the division below has no zero divisor. For an origin
            // inside the box the remaining faces lie behind it, t is negative and nothing is hit.
            if (r[a] * side >= 0.0f)
                continue; // the face looks away from the ray
            const float t = (side * box.half[a] - o[a]) / r[a];
            if (t < 0.0f || t > length)
                continue;
            bool inside = true;
            for (int j = 0; j < 3 && inside; ++j)
                if (j != i)
                    inside = std::fabs(o[std::size_t(j)] + t * r[std::size_t(j)]) <= box.half[std::size_t(j)];
            if (inside)
                return true;
        }
    }
    return false;
}

// Counterpart of each zone, -1 where there is none; pairs point at each other, as 4 to 17 and 17
// to 4.
constexpr int kMirror[kDamageZoneCount] = {14, 15, 16, -1, 17, 18, 19, -1, 20, 21, 22, 23, -1,
                                           24, 0,  1,  2,  4,  5,  6,  8,  9,  10, 11, 13};

} // namespace

// The result is an index from 0 to 13 or -1, so callers test it before indexing curves or records.
// Zone 24, for example, uses the data of zone 13.
int DamageCollection::AttributeZone(int zone)
{
    if (zone < 0 || zone >= kDamageZoneCount)
        return -1;
    if (zone <= 13)
        return zone;
    const int m = kMirror[zone];
    return m >= 0 && m <= 13 ? m : -1;
}

float DamageCollection::Damage(int zone, float mph) const
{
    const int a = AttributeZone(zone);
    return a >= 0 && curves[a] != nullptr ? curves[a]->GetValue(mph) : 0.0f;
}

void DamageCollection::LevelThresholds(int zone, float out[4]) const
{
    const int a = AttributeZone(zone);
    for (int i = 0; i < 4; ++i)
        out[i] = 0.0f;
    if (a < 0)
        return;
    // The records hold speeds; passing them through the zone's own curve puts the thresholds on
    // the same scale as its damage. The first record serves two levels.
    out[0] = out[1] = Damage(a, records[a][0]);
    out[2] = Damage(a, records[a][1]);
    out[3] = Damage(a, records[a][2]);
}

// These values are handed out as stored, without the curve. A zone without data gets a huge
// threshold, where LevelThresholds gives 0.
void DamageCollection::GlassThresholds(int zone, float out[4]) const
{
    const int a = AttributeZone(zone);
    for (int i = 0; i < 4; ++i)
        out[i] = a >= 0 ? records[a][4 + i] : 1e30f;
}

void ComputeZoneImpacts(const ImpactRecord& record, bool thisIsSideA, const bMatrix4& body,
                        const DamageZone zones[kDamageZoneCount], const DamageCollection& collection, bool upsideDown,
                        float share[kDamageZoneCount], bool& centred, float& offset)
{
    std::fill(share, share + kDamageZoneCount, 0.0f);
    centred = false;
    offset = 0.0f;
    if (record.otherBoxMissing)
        return; // a struck vehicle without bounds gives no zone damage
    const V3 own = Make(record.sideVector[thisIsSideA ? 0 : 1]);
    const V3 other = Make(record.sideVector[thisIsSideA ? 1 : 0]);
    V3 relative = Make(record.relativeVelocity);
    // Turned to run from this side's vector toward the other's, so both sides can read the same
    // record and each gets its own sign.
    if (Dot(relative, Sub(other, own)) < 0.0f)
        relative = Scale(relative, -1.0f);
    const V3 u = ToBodyVector(body, relative);

    const OrientedBox& box = record.otherBox;
    const V3 boxCentre = Make(box.centre);
    // Runs from the box centre to one corner; it gives the projected interval and the reach of the
    // ray below.
    V3 halfVector{};
    for (int i = 0; i < 3; ++i)
        halfVector = Add(halfVector, Scale(Make(box.axes[i]), box.half[i]));
    const float largestHalf = std::max({box.half[0], box.half[1], box.half[2]});

    float depth[kDamageZoneCount] = {};
    float smallest = 1e11f;
    const float factor = record.kind == 1 && record.otherIsObject
                             ? ObjectImpactFactor(record.otherObjectValue, collection.carTuning)
                             : 1.0f;
    for (int z = 0; z < kDamageZoneCount; ++z) {
        if ((z == 12 || z == 13 || z == 24) && !upsideDown)
            continue;
        const DamageZone& zone = zones[z];
        V3 centreBody{};
        for (const float* c : zone.corners)
            centreBody = Add(centreBody, Scale(Make(c), 0.25f));
        const V3 centre = ToWorldPoint(body, centreBody);
        const V3 n = Normalised(ToWorldVector(body, Make(zone.normal)));
        if (Length(n) == 0.0f)
            continue;
        // A frame on the zone's plane: horizontal and vertical axes from the normal and world up.
        V3 xAxis = Cross({0.0f, 1.0f, 0.0f}, n);
        // The cross product vanishes for a vertical normal, so world Z stands in for up.
        if (Length(xAxis) < 1e-4f)
            xAxis = Cross({0.0f, 0.0f, 1.0f}, n);
        xAxis = Normalised(xAxis);
        const V3 yAxis = Cross(n, xAxis);
        float zx0 = 1e30f, zx1 = -1e30f, zy0 = 1e30f, zy1 = -1e30f;
        for (const float* c : zone.corners) {
            const V3 d = Sub(ToWorldPoint(body, Make(c)), centre);
            zx0 = std::min(zx0, Dot(d, xAxis)), zx1 = std::max(zx1, Dot(d, xAxis));
            zy0 = std::min(zy0, Dot(d, yAxis)), zy1 = std::max(zy1, Dot(d, yAxis));
        }
        // Two opposite corners of the box relative to the zone centre; min and max order them,
        // since either may project lower.
        const V3 p0 = Sub(Sub(boxCentre, halfVector), centre), p1 = Sub(Add(boxCentre, halfVector), centre);
        const float bx0 = std::min(Dot(p0, xAxis), Dot(p1, xAxis)), bx1 = std::max(Dot(p0, xAxis), Dot(p1, xAxis));
        const float by0 = std::min(Dot(p0, yAxis), Dot(p1, yAxis)), by1 = std::max(Dot(p0, yAxis), Dot(p1, yAxis));
        const Coverage h = Cover(zx0, zx1, bx0, bx1, true);
        const Coverage w = Cover(zy0, zy1, by0, by1, false);
        const bool narrow = h.narrow || w.narrow;
        // The offset is the box's middle over the zone's half width: zone [-1, 1] and box [0.2,
        // 0.6] give 0.8 / 2 = 0.4. It is set before the speed test, so `centred` can be true while
        // zone 3 keeps a share of 0.
        if (z == 3 && h.boxInside && zx1 > zx0) {
            centred = true;
            offset = std::clamp((bx0 + bx1) / (zx1 - zx0), -1.0f, 1.0f);
        }

        // Signed distance from the zone centre to the box; negative inside it.
        const V3 local = BoxLocal(box, centre);
        // The largest excess over the three axes: half sizes of 1 and a local point (1.5, 0.2, 0)
        // give 0.5.
        float d = -1e30f;
        for (int i = 0; i < 3; ++i)
            d = std::max(d, std::fabs(local[std::size_t(i)]) - box.half[i]);
        V3 push{};
        // A ray from inside the box hits nothing, so the box is first moved ahead along the
        // normal. A flat box whose centre lies 0.3 behind the zone's plane ends 0.3 in front of
        // it.
        if (d < 0.0f)
            push = Scale(n, 2.0f * largestHalf);
        else if (box.half[1] == 0.0f)
            push = Scale(n, 2.0f * std::fabs(Dot(Sub(boxCentre, centre), n)));
        // A narrower box can cover part of the zone and still miss a ray from its centre, so
        // coverage alone decides there.
        if (!narrow) {
            OrientedBox moved = box;
            for (int i = 0; i < 3; ++i)
                moved.centre[i] += push[std::size_t(i)];
            const float length = Length(Sub(centre, Make(moved.centre))) + Length(halfVector);
            if (!RayHitsBox(moved, centre, n, length))
                continue;
        }
        depth[z] = d;
        // Only motion against the zone's normal counts; sliding along the zone gives 0.
        const float s = std::max(0.0f, -Dot(Normalised(Make(zone.normal)), u));
        if (s <= 0.0f)
            continue;
        const float damage = collection.Damage(z, s * kMetresPerSecondToMph);
        share[z] = std::min(1.0f, damage * h.amount * w.amount * factor);
        smallest = std::min(smallest, d);
    }
    // The smallest distance is known only after every zone has been visited. A zone 0.2 farther
    // out keeps exp(-0.04 / 0.08), about 0.61 of its share; the deepest keeps all of it.
    for (int z = 0; z < kDamageZoneCount; ++z)
        if (share[z] > 0.0f) {
            const float e = depth[z] - smallest;
            share[z] *= std::exp(-(e * e) / 0.08f);
        }
}

// Blending element by element shortens and skews the axes: halfway between two unit axes at right
// angles the length is about 0.71. The rows are therefore made orthonormal again, with x keeping
// its blended direction and y giving up its part along x. The position stays a plain linear blend,
// and t outside 0 to 1 returns an input unchanged.
bMatrix4 InterpolateMatrix(const bMatrix4& a, const bMatrix4& b, float t)
{
    if (t <= 0.0f)
        return a;
    if (t >= 1.0f)
        return b;
    bMatrix4 out = a;
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c)
            out.At(r, c) = a.At(r, c) + (b.At(r, c) - a.At(r, c)) * t;
    const V3 x = Normalised({out.At(0, 0), out.At(0, 1), out.At(0, 2)});
    V3 y = {out.At(1, 0), out.At(1, 1), out.At(1, 2)};
    y = Normalised(Sub(y, Scale(x, Dot(y, x))));
    const V3 blendedZ = {out.At(2, 0), out.At(2, 1), out.At(2, 2)};
    V3 z = Cross(x, y);
    if (Dot(z, blendedZ) < 0.0f)
        z = Scale(z, -1.0f); // keep the handedness of the inputs
    for (int c = 0; c < 3; ++c) {
        out.At(0, c) = x[std::size_t(c)];
        out.At(1, c) = y[std::size_t(c)];
        out.At(2, c) = z[std::size_t(c)];
    }
    return out;
}
