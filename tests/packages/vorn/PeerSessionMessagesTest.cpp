// Peer-session records and messages: random player records and messages read back equal and
// every truncation of them underruns without reading past the bytes; address kinds, range checks
// of received records, attribute maps, host properties, rosters and voice-receiver lists.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "VornTestSupport.h"
#include "packages/vorn/base/AttributeMap.h"
#include "packages/vorn/gamemanager/GmMessages.h"
#include "packages/vorn/gamemanager/GmStream.h"
#include "packages/vorn/lobby/PeerAddress.h"

namespace {

using Vorn::GmPlayerRecord;
using Vorn::GmStreamBuffer;
using Vorn::GmStreamReader;
using Vorn::GmStreamWriter;

// Sends records and messages through the stream writer and back through the reader, comparing the
// fields, the error code and the position reached. The random part pairs each message's bytes with
// a closure that knows the expected values, so the same closure serves the whole message and its
// truncated copies. The later tests use small handmade records whose byte offsets can be counted.
// The bytes carry no field names, so reads must follow the order of the writes. The fixture's
// runtime holds the log text.
struct PsmMessageFixture : ::testing::Test {
    vorntest::VornRuntime runtime;
};

// Characters run from 1 to 255, never 0, so a C string comparison sees the whole text and the
// length drawn is the length written. Both an empty text and one of exactly maxLength can occur.
std::string PsmRandomText(std::mt19937& rng, int maxLength)
{
    std::uniform_int_distribution<int> len(0, maxLength);
    std::uniform_int_distribution<int> ch(1, 255);
    std::string s(size_t(len(rng)), ' ');
    for (char& c : s)
        c = char(ch(rng));
    return s;
}

GmPlayerRecord PsmRandomPlayer(std::mt19937& rng)
{
    std::uniform_int_distribution<uint64_t> any;
    GmPlayerRecord p;
    p.pid = int32_t(any(rng));
    // Gives -1 to 31: the remainder is 0 to 32, less one. That is the full range a reader accepts
    // with a slotCount of 32, where -1 is still valid and 32 is not.
    p.slot = int32_t(any(rng) % 33) - 1;
    p.talkerSlot = int32_t(any(rng) % 33) - 1;
    const std::string name = PsmRandomText(rng, Vorn::kGmPlayerNameRoom);
    std::memcpy(p.name, name.c_str(), name.size() + 1);
    p.userId = int64_t(any(rng));
    p.state = int8_t(any(rng));
    p.userKey = any(rng);
    p.playerType = int8_t(any(rng) % 2);
    // The kind decides which address fields go out, so only those are filled: 0 has two addresses
    // with ports, 1 an eight-byte id and a port, 2 four raw bytes and a port.
    p.address.kind = int8_t(any(rng) % 3);
    if (p.address.kind == 0) {
        p.address.internalAddress = uint32_t(any(rng));
        p.address.internalPort = uint16_t(any(rng));
        p.address.externalAddress = uint32_t(any(rng));
        p.address.externalPort = uint16_t(any(rng));
    } else if (p.address.kind == 1) {
        p.address.id = any(rng);
        p.address.port = uint16_t(any(rng));
    } else {
        const uint32_t v = uint32_t(any(rng));
        std::memcpy(p.address.value, &v, 4);
        p.address.port = uint16_t(any(rng));
    }
    p.voiceOn = (any(rng) & 1) != 0;
    p.playgroupId = int64_t(any(rng));
    p.slotCount = 32;
    p.talkerCount = 32;
    return p;
}

// slotCount and talkerCount are left out: they are limits that the receiving side sets on its own
// record, not values expected to come back.
void PsmExpectSamePlayer(const GmPlayerRecord& a, const GmPlayerRecord& b)
{
    EXPECT_EQ(a.pid, b.pid);
    EXPECT_EQ(a.slot, b.slot);
    EXPECT_EQ(a.talkerSlot, b.talkerSlot);
    EXPECT_STREQ(a.name, b.name);
    EXPECT_EQ(a.userId, b.userId);
    EXPECT_EQ(a.state, b.state);
    EXPECT_EQ(a.userKey, b.userKey);
    EXPECT_EQ(a.playerType, b.playerType);
    EXPECT_TRUE(a.address == b.address) << "address kind " << int(a.address.kind);
    EXPECT_EQ(a.voiceOn, b.voiceOn);
    EXPECT_EQ(a.playgroupId, b.playgroupId);
}

// One randomly filled message: its bytes and a reader that checks it field by field.
struct PsmMessage {
    std::vector<uint8_t> bytes;
    // Expects the header byte to be read already. The expected values are captured by copy, so the
    // closure outlives the function that made it and can run once for each cut.
    std::function<void(GmStreamReader&)> check; // reads every field and compares
};

// The kind follows from which modulo 5, so consecutive rounds go through all five in turn and 60
// rounds give twelve of each.
PsmMessage PsmRandomMessage(std::mt19937& rng, int which)
{
    std::uniform_int_distribution<uint64_t> any;
    PsmMessage out;
    switch (which % 5) {
    case 0: { // join: pid and a player record
        GmPlayerRecord p = PsmRandomPlayer(rng);
        Vorn::GmMessage m(Vorn::GmMsgJoin, p.pid);
        m.WriteObject(p);
        EXPECT_EQ(0, m.Error());
        out.bytes.assign(m.Bytes(), m.Bytes() + m.Length());
        out.check = [p](GmStreamReader& r) {
            int32_t pid;
            r.ReadInt32(pid);
            GmPlayerRecord q;
            // The limits must be set before the read, because ReadObject checks the received slot
            // and talker slot against them.
            q.slotCount = 32;
            q.talkerCount = 32;
            r.ReadObject(q);
            // Values are compared only after a clean read. On a truncated copy pid may never have
            // been assigned, so looking at it would be meaningless; the caller checks the error
            // code instead.
            if (r.Error() == 0) {
                EXPECT_EQ(p.pid, pid);
                PsmExpectSamePlayer(p, q);
            }
        };
        break;
    }
    case 1: { // relayed data
        const int32_t source = int32_t(any(rng));
        // Between 0 and 299 bytes, so an empty blob is covered as well.
        std::vector<uint8_t> data(size_t(any(rng) % 300));
        for (uint8_t& b : data)
            b = uint8_t(any(rng));
        Vorn::GmMessage m(Vorn::GmMsgRelayedData, source);
        m.WriteBlob(data.data(), uint32_t(data.size()));
        out.bytes.assign(m.Bytes(), m.Bytes() + m.Length());
        out.check = [source, data](GmStreamReader& r) {
            int32_t s;
            r.ReadInt32(s);
            // The target has the full size passed as the limit, since the blob's length is known
            // only once ReadBlob has set n.
            std::vector<uint8_t> got(Vorn::kGmRelayMaxBytes);
            uint32_t n;
            r.ReadBlob(got.data(), n, Vorn::kGmRelayMaxBytes);
            if (r.Error() == 0) {
                EXPECT_EQ(source, s);
                EXPECT_EQ(data, std::vector<uint8_t>(got.begin(), got.begin() + n));
            }
        };
        break;
    }
    case 2: { // host properties
        Vorn::GmGameSettings s;
        s.ranked = any(rng) & 1;
        s.joinInProgress = any(rng) & 1;
        s.presenceJoinable = any(rng) & 1;
        s.privacy = int8_t(any(rng) % 3);
        s.admissionMode = int8_t(any(rng) % 5);
        s.flags = uint16_t(any(rng));
        for (auto& c : s.capacities) {
            c.slots = uint16_t(any(rng));
            c.voice = any(rng) & 1;
        }
        const std::string name = PsmRandomText(rng, 128);
        std::memcpy(s.name, name.c_str(), name.size() + 1);
        Vorn::GmMessage m(Vorn::GmMsgHostProperties);
        Vorn::WriteGmHostProperties(m, s);
        out.bytes.assign(m.Bytes(), m.Bytes() + m.Length());
        out.check = [s](GmStreamReader& r) {
            Vorn::GmGameSettings t;
            Vorn::ReadGmHostProperties(r, t);
            if (r.Error() == 0) {
                EXPECT_EQ(s.ranked, t.ranked);
                EXPECT_EQ(s.joinInProgress, t.joinInProgress);
                // The writer sends presence as false when admission mode is 0, so the value read
                // back can differ from the stored one: presence true with mode 0 arrives as false.
                EXPECT_EQ(s.presenceJoinable && s.admissionMode != 0, t.presenceJoinable);
                EXPECT_EQ(s.privacy, t.privacy);
                EXPECT_EQ(s.admissionMode, t.admissionMode);
                EXPECT_EQ(s.flags, t.flags);
                for (int k = 0; k < 2; ++k) {
                    EXPECT_EQ(s.capacities[k].slots, t.capacities[k].slots);
                    EXPECT_EQ(s.capacities[k].voice, t.capacities[k].voice);
                }
                EXPECT_STREQ(s.name, t.name);
            }
        };
        break;
    }
    case 3: { // voice receivers
        Vorn::GmVoiceReceivers v;
        // Up to 127, the most an add list may hold; a count of 128 would be refused by the reader.
        v.addCount = uint8_t(any(rng) % 128);
        v.removeCount = uint8_t(any(rng) % 20);
        for (int k = 0; k < v.addCount; ++k)
            v.add[k] = int32_t(any(rng));
        for (int k = 0; k < v.removeCount; ++k)
            v.remove[k] = int32_t(any(rng));
        Vorn::GmMessage m(Vorn::GmMsgVoiceReceivers);
        Vorn::WriteGmVoiceReceivers(m, v);
        out.bytes.assign(m.Bytes(), m.Bytes() + m.Length());
        out.check = [v](GmStreamReader& r) {
            auto w = std::make_unique<Vorn::GmVoiceReceivers>();
            Vorn::ReadGmVoiceReceivers(r, *w);
            if (r.Error() == 0) {
                // A failed ASSERT returns from this closure only, which is enough to keep the
                // loops below from comparing lists of different lengths. The calling test goes on.
                ASSERT_EQ(v.addCount, w->addCount);
                ASSERT_EQ(v.removeCount, w->removeCount);
                for (int k = 0; k < v.addCount; ++k)
                    EXPECT_EQ(v.add[k], w->add[k]);
                for (int k = 0; k < v.removeCount; ++k)
                    EXPECT_EQ(v.remove[k], w->remove[k]);
            }
        };
        break;
    }
    default: { // playgroup change
        const int32_t pid = int32_t(any(rng));
        const int64_t group = int64_t(any(rng));
        const bool toHost = any(rng) & 1;
        Vorn::GmMessage m(Vorn::GmMsgPlaygroupChange, pid);
        m.WriteInt64(group);
        m.WriteBool(toHost);
        out.bytes.assign(m.Bytes(), m.Bytes() + m.Length());
        out.check = [pid, group, toHost](GmStreamReader& r) {
            int32_t p;
            int64_t g;
            bool h;
            r.ReadInt32(p);
            r.ReadInt64(g);
            r.ReadBool(h);
            if (r.Error() == 0) {
                EXPECT_EQ(pid, p);
                EXPECT_EQ(group, g);
                EXPECT_EQ(toHost, h);
            }
        };
        break;
    }
    }
    return out;
}

TEST_F(PsmMessageFixture, RandomMessagesReadBackEqualAndEveryTruncationUnderruns)
{
    // The seed is fixed, so a failing round and cut number point to the same bytes on the next
    // run.
    std::mt19937 rng(0x5EED143u);
    for (int round = 0; round < 60; ++round) {
        const PsmMessage msg = PsmRandomMessage(rng, round);
        ASSERT_GE(msg.bytes.size(), 1u);
        {
            GmStreamBuffer in(msg.bytes.data(), uint32_t(msg.bytes.size()));
            GmStreamReader r(in);
            int8_t header;
            r.ReadInt8(header);
            // ReadInt8 takes 128 off the wire byte, and adding it again restores the byte that
            // GmMessageIdOf expects: a roster's 0x82 is read as 2 and becomes 0x82 again.
            EXPECT_GE(Vorn::GmMessageIdOf(uint8_t(header + 128)), 0);
            msg.check(r);
            EXPECT_EQ(0, r.Error()) << "round " << round;
            // Nothing may be left over; otherwise writer and reader would disagree on the layout
            // even though the compared fields match.
            EXPECT_EQ(0u, r.Remaining()) << "round " << round;
        }
        // Every shorter copy lives in a block of exactly its length, so a read past it would be
        // caught by the sanitizer builds and shows here as a position past the size.
        for (size_t cut = 1; cut < msg.bytes.size(); ++cut) {
            std::unique_ptr<uint8_t[]> part(new uint8_t[cut]);
            std::memcpy(part.get(), msg.bytes.data(), cut);
            GmStreamBuffer in(part.get(), uint32_t(cut));
            GmStreamReader r(in);
            int8_t header;
            r.ReadInt8(header);
            msg.check(r);
            // The first error has to survive the reads after it. A playgroup change cut to 10
            // bytes has 5 left after header and pid: the eight-byte group does not fit, but the
            // one-byte flag after it would, and the result must still be an underrun.
            EXPECT_EQ(Vorn::kGmUnderrun, r.Error()) << "round " << round << " cut " << cut;
            EXPECT_LE(in.Position(), in.Size());
        }
    }
}

TEST_F(PsmMessageFixture, RandomPlayerRecordsReadBackEqual)
{
    std::mt19937 rng(77u);
    for (int k = 0; k < 200; ++k) {
        const GmPlayerRecord p = PsmRandomPlayer(rng);
        GmStreamBuffer b(512);
        GmStreamWriter w(b);
        w.WriteObject(p);
        ASSERT_EQ(0, w.Error());
        GmStreamBuffer in(b.Data(), b.Size());
        GmStreamReader r(in);
        // The limits keep their defaults here, unlike in the join message, so this also shows that
        // a fresh record accepts slots from -1 to 31.
        GmPlayerRecord q;
        r.ReadObject(q);
        ASSERT_EQ(0, r.Error());
        PsmExpectSamePlayer(p, q);
        // Equal positions show that the reader consumed exactly what the writer produced, for
        // names of different lengths and all three address kinds.
        EXPECT_EQ(b.Size(), in.Position());
    }
}

// A valid record from which the tests below spoil one field at a time. Its three-letter name fixes
// the offsets they use: the address kind is byte 37 and the address starts at 38. A name of
// another length would shift both.
GmPlayerRecord PsmPlainPlayer()
{
    GmPlayerRecord p;
    p.pid = 3;
    p.slot = 1;
    p.talkerSlot = 0;
    std::strcpy(p.name, "Ria");
    p.userId = 1000;
    p.state = 6;
    p.address.kind = 1;
    p.address.id = 0x1122334455667788ull;
    p.address.port = 10000;
    p.voiceOn = true;
    p.playgroupId = -5;
    return p;
}

TEST_F(PsmMessageFixture, AnIdAddressConsumesItsTenBytesSoTheRestStaysAligned)
{
    const GmPlayerRecord p = PsmPlainPlayer();
    GmStreamBuffer b(256);
    GmStreamWriter w(b);
    w.WriteObject(p);
    w.WriteUInt8(0xAB);
    // pid 4, slot 4, talker 4, name 4+3, userId 8, state 1, userKey 8, type 1, kind 1, id 8,
    // port 2, voice 1, playgroup 8, then the marker.
    ASSERT_EQ(58u, b.Size());
    // 4 + 4 + 4 + 7 + 8 + 1 + 8 + 1 = 37 bytes come before the kind. It is a signed byte, so 1 is
    // written as 0x81, while the id and port behind it go out unsigned and unchanged.
    EXPECT_EQ(0x81, b.Data()[37]) << "kind 1";
    EXPECT_EQ(0x11, b.Data()[38]);
    EXPECT_EQ(0x27, b.Data()[46]) << "port 10000, high byte";
    GmStreamBuffer in(b.Data(), b.Size());
    GmStreamReader r(in);
    GmPlayerRecord q;
    r.ReadObject(q);
    ASSERT_EQ(0, r.Error());
    EXPECT_TRUE(q.voiceOn);
    EXPECT_EQ(-5, q.playgroupId);
    EXPECT_EQ(0x1122334455667788ull, q.address.id);
    uint8_t marker;
    r.ReadUInt8(marker);
    // The marker comes out right only if the id and port took exactly their ten bytes; one byte
    // more or less would shift every field after them.
    EXPECT_EQ(0xAB, marker);
}

TEST_F(PsmMessageFixture, AValueAddressTravelsInMemoryOrder)
{
    GmPlayerRecord p = PsmPlainPlayer();
    // Clears the id and port left over from the plain player, so the bytes found below can come
    // only from the values set here.
    p.address = Vorn::GmRecordAddress();
    p.address.kind = 2;
    const uint8_t value[4] = {0x0A, 0x0B, 0x0C, 0x0D};
    std::memcpy(p.address.value, value, 4);
    p.address.port = 0x1234;
    GmStreamBuffer b(256);
    GmStreamWriter w(b);
    w.WriteObject(p);
    ASSERT_EQ(0, w.Error());
    // Four value bytes, copied as they lie in memory, then the port with its high byte first:
    // bytes 38 to 43.
    const std::vector<uint8_t> addr(b.Data() + 38, b.Data() + 44);
    EXPECT_EQ((std::vector<uint8_t>{0x0A, 0x0B, 0x0C, 0x0D, 0x12, 0x34}), addr);
}

TEST_F(PsmMessageFixture, RecordsWithIndicesOutOfRangeAreRefused)
{
    struct {
        const char* what;
        void (*spoil)(GmPlayerRecord&);
    } cases[] = {
        {"slot past the slot array", [](GmPlayerRecord& p) { p.slot = 32; }},
        {"slot below -1", [](GmPlayerRecord& p) { p.slot = -2; }},
        {"talker slot past the talker array", [](GmPlayerRecord& p) { p.talkerSlot = 8; }},
        {"talker slot far below", [](GmPlayerRecord& p) { p.talkerSlot = INT32_MIN; }},
        {"player type 2", [](GmPlayerRecord& p) { p.playerType = 2; }},
    };
    for (const auto& c : cases) {
        GmPlayerRecord p = PsmPlainPlayer();
        c.spoil(p);
        GmStreamBuffer b(256);
        GmStreamWriter w(b);
        // A byte ahead of the record makes the rollback visible: the reader has to return to
        // position 1, the record's start, and not to the start of the buffer.
        w.WriteUInt8(1);
        w.WriteObject(p);
        // The writer does not check these ranges. Only the reader does, against the limits of the
        // record it fills.
        ASSERT_EQ(0, w.Error()) << c.what;
        GmStreamBuffer in(b.Data(), b.Size());
        GmStreamReader r(in);
        uint8_t lead;
        r.ReadUInt8(lead);
        GmPlayerRecord q;
        q.slotCount = 32;
        q.talkerCount = 8;
        r.ReadObject(q);
        EXPECT_EQ(Vorn::kGmBadValue, r.Error()) << c.what;
        EXPECT_EQ(1u, in.Position()) << c.what << ": rolled back to the record";
    }
    // The edges themselves are accepted.
    GmPlayerRecord p = PsmPlainPlayer();
    p.slot = 31;
    p.talkerSlot = -1;
    GmStreamBuffer b(256);
    GmStreamWriter w(b);
    w.WriteObject(p);
    GmStreamBuffer in(b.Data(), b.Size());
    GmStreamReader r(in);
    GmPlayerRecord q;
    q.slotCount = 32;
    q.talkerCount = 8;
    r.ReadObject(q);
    EXPECT_EQ(0, r.Error());
}

TEST_F(PsmMessageFixture, AnUnknownAddressKindIsRefusedEitherWay)
{
    GmPlayerRecord p = PsmPlainPlayer();
    p.address.kind = 3;
    GmStreamBuffer b(256);
    GmStreamWriter w(b);
    w.WriteObject(p);
    EXPECT_EQ(Vorn::kGmBadValue, w.Error());
    // The 37 bytes ahead of the kind would already be in the buffer when the kind is refused, so a
    // size of 0 means they were taken back.
    EXPECT_EQ(0u, b.Size()) << "the failed record leaves no bytes";

    // A name field filled to its end without a terminator is refused, never read past.
    GmPlayerRecord unterminated = PsmPlainPlayer();
    std::memset(unterminated.name, 'n', sizeof(unterminated.name));
    GmStreamBuffer u(512);
    GmStreamWriter wu(u);
    wu.WriteObject(unterminated);
    EXPECT_EQ(Vorn::kGmBadValue, wu.Error());

    p.address.kind = 0;
    GmStreamBuffer good(256);
    GmStreamWriter wg(good);
    wg.WriteObject(p);
    std::vector<uint8_t> bytes(good.Data(), good.Data() + good.Size());
    // The writer refuses an unknown kind, so a valid record is written first and its kind byte
    // changed afterwards: 5 travels as 0x85.
    bytes[37] = 0x85; // kind 5
    GmStreamBuffer in(bytes.data(), uint32_t(bytes.size()));
    GmStreamReader r(in);
    GmPlayerRecord q;
    r.ReadObject(q);
    EXPECT_EQ(Vorn::kGmBadValue, r.Error());
}

TEST_F(PsmMessageFixture, PeerAddressesWriteTheSameBytesAsTheRecord)
{
    Vorn::AddressPairPeer* pair = Vorn::AddressPairPeer::Create("192.168.1.4", 3658, "10.1.2.3", 10000);
    ASSERT_NE(nullptr, pair);
    // The current address is set before cloning, yet the expected bytes hold only the internal and
    // external address with their ports. Which one is current does not travel.
    pair->SetCurrentAddress(pair->External());
    Vorn::PeerAddress* clone = pair->Clone();
    ASSERT_NE(nullptr, clone);
    GmStreamBuffer a(32), c(32), rec(256);
    GmStreamWriter wa(a), wc(c), wr(rec);
    pair->Write(wa);
    clone->Write(wc);
    Vorn::GmRecordAddress ra;
    ra.From(clone);
    Vorn::GmPlayerRecord p;
    p.address = ra;
    ASSERT_EQ(0, p.Serialize(wr));
    ASSERT_EQ(12u, a.Size());
    EXPECT_EQ(0, std::memcmp(a.Data(), c.Data(), 12));
    // Each address goes out as four bytes and a port, high byte first: 3658 is 0x0E4A and 10000 is
    // 0x2710.
    const std::vector<uint8_t> expected = {0xC0, 0xA8, 0x01, 0x04, 0x0E, 0x4A, 0x0A, 0x01, 0x02, 0x03, 0x27, 0x10};
    EXPECT_EQ(expected, std::vector<uint8_t>(a.Data(), a.Data() + 12));
    // The name is empty, so the address starts at 35, three bytes earlier than in the records with
    // a three-letter name.
    EXPECT_EQ(0, std::memcmp(rec.Data() + 35, a.Data(), 12)) << "the address bytes of a record with an empty name";

    // Reading back into an empty pair restores both addresses.
    Vorn::PeerAddress* made = ra.MakePeerAddress();
    ASSERT_NE(nullptr, made);
    GmStreamBuffer in(a.Data(), a.Size());
    GmStreamReader r(in);
    auto* back = Vorn::AddressPairPeer::Create(Vorn::IpAddress(), Vorn::IpAddress());
    back->Read(r);
    EXPECT_EQ(0, r.Error());
    EXPECT_EQ(pair->Internal(), back->Internal());
    EXPECT_EQ(pair->External(), back->External());
    EXPECT_EQ(pair->Internal(), static_cast<Vorn::AddressPairPeer*>(made)->Internal());
    // The results of Create, Clone and MakePeerAddress belong to the test, and each is released
    // once through Destroy.
    Vorn::PeerAddress::Destroy(back);
    Vorn::PeerAddress::Destroy(made);
    Vorn::PeerAddress::Destroy(clone);
    Vorn::PeerAddress::Destroy(pair);
}

TEST_F(PsmMessageFixture, IdAndValueAddressesWriteTheirOwnValuesAndReadThemBack)
{
    // The largest unsigned 64-bit number, so the text must be parsed without losing the top bit;
    // it becomes eight 0xFF bytes. Port 6001 is 0x1771.
    Vorn::IdPeer* id = Vorn::IdPeer::Create("18446744073709551615", 6001);
    Vorn::ValuePeer* value = Vorn::ValuePeer::Create();
    ASSERT_NE(nullptr, id);
    ASSERT_NE(nullptr, value);
    const uint8_t bytes[4] = {0x01, 0x02, 0x03, 0x04};
    std::memcpy(value->value, bytes, 4);
    value->port = 0xABCD;
    GmStreamBuffer b(32);
    GmStreamWriter w(b);
    id->Write(w);
    value->Write(w);
    ASSERT_EQ(0, w.Error());
    const std::vector<uint8_t> expected = {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x17, 0x71,
                                           0x01, 0x02, 0x03, 0x04, 0xAB, 0xCD};
    EXPECT_EQ(expected, std::vector<uint8_t>(b.Data(), b.Data() + b.Size()));

    Vorn::IdPeer* idBack = Vorn::IdPeer::Create(uint64_t(0), 0);
    Vorn::ValuePeer* valueBack = Vorn::ValuePeer::Create();
    GmStreamBuffer in(b.Data(), b.Size());
    GmStreamReader r(in);
    // The addresses write no kind byte, so the caller must know the types and read them in the
    // order written: ten bytes for the id, then six for the value.
    idBack->Read(r);
    valueBack->Read(r);
    EXPECT_EQ(0, r.Error());
    EXPECT_EQ(~uint64_t(0), idBack->Id());
    EXPECT_EQ(6001, idBack->Port());
    EXPECT_EQ(0, std::memcmp(bytes, valueBack->value, 4));
    EXPECT_EQ(0xABCD, valueBack->port);
    for (Vorn::PeerAddress* a : {static_cast<Vorn::PeerAddress*>(id), static_cast<Vorn::PeerAddress*>(value),
                                 static_cast<Vorn::PeerAddress*>(idBack), static_cast<Vorn::PeerAddress*>(valueBack)})
        Vorn::PeerAddress::Destroy(a);
}

TEST_F(PsmMessageFixture, AttributeMapsKeep64CharactersAndTreatNonPositiveCountsAsEmpty)
{
    Vorn::AttributeMap* source = Vorn::AttributeMap::Create(4, 8);
    ASSERT_NE(nullptr, source);
    // Key and value are both longer than 64 characters, 70 and 80. The entry must then be found
    // under the shortened key, and the marker behind the map shows that the reader ended where the
    // writer did.
    const std::string longKey(70, 'k');
    ASSERT_EQ(0, source->SetString(longKey.c_str(), "v1"));
    ASSERT_EQ(0, source->SetString("mode", std::string(80, 'w').c_str()));
    GmStreamBuffer b(512);
    GmStreamWriter w(b);
    Vorn::WriteGmAttributes(w, *source);
    w.WriteUInt8(0xEE);
    ASSERT_EQ(0, w.Error());
    GmStreamBuffer in(b.Data(), b.Size());
    GmStreamReader r(in);
    Vorn::AttributeMap* target = Vorn::AttributeMap::Create(4, 8);
    Vorn::ReadGmAttributes(r, target);
    ASSERT_EQ(0, r.Error());
    EXPECT_EQ(2, target->Count());
    EXPECT_STREQ("v1", target->GetValue(std::string(64, 'k').c_str()));
    EXPECT_EQ(std::string(64, 'w'), std::string(target->GetValue("mode")));
    uint8_t marker;
    r.ReadUInt8(marker);
    EXPECT_EQ(0xEE, marker);
    delete target;
    delete source;

    Vorn::AttributeMap* empty = Vorn::AttributeMap::Create(1, 4);
    GmStreamBuffer e(16);
    GmStreamWriter we(e);
    Vorn::WriteGmAttributes(we, *empty);
    // The count is a signed byte, so an empty map is the single byte 0x80, a count of 0.
    EXPECT_EQ((std::vector<uint8_t>{0x80}), std::vector<uint8_t>(e.Data(), e.Data() + e.Size()));
    delete empty;

    const uint8_t negative[] = {0x00, 0xAA}; // count -128, then a marker
    GmStreamBuffer ni(negative, sizeof(negative));
    GmStreamReader nr(ni);
    // A null target works here because a count of -128 leaves no entry to store. Only the count
    // byte is consumed, and the 0xAA behind it stays for the next read.
    Vorn::ReadGmAttributes(nr, nullptr);
    EXPECT_EQ(0, nr.Error());
    EXPECT_EQ(1u, ni.Position());
}

TEST_F(PsmMessageFixture, HostPropertiesAnnouncePresenceOnlyForAnAdmittingGame)
{
    const struct {
        bool presence;
        // Admission mode 0 is the one that turns a stored true into false on the wire; any other
        // mode tried here passes the value on.
        int8_t admission;
        bool read;
    } cases[] = {{true, 0, false}, {true, 1, true}, {false, 1, false}, {true, 4, true}};
    for (const auto& c : cases) {
        Vorn::GmGameSettings s;
        s.presenceJoinable = c.presence;
        s.admissionMode = c.admission;
        Vorn::GmMessage m(Vorn::GmMsgHostProperties);
        Vorn::WriteGmHostProperties(m, s);
        // Skips the header byte, which the host property reader does not expect.
        GmStreamBuffer in(m.Bytes() + 1, m.Length() - 1);
        GmStreamReader r(in);
        Vorn::GmGameSettings t;
        Vorn::ReadGmHostProperties(r, t);
        ASSERT_EQ(0, r.Error());
        EXPECT_EQ(c.read, t.presenceJoinable) << int(c.admission);

        // The roster carries the stored value.
        Vorn::GmRosterHeader h;
        h.settings = s;
        GmStreamBuffer rb(256);
        GmStreamWriter rw(rb);
        Vorn::WriteGmRosterHeader(rw, h);
        GmStreamBuffer ri(rb.Data(), rb.Size());
        GmStreamReader rr(ri);
        Vorn::GmRosterHeader g;
        Vorn::ReadGmRosterHeader(rr, g, 32);
        ASSERT_EQ(0, rr.Error());
        // Unlike the host properties, the roster does not combine presence with the admission
        // mode: true with mode 0 arrives as true.
        EXPECT_EQ(c.presence, g.settings.presenceJoinable);
    }
}

TEST_F(PsmMessageFixture, APresenceUpdateOfAClosedGameIsLoggedAsPresF)
{
    Vorn::GmGameSettings host;
    host.presenceJoinable = true;
    host.admissionMode = 0;
    host.joinInProgress = true;
    host.capacities[0].slots = 8;
    host.capacities[1].slots = 2;
    Vorn::GmMessage m(Vorn::GmMsgHostProperties);
    Vorn::WriteGmHostProperties(m, host);
    GmStreamBuffer in(m.Bytes() + 1, m.Length() - 1);
    GmStreamReader r(in);
    Vorn::GmGameSettings player;
    Vorn::ReadGmHostProperties(r, player);
    ASSERT_EQ(0, r.Error());
    Vorn::GmLogHostPropertyUpdate(player, false, 3, 1);
    // Pres=F comes from the wire, since the host's own value is true but its admission mode is 0.
    // The numbers 3 and 1 are the arguments of the call; 8 and 2 are the capacities received.
    EXPECT_NE(std::string::npos,
              runtime.log.text.find("GM: Received host property update: GM: R=F, Prog=T, Pres=F, I=F, "
                                    "Participants=[3 of 8], Observers=[1 of 2]\n"));
}

// Started without join in progress turns both results off. Otherwise presence follows its setting
// alone, even with admission mode 0 in the last row. An invitation ignores the presence setting
// but needs a nonzero admission mode and, by privacy, 0 admits either side, 1 only the host and 2
// neither.
TEST(PsmDerived, PresenceAndInvitationFollowTheSettings)
{
    const struct {
        bool presence, started, progress;
        int8_t privacy, admission;
        bool host;
        bool pres, invitable;
    } cases[] = {
        {true, false, false, 0, 1, false, true, true},  {true, true, false, 0, 1, false, false, false},
        {true, true, true, 0, 1, false, true, true},    {false, false, true, 0, 1, false, false, true},
        {true, false, true, 1, 1, false, true, false},  {true, false, true, 1, 1, true, true, true},
        {true, false, true, 2, 1, true, true, false},   {true, false, true, 0, 0, true, true, false},
    };
    for (const auto& c : cases) {
        Vorn::GmGameSettings s;
        s.presenceJoinable = c.presence;
        s.started = c.started;
        s.joinInProgress = c.progress;
        s.privacy = c.privacy;
        s.admissionMode = c.admission;
        EXPECT_EQ(c.pres, Vorn::GmPresenceJoinable(s));
        EXPECT_EQ(c.invitable, Vorn::GmInvitable(s, c.host)) << int(c.privacy) << int(c.admission) << c.host;
    }
}

TEST_F(PsmMessageFixture, RosterFieldsTravelInOrderAndCountsAreBounded)
{
    Vorn::GmRosterHeader h;
    std::strcpy(h.settings.name, "Sprint");
    h.queueCapacity = 5;
    h.settings.meshMode = 2;
    h.settings.voiceMode = 1;
    h.settings.admissionMode = 3;
    h.settings.flags = 0x21;
    h.settings.started = true;
    h.settings.migratable = true;
    h.settings.capacities[0] = {8, true};
    h.settings.capacities[1] = {2, false};
    // One above the first limit tried below and equal to the second, so the same bytes are refused
    // under 32 and accepted under 33.
    h.rosterCount = 33;
    h.hasHost = true;
    Vorn::GmMessage m(Vorn::GmMsgRoster);
    Vorn::WriteGmRosterHeader(m, h);
    ASSERT_EQ(0, m.Error());
    const std::vector<uint8_t> head(m.Bytes(), m.Bytes() + 13);
    // Header, version 20 as 0x80 0x14, the name's length 6 in four bytes, and the name without a
    // terminator: 1 + 2 + 4 + 6 = 13 bytes.
    EXPECT_EQ((std::vector<uint8_t>{0x82, 0x80, 0x14, 0x80, 0, 0, 6, 'S', 'p', 'r', 'i', 'n', 't'}), head);
    // Then queue capacity 5, mesh 2, voice 1, admission 3, flags, started, ranked, progress,
    // presence, privacy, migratable, capacities, 8 reserved bytes, roster count and host flag.
    EXPECT_EQ(m.Length(), 13u + 2 + 3 + 2 + 4 + 1 + 1 + 6 + 8 + 2 + 1);
    {
        GmStreamBuffer in(m.Bytes() + 1, m.Length() - 1);
        GmStreamReader r(in);
        Vorn::GmRosterHeader g;
        Vorn::ReadGmRosterHeader(r, g, 32);
        EXPECT_EQ(Vorn::kGmBadValue, r.Error()) << "33 players under a limit of 32";
    }
    GmStreamBuffer in(m.Bytes() + 1, m.Length() - 1);
    GmStreamReader r(in);
    Vorn::GmRosterHeader g;
    Vorn::ReadGmRosterHeader(r, g, 33);
    ASSERT_EQ(0, r.Error());
    EXPECT_EQ(20, g.protocolVersion);
    EXPECT_STREQ("Sprint", g.settings.name);
    EXPECT_EQ(5, g.queueCapacity);
    EXPECT_EQ(2, g.settings.meshMode);
    EXPECT_EQ(1, g.settings.voiceMode);
    EXPECT_EQ(3, g.settings.admissionMode);
    EXPECT_EQ(0x21, g.settings.flags);
    EXPECT_TRUE(g.settings.started);
    EXPECT_TRUE(g.settings.migratable);
    EXPECT_EQ(8, g.settings.capacities[0].slots);
    EXPECT_TRUE(g.settings.capacities[0].voice);
    EXPECT_EQ(2, g.settings.capacities[1].slots);
    EXPECT_TRUE(g.hasHost);
}

TEST_F(PsmMessageFixture, VoiceReceiverListsAreBoundedTo127)
{
    auto big = std::make_unique<Vorn::GmVoiceReceivers>();
    big->addCount = 200; // more than a list holds: only 127 are written
    // Fills only what the list has room for, although the count claims 200; the writer must limit
    // the count before it walks the list.
    for (int k = 0; k < Vorn::kGmVoiceReceiverMax; ++k)
        big->add[k] = k;
    Vorn::GmMessage m(Vorn::GmMsgVoiceReceivers);
    Vorn::WriteGmVoiceReceivers(m, *big);
    ASSERT_EQ(0, m.Error());
    // Byte 0 is the header, so this is the add count. It is written unsigned, as plain 127 without
    // the flipped top bit of the signed fields.
    EXPECT_EQ(127, m.Bytes()[1]);

    // A peer's list of 128 is refused before anything is stored.
    std::vector<uint8_t> bytes = {128};
    // One count byte, 128 four-byte ids and one byte for the second count, 514 in all. With every
    // id present, the refusal can come only from the count and not from an underrun.
    bytes.resize(1 + 128 * 4 + 1, 0x80);
    GmStreamBuffer in(bytes.data(), uint32_t(bytes.size()));
    GmStreamReader r(in);
    auto got = std::make_unique<Vorn::GmVoiceReceivers>();
    Vorn::ReadGmVoiceReceivers(r, *got);
    EXPECT_EQ(Vorn::kGmBadValue, r.Error());
    EXPECT_EQ(0, got->addCount);
}

} // namespace
