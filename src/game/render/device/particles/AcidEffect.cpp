/*
 * Runs one particle effect as a linked list of emitters whose memory comes from a shared slot
 * pool. The constructor builds the list from the effect data, Update advances the emitters each
 * frame and removes the finished ones, and the destructor frees the rest. Whenever an emitter is
 * added or freed, the manager's total must change with it. The remaining methods walk the list to
 * pass on a state, velocity or tint.
 */
#include "game/render/device/particles/AcidEffect.h"

#include "game/core/memory/SlotPool.h"
#include "game/render/device/particles/AcidEffectManager.h"
#include "game/render/device/particles/AcidEmitter.h"
#include "game/render/device/particles/ParticleEffect.h"
#include "game/render/device/particles/ParticlePool.h"

#include <cmath>
#include <new>

namespace {

void FreeEmitter(AcidEmitter* emitter)
{
    // The cloud is detached while the emitter is still alive. The destructor is then called by
    // hand because the object was made with placement new, and the slot goes back to the pool.
    emitter->DetachCloud();
    emitter->~AcidEmitter();
    if (SlotPool* pool = eEmitterSlotPool())
        pool->Free(emitter);
}

} // namespace

AcidEffect::AcidEffect(const AcidEffectData* effectData, uint32_t effectFlags, bool worldSeeds)
    : ownSeeds(worldSeeds), flags(effectFlags | kAlways), group(effectData ? effectData->group : 0),
      birthTick(AcidEffectManager::Get().tick), data(effectData)
{
    if (effectData) {
        // A failed build may leave some emitters in the list; they stay there and the destructor
        // frees them. The bit is cleared explicitly because the caller's flags may contain it.
        if (CreateEmitters())
            flags |= kEmittersBuilt;
        else
            flags &= ~kEmittersBuilt;
    }
}

AcidEffect::~AcidEffect()
{
    ClearParticles();
    AcidEffectManager& manager = AcidEffectManager::Get();
    if (linked)
        manager.Unlink(this);
    // The callback runs before the emitters are freed, so it still receives an effect with its
    // list intact.
    if (user && destroyCallback)
        destroyCallback(user, this);
    // The emitters (the effect's own list) go back to their pool.
    AcidEmitter* e = emitterHead;
    while (e) {
        AcidEmitter* next = e->next;
        FreeEmitter(e);
        --manager.totalEmitters;
        e = next;
    }
    emitterHead = emitterTail = nullptr;
    emitterCount = 0;
}

bool AcidEffect::CreateEmitters()
{
    if (!data || data->emitters.empty())
        return false;
    SlotPool* pool = eEmitterSlotPool();
    AcidEffectManager& manager = AcidEffectManager::Get();
    const size_t n = data->emitters.size();
    // Ranges are paired with emitters by index, so they are used only when both lists have the
    // same length.
    const bool ranges = data->intensityRanges.size() == n;
    for (size_t i = 0; i < n; ++i) {
        const EmitterData* emitterData = eGetEmitterData(data->emitters[i]);
        if (!emitterData)
            continue;
        void* slot = pool ? pool->Malloc() : nullptr;
        if (!slot) {
            manager.emitterShortage = true;
            return false;
        }
        AcidEmitter* e = new (slot) AcidEmitter();
        e->Init(emitterData, this);
        if (ranges) {
            auto [lo, hi] = data->intensityRanges[i];
            // An empty or reversed window, such as 5 to 5, becomes 0 to 1.
            if (!(lo < hi))
                lo = 0, hi = 1;
            e->windowMin = lo, e->windowMax = hi;
        } else {
            e->windowMin = 0, e->windowMax = 999999.0f;
        }
        e->prev = emitterTail;
        if (emitterTail)
            emitterTail->next = e;
        else
            emitterHead = e;
        emitterTail = e;
        ++emitterCount;
        // Counted at once so that the destructor's decrement always matches.
        ++manager.totalEmitters;
    }
    word = data->word;
    cullValue = data->cullValue;
    return true;
}

