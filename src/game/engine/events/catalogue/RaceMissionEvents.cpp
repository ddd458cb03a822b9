/*
 * Drives the race and mission flow, mission settings, route guidance and opponents from posted
 * events. Some constructors send a message as soon as the event is built, but the change of game
 * state itself is made in the destructor, when the event ends. Destructors fetch the race, mission
 * or game status at that moment and do nothing if the one they need is missing. Text arguments are
 * copied through CopyEventText at construction, since they are used only later. Create functions
 * read a record in the order given by the descriptor tables at the end.
 */
#include "game/engine/events/catalogue/RaceMissionEvents.h"

#include "game/core/attrib/AttribKey.h"
#include "game/core/string/bString.h"
#include "game/engine/events/catalogue/CatalogueMessages.h"
#include "game/ai/public/IAISystem.h"
#include "game/camera/public/ICameras.h"
#include "game/engine/events/targets/VehicleInterfaces.h"
#include "game/frontend/public/IHudSystem.h"
#include "game/gameplay/public/IGameplay.h"
#include "game/gameplay/public/IEventParameters.h"

#include <cstring>
#include <strings.h>

using namespace Catalogue;

namespace {
// Worked out at compile time and shared by the messages below that go to the gameplay port.
constexpr uint32_t kGameplayPort = PortKey("Gameplay");
} // namespace

// ---- race and mission flow ----

EAbandonRace::EAbandonRace() : Event(sizeof(EAbandonRace)) {}
// With no race, nothing happens at all, not even the message. Otherwise the camera scene is
// released first, and listeners are told only after the race has been abandoned.
EAbandonRace::~EAbandonRace()
{
    IRaceStatus* race = Seam<IGameplay>::Get().RaceStatus();
    if (race == nullptr)
        return;
    Seam<ICameras>::Get().ReleaseCurrentScene();
    race->Abandon();
    Send(MNotifyRaceAbandoned{}, kGameplayPort);
}

// The music message goes out when the event is built, while the activity is still running; the
// activity ends only in the destructor.
EEndMission::EEndMission() : Event(sizeof(EEndMission))
{
    MNotifyMusicFlow flow;
    flow.fValue = 0;
    Send(flow, PortKey("EndMission"));
}
// The completion message follows EndActivity, so whoever receives it finds the activity already
// ended. Without a game status neither step is taken.
EEndMission::~EEndMission()
{
    IGameStatus* game = Seam<IGameplay>::Get().GameStatus();
    if (game == nullptr)
        return;
    game->EndActivity();
    Send(MOpenWorldActivityComplete{}, kGameplayPort);
}
Event* EEndMission::Create(const void*, const DynamicData*) { return Post<EEndMission>(kQueue); }

// The restart is announced at construction, even if the destructor later finds no race to restart.
ERestartRace::ERestartRace() : Event(sizeof(ERestartRace))
{
    Send(MRestartRace{}, kGameplayPort);
}
ERestartRace::~ERestartRace()
{
    IRaceStatus* race = Seam<IGameplay>::Get().RaceStatus();
    if (race == nullptr)
        return;
    // The bonus notice has to come before the restart, while the race it belongs to is still the
    // current one. No car is named here, hence the null.
    race->NotifyRaceBonus(2, nullptr);
    Seam<IGameplay>::Get().RestartQuickGame();
}

