// The service's SSL 3.0: its authority and certificate, and the server side of a session.
#define OPENSSL_SUPPRESS_DEPRECATED 1
#include "service/ServiceSsl.h"

#include <openssl/bio.h>
#include <openssl/bn.h>
#include <openssl/core_names.h>
#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/md5.h>
#include <openssl/pem.h>
#include <openssl/rand.h>
#include <openssl/rc4.h>
#include <openssl/rsa.h>
#include <openssl/sha.h>

#include <cstring>

#include "net/AuthorityWriter.h"
#include "service/ServiceStore.h"

namespace nrservice {
namespace {

using netfmt::Bytes;

constexpr uint8_t kChangeCipherSpec = 20;
constexpr uint8_t kAlert = 21;
constexpr uint8_t kHandshake = 22;
constexpr uint8_t kApplicationData = 23;
constexpr size_t kMaxRecord = 16384 + 2048;
constexpr uint16_t kRc4Md5 = 0x0004;
constexpr uint16_t kRc4Sha = 0x0005;

EVP_PKEY* MakeKey(int bits)
{
    EVP_PKEY_CTX* ctx = EVP_PKEY_CTX_new_id(EVP_PKEY_RSA, nullptr);
    EVP_PKEY* key = nullptr;
    if (ctx == nullptr || EVP_PKEY_keygen_init(ctx) <= 0 || EVP_PKEY_CTX_set_rsa_keygen_bits(ctx, bits) <= 0 ||
        EVP_PKEY_keygen(ctx, &key) <= 0)
        key = nullptr;
    EVP_PKEY_CTX_free(ctx);
    return key;
}

std::string KeyPem(EVP_PKEY* key)
{
    BIO* bio = BIO_new(BIO_s_mem());
    std::string out;
    if (bio != nullptr && PEM_write_bio_PrivateKey(bio, key, nullptr, nullptr, 0, nullptr, nullptr) == 1) {
        char* data = nullptr;
        const long n = BIO_get_mem_data(bio, &data);
        out.assign(data, size_t(n));
    }
    BIO_free(bio);
    return out;
}

EVP_PKEY* PemKey(const std::string& pem)
{
    BIO* bio = BIO_new_mem_buf(pem.data(), int(pem.size()));
    EVP_PKEY* key = bio != nullptr ? PEM_read_bio_PrivateKey(bio, nullptr, nullptr, nullptr) : nullptr;
    BIO_free(bio);
    return key;
}

// The stored key of that name, or a new one kept in the store.
EVP_PKEY* StoredKey(ServiceStore& store, const std::string& name, int bits)
{
    const std::string pem = store.ServiceKey(name);
    if (!pem.empty())
        return PemKey(pem);
    EVP_PKEY* key = MakeKey(bits);
    if (key != nullptr && !store.SetServiceKey(name, KeyPem(key))) {
        EVP_PKEY_free(key);
        key = nullptr;
    }
    return key;
}

Bytes KeyNumber(EVP_PKEY* key, const char* which)
{
    BIGNUM* n = nullptr;
    Bytes out;
    if (EVP_PKEY_get_bn_param(key, which, &n) == 1) {
        out.resize(size_t(BN_num_bytes(n)));
        BN_bn2bin(n, out.data());
    }
    BN_free(n);
    return out;
}

Bytes SignSha1(EVP_PKEY* key, const Bytes& data)
{
    EVP_MD_CTX* ctx = EVP_MD_CTX_new();
    Bytes out;
    size_t length = 0;
    if (ctx != nullptr && EVP_DigestSignInit(ctx, nullptr, EVP_sha1(), nullptr, key) == 1 &&
        EVP_DigestSign(ctx, nullptr, &length, data.data(), data.size()) == 1) {
        out.resize(length);
        if (EVP_DigestSign(ctx, out.data(), &length, data.data(), data.size()) != 1)
            out.clear();
        else
            out.resize(length);
    }
    EVP_MD_CTX_free(ctx);
    return out;
}

std::string Digest(bool md5, const std::string& data)
{
    unsigned char out[20];
    if (md5)
        MD5(reinterpret_cast<const unsigned char*>(data.data()), data.size(), out);
    else
        SHA1(reinterpret_cast<const unsigned char*>(data.data()), data.size(), out);
    return std::string(reinterpret_cast<const char*>(out), md5 ? 16 : 20);
}

std::string Text(const Bytes& b) { return std::string(b.begin(), b.end()); }

// The SSL 3.0 key expansion: MD5(secret + SHA1(label + secret + a + b)) for labels "A", "BB", ...
std::string Expand(const std::string& secret, const std::string& a, const std::string& b, int blocks)
{
    std::string out;
    for (int i = 1; i <= blocks; ++i) {
        const std::string label(size_t(i), char('A' + i - 1));
        out += Digest(true, secret + Digest(false, label + secret + a + b));
    }
    return out;
}

std::string Message(uint8_t kind, const std::string& body)
{
    std::string m;
    m.push_back(char(kind));
    m.push_back(char(body.size() >> 16));
    m.push_back(char(body.size() >> 8));
    m.push_back(char(body.size()));
    return m + body;
}

} // namespace

// One direction's RC4 state, MAC secret and sequence number.
struct SslServerSession::Cipher {
    RC4_KEY key{};
    std::string macSecret;
    uint64_t sequence = 0;
    bool md5 = false;

