#include "demo/DemoMapMovies.h"

#include "demo/DemoFrontEndArt.h"
#include "demo/DemoScreenMovies.h"
#include "formats/frontend/FrontEndContentWriter.h"
#include "formats/mox/ActionAssembler.h"

#include <string>
#include <tuple>
#include <utility>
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

// The art the map movies draw (character ids after the font and the two text fields).
enum MapArt : int32_t {
    kArtBackdropBitmap = 4,
    kArtBackdrop,
    kArtMap,
    kArtRoads,
    kArtIcon,
    kArtCar,
    kArtMarker,
    kArtCursor,
    kArtSheetPanel,
    kArtSummaryPanel,
    kArtStatsPanel,
    kArtCount
};

// One clip of a movie's tree: a sprite with its children, or a text field.
struct MapClipNode {
    std::string name;
    bool text = false;
    float x = 0.0f, y = 0.0f;
    int32_t art = -1; // a shape of the map's art drawn below the sprite's children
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

void AddText(MapClipNode& root, const std::string& path, float x = 0.0f, float y = 0.0f)
{
    MapClipNode& n = NodeAt(root, path);
    n.text = true;
    n.x = x;
    n.y = y;
}

MapClipNode& AddSprite(MapClipNode& root, const std::string& path, const std::vector<std::string>& labels = {},
                       int32_t art = -1)
{
    MapClipNode& n = NodeAt(root, path);
    n.labels = labels;
    n.art = art;
    return n;
}

// A popup's box on the stage: its title, header and rows of label and value below it.
constexpr float kBoxLeft = 8.0f, kBoxValueLeft = 124.0f, kBoxTitleTop = 8.0f, kBoxHeaderTop = 24.0f, kBoxRowTop = 42.0f,
                kBoxRowStep = 14.0f, kBoxWidth = 200.0f;
float BoxRowY(int row) { return kBoxRowTop + float(row - 1) * kBoxRowStep; }
float BoxHeight(int rows) { return BoxRowY(rows) + kBoxRowStep + 24.0f; }

std::string Row(const char* prefix, const char* what, int i) { return std::string(prefix) + what + std::to_string(i); }

// The clip tree both map movies share (paths as the screens name them).
MapClipNode MapClipTree(bool world)
{
    MapClipNode root;
    // The map: background (district view), road network (world view), the icons' holder, the
    // player's car, the route markers and the cursor; each stands at the screen's middle until
    // the screen places it. The holder stays at the stage's origin, so an icon's place in it is
    // a place on the stage.
    const float midX = kDemoStageWidth * 0.5f, midY = kDemoMapStageTop + 360.0f * kDemoMapStageScale;
    // The district view draws its map on the background, the world view its roads on their network.
    for (auto [path, art] : {std::pair<const char*, int32_t>{"mciMapBackground", world ? -1 : kArtMap},
                             {"mciRoadNetwork", world ? kArtRoads : -1}}) {
        MapClipNode& n = AddSprite(root, path, {}, art);
        n.x = midX, n.y = midY;
    }
    AddSprite(root, "mciEventIconHolder");
    MapClipNode& car = AddSprite(root, "mciPlayerCar", {}, kArtCar);
    car.x = midX, car.y = midY;
    for (const char* marker : {"mciInEventIconStartLine", "mciInEventIconFinishLine", "mciInEventIconWaypointFirst",
                               "mciInEventIconWaypointNext"}) {
        MapClipNode& n = AddSprite(root, marker, {"TypeNoDirection"}, kArtMarker);
        n.x = -100.0f; // off the stage until the screen places it on a route
    }
    MapClipNode& cursor = AddSprite(root, "mcMyCursor", kCursorLabels, kArtCursor);
    cursor.x = midX, cursor.y = midY;
    AddText(root, "title", 24.0f, 12.0f);

    // The event data sheet.
    MapClipNode& sheet = AddSprite(root, "rightMover.mciEventInfoPopup", {}, kArtSheetPanel);
    sheet.x = kDemoMapSheetX;
    sheet.y = kDemoMapSheetY;
    const auto box = [&](const char* prefix, int rows, bool story) {
        AddText(root, std::string(prefix) + "title_text", kBoxLeft, kBoxTitleTop);
        AddText(root, std::string(prefix) + "header_text", kBoxLeft, kBoxHeaderTop);
        if (story)
            AddText(root, std::string(prefix) + "mission_desc", kBoxLeft, kBoxRowTop);
        for (int i = 1; i <= rows; ++i) {
            AddText(root, Row(prefix, "data_header_", i), kBoxLeft, BoxRowY(i));
            AddText(root, Row(prefix, "data_text_", i), kBoxValueLeft, BoxRowY(i));
        }
    };
    box(kSheetBox, kSheetRows, true);
    AddText(root, std::string(kSheetBox) + "help_x_mc.helptext_x", kBoxLeft, BoxRowY(kSheetRows + 1) + 4.0f);
    AddText(root, std::string(kSheetBox) + "help_a_mc.helptext_a", kBoxValueLeft, BoxRowY(kSheetRows + 1) + 4.0f);
    AddSprite(root, std::string(kSheetBox) + "mciTlogo");
    AddSprite(root, std::string(kSheetBox) + "icon_color", kBadgeLabels);

    // The district summary.
    MapClipNode& summary = AddSprite(root, "rightMover.mciSummaryPopup", {}, kArtSummaryPanel);
    summary.x = kDemoStageWidth - kBoxWidth - 16.0f;
    summary.y = 64.0f;
    box(kSummaryBox, kSummaryRows, true);
    AddSprite(root, std::string(kSummaryBox) + "mcBumper.trail_bar", kTrailLabels);
    for (int i = 1; i <= kFilterBars; ++i)
        AddSprite(root, Row(kSummaryBox, "mcBumper.trail_bar.bar", i), kBarLabels);
    for (const char* anim : {"mcBumper.anim_lb", "mcBumper.anim_rb"})
        AddSprite(root, std::string(kSummaryBox) + anim, {"pause"});

    // The statistics popup.
    MapClipNode& stats = AddSprite(root, "rightMover.mciStatsPopup", {}, kArtStatsPanel);
    stats.x = kDemoStageWidth - kBoxWidth - 16.0f;
    stats.y = 64.0f;
    box(kStatsBox, kStatsRows, false);
    AddSprite(root, std::string(kStatsBox) + "mcBumper.trail_bar", kTrailLabels);
    for (int i = 1; i <= kStatsBars; ++i)
        AddSprite(root, Row(kStatsBox, "mcBumper.trail_bar.bar", i), kBarLabels);
    for (const char* anim : {"mcBumper.mc_bumpleft", "mcBumper.mc_bumpright"})
        AddSprite(root, std::string(kStatsBox) + anim, {"pause"});

    // The button help, the filter bar and the screen's title.
    AddText(root, "rightMover.ConsoleHelp.help_x_mc.helptext_x", kDemoHelpX, kDemoHelpY);
    AddText(root, "rightMover.ConsoleHelp.help_a_mc.helptext_a", kDemoHelpX + kDemoHelpStep, kDemoHelpY);
    for (const char* help : {"help_b_mc", "help_b2_mc", "help_y_mc"})
        AddSprite(root, std::string("rightMover.ConsoleHelp.") + help);
    AddSprite(root, "rightMover.help_toggle_lbrb_mc.trailbar", kTrailLabels);
    for (int i = 1; i <= kFilterBars; ++i)
        AddSprite(root, Row("rightMover.help_toggle_lbrb_mc.", "trailbar.bar", i), kBarLabels);
    AddText(root, "rightMover.help_toggle_lbrb_mc.helptext_toggle_lbrb", kDemoHelpX + 2.0f * kDemoHelpStep, kDemoHelpY);
    for (const char* anim : {"rightMover.help_toggle_lbrb_mc.anim_lb", "rightMover.help_toggle_lbrb_mc.anim_rb"})
        AddSprite(root, anim, {"pause"});
    AddText(root, "rightMover.mciScreenTitle.theText", 24.0f, 40.0f);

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
    if (node.art >= 0) {
        MoviePlace art;
        art.flags = 0x2 | 0x4; // a character, a matrix
        art.depth = 1;
        art.characterId = node.art;
        art.matrix = {1, 0, 0, 1, 0, 0};
        places.push_back(art);
    }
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
    icon.art = kArtIcon;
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
std::string Num(float v)
{
    std::string s = std::to_string(v);
    return s;
}
// `object`.member = the argument (in the screen's pixels) on the stage: times the scale, plus `offset`.
std::string SetOnStage(const std::string& object, const char* member, const char* arg, float offset)
{
    return object + "Push \"" + member + "\", \"" + arg + "\"\nGetVariable\nToNumber\nPush " + Num(kDemoMapStageScale) +
           "\nMultiply\nPush " + Num(offset) + "\nAdd2\nSetMember\n";
}
// A popup that keeps on the stage ("stageRight" and "stageBottom" set): its place held at most there.
std::string KeepOnStage(const std::string& object)
{
    std::string s = object + "Push \"stageRight\"\nGetMember\nTypeOf\nPush \"number\"\nStringEquals\nNot\nIf PE\n";
    for (const auto& [member, limit, label] : {std::tuple<const char*, const char*, const char*>{"_x", "stageRight", "PX"},
                                               {"_y", "stageBottom", "PY"}}) {
        s += object + "Push \"" + member + "\"\nGetMember\n" + object + "Push \"" + limit + "\"\nGetMember\nGreater\nNot\nIf " +
             label + "\n";
        s += object + "Push \"" + member + "\"\n" + object + "Push \"" + limit + "\"\nGetMember\nSetMember\n" + label + ":\n";
    }
    return s + "PE:\n";
}
// The sheet's place on the stage back in the screen's pixels: ((x - 0) / scale, (y - top) / scale).
std::string FromStage(const std::string& object, const char* member, float offset)
{
    return object + "Push \"" + member + "\"\nGetMember\nPush " + Num(offset) + "\nSubtract\nPush " + Num(kDemoMapStageScale) +
           "\nDivide\nToString\n";
}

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
    // Places and sizes come in the screen's pixels (its 1280 x 720 layout): they go on the stage
    // scaled to its width, the layout's top kDemoMapStageTop down.
    f.push_back({"ChangeMCPosition", SetOnStage(EvalArg("a"), "_x", "b", 0.0f) +
                                         SetOnStage(EvalArg("a"), "_y", "c", kDemoMapStageTop) + KeepOnStage(EvalArg("a"))});
    f.push_back({"ChangeMCSize", SetOnStage(EvalArg("a"), "_width", "b", 0.0f) + SetOnStage(EvalArg("a"), "_height", "c", 0.0f)});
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
    f.push_back({"GetEventInfoXY", FromStage(sheet, "_x", 0.0f) + "Push \":\"\nStringAdd\n" +
                                       FromStage(sheet, "_y", kDemoMapStageTop) + "StringAdd\nReturn\n"});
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
    CollectTexts(MapClipTree(false), "", paths);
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

namespace {

MovieShapeFill MapFill(float x, float y, float w, float h, uint32_t colour)
{
    MovieShapeFill f;
    f.colour[0] = f.colour[1] = colour;
    f.rect[0] = x, f.rect[1] = y, f.rect[2] = w, f.rect[3] = h;
    return f;
}

// A square `side` units wide centred on the origin, with a grid of `lines` roads each way.
std::vector<MovieShapeFill> MapSquareFills(float side, uint32_t ground, uint32_t road, int lines, float roadWidth)
{
    const float h = side * 0.5f;
    std::vector<MovieShapeFill> fills = {MapFill(-h, -h, side, side, ground)};
    for (int i = 1; i <= lines; ++i) {
        const float at = -h + side * float(i) / float(lines + 1) - roadWidth * 0.5f;
        fills.push_back(MapFill(at, -h, roadWidth, side, road));
        fills.push_back(MapFill(-h, at, side, roadWidth, road));
    }
    return fills;
}

// A square of `side` centred on the origin with a dark edge.
std::vector<MovieShapeFill> MapDotFills(float side, uint32_t colour)
{
    const float h = side * 0.5f;
    return {MapFill(-h - 2.0f, -h - 2.0f, side + 4.0f, side + 4.0f, 0xFF101010u), MapFill(-h, -h, side, side, colour)};
}

void AddMapArt(MovieDescription& d)
{
    d.characters[size_t(kArtBackdropBitmap)] = DemoBitmapCharacter(kDemoBackdropTexture);
    d.characters[size_t(kArtBackdrop)] = DemoShapeCharacter(DemoBackdropFills(kArtBackdropBitmap), kArtBackdropBitmap);
    // The district's map: dark blocks between its grey streets, a river along its south, a light rim.
    std::vector<MovieShapeFill> map = MapSquareFills(kDemoMapArtSide, kDemoMapGroundColour, kDemoMapStreetColour, 5, 3.0f);
    map.push_back(MapFill(-100.0f, 62.0f, 200.0f, 12.0f, 0xFF1C4678u));
    for (const auto& [x, y, w, h] : {std::tuple<float, float, float, float>{-100, -100, 200, 1}, {-100, 99, 200, 1},
                                      {-100, -100, 1, 200}, {99, -100, 1, 200}})
        map.push_back(MapFill(x, y, w, h, 0xFF8090A0u));
    d.characters[size_t(kArtMap)] = DemoShapeCharacter(map);
    // The world's road network: its highways in orange over the city's ground and streets.
    std::vector<MovieShapeFill> roads = MapSquareFills(kDemoMapArtSide, kDemoMapGroundColour, kDemoMapStreetColour, 7, 1.5f);
    for (const MovieShapeFill& f : MapSquareFills(kDemoMapArtSide, kDemoMapGroundColour, kDemoMapRoadColour, 3, 4.0f))
        if (f.rect[2] < kDemoMapArtSide || f.rect[3] < kDemoMapArtSide)
            roads.push_back(f);
    d.characters[size_t(kArtRoads)] = DemoShapeCharacter(roads);
    d.characters[size_t(kArtIcon)] = DemoShapeCharacter(MapDotFills(12.0f, kDemoMapIconColour));
    d.characters[size_t(kArtCar)] = DemoShapeCharacter(MapDotFills(10.0f, kDemoMapCarColour));
    d.characters[size_t(kArtMarker)] = DemoShapeCharacter(MapDotFills(8.0f, 0xFF30E060u));
    // The cursor: four white bars round a clear middle.
    d.characters[size_t(kArtCursor)] = DemoShapeCharacter({MapFill(-16, -1, 10, 2, kDemoMapCursorColour),
                                                           MapFill(6, -1, 10, 2, kDemoMapCursorColour),
                                                           MapFill(-1, -16, 2, 10, kDemoMapCursorColour),
                                                           MapFill(-1, 6, 2, 10, kDemoMapCursorColour)});
    d.characters[size_t(kArtSheetPanel)] = DemoShapeCharacter(DemoPanelFills(0, 0, kBoxWidth, BoxHeight(kSheetRows + 1)));
    d.characters[size_t(kArtSummaryPanel)] = DemoShapeCharacter(DemoPanelFills(0, 0, kBoxWidth, BoxHeight(kSummaryRows)));
    d.characters[size_t(kArtStatsPanel)] = DemoShapeCharacter(DemoPanelFills(0, 0, kBoxWidth, BoxHeight(kStatsRows)));
}

} // namespace

std::vector<std::pair<uint32_t, std::string>> DemoMapTexts()
{
    // Filter by filter: its district key, its other key and its name.
    struct FilterText {
        uint32_t district, other;
        const char* name;
    };
    static const FilterText kFilters[] = {
        {0x5F8E09A2, 0xA90D39F7, "Available"}, {0x7D215E60, 0xF3675835, "Not completed"},
        {0xB22DCDDC, 0x12A4DAB1, "Completed"}, {0x8B0690CD, 0x48667CE2, "Races"},
        {0xAEF30730, 0x029EA505, "Challenges"}, {0x7116430D, 0x022D7F22, "Story"},
        {0x8F98E7D0, 0x2F108DA5, "All events"}, {0xBE2043E3, 0xFDD51778, "Circuit"},
        {0x11FBDB10, 0x5C0E10E5, "Sprint"},   {0x912B9478, 0x2BE8DC4D, "Checkpoint"},
        {0xB16270BD, 0x531528D2, "Outrun"},   {0x4D7120FD, 0x66F4A912, "Highway battle"},
        {0x5D2E4D0F, 0x870EAFA4, "Cop takeout"}, {0x207B600D, 0x8740DC22, "Bounty"},
        {0x6A1AF101, 0x3B93C616, "Escape"}};
    std::vector<std::pair<uint32_t, std::string>> texts;
    for (const FilterText& f : kFilters) {
        texts.emplace_back(f.district, f.name);
        texts.emplace_back(f.other, f.name);
    }
    texts.emplace_back(0x932593D4u, "Quick race");
    return texts;
}

MovieDescription DemoMapMovieDescription(const char* title, bool world)
{
    MovieDescription d;
    d.msPerFrame = 33;
    d.stageWidth = uint32_t(kDemoStageWidth);
    d.stageHeight = uint32_t(kDemoStageHeight);
    d.characters.resize(size_t(kArtCount));
    AddMapArt(d);
    d.characters[kFontId].type = 3;
    d.characters[kFontId].fontName = "FONT_MOX_AQUARIUS_MEDIUM48";
    for (int32_t id : {kTitleId, kFieldId}) {
        MovieCharacter& t = d.characters[size_t(id)];
        t.type = 2;
        t.fontId = kFontId;
        t.colour = 0xFFFFFF;
        t.height = id == kTitleId ? 24.0f : 12.0f;
        t.initialText = id == kTitleId ? title : "";
    }

    // The backdrop below everything the map draws.
    MapClipNode tree = MapClipTree(world);
    tree.art = kArtBackdrop;
    std::vector<MoviePlace> places = ChildPlaces(d, tree);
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
    // Each stays whole on the stage wherever the screen places it.
    for (const auto& [popup, rows] : {std::pair<const char*, int>{"rightMover.mciEventInfoPopup", kSheetRows + 1},
                                      {"rightMover.mciSummaryPopup", kSummaryRows},
                                      {"rightMover.mciStatsPopup", kStatsRows}}) {
        script += EvalPath(popup) + "Push \"_visible\", false\nSetMember\n";
        script += EvalPath(popup) + "Push \"stageRight\", " + Num(kDemoStageWidth - kBoxWidth) + "\nSetMember\n";
        script += EvalPath(popup) + "Push \"stageBottom\", " + Num(kDemoStageHeight - BoxHeight(rows)) + "\nSetMember\n";
    }
    script += "Push \"ready\", true\nSetVariable\nStop\nEnd\n";
    f0.push_back(MovieControl::DoAction(AssembleActions(script)));
    return d;
}

void AppendDemoMapMovies(std::vector<DemoFile>& files)
{
    files.push_back({std::string("FRONTEND\\UI\\") + kDemoDistrictMovie + ".BIG",
                     WriteMoviePackage(DemoMapMovieDescription("District", false))});
    files.push_back({std::string("FRONTEND\\UI\\") + kDemoWorldMovie + ".BIG",
                     WriteMoviePackage(DemoMapMovieDescription("World map", true))});
}

} // namespace nrtools
