// The SSL 3.0 test server.
#define OPENSSL_SUPPRESS_DEPRECATED 1
#include "SslTestServer.h"

#include <openssl/evp.h>
#include <openssl/md5.h>
#include <openssl/rand.h>
#include <openssl/rc4.h>
#include <openssl/rsa.h>
#include <openssl/sha.h>

#include <chrono>
#include <cstring>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace nettest {

namespace {

struct ServerConn {
    int fd;
    bool readOn = false, writeOn = false;
    RC4_KEY readKey{}, writeKey{};
    uint64_t readSeq = 0, writeSeq = 0;
    Bytes readMac, writeMac;
    bool md5 = false;
    Bytes handshake; // every handshake message so far
};

bool ReadExact(int fd, uint8_t* p, size_t n)
{
    while (n > 0) {
        pollfd pf{fd, POLLIN, 0};
        if (poll(&pf, 1, 5000) <= 0)
            return false;
        const ssize_t r = recv(fd, p, n, 0);
        if (r <= 0)
            return false;
        p += r;
        n -= size_t(r);
    }
    return true;
}

bool WriteAll(int fd, const uint8_t* p, size_t n)
{
    while (n > 0) {
        const ssize_t r = send(fd, p, n, MSG_NOSIGNAL);
        if (r <= 0)
            return false;
        p += r;
        n -= size_t(r);
    }
    return true;
}

Bytes Hash(bool md5, const std::vector<const Bytes*>& parts)
{
    Bytes all;
    for (const Bytes* p : parts)
        all.insert(all.end(), p->begin(), p->end());
    Bytes out(md5 ? 16 : 20);
    if (md5)
        MD5(all.data(), all.size(), out.data());
    else
        SHA1(all.data(), all.size(), out.data());
    return out;
}

Bytes Mac(bool md5, const Bytes& secret, uint64_t seq, uint8_t type, const uint8_t* data, size_t length)
{
    const Bytes pad1(md5 ? 48 : 40, 0x36), pad2(md5 ? 48 : 40, 0x5C);
    Bytes head(11);
    for (int k = 0; k < 8; ++k)
        head[size_t(k)] = uint8_t(seq >> (56 - 8 * k));
    head[8] = type;
    head[9] = uint8_t(length >> 8);
    head[10] = uint8_t(length);
    const Bytes body(data, data + length);
    const Bytes inner = Hash(md5, {&secret, &pad1, &head, &body});
    return Hash(md5, {&secret, &pad2, &inner});
}

void WriteRecord(ServerConn& c, uint8_t type, Bytes body, bool corruptMac = false)
{
    if (type == 22)
        c.handshake.insert(c.handshake.end(), body.begin(), body.end());
    if (c.writeOn) {
        Bytes mac = Mac(c.md5, c.writeMac, c.writeSeq, type, body.data(), body.size());
        if (corruptMac)
            mac[0] ^= 1;
        body.insert(body.end(), mac.begin(), mac.end());
        RC4(&c.writeKey, body.size(), body.data(), body.data());
    }
    ++c.writeSeq;
    Bytes rec{type, 3, 0, uint8_t(body.size() >> 8), uint8_t(body.size())};
    rec.insert(rec.end(), body.begin(), body.end());
    WriteAll(c.fd, rec.data(), rec.size());
}

bool ReadRecord(ServerConn& c, uint8_t& type, Bytes& body, std::string& error)
{
    uint8_t h[5];
    if (!ReadExact(c.fd, h, 5))
        return false;
    type = h[0];
    const size_t length = (size_t(h[3]) << 8) | h[4];
    body.assign(length, 0);
    if (!ReadExact(c.fd, body.data(), length))
        return false;
    if (c.readOn) {
        RC4(&c.readKey, body.size(), body.data(), body.data());
        const size_t macLength = c.md5 ? 16 : 20;
        if (body.size() < macLength) {
            error = "short record";
            return false;
        }
        const Bytes got(body.end() - long(macLength), body.end());
        body.resize(body.size() - macLength);
        if (Mac(c.md5, c.readMac, c.readSeq, type, body.data(), body.size()) != got) {
            error = "client MAC wrong";
            return false;
        }
    }
    ++c.readSeq;
    return true;
}

Bytes Message(uint8_t type, const Bytes& body)
{
    Bytes m{type, uint8_t(body.size() >> 16), uint8_t(body.size() >> 8), uint8_t(body.size())};
    m.insert(m.end(), body.begin(), body.end());
    return m;
}

// The Finished value for `sender` over the handshake messages so far.
Bytes Finished(const ServerConn& c, const Bytes& master, const char* sender)
{
    const Bytes s(sender, sender + 4);
    Bytes out;
    for (bool md5 : {true, false}) {
        const Bytes pad1(md5 ? 48 : 40, 0x36), pad2(md5 ? 48 : 40, 0x5C);
        const Bytes inner = Hash(md5, {&c.handshake, &s, &master, &pad1});
        const Bytes h = Hash(md5, {&master, &pad2, &inner});
        out.insert(out.end(), h.begin(), h.end());
    }
    return out;
}

Bytes Derive(const Bytes& secret, const Bytes& a, const Bytes& b, int blocks)
{
    Bytes out;
    for (int i = 1; i <= blocks; ++i) {
        const Bytes label(size_t(i), uint8_t('A' + i - 1));
        const Bytes inner = Hash(false, {&label, &secret, &a, &b});
        const Bytes h = Hash(true, {&secret, &inner});
        out.insert(out.end(), h.begin(), h.end());
    }
    return out;
}

} // namespace

