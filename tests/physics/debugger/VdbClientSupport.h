#pragma once
// A viewer-side test client of the visual-debugger stream: connects over loopback, sends
// commands and reads packets back (each i32 length, then the command and its payload), with a
// receive time-out so that a missing packet fails the test instead of holding it.
#include <sys/socket.h>
#include <sys/time.h>

#include <cstdint>
#include <cstring>
#include <vector>

#include "physics/base/socket/hkBsdSocket.h"

namespace debugger_test {

struct Packet {
    uint8_t command = 0xFF;
    std::vector<uint8_t> payload;

    int32_t i32(size_t at) const
    {
        int32_t v = 0;
        if (at + 4 <= payload.size()) {
            std::memcpy(&v, &payload[at], 4);
        }
        return v;
    }
    uint64_t u64(size_t at) const
    {
        uint64_t v = 0;
        if (at + 8 <= payload.size()) {
            std::memcpy(&v, &payload[at], 8);
        }
        return v;
    }
    float f32(size_t at) const
    {
        float v = 0;
        if (at + 4 <= payload.size()) {
            std::memcpy(&v, &payload[at], 4);
        }
        return v;
    }
};

// Splits a byte stream into packets; stops at a cut packet.
inline std::vector<Packet> splitPackets(const std::vector<uint8_t>& bytes)
{
    std::vector<Packet> out;
    size_t at = 0;
    while (at + 4 <= bytes.size()) {
        int32_t n;
        std::memcpy(&n, &bytes[at], 4);
        if (n < 1 || at + 4 + size_t(n) > bytes.size()) {
            break;
        }
        Packet p;
        p.command = bytes[at + 4];
        p.payload.assign(bytes.begin() + long(at) + 5, bytes.begin() + long(at) + 4 + n);
        out.push_back(p);
        at += 4 + size_t(n);
    }
    return out;
}

class VdbTestClient {
public:
    // receiveBufferBytes > 0 shrinks the socket's receive buffer before connecting, so a client
    // that stops reading fills up after little data.
    explicit VdbTestClient(int port, int receiveBufferBytes = 0)
    {
        if (receiveBufferBytes > 0) {
            ::setsockopt(m_socket.getHandle(), SOL_SOCKET, SO_RCVBUF, &receiveBufferBytes, sizeof(receiveBufferBytes));
        }
        m_ok = m_socket.connectTo("127.0.0.1", port) == HK_SUCCESS;
        timeval tv{5, 0};
        ::setsockopt(m_socket.getHandle(), SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof(tv));
    }
    bool ok() const { return m_ok && m_socket.isOpen(); }

    void send(const std::vector<uint8_t>& bytes)
    {
        m_socket.getWriter().write(bytes.data(), int(bytes.size()));
    }
    void sendCreate(int tag) { sendTagged(0xC2, tag); }
    void sendDelete(int tag) { sendTagged(0xC3, tag); }
    void sendEnd() { send({0xF0}); }

    // Reads one packet; command 0xFF when none came.
    Packet read()
    {
        Packet p;
        int32_t n = 0;
        if (m_socket.getReader().read(&n, 4) != 4 || n < 1 || n > (64 << 20)) {
            return p;
        }
        std::vector<uint8_t> body(static_cast<size_t>(n));
        if (m_socket.getReader().read(body.data(), n) != n) {
            return p;
        }
        p.command = body[0];
        p.payload.assign(body.begin() + 1, body.end());
        return p;
    }
    // Reads packets up to and including the next step packet.
    std::vector<Packet> readFrame()
    {
        std::vector<Packet> out;
        for (int i = 0; i < 100000; ++i) {
            Packet p = read();
            out.push_back(p);
            if (p.command == 0x00 || p.command == 0xFF) {
                break;
            }
        }
        return out;
    }
    void close() { m_socket.closeSocket(); }

private:
    void sendTagged(uint8_t command, int tag)
    {
        std::vector<uint8_t> b(5);
        b[0] = command;
        std::memcpy(&b[1], &tag, 4);
        send(b);
    }

    hkBsdSocket m_socket;
    bool m_ok = false;
};

} // namespace debugger_test
