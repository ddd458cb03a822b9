/*
 * Runs HTTP requests over one ProtoSsl stream without blocking. Request composes the request text
 * in the connection's single buffer, decides whether the open stream can be reused, and starts the
 * state machine that ProtoHttpUpdate advances from connecting through sending, waiting, header and
 * body to done or failed. The reply lands in the same buffer, where readOffset and fillOffset
 * bound the unsent bytes first and the unread bytes later. ProtoHttpRecv drains it and decodes
 * chunks as it goes, so the caller has to alternate updates and reads until the body ends.
 * Redirects start a new request from inside the update.
 */
#include "packages/net/ProtoHttp.h"

#include <climits>
#include <cstdio>
#include <cstring>

#include "packages/net/NetAlloc.h"
#include "packages/net/NetLib.h"
#include "packages/net/NetUtil.h"
#include "packages/net/ProtoSsl.h"

namespace {

constexpr uint32_t kTag = NetSel("phtp");
const char* const kMethods[] = {"HEAD", "GET", "POST", "PUT"};
// These values index kMethods, so both lists must keep the same order.
enum { kHead = 0, kGet = 1, kPost = 2, kPut = 3 };

} // namespace

struct ProtoHttpRef {
    ProtoSslRef* ssl;
    // The group current at creation; freeing needs the same one, whatever group is current by
    // then.
    uint32_t memGroup;
    int port;
    int secure;
    char host[256];
    int state;
    int code;
    uint32_t modified;
    int requestBodyLength;
    int requestLength; // request text and body in the buffer
    int headerLength;
    // -1 while unknown: no usable length in the header, or a chunked body. It is set to
    // bodyReceived once such a body has ended.
    int contentLength;
    // Bytes taken from the stream after the header. For a chunked body the size lines and CR LFs
    // count too.
    int bodyReceived;
    bool atChunkStart;
    bool chunkEnded;
    // Data bytes of the current chunk not yet handed to the reader, without the CR LF that closes
    // the chunk.
    int chunkRemaining;
    int redirects;
    int redirectMax;
    uint32_t timeout;
    uint32_t deadline;
    int keep;
    // 0 makes the next request ask the server to close. Request adds one per request, and a new
    // connection starts again from `keep`.
    int keepCount;
    char* buffer;
    int bufferSize;
    // While sending, the bytes from readOffset to fillOffset are the unsent request; after the
    // header they are the unread body.
    int readOffset;
    int fillOffset;
    char header[kHttpTextSize];
    char request[kHttpTextSize];
    char append[kHttpTextSize];
    char location[kHttpTextSize];
    bool timedOut;
    bool chunked;
    bool closeAfter;
    int spam;
    int requireHttp;
    bool http10;
    // Tells the next ProtoHttpRecv to move the unread bytes to the front of the buffer before it
    // looks at them again.
    bool chunkSplit;
    bool infoAvailable;
    int infoCode;
    bool head;
    // Progress of ProtoHttpRecvAll across calls; only a new request resets it.
    int recvAllTotal;
};

