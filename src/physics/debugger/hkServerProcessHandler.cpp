#include "physics/debugger/hkServerProcessHandler.h"

#include "physics/debugger/hkDisplaySerializeIStream.h"
#include "physics/debugger/hkDisplaySerializeOStream.h"
#include "physics/debugger/hkProcessFactory.h"
#include "physics/debugger/hkServerDebugDisplayHandler.h"
#include "physics/debugger/hkVisualDebuggerProtocol.h"

namespace {
const uint8_t kSphCommands[2] = {hkVisualDebuggerProtocol::CREATE_PROCESS, hkVisualDebuggerProtocol::DELETE_PROCESS};
} // namespace

hkServerProcessHandler::hkServerProcessHandler(const hkArray<hkProcessContext*>& contexts, hkStreamReader* reader,
                                               hkStreamWriter* writer)
    : hkProcess(false)
{
    m_commandRouter.registerProcess(this);
    for (hkProcessContext* c : contexts) {
        m_contexts.pushBack(c);
    }
    if (reader) {
        m_inStream = new hkDisplaySerializeIStream(reader);
    }
    if (writer) {
        m_outStream = new hkDisplaySerializeOStream(writer);
    }
    m_serverDisplayHandler = hkCreateObject<hkServerDebugDisplayHandler>(m_outStream);
    m_displayHandler = m_serverDisplayHandler;
    m_processHandler = this;
}

hkServerProcessHandler::~hkServerProcessHandler()
{
    for (int i = m_processList.getSize() - 1; i >= 0; --i) {
        hkProcess* p = m_processList[i];
        m_commandRouter.unregisterProcess(p);
        delete p;
    }
    m_processList.clearAndDeallocate();
    if (m_outStream) {
        m_outStream->flush();
    }
    if (m_serverDisplayHandler) {
        m_serverDisplayHandler->removeReference();
    }
    delete m_inStream;
    delete m_outStream;
    m_contexts.clearAndDeallocate();
}

hkResult hkServerProcessHandler::registerProcess(const char* name, int tag)
{
    if (m_outStream) {
        const int n = hkDisplaySerializeOStream::clampedTextLength(name);
        m_outStream->writeInt32(7 + n);
        m_outStream->writeUInt8(hkVisualDebuggerProtocol::SEND_REGISTER_PROCESS);
        m_outStream->writeInt32(tag);
        m_outStream->writeText16(name);
    }
    return HK_SUCCESS;
}

int hkServerProcessHandler::getProcessId(const char* name)
{
    return hkProcessFactory::get().getProcessId(name);
}

const char* hkServerProcessHandler::getProcessName(int tag)
{
    return hkProcessFactory::get().getProcessName(tag);
}

hkResult hkServerProcessHandler::selectProcess(int tag)
{
    if (m_outStream) {
        m_outStream->writeInt32(5);
        m_outStream->writeUInt8(hkVisualDebuggerProtocol::SEND_SELECT_PROCESS);
        m_outStream->writeInt32(tag);
    }
    return HK_SUCCESS;
}

hkProcess* hkServerProcessHandler::findProcessByTag(int tag) const
{
    for (hkProcess* p : m_processList) {
        if (p->getProcessTag() == tag) {
            return p;
        }
    }
    return nullptr;
}

hkResult hkServerProcessHandler::createProcess(int tag)
{
    if (findProcessByTag(tag)) {
        return HK_SUCCESS;
    }
    hkProcess* p = hkProcessFactory::get().createProcess(tag, m_contexts);
    if (!p) {
        return HK_FAILURE;
    }
    p->m_inStream = m_inStream;
    p->m_outStream = m_outStream;
    p->m_displayHandler = m_displayHandler;
    p->m_processHandler = this;
    p->init();
    m_processList.pushBack(p);
    m_commandRouter.registerProcess(p);
    return HK_SUCCESS;
}

hkResult hkServerProcessHandler::deleteProcess(int tag)
{
    for (int i = 0; i < m_processList.getSize(); ++i) {
        hkProcess* p = m_processList[i];
        if (p->getProcessTag() == tag) {
            m_processList.removeAt(i);
            m_commandRouter.unregisterProcess(p);
            delete p;
            return HK_SUCCESS;
        }
    }
    return HK_SUCCESS;
}

hkResult hkServerProcessHandler::registerAllAvailableProcesses()
{
    hkProcessFactory& factory = hkProcessFactory::get();
    const int n = factory.getNumProcesses();
    for (int i = 0; i < n; ++i) {
        registerProcess(factory.getProcessName(i), i);
    }
    return HK_SUCCESS;
}

void hkServerProcessHandler::getConsumableCommands(const uint8_t*& commands, int& numCommands)
{
    commands = kSphCommands;
    numCommands = 2;
}

void hkServerProcessHandler::consumeCommand(uint8_t command)
{
    if (!m_inStream) {
        return;
    }
    if (command == hkVisualDebuggerProtocol::CREATE_PROCESS) {
        const int tag = m_inStream->read32();
        if (m_inStream->isOk()) {
            createProcess(tag);
        }
    } else if (command == hkVisualDebuggerProtocol::DELETE_PROCESS) {
        const int tag = m_inStream->read32();
        if (m_inStream->isOk()) {
            deleteProcess(tag);
        }
    }
}

hkBool hkServerProcessHandler::isOk()
{
    return hkProcess::isOk() && (!m_inStream || m_inStream->isOk());
}

void hkServerProcessHandler::step(float frameTimeMs)
{
    for (int i = m_processList.getSize() - 1; i >= 0; --i) {
        m_processList[i]->step(frameTimeMs);
    }
    if (m_inStream) {
        m_commandRouter.processCommands(m_inStream);
    }
}
