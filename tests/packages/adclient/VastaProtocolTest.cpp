/*
 * Checks the ad client's messages from both ends: hand-built response bodies are parsed by request
 * objects, and the bytes of built requests are decoded by the loopback server's helpers. A test
 * creates a request with its static Build, which returns 0 on success, then either passes it a
 * message through adtest::Receive and calls ParseResponse, or reads Data and Length. Signing
 * depends on the session key in Process(), which is shared by the whole process like the player
 * and session ids, so tests set this state before building and clear it afterwards. Random texts
 * and ids come from generators with fixed seeds, so a failure repeats.
 */
#include "AdTestSupport.h"

#include "packages/adclient/Requests.h"
#include "packages/adclient/VastaSecurity.h"

#include "ads/AdLoopbackServer.h"

#include <gtest/gtest.h>

#include "host/NetworkAdapter.h"

#include <openssl/evp.h>

#include <cstdio>
#include <functional>
#include <unistd.h>
#include <random>

using namespace VastaAdClient3;
using adserver::Body;

namespace {

// Gives 1 to maxLength lowercase letters, never an empty text. maxLength must not be 0, since it
// is the divisor. With a limit of 40, a draw of 83 gives 1 + 83 % 40 = 4 letters.
std::string ProtocolRandomText(std::mt19937& rng, size_t maxLength)
{
    std::string s(1 + rng() % maxLength, 'a');
    for (char& c : s)
        c = char('a' + rng() % 26);
    return s;
}

// A locate response with the given extra raw fields.
Body ProtocolLocateBody(uint64_t time, uint16_t flags)
{
    Body b;
    // Tags 72, 45 and 34 become the three parsed hosts and tags 73, 74 and 75 the three ports.
    // Callers may still append fields, since Message is called only later.
    b.U64(59, time).String(72, "zone.example").String(45, "media.example").String(34, "imp.example");
    b.U16(73, 8001).U16(74, 8002).U16(75, 8003).U8(84, 3).U8(63, 2).U16(13, 45).U16(58, flags).U8(86, 4).U8(87, 1);
    return b;
}

} // namespace

TEST(VastaProtocol, LocateResponseValuesAreTaken)
{
    adtest::RecordingOwner owner;
    CRequestLocateService* r = nullptr;
    ASSERT_EQ(CRequestLocateService::Build(&r, &owner, "sku", "1.0"), 0u);
    // The locate exchange works without a session key: none is set in this test and none is passed
    // to Message.
    adtest::Receive(*r, ProtocolLocateBody(0x0102030405060708ull, 0x0C).Message(202, nullptr));
    ASSERT_TRUE(r->ParseResponse());
    EXPECT_EQ(r->serverTime, 0x0102030405060708ull);
    EXPECT_EQ(r->configFlags, 0x0C);
    EXPECT_EQ(r->flushSeconds, 45);
    EXPECT_EQ(r->heartbeatMinutes, 3);
    EXPECT_EQ(r->statisticsMinutes, 2);
    EXPECT_TRUE(r->hasLogLevel);
    ASSERT_EQ(r->hosts.Size(), 3u);
    // The index is a value of its own, not the place in the array: hosts[0] has index 3 and
    // ports[1] has index 4.
    EXPECT_EQ(r->hosts[0].index, 3u);
    EXPECT_STREQ(r->hosts[1].host, "media.example");
    EXPECT_EQ(r->hosts[2].index, 5u);
    ASSERT_EQ(r->ports.Size(), 3u);
    EXPECT_EQ(r->ports[1].port, 8002);
    EXPECT_EQ(r->ports[1].index, 4u);
}

