// The loopback online service: start and stop, connections, the system and account transactions.
#include "service/NightrunService.h"

#include <openssl/evp.h>
#include <openssl/rand.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include "service/NightrunServiceParts.h"
#include "service/PasswordWorkers.h"
#include "service/ServiceText.h"
#include "vorn/VornAccountServer.h"
#include "vorn/VornLobbyServer.h"

namespace nrservice {

using vornserver::Frame;
using vornserver::Kind;

namespace {

// A persona name: 3 to 31 letters, digits, '_' or '-'.
bool ValidPersonaName(const std::string& name)
{
    if (name.size() < 3 || name.size() > 31)
        return false;
    for (unsigned char c : name)
        if (!std::isalnum(c) && c != '_' && c != '-')
            return false;
    return true;
}

int Listen(int type, uint16_t port, uint16_t* bound)
{
    const int fd = ::socket(AF_INET, type | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (fd < 0)
        return -1;
    int one = 1;
    ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof(one));
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    a.sin_port = htons(port);
    if (::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof(a)) != 0 ||
        (type == SOCK_STREAM && ::listen(fd, 256) != 0)) {
        ::close(fd);
        return -1;
    }
    socklen_t len = sizeof(a);
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len);
    *bound = ntohs(a.sin_port);
    return fd;
}

} // namespace

NightrunService::NightrunService(ServiceOptions options)
    : m_options(std::move(options)), m_store(m_options.passwordIterations)
{
}

NightrunService::~NightrunService() { Stop(); }

bool NightrunService::Start()
{
    if (Running())
        return false;
    if (!m_store.Open(m_options.databasePath)) {
        Log("cannot open the database " + m_options.databasePath + ": " + m_store.Error());
        return false;
    }
    if (m_options.secure) {
        std::string authorityPem;
        if (!m_options.authorityKeyFile.empty()) {
            std::FILE* f = std::fopen(m_options.authorityKeyFile.c_str(), "rb");
            char buffer[4096];
            size_t n = 0;
            while (f != nullptr && (n = std::fread(buffer, 1, sizeof(buffer), f)) > 0 && authorityPem.size() < 65536)
                authorityPem.append(buffer, n);
            if (f != nullptr)
                std::fclose(f);
            if (authorityPem.empty()) {
                Log("cannot read the authority key " + m_options.authorityKeyFile);
                m_store.Close();
                return false;
            }
        }
        m_identity = SslIdentity::Load(m_store, m_options.certificateName, authorityPem,
                                       authorityPem.empty() ? nullptr : &m_options.authorityName);
        if (m_identity == nullptr) {
            Log("cannot make or read the service's certificate keys");
            m_store.Close();
            return false;
        }
        m_authorityText = m_identity->AuthorityText();
        if (!m_options.authorityFile.empty()) {
            std::FILE* f = std::fopen(m_options.authorityFile.c_str(), "wb");
            const bool ok = f != nullptr && std::fwrite(m_authorityText.data(), 1, m_authorityText.size(), f) ==
                                                m_authorityText.size();
            if (f != nullptr)
                std::fclose(f);
            if (!ok)
                Log("cannot write the authority file " + m_options.authorityFile);
        }
    }
    m_accountListen = Listen(SOCK_STREAM, m_options.accountPort, &m_accountPort);
    // The ECHO datagrams share the lobby's port number. With "any free port" the number the
    // stream socket got may be held by another program's datagram socket: then another number is
    // tried (a bounded number of times) rather than failing the start.
    for (int attempt = 0; attempt < 32; ++attempt) {
        m_lobbyListen = Listen(SOCK_STREAM, m_options.lobbyPort, &m_lobbyPort);
        if (m_lobbyListen >= 0)
            m_echo = Listen(SOCK_DGRAM, m_lobbyPort, &m_lobbyPort);
        if (m_lobbyListen < 0 || m_echo >= 0 || m_options.lobbyPort != 0)
            break;
        ::close(m_lobbyListen);
        m_lobbyListen = -1;
    }
    m_fileListen = Listen(SOCK_STREAM, m_options.filePort, &m_filePort);
    if (m_accountListen < 0 || m_lobbyListen < 0 || m_echo < 0 || m_fileListen < 0) {
        Log("cannot listen on the account port " + std::to_string(m_options.accountPort) + ", the lobby port " +
            std::to_string(m_options.lobbyPort) + " or the file port " + std::to_string(m_options.filePort));
        Stop();
        return false;
    }
    m_stop = false;
    m_workers = std::make_unique<PasswordWorkers>(m_options.passwordThreads);
    m_thread = std::thread([this] { Run(); });
    Log("serving accounts on 127.0.0.1:" + std::to_string(m_accountPort) + ", the lobby on 127.0.0.1:" +
        std::to_string(m_lobbyPort) + " and files on http://127.0.0.1:" + std::to_string(m_filePort) + "/");
    return true;
}

