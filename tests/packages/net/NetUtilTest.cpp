// Text, address and cipher utilities of the network library.
#define OPENSSL_SUPPRESS_DEPRECATED 1
#include <gtest/gtest.h>
#include <openssl/rc4.h>

#include <algorithm>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "packages/net/NetUtil.h"

// Checks the utilities against independent answers: libcrypto for the RC4 stream, published
// vectors, the standard memcpy result, and small reference versions written in the tests. Random
// inputs come from generators with fixed seeds, so a failing case comes back on the next run.
// Stateful calls are split at awkward places and compared with one whole run, while buffers are
// filled with marker bytes where a stray or missing write has to show. The text and address tests
// also pin down return values and what is left in the output after a refusal.
TEST(NetUtil, SelectorsPutTheFirstCharacterHighest) { EXPECT_EQ(NetSel("macx"), 0x6D616378u); }

TEST(NetUtil, Rc4OneRoundEqualsLibcryptoForRandomKeys)
{
    std::mt19937 rng(31);
    for (int round = 0; round < 40; ++round) {
        // Keys run from 1 to 40 bytes and data from 1 to 3000, so neither is ever empty.
        std::vector<uint8_t> key(1 + rng() % 40), data(1 + rng() % 3000);
        for (auto& b : key)
            b = uint8_t(rng());
        for (auto& b : data)
            b = uint8_t(rng());
        std::vector<uint8_t> ours = data, theirs(data.size());
        // The last argument is the number of key-schedule rounds; one round is plain RC4, the only
        // setting libcrypto can be compared with.
        NetRc4State st;
        NetRc4Init(&st, key.data(), int(key.size()), 1);
        // Apply in uneven pieces: the state must carry across calls.
        size_t at = 0;
        while (at < ours.size()) {
            const size_t n = std::min<size_t>(ours.size() - at, 1 + rng() % 97);
            NetRc4Apply(&st, ours.data() + at, int(n));
            at += n;
        }
        RC4_KEY rk;
        RC4_set_key(&rk, int(key.size()), key.data());
        RC4(&rk, data.size(), data.data(), theirs.data());
        ASSERT_EQ(ours, theirs) << "key length " << key.size();
    }
}

TEST(NetUtil, Rc4EnciphersThePublishedVectors)
{
    struct Case {
        const char* key;
        const char* plain;
        std::vector<uint8_t> cipher;
    };
    const Case cases[] = {
        {"Key", "Plaintext", {0xBB, 0xF3, 0x16, 0xE8, 0xD9, 0x40, 0xAF, 0x0A, 0xD3}},
        {"Wiki", "pedia", {0x10, 0x21, 0xBF, 0x04, 0x20}},
        {"Secret", "Attack at dawn", {0x45, 0xA0, 0x1F, 0x64, 0x5F, 0xC3, 0x5B, 0x38, 0x35, 0x52, 0x54, 0x4B, 0x9B, 0xF5}},
    };
    for (const Case& c : cases) {
        NetRc4State st;
        NetRc4Init(&st, reinterpret_cast<const uint8_t*>(c.key), int(std::strlen(c.key)), 1);
        // The length comes from strlen, so the terminator is not enciphered: "Plaintext" gives
        // nine bytes, as many as its expected cipher.
        std::vector<uint8_t> data(c.plain, c.plain + std::strlen(c.plain));
        NetRc4Apply(&st, data.data(), int(data.size()));
        EXPECT_EQ(data, c.cipher) << c.key;
    }
}

TEST(NetUtil, Rc4LongRunsAtEveryStartOffsetEqualLibcrypto)
{
    // Long calls take the word-at-a-time path; every start offset of the index and of the buffer's
    // alignment, and a tail of every length, must give the same stream.
    std::mt19937 rng(77);
    std::vector<uint8_t> key(16);
    for (auto& b : key)
        b = uint8_t(rng());
    // The 16 spare bytes cover the largest shift: 6 + 70000 = 70006 bytes are read at most.
    std::vector<uint8_t> block(70000 + 16);
    for (auto& b : block)
        b = uint8_t(rng());
    for (int lead = 0; lead < 9; ++lead) {
        for (int shift = 0; shift < 8; shift += 3) {
            // Lead and length add up to 70000, a multiple of 8, so leads 0 to 8 leave the long
            // call every remainder modulo 8: lead 1 gives 69999, which leaves 7.
            const int length = 70000 - lead;
            NetRc4State st;
            NetRc4Init(&st, key.data(), int(key.size()), 1);
            RC4_KEY rk;
            RC4_set_key(&rk, int(key.size()), key.data());
            std::vector<uint8_t> ours(block.begin(), block.begin() + shift + lead + length), theirs(ours.size());
            // Moves the cipher's index to the wanted start before the long call. With lead 0 this
            // is a call of no bytes, which must leave the state as it was.
            NetRc4Apply(&st, ours.data() + shift, lead);
            NetRc4Apply(&st, ours.data() + shift + lead, length);
            // One call covers both of ours. It reads from block, because ours was enciphered in
            // place.
            RC4(&rk, size_t(lead + length), block.data() + shift, theirs.data() + shift);
            ASSERT_TRUE(std::equal(ours.begin() + shift, ours.end(), theirs.begin() + shift))
                << "lead " << lead << " shift " << shift;
        }
    }
}

