#pragma once
// Solid textures and mesh-entry scopes. Every texture entry of a solid points at a texture info;
// every mesh entry with a material owns a parameter scope whose sampler slots hold those infos,
// laid out by a shared sampler-only schema (identical descriptions share one schema asset). When
// texture packs gain or lose data the affected solids are updated: texture entries re-pointed,
// samplers rewritten, or scopes rebuilt. Each solid list keeps a pack-usage list and a
// default-user list (eSolidList in eSolid.h) so that this touches only solids that can be affected.
// The member functions themselves are declared with eSolid and eSolidList. Main thread only.
#include <cstdint>

struct TexturePack;
struct eTextureInfo;

// Called by TexturePack::AttachData (attached = true) and TexturePack::DetachData (false); `info`
// narrows a relocation to one info (null: the whole pack).
void eResolveSolidsForTexturePack(TexturePack* pack, eTextureInfo* info, bool attached);

// The attribute string key of "UNKNOWN" (a sampler that is not bound).
uint32_t eUnknownSamplerKey();

// Mesh-entry scopes made and destroyed so far, and their schemas acquired and released (tests).
struct eMeshScopeStats {
    int32_t scopesMade = 0;
    int32_t scopesDestroyed = 0;
    int32_t schemasAcquired = 0;
    int32_t schemasReleased = 0;
};
eMeshScopeStats eGetMeshScopeStats();
// The sampler value of sampler `key` in mesh entry `entryIndex`'s scope (null when none).
const void* eMeshEntrySamplerValue(const struct eSolid* solid, int entryIndex, uint32_t key);