ERestartMission::ERestartMission() : Event(sizeof(ERestartMission))
{
    Send(MRestartMission{}, kGameplayPort);
}
// Ends the current activity and begins it again with the same mission. The order is fixed: keep
// the name, end, mark as restarting, prepare and start the mission, then begin.
ERestartMission::~ERestartMission()
{
    IMissionStatus* mission = Seam<IGameplay>::Get().MissionStatus();
    IGameStatus* game = Seam<IGameplay>::Get().GameStatus();
    if (mission == nullptr || game == nullptr)
        return;
    // The mission's name is kept before the activity ends: ending it may release the record.
    IEventParameters* current = mission->GetEventParameters();
    // A local copy of up to 127 characters and the terminator; it stays valid whatever happens to
    // the record.
    char name[128] = {};
    const char* eventId = current != nullptr ? current->GetEventID() : nullptr;
    // Remembered separately from the name, so that a missing id can be told apart from an empty
    // one.
    const bool hasMission = eventId != nullptr;
    if (hasMission)
        bSafeStrCpy(name, eventId, sizeof name);
    game->EndActivity();
    // Set after the old activity has ended and before the new one begins, so the steps that follow
    // run with the restart mark in place.
    game->SetRestarting(1);
    if (hasMission) {
        // The comparison ignores case, so "e002" matches too. Only this mission sends the extra
        // sound message, and it does so before the mission is prepared.
        if (strcasecmp(name, "E002") == 0) {
            MMiscSound sound;
            sound.fValue = 1;
            SendNow(sound, PortKey("IntroMissionRestart"));
        }
        Seam<IGameplay>::Get().PrepareMission(name);
        Seam<IGameplay>::Get().StartMission();
    }
    // Reached even when no mission id was found; the activity then begins again without
    // PrepareMission and StartMission.
    game->BeginActivity();
}
Event* ERestartMission::Create(const void*, const DynamicData*) { return Post<ERestartMission>(kQueue); }

EMissionIsLoaded::EMissionIsLoaded() : Event(sizeof(EMissionIsLoaded)) {}
EMissionIsLoaded::~EMissionIsLoaded()
{
    if (IGameStatus* game = Seam<IGameplay>::Get().GameStatus())
        game->OnMissionLoaded();
}
Event* EMissionIsLoaded::Create(const void*, const DynamicData*) { return Post<EMissionIsLoaded>(kQueue); }

// The music learns of the outcome at construction, with the byte passed on unchanged; the results
// themselves are processed in the destructor.
EProcessResults::EProcessResults(uint8_t won) : Event(sizeof(EProcessResults)), fWon(won)
{
    MNotifyMusicFlow flow;
    flow.fValue = won;
    Send(flow, PortKey("Triumph"));
}
EProcessResults::~EProcessResults()
{
    IMissionStatus* mission = Seam<IGameplay>::Get().MissionStatus();
    if (mission == nullptr)
        return;
    IEventParameters* current = mission->GetEventParameters();
    // The byte becomes one of two result codes: fWon 1 gives 4, and fWon 0 gives 1. The key is 0
    // if the mission has no event parameters.
    Seam<IGameplay>::Get().ProcessResults(fWon != 0 ? 4u : 1u, current != nullptr ? current->GetEventKey() : 0u);
}
Event* EProcessResults::Create(const void* record, const DynamicData*)
{
    return Post<EProcessResults>(kQueue, RecordReader(record).U8());
}

EAwardStylePoints::~EAwardStylePoints()
{
    // The three values are passed on unchecked by this event, and no race or mission is required.
    Seam<IGameplay>::Get().AwardStylePoints(fPoints, fValue1, fValue2);
}

// ---- mission settings ----

