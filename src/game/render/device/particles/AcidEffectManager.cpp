/*
 * Creates, updates, evicts and destroys the live particle effects, which sit in a linked list in
 * creation order. Create builds an effect in a pool slot and links it; Destroy runs the
 * destructor, which takes it off the list, and hands the slot back. Update moves the particle
 * clouds first, then starts or drops placement effects by visibility, then runs the effects. A
 * placement and its effect are tied through the effect's user pointer, the placement's live
 * pointer and a sorted pair table; the destroy callback undoes the last two, so a placement must
 * outlive its effect or be removed first.
 */
#include "game/render/device/particles/AcidEffectManager.h"
#include "game/render/device/sprites/TemplateInstancedMesh.h"

#include "game/core/memory/SlotPool.h"
#include "game/render/device/particles/AcidEmitter.h"
#include "game/render/device/particles/ParticleEffect.h"
#include "game/render/device/particles/ParticlePool.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <functional>
#include <new>

// Goes by renderType alone, while eParticleCloudList ignores that field, so the two can give
// different kinds for the same data. Null data and other renderType values count as quads.
int eParticleRenderKind(const EmitterData* data)
{
    if (!data)
        return kParticleQuads;
    if (data->renderType == 1)
        return kParticleInstancedMesh;
    if (data->renderType == 2)
        return kParticleModels;
    return kParticleQuads;
}

// Picks the used list that AcquireCloud fills. The instanced flag is tested first: data with that
// flag and a non-zero meshKey goes to the instanced list, not the models list.
int eParticleCloudList(const EmitterData* data)
{
    if (!data)
        return kParticleQuads;
    if (data->drawnAsInstancedMeshes)
        return kParticleInstancedMesh;
    if (data->meshKey != 0)
        return kParticleModels;
    return kParticleQuads;
}

namespace {

// Runs while the effect is being destroyed. The effect pointer serves just to match the pair, so a
// pair that already names a newer effect stays.
void PlacementEffectGone(void* user, AcidEffect* effect)
{
    auto* placement = static_cast<AcidPlacement*>(user);
    placement->live = nullptr;
    AcidEffectManager::Get().RemovePair(placement, effect);
}

// The order shared by all searches and inserts in pairs_. std::less gives a total order over
// pointers to unrelated objects, which the built-in < does not promise.
bool PairBefore(const std::pair<const AcidPlacement*, AcidEffect*>& a, const AcidPlacement* key)
{
    return std::less<const AcidPlacement*>()(a.first, key);
}

void CopyMatrix(float* to, const float* from) { std::copy(from, from + 16, to); }

} // namespace

AcidEffectManager& AcidEffectManager::Get()
{
    static AcidEffectManager manager;
    return manager;
}

// Appends at the tail, which keeps the list oldest first. The effect must not be linked already,
// or its old neighbours would keep pointing at it.
void AcidEffectManager::Link(AcidEffect* effect)
{
    effect->prev = tail_;
    effect->next = nullptr;
    if (tail_)
        tail_->next = effect;
    else
        head_ = effect;
    tail_ = effect;
    effect->linked = true;
    ++effectCount;
}

void AcidEffectManager::Unlink(AcidEffect* effect)
{
    // Makes a second call harmless, and lets an effect that never reached Link be destroyed
    // without lowering effectCount.
    if (!effect->linked)
        return;
    if (effect->prev)
        effect->prev->next = effect->next;
    else
        head_ = effect->next;
    if (effect->next)
        effect->next->prev = effect->prev;
    else
        tail_ = effect->prev;
    effect->next = effect->prev = nullptr;
    effect->linked = false;
    --effectCount;
}

// Asks whether one more effect with n emitters would break a limit. With 490 emitters live, n = 10
// still fits and n = 11 does not; the effect count uses >= because the new effect itself adds one.
bool AcidEffectManager::OverBudget(int n) const
{
    return totalEmitters + n > kMaxEffectEmitters || effectCount >= kMaxEffects;
}

