#pragma once
// The particle lattice of one deformable damage part: particles joined by distance edges,
// stepped by Verlet integration with one relaxation pass per step. Positions live in the damage
// geometry's space until the part is carried into the pose it takes in the world.
#include "game/core/math/bMatrix.h"
#include "game/damage/DamageSettings.h"

#include <cstdint>
#include <vector>

struct LatticeParticle {
    float position[3];
    float previous[3];
    float damage;     // raised by impacts; readers clamp it to 1
    uint8_t pinned;   // follows the part's attachment instead of moving freely
    uint8_t pad[3];
};
static_assert(sizeof(LatticeParticle) == 32);
static_assert(offsetof(LatticeParticle, damage) == 24);

// Edges address particles by 8-bit index, so a lattice holds at most 256 particles.
struct LatticeEdge {
    uint8_t a;
    uint8_t b;
    uint8_t pad[2];
    float restLength;
};
static_assert(sizeof(LatticeEdge) == 8);

constexpr int kMaxLatticeParticles = 256;
constexpr int kLatticeFaceBytes = 32;

// A polygon of the part's welded geometry: d is -1 for a triangle; only polygons whose link is
// -1 (not a copy of another) give edges.
struct LatticePolygon {
    int32_t v[4];
    int32_t link = -1;
    int32_t material = 0;
};

// An outline edge of the welded geometry; copyOf is -1 while the edge is unique.
struct LatticeEdgeEntry {
    int32_t a;
    int32_t b;
    int32_t copyOf = -1;
    int32_t material = 0;
};

// Appends the outline edges of every polygon whose link is -1, each unique and with the
// polygon's material.
void AddPolygonEdges(const std::vector<LatticePolygon>& polygons, std::vector<LatticeEdgeEntry>& edges);

// The frame counter that stamps lattice changes: the engine's frame number unless replaced.
uint32_t DamageFrameCounter();
void SetDamageFrameCounterSource(uint32_t (*source)()); // null restores the engine's

class DeformLattice {
public:
    DeformLattice();

    // Copies the settings and sizes the live and rest arrays (particles pinned). False, leaving
    // the lattice empty, for a negative count or more particles than edges can address.
    bool Allocate(const DamageSettings& settings, int particleCount, int edgeCount, int faceCount, int32_t integrator);

    // Fills the lattice from welded geometry: one particle per vertex (pinned where the vertex
    // colour is exactly red), the unique edges, then both diagonals of every quad. A part
    // deformed only by its deformation box (`boxOnly`) gets no edges. `colours` may be null.
    bool BuildLattice(const float (*positions)[3], int vertexCount, const std::vector<LatticePolygon>& polygons,
                      const std::vector<LatticeEdgeEntry>& edges, const float (*colours)[3], int faceCount,
                      const DamageSettings& settings, bool boxOnly);

    void SnapshotRest();
    void RestoreRest();
    void Step(float dt);
    // Places the lattice at its rest shape under `t`; a and b weigh how much of the old velocity
    // and of the jump to the new place stay as velocity. Verlet lattices only.
    void Carry(const bMatrix4& t, float a, float b);
    void RescaleVelocity(float oldDt, float newDt);
    void AverageVelocity(float velocity[3], float spin[3]) const;
    // Positions from the rest shape plus the per-particle deformation box; raises damage
    // amounts with the displacement. True when the change is large enough to restamp.
    bool ApplyDeformationBox(const float (*low)[3], const float (*high)[3]);
    // Pinned particles follow the part: rest position × `placement` (inverse(pivot) × attachment
    // × parent world, supplied by the part tree).
    void FollowPinned(const bMatrix4& placement);
    // Back to the rest shape, undamaged.
    void ResetDeformation();

    int ParticleCount() const { return mParticleCount; }
    int EdgeCount() const { return mEdgeCount; }
    LatticeParticle* Particles() { return mParticles.data(); }
    const LatticeParticle* Particles() const { return mParticles.data(); }
    const LatticeParticle* RestParticles() const { return mRestParticles.data(); }
    const LatticeEdge* Edges() const { return mEdges.data(); }
    const DamageSettings& Settings() const { return mSettings; }
    int32_t Integrator() const { return mIntegrator; }
    float LastStep() const { return mLastStep; }
    uint32_t ChangeStamp() const { return mChangeStamp; }
    // Stamps a change made from outside (impact damage amounts) with the frame counter.
    void MarkChanged() { mChangeStamp = DamageFrameCounter(); }
    bool SnapshotPending() const { return mSnapshotPending != 0; }

private:
    // The memory image reads and writes the lattice's state field by field.
    friend struct DamageImageAccess;
    void Clear();

    // The relaxation pass runs four edges at a time: the edges are dealt into groups of four that
    // share no particle, each edge in a later group than every earlier edge it shares a particle
    // with. Every edge then sees the same positions as in the plain in-order pass, so the result
    // is the same to the bit. The positions are relaxed in 16-byte slots (x, y, z, and the old x
    // that becomes previous x), one per particle plus an idle slot, held at zero, that fills a
    // group's unused lanes. Planned again whenever the edges or the particle count change: by the
    // build, by a restore of rest edges that differ from the live ones, and by the memory image.
    struct RelaxGroup {
        uint16_t a[4]; // byte offsets of the edge ends' slots
        uint16_t b[4];
        float restLength[4];
    };
    struct alignas(16) RelaxSlot {
        float v[4];
    };
    void PlanRelaxation();
    void Relax();

    int32_t mIntegrator = 3;
    uint8_t mSnapshotPending = 1;
    float mLastStep = 0.0f;
    uint32_t mChangeStamp = 0;
    DamageSettings mSettings;
    int32_t mParticleCount = 0;
    int32_t mEdgeCount = 0;
    int32_t mFaceCount = 0;
    std::vector<LatticeParticle> mParticles, mRestParticles;
    std::vector<LatticeEdge> mEdges, mRestEdges;
    std::vector<uint8_t> mFaces, mRestFaces;
    std::vector<RelaxGroup> mRelaxGroups;
    std::vector<RelaxSlot> mRelaxSlots;
};
