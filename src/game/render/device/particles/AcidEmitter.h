#pragma once
// An emitter of a particle effect: its emission timer, carried fraction, private seed and the
// cloud it emits into. Emitters live in "EmitterSlotPool" slots and in their effect's list.
#include "game/core/math/bVector.h"

#include <cstdint>

struct EmitterData;
class AcidEffect;
class ParticleCloud;

// Emission timer: 1 start, 2 first delay, 3 emitting, 4 pausing, 5 emitting for ever, 6 finished.
struct EmitterTimer {
    enum : int { kStart = 1, kFirstDelay = 2, kEmitting = 3, kPausing = 4, kForever = 5, kFinished = 6 };
    int state = kStart;
    float left = 0; // seconds left in the state

    // Whether the emitter emits during this frame; *t0 receives the overshoot of a switch.
    bool Advance(float dt, class AcidEmitter& emitter, float* t0);
};

// The path travelled since the last frame: from the current position back to the previous one.
struct EmitterMotion {
    bVector3 position{};
    bVector3 direction{};
    float length = 0;
};

class AcidEmitter {
public:
    enum : uint32_t {
        kFlagFinishing = 0x1,
        kFlagActive = 0x10,
        kFlagOneShot = 0x400000,
        kFlagBurst = 0x1 | 0x400000, // bit 0 or bit 22 selects burst timing
    };

    AcidEmitter* next = nullptr; // the effect's emitter list
    AcidEmitter* prev = nullptr;
    EmitterTimer timer;
    float fraction = 0;
    uint32_t seed = 0;
    uint32_t flags = 0;
    uint16_t emitted = 0;
    float velocity[4] = {};
    float windowMin = 0, windowMax = 1;
    const EmitterData* data = nullptr;
    AcidEffect* owner = nullptr;
    ParticleCloud* cloud = nullptr;
    bVector4 colours[4] = {}; // the key colours after tinting

    void Init(const EmitterData* emitterData, AcidEffect* effect);
    void Update(float dt, bool visible, float intensity, const float matrix[16], const EmitterMotion& motion);
    // Spawns the particles due in time t; returns how many went into clouds.
    int Spawn(float t, float intensity, const float matrix[16], const EmitterMotion& motion);
    // Gives back the current cloud (user count - 1).
    void DetachCloud();
    bool IsActive() const { return (flags & kFlagActive) != 0; }
};