// Calls of lengths on both sides of each round size, one after another, start at every index of
// the table in turn: the short rounds that lead up to the long rounds' alignment, the long rounds
// and what is left after them must give libcrypto's stream.
TEST(NetUtil, Rc4CallsAroundEveryRoundSizeEqualLibcrypto)
{
    const int lengths[] = {1, 15, 16, 17, 63, 64, 127, 128, 129, 143, 144, 145, 255, 256, 257, 271, 383, 1024};
    std::mt19937 rng(5);
    std::vector<uint8_t> key(13);
    for (auto& b : key)
        b = uint8_t(rng());
    std::vector<uint8_t> data;
    std::vector<int> calls;
    for (int c = 0; c < 700; ++c) {
        // There are 18 lengths and 7 shares no factor with 18, so each full run of 18 calls uses
        // every length once; c / 18 moves the starting point by one for the next run. Calls 0, 1
        // and 2 take indexes 0, 7 and 14, that is 1, 128 and 257 bytes, and call 18 starts at
        // index 1 with 15 bytes.
        calls.push_back(lengths[(c * 7 + c / 18) % std::size(lengths)]);
        for (int k = 0; k < calls.back(); ++k)
            data.push_back(uint8_t(rng()));
    }
    NetRc4State st;
    NetRc4Init(&st, key.data(), int(key.size()), 1);
    std::vector<uint8_t> ours = data, theirs(data.size());
    size_t at = 0;
    for (int length : calls) {
        NetRc4Apply(&st, ours.data() + at, length);
        at += size_t(length);
    }
    RC4_KEY rk;
    RC4_set_key(&rk, int(key.size()), key.data());
    RC4(&rk, data.size(), data.data(), theirs.data());
    // Comparing byte by byte names the first position that differs, which points to the call where
    // the streams part.
    for (size_t k = 0; k < data.size(); ++k)
        ASSERT_EQ(theirs[k], ours[k]) << "byte " << k;
}

TEST(NetUtil, Rc4SkipEqualsApplyingToDiscardedBytes)
{
    const uint8_t key[] = {1, 2, 3, 4, 5};
    NetRc4State a, b;
    NetRc4Init(&a, key, 5, 3);
    NetRc4Init(&b, key, 5, 3);
    uint8_t discard[10] = {};
    NetRc4Apply(&a, discard, 10);
    NetRc4Skip(&b, 10);
    // Enciphering zeros yields the key stream itself, so x and y hold stream bytes 10 to 41.
    uint8_t x[32] = {}, y[32] = {};
    NetRc4Apply(&a, x, 32);
    NetRc4Apply(&b, y, 32);
    EXPECT_EQ(0, std::memcmp(x, y, 32));
    // More rounds give another stream than one round.
    NetRc4State c;
    NetRc4Init(&c, key, 5, 1);
    uint8_t z[32] = {};
    // Skips the same 10 bytes, so the number of rounds is the only difference between c and the
    // other two states.
    NetRc4Skip(&c, 10);
    NetRc4Apply(&c, z, 32);
    EXPECT_NE(0, std::memcmp(x, z, 32));
}

