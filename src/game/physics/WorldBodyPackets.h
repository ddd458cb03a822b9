#pragma once
// The world's body connection: a physics object opens it with its pose once it has a rigid body,
// and the world side asks it for the current pose through the body service packet.
#include "game/core/math/bMatrix.h"
#include "game/engine/sim/SimConnection.h"

#include <cstdint>

namespace WorldConn {

// Name keys of the connection class and the packets.
uint32_t BodyConnectionClass(); // "WorldBodyConn"
uint32_t BodyOpenPacketType();  // "Pkt_Body_Open"
uint32_t BodyServicePacketType(); // "Pkt_Body_Service"

class Pkt_Body_Open final : public Sim::Packet {
public:
    Pkt_Body_Open(const bMatrix4& matrix, uint32_t worldId) : fMatrix(matrix), fWorldId(worldId) {}
    void ConnectionClass(uint32_t* key) const override { *key = BodyConnectionClass(); }
    uint32_t PacketType() const override { return BodyOpenPacketType(); }
    uint32_t Size() const override { return sizeof(*this); }

    // Rows 0-2 the orientation rows with 0 as their fourth element, row 3 the position.
    bMatrix4 fMatrix;
    uint32_t fWorldId;
};

class Pkt_Body_Service final : public Sim::Packet {
public:
    void ConnectionClass(uint32_t* key) const override { *key = BodyConnectionClass(); }
    uint32_t PacketType() const override { return BodyServicePacketType(); }
    uint32_t Size() const override { return sizeof(*this); }

    bMatrix4 fMatrix{};    // orientation rows (fourth element 0), position
    bVector3 fLinearVelocity{};
};

} // namespace WorldConn
