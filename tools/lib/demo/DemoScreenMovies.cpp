#include "demo/DemoScreenMovies.h"

#include "demo/DemoFrontEndArt.h"
#include "formats/mox/ActionAssembler.h"

#include <cctype>
#include <iterator>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

namespace nrtools {
namespace {

// PlaceObject2 flags: a character, a matrix, a name.
constexpr uint32_t kPlaceCharacterMatrixName = 0x2 | 0x4 | 0x20;
// Characters every screen movie shares: the font, the title text and the text field.
constexpr int32_t kFontId = 1, kTitleId = 2, kFieldId = 3;
// The art every screen movie carries: the backdrop's and the logo's bitmaps, and the shapes that
// draw them, the row highlight, the dialog button's highlight and the panel (the characters
// after them are the movie's sprites).
constexpr int32_t kBackdropBitmapId = 4, kLogoBitmapId = 5, kBackdropShapeId = 6, kLogoShapeId = 7,
                  kHighlightShapeId = 8, kButtonHighlightShapeId = 9, kPanelShapeId = 10, kFirstSpriteId = 11;

using Look = DemoScreenLook;

// One clip of a movie's tree: a sprite with its children, or a text field.
struct Clip {
    std::string name;
    bool text = false;
    int32_t character = -1; // a shape of the movie's art placed here (not a sprite or a text)
    float x = 0.0f, y = 0.0f;
    std::vector<Clip> children;
};

Clip& ChildOf(Clip& parent, const std::string& name)
{
    for (Clip& c : parent.children)
        if (c.name == name)
            return c;
    parent.children.push_back(Clip{});
    parent.children.back().name = name;
    return parent.children.back();
}

// The clip at a dotted path below `root`, made (as sprites) where missing.
Clip& At(Clip& root, const std::string& path)
{
    Clip* node = &root;
    size_t start = 0;
    for (;;) {
        const size_t dot = path.find('.', start);
        node = &ChildOf(*node, path.substr(start, dot == std::string::npos ? std::string::npos : dot - start));
        if (dot == std::string::npos)
            return *node;
        start = dot + 1;
    }
}

void AddText(Clip& root, const std::string& path, float x, float y)
{
    Clip& c = At(root, path);
    c.text = true;
    c.x = x;
    c.y = y;
}

void AddSprite(Clip& root, const std::string& path, float x = 0.0f, float y = 0.0f)
{
    Clip& c = At(root, path);
    c.x = x;
    c.y = y;
}

// One of the movie's art shapes at the path (below the clips placed after it).
void AddShape(Clip& root, const std::string& path, int32_t character, float x = 0.0f, float y = 0.0f)
{
    Clip& c = At(root, path);
    c.character = character;
    c.x = x;
    c.y = y;
}

MoviePlace PlaceClip(uint32_t depth, int32_t character, float x, float y, const std::string& name)
{
    MoviePlace p;
    p.flags = kPlaceCharacterMatrixName;
    p.depth = depth;
    p.characterId = character;
    p.matrix = {1, 0, 0, 1, x, y};
    p.name = name;
    return p;
}

std::vector<MoviePlace> ChildPlaces(MovieDescription& d, const Clip& node)
{
    std::vector<MoviePlace> places;
    uint32_t depth = 2;
    for (const Clip& c : node.children) {
        int32_t id = kFieldId;
        if (c.character >= 0) {
            id = c.character;
        } else if (c.name == "title") {
            id = kTitleId;
        } else if (!c.text) {
            MovieCharacter sprite;
            sprite.type = 5;
            sprite.timeline.frames.resize(1);
            for (const MoviePlace& p : ChildPlaces(d, c))
                sprite.timeline.frames[0].controls.push_back(MovieControl::Place(p));
            d.characters.push_back(sprite);
            id = int32_t(d.characters.size() - 1);
        }
        places.push_back(PlaceClip(depth++, id, c.x, c.y, c.name));
    }
    return places;
}

// ---- script pieces (assembler text) ----

std::string Screen() { return "Push \"Screen\"\nGetVariable\n"; }
std::string Arg(const char* a) { return std::string("Push \"") + a + "\"\nGetVariable\n"; }
// The clip at the path the argument holds.
std::string ClipOfArg(const char* a) { return Arg(a) + "GetVariable\n"; }
// Screen.<member>
std::string Member(const char* member) { return Screen() + "Push \"" + member + "\"\nGetMember\n"; }
// Calls FEScreen.<native> with the argument expressions (each leaving one value).
std::string Native(const char* native, const std::vector<std::string>& args)
{
    std::string s;
    for (auto it = args.rbegin(); it != args.rend(); ++it)
        s += *it;
    return s + "Push " + std::to_string(args.size()) + ", \"FEScreen\"\nGetVariable\nPush \"" + native +
           "\"\nCallMethodPop\n";
}
// Calls Screen.<method> with the argument expressions.
std::string Method(const char* method, const std::vector<std::string>& args)
{
    std::string s;
    for (auto it = args.rbegin(); it != args.rend(); ++it)
        s += *it;
    return s + "Push " + std::to_string(args.size()) + "\n" + Screen() + "Push \"" + method + "\"\nCallMethodPop\n";
}

struct Function {
    std::string name;
    std::string body; // arguments a to h
};

// Labels unique to the whole stream.
struct Labels {
    int n = 0;
    std::string Next() { return "S" + std::to_string(++n); }
};

std::string Define(const Function& f, Labels& labels)
{
    const std::string end = labels.Next();
    return Screen() + "Push \"" + f.name + "\"\nDefineFunction \"\", (\"a\", \"b\", \"c\", \"d\", \"e\", \"f\", \"g\", \"h\"), " + end + "\n" + f.body +
           end + ":\nSetMember\n";
}

// When the code is `code`, runs `then` and returns true.
std::string OnCode(int code, const std::string& then, Labels& labels)
{
    const std::string skip = labels.Next();
    return Arg("a") + "Push " + std::to_string(code) + "\nEquals2\nNot\nIf " + skip + "\n" + then + "Push true\nReturn\n" +
           skip + ":\n";
}

// The button codes every screen hands on as the flows' pad buttons.
std::string PadButtons(Labels& labels, bool accept)
{
    std::string s;
    if (accept)
        s += OnCode(-1, Native("PadAccept", {}), labels);
    s += OnCode(8, Native("PadBack", {}), labels);
    s += OnCode(27, Native("PadStart", {}), labels);
    s += OnCode(37, Native("PadLeft", {}), labels);
    s += OnCode(39, Native("PadRight", {}), labels);
    return s;
}

// The functions every screen movie has.
std::vector<Function> CommonFunctions()
{
    return {
        {"SetClipText", ClipOfArg("a") + "Push \"text\"\n" + Arg("b") + "SetMember\nPush true\nReturn\n"},
        {"SetClipVisible",
         ClipOfArg("a") + "Push \"_visible\"\n" + Arg("b") + "Push \"true\"\nStringEquals\nSetMember\nPush true\nReturn\n"},
        {"TakeInput", Screen() + "Push \"hasInput\"\n" + Arg("a") + "Push \"true\"\nStringEquals\nSetMember\nPush true\nReturn\n"},
        {"GetCurSelection", Member("sel") + "Return\n"},
        {"Reload", ""},
        {"Refresh", ""},
    };
}

// The first frame: "Screen" with its functions, the pad clip's handler, the screen's own actions,
// then "ready".
std::string FirstFrame(const std::vector<Function>& functions, const std::string& onEntry, Labels& labels)
{
    std::string s = "Push \"Screen\", 0, \"Object\"\nNewObject\nSetVariable\n";
    for (const char* member : {"sel", "count"})
        s += Screen() + "Push \"" + member + "\", 0\nSetMember\n";
    s += Screen() + "Push \"hasInput\", false\nSetMember\n";
    for (const Function& f : CommonFunctions())
        s += Define(f, labels);
    for (const Function& f : functions)
        s += Define(f, labels);
    // The pad clip hears the keys (while the screen is on its level) and hands them on while the
    // screen has the pad.
    const std::string end = labels.Next(), ignore = labels.Next();
    s += "Push \"padInput\"\nGetVariable\nPush \"screen\"\n" + Screen() + "SetMember\n";
    s += "Push \"padInput\"\nGetVariable\nPush \"onKeyDown\"\nDefineFunction \"\", (), " + end + "\n";
    s += "Push \"screen\"\nGetVariable\nPush \"hasInput\"\nGetMember\nNot\nIf " + ignore + "\n";
    s += "Push 0, \"Key\"\nGetVariable\nPush \"getCode\"\nCallMethod\nPush 1, \"screen\"\nGetVariable\nPush \"OnPad\"\n"
         "CallMethodPop\n";
    s += ignore + ":\n" + end + ":\nSetMember\n";
    s += onEntry;
    s += "Push \"ready\", true\nSetVariable\nStop\nEnd\n";
    return s;
}

// `art`: characters of the movie's own beyond the shared ones, ids kFirstSpriteId on (the tree's
// shapes name them so); its sprites follow them.
// The top of the window a showroom look leaves in the backdrop (its sides and bottom are the
// showroom window's).
MovieDescription Movie(const Clip& tree, const char* title, const std::string& script, Look look = Look::kBackdrop,
                       const std::vector<MovieCharacter>& art = {}, float windowTop = kDemoShowroomWindowY)
{
    MovieDescription d;
    d.msPerFrame = 33;
    d.stageWidth = uint32_t(kDemoStageWidth);
    d.stageHeight = uint32_t(kDemoStageHeight);
    d.characters.resize(size_t(kFirstSpriteId));
    d.characters.insert(d.characters.end(), art.begin(), art.end());
    d.characters[size_t(kBackdropBitmapId)] = DemoBitmapCharacter(kDemoBackdropTexture);
    d.characters[size_t(kLogoBitmapId)] = DemoBitmapCharacter(kDemoLogoTexture);
    d.characters[size_t(kBackdropShapeId)] =
        DemoShapeCharacter(look == Look::kShowroom
                               ? DemoBackdropWindowFills(kBackdropBitmapId, kDemoShowroomWindowX, windowTop,
                                                         kDemoShowroomWindowWidth,
                                                         kDemoShowroomWindowY + kDemoShowroomWindowHeight - windowTop)
                               : DemoBackdropFills(kBackdropBitmapId),
                           kBackdropBitmapId);
    d.characters[size_t(kLogoShapeId)] = DemoShapeCharacter(DemoLogoFills(kLogoBitmapId, 0, 0), kLogoBitmapId);
    // The row highlight runs under the row's mark, its text and its value; the button's under one
    // dialog button.
    d.characters[size_t(kHighlightShapeId)] = DemoShapeCharacter(DemoHighlightFills(-6, -4, 400, 24));
    d.characters[size_t(kButtonHighlightShapeId)] = DemoShapeCharacter(DemoHighlightFills(-6, -4, 170, 24));
    d.characters[size_t(kPanelShapeId)] = DemoShapeCharacter(DemoPanelFills(0, 0, kDemoPanelWidth, kDemoPanelHeight));
    d.characters[kFontId].type = 3;
    d.characters[kFontId].fontName = "FONT_MOX_AQUARIUS_MEDIUM48";
    for (int32_t id : {kTitleId, kFieldId}) {
        MovieCharacter& t = d.characters[size_t(id)];
        t.type = 2;
        t.fontId = kFontId;
        t.colour = 0xFFFFFF;
        t.height = id == kTitleId ? 24.0f : 16.0f;
        t.initialText = id == kTitleId ? title : "";
    }
    const std::vector<MoviePlace> places = ChildPlaces(d, tree);
    d.timeline.frames.resize(1);
    auto& f0 = d.timeline.frames[0].controls;
    // The backdrop or the panel below everything (depth 1; the clips start at 2).
    if (look == Look::kBackdrop || look == Look::kShowroom)
        f0.push_back(MovieControl::Place(PlaceClip(1, kBackdropShapeId, 0, 0, "backdrop")));
    else if (look == Look::kPanel)
        f0.push_back(MovieControl::Place(PlaceClip(1, kPanelShapeId, kDemoPanelX, kDemoPanelY, "panel")));
    for (const MoviePlace& p : places)
        f0.push_back(MovieControl::Place(p));
    std::string error;
    MovieStream actions = AssembleActions(script, &error);
    if (!error.empty())
        throw std::logic_error("a demo screen movie's actions do not assemble: " + error);
    f0.push_back(MovieControl::DoAction(std::move(actions)));
    return d;
}

std::string Row(int i) { return "row" + std::to_string(i); }
std::string Crumb(int i) { return "breadCrumbs.crumb" + std::to_string(i); }
std::string Number(float v) { return std::to_string(int(v)); }

// cursor._y = top + step * Screen.sel
std::string PlaceCursor(float top, float step)
{
    return "Push \"cursor\"\nGetVariable\nPush \"_y\", " + Number(top) + "\n" + Member("sel") + "Push " + Number(step) +
           "\nMultiply\nAdd2\nSetMember\n";
}

// Screen.sel = (Screen.sel + delta + Screen.count) % Screen.count, nothing when there are no rows.
std::string MoveSelection(const std::string& delta, Labels& labels, const std::string& after)
{
    const std::string none = labels.Next();
    return Member("count") + "Push 0\nGreater\nNot\nIf " + none + "\n" + Screen() + "Push \"sel\"\n" + Member("sel") +
           delta + "Add2\n" + Member("count") + "Add2\n" + Member("count") + "Modulo\nSetMember\n" + after + none + ":\n";
}

// Screen.<member> = the answer of cmd's native, and Screen.<member>Count its "length" (0 when the
// answer is not an object).
std::string ListMember(Labels& labels, const std::string& cmd, const char* member, const char* native)
{
    const std::string none = labels.Next();
    const std::string m = member;
    return Screen() + "Push \"" + m + "\", 0\n" + cmd + "Push \"" + native + "\"\nCallMethod\nSetMember\n" + Screen() +
           "Push \"" + m + "Count\", 0\nSetMember\n" + Member(member) + "TypeOf\nPush \"object\"\nStringEquals\nNot\nIf " +
           none + "\n" + Screen() + "Push \"" + m + "Count\"\n" + Member(member) + "Push \"length\"\nGetMember\nToNumber\nSetMember\n" +
           none + ":\n";
}

// The index of the first item of Screen.<member> marked "selected" into Screen.<into> (0 when
// none is).
std::string SelectedIndex(Labels& labels, const char* member, const char* into)
{
    const std::string loop = labels.Next(), done = labels.Next(), next = labels.Next();
    const std::string count = std::string(member) + "Count";
    return Screen() + "Push \"" + into + "\", 0\nSetMember\nPush \"i\", 0\nDefineLocal\n" + loop + ":\n" + Arg("i") +
           Member(count.c_str()) + "Less2\nNot\nIf " + done + "\n" + Member(member) + Arg("i") +
           "ToString\nGetMember\nPush \"selected\"\nGetMember\nNot\nIf " + next + "\n" + Screen() + "Push \"" + into + "\"\n" +
           Arg("i") + "SetMember\nJump " + done + "\n" + next + ":\nPush \"i\"\n" + Arg("i") + "Increment\nSetVariable\nJump " +
           loop + "\n" + done + ":\n";
}

// A number to one decimal ("2.5"; the heat is 0 or at least 1).
std::string Tenths(const std::string& value)
{
    return "Push \"h\"\n" + value + "ToNumber\nDefineLocal\n" + Arg("h") + "ToInteger\nToString\nPush \".\"\nStringAdd\n" + Arg("h") +
           "Push 10\nMultiply\nToInteger\nPush 10\nModulo\nToInteger\nToString\nStringAdd\n";
}

const char* const kHelpButtons[] = {"A", "B", "X", "Y"};
constexpr const char* kPhotoHelp = "rightMover.content.ConsoleHelp.helpgroup_rt.helptext_rt";
// The help text's shadow colour (RGB).
constexpr uint32_t kHelpShadowColour = 0x101018;
constexpr const char* kHelpDropA = "rightMover.content.ConsoleHelp.helpgroup_a.helptext_aDrop";
std::string HelpPath(const char* button)
{
    std::string lower(1, char(button[0] - 'A' + 'a'));
    return "rightMover.content.ConsoleHelp.helpgroup_" + lower + ".helptext_" + lower;
}

// The next line of the results panel the argument a names gets the texts the three expressions
// leave (an empty expression leaves the field as it is); false once the panel is full.
std::string AddResultLine(Labels& labels, const std::string& label, const std::string& value, const std::string& extra)
{
    const std::string full = labels.Next();
    std::string s = "Push \"i\"\n" + Screen() + "Push \"n\"\n" + Arg("a") + "StringAdd\nGetMember\nDefineLocal\n";
    s += Arg("i") + "Push " + std::to_string(kDemoResultLines) + "\nLess2\nNot\nIf " + full + "\n";
    const std::pair<const char*, const std::string*> fields[] = {{".l", &label}, {".v", &value}, {".w", &extra}};
    for (const auto& [field, text] : fields) {
        if (text->empty())
            continue;
        s += "Push \"panel\"\n" + Arg("a") + "StringAdd\nPush \"" + field + "\"\nStringAdd\n" + Arg("i") +
             "StringAdd\nGetVariable\nPush \"text\"\n" + *text + "SetMember\n";
    }
    s += Screen() + "Push \"n\"\n" + Arg("a") + "StringAdd\n" + Arg("i") + "Increment\nSetMember\nPush true\nReturn\n";
    s += full + ":\nPush false\nReturn\n";
    return s;
}

} // namespace

MovieDescription DemoTreeMovieDescription(const char* title, DemoScreenLook look)
{
    Clip tree;
    // The highlight first: the rows' texts stand over it.
    AddSprite(tree, "cursor", 210, kDemoTreeRowTop);
    AddShape(tree, "cursor.bar", kHighlightShapeId);
    AddText(tree, "title", 200, 40);
    AddText(tree, "description", 200, 80);
    for (int i = 0; i < kDemoTreeRows; ++i) {
        AddText(tree, Row(i), 240, kDemoTreeRowTop + kDemoTreeRowStep * float(i));
        AddText(tree, "value" + std::to_string(i), 560, kDemoTreeRowTop + kDemoTreeRowStep * float(i));
    }
    AddText(tree, "cursor.mark", 0, 0);
    const bool onPanel = look == DemoScreenLook::kPanel;
    const float helpStep = onPanel ? kDemoPanelHelpStep : kDemoHelpStep;
    AddSprite(tree, "rightMover.content.ConsoleHelp", onPanel ? kDemoPanelHelpX : kDemoHelpX, onPanel ? kDemoPanelHelpY : kDemoHelpY);
    float x = 0.0f;
    for (const char* b : kHelpButtons) {
        const std::string path = HelpPath(b);
        AddSprite(tree, path.substr(0, path.rfind('.')), x, 0);
        // Button A's text has a drop shadow: the same words a pixel down and right, dark, placed
        // before the text so the text lies over it.
        if (path == HelpPath("A"))
            AddText(tree, kHelpDropA, 1, 1);
        AddText(tree, path, 0, 0);
        x += helpStep;
    }
    AddSprite(tree, "rightMover.content.ConsoleHelp.helpgroup_rt", helpStep * 4.0f, 0);
    AddText(tree, kPhotoHelp, 0, 0);
    AddSprite(tree, "breadCrumbs", 200, 110);
    for (int i = 0; i < kDemoBreadCrumbs; ++i)
        AddText(tree, Crumb(i), 110.0f * float(i), 0);
    AddSprite(tree, "padInput");

    Labels labels;
    const std::string item = Screen() + "Push \"id\"\n" + Member("sel") + "StringAdd\nGetMember\n";
    const std::string highlighted = Native("OptionHighlighted", {item, Member("sel")});
    std::vector<Function> f;
    // A row sent anew has no value until the front end gives it one.
    f.push_back({"SetRow", Screen() + "Push \"id\"\n" + Arg("a") + "StringAdd\n" + Arg("b") + "ToNumber\nSetMember\n" +
                               "Push \"row\"\n" + Arg("a") + "StringAdd\nGetVariable\nPush \"text\"\n" + Arg("c") +
                               "SetMember\nPush \"value\"\n" + Arg("a") +
                               "StringAdd\nGetVariable\nPush \"text\", \"\"\nSetMember\nPush true\nReturn\n"});
    f.push_back({"SetRowValue", "Push \"value\"\n" + Arg("a") + "StringAdd\nGetVariable\nPush \"text\"\n" + Arg("b") +
                                    "SetMember\nPush true\nReturn\n"});
    // The breadcrumbs: a level the rows show after an accept gets the chosen row's text as its
    // crumb, a level after a back loses the last one; rows sent again for the level they show
    // (its first item and its row count as before) change nothing.
    const std::string mark = Member("id0") + "ToString\nPush \"/\"\nStringAdd\n" + Arg("a") + "ToString\nStringAdd\n";
    const std::string noPush = labels.Next(), noPop = labels.Next();
    std::string crumbs = Member("pending") + "Push 1\nEquals2\nNot\nIf " + noPush + "\n" + mark + Member("levelMark") +
                         "StringEquals\nIf " + noPush + "\n" + Member("depth") + "Push " + std::to_string(kDemoBreadCrumbs) +
                         "\nLess2\nNot\nIf " + noPush + "\n";
    crumbs += "Push \"breadCrumbs.crumb\"\n" + Member("depth") + "StringAdd\nGetVariable\nPush \"text\"\n" +
              Member("pendingText") + "SetMember\n";
    crumbs += Screen() + "Push \"depth\"\n" + Member("depth") + "Increment\nSetMember\n" + noPush + ":\n";
    crumbs += Member("pending") + "Push -1\nEquals2\nNot\nIf " + noPop + "\n" + mark + Member("levelMark") +
              "StringEquals\nIf " + noPop + "\n" + Member("depth") + "Push 0\nGreater\nNot\nIf " + noPop + "\n";
    crumbs += Screen() + "Push \"depth\"\n" + Member("depth") + "Decrement\nSetMember\n" + noPop + ":\n";
    crumbs += Screen() + "Push \"pending\", 0\nSetMember\n" + Screen() + "Push \"levelMark\"\n" + mark + "SetMember\n" +
              Method("ShowCrumbs", {});
    std::string showCrumbs;
    for (int i = 0; i < kDemoBreadCrumbs; ++i)
        showCrumbs += "Push \"" + Crumb(i) + "\"\nGetVariable\nPush \"_visible\", " + std::to_string(i) + "\n" + Member("depth") +
                      "Less2\nSetMember\n";
    f.push_back({"ShowCrumbs", showCrumbs + "Push true\nReturn\n"});
    // The flows take the crumbs back to the first `a` (the garage's root after a car changed).
    const std::string deeper = labels.Next();
    f.push_back({"ResetBreadCrumbs", Arg("a") + "ToNumber\n" + Member("depth") + "Less2\nNot\nIf " + deeper + "\n" + Screen() +
                                         "Push \"depth\"\n" + Arg("a") + "ToNumber\nSetMember\n" + deeper + ":\n" + Screen() +
                                         "Push \"pending\", 0\nSetMember\n" + Method("ShowCrumbs", {}) + "Push true\nReturn\n"});
    std::string show = crumbs + Screen() + "Push \"count\"\n" + Arg("a") + "ToNumber\nSetMember\n" + Screen() + "Push \"sel\"\n" +
                       Arg("b") + "ToNumber\nSetMember\n";
    for (int i = 0; i < kDemoTreeRows; ++i)
        for (const std::string& field : {Row(i), "value" + std::to_string(i)})
            show += "Push \"" + field + "\"\nGetVariable\nPush \"_visible\", " + std::to_string(i) + "\n" +
                    Member("count") + "Less2\nSetMember\n";
    show += "Push \"cursor\"\nGetVariable\nPush \"_visible\"\n" + Member("count") + "Push 0\nGreater\nSetMember\n";
    f.push_back({"ShowRows", show + PlaceCursor(kDemoTreeRowTop, kDemoTreeRowStep) + "Push true\nReturn\n"});
    f.push_back({"SelectRow", Screen() + "Push \"sel\"\n" + Arg("a") + "ToNumber\nSetMember\n" +
                                  PlaceCursor(kDemoTreeRowTop, kDemoTreeRowStep) + "Push true\nReturn\n"});
    // Button help: Screen.help<button> holds each button's text path.
    // Button A's shadow follows its text.
    const std::string noShadowShow = labels.Next(), noShadowText = labels.Next();
    const std::string onA = Arg("a") + "Push \"A\"\nStringEquals\nNot\nIf ";
    const std::string shadow = "Push \"" + std::string(kHelpDropA) + "\"\nGetVariable\n";
    f.push_back({"ShowHelpButton", Screen() + "Push \"help\"\n" + Arg("a") + "StringAdd\nGetMember\nGetVariable\n" +
                                       "Push \"_visible\"\n" + Arg("b") + "Push \"true\"\nStringEquals\nSetMember\n" + onA +
                                       noShadowShow + "\n" + shadow + "Push \"_visible\"\n" + Arg("b") +
                                       "Push \"true\"\nStringEquals\nSetMember\n" + noShadowShow + ":\nPush true\nReturn\n"});
    f.push_back({"SetButtonText", Screen() + "Push \"help\"\n" + Arg("a") + "StringAdd\nGetMember\nGetVariable\n" +
                                      "Push \"text\"\n" + Arg("b") + "SetMember\n" + onA + noShadowText + "\n" + shadow +
                                      "Push \"text\"\n" + Arg("b") + "SetMember\n" + noShadowText + ":\nPush true\nReturn\n"});
    // The garage's root offers photo mode on the right trigger while its rows are highlighted.
    for (const bool show : {true, false})
        f.push_back({show ? "ShowPhotoMode" : "HidePhotoMode",
                     "Push \"" + std::string(kPhotoHelp) + "\"\nGetVariable\nPush \"_visible\", " + (show ? "true" : "false") +
                         "\nSetMember\nPush true\nReturn\n"});
    f.push_back({"UpdatePauseMenuDesc", "Push \"description\"\nGetVariable\nPush \"text\"\n" + Arg("a") +
                                            "SetMember\nPush true\nReturn\n"});
    f.push_back({"Move", MoveSelection(Arg("a") + "ToNumber\n", labels, PlaceCursor(kDemoTreeRowTop, kDemoTreeRowStep) + highlighted)});
    std::string pad = OnCode(40, Method("Move", {"Push 1\n"}), labels);
    pad += OnCode(38, Method("Move", {"Push -1\n"}), labels);
    // Accept and back say which way the next level the rows show goes.
    pad += OnCode(-1,
                  Screen() + "Push \"pendingText\", \"row\"\n" + Member("sel") + "StringAdd\nGetVariable\nPush \"text\"\nGetMember\nSetMember\n" +
                      Screen() + "Push \"pending\", 1\nSetMember\n" + Native("OptionSelected", {item, Member("sel")}),
                  labels);
    pad += OnCode(8, Screen() + "Push \"pending\", -1\nSetMember\n" + Native("PadBack", {}), labels);
    pad += PadButtons(labels, false);
    f.push_back({"OnPad", pad + "Push false\nReturn\n"});

    std::string entry = Screen() + "Push \"depth\", 0\nSetMember\n" + Screen() + "Push \"pending\", 0\nSetMember\n" + Screen() +
                        "Push \"levelMark\", \"\"\nSetMember\n";
    for (int i = 0; i < kDemoBreadCrumbs; ++i)
        entry += "Push \"" + Crumb(i) + "\"\nGetVariable\nPush \"_visible\", false\nSetMember\n";
    for (const char* b : kHelpButtons)
        entry += Screen() + "Push \"help" + b + "\", \"" + HelpPath(b) + "\"\nSetMember\n";
    entry += "Push \"cursor.mark\"\nGetVariable\nPush \"text\", \">\"\nSetMember\n";
    entry += "Push \"cursor\"\nGetVariable\nPush \"_visible\", false\nSetMember\n";
    for (int i = 0; i < kDemoTreeRows; ++i)
        entry += "Push \"" + Row(i) + "\"\nGetVariable\nPush \"_visible\", false\nSetMember\n";
    entry += "Push \"" + HelpPath("A") + "\"\nGetVariable\nPush \"text\", \"~COMMON_SELECT\"\nSetMember\n";
    entry += "Push \"" + HelpPath("B") + "\"\nGetVariable\nPush \"text\", \"~COMMON_BACK\"\nSetMember\n";
    entry += "Push \"" + std::string(kHelpDropA) + "\"\nGetVariable\nPush \"text\", \"~COMMON_SELECT\"\nSetMember\n";
    entry += "Push \"" + std::string(kHelpDropA) + "\"\nGetVariable\nPush \"textColor\", " + std::to_string(kHelpShadowColour) +
             "\nSetMember\n";
    for (const char* b : {"X", "Y"})
        entry += "Push \"" + HelpPath(b) + "\"\nGetVariable\nPush \"_visible\", false\nSetMember\n";
    entry += "Push \"" + std::string(kPhotoHelp) + "\"\nGetVariable\nPush \"text\", \"~FE_PAUSE_PHOTO\"\nSetMember\n";
    entry += "Push \"" + std::string(kPhotoHelp) + "\"\nGetVariable\nPush \"_visible\", false\nSetMember\n";
    return Movie(tree, title, FirstFrame(f, entry, labels), look);
}

MovieDescription DemoDialogMovieDescription()
{
    Clip tree;
    // The dialog's panel round its message and buttons, then the highlight: the texts stand over
    // them.
    AddShape(tree, "panel", kPanelShapeId, 90, 100);
    AddSprite(tree, "cursor", kDemoDialogButtonX - 20.0f, kDemoDialogButtonY);
    AddShape(tree, "cursor.bar", kButtonHighlightShapeId);
    AddText(tree, "title", 110, 120);
    AddText(tree, "Message", 110, 180);
    for (int i = 0; i < 3; ++i)
        AddText(tree, "Button" + std::to_string(i), kDemoDialogButtonX + kDemoDialogButtonStep * float(i), kDemoDialogButtonY);
    AddText(tree, "cursor.mark", 0, 0);
    AddSprite(tree, "padInput");

    Labels labels;
    std::vector<Function> f;
    // The dialog keeps which buttons it shows (Screen.visButton<n>, 1 or 0) as the front end sets
    // their visibility; the buttons shown count.
    const std::string shownMark = "Push \"vis\"\n" + Arg("a") + "StringAdd\n";
    const std::string hidden = labels.Next();
    f.push_back({"SetClipVisible", ClipOfArg("a") + "Push \"_visible\"\n" + Arg("b") +
                                       "Push \"true\"\nStringEquals\nSetMember\n" + Screen() + shownMark +
                                       "Push 0\nSetMember\n" + Arg("b") + "Push \"true\"\nStringEquals\nNot\nIf " +
                                       hidden + "\n" + Screen() + shownMark + "Push 1\nSetMember\n" + hidden +
                                       ":\nPush true\nReturn\n"});
    std::string count = Screen() + "Push \"count\", 0\n";
    for (int i = 0; i < 3; ++i)
        count += Member(("visButton" + std::to_string(i)).c_str()) + "Add2\n";
    count += "SetMember\n";
    const std::string place =
        "Push \"cursor\"\nGetVariable\nPush \"_x\", " + Number(kDemoDialogButtonX - 20.0f) + "\n" + Member("sel") +
        "Push " + Number(kDemoDialogButtonStep) + "\nMultiply\nAdd2\nSetMember\n";
    f.push_back({"Move", count + MoveSelection(Arg("a") + "ToNumber\n", labels, place)});
    std::string pad;
    for (int code : {39, 40})
        pad += OnCode(code, Method("Move", {"Push 1\n"}), labels);
    for (int code : {37, 38})
        pad += OnCode(code, Method("Move", {"Push -1\n"}), labels);
    pad += OnCode(-1, Native("DialogButton", {Member("sel")}), labels);
    pad += OnCode(8, Native("PadBack", {}), labels);
    pad += OnCode(27, Native("PadStart", {}), labels);
    f.push_back({"OnPad", pad + "Push false\nReturn\n"});
    std::string entry = "Push \"cursor.mark\"\nGetVariable\nPush \"text\", \">\"\nSetMember\n";
    for (int i = 0; i < 3; ++i)
        entry += Screen() + "Push \"visButton" + std::to_string(i) + "\", 0\nSetMember\n";
    return Movie(tree, "", FirstFrame(f, entry, labels), Look::kNone);
}

MovieDescription DemoResultsMovieDescription()
{
    Clip tree;
    AddText(tree, "title", 200, 40);
    AddText(tree, "banner", 200, 80);
    // The summary and the standings take turns ("ShowPanel" shows one of them), so both stand at
    // the same place on the stage.
    for (int p = 0; p < 2; ++p) {
        const std::string panel = "panel" + std::to_string(p);
        AddSprite(tree, panel, 120.0f, 120.0f);
        AddText(tree, panel + ".title", 0, 0);
        for (int i = 0; i < kDemoResultLines; ++i) {
            const float y = 40.0f + 24.0f * float(i);
            AddText(tree, panel + ".l" + std::to_string(i), 0, y);
            AddText(tree, panel + ".v" + std::to_string(i), 220, y);
            AddText(tree, panel + ".w" + std::to_string(i), 380, y);
        }
    }
    AddSprite(tree, "padInput");

    Labels labels;
    std::vector<Function> f;
    const std::string b = Arg("b"), c = Arg("c"), d = Arg("d");
    f.push_back({"PostTitle", "Push \"panel\"\n" + Arg("a") + "StringAdd\nPush \".title\"\nStringAdd\nGetVariable\n" +
                                  "Push \"text\"\n" + b + "SetMember\nPush true\nReturn\n"});
    f.push_back({"AddDataPair", AddResultLine(labels, b, c, "")});
    f.push_back({"AddDataPairAsNumber", AddResultLine(labels, b, c, "")});
    f.push_back({"AddDataPairAsAward", AddResultLine(labels, b, c, "")});
    // Cash and bounty: whole units, cash with its sign.
    f.push_back({"AddDataPairAsCash", AddResultLine(labels, b, "Push \"$\"\n" + c + "ToNumber\nToInteger\nStringAdd\n", "")});
    f.push_back({"AddDataPairAsBounty", AddResultLine(labels, b, c + "ToNumber\nToInteger\nToString\n", "")});
    f.push_back({"AddStanding", AddResultLine(labels, b, c, d)});
    f.push_back({"AddMessage", AddResultLine(labels, b, "", "")});
    f.push_back({"AddSubTitle", AddResultLine(labels, b, "", "")});
    f.push_back({"AddSpace", AddResultLine(labels, "", "", "")});
    f.push_back({"AddBustedBar", "Push \"banner\"\nGetVariable\nPush \"text\", \"~POSTRACE_YOURE_BUSTED\"\nSetMember\n"});
    f.push_back({"AddDominatedBar", "Push \"banner\"\nGetVariable\nPush \"text\", \"~WM_DOMINATION\"\nSetMember\n"});
    std::string show;
    for (int p = 0; p < 2; ++p)
        show += "Push \"panel" + std::to_string(p) + "\"\nGetVariable\nPush \"_visible\"\n" + Arg("a") + "Push \"" +
                std::to_string(p) + "\"\nStringEquals\nSetMember\n";
    f.push_back({"ShowPanel", show + "Push true\nReturn\n"});
    // What the screen shows without drawing it here, kept on "Screen" (the last call's first
    // argument): the result, the presentation, the flow state, the sound, the XP icon, the strikes,
    // the timer.
    for (const char* kept : {"SetWon", "SetPresentation", "SetFlowState", "SetAppearSFX", "SetXpIcon", "SetStrikes",
                             "SetTimer", "SubtractLines", "DisableAnimations", "SetSummary", "SetStandings",
                             "FinishingAdding"})
        f.push_back({kept, Screen() + "Push \"" + std::string(kept) + "Arg\"\n" + Arg("a") + "SetMember\n" + Screen() +
                               "Push \"last\", \"" + kept + "\"\nSetMember\nPush true\nReturn\n"});
    f.push_back({"OnPad", PadButtons(labels, true) + "Push false\nReturn\n"});
    std::string entry;
    for (int p = 0; p < 2; ++p)
        entry += Screen() + "Push \"n" + std::to_string(p) + "\", 0\nSetMember\n";
    // The summary first: the standings wait for "ShowPanel".
    entry += "Push \"panel1\"\nGetVariable\nPush \"_visible\", false\nSetMember\n";
    return Movie(tree, "", FirstFrame(f, entry, labels));
}

MovieDescription DemoQuickRaceMovieDescription()
{
    Clip tree;
    // The highlight first: the rows' texts stand over it.
    AddSprite(tree, "cursor", 210, kDemoTreeRowTop);
    AddShape(tree, "cursor.bar", kHighlightShapeId);
    AddText(tree, "title", 200, 40);
    AddText(tree, "eventName", 200, 80);
    for (int i = 0; i < kDemoTreeRows; ++i) {
        AddText(tree, Row(i), 240, kDemoTreeRowTop + kDemoTreeRowStep * float(i));
        AddText(tree, "value" + std::to_string(i), 560, kDemoTreeRowTop + kDemoTreeRowStep * float(i));
    }
    AddText(tree, "cursor.mark", 0, 0);
    AddSprite(tree, "padInput");

    Labels labels;
    const std::string cmd = Member("cmd");
    // The option on the row `row` (code leaving the row number) and members of it.
    auto option = [&](const std::string& row) { return Member("list") + row + "ToString\nGetMember\n"; };
    const std::string selRow = Member("sel");
    // The value text the option on row `row` shows: values[cur<row>].text.
    auto valueText = [&](const std::string& row) {
        return option(row) + "Push \"values\"\nGetMember\n" + Screen() + "Push \"cur\"\n" + row +
               "StringAdd\nGetMember\nToString\nGetMember\nPush \"text\"\nGetMember\n";
    };
    // A text without its leading "~" (the names the set-up's options go back under).
    auto bare = [&labels](const std::string& text) {
        const std::string plain = labels.Next(), done = labels.Next();
        return "Push \"t\"\n" + text + "DefineLocal\n" + Arg("t") + "Push 1, 1\nStringExtract\nPush \"~\"\nStringEquals\nNot\nIf " +
               plain + "\n" + Arg("t") + "Push 2, -1\nStringExtract\nJump " + done + "\n" + plain + ":\n" + Arg("t") + done +
               ":\n";
    };
    std::vector<Function> f;
    // What the set-up offers: the event's name and a row for each option with its value.
    std::string load = Screen() + "Push \"cmd\", \"" + std::string("CmdFEWMQuickRaceCustomizeScreen") +
                       "\"\nGetVariable\nSetMember\n";
    load += "Push \"eventName\"\nGetVariable\nPush \"text\", \"^\", 0\n" + cmd +
            "Push \"GetEventName\"\nCallMethod\nStringAdd\nSetMember\n";
    load += Screen() + "Push \"list\", 0\n" + cmd + "Push \"GetOptionList\"\nCallMethod\nSetMember\n";
    const std::string noList = labels.Next();
    load += Screen() + "Push \"count\", 0\nSetMember\n" + Member("list") + "TypeOf\nPush \"object\"\nStringEquals\nNot\nIf " +
            noList + "\n" + Screen() + "Push \"count\"\n" + Member("list") + "Push \"length\"\nGetMember\nToNumber\nSetMember\n" +
            noList + ":\n";
    for (int i = 0; i < kDemoTreeRows; ++i) {
        const std::string n = std::to_string(i), absent = labels.Next();
        load += "Push \"" + Row(i) + "\"\nGetVariable\nPush \"_visible\", " + n + "\n" + Member("count") + "Less2\nSetMember\n";
        load += "Push \"value" + n + "\"\nGetVariable\nPush \"_visible\", " + n + "\n" + Member("count") + "Less2\nSetMember\n";
        load += "Push " + n + "\n" + Member("count") + "Less2\nNot\nIf " + absent + "\n";
        load += "Push \"" + Row(i) + "\"\nGetVariable\nPush \"text\"\n" + option("Push " + n + "\n") +
                "Push \"optionName\"\nGetMember\nSetMember\n";
        load += Screen() + "Push \"cur" + n + "\"\n" + option("Push " + n + "\n") + "Push \"defaultVal\"\nGetMember\nToNumber\nSetMember\n";
        load += "Push \"value" + n + "\"\nGetVariable\nPush \"text\"\n" + valueText("Push " + n + "\n") + "SetMember\n";
        load += absent + ":\n";
    }
    load += Screen() + "Push \"sel\", 0\nSetMember\n" + PlaceCursor(kDemoTreeRowTop, kDemoTreeRowStep);
    f.push_back({"Load", load + "Push true\nReturn\n"});
    f.push_back({"Move", MoveSelection(Arg("a") + "ToNumber\n", labels,
                                       PlaceCursor(kDemoTreeRowTop, kDemoTreeRowStep) + option(selRow) +
                                           "Push \"index\"\nGetMember\nPush 1\n" + cmd +
                                           "Push \"OptionHighlighted\"\nCallMethodPop\n")});
    // Left and right step the highlighted option's value round its list, show it and hand it on.
    const std::string none = labels.Next();
    std::string change = Member("count") + "Push 0\nGreater\nNot\nIf " + none + "\n";
    change += "Push \"n\"\n" + option(selRow) + "Push \"values\"\nGetMember\nPush \"length\"\nGetMember\nToNumber\nDefineLocal\n";
    change += Screen() + "Push \"cur\"\n" + selRow + "StringAdd\n" + Screen() + "Push \"cur\"\n" + selRow +
              "StringAdd\nGetMember\n" + Arg("a") + "ToNumber\nAdd2\n" + Arg("n") + "Add2\n" + Arg("n") + "Modulo\nSetMember\n";
    change += "Push \"value\"\n" + selRow + "StringAdd\nGetVariable\nPush \"text\"\n" + valueText(selRow) + "SetMember\n";
    change += bare(valueText(selRow)) + bare(option(selRow) + "Push \"optionName\"\nGetMember\n") + "Push 2\n" + cmd +
              "Push \"UpdateQuickRaceOption\"\nCallMethodPop\n";
    change += none + ":\n";
    f.push_back({"Change", change + "Push true\nReturn\n"});
    std::string pad = OnCode(40, Method("Move", {"Push 1\n"}), labels);
    pad += OnCode(38, Method("Move", {"Push -1\n"}), labels);
    pad += OnCode(39, Method("Change", {"Push 1\n"}), labels);
    pad += OnCode(37, Method("Change", {"Push -1\n"}), labels);
    pad += OnCode(-1, Native("PadAccept", {}), labels);
    pad += OnCode(8, Native("PadBack", {}), labels);
    pad += OnCode(27, Native("PadStart", {}), labels);
    f.push_back({"OnPad", pad + "Push false\nReturn\n"});
    const std::string entry = "Push \"cursor.mark\"\nGetVariable\nPush \"text\", \">\"\nSetMember\n" + Method("Load", {});
    return Movie(tree, "~FE_QUICK_RACE", FirstFrame(f, entry, labels));
}

MovieDescription DemoCarSelectMovieDescription()
{
    Clip tree;
    // The highlight first: the rows' texts stand over it.
    AddSprite(tree, "cursor", 210, kDemoTreeRowTop);
    AddShape(tree, "cursor.bar", kHighlightShapeId);
    AddText(tree, "title", 200, 40);
    AddText(tree, "group", 200, 80);
    for (int i = 0; i < kDemoTreeRows; ++i)
        AddText(tree, Row(i), 240, kDemoTreeRowTop + kDemoTreeRowStep * float(i));
    AddText(tree, "cursor.mark", 0, 0);
    AddSprite(tree, "carInfo", kDemoCarInfoX, 140);
    AddText(tree, "carInfo.name", 0, 0);
    AddText(tree, "carInfo.tier", 0, 24);
    for (int i = 1; i <= 3; ++i)
        AddText(tree, "carInfo.bar" + std::to_string(i), 0, 24.0f + 24.0f * float(i));
    AddSprite(tree, "padInput");

    Labels labels;
    const std::string cmd = Member("cmd");
    auto set = [](const std::string& path, const std::string& value) {
        return "Push \"" + path + "\"\nGetVariable\nPush \"text\"\n" + value + "SetMember\n";
    };
    std::vector<Function> f;
    // The cars of the current group: a row each (their names), the highlight on the first.
    std::string load = Screen() + "Push \"list\", 0\n" + cmd + "Push \"GetCarList\"\nCallMethod\nSetMember\n";
    const std::string noList = labels.Next();
    load += Screen() + "Push \"count\", 0\nSetMember\n" + Member("list") + "TypeOf\nPush \"object\"\nStringEquals\nNot\nIf " +
            noList + "\n" + Screen() + "Push \"count\"\n" + Member("list") + "Push \"length\"\nGetMember\nToNumber\nSetMember\n" +
            noList + ":\n";
    for (int i = 0; i < kDemoTreeRows; ++i) {
        const std::string n = std::to_string(i), absent = labels.Next();
        load += "Push \"" + Row(i) + "\"\nGetVariable\nPush \"_visible\", " + n + "\n" + Member("count") + "Less2\nSetMember\n";
        load += "Push " + n + "\n" + Member("count") + "Less2\nNot\nIf " + absent + "\n";
        load += set(Row(i), Member("list") + "Push \"" + n + "\"\nGetMember\nPush \"carName\"\nGetMember\n");
        load += absent + ":\n";
    }
    load += "Push \"cursor\"\nGetVariable\nPush \"_visible\"\n" + Member("count") + "Push 0\nGreater\nSetMember\n";
    load += Screen() + "Push \"sel\", 0\nSetMember\n" + PlaceCursor(kDemoTreeRowTop, kDemoTreeRowStep);
    load += set("group", "Push \"^\", 0\n" + Screen() + "Push \"groupName\"\nCallMethod\nStringAdd\n");
    f.push_back({"Load", load + "Push true\nReturn\n"});
    // The group's name from the list of groups the natives give.
    f.push_back({"groupName", "Push 0\n" + cmd + "Push \"GetCarGroups\"\nCallMethod\n" + Member("group") +
                                  "ToString\nGetMember\nPush \"text\"\nGetMember\nReturn\n"});
    f.push_back({"Move", MoveSelection(Arg("a") + "ToNumber\n", labels,
                                       PlaceCursor(kDemoTreeRowTop, kDemoTreeRowStep) + Member("sel") + "Push 1\n" + cmd +
                                           "Push \"CarHighlighted\"\nCallMethodPop\n")});
    // Left and right go round the six groups.
    f.push_back({"ChangeGroup", Screen() + "Push \"group\"\n" + Member("group") + Arg("a") +
                                    "ToNumber\nAdd2\nPush 6\nAdd2\nPush 6\nModulo\nSetMember\n" + Member("group") +
                                    "Push 1\n" + cmd + "Push \"UpdateCarGroup\"\nCallMethodPop\n" + Method("Load", {}) +
                                    "Push true\nReturn\n"});
    f.push_back({"UpdateCarInfo", set("carInfo.name", Arg("a")) + set("carInfo.tier", Arg("c")) + "Push true\nReturn\n"});
    std::string bars;
    for (int i = 1; i <= 3; ++i) {
        const char* arg = i == 1 ? "a" : i == 2 ? "b" : "c";
        bars += set("carInfo.bar" + std::to_string(i), Arg(arg) + "ToNumber\nPush 100\nMultiply\nToInteger\nToString\n");
    }
    f.push_back({"UpdatePerformanceBars", bars + "Push true\nReturn\n"});
    f.push_back({"UpdateLogo", Screen() + "Push \"logo\"\n" + Arg("a") + "SetMember\nPush true\nReturn\n"});
    const std::string nothing = labels.Next();
    std::string pad = OnCode(40, Method("Move", {"Push 1\n"}), labels);
    pad += OnCode(38, Method("Move", {"Push -1\n"}), labels);
    pad += OnCode(39, Method("ChangeGroup", {"Push 1\n"}), labels);
    pad += OnCode(37, Method("ChangeGroup", {"Push -1\n"}), labels);
    // Accept chooses the highlighted car (none in an empty group).
    pad += OnCode(-1, Member("count") + "Push 0\nGreater\nNot\nIf " + nothing + "\n" + Member("sel") + "Push 1\n" + cmd +
                          "Push \"CarSelected\"\nCallMethodPop\n" + nothing + ":\n",
                  labels);
    pad += OnCode(8, Native("PadBack", {}), labels);
    pad += OnCode(27, Native("PadStart", {}), labels);
    f.push_back({"OnPad", pad + "Push false\nReturn\n"});
    const std::string entry = Screen() + "Push \"cmd\", \"CmdFECarSelectScreen\"\nGetVariable\nSetMember\n" + Screen() +
                              "Push \"group\", 0\nSetMember\n" +
                              "Push \"cursor.mark\"\nGetVariable\nPush \"text\", \">\"\nSetMember\n" + Method("Load", {});
    return Movie(tree, "~FE_CHOOSE_CAR", FirstFrame(f, entry, labels));
}

namespace {

// A list of cars the flows' natives fill: the toggles (`togglesNative`, each with its text and its
// `enumMember`) name the lists, left and right go round them and hand the toggle's value to
// `updateNative`; the current list ("GetCarList") shows a row per car (its name, and its price
// beside it), up and down move the highlight ("CarHighlighted"), accept chooses the car
// ("CarSelected"); back and start are the flows' pad buttons. "Setup" shows the list again.
MovieDescription CarListMovie(const char* title, const char* command, const char* togglesNative, const char* updateNative,
                              const char* enumMember)
{
    Clip tree;
    // The highlight first: the rows' texts stand over it.
    AddSprite(tree, "cursor", 210, kDemoTreeRowTop);
    AddShape(tree, "cursor.bar", kHighlightShapeId);
    AddText(tree, "title", 200, 40);
    AddText(tree, "group", 200, 80);
    for (int i = 0; i < kDemoTreeRows; ++i) {
        AddText(tree, Row(i), 240, kDemoTreeRowTop + kDemoTreeRowStep * float(i));
        AddText(tree, "value" + std::to_string(i), 560, kDemoTreeRowTop + kDemoTreeRowStep * float(i));
    }
    AddText(tree, "cursor.mark", 0, 0);
    AddSprite(tree, "padInput");

    Labels labels;
    const std::string cmd = Member("cmd");
    auto set = [](const std::string& path, const std::string& value) {
        return "Push \"" + path + "\"\nGetVariable\nPush \"text\"\n" + value + "SetMember\n";
    };
    std::vector<Function> f;
    std::string load = Screen() + "Push \"list\", 0\n" + cmd + "Push \"GetCarList\"\nCallMethod\nSetMember\n";
    const std::string noList = labels.Next();
    load += Screen() + "Push \"count\", 0\nSetMember\n" + Member("list") + "TypeOf\nPush \"object\"\nStringEquals\nNot\nIf " +
            noList + "\n" + Screen() + "Push \"count\"\n" + Member("list") + "Push \"length\"\nGetMember\nToNumber\nSetMember\n" +
            noList + ":\n";
    for (int i = 0; i < kDemoTreeRows; ++i) {
        const std::string n = std::to_string(i), absent = labels.Next();
        for (const std::string& field : {Row(i), "value" + n})
            load += "Push \"" + field + "\"\nGetVariable\nPush \"_visible\", " + n + "\n" + Member("count") + "Less2\nSetMember\n";
        load += "Push " + n + "\n" + Member("count") + "Less2\nNot\nIf " + absent + "\n";
        const std::string car = Member("list") + "Push \"" + n + "\"\nGetMember\n";
        load += set(Row(i), "Push \"^\"\n" + car + "Push \"carName\"\nGetMember\nStringAdd\n");
        load += set("value" + n, "Push \"^\"\n" + car + "Push \"carCost\"\nGetMember\nToString\nStringAdd\n");
        load += absent + ":\n";
    }
    load += "Push \"cursor\"\nGetVariable\nPush \"_visible\"\n" + Member("count") + "Push 0\nGreater\nSetMember\n";
    load += Screen() + "Push \"sel\", 0\nSetMember\n" + PlaceCursor(kDemoTreeRowTop, kDemoTreeRowStep);
    // The current toggle's text names the list.
    const std::string noToggle = labels.Next();
    load += Member("toggleCount") + "Push 0\nGreater\nNot\nIf " + noToggle + "\n";
    load += set("group", "Push \"^\"\n" + Member("toggles") + Member("group") + "ToString\nGetMember\nPush \"text\"\nGetMember\nStringAdd\n");
    load += noToggle + ":\n";
    f.push_back({"Load", load + "Push true\nReturn\n"});
    f.push_back({"Setup", Method("Load", {}) + "Push true\nReturn\n"});
    f.push_back({"Move", MoveSelection(Arg("a") + "ToNumber\n", labels,
                                       PlaceCursor(kDemoTreeRowTop, kDemoTreeRowStep) + Member("sel") + "Push 1\n" + cmd +
                                           "Push \"CarHighlighted\"\nCallMethodPop\n")});
    const std::string oneList = labels.Next();
    f.push_back({"ChangeList",
                 Member("toggleCount") + "Push 1\nGreater\nNot\nIf " + oneList + "\n" + Screen() + "Push \"group\"\n" +
                     Member("group") + Arg("a") + "ToNumber\nAdd2\n" + Member("toggleCount") + "Add2\n" + Member("toggleCount") +
                     "Modulo\nSetMember\n" + Member("toggles") + Member("group") + "ToString\nGetMember\nPush \"" + enumMember +
                     "\"\nGetMember\nPush 1\n" + cmd + "Push \"" + updateNative + "\"\nCallMethodPop\n" + Method("Load", {}) +
                     oneList + ":\nPush true\nReturn\n"});
    const std::string nothing = labels.Next();
    std::string pad = OnCode(40, Method("Move", {"Push 1\n"}), labels);
    pad += OnCode(38, Method("Move", {"Push -1\n"}), labels);
    pad += OnCode(39, Method("ChangeList", {"Push 1\n"}), labels);
    pad += OnCode(37, Method("ChangeList", {"Push -1\n"}), labels);
    pad += OnCode(-1, Member("count") + "Push 0\nGreater\nNot\nIf " + nothing + "\n" + Member("sel") + "Push 1\n" + cmd +
                          "Push \"CarSelected\"\nCallMethodPop\n" + nothing + ":\n",
                  labels);
    pad += OnCode(8, Native("PadBack", {}), labels);
    pad += OnCode(27, Native("PadStart", {}), labels);
    f.push_back({"OnPad", pad + "Push false\nReturn\n"});
    const std::string noToggles = labels.Next();
    std::string entry = Screen() + "Push \"cmd\", \"" + std::string(command) + "\"\nGetVariable\nSetMember\n" + Screen() +
                        "Push \"group\", 0\nSetMember\n" + Screen() + "Push \"toggleCount\", 0\nSetMember\n";
    entry += Screen() + "Push \"toggles\", 0\n" + cmd + "Push \"" + togglesNative + "\"\nCallMethod\nSetMember\n";
    entry += Member("toggles") + "TypeOf\nPush \"object\"\nStringEquals\nNot\nIf " + noToggles + "\n" + Screen() +
             "Push \"toggleCount\"\n" + Member("toggles") + "Push \"length\"\nGetMember\nToNumber\nSetMember\n" + noToggles +
             ":\n";
    entry += "Push \"cursor.mark\"\nGetVariable\nPush \"text\", \">\"\nSetMember\n" + Method("Load", {});
    return Movie(tree, title, FirstFrame(f, entry, labels));
}

} // namespace

MovieDescription DemoMyCarsMovieDescription()
{
    return CarListMovie("~FE_MY_CARS", "cmdFEMyCars", "GetCurrentToggle", "UpdateCarList", "listEnum");
}

MovieDescription DemoCarShopMovieDescription()
{
    return CarListMovie("~FE_CAR_DEALER", "cmdFECarLot", "GetRegions", "UpdateRegion", "regionEnum");
}

MovieDescription DemoCarPanelMovieDescription()
{
    Clip tree;
    AddText(tree, "title", 200, 40);
    const char* const carInfo[] = {"name", "tierClass", "tier"};
    // One column beside the car lists' rows, a line every 22 units.
    const float x = kDemoCarInfoX;
    AddSprite(tree, "carInfo", x, 100);
    for (int i = 0; i < 3; ++i)
        AddText(tree, std::string("carInfo.") + carInfo[i], 0, 22.0f * float(i));
    AddSprite(tree, "cashCost", x, 176);
    const char* const money[] = {"price", "cash", "balance"};
    for (int i = 0; i < 3; ++i) {
        AddText(tree, std::string("cashCost.") + money[i] + "Label", 0, 22.0f * float(i));
        AddText(tree, std::string("cashCost.") + money[i], 90, 22.0f * float(i));
    }
    AddText(tree, "status", x, 252);
    AddSprite(tree, "currentLevel", x, 274);
    AddText(tree, "currentLevel.label", 0, 0);
    AddSprite(tree, "performanceBars", x, 300);
    for (int i = 1; i <= 3; ++i) {
        AddText(tree, "performanceBars.bar" + std::to_string(i), 0, 22.0f * float(i - 1));
        AddText(tree, "performanceBars.change" + std::to_string(i), 120, 22.0f * float(i - 1));
    }
    AddSprite(tree, "heatMeter", x, 372);
    AddText(tree, "heatMeter.heat", 0, 0);
    AddText(tree, "heatMeter.delta", 120, 0);
    AddSprite(tree, "strikes", x, 394);
    AddText(tree, "strikes.count", 0, 0);
    AddSprite(tree, "cashBalance", x, 416);
    AddText(tree, "cashBalance.cash", 0, 0);
    AddText(tree, "lockIcon", x, kDemoLockMarkY);
    // At the top: where in the garage the panel stands and the showroom's loading mark; above the
    // car's name (shown with it) the buttons the panel's flow takes.
    AddText(tree, "where", x, kDemoCarPanelWhereY);
    AddText(tree, "loading", kDemoCarPanelLoadingX, kDemoCarPanelWhereY);
    AddSprite(tree, kDemoCarPanelHelp, 0, kDemoCarPanelHelpY);
    for (int i = 0; i < 3; ++i)
        AddText(tree, std::string(kDemoCarPanelHelp) + "." + kDemoCarPanelButtons[i], kDemoCarPanelHelpX[i], 0);
    AddSprite(tree, "padInput");

    Labels labels;
    std::vector<Function> f;
    auto set = [](const std::string& path, const std::string& value) {
        return "Push \"" + path + "\"\nGetVariable\nPush \"text\"\n" + value + "SetMember\n";
    };
    // What the panel's natives answer, asked every frame: the flows beside it come and go while it
    // stays up (the performance shop opens from the garage's menu), and the showroom loads the car
    // after the panel is in.
    const std::string cmd = std::string("Push \"") + kDemoCarPanelCommand + "\"\nGetVariable\n";
    auto ask = [&cmd](const char* native) { return "Push 0\n" + cmd + "Push \"" + native + "\"\nCallMethod\n"; };
    std::string poll;
    // The buttons: each one's help shows while "GetButtonInfo" says the button works.
    const std::string noInfo = labels.Next();
    poll += "Push \"info\"\n" + ask("GetButtonInfo") + "DefineLocal\n";
    for (int i = 0; i < 3; ++i)
        poll += "Push \"" + std::string(kDemoCarPanelHelp) + "." + kDemoCarPanelButtons[i] +
                "\"\nGetVariable\nPush \"_visible\", false\nSetMember\n";
    poll += Arg("info") + "TypeOf\nPush \"object\"\nStringEquals\nNot\nIf " + noInfo + "\n";
    for (int i = 0; i < 3; ++i) {
        const std::string button = kDemoCarPanelButtons[i];
        std::string member = button;
        for (char& c : member)
            c = char(std::toupper(static_cast<unsigned char>(c)));
        poll += "Push \"" + std::string(kDemoCarPanelHelp) + "." + button + "\"\nGetVariable\nPush \"_visible\"\n" +
                Arg("info") + "Push \"" + member +
                "\"\nGetMember\nPush \"true\"\nStringEquals\nSetMember\n";
    }
    poll += noInfo + ":\n";
    // The loading mark while the showroom rebuilds or loads its car.
    poll += "Push \"loading\"\nGetVariable\nPush \"_visible\"\n" + ask("IsCarLoading") + "Push true\nEquals2\nSetMember\n";
    // Where it stands: the impound's lot or cars first, then the dealer, the performance shop and
    // the parts shop; nothing beside none of them. The text is sent only when it changes.
    const std::string placed = labels.Next(), same = labels.Next();
    poll += "Push \"w\", \"\"\nDefineLocal\n";
    const std::pair<const char*, const char*> places[] = {{"EnteredFromImpound", "~CUST_WHERE_IMPOUND"},
                                                          {"InCarLot", "~FE_CAR_DEALER"},
                                                          {"InPerformance", "~CUST_WHERE_PERFORMANCE"},
                                                          {"InAftermarket", "~CUST_WHERE_PARTS"}};
    for (const auto& [native, text] : places) {
        const std::string no = labels.Next();
        poll += ask(native) + "Push true\nEquals2\nNot\nIf " + no + "\nPush \"w\", \"" + text + "\"\nSetVariable\nJump " + placed +
                "\n" + no + ":\n";
    }
    poll += placed + ":\n" + Arg("w") + Member("where") + "StringEquals\nIf " + same + "\n";
    poll += Screen() + "Push \"where\"\n" + Arg("w") + "SetMember\n" + set("where", Arg("w"));
    poll += "Push \"where\"\nGetVariable\nPush \"_visible\"\n" + Arg("w") + "Push \"\"\nStringEquals\nNot\nSetMember\n";
    poll += same + ":\n";
    f.push_back({"Poll", poll + "Push true\nReturn\n"});
    // A number of a bar or a change, in hundredths shown as whole numbers ("0.65" shows 65).
    auto hundredths = [](const char* arg) { return Arg(arg) + "ToNumber\nPush 100\nMultiply\nToInteger\nToString\n"; };
    // The lock mark shows while the status the flows send says locked, and goes with any other.
    auto lockFor = [](const char* status) {
        return "Push \"lockIcon\"\nGetVariable\nPush \"_visible\"\n" + Arg(status) + "Push \"" +
               std::string(kDemoLockedStatus) + "\"\nStringEquals\nSetMember\n";
    };
    f.push_back({"UpdateCarInfo", set("carInfo.name", Arg("a")) + set("carInfo.tierClass", Arg("b")) +
                                      set("carInfo.tier", Arg("c")) + set("cashCost.price", Arg("d")) +
                                      set("cashCost.cash", Arg("e")) + set("cashCost.balance", Arg("f")) + set("status", Arg("g")) +
                                      lockFor("g") + Screen() + "Push \"affordable\"\n" + Arg("h") +
                                      "SetMember\nPush true\nReturn\n"});
    f.push_back({"UpdateCostInfo", set("cashCost.price", Arg("a")) + set("cashCost.cash", Arg("b")) +
                                       set("cashCost.balance", Arg("c")) + set("status", Arg("d")) + lockFor("d") + Screen() +
                                       "Push \"affordable\"\n" + Arg("e") + "SetMember\nPush true\nReturn\n"});
    std::string bars;
    for (int i = 1; i <= 3; ++i) {
        const char* value = i == 1 ? "a" : i == 2 ? "c" : "e";
        const char* change = i == 1 ? "b" : i == 2 ? "d" : "f";
        bars += set("performanceBars.bar" + std::to_string(i), hundredths(value)) +
                set("performanceBars.change" + std::to_string(i), hundredths(change));
    }
    f.push_back({"UpdatePerformanceBars", bars + "Push true\nReturn\n"});
    // The heat and its change to one decimal ("2.5"): the whole part, a point, the tenths.
    // A change below 0 is its size after a minus sign.
    auto tenths = [&labels]() {
        const std::string positive = labels.Next();
        return "Push \"h\"\n" + Arg("a") + "ToNumber\nDefineLocal\nPush \"s\", \"\"\nDefineLocal\n" + Arg("h") +
               "Push 0\nLess2\nNot\nIf " + positive + "\nPush \"h\", 0\n" + Arg("h") +
               "Subtract\nSetVariable\nPush \"s\", \"-\"\nSetVariable\n" + positive + ":\n";
    };
    const std::string oneDecimal = Arg("s") + Arg("h") + "ToInteger\nToString\nStringAdd\nPush \".\"\nStringAdd\n" + Arg("h") +
                              "Push 10\nMultiply\nToInteger\nPush 10\nModulo\nToInteger\nToString\nStringAdd\n";
    f.push_back({"SetHeat", tenths() + set("heatMeter.heat", oneDecimal) + "Push true\nReturn\n"});
    f.push_back({"SetDelta", tenths() + set("heatMeter.delta", oneDecimal) + "Push true\nReturn\n"});
    f.push_back({"UpdateStrikes", set("strikes.count", Arg("a")) + "Push true\nReturn\n"});
    f.push_back({"SetCashBalance", set("cashBalance.cash", Arg("a")) + "Push true\nReturn\n"});
    const std::pair<const char*, const char*> shown[] = {
        {"PerformanceBars", "performanceBars"}, {"CarInfo", "carInfo"},   {"CashCost", "cashCost"},
        {"CurrentLevel", "currentLevel"},       {"CashBalance", "cashBalance"}, {"HeatMeter", "heatMeter"},
        {"Strikes", "strikes"}};
    for (const auto& [name, clip] : shown)
        for (const bool show : {true, false})
            f.push_back({std::string(show ? "Show" : "Hide") + name, "Push \"" + std::string(clip) +
                                                                        "\"\nGetVariable\nPush \"_visible\", " +
                                                                        (show ? "true" : "false") +
                                                                        "\nSetMember\nPush true\nReturn\n"});
    f.push_back({"HideLockIcon", "Push \"lockIcon\"\nGetVariable\nPush \"_visible\", false\nSetMember\nPush true\nReturn\n"});
    f.push_back({"OnPad", PadButtons(labels, true) + "Push false\nReturn\n"});
    std::string entry = set("cashCost.priceLabel", "Push \"~CUST_PRICE\"\n") + set("cashCost.cashLabel", "Push \"~CUST_CASH\"\n") +
                        set("cashCost.balanceLabel", "Push \"~CUST_BALANCE\"\n") +
                        set("currentLevel.label", "Push \"~CUST_CURRENT_LEVEL\"\n") + set("lockIcon", "Push \"~CUST_LOCKED\"\n");
    // The panel's parts wait hidden until the garage's flows show them, the lock mark until a
    // locked car or part is shown.
    for (const auto& [name, clip] : shown)
        entry += "Push \"" + std::string(clip) + "\"\nGetVariable\nPush \"_visible\", false\nSetMember\n";
    entry += "Push \"lockIcon\"\nGetVariable\nPush \"_visible\", false\nSetMember\n";
    for (int i = 0; i < 3; ++i) {
        const std::string button = kDemoCarPanelButtons[i];
        std::string key = button;
        for (char& c : key)
            c = char(std::toupper(static_cast<unsigned char>(c)));
        entry += set(std::string(kDemoCarPanelHelp) + "." + button, "Push \"~CUST_HELP_" + key + "\"\n");
    }
    entry += set("loading", "Push \"~FE_LOADING\"\n");
    // No place sent yet: the first poll sends the one it finds.
    entry += Screen() + "Push \"where\", \"-\"\nSetMember\n" + Method("Poll", {});
    const std::string end = labels.Next();
    entry += "Push \"onEnterFrame\"\nDefineFunction \"\", (), " + end + "\n" + Method("Poll", {}) + end + ":\nSetVariable\n";
    return Movie(tree, "~FE_GARAGE", FirstFrame(f, entry, labels), Look::kShowroom);
}

MovieDescription DemoTuningMovieDescription()
{
    Clip tree;
    AddText(tree, "title", 200, 40);
    AddSprite(tree, "carInfo", kDemoCarInfoX, 40);
    const char* const carInfo[] = {"name", "tier", "variant"};
    for (int i = 0; i < 3; ++i)
        AddText(tree, std::string("carInfo.") + carInfo[i], 0, 22.0f * float(i));
    for (int n = 1; n <= kDemoTuningSliders; ++n) {
        const std::string s = "slider" + std::to_string(n);
        AddSprite(tree, s, kDemoTuningLeft, kDemoTuningTop + kDemoTuningStep * float(n - 1));
        AddText(tree, s + ".sel", -30, 0);
        AddText(tree, s + ".name", 0, 0);
        AddText(tree, s + ".value", kDemoTuningValueX, 0);
        AddText(tree, s + ".left", 0, kDemoTuningLabelDrop);
        AddText(tree, s + ".right", kDemoTuningRightX, kDemoTuningLabelDrop);
        AddSprite(tree, s + ".cursor", kDemoTuningBarLeft, kDemoTuningLabelDrop);
        AddText(tree, s + ".cursor.mark", 0, 0);
    }
    AddSprite(tree, "padInput");

    Labels labels;
    std::vector<Function> f;
    // The clip "slider<code's value><part>" of a slider the code leaves the number of.
    auto slider = [](const std::string& number, const char* part) {
        return "Push \"slider\"\n" + number + "StringAdd\nPush \"" + std::string(part) + "\"\nStringAdd\nGetVariable\n";
    };
    // Screen.<name><number>
    auto keyed = [](const char* name, const std::string& number) {
        return Screen() + "Push \"" + std::string(name) + "\"\n" + number + "StringAdd\nGetMember\n";
    };
    const std::string cur = Member("cur");
    // The mark on the current slider only.
    std::string marks;
    for (int n = 1; n <= kDemoTuningSliders; ++n)
        marks += "Push \"slider" + std::to_string(n) + ".sel\"\nGetVariable\nPush \"_visible\"\n" + cur + "Push " +
                 std::to_string(n) + "\nEquals2\nSetMember\n";
    f.push_back({"Mark", marks + "Push true\nReturn\n"});
    f.push_back({"SelectSlider", Screen() + "Push \"cur\"\n" + Arg("a") + "ToNumber\nSetMember\n" + Method("Mark", {}) +
                                     "Push true\nReturn\n"});
    // The cursor of slider n stands at the bar's left end plus its position.
    auto placeCursor = [&](const std::string& number) {
        return slider(number, ".cursor") + "Push \"_x\", " + Number(kDemoTuningBarLeft) + "\n" + keyed("pos", number) +
               "Add2\nSetMember\n";
    };
    // SetCursor (position, slider): keeps the position, places the cursor and shows the slider; the
    // sliders the flow filled are the ones up to the highest number it sent.
    {
        const std::string lower = labels.Next();
        std::string body = Screen() + "Push \"pos\"\n" + Arg("b") + "StringAdd\n" + Arg("a") + "ToNumber\nSetMember\n";
        body += placeCursor(Arg("b")) + slider(Arg("b"), "") + "Push \"_visible\", true\nSetMember\n";
        body += Member("count") + Arg("b") + "ToNumber\nLess2\nNot\nIf " + lower + "\n" + Screen() + "Push \"count\"\n" + Arg("b") +
                "ToNumber\nSetMember\n" + lower + ":\n";
        f.push_back({"SetCursor", body + "Push true\nReturn\n"});
    }
    const std::pair<const char*, const char*> texts[] = {
        {"SetTitle", ".name"}, {"SetLeftLabel", ".left"}, {"SetRightLabel", ".right"}, {"SetValue", ".value"}};
    for (const auto& [name, part] : texts)
        f.push_back({name, slider(Arg("a"), part) + "Push \"text\"\n" + Arg("b") + "SetMember\nPush true\nReturn\n"});
    // The description the flow sends is kept, not shown (the flow's description dialog shows it).
    f.push_back({"SetDesc", Screen() + "Push \"desc\"\n" + Arg("a") + "StringAdd\n" + Arg("b") + "SetMember\nPush true\nReturn\n"});
    // A disabled slider is hidden and the highlight does not go to it.
    f.push_back({"DisableSlider", Screen() + "Push \"off\"\n" + Arg("a") + "StringAdd\nPush true\nSetMember\n" +
                                      slider(Arg("a"), "") + "Push \"_visible\", false\nSetMember\nPush true\nReturn\n"});
    // MoveUp and MoveDown: the next slider that way, while it is one the flow filled and enabled.
    for (const bool up : {true, false}) {
        const std::string stay = labels.Next();
        std::string body = "Push \"n\"\n" + cur + "Push " + (up ? "-1" : "1") + "\nAdd2\nDefineLocal\n";
        body += Arg("n") + "Push 1\nLess2\nIf " + stay + "\n" + Member("count") + Arg("n") + "Less2\nIf " + stay + "\n" +
                keyed("off", Arg("n")) + "If " + stay + "\n";
        body += Screen() + "Push \"cur\"\n" + Arg("n") + "SetMember\n" + Method("Mark", {});
        body += stay + ":\n";
        f.push_back({up ? "MoveUp" : "MoveDown", body + "Push true\nReturn\n"});
    }
    f.push_back({"GetCurrentSlider", cur + "ToString\nReturn\n"});
    f.push_back({"GetPosition", keyed("pos", Arg("a")) + "ToString\nReturn\n"});
    // Whether the current slider can go that way: it is filled and enabled and short of its end.
    auto can = [&](bool right) {
        const std::string no = labels.Next();
        std::string body = Member("count") + cur + "Less2\nIf " + no + "\n" + keyed("off", cur) + "If " + no + "\n";
        body += right ? keyed("pos", cur) + "Push " + std::string(kDemoTuningHigh) + "\nLess2\nNot\nIf " + no + "\n"
                      : "Push " + std::string(kDemoTuningLow) + "\n" + keyed("pos", cur) + "Less2\nNot\nIf " + no + "\n";
        return body + "Push \"true\"\nReturn\n" + no + ":\nPush \"false\"\nReturn\n";
    };
    f.push_back({"CanSlideRight", can(true)});
    f.push_back({"CanSlideLeft", can(false)});
    // SlideRight and SlideLeft (distance): the current slider's position moves by the distance, kept
    // within the ends; its cursor follows and its value shows what the program says the position
    // is worth ("GetRealPos").
    for (const bool right : {true, false}) {
        const std::string inside = labels.Next(), none = labels.Next();
        std::string body = Member("count") + cur + "Less2\nIf " + none + "\n" + keyed("off", cur) + "If " + none + "\n";
        body += "Push \"p\"\n" + keyed("pos", cur) + Arg("a") + "ToNumber\n" + (right ? "Add2\n" : "Subtract\n") + "DefineLocal\n";
        body += right ? Arg("p") + "Push " + std::string(kDemoTuningHigh) + "\nGreater\nNot\nIf " + inside + "\nPush \"p\", " +
                            kDemoTuningHigh + "\nSetVariable\n"
                      : Arg("p") + "Push " + std::string(kDemoTuningLow) + "\nLess2\nNot\nIf " + inside + "\nPush \"p\", " +
                            kDemoTuningLow + "\nSetVariable\n";
        body += inside + ":\n" + Screen() + "Push \"pos\"\n" + cur + "StringAdd\n" + Arg("p") + "SetMember\n" + placeCursor(cur);
        body += slider(cur, ".value") + "Push \"text\"\n" + Arg("p") +
                "Push 1, \"cmdFEPerformanceTuning\"\nGetVariable\nPush \"GetRealPos\"\nCallMethod\nPush \"val\"\nGetMember\nSetMember\n";
        body += none + ":\n";
        f.push_back({right ? "SlideRight" : "SlideLeft", body + "Push true\nReturn\n"});
    }
    f.push_back({"UpdateCarInfo", "Push \"carInfo.name\"\nGetVariable\nPush \"text\"\n" + Arg("a") +
                                      "SetMember\nPush \"carInfo.tier\"\nGetVariable\nPush \"text\"\n" + Arg("b") +
                                      "SetMember\nPush \"carInfo.variant\"\nGetVariable\nPush \"text\"\n" + Arg("c") +
                                      "SetMember\nPush true\nReturn\n"});
    // Up and down move the highlight in the movie; accept, back, start, left and right are the
    // flows' (the slide itself follows the analog input the flow reads).
    std::string pad = OnCode(38, Method("MoveUp", {}), labels) + OnCode(40, Method("MoveDown", {}), labels);
    f.push_back({"OnPad", pad + PadButtons(labels, true) + "Push false\nReturn\n"});
    std::string entry = Screen() + "Push \"cur\", 1\nSetMember\n";
    for (int n = 1; n <= kDemoTuningSliders; ++n)
        entry += "Push \"slider" + std::to_string(n) + ".cursor.mark\"\nGetVariable\nPush \"text\", \"|\"\nSetMember\n"
                 "Push \"slider" + std::to_string(n) + ".sel\"\nGetVariable\nPush \"text\", \">\"\nSetMember\n"
                 "Push \"slider" + std::to_string(n) + "\"\nGetVariable\nPush \"_visible\", false\nSetMember\n";
    entry += Method("Mark", {});
    // The sliders cover the garage's screens below them; the showroom's car shows through the
    // window below the sliders.
    return Movie(tree, "~CUST_TUNING", FirstFrame(f, entry, labels), Look::kShowroom, {}, kDemoTuningWindowY);
}

MovieDescription DemoPhotoModeMovieDescription()
{
    Clip tree;
    AddText(tree, "title", 200, 40);
    // The controls' help along the bottom: the camera's, the photo, the preset cycle and back.
    const std::pair<const char*, const char*> help[] = {{"help.rotate", "~PHOTO_ROTATE"},
                                                        {"help.zoom", "~PHOTO_ZOOM"},
                                                        {"help.take", "~PHOTO_TAKE"},
                                                        {"help.back", "~COMMON_BACK"}};
    AddSprite(tree, "help", kDemoHelpX, kDemoHelpY);
    for (size_t i = 0; i < std::size(help); ++i)
        AddText(tree, help[i].first, kDemoHelpStep * float(i), 0);
    AddSprite(tree, "cycleCamera", kDemoHelpX, kDemoHelpY - 24.0f);
    AddText(tree, "cycleCamera.label", 0, 0);
    AddSprite(tree, "padInput");

    Labels labels;
    std::vector<Function> f;
    // The garage's photo mode cannot cycle the camera presets: its callout goes.
    f.push_back({"HideCycleCameraCallout", "Push \"cycleCamera\"\nGetVariable\nPush \"_visible\", false\nSetMember\nPush true\nReturn\n"});
    // Back stops the camera's zoom before the flows hear it, so no zoom runs on while the screen goes.
    const std::string stop = "Push 0, \"cmdPhotoMode\"\nGetVariable\nPush \"ForceCameraStop\"\nCallMethodPop\n";
    f.push_back({"OnPad", OnCode(8, stop + Native("PadBack", {}), labels) + PadButtons(labels, true) + "Push false\nReturn\n"});
    std::string entry = "Push \"cycleCamera.label\"\nGetVariable\nPush \"text\", \"~PHOTO_CYCLE_CAMERA\"\nSetMember\n";
    for (const auto& [clip, text] : help)
        entry += "Push \"" + std::string(clip) + "\"\nGetVariable\nPush \"text\", \"" + text + "\"\nSetMember\n";
    return Movie(tree, "~FE_PAUSE_PHOTO", FirstFrame(f, entry, labels), Look::kNone);
}

// An opaque strip of the panel's darkest colour behind a screen's title.
static MovieShapeFill TitleStripFill()
{
    MovieShapeFill f;
    f.kind = 0;
    f.colour[0] = f.colour[1] = 0xFF080C14u;
    f.rect[0] = 0.0f, f.rect[1] = 0.0f, f.rect[2] = 140.0f, f.rect[3] = 34.0f;
    return f;
}

MovieDescription DemoPaintMovieDescription()
{
    Clip tree;
    // The title stands on a solid strip: the garage menu's longer title under this screen's
    // panel would show past it.
    AddShape(tree, "titleStrip", kFirstSpriteId + 3, 194, 34);
    AddText(tree, "title", 200, 40);
    AddText(tree, "group", 200, 80);
    AddSprite(tree, "carInfo", kDemoCarInfoX + 20.0f, 40);
    const char* const carInfo[] = {"name", "tier", "value"};
    for (int i = 0; i < 3; ++i)
        AddText(tree, std::string("carInfo.") + carInfo[i], 0, 22.0f * float(i));
    // The picker: the hue wheel (turned to its angle) under its pointer, which stays at the top,
    // and the square whose selector stands at (x, y) times its side.
    constexpr int32_t kWheelBitmapId = kFirstSpriteId, kWheelShapeId = kFirstSpriteId + 1, kPointerShapeId = kFirstSpriteId + 2;
    const std::vector<MovieCharacter> art = {DemoBitmapCharacter(kDemoHueWheelTexture),
                                             DemoShapeCharacter(DemoHueWheelFills(kWheelBitmapId), kWheelBitmapId),
                                             DemoShapeCharacter(DemoHueWheelPointerFills()), DemoShapeCharacter({TitleStripFill()})};
    AddSprite(tree, "picker", kDemoPaintPickerX, kDemoPaintPickerY);
    AddSprite(tree, "picker.wheel", kDemoPaintWheelX, kDemoPaintWheelY);
    AddShape(tree, "picker.wheel.ring", kWheelShapeId);
    AddShape(tree, "picker.pointer", kPointerShapeId, kDemoPaintWheelX, kDemoPaintWheelY);
    AddSprite(tree, "picker.square", 250, 20);
    AddSprite(tree, "picker.square.selector", 0, 0);
    AddText(tree, "picker.square.selector.mark", 0, 0);
    AddText(tree, "sampleCallout", 200, 420);
    AddSprite(tree, "heatMeter", kDemoCarInfoX + 20.0f, 330);
    AddText(tree, "heatMeter.heat", 0, 0);
    AddText(tree, "heatMeter.delta", 60, 0);
    AddText(tree, "purchase", kDemoCarInfoX + 20.0f, 360);
    AddSprite(tree, "padInput");

    Labels labels;
    std::vector<Function> f;
    auto set = [](const std::string& path, const std::string& value) {
        return "Push \"" + path + "\"\nGetVariable\nPush \"text\"\n" + value + "SetMember\n";
    };
    auto visible = [](const std::string& path, const std::string& value) {
        return "Push \"" + path + "\"\nGetVariable\nPush \"_visible\"\n" + value + "SetMember\n";
    };
    // Keeps Screen.<member> within [low, high].
    auto clamp = [&labels](const char* member, const char* low, const char* high) {
        const std::string notLow = labels.Next(), notHigh = labels.Next();
        return Member(member) + "Push " + low + "\nLess2\nNot\nIf " + notLow + "\n" + Screen() + "Push \"" + member + "\", " + low +
               "\nSetMember\n" + notLow + ":\n" + Member(member) + "Push " + high + "\nGreater\nNot\nIf " + notHigh + "\n" + Screen() +
               "Push \"" + member + "\", " + high + "\nSetMember\n" + notHigh + ":\n";
    };
    // The wheel stands at its angle, kept in [0, 360).
    auto showAngle = [&]() {
        const std::string wrapped = labels.Next();
        return Screen() + "Push \"angle\"\n" + Member("angle") + "Push 360\nModulo\nSetMember\n" + Member("angle") +
                                  "Push 0\nLess2\nNot\nIf " + wrapped + "\n" + Screen() + "Push \"angle\"\n" + Member("angle") +
                                  "Push 360\nAdd2\nSetMember\n" + wrapped + ":\nPush \"picker.wheel\"\nGetVariable\nPush \"_rotation\"\n" +
                                  Member("angle") + "SetMember\n";
    };
    auto showSelector = [&]() {
        return clamp("selX", "0", "1") + clamp("selY", "0", "1") +
                                     "Push \"picker.square.selector\"\nGetVariable\nPush \"_x\"\n" + Member("selX") + "Push " +
                                     Number(kDemoPaintSquare) + "\nMultiply\nSetMember\n" +
                                     "Push \"picker.square.selector\"\nGetVariable\nPush \"_y\"\n" + Member("selY") + "Push " +
                                     Number(kDemoPaintSquare) + "\nMultiply\nSetMember\n";
    };
    f.push_back({"SetRotation", Screen() + "Push \"angle\"\n" + Arg("a") + "ToNumber\nSetMember\n" + showAngle() + "Push true\nReturn\n"});
    f.push_back({"RotatePicker", Screen() + "Push \"angle\"\n" + Member("angle") + Arg("a") + "ToNumber\nAdd2\nSetMember\n" + showAngle() +
                                     "Push true\nReturn\n"});
    f.push_back({"SetSelector", Screen() + "Push \"selX\"\n" + Arg("a") + "ToNumber\nSetMember\n" + Screen() + "Push \"selY\"\n" + Arg("b") +
                                    "ToNumber\nSetMember\n" + showSelector() + "Push true\nReturn\n"});
    // The stick's move is in hundredths of the square's side.
    f.push_back({"MoveSelector", Screen() + "Push \"selX\"\n" + Member("selX") + Arg("a") + "ToNumber\nPush 100\nDivide\nAdd2\nSetMember\n" +
                                     Screen() + "Push \"selY\"\n" + Member("selY") + Arg("b") +
                                     "ToNumber\nPush 100\nDivide\nAdd2\nSetMember\n" + showSelector() + "Push true\nReturn\n"});
    f.push_back({"GetCurrentHue", Member("angle") + "ToString\nReturn\n"});
    f.push_back({"GetCurrentSaturation", Member("selX") + "ToString\nReturn\n"});
    f.push_back({"GetCurrentBrightness", Member("selY") + "ToString\nReturn\n"});
    f.push_back({"TogglePicker", visible("picker", "Push \"picker\"\nGetVariable\nPush \"_visible\"\nGetMember\nNot\n") + "Push true\nReturn\n"});
    f.push_back({"SetGroupText", set("group", Arg("a")) + "Push true\nReturn\n"});
    f.push_back({"ShowSampleCallout", visible("sampleCallout", "Push true\n") + "Push true\nReturn\n"});
    f.push_back({"HideSampleCallout", visible("sampleCallout", "Push false\n") + "Push true\nReturn\n"});
    f.push_back({"UpdateCarInfo", set("carInfo.name", Arg("a")) + set("carInfo.tier", Arg("b")) + set("carInfo.value", Arg("c")) +
                                      "Push true\nReturn\n"});
    // The heat and its change to one decimal ("2.5"): the whole part, a point, the tenths; a change
    // below 0 is its size after a minus sign.
    auto tenth = [&labels](const char*) {
        const std::string positive = labels.Next();
        return "Push \"h\"\n" + Arg("a") + "ToNumber\nDefineLocal\nPush \"s\", \"\"\nDefineLocal\n" + Arg("h") +
               "Push 0\nLess2\nNot\nIf " + positive + "\nPush \"h\", 0\n" + Arg("h") +
               "Subtract\nSetVariable\nPush \"s\", \"-\"\nSetVariable\n" + positive + ":\n" + Arg("s") + Arg("h") +
               "ToInteger\nToString\nStringAdd\nPush \".\"\nStringAdd\n" + Arg("h") +
               "Push 10\nMultiply\nToInteger\nPush 10\nModulo\nToInteger\nToString\nStringAdd\n";
    };
    f.push_back({"SetHeat", set("heatMeter.heat", tenth("a")) + visible("heatMeter", "Push true\n") + "Push true\nReturn\n"});
    f.push_back({"SetHeatDelta", set("heatMeter.delta", tenth("a")) + "Push true\nReturn\n"});
    f.push_back({"ShowPurchaseOption", visible("purchase", "Push true\n") + "Push true\nReturn\n"});
    f.push_back({"OnPad", PadButtons(labels, true) + "Push false\nReturn\n"});
    std::string entry = Screen() + "Push \"angle\", 0\nSetMember\n" + Screen() + "Push \"selX\", 0\nSetMember\n" + Screen() +
                        "Push \"selY\", 0\nSetMember\n";
    entry += set("picker.square.selector.mark", "Push \"+\"\n") +
             set("sampleCallout", "Push \"~CUST_PAINT_SAMPLE\"\n") + set("purchase", "Push \"~COMMON_PURCHASE\"\n");
    // The picker comes with the flow's first toggle; the callout, the heat and the purchase wait
    // for the flow too.
    for (const char* clip : {"picker", "sampleCallout", "heatMeter", "purchase"})
        entry += visible(clip, "Push false\n");
    return Movie(tree, "~CUST_PAINT", FirstFrame(f, entry, labels), Look::kPanel, art);
}

MovieDescription DemoVinylSelectMovieDescription()
{
    Clip tree;
    // The highlight first: the vinyls' names stand over it.
    AddSprite(tree, "cursor", 210, kDemoTreeRowTop);
    AddShape(tree, "cursor.bar", kHighlightShapeId);
    AddText(tree, "title", 200, 40);
    AddText(tree, "group", 200, 80);
    for (int i = 0; i < kDemoVinylRows; ++i)
        AddText(tree, Row(i), 240, kDemoTreeRowTop + kDemoTreeRowStep * float(i));
    AddText(tree, "cursor.mark", 0, 0);
    // The highlighted vinyl's price, the cash and what is left after it, and the heat it brings.
    AddSprite(tree, "cashInfo", kDemoCarInfoX, kDemoTreeRowTop);
    const char* const money[] = {"price", "cash", "after"};
    for (int i = 0; i < 3; ++i) {
        AddText(tree, std::string("cashInfo.") + money[i] + "Label", 0, 22.0f * float(i));
        AddText(tree, std::string("cashInfo.") + money[i], 90, 22.0f * float(i));
    }
    AddText(tree, "cashInfo.heatLabel", 0, 80);
    AddText(tree, "cashInfo.heat", 90, 80);
    AddText(tree, "cashInfo.delta", 150, 80);
    AddSprite(tree, "padInput");

    Labels labels;
    const std::string cmd = Member("cmd");
    auto set = [](const std::string& path, const std::string& value) {
        return "Push \"" + path + "\"\nGetVariable\nPush \"text\"\n" + value + "SetMember\n";
    };
    auto list = [&](const char* member, const char* native) { return ListMember(labels, cmd, member, native); };
    auto selected = [&](const char* member, const char* into) { return SelectedIndex(labels, member, into); };
    auto tenths = [](const std::string& value) { return Tenths(value); };
    std::vector<Function> f;
    // The highlighted vinyl: the flow hears it, the car shows it, its price and heat are shown.
    std::string show = Member("sel") + "Push 1\n" + cmd + "Push \"HighlightVinyl\"\nCallMethodPop\nPush 0\n" + cmd +
                       "Push \"PreviewVinyl\"\nCallMethodPop\n";
    show += Screen() + "Push \"cash\", 0\n" + cmd + "Push \"GetCashInfo\"\nCallMethod\nSetMember\n";
    const std::string noCash = labels.Next();
    show += Member("cash") + "TypeOf\nPush \"object\"\nStringEquals\nNot\nIf " + noCash + "\n";
    for (const char* m : money)
        show += set(std::string("cashInfo.") + m, Member("cash") + "Push \"" + m + "\"\nGetMember\n");
    show += noCash + ":\n";
    show += Screen() + "Push \"heat\", 0\n" + cmd + "Push \"GetHeat\"\nCallMethod\nSetMember\n";
    const std::string noHeat = labels.Next();
    show += Member("heat") + "TypeOf\nPush \"object\"\nStringEquals\nNot\nIf " + noHeat + "\n";
    show += set("cashInfo.heat", "Push \"^\"\n" + tenths(Member("heat") + "Push \"heat\"\nGetMember\n") + "StringAdd\n");
    show += set("cashInfo.delta", "Push \"^\"\n" + tenths(Member("heat") + "Push \"delta\"\nGetMember\n") + "StringAdd\n");
    show += noHeat + ":\n";
    const std::string noVinyl = labels.Next();
    f.push_back({"ShowVinyl", Member("count") + "Push 0\nGreater\nNot\nIf " + noVinyl + "\n" + show + noVinyl + ":\n" +
                                  "Push \"cashInfo\"\nGetVariable\nPush \"_visible\"\n" + Member("count") +
                                  "Push 0\nGreater\nSetMember\nPush true\nReturn\n"});
    // The current group: the flow is told, its vinyls are a row each (the first rows of a longer
    // list), the highlight on the one the natives mark.
    std::string load = Member("groups") + Member("group") + "ToString\nGetMember\nPush \"id\"\nGetMember\nPush 1\n" + cmd +
                       "Push \"SelectGroup\"\nCallMethodPop\n";
    load += set("group", Member("groups") + Member("group") + "ToString\nGetMember\nPush \"text\"\nGetMember\n");
    load += list("vinyls", "GetVinyls");
    load += Screen() + "Push \"count\"\n" + Member("vinylsCount") + "SetMember\n";
    const std::string fits = labels.Next();
    load += Member("count") + "Push " + std::to_string(kDemoVinylRows) + "\nGreater\nNot\nIf " + fits + "\n" + Screen() +
            "Push \"count\", " + std::to_string(kDemoVinylRows) + "\nSetMember\n" + fits + ":\n";
    for (int i = 0; i < kDemoVinylRows; ++i) {
        const std::string n = std::to_string(i), absent = labels.Next();
        load += "Push \"" + Row(i) + "\"\nGetVariable\nPush \"_visible\", " + n + "\n" + Member("count") + "Less2\nSetMember\n";
        load += "Push " + n + "\n" + Member("count") + "Less2\nNot\nIf " + absent + "\n";
        load += set(Row(i), Member("vinyls") + "Push \"" + n + "\"\nGetMember\nPush \"text\"\nGetMember\n");
        load += absent + ":\n";
    }
    load += "Push 0, 1\n" + cmd + "Push \"LoadThumbs\"\nCallMethodPop\n";
    load += selected("vinyls", "sel");
    const std::string inside = labels.Next();
    load += Member("sel") + Member("count") + "Less2\nIf " + inside + "\n" + Screen() + "Push \"sel\", 0\nSetMember\n" + inside + ":\n";
    load += "Push \"cursor\"\nGetVariable\nPush \"_visible\"\n" + Member("count") + "Push 0\nGreater\nSetMember\n";
    load += PlaceCursor(kDemoTreeRowTop, kDemoTreeRowStep) + Method("ShowVinyl", {});
    const std::string noGroups = labels.Next();
    f.push_back({"Load", Member("groupsCount") + "Push 0\nGreater\nNot\nIf " + noGroups + "\n" + load + noGroups + ":\nPush true\nReturn\n"});
    f.push_back({"Move", MoveSelection(Arg("a") + "ToNumber\n", labels,
                                       PlaceCursor(kDemoTreeRowTop, kDemoTreeRowStep) + Method("ShowVinyl", {}))});
    // Left and right go round the groups.
    const std::string oneGroup = labels.Next();
    f.push_back({"ChangeGroup", Member("groupsCount") + "Push 1\nGreater\nNot\nIf " + oneGroup + "\n" + Screen() +
                                    "Push \"group\"\n" + Member("group") + Arg("a") + "ToNumber\nAdd2\n" + Member("groupsCount") +
                                    "Add2\n" + Member("groupsCount") + "Modulo\nSetMember\n" + Method("Load", {}) + oneGroup +
                                    ":\nPush true\nReturn\n"});
    // The flow's held left and right.
    std::string held = OnCode(37, Method("ChangeGroup", {"Push -1\n"}), labels);
    held += OnCode(39, Method("ChangeGroup", {"Push 1\n"}), labels);
    f.push_back({"HandleInput", held + "Push false\nReturn\n"});
    const std::string nothing = labels.Next();
    std::string pad = OnCode(40, Method("Move", {"Push 1\n"}), labels);
    pad += OnCode(38, Method("Move", {"Push -1\n"}), labels);
    pad += OnCode(39, Method("ChangeGroup", {"Push 1\n"}), labels);
    pad += OnCode(37, Method("ChangeGroup", {"Push -1\n"}), labels);
    // Accept chooses the highlighted vinyl (none in an empty catalogue), back leaves.
    pad += OnCode(-1, Member("count") + "Push 0\nGreater\nNot\nIf " + nothing + "\nPush 0\n" + cmd +
                          "Push \"SelectVinyl\"\nCallMethodPop\n" + nothing + ":\n",
                  labels);
    pad += OnCode(8, "Push 0\n" + cmd + "Push \"Back\"\nCallMethodPop\n", labels);
    pad += OnCode(27, Native("PadStart", {}), labels);
    f.push_back({"OnPad", pad + "Push false\nReturn\n"});
    std::string entry = Screen() + "Push \"cmd\", \"CmdVinylSelectScreen\"\nGetVariable\nSetMember\n" + Screen() +
                        "Push \"count\", 0\nSetMember\n";
    entry += set("cursor.mark", "Push \">\"\n") + set("cashInfo.priceLabel", "Push \"~CUST_PRICE\"\n") +
             set("cashInfo.cashLabel", "Push \"~CUST_CASH\"\n") + set("cashInfo.afterLabel", "Push \"~CUST_BALANCE\"\n") +
             set("cashInfo.heatLabel", "Push \"~CUST_HEAT\"\n");
    entry += "Push \"cashInfo\"\nGetVariable\nPush \"_visible\", false\nSetMember\n";
    entry += list("groups", "GetGroups") + selected("groups", "group") + Method("Load", {});
    return Movie(tree, "~CUST_VINYLS", FirstFrame(f, entry, labels), Look::kPanel);
}

namespace {

// The sculpt screen's rows: its region on the first, then at most kDemoSculptZoneRows sliders.
constexpr float kSculptTop = 110.0f, kSculptStep = 22.0f, kSculptInfoTop = 250.0f;

} // namespace

MovieDescription DemoSculptMovieDescription()
{
    Clip tree;
    AddSprite(tree, "cursor", 210, kSculptTop);
    AddShape(tree, "cursor.bar", kHighlightShapeId);
    AddText(tree, "title", 200, 40);
    for (int i = 0; i <= kDemoSculptZoneRows; ++i) {
        AddText(tree, Row(i), 240, kSculptTop + kSculptStep * float(i));
        AddText(tree, Row(i) + "v", kDemoCarInfoX, kSculptTop + kSculptStep * float(i));
    }
    AddText(tree, "cursor.mark", 0, 0);
    // The part's price, the cash and what is left after it, and the heat now and after it.
    AddSprite(tree, "cashInfo", 240, kSculptInfoTop);
    const char* const fields[][2] = {{"price", "~CUST_PRICE"}, {"cash", "~CUST_CASH"}, {"after", "~CUST_BALANCE"},
                                     {"heat", "~CUST_HEAT"}};
    for (int i = 0; i < 4; ++i) {
        const float x = i < 2 ? 0.0f : 190.0f, y = 22.0f * float(i % 2);
        AddText(tree, std::string("cashInfo.") + fields[i][0] + "Label", x, y);
        AddText(tree, std::string("cashInfo.") + fields[i][0], x + 90.0f, y);
    }
    AddText(tree, "cashInfo.delta", 190.0f + 150.0f, 22.0f);
    AddSprite(tree, "padInput");

    Labels labels;
    const std::string cmd = Member("cmd");
    auto set = [](const std::string& path, const std::string& value) {
        return "Push \"" + path + "\"\nGetVariable\nPush \"text\"\n" + value + "SetMember\n";
    };
    auto visible = [](const std::string& path, const std::string& value) {
        return "Push \"" + path + "\"\nGetVariable\nPush \"_visible\"\n" + value + "SetMember\n";
    };
    const std::string rows = std::to_string(kDemoSculptZoneRows);
    // zones[sel - 1]
    const std::string zone = Member("zones") + Member("sel") + "Decrement\nToString\nGetMember\n";
    std::vector<Function> f;
    // The region on the first row ("1/3" beside it), its sliders on the next, each with its value
    // in percent; the highlight where the selection is.
    std::string show = set(Row(0), Member("regions") + Member("region") + "ToString\nGetMember\nPush \"text\"\nGetMember\n");
    show += set(Row(0) + "v", "Push \"^\"\n" + Member("region") + "Increment\nToString\nStringAdd\nPush \"/\"\nStringAdd\n" +
                                  Member("regionsCount") + "ToString\nStringAdd\n");
    for (int i = 0; i < kDemoSculptZoneRows; ++i) {
        const std::string n = std::to_string(i), r = Row(i + 1), absent = labels.Next();
        const std::string shown = "Push " + n + "\n" + Member("zoneRows") + "Less2\n";
        show += visible(r, shown) + visible(r + "v", shown);
        show += shown + "Not\nIf " + absent + "\n";
        show += set(r, Member("zones") + "Push \"" + n + "\"\nGetMember\nPush \"text\"\nGetMember\n");
        show += set(r + "v", "Push \"^\"\n" + Member("zones") + "Push \"" + n +
                                 "\"\nGetMember\nPush \"value\"\nGetMember\nToNumber\nPush 100\nMultiply\nPush 0.5\nAdd2\n"
                                 "ToInteger\nToString\nStringAdd\nPush \"%\"\nStringAdd\n");
        show += absent + ":\n";
    }
    show += PlaceCursor(kSculptTop, kSculptStep);
    f.push_back({"ShowRows", show + "Push true\nReturn\n"});
    // The highlighted slider (none while the region's row is highlighted) is the screen's.
    const std::string onRegion = labels.Next();
    f.push_back({"PickZone", Member("sel") + "Push 0\nGreater\nNot\nIf " + onRegion + "\n" + Member("sel") +
                                 "Decrement\nPush 1\n" + cmd + "Push \"SelectZone\"\nCallMethodPop\n" + onRegion +
                                 ":\nPush true\nReturn\n"});
    // The current region: the screen is told, its sliders listed.
    std::string load = Member("region") + "Push 1\n" + cmd + "Push \"SelectRegion\"\nCallMethodPop\n";
    load += ListMember(labels, cmd, "zones", "GetZones");
    load += Screen() + "Push \"zoneRows\"\n" + Member("zonesCount") + "SetMember\n";
    const std::string fits = labels.Next(), inside = labels.Next();
    load += Member("zoneRows") + "Push " + rows + "\nGreater\nNot\nIf " + fits + "\n" + Screen() + "Push \"zoneRows\", " + rows +
            "\nSetMember\n" + fits + ":\n";
    load += Screen() + "Push \"count\"\n" + Member("zoneRows") + "Increment\nSetMember\n";
    load += Member("sel") + Member("count") + "Less2\nIf " + inside + "\n" + Screen() + "Push \"sel\", 0\nSetMember\n" + inside + ":\n";
    load += Method("ShowRows", {}) + Method("PickZone", {});
    f.push_back({"LoadRegion", load + "Push true\nReturn\n"});
    f.push_back({"Move", MoveSelection(Arg("a") + "ToNumber\n", labels,
                                       PlaceCursor(kSculptTop, kSculptStep) + Method("PickZone", {})) +
                             "Push true\nReturn\n"});
    // Left and right: on the region's row they go round the regions; on a slider's they move its
    // value a tenth (within 0 and 1), shown on the car at once.
    const std::string onSlider = labels.Next(), oneRegion = labels.Next(), low = labels.Next(), high = labels.Next();
    std::string step = Member("sel") + "Push 0\nGreater\nIf " + onSlider + "\n";
    step += Member("regionsCount") + "Push 1\nGreater\nNot\nIf " + oneRegion + "\n" + Screen() + "Push \"region\"\n" +
            Member("region") + Arg("a") + "ToNumber\nAdd2\n" + Member("regionsCount") + "Add2\n" + Member("regionsCount") +
            "Modulo\nSetMember\n" + Method("LoadRegion", {}) + oneRegion + ":\nPush true\nReturn\n";
    step += onSlider + ":\nPush \"v\"\n" + zone + "Push \"value\"\nGetMember\nToNumber\n" + Arg("a") +
            "ToNumber\nPush 0.1\nMultiply\nAdd2\nDefineLocal\n";
    step += Arg("v") + "Push 0\nLess2\nNot\nIf " + low + "\nPush \"v\", 0\nSetVariable\n" + low + ":\n";
    step += Arg("v") + "Push 1\nGreater\nNot\nIf " + high + "\nPush \"v\", 1\nSetVariable\n" + high + ":\n";
    step += Arg("v") + "Push 1\n" + cmd + "Push \"SetZoneValue\"\nCallMethodPop\n";
    step += zone + "Push \"value\"\n" + Arg("v") + "SetMember\n";
    step += Method("ShowRows", {}) + Method("ShowCash", {}) + "Push true\nReturn\n";
    f.push_back({"Step", step});
    // What the part costs, the cash before and after it, and the heat it brings.
    std::string cash = Screen() + "Push \"part\", 0\n" + cmd + "Push \"GetPartInfo\"\nCallMethod\nSetMember\n";
    const std::string noPart = labels.Next(), noHeat = labels.Next();
    cash += Member("part") + "TypeOf\nPush \"object\"\nStringEquals\nNot\nIf " + noPart + "\n";
    cash += Screen() + "Push \"money\"\n" + Member("part") + "Push \"price\"\nGetMember\nPush 1\n" + cmd +
            "Push \"GetCashInfo\"\nCallMethod\nSetMember\n";
    for (int i = 0; i < 3; ++i)
        cash += set(std::string("cashInfo.") + fields[i][0], Member("money") + "Push \"" + fields[i][0] + "\"\nGetMember\n");
    cash += noPart + ":\n";
    cash += Screen() + "Push \"heat\", 0\n" + cmd + "Push \"GetHeat\"\nCallMethod\nSetMember\n";
    cash += Member("heat") + "TypeOf\nPush \"object\"\nStringEquals\nNot\nIf " + noHeat + "\n";
    cash += set("cashInfo.heat", "Push \"^\"\n" + Tenths(Member("heat") + "Push \"heat\"\nGetMember\n") + "StringAdd\n");
    cash += set("cashInfo.delta", "Push \"^\"\n" + Tenths(Member("heat") + "Push \"delta\"\nGetMember\n") + "StringAdd\n");
    cash += noHeat + ":\n";
    f.push_back({"ShowCash", cash + "Push true\nReturn\n"});
    std::string pad = OnCode(40, Method("Move", {"Push 1\n"}), labels);
    pad += OnCode(38, Method("Move", {"Push -1\n"}), labels);
    pad += OnCode(39, Method("Step", {"Push 1\n"}), labels);
    pad += OnCode(37, Method("Step", {"Push -1\n"}), labels);
    // Accept buys (or stores) the sculpted part, back asks before dropping a change.
    pad += OnCode(-1, "Push 0\n" + cmd + "Push \"Accept\"\nCallMethodPop\n", labels);
    pad += OnCode(8, "Push 0\n" + cmd + "Push \"Back\"\nCallMethodPop\n", labels);
    pad += OnCode(27, Native("PadStart", {}), labels);
    f.push_back({"OnPad", pad + "Push false\nReturn\n"});
    std::string entry = Screen() + "Push \"cmd\", \"" + std::string(kDemoSculptCommand) + "\"\nGetVariable\nSetMember\n";
    entry += Screen() + "Push \"zoneRows\", 0\nSetMember\n";
    entry += set("cursor.mark", "Push \">\"\n");
    for (const auto& field : fields)
        entry += set(std::string("cashInfo.") + field[0] + "Label", "Push \"" + std::string(field[1]) + "\"\n");
    // The regions, the one the natives mark first (the rear one of a rear part).
    entry += ListMember(labels, cmd, "regions", "GetRegions") + SelectedIndex(labels, "regions", "region");
    const std::string noRegions = labels.Next();
    entry += Member("regionsCount") + "Push 0\nGreater\nNot\nIf " + noRegions + "\n" + Method("LoadRegion", {}) + noRegions + ":\n";
    entry += Method("ShowCash", {});
    return Movie(tree, "~CUST_SCULPT", FirstFrame(f, entry, labels), Look::kPanel);
}

MovieDescription DemoVinylTransformMovieDescription()
{
    Clip tree;
    AddText(tree, "title", 200, 40);
    AddText(tree, "mode", 200, 80);
    AddText(tree, "mirror", 200, 110);
    AddSprite(tree, "padInput");
    Labels labels;
    const std::string cmd = Member("cmd");
    auto set = [](const std::string& path, const std::string& value) {
        return "Push \"" + path + "\"\nGetVariable\nPush \"text\"\n" + value + "SetMember\n";
    };
    std::vector<Function> f;
    // One step of the layer in a direction ("up", "down", "left", "right"): the screen moves,
    // scales, turns or skews it by its mode and the showroom camera's view, on the car at once.
    f.push_back({"Step", Arg("a") + "Push 1\n" + cmd + "Push \"StepTransform\"\nCallMethodPop\nPush true\nReturn\n"});
    // Each UI frame the screen hands on the stick's direction: x and y each -1, 0 or 1 (y up).
    std::string update;
    const std::pair<const char*, const char*> axes[] = {{"a", "right"}, {"b", "up"}};
    const std::pair<const char*, const char*> against[] = {{"a", "left"}, {"b", "down"}};
    for (int i = 0; i < 2; ++i) {
        const std::string no = labels.Next(), noBack = labels.Next();
        update += Arg(axes[i].first) + "ToNumber\nPush 0\nGreater\nNot\nIf " + no + "\n" +
                  Method("Step", {"Push \"" + std::string(axes[i].second) + "\"\n"}) + no + ":\n";
        update += Arg(against[i].first) + "ToNumber\nPush 0\nLess2\nNot\nIf " + noBack + "\n" +
                  Method("Step", {"Push \"" + std::string(against[i].second) + "\"\n"}) + noBack + ":\n";
    }
    f.push_back({"Update", update + "Push true\nReturn\n"});
    // Accept keeps the edit, back asks to drop it (the stick, not the buttons, steps the layer).
    std::string pad = OnCode(-1, "Push 0\n" + cmd + "Push \"Accept\"\nCallMethodPop\n", labels);
    pad += OnCode(8, "Push 0\n" + cmd + "Push \"Back\"\nCallMethodPop\n", labels);
    pad += OnCode(27, Native("PadStart", {}), labels);
    f.push_back({"OnPad", pad + "Push false\nReturn\n"});
    // The mode the flow opened the screen in, as its natives give it, is the screen's; its name
    // shows under the title, and "Mirror" while the layer is mirrored.
    std::string entry = Screen() + "Push \"cmd\", \"" + std::string(kDemoVinylTransformCommand) + "\"\nGetVariable\nSetMember\n";
    entry += Screen() + "Push \"mode\", \"move\"\nSetMember\n";
    entry += Screen() + "Push \"info\", 0\n" + cmd + "Push \"GetVinylInfo\"\nCallMethod\nSetMember\n";
    const std::string noInfo = labels.Next();
    entry += set("mirror", "Push \"~051E7EA9\"\n") + "Push \"mirror\"\nGetVariable\nPush \"_visible\", false\nSetMember\n";
    entry += Member("info") + "TypeOf\nPush \"object\"\nStringEquals\nNot\nIf " + noInfo + "\n";
    entry += Screen() + "Push \"mode\"\n" + Member("info") + "Push \"mode\"\nGetMember\nToString\nSetMember\n";
    entry += "Push \"mirror\"\nGetVariable\nPush \"_visible\"\n" + Member("info") + "Push \"mirrored\"\nGetMember\nSetMember\n";
    entry += noInfo + ":\n";
    entry += Member("mode") + "Push 1\n" + cmd + "Push \"SelectTransform\"\nCallMethodPop\n";
    const std::pair<const char*, const char*> names[] = {
        {"move", "~AF236425"}, {"scale", "~93F58F16"}, {"rotate", "~1135ADDD"}, {"skew", "~AF269B48"}};
    for (const auto& [mode, text] : names) {
        const std::string other = labels.Next();
        entry += Member("mode") + "Push \"" + std::string(mode) + "\"\nStringEquals\nNot\nIf " + other + "\n" +
                 set("mode", "Push \"" + std::string(text) + "\"\n") + other + ":\n";
    }
    return Movie(tree, "~CUST_VINYLS", FirstFrame(f, entry, labels), Look::kPanel);
}

MovieDescription DemoVinylPaintMovieDescription()
{
    Clip tree;
    AddSprite(tree, "cursor", 210, kDemoTreeRowTop);
    AddShape(tree, "cursor.bar", kHighlightShapeId);
    AddText(tree, "title", 200, 40);
    for (int i = 0; i < kDemoVinylAreaRows; ++i)
        AddText(tree, Row(i), 240, kDemoTreeRowTop + kDemoTreeRowStep * float(i));
    AddText(tree, "cursor.mark", 0, 0);
    // The highlighted area's colour: its hue, saturation and brightness in hundredths (rounded).
    AddSprite(tree, "colour", kDemoCarInfoX, kDemoTreeRowTop);
    const char* const parts[] = {"hue", "saturation", "brightness"};
    for (int i = 0; i < 3; ++i) {
        AddText(tree, std::string("colour.") + parts[i] + "Label", 0, 22.0f * float(i));
        AddText(tree, std::string("colour.") + parts[i], 120, 22.0f * float(i));
    }
    AddSprite(tree, "padInput");

    Labels labels;
    const std::string cmd = Member("cmd");
    auto set = [](const std::string& path, const std::string& value) {
        return "Push \"" + path + "\"\nGetVariable\nPush \"text\"\n" + value + "SetMember\n";
    };
    auto setMember = [](const char* member, const std::string& value) {
        return Screen() + "Push \"" + std::string(member) + "\"\n" + value + "SetMember\n";
    };
    std::vector<Function> f;
    // The natives' colour runs the other way round (1 - hue and so on): shown as the colour is.
    std::string show;
    const char* const held[] = {"h", "s", "v"};
    for (int i = 0; i < 3; ++i)
        show += set(std::string("colour.") + parts[i],
                    "Push \"^\", 1\n" + Member(held[i]) +
                        "Subtract\nPush 100\nMultiply\nPush 0.5\nAdd2\nToInteger\nToString\nStringAdd\n");
    f.push_back({"ShowColour", show + "Push true\nReturn\n"});
    // The highlighted area: the screen selects it, and its colour is read back and shown (a layer
    // of one colour lists no areas: its one area is the selected one).
    const std::string none = labels.Next(), noColour = labels.Next();
    std::string load = Member("count") + "Push 0\nGreater\nNot\nIf " + none + "\n";
    load += Member("areas") + Member("sel") + "ToString\nGetMember\nPush \"id\"\nGetMember\nPush 1\n" + cmd +
            "Push \"SelectArea\"\nCallMethodPop\n" + PlaceCursor(kDemoTreeRowTop, kDemoTreeRowStep) + none + ":\n";
    load += setMember("colourNow", "Push 0\n" + cmd + "Push \"GetAreaColour\"\nCallMethod\n");
    load += setMember("hasColour", Member("colourNow") + "TypeOf\nPush \"object\"\nStringEquals\n");
    load += "Push \"colour\"\nGetVariable\nPush \"_visible\"\n" + Member("hasColour") + "SetMember\n";
    load += Member("hasColour") + "Not\nIf " + noColour + "\n";
    for (const char* m : held)
        load += setMember(m, Member("colourNow") + "Push \"" + std::string(m) + "\"\nGetMember\nToNumber\n");
    load += Method("ShowColour", {}) + noColour + ":\n";
    f.push_back({"LoadArea", load + "Push true\nReturn\n"});
    // Each UI frame the screen hands on the stick and the triggers, scaled by the frame's time:
    // x the saturation, the triggers the hue (round the wheel), y the brightness while the stick
    // is held (a tap up or down chooses the area instead). A change is previewed and shown on the
    // car at once.
    auto clamp01 = [&](const char* m) {
        const std::string low = labels.Next(), high = labels.Next();
        return Member(m) + "Push 0\nLess2\nNot\nIf " + low + "\n" + setMember(m, "Push 0\n") + low + ":\n" + Member(m) +
               "Push 1\nGreater\nNot\nIf " + high + "\n" + setMember(m, "Push 1\n") + high + ":\n";
    };
    const std::string noMove = labels.Next(), notHeld = labels.Next(), noY = labels.Next(), inWheel = labels.Next(),
                      belowOne = labels.Next();
    auto nonZero = [](const char* arg) { return Arg(arg) + "ToNumber\nPush 0\nEquals2\nNot\n"; };
    std::string update = setMember("moved", nonZero("a") + nonZero("c") + "Or\n" + nonZero("b") + Member("heldY") + "And\nOr\n");
    update += setMember("s", Member("s") + Arg("a") + "ToNumber\nPush 100\nDivide\nSubtract\n") + clamp01("s");
    update += setMember("h", Member("h") + Arg("c") + "ToNumber\nPush 360\nDivide\nSubtract\n");
    update += Member("h") + "Push 0\nLess2\nNot\nIf " + inWheel + "\n" + setMember("h", Member("h") + "Push 1\nAdd2\n") + inWheel + ":\n";
    update += Member("h") + "Push 1\nLess2\nIf " + belowOne + "\n" + setMember("h", Member("h") + "Push 1\nSubtract\n") + belowOne + ":\n";
    update += Arg("b") + "ToNumber\nPush 0\nEquals2\nIf " + noY + "\n" + Member("heldY") + "Not\nIf " + notHeld + "\n" +
              setMember("v", Member("v") + Arg("b") + "ToNumber\nPush 100\nDivide\nSubtract\n") + clamp01("v") + notHeld + ":\n" +
              noY + ":\n";
    update += setMember("heldY", nonZero("b"));
    update += Member("moved") + Member("hasColour") + "And\nNot\nIf " + noMove + "\n";
    update += Member("v") + Member("s") + Member("h") + "Push 3\n" + cmd + "Push \"PreviewHue\"\nCallMethodPop\nPush 0\n" + cmd +
              "Push \"ApplyAreaColour\"\nCallMethodPop\n" + Method("ShowColour", {}) + noMove + ":\n";
    f.push_back({"Update", update + "Push true\nReturn\n"});
    f.push_back({"Move", MoveSelection(Arg("a") + "ToNumber\n", labels, Method("LoadArea", {}))});
    std::string pad = OnCode(40, Method("Move", {"Push 1\n"}), labels);
    pad += OnCode(38, Method("Move", {"Push -1\n"}), labels);
    // Accept keeps the colours, back asks to drop them.
    pad += OnCode(-1, "Push 0\n" + cmd + "Push \"Accept\"\nCallMethodPop\n", labels);
    pad += OnCode(8, "Push 0\n" + cmd + "Push \"Back\"\nCallMethodPop\n", labels);
    pad += OnCode(27, Native("PadStart", {}), labels);
    f.push_back({"OnPad", pad + "Push false\nReturn\n"});

    // The layer's colour areas a row each (as many as fit), the highlight on the one the natives
    // mark.
    std::string entry = setMember("cmd", "Push \"" + std::string(kDemoVinylPaintCommand) + "\"\nGetVariable\n");
    for (const char* m : held)
        entry += setMember(m, "Push 0\n");
    entry += setMember("heldY", "Push false\n") + setMember("count", "Push 0\n");
    entry += set("cursor.mark", "Push \">\"\n");
    const char* const labelKeys[] = {"~CUST_HUE", "~CUST_SATURATION", "~CUST_BRIGHTNESS"};
    for (int i = 0; i < 3; ++i)
        entry += set(std::string("colour.") + parts[i] + "Label", "Push \"" + std::string(labelKeys[i]) + "\"\n");
    const std::string noAreas = labels.Next(), fits = labels.Next();
    entry += setMember("areas", "Push 0\n" + cmd + "Push \"GetAreas\"\nCallMethod\n");
    entry += Member("areas") + "TypeOf\nPush \"object\"\nStringEquals\nNot\nIf " + noAreas + "\n";
    entry += setMember("count", Member("areas") + "Push \"length\"\nGetMember\nToNumber\n");
    entry += noAreas + ":\n";
    entry += Member("count") + "Push " + std::to_string(kDemoVinylAreaRows) + "\nGreater\nNot\nIf " + fits + "\n" +
             setMember("count", "Push " + std::to_string(kDemoVinylAreaRows) + "\n") + fits + ":\n";
    for (int i = 0; i < kDemoVinylAreaRows; ++i) {
        const std::string n = std::to_string(i), absent = labels.Next(), notSelected = labels.Next();
        entry += "Push \"" + Row(i) + "\"\nGetVariable\nPush \"_visible\", " + n + "\n" + Member("count") + "Less2\nSetMember\n";
        entry += "Push " + n + "\n" + Member("count") + "Less2\nNot\nIf " + absent + "\n";
        entry += set(Row(i), Member("areas") + "Push \"" + n + "\"\nGetMember\nPush \"text\"\nGetMember\n");
        entry += Member("areas") + "Push \"" + n + "\"\nGetMember\nPush \"selected\"\nGetMember\nNot\nIf " + notSelected + "\n" +
                 setMember("sel", "Push " + n + "\n") + notSelected + ":\n";
        entry += absent + ":\n";
    }
    entry += "Push \"cursor\"\nGetVariable\nPush \"_visible\"\n" + Member("count") + "Push 0\nGreater\nSetMember\n";
    entry += setMember("hasColour", "Push false\n") + Method("LoadArea", {});
    return Movie(tree, "~92DACACD", FirstFrame(f, entry, labels), Look::kPanel);
}

MovieDescription DemoLoadingScreenMovieDescription()
{
    Clip tree;
    AddText(tree, "title", 200, 40);
    AddText(tree, "event", 200, 100);
    AddText(tree, "tip", 40, 440);
    AddSprite(tree, "padInput");
    Labels labels;
    const std::string cmd = Member("cmd");
    auto set = [](const std::string& path, const std::string& value) {
        return "Push \"" + path + "\"\nGetVariable\nPush \"text\"\n" + value + "SetMember\n";
    };
    std::vector<Function> f;
    // The tip's text fades out: the natives move on to the next tip, which comes in.
    f.push_back({"FadeTip", set("tip", "Push \"^\", 0\n" + cmd + "Push \"TextFadeOutComplete\"\nCallMethod\nStringAdd\n") +
                                "Push true\nReturn\n"});
    f.push_back({"OnPad", "Push false\nReturn\n"});
    std::string entry = Screen() + "Push \"cmd\", \"" + std::string(kDemoLoadingCommand) + "\"\nGetVariable\nSetMember\n";
    // The name of what loads.
    const std::string noEvent = labels.Next();
    entry += Screen() + "Push \"event\", 0\n" + cmd + "Push \"GetEventData\"\nCallMethod\nSetMember\n";
    entry += Member("event") + "TypeOf\nPush \"object\"\nStringEquals\nNot\nIf " + noEvent + "\n";
    entry += set("event", "Push \"^\"\n" + Member("event") + "Push \"eventName\"\nGetMember\nStringAdd\n");
    entry += noEvent + ":\n";
    // The tip the natives say to show first.
    const std::string noTips = labels.Next();
    entry += Screen() + "Push \"texts\", 0\n" + cmd + "Push \"GetLoadingTexts\"\nCallMethod\nSetMember\n";
    entry += Member("texts") + "TypeOf\nPush \"object\"\nStringEquals\nNot\nIf " + noTips + "\n";
    entry += Member("texts") + "Push \"length\"\nGetMember\nToNumber\nPush 0\nGreater\nNot\nIf " + noTips + "\n";
    entry += set("tip", "Push \"^\"\n" + Member("texts") + Member("texts") +
                            "Push \"current\"\nGetMember\nToString\nGetMember\nStringAdd\n");
    entry += noTips + ":\n";
    // Drawn over the race as it starts (the loading screen stays until the race is in view): no
    // backdrop.
    return Movie(tree, "~FE_LOADING", FirstFrame(f, entry, labels), Look::kNone);
}

MovieDescription DemoBootLoadingScreenMovieDescription()
{
    // The bar's track and the bar, ids kFirstSpriteId and the one after (the movie's own art).
    const int32_t trackId = kFirstSpriteId, barId = kFirstSpriteId + 1;
    std::vector<MovieCharacter> art;
    MovieShapeFill track;
    track.colour[0] = kDemoBootBarTrackColour;
    track.rect[0] = 0.0f, track.rect[1] = 0.0f, track.rect[2] = kDemoBootBarWidth, track.rect[3] = kDemoBootBarHeight;
    art.push_back(DemoShapeCharacter({track}));
    MovieShapeFill bar = track;
    bar.colour[0] = bar.colour[1] = kDemoBootBarColour;
    bar.rect[1] = 2.0f, bar.rect[3] = kDemoBootBarHeight - 4.0f;
    art.push_back(DemoShapeCharacter({bar}));
    Clip tree;
    AddText(tree, "title", 200, 40);
    AddText(tree, "percent", kDemoBootPercentX, kDemoBootPercentY);
    AddShape(tree, "barTrack", trackId, kDemoBootBarX, kDemoBootBarY);
    // The bar is a clip (a shape alone takes no script): its length is its horizontal scale.
    AddSprite(tree, "bar", kDemoBootBarX, kDemoBootBarY);
    AddShape(tree, "bar.fill", barId);
    AddSprite(tree, "padInput");
    Labels labels;
    std::vector<Function> f;
    f.push_back({"OnPad", "Push false\nReturn\n"});
    // Every frame: the natives' progress (0..100) as the percentage and the bar's length.
    const std::string progress = "Push 0, \"" + std::string(kDemoLoadingCommand) +
                                 "\"\nGetVariable\nPush \"GetProgress\"\nCallMethod\nToInteger\n";
    const std::string end = labels.Next();
    std::string entry = "Push \"onEnterFrame\"\nDefineFunction \"\", (), " + end + "\n";
    entry += "Push \"p\"\n" + progress + "DefineLocal\n";
    entry += "Push \"percent\"\nGetVariable\nPush \"text\", \"^\", \"p\"\nGetVariable\nToString\nStringAdd\n"
             "Push \"%\"\nStringAdd\nSetMember\n";
    entry += "Push \"bar\"\nGetVariable\nPush \"_xscale\", \"p\"\nGetVariable\nSetMember\n";
    entry += end + ":\nSetVariable\n";
    return Movie(tree, "Loading", FirstFrame(f, entry, labels), Look::kNone, art);
}

namespace {

MovieDescription PlainScreen(const char* title, const char* line, const std::string& onEntry, bool logo)
{
    Clip tree;
    if (logo)
        AddShape(tree, "logo", kLogoShapeId, kDemoTitleLogoX, kDemoTitleLogoY);
    AddText(tree, "title", 200, 40);
    AddText(tree, "line", 200, 100);
    AddSprite(tree, "padInput");
    Labels labels;
    std::vector<Function> f;
    f.push_back({"OnPad", PadButtons(labels, true) + "Push false\nReturn\n"});
    std::string entry = "Push \"line\"\nGetVariable\nPush \"text\", \"" + std::string(line) + "\"\nSetMember\n" + onEntry;
    return Movie(tree, title, FirstFrame(f, entry, labels));
}

} // namespace

MovieDescription DemoPlainScreenMovieDescription(const char* title, const char* line, const std::string& onEntry)
{
    return PlainScreen(title, line, onEntry, false);
}

MovieDescription DemoTitleMovieDescription(const char* title, const char* line)
{
    // The line under the title asks for the start in the title's red.
    const std::string red = "Push \"line\"\nGetVariable\nPush \"textColor\", " + std::to_string(kDemoTitleLineColour) +
                            "\nSetMember\n";
    return PlainScreen(title, line, red, true);
}

} // namespace nrtools
