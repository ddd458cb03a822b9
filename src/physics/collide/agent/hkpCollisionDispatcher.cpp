/*
 * Fills and reads the tables that pick a collision agent for an ordered pair of shape types. A
 * registration names two types, and level() spreads it over the types that reach them through
 * alternates. The result goes into separate tables for agents, predictive agents and stream
 * agents, which lookups index directly. Where two registrations cover the same pair the later one
 * wins, so alternates come first, then general agents, then specialised ones. The routines at the
 * end apply this agent by agent and keep no state of their own.
 */
#include "physics/collide/agent/hkpCollisionDispatcher.h"

#include <cstdio>

#include "physics/base/system/hkError.h"

namespace {
// Distance given to a match through HK_SHAPE_ALL. It must stay larger than the longest alternate
// chain, so that a wildcard ranks as less specialised than a named type.
constexpr int ANY_LEVEL = 100;
}

hkpCollisionDispatcher::hkpCollisionDispatcher()
    : m_checkOverrides(true), m_midphaseAgent3Registered(0), m_numOverrideReports(0)
{
    // Zero is the index of the null agent pushed below, so a pair without a stream registration
    // still resolves to a real record.
    for (auto& row : m_streamTable) {
        for (int& v : row) {
            v = 0;
        }
    }
    // stream agent 0 is the null agent
    m_streamAgents.push_back({"NULL_AGENT3", false, false, false});
}

// Counts the steps from type to target along the alternates, or gives -1 when target cannot be
// reached. If box has convex as its alternate, level(box, convex) is 1 and level(convex, box) is
// -1. The recursion does not remember visited types, so the alternates must not form a cycle.
int hkpCollisionDispatcher::level(int type, int target) const
{
    if (target == HK_SHAPE_ALL) {
        return ANY_LEVEL;
    }
    if (type == target) {
        return 0;
    }
    int best = -1;
    for (const auto& p : m_alternates) {
        if (p.first != type) {
            continue;
        }
        const int l = level(p.second, target);
        // A negative l is a dead end. Among the routes that arrive, the shortest counts: 3 steps
        // one way and 2 another give 2.
        if (l >= 0 && (best < 0 || l + 1 < best)) {
            best = l + 1;
        }
    }
    return best;
}

uint64_t hkpCollisionDispatcher::getTypeMask(int type) const
{
    uint64_t mask = 0;
    for (int t = 0; t < NUM_TYPES; ++t) {
        if (countsAs(type, t)) {
            // The cast makes the shift 64 bits wide, as an int could not hold the higher types.
            // One bit per type also limits NUM_TYPES to 64.
            mask |= uint64_t(1) << t;
        }
    }
    return mask;
}

// Adds an edge to the graph that level() walks. The tables are not rebuilt, so an alternate must
// be in place before the agents that should reach type through it.
void hkpCollisionDispatcher::registerAlternateShapeType(int type, int alternateType)
{
    m_log.push_back({Registration::ALTERNATE, "", type, alternateType, false, false});
    // A repeated pair moves to the end instead of being stored twice; level() does not depend on
    // the order.
    for (size_t i = 0; i < m_alternates.size(); ++i) {
        if (m_alternates[i].first == type && m_alternates[i].second == alternateType) {
            m_alternates.erase(m_alternates.begin() + long(i));
            break;
        }
    }
    m_alternates.emplace_back(type, alternateType);
}

