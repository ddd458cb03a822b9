#pragma once
// The packets between a vehicle's sound behaviour and its car sound connection on the sound side:
// the open packet that tells the sound side what kind of car sound to build, and the service
// packet the sound side hands the vehicle to fill with its engine, gearbox, driver, chassis, wheel
// and damage state. Both live in the caller's memory for one call; they hold native pointers, so
// they are laid out natively (the comments give each field's place in the 32-bit layout).
#include "game/core/UCrc32.h"
#include "game/engine/sim/SimConnection.h"

#include <cstdint>

namespace Attrib {
class Collection;
}

namespace SoundConn {

// Name keys of the connection class and the packets.
constexpr uint32_t CarConnectionClass() { return UCrc32::Constant("CarSoundConn"); }
constexpr uint32_t CarOpenPacketType() { return UCrc32::Constant("Pkt_Car_Open"); }
constexpr uint32_t CarServicePacketType() { return UCrc32::Constant("Pkt_Car_Service"); }

// Sound kinds of the open packet.
enum CarSoundKind : int32_t {
    kSoundHuman = 0,
    kSoundRacer = 1,
    kSoundCop = 2,
    kSoundTraffic = 3,
    kSoundTractor = 5,
    kSoundTrailer = 6,
    kSoundHelicopter = 7,
};

class Pkt_Car_Open final : public Sim::Packet {
public:
    void ConnectionClass(uint32_t* key) const override { *key = CarConnectionClass(); }
    uint32_t PacketType() const override { return CarOpenPacketType(); }
    uint32_t Size() const override { return sizeof(*this); }

    const Attrib::Collection* attributes = nullptr; // 4: the vehicle's attribute collection
    uint32_t worldId = 0;                           // 8
    int32_t soundKind = 0;                          // 12
    uint8_t flag1 = 0;                              // 16: vehicle flag bit 1
    uint8_t flag11 = 0;                             // 17: vehicle flag bit 11
    uint32_t handle = 0;                            // 20: the vehicle's simable handle
};

// Per wheel, entries 0..3: chassis wheels 0 and 1 in entries 0 and 1, wheel 2 in entry 3 and
// wheel 3 in entry 2.
class Pkt_Car_Service final : public Sim::Packet {
public:
    void ConnectionClass(uint32_t* key) const override { *key = CarConnectionClass(); }
    uint32_t PacketType() const override { return CarServicePacketType(); }
    uint32_t Size() const override { return sizeof(*this); }

    // The entry of a chassis wheel.
    static constexpr int EntryOf(int wheel) { return wheel == 2 ? 3 : wheel == 3 ? 2 : wheel; }

    float engineSpeed = 0.0f;     // 4: normalised 0..1
    float throttle = 0.0f;        // 8
    float brake = 0.0f;           // 12
    float handBrake = 0.0f;       // 16
    float steering = 0.0f;        // 20
    int32_t gear = 0;             // 24
    float slipAngle = 0.0f;       // 28: radians
    const Attrib::Collection* surface[4] = {}; // 32 + 16e: each wheel's surface
    float rangeFactor = 1.0f;     // 96: set by the sound side, read by the fill
    struct WheelSlip {
        float slipSpeed;
        float lateralSpeed;       // negated
    } wheelSlip[4] = {};          // 100 + 8e
    float wheelLoad[4] = {};      // 132 + 4e
    float wheelSlipRatio[4] = {}; // 148 + 4e
    float wheelSlipAngle[4] = {}; // 164 + 4e: radians
    float wheelAngularVelocity[4] = {}; // 180 + 4e
    float wheelCompression[4] = {};     // 196 + 4e
    uint8_t wheelOnGround[4] = {};      // 212 + e
    float wheelTorqueRatio[4] = {};     // 216 + 4e
    uint8_t wheelDriven[4] = {};        // 232 + e
    uint8_t wheelsLocked = 0;           // 236
    uint8_t tractionLimited = 0;        // 237
    uint8_t stabilityActive = 0;        // 238
    int32_t engineFailure = 0;          // 240: 1 blown, 2 sputtering
    float tractionUse = 0.0f;           // 244
    uint8_t nitrousBurning = 0;         // 248
    float nitrousLevel = 0.0f;          // 252
    float clutchEngagement = 0.0f;      // 256
    float clutchTimer = 0.0f;           // 260
    float shiftDuration = 0.0f;         // 264
    uint8_t tireFlags[4] = {};          // 268 + e: bit 0 punctured, 1 blown, 2 wheel damaged
    int32_t control = 0;                // 272: 1 human, 2 AI, 3 cinematic, 4 remote
    int32_t soundKind = 0;              // 276
    int32_t clutchState = 0;            // 308
    float manualClutchSlip = 0.0f;      // 312
    float health = 0.0f;                // 324
    uint8_t copLights = 0;              // 328: bit 0 on, bit 1 broken
    uint8_t patrol = 0;                 // 329
    uint8_t aiFlag = 0;                 // 330
};

} // namespace SoundConn
