// The tunnel datagram reader on arbitrary peer bytes: the first byte picks the mode (bit 7:
// enciphered) and the port flags (bits 0..6; the control port is always enciphered), the rest is
// the datagram. The reader never reads out of bounds, a refused datagram is left as it was, and a
// decoded one splits into the same sub-packets, each inside the datagram.
// fuzz least_cov: 120
#include <cstring>
#include <vector>

#include "packages/net/NetUtil.h"
#include "packages/net/ProtoTunnel.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1)
        return 0;
    uint8_t flags[kTunnelPorts];
    for (int k = 0; k < kTunnelPorts; ++k)
        flags[k] = uint8_t(k == kTunnelControlPort ? 1 : (data[0] >> k) & 1);
    std::vector<uint8_t> datagram(data + 1, data + size);
    const int length = int(datagram.size());
    ProtoTunnelSubPacket subs[kTunnelMaxSubPackets + 1];
    int count;
    if (data[0] & 0x80) {
        ProtoTunnelStream stream{};
        NetRc4Init(&stream.rc4, reinterpret_cast<const uint8_t*>("fuzz-key"), 8, 1);
        const std::vector<uint8_t> before = datagram;
        count = ProtoTunnelDecrypt(datagram.data(), length, &stream, flags);
        if (count <= 0 && datagram != before)
            __builtin_trap();
        if (count > 0 && ProtoTunnelSplit(datagram.data(), length, subs, kTunnelMaxSubPackets + 1) != count)
            __builtin_trap();
    }
    count = ProtoTunnelSplit(datagram.data(), length, subs, kTunnelMaxSubPackets + 1);
    for (int k = 0; k < count; ++k) {
        if (subs[k].port >= kTunnelPorts || subs[k].offset + subs[k].length > length)
            __builtin_trap();
    }
    return 0;
}
