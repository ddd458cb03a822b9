// The pursuit run's patrol car: placed once, as a script places a cop, when the player's car first
// comes near the corner the demo drives round before the south street; never without a cop
// manager, never before the game roams free.
#include "game/ai/public/IAISystem.h"
#include "game/core/attrib/AttribKey.h"
#include "game/gameplay/public/GameplayInterfaces.h"
#include "game/gameplay/public/IGameplay.h"
#include "game/shell/PursuitRun.h"
#include "tests/game/engine/ScopedSeam.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

// The AI as the run sees it: a player's car where the test puts it, and every cop spawn asked for.
class PatrolRunAI final : public IAISystem {
public:
    struct Spawn {
        uint32_t model, kind;
        bVector3 position, direction;
        uint32_t placement;
        float speed;
    };
    bool HasCopManager() override { return copManager; }
    bool GetPlayerCar(bVector3* position, float* speed) override
    {
        if (!haveCar)
            return false;
        *position = car;
        *speed = 30.0f;
        return true;
    }
    void SpawnCop(uint32_t vehicleKey, uint32_t spawnFlags, const bVector3& position, const bVector3& direction,
                  const bVector3& zero, uint32_t value, bool flag, float number) override
    {
        (void)zero, (void)flag;
        spawns.push_back(Spawn{vehicleKey, spawnFlags, position, direction, value, number});
    }
    bool copManager = true;
    bool haveCar = true;
    bVector3 car{0.0f, -1.0f, 0.0f};
    std::vector<Spawn> spawns;
};

class PatrolRunStatus final : public IGameStatus {
public:
    bool IsRoaming() const override { return roaming; }
    bool roaming = true;
};

class PatrolRunGameplay final : public IGameplay {
public:
    IGameStatus* GameStatus() override { return &status; }
    PatrolRunStatus status;
};

struct PatrolRunFixture {
    PatrolRunAI ai;
    PatrolRunGameplay gameplay;
    ScopedSeam<IAISystem> aiSeam{&ai};
    ScopedSeam<IGameplay> gameplaySeam{&gameplay};
    PatrolRunFixture() { PursuitRun::Request("escape"); }
    ~PatrolRunFixture() { PursuitRun::Reset(); }
};

} // namespace

TEST(PursuitRunPatrol, IsPlacedOnceOnTheSouthStreetFacingEastWhenTheCarNearsTheCorner)
{
    PatrolRunFixture f;
    // Along the drive: the start, the far end of the east street, then inside the trigger's reach.
    const float radius = PursuitRun::kPatrolTriggerRadius;
    const bVector3 far{PursuitRun::kPatrolTriggerX, -1.0f, PursuitRun::kPatrolTriggerZ + 150.0f};
    const bVector3 edge{PursuitRun::kPatrolTriggerX, -1.0f, PursuitRun::kPatrolTriggerZ + radius * 1.01f};
    const bVector3 inside{PursuitRun::kPatrolTriggerX - radius * 0.5f, -1.0f, PursuitRun::kPatrolTriggerZ + radius * 0.5f};
    for (const bVector3& at : {bVector3{0.0f, -1.0f, 0.0f}, far, edge}) {
        f.ai.car = at;
        PursuitRun::Update();
        EXPECT_TRUE(f.ai.spawns.empty()) << at.x << ", " << at.z;
    }
    EXPECT_TRUE(PursuitRun::GetOutcome().roaming);
    EXPECT_FALSE(PursuitRun::GetOutcome().patrolPlaced);
    f.ai.car = inside;
    PursuitRun::Update();
    ASSERT_EQ(f.ai.spawns.size(), 1u);
    const PatrolRunAI::Spawn& s = f.ai.spawns[0];
    EXPECT_EQ(s.model, Attrib::StringToKey("cop_car_med"));
    EXPECT_EQ(s.kind, 16u); // a patrol car
    EXPECT_EQ(s.position.x, PursuitRun::kPatrolAtX);
    EXPECT_EQ(s.position.z, PursuitRun::kPatrolAtZ);
    EXPECT_EQ(s.position.y, inside.y); // at the car's street level
    EXPECT_EQ(s.direction.x, 1.0f);
    EXPECT_EQ(s.direction.z, 0.0f);
    EXPECT_EQ(s.placement, 0u); // placed where it is given
    EXPECT_EQ(s.speed, -1.0f);  // the factory's speed
    EXPECT_TRUE(PursuitRun::GetOutcome().patrolPlaced);
    // Once only, however long the car stays near.
    for (int i = 0; i < 5; ++i)
        PursuitRun::Update();
    EXPECT_EQ(f.ai.spawns.size(), 1u);
}

TEST(PursuitRunPatrol, NeedsTheCopManagerTheCarAndFreeRoaming)
{
    const bVector3 inside{PursuitRun::kPatrolTriggerX, -1.0f, PursuitRun::kPatrolTriggerZ};
    struct PatrolRunCase {
        const char* what;
        bool copManager, haveCar, roaming;
    } cases[] = {
        {"no cop manager", false, true, true},
        {"no player's car", true, false, true},
        {"not roaming yet", true, true, false},
    };
    for (const PatrolRunCase& c : cases) {
        PatrolRunFixture f;
        f.ai.copManager = c.copManager;
        f.ai.haveCar = c.haveCar;
        f.gameplay.status.roaming = c.roaming;
        f.ai.car = inside;
        for (int i = 0; i < 3; ++i)
            PursuitRun::Update();
        EXPECT_TRUE(f.ai.spawns.empty()) << c.what;
        EXPECT_FALSE(PursuitRun::GetOutcome().patrolPlaced) << c.what;
    }
}
