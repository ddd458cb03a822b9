#pragma once
// Writes damage memory images: raw state blocks, then (mode 1) records appended to the data block,
// then (mode 2) one pointer word per pointer: 0 for none, else the record's offset + 1. It is the
// writing serializer of the damage system's image walk.
#include "game/damage/MemImage.h"

#include <cstddef>
#include <cstdint>
#include <vector>

class MemImageWriter final : public MemImageInterface {
public:
    // Mode 0: raw bytes of the state blocks.
    bool Transfer(void* bytes, std::size_t length) override;
    // Mode 1 from here; true, so the caller writes the data block.
    bool BeginDataBlock() override;
    // Mode 1: appends a record to the data block and returns its offset there.
    uint32_t Append(const void* bytes, std::size_t length) override;
    void Align(std::size_t n) override;
    std::size_t Tell() const override;
    // Mode 2: a pointer word for a record at `offset`, or 0 when there is none.
    void Pointer(bool present, uint32_t offset);
    bool Pointer(bool& present, uint32_t& offset, std::size_t recordSize) override;
    const uint8_t* DataAt(uint32_t offset) const override
    {
        return offset <= mData.size() ? mData.data() + offset : nullptr;
    }
    std::size_t DataBlockSize() const override { return mData.size(); }
    // The finished chunk: header (id, size, spare, data-block size, spare) and the parts.
    std::vector<uint8_t> Finish() const;

private:
    std::vector<uint8_t> mRaw, mData, mWords;
};