ESetMissionDifficulty::ESetMissionDifficulty(const Fields& fields) : Event(sizeof(ESetMissionDifficulty)), fFields(fields)
{
    // The member-wise copy above took over the caller's name pointer; this replaces it with the
    // event's own copy. Without it, the destructor would read text that may be gone by then.
    fFields.name = CopyEventText(this, fields.name);
}
ESetMissionDifficulty::~ESetMissionDifficulty()
{
    IMissionStatus* mission = Seam<IGameplay>::Get().MissionStatus();
    if (mission == nullptr)
        return;
    // Starts with all members zero, so any that are not assigned below have a known value.
    GMissionDifficulty d{};
    d.key1 = fFields.key1;
    d.value1 = fFields.value1;
    d.key2 = fFields.key2;
    // The flags arrive as numbers, flag1 as a byte and flag2 as a 32-bit word, and any nonzero
    // value counts as true.
    d.flag1 = fFields.flag1 != 0;
    d.value2 = fFields.value2;
    d.key3 = fFields.key3;
    d.flag2 = fFields.flag2 != 0;
    // One value fills all three slots: 0.5 in the record gives 0.5, 0.5, 0.5.
    d.value3[0] = d.value3[1] = d.value3[2] = fFields.value3;
    // The structure lives on the stack, so its address is good only during this call.
    mission->SetDifficulty(fFields.name, &d);
}
Event* ESetMissionDifficulty::Create(const void* record, const DynamicData*)
{
    // The widths matter as much as the order: flag1 is read as one byte and flag2 as four. A wrong
    // width would shift every field after it.
    RecordReader r(record);
    Fields f;
    f.name = r.Text();
    f.key1 = r.U32();
    f.value1 = r.F32();
    f.key2 = r.U32();
    f.flag1 = r.U8();
    f.value2 = r.F32();
    f.key3 = r.U32();
    f.flag2 = r.U32();
    f.value3 = r.F32();
    return Post<ESetMissionDifficulty>(kQueue, f);
}

// Count and pattern are alternatives; the destructor decides which of the two applies.
ESetMissionHighwayTrafficParameters::ESetMissionHighwayTrafficParameters(uint32_t count, const char* patternName)
    : Event(sizeof(ESetMissionHighwayTrafficParameters)), fCount(count), fPatternName(CopyEventText(this, patternName))
{
}
ESetMissionHighwayTrafficParameters::~ESetMissionHighwayTrafficParameters()
{
    IGameStatus* game = Seam<IGameplay>::Get().GameStatus();
    if (game == nullptr)
        return;
    IAISystem& traffic = Seam<IAISystem>::Get();
    // A pattern name wins over the count: count 4 with a name sets the pattern and clears the
    // count. Count 4 without a name sets the count and clears the pattern. Count 0 without a name
    // clears both and puts the default pattern back.
    if (!IsEmptyText(fPatternName)) {
        game->ClearHighwayCount();
        // The key is made from the text in lower case, so the case used in the data does not
        // matter.
        game->SetHighwayPattern(Attrib::StringToLowerCaseKey(fPatternName));
        traffic.SetTrafficPattern(game->GetHighwayPattern());
    } else if (fCount < 1) {
        game->ClearHighwayCount();
        game->ClearHighwayPattern();
        traffic.SetTrafficPattern(kDefaultTrafficPattern);
    } else {
        // The old pattern is cleared so that the game status never holds a pattern and a count
        // from this event together.
        game->ClearHighwayPattern();
        game->SetHighwayCount(fCount);
        traffic.SetHighwayCount(game->GetHighwayCount());
    }
}
Event* ESetMissionHighwayTrafficParameters::Create(const void* record, const DynamicData*)
{
    // Count first, then name, each in its own statement, because C++ does not fix the order in
    // which call arguments are evaluated.
    RecordReader r(record);
    uint32_t count = r.U32();
    const char* name = r.Text();
    return Post<ESetMissionHighwayTrafficParameters>(kQueue, count, name);
}

// Writes the constructor and Create for an event with a single text. The destructor is left out
// and must follow each use, since that is where the events differ.
#define NIGHTRUN_TEXT_EVENT_BODY(Name, field)                                                        \
    Name::Name(const char* text) : Event(sizeof(Name)), field(CopyEventText(this, text)) {}          \
    Event* Name::Create(const void* record, const DynamicData*)                                       \
    {                                                                                                 \
        return Post<Name>(kQueue, RecordReader(record).Text());                                       \
    }
// The same for two texts. The first is read before the second in separate statements, so that for
// example opponent and goal cannot change places.
#define NIGHTRUN_TEXT2_EVENT_BODY(Name, field1, field2)                                               \
    Name::Name(const char* text1, const char* text2)                                                  \
        : Event(sizeof(Name)), field1(CopyEventText(this, text1)), field2(CopyEventText(this, text2))   \
    {                                                                                                 \
    }                                                                                                 \
    Event* Name::Create(const void* record, const DynamicData*)                                       \
    {                                                                                                 \
        RecordReader r(record);                                                                       \
        const char* first = r.Text();                                                                 \
        const char* second = r.Text();                                                                \
        return Post<Name>(kQueue, first, second);                                                     \
    }

