/*
 * Turns each race message's fields into stream bits and back, one SerializeFields and
 * DeserializeFields pair per class. A pair must touch the same fields in the same order and
 * widths, since nothing in the stream names a field. The small Ol helpers at the top fix the width
 * of numbers and flags and check texts and blocks against their fields. Writers clamp their counts
 * and lengths, while readers refuse an oversized list, text or car state. Readers return false on
 * a refusal or when the stream ran out.
 */
#include "game/online/OnlineMessages.h"

#include "game/render/cars/PacketBitBuffer.h"

#include <cstring>

namespace {

void OlWrite(PacketBitBuffer& b, uint32_t v) { b.WriteBits(v, 32); }
uint32_t OlRead(PacketBitBuffer& b) { return b.ReadBits(32); }
// A flag takes a single bit with no padding, so whatever follows it no longer starts on a byte
// boundary.
void OlWriteFlag(PacketBitBuffer& b, bool v) { b.WriteBits(v ? 1u : 0u, 1); }
bool OlReadFlag(PacketBitBuffer& b) { return b.ReadBits(1) == 1u; }

// A text into a field of `field` bytes (room for the terminator kept): a longer one refuses the
// message and leaves the field empty.
bool OlReadText(PacketBitBuffer& b, char* text, size_t field)
{
    std::memset(text, 0, field);
    const int32_t n = b.ReadString(text, field);
    // The length must stay below the field size to leave room for the terminator: in a 32-byte
    // field 31 passes and 32 is refused. A negative result counts as a failed read.
    if (n < 0 || size_t(n) >= field) {
        std::memset(text, 0, field);
        return false;
    }
    return true;
}

// A block of exactly `capacity` bytes at most: a longer one refuses the message.
bool OlReadBlock(PacketBitBuffer& b, void* field, size_t capacity)
{
    std::memset(field, 0, capacity);
    const int32_t n = b.ReadBytes(field, capacity);
    // Unlike a text, a block may fill its field completely. A shorter block is accepted, and the
    // bytes it doesn't cover stay zero from the clearing above.
    if (n < 0 || size_t(n) > capacity) {
        std::memset(field, 0, capacity);
        return false;
    }
    return true;
}

void OlCopyText(char* field, size_t size, const char* text)
{
    // The zeroed last byte is the terminator, because strncpy copies at most size - 1 bytes and
    // adds none to a text that long. A null text leaves the field empty.
    std::memset(field, 0, size);
    if (text != nullptr)
        std::strncpy(field, text, size - 1);
}

} // namespace

bool OLMSG_ClockSync::DeserializeFields(PacketBitBuffer& buffer)
{
    sendTime = OlRead(buffer);
    clockValue = buffer.ReadFloat();
    // Overrun is asked once, after all the reads, so on false the fields may already hold values
    // from a stream that ran out.
    return !buffer.Overrun();
}
void OLMSG_ClockSync::SerializeFields(PacketBitBuffer& buffer) const
{
    OlWrite(buffer, sendTime);
    buffer.WriteFloat(clockValue);
}

// Ten 32-bit values and two flags make 322 bits. The unused fields still travel: leaving one out
// on one side would shift every field after it.
bool OLMSG_GameRoomInitInfo::DeserializeFields(PacketBitBuffer& buffer)
{
    fingerprint = OlRead(buffer);
    racerId = OlRead(buffer);
    roomLoadValue = OlRead(buffer);
    gridSlot = OlRead(buffer);
    unusedFloat = buffer.ReadFloat();
    managerValue = OlRead(buffer);
    carStateInterval = buffer.ReadFloat();
    roomValueA = OlRead(buffer);
    roomValueB = OlRead(buffer);
    roomLoadValue2 = OlRead(buffer);
    unusedFlag = OlReadFlag(buffer);
    gameFlag = OlReadFlag(buffer);
    return !buffer.Overrun();
}
void OLMSG_GameRoomInitInfo::SerializeFields(PacketBitBuffer& buffer) const
{
    OlWrite(buffer, fingerprint);
    OlWrite(buffer, racerId);
    OlWrite(buffer, roomLoadValue);
    OlWrite(buffer, gridSlot);
    buffer.WriteFloat(unusedFloat);
    OlWrite(buffer, managerValue);
    buffer.WriteFloat(carStateInterval);
    OlWrite(buffer, roomValueA);
    OlWrite(buffer, roomValueB);
    OlWrite(buffer, roomLoadValue2);
    OlWriteFlag(buffer, unusedFlag);
    OlWriteFlag(buffer, gameFlag);
}

