#pragma once
// The server certificate check of the secure connection: parses a DER X.509 certificate far enough
// for its names, public key and signature, and accepts it only when its subject's common name is
// exactly the requested host and one of the installed authorities signed it directly (no chains,
// no validity dates, no revocation). The whole PKCS #1 v1.5 signature block is verified.
#include <cstdint>

struct ProtoSslCertName {
    char country[32];
    char state[32];
    char locality[32];
    char organisation[32];
    char unit[32];
    char common[32];
};

constexpr int kProtoSslSigMd5Rsa = 8;
constexpr int kProtoSslSigSha1Rsa = 9;
constexpr int kProtoSslKeyRsa = 7;

struct ProtoSslCertificate {
    ProtoSslCertName issuer;
    ProtoSslCertName subject;
    char validFrom[32];
    char validTo[32];
    uint8_t serial[32];
    int serialLength;
    int signatureAlgorithm; // 8 MD5 with RSA, 9 SHA-1 with RSA
    uint8_t signature[256];
    int signatureLength;
    int keyAlgorithm; // 7 RSA
    uint8_t publicKey[255];
    int publicKeyLength;
    uint8_t modulus[129];
    int modulusLength;
    uint8_t exponent[129];
    int exponentLength;
};

// A certificate authority the check accepts as issuer: its names (empty texts take part in the
// match; the unit is kept but not compared) and its public key.
struct ProtoSslAuthority {
    ProtoSslCertName name;
    uint8_t modulus[256];
    int modulusLength;
    uint8_t exponent[4]; // most significant first
};

constexpr int kProtoSslMaxAuthorities = 8;

// Installs the authorities (copied, at most 8); a count of 0 removes them all, and then every
// certificate is refused (-25). The program installs its authorities from its settings.
void ProtoSslSetAuthorities(const ProtoSslAuthority* table, int count);
int ProtoSslAuthorityCount();
// Reads authority settings: blocks of key=value lines (country, state, locality, organisation,
// unit, common as texts; exponent and modulus as '$' and hexadecimal) separated by an empty line.
// The number of authorities read into the table, or -1 for a block without a usable key (a
// modulus of 1 to 256 bytes, an exponent of 1 to 4 bytes) or more blocks than the capacity.
int ProtoSslAuthoritiesFromText(const char* text, ProtoSslAuthority* table, int capacity);

// 0 when accepted; -1..-23 a parse failure, -24 another host name, -25 no installed authority
// issued it, -26 a signature of another length than the authority's key, -27 a signature that does
// not verify.
int ProtoSslParseCertificate(const char* host, ProtoSslCertificate* out, const uint8_t* data, int length);
// Object-identifier table id 1..9, or 0.
int ProtoSslOidLookup(const uint8_t* oid, int length);
// Reads one DER element header at `position`: the tag and contents length; returns the contents,
// or null at the end, when the header runs past `end`, or when the contents would.
const uint8_t* NetAsn1Element(const uint8_t* position, int* tag, const uint8_t* end, int* length);
