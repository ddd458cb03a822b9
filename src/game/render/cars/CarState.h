#pragma once
// The state of one online car as it travels between peers: position, motion, orientation and the
// driver's controls at a time, with its quantised message body, extrapolation forward in time and
// blending of a displayed state towards it. Axes are the simulation's (y up).
#include "game/render/cars/CarStateQuantiser.h"
#include "game/render/cars/OnlineCarPorts.h"
#include "game/render/cars/PacketBitBuffer.h"

#include <cstdint>

struct CarState {
    // Message flags.
    static constexpr uint8_t kAcceleration = 1;
    static constexpr uint8_t kVelocities = 2;
    static constexpr uint8_t kOrientation = 4;
    static constexpr uint8_t kControls = 8;
    static constexpr uint8_t kFull = 0x20;
    static constexpr uint8_t kNoTime = 0x40;
    static constexpr uint8_t kFullMessage = kAcceleration | kVelocities | kOrientation | kControls | kFull;

    float position[3];
    float steering;
    float velocity[3];
    float control1;
    float acceleration[3];
    float control2;
    float orientation[4]; // x, y, z, w
    float angularVelocity[4];
    float angularAcceleration[4];
    float control3;
    float blendRate;     // 1/s; negative: not chosen yet
    float blendProgress; // 0..1
    float time;
    uint8_t airborne;
    uint8_t upright;
    uint8_t powerRequest;
    uint8_t gear;
    uint8_t messageFlags;
    float receivedPosition[3];
    float receivedTime;
    float receivedOrientation[4];

    CarState() { Reset(); }
    void Reset();

    // The body: time (unless kNoTime), sender index, flags' groups, then the trailing bit is the
    // caller's. Read takes the time from the caller and answers the sender index.
    void Write(PacketBitBuffer& buffer, uint8_t flags, uint32_t senderIndex, CarStateCodec& codec) const;
    uint32_t Read(PacketBitBuffer& buffer, float time, uint8_t flags, const CarStateCodec& codec);

    // Steps the state forward (or back) to time t in steps of at most 1/60 s; the number of steps.
    int ExtrapolateTo(float t);
    // Moves `target` towards this state by the blend's progress after dt; true when complete (the
    // target is then a copy of this state).
    bool BlendToward(CarState& target, float dt);

    // The heading sent for a grounded car: the yaw of the orientation in turns.
    float Heading() const;

    // Fills the state from a vehicle at `time` (controls only when asked).
    void Capture(const IOnlineCarVehicle& vehicle, float time, bool withControls);
    // The ground height near the position (the position's own height when the probe hits nothing).
    float GroundHeight(const IOnlineCarWorld& world) const;
    // Steering, controls and power request to the input; the gear to the transmission.
    void ApplyControls(IOnlineCarVehicle& vehicle) const;
    // Puts the state on the vehicle's body, out of what it would hit when `checkCollisions`.
    void PlaceVehicle(IOnlineCarVehicle& vehicle, bool checkCollisions) const;
    // A remote car's frame: pulls the body towards this state by the car's blend weight, limits its
    // orientation error, applies the driver's overrides and corrections, then the controls.
    void ApplyToVehicle(IOnlineCarVehicle& vehicle, float dt, int raceState, ExtrapolatedCar& car,
                        const IOnlineCarWorld* world = nullptr);
};
