#pragma once
// The saved collision state of one pair of bodies: a copy of the pair's narrow-phase agent entry,
// its nested agent tracks, the contact points with their properties and the contact manager's
// point-id table, so that a world built from the same bodies can continue without finding its
// contacts again.
//
// The agent blocks (nnEntryData, the track sectors) are images of this build's native agents:
// they are restored only into agents of the same layout. The byte blocks a record carries over
// from a machine of the other byte order are turned round by hkpSaveContactPointsEndianUtil.
#include <cstdint>

#include "physics/base/container/hkArray.h"
#include "physics/base/object/hkReferencedObject.h"
#include "physics/agents/agent/hkpContactPoint.h"
#include "physics/agents/nn/hkpAgent1nTrack.h"
#include "physics/agents/nn/hkpAgentNnTrack.h"
#include "physics/agents/stream/hkpSerializedAgentType.h"
#include "physics/dynamics/constraint/atom/hkpConstraintAtom.h"

class hkpEntity;
struct hkpSerializedSubTrack1nInfo;

// A saved agent track: copies of its 512-byte sectors in order, and the nested tracks found in
// them.
struct hkpSerializedTrack1nInfo {
    hkArray<hkpAgent1nSector*> m_sectors;
    hkArray<hkpSerializedSubTrack1nInfo*> m_subTracks;

    hkpSerializedTrack1nInfo() = default;
    // Loaded in place: the stored arrays stay as they are.
    explicit hkpSerializedTrack1nInfo(hkFinishLoadedObjectFlag f) : m_sectors(f), m_subTracks(f) {}
    hkpSerializedTrack1nInfo(const hkpSerializedTrack1nInfo&) = delete;
    hkpSerializedTrack1nInfo& operator=(const hkpSerializedTrack1nInfo&) = delete;
    // Returns every sector and sub-track (recursively) to the thread memory, unless the sector
    // array is locked or not its own (the record lives inside a loaded file).
    ~hkpSerializedTrack1nInfo();

    // A fresh copy of a 512-byte sector appended; false without memory.
    bool addSectorCopy(const hkpAgent1nSector& sector);
    // A new, empty sub-track appended (owned by this track); null without memory.
    hkpSerializedSubTrack1nInfo* addSubTrack(int sectorIndex, int offsetInSector);
};

// A nested track and where the entry that owns it sits: its sector's index and its offset from
// the start of that sector's entry area.
struct hkpSerializedSubTrack1nInfo : hkpSerializedTrack1nInfo {
    hkpSerializedSubTrack1nInfo() = default;
    explicit hkpSerializedSubTrack1nInfo(hkFinishLoadedObjectFlag f) : hkpSerializedTrack1nInfo(f) {}

    int32_t m_sectorIndex = 0;
    int32_t m_offsetInSector = 0;
};

class hkpSerializedAgentNnEntry : public hkReferencedObject {
public:
    using SerializedAgentType = hkpSerializedAgentType;
    using enum hkpSerializedAgentType;

    enum : int {
        // nnEntryData holds the image of one native top-level agent entry.
        ENTRY_DATA_SIZE = int(sizeof(hkpAgentNnEntry)),
        ENDIAN_CHECK_VALUE = 259,
        CURRENT_VERSION = 1,
    };
    static constexpr unsigned long INVALID_ID = 0xFFFFFFFFul;

    // No bodies (ids 0xFFFFFFFF), a contact atom with no points, empty arrays, the marker in
    // this machine's byte order, version 1.
    hkpSerializedAgentNnEntry();
    // Loaded in place: every stored member stays; the bodies are the file's objects.
    explicit hkpSerializedAgentNnEntry(hkFinishLoadedObjectFlag f);
    // Releases the bodies and frees the track copies.
    ~hkpSerializedAgentNnEntry() override;

    // The marker read in this machine's byte order.
    uint32_t getEndianCheckValue() const;
    bool isNativeByteOrder() const { return getEndianCheckValue() == uint32_t(ENDIAN_CHECK_VALUE); }
    void setNativeEndianCheck();

    hkpEntity* m_bodyA = nullptr;
    hkpEntity* m_bodyB = nullptr;
    unsigned long m_bodyAId = INVALID_ID;
    unsigned long m_bodyBId = INVALID_ID;
    bool m_useEntityIds = false;
    int8_t m_agentType = int8_t(INVALID_AGENT_TYPE);
    hkpSimpleContactConstraintAtom m_atom{};
    hkArray<uint8_t> m_propertiesStream; // numContactPoints x contactPointPropertiesStriding bytes
    hkArray<hkContactPoint> m_contactPoints;
    hkArray<uint8_t> m_cpIdMgr;          // the contact manager's point-id table
    alignas(16) uint8_t m_nnEntryData[ENTRY_DATA_SIZE] = {};
    hkpSerializedTrack1nInfo m_trackInfo;
    uint8_t m_endianCheckBuffer[4] = {};
    uint32_t m_version = CURRENT_VERSION;
};
