#pragma once
// The packets between a vehicle's drawing behaviour and its render connection on the render side:
// the open packets that tell the render side which car or helicopter to draw and how, and the
// service packets the render side hands the vehicle every frame to fill with lights, damage,
// wheels and markers. They live in the caller's memory for one call and hold native pointers, so
// they are laid out natively (the comments give each field's place in the 32-bit layout).
#include "game/core/UCrc32.h"
#include "game/engine/sim/SimConnection.h"

#include <cstdint>

namespace Attrib {
class Collection;
}
struct CarCustomisation;
class IAttachmentSystem;

namespace RenderConn {

constexpr uint32_t CarConnectionClass() { return UCrc32::Constant("CarRenderConn"); }
constexpr uint32_t HeliConnectionClass() { return UCrc32::Constant("HeliRenderConn"); }
constexpr uint32_t CarOpenPacketType() { return UCrc32::Constant("Pkt_Car_Open"); }
constexpr uint32_t CarServicePacketType() { return UCrc32::Constant("Pkt_Car_Service"); }
constexpr uint32_t HeliOpenPacketType() { return UCrc32::Constant("Pkt_Heli_Open"); }
constexpr uint32_t HeliServicePacketType() { return UCrc32::Constant("Pkt_Heli_Service"); }

// Draw kinds of the car open packet.
enum DrawKind : uint32_t {
    kDrawHuman = 0,
    kDrawRemote = 1,
    kDrawRacer = 2,
    kDrawCop = 3,
    kDrawTraffic = 4,
    kDrawNIS = 6,
    kDrawGhost = 7,
};

class Pkt_Car_Open final : public Sim::Packet {
public:
    void ConnectionClass(uint32_t* key) const override { *key = CarConnectionClass(); }
    uint32_t PacketType() const override { return CarOpenPacketType(); }
    uint32_t Size() const override { return sizeof(*this); }

    uint32_t modelKey = 0;                         // 4: string hash of the vehicle's model name
    uint32_t worldId = 0;                          // 8
    uint32_t drawKind = 0;                         // 12
    const CarCustomisation* customisation = nullptr; // 16
    uint32_t collectionKey = 0;                    // 20: the vehicle attributes' collection
    uint8_t flag1 = 0;                             // 24: vehicle flag bit 1
    uint8_t flag11 = 0;                            // 25: vehicle flag bit 11
    IAttachmentSystem* damageSystem = nullptr;     // 28: the deformable body, or null
    uint8_t budgetExempt = 0;                      // 32: vehicle flag bit 9
    uint8_t debugBox = 0;                          // 1: draw the car as its physics box
};

class Pkt_Heli_Open final : public Sim::Packet {
public:
    void ConnectionClass(uint32_t* key) const override { *key = HeliConnectionClass(); }
    uint32_t PacketType() const override { return HeliOpenPacketType(); }
    uint32_t Size() const override { return sizeof(*this); }

    uint32_t modelKey = 0; // 4
    uint32_t worldId = 0;  // 8
    uint8_t flag1 = 0;     // 12
};

// Wheel entries 0..3: chassis wheels 0 and 1 in entries 0 and 1, wheel 2 in entry 3 and wheel 3 in
// entry 2.
class Pkt_Car_Service final : public Sim::Packet {
public:
    static constexpr int kMaxHiddenParts = 64;

    void ConnectionClass(uint32_t* key) const override { *key = CarConnectionClass(); }
    uint32_t PacketType() const override { return CarServicePacketType(); }
    uint32_t Size() const override { return sizeof(*this); }

    static constexpr int EntryOf(int wheel) { return wheel == 2 ? 3 : wheel == 3 ? 2 : wheel; }
    // A part the model hides; false when the packet holds no more.
    bool AddHiddenPart(uint32_t key)
    {
        if (hiddenPartCount >= kMaxHiddenParts)
            return false;
        hiddenParts[hiddenPartCount++] = key;
        return true;
    }

