#include "game/render/cars/CarGroundShadow.h"

#include <algorithm>
#include <cmath>

namespace {

bVector3 ToWorld(const CarShadowInput& in, float x, float y, float z)
{
    const bMatrix4& m = in.matrix;
    return bVector3{in.position.x + x * m.v0.x + y * m.v1.x + z * m.v2.x,
                    in.position.y + x * m.v0.y + y * m.v1.y + z * m.v2.y,
                    in.position.z + x * m.v0.z + y * m.v1.z + z * m.v2.z};
}

// Puts a point on the ground (raised by `lift`); a point without ground, or with ground 20 m or
// more from the car, sits at the car's ground height instead.
void FitToGround(const CarShadowInput& in, bVector3* p, float lift, float frontEndLift)
{
    if (in.frontEnd) {
        p->z = in.groundHeight + in.groundOffset + frontEndLift;
        return;
    }
    float h = 0.0f;
    if (in.ground != nullptr && in.ground(in.groundContext, p->x, p->y, in.position.z, &h) && std::fabs(in.position.z - h) < 20.0f)
        p->z = h + lift;
    else
        p->z = in.groundHeight + lift;
}

} // namespace

float CarGroundShadow::HeightFade(float h)
{
    if (h <= 0.0f)
        return 0.0f;
    return h < kFadeHeight ? h / kFadeHeight : 1.0f;
}

bool CarGroundShadow::Build(const CarShadowInput& in, CarShadow* out)
{
    *out = CarShadow{};
    if (!in.boundsKnown)
        return false;
    const float f = HeightFade(in.position.z - in.groundHeight);
    out->fade = f;
    // The grid over the footprint, in thirds.
    const float x0 = 1.11f * in.boundsMin.x, x1 = 1.11f * in.boundsMax.x;
    const float y0 = 1.12f * in.boundsMin.y, y1 = 1.12f * in.boundsMax.y;
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j) {
            bVector3& p = out->grid[i * 4 + j];
            p = ToWorld(in, x0 + (x1 - x0) * float(i) / 3.0f, y0 + (y1 - y0) * float(j) / 3.0f, 0.0f);
            FitToGround(in, &p, 0.02f, 0.0f);
        }
    // A quad under each wheel, moved out by the tyre's width; the front ones turned with the
    // steering.
    const float W = in.rearWheelWidth, R = in.rearWheelRadius;
    const float corners[4][2] = {{-2.4f * R, -1.6f * W}, {2.4f * R, -1.6f * W}, {2.4f * R, 1.6f * W}, {-2.4f * R, 1.6f * W}};
    for (int w = 0; w < 4; ++w) {
        const float side = (w == 0 || w == 3) ? -(W + 0.078f) : (W + 0.078f);
        const float angle = w < 2 ? in.steering[w] : 0.0f;
        const float c = std::cos(angle), s = std::sin(angle);
        for (int k = 0; k < 4; ++k) {
            const float qx = corners[k][0] * c - corners[k][1] * s;
            const float qy = corners[k][0] * s + corners[k][1] * c;
            bVector3& p = out->wheelQuad[w][k];
            p = ToWorld(in, in.wheel[w].x + qx, in.wheel[w].y + side + qy, in.wheel[w].z);
            FitToGround(in, &p, 0.022f, 0.007f);
        }
    }
    const float floor = in.frontEnd ? 255.0f : 0.0f, base = in.frontEnd ? 255.0f : 130.0f;
    const float alpha = ((base - floor) * std::fabs(in.matrix.v2.z) * (1.0f - f) + floor) * 2.0f * in.opacity;
    out->alpha = uint32_t(std::clamp(alpha, 0.0f, 254.0f));
    out->colour = out->alpha << 24 | 0x808080u;
    return out->alpha > 0;
}
