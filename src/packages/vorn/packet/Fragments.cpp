/*
 * Cuts a long packet into pieces for sending and rebuilds a packet from pieces received. Sending
 * encodes the whole body to base64 once, then hands out runs of that text through one reused
 * packet. Receiving sizes a single buffer from the first piece and decodes each later run behind
 * the bytes already there, so pieces must be added in order. A join ends for good with its first
 * complete or refused result. The joined packet reads from the join's own buffer, so the join must
 * outlive it.
 */
#include "packages/vorn/packet/Fragments.h"

#include <cstring>

#include "packages/net/NetUtil.h"
#include "packages/vorn/base/Allocator.h"
#include "packages/vorn/base/TitleParameters.h"
#include "packages/vorn/packet/CodePolicy.h"
#include "packages/vorn/packet/FieldPacket.h"

namespace Vorn {

bool SplitIntoPieces(const FieldPacket& packet, const CodePolicy& policy, PieceSink sink, void* user)
{
    const uint32_t length = packet.Length();
    const uint64_t b64 = (uint64_t(length) + 2) / 3 * 4;
    // A length of 10 gives 12 / 3 * 4 = 16 characters. The sum is done in 64 bits so it cannot
    // wrap, and the bound keeps total + 1 and the "size" field inside a signed 32-bit number.
    if (b64 > 0x7FFFFFF0u)
        return false;
    const uint32_t total = uint32_t(b64);
    char* encoded = static_cast<char*>(Allocator::AllocKind(size_t(total) + 1, "fragment base64", kAllocTempText));
    if (encoded == nullptr)
        return false;
    const FieldChunk* first = packet.FirstChunk();
    // A body spread over several chunks is not one run of text, so it goes through the packet's
    // own encoder; a single chunk is encoded straight from its text.
    if (first != nullptr && first->next != nullptr) {
        std::memset(encoded, 0, size_t(total) + 1);
        packet.EncodeBase64(encoded, total + 1);
    } else {
        NetBase64Encode(int(length), reinterpret_cast<const uint8_t*>(packet.Text() ? packet.Text() : ""), encoded);
    }
    const uint32_t f = PacketChunkSize();
    char* storage = static_cast<char*>(Allocator::AllocKind(f, "fragment piece", kAllocTempText));
    if (storage == nullptr) {
        Allocator::FreeKind(encoded, kAllocTempText);
        return false;
    }
    FieldPacket piece(storage, f);
    piece.SetAddress(packet.Address());
    piece.SetTid(packet.Tid());
    piece.SetFlag(packet.Flag());
    piece.SetKind(packet.Kind());
    piece.SetCode(policy.MakeCode(piece, true, true));
    // With a chunk size of 1024 a run holds 992 characters, so 2000 characters of base64 leave as
    // 992, 992 and 16.
    const uint32_t perPiece = f - 32;
    char* run = static_cast<char*>(Allocator::AllocKind(size_t(perPiece) + 1, "fragment run", kAllocTempText));
    if (run == nullptr) {
        Allocator::FreeKind(storage, kAllocTempText);
        Allocator::FreeKind(encoded, kAllocTempText);
        return false;
    }
    // An empty packet has no text to cut: the sink is not called and the result is still true.
    for (uint32_t offset = 0; offset < total; offset += perPiece) {
        const uint32_t n = total - offset < perPiece ? total - offset : perPiece;
        // The same piece serves each round, so the previous round's fields must go first. State
        // and error are written again after the reset.
        piece.Reset();
        piece.SetRequiredState(packet.RequiredState());
        piece.SetError(packet.Error());
        piece.SetIntField("size", int32_t(total));
        std::memcpy(run, encoded + offset, n);
        run[n] = 0;
        piece.SetString("data", run);
        sink(piece, user);
    }
    Allocator::FreeKind(run, kAllocTempText);
    Allocator::FreeKind(storage, kAllocTempText);
    Allocator::FreeKind(encoded, kAllocTempText);
    return true;
}

FragmentJoin::~FragmentJoin() { Drop(); }

void FragmentJoin::Drop()
{
    Allocator::FreeKind(m_buffer, kAllocJoinBuffer);
    m_buffer = nullptr;
}

FragmentJoin::Result FragmentJoin::Add(const FieldPacket& piece, const CodePolicy& policy)
{
    if (m_refused || m_done)
        return kRefused;
    if (m_buffer == nullptr) {
        const int32_t total = policy.GetDecodedSize(piece);
        const uint32_t limit = TitleParameters::Exists()
                                   ? TitleParameters::Instance()->GetFrameworkParameters().GetMaxJoinedPacketSize()
                                   : FrameworkParameters::kDefaultMaxJoinedPacketSize;
        // The announced size is checked before it is used to size the allocation.
        if (total < 0 || uint32_t(total) > limit) {
            m_refused = true;
            return kRefused;
        }
        m_buffer = static_cast<char*>(Allocator::AllocKind(size_t(total) + 4, "fragment join", kAllocJoinBuffer));
        if (m_buffer == nullptr) {
            m_refused = true;
            return kRefused;
        }
        // The body rounded up to whole groups is at most two bytes longer than announced, so the
        // four extra zero bytes keep it terminated.
        std::memset(m_buffer, 0, size_t(total) + 4);
        m_total = total;
        m_received = 0;
        m_kind = piece.Kind();
        m_code = piece.Code() & ~0x20000000u;
        if (total == 0) {
            // Nothing announced: the first piece completes an empty body (its data, if any, is
            // more than announced and is not decoded).
            m_done = true;
            return kComplete;
        }
    }
    if (piece.FindField("data") != nullptr) {
        // The decoded text is never longer than the piece's own text.
        const size_t textSize = size_t(piece.Length()) + 1;
        char* text = static_cast<char*>(Allocator::AllocKind(textSize, "fragment data", kAllocTempText));
        if (text == nullptr) {
            m_refused = true;
            Drop();
            return kRefused;
        }
        piece.GetString("data", text, int(textSize));
        const int n = int(std::strlen(text));
        // Padding counts as data here, so the count moves in whole groups of three. For a total of
        // 10, sixteen characters add 12; the room is also 12, so they fit, and 12 >= 10 completes
        // the join.
        const int64_t adds = int64_t(n / 4) * 3;
        const int64_t room = (int64_t(m_total) + 2) / 3 * 3;
        int decoded = -1;
        if (n % 4 == 0 && m_received + adds <= room) {
            // The decoder gets the exact space left, not the rounded room, so padding cannot
            // stretch the body.
            const int64_t left = int64_t(m_total) - m_received;
            decoded = DecodeBase64Bounded(text, n, reinterpret_cast<uint8_t*>(m_buffer) + m_received,
                                          int(left > 0 ? left : 0));
        }
        Allocator::FreeKind(text, kAllocTempText);
        if (decoded < 0) {
            m_refused = true;
            Drop();
            return kRefused;
        }
        m_received += adds;
    }
    if (m_received >= m_total) {
        m_done = true;
        return kComplete;
    }
    return kIncomplete;
}

bool FragmentJoin::Deliver(FieldPacket* out) const
{
    if (!m_done || m_buffer == nullptr || out == nullptr)
        return false;
    // The length is the announced total, because the received count may include up to two bytes of
    // padding.
    out->SetReceivedBody(m_buffer, uint32_t(m_total));
    out->SetKind(m_kind);
    out->SetCode(m_code);
    out->SetAddress(IpAddress());
    return true;
}

} // namespace Vorn
