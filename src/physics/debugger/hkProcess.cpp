#include "physics/debugger/hkProcess.h"

#include "physics/base/thread/hkCriticalSection.h"
#include "physics/debugger/hkServerDebugDisplayHandler.h"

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

hkProcess::StreamLock::StreamLock(const hkProcess& process) : m_lock(nullptr)
{
    if (auto* server = dynamic_cast<hkServerDebugDisplayHandler*>(process.m_displayHandler)) {
        m_lock = &server->getStreamLock();
        m_lock->enter();
    }
}

hkProcess::StreamLock::~StreamLock()
{
    if (m_lock) {
        m_lock->leave();
    }
}
