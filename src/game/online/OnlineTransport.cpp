/*
 * Carries game messages between peers, cutting large ones into fragments and putting them together
 * again on arrival. Outgoing messages wait in a list until the pump serialises and sends them;
 * received bytes become message objects that wait in the incoming list, or are handled on the spot
 * when their type asks for it. Processing then passes whole messages to the handler and fragments
 * to a fixed set of piles, where a completed pile yields a message handled at once. All of it
 * shares one state object, whose mutex guards the incoming list and nothing else.
 */
#include "game/online/OnlineTransport.h"

#include "game/online/OnlineClockSync.h"
#include "game/online/OnlineMessagePool.h"
#include "game/online/OnlineMessages.h"

#include <array>
#include <cstring>
#include <mutex>

namespace {

// A message being reassembled from its fragments. The payloads are copied into the pile's own
// buffer as they come; `covered` marks each byte received, so a repeated fragment counts once.
struct OnlineMessageFragmentPile {
    bool used = false;
    int32_t sourcePeer = -1;
    // Together with the peer this identifies the message; the sender stamps the same value on each
    // of its fragments.
    int32_t timeKey = 0;
    int32_t totalSize = 0;
    // Number of distinct bytes received. The message is complete when this reaches totalSize,
    // whatever order the fragments came in.
    int32_t coveredBytes = 0;
    uint32_t createdMs = 0;
    uint32_t order = 0; // creation order, to find the oldest
    // One bit per payload byte: byte i is bit (i & 7) of entry i >> 3.
    uint8_t covered[PacketBitBuffer::kCapacityBytes / 8] = {};
    uint8_t bytes[PacketBitBuffer::kCapacityBytes] = {};
};

struct OlTransportState {
    bList outgoing;
    bList incoming;
    std::mutex incomingLock;
    OnlineMessageFragmentPile piles[kPileCount];
    uint32_t pileOrder = 0;
    IOnlinePeerGame* peerGame = nullptr;
    OnlineMessageHandler handler = nullptr;
    OnlineTransportCounters counters;
};

OlTransportState& OlState()
{
    // Built on first use, so callers do not depend on the initialisation order of globals in other
    // sources.
    static OlTransportState state;
    return state;
}

OnlineMessage* OlUnlink(bList& list)
{
    bNode* node = list.RemoveHead();
    return node == nullptr ? nullptr : bTNode<OnlineMessage>::ObjectOf(node);
}

// Clears the flag and nothing more, as the storage is part of the fixed array. OlNewPile resets
// the remaining fields when the pile is taken again.
void OlFreePile(OnlineMessageFragmentPile& pile) { pile.used = false; }

void OlExpirePiles(uint32_t now)
{
    // The unsigned difference stays right when the millisecond clock wraps: created at 0xFFFFFFF0
    // and checked at 0x10 gives an age of 32.
    for (OnlineMessageFragmentPile& pile : OlState().piles)
        if (pile.used && now - pile.createdMs >= kPileLifetimeMs) {
            OlFreePile(pile);
            ++OlState().counters.dropped;
        }
}

OnlineMessageFragmentPile* OlFindPile(int32_t peer, int32_t timeKey)
{
    for (OnlineMessageFragmentPile& pile : OlState().piles)
        if (pile.used && pile.sourcePeer == peer && pile.timeKey == timeKey)
            return &pile;
    return nullptr;
}

// A free pile for the peer: the peer's oldest goes when it has kPilesPerPeer already, the oldest
// of all when every pile is taken.
OnlineMessageFragmentPile* OlNewPile(int32_t peer)
{
    OlTransportState& s = OlState();
    int ofPeer = 0;
    OnlineMessageFragmentPile* oldestOfPeer = nullptr;
    OnlineMessageFragmentPile* oldest = nullptr;
    OnlineMessageFragmentPile* freePile = nullptr;
    for (OnlineMessageFragmentPile& pile : s.piles) {
        if (!pile.used) {
            if (freePile == nullptr)
                freePile = &pile;
            continue;
        }
        if (oldest == nullptr || pile.order < oldest->order)
            oldest = &pile;
        if (pile.sourcePeer == peer) {
            ++ofPeer;
            if (oldestOfPeer == nullptr || pile.order < oldestOfPeer->order)
                oldestOfPeer = &pile;
        }
    }
    OnlineMessageFragmentPile* pile = freePile;
    // The peer's own limit is tested first, even when a free pile exists, so one peer with many
    // unfinished messages pushes out its own and not those of others.
    if (ofPeer >= kPilesPerPeer)
        pile = oldestOfPeer;
    else if (pile == nullptr)
        pile = oldest;
    // Still marked used means an unfinished message is being thrown out, which counts as dropped.
    if (pile->used)
        ++s.counters.dropped;
    // Everything but the byte array starts afresh: only covered bytes are ever read from it.
    std::memset(pile->covered, 0, sizeof(pile->covered));
    pile->timeKey = 0;
    pile->totalSize = 0;
    pile->coveredBytes = 0;
    pile->createdMs = 0;
    pile->used = true;
    pile->sourcePeer = peer;
    pile->order = ++s.pileOrder;
    return pile;
}

// Reads a reassembled or received message, hands it to the handler and deletes it.
void OlHandle(OnlineMessage* message)
{
    OlTransportState& s = OlState();
    // A message that cannot be read counts as dropped; one that arrives while no handler is set is
    // deleted without being counted.
    if (!message->message->Deserialize(message->bits)) {
        ++s.counters.dropped;
    } else if (s.handler != nullptr) {
        s.handler(*message->message, message->sourcePeer);
    }
    // The message ends here, so a handler must copy whatever it wants to keep.
    DeleteOnlineMessage(message);
}

// The set bits of a byte (a table: the baseline processor has no population count).
int32_t OlBitsSet(uint8_t byte)
{
    static constexpr auto kCounts = [] {
        std::array<uint8_t, 256> c{};
        for (int v = 0; v < 256; ++v)
            c[size_t(v)] = uint8_t((v & 1) + ((v >> 1) & 1) + ((v >> 2) & 1) + ((v >> 3) & 1) + ((v >> 4) & 1) +
                                   ((v >> 5) & 1) + ((v >> 6) & 1) + ((v >> 7) & 1));
        return c;
    }();
    return kCounts[byte];
}

// Takes one fragment into its pile; a complete pile becomes its message, handled at once.
void AddOnlineMessageFragment(const OLMSG_BigMessage& fragment, int32_t peer)
{
    OlTransportState& s = OlState();
    const int32_t total = fragment.totalSize;
    const int32_t offset = fragment.offset;
    const int32_t length = fragment.length;
    // The copy into the pile and the bitmap loop rely on these limits. The payload really read
    // must also be as long as the fragment claims, or stale bytes would be marked as received.
    if (offset < 0 || length < 0 || total <= 0 || total > PacketBitBuffer::kCapacityBytes ||
        offset + length > total || fragment.payloadLength != length) {
        ++s.counters.dropped;
        return;
    }
    OnlineMessageFragmentPile* pile = OlFindPile(peer, fragment.timeKey);
    // A different total under the same key cannot belong to the same message. The fragment is
    // refused and the pile stays as it is.
    if (pile != nullptr && pile->totalSize != total) {
        ++s.counters.dropped;
        return;
    }
    if (pile == nullptr) {
        pile = OlNewPile(peer);
        pile->timeKey = fragment.timeKey;
        pile->totalSize = total;
        // The lifetime runs from the first fragment; later ones do not extend it.
        pile->createdMs = OnlineSessionMilliseconds();
    }
    std::memcpy(pile->bytes + offset, fragment.payload, size_t(length));
    // Marks the bytes covered a bitmap byte at a time, counting only bytes not covered before
    // (a repeated fragment adds nothing).
    for (int32_t i = offset; i < offset + length;) {
        // Offset 5 and length 10 take two rounds. The first has low 5 and high 8, mask 0xE0, and
        // covers bytes 5 to 7; the second has low 0 and high 7, mask 0x7F, and covers bytes 8 to
        // 14. That adds 3 + 7 = 10 when none was covered before.
        const int low = i & 7;
        const int high = offset + length - i < 8 - low ? low + (offset + length - i) : 8;
        const uint8_t mask = uint8_t(((1u << high) - 1u) & ~((1u << low) - 1u));
        pile->coveredBytes += OlBitsSet(uint8_t(mask & ~pile->covered[i >> 3]));
        pile->covered[i >> 3] = uint8_t(pile->covered[i >> 3] | mask);
        i += high - low;
    }
    if (pile->coveredBytes < pile->totalSize)
        return;

    // The message's type is its first 32 bits, most significant first (bytes past a short
    // message read as 0).
    uint32_t typeId = 0;
    for (int32_t k = 0; k < 4; ++k)
        typeId = (typeId << 8) | (k < pile->totalSize ? pile->bytes[k] : 0u);
    OnlineMessage* whole = typeId == OLMSGType_BigMessage
                               ? nullptr // a fragment never carries fragments
                               : CreateOnlineMessage(typeId, peer, pile->bytes, pile->totalSize, nullptr);
    // Released after the message has been created from its bytes and before the handler runs,
    // whether or not creation succeeded.
    OlFreePile(*pile);
    if (whole == nullptr) {
        ++s.counters.dropped;
        return;
    }
    ++s.counters.reassembled;
    OlHandle(whole);
}

} // namespace

