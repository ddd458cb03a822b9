// Script functions that set a race or mission up and start it: the event's activity, start
// positions, staging on the line, the start itself (traffic, route, heat, cops), the end of the
// countdown and the race's sequence engine.
#include "game/ai/public/AIInterfaces.h"
#include "game/ai/public/IAISystem.h"
#include "game/audio/public/IAudio.h"
#include "game/core/attrib/AttribKey.h"
#include "game/engine/events/EventSys.h"
#include "game/engine/events/HashedName.h"
#include "game/engine/events/catalogue/GameFlowEvents.h"
#include "game/engine/events/catalogue/NoActionEvents.h"
#include "game/engine/events/targets/SimInterfaces.h"
#include "game/engine/events/targets/VehicleInterfaces.h"
#include "game/gameplay/public/GameplayInterfaces.h"
#include "game/gameplay/public/IGameplay.h"
#include "game/render/public/IRenderWorld.h"
#include "game/script/ScriptMessages.h"
#include "game/script/ScriptNatives.h"
#include "game/script/natives/NativeSupport.h"

#include <algorithm>
#include <cstring>

namespace GameCore::Lua::Natives {

namespace {

// Attribute keys of the race parameters and of the race's runtime instance.
constexpr uint32_t kTrafficDensity = 0xC64BC341;
constexpr uint32_t kTrafficOverrideName = 0x6319B692;
constexpr uint32_t kTrafficPatternName = 0x95AE802E;
constexpr uint32_t kTrafficPatternNumber = 0xA2CD8665;
constexpr uint32_t kTrafficAheadCount = 0x30D4111A;
constexpr uint32_t kRollingStart = 0xB809D19C;
constexpr uint32_t kDensityOverride = 0x5E161BBA;
constexpr uint32_t kMinimumHeat = 0xE4211F4F;

// Near and far limits that StartRace passes on when it asks for traffic ahead of the player.
constexpr float kTrafficAheadNearest = 100.0f;
constexpr float kTrafficAheadFarthest = 405.0f;
constexpr int kSplitScreenStart = 1;

// Null and "" both mean that the attribute is not set, so callers need only this one test before
// they hash a name.
bool IsEmpty(const char* text) { return text == nullptr || text[0] == '\0'; }

// The start steps a race and a mission share: the game status prepares the start, pending
// characters despawn, the system manager's start hook runs and the music hears of the start.
void PrepareStart(IGameplay& gameplay, IGameStatus& game)
{
    game.BeginRace();
    gameplay.DespawnPendingCharacters();
    gameplay.OnEventStart();
    Seam<IAudio>::Get().OnScreenShown("Game_StartRace");
}

// The race's traffic: density (the race instance's positive override wins), pattern override,
// then the pattern by name, by number, or "default".
void SetRaceTraffic(IGameStatus& game, GRaceParameters* parameters, GRuntimeInstance* race)
{
    IAISystem& traffic = Seam<IAISystem>::Get();
    int32_t density = parameters != nullptr ? parameters->GetIntAttribute(kTrafficDensity) : 0;
    // Only a positive override counts. A density of 40 stays 40 with an override of 0 and becomes
    // 70 with an override of 70, so the instance cannot use 0 to turn traffic off.
    const int32_t densityOverride = race != nullptr ? race->GetIntAttribute(kDensityOverride) : 0;
    if (densityOverride > 0)
        density = densityOverride;
    game.SetTrafficDensity(uint32_t(density));

    const char* overrideName = parameters != nullptr ? parameters->GetTextAttribute(kTrafficOverrideName) : nullptr;
    // The else branch is needed because the game status outlives this call: without it, an
    // override key set earlier would still apply to a race that names none.
    if (!IsEmpty(overrideName))
        game.SetTrafficOverrideKey(Attrib::StringToLowerCaseKey(overrideName));
    else
        game.ClearTrafficOverrideKey();

    const char* patternName = parameters != nullptr ? parameters->GetTextAttribute(kTrafficPatternName) : nullptr;
    const int32_t patternNumber = parameters != nullptr ? parameters->GetIntAttribute(kTrafficPatternNumber) : 0;
    // The name wins over the number, and numbers below 1 count as not set. Each branch clears the
    // choice it does not use, so the game status never keeps both a pattern key and a pattern
    // number from here.
    if (!IsEmpty(patternName)) {
        game.ClearTrafficPatternNumber();
        const uint32_t key = Attrib::StringToLowerCaseKey(patternName);
        game.SetTrafficPatternKey(key);
        traffic.SetTrafficPattern(key);
    } else if (patternNumber >= 1) {
        game.ClearTrafficPatternKey();
        game.SetTrafficPatternNumber(patternNumber);
        traffic.SetTrafficPatternNumber(patternNumber);
    } else {
        game.ClearTrafficPatternKey();
        game.ClearTrafficPatternNumber();
        // The default pattern goes to the traffic system only; the game status is left with no
        // pattern of its own.
        traffic.SetTrafficPattern(Attrib::StringToKey("default"));
    }
}

} // namespace

void SetRaceActivity(GRuntimeInstance* activity)
{
    IGameplay& gameplay = Seam<IGameplay>::Get();
    IGameStatus* game = gameplay.GameStatus();
    if (game == nullptr)
        return;
    // The event has to be started before the race status is read, so that the comparison below
    // uses the parameters of the race as it stands after the start.
    game->StartRaceEvent(activity);
    IRaceStatus* race = gameplay.RaceStatus();
    GRaceParameters* parameters = race != nullptr ? race->GetRaceParameters() : nullptr;
    // A pending event of the race database that is not this race is dropped.
    GRaceParameters* pending = gameplay.PendingEventParameters();
    // Without a race the parameters are null, so whatever event is pending is dropped too.
    if (pending != nullptr && pending != parameters)
        gameplay.DropPendingEvent();
}

void SetMissionActivity(GRuntimeInstance* activity)
{
    if (IGameStatus* game = Seam<IGameplay>::Get().GameStatus())
        game->StartMissionEvent(activity);
}

void StartRace(GRuntimeInstance* raceInstance)
{
    IGameplay& gameplay = Seam<IGameplay>::Get();
    IGameStatus* game = gameplay.GameStatus();
    IRaceStatus* race = gameplay.RaceStatus();
    if (game == nullptr || race == nullptr)
        return;
    // The race's own instance is the one its racers report to (a leader far ahead has entered it).
    race->SetRaceTargetInstance(raceInstance);
    GRaceParameters* parameters = race->GetRaceParameters();
    // The shared steps run before traffic, route and racers are set up. StartMission goes through
    // the same helper, so a change there affects both kinds of start.
    PrepareStart(gameplay, *game);
    const bool online = IsOnline();
    // Online races leave the traffic settings untouched; the placing of traffic ahead further down
    // is skipped for them as well.
    if (!online)
        SetRaceTraffic(*game, parameters, raceInstance);
    // An event without a name is compared as "", because strcmp must not be given null.
    if (parameters != nullptr && std::strcmp(parameters->GetEventName() != nullptr ? parameters->GetEventName() : "",
                                             "e3demo") == 0)
        Seam<IRenderWorld>::Get().RunDemonstrationSetup();
    race->EnableBarriers();
    EventSys::Post<EResetProps>(0);
    // Route and race type handler are in place before the racers are started below, since starting
    // them may already change or end the race.
    race->BuildRoute();
    race->CreateRaceTypeHandler();

    // Without an instance the minimum is 0. The heat is only ever raised to it: with a minimum of
    // 2, a racer at 1 goes to 2 and one at 3 stays at 3.
    const float minimumHeat = raceInstance != nullptr ? float(raceInstance->GetIntAttribute(kMinimumHeat)) : 0.0f;
    ForEachRacerWithVehicle(race, [&](IRacerInfo*, ISimable* object) {
        if (IRacer* racer = FindSibling<IRacer>(object))
            racer->StartRace(0);
        if (IPerpetrator* perpetrator = FindSibling<IPerpetrator>(object))
            perpetrator->SetHeat(std::max(perpetrator->GetHeat(), minimumHeat));
    });

    // The racers' start may end the race (a racer leaving it); nothing more then.
    race = gameplay.RaceStatus();
    if (race == nullptr)
        return;
    if (!online) {
        IVehicle* human = PlayerVehicle();
        IVehicleAI* ai = human != nullptr ? human->GetVehicleAI() : nullptr;
        IPlayer* player = FirstLocalPlayer();
        const int ahead = parameters != nullptr ? parameters->GetIntAttribute(kTrafficAheadCount) : 0;
        // Traffic is placed only if the player's AI is in a zone and the race asks for a positive
        // count. A count of 0, or missing parameters, leaves the road as it is.
        if (ai != nullptr && ai->IsInZone() && player != nullptr && ahead > 0)
            Seam<IAISystem>::Get().PlaceTrafficAhead(player->GetSimable(), ahead, kTrafficAheadNearest,
                                                     kTrafficAheadFarthest);
    }
    // Comes last, so the pursuit begins with racers that are already started and have their
    // minimum heat.
    if (race->HasCops()) {
        Messages::MForcePursuitStart message;
        message.fMinHeatLevel = 1;
        message.fNoCops = 0;
        SendTo(message, "AICopManager");
    }
}

void StartMission(GRuntimeInstance* ignored)
{
    (void)ignored;
    IGameplay& gameplay = Seam<IGameplay>::Get();
    IGameStatus* game = gameplay.GameStatus();
    if (game == nullptr)
        return;
    PrepareStart(gameplay, *game);
    IAISystem& ai = Seam<IAISystem>::Get();
    // The GPS is turned off only when there is one, so a route from before does not carry on into
    // the mission.
    if (ai.HasGps())
        ai.TurnOffGps();
    // A mission takes no traffic values from an instance: it drops the override key and uses a
    // fixed density of 100. The pattern key and number are not touched here.
    game->ClearTrafficOverrideKey();
    game->SetTrafficDensity(100);
    EventSys::Post<EResetProps>(0);
}

void NotifyCountdownDone()
{
    IRaceStatus* race = CurrentRace();
    if (race == nullptr)
        return;
    ForEachRacerWithVehicle(race, [](IRacerInfo*, ISimable* object) {
        // Cars without a vehicle interface are passed over, and the launch check runs for the
        // others before the rolling check is posted.
        if (IVehicle* vehicle = FindSibling<IVehicle>(object))
            vehicle->CheckLaunch();
    });
    int32_t onlineEvent = 0;
    // Both conditions are needed: a value that cannot be read counts as no event, just like a
    // stored 0.
    if (Seam<IData>::Get().GetInt(kValueEventInProgress, &onlineEvent) && onlineEvent != 0)
        EventSys::Post<ERollingCheck>(0, 1u);
}

void SaveStartPositions()
{
    IRaceStatus* race = CurrentRace();
    if (race == nullptr)
        return;
    GRaceParameters* parameters = race->GetRaceParameters();
    const float minimumSpeed = parameters != nullptr ? parameters->GetMinimumStartSpeed() : 0.0f;
    for (int i = 0; i < race->GetRacerCount(); ++i) {
        IRacerInfo* racer = race->GetRacer(i);
        if (racer == nullptr)
            continue;
        // A fresh state for each racer: one without a car or body still has its state replaced, by
        // the defaults, so no values from an earlier save remain.
        GRacerStartState state;
        ISimable* object = RacerVehicle(racer);
        if (IRigidBody* body = object != nullptr ? object->GetRigidBody() : nullptr) {
            if (const bVector3* position = body->GetPosition())
                state.position = *position;
            body->GetForwardVector(&state.direction);
            // The saved speed is at least the event's minimum: a car standing still with a minimum
            // of 20 is saved with 20, one doing 30 keeps 30. SetAllStaging and
            // RestoreStartPositions later give this speed back to the car.
            state.speed = std::max(body->GetSpeed(), minimumSpeed);
        }
        if (IPerpetrator* perpetrator = object != nullptr ? FindSibling<IPerpetrator>(object) : nullptr)
            state.heat = perpetrator->GetHeat();
        racer->SetStartState(state);
    }
}

void RestoreStartPositions()
{
    IRaceStatus* race = CurrentRace();
    if (race == nullptr)
        return;
    // The flush is sent at once and not queued, so it is over before the cars are looked up and
    // placed.
    FlushVehiclesMessage flush(kFlushForRestart);
    SendNowTo(flush, "VehicleCache");
    // The flush may end the race; the walk reads the race status again.
    race = CurrentRace();
    if (race == nullptr)
        return;
    for (int i = 0; i < race->GetRacerCount(); ++i) {
        IRacerInfo* racer = race->GetRacer(i);
        if (racer == nullptr)
            continue;
        ISimable* object = RacerVehicle(racer);
        if (IRacer* car = object != nullptr ? FindSibling<IRacer>(object) : nullptr) {
            // Everything SaveStartPositions stored goes back, heat included, so heat gained since
            // then is undone. The repair flag asks for the car to be repaired along with the move.
            const GRacerStartState state = racer->GetStartState();
            RacerResetRecord record;
            record.position = state.position;
            record.speed = state.speed;
            record.direction = state.direction;
            record.heat = state.heat;
            record.flags = RacerResetRecord::kRepair;
            car->PlaceRacer(record);
        }
        // Also runs for racers whose car is gone, so their race progress does not survive the
        // restart.
        racer->ClearRaceState();
    }
}

void SetAllStaging(bool staging)
{
    IRaceStatus* race = CurrentRace();
    if (race == nullptr)
        return;
    GRaceParameters* parameters = race->GetRaceParameters();
    // In split screen the cars are staged on the line even if the event asks for a rolling start.
    const bool rolling = parameters != nullptr && parameters->GetBoolAttribute(kRollingStart) &&
                         Sim::GetStartMode() != kSplitScreenStart;
    ForEachRacerWithVehicle(race, [&](IRacerInfo* racer, ISimable* object) {
        IVehicle* vehicle = FindSibling<IVehicle>(object);
        if (vehicle == nullptr)
            return;
        // A standing start just switches staging on or off. For a rolling start `staging` is not
        // consulted: either value puts the car on the ground and gives it its saved speed.
        if (!rolling) {
            vehicle->SetStaging(staging);
            return;
        }
        IRigidBody* body = object->GetRigidBody();
        if (body == nullptr)
            return;
        bVector3 position = body->GetPosition() != nullptr ? *body->GetPosition() : bVector3{0.0f, 0.0f, 0.0f};
        bVector3 direction{0.0f, 0.0f, 0.0f};
        body->GetForwardVector(&direction);
        vehicle->PlaceOnGround(position, direction, true);
        // The speed is set after the car is placed, so that placing it cannot overrule the speed.
        // It comes from the racer's start state, so SaveStartPositions should have run before.
        vehicle->SetSpeed(racer->GetStartState().speed);
    });
    // Sent once for the whole call and not per car, for standing and rolling starts alike, but
    // only when staging is switched on.
    if (staging) {
        Messages::MAIEngineRev rev;
        rev.fCarID = 0xFFFFFFFFu;
        rev.fPatterToPlay = 0;
        SendTo(rev, "AIRev");
    }
}

void SetPlayerStartPosition(GRuntimeInstance* instance)
{
    IRaceStatus* race = Seam<IGameplay>::Get().RaceStatus();
    IPlayer* player = FirstLocalPlayer();
    if (instance == nullptr || race == nullptr || player == nullptr)
        return;
    const int index = race->FindRacerIndex(player->GetSimable());
    // The index counts from 0 here, unlike the script indexes in the progress functions. A player
    // who is not in the race is refused before a record is read.
    if (index < 0 || index >= race->GetRacerCount())
        return;
    IRacerInfo* racer = race->GetRacer(index);
    if (racer == nullptr)
        return;
    bVector3 position{0.0f, 0.0f, 0.0f};
    bVector3 direction{0.0f, 0.0f, 0.0f};
    instance->GetPosition(&position);
    instance->GetDirection(&direction);
    // Only position and direction are passed on; speed and heat are not part of this call.
    racer->SetStartPosition(position, direction);
}

void ResetRaceSequenceEngine()
{
    IRaceStatus* race = Seam<IGameplay>::Get().RaceStatus();
    // The engine restarts from the current simulation time, so its sequence is timed from this
    // call and not from when the engine was made.
    if (race != nullptr && race->HasSequenceEngine())
        race->ResetSequenceEngine(Sim::GetTime());
}

void ProcessRaceStimulus(const char* name)
{
    IRaceStatus* race = Seam<IGameplay>::Get().RaceStatus();
    // An empty name is refused before hashing, since it would still yield a key and reach the
    // engine as a stimulus.
    if (race == nullptr || !race->HasSequenceEngine() || name == nullptr || name[0] == '\0')
        return;
    race->ProcessStimulus(Pellian::HashedName(name).key, 2);
}

} // namespace GameCore::Lua::Natives