    float wheelHeight[4] = {};         // 4 + 4e: compression - ride height + radius
    float wheelSpeed[4] = {};          // 20 + 4e: radius x angular velocity
    float wheelLoad[4] = {};           // 36 + 4e
    float wheelLateral[4] = {};        // 52 + 4e
    float wheelSlipExcess[4] = {};     // 68 + 4e
    float wheelGroundSlip[4] = {};     // 84 + 4e
    float frontSteer[2] = {};          // 100 + 4e: radians, negated
    const Attrib::Collection* surface[4] = {}; // 108 + 16e
    int32_t surfaceMode = 0;           // 172: the tyre effects' row choice (1: row 4, 2: row 3)
    int32_t effectsSuppressed = 0;     // 176: 1 turns off the car's tyre smoke, dust and sparks
    uint32_t wheelsOnGround = 0;       // 180: bit e
    uint32_t zoneLevels = 0;           // 184
    float markerFraction = 0.0f;       // 188
    float markerValue = 0.0f;          // 192
    uint32_t markerColour = 0;         // 196
    uint32_t markerKey = 0;            // 200
    uint32_t arrowColour = 0;          // 204
    uint32_t lightsOn = 0;             // 224
    uint32_t lightsBroken = 0;         // 228
    uint32_t lightsDamaged = 0;        // 232
    uint32_t windowsBroken = 0;        // 236
    uint32_t windowsDamaged = 0;       // 240
    uint8_t reportedByte = 0;          // 244: written by the render side
    uint8_t speedBreaker = 0;          // 245
    float reserved248 = 0.0f;          // 248
    float reportedFloat = 0.0f;        // 252: written by the render side
    uint8_t noCollide = 0;             // 256
    uint8_t nitrousBurning = 0;        // 257
    uint8_t engineBlown = 0;           // 258
    uint8_t noTyreEffects = 0;         // 259: non-zero turns off the tyre smoke, dust and sparks
    int32_t requestedGear = 0;         // 260
    int32_t gear = 0;                  // 264
    float powerFraction = 0.0f;        // 268
    float revFraction = 0.0f;          // 272
    float tuningValue[2] = {};         // 276, 280
    float wheelspinRumble = 0.0f;      // 284
    uint32_t blownTires = 0;           // 288: bit e
    float damageValue = 0.0f;          // 296: the engine damage (0..1) the damage system reports
    float pitchPulse = 0.0f;           // 300
    float rollPulse = 0.0f;            // 304
    float rollShake = 0.0f;            // 308
    int32_t onlineMarker[2] = {};      // 312, 316
    float onlineMarkerValues[3] = {};  // 320, 324, 328
    const void* onlineRecord = nullptr;         // 332
    IAttachmentSystem* damageSystem = nullptr;  // 336
    // The overlays: the icon type (1..5; 0 none), its size, height and spin rate, and the driver's
    // name (null while the simulation side has none; the connection keeps the first it is given).
    int32_t iconType = 0;
    float iconSize = 0.0f, iconHeight = 0.0f, iconSpin = 0.0f;
    const char* driverName = nullptr;
    // Hidden parts named by a key that is no car slot's (a cinematic's hide, say): the render side
    // finds the slots whose installed part has the key.
    uint32_t hiddenParts[kMaxHiddenParts] = {}; // the render items of hidden parts, in key order
    int hiddenPartCount = 0;
    // The detached-part mask: bit s (slots 1..102) set while the part of car slot s has come off
    // the car (MarkDetachedPart sets it from the slot's name key); the render side hides that
    // slot's models while the bit is set.
    uint32_t detachedParts[4] = {};
    // Set by a race car's drawing: a healthy engine of a racing car runs the car's third engine
    // effect.
    uint8_t raceFlag = 0;
};

// Sets the detached-part bit of the car slot whose name key is `slotKey`; false (nothing set) for a
// key that is no slot's, or a slot outside 1..102.
bool MarkDetachedPart(Pkt_Car_Service& packet, uint32_t slotKey);

class Pkt_Heli_Service final : public Sim::Packet {
public:
    void ConnectionClass(uint32_t* key) const override { *key = HeliConnectionClass(); }
    uint32_t PacketType() const override { return HeliServicePacketType(); }
    uint32_t Size() const override { return sizeof(*this); }

    uint8_t reportedByte = 0;   // 4
    float reportedFloat = 0.0f; // 8
    float aiValue[2] = {};      // 12, 16
};

} // namespace RenderConn
