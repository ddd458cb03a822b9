#include "physics/agents/toi/hkpToiResourceMgr.h"

#include "physics/base/memory/hkThreadMemory.h"
#include "physics/base/monitor/hkStatisticsCollector.h"

void hkpDefaultToiResourceMgr::calcStatistics(hkStatisticsCollector* collector) const
{
    collector->beginObject("hkpDefaultToiResourceMgr", hkStatisticsCollector::MEMORY_INSTANCE, this);
    collector->endObject();
}

int hkpDefaultToiResourceMgr::setupToiResources(const hkpToiEvent&, const hkpToiEvent*, int,
                                                ToiSolverResources& resources)
{
    resources.m_scratchSize = m_scratchSize;
    resources.m_scratchMemory = static_cast<char*>(hkThreadMemory::getInstance().allocateStack(m_scratchSize));
    resources.m_movedEntityLimit = 1000;
    resources.m_constraintLimit = 1000;
    resources.m_entityLimit = 1000;
    resources.m_solverIterations = 3;
    resources.m_finalSolverIterations = 4;
    resources.m_minConstraintPriority = ToiSolverResources::PRIORITY_TOI;
    return TOI_RESULT_CONTINUE;
}

void hkpDefaultToiResourceMgr::releaseToiResources(const hkpToiEvent&, const hkpToiEvent*, int,
                                                   ToiSolverResources& resources)
{
    hkThreadMemory::getInstance().deallocateStack(resources.m_scratchMemory);
}
