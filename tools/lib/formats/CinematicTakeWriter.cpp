#include "formats/CinematicTakeWriter.h"

#include "formats/ChunkWriter.h"

#include <cstring>

namespace nrtools {

namespace {

void TwPut16(std::vector<uint8_t>& b, size_t at, uint16_t v)
{
    b[at] = uint8_t(v);
    b[at + 1] = uint8_t(v >> 8);
}

void TwPut32(std::vector<uint8_t>& b, size_t at, uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        b[at + i] = uint8_t(v >> (8 * i));
}

void TwAppend32(std::vector<uint8_t>& b, uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        b.push_back(uint8_t(v >> (8 * i)));
}

uint16_t TwGet16(const uint8_t* p)
{
    return uint16_t(p[0] | (p[1] << 8));
}

uint32_t TwGet32(const uint8_t* p)
{
    return uint32_t(p[0]) | (uint32_t(p[1]) << 8) | (uint32_t(p[2]) << 16) | (uint32_t(p[3]) << 24);
}

uint32_t TwBits(int e)
{
    const ICE::ElementRow& r = ICE::kElementRows[e];
    return r.type == ICE::kTypeFloat ? 32u : uint32_t(r.bits);
}

uint32_t TwCount(const TakeSpec& t, int e)
{
    const ICE::ElementRow& r = ICE::kElementRows[e];
    const TakeChannelSpec& c = t.channels[r.channel];
    if (c.segmentCount == 0)
        return 0;
    return r.isState != 0 ? c.segmentCount : c.keyCount;
}

uint32_t TwArrays(const TakeSpec& t)
{
    uint32_t size = ICE::kTakeHeaderBytes;
    for (const TakeChannelSpec& c : t.channels)
        size += 2 * (c.segmentCount > 2 ? c.segmentCount - 2 : 0) + 2 * (c.segmentCount > 1 ? c.segmentCount - 1 : 0);
    return (size + 3) & ~3u;
}

} // namespace

uint32_t TakeCodeOf(int element, float value)
{
    const ICE::ElementRow& r = ICE::kElementRows[element];
    switch (r.type) {
    case ICE::kTypeQuantised: {
        const ICE::Quantisation q = ICE::QuantisationOf(r.defaultValue, r.minValue, r.maxValue, r.bits);
        return ICE::Quantise(q, r.defaultValue, r.minValue, r.maxValue, value);
    }
    case ICE::kTypeFloat: {
        uint32_t u;
        std::memcpy(&u, &value, 4);
        return u;
    }
    default: {
        const uint32_t v = uint32_t(int32_t(value));
        return r.bits < 32 ? v & ((1u << r.bits) - 1) : v;
    }
    }
}

uint32_t TakeDefaultCode(int element)
{
    return TakeCodeOf(element, ICE::kElementRows[element].defaultValue);
}

uint32_t TakeBlockSize(const TakeSpec& take)
{
    uint32_t size = TwArrays(take);
    for (int e = 0; e < ICE::kElementCount; ++e)
        size += ICE::StreamBytes(TwCount(take, e), TwBits(e));
    return size;
}

std::vector<uint8_t> WriteTakeBlock(const TakeSpec& take)
{
    std::vector<uint8_t> b(TakeBlockSize(take), 0);
    std::memcpy(b.data() + 12, &take.length, 4);
    TwPut32(b, 16, take.owned);
    for (int c = 0; c < ICE::kChannelCount; ++c) {
        TwPut16(b, 20 + 4 * c, take.channels[c].segmentCount);
        TwPut16(b, 22 + 4 * c, take.channels[c].keyCount);
    }
    size_t at = ICE::kTakeHeaderBytes;
    for (const TakeChannelSpec& c : take.channels) {
        const uint32_t n = c.segmentCount > 2 ? c.segmentCount - 2u : 0u;
        for (uint32_t i = 0; i < n; ++i, at += 2)
            TwPut16(b, at, i < c.keyIndices.size() ? c.keyIndices[i] : uint16_t(i + 1));
    }
    for (const TakeChannelSpec& c : take.channels) {
        const uint32_t n = c.segmentCount > 1 ? c.segmentCount - 1u : 0u;
        for (uint32_t i = 0; i < n; ++i, at += 2)
            TwPut16(b, at, i < c.segmentStarts.size() ? c.segmentStarts[i] : uint16_t(65535u * (i + 1) / c.segmentCount));
    }
    at = TwArrays(take);
    for (int e = 0; e < ICE::kElementCount; ++e) {
        const uint32_t count = TwCount(take, e), bits = TwBits(e);
        for (uint32_t i = 0; i < count; ++i) {
            const uint32_t code = i < take.codes[e].size() ? take.codes[e][i] : TakeDefaultCode(e);
            if (ICE::kElementRows[e].type == ICE::kTypeFloat)
                TwPut32(b, at + 4 * i, code);
            else
                ICE::WriteBits(b.data() + at, i, bits, code);
        }
        at += ICE::StreamBytes(count, bits);
    }
    return b;
}

bool ReadTakeBlock(const uint8_t* bytes, size_t size, TakeSpec* out, uint32_t* blockSize)
{
    if (size < ICE::kTakeHeaderBytes)
        return false;
    TakeSpec t;
    std::memcpy(&t.length, bytes + 12, 4);
    t.owned = TwGet32(bytes + 16);
    for (int c = 0; c < ICE::kChannelCount; ++c) {
        t.channels[c].segmentCount = TwGet16(bytes + 20 + 4 * c);
        t.channels[c].keyCount = TwGet16(bytes + 22 + 4 * c);
    }
    const uint32_t total = TakeBlockSize(t);
    if (total > size)
        return false;
    size_t at = ICE::kTakeHeaderBytes;
    for (TakeChannelSpec& c : t.channels) {
        const uint32_t n = c.segmentCount > 2 ? c.segmentCount - 2u : 0u;
        for (uint32_t i = 0; i < n; ++i, at += 2)
            c.keyIndices.push_back(TwGet16(bytes + at));
    }
    for (TakeChannelSpec& c : t.channels) {
        const uint32_t n = c.segmentCount > 1 ? c.segmentCount - 1u : 0u;
        for (uint32_t i = 0; i < n; ++i, at += 2)
            c.segmentStarts.push_back(TwGet16(bytes + at));
    }
    at = TwArrays(t);
    for (int e = 0; e < ICE::kElementCount; ++e) {
        const uint32_t count = TwCount(t, e), bits = TwBits(e);
        for (uint32_t i = 0; i < count; ++i)
            t.codes[e].push_back(ICE::kElementRows[e].type == ICE::kTypeFloat ? TwGet32(bytes + at + 4 * i)
                                                                               : ICE::ReadBits(bytes + at, i, bits));
        at += ICE::StreamBytes(count, bits);
    }
    *out = std::move(t);
    if (blockSize != nullptr)
        *blockSize = total;
    return true;
}

std::vector<uint8_t> WriteTakePayload(const std::vector<TakeContextSpec>& contexts)
{
    std::vector<uint8_t> out;
    for (const TakeContextSpec& c : contexts) {
        std::vector<uint8_t> body;
        for (const TakeGroupSpec& g : c.groups) {
            std::vector<uint8_t> blocks;
            for (const TakeSpec& t : g.takes) {
                const std::vector<uint8_t> b = WriteTakeBlock(t);
                blocks.insert(blocks.end(), b.begin(), b.end());
            }
            TwAppend32(body, g.tag);
            TwAppend32(body, uint32_t(8 + blocks.size()));
            TwAppend32(body, g.key);
            TwAppend32(body, uint32_t(g.takes.size()));
            body.insert(body.end(), blocks.begin(), blocks.end());
        }
        TwAppend32(out, c.chunkId);
        TwAppend32(out, uint32_t(body.size()));
        out.insert(out.end(), body.begin(), body.end());
    }
    return out;
}

void WriteTakeChunk(ChunkWriter& out, const std::vector<TakeContextSpec>& contexts)
{
    out.Chunk(ICE::kTakeChunkId, WriteTakePayload(contexts));
}

TakeSpec SimpleCameraTake(float length, const float eye0[3], const float look0[3], const float eye1[3],
                          const float look1[3], float lensLength, int space)
{
    TakeSpec t;
    t.length = length;
    t.channels[ICE::kChMain].segmentCount = 1;
    t.channels[ICE::kChMain].keyCount = 2;
    for (int i = 0; i < 3; ++i) {
        t.codes[ICE::kEyeX + i] = {TakeCodeOf(ICE::kEyeX + i, eye0[i]), TakeCodeOf(ICE::kEyeX + i, eye1[i])};
        t.codes[ICE::kLookX + i] = {TakeCodeOf(ICE::kLookX + i, look0[i]), TakeCodeOf(ICE::kLookX + i, look1[i])};
    }
    t.codes[ICE::kLensLength] = {TakeCodeOf(ICE::kLensLength, lensLength), TakeCodeOf(ICE::kLensLength, lensLength)};
    t.codes[ICE::kSpaceEye] = {uint32_t(space)};
    t.codes[ICE::kSpaceLook] = {uint32_t(space)};
    return t;
}

} // namespace nrtools
