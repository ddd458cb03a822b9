#pragma once
// The collision dispatcher: maps a pair of shape types to the agent that collides them. Agents
// register for shape-type pairs (HK_SHAPE_ALL as wildcard); a type declared a special case of
// another (alternate type) is reached by registrations for the general one. Two families of
// tables, each discrete and predictive: object agents (AgentFuncs) and stream agents
// (Agent3Funcs). It also owns the contact-manager factories by response type and the collision
// quality levels. Filled once before simulation, read-only afterwards.
#include <cstdint>

#include "physics/base/container/hkArray.h"
#include "physics/base/object/hkReferencedObject.h"
#include "physics/agents/agent/hkpCollisionAgent.h"
#include "physics/agents/stream/hkpAgent3.h"

// Creates the contact manager of a pair (the dynamics' factories).
class hkpContactMgrFactory : public hkReferencedObject {
public:
    virtual hkpContactMgr* createContactMgr(const hkpCollidable& a, const hkpCollidable& b,
                                            const hkpCollisionAgentInput& input) = 0;
};

// What the world passes to initCollisionQualityInfo.
struct hkpCollisionDispatcherInitInfo {
    float m_gravityLength = 9.81f;
    float m_collisionTolerance = 0.1f;
    float m_minDeltaTime = 1.0f / 30.0f;
    float m_maxLinearVelocity = 200.0f;
    uint16_t m_defaultConstraintPriority = 1;
    uint16_t m_toiConstraintPriority = 2;
    uint16_t m_toiHigherConstraintPriority = 3;
    uint16_t m_toiForcedConstraintPriority = 4;
    uint8_t m_wantContinuousCollisionDetection = 0;
    uint8_t m_enableNegativeManifoldTims = 0;
    uint8_t m_enableNegativeToleranceToCreateNon4dContacts = 0;
    uint8_t m_enableToiWeldRejection = 0;
};

class hkpCollisionDispatcher : public hkReferencedObject {
public:
    enum : int {
        HK_MAX_SHAPE_TYPE = 32,        // types 0..31 take part in agent selection
        HK_MAX_RESPONSE_TYPE = 8,
        HK_MAX_AGENT2_TYPES = 64,
        HK_MAX_AGENT3_TYPES = 16,
        HK_MAX_COLLISION_QUALITIES = 10,
        HK_MAX_COLLISION_LEVELS = 7,
        DEBUG_DEPTH_UNSET = 100,
    };

    struct AgentFuncs {
        hkpCollisionAgent::CreateFunc m_createFunc = nullptr;
        hkpCollisionAgent::GetPenetrationsFunc m_getPenetrationsFunc = nullptr;
        hkpCollisionAgent::GetClosestPointsFunc m_getClosestPointsFunc = nullptr;
        hkpCollisionAgent::LinearCastFunc m_linearCastFunc = nullptr;
        uint8_t m_isFlipped = 0;    // the body-swapping variants
        uint8_t m_isPredictive = 0; // also entered in the predictive tables
    };

    struct Agent3Funcs {
        hkAgent3::CreateFunc m_createFunc = nullptr;
        hkAgent3::DestroyFunc m_destroyFunc = nullptr;
        hkAgent3::CleanupFunc m_cleanupFunc = nullptr;
        hkAgent3::RemovePointFunc m_removePointFunc = nullptr;
        hkAgent3::CommitPointFunc m_commitPointFunc = nullptr;
        hkAgent3::ClearPointFunc m_clearPointFunc = nullptr;
        hkAgent3::UpdateFilterFunc m_updateFilterFunc = nullptr;
        hkAgent3::CalcStatisticsFunc m_calcStatisticsFunc = nullptr;
        hkAgent3::InvalidateTimFunc m_invalidateTimFunc = nullptr;
        hkAgent3::ShiftTimeFunc m_shiftTimeFunc = nullptr;
        hkAgent3::SepNormalFunc m_sepNormalFunc = nullptr;
        hkAgent3::ProcessFunc m_processFunc = nullptr;
        uint8_t m_isPredictive = 0;
        uint8_t m_ignoreSymmetricVersion = 0; // no body-swapped half for the reversed pair
        uint8_t m_reusePreviousEntry = 0;     // use the last stored record instead of a new one
    };

    enum Symmetric : int { IS_NOT_SYMMETRIC = 0, IS_SYMMETRIC = 1, IS_SYMMETRIC_AND_FLIPPED = 2 };
    struct Agent3FuncsIntern : Agent3Funcs {
        int m_symmetric = IS_NOT_SYMMETRIC;
    };