void NightrunService::Stop()
{
    m_stop = true;
    if (m_thread.joinable())
        m_thread.join();
    // The workers finish what they run before their jobs go.
    m_workers.reset();
    m_passwordJobs.clear();
    std::vector<int> fds;
    for (auto& [fd, c] : m_connections)
        fds.push_back(fd);
    for (int fd : fds)
        Close(fd);
    for (int* fd : {&m_accountListen, &m_lobbyListen, &m_echo, &m_fileListen}) {
        if (*fd >= 0)
            ::close(*fd);
        *fd = -1;
    }
    m_games.clear();
    m_pending.clear();
    m_lobbyKeys.clear();
    m_subscribers.clear();
    m_identity.reset();
    m_authorityText.clear();
    m_store.Close();
}

ServiceCounters NightrunService::Counters()
{
    std::lock_guard<std::mutex> g(m_lock);
    return m_counters;
}

std::vector<std::string> NightrunService::LogLines()
{
    std::lock_guard<std::mutex> g(m_lock);
    return m_log;
}

void NightrunService::Log(const std::string& line)
{
    {
        std::lock_guard<std::mutex> g(m_lock);
        // The kept lines are bounded; the callback sees every line.
        if (m_log.size() < 10000)
            m_log.push_back(line);
    }
    if (m_options.log)
        m_options.log(line);
}

// ---- connections ----

void NightrunService::Run()
{
    std::vector<pollfd> fds;
    auto lastSweep = std::chrono::steady_clock::now();
    while (!m_stop) {
        fds.clear();
        fds.push_back(pollfd{m_accountListen, POLLIN, 0});
        fds.push_back(pollfd{m_lobbyListen, POLLIN, 0});
        fds.push_back(pollfd{m_echo, POLLIN, 0});
        fds.push_back(pollfd{m_fileListen, POLLIN, 0});
        fds.push_back(pollfd{m_workers != nullptr ? m_workers->WakeFd() : -1, POLLIN, 0});
        for (auto& [fd, c] : m_connections)
            fds.push_back(pollfd{fd, short(POLLIN | (c->out.empty() ? 0 : POLLOUT)), 0});
        const int ready = ::poll(fds.data(), nfds_t(fds.size()), 20);
        CompletePasswords();
        const auto now = std::chrono::steady_clock::now();
        if (now - lastSweep > std::chrono::milliseconds(100)) {
            lastSweep = now;
            std::vector<int> idle, anonymous, silent;
            for (auto& [fd, c] : m_connections) {
                if (now - c->lastHeard > std::chrono::milliseconds(m_options.idleTimeoutMs))
                    idle.push_back(fd);
                else if (!c->files && !c->greeted && !c->loggedInOnce &&
                         now - c->opened > std::chrono::milliseconds(m_options.greetTimeoutMs))
                    silent.push_back(fd);
                else if (!c->files && !c->loggedInOnce && !c->waiting &&
                         now - c->opened > std::chrono::milliseconds(m_options.preLoginTimeoutMs))
                    anonymous.push_back(fd);
                else if (c->greeted && !c->files &&
                         now - c->lastSent > std::chrono::milliseconds(m_options.pingIntervalMs))
                    Queue(*c, c->lobby ? vornserver::LobbyPush("PING", "") : vornserver::Push("fsys", "TXN=Ping\n"));
            }
            for (int fd : idle) {
                if (Connection* c = ByFd(fd))
                    Log("closed a connection from " + c->peerIp + ":" + std::to_string(c->peerPort) +
                        " silent too long");
                Close(fd);
            }
            for (int fd : silent) {
                if (Connection* c = ByFd(fd))
                    Log("closed a connection from " + c->peerIp + ":" + std::to_string(c->peerPort) +
                        " that did not greet within " + std::to_string(m_options.greetTimeoutMs) + " ms");
                Close(fd);
            }
            for (int fd : anonymous) {
                if (Connection* c = ByFd(fd))
                    Log("closed a connection from " + c->peerIp + ":" + std::to_string(c->peerPort) +
                        " that did not log in within " + std::to_string(m_options.preLoginTimeoutMs) + " ms");
                Close(fd);
            }
        }
        if (ready <= 0)
            continue;
        if ((fds[0].revents & POLLIN) != 0)
            Accept(m_accountListen, 0);
        if ((fds[1].revents & POLLIN) != 0)
            Accept(m_lobbyListen, 1);
        if ((fds[2].revents & POLLIN) != 0)
            Echo();
        if ((fds[3].revents & POLLIN) != 0)
            Accept(m_fileListen, 2);
        for (size_t i = 5; i < fds.size(); ++i) {
            Connection* c = ByFd(fds[i].fd);
            if (c == nullptr)
                continue; // closed while serving another
            if ((fds[i].revents & (POLLIN | POLLHUP | POLLERR)) != 0)
                Read(*c);
            if ((c = ByFd(fds[i].fd)) != nullptr && !c->out.empty())
                Flush(*c);
            if ((c = ByFd(fds[i].fd)) != nullptr && c->out.size() > m_options.outputLimit) {
                Log("closed a connection from " + c->peerIp + ":" + std::to_string(c->peerPort) +
                    " that stopped reading");
                Close(fds[i].fd);
            }
        }
    }
}

