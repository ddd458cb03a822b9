// Digests, RSA and random bytes against libcrypto and published values.
#define OPENSSL_SUPPRESS_DEPRECATED 1
#include <gtest/gtest.h>
#include <openssl/bn.h>
#include <openssl/md5.h>
#include <openssl/sha.h>

#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "NetTestSupport.h"
#include "packages/net/NetCrypto.h"

using Bytes = std::vector<uint8_t>;

TEST(NetCrypto, DigestsOfPublishedTexts)
{
    NetMd5Context m;
    NetMd5Init(&m);
    // A length of -1 makes the update take the text up to its terminator, so the digest is that of
    // the three letters.
    NetMd5Update(&m, "abc", -1);
    char hex[33];
    // Size 33 selects the text form, 32 hexadecimal digits and a terminator. The sizes tried in
    // Md5OutputSizes give raw bytes instead.
    NetMd5Final(&m, hex, 33);
    EXPECT_STREQ("900150983cd24fb0d6963f7d28e17f72", hex);
    NetSha1Context s;
    NetSha1Init(&s);
    NetSha1Update(&s, "abc", 3);
    uint8_t d[20];
    // The result is the digest's length, 20, and not the size passed in.
    EXPECT_EQ(20, NetSha1Final(&s, d, 32));
    const uint8_t expect[20] = {0xa9, 0x99, 0x3e, 0x36, 0x47, 0x06, 0x81, 0x6a, 0xba, 0x3e,
                                0x25, 0x71, 0x78, 0x50, 0xc2, 0x6c, 0x9c, 0xd0, 0xd8, 0x9d};
    EXPECT_EQ(0, std::memcmp(d, expect, 20));
}

TEST(NetCrypto, Md5OutputSizes)
{
    const uint8_t raw[16] = {0x90, 0x01, 0x50, 0x98, 0x3c, 0xd2, 0x4f, 0xb0,
                             0xd6, 0x96, 0x3f, 0x7d, 0x28, 0xe1, 0x7f, 0x72};
    // 16 takes the whole digest, 8 only its leading bytes, and 32 still gives 16 raw bytes rather
    // than hexadecimal text.
    for (int size : {16, 8, 32}) {
        NetMd5Context m;
        NetMd5Init(&m);
        NetMd5Update(&m, "abc", 3);
        uint8_t out[40];
        // The fill exposes a write past the end: with size 8, a ninth digest byte would put 0xd6
        // where 0xEE is expected.
        std::memset(out, 0xEE, sizeof(out));
        NetMd5Final(&m, out, size);
        const int n = size < 16 ? size : 16;
        EXPECT_EQ(0, std::memcmp(out, raw, size_t(n))) << size;
        EXPECT_EQ(0xEE, out[n]) << "nothing written past " << n;
    }
}

// Both SHA-1 paths (the processor's SHA instructions where this machine has them, and the
// portable code) meet libcrypto.
class NetCryptoPaths : public ::testing::TestWithParam<bool> {
protected:
    void SetUp() override { NetSha1UseShaUnit(GetParam()); }
    // The switch is not tied to a context, so a value of false left behind would carry over into
    // the tests that follow.
    void TearDown() override { NetSha1UseShaUnit(true); }
};
// Bool supplies false and true, so each test of this class runs once with either setting.
INSTANTIATE_TEST_SUITE_P(ShaUnit, NetCryptoPaths, ::testing::Bool());

