/*
 * Checks the MD5 class by feeding it known messages in several ways and comparing the result with
 * published digests or with libcrypto. The incremental tests run Update, then Final, then read the
 * text; some skip Final and let GetDigest finish the message. The static Digest does the same work
 * in one call and serves as the expected value where messages are fed in two pieces. Raw 16-byte
 * results go through Hex first, so that a failure prints readable text.
 */
#include "game/core/crypto/MD5.h"

#include <gtest/gtest.h>
#include <openssl/evp.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

namespace {

struct DigestCase {
    const char* input;
    const char* digest;
};

// The test suite of RFC 1321.
const DigestCase kRfc1321[] = {
    {"", "d41d8cd98f00b204e9800998ecf8427e"},
    {"a", "0cc175b9c0f1b6a831c399e269772661"},
    {"abc", "900150983cd24fb0d6963f7d28e17f72"},
    {"message digest", "f96b697d7cb7938d525a2f31aaf161d0"},
    {"abcdefghijklmnopqrstuvwxyz", "c3fcd3d76192e4007dfb496cca67e13b"},
    {"ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789", "d174ab98d277d9f5a5611c2c9f419d9f"},
    {"12345678901234567890123456789012345678901234567890123456789012345678901234567890",
     "57edf4a22be3c955ac49da2e2107b67a"},
};

// Writes the high four bits of each byte first, so 0xd4 becomes "d4". It reads exactly 16 bytes
// and does not check for null, which is why callers assert on GetDigest's pointer before passing
// it here.
std::string Hex(const uint8_t* d)
{
    static const char kHex[] = "0123456789abcdef";
    std::string s;
    for (int i = 0; i < 16; ++i) {
        s += kHex[d[i] >> 4];
        s += kHex[d[i] & 15];
    }
    return s;
}

TEST(MD5, Rfc1321SuiteInOneCall)
{
    for (const DigestCase& c : kRfc1321) {
        MD5 md5;
        md5.Update(c.input, (int)std::strlen(c.input));
        md5.Final();
        EXPECT_STREQ(md5.GetDigestText(), c.digest) << '"' << c.input << '"';
        uint8_t oneShot[16];
        MD5::Digest(c.input, std::strlen(c.input), oneShot);
        EXPECT_EQ(Hex(oneShot), c.digest) << '"' << c.input << '"';
    }
}

TEST(MD5, Rfc1321SuiteByteByByte)
{
    for (const DigestCase& c : kRfc1321) {
        MD5 md5;
        // The loop stops at the terminating zero, so for the empty message Update is never called
        // and Final runs on an untouched object. The digest text must still be that of no bytes.
        for (size_t i = 0; c.input[i]; ++i)
            md5.Update(c.input + i, 1);
        md5.Final();
        EXPECT_STREQ(md5.GetDigestText(), c.digest) << '"' << c.input << '"';
    }
}

TEST(MD5, NegativeLengthTakesTheStringLength)
{
    MD5 md5;
    // A length of -1 makes Update measure the string itself, here 14 characters. Final is not
    // called: GetDigest on the next line finishes the message.
    md5.Update("message digest", -1);
    ASSERT_NE(md5.GetDigest(), nullptr);
    EXPECT_STREQ(md5.GetDigestText(), "f96b697d7cb7938d525a2f31aaf161d0");
}

TEST(MD5, GetDigestIsNullUntilBytesAreFedThenFinishes)
{
    MD5 md5;
    EXPECT_EQ(md5.GetDigest(), nullptr);
    md5.Update("abc", 3);
    EXPECT_FALSE(md5.IsFinished());
    // GetDigest has a side effect: once bytes have been fed it completes the digest, so IsFinished
    // turns from false to true across this call.
    const uint8_t* d = md5.GetDigest();
    ASSERT_NE(d, nullptr);
    EXPECT_TRUE(md5.IsFinished());
    EXPECT_EQ(Hex(d), "900150983cd24fb0d6963f7d28e17f72");
    EXPECT_STREQ(md5.GetDigestText(), "900150983cd24fb0d6963f7d28e17f72");
}

TEST(MD5, FeedingAfterFinalStartsANewDigest)
{
    MD5 md5;
    md5.Update("abc", 3);
    md5.Final();
    // The first Update after Final drops the finished state and counts from zero again. The byte
    // count below is therefore 3 and not 6.
    md5.Update("abc", 3);
    md5.Final();
    EXPECT_STREQ(md5.GetDigestText(), "900150983cd24fb0d6963f7d28e17f72"); // not MD5("abcabc")
    EXPECT_EQ(md5.GetByteCount(), 3u);
}

TEST(MD5, UpdateReturnsTheBufferFill)
{
    std::vector<uint8_t> bytes(200, 0x5A);
    MD5 md5;
    // The return value is the number of bytes waiting in the 64-byte block, that is the running
    // total modulo 64: 10, then 70 gives 6, 128 gives 0, and 258 gives 2. Feeding nothing leaves
    // it at 2.
    EXPECT_EQ(md5.Update(bytes.data(), 10), 10);
    EXPECT_EQ(md5.Update(bytes.data(), 60), 6);
    EXPECT_EQ(md5.Update(bytes.data(), 58), 0);
    EXPECT_EQ(md5.Update(bytes.data(), 130), 2);
    EXPECT_EQ(md5.Update(bytes.data(), 0), 2);
}

// Every split of messages around the block and padding boundaries gives the one-shot digest.
TEST(MD5, SplitFeedingMatchesOneShotAtEveryBoundary)
{
    std::vector<uint8_t> data(300);
    for (size_t i = 0; i < data.size(); ++i)
        data[i] = (uint8_t)(i * 131 + 7);
    // MD5 padding needs one marker byte and eight length bytes. A 55-byte message still fits one
    // block (55 + 9 = 64), while 56 bytes spill into a second; 119 and 120 are the same edge one
    // block later.
    for (size_t length : {0u, 1u, 55u, 56u, 57u, 63u, 64u, 65u, 119u, 120u, 127u, 128u, 129u, 300u}) {
        uint8_t expected[16];
        MD5::Digest(data.data(), length, expected);
        // Short messages are cut at every position, both ends included, so one of the two Updates
        // may get zero bytes. Longer ones are cut every 13 bytes, which is no divisor of 64, so
        // the cuts fall at varying places in a block.
        for (size_t split = 0; split <= length; split += (length < 70 ? 1 : 13)) {
            MD5 md5;
            md5.Update(data.data(), (int)split);
            md5.Update(data.data() + split, (int)(length - split));
            md5.Final();
            if (length == 0) {
                // Nothing fed: no digest, but the text is the digest of no bytes.
                EXPECT_EQ(md5.GetDigest(), nullptr);
                EXPECT_STREQ(md5.GetDigestText(), "d41d8cd98f00b204e9800998ecf8427e");
                continue;
            }
            const uint8_t* got = md5.GetDigest();
            ASSERT_NE(got, nullptr);
            EXPECT_EQ(Hex(got), Hex(expected)) << "length " << length << " split " << split;
        }
    }
}

// Every length from 0 to 1,100 bytes, and a few long ones, of bytes drawn from a fixed generator
// (all byte values, every bit pattern in each message word) give libcrypto's digest.
TEST(MD5, DigestsEqualLibcryptosAtEveryLength)
{
    std::vector<uint8_t> data(70000);
    uint32_t state = 0x12345678u;
    for (uint8_t& byte : data) {
        state = state * 1664525u + 1013904223u;
        // The top byte of the state is taken because the low bits of a power-of-two linear
        // congruential generator repeat after short periods.
        byte = (uint8_t)(state >> 24);
    }
    std::vector<size_t> lengths;
    for (size_t length = 0; length <= 1100; ++length)
        lengths.push_back(length);
    for (size_t length : {4095u, 4096u, 65536u, 70000u})
        lengths.push_back(length);
    EVP_MD_CTX* context = EVP_MD_CTX_new();
    ASSERT_NE(context, nullptr);
    for (size_t length : lengths) {
        const uint8_t* bytes = data.data() + (length % 7); // starts off any word boundary too
        // Near the end of the buffer the shifted start could run past it: 70000 + 7 exceeds the
        // 70000 bytes held, so that length reads from the beginning instead.
        if (length + 7 > data.size())
            bytes = data.data();
        uint8_t ours[16];
        MD5::Digest(bytes, length, ours);
        uint8_t theirs[EVP_MAX_MD_SIZE];
        unsigned theirLength = 0;
        // Initialising again resets the one shared context, so no state carries over from the
        // previous length.
        ASSERT_EQ(EVP_DigestInit_ex(context, EVP_md5(), nullptr), 1);
        ASSERT_EQ(EVP_DigestUpdate(context, bytes, length), 1);
        ASSERT_EQ(EVP_DigestFinal_ex(context, theirs, &theirLength), 1);
        ASSERT_EQ(theirLength, 16u);
        EXPECT_EQ(Hex(ours), Hex(theirs)) << "length " << length;
    }
    EVP_MD_CTX_free(context);
}

TEST(MD5, MillionAs)
{
    std::string a(1000000, 'a');
    MD5 md5;
    // Each piece is 1000 bytes, which leaves 40 over a multiple of 64, so the block fill differs
    // from one call to the next.
    for (size_t at = 0; at < a.size(); at += 1000)
        md5.Update(a.data() + at, 1000);
    md5.Final();
    EXPECT_STREQ(md5.GetDigestText(), "7707d6ae4e027c70eea2a935c2296f21");
}

} // namespace
