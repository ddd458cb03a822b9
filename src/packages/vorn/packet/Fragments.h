#pragma once
// Fragmentation of long packets on the account connection. A packet whose text is longer than the
// fragment size F is sent as pieces: its base64 text (B characters) cut into runs of F - 32, each
// piece a packet with the fields "size" = B and "data" = the run, coded as a client request piece.
// Incoming pieces (code bit 29) are joined again: "decodedSize" of the first names the body's
// length T; each piece's "data" is base64-decoded after the bytes already received.
#include <cstdint>

namespace Vorn {

class CodePolicy;
class FieldPacket;

// Calls `sink` with each piece in order: a packet in fixed storage that is valid only during the
// call (the receiver copies it, text included). False when the buffers could not be allocated
// (no piece is produced then).
using PieceSink = void (*)(const FieldPacket& piece, void* user);
bool SplitIntoPieces(const FieldPacket& packet, const CodePolicy& policy, PieceSink sink, void* user);

// The join state of one transaction's incoming pieces.
class FragmentJoin {
public:
    enum Result {
        kIncomplete, // more pieces expected
        kComplete,   // Deliver() gives the joined packet
        kRefused     // bad size, malformed data or more data than announced: drop the join
    };

    FragmentJoin() = default;
    ~FragmentJoin();
    FragmentJoin(const FragmentJoin&) = delete;
    FragmentJoin& operator=(const FragmentJoin&) = delete;

    // Adds one piece; the first one starts the join. A "decodedSize" that is negative or above
    // the title parameters' limit (16 MiB by default) is refused; nothing is ever decoded past the
    // announced length. After kRefused or kComplete further pieces are refused.
    Result Add(const FieldPacket& piece, const CodePolicy& policy);
    // The joined packet (same kind, code without bit 29, body = the joined bytes, no address):
    // fixed storage over the join's buffer, valid while the join lives.
    bool Deliver(FieldPacket* out) const;

    bool Started() const { return m_buffer != nullptr || m_done; }
    int32_t Total() const { return m_total; }
    int64_t Received() const { return m_received; }
    const char* Body() const { return m_buffer; }

private:
    void Drop();

    char* m_buffer = nullptr;
    int32_t m_total = 0;
    int64_t m_received = 0;
    uint32_t m_kind = 0;
    uint32_t m_code = 0;
    bool m_done = false;
    bool m_refused = false;
};

} // namespace Vorn
