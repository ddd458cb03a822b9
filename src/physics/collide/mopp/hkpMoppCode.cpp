/*
 * Keeps a MOPP code's derived state in step with its bytes and checks codes that come from
 * storage. Verification records which walks may skip their checks and then rebuilds the box tree,
 * which is handed out only while it still matches the code's storage. The loaded-object hooks
 * complete an object in place and verify it in the same step. The key check runs a real box query
 * over the whole code and compares what it reports with the container's keys.
 */
#include "physics/collide/mopp/hkpMoppCode.h"

#include <algorithm>
#include <cmath>
#include <new>
#include <vector>

#include "physics/base/monitor/hkStatisticsCollector.h"
#include "physics/base/reflection/hkTypeInfoRegistry.h"
#include "physics/base/system/hkError.h"
#include "physics/collide/mopp/hkpMoppBoxTree.h"
#include "physics/collide/mopp/hkpMoppCommands.h"
#include "physics/collide/mopp/hkpMoppObbVirtualMachine.h"
#include "physics/collide/shape/hkpShape.h"

void hkpMoppCode::calcStatistics(hkStatisticsCollector* collector) const
{
    collector->beginObject("hkpMoppCode", hkStatisticsCollector::MEMORY_SHARED, this);
    // Storage the array does not own is left out, so the code's bytes count here only when this
    // object would free them.
    if ((m_data.getCapacityAndFlags() & hkArrayUtil::DONT_DEALLOCATE_FLAG) == 0) {
        collector->addChunk("Code", hkStatisticsCollector::MEMORY_SHARED, m_data.begin(), m_data.getSize(),
                            m_data.getCapacity());
    }
    collector->endObject();
}

hkpMoppCode::~hkpMoppCode()
{
    delete m_boxTree;
}

void hkpMoppCode::verifyWalks()
{
    // Must come before the decode, which reads the flags set here and gives null for a code not
    // verified with chunk support.
    m_verifiedWalks = hkpMopp::verifyCode(this);
    delete m_boxTree;
    m_boxTree = hkpMoppBoxTree::decode(this);
}

const hkpMoppBoxTree* hkpMoppCode::boxTree() const
{
    return m_boxTree && walksVerified(true) && m_boxTree->decodedFrom(this) ? m_boxTree : nullptr;
}

namespace hkpMoppCodeHooks {

void finishMoppCode(void* object)
{
    // The finishing constructor nulls m_boxTree and clears the flags; verifyWalks deletes that
    // pointer, so it may only run afterwards.
    hkReferencedObject::finishLoaded<hkpMoppCode>(object);
    if (object) {
        static_cast<hkpMoppCode*>(object)->verifyWalks();
    }
}

void cleanupMoppCode(void* object)
{
    if (object) {
        static_cast<hkpMoppCode*>(object)->~hkpMoppCode();
    }
}

const void* moppCodeTable()
{
    alignas(hkpMoppCode) unsigned char buffer[sizeof(hkpMoppCode)];
    hkpMoppCode* temp = new (buffer) hkpMoppCode(hkFinishLoadedObjectFlag{});
    return hkVtableOf(temp);
}

HK_READS_LOADED_OBJECT bool checkLoadedMoppCode(const void* object)
{
    if (!object) {
        return false;
    }
    const hkpMoppCode* code = static_cast<const hkpMoppCode*>(object);
    const hkArray<uint8_t>& d = code->m_data;
    const float w = code->m_info.m_offset.v[3];
    // An empty array may have a null pointer. NaN fails w > 0, infinity fails isfinite.
    return d.getSize() >= 0 && d.getSize() <= d.getCapacity() && (d.getSize() == 0 || d.begin() != nullptr) &&
           std::isfinite(w) && w > 0.0f;
}

} // namespace hkpMoppCodeHooks


bool hkpCheckMoppCodeKeys(const hkpMoppCode* code, const hkpShapeContainer& container)
{
    // a box over the whole integer space reaches every terminal
    const hkVector4& o = code->m_info.m_offset;
    if (!(o.v[3] > 0.0f) || !std::isfinite(o.v[3])) {
        return false;
    }
    hkAabb all;
    // The width of 2^24 steps in shape units: w = 16 gives 1048576, so the box runs from offset -
    // 1048577 to offset + 2097153.
    const float span = 16777216.0f / o.v[3];
    for (int i = 0; i < 3; ++i) {
        all.m_min.v[i] = o.v[i] - 1.0f - span;
        all.m_max.v[i] = o.v[i] + 2.0f * span + 1.0f;
    }
    all.m_min.v[3] = all.m_max.v[3] = 0.0f;
    hkArray<uint32_t> found;
    hkpMoppObbVirtualMachine machine;
    machine.collectKeysInAabb(code, all, found);
    // A faulted walk may have stopped early, so its keys prove nothing.
    if (machine.lastQueryFaulted()) {
        return false;
    }
    std::vector<uint32_t> keys;
    for (hkpShapeKey k = container.getFirstKey(); k != HK_INVALID_SHAPE_KEY; k = container.getNextKey(k)) {
        keys.push_back(k);
    }
    std::sort(keys.begin(), keys.end());
    // One-way test: children that no terminal names pass, and so do repeated keys.
    for (const uint32_t k : found) {
        if (!std::binary_search(keys.begin(), keys.end(), k)) {
            hkError::report(hkError::MESSAGE_ERROR, hkpMopp::ERROR_ID,
                            "Corrupt mopp data - a terminal names a child the shape collection does not have.\n",
                            __FILE__, __LINE__);
            return false;
        }
    }
    return true;
}
