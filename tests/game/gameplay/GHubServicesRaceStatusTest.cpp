// The hub's free-roam step reaches the race status: it forgets the event parameters it held.
#include "game/engine/Seam.h"
#include "game/gameplay/public/GameplayInterfaces.h"
#include "game/gameplay/public/IGameplay.h"
#include "game/gameplay/hubs/GHubServices.h"
#include "game/gameplay/racestatus/GRaceStatus.h"
#include "tests/game/engine/ScopedSeam.h"
#include "tests/game/gameplay/GRaceTestSupport.h"

#include <gtest/gtest.h>

using gracetest::GRaceDbFixture;

namespace {

struct HubSvcGameplay : IGameplay {
    IRaceStatus* RaceStatus() override { return race; }
    IRaceStatus* race = nullptr;
};

} // namespace

TEST_F(GRaceDbFixture, TheHubsRaceStatusClearForgetsTheEventParameters)
{
    HubSvcGameplay gameplay;
    ScopedSeam<IGameplay> seam(&gameplay);
    GHubServices services;
    services.RaceStatusClearEventParameters(); // no race status: nothing to do
    GRaceStatus race;
    gameplay.race = &race;
    GRaceParametersImpl* sprint = Race("sprint");
    ASSERT_NE(sprint, nullptr);
    race.SetEventParameters(sprint);
    ASSERT_EQ(race.GetEventParameters(), sprint);
    ASSERT_TRUE(services.HasRaceStatus());
    services.RaceStatusClearEventParameters();
    EXPECT_EQ(race.GetEventParameters(), nullptr);
    EXPECT_EQ(race.GetRaceParameters(), nullptr);
}

// The race status says whether its race keeps the police out: a race that sets neither its
// pursuit-race nor its cops-in-race setting does so from the moment it is set until its event
// ends (its finish included); a race with police reports itself finishing once it finishes.
TEST_F(GRaceDbFixture, TheRaceStateKeepsThePoliceOutOfARaceThatSetsNone)
{
    HubSvcGameplay gameplay;
    ScopedSeam<IGameplay> seam(&gameplay);
    const struct {
        const char* race;
        int racing, finished;
    } cases[] = {
        {"sprint", IRaceStatus::kRaceStatePoliceKeptOut, IRaceStatus::kRaceStatePoliceKeptOut},
        {"cop_0", IRaceStatus::kRaceStatePoliceKeptOut, IRaceStatus::kRaceStatePoliceKeptOut},
        {"cop_0c", IRaceStatus::kRaceStateOpen, IRaceStatus::kRaceStateFinishing},  // cops in the race
        {"cop_33", IRaceStatus::kRaceStateOpen, IRaceStatus::kRaceStateFinishing},  // a pursuit race
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.race);
        GRaceStatus race;
        gameplay.race = &race;
        EXPECT_EQ(race.GetRaceState(), IRaceStatus::kRaceStateOpen) << "no race set";
        GRaceParametersImpl* parameters = Race(c.race);
        ASSERT_NE(parameters, nullptr);
        race.SetEventParameters(parameters);
        EXPECT_EQ(race.GetRaceState(), c.racing);
        race.BeginRace();
        EXPECT_EQ(race.GetRaceState(), c.racing) << "under way";
        race.Finish(0);
        EXPECT_EQ(race.GetRaceState(), c.finished) << "finished";
        race.ClearEventParameters();
        EXPECT_EQ(race.GetRaceState(), IRaceStatus::kRaceStateOpen) << "event over";
        gameplay.race = nullptr;
    }
}
