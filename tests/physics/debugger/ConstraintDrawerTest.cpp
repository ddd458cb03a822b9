/*
 * Draws constraints and arrows into a RecordingHandler and checks the recorded lines and shapes by
 * count, colour, tag and end points. Each constraint test takes two bodies from CdBodies, sets up
 * constraint data on them, wraps both in an instance and passes that to the drawer. The counts
 * rest on the order and colours in which the drawer emits its parts, so a change to either shows
 * up here. The arrow test needs no bodies and drives the primitive drawer directly.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "physics/base/math/hkQuaternion.h"
#include "physics/debugger/DebuggerTestSupport.h"
#include "physics/debugger/hkpConstraintDrawer.h"
#include "physics/debugger/hkpPrimitiveDrawer.h"
#include "physics/dynamics/DynamicsTestSupport.h"
#include "physics/dynamics/constraint/bilateral/hkpBallAndSocketConstraintData.h"
#include "physics/dynamics/constraint/bilateral/hkpLimitedHingeConstraintData.h"
#include "physics/dynamics/constraint/bilateral/hkpPrismaticConstraintData.h"
#include "physics/dynamics/constraint/bilateral/hkpPulleyConstraintData.h"
#include "physics/dynamics/constraint/hkpConstraintInstance.h"

namespace {

// Two unit cubes with centres at x = 0 and x = 2, so (1, 0, 0) lies midway between them. The
// struct holds the creation reference of both bodies. Its destructor body gives them up before the
// members go, so the shape and env are still there when the bodies are released.
struct CdBodies {
    dynamics_test::Env env;
    hkpBoxShape box{hkVector4(0.5f, 0.5f, 0.5f), 0.0f};
    hkpRigidBody* a;
    hkpRigidBody* b;
    CdBodies()
    {
        hkpRigidBodyCinfo info;
        info.m_shape = &box;
        info.m_position = hkVector4(0, 0, 0);
        a = hkCreateObject<hkpRigidBody>(info);
        info.m_position = hkVector4(2, 0, 0);
        b = hkCreateObject<hkpRigidBody>(info);
    }
    ~CdBodies()
    {
        a->removeReference();
        b->removeReference();
    }
};

bool cdNear(const hkVector4& p, float x, float y, float z)
{
    return std::fabs(p.v[0] - x) < 1e-4f && std::fabs(p.v[1] - y) < 1e-4f && std::fabs(p.v[2] - z) < 1e-4f;
}

TEST(ConstraintDrawer, PrismaticWithoutLimitsDrawsTenLongAxisCentredOnPivotB)
{
    CdBodies bodies;
    auto* data = hkCreateObject<hkpPrismaticConstraintData>();
    // The pivot is the midpoint between the bodies and the axis is world y, which puts the
    // expected line on x = 1.
    data->setInWorldSpace(bodies.a->getTransform(), bodies.b->getTransform(), hkVector4(1, 0, 0),
                          hkVector4(0, 1, 0));
    hkpConstraintInstance instance(bodies.a, bodies.b, data);
    debugger_test::RecordingHandler handler;
    hkpConstraintDrawer drawer;
    drawer.drawConstraint(&instance, &handler, 7);
    const auto axis = handler.linesOf(hkpConstraintDrawer::AXIS_BLUE);
    ASSERT_EQ(axis.size(), 1u);
    // Ten units centred on the pivot run from y = -5 to y = 5.
    EXPECT_NEAR(axis[0].length(), 10.0f, 1e-4f);
    EXPECT_TRUE(cdNear(axis[0].a, 1, -5, 0));
    EXPECT_TRUE(cdNear(axis[0].b, 1, 5, 0));
    for (const debugger_test::Line& l : handler.lines) {
        // The tag passed to drawConstraint has to reach each line, whichever part of the drawing
        // emitted it.
        EXPECT_EQ(l.tag, 7);
    }
    data->removeReference();
}

TEST(ConstraintDrawer, BallAndSocketWithCoincidentPivotsDrawsAZeroLine)
{
    CdBodies bodies;
    auto* data = hkCreateObject<hkpBallAndSocketConstraintData>();
    data->setInWorldSpace(bodies.a->getTransform(), bodies.b->getTransform(), hkVector4(1, 0, 0));
    hkpConstraintInstance instance(bodies.a, bodies.b, data);
    debugger_test::RecordingHandler handler;
    hkpConstraintDrawer drawer;
    drawer.drawConstraint(&instance, &handler, 1);
    // Pivots: three lines each; frames: six arrows of three lines; then the pivot line.
    ASSERT_EQ(handler.lines.size(), 6u + 18u + 1u);
    // The pivot line comes last, so back() finds it. It is emitted even though both pivots meet at
    // (1, 0, 0) and its length is 0.
    EXPECT_EQ(handler.lines.back().color, 0xFFFF0000u);
    EXPECT_NEAR(handler.lines.back().length(), 0.0f, 1e-5f);
    data->removeReference();
}

TEST(ConstraintDrawer, LimitedHingeWithDisabledLimitHasNoArcButItsYellowLines)
{
    CdBodies bodies;
    auto* data = hkCreateObject<hkpLimitedHingeConstraintData>();
    data->setInWorldSpace(bodies.a->getTransform(), bodies.b->getTransform(), hkVector4(1, 0, 0),
                          hkVector4(0, 0, 1));
    // Both passes share one data object and change just the flag in its atom. Handler, drawer and
    // instance are new each time, so counts do not add up across passes.
    for (int enabled : {1, 0}) {
        data->m_atoms.m_angLimit.m_isEnabled = uint8_t(enabled);
        hkpConstraintInstance instance(bodies.a, bodies.b, data);
        debugger_test::RecordingHandler handler;
        hkpConstraintDrawer drawer;
        drawer.drawConstraint(&instance, &handler, 1);
        // The arc arrives as a displayed shape, not as lines, so it is counted in shown.
        EXPECT_EQ(handler.shown.size(), enabled ? 1u : 0u);
        if (enabled) {
            ASSERT_EQ(handler.shown[0].types.size(), 1u);
            EXPECT_EQ(handler.shown[0].types[0], int(HK_DISPLAY_SEMICIRCLE));
            EXPECT_EQ(handler.shown[0].color, 0xFFFFFFFFu);
        }
        // Two yellow limit lines plus B's first frame arrow (three lines).
        EXPECT_EQ(handler.linesOf(0xFFFFFF00).size(), 5u);
    }
    data->removeReference();
}

TEST(ConstraintDrawer, PulleyLeverageSetsTheRopeCountOnB)
{
    CdBodies bodies;
    for (float leverage : {0.5f, 3.0f}) {
        auto* data = hkCreateObject<hkpPulleyConstraintData>();
        data->setInBodySpace(hkVector4(0, 0, 0), hkVector4(0, 0, 0), hkVector4(0, 5, 0), hkVector4(2, 5, 0),
                             leverage);
        data->m_atoms.m_pulley.m_leverageOnBodyB = leverage;
        hkpConstraintInstance instance(bodies.a, bodies.b, data);
        debugger_test::RecordingHandler handler;
        hkpConstraintDrawer drawer;
        drawer.drawConstraint(&instance, &handler, 1);
        // White: B's pivot (3 lines), A's rope, then B's ropes.
        const auto white = handler.linesOf(0xFFFFFFFF);
        // Taking off the three pivot lines and A's single rope leaves B's ropes: 5 white lines
        // give 1 for leverage 0.5, and 7 give 3 for leverage 3.
        const size_t ropes = white.size() - 3 - 1;
        // A leverage below 1 still draws one rope rather than none.
        ASSERT_EQ(ropes, leverage < 1.0f ? 1u : 3u);
        if (ropes == 3) {
            // B's ropes are the last three white lines. They start side by side along x, 0.07
            // apart, with the middle one at B's centre, x = 2.
            EXPECT_TRUE(cdNear(white[white.size() - 3].a, 2 - 0.07f, 0, 0));
            EXPECT_TRUE(cdNear(white[white.size() - 2].a, 2, 0, 0));
            EXPECT_TRUE(cdNear(white[white.size() - 1].a, 2 + 0.07f, 0, 0));
        }
        data->removeReference();
    }
}

TEST(PrimitiveDrawer, ArrowHeadLinesTurn45DegreesEitherWay)
{
    debugger_test::RecordingHandler handler;
    hkpPrimitiveDrawer drawer;
    drawer.setDisplayHandler(&handler);
    drawer.displayArrow(hkVector4(0, 0, 0), hkVector4(1, 0, 0), hkVector4(0, 0, 1), 0xFF00FF00, 1.0f, 3);
    ASSERT_EQ(handler.lines.size(), 3u);
    EXPECT_TRUE(cdNear(handler.lines[0].b, 1, 0, 0));
    // A head line is 0.333 long and turned 45 degrees, so it goes back and sideways by the same
    // amount, about 0.2355. Its ends are then near (0.7645, -0.2355, 0) and (0.7645, 0.2355, 0),
    // in the plane perpendicular to the third argument.
    const float c = 0.333f * std::sqrt(0.5f);
    EXPECT_TRUE(cdNear(handler.lines[1].b, 1 - c, -c, 0));
    EXPECT_TRUE(cdNear(handler.lines[2].b, 1 - c, c, 0));
}

} // namespace
