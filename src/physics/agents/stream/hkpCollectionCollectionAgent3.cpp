/*
 * Collides two shapes that both have children by finding the child pairs whose boxes overlap and
 * running one track of child agents over them. For each body ccProcess gets a list of integer
 * boxes sorted by min x, taken from a tree query, from cached child boxes or from the child shapes
 * themselves. A one-axis sweep turns the two lists into key pairs, which are sorted, terminated
 * and handed to hkAgent1nMachine together with the track kept in the entry's data. Both lists must
 * be in the same integer scale and sorted before the sweep. With continuous physics the boxes
 * cover the motion of the whole step.
 */
#include "physics/agents/stream/hkpCollectionCollectionAgent3.h"

#include <emmintrin.h>
#include <algorithm>
#include <cmath>
#include <cstring>
#include <new>

#include "physics/agents/nn/hkpAgent1nTrack.h"
#include "physics/agents/stream/hkpHierarchyAgent3.h"
#include "physics/base/memory/hkThreadMemory.h"
#include "physics/base/monitor/hkMonitorStream.h"
#include "physics/base/monitor/hkStatisticsCollector.h"
#include "physics/collide/shape/hkAabb.h"
#include "physics/collide/shape/hkpCdBody.h"
#include "physics/collide/shape/hkpListShape.h"
#include "physics/collide/shape/hkpMoppBvTreeShape.h"
#include "physics/collide/shape/hkpShape.h"

using namespace hkpCollectionCollectionAgent3;
using hkpCollideGeometryUtil::hkpSweptTransformSet;

