#pragma once
// A bare client of our service's plain protocols for the tests that need many users or exact
// frames: one blocking connection, requests with their transaction ids, replies matched by id and
// the pushes kept apart.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <openssl/evp.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <string>
#include <vector>

#include "vorn/VornAccountServer.h"

namespace servicetest {

class RawClient {
public:
    ~RawClient() { Close(); }
    bool Dial(uint16_t port, bool lobby)
    {
        m_lobby = lobby;
        m_fd = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        a.sin_port = htons(port);
        int one = 1;
        ::setsockopt(m_fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof(one));
        return ::connect(m_fd, reinterpret_cast<sockaddr*>(&a), sizeof(a)) == 0;
    }
    void Close()
    {
        if (m_fd >= 0)
            ::close(m_fd);
        m_fd = -1;
    }
    // Sends a request; its transaction id.
    uint32_t Send(const char (&kind)[5], const std::string& body)
    {
        vornserver::Frame f;
        f.kind = vornserver::Kind(kind);
        const uint32_t tid = ++m_tid;
        m_kinds.push_back(f.kind);
        if (m_lobby) {
            f.code = 0x40000000u;
            f.body = "TID=" + std::to_string(tid) + "\n" + body;
        } else {
            f.code = 0x40000000u | tid;
            f.body = body;
        }
        const std::string bytes = vornserver::EncodeFrame(f);
        size_t done = 0;
        while (done < bytes.size()) {
            const ssize_t n = ::send(m_fd, bytes.data() + done, bytes.size() - done, MSG_NOSIGNAL);
            if (n <= 0)
                return 0;
            done += size_t(n);
        }
        return tid;
    }
    // Reads frames until the reply to `tid` arrives (pushes are kept); false after `ms`.
    bool Await(uint32_t tid, vornserver::Frame& reply, int ms = 30000)
    {
        const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
        for (;;) {
            for (size_t i = 0; i < m_frames.size(); ++i)
                if (IsReplyTo(m_frames[i], tid)) {
                    reply = m_frames[i];
                    m_frames.erase(m_frames.begin() + long(i));
                    return true;
                }
            if (std::chrono::steady_clock::now() > end || !Pump(10))
                return false;
        }
    }
    bool Request(const char (&kind)[5], const std::string& body, vornserver::Frame& reply, int ms = 30000)
    {
        const uint32_t tid = Send(kind, body);
        return tid != 0 && Await(tid, reply, ms);
    }
    // Waits for a push whose "TXN" (account side) or kind (lobby side) is `name`.
    bool AwaitPush(const std::string& name, vornserver::Frame& push, int ms = 5000)
    {
        const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
        for (;;) {
            for (size_t i = 0; i < m_frames.size(); ++i) {
                const vornserver::Frame& f = m_frames[i];
                const bool isPush = m_lobby ? KindName(f.kind) == name
                                            : (f.code & 0x00FFFFFFu) == 0 && f.Field("TXN") == name;
                if (isPush) {
                    push = f;
                    m_frames.erase(m_frames.begin() + long(i));
                    return true;
                }
            }
            if (std::chrono::steady_clock::now() > end || !Pump(10))
                return false;
        }
    }
    // Reads what has arrived within `ms`; false when the connection is gone.
    bool Pump(int ms)
    {
        pollfd p{m_fd, POLLIN, 0};
        if (::poll(&p, 1, ms) <= 0)
            return true;
        char buffer[65536];
        const ssize_t n = ::recv(m_fd, buffer, sizeof(buffer), 0);
        if (n <= 0)
            return false;
        m_in.append(buffer, size_t(n));
        std::vector<vornserver::Frame> frames;
        if (!vornserver::DecodeFrames(m_in, frames))
            return false;
        for (vornserver::Frame& f : frames) {
            if (m_lobby || (f.code & 0x20000000u) == 0) {
                m_frames.push_back(std::move(f));
                continue;
            }
            // A piece of a long packet: the base64 runs joined, then decoded.
            m_joinSize = std::stoul(f.Field("decodedSize"));
            m_join += f.Field("data");
            ++m_pieces;
            if (m_join.size() >= 4 * ((m_joinSize + 2) / 3)) {
                vornserver::Frame whole;
                whole.kind = f.kind;
                whole.code = f.code & ~0x20000000u;
                whole.body.assign(m_join.size() / 4 * 3, '\0');
                const int decoded = EVP_DecodeBlock(reinterpret_cast<unsigned char*>(whole.body.data()),
                                                    reinterpret_cast<const unsigned char*>(m_join.data()),
                                                    int(m_join.size()));
                whole.body.resize(decoded < 0 ? 0 : std::min(size_t(decoded), m_joinSize));
                m_join.clear();
                m_frames.push_back(std::move(whole));
            }
        }
        return true;
    }
    // Pieces of long packets received so far.
    int Pieces() const { return m_pieces; }
    // Sends a request in pieces as the client splits a long one: each piece carries the whole
    // base64 text's length and a run of it.
    // `pieces`: only that many of the pieces go (an unfinished request).
    uint32_t SendInPieces(const char (&kind)[5], const std::string& body, size_t run, size_t pieces = size_t(-1))
    {
        std::string encoded(4 * ((body.size() + 2) / 3) + 1, '\0');
        const int n = EVP_EncodeBlock(reinterpret_cast<unsigned char*>(encoded.data()),
                                      reinterpret_cast<const unsigned char*>(body.data()), int(body.size()));
        encoded.resize(size_t(n));
        const uint32_t tid = ++m_tid;
        m_kinds.push_back(vornserver::Kind(kind));
        for (size_t at = 0; at < encoded.size() && pieces > 0; at += run, --pieces) {
            vornserver::Frame f;
            f.kind = vornserver::Kind(kind);
            f.code = 0xF0000000u | tid;
            std::string data = encoded.substr(at, run);
            // '=' is escaped in a field value.
            std::string escaped;
            for (char ch : data)
                escaped += ch == '=' ? std::string("%3d") : std::string(1, ch);
            f.body = "size=" + std::to_string(encoded.size()) + "\ndata=" + escaped + "\n";
            const std::string bytes = vornserver::EncodeFrame(f);
            if (::send(m_fd, bytes.data(), bytes.size(), MSG_NOSIGNAL) != ssize_t(bytes.size()))
                return 0;
        }
        return tid;
    }
    int Fd() const { return m_fd; }

private:
    static std::string KindName(uint32_t kind)
    {
        return std::string{char(kind >> 24), char(kind >> 16), char(kind >> 8), char(kind)};
    }
    bool IsReplyTo(const vornserver::Frame& f, uint32_t tid) const
    {
        // A lobby reply has its request's kind and TID (pushes after a request repeat only the TID).
        if (m_lobby)
            return tid >= 1 && tid <= m_kinds.size() && f.kind == m_kinds[tid - 1] && f.Field("TID") == std::to_string(tid);
        return (f.code & 0x00FFFFFFu) == tid && (f.code & 0x80000000u) != 0;
    }

