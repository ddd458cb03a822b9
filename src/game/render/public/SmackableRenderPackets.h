#pragma once
// The packets between a smacked prop's model and its render connection ("SmackableRenderConn") on
// the render side: the open packet naming what to draw, and the service packet the render side
// hands the model every frame, telling whether the prop was seen and how far it is from the
// nearest view, for the model to fill with the mask of the parts to draw. They live in the caller's
// memory for one call and hold native pointers, so they are laid out natively (the comments give
// each field's place in the 32-bit layout).
#include "game/core/UCrc32.h"
#include "game/engine/sim/SimConnection.h"

#include <cstdint>

struct scgBounds;

namespace RenderConn {

constexpr uint32_t SmackableConnectionClass() { return UCrc32::Constant("SmackableRenderConn"); }
constexpr uint32_t SmackableOpenPacketType() { return UCrc32::Constant("Pkt_Smackable_Open"); }
constexpr uint32_t SmackableServicePacketType() { return UCrc32::Constant("Pkt_Smackable_Service"); }

class Pkt_Smackable_Open final : public Sim::Packet {
public:
    void ConnectionClass(uint32_t* key) const override { *key = SmackableConnectionClass(); }
    uint32_t PacketType() const override { return SmackableOpenPacketType(); }
    // The size of the record as the render side knows it.
    uint32_t Size() const override { return 32; }

    uint32_t renderKey = 0;                  // 4: key of the render model
    uint32_t modelHandle = 0;                // 8: the model's body handle
    const scgBounds* collisionModel = nullptr; // 12
    const void* partsRecord = nullptr;       // 16: the render side's record of the prop's parts
    uint32_t partIndex = 0;                  // 20: this model's part in the parts record
    uint32_t groupMask = 0;                  // 24: the prop groups the prop belongs to
    int16_t reserved0 = -1;                  // 28
    int16_t reserved1 = -1;                  // 30
};

class Pkt_Smackable_Service final : public Sim::Packet {
public:
    void ConnectionClass(uint32_t* key) const override { *key = SmackableConnectionClass(); }
    uint32_t PacketType() const override { return SmackableServicePacketType(); }
    uint32_t Size() const override { return sizeof(*this); }

    bool seen = false;          // drawn in one of the last two frames
    float distance = 1.0e8f;    // to the nearest view, at most 1e8
    uint32_t partMask = 0xFFFFFF; // the parts to draw; the model writes it
};

} // namespace RenderConn