namespace {
// Ends both the walk over a container's keys and the list of key pairs, so no child may use it as
// its key.
constexpr uint32_t END_KEY = 0xFFFFFFFFu;
// 2^31 - 2^17: exact as a float and below 2^31, so a clamped value still fits the signed
// conversion in convertToInt.
constexpr float kIntMax = 2147352576.0f;

hkpAgent1nTrack* trackAt(hkpAgentData* data)
{
    return static_cast<hkpAgent1nTrack*>(data);
}

const hkpCdBody& rootOf(const hkpCdBody& body)
{
    const hkpCdBody* b = &body;
    while (b->m_parent) {
        b = b->m_parent;
    }
    return *b;
}

// Only the root's m_motion is read as a full motion state; childBox reads a body's own m_motion
// just as a transform. Sweeping therefore has to start from the root.
const hkMotionState& rootMotion(const hkpCdBody& body)
{
    return *static_cast<const hkMotionState*>(rootOf(body).m_motion);
}

bool continuous(const hkpProcessCollisionInput& input)
{
    // Without quality info the step counts as not continuous and the boxes are not swept.
    return input.m_collisionQualityInfo && input.m_collisionQualityInfo->m_useContinuousPhysics;
}

// A block of the thread memory's stack area for the call.
struct StackBlock {
    // Released when the scope ends, so nested blocks go back in reverse order of allocation, as a
    // stack area needs. Copying is deleted because a copy would release the block twice.
    void* p;
    explicit StackBlock(int bytes) : p(hkThreadMemory::getInstance().allocateStack(bytes)) {}
    ~StackBlock() { hkThreadMemory::getInstance().deallocateStack(p); }
    StackBlock(const StackBlock&) = delete;
    StackBlock& operator=(const StackBlock&) = delete;
};

int listBytes(int count)
{
    // 32 bytes for each box, plus room for the padding written after the last one. An empty list
    // still needs that room: 0 boxes take 144 bytes, 10 take 464.
    return count * 32 + 144;
}

// The integer box of one child (world box at the end of the step, swept when continuous).
void childBox(const hkpShape* child, const hkpCdBody& body, const hkpProcessCollisionInput& input,
              const hkpSweptTransformSet* set, uint32_t key, hkpOneAxisSweepAabbInt& out)
{
    hkAabb box;
    child->getAabb(*static_cast<const hkTransform*>(body.m_motion), input.m_tolerance, box);
    if (set) {
        hkAabb swept;
        calcSweptAabb(box, *set, swept);
        box = swept;
    }
    convertAabb(box, input.m_aabb32Info, out);
    out.m_key = key;
}

hkpAgentData* ccCreate(const hkpAgent3Input&, hkpAgentEntry* entry, hkpAgentData* data)
{
    entry->m_numContactPoints = 0;
    // The track is constructed in place inside the entry, so it lives exactly as long as the
    // entry's data and must be ended through ccDestroy.
    hkpAgent1nTrack* t = new (data) hkpAgent1nTrack();
    hkAgent1nMachine::init(*t);
    // The same end that ccProcess returns: the entry keeps its size however many child agents the
    // track holds.
    return static_cast<char*>(data) + 16;
}

void ccDestroy(hkpAgentEntry*, hkpAgentData* data, hkpContactMgr* mgr, hkpConstraintOwner& owner,
               const hkpCollisionDispatcher* dispatcher)
{
    hkAgent1nMachine::destroy(*trackAt(data), dispatcher, mgr, owner);
}

void ccUpdateFilter(hkpAgentEntry*, hkpAgentData* data, const hkpCdBody& bodyA, const hkpCdBody& bodyB,
                    const hkpCollisionAgentInput& input, hkpContactMgr* mgr, hkpConstraintOwner& owner)
{
    const hkpAgent1nMachinePaddedContext context{
        &bodyA, &bodyB, bodyA.m_shape->getContainer(), bodyB.m_shape->getContainer(), &input, mgr, &owner};
    hkAgent1nMachine::updatePairFilter(*trackAt(data), context);
}

void ccStatistics(hkpAgentEntry*, hkpAgentData* data, const void* context, hkStatisticsCollector* collector)
{
    collector->pushDir("hkpCollectionCollectionAgent3");
    // The context goes in twice, once as the dispatcher for this track's entries and once untyped,
    // to be passed on to nested statistics functions.
    hkAgent1nMachine::collectStatistics(*trackAt(data), static_cast<const hkpCollisionDispatcher*>(context), context,
                                        collector);
    collector->popDir();
}

void ccInvalidateTim(hkpAgentEntry*, hkpAgentData* data, const hkpCollisionAgentInput& input)
{
    hkAgent1nMachine::invalidateTim(*trackAt(data), input);
}

void ccShiftTime(hkpAgentEntry*, hkpAgentData* data, float oldTime, float newTime, const hkpCollisionAgentInput& input)
{
    hkAgent1nMachine::shiftTime(*trackAt(data), oldTime, newTime, input);
}

hkpAgentData* ccProcess(const hkpAgent3ProcessInput& in, hkpAgentEntry*, hkpAgentData* data, hkVector4*,
                        hkpProcessCollisionOutput& output)
{
    hkMonitorStream::timerListBegin("LtCollColl3", "StInit");
    const hkpCollisionDispatcher* d = in.m_input->getDispatcher();
    const hkpCdBody& a = *in.m_bodyA;
    const hkpCdBody& b = *in.m_bodyB;
    const hkpShapeContainer* containerA = a.m_shape->getContainer();
    const hkpShapeContainer* containerB = b.m_shape->getContainer();
    const bool treeA = d->countsAs(a.m_shape->getType(), HK_SHAPE_BV_TREE);
    const bool treeB = d->countsAs(b.m_shape->getType(), HK_SHAPE_BV_TREE);
    // queried side: 0 none, 1 A, 2 B
    int queried = 0;
    // At most one side is queried. A single tree is queried with the other body's box; with two
    // trees a true answer means A's children are enumerated and B is queried. With no tree both
    // sides are enumerated in full.
    if (treeA && treeB) {
        queried = enumerateAWhenBothTrees(a, b) ? 2 : 1;
    } else if (treeA) {
        queried = 1;
    } else if (treeB) {
        queried = 2;
    }

    {
        // Allocated outside the inner scope because the pairs must outlive the box lists: those
        // blocks are released before the narrow phase starts, while the pairs are still read by
        // it.
        StackBlock pairBlock(PAIR_BLOCK * int(sizeof(hkpOneAxisSweepKeyPair)));
        auto* pairs = static_cast<hkpOneAxisSweepKeyPair*>(pairBlock.p);
        int numPairs = 0;
        {
            int countA = 0, countB = 0;
            int hitCount = 0;
            uint32_t keys[hkBvTreeAgent3::MAX_HITS];
            if (queried) {
                hkMonitorStream::timerSplit("StqueryTree");
                if (queried == 2) {
                    // The query takes the body that supplies the box first and the tree second,
                    // with the first body's transform in the tree's space. For A against tree B
                    // that is the inverse of m_aTb; the other case can use m_aTb as it is.
                    hkTransform bTa;
                    bTa.setInverse(in.m_aTb);
                    hitCount = hkBvTreeAgent3::calcAabbAndQueryTree(a, b, bTa, in.m_linearTimInfo, *in.m_input, keys,
                                                                    hkBvTreeAgent3::MAX_HITS);
                } else {
                    // Here B moves against A, so the relative motion changes sign while w is kept,
                    // as in flipProcessInput.
                    const hkVector4 back(-in.m_linearTimInfo.v[0], -in.m_linearTimInfo.v[1], -in.m_linearTimInfo.v[2],
                                         in.m_linearTimInfo.v[3]);
                    hitCount = hkBvTreeAgent3::calcAabbAndQueryTree(b, a, in.m_aTb, back, *in.m_input, keys,
                                                                    hkBvTreeAgent3::MAX_HITS);
                }
            }
            // With queried == 0 these give q = B and e = A, which is why firstCount below takes
            // A's child count from eContainer.
            const hkpCdBody& qBody = queried == 1 ? a : b;
            const hkpCdBody& eBody = queried == 1 ? b : a;
            const hkpShapeContainer* qContainer = queried == 1 ? containerA : containerB;
            const hkpShapeContainer* eContainer = queried == 1 ? containerB : containerA;

            // first list: the queried side's hits, or A's children
            const int firstCount = queried ? hitCount : eContainer->getNumChildShapes();
            StackBlock firstBlock(listBytes(firstCount));
            auto* first = static_cast<hkpOneAxisSweepAabbInt*>(firstBlock.p);
            int firstN;
            if (queried) {
                hkMonitorStream::timerSplit("StConvertHitlist");
                convertHitList(in, qContainer, qBody, keys, hitCount, first);
                hkMonitorStream::timerSplit("StSortHitList");
                // Hits arrive in the order of the query and convertHitList keeps it, so they are
                // sorted here; buildChildAabbList returns its list already sorted. The last index
                // is inclusive, hence the test for more than one.
                if (hitCount > 1) {
                    OneAxisSweep::sortAabbs(first, 0, hitCount - 1);
                }
                firstN = hitCount;
            } else {
                firstN = buildChildAabbList(a, containerA, first, *in.m_input);
            }
            // second list: the enumerated side's children (B's when nothing is queried), only
            // when the first is not empty
            const int secondCapacity =
                firstN > 0 ? (queried ? eContainer->getNumChildShapes() : containerB->getNumChildShapes()) : 0;
            // An empty first list can give no pair, so the second side is then not built at all
            // and its block holds only padding.
            StackBlock secondBlock(listBytes(secondCapacity));
            auto* second = static_cast<hkpOneAxisSweepAabbInt*>(secondBlock.p);
            int secondN = 0;
            if (firstN > 0) {
                secondN = queried ? buildChildAabbList(eBody, eContainer, second, *in.m_input)
                                  : buildChildAabbList(b, containerB, second, *in.m_input);
            }
            // Padding goes behind the final, sorted boxes and is not counted in firstN or secondN.
            // Both lists get it, empty or not.
            OneAxisSweep::writePadding(first + firstN);
            OneAxisSweep::writePadding(second + secondN);

            // A's list first
            const bool firstIsA = queried != 2;
            // A pair holds A's key first, whichever side was built first. If B was queried with 5
            // hits and A has 3 children, the first list is B's, so the two are exchanged: countA =
            // 3 and countB = 5.
            countA = firstIsA ? firstN : secondN;
            countB = firstIsA ? secondN : firstN;
            hkMonitorStream::timerSplit("St1-Axis");
            uint32_t skipped = 0;
            numPairs = OneAxisSweep::collide(firstIsA ? first : second, countA, firstIsA ? second : first, countB,
                                             pairs, MAX_PAIRS, skipped);
        }
        hkMonitorStream::timerSplit("StSortHits");
        hkMonitorStream::addValue("MiNumHits", float(numPairs));
        // The sweep finds pairs along the x axis, an order that changes as bodies move; sorting by
        // key makes it depend on the keys alone.
        if (numPairs > 1) {
            OneAxisSweep::sortKeyPairs(pairs, 0, numPairs - 1);
        }
        // The terminator sits one past the last pair, at index MAX_PAIRS when the list is full, so
        // PAIR_BLOCK must stay larger than MAX_PAIRS.
        pairs[numPairs] = {END_KEY, END_KEY};
        hkMonitorStream::timerSplit("StNarrow");
        hkAgent1nMachine::processPairs(*trackAt(data), in, containerA, containerB, pairs, output);
    }
    hkMonitorStream::timerListEnd("lt");
    return static_cast<char*>(data) + 16;
}
} // namespace

