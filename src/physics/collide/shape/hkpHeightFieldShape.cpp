/*
 * Answers box, ray and sphere queries against a grid of height samples, each cell split into two
 * triangles. Queries are scaled into grid units, where evaluateCell gives the height and slopes of
 * one triangle. The three cast functions share castRayInternal, which walks the ray over the grid
 * and hands hits to a collector through reportHit, while collideSpheres looks up one cell per
 * sphere. The height extent may be unknown at construction, and getAabb then fills it in from the
 * samples. The storage class keeps its own copy of the heights, ordered along x first.
 */
#include "physics/collide/shape/hkpHeightFieldShape.h"

#include <cmath>
#include <cstring>

#include "physics/base/monitor/hkMonitorStream.h"
#include "physics/base/system/hkError.h"

namespace {
const float s_huge = 3.40282e38f;

// Keeps only the nearest hit and writes it into the caller's output.
class NearestHitCollector : public hkpRayHitCollector {
public:
    // The fraction already in the output is the starting limit, so it must be set before the cast.
    explicit NearestHitCollector(hkpShapeRayCastOutput& out) : m_out(out) { m_earlyOutHitFraction = out.m_hitFraction; }
    void addRayHit(const hkpCdBody&, const hkpShapeRayCastOutput& hit) override
    {
        // Strictly nearer, so of two hits at the same fraction the first one stays.
        if (m_earlyOutHitFraction > hit.m_hitFraction) {
            m_earlyOutHitFraction = hit.m_hitFraction;
            m_out.m_normal = hit.m_normal;
            m_out.m_hitFraction = hit.m_hitFraction;
            m_out.m_extraInfo = hit.m_extraInfo;
            m_out.setKeyAtCurrentLevel(HK_INVALID_SHAPE_KEY);
            m_hit = true;
        }
    }
    hkpShapeRayCastOutput& m_out;
    bool m_hit = false;
};

// Turns each hit's normal by the body's rotation and passes it on.
class RotateNormalHitCollector : public hkpRayHitCollector {
public:
    explicit RotateNormalHitCollector(hkpRayHitCollector& next) : m_next(next)
    {
        // Taken once: if the next collector lowers its limit during the cast, the walk does not
        // see it, so that collector has to compare fractions itself.
        m_earlyOutHitFraction = next.m_earlyOutHitFraction;
    }
    void addRayHit(const hkpCdBody& body, const hkpShapeRayCastOutput& hit) override
    {
        hkpShapeRayCastOutput copy;
        copy.m_normal = hit.m_normal;
        copy.m_hitFraction = hit.m_hitFraction;
        copy.m_extraInfo = hit.m_extraInfo;
        // The motion pointer is read as a rotation, so it must point at data that begins with one.
        // Without it the normal stays in the shape's space.
        if (body.m_motion) {
            hkVector4 n;
            n.setRotatedDir(*static_cast<const hkRotation*>(body.m_motion), hit.m_normal);
            copy.m_normal = n;
        }
        copy.m_normal.v[3] = 0.0f;
        m_next.addRayHit(body, copy);
    }
    hkpRayHitCollector& m_next;
};

bool validResolution(int r)
{
    return r >= 1 && r <= hkpSampledHeightFieldShape::MAX_RESOLUTION;
}
} // namespace

int hkpSampledHeightFieldShape::fastFloor(float u)
{
    // volatile forces the sum into a real 32-bit float; extra precision would spoil the bit layout
    // read below.
    volatile float shifted = u + 196608.0f;
    return int(int16_t(uint16_t((hkMath::floatBits(shifted) >> 6) & 0xFFFFu)));
}

