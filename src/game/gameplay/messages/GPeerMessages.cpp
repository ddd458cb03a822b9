/*
 * Turns race messages into bits and back, and builds them from a type id or from an adapter's
 * decision. For sending, Compose makes the object and Serialize puts the id ahead of what
 * SerializeFields writes. For receiving, Read takes the id, Create picks the class and
 * DeserializeFields fills it. The wire carries no field tags, so a DeserializeFields must mirror
 * its SerializeFields step for step. Overrun is tested after the reads, so a message that failed
 * may hold partly read values.
 */
#include "game/gameplay/messages/GPeerMessages.h"

#include "game/gameplay/adapters/GAdapterServices.h"
#include "game/render/cars/PacketBitBuffer.h"

#include <cstring>

// Worst case in bytes: 16 for the type id and three int32s, 2 + 26 for the name, 2 + 4 for the car
// key and 2 + 2,540 for the customisation, which is exactly 2,592. One more byte in any field
// breaks the build here.
static_assert(16 + 2 + OLMSG_PlayerCarData::kMaxSentName + 2 + 4 + 2 + sizeof(PeerCarCustomization) <= 2592,
              "the player car message fits the bit buffer");

namespace {

// The cast to unsigned keeps the bit pattern, so -1 travels as 0xFFFFFFFF and PeerReadInt gives -1
// again.
void PeerWriteInt(PacketBitBuffer& b, int32_t v) { b.WriteBits(uint32_t(v), 32); }
int32_t PeerReadInt(PacketBitBuffer& b) { return int32_t(b.ReadBits(32)); }
void PeerWriteBool(PacketBitBuffer& b, bool v) { b.WriteBits(v ? 1u : 0u, 1); }
bool PeerReadBool(PacketBitBuffer& b) { return b.ReadBits(1) == 1u; }

// Reads a byte block into a field of `capacity` bytes: a longer block is refused (false), a
// shorter one leaves the rest of the field zero. The field is zeroed first either way.
bool PeerReadBlock(PacketBitBuffer& b, void* field, size_t capacity, int32_t* length = nullptr)
{
    std::memset(field, 0, capacity);
    // The returned count is the block's length, which may differ from the field's size; a block of
    // exactly `capacity` bytes is accepted.
    const int32_t n = b.ReadBytes(field, capacity);
    if (length != nullptr)
        *length = n;
    if (n < 0 || size_t(n) > capacity) {
        // Clears whatever the refused read may have left, so a caller that goes on sees zeros and
        // not half a block.
        std::memset(field, 0, capacity);
        return false;
    }
    return true;
}

} // namespace

bool IOnlineMessage::Deserialize(PacketBitBuffer& buffer)
{
    // The id's 32 bits are consumed even when they don't match, so the same buffer position can't
    // simply be offered to another message.
    if (buffer.ReadBits(32) != mTypeId)
        return false;
    return DeserializeFields(buffer) && !buffer.Overrun();
}

void IOnlineMessage::Serialize(PacketBitBuffer& buffer)
{
    buffer.WriteBits(mTypeId, 32);
    SerializeFields(buffer);
    // SerializeFields is const, so the flag is cleared here, once for every message type.
    needsSerialising = false;
}

bool OLMSG_OneValue::DeserializeFields(PacketBitBuffer& buffer)
{
    value = PeerReadInt(buffer);
    return !buffer.Overrun();
}
void OLMSG_OneValue::SerializeFields(PacketBitBuffer& buffer) const { PeerWriteInt(buffer, value); }

bool OLMSG_ValueAndFlag::DeserializeFields(PacketBitBuffer& buffer)
{
    value = PeerReadInt(buffer);
    flag = PeerReadBool(buffer);
    return !buffer.Overrun();
}
void OLMSG_ValueAndFlag::SerializeFields(PacketBitBuffer& buffer) const
{
    PeerWriteInt(buffer, value);
    PeerWriteBool(buffer, flag);
}

// ---- OLMSG_PlayerCarData ----

OLMSG_PlayerCarData::OLMSG_PlayerCarData() : IOnlineMessage(kTypeId)
{
    // The whole block is sent whether or not it was filled in, so it has to start from known
    // bytes.
    std::memset(customization.bytes, 0, sizeof(customization.bytes));
}

