// Trigger, marker and activity functions called from scripts: the gameplay manager's flags and
// markers, the roaming warp marker, an activity's end reported to the gameplay port, milestone
// tracking, against recording gameplay singletons.
#include "GameApiTestSupport.h"

#include "game/engine/events/PellianHandler.h"
#include "game/engine/events/PellianSystem.h"
#include "game/script/PostOffice.h"
#include "game/script/ScriptMessages.h"

#include <cstring>

namespace {

using namespace gameapitest;
using Lines = std::vector<std::string>;

using Triggers = GameApiTest;

TEST_F(Triggers, ManagerFlagsAnswerEachFromItsOwnFlag)
{
    struct Case {
        bool events, gates, safehouse;
    } cases[] = {{false, false, false}, {true, false, false}, {false, true, false}, {false, false, true}};
    for (const Case& c : cases) {
        gameplay.allowEvents = c.events, gameplay.allowGates = c.gates, gameplay.allowSafehouse = c.safehouse;
        Run("e, g, s = Game.AllowEngageEvents(), Game.AllowMenuGates(), Game.AllowEngageSafehouse()");
        for (auto [name, expected] : {std::pair{"e", c.events}, std::pair{"g", c.gates}, std::pair{"s", c.safehouse}}) {
            lua_getglobal(L, name);
            EXPECT_EQ(lua_toboolean(L, -1) != 0, expected) << name;
            lua_pop(L, 1);
        }
    }
}

TEST_F(Triggers, MarkersAreStoredByKeyAndNeedAnInstance)
{
    RecInstance marker(0x77);
    SetInstance("marker", &marker);
    Run("Game.SetFreeRoamStartMarker(marker) Game.WarpToMarkerWhenRoaming(marker)"
        " Game.SetFreeRoamStartMarker(nil) Game.WarpToMarkerWhenRoaming(nil) Game.ResetMilestoneTrackingInfo()");
    EXPECT_EQ(log.lines, (Lines{"manager.SetFreeRoamStartMarker(00000077)", "game.SetRoamingWarpMarker(00000077)",
                                "manager.ResetMilestoneTracking"}));
    log.lines.clear();
    gameplay.gameExists = false;
    Run("Game.WarpToMarkerWhenRoaming(marker)");
    EXPECT_TRUE(log.lines.empty()) << "no game status";
}

TEST_F(Triggers, ActivityFinishedIsQueuedToTheGameplayPortWithTheActivitysKey)
{
    static std::vector<uint32_t> senders;
    senders.clear();
    Pellian::Handler h = Pellian::Handler::ForFunction(
        [](const Pellian::Message& m, void*) {
            Messages::MNotifyFinished copy;
            ASSERT_EQ(m.size, sizeof copy);
            std::memcpy(&copy, &m, sizeof copy);
            senders.push_back(copy.fSender);
        },
        nullptr, Messages::MNotifyFinished::kType);
    uint32_t id = Pellian::Handler::Register(h, PostOffice::kGameplayPort);
    RecInstance activity(0xAC7);
    SetInstance("activity", &activity);
    Run("Game.NotifyActivityFinsihed(activity) Game.NotifyActivityFinsihed(nil)");
    EXPECT_TRUE(senders.empty()) << "queued, not sent at once";
    EventSystem::Drain();
    EXPECT_EQ(senders, (std::vector<uint32_t>{0xAC7}));
    Pellian::Handler::Unregister(&id);
}

} // namespace