// Maps a world coordinate to the integer grid, clamping at both ends. With offset 10 and scale
// 1000, 2.5 becomes 12500, and -12 falls below the range and becomes 0.
uint32_t hkpCollectionCollectionAgent3::convertToInt(float v, float offset, float scale)
{
    float x = (v + offset) * scale;
    if (!(x > 0.0f)) {
        x = 0.0f; // below the range (and NaN)
    }
    if (x > kIntMax) {
        x = kIntMax;
    }
    // x lies in [0, 2^31): the processor's conversion rounds it as nearbyint does (to nearest,
    // ties to even, in the current rounding mode) without a call into libm
    return uint32_t(_mm_cvtss_si32(_mm_set_ss(x)));
}

void hkpCollectionCollectionAgent3::convertAabb(const hkAabb& box, const hkpAabb32Info& info,
                                                hkpOneAxisSweepAabbInt& out)
{
    for (int k = 0; k < 3; ++k) {
        // Min and max share the scale but have their own offsets, so the info can round the two
        // sides differently. Boxes compare correctly only if they were converted with the same
        // info.
        out.m_min[k] = convertToInt(box.m_min.v[k], info.m_bitOffsetLow.v[k], info.m_bitScale.v[k]);
        out.m_max[k] = convertToInt(box.m_max.v[k], info.m_bitOffsetHigh.v[k], info.m_bitScale.v[k]);
    }
    out.m_spare = 0;
}