SslTestServer::SslTestServer(SslServerOptions options) : mOptions(std::move(options))
{
    mListen = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    int one = 1;
    setsockopt(mListen, SOL_SOCKET, SO_REUSEADDR, &one, sizeof(one));
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    bind(mListen, reinterpret_cast<sockaddr*>(&a), sizeof(a));
    listen(mListen, 8);
    socklen_t len = sizeof(a);
    getsockname(mListen, reinterpret_cast<sockaddr*>(&a), &len);
    mPort = ntohs(a.sin_port);
    mThread = std::thread([this] { Run(); });
}

SslTestServer::~SslTestServer()
{
    mStop = true;
    mThread.join();
    close(mListen);
}

std::vector<SslTestServer::Session> SslTestServer::Sessions()
{
    std::lock_guard<std::mutex> g(mLock);
    return mSessions;
}

bool SslTestServer::WaitSessions(int count)
{
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (mEnded.load() < count)
        if (std::chrono::steady_clock::now() > end)
            return false;
        else
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
    return true;
}

void SslTestServer::Run()
{
    for (int served = 0; served < mOptions.connections && !mStop;) {
        pollfd pf{mListen, POLLIN, 0};
        if (poll(&pf, 1, 50) <= 0)
            continue;
        const int fd = accept(mListen, nullptr, nullptr);
        if (fd < 0)
            continue;
        int one = 1;
        setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof(one));
        Session session;
        Serve(fd, session);
        close(fd);
        {
            std::lock_guard<std::mutex> g(mLock);
            mSessions.push_back(session);
        }
        ++mEnded;
        ++served;
    }
}

bool SslTestServer::Answer(std::string& pending, const std::function<void(const Bytes&)>& write)
{
    for (;;) {
        SslServerOptions::Reply r = mOptions.respond(pending);
        for (size_t k = 0; k < r.pieces.size(); ++k) {
            if (k > 0)
                std::this_thread::sleep_for(std::chrono::milliseconds(3));
            write(r.pieces[k]);
        }
        if (r.close) {
            if (r.closeDelayMs > 0)
                std::this_thread::sleep_for(std::chrono::milliseconds(r.closeDelayMs));
            return true;
        }
        if (r.pieces.empty())
            return false;
    }
}

