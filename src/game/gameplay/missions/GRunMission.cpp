/*
 * Drives one requested mission through a fixed sequence of stages, advanced by polling: requested,
 * started, running, ended, returned, quit asked. Request fills the single shared State, and each
 * Update compares the game with the stage reached and moves on when the next condition holds. The
 * stage flags are only ever set, never cleared, until Reset or a new Request replaces the whole
 * State. A mission that cannot be found or prepared leaves the sequence through Fail, which
 * records the reason and asks the program to quit.
 */
#include "game/gameplay/missions/GRunMission.h"

#include "game/core/attrib/AttribKey.h"
#include "game/engine/events/MainEventSchedule.h"
#include "game/engine/events/targets/SimInterfaces.h"
#include "game/gameplay/public/GHub.h"
#include "game/gameplay/public/IGameplay.h"
#include "game/gameplay/race/GRaceDatabase.h"

#include <cstdio>

namespace GRunMission {
namespace {

// Seconds of free roaming after the mission before the run ends.
constexpr float kRoamAfterMission = 2.0f;

struct State {
    std::string name;
    Outcome outcome;
    float returnedAt = 0.0f; // simulation seconds
    bool quitAsked = false;
};

State& S()
{
    static State s;
    return s;
}

// The mission named by event id or record name; null when none.
IEventParameters* FindMission(const std::string& name)
{
    GRaceDatabase* db = GRaceDatabase::Get();
    if (db == nullptr)
        return nullptr;
    // The record name is tried first; only when it finds nothing is the same text hashed and
    // looked up as a collection key.
    if (IEventParameters* p = db->GetMissionParametersByName(name.c_str()))
        return p;
    return db->FindMissionByCollectionKey(Attrib::StringToKey(name.c_str()));
}

void Fail(const std::string& why)
{
    State& s = S();
    s.outcome.failure = why;
    std::fprintf(stderr, "mission: %s\n", why.c_str());
    // The empty name stops Update from trying again, while outcome.requested stays true so that
    // DescribeRun still reports the failure.
    s.name.clear();
    SetQuitRequested(true);
}

void Start()
{
    // Returning before anything is marked started makes the next Update try again, so waiting for
    // the game costs nothing. The two Fail cases below are final.
    State& s = S();
    IGameStatus* game = Seam<IGameplay>::Get().GameStatus();
    GHub* hub = GHub::Current();
    // The career's beginning hands the game over to the career as it roams: the mission starts in
    // the hub that keeps it.
    if (game == nullptr || !game->IsRoaming() || hub == nullptr || hub->GetGameMode() == kGameModeCareerStart)
        return;
    IEventParameters* mission = FindMission(s.name);
    if (mission == nullptr) {
        Fail("no mission \"" + s.name + "\" in the race database");
        return;
    }
    if (hub->PrepareEvent(mission->GetCollectionKey()) == nullptr) {
        Fail("the mission \"" + s.name + "\" has no activity to start");
        return;
    }
    hub->StartCurrentEvent();
    s.outcome.started = true;
    std::printf("mission: \"%s\" starts from the current hub (game mode %d)\n", s.name.c_str(), hub->GetGameMode());
}

} // namespace

void Request(const std::string& name)
{
    // The reset comes first so that no flag or failure of an earlier run leaks into this one. An
    // empty name leaves nothing requested, and Update then does nothing.
    Reset();
    S().name = name;
    S().outcome.requested = !name.empty();
}

void Reset() { S() = State{}; }

// The reference points into the shared state, so a caller sees later updates through it, and Reset
// or Request blanks what it shows.
const Outcome& GetOutcome() { return S().outcome; }

void Update()
{
    State& s = S();
    if (!s.outcome.requested || s.name.empty())
        return;
    if (!s.outcome.started) {
        Start();
        return;
    }
    // The presence of a mission status is the only sign used for both the mission's beginning and
    // its end.
    const bool running = Seam<IGameplay>::Get().MissionStatus() != nullptr;
    if (running && !s.outcome.running) {
        s.outcome.running = true;
        s.outcome.runningAt = Sim::GetTime();
        std::printf("mission: \"%s\" runs at %.2f s\n", s.name.c_str(), double(s.outcome.runningAt));
        return;
    }
    // Absence counts as the end only after the status has been seen once. Without that test the
    // gap between starting the event and the status being made would read as a finished mission.
    if (!running && s.outcome.running && !s.outcome.ended) {
        s.outcome.ended = true;
        s.outcome.endedAt = Sim::GetTime();
        std::printf("mission: \"%s\" is over at %.2f s (%.2f s)\n", s.name.c_str(), double(s.outcome.endedAt),
                    double(s.outcome.endedAt - s.outcome.runningAt));
    }
    if (!s.outcome.ended)
        return;
    IGameStatus* game = Seam<IGameplay>::Get().GameStatus();
    // No return follows the ending above, so the end and the return to roaming can be recorded in
    // the same update.
    if (!s.outcome.returned && game != nullptr && game->IsRoaming()) {
        s.outcome.returned = true;
        s.returnedAt = Sim::GetTime();
        std::printf("mission: back to free roaming\n");
    }
    // With a return at 100.0 s, the quit is asked at the first update at or after 102.0 s.
    // quitAsked keeps later updates from asking again.
    if (s.outcome.returned && !s.quitAsked && Sim::GetTime() - s.returnedAt >= kRoamAfterMission) {
        s.quitAsked = true;
        SetQuitRequested(true);
    }
}

std::string DescribeRun()
{
    const State& s = S();
    const Outcome& o = s.outcome;
    if (!o.requested)
        return std::string();
    // A failure replaces the stage list, since the run went no further than the attempt to start.
    if (!o.failure.empty())
        return "mission: " + o.failure;
    char text[200];
    std::snprintf(text, sizeof text, "mission: %s, %s, %s%s", o.started ? "started" : "not started",
                  o.running ? "ran" : "never ran", o.ended ? "ended" : "did not end",
                  o.returned ? ", back to free roaming" : "");
    return text;
}

} // namespace GRunMission
