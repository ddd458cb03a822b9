#pragma once
// Once per step: splits islands that may have fallen apart and keeps the world clock in range
// (it starts at 33.0 and moves back to 33.0 when a step would start at 63.0 or later).
#include "physics/base/object/hkReferencedObject.h"
#include "physics/solver/hkpSolverInfo.h"

class hkpWorld;

class hkpWorldMaintenanceMgr : public hkReferencedObject {
public:
    virtual void init(hkpWorld* world) = 0;
    virtual void performMaintenance(hkpWorld* world, hkpStepTimes& stepInfo) = 0;
    virtual void performMaintenanceNoSplit(hkpWorld* world, hkpStepTimes& stepInfo) = 0;
};

class hkpDefaultWorldMaintenanceMgr : public hkpWorldMaintenanceMgr {
public:
    hkpDefaultWorldMaintenanceMgr();

    void init(hkpWorld* world) override;
    void performMaintenance(hkpWorld* world, hkpStepTimes& stepInfo) override;
    void performMaintenanceNoSplit(hkpWorld* world, hkpStepTimes& stepInfo) override;
    void resetWorldTime(hkpWorld* world, hkpStepTimes& stepInfo);

    float m_resetTimeValue;
    float m_maxTimeValue;
};
