/*
 * Holds the replaceable socket hooks and the parts of a socket that do not depend on the platform.
 * The first socket constructed runs the start-up hook, and the stream adapters turn partial
 * receives and sends into whole transfers.
 */
#include "physics/base/socket/hkSocket.h"

#include "physics/base/socket/hkBsdSocket.h"

namespace {
// BSD sockets need no library start-up; sends never raise SIGPIPE (they pass MSG_NOSIGNAL).
void defaultSocketStartup() {}
void defaultSocketShutdown() {}
hkSocket* defaultSocketFactory()
{
    return hkCreateObject<hkBsdSocket>(-1);
}
} // namespace

// Initialised with constants, so the hooks are already valid for sockets constructed during static
// initialisation.
void (*socketStartupHook)() = defaultSocketStartup;
void (*socketShutdownHook)() = defaultSocketShutdown;
hkSocket* (*socketFactoryHook)() = defaultSocketFactory;
hkBool socketsStarted = 0;
const char* hkSocketListenAddress = "127.0.0.1";

hkSocket::hkSocket() : m_reader(this), m_writer(this)
{
    // With a null hook the flag stays 0, and a later socket tries again.
    if (!socketsStarted && socketStartupHook) {
        socketStartupHook();
        socketsStarted = 1;
    }
}

int hkSocket::selectEvents(void*, int, int)
{
    return HK_FAILURE;
}

int hkSocket::ReaderAdapter::read(void* buffer, int n)
{
    char* out = static_cast<char*>(buffer);
    int total = 0;
    // A request for 10 bytes may arrive as 6 and then 4. A result below n means a receive gave 0.
    while (total < n) {
        const int got = m_socket->receive(out + total, n - total);
        if (got <= 0) {
            break;
        }
        total += got;
    }
    return total;
}

int hkSocket::WriterAdapter::write(const void* buffer, int n)
{
    const char* in = static_cast<const char*>(buffer);
    int total = 0;
    while (total < n) {
        const int sent = m_socket->send(in + total, n - total);
        if (sent <= 0) {
            break;
        }
        total += sent;
    }
    return total;
}
