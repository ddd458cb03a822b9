/*
 * Turns a buffer into a 16-byte keyed digest: an MD5 chain fills 64 bytes, which are raised to the
 * key's exponent modulo its modulus. The key is a single object shared by the whole process, so
 * replacing it changes the digests computed afterwards.
 */
#include "game/engine/save/SaveDigest.h"

#include <cstring>

#include "game/core/crypto/BigNumber1040.h"
#include "game/core/crypto/MD5.h"

namespace {

SaveDigestKey DefaultKey()
{
    SaveDigestKey k{};
    // Bytes 01 00 01 read little-endian give 0x010001, which is 65537.
    k.exponent[0] = 0x01; // 65537
    k.exponent[2] = 0x01;
    // 2^512 - 569: every byte 0xFF except the lowest two, 0xFFFF - 568 = 0xFDC7.
    std::memset(k.modulus, 0xFF, sizeof k.modulus);
    k.modulus[0] = 0xC7;
    k.modulus[1] = 0xFD;
    return k;
}

SaveDigestKey& Key()
{
    static SaveDigestKey key = DefaultKey();
    return key;
}

} // namespace

const SaveDigestKey& GetSaveDigestKey() { return Key(); }

bool SetSaveDigestKey(const SaveDigestKey& key)
{
    bool nonZero = false;
    for (uint8_t b : key.modulus)
        nonZero = nonZero || b;
    if (!nonZero)
        return false;
    Key() = key;
    return true;
}

void ResetSaveDigestKey() { Key() = DefaultKey(); }

void ComputeSaveDigest(const void* data, size_t length, uint8_t digest[16])
{
    uint8_t chain[64];
    MD5::Digest(data, length, chain);
    // Each pass hashes the 16 bytes before its output: i = 2 reads chain[16..31] and writes
    // chain[32..47].
    for (int i = 1; i < 4; ++i)
        MD5::Digest(chain + 16 * (i - 1), 16, chain + 16 * i);

    BigNumber1040 x, e, m;
    BigNumber1040::FromBytes(x, chain, sizeof chain);
    BigNumber1040::FromBytes(e, Key().exponent, 64);
    BigNumber1040::FromBytes(m, Key().modulus, 64);
    BigNumber1040::PowMod(x, e, m);
    uint8_t y[64];
    BigNumber1040::ToBytes(x, y, sizeof y);
    std::memcpy(digest, y, 16);
}
