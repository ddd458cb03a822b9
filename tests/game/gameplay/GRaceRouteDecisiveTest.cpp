// A seeded two-lap race of eight racers on the generated loop (with its fork and shortcut),
// driven through "RaceStatusLuaProxy" and the race scripts' "Game" functions by a script of our
// own, in frames of random length on an injected clock. The test moves the cars (some of them
// through the shortcut) and tells the script which checkpoints, laps and finishes they crossed;
// the race status updates every frame. After each frame the race status must agree with a plain
// model of the route and timer rules: every racer's race and lap percent from the distance it
// covered from the grid, the places (finished racers by finish time, then by progress, the grid
// by the distance from the start), the running order kept with 2 m of hysteresis, the passing
// moves it reports (not between a car on the shortcut and one on the loop) and the player's
// passing style points (only for a place better than any it passed into before), the race time,
// the lap times and the finish times.
#include "game/engine/Seam.h"
#include "game/engine/events/EventAllocator.h"
#include "game/engine/events/EventSys.h"
#include "game/gameplay/public/IGameplay.h"
#include "game/gameplay/racestatus/GRaceProgress.h"
#include "game/gameplay/racestatus/GRaceServices.h"
#include "game/gameplay/racestatus/GRaceStatus.h"
#include "game/gameplay/racestatus/GRaceTimer.h"
#include "game/script/LuaHeap.h"
#include "game/script/LuaMarshal.h"
#include "game/script/Runtime.h"
#include "game/script/ScriptMessages.h"
#include "tests/game/engine/events/SimableStandIn.h"
#include "tests/game/gameplay/GRaceRouteTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <map>
#include <memory>
#include <random>
#include <string>
#include <vector>

namespace {

using namespace routetest;

constexpr int kRdRacers = 8;
constexpr int kRdLaps = 2;
constexpr float kRdGrid = 20.0f;       // the grid's first slot, 20 m before the finish line
constexpr float kRdSlotGap = 5.0f;      // each further slot 5 m behind the previous one
constexpr float kRdFirstLap = 750.0f;   // grid to finish
constexpr float kRdRaceLength = kRdFirstLap + (kRdLaps - 1) * kLoopLength;
constexpr float kRdCheckpoints[3] = {120.0f, 320.0f, 620.0f};
constexpr float kRdFinishLine = 40.0f;
constexpr float kRdPercentTol = 0.02f; // 0.3 m of the race

uint64_t gRdNow = 0;
uint64_t RdClock() { return gRdNow; }

// The racers' cars on the loop: each has its distance along it (u, from the loop's origin, not
// wrapped); the ones that take the shortcut are placed on it between the fork and the join.
class RdLocator : public GRaceRoadLocator {
public:
    std::map<uint32_t, float> u;
    std::map<uint32_t, bool> shortcut;
    GRacerRoadPlace Locate(ISimable* object) override
    {
        GRacerRoadPlace place;
        const auto it = object != nullptr ? u.find(object->GetHandle()) : u.end();
        if (it == u.end())
            return place;
        const float s = WrapS(it->second);
        place.onSegment = true;
        place.position = LoopPoint(s);
        const float fork = kLoopNodes[kForkNode], join = kLoopNodes[kJoinNode];
        if (shortcut[object->GetHandle()] && s > fork && s < join) {
            place.segment = kShortcutSegment;
            place.t = (s - fork) / (join - fork);
        } else {
            LoopPlace(s, &place.segment, &place.t);
        }
        return place;
    }
};

// A car of the race; the last on the grid is the player's.
struct RdCar : simtest::RegisteredSimable {
    RdCar(UCOM::Object* owner, bool player) : simtest::RegisteredSimable(owner), player(player) {}
    bool IsPlayer() const override { return player; }
    bool player;
};

// The race's services: the road shortcut under each car from the locator (the shortcut road's id
// on it, -1 on the loop), the passing moves posted and the passing style points awarded.
class RdServices : public GRaceServices {
public:
    explicit RdServices(const RdLocator& locator) : mLocator(locator) {}
    struct Pass {
        HSIMABLE passer, passed;
    };
    struct Award {
        HSIMABLE player;
        int place;
    };
    std::vector<Pass> passes;
    std::vector<Award> awards;
    void Post(Pellian::Message* message, uint32_t port) override
    {
        if (message->type == GameCore::Lua::Messages::MNotifyPassingMove::kType) {
            const auto* m = reinterpret_cast<const GameCore::Lua::Messages::MNotifyPassingMove*>(message);
            passes.push_back({m->fPassingRacer, m->fPassedRacer});
            return;
        }
        GRaceServices::Post(message, port);
    }
    bool GetRoadShortcut(ISimable* object, int16_t* shortcut) override
    {
        const auto it = mLocator.u.find(object->GetHandle());
        if (it == mLocator.u.end())
            return false;
        const float s = WrapS(it->second);
        const auto on = mLocator.shortcut.find(object->GetHandle());
        const bool taking = on != mLocator.shortcut.end() && on->second;
        *shortcut = taking && s > kLoopNodes[kForkNode] && s < kLoopNodes[kJoinNode] ? int16_t(1) : int16_t(-1);
        return true;
    }
    void AwardPassingStylePoints(ISimable* player, int place) override
    {
        awards.push_back({player->GetHandle(), place});
    }

private:
    const RdLocator& mLocator;
};

class RdGameplay : public IGameplay {
public:
    IRaceStatus* RaceStatus() override { return GRaceStatus::Get(); }
};

struct RdModelRacer {
    float u = 0.0f;        // loop position
    float start = 0.0f;    // its grid spot
    float speed = 0.0f;
    int lap = 0;           // laps completed
    int leg = 0;
    bool finished = false;
    uint64_t lapStart = 0; // clock at the start of its lap
    uint64_t finishAt = 0;
    std::vector<uint64_t> lapTimes;
    float Metres() const { return std::clamp(u - kRdGrid, 0.0f, kRdRaceLength); }
};

// Seconds of a microsecond span as the timers read it: whole milliseconds.
float RdSeconds(uint64_t from, uint64_t to) { return float(double((to - from) / 1000u) / 1000.0); }

const char* const kRdScript = R"lua(
RbRace = {}
function RbRace.Start(racers)
    RaceStatus:ResetRaceData()
    RaceStatus:StartMasterTimer()
    for i = 1, #racers do
        RaceStatus:GetRacerInfo(racers[i]):StartRace()
    end
    RaceStatus:CalculateRankings()
end
function RbRace.Frame(events)
    for i = 1, #events do
        local e = events[i]
        if e.kind == 1 then
            Game.NotifyCheckpointReached(e.racer, e.number)
        elseif e.kind == 2 then
            Game.NotifyLapFinished(e.racer, e.number)
        else
            Game.NotifyRaceFinished(e.racer)
        end
    end
end
)lua";