TEST(VastaProtocol, UnknownTagsAboveTwoHundredAreSkippedBelowRejected)
{
    adtest::RecordingOwner owner;
    // Each extra is a raw block of one tag byte, a four-byte big-endian length and the payload: 1
    // + 4 + 3 = 8 bytes. The size is given explicitly because the zero bytes would otherwise end
    // the string right after the tag. The last case claims 9 bytes where only 3 are left.
    struct Case {
        std::string extra;
        bool valid;
    } cases[] = {
        {std::string("\xFA\x00\x00\x00\x03xyz", 8), true}, // tag 250, length 3, 3 bytes: as if absent
        {std::string("\x64\x00\x00\x00\x03xyz", 8), false}, // tag 100, well formed: rejected for its tag
        {std::string("\xC7\x00\x00\x00\x03xyz", 8), false}, // tag 199
        {std::string("\xC8\x00\x00\x00\x03xyz", 8), true},  // tag 200: skipped
        {std::string("\xFA\x00\x00\x00\x09xyz", 8), false}, // a sub-block running past the end
    };
    for (const Case& c : cases) {
        CRequestLocateService* r = nullptr;
        ASSERT_EQ(CRequestLocateService::Build(&r, &owner, "sku", "1.0"), 0u);
        Body b = ProtocolLocateBody(77, 0);
        // The extra block follows a body that is valid without it, so the verdict depends on the
        // block alone.
        b.Raw(c.extra);
        adtest::Receive(*r, b.Message(202, nullptr));
        EXPECT_EQ(r->ParseResponse(), c.valid) << c.extra.size();
        // Skipping a block must not disturb the fields that came before it.
        if (c.valid) {
            EXPECT_EQ(r->serverTime, 77u);
            EXPECT_EQ(r->hosts.Size(), 3u);
        }
    }
}

TEST(VastaProtocol, LocateNeedsExactlyOneServerTime)
{
    adtest::RecordingOwner owner;
    // One host is sent each time, so only the number of tag 59 fields varies. A second one is
    // refused even though it repeats the same value.
    for (int times : {0, 1, 2}) {
        CRequestLocateService* r = nullptr;
        ASSERT_EQ(CRequestLocateService::Build(&r, &owner, "sku", "1.0"), 0u);
        Body b;
        for (int i = 0; i < times; ++i)
            b.U64(59, 5);
        b.String(72, "h");
        adtest::Receive(*r, b.Message(202, nullptr));
        EXPECT_EQ(r->ParseResponse(), times == 1) << times;
    }
}

