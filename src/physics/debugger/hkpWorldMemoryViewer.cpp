/*
 * Reuses one statistics collector, held from construction to destruction, to measure the context's
 * worlds on each step and send the result to the display handler. Without a collector step() does
 * nothing.
 */
#include "physics/debugger/hkpWorldMemoryViewer.h"

#include "physics/base/monitor/hkStreamStatisticsCollector.h"
#include "physics/debugger/hkProcessFactory.h"
#include "physics/dynamics/world/hkpWorld.h"
#include "physics/utilities/display/hkDebugDisplayHandler.h"

hkpWorldMemoryViewer::hkpWorldMemoryViewer(const hkArray<hkProcessContext*>& contexts)
    : hkpWorldViewerBase(contexts), m_collector(hkCreateObject<hkStreamStatisticsCollector>(int(BUFFER_BYTES)))
{
}

hkpWorldMemoryViewer::~hkpWorldMemoryViewer()
{
    if (m_collector) {
        m_collector->removeReference();
        m_collector = nullptr;
    }
}

hkProcess* hkpWorldMemoryViewer::create(const hkArray<hkProcessContext*>& contexts)
{
    return new hkpWorldMemoryViewer(contexts);
}

void hkpWorldMemoryViewer::registerViewer()
{
    m_tag = hkProcessFactory::get().registerProcess(getName(), create);
}

void hkpWorldMemoryViewer::init()
{
    addContextWorlds();
}

void hkpWorldMemoryViewer::step(float)
{
    if (!m_collector) {
        return;
    }
    // The same collector served the previous step, so it is restarted and reset before the worlds
    // are added.
    m_collector->restart();
    m_collector->reset(hkStatisticsCollector::MEMORY_SHARED | hkStatisticsCollector::MEMORY_INSTANCE |
                       hkStatisticsCollector::MEMORY_ENGINE | hkStatisticsCollector::MEMORY_RUNTIME);
    if (m_context) {
        for (int i = 0; i < m_context->getNumWorlds(); ++i) {
            // Each world is entered as a child under the same name, "World", so several worlds
            // differ in the dump by their order and not by their label.
            m_collector->addChildObject("World", hkStatisticsCollector::MEMORY_ENGINE, m_context->getWorld(i));
        }
    }
    const int size = m_collector->getRecordsSize();
    // An empty walk, a missing record buffer or an absent display handler sends nothing.
    if (size > 0 && m_collector->getRecords() && m_displayHandler) {
        m_displayHandler->sendMemStatsDump(m_collector->getRecords(), size);
    }
}