// Encloses a child's box over the whole step. The box centre is followed through the start,
// intermediate and end transforms, and the box around those positions is then widened by half
// extents enlarged for the rotation.
void hkpCollectionCollectionAgent3::calcSweptAabb(const hkAabb& box, const hkpSweptTransformSet& set, hkAabb& out)
{
    const hkMotionState& m = *set.m_motionState;
    hkVector4 h, mid;
    for (int k = 0; k < 4; ++k) {
        h.v[k] = (box.m_max.v[k] - box.m_min.v[k]) * 0.5f;
        mid.v[k] = (box.m_max.v[k] + box.m_min.v[k]) * 0.5f;
    }
    hkVector4 l;
    // The box belongs to the end of the step, so the inverse of the current transform takes its
    // centre into body space. The end position itself is already covered, as lo and hi start at
    // mid.
    l.setTransformedPos(set.m_inverseCurrent, mid);
    hkVector4 lo = mid, hi = mid;
    auto grow = [&](const hkTransform& t, const hkVector4& p) {
        hkVector4 w;
        w.setTransformedPos(t, p);
        for (int k = 0; k < 3; ++k) {
            lo.v[k] = std::min(lo.v[k], w.v[k]);
            hi.v[k] = std::max(hi.v[k], w.v[k]);
        }
    };
    grow(set.m_startTransform, l);
    const hkVector4& c = m.m_sweptTransform.m_centerOfMassLocal;
    for (int j = 0; j < set.m_numTransforms; ++j) {
        const hkTransform& t = set.m_transforms[j];
        const float f = t.m_translation.v[3];
        hkVector4 p;
        for (int k = 0; k < 3; ++k) {
            // The translation's w holds a factor that scales the centre's offset from the centre
            // of mass. With c at 0, l = (2, 0, 0) and a factor of 1.5, p is (3, 0, 0); factors
            // above 1 push the point outwards and so widen the box.
            p.v[k] = c.v[k] + f * (l.v[k] - c.v[k]);
        }
        p.v[3] = 0.0f;
        hkTransform tt = t;
        // The factor has been used up in p, so it is cleared in a copy, leaving a plain transform
        // for grow and the set unchanged.
        tt.m_translation.v[3] = 0.0f;
        grow(tt, p);
    }
    const float s = std::sqrt(h.v[0] * h.v[0] + h.v[1] * h.v[1] + h.v[2] * h.v[2]);
    const float r = m.m_deltaAngle.v[3];
    for (int k = 0; k < 3; ++k) {
        // s is half the box's diagonal; however the box turns, it stays within s of its centre, so
        // no half extent needs to exceed it. For h = (3, 4, 0), s is 5: r = 0.1 gives (3.5, 4.5,
        // 0.5), and r = 1 gives 5 on each axis.
        const float hk = std::min(h.v[k] + r * s, s);
        out.m_min.v[k] = lo.v[k] - hk;
        out.m_max.v[k] = hi.v[k] + hk;
    }
    out.m_min.v[3] = box.m_min.v[3];
    out.m_max.v[3] = box.m_max.v[3];
}