void OLMSG_PlayerCarData::SetName(const char* text)
{
    std::memset(name, 0, sizeof(name));
    // Null gives an empty name. The copy stops at 31 characters, so the last byte stays zero from
    // the memset and terminates the text.
    if (text != nullptr)
        std::strncpy(name, text, kNameField - 1);
}

bool OLMSG_PlayerCarData::DeserializeFields(PacketBitBuffer& buffer)
{
    onlineValue = PeerReadInt(buffer);
    racerKey = PeerReadInt(buffer);
    reserved = PeerReadInt(buffer);
    // The name: at most 31 characters, terminated inside the 32-character field.
    bool ok = PeerReadBlock(buffer, name, kNameField - 1);
    // The block read covers only the first 31 bytes, so the terminator is written separately.
    name[kNameField - 1] = '\0';
    uint8_t key[4];
    // The read stands before `&& ok` so that it runs even after an earlier refusal; the other way
    // round, short-circuiting would skip it and leave `key` unset for the next line.
    ok = PeerReadBlock(buffer, key, sizeof(key)) && ok;
    // Bytes 78 56 34 12 give 0x12345678 on any host. A block shorter than 4 bytes leaves the high
    // bytes zero.
    carKey = uint32_t(key[0]) | uint32_t(key[1]) << 8 | uint32_t(key[2]) << 16 | uint32_t(key[3]) << 24;
    ok = PeerReadBlock(buffer, customization.bytes, sizeof(customization.bytes)) && ok;
    return ok && !buffer.Overrun();
}

void OLMSG_PlayerCarData::SerializeFields(PacketBitBuffer& buffer) const
{
    PeerWriteInt(buffer, onlineValue);
    PeerWriteInt(buffer, racerKey);
    PeerWriteInt(buffer, reserved);
    // Sends no terminator: the reader's zero fill supplies it. A 30-character name goes out as its
    // first 26, a 10-character one as 10.
    buffer.WriteBytes(name, uint16_t(strnlen(name, kMaxSentName)));
    const uint8_t key[4] = {uint8_t(carKey), uint8_t(carKey >> 8), uint8_t(carKey >> 16), uint8_t(carKey >> 24)};
    buffer.WriteBytes(key, sizeof(key));
    buffer.WriteBytes(customization.bytes, uint16_t(sizeof(customization.bytes)));
}

// ---- OLMSG_EventSettings ----

bool OLMSG_EventSettings::DeserializeFields(PacketBitBuffer& buffer)
{
    // Six int32s and five single bits make 197 bits, with no padding after a bit, so one field
    // read out of turn shifts everything behind it. The order is not that of the flag numbers:
    // flag1 and flag2 come early, flag0 after parameterFlag.
    eventIndex = PeerReadInt(buffer);
    raceType = PeerReadInt(buffer);
    flag1 = PeerReadBool(buffer);
    flag2 = PeerReadBool(buffer);
    sessionSetting = PeerReadInt(buffer);
    roundCount = PeerReadInt(buffer);
    lapsOrMinutes = PeerReadInt(buffer);
    parameterFlag = PeerReadBool(buffer);
    flag0 = PeerReadBool(buffer);
    parameterValue = PeerReadInt(buffer);
    roomFlag = PeerReadBool(buffer);
    return !buffer.Overrun();
}

void OLMSG_EventSettings::SerializeFields(PacketBitBuffer& buffer) const
{
    PeerWriteInt(buffer, eventIndex);
    PeerWriteInt(buffer, raceType);
    PeerWriteBool(buffer, flag1);
    PeerWriteBool(buffer, flag2);
    PeerWriteInt(buffer, sessionSetting);
    PeerWriteInt(buffer, roundCount);
    PeerWriteInt(buffer, lapsOrMinutes);
    PeerWriteBool(buffer, parameterFlag);
    PeerWriteBool(buffer, flag0);
    PeerWriteInt(buffer, parameterValue);
    PeerWriteBool(buffer, roomFlag);
}

// ---- OLMSG_RacerFinished ----

