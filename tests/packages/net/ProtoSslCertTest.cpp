// Server certificate check: names, authorities and the whole signature block.
#include <gtest/gtest.h>
#include <openssl/bn.h>

#include <cstring>

#include "NetTestKeys.h"
#include "net/AuthorityWriter.h"
#include "packages/net/ProtoSslCert.h"

using namespace nettest;
using netfmt::CertName;

namespace {
const CertName kServer{"US", "", "", "Nightrun Test", "", "accounts.nightrun.test"};

struct CertFixture : ::testing::Test {
    void SetUp() override { InstallDemoAuthorities(); }
    void TearDown() override { ProtoSslSetAuthorities(nullptr, 0); }
    int Check(const char* host, const Bytes& cert)
    {
        ProtoSslCertificate parsed;
        return ProtoSslParseCertificate(host, &parsed, cert.data(), int(cert.size()));
    }
};
} // namespace

TEST_F(CertFixture, EveryAuthorityAndBothDigestsAreAccepted)
{
    auto key = Key(1024, 65537, 1);
    for (const DemoAuthority& a : DemoAuthorities()) {
        for (int alg : {netfmt::kSigMd5Rsa, netfmt::kSigSha1Rsa}) {
            const Bytes cert = Issue(kServer, *key, a.name, *a.key, alg);
            ProtoSslCertificate parsed;
            ASSERT_EQ(0, ProtoSslParseCertificate("accounts.nightrun.test", &parsed, cert.data(), int(cert.size())))
                << a.name.organisation << " alg " << alg;
            EXPECT_EQ(alg, parsed.signatureAlgorithm);
            EXPECT_EQ(kProtoSslKeyRsa, parsed.keyAlgorithm);
            ASSERT_EQ(int(key->n.size()), parsed.modulusLength);
            EXPECT_EQ(0, std::memcmp(parsed.modulus, key->n.data(), key->n.size()));
            EXPECT_EQ(3, parsed.exponentLength);
            EXPECT_STREQ("US", parsed.issuer.country);
            EXPECT_STREQ("260101000000Z", parsed.validFrom);
        }
    }
}

TEST_F(CertFixture, RejectionsByName)
{
    auto key = Key(1024, 65537, 1);
    const DemoAuthority& ca = DemoAuthorities()[0];
    const Bytes cert = Issue(kServer, *key, ca.name, *ca.key);
    EXPECT_EQ(-24, Check("Accounts.Nightrun.Test", cert)) << "another letter case";
    EXPECT_EQ(-24, Check("nightrun.test", cert));
    // An intermediate authority issued by a built-in one may not issue in turn.
    const CertName intermediate{"US", "", "", "Nightrun Intermediate", "", "Intermediate CA"};
    auto interKey = Key(1024, 65537, 2);
    const Bytes leaf = Issue(kServer, *key, intermediate, *interKey);
    EXPECT_EQ(-25, Check("accounts.nightrun.test", leaf));
    // Without authorities nothing is accepted.
    ProtoSslSetAuthorities(nullptr, 0);
    EXPECT_EQ(-25, Check("accounts.nightrun.test", cert));
}

TEST_F(CertFixture, UnitIsNotComparedAndLongNamesMatchCut)
{
    auto key = Key(1024, 65537, 1);
    const DemoAuthority& ca = DemoAuthorities()[2];
    CertName otherUnit = ca.name;
    otherUnit.unit = "Some Other Unit";
    EXPECT_EQ(0, Check("accounts.nightrun.test", Issue(kServer, *key, otherUnit, *ca.key)));
    const DemoAuthority& longName = DemoAuthorities()[3];
    ASSERT_GT(longName.name.common.size(), 31u);
    EXPECT_EQ(0, Check("accounts.nightrun.test", Issue(kServer, *key, longName.name, *longName.key)));
}

TEST_F(CertFixture, ExpiredCertificateIsAccepted)
{
    auto key = Key(1024, 65537, 1);
    const DemoAuthority& ca = DemoAuthorities()[1];
    netfmt::CertificateFields spec;
    spec.issuer = ca.name;
    spec.subject = kServer;
    spec.validFrom = "900101000000Z";
    spec.validTo = "910101000000Z";
    spec.modulus = key->n;
    spec.exponent = key->e;
    const Bytes tbs = netfmt::TbsCertificate(spec);
    EXPECT_EQ(0, Check("accounts.nightrun.test", netfmt::Certificate(spec, tbs, Sign(*ca.key, spec.signatureAlgorithm, tbs))));
}

