#pragma once
// The drawn wheels of a car: each frame the four wheel matrices in car space (x forward, y left,
// z up) from the service packet's wheel values: spin about the axle, the front wheels turned by
// the smoothed steering angle, the height from the suspension, and a deflated tyre sitting lower
// with the body dropping and leaning toward it. Also the tyre surface effects' speed rule for the
// slide effect.
#include "game/core/math/bMatrix.h"
#include "game/core/math/bVector.h"

#include <cstdint>

namespace RenderConn {
class Pkt_Car_Service;
}

struct CarWheelState {
    float spin[4] = {};
    float height[4] = {};
    bMatrix4 wheel[4] = {};
    // Body motion from deflated tyres (radians and metres).
    float blownRoll = 0.0f, blownPitch = 0.0f, blownLift = 0.0f;
};

namespace CarWheels {

constexpr float kPunctureDrop = 0.045f;
constexpr float kPunctureBodyDrop = 0.01125f;
// Above this car speed (m/s) the slide effect's value is 0.
constexpr float kSlideSpeedLimit = 22.351364f;

// Rest positions of the four wheels in car space: front left, front right, rear right, rear left.
extern const bVector3 kDefaultRestPositions[4];

// One frame of the wheels. `near` is the level-of-detail test: only near cars show deflated tyres.
// `steering` are the two front wheels' angles in radians.
void Step(CarWheelState* state, const RenderConn::Pkt_Car_Service& packet, const float radius[4],
          const bVector3 rest[4], float spokeAngle, const float steering[2], bool nearView, float dt);

// The slide effect's value: the slide value, or 0 above the speed limit.
float SlideValue(float slide, float carSpeed);

} // namespace CarWheels
