#pragma once
// The particle effect manager: the live effects (oldest first) under the budgets of 500 emitters
// and 200 effects with a protected eviction, the world emitter placements of chunk 0x3BC00, the
// free and used clouds, the registered force fields, and the per-frame update.
#include "game/core/math/bVector.h"
#include "game/render/device/particles/AcidEffect.h"
#include "game/render/device/particles/InstanceBatchPool.h"

#include <cstddef>
#include <cstdint>
#include <vector>

class ParticleCloud;
class IAcidForceField;
class TemplateInstancedMesh;
struct EmitterData;

constexpr int kMaxEffectEmitters = 500;
constexpr int kMaxEffects = 200;
constexpr int kMaxEmitterLights = 100;

// One world emitter placement, decoded from chunk 0x3BC00 (80 + 48 x n bytes in the chunk).
struct AcidPlacement {
    uint32_t effectKey = 0;
    uint32_t word4 = 0;
    int16_t kind = 0;          // 0 none, 2600 created at load
    uint16_t childCount = 0;
    AcidEffect* live = nullptr; // run time only (never in the chunk)
    float matrix[16] = {};
    std::vector<uint8_t> children; // n x 48 bytes
    int instances = 0;
    bool pending = false;
    bool trigger = false;      // a trigger placement (fired near vehicles)
    const void* source = nullptr; // the chunk it came from
};

struct EmitterLight {
    AcidEffect* owner = nullptr;
    uint32_t collection = 0;
    float velocity[4] = {};
    float matrix[16] = {};
    float intensity = 1.0f;
};

class AcidEffectManager {
public:
    static AcidEffectManager& Get();

    // worldSeeds: the effect's emitters take their seeds from the world effects' own sequence.
    AcidEffect* Create(const AcidEffectData* data, uint32_t flags, bool worldSeeds = false);
    AcidEffect* CreateByKey(uint32_t key, uint32_t flags, bool worldSeeds = false);
    // Destroys the effect and returns its slot.
    void Destroy(AcidEffect* effect);
    void DestroyAll();
    void Update(float dt);
    void UpdateClouds(float dt);
    void EnterCinematicMode();
    void LeaveCinematicMode();
    void ActivatePlacements();
    void TriggerNearVehicles(const std::vector<bVector3>& positions, const std::vector<bVector3>& velocities);
    void RespawnPlacements();

    // Clouds, from the batch pool by the owner's kind (eParticleCloudList): an emitter naming a
    // mesh first gets a cloud of its own data there that is not full; otherwise a free cloud moves
    // to the head of that list, emptied. Each acquisition counts a user of the cloud. A caller that
    // is not strict is refused the last free cloud (kept for the emitters already emitting, whose
    // full cloud must go on into a new one); null when the pool refuses.
    ParticleCloud* AcquireCloud(const EmitterData* data, bool strict = false);
    void ReleaseCloud(ParticleCloud* cloud); // back to the free list, whatever its users
    int FreeCloudCount() const { return batches_.Count(InstanceBatchPool::kFirstFree); }
    int UsedCloudCount(int kind) const { return batches_.Count(UsedList(kind)); }
    ParticleCloud* UsedClouds(int kind) const { return batches_.Head(UsedList(kind)); }
    ParticleCloud* FreeClouds() const { return batches_.Head(InstanceBatchPool::kFirstFree); }
    // Cloud requests the pool refused since start-up.
    uint32_t RefusedCloudCount() const { return batches_.Refused(); }
    int LiveParticleCount() const;

    // Force fields applied to every cloud each frame.
    void AddForceField(IAcidForceField* field);
    void RemoveForceField(IAcidForceField* field);

    // Lights added by emitters this frame (at most 100).
    void AddEmitterLight(const EmitterLight& light);
    void ResetEmitterLights() { lights_.clear(); }
    const std::vector<EmitterLight>& EmitterLights() const { return lights_; }

