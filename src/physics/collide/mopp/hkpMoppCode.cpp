#include "physics/collide/mopp/hkpMoppCode.h"

#include <cmath>
#include <new>

#include "physics/base/monitor/hkStatisticsCollector.h"
#include "physics/base/reflection/hkTypeInfoRegistry.h"

void hkpMoppCode::calcStatistics(hkStatisticsCollector* collector) const
{
    collector->beginObject("hkpMoppCode", hkStatisticsCollector::MEMORY_SHARED, this);
    if ((m_data.getCapacityAndFlags() & hkArrayUtil::DONT_DEALLOCATE_FLAG) == 0) {
        collector->addChunk("Code", hkStatisticsCollector::MEMORY_SHARED, m_data.begin(), m_data.getSize(),
                            m_data.getCapacity());
    }
    collector->endObject();
}

namespace hkpMoppCodeHooks {

void finishMoppCode(void* object)
{
    hkReferencedObject::finishLoaded<hkpMoppCode>(object);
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
    return d.getSize() >= 0 && d.getSize() <= d.getCapacity() && (d.getSize() == 0 || d.begin() != nullptr) &&
           std::isfinite(w) && w > 0.0f;
}

} // namespace hkpMoppCodeHooks

