// The byte-order conversion of saved contact records on arbitrary agent bytes, tracks and
// property streams: never a write outside a block, no runaway walk, and converting twice gives
// back the input whenever the first conversion succeeded. Input: a 6-byte header (top-level
// sector count, sub-track count, user datas of A and B, striding, sub-track sector count), the
// 160-byte top-level entry, per sub-track its sector index (1 byte) and offset (2 bytes), the
// top-level sectors, the sub-tracks' sectors, then the property stream.
// fuzz least_cov: 490
#include <cstring>
#include <vector>

#include "FuzzQuietPhysicsErrors.h"
#include "physics/agents/dispatch/hkpCollisionDispatcher.h"
#include "physics/base/memory/hkFreeListMemory.h"
#include "physics/base/memory/hkMemoryBlockServer.h"
#include "physics/base/memory/hkThreadMemory.h"
#include "physics/base/system/hkError.h"
#include "physics/collide/agent/hkpAgentRegisterUtil.h"
#include "physics/utilities/serialize/hkpSaveContactPointsEndianUtil.h"
#include "physics/utilities/serialize/hkpSerializedAgentNnEntry.h"

namespace {

hkpCollisionDispatcher* setUp()
{
    static hkpCollisionDispatcher* dispatcher = nullptr;
    if (dispatcher) {
        return dispatcher;
    }
    static hkSystemMemoryBlockServer server;
    static hkFreeListMemory memory(&server);
    static hkThreadMemory thread(&memory, 16);
    static std::vector<char> stack(1 << 20);
    hkThreadMemory::replaceInstance(&thread);
    thread.setStackArea(stack.data(), int(stack.size()));
    static FuzzQuietPhysicsErrors quiet;
    hkError::s_instance = &quiet;
    static hkpCollisionDispatcher d;
    hkpAgentRegisterUtil::registerAllAgents(&d);
    dispatcher = &d;
    return dispatcher;
}

class Cursor {
public:
    Cursor(const uint8_t* data, size_t size) : m_data(data), m_size(size) {}
    void take(void* out, size_t n)
    {
        std::memset(out, 0, n);
        const size_t have = m_pos < m_size ? (m_size - m_pos < n ? m_size - m_pos : n) : 0;
        if (have) {
            std::memcpy(out, m_data + m_pos, have);
        }
        m_pos += n;
    }
    uint8_t byte()
    {
        uint8_t b;
        take(&b, 1);
        return b;
    }
    size_t left() const { return m_pos < m_size ? m_size - m_pos : 0; }
    const uint8_t* here() const { return m_data + m_pos; }

private:
    const uint8_t* m_data;
    size_t m_size;
    size_t m_pos = 0;
};

void addSectors(Cursor& in, hkpSerializedTrack1nInfo& track, int count)
{
    for (int i = 0; i < count; ++i) {
        hkpAgent1nSector sector;
        in.take(&sector, sizeof(sector));
        track.addSectorCopy(sector);
    }
}

std::vector<uint8_t> imageOf(const hkpSerializedAgentNnEntry& r)
{
    std::vector<uint8_t> out(r.m_nnEntryData, r.m_nnEntryData + sizeof(r.m_nnEntryData));
    auto addTrack = [&](const hkpSerializedTrack1nInfo& t) {
        for (int s = 0; s < t.m_sectors.getSize(); ++s) {
            const auto* p = reinterpret_cast<const uint8_t*>(t.m_sectors[s]);
            out.insert(out.end(), p, p + sizeof(hkpAgent1nSector));
        }
    };
    addTrack(r.m_trackInfo);
    for (int k = 0; k < r.m_trackInfo.m_subTracks.getSize(); ++k) {
        addTrack(*r.m_trackInfo.m_subTracks[k]);
    }
    out.insert(out.end(), r.m_propertiesStream.begin(), r.m_propertiesStream.begin() + r.m_propertiesStream.getSize());
    return out;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const hkpCollisionDispatcher* dispatcher = setUp();
    Cursor in(data, size);
    const int numSectors = in.byte() % 4;
    const int numSubTracks = in.byte() % 4;
    hkpSerializedAgentNnEntry record;
    record.m_atom.m_numUserDatasForBodyA = uint8_t(in.byte() % 8);
    record.m_atom.m_numUserDatasForBodyB = uint8_t(in.byte() % 8);
    record.m_atom.m_contactPointPropertiesStriding = in.byte();
    const int subSectors = in.byte() % 3;
    in.take(record.m_nnEntryData, sizeof(record.m_nnEntryData));
    std::vector<hkpSerializedSubTrack1nInfo*> subs;
    for (int k = 0; k < numSubTracks; ++k) {
        const int sectorIndex = in.byte();
        uint16_t offset;
        in.take(&offset, 2);
        subs.push_back(record.m_trackInfo.addSubTrack(sectorIndex, offset));
    }
    addSectors(in, record.m_trackInfo, numSectors);
    for (hkpSerializedSubTrack1nInfo* sub : subs) {
        if (sub) {
            addSectors(in, *sub, subSectors);
        }
    }
    const size_t rest = in.left() > 4096 ? 4096 : in.left();
    record.m_propertiesStream.setSize(int(rest));
    if (rest) {
        std::memcpy(record.m_propertiesStream.begin(), in.here(), rest);
    }

    const std::vector<uint8_t> saved = imageOf(record);
    if (hkpSaveContactPointsEndianUtil::swapEndianType(*dispatcher, record) &&
        hkpSaveContactPointsEndianUtil::swapEndianType(*dispatcher, record) && imageOf(record) != saved) {
        __builtin_trap();
    }
    return 0;
}
