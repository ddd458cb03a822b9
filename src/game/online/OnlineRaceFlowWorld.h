#pragma once
// What the online race flow runs against once per frame: the simulation and online clocks, the
// online game (its shutdown on a race time-out, the monitor's notice), the round-loaded notice to
// the peers, the race port and the data layer's event-running value. The flow places no cars: the
// car queries (ground, cars, camera and displacement notices, replay files) answer that there is
// nothing, and the car-state layer keeps its own world for them.
#include "game/render/cars/OnlineCarPorts.h"

class OnlineRaceFlowWorld final : public IOnlineCarWorld {
public:
    float SimTime() const override;
    float SimTimeScale() const override;
    bool SimRunning() const override;
    float OnlineClockSeconds() const override;
    float OnlineSessionSeconds() const override;

    bool GroundHeightNear(const float position[3], float& height) const override;
    bool LocalCarPosition(float out[3]) const override;

    void PostCameraCut(uint32_t worldId) override { (void)worldId; }
    // An empty typed message of that name to the race-flow port.
    void PostRaceMessage(const char* type) override;
    void NotifyDisplacement(uint32_t worldId, const float offset[3]) override { (void)worldId, (void)offset; }

    bool HasActiveGame() const override;
    void ShutdownGame() override;
    void NotifyMonitor(int value) override;
    // SendRoundLoaded.
    void QueueRoundLoaded() override;
    // The room's round has loaded (its round-loading byte is clear).
    bool RoundLoaded() const override;
    bool EventRunning() const override;

    int OnlinePlayerCount() const override { return 0; }
    ExtrapolatedCar* OnlinePlayerCar(int index) override { (void)index; return nullptr; }
    void RegisterOpponent(int index) override { (void)index; }

    IReplayFile* OpenFile(const char* name, bool forWriting) override
    {
        (void)name, (void)forWriting;
        return nullptr;
    }
    void CloseFile(IReplayFile* file) override { (void)file; }
};

// Builds OLMSG_RoundLoaded and queues it for the peers.
void SendRoundLoaded();
// The online race flow's step of this frame.
void UpdateOnlineRaceFlow();
