/*
 * Ties a rigid frame to the lattice polygon nearest its origin and rebuilds it once the particles
 * have moved. BindFrameToLattice turns the origin and three axis tips into coordinates on the
 * polygon plus a height along its normal; FrameFromLattice puts those numbers through the moved
 * polygon and squares up the axes. The binding holds bare numbers, so both must keep the same
 * corner order, point order and patch formulas. The geometry helpers keep no state.
 */
#include "game/damage/LatticeFrame.h"

#include <cmath>
#include <cstdint>

namespace {

using V = DamageVec3;
V Add(const V& a, const V& b) { return {a[0] + b[0], a[1] + b[1], a[2] + b[2]}; }
V Sub(const V& a, const V& b) { return {a[0] - b[0], a[1] - b[1], a[2] - b[2]}; }
V Scale(const V& a, float s) { return {a[0] * s, a[1] * s, a[2] * s}; }
float Dot(const V& a, const V& b) { return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]; }
V Cross(const V& a, const V& b)
{
    return {a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0]};
}
float Length(const V& a) { return std::sqrt(Dot(a, a)); }
// Unit length, or the vector as it is when its length is 0.
V Normalise(const V& a)
{
    const float l = Length(a);
    return l > 0.0f ? Scale(a, 1.0f / l) : a;
}
V Lerp(const V& a, const V& b, float t) { return Add(a, Scale(Sub(b, a), t)); }

V Row(const bMatrix4& m, int r) { return {m.At(r, 0), m.At(r, 1), m.At(r, 2)}; }
void SetRow(bMatrix4& m, int r, const V& v)
{
    m.At(r, 0) = v[0], m.At(r, 1) = v[1], m.At(r, 2) = v[2];
}

// Corners run round the quad: (s, t) = (0,0) is q[0], (1,0) q[1], (1,1) q[2] and (0,1) q[3]. That
// is why q[3] comes before q[2] in the second lerp.
V PatchPoint(const V* q, float s, float t) { return Lerp(Lerp(q[0], q[1], s), Lerp(q[3], q[2], s), t); }
// Crosses the patch's s and t tangents at this spot. On a quad that is not flat the normal changes
// with (s, t), so a stored offset is only meaningful with the (s, t) it was measured at.
V PatchNormal(const V* q, float s, float t)
{
    const V ds = Sub(Lerp(q[1], q[2], t), Lerp(q[0], q[3], t));
    const V dt = Sub(Lerp(q[3], q[2], s), Lerp(q[0], q[1], s));
    return Normalise(Cross(ds, dt));
}

V Position(const LatticeParticle& p) { return {p.position[0], p.position[1], p.position[2]}; }

} // namespace

DamageVec3 ClosestPointOnSegment(const DamageVec3& a, const DamageVec3& b, const DamageVec3& p)
{
    const V ab = Sub(b, a);
    const float l = Dot(ab, ab);
    // Both ends coincide, and dividing by the squared length would fail.
    if (l == 0.0f)
        return a;
    float u = Dot(Sub(p, a), ab) / l;
    // The clamp keeps the answer between the ends. From (0,0,0) to (4,0,0) with p = (6,1,0), u is
    // 24/16 = 1.5 and becomes 1, the end point.
    u = u < 0.0f ? 0.0f : u > 1.0f ? 1.0f : u;
    return Add(a, Scale(ab, u));
}

bool PointInTriangle(const DamageVec3& a, const DamageVec3& b, const DamageVec3& c, const DamageVec3& q)
{
    const V* corners[3] = {&a, &b, &c};
    for (int i = 0; i < 3; ++i) {
        const V& start = *corners[i];
        const V& end = *corners[(i + 1) % 3];
        const V& opposite = *corners[(i + 2) % 3];
        const V edge = Sub(end, start);
        // q must lie on the same side of each edge as the corner facing it, which works for either
        // winding. A product of 0 passes, so points on an edge count as inside.
        if (Dot(Cross(edge, Sub(q, start)), Cross(edge, Sub(opposite, start))) < 0.0f)
            return false;
    }
    return true;
}

DamagePlane PlaneThroughTriangle(const DamageVec3& a, const DamageVec3& b, const DamageVec3& c)
{
    const V n = Normalise(Cross(Sub(b, a), Sub(c, a)));
    return {n, -Dot(n, a)};
}

DamageVec3 ProjectOntoPlane(const DamagePlane& plane, const DamageVec3& p)
{
    // The bracket is the signed distance to the plane, which holds only while plane.n has unit
    // length.
    return Sub(p, Scale(plane.n, Dot(plane.n, p) + plane.d));
}

DamageVec3 ClosestPointOnTriangle(const DamageVec3& a, const DamageVec3& b, const DamageVec3& c, const DamageVec3& p)
{
    const V projected = ProjectOntoPlane(PlaneThroughTriangle(a, b, c), p);
    // Inside the triangle the foot of the perpendicular is the nearest point; otherwise the
    // nearest lies on the border, so the three edges are compared.
    if (PointInTriangle(a, b, c, projected))
        return projected;
    V best = a;
    float bestDistance = 1e11f;
    const V* corners[3] = {&a, &b, &c};
    for (int i = 0; i < 3; ++i) {
        const V q = ClosestPointOnSegment(*corners[i], *corners[(i + 1) % 3], p);
        const float d = Length(Sub(q, p));
        if (d < bestDistance)
            bestDistance = d, best = q;
    }
    return best;
}