    int m_fd = -1;
    bool m_lobby = false;
    uint32_t m_tid = 0;
    std::vector<uint32_t> m_kinds; // of each request, by its id - 1
    std::string m_in;
    std::string m_join;
    size_t m_joinSize = 0;
    int m_pieces = 0;
    std::vector<vornserver::Frame> m_frames;
};

// Creates the account and the persona and logs both in over a raw account connection; the
// persona's id and its lobby key (0 and empty on failure).
inline bool RawLogIn(RawClient& c, const std::string& nuid, const std::string& persona, int64_t* id,
                     std::string* lobbyKey, bool create = true)
{
    vornserver::Frame r;
    if (!c.Request("fsys", "TXN=Hello\n", r))
        return false;
    if (create && (!c.Request("acct", "TXN=NuAddAccount\nnuid=" + nuid + "\npassword=secret-pw\n", r) ||
                   r.HasField("errorCode")))
        return false;
    if (!c.Request("acct", "TXN=NuLogin\nreturnEncryptedInfo=0\nnuid=" + nuid + "\npassword=secret-pw\n", r) ||
        r.HasField("errorCode"))
        return false;
    if (create && (!c.Request("acct", "TXN=NuAddPersona\nname=" + persona + "\n", r) || r.HasField("errorCode")))
        return false;
    if (!c.Request("acct", "TXN=NuLoginPersona\nname=" + persona + "\n", r) || r.HasField("errorCode"))
        return false;
    *id = std::stoll(r.Field("userId"));
    *lobbyKey = r.Field("lkey");
    return true;
}

} // namespace servicetest