TEST(NetUtil, Base64RoundTripAndRejects)
{
    uint8_t out[8] = {};
    EXPECT_EQ(1, NetBase64Decode(4, "TWE=", out));
    EXPECT_EQ('M', out[0]);
    EXPECT_EQ('a', out[1]);
    // Five characters are not a whole number of four-character groups.
    EXPECT_EQ(0, NetBase64Decode(5, "TWFuA", out));
    EXPECT_EQ(0, NetBase64Decode(8, "TW=aTWFu", out)); // '=' in the middle
    EXPECT_EQ(0, NetBase64Decode(4, "TW=a", out));     // character after padding
    EXPECT_EQ(0, NetBase64Decode(4, "TW!a", out));
    // One character carries only 6 bits, too few for a byte, so three padding characters are
    // refused.
    EXPECT_EQ(0, NetBase64Decode(4, "T===", out));
    std::mt19937 rng(5);
    // Length 0 is included: encoding nothing must give empty text, and decoding that text must
    // still return 1.
    for (int len = 0; len < 40; ++len) {
        std::vector<uint8_t> data(len);
        for (auto& b : data)
            b = uint8_t(rng());
        // Every started group of three bytes takes four characters, plus the terminator: 4 bytes
        // need 8 + 1.
        std::vector<char> text((len + 2) / 3 * 4 + 1);
        NetBase64Encode(len, data.data(), text.data());
        ASSERT_EQ(std::strlen(text.data()), text.size() - 1);
        // Leaves three bytes of slack after the data; only the first len bytes are compared.
        std::vector<uint8_t> back(len + 3);
        ASSERT_EQ(1, NetBase64Decode(int(text.size() - 1), text.data(), back.data()));
        EXPECT_EQ(data, std::vector<uint8_t>(back.begin(), back.begin() + len));
    }
    char t[16];
    NetBase64Encode(3, reinterpret_cast<const uint8_t*>("Man"), t);
    EXPECT_STREQ("TWFu", t);
    // The standard test vectors: whole groups, then one or two bytes with their padding.
    const char* const vectors[][2] = {{"", ""},         {"f", "Zg=="},         {"fo", "Zm8="},
                                      {"foo", "Zm9v"},  {"foob", "Zm9vYg=="},  {"fooba", "Zm9vYmE="},
                                      {"foobar", "Zm9vYmFy"}};
    for (const auto& v : vectors) {
        NetBase64Encode(int(std::strlen(v[0])), reinterpret_cast<const uint8_t*>(v[0]), t);
        EXPECT_STREQ(v[1], t) << v[0];
    }
}

TEST(NetUtil, CopyBytesEqualsMemcpyAtEveryDistanceAndLength)
{
    // The lengths around the vector paths' 1,024- and 4,096-byte starts and their 64-, 128- and
    // 256-byte steps; the destination's distance past the source modulo 4 KiB on both sides of
    // the 1..31 window the shorter vector path takes. Bytes around the destination stay as they
    // were.
    const size_t lengths[] = {0,    1,    63,   64,   65,   1023, 1024, 1025, 1087, 1151,  1152,
                              1153, 1279, 4095, 4096, 4097, 4351, 4352, 4353, 4369, 16000, 65536};
    const size_t distances[] = {0, 1, 15, 16, 17, 31, 32, 48, 63, 64, 100, 256, 2048, 3500, 4095};
    std::mt19937 rng(5);
    std::vector<uint8_t> source(65536 + 4096);
    for (auto& b : source)
        b = uint8_t(rng());
    // The destination starts at most 4096 + 64 + 4095 bytes in, so the longest copy and the 64
    // guard bytes after it still fit.
    std::vector<uint8_t> arena(3 * 65536 + 3 * 4096);
    for (const size_t length : lengths) {
        for (const size_t distance : distances) {
            const uint8_t* from = source.data() + 7;
            // The destination at the wanted distance past the source, modulo 4 KiB, with room for
            // a guard of 64 bytes before it.
            const uintptr_t base = reinterpret_cast<uintptr_t>(arena.data()) + 4096 + 64;
            const uintptr_t want = (reinterpret_cast<uintptr_t>(from) + distance) & 4095u;
            // The unsigned subtraction wraps, so the mask gives a forward step of 0 to 4095. If
            // base ends in 0x040 and want is 0x017, the step is 0xFD7 and the address ends in
            // 0x017.
            uint8_t* to = reinterpret_cast<uint8_t*>(base + ((want - base) & 4095u));
            // Refilled for every case, so that bytes left by an earlier, longer copy can't upset
            // the guard checks or pass for a correct copy.
            std::fill(arena.begin(), arena.end(), uint8_t(0xA5));
            NetCopyBytes(to, from, length);
            // Checks the placement itself; a wrong distance would leave the intended path
            // untested.
            ASSERT_EQ((reinterpret_cast<uintptr_t>(to) - reinterpret_cast<uintptr_t>(from)) & 4095u, distance);
            EXPECT_EQ(std::memcmp(to, from, length), 0) << length << " bytes at distance " << distance;
            for (int k = 1; k <= 64; ++k)
                ASSERT_EQ(to[-k], 0xA5) << length << " bytes at distance " << distance;
            for (size_t k = 0; k < 64; ++k)
                ASSERT_EQ(to[length + k], 0xA5) << length << " bytes at distance " << distance;
        }
    }
}