// Writes one box per key, with list[i] belonging to keys[i]; the list needs room for count boxes
// and is not sorted here.
void hkpCollectionCollectionAgent3::convertHitList(const hkpAgent3ProcessInput& in, const hkpShapeContainer* container,
                                                   const hkpCdBody& body, const uint32_t* keys, int count,
                                                   hkpOneAxisSweepAabbInt* list)
{
    hkpSweptTransformSet set;
    const bool swept = continuous(*in.m_input);
    if (swept) {
        // The set depends only on the root's motion, so one serves all the children.
        hkpCollideGeometryUtil::calcSweptTransformSet(rootMotion(body), set);
    }
    // One buffer is reused for each child, so a child must be finished with before the next is
    // fetched.
    alignas(16) unsigned char buffer[hkpShapeContainer::CHILD_BUFFER_SIZE];
    for (int i = 0; i < count; ++i) {
        const hkpShape* child = container->getChildShape(keys[i], buffer);
        childBox(child, body, *in.m_input, swept ? &set : nullptr, keys[i], list[i]);
    }
}

// Returns the number of boxes written, sorted by min x and at most getNumChildShapes(), which is
// what callers size the list by. Cached integer boxes are used when the body has them; otherwise
// each enabled child is asked for its box.
int hkpCollectionCollectionAgent3::buildChildAabbList(const hkpCdBody& body, const hkpShapeContainer* container,
                                                      hkpOneAxisSweepAabbInt* list,
                                                      const hkpProcessCollisionInput& input)
{
    const bool swept = continuous(input);
    int n = 0;
    // Only a body without a parent is taken as a hkpCollidable; the cast would be wrong for a
    // nested body, which therefore has no cache here.
    const hkpCollidable* collidable = body.m_parent ? nullptr : static_cast<const hkpCollidable*>(&body);
    const hkpCollidableBoundingVolumeData* cached = collidable ? &collidable->m_boundingVolumeData : nullptr;
    // Bounds whose min x lies above their max x mark the cached data as not usable.
    if (cached && cached->m_childShapeAabbs && cached->m_min[0] <= cached->m_max[0]) {
        // The cached boxes go to their sortIndex places (the min-x order the owner computed), which
        // spares the sort; a sortIndex that is out of range or repeated (it is one byte, so lists
        // beyond 256 children repeat it) would drop a child, so such a list is written in key
        // order and sorted instead.
        const int capacity = container->getNumChildShapes();
        // The first pass places boxes by sortIndex, the second in key order. The second starts
        // again from n = 0 and overwrites whatever an abandoned first pass left.
        for (int pass = 0; pass < 2; ++pass) {
            const bool bySortIndex = pass == 0;
            // One bit for each value a one-byte sortIndex can have: 8 words of 32 bits make 256.
            uint32_t used[8] = {};
            bool placed = true;
            n = 0;
            int index = 0;
            for (uint32_t key = container->getFirstKey(); key != END_KEY && n < capacity;
                 key = container->getNextKey(key), ++index) {
                if (index >= cached->m_numChildShapeAabbs) {
                    break; // the cache holds fewer boxes than the container has keys
                }
                const hkAabbUint32& c = cached->m_childShapeAabbs[index];
                int dest = n;
                // After 256 children have been placed without a repeat, slots 0 to 255 are all
                // taken, so later children can go to slot n without overwriting one.
                if (bySortIndex && n < 256) {
                    dest = c.m_sortIndex;
                    // Indices 2, 0, 1 put three children in slots 2, 0 and 1. Indices 0, 0 stop at
                    // the second child, whose bit is already set.
                    if (dest >= capacity || (used[dest >> 5] >> (dest & 31)) & 1u) {
                        placed = false;
                        break;
                    }
                    used[dest >> 5] |= 1u << (dest & 31);
                }
                hkpOneAxisSweepAabbInt& e = list[dest];
                for (int k = 0; k < 3; ++k) {
                    if (swept) {
                        // The cached box excludes the motion, which is stored as small expansions
                        // with a common shift: an expansion of 3 with a shift of 4 lowers the min
                        // by 48.
                        e.m_min[k] = c.m_min[k] - (uint32_t(c.m_expansionMin[k]) << c.m_expansionShift);
                        e.m_max[k] = c.m_max[k] + (uint32_t(c.m_expansionMax[k]) << c.m_expansionShift);
                    } else {
                        e.m_min[k] = c.m_min[k];
                        e.m_max[k] = c.m_max[k];
                    }
                }
                e.m_key = key;
                e.m_spare = 0;
                ++n;
            }
            // sortIndex places must also be exactly the first n slots
            if (placed && bySortIndex) {
                // Distinct indices can still leave a gap when the cache is shorter than the
                // container. With three keys and two cached boxes at 0 and 2, n is 2 but slot 1
                // was never written, so the key-order pass runs instead.
                for (int i = 0; i < n && i < 256; ++i) {
                    placed = placed && ((used[i >> 5] >> (i & 31)) & 1u);
                }
            }
            if (placed || !bySortIndex) {
                // Expansions differ between children and can break the stored order: mins of 100
                // and 110 with expansions of 0 and 48 become 100 and 62. Swept lists are therefore
                // sorted again, as are long lists and those in key order.
                if ((n >= 256 || swept || !bySortIndex) && n > 1) {
                    OneAxisSweep::sortAabbs(list, 0, n - 1);
                }
                return n;
            }
        }
        return n;
    }
    hkpSweptTransformSet set;
    if (swept) {
        hkpCollideGeometryUtil::calcSweptTransformSet(rootMotion(body), set);
    }
    alignas(16) unsigned char buffer[hkpShapeContainer::CHILD_BUFFER_SIZE];
    const int capacity = container->getNumChildShapes();
    // The capacity test keeps the walk inside the caller's block even if the container yields more
    // keys than it counts.
    for (uint32_t key = container->getFirstKey(); key != END_KEY && n < capacity; key = container->getNextKey(key)) {
        // Disabled children take no slot, so the result can be smaller than the capacity.
        if (!container->isChildEnabled(key)) {
            continue;
        }
        childBox(container->getChildShape(key, buffer), body, input, swept ? &set : nullptr, key, list[n]);
        ++n;
    }
    if (n > 1) {
        OneAxisSweep::sortAabbs(list, 0, n - 1);
    }
    return n;
}

