/*
 * Implements the hubs, one object per game mode, with the base behaviour first and the per-mode
 * overrides after it. CreateHubs builds the objects from the hub collections through a
 * registration list, and SetCurrent makes one of them current, running the old hub's shutdown
 * before the new hub's start. The current hub keeps a list of event career keys, and callers
 * address events by their index in it. An event passes through PrepareEvent, StartCurrentEvent and
 * then Tick, which finishes the start once the game status is free. Work outside the hub goes
 * through the GHubServices singleton, GHubSimHelper or messages posted to hashed ports.
 */
#include "game/gameplay/public/GHub.h"

#include "game/core/UCrc32.h"
#include "game/core/math/bRandom.h"
#include "game/engine/events/PellianMessage.h"
#include "game/engine/events/PortMessageTypes.h"
#include "game/gameplay/public/GameplayInterfaces.h"
#include "game/gameplay/hubs/GHubModes.h"
#include "game/gameplay/hubs/GHubServices.h"
#include "game/gameplay/hubs/GHubSimHelper.h"
#include "game/gameplay/messages/GPeerMessages.h"
#include "game/gameplay/race/GRaceAttributes.h"
#include "game/gameplay/race/GRaceCustom.h"
#include "game/script/ScriptMessages.h"

#include <algorithm>
#include <cmath>
#include <list>

namespace Msg = GameCore::Lua::Messages;

namespace {

// Ports are CRC-32 values of their names, computed at compile time, so a changed string here
// silently addresses a different port.
constexpr uint32_t kHubFrontendPort = UCrc32::Constant("Frontend");
constexpr uint32_t kHubGameplayPort = UCrc32::Constant("Gameplay");
constexpr uint32_t kHubVehicleCachePort = UCrc32::Constant("VehicleCache");
constexpr uint32_t kHubEnteredFreeRoamPort = UCrc32::Constant("EnteredFreeRoam");

// Front-end data-layer value ids.
constexpr uint32_t kDataPlayerCar = 6003;
// Quick race has its own car value per player; its UpdateCars reads 7000 where the base hub reads
// 6003, so the two choices don't overwrite each other.
constexpr uint32_t kDataQuickRaceCar = 7000;
constexpr uint32_t kDataCarHeat = 7014; // the heat a career car keeps between drives
constexpr uint32_t kDataAdaptiveValue = 6000;
constexpr uint32_t kDataOnlineCar = 7003;
constexpr uint32_t kHubMessageFlushValue = 73;

GHubServices& HubServices() { return GHubServices::Get(); }

// Takes any message type with a `header` member and passes that member's address on. Unless the
// caller asks for an immediate post, the flag stays false.
template <typename T>
void HubPost(T& message, uint32_t port, bool immediate = false)
{
    HubServices().Post(&message.header, port, immediate);
}

void HubPostEventStart(int index)
{
    Msg::MHubEventStart m;
    m.fEventIndex = uint32_t(index);
    HubPost(m, kHubFrontendPort);
}

void HubPostEnterFreeRoam(uint32_t port)
{
    Msg::MEnterFreeRoam m;
    HubPost(m, port);
}

void HubPostCarChanged(int32_t car, int player)
{
    Msg::MHubCarChanged m;
    m.fCarHandle = decltype(m.fCarHandle)(car);
    m.fPlayerIndex = player;
    HubPost(m, kHubFrontendPort);
}

// The registered hub classes: a record per class pushed on the front of the list.
struct GHubRegistration {
    int32_t mode;
    GHub::Creator creator;
    GHubRegistration* next;
};
GHubRegistration* gHubRegistrations = nullptr;

// Constructing one of these links its record at the head of gHubRegistrations. The list holds the
// address of a member, so a registrar must stay where it is for as long as hubs can be created;
// the namespace-scope constants below do. The list head is constant-initialised, so it is already
// null when the first constructor runs.
template <typename T>
struct GHubRegistrar {
    explicit GHubRegistrar(int32_t mode) : record{mode, &Make, gHubRegistrations} { gHubRegistrations = &record; }
    static GHub* Make(uint32_t key) { return new T(key); }
    GHubRegistration record;
};

// A new hub class needs a line here, otherwise CreateForMode returns null for its mode.
const GHubRegistrar<GCareerHub> kRegisterCareerHub(kGameModeCareer);
const GHubRegistrar<GSkipFEHub> kRegisterSkipFEHub(kGameModeSkipFE);
const GHubRegistrar<GOnlineHub> kRegisterOnlineHub(kGameModeOnline);
const GHubRegistrar<GQuickRaceHub> kRegisterQuickRaceHub(kGameModeQuickRace);
const GHubRegistrar<GSplitScreenHub> kRegisterSplitScreenHub(kGameModeSplitScreen);
const GHubRegistrar<GCareerStartHub> kRegisterCareerStartHub(kGameModeCareerStart);
const GHubRegistrar<GDemoHub> kRegisterDemoHub(kGameModeDemo);

// Appends without clearing. The callers run GHub::BuildEventList first, which empties the target;
// without that, a rebuild would double the entries.
void HubCopyList(const std::list<uint32_t>& from, std::vector<uint32_t>& to)
{
    to.insert(to.end(), from.begin(), from.end());
}

} // namespace

