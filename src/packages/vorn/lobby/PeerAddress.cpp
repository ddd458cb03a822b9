// Peer addresses and their placement.
#include "packages/vorn/lobby/PeerAddress.h"

#include <new>

#include "packages/vorn/base/Allocator.h"
#include "packages/vorn/gamemanager/GmStream.h"

namespace Vorn {

// Places peer addresses in memory, copies and destroys them, and moves their own values through a
// peer-session stream. The Create and Clone methods end in Make, which takes a block from the bump
// region or the allocator and records which one, so that Destroy knows whether to free it. A null
// block comes back to the caller as a null address. Each Write has a Read that takes the same
// fields in the same order, so the two must change together.
void* BumpRegion::Take(size_t bytes, size_t alignment)
{
    if (base == nullptr)
        return nullptr;
    const uintptr_t start = reinterpret_cast<uintptr_t>(base) + used;
    // Rounds up to the next multiple, which works only for a power-of-two alignment: with base
    // 0x1000, used 5 and alignment 8, start 0x1005 becomes 0x1008, and 8 bytes there leave used at
    // 16.
    const uintptr_t aligned = (start + alignment - 1) & ~uintptr_t(alignment - 1);
    const size_t offset = size_t(aligned - reinterpret_cast<uintptr_t>(base));
    // The offset is compared first because padding can carry it past size, and the unsigned
    // subtraction would then wrap to a huge value.
    if (offset > size || size - offset < bytes)
        return nullptr;
    used = offset + bytes;
    return reinterpret_cast<void*>(aligned);
}

template <class T, class... A>
T* PeerAddress::Make(BumpRegion* region, A... args)
{
    void* block = region != nullptr ? region->Take(sizeof(T), alignof(T)) : Allocator::Alloc(sizeof(T));
    if (block == nullptr)
        return nullptr;
    T* made = new (block) T(args...);
    // Set for each new object by where its own block came from, so a clone may live elsewhere than
    // its source.
    made->m_inRegion = region != nullptr ? 1 : 0;
    return made;
}

void PeerAddress::Destroy(PeerAddress* address)
{
    if (address == nullptr)
        return;
    // Read before the destructor runs, since the member may not be used afterwards.
    const bool inRegion = address->m_inRegion != 0;
    address->~PeerAddress();
    if (!inRegion)
        Allocator::Free(address);
}

AddressPairPeer* AddressPairPeer::Create(const IpAddress& internal, const IpAddress& external, BumpRegion* region)
{
    return Make<AddressPairPeer>(region, internal, external);
}

AddressPairPeer* AddressPairPeer::Create(const char* internal, uint16_t internalPort, const char* external,
                                         uint16_t externalPort, BumpRegion* region)
{
    IpAddress in, ex;
    if (internal != nullptr)
        in.FromString(internal, internalPort);
    if (external != nullptr)
        ex.FromString(external, externalPort);
    return Create(in, ex, region);
}

PeerAddress* AddressPairPeer::Clone(BumpRegion* region) const
{
    AddressPairPeer* c = Create(m_internal, m_external, region);
    // The constructor takes only the pair, so the current address has to be carried over
    // separately.
    if (c != nullptr)
        c->SetCurrentAddress(CurrentAddress());
    return c;
}

IdPeer* IdPeer::Create(const char* idText, uint16_t port, BumpRegion* region)
{
    uint64_t id = 0;
    // For "12a7" the id goes 1, then 12, and stops at the letter; null text skips the loop and
    // leaves 0.
    for (const char* p = idText; p != nullptr && *p >= '0' && *p <= '9'; ++p)
        id = id * 10u + uint64_t(*p - '0');
    return Make<IdPeer>(region, id, port);
}

PeerAddress* IdPeer::Clone(BumpRegion* region) const
{
    IdPeer* c = Make<IdPeer>(region, m_id, m_port);
    if (c != nullptr)
        c->SetCurrentAddress(CurrentAddress());
    return c;
}

ValuePeer* ValuePeer::Create(BumpRegion* region) { return Make<ValuePeer>(region); }

PeerAddress* ValuePeer::Clone(BumpRegion* region) const
{
    ValuePeer* c = Create(region);
    if (c != nullptr) {
        for (int k = 0; k < 4; ++k)
            c->value[k] = value[k];
        c->port = port;
        c->SetCurrentAddress(CurrentAddress());
    }
    return c;
}

IdPeer* IdPeer::Create(uint64_t id, uint16_t port, BumpRegion* region)
{
    return Make<IdPeer>(region, id, port);
}

namespace {

void WriteIp(GmStreamWriter& w, const IpAddress& a)
{
    w.WriteUInt32(a.Address());
    w.WriteUInt16(a.Port());
}

void ReadIp(GmStreamReader& r, IpAddress& a)
{
    uint32_t address;
    uint16_t port;
    r.ReadUInt32(address);
    r.ReadUInt16(port);
    a.Set(address, port);
}

} // namespace

void AddressPairPeer::Write(GmStreamWriter& writer) const
{
    WriteIp(writer, m_internal);
    WriteIp(writer, m_external);
}

void AddressPairPeer::Read(GmStreamReader& reader)
{
    ReadIp(reader, m_internal);
    ReadIp(reader, m_external);
}

void IdPeer::Write(GmStreamWriter& writer) const
{
    writer.WriteUInt64(m_id);
    writer.WriteUInt16(m_port);
}

void IdPeer::Read(GmStreamReader& reader)
{
    reader.ReadUInt64(m_id);
    reader.ReadUInt16(m_port);
}

void ValuePeer::Write(GmStreamWriter& writer) const
{
    // Raw bytes keep the four values in memory order, and are skipped once the writer holds an
    // error.
    if (writer.Error() == 0)
        writer.WriteBytes(value, 4);
    writer.WriteUInt16(port);
}

void ValuePeer::Read(GmStreamReader& reader)
{
    reader.ReadBytes(value, 4);
    reader.ReadUInt16(port);
}

} // namespace Vorn