void AcidEffectManager::Evict(int n)
{
    // Emitters still to be freed. With 490 live and n = 20 it starts at 10; evicting effects of 6
    // and 5 emitters takes it to 4, then -1, and the walk stops. When just the effect count is at
    // its limit it starts at or below zero, so one eviction is enough.
    int excess = totalEmitters + n - kMaxEffectEmitters;
    bool destroyed = false;
    AcidEffect* e = head_;
    while (e) {
        // Read before Destroy, which gives the node's slot back to the pool.
        AcidEffect* next = e->next;
        if ((e->flags & AcidEffect::kEvictable) && !(e->flags & (AcidEffect::kProtected | AcidEffect::kSpared))) {
            excess -= e->emitterCount;
            Destroy(e);
            destroyed = true;
            if (excess <= 0)
                return;
        }
        e = next;
    }
    (void)destroyed;
    // The walk ended without freeing enough: the oldest unprotected effect goes.
    for (AcidEffect* o = head_; o; o = o->next)
        if (!(o->flags & AcidEffect::kProtected)) {
            Destroy(o);
            return;
        }
}

AcidEffect* AcidEffectManager::Create(const AcidEffectData* data, uint32_t flags, bool worldSeeds)
{
    if (!particlesEnabled || !data || data->classKey == 0 || data->classKey == kAcidEffectRejectedClass)
        return nullptr;
    // Checks all emitter keys before anything is evicted or allocated, so bad data costs no live
    // effect.
    for (uint32_t key : data->emitters)
        if (!eGetEmitterData(key))
            return nullptr;
    const int n = int(data->emitters.size());
    if (OverBudget(n) && (flags & AcidEffect::kProtected))
        Evict(n);
    // Tested again because the eviction may not have freed enough. Cinematic mode passes over the
    // budget, leaving the slot pool as the limit.
    if (!cinematic && OverBudget(n)) {
        overBudgetWarning = true;
        return nullptr;
    }
    SlotPool* pool = eAcidEffectSlotPool();
    void* slot = pool ? pool->Malloc() : nullptr;
    if (!slot) {
        overBudgetWarning = true;
        return nullptr;
    }
    AcidEffect* effect = new (slot) AcidEffect(data, flags, worldSeeds);
    // The effect is not linked yet, so it is taken apart by hand. The destructor must run before
    // the slot is freed, as the object was made by placement new.
    if (!(effect->flags & AcidEffect::kEmittersBuilt)) {
        effect->~AcidEffect();
        pool->Free(effect);
        overBudgetWarning = true;
        return nullptr;
    }
    effect->Start();
    effect->SetVelocity({0, 0, 0});
    Link(effect);
    return effect;
}

AcidEffect* AcidEffectManager::CreateByKey(uint32_t key, uint32_t flags, bool worldSeeds)
{
    return Create(eGetAcidEffectData(key), flags, worldSeeds);
}

void AcidEffectManager::Destroy(AcidEffect* effect)
{
    if (!effect)
        return;
    effect->~AcidEffect();
    if (SlotPool* pool = eAcidEffectSlotPool())
        pool->Free(effect);
}

void AcidEffectManager::DestroyAll()
{
    // Ends because the destructor unlinks the effect, which moves head_ on. Taking the head afresh
    // each time also copes with callbacks that destroy other effects.
    while (head_)
        Destroy(head_);
}