// ---------------------------------------------------------------- the base class

GHub::GHub(uint32_t collectionKey) : mCollectionKey(collectionKey) {}

GHub::~GHub()
{
    mEvents.clear();
    // Clearing the pointer here keeps sCurrent from dangling when the current hub is deleted.
    if (sCurrent == this)
        sCurrent = nullptr;
}

// Walks the registrations and returns the first match as a new object that the caller owns. An
// unregistered mode gives null, which callers have to allow for.
GHub* GHub::CreateForMode(int32_t mode, uint32_t collectionKey)
{
    for (GHubRegistration* r = gHubRegistrations; r != nullptr; r = r->next)
        if (r->mode == mode)
            return r->creator(collectionKey);
    return nullptr;
}

const char* GHub::GetDebugName()
{
    const char* name = HubServices().ReadText(mCollectionKey, kDebugNameKey);
    return name != nullptr ? name : "";
}

void GHub::Activate() { HubServices().SetAdapterMode(1); }

void GHub::EnterGameplay()
{
    if (GHubSimHelper* helper = GHubSimHelper::Get())
        helper->SetMode(0);
}

void GHub::RequestSetupData()
{
    Msg::MHubLoadRoom m;
    HubPost(m, kHubGameplayPort);
}

void GHub::DoSetup(int roomMode, uint32_t secondMode, int opponentKey) { (void)roomMode, (void)secondMode, (void)opponentKey; }

void GHub::Deactivate()
{
    mReady = false;
    if (GHubSimHelper* helper = GHubSimHelper::Get())
        helper->SetMode(0);
}

void GHub::UpdateCars() { PlaceFrontEndCars(kDataPlayerCar, true, true); }

// Places the front-end car of each player at the hub's start location and announces it to the
// front end. The announcement goes out even with no sim helper, since only the placing depends on
// it. With checkEventPending set, a pending game status event cancels the whole pass.
void GHub::PlaceFrontEndCars(int carValueId, bool checkEventPending, bool applyHeat)
{
    GHubServices& services = HubServices();
    if (checkEventPending && services.GameStatusEventPending())
        return;
    GHubSimHelper* helper = GHubSimHelper::Get();
    // The slots hold 30 players; a larger count never reaches the helper.
    const int players = std::min(services.CountPlayers(), GHubSimHelper::kMaxPlayers);
    const uint32_t location = GetStartLocation();
    for (int i = 0; i < players; ++i) {
        const int32_t car = services.DataInt(uint32_t(carValueId), i);
        bool created = false;
        if (helper != nullptr)
            helper->PlaceCar(i, car, location, &created);
        // Stored heat goes only to player 0, and only when PlaceCar reports a newly created
        // vehicle, so a car already standing there keeps its present heat. The value is looked up
        // by car handle, not by player index.
        if (applyHeat && i == 0 && created && helper != nullptr) {
            float heat = 0.0f;
            if (services.DataReal(kDataCarHeat, car, &heat))
                services.SetPlayerCarHeat(helper->GetVehicle(0), heat);
        }
        HubPostCarChanged(car, i);
    }
}

void GHub::ApplyStartLocation()
{
    const uint32_t location = GetStartLocation();
    // Location 0 means the collection names none, and the existing override is then left alone.
    if (location != 0)
        HubServices().SetStartOverride(location);
}

// Only posts the request; nothing is prepared here. False means the hub isn't ready or the game is
// paused, and no message was sent.
bool GHub::StartEvent(int index)
{
    if (!mReady || HubServices().IsPaused())
        return false;
    HubPostEventStart(index);
    return true;
}

void GHub::SetupPlayerCar(int car, int player)
{
    const uint32_t location = GetStartLocation();
    if (player < 0 || player >= GHubSimHelper::kMaxPlayers)
        return;
    GHubServices& services = HubServices();
    // Car -1 stands for the player's stored choice. The resolved handle is written back and used
    // for placing, so the stored value and the placed car agree.
    if (car == -1)
        car = services.DataInt(kDataPlayerCar, player);
    services.SetDataInt(kDataPlayerCar, player, car);
    bool created = false;
    if (GHubSimHelper* helper = GHubSimHelper::Get())
        helper->PlaceCar(player, car, location, &created);
}

void GHub::BuildEventList() { mEvents.clear(); }

int GHub::PickEventIndex() { return bRandom(int(mEvents.size())); }

// Fills the settings shared by the modes. Overrides call this first and then replace or adjust
// fields, so values they leave alone come from here. Null settings end the call; null parameters
// leave the set-up record at its defaults.
void GHub::FillRaceSetup(IEventParameters* parameters, GRaceSettings* settings)
{
    if (settings == nullptr)
        return;
    GHubEventSetup setup;
    if (parameters != nullptr)
        HubServices().ReadEventSetup(parameters, &setup);
    settings->enabled = true;
    // The opponent count follows the race type alone here: types 0 and 1 get seven, the two duel
    // types get one, and other types get none.
    switch (setup.raceType) {
    case 0:
    case 1: settings->opponentCount = 7; break;
    case kRaceTypeOutRun:
    case kRaceTypeHighWayBattle: settings->opponentCount = 1; break;
    default: settings->opponentCount = 0; break;
    }
    settings->trafficLevel = setup.trafficLevel;
    // Folds the difficulty number into three bands: 33 gives 0, 34 to 66 give 1, and 67 or more
    // gives 2.
    settings->difficultyLevel = setup.difficultyLevel <= 33 ? 0 : (setup.difficultyLevel < 67 ? 1 : 2);
    std::copy(std::begin(setup.skillFractions), std::end(setup.skillFractions), settings->skillFractions);
    const char* profile = setup.raceType == kRaceTypeOutRun         ? "outrun"
                          : setup.raceType == kRaceTypeHighWayBattle ? "highwaybattle"
                                                                     : "default";
    settings->aiTuningKey = UCrc32::HashString(profile);
    // The event's lap count matters only on a looping course; a course that doesn't loop is one
    // lap, whatever numLaps says.
    settings->laps = setup.looping ? setup.numLaps : 1;
}