class RdRaceFixture : public ::testing::Test {
protected:
    struct Event {
        uint32_t racer;
        int kind;
        int number;
    };

    void SetUp() override
    {
        GRaceTimer::SetClock(&RdClock);
        EventSys::Config config;
        config.allocator = &mAllocator;
        config.queueSize[0] = 0x40000;
        config.queueSize[1] = 4096;
        config.queueSize[2] = 4096;
        config.queueSize[3] = 4096;
        config.postOffice = 1;
        ASSERT_TRUE(EventSys::Init(config));
        GameCore::Lua::RegisterScriptMessageTypes();
        mPrevious = Seam<IGameplay>::Install(&mGameplay);
        GRaceRoadLocator::Install(&mLocator);
        GRaceServices::Install(&mServices);
        mRuntime = std::make_unique<GameCore::Lua::Runtime>(mPolicy);
        L = mRuntime->GetState();
        ASSERT_EQ(mRuntime->RunBuffer(kRdScript, std::char_traits<char>::length(kRdScript), "rbrace"), 0);
    }
    void TearDown() override
    {
        mRace.reset();
        mRuntime.reset();
        GRaceServices::Install(nullptr);
        GRaceRoadLocator::Install(nullptr);
        Seam<IGameplay>::Install(mPrevious);
        EventSys::ResetQueue(-1);
        EventSys::Shutdown();
        GRaceTimer::SetClock(nullptr);
    }

