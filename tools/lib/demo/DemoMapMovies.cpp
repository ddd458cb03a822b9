#include "demo/DemoMapMovies.h"

#include "formats/frontend/FrontEndContentWriter.h"
#include "formats/mox/ActionAssembler.h"

#include <string>
#include <vector>

namespace nrtools {
namespace {

// PlaceObject2 flags: a character, a matrix, a name.
constexpr uint32_t kMapPlaceCharacterMatrixName = 0x2 | 0x4 | 0x20;

constexpr const char* kSheetBox = "rightMover.mciEventInfoPopup.mci_data_box_mc.";
constexpr const char* kSummaryBox = "rightMover.mciSummaryPopup.mci_popup_mc.mci_data_box_mc.";
constexpr const char* kStatsBox = "rightMover.mciStatsPopup.mci_data_box_mc.";
constexpr int kSheetRows = 6, kSummaryRows = 9, kStatsRows = 11, kFilterBars = 12, kStatsBars = 3;

const std::vector<std::string> kBadgeLabels = {"STATE_QR_PLAYER",        "STATE_QR_FRIEND",        "STATE_NEW",
                                               "STATE_MASTER",           "STATE_QR_NEUTRAL",       "STATE_CAREER_DOMINATED",
                                               "STATE_CAREER_COMPLETED", "STATE_CAREER_NEUTRAL"};
const std::vector<std::string> kIconStateLabels = {"STATE_QR_PLAYER",        "STATE_QR_FRIEND",
                                                   "STATE_QR_NEUTRAL",       "STATE_CAREER_DOMINATED",
                                                   "STATE_CAREER_COMPLETED", "STATE_CAREER_NEUTRAL"};
const std::vector<std::string> kKindLabels = {"HOT_CAR", "SPRINT",        "CIRCUIT",     "CHECKPOINT", "OUTRUN",
                                              "HIGHWAY", "COST_TO_STATE", "COP_TAKEOUT", "ESCAPE"};
const std::vector<std::string> kTrailLabels = {"COUNT_3", "COUNT_6", "COUNT_12"};
const std::vector<std::string> kBarLabels = {"selected", "unselected"};
const std::vector<std::string> kCursorLabels = {"state0", "state1", "state2"};
const char* const kFeatured[] = {"drifter", "mechanic", "informant", "rookie",  "veteran",
                                 "courier", "hustler",  "captain",   "sergeant"};

// One clip of a movie's tree: a sprite with its children, or a text field.
struct MapClipNode {
    std::string name;
    bool text = false;
    float x = 0.0f, y = 0.0f;
    std::vector<std::string> labels; // one stopped frame per label
    std::vector<MapClipNode> children;
};

MapClipNode& ChildOf(MapClipNode& parent, const std::string& name)
{
    for (MapClipNode& c : parent.children)
        if (c.name == name)
            return c;
    parent.children.push_back(MapClipNode{});
    parent.children.back().name = name;
    return parent.children.back();
}

// The node at a dotted path below `root`, made (as sprites) where missing.
MapClipNode& NodeAt(MapClipNode& root, const std::string& path)
{
    MapClipNode* node = &root;
    size_t start = 0;
    while (start <= path.size()) {
        const size_t dot = path.find('.', start);
        const std::string part = path.substr(start, dot == std::string::npos ? std::string::npos : dot - start);
        node = &ChildOf(*node, part);
        if (dot == std::string::npos)
            break;
        start = dot + 1;
    }
    return *node;
}

void AddText(MapClipNode& root, const std::string& path) { NodeAt(root, path).text = true; }

MapClipNode& AddSprite(MapClipNode& root, const std::string& path, const std::vector<std::string>& labels = {})
{
    MapClipNode& n = NodeAt(root, path);
    n.labels = labels;
    return n;
}

std::string Row(const char* prefix, const char* what, int i) { return std::string(prefix) + what + std::to_string(i); }

// The clip tree both map movies share (paths as the screens name them).
MapClipNode MapClipTree()
{
    MapClipNode root;
    AddText(root, "title");
    // The map: background (district view), road network (world view), the icons' holder, the
    // player's car, the route markers and the cursor.
    AddSprite(root, "mciMapBackground");
    AddSprite(root, "mciRoadNetwork");
    AddSprite(root, "mciEventIconHolder");
    AddSprite(root, "mciPlayerCar");
    for (const char* marker : {"mciInEventIconStartLine", "mciInEventIconFinishLine", "mciInEventIconWaypointFirst",
                               "mciInEventIconWaypointNext"})
        AddSprite(root, marker, {"TypeNoDirection"});
    AddSprite(root, "mcMyCursor", kCursorLabels);

    // The event data sheet.
    MapClipNode& sheet = AddSprite(root, "rightMover.mciEventInfoPopup");
    sheet.x = 700.0f;
    sheet.y = 340.0f;
    for (const char* t : {"title_text", "header_text", "mission_desc", "help_x_mc.helptext_x", "help_a_mc.helptext_a"})
        AddText(root, std::string(kSheetBox) + t);
    for (int i = 1; i <= kSheetRows; ++i) {
        AddText(root, Row(kSheetBox, "data_header_", i));
        AddText(root, Row(kSheetBox, "data_text_", i));
    }
    AddSprite(root, std::string(kSheetBox) + "mciTlogo");
    AddSprite(root, std::string(kSheetBox) + "icon_color", kBadgeLabels);

    // The district summary.
    MapClipNode& summary = AddSprite(root, "rightMover.mciSummaryPopup");
    summary.x = 880.0f;
    summary.y = 160.0f;
    for (const char* t : {"title_text", "header_text", "mission_desc"})
        AddText(root, std::string(kSummaryBox) + t);
    for (int i = 1; i <= kSummaryRows; ++i) {
        AddText(root, Row(kSummaryBox, "data_header_", i));
        AddText(root, Row(kSummaryBox, "data_text_", i));
    }
    AddSprite(root, std::string(kSummaryBox) + "mcBumper.trail_bar", kTrailLabels);
    for (int i = 1; i <= kFilterBars; ++i)
        AddSprite(root, Row(kSummaryBox, "mcBumper.trail_bar.bar", i), kBarLabels);
    for (const char* anim : {"mcBumper.anim_lb", "mcBumper.anim_rb"})
        AddSprite(root, std::string(kSummaryBox) + anim, {"pause"});

    // The statistics popup.
    MapClipNode& stats = AddSprite(root, "rightMover.mciStatsPopup");
    stats.x = 700.0f;
    stats.y = 120.0f;
    for (const char* t : {"title_text", "header_text"})
        AddText(root, std::string(kStatsBox) + t);
    for (int i = 1; i <= kStatsRows; ++i) {
        AddText(root, Row(kStatsBox, "data_header_", i));
        AddText(root, Row(kStatsBox, "data_text_", i));
    }
    AddSprite(root, std::string(kStatsBox) + "mcBumper.trail_bar", kTrailLabels);
    for (int i = 1; i <= kStatsBars; ++i)
        AddSprite(root, Row(kStatsBox, "mcBumper.trail_bar.bar", i), kBarLabels);
    for (const char* anim : {"mcBumper.mc_bumpleft", "mcBumper.mc_bumpright"})
        AddSprite(root, std::string(kStatsBox) + anim, {"pause"});

    // The button help, the filter bar and the screen's title.
    AddText(root, "rightMover.ConsoleHelp.help_x_mc.helptext_x");
    AddText(root, "rightMover.ConsoleHelp.help_a_mc.helptext_a");
    for (const char* help : {"help_b_mc", "help_b2_mc", "help_y_mc"})
        AddSprite(root, std::string("rightMover.ConsoleHelp.") + help);
    AddSprite(root, "rightMover.help_toggle_lbrb_mc.trailbar", kTrailLabels);
    for (int i = 1; i <= kFilterBars; ++i)
        AddSprite(root, Row("rightMover.help_toggle_lbrb_mc.", "trailbar.bar", i), kBarLabels);
    AddText(root, "rightMover.help_toggle_lbrb_mc.helptext_toggle_lbrb");
    for (const char* anim : {"rightMover.help_toggle_lbrb_mc.anim_lb", "rightMover.help_toggle_lbrb_mc.anim_rb"})
        AddSprite(root, anim, {"pause"});
    AddText(root, "rightMover.mciScreenTitle.theText");

    // The featured characters: a portrait and a car each.
    for (const char* name : kFeatured) {
        AddSprite(root, std::string("leftMover.mci_") + name + "_person");
        AddSprite(root, std::string("leftMover.mci_") + name + "_car");
    }
    return root;
}

void CollectTexts(const MapClipNode& node, const std::string& prefix, std::vector<std::string>& out)
{
    for (const MapClipNode& c : node.children) {
        const std::string path = prefix.empty() ? c.name : prefix + "." + c.name;
        if (c.text)
            out.push_back(path);
        else
            CollectTexts(c, path, out);
    }
}

// Characters shared by every sprite of a movie.
constexpr int32_t kFontId = 1, kTitleId = 2, kFieldId = 3;

MoviePlace PlaceClip(uint32_t depth, int32_t character, float x, float y, const std::string& name)
{
    MoviePlace p;
    p.flags = kMapPlaceCharacterMatrixName;
    p.depth = depth;
    p.characterId = character;
    p.matrix = {1, 0, 0, 1, x, y};
    p.name = name;
    return p;
}

// A timeline placing `places` on its first frame, with one stopped frame per label after it.
MovieTimeline LabelledTimeline(const std::vector<MoviePlace>& places, const std::vector<std::string>& labels)
{
    MovieTimeline t;
    t.frames.resize(1 + labels.size());
    for (const MoviePlace& p : places)
        t.frames[0].controls.push_back(MovieControl::Place(p));
    if (!labels.empty()) {
        t.frames[0].controls.push_back(MovieControl::DoAction(AssembleActions("Stop\nEnd\n")));
        for (size_t i = 0; i < labels.size(); ++i) {
            t.frames[i + 1].controls.push_back(MovieControl::FrameLabel(labels[i]));
            t.frames[i + 1].controls.push_back(MovieControl::DoAction(AssembleActions("Stop\nEnd\n")));
        }
    }
    return t;
}

// The places of a node's children (each sprite child written as a character of its own).
std::vector<MoviePlace> ChildPlaces(MovieDescription& d, const MapClipNode& node);

int32_t SpriteOf(MovieDescription& d, const MapClipNode& node)
{
    std::vector<MoviePlace> places = ChildPlaces(d, node);
    MovieCharacter c;
    c.type = 5;
    c.timeline = LabelledTimeline(places, node.labels);
    d.characters.push_back(c);
    return int32_t(d.characters.size() - 1);
}

std::vector<MoviePlace> ChildPlaces(MovieDescription& d, const MapClipNode& node)
{
    std::vector<MoviePlace> places;
    uint32_t depth = 2;
    for (const MapClipNode& c : node.children) {
        const int32_t id = c.text ? kFieldId : SpriteOf(d, c);
        places.push_back(PlaceClip(depth++, c.name == "title" ? kTitleId : id, c.x, c.y, c.name));
    }
    return places;
}

// An icon symbol: its state frames, its indicators and its kind clip.
int32_t IconSymbol(MovieDescription& d)
{
    MapClipNode icon;
    icon.labels = kIconStateLabels;
    AddSprite(icon, "story_indicator");
    AddSprite(icon, "unlocked_indicator");
    AddSprite(icon, "icons_all", kKindLabels);
    return SpriteOf(d, icon);
}

// ---- the functions of "Screen" ----

std::string EvalArg(const char* arg) { return std::string("Push \"") + arg + "\"\nGetVariable\nGetVariable\n"; }
std::string EvalPath(const std::string& path) { return "Push \"" + path + "\"\nGetVariable\n"; }

// `object` (code leaving it on the stack) . member = the argument as a number.
std::string SetNumber(const std::string& object, const char* member, const char* arg)
{
    return object + "Push \"" + member + "\", \"" + arg + "\"\nGetVariable\nToNumber\nSetMember\n";
}
// `object`._visible = (the argument is "true").
std::string SetShown(const std::string& object, const char* arg)
{
    return object + "Push \"_visible\", \"" + arg + "\"\nGetVariable\nPush \"true\"\nStringEquals\nSetMember\n";
}
// Rows 1 to `rows` of a box: those up to the number in argument a shown, the others hidden.
std::string ShowRows(const char* box, int rows)
{
    std::string s;
    for (int i = 1; i <= rows; ++i)
        for (const char* part : {"data_header_", "data_text_"})
            s += EvalPath(Row(box, part, i)) + "Push \"_visible\", " + std::to_string(i) +
                 ", \"a\"\nGetVariable\nToNumber\nGreater\nNot\nSetMember\n";
    return s;
}
// Calls method `method` of `object` with the given argument expressions (each leaving a value).
std::string CallOn(const std::string& object, const char* method, const std::vector<std::string>& args)
{
    std::string s;
    for (auto it = args.rbegin(); it != args.rend(); ++it)
        s += *it;
    s += "Push " + std::to_string(args.size()) + "\n" + object + "Push \"" + method + "\"\nCallMethodPop\n";
    return s;
}
std::string ArgValue(const char* arg) { return std::string("Push \"") + arg + "\"\nGetVariable\n"; }

struct MapFunction {
    const char* name;
    std::string body; // after the call is recorded; arguments a, b, c; labels unique to it
};

std::vector<MapFunction> MapFunctions()
{
    const std::string sheet = EvalPath("rightMover.mciEventInfoPopup");
    std::vector<MapFunction> f;
    // A text: a leading '^' marks a finished text and is dropped; true when the clip is a text field.
    const std::string markedText = "Push \"t\", \"b\"\nGetVariable\nDefineLocal\n"
                                   "Push \"b\"\nGetVariable\nPush 1, 1\nStringExtract\nPush \"^\"\nStringEquals\n"
                                   "Not\nIf TX\nPush \"t\", \"b\"\nGetVariable\nPush 2, -1\nStringExtract\nSetVariable\nTX:\n";
    const std::string onField = EvalArg("a") + "TypeOf\nPush \"object\"\nStringEquals\nNot\nIf TN\n" + EvalArg("a") +
                                "Push \"text\", \"t\"\nGetVariable\nSetMember\nPush true\nReturn\n"
                                "TN:\nPush false\nReturn\n";
    f.push_back({"ChangeMCText", markedText + onField});
    f.push_back({"ChangeMCVisibility", SetShown(EvalArg("a"), "b")});
    f.push_back({"ChangeMCPosition", SetNumber(EvalArg("a"), "_x", "b") + SetNumber(EvalArg("a"), "_y", "c")});
    f.push_back({"ChangeMCSize", SetNumber(EvalArg("a"), "_width", "b") + SetNumber(EvalArg("a"), "_height", "c")});
    f.push_back({"ChangeMCScale", SetNumber(EvalArg("a"), "_xscale", "b") + SetNumber(EvalArg("a"), "_yscale", "c")});
    f.push_back({"ChangeMCRotation", SetNumber(EvalArg("a"), "_rotation", "b")});
    f.push_back({"ChangeMCDepth", CallOn(EvalArg("a"), "swapDepths", {ArgValue("b") + "ToNumber\n"})});
    f.push_back({"GotoAndPlayOrStop", "Push \"c\"\nGetVariable\nPush \"stop\"\nStringEquals\nIf GS\n" +
                                          CallOn(EvalArg("a"), "gotoAndPlay", {ArgValue("b")}) + "Jump GE\nGS:\n" +
                                          CallOn(EvalArg("a"), "gotoAndStop", {ArgValue("b")}) + "GE:\n"});
    f.push_back({"CreateChildIcon", CallOn(EvalPath("mciEventIconHolder"), "attachMovie",
                                           {ArgValue("a"), ArgValue("b"), ArgValue("c") + "ToNumber\n"})});
    f.push_back({"SetCursorState",
                 CallOn(EvalPath("mcMyCursor"), "gotoAndStop", {"Push \"state\", \"a\"\nGetVariable\nStringAdd\n"})});
    // The sheet's position as "x:y".
    f.push_back({"GetEventInfoXY", sheet + "Push \"_x\"\nGetMember\nToString\nPush \":\"\nStringAdd\n" + sheet +
                                       "Push \"_y\"\nGetMember\nToString\nStringAdd\nReturn\n"});
    f.push_back({"SetEventInfoVisibility", SetShown(sheet, "a")});
    f.push_back({"SetEventInfoNumRows", ShowRows(kSheetBox, kSheetRows)});
    // The story text replaces the rows.
    f.push_back({"SetEventInfoMissionView", EvalPath(std::string(kSheetBox) + "mission_desc") +
                                                "Push \"text\", \"a\"\nGetVariable\nSetMember\nPush \"a\", 0\nDefineLocal\n" +
                                                ShowRows(kSheetBox, kSheetRows)});
    f.push_back({"SetSummaryInfoVisibility", SetShown(EvalPath("rightMover.mciSummaryPopup"), "b")});
    f.push_back({"SetSummaryInfoNumRows", ShowRows(kSummaryBox, kSummaryRows)});
    f.push_back({"SetStatsInfoVisibility", SetShown(EvalPath("rightMover.mciStatsPopup"), "a")});
    f.push_back({"SetStatsInfoNumRows", ShowRows(kStatsBox, kStatsRows)});
    // Kept on "Screen" only (the demo draws no header, toggle, highlight or fade of its own).
    for (const char* recorded : {"SetSummaryToggleStateIndex", "SetStatsToggleStateIndex", "SetBountyLevel",
                                 "SetCareerProgress", "CityHighlightToggle", "InitScreenMissionView",
                                 "InitScreenDefaultView", "UpdateWidescreen", "SetScreenVisible", "EnableFadeAnimation",
                                 "DisableFadeAnimation", "FadeBack", "FadeFront"})
        f.push_back({recorded, ""});
    return f;
}

// Defines Screen.<name>: the call recorded, then the body (whose labels are its own: each
// appears in one body only); `n` names the end of the definition.
std::string DefineMapFunction(const MapFunction& f, int n)
{
    const std::string tag = "M" + std::to_string(n);
    const std::string& body = f.body;
    const std::string name = f.name;
    std::string s = "Push \"Screen\"\nGetVariable\nPush \"" + name + "\"\n";
    s += "DefineFunction \"\", (\"a\", \"b\", \"c\"), " + tag + "END\n";
    s += "Push \"Screen\"\nGetVariable\nPush \"" + name + "Count\", \"Screen\"\nGetVariable\nPush \"" + name +
         "Count\"\nGetMember\nIncrement\nSetMember\n";
    for (const auto& [member, arg] : {std::pair<const char*, const char*>{"Arg", "a"}, {"Arg2", "b"}, {"Arg3", "c"}})
        s += "Push \"Screen\"\nGetVariable\nPush \"" + name + member + "\", \"" + arg + "\"\nGetVariable\nSetMember\n";
    s += "Push \"Screen\"\nGetVariable\nPush \"last\", \"" + name + "\"\nSetMember\n";
    s += body;
    s += tag + "END:\nSetMember\n";
    s += "Push \"Screen\"\nGetVariable\nPush \"" + name + "Count\", 0\nSetMember\n";
    return s;
}

} // namespace

std::vector<std::string> DemoMapMovieFunctions()
{
    std::vector<std::string> names;
    for (const MapFunction& f : MapFunctions())
        names.push_back(f.name);
    return names;
}

std::vector<std::string> DemoMapMovieTextFields()
{
    std::vector<std::string> paths;
    CollectTexts(MapClipTree(), "", paths);
    return paths;
}

std::vector<std::string> DemoMapMovieSymbols()
{
    return {"icon_states_mc",           "event_dot_mc",           "event_dot_selected_mc",
            "icon_boss_battle_mc",      "mcInEventIconShop",      "mcInEventIconRacerRacing",
            "mcInEventIconRacerAlly",   "mcInEventIconRacerThug", "mcInEventIconRacerBoss",
            "mcInEventIconHelicopter",  "mcInEventIconPursuitCop", "mcInEventIconHidingSpot",
            "mcInEventIconPursuitBreaker", "mcInEventIconRoadBlock", "mcInEventIconSpikeStrips",
            "mcInEventIconTollbooth"};
}

MovieDescription DemoMapMovieDescription(const char* title)
{
    MovieDescription d;
    d.msPerFrame = 33;
    d.stageWidth = 1280;
    d.stageHeight = 720;
    d.characters.resize(4);
    d.characters[kFontId].type = 3;
    d.characters[kFontId].fontName = "FONT_MOX_AQUARIUS_MEDIUM48";
    for (int32_t id : {kTitleId, kFieldId}) {
        MovieCharacter& t = d.characters[size_t(id)];
        t.type = 2;
        t.fontId = kFontId;
        t.colour = 0xFFFFFF;
        t.height = id == kTitleId ? 24.0f : 14.0f;
        t.initialText = id == kTitleId ? title : "";
    }

    const MapClipNode tree = MapClipTree();
    std::vector<MoviePlace> places = ChildPlaces(d, tree);
    for (MoviePlace& p : places)
        if (p.name && *p.name == "title")
            p.matrix = {1, 0, 0, 1, 200, 40};
    const int32_t icon = IconSymbol(d);
    for (const std::string& symbol : DemoMapMovieSymbols())
        d.exports.push_back({symbol, icon});

    d.timeline.frames.resize(1);
    auto& f0 = d.timeline.frames[0].controls;
    for (const MoviePlace& p : places)
        f0.push_back(MovieControl::Place(p));
    std::string script = "Push \"Screen\", 0, \"Object\"\nNewObject\nSetVariable\n";
    script += "Push \"Screen\"\nGetVariable\nPush \"last\", \"\"\nSetMember\n";
    int n = 0;
    for (const MapFunction& f : MapFunctions())
        script += DefineMapFunction(f, ++n);
    // The three popups wait hidden until the screen shows them.
    for (const char* popup : {"rightMover.mciEventInfoPopup", "rightMover.mciSummaryPopup", "rightMover.mciStatsPopup"})
        script += EvalPath(popup) + "Push \"_visible\", false\nSetMember\n";
    script += "Push \"ready\", true\nSetVariable\nStop\nEnd\n";
    f0.push_back(MovieControl::DoAction(AssembleActions(script)));
    return d;
}

void AppendDemoMapMovies(std::vector<DemoFile>& files)
{
    const std::pair<const char*, const char*> movies[] = {{kDemoDistrictMovie, "District"}, {kDemoWorldMovie, "World map"}};
    for (const auto& [movie, title] : movies)
        files.push_back({std::string("FRONTEND\\UI\\") + movie + ".BIG",
                         WriteMoviePackage(DemoMapMovieDescription(title))});
}

} // namespace nrtools