TEST_F(CertFixture, SignatureFaults)
{
    auto key = Key(1024, 65537, 1);
    const DemoAuthority& ca = DemoAuthorities()[2];
    netfmt::CertificateFields spec;
    spec.issuer = ca.name;
    spec.subject = kServer;
    spec.modulus = key->n;
    spec.exponent = key->e;
    const Bytes tbs = netfmt::TbsCertificate(spec);
    Bytes sig = Sign(*ca.key, spec.signatureAlgorithm, tbs);
    Bytes shortSig(sig.begin() + 1, sig.end());
    EXPECT_EQ(-26, Check("accounts.nightrun.test", netfmt::Certificate(spec, tbs, shortSig)));
    Bytes flipped = sig;
    flipped[40] ^= 1;
    EXPECT_EQ(-27, Check("accounts.nightrun.test", netfmt::Certificate(spec, tbs, flipped)));
    // A signature whose block carries the right hash but a wrong padding is refused.
    Bytes block = netfmt::SignatureBlock(spec.signatureAlgorithm, Sha1(tbs), ca.key->n.size());
    block[5] = 0xFE;
    EXPECT_EQ(-27, Check("accounts.nightrun.test", netfmt::Certificate(spec, tbs, PrivateRaw(*ca.key, block))));
    // The wrong digest algorithm in the DigestInfo is refused.
    Bytes md5Block = netfmt::SignatureBlock(netfmt::kSigMd5Rsa, Bytes(20, 0), ca.key->n.size());
    Bytes sha1Block = netfmt::SignatureBlock(netfmt::kSigSha1Rsa, Sha1(tbs), ca.key->n.size());
    std::memcpy(sha1Block.data() + sha1Block.size() - 35, md5Block.data() + md5Block.size() - 38, 15);
    EXPECT_EQ(-27, Check("accounts.nightrun.test", netfmt::Certificate(spec, tbs, PrivateRaw(*ca.key, sha1Block))));
}

TEST_F(CertFixture, ExponentThreeForgeryIsRefused)
{
    // A signature s < 2^160 whose cube ends in the SHA-1 hash: no private key is needed to make
    // it, and a check of only the last 20 bytes would accept it.
    const DemoAuthority& ca = DemoAuthorities()[0];
    ASSERT_EQ(Bytes{3}, ca.key->e);
    auto key = Key(1024, 65537, 1);
    netfmt::CertificateFields spec;
    spec.issuer = ca.name;
    spec.subject = kServer;
    spec.modulus = key->n;
    spec.exponent = key->e;
    Bytes tbs, hash;
    for (uint8_t serial = 1;; ++serial) { // an odd hash has a cube root modulo 2^160
        spec.serial = {serial};
        tbs = netfmt::TbsCertificate(spec);
        hash = Sha1(tbs);
        if (hash[19] & 1)
            break;
    }
    BN_CTX* ctx = BN_CTX_new();
    BIGNUM* h = BN_bin2bn(hash.data(), 20, nullptr);
    BIGNUM* x = BN_new();
    BIGNUM* cube = BN_new();
    BIGNUM* mod = BN_new();
    BN_one(x);
    for (int bit = 1; bit < 160; ++bit) {
        BN_one(mod);
        BN_lshift(mod, mod, bit + 1);
        BN_sqr(cube, x, ctx);
        BN_mul(cube, cube, x, ctx);
        BN_sub(cube, cube, h);
        BN_nnmod(cube, cube, mod, ctx);
        if (!BN_is_zero(cube))
            BN_set_bit(x, bit);
    }
    Bytes forged(ca.key->n.size());
    BN_bn2binpad(x, forged.data(), int(forged.size()));
    // The cube's last 20 bytes are the hash indeed.
    BN_sqr(cube, x, ctx);
    BN_mul(cube, cube, x, ctx);
    Bytes cubeBytes(ca.key->n.size());
    BN_bn2binpad(cube, cubeBytes.data(), int(cubeBytes.size()));
    EXPECT_EQ(0, std::memcmp(cubeBytes.data() + cubeBytes.size() - 20, hash.data(), 20));
    BN_free(h);
    BN_free(x);
    BN_free(cube);
    BN_free(mod);
    BN_CTX_free(ctx);
    EXPECT_EQ(-27, Check("accounts.nightrun.test", netfmt::Certificate(spec, tbs, forged)));
}