TEST(VastaProtocol, SignedResponsesRoundTripAndRejectEveryTruncationAndChangedByte)
{
    adtest::SessionKeyScope key("5f3a9c01deadbeef0badf00d12345678");
    // The copy is needed because building an open session request replaces the key in Process(),
    // while all messages below are signed with this one.
    const std::string k = Process().sessionKey;
    adtest::RecordingOwner owner;
    std::mt19937 rng(150);
    for (int round = 0; round < 6; ++round) {
        // Open session: ids and zone names.
        uint64_t player = (uint64_t(rng()) << 32) | rng(), session = (uint64_t(rng()) << 32) | rng();
        std::vector<std::string> zones;
        // The bound is drawn again before each pass but stays between 1 and 3, so there is at
        // least one zone and at most three.
        for (unsigned i = 0; i < 1 + rng() % 3; ++i)
            zones.push_back(ProtocolRandomText(rng, 40));
        Body open;
        open.U64(42, player).U64(43, session);
        for (auto& z : zones)
            open.String(71, z);
        // Enter zone: elements and orders with assets.
        uint16_t elementCount = uint16_t(rng() % 3), orderCount = uint16_t(1 + rng() % 2);
        Body enter;
        // The announced counts must agree with the blocks added below: tag 37 with the 221 blocks,
        // tag 85 with the 227 blocks, and tag 1 inside an order with its 222 blocks.
        enter.U16(37, elementCount).U16(85, orderCount);
        std::vector<uint32_t> elementIds;
        for (uint16_t i = 0; i < elementCount; ++i) {
            Body e;
            uint32_t id = rng();
            elementIds.push_back(id);
            e.U32(38, id).String(39, ProtocolRandomText(rng, 20)).U32(11, 1 + rng() % 40).U16(40, 4);
            e.U32List(36, {uint32_t(rng()), uint32_t(rng())}).U8(46, 2);
            // Tag 8 is optional, so it is sent only about half the time and the response has to
            // parse either way.
            if (rng() % 2)
                e.Float(8, 0.25f);
            enter.Sub(221, e);
        }
        // Ids are collected across orders in message order, because the parser puts the assets of
        // all orders into one array. Orders with 2 and 1 assets fill assets[0] to assets[2].
        std::vector<uint32_t> assetIds;
        for (uint16_t o = 0; o < orderCount; ++o) {
            Body order;
            uint16_t assets = uint16_t(rng() % 3);
            order.U32(19, rng()).U16(1, assets).U32(3, rng() % 100000);
            for (uint16_t a = 0; a < assets; ++a) {
                Body asset;
                uint32_t id = 1 + rng();
                assetIds.push_back(id);
                asset.U32(5, id).U32(21, rng()).U32(11, 3).String(12, "/media/" + ProtocolRandomText(rng, 10));
                asset.Blob(4, std::string(20, char(rng()))).U32(7, rng() % 5000).U32(6, 10000).U64(2, rng());
                order.Sub(222, asset);
            }
            enter.Sub(227, order);
        }
        // One signed exchange: make builds a fresh request, block and body form the response to
        // it, and check looks at the parsed values. check is null where there is nothing to
        // compare.
        struct Kind {
            std::function<CRequestObject*()> make;
            uint8_t block;
            Body body;
            std::function<void(CRequestObject*)> check;
        };
        std::vector<Kind> kinds;
        kinds.push_back({[&] {
                             CRequestOpenSession* r = nullptr;
                             CRequestOpenSession::Build(&r, &owner, "sku", "1", 1, nullptr, false, nullptr, 0);
                             // Build has just written another session key, so the signing key is
                             // put back. Without this even the untouched response would fail its
                             // signature check. The size 33 leaves room for 32 characters and the
                             // terminator.
                             std::snprintf(Process().sessionKey, 33, "%s", k.c_str());
                             return r;
                         },
                         204, open, [&](CRequestObject* o) {
                             auto* r = static_cast<CRequestOpenSession*>(o);
                             EXPECT_EQ(r->playerId, player);
                             EXPECT_EQ(r->sessionId, session);
                             // The loop runs over the expected names, so the size is asserted
                             // before anything is indexed. A failing ASSERT leaves only this
                             // lambda, not the test.
                             ASSERT_EQ(r->zoneNames.Size(), zones.size());
                             for (size_t i = 0; i < zones.size(); ++i)
                                 EXPECT_EQ(zones[i], r->zoneNames[uint32_t(i)]);
                         }});
        kinds.push_back({[&] {
                             CRequestEnterZone* r = nullptr;
                             CRequestEnterZone::Build(&r, &owner, "RK3", 0, 0, 0);
                             return r;
                         },
                         206, enter, [&](CRequestObject* o) {
                             auto* r = static_cast<CRequestEnterZone*>(o);
                             ASSERT_EQ(r->elements.Size(), elementCount);
                             for (uint32_t i = 0; i < elementCount; ++i) {
                                 EXPECT_EQ(r->elements[i].id, elementIds[i]);
                                 EXPECT_EQ(r->elements[i].assetIdCount, 2);
                             }
                             EXPECT_EQ(r->orders.Size(), orderCount);
                             ASSERT_EQ(r->assets.Size(), assetIds.size());
                             for (uint32_t i = 0; i < assetIds.size(); ++i)
                                 EXPECT_EQ(r->assets[i].assetId, assetIds[i]);
                         }});
        kinds.push_back({[&] {
                             CRequestCloseSession* r = nullptr;
                             CRequestCloseSession::Build(&r, &owner);
                             return r;
                         },
                         210, Body(), nullptr});
        kinds.push_back({[&] {
                             CRequestStatistics* r = nullptr;
                             CRequestStatistics::Build(&r, &owner, 1, 2, 3);
                             return r;
                         },
                         219, Body().Sub(240, Body().U8(1, 1)), nullptr});
        for (Kind& kind : kinds) {
            const std::string message = kind.body.Message(kind.block, &k);
            CRequestObject* r = kind.make();
            ASSERT_NE(r, nullptr);
            adtest::Receive(*r, message);
            // The intact message has to pass first, or the rejections below would prove nothing.
            ASSERT_TRUE(r->ParseResponse()) << int(kind.block);
            if (kind.check)
                kind.check(r);
            owner.ReleaseRequest(r);
            // The cuts run from the empty message to one that lacks only its last byte. Each
            // attempt gets a new request, so nothing from an earlier parse can carry over.
            for (size_t cut = 0; cut < message.size(); ++cut) {
                CRequestObject* t = kind.make();
                adtest::Receive(*t, message.substr(0, cut));
                EXPECT_FALSE(t->ParseResponse()) << int(kind.block) << " cut " << cut;
                owner.ReleaseRequest(t);
            }
            for (size_t at = 0; at < message.size(); ++at) {
                std::string changed = message;
                // The XOR value is 1 to 255 and never 0, so the byte really changes. With 0 the
                // message would stay valid and the expectation below would fail.
                changed[at] = char(changed[at] ^ (1 + rng() % 255));
                CRequestObject* t = kind.make();
                adtest::Receive(*t, changed);
                EXPECT_FALSE(t->ParseResponse()) << int(kind.block) << " byte " << at;
                owner.ReleaseRequest(t);
            }
        }
    }
}

