#pragma once
// Stream agents: the compact form of collision agents, kept as entries inside agent tracks. An
// entry is a small header followed by the agent's data; its behaviour is the dispatcher's
// function record selected by the entry's agentType.
#include <cstddef>
#include <cstdint>

#include "physics/base/math/hkTransform.h"
#include "physics/agents/agent/hkpCollisionInput.h"
#include "physics/agents/agent/hkpContactMgr.h"
#include "physics/agents/stream/hkpSerializedAgentType.h"

class hkpCollisionDispatcher;
class hkStatisticsCollector;

// What an entry is (its first byte).
enum hkpAgent3StreamCommand : uint8_t {
    COMMAND_DISABLED = 0,
    COMMAND_END = 1,
    COMMAND_AGENT = 2,
    COMMAND_AGENT_FLIPPED = 3,
    COMMAND_AGENT_TIM = 4,
    COMMAND_AGENT_TIM_FLIPPED = 5,
    COMMAND_BRIDGE = 6,
};

// The four header bytes every entry starts with.
struct hkpAgentEntry {
    uint8_t m_streamCommand;
    uint8_t m_agentType;
    uint8_t m_numContactPoints;
    uint8_t m_size;
};
static_assert(sizeof(hkpAgentEntry) == 4, "entry header");

// An agent's data inside its entry.
using hkpAgentData = void;

// What the track hands each function of an entry (built on the stack per call).
struct alignas(16) hkpAgent3Input {
    const hkpCdBody* m_bodyA = nullptr;
    const hkpCdBody* m_bodyB = nullptr;
    const hkpProcessCollisionInput* m_input = nullptr;
    hkpContactMgr* m_contactMgr = nullptr;
    hkTransform m_aTb; // B's transform in A's space
};

struct alignas(16) hkpAgent3ProcessInput : hkpAgent3Input {
    float m_distAtT1 = 0.0f;     // TIM entries: the separation predicted for the end of the step
    hkVector4 m_linearTimInfo{0, 0, 0, 0};
};

// The functions of a stream agent type.
namespace hkAgent3 {
using CreateFunc = hkpAgentData* (*)(const hkpAgent3Input& input, hkpAgentEntry* entry, hkpAgentData* data);
using DestroyFunc = void (*)(hkpAgentEntry* entry, hkpAgentData* data, hkpContactMgr* mgr,
                             hkpConstraintOwner& constraintOwner, const hkpCollisionDispatcher* dispatcher);
using CleanupFunc = hkpAgentData* (*)(hkpAgentEntry* entry, hkpAgentData* data, hkpContactMgr* mgr,
                                      hkpConstraintOwner& constraintOwner);
using RemovePointFunc = void (*)(hkpAgentEntry* entry, hkpAgentData* data, hkContactPointId id);
using CommitPointFunc = void (*)(hkpAgentEntry* entry, hkpAgentData* data, hkContactPointId id);
using ClearPointFunc = void (*)(hkpAgentEntry* entry, hkpAgentData* data, hkContactPointId id);
using UpdateFilterFunc = void (*)(hkpAgentEntry* entry, hkpAgentData* data, const hkpCdBody& bodyA,
                                  const hkpCdBody& bodyB, const hkpCollisionAgentInput& input, hkpContactMgr* mgr,
                                  hkpConstraintOwner& constraintOwner);
// statisticsContext: the dispatcher whose records the entries name (nested tracks look theirs up).
using CalcStatisticsFunc = void (*)(hkpAgentEntry* entry, hkpAgentData* data, const void* statisticsContext,
                                    hkStatisticsCollector* collector);
using InvalidateTimFunc = void (*)(hkpAgentEntry* entry, hkpAgentData* data, const hkpCollisionAgentInput& input);
using ShiftTimeFunc = void (*)(hkpAgentEntry* entry, hkpAgentData* data, float oldTime, float newTime,
                               const hkpCollisionAgentInput& input);
using SepNormalFunc = void (*)(const hkpAgent3ProcessInput& input, hkpAgentEntry* entry, hkpAgentData* data,
                               hkVector4& separatingNormalOut);
using ProcessFunc = hkpAgentData* (*)(const hkpAgent3ProcessInput& input, hkpAgentEntry* entry, hkpAgentData* data,
                                      hkVector4* separatingNormal, hkpProcessCollisionOutput& output);
} // namespace hkAgent3

