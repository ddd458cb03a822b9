#pragma once
// The compiled tree the MOPP shape queries, and the machines that walk it.
//
// This code format is a stand-in for the compiled MOPP byte program: a 4-byte header whose first
// byte is the root command, then one fixed-size record per terminal (a command byte, the child
// key and the child's box in the code's space). The machines visit every terminal whose box
// meets the query, so queries answer what a tree would, only without pruning. A command byte of
// 0 marks a removed subtree (at the root: everything); any other unknown value is corrupt. Every call is counted in
// hkpMoppMachineCalls so callers can be checked to go through the machines.
#include <cstdint>

#include "physics/base/container/hkArray.h"
#include "physics/base/object/hkReferencedObject.h"
#include "physics/collide/filter/hkpCollisionFilter.h"
#include "physics/collide/shape/hkpShape.h"

struct alignas(16) hkpMoppCodeCodeInfo {
    hkVector4 m_offset; // origin of the code's integer space (xyz) and its scale (w)
};

class hkpMoppCode : public hkReferencedObject {
public:
    enum BuildType : int8_t { BUILT_WITH_CHUNK_SUBDIVISION = 0, BUILT_WITHOUT_CHUNK_SUBDIVISION = 1 };
    enum Command : uint8_t { REMOVED = 0, TERMINAL = 0x30, ROOT = 0x31 };
    enum : int { HEADER_SIZE = 4, RECORD_SIZE = 1 + 4 + 24 };

    hkpMoppCode() : m_buildType(BUILT_WITH_CHUNK_SUBDIVISION) { m_info.m_offset.set(0, 0, 0, 1); }

    // Terminal records the data holds whole (0 without a header).
    int getNumRecords() const
    {
        return m_data.getSize() < HEADER_SIZE ? 0 : (m_data.getSize() - HEADER_SIZE) / RECORD_SIZE;
    }
    // The root command: ROOT for a live tree, REMOVED when it was cut at the root.
    uint8_t getRootCommand() const { return m_data.getSize() > 0 ? m_data[0] : uint8_t(REMOVED); }
    // Byte position of record i's command byte.
    static int recordPosition(int i) { return HEADER_SIZE + i * RECORD_SIZE; }
    // Reads record i; false (and nothing written) for a removed terminal or a corrupt command.
    bool readTerminal(int i, hkpShapeKey& key, hkAabb& box, uint8_t& command) const;

    alignas(16) hkpMoppCodeCodeInfo m_info;
    hkArray<uint8_t> m_data;
    int8_t m_buildType;
};

// Builds a code over every child of a container: the origin and scale make the code's integer
// space (2^24 steps a side) cover the children's union box.
hkpMoppCode* hkpBuildMoppCode(const hkpShapeContainer& container);

struct hkpMoppMachineCalls {
    int m_aabb = 0;
    int m_obb = 0;
    int m_longRay = 0;
    int m_longRayWithCollector = 0;
    int m_modify = 0;
};
extern hkpMoppMachineCalls g_moppMachineCalls;

class hkpMoppModifier;

// Appends the keys of terminals whose boxes meet box (in the code's space); returns how many.
int queryMoppAabb(const hkpMoppCode* code, const hkAabb& box, hkArray<hkpShapeKey>& keys);

struct hkpMoppObbVirtualMachine {
    static void queryObb(const hkpMoppCode* code, const hkTransform& transform, const hkVector4& halfExtents,
                         float radius, hkArray<hkpShapeKey>& keys);
};

struct hkpMoppLongRayVirtualMachine {
    // Casts the ray against every child whose terminal box the ray meets, one key level deeper,
    // writing the child's key at the current level on a hit; hit says whether any child was hit.
    static void queryLongRay(bool& hit, const hkpShapeContainer* container, const hkpMoppCode* code,
                             const hkpShapeRayCastInput& input, hkpShapeRayCastOutput& output);
    // The same, casting each child with a child body that carries its key.
    static void queryLongRayWithCollector(const hkpShapeContainer* container, const hkpMoppCode* code,
                                          const hkpShapeRayCastInput& input, const hkpCdBody& body,
                                          hkpRayHitCollector& collector);
};

struct hkpMoppModifyVirtualMachine {
    // Asks the modifier about every terminal in the box and reports the position of each removable
    // one; when every terminal of the code is removable it reports the root (position 0).
    static void queryAabb(const hkpMoppCode* code, const hkAabb& box, hkpMoppModifier* modifier);
};

// The callbacks through which the modify machine asks which terminals go.
class hkpMoppModifier {
public:
    virtual ~hkpMoppModifier() = default;
    virtual bool shouldTerminalBeRemoved(hkpShapeKey key, uint32_t properties) = 0;
    virtual void addTerminalRemoveInfo(int relativeAddress) = 0;
};
