#pragma once
// The process-wide list of visual-debugger processes by name. Each registration gets the next
// tag from 0; entries are never removed, so a process's tag is its index. Every operation takes
// the factory's lock.
#include "physics/base/container/hkArray.h"
#include "physics/base/object/hkReferencedObject.h"
#include "physics/base/object/hkSingleton.h"
#include "physics/base/thread/hkCriticalSection.h"

class hkProcess;
class hkProcessContext;

class hkProcessFactory : public hkReferencedObject, public hkSingleton<hkProcessFactory> {
public:
    typedef hkProcess* (*CreateFunction)(const hkArray<hkProcessContext*>& contexts);

    hkProcessFactory();
    ~hkProcessFactory() override;

    // Made on first use when the SDK's start-up has not made it.
    static hkProcessFactory& get();

    // The tag of an existing entry of that name (nothing changes), or a new entry's tag.
    int registerProcess(const char* name, CreateFunction create);
    int getProcessId(const char* name);
    // Null for a tag outside the list.
    const char* getProcessName(int tag);
    hkProcess* createProcess(int tag, const hkArray<hkProcessContext*>& contexts);
    hkProcess* createProcess(const char* name, const hkArray<hkProcessContext*>& contexts);
    int getNumProcesses();

private:
    struct ProcessIdPair {
        char* m_name;
        CreateFunction m_create;
        int m_tag;
    };
    int findLocked(const char* name) const;

    hkArray<ProcessIdPair> m_name2CreationFunction;
    int m_freeTag = 0;
    hkCriticalSection m_criticalSection;
};
