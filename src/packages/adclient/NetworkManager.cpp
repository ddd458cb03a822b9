/*
 * Runs the client's HTTP traffic one request at a time over a single non-blocking TCP socket,
 * moved forward in small steps by Tick. A request from CRequestManager names a server index, which
 * the table gServers turns into an address; it is then wrapped in HTTP headers, sent, and its
 * reply fed to CTransactionHTTP, which stores the body in the same request object and completes or
 * fails it. A second thread resolves host names into gServers under gServerLock, and new
 * connections wait while it runs. Initialize must succeed before Instance returns a manager;
 * Cleanup joins the thread before freeing manager and lock.
 */
#include "packages/adclient/NetworkManager.h"

#include "packages/adclient/Requests.h"
#include "packages/adclient/VastaProcess.h"

#include "host/Thread.h"

#include <arpa/inet.h>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <sys/select.h>
#include <sys/socket.h>
#include <unistd.h>

namespace VastaAdClient3 {

// ---- server table ----

namespace {
struct ServerEntry {
    uint32_t address = 0;
    uint16_t port = 80;
    char host[260] = {};
};
ServerEntry gServers[ServerIndex::kCount];
CVastaCriticalSection* gServerLock = nullptr;
// Raised by each successful Initialize and lowered by Cleanup; when it reaches 0 the lock is freed
// and the table goes back to its defaults.
int gServerLockRefs = 0;
CNetworkManager* gNetwork = nullptr;

// EINPROGRESS and EALREADY belong to a connection still being set up, so the same test serves
// connect, send and receive.
bool WouldBlock(int e) { return e == EAGAIN || e == EWOULDBLOCK || e == EINPROGRESS || e == EALREADY; }

char LowerAscii(char c) { return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c; }

// Whether the header name of `length` characters at `name` is `wanted`, whatever the case.
bool HeaderNameIs(const char* name, size_t length, const char* wanted)
{
    // The name is a slice of a longer text without a terminator of its own, so the length has to
    // match before the characters are compared; this also keeps a mere prefix such as "Content"
    // from matching.
    if (std::strlen(wanted) != length)
        return false;
    for (size_t i = 0; i < length; ++i)
        if (LowerAscii(name[i]) != LowerAscii(wanted[i]))
            return false;
    return true;
}

// Whether `word` stands in the comma-separated list `text`, whatever the case.
bool ContainsWordIgnoringCase(const char* text, const char* word)
{
    const size_t n = std::strlen(word);
    for (const char* p = text; *p != '\0';) {
        // Skipping commas together with blanks drops empty list items. For "gzip, Chunked " the
        // words tested are "gzip" and "Chunked", the trailing blank being cut below, so "chunked"
        // is found while "chunkedx" would not be.
        while (*p == ' ' || *p == '\t' || *p == ',')
            ++p;
        const char* start = p;
        while (*p != '\0' && *p != ',')
            ++p;
        const char* end = p;
        while (end > start && (end[-1] == ' ' || end[-1] == '\t'))
            --end;
        if (HeaderNameIs(start, size_t(end - start), word) && size_t(end - start) == n)
            return true;
    }
    return false;
}

// The decimal length of a Content-Length value: digits only (trailing blanks allowed), at most
// `limit`.
bool ParseContentLength(const char* value, uint64_t limit, uint64_t* out)
{
    uint64_t v = 0;
    const char* p = value;
    // Requiring a digit first rejects an empty value as well as a sign, which a library conversion
    // would accept.
    if (*p < '0' || *p > '9')
        return false;
    for (; *p >= '0' && *p <= '9'; ++p) {
        v = v * 10 + uint64_t(*p - '0');
        // Checked after each digit, so a long run of digits stops as soon as it passes the limit
        // instead of growing on. With a limit of 1000, "1005" goes 1, 10, 100, 1005 and fails; the
        // output is left untouched on failure.
        if (v > limit)
            return false;
    }
    while (*p == ' ' || *p == '\t')
        ++p;
    if (*p != '\0')
        return false;
    *out = v;
    return true;
}
} // namespace

// ---- socket ----

bool CVastaSocket::Connect(uint32_t address, uint16_t port, uint32_t sendBuffer, uint32_t receiveBuffer)
{
    if (m_handle >= 0)
        return false;
    // The socket is non-blocking so that connect, send and receive return at once and a tick does
    // not stall on the network.
    int s = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (s < 0)
        return false;
    // Buffer sizes are set before connect because TCP settles its window scaling during the
    // handshake.
    int sb = int(sendBuffer), rb = int(receiveBuffer);
    ::setsockopt(s, SOL_SOCKET, SO_SNDBUF, &sb, sizeof sb);
    ::setsockopt(s, SOL_SOCKET, SO_RCVBUF, &rb, sizeof rb);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(port);
    a.sin_addr.s_addr = htonl(address);
    int r = ::connect(s, reinterpret_cast<sockaddr*>(&a), sizeof a);
    // A non-blocking connect normally reports EINPROGRESS. That counts as success here: the handle
    // is kept, and Writable later tells when the attempt has ended.
    if (r != 0 && !WouldBlock(errno) && errno != EISCONN) {
        ::close(s);
        return false;
    }
    m_handle = s;
    m_address = address;
    m_port = port;
    return true;
}

// Polls with a zero timeout, so it does not wait. A refused connection also shows as writable; the
// failure then comes out at the first Send, which SendStep answers by disconnecting and starting
// again.
bool CVastaSocket::Writable() const
{
    // FD_SET on a descriptor of FD_SETSIZE or more would write outside the fd_set.
    if (m_handle < 0 || m_handle >= FD_SETSIZE)
        return false;
    fd_set w;
    FD_ZERO(&w);
    FD_SET(m_handle, &w);
    timeval tv{0, 0};
    return ::select(m_handle + 1, nullptr, &w, nullptr, &tv) > 0 && FD_ISSET(m_handle, &w);
}

// Accepts whatever part the kernel takes, so the count sent may be less than asked for and the
// caller must carry on from there. MSG_NOSIGNAL turns a connection closed by the peer into an
// error return instead of a SIGPIPE that would end the process.
CVastaSocket::Io CVastaSocket::Send(const uint8_t* bytes, uint32_t count, uint32_t* sent)
{
    *sent = 0;
    if (m_handle < 0)
        return Io::kFatal;
    ssize_t n = ::send(m_handle, bytes, count, MSG_NOSIGNAL);
    if (n < 0)
        return WouldBlock(errno) ? Io::kWouldBlock : Io::kFatal;
    *sent = uint32_t(n);
    return Io::kDone;
}

// kDone with a received count of 0 means the peer has closed its side; having no data yet is
// reported as kWouldBlock instead. Callers must keep the two apart.
CVastaSocket::Io CVastaSocket::Receive(uint8_t* bytes, uint32_t capacity, uint32_t* received)
{
    *received = 0;
    if (m_handle < 0)
        return Io::kFatal;
    ssize_t n = ::recv(m_handle, bytes, capacity, 0);
    if (n < 0)
        return WouldBlock(errno) ? Io::kWouldBlock : Io::kFatal;
    *received = uint32_t(n);
    return Io::kDone;
}

// Closing a socket that is not open succeeds. The handle is forgotten even when close reports an
// error, because a second close could hit a descriptor that has since been given to something
// else.
bool CVastaSocket::Close()
{
    if (m_handle < 0)
        return true;
    bool ok = ::close(m_handle) == 0;
    m_handle = -1;
    m_address = 0;
    m_port = 0;
    return ok;
}

// ---- HTTP transaction ----

CTransactionHTTP::~CTransactionHTTP() { VastaFree(m_header); }

// Makes the object ready for another reply and lets go of the request without completing or
// failing it. The header buffer and its capacity are kept for reuse; the destructor frees the
// buffer.
void CTransactionHTTP::Reset()
{
    m_request = nullptr;
    m_statusRead = 0;
    m_headerLength = 0;
    m_headerComplete = 0;
    m_chunked = 0;
    m_expectedLength = 0;
    m_chunkSize = m_chunkReceived = 0;
    m_inChunk = m_skipCrLf = 0;
    m_sizeLineLength = 0;
}

uint32_t CTransactionHTTP::WrapRequest(const char* host, uint16_t port)
{
    if (m_request == nullptr)
        return SetError(900);
    // Tick calls this on each sending step and again after a reconnect, so the flag is what keeps
    // a second set of headers from being put in front of the first.
    if (m_request->Wrapped())
        return 0;
    char hostPort[300];
    std::snprintf(hostPort, sizeof hostPort, "%s:%d", host != nullptr ? host : "", int(port));
    char header[512];
    // Length is read before anything is prepended, so Content-Length counts the body alone. The
    // text starts with a blank because the path goes directly in front of it.
    int n = std::snprintf(header, sizeof header,
                          " HTTP/1.1\r\nHost:%s\r\nContent-Length:%d\r\nContent-Type:application/vasta\r\nUser-Agent:%s%s"
                          "\r\n\r\n",
                          hostPort, int(m_request->Length()), "Adclient Vasta Inc./", "3.5.1.32");
    if (n < 0 || n >= int(sizeof header)) {
        VastaLog(1, GetName(), "HTTP Header Buffer too small");
        return SetError(900);
    }
    const char* path = m_request->GetPath();
    size_t pathLength = VastaStrLen(path, 512);
    const char* method = m_request->Type() == RequestType::kDownloadBinary ? "GET " : "POST ";
    // Each Prepend goes to the very front, so the parts are added last to first: headers, then
    // path, then method. The result reads "POST " + path + " HTTP/1.1..." followed by the body.
    if (!m_request->Prepend(header, uint32_t(n)) ||
        (pathLength > 0 && !m_request->Prepend(path, uint32_t(pathLength))) ||
        !m_request->Prepend(method, uint32_t(std::strlen(method))))
        return SetError(101);
    m_request->SetWrapped();
    return 0;
}

// Ends the transaction: code 0 completes the request, another value fails it with that code. The
// pointer is copied and the state reset first, so this object no longer refers to the request if
// completing or failing it leads to its release. Callers must not use m_request afterwards.
void CTransactionHTTP::Finish(uint32_t failCode)
{
    CRequestObject* r = m_request;
    Reset();
    if (r == nullptr)
        return;
    if (failCode == 0)
        r->Complete();
    else
        r->Fail(failCode);
}

bool CTransactionHTTP::AppendBody(const uint8_t* bytes, uint32_t count)
{
    if (count == 0)
        return true;
    // The sum is taken in 64 bits so that it cannot wrap past the limit check.
    if (uint64_t(m_request->Length()) + count > Process().responseLimit)
        return false;
    return m_request->Append(bytes, count);
}

// Reads the status line and the two fields that decide how the body is delimited. It works on the
// terminated text in m_header, so ProcessResponseData has to cut the body off first. False makes
// the caller fail the request with code 6.
bool CTransactionHTTP::ParseHeader()
{
    char protocol[257] = {}, reason[257] = {};
    int status = 0;
    // The widths of 256 leave room for the terminator in the 257-byte arrays. Two converted items
    // are enough, because a reply such as "HTTP/1.1 200" may carry no reason text.
    if (std::sscanf(m_header, "%256s %d %256[ a-zA-Z0-9]", protocol, &status, reason) < 2) {
        VastaLog(1, GetName(), "Failed to retrieve status from response header");
        return false;
    }
    m_statusRead = 1;
    if (status != 200) {
        if (status < 400)
            VastaLog(1, GetName(), "Unknown HTTP Status %d %s", status, reason);
        else if (status < 500)
            VastaLog(1, GetName(), "Client Error HTTP %d %s", status, reason);
        else
            VastaLog(1, GetName(), "Server Error HTTP %d %s", status, reason);
        return false;
    }
    const char* line = std::strstr(m_header, "\r\n");
    // Walks from one line break to the next, starting after the status line. The caller has
    // replaced the final line feed with a terminator, so the text ends in "\r\n\r": the last piece
    // is a lone "\r", has no colon and ends the loop.
    while (line != nullptr) {
        line += 2;
        const char* end = std::strstr(line, "\r\n");
        size_t len = end != nullptr ? size_t(end - line) : std::strlen(line);
        char text[1024];
        // Lines longer than 1023 characters are cut in this local copy; the walk itself uses the
        // full line.
        size_t copy = len < sizeof text - 1 ? len : sizeof text - 1;
        std::memcpy(text, line, copy);
        text[copy] = '\0';
        // A header field is "name: value": the name is matched whatever its case, the value may
        // follow the colon with or without blanks.
        const char* colon = std::strchr(text, ':');
        if (colon != nullptr) {
            const size_t nameLength = size_t(colon - text);
            const char* value = colon + 1;
            while (*value == ' ' || *value == '\t')
                ++value;
            if (HeaderNameIs(text, nameLength, "Content-Length")) {
                uint64_t length = 0;
                if (!ParseContentLength(value, Process().responseLimit, &length)) {
                    VastaLog(1, GetName(), "Failed to retrieve Expected Content Length from response header");
                    return false;
                }
                m_expectedLength = uint32_t(length);
            } else if (HeaderNameIs(text, nameLength, "Transfer-Encoding") && ContainsWordIgnoringCase(value, "chunked")) {
                m_chunked = 1;
                VastaLog(4, GetName(), "Response is chunked.");
            }
        }
        line = end;
    }
    return true;
}

// Takes the bytes of one receive and keeps its position between calls, so header, size lines and
// chunks may be split anywhere. True means the transaction is over, whether completed, failed or
// dropped, and the request must not be touched through it any more; false means more data is
// needed.
bool CTransactionHTTP::ProcessResponseData(const uint8_t* bytes, uint32_t count)
{
    if (m_request == nullptr || m_request->Status() != RequestStatus::kReceiving) {
        VastaLog(1, GetName(), "Trying to process response, but request is not in the proper state.");
        Reset();
        return true;
    }
    // An empty receive is the peer closing the connection. The request can then complete only if
    // the header was read, the body is not chunked and its length is exactly the announced one.
    if (count == 0) {
        if (m_headerComplete && !m_chunked && m_expectedLength == m_request->Length()) {
            Finish(0);
        } else {
            VastaLog(1, GetName(), "Expected Content Length(%d) does not match Actual Content Length(%d)",
                     int(m_expectedLength), int(m_request->Length()));
            Finish(6);
        }
        return true;
    }
    uint32_t used = 0;
    if (!m_headerComplete) {
        // Bounded: a header that never ends fails once it passes the response limit.
        if (uint64_t(m_headerLength) + count + 1 > Process().responseLimit) {
            Finish(6);
            return true;
        }
        if (m_headerLength + count + 1 > m_headerCapacity) {
            // Capacity doubles from at least 1024 until header, new bytes and terminator fit: with
            // 1000 bytes held and 1500 arriving, 2501 are needed and 4096 are allocated.
            uint32_t cap = m_headerCapacity < 1024 ? 1024 : m_headerCapacity;
            while (cap < m_headerLength + count + 1)
                cap *= 2;
            char* h = static_cast<char*>(VastaAlloc(cap));
            if (h == nullptr) {
                Finish(6);
                return true;
            }
            if (m_headerLength > 0)
                std::memcpy(h, m_header, m_headerLength);
            VastaFree(m_header);
            m_header = h;
            m_headerCapacity = cap;
        }
        uint32_t before = m_headerLength;
        std::memcpy(m_header + m_headerLength, bytes, count);
        m_headerLength += count;
        m_header[m_headerLength] = '\0';
        // The blank line may straddle two receives, so the search starts three bytes back. If 100
        // bytes were held and ended in "\r\n\r", the scan starts at 97 and a single new "\n"
        // completes the match.
        uint32_t scanFrom = before >= 3 ? before - 3 : 0;
        uint32_t endAt = 0;
        for (uint32_t i = scanFrom; i + 4 <= m_headerLength; ++i)
            if (std::memcmp(m_header + i, "\r\n\r\n", 4) == 0) {
                endAt = i + 4;
                break;
            }
        if (endAt == 0)
            return false;
        // The end of the header within the current bytes, not within m_header. With 100 bytes held
        // before and the header ending at 140, the first 40 new bytes are header and the body
        // begins at bytes + 40. The scan start guarantees that endAt is greater than before.
        used = endAt - before;
        m_header[endAt - 1] = '\0';
        m_headerComplete = 1;
        if (!ParseHeader()) {
            Finish(6);
            return true;
        }
    }
    const uint8_t* p = bytes + used;
    uint32_t left = count - used;
    if (!m_chunked) {
        // The request's buffer was emptied when the reply began, so its length is the body
        // received so far. More bytes than announced fail the request. Without a Content-Length
        // the expected length stays 0, so just an empty body completes.
        if (!AppendBody(p, left) || m_request->Length() > m_expectedLength) {
            Finish(6);
            return true;
        }
        if (m_request->Length() == m_expectedLength) {
            Finish(0);
            return true;
        }
        return false;
    }
    // Each pass below uses up at least one byte, so left alone ends the loop; guard is a second
    // bound on the number of passes.
    uint32_t guard = left + 2;
    while (left > 0 && guard-- > 0) {
        if (m_inChunk) {
            // The chunk may go on past this receive: with a chunk of 500 bytes, 200 already stored
            // and 100 left here, 100 are taken and m_inChunk stays set for the next call.
            uint32_t take = m_chunkSize - m_chunkReceived;
            if (take > left)
                take = left;
            if (!AppendBody(p, take)) {
                Finish(6);
                return true;
            }
            p += take;
            left -= take;
            m_chunkReceived += take;
            if (m_chunkReceived == m_chunkSize) {
                m_inChunk = 0;
                // The two bytes after the chunk data are its line break. They are counted off one
                // at a time because they too may arrive in separate receives.
                m_skipCrLf = 2;
            }
            continue;
        }
        if (m_skipCrLf > 0) {
            ++p;
            --left;
            --m_skipCrLf;
            continue;
        }
        // A size line, possibly split over several receives.
        uint8_t c = *p++;
        --left;
        if (c != '\n') {
            // One place is held back for the terminator written once the line is complete.
            if (m_sizeLineLength + 1 >= sizeof m_sizeLine) {
                VastaLog(1, GetName(), "Could not get chunk length.");
                Finish(6);
                return true;
            }
            m_sizeLine[m_sizeLineLength++] = char(c);
            continue;
        }
        m_sizeLine[m_sizeLineLength] = '\0';
        m_sizeLineLength = 0;
        unsigned long size = 0;
        // The size is hexadecimal and conversion stops at the first other character, so the "\r"
        // still in the buffer does no harm: "1a\r" gives 26.
        if (std::sscanf(m_sizeLine, "%lx", &size) != 1) {
            VastaLog(1, GetName(), "Could not get chunk length.");
            Finish(6);
            return true;
        }
        if (uint64_t(m_expectedLength) + size > Process().responseLimit) {
            Finish(6);
            return true;
        }
        // For a chunked reply the expected length is the running sum of the chunk sizes, which
        // lets the limit be checked before the chunk's data arrives.
        m_expectedLength += uint32_t(size);
        if (size == 0) {
            Finish(0);
            return true;
        }
        m_chunkSize = uint32_t(size);
        m_chunkReceived = 0;
        m_inChunk = 1;
    }
    return false;
}

// ---- network manager ----

CNetworkManager::CNetworkManager() : CRequestBuilder("CNetworkManager") {}

CNetworkManager::~CNetworkManager()
{
    m_socket.Close();
    VastaFree(m_receiveBuffer);
}

CNetworkManager* CNetworkManager::Instance() { return gNetwork; }

// Creates the single manager; returns 0 on success and 101 on failure, including when one already
// exists. gNetwork is set before the lookup starts because the failure path goes through Cleanup,
// which works on gNetwork.
uint32_t CNetworkManager::Initialize(const VastaNetworkInit& init)
{
    if (gNetwork != nullptr) {
        VastaLog(1, "CNetworkManager", "NetworkManager was already initialized");
        return 101;
    }
    CNetworkManager* m = VastaNew<CNetworkManager>();
    if (m == nullptr || m->GetState() == 0) {
        VastaDelete(m);
        VastaLog(1, "CNetworkManager", "NetworkManager intialization failed");
        return 101;
    }
    m->m_flags = init.flags;
    // Flag 0x20 wins over 0x40. The size serves for the receive buffer, for both socket buffers
    // and as the ceiling of a single send or receive.
    m->m_bufferSize = (init.flags & 0x20) ? 16384u : (init.flags & 0x40) ? 4096u : 8192u;
    // A lock left from an earlier call that failed further down is used again. It must exist
    // before the lookup thread starts, since that thread enters it without a null check.
    if (gServerLock == nullptr)
        gServerLock = VastaNew<CVastaCriticalSection>("ServerAddressArray");
    m->m_receiveBuffer = static_cast<uint8_t*>(VastaAlloc(m->m_bufferSize));
    if (gServerLock == nullptr || m->m_receiveBuffer == nullptr) {
        VastaDelete(m);
        VastaLog(1, "CNetworkManager", "NetworkManager intialization failed");
        return 101;
    }
    ++gServerLockRefs;
    gNetwork = m;
    if (init.hosts != nullptr && init.hostCount > 0 && !m->StartNameLookup(init.hosts, init.hostCount)) {
        Cleanup();
        VastaLog(1, "CNetworkManager", "NetworkManager intialization failed");
        return 101;
    }
    return 0;
}

void CNetworkManager::Cleanup()
{
    CNetworkManager* m = gNetwork;
    if (m == nullptr)
        return;
    // The lookup thread owns its pairs; it is told to stop and its object is dropped without
    // waiting beyond the short stop.
    m->StopNameLookup();
    if (m->m_lookupThread != nullptr) {
        // This join has no time limit. The thread uses the manager and gServerLock until its last
        // statements, so both must outlive it; the kill flag is read between names, so a
        // getaddrinfo call already running is waited out.
        m->m_lookupThread->Wait(host::kInfinite);
        VastaDelete(m->m_lookupThread);
        m->m_lookupThread = nullptr;
    }
    gNetwork = nullptr;
    VastaDelete(m);
    if (--gServerLockRefs <= 0) {
        gServerLockRefs = 0;
        VastaDelete(gServerLock);
        gServerLock = nullptr;
        for (ServerEntry& e : gServers)
            e = ServerEntry{};
    }
}

// Takes no lock itself; LookupThread calls it with gServerLock already held. A host name of fewer
// than two characters leaves the stored name as it was while the address still changes.
void CNetworkManager::SetServerAddress(uint32_t index, uint32_t address, const char* hostName)
{
    if (index >= ServerIndex::kCount)
        return;
    gServers[index].address = address;
    if (hostName != nullptr && std::strlen(hostName) > 1)
        std::snprintf(gServers[index].host, sizeof gServers[index].host, "%s", hostName);
}

void CNetworkManager::SetServerPort(uint32_t index, uint16_t port)
{
    if (index >= ServerIndex::kCount || gServerLock == nullptr)
        return;
    gServerLock->Enter("SetServerPort");
    gServers[index].port = port;
    gServerLock->Leave("SetServerPort");
}

// Returns the address, 0 when there is none or the index is out of range, or -1 for "ask again
// later". The 64-bit result keeps -1 apart from the address 255.255.255.255. TryEnter is used so
// that a tick does not block on the lookup thread, and while a lookup runs the answer is -1 even
// for names already resolved.
int64_t CNetworkManager::ServerAddress(uint32_t index)
{
    if (index >= ServerIndex::kCount)
        return 0;
    if (LookupPending() || gServerLock == nullptr || !gServerLock->TryEnter("GetServerAddress")) {
        VastaLog(4, GetName(), "Cannot get Server Address because DNS is still Pending");
        return -1;
    }
    uint32_t a = gServers[index].address;
    gServerLock->Leave("GetServerAddress");
    return a;
}

// 0xffff stands for "lock busy, ask again later", which Connect answers by waiting for another
// tick.
uint16_t CNetworkManager::ServerPort(uint32_t index)
{
    if (index >= ServerIndex::kCount)
        return 0;
    if (gServerLock == nullptr || !gServerLock->TryEnter("GetServerPort"))
        return 0xffff;
    uint16_t p = gServers[index].port;
    gServerLock->Leave("GetServerPort");
    return p;
}

// The output is terminated in each case and empty on failure, so a caller may use it without
// looking at the result.
bool CNetworkManager::ServerHost(uint32_t index, char (&out)[260])
{
    out[0] = '\0';
    if (index >= ServerIndex::kCount || gServerLock == nullptr || !gServerLock->TryEnter("GetServerHost"))
        return false;
    std::snprintf(out, sizeof out, "%s", gServers[index].host);
    gServerLock->Leave("GetServerHost");
    if (out[0] == '\0') {
        VastaLog(2, GetName(), "No Server host name found");
        return false;
    }
    return true;
}

// Body of the lookup thread. It owns the job, the pair array and the name copies and frees them on
// its way out, also for names skipped after a kill signal.
uint32_t CNetworkManager::LookupThread(void* argument)
{
    Lookup* job = static_cast<Lookup*>(argument);
    CNetworkManager* m = job->manager;
    for (uint32_t i = 0; i < job->count; ++i) {
        if (m->m_lookupKill.load() != 0) {
            VastaLog(3, "VastaDNS", "Received kill signal.");
            break;
        }
        const CAddressIndexPair& pair = job->pairs[i];
        addrinfo* result = nullptr;
        uint32_t address = 0;
        if (pair.host != nullptr && ::getaddrinfo(pair.host, nullptr, nullptr, &result) == 0) {
            // The socket code handles IPv4 alone, so the first AF_INET result is taken and the
            // others are ignored.
            for (addrinfo* a = result; a != nullptr; a = a->ai_next)
                if (a->ai_family == AF_INET && a->ai_addr != nullptr) {
                    address = ntohl(reinterpret_cast<sockaddr_in*>(a->ai_addr)->sin_addr.s_addr);
                    break;
                }
            ::freeaddrinfo(result);
        }
        // Held just for the table update, not during getaddrinfo, which can take seconds.
        gServerLock->Enter("VastaDNS");
        if (address != 0) {
            m->SetServerAddress(pair.index, address, pair.host);
            VastaLog(3, "VastaDNS", "Successfully resolved %s", pair.host);
        } else {
            if (pair.index < ServerIndex::kCount) {
                // A failed lookup clears what an earlier one stored, so Connect sees address 0 and
                // fails the request rather than going to a stale server.
                gServers[pair.index].address = 0;
                gServers[pair.index].host[0] = '\0';
            }
            VastaLog(1, "VastaDNS", "Could not resolve %s", pair.host != nullptr ? pair.host : "");
        }
        gServerLock->Leave("VastaDNS");
    }
    VastaLog(3, "VastaDNS", "Cleaning up.");
    for (uint32_t i = 0; i < job->count; ++i)
        VastaFree(job->pairs[i].host);
    VastaFree(job->pairs);
    VastaFree(job);
    VastaLog(3, "VastaDNS", "Exiting");
    // Comes last because Tick and StartNameLookup take a cleared flag as leave to join and delete
    // the thread object, and ServerAddress as leave to read the table.
    m->m_lookupPending.store(0);
    return 0;
}

// Starts resolving the names in the background and returns without waiting. False means that a
// lookup is still running, that there is nothing to resolve, or that memory or the thread could
// not be had. The names are copied, so the caller's array may go away after the call.
bool CNetworkManager::StartNameLookup(const CAddressIndexPair* pairs, uint32_t count)
{
    // A finished lookup's thread object goes now rather than at the next tick.
    if (m_lookupThread != nullptr && !LookupPending()) {
        m_lookupThread->Wait(host::kInfinite);
        VastaDelete(m_lookupThread);
        m_lookupThread = nullptr;
    }
    if (m_lookupThread != nullptr || pairs == nullptr || count == 0)
        return false;
    Lookup* job = static_cast<Lookup*>(VastaAlloc(sizeof(Lookup)));
    CAddressIndexPair* copy = static_cast<CAddressIndexPair*>(VastaAlloc(sizeof(CAddressIndexPair) * count));
    m_lookupThread = VastaNew<CVastaThread>();
    if (job == nullptr || copy == nullptr || m_lookupThread == nullptr) {
        VastaFree(job);
        VastaFree(copy);
        VastaDelete(m_lookupThread);
        m_lookupThread = nullptr;
        return false;
    }
    for (uint32_t i = 0; i < count; ++i) {
        copy[i].index = pairs[i].index;
        // 259 characters plus the terminator fill the host field of ServerEntry. A null copy is
        // allowed: the thread counts it as a failed lookup.
        copy[i].host = VastaStrDup(pairs[i].host, 259);
    }
    job->manager = this;
    job->pairs = copy;
    job->count = count;
    m_lookupKill.store(0);
    // Must be set before Start. A quick thread could otherwise clear the flag first, and setting
    // it afterwards would leave the lookup pending forever.
    m_lookupPending.store(1);
    // The thread did not run, so the job it would have freed is freed here.
    if (!m_lookupThread->Start(LookupThread, job)) {
        m_lookupPending.store(0);
        for (uint32_t i = 0; i < count; ++i)
            VastaFree(copy[i].host);
        VastaFree(copy);
        VastaFree(job);
        VastaDelete(m_lookupThread);
        m_lookupThread = nullptr;
        return false;
    }
    return true;
}

// Asks the thread to stop and waits briefly. The thread may still be running on return, so freeing
// what it uses takes the join that Cleanup does.
void CNetworkManager::StopNameLookup()
{
    if (!LookupPending())
        return;
    VastaLog(3, GetName(), "Sending kill signal to DNS thread.");
    m_lookupKill.store(1);
    // Up to 30 ms, counted in sleeps as well as on the client's clock: a clock that does not move
    // while nothing is simulated (a run of fixed frames) cannot hold the wait forever.
    uint64_t start = VastaTickMs();
    for (int slept = 0; LookupPending() && slept < 30 && VastaTickMs() - start < 30; ++slept)
        host::SleepMs(1);
    if (LookupPending())
        VastaLog(2, GetName(), "DNS thread long than %llu", static_cast<unsigned long long>(VastaTickMs() - start));
}

// Clears the pointers held here to the request, since it may be released afterwards. A request
// that is not the current one leaves the connection alone.
void CNetworkManager::OnRequestCancelled(CRequestObject* request)
{
    if (request == nullptr)
        return;
    if (request == m_heartbeatPending)
        m_heartbeatPending = nullptr;
    if (request == m_statisticsPending)
        m_statisticsPending = nullptr;
    if (m_transaction.Request() == request)
        m_transaction.Reset();
    if (request != m_current)
        return;
    m_current = nullptr;
    m_bytesSent = 0;
    // Part of the cancelled request may be on the wire, or its reply on the way. Closing the
    // connection keeps those bytes from being read as the reply to the next request.
    if (request->Status() == RequestStatus::kCancelled)
        Disconnect();
}

// Cancels the request in progress, except for impression updates and session closes, which are
// left to finish.
void CNetworkManager::DropCurrentRequest()
{
    if (m_current == nullptr || m_current->Type() == RequestType::kImpressionUpdate ||
        m_current->Type() == RequestType::kCloseSession)
        return;
    m_current->Cancel();
    VastaLog(3, GetName(), "Removed currently executing request.");
}

// Ends the life of a heartbeat or statistics request built in Tick. Clearing the pending pointer
// lets Tick build the next one; the release comes last because the request is not usable after it.
void CNetworkManager::OnRequestComplete(CRequestObject* request)
{
    if (request == m_heartbeatPending)
        m_heartbeatPending = nullptr;
    if (request == m_statisticsPending)
        m_statisticsPending = nullptr;
    ReleaseRequest(request);
}

void CNetworkManager::OnRequestFailed(CRequestObject* request, uint32_t)
{
    OnRequestComplete(request);
}

uint32_t CNetworkManager::Budget(bool send)
{
    if (m_state != 3 && m_state != 4) {
        SetError(807);
        return 0;
    }
    uint32_t b = BudgetFor(Elapsed(), send ? m_sendLimit : m_receiveLimit, m_bufferSize);
    VastaLog(5, GetName(), send ? "BW Send Limit: %d bytes" : "BW Receive Limit: %d bytes", int(b));
    return b;
}

// Turns the time since the last tick into a byte allowance; a limit of 0 means no throttling and
// gives one whole buffer. For example 50 ms at a limit of 100 gives 50 * 100 * 1024 / 1000 = 5120
// bytes. An elapsed time of 0 under a limit gives 0, and the step is skipped for that tick.
uint32_t CNetworkManager::BudgetFor(uint64_t elapsedMs, uint32_t limitKbps, uint32_t bufferSize)
{
    if (limitKbps == 0)
        return bufferSize;
    uint64_t b = elapsedMs * uint64_t(limitKbps) * 1024u / 1000u;
    return b > 0xFFFFFFFFu ? 0xFFFFFFFFu : uint32_t(b);
}

// Returns to state 0 even if the close fails. It does not rewind m_bytesSent: callers that keep
// the request for another try set it to 0 themselves, so that the new connection gets the request
// from its first byte.
void CNetworkManager::Disconnect()
{
    if (m_state == 0)
        return;
    VastaLog(3, GetName(), "Disconnecting from %u...", m_connectedAddress);
    if (!m_socket.Close()) {
        VastaLog(1, GetName(), "Failed to disconnected from %u", m_connectedAddress);
        SetError(800);
    }
    m_state = 0;
    m_connectedAddress = 0;
    m_connectedPort = 0;
}

// Begins a connection for m_current, which must not be null. When the address or port cannot be
// read yet, the state stays 0 and the next tick tries again.
void CNetworkManager::Connect()
{
    uint32_t index = m_current->ServerIndex();
    int64_t address = ServerAddress(index);
    if (address < 0) {
        m_waitingForAddress = true;
        return;
    }
    if (address == 0) {
        VastaLog(1, GetName(), "Server address is 0.0.0.0 for current request.");
        VastaLog(1, GetName(), "DNS must have failed for current request or we have not Located Services yet. "
                               "Cancelling it.");
        CRequestObject* r = m_current;
        // The manager and the transaction let go of the request before Fail, so neither still
        // points at it if failing leads to its release.
        m_current = nullptr;
        m_transaction.Reset();
        r->Fail(2);
        SetError(801);
        return;
    }
    uint16_t port = ServerPort(index);
    if (port == 0xffff) {
        m_waitingForAddress = true;
        return;
    }
    VastaLog(3, GetName(), "Connecting to %u on Port %d...", uint32_t(address), int(port));
    ++m_connects;
    if (m_socket.Connect(uint32_t(address), port, m_bufferSize, m_bufferSize)) {
        // State 1 means that the attempt is under way, not that the connection stands; Tick polls
        // Writable for that.
        m_state = 1;
        m_connectedAddress = uint32_t(address);
        m_connectedPort = port;
    } else {
        m_state = 1; // so that the disconnect below closes whatever was opened
        Disconnect();
        SetError(800);
    }
}

// Sends at most one piece of the request per tick and moves to state 4 once the last byte is out.
// A full socket buffer reports 0 bytes sent, so the same piece is offered again on the next tick.
void CNetworkManager::SendStep()
{
    m_current->SetStatus(RequestStatus::kSending);
    if (m_bytesSent >= m_current->Length()) {
        m_state = 4;
        return;
    }
    uint32_t budget = Budget(true);
    if (budget == 0)
        return;
    uint32_t left = m_current->Length() - m_bytesSent;
    uint32_t n = budget < left ? budget : left;
    // After a long tick the allowance can exceed the buffer size: 1000 ms at a limit of 100 allows
    // 102400 bytes, but no more than m_bufferSize go out in one step.
    if (n > m_bufferSize)
        n = m_bufferSize;
    uint32_t sent = 0;
    CVastaSocket::Io io = m_socket.Send(m_current->Data() + m_bytesSent, n, &sent);
    if (io == CVastaSocket::Io::kFatal) {
        VastaLog(1, GetName(), "Fatal network error while sending.  Will try to send again.");
        m_bytesSent = 0;
        Disconnect();
        return;
    }
    m_bytesSent += sent;
    if (m_bytesSent >= m_current->Length())
        m_state = 4;
}

// Reads at most one buffer per tick. The status kReceiving marks the point of no return: before it
// the request data is intact and can be sent again, after it the same buffer holds the reply.
void CNetworkManager::ReceiveStep()
{
    std::memset(m_receiveBuffer, 0, m_bufferSize);
    uint32_t budget = Budget(false);
    if (budget == 0)
        return;
    uint32_t want = budget < m_bufferSize ? budget : m_bufferSize;
    uint32_t n = 0;
    CVastaSocket::Io io = m_socket.Receive(m_receiveBuffer, want, &n);
    if (io == CVastaSocket::Io::kWouldBlock)
        return;
    if (io == CVastaSocket::Io::kFatal) {
        if (m_current->Status() == RequestStatus::kReceiving) {
            VastaLog(1, GetName(),
                     "Error while receiving.  Can not retry request since we don't have original request data.");
            CRequestObject* r = m_current;
            m_current = nullptr;
            m_transaction.Reset();
            m_bytesSent = 0;
            Disconnect();
            r->Fail(2);
            SetError(804);
        } else {
            VastaLog(1, GetName(),
                     "Error while receiving.  Still have original request data, will try resending the request..");
            m_bytesSent = 0;
            Disconnect();
        }
        return;
    }
    if (m_current->Status() != RequestStatus::kReceiving) {
        // The peer closed without answering, as can happen with a connection kept open between
        // requests. The request is still whole, so it goes out again on a new connection.
        if (n == 0) {
            m_bytesSent = 0;
            Disconnect();
            SetError(804);
            return;
        }
        m_current->SetStatus(RequestStatus::kReceiving);
        // The status is read back because the request may not have accepted the change; its data
        // must not be thrown away in that case, and the request fails instead.
        if (m_current->Status() != RequestStatus::kReceiving) {
            CRequestObject* r = m_current;
            m_current = nullptr;
            m_transaction.Reset();
            Disconnect();
            r->Fail(2);
            return;
        }
        // Drops the sent data so that the body is collected from length 0; the length checks in
        // ProcessResponseData rely on this.
        m_current->ResetDataBuffer();
    }
    bool done = m_transaction.ProcessResponseData(m_receiveBuffer, n);
    if (done) {
        m_current = nullptr;
        m_bytesSent = 0;
        // State 2 keeps the connection for the next request. Finishing the request may already
        // have led to a disconnect, and then state 0 must stand.
        if (m_state != 0)
            m_state = 2;
    }
    if (n == 0)
        Disconnect();
}

// One step of the whole machine: update the clock, queue periodic requests, join a finished
// lookup, choose the current request, then advance the connection. It has to be called regularly,
// since timeouts, throttling and progress all depend on it. Returns the last error set during this
// step, or 0.
uint32_t CNetworkManager::Tick()
{
    uint64_t now = VastaTickMs();
    // Both times are equal on the first call, so the timers do not count the time before it.
    if (m_firstTick) {
        m_previousTick = m_currentTick = now;
        m_firstTick = false;
    } else {
        m_previousTick = m_currentTick;
        m_currentTick = now;
    }
    ClearError();
    uint64_t elapsed = Elapsed();
    if (Process().sessionId != 0) {
        if (m_heartbeatPeriod > 0) {
            m_heartbeatTime += elapsed;
            // The timer is not cleared here but when a request is sent, see below. The pending
            // pointer is therefore what prevents a second heartbeat while the first is queued, and
            // a failed build or submit is tried again on the next tick.
            if (m_heartbeatTime > m_heartbeatPeriod && m_heartbeatPending == nullptr) {
                VastaLog(3, GetName(), "Heartbeat wait timer has expired.");
                CRequestHeartbeat* h = nullptr;
                if (CRequestHeartbeat::Build(&h, this) == 0) {
                    if (h->Submit() == 0)
                        m_heartbeatPending = h;
                    else
                        ReleaseRequest(h);
                }
            }
        }
        if (m_statisticsPeriod > 0) {
            m_statisticsTime += elapsed;
            if (m_statisticsTime > m_statisticsPeriod && m_statisticsPending == nullptr) {
                uint16_t removed = 0, loaded = 0, failed = 0;
                if (Process().cacheReport != nullptr && Process().cacheReport(&removed, &loaded, &failed)) {
                    VastaLog(3, GetName(), "Statistic Report wait timer has expired.");
                    CRequestStatistics* s = nullptr;
                    if (CRequestStatistics::Build(&s, this, removed, loaded, failed) == 0) {
                        if (s->Submit() == 0)
                            m_statisticsPending = s;
                        else
                            ReleaseRequest(s);
                    }
                }
                // Cleared whether or not a report was built and submitted, so a failure waits a
                // whole further period, unlike the heartbeat.
                m_statisticsTime = 0;
                if (Process().cacheReportDone != nullptr)
                    Process().cacheReportDone();
                VastaLog(4, GetName(), "Reset Statistic Report wait timer.");
            }
        }
    }
    if (m_lookupThread != nullptr && !LookupPending()) {
        m_lookupThread->Wait(host::kInfinite); // it has finished its work; this only joins it
        VastaDelete(m_lookupThread);
        m_lookupThread = nullptr;
    }
    // A request can also have been finished or cancelled from outside between ticks. The send
    // position and the parser start afresh with its successor, which may be null.
    if (m_current == nullptr || (m_current->Status() & RequestStatus::kFinishedMask) != 0) {
        CRequestManager* rm = CRequestManager::Instance();
        m_current = rm != nullptr ? rm->GetNextRequest() : nullptr;
        m_bytesSent = 0;
        m_transaction.Reset();
        m_transaction.SetRequest(m_current);
    }
    m_waitingForAddress = false;
    // States: 0 not connected, 1 connecting, 2 connected without a request in progress, 3 sending,
    // 4 waiting for or reading the reply.
    switch (m_state) {
    case 0:
        // Signed, because the subtraction may overshoot: 40 ms left and 50 ms elapsed give -10,
        // which counts as due.
        m_backOff -= int64_t(elapsed);
        if (m_current != nullptr && m_backOff <= 0) {
            m_backOff = 0;
            Connect();
            m_connectingTime = 0;
        }
        break;
    case 1:
        m_connectingTime += elapsed;
        if (m_socket.Writable()) {
            m_state = 3;
        } else if (m_connectingTime > 30000) {
            VastaLog(1, GetName(), "Connection attempt has exceeded timeout of %d ms", 30000);
            Disconnect();
            std::srand(unsigned(m_currentTick));
            // A random wait of 0 to 29999 ms keeps clients that lost the server together from
            // returning together.
            m_backOff = std::rand() % 30000;
            VastaLog(2, GetName(), "Waiting %d ms before next connection attempt", int(m_backOff));
        }
        break;
    case 2:
        if (m_current != nullptr) {
            int64_t a = ServerAddress(m_current->ServerIndex());
            // The address cannot be read right now; this leaves the switch with the connection
            // kept, and the comparison is made again next tick.
            if (a < 0)
                break;
            // The open connection is reused only for the same address and port. Otherwise it is
            // closed, and the request connects from state 0 on a later tick.
            if (uint32_t(a) == m_connectedAddress && ServerPort(m_current->ServerIndex()) == m_connectedPort) {
                m_state = 3;
            } else {
                VastaLog(3, GetName(), "New request uses a different server.  Need to disconnect from current server.");
                Disconnect();
            }
        } else {
            m_idleTime += elapsed;
            if (m_idleTime > 120000) {
                VastaLog(3, GetName(), "Idle timeout of %d ms has been exceeded.  Disconnecting...", 120000);
                Disconnect();
            }
        }
        break;
    default: break;
    }
    // Tested after the switch, so a connection that has just become ready sends in the same tick.
    // The reply is first looked for in the tick after the last byte went out.
    if (m_state == 3 && m_current != nullptr) {
        m_idleTime = 0;
        char hostName[260];
        ServerHost(m_current->ServerIndex(), hostName);
        if (m_transaction.WrapRequest(hostName, m_connectedPort) != 0) {
            CRequestObject* r = m_current;
            m_current = nullptr;
            m_transaction.Reset();
            r->Fail(6);
        } else {
            uint32_t type = m_current->Type();
            SendStep();
            // Other requests already show the server that the client is alive, so sending one puts
            // off the next heartbeat by a full period. Binary downloads and service location do
            // not count.
            if (type != RequestType::kDownloadBinary && type != RequestType::kLocateService) {
                m_heartbeatTime = 0;
                VastaLog(5, GetName(), "Resetting Heartbeat wait timer since current request is a Hearbeat "
                                       "Invalidator...");
            }
        }
    } else if (m_state == 4 && m_current != nullptr) {
        m_idleTime = 0;
        ReceiveStep();
    }
    return GetLastError();
}

} // namespace VastaAdClient3