// Writes agent into the cells (x, y) where x reaches typeA and y reaches typeB, with the distance
// on both sides. Later calls compare against those distances, but they overwrite the cell whether
// or not a warning is given.
void hkpCollisionDispatcher::enter(Entry (&table)[NUM_TYPES][NUM_TYPES], int agent, int typeA, int typeB,
                                   bool report)
{
    for (int x = 0; x < NUM_TYPES; ++x) {
        const int la = level(x, typeA);
        if (la < 0) {
            continue;
        }
        for (int y = 0; y < NUM_TYPES; ++y) {
            const int lb = level(y, typeB);
            if (lb < 0) {
                continue;
            }
            Entry& e = table[x][y];
            // Warns when the stored entry is at least as close on both sides and closer on one.
            // Box-box stored with levels (0, 0) and then met by convex-convex with (1, 1) is
            // reported; (100, 0) met by (0, 100) is not, as neither is closer overall. A negative
            // agent marks an empty cell.
            if (report && m_checkOverrides && e.agent >= 0 && e.levelA <= la && e.levelB <= lb &&
                (e.levelA < la || e.levelB < lb)) {
                const Registration* old = nullptr;
                // The cell holds no registered types, so they are looked up in the log by agent
                // name. The loop runs to the end, so the latest match is used; without a match the
                // cell's own types are printed.
                for (const auto& r : m_log) {
                    if ((r.kind == Registration::AGENT || r.kind == Registration::AGENT_KEEP_STREAM) &&
                        r.name == m_agents[size_t(e.agent)].m_name) {
                        old = &r;
                    }
                }
                char text[512];
                const char* n0 = shapeTypeName(typeA);
                const char* n1 = shapeTypeName(typeB);
                const char* n2 = shapeTypeName(old ? old->typeA : x);
                const char* n3 = shapeTypeName(old ? old->typeB : y);
                std::snprintf(text, sizeof(text),
                              "Agent handling types <%s-%s> would override more specialized agent <%s-%s>\n"
                              "Maybe the order of registering your collision agent is wrong, make sure you "
                              "register your alternate type agents first",
                              n0 ? n0 : "", n1 ? n1 : "", n2 ? n2 : "", n3 ? n3 : "");
                ++m_numOverrideReports;
                hkError::report(hkError::MESSAGE_WARNING, 0x1A7E5C01, text, "Collide/Dispatch/hkpCollisionDispatcher",
                                0);
            }
            e.agent = agent;
            e.levelA = la;
            e.levelB = lb;
        }
    }
}

void hkpCollisionDispatcher::registerAgent(const hkpCollisionAgentRecord& record, int typeA, int typeB,
                                           bool keepStream)
{
    m_log.push_back({keepStream ? Registration::AGENT_KEEP_STREAM : Registration::AGENT, record.m_name, typeA, typeB,
                     record.m_isFlipped, record.m_isPredictive});
    const int agent = int(m_agents.size());
    m_agents.push_back(record);
    // Reporting is on for this table and off for the predictive one, so a registration does not
    // warn twice about the same cell.
    enter(m_table, agent, typeA, typeB, true);
    // A non-predictive agent leaves this table alone, so getPredictiveAgent keeps returning what
    // was registered earlier for the pair.
    if (record.m_isPredictive) {
        enter(m_predictiveTable, agent, typeA, typeB, false);
    }
    // Slot 1 is the first stream agent registered after the null agent, and it must exist before
    // getStreamAgentName reads such a cell. This also replaces an index written by registerAgent3,
    // so a pair's own stream agent has to be registered after this call, or keepStream must be
    // set.
    if (!keepStream) {
        for (int x = 0; x < NUM_TYPES; ++x) {
            for (int y = 0; y < NUM_TYPES; ++y) {
                if (level(x, typeA) >= 0 && level(y, typeB) >= 0) {
                    m_streamTable[x][y] = 1;
                }
            }
        }
    }
}

void hkpCollisionDispatcher::registerCollisionAgent(const hkpCollisionAgentRecord& record, int typeA, int typeB)
{
    registerAgent(record, typeA, typeB, false);
}

void hkpCollisionDispatcher::registerCollisionAgentKeepStream(const hkpCollisionAgentRecord& record, int typeA,
                                                              int typeB)
{
    registerAgent(record, typeA, typeB, true);
}

int hkpCollisionDispatcher::registerAgent3(const hkpStreamAgentRecord& record, int typeA, int typeB)
{
    m_log.push_back({Registration::AGENT3, record.m_name, typeA, typeB, false, record.m_isPredictive});
    int index = int(m_streamAgents.size());
    // With reuse the record is not stored and the pair shares the last stream agent, so the call
    // must directly follow the one it extends. When just the null agent exists there is nothing to
    // share, and the record is pushed after all.
    if (record.m_reuseFunctions && index > 1) {
        index -= 1;
    } else {
        m_streamAgents.push_back(record);
    }
    for (int x = 0; x < NUM_TYPES; ++x) {
        for (int y = 0; y < NUM_TYPES; ++y) {
            if (level(x, typeA) >= 0 && level(y, typeB) >= 0) {
                m_streamTable[x][y] = index;
                // One call normally covers both orders: capsule-triangle also fills
                // triangle-capsule.
                if (!record.m_ignoreSymmetricVersion) {
                    m_streamTable[y][x] = index;
                }
            }
        }
    }
    return index;
}

// The pointer leads into m_agents, which registerAgent grows, so fetch it again after registering
// more agents. Null means a type out of range or a pair without an agent.
const hkpCollisionAgentRecord* hkpCollisionDispatcher::getAgent(int typeA, int typeB) const
{
    if (typeA < 0 || typeA >= NUM_TYPES || typeB < 0 || typeB >= NUM_TYPES) {
        return nullptr;
    }
    const int a = m_table[typeA][typeB].agent;
    return a >= 0 ? &m_agents[size_t(a)] : nullptr;
}

