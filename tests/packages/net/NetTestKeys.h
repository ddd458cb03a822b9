#pragma once
// RSA keys, signatures and certificates for the secure-connection tests. Keys are made and used by
// libcrypto (the private-key side is never the library's); certificates are written with the DER
// writer of tools/.
#include <openssl/evp.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "net/DerWriter.h"
#include "packages/net/ProtoSslCert.h"

namespace nettest {

using Bytes = std::vector<uint8_t>;

struct TestKey {
    EVP_PKEY* pkey = nullptr;
    Bytes n, e;
    ~TestKey();
};

// A key of `bits` bits and public exponent `e`; made once per (bits, e, slot) and kept.
std::shared_ptr<TestKey> Key(int bits, unsigned e, int slot = 0);
// block^d mod n (block of modulus length).
Bytes PrivateRaw(const TestKey& key, const Bytes& block);
Bytes Md5(const Bytes& data);
Bytes Sha1(const Bytes& data);
// PKCS #1 v1.5 signature of the TBSCertificate bytes with MD5 (8) or SHA-1 (9).
Bytes Sign(const TestKey& key, int algorithm, const Bytes& tbs);
// A certificate for `subject` with its key, issued by `issuer` signing with `issuerKey`.
Bytes Issue(const netfmt::CertName& subject, const TestKey& subjectKey, const netfmt::CertName& issuer,
            const TestKey& issuerKey, int algorithm = netfmt::kSigSha1Rsa, Bytes serial = {1});
ProtoSslAuthority Authority(const netfmt::CertName& name, const TestKey& key);

// The demo authorities in the four forms: our own with a 1024-bit key and exponent 3, and three
// with 1000-, 1024- and 2048-bit keys and exponent 65537. Installed by InstallDemoAuthorities.
struct DemoAuthority {
    netfmt::CertName name;
    std::shared_ptr<TestKey> key;
};
const std::vector<DemoAuthority>& DemoAuthorities();
void InstallDemoAuthorities();

} // namespace nettest
