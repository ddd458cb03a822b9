#pragma once
// The visual-debugger server: lets viewer applications attach over TCP (or writes the same
// stream into a capture file) and streams the selected processes of each client every frame.
// The owner creates it with the process contexts, calls serve once, and step once per
// simulation frame from the thread that drives the simulation. The listening socket binds to
// hkSocketListenAddress, which is loopback unless the program names another address.
#include "physics/base/container/hkArray.h"
#include "physics/base/object/hkReferencedObject.h"

class hkClass;
class hkProcess;
class hkProcessContext;
class hkServerProcessHandler;
class hkSocket;
class hkStreamReader;
class hkStreamWriter;

class hkVisualDebugger : public hkReferencedObject {
public:
    typedef void (*TrackedObjectsCallback)(void* object, const hkClass* klass, bool added, void* userHandle);

    struct Client {
        hkSocket* m_socket;
        hkServerProcessHandler* m_processHandler;
    };
    struct TrackedObject {
        void* m_object;
        const hkClass* m_class;
    };

    hkVisualDebugger(const hkArray<hkProcessContext*>& contexts, hkReferencedObject* classRegistry = nullptr);
    ~hkVisualDebugger() override;

    // Listens on the port (0: any free port; see getListeningPort).
    void serve(int port);
    // Frame time in milliseconds; 0 measures the time since the last step (16 on the first).
    virtual void step(float frameTimeMs = 0.0f);
    virtual void pollForNewClients();
    void capture(const char* fileName);
    void endCapture();
    void shutdown();

    void addDefaultProcess(const char* name);
    void removeDefaultProcess(const char* name);
    const hkArray<char*>& getDefaultProcesses() const { return m_defaultProcesses; }

    void addTrackedObject(void* object, const hkClass& klass, const char* name);
    void removeTrackedObject(void* object);
    void addTrackedObjectCallback(TrackedObjectsCallback callback, void* userHandle);
    void removeTrackedObjectCallback(TrackedObjectsCallback callback);
    const hkArray<TrackedObject>& getTrackedObjects() const { return m_trackedObjects; }

    void getCurrentProcesses(hkArray<hkProcess*>& out) const;
    const hkArray<hkProcessContext*>& getContexts() const { return m_contexts; }
    hkReferencedObject* getClassRegistry() const { return m_classRegistry; }
    const hkArray<Client>& getClients() const { return m_clients; }
    // The local port of the listening socket, or -1 when not serving.
    int getListeningPort() const;
    // The frame time the last step used.
    float getLastFrameTime() const { return m_lastFrameTime; }
    // How long a step waits for a connected client's commands before that client is dropped
    // (milliseconds; 0 waits for ever). A viewer paces the simulation, a stalled one ends.
    void setClientReadTimeout(int milliseconds) { m_clientReadTimeoutMs = milliseconds; }
    // How long a send to a connected client may wait for the client to read before that client
    // is dropped (milliseconds; 0 waits for ever): a viewer that stops reading never stops the
    // step for longer than this.
    void setClientSendTimeout(int milliseconds) { m_clientSendTimeoutMs = milliseconds; }

    // Creates a client over the streams: header, process registrations, default selections and
    // a first step packet are written before it joins.
    void createClient(hkSocket* socket, hkStreamReader* reader, hkStreamWriter* writer);
    void deleteClient(int i);

private:
    hkSocket* m_server = nullptr;
    hkArray<Client> m_clients;
    hkArray<hkProcessContext*> m_contexts;
    hkArray<TrackedObject> m_trackedObjects;
    hkArray<TrackedObjectsCallback> m_trackCallbacks;
    hkArray<void*> m_trackCallbackHandles;
    hkReferencedObject* m_classRegistry;
    hkArray<char*> m_defaultProcesses;
    uint64_t m_frameStart = 0;
    bool m_timingBegun = false;
    float m_lastFrameTime = 0.0f;
    int m_clientReadTimeoutMs = 30000;
    int m_clientSendTimeoutMs = 30000;
};