void AcidEffectManager::Update(float dt)
{
    // The per-frame service of the registry's meshes: their shared instance state starts afresh.
    for (const auto& entry : meshes_)
        if (entry.second != nullptr)
            entry.second->ClearSharedInstances();
    if (!particlesEnabled)
        return;
    if (timingDisplay)
        timingFrameSeconds = dt;
    ++tick;
    // Clouds move before the effects run, so liveParticles counts what survived from earlier
    // frames, without what the effects emit later in this update.
    UpdateClouds(dt);
    liveParticles = LiveParticleCount();
    spawnedThisFrame = 0;
    ActivatePlacements();
    // Effects run oldest first; the list keeps creation order (the eviction relies on it).
    AcidEffect* e = head_;
    while (e) {
        AcidEffect* next = e->next;
        if (e->flags & AcidEffect::kActive)
            e->Update(dt);
        // A kill request wins over kKeep; without one, kKeep holds an effect that has run out of
        // emitters.
        if ((e->emitterCount == 0 && !(e->flags & AcidEffect::kKeep)) || (e->flags & AcidEffect::kKillRequest)) {
            Destroy(e);
            // A destroy callback may have destroyed others: restart from a node still linked.
            if (next && !next->linked)
                next = head_;
        }
        e = next;
    }
}

void AcidEffectManager::UpdateClouds(float dt)
{
    for (int kind = 0; kind < kParticleRenderKinds; ++kind) {
        ParticleCloud* c = UsedClouds(kind);
        while (c) {
            // Read first because ReleaseCloud moves the cloud to another list and changes its
            // links.
            ParticleCloud* next = c->next;
            // The emitter's ground-hit attribute chooses the update: its particles stop at the
            // ground they were cast against.
            if ((c->count > 0 || c->users > 0) && c->data != nullptr && c->data->groundHit != 0)
                UpdateParticleBatchWithGroundHits(*c, dt, fields_.data(), int(fields_.size()));
            else if (c->count > 0 || c->users > 0)
                UpdateParticleBatch(*c, dt, fields_.data(), int(fields_.size()));
            else
                ReleaseCloud(c);
            c = next;
        }
    }
}

ParticleCloud* AcidEffectManager::AcquireCloud(const EmitterData* data, bool strict)
{
    switch (eParticleCloudList(data)) {
    case kParticleInstancedMesh:
        return batches_.Acquire(data, InstanceBatchPool::kOwnerInstancedMesh, strict);
    case kParticleModels:
        return batches_.Acquire(data, InstanceBatchPool::kOwnerParticleModel, strict);
    default:
        return batches_.Acquire(data, InstanceBatchPool::kOwnerOther, strict);
    }
}

void AcidEffectManager::ReleaseCloud(ParticleCloud* c)
{
    if (!c)
        return;
    // The count is cleared whatever it was, so no emitter may go on using the cloud after this
    // call.
    c->users = 0;
    batches_.Release(c);
}

int AcidEffectManager::LiveParticleCount() const
{
    int sum = 0;
    for (int kind = 0; kind < kParticleRenderKinds; ++kind) {
        // Bounded by the list's count: a damaged link cannot make the walk run on.
        int left = UsedCloudCount(kind);
        for (ParticleCloud* c = UsedClouds(kind); c != nullptr && left-- > 0; c = c->next)
            sum += c->count;
    }
    return sum;
}

void AcidEffectManager::InitClouds(ParticleCloud* const* clouds, int count)
{
    batches_.AddToFirstPool(clouds, count);
}

// Null and repeated fields are ignored, so a field acts once per cloud update. The pointer is kept
// as it is: the field must be removed before it is deleted.
void AcidEffectManager::AddForceField(IAcidForceField* field)
{
    if (field && std::find(fields_.begin(), fields_.end(), field) == fields_.end())
        fields_.push_back(field);
}

void AcidEffectManager::RemoveForceField(IAcidForceField* field)
{
    fields_.erase(std::remove(fields_.begin(), fields_.end(), field), fields_.end());
}

void AcidEffectManager::AddEmitterLight(const EmitterLight& light)
{
    // A light past the limit is dropped without a warning until the list is cleared.
    if (lights_.size() >= size_t(kMaxEmitterLights))
        return;
    lights_.push_back(light);
}

