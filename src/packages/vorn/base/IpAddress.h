#pragma once
// An IPv4 address and port as the services and the peer sessions exchange them.
#include <cstdint>

namespace Vorn {

class IpAddress {
public:
    IpAddress() = default;
    IpAddress(uint32_t address, uint16_t port) : m_address(address), m_port(port) {}

    // Four dotted decimal numbers (numbers not read count as 0): address = a<<24 | b<<16 | c<<8 | d.
    void FromString(const char* text, uint16_t port);
    // "%hu.%hu.%hu.%hu", most significant byte first, into a buffer of at least 16 bytes; the
    // text's length.
    int ToString(char* buffer) const;

    uint32_t Address() const { return m_address; }
    uint16_t Port() const { return m_port; }
    void Set(uint32_t address, uint16_t port)
    {
        m_address = address;
        m_port = port;
    }
    bool operator==(const IpAddress& o) const { return m_address == o.m_address && m_port == o.m_port; }

private:
    uint32_t m_address = 0;
    uint16_t m_port = 0;
};

} // namespace Vorn
