#pragma once
// Ping: ICMP echo requests through a raw socket; replies and ICMP errors that quote a request are
// matched to the requests sent, giving round-trip times. One shared, reference-counted module.
#include <cstdint>

struct ProtoPingRef;

constexpr uint16_t kPingIdentifier = 0x6753;
constexpr int kPingMaxData = 256;

// What a finished request gives its caller.
struct ProtoPingResult {
    char addressText[64]; // "$" and eight hexadecimal digits
    uint32_t address;     // the responder (host order), or the destination after a time-out
    uint16_t result;      // round-trip ms, 0xFFFF after a time-out
    uint16_t sequence;
    uint8_t icmpType;
    uint8_t flag;
};

// Maximum pending requests (32 for 0). Null when no raw socket opens or binds.
ProtoPingRef* ProtoPingCreate(int maximum);
void ProtoPingDestroy(ProtoPingRef* ref);
// The address text is "$" and eight hexadecimal digits. A negative data length sends strlen + 1;
// data beyond 256 bytes is cut; a time-out of 0 or less is 5000 ms; a time-to-live outside 1..255
// is 64. The request's sequence number, or -1 (pending list full, bad address or failed send).
int ProtoPingRequest(ProtoPingRef* ref, const char* addressText, const void* data, int dataLength, int timeoutMs,
                     int timeToLive, int flag = 0);
// The first finished request: its round-trip ms, -1 when it timed out, 0 when none has finished.
// `length` gives the buffer's size and receives the reply payload's length.
int ProtoPingResponse(ProtoPingRef* ref, void* buffer, int* length, ProtoPingResult* result);
// The Internet checksum (RFC 1071) of the bytes.
uint16_t ProtoPingChecksum(const uint8_t* data, int length);
