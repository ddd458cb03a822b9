// A round's race is released on its grid at the room's start time. The round runs on the online
// message adapter from its race start on, which turns the race flow's pre-race synchronisation
// into this racer's ready; the round's adapter services answer that ready at once, so the round's
// race script hears MPreRaceSynch on the gameplay port at the start time on the online clock (a
// clock this test moves), not before it and not only at the script's own hold limit.
#include "../render/cars/OnlineCarStandIns.h"
#include "game/engine/events/EventAllocator.h"
#include "game/engine/events/EventSys.h"
#include "game/engine/events/PellianHandler.h"
#include "game/engine/events/PellianSystem.h"
#include "game/gameplay/adapters/GAdapterServices.h"
#include "game/gameplay/adapters/GMessageAdapter.h"
#include "game/online/OnlineRaceFlowWorld.h"
#include "game/online/OnlineRunSession.h"
#include "game/render/cars/OnlineRaceState.h"
#include "game/script/ScriptMessages.h"

#include <gtest/gtest.h>

namespace {

// The race flow's world with a clock the test sets; its race messages go to the real race-flow
// port, where the game's message adapter listens.
struct OrsStartWorld : onlinestandin::World {
    void PostRaceMessage(const char* type) override { OnlineRaceFlowWorld().PostRaceMessage(type); }
};

struct OrsStartHeard {
    int count = 0;
    void OnMessage(const Pellian::Message&) { ++count; }
};

class OnlineRoundStart : public ::testing::Test {
protected:
    void SetUp() override
    {
        config.allocator = &allocator;
        config.queueSize[0] = 0x1000;
        for (int q = 1; q < 4; ++q)
            config.queueSize[q] = 256;
        config.postOffice = 1;
        ASSERT_TRUE(EventSys::Init(config));
        modeBefore = GIMessageAdapter::GetMode();
        GIMessageAdapter::CreateAll();
        OnlineRaceState::Get().Init();
    }
    void TearDown() override
    {
        OnlineRaceState::Get().Init();
        GAdapterServices::Install(nullptr);
        if (modeBefore == GIMessageAdapter::kModeNone)
            GIMessageAdapter::DestroyAll();
        else
            GIMessageAdapter::SetMode(modeBefore);
        EventSys::Shutdown();
    }
    static void Pump()
    {
        for (int guard = 0; guard < 10000 && EventSys::Pump(0); ++guard) {
        }
    }
    EventSys::EventAllocator allocator;
    EventSys::Config config;
    uint32_t modeBefore = 0;
};

TEST_F(OnlineRoundStart, TheRoundsRaceIsReleasedAtTheRoomsStartTimeOnTheOnlineClock)
{
    // The round's race has begun on its grid: its requests go through the room.
    GAdapterServices::Install(&OnlineRunSession::RoundAdapterServices());
    GIMessageAdapter::SetMode(GIMessageAdapter::kModeOnline);
    OrsStartHeard heard;
    uint32_t handler = Pellian::Handler::Register(
        Pellian::Handler::ForMember(&heard, &OrsStartHeard::OnMessage, GameCore::Lua::Messages::MPreRaceSynch::kType, 0,
                                    true),
        UCrc32::Constant("Gameplay"));
    // The room's start of the round: 74.86 s on the online clock.
    OnlineRaceState& flow = OnlineRaceState::Get();
    flow.SetStartTime(74.86f);
    flow.SetState(OnlineRaceState::kWaitingForStart);
    OrsStartWorld world;
    world.activeGame = false; // no race time-out in play
    for (const float clock : {71.86f, 74.0f, 74.85f}) {
        world.onlineClock = clock;
        flow.Update(world);
        Pump();
        EXPECT_EQ(heard.count, 0) << "held at " << clock << " s";
        EXPECT_EQ(flow.state, OnlineRaceState::kWaitingForStart);
    }
    world.onlineClock = 74.86f;
    flow.Update(world);
    Pump();
    EXPECT_EQ(heard.count, 1) << "released at the room's start";
    EXPECT_EQ(flow.state, OnlineRaceState::kRacing);
    for (const float clock : {75.0f, 90.0f, 95.0f}) {
        world.onlineClock = clock;
        flow.Update(world);
        Pump();
    }
    EXPECT_EQ(heard.count, 1) << "once";
    Pellian::Handler::Unregister(&handler);
}

} // namespace
