#pragma once
// The spectators along the track: one animated crowd held by the static CrowdSystem record, and
// CrowdAnimActivity, the simulation activity whose task (phase 17, every frame) advances the
// crowd's animation while the record is loaded (state 2) and not frozen. Nothing in the game
// loads the crowd, so the record stays in state 0 and the task only answers true; a loader fills
// the record through Load (tests do) and Unload undoes it.
#include "game/engine/sim/SimActivity.h"

#include <cstdint>

// The playing crowd animation as the animation player runs it (a stand-in: the player's own
// instance is not built here).
class ICrowdAnimation {
public:
    virtual ~ICrowdAnimation() = default;
    // The animation scene's per-tick update.
    virtual void Update(float dt) = 0;
    // Stops the animation and removes its entry (the handle) from the animation player; frees the
    // shared buffers and the instanced meshes.
    virtual void Stop(int32_t animationHandle) = 0;
};

struct CrowdSystem {
    static constexpr int32_t kNotLoaded = 0;
    static constexpr int32_t kRunning = 2;

    int32_t state = kNotLoaded;
    int32_t animationHandle = 0;
    ICrowdAnimation* controller = nullptr;
    // The update scope: entered with a label and left around each update (counted here).
    struct UpdateScope {
        const char* label = nullptr;
        int entered = 0;
    }* updateScope = nullptr;
    // The character data block and the buffer it owns.
    struct CharacterData {
        uint8_t* buffer = nullptr;
    }* characterData = nullptr;
    uint8_t loaded = 0;
    uint8_t frozen = 0;

    static CrowdSystem& Get();
    // The cinematic camera's freeze channel (start, end and reset).
    static void Freeze();
    static void Unfreeze();
    // Releases whatever is loaded (every step guarded) and sets state 0; the region unload's entry
    // clears the loaded flag first.
    static void Unload();
    static void UnloadForRegion();
    // What a crowd loader does: the handle, the controller (kept by the caller), an update scope and
    // a character data block of `characterBytes` bytes; then state 2.
    static void Load(int32_t animationHandle, ICrowdAnimation* controller, uint32_t characterBytes);
};

class CrowdAnimActivity final : public Sim::Activity {
public:
    static constexpr const char* kClassName = "CrowdAnimActivity";
    static constexpr int32_t kTaskPhase = 17;

    // The factory's creator: null when the storage cannot be had.
    static Sim::IActivity* Create(Sim::Param param);
    static void* operator new(std::size_t size) noexcept;
    static void operator delete(void* block, std::size_t size);

    CrowdAnimActivity();
    ~CrowdAnimActivity() override;
    // False for a task that is not this activity's; true otherwise.
    bool OnTask(int32_t task, float dt) override;
    int32_t TaskHandle() const { return mTask; }

private:
    int32_t mTask = 0;
};
