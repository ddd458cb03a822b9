// The peer race messages on the bit buffer: the wire layout of the event settings, a round trip
// of every message, the blocks clamped to their fields, the pursuit defaults and the adapter's
// composition.
#include "game/gameplay/adapters/GAdapterServices.h"
#include "game/gameplay/messages/GPeerMessages.h"
#include "game/render/cars/PacketBitBuffer.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace {

// Reads `n` bits back from a copy of what was written.
struct PeerBitReader {
    // Reading works on a copy, so the written buffer keeps its own state and can be handed on to
    // Deserialize afterwards. Each call to Bits continues where the last one stopped.
    explicit PeerBitReader(const PacketBitBuffer& written) { copy.SetData(written.Data(), size_t(written.ByteSize())); }
    uint32_t Bits(int n) { return copy.ReadBits(n); }
    PacketBitBuffer copy;
};

TEST(PeerMessage, EventSettingsWritesItsFieldsInOrderAfterTypeId18)
{
    OLMSG_EventSettings m;
    m.eventIndex = 2;
    m.raceType = 1;
    m.flag1 = true;
    m.flag2 = false;
    m.sessionSetting = 5;
    m.roundCount = 3;
    m.lapsOrMinutes = 2;
    m.parameterFlag = false;
    m.flag0 = true;
    m.parameterValue = 7;
    m.roomFlag = true;
    PacketBitBuffer b;
    m.Serialize(b);
    // Serialize clears this mark itself.
    EXPECT_FALSE(m.needsSerialising);
    // The sum is 229 bits. Flags take a single bit with no padding after them, so the fields
    // behind the first flag no longer start on byte boundaries.
    EXPECT_EQ(b.WriteBitCount(), 32 + 32 + 32 + 1 + 1 + 32 + 32 + 32 + 1 + 1 + 32 + 1);
    PeerBitReader r(b);
    EXPECT_EQ(r.Bits(32), 18u);
    // Widths and values run in parallel in wire order, which is not the order of the flag numbers:
    // flag0 comes after parameterFlag, far behind flag1 and flag2.
    const int widths[] = {32, 32, 1, 1, 32, 32, 32, 1, 1, 32, 1};
    const uint32_t values[] = {2, 1, 1, 0, 5, 3, 2, 0, 1, 7, 1};
    for (int i = 0; i < 11; ++i)
        EXPECT_EQ(r.Bits(widths[i]), values[i]) << "field " << i;

    PacketBitBuffer in;
    in.SetData(b.Data(), size_t(b.ByteSize()));
    OLMSG_EventSettings back;
    ASSERT_TRUE(back.Deserialize(in));
    EXPECT_EQ(back.eventIndex, 2);
    EXPECT_EQ(back.raceType, 1);
    EXPECT_TRUE(back.flag1);
    EXPECT_FALSE(back.flag2);
    EXPECT_EQ(back.sessionSetting, 5);
    EXPECT_EQ(back.roundCount, 3);
    EXPECT_EQ(back.lapsOrMinutes, 2);
    EXPECT_FALSE(back.parameterFlag);
    EXPECT_TRUE(back.flag0);
    EXPECT_EQ(back.parameterValue, 7);
    EXPECT_TRUE(back.roomFlag);
}

// Fills every field of a message with values derived from `seed`.
void PeerFill(IOnlineMessage& m, int seed)
{
    // The casts choose the fields by the message's class; a message that matches none of them
    // travels with its defaults. Negative values are used to show that the sign survives the
    // 32-bit field.
    if (auto* p = dynamic_cast<OLMSG_OneValue*>(&m))
        p->value = -1000 - seed;
    if (auto* p = dynamic_cast<OLMSG_ValueAndFlag*>(&m)) {
        // Close to the largest int32_t but still inside it: the highest seed used, 38, gives
        // 0x7FFFFF26.
        p->value = 0x7FFFFF00 + seed;
        p->flag = true;
    }
    if (auto* p = dynamic_cast<OLMSG_PlayerCarData*>(&m)) {
        // The sum is done unsigned and then converted, because the constant has its top bit set
        // and does not fit a positive int32_t.
        p->onlineValue = int32_t(0xC0FFEE00u + uint32_t(seed));
        p->racerKey = seed;
        p->reserved = 0;
        p->SetName("Razor");
        p->carKey = 0x11223344u;
        // The value wraps at 256, so the block holds a running pattern in which a shifted or
        // missing byte shows.
        for (size_t i = 0; i < sizeof(p->customization.bytes); ++i)
            p->customization.bytes[i] = uint8_t(i * 7 + size_t(seed));
    }
    if (auto* p = dynamic_cast<OLMSG_RacerFinished*>(&m)) {
        p->racerKey = 42;
        p->result.flags = 3;
        p->result.totalTime = 61.25f;
        p->result.more[19] = -2.5f;
    }
    if (auto* p = dynamic_cast<OLMSG_UpdatePursuit*>(&m)) {
        // Entry 3 carries the key of an empty entry between filled ones but keeps its value of
        // 1.5, so the reader must not stop at it or drop what follows.
        for (int i = 0; i < OLMSG_UpdatePursuit::kEntries; ++i)
            p->entries[i] = {i == 3 ? -1 : 100 + i, 0.5f * float(i)};
        p->total = 9.75f;
    }
    if (auto* p = dynamic_cast<OLMSG_EventSettings*>(&m)) {
        p->eventIndex = 9;
        p->flag2 = true;
        p->parameterValue = -3;
    }
}