namespace {

bool Blank(char c) { return c == ' ' || c == '\t'; }

// Called on each bit of progress, so the timeout measures silence and not the length of the whole
// request. The sum may wrap; ProtoHttpUpdate compares it by signed difference.
void Refresh(ProtoHttpRef* ref) { ref->deadline = NetLibTickMs() + ref->timeout; }

// A positive status is an open stream, 0 one still being set up, and a negative one a failed or
// closed stream.
bool Connected(ProtoHttpRef* ref) { return ProtoSslStat(ref->ssl, NetSel("stat"), nullptr, 0) > 0; }

void CloseStream(ProtoHttpRef* ref)
{
    // The test is >= 0, not > 0, so that a connection attempt still under way is dropped as well.
    if (ProtoSslStat(ref->ssl, NetSel("stat"), nullptr, 0) >= 0)
        ProtoSslDisconnect(ref->ssl);
    ref->closeAfter = false;
}

void Fail(ProtoHttpRef* ref) { ref->state = kHttpFailed; }

// Value text after a header field name (case-insensitive, at a line start), or null.
const char* Field(const char* header, const char* name)
{
    // The names passed in begin with a newline, which ties the match to a line start:
    // "\nLocation:" does not match inside "Content-Location:".
    const char* p = NetStrStrI(header, name);
    if (p == nullptr)
        return nullptr;
    p += std::strlen(name);
    while (Blank(*p))
        ++p;
    return p;
}

// A decimal number at p; -1 without digits; INT_MAX for larger values.
int Decimal(const char* p)
{
    if (*p < '0' || *p > '9')
        return -1;
    long long v = 0;
    // The sum is kept in 64 bits and checked after each digit, so it cannot overflow before the
    // return: "2147483648" yields INT_MAX.
    for (; *p >= '0' && *p <= '9'; ++p)
        if ((v = v * 10 + (*p - '0')) > INT_MAX)
            return INT_MAX;
    return int(v);
}

// Position of CR LF CR LF in the buffered bytes, or -1.
int FindHeaderEnd(const char* data, int length)
{
    for (int k = 0; k + 3 < length; ++k)
        if (data[k] == '\r' && data[k + 1] == '\n' && data[k + 2] == '\r' && data[k + 3] == '\n')
            return k;
    return -1;
}

// Parses the header in place at the front of the buffer. Returns 0 when parsed, -1 while the blank
// line has not arrived, which leaves everything untouched for another try, and -2 after failing a
// reply that does not start with HTTP.
int ParseHeader(ProtoHttpRef* ref)
{
    const int end = FindHeaderEnd(ref->buffer, ref->fillOffset);
    if (end < 0)
        return -1;
    // Overwrites the CR LF of the blank line, so the text searches below stop at the end of the
    // header instead of running on into body bytes.
    ref->buffer[end + 2] = 0;
    ref->buffer[end + 3] = 0;
    const char* text = ref->buffer;
    if (ref->requireHttp && std::strncmp(text, "HTTP", 4) != 0) {
        Fail(ref);
        return -2;
    }
    ref->http10 = std::strncmp(text, "HTTP/1.0", 8) == 0;
    // Skips the first word and the blanks behind it: "HTTP/1.1 200 OK" leaves p at "200". A status
    // line without a number gives code 0.
    const char* p = text;
    while (*p != 0 && !Blank(*p))
        ++p;
    while (Blank(*p))
        ++p;
    ref->code = Decimal(p) < 0 ? 0 : Decimal(p);
    const char* length = Field(text, "\nContent-Length:");
    ref->contentLength = length != nullptr ? Decimal(length) : -1;
    const char* modified = Field(text, "\nLast-Modified:");
    ref->modified = modified != nullptr ? NetDateParse(modified) : 0;
    ref->chunked = NetStrStrI(text, "\nTransfer-Encoding: chunked") != nullptr;
    ref->atChunkStart = ref->chunked;
    ref->chunkEnded = false;
    ref->chunkRemaining = 0;
    ref->location[0] = 0;
    if (const char* location = Field(text, "\nLocation:")) {
        int n = 0;
        // The value ends at the first space or control character, which includes the line's CR,
        // and is cut to leave room for the NUL.
        while (location[n] != 0 && uint8_t(location[n]) > 0x20 && n < kHttpTextSize - 1)
            ++n;
        std::memcpy(ref->location, location, size_t(n));
        ref->location[n] = 0;
    }
    // Only ever sets the flag: Request may have set it already because it asked for the close
    // itself.
    if (NetStrStrI(text, "\nConnection: close") != nullptr)
        ref->closeAfter = true;
    // Kept as a copy because body bytes will reuse this part of the buffer.
    NetStrCopy(ref->header, text, kHttpTextSize);
    ref->headerLength = end + 4;
    ref->readOffset = ref->headerLength;
    if (ref->code / 100 == 1) {
        ref->infoAvailable = true;
        ref->infoCode = ref->code;
    }
    // Whatever came in behind the blank line in the same receive is already body.
    ref->bodyReceived = ref->fillOffset - ref->headerLength;
    return 0;
}

int Request(ProtoHttpRef* ref, const char* url, const char* body, int length, int method, bool redirect);

void Redirect(ProtoHttpRef* ref)
{
    ++ref->redirects;
    // The count is raised first, so a limit of 3 follows three redirects and fails on the fourth.
    if (ref->location[0] == 0 || ref->redirects > ref->redirectMax) {
        Fail(ref);
        return;
    }
    char url[kHttpTextSize + 300];
    if (ref->location[0] == '/') // a path on the same server
        NetFormat(url, sizeof(url), "%s://%s:%d%s", ref->secure ? "https" : "http", ref->host, ref->port,
                  ref->location);
    else
        NetStrCopy(url, ref->location, sizeof(url));
    // The target is fetched without a body, even after a POST, whose body the reply has
    // overwritten in the buffer. Request runs an update of its own, so the state may have moved on
    // by the time this returns.
    Request(ref, url, nullptr, 0, ref->head ? kHead : kGet, true);
}

// State 4: reads and parses the response header.
int ReadHeader(ProtoHttpRef* ref)
{
    if (ref->fillOffset < ref->bufferSize) {
        const int n = ProtoSslRecv(ref->ssl, ref->buffer + ref->fillOffset, ref->bufferSize - ref->fillOffset);
        if (n < 0) {
            Fail(ref);
            return 0;
        }
        if (n > 0) {
            ref->fillOffset += n;
            Refresh(ref);
        }
    }
    // Loops because one receive can hold an interim 1xx header and the final one. A parsed final
    // header changes the state and ends the loop.
    while (ref->state == kHttpHeader && ref->fillOffset > 4) {
        const int r = ParseHeader(ref);
        if (r < 0)
            return r == -2 ? -2 : 0;
        // An HTTP/1.0 reply that announces 0 bytes yet sends some is read until the stream closes
        // instead.
        if (ref->http10 && ref->contentLength == 0 && ref->bodyReceived > 0)
            ref->contentLength = -1;
        // A chunked body's length comes from its chunks; a Content-Length beside it does not count.
        if (ref->chunked)
            ref->contentLength = -1;
        if (ref->code / 100 == 1) {
            // The final header follows: keep what came after this one.
            const int rest = ref->fillOffset - ref->headerLength;
            std::memmove(ref->buffer, ref->buffer + ref->headerLength, size_t(rest));
            ref->fillOffset = rest;
            ref->readOffset = 0;
            // The state is still kHttpHeader here, so the remaining bytes are parsed at once, or
            // the next update receives more behind them.
            continue;
        }
        // The body is exactly the announced length (none for HEAD). Bytes after it belong to no
        // answer that was asked for: they are dropped, and the connection, out of step with its
        // answers, is closed once this one is done rather than used again.
        const int announced = ref->head ? 0 : ref->chunked ? -1 : ref->contentLength;
        // With 5 bytes announced and 8 received, fillOffset is pulled back by 3 and bodyReceived
        // becomes 5.
        if (announced >= 0 && ref->bodyReceived > announced) {
            ref->fillOffset = ref->headerLength + announced;
            ref->bodyReceived = announced;
            ref->closeAfter = true;
        }
        // The state has to be settled before Redirect runs: Request reuses the stream only when
        // the previous answer was complete, and it reads that from this state.
        if (ref->head)
            ref->state = kHttpDone;
        else if (ref->contentLength < 0 || ref->bodyReceived < ref->contentLength)
            ref->state = kHttpBody;
        else
            ref->state = kHttpDone;
        if (ref->code / 100 == 3)
            Redirect(ref);
    }
    return 0;
}

// State 5: receives body bytes behind the unread ones. With a known length it never takes more
// than the body from the stream. A chunked body is decoded by ProtoHttpRecv: when the stream ends
// first, state 6 says that nothing more arrives, and the chunks must then be complete in the
// buffer.
void ReadBody(ProtoHttpRef* ref)
{
    while (ref->state == kHttpBody) {
        // With nothing unread the whole buffer is free again, including the space the header took.
        if (ref->readOffset == ref->fillOffset)
            ref->readOffset = ref->fillOffset = 0;
        int room = ref->bufferSize - ref->fillOffset;
        // With 1000 bytes announced and 900 received, at most 100 more are asked for. Later bytes
        // stay in the stream, where Request's one-byte probe finds them.
        if (!ref->chunked && ref->contentLength >= 0 && ref->contentLength - ref->bodyReceived < room)
            room = ref->contentLength - ref->bodyReceived;
        // The buffer is full until ProtoHttpRecv makes room. No progress is recorded meanwhile, so
        // a reader that pauses longer than the timeout fails the request.
        if (room <= 0)
            return;
        const int n = ProtoSslRecv(ref->ssl, ref->buffer + ref->fillOffset, room);
        if (n == 0)
            return;
        if (n < 0) {
            if (ref->contentLength >= 0 && ref->bodyReceived < ref->contentLength) {
                Fail(ref); // the stream ended before the announced length
            } else {
                // Without an announced length the close of the stream marks the end, and what has
                // arrived becomes the length.
                ref->contentLength = ref->bodyReceived;
                ref->closeAfter = true;
                ref->state = kHttpDone;
            }
            return;
        }
        ref->fillOffset += n;
        ref->bodyReceived += n;
        Refresh(ref);
        if (ref->contentLength >= 0 && ref->bodyReceived >= ref->contentLength)
            ref->state = kHttpDone;
    }
}

// Bytes of the current chunk ready to read (at most `maximum`); handles size lines and the end.
// In state 6 before the last chunk the stream has ended: everything still to come is in the
// buffer, and a chunk that is not complete there fails the request.
int ChunkLength(ProtoHttpRef* ref, int maximum)
{
    if (ref->chunkEnded)
        return 0;
    const bool streamEnded = ref->state == kHttpDone;
    char* data = ref->buffer + ref->readOffset;
    int available = ref->fillOffset - ref->readOffset;
    // Entered once per chunk: the flag drops when the size line is parsed and rises again when
    // ProtoHttpRecv has taken the chunk's last byte and its CR LF.
    if (ref->atChunkStart) {
        int line = -1;
        for (int k = 0; k + 1 < available; ++k)
            if (data[k] == '\r' && data[k + 1] == '\n') {
                line = k;
                break;
            }
        if (line < 0) {
            if (streamEnded) {
                Fail(ref); // the stream ended inside a size line
            } else if (ref->fillOffset == ref->bufferSize) {
                // A size line cut by the end of a full buffer: nothing more can be received behind
                // it, so the next read moves it to the front first. A line as long as the whole
                // buffer can never complete.
                if (ref->readOffset == 0)
                    Fail(ref);
                else
                    ref->chunkSplit = true;
            }
            return 0;
        }
        int size = 0;
        int digits = 0;
        // Reading stops at the first character that is not a hex digit, so a chunk extension is
        // ignored: "1A;x" gives 26.
        for (int k = 0; k < line; ++k, ++digits) {
            const char c = data[k];
            int d;
            if (c >= '0' && c <= '9')
                d = c - '0';
            else if (c >= 'a' && c <= 'f')
                d = c - 'a' + 10;
            else if (c >= 'A' && c <= 'F')
                d = c - 'A' + 10;
            else
                break;
            // Checked before the multiplication: the largest size let through, 0x7FFFFFF, gives at
            // most 0x7FFFFFF * 16 + 15, which is exactly INT_MAX.
            if (size > (INT_MAX >> 4)) {
                Fail(ref);
                return 0;
            }
            size = size * 16 + d;
        }
        if (digits == 0) {
            Fail(ref); // not a chunk size line
            return 0;
        }
        if (size == 0) {
            // The last chunk: trailers and all buffered data are consumed.
            ref->readOffset = ref->fillOffset;
            ref->chunkEnded = true;
            ref->contentLength = ref->bodyReceived;
            ref->state = kHttpDone;
            // The end is discovered during a read, outside ProtoHttpUpdate, so the close that the
            // update does for finished requests is done here too.
            if (ref->closeAfter) {
                ProtoSslDisconnect(ref->ssl);
                ref->closeAfter = false;
            }
            return 0;
        }
        ref->readOffset += line + 2;
        ref->chunkRemaining = size;
        ref->atChunkStart = false;
        data = ref->buffer + ref->readOffset;
        available = ref->fillOffset - ref->readOffset;
    }
    if (available >= ref->chunkRemaining + 2)
        return ref->chunkRemaining < maximum ? ref->chunkRemaining : maximum;
    if (streamEnded) {
        Fail(ref); // the stream ended inside a chunk or before its CR LF
        return 0;
    }
    // The data is here but its CR LF is not. It is held back, because ProtoHttpRecv checks for the
    // CR LF in the same call that finishes the chunk.
    if (available >= ref->chunkRemaining) {
        if (ref->fillOffset < ref->bufferSize)
            return 0;
        // A full buffer has no space for the missing CR LF. Part of the data goes out now and the
        // next read moves the rest to the front: of 1000 bytes at hand, 500 are released.
        ref->chunkSplit = true;
        const int half = available / 2;
        return half < maximum ? half : maximum;
    }
    // The chunk continues in the stream; what is here can be read already, and chunkRemaining
    // carries the rest over to later calls.
    return available < maximum ? available : maximum;
}

// Resets the per-request state, writes the request into the buffer, connects or reuses the stream
// and runs a first update. Returns the number of body bytes placed in the buffer.
int Request(ProtoHttpRef* ref, const char* url, const char* body, int length, int method, bool redirect)
{
    const int previous = ref->state;
    ref->code = -1;
    ref->modified = 0;
    ref->headerLength = 0;
    ref->contentLength = -1;
    ref->bodyReceived = 0;
    ref->chunked = ref->atChunkStart = ref->chunkEnded = false;
    ref->chunkRemaining = 0;
    ref->timedOut = ref->http10 = ref->chunkSplit = ref->infoAvailable = false;
    ref->header[0] = ref->request[0] = ref->location[0] = 0;
    ref->recvAllTotal = 0;
    ref->head = method == kHead;
    if (!redirect)
        ref->redirects = 0;

    // The parsed path points into `url`, so that string must stay intact until the request line
    // has been written.
    ProtoHttpUrl u;
    ProtoHttpParseUrl(url, &u);
    const int secure = NetStrCmpI(u.scheme, "https") == 0 ? 1 : 0;
    // Any scheme other than https is sent plain. Port 0 stands for none given and selects the
    // default.
    const int port = u.port != 0 ? u.port : (secure ? 443 : 80);
    // A new object has port -1, which no parsed URL can equal, so its first request takes this
    // branch.
    bool fresh = secure != ref->secure || NetStrCmpI(u.host, ref->host) != 0 || port != ref->port;
    if (fresh) {
        ref->secure = secure;
        NetStrCopy(ref->host, u.host, sizeof(ref->host));
        ref->port = port;
    } else if (ref->closeAfter || !Connected(ref) || (previous != kHttpIdle && previous != kHttpDone)) {
        // A connection about to close (the last request asked for it, or the answer announced it,
        // as when a redirect is followed from inside the update) is never used again.
        fresh = true;
    } else {
        char probe;
        // Only 0, an open stream with nothing to read, lets the connection be used again.
        if (ProtoSslRecv(ref->ssl, &probe, 1) != 0)
            fresh = true; // stray data or a closed connection: start over
    }
    // Every new connection starts its keep-alive count afresh, so that without keep-alive each
    // request asks the server to close.
    if (fresh)
        ref->keepCount = ref->keep;
    // A redirected request asks for a close, and the count of 1 it ends up with also rules out a
    // resend if the stream drops.
    if (redirect)
        ref->keepCount = 0;

    // The request text, each field formatted into the room left.
    ref->requestBodyLength = method == kHead || method == kGet ? 0 : length;
    char* out = ref->buffer;
    int used = 0;
    auto put = [&](const char* format, auto... values) {
        const int room = ref->bufferSize - used;
        if (room <= 1)
            return;
        const int n = std::snprintf(out + used, size_t(room), format, values...);
        // snprintf reports the full length even when it cuts the text, so the step is capped: 25
        // characters into a room of 10 advance by 9, the NUL excluded. After that the room is 1
        // and later calls add nothing.
        used += n < 0 ? 0 : (n < room ? n : room - 1);
    };
    put("%s %s HTTP/1.1\r\n", kMethods[method], u.path);
    put("Host: %s:%d\r\n", ref->host, ref->port);
    if (ref->requestBodyLength == -1)
        put("%s", "Transfer-Encoding: chunked\r\n");
    else
        put("Content-Length: %d\r\n", ref->requestBodyLength);
    if (ref->keepCount == 0)
        put("%s", "Connection: Close\r\n");
    if (NetStrStrI(ref->append, "User-Agent:") == nullptr)
        put("User-Agent: ProtoHttp %d.%d/TW %d.%d.%d.%d\r\n", 1, 2, 6, 3, 6, 0);
    // The caller's lines replace the default Accept line. They must end in CR LF, or the line end
    // written next only finishes their last line instead of forming the blank one. Passing them
    // through "%s" keeps percent signs literal.
    if (ref->append[0] != 0)
        put("%s", ref->append);
    else
        put("%s", "Accept: */*\r\n");
    put("%s", "\r\n");
    // Saved without the body for the "rtxt" status, since the reply will overwrite the buffer.
    NetStrCopyN(ref->request, sizeof(ref->request), ref->buffer, used);
    int placed = 0;
    if (body != nullptr && ref->requestBodyLength > 0) {
        placed = ref->requestBodyLength < ref->bufferSize - used ? ref->requestBodyLength : ref->bufferSize - used;
        std::memcpy(out + used, body, size_t(placed));
    }
    ref->readOffset = 0;
    ref->fillOffset = used + placed;
    ref->requestLength = ref->fillOffset;
    Refresh(ref);
    if (fresh) {
        CloseStream(ref);
        ProtoSslConnect(ref->ssl, ref->secure, ref->host, 0, ref->port);
        ref->state = kHttpConnecting;
    } else {
        ref->state = kHttpSending;
    }
    // Has to follow CloseStream, which clears the flag, and precede the increment, which would
    // hide a count of 0.
    ref->closeAfter = ref->keepCount == 0;
    ++ref->keepCount;
    ProtoHttpUpdate(ref);
    return placed;
}

} // namespace

