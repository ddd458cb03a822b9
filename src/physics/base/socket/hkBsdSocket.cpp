/*
 * Implements the socket interface with one IPv4 TCP descriptor, where -1 stands for closed. A
 * socket is either connected with connectTo or set listening with startListening, after which
 * acceptPending hands out a new object for each connection it takes. Transfers report 0 both for
 * nothing moved and for a lost connection, and closing the descriptor in the second case is how
 * isOpen tells them apart.
 */
#include "physics/base/socket/hkBsdSocket.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "physics/base/string/hkTextString.h"
#include "physics/base/system/hkErrStream.h"
#include "physics/base/system/hkError.h"

namespace {
// Errors that leave the connection usable. EINTR is among them because an interrupted call says
// nothing about the peer.
bool wouldBlock(int e)
{
    return e == EAGAIN || e == EWOULDBLOCK || e == EINTR;
}
} // namespace

// A failed creation is not reported here. The handle stays -1 and isOpen gives false.
hkBsdSocket::hkBsdSocket(int handle) : m_handle(handle)
{
    if (m_handle == -1) {
        createTcpSocket();
    }
}

int hkBsdSocket::createTcpSocket()
{
    // The old descriptor would be lost once m_handle is overwritten.
    closeSocket();
    // SOCK_CLOEXEC keeps programs started through exec from inheriting the connection.
    m_handle = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, IPPROTO_TCP);
    return m_handle == -1 ? HK_FAILURE : HK_SUCCESS;
}

void hkBsdSocket::closeSocket()
{
    if (m_handle != -1) {
        ::close(m_handle);
        // Makes a second call harmless, such as the destructor's after an explicit close. By then
        // the system may have given the same number to another file.
        m_handle = -1;
    }
}

int hkBsdSocket::receive(char* buffer, int n)
{
    // A recv of zero bytes also returns 0, which below would be taken for the peer's orderly
    // close.
    if (m_handle == -1 || n <= 0) {
        return 0;
    }
    const ssize_t r = ::recv(m_handle, buffer, size_t(n), 0);
    if (r > 0) {
        return int(r);
    }
    if (r == 0 || !wouldBlock(errno)) {
        closeSocket();
    }
    return 0;
}

int hkBsdSocket::send(const char* buffer, int n)
{
    if (m_handle == -1 || n <= 0) {
        return 0;
    }
    ssize_t r;
    // After this loop errno is not EINTR, so an interruption alone can't close a blocking socket
    // below.
    do {
        r = ::send(m_handle, buffer, size_t(n), MSG_NOSIGNAL);
    } while (r < 0 && errno == EINTR);
    if (r > 0) {
        return int(r);
    }
    // A blocking socket that would block has run out its send time-out: the peer stopped
    // reading, and what was sent of a packet cannot be taken back, so the connection ends.
    const int error = errno;
    // fcntl may change errno, so the send's error was saved first. Only a non-blocking socket with
    // a full send buffer stays open here.
    const int flags = ::fcntl(m_handle, F_GETFL, 0);
    if (r == 0 || !wouldBlock(error) || (flags >= 0 && !(flags & O_NONBLOCK))) {
        closeSocket();
    }
    return 0;
}

void hkBsdSocket::setSendTimeout(int milliseconds)
{
    if (m_handle == -1) {
        return;
    }
    timeval tv{};
    // 1500 ms becomes 1 s and 500000 µs. The option belongs to the current descriptor and has to
    // be set again after createTcpSocket.
    tv.tv_sec = milliseconds / 1000;
    tv.tv_usec = (milliseconds % 1000) * 1000;
    ::setsockopt(m_handle, SOL_SOCKET, SO_SNDTIMEO, &tv, sizeof(tv));
}

int hkBsdSocket::connectTo(const char* host, int port)
{
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_port = htons(uint16_t(port));
    if (!host) {
        return HK_FAILURE;
    }
    if (host[0] >= '0' && host[0] <= '9') {
        if (::inet_pton(AF_INET, host, &addr.sin_addr) != 1) {
            return HK_FAILURE;
        }
    } else {
        addrinfo hints{};
        // Limiting the lookup to IPv4 is what allows ai_addr to be read as a sockaddr_in. The
        // lookup itself can wait, even for a non-blocking socket.
        hints.ai_family = AF_INET;
        hints.ai_socktype = SOCK_STREAM;
        addrinfo* found = nullptr;
        if (::getaddrinfo(host, nullptr, &hints, &found) != 0 || !found) {
            return HK_FAILURE;
        }
        // Copied out before the result list is freed.
        addr.sin_addr = reinterpret_cast<const sockaddr_in*>(found->ai_addr)->sin_addr;
        ::freeaddrinfo(found);
    }
    // An existing descriptor is reused, so a mode chosen with setBlocking before the call applies
    // to the connect.
    if (m_handle == -1 && createTcpSocket() != HK_SUCCESS) {
        return HK_FAILURE;
    }
    if (::connect(m_handle, reinterpret_cast<const sockaddr*>(&addr), sizeof(addr)) == 0) {
        return HK_SUCCESS;
    }
    if (errno == EINPROGRESS || wouldBlock(errno)) {
        return HK_SUCCESS; // still connecting on a non-blocking socket
    }
    // The next connectTo then starts with a fresh descriptor, which is blocking again.
    closeSocket();
    return HK_FAILURE;
}

