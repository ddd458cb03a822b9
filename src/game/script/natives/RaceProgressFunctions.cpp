// Script functions that report a race's progress: checkpoints, laps, challenge outcomes and the
// questions whether everyone is done. Racer indexes, laps and checkpoints that come from scripts
// are checked against the racer count and the timing tables before anything is written.
#include "game/ai/public/AIInterfaces.h"
#include "game/ai/public/AITarget.h"
#include "game/audio/public/IAudio.h"
#include "game/core/UCrc32.h"
#include "game/core/string/bStringHash.h"
#include "game/engine/Seam.h"
#include "game/engine/events/EventSys.h"
#include "game/engine/events/PellianSystem.h"
#include "game/engine/events/catalogue/FlasherEvents.h"
#include "game/engine/events/catalogue/RaceFeedbackEvents.h"
#include "game/engine/events/targets/SimInterfaces.h"
#include "game/engine/events/targets/VehicleInterfaces.h"
#include "game/frontend/public/IFrontEnd.h"
#include "game/frontend/public/IHud.h"
#include "game/gameplay/public/IGameplay.h"
#include "game/render/public/IRenderer.h"
#include "game/script/PostOffice.h"
#include "game/script/ScriptMessages.h"
#include "game/script/ScriptNatives.h"
#include "game/script/natives/NativeSupport.h"

#include <cstdio>
#include <cstring>

