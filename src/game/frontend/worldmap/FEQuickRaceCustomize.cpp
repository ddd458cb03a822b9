/*
 * Runs the options step between picking a quick-race event and starting it. Start reads the
 * event's facts through the services, then goes to car selection, straight out, or to the options
 * screen. The movie calls the natives, which find the running flow through
 * FEQuickRaceCustomizeStateManager::Current, and its choices go to the data layer. Accepting leads
 * on to car selection, whose exit code is turned into the flow's own. A race set up without the
 * screen goes through ChooseQuickRaceOptions, which stores default choices in the same data values
 * and reads them back into the race's options.
 */
#include "game/frontend/worldmap/FEQuickRaceCustomize.h"

#include "game/data/public/IData.h"
#include "game/data/commands/DALWorldMap.h"
#include "game/frontend/framework/FEFlows.h"
#include "game/frontend/framework/FEScreenManager.h"
#include "game/frontend/garage/FECarSelectStateManager.h"
#include "game/frontend/worldmap/MoxMapItem.h"
#include "game/frontend/worldmap/QuickRaceOptions.h"
#include "game/frontend/framework/ScreenCommandObject.h"
#include "game/gameplay/hubs/GHubServices.h"
#include "game/gameplay/race/GRaceDatabase.h"
#include "game/gameplay/race/GRaceParametersImpl.h"
#include "game/gameplay/public/IEventParameters.h"
#include "packages/mox/script/MoxExtObject.h"
#include "packages/mox/script/MoxObject.h"
#include "packages/mox/script/MoxValueHelper.h"

#include <cstdio>
#include <cstring>
#include <vector>

