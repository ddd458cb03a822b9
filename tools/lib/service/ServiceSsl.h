#pragma once
// The server side of the network library's SSL 3.0 for our online service: the service's own
// certificate authority and the account service's certificate (RSA keys made by libcrypto, the
// certificate written with the tree's DER writer and signed SHA-1 with RSA), and one connection's
// session fed with the bytes it receives: the handshake (RSA key exchange, RC4 with SHA-1 or MD5
// MACs), then application data both ways. Every record length and handshake field is checked
// against what arrived; a fault ends the session with an error text, never a read past the data.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "net/DerWriter.h"

typedef struct evp_pkey_st EVP_PKEY;

namespace nrservice {

class ServiceStore;

// The keys and the certificate one service presents.
class SslIdentity {
public:
    ~SslIdentity();
    SslIdentity(const SslIdentity&) = delete;
    SslIdentity& operator=(const SslIdentity&) = delete;

    // The authority and server keys kept in the store (made and kept there the first time, so a
    // restarted service presents the same authority), the server certificate issued for
    // `commonName`. With `authorityPem` (a private key in PEM text) that key signs, under
    // `authorityName`, in place of the stored authority: the demo authorities the program
    // already trusts. Null when a key cannot be made or read.
    static std::unique_ptr<SslIdentity> Load(ServiceStore& store, const std::string& commonName,
                                             const std::string& authorityPem = std::string(),
                                             const netfmt::CertName* authorityName = nullptr);

    // The authority's settings text the client installs (one block: names, exponent, modulus).
    const std::string& AuthorityText() const { return m_authorityText; }
    const netfmt::Bytes& Certificate() const { return m_certificate; }
    EVP_PKEY* ServerKey() const { return m_serverKey; }
    // The name of the service's own stored authority.
    static const netfmt::CertName& AuthorityName();

private:
    SslIdentity() = default;
    EVP_PKEY* m_authorityKey = nullptr;
    EVP_PKEY* m_serverKey = nullptr;
    netfmt::Bytes m_certificate;
    std::string m_authorityText;
};

class SslServerSession {
public:
    explicit SslServerSession(const SslIdentity& identity);
    ~SslServerSession();
    SslServerSession(const SslServerSession&) = delete;
    SslServerSession& operator=(const SslServerSession&) = delete;

    // Consumes received bytes: application data goes to `plain`, what to send back to `out`.
    // False once the session has failed (Error() says why) or the peer closed it.
    bool Receive(const char* data, size_t size, std::string& plain, std::string& out);
    // Application data as records (at most 16 KiB each) appended to `out`; only once open.
    void Send(const std::string& data, std::string& out);
    bool Open() const { return m_state == State::Open; }
    const std::string& Error() const { return m_error; }

private:
    enum class State { Hello, KeyExchange, ChangeCipher, Finished, Open, Failed };
    struct Cipher;

    bool OnRecord(uint8_t type, std::string& body, std::string& plain, std::string& out);
    bool OnHandshake(uint8_t kind, const std::string& message, std::string& out);
    void WriteRecord(uint8_t type, const std::string& body, std::string& out);
    bool Fail(const std::string& why);

    const SslIdentity& m_identity;
    State m_state = State::Hello;
    std::string m_error;
    std::string m_pending;       // received bytes not yet a whole record
    std::string m_handshakeIn;   // handshake bytes not yet a whole message
    std::string m_transcript;    // every handshake message so far
    netfmt::Bytes m_clientRandom, m_serverRandom, m_master;
    bool m_md5 = false;
    std::unique_ptr<Cipher> m_read, m_write;
    std::unique_ptr<Cipher> m_nextRead, m_nextWrite;
};

} // namespace nrservice