const hkpCollisionAgentRecord* hkpCollisionDispatcher::getPredictiveAgent(int typeA, int typeB) const
{
    if (typeA < 0 || typeA >= NUM_TYPES || typeB < 0 || typeB >= NUM_TYPES) {
        return nullptr;
    }
    const int a = m_predictiveTable[typeA][typeB].agent;
    return a >= 0 ? &m_agents[size_t(a)] : nullptr;
}

// Null stands for a type out of range; a pair without a stream agent gives the null agent's name.
const char* hkpCollisionDispatcher::getStreamAgentName(int typeA, int typeB) const
{
    if (typeA < 0 || typeA >= NUM_TYPES || typeB < 0 || typeB >= NUM_TYPES) {
        return nullptr;
    }
    return m_streamAgents[size_t(m_streamTable[typeA][typeB])].m_name;
}

// ---------------------------------------------------------------- per-agent registrations

namespace hkpAgentRegistrations {
namespace {
constexpr int ANY = HK_SHAPE_ALL;

void reg(hkpCollisionDispatcher* d, const char* name, int a, int b, bool flipped, bool predictive)
{
    d->registerCollisionAgent({name, flipped, predictive}, a, b);
}

// With both flags left out, the record gets its own slot and is written for both orders.
void reg3(hkpCollisionDispatcher* d, const char* name, int a, int b, bool predictive, bool flag1 = false,
          bool flag2 = false)
{
    d->registerAgent3({name, predictive, flag1, flag2}, a, b);
}
} // namespace

// Both calls cover BV-BV and the second wins, so that pair ends up unflipped. No warning follows,
// because the stored levels (100, 0) are not closer than (0, 100) on the first side.
void registerBvAgent(hkpCollisionDispatcher* d)
{
    reg(d, "hkpBvAgent", ANY, HK_SHAPE_BV, true, true);
    reg(d, "hkpBvAgent", HK_SHAPE_BV, ANY, false, true);
}

void registerMultiSphereAgent(hkpCollisionDispatcher* d)
{
    reg(d, "hkpMultiSphereAgent", ANY, HK_SHAPE_MULTI_SPHERE, true, true);
    reg(d, "hkpMultiSphereAgent", HK_SHAPE_MULTI_SPHERE, ANY, false, true);
}

void registerBvTreeAgent(hkpCollisionDispatcher* d)
{
    reg(d, "hkpBvTreeAgent", HK_SHAPE_BV_TREE, ANY, true, true);
    reg(d, "hkpBvTreeAgent", ANY, HK_SHAPE_BV_TREE, false, true);
    // Both wildcard calls above cover this pair too, so it has to come last to keep its own
    // record.
    reg(d, "hkpBvTreeAgent(bvtree-bvtree)", HK_SHAPE_BV_TREE, HK_SHAPE_BV_TREE, false, true);
}

// The wildcard records are not predictive and leave the predictive table as it was; the MOPP-MOPP
// record enters both tables.
void registerMoppAgent(hkpCollisionDispatcher* d)
{
    reg(d, "hkpBvTreeAgent(mopp linear cast)", HK_SHAPE_MOPP, ANY, true, false);
    reg(d, "hkpBvTreeAgent(mopp linear cast)", ANY, HK_SHAPE_MOPP, false, false);
    reg(d, "hkpMoppAgent", HK_SHAPE_MOPP, HK_SHAPE_MOPP, false, true);
}

void registerBvTreeStreamAgent(hkpCollisionDispatcher* d)
{
    reg(d, "hkpBvTreeStreamAgent", HK_SHAPE_BV_TREE, HK_SHAPE_CONVEX, true, true);
    reg(d, "hkpBvTreeStreamAgent", HK_SHAPE_CONVEX, HK_SHAPE_BV_TREE, false, true);
}

void registerMoppStreamAgent(hkpCollisionDispatcher* d)
{
    reg(d, "hkpBvTreeStreamAgent(mopp linear cast)", HK_SHAPE_MOPP, HK_SHAPE_CONVEX, true, true);
    reg(d, "hkpBvTreeStreamAgent(mopp linear cast)", HK_SHAPE_CONVEX, HK_SHAPE_MOPP, false, true);
    reg(d, "hkpMoppAgent", HK_SHAPE_MOPP, HK_SHAPE_MOPP, false, true);
}

void registerBvTreeAgent3(hkpCollisionDispatcher* d)
{
    reg3(d, "BV_TREE_AGENT3", ANY, HK_SHAPE_BV_TREE, true);
}

void registerShapeCollectionAgent(hkpCollisionDispatcher* d)
{
    reg(d, "hkpShapeCollectionAgent", ANY, HK_SHAPE_COLLECTION, true, true);
    reg(d, "hkpShapeCollectionAgent", HK_SHAPE_COLLECTION, ANY, false, true);
}

void registerListAgent(hkpCollisionDispatcher* d)
{
    reg(d, "hkpListAgent", HK_SHAPE_LIST, ANY, true, true);
    reg(d, "hkpListAgent", ANY, HK_SHAPE_LIST, false, true);
}

void registerConvexListAgent(hkpCollisionDispatcher* d)
{
    reg(d, "hkpConvexListAgent", HK_SHAPE_CONVEX_LIST, HK_SHAPE_CONVEX, true, true);
    reg(d, "hkpConvexListAgent", HK_SHAPE_CONVEX, HK_SHAPE_CONVEX_LIST, false, true);
    reg(d, "hkpConvexListAgent", HK_SHAPE_CONVEX_LIST, HK_SHAPE_CONVEX_LIST, false, true);
}

void registerConvexListAgent3(hkpCollisionDispatcher* d)
{
    reg3(d, "CONVEX_LIST_AGENT3", HK_SHAPE_CONVEX, HK_SHAPE_CONVEX_LIST, true);
    reg3(d, "CONVEX_LIST_AGENT3", HK_SHAPE_CONVEX_LIST, HK_SHAPE_CONVEX_LIST, true);
}

void registerHeightFieldAgent(hkpCollisionDispatcher* d)
{
    reg(d, "hkpHeightFieldAgent", HK_SHAPE_HEIGHT_FIELD, HK_SHAPE_SPHERE_REP, true, true);
    reg(d, "hkpHeightFieldAgent", HK_SHAPE_SPHERE_REP, HK_SHAPE_HEIGHT_FIELD, false, true);
}

void registerListAgent3(hkpCollisionDispatcher* d)
{
    reg3(d, "LIST_AGENT3", ANY, HK_SHAPE_LIST, true);
}

void registerCollectionCollectionAgent3(hkpCollisionDispatcher* d)
{
    // Must come first: it creates the slot. The three calls after it set both flags, so they share
    // that slot and write just the order they name.
    reg3(d, "COLLECTION_COLLECTION_AGENT3", HK_SHAPE_BV_TREE, HK_SHAPE_BV_TREE, true);
    reg3(d, "COLLECTION_COLLECTION_AGENT3", HK_SHAPE_COLLECTION, HK_SHAPE_BV_TREE, true, true, true);
    reg3(d, "COLLECTION_COLLECTION_AGENT3", HK_SHAPE_BV_TREE, HK_SHAPE_COLLECTION, true, true, true);
    reg3(d, "COLLECTION_COLLECTION_AGENT3", HK_SHAPE_COLLECTION, HK_SHAPE_COLLECTION, true, true, true);
    d->m_midphaseAgent3Registered = 1;
}

void registerTransformAgent(hkpCollisionDispatcher* d)
{
    reg(d, "hkpTransformAgent", ANY, HK_SHAPE_TRANSFORM, true, true);
    reg(d, "hkpTransformAgent", HK_SHAPE_TRANSFORM, ANY, false, true);
}

// Neither order is marked as flipped, unlike the other agents here that register two orders
// through reg.
void registerPhantomAgent(hkpCollisionDispatcher* d)
{
    reg(d, "hkpPhantomAgent", HK_SHAPE_PHANTOM_CALLBACK, ANY, false, true);
    reg(d, "hkpPhantomAgent", ANY, HK_SHAPE_PHANTOM_CALLBACK, false, true);
}

void registerPredGskfAgent(hkpCollisionDispatcher* d)
{
    reg(d, "hkpPredGskfAgent", HK_SHAPE_CONVEX, HK_SHAPE_CONVEX, false, true);
}

void registerPredGskAgent3(hkpCollisionDispatcher* d, int typeA, int typeB)
{
    reg3(d, "PRED_GSK_AGENT3", typeA, typeB, true);
}

void registerPredGskCylinderAgent3(hkpCollisionDispatcher* d)
{
    reg3(d, "PRED_GSK_CYLINDER_AGENT3", HK_SHAPE_CYLINDER, HK_SHAPE_CONVEX, true);
    reg3(d, "PRED_GSK_CYLINDER_AGENT3", HK_SHAPE_CONVEX, HK_SHAPE_CYLINDER, true, false, true);
}

void registerBoxBoxAgent(hkpCollisionDispatcher* d)
{
    reg(d, "hkpBoxBoxAgent", HK_SHAPE_BOX, HK_SHAPE_BOX, false, false);
}

// Must follow registerBoxBoxAgent when both are used, since that call sets the pair's stream index
// back to 1.
void registerBoxBoxAgent3(hkpCollisionDispatcher* d)
{
    reg3(d, "BOX_BOX_AGENT3", HK_SHAPE_BOX, HK_SHAPE_BOX, false);
}

void registerSphereSphereAgent(hkpCollisionDispatcher* d)
{
    reg(d, "hkpSphereSphereAgent", HK_SHAPE_SPHERE, HK_SHAPE_SPHERE, false, false);
}

void registerSphereCapsuleAgent(hkpCollisionDispatcher* d)
{
    reg(d, "hkpSphereCapsuleAgent", HK_SHAPE_CAPSULE, HK_SHAPE_SPHERE, true, false);
    reg(d, "hkpSphereCapsuleAgent", HK_SHAPE_SPHERE, HK_SHAPE_CAPSULE, false, false);
}

// Leaves the stream table alone, so it can run after the pair's stream agent was registered
// without displacing it.
void registerSphereTriangleAgent(hkpCollisionDispatcher* d)
{
    d->registerCollisionAgentKeepStream({"hkpSphereTriangleAgent", true, false}, HK_SHAPE_TRIANGLE, HK_SHAPE_SPHERE);
    d->registerCollisionAgentKeepStream({"hkpSphereTriangleAgent", false, false}, HK_SHAPE_SPHERE, HK_SHAPE_TRIANGLE);
}

void registerSphereBoxAgent(hkpCollisionDispatcher* d)
{
    reg(d, "hkpSphereBoxAgent", HK_SHAPE_BOX, HK_SHAPE_SPHERE, true, false);
    reg(d, "hkpSphereBoxAgent", HK_SHAPE_SPHERE, HK_SHAPE_BOX, false, false);
}

void registerCapsuleCapsuleAgent(hkpCollisionDispatcher* d)
{
    reg(d, "hkpCapsuleCapsuleAgent", HK_SHAPE_CAPSULE, HK_SHAPE_CAPSULE, false, false);
}

void registerCapsuleTriangleAgent(hkpCollisionDispatcher* d)
{
    reg(d, "hkpCapsuleTriangleAgent", HK_SHAPE_TRIANGLE, HK_SHAPE_CAPSULE, true, false);
    reg(d, "hkpCapsuleTriangleAgent", HK_SHAPE_CAPSULE, HK_SHAPE_TRIANGLE, false, false);
}

void registerCapsuleTriangleAgent3(hkpCollisionDispatcher* d)
{
    reg3(d, "CAPSULE_TRIANGLE_AGENT3", HK_SHAPE_CAPSULE, HK_SHAPE_TRIANGLE, false);
}

// Call this after registerMultiSphereAgent. In the other order the wildcard, at levels (0, 100),
// would replace these entries at (0, 0) and raise the override warning.
void registerMultiSphereTriangleAgent(hkpCollisionDispatcher* d)
{
    reg(d, "hkpMultiSphereTriangleAgent", HK_SHAPE_TRIANGLE, HK_SHAPE_MULTI_SPHERE, true, false);
    reg(d, "hkpMultiSphereTriangleAgent", HK_SHAPE_MULTI_SPHERE, HK_SHAPE_TRIANGLE, false, false);
}

void registerMultiRayConvexAgent(hkpCollisionDispatcher* d)
{
    reg(d, "hkpMultiRayConvexAgent", HK_SHAPE_CONVEX, HK_SHAPE_MULTI_RAY, true, true);
    reg(d, "hkpMultiRayConvexAgent", HK_SHAPE_MULTI_RAY, HK_SHAPE_CONVEX, false, true);
}

// The CONVEX calls in registerBvTreeStreamAgent reach MULTI_RAY only if an alternate says so;
// these name the pair outright.
void registerBvTreeStreamMultiRayAgent(hkpCollisionDispatcher* d)
{
    reg(d, "hkpBvTreeStreamAgent(multi-ray)", HK_SHAPE_BV_TREE, HK_SHAPE_MULTI_RAY, true, true);
    reg(d, "hkpBvTreeStreamAgent(multi-ray)", HK_SHAPE_MULTI_RAY, HK_SHAPE_BV_TREE, false, true);
}
} // namespace hkpAgentRegistrations