hkpSampledHeightFieldShape::hkpSampledHeightFieldShape(const hkpSampledHeightFieldBaseCinfo& ci)
    : hkpHeightFieldShape(HK_SHAPE_SAMPLED_HEIGHT_FIELD), m_xRes(ci.m_xRes), m_zRes(ci.m_zRes),
      m_heightCenter(-1.0f), m_useProjectionBasedHeight(ci.m_useProjectionBasedHeight)
{
    if (!validResolution(ci.m_xRes) || !validResolution(ci.m_zRes)) {
        hkError::report(hkError::MESSAGE_ERROR, 0x4f1e0001,
                        "A height field needs 1 to 32767 samples along x and along z", __FILE__, __LINE__);
        // With zero samples the ray, sphere and box queries read no heights.
        m_xRes = 0;
        m_zRes = 0;
    }
    const hkVector4& s = ci.m_scale;
    const float corr = hkMath::floatToIntFloorCorrection();
    m_intToFloatScale = s;
    m_floatToIntScale.set(1.0f / s.v[0], 1.0f / s.v[1], 1.0f / s.v[2], 0.0f);
    // Scaled to shape units because it is added to a position before the multiply by 1/scale: (x +
    // s * corr) / s is x / s + corr.
    m_floatToIntOffsetFloorCorrected.set(s.v[0] * corr, 0.0f, s.v[2] * corr, s.v[3] * corr);
    const float range = ci.m_maxHeight - ci.m_minHeight;
    const int xr = m_xRes > 0 ? m_xRes : 1;
    const int zr = m_zRes > 0 ? m_zRes : 1;
    // n samples span n - 1 cells: 3 samples at an x scale of 2 are 4 long. Using at least 1 sample
    // keeps a refused grid from getting a negative length.
    m_extents.set(float(xr - 1) * s.v[0], range * s.v[1], float(zr - 1) * s.v[2], 0.0f);
    // A maximum below the minimum means the range is unknown. The negative y extent is the mark
    // that makes getAabb scan the samples.
    if (ci.m_maxHeight < ci.m_minHeight) {
        m_heightCenter = -1.0f;
        m_extents.v[1] = -1.0f;
    } else {
        m_heightCenter = (ci.m_maxHeight + ci.m_minHeight) * 0.5f * s.v[1];
    }
}

// x and z must leave room for the x + 1 and z + 1 samples. The slopes are height change per cell,
// and fx, fz outside 0..1 simply extend the chosen triangle's plane. Unflipped, the diagonal joins
// the (1,0) and (0,1) corners; flipped, it joins (0,0) and (1,1).
void hkpSampledHeightFieldShape::evaluateCell(int x, int z, float fx, float fz, float& h, float& dx, float& dz,
                                              int& triangle) const
{
    const float h00 = getHeightAt(x, z);
    const float h10 = getHeightAt(x + 1, z);
    const float h01 = getHeightAt(x, z + 1);
    const float h11 = getHeightAt(x + 1, z + 1);
    if (!getTriangleFlip()) {
        if (fx + fz <= 1.0f) {
            dx = h10 - h00;
            dz = h01 - h00;
            h = h00 + dz * fz + dx * fx;
            triangle = 0;
        } else {
            dx = h11 - h01;
            dz = h11 - h10;
            // Measured from the (1,0) corner, as this triangle does not contain h00. With h10 = 1,
            // h01 = 2, h11 = 5 and fx = fz = 0.75: dx = 3, dz = 4, h = 1 + 3 - 0.75 = 3.25.
            h = h10 + dz * fz + dx * (fx - 1.0f);
            triangle = 1;
        }
    } else {
        if (fx <= fz) {
            dx = h11 - h01;
            dz = h01 - h00;
            triangle = 0;
        } else {
            dx = h10 - h00;
            dz = h11 - h10;
            triangle = 1;
        }
        // Both flipped triangles contain h00, so one formula serves them.
        h = h00 + dz * fz + dx * fx;
    }
}