// The leg name is handed on even if it is empty; the mission status decides what that means.
NIGHTRUN_TEXT_EVENT_BODY(ESetMissionLeg, fLegName)
ESetMissionLeg::~ESetMissionLeg()
{
    if (IMissionStatus* mission = Seam<IGameplay>::Get().MissionStatus())
        mission->SetMissionLeg(fLegName);
}

ESetMissionTrafficDensity::~ESetMissionTrafficDensity()
{
    // Stored in the game status only; unlike the highway event above, this one makes no call to
    // the traffic system.
    if (IGameStatus* game = Seam<IGameplay>::Get().GameStatus())
        game->SetTrafficDensity(fDensity);
}
Event* ESetMissionTrafficDensity::Create(const void* record, const DynamicData*)
{
    return Post<ESetMissionTrafficDensity>(kQueue, RecordReader(record).U32());
}

NIGHTRUN_TEXT_EVENT_BODY(ESetMissionTrafficPattern, fPatternName)
ESetMissionTrafficPattern::~ESetMissionTrafficPattern()
{
    IGameStatus* game = Seam<IGameplay>::Get().GameStatus();
    if (game == nullptr)
        return;
    // An empty name is the way for data to remove a pattern set earlier.
    if (!IsEmptyText(fPatternName))
        game->SetMissionTrafficPattern(Attrib::StringToLowerCaseKey(fPatternName));
    else
        game->ClearMissionTrafficPattern();
}

// The name is copied for later use, and any nonzero byte switches the constraint on.
EToggleConstraint::EToggleConstraint(const char* name, uint8_t on)
    : Event(sizeof(EToggleConstraint)), fConstraintName(CopyEventText(this, name)), fOn(on)
{
}
EToggleConstraint::~EToggleConstraint()
{
    if (IMissionStatus* mission = Seam<IGameplay>::Get().MissionStatus())
        mission->SetConstraintActive(fConstraintName, fOn != 0);
}
Event* EToggleConstraint::Create(const void* record, const DynamicData*)
{
    // The name comes before the switch in the record, as in kConstraintFields.
    RecordReader r(record);
    const char* name = r.Text();
    uint8_t on = r.U8();
    return Post<EToggleConstraint>(kQueue, name, on);
}

// ---- route guidance and minimap ----

NIGHTRUN_TEXT2_EVENT_BODY(EEngageGPS, fTargetName, fOpponentName)
EEngageGPS::~EEngageGPS()
{
    IMissionStatus* mission = Seam<IGameplay>::Get().MissionStatus();
    if (mission == nullptr)
        return;
    // The target has priority: if both names are given, the opponent is ignored. If both are
    // empty, guidance stays as it was.
    if (!IsEmptyText(fTargetName)) {
        mission->EngageGpsToInstance(fTargetName);
        return;
    }
    if (IsEmptyText(fOpponentName))
        return;
    // An opponent is looked up by the key of its name when the event ends. If it is not found, no
    // route is engaged.
    IVehicle* vehicle = Seam<IAISystem>::Get().FindRacer(NameKey(fOpponentName));
    if (vehicle != nullptr)
        mission->EngageGpsToObject(vehicle->GetSimable());
}

EDisengageGPS::EDisengageGPS() : Event(sizeof(EDisengageGPS)) {}
EDisengageGPS::~EDisengageGPS()
{
    if (IMissionStatus* mission = Seam<IGameplay>::Get().MissionStatus())
        mission->DisengageGps();
}
Event* EDisengageGPS::Create(const void*, const DynamicData*) { return Post<EDisengageGPS>(kQueue); }

