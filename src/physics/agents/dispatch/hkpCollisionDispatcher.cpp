/*
 * Maps a pair of shape types to the agent that collides it, through 32 by 32 tables whose cells
 * are small indices into arrays of agent records. Record 0 in both arrays is the null agent, so a
 * zeroed cell already has a valid answer. Registration writes cells for the given types and for
 * types that name them as alternates, so alternates must be registered before the agents meant to
 * reach them. Agents of the older kind are reached from the stream tables through a bridge record,
 * which keeps the agent's pointer in the stream. The same object holds the contact manager
 * factories and the collision quality levels.
 */
#include "physics/agents/dispatch/hkpCollisionDispatcher.h"

#include <cstdio>
#include <cstring>

#include "physics/base/monitor/hkStatisticsCollector.h"
#include "physics/base/system/hkError.h"

namespace {
constexpr int ERROR_ID_LIMIT = 0x2C4E7A10;
constexpr int ERROR_ID_OVERRIDE = 0x2C4E7A11;
constexpr int ERROR_ID_PRINT = 0x2C4E7A12;
constexpr const char* SOURCE = ".\\Dispatch\\hkpCollisionDispatcher";
// Deeper than any alternate-type chain can be (alternates form no cycles, 32 types).
constexpr int MAX_FILL_DEPTH = 66;

// The result goes straight into %s conversions, so a type without a name becomes an empty string
// instead of a null pointer.
const char* nameOf(int type)
{
    const char* n = shapeTypeName(type);
    return n ? n : "";
}

// Used by the refusals in this class; the callers return straight afterwards, before changing a
// table or record.
void reportLimit(const char* text)
{
    hkError::report(hkError::MESSAGE_ERROR, ERROR_ID_LIMIT, text, SOURCE, 0);
}
} // namespace

// Both record counts start at 1 because slot 0 is filled by hand below. The debug tables start
// null, so the bridge registration at the end of the constructor leaves no trace in them.
hkpCollisionDispatcher::hkpCollisionDispatcher(hkpCollisionAgent::CreateFunc defaultCreateFunc,
                                               hkpContactMgrFactory* defaultContactMgrFactory)
    : m_numAgent2Types(1), m_numAgent3Types(1), m_checkEnabled(true), m_midphaseAgent3Registered(0),
      m_debugTables{nullptr, nullptr, nullptr, nullptr}, m_expectedMaxLinearVelocity(0.0f),
      m_expectedMinPsiDeltaTime(0.0f)
{
    // Each of the cells owns its own reference, so a default factory gets one reference per cell.
    // The destructor and registerContactMgrFactory release them cell by cell.
    for (auto& row : m_contactMgrFactory) {
        for (auto& f : row) {
            f = defaultContactMgrFactory;
            if (f) {
                f->addReference();
            }
        }
    }
    // Every type counts as itself: type 3 starts with mask 8. The cycle check in
    // registerAlternateShapeType relies on this bit.
    for (int t = 0; t < HK_MAX_SHAPE_TYPE; ++t) {
        m_hasAlternateType[t] = 1u << t;
    }
    // Zero is the index of the null record, so clearing the tables sends all pairs to the null
    // agent. It must come before the bridge is registered, which writes into the stream tables.
    std::memset(m_agent2Types, 0, sizeof(m_agent2Types));
    std::memset(m_agent2TypesPred, 0, sizeof(m_agent2TypesPred));
    std::memset(m_agent3Types, 0, sizeof(m_agent3Types));
    std::memset(m_agent3TypesPred, 0, sizeof(m_agent3TypesPred));
    std::memset(m_collisionQualityTable, 0, sizeof(m_collisionQualityTable));
    std::memset(static_cast<void*>(m_qualityInfo), 0, sizeof(m_qualityInfo));

    // This record answers for pairs that no registerAgent2 call has covered. A caller's default
    // replaces only the create function; the static queries stay those of the null agent.
    AgentFuncs nullFuncs;
    nullFuncs.m_createFunc = defaultCreateFunc ? defaultCreateFunc : hkpNullAgent::createNullAgent;
    nullFuncs.m_getPenetrationsFunc = hkpNullAgent::staticGetPenetrations;
    nullFuncs.m_getClosestPointsFunc = hkpNullAgent::staticGetClosestPoints;
    nullFuncs.m_linearCastFunc = hkpNullAgent::staticLinearCast;
    nullFuncs.m_isFlipped = 0;
    nullFuncs.m_isPredictive = 1;
    m_agent2Func[0] = nullFuncs;

    // The assignment goes through the base type because the stored record adds m_symmetric, which
    // is set separately.
    static_cast<Agent3Funcs&>(m_agent3Func[0]) = hkpNullAgent3::getFuncs();
    m_agent3Func[0].m_symmetric = IS_NOT_SYMMETRIC;

    // Has to be the first stream registration: it takes index 1, the slot right after the null
    // record, and registerAgent2 writes BRIDGE_AGENT3_INDEX into cells on that assumption. With
    // both types HK_SHAPE_ALL it covers rows and columns 1 to 31; row 0 and column 0 keep the null
    // record.
    registerAgent3(hkpBridgeAgent3::getFuncs(), HK_SHAPE_ALL, HK_SHAPE_ALL);
}

