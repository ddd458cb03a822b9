// The adapters in a whole offline race: the hub starts the event through "Frontend", the event's
// Prepare adds seven AI to the local human, the game status begins the race event whose race
// status prepares eight racers, the flow's requests come back from the offline adapter at once,
// every racer's finish reaches the race status's records, and the event ends back in free roaming.
// The adapters reach the real game status, race status, opponents and event through their default
// services; only the engine's blocking frame is counted instead of run.
#include "GMessageAdapterTestSupport.h"

#include "game/engine/Seam.h"
#include "game/gameplay/public/IGameplay.h"
#include "game/gameplay/public/GEvent.h"
#include "game/gameplay/racestatus/GRaceStatus.h"
#include "game/gameplay/status/GGameStatus.h"
#include "tests/game/gameplay/GGameStatusTestSupport.h"
#include "tests/game/gameplay/GOpponentTestSupport.h"
#include "tests/game/gameplay/GRaceStatusTestSupport.h"

#include <gtest/gtest.h>

#include <memory>
#include <set>
#include <utility>
#include <vector>

using namespace AdapterTest;

namespace {

class AdapterDecisiveHub : public GHub {
public:
    bool CanOpenWorldMap() override { return true; }
    int GetEventCount() override { return 4; }
    void SetSelectedEventIndex(uint32_t index) override { selected = int(index); }
    int GetSelectedEventIndex() override { return selected; }
    int selected = -1;
};

class AdapterDecisiveGameplay : public IGameplay {
public:
    GHub* hub = nullptr;
    IGameStatus* status = nullptr;
    GHub* CurrentHub() override { return hub; }
    IGameStatus* GameStatus() override { return status; }
    IRaceStatus* RaceStatus() override { return GRaceStatus::Get(); }
    GEvent* CurrentHubEvent() override { return GEvent::Get(); }
    uint32_t MessageAdapterMode() override { return GIMessageAdapter::GetMode(); }
};

// The default services, with the posts recorded and the blocking frame counted.
class AdapterDecisiveServices : public GAdapterServices {
public:
    std::vector<AdapterPost> posts;
    int blockingFrames = 0;
    void Post(Pellian::Message* message, uint32_t port) override
    {
        AdapterPost p{message->type, port, {}};
        p.bytes.assign(reinterpret_cast<const uint8_t*>(message),
                       reinterpret_cast<const uint8_t*>(message) + message->size);
        posts.push_back(std::move(p));
        GAdapterServices::Post(message, port);
    }
    void ServiceBlockingFrame() override { ++blockingFrames; }
};

class MessageAdapterDecisiveTest : public AdapterFixture {
protected:
    void SetUp() override
    {
        AdapterFixture::SetUp();
        GAdapterServices::Install(&adapterServices);
        rstest::ClockNow() = 1000000;
        GRaceTimer::SetClock(&rstest::TestClock);
        GRaceServices::Install(&race);
        GGameStatusServices::Install(&statusServices);
        GRaceEventServices::Install(&eventServices);
        GOpponentServices::Install(&opponentServices);
        GOpponentManager::DestroyForTests();
        manager = GOpponentManager::Create();
        status = std::make_unique<GGameStatus>();
        gameplay.hub = &hub;
        gameplay.status = status.get();
        previousGameplay = Seam<IGameplay>::Install(&gameplay);
    }
    void TearDown() override
    {
        Seam<IGameplay>::Install(previousGameplay);
        status.reset();
        GEvent::Destroy();
        GOpponentManager::DestroyForTests();
        GOpponentServices::Install(nullptr);
        GRaceEventServices::Install(nullptr);
        GGameStatusServices::Install(nullptr);
        GRaceServices::Install(nullptr);
        GRaceTimer::SetClock(nullptr);
        AdapterFixture::TearDown();
    }

    AdapterDecisiveServices adapterServices;
    rstest::RecordingRaceServices race;
    gstest::RecordingGameStatusServices statusServices;
    gstest::RecordingRaceEventServices eventServices;
    optest::RecordingOpponentServices opponentServices;
    GOpponentManager* manager = nullptr;
    std::unique_ptr<GGameStatus> status;
    AdapterDecisiveHub hub;
    AdapterDecisiveGameplay gameplay;
    IGameplay* previousGameplay = nullptr;
};

// The (type, port) pairs the offline adapter may post, from its tables.
bool AdapterOfflinePostAllowed(uint32_t type, uint32_t port)
{
    const std::pair<uint32_t, uint32_t> allowed[] = {
        {Msg::MHubEventStart::kType, kGameplayPort},       {Msg::MLoadingComplete::kType, kGameplayPort},
        {Msg::MPreRaceSynch::kType, kGameplayPort},        {Msg::MNotifyRaceFinished::kType, kGameplayPort},
        {Msg::MStartHurryUpTimer::kType, kGameplayPort},   {Msg::MNotifyExitEvent::kType, kGameplayPort},
        {Msg::MNotifyLoadRound::kType, kGameplayPort},     {Msg::MNotifyExitArbitration::kType, kGameplayPort},
    };
    for (const auto& a : allowed)
        if (a.first == type && a.second == port)
            return true;
    return false;
}

} // namespace

