/*
 * Connects the movies of the two game-room screens to the game: natives grouped in two command
 * objects answer what a movie asks, and the room screen pushes the chosen event's settings to its
 * movie. Answers are built on request from the room, the data layer and the online commands, as
 * Mox values or as texts with a leading "^". The natives that check LiveRoomFlow do nothing or
 * give an empty answer once the flow is exiting. The settings lists and their starting positions
 * come from separate natives, so the order of a list's entries must fit the index arithmetic in
 * RoomToggleDefaultsFor.
 */
#include "game/frontend/online/FEOnlineGameroomScreens.h"

#include "game/core/string/bStringHash.h"
#include "game/core/util/Timer.h"
#include "game/data/dal/DALManager.h"
#include "game/frontend/framework/FEFormatString.h"
#include "game/frontend/framework/FELocalizer.h"
#include "game/frontend/framework/FEScreenManager.h"
#include "game/frontend/public/FEStateManager.h"
#include "game/frontend/framework/MoxManager.h"
#include "game/frontend/framework/ScreenCommandObject.h"
#include "game/frontend/online/FEOnlineGameroomStateManager.h"
#include "game/gameplay/messages/GPeerMessages.h"
#include "game/online/OnlineEventList.h"
#include "game/online/OnlineGameRoom.h"
#include "packages/mox/player/MoxScriptAccess.h"
#include "packages/mox/script/MoxExtObject.h"
#include "packages/mox/script/MoxObject.h"
#include "packages/mox/script/MoxValueHelper.h"

#include <cstdio>
#include <cstring>

