/*
 * Answers an advertising client's HTTP requests from one background thread on a loopback port and
 * keeps a copy of each parsed request for the owner to read. Serve cuts requests out of the byte
 * stream, decodes POST bodies into tagged fields, checks their HMAC and hands them to the script,
 * whose Reply goes out through SendReply. DefaultReply is a ready set of answers: block 203 brings
 * the session key, encrypted to the server's RSA key, and signs its reply with it. The session key
 * and the received requests are shared between threads under m_lock. The last part builds a demo
 * zone around one generated picture.
 */
#include "ads/AdLoopbackServer.h"

#include <openssl/bio.h>
#include <openssl/bn.h>
#include <openssl/core_names.h>
#include <openssl/evp.h>
#include <openssl/hmac.h>
#include <openssl/pem.h>
#include <openssl/rsa.h>

#include <arpa/inet.h>
#include <cstring>
#include <fstream>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace adserver {

// ---- keys ----

KeyPair MakeKeyPair(int bits)
{
    // Both members stay empty if no key can be generated, which is how callers recognise failure.
    KeyPair k;
    EVP_PKEY* key = EVP_RSA_gen(unsigned(bits));
    if (key == nullptr)
        return k;
    BIGNUM* n = nullptr;
    BIGNUM* e = nullptr;
    EVP_PKEY_get_bn_param(key, OSSL_PKEY_PARAM_RSA_N, &n);
    EVP_PKEY_get_bn_param(key, OSSL_PKEY_PARAM_RSA_E, &e);
    // The blob is little-endian throughout: a four-byte length and the modulus, then a four-byte
    // length and the exponent. For 1024 bits and the usual exponent 65537 that is 4 + 128 + 4 + 3
    // = 139 bytes.
    auto put32 = [&](uint32_t v) {
        for (int i = 0; i < 4; ++i)
            k.publicBlob.push_back(uint8_t(v >> (8 * i)));
    };
    int nb = BN_num_bytes(n), eb = BN_num_bytes(e);
    put32(uint32_t(nb));
    size_t at = k.publicBlob.size();
    k.publicBlob.resize(at + size_t(nb));
    BN_bn2lebinpad(n, k.publicBlob.data() + at, nb);
    put32(uint32_t(eb));
    at = k.publicBlob.size();
    k.publicBlob.resize(at + size_t(eb));
    BN_bn2lebinpad(e, k.publicBlob.data() + at, eb);
    BIO* bio = BIO_new(BIO_s_mem());
    PEM_write_bio_PrivateKey(bio, key, nullptr, nullptr, 0, nullptr, nullptr);
    char* data = nullptr;
    long len = BIO_get_mem_data(bio, &data);
    // The pointer leads into the BIO's own buffer, so the text has to be copied before BIO_free.
    k.privatePem.assign(data, size_t(len));
    BIO_free(bio);
    BN_free(n);
    BN_free(e);
    EVP_PKEY_free(key);
    return k;
}

// Decrypts a token with the private key, using OAEP padding. An unreadable PEM or a failed
// decryption gives an empty string, so the caller sees no separate error.
std::string OpenToken(const KeyPair& keys, const std::string& token)
{
    BIO* bio = BIO_new_mem_buf(keys.privatePem.data(), int(keys.privatePem.size()));
    EVP_PKEY* key = PEM_read_bio_PrivateKey(bio, nullptr, nullptr, nullptr);
    BIO_free(bio);
    std::string out;
    if (key == nullptr)
        return out;
    EVP_PKEY_CTX* ctx = EVP_PKEY_CTX_new(key, nullptr);
    size_t len = 0;
    if (ctx != nullptr && EVP_PKEY_decrypt_init(ctx) == 1 &&
        EVP_PKEY_CTX_set_rsa_padding(ctx, RSA_PKCS1_OAEP_PADDING) == 1 &&
        EVP_PKEY_decrypt(ctx, nullptr, &len, reinterpret_cast<const unsigned char*>(token.data()), token.size()) == 1) {
        // The first call, without an output buffer, reports only an upper bound. The second stores
        // the real plaintext length in len, and the string is cut down to it.
        out.resize(len);
        if (EVP_PKEY_decrypt(ctx, reinterpret_cast<unsigned char*>(out.data()), &len,
                             reinterpret_cast<const unsigned char*>(token.data()), token.size()) == 1)
            out.resize(len);
        else
            out.clear();
    }
    EVP_PKEY_CTX_free(ctx);
    EVP_PKEY_free(key);
    return out;
}

