#include "game/render/cars/CarWheels.h"

#include "game/render/public/CarRenderPackets.h"

#include <cmath>

namespace {

constexpr float kTwoPi = 6.2831855f;

// Rotation about the car's sideways axis (y) by a, then about the vertical (z) by b, then the
// translation.
void WheelMatrix(bMatrix4* m, float spin, float steer, const bVector3& at)
{
    const float cs = std::cos(spin), ss = std::sin(spin);
    const float cz = std::cos(steer), sz = std::sin(steer);
    // Spin about y: rows (cs, 0, -ss), (0, 1, 0), (ss, 0, cs); then turn about z.
    const bVector3 r0{cs, 0.0f, -ss}, r1{0.0f, 1.0f, 0.0f}, r2{ss, 0.0f, cs};
    auto turn = [&](const bVector3& r) {
        return bVector4{r.x * cz - r.y * sz, r.x * sz + r.y * cz, r.z, 0.0f};
    };
    m->v0 = turn(r0);
    m->v1 = turn(r1);
    m->v2 = turn(r2);
    m->v3 = bVector4{at.x, at.y, at.z, 1.0f};
}

} // namespace

const bVector3 CarWheels::kDefaultRestPositions[4] = {
    {1.3f, 0.8f, 0.0f}, {1.3f, -0.8f, 0.0f}, {-1.3f, -0.8f, 0.0f}, {-1.3f, 0.8f, 0.0f}};

void CarWheels::Step(CarWheelState* s, const RenderConn::Pkt_Car_Service& p, const float radius[4],
                     const bVector3 rest[4], float spokeAngle, const float steering[2], bool nearView, float dt)
{
    s->blownRoll = s->blownPitch = s->blownLift = 0.0f;
    for (int w = 0; w < 4; ++w) {
        const float r = radius[w] > 0.0f ? radius[w] : 0.32f;
        float step = p.wheelSpeed[w] / r * dt;
        // A wheel turning by nearly a whole number of spokes per frame would look frozen.
        if (spokeAngle > 0.0f && std::fabs(step) > spokeAngle) {
            const float spokes = step / spokeAngle;
            if (std::fabs((spokes - std::floor(spokes)) * spokeAngle) < 0.02f)
                step -= 0.03f;
        }
        s->spin[w] = std::fmod(s->spin[w] + step, kTwoPi);
        float h = p.wheelHeight[w];
        if (nearView && ((p.blownTires >> w) & 1u) != 0) {
            h -= kPunctureDrop;
            const float ay = std::atan2(kPunctureDrop, std::fabs(rest[w].y)) * 0.5f;
            const float ax = std::atan2(kPunctureDrop, std::fabs(rest[w].x)) * 0.5f;
            s->blownRoll += rest[w].y >= 0.0f ? -ay : ay;
            s->blownPitch += rest[w].x >= 0.0f ? ax : -ax;
            s->blownLift -= kPunctureBodyDrop;
        }
        s->height[w] = h;
        const float steer = w < 2 ? steering[w] : 0.0f;
        WheelMatrix(&s->wheel[w], s->spin[w], steer, bVector3{rest[w].x, rest[w].y, rest[w].z + h});
    }
}

float CarWheels::SlideValue(float slide, float carSpeed) { return carSpeed > kSlideSpeedLimit ? 0.0f : slide; }
