#include "physics/collide/mopp/hkpMoppCode.h"

#include <cstring>

#include "physics/base/system/hkError.h"
#include "physics/collide/shape/hkpBoxShape.h"

hkpMoppMachineCalls g_moppMachineCalls;

namespace {
void putU32(uint8_t* p, uint32_t v)
{
    for (int i = 0; i < 4; ++i) {
        p[i] = uint8_t(v >> (8 * i));
    }
}
uint32_t getU32(const uint8_t* p)
{
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

void reportCorrupt()
{
    hkError::report(hkError::MESSAGE_ERROR, 0x4f1e0020,
                    "Unknown command - This mopp data has been corrupted (check for memory trashing), or an "
                    "hkpMoppBvTreeShape has been pointed at invalid mopp data.\n",
                    __FILE__, __LINE__);
}

// Slab test of the segment from-to against the box.
bool segmentMeetsBox(const hkVector4& from, const hkVector4& to, const hkAabb& box)
{
    float t0 = 0.0f, t1 = 1.0f;
    for (int i = 0; i < 3; ++i) {
        const float d = to.v[i] - from.v[i];
        if (d == 0.0f) {
            if (from.v[i] < box.m_min.v[i] || from.v[i] > box.m_max.v[i]) {
                return false;
            }
            continue;
        }
        float a = (box.m_min.v[i] - from.v[i]) / d;
        float b = (box.m_max.v[i] - from.v[i]) / d;
        if (a > b) {
            const float s = a;
            a = b;
            b = s;
        }
        t0 = a > t0 ? a : t0;
        t1 = b < t1 ? b : t1;
        if (t0 > t1) {
            return false;
        }
    }
    return true;
}

// Calls visit(key) for every live terminal whose box passes test(box).
template <class Test, class Visit>
void walk(const hkpMoppCode* code, Test&& test, Visit&& visit)
{
    const uint8_t root = code->getRootCommand();
    if (root != hkpMoppCode::ROOT) {
        if (root != hkpMoppCode::REMOVED) {
            reportCorrupt();
        }
        return;
    }
    const int n = code->getNumRecords();
    for (int i = 0; i < n; ++i) {
        hkpShapeKey key;
        hkAabb box;
        uint8_t command;
        if (code->readTerminal(i, key, box, command) && test(box)) {
            visit(key);
        } else if (command != hkpMoppCode::TERMINAL && command != hkpMoppCode::REMOVED) {
            reportCorrupt();
        }
    }
}
} // namespace

bool hkpMoppCode::readTerminal(int i, hkpShapeKey& key, hkAabb& box, uint8_t& command) const
{
    command = REMOVED;
    if (i < 0 || i >= getNumRecords()) {
        return false;
    }
    const uint8_t* p = m_data.begin() + recordPosition(i);
    command = p[0];
    if (command != TERMINAL) {
        return false;
    }
    key = getU32(p + 1);
    float f[6];
    std::memcpy(f, p + 5, sizeof(f));
    box.m_min.set(f[0], f[1], f[2], 0.0f);
    box.m_max.set(f[3], f[4], f[5], 0.0f);
    return true;
}

hkpMoppCode* hkpBuildMoppCode(const hkpShapeContainer& container)
{
    hkpMoppCode* code = hkCreateObject<hkpMoppCode>();
    if (!code) {
        return nullptr;
    }
    alignas(16) char buffer[hkpShapeContainer::CHILD_BUFFER_SIZE];
    hkAabb all;
    all.setEmpty();
    int count = 0;
    for (hkpShapeKey k = container.getFirstKey(); k != HK_INVALID_SHAPE_KEY; k = container.getNextKey(k)) {
        ++count;
    }
    code->m_data.setSize(hkpMoppCode::HEADER_SIZE + count * hkpMoppCode::RECORD_SIZE, 0);
    uint8_t* p = code->m_data.begin();
    p[0] = hkpMoppCode::ROOT;
    int i = 0;
    for (hkpShapeKey k = container.getFirstKey(); k != HK_INVALID_SHAPE_KEY; k = container.getNextKey(k), ++i) {
        hkAabb box;
        container.getChildShape(k, buffer)->getAabb(hkTransform::getIdentity(), 0.0f, box);
        all.includeAabb(box);
        uint8_t* r = p + hkpMoppCode::recordPosition(i);
        r[0] = hkpMoppCode::TERMINAL;
        putU32(r + 1, k);
        const float f[6] = {box.m_min.v[0], box.m_min.v[1], box.m_min.v[2],
                            box.m_max.v[0], box.m_max.v[1], box.m_max.v[2]};
        std::memcpy(r + 5, f, sizeof(f));
    }
    if (count > 0) {
        float extent = 0.0f;
        for (int a = 0; a < 3; ++a) {
            const float e = all.m_max.v[a] - all.m_min.v[a];
            extent = e > extent ? e : extent;
        }
        const float margin = 1.0f + extent * 0.01f;
        const float size = extent + 2.0f * margin;
        code->m_info.m_offset.set(all.m_min.v[0] - margin, all.m_min.v[1] - margin, all.m_min.v[2] - margin,
                                  16777216.0f / size);
    }
    return code;
}

int queryMoppAabb(const hkpMoppCode* code, const hkAabb& box, hkArray<hkpShapeKey>& keys)
{
    ++g_moppMachineCalls.m_aabb;
    int n = 0;
    walk(code, [&](const hkAabb& b) { return b.overlaps(box); },
         [&](hkpShapeKey k) {
             keys.pushBack(k);
             ++n;
         });
    return n;
}

void hkpMoppObbVirtualMachine::queryObb(const hkpMoppCode* code, const hkTransform& transform,
                                        const hkVector4& halfExtents, float radius, hkArray<hkpShapeKey>& keys)
{
    ++g_moppMachineCalls.m_obb;
    hkAabb box;
    calcAabbOfTransformedBox(transform, halfExtents, radius, box);
    walk(code, [&](const hkAabb& b) { return b.overlaps(box); }, [&](hkpShapeKey k) { keys.pushBack(k); });
}

void hkpMoppLongRayVirtualMachine::queryLongRay(bool& hit, const hkpShapeContainer* container,
                                                const hkpMoppCode* code, const hkpShapeRayCastInput& input,
                                                hkpShapeRayCastOutput& output)
{
    ++g_moppMachineCalls.m_longRay;
    hit = false;
    alignas(16) char buffer[hkpShapeContainer::CHILD_BUFFER_SIZE];
    walk(code, [&](const hkAabb& b) { return segmentMeetsBox(input.m_from, input.m_to, b); },
         [&](hkpShapeKey k) {
             const hkpShape* child = container->getChildShape(k, buffer);
             if (input.m_rayShapeCollectionFilter &&
                 !input.m_rayShapeCollectionFilter->isCollisionEnabled(input, *child, *container, k)) {
                 return;
             }
             output.m_shapeKeyIndex++;
             const bool childHit = child->castRay(input, output);
             output.m_shapeKeyIndex--;
             if (childHit) {
                 output.setKeyAtCurrentLevel(k);
                 hit = true;
             }
         });
}

void hkpMoppLongRayVirtualMachine::queryLongRayWithCollector(const hkpShapeContainer* container,
                                                             const hkpMoppCode* code,
                                                             const hkpShapeRayCastInput& input, const hkpCdBody& body,
                                                             hkpRayHitCollector& collector)
{
    ++g_moppMachineCalls.m_longRayWithCollector;
    alignas(16) char buffer[hkpShapeContainer::CHILD_BUFFER_SIZE];
    walk(code, [&](const hkAabb& b) { return segmentMeetsBox(input.m_from, input.m_to, b); },
         [&](hkpShapeKey k) {
             const hkpShape* child = container->getChildShape(k, buffer);
             if (input.m_rayShapeCollectionFilter &&
                 !input.m_rayShapeCollectionFilter->isCollisionEnabled(input, *child, *container, k)) {
                 return;
             }
             hkpCdBody childBody(child, body.m_motion);
             childBody.m_shapeKey = k;
             childBody.m_parent = &body;
             child->castRayWithCollector(input, childBody, collector);
         });
}

void hkpMoppModifyVirtualMachine::queryAabb(const hkpMoppCode* code, const hkAabb& box, hkpMoppModifier* modifier)
{
    ++g_moppMachineCalls.m_modify;
    if (code->getRootCommand() != hkpMoppCode::ROOT) {
        if (code->getRootCommand() != hkpMoppCode::REMOVED) {
            reportCorrupt();
        }
        return;
    }
    const int n = code->getNumRecords();
    hkArray<int> positions;
    bool all = n > 0;
    for (int i = 0; i < n; ++i) {
        hkpShapeKey key;
        hkAabb b;
        uint8_t command;
        if (!code->readTerminal(i, key, b, command)) {
            if (command != hkpMoppCode::REMOVED) {
                reportCorrupt();
            }
            continue;
        }
        if (b.overlaps(box) && modifier->shouldTerminalBeRemoved(key, 0)) {
            positions.pushBack(hkpMoppCode::recordPosition(i));
        } else {
            all = false;
        }
    }
    if (all && positions.getSize() > 0) {
        modifier->addTerminalRemoveInfo(0); // the whole tree goes: cut at the root
        return;
    }
    for (int i = 0; i < positions.getSize(); ++i) {
        modifier->addTerminalRemoveInfo(positions[i]);
    }
}
