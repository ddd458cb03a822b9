#pragma once
// One step of a convex pair that keeps a contact manifold: the GSK closest point from the
// pair's cache, welded against a triangle B, the stored points re-evaluated and written, and the
// new point stored when it is close enough. Up to four points go to the output, the pair's
// current closest point among them.
#include "physics/agents/convex/hkpGskPointManifold.h"
#include "physics/agents/stream/hkpAgent3.h"

// Bit of the flags cache's gskFlags: welding modified this step's point.
constexpr uint8_t HK_GSK_FLAG_WELDED = 0x10;

// context: the two bodies, the input, the pair's contact manager and B's transform in A's space.
// agentEntry: the owner of deferred points (null: ids are never deferred through the output's
// pending record). separatingNormal receives the world normal, w = distance after both radii.
void gskCollideWithManifold(const hkpAgent3Input& context, hkpAgentEntry* agentEntry, hkpGskVertexCache& flagsCache,
                            hkpGskVertexCache& cache, hkpGskPointManifold& manifold, hkVector4& separatingNormal,
                            hkpProcessCollisionOutput& output);
