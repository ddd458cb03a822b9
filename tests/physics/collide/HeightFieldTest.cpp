/*
 * Checks ray casts, sphere casts, sphere distances and bounds of a sampled height field, whose
 * cells are each split into two triangles. The helpers rebuild those triangles independently, and
 * bruteForce casts a ray against each one to give a reference for the field's own walk through the
 * grid. The terrain is one-sided, so only crossings from above count as hits. A hit names its
 * triangle in m_extraInfo, packed by makeKey, and not in the shape keys. Other tests feed in bad
 * sizes and extreme numbers, which must end in a refusal or a miss.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "physics/collide/shape/hkpHeightFieldShape.h"
#include "physics/collide/shape/hkpTriangleShape.h"
#include "physics/collide/CollideTestSupport.h"
#include "physics/collide/ShapeTestSupport.h"

using namespace shape_test;
using collide_test::ThreadMemoryScope;

namespace {

hkpSampledHeightFieldBaseCinfo cinfo(int xRes, int zRes, const hkVector4& scale = hkVector4(1, 1, 1))
{
    hkpSampledHeightFieldBaseCinfo ci;
    ci.m_xRes = xRes;
    ci.m_zRes = zRes;
    ci.m_scale = scale;
    return ci;
}

// The two triangles of cell (x, z) in shape space, by the cell convention.
void cellTriangle(const hkpSampledHeightFieldShape& hf, int x, int z, int tri, hkVector4* v)
{
    auto p = [&](int i, int k) {
        return hkVector4(float(i) * hf.m_intToFloatScale.v[0], hf.getHeightAt(i, k) * hf.m_intToFloatScale.v[1],
                         float(k) * hf.m_intToFloatScale.v[2]);
    };
    const hkVector4 p00 = p(x, z), p10 = p(x + 1, z), p01 = p(x, z + 1), p11 = p(x + 1, z + 1);
    if (!hf.getTriangleFlip()) {
        v[0] = tri == 0 ? p00 : p11;
        v[1] = tri == 0 ? p01 : p10;
        v[2] = tri == 0 ? p10 : p01;
    } else {
        v[0] = p00;
        v[1] = tri == 0 ? p01 : p11;
        v[2] = tri == 0 ? p11 : p10;
    }
}

struct BruteHit {
    bool hit = false;
    // Starting at 1 with a strict comparison means that a crossing exactly at the end of the ray
    // is not counted.
    float fraction = 1.0f;
    hkpShapeKey key = HK_INVALID_SHAPE_KEY;
};

// The nearest crossing of any triangle from above (the terrain has no underside).
BruteHit bruteForce(const hkpSampledHeightFieldShape& hf, const hkpShapeRayCastInput& in)
{
    BruteHit best;
    // A resolution counts samples, so there is one cell fewer along each axis, and a resolution of
    // 0 or 1 gives no cells.
    for (int z = 0; z + 1 < hf.m_zRes; ++z) {
        for (int x = 0; x + 1 < hf.m_xRes; ++x) {
            for (int tri = 0; tri < 2; ++tri) {
                hkVector4 v[3];
                cellTriangle(hf, x, z, tri, v);
                const hkpTriangleShape t(v[0], v[1], v[2]);
                hkpShapeRayCastOutput out;
                // The upward normal keeps only crossings from above. On an equal fraction the
                // triangle scanned first keeps the hit, which is why keys may differ from the
                // field's answer on shared edges.
                if (t.castRay(in, out) && out.m_normal.v[1] > 0.0f && out.m_hitFraction < best.fraction) {
                    best.hit = true;
                    best.fraction = out.m_hitFraction;
                    best.key = hkpSampledHeightFieldShape::makeKey(x, z, tri);
                }
            }
        }
    }
    return best;
}

// Distance of a grid point from the nearest cell line or diagonal: where two triangles meet.
float edgeDistance(float gx, float gz, bool flip)
{
    const float fx = gx - std::floor(gx), fz = gz - std::floor(gz);
    float d = std::fmin(std::fmin(fx, 1 - fx), std::fmin(fz, 1 - fz));
    const float diag = flip ? std::fabs(fx - fz) : std::fabs(fx + fz - 1);
    return std::fmin(d, diag * 0.70710677f);
}

} // namespace

TEST(HeightField, KeysAndFastFloor)
{
    // The row z fills the upper 16 bits, the column x the next 15 and the triangle bit 0, so (3,
    // 5, 1) packs to 5 * 65536 + 3 * 2 + 1 = 327687.
    const hkpShapeKey k = hkpSampledHeightFieldShape::makeKey(3, 5, 1);
    EXPECT_EQ(k >> 16, 5u);
    EXPECT_EQ((k >> 1) & 0x7FFF, 3u);
    EXPECT_EQ(k & 1, 1u);
    const float corr = hkMath::floatToIntFloorCorrection();
    // The negative values matter most: truncation would turn -0.5 into 0, whereas the floor is -1.
    // The caller must add the correction before the call, as fastFloor expects it in its argument.
    const float values[] = {0.0f, 0.999f, 1.0f, 2.9999f, 3.0f, -0.5f, -1.0f, 1000.25f, 32766.9f};
    for (float v : values) {
        EXPECT_EQ(hkpSampledHeightFieldShape::fastFloor(v + corr), int(std::floor(v))) << v;
    }
}

TEST(HeightField, VerticalRayHitsTheStartTriangle)
{
    ThreadMemoryScope scope;
    std::vector<float> flat(16, 2.0f);
    hkpStorageSampledHeightFieldShape hf(cinfo(4, 4, hkVector4(1, 0.5f, 1)), flat.data(), 16);
    hkpShapeRayCastOutput out;
    ASSERT_TRUE(hf.castRay(ray(hkVector4(1.7f, 5, 2.6f), hkVector4(1.7f, -3, 2.6f)), out));
    // The stored height 2 times the y scale 0.5 puts the surface at 1, so the ray drops 4 of its 8
    // units before it hits.
    EXPECT_NEAR(out.m_hitFraction, 4.0f / 8.0f, 1e-6f);
    // Inside cell (1, 2) the point is at (0.7, 0.6). The sum 1.3 exceeds 1, so it lies beyond the
    // diagonal, in triangle 1.
    EXPECT_EQ(hkpShapeKey(out.m_extraInfo), hkpSampledHeightFieldShape::makeKey(1, 2, 1));
    EXPECT_TRUE(near3(out.m_normal, hkVector4(0, 1, 0), 1e-6f));
    EXPECT_EQ(out.m_shapeKeys[0], HK_INVALID_SHAPE_KEY);
    // starting below, ending above: nothing
    hkpShapeRayCastOutput up;
    EXPECT_FALSE(hf.castRay(ray(hkVector4(1.7f, -3, 2.6f), hkVector4(1.2f, 5, 2.2f)), up));
    // a ray in one cell that passes above the surface: nothing
    EXPECT_FALSE(hf.castRay(ray(hkVector4(1.2f, 2, 1.2f), hkVector4(1.8f, 1.1f, 1.8f)), up));
}

TEST(HeightField, RaysOfNoNumberOrFarOutHitNothing)
{
    ThreadMemoryScope scope;
    std::vector<float> flat(16, 2.0f);
    hkpStorageSampledHeightFieldShape hf(cinfo(4, 4), flat.data(), 16);
    const float nan = std::nanf("");
    const float inf = INFINITY;
    const struct {
        hkVector4 from, to;
    } cases[] = {
        {hkVector4(nan, 5, 1.5f), hkVector4(1.5f, -3, 1.5f)},
        {hkVector4(1.5f, 5, 1.5f), hkVector4(1.5f, -3, nan)},
        {hkVector4(-inf, 5, 1.5f), hkVector4(1.5f, -3, 1.5f)},
        {hkVector4(1.5f, 5, 1.5f), hkVector4(3.0e9f, -3, 1.5f)},
        {hkVector4(-2.0e9f, 5, -2.0e9f), hkVector4(2.0e9f, -3, 2.0e9f)},
    };
    for (const auto& c : cases) {
        hkpShapeRayCastOutput out;
        EXPECT_FALSE(hf.castRay(ray(c.from, c.to), out));
    }
    // a long ray that is still finite and crosses the grid hits as before
    hkpShapeRayCastOutput out;
    EXPECT_TRUE(hf.castRay(ray(hkVector4(1.5f, 1.0e6f, 1.5f), hkVector4(1.6f, -1.0e6f, 1.5f)), out));
}

TEST(HeightField, SphereCastPenetrationLimit)
{
    ThreadMemoryScope scope;
    std::vector<float> flat(16, 0.0f);
    hkpStorageSampledHeightFieldShape hf(cinfo(4, 4), flat.data(), 16);
    hkpCdBody body(&hf, nullptr);
    struct Case {
        float maxExtraPenetration;
        // Between start and end the sphere sinks 0.9 further. That is more than the allowed 0.5,
        // which gives a hit at fraction 0, but less than 2.0, which gives none.
        size_t hits;
    } cases[] = {{0.5f, 1}, {2.0f, 0}};
    for (const Case& c : cases) {
        hkpSphereCastInput in;
        // the lowest point of a sphere of radius 0.25 runs from 0.1 below to 1 below the surface
        in.m_from.set(1.5f, 0.15f, 1.5f);
        in.m_to.set(1.5f, -0.75f, 1.5f);
        in.m_radius = 0.25f;
        in.m_maxExtraPenetration = c.maxExtraPenetration;
        RecordingRayCollector collector;
        hf.castSphere(in, body, collector);
        ASSERT_EQ(collector.hits.size(), c.hits);
        if (c.hits) {
            EXPECT_EQ(collector.hits[0].fraction, 0.0f);
        }
    }
    hkpShapeRayCastOutput out;
    // A plain ray has no such rule: starting below the surface and going down, it hits nothing.
    EXPECT_FALSE(hf.castRay(ray(hkVector4(1.5f, -0.1f, 1.5f), hkVector4(1.5f, -1, 1.5f)), out));
    // a slanted sphere cast sinking steeply from inside the terrain
    hkpSphereCastInput slant;
    // The start is only 0.05 deep, but the cast goes down by 1.95, far over the limit of 0.1, so
    // it is reported at once.
    slant.m_from.set(0.5f, -0.05f, 0.5f);
    slant.m_to.set(2.5f, -2.0f, 2.5f);
    slant.m_maxExtraPenetration = 0.1f;
    RecordingRayCollector collector;
    hf.castSphere(slant, body, collector);
    ASSERT_EQ(collector.hits.size(), 1u);
    EXPECT_EQ(collector.hits[0].fraction, 0.0f);
}

TEST(HeightField, CollideSpheres)
{
    ThreadMemoryScope scope;
    // a slope rising by 1 per step along x
    std::vector<float> h(9);
    for (int z = 0; z < 3; ++z) {
        for (int x = 0; x < 3; ++x) {
            h[x + 3 * z] = float(x);
        }
    }
    hkpStorageSampledHeightFieldShape hf(cinfo(3, 3), h.data(), 9);
    // The fourth component of an input sphere is its radius. The second sphere lies outside the
    // grid in x and the third in z.
    const hkVector4 spheres[] = {hkVector4(0.5f, 3, 0.5f, 0.5f), hkVector4(-1, 3, 0.5f, 0.5f),
                                 hkVector4(0.5f, 3, 7, 0.5f)};
    hkpCollideSpheresInput in;
    in.m_spheres = spheres;
    in.m_numSpheres = 3;
    hkVector4 out[3];
    hf.collideSpheres(in, out);
    EXPECT_TRUE(near3(out[0], hkVector4(-0.70710677f, 0.70710677f, 0), 1e-6f));
    // By default the distance is vertical: centre height 3, minus the surface height 0.5 at x =
    // 0.5, minus the radius 0.5, gives 2.
    EXPECT_FLOAT_EQ(out[0].v[3], 3 - 0.5f - 0.5f);
    for (int i = 1; i < 3; ++i) {
        EXPECT_TRUE(near3(out[i], hkVector4(0, 1, 0), 0));
        // A sphere beside the field gets an upward normal and the largest float as its distance,
        // so it never looks close to the surface.
        EXPECT_EQ(out[i].v[3], 3.40282e38f);
    }
    hf.m_useProjectionBasedHeight = true;
    hf.collideSpheres(in, out);
    // The projected mode scales the vertical gap of 2.5 by the normal's y component before the
    // radius is taken off, which gives about 1.268 on this 45 degree slope.
    EXPECT_NEAR(out[0].v[3], 2.5f * 0.70710677f - 0.5f, 1e-5f);
}

TEST(HeightField, LazyHeightRangeAndBox)
{
    ThreadMemoryScope scope;
    const float h[] = {1, 2, 3, -1, 0, 5};
    hkpStorageSampledHeightFieldShape hf(cinfo(3, 2, hkVector4(2, -1, 1)), h, 6);
    // The value -1 marks a height range that has not been computed yet; the first getAabb call
    // fills it in.
    EXPECT_EQ(hf.m_extents.v[1], -1.0f);
    hkAabb a, b;
    hf.getAabb(hkTransform::getIdentity(), 0.5f, a);
    // The y scale of -1 turns the raw heights -1 to 5 into -5 to 1, so the extent is 6 and the
    // centre -2. Minimum and maximum must swap under a negative scale.
    EXPECT_FLOAT_EQ(hf.m_extents.v[1], 6.0f);
    EXPECT_FLOAT_EQ(hf.m_heightCenter, -2.0f);
    hf.getAabb(hkTransform::getIdentity(), 0.5f, b);
    EXPECT_FLOAT_EQ(a.m_min.v[1], -5.5f);
    EXPECT_FLOAT_EQ(a.m_max.v[1], 1.5f);
    EXPECT_FLOAT_EQ(a.m_max.v[0], 4.5f);
    // The second call works from the stored range and must match the first bit for bit.
    EXPECT_EQ(std::memcmp(&a, &b, sizeof(a)), 0);
}

TEST(HeightField, BadSizesAreRefused)
{
    ThreadMemoryScope scope;
    const float h[4] = {0, 0, 0, 0};
    struct Case {
        int xRes, zRes, numHeights;
    } cases[] = {{32768, 2, 4}, {2, 40000, 4}, {0, 2, 4}, {3, 2, 4}};
    for (const Case& c : cases) {
        scope.errors.reports.clear();
        hkpStorageSampledHeightFieldShape hf(cinfo(c.xRes, c.zRes), h, c.numHeights);
        EXPECT_EQ(scope.errors.reports.size(), 1u) << c.xRes << "x" << c.zRes;
        // A refused field is left with resolution 0, and the ray cast and box query below must
        // still cope with it.
        EXPECT_EQ(hf.m_xRes, 0);
        hkpShapeRayCastOutput out;
        EXPECT_FALSE(hf.castRay(ray(hkVector4(0.5f, 5, 0.5f), hkVector4(0.6f, -5, 0.5f)), out));
        hkAabb box;
        hf.getAabb(hkTransform::getIdentity(), 0, box);
    }
    scope.errors.reports.clear();
    // Two samples per axis make one cell, the smallest field with a surface.
    hkpStorageSampledHeightFieldShape ok(cinfo(2, 2), h, 4);
    EXPECT_TRUE(scope.errors.reports.empty());
}

// Random rays on random height fields, both diagonal conventions: the walk's nearest hit
// against brute force over every triangle.
TEST(HeightField, RandomRaysMatchBruteForce)
{
    ThreadMemoryScope scope;
    // The fixed seed repeats the same fields and rays on each run, so the field and ray numbers in
    // a failure message identify a case.
    Random rnd(2019);
    int compared = 0;
    int keyOnEdge = 0;
    for (int field = 0; field < 10; ++field) {
        const int xRes = rnd.integer(2, 14), zRes = rnd.integer(2, 14);
        std::vector<float> h(size_t(xRes * zRes));
        for (float& v : h) {
            v = rnd.uniform(0, 3);
        }
        const hkVector4 scale(rnd.uniform(0.5f, 2), rnd.uniform(0.3f, 2), rnd.uniform(0.5f, 2));
        hkpStorageSampledHeightFieldShape hf(cinfo(xRes, zRes, scale), h.data(), int(h.size()));
        hf.m_triangleFlip = (field & 1) != 0;
        const float w = float(xRes - 1) * scale.v[0], d = float(zRes - 1) * scale.v[2];
        for (int i = 0; i < 400; ++i) {
            // Heights stay below 3 before scaling, so each ray starts above the terrain. Start and
            // end may lie up to 2 units outside the grid, and the end height varies enough to give
            // both hits and misses.
            const hkVector4 from(rnd.uniform(-2, w + 2), rnd.uniform(3.1f, 6) * scale.v[1], rnd.uniform(-2, d + 2));
            const hkVector4 to(rnd.uniform(-2, w + 2), rnd.uniform(-1, 4) * scale.v[1], rnd.uniform(-2, d + 2));
            const hkpShapeRayCastInput in = ray(from, to);
            const BruteHit brute = bruteForce(hf, in);
            hkpShapeRayCastOutput out;
            const bool hit = hf.castRay(in, out);
            if (hit != brute.hit) {
                // only a graze at the very end of the ray may disagree
                EXPECT_GT(hit ? out.m_hitFraction : brute.fraction, 0.9999f) << "field " << field << " ray " << i;
                continue;
            }
            if (!hit) {
                continue;
            }
            ++compared;
            EXPECT_NEAR(out.m_hitFraction, brute.fraction, 2e-5f) << "field " << field << " ray " << i;
            if (hkpShapeKey(out.m_extraInfo) != brute.key) {
                ++keyOnEdge;
                hkVector4 p;
                p.setInterpolate4(from, to, brute.fraction);
                // Dividing by the scale converts the hit point to grid units, as edgeDistance
                // expects.
                EXPECT_LT(edgeDistance(p.v[0] / scale.v[0], p.v[2] / scale.v[2], hf.m_triangleFlip), 1e-3f)
                    << "field " << field << " ray " << i;
            } else {
                hkVector4 v[3];
                const hkpShapeKey k = brute.key;
                cellTriangle(hf, int((k >> 1) & 0x7FFF), int(k >> 16), int(k & 1), v);
                const hkpTriangleShape tri(v[0], v[1], v[2]);
                hkpShapeRayCastOutput tout;
                ASSERT_TRUE(tri.castRay(in, tout));
                // The triangle may report its normal with the opposite sign, so either direction
                // is accepted here. The check after it then requires the field's own normal to
                // point up.
                EXPECT_TRUE(near3(out.m_normal, tout.m_normal, 1e-4f) ||
                            near3(out.m_normal, hkVector4(-tout.m_normal.v[0], -tout.m_normal.v[1],
                                                          -tout.m_normal.v[2]),
                                  1e-4f));
                EXPECT_GT(out.m_normal.v[1], 0.0f);
            }
        }
    }
    // Guards against a run that passes because almost no ray hit: of 4000 rays more than 1000 must
    // give a hit to compare. Keys may differ in fewer than 2 percent of those.
    EXPECT_GT(compared, 1000);
    EXPECT_LT(keyOnEdge * 50, compared); // a key may differ only where two triangles meet
}

TEST(HeightField, CollectorGetsEveryCrossingFromAbove)
{
    ThreadMemoryScope scope;
    // a ridge: heights 0, 4, 0 along x
    std::vector<float> h;
    for (int z = 0; z < 2; ++z) {
        for (float v : {0.0f, 4.0f, 0.0f}) {
            h.push_back(v);
        }
    }
    hkpStorageSampledHeightFieldShape hf(cinfo(3, 2), h.data(), int(h.size()));
    hkpCdBody body(&hf, nullptr);
    RecordingRayCollector collector;
    // passes through the ridge twice from above: in at the left slope, out below, then the right
    // slope is met from below (not reported)
    hf.castRayWithCollector(ray(hkVector4(-0.5f, 1, 0.5f), hkVector4(2.5f, 1, 0.5f)), body, collector);
    ASSERT_EQ(collector.hits.size(), 1u);
    // The left slope rises 4 per unit and reaches the ray's height 1 at x = 0.25. The ray starts
    // at -0.5 and is 3 long, so the fraction is 0.75 / 3 = 0.25.
    EXPECT_NEAR(collector.hits[0].fraction, (0.5f + 0.25f) / 3.0f, 1e-5f);
    // two ridges of a saw met from above twice
    std::vector<float> saw;
    for (int z = 0; z < 2; ++z) {
        for (float v : {0.0f, 2.0f, 0.0f, 2.0f, 0.0f}) {
            saw.push_back(v);
        }
    }
    hkpStorageSampledHeightFieldShape sawField(cinfo(5, 2), saw.data(), int(saw.size()));
    RecordingRayCollector all;
    hkpCdBody sawBody(&sawField, nullptr);
    // The ray's height is 1.5 - 0.25 * x. It meets the first rising slope at x = 0.667 and the
    // second at about 2.444, which are fractions of about 0.167 and 0.611.
    sawField.castRayWithCollector(ray(hkVector4(0, 1.5f, 0.5f), hkVector4(4, 0.5f, 0.5f)), sawBody, all);
    EXPECT_GE(all.hits.size(), 2u);
    // The strict order also rules out reporting one crossing twice at the same fraction.
    for (size_t i = 1; i < all.hits.size(); ++i) {
        EXPECT_LT(all.hits[i - 1].fraction, all.hits[i].fraction);
    }
}
