#pragma once
// The process context that tells physics viewers which worlds exist. It tells its world
// listeners (the viewers) when a world comes or goes and, while a visual debugger owns it,
// reports every body, phantom, non-contact constraint and action of its worlds to that debugger
// as tracked objects. A world that is deleted removes itself.
#include "physics/base/container/hkArray.h"
#include "physics/base/object/hkReferencedObject.h"
#include "physics/debugger/hkProcess.h"
#include "physics/debugger/hkProcessContext.h"
#include "physics/dynamics/entity/hkpEntityListener.h"
#include "physics/dynamics/phantom/hkpPhantom.h"
#include "physics/dynamics/world/hkpWorldListeners.h"

class hkpWorld;

class hkpPhysicsContextWorldListener {
public:
    virtual ~hkpPhysicsContextWorldListener() = default;
    virtual void worldAddedCallback(hkpWorld* world) = 0;
    virtual void worldRemovedCallback(hkpWorld* world) = 0;
};

class hkpPhysicsContext : public hkReferencedObject,
                          public hkProcessContext,
                          public hkpWorldDeletionListener,
                          public hkpEntityListener,
                          public hkpPhantomListener,
                          public hkpConstraintListener,
                          public hkpActionListener {
public:
    hkpPhysicsContext() = default;
    ~hkpPhysicsContext() override;

    const char* getType() override { return "Physics"; }
    // Detaches from every world when an owner was set, then attaches to every world for the new one.
    void setOwner(hkVisualDebugger* owner) override;

    void addWorld(hkpWorld* world);
    void removeWorld(hkpWorld* world);
    int findWorld(const hkpWorld* world) const;
    int getNumWorlds() const { return m_worlds.getSize(); }
    hkpWorld* getWorld(int i) const { return m_worlds[i]; }

    void addWorldAddedListener(hkpPhysicsContextWorldListener* listener);
    void removeWorldAddedListener(hkpPhysicsContextWorldListener* listener);

    // Registers the physics viewers this library has with the process factory, in the fixed
    // order of all physics viewers ("Broadphase", "Midphase", "Center of Mass", "Constraints",
    // "Convex Radius", the three "Contact Points" viewers (Active, Inactive, TOI), "Inertia
    // Tensors", "Mouse Picking", "Phantoms", "Shapes", "Simulation Islands", "Swept Transforms",
    // "World Memory", then "* Grab World Snapshot Native" and "* Grab World Snapshot PC");
    // registering again changes nothing.
    static void registerAllPhysicsProcesses();

    // world listeners
    void worldDeletedCallback(hkpWorld* world) override;
    void onEntityAdded(hkpEntity* entity) override;
    void onEntityRemoved(hkpEntity* entity) override;
    void onPhantomAdded(hkpPhantom* phantom) override;
    void onPhantomRemoved(hkpPhantom* phantom) override;
    void constraintAddedCallback(hkpConstraintInstance* constraint) override;
    void constraintRemovedCallback(hkpConstraintInstance* constraint) override;
    void actionAddedCallback(hkpAction* action) override;
    void actionRemovedCallback(hkpAction* action) override;

    hkArray<hkpWorld*> m_worlds;
    hkArray<hkpPhysicsContextWorldListener*> m_worldListeners;

private:
    void addForInspection(hkpWorld* world);
    void removeFromInspection(hkpWorld* world);
};

// Common base of the physics viewers: finds the "Physics" context among the process contexts
// and listens to its worlds.
class hkpWorldViewerBase : public hkReferencedObject, public hkProcess, public hkpPhysicsContextWorldListener {
public:
    explicit hkpWorldViewerBase(const hkArray<hkProcessContext*>& contexts);
    ~hkpWorldViewerBase() override;

    void worldAddedCallback(hkpWorld*) override {}
    void worldRemovedCallback(hkpWorld*) override {}

    hkpPhysicsContext* m_context = nullptr;

protected:
    // Calls worldAddedCallback for each world the context already holds (viewers that attach
    // to the existing worlds at init).
    void addContextWorlds();

    // The entry of a viewer's per-world lists (records with m_world) kept for world; null when
    // there is none.
    template <class List>
    static List* findWorldList(const hkArray<List*>& lists, const hkpWorld* world)
    {
        for (List* list : lists) {
            if (list->m_world == world) {
                return list;
            }
        }
        return nullptr;
    }
};