void SetOnlinePeerGame(IOnlinePeerGame* game) { OlState().peerGame = game; }
IOnlinePeerGame* GetOnlinePeerGame() { return OlState().peerGame; }
void SetOnlineMessageHandler(OnlineMessageHandler handler) { OlState().handler = handler; }
OnlineTransportCounters& GetOnlineTransportCounters() { return OlState().counters; }
void HandleAndDeleteOnlineMessage(OnlineMessage* message) { OlHandle(message); }

// From here on the list owns the message: the pump deletes it after sending, so the caller must
// not touch it afterwards. Null is ignored.
void QueueOutgoingOnlineMessage(IOnlineMessage* message)
{
    if (message == nullptr)
        return;
    OnlineMessage* slot = OnlineMessageOf(message);
    OlState().outgoing.AddTail(slot);
}

// Does not take ownership; the caller deletes the message. Without a peer game nothing is sent or
// counted, and since the pump deletes regardless, messages pumped in that state are gone.
void SendOnlineMessage(OnlineMessage* message)
{
    OlTransportState& s = OlState();
    if (s.peerGame == nullptr)
        return;
    s.peerGame->SendToAll(message->bits.Data(), message->bits.ByteSize(), message->message->reliable, 1);
    ++s.counters.sent;
}

void PumpOutgoingOnlineMessages()
{
    OlTransportState& s = OlState();
    while (OnlineMessage* message = OlUnlink(s.outgoing)) {
        // A message without this flag goes out with the bits it already holds.
        if (message->message->needsSerialising)
            message->message->Serialize(message->bits);
        const int32_t count = message->bits.ByteSize();
        if (count < kOnlineWholeMessageLimit) {
            SendOnlineMessage(message);
        } else {
            // The low 16 bits of the clock, taken once so that the fragments agree: 70000 ms gives
            // 4464. Values from 32768 up turn negative, which does no harm because the key is only
            // compared for equality.
            const int16_t timeKey = int16_t(uint16_t(OnlineSessionMilliseconds()));
            int32_t remaining = count;
            int32_t offset = 0;
            while (remaining > 0) {
                // Full fragments first, then the remainder: a message of twice
                // kOnlineFragmentPayload plus 10 bytes goes out as two full ones and one of 10.
                const int32_t length = remaining < kOnlineFragmentPayload ? remaining : kOnlineFragmentPayload;
                OLMSG_BigMessage* fragment = NewOnlineMessage<OLMSG_BigMessage>();
                if (fragment == nullptr) {
                    // No slot: the rest of this message cannot go; the receiver's pile expires.
                    ++s.counters.dropped;
                    break;
                }
                // Asked for whatever the original message wanted, because a single lost fragment
                // would make the whole message useless.
                fragment->reliable = true;
                fragment->timeKey = timeKey;
                fragment->totalSize = int16_t(count);
                fragment->offset = int16_t(offset);
                fragment->length = int16_t(length);
                fragment->payloadLength = length;
                std::memcpy(fragment->payload, message->bits.Data() + offset, size_t(length));
                OnlineMessage* slot = OnlineMessageOf(fragment);
                fragment->Serialize(slot->bits);
                SendOnlineMessage(slot);
                ++s.counters.fragmentsSent;
                // Given back in every round, so a long message needs one extra slot at a time and
                // not one per fragment.
                DeleteOnlineMessage(slot);
                remaining -= length;
                offset += length;
            }
        }
        DeleteOnlineMessage(message);
    }
}

