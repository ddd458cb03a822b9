#pragma once
// Non-blocking HTTP/1.1 client over the library's stream connection (plain for "http", SSL 3.0 for
// "https"). One request at a time: start it, call ProtoHttpUpdate regularly, poll 'done' and read
// the body with ProtoHttpRecv or ProtoHttpRecvAll. The connection is kept for further requests to
// the same server when keep-alive is on; redirects are followed, chunked bodies are read, and a
// request without progress for the time-out fails.
#include <cstdint>

struct ProtoHttpRef;

// States.
enum : int {
    kHttpIdle = 0,
    kHttpConnecting = 1,
    kHttpSending = 2,
    kHttpWaiting = 3,
    kHttpHeader = 4,
    kHttpBody = 5,
    kHttpDone = 6,
    kHttpFailed = 7,
};

constexpr int kHttpMinBuffer = 4096;
constexpr int kHttpTextSize = 1024;

// Buffer sizes below 4096 become 4096; null when anything cannot be made.
ProtoHttpRef* ProtoHttpCreate(int bufferSize);
void ProtoHttpDestroy(ProtoHttpRef* ref);
// Starts a GET (a HEAD when headOnly); the body bytes placed (0).
int ProtoHttpGet(ProtoHttpRef* ref, const char* url, int headOnly);
// Starts a POST (a PUT when put); a length of 0 or less takes strlen(body). Returns the body bytes
// placed in the buffer (a longer body is cut to the room after the header).
int ProtoHttpPost(ProtoHttpRef* ref, const char* url, const char* body, int length, int put);
// Runs the state machine; a negative value when the response header is refused.
int ProtoHttpUpdate(ProtoHttpRef* ref);
// Copies minimum..maximum body bytes: their number, 0 while fewer are ready, -1 at the end of the
// body, -2 after a failure, -3 before the body, -4 for a HEAD request.
int ProtoHttpRecv(ProtoHttpRef* ref, char* buffer, int minimum, int maximum);
// Reads the whole body across calls: its length once it ended (NUL-terminated), 0 while it is
// incomplete or not yet started, -5 when size - 1 bytes did not hold it, else ProtoHttpRecv's
// other negative results.
int ProtoHttpRecvAll(ProtoHttpRef* ref, char* buffer, int size);
// 'apnd' extra header text (pointer2), 'disc' close the connection, 'hver' require "HTTP" at a
// response's start, 'keep' keep-alive, 'rmax' most redirects, 'spam' debug level, 'time' time-out
// in ms. 0, or -1 for other selectors.
int ProtoHttpControl(ProtoHttpRef* ref, uint32_t selector, int value, void* pointer, void* pointer2);
// 'code', 'data', 'done', 'host', 'info', 'rtxt', 'sque', 'time'; once the header is read 'body'
// (content length, -1 when none), 'date', 'head', 'htxt'. Others: -1 once the header is read or the
// request failed, -2 before.
int ProtoHttpStatus(ProtoHttpRef* ref, uint32_t selector, void* buffer, int bufferLength);

// URL parts: scheme (at most 7 characters), host (255), port (0 when absent) and the path.
struct ProtoHttpUrl {
    char scheme[8];
    char host[256];
    int port;
    const char* path;
};
void ProtoHttpParseUrl(const char* url, ProtoHttpUrl* out);
