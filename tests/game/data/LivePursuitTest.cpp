/*
 * Drives the pursuit values 9000 to 9017 and the pursuit HUD command against a scripted player
 * vehicle and pursuit. The tests change plain fields on those objects and then read back through
 * the manager, so each expectation covers the whole way from id to live object. The fixture puts
 * the player into the world and links its pursuit; a test breaks a link to reach the failure
 * paths. A failed read is checked for leaving the caller's variable as it was. The HUD command is
 * checked in two stages, since Setup and Execute fill different fields.
 */
#include "DalTestSupport.h"
#include "game/data/commands/DALPursuit.h"
#include "game/data/commands/DALRacerScripted.h"
#include "game/data/commands/PursuitCommands.h"

namespace {

class LivePursuitTest : public DalWorld {
protected:
    void SetUp() override
    {
        DalWorld::SetUp();
        player.pursuit = &pursuit;
        world.players = {&player};
    }
    void TearDown() override
    {
        DalWorld::TearDown();
    }
    float Float(int32_t id)
    {
        // None of the expected values is -99, so a read that reports success without writing still
        // fails the comparison.
        float value = -99.0f;
        EXPECT_TRUE(Manager().GetFloat(id, &value)) << id;
        return value;
    }
    int32_t Int(int32_t id)
    {
        int32_t value = -99;
        EXPECT_TRUE(Manager().GetInt(id, &value)) << id;
        return value;
    }

    DALScriptedVehicle player;
    DALScriptedPursuit pursuit;
    DalScriptedLiveWorld& world = seams;
};

} // namespace

TEST_F(LivePursuitTest, MeterSplitsIntoBustAndEvadeSides)
{
    struct LiveMeterCase {
        float meter;
        float bust;
        float evade;
    };
    for (const LiveMeterCase& c : {LiveMeterCase{-0.4f, 0.0f, 0.4f}, LiveMeterCase{0.7f, 0.7f, 0.0f},
                                   LiveMeterCase{0.0f, 0.0f, 0.0f}}) {
        pursuit.meter = c.meter;
        EXPECT_EQ(Float(9003), c.bust) << c.meter;
        EXPECT_EQ(Float(9004), c.evade) << c.meter;
        EXPECT_EQ(Float(9002), c.bust) << c.meter;   // factor 1.0 without race status
    }
    DALScriptedRaceStatus status;
    status.meterFactor = 2.0f;
    // With a race status in place 9002 becomes the bust side times its factor: 0.25 * 2.0 = 0.5.
    world.status = &status;
    pursuit.meter = 0.25f;
    EXPECT_EQ(Float(9002), 0.5f);
}

TEST_F(LivePursuitTest, EveryPursuitValueFailsWithoutAPursuit)
{
    player.pursuit = nullptr;
    for (int32_t id = 9000; id <= 9008; ++id) {
        float value = 3.0f;
        EXPECT_FALSE(Manager().GetFloat(id, &value)) << id;
        EXPECT_EQ(value, 3.0f);
    }
    for (int32_t id = 9011; id <= 9017; ++id) {
        int32_t value = 3;
        EXPECT_FALSE(Manager().GetInt(id, &value)) << id;
    }
    EXPECT_EQ(Int(9009), 0);   // always answers
    int32_t held = 3;
    EXPECT_FALSE(Manager().GetInt(9010, &held));
    // A busted player racer without a pursuit still shows as held.
    DALScriptedRaceStatus status;
    DALScriptedRacer racer;
    racer.simable = &player;
    // 0x8A and the later 0x0A differ just in bit 0x80, so that bit decides whether 9010 reads 1
    // here.
    racer.flags = 0x8A;
    status.racers = {&racer};
    world.status = &status;
    EXPECT_EQ(Int(9010), 1);
    racer.flags = 0x0A;
    EXPECT_EQ(Int(9010), 0);
    // The AI link missing counts as no pursuit.
    player.pursuit = &pursuit;
    player.interfaces &= ~DALLiveVehicle::kIVehicleAI;
    float value = 3.0f;
    EXPECT_FALSE(Manager().GetFloat(9000, &value));
}