void ReceiveOnlineMessage(int32_t sourcePeer, const uint8_t* bytes, int32_t count)
{
    OlTransportState& s = OlState();
    // Four bytes are the least that holds the type id read below. What fails here counts as
    // dropped but not as received.
    if (bytes == nullptr || count < 4 || count > PacketBitBuffer::kCapacityBytes) {
        ++s.counters.dropped;
        return;
    }
    ++s.counters.received;
    const uint32_t typeId = uint32_t(bytes[0]) << 24 | uint32_t(bytes[1]) << 16 | uint32_t(bytes[2]) << 8 | bytes[3];
    bool atOnce = false;
    OnlineMessage* message = CreateOnlineMessage(typeId, sourcePeer, bytes, count, &atOnce);
    if (message == nullptr) {
        ++s.counters.dropped;
        return;
    }
    // Runs the handler inside this call, ahead of messages already waiting in the list.
    if (atOnce) {
        OlHandle(message);
        return;
    }
    std::lock_guard<std::mutex> guard(s.incomingLock);
    s.incoming.AddTail(message);
}

void ProcessIncomingOnlineMessages()
{
    OlTransportState& s = OlState();
    // Done before new fragments are taken, so a fragment that comes after its pile's lifetime
    // opens a new pile instead of joining the old one.
    OlExpirePiles(OnlineSessionMilliseconds());
    for (;;) {
        OnlineMessage* message = nullptr;
        {
            // Held just for the unlinking. The mutex is not recursive, so a handler that received
            // or counted messages would deadlock if the lock were still held while it ran.
            std::lock_guard<std::mutex> guard(s.incomingLock);
            message = OlUnlink(s.incoming);
        }
        if (message == nullptr)
            break;
        if (message->message->GetTypeId() == OLMSGType_BigMessage) {
            auto* fragment = static_cast<OLMSG_BigMessage*>(message->message);
            if (fragment->Deserialize(message->bits))
                AddOnlineMessageFragment(*fragment, message->sourcePeer);
            else
                ++s.counters.dropped;
            // The payload has been copied into the pile by now, so the fragment itself is no
            // longer needed.
            DeleteOnlineMessage(message);
        } else {
            OlHandle(message);
        }
    }
}

