// Knockout collision scoring: the points of a hit, the 5-second repeat rule, which collisions
// score, the lap points that become the player's score, and the flasher that shows them; driven
// through MNotifyCollision on the gameplay port of a race status with eight racers.
#include "game/engine/Seam.h"
#include "game/engine/events/PellianHandler.h"
#include "game/engine/events/PellianSystem.h"
#include "game/frontend/public/IFrontEnd.h"
#include "game/frontend/public/IHud.h"
#include "game/engine/events/targets/WorldEffectTargets.h"
#include "game/gameplay/progress/GStylePoints.h"
#include "game/gameplay/racestatus/GKnockoutTracker.h"
#include "game/gameplay/racestatus/GRaceServices.h"
#include "game/gameplay/racestatus/GRaceStatus.h"
#include "game/gameplay/racestatus/GRacerInfo.h"
#include "game/script/PostOffice.h"
#include "tests/game/engine/events/SimableStandIn.h"
#include "tests/game/gameplay/GActivityTestSupport.h"

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

namespace {

float gKnockoutNow = 0.0f;
float KnockoutNow() { return gKnockoutNow; }

// Each car's signed forward speed and forward unit vector; a car without a vehicle is left out.
struct KnockoutServices : GRaceServices {
    struct Car {
        float speed = 0.0f;
        bVector3 forward{0.0f, 0.0f, 1.0f};
    };
    bool HasVehicle(ISimable* o) override { return cars.count(o) != 0; }
    float GetForwardSpeed(ISimable* o) override { return cars.count(o) ? cars[o].speed : 0.0f; }
    bVector3 GetForwardVector(ISimable* o) override { return cars.count(o) ? cars[o].forward : bVector3{0, 0, 0}; }
    std::map<ISimable*, Car> cars;
};

struct KnockoutFrontEnd : IFrontEnd {
    const char* GetString(uint32_t key) override { return key == GKnockoutTracker::kPointsTextKey ? "POINTS" : nullptr; }
};

struct KnockoutHud final : IGenericMessage {
    explicit KnockoutHud(UCOM::Object* o) : IGenericMessage(o) {}
    bool Show(const char* text, uint32_t style, uint32_t icon, uint32_t mode, uint32_t list, uint32_t priority,
              uint32_t, uint32_t, uint32_t, uint32_t) override
    {
        shown.push_back(text);
        last = {style, icon, mode, list, priority};
        return true;
    }
    void HideLooping(uint32_t, uint32_t) override {}
    std::vector<std::string> shown;
    std::vector<uint32_t> last;
};

struct KnockoutPlayer final : simtest::QuietPlayer {
    explicit KnockoutPlayer(UCOM::Object* o) : simtest::QuietPlayer(o) {}
    ISimable* GetSimable() override { return car; }
    UCOM::Object* GetHud() override { return hud; }
    ISimable* car = nullptr;
    UCOM::Object* hud = nullptr;
};

class GKnockoutTrackerTest : public gbtest::GbGameplayFixture {
protected:
    void SetUp() override
    {
        GbGameplayFixture::SetUp();
        GRaceServices::Install(&services);
        previousFrontEnd = Seam<IFrontEnd>::Install(&frontEnd);
        GKnockoutTracker::SetClock(&KnockoutNow);
        gKnockoutNow = 100.0f;
        race = std::make_unique<GRaceStatus>();
        for (int i = 0; i < 8; ++i) {
            objects.push_back(std::make_unique<UCOM::Object>(2));
            cars.push_back(std::make_unique<simtest::RegisteredSimable>(objects.back().get()));
            GRacerInfo* racer = race->AddRacerFromOpponent(cars.back().get());
            ASSERT_NE(racer, nullptr);
            racer->SetPlace(i + 1);
            services.cars[cars.back().get()] = {};
        }
        // Racer 0 is the knocked-out local player (place 1 does not count while knocked out); racer
        // 1 leads on lap 2 (of the leader's lap factor 0.5 with eight racers).
        Racer(0)->AddFlags(GKnockoutTracker::kKnockedOutFlags);
        Racer(1)->SetPlace(1);
        Racer(1)->SetLap(2);
        player.car = cars[0].get();
        player.hud = &hudObject;
        PlayerList::Add(PLAYER_ALL, &player);
        PlayerList::Add(PLAYER_LOCAL, &player);
        tracker = race->GetKnockoutTracker();
        ASSERT_NE(tracker, nullptr);
    }
    void TearDown() override
    {
        PlayerList::RemoveEverywhere(&player);
        race.reset();
        cars.clear();
        objects.clear();
        GKnockoutTracker::SetClock(nullptr);
        Seam<IFrontEnd>::Install(previousFrontEnd);
        GRaceServices::Install(nullptr);
        GbGameplayFixture::TearDown();
    }
    GRacerInfo* Racer(int i) { return race->GetRacerInfoByIndex(i); }
    // A collision of kind `kind` between racers a and b, delivered on the gameplay port now.
    void Collide(int a, int b, int kind = 1)
    {
        MNotifyCollision message(kind, cars[size_t(a)]->GetHandle(), cars[size_t(b)]->GetHandle());
        Pellian::PortMessage::SendNow(&message, GameCore::Lua::PostOffice::kGameplayPort);
        Drain();
    }
    // Player speed 20 and racer speed 30 (either sign), the racer facing along `dot` with the player.
    void Speeds(int racer, float dot)
    {
        services.cars[cars[0].get()] = {20.0f, bVector3{0, 0, 1}};
        services.cars[cars[size_t(racer)].get()] = {-30.0f, bVector3{0, 0, dot}};
    }