// The normal is in grid units and not normalised; reportHit shows the scaling needed to bring one
// into the shape's space.
void hkpSampledHeightFieldShape::getHeightAndNormal(int x, int z, float fx, float fz, hkVector4& normalOut,
                                                    float& heightOut, int& triangleOut) const
{
    float dx, dz;
    evaluateCell(x, z, fx, fz, heightOut, dx, dz, triangleOut);
    normalOut.set(-dx, 1.0f, -dz, 1.0f);
}

float hkpSampledHeightFieldShape::surfaceAt(float gx, float gz) const
{
    // Clamped to the grid while still a float, so a point far outside (or not a number) never
    // overflows the conversion.
    const float fx = std::floor(gx), fz = std::floor(gz);
    // The negated test also sends a NaN to cell 0. The last cell is m_xRes - 2: with 5 samples, gx
    // = 4 falls in cell 3 with fraction 1. At least 2 samples per axis are needed.
    const int cx = !(fx > 0.0f) ? 0 : (fx > float(m_xRes - 2) ? m_xRes - 2 : int(fx));
    const int cz = !(fz > 0.0f) ? 0 : (fz > float(m_zRes - 2) ? m_zRes - 2 : int(fz));
    float h, dx, dz;
    int tri;
    evaluateCell(cx, cz, gx - float(cx), gz - float(cz), h, dx, dz, tri);
    return h;
}

void hkpSampledHeightFieldShape::getAabb(const hkTransform& t, float tolerance, hkAabb& out) const
{
    // Runs until the y extent is known, then the result is kept. Heights changed later do not
    // widen the box unless the extent is made negative again.
    if (m_extents.v[1] < 0.0f) {
        float low = 0.0f, high = 0.0f;
        bool any = false;
        for (int x = 0; x < m_xRes; ++x) {
            for (int z = 0; z < m_zRes; ++z) {
                const float h = getHeightAt(x, z);
                if (!any) {
                    low = high = h;
                    any = true;
                } else {
                    low = h < low ? h : low;
                    high = h > high ? h : high;
                }
            }
        }
        low *= m_intToFloatScale.v[1];
        high *= m_intToFloatScale.v[1];
        // A negative y scale reverses the order: heights 1 to 3 at scale -2 give -2 and -6.
        // Unswapped, the stored extent would be negative and every call would scan again.
        if (low > high) {
            const float s = low;
            low = high;
            high = s;
        }
        auto* self = const_cast<hkpSampledHeightFieldShape*>(this);
        self->m_heightCenter = (low + high) * 0.5f;
        self->m_extents.v[1] = high - low;
    }
    hkVector4 half;
    half.setMul4(0.5f, m_extents);
    // The grid starts at the local origin in x and z, so its middle there is half the extent; the
    // heights may lie anywhere and need their own centre.
    const hkVector4 centre(half.v[0], m_heightCenter, half.v[2], 0.0f);
    hkVector4 c;
    c.setTransformedPos(t, centre);
    const hkRotation& r = t.getRotation();
    for (int i = 0; i < 3; ++i) {
        // The reach of a rotated box along a world axis is the sum of its half extents weighted by
        // the absolute rotation terms.
        const float e = std::fabs(r(i, 0) * half.v[0]) + std::fabs(r(i, 1) * half.v[1]) +
                        std::fabs(r(i, 2) * half.v[2]) + tolerance;
        out.m_min.v[i] = c.v[i] - e;
        out.m_max.v[i] = c.v[i] + e;
    }
    out.m_min.v[3] = c.v[3] - tolerance;
    out.m_max.v[3] = c.v[3] + tolerance;
}

