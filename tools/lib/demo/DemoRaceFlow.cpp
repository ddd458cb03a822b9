#include "demo/DemoRaceFlow.h"

#include "game/core/UCrc32.h"

#include <algorithm>
#include <cstdio>
#include <stdexcept>

namespace nrtools {
namespace {

// The checkpoint trigger template is known by its key only.
constexpr const char* kCheckpointTemplate = "0x76720F56";
constexpr const char* kFinishLineTemplate = "finishline";
constexpr const char* kRaceTemplate = "race";
// The root event record is known by its key only.
constexpr const char* kRootEventRecord = "0x8FF913DE";
constexpr const char* kEventTemplate = "gpcore/events/event_template";

GameplayRecord* FindRecord(std::vector<GameplayRecord>& records, const std::string& name)
{
    auto it = std::find_if(records.begin(), records.end(), [&](const GameplayRecord& r) { return r.name == name; });
    return it != records.end() ? &*it : nullptr;
}

bool HasRecord(const std::vector<GameplayRecord>& records, const std::string& name)
{
    return std::any_of(records.begin(), records.end(), [&](const GameplayRecord& r) { return r.name == name; });
}

GameplayRecord Record(const std::string& name, const std::string& parent, uint8_t kind, bool isTemplate = false)
{
    GameplayRecord r;
    r.name = name;
    r.parent = parent;
    r.kind = kind;
    r.isTemplate = isTemplate;
    return r;
}

// A copy of a marker's place (authored "Position" and "Rotation") onto another record.
void CopyPlace(const GameplayRecord& marker, GameplayRecord& to)
{
    for (const auto& v : marker.vectors)
        if (v.first == "Position")
            to.vectors.push_back(v);
    for (const auto& f : marker.floats)
        if (f.first == "Rotation")
            to.floats.push_back(f);
}

// A trigger of the template at a marker's place, a box across the road (along, across, up)
// deep enough that a car at speed is inside it for several ticks, sending `enterMessage` when a
// car enters it. The trigger keeps its own place so it needs no marker of a streamed pack.
GameplayRecord Trigger(const std::string& name, const std::string& parent, const GameplayRecord& marker,
                       const std::string& enterMessage, float width)
{
    GameplayRecord r = Record(name, parent, 6);
    CopyPlace(marker, r);
    r.vectors.push_back({"Dimensions", {kDemoTriggerDepth, width, 10.0f}});
    r.texts.push_back({"EnterMessage", enterMessage});
    return r;
}

// The handlers' bodies. `t` is the race activity's own table: t.next[r] is racer r's next
// checkpoint (0-based), t.lap[r] its completed laps, t.done[r] set once it finished. The race
// counts checkpoints from 1 (0 is the start line) and laps from 1 (the lap being started).
const char* const kSetUp =
    "  Game.SetRaceActivity(instance)\n"
    "  RaceStatus:ClearCheckpoints()\n"
    "  local cps = instance.Checkpoints\n"
    "  if cps ~= nil then\n"
    "    for i = 1, cps.Count do\n"
    "      local cp = cps[i]\n"
    "      if cp ~= nil then RaceStatus:AddCheckpoint(cp) end\n"
    "    end\n"
    "  end\n"
    // The event is prepared (its racers joined, its round values cleared) once, before its first
    // round: a later round of a multi-round event runs the race again with the event moved on.
    // Before its first round the event stands at no round, neither its first nor its last (the
    // demo's events have at most two rounds). Whether a round follows this one is taken now: the
    // room may move the event on to the next round while this one's results are still up.
    "  local later = GEvent:IsMultiRound() and (GEvent:IsFirstRound() or GEvent:IsLastRound())\n"
    "  if not later then GEvent:Prepare() end\n"
    "  t.roundFollows = GEvent:IsMultiRound() and not GEvent:IsLastRound()\n"
    "  RaceStatus:Prepare()\n"
    // A knockout's scores start from nothing.
    "  if (instance.KnockoutsPerLap or 0) > 0 then Game.KnockoutRaceSetup() end\n"
    "  RaceStatus:PlaceGrid(instance.StartMarker)\n"
    "  Game.SetAllStaging(true)\n"
    "  Game.StartRace(instance)\n"
    "  if Game.IsOnlineGame() then\n"
    "    t.heldForStart = true\n"
    "    t.heldAt = Game.GetSimTime()\n"
    "  else\n"
    "    t.heldForLoad = true\n"
    "    t.heldAt = Game.GetSimTime()\n"
    "    GameStatus:NotifyScriptWhenLoaded()\n"
    "  end\n";

// An online race is held on its grid until the room's start time, which the online race flow
// announces with "MPreRaceSynch" on every side at once: its countdown starts then. A word that
// never comes (no room, or it came before the grid was set up) holds it no longer than
// kDemoOnlineHoldLimit seconds.
const char* const kPreRaceSynch =
    "  if not t.heldForStart then return end\n"
    "  t.heldForStart = nil\n"
    "  RaceStatus:DoCountDown(instance, instance.StartMarker, false)\n";

// An offline race stays on its grid until what it needs has loaded (the game status reports it
// with "MLoadingComplete") and the player's HUD is ready, which it is once the loading screen is
// gone: the countdown starts then, where the player sees it. A report or a HUD that never comes
// holds it no longer than kDemoOnlineHoldLimit seconds.
const char* const kLoadingComplete = "  if t.heldForLoad then t.loaded = true end\n";

std::string HoldLimit()
{
    char limit[32];
    std::snprintf(limit, sizeof limit, "%.1f", double(kDemoOnlineHoldLimit));
    return std::string("  if t.heldForStart and Game.GetSimTime() - t.heldAt > ") + limit +
           " then\n"
           "    t.heldForStart = nil\n"
           "    RaceStatus:DoCountDown(instance, instance.StartMarker, false)\n"
           "  end\n"
           "  if t.heldForLoad and ((t.loaded and Game.PlayerHudExist()) or Game.GetSimTime() - t.heldAt > " +
           limit +
           ") then\n"
           "    t.heldForLoad = nil\n"
           "    RaceStatus:DoCountDown(instance, instance.StartMarker, false)\n"
           "  end\n";
}

// The script counts racers from 1, as Game.GetRacerElement and Game.GetRacerIndex do.
const char* const kCountdownComplete =
    "  for i = 1, Game.GetNumRacers() do\n"
    "    local car = Game.GetRacerElement(i)\n"
    "    if car ~= nil then\n"
    "      local racer = RaceStatus:GetRacerInfo(car)\n"
    "      if racer ~= nil then\n"
    "        racer:StartRace()\n"
    "        local cps = instance.Checkpoints\n"
    "        local goal = instance.FinishLine\n"
    "        if cps ~= nil and cps.Count > 0 then goal = cps[1] end\n"
    "        if goal ~= nil then racer:SetNextGoal(goal) end\n"
    "        if goal ~= nil and racer:GetIsLocalPlayer() then Game.NavigatePlayerTo(goal, nil, 0, true) end\n"
    "      end\n"
    "    end\n"
    "  end\n"
    // A race with a patrol lets the police in for that one car: no other cop joins it and no
    // pursuit starts.
    "  if instance.PatrolStart ~= nil then Game.NoNewPursuitsOrCops() end\n"
    "  Game.NotifyCountdownDone()\n"
    "  RaceStatus:StartMasterTimer()\n"
    // From the go to the finish the race is actively raced (a lead race's observer watches it).
    "  RaceStatus:SetActivelyRacing(true)\n"
    "  ChangeState(\"racing\")\n";

// A race that names a patrol's start ("PatrolStart", a marker) has a police patrol car placed
// there, facing the marker's way, once the player takes the first checkpoint.
std::string CheckpointEnter()
{
    const std::string patrol = std::string("      Game.SpawnCop(patrol, \"") + kDemoRacePatrolCar + "\", false, false)\n";
    return "  local racer = message.Element\n"
           "  if racer == nil then return end\n"
           "  local r = Game.GetRacerIndex(racer)\n"
           "  if r == nil or r < 0 then return end\n"
           "  if t.out ~= nil and t.out[r] then return end\n"
           "  t.next = t.next or {}\n"
           "  local want = t.next[r] or 0\n"
           "  local cps = instance.Checkpoints\n"
           "  if cps == nil or want >= cps.Count then return end\n"
           "  if cps[want + 1] == message.Sender then\n"
           "    Game.NotifyCheckpointReached(racer, want + 1)\n"
           "    t.next[r] = want + 1\n"
           "    local info = RaceStatus:GetRacerInfo(racer)\n"
           "    local patrol = instance.PatrolStart\n"
           "    if patrol ~= nil and want == 0 and not t.patrolPlaced and info ~= nil and info:GetIsLocalPlayer() then\n"
           "      t.patrolPlaced = true\n" +
           patrol +
           // Placing a cop allows new pursuits again, so the patrol race shuts them off once more.
           "      Game.NoNewPursuitsOrCops()\n"
           "    end\n"
           "    if info ~= nil then\n"
           "      local goal = instance.FinishLine\n"
           "      if want + 1 < cps.Count then goal = cps[want + 2] end\n"
           "      if goal ~= nil then info:SetNextGoal(goal) end\n"
           "      if goal ~= nil and info:GetIsLocalPlayer() then Game.NavigatePlayerTo(goal, nil, 0, true) end\n"
           "    end\n"
           "  end\n";
}

const char* const kFinishLineEnter =
    "  local line = instance.FinishLine\n"
    "  if line == nil or message.Sender ~= line then return end\n"
    "  local racer = message.Element\n"
    "  if racer == nil then return end\n"
    "  local r = Game.GetRacerIndex(racer)\n"
    "  if r == nil or r < 0 then return end\n"
    "  t.next = t.next or {}\n"
    "  t.lap = t.lap or {}\n"
    "  t.done = t.done or {}\n"
    "  if t.done[r] then return end\n"
    "  local cps = instance.Checkpoints\n"
    "  local count = 0\n"
    "  if cps ~= nil then count = cps.Count end\n"
    "  if (t.next[r] or 0) < count then return end\n"
    "  local laps = instance.NumLaps or 1\n"
    "  if laps < 1 then laps = 1 end\n"
    "  local lap = (t.lap[r] or 0) + 1\n"
    "  t.lap[r] = lap\n"
    "  if lap < laps then\n"
    "    Game.NotifyLapFinished(racer, lap + 1)\n"
    "    t.next[r] = 0\n"
    "    local info = RaceStatus:GetRacerInfo(racer)\n"
    "    if info ~= nil and count > 0 then\n"
    "      info:SetNextGoal(cps[1])\n"
    "      if info:GetIsLocalPlayer() then Game.NavigatePlayerTo(cps[1], nil, 0, true) end\n"
    "    end\n"
    // A knockout: once all but the lap's knockouts of the racers still in have completed the
    // lap, those that have not are out.
    "    local per = instance.KnockoutsPerLap or 0\n"
    "    if per > 0 then\n"
    "      t.out = t.out or {}\n"
    "      t.laps = t.laps or {}\n"
    "      t.laps[lap] = (t.laps[lap] or 0) + 1\n"
    "      local n = Game.GetNumRacers()\n"
    "      local still = 0\n"
    "      for i = 1, n do if not t.out[i] then still = still + 1 end end\n"
    "      if t.laps[lap] == still - per then\n"
    "        for i = 1, n do\n"
    "          if not t.out[i] and (t.lap[i] or 0) < lap then\n"
    "            local car = Game.GetRacerElement(i)\n"
    "            t.out[i] = true\n"
    "            t.done[i] = true\n"
    "            if car ~= nil then\n"
    "              Game.KnockoutRacer(car)\n"
    "              local gone = RaceStatus:GetRacerInfo(car)\n"
    "              if gone ~= nil then gone:FinishRace(26) end\n"
    "            end\n"
    "          end\n"
    "        end\n"
    "        if Game.AllRacersDone() then ChangeState(\"finished\") end\n"
    "      end\n"
    "    end\n"
    "    return\n"
    "  end\n"
    "  t.done[r] = true\n"
    "  local info = RaceStatus:GetRacerInfo(racer)\n"
    "  if info ~= nil and info:GetIsLocalPlayer() then Game.ShowGPS(false) end\n"
    "  Game.NotifyRaceFinished(racer)\n"
    "  if t.firstFinish == nil then t.firstFinish = Game.GetSimTime() end\n"
    "  if Game.AllRacersDone() then ChangeState(\"finished\") end\n";

// A racer's finish the race's script takes when it is told of it. A lead race (an outrun, a
// highway battle) is decided by its observer, which finishes every racer once the leader's lead
// reaches the winning gap: the winner with 0x102, the others with 0x0A; when all have, the race is
// over. In any race a racer whose car was destroyed (a crash that totalled it: 0x2A), whose engine
// blew (0x4A) or that its AI retired (0x8A) is out: it takes that finish. Once no player is left
// racing, the race is over for them `kDemoOutHold` seconds later (the crash camera's shot of a
// totalled car plays to its end first) and the racers still on the road do not finish.
const char* const kRacerFinishReported =
    "  local kind = instance.RaceType\n"
    "  local car = message.Racer\n"
    "  local reason = message.Reason\n"
    "  if car == nil then return end\n"
    "  local out = reason == 42 or reason == 74 or reason == 138\n"
    "  local decided = (kind == 4 or kind == 5) and (reason == 258 or reason == 10)\n"
    "  if not out and not decided then return end\n"
    "  local info = RaceStatus:GetRacerInfo(car)\n"
    "  if info == nil then return end\n"
    "  local r = Game.GetRacerIndex(car)\n"
    "  t.done = t.done or {}\n"
    "  if r == nil or r < 0 or t.done[r] then return end\n"
    "  t.done[r] = true\n"
    "  info:FinishRace(reason)\n"
    "  if info:GetIsLocalPlayer() then Game.ShowGPS(false) end\n"
    "  if decided and t.firstFinish == nil then t.firstFinish = Game.GetSimTime() end\n"
    "  if out and Game.AllHumanPlayersDone() then\n"
    "    if t.overAt == nil then t.overAt = Game.GetSimTime() end\n"
    "  elseif Game.AllRacersDone() then\n"
    "    ChangeState(\"finished\")\n"
    "  end\n";

std::string OutHold()
{
    char hold[32];
    std::snprintf(hold, sizeof hold, "%.1f", double(kDemoOutHold));
    return std::string("  if t.overAt == nil or Game.GetSimTime() - t.overAt < ") + hold +
           " then return end\n"
           "  t.overAt = nil\n"
           "  ChangeState(\"finished\")\n";
}

std::string SecondTick()
{
    char grace[32];
    std::snprintf(grace, sizeof grace, "%.1f", double(kDemoFinishGrace));
    return std::string("  if t.firstFinish == nil then return end\n"
                       "  local laps = instance.NumLaps or 1\n"
                       "  if laps < 1 then laps = 1 end\n"
                       "  if Game.GetSimTime() - t.firstFinish > ") +
           grace + " * laps then ChangeState(\"finished\") end\n";
}

// Each racer's total time is recorded from its race timer before the race status settles every
// timer on its recorded time: without the record the results would read a time of zero.
const char* const kFinished =
    "  RaceStatus:SetActivelyRacing(false)\n"
    "  RaceStatus:Finish(0)\n"
    "  RaceStatus:StopMasterTimer()\n"
    "  for i = 1, Game.GetNumRacers() do\n"
    "    local car = Game.GetRacerElement(i)\n"
    "    if car ~= nil then\n"
    "      local racer = RaceStatus:GetRacerInfo(car)\n"
    "      if racer ~= nil then racer:PrePassStatistics() end\n"
    "    end\n"
    "  end\n"
    "  RaceStatus:FinalizeStatistics()\n"
    "  t.shown = nil\n"
    "  t.finishedAt = Game.GetSimTime()\n";

// The finish scene plays first (its longest clip lasts 2 s); then a career race goes through the
// post-race flow, which hands the result to the career's rewards before the results show, and a
// quick race only shows its results. The results stay up for three seconds, then the race is done
// (its observers end with it, so a later round starts its own), the cars take damage again (the
// race over switched it off), the racers go and the game roams again. An event with a round
// after this one keeps its rounds, racers and values for it.
const char* const kAfterFinish =
    "  if t.finishedAt == nil or t.left then return end\n"
    "  if not t.shown then\n"
    "    if Game.GetSimTime() - t.finishedAt < 2.0 then return end\n"
    "    t.shown = true\n"
    "    t.shownAt = Game.GetSimTime()\n"
    "    if Game.IsCareerMode() then Game.EnterPostRaceFlow() else Game.ShowWinningPostRaceScreen() end\n"
    "    return\n"
    "  end\n"
    "  if Game.GetSimTime() - t.shownAt < 3.0 then return end\n"
    "  t.left = true\n"
    "  for i = 1, Game.GetNumRacers() do\n"
    "    local car = Game.GetRacerElement(i)\n"
    "    local racer = car ~= nil and RaceStatus:GetRacerInfo(car) or nil\n"
    "    if racer ~= nil then racer:EnableDamage(true) end\n"
    "  end\n"
    "  Game.RaceDone()\n"
    "  RaceStatus:Cleanup()\n"
    "  if not t.roundFollows then GEvent:Cleanup() end\n"
    "  GameStatus:SetRoaming()\n"
    "  Game.NotifyActivityFinsihed(instance)\n";

const char* const kRoam = "  GameStatus:SetRoaming()\n";

// The event's root activity starts the race of its first round. Online the hub starts it: its
// custom race of that round's event takes the room's settings (its laps, or its minutes) and the
// hub's cars, and is committed and started.
const char* const kRunFirstRound =
    "  local races = instance.races\n"