    struct ShapeInheritance {
        int m_type;
        int m_alternateType;
    };

    // One cell of a debug table: the registration that wrote the cell and how far it reached.
    struct DebugEntry {
        int8_t m_typeA;
        int8_t m_typeB;
        int8_t m_depth;
    };
    using DebugTable = DebugEntry[HK_MAX_SHAPE_TYPE][HK_MAX_SHAPE_TYPE];
    enum DebugTableIndex : int { DEBUG_AGENT2 = 0, DEBUG_AGENT2_PRED = 1, DEBUG_AGENT3 = 2, DEBUG_AGENT3_PRED = 3 };

    hkpCollisionDispatcher(hkpCollisionAgent::CreateFunc defaultCreateFunc,
                           hkpContactMgrFactory* defaultContactMgrFactory);
    // A dispatcher whose default agent is the null agent and whose factories are unset.
    hkpCollisionDispatcher() : hkpCollisionDispatcher(hkpNullAgent::createNullAgent, nullptr) {}
    ~hkpCollisionDispatcher() override;

    int getAllocationTag() const override { return HK_MEMORY_CLASS_COLLIDE; }

    // --- registration; refused with an error message outside the tables' limits ---
    void registerAlternateShapeType(int type, int alternateType);
    void registerCollisionAgent(const AgentFuncs& f, int typeA, int typeB);
    // As registerCollisionAgent, but the stream tables are left as they are.
    void registerCollisionAgent2(const AgentFuncs& f, int typeA, int typeB);
    // Index of the record serving (typeA, typeB); -1 when refused.
    int registerAgent3(const Agent3Funcs& f, int typeA, int typeB);
    void registerContactMgrFactoryWithAll(hkpContactMgrFactory* factory, int responseA);
    void registerContactMgrFactory(hkpContactMgrFactory* factory, int responseA, int responseB);
    void setEnableChecks(bool enabled) { m_checkEnabled = enabled; }
    bool getEnableChecks() const { return m_checkEnabled; }
    // Creates the four debug tables (depth bookkeeping and the override warning).
    void enableDebugTables();
    const DebugTable* getDebugTable(int which) const { return m_debugTables[which]; }
    // Reports every registered cell of the agent tables through the error handler.
    void debugPrintTable();

    void initCollisionQualityInfo(const hkpCollisionDispatcherInitInfo& info);

    // --- lookups ---
    // Whether shapes of type count as target through the alternate types (a type counts as itself).
    bool countsAs(int type, int target) const
    {
        if (type < 0 || type >= HK_MAX_SHAPE_TYPE || target < 0 || target >= HK_MAX_SHAPE_TYPE) {
            return type == target;
        }
        return (m_hasAlternateType[type] >> target) & 1u;
    }
    uint32_t getAlternateTypeMask(int type) const
    {
        return type >= 0 && type < HK_MAX_SHAPE_TYPE ? m_hasAlternateType[type] : 0u;
    }
    hkpContactMgrFactory* getContactMgrFactory(int responseA, int responseB) const
    {
        return m_contactMgrFactory[responseA][responseB];
    }
    hkpCollisionAgent* getNewCollisionAgent(const hkpCdBody& bodyA, const hkpCdBody& bodyB,
                                            const hkpCollisionAgentInput& input, hkpContactMgr* mgr) const;
    // The stream record for a pair of collidables; flipped: create the entry with the two swapped
    // (the returned index is then the one of the reversed pair).
    int getAgent3Type(const hkpCdBody& collidableA, const hkpCdBody& collidableB, const hkpCollisionAgentInput& input,
                      bool& flipped) const;

