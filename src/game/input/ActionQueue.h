#pragma once
// Action queues: every consumer of player input owns one, bound to an input port (one device of
// the input port table) and a controller configuration (a collection of the attribute class
// "controller"). Each frame the input step turns the device's control values into queued actions
// through the queue's mapping; the owner drains the queue (while not IsEmpty: PeekAction, act,
// PopAction). Every queued action is written to the input journal while one is captured.
#include "game/input/ActionID.h"

#include <cstdint>

class ControlMapping;
namespace Attrib {
class Collection;
}

struct QueuedAction {
    ActionID action = NULL_ACTION;
    int32_t port = -1;  // the port of the device that produced it
    float value = 0.0f; // 0..1 for device actions, 0.0 for the presence actions
};

class ActionQueue {
public:
    static constexpr int kCapacity = 50;
    static constexpr int kMaxQueues = 32;

    // No port, no configuration, name "Unnamed".
    explicit ActionQueue(bool watchesPresence = false);
    ActionQueue(int port, uint32_t configKey, const char* name, bool watchesPresence);
    ~ActionQueue();
    ActionQueue(const ActionQueue&) = delete;
    ActionQueue& operator=(const ActionQueue&) = delete;

    bool IsEnabled() const { return mEnabled > 0; }
    bool IsDeviceActive() const { return mPort >= 0 && mPresent; }
    bool IsEmpty() const { return mCount == 0; }
    // The oldest action, or null when empty.
    const QueuedAction* PeekAction() const;
    void PopAction();
    // Empties the queue and sets every mapping value to "not yet read", so the next update treats
    // every value as new.
    void Flush();
    void SetEnabled(bool on);
    // Stores the port and configuration and builds a new mapping when the port holds a device.
    void SetPortAndConfig(int port, const Attrib::Collection* configuration);
    void SetPort(int port);
    // The configuration collection `key` of the class "controller" (unbound when there is none).
    void SetConfig(uint32_t key, const char* name);
    // Queues an action of this queue's port (false for another port's): it is journaled, the
    // presence actions flush the queue first, and a full queue drops its oldest action.
    bool QueueAction(const QueuedAction& action, bool diagnostic = false);
    // This frame's mapping values, and the actions they emit.
    void Update();

    uint32_t Handle() const { return mHandle; }
    // 1 up, unique among live queues; 0 for a queue that found no room in the registries.
    int Id() const { return mId; }
    // Built while 32 queues were live: it has no id, is never listed, never updated, never gets a
    // mapping and refuses every action.
    bool IsRefused() const { return mRefused; }
    int Port() const { return mPort; }
    int Count() const { return mCount; }
    const char* Name() const { return mName; }
    bool IsPresent() const { return mPresent; }
    bool WatchesPresence() const { return mWatchesPresence; }
    const Attrib::Collection* Config() const { return mConfig; }
    const ControlMapping* Mapping() const { return mMapping; }
    int32_t LastActionTime() const { return mLastActionTime; }
    int32_t ActivationTime() const { return mActivationTime; }
    void SetPresent(bool present) { mPresent = present; }
    // Whether the simulation's input block switches this queue off and on again. Only queues that
    // feed the driving (the human driver's input) ask for it; the front end's screens, a pause menu
    // and the debug tools keep their input while the simulation blocks the player's. Off at
    // construction.
    bool AllowsAutomaticSwitching() const { return mAutomaticSwitching; }
    void SetAutomaticSwitching(bool allowed) { mAutomaticSwitching = allowed; }

    // The live queues in construction order (a queue built when 32 were live is not listed).
    static int LiveCount();
    static ActionQueue* At(int i);
    static ActionQueue* FindById(int id);
    static ActionQueue* FindByHandle(uint32_t handle);

    // Actions queued since the start, over every queue, and a running hash of them (queue id,
    // action and value bits), so two runs can be compared.
    static uint32_t QueuedTotal();
    static uint32_t QueuedDigest();
    static void ResetQueuedTotals();

private:
    void Register();
    void RefreshActivation();
    void Push(const QueuedAction& action);
    void Bind(const Attrib::Collection* configuration);

    uint32_t mHandle = 0;
    int mCount = 0;
    int mWrite = -1;
    int mRead = 0;
    QueuedAction mSlots[kCapacity];
    int mPort = -1;
    int mEnabled = 1;
    ControlMapping* mMapping = nullptr;
    const Attrib::Collection* mConfig = nullptr;
    const char* mName = "Unnamed";
    int mId = 0;
    bool mPresent = false;
    bool mWatchesPresence = false;
    bool mRefused = false;
    bool mAutomaticSwitching = false;
    int32_t mLastActionTime = 0;
    int32_t mActivationTime = 0;
};

// Blocks or unblocks player input over the action-queue list: blocking disables every enabled queue
// that allows automatic switching, unblocking enables every such disabled one (each change flushes
// the queue); the other queues are left as they are. The simulation's input block calls it when its
// flag changes.
void SetActionQueuesBlocked(bool blocked);

// The clock the queues stamp their actions with: the game's 1/4000 s total.
int32_t InputClock();
