#pragma once
// Collision chunks: a container chunk of in-place packfiles, one per sub-chunk, whose collision
// headers are registered by name hash from the chunk's load to its unload. Lookups prefer the
// most recently loaded chunk.
#include <cstdint>

#include "game/physics/scgTypes.h"

class bChunk;

constexpr uint32_t kCollisionChunkId = 0x8003b900;

// 1 when the chunk is a collision chunk (handled), 0 otherwise. A sub-chunk whose packfile has
// wrong magic words or does not fit its sub-chunk is skipped with a message.
int LoadCollisionChunk(bChunk* chunk);
// 1 for a collision chunk (also one never loaded), 0 otherwise. The packfile memory stays with
// the chunk's owner.
int UnloadCollisionChunk(bChunk* chunk);

// The header registered under the hash in the newest loaded chunk that has one, or null.
scgHeader* FindCollisionHeader(uint32_t nameHash);

// Sets the collection and parent of every bounds of the tree and points each shape's user data
// (and a convex translate or transform shape's child's) at its bounds.
void LinkBounds(scgHeader* header, scgBounds* parent, scgBounds* bounds);

// Registers the loader and unloader with the chunk loader table (idempotent).
void RegisterCollisionChunkLoader();