TEST(NetUtil, StringHash)
{
    EXPECT_EQ(0u, NetStringHash(""));
    EXPECT_EQ(uint32_t('a'), NetStringHash("a"));
    // Each step shifts by five bits and XORs in the next character: 0x61 << 5 is 0xC20, and with
    // 0x62 that makes 0xC42.
    EXPECT_EQ((uint32_t('a') << 5) ^ uint32_t('b'), NetStringHash("ab"));
    // A character above 0x7F counts as negative (sign-extended).
    EXPECT_EQ(0xFFFFFF80u, NetStringHash("\x80"));
    // The high bits wrap in with copies of the sign bit.
    uint32_t h = 0;
    // The string has to be long for the wrap to matter: bit 6 of the first character needs five
    // shifts to reach bit 31, so the seventh character is the first to meet a nonzero h >> 27.
    for (const char* p = "abcdefghij\xff"; *p; ++p)
        h = (h << 5) ^ uint32_t(int32_t(h) >> 27) ^ uint32_t(int32_t(int8_t(*p)));
    EXPECT_EQ(h, NetStringHash("abcdefghij\xff"));
}

TEST(NetUtil, BoundedStrings)
{
    char buf[10];
    // Text that doesn't fit is dropped whole, giving 0 and an empty string, not a truncated one.
    // Nine characters and the terminator just fill the buffer.
    EXPECT_EQ(0, NetFormat(buf, 10, "%s", "01234567890123456789"));
    EXPECT_STREQ("", buf);
    EXPECT_EQ(9, NetFormat(buf, 10, "%s", "012345678"));
    EXPECT_STREQ("012345678", buf);
    EXPECT_STREQ("-17", NetIntText(-17));
    const char* hay = "Content-Length: 5";
    EXPECT_EQ(hay + 8, NetStrStrI(hay, "LENGTH"));
    // An empty needle finds nothing, unlike strstr, which would return the start of the text.
    EXPECT_EQ(nullptr, NetStrStrI(hay, ""));
    EXPECT_EQ(nullptr, NetStrStrI(nullptr, "a"));
    EXPECT_EQ(0, NetStrCmpI("HeLLo", "hello"));
    EXPECT_LT(NetStrCmpI("abc", "abd"), 0);
    EXPECT_EQ(0, NetStrNCmpI("abcX", "ABCy", 3));
    char c[5];
    NetStrCopy(c, "abcdefg", 5);
    EXPECT_STREQ("abcd", c);
    // The count returned leaves out the terminator. With a capacity of 0 the result is 0.
    EXPECT_EQ(3, NetStrCopyN(c, 5, "xyzw", 3));
    EXPECT_STREQ("xyz", c);
    EXPECT_EQ(0, NetStrCopyN(c, 0, "xyz", 3));
    char d[8] = "ab";
    // The size is that of the whole buffer, not of the room left: "ab" takes five more characters
    // and the terminator, and the result is the new length, 7.
    EXPECT_EQ(7, NetStrCat(d, "cdefghij", 8));
    EXPECT_STREQ("abcdefg", d);
}

TEST(NetUtil, AddressText)
{
    NetSockAddr a{};
    EXPECT_EQ(0, NetTextToAddress(&a, "10.1.2.3"));
    EXPECT_EQ(0x0A010203u, NetAddrGetAddr(a));
    EXPECT_EQ(-1, NetTextToAddress(&a, "10.1.2"));
    EXPECT_EQ(0u, NetAddrGetAddr(a));
    EXPECT_EQ(-1, NetTextToAddress(&a, "host.example"));
    // 300 is 0x12C, and its low 8 bits are 0x2C, or 44.
    EXPECT_EQ(0, NetTextToAddress(&a, "1.2.3.300")); // parts kept to 8 bits
    EXPECT_EQ(0x0102032Cu, NetAddrGetAddr(a));
    char out[16];
    a = NetMakeAddr(0xC0A80005, 7000);
    EXPECT_STREQ("192.168.0.5", NetAddressToText(&a, out, 16));
    EXPECT_EQ(nullptr, NetAddressToText(&a, out, 15));
    EXPECT_STREQ("", out);
    EXPECT_STREQ("127.0.0.1", NetAddressText(0x7F000001));
    NetSockAddr b = NetMakeAddr(0xC0A80005, 7001);
    EXPECT_EQ(-1, NetSockaddrCompare(&a, &b));
    EXPECT_EQ(0, NetSockaddrCompare(&a, &a));
    b.family = 23;
    EXPECT_LT(NetSockaddrCompare(&a, &b), 0);
}

