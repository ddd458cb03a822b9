#include "physics/base/system/hkBaseSystem.h"

#include <cstdio>
#include <cstring>

#include "physics/base/container/hkArray.h"
#include "physics/base/fileSystem/hkFileSystem.h"
#include "physics/base/memory/hkMemory.h"
#include "physics/base/memory/hkThreadMemory.h"
#include "physics/base/monitor/hkMonitorStream.h"
#include "physics/base/monitor/hkSystemClock.h"
#include "physics/base/reflection/hkBuiltinTypeRegistry.h"
#include "physics/base/socket/hkSocket.h"
#include "physics/base/system/hkTraceStream.h"

namespace {

bool s_initialized = false;

// The SDK's own singletons; the base system links them in.
hkSingletonRegistration<hkDummySingleton> s_dummyRegistration(&hkDummySingleton::create);
hkSingletonRegistration<hkBuiltinTypeRegistry> s_builtinTypesRegistration(&hkDefaultBuiltinTypeRegistry::create);
hkSingletonRegistration<hkTraceStream> s_traceRegistration(&hkTraceStream::create);
hkSingletonRegistration<hkDefaultClassNameRegistry> s_classNamesRegistration(&hkDefaultClassNameRegistry::create);
hkSingletonRegistration<hkTypeInfoRegistry> s_typeInfosRegistration(&hkTypeInfoRegistry::create);
hkSingletonRegistration<hkVtableClassRegistry> s_vtablesRegistration(&hkVtableClassRegistry::create);
hkSingletonRegistration<hkSystemClock> s_clockRegistration(&hkWindowsSystemClock::create);

void reportToApplication(const char* message, hkErrorReportFunction report, void* object)
{
    char text[512];
    std::strncpy(text, message, sizeof(text) - 1);
    text[sizeof(text) - 1] = 0;
    if (report) {
        report(text, object);
    }
}

hkReferencedObject* asObject(void* instance)
{
    return static_cast<hkReferencedObject*>(instance);
}

} // namespace

void* hkDummySingleton::create()
{
    return static_cast<hkReferencedObject*>(hkCreateObject<hkDummySingleton>());
}

namespace hkBaseSystem {

int initThread(hkThreadMemory* threadMemory)
{
    hkThreadMemory::replaceInstance(threadMemory);
    hkMonitorStream::initThread();
    if (hkMonitorStream* s = hkMonitorStream::getInstancePtr()) {
        s->setStaticBuffer(nullptr, 0);
    }
    return HK_SUCCESS;
}

int quitThread()
{
    hkMonitorStream::quitThread();
    if (hkThreadMemory* mem = hkThreadMemory::getInstancePtr()) {
        mem->releaseCachedMemory();
    }
    hkThreadMemory::replaceInstance(nullptr);
    return HK_SUCCESS;
}

int initSingletons()
{
    hkSingletonCreateNode*& head = hkSingletonCreateList();
    hkArray<hkSingletonCreateNode*> pending;
    hkSingletonCreateNode* tail = nullptr;
    // First pass: records that fail leave the list for the pending array.
    for (hkSingletonCreateNode** link = &head; *link;) {
        hkSingletonCreateNode* node = *link;
        if (*node->instanceAddress == nullptr) {
            void* instance = node->create();
            if (!instance) {
                *link = node->next;
                node->next = nullptr;
                pending.pushBack(node);
                continue;
            }
            *node->instanceAddress = instance;
        }
        tail = node;
        link = &node->next;
    }
    // Retry the pending ones, last first, appending each success at the end of the list so the
    // list keeps the order of creation.
    while (!pending.isEmpty()) {
        bool progress = false;
        for (int i = pending.getSize() - 1; i >= 0; --i) {
            hkSingletonCreateNode* node = pending[i];
            void* instance = node->create();
            if (!instance) {
                continue;
            }
            *node->instanceAddress = instance;
            node->next = nullptr;
            (tail ? tail->next : head) = node;
            tail = node;
            pending.removeAt(i);
            progress = true;
        }
        if (!progress) {
            // These creators wait for each other (or for memory) and would wait for ever: put
            // them back on the list uncreated and report.
            for (hkSingletonCreateNode* node : pending) {
                node->next = nullptr;
                (tail ? tail->next : head) = node;
                tail = node;
            }
            char text[256];
            std::snprintf(text, sizeof(text), "%d registered singletons could not be created", pending.getSize());
            hkError::report(hkError::MESSAGE_ERROR, 0x5E1C7A01, text, __FILE__, __LINE__);
            return HK_FAILURE;
        }
    }
    return HK_SUCCESS;
}

void quitSingletons()
{
    hkInplaceArray<hkSingletonCreateNode*, 128> nodes;
    for (hkSingletonCreateNode* n = hkSingletonCreateList(); n; n = n->next) {
        nodes.pushBack(n);
    }
    for (int i = nodes.getSize() - 1; i >= 0; --i) {
        void*& instance = *nodes[i]->instanceAddress;
        if (instance && asObject(instance)->getMemorySize() != 0) {
            asObject(instance)->removeReference();
        }
        instance = nullptr;
    }
}

namespace {
// Undoes whatever an init (or the part of it that ran) installed.
int shutDown()
{
    quitSingletons();
    if (socketsStarted && socketShutdownHook) {
        socketShutdownHook();
        socketsStarted = 0;
    }
    hkError::replaceInstance(nullptr);
    hkFileSystem::replaceInstance(nullptr);
    quitThread();
    hkMemory::replaceInstance(nullptr);
    s_initialized = false;
    return HK_SUCCESS;
}
} // namespace

int init(hkMemory* memoryManager, hkThreadMemory* threadMemory, hkErrorReportFunction errorReportFunction,
         void* errorReportObject)
{
    if (s_initialized) {
        return HK_SUCCESS;
    }
    if (!memoryManager) {
        reportToApplication("No memory manager system specified. \t\t\t\t\t\t\t\t You must specify a memory manager "
                            "when initializing hkBaseSystem. \t\t\t\t\t\t\t\t Use hkPoolMemory if no memory manager is "
                            "present or no custom memory \t\t\t\t\t\t\t\t manager is available.",
                            errorReportFunction, errorReportObject);
        return HK_FAILURE;
    }
    hkMemory::replaceInstance(memoryManager);
    if (!threadMemory) {
        reportToApplication("No thread memory manager specified. \t\t\t\t\t\t\t\t\t  You must specify a thread memory "
                            "manager when initializing hkBaseSystem.",
                            errorReportFunction, errorReportObject);
        return HK_FAILURE;
    }
    initThread(threadMemory);
    hkFileSystem::replaceInstance(hkCreateObject<hkNativeFileSystem>());
    hkError::replaceInstance(hkCreateObject<hkDefaultError>(errorReportFunction, errorReportObject));
    if (initSingletons() != HK_SUCCESS) {
        shutDown();
        return HK_FAILURE;
    }
    if (hkDummySingleton* dummy = hkDummySingleton::getInstancePtr()) {
        dummy->doNothing();
    }
    s_initialized = true;
    return HK_SUCCESS;
}

int quit()
{
    if (!s_initialized) {
        return HK_SUCCESS;
    }
    return shutDown();
}

hkBool isInitialized()
{
    return s_initialized ? 1 : 0;
}

} // namespace hkBaseSystem