// The fields as bytes, for comparison (the message minus its base).
std::vector<uint8_t> PeerWire(IOnlineMessage& m)
{
    // The bytes are copied out because the buffer ends with this function.
    PacketBitBuffer b;
    m.Serialize(b);
    return std::vector<uint8_t>(b.Data(), b.Data() + b.ByteSize());
}

TEST(PeerMessage, EveryMessageRoundTripsThroughTheBuffer)
{
    // Each message is written, read back and written again, and the two byte strings are compared.
    // A field left out by both the writer and the reader would not show here; the tests that read
    // single fields cover the layout.
    const uint32_t ids[] = {2, 9, 10, 17, 18, 21, 24, 26, 30, 32, 33, 34, 35, 36, 37, 38};
    for (uint32_t id : ids) {
        std::unique_ptr<IOnlineMessage> m = GPeerMessages::Create(id);
        ASSERT_NE(m, nullptr) << id;
        EXPECT_EQ(m->GetTypeId(), id);
        EXPECT_TRUE(m->reliable);
        EXPECT_EQ(m->channel, 1);
        EXPECT_FALSE(m->outgoing);
        PeerFill(*m, int(id));
        const std::vector<uint8_t> wire = PeerWire(*m);
        PacketBitBuffer in;
        in.SetData(wire.data(), wire.size());
        // Read gets no id from the caller; it finds the class from the type id at the front of the
        // buffer.
        std::unique_ptr<IOnlineMessage> back = GPeerMessages::Read(in);
        ASSERT_NE(back, nullptr) << id;
        EXPECT_EQ(back->GetTypeId(), id);
        EXPECT_EQ(PeerWire(*back), wire) << id;
    }
    // An id without a message gives null rather than a base object, so callers have to check.
    EXPECT_EQ(GPeerMessages::Create(19), nullptr);
    // A message cut short is refused.
    OLMSG_RacerFinished f;
    const std::vector<uint8_t> wire = PeerWire(f);
    PacketBitBuffer shortIn;
    // The whole message is 130 bytes: 4 of type id, 4 of key, 2 of block length and 120 of block.
    // Ten fewer leave 110 bytes for a block that announces 120, and the result is null, not a
    // half-filled message.
    shortIn.SetData(wire.data(), wire.size() - 10);
    EXPECT_EQ(GPeerMessages::Read(shortIn), nullptr);
}

