#pragma once
// The channel handlers through which a playing take reaches the game, and the manager that keeps
// them in a list and calls each operation on every handler in list order.
#include <cstdint>

class ICETake;

class ICEChannelHandler {
public:
    virtual ~ICEChannelHandler() = default;
    // A cinematic mover was attached to the system, or destroyed.
    virtual void Reset() {}
    // A take has just been selected and put at time 0.
    virtual void OnTakeStart() {}
    virtual void Notify() {}
    // The mover restarts its segment tracking (a sub-take boundary).
    virtual void OnTakeRestart() {}
    virtual void OnStop() {}
    virtual void UpdateSim(ICETake* take, float dt) { (void)take, (void)dt; }
    virtual void UpdateCamera(ICETake* take, float dt) { (void)take, (void)dt; }

    ICEChannelHandler* next = nullptr;
    ICEChannelHandler* prev = nullptr;
};

// The channels whose work the take player and the camera mover do themselves.
class ICEChannelMain final : public ICEChannelHandler {};
class ICEChannelAssembly final : public ICEChannelHandler {};
class ICEChannelSim final : public ICEChannelHandler {};
class ICEChannelShake final : public ICEChannelHandler {};

class ICEChannelManager {
public:
    ICEChannelManager() = default;
    // Deletes every handler still in the list.
    virtual ~ICEChannelManager();
    ICEChannelManager(const ICEChannelManager&) = delete;
    ICEChannelManager& operator=(const ICEChannelManager&) = delete;

    // Appends at the tail (null ignored); the manager owns the handler from then on.
    void Add(ICEChannelHandler* handler);
    void ResetAll();
    void TakeStartAll();
    void TakeRestartAll();
    void StopAll();
    void UpdateSimAll(ICETake* take, float dt);
    void UpdateCameraAll(ICETake* take, float dt);

    int Count() const { return mCount; }
    ICEChannelHandler* Head() const { return mHead; }

private:
    ICEChannelHandler* mHead = nullptr;
    ICEChannelHandler* mTail = nullptr;
    int mCount = 0;
};
