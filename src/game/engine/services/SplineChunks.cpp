/*
 * Keeps a global list of descriptions of the spline records found in loaded containers. Loading
 * checks the container as a whole, then checks each child's header and data blocks before
 * appending it; unloading drops the entries whose chunk lies inside the container. Entries point
 * into the chunk memory, so a container must stay in place until it is unloaded.
 */
#include "game/engine/services/SplineChunks.h"

#include "game/core/chunk/bChunk.h"
#include "game/engine/events/EventSys.h"
#include "packages/byteio/ByteReader.h"

#include <cstring>
#include <vector>

namespace {

std::vector<SplineRecord>& Splines()
{
    static std::vector<SplineRecord> list;
    return list;
}

uintptr_t Align16(uintptr_t p)
{
    // Rounds up to a multiple of 16: 0x1024 becomes 0x1030, while 0x1030 stays.
    return (p + 15) & ~uintptr_t(15);
}

// Describes the record of one child chunk; false when it does not fit the chunk.
bool Describe(bChunk* child, SplineRecord& out)
{
    const uintptr_t end = reinterpret_cast<uintptr_t>(child->GetData()) + child->GetSize();
    const uintptr_t header = reinterpret_cast<uintptr_t>(child->GetAlignedData());
    // The order matters: the values are unsigned, so end - header would wrap to a huge size if
    // header lay past the end.
    if (header > end || end - header < kSplineRecordHeaderSize)
        return false;
    byteio::ByteReader h(reinterpret_cast<const uint8_t*>(header), end - header);
    out.chunk = child;
    out.type = h.U32(0);
    out.data0Bytes = h.U32(4);
    out.data1Bytes = h.U32(8);
    const uintptr_t data0 = Align16(header + kSplineRecordHeaderSize);
    if (data0 > end || end - data0 < out.data0Bytes)
        return false;
    // With the header at 0x1000 and 20 bytes of first data, data0 is 0x1010 and data1 is
    // Align16(0x1024) = 0x1030.
    const uintptr_t data1 = Align16(data0 + out.data0Bytes);
    if (data1 > end || end - data1 < out.data1Bytes)
        return false;
    out.data0 = reinterpret_cast<const uint8_t*>(data0);
    out.data1 = reinterpret_cast<const uint8_t*>(data1);
    out.basis = out.type == 0 ? &InitSplineBasis() : nullptr;
    return true;
}

bool IsSplineContainer(const bChunk* chunk)
{
    return chunk != nullptr && chunk->GetID() == kSplineContainerId;
}

} // namespace

int LoadSplineContainer(bChunk* chunk)
{
    if (!IsSplineContainer(chunk))
        return 0;
    uint8_t* body = chunk->GetData();
    const size_t size = chunk->GetSize();
    // The walk below steps by sizes read from the chunks, so they are checked first. A refused
    // container still returns 1, because the chunk was recognised.
    if (!bChunkStreamIsValid(body, size)) {
        EventSys::Internal::Diagnostic("Spline container: its records do not tile the container; none loaded\n");
        return 1;
    }
    for (size_t at = 0; at < size; at += bChunkStep(body, size, at)) {
        bChunk* child = bChunk::At(body + at);
        if (child->GetID() == BCHUNK_NULL)
            continue;
        SplineRecord record;
        if (Describe(child, record))
            Splines().push_back(record);
        else
            EventSys::Internal::Diagnostic("Spline container: record at offset %zu does not fit its chunk; left out\n",
                                           at);
    }
    return 1;
}

int UnloadSplineContainer(bChunk* chunk)
{
    if (!IsSplineContainer(chunk))
        return 0;
    const uint8_t* begin = chunk->GetData();
    const uint8_t* end = begin + chunk->GetSize();
    std::vector<SplineRecord>& list = Splines();
    std::erase_if(list, [&](const SplineRecord& r) {
        const uint8_t* p = reinterpret_cast<const uint8_t*>(r.chunk);
        // Entries are matched by the address of their child chunk, so other containers' records
        // stay, in their order.
        return p >= begin && p < end;
    });
    return 1;
}

size_t SplineRecordCount()
{
    return Splines().size();
}

const SplineRecord* SplineRecordAt(size_t index)
{
    // The pointer goes into the vector and is good only until the next load or unload.
    return index < Splines().size() ? &Splines()[index] : nullptr;
}
