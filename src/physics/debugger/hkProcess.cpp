#include "physics/debugger/hkProcess.h"

#include "physics/debugger/hkDisplaySerializeOStream.h"
#include "physics/debugger/hkProcessContext.h"

hkBool hkProcess::isOk()
{
    return m_outStream && m_outStream->isOk();
}

hkProcessContext::~hkProcessContext()
{
    m_monitorStreamBegins.clearAndDeallocate();
    m_monitorStreamEnds.clearAndDeallocate();
}
