#include "game/gameplay/race/GRunRace.h"

#include "game/camera/public/ICameras.h"
#include "game/core/attrib/AttribKey.h"
#include "game/core/attrib/Database.h"
#include "game/engine/events/MainEventSchedule.h"
#include "game/engine/events/targets/SimInterfaces.h"
#include "game/engine/events/targets/VehicleInterfaces.h"
#include "game/ai/public/IAISystem.h"
#include "game/ai/public/IVehicleAI.h"
#include "game/gameplay/public/IGameplay.h"
#include "game/gameplay/public/GHub.h"
#include "game/gameplay/hubs/GHubServices.h"
#include "game/gameplay/hubs/GHubSimHelper.h"
#include "game/gameplay/instances/GCharacter.h"
#include "game/gameplay/manager/GManager.h"
#include "game/gameplay/race/GRaceDatabase.h"
#include "game/gameplay/race/GRaceParametersImpl.h"
#include "game/gameplay/racestatus/GRaceProgress.h"
#include "game/gameplay/racestatus/GRaceServices.h"
#include "game/gameplay/racestatus/GRaceStatus.h"
#include "game/script/ScriptNatives.h"
#include "game/world/WRoadNetwork.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

namespace GRunRace {
namespace {

// The race intro take the race start asks the cinematic cameras for, and its context.
constexpr const char* kRaceStartTake = "RaceStartIntro";
constexpr int32_t kRaceIntrosContext = 2;

struct State {
    std::string name;
    bool autopilot = false;
    bool autopilotSet = false;
    Outcome outcome;
    int lastSecond = -1;
    bool timerSeen = false;
    float returnedAt = 0.0f;
    bool quitAsked = false;
    bool routeChecked = false;
    // Each racer's finish as it happened (racer index -> order from 1, race time).
    int finishedCount = 0;
    int finishOrder[GRaceStatus::kMaxRacers] = {};
    float finishTime[GRaceStatus::kMaxRacers] = {};
    // Metres each racer drove back against the race's way since the last line, and the race
    // time they were last measured at.
    float drovenBack[GRaceStatus::kMaxRacers] = {};
    float measuredAt = 0.0f;
    // A racer's trip far off the roads, where its progress is held: its distance to go as it
    // left, the ground it covered off the roads, how much of the ground it came back behind that
    // has been counted, and the race time it came back to the road (0 while still off it).
    struct OffRoadTrip {
        bool active = false;
        float toGoAtLeaving = 0.0f;
        float covered = 0.0f;
        float counted = 0.0f;
        float backAt = 0.0f;
    };
    OffRoadTrip offRoad[GRaceStatus::kMaxRacers] = {};
};

// The character attribute naming an opponent's car type.
constexpr uint32_t kCarTypeKey = 0xF833C06Fu; // "CarType"

// Seconds of free roaming after an unattended race before the run ends.
constexpr float kRoamAfterRace = 2.0f;
// The front end's quick-race car (the car choice's data value).
constexpr uint32_t kValueQuickRaceCar = 7000;

State& S()
{
    static State s;
    return s;
}

// FNV-1a over the bytes of the values: the race state's fingerprint.
void HashBytes(uint32_t& h, const void* data, size_t size)
{
    const auto* p = static_cast<const uint8_t*>(data);
    for (size_t i = 0; i < size; ++i) {
        h ^= p[i];
        h *= 16777619u;
    }
}

void HashFloat(uint32_t& h, float value)
{
    // -0 and 0 are one state.
    if (value == 0.0f)
        value = 0.0f;
    HashBytes(h, &value, sizeof value);
}

ISimable* RacerObject(GRacerInfo& racer)
{
    ISimable* object = racer.GetSimable();
    if (object == nullptr && racer.GetHandle() != 0)
        object = GRaceServices::Get().Resolve(racer.GetHandle());
    return object;
}

float RacerSpeed(ISimable* object)
{
    const IRigidBody* body = FindSibling<IRigidBody>(object);
    return body != nullptr ? body->GetSpeed() : 0.0f;
}

// Every racer's position, orientation, velocity and race progress, in racer order.
uint32_t RaceStateHash(GRaceStatus& race)
{
    uint32_t h = 2166136261u;
    for (int i = 0; i < race.GetRacerCount(); ++i) {
        GRacerInfo* racer = race.GetRacerInfoByIndex(i);
        if (racer == nullptr)
            continue;
        ISimable* object = RacerObject(*racer);
        if (const IRigidBody* body = FindSibling<IRigidBody>(object)) {
            bMatrix4 m;
            body->GetMatrix(&m);
            const float* f = &m.v0.x;
            for (int k = 0; k < 16; ++k)
                HashFloat(h, f[k]);
            if (const bVector3* v = body->GetLinearVelocity()) {
                HashFloat(h, v->x);
                HashFloat(h, v->y);
                HashFloat(h, v->z);
            }
        }
        HashFloat(h, racer->GetPctComplete());
        const int32_t lap = racer->GetCurrentLap();
        HashBytes(h, &lap, sizeof lap);
        const int32_t rank = racer->GetRanking();
        HashBytes(h, &rank, sizeof rank);
    }
    return h;
}

// The racer's name, else its car's model name, else "racer<index>".
const char* RacerName(GRacerInfo& racer, char* buffer, size_t size)
{
    const char* name = racer.GetName();
    if (name != nullptr && name[0] != '\0')
        return name;
    if (const IVehicle* vehicle = FindSibling<IVehicle>(RacerObject(racer))) {
        const char* model = vehicle->GetModelName();
        if (model != nullptr && model[0] != '\0')
            return model;
    }
    std::snprintf(buffer, size, "racer%d", racer.GetIndex());
    return buffer;
}

// Metres of the race still ahead of the racer: the route's length past its race percentage.
float DistanceToGo(GRaceStatus& race, GRacerInfo& racer)
{
    const float length = race.GetRaceLength();
    const float done = std::clamp(racer.GetPctComplete(), 0.0f, 100.0f);
    return length * (1.0f - done / 100.0f);
}

// A racer that drove on past its next checkpoint (or the finish line) without taking it: its
// distance to go stays where that leg began until it comes round to the checkpoint again.
bool MissedCheckpoint(GRaceStatus& race, GRacerInfo& racer)
{
    constexpr float kMissedMargin = 1.0f; // a checkpoint trigger is met before its point
    ISimable* object = RacerObject(racer);
    if (object == nullptr)
        return false;
    const GRacerRoadPlace place = GRaceRoadLocator::Get().Locate(object);
    return GRaceProgress::MissedCheckpoint(racer, race.Route(), place, kMissedMargin);
}

// How far the car's motion over dt took it back against the race's way, as the race's progress
// reads the road where it stands: the route distance at its place and at the place it moves to
// along its segment (the same reading that blends the two streets of a corner by the car's
// distance from each, so a car run wide inside a corner that drives back along the street it came
// from is measured as the progress sees it, not along the nearer street only). 0 off the road.
float RouteStepBack(GRaceStatus& race, ISimable* object, const bVector3& velocity, float dt)
{
    if (object == nullptr)
        return 0.0f;
    const GRacerRoadPlace place = GRaceRoadLocator::Get().Locate(object);
    const RoadSegment* segment = place.onSegment ? WRoadNetwork::GetSegment(place.segment) : nullptr;
    const RoadNode* n0 = segment != nullptr ? WRoadNetwork::GetNode(segment->node[0]) : nullptr;
    const RoadNode* n1 = segment != nullptr ? WRoadNetwork::GetNode(segment->node[1]) : nullptr;
    if (n0 == nullptr || n1 == nullptr)
        return 0.0f;
    float x = n1->x - n0->x, z = n1->z - n0->z;
    const float length = std::sqrt(x * x + z * z);
    if (!(length > 0.01f))
        return 0.0f;
    if (!place.towardsNode1)
        x = -x, z = -z;
    const float alongSegment = (velocity.x * x + velocity.z * z) / length * dt;
    const bVector3 moved{place.position.x + velocity.x * dt, place.position.y, place.position.z + velocity.z * dt};
    const GRaceRoute& route = race.Route();
    float before = 0.0f, after = 0.0f;
    if (!route.RouteDistanceNear(place.segment, place.towardsNode1, place.t, place.position, &before) ||
        !route.RouteDistanceNear(place.segment, place.towardsNode1, place.t + alongSegment / length, moved, &after))
        return 0.0f;
    float step = after - before;
    // Across the start of a loop (or the finish of a one-lap race that ends where it began) the
    // distance wraps round a lap: no car covers half a lap in one measurement.
    const float lap = route.GetLapLength();
    if (lap > 0.0f) {
        if (step > 0.5f * lap)
            step -= lap;
        else if (step < -0.5f * lap)
            step += lap;
    }
    return step < 0.0f ? -step : 0.0f;
}

// Seconds back on the road during which a racer's return from far off the roads is still read
// from its progress (the progress it kept moves on to where it came back once it is located).
constexpr float kOffRoadReturn = 0.5f;

// A racer's trip far off the roads, where no road gives a way to measure against and its
// progress is held: the ground it drove back is how far behind the place it left the road it
// comes back to it, never more than the ground it covered out there. True while the trip is
// measured this way (the car off the roads, or just back).
bool MeasureOffRoadTrip(GRaceStatus& race, GRacerInfo& racer, ISimable* object, float now, float dt,
                        State::OffRoadTrip* trip, float* drovenBack)
{
    const IRigidBody* body = FindSibling<IRigidBody>(object);
    const bVector3* position = body != nullptr ? body->GetPosition() : nullptr;
    const bVector3* velocity = body != nullptr ? body->GetLinearVelocity() : nullptr;
    const bool far = position != nullptr && GRaceRoadLocator::FarOffTheRoads(*position);
    const float toGo = DistanceToGo(race, racer);
    if (far) {
        if (!trip->active)
            *trip = State::OffRoadTrip{true, toGo, 0.0f, 0.0f, 0.0f};
        if (velocity != nullptr)
            trip->covered += std::sqrt(velocity->x * velocity->x + velocity->z * velocity->z) * dt;
        trip->backAt = 0.0f;
        return true;
    }
    if (!trip->active)
        return false;
    if (trip->backAt == 0.0f)
        trip->backAt = now;
    const float lost = std::min(toGo - trip->toGoAtLeaving, trip->covered);
    if (lost > trip->counted) {
        *drovenBack += lost - trip->counted;
        trip->counted = lost;
    }
    if (now - trip->backAt >= kOffRoadReturn)
        trip->active = false;
    return true;
}

// Adds the distance each racer still racing drove against the race's way since the last
// measurement (a car backing out of a pile-up, or turned round in it), and the ground lost on a
// trip far off the roads.
void MeasureDrivingBack(GRaceStatus& race)
{
    State& s = S();
    const float now = race.GetRaceTime();
    const float dt = now - s.measuredAt;
    s.measuredAt = now;
    if (!(dt > 0.0f) || dt > 1.0f)
        return;
    for (int i = 0; i < race.GetRacerCount() && i < GRaceStatus::kMaxRacers; ++i) {
        GRacerInfo* racer = race.GetRacerInfoByIndex(i);
        if (racer == nullptr || racer->HasFlags(kRacerFinished))
            continue;
        ISimable* object = RacerObject(*racer);
        if (MeasureOffRoadTrip(race, *racer, object, now, dt, &s.offRoad[i], &s.drovenBack[i]))
            continue;
        const IRigidBody* body = FindSibling<IRigidBody>(object);
        const bVector3* v = body != nullptr ? body->GetLinearVelocity() : nullptr;
        if (v != nullptr)
            s.drovenBack[i] += RouteStepBack(race, object, *v, dt);
    }
}

// A racer that crossed the line completed the race (the finish the race sends the others at its
// end carries no completion): its order and time are taken when it happens.
// Over the line, or the winner of a race decided by a lead (an outrun, a highway battle).
bool Completed(GRacerInfo& racer)
{
    return (racer.HasFlags(kRacerCompleted) || racer.HasFlags(kFinishReasonChallenge)) && !racer.HasFlags(kRacerFailed);
}

// Why a racer that was put out of the race is out (its car totalled, its engine blown, retired by
// its AI); null for a racer that was not.
const char* OutCause(const GRacerInfo& racer)
{
    if (racer.HasFlags(kFinishReasonDestroyed))
        return "totalled";
    if (racer.HasFlags(kFinishReasonEngineBlown))
        return "engine blown";
    if (racer.HasFlags(kFinishReasonRetired))
        return "retired";
    return nullptr;
}

// The racers in place order: those that finished by their finish, then the others by the race's
// ranking.
std::vector<GRacerInfo*> InPlaceOrder(GRaceStatus& race)
{
    std::vector<GRacerInfo*> racers;
    for (int i = 0; i < race.GetRacerCount(); ++i)
        if (GRacerInfo* r = race.GetRacerInfoByIndex(i))
            racers.push_back(r);
    auto key = [](GRacerInfo* r) {
        const int i = r->GetIndex();
        const int order = i >= 0 && i < GRaceStatus::kMaxRacers ? S().finishOrder[i] : 0;
        if (order != 0)
            return order;
        return 100 + (r->GetRanking() > 0 ? r->GetRanking() : 99);
    };
    std::stable_sort(racers.begin(), racers.end(), [&](GRacerInfo* a, GRacerInfo* b) { return key(a) < key(b); });
    return racers;
}

// The racers in the race's own places (those its ranking has not placed yet last, by index).
std::vector<GRacerInfo*> InRankingOrder(GRaceStatus& race)
{
    std::vector<GRacerInfo*> racers;
    for (int i = 0; i < race.GetRacerCount(); ++i)
        if (GRacerInfo* r = race.GetRacerInfoByIndex(i))
            racers.push_back(r);
    auto key = [](GRacerInfo* r) { return r->GetRanking() > 0 ? r->GetRanking() : 99; };
    std::stable_sort(racers.begin(), racers.end(), [&](GRacerInfo* a, GRacerInfo* b) { return key(a) < key(b); });
    return racers;
}

// Beside each second's line, the traffic the race has: the cars out on the road, what the traffic
// manager may have now, where the player drives, what it has placed and taken away, and the police
// vehicles out.
void ReportTraffic(int second)
{
    TrafficReport t;
    if (!Seam<IAISystem>::Get().GetTrafficReport(&t))
        return;
    char where[48];
    if (t.onHighway)
        std::snprintf(where, sizeof where, "on the highway, %d pattern(s)", t.patterns);
    else
        std::snprintf(where, sizeof where, "in the city");
    std::printf("traffic: %d s: %d car(s) out, %d asked for, budget %d (density %.0f %%), %s; %u placed and %u "
                "removed so far, %d police vehicle(s) out\n",
                second, t.live, t.requests, t.budget, double(t.density * 100.0f), where, t.placed, t.removed, t.police);
}

// Beside each second's line, the police vehicles out in the race (none: no line): each one's
// vehicle number, its speed, whether a pursuit holds it and whom it chases, and what its AI does.
void ReportPolice(int second)
{
    std::vector<PoliceCarView> cars;
    Seam<IAISystem>::Get().GetPoliceCars(&cars);
    if (cars.empty())
        return;
    std::string line = "police: " + std::to_string(second) + " s:";
    for (const PoliceCarView& c : cars) {
        char one[192];
        std::snprintf(one, sizeof one, " %s %u at %.1f m/s, %s, %s %s;", c.helicopter ? "helicopter" : "cop car", c.vehicle,
                      double(c.speed),
                      !c.inPursuit ? "in no pursuit" : c.chasesPlayer ? "chasing the player's car" : "chasing another car",
                      *c.goal != '\0' ? c.goal : "no goal", *c.action != '\0' ? c.action : "no action");
        line += one;
    }
    line.pop_back();
    std::printf("%s\n", line.c_str());
}

// A line a second of race time: each racer at the place the race gives it, with its speed and its
// distance to go.
void ReportSecond(GRaceStatus& race, int second)
{
    std::string line = "race: " + std::to_string(second) + " s:";
    char text[160];
    int position = 0;
    for (GRacerInfo* racer : InRankingOrder(race)) {
        char name[32];
        ++position;
        const int place = racer->GetRanking() > 0 ? racer->GetRanking() : position;
        if (Completed(*racer))
            std::snprintf(text, sizeof text, " %d. %s finished;", place, RacerName(*racer, name, sizeof name));
        else if (const char* out = OutCause(*racer))
            std::snprintf(text, sizeof text, " %d. %s %s;", place, RacerName(*racer, name, sizeof name), out);
        else if (racer->IsKnockedOut()) {
            // A knocked-out player scores by hitting the racers still in; its score is shown.
            const int points = int(racer->GetScore());
            if (points > 0)
                std::snprintf(text, sizeof text, " %d. %s knocked out, %d points;", place,
                              RacerName(*racer, name, sizeof name), points);
            else
                std::snprintf(text, sizeof text, " %d. %s knocked out;", place, RacerName(*racer, name, sizeof name));
        } else {
            // A racer that drove back against the race's way says how far, as its distance to go
            // rises by as much.
            const int i = racer->GetIndex();
            const float back = i >= 0 && i < GRaceStatus::kMaxRacers ? S().drovenBack[i] : 0.0f;
            char drove[40] = "";
            if (back >= 0.5f)
                std::snprintf(drove, sizeof drove, " (drove back %.0f m)", double(back));
            std::snprintf(text, sizeof text, " %d. %s %.1f m/s %.0f m to go%s%s;", place,
                          RacerName(*racer, name, sizeof name), double(RacerSpeed(RacerObject(*racer))),
                          double(DistanceToGo(race, *racer)), MissedCheckpoint(race, *racer) ? " (checkpoint missed)" : "",
                          drove);
        }
        line += text;
    }
    std::fill(std::begin(S().drovenBack), std::end(S().drovenBack), 0.0f);
    if (!line.empty() && line.back() == ';')
        line.pop_back();
    std::printf("%s\n", line.c_str());
    ReportTraffic(second);
    ReportPolice(second);
    ++S().outcome.secondsReported;
}

float BestSplit(GRaceStatus& race, int racer)
{
    float best = 0.0f;
    for (int lap = 0; lap < kRaceTableLaps; ++lap)
        for (int cp = 0; cp < kRaceTableCheckpoints; ++cp) {
            const float t = race.GetSplitTime(lap, cp, racer, false);
            if (t > 0.0f && (best == 0.0f || t < best))
                best = t;
        }
    return best;
}

void NoteFinishes(GRaceStatus& race)
{
    State& s = S();
    for (int i = 0; i < race.GetRacerCount() && i < GRaceStatus::kMaxRacers; ++i) {
        GRacerInfo* racer = race.GetRacerInfoByIndex(i);
        if (racer == nullptr || s.finishOrder[i] != 0 || !Completed(*racer))
            continue;
        s.finishOrder[i] = ++s.finishedCount;
        const float own = racer->GetRaceTimerSeconds();
        s.finishTime[i] = own > 0.0f ? own : race.GetRaceTime();
    }
}

void TakeResults(GRaceStatus& race)
{
    Outcome& o = S().outcome;
    o.results.clear();
    for (GRacerInfo* racer : InPlaceOrder(race)) {
        char name[32];
        Result r;
        const int i = racer->GetIndex();
        const bool known = i >= 0 && i < GRaceStatus::kMaxRacers;
        r.name = RacerName(*racer, name, sizeof name);
        r.finished = known && S().finishOrder[i] != 0;
        r.place = r.finished ? S().finishOrder[i] : 0;
        r.time = r.finished ? S().finishTime[i] : 0.0f;
        r.bestSplit = BestSplit(race, i);
        r.human = racer->IsHumanOpponent() || racer->GetIsLocalPlayer();
        r.local = racer->GetIsLocalPlayer();
        r.knockedOut = !r.finished && racer->IsKnockedOut();
        const char* out = r.finished ? nullptr : OutCause(*racer);
        r.out = out != nullptr ? out : "";
        r.points = r.knockedOut ? int(racer->GetScore()) : 0;
        o.results.push_back(r);
    }
    // Finishers by their place, then the others in the race's order.
    std::stable_sort(o.results.begin(), o.results.end(), [](const Result& a, const Result& b) {
        return (a.finished ? a.place : 99) < (b.finished ? b.place : 99);
    });
    o.stateHash = RaceStateHash(race);
    o.finished = true;
    std::printf("race: results of \"%s\" (race-state hash %08X):\n", S().name.c_str(), o.stateHash);
    for (const Result& r : o.results) {
        if (r.finished)
            std::printf("race:   %d. %-20s %8.3f s, best split %.3f s%s\n", r.place, r.name.c_str(), double(r.time),
                        double(r.bestSplit), r.human ? " (player)" : "");
        else if (r.points > 0)
            std::printf("race:   -- %-20s knocked out, %d points%s\n", r.name.c_str(), r.points,
                        r.human ? " (player)" : "");
        else
            std::printf("race:   -- %-20s %s%s\n", r.name.c_str(),
                        !r.out.empty() ? r.out.c_str() : r.knockedOut ? "knocked out" : "did not finish",
                        r.human ? " (player)" : "");
    }
}

// The race named by event id or record name; null when none.
IEventParameters* FindRace(const std::string& name)
{
    GRaceDatabase* db = GRaceDatabase::Get();
    if (db == nullptr)
        return nullptr;
    const uint32_t key = Attrib::StringToKey(name.c_str());
    if (IEventParameters* p = db->GetRaceParameters(key))
        return p;
    for (int i = 0; i < db->GetNumEvents(); ++i) {
        IEventParameters* p = db->GetEventByIndex(i);
        if (p == nullptr)
            continue;
        const char* id = p->GetEventID();
        if ((id != nullptr && name == id) || p->GetCollectionKey() == key)
            return p;
    }
    return nullptr;
}

// The file the race database was read from.
std::string RaceDatabaseFile()
{
    GManager* manager = GManager::Get();
    const char* name = manager != nullptr ? manager->GetFileName() : nullptr;
    return name != nullptr && name[0] != '\0' ? name : "the gameplay data";
}

// The race cannot run: said on standard error, kept for the report; an unattended run ends.
void Fail(const std::string& why)
{
    State& s = S();
    s.outcome.failure = why;
    std::fprintf(stderr, "race: %s\n", why.c_str());
    s.name.clear();
    if (s.autopilot)
        SetQuitRequested(true);
}

void Start()
{
    State& s = S();
    // The game roams free once its status says so; a benchmark run's skip-front-end hub starts no
    // free-roam activity (nothing there sets the status roaming), and its free roam is the hub's own.
    IGameStatus* game = Seam<IGameplay>::Get().GameStatus();
    GHub* current = GHub::Current();
    const bool skipFERoams = current != nullptr && current->GetGameMode() == kGameModeSkipFE && current->InFreeRoam();
    if (game == nullptr || !(game->IsRoaming() || skipFERoams))
        return;
    IEventParameters* found = FindRace(s.name);
    if (found == nullptr) {
        Fail("no race \"" + s.name + "\" in the race database (" + RaceDatabaseFile() + ")");
        return;
    }
    const uint32_t race = found->GetCollectionKey();
    if (GRaceParametersImpl* parameters = GRaceDatabase::AsRace(found)) {
        // Every opponent's car type must be a vehicle the car database holds: otherwise the
        // vehicle maker would quietly put a plain car in its place.
        for (int i = 0; i < parameters->GetNumOpponents(); ++i) {
            GRuntimeInstance* opponent = parameters->GetOpponent(i);
            const char* car = opponent != nullptr ? opponent->GetTextAttribute(kCarTypeKey) : nullptr;
            if (car == nullptr || car[0] == '\0')
                continue;
            if (Attrib::FindCollection(GCharacter::kPVehicleClassKey, Attrib::StringToKey(car)) == nullptr) {
                Fail("the race \"" + s.name + "\" (" + RaceDatabaseFile() + ") names the car type \"" + car +
                     "\" for its opponent \"" + Attrib::Gen::gameplay::ShortName(opponent->GetRecord().GetRecordName()) +
                     "\", which no vehicle record of the attribute database holds");
                return;
            }
        }
        // The race as the quick-race screen would set it up: every opponent the race names (up to
        // the grid's seven), its laps and its traffic.
        GQuickRaceOptions options;
        options.opponents = std::clamp(parameters->GetNumOpponents(), 0, options.maxOpponents);
        options.aiRacing = options.opponents > 0;
        options.laps = std::max(parameters->GetNumLaps(), 1);
        options.trafficLevel = parameters->GetTrafficLevel();
        if (GHubServices::QuickRaceOptionsChooser choose = GHubServices::GetQuickRaceOptionsChooser())
            choose(int32_t(parameters->GetRaceType()), parameters->GetNumLaps(), options.trafficLevel,
                   options.opponents, &options);
        GHubServices::SetQuickRaceOptions(options);
    }
    // The car, as the quick race's car choice would make it: without a car chosen in the front
    // end (value 7000 none), the player races the car it drives, so the quick-race hub keeps it.
    GHubServices& services = GHubServices::Get();
    if (services.DataInt(kValueQuickRaceCar, 0) < 0)
        if (const GHubSimHelper* helper = GHubSimHelper::Get(); helper != nullptr && helper->GetCarRecord(0) >= 0)
            services.SetDataInt(kValueQuickRaceCar, 0, helper->GetCarRecord(0));
    // An online race starts from the online hub, which the online layer made current once the
    // online clock was synced (its adapter online for the whole race); any other race is a quick
    // race.
    if (GHub::GetCurrentGameMode() != kGameModeOnline)
        GHub::SwitchToGameMode(kGameModeQuickRace);
    GHub* hub = GHub::Current();
    if (hub == nullptr || hub->PrepareEvent(race) == nullptr) {
        Fail("the race \"" + s.name + "\" has no activity to start (" + RaceDatabaseFile() + ")");
        return;
    }
    hub->StartCurrentEvent();
    s.outcome.started = true;
    // The race-start cinematic: the player's camera plays the race intro take (the content's
    // "NISRaceIntros" take of that name) before the countdown, then goes back to the car.
    Seam<ICameras>::Get().SetCinematicMoment(kRaceStartTake, 0, kRaceIntrosContext);
    Seam<ICameras>::Get().SetDirectorAction(1, "CDActionIce");
    const int32_t mode = hub->GetGameMode();
    std::printf("race: \"%s\" starts from the %s hub\n", s.name.c_str(),
                mode == kGameModeQuickRace ? "quick-race" : mode == kGameModeOnline ? "online" : "current");
}

} // namespace

void Request(const std::string& name, bool autopilot)
{
    Reset();
    S().name = name;
    S().autopilot = autopilot;
    S().outcome.requested = !name.empty();
}

void Reset() { S() = State{}; }

const Outcome& GetOutcome() { return S().outcome; }

void Update()
{
    State& s = S();
    // Without a race of its own to run, the autopilot drives the player's car in each race the
    // run plays (one the front end or the world map starts): once the race has its racers, until
    // it is gone.
    if (s.autopilot && s.name.empty()) {
        GRaceStatus* race = GRaceStatus::Get();
        if (race == nullptr)
            s.autopilotSet = false;
        else if (!s.autopilotSet && race->GetRacerCount() > 0) {
            GameCore::Lua::Natives::ForceAIControl(0);
            s.autopilotSet = true;
        }
        return;
    }
    if (!s.outcome.requested || s.name.empty())
        return;
    if (!s.outcome.started) {
        Start();
        return;
    }
    GRaceStatus* race = GRaceStatus::Get();
    if (race == nullptr) {
        if (s.outcome.finished && !s.outcome.returned) {
            IGameStatus* game = Seam<IGameplay>::Get().GameStatus();
            if (game != nullptr && game->IsRoaming()) {
                s.outcome.returned = true;
                s.returnedAt = Sim::GetTime();
                std::printf("race: back to free roaming\n");
                // The career, with the race's results, is saved as the career hub does on
                // entering free roaming.
                GHubServices::Get().PostAutoSave();
            }
        }
        // An unattended race ends the run a little while after the game roams free again.
        if (s.outcome.returned && s.autopilot && !s.quitAsked && Sim::GetTime() - s.returnedAt >= kRoamAfterRace) {
            s.quitAsked = true;
            SetQuitRequested(true);
        }
        return;
    }
    // A race whose checkpoints no road joins cannot be raced: the racers would stand still. The
    // route is built before the countdown ends.
    if (!s.routeChecked && race->IsMasterTimerRunning()) {
        s.routeChecked = true;
        if (race->IsRouteBroken()) {
            Fail("the race \"" + s.name + "\" (" + RaceDatabaseFile() +
             ") cannot be raced: no road route joins its start, checkpoints and finish");
            return;
        }
    }
    if (s.autopilot && !s.autopilotSet && race->GetRacerCount() > 0) {
        GameCore::Lua::Natives::ForceAIControl(0);
        s.autopilotSet = true;
    }
    if (race->IsMasterTimerRunning()) {
        NoteFinishes(*race);
        s.timerSeen = true;
        s.outcome.raced = true;
        MeasureDrivingBack(*race);
        const int second = int(race->GetRaceTime());
        if (second > s.lastSecond) {
            s.lastSecond = second;
            if (second > 0)
                ReportSecond(*race, second);
        }
        return;
    }
    if (s.timerSeen && !s.outcome.finished) {
        NoteFinishes(*race);
        TakeResults(*race);
        // The race is over: the finish camera plays, as the post-race script asks for it.
        GameCore::Lua::Natives::PlayFinishCamera(nullptr, "");
    }
}

std::string DescribeRun()
{
    const Outcome& o = S().outcome;
    if (!o.requested)
        return std::string();
    if (!o.failure.empty())
        return "race: " + o.failure;
    char text[256];
    int finished = 0;
    for (const Result& r : o.results)
        finished += r.finished ? 1 : 0;
    std::snprintf(text, sizeof text,
                  "race: %s, %s, %d of %zu racer(s) finished, %d second(s) reported, race-state hash %08X%s",
                  o.started ? "started" : "not started", o.raced ? "raced" : "never raced", finished, o.results.size(),
                  o.secondsReported, o.stateHash, o.returned ? ", back to free roaming" : "");
    return text;
}

} // namespace GRunRace
