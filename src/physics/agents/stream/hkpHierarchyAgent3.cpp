/*
 * Collides a shape A with the children of a compound shape B, where B is a plain list, a
 * bounding-volume tree or a convex list. List and tree entries share most callbacks and differ in
 * how their process step gathers child keys; the keys go in ascending order to
 * hkAgent1nMachine::process, which works on the track held in the entry's own bytes. A convex list
 * entry switches between one hull test and such a track, and a flag in its vertex cache tells the
 * callbacks how to read the data. Flag, countdown and track therefore have to change together.
 * Each process function returns the end of the entry's data.
 */
#include "physics/agents/stream/hkpHierarchyAgent3.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <new>

#include "physics/agents/agent/hkpGskBaseAgent.h"
#include "physics/agents/agent/hkpMapPointsToSubShapeContactMgr.h"
#include "physics/agents/convex/hkpGskSolver.h"
#include "physics/agents/stream/hkpPredGskAgent3.h"
#include "physics/base/math/hkMotionState.h"
#include "physics/base/memory/hkThreadMemory.h"
#include "physics/base/monitor/hkMonitorStream.h"
#include "physics/base/monitor/hkStatisticsCollector.h"
#include "physics/collide/filter/hkpCollisionFilter.h"
#include "physics/collide/shape/hkAabb.h"
#include "physics/collide/shape/hkpBvTreeShape.h"
#include "physics/collide/shape/hkpConvexListShape.h"
#include "physics/collide/shape/hkpListShape.h"

