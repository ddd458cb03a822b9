#pragma once
// One visual-debugger viewer: created for one client by that client's process handler, which
// sets the streams, the display handler and itself before init runs; it draws or reports every
// step and may consume command bytes the viewer application sends back.
#include <cstdint>

#include "physics/base/system/hkBaseTypes.h"

class hkDebugDisplayHandler;
class hkDisplaySerializeIStream;
class hkDisplaySerializeOStream;
class hkProcessHandler;
class hkCriticalSection;

class hkProcess {
public:
    explicit hkProcess(hkBool selectable) : m_selectable(selectable) {}
    virtual ~hkProcess() = default;

    virtual int getProcessTag() = 0;
    // The command bytes this process reads from its client (none by default).
    virtual void getConsumableCommands(const uint8_t*& commands, int& numCommands)
    {
        commands = nullptr;
        numCommands = 0;
    }
    // Reads the command's own payload from the in stream.
    virtual void consumeCommand(uint8_t) {}
    // True while the out stream exists and is good.
    virtual hkBool isOk();
    virtual void init() {}
    virtual void step(float) {}

    hkBool m_selectable;
    hkDisplaySerializeIStream* m_inStream = nullptr;
    hkDisplaySerializeOStream* m_outStream = nullptr;
    hkDebugDisplayHandler* m_displayHandler = nullptr;
    hkProcessHandler* m_processHandler = nullptr;

protected:
    // Holds the stream lock of the client's display handler (when it is a server one) for the
    // scope: a process writing packets of its own to m_outStream shares the stream with threads
    // drawing through the display handler.
    class StreamLock {
    public:
        explicit StreamLock(const hkProcess& process);
        ~StreamLock();
        StreamLock(const StreamLock&) = delete;
        StreamLock& operator=(const StreamLock&) = delete;

    private:
        hkCriticalSection* m_lock;
    };
};

// What a client's process handler offers its processes and the server.
class hkProcessHandler {
public:
    virtual ~hkProcessHandler() = default;
    virtual hkResult registerProcess(const char* name, int tag) = 0;
    // The tag of the named process, or -1.
    virtual int getProcessId(const char* name) = 0;
    virtual const char* getProcessName(int tag) = 0;
    virtual hkResult selectProcess(int tag) = 0;
    virtual hkResult createProcess(int tag) = 0;
    virtual hkResult deleteProcess(int tag) = 0;
};
