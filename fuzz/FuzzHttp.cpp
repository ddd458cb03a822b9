// The HTTP client's response reader (header, chunked and plain bodies) on arbitrary server bytes
// over a plain loopback connection that the server closes right after them: it never reads out of
// bounds, never copies more than the caller's buffer holds, never delivers more body than the
// answer's length, and always ends (done, failed, or waiting for more). The chunked seeds run past
// 8 kB.
// fuzz max_len: 16384
// fuzz least_cov: 570
#include <cstring>
#include <string>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include "packages/net/NetSocket.h"
#include "packages/net/NetUtil.h"
#include "packages/net/ProtoHttp.h"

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

// Closes the connections still waiting to be accepted (a redirect's new connection), so the next
// input is served on its own request's connection.
void DropPending()
{
    for (int fd; (fd = accept4(gListen, nullptr, nullptr, SOCK_CLOEXEC)) >= 0;)
        close(fd);
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static bool ready = Setup();
    (void)ready;
    ProtoHttpRef* ref = ProtoHttpCreate(4096);
    const std::string url = "http://127.0.0.1:" + std::to_string(gPort) + "/f";
    ProtoHttpGet(ref, url.c_str(), 0);
    int fd = -1;
    for (int k = 0; k < 2000 && fd < 0; ++k) {
        ProtoHttpUpdate(ref);
        fd = accept4(gListen, nullptr, nullptr, SOCK_CLOEXEC);
        if (fd < 0)
            usleep(50);
    }
    if (fd >= 0) {
        send(fd, data, size, MSG_NOSIGNAL);
        shutdown(fd, SHUT_WR);
        uint8_t sink[4096];
        char body[300];
        body[sizeof(body) - 1] = 0x5A;
        int pieces = 0; // body bytes taken by ProtoHttpRecv; ProtoHttpRecvAll counts its own
        for (int k = 0; k < 200; ++k) {
            ProtoHttpUpdate(ref);
            while (recv(fd, sink, sizeof(sink), MSG_DONTWAIT) > 0) {
            }
            char piece[64];
            const int n = ProtoHttpRecv(ref, piece, 1 + k % 8, int(sizeof(piece)));
            if (n > int(sizeof(piece)))
                __builtin_trap();
            if (n > 0)
                pieces += n;
            const int all = ProtoHttpRecvAll(ref, body, int(sizeof(body)) - 1);
            if (all > int(sizeof(body)) - 2 || body[sizeof(body) - 1] != 0x5A)
                __builtin_trap();
            // Once the body ended, 'body' is its length (the content length, the bytes up to the
            // close, or the raw bytes of a chunked body): never less than what was delivered.
            if (all > 0 && pieces + all > ProtoHttpStatus(ref, NetSel("body"), nullptr, 0))
                __builtin_trap();
            if (ProtoHttpStatus(ref, NetSel("done"), nullptr, 0) != 0)
                break;
            usleep(20);
        }
        close(fd);
    }
    ProtoHttpDestroy(ref);
    DropPending();
    NetSocketIdle(nullptr);
    return 0;
}
