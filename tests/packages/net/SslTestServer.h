#pragma once
// Our own SSL 3.0 server on loopback for the secure-connection tests: written apart from the
// client (its key schedule, MACs and Finished values are computed here with libcrypto's digests
// and RC4; its private-key work is libcrypto's), it serves a set number of connections on its own
// thread with blocking sockets and time-outs, echoes application data, and can misbehave on
// purpose. Plain mode echoes raw bytes.
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "NetTestKeys.h"

namespace nettest {

enum class SslFault {
    None,
    BadServerFinished,
    UnknownMessage,
    BadMacAfterHandshake,
    OversizedRecord,
    CloseNotifyAfterHandshake,
};

struct SslServerOptions {
    bool secure = true;
    std::vector<Bytes> chain; // certificates, first the server's
    std::shared_ptr<TestKey> key;
    uint16_t version = 0x0300;
    uint16_t suite = 0x0005;
    bool certificateRequest = false;
    SslFault fault = SslFault::None;
    int connections = 1;
    // Echo: every application-data record (or plain chunk) goes back as it came.
    bool echo = true;
    // Sent as application data right after the handshake (plain: right after accepting).
    Bytes greeting;
    // When set, answers instead of echoing: called with what arrived on the connection and was not
    // consumed yet; it erases what it answers and returns the pieces to send (written one by one,
    // a few milliseconds apart) and whether to close the connection after them (at once, or after
    // a wait in which nothing more is read).
    struct Reply {
        std::vector<Bytes> pieces;
        bool close = false;
        int closeDelayMs = 0; // with close: the wait between the last piece and the close
    };
    std::function<Reply(std::string& received)> respond;
};

class SslTestServer {
public:
    explicit SslTestServer(SslServerOptions options);
    ~SslTestServer();
    uint16_t Port() const { return mPort; }

    struct Session {
        Bytes clientRandom;
        Bytes preMaster;
        bool handshakeDone = false;
        bool sawNoCertificateAlert = false;
        uint16_t clientSuites[2] = {0, 0};
        size_t echoedBytes = 0;
        std::string error;
    };
    // Sessions served so far (a copy).
    std::vector<Session> Sessions();
    // Waits (bounded) until `count` sessions have ended.
    bool WaitSessions(int count);

private:
    void Run();
    void Serve(int fd, Session& session);
    // Runs the responder until it has nothing more to say; true when it closes the connection.
    bool Answer(std::string& pending, const std::function<void(const Bytes&)>& write);

    SslServerOptions mOptions;
    int mListen = -1;
    uint16_t mPort = 0;
    std::thread mThread;
    std::mutex mLock;
    std::vector<Session> mSessions;
    std::atomic<int> mEnded{0};
    std::atomic<bool> mStop{false};
};

} // namespace nettest
