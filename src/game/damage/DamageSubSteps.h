#pragma once
// How a simulation tick is divided for the deformation update: sub-steps stay near 1/60 s; a
// tick that is not a whole number of 1/60 s is split into at most seven equal sub-steps.
#include <cstdint>

// The sub-step length for a tick of dt seconds.
float DamageSubStepLength(float dt);

// The number of sub-steps of length h the update runs for a tick of dt: it advances by h until
// it is within 1/6000 s of the end, and always runs at least one.
int DamageSubStepCount(float dt, float h);
