#include "physics/debugger/hkStatisticsProcess.h"

#include <cstdint>

#include "physics/base/container/hkPointerMap.h"
#include "physics/base/monitor/hkMonitorStream.h"
#include "physics/base/monitor/hkSystemClock.h"
#include "physics/base/monitor/hkTimerStreamAnalyzer.h"
#include "physics/base/reflection/hkBuiltinClasses.h"
#include "physics/debugger/hkDisplaySerializeOStream.h"
#include "physics/debugger/hkProcessContext.h"
#include "physics/debugger/hkProcessFactory.h"
#include "physics/debugger/hkVisualDebuggerProtocol.h"

namespace {

// The records' object id: the viewer reads each record on its own.
constexpr uint64_t kStpRecordId = 1;

// Milliseconds per tick of the counter that timer markers record.
float stpMillisecondsPerTick()
{
    const uint64_t perSecond = hkSystemClock::readSystemTicksPerSecond();
    // Without an installed clock the markers still count nanoseconds.
    return perSecond > 0 ? float(1000.0 / double(perSecond)) : 1.0e-6f;
}

} // namespace

hkStatisticsProcess::hkStatisticsProcess(const hkArray<hkProcessContext*>& contexts) : hkProcess(true)
{
    for (hkProcessContext* c : contexts) {
        m_contexts.pushBack(c);
    }
    hkMonitorStreamFrameInfo info;
    info.heading = nullptr;
    info.indexOfTimer0 = 0;
    info.indexOfTimer1 = 1;
    info.absoluteTimeCounter = hkMonitorStreamFrameInfo::ABSOLUTE_TIME_TIMER_0;
    info.timerFactor0 = stpMillisecondsPerTick();
    info.timerFactor1 = 1.0f;
    hkDisplaySerializeOStream os(m_infoBuffer);
    if (os.writeObjectRecord(&info, hkMonitorStreamFrameInfoClass, nullptr, kStpRecordId) <= 0) {
        m_infoBuffer.clear();
    }
}

hkStatisticsProcess::~hkStatisticsProcess()
{
    m_contexts.clearAndDeallocate();
    m_infoBuffer.clearAndDeallocate();
    m_strBuffer.clearAndDeallocate();
}

hkProcess* hkStatisticsProcess::create(const hkArray<hkProcessContext*>& contexts)
{
    return new hkStatisticsProcess(contexts);
}

int hkStatisticsProcess::registerProcess()
{
    m_tag = hkProcessFactory::get().registerProcess(getName(), create);
    return m_tag;
}

void hkStatisticsProcess::step(float)
{
    if (!m_outStream) {
        return;
    }
    // The streams: the first context that lists any, else this thread's own.
    hkInplaceArray<const char*, 6> begins;
    hkInplaceArray<const char*, 6> ends;
    for (hkProcessContext* c : m_contexts) {
        if (c && !c->m_monitorStreamBegins.isEmpty()) {
            const int n = c->m_monitorStreamBegins.getSize() < c->m_monitorStreamEnds.getSize()
                              ? c->m_monitorStreamBegins.getSize()
                              : c->m_monitorStreamEnds.getSize();
            for (int i = 0; i < n; ++i) {
                begins.pushBack(c->m_monitorStreamBegins[i]);
                ends.pushBack(c->m_monitorStreamEnds[i]);
            }
            break;
        }
    }
    if (begins.isEmpty()) {
        if (const hkMonitorStream* own = hkMonitorStream::getInstancePtr(); own && own->start) {
            begins.pushBack(own->start);
            ends.pushBack(own->pos);
        }
    }

    // The names the streams point to, each once.
    hkPointerMap<const char*, const char*> names;
    int64_t total = 0;
    for (int i = 0; i < begins.getSize(); ++i) {
        if (!begins[i] || ends[i] < begins[i]) {
            ends[i] = begins[i];
            continue;
        }
        hkTimerStreamAnalyzer::collectStrings(begins[i], ends[i], names);
        total += ends[i] - begins[i];
    }
    hkMonitorStreamStringMap map;
    for (int i = names.getFirstIndex(); names.isValidIndex(i); i = names.getNextIndex(i)) {
        const char* text = names.getValue(i);
        map.map.pushBack(hkMonitorStreamStringMap::StringMap{uint64_t(reinterpret_cast<uintptr_t>(text)), text});
    }
    m_strBuffer.clear();
    {
        hkDisplaySerializeOStream os(m_strBuffer);
        if (os.writeObjectRecord(&map, hkMonitorStreamStringMapClass, nullptr, kStpRecordId) <= 0) {
            m_strBuffer.clear();
        }
    }
    map.map.clearAndDeallocate();

    if (total <= 0 || total > INT32_MAX / 2) {
        return;
    }
    const int k = begins.getSize();
    const int64_t length = 13 + int64_t(m_infoBuffer.getSize()) + m_strBuffer.getSize() + 4 * int64_t(k) + total;
    if (length > INT32_MAX) {
        return;
    }
    StreamLock lock(*this);
    m_outStream->writeInt32(int32_t(length));
    m_outStream->writeUInt8(hkVisualDebuggerProtocol::SEND_STATISTICS);
    m_outStream->writeInt32(m_infoBuffer.getSize());
    m_outStream->writeUInt8Array(reinterpret_cast<const uint8_t*>(m_infoBuffer.begin()), m_infoBuffer.getSize());
    m_outStream->writeInt32(m_strBuffer.getSize());
    m_outStream->writeUInt8Array(reinterpret_cast<const uint8_t*>(m_strBuffer.begin()), m_strBuffer.getSize());
    m_outStream->writeInt32(k);
    for (int i = 0; i < k; ++i) {
        const int32_t size = int32_t(ends[i] - begins[i]);
        m_outStream->writeInt32(size);
        if (size > 0) {
            m_outStream->writeUInt8Array(reinterpret_cast<const uint8_t*>(begins[i]), size);
        }
    }
}