TEST_P(NetCryptoPaths, DigestsEqualLibcryptoOnRandomInput)
{
    std::mt19937 rng(118);
    for (int round = 0; round < 60; ++round) {
        Bytes data(rng() % 5000);
        for (auto& b : data)
            b = uint8_t(rng());
        NetMd5Context m;
        NetSha1Context s;
        NetMd5Init(&m);
        NetSha1Init(&s);
        size_t at = 0;
        while (at < data.size()) {
            // Pieces of 0 to 149 bytes cover empty updates and pieces that end inside, on or
            // beyond a 64-byte digest block, so the buffering between updates is tested too.
            const size_t n = std::min<size_t>(data.size() - at, rng() % 150);
            NetMd5Update(&m, data.data() + at, int(n));
            NetSha1Update(&s, data.data() + at, int(n));
            at += n;
        }
        uint8_t ours[20], theirs[20];
        NetMd5Final(&m, ours, 16);
        MD5(data.data(), data.size(), theirs);
        ASSERT_EQ(0, std::memcmp(ours, theirs, 16)) << data.size();
        NetSha1Final(&s, ours, 20);
        SHA1(data.data(), data.size(), theirs);
        ASSERT_EQ(0, std::memcmp(ours, theirs, 20)) << data.size();
    }
}

namespace {
// block^e mod m by libcrypto, as modulus-length bytes.
Bytes Reference(const Bytes& modulus, const Bytes& block, uint32_t e)
{
    BN_CTX* ctx = BN_CTX_new();
    BIGNUM* m = BN_bin2bn(modulus.data(), int(modulus.size()), nullptr);
    BIGNUM* x = BN_bin2bn(block.data(), int(block.size()), nullptr);
    BIGNUM* ex = BN_new();
    BN_set_word(ex, e);
    BIGNUM* r = BN_new();
    BN_mod_exp(r, x, ex, m, ctx);
    Bytes out(modulus.size());
    // The result is padded with leading zeros to the length of the modulus. Without the padding a
    // small result would be shorter and its bytes would not line up in the comparisons.
    BN_bn2binpad(r, out.data(), int(out.size()));
    BN_free(m);
    BN_free(x);
    BN_free(ex);
    BN_free(r);
    BN_CTX_free(ctx);
    return out;
}
} // namespace

// The RSA tests below run on both product paths: the processor's two-carry-chain instructions (where it
// has them) and the portable columns.
class NetRsaPaths : public ::testing::TestWithParam<bool> {
protected:
    void SetUp() override { NetRsaUseAdx(GetParam()); }
    void TearDown() override { NetRsaUseAdx(true); }
};
INSTANTIATE_TEST_SUITE_P(Adx, NetRsaPaths, ::testing::Bool());

TEST_P(NetRsaPaths, RsaRunEqualsLibcryptoForEveryExponentPath)
{
    std::mt19937 rng(3);
    // The last value is 65539: unlike the other four, which have two bits set, it has three.
    for (uint32_t e : {3u, 17u, 65537u, 5u, 0x10001u ^ 2u}) {
        for (int size : {4, 16, 64, 125, 128, 256}) {
            Bytes mod(size), block(size);
            for (auto& b : mod)
                b = uint8_t(rng());
            // The top bit makes the modulus fill its whole size and keeps mod[0] from being zero,
            // which the remainder taken for the block needs.
            mod[0] |= 0x80;
            if (size != 16)
                mod[size - 1] |= 1; // odd like every RSA modulus; size 16 keeps an even one
            else
                mod[size - 1] &= 0xFE;
            for (auto& b : block)
                b = uint8_t(rng());
            // A smaller top byte is enough to make the whole number smaller: with mod[0] at 0x90,
            // a drawn 0xF5 becomes 0x65.
            block[0] = uint8_t(block[0] % mod[0]); // below the modulus
            // The exponent goes in with its most significant byte first, so 3 is passed as 0, 0,
            // 0, 3 and leading zeros must be accepted.
            const uint8_t exp[4] = {uint8_t(e >> 24), uint8_t(e >> 16), uint8_t(e >> 8), uint8_t(e)};
            NetRsaContext c;
            NetRsaInit(&c, mod.data(), size, exp, 4);
            NetRsaSetBlock(&c, block.data(), size);
            const int written = NetRsaRun(&c);
            const Bytes want = Reference(mod, block, e);
            ASSERT_EQ(0, std::memcmp(c.result, want.data(), size_t(size))) << "e=" << e << " size=" << size;
            // Only an even number of bytes is written back to the block: 125 gives 124, and the
            // other sizes are unchanged.
            ASSERT_EQ(size & ~1, written);
            // The block receives the low end of the result, so for size 125 the comparison skips
            // the first byte of the reference. The result field above holds all 125.
            ASSERT_EQ(0, std::memcmp(c.block, want.data() + (size - written), size_t(written)));
        }
    }
}