namespace {
// Closes each key array, so a buffer for n keys needs n + 1 slots.
constexpr uint32_t END_KEY = 0xFFFFFFFFu;

hkpAgent1nTrack* trackAt(hkpAgentData* data)
{
    return static_cast<hkpAgent1nTrack*>(data);
}

// A fresh empty track in the entry's bytes (whatever they held).
void initTrack(hkpAgentData* data)
{
    // Nothing already stored in these bytes is released, so a live track has to go through
    // hkAgent1nMachine::destroy before they are initialised again.
    hkpAgent1nTrack* t = new (data) hkpAgent1nTrack();
    hkAgent1nMachine::init(*t);
}

// Key arrays live on the thread memory's stack area for the call.
struct StackKeys {
    // Owned by this object from constructor to destructor; a copy of the struct would hand the
    // same block back twice, so keep it as a plain local.
    uint32_t* keys;
    explicit StackKeys(int bytes) { keys = static_cast<uint32_t*>(hkThreadMemory::getInstance().allocateStack(bytes)); }
    ~StackKeys() { hkThreadMemory::getInstance().deallocateStack(keys); }
};

// Bytes for n keys plus the end key, as a multiple of 16. The sum is a multiple of 4, so the mask
// takes off at most 12 and at least 4n + 8 bytes remain: n = 2 gives 28, cut to 16 for 12 needed;
// n = 4 gives 36, cut to 32 for 20 needed.
int keyBytes(int n)
{
    return (4 * n + 20) & ~15;
}

// The track fills the 16 data bytes exactly, so the memset clears 16 - 16 = 0 bytes and the
// returned end lies directly behind the track.
hkpAgentData* trackCreate(const hkpAgent3Input&, hkpAgentEntry* entry, hkpAgentData* data)
{
    entry->m_numContactPoints = 0;
    initTrack(data);
    std::memset(static_cast<char*>(data) + sizeof(hkpAgent1nTrack), 0, 16 - sizeof(hkpAgent1nTrack));
    return static_cast<char*>(data) + 16;
}

void trackDestroy(hkpAgentEntry*, hkpAgentData* data, hkpContactMgr* mgr, hkpConstraintOwner& owner,
                  const hkpCollisionDispatcher* dispatcher)
{
    hkAgent1nMachine::destroy(*trackAt(data), dispatcher, mgr, owner);
}

// The container comes from B's shape, so B must be the compound side. Convex list entries in list
// mode also come through here, with data already moved on to their child track.
void trackUpdateFilter(hkpAgentEntry*, hkpAgentData* data, const hkpCdBody& bodyA, const hkpCdBody& bodyB,
                       const hkpCollisionAgentInput& input, hkpContactMgr* mgr, hkpConstraintOwner& owner)
{
    const hkpAgent1nMachinePaddedContext context{&bodyA, &bodyB, nullptr, bodyB.m_shape->getContainer(),
                                                 &input, mgr,    &owner};
    hkAgent1nMachine::updateShapeCollectionFilter(*trackAt(data), context);
}

void trackInvalidateTim(hkpAgentEntry*, hkpAgentData* data, const hkpCollisionAgentInput& input)
{
    hkAgent1nMachine::invalidateTim(*trackAt(data), input);
}

void trackShiftTime(hkpAgentEntry*, hkpAgentData* data, float oldTime, float newTime,
                    const hkpCollisionAgentInput& input)
{
    hkAgent1nMachine::shiftTime(*trackAt(data), oldTime, newTime, input);
}

// A named sub-record around the child track's statistics; the statistics context of stream
// entries is the dispatcher their records belong to.
void trackStatistics(const char* name, hkpAgent1nTrack& track, const void* context, hkStatisticsCollector* collector)
{
    collector->pushDir(name);
    hkAgent1nMachine::collectStatistics(track, static_cast<const hkpCollisionDispatcher*>(context), context, collector);
    collector->popDir();
}
void listStatistics(hkpAgentEntry*, hkpAgentData* data, const void* context, hkStatisticsCollector* collector)
{
    trackStatistics("hkListAgent3", *trackAt(data), context, collector);
}
void bvTreeStatistics(hkpAgentEntry*, hkpAgentData* data, const void* context, hkStatisticsCollector* collector)
{
    trackStatistics("hkBvTreeAgent3", *trackAt(data), context, collector);
}

// The callbacks that list and tree entries have in common. The caller still has to fill in the
// process and statistics functions, as both getFuncs below do.
hkpCollisionDispatcher::Agent3Funcs trackFuncs()
{
    hkpCollisionDispatcher::Agent3Funcs f;
    f.m_createFunc = trackCreate;
    f.m_destroyFunc = trackDestroy;
    f.m_updateFilterFunc = trackUpdateFilter;
    f.m_invalidateTimFunc = trackInvalidateTim;
    f.m_shiftTimeFunc = trackShiftTime;
    f.m_isPredictive = 1;
    return f;
}

// The enabled children of a list, ascending, then the end key; returns the count.
int listKeys(const hkpListShape* list, uint32_t* keys)
{
    int n = 0;
    for (int i = 0; i < list->getNumChildShapes(); ++i) {
        // The enable mask covers only the first 256 children, 32 to a word: child 37 is bit 5 of
        // word 1. Children from index 256 on have no bit and count as enabled; testing i first
        // keeps the read inside the mask.
        if (i >= 256 || ((list->m_enabledChildren[i >> 5] >> (i & 31)) & 1u)) {
            keys[n++] = uint32_t(i);
        }
    }
    keys[n] = END_KEY;
    return n;
}

hkpAgentData* listProcess(const hkpAgent3ProcessInput& in, hkpAgentEntry*, hkpAgentData* data, hkVector4*,
                          hkpProcessCollisionOutput& output)
{
    hkMonitorStream::timerBegin("TtList3");
    const auto* list = static_cast<const hkpListShape*>(in.m_bodyB->m_shape);
    {
        // Sized for the case that every child is enabled. The inner braces give the keys back
        // before the timer ends.
        StackKeys keys(keyBytes(list->getNumChildShapes()));
        listKeys(list, keys.keys);
        hkAgent1nMachine::process(*trackAt(data), in, list, keys.keys, output);
    }
    hkMonitorStream::timerEnd("Et");
    return static_cast<char*>(data) + 16;
}

hkpAgentData* bvTreeProcess(const hkpAgent3ProcessInput& in, hkpAgentEntry*, hkpAgentData* data, hkVector4*,
                            hkpProcessCollisionOutput& output)
{
    hkMonitorStream::timerListBegin("LtBvTree3", "StQueryTree");
    {
        // Equals keyBytes(MAX_HITS): 4 * 4096 + 20 = 16404, cut to 16400. That is room for 4100
        // keys, above the 4096 the query may write.
        StackKeys keys(16400);
        hkTransform bTa;
        // The input holds B's transform relative to A; the tree is queried in B's space, so A's
        // box needs the inverse.
        bTa.setInverse(in.m_aTb);
        hkBvTreeAgent3::calcAabbAndQueryTree(*in.m_bodyA, *in.m_bodyB, bTa, in.m_linearTimInfo, *in.m_input, keys.keys,
                                             hkBvTreeAgent3::MAX_HITS);
        const hkpShapeContainer* containerB = in.m_bodyB->m_shape->getContainer();
        hkMonitorStream::timerSplit("StNarrow");
        hkAgent1nMachine::process(*trackAt(data), in, containerB, keys.keys, output);
    }
    hkMonitorStream::timerListEnd("lt");
    return static_cast<char*>(data) + 16;
}
} // namespace