void ProtoHttpParseUrl(const char* url, ProtoHttpUrl* out)
{
    std::memset(out, 0, sizeof(*out));
    out->path = "/";
    if (url == nullptr)
        return;
    const char* p = url;
    while (*p != 0 && uint8_t(*p) <= 0x20)
        ++p;
    const char* s = p;
    while (*s >= 'a' && *s <= 'z')
        ++s;
    if (*s == ':' && s > p && s - p <= 7) {
        std::memcpy(out->scheme, p, size_t(s - p));
        p = s + 1;
    }
    if (p[0] == '/' && p[1] == '/')
        p += 2;
    int n = 0;
    while (*p != 0 && *p != ' ' && *p != '/' && *p != ':' && *p != '?' && uint8_t(*p) < 128) {
        // Characters beyond the field are dropped but still consumed, so the port and path are
        // found in the right place.
        if (n < int(sizeof(out->host)) - 1)
            out->host[n++] = *p;
        ++p;
    }
    if (*p == ':') {
        ++p;
        int port = 0;
        // Growth stops once the value reaches 100000, so a long digit string cannot overflow.
        // Anything above 65535, such as 70000, then becomes 0 and Request uses the default port.
        for (; *p >= '0' && *p <= '9'; ++p)
            port = port < 100000 ? port * 10 + (*p - '0') : port;
        out->port = port <= 65535 ? port : 0;
    }
    while (*p == ' ' || *p == '\t')
        ++p;
    if (*p != 0)
        out->path = p;
}

