#include "physics/debugger/hkVisualDebugger.h"

#include <sys/socket.h>
#include <sys/time.h>

#include <cmath>
#include <cstring>
#include <string>

#include "physics/base/fileSystem/hkFileSystem.h"
#include "physics/base/monitor/hkSystemClock.h"
#include "physics/base/socket/hkBsdSocket.h"
#include "physics/base/socket/hkSocket.h"
#include "physics/base/system/hkError.h"
#include "physics/debugger/hkDebugDisplayProcess.h"
#include "physics/debugger/hkDisplaySerializeOStream.h"
#include "physics/debugger/hkInspectProcess.h"
#include "physics/debugger/hkProcessContext.h"
#include "physics/debugger/hkProcessFactory.h"
#include "physics/debugger/hkServerDebugDisplayHandler.h"
#include "physics/debugger/hkServerProcessHandler.h"
#include "physics/debugger/hkStatisticsProcess.h"
#include "physics/debugger/hkVisualDebuggerProtocol.h"

namespace {

void vdbReport(const char* text)
{
    hkError::report(hkError::MESSAGE_REPORT, -1, text, __FILE__, __LINE__);
}

// A named report section around a scope.
class VdbSection {
public:
    VdbSection(int id, const char* name)
    {
        m_open = hkError::getInstancePtr() != nullptr;
        if (m_open) {
            hkError::getInstance().sectionBegin(id, name);
        }
    }
    ~VdbSection()
    {
        if (m_open && hkError::getInstancePtr()) {
            hkError::getInstance().sectionEnd();
        }
    }

private:
    bool m_open;
};

char* vdbCopy(const char* text)
{
    const size_t n = text ? std::strlen(text) : 0;
    char* copy = new char[n + 1];
    if (n) {
        std::memcpy(copy, text, n);
    }
    copy[n] = 0;
    return copy;
}

void vdbSendHeader(hkStreamWriter* writer)
{
    hkDisplaySerializeOStream os(writer);
    const char* platform = hkVisualDebuggerProtocol::PROTOCOL_PLATFORM;
    os.writeInt32(11 + hkDisplaySerializeOStream::clampedTextLength(platform));
    os.writeUInt8(hkVisualDebuggerProtocol::SEND_PROTOCOL_HEADER);
    os.writeInt32(hkVisualDebuggerProtocol::PROTOCOL_VERSION);
    os.writeInt32(hkVisualDebuggerProtocol::PROTOCOL_MINIMUM_COMPATIBLE);
    os.writeText16(platform);
    os.flush();
}

// The step packet and the flush under the stream lock: another thread may be drawing.
void vdbStepAndFlush(hkServerProcessHandler* handler, float frameTime)
{
    hkServerDebugDisplayHandler* display = handler->getServerDisplayHandler();
    hkCriticalSectionLock lock(display->getStreamLock());
    display->step(frameTime);
    if (handler->m_outStream) {
        handler->m_outStream->flush();
    }
}

} // namespace

hkVisualDebugger::hkVisualDebugger(const hkArray<hkProcessContext*>& contexts, hkReferencedObject* classRegistry)
    : m_classRegistry(classRegistry)
{
    for (hkProcessContext* c : contexts) {
        m_contexts.pushBack(c);
    }
    for (hkProcessContext* c : m_contexts) {
        c->setOwner(this);
    }
    {
        VdbSection section(0x1293ADEF, "Visual Debugger");
        vdbReport("VDB Server instance has been created");
    }
    hkDebugDisplayProcess::registerProcess();
    hkStatisticsProcess::registerProcess();
    hkInspectProcess::registerProcess();
    // Mouse picking is not a default: it starts only when a client asks for it.
    addDefaultProcess("Debug Display");
    addDefaultProcess("Shapes");
    if (m_classRegistry) {
        m_classRegistry->addReference();
    }
}

hkVisualDebugger::~hkVisualDebugger()
{
    shutdown();
    for (hkProcessContext* c : m_contexts) {
        c->setOwner(nullptr);
    }
    for (char* name : m_defaultProcesses) {
        delete[] name;
    }
    m_defaultProcesses.clearAndDeallocate();
    if (m_classRegistry) {
        m_classRegistry->removeReference();
    }
    m_clients.clearAndDeallocate();
    m_contexts.clearAndDeallocate();
    m_trackedObjects.clearAndDeallocate();
    m_trackCallbacks.clearAndDeallocate();
    m_trackCallbackHandles.clearAndDeallocate();
}