void GHub::OnCareerLoaded()
{
    if (GHubSimHelper* helper = GHubSimHelper::Get())
        helper->AdoptVehicle(0, HubServices().CurrentPlayerVehicle(), -1);
}

bool GHub::IsReadyUnpaused() { return mReady && !HubServices().IsPaused(); }

bool GHub::IsReadyIdle() { return mReady && !HubServices().IsMemoryCardBusy(); }

bool GHub::CanOpenWorldMap()
{
    GHubServices& services = HubServices();
    // Having no game status counts as not being in an event, so the map may still open then.
    return IsReadyIdle() && !(services.HasGameStatus() && services.GameStatusInEvent());
}

// Ends what the last race left behind. A running event is ended, and the vehicle cache told, only
// when both a race status and a game status exist. The release of unheld parameters runs in every
// case, after the race status has cleared its own.
void GHub::CommonFreeRoamStep()
{
    GHubServices& services = HubServices();
    if (services.HasRaceStatus()) {
        if (services.HasGameStatus() && services.GameStatusInEvent()) {
            services.GameStatusEndEvent();
            HubPostEnterFreeRoam(kHubVehicleCachePort);
        }
        services.RaceStatusClearEventParameters();
    }
    services.ReleaseUnheldEventParameters();
}

// The default way into free roam: close the last race, reset the helper mode, place cars and
// rebuild the event list, in that order. The calls are virtual, so a mode can change one step
// without replacing the sequence. Hubs that override this method choose for themselves which of
// these steps to run.
void GHub::EnterFreeRoam()
{
    GHubServices& services = HubServices();
    CommonFreeRoamStep();
    EnterGameplay();
    UpdateCars();
    BuildEventList();
    services.RefreshRaceNow();
    sHubLoading = false;
    // GetCurrentGameMode returns 0 both for no current hub and for an unreadable mode, so the
    // pointer is tested as well before a save is posted.
    if (GetCurrentGameMode() == kGameModeCareer && sCurrent != nullptr)
        services.PostAutoSave();
    services.ResetGameplaySystems();
}

// ---- the Lua table "GHub" ----

void GHub::StartEventFromKey(GRuntimeInstance* event)
{
    if (event != nullptr)
        PrepareEvent(event->GetKey());
}

// Resolves an event key to the activity that will run it and remembers that activity for
// StartCurrentEvent, StartRace and Tick. mEventKind records the route: 1 for an event set up
// through SetupHubEvent, 2 for one prepared from its info, 0 when neither applied. The return
// value is null when no activity has the resolved key.
GRuntimeInstance* GHub::PrepareEvent(uint32_t eventKey)
{
    GHubServices& services = HubServices();
    mEventKey = eventKey;
    mEventKind = 0;
    uint32_t activityKey = eventKey;
    GHubEventInfo info;
    if (eventKey != 0 && services.FindEvent(eventKey, &info)) {
        mEventCareerKey = info.careerKey;
        if (info.kind == 0) {
            mEventKind = 1;
            const uint32_t root = services.SetupHubEvent(eventKey);
            // A hub event can run under a different root activity; a root of 0 means the event's
            // own key is used.
            if (root != 0)
                activityKey = root;
        } else if (info.kind == 1) {
            services.PrepareEvent(info);
            mEventKind = 2;
        }
    }
    GRuntimeInstance* activity = services.FindActivity(activityKey);
    // The remembered key changes only when an activity was found, so a failed lookup leaves the
    // earlier one in place.
    if (activity != nullptr)
        mPreparedActivity = activityKey;
    return activity;
}

// The index is turned into a career key and then a collection key. An index outside the list
// arrives at PrepareEvent as key 0, which skips the event lookup.
void GHub::StartEventFromIndex(uint32_t index) { PrepareEvent(GetEventKeyAt(int(index))); }

// First half of the start: the prepared activity is released and the game status told, then the
// flag hands the rest to Tick. Nothing happens without a prepared activity.
void GHub::StartCurrentEvent()
{
    if (mPreparedActivity == 0)
        return;
    GHubServices& services = HubServices();
    services.ReleaseActivity(mPreparedActivity);
    services.GameStatusStartEvent(mEventCareerKey);
    mEventStarted = true;
}

