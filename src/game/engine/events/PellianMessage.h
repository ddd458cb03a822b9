#pragma once
// Typed messages sent to named ports. Every message starts with this header; its payload layout is
// its type's. A message names its type by the name key of its class name and carries its own size.
#include <cstdint>

namespace Pellian {

struct Message {
    uint32_t type;   // the message type's key
    uint32_t port;   // the destination port's key, written by the send operations
    uint32_t size;   // bytes of the whole message, header included; at least 12
    uint32_t filter; // the first payload word, which handlers may filter on

    // The filter word, or 0 for a 12-byte message that has none.
    uint32_t FilterWord() const { return size >= 16 ? filter : 0; }
};
static_assert(sizeof(Message) == 16);

constexpr uint32_t kMinMessageSize = 12;

namespace Detail {
constexpr uint64_t SpreadBits(uint32_t value)
{
    uint64_t x = value;
    x = (x | (x << 16)) & 0x0000FFFF0000FFFFull;
    x = (x | (x << 8)) & 0x00FF00FF00FF00FFull;
    x = (x | (x << 4)) & 0x0F0F0F0F0F0F0F0Full;
    x = (x | (x << 2)) & 0x3333333333333333ull;
    x = (x | (x << 1)) & 0x5555555555555555ull;
    return x;
}
} // namespace Detail

// The key of a (port, type) pair: bit i of the port becomes bit 2i, bit i of the type bit 2i+1.
constexpr uint64_t PortKey(uint32_t port, uint32_t type)
{
    return Detail::SpreadBits(port) | (Detail::SpreadBits(type) << 1);
}

static_assert(PortKey(0x0000FFFF, 0x0000FFFF) == 0x00000000FFFFFFFFull);
static_assert(PortKey(1, 0) == 1 && PortKey(0, 1) == 2);

} // namespace Pellian
