#pragma once
// Our own advertising service on loopback for the ad client's tests: HTTP/1.1 with the binary
// "application/vasta" bodies (version 5, block id, u32 length, big-endian tagged fields, HMAC-SHA1
// signatures keyed by the session key that its RSA private key takes out of the open-session
// token), scripted answers, chunked bodies, error statuses, early closes, silence and trickled
// replies. One connection at a time; connections are kept alive between requests.
#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace adserver {

// An RSA key pair: the client's public key blob (u32 LE modulus count, modulus least significant
// byte first, u32 LE exponent count, exponent least significant byte first) and the private key.
struct KeyPair {
    std::vector<uint8_t> publicBlob;
    std::string privatePem;
};
KeyPair MakeKeyPair(int bits = 1024);
// The session key text the token holds; empty when it cannot be opened.
std::string OpenToken(const KeyPair& keys, const std::string& token);
// Writes / reads a key pair file (the public blob's length, the blob, then the PEM text).
bool WriteKeyPairFile(const std::string& path, const KeyPair& keys);
bool ReadKeyPairFile(const std::string& path, KeyPair* keys);

// A body under construction: fields appended in order.
class Body {
public:
    Body& U8(uint8_t tag, uint8_t v);
    Body& U16(uint8_t tag, uint16_t v);
    Body& U32(uint8_t tag, uint32_t v);
    Body& U64(uint8_t tag, uint64_t v);
    Body& Float(uint8_t tag, float v);
    Body& String(uint8_t tag, const std::string& v);
    Body& Blob(uint8_t tag, const std::string& v);
    Body& U32List(uint8_t tag, const std::vector<uint32_t>& v);
    // Tag, u32 length of the inner fields, the inner fields.
    Body& Sub(uint8_t tag, const Body& inner);
    // Raw bytes (for malformed bodies).
    Body& Raw(const std::string& bytes);
    const std::string& Bytes() const { return m_bytes; }
    // The whole message: version 5, block, length, fields, and with a key tag 30 and its HMAC.
    std::string Message(uint8_t block, const std::string* signKey) const;

private:
    std::string m_bytes;
};

// One decoded request field: its tag and its value bytes (a string's or blob's bytes without the
// count; a sub-block's inner bytes).
struct Field {
    uint8_t tag = 0;
    std::string value;
    uint64_t Number() const; // big-endian value of an integer field
};
// Decodes a request body: false when it is malformed. `signedPart` receives the bytes the
// signature covers and `signature` the 20 signature bytes when there is one.
bool DecodeRequest(const std::string& body, uint8_t* block, std::vector<Field>* fields, std::string* signedPart,
                   std::string* signature);
// Decodes the fields of a sub-block of a request (the 223 and 228 records).
bool DecodeFields(const std::string& bytes, std::vector<Field>* fields);
std::string Hmac(const std::string& key, const std::string& bytes);
std::string Sha1(const std::string& bytes);

struct HttpRequest {
    std::string method, path;
    std::map<std::string, std::string> headers;
    std::string body;
    // Decoded vasta body (not for a GET).
    uint8_t block = 0;
    std::vector<Field> fields;
    bool signatureValid = false;
    const Field* Find(uint8_t tag) const;
};

struct Reply {
    int status = 200;
    std::string reason = "OK";
    std::string body;
    std::vector<size_t> chunks; // non-empty: the body is sent chunked in pieces of these sizes
    bool silence = false;       // nothing is answered (the connection stays open)
    size_t closeAfter = SIZE_MAX; // the connection closes after this many bytes of the reply
    size_t trickleBytes = 0;      // >0: the reply goes out this many bytes at a time
    int trickleDelayMs = 0;
    bool omitLength = false;      // no Content-Length header (plain body)
    // Non-empty: the header lines sent in place of the server's own (each ending "\r\n"); the
    // body still goes out chunked when `chunks` is set.
    std::string headerLines;
    size_t stallAfter = SIZE_MAX; // after this many bytes of the reply nothing more is sent (open)
};

class AdServer;
using Script = std::function<Reply(AdServer& server, const HttpRequest& request)>;

// What the service answers by default: the locate response points every server at this server;
// open session opens the token and answers ids 7 and 9 with the zones set; enter zone answers the
// inventory set; downloads answer the media set by URL; every other signed request an empty
// signed answer.
Reply DefaultReply(AdServer& server, const HttpRequest& request);

struct Inventory {
    Body body; // the 37, 85, 221 and 227 fields of the enter-zone answer
};

class AdServer {
public:
    explicit AdServer(KeyPair keys, Script script = DefaultReply);
    ~AdServer();
    AdServer(const AdServer&) = delete;
    AdServer& operator=(const AdServer&) = delete;

    uint16_t Port() const { return m_port; }
    const KeyPair& Keys() const { return m_keys; }
    std::string SessionKey();
    void SetSessionKey(const std::string& key);
    std::vector<HttpRequest> Received();
    size_t ReceivedCount();
    size_t ConnectionCount() const { return m_connections.load(); }

    // Settings of the default answers.
    std::vector<std::string> zones{"RK3"};
    uint64_t serverTime = 1000000;
    uint16_t configFlags = 0;
    std::string inventoryFields; // Body bytes of the enter-zone answer; empty: no elements, no orders
    std::map<std::string, std::string> media; // URL path -> bytes

private:
    void Run();
    void Serve(int connection);
    bool SendReply(int connection, const Reply& reply);

    KeyPair m_keys;
    Script m_script;
    int m_listen = -1;
    uint16_t m_port = 0;
    std::atomic<bool> m_stop{false};
    std::atomic<size_t> m_connections{0};
    std::thread m_thread;
    std::mutex m_lock;
    std::vector<HttpRequest> m_received;
    std::string m_sessionKey;
};

// The city's zone as our service serves it to a run of the game: each of the zone's 13 ad surfaces
// an element showing the one asset of one order, a 128 x 64 one-level DXT1 DDS picture (orange
// above, dark blue below) downloaded from kDemoCreativePath.
inline constexpr const char* kDemoCreativePath = "/media/nightrun_ad.dds";
inline constexpr uint32_t kDemoCreativeAsset = 9001;
std::string DemoCreativePicture();
std::string DemoCityInventory(const std::string& media);
// Sets the server's inventory and media to the city's.
void ServeDemoCity(AdServer& server);

} // namespace adserver