hkpCollisionDispatcher::~hkpCollisionDispatcher()
{
    for (auto& row : m_contactMgrFactory) {
        for (auto& f : row) {
            if (f) {
                f->removeReference();
            }
            f = nullptr;
        }
    }
    for (auto& t : m_debugTables) {
        delete[] t;
        t = nullptr;
    }
}

// Call it before registering agents: fillTable records a cell's origin only while its debug table
// exists, and nothing is filled in afterwards. Tables that exist already are kept, so a second
// call loses nothing.
void hkpCollisionDispatcher::enableDebugTables()
{
    for (auto& t : m_debugTables) {
        if (!t) {
            t = new DebugTable[1];
            for (auto& row : *t) {
                for (auto& cell : row) {
                    // The unset depth must be larger than any real depth, because fillTable takes
                    // a smaller stored depth as a more specialized agent and debugPrintTable
                    // prints only smaller ones.
                    cell = {0, 0, int8_t(DEBUG_DEPTH_UNSET)};
                }
            }
        }
    }
}

// Returns true when the pair was refused and reported, so callers leave on true. One bad type is
// enough to refuse the pair.
bool hkpCollisionDispatcher::refuseTypes(const char* what, int typeA, int typeB)
{
    if (validRegistrationType(typeA) && validRegistrationType(typeB)) {
        return false;
    }
    char text[200];
    std::snprintf(text, sizeof(text), "%s for shape types (%d, %d) refused: only types 0 to 31 can be registered",
                  what, typeA, typeB);
    reportLimit(text);
    return true;
}

// Records that type may be handled as alternateType. It updates the masks at once but does not
// touch the agent tables, so agents registered earlier do not spread to the new entry.
void hkpCollisionDispatcher::registerAlternateShapeType(int type, int alternateType)
{
    if (type < 0 || type >= HK_MAX_SHAPE_TYPE || alternateType < 0 || alternateType >= HK_MAX_SHAPE_TYPE) {
        // Negative types are passed on as 99, so the pair (-1, 5) is reported as (99, 5).
        refuseTypes("Alternate shape type", type < 0 ? 99 : type, alternateType < 0 ? 99 : alternateType);
        return;
    }
    if (type == alternateType || (m_hasAlternateType[alternateType] >> type) & 1u) {
        // The alternate already counts as type: the entry would close a cycle of alternates.
        char text[160];
        std::snprintf(text, sizeof(text), "Alternate shape type (%d, %d) refused: it would make a cycle of alternates",
                      type, alternateType);
        reportLimit(text);
        return;
    }
    // A repeated pair is not a cycle and gets this far. Its old entry is dropped and added again
    // at the end, so fillTable never recurses twice for one entry. Walking backwards keeps the
    // indices still to be visited valid after a removal.
    for (int i = m_shapeInheritance.getSize() - 1; i >= 0; --i) {
        if (m_shapeInheritance[i].m_type == type && m_shapeInheritance[i].m_alternateType == alternateType) {
            m_shapeInheritance.removeAtAndCopy(i);
        }
    }
    // OR the alternate's mask into type and, through the inheritance entries, into every type
    // that descends from type (worklist; each type visited once, so cycles end).
    const uint32_t mask = m_hasAlternateType[alternateType];
    // Example: type 3 already has alternate 5, and now 5 gets alternate 1. The mask of 1 is ORed
    // into 5, then the entry (3, 5) puts 3 on the list and it gains the mask too. The visited bits
    // let a type enter the list once, so 32 slots are enough.
    uint32_t visited = 0;
    int work[HK_MAX_SHAPE_TYPE];
    int n = 0;
    work[n++] = type;
    visited |= 1u << type;
    while (n > 0) {
        const int t = work[--n];
        m_hasAlternateType[t] |= mask;
        for (const ShapeInheritance& e : m_shapeInheritance) {
            if (e.m_alternateType == t && !(visited & (1u << e.m_type))) {
                visited |= 1u << e.m_type;
                work[n++] = e.m_type;
            }
        }
    }
    m_shapeInheritance.pushBack({type, alternateType});
}