ProtoHttpRef* ProtoHttpCreate(int bufferSize)
{
    if (bufferSize < kHttpMinBuffer)
        bufferSize = kHttpMinBuffer;
    const uint32_t group = NetMemGroupCurrent();
    auto* ref = static_cast<ProtoHttpRef*>(NetAllocTagged(sizeof(ProtoHttpRef), kTag, group));
    if (ref == nullptr)
        return nullptr;
    std::memset(ref, 0, sizeof(*ref));
    ref->memGroup = group;
    ref->ssl = ProtoSslCreate();
    ref->buffer = static_cast<char*>(NetAllocTagged(size_t(bufferSize), kTag, group));
    // The two are tested together, so whichever one was obtained is given back before the null
    // return.
    if (ref->ssl == nullptr || ref->buffer == nullptr) {
        if (ref->ssl != nullptr)
            ProtoSslDestroy(ref->ssl);
        NetFreeTagged(ref->buffer, kTag, group);
        NetFreeTagged(ref, kTag, group);
        return nullptr;
    }
    ref->bufferSize = bufferSize;
    ref->code = -1;
    ref->contentLength = -1;
    ref->redirectMax = 3;
    ref->timeout = 30000;
    ref->spam = 1;
    ref->requireHttp = 1;
    ref->port = -1;
    ref->state = kHttpIdle;
    return ref;
}

