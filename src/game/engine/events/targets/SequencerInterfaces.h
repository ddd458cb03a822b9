#pragma once
// What events reach of the event sequencer: engines found by handle, their systems, stimuli,
// inputs and resets, and the context interface through which a stimulus carries its creation
// context.
#include "game/engine/Seam.h"

#include <cstdint>

namespace EventSys {
struct DynamicData;
}

namespace EventSequencer {

class IContext {
public:
    virtual ~IContext() = default;
    // Copies the creation context out; true on success.
    virtual bool GetDynamicData(EventSys::DynamicData* out) const = 0;
};

class ISystem {
public:
    virtual ~ISystem() = default;
    virtual void Stimulus(uint32_t tag, const IContext* context) = 0;
    virtual void Input(uint32_t stimulus, float time, uint32_t filter, int kind) = 0;
    virtual float GetRate() const = 0;
    virtual void Reset(float time, float rate) = 0;
};

class IEngine {
public:
    virtual ~IEngine() = default;
    virtual uint32_t GetHandle() const = 0;
    // Stimulates every system.
    virtual void Stimulus(uint32_t tag, const IContext* context) = 0;
    virtual ISystem* FindSystem(uint32_t key) = 0;
    // Input to every system.
    virtual void Input(uint32_t stimulus, float time, uint32_t filter, int kind) = 0;
    virtual void Reset(float time) = 0;
};

// The engines by handle: the sequencer installs its directory (Seam<IEngineDirectory>) when it
// starts; before that no engine is found.
class IEngineDirectory {
public:
    static constexpr const char* kSubsystem = "event sequencer";
    virtual ~IEngineDirectory() = default;
    virtual IEngine* FindEngine(uint32_t handle) { (void)handle; return nullptr; }
};

// The engine with that handle, or null (also for handle 0 and before the sequencer starts).
inline IEngine* FindEngine(uint32_t handle)
{
    return handle != 0 ? Seam<IEngineDirectory>::Get().FindEngine(handle) : nullptr;
}

} // namespace EventSequencer