TEST_F(CertFixture, TruncatedAndCorruptedCertificatesFailCleanly)
{
    auto key = Key(1024, 65537, 1);
    const DemoAuthority& ca = DemoAuthorities()[0];
    const Bytes cert = Issue(kServer, *key, ca.name, *ca.key);
    for (size_t n = 0; n < cert.size(); ++n) {
        Bytes cut(cert.begin(), cert.begin() + long(n));
        ProtoSslCertificate parsed;
        ASSERT_LT(ProtoSslParseCertificate("accounts.nightrun.test", &parsed, cut.data(), int(cut.size())), 0) << n;
    }
    // Every byte up to the end of the TBSCertificate is covered by the check.
    int tag = 0, length = 0;
    const uint8_t* body = NetAsn1Element(cert.data(), &tag, cert.data() + cert.size(), &length);
    const uint8_t* tbs = NetAsn1Element(body, &tag, cert.data() + cert.size(), &length);
    const size_t signedEnd = size_t(tbs + length - cert.data());
    for (size_t n = 0; n < signedEnd; n += 3) {
        Bytes bad = cert;
        bad[n] ^= 0x5A;
        ASSERT_NE(0, Check("accounts.nightrun.test", bad)) << n;
    }
}

TEST(NetAsn1, ElementHeaders)
{
    const uint8_t shortForm[] = {0x30, 0x02, 0x05, 0x00};
    int tag = 0, length = 0;
    EXPECT_EQ(shortForm + 2, NetAsn1Element(shortForm, &tag, shortForm + 4, &length));
    EXPECT_EQ(0x30, tag);
    EXPECT_EQ(2, length);
    const uint8_t longForm[] = {0x04, 0x81, 0x01, 0xAA};
    EXPECT_EQ(longForm + 3, NetAsn1Element(longForm, &tag, longForm + 4, &length));
    EXPECT_EQ(1, length);
    EXPECT_EQ(nullptr, NetAsn1Element(longForm, &tag, longForm + 3, &length)) << "contents past the end";
    const uint8_t huge[] = {0x04, 0x84, 0xFF, 0xFF, 0xFF, 0xFF};
    EXPECT_EQ(nullptr, NetAsn1Element(huge, &tag, huge + 6, &length));
    EXPECT_EQ(nullptr, NetAsn1Element(shortForm, &tag, shortForm + 1, &length));
    const uint8_t md5rsa[] = {0x2A, 0x86, 0x48, 0x86, 0xF7, 0x0D, 0x01, 0x01, 0x04};
    EXPECT_EQ(8, ProtoSslOidLookup(md5rsa, 9));
    EXPECT_EQ(0, ProtoSslOidLookup(md5rsa, 4));
}

TEST(CertAuthorities, SettingsTextRoundTripsAndInstalls)
{
    std::vector<netfmt::AuthoritySetting> settings;
    for (const DemoAuthority& a : DemoAuthorities()) {
        uint32_t e = 0;
        for (uint8_t b : a.key->e)
            e = (e << 8) | b;
        settings.push_back({a.name, a.key->n, e});
    }
    settings[0].name.locality = "Redwood \"City\" = 100%"; // escapes survive
    const std::string text = netfmt::AuthoritySettingsText(settings);
    ProtoSslAuthority table[kProtoSslMaxAuthorities];
    ASSERT_EQ(4, ProtoSslAuthoritiesFromText(text.c_str(), table, kProtoSslMaxAuthorities));
    EXPECT_STREQ("Redwood \"City\" = 100%", table[0].name.locality);
    EXPECT_STREQ("", table[1].name.state);
    EXPECT_EQ(1000 / 8, table[1].modulusLength);
    EXPECT_EQ(0, table[0].exponent[2]);
    EXPECT_EQ(3, table[0].exponent[3]);
    EXPECT_EQ(1, table[3].exponent[1]);
    EXPECT_EQ(256, table[3].modulusLength);
    ASSERT_EQ(0, std::memcmp(table[3].modulus, DemoAuthorities()[3].key->n.data(), 256));
    // The table read from text accepts what the authorities issue.
    table[0].name.locality[0] = 0;
    std::strcpy(table[0].name.locality, DemoAuthorities()[0].name.locality.c_str());
    ProtoSslSetAuthorities(table, 4);
    EXPECT_EQ(4, ProtoSslAuthorityCount());
    auto key = Key(1024, 65537, 1);
    const Bytes cert = Issue(kServer, *key, DemoAuthorities()[3].name, *DemoAuthorities()[3].key);
    ProtoSslCertificate parsed;
    EXPECT_EQ(0, ProtoSslParseCertificate("accounts.nightrun.test", &parsed, cert.data(), int(cert.size())));
    ProtoSslSetAuthorities(nullptr, 0);
    EXPECT_EQ(-1, ProtoSslAuthoritiesFromText(text.c_str(), table, 3)) << "more blocks than room";
    EXPECT_EQ(-1, ProtoSslAuthoritiesFromText("country=\"US\"\nmodulus=$0g\nexponent=$03\n", table, 4));
    EXPECT_EQ(-1, ProtoSslAuthoritiesFromText("country=\"US\"\nexponent=$03\n", table, 4));
    EXPECT_EQ(0, ProtoSslAuthoritiesFromText("\n\n", table, 4));
}
