#pragma once
// A car's render solids as the damage skinning reads them. For a model key, the loaded render
// solid of that key (the renderer's solid table) gives one CPU-side skin mesh per mesh segment
// with 32-byte vertices: a copy of its vertices (the skinning writes the damage blend into them
// and keeps its skin records beside them), and the damage material when the segment samples the
// damage texture. Made on the first look-up of a key and kept until this object goes; a key
// without a loaded solid, or whose solid has no such segment, answers none.
#include "game/damage/DamageSkinJobs.h"

#include <cstdint>
#include <map>
#include <memory>
#include <vector>

class DamageSkinRenderSolids final : public IDamageSkinSolids {
public:
    DamageSkinSolid* FindSolid(uint32_t slotKey) override;
    // The solids made so far (keys that answered none not counted), and their meshes.
    int SolidCount() const;
    int MeshCount() const;

private:
    struct Kept {
        DamageSkinSolid solid;
        std::vector<std::unique_ptr<DamageSkinMesh>> meshes;
        std::vector<std::vector<uint8_t>> vertices;
    };
    // Null for a key that answered none.
    std::map<uint32_t, std::unique_ptr<Kept>> mSolids;
};
