#pragma once
// The "ObjectInspection" process: offers the server's tracked objects to the viewer, sends an
// object's memory image on request (optionally following its references, optionally every
// step) and lets the viewer overwrite one member of an object. Requests act only on objects
// the server tracks now and that were announced to this client, each with the class announced
// with it (64-bit ids compared whole); objects a record points to are reached by asking for the
// tracked object with references followed, never by an id alone, as they may be gone by the
// next frame. A member write never reaches past the resolved member.
#include "physics/base/container/hkArray.h"
#include "physics/base/container/hkPointerMap.h"
#include "physics/base/object/hkReferencedObject.h"
#include "physics/debugger/hkProcess.h"

class hkClass;
class hkClassMember;
class hkProcessContext;
class hkVisualDebugger;

class hkInspectProcess : public hkReferencedObject, public hkProcess {
public:
    explicit hkInspectProcess(const hkArray<hkProcessContext*>& contexts);
    ~hkInspectProcess() override;

    static hkProcess* create(const hkArray<hkProcessContext*>& contexts);
    static int registerProcess();
    static const char* getName() { return "ObjectInspection"; }

    int getProcessTag() override { return m_tag; }
    void getConsumableCommands(const uint8_t*& commands, int& numCommands) override;
    void consumeCommand(uint8_t command) override;
    // Sends the inspection layout and every tracked object of the server.
    void init() override;
    // Sends the data of every auto-updated object (without following references).
    void step(float frameTimeMs) override;

    // Sends the object's record (and, when following references, those of the objects it
    // points to, each once); returns the bytes sent, or -1.
    int writeObject(const void* object, const hkClass& klass, bool followReferences,
                    hkPointerMap<const void*, int>& visited);
    // The address of the member the path names inside the object, and the bytes it holds;
    // null for a path that runs out early, indexes past an array, or meets a type that cannot
    // be written.
    static void* resolveMember(void* object, const hkClass& klass, const uint16_t* path, int pathLength,
                               int& memberBytes);

    bool isAnnounced(uint64_t objectId, uint64_t classId) const;

    static inline int m_tag = 0;

    struct ObjectAndClass {
        const void* m_object;
        const hkClass* m_class;
    };
    hkArray<ObjectAndClass> m_autoUpdateList;
    hkVisualDebugger* m_server = nullptr;

private:
    static void trackedObjectCallback(void* object, const hkClass* klass, bool added, void* handle);
    void announce(const void* object, const hkClass* klass);
    void sendObjectAdded(const void* object, const hkClass* klass);
    void sendObjectRemoved(const void* object);

    // Object id -> class id of the tracked objects announced to this client (removed with them).
    hkPointerMap<uint64_t, uint64_t> m_announced;
};