    const AgentFuncs& getAgent2Func(int typeA, int typeB, bool predictive) const
    {
        return m_agent2Func[(predictive ? m_agent2TypesPred : m_agent2Types)[typeIndex(typeA)][typeIndex(typeB)]];
    }
    hkpCollisionAgent::GetClosestPointsFunc getGetClosestPointsFunc(int typeA, int typeB) const
    {
        return getAgent2Func(typeA, typeB, false).m_getClosestPointsFunc;
    }
    hkpCollisionAgent::GetPenetrationsFunc getGetPenetrationsFunc(int typeA, int typeB) const
    {
        return getAgent2Func(typeA, typeB, false).m_getPenetrationsFunc;
    }
    hkpCollisionAgent::LinearCastFunc getLinearCastFunc(int typeA, int typeB) const
    {
        return getAgent2Func(typeA, typeB, false).m_linearCastFunc;
    }
    int getAgent2Index(int typeA, int typeB, bool predictive) const
    {
        return (predictive ? m_agent2TypesPred : m_agent2Types)[typeIndex(typeA)][typeIndex(typeB)];
    }
    int getAgent3Index(int typeA, int typeB, bool predictive) const
    {
        return (predictive ? m_agent3TypesPred : m_agent3Types)[typeIndex(typeA)][typeIndex(typeB)];
    }
    const Agent3FuncsIntern& getAgent3Funcs(int index) const { return m_agent3Func[index]; }
    const AgentFuncs& getAgent2FuncByIndex(int index) const { return m_agent2Func[index]; }
    int getNumAgent2Types() const { return m_numAgent2Types; }
    int getNumAgent3Types() const { return m_numAgent3Types; }

    int getCollisionQualityIndex(int qualityTypeA, int qualityTypeB) const
    {
        if (qualityTypeA < 0 || qualityTypeA >= HK_MAX_COLLISION_QUALITIES || qualityTypeB < 0 ||
            qualityTypeB >= HK_MAX_COLLISION_QUALITIES) {
            return 1;
        }
        return m_collisionQualityTable[qualityTypeA][qualityTypeB];
    }
    const hkpCollisionQualityInfo* getCollisionQualityInfo(int level) const { return &m_qualityInfo[level]; }

    void calcStatistics(hkStatisticsCollector* collector) const override;

    // The stream bridge's record index, filled by the constructor.
    enum : int { NULL_AGENT3_INDEX = 0, BRIDGE_AGENT3_INDEX = 1 };

    hkpContactMgrFactory* m_contactMgrFactory[HK_MAX_RESPONSE_TYPE][HK_MAX_RESPONSE_TYPE];
    uint32_t m_hasAlternateType[HK_MAX_SHAPE_TYPE];
    int m_numAgent2Types;
    uint8_t m_agent2Types[HK_MAX_SHAPE_TYPE][HK_MAX_SHAPE_TYPE];
    uint8_t m_agent2TypesPred[HK_MAX_SHAPE_TYPE][HK_MAX_SHAPE_TYPE];
    AgentFuncs m_agent2Func[HK_MAX_AGENT2_TYPES];
    int m_numAgent3Types;
    uint8_t m_agent3Types[HK_MAX_SHAPE_TYPE][HK_MAX_SHAPE_TYPE];
    uint8_t m_agent3TypesPred[HK_MAX_SHAPE_TYPE][HK_MAX_SHAPE_TYPE];
    Agent3FuncsIntern m_agent3Func[HK_MAX_AGENT3_TYPES];
    uint8_t m_collisionQualityTable[HK_MAX_COLLISION_QUALITIES][HK_MAX_COLLISION_QUALITIES];
    hkpCollisionQualityInfo m_qualityInfo[HK_MAX_COLLISION_LEVELS];
    bool m_checkEnabled;
    // Set by the collection-collection registration; nothing reads it.
    uint8_t m_midphaseAgent3Registered;
    hkArray<ShapeInheritance> m_shapeInheritance;
    DebugTable* m_debugTables[4];
    float m_expectedMaxLinearVelocity;
    float m_expectedMinPsiDeltaTime;

private:
    static int typeIndex(int type) { return type >= 0 && type < HK_MAX_SHAPE_TYPE ? type : 0; }
    static bool validRegistrationType(int type) { return type == HK_SHAPE_ALL || (type >= 0 && type < HK_MAX_SHAPE_TYPE); }
    bool refuseTypes(const char* what, int typeA, int typeB);
    void fillTable(uint8_t (&table)[HK_MAX_SHAPE_TYPE][HK_MAX_SHAPE_TYPE], int index, int typeA, int typeB,
                   int registeredA, int registeredB, DebugTable* debug, int depth);
    void registerAgent2(const AgentFuncs& f, int typeA, int typeB, bool fillStreamTables);
    int storeAgent3(const Agent3Funcs& f, int symmetric);
};

// The stream bridge: an entry whose data holds an object agent (16 bytes of data).
namespace hkpBridgeAgent3 {
hkpCollisionDispatcher::Agent3Funcs getFuncs();
}
// The null stream type (record 0): its entries are disabled.
namespace hkpNullAgent3 {
hkpCollisionDispatcher::Agent3Funcs getFuncs();
}
