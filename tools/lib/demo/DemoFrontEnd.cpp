#include "demo/DemoFrontEnd.h"

#include "demo/DemoCarFrontEnd.h"
#include "demo/DemoCarSkins.h"
#include "demo/DemoFont.h"
#include "demo/DemoFrontEndDriveGarage.h"
#include "demo/DemoMapMovies.h"
#include "demo/DemoMovies.h"
#include "demo/DemoOnlineMovies.h"
#include "demo/DemoRacerNames.h"
#include "demo/DemoRaces.h"
#include "demo/DemoSaveScreens.h"
#include "demo/DemoScreenMovies.h"
#include "formats/fng/FengPackageWriter.h"
#include "formats/frontend/FrontEndContentWriter.h"
#include "formats/VaultWriter.h"
#include "formats/mox/ActionAssembler.h"
#include "game/core/attrib/AttribKey.h"
#include "game/core/string/bStringHash.h"

namespace nrtools {
namespace {

constexpr uint32_t kPlaceCharacterMatrixName = 0x2 | 0x4 | 0x20;

MovieCharacter Font()
{
    MovieCharacter c;
    c.type = 3;
    c.fontName = "FONT_MOX_AQUARIUS_MEDIUM48";
    return c;
}

MovieCharacter Text(const char* initial, float height, uint32_t colour)
{
    MovieCharacter c;
    c.type = 2;
    c.fontId = 1;
    c.colour = colour;
    c.height = height;
    c.initialText = initial;
    return c;
}

MoviePlace Place(uint32_t depth, int32_t character, float x, float y, const char* name)
{
    MoviePlace p;
    p.flags = kPlaceCharacterMatrixName;
    p.depth = depth;
    p.characterId = character;
    p.matrix = {1, 0, 0, 1, x, y};
    p.name = name;
    return p;
}

// The root movie: its functions keep the screen stack's record (the host loads the movie a push
// names into its level): gblPushScreen(movie, level) and gblPopScreen(level) answer true.
MovieDescription RootMovie()
{
    MovieDescription d;
    d.msPerFrame = 33;
    d.characters.resize(4);
    d.characters[1] = Font();
    d.characters[2] = Text("NIGHTRUN", 12, 0xFFFFFF);
    // The overlay clips the screens load into, one per screen level.
    d.characters[3].type = 5;
    d.characters[3].timeline.frames.resize(1);
    d.timeline.frames.resize(1);
    auto& f0 = d.timeline.frames[0].controls;
    f0.push_back(MovieControl::Background(0x000000));
    f0.push_back(MovieControl::Place(Place(1, 2, kDemoRootLabelX, kDemoRootLabelY, "status")));
    uint32_t depth = 10;
    for (int level : kDemoOverlayLevels) {
        const std::string name = "OVERLAY_" + std::to_string(level);
        f0.push_back(MovieControl::Place(Place(depth++, 3, 0, 0, name.c_str())));
    }
    f0.push_back(MovieControl::DoAction(AssembleActions(R"(
DefineFunction "gblPushScreen", ("movie", "level"), L1
Push "lastPushed", "movie"
GetVariable
SetVariable
Push "pushCount", "pushCount"
GetVariable
Increment
SetVariable
Push true
Return
L1:
DefineFunction "gblPopScreen", ("level"), L2
Push "lastPopped", "level"
GetVariable
SetVariable
Push true
Return
L2:
Push "pushCount", 0
SetVariable
Push "lastPushed", ""
SetVariable
Stop
End
)")));
    return d;
}

// A screen: its title text and a "ready" mark set on its first frame, after the screen's own
// first-frame actions (`onEntry`, assembler text) when it has any.
MovieDescription ScreenMovie(const char* title, const char* onEntry = "")
{
    MovieDescription d;
    d.msPerFrame = 33;
    d.characters.resize(3);
    d.characters[1] = Font();
    d.characters[2] = Text(title, 24, 0xFFFFFF);
    d.timeline.frames.resize(1);
    auto& f0 = d.timeline.frames[0].controls;
    f0.push_back(MovieControl::Place(Place(1, 2, 200, 40, "title")));
    // "ready" marks the first frame; "Screen" is the object the front end calls the screen's
    // functions on (the demo's screens define none: every call answers undefined).
    f0.push_back(MovieControl::DoAction(AssembleActions(
        std::string(onEntry) +
        "Push \"ready\", true\nSetVariable\nPush \"Screen\", 0, \"Object\"\nNewObject\nSetVariable\nStop\nEnd\n")));
    return d;
}

void Put(std::vector<DemoFile>& files, const std::string& movie, const MovieDescription& d)
{
    files.push_back({"FRONTEND\\UI\\" + movie + ".BIG", WriteMoviePackage(d)});
}

} // namespace

std::vector<uint8_t> WriteDemoFrontEndVaultPack()
{
    constexpr uint8_t kInline = 0x40;
    VaultWriter w("frontend");
    w.AddDependency("db.vlt");
    VaultClass screens;
    screens.key = Attrib::StringToKey(kDemoFrontEndRowClass);
    screens.collectionSlots = 8;
    screens.definitions = {{Attrib::StringToKey("screen_id"), Attrib::StringToKey("int32_t"), 0, 4, 0, 0x00}};
    w.AddClass(screens);
    const std::pair<const char*, int32_t> rows[] = {{"title", 1}, {"main_menu", 39}, {"options", 3}, {"pause", 2}};
    for (const auto& [name, id] : rows) {
        VaultCollection c;
        c.key = Attrib::StringToKey(name);
        c.classKey = screens.key;
        c.nodes.push_back({Attrib::StringToKey("screen_id"), uint32_t(id), Attrib::StringToKey("int32_t"), kInline});
        w.AddCollection(c);
    }
    AddDemoCarFrontEndRecords(w);
    AddDemoPhotoModePresets(w);
    AddDemoSlotCameraTable(w);
    AddDemoCinematicCameraTable(w);
    return WriteVaultPack({{"frontend", w.Build()}});
}

std::vector<std::string> DemoFrontEndMovieNames()
{
    std::vector<std::string> names = {"ROOT", "BootLoadingScreen", "Title", "TreeMenu", "Options", "PauseMenu", "Dialog",
            "LOADINGSCREEN", "LoadingScreen", "TextureLibrary", "SaveIcon", "DistrictView", "WorldView", "PostRace",
            "CustomizeQuickRace", "CarSelectMenu", "CarsMenu", "TreeMenu_Customize", "PaintMenu",
            "VinylSelectMenu", "VinylTransformMenu", "VinylPaintMenu", "RadazevidiMenu", "PerformanceMenu",
            "PerformanceTuning", "PurchaseDialog", "PhotoMode", "MyCarsMenu", "CarShopMenu", "PCSaveSelectMenu2"};
    const std::vector<std::string> online = DemoOnlineMovieNames();
    names.insert(names.end(), online.begin(), online.end());
    return names;
}

std::vector<std::pair<std::string, std::string>> DemoLanguageTexts(const char* part)
{
    const std::string p = part;
    if (p == "GLOBAL") {
        std::vector<std::pair<std::string, std::string>> texts = {{"COMMON_YES", "Yes"},
                                                                  {"COMMON_NO", "No"},
                                                                  {"COMMON_OK", "OK"},
                                                                  {"FE_PAUSE_QUIT_CONFIRM", "Quit the race?"},
                                                                  {"FE_TIME_FORMAT", "{0:s}"},
                                                                  {"FE_SCORE_FORMAT", "{0:d} / {1:d}"},
                // The menus' titles, button help and rows (the pause menu and the garage show in play,
                // where the front end's own pack is not loaded).
                {"FE_PAUSED", "Paused"},
                {"FE_GARAGE", "Garage"},
                {"FE_QUICK_RACE", "Quick race"},
                {"FE_CHOOSE_CAR", "Choose a car"},
                {"FE_MY_CARS", "My cars"},
                {"FE_CAR_DEALER", "Car dealer"},
                // The loading screen's title and its tips.
                {"FE_LOADING", "Loading"},
                {"LOADING_TIP_1", "Nitrous gives the most when the car is already fast."},
                {"LOADING_TIP_2", "Lose the police by breaking their line of sight."},
                {"LOADING_TIP_3", "Better parts from the garage lift the car's performance bars."},
                // The events' titles.
                {"Event_Name_demo_sprint", "Harbour sprint"},
                {"Event_Name_demo_circuit", "City circuit"},
                {"Event_Name_E101", "Harbour sprint"},
                {"Event_Name_E102", "City circuit"},
                // The quick-race set-up's options and values.
                {"COMMON_LAPS", "Laps"},
                {"COMMON_TRAFFIC", "Traffic"},
                {"COMMON_N2O", "Nitrous"},
                {"COMMON_NONE", "None"},
                {"COMMON_LOW", "Low"},
                {"COMMON_MEDIUM", "Medium"},
                {"COMMON_HIGH", "High"},
                {"MENU_QUICKRACE_OPTIONS_AI_OPPONENTS", "Opponents"},
                {"MENU_QUICKRACE_OPTIONS_COMPETITIVE", "Competitive"},
                {"WM_INFO_HEADER_RACE_DIFFICULTY", "Difficulty"},
                {"WM_INFO_DATA_RACE_DIFFICULTY_EASY", "Easy"},
                {"WM_INFO_DATA_RACE_DIFFICULTY_NORMAL", "Normal"},
                {"WM_INFO_DATA_RACE_DIFFICULTY_HARD", "Hard"},
                {"CUST_PRICE", "Price"},
                {"CUST_CASH", "Cash"},
                {"CUST_BALANCE", "After"},
                {"CUST_CURRENT_LEVEL", "Current level"},
                {"CUST_LOCKED", "Locked"},
                // The car panel's place in the garage and its buttons' help.
                {"CUST_WHERE_IMPOUND", "Impound"},
                {"CUST_WHERE_PERFORMANCE", "Performance"},
                {"CUST_WHERE_PARTS", "Parts"},
                {"CUST_HELP_A", "A Select"},
                {"CUST_HELP_B", "B Back"},
                {"CUST_HELP_RT", "RT Photo"},
                // The car panel's status line: a car's or a part's standing.
                {"CUST_STATUS_OWNED", "Owned"},
                {"CUST_STATUS_AVAILABLE", "Available"},
                {"CUST_STATUS_LOCKED", "Locked"},
                {"CUST_STATUS_AFTERMARKET_INSTALLED", "Installed"},
                {"CUST_TUNING", "Tuning"},
                {"CUST_PAINT", "Paint"},
                {"CUST_VINYLS", "Vinyls"},
                {"OL_SUBTITLE_RANK", "Rank"},
                {"OL_SUBTITLE_GAME_TAG", "Player"},
                {"OL_LOADING", "Loading"},
                {"CUST_HEAT", "Heat"},
                {kDemoVinylGroupLabel, "Stripes"},
                {kDemoVinylLabel, "Racing stripes"},
                {"CUST_PAINT_SAMPLE", "Sample colour"},
                // The vinyl colour screen's figures.
                {"CUST_HUE", "Hue"},
                {"CUST_SATURATION", "Saturation"},
                {"CUST_BRIGHTNESS", "Brightness"},
                // The paint screen's groups and the parts it paints.
                {"CUST_PAINT_GROUP_GLOSS", "Gloss"},
                {"CUST_PAINT_GROUP_CHROME", "Chrome"},
                {"CUST_PAINT_GROUP_MATTE", "Matte"},
                {"CUST_PAINT_GROUP_METALLIC", "Metallic"},
                {"CUST_PAINT_GROUP_CANDY", "Candy"},
                {"CUST_PAINT_GROUP_IRIDESCENT", "Iridescent"},
                {"CUST_PAINT_GROUP_PEARL", "Pearl"},
                {"CUST_PAINT_MULTIPLE", "Several paints"},
                {"CUST_PAINT_ALL_REGIONS", "Whole car"},
                {"CUST_SLOT_BODY", "Body"},
                {"CUST_SLOT_HOOD", "Hood"},
                {"CUST_SLOT_FRONT_WHEELS", "Front wheels"},
                {"CUST_SLOT_REAR_WHEELS", "Rear wheels"},
                {"CUST_SLOT_SPOILER", "Spoiler"},
                {"CUST_REGION_FRONT_BUMPER", "Front bumper"},
                {"CUST_REGION_REAR_BUMPER", "Rear bumper"},
                {"CUST_REGION_SKIRT", "Skirt"},
                // The sculpt screen's title and its sliders.
                {"CUST_SCULPT", "Sculpt"},
                {"CUST_RADAZEVIDI_ZONE1", "Shape 1"},
                {"CUST_RADAZEVIDI_ZONE2", "Shape 2"},
                {"CUST_RADAZEVIDI_ZONE3", "Shape 3"},
                {"CUST_RADAZEVIDI_ZONE4", "Shape 4"},
                {"CUST_RADAZEVIDI_ZONE5", "Shape 5"},
                {"CUST_RADAZEVIDI_ZONE6", "Shape 6"},
                {"CUST_RADAZEVIDI_ZONE7", "Shape 7"},
                {"CUST_RADAZEVIDI_ZONE8", "Shape 8"},
                {"CUST_RADAZEVIDI_ZONE9", "Shape 9"},
                {"CUST_RADAZEVIDI_ZONE10", "Shape 10"},
                {"CUST_RADAZEVIDI_ZONE11", "Shape 11"},
                {"COMMON_PURCHASE", "Purchase"},
                // Photo mode's help.
                {"PHOTO_ROTATE", "Rotate"},
                {"PHOTO_ZOOM", "Zoom"},
                {"PHOTO_TAKE", "Take photo"},
                {"PHOTO_CYCLE_CAMERA", "Change camera"},
                {"COMMON_SELECT", "Select"},
                {"COMMON_BACK", "Back"},
                // The rows of the main menu, the options and the pause menu.
                {"FE_MENU_QUICK_RACE", "Quick race"},
                {"FE_MENU_CAREER", "Career"},
                {"FE_MENU_OPTIONS", "Options"},
                {"FE_MENU_ONLINE", "Online"},
                {"FE_MENU_QUIT", "Quit"},
                {"FE_OPTIONS_LOAD", "Load game"},
                {"FE_OPTIONS_SAVE", "Save game"},
                {"FE_OPTIONS_NEW_GAME", "New game"},
                {"FE_OPTIONS_CONTROLS", "Controls"},
                {"FE_OPTIONS_BRIGHTNESS", "Brightness"},
                {"FE_PAUSE_RESUME", "Resume"},
                {"FE_PAUSE_MAP", "World map"},
                {"FE_PAUSE_PHOTO", "Photo mode"},
                {"FE_PAUSE_QUIT", "Quit race"},
                // The online game room's menu.
                {"ONLINE_GAMEROOM_PLAYERS", "Players"},
                {"ONLINE_GAMEROOM_CAR", "Choose car"},
                {"ONLINE_GAMEROOM_MESSENGER", "Messenger"},
                {"ONLINE_GAMEROOM_SETTINGS", "Room settings"},
                {"ONLINE_GAMEROOM_LEAVE", "Leave room"},
                // The results' titles, labels and banners.
                {"POSTRACE_YOU_WON", "You won"},
                {"POSTRACE_YOU_DOMINATED", "You dominated"},
                {"POSTRACE_YOU_LOST", "You lost"},
                {"MISSION_FAIL_TOTALLED", "Car totalled"},
                {"POSTRACE_YOURE_BUSTED", "Busted"},
                {"POSTRACE_IMPOUNDED", "Impounded"},
                {"POSTRACE_GAME_OVER", "Game over"},
                {"POSTRACE_YOU_EVADED", "You got away"},
                {"POSTRACE_MISSION_SUCCESS", "Mission complete"},
                {"POSTRACE_MISSION_FAILED", "Mission failed"},
                {"POSTRACE_LBL_POSITION", "Position"},
                {"POSTRACE_LBL_TIME", "Time"},
                {"POSTRACE_LBL_CASH", "Cash won"},
                {"POSTRACE_LBL_PLAYER_CASH", "Cash"},
                {"POSTRACE_LBL_STYLE_POINTS", "Style points"},
                {"POSTRACE_LBL_DRIVER_SKILLS", "Driver skills"},
                {"POSTRACE_LBL_BOUNTY_AWARDED", "Bounty"},
                {"POSTRACE_LBL_BUSTED_FEE", "Bust fee"},
                {"POSTRACE_LBL_PURSUIT_LENGTH", "Pursuit length"},
                {"POSTRACE_LBL_NUM_POLICE_DEPLOYED", "Police deployed"},
                {"POSTRACE_LBL_NUM_POLICE_DISABLED", "Police disabled"},
                {"POSTRACE_LBL_COST_TO_STATE", "Cost to the state"},
                {"POSTRACE_LBL_COST_TO_STATE_TARGET", "Cost to the state, target"},
                {"POSTRACE_LBL_COP_TARGET", "Police target"},
                {"ON_COMMON_DNF", "Did not finish"},
                // The knockout's flashers: the player's own, and a rival's under its name (the
                // flasher's argument line, the name and a line break).
                {"HUD_PURSUIT_KNOCKOUT_KNOCKED_OUT", "You are knocked out"},
                {"HUD_PURSUIT_KNOCKOUT_OUT", "%sis knocked out"},
                // The flasher the sprint starts with.
                {kDemoSprintStartText, kDemoSprintStartLines},
                {"WM_DOMINATION", "Domination"}};
        const auto racers = DemoRacerNameTexts();
        texts.insert(texts.end(), racers.begin(), racers.end());
        return texts;
    }
    if (p == "FRONTEND")
        return {{"FE_TITLE", "NIGHTRUN"},
                {"FE_MAIN_MENU", "Main menu"},
                {"FE_OPTIONS", "Options"},
                {"FE_PRESS_START", "Press start"}};
    return {{"HUD_LAP", "Lap {0:d} / {1:d}"}, {"HUD_POSITION", "{0:d} of {1:d}"}, {"HUD_OUTRUN", "Outrun!"}};
}

constexpr uint32_t kDemoEmptyTextKey = 0x881F8EFAu;
// The player's default name, the name the player races under until the online layer names them.
constexpr uint32_t kDemoDefaultPlayerNameKey = 0x76E9C8FAu;
constexpr const char* kDemoDefaultPlayerName = "Player";

std::vector<std::pair<uint32_t, std::string>> DemoGarageMenuTexts()
{
    // The garage's menu rows and the car choice's groups are keys without names: the garage's root,
    // the customise level and the aftermarket part categories, and the six groups.
    return {{0xE174414E, "My cars"},      {0xDC1D5CB7, "Car dealer"}, {0xA56C372E, "Customise"},
            {0x28A85C99, "Performance"},  {0xF711C051, "Paint"},      {0xE7DC6E3A, "Vinyls"},
            {0x5DCCC60B, "Parts"},        {0xCE3EF6CC, "Body kits"},  {0xCE424268, "Hoods"},
            {0x7122C7FE, "Wheels"},       {0xF9A317AE, "Front wheels"}, {0xDEAEA14F, "Rear wheels"},
            {0xB485D8BC, "Spoilers"},     {0x90FCE4C0, "Exhausts"},
            // The quick race's car groups.
            {0xCBDF3801, "My cars"},      {0x6AC425D6, "Preset rides"}, {0x2414DE28, "Collection"},
            {0x27FC0937, "Tier 1"},       {0x5EF5E896, "Tier 2"},     {0xF309931E, "Tier 3"},
            // The dealer's pink-slip list and the owned cars' collection list.
            {0xE162481B, "Pink slips"},   {0xF11D48F6, "Collection"},
            // The dealer's purchase question: the car's name and its price.
            {0x73DC148C, "Buy the {0:s} for {1:f.0}?"},
            // Money as the garage's screens show it, and what the rest shows when it does not cover
            // a price.
            {0x1AC20237, "${0:d}"},       {0x474BDA26, "Not enough cash"},
            // The vinyl menu's rows: its layers and what a layer's edit offers.
            {0x11A35074, "Add layer"},    {0x34FFCE64, "Edit layers"}, {0xAF236425, "Move"},
            {0x93F58F16, "Scale"},        {0x1135ADDD, "Rotate"},     {0xAF269B48, "Skew"},
            {0xAF1F7F19, "Flip"},         {0x051E7EA9, "Mirror"},     {0x92DACACD, "Colour"},
            // A tuning slider's value below zero.
            {0x442EB5D3, "-{0:f.1}"}};
}

std::vector<DemoFile> DemoFrontEndFiles()
{
    std::vector<DemoFile> files;
    for (const char* part : {"GLOBAL", "FRONTEND", "INGAME"}) {
        LanguagePack pack;
        pack.languageId = 0;
        for (const auto& [name, text] : DemoLanguageTexts(part))
            AddLanguageText(pack, name.c_str(), text);
        if (std::string(part) == "GLOBAL") {
            AddDemoPurchaseButtonTexts(pack);
            AddDemoCarNameTexts(pack);
            for (const auto& [name, text] : DemoTuningTexts())
                AddLanguageText(pack, name.c_str(), text);
        }
        if (std::string(part) == "GLOBAL")
            for (const auto& [key, text] : DemoGarageMenuTexts())
                pack.texts[key] = text;
        // The map screens' filter names and title (a text the pack already holds stays).
        if (std::string(part) == "GLOBAL")
            for (const auto& [key, text] : DemoMapTexts())
                pack.texts.emplace(key, text);
        // The empty text, which a car without names shows as its name.
        if (std::string(part) == "GLOBAL")
            pack.texts[kDemoEmptyTextKey] = "";
        if (std::string(part) == "GLOBAL")
            pack.texts[kDemoDefaultPlayerNameKey] = kDemoDefaultPlayerName;
        // The save flows' questions and the save-select screen.
        if (std::string(part) == "GLOBAL") {
            for (const auto& [key, text] : DemoSaveDialogTexts())
                pack.texts[key] = text;
            for (const auto& [name, text] : DemoSaveScreenTexts())
                AddLanguageText(pack, name.c_str(), text);
        }
        files.push_back({std::string("LANGUAGES\\ENGLISH_") + part + ".BIN", WriteLanguagePack(pack)});
    }
    Put(files, "ROOT", RootMovie());
    Put(files, "BootLoadingScreen", DemoBootLoadingScreenMovieDescription());
    Put(files, "Title", DemoTitleMovieDescription("NIGHTRUN", "~FE_PRESS_START"));
    Put(files, "TreeMenu", DemoTreeMovieDescription("~FE_MAIN_MENU"));
    Put(files, "Options", DemoTreeMovieDescription("~FE_MENU_OPTIONS"));
    Put(files, "PauseMenu", DemoTreeMovieDescription("~FE_PAUSED", DemoScreenLook::kPanel));
    Put(files, "Dialog", DemoDialogMovieDescription());
    AppendDemoSaveFiles(files);
    Put(files, "LOADINGSCREEN", DemoLoadingScreenMovieDescription());
    Put(files, "LoadingScreen", ScreenMovie("Loading"));
    Put(files, "TextureLibrary", ScreenMovie(""));
    Put(files, "SaveIcon", ScreenMovie("Saving"));
    // The world map's two views and the results screen of a race.
    AppendDemoMapMovies(files);
    Put(files, "PostRace", DemoResultsMovieDescription());
    // A world-map event's quick-race set-up and the car choice before it starts.
    Put(files, "CustomizeQuickRace", DemoQuickRaceMovieDescription());
    Put(files, "CarSelectMenu", DemoCarSelectMovieDescription());
    // The garage a shop on the career map opens: its car panel and menu, and the screens of the
    // flows its menu starts.
    Put(files, "CarsMenu", DemoCarPanelMovieDescription());
    // The garage's menu stands over its car panel, whose backdrop leaves the showroom's window.
    Put(files, "TreeMenu_Customize", DemoTreeMovieDescription("~FE_GARAGE", DemoScreenLook::kNone));
    Put(files, "PerformanceTuning", DemoTuningMovieDescription());
    Put(files, "PhotoMode", DemoPhotoModeMovieDescription());
    Put(files, "PaintMenu", DemoPaintMovieDescription());
    // The vinyl catalogue opens on the group and vinyl its natives mark, that vinyl highlighted
    // and previewed on the car.
    Put(files, "VinylSelectMenu", DemoVinylSelectMovieDescription());
    Put(files, "MyCarsMenu", DemoMyCarsMovieDescription());
    Put(files, "CarShopMenu", DemoCarShopMovieDescription());
    Put(files, "VinylTransformMenu", DemoVinylTransformMovieDescription());
    Put(files, "VinylPaintMenu", DemoVinylPaintMovieDescription());
    Put(files, "RadazevidiMenu", DemoSculptMovieDescription());
    for (const char* screen : {"PerformanceMenu", "PurchaseDialog"})
        Put(files, screen, DemoPlainScreenMovieDescription(screen));
    // The online front end's screens.
    AppendDemoOnlineMovies(files);

    files.push_back({"GLOBAL\\FE_ATTRIB.BIN", WriteDemoFrontEndVaultPack()});
    files.push_back({"FRONTEND\\FONTS.BIN", WriteFontTable({DemoFont()})});
    // The HUD and overlay packages of the UI object engine.
    for (const auto& [name, package] : DemoFengPackages())
        files.push_back({"FRONTEND\\FNG\\" + name, WriteFengPackage(package)});

    // The sounds are the numbers of the front-end sounds (splices of the common effects bank).
    UISoundTableSpec global;
    global.sounds[bStringHash("HUD_HEAT_UP")] = kDemoSoundHeatUp;
    global.sounds[bStringHash("FE_ACCEPT")] = kDemoSoundAccept;
    global.sounds[bStringHash("FE_BACK")] = kDemoSoundBack;
    for (const char* accept : {"MAP_SELECT", "MAP_DATASHEET_IN", "MAP_DISTRICT_EVENT_OVER", "MAP_DISTRICT_EVENT_SELECT",
                               "MAP_DISTRICT_WORLD_SELECT", "MAP_WORLD_STATS_BUTTON", "MENU_MAIN_START_GAME"})
        global.sounds[bStringHash(accept)] = kDemoSoundAccept;
    for (const char* back : {"MAP_BACK", "MAP_WORLD_ENTER_FROM_BACK"})
        global.sounds[bStringHash(back)] = kDemoSoundBack;
    for (const char* entered : {"MAP_WORLD_ENTER_SCREEN", "MAP_DISTRICT_ENTER_SCREEN"})
        global.sounds[bStringHash(entered)] = kDemoSoundScreenEntered;
    global.sounds[bStringHash("CARS_SIDEBAR_PURCHASE")] = kDemoSoundPurchase;
    UISoundTableSpec menu;
    menu.contextKey = bStringHash("TreeMenu");
    menu.sounds[bStringHash("FE_ACCEPT")] = kDemoSoundMenuAccept;
    files.push_back({"FRONTEND\\UISOUNDS.BIN", WriteUISoundTables({global, menu})});

    RouteSpec sprint;
    sprint.eventKey = bStringHash("demo_sprint");
    sprint.start[0] = 0.0f;
    sprint.direction[2] = 1.0f;
    sprint.end[2] = 400.0f;
    for (int i = 0; i < 4; ++i) {
        RouteSegmentSpec s;
        s.points[1] = 100.0f * float(i);
        s.points[3] = 100.0f * float(i + 1);
        s.distances[0] = 100.0f * float(i);
        s.distances[1] = 100.0f;
        sprint.segments.push_back(s);
    }
    files.push_back({"FRONTEND\\RACESPLINEINFO.BUN", WriteRouteTable({sprint})});
    return files;
}

} // namespace nrtools
