#pragma once
// Fake peers for the message adapters: services that record every post (and pass it on to the real
// queued send, so pumping queue 0 delivers it) and every peer race message, keep a hub, an event
// and a game status of their own, and answer the four round-trip peer messages when told to, as
// the peer-message layer does once every peer has answered.
#include "game/engine/events/EventAllocator.h"
#include "game/engine/events/EventSys.h"
#include "game/engine/events/PellianSystem.h"
#include "game/gameplay/adapters/GAdapterServices.h"
#include "game/gameplay/adapters/GMessageAdapter.h"
#include "game/script/ScriptMessages.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <map>
#include <vector>

namespace AdapterTest {

namespace Msg = GameCore::Lua::Messages;

inline constexpr uint32_t kGameplayPort = UCrc32::Constant("Gameplay");
inline constexpr uint32_t kAdapterPort = UCrc32::Constant("Adapter");
inline constexpr uint32_t kFrontendPort = UCrc32::Constant("Frontend");

struct AdapterPost {
    uint32_t type;
    uint32_t port;
    std::vector<uint8_t> bytes; // the whole record
    template <class T>
    const T& As() const
    {
        return *reinterpret_cast<const T*>(bytes.data());
    }
};

class AdapterFakePeers : public GAdapterServices {
public:
    // ---- what was done ----
    std::vector<AdapterPost> posts;
    std::vector<GAdapterPeerMessage> peerSent;
    std::vector<GAdapterPeerMessage> peerQueue; // sent and not answered yet
    std::vector<int> events;                    // blocking frames (1), game-mode changes (100 + mode)
    int discards = 0;

    // ---- the world the adapters see ----
    bool hasHub = true;
    bool canOpenWorldMap = true;
    int hubEvents = 3;
    int selectedEvent = -1;
    bool hasEvent = true;
    int round = 0;
    int roundCount = 3;
    bool hasGameStatus = true;
    bool preRaceWait = false;
    int playState = 0;
    bool playerFree = false;
    int players = 1;
    bool hasRaceStatus = false;
    bool finishBlocked = false;
    std::map<uint32_t, GAdapterRacer> racers;
    std::map<uint32_t, GAdapterOpponent> opponents;
    std::map<uint32_t, uint32_t> cars; // racer key -> car handle
    int phase = 0;
    bool room = false;
    bool roomLeaving = false;
    bool activeGame = false;
    int peerRaceState = 0;
    uint32_t localRacerKey = 0;
    int shutdowns = 0;
    bool forwardPosts = true; // pass posts to the real queued send

    void Post(Pellian::Message* message, uint32_t port) override
    {
        AdapterPost p{message->type, port, {}};
        p.bytes.assign(reinterpret_cast<const uint8_t*>(message), reinterpret_cast<const uint8_t*>(message) + message->size);
        posts.push_back(std::move(p));
        if (forwardPosts)
            Pellian::PortMessage::Send(message, port, 0);
    }
    void ServiceBlockingFrame() override { events.push_back(1); }
    int CountPlayers() override { return players; }
    void QueueGameModeChange(uint32_t mode) override { events.push_back(100 + int(mode)); }
    bool IsPlayerFree() override { return playerFree; }
    bool HasCurrentHub() override { return hasHub; }
    bool HubCanOpenWorldMap() override { return hasHub && canOpenWorldMap; }
    int HubEventCount() override { return hubEvents; }
    void HubSelectEvent(int index) override { selectedEvent = index; }
    int HubSelectedEventIndex() override { return selectedEvent; }
    bool HasEvent() override { return hasEvent; }
    int EventRoundIndex() override { return round; }
    int EventRoundCount() override { return roundCount; }
    void AdvanceEventRound() override
    {
        if (round < roundCount - 1)
            ++round;
    }
    bool HasGameStatus() override { return hasGameStatus; }
    void SetPreRaceWait(bool on) override { preRaceWait = on; }
    int GetPlayState() override { return playState; }
    bool HasRaceStatus() override { return hasRaceStatus; }
    bool FindRacer(uint32_t handle, GAdapterRacer* out) override
    {
        auto it = racers.find(handle);
        if (!hasRaceStatus || it == racers.end())
            return false;
        *out = it->second;
        return true;
    }
    bool RaceFinishBlocked() override { return finishBlocked; }
    bool FindOpponentByVehicle(uint32_t handle, GAdapterOpponent* out) override
    {
        auto it = opponents.find(handle);
        if (it == opponents.end())
            return false;
        *out = it->second;
        return true;
    }
    int LocalHumanRacerKeys(int playerIndex, uint32_t* out, int capacity) override
    {
        (void)playerIndex;
        int n = 0;
        for (const auto& [handle, o] : opponents)
            if (o.localHuman && n < capacity)
                out[n++] = o.racerKey;
        return n;
    }
    void SetOpponentCar(uint32_t racerKey, uint32_t carHandle) override { cars[racerKey] = carHandle; }
    void SendPeer(const GAdapterPeerMessage& message) override
    {
        peerSent.push_back(message);
        peerQueue.push_back(message);
    }
    void DiscardPeerMessages() override
    {
        ++discards;
        peerQueue.clear();
    }
    int GetOnlinePhase() override { return phase; }
    void SetOnlinePhase(int p) override { phase = p; }
    bool HasGameRoom() override { return room; }
    void SetRoomLeaving(bool leaving) override { roomLeaving = leaving; }
    bool HasActivePeerGame() override { return activeGame; }
    void SetPeerRaceState(int state) override { peerRaceState = state; }
    uint32_t LocalRacerKey() override { return localRacerKey; }
    void ShutdownPeerGame() override { ++shutdowns; }