// Writes index into the cell of the pair and of each pair reachable by replacing a type with one
// that names it as an alternate. depth counts those replacements, plus one for each HK_SHAPE_ALL,
// so 0 means an exact registration. registeredA and registeredB pass unchanged through the
// recursion to record which call filled a cell.
void hkpCollisionDispatcher::fillTable(uint8_t (&table)[HK_MAX_SHAPE_TYPE][HK_MAX_SHAPE_TYPE], int index, int typeA,
                                       int typeB, int registeredA, int registeredB, DebugTable* debug, int depth)
{
    if (depth > MAX_FILL_DEPTH) {
        return;
    }
    // Descendants are filled first, one side at a time. If 3 has alternate 5, registering (5, 5)
    // reaches (3, 5) and (5, 3) at depth 1 and (3, 3) at depth 2. The last is reached by two
    // routes, which is harmless: both write the same index at the same depth.
    for (int i = 0; i < m_shapeInheritance.getSize(); ++i) {
        const ShapeInheritance e = m_shapeInheritance[i];
        if (e.m_alternateType == typeA) {
            fillTable(table, index, e.m_type, typeB, registeredA, registeredB, debug, depth + 1);
        }
        if (e.m_alternateType == typeB) {
            fillTable(table, index, typeA, e.m_type, registeredA, registeredB, debug, depth + 1);
        }
    }
    int firstA = typeA, lastA = typeA, firstB = typeB, lastB = typeB;
    // The wildcard starts at 1, so row or column 0 is not written by it. depth is raised only
    // after the recursion, so the descendants above are not charged for it.
    if (typeA == HK_SHAPE_ALL) {
        firstA = 1;
        lastA = HK_MAX_SHAPE_TYPE - 1;
        depth += 1;
    }
    if (typeB == HK_SHAPE_ALL) {
        firstB = 1;
        lastB = HK_MAX_SHAPE_TYPE - 1;
        depth += 1;
    }
    for (int a = firstA; a <= lastA; ++a) {
        for (int b = firstB; b <= lastB; ++b) {
            // The latest registration wins the cell, whatever its depth; the depth test below only
            // warns. General agents therefore go first and specialized ones later if both cover a
            // pair.
            table[a][b] = uint8_t(index);
            if (!debug) {
                continue;
            }
            DebugEntry& cell = (*debug)[a][b];
            // A smaller stored depth means a closer match is being replaced. Example: an exact (3,
            // 3) entry at depth 0 is overwritten by a wildcard pair arriving at depth 2, which
            // gives the warning. Equal depths pass silently.
            if (m_checkEnabled && cell.m_depth < depth) {
                char text[1000];
                std::snprintf(text, sizeof(text),
                              "Agent handling types <%s-%s> would override more specialized agent <%s-%s>\n"
                              "Maybe the order of registering your collision agent is wrong, make sure you "
                              "register your alternate type agents first",
                              nameOf(typeA), nameOf(typeB), nameOf(cell.m_typeA), nameOf(cell.m_typeB));
                hkError::report(hkError::MESSAGE_WARNING, ERROR_ID_OVERRIDE, text, SOURCE, 0);
            }
            cell = {int8_t(registeredA), int8_t(registeredB), int8_t(depth)};
        }
    }
}

