/*
 * Keeps the two global lists and does the bounds-checked writing and reading of a savable's chunk.
 * The image walk sets cursor, end, blockStart and blockSize on a savable first; WriteChunk then
 * moves the cursor on, while ReadChunk leaves it in place. The lists hold bare pointers and own
 * nothing, so the destructors must take their objects out.
 */
#include "game/data/save/MemcardSavable.h"

#include "game/core/string/bStringHash.h"

#include <algorithm>
#include <cstring>

namespace Qv::Memcard {

namespace {

std::vector<IMemcardSavable*>& Savables()
{
    // Built on the first call, so an object constructed during static initialisation finds the
    // list ready.
    static std::vector<IMemcardSavable*> list;
    return list;
}

std::vector<IMemcardNotifiable*>& Notifiables()
{
    static std::vector<IMemcardNotifiable*> list;
    return list;
}

void PutLe32(uint8_t* at, uint32_t v)
{
    at[0] = uint8_t(v);
    at[1] = uint8_t(v >> 8);
    at[2] = uint8_t(v >> 16);
    at[3] = uint8_t(v >> 24);
}

uint32_t GetLe32(const uint8_t* at)
{
    return uint32_t(at[0]) | uint32_t(at[1]) << 8 | uint32_t(at[2]) << 16 | uint32_t(at[3]) << 24;
}

// Keeps the order of the remaining items, which for savables is the block order.
template <class T>
void Remove(std::vector<T*>& list, T* item)
{
    list.erase(std::remove(list.begin(), list.end(), item), list.end());
}

} // namespace

const std::vector<IMemcardSavable*>& GetSavableList() { return Savables(); }
const std::vector<IMemcardNotifiable*>& GetNotifiableList() { return Notifiables(); }

IMemcardSavable::~IMemcardSavable()
{
    if (mListed)
        Remove(Savables(), this);
}

void IMemcardSavable::Register(const char* name, bool keepOutOfList)
{
    mTag = bStringHash(name);
    if (!keepOutOfList && !mListed) {
        Savables().push_back(this);
        mListed = true;
    }
}

// For 20 payload bytes, padded is 32, the size field holds 24 and the cursor moves on by 48.
uint8_t* IMemcardSavable::WriteChunk(uint32_t chunkTag, const void* payload, size_t length)
{
    if (cursor == nullptr || end == nullptr || cursor > end)
        return nullptr;
    const size_t room = size_t(end - cursor);
    const size_t padded = (length + 15) & ~size_t(15);
    // The header is compared before it is subtracted, so the remaining room cannot wrap below
    // zero.
    if (length > 0xFFFFFFFFu - 4 || room < kChunkHeaderSize || padded > room - kChunkHeaderSize)
        return nullptr;
    std::memset(cursor, 0, kChunkHeaderSize);
    PutLe32(cursor, chunkTag);
    PutLe32(cursor + 4, uint32_t(length + 4));
    uint8_t* data = cursor + kChunkHeaderSize;
    if (payload != nullptr && length > 0)
        std::memcpy(data, payload, length);
    std::memset(data + length, 0, padded - length);
    cursor = data + padded;
    return data;
}

bool IMemcardSavable::ReadChunk(uint32_t* chunkTag, const uint8_t** payload, size_t* length) const
{
    if (cursor == nullptr || end == nullptr || blockStart == nullptr || cursor > end || blockStart > end)
        return false;
    // The block's end, bounded by the image's.
    const size_t toImageEnd = size_t(end - blockStart);
    if (toImageEnd < kBlockHeaderSize || blockSize > toImageEnd - kBlockHeaderSize)
        return false;
    const uint8_t* blockEnd = blockStart + kBlockHeaderSize + blockSize;
    if (cursor > blockEnd || size_t(blockEnd - cursor) < kChunkHeaderSize)
        return false;
    const uint32_t size = GetLe32(cursor + 4);
    // The stored size counts 4 bytes more than the payload, so 24 means 20; below 4 the
    // subtraction would wrap.
    if (size < 4 || size - 4 > size_t(blockEnd - cursor) - kChunkHeaderSize)
        return false;
    *chunkTag = GetLe32(cursor);
    *payload = cursor + kChunkHeaderSize;
    *length = size - 4;
    return true;
}

IMemcardNotifiable::IMemcardNotifiable() { Notifiables().push_back(this); }

IMemcardNotifiable::~IMemcardNotifiable() { Remove(Notifiables(), this); }

} // namespace Qv::Memcard