// `role`: 0 the account service, 1 the lobby, 2 the file service.
void NightrunService::Accept(int listenFd, int role)
{
    const bool lobby = role == 1;
    for (int n = 0; n < 64; ++n) {
        sockaddr_in from{};
        socklen_t len = sizeof(from);
        const int fd = ::accept4(listenFd, reinterpret_cast<sockaddr*>(&from), &len, SOCK_NONBLOCK | SOCK_CLOEXEC);
        if (fd < 0)
            return;
        if (m_connections.size() >= m_options.maxConnections) {
            ::close(fd);
            Log("refused a connection: " + std::to_string(m_connections.size()) + " are open already");
            continue;
        }
        int one = 1;
        ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof(one));
        auto c = std::make_unique<Connection>();
        c->opened = c->lastHeard = std::chrono::steady_clock::now();
        c->fd = fd;
        c->serial = m_nextSerial++;
        c->lobby = lobby;
        c->files = role == 2;
        char ip[INET_ADDRSTRLEN] = {};
        ::inet_ntop(AF_INET, &from.sin_addr, ip, sizeof(ip));
        c->peerIp = ip;
        c->peerPort = ntohs(from.sin_port);
        if (role == 0 && m_identity != nullptr)
            c->ssl = std::make_unique<SslServerSession>(*m_identity);
        m_connections[fd] = std::move(c);
        std::lock_guard<std::mutex> g(m_lock);
        ++m_counters.connections;
    }
}

NightrunService::Connection* NightrunService::ByFd(int fd)
{
    auto it = m_connections.find(fd);
    return it != m_connections.end() ? it->second.get() : nullptr;
}

void NightrunService::Read(Connection& c)
{
    const int fd = c.fd;
    char buffer[16384];
    const ssize_t got = ::recv(fd, buffer, sizeof(buffer), 0);
    if (got == 0 || (got < 0 && errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR)) {
        Close(fd);
        return;
    }
    if (got < 0)
        return;
    c.lastHeard = std::chrono::steady_clock::now();
    if (c.ssl != nullptr) {
        if (!c.ssl->Receive(buffer, size_t(got), c.in, c.out)) {
            if (c.ssl->Error() != "closed by the peer")
                Log("secure session with " + c.peerIp + ":" + std::to_string(c.peerPort) + " ended: " +
                    c.ssl->Error());
            Flush(c);
            if (ByFd(fd) != nullptr)
                Close(fd);
            return;
        }
        if (c.ssl->Open() && !c.secureCounted) {
            c.secureCounted = true;
            std::lock_guard<std::mutex> g(m_lock);
            ++m_counters.secureSessions;
        }
    } else {
        c.in.append(buffer, size_t(got));
    }
    if (c.files) {
        OnHttp(c);
        return;
    }
    if (c.waiting) {
        // Its frames wait for the password's answer; what it may send meanwhile is bounded.
        if (c.in.size() > 4 * FrameLimit(c)) {
            Log("closed a connection from " + c.peerIp + ":" + std::to_string(c.peerPort) +
                " that sent too much while its password was checked");
            Close(fd);
        }
        return;
    }
    ServeFrames(c);
}

void NightrunService::ServeFrame(Connection& c, const Frame& f)
{
    {
        std::lock_guard<std::mutex> g(m_lock);
        ++m_counters.framesIn;
    }
    if (c.lobby)
        OnLobbyFrame(c, f);
    else
        OnAccountFrame(c, f);
}

size_t NightrunService::FrameLimit(const Connection& c) const
{
    // A connection that never logged in is held to small frames.
    return c.loggedInOnce ? m_options.frameLimit : std::min(m_options.frameLimit, m_options.preLoginFrameLimit);
}

