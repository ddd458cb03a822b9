#include "game/render/cars/PacketBitBuffer.h"

#include <cstring>

void PacketBitBuffer::SetData(const void* bytes, size_t length)
{
    if (bytes == nullptr)
        length = 0;
    if (length > size_t(kCapacityBytes)) {
        length = kCapacityBytes;
        mOverrun = true;
    }
    if (length > 0)
        std::memcpy(mData, bytes, length);
    mWriteBits = int32_t(length * 8);
}

void PacketBitBuffer::WriteBits(uint32_t value, int n)
{
    if (n < 1 || n > 32)
        return;
    const int32_t w = mWriteBits;
    if (w + n > kCapacityBits) {
        mOverrun = true;
        return;
    }
    uint32_t v = value << (32 - n);
    int32_t p = w / 8;
    const int r = w % 8;
    mWriteBits = w + n;
    int left = n;
    if (r != 0) {
        const int k = 8 - r < left ? 8 - r : left;
        mData[p] = uint8_t(mData[p] | uint8_t(v >> (24 + r)));
        v = k == 32 ? 0 : v << k;
        left -= k;
        ++p;
    }
    // Whole bytes are stored, so the byte after the last bit may receive a zero (when it exists).
    if (left <= 8) {
        if (p < kCapacityBytes)
            mData[p] = uint8_t(v >> 24);
        return;
    }
    for (int bytes = (left + 7) / 8; bytes > 0 && p < kCapacityBytes; --bytes, ++p) {
        mData[p] = uint8_t(v >> 24);
        v <<= 8;
    }
}

uint32_t PacketBitBuffer::ReadBits(int n)
{
    if (n < 1 || n > 32)
        return 0;
    const int32_t q = mReadBits;
    if (q >= mWriteBits) {
        // Only ever moved forward; it stops growing once past every written bit.
        if (q <= kCapacityBits)
            mReadBits = q + n;
        mOverrun = true;
        return 0;
    }
    mReadBits = q + n;
    // At most 5 bytes hold the field; bytes past the array read as 0.
    const int32_t p = q / 8;
    const int r = q % 8;
    const int bytes = (r + n + 7) / 8;
    uint64_t accumulator = 0;
    for (int i = 0; i < bytes; ++i) {
        const uint64_t b = p + i < kCapacityBytes ? mData[p + i] : 0u;
        accumulator |= b << (56 - 8 * i);
    }
    uint32_t value = uint32_t((accumulator << r) >> (64 - n));
    // Bits past what was written or received read as 0.
    const int32_t valid = mWriteBits - q;
    if (valid < n) {
        value &= ~((uint32_t(1) << (n - valid)) - 1u);
        mOverrun = true;
    }
    return value;
}

void PacketBitBuffer::WriteFloat(float value)
{
    uint32_t bits;
    std::memcpy(&bits, &value, 4);
    WriteBits(bits, 32);
}

float PacketBitBuffer::ReadFloat()
{
    const uint32_t bits = ReadBits(32);
    float value;
    std::memcpy(&value, &bits, 4);
    return value;
}

void PacketBitBuffer::WriteBytes(const void* bytes, uint16_t length)
{
    WriteBits(length, 16);
    const auto* b = static_cast<const uint8_t*>(bytes);
    // As many whole bytes as fit go in at once, shifted by the write position's bit offset; the
    // rest is dropped and marks the overrun, as one 8-bit write at a time would.
    const int32_t w = mWriteBits;
    const int32_t room = (kCapacityBits - w) / 8;
    const int32_t fit = length < room ? length : room;
    if (fit < length)
        mOverrun = true;
    if (fit <= 0)
        return;
    const int32_t p = w / 8;
    const int r = w % 8;
    if (r == 0) {
        std::memcpy(mData + p, b, size_t(fit));
    } else {
        for (int32_t i = 0; i < fit; ++i) {
            mData[p + i] = uint8_t(mData[p + i] | (b[i] >> r));
            mData[p + i + 1] = uint8_t(b[i] << (8 - r)); // within the array: a partial byte follows
        }
    }
    mWriteBits = w + 8 * fit;
}

int32_t PacketBitBuffer::ReadBytes(void* destination, size_t capacity)
{
    const int32_t length = int16_t(ReadBits(16));
    auto* out = static_cast<uint8_t*>(destination);
    // The bytes that lie wholly inside what was written are taken at once; any after them go one
    // 8-bit read at a time, which gives their zero bits and marks the overrun.
    const int32_t q = mReadBits;
    const int32_t whole = q < mWriteBits ? (mWriteBits - q) / 8 : 0;
    const int32_t direct = length < whole ? length : whole;
    if (direct > 0) {
        const int32_t p = q / 8;
        const int r = q % 8;
        const int32_t kept = size_t(direct) < capacity ? direct : int32_t(capacity);
        if (r == 0) {
            if (kept > 0)
                std::memcpy(out, mData + p, size_t(kept));
        } else {
            for (int32_t i = 0; i < kept; ++i)
                out[i] = uint8_t((mData[p + i] << r) | (mData[p + i + 1] >> (8 - r)));
        }
        mReadBits = q + 8 * direct;
    }
    for (int32_t i = direct > 0 ? direct : 0; i < length; ++i) {
        const uint8_t b = uint8_t(ReadBits(8));
        if (size_t(i) < capacity)
            out[i] = b;
    }
    return length;
}

void PacketBitBuffer::WriteString(const char* text)
{
    const size_t length = text != nullptr ? std::strlen(text) : 0;
    WriteBytes(text, uint16_t(length > 0xFFFF ? 0xFFFF : length));
}

int32_t PacketBitBuffer::ReadString(char* text, size_t capacity)
{
    if (capacity == 0) {
        char none[1];
        return ReadBytes(none, 0);
    }
    const int32_t length = ReadBytes(text, capacity - 1);
    const size_t kept = length <= 0 ? 0 : (size_t(length) < capacity - 1 ? size_t(length) : capacity - 1);
    text[kept] = '\0';
    return length;
}
