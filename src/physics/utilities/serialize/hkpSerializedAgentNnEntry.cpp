/*
 * Allocates, copies and frees the storage behind a saved agent record. A track holds pointers to
 * raw blocks from the calling thread's hkThreadMemory, and its destructor gives them back, with
 * nested tracks freeing their own content first. Arrays flagged as belonging to a loaded file are
 * left alone. The record also stores a byte-order marker, written and read through plain memory
 * copies.
 */
#include "physics/utilities/serialize/hkpSerializedAgentNnEntry.h"

#include <cstring>
#include <new>

#include "physics/agents/agent/hkpCollisionAgent.h"
#include "physics/base/memory/hkThreadMemory.h"
#include "physics/dynamics/entity/hkpEntity.h"

namespace {
constexpr int SECTOR_BYTES = int(sizeof(hkpAgent1nSector));

// An array whose storage (and so whose elements) belongs to a loaded file.
template <class T>
bool notOwned(const hkArray<T>& a)
{
    return (a.getCapacityAndFlags() & (hkArrayUtil::LOCKED_FLAG | hkArrayUtil::DONT_DEALLOCATE_FLAG)) != 0;
}

void freeTrackContent(hkpSerializedTrack1nInfo& track)
{
    // This check covers the sub-tracks too: when the sector array is not owned, the function
    // returns before looking at m_subTracks.
    if (notOwned(track.m_sectors)) {
        return;
    }
    hkThreadMemory* mem = hkThreadMemory::getInstancePtr();
    for (int i = 0; i < track.m_sectors.getSize(); ++i) {
        if (track.m_sectors[i] && mem) {
            mem->deallocateBlock(track.m_sectors[i], SECTOR_BYTES, HK_MEMORY_CLASS_COLLIDE);
        }
    }
    track.m_sectors.clear();
    if (notOwned(track.m_subTracks)) {
        return;
    }
    for (int i = 0; i < track.m_subTracks.getSize(); ++i) {
        hkpSerializedSubTrack1nInfo* sub = track.m_subTracks[i];
        if (sub && mem) {
            // The sub-track was built by placement new in addSubTrack, so its destructor must be
            // called by hand, and before its block goes back. The size given here has to match the
            // one allocated there.
            sub->~hkpSerializedSubTrack1nInfo(); // frees its own sectors and sub-tracks
            mem->deallocateBlock(sub, int(sizeof(hkpSerializedSubTrack1nInfo)), HK_MEMORY_CLASS_COLLIDE);
        }
    }
    track.m_subTracks.clear();
}
} // namespace

hkpSerializedTrack1nInfo::~hkpSerializedTrack1nInfo()
{
    freeTrackContent(*this);
}

bool hkpSerializedTrack1nInfo::addSectorCopy(const hkpAgent1nSector& sector)
{
    hkThreadMemory* mem = hkThreadMemory::getInstancePtr();
    void* p = mem ? mem->allocateBlock(SECTOR_BYTES, HK_MEMORY_CLASS_COLLIDE) : nullptr;
    if (!p) {
        return false;
    }
    std::memcpy(p, &sector, SECTOR_BYTES);
    m_sectors.pushBack(static_cast<hkpAgent1nSector*>(p));
    return true;
}

hkpSerializedSubTrack1nInfo* hkpSerializedTrack1nInfo::addSubTrack(int sectorIndex, int offsetInSector)
{
    hkThreadMemory* mem = hkThreadMemory::getInstancePtr();
    void* p = mem ? mem->allocateBlock(int(sizeof(hkpSerializedSubTrack1nInfo)), HK_MEMORY_CLASS_COLLIDE) : nullptr;
    if (!p) {
        return nullptr;
    }
    auto* sub = new (p) hkpSerializedSubTrack1nInfo();
    sub->m_sectorIndex = sectorIndex;
    sub->m_offsetInSector = offsetInSector;
    m_subTracks.pushBack(sub);
    return sub;
}

hkpSerializedAgentNnEntry::hkpSerializedAgentNnEntry()
{
    // padding included, so that a record written out is the same on every run
    std::memset(static_cast<void*>(&m_atom), 0, sizeof(m_atom));
    m_atom.m_type = hkpConstraintAtom::TYPE_CONTACT;
    m_atom.m_info.m_flags = 0;
    m_atom.m_info.m_index = 3;
    setNativeEndianCheck();
}

hkpSerializedAgentNnEntry::hkpSerializedAgentNnEntry(hkFinishLoadedObjectFlag f)
    : hkReferencedObject(f), m_propertiesStream(f), m_contactPoints(f), m_cpIdMgr(f), m_trackInfo(f)
{
}

hkpSerializedAgentNnEntry::~hkpSerializedAgentNnEntry()
{
    // Drops one reference per body, so whoever fills these pointers must have added one. Either
    // may be null. The track copies are freed afterwards by m_trackInfo's own destructor.
    if (m_bodyA) {
        m_bodyA->removeReference();
    }
    if (m_bodyB) {
        m_bodyB->removeReference();
    }
}

uint32_t hkpSerializedAgentNnEntry::getEndianCheckValue() const
{
    uint32_t v;
    // 259 is 0x00000103, stored as 03 01 00 00 on a little-endian machine. A big-endian machine
    // reads those bytes as 0x03010000, so the comparison in isNativeByteOrder fails.
    std::memcpy(&v, m_endianCheckBuffer, 4);
    return v;
}

void hkpSerializedAgentNnEntry::setNativeEndianCheck()
{
    const uint32_t v = ENDIAN_CHECK_VALUE;
    std::memcpy(m_endianCheckBuffer, &v, 4);
}