    void CallScript(const char* function, const std::vector<Event>* events)
    {
        lua_getglobal(L, "RbRace");
        lua_getfield(L, -1, function);
        lua_remove(L, -2);
        lua_newtable(L);
        if (events == nullptr) {
            for (int i = 0; i < kRdRacers; ++i) {
                GameCore::Lua::PushSimableHandle(L, mCars[size_t(i)]->GetHandle());
                lua_rawseti(L, -2, i + 1);
            }
        } else {
            for (size_t i = 0; i < events->size(); ++i) {
                const Event& e = (*events)[i];
                lua_newtable(L);
                GameCore::Lua::PushSimableHandle(L, e.racer);
                lua_setfield(L, -2, "racer");
                lua_pushnumber(L, e.kind);
                lua_setfield(L, -2, "kind");
                lua_pushnumber(L, e.number);
                lua_setfield(L, -2, "number");
                lua_rawseti(L, -2, int(i) + 1);
            }
        }
        ASSERT_EQ(lua_pcall(L, 1, 0, 0), 0) << lua_tostring(L, -1);
    }

    EventSys::EventAllocator mAllocator;
    GameCore::GPolicy mPolicy{0x200000, 0x4000};
    std::unique_ptr<GameCore::Lua::Runtime> mRuntime;
    lua_State* L = nullptr;
    RdGameplay mGameplay;
    IGameplay* mPrevious = nullptr;
    RdLocator mLocator;
    RdServices mServices{mLocator};
    std::unique_ptr<GRaceStatus> mRace;
    std::vector<std::unique_ptr<UCOM::Object>> mOwners;
    std::vector<std::unique_ptr<simtest::RegisteredSimable>> mCars;
};

// The model's places: finished racers by finish time, then the others by laps and distance, on
// behind the start point by the distance from it. A racer tied with others (within 5 cm) may take
// any of their places.
void RdExpectPlaces(const std::array<RdModelRacer, kRdRacers>& model, GRaceStatus& race, int frame)
{
    auto ahead = [&](int a, int b) { // strictly: a ranks ahead of b
        const RdModelRacer& x = model[size_t(a)];
        const RdModelRacer& y = model[size_t(b)];
        if (x.finished != y.finished)
            return x.finished;
        if (x.finished)
            return RdSeconds(0, x.finishAt) < RdSeconds(0, y.finishAt);
        if (x.lap != y.lap)
            return x.lap > y.lap;
        if (x.Metres() > 0.0f || y.Metres() > 0.0f)
            return x.Metres() > y.Metres() + 0.05f; // closer than 5 cm: either order
        // Both still behind the start point: nearer to it is ahead.
        return x.u > y.u || (x.u == y.u && a < b);
    };
    std::vector<int> seen(kRdRacers + 1, 0);
    for (int i = 0; i < kRdRacers; ++i) {
        int before = 0, tied = 0;
        for (int j = 0; j < kRdRacers; ++j) {
            if (j == i)
                continue;
            if (ahead(j, i))
                ++before;
            else if (!ahead(i, j))
                ++tied;
        }
        const int place = race.GetRacerInfoByIndex(i)->GetPlace();
        EXPECT_GE(place, before + 1) << "frame " << frame << " racer " << i;
        EXPECT_LE(place, before + 1 + tied) << "frame " << frame << " racer " << i;
        if (place >= 1 && place <= kRdRacers)
            ++seen[size_t(place)];
    }
    for (int p = 1; p <= kRdRacers; ++p)
        EXPECT_EQ(seen[size_t(p)], 1) << "frame " << frame << " place " << p;
}

