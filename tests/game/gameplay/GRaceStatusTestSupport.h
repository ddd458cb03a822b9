#pragma once
// A recording set of race services for the race-status tests: every posted message is kept with
// its type, port and first two payload words; opponents are a table the test fills; the clock of
// the race timers is a number the test sets; random draws come from a list.
#include "game/engine/events/PellianMessage.h"
#include "game/gameplay/racestatus/GRaceServices.h"
#include "game/gameplay/racestatus/GRaceStatus.h"
#include "game/gameplay/racestatus/GRaceTimer.h"
#include "tests/game/engine/events/SimableStandIn.h"

#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace rstest {

struct Posted {
    uint32_t type;
    uint32_t port;
    uint32_t word0; // first payload word (after the 16-byte header)
    uint32_t word1;
};

inline uint64_t& ClockNow()
{
    static uint64_t now = 0;
    return now;
}
inline uint64_t TestClock() { return ClockNow(); }

struct Opponent {
    bool human = false;
    bool local = false;
    bool localAI = false;
    int team = 0;
};

class RecordingRaceServices : public GRaceServices {
public:
    std::vector<Posted> posted;
    std::map<uint32_t, Opponent> opponents;
    std::vector<float> draws;
    size_t nextDraw = 0;
    bool eventActive = false;
    bool online = false;
    std::vector<ISimable*> vehicles; // objects that have a vehicle
    std::vector<std::string> calls;
    std::map<ISimable*, bVector3> velocity;
    std::map<ISimable*, float> forwardSpeed;

    void Post(Pellian::Message* message, uint32_t port) override
    {
        Posted p{message->type, port, 0, 0};
        const auto* bytes = reinterpret_cast<const uint8_t*>(message);
        if (message->size >= 20)
            std::memcpy(&p.word0, bytes + 16, 4);
        if (message->size >= 24)
            std::memcpy(&p.word1, bytes + 20, 4);
        posted.push_back(p);
    }
    // Recorded as a post, and its type among those sent at once.
    void SendNow(Pellian::Message* message, uint32_t port) override
    {
        Post(message, port);
        sentNow.push_back(message->type);
    }
    std::vector<uint32_t> sentNow;
    bool HasOpponent(uint32_t key) override { return opponents.count(key) != 0; }
    bool IsHumanOpponent(uint32_t key) override { return opponents.count(key) && opponents[key].human; }
    bool IsLocalOpponent(uint32_t key) override { return opponents.count(key) && opponents[key].local; }
    bool IsLocalArtificialOpponent(uint32_t key) override { return opponents.count(key) && opponents[key].localAI; }
    int GetOpponentTeam(uint32_t key) override { return opponents.count(key) ? opponents[key].team : 0; }
    bool IsLocalPlayerObject(ISimable* object) override { return object != nullptr && object->IsPlayer(); }
    float RandomFloat() override { return nextDraw < draws.size() ? draws[nextDraw++] : 0.0f; }
    bool IsEventActive() override { return eventActive; }
    bool IsOnlineActive() override { return online; }
    bool HasVehicle(ISimable* object) override
    {
        for (ISimable* v : vehicles)
            if (v == object)
                return true;
        return false;
    }
    bVector3 GetLinearVelocity(ISimable* object) override
    {
        return velocity.count(object) ? velocity[object] : bVector3{0.0f, 0.0f, 0.0f};
    }
    float GetForwardSpeed(ISimable* object) override { return forwardSpeed.count(object) ? forwardSpeed[object] : 0.0f; }
    void SetHold(ISimable*, bool on) override { calls.push_back(std::string("SetHold ") + (on ? "1" : "0")); }
    void PlaceOnGround(ISimable*, const bVector3&, const bVector3&) override { calls.push_back("PlaceOnGround"); }
    void SetSpeed(ISimable*, float speed) override { calls.push_back("SetSpeed " + std::to_string(int(speed))); }
    void ForceControl(ISimable*, int control) override { calls.push_back("ForceControl " + std::to_string(control)); }
    void SetDamageDisabled(ISimable*, bool on) override { calls.push_back(std::string("SetDamageDisabled ") + (on ? "1" : "0")); }
    void Repair(ISimable*) override { calls.push_back("Repair"); }

    // The messages of one type, in order.
    std::vector<Posted> Of(uint32_t type) const
    {
        std::vector<Posted> out;
        for (const Posted& p : posted)
            if (p.type == type)
                out.push_back(p);
        return out;
    }
};

// The UCOM object of a test racer, made before the interfaces that register on it.
struct RacerObjectHolder {
    UCOM::Object object{2};
};

// A registered simulation object that may say it is a player.
struct TestRacerObject : RacerObjectHolder, simtest::RegisteredSimable {
    explicit TestRacerObject(bool player = false) : simtest::RegisteredSimable(&object), player(player) {}
    bool IsPlayer() const override { return player; }
    bool player;
};

// Installs the recording services and the test clock; a race status exists for the test.
class RaceStatusFixture : public ::testing::Test {
protected:
    void SetUp() override
    {
        ClockNow() = 1000000;
        GRaceTimer::SetClock(&TestClock);
        GRaceServices::Install(&services);
        race = std::make_unique<GRaceStatus>();
    }
    void TearDown() override
    {
        race.reset();
        GRaceServices::Install(nullptr);
        GRaceTimer::SetClock(nullptr);
    }
    // Advances the race timers' clock.
    void Advance(float seconds) { ClockNow() += uint64_t(seconds * 1e6f); }
    // Event values of a race of `type` (kind 1) with parameters.
    static GRaceEventValues Event(int type, float timeLimit = 0.0f)
    {
        GRaceEventValues v;
        v.hasParameters = true;
        v.raceType = type;
        v.timeLimit = timeLimit;
        return v;
    }

    RecordingRaceServices services;
    std::unique_ptr<GRaceStatus> race;
};

} // namespace rstest