DamageVec3 BarycentricInTriangle(const DamageVec3& a, const DamageVec3& b, const DamageVec3& c, const DamageVec3& p)
{
    const V n = Cross(Sub(b, a), Sub(c, a));
    // This is twice the triangle's area, but each weight below is a ratio of such doubled areas,
    // so the factor cancels.
    const float area = Length(n);
    if (!(area > 0.0f))
        return {0.0f, 0.0f, 0.0f}; // no area: no weights (never a division by zero)
    // The sign tells which side of the edge p is on, so points outside the triangle keep usable
    // weights. For (0,0,0), (1,0,0), (0,1,0) and p = (2,0,0) the weights are -1, 2 and 0, which
    // sum to 1 and give p back. Axis tips often fall outside their polygon and depend on this.
    auto weight = [&](const V& from, const V& to) {
        const V cross = Cross(Sub(to, from), Sub(p, from));
        const float w = Length(cross) / area;
        return Dot(cross, n) < 0.0f ? -w : w;
    };
    return {weight(b, c), weight(c, a), weight(a, b)};
}

std::array<float, 2> ProjectOntoQuad(const DamageVec3& p0, const DamageVec3& p1, const DamageVec3& p2,
                                     const DamageVec3& p3, const DamageVec3& p)
{
    const V q[4] = {p0, p1, p2, p3};
    float s = 0.5f, t = 0.5f;
    float best = 1e11f;
    for (int i = 0; i < 20; ++i) {
        const V here = PatchPoint(q, s, t);
        const V n = PatchNormal(q, s, t);
        V r = Sub(p, here);
        // Only the error along the surface is left; the height above it cannot be reduced by
        // moving s and t.
        r = Sub(r, Scale(n, Dot(r, n)));
        const float e = Length(r);
        // Ends once the error is tiny or has grown since the previous pass.
        if (e > best || e < 0.0001f)
            return {s, t};
        const V ds = Sub(PatchPoint(q, s + 0.1f, t), here);
        const V dt = Sub(PatchPoint(q, s, t + 0.1f), here);
        const float ls = Length(ds), lt = Length(dt);
        // Turns the error into a parameter step using the patch's length over 0.1 of s. On a unit
        // square with p = (2, 0.5, 0), s goes from 0.5 to 0.5 + 0.1 × 1.5 / 0.1 = 2 in one pass. A
        // zero length leaves the parameter alone.
        const float ns = ls > 0.0f ? s + 0.1f * (Dot(Scale(ds, 1.0f / ls), r) / ls) : s;
        const float nt = lt > 0.0f ? t + 0.1f * (Dot(Scale(dt, 1.0f / lt), r) / lt) : t;
        best = e;
        s = ns, t = nt;
    }
    return {s, t};
}

void Orthonormalise(bMatrix4& m)
{
    // Row 0 keeps its direction, row 1 only fixes the plane, and the old row 2 is discarded. Rows
    // 0 and 1 must not be parallel, or y and z come out as zero.
    const V x = Normalise(Row(m, 0));
    const V z = Normalise(Cross(x, Row(m, 1)));
    const V y = Cross(z, x);
    SetRow(m, 0, x);
    SetRow(m, 1, y);
    SetRow(m, 2, z);
    m.At(0, 3) = m.At(1, 3) = m.At(2, 3) = 0.0f;
    m.At(3, 3) = 1.0f;
}

DamageVec3 TransformPoint(const bMatrix4& m, const DamageVec3& p)
{
    V out{};
    for (int c = 0; c < 3; ++c)
        out[std::size_t(c)] = p[0] * m.At(0, c) + p[1] * m.At(1, c) + p[2] * m.At(2, c) + m.At(3, c);
    return out;
}

void MultiplyInto(const bMatrix4& a, const bMatrix4& b, bMatrix4& out)
{
    // Copies let `out` be either input; writing in place would change entries that later sums
    // still read.
    const bMatrix4 left = a, right = b;
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c) {
            float sum = 0.0f;
            for (int k = 0; k < 4; ++k)
                sum += left.At(r, k) * right.At(k, c);
            out.At(r, c) = sum;
        }
}