// Stores one record and points the discrete table at it, and the predictive table too if the agent
// is predictive. For a non-predictive agent the predictive cells keep their earlier entry.
// fillStreamTables also leads the stream tables to this agent through the bridge.
void hkpCollisionDispatcher::registerAgent2(const AgentFuncs& f, int typeA, int typeB, bool fillStreamTables)
{
    if (refuseTypes("Collision agent", typeA, typeB)) {
        return;
    }
    // The null record counts towards the 64, so 63 registrations fit.
    if (m_numAgent2Types >= HK_MAX_AGENT2_TYPES) {
        reportLimit("Collision agent refused: the dispatcher holds 64 agent records already");
        return;
    }
    const int index = m_numAgent2Types;
    m_agent2Func[index] = f;
    fillTable(m_agent2Types, index, typeA, typeB, typeA, typeB, m_debugTables[DEBUG_AGENT2], 0);
    if (f.m_isPredictive) {
        fillTable(m_agent2TypesPred, index, typeA, typeB, typeA, typeB, m_debugTables[DEBUG_AGENT2_PRED], 0);
    }
    if (fillStreamTables) {
        // Only the bridge's index goes into the stream tables. The bridge finds the actual agent
        // at creation by looking the pair up in the agent2 tables.
        fillTable(m_agent3Types, BRIDGE_AGENT3_INDEX, typeA, typeB, typeA, typeB, m_debugTables[DEBUG_AGENT3], 0);
        if (f.m_isPredictive) {
            fillTable(m_agent3TypesPred, BRIDGE_AGENT3_INDEX, typeA, typeB, typeA, typeB,
                      m_debugTables[DEBUG_AGENT3_PRED], 0);
        }
    }
    m_numAgent2Types = index + 1;
}

void hkpCollisionDispatcher::registerCollisionAgent(const AgentFuncs& f, int typeA, int typeB)
{
    registerAgent2(f, typeA, typeB, true);
}

// Leaves the stream tables alone, so a stream agent already registered for the pair stays in use
// while direct agent2 lookups get the new record.
void hkpCollisionDispatcher::registerCollisionAgent2(const AgentFuncs& f, int typeA, int typeB)
{
    registerAgent2(f, typeA, typeB, false);
}

// Does not check for room; registerAgent3 has to do so before calling.
int hkpCollisionDispatcher::storeAgent3(const Agent3Funcs& f, int symmetric)
{
    const int index = m_numAgent3Types++;
    static_cast<Agent3Funcs&>(m_agent3Func[index]) = f;
    m_agent3Func[index].m_symmetric = symmetric;
    return index;
}

int hkpCollisionDispatcher::registerAgent3(const Agent3Funcs& f, int typeA, int typeB)
{
    if (refuseTypes("Stream agent", typeA, typeB)) {
        return -1;
    }
    // Two different types need a second record for the swapped order, unless the agent opts out.
    // Equal types have no swapped order to cover.
    const bool swappedHalf = typeA != typeB && !f.m_ignoreSymmetricVersion;
    // All slots are counted up front so that a refusal leaves no half registered pair. With 15
    // records held, a pair needing two gives 17 and is refused before either is stored.
    const int needed = (swappedHalf ? 1 : 0) + (f.m_reusePreviousEntry ? 0 : 1);
    if (m_numAgent3Types + needed > HK_MAX_AGENT3_TYPES) {
        reportLimit("Stream agent refused: the dispatcher holds 16 stream agent records already");
        return -1;
    }
    if (swappedHalf) {
        // The swapped half gets the same functions under its own record, marked as flipped, with
        // the types exchanged in the table. getAgent3Type reads that mark to tell its caller to
        // exchange the bodies.
        const int flippedIndex = storeAgent3(f, IS_SYMMETRIC_AND_FLIPPED);
        fillTable(m_agent3Types, flippedIndex, typeB, typeA, typeB, typeA, m_debugTables[DEBUG_AGENT3], 0);
        if (f.m_isPredictive) {
            fillTable(m_agent3TypesPred, flippedIndex, typeB, typeA, typeB, typeA, m_debugTables[DEBUG_AGENT3_PRED],
                      0);
        }
    }
    const int index =
        f.m_reusePreviousEntry ? m_numAgent3Types - 1 : storeAgent3(f, swappedHalf ? IS_SYMMETRIC : IS_NOT_SYMMETRIC);
    fillTable(m_agent3Types, index, typeA, typeB, typeA, typeB, m_debugTables[DEBUG_AGENT3], 0);
    if (f.m_isPredictive) {
        fillTable(m_agent3TypesPred, index, typeA, typeB, typeA, typeB, m_debugTables[DEBUG_AGENT3_PRED], 0);
    }
    return index;
}

void hkpCollisionDispatcher::registerContactMgrFactoryWithAll(hkpContactMgrFactory* factory, int responseA)
{
    for (int i = 0; i < HK_MAX_RESPONSE_TYPE; ++i) {
        registerContactMgrFactory(factory, responseA, i);
    }
}

