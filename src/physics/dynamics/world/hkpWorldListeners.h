#pragma once
// World-level listener interfaces used by the island bookkeeping and the object management.
class hkpWorld;
class hkpSimulationIsland;
struct hkpStepTimes;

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

class hkpEntity;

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