namespace FE {

namespace {

// Field ids for the DALManager lookups. The kDataEvent ids are read with an event's key as index,
// kDataKindName with the event's kind, and kDataMetric with DataInt's default index of -1.
constexpr int32_t kDataEventLength = 3000;
constexpr int32_t kDataEventKind = 3010;
constexpr int32_t kDataEventLapped = 3020;
constexpr int32_t kDataEventNameKey = 3037;
constexpr int32_t kDataEventName = 3044;
constexpr int32_t kDataEventPreview = 3045;
constexpr int32_t kDataKindName = 4004;
constexpr int32_t kDataMetric = 5048;
// Longest text asked of the data layer. DataText adds one byte for the terminator and
// RoomPreviewHash adds 16 for its prefix, so both buffers follow a change here.
constexpr size_t kEventTextBytes = 64;

// Set by the room screen's constructor and cleared by its destructor; the natives are plain
// functions without a screen argument, so they find the screen through this.
FEOnlineGameroom* gRoomScreen = nullptr;

int32_t DataInt(int32_t id, int32_t a = -1)
{
    // A lookup that writes nothing leaves this 0, so callers can't tell a missing record from a
    // stored 0.
    int32_t value = 0;
    DALManager::Get().GetInt(id, &value, a);
    return value;
}

std::string DataText(int32_t id, int32_t a)
{
    char text[kEventTextBytes + 1] = {};
    DALManager::Get().GetString(id, text, int32_t(kEventTextBytes), a);
    // The buffer is one byte longer than the size passed to GetString, so this write ends the text
    // even when all 64 bytes were filled.
    text[kEventTextBytes] = '\0';
    return text;
}

float EventLength(uint32_t eventKey)
{
    float length = 0.0f;
    DALManager::Get().GetFloat(kDataEventLength, &length, int32_t(eventKey));
    return length;
}

// Only the value 1 counts as metric; the 0 that DataInt starts from therefore means not metric.
bool Metric() { return DataInt(kDataMetric) == 1; }

// Formats the localized text of `key` with the values and puts "^" in front, the mark of a
// finished text as opposed to a "~" name. The result is copied into a string, so the local buffer
// may go.
template <class... A>
std::string Caret(uint32_t key, const A&... values)
{
    char text[256];
    FEFormatLocalized(text, key, values...);
    return std::string("^") + text;
}

std::string CaretText(uint32_t key) { return std::string("^") + FELocalizer::GetString(key); }

// The game-room flow when it may answer (not exiting).
FEOnlineGameroomStateManager* LiveRoomFlow()
{
    FEOnlineGameroomStateManager* flow = FEOnlineGameroomStateManager::Active();
    return flow != nullptr && !flow->IsExiting() ? flow : nullptr;
}

// Builds a script array of {text, id} objects in the order given. The toggle defaults are
// positions in these arrays, not ids, so reordering a list also changes which entry a default
// points at.
MoxObject* ItemList(const std::vector<RoomListItem>& items)
{
    std::vector<MoxValue*> values;
    for (const RoomListItem& item : items) {
        MoxObject* entry = new MoxObject(MoxVFT_Object, 2);
        MoxSetMemberText(entry, "text", item.text.c_str());
        MoxSetMemberInt(entry, "id", item.id);
        values.push_back(entry);
    }
    return static_cast<MoxObject*>(MoxMakeArray(int32_t(values.size()), values.data()));
}

// ---- the room screen's natives ----

MoxValue* RoomGetTreeID(MoxValue*, int32_t) { return MoxMakeInt(FEOnlineGameroom::kScreenId); }

MoxValue* RoomGetPlayerList(MoxValue*, int32_t)
{
    FEOnlineGameroom* screen = FEOnlineGameroom::Get();
    const OnlineGameRoom* room = OnlineGameRoom::Get();
    // The object is made before the checks, so the script gets an object with "numPlayers" in
    // either case; without a live room it is 0 and there is no "players" member.
    MoxObject* out = new MoxObject(MoxVFT_Object, 2);
    if (screen == nullptr || room == nullptr || LiveRoomFlow() == nullptr) {
        MoxSetMemberInt(out, "numPlayers", 0);
        return out;
    }
    // Uses the screen's cached copy and asks nothing of the online service. RefreshPlayers is what
    // renews it, so the movie should call IsPlayerListUpdated first and then this.
    const DALOnlineCommands::GetOnlinePlayersInfoCommand& info = screen->Players();
    MoxSetMemberInt(out, "numPlayers", info.playerCount);
    std::vector<MoxValue*> players;
    // Bounded by the array's size as well as by the reported count, so a larger count can't read
    // past the last slot.
    for (int32_t i = 0; i < info.playerCount && i < DALOnlineCommands::GetOnlinePlayersInfoCommand::kMaxPlayers; ++i) {
        const DALOnlineCommands::OnlinePlayerInfo& p = info.players[i];
        MoxObject* entry = new MoxObject(MoxVFT_Object, 5);
        MoxSetMemberInt(entry, "voip", p.voip);
        MoxSetMemberText(entry, "playerName", p.displayName);
        MoxSetMemberInt(entry, "ping", p.ping);
        MoxSetMemberInt(entry, "PlayerId", p.playerId);
        // In a public room nobody is marked as host, even when the player's isHost is set.
        MoxSetMember(entry, "IsHost", MoxMakeBool(p.isHost != 0 && !room->publicRoom));
        players.push_back(entry);
    }
    MoxSetMember(out, "players", MoxMakeArray(int32_t(players.size()), players.data()));
    return out;
}

MoxValue* RoomGetTimers(MoxValue*, int32_t)
{
    const OnlineGameRoom* room = OnlineGameRoom::Get();
    // Both timers share one test: without the screen, the room or a live flow the two members are
    // still present but empty, so the movie clears its timer texts.
    const bool live = FEOnlineGameroom::Get() != nullptr && room != nullptr && LiveRoomFlow() != nullptr;
    MoxObject* out = new MoxObject(MoxVFT_Object, 2);
    MoxSetMemberText(out, "RaceNowTime", live ? RoomTimerText(0xBC494921u, room->GetTimeLeft()).c_str() : "");
    MoxSetMemberText(out, "VetoTime", live ? RoomTimerText(0x71AE05CEu, room->GetVetoTimeLeft()).c_str() : "");
    return out;
}

MoxValue* RoomIsPlayerListUpdated(MoxValue*, int32_t)
{
    FEOnlineGameroom* screen = FEOnlineGameroom::Get();
    // The order of the tests matters: RefreshPlayers runs last and replaces the cached list, so an
    // exiting flow doesn't use up a change that nobody will show.
    return MoxMakeBool(screen != nullptr && LiveRoomFlow() != nullptr && screen->RefreshPlayers());
}

// The option with the player index, offered to the deepest active flow.
MoxValue* OfferPlayerOption(int32_t option)
{
    int32_t player = -1;
    // The deepest flow may be a child running over the room, not the room's own flow. The room's
    // flow still has to be live, and a call without an integer argument is dropped.
    FEStateManager* deepest = FEScreenManager::Get().CurrentManager();
    if (LiveRoomFlow() != nullptr && deepest != nullptr && MoxGetArgInt(0, &player))
        deepest->OnOptionSelected(option, player, 0);
    return MoxValue::GetUndefined();
}

MoxValue* RoomViewGamerCard(MoxValue*, int32_t) { return OfferPlayerOption(96); }
MoxValue* RoomViewPlayerProfile(MoxValue*, int32_t) { return OfferPlayerOption(95); }

MoxValue* RoomTreeIntroDone(MoxValue*, int32_t)
{
    // Takes Active() and not LiveRoomFlow(), as this only records a fact. The flow's RebuildTree
    // refuses to run until its mTreeIntroDone is set.
    if (FEOnlineGameroomStateManager* flow = FEOnlineGameroomStateManager::Active())
        flow->SetTreeIntroDone();
    return MoxValue::GetUndefined();
}

// Publishes the room natives to the movie's script. The member names are looked up by the script,
// so they are part of its interface and can't be renamed here alone.
class RoomCommands final : public MoxExtObject {
public:
    const char* GetCommandName() override { return "cmdOnlineGameRoom"; }
    void RegisterCommands() override
    {
        SetMember("GetTreeID", MoxNativeFunction::Create(&RoomGetTreeID));
        SetMember("GetPlayerList", MoxNativeFunction::Create(&RoomGetPlayerList));
        SetMember("GetTimers", MoxNativeFunction::Create(&RoomGetTimers));
        SetMember("IsPlayerListUpdated", MoxNativeFunction::Create(&RoomIsPlayerListUpdated));
        SetMember("ViewGamerCard", MoxNativeFunction::Create(&RoomViewGamerCard));
        SetMember("ViewPlayerProfile", MoxNativeFunction::Create(&RoomViewPlayerProfile));
        SetMember("TreeIntroDone", MoxNativeFunction::Create(&RoomTreeIntroDone));
    }
};

// ---- the settings screen's natives ----

MoxValue* SettingsGetToggleData(MoxValue*, int32_t)
{
    MoxObject* out = new MoxObject(MoxVFT_Object, 3);
    // The ids 0, 1 and 3 are race types, the same values that IsSprint, IsCircuit and
    // IsCopsNRobbers test. They differ from the event kinds of the data layer, where cops and
    // robbers is 2.
    MoxSetMember(out, "toggle0", ItemList({{CaretText(0xE7AADBFBu), 0}, {CaretText(0x5C3E78CEu), 1}, {CaretText(0x2F9E420Bu), 3}}));
    std::vector<RoomListItem> tiers;
    for (int32_t id = 1; id <= 4; ++id) {
        char text[16];
        FEFormatString(text, "{0:d}", id);
        tiers.push_back({std::string("^") + text, id});
    }
    MoxSetMember(out, "toggle3", ItemList(tiers));
    // Id 1 stands first, so position 0 is the "on" entry; RoomToggleDefaultsFor relies on that
    // when it gives 0 for a set flag.
    MoxSetMember(out, "toggle4", ItemList({{CaretText(0x2EF1FE20u), 1}, {CaretText(0x6D4EA8F8u), 0}}));
    return out;
}

MoxValue* SettingsGetLapOrTimeData(MoxValue*, int32_t)
{
    int32_t raceType = -1;
    MoxGetArgInt(0, &raceType);
    return ItemList(RoomLapOrTimeItems(raceType));
}

MoxValue* SettingsGetToggleDefaults(MoxValue*, int32_t)
{
    const OnlineGameRoom* room = OnlineGameRoom::Get();
    RoomToggleDefaults d{0, 0, 0, 0, 0};
    if (room != nullptr) {
        const int32_t kind = DataInt(kDataEventKind, int32_t(room->eventRecord));
        // The position is looked up in whichever event list is selected at this moment, which
        // SettingsGetTrackData changes. An event that isn't in that list keeps position 0, the
        // first entry.
        int32_t position = 0;
        for (int i = 0; i < OnlineEventList::Count(); ++i)
            if (OnlineEventList::GetEvent(i) == room->eventRecord)
                position = i;
        d = RoomToggleDefaultsFor(kind, room->lapsOrMinutes, position, room->carTier, room->settingH);
    }
    MoxObject* out = new MoxObject(MoxVFT_Object, 5);
    MoxSetMemberInt(out, "toggle0", d.toggle0);
    MoxSetMemberInt(out, "toggle1", d.toggle1);
    MoxSetMemberInt(out, "toggle2", d.toggle2);
    MoxSetMemberInt(out, "toggle3", d.toggle3);
    MoxSetMemberInt(out, "toggle4", d.toggle4);
    return out;
}

MoxValue* SettingsGetCurrentTrackLength(MoxValue*, int32_t)
{
    int32_t event = 0;
    MoxGetArgInt(0, &event);
    // Kind 2, cops and robbers, is played for time and has no track length, so the answer is a
    // bare "^", which shows as an empty text.
    if (DataInt(kDataEventKind, event) == 2)
        return MoxMakeText("^");
    return MoxMakeText(("^" + RoomLengthText(EventLength(uint32_t(event)), Metric())).c_str());
}

MoxValue* SettingsGetCurrentTrackTextureHash(MoxValue*, int32_t)
{
    int32_t event = 0;
    MoxGetArgInt(0, &event);
    return MoxMakeInt(int32_t(RoomPreviewHash(DataText(kDataEventPreview, event).c_str())));
}

MoxValue* SettingsGetTrackData(MoxValue*, int32_t)
{
    int32_t kind = 0;
    MoxGetArgInt(0, &kind);
    // Besides answering, this changes the selected list in OnlineEventList, which later calls to
    // Count, GetEvent and SettingsGetToggleDefaults read.
    OnlineEventList::SelectEventKind(RoomEventListFor(kind));
    std::vector<RoomListItem> events;
    for (int i = 0; i < OnlineEventList::Count(); ++i) {
        const uint32_t event = OnlineEventList::GetEvent(i);
        // The event key travels to the script as a signed number; converting it back to uint32_t
        // gives the same bits, so keys above 0x7FFFFFFF survive the round trip.
        events.push_back({"^" + DataText(kDataEventName, int32_t(event)), int32_t(event)});
    }
    return ItemList(events);
}

// Compares the script's first argument with a race type; a call whose argument can't be read as an
// integer answers false.
MoxValue* ArgIs(int32_t value)
{
    int32_t id = -1;
    return MoxMakeBool(MoxGetArgInt(0, &id) && id == value);
}
MoxValue* SettingsIsCopsNRobbers(MoxValue*, int32_t) { return ArgIs(3); }
MoxValue* SettingsIsSprint(MoxValue*, int32_t) { return ArgIs(0); }
MoxValue* SettingsIsCircuit(MoxValue*, int32_t) { return ArgIs(1); }

MoxValue* SettingsIsLapped(MoxValue*, int32_t)
{
    int32_t event = 0;
    MoxGetArgInt(0, &event);
    return MoxMakeBool(DataInt(kDataEventLapped, event) == 1);
}

MoxValue* SettingsAccepted(MoxValue*, int32_t)
{
    int32_t a = 0, b = 0, c = 0, d = 0, e = 0;
    MoxGetArgInt(0, &a);
    MoxGetArgInt(1, &b);
    MoxGetArgInt(2, &c);
    MoxGetArgInt(3, &d);
    MoxGetArgInt(4, &e);
    // The host's choice as the room's event-settings record: event d with session value c, the lap
    // count (b when the race is lapped, else 1) and the on/off flag.
    OLMSG_EventSettings settings;
    // FillSettings goes first so that the host's own choices, written next, are what remains in
    // the record.
    OnlineEventList::FillSettings(d, settings);
    settings.sessionSetting = c;
    settings.lapsOrMinutes = a != 0 ? b : 1;
    settings.roomFlag = e != 0;
    // The session value, the count and the flag go to the command both inside the record and as
    // separate arguments, so a change to one of them must be made in both places.
    DALOnlineCommands::UpdateGameSettingsCommand(&settings, settings.lapsOrMinutes, c, uint8_t(e != 0)).Execute();
    // Told only after the command was executed, since the flow may close the settings screen on
    // this. The deepest flow is asked for afresh because no flow pointer is kept here.
    if (FEStateManager* deepest = FEScreenManager::Get().CurrentManager())
        deepest->OnCommand(9);
    return MoxValue::GetUndefined();
}

class SettingsCommands final : public MoxExtObject {
public:
    const char* GetCommandName() override { return "cmdOlnSettings"; }
    void RegisterCommands() override
    {
        SetMember("GetToggleData", MoxNativeFunction::Create(&SettingsGetToggleData));
        SetMember("GetLapOrTimeData", MoxNativeFunction::Create(&SettingsGetLapOrTimeData));
        SetMember("GetToggleDefaults", MoxNativeFunction::Create(&SettingsGetToggleDefaults));
        SetMember("GetCurrentTrackLength", MoxNativeFunction::Create(&SettingsGetCurrentTrackLength));
        SetMember("GetCurrentTrackTextureHash", MoxNativeFunction::Create(&SettingsGetCurrentTrackTextureHash));
        SetMember("GetTrackData", MoxNativeFunction::Create(&SettingsGetTrackData));
        SetMember("IsCopsNRobbers", MoxNativeFunction::Create(&SettingsIsCopsNRobbers));
        SetMember("IsSprint", MoxNativeFunction::Create(&SettingsIsSprint));
        SetMember("IsCircuit", MoxNativeFunction::Create(&SettingsIsCircuit));
        SetMember("IsLapped", MoxNativeFunction::Create(&SettingsIsLapped));
        SetMember("SettingsAccepted", MoxNativeFunction::Create(&SettingsAccepted));
    }
};

// One factory per screen class, with the plain function signature that FEScreenTable::Register
// takes; the instantiation chooses the class.
template <class T>
MoxMenuScreen* MakeScreen(int32_t screenId, const char* movieName)
{
    return new T(screenId, movieName);
}

// Compares field by field what the online service reports, ping and voice state included, so a
// changed ping alone makes the list count as new. The counts are compared first, which lets one
// bound serve both arrays.
bool SamePlayers(const DALOnlineCommands::GetOnlinePlayersInfoCommand& a,
                 const DALOnlineCommands::GetOnlinePlayersInfoCommand& b)
{
    if (a.playerCount != b.playerCount)
        return false;
    for (int32_t i = 0; i < a.playerCount && i < DALOnlineCommands::GetOnlinePlayersInfoCommand::kMaxPlayers; ++i) {
        const DALOnlineCommands::OnlinePlayerInfo& x = a.players[i];
        const DALOnlineCommands::OnlinePlayerInfo& y = b.players[i];
        if (std::strcmp(x.displayName, y.displayName) != 0 || x.isHost != y.isHost || x.playerId != y.playerId ||
            x.voip != y.voip || x.playerFlag != y.playerFlag || x.opponentValue != y.opponentValue ||
            x.opponentState != y.opponentState || x.opponentReady != y.opponentReady || x.ping != y.ping)
            return false;
    }
    return true;
}

} // namespace

int32_t RoomEventListFor(int32_t kind) { return kind == 1 ? 1 : kind == 2 ? 3 : 0; }

std::string RoomDistanceText(float metres, bool metric)
{
    char text[64];
    if (metric)
        FEFormatLocalized(text, 0x2CC9CD3Du, metres / 1000.0f);
    else
        FEFormatLocalized(text, 0x54D76C1Fu, metres * 0.000189393939f);
    return text;
}

std::string RoomLengthText(float metres, bool metric)
{
    // Two passes: the distance with its unit is made first and then set into the surrounding
    // length text, so the translation controls the wording of both.
    const std::string distance = RoomDistanceText(metres, metric);
    char text[128];
    FEFormatLocalized(text, 0x7B84225Du, distance.c_str());
    return std::string("^") + text;
}

// The ids are the real counts, while RoomToggleDefaultsFor gives positions. A change to the lowest
// count here (3 minutes, 2 laps) needs the same change in the subtraction there.
std::vector<RoomListItem> RoomLapOrTimeItems(int32_t raceType)
{
    std::vector<RoomListItem> items;
    if (raceType == 3) {
        for (int32_t minutes = 3; minutes <= 5; ++minutes) {
            char text[64];
            FEFormatLocalized(text, 0xEAB78255u, minutes);
            items.push_back({std::string("^") + text, minutes});
        }
    } else if (raceType == 1) {
        for (int32_t laps = 2; laps <= 6; ++laps) {
            char text[16];
            FEFormatString(text, "{0:d}", laps);
            items.push_back({std::string("^") + text, laps});
        }
    } else {
        items.push_back({CaretText(0xB33CC978u), 1});
    }
    return items;
}

RoomToggleDefaults RoomToggleDefaultsFor(int32_t kind, int32_t laps, int32_t eventPosition, int32_t tier,
                                         bool onOffSetting)
{
    RoomToggleDefaults d{0, 0, 0, 0, 0};
    // Turns stored values into list positions. A circuit with 4 laps gives toggle1 = 4 - 2 = 2,
    // the third entry of 2, 3, 4, 5, 6; cops and robbers with 5 minutes gives 5 - 3 = 2; tier 3
    // gives toggle3 = 2. Values below a list's first entry become 0, so no position is negative,
    // but there is no upper limit.
    d.toggle0 = kind == 1 ? 1 : kind == 2 ? 2 : 0;
    if (kind == 1)
        d.toggle1 = laps < 3 ? 0 : laps - 2;
    else if (kind == 2)
        d.toggle1 = laps < 4 ? 0 : laps - 3;
    d.toggle2 = eventPosition < 0 ? 0 : eventPosition;
    d.toggle3 = tier < 2 ? 0 : tier - 1;
    d.toggle4 = onOffSetting ? 0 : 1;
    return d;
}

uint32_t RoomPreviewHash(const char* previewName)
{
    // Room for the 8 characters of "PREVIEW_", 64 of name and the terminator, 73 in all out of 80;
    // snprintf cuts anything longer. A null name hashes the prefix alone.
    char text[kEventTextBytes + 16];
    std::snprintf(text, sizeof text, "PREVIEW_%s", previewName != nullptr ? previewName : "");
    return bStringHash(text);
}

std::string RoomTimerText(uint32_t key, float seconds)
{
    char time[32] = {};
    // Timer counts 4000 ticks a second, and the added half rounds to the nearest tick: 12.5
    // seconds becomes 50000. Zero or negative time gives 0, and the cap on the next line keeps the
    // conversion to int32_t in range for very long times.
    const float ticks = seconds > 0.0f ? seconds * 4000.0f + 0.5f : 0.0f;
    Timer(ticks < 2.0e9f ? int32_t(ticks) : 2000000000).PrintToString(time, 0);
    return Caret(key, static_cast<const char*>(time));
}

void RegisterGameroomScreenClasses()
{
    // Each room flow calls this from its constructor, so the flag keeps a second room from
    // registering the screens again.
    static bool registered = false;
    if (registered)
        return;
    registered = true;
    FEScreenTable::Register(FEOnlineGameroom::kScreenId, "OnlineGameRoom", &MakeScreen<FEOnlineGameroom>);
    FEScreenTable::Register(FEOnlineGameRoomSettings::kScreenId, "OnlineGRSettings", &MakeScreen<FEOnlineGameRoomSettings>);
}

// ---- the room screen ----

FEOnlineGameroom::FEOnlineGameroom(int32_t screenId, const char* movieName) : MoxMenuTree(screenId, movieName)
{
    gRoomScreen = this;
}

FEOnlineGameroom::~FEOnlineGameroom()
{
    // Clears the pointer only while it is still this screen's; if a newer room screen was built
    // before this one is destroyed, the newer one stays reachable.
    if (gRoomScreen == this)
        gRoomScreen = nullptr;
}

FEOnlineGameroom* FEOnlineGameroom::Get() { return gRoomScreen; }

void FEOnlineGameroom::Tick()
{
    MoxMenuTree::Tick();
    // Only with a child flow running: without one the frame's own update already reaches the
    // room's flow, and it would be ticked twice.
    if (FEOnlineGameroomStateManager* flow = LiveRoomFlow(); flow != nullptr && flow->GetChild() != nullptr)
        flow->OnScreenTick();
}

void FEOnlineGameroom::RegisterScreenCommands()
{
    FE::RegisterScreenCommands<RoomCommands>("cmdOnlineGameRoom");
}

bool FEOnlineGameroom::RefreshPlayers()
{
    // The dirty flag is a permission to look, not a one-time request: it isn't cleared here, so
    // while it stays set each call reads the players again.
    if (!mPlayerListDirty)
        return false;
    DALOnlineCommands::GetOnlinePlayersInfoCommand fresh;
    fresh.Execute();
    if (SamePlayers(fresh, mPlayers))
        return false;
    // Copies the results field by field, leaving the rest of the cached command alone. Slots
    // beyond the player count are copied too, so no player from the earlier list stays behind.
    mPlayers.playerCount = fresh.playerCount;
    for (int32_t i = 0; i < DALOnlineCommands::GetOnlinePlayersInfoCommand::kMaxPlayers; ++i)
        mPlayers.players[i] = fresh.players[i];
    return true;
}

std::vector<std::pair<std::string, std::string>> RoomSettingsFields(uint32_t eventKey)
{
    const OnlineGameRoom* room = OnlineGameRoom::Get();
    const int32_t event = int32_t(eventKey);
    const int32_t kind = DataInt(kDataEventKind, event);
    std::vector<std::pair<std::string, std::string>> fields;
    fields.emplace_back("TRACK_INFO_TRACK_NAME",
                        Caret(0x28D160FCu, FELocalizer::GetString(uint32_t(DataInt(kDataEventNameKey, event)))));
    fields.emplace_back("TRACK_INFO_TRACK_MODE",
                        Caret(0x8CDBAB8Cu, FELocalizer::GetString(uint32_t(DataInt(kDataKindName, kind)))));
    fields.emplace_back("TRACK_INFO_TIER", Caret(0xE4A8D39Eu, room != nullptr ? room->carTier : 0));
    // One stored number with two meanings: laps for a circuit, minutes for cops and robbers.
    // Without a room it is 0.
    const int32_t laps = room != nullptr ? room->lapsOrMinutes : 0;
    const std::string length = RoomLengthText(EventLength(eventKey), Metric());
    // The kinds fill different members. A circuit of 4 laps sends its laps as
    // TRACK_INFO_TRACK_DIST and the track's length as TRACK_INFO_TRACK_LENGTH; cops and robbers
    // puts the minutes in TRACK_INFO_TRACK_LENGTH and sends no DIST; for an unlisted kind none of
    // the three members is sent.
    if (kind == 1) {
        fields.emplace_back("MODE", "CIRCUIT");
        fields.emplace_back("TRACK_INFO_TRACK_DIST", Caret(0x5E79292Bu, laps));
        fields.emplace_back("TRACK_INFO_TRACK_LENGTH", length);
    } else if (kind == 2) {
        fields.emplace_back("MODE", "COPNROBBERS");
        fields.emplace_back("TRACK_INFO_TRACK_LENGTH", Caret(0xFB991823u, laps));
    } else if (kind == 3) {
        fields.emplace_back("MODE", "SPRINT");
        fields.emplace_back("TRACK_INFO_TRACK_LENGTH", length);
    }
    char hash[16];
    // The hash is written as a signed decimal, so 0xFFFFFFFF becomes "-1". That agrees with
    // GetCurrentTrackTextureHash, which hands the script a signed integer.
    std::snprintf(hash, sizeof hash, "%d", int(int32_t(RoomPreviewHash(DataText(kDataEventPreview, event).c_str()))));
    fields.emplace_back("TRACK_INFO_TRACK_HASH", hash);
    return fields;
}

void FEOnlineGameroom::UpdateSettings(uint32_t eventKey)
{
    // The screen bridge passes texts: the settings go as member-name and value pairs in turn.
    const auto fields = RoomSettingsFields(eventKey);
    // Holds bare pointers into the strings of `fields`, which must therefore stay alive and
    // unchanged until the call below has returned. With 7 fields the movie gets 14 arguments.
    std::vector<const char*> args;
    for (const auto& [name, value] : fields) {
        args.push_back(name.c_str());
        args.push_back(value.c_str());
    }
    CallScreenFunctionV("UpdateSettings", nullptr, 0, int32_t(args.size()), args.data());
}

void FEOnlineGameRoomSettings::RegisterScreenCommands()
{
    FE::RegisterScreenCommands<SettingsCommands>("cmdOlnSettings");
}

} // namespace FE