void ProtoHttpDestroy(ProtoHttpRef* ref)
{
    if (ref == nullptr)
        return;
    ProtoSslDestroy(ref->ssl);
    NetFreeTagged(ref->buffer, kTag, ref->memGroup);
    NetFreeTagged(ref, kTag, ref->memGroup);
}

int ProtoHttpGet(ProtoHttpRef* ref, const char* url, int headOnly)
{
    return Request(ref, url, nullptr, 0, headOnly ? kHead : kGet, false);
}

int ProtoHttpPost(ProtoHttpRef* ref, const char* url, const char* body, int length, int put)
{
    // A length of 0 or less means NUL-terminated text. A body with NUL bytes in it needs its
    // length passed.
    if (length <= 0)
        length = body != nullptr ? int(std::strlen(body)) : 0;
    return Request(ref, url, body, length, put ? kPut : kPost, false);
}

// Advances the request as far as the stream allows. The steps stand in state order and each tests
// the state afresh, so one call can pass through several of them. Returns -2 when the reply is not
// HTTP, otherwise 0; other failures show only in the state.
int ProtoHttpUpdate(ProtoHttpRef* ref)
{
    ProtoSslUpdate(ref->ssl);
    // The signed difference survives the tick counter's wrap: at tick 0xFFFFFFF0 with a deadline
    // of 0x10 it is -32, so not yet due. A finished request has no deadline, and its buffered body
    // can be read later.
    if (ref->state >= kHttpConnecting && ref->state <= kHttpBody && int32_t(NetLibTickMs() - ref->deadline) >= 0) {
        ref->state = kHttpFailed;
        ref->timedOut = true;
    }
    int result = 0;
    if (ref->state == kHttpConnecting) {
        const int stat = ProtoSslStat(ref->ssl, NetSel("stat"), nullptr, 0);
        if (stat > 0) {
            ref->state = kHttpSending;
            Refresh(ref);
        } else if (stat < 0) {
            Fail(ref);
        }
    }
    if (ref->state == kHttpSending && ref->readOffset < ref->fillOffset) {
        // The stream may accept only part of the bytes; readOffset remembers how far it got for
        // the next update.
        const int n = ProtoSslSend(ref->ssl, ref->buffer + ref->readOffset, ref->fillOffset - ref->readOffset);
        if (n < 0) {
            Fail(ref);
        } else if (n > 0) {
            ref->readOffset += n;
            Refresh(ref);
        }
    }
    if (ref->state == kHttpSending && ref->readOffset >= ref->fillOffset && ref->requestBodyLength != -1)
        ref->state = kHttpWaiting;
    if (ref->state == kHttpWaiting) {
        // Only one byte is requested. Until it arrives the buffer still holds the whole request,
        // which the resend below depends on; ReadHeader then receives the rest behind it.
        const int n = ProtoSslRecv(ref->ssl, ref->buffer, 1);
        if (n > 0) {
            ref->fillOffset = 1;
            ref->readOffset = 0;
            ref->state = kHttpHeader;
            Refresh(ref);
        } else if (n < 0 && ref->keepCount < 2) {
            Fail(ref);
        } else if (n < 0) {
            // The server had closed the reused connection: send the request again on a new one.
            ProtoSslDisconnect(ref->ssl);
            ProtoSslConnect(ref->ssl, ref->secure, ref->host, 0, ref->port);
            // With a count of 1 another close before the reply takes the Fail branch above, so a
            // request is repeated at most once.
            ref->keepCount = 1;
            ref->readOffset = 0;
            ref->fillOffset = ref->requestLength; // the buffer still holds the request
            ref->state = kHttpConnecting;
            Refresh(ref);
        }
    }
    if (ref->state == kHttpHeader)
        result = ReadHeader(ref);
    if (ref->state == kHttpBody)
        ReadBody(ref);
    if (ref->state == kHttpFailed) {
        if (Connected(ref))
            ProtoSslDisconnect(ref->ssl);
        ref->closeAfter = false;
    } else if (ref->state == kHttpDone && ref->closeAfter) {
        // Only the stream goes away; body bytes still in the buffer remain readable.
        ProtoSslDisconnect(ref->ssl);
        ref->closeAfter = false;
    }
    return result;
}

