#pragma once
// The render side's "World" simulation module: it joins the simulation's module list at start-up,
// and a simulation whose system settings list "World" starts it when the simulation system is
// made and stops it when that system is destroyed. The start makes what the race's render side
// needs (the car-emitter position pool, the skid-mark pools, the boundary-marker model) and puts
// the game clocks, the cinematic scene groups and the cameras to their start; the
// stop removes the dynamic surfaces, releases the boundary marker, the skid marks and their pools
// and the car-emitter position pool, and resets the game clocks.
#include <cstdint>

// In this order: the game clocks; the car-emitter position pool (every time); the clan and strip
// pools when they do not exist (the skid textures looked up); the boundary-marker model when it
// does not exist; the cinematic scene groups; every camera; the dynamic surfaces cleared last.
void StartWorldModule();
// In this order: every dynamic surface; the boundary-marker model; every clan with its strips and
// the clan pool, then the strip pool (the clans first, since their strips go back to that pool);
// the car-emitter position pool; the game clocks.
void StopWorldModule(uint32_t key);