namespace GameCore::Lua::Natives {

namespace {

// Each finish reason below contains this bit: 6 is 2 + 4, 10 is 2 + 8 and 258 is 2 + 256. The
// values 26, 42 and 74 also contain the 8 of kReasonChallengeFailed, so the reasons are
// overlapping bit sets and not plain ordinals; keep the shared bits when adding one.
constexpr uint32_t kFinished = 2;
constexpr int kReasonFinished = 6;
constexpr int kReasonChallengeFailed = 10;
constexpr int kReasonKnockedOut = 26;
constexpr int kReasonDestroyed = 42;
constexpr int kReasonEngineBlown = 74;
constexpr int kReasonChallengeCompleted = 258;
constexpr int kCareerMode = 3;
constexpr int kSplitScreenStart = 1;
constexpr int kChallengeEvent = 2;

constexpr uint32_t kKnockoutStyle = 0x9847B3E3;
constexpr uint32_t kAwardStyle = 0xA6797F23;
constexpr uint32_t kSpeedTrapStyle = 0x8AB83EDB;
constexpr uint32_t kAwardTextKey = 0x881F8EFA;
constexpr int kAwardTreatment = 1;
constexpr float kAwardFlashSeconds = 0.2f;
constexpr int kAwardCue = 108;
constexpr float kKmhToMetresPerSecond = 0.27778f;
constexpr int32_t kValueEscapeCheck = 3017;
constexpr int32_t kValueEscapeEvent = 3022;
constexpr int32_t kValueEventKind = 10009;
constexpr int32_t kEscapeEventKind = 0x33FA23A;
constexpr int32_t kValueMetricUnits = 5048;
// Texts shown on the HUD are cut to this size, terminator included.
constexpr size_t kFlasherTextSize = 64;

// The racer record index of `object` (from 0), or -1 when it is not a racer or lies beyond the
// timing tables.
int RacerIndexOf(IRaceStatus* race, ISimable* object)
{
    const int n = GetRacerIndex(object);
    // Scripts count racers from 1, the records from 0. With four racers, 3 becomes index 2, while
    // 0 and 5 become -1. The kMaxRacers test keeps the index usable for the timing tables even if
    // the race holds more racers.
    return n >= 1 && n <= kMaxRacers && n <= race->GetRacerCount() ? n - 1 : -1;
}

// Only posts the finish to the gameplay port; the racer record is not changed here. Callers that
// must not finish a racer twice test kFinished before calling.
void SendRacerFinished(uint32_t handle, int reason)
{
    Messages::MNotifyRacerFinished m;
    m.fRacer = handle;
    m.fReason = reason;
    Pellian::PortMessage::Send(&m.header, PostOffice::kGameplayPort, 0);
}

// The racer record of `object` and its index (from 0), or null.
IRacerInfo* RacerOf(IRaceStatus* race, ISimable* object, int* index = nullptr)
{
    // The index is handed out even when the lookup fails, and is then -1. A valid index does not
    // promise a record, so callers test the returned pointer.
    const int i = RacerIndexOf(race, object);
    if (index != nullptr)
        *index = i;
    return i >= 0 ? race->GetRacer(i) : nullptr;
}

bool IsAnyPlayers(ISimable* object)
{
    // Compares object identity over the whole player list. A null object would match a player who
    // has no car, so the caller rules out null first.
    for (int i = 0; i < PlayerList::Count(PLAYER_ALL); ++i) {
        IPlayer* player = PlayerList::At(PLAYER_ALL, i);
        if (player != nullptr && player->GetSimable() == object)
            return true;
    }
    return false;
}

// A human racer: its opponent is human or, without an opponent, a player drives its car.
bool IsHumanRacer(IRacerInfo* racer)
{
    // The opponent's answer is final when there is one; the player list is searched only for a
    // racer without an opponent.
    if (racer->HasOpponent())
        return racer->IsHumanOpponent();
    ISimable* object = racer->GetSimable();
    return object != nullptr && IsAnyPlayers(object);
}

// Every human racer not yet finished gets `reason`.
void FinishHumanRacers(int reason)
{
    IRaceStatus* race = CurrentRace();
    if (race == nullptr)
        return;
    for (int i = 0; i < race->GetRacerCount(); ++i) {
        IRacerInfo* racer = race->GetRacer(i);
        // Racers that already finished are skipped, so a late failure does not replace the result
        // they have.
        if (racer != nullptr && IsHumanRacer(racer) && !racer->HasFlags(kFinished))
            SendRacerFinished(racer->GetSimableHandle(), reason);
    }
}

bool IsEscapeEvent(GRaceParameters* parameters)
{
    // Two independent signs mark an escape event: the exact event name, or a chain of data values.
    // Null parameters only rule out the first.
    const char* name = parameters != nullptr ? parameters->GetEventName() : nullptr;
    if (name != nullptr && std::strcmp(name, "1.escape") == 0)
        return true;
    IData& data = Seam<IData>::Get();
    int32_t check = 0;
    int32_t event = 0;
    int32_t kind = 0;
    // The order of the chain matters: the event number is read only once the check value is
    // present and not zero, and it then serves as the index for the kind. A value that is absent
    // at any step makes the answer false.
    return data.GetInt(kValueEscapeCheck, &check) && check != 0 && data.GetInt(kValueEscapeEvent, &event) &&
           data.GetIntAt(kValueEventKind, event, &kind) && kind == kEscapeEventKind;
}

} // namespace

void NotifyCheckpointReached(ISimable* object, int checkpoint)
{
    IRaceStatus* race = Seam<IGameplay>::Get().RaceStatus();
    if (race == nullptr)
        return;
    const int index = RacerIndexOf(race, object);
    IRacerInfo* racer = index >= 0 ? race->GetRacer(index) : nullptr;
    if (racer == nullptr)
        return;
    // The lap comes from the racer and the checkpoint from the script, and both index the split
    // table. If either is out of range, neither the table nor the racer's progress changes.
    const int lap = racer->GetCurrentLap();
    if (lap < 0 || lap >= kMaxLaps || checkpoint < 0 || checkpoint >= kMaxCheckpoints)
        return;
    // The split is read and stored before RecordCheckpoint moves the racer's progress on, so the
    // time belongs to the state in which the checkpoint was reached.
    race->SetSplitTime(lap, checkpoint, index, racer->GetSplitTime());
    racer->RecordCheckpoint(checkpoint);
}

void NotifyLapFinished(ISimable* object, int lap)
{
    IRaceStatus* race = Seam<IGameplay>::Get().RaceStatus();
    if (race == nullptr)
        return;
    const int index = RacerIndexOf(race, object);
    IRacerInfo* racer = index >= 0 ? race->GetRacer(index) : nullptr;
    if (racer == nullptr)
        return;
    // Two laps are in play: `current` is the one that just ended and receives the time, `lap` is
    // the one the script starts next. Both must fit the tables before either is used.
    const int current = racer->GetCurrentLap();
    if (current < 0 || current >= kMaxLaps || lap < 0 || lap >= kMaxLaps)
        return;
    if (object->IsPlayer()) {
        GRaceParameters* parameters = race->GetRaceParameters();
        // Laps count from 0, so in a race of three laps the last is 2: ending lap 2 forwards 5,
        // ending lap 0 or 1 forwards 9. Without parameters lastLap is -1, which a checked lap
        // cannot equal, and 9 is sent.
        const int lastLap = (parameters != nullptr ? parameters->GetLapCount() : 0) - 1;
        Seam<IAudio>::Get().ForwardToController(current == lastLap ? 5 : 9);
    }
    // The old lap's time must be taken before StartLap begins the next one. The new lap then
    // starts at checkpoint 0, and the rankings are worked out last so that they rest on the
    // updated progress.
    race->SetLapTime(current, index, racer->GetLapTime());
    racer->StartLap(lap);
    racer->RecordCheckpoint(0);
    race->CalculateRankings();
}

void NotifyRacerFinished(ISimable* object)
{
    IRaceStatus* race = CurrentRace();
    IRacerInfo* racer = race != nullptr ? RacerOf(race, object) : nullptr;
    // Limited to local opponents that are still racing. The finish goes out as a message, whereas
    // NotifyRaceFinished calls FinishRace on the record itself.
    if (racer != nullptr && racer->IsLocalOpponent() && !racer->HasFlags(kFinished))
        SendRacerFinished(object->GetHandle(), kReasonFinished);
}

void NotifyRaceFinished(ISimable* object)
{
    IGameplay& gameplay = Seam<IGameplay>::Get();
    IRaceStatus* race = gameplay.RaceStatus();
    if (race == nullptr)
        return;
    // A null object stands for the first local player's car, so a script can end the race without
    // naming a racer.
    if (object == nullptr) {
        IPlayer* first = FirstLocalPlayer();
        object = first != nullptr ? first->GetSimable() : nullptr;
    }
    IRacerInfo* racer = RacerOf(race, object);
    if (racer == nullptr)
        return;
    GRaceParameters* parameters = race->GetRaceParameters();
    const bool challenge = parameters != nullptr && parameters->GetEventKind() == kChallengeEvent;
    // FinishRace has to come before CalculateRankings, and both before the test for first place
    // below, which reads the new ranking.
    racer->FinishRace(challenge ? kReasonChallengeCompleted : kReasonFinished);
    race->CalculateRankings();

    if (object->IsPlayer()) {
        IPlayer* player = object->GetPlayer();
        if (IInputPlayer* input = FindSibling<IInputPlayer>(object))
            input->BlockInput(true);
        if (Sim::GetStartMode() == kSplitScreenStart) {
            // The race-over message is for a local human whose car was neither destroyed nor
            // stopped by a blown engine. The forced stop after it does not depend on these
            // conditions.
            if (IsHumanRacer(racer) && !racer->HasFlags(kReasonEngineBlown) && !racer->HasFlags(kReasonDestroyed) &&
                player != nullptr && player->IsLocal())
                EventSys::Post<EShowRaceOverMessage>(0, player, 0);
            if (IVehicle* vehicle = FindSibling<IVehicle>(object))
                vehicle->SetForceStop(1);
        }
        const int hudIndex = player != nullptr ? player->GetPlayerIndex() : -1;
        // A win counts only for first place without a failed challenge, and only for player index
        // 0 or 1. An object without a player gets -1 and records nothing.
        if (racer->GetRanking() == 1 && !racer->HasFlags(kReasonChallengeFailed) && (hudIndex == 0 || hudIndex == 1)) {
            const uint32_t eventKey = parameters != nullptr ? parameters->GetEventKey() : 0;
            if (!race->GetHasBeenWon()) {
                race->SetHasBeenWon(true);
                (void)gameplay.RaceEntryBits(eventKey); // makes sure the event has its entry
            }
            gameplay.RecordRaceResults(eventKey, racer);
            const uint32_t completion = race->GetPlayMode() == kCareerMode ? 2u : 1u;
            // The old bits must be read before the new ones are added. A first career win finds
            // bit 2 clear and adds 2 | 0x20 = 0x22; a repeat finds it set and adds just 2. Outside
            // career mode the same happens with bit 1.
            const bool first = (gameplay.RaceEntryBits(eventKey) & completion) == 0;
            gameplay.AddRaceEntryBits(eventKey, completion | (first ? 0x20u : 0u));
        }
        return;
    }
    // Reached only by cars that are not a player's: the AI gets a goal to stop, and its target is
    // cleared so that it no longer drives for the old one.
    if (IVehicleAI* ai = FindSibling<IVehicleAI>(object)) {
        ai->SetGoal(UCrc32::HashString("AIGoalStopShort"));
        if (AITarget* target = ai->GetTarget())
            target->Clear();
    }
}

void RaceOverCarBehaviour()
{
    IPlayer* player = FirstLocalPlayer();
    ISimable* object = player != nullptr ? player->GetSimable() : nullptr;
    if (object == nullptr)
        return;
    IRaceStatus* race = CurrentRace();
    IRacerInfo* racer = race != nullptr ? RacerOf(race, object) : nullptr;
    // A registered racer supplies its own car, and a player outside the race keeps the one found
    // above. A racer record without a car ends the call.
    ISimable* car = racer != nullptr ? racer->GetSimable() : object;
    IVehicle* vehicle = car != nullptr ? FindSibling<IVehicle>(car) : nullptr;
    if (vehicle == nullptr)
        return;
    IVehicleAI* ai = vehicle->GetVehicleAI();
    // The car is left rolling in an escape event or while a pursuit is on. A car without an AI
    // cannot be pursued here, so it is stopped. The AI's target is cleared in either case.
    if (!IsEscapeEvent(race != nullptr ? race->GetRaceParameters() : nullptr) &&
        (ai == nullptr || ai->GetPursuit() == nullptr))
        vehicle->SetForceStop(4);
    if (AITarget* target = ai != nullptr ? ai->GetTarget() : nullptr)
        target->Clear();
}

void KnockoutRacer(ISimable* object)
{
    IRaceStatus* race = CurrentRace();
    if (object == nullptr || race == nullptr)
        return;
    IRacerInfo* racer = race->GetRacerInfo(object);
    // The knocked-out flag makes a repeated call harmless to the HUD and the race type handler,
    // since nothing below runs again once it is set.
    if (racer == nullptr || racer->HasFlags(kReasonKnockedOut))
        return;
    // A racer that finished earlier keeps that result and its timers are left alone, yet the
    // knockout message, the HUD text and the race type handler still follow.
    if (!racer->HasFlags(kFinished)) {
        SendRacerFinished(racer->GetSimableHandle(), kReasonKnockedOut);
        racer->StopTimers();
    }
    if (ISimable* car = racer->GetSimable()) {
        Messages::MNotifyKnockedOut out;
        out.fRacer = car->GetHandle();
        Pellian::PortMessage::Send(&out.header, PostOffice::kGameplayPort, 0);
        if (!car->IsPlayer())
            if (IVehicle* vehicle = FindSibling<IVehicle>(car))
                vehicle->ResetVehicleList();
        if (IPlayer* first = FirstLocalPlayer()) {
            // The local player's own knockout has a text of its own and passes no name; for
            // another racer the name is passed, or an empty string when it has none.
            const bool mine = first->GetSimable() == car;
            const char* name = racer->GetName();
            EventSys::Post<EFlasherGenericExtended>(
                0, first->GetPlayerIndex(), mine ? "HUD_PURSUIT_KNOCKOUT_KNOCKED_OUT" : "HUD_PURSUIT_KNOCKOUT_OUT",
                mine ? nullptr : (name != nullptr ? name : ""), kKnockoutStyle, 1u, 1u, 1u, 3u);
        }
    }
    // Stands outside the car block on purpose of order: the handler hears of the knockout last,
    // and also when the racer has no car.
    race->NotifyRaceTypeHandler(0, object);
}

void KnockoutRaceSetup()
{
    if (IRaceStatus* race = CurrentRace())
        race->ResetKnockoutTable();
}

void KnockoutRaceUpdate(float dt) { (void)dt; }

void ChallengeFailed() { FinishHumanRacers(kReasonChallengeFailed); }

bool AllHumanPlayersDone()
{
    IRaceStatus* race = CurrentRace();
    if (race == nullptr)
        return true;
    const bool online = Seam<IOnline>::Get().IsGameActive();
    for (int i = 0; i < race->GetRacerCount(); ++i) {
        IRacerInfo* racer = race->GetRacer(i);
        if (racer == nullptr || racer->HasFlags(kFinished))
            continue;
        // Online, one unfinished racer of whatever kind is enough to answer false. Offline, only
        // cars with driver class 0 or 6 hold the answer back; a racer without a vehicle gets -1
        // and is passed over.
        if (online)
            return false;
        ISimable* object = racer->GetSimable();
        IVehicle* vehicle = object != nullptr ? FindSibling<IVehicle>(object) : nullptr;
        const int driver = vehicle != nullptr ? vehicle->GetDriverClass() : -1;
        if (driver == 0 || driver == 6)
            return false;
    }
    return true;
}

void AwardPoints(ISimable* object, float amount)
{
    IRaceStatus* race = CurrentRace();
    IRacerInfo* racer = race != nullptr && object != nullptr ? RacerOf(race, object) : nullptr;
    if (racer == nullptr)
        return;
    const float total = racer->GetPoints() + amount;
    // The total cannot drop below zero: 50 points with an amount of -80 leave 0, not -30.
    racer->SetPoints(total > 0.0f ? total : 0.0f);
    // Points count for any racer found, but the text, flash and sound below need a player on the
    // object.
    IPlayer* player = object->GetPlayer();
    if (player == nullptr)
        return;
    if (amount < 0.0f) {
        // Both lines come from the same string-table text; a missing text shows nothing.
        const char* text = Seam<IFrontEnd>::Get().GetString(kAwardTextKey);
        if (text == nullptr)
            text = "";
        char message[kFlasherTextSize];
        // snprintf cuts the joined text to 63 characters and a terminator. A text of 40 characters
        // keeps its first line, the line break and 22 characters of the second.
        std::snprintf(message, sizeof message, "%s\n%s", text, text);
        EventSys::Post<EFlasherGeneric>(0, player->GetPlayerIndex(), message, kAwardStyle, 1u, 2u, 1u, 1u);
    }
    // Flash and sound accompany gains as well as losses; only the text is limited to a negative
    // amount.
    Seam<IRenderer>::Get().StartFlash(kAwardTreatment, kAwardFlashSeconds);
    Seam<IAudio>::Get().ForwardToController(kAwardCue);
}

void NotifySpeedTrapTriggered(GRuntimeInstance* trap, GRuntimeInstance* entry, ISimable* object, float speed)
{
    IGameplay& gameplay = Seam<IGameplay>::Get();
    Messages::MNotifySpeedTrap message;
    // A missing trap or object is sent as 0, so the message goes out in any case. The message and
    // the statistic carry km/h, while the record below is kept in metres per second.
    message.fTrapActivity = trap != nullptr ? trap->GetKey() : 0u;
    message.fRacer = object != nullptr ? object->GetHandle() : 0u;
    message.fSpeedKmh = speed;
    Pellian::PortMessage::Send(&message.header, PostOffice::kGameplayPort, 0);
    gameplay.ReportStat("speedtrap_speed", speed);
    const float metresPerSecond = speed * kKmhToMetresPerSecond;
    if (entry != nullptr)
        gameplay.RecordSpeedTrap(entry->GetKey(), metresPerSecond);
    IGameStatus* game = gameplay.GameStatus();
    if (game == nullptr)
        return;
    // In event mode 0 the trap itself completes the challenge, and no speed is shown on the HUD.
    if (game->GetEventMode() == 0) {
        ChallengeCompleted();
        return;
    }
    IPlayer* player = object != nullptr ? object->GetPlayer() : nullptr;
    UCOM::Object* hud = player != nullptr ? player->GetHud() : nullptr;
    if (hud == nullptr || FindOn<IGenericMessage>(hud) == nullptr)
        return;
    int32_t metric = 0;
    const bool kmh = Seam<IData>::Get().GetInt(kValueMetricUnits, &metric) && metric != 0;
    // Starts from metres per second: a trap speed of 180 km/h is about 50 m/s, shown as 180 in
    // metric units or 112 in miles per hour. If the units setting cannot be read, miles per hour
    // are used.
    const float shown = kmh ? metresPerSecond * 3.6f : metresPerSecond * 2.23699f;
    const char* unit = Seam<IFrontEnd>::Get().GetString(kAwardTextKey);
    char text[kFlasherTextSize];
    std::snprintf(text, sizeof text, "%0.0f %s", double(shown), unit != nullptr ? unit : "");
    EventSys::Post<EFlasherGeneric>(0, player->GetPlayerIndex(), text, kSpeedTrapStyle,
                                    bStringHash("SPEEDTRAP_FLASHER_ICON"), 1u, 1u, 3u);
}

bool IsActiveSpeedTrap(GRuntimeInstance* trap)
{
    IGameplay& gameplay = Seam<IGameplay>::Get();
    IGameStatus* game = gameplay.GameStatus();
    // Event mode 1 rules traps out altogether. Without a game status this test is passed over, and
    // the pursuit and gameplay checks still decide.
    if (trap == nullptr || (game != nullptr && game->GetEventMode() == 1))
        return false;
    IVehicle* vehicle = nullptr;
    if (IPlayer* player = FirstLocalPlayer())
        if (ISimable* object = player->GetSimable())
            vehicle = FindSibling<IVehicle>(object);
    IVehicleAI* ai = vehicle != nullptr ? vehicle->GetVehicleAI() : nullptr;
    // A pursuit of the first local player switches traps off. With no player, car or AI there is
    // no pursuit to find, so the lookup by key goes ahead.
    if (ai != nullptr && ai->GetPursuit() != nullptr)
        return false;
    return gameplay.HasActiveSpeedTrap(trap->GetKey());
}

void ChallengeCompleted()
{
    // Announces the passed challenge without naming a racer. ChallengeComplete below is the call
    // that posts a finish for one particular racer.
    Messages::MNotifyChallengePassed m;
    m.fChallengeName = "";
    Pellian::PortMessage::Send(&m.header, PostOffice::kGameplayPort, 0);
}

void ChallengeComplete(ISimable* object)
{
    IRaceStatus* race = Seam<IGameplay>::Get().RaceStatus();
    if (object == nullptr || race == nullptr)
        return;
    const int index = RacerIndexOf(race, object);
    IRacerInfo* racer = index >= 0 ? race->GetRacer(index) : nullptr;
    if (racer != nullptr)
        SendRacerFinished(racer->GetSimableHandle(), kReasonChallengeCompleted);
}

bool AllRacersDone()
{
    IRaceStatus* race = Seam<IGameplay>::Get().RaceStatus();
    if (race == nullptr)
        return true;
    for (int i = 0; i < race->GetRacerCount(); ++i) {
        IRacerInfo* racer = race->GetRacer(i);
        // Counts AI racers too, unlike AllHumanPlayersDone offline. Empty records are skipped, so
        // a race without records counts as done, just as no race does.
        if (racer != nullptr && !racer->HasFlags(kFinished))
            return false;
    }
    return true;
}

bool PlayerWon()
{
    IRaceStatus* race = Seam<IGameplay>::Get().RaceStatus();
    // Having no race means not won, while the two questions about being done answer true in that
    // case.
    return race != nullptr && race->LocalPlayerWon();
}

} // namespace GameCore::Lua::Natives