    // Placements.
    void AddPlacement(AcidPlacement* placement);    // sorted by effect key
    void RemovePlacement(AcidPlacement* placement); // destroys its live effect
    const std::vector<AcidPlacement*>& Placements() const { return placements_; }
    AcidPlacement* FindPlacement(uint32_t effectKey) const;
    // The live effect of each placement that has one, as a vector of {placement, effect} sorted
    // by placement and searched by binary search. Kept by the placement effects' creation and
    // destruction; RemovePair erases only the pair whose key and value both match.
    AcidEffect* FindEffect(const AcidPlacement* placement) const;
    void AddPair(const AcidPlacement* placement, AcidEffect* effect);
    void RemovePair(const AcidPlacement* placement, const AcidEffect* effect);
    size_t PairCount() const { return pairs_.size(); }
    // Requests waiting for a placement's effect; a placement that goes takes its requests with it.
    void QueueRequest(const AcidPlacement* target);
    size_t RequestCount() const { return requests_.size(); }
    size_t RequestsFor(const AcidPlacement* target) const;
    // The view test of placements (installed by the views; default: everything visible).
    using PlacementVisibility = bool (*)(const AcidPlacement& placement, float radius, float cull);
    void SetPlacementVisibility(PlacementVisibility test) { visibility_ = test; }
    // The view test of effects: the camera positions and forward vectors of the views.
    void SetViews(const std::vector<bVector3>& cameras, const std::vector<bVector3>& forwards);
    bool IsVisible(const AcidEffect& effect) const;

    // Settings.
    bool particlesEnabled = true;
    bool cinematic = false;
    int videoOption12 = 1; // lights; also lets every emitter run
    int videoOption23 = 0;
    int videoOption26 = 2; // > 2: frame budget 750, else 300
    // The particle timing display: when on, each update keeps its frame time for the display.
    bool timingDisplay = false;
    float timingFrameSeconds = 0.0f;
    bool overBudgetWarning = false;
    bool emitterShortage = false;
    int spawnedThisFrame = 0;     // by budgeted emitters
    int totalEmitters = 0;
    int effectCount = 0;
    int liveParticles = 0;        // stored by Update
    uint32_t tick = 0;
    bVector3 wind{}, gust{};

    AcidEffect* ActiveHead() const { return head_; }
    AcidEffect* ActiveTail() const { return tail_; }
    void Link(AcidEffect* effect);
    void Unlink(AcidEffect* effect);

    // Instanced meshes of the particle system by name hash.
    void SetInstancedMesh(uint32_t hash, TemplateInstancedMesh* mesh);
    TemplateInstancedMesh* FindInstancedMesh(uint32_t hash) const;
    size_t InstancedMeshCount() const { return meshes_.size(); }
    // The smoke-ball meshes: for "XP_SMOKEBALL_CURL" (2000 instances) and "XP_SMOKEBALL_PUFF"
    // (1500 instances), when a loaded solid has that name, a template instanced mesh is built from
    // it on the render thread (waited for), entered among the ten global meshes and mapped under the
    // name hash. A name whose mesh exists already is left as it is. Returns the meshes built.
    int CreateInstancedMeshes();
    // The meshes made by CreateInstancedMeshes go: out of the map, then (on the render thread,
    // waited for) every global mesh's buffers are released and the made meshes deleted.
    void ReleaseInstancedMeshes();

    // Start-up of the clouds (CreateParticlePools) and their teardown.
    void InitClouds(ParticleCloud* const* clouds, int count);
    // Destroys every effect, frees every used cloud and puts the settings back (clouds stay).
    void ResetForTests();
    void ForgetClouds() { batches_.Clear(); }

private:
    AcidEffect* head_ = nullptr;
    AcidEffect* tail_ = nullptr;
    // The 81 clouds: one free list, and the three used lists the owners' kinds fill.
    InstanceBatchPool batches_{true};
    static InstanceBatchPool::List UsedList(int kind)
    {
        static_assert(int(InstanceBatchPool::kSecondUsed) == kParticleQuads &&
                      int(InstanceBatchPool::kFirstInstanced) == kParticleInstancedMesh &&
                      int(InstanceBatchPool::kFirstModels) == kParticleModels);
        return kind == kParticleInstancedMesh || kind == kParticleModels ? InstanceBatchPool::List(kind)
                                                                         : InstanceBatchPool::kSecondUsed;
    }
    std::vector<IAcidForceField*> fields_;
    std::vector<EmitterLight> lights_;
    std::vector<AcidPlacement*> placements_;
    PlacementVisibility visibility_ = nullptr;
    std::vector<bVector3> cameras_, forwards_;
    std::vector<std::pair<uint32_t, TemplateInstancedMesh*>> meshes_;
    std::vector<std::pair<const AcidPlacement*, AcidEffect*>> pairs_;
    std::vector<const AcidPlacement*> requests_;
    void Evict(int needed);
    bool OverBudget(int n) const;
};
