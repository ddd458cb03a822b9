/*
 * Collects a damage image in three byte buffers, one per mode, and joins them behind a five-word
 * header in Finish. A call that does not belong to the current mode stores nothing and still
 * reports success, so one walk can run unchanged in every mode.
 */
#include "formats/damage/MemImageWriter.h"

namespace {

void Put(std::vector<uint8_t>& b, uint32_t w)
{
    for (int i = 0; i < 4; ++i)
        b.push_back(uint8_t(w >> (8 * i)));
}

} // namespace

bool MemImageWriter::Transfer(void* bytes, std::size_t length)
{
    if (mMode != kRaw || bytes == nullptr)
        return true;
    const auto* p = static_cast<const uint8_t*>(bytes);
    mRaw.insert(mRaw.end(), p, p + length);
    return true;
}

std::size_t MemImageWriter::Tell() const
{
    return kDamageImageHeader + mRaw.size() + mData.size() + mWords.size();
}

bool MemImageWriter::BeginDataBlock()
{
    mMode = kDataBlock;
    return true;
}

uint32_t MemImageWriter::Append(const void* bytes, std::size_t length)
{
    const auto offset = uint32_t(mData.size());
    if (mMode == kDataBlock && bytes != nullptr) {
        const auto* p = static_cast<const uint8_t*>(bytes);
        mData.insert(mData.end(), p, p + length);
    }
    return offset;
}

// Rounds the block up to a multiple of n with zero bytes: 13 bytes with n = 8 become (13 + 7) / 8
// * 8 = 16. Call it before Append, whose returned offset is the size at that moment.
void MemImageWriter::Align(std::size_t n)
{
    if (mMode == kDataBlock && n != 0)
        mData.resize((mData.size() + n - 1) / n * n, 0);
}

void MemImageWriter::Pointer(bool present, uint32_t offset)
{
    // The + 1 keeps a record at offset 0 (word 1) apart from no record (word 0).
    if (mMode == kPointers)
        Put(mWords, present ? offset + 1 : 0);
}

bool MemImageWriter::Pointer(bool& present, uint32_t& offset, std::size_t recordSize)
{
    (void)recordSize;
    Pointer(present, offset);
    return true;
}

std::vector<uint8_t> MemImageWriter::Finish() const
{
    std::vector<uint8_t> out;
    Put(out, 0x3460D);
    // The size leaves out the id and itself, so 12 of the 20 header bytes count.
    Put(out, uint32_t(12 + mRaw.size() + mData.size() + mWords.size()));
    Put(out, 0);
    Put(out, uint32_t(mData.size()));
    Put(out, 0);
    out.insert(out.end(), mRaw.begin(), mRaw.end());
    out.insert(out.end(), mData.begin(), mData.end());
    out.insert(out.end(), mWords.begin(), mWords.end());
    return out;
}