// Decides which of two trees is cheaper to walk child by child: true enumerates A and queries B.
// The tests run from strongest to weakest, and ties go to A.
bool hkpCollectionCollectionAgent3::enumerateAWhenBothTrees(const hkpCdBody& a, const hkpCdBody& b)
{
    auto cached = [](const hkpCdBody& body) {
        return !body.m_parent && static_cast<const hkpCollidable&>(body).m_boundingVolumeData.m_childShapeAabbs;
    };
    const bool cachedA = cached(a), cachedB = cached(b);
    // Cached boxes spare a getAabb call for each child, so a side that alone has them is the one
    // enumerated.
    if (cachedA != cachedB) {
        return cachedA;
    }
    auto moppList = [](const hkpCdBody& body) -> const hkpListShape* {
        if (body.m_shape->getType() != HK_SHAPE_MOPP) {
            return nullptr;
        }
        const hkpShape* child = static_cast<const hkpMoppBvTreeShape*>(body.m_shape)->m_child.m_childShape;
        return child && child->getType() == HK_SHAPE_LIST ? static_cast<const hkpListShape*>(child) : nullptr;
    };
    const hkpListShape* la = moppList(a);
    const hkpListShape* lb = moppList(b);
    // The shorter list is enumerated: 3 children against 200 means 3 boxes to build and one query
    // of the larger tree.
    if (la && lb) {
        return la->m_childInfo.getSize() <= lb->m_childInfo.getSize();
    }
    if (la || lb) {
        return la != nullptr;
    }
    // Without lists to count, the body with the smaller radius is enumerated and the larger one
    // queried.
    return rootMotion(b).m_objectRadius >= rootMotion(a).m_objectRadius;
}