void AcidEffectManager::AddPlacement(AcidPlacement* placement)
{
    // upper_bound puts a placement after those with an equal key, and FindPlacement returns the
    // first of them, so the earliest added wins. The key must not change while the placement is
    // listed, or the binary searches fail.
    auto at = std::upper_bound(placements_.begin(), placements_.end(), placement->effectKey,
                               [](uint32_t key, const AcidPlacement* p) { return key < p->effectKey; });
    placements_.insert(at, placement);
}

void AcidEffectManager::RemovePlacement(AcidPlacement* placement)
{
    // The effect goes first, while the placement is still there for its callback to write to.
    if (placement->live) {
        AcidEffect* live = placement->live;
        Destroy(live); // the callback clears placement->live
        placement->live = nullptr;
    }
    placements_.erase(std::remove(placements_.begin(), placements_.end(), placement), placements_.end());
    requests_.erase(std::remove(requests_.begin(), requests_.end(), placement), requests_.end());
    // A pair left by an effect that went without its callback goes with its placement.
    auto at = std::lower_bound(pairs_.begin(), pairs_.end(), placement, PairBefore);
    while (at != pairs_.end() && at->first == placement)
        at = pairs_.erase(at);
}

AcidEffect* AcidEffectManager::FindEffect(const AcidPlacement* placement) const
{
    auto at = std::lower_bound(pairs_.begin(), pairs_.end(), placement, PairBefore);
    return at != pairs_.end() && at->first == placement ? at->second : nullptr;
}

// Holds one pair per placement: a second effect replaces the first. If P maps to A and then to B,
// a late RemovePair(P, A) leaves B in place.
void AcidEffectManager::AddPair(const AcidPlacement* placement, AcidEffect* effect)
{
    if (placement == nullptr || effect == nullptr)
        return;
    auto at = std::lower_bound(pairs_.begin(), pairs_.end(), placement, PairBefore);
    if (at != pairs_.end() && at->first == placement)
        at->second = effect;
    else
        pairs_.insert(at, {placement, effect});
}

void AcidEffectManager::RemovePair(const AcidPlacement* placement, const AcidEffect* effect)
{
    auto at = std::lower_bound(pairs_.begin(), pairs_.end(), placement, PairBefore);
    if (at != pairs_.end() && at->first == placement && at->second == effect)
        pairs_.erase(at);
}

// Repeated requests are kept, and RequestsFor counts each one.
void AcidEffectManager::QueueRequest(const AcidPlacement* target)
{
    if (target != nullptr)
        requests_.push_back(target);
}

size_t AcidEffectManager::RequestsFor(const AcidPlacement* target) const
{
    return size_t(std::count(requests_.begin(), requests_.end(), target));
}

AcidPlacement* AcidEffectManager::FindPlacement(uint32_t effectKey) const
{
    auto at = std::lower_bound(placements_.begin(), placements_.end(), effectKey,
                               [](const AcidPlacement* p, uint32_t key) { return p->effectKey < key; });
    return at != placements_.end() && (*at)->effectKey == effectKey ? *at : nullptr;
}

namespace {

// Callers check that live is null first; otherwise the earlier effect would lose its link to the
// placement. A failed creation leaves the placement unchanged.
AcidEffect* CreateForPlacement(AcidEffectManager& m, AcidPlacement& p, uint32_t flags)
{
    AcidEffect* effect = m.CreateByKey(p.effectKey, flags);
    if (!effect)
        return nullptr;
    effect->user = &p;
    effect->destroyCallback = &PlacementEffectGone;
    CopyMatrix(effect->matrix, p.matrix);
    // Starts at the placed position instead of the origin, so the first difference taken from it
    // is not a false jump.
    effect->previousPosition = effect->Position();
    p.live = effect;
    m.AddPair(&p, effect);
    return effect;
}

} // namespace

