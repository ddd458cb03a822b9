#pragma once
// World-level listener interfaces used by the island bookkeeping and the object management.
class hkpWorld;
class hkpSimulationIsland;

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