namespace FE {

namespace {

// The quick race's car choice as the pad drives it: accept chooses the highlighted car, which is
// what the car-selection movie asks for (through its native) when accept is pressed on it.
class QuickRaceCarChoice final : public FECarSelectStateManager {
public:
    void OnPadAccept() override { ChooseCar(GetHighlighted()); }
};

} // namespace

// ---- the default services ----

QuickRaceEventInfo IQuickRaceServices::EventInfo(uint32_t eventKey)
{
    // These defaults are the answer when the database or the event is missing: found false, one
    // lap, traffic 0, car selection kept.
    QuickRaceEventInfo info;
    GRaceDatabase* database = GRaceDatabase::Get();
    IEventParameters* event = database != nullptr ? database->GetEventParameters(eventKey) : nullptr;
    if (event == nullptr)
        return info;
    info.found = true;
    const char* id = event->GetEventID();
    info.eventId = id != nullptr ? id : "";
    // An event that hands the player a set car has nothing to choose.
    info.skipsCarSelect = event->UsesPresetRide();
    IEventParameters* raceEvent = database->GetRaceParameters(eventKey);
    // Laps and traffic come from the separate race parameters where the database has them, else
    // from the event itself. If AsRace gives null, one lap and traffic 0 stay.
    if (GRaceParametersImpl* race = GRaceDatabase::AsRace(raceEvent != nullptr ? raceEvent : event)) {
        info.laps = race->GetNumLaps();
        info.trafficLevel = race->GetTrafficLevel();
    }
    return info;
}

void IQuickRaceServices::LoadRaceRecords(uint32_t eventKey)
{
    GRaceDatabase* database = GRaceDatabase::Get();
    IEventParameters* race = database != nullptr ? database->GetRaceParameters(eventKey) : nullptr;
    // Records that are already resident are left alone, so a repeated call doesn't ask for them
    // again.
    if (race != nullptr && !race->IsDataResident())
        race->MakeDataResident();
}

std::string IQuickRaceServices::EventName(uint32_t eventKey)
{
    const DALWorldMap* worldMap = DALWorldMap::Get();
    return worldMap != nullptr ? worldMap->EventTitle(int32_t(eventKey)) : std::string();
}

FEStateManager* IQuickRaceServices::CreateCarSelect() { return new QuickRaceCarChoice(); }

FEStateManager* IQuickRaceServices::CreateMessengerOverlay() { return CreateMessengerOverlayStateManager(0); }

namespace {
IQuickRaceServices gDefaultQuickRaceServices;
IQuickRaceServices* gQuickRaceServices = nullptr;
FEWMQuickRaceCustomizeScreen* gCustomizeScreen = nullptr;
} // namespace

// Keeps the bare pointer without taking ownership: the installed object must stay alive until
// another one, or null, replaces it.
void SetQuickRaceServices(IQuickRaceServices* services) { gQuickRaceServices = services; }
IQuickRaceServices& QuickRaceServices()
{
    return gQuickRaceServices != nullptr ? *gQuickRaceServices : gDefaultQuickRaceServices;
}

// ---- the screen's natives ----

namespace {

MoxValue* Undefined() { return MoxValue::GetUndefined(); }

// A value list: members "0", "1", ... holding {id, text, groupEnum, type "Toggle"} and "length".
MoxValue* MakeValueList(const std::vector<std::string>& values)
{
    MoxObject* list = new MoxObject(MoxVFT_Object, 8);
    if (list == nullptr)
        return Undefined();
    for (size_t i = 0; i < values.size(); ++i) {
        MoxObject* value = new MoxObject(MoxVFT_Object, 8);
        if (value == nullptr)
            break;
        // The position serves as member name, id and groupEnum alike: the second value is stored
        // under "1" with id 1 and groupEnum 1.
        MoxSetMemberInt(value, "id", int32_t(i));
        MoxSetMemberText(value, "text", values[i].c_str());
        MoxSetMemberInt(value, "groupEnum", int32_t(i));
        MoxSetMemberText(value, "type", "Toggle");
        MoxSetMember(list, std::to_string(i).c_str(), value);
    }
    MoxSetMemberInt(list, "length", int32_t(values.size()));
    return list;
}

// Builds one entry per option offered for the event's kind, using the laps and traffic level Start
// stored in mEvent. Each entry nests its own value list. Without a running flow the movie gets
// undefined.
MoxValue* GetOptionList(MoxValue*, int32_t)
{
    FEQuickRaceCustomizeStateManager* manager = FEQuickRaceCustomizeStateManager::Current();
    if (manager == nullptr)
        return Undefined();
    const std::vector<QuickRaceOption> options =
        QuickRaceOptionList(manager->EventKind(), manager->Event().laps, manager->Event().trafficLevel);
    MoxObject* list = new MoxObject(MoxVFT_Object, 8);
    if (list == nullptr)
        return Undefined();
    for (const QuickRaceOption& option : options) {
        MoxObject* entry = new MoxObject(MoxVFT_Object, 8);
        if (entry == nullptr)
            break;
        MoxSetMemberInt(entry, "index", option.index);
        MoxSetMemberText(entry, "optionName", option.optionName.c_str());
        MoxSetMember(entry, "values", MakeValueList(option.values));
        MoxSetMemberInt(entry, "defaultVal", option.defaultVal);
        // The entry is named by the option's own index, not by its place in the loop, so names and
        // length agree as long as the indices run from 0 without gaps.
        MoxSetMember(list, std::to_string(option.index).c_str(), entry);
    }
    // An empty offer gives a list with no length member at all, unlike MakeValueList, which writes
    // a length of 0.
    if (!options.empty())
        MoxSetMemberInt(list, "length", int32_t(options.size()));
    return list;
}

MoxValue* OptionHighlighted(MoxValue*, int32_t)
{
    int32_t index = 0;
    if (FEQuickRaceCustomizeStateManager* manager = FEQuickRaceCustomizeStateManager::Current())
        if (MoxGetArgInt(0, &index))
            manager->HighlightOption(index);
    return Undefined();
}

MoxValue* GetPopupPosition(MoxValue*, int32_t)
{
    FEQuickRaceCustomizeStateManager* manager = FEQuickRaceCustomizeStateManager::Current();
    if (manager == nullptr)
        return Undefined();
    MoxObject* point = new MoxObject(MoxVFT_Object, 8);
    if (point == nullptr)
        return Undefined();
    // 48 bytes hold the longest possible float here: a sign, 39 digits, the point, six decimals
    // and the terminator.
    char text[48];
    // The point is the popup position moved 135 left and 89 up, sent as text: a popup at 264, 180
    // becomes "129.000000" and "91.000000".
    std::snprintf(text, sizeof text, "%.6f", double(manager->PopupX() - 135.0f));
    MoxSetMemberText(point, "x", text);
    std::snprintf(text, sizeof text, "%.6f", double(manager->PopupY() - 89.0f));
    MoxSetMemberText(point, "y", text);
    return point;
}

MoxValue* GetEventTypeOptionArray(MoxValue*, int32_t)
{
    MoxValue* texts[8];
    for (int32_t i = 0; i < 8; ++i)
        texts[i] = MoxMakeText(std::to_string(i + 1).c_str());
    return MoxMakeArray(8, texts);
}

MoxValue* GetEventName(MoxValue*, int32_t)
{
    std::string name;
    // EventKey is 0 when there is no icon or it isn't an event. The name then stays empty and the
    // services aren't asked.
    if (FEQuickRaceCustomizeStateManager* manager = FEQuickRaceCustomizeStateManager::Current())
        if (manager->EventKey() != 0)
            name = QuickRaceServices().EventName(manager->EventKey());
    // The limit counts bytes: a title of 60 loses its last 11.
    if (name.size() > 49)
        name.resize(49);
    return MoxMakeText(name.c_str());
}

MoxValue* UpdateOption(MoxValue*, int32_t)
{
    char name[128] = {};
    char value[128] = {};
    // Both texts are needed. If either argument can't be read, no option is changed.
    if (MoxGetArgText(0, name, sizeof name) && MoxGetArgText(1, value, sizeof value))
        UpdateQuickRaceOption(name, value);
    return Undefined();
}

MoxValue* Done(MoxValue*, int32_t) { return Undefined(); }

MoxValue* ExitNative(MoxValue*, int32_t)
{
    // Leaving through the movie counts as going back, and unlike OnPadBack it isn't held up by a
    // busy flow or by the current state.
    if (FEQuickRaceCustomizeStateManager* manager = FEQuickRaceCustomizeStateManager::Current())
        manager->ExitWithCode(0);
    return Undefined();
}

class QuickRaceCustomizeCommands final : public MoxExtObject {
public:
    const char* GetCommandName() override { return FEWMQuickRaceCustomizeScreen::kCommandName; }
    void RegisterCommands() override
    {
        // The quoted names are the ones the movie sees, and two differ from the functions behind
        // them: UpdateQuickRaceOption runs UpdateOption, and Exit runs ExitNative. Changing a
        // string here cuts the movie's call off with no compile error.
        SetMember("GetOptionList", MoxNativeFunction::Create(&GetOptionList));
        SetMember("OptionHighlighted", MoxNativeFunction::Create(&OptionHighlighted));
        SetMember("GetPopupPosition", MoxNativeFunction::Create(&GetPopupPosition));
        SetMember("GetEventTypeOptionArray", MoxNativeFunction::Create(&GetEventTypeOptionArray));
        SetMember("GetEventName", MoxNativeFunction::Create(&GetEventName));
        SetMember("UpdateQuickRaceOption", MoxNativeFunction::Create(&UpdateOption));
        SetMember("Done", MoxNativeFunction::Create(&Done));
        SetMember("Exit", MoxNativeFunction::Create(&ExitNative));
    }
};

MoxMenuScreen* MakeCustomizeScreen(int32_t screenId, const char* movieName)
{
    if (gCustomizeScreen != nullptr) // one live options screen
        return nullptr;
    return new FEWMQuickRaceCustomizeScreen(screenId, movieName);
}

} // namespace

FEWMQuickRaceCustomizeScreen::FEWMQuickRaceCustomizeScreen(int32_t screenId, const char* movieName)
    : MoxMenuScreen(screenId, movieName)
{
    gCustomizeScreen = this;
}

FEWMQuickRaceCustomizeScreen::~FEWMQuickRaceCustomizeScreen()
{
    // Cleared only while it still names this screen, so that destroying an older screen can't wipe
    // the record of a newer one.
    if (gCustomizeScreen == this)
        gCustomizeScreen = nullptr;
}

FEWMQuickRaceCustomizeScreen* FEWMQuickRaceCustomizeScreen::Get() { return gCustomizeScreen; }

void FEWMQuickRaceCustomizeScreen::RegisterScreen() { FEScreenTable::Register(kScreenId, kMovie, &MakeCustomizeScreen); }

void FEWMQuickRaceCustomizeScreen::RegisterScreenCommands()
{
    RegisterScreenCommandObject(
        kCommandName, []() -> MoxExtObject* { return new QuickRaceCustomizeCommands(); });
}

namespace {

// The option's name and value as the movie sends them back (its texts without the "~").
const char* Bare(const std::string& text) { return text.c_str() + (text.empty() || text[0] != '~' ? 0 : 1); }

// A traffic value (0 none to 3 high) back to a traffic level: the race's own level when it is the
// value that level gives by default, else the top of the value's band.
int32_t TrafficLevelOf(int32_t value, int32_t raceLevel, bool highwayBattle)
{
    // The highway battle's list starts at "low": its positions are one below the values.
    const int32_t defaultValue = QuickRaceTrafficDefault(raceLevel, highwayBattle) + (highwayBattle ? 1 : 0);
    // Returning the race's own level keeps its exact figure. If level 55 gives value 2 by default,
    // an untouched choice returns 55, while 2 chosen for a race with another default returns 70.
    if (value == defaultValue)
        return raceLevel;
    static constexpr int32_t kBandTop[] = {0, 40, 70, 100};
    // A value outside 0 to 3 has no band and falls back to the race's level.
    return value >= 0 && value < 4 ? kBandTop[value] : raceLevel;
}

// Does the options screen's work for a race set up without it: stores a choice for each offered
// option, then copies the stored values into the race's options. Laps, traffic and difficulty keep
// the caller's figures when no such option is offered.
void ChooseQuickRaceOptions(int32_t raceType, int32_t laps, int32_t trafficLevel, int32_t opponents,
                            GQuickRaceOptions* options)
{
    if (options == nullptr)
        return;
    const std::vector<QuickRaceOption> offered = QuickRaceOptionList(raceType, laps, trafficLevel);
    const bool highway = raceType == kQuickRaceHighwayBattle;
    bool hasLaps = false, hasOpponents = false, hasTraffic = false, hasDifficulty = false;
    for (const QuickRaceOption& option : offered) {
        // defaultVal is a position in values, so it has to be a valid index for each offered
        // option.
        std::string value = option.values[size_t(option.defaultVal)];
        if (option.optionName == "~MENU_QUICKRACE_OPTIONS_AI_OPPONENTS") {
            // The race's own field of opponents replaces the listed default, held to 0 to 7: a
            // field of 11 is stored as "7".
            value = std::to_string(opponents < 0 ? 0 : (opponents > 7 ? 7 : opponents));
            hasOpponents = true;
        }
        hasLaps |= option.optionName == "~COMMON_LAPS";
        hasTraffic |= option.optionName == "~COMMON_TRAFFIC";
        hasDifficulty |= option.optionName == "~WM_INFO_HEADER_RACE_DIFFICULTY";
        UpdateQuickRaceOption(Bare(option.optionName), Bare(value));
    }
    // What accepting the options does for the races of one opponent.
    if (raceType == kQuickRaceOutrun || raceType == kQuickRaceHighwayBattle) {
        // Written after the loop so that 1 replaces any opponent count just stored, and flagged so
        // that the read below picks it up.
        Seam<IData>::Get().SetInt(kValueQuickRaceOpponents, 1);
        hasOpponents = true;
    }
    if (offered.empty())
        return;
    const bool competitive = DataInt(kValueQuickRaceCompetitive, 1) != 0;
    // A value is read back only if it was stored above, since the data layer may still hold a
    // figure from an earlier race.
    if (hasLaps)
        options->laps = DataInt(kValueQuickRaceLaps, options->laps);
    if (hasOpponents)
        options->opponents = DataInt(kValueQuickRaceOpponents, options->opponents);
    if (hasTraffic)
        options->trafficLevel = TrafficLevelOf(DataInt(kValueQuickRaceTraffic, 0), trafficLevel, highway);
    if (hasDifficulty)
        options->difficultyBand = DataInt(kValueQuickRaceDifficulty, options->difficultyBand);
    // Worked out last because it needs the final opponent count: a competitive race with 0
    // opponents gets no AI racing.
    options->aiRacing = competitive && options->opponents > 0;
    std::printf("front end: quick race: %d options for race type %d taken (%s, laps %d, opponents %d, traffic %d, "
                "difficulty %d, N2O %s)\n",
                int(offered.size()), int(raceType), competitive ? "competitive" : "not competitive",
                int(options->laps), int(options->opponents), int(options->trafficLevel), int(options->difficultyBand),
                DataInt(kValueQuickRaceN2O, 0) != 0 ? "on" : "off");
    std::fflush(stdout);
}

} // namespace

void InstallQuickRaceOptions()
{
    FEWMQuickRaceCustomizeScreen::RegisterScreen();
    GHubServices::SetQuickRaceOptionsChooser(&ChooseQuickRaceOptions);
}

} // namespace FE