bool OLMSG_GameRoomData::DeserializeFields(PacketBitBuffer& buffer)
{
    // With one-bit flags in between, unusedValue starts at bit 33 of the fields and publicRoom is
    // bit 65.
    fingerprint = OlRead(buffer);
    unusedFlag = OlReadFlag(buffer);
    unusedValue = OlRead(buffer);
    publicRoom = OlReadFlag(buffer);
    return !buffer.Overrun();
}
void OLMSG_GameRoomData::SerializeFields(PacketBitBuffer& buffer) const
{
    OlWrite(buffer, fingerprint);
    OlWriteFlag(buffer, unusedFlag);
    OlWrite(buffer, unusedValue);
    OlWriteFlag(buffer, publicRoom);
}

bool OLMSG_Timer::DeserializeFields(PacketBitBuffer& buffer)
{
    // Travels as a full 32-bit number, not as a one-bit flag.
    running = OlRead(buffer);
    startTime = buffer.ReadFloat();
    duration = buffer.ReadFloat();
    return !buffer.Overrun();
}
void OLMSG_Timer::SerializeFields(PacketBitBuffer& buffer) const
{
    OlWrite(buffer, running);
    buffer.WriteFloat(startTime);
    buffer.WriteFloat(duration);
}

bool OLMSG_PlayerActivity::DeserializeFields(PacketBitBuffer& buffer)
{
    active = OlReadFlag(buffer);
    playerId = OlRead(buffer);
    return !buffer.Overrun();
}
void OLMSG_PlayerActivity::SerializeFields(PacketBitBuffer& buffer) const
{
    OlWriteFlag(buffer, active);
    OlWrite(buffer, playerId);
}

void OLMSG_LeaderChanged::SetName(const char* text) { OlCopyText(name, sizeof(name), text); }
bool OLMSG_LeaderChanged::DeserializeFields(PacketBitBuffer& buffer)
{
    return OlReadText(buffer, name, sizeof(name)) && !buffer.Overrun();
}
void OLMSG_LeaderChanged::SerializeFields(PacketBitBuffer& buffer) const
{
    // The scan stops at 31 bytes, so even a name without a terminator stays within what OlReadText
    // accepts for this field.
    buffer.WriteBytes(name, uint16_t(strnlen(name, sizeof(name) - 1)));
}

bool OLMSG_EnterHub::DeserializeFields(PacketBitBuffer& buffer)
{
    racerId = OlRead(buffer);
    playerId = OlRead(buffer);
    skill = OlRead(buffer);
    flag = OlReadFlag(buffer);
    return !buffer.Overrun();
}
void OLMSG_EnterHub::SerializeFields(PacketBitBuffer& buffer) const
{
    OlWrite(buffer, racerId);
    OlWrite(buffer, playerId);
    OlWrite(buffer, skill);
    OlWriteFlag(buffer, flag);
}

void OLMSG_HubChatMessage::SetLine(const char* text) { OlCopyText(line, sizeof(line), text); }
bool OLMSG_HubChatMessage::DeserializeFields(PacketBitBuffer& buffer)
{
    return OlReadText(buffer, line, sizeof(line)) && !buffer.Overrun();
}
void OLMSG_HubChatMessage::SerializeFields(PacketBitBuffer& buffer) const
{
    // At most 255 bytes go out, which the 256-byte field on the reading side can hold with its
    // terminator.
    buffer.WriteBytes(line, uint16_t(strnlen(line, kLineBytes)));
}

