#pragma once
// What the online race flow and the online cars run against: the simulation and online clocks, the
// world's ground probe, the local player's car, the camera and race ports, the online game (its
// shutdown on a race time-out, the monitor's notice), the round-loaded notice to the peers, the
// data layer's event-running value, and the active game's players with their racers' cars. The
// replay files are not kept (nothing switches an online replay on).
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

    // MJumpCut to "CameraMessagePort", delivered at once.
    void PostCameraCut(uint32_t worldId) override;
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

    // The active game's player records in list order; a record's car is its racer's online car.
    int OnlinePlayerCount() const override;
    ExtrapolatedCar* OnlinePlayerCar(int index) override;
    // The record's racer joins the world as a remote racer when no racer has its id.
    void RegisterOpponent(int index) override;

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