// ------------------------------------------------------------------ list and tree

hkpCollisionDispatcher::Agent3Funcs hkListAgent3::getFuncs()
{
    hkpCollisionDispatcher::Agent3Funcs f = trackFuncs();
    f.m_processFunc = listProcess;
    f.m_calcStatisticsFunc = listStatistics;
    return f;
}

void hkListAgent3::registerAgent3(hkpCollisionDispatcher* dispatcher)
{
    // A may be of any type, but B has to be a list because listProcess casts it without a check.
    dispatcher->registerAgent3(getFuncs(), HK_SHAPE_ALL, HK_SHAPE_LIST);
    hkAgent3::registerSerializedAgentType(hkpSerializedAgentType::LIST_AGENT3, listProcess);
}

hkpCollisionDispatcher::Agent3Funcs hkBvTreeAgent3::getFuncs()
{
    hkpCollisionDispatcher::Agent3Funcs f = trackFuncs();
    f.m_processFunc = bvTreeProcess;
    f.m_calcStatisticsFunc = bvTreeStatistics;
    return f;
}

void hkBvTreeAgent3::registerAgent3(hkpCollisionDispatcher* dispatcher)
{
    dispatcher->registerAgent3(getFuncs(), HK_SHAPE_ALL, HK_SHAPE_BV_TREE);
    hkAgent3::registerSerializedAgentType(hkpSerializedAgentType::BV_TREE_AGENT3, bvTreeProcess);
}