void AcidEffect::Update(float dt)
{
    AcidEffectManager& manager = AcidEffectManager::Get();
    // This return leaves previousPosition unchanged, so the next full update measures the path
    // over the whole pause.
    if (!manager.particlesEnabled || (flags & kAlways) == 0)
        return;
    const bool visible = manager.IsVisible(*this);
    // The path since the last frame, pointing back from the current position.
    EmitterMotion motion;
    motion.position = Position();
    // Going from (0, 0, 0) to (3, 0, 4) gives a length of 5 and a direction of (-0.6, 0, -0.8). An
    // effect that has not moved gets a zero direction instead of a division by zero.
    const bVector3 back = previousPosition - motion.position;
    motion.length = std::sqrt(back.x * back.x + back.y * back.y + back.z * back.z);
    motion.direction = motion.length > 0 ? back * (1.0f / motion.length) : bVector3{0, 0, 0};
    for (AcidEmitter* e = emitterHead; e; e = e->next) {
        // With both options at 0, only budget-exempt emitters advance; the others keep their place
        // in the list.
        if (manager.videoOption12 == 0 && manager.videoOption23 == 0 && !(e->data && e->data->budgetExempt))
            continue;
        e->Update(dt, visible, scale, matrix, motion);
    }
    previousPosition = motion.position;

    const bool all = (flags & kKillRequest) != 0;
    AcidEmitter* e = emitterHead;
    while (e) {
        // The link is read first because FreeEmitter may give the memory away.
        AcidEmitter* next = e->next;
        if (all || e->timer.state == EmitterTimer::kFinished) {
            if (e->prev)
                e->prev->next = e->next;
            else
                emitterHead = e->next;
            if (e->next)
                e->next->prev = e->prev;
            else
                emitterTail = e->prev;
            FreeEmitter(e);
            --emitterCount;
            --manager.totalEmitters;
        }
        e = next;
    }
}

void AcidEffect::Start()
{
    for (AcidEmitter* e = emitterHead; e; e = e->next)
        e->flags |= AcidEmitter::kFlagActive;
    flags |= kActive;
}

void AcidEffect::Stop()
{
    for (AcidEmitter* e = emitterHead; e; e = e->next) {
        e->flags &= ~AcidEmitter::kFlagActive;
        e->DetachCloud();
    }
    flags &= ~kActive;
}

void AcidEffect::SetVelocity(const bVector3& v)
{
    for (AcidEmitter* e = emitterHead; e; e = e->next) {
        e->velocity[0] = v.x, e->velocity[1] = v.y, e->velocity[2] = v.z, e->velocity[3] = 0;
    }
}

void AcidEffect::SetTint(const bVector4& colour)
{
    for (AcidEmitter* e = emitterHead; e; e = e->next) {
        if (!e->data || !e->data->tintable)
            continue;
        // The tint multiplies the data's key colours, not the current ones, so repeated calls do
        // not add up: a key of 0.8 with a tint of 0.5 gives 0.4 each time.
        for (int i = 0; i < 4; ++i)
            for (int c = 0; c < 4; ++c)
                e->colours[i][c] = e->data->keyColours[i][c] * colour[c];
    }
}

bool AcidEffect::MarkFinishing(bool force)
{
    bool any = false;
    for (AcidEmitter* e = emitterHead; e; e = e->next) {
        if (force || (e->data && e->data->finishing)) {
            e->flags |= AcidEmitter::kFlagFinishing;
            any = true;
        }
    }
    // A forced call reports true even when no emitters are left.
    return force || any;
}

void AcidEffect::ClearParticles()
{
    for (AcidEmitter* e = emitterHead; e; e = e->next)
        e->DetachCloud();
}

void AcidEffect::SetPosition(const bVector3& p)
{
    matrix[12] = p.x, matrix[13] = p.y, matrix[14] = p.z;
}