void NightrunService::ServeFrames(Connection& c)
{
    const int fd = c.fd;
    while (!c.waiting && !c.held.empty()) {
        const Frame f = std::move(c.held.front());
        c.held.erase(c.held.begin());
        ServeFrame(c, f);
        if (ByFd(fd) == nullptr)
            return;
    }
    if (c.waiting)
        return;
    std::vector<Frame> frames;
    const bool wellFormed = vornserver::DecodeFrames(c.in, frames, uint32_t(FrameLimit(c)));
    for (size_t i = 0; i < frames.size(); ++i) {
        ServeFrame(c, frames[i]);
        if (ByFd(fd) == nullptr)
            return;
        if (c.waiting) {
            c.held.assign(frames.begin() + long(i) + 1, frames.end());
            break;
        }
    }
    if (!wellFormed) {
        const uint32_t total = c.in.size() >= 12 ? (uint32_t(uint8_t(c.in[8])) << 24) |
                                                       (uint32_t(uint8_t(c.in[9])) << 16) |
                                                       (uint32_t(uint8_t(c.in[10])) << 8) | uint32_t(uint8_t(c.in[11]))
                                                 : 0;
        Log("refused a malformed " + std::string(c.lobby ? "lobby" : "account") + " frame from " + c.peerIp + ":" +
            std::to_string(c.peerPort) + " (length " + std::to_string(total) + "); connection closed");
        {
            std::lock_guard<std::mutex> g(m_lock);
            ++m_counters.refused;
        }
        Close(fd);
    }
}

void NightrunService::Flush(Connection& c)
{
    while (!c.out.empty()) {
        const ssize_t n = ::send(c.fd, c.out.data(), c.out.size(), MSG_NOSIGNAL);
        if (n < 0) {
            if (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR)
                return;
            Close(c.fd);
            return;
        }
        c.out.erase(0, size_t(n));
    }
    if (c.closeAfterFlush)
        Close(c.fd);
}

void NightrunService::Queue(Connection& c, const Frame& frame)
{
    std::string bytes;
    if (!c.lobby && frame.body.size() > m_options.fragmentSize) {
        // In fragments: each carries the decoded size and a run of the body's base64 (whole
        // quads, so each run decodes by itself).
        std::string encoded(4 * ((frame.body.size() + 2) / 3) + 1, '\0');
        const int n = EVP_EncodeBlock(reinterpret_cast<unsigned char*>(encoded.data()),
                                      reinterpret_cast<const unsigned char*>(frame.body.data()),
                                      int(frame.body.size()));
        encoded.resize(size_t(n < 0 ? 0 : n));
        const size_t run = std::max<size_t>(64, (m_options.fragmentSize - 64) / 4 * 4);
        for (size_t at = 0; at < encoded.size(); at += run) {
            Frame piece;
            piece.kind = frame.kind;
            piece.code = frame.code | 0x20000000u;
            piece.body = Line("decodedSize", int64_t(frame.body.size())) + Line("data", Quoted(encoded.substr(at, run)));
            bytes += vornserver::EncodeFrame(piece);
        }
    } else {
        bytes = vornserver::EncodeFrame(frame);
    }
    if (c.ssl != nullptr)
        c.ssl->Send(bytes, c.out);
    else
        c.out += bytes;
    c.lastSent = std::chrono::steady_clock::now();
    std::lock_guard<std::mutex> g(m_lock);
    ++m_counters.framesOut;
}

void NightrunService::Close(int fd)
{
    auto it = m_connections.find(fd);
    if (it == m_connections.end())
        return;
    std::unique_ptr<Connection> c = std::move(it->second);
    m_connections.erase(it);
    if (c->lobby) {
        LeaveGames(*c);
    } else if (c->persona != 0) {
        const int64_t persona = c->persona;
        c->persona = 0;
        if (AccountConnectionOf(persona) == nullptr)
            TellPresence(persona, false, nullptr); // now shown as disconnected
    }
    ::close(fd);
}

NightrunService::Connection* NightrunService::AccountConnectionOf(int64_t persona)
{
    for (auto& [fd, c] : m_connections)
        if (!c->lobby && c->persona == persona && persona != 0)
            return c.get();
    return nullptr;
}

NightrunService::Connection* NightrunService::LobbyConnectionOf(int64_t uid)
{
    for (auto& [fd, c] : m_connections)
        if (c->lobby && c->uid == uid && uid != 0)
            return c.get();
    return nullptr;
}

// ---- files ----

namespace {

// A published file's path: from '/', letters, digits and "_-./", no "..", at most 200 characters.
bool ValidFilePath(const std::string& path)
{
    if (path.empty() || path[0] != '/' || path.size() > 200 || path.find("..") != std::string::npos)
        return false;
    for (unsigned char c : path)
        if (!std::isalnum(c) && c != '_' && c != '-' && c != '.' && c != '/')
            return false;
    return true;
}

} // namespace

bool NightrunService::Publish(const std::string& path, const std::string& bytes)
{
    return ValidFilePath(path) && m_store.PutFile(path, bytes);
}

