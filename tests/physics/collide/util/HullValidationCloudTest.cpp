#include <gtest/gtest.h>

#include <random>
#include <vector>

#include "../CollideTestSupport.h"
#include "physics/collide/util/hkConvexHullBuilder.h"
#include "physics/collide/util/hkHullValidation.h"

namespace {
class HullValidationCloud : public ::testing::Test {
protected:
    collide_test::ThreadMemoryScope memory;
};

// The corners of the box [-1, 1]^2 x [-height, height] moved by offset, and many points well
// inside it: most of the points lie in the ball about the centre that the check passes over
// without testing each face, and a flat box gives faces at different distances from the centre.
std::vector<hkVector4> filledBox(const hkVector4& offset, int inner, float height)
{
    std::vector<hkVector4> pts;
    for (int i = 0; i < 8; ++i) {
        pts.push_back(hkVector4(i & 1 ? 1.0f : -1.0f, i & 2 ? 1.0f : -1.0f, i & 4 ? 1.0f : -1.0f));
    }
    std::mt19937 rng(77);
    std::uniform_real_distribution<float> u(-0.9f, 0.9f);
    for (int i = 0; i < inner; ++i) {
        const float x = u(rng);
        const float y = u(rng);
        const float z = u(rng);
        pts.push_back(hkVector4(x, y, z));
    }
    for (hkVector4& p : pts) {
        p.set(p.v[0] + offset.v[0], p.v[1] + offset.v[1], p.v[2] * height + offset.v[2], 0.0f);
    }
    return pts;
}

TEST_F(HullValidationCloud, PointJustOutsideAFaceDecidesAmongManyInsidePoints)
{
    // a point past a face (at its centre, near an edge, near a corner) among 3,000 inside points:
    // 0.049 past the face is within the containment tolerance, 0.0501 is not, wherever the cloud
    // lies and whichever face is nearest the centre
    struct Case {
        float x, y, past;
        bool valid;
    };
    const Case cases[] = {{0.0f, 0.0f, 0.049f, true},    {0.0f, 0.0f, 0.0501f, false}, {0.97f, 0.0f, 0.049f, true},
                          {0.97f, 0.0f, 0.0501f, false}, {0.97f, -0.97f, 0.0501f, false},
                          {0.97f, -0.97f, 0.049f, true}};
    for (const float height : {1.0f, 0.25f}) {
        for (const hkVector4& offset : {hkVector4(0, 0, 0), hkVector4(1000.0f, -500.0f, 250.0f)}) {
            const std::vector<hkVector4> cloud = filledBox(offset, 3000, height);
            hkHullTopology topology;
            hkArray<hkVector4> vertices;
            buildHullWithRetries(cloud.data(), int(cloud.size()), topology, vertices, 1);
            ASSERT_EQ(vertices.getSize(), 8) << offset.v[0];
            hkHullBuildConfig cfg;
            bool valid = false;
            validateHull(valid, cfg, cloud.data(), int(cloud.size()), topology, vertices);
            EXPECT_TRUE(valid) << offset.v[0];
            for (const Case& k : cases) {
                std::vector<hkVector4> pts = cloud;
                pts.push_back(hkVector4(offset.v[0] + k.x, offset.v[1] + k.y, offset.v[2] + height + k.past));
                validateHull(valid, cfg, pts.data(), int(pts.size()), topology, vertices);
                EXPECT_EQ(valid, k.valid)
                    << height << " " << offset.v[0] << " " << k.x << " " << k.y << " " << k.past;
            }
        }
    }
}

TEST_F(HullValidationCloud, CornerOutsideTheBuiltHullIsKept)
{
    // the full build of a filled cube with one corner pulled out by 0.001: the hull keeps it as a
    // vertex, so every point of the cloud lies inside the result
    std::vector<hkVector4> cloud = filledBox(hkVector4(0, 0, 0), 3000, 1.0f);
    cloud[7].set(1.001f, 1.001f, 1.001f, 0.0f);
    hkHullGeometry g;
    hkArray<hkVector4> planes;
    ASSERT_TRUE(buildConvexHullWithPlanes(hkStridedVertices(&cloud[0].v[0], int(cloud.size()), 16), g, planes, 1));
    bool corner = false;
    for (int i = 0; i < g.m_vertices.getSize(); ++i) {
        corner = corner || (g.m_vertices[i].v[0] == 1.001f && g.m_vertices[i].v[1] == 1.001f);
    }
    EXPECT_TRUE(corner);
    ASSERT_GT(planes.getSize(), 0);
    for (const hkVector4& p : cloud) {
        for (const hkVector4& pl : planes) {
            EXPECT_LE(pl.dot3(p) + pl.v[3], 1e-5f);
        }
    }
}
} // namespace