    KnockoutServices services;
    KnockoutFrontEnd frontEnd;
    IFrontEnd* previousFrontEnd = nullptr;
    UCOM::Object hudObject{2}, playerObject{2};
    KnockoutHud hud{&hudObject};
    KnockoutPlayer player{&playerObject};
    std::vector<std::unique_ptr<UCOM::Object>> objects;
    std::vector<std::unique_ptr<simtest::RegisteredSimable>> cars;
    std::unique_ptr<GRaceStatus> race;
    GKnockoutTracker* tracker = nullptr;
};

TEST(GKnockoutPoints, FactorsByPlaceAndByLapsLeft)
{
    struct Place {
        int place;
        float factor;
    } const places[] = {{0, 0.0f}, {1, 1.0f}, {2, 0.75f}, {3, 0.55f}, {4, 0.4f}, {5, 0.3f}, {6, 0.25f},
                        {7, 0.2f}, {8, 0.0f}, {9, 0.0f}, {-1, 0.0f}};
    for (const Place& p : places)
        EXPECT_EQ(GKnockoutTracker::PlaceFactor(p.place), p.factor) << "place " << p.place;
    // Eight racers: 0.3 on the leader's lap 0, 0.1 more a lap, 1.0 on laps 7 and 8, 0 from lap 9.
    struct Lap {
        int count, lap;
        float factor;
    } const laps[] = {{8, 0, 0.3f}, {8, 1, 0.4f}, {8, 2, 0.5f}, {8, 6, 0.9f}, {8, 7, 1.0f}, {8, 8, 1.0f},
                      {8, 9, 0.0f}, {8, 10, 0.0f}, {8, -3, 0.0f}, {2, 0, 0.9f}, {2, 1, 1.0f}, {9, 0, 0.2f}, {10, 0, 0.0f}};
    for (const Lap& l : laps)
        EXPECT_EQ(GKnockoutTracker::LapFactor(l.count, l.lap), l.factor) << l.count << " racers, lap " << l.lap;
    EXPECT_FLOAT_EQ(GKnockoutTracker::Points(1, 8, 2, 20.0f, 30.0f, -1.0f), 175.0f);
    EXPECT_FLOAT_EQ(GKnockoutTracker::Points(1, 8, 2, -20.0f, -30.0f, 1.0f), 475.0f);
}

TEST_F(GKnockoutTrackerTest, AHeadOnHitOnTheLeaderScores175AndFromBehind475)
{
    Speeds(1, -1.0f);
    Collide(0, 1);
    EXPECT_FLOAT_EQ(tracker->GetEntry(0).lapPoints[2], 175.0f);
    EXPECT_FLOAT_EQ(Racer(0)->GetScore(), 175.0f);
    EXPECT_EQ(tracker->GetLastHitRacer(), 1);
    EXPECT_EQ(hud.shown, (std::vector<std::string>{"POINTS\n175"}));
    EXPECT_EQ(hud.last, (std::vector<uint32_t>{0u, GKnockoutTracker::kFlasherStyle, 1u, 1u, 3u}));

    // The set-up of a knockout race clears the lap points but leaves the score until the next hit.
    race->ResetKnockoutTable();
    EXPECT_EQ(tracker->GetLastHitRacer(), -1);
    EXPECT_EQ(tracker->GetEntry(0).lapPoints[2], 0.0f);
    EXPECT_FLOAT_EQ(Racer(0)->GetScore(), 175.0f);
    Speeds(1, 1.0f);
    Collide(1, 0); // the knocked-out racer may be either object
    EXPECT_FLOAT_EQ(Racer(0)->GetScore(), 475.0f);
    EXPECT_EQ(hud.shown.back(), "POINTS\n475");
}

TEST_F(GKnockoutTrackerTest, RepeatedContactWithOneRacerScoresOncePerFiveSeconds)
{
    Speeds(1, -1.0f);
    Speeds(2, -1.0f);
    Collide(0, 1); // 175
    gKnockoutNow += 4.9f;
    Collide(0, 1);
    EXPECT_FLOAT_EQ(Racer(0)->GetScore(), 175.0f) << "4.9 s later: nothing";
    EXPECT_EQ(hud.shown.size(), 1u);
    EXPECT_FLOAT_EQ(tracker->GetLastHitTime(), 100.0f) << "a refused hit does not restart the window";
    gKnockoutNow = 105.0f;
    Collide(0, 1);
    EXPECT_FLOAT_EQ(Racer(0)->GetScore(), 350.0f) << "5.0 s after the scored hit";
    // A hit on another racer in between lets the next hit on racer 1 score at once.
    Collide(0, 2); // place 3: 0.55 x 175
    Collide(0, 1);
    EXPECT_FLOAT_EQ(Racer(0)->GetScore(), 350.0f + 96.25f + 175.0f);
}

TEST_F(GKnockoutTrackerTest, OnlyTheKnockedOutLocalPlayerScoresAgainstARacerStillIn)
{
    Speeds(1, -1.0f);
    Speeds(2, -1.0f);
    Speeds(3, -1.0f);
    Racer(3)->AddFlags(GKnockoutTracker::kKnockedOutFlags);
    struct Case {
        const char* what;
        int a, b, kind;
    } const cases[] = {
        {"two racers still in", 1, 2, 1},
        {"two knocked out", 0, 3, 1},
        {"a knocked-out racer that is not the player", 3, 2, 1},
        {"another collision kind", 0, 1, 2},
    };
    for (const Case& c : cases) {
        Collide(c.a, c.b, c.kind);
        EXPECT_EQ(tracker->GetLastHitRacer(), -1) << c.what;
    }
    // An object that is no racer, and a stale handle.
    UCOM::Object strangerObject{2};
    simtest::RegisteredSimable stranger(&strangerObject);
    MNotifyCollision message(1, cars[0]->GetHandle(), stranger.GetHandle());
    Pellian::PortMessage::SendNow(&message, GameCore::Lua::PostOffice::kGameplayPort);
    MNotifyCollision stale(1, cars[0]->GetHandle(), 0xFFFFu);
    Pellian::PortMessage::SendNow(&stale, GameCore::Lua::PostOffice::kGameplayPort);
    // A hit racer without a vehicle: the hit is taken (the window starts) but scores nothing.
    services.cars.erase(cars[2].get());
    Collide(0, 2);
    EXPECT_EQ(tracker->GetLastHitRacer(), 2);
    EXPECT_EQ(Racer(0)->GetScore(), 0.0f);
    EXPECT_TRUE(hud.shown.empty());
}

TEST_F(GKnockoutTrackerTest, TheLastPlaceScoresZeroButShowsTheFlasherAndBigScoresAreGrouped)
{
    Speeds(7, -1.0f); // place 8
    Collide(0, 7);
    EXPECT_EQ(Racer(0)->GetScore(), 0.0f);
    EXPECT_EQ(hud.shown, (std::vector<std::string>{"POINTS\n0"}));
    // The leader on lap 7 (factor 1.0), both at 100 m/s head-on: 10 x 150 = 1500.
    Racer(1)->SetLap(7);
    services.cars[cars[0].get()] = {100.0f, bVector3{0, 0, 1}};
    services.cars[cars[1].get()] = {100.0f, bVector3{0, 0, -1}};
    Collide(0, 1);
    EXPECT_FLOAT_EQ(Racer(0)->GetScore(), 1500.0f) << "lap 7's points";
    EXPECT_EQ(hud.shown.back(), "POINTS\n1,500");
}

TEST_F(GKnockoutTrackerTest, LapPointsStayInRangeAndNeverGoNegative)
{
    tracker->AddLapPoints(0, 3, 40.0f);
    tracker->AddLapPoints(0, 3, -100.0f);
    EXPECT_EQ(tracker->GetEntry(0).lapPoints[3], 0.0f);
    EXPECT_EQ(Racer(0)->GetScore(), 0.0f);
    tracker->AddLapPoints(0, 4, 12.5f);
    EXPECT_EQ(Racer(0)->GetScore(), 12.5f) << "the score follows the lap just scored";
    for (int lap : {-1, 10, 1000})
        tracker->AddLapPoints(0, lap, 99.0f);
    for (int entry : {-1, 8})
        tracker->AddLapPoints(entry, 0, 99.0f);
    EXPECT_EQ(Racer(0)->GetScore(), 12.5f);
    // With nobody leading (every racer without place 1 or knocked out) nothing scores.
    Racer(1)->SetPlace(2);
    Speeds(1, -1.0f);
    Collide(0, 1);
    EXPECT_EQ(Racer(0)->GetScore(), 12.5f);
}

// The gameplay seam answering the race status, as the game's gameplay does.
struct KnockoutGameplay : gbtest::GbGameplay {
    IRaceStatus* RaceStatus() override { return GRaceStatus::Get(); }
};

TEST_F(GKnockoutTrackerTest, TheScriptsKnockoutSetUpResetsTheTracker)
{
    KnockoutGameplay gameplay;
    IGameplay* previous = Seam<IGameplay>::Install(&gameplay);
    Speeds(1, -1.0f);
    Collide(0, 1);
    ASSERT_EQ(tracker->GetLastHitRacer(), 1);
    ASSERT_TRUE(Run("Game.KnockoutRaceUpdate(0.5)"));
    EXPECT_EQ(tracker->GetLastHitRacer(), 1) << "the update leaves the tracker alone";
    ASSERT_TRUE(Run("Game.KnockoutRaceSetup()"));
    EXPECT_EQ(tracker->GetLastHitRacer(), -1);
    EXPECT_EQ(tracker->GetEntry(0).lapPoints[2], 0.0f);
    for (int i = 0; i < GKnockoutTracker::kEntries; ++i)
        EXPECT_EQ(tracker->GetEntry(i).racerIndex, i);
    EXPECT_FLOAT_EQ(Racer(0)->GetScore(), 175.0f);
    Seam<IGameplay>::Install(previous);
}

TEST_F(GKnockoutTrackerTest, TheTrackerListensOnlyWhileItsRaceStatusLives)
{
    const uint32_t id = tracker->GetHandlerId();
    EXPECT_NE(id, 0u);
    race.reset();
    // A collision after the race status is gone reaches no tracker.
    MNotifyCollision message(1, cars[0]->GetHandle(), cars[1]->GetHandle());
    Pellian::PortMessage::SendNow(&message, GameCore::Lua::PostOffice::kGameplayPort);
    EXPECT_TRUE(hud.shown.empty());
}

} // namespace