TEST(PeerMessage, PlayerCarDataKeepsTheNameTerminatedAndTheKeyLittleEndian)
{
    OLMSG_PlayerCarData m;
    const std::string name31(31, 'n');
    // Of these 39 characters 31 are kept, which leaves the last place of the 32-character field
    // for the terminator.
    m.SetName((name31 + "overflow").c_str());
    EXPECT_EQ(std::string(m.name), name31);
    m.carKey = 0x11223344u;
    PacketBitBuffer b;
    m.Serialize(b);
    // The longest name still fits the buffer: it is sent cut to 26 characters.
    EXPECT_FALSE(b.Overrun());
    // Four 32-bit values make 16 bytes; the blocks, each with a 2-byte length, add 28 for the
    // name, 6 for the key and 2542 for the customisation: 2592.
    EXPECT_EQ(b.ByteSize(), 2592);
    PeerBitReader r(b);
    // Steps over the type id and the three 32-bit values ahead of the name block.
    for (int i = 0; i < 4; ++i)
        r.Bits(32);
    EXPECT_EQ(r.Bits(16), 26u);
    for (int i = 0; i < 26; ++i)
        r.Bits(8);
    EXPECT_EQ(r.Bits(16), 4u);
    EXPECT_EQ(r.Bits(8), 0x44u);
    EXPECT_EQ(r.Bits(8), 0x33u);
    // The last two key bytes are 0x22 and 0x11. Read as one 16-bit value they give 0x2211, so the
    // buffer too takes the earlier byte as the lower one.
    EXPECT_EQ(r.Bits(16), 0x2211u);
    EXPECT_EQ(r.Bits(16), 2540u);
    PacketBitBuffer in;
    in.SetData(b.Data(), size_t(b.ByteSize()));
    OLMSG_PlayerCarData back;
    ASSERT_TRUE(back.Deserialize(in));
    EXPECT_EQ(std::string(back.name), std::string(26, 'n'));
    EXPECT_EQ(back.carKey, 0x11223344u);
}

// A hand-written message with chosen block lengths.
struct PeerBlockCase {
    const char* what;
    uint16_t nameLength, keyLength, customLength;
    // What Deserialize is expected to return for these lengths.
    bool accepted;
};

TEST(PeerMessage, ReceivedBlocksLongerThanTheirFieldDropTheMessageShorterOnesAreZeroFilled)
{
    const PeerBlockCase cases[] = {
        {"name of 31", 31, 4, 2000, true}, // stored with its terminator in the 32-character field
        {"largest that fits", 26, 4, 2540, true},
        {"short", 3, 2, 100, true},
        {"name of 32", 32, 4, 10, false},
        {"key of 5", 3, 5, 10, false},
        {"customisation of 2541", 0, 4, 2541, false},
    };
    for (const PeerBlockCase& c : cases) {
        PacketBitBuffer b;
        // The message is put together by hand, since the message class itself would cut a long
        // name before sending it. The header is the type id 17 followed by three 32-bit values.
        b.WriteBits(17, 32);
        b.WriteBits(1, 32);
        b.WriteBits(2, 32);
        b.WriteBits(0, 32);
        const std::vector<uint8_t> name(c.nameLength, 'a'), key(c.keyLength, 0x5A), custom(c.customLength, 0xEE);
        b.WriteBytes(name.data(), c.nameLength);
        b.WriteBytes(key.data(), c.keyLength);
        b.WriteBytes(custom.data(), c.customLength);
        // Makes sure a refusal comes from the field's limit and not from a full buffer. The row
        // with 2541 bytes of customisation adds up to only 2567, under the 2592 of the largest
        // accepted one.
        ASSERT_FALSE(b.Overrun()) << c.what;
        PacketBitBuffer in;
        in.SetData(b.Data(), size_t(b.ByteSize()));
        OLMSG_PlayerCarData m;
        // Filled with a value that is neither sent nor zero, so a zero behind the received bytes
        // can only come from Deserialize.
        std::memset(m.customization.bytes, 0x11, sizeof(m.customization.bytes));
        EXPECT_EQ(m.Deserialize(in), c.accepted) << c.what;
        if (!c.accepted)
            continue;
        EXPECT_EQ(std::strlen(m.name), size_t(c.nameLength)) << c.what;
        EXPECT_EQ(m.name[31], '\0') << c.what;
        // A key of two bytes fills the low half and leaves the upper half zero.
        EXPECT_EQ(m.carKey, c.keyLength == 4 ? 0x5A5A5A5Au : 0x00005A5Au) << c.what;
        for (size_t i = 0; i < sizeof(m.customization.bytes); ++i)
            ASSERT_EQ(m.customization.bytes[i], i < c.customLength ? 0xEE : 0x00) << c.what << " byte " << i;
    }
    // The result block: 121 bytes drop it, 20 bytes are zero-filled.
    for (uint16_t length : {uint16_t(121), uint16_t(20)}) {
        PacketBitBuffer b;
        b.WriteBits(30, 32);
        b.WriteBits(8, 32);
        const std::vector<uint8_t> block(length, 0xAB);
        b.WriteBytes(block.data(), length);
        PacketBitBuffer in;
        in.SetData(b.Data(), size_t(b.ByteSize()));
        OLMSG_RacerFinished m;
        const bool ok = m.Deserialize(in);
        // A block that announces fewer than 120 bytes is accepted and padded, unlike one that
        // announces more bytes than the message still holds. One byte over the limit is enough to
        // lose the message.
        EXPECT_EQ(ok, length <= 120) << length;
        if (ok) {
            uint8_t bytes[120];
            // The result is compared as raw bytes, so neither its field types nor their values
            // matter.
            std::memcpy(bytes, &m.result, sizeof(bytes));
            for (int i = 0; i < 120; ++i)
                ASSERT_EQ(bytes[i], i < length ? 0xAB : 0x00) << i;
        }
    }
}

