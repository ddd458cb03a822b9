#pragma once
// The 16-byte digest a save image carries: a keyed transform of an MD5 chain over the image.
// D1 = MD5(data), D2..D4 = MD5 of the previous digest; X = D1..D4 read as a 512-bit little-endian
// number; Y = X^E mod M; the digest is the first 16 little-endian bytes of Y. Images written and
// read with the same E and M match.
#include <cstddef>
#include <cstdint>

struct SaveDigestKey {
    uint8_t exponent[64]; // E, little-endian
    uint8_t modulus[64];  // M, little-endian, non-zero
};

// The key the program uses: a default of its own (E = 65537, M = 2^512 - 569) until replaced.
const SaveDigestKey& GetSaveDigestKey();
// Replaces the key; false (and no change) when the modulus is zero.
bool SetSaveDigestKey(const SaveDigestKey& key);
// Restores the default key.
void ResetSaveDigestKey();

void ComputeSaveDigest(const void* data, size_t length, uint8_t digest[16]);