// Frees the peer's unfinished messages without counting them as dropped, unlike expiry and
// eviction.
void DeleteFragmentPilesOfPeer(int32_t peer)
{
    for (OnlineMessageFragmentPile& pile : OlState().piles)
        if (pile.used && pile.sourcePeer == peer)
            OlFreePile(pile);
}

void DeleteAllFragmentPiles()
{
    for (OnlineMessageFragmentPile& pile : OlState().piles)
        OlFreePile(pile);
}

// Discards waiting messages of both directions unhandled and unsent, along with the unfinished
// piles. The peer game, the handler and the counters stay as they are.
void ClearAllOnlineMessages()
{
    OlTransportState& s = OlState();
    {
        std::lock_guard<std::mutex> guard(s.incomingLock);
        while (OnlineMessage* message = OlUnlink(s.incoming))
            DeleteOnlineMessage(message);
    }
    while (OnlineMessage* message = OlUnlink(s.outgoing))
        DeleteOnlineMessage(message);
    DeleteAllFragmentPiles();
}

int OnlineFragmentPileCount()
{
    int n = 0;
    for (const OnlineMessageFragmentPile& pile : OlState().piles)
        n += pile.used ? 1 : 0;
    return n;
}

int OnlineIncomingCount()
{
    OlTransportState& s = OlState();
    // Takes the same lock as receiving, so it must not be called by code that already holds it.
    std::lock_guard<std::mutex> guard(s.incomingLock);
    return s.incoming.CountElements();
}

// No lock covers the outgoing list, so this belongs on the thread that queues and pumps.
int OnlineOutgoingCount() { return OlState().outgoing.CountElements(); }