// The constants of the last modulus are kept between runs: runs that alternate between two moduli
// of one size, and repeat each, give libcrypto's results every time.
TEST_P(NetRsaPaths, RsaRunsAlternatingBetweenModuliKeepTheirResults)
{
    std::mt19937 rng(11);
    Bytes moduli[2] = {Bytes(256), Bytes(256)};
    for (Bytes& mod : moduli) {
        for (auto& b : mod)
            b = uint8_t(rng());
        mod[0] |= 0x80;
        mod[255] |= 1;
    }
    const uint8_t exp[3] = {1, 0, 1};
    for (int run = 0; run < 6; ++run) {
        // The index runs 0, 1, 1, 0, 0, 1 over the six runs, so each modulus is used both right
        // after the other one and right after itself.
        const Bytes& mod = moduli[(run / 2 + run) % 2];
        Bytes block(256);
        for (auto& b : block)
            b = uint8_t(rng());
        // The modulus has its top bit set, so a zero top byte puts the block below it.
        block[0] = 0;
        NetRsaContext c;
        NetRsaInit(&c, mod.data(), 256, exp, 3);
        NetRsaSetBlock(&c, block.data(), 256);
        ASSERT_EQ(256, NetRsaRun(&c));
        const Bytes want = Reference(mod, block, 65537);
        EXPECT_EQ(0, std::memcmp(c.result, want.data(), 256)) << "run " << run;
    }
}

// Moduli and inputs whose words are all ones, all zeros or single top bits carry through every
// partial sum; each size takes its own product loop (1024 and 2048 bits have fixed-length ones).
TEST_P(NetRsaPaths, RsaRunEqualsLibcryptoOnExtremeWords)
{
    std::mt19937 rng(2048);
    const auto word = [&rng](int kind) -> uint64_t {
        switch (kind) {
        case 0: return ~uint64_t(0);
        case 1: return 0;
        case 2: return uint64_t(1) << 63;
        case 3: return 1;
        default: return (uint64_t(rng()) << 32) | rng();
        }
    };
    int runs = 0;
    for (int size : {256, 128, 200, 64, 8}) {
        for (int round = 0; round < 24; ++round) {
            Bytes mod(size), block(size);
            for (int k = 0; k < size; k += 8) {
                // Kinds 4 and 5 both reach the default case, so about a third of the words are
                // random and the rest are extreme.
                const uint64_t mw = word(int(rng() % 6)), bw = word(int(rng() % 6));
                for (int b = 0; b < 8 && k + b < size; ++b) {
                    mod[size_t(k + b)] = uint8_t(mw >> (8 * b));
                    block[size_t(k + b)] = uint8_t(bw >> (8 * b));
                }
            }
            mod[0] |= 0x80;
            mod[size_t(size - 1)] |= 1;
            // All ones still has the top bit set and is odd, so the two rules set just above hold
            // for this modulus as well.
            if (round == 0)
                std::fill(mod.begin(), mod.end(), 0xFF); // the largest modulus of the size
            // Below the modulus: one less than it, or the drawn words under a lower top byte.
            if (round % 4 == 1) {
                block = mod;
                // The modulus is odd, so clearing its lowest bit subtracts exactly one. That block
                // is -1 modulo the modulus, and as the exponents below are odd, the result is
                // again the modulus less one.
                block[size_t(size - 1)] &= 0xFE;
            } else {
                block[0] = uint8_t(block[0] % mod[0]);
            }
            for (uint32_t e : {65537u, 3u, 0x10001u ^ 2u}) {
                const uint8_t exp[4] = {uint8_t(e >> 24), uint8_t(e >> 16), uint8_t(e >> 8), uint8_t(e)};
                NetRsaContext c;
                NetRsaInit(&c, mod.data(), size, exp, 4);
                NetRsaSetBlock(&c, block.data(), size);
                ASSERT_EQ(size, NetRsaRun(&c));
                const Bytes want = Reference(mod, block, e);
                ASSERT_EQ(0, std::memcmp(c.result, want.data(), size_t(size)))
                    << "size " << size << " round " << round << " e " << e;
                ++runs;
            }
        }
    }
    EXPECT_EQ(5 * 24 * 3, runs);
}