// Returns the bytes delivered, 0 when too little has arrived, -1 at the end of the body, -2 after
// a failure, -3 before the body starts and -4 for a HEAD request. A null `buffer` discards the
// bytes.
int ProtoHttpRecv(ProtoHttpRef* ref, char* buffer, int minimum, int maximum)
{
    if (ref->state == kHttpFailed)
        return -2;
    if (ref->head)
        return -4;
    if (ref->state != kHttpBody && ref->state != kHttpDone)
        return -3;
    if (minimum < 1)
        minimum = 1;
    if (maximum < minimum)
        maximum = minimum;
    if (minimum > ref->bufferSize)
        minimum = ref->bufferSize;
    if (maximum > ref->bufferSize)
        maximum = ref->bufferSize;
    // Receiving only appends, so with 100 bytes between readOffset and the buffer's end a minimum
    // of 200 could never be met. Moving the unread bytes to the front makes the room, and the
    // update tries to fill it.
    if (ref->bufferSize - ref->readOffset < minimum || ref->chunkSplit) {
        const int unread = ref->fillOffset - ref->readOffset;
        std::memmove(ref->buffer, ref->buffer + ref->readOffset, size_t(unread));
        ref->readOffset = 0;
        ref->fillOffset = unread;
        ref->chunkSplit = false;
        ProtoHttpUpdate(ref);
        if (ref->state == kHttpFailed)
            return -2;
    }
    int available;
    if (ref->chunked) {
        available = ChunkLength(ref, maximum);
        if (ref->state == kHttpFailed)
            return -2;
    } else {
        available = ref->fillOffset - ref->readOffset;
        available = available < maximum ? available : maximum;
    }
    if (available <= 0 && ref->state == kHttpDone)
        return -1;
    // Fewer than the minimum go out only when nothing more can join them: the whole body is here,
    // or they finish a chunk.
    const bool whole = ref->chunked ? available == ref->chunkRemaining
                                    : ref->contentLength >= 0 && ref->bodyReceived >= ref->contentLength;
    // With a minimum of 100 and 40 bytes at hand, the 40 are withheld while more body is due and
    // delivered once it is complete.
    if (available <= 0 || (available < minimum && !whole))
        return 0;
    if (buffer != nullptr)
        NetCopyBytes(buffer, ref->buffer + ref->readOffset, size_t(available));
    ref->readOffset += available;
    if (ref->chunked) {
        ref->chunkRemaining -= available;
        if (ref->chunkRemaining == 0 && !ref->chunkSplit) {
            const char* end = ref->buffer + ref->readOffset;
            if (ref->fillOffset - ref->readOffset < 2 || end[0] != '\r' || end[1] != '\n') {
                Fail(ref); // a chunk not followed by CR LF
                return -2;
            }
            // Steps over the CR LF so that the next ChunkLength call begins at a size line.
            ref->readOffset += 2;
            ref->atChunkStart = true;
        }
    }
    return available;
}

