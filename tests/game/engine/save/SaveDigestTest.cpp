#include "game/engine/save/SaveDigest.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "game/core/crypto/MD5.h"

namespace {

std::string Hex(const uint8_t* d, size_t n)
{
    std::string s;
    for (size_t i = 0; i < n; ++i) {
        char b[3];
        std::snprintf(b, sizeof b, "%02x", d[i]);
        s += b;
    }
    return s;
}

} // namespace

TEST(SaveDigest, IdentityKeyGivesTheFirstDigestOfTheChain)
{
    // With E = 1 and a modulus above every 512-bit value the transform is the identity, so the
    // digest is D1: the MD5 of the input itself.
    SaveDigestKey k{};
    k.exponent[0] = 1;
    std::memset(k.modulus, 0xFF, sizeof k.modulus);
    ASSERT_TRUE(SetSaveDigestKey(k));
    uint8_t d[16];
    ComputeSaveDigest("", 0, d);
    EXPECT_EQ(Hex(d, 16), "d41d8cd98f00b204e9800998ecf8427e");
    ComputeSaveDigest("abc", 3, d);
    EXPECT_EQ(Hex(d, 16), "900150983cd24fb0d6963f7d28e17f72");
    ResetSaveDigestKey();
}

TEST(SaveDigest, SmallModulusWorksTheWholeChain)
{
    // E = 2, M = 1000003: the digest is (X^2 mod M) in its low bytes, X the 64-byte chain.
    SaveDigestKey k{};
    k.exponent[0] = 2;
    k.modulus[0] = 0x43; // 1000003 = 0x0F4243
    k.modulus[1] = 0x42;
    k.modulus[2] = 0x0F;
    ASSERT_TRUE(SetSaveDigestKey(k));
    uint8_t chain[64];
    MD5::Digest("save", 4, chain);
    for (int i = 1; i < 4; ++i)
        MD5::Digest(chain + 16 * (i - 1), 16, chain + 16 * i);
    // X mod M from the little-endian bytes, then squared mod M.
    unsigned __int128 r = 0;
    for (int i = 63; i >= 0; --i)
        r = (r * 256 + chain[i]) % 1000003;
    const uint64_t expect = uint64_t(r * r % 1000003);
    uint8_t d[16];
    ComputeSaveDigest("save", 4, d);
    uint64_t got = 0;
    for (int i = 7; i >= 0; --i)
        got = got << 8 | d[i];
    EXPECT_EQ(got, expect);
    for (int i = 8; i < 16; ++i)
        EXPECT_EQ(d[i], 0);
    ResetSaveDigestKey();
}

TEST(SaveDigest, DefaultKeyChangesWithEveryByte)
{
    ResetSaveDigestKey();
    std::string image(300, 'x');
    uint8_t a[16], b[16];
    ComputeSaveDigest(image.data(), image.size(), a);
    ComputeSaveDigest(image.data(), image.size(), b);
    EXPECT_EQ(Hex(a, 16), Hex(b, 16));
    for (size_t at : {size_t(0), size_t(150), size_t(299)}) {
        std::string changed = image;
        changed[at] ^= 1;
        ComputeSaveDigest(changed.data(), changed.size(), b);
        EXPECT_NE(Hex(a, 16), Hex(b, 16)) << at;
    }
    SaveDigestKey zero{};
    EXPECT_FALSE(SetSaveDigestKey(zero));
}
