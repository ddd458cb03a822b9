// Loopback account service for tests: framing, scripts and the plain-TCP server thread.
#include "vorn/VornAccountServer.h"

#include <cctype>
#include <chrono>
#include <cstring>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace vornserver {
namespace {

void Put32(std::string& out, uint32_t v)
{
    out.push_back(char(v >> 24));
    out.push_back(char(v >> 16));
    out.push_back(char(v >> 8));
    out.push_back(char(v));
}

uint32_t Get32(const std::string& s, size_t at)
{
    return (uint32_t(uint8_t(s[at])) << 24) | (uint32_t(uint8_t(s[at + 1])) << 16) |
           (uint32_t(uint8_t(s[at + 2])) << 8) | uint32_t(uint8_t(s[at + 3]));
}

bool WriteAll(int fd, const std::string& bytes)
{
    size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::send(fd, bytes.data() + done, bytes.size() - done, MSG_NOSIGNAL);
        if (n <= 0)
            return false;
        done += size_t(n);
    }
    return true;
}

} // namespace

std::string Frame::Field(const std::string& name) const
{
    size_t at = 0;
    while (at <= body.size()) {
        const size_t end = body.find('\n', at);
        const std::string line = body.substr(at, end == std::string::npos ? std::string::npos : end - at);
        if (line.size() > name.size() && line.compare(0, name.size(), name) == 0 && line[name.size()] == '=') {
            std::string v = line.substr(name.size() + 1);
            if (v.size() >= 2 && v.front() == '"' && v.back() == '"')
                v = v.substr(1, v.size() - 2);
            std::string out;
            for (size_t i = 0; i < v.size(); ++i) {
                if (v[i] == '%' && i + 2 < v.size() + 0 && std::isxdigit(uint8_t(v[i + 1])) &&
                    std::isxdigit(uint8_t(v[i + 2]))) {
                    out.push_back(char(std::stoi(v.substr(i + 1, 2), nullptr, 16)));
                    i += 2;
                } else {
                    out.push_back(v[i]);
                }
            }
            return out;
        }
        if (end == std::string::npos)
            break;
        at = end + 1;
    }
    return std::string();
}

bool Frame::HasField(const std::string& name) const
{
    const std::string key = name + "=";
    return body.compare(0, key.size(), key) == 0 || body.find("\n" + key) != std::string::npos;
}

std::string EncodeFrame(const Frame& frame)
{
    std::string out;
    Put32(out, frame.kind);
    Put32(out, frame.code);
    Put32(out, uint32_t(frame.body.size() + 12));
    out += frame.body;
    return out;
}

bool DecodeFrames(std::string& buffer, std::vector<Frame>& out, uint32_t limit)
{
    while (buffer.size() >= 12) {
        const uint32_t total = Get32(buffer, 8);
        if (total < 12 || total > limit)
            return false;
        if (buffer.size() < total)
            break;
        Frame f;
        f.kind = Get32(buffer, 0);
        f.code = Get32(buffer, 4);
        f.body = buffer.substr(12, total - 12);
        while (!f.body.empty() && f.body.back() == '\0')
            f.body.pop_back();
        buffer.erase(0, total);
        out.push_back(std::move(f));
    }
    return true;
}

Frame ReplyTo(const Frame& request, const std::string& body)
{
    Frame f;
    f.kind = request.kind;
    f.code = 0x80000000u | request.Tid();
    f.body = body;
    return f;
}

Frame Push(const char (&kind)[5], const std::string& body)
{
    Frame f;
    f.kind = Kind(kind);
    f.code = 0x80000000u;
    f.body = body;
    return f;
}

Answer DefaultAnswer(const Frame& request)
{
    Answer a;
    const std::string txn = request.Field("TXN");
    if (request.kind == Kind("fsys") && txn == "Hello") {
        a.frames.push_back(ReplyTo(request, "TXN=Hello\ncurTime=\"Jan-01-2027 12:00:00\"\nactivityTimeoutSecs=300\n"
                                            "corvelIp=127.0.0.1\ncorvelPort=14300\nmessengerIp=127.0.0.1\n"
                                            "messengerPort=13505\ndomainPartition.domain=nightrun\n"
                                            "domainPartition.subDomain=pc\n"));
    } else if (request.kind == Kind("fsys") && txn == "Goodbye") {
        // no reply
    } else {
        a.frames.push_back(ReplyTo(request, "TXN=" + txn + "\n"));
    }
    return a;
}