void AcidEffectManager::ActivatePlacements()
{
    // Walks a copy, so a change to placements_ while effects come and go does not break the loop.
    for (AcidPlacement* p : std::vector<AcidPlacement*>(placements_)) {
        // Placements with instances are left to TriggerNearVehicles, and kind 2600 is not driven
        // by visibility.
        if (p->kind == 0 || p->kind == 2600 || p->instances > 0)
            continue;
        const AcidEffectData* data = eGetAcidEffectData(p->effectKey);
        // The margin of 20 widens the tested radius: an effect radius of 5 is tested as 25, and
        // missing data as 20.
        const float radius = (data ? data->radius : 0.0f) + 20.0f;
        const float cull = data ? data->cullValue : 0.0f;
        const bool visible = visibility_ ? visibility_(*p, radius, cull) : true;
        // These effects are not protected, so they evict nothing. When the budget refuses one,
        // live stays null and the next update tries again.
        if (visible && !p->live)
            CreateForPlacement(*this, *p, AcidEffect::kEvictable);
        else if (!visible && p->live)
            Destroy(p->live);
    }
}

void AcidEffectManager::TriggerNearVehicles(const std::vector<bVector3>& positions,
                                            const std::vector<bVector3>& velocities)
{
    for (size_t v = 0; v < positions.size(); ++v) {
        const bVector3 vel = v < velocities.size() ? velocities[v] : bVector3{0, 0, 0};
        // Looks 0.15 seconds ahead: a vehicle moving at 40 units per second is tested 6 units in
        // front of its position.
        const bVector3 sim = positions[v] + vel * 0.15f;
        // For example, simulation (1, 2, 3) becomes (3, -1, 2).
        const bVector3 p{sim.z, -sim.x, sim.y}; // simulation axes to render axes
        for (AcidPlacement* placement : std::vector<AcidPlacement*>(placements_)) {
            // A placement with a live effect is passed over, so two vehicles in range start one
            // effect. Once that effect is gone it can fire again.
            if (placement->instances == 0 || placement->live || placement->kind == 0)
                continue;
            bool near = false;
            for (int i = 0; i < placement->instances && !near; ++i) {
                // Each instance record is 48 bytes and begins with four floats: a centre x, y, z
                // and a radius. children must hold at least instances x 48 bytes. The floats are
                // copied out because a byte buffer should not be read through a float pointer.
                const uint8_t* c = placement->children.data() + size_t(i) * 48;
                float at[4];
                std::memcpy(at, c, sizeof(at));
                const float dx = p.x - at[0], dy = p.y - at[1], dz = p.z - at[2];
                near = dx * dx + dy * dy + dz * dz <= at[3] * at[3];
            }
            if (!near)
                continue;
            // kSpared lets the first eviction walk pass this effect by, though the fallback can
            // still take it.
            AcidEffect* effect = CreateForPlacement(*this, *placement, AcidEffect::kEvictable | AcidEffect::kSpared);
            if (!effect)
                continue;
            effect->flags |= AcidEffect::kActive;
            for (AcidEmitter* e = effect->emitterHead; e; e = e->next)
                if (e->data && e->data->startFlag)
                    e->flags |= AcidEmitter::kFlagActive;
        }
    }
}

void AcidEffectManager::RespawnPlacements()
{
    for (AcidPlacement* p : std::vector<AcidPlacement*>(placements_)) {
        if (p->instances > 0)
            p->pending = true;
        // Unlike ActivatePlacements, this tests no visibility and includes kind 2600 and
        // placements with instances. Effects out of view that ActivatePlacements handles are
        // dropped at its next run.
        if (!p->live && p->kind != 0)
            CreateForPlacement(*this, *p, AcidEffect::kEvictable);
    }
}

