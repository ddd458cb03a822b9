#pragma once
// The security values requests carry: the hashed hardware id (MD5 of the adapter address text),
// the session key (four 32-bit numbers from the operating system's random source as "%x%x%x%x"),
// and the session key encrypted with the service's RSA public key (OAEP, big-endian output).
#include <cstddef>
#include <cstdint>

namespace VastaAdClient3 {

// 32 lower-case hex digits and a terminator; false when no adapter address can be read.
bool VastaHashedHardwareId(char (&out)[33]);
// A new session key text (up to 32 characters); false when the random source fails.
bool VastaMakeSessionKey(char (&out)[33]);

// The public key blob: u32 LE modulus byte count, the modulus (least significant byte first),
// u32 LE exponent byte count, the exponent (least significant byte first).
// Its whole length when well formed (modulus 1 to 512 bytes, exponent 1 to 4 bytes, nothing
// missing), 0 otherwise.
size_t VastaPublicKeyBlobLength(const uint8_t* blob, size_t available);
// RSA-OAEP (SHA-1) encryption of the bytes; the output in big-endian order. The output length,
// 0 on any failure (the key malformed, the output larger than `capacity`).
size_t VastaEncryptToken(const uint8_t* keyBlob, size_t keyBlobLength, const uint8_t* bytes, size_t count,
                         uint8_t* out, size_t capacity);

} // namespace VastaAdClient3
