#pragma once
// Particle storage: the 64-byte particle record, the particle cloud (a batch of up to 50
// particles made for one emitter data), the force-field interface the cloud update calls, and
// the three fixed slot pools of the particle system ("EmitterSlotPool" 500 emitters,
// "AcidEffectSlotPool" 200 effects, "ParticleCloudSlotPool" 81 clouds), created once without
// growth (by the first particle frame or chunk). All 81 clouds are constructed with the pools and
// kept on the manager's free list.
//
// A cloud is acquired by an emitter when it emits (its user count counts the emitters emitting
// into it) and goes back to the free list once it is empty and has no users; particles live up
// to 60 s, so a cloud may outlive the emitter that filled it.
#include "game/core/math/bVector.h"

#include <cstddef>
#include <cstdint>

struct SlotPool;
struct EmitterData;
class eView;

constexpr int kEmitterPoolSlots = 500;
constexpr int kEffectPoolSlots = 200;
constexpr int kCloudPoolSlots = 81;
constexpr int kCloudCapacity = 50;
constexpr float kMaxParticleLifeSeconds = 60.0f;

// One particle (64 bytes, the layout the drawing and the force fields read).
struct ParticleRecord {
    float velocity[3];   // x, y, z
    // The ground hit of an emitter with ground hits (written when the particle is added, left by
    // the update): the hit's normal x and y as bytes ((n + 1) x 127) and the remaining life at the
    // impact (1/1024 s), 0xFFFF when the fall hits nothing.
    uint8_t hitDirection[2];
    uint16_t hitLife;
    float drift[4];      // the second motion vector (changed only by force fields); fourth 0
    float position[3];   // world space
    uint32_t uv[2];      // texture-frame rectangle: corner 0 then corner 1, each u << 16 | v (0..65535)
    uint16_t life;       // remaining life in 1/1024 s
    uint16_t angle;      // 65536 = a full turn
    uint16_t phase;      // animation state / phase 0..65535
    int16_t pathState;   // 0xFFFF (-1) at birth; the force fields' path state
    uint32_t packed;     // bit 0 reverse spin / random bit; bits 1-3 random 0..7; bits 4-11 size
                         // scale; 12-19 brightness scale; 20-27 third (spin) scale; trunc(s x 63.75)

    uint16_t U0() const { return uint16_t(uv[0] >> 16); }
    uint16_t V0() const { return uint16_t(uv[0] & 0xFFFF); }
    uint16_t U1() const { return uint16_t(uv[1] >> 16); }
    uint16_t V1() const { return uint16_t(uv[1] & 0xFFFF); }
    uint32_t SizeScale() const { return (packed >> 4) & 0xFF; }
    uint32_t BrightnessScale() const { return (packed >> 12) & 0xFF; }
    uint32_t ThirdScale() const { return (packed >> 20) & 0xFF; }
};
static_assert(sizeof(ParticleRecord) == 64, "a particle is 64 bytes");
static_assert(offsetof(ParticleRecord, hitDirection) == 12);
static_assert(offsetof(ParticleRecord, hitLife) == 14);
static_assert(offsetof(ParticleRecord, position) == 32);
static_assert(offsetof(ParticleRecord, uv) == 44);
static_assert(offsetof(ParticleRecord, life) == 52);
static_assert(offsetof(ParticleRecord, packed) == 60);

// A force field that bends particle paths (implemented by the wheel-well field).
class IAcidForceField {
public:
    virtual ~IAcidForceField() = default;
    // True when the field is active and its box overlaps [boxMin, boxMax].
    virtual bool Overlaps(const bVector3& boxMin, const bVector3& boxMax) const = 0;
    // Steers one particle: position, velocity, the drift vector, the remaining life (1/1024 s, may
    // be raised) and the path state may all change.
    virtual void Apply(const EmitterData& emitter, bVector3& position, bVector3& velocity, bVector3& drift,
                       float& life, int16_t& pathState, float dt) = 0;
    virtual void DebugDraw(const eView& view) = 0;
};

// Render kinds of a cloud's emitter data (its render type: 1 instanced meshes, 2 particle models,
// any other quads), and the manager's three used-cloud lists, which batch acquisition fills by the
// owner: emitters drawn as instanced meshes (0xA9D5E2BC) in list 1, emitters naming a mesh
// (0x2190C29D) in list 2, every other in list 0. The frame's particle pass draws each render kind
// from all three lists.
enum ParticleRenderKind : int {
    kParticleQuads = 0,         // emitter sprites (the particle batcher)
    kParticleInstancedMesh = 1, // instances of a template instanced mesh
    kParticleModels = 2,        // one small model per particle
    kParticleRenderKinds = 3,
};
// The render kind of an emitter's clouds (quads for none).
int eParticleRenderKind(const EmitterData* data);
// The used-cloud list an emitter's clouds are taken into (list 0 for none).
int eParticleCloudList(const EmitterData* data);

// A batch of up to 50 particles of one emitter data.
class ParticleCloud {
public:
    ParticleRecord particles[kCloudCapacity];
    bVector3 boundsMin{};
    bVector3 boundsMax{};
    int count = 0;
    const EmitterData* data = nullptr; // the emitter data the cloud was made for (its owner)
    int users = 0;                      // emitters currently emitting into it
    int list = -1;                      // -1 free, else the used list it is on
    ParticleCloud* next = nullptr;      // links of the list it is on
    ParticleCloud* prev = nullptr;

    ParticleCloud() { ResetBounds(); }
    void ResetBounds();
    bool IsFull() const { return count >= kCloudCapacity; }
    // Copies the particle into the next element and grows the bounds; false when full.
    bool Add(const ParticleRecord& particle);

    // Drawing of the cloud's particles (one quad each) for a view, by orientation mode.
    void Draw(const eView& view);
};

// Advances every particle of the cloud by dt seconds under the force fields of the list that
// overlap its bounds (drag, gravity, spin, texture animation); expired particles are removed and
// the survivors packed to the front in order. No-op for an empty cloud.
void UpdateParticleBatch(ParticleCloud& cloud, float dt, IAcidForceField* const* fields, int fieldCount);
// The same for the cloud of an emitter with ground hits (0x63F20E2D): a particle that has come to
// its impact stops where its fall met the ground and lies there for the rest of its life.
void UpdateParticleBatchWithGroundHits(ParticleCloud& cloud, float dt, IAcidForceField* const* fields,
                                       int fieldCount);

// The pools (null before CreateParticlePools).
SlotPool* eEmitterSlotPool();
SlotPool* eAcidEffectSlotPool();
SlotPool* eParticleCloudSlotPool();
// Creates the three pools (in that order) and the 81 clouds on the manager's free list; once.
void CreateParticlePools();
// Destroys everything the particle system holds and deletes the pools (tests, shutdown).
void DestroyParticlePools();
