#pragma once
// The vehicle AI's movers: the ordered control sets a vehicle AI drives with, chosen by class name
// (IVehicleAI::SetMover). The order matters: the reverse control sets the reverse-wanted flag and
// the steering control the target-behind flag before the throttle control reads both in the same
// tick.
#include "game/ai/AIMover.h"

// No controls: the vehicle gets no driver input from its AI.
class AIMoverNone : public AIMover {
public:
    explicit AIMoverNone(AIComCache& cache);
};

// "AIControlReverse", "AIControlSteering", "AIControlThrottle": steering by geometry, bang-bang
// pedals.
class AIMoverSimple : public AIMover {
public:
    explicit AIMoverSimple(AIComCache& cache);
};

// "AIControlReverse", "AIControlPidSteering", "AIControlPidThrottle": adaptive PID steering and
// speed hold.
class AIMoverPid : public AIMover {
public:
    explicit AIMoverPid(AIComCache& cache);
};