EGPSPathFound::EGPSPathFound() : Event(sizeof(EGPSPathFound)) {}
// Takes the route as it is when the event ends, not when it was posted, so a route dropped in
// between shows nothing.
EGPSPathFound::~EGPSPathFound()
{
    const GpsRoute* route = Seam<IAISystem>::Get().GetRoute();
    IHudSystem& hud = Seam<IHudSystem>::Get();
    if (route != nullptr && hud.HasMinimap())
        hud.ShowRoute(route);
}

EGPSPathRemoved::EGPSPathRemoved() : Event(sizeof(EGPSPathRemoved)) {}
// Needs no route, only a minimap to clear it from.
EGPSPathRemoved::~EGPSPathRemoved()
{
    IHudSystem& hud = Seam<IHudSystem>::Get();
    if (hud.HasMinimap())
        hud.RemoveRoute();
}

NIGHTRUN_TEXT_EVENT_BODY(EShowMinimapTarget, fTargetName)
EShowMinimapTarget::~EShowMinimapTarget()
{
    // Without a mission there is nowhere to store the target, so the event has no effect.
    if (IMissionStatus* mission = Seam<IGameplay>::Get().MissionStatus())
        mission->SetMinimapTarget(fTargetName);
}

EHideMinimapTarget::EHideMinimapTarget() : Event(sizeof(EHideMinimapTarget)) {}
EHideMinimapTarget::~EHideMinimapTarget()
{
    if (IMissionStatus* mission = Seam<IGameplay>::Get().MissionStatus())
        mission->ClearMinimapTarget();
}
Event* EHideMinimapTarget::Create(const void*, const DynamicData*) { return Post<EHideMinimapTarget>(kQueue); }

// ---- opponents ----

NIGHTRUN_TEXT_EVENT_BODY(EDespawnAIVehicle, fOpponentName)
EDespawnAIVehicle::~EDespawnAIVehicle()
{
    // Racers are addressed by the key of their name, so no vehicle needs to be found first.
    Seam<IAISystem>::Get().DespawnRacer(NameKey(fOpponentName), 1);
}

NIGHTRUN_TEXT_EVENT_BODY(EClearOpponentWaypoints, fOpponentName)
EClearOpponentWaypoints::~EClearOpponentWaypoints()
{
    // An empty name is ignored rather than turned into a key.
    if (!IsEmptyText(fOpponentName))
        Seam<IAISystem>::Get().ClearWaypoints(NameKey(fOpponentName));
}

NIGHTRUN_TEXT2_EVENT_BODY(ESetOpponentGoal, fOpponentName, fGoalName)
ESetOpponentGoal::~ESetOpponentGoal()
{
    // Both names are required; if one is empty the opponent keeps its present goal.
    if (!IsEmptyText(fOpponentName) && !IsEmptyText(fGoalName))
        Seam<IAISystem>::Get().SetRacerGoal(NameKey(fOpponentName), NameKey(fGoalName));
}

NIGHTRUN_TEXT2_EVENT_BODY(ESetOpponentTargetMarker, fOpponentName, fMarkerName)
ESetOpponentTargetMarker::~ESetOpponentTargetMarker()
{
    IGameplay& gameplay = Seam<IGameplay>::Get();
    IMissionStatus* mission = gameplay.MissionStatus();
    if (mission == nullptr || IsEmptyText(fOpponentName) || IsEmptyText(fMarkerName))
        return;
    // Goes from marker name to key through the mission, then from key to marker. A name that leads
    // to no marker ends at the null test below.
    GRuntimeInstance* marker = gameplay.FindMarker(mission->FindChildKey(fMarkerName, 5));
    if (marker == nullptr)
        return;
    bVector3 position;
    marker->GetPosition(&position);
    // The position is handed over, not the marker, so this event makes no further use of the
    // marker itself.
    Seam<IAISystem>::Get().SetTargetMarker(NameKey(fOpponentName), position);
}