OLMSG_RacerFinished::OLMSG_RacerFinished() : IOnlineMessage(kTypeId) { result = GRacerResults{}; }

bool OLMSG_RacerFinished::DeserializeFields(PacketBitBuffer& buffer)
{
    racerKey = PeerReadInt(buffer);
    uint8_t block[sizeof(GRacerResults)];
    const bool ok = PeerReadBlock(buffer, block, sizeof(block));
    // Runs even when the block was refused; it is all zeros then, so `result` never receives
    // indeterminate bytes.
    std::memcpy(&result, block, sizeof(block));
    return ok && !buffer.Overrun();
}

void OLMSG_RacerFinished::SerializeFields(PacketBitBuffer& buffer) const
{
    PeerWriteInt(buffer, racerKey);
    uint8_t block[sizeof(GRacerResults)];
    // The result travels as its raw memory image, so both machines must agree on its layout and
    // byte order; the asserts in the header pin size and offsets.
    std::memcpy(block, &result, sizeof(block));
    buffer.WriteBytes(block, uint16_t(sizeof(block)));
}

// ---- OLMSG_UpdatePursuit ----

OLMSG_UpdatePursuit::OLMSG_UpdatePursuit() : IOnlineMessage(kTypeId) {}

bool OLMSG_UpdatePursuit::DeserializeFields(PacketBitBuffer& buffer)
{
    // No count is sent: all eight entries travel each time, unused ones with their racerKey of -1.
    // The fields therefore take a fixed 8 × 64 + 32 = 544 bits.
    for (Entry& e : entries) {
        e.racerKey = PeerReadInt(buffer);
        e.value = buffer.ReadFloat();
    }
    total = buffer.ReadFloat();
    return !buffer.Overrun();
}

void OLMSG_UpdatePursuit::SerializeFields(PacketBitBuffer& buffer) const
{
    for (const Entry& e : entries) {
        PeerWriteInt(buffer, e.racerKey);
        buffer.WriteFloat(e.value);
    }
    buffer.WriteFloat(total);
}

// ---- the factory ----

