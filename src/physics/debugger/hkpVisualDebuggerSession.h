#pragma once
// A visual debugger serving one physics world: the physics context holding the world, the
// physics viewers registered with the process factory, and the server listening on loopback.
// A program opens one on request and steps it after every world step.
class hkpPhysicsContext;
class hkVisualDebugger;
class hkpWorld;

class hkpVisualDebuggerSession {
public:
    // Serves the world on the port of hkSocketListenAddress (0: any free port).
    hkpVisualDebuggerSession(hkpWorld* world, int port);
    ~hkpVisualDebuggerSession();
    hkpVisualDebuggerSession(const hkpVisualDebuggerSession&) = delete;
    hkpVisualDebuggerSession& operator=(const hkpVisualDebuggerSession&) = delete;

    // A session when the environment variable names a port (a number 1-65535), else null.
    static hkpVisualDebuggerSession* startFromEnvironment(hkpWorld* world, const char* variable);

    // Once per world step: new clients, every client's processes and commands, the step packet.
    void step(float frameTimeMs);

    hkVisualDebugger* getServer() const { return m_server; }
    int getPort() const { return m_port; }

private:
    hkpPhysicsContext* m_context;
    hkVisualDebugger* m_server;
    int m_port;
};