// Second half of the start, meant to be called repeatedly. It waits until the game status exists
// and is no longer busy, then starts the activity and posts one of two messages, depending on the
// kind PrepareEvent recorded.
void GHub::Tick()
{
    if (!mEventStarted || mPreparedActivity == 0)
        return;
    GHubServices& services = HubServices();
    if (!services.HasGameStatus() || services.GameStatusBusy())
        return;
    services.StartActivity(mPreparedActivity);
    if (mEventKind == 1) {
        Msg::MHubEventStarted m;
        HubPost(m, kHubGameplayPort);
    } else {
        Msg::MOpenWorldActivityStarted m;
        HubPost(m, kHubGameplayPort);
    }
    // Dropping the flag makes the start happen once; a later tick returns at the top until
    // StartCurrentEvent sets it again.
    mEventStarted = false;
}

void GHub::Reset() { mEvents.clear(); }

void GHub::OnEnterHubSelect()
{
    GHubServices& services = HubServices();
    services.ClearMissionSelectionShown();
    if (AnnouncesFreeRoam())
        HubPostEnterFreeRoam(kHubEnteredFreeRoamPort);
    mReady = true;
    EnterFreeRoam();
    services.ReleaseUnheldEventParameters();
}

void GHub::OnExitHubSelect(bool accepted)
{
    (void)accepted;
    // Clearing mReady makes the base StartEvent refuse requests from here on.
    mReady = false;
    LeaveFreeRoam();
}

void GHub::StartRace(uint32_t index)
{
    // Element n of the prepared activity's races names the event; a custom race made from it
    // takes this hub's race settings and cars, then is committed.
    GHubServices& services = HubServices();
    // The races are read from the prepared activity, so PrepareEvent must have found one first. An
    // index past the end of the array stops the call before a race is made.
    const std::vector<uint32_t> races = services.ReadKeyArray(mPreparedActivity, kRacesKey);
    if (index >= races.size())
        return;
    GRaceCustom* race = services.MakeCustomRace(races[index]);
    if (race == nullptr)
        return;
    // ApplyRaceSettings is virtual and writes into the race, so it has to run before the commit.
    ApplyRaceSettings(race);
    UpdateCars();
    services.CommitCustomRace(race);
}

// Returns the career key at an index, or 0 for a negative index or one past the end. Callers take
// 0 as "no event", so 0 must not be put in mEvents as a real key.
uint32_t GHub::GetEventAt(int index) const
{
    return index >= 0 && size_t(index) < mEvents.size() ? mEvents[size_t(index)] : 0;
}

void GHub::SelectEventByIndex(int index)
{
    if (index >= 0 && size_t(index) < mEvents.size())
        mEventCareerKey = mEvents[size_t(index)];
}

// mEvents holds career keys, while PrepareEvent needs collection keys; this makes the translation
// and gives 0 if either lookup fails.
uint32_t GHub::GetEventKeyAt(int index)
{
    const uint32_t careerKey = GetEventAt(index);
    GHubEventInfo info;
    if (careerKey == 0 || !HubServices().FindEventByCareerKey(careerKey, &info))
        return 0;
    return info.collectionKey;
}

// The caller supplies eventIndex in the same record that is filled. Fields are written only after
// every lookup has succeeded, so a false return leaves the record unchanged.
bool GHub::FillEventSettings(OLMSG_EventSettings* settings)
{
    if (settings == nullptr)
        return false;
    GHubServices& services = HubServices();
    GHubEventInfo info;
    const uint32_t careerKey = GetEventAt(settings->eventIndex);
    if (careerKey == 0 || !services.FindEventByCareerKey(careerKey, &info) || info.parameters == nullptr)
        return false;
    GHubEventSetup setup;
    if (!services.ReadEventSetup(info.parameters, &setup))
        return false;
    settings->raceType = GetRoomType();
    // Race type 3 is timed, and its limit is converted from seconds to whole minutes, dropping the
    // rest: 150 seconds becomes 2. Other types carry laps in the same field.
    settings->lapsOrMinutes = settings->raceType == 3 ? int32_t(setup.timeLimit / 60.0f) : setup.numLaps;
    settings->roundCount = setup.roundCount;
    settings->parameterValue = setup.parameterValue;
    settings->parameterFlag = setup.parameterFlag;
    settings->sessionSetting = GetSessionKind();
    return true;
}

int32_t GHub::GetGameMode()
{
    int32_t mode = 0;
    if (!HubServices().ReadInt(mCollectionKey, kGameModeKey, &mode))
        return 0;
    return mode;
}

uint32_t GHub::GetStartLocation() { return HubServices().ReadKey(mCollectionKey, kStartLocationKey); }

// Only the current hub reports a loading screen, and only while the shared loading flag is set;
// the base EnterFreeRoam clears that flag.
uint32_t GHub::GetLoadingScreenType() { return sCurrent == this && sHubLoading ? kHubLoadingScreen : 0; }

// ---- the hub list ----

void GHub::CreateHubs()
{
    // Removing the old hubs first makes a repeated call replace the list instead of adding to it.
    DestroyHubs();
    for (uint32_t key : HubServices().HubCollections()) {
        int32_t mode = -1;
        HubServices().ReadInt(key, kGameModeKey, &mode);
        // A collection whose mode has no registered class puts a null in the list, which is why
        // the searches over sHubs test each pointer.
        sHubs.push_back(CreateForMode(mode, key));
    }
}