// One GET (or HEAD) per connection: the request line and headers (at most 8 KiB), then the file
// or an error status, and the connection closes.
void NightrunService::OnHttp(Connection& c)
{
    const size_t end = c.in.find("\r\n\r\n");
    if (end == std::string::npos) {
        if (c.in.size() > 8192) {
            Log("refused an HTTP request longer than 8 KiB from " + c.peerIp);
            c.out += "HTTP/1.1 431 Request Header Fields Too Large\r\nContent-Length: 0\r\nConnection: close\r\n\r\n";
            c.closeAfterFlush = true;
            c.in.clear();
        }
        return;
    }
    const std::string line = c.in.substr(0, c.in.find("\r\n"));
    c.in.clear();
    c.closeAfterFlush = true;
    const size_t s1 = line.find(' ');
    const size_t s2 = s1 == std::string::npos ? std::string::npos : line.find(' ', s1 + 1);
    const std::string method = line.substr(0, s1);
    std::string path = s2 == std::string::npos ? std::string() : line.substr(s1 + 1, s2 - s1 - 1);
    if (path.compare(0, 7, "http://") == 0) {
        const size_t slash = path.find('/', 7);
        path = slash == std::string::npos ? "/" : path.substr(slash);
    }
    path = path.substr(0, path.find('?'));
    std::string body;
    const char* status = "200 OK";
    if (s2 == std::string::npos || line.compare(s2 + 1, 5, "HTTP/") != 0) {
        status = "400 Bad Request";
    } else if (method != "GET" && method != "HEAD") {
        status = "405 Method Not Allowed";
    } else if (!ValidFilePath(path) || !m_store.File(path, &body)) {
        status = "404 Not Found";
        body.clear();
    }
    if (std::strcmp(status, "200 OK") != 0)
        Log("file request \"" + line.substr(0, 120) + "\" from " + c.peerIp + ": " + status);
    c.out += std::string("HTTP/1.1 ") + status + "\r\nContent-Type: text/plain\r\nContent-Length: " +
             std::to_string(body.size()) + "\r\nConnection: close\r\n\r\n";
    if (method != "HEAD")
        c.out += body;
}

// ---- the account service ----

void NightrunService::Reply(Connection& c, const Frame& f, const std::string& txn, const std::string& body)
{
    Queue(c, vornserver::ReplyTo(f, "TXN=" + txn + "\n" + body));
}

void NightrunService::ReplyError(Connection& c, const Frame& f, const std::string& txn, int code,
                                 const std::string& fields)
{
    if (code == kErrorUnknownTxn)
        Log("transaction " + KindText(f.kind) + " " + txn.substr(0, 40) + " not served");
    Reply(c, f, txn, Line("errorCode", code) + fields);
}

void NightrunService::OnAccountFrame(Connection& c, const Frame& f)
{
    if ((f.code & 0x30000000u) == 0x30000000u) {
        // A piece of a request the client split: "size" is the whole base64 text's length.
        const uint32_t tid = f.code & 0x00FFFFFFu;
        if (c.joinTotal == 0) {
            const int64_t total = ToInt(f.Field("size"), -1);
            const size_t limit = c.account != 0 ? m_options.joinLimit : m_options.preLoginJoinLimit;
            if (total <= 0 || total % 4 != 0 || uint64_t(total) > 4 * ((limit + 2) / 3)) {
                Log("refused a fragmented request of " + std::to_string(total) + " bytes from " + c.peerIp);
                ReplyError(c, f, "", kErrorFieldErrors);
                return;
            }
            c.joinKind = f.kind;
            c.joinTid = tid;
            c.joinTotal = size_t(total);
            c.joinData.clear();
        }
        const std::string data = f.Field("data");
        if (f.kind != c.joinKind || tid != c.joinTid || c.joinData.size() + data.size() > c.joinTotal) {
            Log("refused a fragment that does not continue its request from " + c.peerIp);
            c.joinTotal = 0;
            c.joinData.clear();
            ReplyError(c, f, "", kErrorFieldErrors);
            return;
        }
        c.joinData += data;
        if (c.joinData.size() < c.joinTotal)
            return;
        Frame whole;
        whole.kind = c.joinKind;
        whole.code = kRequestCodeBit | c.joinTid;
        whole.body.assign(c.joinTotal / 4 * 3, '\0');
        const int n = EVP_DecodeBlock(reinterpret_cast<unsigned char*>(whole.body.data()),
                                      reinterpret_cast<const unsigned char*>(c.joinData.data()), int(c.joinData.size()));
        c.joinTotal = 0;
        c.joinData.clear();
        if (n < 0) {
            Log("refused a fragmented request whose data is not base64 from " + c.peerIp);
            ReplyError(c, whole, "", kErrorFieldErrors);
            return;
        }
        whole.body.resize(size_t(n));
        while (!whole.body.empty() && whole.body.back() == '\0')
            whole.body.pop_back();
        OnAccountFrame(c, whole);
        return;
    }
    const std::string txn = f.Field("TXN");
    if (f.kind == Kind("fsys"))
        OnSystem(c, f, txn);
    else if (f.kind == Kind("acct"))
        OnAccount(c, f, txn);
    else if (f.kind == Kind("pres"))
        OnPresence(c, f, txn);
    else if (f.kind == Kind("asso"))
        OnAssociations(c, f, txn);
    else if (f.kind == Kind("xmsg"))
        OnMessages(c, f, txn);
    else if (f.kind == Kind("achi"))
        OnAchievements(c, f, txn);
    else if (f.kind == Kind("rank"))
        OnRankings(c, f, txn);
    else if (f.kind == Kind("pnow"))
        OnPlayNow(c, f, txn);
    else if (f.kind == Kind("blob"))
        OnBlobs(c, f, txn);
    else {
        Log("unknown account-service kind " + KindText(f.kind) + " from " + c.peerIp);
        ReplyError(c, f, txn, kErrorUnknownTxn);
    }
}