// Builds A's box in B's space, widens it for the step's motion when continuous physics is on, and
// asks B's tree for the children it touches. B's shape must be an hkpBvTreeShape, and both motion
// pointers must lead to an hkMotionState in the continuous case. The hits buffer needs capacity
// slots, with the end key counted in.
int hkBvTreeAgent3::calcAabbAndQueryTree(const hkpCdBody& bodyA, const hkpCdBody& bodyB, const hkTransform& bTa,
                                         const hkVector4& linearTimInfo, const hkpProcessCollisionInput& input,
                                         uint32_t* hits, int capacity)
{
    const hkTransform& tB = *static_cast<const hkTransform*>(bodyB.m_motion);
    const float tol = input.m_tolerance;
    hkVector4 vB;
    vB.setRotatedInverseDir(tB.m_rotation, linearTimInfo);
    vB.v[3] = 0.0f;
    hkAabb box;
    if (!input.m_collisionQualityInfo || !input.m_collisionQualityInfo->m_useContinuousPhysics) {
        // Without continuous physics the box is grown by half the tolerance alone; vB is not
        // applied.
        bodyA.m_shape->getAabb(bTa, tol * 0.5f, box);
    } else {
        const auto& mA = *static_cast<const hkMotionState*>(bodyA.m_motion);
        const auto& mB = *static_cast<const hkMotionState*>(bodyB.m_motion);
        const float dA = mA.m_deltaAngle.v[3], dB = mB.m_deltaAngle.v[3];
        const float rA = mA.m_objectRadius, rB = mB.m_objectRadius;
        // Rotation is covered by padding instead of sweeping. With tolerance 0.1, dA = 0.2, dB =
        // 0.1, rA = 1 and rB = 10 the margin is 0.05 + 0.3 * 1 + 0.01 * 10 = 0.45.
        bodyA.m_shape->getAabb(bTa, tol * 0.5f + (dA + dB) * rA + dB * dB * rB, box);
        hkVector4 rel, m;
        // A's centre of mass at the end of the step, taken relative to B's origin and then turned
        // into B's axes.
        rel.setSub4(mA.m_sweptTransform.m_centerOfMass1, tB.m_translation);
        m.setRotatedInverseDir(tB.m_rotation, rel);
        const float r2 = tol * 0.5f + rA + dB * dB * rB;
        for (int k = 0; k < 3; ++k) {
            // However A turns, it stays within its object radius of its centre, so the padded box
            // is cut to the box around that sphere. With the numbers above r2 = 0.05 + 1 + 0.1 =
            // 1.15. This has to come before the sweep below, or it would cut away the linear
            // motion.
            box.m_min.v[k] = std::max(box.m_min.v[k], m.v[k] - r2);
            box.m_max.v[k] = std::min(box.m_max.v[k], m.v[k] + r2);
        }
        if (dB > 0.0f) {
            hkVector4 p, c;
            // Lever from B's centre of mass to A's. Crossed with B's delta angle it gives the
            // shift that B's turning adds, which grows with A's distance from B's centre.
            p.setSub4(m, mB.m_sweptTransform.m_centerOfMassLocal);
            c.setCross(p, mB.m_deltaAngle);
            vB.addMul4(mB.m_sweptTransform.m_centerOfMass1.v[3] * input.m_stepInfo.m_deltaTime, c);
            vB.v[3] = 0.0f;
        }
        for (int k = 0; k < 3; ++k) {
            // Stretches the box only on the side the motion points to: vB.x = -0.3 moves min x by
            // -0.3 and leaves max x alone.
            box.m_min.v[k] += std::min(vB.v[k], 0.0f);
            box.m_max.v[k] += std::max(vB.v[k], 0.0f);
        }
    }
    const auto* tree = static_cast<const hkpBvTreeShape*>(bodyB.m_shape);
    int n = tree->queryAabbIntoBuffer(box, hits, capacity);
    // A count equal to capacity already leaves no slot for the end key, so it is handled like an
    // overflow. The filter, if there is one, may choose which keys stay and returns the new count.
    if (n >= capacity) {
        if (input.m_filter && bodyB.m_shape->getContainer()) {
            n = input.m_filter->shapeKeyHitsLimit(input, bodyA, bodyB, *bodyB.m_shape->getContainer(), hits, capacity,
                                                  n);
        }
        // Applies to the filter's answer too. With capacity 4096, a count of 5000 becomes 4095 and
        // the end key goes into the last slot, hits[4095].
        n = std::min(n, capacity - 1);
    }
    // A negative count is treated as no hits, so the end key is never written in front of the
    // buffer.
    if (n < 0) {
        n = 0;
    }
    // Sorted after the cut, so on overflow the keys kept are the first ones in the buffer, not the
    // smallest.
    if (n > 1) {
        std::sort(hits, hits + n);
    }
    hits[n] = END_KEY;
    return n;
}

// ------------------------------------------------------------------ convex list