// Counts the collisions posted to the gameplay port.
struct KnockoutCollisionCounter {
    void On(const Pellian::Message& message)
    {
        (void)message;
        ++count;
    }
    int count = 0;
};

// The player's car's collisions reach the tracker through the gameplay system manager, which
// hears them from the physics: a hit between two simulation objects is posted to the gameplay
// port and scores there; a hit on the world (kind 2) posts nothing.
TEST_F(GKnockoutTrackerTest, ThePlayersCollisionsReportedToTheSystemManagerScore)
{
    KnockoutCollisionCounter counter;
    uint32_t handler = Pellian::Handler::Register(
        Pellian::Handler::ForMember(&counter, &KnockoutCollisionCounter::On, MNotifyCollision::kType),
        GameCore::Lua::PostOffice::kGameplayPort);
    Speeds(1, -1.0f);
    IGameplaySystemMgr manager;
    Sim::Collision::Info hit{};
    hit.kindFlags = 2;
    hit.body1 = cars[1]->GetHandle();
    hit.body2 = cars[2]->GetHandle();
    manager.OnCollision(hit);
    Drain();
    EXPECT_EQ(counter.count, 0);
    hit.kindFlags = 1;
    hit.body1 = cars[0]->GetHandle();
    hit.body2 = cars[1]->GetHandle();
    manager.OnCollision(hit);
    EXPECT_EQ(tracker->GetLastHitRacer(), -1) << "posted, not delivered at once";
    Drain();
    EXPECT_EQ(counter.count, 1);
    EXPECT_EQ(tracker->GetLastHitRacer(), 1);
    EXPECT_FLOAT_EQ(Racer(0)->GetScore(), 175.0f);
    EXPECT_EQ(hud.shown, (std::vector<std::string>{"POINTS\n175"}));
    // Without a race nothing is posted.
    race.reset();
    tracker = nullptr;
    manager.OnCollision(hit);
    Drain();
    EXPECT_EQ(counter.count, 1);
    Pellian::Handler::Unregister(&handler);
}
