#pragma once
// The avoidance manager, the simulation activity that rebuilds every avoidance record's neighbour
// list (the records are in game/ai/public/AIAvoidable.h), and the vehicle queries over them.
#include "game/ai/public/AIAvoidable.h"
#include "game/engine/sim/SimActivity.h"

#include <cstdint>
#include <functional>

class IVehicle;

// The simulation activity that refreshes the neighbour lists (made by the activity factory under
// its class name). Its task runs in phase 10 on every fourth tick and is told the time since its
// last run.
class AIAvoidableManager final : public Sim::Activity {
public:
    static constexpr const char* kClassName = "AIAvoidableManager";
    static constexpr int32_t kTaskPhase = 10;
    static constexpr float kTaskRate = 0.25f;
    enum class Axis { kNone, kX, kZ };

    AIAvoidableManager();
    ~AIAvoidableManager() override;
    bool OnTask(int32_t task, float dt) override;
    int32_t TaskHandle() const { return fTask; }

    // Refreshes every record's sweep record and neighbour list; nothing (the lists are kept) while
    // an online game is active.
    static void UpdateAvoidance(float dt);
    // The axis the last update swept (kNone before any update, or when it did nothing).
    static Axis LastSweptAxis();
    // Updates that ran (online games excluded) since the program started, for the run's report.
    static uint64_t UpdateCount();

private:
    // Walks the axis's list from each min endpoint to its record's max endpoint and makes the
    // records met there neighbours when their intervals on the other axis overlap too.
    static void Sweep(int axis);

    int32_t fTask = 0;
};

// The first of the vehicle's avoidance neighbours that is another vehicle, that `accept` approves
// (when given) and whose collision box, grown by `margin` on every side, overlaps the vehicle's
// own; null when none does (or the vehicle has no AI record).
IVehicle* FindOverlappingVehicle(IVehicle* vehicle, float margin,
                                 const std::function<bool(IVehicle*)>& accept = nullptr);