void GHub::DestroyHubs()
{
    for (GHub* hub : sHubs)
        delete hub;
    sHubs.clear();
    sCurrent = nullptr;
}

// Starts the activity filed under the hub's own collection key. It checks that the activity exists
// and isn't already running, so calling it again while it runs does nothing.
void GHub::StartOwnActivity()
{
    GHubServices& services = HubServices();
    if (services.FindActivity(mCollectionKey) != nullptr && !services.ActivityRuns(mCollectionKey))
        services.StartActivity(mCollectionKey);
}

void GHub::ReleaseOwnActivity()
{
    GHubServices& services = HubServices();
    if (services.FindActivity(mCollectionKey) != nullptr && services.ActivityRuns(mCollectionKey))
        services.ReleaseActivity(mCollectionKey);
}

// The old hub releases its activity and deactivates while sCurrent still points to it, and only
// then does the new one take over. Null is allowed and leaves no hub current.
void GHub::SetCurrent(GHub* hub)
{
    if (sCurrent != nullptr) {
        sCurrent->ReleaseOwnActivity();
        sCurrent->Deactivate();
    }
    sCurrent = hub;
    if (hub == nullptr)
        return;
    hub->Activate();
    // Before gameplay has started, the new hub is only activated; BeginGameplay runs these same
    // three calls later.
    if (HubServices().GameplayStarted()) {
        hub->EnterGameplay();
        hub->ApplyStartLocation();
        hub->StartOwnActivity();
    }
}

// A hub chosen earlier is completed here. With none chosen, one is picked by mode, and SetCurrent
// does the rest.
void GHub::BeginGameplay(bool skipFrontEnd)
{
    if (sCurrent != nullptr) {
        sCurrent->EnterGameplay();
        sCurrent->ApplyStartLocation();
        sCurrent->StartOwnActivity();
        return;
    }
    SwitchToGameMode(skipFrontEnd ? kGameModeSkipFE : kGameModeCareerStart);
}

void GHub::EndGameplay()
{
    if (sCurrent == nullptr)
        return;
    sCurrent->ReleaseOwnActivity();
    sCurrent->Deactivate();
    sCurrent = nullptr;
}

// Selects the first hub with this mode. If there is none, the current hub stays as it is.
void GHub::SwitchToGameMode(int32_t mode)
{
    for (GHub* hub : sHubs)
        if (hub != nullptr && hub->GetGameMode() == mode) {
            SetCurrent(hub);
            return;
        }
}

void GHub::SetCurrentByCollection(uint32_t collectionKey)
{
    for (GHub* hub : sHubs)
        if (hub != nullptr && hub->GetCollectionKey() == collectionKey) {
            SetCurrent(hub);
            return;
        }
}

int32_t GHub::GetCurrentGameMode() { return sCurrent != nullptr ? sCurrent->GetGameMode() : 0; }

bool GHub::IsDemoEventWon(uint32_t careerKey)
{
    // The cast gives null for no current hub and for a hub of another class, so both answer false.
    auto* demo = dynamic_cast<GDemoHub*>(sCurrent);
    return demo != nullptr && demo->IsEventWon(careerKey);
}

void GHub::StartDemoEvent(int index)
{
    if (sCurrent != nullptr && sCurrent->GetGameMode() == kGameModeDemo)
        sCurrent->StartEvent(index);
}

// ---------------------------------------------------------------- career

void GCareerHub::BuildEventList()
{
    GHub::BuildEventList();
    GHubServices& services = HubServices();
    const uint32_t gateway = UCrc32::HashString(kGatewayEvent);
    // While the gateway event is open it hides the other events, so the list has exactly one entry
    // and index 0 is that event.
    if (services.IsCareerEventUnlocked(gateway) && !services.IsCareerEventCompleted(gateway)) {
        mEvents.push_back(gateway);
        return;
    }
    std::list<uint32_t> available;
    services.GetAvailableCareerEvents(available);
    HubCopyList(available, mEvents);
}

void GCareerHub::FillRaceSetup(IEventParameters* parameters, GRaceSettings* settings)
{
    GHub::FillRaceSetup(parameters, settings);
    if (settings == nullptr)
        return;
    GHubServices& services = HubServices();
    float adaptive = 0.0f;
    // Runs after the base call because it adds to the fractions copied there: with a catch-up of
    // 0.1, a minimum of 0.4 becomes 0.5. If the value can't be read, the fractions stay as the
    // event gave them.
    if (services.DataReal(kDataAdaptiveValue, 0, &adaptive)) {
        const float catchUp = services.CareerCatchUp(adaptive);
        // The catch-up raises the three minima of the strength ranges.
        for (int i = 0; i < 3; ++i)
            settings->skillFractions[i] += catchUp;
    }
    settings->career = true;
    // A career race moves the adaptive value (data-layer real 6000) the catch-up above reads: the
    // race status makes the race type's adaptive bonus for it.
    settings->adaptiveBonus = true;
}

void GCareerHub::OnCareerLoaded()
{
    GHub::OnCareerLoaded();
    // Which events are unlocked or completed depends on the loaded career, so the list is rebuilt
    // at once. Cars are placed only if the hub is already ready.
    BuildEventList();
    if (mReady)
        UpdateCars();
    HubServices().ResetFirstVehicleDamage();
}

