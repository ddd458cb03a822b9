#pragma once
// The game state: the root activity of a running simulation. "QuickGame" (quick races, free roaming,
// races started without the front end) and "CareerGame" (the career) behave the same.
//
// It brings a race up in ten start steps, at most one a tick, holding the loading screen up until
// they are done; then it tells the simulation each tick whether it runs (3) or pauses (4). It
// supplies the time scale (the speed-breaker slow motion), decides whether player input is blocked,
// and tells the vehicle factory which vehicles it may take back.
#include "game/core/math/bVector.h"
#include "game/engine/Seam.h"
#include "game/engine/services/ComponentRegistries.h"
#include "game/engine/services/LoadingMonitor.h"
#include "game/engine/sim/SimSystem.h"

#include <cstdint>
#include <string>

// The live game state, as the rest of the game reaches it.
class IGameState : public UCOM::IUnknown {
public:
    static const char* InterfaceId() { return "IGameState"; }
    explicit IGameState(UCOM::Object* owner) : UCOM::IUnknown(owner, UCOM::IdOf<IGameState>()) {}
    virtual bool IsSlowMotionActive() const = 0;
    virtual void ResetSlowMotion() = 0;
    // The live game state's interface, or null.
    static IGameState* Get();

protected:
    static void Set(IGameState* state);
};

// Spawns the race's vehicles at the start (the player car spawning installs itself).
class IPlayerCarSpawner {
public:
    static constexpr const char* kSubsystem = "player car spawning";
    virtual ~IPlayerCarSpawner() = default;
    virtual void SpawnRaceVehicles(const bVector3& position, const bVector3& direction)
    {
        (void)position, (void)direction;
    }
};

class QuickGame : public Sim::Activity,
                  public Sim::ITimeManager,
                  public Sim::IStateManager,
                  public IVehicleCache,
                  public IGameState,
                  public LoadingMonitor::IRequest {
public:
    static constexpr int32_t kStartSteps = 10;
    static constexpr uint32_t kLoadingScreenKey = 0x669FC497;

    QuickGame();
    ~QuickGame() override;

    // Sim::ITaskable: true for its own task; it does no work there.
    bool OnTask(int32_t task, float dt) override;

    // Sim::ITimeManager
    float UpdateTimeScale(float step, float current) override;
    // Sim::IStateManager
    int32_t UpdateState(int32_t current) override;
    bool IsInputBlocked() override;
    // IVehicleCache (its name is the loading request's, below)
    int CanReleaseVehicle(const UCOM::IUnknown* vehicle) override;
    // IGameState
    bool IsSlowMotionActive() const override { return mSlowMotion; }
    void ResetSlowMotion() override;
    // LoadingMonitor::IRequest
    uint32_t IsLoading() override { return mStartStep < kStartSteps ? kLoadingScreenKey : 0; }
    const char* GetName() const override { return "QuickGame"; }

    int32_t StartStep() const { return mStartStep; }
    int32_t TaskHandle() const { return mTask; }
    const bVector3& StartPosition() const { return mStartPosition; }

    // The eleven gameplay activities the fourth start step creates, in order.
    static const char* const kGameplayActivities[11];

private:
    bool ShouldRun() const;
    bool StepReady(int32_t countBefore);
    void StepAction(int32_t countAfter);
    void CreatePlayers();
    void CreateGameplayActivities();

    int32_t mTask = 0;
    bool mSlowMotion = false;
    bVector3 mStartPosition{0.0f, 0.0f, 0.0f};
    bVector3 mStartDirection{0.0f, 0.0f, 0.0f};
    int32_t mStartStep = 0;
    bool mWaitedForStreamer = false;
};

// The career's game state: a QuickGame under another class name.
class CareerGame final : public QuickGame {};

namespace Sim {
// The number of game-state classes registered with the activity factory ("QuickGame",
// "CareerGame"). The simulation's start asks, which also links their registrations into every
// program that can start a simulation.
int32_t GameStateClassCount();
// The waits of the start steps that ended at once because the subsystem that would end them is not
// installed, as "what (why)" phrases joined by "; " ("" when none was skipped), for the run report.
std::string DescribeSkippedStartWaits();
} // namespace Sim
