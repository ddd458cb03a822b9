#pragma once
// Raw ICMP sockets need a privilege most machines do not grant, so the ping path can run against
// an in-process stand-in instead: while one is installed, raw sockets open without a system
// socket, what they send (IP header included) goes to the stand-in, and the stand-in answers by
// delivering whole IP packets (header included) to the socket when it chooses.
#include <cstdint>

namespace host {

// Hands a packet to the socket it was sent from; `source` (host order) becomes its sender.
using IcmpDeliver = void (*)(void* socket, const uint8_t* packet, int length, uint32_t source);

class IcmpStandIn {
public:
    virtual ~IcmpStandIn() = default;
    // A packet sent to `destination` (host order); `deliver(socket, ...)` answers it, now or later
    // (never after the socket was closed).
    virtual void Send(const uint8_t* packet, int length, uint32_t destination, IcmpDeliver deliver, void* socket) = 0;
};

// Installs the stand-in (null: raw sockets are system sockets again).
void SetIcmpStandIn(IcmpStandIn* standIn);
IcmpStandIn* GetIcmpStandIn();

} // namespace host