    "  if races == nil or races.Count < 1 then return end\n"
    "  if Game.IsOnlineGame() then\n"
    "    GHub:StartRace(0)\n"
    "    return\n"
    "  end\n"
    "  local race = races[1]\n"
    "  if race ~= nil then Activity.Run(race) end\n";

struct HandlerSource {
    const char* state;
    const char* message;
    std::string body;
};

const std::vector<HandlerSource>& RaceHandlers()
{
    static const std::vector<HandlerSource> handlers = {
        {"initial", "MStateEnter", kSetUp},
        {"initial", "MPreRaceSynch", kPreRaceSynch},
        {"initial", "MLoadingComplete", kLoadingComplete},
        {"initial", "MNotifySimTick", HoldLimit()},
        {"initial", "MCountdownComplete", kCountdownComplete},
        {"racing", "MCheckpointEnter", CheckpointEnter()},
        {"racing", "MTriggerEnter", kFinishLineEnter},
        {"racing", "MNotifyRacerFinished", kRacerFinishReported},
        {"racing", "MNotifyRaceTimeSecTick", SecondTick()},
        {"racing", "MNotifySimTick", OutHold()},
        {"finished", "MStateEnter", kFinished},
        {"finished", "MNotifySimTick", kAfterFinish},
    };
    return handlers;
}

DemoRaceFaults gFaults;

// The faults asked for, on the first race of the list (the sprint).
void ApplyFaults(std::vector<GameplayRecord>& resident, std::vector<GameplayRecord>& eventPack,
                 const DemoRaceFlowSpec& spec)
{
    if (gFaults.missingCarType)
        if (GameplayRecord* race = FindRecord(resident, spec.race))
            for (const GameplayRecord::KeyLink& link : race->keyLinks)
                if (link.attribute == "Opponents" && !link.targets.empty())
                    if (GameplayRecord* opponent = FindRecord(resident, link.targets.front()))
                        for (auto& text : opponent->texts)
                            if (text.first == "CarType")
                                text.second = kDemoMissingCarType;
    if (gFaults.unreachableCheckpoint && !spec.checkpointMarkers.empty())
        if (GameplayRecord* marker = FindRecord(eventPack, spec.checkpointMarkers.back()))
            for (auto& v : marker->vectors)
                if (v.first == "Position" && v.second.size() >= 2) {
                    // Authored (z, -x, y): 5 km north and east of the city.
                    v.second[0] = 5000.0f;
                    v.second[1] = -5000.0f;
                }
}

} // namespace

GameplayRecord DemoScriptState(const std::string& name, const std::string& stateName, const std::string& owner)
{
    GameplayRecord r = Record(name, "state", 3);
    r.texts.push_back({"Name", stateName});
    r.keyLinks.push_back({"templateref", {owner}, false});
    return r;
}

GameplayRecord DemoScriptHandler(const std::string& name, const std::string& state, const std::string& owner,
                       const std::string& messageType, const std::string& body)
{
    GameplayRecord r = Record(name, "messagehandler", 2);
    r.keyLinks.push_back({"stateref", {state}, false});
    r.keyLinks.push_back({"handler_owner", {owner}, false});
    r.ints.push_back({"MessageType", int32_t(UCrc32::HashString(messageType.c_str()))});
    char function[16];
    std::snprintf(function, sizeof function, "h_%08X", GameplayRecordKey(name));
    std::string error;
    r.bytes.push_back({"bytecode", CompileLuaChunk(std::string("function ") + function + "(instance, message, t)\n" +
                                                       body + "end\n",
                                                   "Handler", &error)});
    if (!error.empty())
        throw std::runtime_error("script " + name + ": " + error);
    return r;
}

void SetDemoRaceFaults(const DemoRaceFaults& faults) { gFaults = faults; }

void AddDemoRaceFlow(std::vector<GameplayRecord>& resident, std::vector<GameplayRecord>& eventPack,
                     const std::vector<DemoRaceFlowSpec>& races, const std::string& freeRoamActivity,
                     const std::string& freeRoamInitialState)
{
    // The trigger templates the race triggers derive from.
    if (!HasRecord(resident, kCheckpointTemplate))
        resident.push_back(Record(kCheckpointTemplate, "trigger", 0, true));
    if (!HasRecord(resident, kFinishLineTemplate))
        resident.push_back(Record(kFinishLineTemplate, "trigger", 0, true));

    if (!races.empty())
        ApplyFaults(resident, eventPack, races.front());
    for (const DemoRaceFlowSpec& spec : races) {
        const GameplayRecord* finishMarker = FindRecord(eventPack, spec.finishMarker);
        const GameplayRecord* startMarker = FindRecord(eventPack, spec.startMarker);
        if (FindRecord(resident, spec.race) == nullptr || finishMarker == nullptr || startMarker == nullptr)
            continue;
        // The triggers and the grid marker live beside the race (resident), at the places of the
        // event pack's markers.
        std::vector<std::string> checkpoints;
        for (size_t i = 0; i < spec.checkpointMarkers.size(); ++i) {
            const GameplayRecord* marker = FindRecord(eventPack, spec.checkpointMarkers[i]);
            if (marker == nullptr)
                continue;
            const std::string name = spec.race + "/checkpoint" + std::to_string(i + 1);
            resident.push_back(Trigger(name, kCheckpointTemplate, *marker, "MCheckpointEnter", spec.triggerWidth));
            checkpoints.push_back(name);
        }
        const std::string finish = spec.race + "/finishline";
        resident.push_back(Trigger(finish, kFinishLineTemplate, *finishMarker, "MTriggerEnter", spec.triggerWidth));
        const std::string grid = spec.race + "/grid";
        GameplayRecord gridMarker = Record(grid, "marker", 5);
        CopyPlace(*startMarker, gridMarker);
        resident.push_back(gridMarker);
        GameplayRecord* race = FindRecord(resident, spec.race);
        if (!checkpoints.empty())
            race->keyLinks.push_back({"Checkpoints", checkpoints, true});
        race->keyLinks.push_back({"FinishLine", {finish}, false});
        race->keyLinks.push_back({"StartMarker", {grid}, false});
        if (const GameplayRecord* patrolMarker =
                spec.patrolMarker.empty() ? nullptr : FindRecord(eventPack, spec.patrolMarker)) {
            GameplayRecord patrol = Record(spec.race + "/patrol", "marker", 5);
            CopyPlace(*patrolMarker, patrol);
            resident.push_back(patrol);
            race = FindRecord(resident, spec.race);
            race->keyLinks.push_back({"PatrolStart", {patrol.name}, false});
        }
        // The event object lists the race once a round.
        race->ints.push_back({"NumRounds", std::max(spec.rounds, 1)});
        if (spec.trafficLevel > 0) {
            race->ints.erase(std::remove_if(race->ints.begin(), race->ints.end(),
                                            [](const auto& i) { return i.first == "TrafficLevel"; }),
                             race->ints.end());
            race->ints.push_back({"TrafficLevel", spec.trafficLevel});
        }
        if (!spec.trafficPattern.empty()) {
            race->texts.erase(std::remove_if(race->texts.begin(), race->texts.end(),
                                             [](const auto& t) { return t.first == "TrafficPattern"; }),
                              race->texts.end());
            race->texts.push_back({"TrafficPattern", spec.trafficPattern});
        }
        if (spec.copsInRace)
            race->bools.push_back({"CopsInRace", true});

    }

    // The states and handlers belong to the race template, so every race derived from it runs
    // them (each with its own table).
    if (FindRecord(resident, kRaceTemplate) != nullptr && !HasRecord(resident, std::string(kRaceTemplate) + "/racing")) {
        for (const char* s : {"initial", "racing", "finished"})
            resident.push_back(DemoScriptState(std::string(kRaceTemplate) + "/" + s, s, kRaceTemplate));
        for (const HandlerSource& h : RaceHandlers())
            resident.push_back(DemoScriptHandler(std::string(kRaceTemplate) + "/" + h.state + "_" + h.message,
                                       std::string(kRaceTemplate) + "/" + h.state, kRaceTemplate, h.message, h.body));
    }

    // Free roaming starts by itself with the gameplay and puts the game into free roaming. Its
    // states belong to a template of its own (an activity owns the states of its templates).
    if (GameplayRecord* roam = FindRecord(resident, freeRoamActivity)) {
        const std::string roamTemplate = freeRoamActivity + "_template";
        GameplayRecord t = Record(roamTemplate, roam->parent, 0, true);
        roam->parent = roamTemplate;
        roam->bools.push_back({"0x883C65E3", true}); // AutoStart
        for (GameplayRecord& r : resident)
            if (r.parent == "state")
                for (GameplayRecord::KeyLink& link : r.keyLinks)
                    if (link.attribute == "templateref" && link.targets.size() == 1 && link.targets[0] == freeRoamActivity)
                        link.targets[0] = roamTemplate;
        // A parent comes before the records derived from it.
        const auto at = std::find_if(resident.begin(), resident.end(),
                                     [&](const GameplayRecord& r) { return r.name == freeRoamActivity; });
        resident.insert(at, t);
        resident.push_back(DemoScriptHandler(freeRoamActivity + "/roam_on_enter", freeRoamInitialState, freeRoamActivity,
                                   "MStateEnter", kRoam));
    }

    // The root event record: the event object's private copy of it lists the rounds of the event
    // in progress (its "races", one per round, filled when an event is set up).
    // The hub starts the root activity; its script runs the event's first round.
    if (!HasRecord(resident, kRootEventRecord) && !races.empty()) {
        resident.push_back(Record(kEventTemplate, "activity", 0, true));
        GameplayRecord root = Record(kRootEventRecord, kEventTemplate, 1);
        root.keyLinks.push_back({"races", {races.front().race}, true});
        resident.push_back(root);
        const std::string initial = std::string(kEventTemplate) + "/initial";
        resident.push_back(DemoScriptState(initial, "initial", kEventTemplate));
        resident.push_back(DemoScriptHandler(std::string(kEventTemplate) + "/initial_MStateEnter", initial, kEventTemplate,
                                   "MStateEnter", kRunFirstRound));
    }

    // The quick-race hub: a race named on the command line starts from it.
    if (!HasRecord(resident, kDemoQuickRaceHub)) {
        GameplayRecord hub = Record(kDemoQuickRaceHub, "hub", 0);
        hub.ints.push_back({"GameMode", 3});
        resident.push_back(hub);
    }
    if (!HasRecord(resident, kDemoOnlineHub)) {
        GameplayRecord hub = Record(kDemoOnlineHub, "hub", 0);
        hub.ints.push_back({"GameMode", 2});
        resident.push_back(hub);
    }
}

void AddDemoCareerHubs(std::vector<GameplayRecord>& resident)
{
    // The hubs derive from the template "hub" (a hub is a collection whose parent is "hub"); the
    // hub's activity owns the states of its templates, so the one "initial" state lives there.
    const std::string initial = "hub/initial";
    if (!HasRecord(resident, initial))
        resident.push_back(DemoScriptState(initial, "initial", "hub"));
    const char* const enterSelect = "  GHub:OnEnterHubSelect()\n";
    // The chosen event is prepared at once and started once the game runs again with the player's
    // HUD back (the world map it was chosen on has gone): its race's countdown shows on that HUD.
    const char* const prepareChosen = "  local index = message.EventIndex\n"
                                      "  if index == nil then return end\n"
                                      "  GHub:OnExitHubSelect()\n"
                                      "  GHub:StartEventFromIndex(index)\n"
                                      "  t.startPending = true\n";
    const char* const startPrepared = "  if not t.startPending or not Game.PlayerHudExist() then return end\n"
                                      "  t.startPending = nil\n"
                                      "  GHub:StartCurrentEvent()\n";
    // Back in free roam after an event: the hub takes start requests again.
    const char* const roamAgain = "  if t.startPending then return end\n"
                                  "  GHub:OnEnterHubSelect()\n";
    if (GameplayRecord* start = FindRecord(resident, kDemoCareerStartHub))
        start->kind = 1;
    if (!HasRecord(resident, kDemoCareerHub)) {
        GameplayRecord career = Record(kDemoCareerHub, "hub", 1);
        career.ints.push_back({"GameMode", 0});
        resident.push_back(career);
    }
    const std::string startHub = kDemoCareerStartHub, careerHub = kDemoCareerHub;
    resident.push_back(DemoScriptHandler(startHub + "/initial_MStateEnter", initial, startHub, "MStateEnter", enterSelect));
    resident.push_back(DemoScriptHandler(careerHub + "/initial_MStateEnter", initial, careerHub, "MStateEnter", enterSelect));
    resident.push_back(DemoScriptHandler(careerHub + "/initial_MHubEventStart", initial, careerHub, "MHubEventStart", prepareChosen));
    resident.push_back(DemoScriptHandler(careerHub + "/initial_MNotifySimTick", initial, careerHub, "MNotifySimTick", startPrepared));
    resident.push_back(DemoScriptHandler(careerHub + "/initial_MNotifyRoamStarted", initial, careerHub, "MNotifyRoamStarted", roamAgain));
    // The skip-front-end hub enters hub selection as its activity starts, as the career's hubs do:
    // with nothing in its event list that enters free roam.
    if (!HasRecord(resident, kDemoSkipFEHub)) {
        GameplayRecord skipFE = Record(kDemoSkipFEHub, "hub", 1);
        skipFE.ints.push_back({"GameMode", 1});
        resident.push_back(skipFE);
    }
    const std::string skipFEHub = kDemoSkipFEHub;
    resident.push_back(DemoScriptHandler(skipFEHub + "/initial_MStateEnter", initial, skipFEHub, "MStateEnter", enterSelect));
}

} // namespace nrtools