TEST(VastaProtocol, EnterZoneCountsMustMatch)
{
    adtest::SessionKeyScope key("abc");
    // Has to equal the key in the scope above, or the valid case would be refused for its
    // signature.
    const std::string k = "abc";
    adtest::RecordingOwner owner;
    Body element;
    // An empty tag 36 list still counts as present, so this element is accepted, while the one
    // below without the tag makes the response fail.
    element.U32(38, 1).String(39, "ADS_BBS_01_D").U32(11, 3).U16(40, 4).U32List(36, {}).U8(46, 1);
    Body missingRequired;
    missingRequired.U32(38, 1).String(39, "X").U32(11, 3).U16(40, 4).U8(46, 1); // no 36
    // In order: counts that match; two elements announced but one sent; an element without a
    // required field; no order count; an order that announces one asset and holds none.
    struct Case {
        Body body;
        bool valid;
    } cases[] = {
        {Body().U16(37, 1).U16(85, 0).Sub(221, element), true},
        {Body().U16(37, 2).U16(85, 0).Sub(221, element), false},
        {Body().U16(37, 1).U16(85, 0).Sub(221, missingRequired), false},
        {Body().U16(37, 0), false},
        {Body().U16(37, 0).U16(85, 1).Sub(227, Body().U32(19, 5).U16(1, 1)), false},
    };
    for (const Case& c : cases) {
        CRequestEnterZone* r = nullptr;
        ASSERT_EQ(CRequestEnterZone::Build(&r, &owner, "RK3", 0, 0, 0), 0u);
        adtest::Receive(*r, c.body.Message(206, &k));
        EXPECT_EQ(r->ParseResponse(), c.valid);
        if (c.valid) {
            ASSERT_EQ(r->elements.Size(), 1u);
            EXPECT_STREQ(r->elements[0].name, "ADS_BBS_01_D");
            // None of these three threshold values is in the message, so they are the client's
            // defaults for an element that brings none.
            EXPECT_FLOAT_EQ(r->elements[0].angleThreshold, 0.573576f);
            EXPECT_FLOAT_EQ(r->elements[0].distanceThreshold, 0.5f);
            EXPECT_EQ(r->elements[0].sizeThreshold, 95);
        }
        owner.ReleaseRequest(r);
    }
}

