#pragma once
// The bit stream online race messages are written into and read from: a fixed byte array, a write
// bit count and a read bit position. Fields go most significant bit first; the first bit lands in
// bit 7 of byte 0. Writes past the capacity are dropped and reads past what was written give zero
// bits (both are marked as overrun), so a short or forged message can never leave the buffer.
#include <cstddef>
#include <cstdint>

class PacketBitBuffer {
public:
    static constexpr int32_t kCapacityBytes = 2592;
    static constexpr int32_t kCapacityBits = kCapacityBytes * 8;

    // The whole array starts zeroed, so a read past a short message yields zeros, never old bytes.
    PacketBitBuffer() : mData{} {}

    // Copies `length` received bytes in (at most the capacity); the write bit count becomes 8 x the
    // bytes taken. The read position is left alone.
    void SetData(const void* bytes, size_t length);
    void WriteBits(uint32_t value, int n);
    uint32_t ReadBits(int n);
    void WriteFloat(float value);
    float ReadFloat();
    // A 16-bit length, then the bytes.
    void WriteBytes(const void* bytes, uint16_t length);
    // The stored length (a negative one reads nothing); at most `capacity` bytes are kept, the rest
    // is skipped.
    int32_t ReadBytes(void* destination, size_t capacity);
    // A byte string of the text's length, without its terminating NUL.
    void WriteString(const char* text);
    // ReadBytes into `text` keeping room for the NUL stored after the bytes kept (capacity 0 stores
    // nothing); the stored length.
    int32_t ReadString(char* text, size_t capacity);

    const uint8_t* Data() const { return mData; }
    int32_t WriteBitCount() const { return mWriteBits; }
    int32_t ReadBitPosition() const { return mReadBits; }
    int32_t ByteSize() const { return (mWriteBits + 7) / 8; }
    // A write that did not fit, or a read past the written bits.
    bool Overrun() const { return mOverrun; }

private:
    uint8_t mData[kCapacityBytes];
    int32_t mWriteBits = 0;
    int32_t mReadBits = 0;
    bool mOverrun = false;
};
