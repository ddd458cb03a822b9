// The SSL 3.0 client's record and handshake reader on arbitrary server bytes, over a loopback
// connection: it never reads out of bounds and always ends (failed, closed or waiting for more),
// never spinning.
// fuzz least_cov: 570
#include <cstring>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include "packages/net/NetSocket.h"
#include "packages/net/NetUtil.h"
#include "packages/net/ProtoSsl.h"

namespace {
int gListen = -1;
uint16_t gPort = 0;

bool Setup()
{
    NetSocketStartup(0);
    gListen = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    bind(gListen, reinterpret_cast<sockaddr*>(&a), sizeof(a));
    listen(gListen, 4);
    socklen_t len = sizeof(a);
    getsockname(gListen, reinterpret_cast<sockaddr*>(&a), &len);
    gPort = ntohs(a.sin_port);
    return true;
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static bool ready = Setup();
    (void)ready;
    ProtoSslRef* ref = ProtoSslCreate();
    ProtoSslConnect(ref, 1, "fuzz.test", 0x7F000001, gPort);
    int fd = -1;
    for (int k = 0; k < 2000 && fd < 0; ++k) {
        ProtoSslUpdate(ref);
        fd = accept4(gListen, nullptr, nullptr, SOCK_CLOEXEC);
        if (fd < 0)
            usleep(50);
    }
    if (fd >= 0) {
        send(fd, data, size, MSG_NOSIGNAL);
        shutdown(fd, SHUT_WR);
        uint8_t sink[4096];
        for (int k = 0; k < 200; ++k) {
            ProtoSslUpdate(ref);
            while (recv(fd, sink, sizeof(sink), MSG_DONTWAIT) > 0) {
            }
            char buf[256];
            ProtoSslRecv(ref, buf, sizeof(buf));
            const int state = ProtoSslStat(ref, NetSel("stte"), nullptr, 0);
            if (state > 4095)
                break;
            usleep(20);
        }
        close(fd);
    }
    ProtoSslDestroy(ref);
    NetSocketIdle(nullptr);
    return 0;
}