TEST_F(LivePursuitTest, NearestPoliceCarWithinRadarRange)
{
    DALScriptedVehicle near, far, disabled, excluded;
    // 150 away reads 0.5, which fits a range of 300; the car at 301 falls just outside it.
    player.position[0] = 100.0f;
    near.position[0] = 250.0f;       // 150 away
    far.position[0] = 401.0f;        // 301 away: out of range
    disabled.position[0] = 110.0f;
    disabled.disabled = true;
    excluded.position[0] = 101.0f;
    pursuit.excluded = &excluded;
    // Two of these cars are nearer than the 150 of the valid one, so counting either would change
    // the result, not merely add a candidate.
    pursuit.pursuers = {&far, &disabled, &excluded};
    float value = 7.0f;
    EXPECT_FALSE(Manager().GetFloat(9007, &value));
    EXPECT_EQ(value, 7.0f);
    pursuit.pursuers.push_back(&near);
    EXPECT_FLOAT_EQ(Float(9007), 0.5f);
    near.active = false;
    EXPECT_FALSE(Manager().GetFloat(9007, &value));
}

TEST_F(LivePursuitTest, CountersCooldownAndCost)
{
    for (int n = 1; n <= 6; ++n)
        pursuit.counters[n] = 10 * n;
    // The cooldown length is the attribute less 7: 27 gives 20 here, and 17 gives 10 in the HUD
    // test.
    pursuit.cooldownAttribute = 27.0f;
    pursuit.cooldownTimer = 5.0f;
    // Too large for a signed 32-bit integer, so a signed step on the way would turn the cost
    // negative.
    pursuit.cost = 4000000000u;
    // 10.0 still counts and 10.5 does not, so the limit itself belongs to the accepted side.
    pursuit.lostSight = 10.0f;
    EXPECT_EQ(Float(9005), 20.0f);
    EXPECT_EQ(Float(9006), 5.0f);
    EXPECT_EQ(Float(9008), 4000000000.0f);
    EXPECT_EQ(Int(9012), 1);
    pursuit.lostSight = 10.5f;
    EXPECT_EQ(Int(9012), 0);
    for (int32_t id = 9013; id <= 9017; ++id)
        EXPECT_EQ(Int(id), 10 * (id - 9012)) << id;
    // activeByte alone leaves 9009 at 0; it turns to 1 once secondByte is set too.
    pursuit.activeByte = true;
    EXPECT_EQ(Int(9009), 0);
    pursuit.secondByte = true;
    EXPECT_EQ(Int(9009), 1);
}

TEST_F(LivePursuitTest, HudCommandCopiesThePursuit)
{
    for (int n = 1; n <= 6; ++n)
        pursuit.counters[n] = n;
    pursuit.meter = -1.0f;
    pursuit.held = true;
    pursuit.cost = 1500;
    pursuit.float2 = 0.25f;
    pursuit.cooldownAttribute = 17.0f;
    pursuit.cooldownTimer = 2.5f;
    player.aiPursuitState = true;
    DALRacerCommands::PursuitCmd command;
    command.Setup(&player, 1);
    EXPECT_EQ(command.counter1, 1);
    EXPECT_EQ(command.counter2, 2);
    EXPECT_EQ(command.held, 1);
    EXPECT_EQ(command.costToState, 1500.0f);
    // Setup has not touched the meter yet; its split into sides comes with Execute.
    EXPECT_EQ(command.meterEvade, 0.0f);
    command.Execute();
    EXPECT_EQ(command.meterBust, 0.0f);
    EXPECT_EQ(command.meterEvade, 1.0f);
    EXPECT_EQ(command.meterScaled, 0.0f);
    EXPECT_EQ(command.inPursuit, 1);
    EXPECT_EQ(command.lostSight, 1);
    EXPECT_EQ(command.pursuitFloat2, 0.25f);
    EXPECT_EQ(command.cooldownLength, 10.0f);
    EXPECT_EQ(command.cooldownTimer, 2.5f);
    EXPECT_EQ(command.counter3, 3);
    // The last two fields do not follow the slot order: counter4 takes slot 6 and counter5 takes
    // slot 4.
    EXPECT_EQ(command.counter4, 6);
    EXPECT_EQ(command.counter5, 4);
    EXPECT_EQ(command.reserved, 0);
    // The meter is the part of the cooldown still left: 1 - 2.5 / 10 = 0.75.
    EXPECT_FLOAT_EQ(command.CooldownMeter(), 0.75f);
    // Without a pursuit the fields stay.
    player.pursuit = nullptr;
    pursuit.counters[1] = 99;
    command.Execute();
    EXPECT_EQ(command.counter1, 1);
}