hkpCollisionDispatcher::Agent3Funcs hkpCollectionCollectionAgent3::getFuncs()
{
    hkpCollisionDispatcher::Agent3Funcs f;
    f.m_createFunc = ccCreate;
    f.m_destroyFunc = ccDestroy;
    f.m_updateFilterFunc = ccUpdateFilter;
    f.m_invalidateTimFunc = ccInvalidateTim;
    f.m_shiftTimeFunc = ccShiftTime;
    f.m_calcStatisticsFunc = ccStatistics;
    f.m_processFunc = ccProcess;
    // One record serves all the pairings registered below, since ccProcess works out for itself
    // which sides are trees.
    f.m_isPredictive = 1;
    return f;
}

void hkpCollectionCollectionAgent3::registerAgent3(hkpCollisionDispatcher* dispatcher)
{
    hkpCollisionDispatcher::Agent3Funcs f = getFuncs();
    dispatcher->registerAgent3(f, HK_SHAPE_BV_TREE, HK_SHAPE_BV_TREE);
    // Set only after the first registration, so tree against tree goes in without these flags and
    // the three pairings with a collection go in with them. Moving these lines up would change the
    // first record.
    f.m_ignoreSymmetricVersion = 1;
    f.m_reusePreviousEntry = 1;
    // Both mixed orders are registered, so neither needs a flipped entry: ccProcess accepts the
    // tree on either side.
    dispatcher->registerAgent3(f, HK_SHAPE_COLLECTION, HK_SHAPE_BV_TREE);
    dispatcher->registerAgent3(f, HK_SHAPE_BV_TREE, HK_SHAPE_COLLECTION);
    dispatcher->registerAgent3(f, HK_SHAPE_COLLECTION, HK_SHAPE_COLLECTION);
    dispatcher->m_midphaseAgent3Registered = 1;
    // Keyed by the same function as m_processFunc, so getSerializedAgentType can find the saved
    // type from a record.
    hkAgent3::registerSerializedAgentType(hkpSerializedAgentType::COLLECTION_COLLECTION_AGENT3, ccProcess);
}