// The table is kept symmetric, so the order of the two response types does not matter to a lookup.
// A null factory empties both cells.
void hkpCollisionDispatcher::registerContactMgrFactory(hkpContactMgrFactory* factory, int responseA, int responseB)
{
    if (responseA < 0 || responseA >= HK_MAX_RESPONSE_TYPE || responseB < 0 || responseB >= HK_MAX_RESPONSE_TYPE) {
        reportLimit("Contact manager factory refused: response types are 0 to 7");
        return;
    }
    // The new reference is taken before the old one is released, so setting the factory a cell
    // already holds cannot drop its last reference in between. For equal response types both calls
    // hit the same cell: the second adds one and removes one, leaving a single reference.
    auto set = [factory](hkpContactMgrFactory*& cell) {
        if (factory) {
            factory->addReference();
        }
        if (cell) {
            cell->removeReference();
        }
        cell = factory;
    };
    set(m_contactMgrFactory[responseB][responseA]);
    set(m_contactMgrFactory[responseA][responseB]);
}

hkpCollisionAgent* hkpCollisionDispatcher::getNewCollisionAgent(const hkpCdBody& bodyA, const hkpCdBody& bodyB,
                                                                const hkpCollisionAgentInput& input,
                                                                hkpContactMgr* mgr) const
{
    // An unregistered pair yields record 0, so the default create function given to the
    // constructor runs.
    const AgentFuncs& f =
        getAgent2Func(bodyA.m_shape->getType(), bodyB.m_shape->getType(), input.m_createPredictiveAgents != 0);
    return f.m_createFunc(bodyA, bodyB, input, mgr);
}

// Returns the stream record for the pair and sets flipped when the agent expects the bodies the
// other way round. Example: an agent registered for (1, 2) with a swapped half, asked for (2, 1),
// gives flipped true and the index stored at (1, 2).
int hkpCollisionDispatcher::getAgent3Type(const hkpCdBody& collidableA, const hkpCdBody& collidableB,
                                          const hkpCollisionAgentInput& input, bool& flipped) const
{
    const int typeA = typeIndex(collidableA.m_shape->getType());
    const int typeB = typeIndex(collidableB.m_shape->getType());
    const bool predictive = input.m_createPredictiveAgents != 0;
    int k = getAgent3Index(typeA, typeB, predictive);
    // The bridge record is marked as not symmetric, so for a bridged pair the flip has to come
    // from the agent2 record behind it.
    if (k == BRIDGE_AGENT3_INDEX) {
        flipped = m_agent2Func[m_agent2Types[typeA][typeB]].m_isFlipped != 0;
    } else {
        flipped = m_agent3Func[k].m_symmetric == IS_SYMMETRIC_AND_FLIPPED;
    }
    if (flipped) {
        k = getAgent3Index(typeB, typeA, predictive);
    }
    return k;
}

