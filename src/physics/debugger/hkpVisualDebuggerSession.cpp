/*
 * Sets up a debugger server for one world and takes it down again in the opposite order. The
 * viewers are registered and the context is filled before the server is created from it, and the
 * destructor releases the server before the context. Both pointers are tested before use, so a
 * session without a server still exists and its step() does nothing.
 */
#include "physics/debugger/hkpVisualDebuggerSession.h"

#include <cstdio>
#include <cstdlib>

#include "physics/debugger/hkVisualDebugger.h"
#include "physics/debugger/hkpPhysicsContext.h"

hkpVisualDebuggerSession::hkpVisualDebuggerSession(hkpWorld* world, int port) : m_port(port)
{
    hkpPhysicsContext::registerAllPhysicsProcesses();
    m_context = hkCreateObject<hkpPhysicsContext>();
    hkArray<hkProcessContext*> contexts;
    if (m_context) {
        m_context->addWorld(world);
        contexts.pushBack(m_context);
    }
    m_server = hkCreateObject<hkVisualDebugger>(contexts);
    if (m_server) {
        m_server->serve(port);
    }
}

hkpVisualDebuggerSession::~hkpVisualDebuggerSession()
{
    if (m_server) {
        // A client's inspection process holds the server: ending the clients first lets the
        // server go with this session.
        m_server->shutdown();
        m_server->removeReference();
    }
    if (m_context) {
        m_context->removeReference();
    }
}

hkpVisualDebuggerSession* hkpVisualDebuggerSession::startFromEnvironment(hkpWorld* world, const char* variable)
{
    const char* text = variable ? std::getenv(variable) : nullptr;
    // An unset or empty variable means no session was asked for, so null is returned without a
    // message.
    if (!world || !text || !*text) {
        return nullptr;
    }
    char* end = nullptr;
    const long port = std::strtol(text, &end, 10);
    // The whole text has to be a number: "8080x" stops short of the terminator and is refused, as
    // are "0" and "70000".
    if (*end != '\0' || port < 1 || port > 65535) {
        std::fprintf(stderr, "visual debugger: %s=\"%s\" is not a port (1-65535); not started\n", variable, text);
        return nullptr;
    }
    auto* session = new hkpVisualDebuggerSession(world, int(port));
    std::printf("visual debugger: serving the physics world on port %ld\n", port);
    return session;
}

void hkpVisualDebuggerSession::step(float frameTimeMs)
{
    if (m_server) {
        m_server->step(frameTimeMs);
    }
}
