#include "physics/debugger/hkProcessFactory.h"

#include <cstring>


namespace {

void* createProcessFactory()
{
    return hkCreateObject<hkProcessFactory>();
}

hkSingletonCreateNode s_processFactoryNode{createProcessFactory, nullptr,
                                           reinterpret_cast<void**>(&hkSingleton<hkProcessFactory>::s_instance)};
const int s_processFactoryRegistered = (hkSingletonRegister(&s_processFactoryNode), 0);

char* pfCopy(const char* text)
{
    const size_t n = text ? std::strlen(text) : 0;
    char* copy = new char[n + 1];
    if (n) {
        std::memcpy(copy, text, n);
    }
    copy[n] = 0;
    return copy;
}

} // namespace

hkProcessFactory::hkProcessFactory() : m_criticalSection(2000)
{
    (void)s_processFactoryRegistered;
}

hkProcessFactory::~hkProcessFactory()
{
    for (ProcessIdPair& p : m_name2CreationFunction) {
        delete[] p.m_name;
    }
    m_name2CreationFunction.clearAndDeallocate();
}

hkProcessFactory& hkProcessFactory::get()
{
    if (!s_instance) {
        s_instance = hkCreateObject<hkProcessFactory>();
    }
    return *s_instance;
}

int hkProcessFactory::findLocked(const char* name) const
{
    const char* want = name ? name : "";
    for (int i = 0; i < m_name2CreationFunction.getSize(); ++i) {
        if (std::strcmp(m_name2CreationFunction[i].m_name, want) == 0) {
            return i;
        }
    }
    return -1;
}

int hkProcessFactory::registerProcess(const char* name, CreateFunction create)
{
    hkCriticalSectionLock lock(m_criticalSection);
    const int existing = findLocked(name);
    if (existing >= 0) {
        return m_name2CreationFunction[existing].m_tag;
    }
    const int tag = m_freeTag++;
    m_name2CreationFunction.pushBack(ProcessIdPair{pfCopy(name), create, tag});
    return tag;
}

int hkProcessFactory::getProcessId(const char* name)
{
    hkCriticalSectionLock lock(m_criticalSection);
    return findLocked(name);
}

const char* hkProcessFactory::getProcessName(int tag)
{
    hkCriticalSectionLock lock(m_criticalSection);
    if (tag < 0 || tag >= m_name2CreationFunction.getSize()) {
        return nullptr;
    }
    return m_name2CreationFunction[tag].m_name;
}

hkProcess* hkProcessFactory::createProcess(int tag, const hkArray<hkProcessContext*>& contexts)
{
    CreateFunction create = nullptr;
    {
        hkCriticalSectionLock lock(m_criticalSection);
        if (tag < 0 || tag >= m_name2CreationFunction.getSize()) {
            return nullptr;
        }
        create = m_name2CreationFunction[tag].m_create;
    }
    // The create function may register itself (which takes the lock again).
    return create ? create(contexts) : nullptr;
}

hkProcess* hkProcessFactory::createProcess(const char* name, const hkArray<hkProcessContext*>& contexts)
{
    const int tag = getProcessId(name);
    return tag < 0 ? nullptr : createProcess(tag, contexts);
}

int hkProcessFactory::getNumProcesses()
{
    hkCriticalSectionLock lock(m_criticalSection);
    return m_name2CreationFunction.getSize();
}
