#pragma once
// Listener interfaces of entities: every callback does nothing unless overridden.
class hkpEntity;

class hkpEntityListener {
public:
    virtual ~hkpEntityListener() = default;
    virtual void entityAddedCallback(hkpEntity*) {}
    virtual void entityRemovedCallback(hkpEntity*) {}
    virtual void entityShapeSetCallback(hkpEntity*) {}
    virtual void entityDeletedCallback(hkpEntity*) {}
    virtual void entitySetMotionTypeCallback(hkpEntity*) {}
};

class hkpEntityActivationListener {
public:
    virtual ~hkpEntityActivationListener() = default;
    virtual void entityDeactivatedCallback(hkpEntity*) {}
    virtual void entityActivatedCallback(hkpEntity*) {}
};

class hkpCollisionListener {
public:
    virtual ~hkpCollisionListener() = default;
};