namespace GPeerMessages {

// A message class needs a case here to be received, since Read gets its objects only from this
// switch. Two classes with the same kTypeId would not compile as duplicate cases.
std::unique_ptr<IOnlineMessage> Create(uint32_t typeId)
{
    switch (typeId) {
    case OLMSG_ReadyForGameRoomInit::kTypeId: return std::make_unique<OLMSG_ReadyForGameRoomInit>();
    case OLMSG_RoomVetoCount::kTypeId: return std::make_unique<OLMSG_RoomVetoCount>();
    case OLMSG_RoomVoteRacenowCount::kTypeId: return std::make_unique<OLMSG_RoomVoteRacenowCount>();
    case OLMSG_PlayerCarData::kTypeId: return std::make_unique<OLMSG_PlayerCarData>();
    case OLMSG_EventSettings::kTypeId: return std::make_unique<OLMSG_EventSettings>();
    case OLMSG_EventReady::kTypeId: return std::make_unique<OLMSG_EventReady>();
    case OLMSG_RoundLoaded::kTypeId: return std::make_unique<OLMSG_RoundLoaded>();
    case OLMSG_RacerReady::kTypeId: return std::make_unique<OLMSG_RacerReady>();
    case OLMSG_RacerFinished::kTypeId: return std::make_unique<OLMSG_RacerFinished>();
    case OLMSG_NotifyPickUp::kTypeId: return std::make_unique<OLMSG_NotifyPickUp>();
    case OLMSG_NotifyDropOff::kTypeId: return std::make_unique<OLMSG_NotifyDropOff>();
    case OLMSG_NotifyPickUpPoint::kTypeId: return std::make_unique<OLMSG_NotifyPickUpPoint>();
    case OLMSG_NotifyDropOffPoint::kTypeId: return std::make_unique<OLMSG_NotifyDropOffPoint>();
    case OLMSG_UpdatePursuit::kTypeId: return std::make_unique<OLMSG_UpdatePursuit>();
    case OLMSG_NotifyPlayerBusted::kTypeId: return std::make_unique<OLMSG_NotifyPlayerBusted>();
    case OLMSG_ReadyForArbitration::kTypeId: return std::make_unique<OLMSG_ReadyForArbitration>();
    default: return nullptr;
    }
}

std::unique_ptr<IOnlineMessage> Read(PacketBitBuffer& buffer)
{
    const uint32_t typeId = buffer.ReadBits(32);
    // Tested before Create, so that an id made up of missing bits is not looked up.
    if (buffer.Overrun())
        return nullptr;
    std::unique_ptr<IOnlineMessage> message = Create(typeId);
    // The id is already consumed, hence DeserializeFields and not Deserialize. For an unknown id
    // the fields stay unread, and the buffer is left just behind the id.
    if (message == nullptr || !message->DeserializeFields(buffer) || buffer.Overrun())
        return nullptr;
    // New messages start with the flag set; one that came in has nothing waiting to be written.
    // sourcePeer is still -1 here, so the caller has to fill it in.
    message->needsSerialising = false;
    return message;
}

std::unique_ptr<IOnlineMessage> Compose(const GAdapterPeerMessage& m)
{
    switch (m.kind) {
    case GAdapterPeerMessage::kRoundLoaded: return std::make_unique<OLMSG_RoundLoaded>();
    case GAdapterPeerMessage::kEventReady: return std::make_unique<OLMSG_EventReady>();
    case GAdapterPeerMessage::kReadyForArbitration: return std::make_unique<OLMSG_ReadyForArbitration>();
    case GAdapterPeerMessage::kRacerReady: {
        auto msg = std::make_unique<OLMSG_RacerReady>();
        msg->value = m.a;
        return msg;
    }
    case GAdapterPeerMessage::kRacerFinished: {
        auto msg = std::make_unique<OLMSG_RacerFinished>();
        msg->racerKey = m.a;
        uint8_t block[sizeof(GRacerResults)] = {};
        if (m.block != nullptr)
            std::memcpy(block, m.block, m.blockSize < sizeof(block) ? m.blockSize : sizeof(block));
        std::memcpy(&msg->result, block, sizeof(block));
        return msg;
    }
    case GAdapterPeerMessage::kNotifyPickUp:
    case GAdapterPeerMessage::kNotifyDropOff:
    case GAdapterPeerMessage::kNotifyPickUpPoint:
    case GAdapterPeerMessage::kNotifyDropOffPoint: {
        // The four kinds differ only in the type id that their constructors set, so they share the
        // base pointer and the single assignment of `value`.
        std::unique_ptr<OLMSG_OneValue> msg;
        if (m.kind == GAdapterPeerMessage::kNotifyPickUp)
            msg = std::make_unique<OLMSG_NotifyPickUp>();
        else if (m.kind == GAdapterPeerMessage::kNotifyDropOff)
            msg = std::make_unique<OLMSG_NotifyDropOff>();
        else if (m.kind == GAdapterPeerMessage::kNotifyPickUpPoint)
            msg = std::make_unique<OLMSG_NotifyPickUpPoint>();
        else
            msg = std::make_unique<OLMSG_NotifyDropOffPoint>();
        msg->value = m.a;
        return msg;
    }
    case GAdapterPeerMessage::kNotifyPlayerBusted: {
        auto msg = std::make_unique<OLMSG_NotifyPlayerBusted>();
        msg->value = m.a;
        msg->flag = m.b != 0;
        return msg;
    }
    case GAdapterPeerMessage::kEventSettings: {
        auto msg = std::make_unique<OLMSG_EventSettings>();
        // Only these five fields come from the adapter; race type, rounds, laps, parameters and
        // roomFlag keep their defaults for the caller to set.
        msg->eventIndex = m.a;
        msg->sessionSetting = m.b;
        msg->flag0 = m.flags[0] != 0;
        msg->flag1 = m.flags[1] != 0;
        msg->flag2 = m.flags[2] != 0;
        return msg;
    }
    case GAdapterPeerMessage::kPlayerCarData: {
        auto msg = std::make_unique<OLMSG_PlayerCarData>();
        // Only the racer is known here; name and carKey are still empty as well.
        msg->racerKey = m.a;
        return msg;
    }
    default: return nullptr;
    }
}

} // namespace GPeerMessages
