#pragma once
// The framed-packet connection: the online services' request and reply packets over one stream
// connection (plain or SSL 3.0). Packets are {kind, code, total length} big-endian and a body of
// key=value text. The module queues output, reassembles input, connects and reconnects by itself
// and reports connection changes to its reader as synthetic packets of kind 0xFFFFFFFF: code
// 0xFFFFFFFF when connected, 0xFEFEFEFE when the connection dropped.
#include <cstdint>

struct ProtoFrameRef;

constexpr uint32_t kFrameSynthetic = 0xFFFFFFFFu;
constexpr uint32_t kFrameConnected = 0xFFFFFFFFu;
constexpr uint32_t kFrameDisconnected = 0xFEFEFEFEu;
constexpr int kFrameHeader = 12;
constexpr uint32_t kFrameRetryMs = 30000;

// States.
enum : int { kFrameIdle = 0, kFrameConnecting = 2, kFrameUp = 3, kFrameDown = 4 };

// Both buffers hold `size` bytes; null when allocation fails.
ProtoFrameRef* ProtoFrameCreate(int size);
void ProtoFrameDestroy(ProtoFrameRef* ref);
// -1 when a stream exists already; the connection starts in the next update.
int ProtoFrameConnect(ProtoFrameRef* ref, const char* host, uint32_t address, int port);
void ProtoFrameSetSecure(ProtoFrameRef* ref, int value);
int ProtoFrameDisconnect(ProtoFrameRef* ref);
// Queues one packet (a negative body length sends strlen + 1 bytes); -1 when it does not fit.
int ProtoFrameSend(ProtoFrameRef* ref, uint32_t kind, uint32_t code, const void* body, int bodyLength);
// The held packet's kind, code and body (NUL-terminated in the input buffer); its body length, or
// -1 when none is complete.
int ProtoFramePeek(ProtoFrameRef* ref, uint32_t* kind, uint32_t* code, const char** body);
// Copies the held packet's body (at most bufferSize bytes) and releases it; its body length.
int ProtoFrameRecv(ProtoFrameRef* ref, uint32_t* kind, uint32_t* code, void* buffer, int bufferSize);
int ProtoFrameStatus(ProtoFrameRef* ref, uint32_t selector, void* buffer, int bufferLength);
void ProtoFrameUpdate(ProtoFrameRef* ref);
