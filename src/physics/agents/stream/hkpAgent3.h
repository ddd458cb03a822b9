#pragma once
// Stream agents: the compact form of collision agents, kept as entries inside agent tracks. An
// entry is a small header followed by the agent's data; its behaviour is the dispatcher's
// function record selected by the entry's agentType.
#include <cstdint>

#include "physics/base/math/hkTransform.h"
#include "physics/agents/agent/hkpCollisionInput.h"
#include "physics/agents/agent/hkpContactMgr.h"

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