void hkpSampledHeightFieldShape::reportHit(int cx, int cz, float gx, float gz, float t, const hkpCdBody& body,
                                           hkpRayHitCollector& collector) const
{
    float h, dx, dz;
    int tri;
    evaluateCell(cx, cz, gx - float(cx), gz - float(cz), h, dx, dz, tri);
    hkpShapeRayCastOutput out;
    // Slopes in grid units become a normal in the shape's space by multiplying with the inverse
    // scale. With scale (2, 1, 1), dx = 1 and dz = 0 this gives (-0.5, 1, 0) before normalising.
    out.m_normal.set(-dx * m_floatToIntScale.v[0], m_floatToIntScale.v[1], -dz * m_floatToIntScale.v[2], 0.0f);
    const float l2 = out.m_normal.lengthSquared3();
    out.m_normal.mul4(l2 > 0.0f ? hkMath::sqrtInverse(l2) : 0.0f);
    out.m_normal.v[3] = 0.0f;
    out.m_hitFraction = t;
    // The cell and triangle travel in the extra info, as the shape key stays invalid.
    out.m_extraInfo = int32_t(makeKey(cx, cz, tri));
    out.m_shapeKeys[0] = HK_INVALID_SHAPE_KEY;
    out.m_shapeKeyIndex = 0;
    collector.addRayHit(body, out);
}

