#pragma once
// One client's (or capture file's) processes: owns the client's streams and display handler,
// announces the registered processes, creates and deletes processes on the client's request,
// steps them and reads the client's commands. Used only from the thread that steps the server.
#include "physics/base/container/hkArray.h"
#include "physics/base/object/hkReferencedObject.h"
#include "physics/debugger/hkCommandRouter.h"
#include "physics/debugger/hkProcess.h"

class hkProcessContext;
class hkServerDebugDisplayHandler;
class hkStreamReader;
class hkStreamWriter;

class hkServerProcessHandler : public hkReferencedObject, public hkProcessHandler, public hkProcess {
public:
    // reader and writer may be null (a capture has no reader).
    hkServerProcessHandler(const hkArray<hkProcessContext*>& contexts, hkStreamReader* reader,
                           hkStreamWriter* writer);
    ~hkServerProcessHandler() override;

    // hkProcessHandler
    hkResult registerProcess(const char* name, int tag) override;
    int getProcessId(const char* name) override;
    const char* getProcessName(int tag) override;
    hkResult selectProcess(int tag) override;
    hkResult createProcess(int tag) override;
    hkResult deleteProcess(int tag) override;

    // Sends 0xC0 for every factory entry, in factory order.
    hkResult registerAllAvailableProcesses();

    // hkProcess: the process-management commands.
    int getProcessTag() override { return m_tag; }
    void getConsumableCommands(const uint8_t*& commands, int& numCommands) override;
    void consumeCommand(uint8_t command) override;
    // Steps every process (last first), then reads the client's commands up to the end byte.
    void step(float frameTimeMs) override;
    // The out stream is good, and so is the in stream when there is one.
    hkBool isOk() override;

    hkServerDebugDisplayHandler* getServerDisplayHandler() const { return m_serverDisplayHandler; }
    const hkArray<hkProcess*>& getProcessList() const { return m_processList; }
    hkProcess* findProcessByTag(int tag) const;

    static inline int m_tag = 0;

    hkCommandRouter m_commandRouter;
    hkArray<hkProcess*> m_processList;
    hkArray<hkProcessContext*> m_contexts;

private:
    hkServerDebugDisplayHandler* m_serverDisplayHandler = nullptr;
};
