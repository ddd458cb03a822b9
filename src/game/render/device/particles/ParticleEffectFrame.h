#pragma once
// The particle system's part of the program: at start-up the chunk loaders of 0x3BB00/0x3BC00
// (the pools and clouds are made by the first frame or particle chunk); per frame (main thread,
// while the frame is recorded) the effect manager's update (clouds, placements, effects), the
// spark pool's update and the script that stands in for the car and world effects; a line for
// the run's report.
#include <cstdint>
#include <string>

class ParticleEffectScript;

// Program start-up (idempotent).
void eInstallParticles();
// One frame of particle work with the frame time dt (seconds).
void eUpdateParticlesFrame(float dt);
// The script standing in for the car and world effects (empty until content gives one).
ParticleEffectScript& eGetParticleEffectScript();
uint32_t eParticleFrames();
std::string eDescribeParticles();