bool GCareerHub::CanPresent()
{
    GHubServices& services = HubServices();
    if (services.HasGameStatus() && services.GameStatusBusy())
        return false;
    return IsReadyIdle();
}

// ---------------------------------------------------------------- skip front end, career start

void GSkipFEHub::BuildEventList() { GHub::BuildEventList(); }

// Replaces the base sequence entirely: no cars are placed and no save is posted.
void GSkipFEHub::EnterFreeRoam()
{
    BuildEventList();
    if (!mEvents.empty())
        HubPostEventStart(0);
    else
        HubPostEnterFreeRoam(kHubVehicleCachePort);
    EnterGameplay();
    mStarted = true;
}

void GCareerStartHub::BuildEventList()
{
    GHub::BuildEventList();
    const uint32_t first = UCrc32::HashString(kFirstEvent);
    if (!HubServices().IsCareerEventCompleted(first))
        mEvents.push_back(first);
}

// Leads into the career. While the first event is incomplete it is requested as index 0; once it
// is completed, the game changes to career mode instead. A non-zero online status stops both.
void GCareerStartHub::EnterFreeRoam()
{
    GHubServices& services = HubServices();
    BuildEventList();
    if (services.HasOnlineStatus() && services.OnlineStatus() != 0) {
        SetHubLoading(false);
        return;
    }
    if (!mEvents.empty()) {
        HubPostEventStart(0);
        return;
    }
    SetHubLoading(true);
    services.PostChangeGameMode(kGameModeCareer);
}

// ---------------------------------------------------------------- quick race, demo

void GQuickRaceHub::EnterGameplay()
{
    GHub::EnterGameplay();
    BuildEventList();
}

void GQuickRaceHub::Deactivate()
{
    GHub::Deactivate();
    // -1 means no event is waiting. Resetting it here keeps a request from surviving into the next
    // time this hub is used.
    mPendingEvent = -1;
}

void GQuickRaceHub::UpdateCars() { PlaceFrontEndCars(kDataQuickRaceCar, false, false); }

// Unlike the base version, this posts without asking whether the hub is ready or the game paused,
// and always returns true.
bool GQuickRaceHub::StartEvent(int index)
{
    HubPostEventStart(index);
    return true;
}

void GQuickRaceHub::BuildEventList()
{
    GHub::BuildEventList();
    std::list<uint32_t> races;
    HubServices().GetAvailableQuickRaces(races);
    HubCopyList(races, mEvents);
}

void GQuickRaceHub::FillRaceSetup(IEventParameters* parameters, GRaceSettings* settings)
{
    GHub::FillRaceSetup(parameters, settings);
    if (settings == nullptr)
        return;
    GHubServices& services = HubServices();
    GHubEventSetup setup;
    if (parameters != nullptr)
        services.ReadEventSetup(parameters, &setup);
    // From here the player's options replace most of what the base took from the event: traffic,
    // difficulty, laps and skill fractions all come from them.
    const GQuickRaceOptions options = services.QuickRaceOptions();
    settings->enabled = options.aiRacing;
    // Duel types keep one opponent whatever the options say. Otherwise an event without the AI
    // flag takes the chosen number up to the maximum, so 9 with a maximum of 7 gives 7. An AI
    // event on a looping course uses its own positive count; failing that, the chosen number
    // applies only if AI racing is on.
    if (setup.raceType == kRaceTypeOutRun || setup.raceType == kRaceTypeHighWayBattle)
        settings->opponentCount = 1;
    else if (!setup.aiEvent)
        settings->opponentCount = std::min(options.opponents, options.maxOpponents);
    else if (setup.looping && setup.opponents > 0)
        settings->opponentCount = setup.opponents;
    else
        settings->opponentCount = options.aiRacing ? options.opponents : 0;
    settings->trafficLevel = options.trafficLevel;
    settings->difficultyLevel = options.difficultyBand;
    settings->laps = options.laps;
    std::copy(std::begin(options.skillFractions), std::end(options.skillFractions), settings->skillFractions);
}

void GQuickRaceHub::EnterFreeRoam()
{
    GHubServices& services = HubServices();
    CommonFreeRoamStep();
    BuildEventList();
    // A waiting event takes priority over the world map. It is reset before returning so that it
    // is posted only once.
    if (mPendingEvent != -1) {
        HubPostEventStart(mPendingEvent);
        mPendingEvent = -1;
        return;
    }
    if (!services.IsWorldMapUp() && services.HasOnlineStatus() && services.OnlineStatus() == 0)
        services.OpenWorldMap(4);
}

void GQuickRaceHub::ApplyRaceSettings(GRaceCustom* race)
{
    // The custom race takes the set-up record's values; the hub vehicles follow its mode.
    GRaceSettings settings;
    // FillRaceSetup is virtual, so a demo race gets the demo hub's values through this same
    // method.
    FillRaceSetup(race, &settings);
    if (race != nullptr) {
        // The count is held to 0 to 8 and traffic to 0 to 100 before they reach the race; a
        // traffic level of 120 is written as 100.
        race->SetWantedOpponents(std::clamp(int(settings.opponentCount), 0, 8));
        race->SetAttribute(GRaceKeys::kTrafficLevel, int32_t(std::clamp(int(settings.trafficLevel), 0, 100)));
        race->SetDifficulty(settings.difficultyLevel);
        race->SetAttribute(GRaceKeys::kNumLaps, int32_t(settings.laps));
        race->SetAttribute(GRaceKeys::kCatchUp, settings.useBias);
    }
    // The helper's mode is set even when there is no race to write to, and is held to 0 to 2.
    if (GHubSimHelper* helper = GHubSimHelper::Get())
        helper->SetMode(std::clamp(int(settings.mode), 0, 2));
}

