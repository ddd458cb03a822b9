#pragma once
// Brings the SDK's base layer up and down: installs the application's memory manager and the
// calling thread's thread memory, the thread's monitor stream, the native file system, the
// default error handler and every registered singleton; quit releases them in reverse order.
#include "physics/base/object/hkReferencedObject.h"
#include "physics/base/system/hkDefaultError.h"

class hkMemory;
class hkThreadMemory;

namespace hkBaseSystem {

// 0 on success (also when already initialised), 1 when a manager is missing or the registered
// singletons cannot all be created (the base layer is then left down again). Missing managers
// are reported through errorReportFunction; the base system takes a reference to both managers.
int init(hkMemory* memoryManager, hkThreadMemory* threadMemory, hkErrorReportFunction errorReportFunction,
         void* errorReportObject);
// 0, or 1 when allocations were still live (never on this system's memory managers).
int quit();
hkBool isInitialized();

// For every further thread that uses the SDK: its thread memory and monitor stream.
int initThread(hkThreadMemory* threadMemory);
int quitThread();

// Creates every registered singleton whose instance is not set, retrying those that depend on
// others until all exist; 1 (after a report) when a pass over the remaining ones creates none.
int initSingletons();
void quitSingletons();

} // namespace hkBaseSystem

// A placeholder singleton the base system creates and calls once at init.
class hkDummySingleton : public hkReferencedObject, public hkSingleton<hkDummySingleton> {
public:
    virtual void doNothing() {}
    static void* create();
};

// Registers a singleton creator at static initialisation. T has hkReferencedObject as its first
// base, so its instance pointer and its referenced-object part share one address.
template <class T>
struct hkSingletonRegistration {
    hkSingletonCreateNode node;
    explicit hkSingletonRegistration(void* (*create)())
        : node{create, nullptr, reinterpret_cast<void**>(&hkSingleton<T>::s_instance)}
    {
        hkSingletonRegister(&node);
    }
};
