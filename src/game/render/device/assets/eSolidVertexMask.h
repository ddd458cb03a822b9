#pragma once
// The damage mask of a solid's vertices (the mask field of its packed vertices), set by whether
// the mesh entry they belong to samples a given texture.
#include <cstdint>

struct eSolid;
struct eSolidMeshEntry;
struct eSolidTextureEntry;

// Whether one of the mesh entry's samplers selects (by its texture-table index) an entry of
// `textures` (of `textureCount` entries) whose key is `key`. The samplers' name keys say only
// which shader sampler takes the texture; the texture is the table's.
bool eMeshEntrySamplesTexture(const eSolidMeshEntry& entry, const eSolidTextureEntry* textures, int textureCount,
                              uint32_t key);

// For each mesh entry of the solid with 32-byte vertices: every vertex's mask becomes 0 when one
// of the entry's samplers selects an entry of `textures` (of `textureCount` entries) whose key is
// `key`, else 32767; written into the vertices' payload and device copies. Entries of another
// vertex size are skipped. Returns the number of entries written.
int eSetSolidVertexMask(eSolid* solid, const eSolidTextureEntry* textures, int textureCount, uint32_t key);