// Collects the whole body over repeated calls, which must pass the same buffer because
// recvAllTotal is the offset into it. Returns 0 while incomplete, the length once the body has
// ended, or a negative error. An empty body also gives 0; the "done" status tells the two apart.
int ProtoHttpRecvAll(ProtoHttpRef* ref, char* buffer, int size)
{
    if (buffer == nullptr || size < 1)
        return -5;
    for (;;) {
        // One byte is reserved for the NUL: a size of 100 takes a body of up to 99 bytes.
        const int room = size - 1 - ref->recvAllTotal;
        int n;
        if (room <= 0) {
            // Full: only the end of the body may still come.
            char probe;
            n = ProtoHttpRecv(ref, &probe, 1, 1);
            if (n > 0)
                return -5;
        } else {
            n = ProtoHttpRecv(ref, buffer + ref->recvAllTotal, 1, room);
        }
        if (n > 0) {
            ref->recvAllTotal += n;
            continue;
        }
        if (n == 0 || n == -3) // incomplete, or the body has not started yet
            return 0;
        if (n == -1) {
            buffer[ref->recvAllTotal] = 0;
            return ref->recvAllTotal;
        }
        return n;
    }
}

int ProtoHttpControl(ProtoHttpRef* ref, uint32_t selector, int value, void* pointer, void* pointer2)
{
    (void)pointer;
    if (selector == NetSel("apnd")) {
        // The text stays in force for all later requests; a null pointer2 removes it.
        NetStrCopy(ref->append, pointer2 != nullptr ? static_cast<const char*>(pointer2) : "", kHttpTextSize);
    } else if (selector == NetSel("disc")) {
        if (Connected(ref))
            ProtoSslDisconnect(ref->ssl);
        ref->closeAfter = false;
    } else if (selector == NetSel("hver")) {
        ref->requireHttp = value;
    } else if (selector == NetSel("keep")) {
        ref->keep = value;
        // Sets the running count too, so a value of 0 makes the very next request ask for a close,
        // even on a connection already open.
        ref->keepCount = value;
    } else if (selector == NetSel("rmax")) {
        ref->redirectMax = value;
    } else if (selector == NetSel("spam")) {
        ref->spam = value;
    } else if (selector == NetSel("time")) {
        // Takes effect at the next Refresh; a deadline already set stays as it is.
        ref->timeout = uint32_t(value);
    } else {
        return -1;
    }
    return 0;
}