    std::string Mac(uint8_t type, const std::string& body) const
    {
        const std::string pad1(md5 ? 48 : 40, '\x36'), pad2(md5 ? 48 : 40, '\x5C');
        std::string head(11, '\0');
        for (int k = 0; k < 8; ++k)
            head[size_t(k)] = char(sequence >> (56 - 8 * k));
        head[8] = char(type);
        head[9] = char(body.size() >> 8);
        head[10] = char(body.size());
        return Digest(md5, macSecret + pad2 + Digest(md5, macSecret + pad1 + head + body));
    }
    void Crypt(std::string& data)
    {
        auto* p = reinterpret_cast<unsigned char*>(data.data());
        RC4(&key, data.size(), p, p);
    }
};

// ---- the identity ----

const netfmt::CertName& SslIdentity::AuthorityName()
{
    static const netfmt::CertName name{"US", "California", "Nightrun City", "Nightrun Online", "Loopback Service",
                                       "Nightrun Loopback CA"};
    return name;
}

SslIdentity::~SslIdentity()
{
    EVP_PKEY_free(m_authorityKey);
    EVP_PKEY_free(m_serverKey);
}

std::unique_ptr<SslIdentity> SslIdentity::Load(ServiceStore& store, const std::string& commonName,
                                               const std::string& authorityPem, const netfmt::CertName* authorityName)
{
    std::unique_ptr<SslIdentity> id(new SslIdentity());
    const netfmt::CertName& issuer = authorityName != nullptr ? *authorityName : AuthorityName();
    id->m_authorityKey = !authorityPem.empty() ? PemKey(authorityPem) : StoredKey(store, "authority", 1024);
    id->m_serverKey = StoredKey(store, "account-service", 1024);
    if (id->m_authorityKey == nullptr || id->m_serverKey == nullptr)
        return nullptr;
    netfmt::CertificateFields spec;
    spec.signatureAlgorithm = netfmt::kSigSha1Rsa;
    spec.issuer = issuer;
    spec.subject = netfmt::CertName{"US", "", "", "Nightrun Online", "", commonName};
    spec.modulus = KeyNumber(id->m_serverKey, OSSL_PKEY_PARAM_RSA_N);
    spec.exponent = KeyNumber(id->m_serverKey, OSSL_PKEY_PARAM_RSA_E);
    const Bytes tbs = netfmt::TbsCertificate(spec);
    const Bytes signature = SignSha1(id->m_authorityKey, tbs);
    if (spec.modulus.empty() || signature.empty())
        return nullptr;
    id->m_certificate = netfmt::Certificate(spec, tbs, signature);
    netfmt::AuthoritySetting authority;
    authority.name = issuer;
    authority.modulus = KeyNumber(id->m_authorityKey, OSSL_PKEY_PARAM_RSA_N);
    const Bytes e = KeyNumber(id->m_authorityKey, OSSL_PKEY_PARAM_RSA_E);
    if (authority.modulus.empty() || e.empty() || e.size() > 4)
        return nullptr;
    authority.exponent = 0;
    for (uint8_t b : e)
        authority.exponent = (authority.exponent << 8) | b;
    id->m_authorityText = netfmt::AuthoritySettingsText({authority});
    return id;
}

// ---- the session ----

SslServerSession::SslServerSession(const SslIdentity& identity) : m_identity(identity) {}

SslServerSession::~SslServerSession()
{
    // The key material goes with the session.
    if (!m_master.empty())
        OPENSSL_cleanse(m_master.data(), m_master.size());
}

bool SslServerSession::Fail(const std::string& why)
{
    if (m_state != State::Failed)
        m_error = why;
    m_state = State::Failed;
    return false;
}

void SslServerSession::WriteRecord(uint8_t type, const std::string& body, std::string& out)
{
    if (type == kHandshake)
        m_transcript += body;
    std::string data = body;
    if (m_write) {
        data += m_write->Mac(type, body);
        m_write->Crypt(data);
        ++m_write->sequence;
    }
    out.push_back(char(type));
    out.push_back(3);
    out.push_back(0);
    out.push_back(char(data.size() >> 8));
    out.push_back(char(data.size()));
    out += data;
}

void SslServerSession::Send(const std::string& data, std::string& out)
{
    if (m_state != State::Open)
        return;
    for (size_t at = 0; at < data.size(); at += 16384)
        WriteRecord(kApplicationData, data.substr(at, 16384), out);
}

bool SslServerSession::Receive(const char* data, size_t size, std::string& plain, std::string& out)
{
    if (m_state == State::Failed)
        return false;
    m_pending.append(data, size);
    while (m_pending.size() >= 5) {
        const uint8_t type = uint8_t(m_pending[0]);
        const size_t length = (size_t(uint8_t(m_pending[3])) << 8) | uint8_t(m_pending[4]);
        if (type < kChangeCipherSpec || type > kApplicationData || m_pending[1] != 3)
            return Fail("not an SSL 3.0 record");
        if (length > kMaxRecord)
            return Fail("record too long");
        if (m_pending.size() < 5 + length)
            break;
        std::string body = m_pending.substr(5, length);
        m_pending.erase(0, 5 + length);
        if (m_read) {
            m_read->Crypt(body);
            const size_t macLength = m_read->md5 ? 16 : 20;
            if (body.size() < macLength)
                return Fail("record shorter than its MAC");
            const std::string mac = body.substr(body.size() - macLength);
            body.resize(body.size() - macLength);
            const std::string expected = m_read->Mac(type, body);
            if (CRYPTO_memcmp(mac.data(), expected.data(), macLength) != 0)
                return Fail("record MAC wrong");
            ++m_read->sequence;
        }
        if (!OnRecord(type, body, plain, out))
            return false;
    }
    return true;
}

bool SslServerSession::OnRecord(uint8_t type, std::string& body, std::string& plain, std::string& out)
{
    switch (type) {
    case kAlert:
        // The client's warning that it has no certificate is allowed during the handshake; any
        // other alert (close_notify included) ends the session.
        if (body.size() == 2 && body[0] == 1 && body[1] == 41 && m_state == State::KeyExchange)
            return true;
        return Fail(body.size() == 2 && body[1] == 0 ? "closed by the peer" : "alert from the peer");
    case kChangeCipherSpec:
        if (m_state != State::ChangeCipher || body != std::string(1, '\1'))
            return Fail("unexpected ChangeCipherSpec");
        m_read = std::move(m_nextRead);
        m_state = State::Finished;
        return true;
    case kApplicationData:
        if (m_state != State::Open)
            return Fail("application data before the handshake ended");
        plain += body;
        return true;
    default:
        break;
    }
    m_handshakeIn += body;
    while (m_handshakeIn.size() >= 4) {
        const size_t length = (size_t(uint8_t(m_handshakeIn[1])) << 16) | (size_t(uint8_t(m_handshakeIn[2])) << 8) |
                              uint8_t(m_handshakeIn[3]);
        if (length > kMaxRecord)
            return Fail("handshake message too long");
        if (m_handshakeIn.size() < 4 + length)
            break;
        const std::string message = m_handshakeIn.substr(0, 4 + length);
        m_handshakeIn.erase(0, 4 + length);
        if (!OnHandshake(uint8_t(message[0]), message, out))
            return false;
    }
    return true;
}

bool SslServerSession::OnHandshake(uint8_t kind, const std::string& message, std::string& out)
{
    const std::string body = message.substr(4);
    if (m_state == State::Hello) {
        // ClientHello: version, random, session id, the cipher suites, the compressions.
        if (kind != 1 || body.size() < 2 + 32 + 1)
            return Fail("no ClientHello");
        if (uint8_t(body[0]) != 3)
            return Fail("not SSL 3");
        m_clientRandom.assign(body.begin() + 2, body.begin() + 34);
        size_t at = 34;
        const size_t sessionLength = uint8_t(body[at]);
        at += 1 + sessionLength;
        if (sessionLength > 32 || at + 2 > body.size())
            return Fail("ClientHello cut short");
        const size_t suitesLength = (size_t(uint8_t(body[at])) << 8) | uint8_t(body[at + 1]);
        at += 2;
        if (at + suitesLength > body.size() || suitesLength % 2 != 0)
            return Fail("ClientHello cut short");
        uint16_t suite = 0;
        for (size_t i = 0; i < suitesLength; i += 2) {
            const uint16_t s = uint16_t((uint8_t(body[at + i]) << 8) | uint8_t(body[at + i + 1]));
            if (s == kRc4Sha || (s == kRc4Md5 && suite == 0))
                suite = s;
        }
        if (suite == 0)
            return Fail("no cipher suite in common");
        m_md5 = suite == kRc4Md5;
        m_transcript += message;
        m_serverRandom.resize(32);
        if (RAND_bytes(m_serverRandom.data(), 32) != 1)
            return Fail("no random bytes");
        std::string hello = "\x03";
        hello.push_back('\0');
        hello += Text(m_serverRandom);
        hello.push_back('\0'); // no session id
        hello.push_back(char(suite >> 8));
        hello.push_back(char(suite));
        hello.push_back('\0'); // no compression
        const Bytes& cert = m_identity.Certificate();
        std::string list;
        list.push_back(char(cert.size() >> 16));
        list.push_back(char(cert.size() >> 8));
        list.push_back(char(cert.size()));
        list += Text(cert);
        std::string certificates;
        certificates.push_back(char(list.size() >> 16));
        certificates.push_back(char(list.size() >> 8));
        certificates.push_back(char(list.size()));
        certificates += list;
        WriteRecord(kHandshake, Message(2, hello) + Message(11, certificates) + Message(14, std::string()), out);
        m_state = State::KeyExchange;
        return true;
    }
    if (m_state == State::KeyExchange) {
        if (kind != 16 || body.empty())
            return Fail("no ClientKeyExchange");
        m_transcript += message;
        EVP_PKEY_CTX* ctx = EVP_PKEY_CTX_new(m_identity.ServerKey(), nullptr);
        unsigned char secret[512];
        size_t secretLength = sizeof(secret);
        const bool ok = ctx != nullptr && EVP_PKEY_decrypt_init(ctx) == 1 &&
                        EVP_PKEY_CTX_set_rsa_padding(ctx, RSA_PKCS1_PADDING) == 1 &&
                        EVP_PKEY_decrypt(ctx, secret, &secretLength,
                                         reinterpret_cast<const unsigned char*>(body.data()), body.size()) == 1;
        EVP_PKEY_CTX_free(ctx);
        // A bad pre-master secret still derives keys (from random bytes), so the failure shows
        // only as a wrong Finished and tells an attacker nothing about the padding.
        std::string preMaster(reinterpret_cast<const char*>(secret), ok ? secretLength : 0);
        if (preMaster.size() != 48 || preMaster[0] != 3 || preMaster[1] != 0) {
            preMaster.assign(48, '\0');
            RAND_bytes(reinterpret_cast<unsigned char*>(preMaster.data()), 48);
        }
        OPENSSL_cleanse(secret, sizeof(secret));
        const std::string master = Expand(preMaster, Text(m_clientRandom), Text(m_serverRandom), 3);
        OPENSSL_cleanse(preMaster.data(), preMaster.size());
        m_master.assign(master.begin(), master.end());
        std::string keys = Expand(master, Text(m_serverRandom), Text(m_clientRandom), 8);
        const size_t mac = m_md5 ? 16 : 20;
        m_nextRead = std::make_unique<Cipher>();
        m_nextWrite = std::make_unique<Cipher>();
        m_nextRead->md5 = m_nextWrite->md5 = m_md5;
        m_nextRead->macSecret = keys.substr(0, mac);
        m_nextWrite->macSecret = keys.substr(mac, mac);
        RC4_set_key(&m_nextRead->key, 16, reinterpret_cast<const unsigned char*>(keys.data() + 2 * mac));
        RC4_set_key(&m_nextWrite->key, 16, reinterpret_cast<const unsigned char*>(keys.data() + 2 * mac + 16));
        OPENSSL_cleanse(keys.data(), keys.size());
        m_state = State::ChangeCipher;
        return true;
    }
    if (m_state == State::Finished) {
        // The Finished value for a sender: MD5 and SHA-1 of the transcript, the sender, the
        // master secret and the pads.
        auto finished = [&](const char* sender) {
            const std::string master = Text(m_master);
            std::string out;
            for (bool md5 : {true, false}) {
                const std::string pad1(md5 ? 48 : 40, '\x36'), pad2(md5 ? 48 : 40, '\x5C');
                out += Digest(md5, master + pad2 + Digest(md5, m_transcript + sender + master + pad1));
            }
            return out;
        };
        const std::string expected = finished("CLNT");
        if (kind != 20 || body.size() != expected.size() ||
            CRYPTO_memcmp(body.data(), expected.data(), expected.size()) != 0)
            return Fail("client Finished wrong");
        m_transcript += message;
        WriteRecord(kChangeCipherSpec, std::string(1, '\1'), out);
        m_write = std::move(m_nextWrite);
        WriteRecord(kHandshake, Message(20, finished("SRVR")), out);
        m_state = State::Open;
        return true;
    }
    return Fail("unexpected handshake message");
}

} // namespace nrservice