namespace {
using hkConvexListAgent3::FLAG_COLLIDED;
using hkConvexListAgent3::FLAG_GSK_MODE;

// The cache lies at the start of the data in both modes, which is why the flags can be read before
// the mode is known.
hkpGskVertexCache& cacheOf(hkpAgentData* data)
{
    return *static_cast<hkpGskVertexCache*>(data);
}

// List mode's counter, a 16-bit value at offset 12, just in front of the child track at 16. It is
// signed because the hull test waits for it to drop below zero.
int16_t countdown(hkpAgentData* data)
{
    int16_t k;
    std::memcpy(&k, static_cast<char*>(data) + 12, 2);
    return k;
}

void setCountdown(hkpAgentData* data, int16_t k)
{
    std::memcpy(static_cast<char*>(data) + 12, &k, 2);
}

// A finite float of about -1.7e38, made from its bits. As a distance it reads as overlap deeper
// than any real one, so list mode never reports a gap between A and the hull.
float listModeDistance()
{
    const uint32_t bits = 0xFEFFFFEEu;
    float f;
    std::memcpy(&f, &bits, 4);
    return f;
}

// List mode is the flag being clear, so clCreate has to set it for a new entry to start as one
// hull.
bool listMode(hkpAgentData* data)
{
    return !(cacheOf(data).m_gskFlags & FLAG_GSK_MODE);
}

hkpAgentData* clCreate(const hkpAgent3Input& in, hkpAgentEntry* entry, hkpAgentData* data)
{
    hkpAgentData* end = hkPredGskAgent3::create(in, entry, data);
    hkpGskVertexCache& c = cacheOf(data);
    // FLAG_COLLIDED is cleared so that the first process call can still apply its depth test.
    c.m_gskFlags = uint8_t((c.m_gskFlags | FLAG_GSK_MODE) & ~FLAG_COLLIDED);
    return end;
}

// The two modes lay different data over the same bytes, so the flag must still match the contents
// when this runs.
void clDestroy(hkpAgentEntry* entry, hkpAgentData* data, hkpContactMgr* mgr, hkpConstraintOwner& owner,
               const hkpCollisionDispatcher* dispatcher)
{
    if (listMode(data)) {
        hkAgent1nMachine::destroy(*hkConvexListAgent3::getChildTrack(data), dispatcher, mgr, owner);
    } else {
        hkPredGskAgent3::destroy(entry, data, mgr, owner, dispatcher);
    }
}

// In list mode the data holds no hull manifold, so point callbacks for the entry do nothing. The
// same holds for commit and clear.
void clRemovePoint(hkpAgentEntry* entry, hkpAgentData* data, hkContactPointId id)
{
    if (!listMode(data)) {
        hkPredGskAgent3::removePoint(entry, data, id);
    }
}
void clCommitPoint(hkpAgentEntry* entry, hkpAgentData* data, hkContactPointId id)
{
    if (!listMode(data)) {
        hkPredGskAgent3::commitPoint(entry, data, id);
    }
}
void clClearPoint(hkpAgentEntry* entry, hkpAgentData* data, hkContactPointId id)
{
    if (!listMode(data)) {
        hkPredGskAgent3::clearPoint(entry, data, id);
    }
}
// Filter, time and statistics callbacks reach the children through the track, which exists in list
// mode only; in hull mode they do nothing.
void clUpdateFilter(hkpAgentEntry* entry, hkpAgentData* data, const hkpCdBody& bodyA, const hkpCdBody& bodyB,
                    const hkpCollisionAgentInput& input, hkpContactMgr* mgr, hkpConstraintOwner& owner)
{
    if (listMode(data)) {
        trackUpdateFilter(entry, hkConvexListAgent3::getChildTrack(data), bodyA, bodyB, input, mgr, owner);
    }
}
void clInvalidateTim(hkpAgentEntry*, hkpAgentData* data, const hkpCollisionAgentInput& input)
{
    if (listMode(data)) {
        hkAgent1nMachine::invalidateTim(*hkConvexListAgent3::getChildTrack(data), input);
    }
}
void clShiftTime(hkpAgentEntry*, hkpAgentData* data, float oldTime, float newTime, const hkpCollisionAgentInput& input)
{
    if (listMode(data)) {
        hkAgent1nMachine::shiftTime(*hkConvexListAgent3::getChildTrack(data), oldTime, newTime, input);
    }
}
void clStatistics(hkpAgentEntry*, hkpAgentData* data, const void* context, hkStatisticsCollector* collector)
{
    if (listMode(data)) {
        trackStatistics("hkConvexListAgent3", *hkConvexListAgent3::getChildTrack(data), context, collector);
    }
}
void clSepNormal(const hkpAgent3ProcessInput& in, hkpAgentEntry* entry, hkpAgentData* data, hkVector4& out)
{
    if (listMode(data)) {
        // No normal is computed here in list mode: the x axis is a fixed placeholder, paired with
        // the large negative distance.
        out.set(1, 0, 0, listModeDistance());
    } else {
        hkPredGskAgent3::sepNormal(in, entry, data, out);
    }
}

// The list-mode step over every child of the convex list (B).
hkpAgentData* clListStep(const hkpAgent3ProcessInput& in, hkpAgentData* data, hkVector4& normal,
                         hkpProcessCollisionOutput& output)
{
    hkMonitorStream::timerSplit("StStream");
    // Only w is replaced; x, y and z keep what the caller or a hull test in this call left there.
    normal.v[3] = listModeDistance();
    const auto* list = static_cast<const hkpConvexListShape*>(in.m_bodyB->m_shape);
    const int n = list->getNumChildShapes();
    {
        StackKeys keys(keyBytes(n));
        // Unlike listKeys there is no enable mask: each child goes in, and counting up already
        // gives ascending keys.
        for (int i = 0; i < n; ++i) {
            keys.keys[i] = uint32_t(i);
        }
        keys.keys[n] = END_KEY;
        hkAgent1nMachine::process(*hkConvexListAgent3::getChildTrack(data), in, list, keys.keys, output);
    }
    // Four bytes short of the track's end at 32; clProcess rounds the address up.
    return static_cast<char*>(data) + 28;
}

// Runs the entry in its current mode and can change mode within the call. List mode may find A
// outside the hull and go on to the hull step; the hull step may in turn fall back to the child
// step, even straight after such a change. FLAG_GSK_MODE decides how the bytes from offset 12 on
// are read, so each switch releases the old contents, flips the flag and only then sets up the
// new.
hkpAgentData* clProcess(const hkpAgent3ProcessInput& in, hkpAgentEntry* entry, hkpAgentData* data,
                        hkVector4* separatingNormal, hkpProcessCollisionOutput& output)
{
    hkMonitorStream::timerListBegin("LtCvxLst", "StTim");
    hkVector4 localNormal(0, 0, 0, 0);
    // The caller may pass no normal, yet the hull step and the depth test below need one, so a
    // local takes its place.
    hkVector4& normal = separatingNormal ? *separatingNormal : localNormal;
    hkpConstraintOwner noOwner;
    hkpConstraintOwner& owner = output.m_constraintOwner ? *output.m_constraintOwner : noOwner;
    auto backup = std::make_unique<hkpProcessCollisionOutputBackup>();
    // Taken before anything is written, so that a change of mode can put the output back to its
    // state at the start of the call.
    backup->take(output);
    hkpGskVertexCache& cache = cacheOf(data);
    hkpAgentData* end = nullptr;

    bool gskMode = !listMode(data);
    if (!gskMode) {
        // The old value is tested, not the lowered one. After a reset to 25 the next 26 calls read
        // 25 down to 0, and the 27th reads -1 and runs the hull test.
        const int16_t k = countdown(data);
        setCountdown(data, int16_t(k - 1));
        if (k < 0) {
            setCountdown(data, hkConvexListAgent3::HULL_TEST_PERIOD);
            const hkTransform& tA = *static_cast<const hkTransform*>(in.m_bodyA->m_motion);
            const hkTransform& tB = *static_cast<const hkTransform*>(in.m_bodyB->m_motion);
            hkTransform bInA;
            // B's transform relative to A, in the order the solver input expects.
            bInA.setMulInverseMul(tA, tB);
            const hkpGskInput gskInput{&bInA, &tA, static_cast<const hkpConvexShape*>(in.m_bodyA->m_shape),
                                       static_cast<const hkpConvexShape*>(in.m_bodyB->m_shape),
                                       in.m_input->m_tolerance};
            hkVector4 point;
            if (hkpCalcGskClosestPoint(gskInput, cache, normal, point) != 0) {
                // A is outside the hull: back to one hull
                hkAgent1nMachine::destroy(*hkConvexListAgent3::getChildTrack(data), in.m_input->getDispatcher(),
                                          in.m_contactMgr, owner);
                cache.m_gskFlags = uint8_t(cache.m_gskFlags | FLAG_GSK_MODE);
                std::memset(static_cast<char*>(data) + 12, 0, 4);
                backup->restore(*in.m_bodyA, *in.m_bodyB, output, in.m_contactMgr);
                gskMode = true;
            }
        }
        // Tested again because the hull test above may just have changed the mode.
        if (!gskMode) {
            end = clListStep(in, data, normal, output);
        }
    }
    if (gskMode) {
        // The wrapper stands in front of the real contact manager and notes when a point does not
        // belong to a single child. Only the copied input uses it; the list step and cleanup keep
        // the real one.
        hkpMapPointsToSubShapeContactMgr wrapper(in.m_contactMgr);
        hkpAgent3ProcessInput copy = in;
        copy.m_contactMgr = &wrapper;
        end = hkPredGskAgent3::process(copy, entry, data, &normal, output);
        const auto& manifold = static_cast<hkPredGskAgent3::Data*>(data)->m_manifold;
        // The depth test counts only until the first process call has finished, and only when
        // there are points. An allowed penetration of 0.01 means the distance must lie below
        // -0.02. Later on, only a sub-shape mismatch leads to list mode.
        const bool deep = manifold.m_numPoints && !(cache.m_gskFlags & FLAG_COLLIDED) &&
                          normal.v[3] < -2.0f * hkpGskBaseAgent::rootAllowedPenetrationDepth(*in.m_bodyA, *in.m_bodyB);
        if (wrapper.m_subShapeMismatch || deep) {
            backup->restore(*in.m_bodyA, *in.m_bodyB, output, in.m_contactMgr);
            // Must run while the bytes still hold the predictive agent's data, before the track is
            // written over them.
            hkPredGskAgent3::cleanup(entry, data, in.m_contactMgr, owner);
            cache.m_gskFlags = uint8_t(cache.m_gskFlags & ~FLAG_GSK_MODE);
            std::memset(static_cast<char*>(data) + 12, 0, 4);
            initTrack(hkConvexListAgent3::getChildTrack(data));
            // Has to follow the memset, which clears the counter's bytes. The first hull test then
            // comes on the 27th call after this one.
            setCountdown(data, hkConvexListAgent3::HULL_TEST_PERIOD);
            end = clListStep(in, data, normal, output);
        }
    }
    cache.m_gskFlags = uint8_t(cache.m_gskFlags | FLAG_COLLIDED);
    hkMonitorStream::timerListEnd("lt");
    // Rounds up to 16 bytes: for data at 0x1000 the list step returns 0x101C, which becomes
    // 0x1020, the end of the child track.
    const uintptr_t e = (reinterpret_cast<uintptr_t>(end) + 15) & ~uintptr_t(15);
    return reinterpret_cast<hkpAgentData*>(e);
}
} // namespace

