#include "packages/adclient/VastaSecurity.h"

#include "host/NetworkAdapter.h"

#include <openssl/bn.h>
#include <openssl/core_names.h>
#include <openssl/evp.h>
#include <openssl/param_build.h>
#include <openssl/rand.h>
#include <openssl/rsa.h>

#include <cstdio>
#include <cstring>

namespace VastaAdClient3 {

bool VastaHashedHardwareId(char (&out)[33])
{
    uint8_t mac[6];
    if (!host::GetAdapterAddress(mac))
        return false;
    char text[18];
    std::snprintf(text, sizeof text, "%02X:%02X:%02X:%02X:%02X:%02X", mac[0], mac[1], mac[2], mac[3], mac[4], mac[5]);
    uint8_t digest[EVP_MAX_MD_SIZE];
    unsigned int n = 0;
    if (EVP_Digest(text, 17, digest, &n, EVP_md5(), nullptr) != 1 || n != 16)
        return false;
    for (int i = 0; i < 16; ++i)
        std::snprintf(out + 2 * i, 3, "%02x", digest[i]);
    return true;
}

bool VastaMakeSessionKey(char (&out)[33])
{
    // Only the operating system's random source makes keys: a key guessable from the date would
    // let anyone sign messages of the session.
    uint32_t words[4];
    if (RAND_bytes(reinterpret_cast<unsigned char*>(words), sizeof words) != 1)
        return false;
    std::snprintf(out, sizeof out, "%x%x%x%x", words[0], words[1], words[2], words[3]);
    return true;
}

namespace {
uint32_t Le32(const uint8_t* p) { return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24; }
} // namespace

size_t VastaPublicKeyBlobLength(const uint8_t* blob, size_t available)
{
    if (blob == nullptr || available < 4)
        return 0;
    uint32_t m = Le32(blob);
    if (m == 0 || m > 512 || available < 8u + m)
        return 0;
    uint32_t e = Le32(blob + 4 + m);
    if (e == 0 || e > 4 || available < 8u + m + e)
        return 0;
    return 8u + m + e;
}

size_t VastaEncryptToken(const uint8_t* keyBlob, size_t keyBlobLength, const uint8_t* bytes, size_t count,
                         uint8_t* out, size_t capacity)
{
    if (keyBlobLength == 0 || VastaPublicKeyBlobLength(keyBlob, keyBlobLength) != keyBlobLength || bytes == nullptr ||
        out == nullptr)
        return 0;
    uint32_t m = Le32(keyBlob);
    uint32_t e = Le32(keyBlob + 4 + m);
    size_t result = 0;
    BIGNUM* n = BN_lebin2bn(keyBlob + 4, int(m), nullptr);
    BIGNUM* x = BN_lebin2bn(keyBlob + 8 + m, int(e), nullptr);
    OSSL_PARAM_BLD* bld = OSSL_PARAM_BLD_new();
    OSSL_PARAM* params = nullptr;
    EVP_PKEY_CTX* fromCtx = nullptr;
    EVP_PKEY* key = nullptr;
    EVP_PKEY_CTX* ctx = nullptr;
    size_t outLen = 0;
    if (n == nullptr || x == nullptr || bld == nullptr)
        goto done;
    if (OSSL_PARAM_BLD_push_BN(bld, OSSL_PKEY_PARAM_RSA_N, n) != 1 ||
        OSSL_PARAM_BLD_push_BN(bld, OSSL_PKEY_PARAM_RSA_E, x) != 1)
        goto done;
    params = OSSL_PARAM_BLD_to_param(bld);
    fromCtx = EVP_PKEY_CTX_new_from_name(nullptr, "RSA", nullptr);
    if (params == nullptr || fromCtx == nullptr || EVP_PKEY_fromdata_init(fromCtx) != 1 ||
        EVP_PKEY_fromdata(fromCtx, &key, EVP_PKEY_PUBLIC_KEY, params) != 1)
        goto done;
    ctx = EVP_PKEY_CTX_new(key, nullptr);
    if (ctx == nullptr || EVP_PKEY_encrypt_init(ctx) != 1 ||
        EVP_PKEY_CTX_set_rsa_padding(ctx, RSA_PKCS1_OAEP_PADDING) != 1)
        goto done;
    if (EVP_PKEY_encrypt(ctx, nullptr, &outLen, bytes, count) != 1 || outLen > capacity)
        goto done;
    if (EVP_PKEY_encrypt(ctx, out, &outLen, bytes, count) != 1)
        goto done;
    result = outLen;
done:
    EVP_PKEY_CTX_free(ctx);
    EVP_PKEY_free(key);
    EVP_PKEY_CTX_free(fromCtx);
    OSSL_PARAM_free(params);
    OSSL_PARAM_BLD_free(bld);
    BN_free(n);
    BN_free(x);
    return result;
}

} // namespace VastaAdClient3