// Fills the quality levels and the table that picks a level for two quality types. The order
// matters: level 1 is the base that others copy, the continuous rows then overwrite levels 2 to 4,
// and level 5 copies the finished level 4.
void hkpCollisionDispatcher::initCollisionQualityInfo(const hkpCollisionDispatcherInitInfo& in)
{
    m_expectedMaxLinearVelocity = in.m_maxLinearVelocity;
    m_expectedMinPsiDeltaTime = in.m_minDeltaTime;
    const float tol = in.m_collisionTolerance;
    // The distance fallen from rest in one shortest step. With gravity 9.81 and a step of 1/60 it
    // is about 0.00136, so the negative options below give about -0.00136 for new points and
    // -0.00273 for refreshing.
    const float g = 0.5f * in.m_gravityLength * in.m_minDeltaTime * in.m_minDeltaTime;

    // Level 0: pairs not allowed to collide; its row stays zero.
    std::memset(static_cast<void*>(&m_qualityInfo[0]), 0, sizeof(m_qualityInfo[0]));

    hkpCollisionQualityInfo& r1 = m_qualityInfo[1];
    r1.m_dropContactsDistance = tol;
    r1.m_newPointDistanceFourVertex = tol;
    r1.m_newPointDistance = in.m_enableNegativeToleranceToCreateNon4dContacts ? -g : tol;
    r1.m_refreshOnlyDistance = in.m_enableNegativeManifoldTims ? -2.0f * g : tol;
    r1.m_useContinuousPhysics = 0;
    r1.m_toiDistanceFactor = -5e19f;
    r1.m_toiExtraDistanceFactor = -5e19f;
    r1.m_timeFactorA = 1.0f;
    r1.m_timeFactorB = 1.0f;
    r1.m_toiTargetFactor = -1e19f;
    r1.m_toiTargetExtraFactor = -1e19f;
    r1.m_toiAccuracyFactor = 5e18f;
    r1.m_constraintViolationLimit = hkMath::HK_REAL_MAX;
    r1.m_timeFactorC = 1.0f;
    r1.m_constraintPriority = in.m_defaultConstraintPriority;
    r1.m_enableToiWeldRejection = in.m_enableToiWeldRejection;

    // Without continuous detection these copies are final and levels 2 to 4 behave as level 1.
    // Level 6 goes back to the plain tolerance, so the two negative options do not affect it.
    m_qualityInfo[2] = r1;
    m_qualityInfo[3] = r1;
    m_qualityInfo[4] = r1;
    m_qualityInfo[6] = r1;
    m_qualityInfo[6].m_newPointDistanceFourVertex = tol;
    m_qualityInfo[6].m_newPointDistance = tol;
    m_qualityInfo[6].m_refreshOnlyDistance = tol;

    if (in.m_wantContinuousCollisionDetection) {
        // The time factors divide by this velocity, so it has to be above zero when continuous
        // detection is on. At 200 the first row gives m_timeFactorC 0.002, and all three rows give
        // m_timeFactorA 0.025.
        const float v = in.m_maxLinearVelocity;
        struct Row {
            float distance, extraDistance, target, targetExtra, accuracy, violation, timeC;
            uint16_t priority;
        };
        // The figures in a row depend on each other: target is half of distance, targetExtra is
        // 0.7 of extraDistance, violation is extraDistance without its sign, and accuracy is 0.21
        // of violation. In the first row that is -0.3, -0.14, 0.2 and 0.042.
        const Row rows[3] = {
            {-0.6f, -0.2f, -0.3f, -0.14f, 0.042f, 0.2f, 0.4f / v, in.m_toiConstraintPriority},
            {-0.5f, -0.1666667f, -0.25f, -0.1166667f, 0.035f, 0.1666667f, 0.1666667f / v,
             in.m_toiHigherConstraintPriority},
            {-0.4f, -0.0315789f, -0.2f, -0.0221053f, 0.0066316f, 0.0315789f, 0.0315789f / v,
             in.m_toiForcedConstraintPriority},
        };
        for (int i = 0; i < 3; ++i) {
            hkpCollisionQualityInfo& q = m_qualityInfo[2 + i];
            q.m_toiDistanceFactor = rows[i].distance;
            q.m_toiExtraDistanceFactor = rows[i].extraDistance;
            q.m_toiTargetFactor = rows[i].target;
            q.m_toiTargetExtraFactor = rows[i].targetExtra;
            q.m_toiAccuracyFactor = rows[i].accuracy;
            q.m_constraintViolationLimit = rows[i].violation;
            q.m_timeFactorC = rows[i].timeC;
            q.m_constraintPriority = rows[i].priority;
            q.m_timeFactorA = 5.0f / v;
            q.m_timeFactorB = 0.005f / v;
            q.m_useContinuousPhysics = 1;
        }
    }
    m_qualityInfo[4].m_dropContactsDistance = tol;

    // Copied after the loop so that it inherits the continuous settings of level 4 when they are
    // on; only the two distances differ.
    m_qualityInfo[5] = m_qualityInfo[4];
    m_qualityInfo[5].m_newPointDistance = tol;
    m_qualityInfo[5].m_refreshOnlyDistance = tol;

    // Each cell is an index into m_qualityInfo. The table is symmetric, as in [1][5] and [5][1],
    // which are both 4, so an edit has to change both cells or the result depends on body order.
    static const uint8_t table[HK_MAX_COLLISION_QUALITIES][HK_MAX_COLLISION_QUALITIES] = {
        {1, 1, 1, 1, 1, 1, 1, 1, 1, 1}, {1, 0, 0, 1, 3, 4, 3, 1, 5, 2}, {1, 0, 0, 1, 2, 2, 2, 1, 2, 2},
        {1, 1, 1, 1, 1, 1, 2, 1, 1, 1}, {1, 3, 2, 1, 1, 2, 2, 1, 2, 2}, {1, 4, 2, 1, 2, 2, 2, 1, 2, 2},
        {1, 3, 2, 2, 2, 2, 2, 1, 2, 2}, {1, 1, 1, 1, 1, 1, 1, 1, 1, 1}, {1, 5, 2, 1, 2, 2, 2, 1, 2, 2},
        {1, 2, 2, 1, 2, 2, 2, 1, 2, 2},
    };
    std::memcpy(m_collisionQualityTable, table, sizeof(table));
}

