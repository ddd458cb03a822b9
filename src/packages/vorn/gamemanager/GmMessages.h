#pragma once
// Peer-session system messages: the message ids, the message writer (a 1200-byte buffer with the
// header byte, id + 128, written first), the header test of a received message, and the records
// that messages embed: attribute maps, the player record, the host-property block, the roster's
// game settings and the voice-receiver lists. Records decode into native structures and refuse
// values a receiver would index with (slots, counts, address kinds) when they are out of range.
#include <cstdint>

#include "packages/vorn/gamemanager/GmStream.h"

namespace Vorn {

class AttributeCollection;
class PeerAddress;

enum GmMsgId : int32_t {
    GmMsgHello = 0,
    GmMsgGoodbye = 1,
    GmMsgRoster = 2,
    GmMsgRosterElement = 3,
    GmMsgRosterAck = 4,
    GmMsgJoin = 5,
    GmMsgJoinQuery = 6,
    GmMsgJoinQueryResult = 7,
    GmMsgMeshJoin = 8,
    GmMsgJoinComplete = 9,
    GmMsgLeave = 10,
    GmMsgConnectionUp = 11,
    GmMsgConnectionDown = 12,
    GmMsgRelayRequest = 13,
    GmMsgRelayedData = 14,
    GmMsgHostProperties = 15,
    GmMsgStartRequest = 16,
    GmMsgReserved17 = 17,
    GmMsgGameStart = 18,
    GmMsgGameEnd = 19,
    GmMsgVoiceChange = 20,
    GmMsgVoiceReceivers = 21,
    GmMsgMigrationFinish = 22,
    GmMsgPlaygroupChange = 23,
    GmMsgMatchSetup = 28
};

constexpr int kGmProtocolVersion = 20;
constexpr int kGmHandlerSlots = 29;        // ids 0 to 28 pass the header test
constexpr uint32_t kGmMessageBytes = 1200; // every system message's buffer
constexpr uint32_t kGmRelayMaxBytes = 1200;
constexpr int kGmAttributeRoom = 64;       // characters kept of a received key or value
constexpr int kGmPlayerNameRoom = 128;
constexpr int kGmGameNameRoom = 128;
constexpr int kGmVoiceReceiverMax = 127;

// The id of a received message from its first byte, or -1 when the byte is not a valid header
// (read as a signed byte it must not be above -100).
int GmMessageIdOf(uint8_t firstByte);

// The writer of one message: the header byte at once, and with the second form an Int32 after it.
class GmMessage : public GmStreamWriter {
public:
    explicit GmMessage(int id);
    GmMessage(int id, int32_t value);
    GmMessage(const GmMessage&) = delete;
    GmMessage& operator=(const GmMessage&) = delete;
    const uint8_t* Bytes() const { return m_storage.Data(); }
    uint32_t Length() const { return m_storage.Size(); }

private:
    GmStreamBuffer m_storage;
};

// Attribute map: Int8 count, then key and value Strings in iteration order. At most 127 pairs
// are written.
void WriteGmAttributes(GmStreamWriter& writer, const AttributeCollection& attributes);
// Reads a map into `into` (may be null: the pairs are consumed). Keys and values keep their first
// 64 characters; a count of 0 or less is an empty map. Pairs the collection refuses are dropped.
void ReadGmAttributes(GmStreamReader& reader, AttributeCollection* into);

// The address a player record carries: kind 0 an address pair, 1 an id address, 2 a value
// address (its four bytes in memory order).
struct GmRecordAddress {
    int8_t kind = 0;
    uint32_t internalAddress = 0;
    uint16_t internalPort = 0;
    uint32_t externalAddress = 0;
    uint16_t externalPort = 0;
    uint64_t id = 0;
    uint8_t value[4] = {};
    uint16_t port = 0; // the port of kinds 1 and 2

