#pragma once
// A writer that stores nothing and keeps the CRC-32 (IEEE 802.3, reflected polynomial
// 0xEDB88320) of every byte passed to it. Passing a previous getCrc() as the initial value
// continues the CRC over further bytes.
#include "physics/base/stream/hkStreamWriter.h"

// One step of the bitwise CRC: eight shifts, XORing the polynomial after each dropped 1 bit.
uint32_t hkCrc32ByteStep(uint32_t index);

class hkCrc32StreamWriter : public hkStreamWriter {
public:
    explicit hkCrc32StreamWriter(uint32_t initialValue = 0) : m_state(~initialValue) {}

    hkBool isOk() const override { return 1; }
    int write(const void* buffer, int count) override;
    uint32_t getCrc() const { return ~m_state; }

private:
    uint32_t m_state;
};