void hkpCollisionDispatcher::calcStatistics(hkStatisticsCollector* collector) const
{
    collector->beginObject("hkpCollisionDispatcher", hkStatisticsCollector::MEMORY_RUNTIME, this);
    for (const DebugTable* t : m_debugTables) {
        if (t) {
            collector->addChunk("DebugTable", hkStatisticsCollector::MEMORY_ENGINE, t, int(sizeof(DebugTable)),
                                int(sizeof(DebugTable)));
        }
    }
    collector->addChunk("shapeInheritanceArray", hkStatisticsCollector::MEMORY_RUNTIME, m_shapeInheritance.begin(),
                        int(m_shapeInheritance.getSize() * sizeof(ShapeInheritance)),
                        int(m_shapeInheritance.getCapacity() * sizeof(ShapeInheritance)));
    // A factory is listed once for each cell that holds it, so a default shared by all pairs
    // appears many times.
    for (const auto& row : m_contactMgrFactory) {
        for (const hkpContactMgrFactory* f : row) {
            if (f) {
                collector->addChildObject("contactMgrFactory", hkStatisticsCollector::MEMORY_RUNTIME, f);
            }
        }
    }
    collector->endObject();
}

void hkpCollisionDispatcher::debugPrintTable()
{
    // Testing one table is enough because enableDebugTables creates all four together.
    if (!m_debugTables[DEBUG_AGENT2] || !hkError::getInstancePtr()) {
        return;
    }
    hkError& err = *hkError::getInstancePtr();
    err.sectionBegin(ERROR_ID_PRINT, "hkpCollisionDispatcher::debugPrintTable");
    const struct {
        int table;
        const char* heading;
    } passes[2] = {{DEBUG_AGENT2_PRED, "\nEntries for (continuous)"}, {DEBUG_AGENT2, "\nEntries for (discrete)"}};
    for (const auto& pass : passes) {
        const DebugTable& t = *m_debugTables[pass.table];
        for (int r = 0; r < HK_MAX_SHAPE_TYPE; ++r) {
            char line[256];
            std::snprintf(line, sizeof(line), "%s%s", pass.heading, nameOf(r));
            err.message(hkError::MESSAGE_REPORT, ERROR_ID_PRINT, line, SOURCE, 0);
            for (int c = 1; c < HK_MAX_SHAPE_TYPE; ++c) {
                const DebugEntry& e = t[r][c];
                // Cells never written since the tables were enabled are skipped, so pairs covered
                // only by the constructor's bridge registration do not show up.
                if (e.m_depth < DEBUG_DEPTH_UNSET) {
                    std::snprintf(line, sizeof(line), "vs %30s <%i:%s-%s>", nameOf(c), int(e.m_depth),
                                  nameOf(e.m_typeA), nameOf(e.m_typeB));
                    err.message(hkError::MESSAGE_REPORT, ERROR_ID_PRINT, line, SOURCE, 0);
                }
            }
        }
    }
    err.sectionEnd();
}

// ------------------------------------------------------------------ null stream type and bridge

