// geometryVolume's results to the bit on a table of meshes: the volume, mass, centre of mass and
// inertia tensor of each are hashed (FNV-1a over their float bits) and compared with the values
// the triangle-by-triangle integration gives. The simulation keeps these numbers in its state,
// so a faster integration must reproduce them exactly: meshes of every triangle count modulo 4,
// every dominant normal axis, skipped triangles (indices out of range, zero area) between
// others, and a mesh offset far from the origin.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <functional>

#include "physics/collide/CollideTestSupport.h"
#include "physics/utilities/hkTriangleGeometry.h"
#include "physics/utilities/hkpMassAndInertiaComputer.h"

namespace {

uint64_t hashBits(uint64_t h, float f)
{
    uint32_t u;
    std::memcpy(&u, &f, 4);
    for (int i = 0; i < 4; ++i) {
        h = (h ^ ((u >> (8 * i)) & 0xFFu)) * 0x100000001B3ull;
    }
    return h;
}

uint64_t hashResult(const hkpMassAndInertia& r)
{
    uint64_t h = 0xCBF29CE484222325ull;
    h = hashBits(h, r.m_volume);
    h = hashBits(h, r.m_mass);
    for (int i = 0; i < 3; ++i) {
        h = hashBits(h, r.m_centerOfMass.v[i]);
    }
    for (int k = 0; k < 3; ++k) {
        for (int i = 0; i < 3; ++i) {
            h = hashBits(h, r.m_inertiaTensor(i, k));
        }
    }
    return h;
}

// A UV sphere stretched to an ellipsoid, rotated and moved off the origin by `offset`.
void ellipsoid(hkTriangleGeometry& g, int rings, int sectors, float offset)
{
    const float c = std::cos(0.4f), s = std::sin(0.4f);
    const auto put = [&](float x, float y, float z) {
        x *= 1.3f;
        y *= 0.8f;
        g.m_vertices.pushBack(hkVector4(c * x - s * y + offset, s * x + c * y - 1.0f, z + 2.0f));
    };
    const float pi = 3.14159265f;
    put(0, 0, 1);
    for (int r = 1; r < rings; ++r) {
        const float phi = pi * float(r) / float(rings);
        for (int k = 0; k < sectors; ++k) {
            const float theta = 2 * pi * float(k) / float(sectors);
            put(std::sin(phi) * std::cos(theta), std::sin(phi) * std::sin(theta), std::cos(phi));
        }
    }
    put(0, 0, -1);
    const int bottom = g.m_vertices.getSize() - 1;
    const auto at = [&](int r, int k) { return 1 + (r - 1) * sectors + (k % sectors); };
    for (int k = 0; k < sectors; ++k) {
        g.addTriangle(0, at(1, k), at(1, k + 1));
        for (int r = 1; r + 1 < rings; ++r) {
            g.addTriangle(at(r, k), at(r + 1, k), at(r + 1, k + 1));
            g.addTriangle(at(r, k), at(r + 1, k + 1), at(r, k + 1));
        }
        g.addTriangle(bottom, at(rings - 1, k + 1), at(rings - 1, k));
    }
}

// A box with its twelve triangles: each axis dominates the normals of four.
void box(hkTriangleGeometry& g, float hx, float hy, float hz)
{
    for (int i = 0; i < 8; ++i) {
        g.m_vertices.pushBack(hkVector4(i & 1 ? hx : -hx, i & 2 ? hy : -hy, i & 4 ? hz : -hz));
    }
    const int faces[6][4] = {{0, 2, 3, 1}, {4, 5, 7, 6}, {0, 1, 5, 4}, {2, 6, 7, 3}, {0, 4, 6, 2}, {1, 3, 7, 5}};
    for (const auto& f : faces) {
        g.addTriangle(f[0], f[1], f[2]);
        g.addTriangle(f[0], f[2], f[3]);
    }
}

// Pseudo-random triangles over random points, with faults mixed in: negative and too-large
// indices, repeated vertices (zero area). An open soup's signed volume may come out negative,
// which gives the bounding-box fallback: each soup is also taken with its triangles turned over.
void soup(hkTriangleGeometry& g, int numPoints, int numTriangles, uint32_t seed, bool flip = false)
{
    uint32_t x = seed;
    const auto next = [&]() {
        x ^= x << 13;
        x ^= x >> 17;
        x ^= x << 5;
        return x;
    };
    const auto unit = [&]() { return float(next() % 20001) / 10000.0f - 1.0f; };
    for (int i = 0; i < numPoints; ++i) {
        const float a = unit(), b = unit(), c = unit();
        g.m_vertices.pushBack(hkVector4(3.0f * a, 0.5f * b + 0.1f * a, 2.0f * c - 0.3f * b));
    }
    for (int i = 0; i < numTriangles; ++i) {
        int a = int(next() % uint32_t(numPoints)), b = int(next() % uint32_t(numPoints)),
            c = int(next() % uint32_t(numPoints));
        switch (next() % 11) {
        case 0: a = -1 - int(next() % 3); break;
        case 1: c = numPoints + int(next() % 3); break;
        case 2: b = a; break;
        default: break;
        }
        if (flip) {
            g.addTriangle(a, c, b);
        } else {
            g.addTriangle(a, b, c);
        }
    }
}

struct Case {
    const char* name;
    std::function<void(hkTriangleGeometry&)> build;
    float mass;
    uint64_t hash;
};

TEST(GeometryVolumeBitsTest, ResultsMatchTheTriangleByTriangleIntegrationToTheBit)
{
    collide_test::ThreadMemoryScope tm;
    const Case cases[] = {
        {"ellipsoid 2000 triangles", [](auto& g) { ellipsoid(g, 21, 50, 0.5f); }, 3.0f, 0xc0e1f68f58c645d7ull},
        {"ellipsoid 13 sectors", [](auto& g) { ellipsoid(g, 7, 13, 0.5f); }, 1.0f, 0x39180f93b092530full},
        {"ellipsoid far off", [](auto& g) { ellipsoid(g, 9, 11, 1000.25f); }, 2.5f, 0x842eeba24dcd517eull},
        {"box", [](auto& g) { box(g, 1.0f, 2.0f, 0.5f); }, 6.0f, 0x34ce3ae9f6f0b12aull},
        {"flat box", [](auto& g) { box(g, 3.0f, 0.01f, 2.0f); }, 1.0f, 0xe197af6a926a8f39ull},
        {"soup 1", [](auto& g) { soup(g, 40, 101, 0x1234567u); }, 1.0f, 0x34c68424c178e521ull},
        {"soup 2", [](auto& g) { soup(g, 7, 6, 0x9E3779B9u); }, 4.0f, 0x701be85b862cf3eeull},
        {"soup 3", [](auto& g) { soup(g, 300, 999, 0xDEADBEEFu); }, 0.0f, 0x1fa7f0345c62a093ull},
        {"soup 1 turned", [](auto& g) { soup(g, 40, 101, 0x1234567u, true); }, 1.0f, 0xcd0cc4127f8acf2dull},
        {"soup 2 turned", [](auto& g) { soup(g, 7, 6, 0x9E3779B9u, true); }, 4.0f, 0xcbf704031da0cb2cull},
        {"soup 3 turned", [](auto& g) { soup(g, 300, 999, 0xDEADBEEFu, true); }, 0.0f, 0xd8a87687c81d156bull},
        {"one triangle", [](auto& g) { soup(g, 3, 1, 0x5u); }, 1.0f, 0xbac4d350a649a473ull},
    };
    for (const Case& c : cases) {
        hkTriangleGeometry g;
        c.build(g);
        hkpMassAndInertia r;
        hkpMassAndInertiaComputer::geometryVolume(g, c.mass, r);
        EXPECT_EQ(hashResult(r), c.hash) << c.name;
    }
}

} // namespace
