#pragma once
// A state manager: one of the nine global owners of sound states (main, player car, AI cars,
// traffic, moments, collisions, drive-bys, sirens, helicopters). It creates its states from the
// registered state classes of its slot, runs them each frame while active and hands free states
// to owners. The factories choose a class by the registration rules: the most derived class of
// the requested key wins, else the first class of the slot; the AI car manager (slot 2) borrows
// the player car's object and controller classes where it has none of its own.
#include "game/audio/AudioMemory.h"

#include <cstdint>
#include <string>

class CSTATE_Base;
class SndBase;

class CSTATEMGR_Base : public AudioMemBase {
public:
    CSTATEMGR_Base() = default;
    ~CSTATEMGR_Base() override;

    virtual void Init(int newSlot) { slot = newSlot; }
    // Creates the manager's states and sets active; the base creates none.
    virtual void Start(int gameMode);
    // The first state in list order that is not attached, or null.
    virtual CSTATE_Base* GetFreeState(void* owner);
    virtual void Update(float dt);
    virtual void ProcessStates();
    // Inactive; every state detached and deleted.
    virtual void Reset();
    // True when no queued asset request names an object of one of this manager's states.
    virtual bool IsAssetQueueIdle();
    virtual void OnStateAttached(CSTATE_Base* state) { (void)state; }
    virtual void OnStateDetached(CSTATE_Base* state) { (void)state; }

    // The new state (appended, stateIndex = the previous count), or null when no class is
    // registered for the slot or it cannot be allocated.
    CSTATE_Base* CreateState(int key);
    // The new child with its id written (not bound or linked), or null.
    SndBase* CreateObject(int stateIndex, int typeIndex);
    SndBase* CreateController(int stateIndex, int typeIndex);
    CSTATE_Base* GetState(int stateIndex) const;
    CSTATE_Base* FindStateByOwner(const void* owner) const;
    // Clears the mixIO pointers of every state's children.
    void DropMixIO();

    float elapsed = 0.0f;
    float frameTime = 0.0f;
    int slot = 0;
    CSTATE_Base* states = nullptr;
    int stateCount = 0;
    uint8_t active = 0;
};

// The main manager: one main state, attached without owner from Start to Reset.
class CSTATEMGR_Main : public CSTATEMGR_Base {
public:
    static constexpr uint32_t kObjectMask = 0x1E9F;
    static constexpr uint32_t kControllerMask = 0x393;
    // CreateState(0); Init(0x1E9F); AddControllers(0x393); active; Attach(null). The game mode
    // is not used.
    void Start(int gameMode) override;
};

// A manager whose Start builds `count` states of key 0 with one object mask (the player car: one
// state of 0x3E7F; traffic: six states of 0xD). Managers without a sound of their own yet start
// with no states.
class CSTATEMGR_Plain : public CSTATEMGR_Base {
public:
    CSTATEMGR_Plain(int count, uint32_t mask) : mStartCount(count), mStartMask(mask) {}
    void Start(int gameMode) override;

private:
    int mStartCount;
    uint32_t mStartMask;
};

namespace SoundObjectModel {
// The state managers in the sound globals' table (null for an empty slot or outside 0..8).
CSTATEMGR_Base* Manager(int slot);
// The lookups behind QvXSound::FindObjectById / FindNodeById: null unless the slot is filled and
// the state exists; objects for kind 2, controllers for kind 3 or 4 (FindNode only).
SndBase* FindObjectById(uint32_t id);
SndBase* FindNodeById(uint32_t id);
// Clears every object's and controller's mixIO pointer in all nine managers: called when the
// dynamic mixer's network is released, so no object touches a freed block.
void DropAllMixIO();
// One line for the program's run report: the managers present, active, their states (attached)
// and the children of all states, e.g. "sound graph: 9 of 9 managers, 3 active, 8 state(s) (1
// attached), 30 object(s), 13 controller(s)".
std::string Describe();
} // namespace SoundObjectModel
