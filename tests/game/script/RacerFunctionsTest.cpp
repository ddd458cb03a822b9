// Racer lookups, racer record reads and measurements of simulation objects, called from scripts.
#include "GameApiTestSupport.h"

#include <cmath>

namespace {

using namespace gameapitest;

class RacerFunctions : public GameApiTest {
protected:
    // Three racers driving cars a, b and c.
    void SetUp() override
    {
        GameApiTest::SetUp();
        gameplay.race.AddRacers(3);
        Car* cars[] = {&a, &b, &c};
        for (int i = 0; i < 3; ++i)
            gameplay.race.racers[size_t(i)]->simable = &cars[i]->simable;
        SetSimable("a", &a.simable);
        SetSimable("b", &b.simable);
        SetSimable("c", &c.simable);
        SetSimable("outsider", &outsider.simable);
    }
    double Number(const char* expression)
    {
        Run(std::string("result = ") + expression);
        return GlobalNumber(L, "result");
    }
    bool IsNil(const char* expression)
    {
        Run(std::string("result = ") + expression + " == nil");
        lua_getglobal(L, "result");
        const bool nil = lua_toboolean(L, -1) != 0;
        lua_pop(L, 1);
        return nil;
    }
    Car a{{0, 0, 0}}, b{{3, 4, 0}}, c{{0, 0, 10}}, outsider{{1, 1, 1}};
};

TEST_F(RacerFunctions, IndexesCountFromOneAndRoundTripThroughElements)
{
    EXPECT_EQ(Number("Game.GetNumRacers()"), 3.0);
    EXPECT_EQ(Number("Game.GetRacerIndex(b)"), 2.0);
    EXPECT_EQ(Number("Game.GetRacerIndex(outsider)"), -1.0);
    EXPECT_EQ(Number("Game.GetRacerIndex(nil)"), -1.0);
    Run("same = Game.GetRacerIndex(Game.GetRacerElement(Game.GetRacerIndex(c))) == 3");
    lua_getglobal(L, "same");
    EXPECT_TRUE(lua_toboolean(L, -1));
    lua_pop(L, 1);
    for (const char* index : {"0", "4", "-1", "1e10"}) {
        SCOPED_TRACE(index);
        EXPECT_TRUE(IsNil((std::string("Game.GetRacerElement(") + index + ")").c_str()));
        EXPECT_TRUE(IsNil((std::string("Game.GetRacerCharacter(") + index + ")").c_str()));
        EXPECT_EQ(Number((std::string("Game.GetRacerPctComplete(") + index + ")").c_str()), 0.0);
    }
    gameplay.raceExists = false;
    EXPECT_EQ(Number("Game.GetNumRacers()"), 0.0);
    EXPECT_EQ(Number("Game.GetRacerIndex(a)"), -1.0);
    EXPECT_TRUE(IsNil("Game.GetRacerElement(1)"));
}

TEST_F(RacerFunctions, RecordReads)
{
    RecInstance character(0xC4);
    gameplay.race.racers[1]->character = &character;
    gameplay.race.racers[1]->pct = 0.5f;
    gameplay.race.racers[2]->leading = 12.5f;
    EXPECT_EQ(Number("Game.GetRacerPctComplete(2)"), 0.5);
    EXPECT_FALSE(IsNil("Game.GetRacerCharacter(2)"));
    EXPECT_TRUE(IsNil("Game.GetRacerCharacter(1)"));
    EXPECT_EQ(Number("Game.GetLeadingDistance(c, nil)"), 12.5);
    EXPECT_EQ(Number("Game.GetLeadingDistance(outsider, c)"), 0.0);
    Run("Game.DetachCameraFromRacer(b) Game.DetachCameraFromRacer(nil) Game.DetachCameraFromRacer(outsider)");
    EXPECT_EQ(log.lines, (std::vector<std::string>{"racer1.SetCameraDetached(1)"}));
}

TEST_F(RacerFunctions, PlayerElementsAndWrongWayTime)
{
    EXPECT_TRUE(IsNil("Game.GetPlayerElement(0)"));
    EXPECT_EQ(Number("Game.TimePlayerFacingWrongWay()"), 0.0);
    LocalPlayer local;
    SetSimable("mine", &local.car);
    // Wrappers are new userdata each time, so objects are compared through what they answer.
    Run("first = Game.PlayerIsLocal(Game.GetPlayerElement(0)) last = Game.PlayerIsLocal(Game.GetPlayerElement(1))"
        " isLocal = Game.PlayerIsLocal(mine) notLocal = Game.PlayerIsLocal(a)");
    for (const char* name : {"first", "last", "isLocal"}) {
        lua_getglobal(L, name);
        EXPECT_TRUE(lua_toboolean(L, -1)) << name;
        lua_pop(L, 1);
    }
    lua_getglobal(L, "notLocal");
    EXPECT_FALSE(lua_toboolean(L, -1));
    lua_pop(L, 1);
    gameplay.race.racers[0]->simable = &local.car;
    gameplay.race.racers[0]->wrongWay = 2.5f;
    EXPECT_EQ(Number("Game.TimePlayerFacingWrongWay()"), 2.5);
}

TEST_F(RacerFunctions, Measurements)
{
    EXPECT_EQ(Number("Game.SimableDistance2(a, b)"), 5.0);
    EXPECT_EQ(Number("Game.SimableDistance2(a, nil)"), 0.0);
    RecInstance marker(0xD1, {0, 0, 4}, {1, 0, 0});
    SetInstance("marker", &marker);
    EXPECT_EQ(Number("Game.SimableDistance(c, marker)"), 6.0);
    EXPECT_EQ(Number("Game.SimableDistance(c, nil)"), 0.0);
    EXPECT_EQ(Number("Game.SimableAngle(a, marker)"), 1.0);
    a.body.forward = {-1, 0, 0};
    EXPECT_EQ(Number("Game.SimableAngle(a, marker)"), -1.0);
    a.simable.body = nullptr;
    EXPECT_EQ(Number("Game.SimableAngle(a, marker)"), 0.0);
    EXPECT_EQ(Number("Game.GetSimableSpeedKmh(a)"), 0.0);
    b.body.velocity = {10, 0, 0};
    EXPECT_NEAR(Number("Game.GetSimableSpeedKmh(b)"), 36.0, 1e-5);
}

} // namespace
