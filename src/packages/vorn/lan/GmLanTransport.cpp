// The LAN broadcast transport: fragments, repetitions, repeat suppression and reassembly.
#include "packages/vorn/lan/GmLanTransport.h"

#include <cstring>
#include <string_view>

#include "packages/net/NetSocket.h"
#include "packages/net/NetUtil.h"
#include "packages/net/NetworkState.h"
#include "packages/vorn/base/Allocator.h"
#include "packages/vorn/base/Debug.h"
#include "packages/vorn/base/PlatformServices.h"
#include "packages/vorn/base/TitleParameters.h"

namespace Vorn {
namespace {

// Sends messages as numbered broadcast fragments and rebuilds those heard from other machines.
// GmLanSend transmits each fragment once and keeps it in m_pending, from which Repeat sends it
// again until its repeats are used up. GmLanIdle drives the rest: Receive passes each datagram to
// Accept, which filters it, has AcceptId reject copies already seen, and delivers the payload or
// gives it to Reassemble. GmLanStart must succeed before anything is sent or received. The
// receiver's callback runs inside GmLanIdle and may stop the transport, so the loops there test
// the socket again.
void LanLog(const char* text)
{
    Debug* d = Debug::Instance();
    // The text goes through "%s", so a percent sign in it would not be taken as a format.
    if (d != nullptr && d->IsOutputSet())
        d->Printf(int(std::strlen(text)) + 16, "%s", text);
}

// Assembles the value byte by byte, so neither the host's byte order nor the alignment of p
// matters. Bytes 01 02 00 00 give 0x201.
uint32_t ReadLe32(const uint8_t* p)
{
    return uint32_t(p[0]) | (uint32_t(p[1]) << 8) | (uint32_t(p[2]) << 16) | (uint32_t(p[3]) << 24);
}

uint32_t ReadBe32(const uint8_t* p)
{
    return (uint32_t(p[0]) << 24) | (uint32_t(p[1]) << 16) | (uint32_t(p[2]) << 8) | uint32_t(p[3]);
}

void WriteLe32(uint8_t* p, uint32_t v)
{
    for (int k = 0; k < 4; ++k)
        p[k] = uint8_t(v >> (8 * k));
}

void WriteBe32(uint8_t* p, uint32_t v)
{
    for (int k = 0; k < 4; ++k)
        p[k] = uint8_t(v >> (24 - 8 * k));
}

} // namespace

GmLanTransport::GmLanTransport() = default;

GmLanTransport::~GmLanTransport() { GmLanStop(); }

// Fills the 24 header bytes that Accept parses, so the two must change together. The lan ids are
// little-endian, but the message id is big-endian.
void GmLanTransport::WriteHeader(uint8_t* out, const uint8_t titleCode[8], uint32_t sender, uint32_t addressee,
                                 uint32_t messageId, uint8_t index, uint8_t count)
{
    std::memcpy(out, titleCode, 8);
    WriteLe32(out + 8, sender);
    WriteLe32(out + 12, addressee);
    WriteBe32(out + 16, messageId);
    out[20] = 1;
    out[21] = 0;
    out[22] = index;
    out[23] = count;
}

bool GmLanTransport::GmLanStart(uint16_t port, GmLanReceiver* receiver, uint32_t bindAddress)
{
    // Makes a restart possible: the old socket and tables are released before new ones are made.
    GmLanStop();
    m_socket = NetSocketOpen(kNetAfInet, kNetSockDgram, 0);
    if (m_socket == nullptr) {
        LanLog("GMLAN: Cannot open broadcast socket!");
        return false;
    }
    const NetSockAddr local = NetMakeAddr(bindAddress, port);
    if (NetSocketBind(m_socket, &local, int(sizeof(local))) < 0) {
        Debug* d = Debug::Instance();
        if (d != nullptr && d->IsOutputSet())
            d->Printf(64, "GMLAN: Cannot bind to broadcast port %i", int(port));
        NetSocketClose(m_socket);
        m_socket = nullptr;
        return false;
    }
    m_pending = static_cast<Pending*>(Allocator::Alloc(sizeof(Pending) * kMaxPending));
    m_reassemblies = static_cast<Reassembly*>(Allocator::Alloc(sizeof(Reassembly) * kMaxReassemblies));
    m_windowCapacity = 16;
    m_windows = static_cast<Window*>(Allocator::Alloc(sizeof(Window) * size_t(m_windowCapacity)));
    if (m_pending == nullptr || m_reassemblies == nullptr || m_windows == nullptr) {
        // Frees whichever tables were allocated and closes the socket. The reassembly count is
        // still 0 here, so the uninitialised entries are not read.
        GmLanStop();
        return false;
    }
    m_receiver = receiver;
    m_port = port;
    const uint32_t address = bindAddress != 0 ? bindAddress : uint32_t(NetworkStatus(NetSel("addr"), 0, nullptr, 0));
    // Accept compares a sender's id with the same 24 bits of the source address. Address
    // 0xC0A80105 gives lanId 0xA80105.
    m_lanId = address & 0xFFFFFFu;
    std::memset(m_titleCode, 0, sizeof(m_titleCode));
    if (TitleParameters::Exists()) {
        const std::string_view client = TitleParameters::Instance()->GetServerInfo().GetClientString();
        // Only the first 8 bytes count; a shorter string leaves the zero padding from the memset.
        std::memcpy(m_titleCode, client.data(), client.size() < 8 ? client.size() : 8);
    }
    // The counter restarts at 0, so a tag taken from the clock separates the new ids from those of
    // an earlier run. A receiver that sees a different upper half starts a fresh window.
    m_sessionTag = uint16_t(GetTimer()->Now());
    m_sendCounter = 0;
    m_pendingCount = 0;
    m_windowCount = 0;
    m_reassemblyCount = 0;
    return true;
}

void GmLanTransport::GmLanStop()
{
    if (m_socket != nullptr) {
        NetSocketClose(m_socket);
        m_socket = nullptr;
    }
    // The message buffers must go before the table that holds their pointers. With no socket and
    // no tables the whole method does nothing harmful, so the destructor and GmLanStart can call
    // it in any state.
    for (int k = 0; k < m_reassemblyCount; ++k)
        Allocator::Free(m_reassemblies[k].buffer);
    m_reassemblyCount = 0;
    m_pendingCount = 0;
    m_windowCount = 0;
    m_windowCapacity = 0;
    if (m_pending != nullptr)
        Allocator::Free(m_pending);
    if (m_reassemblies != nullptr)
        Allocator::Free(m_reassemblies);
    if (m_windows != nullptr)
        Allocator::Free(m_windows);
    m_pending = nullptr;
    m_reassemblies = nullptr;
    m_windows = nullptr;
    m_receiver = nullptr;
}

void GmLanTransport::SendDatagram(const uint8_t* data, int length)
{
    const NetSockAddr to = NetMakeAddr(kBroadcastAddress, m_port);
    NetSocketSend(m_socket, data, length, 0, &to, int(sizeof(to)));
}

int GmLanTransport::GmLanSend(uint32_t addressee, const void* data, int length, uint32_t intervalMs, int maxRepeats)
{
    if (length < 0)
        length = 0;
    // Rounds up: 1100 bytes give (1100 + 511) / 512 = 3 fragments of 512, 512 and 76 bytes.
    const int fragments = length == 0 ? 1 : (length + kFragmentSize - 1) / kFragmentSize;
    if (fragments > kMaxFragments) {
        LanLog("Packet is too large to send.");
        return -1;
    }
    if (m_socket == nullptr)
        return -1;
    const uint8_t* bytes = static_cast<const uint8_t*>(data);
    const uint32_t now = GetTimer()->Now();
    for (int i = 0; i < fragments; ++i) {
        // New fragments are appended, so entry 0 is the oldest. It has been sent at least once and
        // loses only its remaining repeats.
        if (m_pendingCount == kMaxPending) {
            LanLog("GMLAN: Dropping oldest message due to max simultaneous messages\n.");
            std::memmove(&m_pending[0], &m_pending[1], sizeof(Pending) * size_t(kMaxPending - 1));
            --m_pendingCount;
        }
        Pending& p = m_pending[m_pendingCount++];
        const int offset = i * kFragmentSize;
        const int n = length - offset < kFragmentSize ? length - offset : kFragmentSize;
        WriteHeader(p.datagram, m_titleCode, m_lanId, addressee, (uint32_t(m_sessionTag) << 16) + m_sendCounter,
                    uint8_t(i), uint8_t(fragments));
        // Each fragment takes its own id, so AcceptId can tell fragments apart, and Reassemble can
        // find the first id by subtracting the index.
        ++m_sendCounter;
        if (n > 0)
            std::memcpy(p.datagram + kHeaderSize, bytes + offset, size_t(n));
        p.length = kHeaderSize + n;
        // Counts the transmission made a few lines below. With maxRepeats 3 the fragment goes out
        // four times in all, as Repeat drops it when the count reaches 4.
        p.transmissions = 1;
        p.interval = intervalMs;
        p.nextTime = now + intervalMs;
        p.maxRepeats = maxRepeats;
        SendDatagram(p.datagram, p.length);
    }
    return 0;
}

void GmLanTransport::GmLanIdle(uint32_t now)
{
    if (m_socket == nullptr)
        return;
    // Receiving comes before expiry, so a fragment already waiting in the socket can still
    // complete or refresh its set. If a callback stops the transport, the counts are 0 and the
    // next two calls find nothing to do.
    Receive(now);
    ExpireReassemblies(now);
    Repeat(now);
}

void GmLanTransport::Receive(uint32_t now)
{
    uint8_t datagram[kMaxDatagram];
    // Bounded: a flood that keeps the socket busy yields to the rest of the idle.
    for (int taken = 0; taken < 1024 && m_socket != nullptr; ++taken) {
        NetSockAddr from{};
        int fromLength = int(sizeof(from));
        const int n = NetSocketRecv(m_socket, datagram, int(sizeof(datagram)), 0, &from, &fromLength);
        if (n <= 0)
            break;
        Accept(datagram, n, NetAddrGetAddr(from), now);
    }
}

// Runs the cheap header tests before AcceptId, so a datagram refused by them neither creates a
// sender window nor uses up an id. The length test comes first because the others read the header
// bytes.
void GmLanTransport::Accept(const uint8_t* d, int length, uint32_t source, uint32_t now)
{
    if (length <= kHeaderSize || length > kMaxDatagram)
        return;
    if (d[20] != 1 || d[21] != 0)
        return;
    const uint32_t sender = ReadLe32(d + 8);
    const uint32_t addressee = ReadLe32(d + 12);
    if (sender == m_lanId || (addressee != 0 && addressee != m_lanId))
        return;
    if (std::memcmp(d, m_titleCode, 8) != 0)
        return;
    // The header's sender must be the machine the datagram came from.
    if (sender != (source & 0xFFFFFFu))
        return;
    const uint32_t id = ReadBe32(d + 16);
    const int index = d[22];
    const int count = d[23];
    // Index and count come from the network. These limits keep the shift in Reassemble below 32
    // and its copy inside a buffer of count fragments.
    if (count > kMaxFragments || (count > 0 && index >= count))
        return;
    if (!AcceptId(sender, id))
        return;
    const uint8_t* payload = d + kHeaderSize;
    const int payloadLength = length - kHeaderSize;
    // A count of 0 marks an unfragmented message, delivered straight from the datagram. A count of
    // 1 still goes through Reassemble and completes there at once.
    if (count == 0) {
        if (m_receiver != nullptr)
            m_receiver->OnLanMessage(sender, source, payload, payloadLength, addressee == 0);
        return;
    }
    Reassemble(sender, source, id, index, count, addressee == 0, payload, payloadLength, now);
}

// Returns true once for an id and remembers it in a window of up to 32 ids per sender, sorted
// ascending. Repeats are refused, while ids that arrive out of order are accepted as long as the
// window can still judge them.
bool GmLanTransport::AcceptId(uint32_t sender, uint32_t id)
{
    Window* w = nullptr;
    for (int k = 0; k < m_windowCount && w == nullptr; ++k)
        if (m_windows[k].sender == sender)
            w = &m_windows[k];
    if (w == nullptr) {
        if (m_windowCount == m_windowCapacity) {
            if (m_windowCapacity >= kMaxSenders) {
                // Forget the first sender seen; it starts a fresh window when it speaks again.
                std::memmove(&m_windows[0], &m_windows[1], sizeof(Window) * size_t(m_windowCount - 1));
                --m_windowCount;
            } else {
                const int capacity = m_windowCapacity * 2;
                auto* grown = static_cast<Window*>(Allocator::Alloc(sizeof(Window) * size_t(capacity)));
                // Without memory the datagram is refused, and the old table remains in use.
                if (grown == nullptr)
                    return false;
                std::memcpy(grown, m_windows, sizeof(Window) * size_t(m_windowCount));
                Allocator::Free(m_windows);
                m_windows = grown;
                m_windowCapacity = capacity;
            }
        }
        w = &m_windows[m_windowCount++];
        w->sender = sender;
        w->count = 0;
    }
    // The upper 16 bits are compared, so a window only holds ids that agree in them. Any
    // difference discards the old ids and starts again with this one.
    if (w->count == 0 || (w->ids[0] >> 16) != (id >> 16)) {
        w->ids[0] = id;
        w->count = 1;
        return true;
    }
    // Once the window is full, an id below its smallest may be one that was pushed out earlier, so
    // it is refused. While there is room, a lower id is simply new.
    if (id == w->ids[0] || (id < w->ids[0] && w->count == kWindowSize))
        return false;
    for (int k = 0; k < w->count; ++k)
        if (w->ids[k] == id)
            return false;
    if (w->count == kWindowSize) {
        std::memmove(&w->ids[0], &w->ids[1], sizeof(uint32_t) * size_t(kWindowSize - 1));
        --w->count;
    }
    int at = w->count;
    // Finds the sorted place from the top, where a new id usually belongs. With 10 and 12 stored,
    // 11 stops at position 1, 12 moves up, and the window becomes 10, 11, 12.
    while (at > 0 && w->ids[at - 1] > id)
        --at;
    std::memmove(&w->ids[at + 1], &w->ids[at], sizeof(uint32_t) * size_t(w->count - at));
    w->ids[at] = id;
    ++w->count;
    return true;
}

void GmLanTransport::Reassemble(uint32_t sender, uint32_t address, uint32_t id, int index, int count, bool broadcast,
                                const uint8_t* payload, int length, uint32_t now)
{
    // Every fragment but the last carries a full 512 bytes, so the message has no holes.
    if (index < count - 1 && length != kFragmentSize)
        return;
    // The fragments of a message have consecutive ids, so subtracting the index gives them one
    // key. Ids ending in 7, 8 and 9 with indexes 0, 1 and 2 all lead to 7.
    uint32_t key = id - uint32_t(index);
    if ((id & 0xFFFFu) < uint32_t(index))
        key += 0x10000u;
    int found = -1;
    for (int k = 0; k < m_reassemblyCount && found < 0; ++k)
        if (m_reassemblies[k].sender == sender && m_reassemblies[k].key == key)
            found = k;
    if (found < 0) {
        // A full table gives up its entry 0 to make room for the new set.
        if (m_reassemblyCount == kMaxReassemblies)
            DropReassembly(0);
        auto* buffer = static_cast<uint8_t*>(Allocator::Alloc(size_t(count) * kFragmentSize));
        if (buffer == nullptr)
            return;
        std::memset(buffer, 0, size_t(count) * kFragmentSize);
        Reassembly& r = m_reassemblies[m_reassemblyCount];
        r.sender = sender;
        r.key = key;
        r.address = address;
        r.count = uint8_t(count);
        r.broadcast = broadcast ? 1 : 0;
        r.receivedBits = 0;
        r.received = 0;
        r.totalLength = 0;
        r.buffer = buffer;
        found = m_reassemblyCount++;
    }
    Reassembly& r = m_reassemblies[found];
    // The buffer was sized from the first fragment's count, so a fragment that claims another
    // count cannot join the set.
    if (r.count != count)
        return;
    const uint32_t bit = 1u << index;
    if ((r.receivedBits & bit) != 0)
        return;
    r.receivedBits |= bit;
    std::memcpy(r.buffer + size_t(index) * kFragmentSize, payload, size_t(length));
    // Fragments may arrive in any order, but only the last may be short, so the sum is the message
    // length: 512 + 512 + 76 = 1100.
    r.totalLength += length;
    ++r.received;
    // Only a fragment that is new to the set gets here, so repeated copies do not extend its life.
    r.lastTime = now;
    if (r.received < r.count)
        return;
    // Out of the table before delivery: the receiver may send or stop from its callback.
    Reassembly done = r;
    // The last entry fills the gap, which is cheaper than shifting but changes the order. It also
    // overwrites what r refers to, hence the copy in done.
    m_reassemblies[found] = m_reassemblies[m_reassemblyCount - 1];
    --m_reassemblyCount;
    if (m_receiver != nullptr)
        m_receiver->OnLanMessage(done.sender, done.address, done.buffer, done.totalLength, done.broadcast != 0);
    // The table no longer owns this buffer, so a GmLanStop from the callback leaves it to be freed
    // here.
    Allocator::Free(done.buffer);
}

void GmLanTransport::DropReassembly(int index)
{
    Allocator::Free(m_reassemblies[index].buffer);
    std::memmove(&m_reassemblies[index], &m_reassemblies[index + 1],
                 sizeof(Reassembly) * size_t(m_reassemblyCount - index - 1));
    --m_reassemblyCount;
}

void GmLanTransport::ExpireReassemblies(uint32_t now)
{
    for (int k = 0; k < m_reassemblyCount;) {
        // The unsigned subtraction survives a wrap of the clock: lastTime 0xFFFFFF00 and now 0x100
        // give 512 ms.
        if (int32_t(now - m_reassemblies[k].lastTime) > int32_t(kReassemblyLimitMs))
            DropReassembly(k);
        else
            ++k;
    }
}

void GmLanTransport::Repeat(uint32_t now)
{
    for (int k = 0; k < m_pendingCount && m_socket != nullptr;) {
        Pending& p = m_pending[k];
        if (int32_t(now - p.nextTime) > 0) {
            SendDatagram(p.datagram, p.length);
            // Counted from now and not from the missed deadline, so a late idle sends one copy
            // instead of a burst to catch up.
            p.nextTime = now + p.interval;
            ++p.transmissions;
        }
        if (p.transmissions > p.maxRepeats) {
            // Shifting keeps the oldest fragment first, which GmLanSend relies on when the table
            // is full.
            std::memmove(&m_pending[k], &m_pending[k + 1], sizeof(Pending) * size_t(m_pendingCount - k - 1));
            --m_pendingCount;
        } else {
            ++k;
        }
    }
}

} // namespace Vorn