// File layout: the blob's length as four little-endian bytes, the blob, then the PEM text up to
// the end of the file. ReadKeyPairFile relies on the PEM being last, as it has no length of its
// own.
bool WriteKeyPairFile(const std::string& path, const KeyPair& keys)
{
    std::ofstream f(path, std::ios::binary);
    uint32_t n = uint32_t(keys.publicBlob.size());
    char len[4] = {char(n), char(n >> 8), char(n >> 16), char(n >> 24)};
    f.write(len, 4);
    f.write(reinterpret_cast<const char*>(keys.publicBlob.data()), std::streamsize(n));
    f.write(keys.privatePem.data(), std::streamsize(keys.privatePem.size()));
    return bool(f);
}

bool ReadKeyPairFile(const std::string& path, KeyPair* keys)
{
    std::ifstream f(path, std::ios::binary);
    std::string all((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
    if (all.size() < 4)
        return false;
    // Each char passes through uint8_t before it is widened; otherwise a byte of 0x80 or more
    // could be sign-extended and set all the higher bits.
    uint32_t n = uint32_t(uint8_t(all[0])) | uint32_t(uint8_t(all[1])) << 8 | uint32_t(uint8_t(all[2])) << 16 |
                 uint32_t(uint8_t(all[3])) << 24;
    if (all.size() < 4u + n)
        return false;
    keys->publicBlob.assign(all.begin() + 4, all.begin() + 4 + n);
    keys->privatePem = all.substr(4 + n);
    return true;
}

// HMAC-SHA1, whose result is 20 raw bytes and not hexadecimal text. Message and DecodeRequest both
// have this length built in, so another digest would mean changing all three together.
std::string Hmac(const std::string& key, const std::string& bytes)
{
    unsigned char out[20];
    unsigned int len = 20;
    HMAC(EVP_sha1(), key.data(), int(key.size()), reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size(),
         out, &len);
    return std::string(reinterpret_cast<char*>(out), 20);
}

std::string Sha1(const std::string& bytes)
{
    unsigned char out[EVP_MAX_MD_SIZE];
    unsigned int len = 0;
    EVP_Digest(bytes.data(), bytes.size(), out, &len, EVP_sha1(), nullptr);
    return std::string(reinterpret_cast<char*>(out), len);
}

// ---- bodies ----

namespace {
// Appends the low bytes of v, highest first: 0x1234 in two bytes gives 12 34. Higher bits that do
// not fit are dropped, so callers choose a width that holds the value.
void Be(std::string& s, uint64_t v, int bytes)
{
    for (int i = bytes - 1; i >= 0; --i)
        s.push_back(char(uint8_t(v >> (8 * i))));
}
} // namespace

Body& Body::U8(uint8_t tag, uint8_t v)
{
    m_bytes.push_back(char(tag));
    Be(m_bytes, v, 1);
    return *this;
}
Body& Body::U16(uint8_t tag, uint16_t v)
{
    m_bytes.push_back(char(tag));
    Be(m_bytes, v, 2);
    return *this;
}
Body& Body::U32(uint8_t tag, uint32_t v)
{
    m_bytes.push_back(char(tag));
    Be(m_bytes, v, 4);
    return *this;
}
Body& Body::U64(uint8_t tag, uint64_t v)
{
    m_bytes.push_back(char(tag));
    Be(m_bytes, v, 8);
    return *this;
}
// Sends the bit pattern of the float as a 32-bit number, so 1.0f travels as 3F 80 00 00. Going
// through memcpy avoids reading the float through a pointer of another type.
Body& Body::Float(uint8_t tag, float v)
{
    uint32_t bits;
    std::memcpy(&bits, &v, 4);
    return U32(tag, bits);
}
Body& Body::String(uint8_t tag, const std::string& v) { return Blob(tag, v); }
// The length prefix has two bytes, so v may hold at most 65535 bytes; larger content needs Sub,
// whose prefix has four.
Body& Body::Blob(uint8_t tag, const std::string& v)
{
    m_bytes.push_back(char(tag));
    Be(m_bytes, v.size(), 2);
    m_bytes += v;
    return *this;
}
Body& Body::U32List(uint8_t tag, const std::vector<uint32_t>& v)
{
    m_bytes.push_back(char(tag));
    // The count here is the number of elements, not of bytes: one entry gives 00 01 followed by
    // four bytes.
    Be(m_bytes, v.size(), 2);
    for (uint32_t x : v)
        Be(m_bytes, x, 4);
    return *this;
}
Body& Body::Sub(uint8_t tag, const Body& inner)
{
    m_bytes.push_back(char(tag));
    Be(m_bytes, inner.m_bytes.size(), 4);
    m_bytes += inner.m_bytes;
    return *this;
}
// Appends fields that are already encoded, with no tag or length added. DefaultReply uses it to
// insert a prepared inventory.
Body& Body::Raw(const std::string& bytes)
{
    m_bytes += bytes;
    return *this;
}

// Frames the fields as the byte 5, the block number, a four-byte length and the fields. With a
// key, a tag 30 field holding the HMAC follows. The leading 5 lies outside the signature.
std::string Body::Message(uint8_t block, const std::string* signKey) const
{
    std::string signedPart;
    signedPart.push_back(char(block));
    // The length has to count the signature before it exists, because the length itself is signed.
    // The 23 bytes are tag 30, a two-byte count and 20 bytes of HMAC: 10 bytes of fields give a
    // length of 33 and a message of 39 bytes.
    Be(signedPart, m_bytes.size() + (signKey != nullptr ? 23u : 0u), 4);
    signedPart += m_bytes;
    if (signKey != nullptr)
        signedPart.push_back(char(30));
    std::string out(1, char(5));
    out += signedPart;
    if (signKey != nullptr) {
        Be(out, 20, 2);
        out += Hmac(*signKey, signedPart);
    }
    return out;
}

// Reads the value as big-endian, the order Be writes. An empty value gives 0, and of a value
// longer than eight bytes only the last eight count.
uint64_t Field::Number() const
{
    uint64_t v = 0;
    for (char c : value)
        v = (v << 8) | uint8_t(c);
    return v;
}

namespace {
// The size of a request field's value by its tag: -1 string/blob/list (u16 count first),
// -2 sub-block (u32 length first), else the fixed size; 0 unknown.
int RequestFieldSize(uint8_t tag)
{
    switch (tag) {
    case 24: case 27: case 54: case 60: case 87: return 1;
    case 18: case 33: case 41: case 53: case 70: case 88: case 89: case 92: return 2;
    case 16: case 17: case 21: case 38: case 48: case 49: case 50: return 4;
    case 42: case 43: case 51: case 52: case 59: return 8;
    case 22: case 28: case 29: case 30: case 61: case 62: case 65: case 69: case 71: return -1;
    default: return tag >= 200 ? -2 : 0;
    }
}
} // namespace

// Splits request bytes into fields and appends them to the list. An unknown tag ends the decoding
// with false, since without its size the next field cannot be found; fields read before that stay
// in the list. Empty input succeeds. Several tags that only replies use, such as 72, are not in
// the size table.
bool DecodeFields(const std::string& bytes, std::vector<Field>* fields)
{
    size_t p = 0;
    while (p < bytes.size()) {
        Field f;
        f.tag = uint8_t(bytes[p++]);
        int size = RequestFieldSize(f.tag);
        size_t n;
        if (size == 0)
            return false;
        // The two-byte count is taken as a number of bytes.
        if (size == -1) {
            if (p + 2 > bytes.size())
                return false;
            n = size_t(uint8_t(bytes[p])) << 8 | uint8_t(bytes[p + 1]);
            p += 2;
        } else if (size == -2) {
            if (p + 4 > bytes.size())
                return false;
            n = size_t(uint8_t(bytes[p])) << 24 | size_t(uint8_t(bytes[p + 1])) << 16 |
                size_t(uint8_t(bytes[p + 2])) << 8 | uint8_t(bytes[p + 3]);
            p += 4;
        } else {
            n = size_t(size);
        }
        if (p + n > bytes.size())
            return false;
        f.value = bytes.substr(p, n);
        p += n;
        fields->push_back(f);
    }
    return true;
}

// Checks the frame that Message writes and separates the signature from the fields. For an
// unsigned body signedPart and signature are left untouched, so the caller passes empty strings
// and tests signature afterwards.
bool DecodeRequest(const std::string& body, uint8_t* block, std::vector<Field>* fields, std::string* signedPart,
                   std::string* signature)
{
    if (body.size() < 6 || uint8_t(body[0]) != 5)
        return false;
    *block = uint8_t(body[1]);
    size_t length = size_t(uint8_t(body[2])) << 24 | size_t(uint8_t(body[3])) << 16 | size_t(uint8_t(body[4])) << 8 |
                    uint8_t(body[5]);
    // The length must match exactly: the six header bytes plus the stated length make up the whole
    // body, so trailing bytes are rejected as well.
    if (length + 6 != body.size())
        return false;
    std::string fieldBytes = body.substr(6);
    size_t sig = std::string::npos;
    // A signed body ends with tag 30, count 20 and 20 bytes.
    if (fieldBytes.size() >= 23 && uint8_t(fieldBytes[fieldBytes.size() - 23]) == 30 &&
        uint8_t(fieldBytes[fieldBytes.size() - 22]) == 0 && uint8_t(fieldBytes[fieldBytes.size() - 21]) == 20)
        sig = fieldBytes.size() - 23;
    // The signed part runs from the block number through tag 30, without the leading 5, just as
    // Message signs it: 1 + 4 bytes of header, sig bytes of fields and one tag byte. The signature
    // is then cut off so that DecodeFields does not meet it.
    if (sig != std::string::npos) {
        *signature = fieldBytes.substr(sig + 3);
        *signedPart = body.substr(1, 5 + sig + 1);
        fieldBytes.resize(sig);
    }
    return DecodeFields(fieldBytes, fields);
}

// Returns the first field with the tag, or null. The pointer leads into this request's own list
// and is valid only as long as that list is unchanged.
const Field* HttpRequest::Find(uint8_t tag) const
{
    for (const Field& f : fields)
        if (f.tag == tag)
            return &f;
    return nullptr;
}

// ---- default answers ----

Reply DefaultReply(AdServer& server, const HttpRequest& request)
{
    Reply reply;
    if (request.method == "GET") {
        auto it = server.media.find(request.path);
        if (it == server.media.end()) {
            reply.status = 404;
            reply.reason = "Not Found";
            return reply;
        }
        reply.body = it->second;
        return reply;
    }
    std::string key = server.SessionKey();
    Body b;
    switch (request.block) {
    case 201:
        // This reply goes out unsigned because the client hands over a session key only with block
        // 203. All three port fields lead back to this same server.
        b.U64(59, server.serverTime)
            .String(72, "localhost")
            .String(45, "localhost")
            .String(34, "localhost")
            .U16(73, server.Port())
            .U16(74, server.Port())
            .U16(75, server.Port())
            .U8(84, 5)
            .U8(63, 0)
            .U16(58, server.configFlags);
        reply.body = b.Message(202, nullptr);
        return reply;
    case 203: {
        // Tag 69 holds the session key encrypted for the server. It is stored for the later
        // blocks, and this reply is already signed with it; without the field the previously
        // stored key is used.
        const Field* token = request.Find(69);
        if (token != nullptr) {
            key = OpenToken(server.Keys(), token->value);
            server.SetSessionKey(key);
        }
        b.U64(42, 7).U64(43, 9);
        for (const std::string& z : server.zones)
            b.String(71, z);
        reply.body = b.Message(204, &key);
        return reply;
    }
    case 205:
        if (server.inventoryFields.empty())
            b.U16(37, 0).U16(85, 0);
        else
            b.Raw(server.inventoryFields);
        reply.body = b.Message(206, &key);
        return reply;
    default:
        // A block without a case of its own gets an empty signed reply numbered one higher, so 211
        // is answered by 212.
        reply.body = b.Message(uint8_t(request.block + 1), &key);
        return reply;
    }
}

// ---- the server ----

AdServer::AdServer(KeyPair keys, Script script) : m_keys(std::move(keys)), m_script(std::move(script))
{
    m_listen = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    int one = 1;
    ::setsockopt(m_listen, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // Port 0 lets the system choose a free port, and getsockname reads back which one it was. If
    // no socket could be made or bound, the port stays 0, which nightrun_ad_service takes as a
    // failure to listen.
    a.sin_port = 0;
    ::bind(m_listen, reinterpret_cast<sockaddr*>(&a), sizeof a);
    ::listen(m_listen, 4);
    socklen_t len = sizeof a;
    ::getsockname(m_listen, reinterpret_cast<sockaddr*>(&a), &len);
    m_port = ntohs(a.sin_port);
    // Started last, because Run uses the listening socket at once and scripts may ask for the
    // port.
    m_thread = std::thread([this] { Run(); });
}

AdServer::~AdServer()
{
    // The loops test m_stop between short waits, so the join ends soon. The listening socket is
    // closed only afterwards, when the thread can no longer poll it.
    m_stop = true;
    if (m_thread.joinable())
        m_thread.join();
    ::close(m_listen);
}

std::string AdServer::SessionKey()
{
    std::lock_guard<std::mutex> g(m_lock);
    return m_sessionKey;
}

void AdServer::SetSessionKey(const std::string& key)
{
    std::lock_guard<std::mutex> g(m_lock);
    m_sessionKey = key;
}

// Returns a copy made under the lock, so the caller can walk through it while the server thread
// adds more requests.
std::vector<HttpRequest> AdServer::Received()
{
    std::lock_guard<std::mutex> g(m_lock);
    return m_received;
}

size_t AdServer::ReceivedCount()
{
    std::lock_guard<std::mutex> g(m_lock);
    return m_received.size();
}

void AdServer::Run()
{
    while (!m_stop) {
        pollfd p{m_listen, POLLIN, 0};
        // The 20 ms limit is what lets the loop notice m_stop when nobody connects. Connections
        // are served one at a time on this thread, so a second client waits until the first is
        // done.
        if (::poll(&p, 1, 20) <= 0)
            continue;
        int c = ::accept4(m_listen, nullptr, nullptr, SOCK_CLOEXEC);
        if (c < 0)
            continue;
        ++m_connections;
        Serve(c);
        ::close(c);
    }
}

// Builds the whole response in memory, then sends it as the reply's settings demand. Returns true
// only if every byte went out; on false Serve gives up the connection.
bool AdServer::SendReply(int c, const Reply& reply)
{
    std::string out = "HTTP/1.1 " + std::to_string(reply.status) + " " + reply.reason + "\r\n";
    // Custom header lines replace all the standard ones, including Content-Length and
    // Transfer-Encoding. Each must bring its own line end, as the one added here forms the blank
    // line that closes the header.
    if (!reply.headerLines.empty())
        out += reply.headerLines + "\r\n";
    if (!reply.chunks.empty()) {
        if (reply.headerLines.empty())
            out += "Transfer-Encoding: chunked\r\n\r\n";
        size_t at = 0;
        // Each entry is the size of one chunk cut from the body in order, written in hexadecimal:
        // 26 bytes are announced as 1a. Body bytes beyond the sum of the sizes are not sent.
        for (size_t n : reply.chunks) {
            char line[32];
            std::snprintf(line, sizeof line, "%zx\r\n", n);
            out += line;
            out += reply.body.substr(at, n);
            if (n > 0)
                out += "\r\n";
            at += n;
        }
    } else if (!reply.headerLines.empty()) {
        out += reply.body;
    } else {
        if (!reply.omitLength)
            out += "Content-Length: " + std::to_string(reply.body.size()) + "\r\n";
        out += "Content-Type: application/vasta\r\n\r\n";
        out += reply.body;
    }
    // closeAfter and stallAfter count bytes of the whole response, header included. A 1000-byte
    // response with closeAfter 300 and trickleBytes 100 goes out in pieces of at most 100 bytes,
    // stops at 300 and returns false.
    size_t limit = reply.closeAfter < out.size() ? reply.closeAfter : out.size();
    if (reply.stallAfter < limit) {
        // MSG_NOSIGNAL turns a connection closed by the client into an error return; otherwise
        // SIGPIPE could end the process.
        if (::send(c, out.data(), reply.stallAfter, MSG_NOSIGNAL) < 0)
            return false;
        while (!m_stop)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        return false;
    }
    size_t step = reply.trickleBytes > 0 ? reply.trickleBytes : limit;
    for (size_t at = 0; at < limit && !m_stop;) {
        size_t n = std::min(step, limit - at);
        ssize_t w = ::send(c, out.data() + at, n, MSG_NOSIGNAL);
        if (w <= 0)
            return false;
        // send may take fewer bytes than offered, so the position advances by what it accepted.
        at += size_t(w);
        if (reply.trickleDelayMs > 0)
            std::this_thread::sleep_for(std::chrono::milliseconds(reply.trickleDelayMs));
    }
    return limit == out.size();
}

void AdServer::Serve(int c)
{
    std::string in;
    while (!m_stop) {
        pollfd p{c, POLLIN, 0};
        if (::poll(&p, 1, 20) <= 0)
            continue;
        char buf[4096];
        ssize_t n = ::recv(c, buf, sizeof buf, 0);
        if (n <= 0)
            return;
        in.append(buf, size_t(n));
        // One recv may bring several requests or only part of one. Complete requests are taken
        // from the front of the buffer until the rest is incomplete; that rest waits for more
        // data.
        for (;;) {
            size_t end = in.find("\r\n\r\n");
            if (end == std::string::npos)
                break;
            HttpRequest r;
            std::string head = in.substr(0, end);
            size_t lineEnd = head.find("\r\n");
            std::string first = head.substr(0, lineEnd);
            // The path lies between the first and the last space: in "GET /a HTTP/1.1" these are
            // at 3 and 6, which leaves "/a". A line with fewer than two spaces ends the
            // connection.
            size_t s1 = first.find(' '), s2 = first.rfind(' ');
            if (s1 == std::string::npos || s2 == s1)
                return;
            r.method = first.substr(0, s1);
            r.path = first.substr(s1 + 1, s2 - s1 - 1);
            size_t at = lineEnd;
            // Each round starts at the line end before a header, hence the steps of 2. A request
            // without headers has lineEnd at npos and skips the loop.
            while (at != std::string::npos && at < head.size()) {
                size_t next = head.find("\r\n", at + 2);
                std::string line = head.substr(at + 2, next == std::string::npos ? std::string::npos : next - at - 2);
                size_t colon = line.find(':');
                if (colon != std::string::npos)
                    r.headers[line.substr(0, colon)] = line.substr(colon + 1);
                at = next;
            }
            size_t length = 0;
            auto it = r.headers.find("Content-Length");
            // Header values keep the space after the colon; stoul skips it. Without this header
            // the body counts as empty.
            if (it != r.headers.end())
                length = size_t(std::stoul(it->second));
            if (in.size() < end + 4 + length)
                break;
            r.body = in.substr(end + 4, length);
            in.erase(0, end + 4 + length);
            if (r.method == "POST") {
                std::string signedPart, signature;
                if (DecodeRequest(r.body, &r.block, &r.fields, &signedPart, &signature) && !signature.empty()) {
                    std::string key = SessionKey();
                    const Field* token = r.Find(69);
                    // Block 203 is signed with the key it carries itself. That key is not stored
                    // until the script answers, so it has to be opened here for the check.
                    if (r.block == 203 && token != nullptr)
                        key = OpenToken(m_keys, token->value);
                    r.signatureValid = Hmac(key, signedPart) == signature;
                }
            }
            {
                // Recorded before the script runs, so the owner sees the request even if its
                // answer is delayed or withheld. The lock must be released by then: DefaultReply
                // locks m_lock again through SessionKey, and a std::mutex cannot be locked twice
                // by one thread.
                std::lock_guard<std::mutex> g(m_lock);
                m_received.push_back(r);
            }
            Reply reply = m_script(*this, r);
            if (reply.silence) {
                // Hold the connection without answering until the client closes it.
                while (!m_stop) {
                    pollfd q{c, POLLIN, 0};
                    if (::poll(&q, 1, 20) > 0 && ::recv(c, buf, sizeof buf, 0) <= 0)
                        return;
                }
                return;
            }
            if (!SendReply(c, reply))
                return;
        }
    }
}

// ---- the city's zone ----

namespace {

// The position in this table gives each surface its number in DemoCityInventory, from 100 to 112,
// so inserting a name shifts those after it.
const char* const kDemoSurfaces[] = {
    "ADS_BBS_01_D",           "ADS_KANDN_01_D",           "ADS_KANDN_02_D",           "ADS_PLACEHOLDERHORIZ_01_D",
    "ADS_PLACEHOLDERHORIZ_02_D", "ADS_PLACEHOLDERHORIZ_03_D", "ADS_PLACEHOLDERHORIZ_06_D", "ADS_PLACEHOLDERHORIZ_07_D",
    "ADS_PROGRESSIVE_01_D",   "ADS_ROYALPURPLE_01_D",     "ADS_ROYALPURPLE_02_D",     "ADS_TMOBILE_01_D",
    "ADS_TMOBILE_02_D",
};

// Overwrites four bytes in place, so the string must already reach at + 4.
void PutLe32(std::string& s, size_t at, uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        s[at + size_t(i)] = char(uint8_t(v >> (8 * i)));
}

} // namespace

std::string DemoCreativePicture()
{
    constexpr uint32_t kWidth = 128, kHeight = 64;
    // The first 128 bytes are the DDS header: four of magic and a structure of 124. Fields not set
    // below stay zero.
    std::string dds(128, '\0');
    PutLe32(dds, 0, 0x20534444u); // "DDS "
    PutLe32(dds, 4, 124);
    PutLe32(dds, 8, 0x1007u); // caps, height, width, pixel format
    PutLe32(dds, 12, kHeight);
    PutLe32(dds, 16, kWidth);
    // DXT1 packs 4 x 4 pixels into 8 bytes, half a byte per pixel: 128 * 64 / 2 = 4096. The loop
    // below appends exactly that, as 32 x 16 blocks, for a total of 4224 bytes.
    PutLe32(dds, 20, kWidth * kHeight / 2);
    PutLe32(dds, 28, 1);
    PutLe32(dds, 76, 32);
    PutLe32(dds, 80, 0x4u);        // a four-character code
    PutLe32(dds, 84, 0x31545844u); // "DXT1"
    PutLe32(dds, 108, 0x1000u);
    for (uint32_t by = 0; by < kHeight / 4; ++by)
        for (uint32_t bx = 0; bx < kWidth / 4; ++bx) {
            // Both end colours the same (5:6:5), every index 0: a block of one colour.
            const uint16_t colour = by < kHeight / 8 ? 0xFC00u : 0x0010u;
            const char block[8] = {char(colour & 0xFF), char(colour >> 8), char(colour & 0xFF), char(colour >> 8), 0, 0, 0, 0};
            dds.append(block, 8);
        }
    return dds;
}

// Describes the zone as one tag 221 block per surface, all naming the same asset, and a tag 227
// block that wraps the asset itself. The size and SHA-1 come from media, so it must be the very
// bytes the server hands out.
std::string DemoCityInventory(const std::string& media)
{
    const uint16_t count = uint16_t(sizeof kDemoSurfaces / sizeof kDemoSurfaces[0]);
    Body inventory;
    inventory.U16(37, count).U16(85, 1);
    for (uint32_t i = 0; i < count; ++i) {
        Body element;
        element.U32(38, 100 + i).String(39, kDemoSurfaces[i]).U32(11, 6).U16(40, 1).U32List(36, {kDemoCreativeAsset}).U8(46, 1);
        inventory.Sub(221, element);
    }
    Body asset, order;
    asset.U32(5, kDemoCreativeAsset).U32(21, 7001).U32(11, 6).String(12, kDemoCreativePath).Blob(4, Sha1(media));
    asset.U32(7, uint32_t(media.size())).U32(6, 10000).U64(2, 0xFFFFFFFFFFull);
    order.U32(19, 1).U16(1, 1).Sub(222, asset);
    inventory.Sub(227, order);
    return inventory.Bytes();
}

void ServeDemoCity(AdServer& server)
{
    // One string feeds both the inventory and the download table, which keeps the announced size
    // and hash true. The path constant must likewise be the same in both places, or the download
    // is answered with 404.
    const std::string media = DemoCreativePicture();
    server.inventoryFields = DemoCityInventory(media);
    server.media[kDemoCreativePath] = media;
}

} // namespace adserver