// Between two neighbouring crossings of x lines, z lines and diagonals the ray's ground track
// stays in one triangle, so the surface under it is straight. Comparing the ray's height with the
// surface at each crossing therefore finds the hits, and linear interpolation places them. The
// walk has no test for t above 1: the collector's early-out fraction ends it, so that should be at
// most 1 on entry.
void hkpSampledHeightFieldShape::castRayInternal(const hkpShapeRayCastInput& input, const hkpCdBody& cdBody,
                                                 bool sphereMode, float maxExtraPenetration,
                                                 hkpRayHitCollector& collector) const
{
    if (m_xRes < 2 || m_zRes < 2) {
        return;
    }
    const float* fts = m_floatToIntScale.v;
    const float S[3] = {input.m_from.v[0] * fts[0], input.m_from.v[1] * fts[1], input.m_from.v[2] * fts[2]};
    const float E[3] = {input.m_to.v[0] * fts[0], input.m_to.v[1] * fts[1], input.m_to.v[2] * fts[2]};
    // A ray whose grid coordinates are not finite, or lie too far out to be walked in whole cells
    // (a corrupt scale or a broken query), hits nothing.
    constexpr float kFarthest = 1.0e9f;
    for (int k = 0; k < 3; ++k) {
        if (!(std::fabs(S[k]) < kFarthest) || !(std::fabs(E[k]) < kFarthest)) {
            return;
        }
    }
    hkMonitorStream::timerBegin("TtrcHeightFild");
    const bool flip = getTriangleFlip();
    // Diagonals lie at whole values of x + z, or of x - z when flipped. In cell (2, 3) they are x
    // + z = 6 and x - z = -1.
    const float diagSign = flip ? -1.0f : 1.0f;
    // families: 0 = x lines, 1 = diagonals (x + z, or x - z when flipped), 2 = z lines
    const float start[3] = {S[0], S[0] + diagSign * S[2], S[2]};
    const float end[3] = {E[0], E[0] + diagSign * E[2], E[2]};
    float D[3];
    bool moves[3];
    int zeros = 0;
    for (int k = 0; k < 3; ++k) {
        D[k] = end[k] - start[k];
        // A coordinate that hardly changes counts as still, which keeps the later divisions by
        // D[k] away from zero.
        moves[k] = !(std::fabs(D[k]) < 0.000030517578125f);
        zeros += moves[k] ? 0 : 1;
    }
    const int maxX = m_xRes - 1;
    const int maxZ = m_zRes - 1;
    auto pointAt = [&](float t, int axis) { return (1.0f - t) * S[axis] + t * E[axis]; };

    if (zeros >= 2) {
        // near-vertical: only the start cell
        const int cx = fastFloor((input.m_from.v[0] + m_floatToIntOffsetFloorCorrected.v[0]) * fts[0]);
        const int cz = fastFloor((input.m_from.v[2] + m_floatToIntOffsetFloorCorrected.v[2]) * fts[2]);
        // The unsigned compare rejects negative cells as well.
        if (unsigned(cx) < unsigned(maxX) && unsigned(cz) < unsigned(maxZ)) {
            float h, dx, dz;
            int tri;
            evaluateCell(cx, cz, S[0] - float(cx), S[2] - float(cz), h, dx, dz, tri);
            const float dFrom = S[1] - h;
            const float dTo = E[1] - h;
            bool hit = false;
            float t = 0.0f;
            // Only a path that does not rise can hit. dFrom = 3 and dTo = -1 give t = 3 / 4.
            if (!(dFrom < dTo)) {
                if (dFrom < 0.0f) {
                    // A sphere that starts below the surface hits at once, but only if the path
                    // sinks by at least maxExtraPenetration.
                    hit = sphereMode && !(dTo > dFrom - maxExtraPenetration);
                    t = 0.0f;
                } else if (dTo < 0.0f) {
                    hit = true;
                    t = dFrom / (dFrom - dTo);
                }
            }
            if (hit && collector.m_earlyOutHitFraction > t) {
                reportHit(cx, cz, S[0], S[2], t, cdBody, collector);
            }
        }
        hkMonitorStream::timerEnd("Et");
        return;
    }

    // The parameter range in which the ground track lies over the grid.
    float tLo = -s_huge, tHi = s_huge;
    const float limit[2] = {float(maxX), float(maxZ)};
    for (int a = 0; a < 2; ++a) {
        const int k = a * 2;
        // A still axis gives no crossing times: it is either within the grid for the whole ray or
        // rules out a hit.
        if (!moves[k]) {
            if (start[k] < 0.0f || start[k] > limit[a]) {
                hkMonitorStream::timerEnd("Et");
                return;
            }
            continue;
        }
        float t0 = (0.0f - start[k]) / D[k];
        float t1 = (limit[a] - start[k]) / D[k];
        if (t0 > t1) {
            const float s = t0;
            t0 = t1;
            t1 = s;
        }
        tLo = t0 > tLo ? t0 : tLo;
        tHi = t1 < tHi ? t1 : tHi;
    }
    if (tHi < tLo || tLo > 1.0f || tHi < 0.0f) {
        hkMonitorStream::timerEnd("Et");
        return;
    }

    // The first sample: the grid entry when the ray starts outside, else the last crossing of
    // any line at or before the start, so the start's triangle is known on both sides.
    int boundary[3];
    int step[3];
    float tFirst;
    if (tLo > 0.0f) {
        tFirst = tLo;
        for (int k = 0; k < 3; ++k) {
            step[k] = D[k] >= 0.0f ? 1 : -1;
            const float c = (1.0f - tFirst) * start[k] + tFirst * end[k];
            // The next line strictly beyond the entry point: c = 2.3 gives 3 going up and 2 going
            // down.
            boundary[k] = D[k] >= 0.0f ? int(std::floor(c)) + 1 : int(std::ceil(c)) - 1;
        }
        // the family that enters the grid starts from the edge line it enters by
        for (int a = 0; a < 2; ++a) {
            const int k = a * 2;
            if (!moves[k]) {
                continue;
            }
            // Set exactly, because rounding may leave c just outside the edge: c = -0.0001 would
            // give boundary 0, the edge line again. The same expression as for t0 and t1 makes the
            // equality test below dependable.
            const float tEdge = D[k] > 0.0f ? (0.0f - start[k]) / D[k] : (limit[a] - start[k]) / D[k];
            if (tEdge == tLo) {
                boundary[k] = D[k] > 0.0f ? 1 : int(limit[a]) - 1;
            }
        }
    } else {
        tFirst = tLo;
        for (int k = 0; k < 3; ++k) {
            step[k] = D[k] >= 0.0f ? 1 : -1;
            if (!moves[k]) {
                boundary[k] = 0;
                continue;
            }
            // Moving from 2.5 by 4, the last line is 2 at t = -0.125 and the next boundary is 3.
            // The latest such t over the families wins, so the first sample may lie before the
            // ray's start.
            const int last = D[k] > 0.0f ? int(std::floor(start[k])) : int(std::ceil(start[k]));
            const float tLast = (float(last) - start[k]) / D[k];
            tFirst = tLast > tFirst ? tLast : tFirst;
            boundary[k] = last + step[k];
        }
    }

    float prevT = -1.0f, prevSurface = s_huge, prevRay = 0.0f;
    float prevGx = 0.0f, prevGz = 0.0f;
    bool first = true;
    float t = tFirst;
    for (;;) {
        // Every later hit would lie at or after the previous sample, so nothing nearer can follow.
        if (collector.m_earlyOutHitFraction < prevT) {
            break;
        }
        const float px = pointAt(t, 0), py = pointAt(t, 1), pz = pointAt(t, 2);
        const float h = surfaceAt(px, pz);
        bool hit = false;
        float tHit = 0.0f;
        if (!first) {
            const float dPrev = prevRay - prevSurface;
            const float dCur = py - h;
            if (!sphereMode) {
                // One-sided: the ray must have been on or above the surface at the previous sample
                // and be below it now. Coming up from underneath is no hit.
                if (!(h <= py || prevSurface > prevRay)) {
                    hit = true;
                }
            } else if (!(h <= py) && !(dCur >= dPrev - (t - prevT) * maxExtraPenetration)) {
                // In sphere mode a start below the surface can count as well, if the gap shrinks
                // by more than maxExtraPenetration times the step in t. With 0.1 and a step of 0.2
                // the gap must shrink by more than 0.02.
                hit = true;
                if (dPrev <= 0.0f) {
                    // Already below at the previous sample, so the hit is placed there, but not
                    // before the ray's start.
                    tHit = prevT > 0.0f ? prevT : 0.0f;
                }
            }
            if (hit && !(sphereMode && dPrev <= 0.0f)) {
                if (prevT >= 0.0f) {
                    // With prevT = 0.2, t = 0.4, dPrev = 3 and dCur = -1 this gives 0.2 + 0.75 *
                    // 0.2 = 0.35.
                    tHit = prevT + dPrev / (dPrev - dCur) * (t - prevT);
                } else {
                    // The previous sample lies before the start, so the surface height at t = 0 is
                    // interpolated first. With prevT = -0.25 and t = 0.75, r is 0.75 and s0 takes
                    // a quarter of h and three quarters of prevSurface.
                    const float r = t / (t - prevT);
                    const float s0 = h * (1.0f - r) + prevSurface * r;
                    float dStart = S[1] - s0;
                    if (dStart < 0.0f) {
                        // The crossing happened before the ray began: no hit for a ray, a hit at 0
                        // for a sphere.
                        if (!sphereMode) {
                            hit = false;
                        } else {
                            dStart = 0.0f;
                        }
                    }
                    if (hit) {
                        tHit = t * dStart / (dStart - dCur);
                    }
                }
            }
        }
        if (hit) {
            // the triangle between the previous sample and this one
            const float mx = (prevGx + px) * 0.5f;
            const float mz = (prevGz + pz) * 0.5f;
            int cx = int(std::floor(mx));
            int cz = int(std::floor(mz));
            cx = cx < 0 ? 0 : (cx > maxX - 1 ? maxX - 1 : cx);
            cz = cz < 0 ? 0 : (cz > maxZ - 1 ? maxZ - 1 : cz);
            prevT = t;
            prevSurface = h;
            prevRay = py;
            prevGx = px;
            prevGz = pz;
            if (collector.m_earlyOutHitFraction < tHit) {
                break;
            }
            reportHit(cx, cz, mx, mz, tHit, cdBody, collector);
            // From here a further hit needs a true crossing from above; otherwise a sphere sinking
            // deeper could be reported again at each sample.
            sphereMode = false;
        } else {
            prevT = t;
            prevSurface = h;
            prevRay = py;
            prevGx = px;
            prevGz = pz;
        }
        first = false;

        // the next crossing
        int next = -1;
        float tNext = s_huge;
        for (int k = 0; k < 3; ++k) {
            if (!moves[k]) {
                continue;
            }
            const float tk = (float(boundary[k]) - start[k]) / D[k];
            // When two families cross at the same t they are taken in turn, and the empty step
            // between them changes no gap and gives no hit.
            if (tk < tNext) {
                tNext = tk;
                next = k;
            }
        }
        if (next < 0 || t >= tHi) {
            break;
        }
        // Only x and z lines end at the grid's edges; diagonal numbers have a different range and
        // are left to tHi.
        if (next != 1) {
            const int lim = next == 0 ? maxX : maxZ;
            if (boundary[next] < 0 || boundary[next] > lim) {
                break;
            }
        }
        // Rounding must not move the walk backwards, and the last sample is held at the point
        // where the track leaves the grid.
        t = tNext > t ? tNext : t;
        if (t > tHi) {
            t = tHi;
        }
        boundary[next] += step[next];
    }
    hkMonitorStream::timerEnd("Et");
}

