// Test keys and certificates through libcrypto's public interface.
#include "NetTestKeys.h"

#include "net/DemoAuthorities.h"

#include <openssl/bn.h>
#include <openssl/core_names.h>
#include <openssl/rsa.h>

#include <cstring>
#include <map>
#include <mutex>
#include <tuple>

namespace nettest {

// Makes RSA keys with libcrypto and turns them into signed certificates and authority entries for
// the library. Key caches each pair with its modulus and exponent as bytes, and Issue and
// Authority build from those bytes. A signature runs from Issue through Sign, which hashes and
// pads the TBS bytes, to PrivateRaw, which applies the private key. InstallDemoAuthorities
// converts the demo keys with Authority and passes the table on.
TestKey::~TestKey() { EVP_PKEY_free(pkey); }

namespace {
// Gives the number big-endian in as few bytes as it needs, without a leading zero: 3 becomes one
// byte, 65537 becomes 01 00 01. Starting from null makes libcrypto allocate the BIGNUM, so it is
// freed here.
Bytes BnBytes(EVP_PKEY* pkey, const char* name)
{
    BIGNUM* bn = nullptr;
    EVP_PKEY_get_bn_param(pkey, name, &bn);
    Bytes out(size_t(BN_num_bytes(bn)));
    BN_bn2bin(bn, out.data());
    BN_free(bn);
    return out;
}

Bytes Digest(const EVP_MD* md, const Bytes& data)
{
    Bytes out(size_t(EVP_MD_get_size(md)));
    unsigned n = 0;
    EVP_Digest(data.data(), data.size(), out.data(), &n, md, nullptr);
    return out;
}
} // namespace

std::shared_ptr<TestKey> Key(int bits, unsigned e, int slot)
{
    static std::mutex lock;
    static std::map<std::tuple<int, unsigned, int>, std::shared_ptr<TestKey>> cache;
    std::lock_guard<std::mutex> g(lock);
    // A new triple gets an empty pointer here. The lock stays held through generation, so two
    // threads asking for the same key can't each make one.
    auto& entry = cache[{bits, e, slot}];
    if (entry)
        return entry;
    EVP_PKEY_CTX* ctx = EVP_PKEY_CTX_new_id(EVP_PKEY_RSA, nullptr);
    EVP_PKEY_keygen_init(ctx);
    EVP_PKEY_CTX_set_rsa_keygen_bits(ctx, bits);
    BIGNUM* exp = BN_new();
    BN_set_word(exp, e);
    EVP_PKEY_CTX_set1_rsa_keygen_pubexp(ctx, exp);
    BN_free(exp);
    auto key = std::make_shared<TestKey>();
    EVP_PKEY_keygen(ctx, &key->pkey);
    EVP_PKEY_CTX_free(ctx);
    key->n = BnBytes(key->pkey, OSSL_PKEY_PARAM_RSA_N);
    key->e = BnBytes(key->pkey, OSSL_PKEY_PARAM_RSA_E);
    entry = key;
    return key;
}

Bytes PrivateRaw(const TestKey& key, const Bytes& block)
{
    EVP_PKEY_CTX* ctx = EVP_PKEY_CTX_new(key.pkey, nullptr);
    EVP_PKEY_sign_init(ctx);
    // Without padding the block must be exactly as long as the modulus, 128 bytes for a 1024-bit
    // key; Sign passes key.n.size() for that reason.
    EVP_PKEY_CTX_set_rsa_padding(ctx, RSA_NO_PADDING);
    size_t len = key.n.size();
    Bytes out(len);
    // An empty result marks a failed private-key operation.
    if (EVP_PKEY_sign(ctx, out.data(), &len, block.data(), block.size()) <= 0)
        out.clear();
    else
        out.resize(len);
    EVP_PKEY_CTX_free(ctx);
    return out;
}

Bytes Md5(const Bytes& data) { return Digest(EVP_md5(), data); }
Bytes Sha1(const Bytes& data) { return Digest(EVP_sha1(), data); }

Bytes Sign(const TestKey& key, int algorithm, const Bytes& tbs)
{
    const Bytes hash = algorithm == netfmt::kSigMd5Rsa ? Md5(tbs) : Sha1(tbs);
    return PrivateRaw(key, netfmt::SignatureBlock(algorithm, hash, key.n.size()));
}

Bytes Issue(const netfmt::CertName& subject, const TestKey& subjectKey, const netfmt::CertName& issuer,
            const TestKey& issuerKey, int algorithm, Bytes serial)
{
    netfmt::CertificateFields spec;
    spec.serial = serial;
    spec.signatureAlgorithm = algorithm;
    spec.issuer = issuer;
    spec.subject = subject;
    spec.modulus = subjectKey.n;
    spec.exponent = subjectKey.e;
    const Bytes tbs = netfmt::TbsCertificate(spec);
    return netfmt::Certificate(spec, tbs, Sign(issuerKey, algorithm, tbs));
}

ProtoSslAuthority Authority(const netfmt::CertName& name, const TestKey& key)
{
    ProtoSslAuthority a{};
    auto put = [](char* field, const std::string& text) {
        // strncpy leaves text of 31 or more characters unterminated, so the last byte is set by
        // hand; each field must hold 32 bytes.
        std::strncpy(field, text.c_str(), 31);
        field[31] = 0;
    };
    put(a.name.country, name.country);
    put(a.name.state, name.state);
    put(a.name.locality, name.locality);
    put(a.name.organisation, name.organisation);
    put(a.name.unit, name.unit);
    put(a.name.common, name.common);
    std::memcpy(a.modulus, key.n.data(), key.n.size());
    a.modulusLength = int(key.n.size());
    uint32_t e = 0;
    // Widens the exponent to a fixed four bytes: 01 00 01 folds to 0x00010001 and is written as 00
    // 01 00 01.
    for (uint8_t b : key.e)
        e = (e << 8) | b;
    for (int k = 0; k < 4; ++k)
        a.exponent[k] = uint8_t(e >> (24 - 8 * k));
    return a;
}

const std::vector<DemoAuthority>& DemoAuthorities()
{
    static const std::vector<DemoAuthority> table = [] {
        std::vector<DemoAuthority> t;
        for (const netfmt::DemoAuthorityForm& f : netfmt::DemoAuthorityForms())
            t.push_back({f.name, Key(f.bits, f.exponent)});
        return t;
    }();
    return table;
}

void InstallDemoAuthorities()
{
    std::vector<ProtoSslAuthority> t;
    for (const DemoAuthority& a : DemoAuthorities())
        t.push_back(Authority(a.name, *a.key));
    ProtoSslSetAuthorities(t.data(), int(t.size()));
}

} // namespace nettest