TEST(VastaProtocol, RequestsAreSignedOverEverythingButTheVersion)
{
    adtest::SessionKeyScope key("0123456789abcdef");
    Process().playerId = 0x1122334455667788ull;
    Process().sessionId = 42;
    adtest::RecordingOwner owner;
    std::mt19937 rng(9);
    for (int round = 0; round < 20; ++round) {
        // Up to 300 letters, so that names can pass the 256-byte limit checked below; shorter ones
        // must arrive whole.
        std::string zone = ProtocolRandomText(rng, 300);
        // bytes is 0 in about a third of the draws, which reaches the short form of the request.
        // downloads is 1 to 100, so it never causes that form itself.
        uint32_t bytes = rng() % 3 ? rng() : 0, ms = rng(), downloads = 1 + rng() % 100;
        CRequestEnterZone* r = nullptr;
        ASSERT_EQ(CRequestEnterZone::Build(&r, &owner, zone.c_str(), bytes, ms, downloads), 0u);
        // Copied by length, because a binary message can contain zero bytes.
        std::string body(reinterpret_cast<const char*>(r->Data()), r->Length());
        uint8_t block = 0;
        std::vector<adserver::Field> fields;
        std::string signedPart, signature;
        ASSERT_TRUE(adserver::DecodeRequest(body, &block, &fields, &signedPart, &signature));
        EXPECT_EQ(block, 205);
        // The first byte and the last 22 bytes lie outside the signed part. A body of 100 bytes
        // would have 100 - 1 - 22 = 77 signed bytes, at offsets 1 to 77.
        EXPECT_EQ(signedPart, body.substr(1, body.size() - 1 - 22));
        EXPECT_EQ(adserver::Hmac("0123456789abcdef", signedPart), signature);
        ASSERT_GE(fields.size(), 4u);
        EXPECT_EQ(fields[0].tag, 71);
        EXPECT_EQ(fields[0].value, zone.substr(0, 256)); // texts are cut at 256 bytes
        EXPECT_EQ(fields[1].Number(), 0x1122334455667788ull);
        EXPECT_EQ(fields[2].Number(), 42u);
        // The bandwidth fields only when all three are nonzero; the time stamp last.
        EXPECT_EQ(fields.size(), bytes != 0 ? 7u : 4u);
        EXPECT_EQ(fields.back().tag, 59);
        owner.ReleaseRequest(r);
    }
    // The ids belong to the whole process and would otherwise go into the requests of later tests.
    Process().playerId = Process().sessionId = 0;
}

TEST(VastaProtocol, StatisticsPutTheSessionIdFirst)
{
    adtest::SessionKeyScope key("k");
    Process().playerId = 3;
    Process().sessionId = 4;
    adtest::RecordingOwner owner;
    CRequestStatistics* r = nullptr;
    ASSERT_EQ(CRequestStatistics::Build(&r, &owner, 11, 12, 13), 0u);
    std::string body(reinterpret_cast<const char*>(r->Data()), r->Length());
    uint8_t block = 0;
    std::vector<adserver::Field> f;
    std::string signedPart, signature;
    ASSERT_TRUE(adserver::DecodeRequest(body, &block, &f, &signedPart, &signature));
    ASSERT_EQ(f.size(), 6u);
    // Session id 4 comes before player id 3, the reverse of the enter zone request. The sixth
    // field is the time stamp, which has no predictable value, so only its tag is compared and
    // values holds five entries.
    uint8_t tags[] = {43, 42, 88, 89, 92, 59};
    uint64_t values[] = {4, 3, 11, 12, 13};
    for (size_t i = 0; i < 6; ++i)
        EXPECT_EQ(f[i].tag, tags[i]);
    for (size_t i = 0; i < 5; ++i)
        EXPECT_EQ(f[i].Number(), values[i]);
    Process().playerId = Process().sessionId = 0;
}

TEST(VastaProtocol, ImpressionRecordsTakeTheFormOfTheirMediaType)
{
    adtest::SessionKeyScope key("k");
    adtest::RecordingOwner owner;
    CRequestImpressionUpdate* r = nullptr;
    ASSERT_EQ(CRequestImpressionUpdate::Build(&r, &owner), 0u);
    VastaImpressionSample s;
    s.kind = 1;
    s.elementId = 5;
    s.averageSize = 174;
    s.averageAngle = 0.8f;
    // The media type decides the record's length: 3 and 1025 share the longest form, 2049 and 4098
    // have shorter ones, and 9000 is refused with false.
    struct {
        uint32_t mediaType;
        bool written;
        size_t length;
    } cases[] = {{3, true, 46}, {1025, true, 46}, {2049, true, 43}, {4098, true, 41}, {9000, false, 0}};
    for (auto& c : cases)
        EXPECT_EQ(r->AddRecord(c.mediaType, s), c.written);
    // Close completes the message and makes the request ready, so the bytes are read only after
    // it.
    ASSERT_EQ(r->Close(), 0u);
    EXPECT_EQ(r->Status(), RequestStatus::kReady);
    std::string body(reinterpret_cast<const char*>(r->Data()), r->Length());
    uint8_t block = 0;
    std::vector<adserver::Field> f;
    std::string signedPart, signature;
    ASSERT_TRUE(adserver::DecodeRequest(body, &block, &f, &signedPart, &signature));
    EXPECT_EQ(block, 211);
    std::vector<size_t> lengths;
    for (auto& x : f)
        if (x.tag == 223)
            lengths.push_back(x.value.size());
    EXPECT_EQ(lengths, (std::vector<size_t>{46, 46, 43, 41}));
    // Five samples were offered and one was refused. The refused one must leave no trace, neither
    // as a 223 block nor in the count, which is therefore 4.
    const adserver::Field* count = nullptr;
    for (auto& x : f)
        if (x.tag == 33)
            count = &x;
    ASSERT_NE(count, nullptr);
    EXPECT_EQ(count->Number(), 4u);
}