template <uint32_t Id>
bool OLMSG_RacerValues<Id>::DeserializeFields(PacketBitBuffer& buffer)
{
    const uint32_t n = OlRead(buffer);
    // Cleared before the check so that a refused list leaves no entries to walk. The check has to
    // come before the loop, as n comes from the stream and indexes a fixed array of 8.
    count = 0;
    if (n > uint32_t(kOnlineMaxEntries))
        return false;
    for (uint32_t i = 0; i < n; ++i) {
        entries[i].racerId = OlRead(buffer);
        entries[i].value = OlRead(buffer);
    }
    count = n;
    return !buffer.Overrun();
}
template <uint32_t Id>
void OLMSG_RacerValues<Id>::SerializeFields(PacketBitBuffer& buffer) const
{
    // Clamped so a count above 8 neither reads past the array nor sends a list that the reader
    // would refuse.
    const uint32_t n = count < uint32_t(kOnlineMaxEntries) ? count : uint32_t(kOnlineMaxEntries);
    OlWrite(buffer, n);
    for (uint32_t i = 0; i < n; ++i) {
        OlWrite(buffer, entries[i].racerId);
        OlWrite(buffer, entries[i].value);
    }
}
// The member bodies are in this .cpp, so each id used with the template needs its own
// instantiation here, or other sources fail to link.
template class OLMSG_RacerValues<OLMSGType_LoadEvent>;
template class OLMSG_RacerValues<OLMSGType_StartingGrid>;

bool OLMSG_LoadRound::DeserializeFields(PacketBitBuffer& buffer)
{
    unusedValue = OlRead(buffer);
    roundValue = OlRead(buffer);
    return !buffer.Overrun();
}
void OLMSG_LoadRound::SerializeFields(PacketBitBuffer& buffer) const
{
    OlWrite(buffer, unusedValue);
    OlWrite(buffer, roundValue);
}

bool OLMSG_StartRound::DeserializeFields(PacketBitBuffer& buffer)
{
    // The number of constants is not sent, so both peers must be built with the same kConstants.
    for (float& c : constants)
        c = buffer.ReadFloat();
    roundValueA = OlRead(buffer);
    roundValueB = OlRead(buffer);
    return !buffer.Overrun();
}
void OLMSG_StartRound::SerializeFields(PacketBitBuffer& buffer) const
{
    for (float c : constants)
        buffer.WriteFloat(c);
    OlWrite(buffer, roundValueA);
    OlWrite(buffer, roundValueB);
}

bool OLMSG_StartRace::DeserializeFields(PacketBitBuffer& buffer)
{
    startTime = buffer.ReadFloat();
    return !buffer.Overrun();
}
void OLMSG_StartRace::SerializeFields(PacketBitBuffer& buffer) const { buffer.WriteFloat(startTime); }

void OLMSG_CarState::SetStateBits(const PacketBitBuffer& source)
{
    // Capped at 2048 bits before the copy, which keeps memcpy inside the state array. Bits beyond
    // the cap are dropped.
    int32_t bits = source.WriteBitCount();
    if (bits > kStateBytes * 8)
        bits = kStateBytes * 8;
    std::memset(state, 0, sizeof(state));
    // Copies whole bytes, so 13 bits take 2 bytes. stateBitCount keeps the exact 13, and the spare
    // low bits of the last byte are not sent.
    std::memcpy(state, source.Data(), size_t((bits + 7) / 8));
    stateBitCount = bits;
}

void OLMSG_CarState::StateBits(PacketBitBuffer* out) const
{
    *out = PacketBitBuffer();
    for (int32_t at = 0; at < stateBitCount; at += 8) {
        const int n = stateBitCount - at < 8 ? int(stateBitCount - at) : 8;
        // Bits sit at the top of each byte, so a partial last byte is shifted down before writing.
        // For 13 bits, the second pass has n = 5 and writes state[1] >> 3.
        out->WriteBits(uint32_t(state[at / 8]) >> (8 - n), n);
    }
}

