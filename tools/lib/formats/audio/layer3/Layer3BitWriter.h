#pragma once
// Bit writer for layer-3 payloads: most significant bit of each byte first, as the decoder reads.
#include <cstdint>
#include <vector>

namespace nrtools::layer3 {

class BitWriter {
public:
    // The low n bits of v (n 0-32).
    void Put(uint32_t v, int n)
    {
        for (int i = n - 1; i >= 0; --i)
            PutBit((v >> i) & 1u);
    }
    void PutBit(uint32_t bit)
    {
        if (bits_ % 8 == 0)
            bytes_.push_back(0);
        if (bit)
            bytes_.back() |= static_cast<uint8_t>(0x80u >> (bits_ % 8));
        ++bits_;
    }
    void Append(const BitWriter& other)
    {
        for (int i = 0; i < other.bits_; ++i)
            PutBit((other.bytes_[i / 8] >> (7 - i % 8)) & 1u);
    }
    int Bits() const { return bits_; }
    // Pads with zero bits to the byte boundary.
    const std::vector<uint8_t>& Bytes() const { return bytes_; }

private:
    std::vector<uint8_t> bytes_;
    int bits_ = 0;
};

} // namespace nrtools::layer3
