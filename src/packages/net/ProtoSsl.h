#pragma once
// The library's TCP stream connection: resolves a host name, connects, and then carries bytes as
// they are (plain) or runs the client side of SSL 3.0 (secure) with RSA key exchange, RC4-128 and
// an MD5 or SHA-1 MAC, no session resumption and no client certificate. Non-blocking: the owner
// calls ProtoSslUpdate regularly and polls 'stat'. Nothing is allocated after connect: records and
// key material live in one state record.
#include <cstdint>

struct ProtoSslRef;
struct NetSocket;

// Connection states.
enum : int {
    kSslIdle = 0,
    kSslResolving = 1,
    kSslAddressKnown = 2,
    kSslConnecting = 3,
    kSslSendHello = 20,
    kSslWaitServer = 21,
    kSslSendKeyExchange = 22,
    kSslSendChangeCipher = 23,
    kSslSendFinished = 24,
    kSslWaitChangeCipher = 25,
    kSslWaitFinished = 26,
    kSslSecureUp = 30,
    kSslPlainUp = 31,
    kSslLookupFailed = 4097,
    kSslConnectFailed = 4098,
    kSslCertificateRejected = 4099,
    kSslProtocolFailed = 4100,
};

// The most application data one record carries.
constexpr int kSslMaxSendRecord = 16000;

ProtoSslRef* ProtoSslCreate();
void ProtoSslDestroy(ProtoSslRef* ref);
// 0; -8 when the secure state cannot be allocated; -9 when no socket opens. The host text is a
// name or dotted address with an optional ":port" (which wins over `port`); a name that is not a
// dotted address and no `address` (host order) start a lookup.
int ProtoSslConnect(ProtoSslRef* ref, int secure, const char* host, uint32_t address, int port);
// Accepts a plain connection on a listening object; null when secure is asked or none waits.
ProtoSslRef* ProtoSslAccept(ProtoSslRef* listener, int secure, void* address, int* addressLength);
// Opens a plain listening object bound to the address (host order) and port (tests' servers).
ProtoSslRef* ProtoSslListen(uint32_t address, int port);
int ProtoSslDisconnect(ProtoSslRef* ref);
void ProtoSslUpdate(ProtoSslRef* ref);
// Bytes taken, 0 while a record is still being written, -1 in any state but up. A negative length
// sends a NUL-terminated text. A secure record carries at most 16000 bytes.
int ProtoSslSend(ProtoSslRef* ref, const void* data, int length);
// Bytes, 0 when nothing is ready, -1 when closed and nothing is ready (or not up).
int ProtoSslRecv(ProtoSslRef* ref, void* buffer, int size);
// 'sock' with a pointer-sized buffer gives the socket record; 'stat' -1 after a failure, 0 until
// up, else the socket's answer; 'stte' the connection state; others go to the socket layer.
int ProtoSslStat(ProtoSslRef* ref, uint32_t selector, void* buffer, int size);

// HTTP dates ("Sun, 06 Nov 1994 08:49:37 GMT", "Sunday, 06-Nov-94 08:49:37 GMT",
// "Sun Nov  6 08:49:37 1994") to seconds since 1970; 0 when the text gives no valid time.
uint32_t NetDateParse(const char* text);
struct NetTimeFields {
    int seconds, minutes, hours, monthDay, month, year, weekDay, yearDay; // year since 1900, month 0..11
};
NetTimeFields NetTimeToFields(uint32_t seconds);
// The seconds value whose year, month, day of the month, hours, minutes and seconds are these (day
// of the year and weekday are not looked at); 0 when no value in the unsigned 32-bit range has them.
uint32_t NetFieldsToTime(const NetTimeFields& fields);
