#pragma once
// The LAN broadcast transport: one datagram socket on the LAN broadcast port, every packet sent to
// 255.255.255.255 and repeated a fixed number of times instead of being acknowledged, a 24-byte
// header naming the title, the sender and the addressee, messages cut into 512-byte fragments,
// per-sender suppression of repeated copies, and reassembly. Log lines carry "GMLAN:".
//
// Datagram: titleCode[8], sender lanId (u32 little-endian), addressee lanId (u32 little-endian,
// 0 for everybody), message id (u32 big-endian: session tag << 16 + counter), version (bytes 01 00),
// fragment index (u8), fragment count (u8), then up to 512 payload bytes.
//
// What the transport refuses from the network: datagrams of other titles, versions and
// addressees, its own, those of 24 bytes or less, those whose sender lanId is not the low 24 bits
// of their source address, fragments whose index is not below their count or whose count differs
// from the first fragment of their set, and non-final fragments shorter than 512 bytes. A
// fragment set counts each index once and is forgotten when it stays incomplete for
// kReassemblyLimitMs. Every deadline is a signed 32-bit tick difference (the wrap is harmless).
#include <cstdint>

struct NetSocket;

namespace Vorn {

// The receiver of complete messages (the LAN lobby).
class GmLanReceiver {
public:
    virtual ~GmLanReceiver() = default;
    // `senderAddress` is the datagram's IPv4 source (host order); `broadcast` is true when the
    // message was addressed to everybody.
    virtual void OnLanMessage(uint32_t senderLanId, uint32_t senderAddress, const uint8_t* data, int length,
                              bool broadcast) = 0;
};

class GmLanTransport {
public:
    static constexpr int kHeaderSize = 24;
    static constexpr int kFragmentSize = 512;
    static constexpr int kMaxDatagram = kHeaderSize + kFragmentSize;
    static constexpr int kMaxFragments = 32;
    static constexpr int kMaxMessage = kMaxFragments * kFragmentSize;
    static constexpr int kMaxPending = 32;
    static constexpr int kWindowSize = 32;
    static constexpr uint32_t kReassemblyLimitMs = 5000;
    // Bounds on what other machines can make us keep.
    static constexpr int kMaxReassemblies = 64;
    static constexpr int kMaxSenders = 256;
    static constexpr uint32_t kBroadcastAddress = 0xFFFFFFFFu;

    GmLanTransport();
    ~GmLanTransport();
    GmLanTransport(const GmLanTransport&) = delete;
    GmLanTransport& operator=(const GmLanTransport&) = delete;

    // Opens the socket and binds it to the port on `bindAddress` (0: any local address). The lanId
    // is the low 24 bits of the bind address, or of the network library's local address when it
    // binds to any. True when bound; false (logged) when no socket opens or binding fails.
    bool GmLanStart(uint16_t port, GmLanReceiver* receiver, uint32_t bindAddress = 0);
    // Splits and sends a message to `addressee` (0: everybody): 0, or -1 when it needs more than
    // 32 fragments or the transport is not started.
    int GmLanSend(uint32_t addressee, const void* data, int length, uint32_t intervalMs, int maxRepeats);
    // Receives and delivers every waiting datagram, then repeats the fragments that are due.
    void GmLanIdle(uint32_t now);
    // Closes the socket and frees the pending fragments and reassembly buffers.
    void GmLanStop();

    bool Started() const { return m_socket != nullptr; }
    uint32_t LanId() const { return m_lanId; }
    uint16_t Port() const { return m_port; }
    int PendingCount() const { return m_pendingCount; }
    int ReassemblyCount() const { return m_reassemblyCount; }
    uint32_t SendCounter() const { return m_sendCounter; }

    // Reads a datagram's header fields (tests and the benchmark build datagrams by hand).
    static void WriteHeader(uint8_t* out, const uint8_t titleCode[8], uint32_t sender, uint32_t addressee,
                            uint32_t messageId, uint8_t index, uint8_t count);

private:
    struct Pending {
        uint8_t datagram[kMaxDatagram];
        int length;
        uint32_t nextTime;
        uint32_t interval;
        int transmissions;
        int maxRepeats;
    };
    struct Window {
        uint32_t sender;
        int count;
        uint32_t ids[kWindowSize];
    };
    struct Reassembly {
        uint32_t sender;
        uint32_t key;
        uint32_t address;
        uint8_t count;
        uint8_t broadcast;
        uint32_t receivedBits;
        int received;
        int totalLength;
        uint32_t lastTime;
        uint8_t* buffer;
    };

    void SendDatagram(const uint8_t* data, int length);
    void Receive(uint32_t now);
    void Accept(const uint8_t* datagram, int length, uint32_t source, uint32_t now);
    bool AcceptId(uint32_t sender, uint32_t id);
    void Reassemble(uint32_t sender, uint32_t address, uint32_t id, int index, int count, bool broadcast,
                    const uint8_t* payload, int length, uint32_t now);
    void DropReassembly(int index);
    void ExpireReassemblies(uint32_t now);
    void Repeat(uint32_t now);

    NetSocket* m_socket = nullptr;
    GmLanReceiver* m_receiver = nullptr;
    uint16_t m_port = 0;
    uint32_t m_lanId = 0;
    uint8_t m_titleCode[8] = {};
    uint16_t m_sessionTag = 0;
    uint32_t m_sendCounter = 0;
    Pending* m_pending = nullptr; // kMaxPending entries, oldest first
    int m_pendingCount = 0;
    Window* m_windows = nullptr;
    int m_windowCount = 0;
    int m_windowCapacity = 0;
    Reassembly* m_reassemblies = nullptr; // kMaxReassemblies entries
    int m_reassemblyCount = 0;
};

} // namespace Vorn
