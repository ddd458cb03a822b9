#pragma once
// DER writer for the network library's certificates: elements with short or long length forms,
// and X.509 certificates of the shape the secure connection's check reads (names as printable
// strings, RSA keys, MD5 or SHA-1 signatures with RSA). Signing is the caller's: it gets the
// TBSCertificate bytes, or the PKCS #1 v1.5 block to raise with a private key.
#include <cstdint>
#include <string>
#include <vector>

namespace netfmt {

using Bytes = std::vector<uint8_t>;

Bytes DerElement(uint8_t tag, const Bytes& contents);
Bytes DerSequence(const std::vector<Bytes>& items);
Bytes DerSet(const std::vector<Bytes>& items);
// Unsigned big-endian number as an INTEGER: leading zeros dropped, a zero byte added when the top
// bit is set.
Bytes DerInteger(const Bytes& unsignedBigEndian);
Bytes DerOid(const std::vector<uint32_t>& arcs);
Bytes DerPrintable(const std::string& text);
Bytes DerUtcTime(const std::string& text);
Bytes DerBitString(const Bytes& bytes);
Bytes DerNull();

struct CertName {
    std::string country, state, locality, organisation, unit, common;
};

constexpr int kSigMd5Rsa = 8;
constexpr int kSigSha1Rsa = 9;

struct CertificateFields {
    Bytes serial{1};
    int signatureAlgorithm = kSigSha1Rsa;
    CertName issuer, subject;
    std::string validFrom = "260101000000Z", validTo = "360101000000Z";
    Bytes modulus, exponent; // the subject's RSA key, big-endian
};

// Name attributes are written in the order country, state, locality, organisation, unit, common
// name; empty ones are left out.
Bytes DerName(const CertName& name);
Bytes TbsCertificate(const CertificateFields& spec);
// The signed certificate: TBSCertificate, algorithm, signature.
Bytes Certificate(const CertificateFields& spec, const Bytes& tbs, const Bytes& signature);
// The PKCS #1 v1.5 signature block (0, 1, 0xFF padding, 0, DigestInfo, hash) of modulus length k.
Bytes SignatureBlock(int signatureAlgorithm, const Bytes& hash, size_t k);

} // namespace netfmt
