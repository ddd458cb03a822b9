#pragma once
// Peer addresses: how a host or a joining player is reached. Every kind holds a current address
// (IPv4 and port, 0 and 0 until set) and its own values: kind 0 an address pair (internal, then
// external), kind 1 a 64-bit id and a port, kind 2 four bytes kept in memory order and a port.
// An address is built from the SDK allocator or, given a bump region, at the region's next
// aligned place (none when it does not fit, the region unchanged).
#include <cstddef>
#include <cstdint>

#include "packages/vorn/base/IpAddress.h"

namespace Vorn {

class GmStreamWriter;
class GmStreamReader;

// A caller's block that addresses are placed in one after another.
struct BumpRegion {
    uint8_t* base = nullptr;
    size_t size = 0;
    size_t used = 0;
    // The next place of `bytes` aligned to `alignment`, null (nothing used) when it does not fit.
    void* Take(size_t bytes, size_t alignment);
};

class PeerAddress {
public:
    enum Kind : int32_t { kAddressPair = 0, kIdAddress = 1, kValueAddress = 2 };

    virtual ~PeerAddress() = default;
    virtual PeerAddress* Clone(BumpRegion* region = nullptr) const = 0;
    // The kind's own values into a peer-session stream, and back (neither the kind nor the
    // current address travels).
    virtual void Write(GmStreamWriter& writer) const = 0;
    virtual void Read(GmStreamReader& reader) = 0;
    void SetCurrentAddress(const IpAddress& a) { m_current.Set(a.Address(), a.Port()); }
    const IpAddress& CurrentAddress() const { return m_current; }
    int32_t GetKind() const { return m_kind; }

    // Deletes an address made from the allocator (one in a bump region is only destroyed).
    static void Destroy(PeerAddress* address);

protected:
    explicit PeerAddress(int32_t kind) : m_kind(kind) {}
    template <class T, class... A>
    static T* Make(BumpRegion* region, A... args);

private:
    int32_t m_kind;
    IpAddress m_current;
    uint8_t m_inRegion = 0;
};

class AddressPairPeer final : public PeerAddress {
public:
    AddressPairPeer(const IpAddress& internal, const IpAddress& external)
        : PeerAddress(kAddressPair), m_internal(internal), m_external(external)
    {
    }
    static AddressPairPeer* Create(const IpAddress& internal, const IpAddress& external, BumpRegion* region = nullptr);
    void Write(GmStreamWriter& writer) const override;
    void Read(GmStreamReader& reader) override;
    // From two dotted texts (null leaves that address 0 and 0).
    static AddressPairPeer* Create(const char* internal, uint16_t internalPort, const char* external,
                                   uint16_t externalPort, BumpRegion* region = nullptr);
    PeerAddress* Clone(BumpRegion* region = nullptr) const override;
    const IpAddress& Internal() const { return m_internal; }
    const IpAddress& External() const { return m_external; }
    // The other address of the pair: internal when the current IPv4 address is the external one.
    const IpAddress& Other() const { return CurrentAddress().Address() == m_external.Address() ? m_internal : m_external; }

private:
    IpAddress m_internal;
    IpAddress m_external;
};

class IdPeer final : public PeerAddress {
public:
    IdPeer(uint64_t id, uint16_t port) : PeerAddress(kIdAddress), m_id(id), m_port(port) {}
    // The id from its unsigned decimal text (digits up to the first other character; 0 for none).
    static IdPeer* Create(const char* idText, uint16_t port, BumpRegion* region = nullptr);
    static IdPeer* Create(uint64_t id, uint16_t port, BumpRegion* region = nullptr);
    void Write(GmStreamWriter& writer) const override;
    void Read(GmStreamReader& reader) override;
    PeerAddress* Clone(BumpRegion* region = nullptr) const override;
    uint64_t Id() const { return m_id; }
    uint16_t Port() const { return m_port; }

private:
    uint64_t m_id;
    uint16_t m_port;
};

class ValuePeer final : public PeerAddress {
public:
    ValuePeer() : PeerAddress(kValueAddress) {}
    static ValuePeer* Create(BumpRegion* region = nullptr);
    void Write(GmStreamWriter& writer) const override;
    void Read(GmStreamReader& reader) override;
    PeerAddress* Clone(BumpRegion* region = nullptr) const override;
    uint8_t value[4] = {};
    uint16_t port = 0;
};

} // namespace Vorn