// ---- the flow ----

namespace {
FEQuickRaceCustomizeStateManager* gCurrentCustomize = nullptr;
} // namespace

FEQuickRaceCustomizeStateManager::FEQuickRaceCustomizeStateManager(FE::MoxMapItem* eventIcon, float popupX,
                                                                   float popupY)
    : mEventIcon(eventIcon), mPopupX(popupX), mPopupY(popupY)
{
    // The newest flow is the one the natives reach. The icon is kept as a plain pointer and read
    // again by EventKind and EventKey, so it must stay valid while the flow runs.
    gCurrentCustomize = this;
}

FEQuickRaceCustomizeStateManager::~FEQuickRaceCustomizeStateManager()
{
    if (gCurrentCustomize == this)
        gCurrentCustomize = nullptr;
}

FEQuickRaceCustomizeStateManager* FEQuickRaceCustomizeStateManager::Current() { return gCurrentCustomize; }

int32_t FEQuickRaceCustomizeStateManager::EventKind() const { return mEventIcon != nullptr ? mEventIcon->Kind() : -1; }

uint32_t FEQuickRaceCustomizeStateManager::EventKey() const
{
    // The cast gives null both for a missing icon and for one that isn't an event, so 0 covers the
    // two cases.
    const auto* event = dynamic_cast<const FE::MoxMapEventItem*>(mEventIcon);
    return event != nullptr ? event->eventKey : 0;
}

