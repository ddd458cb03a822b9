#pragma once
// Impact elements: the boxes and spheres a hit leaves around the struck spot for the rest of the
// sub-step. The lattice update turns them into particle damage amounts (a particle inside a box
// takes damage growing with the box's strength); strong hits measure attachments against them.
#include "game/core/math/bMatrix.h"
#include "game/damage/DeformLattice.h"

#include <cstddef>
#include <cstdint>
#include <vector>

struct ImpactRecord;

// A box in world space: its axes (rows, unit length), centre and full sizes; a point lies inside
// when it is strictly within half the size on every axis.
struct ImpactBox {
    float axes[3][3] = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}};
    float centre[3] = {0, 0, 0};
    float size[3] = {0.5f, 0.5f, 0.5f};
    float kindValue = 1.0f;
    float strength = 0.0f; // closing speed in metres per second
};

struct ImpactSphere {
    float centre[3] = {0, 0, 0};
    float radius = 0.0f;
    uint32_t flag = 1;
    float strength = 0.0f;
};

// The two element lists with a fixed room: an element past it is dropped, so queueing a hit
// during the simulation never allocates.
class ImpactVolumes {
public:
    static constexpr std::size_t kCapacity = 32;
    ImpactVolumes();

    bool AddBox(const ImpactBox& box);
    bool AddSphere(const ImpactSphere& sphere);
    const std::vector<ImpactBox>& Boxes() const { return mBoxes; }
    const std::vector<ImpactSphere>& Spheres() const { return mSpheres; }
    bool Empty() const { return mBoxes.empty() && mSpheres.empty(); }
    void Clear();

    // Damages the particles inside the boxes: with v a box's strength, e = (v − 0.44703) ×
    // 0.0349529 and s = (v − 0.44703) × 0.0074815592, both within 0..1, a particle below full
    // damage inside the box goes to max(amount + s, e). Spheres only count the particles inside
    // them. `latticeToWorld` places the particles in the world. Answers the hits, added to
    // `counter` too.
    int Apply(LatticeParticle* particles, int count, uint32_t& counter, const bMatrix4& latticeToWorld) const;

private:
    std::vector<ImpactBox> mBoxes;
    std::vector<ImpactSphere> mSpheres;
};

// Signed distance from a world point to the box (negative inside).
float SignedDistanceToBox(const ImpactBox& box, const float point[3]);

// The elements a damaging hit leaves: against the world (kind 2) on a box surface, the world
// box stretched along the wall; against an object (kind 1), the other side's box grown by the
// closing speed, or its sphere. `thisIsSideA` tells which side of the record the car is.
void BreakPartsOnImpact(const ImpactRecord& record, bool thisIsSideA, ImpactVolumes& volumes);