TEST_F(RdRaceFixture, SeededRaceMatchesTheModelEveryFrame)
{
    LoopNetwork network;
    gRdNow = 1000000;
    mRace = std::make_unique<GRaceStatus>();
    GRaceStatus& race = *mRace;
    GRaceEventValues event;
    event.hasParameters = true;
    event.raceType = 1;
    event.numLaps = kRdLaps;
    event.numCheckpoints = 3;
    event.looping = true;
    event.startPosition = LoopPoint(kRdGrid);
    race.SetEventValues(event);
    race.Route().Build(LoopCircuit(kRdLaps));
    ASSERT_NEAR(race.GetRaceLength(), kRdRaceLength, 0.5f);

    std::mt19937 rng(0x5EED96u);
    std::uniform_real_distribution<float> speedDraw(18.0f, 34.0f);
    std::uniform_real_distribution<float> jitter(-2.0f, 2.0f);
    std::uniform_real_distribution<float> frameDraw(1.0f / 120.0f, 1.0f / 15.0f);
    std::array<RdModelRacer, kRdRacers> model;
    for (int i = 0; i < kRdRacers; ++i) {
        mOwners.push_back(std::make_unique<UCOM::Object>());
        mCars.push_back(std::make_unique<RdCar>(mOwners.back().get(), i == kRdRacers - 1));
        ASSERT_EQ(race.AddRacer(uint32_t(0x100 + i)), i);
        race.GetRacerInfoByIndex(i)->SetHandle(mCars.back()->GetHandle());
        RdModelRacer& m = model[size_t(i)];
        m.start = kRdGrid - kRdSlotGap * float(i);
        m.u = m.start;
        m.speed = speedDraw(rng);
        mLocator.u[mCars.back()->GetHandle()] = m.u;
        mLocator.shortcut[mCars.back()->GetHandle()] = (i % 3) == 1;
    }
    EXPECT_EQ(race.AddRacer(0x999u), -1); // a ninth racer is refused

    const uint64_t raceStart = gRdNow;
    CallScript("Start", nullptr);
    for (RdModelRacer& m : model)
        m.lapStart = raceStart;

    std::array<int, kRdRacers> order{};
    for (int i = 0; i < kRdRacers; ++i)
        order[size_t(i)] = i;
    const float end = kRdGrid + kRdRaceLength;
    int frame = 0;
    int passes = 0;
    int bestPassingPlace = kRdRacers;
    for (; frame < 20000; ++frame) {
        const float dt = frameDraw(rng);
        gRdNow += uint64_t(double(dt) * 1e6);
        std::vector<Event> events;
        bool allDone = true;
        for (int i = 0; i < kRdRacers; ++i) {
            RdModelRacer& m = model[size_t(i)];
            const uint32_t handle = mCars[size_t(i)]->GetHandle();
            if (m.finished)
                continue;
            allDone = false;
            const float before = m.u;
            m.u = std::min(m.u + std::max(1.0f, m.speed + jitter(rng)) * dt, end);
            // What the car crossed this frame, in the order it met them.
            for (int lap = 0; lap < kRdLaps; ++lap) {
                const float base = kLoopLength * float(lap);
                for (int c = 0; c < 3; ++c) {
                    const float at = kRdCheckpoints[c] + base;
                    if (before < at && m.u >= at) {
                        events.push_back({handle, 1, c + 1});
                        m.leg = c + 1;
                    }
                }
                const float line = kRdFinishLine + kLoopLength * float(lap + 1);
                if (before < line && m.u >= line) {
                    if (lap + 1 < kRdLaps) {
                        events.push_back({handle, 2, lap + 2});
                        m.lapTimes.push_back(gRdNow - m.lapStart);
                        m.lapStart = gRdNow;
                        m.lap = lap + 1;
                        m.leg = 0;
                    } else {
                        events.push_back({handle, 3, 0});
                        m.finished = true;
                        m.finishAt = gRdNow - raceStart;
                    }
                }
            }
            mLocator.u[handle] = m.u;
        }
        if (allDone)
            break;
        CallScript("Frame", &events);
        const size_t passesBefore = mServices.passes.size();
        const size_t awardsBefore = mServices.awards.size();
        race.Update(dt);

        // Race time from the master clock.
        EXPECT_FLOAT_EQ(race.GetRaceTime(), RdSeconds(raceStart, gRdNow)) << "frame " << frame;
        // Percents.
        for (int i = 0; i < kRdRacers; ++i) {
            const RdModelRacer& m = model[size_t(i)];
            GRacerInfo* r = race.GetRacerInfoByIndex(i);
            const float percent = m.finished ? 100.0f : 100.0f * m.Metres() / kRdRaceLength;
            ASSERT_NEAR(r->GetRacePercent(), percent, kRdPercentTol) << "frame " << frame << " racer " << i;
            if (!m.finished && m.Metres() > 0.0f) {
                const float lapMetres = m.lap == 0 ? m.Metres() : m.Metres() - kRdFirstLap - kLoopLength * float(m.lap - 1);
                const float lapLength = m.lap == 0 ? kRdFirstLap : kLoopLength;
                EXPECT_NEAR(r->GetLapPercent(), 100.0f * lapMetres / lapLength, 2 * kRdPercentTol)
                    << "frame " << frame << " racer " << i;
            }
            EXPECT_EQ(r->GetLap(), m.lap) << "frame " << frame << " racer " << i;
            EXPECT_EQ(r->GetLegIndex(), m.leg) << "frame " << frame << " racer " << i;
        }
        RdExpectPlaces(model, race, frame);
        // Running order: the plain hysteresis sort over the model's race distances.
        std::array<int, kRdRacers> previous = order;
        for (int i = 0; i + 1 < kRdRacers; ++i) {
            auto dist = [&](int k) {
                const RdModelRacer& m = model[size_t(k)];
                return (m.finished ? 100.0f : 100.0f * m.Metres() / kRdRaceLength) * race.GetRaceLength();
            };
            const float d = dist(order[size_t(i)]) + 200.0f;
            for (int j = i + 1; j < kRdRacers; ++j)
                if (dist(order[size_t(j)]) > d)
                    std::swap(order[size_t(i)], order[size_t(j)]);
        }
        passes += previous != order ? 1 : 0;
        // The passing moves of this frame: A behind B before, B now at or behind A's old position,
        // A on its way and both on the same road (the shortcut or the loop); the player's style
        // points for each place better than any it passed into before.
        std::vector<RdServices::Pass> expected;
        std::vector<RdServices::Award> expectedAwards;
        if (previous != order && race.GetAverageProgress() >= 0.01f) {
            std::array<int, kRdRacers> now{};
            for (int p = 0; p < kRdRacers; ++p)
                now[size_t(order[size_t(p)])] = p;
            int16_t road[kRdRacers];
            for (int i = 0; i < kRdRacers; ++i)
                mServices.GetRoadShortcut(mCars[size_t(i)].get(), &road[i]);
            for (int b = 0; b < kRdRacers; ++b)
                for (int a = b + 1; a < kRdRacers; ++a) {
                    const int passer = previous[size_t(a)], passed = previous[size_t(b)];
                    if (now[size_t(passed)] < a || race.GetRacerInfoByIndex(passer)->GetRacePercent() <= 0.000001f)
                        continue;
                    if (road[passer] != road[passed])
                        continue;
                    expected.push_back({mCars[size_t(passer)]->GetHandle(), mCars[size_t(passed)]->GetHandle()});
                    const int place = now[size_t(passed)] + 1;
                    if (passer == kRdRacers - 1 && place - 1 < bestPassingPlace) {
                        expectedAwards.push_back({mCars[size_t(passer)]->GetHandle(), place});
                        bestPassingPlace = place - 1;
                    }
                }
        }
        ASSERT_EQ(mServices.passes.size() - passesBefore, expected.size()) << "frame " << frame;
        for (size_t k = 0; k < expected.size(); ++k) {
            EXPECT_EQ(mServices.passes[passesBefore + k].passer, expected[k].passer) << "frame " << frame;
            EXPECT_EQ(mServices.passes[passesBefore + k].passed, expected[k].passed) << "frame " << frame;
        }
        ASSERT_EQ(mServices.awards.size() - awardsBefore, expectedAwards.size()) << "frame " << frame;
        for (size_t k = 0; k < expectedAwards.size(); ++k) {
            EXPECT_EQ(mServices.awards[awardsBefore + k].player, expectedAwards[k].player) << "frame " << frame;
            EXPECT_EQ(mServices.awards[awardsBefore + k].place, expectedAwards[k].place) << "frame " << frame;
        }
        for (int p = 0; p < kRdRacers; ++p)
            ASSERT_EQ(race.GetRunningOrder(p)->GetIndex(), order[size_t(p)]) << "frame " << frame << " position " << p;
        if (::testing::Test::HasFailure())
            break;
    }
    EXPECT_LT(frame, 20000);
    EXPECT_GT(passes, 0);
    // The player started last and passed its way up: moves were reported and the player's better
    // places were rewarded.
    EXPECT_GT(mServices.passes.size(), 0u);
    EXPECT_FALSE(mServices.awards.empty());

    // Timers: lap times and finish times as the clock ran.
    for (int i = 0; i < kRdRacers; ++i) {
        const RdModelRacer& m = model[size_t(i)];
        GRacerInfo* r = race.GetRacerInfoByIndex(i);
        ASSERT_TRUE(m.finished);
        EXPECT_TRUE(r->HasFlags(0x6)) << i;
        EXPECT_FLOAT_EQ(r->RaceTimer().GetSeconds(), RdSeconds(0, m.finishAt)) << i;
        ASSERT_EQ(m.lapTimes.size(), size_t(kRdLaps - 1));
        EXPECT_FLOAT_EQ(race.GetLapTime(0, i, false), RdSeconds(0, m.lapTimes[0])) << i;
    }
}

} // namespace