    // The record's address as a peer address from the allocator (the caller destroys it).
    PeerAddress* MakePeerAddress() const;
    // Copies a peer address's own values (nothing for null).
    void From(const PeerAddress* address);
    bool operator==(const GmRecordAddress& o) const;
};

// How a player of a peer game travels.
struct GmPlayerRecord : GmSerializable {
    int32_t pid = 0;
    int32_t slot = -1;       // index in the game's player-slot array, -1 for none
    int32_t talkerSlot = -1; // index in the voice-talker array, -1 for none
    char name[kGmPlayerNameRoom + 1] = {};
    int64_t userId = 0;
    int8_t state = 0;
    uint64_t userKey = 0;
    int8_t playerType = 0; // 0 participant, 1 observer
    GmRecordAddress address;
    bool voiceOn = false;
    int64_t playgroupId = 0;

    // Limits a received record is checked against: slot in -1 .. slotCount - 1, talkerSlot in
    // -1 .. talkerCount - 1.
    int32_t slotCount = 0x7FFFFFFF;
    int32_t talkerCount = 0x7FFFFFFF;

    int32_t Serialize(GmStreamWriter& writer) const override;
    // -1005 for an out-of-range slot, talker slot, player type or address kind.
    int32_t Deserialize(GmStreamReader& reader) override;
};

// Slots and voice participation of one player type.
struct GmCapacity {
    uint16_t slots = 0;
    bool voice = false;
};

// The game settings a host announces (message 15, and the roster's settings).
struct GmGameSettings {
    bool ranked = false;
    bool joinInProgress = false;
    bool presenceJoinable = false;
    int8_t privacy = 0;
    int8_t admissionMode = 0;
    uint16_t flags = 0;
    int8_t meshMode = 0;
    int8_t voiceMode = 0;
    bool started = false;
    bool migratable = false;
    GmCapacity capacities[2]; // participants, observers
    char name[kGmGameNameRoom + 1] = {};
};

// Joinable through presence: presenceJoinable, unless play has started without join in progress.
bool GmPresenceJoinable(const GmGameSettings& settings);
// Invitable: not with privacy 2, not once started without join in progress, not with privacy 1
// unless this side is the host, not with admission closed.
bool GmInvitable(const GmGameSettings& settings, bool isHost);
// The player's log of a received host-property update: "GM: Received host property update: GM:
// R=%s, Prog=%s, Pres=%s, I=%s, Participants=[%i of %i], Observers=[%i of %i]\n" with T or F.
void GmLogHostPropertyUpdate(const GmGameSettings& settings, bool isHost, int joinedParticipants,
                             int joinedObservers);

// Message 15's body: ranked, joinInProgress, presenceJoinable AND admissionMode != 0, privacy,
// admissionMode, flags, capacities, name.
void WriteGmHostProperties(GmStreamWriter& writer, const GmGameSettings& settings);
void ReadGmHostProperties(GmStreamReader& reader, GmGameSettings& settings);

// Message 2's body up to the host's record.
struct GmRosterHeader {
    int16_t protocolVersion = kGmProtocolVersion;
    int16_t queueCapacity = 0;
    GmGameSettings settings;
    uint16_t rosterCount = 0;
    bool hasHost = false;
};
void WriteGmRosterHeader(GmStreamWriter& writer, const GmRosterHeader& header);
// -1005 when the roster count passes `maxPlayers`.
void ReadGmRosterHeader(GmStreamReader& reader, GmRosterHeader& header, int maxPlayers);

// Message 21's body.
struct GmVoiceReceivers {
    uint8_t addCount = 0;
    int32_t add[kGmVoiceReceiverMax] = {};
    uint8_t removeCount = 0;
    int32_t remove[kGmVoiceReceiverMax] = {};
};
void WriteGmVoiceReceivers(GmStreamWriter& writer, const GmVoiceReceivers& lists);
// -1005 when a count passes 127.
void ReadGmVoiceReceivers(GmStreamReader& reader, GmVoiceReceivers& lists);

} // namespace Vorn