int ProtoHttpStatus(ProtoHttpRef* ref, uint32_t selector, void* buffer, int bufferLength)
{
    auto copy = [&](const char* text) {
        if (buffer != nullptr && bufferLength > 0)
            NetStrCopy(static_cast<char*>(buffer), text, bufferLength);
        return 0;
    };
    const bool bodyStates = ref->state == kHttpBody || ref->state == kHttpDone;
    if (selector == NetSel("code"))
        return ref->code;
    // The end offset of the buffered bytes, not the number still unread.
    if (selector == NetSel("data"))
        return bodyStates ? ref->fillOffset : (ref->state == kHttpFailed ? -1 : 0);
    if (selector == NetSel("done"))
        return ref->state == kHttpDone ? 1 : (ref->state == kHttpFailed ? -1 : 0);
    if (selector == NetSel("host"))
        return copy(ref->host);
    if (selector == NetSel("info")) {
        if (!ref->infoAvailable)
            return 0;
        // Each interim answer is reported once; asking again gives 0 until another arrives.
        ref->infoAvailable = false;
        copy(ref->header);
        return ref->infoCode;
    }
    if (selector == NetSel("rtxt"))
        return copy(ref->request);
    if (selector == NetSel("sque"))
        return ref->ssl != nullptr ? ProtoSslStat(ref->ssl, NetSel("sque"), buffer, bufferLength) : -1;
    if (selector == NetSel("time"))
        return ref->timedOut ? 1 : 0;
    // These values exist only once a final header has been parsed. Before that the selectors fall
    // through to -2, and after a failure to -1.
    if (bodyStates) {
        if (selector == NetSel("body"))
            return ref->contentLength;
        if (selector == NetSel("date"))
            return int(ref->modified);
        if (selector == NetSel("head"))
            return ref->headerLength;
        if (selector == NetSel("htxt"))
            return copy(ref->header);
    }
    return bodyStates || ref->state == kHttpFailed ? -1 : -2;
}
