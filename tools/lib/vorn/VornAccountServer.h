#pragma once
// Our own account service on loopback for the online-service client's tests and benchmarks: the
// framed key=value protocol (12-byte big-endian {kind, code, total} and a text body), scripted
// replies to the client's requests, packets pushed by the server, errors and silence. The framing
// core (FrameResponder) is transport-free, so a secure test server can run the same script.
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace vornserver {

constexpr uint32_t Kind(const char (&s)[5])
{
    return (uint32_t(uint8_t(s[0])) << 24) | (uint32_t(uint8_t(s[1])) << 16) | (uint32_t(uint8_t(s[2])) << 8) |
           uint32_t(uint8_t(s[3]));
}

struct Frame {
    uint32_t kind = 0;
    uint32_t code = 0;
    std::string body; // the text (a trailing terminator of the client's bodies removed)

    uint32_t Tid() const { return code & 0x00FFFFFFu; }
    // The value of a field (the first "name=" at a line start), quotes and %-escapes undone; empty
    // when absent.
    std::string Field(const std::string& name) const;
    bool HasField(const std::string& name) const;
};

// The bytes of one frame: header and body (no terminator added).
std::string EncodeFrame(const Frame& frame);
// Takes every complete frame off the front of `buffer`; false when a header is malformed (a total
// below 12 or above `limit`).
bool DecodeFrames(std::string& buffer, std::vector<Frame>& out, uint32_t limit = 1u << 24);

// The reply to a request: code 0x80000000 | its tid, the same kind, the body given.
Frame ReplyTo(const Frame& request, const std::string& body);
// A packet the server starts: tid 0.
Frame Push(const char (&kind)[5], const std::string& body);

// What the script answers to one request.
struct Answer {
    std::vector<Frame> frames; // sent in order (none: silence)
    int delayMs = 0;           // wait before sending them
    bool close = false;        // close the connection after them
};
using Script = std::function<Answer(const Frame& request)>;

// The default script: Hello gets a reply with the server time, an activity time-out of 300 s and
// the lobby address; every other request gets an empty reply with its "TXN".
Answer DefaultAnswer(const Frame& request);

// Bytes in, bytes out: decodes the client's frames, records them and runs the script.
class FrameResponder {
public:
    explicit FrameResponder(Script script) : m_script(std::move(script)) {}
    // Consumes complete frames of `received`; the answers in order.
    std::vector<Answer> Feed(std::string& received);
    std::vector<Frame> Received();
    size_t ReceivedCount();

private:
    Script m_script;
    std::mutex m_lock;
    std::vector<Frame> m_received;
};

// A plain-TCP loopback server on its own thread, one client at a time.
class AccountServer {
public:
    explicit AccountServer(Script script = DefaultAnswer);
    ~AccountServer();
    AccountServer(const AccountServer&) = delete;
    AccountServer& operator=(const AccountServer&) = delete;

    uint16_t Port() const { return m_port; }
    // Sends a packet to the connected client (queued until one is connected).
    void Send(const Frame& frame);
    // Closes the current client connection.
    void CloseClient();
    std::vector<Frame> Received() { return m_responder.Received(); }
    // Waits (bounded by `timeoutMs` of real time) until `count` frames have arrived.
    bool WaitReceived(size_t count, int timeoutMs = 5000);
    int Connections() const { return m_connections.load(); }

private:
    void Run();

    FrameResponder m_responder;
    int m_listen = -1;
    uint16_t m_port = 0;
    std::thread m_thread;
    std::mutex m_lock;
    std::vector<std::string> m_outgoing;
    bool m_closeRequested = false;
    std::atomic<bool> m_stop{false};
    std::atomic<int> m_connections{0};
};

} // namespace vornserver