bool FEQuickRaceCustomizeStateManager::CarFirstEvent() const
{
    return mEvent.eventId == "E230" || mEvent.eventId == "E085";
}

bool FEQuickRaceCustomizeStateManager::ChallengeKind() const
{
    // A range test depends on the order of the kind constants: a new kind placed between these two
    // would count as a challenge as well.
    const int32_t kind = EventKind();
    return kind >= FE::kQuickRaceCostToState && kind <= FE::kQuickRaceEscape;
}

void FEQuickRaceCustomizeStateManager::Start()
{
    FE::IQuickRaceServices& services = FE::QuickRaceServices();
    // Read before the branches, because CarFirstEvent compares the id stored here.
    mEvent = services.EventInfo(EventKey());
    if (CarFirstEvent() || ChallengeKind()) {
        // OnChildExited repeats this test to know that there is no options screen to return to, so
        // the two conditions have to change together.
        PushChildManager(services.CreateCarSelect(), kCarSelect);
        return;
    }
    if (EventKind() == FE::kQuickRaceStory) {
        // A story event gets neither options nor a car choice here: the flow ends at once with the
        // code to go on.
        ExitWithCode(1);
        return;
    }
    // Accept and back stay blocked until OnEnterComplete clears the flag. The records are asked
    // for before the state change, as that change is what gets the options screen pushed.
    mBusy = true;
    services.LoadRaceRecords(EventKey());
    SetState(kScreenRequested);
}

