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