namespace {
// Space one bridged agent takes in the stream: the pointer at the start, the rest zero.
// bridgeCreate and bridgeProcess both step over exactly this much; if they differed, processing
// would lose its place in the data that follows.
constexpr int BRIDGE_DATA_SIZE = 16;

// Returns data unmoved, so a null entry uses no space in the stream, and nullProcess must likewise
// not advance.
hkpAgentData* nullCreate(const hkpAgent3Input&, hkpAgentEntry* entry, hkpAgentData* data)
{
    entry->m_streamCommand = COMMAND_DISABLED;
    return data;
}
void nullDestroy(hkpAgentEntry*, hkpAgentData*, hkpContactMgr*, hkpConstraintOwner&, const hkpCollisionDispatcher*) {}
hkpAgentData* nullProcess(const hkpAgent3ProcessInput&, hkpAgentEntry*, hkpAgentData* data, hkVector4*,
                          hkpProcessCollisionOutput&)
{
    return data;
}

// Copies the pointer's bytes out, matching the memcpy in bridgeCreate, so the stream need not hold
// a real pointer object at that place.
hkpCollisionAgent* bridgedAgent(hkpAgentData* data)
{
    hkpCollisionAgent* agent;
    std::memcpy(&agent, data, sizeof(agent));
    return agent;
}
hkpAgentData* bridgeEnd(hkpAgentData* data)
{
    return static_cast<char*>(data) + BRIDGE_DATA_SIZE;
}

// Makes the agent2 agent by the same lookup as getNewCollisionAgent and stores only its pointer.
// The other bridge functions read that pointer back and forward their call, so they need an entry
// created here.
hkpAgentData* bridgeCreate(const hkpAgent3Input& in, hkpAgentEntry* entry, hkpAgentData* data)
{
    const hkpCollisionDispatcher* d = in.m_input->getDispatcher();
    const hkpCollisionDispatcher::AgentFuncs& f = d->getAgent2Func(
        in.m_bodyA->m_shape->getType(), in.m_bodyB->m_shape->getType(), in.m_input->m_createPredictiveAgents != 0);
    hkpCollisionAgent* agent = f.m_createFunc(*in.m_bodyA, *in.m_bodyB, *in.m_input, in.m_contactMgr);
    std::memset(data, 0, BRIDGE_DATA_SIZE);
    std::memcpy(data, &agent, sizeof(agent));
    entry->m_streamCommand = COMMAND_BRIDGE;
    entry->m_numContactPoints = 255;
    return bridgeEnd(data);
}
void bridgeDestroy(hkpAgentEntry*, hkpAgentData* data, hkpContactMgr*, hkpConstraintOwner& owner,
                   const hkpCollisionDispatcher*)
{
    bridgedAgent(data)->cleanup(owner);
}
void bridgeRemovePoint(hkpAgentEntry*, hkpAgentData* data, hkContactPointId id)
{
    bridgedAgent(data)->removePoint(id);
}
void bridgeCommitPoint(hkpAgentEntry*, hkpAgentData* data, hkContactPointId id)
{
    bridgedAgent(data)->commitPoint(id);
}
void bridgeClearPoint(hkpAgentEntry*, hkpAgentData* data, hkContactPointId id)
{
    bridgedAgent(data)->clearPoint(id);
}
void bridgeUpdateFilter(hkpAgentEntry*, hkpAgentData* data, const hkpCdBody& a, const hkpCdBody& b,
                        const hkpCollisionAgentInput& input, hkpContactMgr*, hkpConstraintOwner& owner)
{
    bridgedAgent(data)->updateShapeCollectionFilter(a, b, input, owner);
}
void bridgeStatistics(hkpAgentEntry*, hkpAgentData* data, const void*, hkStatisticsCollector* collector)
{
    collector->addChildObject("ChildAgent2", hkStatisticsCollector::MEMORY_RUNTIME, bridgedAgent(data));
}
void bridgeInvalidateTim(hkpAgentEntry*, hkpAgentData* data, const hkpCollisionAgentInput& input)
{
    bridgedAgent(data)->invalidateTim(input);
}
void bridgeShiftTime(hkpAgentEntry*, hkpAgentData* data, float oldTime, float newTime,
                     const hkpCollisionAgentInput& input)
{
    bridgedAgent(data)->shiftTime(oldTime, newTime, input);
}
hkpAgentData* bridgeProcess(const hkpAgent3ProcessInput& in, hkpAgentEntry*, hkpAgentData* data, hkVector4*,
                            hkpProcessCollisionOutput& output)
{
    bridgedAgent(data)->collide(*in.m_bodyA, *in.m_bodyB, *in.m_input, output);
    return bridgeEnd(data);
}
} // namespace

hkpCollisionDispatcher::Agent3Funcs hkpNullAgent3::getFuncs()
{
    hkpCollisionDispatcher::Agent3Funcs f;
    f.m_createFunc = nullCreate;
    f.m_destroyFunc = nullDestroy;
    f.m_processFunc = nullProcess;
    return f;
}

hkpCollisionDispatcher::Agent3Funcs hkpBridgeAgent3::getFuncs()
{
    hkpCollisionDispatcher::Agent3Funcs f;
    f.m_createFunc = bridgeCreate;
    f.m_destroyFunc = bridgeDestroy;
    f.m_removePointFunc = bridgeRemovePoint;
    f.m_commitPointFunc = bridgeCommitPoint;
    f.m_clearPointFunc = bridgeClearPoint;
    f.m_updateFilterFunc = bridgeUpdateFilter;
    f.m_calcStatisticsFunc = bridgeStatistics;
    f.m_invalidateTimFunc = bridgeInvalidateTim;
    f.m_shiftTimeFunc = bridgeShiftTime;
    f.m_processFunc = bridgeProcess;
    // Makes registerAgent3 fill the predictive stream table as well; otherwise its cells would
    // stay on the null record.
    f.m_isPredictive = 1;
    return f;
}
