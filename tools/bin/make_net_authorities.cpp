// Writes the demo certificate authorities: OUTDIR/net_authorities.txt, the settings the secure
// connection installs, and OUTDIR/net_authority_<n>.pem, each authority's private key (PKCS #8)
// for the demo online server that issues the server certificates. Keys are made by libcrypto.
// Usage: make_net_authorities OUTDIR
#include <openssl/bn.h>
#include <openssl/core_names.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/rsa.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "net/AuthorityWriter.h"
#include "net/DemoAuthorities.h"

namespace fs = std::filesystem;

namespace {
// Returns a new RSA key that the caller must release with EVP_PKEY_free, or null when a step
// fails. The chain stops at the first failing call, so a null context is never used.
EVP_PKEY* MakeKey(int bits, unsigned exponent)
{
    EVP_PKEY_CTX* ctx = EVP_PKEY_CTX_new_id(EVP_PKEY_RSA, nullptr);
    EVP_PKEY* key = nullptr;
    BIGNUM* e = BN_new();
    BN_set_word(e, exponent);
    if (ctx == nullptr || EVP_PKEY_keygen_init(ctx) <= 0 || EVP_PKEY_CTX_set_rsa_keygen_bits(ctx, bits) <= 0 ||
        EVP_PKEY_CTX_set1_rsa_keygen_pubexp(ctx, e) <= 0 || EVP_PKEY_keygen(ctx, &key) <= 0)
        key = nullptr;
    // The set1 call gave the context its own copy of the exponent, so this one is released on
    // success and failure alike.
    BN_free(e);
    EVP_PKEY_CTX_free(ctx);
    return key;
}
} // namespace

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: make_net_authorities OUTDIR\n");
        return 2;
    }
    const fs::path out = argv[1];
    fs::create_directories(out);
    std::vector<netfmt::AuthoritySetting> settings;
    int index = 0;
    // The order of the forms decides the file numbers: the first becomes net_authority_0.pem,
    // which nightrun_service pairs with the name in DemoAuthorityForms()[0].
    for (const netfmt::DemoAuthorityForm& form : netfmt::DemoAuthorityForms()) {
        EVP_PKEY* key = MakeKey(form.bits, form.exponent);
        if (key == nullptr) {
            std::fprintf(stderr, "make_net_authorities: no %d-bit key\n", form.bits);
            return 1;
        }
        BIGNUM* n = nullptr;
        EVP_PKEY_get_bn_param(key, OSSL_PKEY_PARAM_RSA_N, &n);
        netfmt::AuthoritySetting s;
        s.name = form.name;
        s.exponent = form.exponent;
        // BN_bn2bin writes big-endian without leading zeros and takes no buffer size, so the
        // vector is sized first; a 1024-bit modulus needs 128 bytes.
        s.modulus.resize(size_t(BN_num_bytes(n)));
        BN_bn2bin(n, s.modulus.data());
        BN_free(n);
        settings.push_back(s);
        const fs::path pem = out / ("net_authority_" + std::to_string(index++) + ".pem");
        FILE* f = std::fopen(pem.c_str(), "wb");
        // With no cipher and no passphrase the key is written unencrypted. The result is kept in a
        // flag so that the file and the key are released before a failure returns.
        const bool ok = f != nullptr && PEM_write_PrivateKey(f, key, nullptr, nullptr, 0, nullptr, nullptr) == 1;
        if (f != nullptr)
            std::fclose(f);
        EVP_PKEY_free(key);
        if (!ok) {
            std::fprintf(stderr, "make_net_authorities: cannot write %s\n", pem.c_str());
            return 1;
        }
    }
    // Reached only after every key file was written, so the text never lists an authority whose
    // key could not be saved.
    const std::string text = netfmt::AuthoritySettingsText(settings);
    const fs::path path = out / "net_authorities.txt";
    FILE* f = std::fopen(path.c_str(), "wb");
    if (f == nullptr || std::fwrite(text.data(), 1, text.size(), f) != text.size()) {
        std::fprintf(stderr, "make_net_authorities: cannot write %s\n", path.c_str());
        return 1;
    }
    std::fclose(f);
    std::printf("make_net_authorities: %zu authorities in %s\n", settings.size(), path.c_str());
    return 0;
}