bool OLMSG_CarState::DeserializeFields(PacketBitBuffer& buffer)
{
    racerId = OlRead(buffer);
    // The rest of the stream is the packer's: everything written after the racer id, up to the
    // message's last whole byte.
    std::memset(state, 0, sizeof(state));
    int32_t rest = buffer.WriteBitCount() - buffer.ReadBitPosition();
    if (rest < 0)
        rest = 0;
    // Refused rather than cut, before anything is stored in the state array.
    if (rest > kStateBytes * 8)
        return false;
    for (int32_t at = 0; at < rest; at += 8) {
        const int n = rest - at < 8 ? int(rest - at) : 8;
        // Puts a short last group back at the top of its byte, the layout that StateBits and
        // SerializeFields expect: 5 bits are shifted left by 3.
        state[at / 8] = uint8_t(buffer.ReadBits(n) << (8 - n));
    }
    stateBitCount = rest;
    return !buffer.Overrun();
}
void OLMSG_CarState::SerializeFields(PacketBitBuffer& buffer) const
{
    OlWrite(buffer, racerId);
    for (int32_t at = 0; at < stateBitCount; at += 8) {
        const int n = stateBitCount - at < 8 ? int(stateBitCount - at) : 8;
        buffer.WriteBits(uint32_t(state[at / 8]) >> (8 - n), n);
    }
}

bool OLMSG_SectorCrossed::DeserializeFields(PacketBitBuffer& buffer)
{
    value0 = OlRead(buffer);
    value1 = OlRead(buffer);
    value2 = buffer.ReadFloat();
    value3 = buffer.ReadFloat();
    return !buffer.Overrun();
}
void OLMSG_SectorCrossed::SerializeFields(PacketBitBuffer& buffer) const
{
    OlWrite(buffer, value0);
    OlWrite(buffer, value1);
    buffer.WriteFloat(value2);
    buffer.WriteFloat(value3);
}

bool OLMSG_OfficialResults::DeserializeFields(PacketBitBuffer& buffer)
{
    const uint32_t n = OlRead(buffer);
    count = 0;
    if (n > uint32_t(kOnlineMaxEntries))
        return false;
    for (uint32_t i = 0; i < n; ++i) {
        entries[i].racerId = OlRead(buffer);
        // The result travels as the raw bytes of the struct, so both peers need the same
        // GRacerResults layout. One refused block refuses the whole message, with count still 0.
        if (!OlReadBlock(buffer, &entries[i].result, sizeof(GRacerResults)))
            return false;
    }
    count = n;
    return !buffer.Overrun();
}
void OLMSG_OfficialResults::SerializeFields(PacketBitBuffer& buffer) const
{
    const uint32_t n = count < uint32_t(kOnlineMaxEntries) ? count : uint32_t(kOnlineMaxEntries);
    OlWrite(buffer, n);
    for (uint32_t i = 0; i < n; ++i) {
        OlWrite(buffer, entries[i].racerId);
        buffer.WriteBytes(&entries[i].result, uint16_t(sizeof(GRacerResults)));
    }
}

bool OLMSG_LatencyInfo::DeserializeFields(PacketBitBuffer& buffer)
{
    playerId = OlRead(buffer);
    latency = buffer.ReadFloat();
    return !buffer.Overrun();
}
void OLMSG_LatencyInfo::SerializeFields(PacketBitBuffer& buffer) const
{
    OlWrite(buffer, playerId);
    buffer.WriteFloat(latency);
}

bool OLMSG_BigMessage::DeserializeFields(PacketBitBuffer& buffer)
{
    // Keeps the low 16 bits and restores the sign: -1 is sent as 0xFFFFFFFF, cut to 0xFFFF and
    // read as -1 again.
    timeKey = int16_t(uint16_t(OlRead(buffer)));
    totalSize = int16_t(uint16_t(OlRead(buffer)));
    offset = int16_t(uint16_t(OlRead(buffer)));
    length = int16_t(uint16_t(OlRead(buffer)));
    std::memset(payload, 0, sizeof(payload));
    payloadLength = buffer.ReadBytes(payload, sizeof(payload));
    return !buffer.Overrun();
}
void OLMSG_BigMessage::SerializeFields(PacketBitBuffer& buffer) const
{
    OlWrite(buffer, uint32_t(int32_t(timeKey)));
    OlWrite(buffer, uint32_t(int32_t(totalSize)));
    OlWrite(buffer, uint32_t(int32_t(offset)));
    OlWrite(buffer, uint32_t(int32_t(length)));
    // Limits only the bytes taken from payload; the length number above goes out as it is. A full
    // piece is 4 bytes of type id, 16 of numbers, 2 of block length and 462 of payload, 484 in
    // all.
    const int32_t n = length < 0 ? 0 : (length > kPayloadBytes ? kPayloadBytes : length);
    buffer.WriteBytes(payload, uint16_t(n));
}