// The binding is written only after a polygon has been chosen, so on failure it keeps what it held
// before the call.
bool BindFrameToLattice(const bMatrix4& frame, LatticeFrameBinding& binding, const DamageVec3* positions,
                        std::size_t positionCount, const std::vector<LatticePolygon>& polygons, float axisLength)
{
    const V origin = Row(frame, 3);
    V points[4] = {origin};
    for (int r = 0; r < 3; ++r)
        points[r + 1] = Add(origin, Scale(Row(frame, r), axisLength));
    // The binding stores indices as int16_t, so larger ones are refused rather than cut short.
    auto valid = [&](int32_t i) { return i >= 0 && std::size_t(i) < positionCount && i <= INT16_MAX; };

    const LatticePolygon* winner = nullptr;
    bool winnerIsTriangle = true;
    float nearest = 0.0f;
    for (const LatticePolygon& polygon : polygons) {
        const bool quad = polygon.v[3] >= 0;
        if (!valid(polygon.v[0]) || !valid(polygon.v[1]) || !valid(polygon.v[2]) || (quad && !valid(polygon.v[3])))
            return false; // a polygon naming a particle the lattice does not have
        const V& a = positions[polygon.v[0]];
        float d = Length(Sub(ClosestPointOnTriangle(a, positions[polygon.v[1]], positions[polygon.v[2]], origin), origin));
        // A quad's distance is taken from two triangles split along the corner 0-2 diagonal, not
        // from the curved patch.
        if (quad)
            d = std::fmin(d, Length(Sub(ClosestPointOnTriangle(a, positions[polygon.v[2]], positions[polygon.v[3]],
                                                               origin),
                                        origin)));
        // Only the frame's origin decides the polygon; the axis tips use the same one however far
        // they reach. On equal distances the earlier polygon stays.
        if (winner == nullptr || d < nearest)
            winner = &polygon, nearest = d, winnerIsTriangle = !quad;
    }
    if (winner == nullptr)
        return false;

    binding = LatticeFrameBinding{};
    // The -1 in the fourth slot is how FrameFromLattice recognises a triangle.
    for (int i = 0; i < 4; ++i)
        binding.polygon[i] = int16_t(i < 3 || !winnerIsTriangle ? winner->v[i] : -1);
    if (winnerIsTriangle) {
        const V& pi = positions[winner->v[0]];
        const V& pj = positions[winner->v[1]];
        const V& pk = positions[winner->v[2]];
        const V n = Normalise(Cross(Sub(pj, pi), Sub(pk, pi)));
        for (int m = 0; m < 4; ++m) {
            // The signed height is taken off first so that the weights describe a point in the
            // triangle's plane and sum to 1.
            const float h = Dot(n, points[m]) - Dot(n, pi);
            const V w = BarycentricInTriangle(pi, pj, pk, Sub(points[m], Scale(n, h)));
            for (int c = 0; c < 3; ++c)
                binding.coordinates[m][c] = w[std::size_t(c)];
            binding.offsets[m] = h;
        }
    } else {
        const V q[4] = {positions[winner->v[0]], positions[winner->v[1]], positions[winner->v[2]],
                        positions[winner->v[3]]};
        for (int m = 0; m < 4; ++m) {
            const auto st = ProjectOntoQuad(q[0], q[1], q[2], q[3], points[m]);
            binding.coordinates[m][0] = st[0];
            binding.coordinates[m][1] = st[1];
            binding.coordinates[m][2] = 0.0f;
            binding.offsets[m] = Dot(Sub(points[m], PatchPoint(q, st[0], st[1])), PatchNormal(q, st[0], st[1]));
        }
    }
    return true;
}

bool FrameFromLattice(const LatticeParticle* particles, int particleCount, const LatticeFrameBinding& binding,
                      bMatrix4& frame)
{
    if (!binding.IsSet())
        return false;
    const bool quad = binding.polygon[3] >= 0;
    // Indices are checked against the count given now, before `frame` is written.
    for (int i = 0; i < (quad ? 4 : 3); ++i)
        if (binding.polygon[i] < 0 || binding.polygon[i] >= particleCount)
            return false;
    V points[4];
    if (!quad) {
        const V pi = Position(particles[binding.polygon[0]]);
        const V pj = Position(particles[binding.polygon[1]]);
        const V pk = Position(particles[binding.polygon[2]]);
        const V n = Normalise(Cross(Sub(pj, pi), Sub(pk, pi)));
        for (int m = 0; m < 4; ++m) {
            const float* w = binding.coordinates[m];
            // The same weights on the moved corners, with the height along the new normal, so the
            // point follows the polygon's shift, turn and stretch.
            points[m] = Add(Add(Add(Scale(pi, w[0]), Scale(pj, w[1])), Scale(pk, w[2])), Scale(n, binding.offsets[m]));
        }
    } else {
        V q[4];
        for (int i = 0; i < 4; ++i)
            q[i] = Position(particles[binding.polygon[i]]);
        for (int m = 0; m < 4; ++m) {
            const float s = binding.coordinates[m][0], t = binding.coordinates[m][1];
            points[m] = Add(PatchPoint(q, s, t), Scale(PatchNormal(q, s, t), binding.offsets[m]));
        }
    }
    SetRow(frame, 3, points[0]);
    // Tip minus origin still carries the axis length used when binding and any stretch of the
    // lattice. Orthonormalise removes both, so that length is not needed here.
    for (int r = 0; r < 3; ++r)
        SetRow(frame, r, Sub(points[r + 1], points[0]));
    Orthonormalise(frame);
    return true;
}
