#pragma once
// A cops-and-robbers table for the observer tests: the event system with its post office, a race
// status with one racer record per opponent, recording race and observer services (the observer
// services pass posts on to the real queued send), and a gameplay event object of the rounds.
// Opponents 1 and 2 are team 1, 3 and 4 team 2; opponent k drives vehicle 200 + k.
#include "game/engine/events/EventAllocator.h"
#include "game/engine/events/EventSys.h"
#include "game/engine/events/PellianSystem.h"
#include "game/gameplay/adapters/GMessageAdapter.h"
#include "game/gameplay/observers/CopsAndRobbersObserver.h"
#include "game/script/ScriptMessages.h"
#include "tests/game/gameplay/GRaceStatusTestSupport.h"
#include "tests/game/gameplay/ObserverTestSupport.h"

#include <gtest/gtest.h>

#include <memory>

namespace cnrtest {

namespace Msg = GameCore::Lua::Messages;

inline constexpr uint32_t kGameplayPort = UCrc32::Constant("Gameplay");
inline constexpr uint32_t kAdapterPort = UCrc32::Constant("Adapter");
inline constexpr uint32_t kFrontendPort = UCrc32::Constant("Frontend");

inline HSIMABLE VehicleOf(uint32_t key) { return 200u + key; }

inline CopsAndRobbersConstants TestConstants()
{
    CopsAndRobbersConstants c;
    c.BustThreshold1 = 10.0f;
    c.BustThreshold2 = 40.0f;
    c.BustThreshold3 = 60.0f;
    c.BustThreshold4 = 80.0f;
    c.PursuitRadius = 20.0f;
    c.ChaseRadius = 50.0f;
    c.ChaseSpeedRatio = 0.9f;
    c.CloseCopBonus = 1.0f;
    c.PursuitUpdateInterval = 1.0f;
    c.PickUpDelay = 5.0f;
    c.CarryTimeLimit = 60.0f;
    c.HurryUpTime = 10.0f;
    c.BustPoints = 10;
    c.DropOffPoints = 5;
    return c;
}

class CopsAndRobbersFixture : public ::testing::Test {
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
        rstest::ClockNow() = 1000000;
        GRaceTimer::SetClock(&rstest::TestClock);
        GRaceServices::Install(&raceServices);
        GObserverServices::Install(&obs);
        obs.forward = true;
        race = std::make_unique<GRaceStatus>();
    }
    void TearDown() override
    {
        observer.reset();
        race.reset();
        GObserverServices::Install(nullptr);
        GRaceServices::Install(nullptr);
        GRaceTimer::SetClock(nullptr);
        EventSys::Shutdown();
    }
    // Opponents with their teams (key order), a racer record each, the event's participants.
    void MakeOpponents(const std::vector<std::pair<uint32_t, int>>& teams, uint32_t localKey, int rounds = 2)
    {
        std::vector<uint32_t> keys;
        for (const auto& [key, team] : teams) {
            obs.opponents.push_back(GObserverOpponent{key, team, VehicleOf(key)});
            raceServices.opponents[key].team = team;
            raceServices.opponents[key].human = true;
            raceServices.opponents[key].local = key == localKey;
            const int index = race->AddRacer(key);
            race->GetRacerInfoByIndex(index)->SetOpponentKey(key);
            race->GetRacerInfoByIndex(index)->SetHandle(VehicleOf(key));
            keys.push_back(key);
        }
        obs.localVehicle = VehicleOf(localKey);
        event = std::make_unique<obstest::ObserverTestEvent>(rounds, keys);
        obs.event = event.get();
    }
    void MakeStandardTable(uint32_t localKey) { MakeOpponents({{1, 1}, {2, 1}, {3, 2}, {4, 2}}, localKey); }
    // The observer made, its constants delivered, the race started.
    void Start(const CopsAndRobbersConstants& constants = TestConstants())
    {
        observer = std::make_unique<CopsAndRobbersObserver>();
        MCopsAndRobbersConstants m;
        m.constants = constants;
        Deliver(m);
        observer->OnRaceStart();
    }
    static int PumpAll()
    {
        int fired = 0;
        while (EventSys::Pump(0) && fired < 100000)
            ++fired;
        return fired;
    }
    static void Deliver(Pellian::Message& message, uint32_t port = kGameplayPort)
    {
        Pellian::PortMessage::Send(&message, port, 0);
        PumpAll();
    }
    template <class T>
    static void DeliverRecord(T& record, uint32_t port = kGameplayPort)
    {
        Deliver(record.header, port);
    }
    // A point chosen and the money picked up by `carrier`: the observer is carrying.
    void PickUp(uint32_t carrier, int point = 0)
    {
        Msg::MNotifyPickUpPoint p;
        p.fPointIndex = point;
        DeliverRecord(p);
        Msg::MNotifyPickUp m;
        m.fOpponentId = carrier;
        DeliverRecord(m);
    }
    void PlaceVehicle(uint32_t key, float x, float speed = 0.0f)
    {
        GObserverBody body;
        body.position = bVector3{x, 0.0f, 0.0f};
        body.speed = speed;
        obs.bodies[VehicleOf(key)] = body;
    }
    GRacerInfo* Record(uint32_t key) { return race->GetRacerInfoByOpponentKey(key); }
    // One frame at `now`.
    void Frame(float now)
    {
        obs.now = now;
        Tick();
        PumpAll();
    }
    // The frame's update of the observer (the decisive test goes through the registry).
    virtual void Tick() { observer->Update(0.1f); }

    EventSys::EventAllocator mAllocator;
    rstest::RecordingRaceServices raceServices;
    obstest::RecordingObserverServices obs;
    std::unique_ptr<GRaceStatus> race;
    std::unique_ptr<obstest::ObserverTestEvent> event;
    std::unique_ptr<CopsAndRobbersObserver> observer;
};

} // namespace cnrtest
