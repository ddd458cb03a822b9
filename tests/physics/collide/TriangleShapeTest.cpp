/*
 * Pins down the triangle shape: ray casts, support points, bounds and the welding of contact
 * normals at shared edges. Ray casts are checked against a small table and, bit for bit, against a
 * plain reference that tests one edge after another. Welding reads a global sector table that must
 * be filled before a contact is welded, so those tests share a fixture that fills and clears it. A
 * weld returns 2 for a point left alone, 1 for a normal snapped to a new direction and 0 for a
 * rejected point.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "physics/collide/shape/hkpSphereShape.h"
#include "physics/collide/shape/hkpTriangleShape.h"
#include "physics/collide/shape/hkpWeldingUtility.h"
#include "physics/collide/util/hkpTriangleUtil.h"
#include "physics/collide/CollideTestSupport.h"
#include "physics/collide/ShapeTestSupport.h"

using namespace shape_test;
using collide_test::ThreadMemoryScope;

namespace {

// Lies in the plane z = 0 with its normal along +z. The outside of edge A-B is towards -y and that
// of edge C-A towards -x; the welding tests tilt their normals that way.
hkpTriangleShape unitTriangle()
{
    return hkpTriangleShape(hkVector4(0, 0, 0), hkVector4(1, 0, 0), hkVector4(0, 1, 0));
}

// Fills the sector table for the tests' thresholds and restores the zero table afterwards.
class WeldingTable : public ::testing::Test {
protected:
    // The thresholds are angles in radians: up to 0.2 from a snap direction a normal is accepted,
    // and 0.3 sets the limit on the opposite side.
    void SetUp() override { buildWeldingSectorTable(0.2f, 0.3f); }
    void TearDown() override { std::memset(weldingSectorTable, 0, sizeof(weldingSectorTable)); }
    // As a member it exists before SetUp runs and is destroyed after TearDown.
    ThreadMemoryScope scope;
};

} // namespace

TEST(TriangleShape, RayCastTable)
{
    ThreadMemoryScope scope;
    const hkpTriangleShape tri = unitTriangle();
    // nz is the expected z of the normal, which points to the side the ray came from. For the last
    // two rays n = (0, 0, 1) and the edge value equals the point's y: -0.00005 is above the limit
    // of -0.0001 and hits, -0.001 is below it and misses.
    struct Case {
        hkVector4 from, to;
        bool hit;
        float fraction;
        float nz;
    } cases[] = {
        {hkVector4(0.2f, 0.2f, 1), hkVector4(0.2f, 0.2f, -1), true, 0.5f, 1.0f},   // from the front
        {hkVector4(0.2f, 0.2f, -1), hkVector4(0.2f, 0.2f, 3), true, 0.25f, -1.0f}, // from the back
        {hkVector4(0.8f, 0.8f, 1), hkVector4(0.8f, 0.8f, -1), false, 1, 0},        // beside the hypotenuse
        {hkVector4(-1, 0.2f, 0), hkVector4(2, 0.2f, 0), false, 1, 0},              // in the plane
        {hkVector4(0.2f, 0.2f, 0), hkVector4(0.2f, 0.2f, 1), true, 0.0f, -1.0f},   // starts on the plane
        {hkVector4(0.2f, 0.2f, 1), hkVector4(0.2f, 0.2f, 0.5f), false, 1, 0},      // stops short
        // just outside edge A-B, within 0.0001·|n|² of the edge test
        {hkVector4(0.5f, -0.00005f, 1), hkVector4(0.5f, -0.00005f, -1), true, 0.5f, 1.0f},
        {hkVector4(0.5f, -0.001f, 1), hkVector4(0.5f, -0.001f, -1), false, 1, 0},
    };
    for (const Case& c : cases) {
        hkpShapeRayCastOutput out;
        // A marker: a hit must overwrite it with the invalid key that ends the key path, and a
        // miss must leave it as it was.
        out.m_shapeKeys[0] = 77;
        const bool hit = tri.castRay(ray(c.from, c.to), out);
        EXPECT_EQ(hit, c.hit) << c.from.v[0] << "," << c.from.v[1] << "," << c.from.v[2];
        if (c.hit) {
            EXPECT_FLOAT_EQ(out.m_hitFraction, c.fraction);
            EXPECT_FLOAT_EQ(out.m_normal.v[2], c.nz);
            EXPECT_EQ(out.m_shapeKeys[0], HK_INVALID_SHAPE_KEY);
        } else {
            EXPECT_EQ(out.m_hitFraction, 1.0f);
            EXPECT_EQ(out.m_shapeKeys[0], 77u);
        }
    }
    // starting on the plane: the normal's w is negative zero
    hkpShapeRayCastOutput out;
    ASSERT_TRUE(tri.castRay(ray(hkVector4(0.2f, 0.2f, 0), hkVector4(0.2f, 0.2f, 1)), out));
    // Compared by bits because == cannot tell -0.0f from 0.0f.
    EXPECT_EQ(bits(out.m_normal.v[3]), 0x80000000u);
}

// The ray test's edge checks against the same checks made one edge after the other, on
// triangles of every shape (slivers, degenerate ones, far from the origin) and rays through their
// corners, along and just beside their edges and at random: the same hits, fractions and
// normals to the bit.
TEST(TriangleShape, RayCastEdgesAsOneByOne)
{
    ThreadMemoryScope scope;
    // the edge checks made one edge at a time
    auto reference = [](const hkVector4& a, const hkVector4& b, const hkVector4& c, const hkVector4& from,
                        const hkVector4& to, float& fraction, hkVector4& normal) {
        hkVector4 ab, ac, n;
        ab.setSub4(b, a);
        ac.setSub4(c, a);
        // Left unnormalised: its length is twice the triangle's area, and the edge tolerance below
        // is scaled to match.
        n.setCross(ab, ac);
        const float nA = n.dot3(a);
        const float dFrom = n.dot3(from) - nA;
        const float dTo = n.dot3(to) - nA;
        // Accepts a ray whose ends lie strictly on opposite sides, or one that starts on the plane
        // and leaves it. A ray lying in the plane gives two zeros and fails, as does a degenerate
        // triangle whose n is zero.
        if (!(dFrom * dTo < 0.0f || (dFrom == 0.0f && dTo != 0.0f))) {
            return false;
        }
        const float t = dFrom / (dFrom - dTo);
        // Written as a negated comparison so that a NaN fraction is refused along with 1 and
        // above.
        if (!(t < 1.0f)) {
            return false;
        }
        hkVector4 p;
        for (int i = 0; i < 3; ++i) {
            // The form of this expression matters, because results are compared by bits: from + t
            // * (to - from) means the same but can round differently.
            p.v[i] = (1.0f - t) * from.v[i] + t * to.v[i];
        }
        p.v[3] = 0.0f;
        const float n2 = n.lengthSquared3();
        // The edge values below grow with the square of the area, as n2 does, so one relative
        // tolerance serves triangles of different sizes.
        const float tol = -0.0001f * n2;
        const hkVector4* corners[3] = {&a, &b, &c};
        for (int k = 0; k < 3; ++k) {
            hkVector4 u, w, cr;
            u.setSub4(*corners[k], p);
            w.setSub4(*corners[(k + 1) % 3], p);
            cr.setCross(u, w);
            // u x w points along n while p is on the inner side of edge k; a negative value beyond
            // the tolerance means p is outside.
            if (!(n.dot3(cr) >= tol)) {
                return false;
            }
        }
        fraction = t;
        // The normal faces the start of the ray. A start exactly on the plane has dFrom == 0 and
        // takes the flipped branch, which also gives w its negative zero.
        if (dFrom > 0.0f) {
            normal.set(n.v[0], n.v[1], n.v[2], 0.0f);
        } else {
            normal.set(-n.v[0], -n.v[1], -n.v[2], -0.0f);
        }
        // A zero-length n is scaled by 0 instead of passing zero to the inverse square root.
        normal.mul4(n2 > 0.0f ? hkMath::sqrtInverse(n2) : 0.0f);
        return true;
    };
    uint32_t seed = 12345u;
    // A fixed-seed generator relying on unsigned wraparound, so each run tests the same triangles.
    // The upper 24 bits divided by 2^24 are exact in float and stay below 1.
    auto next = [&seed] {
        seed = seed * 1664525u + 1013904223u;
        return float(seed >> 8) / float(1 << 24);
    };
    // Corner coordinates fall between offset and offset + scale. thin scales the third corner's
    // distance from the middle of the first edge: 1 leaves it in place, 0 puts it on that edge.
    struct Kind {
        const char* what;
        float scale, offset, thin;
    };
    const Kind kinds[] = {{"unit", 1, 0, 1}, {"sliver", 1, 0, 1e-4f}, {"degenerate", 1, 0, 0},
                          {"far away", 2, 9000, 1}, {"tiny", 1e-3f, 50, 1}};
    int hits = 0, cases = 0;
    for (const Kind& kind : kinds) {
        SCOPED_TRACE(kind.what);
        for (int n = 0; n < 400; ++n) {
            hkVector4 v[3];
            for (int k = 0; k < 3; ++k) {
                // The w values differ between corners, and further down between the ray's ends, so
                // a w that leaked into the arithmetic would show up as a difference.
                v[k].set(kind.offset + kind.scale * next(), kind.offset + kind.scale * next(),
                         kind.offset + kind.scale * next(), k == 0 ? 0.0f : 7.0f);
            }
            // squash the third corner towards the first edge
            for (int i = 0; i < 3; ++i) {
                const float mid = 0.5f * (v[0].v[i] + v[1].v[i]);
                v[2].v[i] = mid + kind.thin * (v[2].v[i] - mid);
            }
            const hkpTriangleShape tri(v[0], v[1], v[2]);
            hkVector4 normal;
            normal.setCross(hkVector4(v[1].v[0] - v[0].v[0], v[1].v[1] - v[0].v[1], v[1].v[2] - v[0].v[2]),
                            hkVector4(v[2].v[0] - v[0].v[0], v[2].v[1] - v[0].v[1], v[2].v[2] - v[0].v[2]));
            for (int r = 0; r < 12; ++r) {
                // a target on the triangle: a corner, a point of an edge, just beside one, or any
                const float s = next(), u = next();
                // Rays 0 to 2 aim at corners, 3 to 5 at points on edges, 6 to 8 just beside edges
                // and 9 to 11 at random points; k picks the corner or the edge.
                const int k = r % 3;
                float wgt[3] = {0, 0, 0};
                if (r < 3) {
                    wgt[k] = 1;
                } else if (r < 6) {
                    wgt[k] = s;
                    wgt[(k + 1) % 3] = 1 - s;
                } else if (r < 9) {
                    // The weights still add up to 1. A shift of at most 0.000005 goes from the
                    // opposite corner to corner k, which puts the target slightly outside or
                    // inside the edge.
                    wgt[k] = s + 1e-5f * (u - 0.5f);
                    wgt[(k + 1) % 3] = 1 - s;
                    wgt[(k + 2) % 3] = -1e-5f * (u - 0.5f);
                } else {
                    wgt[0] = s;
                    wgt[1] = (1 - s) * u;
                    // The last weight is off by up to 0.1 either way, so some of these targets
                    // fall outside the triangle.
                    wgt[2] = 1 - wgt[0] - wgt[1] + 0.2f * (next() - 0.5f);
                }
                hkVector4 target;
                for (int i = 0; i < 3; ++i) {
                    target.v[i] = wgt[0] * v[0].v[i] + wgt[1] * v[1].v[i] + wgt[2] * v[2].v[i];
                }
                target.v[3] = 0;
                hkVector4 from, to;
                const float reach = kind.scale * (0.5f + next());
                for (int i = 0; i < 3; ++i) {
                    // Odd rays run roughly along the normal, even ones in a random direction; the
                    // small extra term keeps a ray from collapsing when the normal is zero.
                    const float dir = (r & 1 ? normal.v[i] : next() - 0.5f) * reach + 1e-3f * (next() - 0.5f);
                    from.v[i] = target.v[i] + dir;
                    // The far end is 0.5 to 1.5 times as far as the near one, so crossings are not
                    // all at half way. The factor is drawn per component, so the ray passes near
                    // the target rather than exactly through it.
                    to.v[i] = target.v[i] - dir * (0.5f + next());
                }
                from.v[3] = 3.0f;
                to.v[3] = -2.0f;
                float fraction = 1.0f;
                hkVector4 expectedNormal(0, 0, 0, 0);
                const bool expected = reference(v[0], v[1], v[2], from, to, fraction, expectedNormal);
                hkpShapeRayCastOutput out;
                const bool hit = tri.castRay(ray(from, to), out);
                ++cases;
                ASSERT_EQ(hit, expected) << "triangle " << n << " ray " << r;
                if (hit) {
                    ++hits;
                    // Equality of bits also separates the two zeros, which the sign of the
                    // normal's w depends on.
                    ASSERT_EQ(bits(out.m_hitFraction), bits(fraction)) << "triangle " << n << " ray " << r;
                    for (int i = 0; i < 4; ++i) {
                        ASSERT_EQ(bits(out.m_normal.v[i]), bits(expectedNormal.v[i]));
                    }
                }
            }
        }
    }
    // both outcomes are well represented
    EXPECT_GT(hits, cases / 10);
    EXPECT_LT(hits, cases - cases / 10);
}

TEST(TriangleShape, SupportTiesAndExtrusion)
{
    ThreadMemoryScope scope;
    hkpTriangleShape tri(hkVector4(1, 0, 0), hkVector4(0, 1, 0), hkVector4(0, 0, 1));
    hkVector4 s;
    // All three corners have the same dot product here, and B is chosen.
    tri.getSupportingVertex(hkVector4(1, 1, 1), s);
    EXPECT_EQ(hkVertexIdFromW(s.v[3]), 1u);
    // The vertex index sits in the low bits of w, on top of the bit pattern of 0.5f (0x3F000000).
    EXPECT_EQ(bits(s.v[3]), 0x3F000001u);
    tri.getSupportingVertex(hkVector4(0, 1, 1), s); // B and C tie: B
    EXPECT_EQ(hkVertexIdFromW(s.v[3]), 1u);
    tri.getSupportingVertex(hkVector4(1, 0, 1), s); // A and C tie: C
    EXPECT_EQ(hkVertexIdFromW(s.v[3]), 2u);
    tri.setExtrusion(hkVector4(0, 0.5f, 0));
    tri.getSupportingVertex(hkVector4(1, 1, 1), s);
    // Corners moved by the extrusion are numbered 3 to 5. The extrusion adds 0.5 along this
    // direction, so the moved copy of B wins: 1 + 3 = 4, at y = 1 + 0.5.
    EXPECT_EQ(hkVertexIdFromW(s.v[3]), 4u);
    EXPECT_FLOAT_EQ(s.v[1], 1.5f);
    // One sphere per corner of the base triangle and of its moved copy.
    EXPECT_EQ(tri.getNumCollisionSpheres(), 6);
}

TEST(TriangleShape, ExtrudedBoxTurnsWithTheRotation)
{
    ThreadMemoryScope scope;
    hkpTriangleShape tri = unitTriangle();
    tri.setExtrusion(hkVector4(1, 0, 0));
    hkTransform t(hkQuaternion(hkVector4(0, 0, 1), 1.5707964f), hkVector4(0, 0, 0));
    hkAabb box;
    tri.getAabb(t, 0.0f, box);
    // corners turn to (0,0), (0,1), (-1,0); the extrusion to (0,1,0)
    EXPECT_NEAR(box.m_min.v[0], -1.0f, 1e-6f);
    // An extrusion left unrotated would push this bound to 1.
    EXPECT_NEAR(box.m_max.v[0], 0.0f, 1e-6f);
    EXPECT_NEAR(box.m_min.v[1], 0.0f, 1e-6f);
    EXPECT_NEAR(box.m_max.v[1], 2.0f, 1e-6f);
}

TEST(TriangleShape, CentreAndDegenerateTest)
{
    ThreadMemoryScope scope;
    const hkpTriangleShape tri = unitTriangle();
    hkVector4 c;
    tri.getCentre(c);
    EXPECT_FLOAT_EQ(c.v[0], 0.33333334f);
    EXPECT_TRUE(isDegenerateTriangle(hkVector4(0, 0, 0), hkVector4(1, 0, 0), hkVector4(2, 0, 0), 1e-7f));
    EXPECT_TRUE(isDegenerateTriangle(hkVector4(0, 0, 0), hkVector4(0, 0, 0), hkVector4(0, 1, 0), 1e-7f));
    // A well-shaped triangle can fail by size alone: its squared legs and the length of its cross
    // product are 1e-8, below the tolerance of 1e-7.
    EXPECT_TRUE(isDegenerateTriangle(hkVector4(0, 0, 0), hkVector4(1e-4f, 0, 0), hkVector4(0, 1e-4f, 0), 1e-7f));
    EXPECT_FALSE(isDegenerateTriangle(hkVector4(0, 0, 0), hkVector4(1, 0, 0), hkVector4(0, 1, 0), 1e-7f));
}

TEST(WeldingSectorTable, RowsDescendAndFollowTheAngle)
{
    // This test does not use the fixture, so it fills the table itself and clears it at the end.
    buildWeldingSectorTable(0.2f, 0.3f);
    for (int c = 0; c < hkpWeldingUtility::NUM_ANGLES; ++c) {
        const hkpWeldingUtility::SectorRow& r = weldingSectorTable[c];
        // The limits are cosines and fall from snap 0 to snap 1, so the sectors follow one another
        // as the angle grows.
        EXPECT_GE(r.m_snap0Cos, r.m_snap0Limit) << c;
        EXPECT_GE(r.m_snap0Limit, r.m_rejectLimit) << c;
        EXPECT_GE(r.m_rejectLimit, r.m_snap1Cos) << c;
    }
    // code 15 is a flat neighbour: snap 0 is the normal itself, snap 1 its opposite
    const hkpWeldingUtility::SectorRow& flat = weldingSectorTable[15];
    EXPECT_FLOAT_EQ(flat.m_snap0Cos, 1.0f);
    EXPECT_FLOAT_EQ(flat.m_snap0Limit, std::cos(0.2f));
    EXPECT_FLOAT_EQ(flat.m_rejectLimit, std::cos(3.1415927f - 0.3f));
    EXPECT_FLOAT_EQ(flat.m_snap1Cos, -1.0f);
    // code 0 (angle -180 degrees)
    EXPECT_FLOAT_EQ(weldingSectorTable[0].m_snap1Cos, 1.0f);
    EXPECT_FLOAT_EQ(weldingSectorTable[0].m_rejectLimit, 1.0f);
    // Fixes the sector for a cosine that is not a number, for which ordered comparisons are false.
    EXPECT_EQ(hkpWeldingUtility::getSector(flat, std::nanf("")), hkpWeldingUtility::ACCEPT_1);
    std::memset(weldingSectorTable, 0, sizeof(weldingSectorTable));
}

TEST_F(WeldingTable, NoWeldingLeavesEverything)
{
    hkpTriangleShape tri = unitTriangle();
    // In EdgeChoiceFromIds the same ids are rewritten to two corners once a welding type is set;
    // here ids, count and normal must stay untouched.
    uint16_t ids[3] = {0, 3, 4};
    uint8_t n = 3;
    hkVector4 pos(0.5f, 0, 0), sep(0, -0.5f, 0.8f, 0.1f);
    hkpSphereShape other(0.1f);
    EXPECT_EQ(tri.weldContactPoint(ids, n, pos, &hkTransform::getIdentity(), &other, &hkTransform::getIdentity(), sep),
              hkpConvexShape::WELD_RESULT_ACCEPT_CONTACT_POINT_UNMODIFIED);
    EXPECT_EQ(n, 3);
    EXPECT_EQ(ids[1], 3);
    EXPECT_FLOAT_EQ(sep.v[1], -0.5f);
}

TEST_F(WeldingTable, EdgeChoiceFromIds)
{
    hkpTriangleShape tri = unitTriangle();
    tri.m_weldingType = hkpWeldingUtility::WELDING_TYPE_TWO_SIDED;
    hkpSphereShape other(0.1f);
    const hkTransform& id = hkTransform::getIdentity();
    hkVector4 pos(0.5f, 0, 0);
    // Tilted by 0.1, within the 0.2 accepted around a flat edge's normal, and towards the outside
    // of edge A-B.
    hkVector4 tilted(0, -std::sin(0.1f), std::cos(0.1f), 0.2f);

    // face: the three base corners
    uint16_t face[3] = {0, 1, 2};
    uint8_t n = 3;
    hkVector4 sep = tilted;
    EXPECT_EQ(tri.weldContactPoint(face, n, pos, &id, &other, &id, sep), 2);
    EXPECT_EQ(n, 3);

    // ids 0, 3, 4: the edge from A to B, rewritten to two corner indices
    tri.m_weldingInfo = 15; // edge 0 flat, edges 1 and 2 code 0
    // Ids 3 and 4 are the extruded copies of corners 0 and 1, so the three ids name just two
    // corners, A and B.
    uint16_t ids[3] = {0, 3, 4};
    n = 3;
    // The weld writes to both the count and the separating normal, so they are set again before a
    // new case.
    sep = tilted;
    EXPECT_EQ(tri.weldContactPoint(ids, n, pos, &id, &other, &id, sep), 1);
    EXPECT_EQ(n, 2);
    EXPECT_EQ(ids[0], 0);
    EXPECT_EQ(ids[1], 1);
    EXPECT_NEAR(sep.v[2], 1.0f, 1e-6f); // snapped to the triangle normal
    // The distance is measured along the snapped normal, so it shrinks by the cosine of the tilt:
    // 0.2 * 0.995 = 0.199.
    EXPECT_NEAR(sep.v[3], std::cos(0.1f) * 0.2f, 1e-6f);

    // ids (0, 2): the edge from C to A reads bits 10..14
    tri.m_weldingInfo = uint16_t(15 << 10);
    uint16_t ca[2] = {0, 2};
    n = 2;
    hkVector4 tiltedX(-std::sin(0.1f), 0, std::cos(0.1f), 0.2f);
    sep = tiltedX;
    EXPECT_EQ(tri.weldContactPoint(ca, n, pos, &id, &other, &id, sep), 1);
    EXPECT_NEAR(sep.v[2], 1.0f, 1e-6f);
    tri.m_weldingInfo = 15; // C-A now code 0, whose rows accept nothing near the normal
    sep = tiltedX;
    EXPECT_NE(tri.weldContactPoint(ca, n, pos, &id, &other, &id, sep), 1);
}

TEST_F(WeldingTable, TwoSidedSectorsAndRotationInvariance)
{
    hkpTriangleShape tri = unitTriangle();
    tri.m_weldingType = hkpWeldingUtility::WELDING_TYPE_TWO_SIDED;
    tri.m_weldingInfo = 15;
    hkpSphereShape other(0.1f);
    Random rnd(19);
    // With edge A-B flat, angles up to 0.2 snap to the normal, those from there to 3.1416 - 0.3 =
    // 2.84 are rejected, and larger ones snap to the opposite normal. So 0.1 snaps, 1.5 is
    // rejected and 3.1 snaps the other way; a tilt of 0 needs no change.
    struct Case {
        float angle; // contact normal tilt from the triangle normal towards the edge's outside
        int result;
    } cases[] = {{0.0f, 2}, {0.1f, 1}, {1.5f, 0}, {3.1f, 1}};
    for (const Case& c : cases) {
        // an exact ACCEPT_0 needs the cosine exactly 1: only without rotation
        const int turns = c.result == 2 ? 1 : 4;
        for (int k = 0; k < turns; ++k) {
            const hkTransform t = k == 0 ? hkTransform::getIdentity() : rnd.transform(3);
            const hkVector4 local(0, -std::sin(c.angle), std::cos(c.angle));
            hkVector4 sep;
            // The weld takes the normal and the position in world space, so both are carried
            // through the triangle's transform; the result is rotated back before it is checked.
            sep.setRotatedDir(t.getRotation(), local);
            sep.v[3] = 0.25f;
            hkVector4 pos;
            pos.setTransformedPos(t, hkVector4(0.5f, 0, 0));
            uint16_t ids[2] = {0, 1};
            uint8_t n = 2;
            EXPECT_EQ(tri.weldContactPoint(ids, n, pos, &t, &other, &hkTransform::getIdentity(), sep), c.result)
                << c.angle;
            if (c.result == 1) {
                hkVector4 back;
                back.setRotatedInverseDir(t.getRotation(), sep);
                // Small tilts snap to the triangle's normal, the one near 3.14 to its opposite.
                const float z = c.angle < 1.0f ? 1.0f : -1.0f;
                EXPECT_TRUE(near3(back, hkVector4(0, 0, z), 1e-5f)) << c.angle;
            }
        }
    }
}

TEST_F(WeldingTable, OneSidedSnapsOrRejectsByTheOtherCentre)
{
    hkpTriangleShape tri = unitTriangle();
    tri.m_weldingType = hkpWeldingUtility::WELDING_TYPE_ANTICLOCKWISE;
    tri.m_weldingInfo = 15;
    hkpSphereShape other(0.1f);
    const hkTransform& id = hkTransform::getIdentity();
    hkVector4 pos(0.5f, 0, 0);
    uint16_t ids[2] = {0, 1};
    uint8_t n = 2;
    // A tilt of 0.3 is beyond the 0.2 limit and would be rejected under two-sided welding with
    // this flat edge. One-sided welding snaps it instead, provided the other body's centre is on
    // the proper side.
    hkVector4 sep(0, -std::sin(0.3f), std::cos(0.3f), 0.2f);
    hkTransform above(hkQuaternion(hkVector4(0, 0, 1), 0), hkVector4(0.5f, -0.1f, 1));
    EXPECT_EQ(tri.weldContactPoint(ids, n, pos, &id, &other, &above, sep), 1);
    EXPECT_TRUE(near3(sep, hkVector4(0, 0, 1), 1e-6f));
    // the other body's centre lies below the snapped plane: the point is dropped
    sep.set(0, -std::sin(0.3f), std::cos(0.3f), 0.2f);
    // Differs from the first placement just in the sign of z, so the centre's side alone changes
    // the result.
    hkTransform below(hkQuaternion(hkVector4(0, 0, 1), 0), hkVector4(0.5f, -0.1f, -1));
    EXPECT_EQ(tri.weldContactPoint(ids, n, pos, &id, &other, &below, sep), 0);
    // extruded: the distance is limited by the depth below the face
    tri.setExtrusion(hkVector4(0, 0, -1));
    // The distance of 5 is deliberately large, so that the limit and not the projection decides
    // the result.
    sep.set(0, -std::sin(0.3f), std::cos(0.3f), 5.0f);
    hkVector4 deep(0.5f, 0, -0.5f);
    EXPECT_EQ(tri.weldContactPoint(ids, n, deep, &id, &other, &id, sep), 1);
    // The contact lies 0.5 below the face at z = 0. Projection alone would give 5 * cos(0.3) =
    // 4.78, and the depth caps it at -0.5.
    EXPECT_FLOAT_EQ(sep.v[3], -0.5f);
}