TEST(VastaProtocol, OpenSessionTokenOpensWithTheServicePrivateKey)
{
    adserver::KeyPair keys = adserver::MakeKeyPair(1024);
    // The blob is a four-byte count, the 128 bytes of a 1024-bit modulus, another four-byte count
    // and three more bytes, 139 in all.
    ASSERT_EQ(keys.publicBlob.size(), 4u + 128u + 4u + 3u);
    adtest::RecordingOwner owner;
    CRequestOpenSession* r = nullptr;
    ASSERT_EQ(CRequestOpenSession::Build(&r, &owner, "qv_skd_nightrun_pc", "0.0", 1, nullptr, true,
                                         keys.publicBlob.data(), keys.publicBlob.size()),
              0u);
    // Build makes the session key and leaves it in Process(). It is copied here because the second
    // Build below overwrites it.
    std::string key = Process().sessionKey;
    EXPECT_GE(key.size(), 4u);
    EXPECT_LE(key.size(), 32u);
    std::string body(reinterpret_cast<const char*>(r->Data()), r->Length());
    uint8_t block = 0;
    std::vector<adserver::Field> f;
    std::string signedPart, signature;
    ASSERT_TRUE(adserver::DecodeRequest(body, &block, &f, &signedPart, &signature));
    const adserver::Field* token = nullptr;
    for (auto& x : f)
        if (x.tag == 69)
            token = &x;
    ASSERT_NE(token, nullptr);
    EXPECT_EQ(token->value.size(), 128u);
    // The token is the session key sealed with the public key, and the same key signs the request
    // that carries it. The service therefore has to open the token before it can check the
    // signature.
    EXPECT_EQ(adserver::OpenToken(keys, token->value), key);
    EXPECT_EQ(adserver::Hmac(key, signedPart), signature);
    // Another body makes another key.
    owner.ReleaseRequest(r);
    ASSERT_EQ(CRequestOpenSession::Build(&r, &owner, "s", "v", 1, nullptr, false, keys.publicBlob.data(),
                                         keys.publicBlob.size()),
              0u);
    EXPECT_NE(key, std::string(Process().sessionKey));
    // This test has no key scope, so the key left by Build is emptied by hand.
    Process().sessionKey[0] = '\0';
}

TEST(VastaProtocol, MalformedKeyBlobsLeaveTheTokenOut)
{
    adserver::KeyPair keys = adserver::MakeKeyPair(1024);
    std::vector<uint8_t> blob = keys.publicBlob;
    EXPECT_EQ(VastaPublicKeyBlobLength(blob.data(), blob.size()), blob.size());
    // A blob that ends one byte early gives 0, not a shortened length.
    EXPECT_EQ(VastaPublicKeyBlobLength(blob.data(), blob.size() - 1), 0u);
    std::vector<uint8_t> huge = blob;
    // The count is little-endian: 128 is 0x80 in byte 0, and 0x10 in byte 1 turns it into 0x1080.
    huge[1] = 0x10; // modulus count 4224: more than the blob holds
    EXPECT_EQ(VastaPublicKeyBlobLength(huge.data(), huge.size()), 0u);
    adtest::RecordingOwner owner;
    CRequestOpenSession* r = nullptr;
    // Build still succeeds with the bad blob; the only thing the request loses is the token field.
    ASSERT_EQ(CRequestOpenSession::Build(&r, &owner, "s", "v", 1, nullptr, false, huge.data(), huge.size()), 0u);
    std::string body(reinterpret_cast<const char*>(r->Data()), r->Length());
    uint8_t block = 0;
    std::vector<adserver::Field> f;
    std::string signedPart, signature;
    ASSERT_TRUE(adserver::DecodeRequest(body, &block, &f, &signedPart, &signature));
    for (auto& x : f)
        EXPECT_NE(x.tag, 69);
    Process().sessionKey[0] = '\0';
}

