#pragma once
// A named group of rigid bodies, constraints, actions and phantoms that belong together (a
// vehicle, a ragdoll, a loaded part of a scene). A container only: it holds one reference on
// every object in its arrays, can be cloned as a whole with its internal connections remapped,
// and is what the world adds or removes in one operation.
#include <cstdint>

#include "physics/base/container/hkArray.h"
#include "physics/base/object/hkReferencedObject.h"

class hkpRigidBody;
class hkpConstraintInstance;
class hkpAction;
class hkpPhantom;
class hkpWorld;

class hkpPhysicsSystem : public hkReferencedObject {
public:
    hkpPhysicsSystem();
    // A system loaded in place keeps its stored arrays, name and flags.
    explicit hkpPhysicsSystem(hkFinishLoadedObjectFlag flag);
    // Drops the reference on every object it holds.
    ~hkpPhysicsSystem() override;

    int getAllocationTag() const override { return 45; }

    // A new system of clones: bodies and phantoms cloned, constraints cloned between the cloned
    // bodies sharing their datas, actions cloned over the cloned bodies and phantoms (an action
    // that cannot be cloned leaves a null entry). Null, with a report, when a constraint or
    // action names a body or phantom outside the system.
    virtual hkpPhysicsSystem* clone() const;
    virtual bool hasContacts() const { return false; }

    // Null is ignored; otherwise the object is referenced and appended.
    void addRigidBody(hkpRigidBody* body);
    void addPhantom(hkpPhantom* phantom);
    void addConstraint(hkpConstraintInstance* constraint);
    void addAction(hkpAction* action);
    // Drops the entry's reference and moves the last entry into its place; an index out of
    // range is reported and ignored.
    void removeRigidBody(int index);
    void removePhantom(int index);
    void removeConstraint(int index);
    void removeAction(int index);
    // The same objects as the other system (each referenced; the ones held before are
    // released) with its name, user data and activity.
    void copyFrom(const hkpPhysicsSystem& other);

    const hkArray<hkpRigidBody*>& getRigidBodies() const { return m_rigidBodies; }
    const hkArray<hkpPhantom*>& getPhantoms() const { return m_phantoms; }
    const hkArray<hkpConstraintInstance*>& getConstraints() const { return m_constraints; }
    const hkArray<hkpAction*>& getActions() const { return m_actions; }
    const char* getName() const { return m_name; }
    void setName(const char* name) { m_name = name; }
    uint32_t getUserData() const { return m_userData; }
    void setUserData(uint32_t data) { m_userData = data; }
    bool isActive() const { return m_active; }
    void setActive(bool active) { m_active = active; }

    hkArray<hkpRigidBody*> m_rigidBodies;
    hkArray<hkpConstraintInstance*> m_constraints;
    hkArray<hkpAction*> m_actions;
    hkArray<hkpPhantom*> m_phantoms;
    const char* m_name;  // not owned
    uint32_t m_userData;
    bool m_active;

private:
    void releaseAll();
};

// What a file stores of a world: its construction record and its systems (one reference on
// each).
class hkpWorldCinfo;

class hkpPhysicsData : public hkReferencedObject {
public:
    hkpPhysicsData();
    explicit hkpPhysicsData(hkFinishLoadedObjectFlag flag);
    ~hkpPhysicsData() override;

    int getAllocationTag() const override { return 45; }

    void setWorldCinfo(hkpWorldCinfo* info);
    hkpWorldCinfo* getWorldCinfo() const { return m_worldCinfo; }
    // Referenced and appended (null is ignored).
    void addPhysicsSystem(hkpPhysicsSystem* system);
    // Dropped (its reference released) and replaced by the last; out of range is ignored.
    void removePhysicsSystem(int index);
    const hkArray<hkpPhysicsSystem*>& getPhysicsSystems() const { return m_systems; }
    // The first system with the given name, or null.
    hkpPhysicsSystem* findPhysicsSystemByName(const char* name) const;
    // The first rigid body of any system with the given name, or null.
    hkpRigidBody* findRigidBodyByName(const char* name) const;

    // Takes the world's settings into the construction record (made when there is none) and
    // appends the world's content as systems (a second call appends it again). With
    // saveContactPoints an inactive system holding the world's contact points follows them.
    void populateFromWorld(const hkpWorld* world, bool saveContactPoints = false);

    // Saved contact points are kept by a utility above this layer, which installs these at
    // start-up; unset, no contact points are saved or loaded.
    struct ContactHooks {
        // A new system (the caller's reference) holding the world's contact points, or null.
        hkpPhysicsSystem* (*m_saveContactPoints)(const hkpWorld* world) = nullptr;
        // Loads a system's saved contact points into the world, leaving the system as it is.
        void (*m_loadContactPoints)(hkpPhysicsSystem* system, hkpWorld* world) = nullptr;
    };
    static ContactHooks s_contactHooks;
    // A new world (the caller's) from the record, or the default record when there is none,
    // holding the systems in order, each system with contacts followed by loading its contact
    // points; with registerAgents every collision agent is registered.
    // A record naming a collision filter gets the world's full filter update at the end.
    hkpWorld* createWorld(bool registerAgents = true) const;

    // The parts of one system that can be added and removed on their own.
    struct SplitResult {
        hkpPhysicsSystem* m_fixedBodies = nullptr;       // "Fixed Rigid Bodies"
        hkpPhysicsSystem* m_keyframedBodies = nullptr;   // "Keyframed Rigid Bodies"
        hkpPhysicsSystem* m_unconstrainedBodies = nullptr; // "Unconstrained Rigid Bodies"
        hkpPhysicsSystem* m_phantoms = nullptr;          // "Phantoms"
        hkArray<hkpPhysicsSystem*> m_constrainedSystems; // each a "Constrained System"
    };
    // The caller owns (one reference on) every system of the result. Fixed bodies never join a
    // constrained system; a body alone goes to the keyframed or unconstrained system.
    static void splitPhysicsSystem(const hkpPhysicsSystem* input, SplitResult& out);

    hkpWorldCinfo* m_worldCinfo;
    hkArray<hkpPhysicsSystem*> m_systems;
};

// The world's operations on whole systems.
namespace hkpPhysicsSystemWorldOps {
// Bodies (in one batch when none is null, activated when the system is active), phantoms (in
// one batch when none is null), actions, then constraints with at least one entity.
void addPhysicsSystem(hkpWorld* world, const hkpPhysicsSystem* system);
// Constraints, actions, bodies (one batch when none is null), then phantoms.
void removePhysicsSystem(hkpWorld* world, const hkpPhysicsSystem* system);
// The world's contents as one new system: the bodies of the fixed island (without the world's
// own fixed body), the inactive and the active islands; every phantom but the border's; every
// constraint that is not a contact; the actions of the active, then the inactive islands. The
// system is active when an island is.
hkpPhysicsSystem* getWorldAsOneSystem(const hkpWorld* world);
// The same contents split in two: a system of the fixed and inactive bodies (inactive), appended
// when it got any, and a system of the active bodies with the phantoms, constraints and actions.
// The caller receives a reference on each system appended.
void getWorldAsSystems(const hkpWorld* world, hkArray<hkpPhysicsSystem*>& systemsOut);
} // namespace hkpPhysicsSystemWorldOps