bool hkpSampledHeightFieldShape::castRay(const hkpShapeRayCastInput& input, hkpShapeRayCastOutput& output) const
{
    NearestHitCollector collector(output);
    // No motion is given, so the cast runs in the shape's space and the normal is returned there.
    hkpCdBody body(this, nullptr);
    castRayInternal(input, body, false, 0.0f, collector);
    return collector.m_hit;
}

void hkpSampledHeightFieldShape::castRayWithCollector(const hkpShapeRayCastInput& input, const hkpCdBody& cdBody,
                                                      hkpRayHitCollector& collector) const
{
    RotateNormalHitCollector rotating(collector);
    castRayInternal(input, cdBody, false, 0.0f, rotating);
}

void hkpSampledHeightFieldShape::castSphere(const hkpSphereCastInput& input, const hkpCdBody& cdBody,
                                            hkpRayHitCollector& collector) const
{
    hkpShapeRayCastInput ray = input;
    // The sphere is cast as its lowest point: radius 0.5 moves a start at y = 3 to 2.5. A negative
    // y scale turns the height axis over, and the offset with it.
    const float offset = m_intToFloatScale.v[1] > 0.0f ? -input.m_radius : input.m_radius;
    ray.m_from.v[1] += offset;
    ray.m_to.v[1] += offset;
    // Hits go straight to the caller's collector, so normals stay in the shape's space.
    castRayInternal(ray, cdBody, true, input.m_maxExtraPenetration, collector);
}