TEST_F(MessageAdapterDecisiveTest, OfflineRaceWithSevenAIFromPrepareToEndEvent)
{
    GIMessageAdapter::SetMode(GIMessageAdapter::kModeOffline);
    AdapterListener flow;
    for (uint32_t type : {Msg::MHubEventStart::kType, Msg::MLoadingComplete::kType, Msg::MPreRaceSynch::kType,
                          Msg::MNotifyRaceFinished::kType, Msg::MNotifyExitEvent::kType,
                          Msg::MNotifyExitArbitration::kType})
        flow.Listen(type, kGameplayPort);
    status->SetRoaming();

    // The hub's start request: an index past the list starts nothing, index 2 starts the event.
    Msg::MHubEventStart start;
    start.fEventIndex = 4;
    Deliver(start, kFrontendPort);
    EXPECT_EQ(flow.Count(Msg::MHubEventStart::kType), 0);
    start.fEventIndex = 2;
    Deliver(start, kFrontendPort);
    ASSERT_EQ(flow.Count(Msg::MHubEventStart::kType), 1);
    EXPECT_EQ(hub.selected, 2);
    EXPECT_TRUE(status->IsPreRaceWait());
    EXPECT_EQ(adapterServices.blockingFrames, 1);

    // The event: the local human and seven AI.
    GEvent* event = GEvent::Create();
    ASSERT_NE(event, nullptr);
    std::vector<uint32_t> picks;
    for (uint32_t c = 1; c <= 7; ++c) {
        opponentServices.AddCharacter(0x100u + c, 0x5000u + c);
        picks.push_back(0x100u + c);
    }
    opponentServices.picks = picks;
    GIOpponent* me = manager->CreateLocalHuman("me", GOpponentManager::NextKey());
    ASSERT_NE(me, nullptr);
    event->Prepare();
    ASSERT_EQ(event->Participants().size(), 8u);

    status->StartRaceEvent(nullptr);
    GRaceStatus* raceStatus = GRaceStatus::Get();
    ASSERT_NE(raceStatus, nullptr);
    raceStatus->Prepare();
    // The seven AI race; the human has no player entity (and so no car) in this test.
    const int racers = raceStatus->GetRacerCount();
    EXPECT_EQ(racers, 7);

    // Round loaded and pre-race synchronisation: answered at once.
    Msg::MLoadingComplete loaded;
    Deliver(loaded, kAdapterPort);
    EXPECT_EQ(flow.Count(Msg::MLoadingComplete::kType), 1);
    Msg::MPreRaceSynch synch;
    Deliver(synch, kAdapterPort);
    EXPECT_EQ(flow.Count(Msg::MPreRaceSynch::kType), 1);
    EXPECT_FALSE(status->IsPreRaceWait());

    // Every racer finishes; a vehicle that is no racer finishes nothing.
    int expectedRaceFinished = 0;
    std::set<uint32_t> handles;
    for (int i = 0; i < racers; ++i) {
        GRacerInfo* record = raceStatus->GetRacerInfoByIndex(i);
        ASSERT_NE(record, nullptr);
        handles.insert(record->GetHandle());
        const bool blocked = raceStatus->StateRangeCheckAny(1, 8, 1) || raceStatus->StateCheckAll(10);
        expectedRaceFinished += blocked ? 0 : 1;
        Msg::MNotifyRacerFinished finished;
        finished.fRacer = record->GetHandle();
        finished.fReason = 1;
        Deliver(finished, kAdapterPort);
    }
    uint32_t stranger = 0xDEAD;
    while (handles.count(stranger) != 0)
        ++stranger;
    Msg::MNotifyRacerFinished unknown;
    unknown.fRacer = stranger;
    unknown.fReason = 1;
    Deliver(unknown, kAdapterPort);
    EXPECT_EQ(flow.Count(Msg::MNotifyRaceFinished::kType), expectedRaceFinished);

    // The round is over: a one-round event ends; the results arbitration ends at once.
    Msg::MNotifyEventReady ready;
    Deliver(ready, kGameplayPort);
    EXPECT_EQ(flow.Count(Msg::MNotifyExitEvent::kType), 1);
    Msg::MNotifyArbitrationEntered arbitration;
    Deliver(arbitration, kGameplayPort);
    EXPECT_EQ(flow.Count(Msg::MNotifyExitArbitration::kType), 1);

    raceStatus->Finish(0);
    raceStatus->Cleanup();
    status->SetRoaming();
    EXPECT_EQ(GRaceStatus::Get(), nullptr);
    ASSERT_FALSE(eventServices.eventNames.empty());
    EXPECT_EQ(eventServices.eventNames.back(), "Roaming");
    event->Cleanup();

    // Every post of the adapter is one of its tables', with its record's size.
    for (const AdapterPost& p : adapterServices.posts) {
        EXPECT_TRUE(AdapterOfflinePostAllowed(p.type, p.port)) << std::hex << p.type;
        const auto* descriptor = GameCore::Lua::FindMessageDescriptor(p.type);
        ASSERT_NE(descriptor, nullptr);
        EXPECT_EQ(p.bytes.size(), descriptor->size + 8u);
    }
}