TEST(NetUtil, ParseAddressPorts)
{
    struct Case {
        const char* text;
        bool askPort2;
        int flags;
        uint32_t address;
        uint16_t port, port2;
    } cases[] = {
        {"0.0.0.0:3658", false, 2, 0, 3658, 0},
        {"10.0.0.2:3659:3658", true, 7, 0x0A000002, 3659, 3658},
        {"10.0.0.2:3659:", true, 7, 0x0A000002, 3659, 0},
        {"  10.0.0.2:3659:3658", false, 3, 0x0A000002, 3659, 0},
        {"10.0.0.2", true, 1, 0x0A000002, 0, 0},
        {"10.0.0.2 x:", false, 3, 0x0A000002, 0, 0},
    };
    for (const Case& c : cases) {
        // Starting from 1 shows that a missing part is written as 0 and not just left alone.
        uint32_t addr = 1;
        uint16_t port = 1, port2 = 1;
        EXPECT_EQ(c.flags, NetParseAddressPorts(&addr, &port, c.askPort2 ? &port2 : nullptr, c.text)) << c.text;
        EXPECT_EQ(c.address, addr) << c.text;
        EXPECT_EQ(c.port, port) << c.text;
        if (c.askPort2) {
            EXPECT_EQ(c.port2, port2) << c.text;
        }
    }
}

TEST(NetUtil, ByteOrder)
{
    // These values hold on a little-endian processor, where network order means swapping the
    // bytes.
    EXPECT_EQ(0x3412, NetHtons(0x1234));
    EXPECT_EQ(0x78563412u, NetHtonl(0x12345678));
    EXPECT_EQ(0x12345678u, NetNtohl(NetHtonl(0x12345678)));
}

// The encoder (sixteen characters a step where the processor can, then three bytes at a time)
// against a plain encoder written here, over every length up to 200 and a long buffer that holds
// every byte value in every place of a group.
TEST(NetUtil, Base64EncodeAgreesWithAPlainEncoderAtEveryLength)
{
    auto plain = [](const std::vector<uint8_t>& data) {
        const char* alphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
        std::string text;
        for (size_t n = 0; n < data.size(); n += 3) {
            const size_t left = data.size() - n;
            // Missing bytes count as zero bits. For the single byte 'f', 0x66, v is 0x660000: the
            // first two indexes are 25 and 32, giving "Zg", and padding fills the rest.
            const uint32_t v = uint32_t(data[n]) << 16 | (left > 1 ? uint32_t(data[n + 1]) << 8 : 0u) |
                               (left > 2 ? uint32_t(data[n + 2]) : 0u);
            // v has at most 24 bits, so the top index is below 64 without a mask.
            text += alphabet[v >> 18];
            text += alphabet[(v >> 12) & 63];
            text += left > 1 ? alphabet[(v >> 6) & 63] : '=';
            text += left > 2 ? alphabet[v & 63] : '=';
        }
        return text;
    };
    std::mt19937 rng(1770);
    std::vector<std::vector<uint8_t>> inputs;
    for (int len = 0; len <= 200; ++len) {
        std::vector<uint8_t> data(static_cast<size_t>(len));
        for (auto& b : data)
            b = uint8_t(rng());
        inputs.push_back(data);
    }
    std::vector<uint8_t> every(3 * 256 + 5);
    // Group g holds g, g + 85 and g + 170 modulo 256, so 256 groups put every value in every
    // place. The five extra bytes end the buffer on a two-byte group with one padding character.
    for (size_t i = 0; i < every.size(); ++i)
        every[i] = uint8_t(i / 3 + 85 * (i % 3));
    inputs.push_back(every);
    for (const auto& data : inputs) {
        // The '#' filling makes a missing terminator show, because the string read back would then
        // run on past the encoded text.
        std::vector<char> text((data.size() + 2) / 3 * 4 + 1, '#');
        NetBase64Encode(int(data.size()), data.data(), text.data());
        EXPECT_EQ(std::string(text.data()), plain(data)) << data.size();
    }
}