TEST(PeerMessage, AnUnfilledPursuitUpdateCarriesNoRacers)
{
    OLMSG_UpdatePursuit m;
    PacketBitBuffer b;
    m.Serialize(b);
    // Eight entries of a 32-bit key and a 32-bit value sit between the type id and the total, 576
    // bits in all. There is no entry count on the wire: empty entries are sent as well, marked by
    // the key -1.
    EXPECT_EQ(b.WriteBitCount(), 32 + 8 * 64 + 32);
    PacketBitBuffer in;
    in.SetData(b.Data(), size_t(b.ByteSize()));
    OLMSG_UpdatePursuit back;
    // Set to something other than the default, so the -1 expected below must have been read from
    // the buffer.
    back.entries[0].racerKey = 5;
    ASSERT_TRUE(back.Deserialize(in));
    for (const auto& e : back.entries) {
        EXPECT_EQ(e.racerKey, -1);
        EXPECT_EQ(e.value, 0.0f);
    }
    EXPECT_EQ(back.total, 0.0f);
    // The result message always carries a 120-byte block, zero when unfilled.
    OLMSG_RacerFinished f;
    PacketBitBuffer fb;
    f.Serialize(fb);
    // The 16 bits are the block's length, which brings the message to 1040 bits, or 130 bytes.
    EXPECT_EQ(fb.WriteBitCount(), 32 + 32 + 16 + 120 * 8);
}

TEST(PeerMessage, TheAdapterValuesComposeTheWireMessage)
{
    GRacerResults results;
    results.flags = 2;
    results.totalTime = 88.0f;
    GAdapterPeerMessage finished;
    finished.kind = GAdapterPeerMessage::kRacerFinished;
    // What a and b stand for depends on the kind: here a is the racer's key, in the event settings
    // it is the event index and b the session setting.
    finished.a = 77;
    // The block is passed by pointer, so the results must still exist when Compose reads them.
    finished.block = &results;
    finished.blockSize = sizeof(results);
    auto m = GPeerMessages::Compose(finished);
    auto* f = dynamic_cast<OLMSG_RacerFinished*>(m.get());
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(f->racerKey, 77);
    EXPECT_EQ(f->result.flags, 2u);
    EXPECT_EQ(f->result.totalTime, 88.0f);

    GAdapterPeerMessage settings;
    settings.kind = GAdapterPeerMessage::kEventSettings;
    settings.a = 4;
    settings.b = 6;
    // Flags 0 and 2 are set and the one between is not, so flags shifted by one place would be
    // noticed.
    settings.flags[0] = 1;
    settings.flags[2] = 1;
    auto s = GPeerMessages::Compose(settings);
    auto* e = dynamic_cast<OLMSG_EventSettings*>(s.get());
    ASSERT_NE(e, nullptr);
    EXPECT_EQ(e->eventIndex, 4);
    EXPECT_EQ(e->sessionSetting, 6);
    EXPECT_TRUE(e->flag0);
    EXPECT_FALSE(e->flag1);
    EXPECT_TRUE(e->flag2);
    EXPECT_FALSE(e->roomFlag);

    GAdapterPeerMessage busted;
    busted.kind = GAdapterPeerMessage::kNotifyPlayerBusted;
    busted.a = 12;
    busted.b = 1;
    auto bm = GPeerMessages::Compose(busted);
    ASSERT_NE(bm, nullptr);
    EXPECT_EQ(bm->GetTypeId(), 37u);
    EXPECT_EQ(dynamic_cast<OLMSG_NotifyPlayerBusted*>(bm.get())->value, 12);
    GAdapterPeerMessage hub;
    hub.kind = GAdapterPeerMessage::kEnterHub;
    // Some kinds have no peer message; Compose answers null for them, and the caller must be ready
    // for that.
    EXPECT_EQ(GPeerMessages::Compose(hub), nullptr);
}

} // namespace