// ---- storage --------------------------------------------------------------------------------

hkpStorageSampledHeightFieldShape::hkpStorageSampledHeightFieldShape(const hkpSampledHeightFieldBaseCinfo& ci,
                                                                     const float* heights, int numHeights)
    : hkpSampledHeightFieldShape(ci), m_triangleFlip(false)
{
    // If the base constructor refused the resolution, this is 0 and no second error is reported.
    const int64_t needed = int64_t(m_xRes) * int64_t(m_zRes);
    if (needed > 0 && (!heights || numHeights < needed)) {
        hkError::report(hkError::MESSAGE_ERROR, 0x4f1e0002,
                        "Height field storage holds fewer heights than xRes x zRes samples", __FILE__, __LINE__);
        m_xRes = 0;
        m_zRes = 0;
        return;
    }
    m_storage.setSize(int(needed));
    if (needed > 0) {
        std::memcpy(m_storage.begin(), heights, size_t(needed) * sizeof(float));
    }
}

hkpStorageSampledHeightFieldShape::hkpStorageSampledHeightFieldShape(const hkpSampledHeightFieldShape& source)
    : hkpSampledHeightFieldShape(hkpSampledHeightFieldBaseCinfo())
{
    // The base starts from default settings and is then overwritten field by field. An unknown
    // height extent is copied as such, so getAabb scans the new storage later.
    m_xRes = source.m_xRes;
    m_zRes = source.m_zRes;
    m_triangleFlip = source.getTriangleFlip();
    m_heightCenter = source.m_heightCenter;
    m_useProjectionBasedHeight = source.m_useProjectionBasedHeight;
    m_intToFloatScale = source.m_intToFloatScale;
    m_floatToIntScale = source.m_floatToIntScale;
    m_floatToIntOffsetFloorCorrected = source.m_floatToIntOffsetFloorCorrected;
    m_extents = source.m_extents;
    if (m_xRes <= 0 || m_zRes <= 0) {
        return;  // no samples: nothing to ask the source
    }
    m_storage.setSize(m_xRes * m_zRes);
    for (int z = 0; z < m_zRes; ++z) {
        for (int x = 0; x < m_xRes; ++x) {
            // Read through the source's own accessor, so the source need not hold its heights in
            // an array.
            m_storage[x + z * m_xRes] = source.getHeightAt(x, z);
        }
    }
}