void FEQuickRaceCustomizeStateManager::OnStateChanged()
{
    // kScreenEntered, set by OnEnterComplete, passes straight on to kOptionsShown. That state has
    // no branch here, so the chain ends there.
    if (GetState() == kScreenRequested)
        PushScreenWithState(FE::FEWMQuickRaceCustomizeScreen::kScreenId, kOptionsShown, 0);
    else if (GetState() == kScreenEntered)
        SetState(kOptionsShown);
}

void FEQuickRaceCustomizeStateManager::OnEnterComplete()
{
    mBusy = false;
    SetState(kScreenEntered);
}

void FEQuickRaceCustomizeStateManager::OnPadAccept()
{
    // Accept counts only on the settled options screen. During loading, car selection or the
    // messenger it is ignored.
    if (mBusy || GetState() != kOptionsShown)
        return;
    // The movie answers "Update" by sending each of its options back by name.
    if (FE::FEWMQuickRaceCustomizeScreen* screen = FE::FEWMQuickRaceCustomizeScreen::Get())
        screen->CallScreenFunction("Update", nullptr, 0, 0);
    // Set after the Update call, so these races end up with one opponent whatever count the movie
    // sent during it.
    const int32_t kind = EventKind();
    if (kind == FE::kQuickRaceOutrun || kind == FE::kQuickRaceHighwayBattle)
        Seam<IData>::Get().SetInt(FE::kValueQuickRaceOpponents, 1);
    if (mEvent.skipsCarSelect) {
        ExitWithCode(1);
        return;
    }
    PushChildManager(FE::QuickRaceServices().CreateCarSelect(), kCarSelect);
}

void FEQuickRaceCustomizeStateManager::OnPadBack()
{
    if (!mBusy && GetState() == kOptionsShown)
        ExitWithCode(0);
}

void FEQuickRaceCustomizeStateManager::OnPadButton3()
{
    if (GetState() != kOptionsShown)
        return;
    PushChildManager(FE::QuickRaceServices().CreateMessengerOverlay(), kMessenger);
}

void FEQuickRaceCustomizeStateManager::OnChildExited(int32_t exitCode)
{
    // Tested first, since a messenger closing with code 0 would otherwise pass for a chosen car
    // and start the event.
    if (GetState() == kMessenger) {
        SetState(GetPreviousState());
        return;
    }
    if (exitCode == 0) { // a car was chosen
        // The two codes run opposite ways: car selection reports 0 for a chosen car, while this
        // flow reports 1 to go on.
        ExitWithCode(1);
        return;
    }
    if (CarFirstEvent() || ChallengeKind()) {
        ExitWithCode(0);
        return;
    }
    SetState(kOptionsShown);
}

void FEQuickRaceCustomizeStateManager::ExitWithCode(int32_t code)
{
    ExitToParent(code);
    mBusy = false;
}
