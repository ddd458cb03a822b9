#pragma once
// A particle effect: a list of emitters made from one effect data, with its world matrix, owner
// callback and flags. Effects live in "AcidEffectSlotPool" slots; the manager keeps the live ones.
#include "game/core/math/bVector.h"

#include <cstdint>

struct AcidEffectData;
class AcidEmitter;
class AcidEffect;

using AcidEffectDestroyCallback = void (*)(void* user, AcidEffect* effect);

class AcidEffect {
public:
    enum : uint32_t {
        kActive = 0x1,
        kKeep = 0x2,              // kept while it has no emitters
        kEmittersBuilt = 0x8,
        kAlways = 0x10,
        kProtected = 0x40000,     // may evict others, never evicted
        kKillRequest = 0x80000,
        kSpared = 0x4000000,      // spared by the first eviction walk
        kEvictable = 0x8000000,   // placement effects and other automatic effects
        kAlwaysVisible = 0x20000,
    };

    AcidEffect* next = nullptr; // the manager's active list
    AcidEffect* prev = nullptr;
    bool linked = false;
    // The world's effects: their emitters take their seeds from the world effects' own random
    // sequence, so that playing them never moves the sequence the simulation draws from. Kept
    // apart from the flags, whose every bit a caller may pass for its own purposes.
    bool ownSeeds = false;
    AcidEmitter* emitterHead = nullptr;
    AcidEmitter* emitterTail = nullptr;
    uint32_t flags = 0;
    uint16_t emitterCount = 0;
    float matrix[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    void* user = nullptr;
    float distance = 20.0f;
    float scale = 1.0f; // the intensity
    AcidEffectDestroyCallback destroyCallback = nullptr;
    bVector3 previousPosition{};
    int group = 0;
    uint32_t birthTick = 0;
    const AcidEffectData* data = nullptr;
    uint32_t word = 0;
    float cullValue = 0;

    AcidEffect(const AcidEffectData* effectData, uint32_t effectFlags, bool worldSeeds = false);
    // Clears the particles, leaves the manager's list, calls the destroy callback, frees emitters.
    ~AcidEffect();
    AcidEffect(const AcidEffect&) = delete;
    AcidEffect& operator=(const AcidEffect&) = delete;

    bool CreateEmitters();
    void Update(float dt);
    void Start();
    void Stop();
    void SetVelocity(const bVector3& v);
    void SetTint(const bVector4& colour);
    bool MarkFinishing(bool force);
    // Detaches every emitter from its cloud (the clouds keep their particles until they expire).
    void ClearParticles();
    void SetPosition(const bVector3& p); // the matrix translation
    bVector3 Position() const { return {matrix[12], matrix[13], matrix[14]}; }
};
