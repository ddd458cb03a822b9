#pragma once
// The collision dispatcher's registration side, as the agent registration uses it.
//
// This dispatcher records every registration in order and keeps a table from each ordered pair
// of shape types to the agent that would serve it, resolving concrete types through their
// registered alternates. It computes no contacts: the narrow phase's agents plug into the same
// registration operations. While the override check is on, a registration for a more general
// pair that would replace an agent registered for a more specialised pair is reported.
#include <cstdint>
#include <string>
#include <vector>

#include "physics/collide/shape/hkpShapeType.h"

// A contact agent's entry: its name stands for the four functions the narrow phase supplies.
struct hkpCollisionAgentRecord {
    const char* m_name = "";
    bool m_isFlipped = false;
    bool m_isPredictive = false;
};

// A stream agent's entry.
struct hkpStreamAgentRecord {
    const char* m_name = "";
    bool m_isPredictive = false;
    bool m_ignoreSymmetricVersion = false; // the mirrored pair is not entered automatically
    bool m_reuseFunctions = false;          // no new slot is used
};

class hkpCollisionDispatcher {
public:
    enum : int { NUM_TYPES = HK_SHAPE_MAX_ID };

    struct Registration {
        enum Kind : int { ALTERNATE, AGENT, AGENT_KEEP_STREAM, AGENT3, OVERRIDE_CHECK } kind;
        std::string name; // agent name; empty for alternates and the override switch
        int typeA;
        int typeB;
        bool flipped;
        bool predictive;
    };
    struct Entry {
        int agent = -1;    // index into m_agents, -1: none
        int levelA = 1000; // how far the registration's type A is from the pair's type (0 exact)
        int levelB = 1000;
    };

    hkpCollisionDispatcher();

    void registerAlternateShapeType(int type, int alternateType);
    void registerCollisionAgent(const hkpCollisionAgentRecord& record, int typeA, int typeB);
    void registerCollisionAgentKeepStream(const hkpCollisionAgentRecord& record, int typeA, int typeB);
    int registerAgent3(const hkpStreamAgentRecord& record, int typeA, int typeB);
    void setOverrideCheck(bool enabled) { m_checkOverrides = enabled; }
    bool getOverrideCheck() const { return m_checkOverrides; }

    // Whether shapes of this type count as target through the registered alternate types
    // (a type counts as itself).
    bool countsAs(int type, int target) const
    {
        return type >= 0 && type < NUM_TYPES && target >= 0 && target < NUM_TYPES && level(type, target) >= 0;
    }
    // Bit t set for every type t that shapes of this type count as.
    uint64_t getTypeMask(int type) const;

    // The agent that serves the ordered pair, or null.
    const hkpCollisionAgentRecord* getAgent(int typeA, int typeB) const;
    const hkpCollisionAgentRecord* getPredictiveAgent(int typeA, int typeB) const;
    const char* getStreamAgentName(int typeA, int typeB) const;

    std::vector<Registration> m_log;
    std::vector<hkpCollisionAgentRecord> m_agents;
    std::vector<hkpStreamAgentRecord> m_streamAgents;
    // Alternates of each type in registration order.
    std::vector<std::pair<int, int>> m_alternates;
    Entry m_table[NUM_TYPES][NUM_TYPES];
    Entry m_predictiveTable[NUM_TYPES][NUM_TYPES];
    int m_streamTable[NUM_TYPES][NUM_TYPES];
    bool m_checkOverrides;
    // Set once the collection-collection stream agents are in.
    uint8_t m_midphaseAgent3Registered;
    int m_numOverrideReports;

private:
    // Steps from type to target through alternates (0: same type), or -1.
    int level(int type, int target) const;
    void enter(Entry (&table)[NUM_TYPES][NUM_TYPES], int agent, int typeA, int typeB, bool report);
    void registerAgent(const hkpCollisionAgentRecord& record, int typeA, int typeB, bool keepStream);
};

// The narrow phase's per-agent registration routines (each enters one agent's pairs).
namespace hkpAgentRegistrations {
void registerBvAgent(hkpCollisionDispatcher* d);
void registerMultiSphereAgent(hkpCollisionDispatcher* d);
void registerBvTreeAgent(hkpCollisionDispatcher* d);
void registerMoppAgent(hkpCollisionDispatcher* d);
void registerBvTreeStreamAgent(hkpCollisionDispatcher* d);
void registerMoppStreamAgent(hkpCollisionDispatcher* d);
void registerBvTreeAgent3(hkpCollisionDispatcher* d);
void registerShapeCollectionAgent(hkpCollisionDispatcher* d);
void registerListAgent(hkpCollisionDispatcher* d);
void registerConvexListAgent(hkpCollisionDispatcher* d);
void registerConvexListAgent3(hkpCollisionDispatcher* d);
void registerHeightFieldAgent(hkpCollisionDispatcher* d);
void registerListAgent3(hkpCollisionDispatcher* d);
void registerCollectionCollectionAgent3(hkpCollisionDispatcher* d);
void registerTransformAgent(hkpCollisionDispatcher* d);
void registerPhantomAgent(hkpCollisionDispatcher* d);
void registerPredGskfAgent(hkpCollisionDispatcher* d);
void registerPredGskAgent3(hkpCollisionDispatcher* d, int typeA, int typeB);
void registerPredGskCylinderAgent3(hkpCollisionDispatcher* d);
void registerBoxBoxAgent(hkpCollisionDispatcher* d);
void registerBoxBoxAgent3(hkpCollisionDispatcher* d);
void registerSphereSphereAgent(hkpCollisionDispatcher* d);
void registerSphereCapsuleAgent(hkpCollisionDispatcher* d);
void registerSphereTriangleAgent(hkpCollisionDispatcher* d);
void registerSphereBoxAgent(hkpCollisionDispatcher* d);
void registerCapsuleCapsuleAgent(hkpCollisionDispatcher* d);
void registerCapsuleTriangleAgent(hkpCollisionDispatcher* d);
void registerCapsuleTriangleAgent3(hkpCollisionDispatcher* d);
void registerMultiSphereTriangleAgent(hkpCollisionDispatcher* d);
void registerMultiRayConvexAgent(hkpCollisionDispatcher* d);
void registerBvTreeStreamMultiRayAgent(hkpCollisionDispatcher* d);
} // namespace hkpAgentRegistrations
