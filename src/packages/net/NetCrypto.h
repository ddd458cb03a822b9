#pragma once
// Digests, RSA public-key operations and random bytes for the secure connection and its
// certificate check. MD5 (RFC 1321) and SHA-1 (FIPS 180-1) follow their standards; every context
// lives in the caller's memory and nothing is allocated.
#include <cstddef>
#include <cstdint>

#include "packages/net/NetUtil.h"

struct NetMd5Context {
    uint8_t block[72]; // 64-byte block and 8 spare bytes that the final padding may touch
    uint32_t count;    // bytes hashed (messages up to 2^32 - 1 bytes)
    uint32_t state[4];
};
static_assert(sizeof(NetMd5Context) == 92, "MD5 context is 92 bytes");

struct NetSha1Context {
    uint32_t count;   // bytes hashed
    uint32_t waiting; // bytes in the block buffer
    uint32_t state[5];
    uint8_t block[64];
};
static_assert(sizeof(NetSha1Context) == 92, "SHA-1 context is 92 bytes");

void NetMd5Init(NetMd5Context* context);
// A negative length hashes a NUL-terminated text.
void NetMd5Update(NetMd5Context* context, const void* data, int length);
// Output size above 32: 32 lower-case hexadecimal digits and a NUL; else the first min(size, 16)
// digest bytes.
void NetMd5Final(NetMd5Context* context, void* output, int outputSize);

void NetSha1Init(NetSha1Context* context);
void NetSha1Update(NetSha1Context* context, const void* data, int length);
// Writes min(length, 20) digest bytes; returns the count.
int NetSha1Final(NetSha1Context* context, void* output, int length);
// Whole blocks go through the processor's SHA instructions where it has them (the same digest);
// false keeps every block on the portable code, to compare the two.
void NetSha1UseShaUnit(bool allowed);

// RSA products of 1024- and 2048-bit moduli run on the processor's mulx, adcx and adox
// instructions where it has them (the same results); false keeps them on the portable code, to
// compare the two.
void NetRsaUseAdx(bool allowed);

constexpr int kNetRsaMaxBytes = 256;

struct NetRsaContext {
    int modulusLength;  // bytes, at most 256
    int exponentLength; // bytes, at most 256
    uint8_t block[1024]; // the input, then the output
    uint8_t modulus[kNetRsaMaxBytes];
    uint8_t exponent[kNetRsaMaxBytes];
    uint8_t result[kNetRsaMaxBytes]; // the whole result of the last run, modulus length bytes
};

void NetRsaInit(NetRsaContext* context, const uint8_t* modulus, int modulusLength, const uint8_t* exponent,
                int exponentLength);
// PKCS #1 v1.5 block type 2 for encryption: 0, 2, nonzero random padding, 0, the data at the end of
// a modulus-length block. -1 when the data leaves fewer than 8 padding bytes.
int NetRsaPadForEncrypt(NetRsaContext* context, const uint8_t* data, int length);
// Raw data (a signature) into the block, right-aligned to the modulus length when shorter.
void NetRsaSetBlock(NetRsaContext* context, const uint8_t* data, int length);
// block = block^exponent mod modulus. The block receives the result most significant byte first,
// modulus length rounded down to even bytes (the top byte of an odd-length modulus is dropped);
// `result` keeps all modulus-length bytes. -1 for an empty modulus or one of value below 2, else the
// number of bytes written to the block.
int NetRsaRun(NetRsaContext* context);

// Stirs the random pool (the clock, a scratch sample and the system's random source); with a
// buffer, keys `cipher` with the pool and XORs the key stream into the buffer (a zero buffer
// receives plain key stream).
void NetRandomBytes(NetRc4State* cipher, uint8_t* buffer, int length);
