#pragma once
// Listener interfaces of entities: every callback does nothing unless overridden, except the
// shape-set one, which by default re-announces an entity that is in a world as removed and added.
class hkpEntity;
class hkpCollisionListener;

class hkpEntityListener {
public:
    virtual ~hkpEntityListener() = default;
    virtual void onEntityAdded(hkpEntity*) {}
    virtual void onEntityRemoved(hkpEntity*) {}
    virtual void onEntityShapeSet(hkpEntity* entity);
    virtual void onEntityDeleted(hkpEntity*) {}
};

class hkpEntityActivationListener {
public:
    virtual ~hkpEntityActivationListener() = default;
    virtual void entityDeactivatedCallback(hkpEntity*) {}
    virtual void entityActivatedCallback(hkpEntity*) {}
};
