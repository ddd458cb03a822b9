#pragma once
// The packets between a piece that came off a car and its render connection
// ("VehicleFragmentConn") on the render side: the open packet naming the piece, and the service
// packet through which the render side reports whether it drew the piece. They are laid out
// natively (the comments give each field's place in the 32-bit layout).
#include "game/core/UCrc32.h"
#include "game/engine/sim/SimConnection.h"

#include <cstdint>

namespace RenderConn {

constexpr uint32_t VehicleFragmentConnectionClass() { return UCrc32::Constant("VehicleFragmentConn"); }
constexpr uint32_t VehicleFragmentOpenPacketType() { return UCrc32::Constant("Pkt_VehicleFragment_Open"); }
constexpr uint32_t VehicleFragmentServicePacketType() { return UCrc32::Constant("Pkt_VehicleFragment_Service"); }

class Pkt_VehicleFragment_Open final : public Sim::Packet {
public:
    void ConnectionClass(uint32_t* key) const override { *key = VehicleFragmentConnectionClass(); }
    uint32_t PacketType() const override { return VehicleFragmentOpenPacketType(); }
    // The size of the record as the render side knows it.
    uint32_t Size() const override { return 20; }

    uint32_t sourceWorldId = 0; // 4: world id of the vehicle the piece came from
    uint32_t modelHandle = 0;   // 8: the piece's model handle
    uint32_t flags = 0;         // 12: the piece's flags word with bit 26 set
    uint32_t partKey = 0;       // 16: the key of the part record
};

// Filled by the render side each frame: whether the piece was on screen, and its word.
class Pkt_VehicleFragment_Service final : public Sim::Packet {
public:
    void ConnectionClass(uint32_t* key) const override { *key = VehicleFragmentConnectionClass(); }
    uint32_t PacketType() const override { return VehicleFragmentServicePacketType(); }
    uint32_t Size() const override { return sizeof(*this); }

    uint8_t onScreen = 0;
    uint32_t word = 0;
};

} // namespace RenderConn
