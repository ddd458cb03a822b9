#pragma once
// A datagram socket whose arrivals wait, with their senders, in a ring of fixed-size slots until
// the owner takes them (the port mapper's discovery replies). A ring of N slots holds at most
// N - 1 datagrams; further ones stay in the socket until a slot is taken.
#include <cstdint>

#include "packages/net/NetUtil.h"

struct ProtoUdpRef;

// Null when the record or its ring cannot be allocated.
ProtoUdpRef* ProtoUdpCreate(int maximumSize, int slotCount);
void ProtoUdpDestroy(ProtoUdpRef* ref);
// Opens a new datagram socket bound to 0.0.0.0:port (an existing one is closed): the bind result,
// or -1 when no socket opens.
int ProtoUdpBind(ProtoUdpRef* ref, int port);
// -1 without a socket; else the socket layer's send result.
int ProtoUdpSendTo(ProtoUdpRef* ref, const void* data, int length, const NetSockAddr* destination);
// Moves arrived datagrams from the socket into free slots (nothing while another thread holds the
// ring).
void ProtoUdpUpdate(ProtoUdpRef* ref);
// The oldest queued datagram: its length (sender copied when asked), 0 when none is queued, -1
// without a socket or when it is longer than the buffer (it then stays queued).
int ProtoUdpRecvFrom(ProtoUdpRef* ref, void* buffer, int bufferSize, NetSockAddr* sender);
// The bound socket's port, 0 without a socket.
int ProtoUdpPort(ProtoUdpRef* ref);