NIGHTRUN_TEXT2_EVENT_BODY(ESetOpponentWaypoints, fOpponentName, fWaypointSetName)
ESetOpponentWaypoints::~ESetOpponentWaypoints()
{
    IGameplay& manager = Seam<IGameplay>::Get();
    IAISystem& encounters = Seam<IAISystem>::Get();
    IMissionStatus* mission = manager.MissionStatus();
    if (mission == nullptr || IsEmptyText(fOpponentName) || IsEmptyText(fWaypointSetName))
        return;
    const uint32_t set = mission->FindChildKey(fWaypointSetName, -1);
    // Key 0 means that the mission has no such set.
    if (set == 0)
        return;
    const uint32_t opponent = NameKey(fOpponentName);
    const uint32_t count = manager.GetWaypointCount(set);
    bool added = false;
    for (uint32_t i = 0; i < count; ++i) {
        GRuntimeInstance* marker = manager.FindMarker(manager.GetWaypoint(set, i));
        // A waypoint without a marker is skipped and the rest keep their order: of three waypoints
        // with the second missing, the first and third are added.
        if (marker == nullptr)
            continue;
        bVector3 position;
        marker->GetPosition(&position);
        encounters.AddWaypoint(opponent, position);
        added = true;
    }
    // The goal changes only after the waypoints are in place, and only if there is at least one.
    // An empty set, or one whose markers are all missing, leaves the opponent's goal alone.
    if (added)
        encounters.SetRacerGoal(opponent, UCrc32::Constant("AIGoalWaypointRacer"));
}

// The name is copied for the lookup in the destructor, while the subclass number is kept as given.
ESetAIVehicleDriverSubclass::ESetAIVehicleDriverSubclass(const char* opponentName, uint32_t subclass)
    : Event(sizeof(ESetAIVehicleDriverSubclass)), fOpponentName(CopyEventText(this, opponentName)), fSubclass(subclass)
{
}
ESetAIVehicleDriverSubclass::~ESetAIVehicleDriverSubclass()
{
    // The vehicle is found only now, so an opponent removed since posting is simply ignored.
    if (IVehicle* vehicle = Seam<IAISystem>::Get().FindRacer(NameKey(fOpponentName)))
        vehicle->SetDriverSubclass(fSubclass);
}
Event* ESetAIVehicleDriverSubclass::Create(const void* record, const DynamicData*)
{
    RecordReader r(record);
    const char* name = r.Text();
    uint32_t subclass = r.U32();
    return Post<ESetAIVehicleDriverSubclass>(kQueue, name, subclass);
}

#undef NIGHTRUN_TEXT_EVENT_BODY
#undef NIGHTRUN_TEXT2_EVENT_BODY

// ---- descriptors ----

