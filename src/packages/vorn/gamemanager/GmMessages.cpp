// Peer-session messages and the records they embed.
#include "packages/vorn/gamemanager/GmMessages.h"

#include <cstdio>
#include <cstring>

#include "packages/vorn/base/Debug.h"

#include "packages/vorn/base/AttributeCollection.h"
#include "packages/vorn/lobby/PeerAddress.h"

namespace Vorn {

// Encodes and decodes the bodies of peer-session messages and the records inside them. Writers and
// readers form pairs that must handle the same fields in the same order, so a change on one side
// needs its match on the other. Most go field by field through the stream and rely on its error
// state; the player record is packed in a local block and written in one piece. GmMessageIdOf
// takes first bytes 0x80 to 0x9C as ids 0 to 28 and gives -1 for all others, so 0x8B is message
// 11.
int GmMessageIdOf(uint8_t firstByte)
{
    const int value = int(int8_t(firstByte));
    if (value > -100)
        return -1;
    return value + 128;
}

// The base writer is constructed before the member m_storage, so the id is written in the body,
// once both exist.
GmMessage::GmMessage(int id) : GmStreamWriter(m_storage), m_storage(kGmMessageBytes)
{
    WriteInt8(int8_t(id));
}

GmMessage::GmMessage(int id, int32_t value) : GmMessage(id)
{
    WriteInt32(value);
}

void WriteGmAttributes(GmStreamWriter& writer, const AttributeCollection& attributes)
{
    const int total = attributes.Count();
    // The count travels as a signed byte, so a collection of 200 attributes is cut to its first
    // 127.
    const int count = total < 0 ? 0 : (total > 127 ? 127 : total);
    writer.WriteInt8(int8_t(count));
    AttributeCollection::Position position = attributes.First();
    char key[257];
    int written = 0;
    while (written < count && attributes.Next(position, key, int(sizeof(key)))) {
        const char* value = attributes.GetValue(key);
        writer.WriteString(key);
        writer.WriteString(value != nullptr ? value : "");
        ++written;
    }
    // A collection that yields fewer entries than it counts pads with empty pairs, so the count
    // written stays true.
    for (; written < count; ++written) {
        writer.WriteString("");
        writer.WriteString("");
    }
}

// With a null `into` the pairs are still consumed, which keeps the fields behind them aligned. A
// pair is stored only when both its strings were read, and a negative count reads no pairs.
void ReadGmAttributes(GmStreamReader& reader, AttributeCollection* into)
{
    int8_t count;
    reader.ReadInt8(count);
    char key[kGmAttributeRoom + 1];
    char value[kGmAttributeRoom + 1];
    for (int k = 0; k < count && reader.Error() == 0; ++k) {
        reader.ReadString(key, kGmAttributeRoom);
        reader.ReadString(value, kGmAttributeRoom);
        if (reader.Error() == 0 && into != nullptr)
            into->SetString(key, value);
    }
}

// Builds a new peer address from the fields that belong to the kind. The result is null for an
// unknown kind or when ValuePeer::Create gives null, so callers must test it.
PeerAddress* GmRecordAddress::MakePeerAddress() const
{
    switch (kind) {
    case PeerAddress::kAddressPair: {
        IpAddress in, ex;
        in.Set(internalAddress, internalPort);
        ex.Set(externalAddress, externalPort);
        return AddressPairPeer::Create(in, ex);
    }
    case PeerAddress::kIdAddress:
        return IdPeer::Create(id, port);
    case PeerAddress::kValueAddress: {
        ValuePeer* v = ValuePeer::Create();
        if (v != nullptr) {
            std::memcpy(v->value, value, 4);
            v->port = port;
        }
        return v;
    }
    default:
        return nullptr;
    }
}

// Resets the whole record first, so no field of an earlier address of another kind survives. A
// null address leaves the default record.
void GmRecordAddress::From(const PeerAddress* address)
{
    *this = GmRecordAddress();
    if (address == nullptr)
        return;
    kind = int8_t(address->GetKind());
    switch (address->GetKind()) {
    case PeerAddress::kAddressPair: {
        const auto* a = static_cast<const AddressPairPeer*>(address);
        internalAddress = a->Internal().Address();
        internalPort = a->Internal().Port();
        externalAddress = a->External().Address();
        externalPort = a->External().Port();
        break;
    }
    case PeerAddress::kIdAddress: {
        const auto* a = static_cast<const IdPeer*>(address);
        id = a->Id();
        port = a->Port();
        break;
    }
    case PeerAddress::kValueAddress: {
        const auto* a = static_cast<const ValuePeer*>(address);
        std::memcpy(value, a->value, 4);
        port = a->port;
        break;
    }
    default:
        break;
    }
}

// Only the fields that the kind uses take part, so leftovers in the other fields cannot make equal
// addresses differ. Two records of the same unknown kind are equal.
bool GmRecordAddress::operator==(const GmRecordAddress& o) const
{
    if (kind != o.kind)
        return false;
    switch (kind) {
    case PeerAddress::kAddressPair:
        return internalAddress == o.internalAddress && internalPort == o.internalPort &&
               externalAddress == o.externalAddress && externalPort == o.externalPort;
    case PeerAddress::kIdAddress:
        return id == o.id && port == o.port;
    case PeerAddress::kValueAddress:
        return std::memcmp(value, o.value, 4) == 0 && port == o.port;
    default:
        return true;
    }
}

namespace {

// The fixed part of an encoded player record; the name (at most 128 characters) and the address
// (at most 12 bytes) come on top.
constexpr uint32_t kRecordFixedBytes = 4 + 4 + 4 + 4 + 8 + 1 + 8 + 1 + 1 + 1 + 8;

// A cursor over a record's bytes: writes without checks into a block sized beforehand, reads
// with one bounds test per field.
struct RecordCursor {
    // Must point into a block with room for all that follows, since Put advances it without a
    // bounds test.
    uint8_t* at;
    void Put(uint64_t v, int size)
    {
        // Moves the value to the top bytes and swaps them, so on a little-endian machine memory
        // receives the high byte first: 0x1234 with size 2 becomes 0x1234000000000000, and the
        // swap puts bytes 12 34 in front. The size must be 1 to 8, because 0 would shift by 64
        // bits.
        const uint64_t be = __builtin_bswap64(v << (8 * (8 - size)));
        std::memcpy(at, &be, size_t(size));
        at += size;
    }
};

struct RecordReader {
    const uint8_t* at;
    const uint8_t* end;
    // Stays false after the first short read. Later calls of Get then return 0 without moving, so
    // a run of fields can be read first and tested once.
    bool ok = true;
    uint64_t Get(int size)
    {
        if (!ok || end - at < size) {
            ok = false;
            return 0;
        }
        uint64_t raw = 0;
        std::memcpy(&raw, at, size_t(size));
        at += size;
        // The inverse of Put: bytes 12 34 load as 0x3412, swap to 0x1234000000000000 and shift
        // down by 48 to 0x1234.
        return __builtin_bswap64(raw) >> (8 * (8 - size));
    }
    // Signed fields travel with the sign bit flipped, so 0 is 80 00 00 00 and -1 is 7F FF FF FF.
    // After a failed Get the flip turns the 0 into the lowest integer, so `ok` must be tested
    // before the value is used.
    int32_t I32() { return int32_t(uint32_t(Get(4)) ^ 0x80000000u); }
    int8_t I8() { return int8_t(uint8_t(Get(1)) ^ 0x80u); }
    int64_t I64() { return int64_t(Get(8) ^ (uint64_t(1) << 63)); }
};

// The sizes must match the address branches of Serialize and Deserialize: 4+2+4+2 for the pair,
// 8+2 for the id, 4+2 for the value. The largest, 12, is also the room Serialize reserves.
uint32_t AddressBytes(int kind)
{
    return kind == 0 ? 12u : kind == 1 ? 10u : 6u;
}

} // namespace

// Checks the address kind and the name before anything is written, so a record refused for either
// adds nothing to the stream.
int32_t GmPlayerRecord::Serialize(GmStreamWriter& w) const
{
    if (address.kind < 0 || address.kind > 2)
        return kGmBadValue;
    if (w.Error() != 0)
        return w.Error();
    // The name field holds at most 128 characters and its terminator.
    const size_t nameLength = strnlen(name, sizeof(name));
    // An unterminated name makes strnlen return the full size of the field, which is over the
    // limit and refused here.
    if (nameLength > size_t(kGmPlayerNameRoom))
        return kGmBadValue;
    // Sized for the longest record: 44 fixed bytes, 128 of name and 12 of address make 184. A new
    // field must be added to kRecordFixedBytes too, as the cursor does not check.
    uint8_t bytes[kRecordFixedBytes + kGmPlayerNameRoom + 12];
    RecordCursor c{bytes};
    c.Put(uint32_t(pid) ^ 0x80000000u, 4);
    c.Put(uint32_t(slot) ^ 0x80000000u, 4);
    c.Put(uint32_t(talkerSlot) ^ 0x80000000u, 4);
    c.Put(uint32_t(nameLength) ^ 0x80000000u, 4);
    std::memcpy(c.at, name, nameLength);
    c.at += nameLength;
    c.Put(uint64_t(userId) ^ (uint64_t(1) << 63), 8);
    c.Put(uint8_t(state) ^ 0x80u, 1);
    c.Put(userKey, 8);
    c.Put(uint8_t(playerType) ^ 0x80u, 1);
    c.Put(uint8_t(address.kind) ^ 0x80u, 1);
    switch (address.kind) {
    case PeerAddress::kAddressPair:
        c.Put(address.internalAddress, 4);
        c.Put(address.internalPort, 2);
        c.Put(address.externalAddress, 4);
        c.Put(address.externalPort, 2);
        break;
    case PeerAddress::kIdAddress:
        c.Put(address.id, 8);
        c.Put(address.port, 2);
        break;
    default:
        std::memcpy(c.at, address.value, 4);
        c.at += 4;
        c.Put(address.port, 2);
        break;
    }
    c.Put(voiceOn ? 1 : 0, 1);
    c.Put(uint64_t(playgroupId) ^ (uint64_t(1) << 63), 8);
    // Only the bytes in use are written: a three-letter name with an id address takes 44 + 3 + 10
    // = 57.
    w.WriteBytes(bytes, uint32_t(c.at - bytes));
    return w.Error();
}

// Parses through a separate cursor and moves `r` only at the end, so a record refused here leaves
// the reader's position as it was. Fields of this object may already have changed by then. The
// codes for a short or bad record are returned but not set on `r`, so the caller must look at the
// result.
int32_t GmPlayerRecord::Deserialize(GmStreamReader& r)
{
    if (r.Error() != 0)
        return r.Error();
    RecordReader in{r.Peek(), r.Peek() + r.Remaining()};
    pid = in.I32();
    slot = in.I32();
    talkerSlot = in.I32();
    const int32_t nameLength = in.I32();
    // `ok` comes first because a failed read gives a meaningless length. The length must also fit
    // the bytes left before it is used to copy and skip.
    if (!in.ok || nameLength < 0 || in.end - in.at < nameLength)
        return kGmUnderrun;
    // A longer name is cut but skipped in full: of 200 characters 128 are kept, and the cursor
    // still moves 200 to reach userId.
    const size_t kept = size_t(nameLength) < size_t(kGmPlayerNameRoom) ? size_t(nameLength) : size_t(kGmPlayerNameRoom);
    std::memcpy(name, in.at, kept);
    name[kept] = '\0';
    in.at += nameLength;
    userId = in.I64();
    state = in.I8();
    userKey = in.Get(8);
    playerType = in.I8();
    address = GmRecordAddress();
    address.kind = in.I8();
    if (!in.ok)
        return kGmUnderrun;
    if (address.kind < 0 || address.kind > 2)
        return kGmBadValue;
    // Tested for the whole address at once because the value branch copies straight from the
    // cursor, without the bounds test in Get.
    if (uint32_t(in.end - in.at) < AddressBytes(address.kind))
        return kGmUnderrun;
    switch (address.kind) {
    case PeerAddress::kAddressPair:
        address.internalAddress = uint32_t(in.Get(4));
        address.internalPort = uint16_t(in.Get(2));
        address.externalAddress = uint32_t(in.Get(4));
        address.externalPort = uint16_t(in.Get(2));
        break;
    case PeerAddress::kIdAddress:
        // The id and port are consumed so the fields after them stay aligned.
        address.id = in.Get(8);
        address.port = uint16_t(in.Get(2));
        break;
    default:
        std::memcpy(address.value, in.at, 4);
        in.at += 4;
        address.port = uint16_t(in.Get(2));
        break;
    }
    // Any byte other than 1 reads as off.
    voiceOn = in.Get(1) == 1;
    playgroupId = in.I64();
    if (!in.ok)
        return kGmUnderrun;
    // slotCount and talkerCount are not part of the bytes, so they must be set before the call.
    // With a slotCount of 4, slots -1 to 3 pass; -1 passes whatever the count.
    if (slot < -1 || (slot >= 0 && slot >= slotCount) || talkerSlot < -1 ||
        (talkerSlot >= 0 && talkerSlot >= talkerCount) || playerType < 0 || playerType > 1)
        return kGmBadValue;
    r.Skip(uint32_t(in.at - r.Peek()));
    return r.Error();
}

namespace {

// No element count is written, so both peers must agree on the length of the capacities array.
void WriteCapacities(GmStreamWriter& w, const GmGameSettings& s)
{
    for (const GmCapacity& c : s.capacities) {
        w.WriteUInt16(c.slots);
        w.WriteBool(c.voice);
    }
}

void ReadCapacities(GmStreamReader& r, GmGameSettings& s)
{
    for (GmCapacity& c : s.capacities) {
        r.ReadUInt16(c.slots);
        r.ReadBool(c.voice);
    }
}

} // namespace

bool GmPresenceJoinable(const GmGameSettings& s)
{
    return s.presenceJoinable && !(s.started && !s.joinInProgress);
}

// Privacy 2 or admission mode 0 rules out invitations for everybody, while privacy 1 leaves them
// to the host. A started game needs joinInProgress as well.
bool GmInvitable(const GmGameSettings& s, bool isHost)
{
    if (s.privacy == 2 || (s.started && !s.joinInProgress) || (s.privacy == 1 && !isHost) || s.admissionMode == 0)
        return false;
    return true;
}

void GmLogHostPropertyUpdate(const GmGameSettings& s, bool isHost, int joinedParticipants, int joinedObservers)
{
    Debug* d = Debug::Instance();
    // Leaves before the text is formatted when no debug output would take it.
    if (d == nullptr || !d->IsOutputSet())
        return;
    char text[256];
    std::snprintf(text, sizeof(text),
                  "GM: Received host property update: GM: R=%s, Prog=%s, Pres=%s, I=%s, Participants=[%i of %i], "
                  "Observers=[%i of %i]\n",
                  s.ranked ? "T" : "F", s.joinInProgress ? "T" : "F", GmPresenceJoinable(s) ? "T" : "F",
                  GmInvitable(s, isHost) ? "T" : "F", joinedParticipants, int(s.capacities[0].slots), joinedObservers,
                  int(s.capacities[1].slots));
    d->Printf(int(sizeof(text)), "%s", text);
}

void WriteGmHostProperties(GmStreamWriter& w, const GmGameSettings& s)
{
    w.WriteBool(s.ranked);
    w.WriteBool(s.joinInProgress);
    // The flag is sent as off when admission mode is 0, so the receiver's copy can differ from the
    // sender's. WriteGmRosterHeader sends the same flag unchanged.
    w.WriteBool(s.presenceJoinable && s.admissionMode != 0);
    w.WriteInt8(s.privacy);
    w.WriteInt8(s.admissionMode);
    w.WriteUInt16(s.flags);
    WriteCapacities(w, s);
    w.WriteString(s.name);
}

// Fields go straight into `s`, so an error part way leaves the ones read before it already
// changed.
void ReadGmHostProperties(GmStreamReader& r, GmGameSettings& s)
{
    r.ReadBool(s.ranked);
    r.ReadBool(s.joinInProgress);
    r.ReadBool(s.presenceJoinable);
    r.ReadInt8(s.privacy);
    r.ReadInt8(s.admissionMode);
    r.ReadUInt16(s.flags);
    ReadCapacities(r, s);
    r.ReadString(s.name, kGmGameNameRoom);
}

void WriteGmRosterHeader(GmStreamWriter& w, const GmRosterHeader& h)
{
    const GmGameSettings& s = h.settings;
    w.WriteInt16(h.protocolVersion);
    w.WriteString(s.name);
    w.WriteInt16(h.queueCapacity);
    w.WriteInt8(s.meshMode);
    w.WriteInt8(s.voiceMode);
    w.WriteInt8(s.admissionMode);
    w.WriteUInt16(s.flags);
    w.WriteBool(s.started);
    w.WriteBool(s.ranked);
    w.WriteBool(s.joinInProgress);
    w.WriteBool(s.presenceJoinable);
    w.WriteInt8(s.privacy);
    w.WriteBool(s.migratable);
    WriteCapacities(w, s);
    // A zero that ReadGmRosterHeader reads into `reserved` and drops. Leaving it out on one side
    // would shift rosterCount and hasHost.
    w.WriteUInt64(0);
    w.WriteUInt16(h.rosterCount);
    w.WriteBool(h.hasHost);
}

void ReadGmRosterHeader(GmStreamReader& r, GmRosterHeader& h, int maxPlayers)
{
    GmGameSettings& s = h.settings;
    r.ReadInt16(h.protocolVersion);
    r.ReadString(s.name, kGmGameNameRoom);
    r.ReadInt16(h.queueCapacity);
    r.ReadInt8(s.meshMode);
    r.ReadInt8(s.voiceMode);
    r.ReadInt8(s.admissionMode);
    r.ReadUInt16(s.flags);
    r.ReadBool(s.started);
    r.ReadBool(s.ranked);
    r.ReadBool(s.joinInProgress);
    r.ReadBool(s.presenceJoinable);
    r.ReadInt8(s.privacy);
    r.ReadBool(s.migratable);
    ReadCapacities(r, s);
    uint64_t reserved;
    r.ReadUInt64(reserved);
    r.ReadUInt16(h.rosterCount);
    r.ReadBool(h.hasHost);
    // The count is taken from the message, so it is held against the caller's limit: with
    // maxPlayers 32, 32 passes and 33 turns into a reader error.
    if (r.Error() == 0 && int(h.rosterCount) > maxPlayers)
        r.Buffer().SetError(kGmBadValue);
}

void WriteGmVoiceReceivers(GmStreamWriter& w, const GmVoiceReceivers& v)
{
    // Both the count written and the loop use the capped value, so the number sent always matches
    // the ids that follow.
    const uint8_t addCount = v.addCount > kGmVoiceReceiverMax ? kGmVoiceReceiverMax : v.addCount;
    const uint8_t removeCount = v.removeCount > kGmVoiceReceiverMax ? kGmVoiceReceiverMax : v.removeCount;
    w.WriteUInt8(addCount);
    for (int k = 0; k < addCount; ++k)
        w.WriteInt32(v.add[k]);
    w.WriteUInt8(removeCount);
    for (int k = 0; k < removeCount; ++k)
        w.WriteInt32(v.remove[k]);
}

void ReadGmVoiceReceivers(GmStreamReader& r, GmVoiceReceivers& v)
{
    // Cleared first so that a failed read leaves no old ids counted. An error in the remove list
    // still leaves the add list as read, so the caller must check the reader before using either.
    v.addCount = 0;
    v.removeCount = 0;
    uint8_t count;
    r.ReadUInt8(count);
    // Tested before the loop because the count decides how many elements of v.add are written.
    if (r.Error() == 0 && count > kGmVoiceReceiverMax) {
        r.Buffer().SetError(kGmBadValue);
        return;
    }
    for (int k = 0; k < count && r.Error() == 0; ++k)
        r.ReadInt32(v.add[k]);
    v.addCount = r.Error() == 0 ? count : 0;
    r.ReadUInt8(count);
    if (r.Error() == 0 && count > kGmVoiceReceiverMax) {
        r.Buffer().SetError(kGmBadValue);
        return;
    }
    for (int k = 0; k < count && r.Error() == 0; ++k)
        r.ReadInt32(v.remove[k]);
    // Set only after all ids have arrived, so a list cut short counts as empty.
    v.removeCount = r.Error() == 0 ? count : 0;
}

} // namespace Vorn
