// The ground shadow under a car: its height fade, its strength with the car's attitude, and its
// points fitted onto the ground.
#include "game/render/cars/CarGroundShadow.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace {

CarShadowInput ShadowCar(float height)
{
    CarShadowInput in;
    bIdentityMatrix(&in.matrix);
    in.position = bVector3{10.0f, 20.0f, height};
    in.boundsMin = bVector3{-2.0f, -1.0f, 0.0f};
    in.boundsMax = bVector3{2.0f, 1.0f, 1.4f};
    const bVector3 wheels[4] = {{1.3f, 0.8f, 0.0f}, {1.3f, -0.8f, 0.0f}, {-1.3f, -0.8f, 0.0f}, {-1.3f, 0.8f, 0.0f}};
    std::copy(wheels, wheels + 4, in.wheel);
    return in;
}

TEST(CarGroundShadow, TheShadowFadesOutOverSevenTenthsOfAMetreAndWithTheCarsTilt)
{
    struct Case {
        float height, upZ;
        bool frontEnd;
        float fade;
        uint32_t alpha;
    } cases[] = {
        {0.0f, 1.0f, false, 0.0f, 254},   // resting on the ground: full (130 x 2, clamped)
        {-0.1f, 1.0f, false, 0.0f, 254},
        {0.35f, 1.0f, false, 0.5f, 130},  // half way up: half
        {0.7f, 1.0f, false, 1.0f, 0},     // gone from 0.7 m
        {0.0f, 0.0f, false, 0.0f, 0},     // on its roof in the race: invisible
        {0.0f, 0.0f, true, 0.0f, 254},    // in the showroom: full
    };
    for (const Case& c : cases) {
        CarShadowInput in = ShadowCar(c.height);
        in.matrix.v2.z = c.upZ;
        in.frontEnd = c.frontEnd;
        CarShadow shadow;
        const bool drawn = CarGroundShadow::Build(in, &shadow);
        EXPECT_FLOAT_EQ(shadow.fade, c.fade) << c.height;
        EXPECT_EQ(shadow.alpha, c.alpha) << c.height << " up " << c.upZ;
        EXPECT_EQ(drawn, c.alpha > 0);
        EXPECT_EQ(shadow.colour, c.alpha << 24 | 0x808080u);
    }
    CarShadowInput unknown = ShadowCar(0.0f);
    unknown.boundsKnown = false;
    CarShadow shadow;
    EXPECT_FALSE(CarGroundShadow::Build(unknown, &shadow));
    EXPECT_EQ(shadow.alpha, 0u);
}

TEST(CarGroundShadow, ThePointsCoverAWiderFootprintAndSitOnTheGround)
{
    CarShadowInput in = ShadowCar(0.3f);
    in.groundHeight = 0.1f;
    in.ground = [](const void*, float x, float, float, float* h) {
        // A kerb beyond x = 11 is 25 m down: too far from the car, so the car's ground is used.
        *h = x > 11.0f ? -25.0f : 0.05f;
        return true;
    };
    CarShadow s;
    ASSERT_TRUE(CarGroundShadow::Build(in, &s));
    EXPECT_FLOAT_EQ(s.grid[0].x, 10.0f - 2.22f);
    EXPECT_FLOAT_EQ(s.grid[0].y, 20.0f - 1.12f);
    EXPECT_FLOAT_EQ(s.grid[0].z, 0.07f);
    EXPECT_FLOAT_EQ(s.grid[15].x, 10.0f + 2.22f);
    EXPECT_FLOAT_EQ(s.grid[15].z, 0.12f) << "no near ground: the car's ground height";
    // The front left wheel's quad: 2.4 R long, 1.6 W wide, moved in by W + 0.078.
    const float W = 0.225f, R = 0.32f;
    EXPECT_FLOAT_EQ(s.wheelQuad[0][0].x, 10.0f + 1.3f - 2.4f * R);
    EXPECT_FLOAT_EQ(s.wheelQuad[0][0].y, 20.0f + 0.8f - (W + 0.078f) - 1.6f * W);
    EXPECT_FLOAT_EQ(s.wheelQuad[0][0].z, 0.05f + 0.022f);
    // The right side moves out the other way.
    EXPECT_FLOAT_EQ(s.wheelQuad[1][2].y, 20.0f - 0.8f + (W + 0.078f) + 1.6f * W);
    // A steered front wheel turns its quad; the rear ones stay straight.
    in.steering[0] = 1.5707964f;
    ASSERT_TRUE(CarGroundShadow::Build(in, &s));
    EXPECT_NEAR(s.wheelQuad[0][0].x, 10.0f + 1.3f + 1.6f * W, 1e-5f);
    EXPECT_FLOAT_EQ(s.wheelQuad[3][0].x, 10.0f - 1.3f - 2.4f * R);
}

} // namespace
