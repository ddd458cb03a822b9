#pragma once
// Small stateless helpers shared by every module of the network library and by the online-service
// client: RC4 with a skippable position, base64, the library's string hash, byte order, bounded
// string functions and IPv4 address text.
#include <cstddef>
#include <cstdint>

// Four-character selectors of the status and control functions: the first character in the most
// significant byte, so NetSel("macx") is 0x6D616378.
constexpr uint32_t NetSel(const char (&s)[5])
{
    return (uint32_t(uint8_t(s[0])) << 24) | (uint32_t(uint8_t(s[1])) << 16) | (uint32_t(uint8_t(s[2])) << 8) |
           uint32_t(uint8_t(s[3]));
}

// IPv4 socket address as the wire and the socket layer keep it (16 bytes): family, port (network
// order), address (network order) and 8 more bytes; the socket layer stamps a datagram's arrival
// time big-endian into bytes 8..11.
struct NetSockAddr {
    uint16_t family;
    uint8_t port[2];
    uint8_t addr[4];
    uint8_t extra[8];
};
static_assert(sizeof(NetSockAddr) == 16, "socket address is 16 bytes");
constexpr uint16_t kNetAfInet = 2;

// Builders and readers of NetSockAddr fields in host order.
NetSockAddr NetMakeAddr(uint32_t address, uint16_t port);
uint32_t NetAddrGetAddr(const NetSockAddr& a);
uint16_t NetAddrGetPort(const NetSockAddr& a);
void NetAddrSetAddr(NetSockAddr& a, uint32_t address);
void NetAddrSetPort(NetSockAddr& a, uint16_t port);

// RC4: the permutation, then the indexes i and j.
struct NetRc4State {
    uint8_t table[256];
    uint8_t i;
    uint8_t j;
};
static_assert(sizeof(NetRc4State) == 258, "RC4 state is 258 bytes");

// Keys the table; the schedule runs `rounds` times (at least once) with j carried over. One round
// is standard RC4.
void NetRc4Init(NetRc4State* state, const uint8_t* key, int keyLength, int rounds);
void NetRc4Apply(NetRc4State* state, uint8_t* data, int length);
void NetRc4Skip(NetRc4State* state, int count);

// Base64 (RFC 4648, standard alphabet). Encode writes 4 characters per 3 bytes and a NUL.
void NetBase64Encode(int length, const uint8_t* data, char* out);
// 1 when the text (a multiple of 4 characters, '=' only as padding of the last group) decoded
// into out; 0 otherwise.
int NetBase64Decode(int length, const char* text, uint8_t* out);

uint32_t NetStringHash(const char* text);

// Copies `count` bytes between buffers that do not overlap, as memcpy does. The C library's
// string-move path for large copies runs more than ten times slower on some processors when the
// destination lies 1 to 31 bytes past the source modulo 4 KiB (two buffers of one size allocated
// one after the other are 16 bytes apart so); such copies move 128 bytes a step in 32-byte vector
// registers instead (64 in 16-byte ones on a processor without them: 16-byte steps run at two
// thirds of the library's speed where the library is not slowed). From 32 bytes on the library's
// copy is the faster again. On a processor with 64-byte vector registers every copy of 4 KiB or
// more moves 256 bytes a step in them, at any distance: faster there than the library's copy.
void NetCopyBytes(void* destination, const void* source, size_t count);
// Formatted print of at most size - 1 characters; the empty text and 0 when it does not fit.
int NetFormat(char* buffer, int size, const char* format, ...) __attribute__((format(printf, 3, 4)));
// "%d" of the value in a static buffer.
const char* NetIntText(int value);
const char* NetStrStrI(const char* text, const char* pattern);
int NetStrCmpI(const char* a, const char* b);
int NetStrNCmpI(const char* a, const char* b, int n);
// Copies at most n characters; position n - 1 always holds a NUL.
void NetStrCopy(char* destination, const char* source, int n);
int NetStrCopyN(char* destination, int destinationSize, const char* source, int sourceCount);
int NetStrCat(char* destination, const char* source, int size);

uint16_t NetHtons(uint16_t v);
uint16_t NetNtohs(uint16_t v);
uint32_t NetHtonl(uint32_t v);
uint32_t NetNtohl(uint32_t v);

// Family difference, else -1/0/1 over port and address (6 bytes) or 14 bytes for other families.
int NetSockaddrCompare(const NetSockAddr* a, const NetSockAddr* b);
// Dotted text into the address bytes; -1 (bytes cleared) for a malformed text.
int NetTextToAddress(NetSockAddr* address, const char* text);
// Dotted text of the address bytes; null for sizes up to 15.
char* NetAddressToText(const NetSockAddr* address, char* out, int size);
// Dotted text of a host-order address in a static buffer.
const char* NetAddressText(uint32_t address);
// "a.b.c.d:port[:port2]": bit 1 address non-zero, 2 first ':' seen, 4 second ':' seen.
int NetParseAddressPorts(uint32_t* address, uint16_t* port, uint16_t* port2, const char* text);