// The 16-byte entry header of a 1n track (little-endian, saved with its sector).
struct hkpAgent1nEntry {
    uint8_t m_streamCommand;
    uint8_t m_agentType;
    uint8_t m_numContactPoints;
    uint8_t m_size;          // whole entry in bytes, a multiple of 16
    uint32_t m_shapeKeyA;    // 0xFFFFFFFF in single-key tracks
    uint32_t m_shapeKeyB;
    uint32_t m_unused;
};
static_assert(sizeof(hkpAgent1nEntry) == 16 && offsetof(hkpAgent1nEntry, m_shapeKeyA) == 4 &&
                  offsetof(hkpAgent1nEntry, m_shapeKeyB) == 8,
              "1n entry header");

// The 32-byte header of entries with separating information (commands 4 and 5).
struct alignas(16) hkpAgent1nTimEntry {
    uint8_t m_streamCommand;
    uint8_t m_agentType;
    uint8_t m_numContactPoints;
    uint8_t m_size;
    uint32_t m_shapeKeyA;
    uint32_t m_shapeKeyB;
    float m_timeOfSeparatingNormal; // -1: invalid
    float m_separatingNormal[4];    // direction xyz (world), distance w
};
static_assert(sizeof(hkpAgent1nTimEntry) == 32 && offsetof(hkpAgent1nTimEntry, m_timeOfSeparatingNormal) == 12 &&
                  offsetof(hkpAgent1nTimEntry, m_separatingNormal) == 16,
              "1n TIM entry header");

// New points whose fate a 1n track decides after all its children collided (conflict
// resolution), and the points already written that new ones are compared with.
struct hkpPendingContacts {
    enum : int { MAX_POINTS = 256 };
    struct PendingPoint {
        hkpProcessCdPoint* m_contactPoint; // in the output
        hkpAgentEntry* m_entry;
        hkpAgentData* m_agentData;
    };
    PendingPoint* m_pendingEnd;
    hkpProcessCdPoint** m_referenceEnd;
    hkpProcessCdPoint* m_referencePoints[MAX_POINTS];
    PendingPoint m_pendingPoints[MAX_POINTS];

    hkpPendingContacts() { reset(); }
    void reset()
    {
        m_pendingEnd = &m_pendingPoints[0];
        m_referenceEnd = &m_referencePoints[0];
    }
    int getNumPending() const { return int(m_pendingEnd - &m_pendingPoints[0]); }
    int getNumReferences() const { return int(m_referenceEnd - &m_referencePoints[0]); }
    // False (nothing stored) when the record is full.
    bool addPending(hkpProcessCdPoint* point, hkpAgentEntry* entry, hkpAgentData* data)
    {
        if (getNumPending() >= MAX_POINTS) {
            return false;
        }
        *m_pendingEnd++ = {point, entry, data};
        return true;
    }
    bool addReference(hkpProcessCdPoint* point)
    {
        if (getNumReferences() >= MAX_POINTS) {
            return false;
        }
        *m_referenceEnd++ = point;
        return true;
    }
};

namespace hkAgent3 {
// bodies exchanged, aTb inverted, linearTimInfo xyz negated; input, manager and distAtT1 kept.
void flipProcessInput(const hkpAgent3ProcessInput& in, hkpAgent3ProcessInput& out);

// Runs the record's processFunc for an entry; for the flipped commands (3, 5) with the flipped
// input, turning the points written and a new time of impact back into the track's order.
hkpAgentData* process(ProcessFunc processFunc, const hkpAgent3ProcessInput& in, hkpAgentEntry* entry,
                      hkpAgentData* data, hkVector4* separatingNormal, hkpProcessCollisionOutput& output);

// The entry's size from the end of its data; false (size unchanged) when the end is not a
// multiple of 16 from the entry or beyond 240 bytes.
bool setEntrySize(hkpAgentEntry* entry, const hkpAgentData* end);

// Adds a new point the agent found within tolerance, following the point protocol: at once
// through addContactPoint, or (when output.m_potentialContacts is set) as a pending point after
// reserveContactPoints(1). The point is written at the output's cursor with its id (0xFFFF when
// pending). A refusal of the manager, a full output or a full pending record drops the point.
struct AddPointResult {
    bool m_written;
    hkContactPointId m_id; // HK_INVALID_CONTACT_POINT when pending or dropped
    hkpProcessCdPoint* m_point;
};
AddPointResult addPoint(const hkpAgent3ProcessInput& in, hkpAgentEntry* entry, hkpAgentData* data,
                        hkpProcessCollisionOutput& output, const hkpGskVertexCache* cache, hkContactPoint& point);

// Stream agent types register their processFunc under their saved name; unknown ones are invalid.
void registerSerializedAgentType(hkpSerializedAgentType type, ProcessFunc processFunc);
hkpSerializedAgentType getSerializedAgentType(ProcessFunc processFunc);
ProcessFunc getProcessFunc(hkpSerializedAgentType type);
} // namespace hkAgent3