void NightrunService::OnSystem(Connection& c, const Frame& f, const std::string& txn)
{
    if (txn == "Hello") {
        c.greeted = true;
        Reply(c, f, txn,
              Line("curTime", Quoted(NowText())) + "activityTimeoutSecs=300\n" + Line("corvelIp", "127.0.0.1") +
                  Line("corvelPort", int64_t(m_lobbyPort)) + "domainPartition.domain=nightrun\n" +
                  "domainPartition.subDomain=pc\n");
    } else if (txn == "Goodbye") {
        c.closeAfterFlush = true;
        if (c.out.empty())
            Close(c.fd);
    } else if (txn == "Ping" && (f.code & kRequestCodeBit) == 0) {
        // The client's answer to the service's ping: hearing it was the point.
    } else if (txn == "Ping" || txn == "GetPingSites") {
        Reply(c, f, txn, txn == "GetPingSites" ? "minPingSitesToPing=0\npingSites.[]=0\n" : "");
    } else {
        ReplyError(c, f, txn, kErrorUnknownTxn);
    }
}

int64_t NightrunService::NowMs() const
{
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

void NightrunService::SubmitPassword(Connection& c, std::unique_ptr<PasswordJob> job)
{
    job->fd = c.fd;
    job->serial = c.serial;
    job->ip = c.peerIp;
    const uint64_t ticket = m_nextTicket++;
    PasswordJob* work = job.get();
    m_passwordJobs[ticket] = std::move(job);
    c.waiting = true;
    // The worker touches only the job; the serving thread reads it once the ticket is back.
    m_workers->Submit(ticket, [work] {
        if (work->add)
            work->ok = ServiceStore::HashNewPassword(work->password, work->iterations, &work->salt, &work->hash);
        else
            work->ok = ServiceStore::PasswordMatches(work->record, work->password);
        work->password.clear();
    });
}

void NightrunService::CompletePasswords()
{
    if (m_workers == nullptr)
        return;
    for (uint64_t ticket : m_workers->Finished()) {
        auto it = m_passwordJobs.find(ticket);
        if (it == m_passwordJobs.end())
            continue;
        std::unique_ptr<PasswordJob> job = std::move(it->second);
        m_passwordJobs.erase(it);
        FinishPassword(*job);
    }
}

void NightrunService::FinishPassword(PasswordJob& job)
{
    Connection* c = ByFd(job.fd);
    if (c == nullptr || c->serial != job.serial)
        return; // the connection went meanwhile
    c->waiting = false;
    const Frame& f = job.frame;
    if (job.add) {
        const int64_t id = job.ok ? m_store.AddHashedAccount(job.nuid, job.salt, job.hash, job.iterations, job.country)
                                  : -1;
        if (id == 0) {
            ReplyError(*c, f, "NuAddAccount", kErrorFieldErrors,
                       "errorContainer.0.fieldName=nuid\nerrorContainer.0.fieldError=" + std::to_string(kFieldTaken) +
                           "\n");
        } else if (id < 0) {
            Log("cannot add an account: " + (job.ok ? m_store.Error() : std::string("no password hash could be made")));
            ReplyError(*c, f, "NuAddAccount", kErrorUnknownTxn);
        } else {
            Log("account " + std::to_string(id) + " created");
            Reply(*c, f, "NuAddAccount", Line("userId", id));
        }
    } else if (job.ok) {
        m_limiter.Succeeded("account " + job.nuid);
        LoggedIn(*c, f, job.record.account, job.wantToken);
    } else {
        Log("login refused from " + c->peerIp + ":" + std::to_string(c->peerPort));
        const int64_t now = NowMs();
        const LoginLimiter::Policy account{m_options.loginFreeFailures, m_options.loginLockMs, m_options.loginMaxLockMs};
        const LoginLimiter::Policy address{m_options.addressFreeFailures, m_options.loginLockMs,
                                           m_options.loginMaxLockMs};
        if (const int64_t lock = m_limiter.Failed("account " + job.nuid, now, account); lock > 0)
            Log("logins of account " + std::to_string(job.record.account) + " locked out for " + std::to_string(lock) +
                " ms after repeated wrong passwords");
        if (const int64_t lock = m_limiter.Failed("address " + job.ip, now, address); lock > 0)
            Log("logins from " + job.ip + " locked out for " + std::to_string(lock) + " ms after repeated failures");
        ReplyError(*c, f, "NuLogin", kErrorBadCredentials);
    }
    const int fd = c->fd;
    if (!c->out.empty())
        Flush(*c);
    if ((c = ByFd(fd)) != nullptr && c->serial == job.serial)
        ServeFrames(*c);
}

void NightrunService::LoggedIn(Connection& c, const Frame& f, int64_t account, bool wantToken)
{
    c.account = account;
    c.loggedInOnce = true;
    c.persona = 0;
    c.loginKey = RandomHex(16);
    const std::string nuid = m_store.AccountName(account);
    std::string body = Line("lkey", c.loginKey) + Line("userId", account) + Line("nuid", Quoted(nuid));
    if (wantToken) {
        const std::string token = m_store.IssueToken(account);
        if (!token.empty())
            body += Line("encryptedLoginInfo", token);
    }
    Reply(c, f, "NuLogin", body);
    Log("account " + std::to_string(account) + " logged in");
    std::lock_guard<std::mutex> g(m_lock);
    ++m_counters.logins;
}

void NightrunService::OnAccount(Connection& c, const Frame& f, const std::string& txn)
{
    if (txn == "GetCountryList") {
        Reply(c, f, txn,
              "countryList.[]=3\ncountryList.0.description=\"United States\"\ncountryList.0.ISOCode=US\n"
              "countryList.1.description=\"United Kingdom\"\ncountryList.1.ISOCode=GB\n"
              "countryList.2.description=Germany\ncountryList.2.ISOCode=DE\ncountryList.2.registrationAgeLimit=16\n");
    } else if (txn == "NuGetTos") {
        Reply(c, f, txn, "version=1\ntos=\"Race fair and have fun.\"\n");
    } else if (txn == "NuAddAccount") {
        const std::string nuid = f.Field("nuid"), password = f.Field("password");
        std::string fields;
        int n = 0;
        auto fieldError = [&](const char* name, int code) {
            fields += "errorContainer." + std::to_string(n) + ".fieldName=" + name + "\n";
            fields += "errorContainer." + std::to_string(n) + ".fieldError=" + std::to_string(code) + "\n";
            ++n;
        };
        if (nuid.empty() || nuid.size() > 127)
            fieldError("nuid", nuid.empty() ? kFieldMissing : kFieldInvalid);
        if (password.size() < 4 || password.size() > 31)
            fieldError("password", password.empty() ? kFieldMissing : kFieldInvalid);
        if (n > 0) {
            ReplyError(c, f, txn, kErrorFieldErrors, fields);
            return;
        }
        auto job = std::make_unique<PasswordJob>();
        job->add = true;
        job->frame = f;
        job->nuid = nuid;
        job->password = password;
        job->country = f.Field("country");
        job->iterations = m_store.Iterations();
        SubmitPassword(c, std::move(job));
    } else if (txn == "NuLogin") {
        const bool wantToken = f.Field("returnEncryptedInfo") == "1";
        const std::string token = f.Field("encryptedInfo");
        if (!token.empty()) {
            const int64_t account = m_store.AccountOfToken(token);
            if (account == 0) {
                Log("login refused from " + c.peerIp + ":" + std::to_string(c.peerPort));
                ReplyError(c, f, txn, kErrorBadCredentials);
                return;
            }
            LoggedIn(c, f, account, wantToken);
            return;
        }
        const std::string nuid = f.Field("nuid");
        const int64_t now = NowMs();
        const int64_t locked = std::max(m_limiter.LockedFor("address " + c.peerIp, now),
                                        m_limiter.LockedFor("account " + nuid, now));
        if (locked > 0) {
            // Refused before any hash: a guesser's tries cost it the wait and the service nothing.
            ReplyError(c, f, txn, kErrorBadCredentials);
            return;
        }
        auto job = std::make_unique<PasswordJob>();
        if (!m_store.PasswordOf(nuid, &job->record)) {
            Log("login refused from " + c.peerIp + ":" + std::to_string(c.peerPort));
            LoginLimiter::Policy policy{m_options.addressFreeFailures, m_options.loginLockMs, m_options.loginMaxLockMs};
            if (const int64_t lock = m_limiter.Failed("address " + c.peerIp, now, policy); lock > 0)
                Log("logins from " + c.peerIp + " locked out for " + std::to_string(lock) + " ms after repeated failures");
            ReplyError(c, f, txn, kErrorBadCredentials);
            return;
        }
        job->frame = f;
        job->wantToken = wantToken;
        job->nuid = nuid;
        job->password = f.Field("password");
        SubmitPassword(c, std::move(job));
    } else if (c.account == 0) {
        ReplyError(c, f, txn, kErrorNotLoggedIn);
    } else if (txn == "NuGetPersonas") {
        const auto personas = m_store.Personas(c.account);
        std::string body = Line("personas.[]", int64_t(personas.size()));
        for (size_t i = 0; i < personas.size(); ++i)
            body += Line("personas." + std::to_string(i), Quoted(personas[i].name));
        Reply(c, f, txn, body);
    } else if (txn == "NuAddPersona") {
        const std::string name = f.Field("name");
        if (!ValidPersonaName(name)) {
            ReplyError(c, f, txn, kErrorFieldErrors,
                       "errorContainer.0.fieldName=name\nerrorContainer.0.fieldError=" +
                           std::to_string(name.empty() ? kFieldMissing : kFieldInvalid) + "\n");
            return;
        }
        const int64_t id = m_store.AddPersona(c.account, name);
        if (id <= 0)
            ReplyError(c, f, txn, id == 0 ? kErrorNameTaken : kErrorUnknownTxn);
        else
            Reply(c, f, txn, Line("name", Quoted(name)) + Line("userId", id));
    } else if (txn == "NuDisablePersona") {
        if (m_store.DisablePersona(c.account, f.Field("name")))
            Reply(c, f, txn, "");
        else
            ReplyError(c, f, txn, kErrorFieldErrors, "errorContainer.0.fieldName=name\nerrorContainer.0.fieldError=2\n");
    } else if (txn == "NuSuggestPersonas") {
        const std::string base = f.Field("name");
        const int64_t wanted = ToInt(f.Field("maxSuggestions"), 4);
        std::vector<std::string> names;
        for (int i = 1; i < 100 && int64_t(names.size()) < wanted && int64_t(names.size()) < 8; ++i) {
            const std::string candidate = base.substr(0, 28) + std::to_string(i);
            if (ValidPersonaName(candidate) && m_store.FindPersona(candidate).id == 0)
                names.push_back(candidate);
        }
        std::string body = Line("names.[]", int64_t(names.size()));
        for (size_t i = 0; i < names.size(); ++i)
            body += Line("names." + std::to_string(i), Quoted(names[i]));
        Reply(c, f, txn, body);
    } else if (txn == "NuLoginPersona") {
        const PersonaRow p = m_store.FindPersona(f.Field("name"));
        if (p.id == 0 || p.account != c.account) {
            ReplyError(c, f, txn, kErrorBadCredentials);
            return;
        }
        c.persona = p.id;
        c.personaName = p.name;
        // One lobby key per persona: a new login replaces the keys of the last one.
        for (auto it = m_lobbyKeys.begin(); it != m_lobbyKeys.end();)
            it = it->second.id == p.id ? m_lobbyKeys.erase(it) : std::next(it);
        const std::string key = RandomHex(16);
        m_lobbyKeys[key] = p;
        Reply(c, f, txn, Line("lkey", key) + Line("userId", p.id));
        Log("persona " + p.name + " (" + std::to_string(p.id) + ") logged in");
    } else if (txn == "GetTelemetryToken") {
        // No telemetry is gathered: an empty token with nothing enabled.
        Reply(c, f, txn, "telemetryToken=\"\"\nenabled=\"\"\ndisabled=\"\"\n");
    } else if (txn == "NuGetAccount") {
        Reply(c, f, txn, Line("nuid", Quoted(m_store.AccountName(c.account))) + Line("userId", c.account));
    } else if (txn == "NuLookupUserInfo") {
        const int n = Count(f, "userInfo.[]");
        std::string body;
        int found = 0;
        for (int i = 0; i < n; ++i) {
            const std::string prefix = "userInfo." + std::to_string(i) + ".";
            PersonaRow p = f.HasField(prefix + "userId") ? m_store.PersonaById(ToInt(f.Field(prefix + "userId")))
                                                         : m_store.FindPersona(f.Field(prefix + "userName"));
            if (p.id == 0)
                continue;
            const std::string out = "userInfo." + std::to_string(found++) + ".";
            body += Line(out + "userName", Quoted(p.name)) + Line(out + "userId", p.id) +
                    Line(out + "masterUserId", p.account) + Line(out + "namespace", "nightrun");
        }
        Reply(c, f, txn, Line("userInfo.[]", int64_t(found)) + body);
    } else {
        ReplyError(c, f, txn, kErrorUnknownTxn);
    }
}

} // namespace nrservice