// Sphere centres are in the shape's space with the radius in the fourth component. Each output
// holds the surface normal and, in the fourth component, the distance less the radius, negative
// when the sphere reaches into the surface.
void hkpStorageSampledHeightFieldShape::collideSpheres(const hkpCollideSpheresInput& input, hkVector4* out) const
{
    const float* fts = m_floatToIntScale.v;
    const float* its = m_intToFloatScale.v;
    for (int i = 0; i < input.m_numSpheres; ++i) {
        const hkVector4& s = input.m_spheres[i];
        hkVector4& o = out[i];
        // This result stands for a sphere off the grid: an up normal and a distance too large to
        // touch.
        o.set(0.0f, 1.0f, 0.0f, s_huge);
        if (m_xRes < 2 || m_zRes < 2) {
            continue;
        }
        const float gx = s.v[0] * fts[0];
        const float gy = s.v[1] * fts[1];
        const float gz = s.v[2] * fts[2];
        // The 16-bit cast turns -1 into 65535, so the one upper-limit test below also rejects
        // cells before the grid.
        const unsigned cx = unsigned(uint16_t(fastFloor((s.v[0] + m_floatToIntOffsetFloorCorrected.v[0]) * fts[0])));
        const unsigned cz = unsigned(uint16_t(fastFloor((s.v[2] + m_floatToIntOffsetFloorCorrected.v[2]) * fts[2])));
        if (cx >= unsigned(m_xRes - 1) || cz >= unsigned(m_zRes - 1)) {
            continue;
        }
        const float fx = gx - float(cx);
        const float fz = gz - float(cz);
        float h, dx, dz;
        int tri;
        evaluateCell(int(cx), int(cz), fx, fz, h, dx, dz, tri);
        // The reference corner lies on the cell's diagonal and so belongs to both triangles,
        // whichever evaluateCell chose.
        float ax, ah;
        if (!m_triangleFlip) {
            ax = float(cx + 1);
            ah = getHeightAt(int(cx) + 1, int(cz));
        } else {
            ax = float(cx);
            ah = getHeightAt(int(cx), int(cz));
        }
        hkVector4 n(-dx * fts[0], fts[1], -dz * fts[2], 0.0f);
        const float l2 = n.lengthSquared3();
        n.mul4(l2 > 0.0f ? hkMath::sqrtInverse(l2) : 0.0f);
        float distance;
        if (m_useProjectionBasedHeight) {
            const hkVector4 rel(its[0] * (gx - ax), its[1] * (gy - ah), its[2] * (gz - float(cz)));
            // Distance at right angles to the triangle's plane; the other branch measures along
            // the height axis, which is longer on slopes. At unit scale and a 45 degree slope, a
            // height gap of 1 is about 0.71 here.
            distance = n.dot3(rel);
        } else {
            distance = (gy - h) * its[1];
        }
        o.set(n.v[0], n.v[1], n.v[2], distance - s.v[3]);
    }
}