TEST(NetCrypto, OddModulusWritesOneByteLess)
{
    Bytes mod(125, 0xFF);
    const uint8_t e[3] = {1, 0, 1};
    NetRsaContext c;
    NetRsaInit(&c, mod.data(), 125, e, 3);
    Bytes block(125, 0);
    // The marker lies at index 124, just behind the 124 bytes written back, and must still be
    // there after the run.
    block[124] = 0xAA; // the last input byte: the output stops before it
    NetRsaSetBlock(&c, block.data(), 125);
    EXPECT_EQ(124, NetRsaRun(&c));
    const Bytes want = Reference(mod, block, 65537);
    // The reference is 125 bytes long, so its most significant byte is skipped.
    EXPECT_EQ(0, std::memcmp(c.block, want.data() + 1, 124)) << "the low 124 bytes, most significant first";
    EXPECT_EQ(0xAA, c.block[124]);
}

TEST(NetCrypto, PaddingForEncryptHasBlockTypeTwoAndNoZeroPadding)
{
    Bytes mod(128, 0xC5);
    const uint8_t e[1] = {3};
    NetRsaContext c;
    NetRsaInit(&c, mod.data(), 128, e, 1);
    uint8_t secret[48];
    std::memset(secret, 0x11, sizeof(secret));
    ASSERT_EQ(0, NetRsaPadForEncrypt(&c, secret, 48));
    EXPECT_EQ(0, c.block[0]);
    EXPECT_EQ(2, c.block[1]);
    // The padding fills indexes 2 to 78, 77 bytes. None may be zero, because the first zero after
    // the block type marks where the data begins.
    for (int i = 2; i < 128 - 49; ++i)
        ASSERT_NE(0, c.block[i]) << i;
    EXPECT_EQ(0, c.block[128 - 49]);
    EXPECT_EQ(0, std::memcmp(c.block + 128 - 48, secret, 48));
    // 120 bytes of data and the 3 fixed bytes leave 5 for padding in a block of 128. The most that
    // fits is 117.
    EXPECT_EQ(-1, NetRsaPadForEncrypt(&c, secret, 120)) << "fewer than 8 padding bytes";
}

TEST(NetCrypto, RandomBytesDifferWithTheClockFrozen)
{
    // The clock is held while this object lives, so the outputs cannot differ merely because time
    // passed between the calls.
    nettest::ManualTick tick(1000);
    uint8_t a[32] = {}, b[32] = {};
    // Two separate states are used, so the second output is not just the continuation of the first
    // one's stream.
    NetRc4State s1, s2;
    NetRandomBytes(&s1, a, 32);
    NetRandomBytes(&s2, b, 32);
    EXPECT_NE(0, std::memcmp(a, b, 32));
    // Two padded blocks differ too.
    Bytes mod(64, 0xC5);
    const uint8_t e[1] = {3};
    NetRsaContext c1, c2;
    NetRsaInit(&c1, mod.data(), 64, e, 1);
    NetRsaInit(&c2, mod.data(), 64, e, 1);
    const uint8_t data[4] = {1, 2, 3, 4};
    NetRsaPadForEncrypt(&c1, data, 4);
    NetRsaPadForEncrypt(&c2, data, 4);
    // Modulus, exponent and data are the same for both, so the blocks can differ only in their 57
    // padding bytes.
    EXPECT_NE(0, std::memcmp(c1.block, c2.block, 64));
}