void GDemoHub::EnterGameplay()
{
    GHubServices& services = HubServices();
    mDemoEvents.clear();
    // 0x11 sets bit 0, which lists the event, and bit 4, which makes it one that has to be won.
    for (uint32_t key : services.ReadKeyArray(sDemoSettings, kDemoEventsKey))
        mDemoEvents[key] = 0x11;
    // 0x24 sets bits 2 and 5 but not bit 0, so special events stay out of the list until
    // MarkEventWon adds that bit. A key in both arrays ends up with these flags, because this loop
    // runs second.
    for (uint32_t key : services.ReadKeyArray(sDemoSettings, kSpecialEventsKey))
        mDemoEvents[key] = 0x24;
    GHub::EnterGameplay();
    // The list is built from the flags, so it has to follow both loops.
    BuildEventList();
}

void GDemoHub::Deactivate()
{
    GQuickRaceHub::Deactivate();
    mDemoEvents.clear();
    sDemoSettings = 0;
}

void GDemoHub::BuildEventList()
{
    GHub::BuildEventList();
    // The map is ordered by key, so list indices follow ascending key value and not the order in
    // the settings collection.
    for (const auto& [key, flags] : mDemoEvents)
        if (flags & 1u)
            mEvents.push_back(key);
}

void GDemoHub::FillRaceSetup(IEventParameters* parameters, GRaceSettings* settings)
{
    // Calls the base version directly and so bypasses the quick race options; the opponent count
    // then comes from the event itself.
    GHub::FillRaceSetup(parameters, settings);
    if (settings == nullptr)
        return;
    GHubEventSetup setup;
    if (parameters != nullptr)
        HubServices().ReadEventSetup(parameters, &setup);
    settings->enabled = true;
    settings->difficultyLevel = 1;
    settings->opponentCount = setup.opponents;
    settings->spare = 0;
}

// A win turns 0x11 into 0x19. If another bit-4 event still lacks bit 3, the method stops there.
// After the last win, a special event goes from 0x24 to 0x25. Only flags change here, so mEvents
// shows the new entries after the next BuildEventList. Unknown keys are ignored.
void GDemoHub::MarkEventWon(uint32_t careerKey)
{
    auto it = mDemoEvents.find(careerKey);
    if (it == mDemoEvents.end())
        return;
    it->second |= 0x08u;
    for (const auto& [key, flags] : mDemoEvents)
        if ((flags & 0x10u) && !(flags & 0x08u))
            return;
    for (auto& [key, flags] : mDemoEvents)
        if (flags & 0x20u)
            flags |= 0x01u;
}

bool GDemoHub::IsEventWon(uint32_t careerKey) const
{
    auto it = mDemoEvents.find(careerKey);
    return it != mDemoEvents.end() && (it->second & 0x08u) != 0;
}

void GDemoHub::StartDemo(int which)
{
    static const char* const kSettings[4] = {"demos/nakora_demo_settings", "demos/nakora_demo_settings_2",
                                             "demos/nakora_demo_settings_3", "demos/nakora_demo_settings_4"};
    if (which < 0 || which >= 4)
        return;
    sDemoSettings = UCrc32::HashString(kSettings[which]);
    SwitchToGameMode(kGameModeDemo);
}

// ---------------------------------------------------------------- online

void GOnlineHub::Activate() { HubServices().SetAdapterMode(2); }

// Remembers where player 0's vehicle stands and faces, so that Deactivate can put it back. Without
// a helper, the stored pose stays as it was.
void GOnlineHub::EnterGameplay()
{
    GHubServices& services = HubServices();
    if (GHubSimHelper* helper = GHubSimHelper::Get())
        services.VehiclePose(helper->GetVehicle(0), &mPosition, &mForward);
    services.PostCancelAutoSave();
}

void GOnlineHub::RequestSetupData()
{
    GHubServices& services = HubServices();
    // Disconnected (message-adapter mode bit 4) the room loads at once; otherwise the peers are
    // asked to initialise a random room of "online_game_rooms".
    if (services.GetAdapterModeBits() & 4u) {
        GHub::RequestSetupData();
        return;
    }
    const int rooms = services.OnlineGameRoomCount();
    services.QueueReadyForGameRoomInit(rooms > 0 ? services.DrawRandom(rooms) : 0);
}

void GOnlineHub::DoSetup(int roomMode, uint32_t secondMode, int opponentKey)
{
    GHubServices& services = HubServices();
    mRoomMode = roomMode;
    mSecondMode = secondMode;
    // The candidates are the race types PickEventIndex may draw from: one for room mode 1, two for
    // mode 0, three for mode 2. An unknown mode leaves none, and the room type then stays as it
    // is.
    switch (roomMode) {
    case 0: mCandidates = {1, 0}; break;
    case 1: mCandidates = {3}; break;
    case 2: mCandidates = {1, 0, 3}; break;
    default: mCandidates.clear(); break;
    }
    services.SetupOnlineOpponent(opponentKey);
    if (services.HasGameRoom())
        services.RoomUpdateSettings();
}

