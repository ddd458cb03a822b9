/*
 * Turns the connection and packet names into keys, hashing each name on the first call and
 * returning the stored key afterwards.
 */
#include "game/physics/WorldBodyPackets.h"

#include "game/core/UCrc32.h"

namespace WorldConn {

uint32_t BodyConnectionClass()
{
    static const uint32_t sKey = UCrc32::HashString("WorldBodyConn");
    return sKey;
}

uint32_t BodyOpenPacketType()
{
    static const uint32_t sKey = UCrc32::HashString("Pkt_Body_Open");
    return sKey;
}

uint32_t BodyServicePacketType()
{
    static const uint32_t sKey = UCrc32::HashString("Pkt_Body_Service");
    return sKey;
}

} // namespace WorldConn