void hkVisualDebugger::serve(int port)
{
    VdbSection section(0x1293ADE8, "Serving");
    if (m_server) {
        vdbReport("Server has already been created, only one server allowed per visual debugger instance");
        return;
    }
    m_server = socketFactoryHook ? socketFactoryHook() : nullptr;
    if (!m_server) {
        vdbReport("Server could not be created, please check that you platform supports sockets with the hkBase "
                  "library");
        return;
    }
    m_server->startListening(port);
    const std::string text = "Server created and will poll for new client(s) on port " + std::to_string(port) +
                             " every frame";
    vdbReport(text.c_str());
}

int hkVisualDebugger::getListeningPort() const
{
    if (!m_server || !m_server->isOpen()) {
        return -1;
    }
    const auto* bsd = dynamic_cast<const hkBsdSocket*>(m_server);
    return bsd ? bsd->getLocalPort() : -1;
}

void hkVisualDebugger::createClient(hkSocket* socket, hkStreamReader* reader, hkStreamWriter* writer)
{
    if (writer) {
        vdbSendHeader(writer);
    }
    hkServerProcessHandler* handler = hkCreateObject<hkServerProcessHandler>(m_contexts, reader, writer);
    if (!handler) {
        return;
    }
    if (socket) {
        socket->addReference();
    }
    m_clients.pushBack(Client{socket, handler});
    handler->registerAllAvailableProcesses();
    for (const char* name : m_defaultProcesses) {
        const int tag = handler->getProcessId(name);
        if (tag >= 0) {
            handler->selectProcess(tag);
        }
    }
    vdbStepAndFlush(handler, 0.0f);
}

void hkVisualDebugger::deleteClient(int i)
{
    Client c = m_clients[i];
    c.m_processHandler->removeReference();
    if (c.m_socket) {
        c.m_socket->removeReference();
    }
    m_clients.removeAt(i);
}

void hkVisualDebugger::pollForNewClients()
{
    if (!m_server) {
        return;
    }
    hkSocket* socket = m_server->acceptPending();
    if (!socket) {
        return;
    }
    vdbReport("A new network client has been received (host name not available at present)");
    if (auto* bsd = dynamic_cast<hkBsdSocket*>(socket)) {
        if (m_clientReadTimeoutMs > 0) {
            timeval tv{};
            tv.tv_sec = m_clientReadTimeoutMs / 1000;
            tv.tv_usec = (m_clientReadTimeoutMs % 1000) * 1000;
            ::setsockopt(bsd->getHandle(), SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof(tv));
        }
        if (m_clientSendTimeoutMs > 0) {
            bsd->setSendTimeout(m_clientSendTimeoutMs);
        }
    }
    createClient(socket, &socket->getReader(), &socket->getWriter());
    socket->removeReference();
}

void hkVisualDebugger::step(float frameTimeMs)
{
    float f = 16.0f;
    const uint64_t now = hkSystemClock::readSystemTicks();
    const uint64_t perSecond = hkSystemClock::readSystemTicksPerSecond();
    if (m_timingBegun && perSecond > 0) {
        f = float(double(now - m_frameStart) / double(perSecond) * 1000.0);
    }
    m_timingBegun = true;
    if (std::fabs(frameTimeMs) > 1.1920929e-7f) {
        f = frameTimeMs;
    }
    m_lastFrameTime = f;
    pollForNewClients();
    for (int i = m_clients.getSize() - 1; i >= 0; --i) {
        hkServerProcessHandler* handler = m_clients[i].m_processHandler;
        if (handler->isOk()) {
            handler->step(f);
            vdbStepAndFlush(handler, f);
        }
        if (!handler->isOk()) {
            VdbSection section(0x76E3A642, "Client Dies");
            vdbReport("Client has died, cleaning up (host name not available at present)");
            deleteClient(i);
        }
    }
    m_frameStart = hkSystemClock::readSystemTicks();
}