void GOnlineHub::DoEventOver()
{
    mEvents.clear();
    // The type is reset along with the list. If it were kept, SetRoomType would return early for
    // the same type and the list would stay empty.
    mRoomType = -1;
    mCandidates.clear();
    HubServices().RoomResetRaceChoice();
}

void GOnlineHub::Deactivate()
{
    GHub::Deactivate();
    GHubServices& services = HubServices();
    services.SetOnlinePhase(7);
    GHubSimHelper* helper = GHubSimHelper::Get();
    // With a showroom, player 0's car is put on the ground at the stored pose and the showroom
    // moved there. Without one, the front-end cars are placed and announced again for up to 30
    // players.
    if (services.HasShowroom()) {
        if (helper != nullptr && helper->GetVehicle(0) != 0)
            services.PlaceOnGround(helper->GetVehicle(0), mPosition, mForward);
        services.SetShowroomPosition(mPosition);
    } else {
        const int players = std::min(services.CountPlayers(), GHubSimHelper::kMaxPlayers);
        const uint32_t location = GetStartLocation();
        for (int i = 0; i < players; ++i) {
            const int32_t car = services.DataInt(kDataPlayerCar, i);
            bool created = false;
            if (helper != nullptr)
                helper->PlaceCar(i, car, location, &created);
            HubPostCarChanged(car, i);
        }
        // Has to follow the loop, because PlaceCar is given the hub's start location and this
        // moves the car back to the stored pose.
        if (helper != nullptr && helper->GetVehicle(0) != 0)
            services.WarpVehicle(helper->GetVehicle(0), mPosition, mForward, 0.0f);
    }
    services.ResetSceneryGroups();
    services.ReleaseOnlineOpponents();
}

void GOnlineHub::ApplyRaceSettings(GRaceCustom* race)
{
    GHubServices& services = HubServices();
    if (race != nullptr && services.HasGameRoom()) {
        // The race's own record follows what is written, so what reads the race's laps or time
        // limit through it (its length, the HUD's lap count, the race set-up) agrees with the race
        // run (whose script counts the laps written).
        const int32_t value = services.RoomValue();
        // The room holds one number, read as laps in lap mode or for any type but 3, and otherwise
        // as minutes: 5 is written as 300 seconds.
        if (services.RoomLapMode() || mRoomType != 3) {
            race->SetAttribute(GRaceKeys::kNumLaps, value);
            // The record keeps laps in eight bits; the clamp stops larger numbers from wrapping,
            // so 300 is stored as 255 and not 44.
            race->GetOwnRecord().laps = uint8_t(std::clamp(value, 1, 255));
        } else {
            race->SetAttribute(GRaceKeys::kTimeLimit, float(value) * 60.0f);
            race->GetOwnRecord().timeLimit = float(value) * 60.0f;
        }
    }
    if (GHubSimHelper* helper = GHubSimHelper::Get())
        helper->SetMode(services.RoomRanked() ? 0 : 2);
}

void GOnlineHub::SetupPlayerCar(int car, int player)
{
    // The local player's opponent record takes the car's key (its preset ride's, else its
    // vehicle's) of the front-end car record `car`; a handle with no record gives none.
    if (player < 0 || player >= GHubSimHelper::kMaxPlayers)
        return;
    HubServices().SetLocalOpponentCar(HubServices().DataIntFor(kDataOnlineCar, car));
}

// Forces a rebuild for the present type: the type is saved, replaced by a placeholder so the
// equality test fails, and restored by SetRoomType.
void GOnlineHub::BuildEventList()
{
    const int type = mRoomType;
    mRoomType = -2; // SetRoomType rebuilds only for a new type
    SetRoomType(type);
}

// Filters all events down to those of this race type with database flag bit 4 set. An unchanged
// type returns early and keeps the list, so indices already handed out stay valid.
void GOnlineHub::SetRoomType(int raceType)
{
    if (raceType == mRoomType)
        return;
    mRoomType = raceType;
    mEvents.clear();
    for (const GHubEventInfo& event : HubServices().AllEvents())
        if (event.raceType == raceType && (event.databaseFlags & 0x10u) != 0)
            mEvents.push_back(event.careerKey);
}

int GOnlineHub::PickEventIndex()
{
    // The draw may change the room type and rebuild mEvents, so it must come before the list size
    // is read below.
    if (!mCandidates.empty())
        SetRoomType(mCandidates[size_t(bRandom(int(mCandidates.size())))]);
    return bRandom(int(mEvents.size()));
}

// Runs none of the base steps: no cars are placed and no event list is built. The vehicle flush is
// posted as immediate, ahead of the front-end flow request.
void GOnlineHub::EnterFreeRoam()
{
    MFlushVehicles flush(kHubMessageFlushValue);
    HubServices().Post(&flush, kHubVehicleCachePort, true);
    HubServices().PostQueueFEFlow(19);
}
