/*
 * Reads a damage image in place, stage by stage: Open checks the sizes, Transfer copies raw state,
 * BeginDataBlock steps over the records, and ReadPointer turns the words after them into record
 * offsets. The stages share one cursor, mPosition, and mMode refuses reads out of turn. The buffer
 * is not copied, so it must outlive the reader.
 */
#include "game/damage/MemImage.h"

#include "game/core/chunk/bChunk.h"

#include <cstring>

namespace {

uint32_t Word(const uint8_t* p)
{
    // Built byte by byte as little-endian, so neither alignment nor the host's byte order matters.
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

// Damage images pass through the chunk loader untouched.
bChunkLoader gDamageImageLoader(kDamageImageChunkId, &AcceptImageChunk, &AcceptImageChunk);

} // namespace

int AcceptImageChunk(bChunk* chunk) { return chunk != nullptr && chunk->GetID() == kDamageImageChunkId ? 1 : 0; }

bool MemImageLoadObj::Open(const uint8_t* data, std::size_t size)
{
    *this = MemImageLoadObj();
    if (data == nullptr || size < kDamageImageHeader || Word(data) != kDamageImageChunkId)
        return false;
    const std::size_t length = std::size_t(Word(data + 4)) + 8;
    if (length > size)
        return false;
    const std::size_t dataSize = Word(data + 12);
    const std::size_t fixed = kDamageImageHeader + kDamageImageBlockA + kDamageImageBlockB;
    // Testing `fixed` first keeps the unsigned subtraction from wrapping.
    if (fixed > length || dataSize > length - fixed)
        return false;
    mData = data;
    mLength = length;
    mDataSize = uint32_t(dataSize);
    mPosition = kDamageImageHeader;
    mOpen = true;
    return true;
}

bool MemImageLoadObj::Transfer(void* out, std::size_t length)
{
    // Compared with the room left, since adding a huge length to the position could wrap.
    if (!mOpen || mMode != kRaw || length > mLength - mPosition)
        return false;
    if (out != nullptr && length != 0)
        std::memcpy(out, mData + mPosition, length);
    mPosition += length;
    return true;
}

bool MemImageLoadObj::BeginDataBlock()
{
    mSkipped = false;
    if (!mOpen || mDataSize > mLength - mPosition)
        return false;
    mDataBase = mPosition;
    mPosition += mDataSize;
    mMode = kDataBlock;
    mSkipped = true;
    return false;
}

void MemImageLoadObj::Align(std::size_t n)
{
    if (n == 0)
        return;
    // Rounds up from the chunk's start: 2705 with n = 16 gives 2720.
    const std::size_t aligned = (mPosition + n - 1) / n * n;
    mPosition = aligned <= mLength ? aligned : mLength;
}

bool MemImageLoadObj::ReadPointer(std::size_t recordSize, bool& present, uint32_t& offset)
{
    present = false;
    offset = 0;
    if (!mOpen || mMode != kPointers || mLength - mPosition < 4)
        return false;
    const uint32_t word = Word(mData + mPosition);
    mPosition += 4;
    if (word == 0)
        return true;
    // Word 1 names offset 0. With 100 data bytes and 40-byte records, word 61 (offset 60) just
    // fits and 62 is refused.
    const std::size_t at = std::size_t(word) - 1;
    if (at > mDataSize || recordSize > mDataSize - at)
        return false;
    present = true;
    offset = uint32_t(at);
    return true;
}