int hkBsdSocket::startListening(int port)
{
    // Starts from a new descriptor, since one that is already bound or connected could not be
    // bound again.
    if (createTcpSocket() != HK_SUCCESS) {
        return HK_FAILURE;
    }
    // Lets a restarted program bind its port while old connections on it are still in TIME_WAIT.
    // It has to be set before bind.
    int one = 1;
    ::setsockopt(m_handle, SOL_SOCKET, SO_REUSEADDR, &one, sizeof(one));
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_port = htons(uint16_t(port));
    const char* listenAddress = hkSocketListenAddress ? hkSocketListenAddress : "127.0.0.1";
    if (::inet_pton(AF_INET, listenAddress, &addr.sin_addr) != 1 ||
        ::bind(m_handle, reinterpret_cast<const sockaddr*>(&addr), sizeof(addr)) != 0 || ::listen(m_handle, 2) != 0) {
        closeSocket();
        return HK_FAILURE;
    }
    char hostName[256];
    if (::gethostname(hostName, sizeof(hostName)) != 0) {
        hostName[0] = 0;
    }
    // gethostname need not terminate a name that was cut to fit.
    hostName[sizeof(hostName) - 1] = 0;
    char buffer[512];
    {
        hkErrStream es(buffer, sizeof(buffer));
        es << "Listening on host[" << static_cast<const char*>(hostName) << "] port ";
        es.format("%i", port);
    }
    hkError::report(hkError::MESSAGE_REPORT, -1, buffer, __FILE__, __LINE__);
    return HK_SUCCESS;
}

hkSocket* hkBsdSocket::acceptPending()
{
    if (m_handle == -1) {
        return nullptr;
    }
    pollfd p{};
    p.fd = m_handle;
    p.events = POLLIN | POLLPRI;
    // The zero time-out makes poll return at once. Without this check accept4 would wait on a
    // blocking listening socket.
    if (::poll(&p, 1, 0) <= 0 || !(p.revents & POLLIN)) {
        return nullptr;
    }
    sockaddr_in peer{};
    socklen_t len = sizeof(peer);
    // The accepted descriptor starts out blocking on Linux, whatever the mode of the listening
    // one.
    const int handle = ::accept4(m_handle, reinterpret_cast<sockaddr*>(&peer), &len, SOCK_CLOEXEC);
    if (handle == -1) {
        return nullptr;
    }
    char dotted[INET_ADDRSTRLEN] = "";
    ::inet_ntop(AF_INET, &peer.sin_addr, dotted, sizeof(dotted));
    hkTextString text;
    text.format("Socket got connection from [%s:%d]\n", dotted, int(ntohs(peer.sin_port)));
    char buffer[512];
    {
        hkErrStream es(buffer, sizeof(buffer));
        es << text;
    }
    hkError::report(hkError::MESSAGE_REPORT, -1, buffer, __FILE__, __LINE__);
    // Turns off Nagle's algorithm, so small packets are sent without waiting for earlier ones to
    // be acknowledged.
    int one = 1;
    ::setsockopt(handle, IPPROTO_TCP, TCP_NODELAY, &one, sizeof(one));
    hkBsdSocket* s = hkCreateObject<hkBsdSocket>(handle);
    // No object took the descriptor over, so it has to be closed here.
    if (!s) {
        ::close(handle);
    }
    return s;
}

int hkBsdSocket::setBlocking(hkBool blocking)
{
    if (m_handle == -1) {
        return HK_FAILURE;
    }
    const int flags = ::fcntl(m_handle, F_GETFL, 0);
    if (flags < 0) {
        return HK_FAILURE;
    }
    // Changes only O_NONBLOCK and keeps the other status flags.
    const int want = blocking ? (flags & ~O_NONBLOCK) : (flags | O_NONBLOCK);
    return ::fcntl(m_handle, F_SETFL, want) == 0 ? HK_SUCCESS : HK_FAILURE;
}

// After startListening(0) this is the way to learn which port the system picked.
int hkBsdSocket::getLocalPort() const
{
    if (m_handle == -1) {
        return -1;
    }
    sockaddr_in addr{};
    socklen_t len = sizeof(addr);
    if (::getsockname(m_handle, reinterpret_cast<sockaddr*>(&addr), &len) != 0) {
        return -1;
    }
    return ntohs(addr.sin_port);
}