TEST(VastaProtocol, HardwareIdIsTheMd5OfTheAdapterAddressOrLeftOut)
{
    // A fixed address replaces that of the machine, so the expected hash is known beforehand.
    host::SetAdapterAddressSource([](uint8_t a[6]) {
        const uint8_t mac[6] = {0x00, 0x1A, 0x2B, 0x3C, 0x4D, 0x5E};
        std::memcpy(a, mac, 6);
        return true;
    });
    char id[33];
    ASSERT_TRUE(VastaHashedHardwareId(id));
    EXPECT_EQ(std::strlen(id), 32u);
    std::string expected;
    {
        // MD5("00:1A:2B:3C:4D:5E") computed independently.
        unsigned char d[16];
        unsigned int n = 0;
        // The hashed text is the address in uppercase hex with colons. Six pairs and five colons
        // make 17 characters, and the terminator is not hashed.
        EVP_Digest("00:1A:2B:3C:4D:5E", 17, d, &n, EVP_md5(), nullptr);
        char hex[33];
        // Each pass writes two lowercase digits and a terminator, which the next pass overwrites.
        // The last terminator lands in hex[32].
        for (int i = 0; i < 16; ++i)
            std::snprintf(hex + 2 * i, 3, "%02x", d[i]);
        expected = hex;
    }
    EXPECT_EQ(std::string(id), expected);
    // From here on no address can be had. The locate request is built while this source is in
    // place and has to succeed without the id.
    host::SetAdapterAddressSource([](uint8_t*) { return false; });
    EXPECT_FALSE(VastaHashedHardwareId(id));
    adtest::RecordingOwner owner;
    CRequestLocateService* r = nullptr;
    ASSERT_EQ(CRequestLocateService::Build(&r, &owner, "sku", "v"), 0u);
    std::string body(reinterpret_cast<const char*>(r->Data()), r->Length());
    uint8_t block = 0;
    std::vector<adserver::Field> f;
    std::string signedPart, signature;
    ASSERT_TRUE(adserver::DecodeRequest(body, &block, &f, &signedPart, &signature));
    EXPECT_EQ(f.size(), 2u); // no tag 29
    EXPECT_TRUE(signature.empty());
    // Removed only after the last request is built, so that later tests do not inherit the failing
    // source.
    host::SetAdapterAddressSource(nullptr);
}

TEST(VastaProtocol, KeyPairFilesReadBackAsWritten)
{
    adserver::KeyPair keys = adserver::MakeKeyPair(1024);
    // mkstemp replaces the X characters in place, so this must be a writable array. It also
    // creates the file, which is why only the path is used afterwards and the file is removed at
    // the end.
    char tmpl[] = "/tmp/adkeys-XXXXXX";
    int fd = ::mkstemp(tmpl);
    ASSERT_GE(fd, 0);
    ::close(fd);
    ASSERT_TRUE(adserver::WriteKeyPairFile(tmpl, keys));
    adserver::KeyPair back;
    ASSERT_TRUE(adserver::ReadKeyPairFile(tmpl, &back));
    EXPECT_EQ(back.publicBlob, keys.publicBlob);
    EXPECT_EQ(back.privatePem, keys.privatePem);
    // The key read back still opens what the public half sealed.
    uint8_t token[512];
    // Sealed with the original public blob but opened with the pair read from the file, so the
    // stored private half must really match. The three bytes exclude the terminator.
    size_t n = VastaEncryptToken(keys.publicBlob.data(), keys.publicBlob.size(),
                                 reinterpret_cast<const uint8_t*>("abc"), 3, token, sizeof token);
    ASSERT_EQ(n, 128u);
    EXPECT_EQ(adserver::OpenToken(back, std::string(reinterpret_cast<char*>(token), n)), "abc");
    std::remove(tmpl);
}