void SslTestServer::Serve(int fd, Session& session)
{
    std::string pending;
    if (!mOptions.secure) {
        if (!mOptions.greeting.empty())
            WriteAll(fd, mOptions.greeting.data(), mOptions.greeting.size());
        uint8_t buf[4096];
        for (int idle = 0;;) {
            pollfd pf{fd, POLLIN, 0};
            if (mStop)
                return;
            if (poll(&pf, 1, 50) <= 0) {
                if (++idle == 100) // 5 s without data
                    return;
                continue;
            }
            idle = 0;
            const ssize_t n = recv(fd, buf, sizeof(buf), 0);
            if (n <= 0)
                return;
            session.echoedBytes += size_t(n);
            if (mOptions.respond) {
                pending.append(reinterpret_cast<const char*>(buf), size_t(n));
                if (Answer(pending, [&](const Bytes& b) { WriteAll(fd, b.data(), b.size()); }))
                    return;
            } else if (mOptions.echo) {
                WriteAll(fd, buf, size_t(n));
            }
        }
    }
    ServerConn c;
    c.fd = fd;
    c.md5 = mOptions.suite == 0x0004;
    uint8_t type = 0;
    Bytes body;
    std::string& error = session.error;
    // ClientHello
    if (!ReadRecord(c, type, body, error) || type != 22 || body.size() < 4 + 43 || body[0] != 1) {
        error = "no ClientHello";
        return;
    }
    c.handshake.insert(c.handshake.end(), body.begin(), body.end());
    const Bytes clientRandom(body.begin() + 6, body.begin() + 38);
    session.clientRandom = clientRandom;
    session.clientSuites[0] = uint16_t((body[41] << 8) | body[42]);
    session.clientSuites[1] = uint16_t((body[43] << 8) | body[44]);
    // ServerHello in its own record; the rest together in a second one.
    Bytes serverRandom(32);
    RAND_bytes(serverRandom.data(), 32);
    Bytes hello{uint8_t(mOptions.version >> 8), uint8_t(mOptions.version)};
    hello.insert(hello.end(), serverRandom.begin(), serverRandom.end());
    hello.push_back(0);
    hello.push_back(uint8_t(mOptions.suite >> 8));
    hello.push_back(uint8_t(mOptions.suite));
    hello.push_back(0);
    WriteRecord(c, 22, Message(2, hello));
    Bytes list;
    for (const Bytes& cert : mOptions.chain) {
        list.push_back(uint8_t(cert.size() >> 16));
        list.push_back(uint8_t(cert.size() >> 8));
        list.push_back(uint8_t(cert.size()));
        list.insert(list.end(), cert.begin(), cert.end());
    }
    Bytes certMsg{uint8_t(list.size() >> 16), uint8_t(list.size() >> 8), uint8_t(list.size())};
    certMsg.insert(certMsg.end(), list.begin(), list.end());
    Bytes rest = Message(11, certMsg);
    if (mOptions.certificateRequest) {
        const Bytes req = Message(13, Bytes{1, 1, 0, 0});
        rest.insert(rest.end(), req.begin(), req.end());
    }
    const Bytes done = Message(mOptions.fault == SslFault::UnknownMessage ? 99 : 14, Bytes{});
    rest.insert(rest.end(), done.begin(), done.end());
    WriteRecord(c, 22, rest);
    // The client's answer: an optional no-certificate alert, then its key exchange.
    if (!ReadRecord(c, type, body, error))
        return;
    if (type == 21) {
        session.sawNoCertificateAlert = body.size() == 2 && body[0] == 1 && body[1] == 41;
        if (!ReadRecord(c, type, body, error))
            return;
    }
    if (type != 22 || body.size() < 4 || body[0] != 16) {
        error = "no ClientKeyExchange";
        return;
    }
    c.handshake.insert(c.handshake.end(), body.begin(), body.end());
    EVP_PKEY_CTX* ctx = EVP_PKEY_CTX_new(mOptions.key->pkey, nullptr);
    EVP_PKEY_decrypt_init(ctx);
    EVP_PKEY_CTX_set_rsa_padding(ctx, RSA_PKCS1_PADDING);
    Bytes preMaster(mOptions.key->n.size());
    size_t pmLength = preMaster.size();
    const int ok = EVP_PKEY_decrypt(ctx, preMaster.data(), &pmLength, body.data() + 4, body.size() - 4);
    EVP_PKEY_CTX_free(ctx);
    if (ok <= 0 || pmLength != 48 || preMaster[0] != 3 || preMaster[1] != 0) {
        error = "bad pre-master secret";
        return;
    }
    preMaster.resize(48);
    session.preMaster = preMaster;
    const Bytes master = Derive(preMaster, clientRandom, serverRandom, 3);
    const Bytes keys = Derive(master, serverRandom, clientRandom, 8);
    const size_t mac = c.md5 ? 16 : 20;
    const Bytes clientMac(keys.begin(), keys.begin() + long(mac));
    const Bytes serverMac(keys.begin() + long(mac), keys.begin() + long(2 * mac));
    const Bytes clientKey(keys.begin() + long(2 * mac), keys.begin() + long(2 * mac + 16));
    const Bytes serverKey(keys.begin() + long(2 * mac + 16), keys.begin() + long(2 * mac + 32));
    // The client's ChangeCipherSpec and Finished.
    if (!ReadRecord(c, type, body, error) || type != 20 || body != Bytes{1}) {
        error = "no ChangeCipherSpec";
        return;
    }
    c.readOn = true;
    c.readSeq = 0;
    c.readMac = clientMac;
    RC4_set_key(&c.readKey, 16, clientKey.data());
    const Bytes expectClient = Finished(c, master, "CLNT");
    if (!ReadRecord(c, type, body, error))
        return;
    if (type != 22 || body.size() != 40 || body[0] != 20 || Bytes(body.begin() + 4, body.end()) != expectClient) {
        error = "client Finished wrong";
        return;
    }
    c.handshake.insert(c.handshake.end(), body.begin(), body.end());
    // Ours.
    WriteRecord(c, 20, Bytes{1});
    c.writeOn = true;
    c.writeSeq = 0;
    c.writeMac = serverMac;
    RC4_set_key(&c.writeKey, 16, serverKey.data());
    Bytes fin = Finished(c, master, "SRVR");
    if (mOptions.fault == SslFault::BadServerFinished)
        fin[3] ^= 1;
    WriteRecord(c, 22, Message(20, fin));
    session.handshakeDone = true;
    if (mOptions.fault == SslFault::CloseNotifyAfterHandshake) {
        WriteRecord(c, 21, Bytes{1, 0});
        return;
    }
    if (!mOptions.greeting.empty())
        WriteRecord(c, 23, mOptions.greeting);
    if (mOptions.fault == SslFault::OversizedRecord) {
        const uint8_t head[5] = {23, 3, 0, 0x4E, 0x20}; // 20000 bytes announced
        WriteAll(fd, head, 5);
    }
    bool corrupt = mOptions.fault == SslFault::BadMacAfterHandshake;
    while (!mStop) {
        if (!ReadRecord(c, type, body, error))
            return;
        if (type == 21)
            return;
        if (type != 23) {
            error = "unexpected record";
            return;
        }
        session.echoedBytes += body.size();
        if (mOptions.respond) {
            pending.append(reinterpret_cast<const char*>(body.data()), body.size());
            if (Answer(pending, [&](const Bytes& b) { WriteRecord(c, 23, b); }))
                return;
        } else if (mOptions.echo) {
            WriteRecord(c, 23, body, corrupt);
            corrupt = false;
        }
    }
}

} // namespace nettest