// Only meaningful in list mode; in hull mode these bytes do not hold a track.
hkpAgent1nTrack* hkConvexListAgent3::getChildTrack(hkpAgentData* data)
{
    return reinterpret_cast<hkpAgent1nTrack*>(static_cast<char*>(data) + 16);
}

hkpCollisionDispatcher::Agent3Funcs hkConvexListAgent3::getFuncs()
{
    hkpCollisionDispatcher::Agent3Funcs f;
    f.m_createFunc = clCreate;
    f.m_destroyFunc = clDestroy;
    f.m_cleanupFunc = hkPredGskAgent3::cleanup;
    f.m_removePointFunc = clRemovePoint;
    f.m_commitPointFunc = clCommitPoint;
    f.m_clearPointFunc = clClearPoint;
    f.m_updateFilterFunc = clUpdateFilter;
    f.m_invalidateTimFunc = clInvalidateTim;
    f.m_shiftTimeFunc = clShiftTime;
    f.m_sepNormalFunc = clSepNormal;
    f.m_calcStatisticsFunc = clStatistics;
    f.m_processFunc = clProcess;
    f.m_isPredictive = 1;
    return f;
}

void hkConvexListAgent3::registerAgent3(hkpCollisionDispatcher* dispatcher)
{
    // Both registrations keep A convex, as clProcess casts both shapes to hkpConvexShape for the
    // hull test. When A is a convex list too, it is treated as one hull and only B is split into
    // children.
    dispatcher->registerAgent3(getFuncs(), HK_SHAPE_CONVEX, HK_SHAPE_CONVEX_LIST);
    dispatcher->registerAgent3(getFuncs(), HK_SHAPE_CONVEX_LIST, HK_SHAPE_CONVEX_LIST);
    hkAgent3::registerSerializedAgentType(hkpSerializedAgentType::CONVEX_LIST_AGENT3, clProcess);
}