void hkVisualDebugger::capture(const char* fileName)
{
    VdbSection section(0x1293ADE7, "Capturing");
    const std::string name = fileName ? fileName : "";
    hkNativeFileSystem files;
    hkStreamWriter* writer = files.createWriter(name.c_str());
    if (!writer || !writer->isOk()) {
        if (writer) {
            writer->removeReference();
        }
        vdbReport(("Capture file '" + name + "' could not be opened for writing").c_str());
        return;
    }
    vdbReport(("Capturing simulation state to '" + name + "'").c_str());
    createClient(nullptr, nullptr, writer);
    writer->removeReference();
    if (m_clients.isEmpty() || m_clients.back().m_socket) {
        return;
    }
    hkServerProcessHandler* handler = m_clients.back().m_processHandler;
    std::string turnedOn = "Turning on the following viewers: [";
    for (const char* process : m_defaultProcesses) {
        const int tag = handler->getProcessId(process);
        if (tag >= 0 && handler->createProcess(tag) == HK_SUCCESS) {
            turnedOn += " ";
            turnedOn += process;
        }
    }
    turnedOn += "]";
    vdbReport(turnedOn.c_str());
}

void hkVisualDebugger::endCapture()
{
    for (int i = m_clients.getSize() - 1; i >= 0; --i) {
        if (!m_clients[i].m_socket) {
            deleteClient(i);
        }
    }
}

void hkVisualDebugger::shutdown()
{
    VdbSection section(0x1293ADEF, "Shuting down Visual Debugger..");
    for (int i = m_clients.getSize() - 1; i >= 0; --i) {
        vdbStepAndFlush(m_clients[i].m_processHandler, 0.0f);
        deleteClient(i);
        vdbReport("Client deleted.");
    }
    if (m_server) {
        m_server->removeReference();
        m_server = nullptr;
        vdbReport("Server deleted.");
    }
}

void hkVisualDebugger::addDefaultProcess(const char* name)
{
    m_defaultProcesses.pushBack(vdbCopy(name));
}

void hkVisualDebugger::removeDefaultProcess(const char* name)
{
    for (int i = 0; i < m_defaultProcesses.getSize(); ++i) {
        if (std::strcmp(m_defaultProcesses[i], name ? name : "") == 0) {
            delete[] m_defaultProcesses[i];
            m_defaultProcesses.removeAt(i);
            return;
        }
    }
    VdbSection section(0x76565454, "removeDefaultProcess");
    const std::string text = std::string("The default Process'") + (name ? name : "") +
                             "', cannot not be removed from the default process list as it cannot be found!";
    vdbReport(text.c_str());
}

void hkVisualDebugger::addTrackedObject(void* object, const hkClass& klass, const char*)
{
    m_trackedObjects.pushBack(TrackedObject{object, &klass});
    for (int i = 0; i < m_trackCallbacks.getSize(); ++i) {
        m_trackCallbacks[i](object, &klass, true, m_trackCallbackHandles[i]);
    }
}

void hkVisualDebugger::removeTrackedObject(void* object)
{
    for (int i = 0; i < m_trackedObjects.getSize(); ++i) {
        if (m_trackedObjects[i].m_object == object) {
            m_trackedObjects.removeAt(i);
            for (int k = 0; k < m_trackCallbacks.getSize(); ++k) {
                m_trackCallbacks[k](object, nullptr, false, m_trackCallbackHandles[k]);
            }
            return;
        }
    }
}

void hkVisualDebugger::addTrackedObjectCallback(TrackedObjectsCallback callback, void* userHandle)
{
    m_trackCallbacks.pushBack(callback);
    m_trackCallbackHandles.pushBack(userHandle);
}

void hkVisualDebugger::removeTrackedObjectCallback(TrackedObjectsCallback callback)
{
    for (int i = 0; i < m_trackCallbacks.getSize(); ++i) {
        if (m_trackCallbacks[i] == callback) {
            m_trackCallbacks.removeAt(i);
            m_trackCallbackHandles.removeAt(i);
            return;
        }
    }
}

void hkVisualDebugger::getCurrentProcesses(hkArray<hkProcess*>& out) const
{
    for (const Client& c : m_clients) {
        for (hkProcess* p : c.m_processHandler->getProcessList()) {
            out.pushBack(p);
        }
    }
}