void AcidEffectManager::EnterCinematicMode()
{
    if (cinematic)
        return;
    DestroyAll();
    for (SlotPool* pool : {eEmitterSlotPool(), eAcidEffectSlotPool()})
        if (pool)
            pool->flags = (pool->flags | SlotPool::kFlagMayGrow) & ~4u;
    // Set before the respawn, so that Create already ignores the budget for the placement effects.
    cinematic = true;
    RespawnPlacements();
}

void AcidEffectManager::LeaveCinematicMode()
{
    if (!cinematic)
        return;
    DestroyAll();
    ResetEmitterLights();
    spawnedThisFrame = 0;
    // Cleared before the respawn, so the new effects are held to the budget again.
    cinematic = false;
    RespawnPlacements();
}

void AcidEffectManager::SetViews(const std::vector<bVector3>& cameras, const std::vector<bVector3>& forwards)
{
    cameras_ = cameras;
    forwards_ = forwards;
}

bool AcidEffectManager::IsVisible(const AcidEffect& effect) const
{
    if (effect.flags & AcidEffect::kAlwaysVisible)
        return true;
    const AcidEffectData* d = effect.data;
    // Without data, a far distance or a camera there is nothing to test against, so the effect
    // counts as visible.
    if (!d || d->farDistance <= 0 || cameras_.empty())
        return true;
    const bVector3 at = effect.Position();
    // Just the first two views are tested, and passing one of them is enough.
    for (size_t v = 0; v < cameras_.size() && v < 2; ++v) {
        const bVector3 to = at - cameras_[v];
        const float dist = std::sqrt(to.x * to.x + to.y * to.y + to.z * to.z);
        // A zero cone cosine turns the direction test off, leaving distance alone.
        if (d->coneCosine == 0) {
            if (dist < d->farDistance)
                return true;
            continue;
        }
        // Within the near distance the effect is visible even behind the camera.
        if (dist < d->nearDistance)
            return true;
        if (dist < d->farDistance && v < forwards_.size() && dist > 0) {
            const bVector3& f = forwards_[v];
            // The cosine of the angle off the view direction, given a forward vector of unit
            // length. With a cone cosine of 0.5, an effect 50 ahead and 50 to the side gives about
            // 0.71 and is visible. The dist > 0 test above prevents a division by zero.
            const float dot = (to.x * f.x + to.y * f.y + to.z * f.z) / dist;
            if (dot > d->coneCosine)
                return true;
        }
    }
    return false;
}

void AcidEffectManager::SetInstancedMesh(uint32_t hash, TemplateInstancedMesh* mesh)
{
    for (auto& entry : meshes_)
        if (entry.first == hash) {
            // A null mesh keeps its entry: Update skips it, FindInstancedMesh returns null as for
            // an unknown hash, and InstancedMeshCount still counts it.
            entry.second = mesh;
            return;
        }
    meshes_.emplace_back(hash, mesh);
}

TemplateInstancedMesh* AcidEffectManager::FindInstancedMesh(uint32_t hash) const
{
    for (const auto& entry : meshes_)
        if (entry.first == hash)
            return entry.second;
    return nullptr;
}

void AcidEffectManager::ResetForTests()
{
    // Comes first because the destroy callbacks still need the placements and pairs, and because
    // unlinking lowers effectCount, which is zeroed below.
    DestroyAll();
    for (int kind = 0; kind < kParticleRenderKinds; ++kind)
        while (UsedClouds(kind))
            ReleaseCloud(UsedClouds(kind));
    fields_.clear();
    lights_.clear();
    placements_.clear();
    visibility_ = nullptr;
    cameras_.clear();
    forwards_.clear();
    meshes_.clear();
    pairs_.clear();
    requests_.clear();
    timingDisplay = false;
    timingFrameSeconds = 0.0f;
    particlesEnabled = true;
    cinematic = false;
    videoOption12 = 1;
    videoOption23 = 0;
    videoOption26 = 2;
    overBudgetWarning = emitterShortage = false;
    spawnedThisFrame = totalEmitters = effectCount = liveParticles = 0;
    tick = 0;
}
