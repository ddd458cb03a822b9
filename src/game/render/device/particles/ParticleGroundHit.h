#pragma once
// Ground hits of particles: when an emitter's data asks for them, a particle added to a cloud has
// its fall predicted over its whole life (its start position and velocity, gravity along -z) and
// cast against the world as a segment; on a hit the fall's quadratic gives the time it lands, and
// the particle keeps the hit's normal (x and y as bytes, (n + 1) x 127) and the remaining life at
// the impact (life - t x 1024), or 0xFFFF when it lands nowhere.
#include "game/core/math/bVector.h"

#include <cstdint>

struct ParticleRecord;

constexpr uint16_t kParticleNoGroundHit = 0xFFFF;

// The world segment cast, in render axes: true on a hit, with the hit point and its normal.
using ParticleGroundRay = bool (*)(const bVector3& from, const bVector3& to, bVector3* point, bVector3* normal);
// Installs the cast (null: nothing is ever hit). The renderer installs the world's.
void eSetParticleGroundRay(ParticleGroundRay ray);
ParticleGroundRay eParticleGroundRay();
// The world's segment cast (render axes turned into the world's and back).
bool eWorldParticleGroundRay(const bVector3& from, const bVector3& to, bVector3* point, bVector3* normal);

// Computes the ground hit of the particle for an emitter of that gravity and stores it in the
// particle.
void eStoreParticleGroundHit(ParticleRecord& particle, float gravity);
// The stored hit: false when the particle lands nowhere; else the normal's x and y (from their
// bytes) and the remaining life at the impact.
bool eParticleGroundHit(const ParticleRecord& particle, float* normalX, float* normalY, uint16_t* impactLife);