namespace Catalogue {
namespace {
constexpr EventFieldDescriptor kProcessResultsFields[] = {Field(kFieldUInt8, "fWon")};
// Nine entries in the order of the reads in ESetMissionDifficulty::Create, with matching widths:
// fFlag1 is 8 bits and fFlag2 is 32. The three keys are read there as plain 32-bit values.
constexpr EventFieldDescriptor kDifficultyFields[] = {
    CopiedText("fName"),           Field(kFieldNameKey, "fKey1"), Field(kFieldFloat, "fValue1"),
    Field(kFieldNameKey, "fKey2"), Field(kFieldUInt8, "fFlag1"),  Field(kFieldFloat, "fValue2"),
    Field(kFieldNameKey, "fKey3"), Field(kFieldUInt32, "fFlag2"), Field(kFieldFloat, "fValue3")};
constexpr EventFieldDescriptor kHighwayFields[] = {Field(kFieldUInt32, "fCount"), CopiedText("fPatternName")};
constexpr EventFieldDescriptor kLegFields[] = {CopiedText("fLegName")};
constexpr EventFieldDescriptor kDensityFields[] = {Field(kFieldUInt32, "fDensity")};
// Used by the mission traffic pattern event; the highway event has its own table because a count
// comes before its name.
constexpr EventFieldDescriptor kPatternFields[] = {CopiedText("fPatternName")};
constexpr EventFieldDescriptor kConstraintFields[] = {CopiedText("fConstraintName"), Field(kFieldUInt8, "fOn")};
constexpr EventFieldDescriptor kEngageGPSFields[] = {CopiedText("fTargetName"), CopiedText("fOpponentName")};
constexpr EventFieldDescriptor kMinimapTargetFields[] = {CopiedText("fTargetName")};
// Shared by the despawn and clear-waypoints events, which both take one opponent name. A new field
// for one of them needs a table of its own.
constexpr EventFieldDescriptor kOpponentFields[] = {CopiedText("fOpponentName")};
constexpr EventFieldDescriptor kGoalFields[] = {CopiedText("fOpponentName"), CopiedText("fGoalName")};
constexpr EventFieldDescriptor kMarkerFields[] = {CopiedText("fOpponentName"), CopiedText("fMarkerName")};
constexpr EventFieldDescriptor kWaypointFields[] = {CopiedText("fOpponentName"), CopiedText("fWaypointSetName")};
constexpr EventFieldDescriptor kSubclassFields[] = {CopiedText("fOpponentName"), Field(kFieldUInt32, "fSubclass")};

} // namespace

// Events with a Create are listed as data events, with or without fields, and the rest as code
// events. A new event needs an entry of the kind that fits it.
const EventSys::EventTypeDescriptor kRaceMissionEventTypes[] = {
    NIGHTRUN_CODE_EVENT(EAbandonRace),
    NIGHTRUN_DATA_EVENT_NO_FIELDS(EEndMission),
    NIGHTRUN_CODE_EVENT(ERestartRace),
    NIGHTRUN_DATA_EVENT_NO_FIELDS(ERestartMission),
    NIGHTRUN_DATA_EVENT_NO_FIELDS(EMissionIsLoaded),
    NIGHTRUN_DATA_EVENT(EProcessResults, kProcessResultsFields),
    NIGHTRUN_CODE_EVENT(EAwardStylePoints),
    NIGHTRUN_DATA_EVENT(ESetMissionDifficulty, kDifficultyFields),
    NIGHTRUN_DATA_EVENT(ESetMissionHighwayTrafficParameters, kHighwayFields),
    NIGHTRUN_DATA_EVENT(ESetMissionLeg, kLegFields),
    NIGHTRUN_DATA_EVENT(ESetMissionTrafficDensity, kDensityFields),
    NIGHTRUN_DATA_EVENT(ESetMissionTrafficPattern, kPatternFields),
    NIGHTRUN_DATA_EVENT(EToggleConstraint, kConstraintFields),
    NIGHTRUN_DATA_EVENT(EEngageGPS, kEngageGPSFields),
    NIGHTRUN_DATA_EVENT_NO_FIELDS(EDisengageGPS),
    NIGHTRUN_CODE_EVENT(EGPSPathFound),
    NIGHTRUN_CODE_EVENT(EGPSPathRemoved),
    NIGHTRUN_DATA_EVENT(EShowMinimapTarget, kMinimapTargetFields),
    NIGHTRUN_DATA_EVENT_NO_FIELDS(EHideMinimapTarget),
    NIGHTRUN_DATA_EVENT(EDespawnAIVehicle, kOpponentFields),
    NIGHTRUN_DATA_EVENT(EClearOpponentWaypoints, kOpponentFields),
    NIGHTRUN_DATA_EVENT(ESetOpponentGoal, kGoalFields),
    NIGHTRUN_DATA_EVENT(ESetOpponentTargetMarker, kMarkerFields),
    NIGHTRUN_DATA_EVENT(ESetOpponentWaypoints, kWaypointFields),
    NIGHTRUN_DATA_EVENT(ESetAIVehicleDriverSubclass, kSubclassFields),
};
// Taken from the array itself, so it follows when entries are added or removed.
const uint32_t kRaceMissionEventTypeCount = uint32_t(std::size(kRaceMissionEventTypes));

} // namespace Catalogue
