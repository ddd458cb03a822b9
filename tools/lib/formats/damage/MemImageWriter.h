#pragma once
// Writes damage memory images: raw state blocks, then (mode 1) records appended to the data block,
// then (mode 2) one pointer word per pointer: 0 for none, else the record's offset + 1.
#include <cstddef>
#include <cstdint>
#include <vector>

class MemImageWriter {
public:
    enum Mode { kRaw = 0, kDataBlock = 1, kPointers = 2 };

    // Mode 0: raw bytes of the state blocks.
    void Transfer(const void* bytes, std::size_t length);
    // Mode 1 from here; true, so the caller writes the data block.
    bool BeginDataBlock();
    // Mode 1: appends a record to the data block and returns its offset there.
    uint32_t Append(const void* bytes, std::size_t length);
    void Align(std::size_t n);
    void BeginPointers() { mMode = kPointers; }
    // Mode 2: a pointer word for a record at `offset`, or 0 when there is none.
    void Pointer(bool present, uint32_t offset);
    // The finished chunk: header (id, size, spare, data-block size, spare) and the parts.
    std::vector<uint8_t> Finish() const;

private:
    Mode mMode = kRaw;
    std::vector<uint8_t> mRaw, mData, mWords;
};