std::vector<Answer> FrameResponder::Feed(std::string& received)
{
    std::vector<Frame> frames;
    DecodeFrames(received, frames);
    std::vector<Answer> answers;
    for (const Frame& f : frames) {
        {
            std::lock_guard<std::mutex> g(m_lock);
            m_received.push_back(f);
        }
        if (m_script)
            answers.push_back(m_script(f));
    }
    return answers;
}

std::vector<Frame> FrameResponder::Received()
{
    std::lock_guard<std::mutex> g(m_lock);
    return m_received;
}

size_t FrameResponder::ReceivedCount()
{
    std::lock_guard<std::mutex> g(m_lock);
    return m_received.size();
}

AccountServer::AccountServer(Script script) : m_responder(std::move(script))
{
    m_listen = ::socket(AF_INET, SOCK_STREAM, 0);
    int one = 1;
    ::setsockopt(m_listen, SOL_SOCKET, SO_REUSEADDR, &one, sizeof(one));
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    a.sin_port = 0;
    ::bind(m_listen, reinterpret_cast<sockaddr*>(&a), sizeof(a));
    ::listen(m_listen, 4);
    socklen_t len = sizeof(a);
    ::getsockname(m_listen, reinterpret_cast<sockaddr*>(&a), &len);
    m_port = ntohs(a.sin_port);
    m_thread = std::thread([this] { Run(); });
}

AccountServer::~AccountServer()
{
    m_stop = true;
    if (m_thread.joinable())
        m_thread.join();
    if (m_listen >= 0)
        ::close(m_listen);
}

void AccountServer::Send(const Frame& frame)
{
    std::lock_guard<std::mutex> g(m_lock);
    m_outgoing.push_back(EncodeFrame(frame));
}

void AccountServer::CloseClient()
{
    std::lock_guard<std::mutex> g(m_lock);
    m_closeRequested = true;
}

bool AccountServer::WaitReceived(size_t count, int timeoutMs)
{
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    while (m_responder.ReceivedCount() < count) {
        if (std::chrono::steady_clock::now() > end)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

void AccountServer::Run()
{
    int client = -1;
    std::string pending;
    struct Timed {
        std::chrono::steady_clock::time_point at;
        std::string bytes;
        bool close;
    };
    std::vector<Timed> timed;
    while (!m_stop) {
        pollfd fds[2];
        int n = 0;
        fds[n++] = pollfd{client >= 0 ? client : m_listen, POLLIN, 0};
        ::poll(fds, nfds_t(n), 2);
        if (client < 0) {
            if ((fds[0].revents & POLLIN) != 0) {
                client = ::accept(m_listen, nullptr, nullptr);
                if (client >= 0) {
                    int one = 1;
                    ::setsockopt(client, IPPROTO_TCP, TCP_NODELAY, &one, sizeof(one));
                    ++m_connections;
                    pending.clear();
                }
            }
            continue;
        }
        bool drop = false;
        if ((fds[0].revents & (POLLIN | POLLHUP | POLLERR)) != 0) {
            char buffer[65536];
            const ssize_t got = ::recv(client, buffer, sizeof(buffer), 0);
            if (got <= 0) {
                drop = true;
            } else {
                pending.append(buffer, size_t(got));
                for (Answer& a : m_responder.Feed(pending)) {
                    std::string bytes;
                    for (const Frame& f : a.frames)
                        bytes += EncodeFrame(f);
                    timed.push_back(
                        Timed{std::chrono::steady_clock::now() + std::chrono::milliseconds(a.delayMs), bytes, a.close});
                }
            }
        }
        const auto now = std::chrono::steady_clock::now();
        for (size_t i = 0; i < timed.size() && !drop;) {
            if (timed[i].at <= now) {
                if (!WriteAll(client, timed[i].bytes) || timed[i].close)
                    drop = true;
                timed.erase(timed.begin() + long(i));
            } else {
                ++i;
            }
        }
        std::vector<std::string> out;
        bool close = false;
        {
            std::lock_guard<std::mutex> g(m_lock);
            out.swap(m_outgoing);
            close = m_closeRequested;
            m_closeRequested = false;
        }
        for (const std::string& b : out)
            if (!drop && !WriteAll(client, b))
                drop = true;
        if (drop || close) {
            ::close(client);
            client = -1;
            timed.clear();
        }
    }
    if (client >= 0)
        ::close(client);
}

} // namespace vornserver