    // Every peer answered the queued round-trip messages: their notifications are posted to
    // "Gameplay" (an event that is ready goes to its next round, or ends after its last).
    void AnswerAll()
    {
        std::vector<GAdapterPeerMessage> queue;
        queue.swap(peerQueue);
        for (const GAdapterPeerMessage& m : queue) {
            switch (m.kind) {
            case GAdapterPeerMessage::kRoundLoaded: {
                Msg::MLoadingComplete n;
                Pellian::PortMessage::Send(&n.header, kGameplayPort, 0);
                break;
            }
            case GAdapterPeerMessage::kRacerReady: {
                Msg::MPreRaceSynch n;
                Pellian::PortMessage::Send(&n.header, kGameplayPort, 0);
                break;
            }
            case GAdapterPeerMessage::kEventReady:
                if (round < roundCount - 1) {
                    ++round;
                    Msg::MNotifyLoadRound n;
                    n.fRoundIndex = uint32_t(round);
                    Pellian::PortMessage::Send(&n.header, kGameplayPort, 0);
                } else {
                    Msg::MNotifyExitEvent n;
                    Pellian::PortMessage::Send(&n.header, kGameplayPort, 0);
                }
                break;
            case GAdapterPeerMessage::kReadyForArbitration: {
                Msg::MNotifyExitArbitration n;
                Pellian::PortMessage::Send(&n.header, kGameplayPort, 0);
                break;
            }
            default:
                break;
            }
        }
    }

    // The adapters' posts of one type (to any port, or to `port`).
    std::vector<AdapterPost> Of(uint32_t type, uint32_t port = 0) const
    {
        std::vector<AdapterPost> out;
        for (const AdapterPost& p : posts)
            if (p.type == type && (port == 0 || p.port == port))
                out.push_back(p);
        return out;
    }
    int PeerCount(GAdapterPeerMessage::Kind kind) const
    {
        int n = 0;
        for (const GAdapterPeerMessage& m : peerSent)
            n += m.kind == kind ? 1 : 0;
        return n;
    }
};

// Records every message of the given types arriving on a port (what the flow hears).
class AdapterListener {
public:
    struct Heard {
        uint32_t type;
        uint32_t port;
        std::vector<uint8_t> bytes;
    };
    std::vector<Heard> heard;

    void Listen(uint32_t type, uint32_t port)
    {
        mIds.push_back(Pellian::Handler::Register(
            Pellian::Handler::ForMember(this, &AdapterListener::OnMessage, type, 0, true), port));
    }
    ~AdapterListener()
    {
        for (uint32_t& id : mIds)
            Pellian::Handler::Unregister(&id);
    }
    int Count(uint32_t type) const
    {
        int n = 0;
        for (const Heard& h : heard)
            n += h.type == type ? 1 : 0;
        return n;
    }

private:
    void OnMessage(const Pellian::Message& message)
    {
        Heard h{message.type, message.port, {}};
        h.bytes.assign(reinterpret_cast<const uint8_t*>(&message),
                       reinterpret_cast<const uint8_t*>(&message) + message.size);
        heard.push_back(std::move(h));
    }
    std::vector<uint32_t> mIds;
};

// The event system with its post office, the adapters created, the fake peers installed.
class AdapterFixture : public ::testing::Test {
protected:
    void SetUp() override
    {
        EventSys::Config config;
        config.allocator = &mAllocator;
        config.queueSize[0] = 0x10000;
        config.queueSize[1] = 1024;
        config.queueSize[2] = 1024;
        config.queueSize[3] = 1024;
        config.postOffice = 1;
        ASSERT_TRUE(EventSys::Init(config));
        GameCore::Lua::RegisterScriptMessageTypes();
        GAdapterServices::Install(&peers);
        // The adapters start as at the game's start: none and no mode. A career hub activated by
        // an earlier test (its activation sets the offline mode, which outlives the hub) is gone.
        GIMessageAdapter::DestroyAll();
        GIMessageAdapter::CreateAll();
    }
    void TearDown() override
    {
        GIMessageAdapter::DestroyAll();
        GAdapterServices::Install(nullptr);
        EventSys::Shutdown();
    }
    // Delivers every queued message (the main loop's pump of queue 0).
    static int PumpAll()
    {
        int fired = 0;
        while (EventSys::Pump(0) && fired < 100000)
            ++fired;
        return fired;
    }
    // Queued send of a record to a port, then the pump.
    template <class T>
    static void Deliver(T& record, uint32_t port)
    {
        Pellian::PortMessage::Send(&record.header, port, 0);
        PumpAll();
    }
    static void DeliverMessage(Pellian::Message& message, uint32_t port)
    {
        Pellian::PortMessage::Send(&message, port, 0);
        PumpAll();
    }

    EventSys::EventAllocator mAllocator;
    AdapterFakePeers peers;
};

} // namespace AdapterTest
