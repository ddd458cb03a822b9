#include <gtest/gtest.h>

#include <vector>

#include "physics/collide/shape/hkpCapsuleShape.h"
#include "physics/collide/shape/hkpMultiSphereShape.h"
#include "physics/collide/shape/hkpSphereShape.h"
#include "physics/collide/shape/hkpTriangleShape.h"
#include "physics/agents/PrimitiveAgentTestSupport.h"

// Touching and crossing features exactly (distance 0 between the cores) and zero-length axes:
// every reported point has a finite position and a unit normal.

using namespace agents_test;
using collide_test::ThreadMemoryScope;

TEST(PrimitiveDegenerateInput, ExactContactsGiveFinitePointsWithUnitNormals)
{
    ThreadMemoryScope tm;
    RegisteredDispatcher d;
    hkpSphereShape sphere(0.25f);
    hkpCapsuleShape capsule(hkVector4(-1, 0, 0), hkVector4(1, 0, 0), 0.25f);
    hkpCapsuleShape pointCapsule(hkVector4(0.5f, 0.5f, 0), hkVector4(0.5f, 0.5f, 0), 0.25f);
    hkpTriangleShape triangle(hkVector4(0, 0, 0), hkVector4(2, 0, 0), hkVector4(0, 2, 0), 0.1f);
    const hkVector4 centres[2] = {{1, 0, 0, 0.25f}, {0, 0, 0, 0.25f}}; // on an edge, on a vertex
    hkpMultiSphereShape multi(centres, 2);

    struct Case {
        const hkpShape* a;
        hkTransform ta;
        const hkpShape* b;
    } cases[] = {
        {&sphere, translation(1, 0, 0), &triangle},       // centre on an edge
        {&sphere, translation(0, 0, 0), &triangle},       // centre on a vertex
        {&sphere, translation(0.5f, 0.5f, 0), &triangle}, // centre in the face
        {&multi, translation(0, 0, 0), &triangle},
        {&capsule, translation(1, 0, 0), &triangle},      // axis along an edge
        {&capsule, translation(0, 0, 0), &triangle},      // axis through a vertex, in the plane
        {&pointCapsule, translation(0, 0, 0), &triangle}, // zero-length axis in the face
        {&pointCapsule, translation(-0.5f, -0.5f, 0), &capsule}, // zero-length axis on another axis
        {&capsule, translation(0, 0, 0), &capsule},       // coincident axes
        {&sphere, translation(0, 0, 0), &capsule},        // centre on the axis
        {&sphere, translation(0, 0, 0), &sphere},         // coincident centres
    };
    for (const Case& c : cases) {
        ShapeBody A(c.a, c.ta), B(c.b, translation(0, 0, 0));
        SCOPED_TRACE(testing::Message() << "types " << c.a->getType() << ", " << c.b->getType() << " at "
                                        << c.ta.m_translation.v[0]);
        std::vector<hkContactPoint> all;
        for (const auto& p : d.closestPoints(A.body, B.body, 0.1f)) {
            all.push_back(p.m_contact);
        }
        for (const auto& p : d.closestPoints(B.body, A.body, 0.1f)) {
            all.push_back(p.m_contact);
        }
        AgentRun run(d, A.body, B.body, 0.1f);
        for (const auto& p : run.collide(A.body, B.body)) {
            all.push_back(p.m_contact);
        }
        EXPECT_FALSE(all.empty());
        for (const hkContactPoint& p : all) {
            EXPECT_TRUE(p.m_position.isOk3());
            EXPECT_TRUE(p.m_separatingNormal.isNormalized3(1e-4f))
                << p.m_separatingNormal.v[0] << " " << p.m_separatingNormal.v[1] << " " << p.m_separatingNormal.v[2];
            EXPECT_TRUE(std::isfinite(p.getDistance()));
            EXPECT_LT(p.getDistance(), 0.0f);
        }
        EXPECT_TRUE(d.penetrates(A.body, B.body));
    }
}
