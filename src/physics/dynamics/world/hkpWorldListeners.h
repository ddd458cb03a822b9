#pragma once
// World-level listener interfaces. The world keeps one array per interface in registration order
// and calls them from the last to the first; a removed listener leaves a null slot that the next
// call over the array compacts away.
#include <cstdint>

class hkpWorld;
class hkpSimulationIsland;
class hkpEntity;
class hkpAction;
class hkpConstraintInstance;
struct hkpStepTimes;
struct hkpImpulseLimitBreach;

class hkpActionListener {
public:
    virtual ~hkpActionListener() = default;
    virtual void actionAddedCallback(hkpAction*) {}
    virtual void actionRemovedCallback(hkpAction*) {}
};

class hkpConstraintListener {
public:
    virtual ~hkpConstraintListener() = default;
    virtual void constraintAddedCallback(hkpConstraintInstance*) {}
    virtual void constraintRemovedCallback(hkpConstraintInstance*) {}
};

class hkpIslandActivationListener {
public:
    virtual ~hkpIslandActivationListener() = default;
    virtual void islandActivatedCallback(hkpSimulationIsland*) {}
    virtual void islandDeactivatedCallback(hkpSimulationIsland*) {}
};

class hkpWorldDeletionListener {
public:
    virtual ~hkpWorldDeletionListener() = default;
    virtual void worldDeletedCallback(hkpWorld*) {}
};

class hkpWorldPostSimulationListener {
public:
    virtual ~hkpWorldPostSimulationListener() = default;
    virtual void postSimulationCallback(hkpWorld*) {}
    virtual void inactiveEntityMovedCallback(hkpEntity*) {}
};

// Called after a stage with the step it covered: the world ones once per stage, the island ones
// for every active island the stage handled (inside the stage's critical-operation lock, so
// structural requests they make are deferred until the stage ends).
class hkpWorldPostIntegrateListener {
public:
    virtual ~hkpWorldPostIntegrateListener() = default;
    virtual void postIntegrateCallback(hkpWorld* world, const hkpStepTimes& stepInfo) = 0;
};

class hkpWorldPostCollideListener {
public:
    virtual ~hkpWorldPostCollideListener() = default;
    virtual void postCollideCallback(hkpWorld* world, const hkpStepTimes& stepInfo) = 0;
};

class hkpIslandPostIntegrateListener {
public:
    virtual ~hkpIslandPostIntegrateListener() = default;
    virtual void postIntegrateCallback(hkpSimulationIsland* island, const hkpStepTimes& stepInfo) = 0;
};

class hkpIslandPostCollideListener {
public:
    virtual ~hkpIslandPostCollideListener() = default;
    virtual void postCollideCallback(hkpSimulationIsland* island, const hkpStepTimes& stepInfo) = 0;
};

// Told about the contacts whose accumulated impulse reached their limit in a solve.
class hkpContactImpulseLimitBreachedListener {
public:
    virtual ~hkpContactImpulseLimitBreachedListener() = default;
    virtual void contactImpulseLimitBreachedCallback(const hkpImpulseLimitBreach* breaches, int count) = 0;
};
