/*
 * Generates one single-frame movie for each online screen in a table and appends them as packaged
 * files. A table row becomes one long assembler script: it creates a `Screen` object, gives it
 * functions that record their calls and functions that report a widget's press, stores natives'
 * answers in variables, and finally sets `ready`. The leaderboard alone also gets a page of text
 * fields and function bodies that fill them. All parts of a script share one label namespace, so
 * each generated label must be unique within its movie.
 */
#include "demo/DemoOnlineMovies.h"

#include "formats/frontend/FrontEndContentWriter.h"
#include "formats/mox/ActionAssembler.h"
#include "game/core/string/bStringHash.h"

#include <cstring>
#include <stdexcept>
#include <utility>

namespace nrtools {
namespace {

constexpr uint32_t kOnlinePlaceCharacterMatrixName = 0x2 | 0x4 | 0x20;

// The part of a widget's name after its last dot ("option_email" of "mContent.option_email").
std::string WidgetFunction(const char* widget)
{
    // A name without a dot, such as "Accept", is returned whole.
    const char* dot = std::strrchr(widget, '.');
    return dot != nullptr ? dot + 1 : widget;
}

// "Screen.<name>" records each call: its count, its first two arguments and that it came last;
// then it does what `show` says.
std::string RecordingFunction(const std::string& name, int label, const std::string& show = "")
{
    // The label closes the function body, and every function of a movie lands in the same script,
    // so the caller must pass a fresh number each time. On the login screen nine common functions
    // come first, so "UpdateText" gets 10 and ends at "R10".
    const std::string end = "R" + std::to_string(label);
    std::string s;
    // The object and the member name are pushed before the definition and wait on the stack while
    // the function value is made; the `SetMember` after the end label then stores it. That
    // instruction must stay outside the body.
    s += "Push \"Screen\"\nGetVariable\nPush \"" + name + "\"\n";
    s += "DefineFunction \"\", (\"a\", \"b\"), " + end + "\n";
    // The object and counter name for the final `SetMember` go on the stack first, then the old
    // count is read above them and incremented.
    s += "Push \"Screen\"\nGetVariable\nPush \"" + name + "Count\", \"Screen\"\nGetVariable\nPush \"" + name +
         "Count\"\nGetMember\nIncrement\nSetMember\n";
    s += "Push \"Screen\"\nGetVariable\nPush \"" + name + "Arg\", \"a\"\nGetVariable\nSetMember\n";
    s += "Push \"Screen\"\nGetVariable\nPush \"" + name + "Arg2\", \"b\"\nGetVariable\nSetMember\n";
    s += "Push \"Screen\"\nGetVariable\nPush \"last\", \"" + name + "\"\nSetMember\n";
    // `show` runs after the call is recorded and must leave the stack as it found it.
    s += show;
    s += end + ":\nSetMember\n";
    // Runs once when the frame's script does, not on a call, so the counter has a number to
    // increment before the first call.
    s += "Push \"Screen\"\nGetVariable\nPush \"" + name + "Count\", 0\nSetMember\n";
    return s;
}

// "Screen.<widget function>" sends the widget's hashed name as the screen's option answer.
std::string WidgetPress(const char* widget, int label)
{
    const std::string end = "W" + std::to_string(label);
    // The hash is of the full widget name, path included, though the function is named by the last
    // part alone. The signed cast makes hashes from 0x80000000 up print as negative decimals with
    // the same 32 bits.
    const int32_t hash = int32_t(bStringHash(widget));
    std::string s;
    s += "Push \"Screen\"\nGetVariable\nPush \"" + WidgetFunction(widget) + "\"\n";
    s += "DefineFunction \"\", (), " + end + "\n";
    // Pushed in call order: the one argument, the argument count, the object, then the method
    // name. `CallMethodPop` drops the result, so the body leaves nothing behind.
    s += "Push " + std::to_string(hash) + ", 1, \"FEScreen\"\nGetVariable\nPush \"OptionSelected\"\nCallMethodPop\n";
    s += end + ":\nSetMember\n";
    return s;
}

// `variable` = the native's answer (or a member path of it).
std::string AskNative(const DemoOnlineScreen::Ask& ask)
{
    // The variable's name goes on the stack first and stays under the whole call until
    // `SetVariable` uses it.
    std::string s = "Push \"" + std::string(ask.variable) + "\"\n";
    // Arguments are pushed last to first, so the first ends up on top, just under the count: {0,
    // 3} becomes "Push 3", "Push 0", "Push 2".
    for (auto it = ask.args.rbegin(); it != ask.args.rend(); ++it)
        s += "Push " + std::to_string(*it) + "\n";
    s += "Push " + std::to_string(ask.args.size()) + ", \"" + ask.object + "\"\nGetVariable\nPush \"" + ask.native +
         "\"\nCallMethod\n";
    std::string member = ask.member;
    // Each pass replaces the value on the stack with one of its members: "0.text" reads member
    // "0", then "text" of that. An empty path skips the loop and the answer itself is stored.
    while (!member.empty()) {
        const size_t dot = member.find('.');
        s += "Push \"" + member.substr(0, dot) + "\"\nGetMember\n";
        member = dot == std::string::npos ? "" : member.substr(dot + 1);
    }
    s += "SetVariable\n";
    return s;
}

MovieCharacter OnlineFont()
{
    MovieCharacter c;
    c.type = 3;
    c.fontName = "FONT_MOX_AQUARIUS_MEDIUM48";
    return c;
}

MovieCharacter OnlineTitle(const char* text, float height = 24.0f)
{
    MovieCharacter c;
    c.type = 2;
    // Refers to slot 1, where the screen movie puts its font.
    c.fontId = 1;
    c.colour = 0xFFFFFF;
    c.height = height;
    c.initialText = text;
    return c;
}

// What a screen shows beyond its title: text fields ({clip name, x, y} on the stage, empty until
// filled), what a function does after it records its call (assembler text), and what the first
// frame shows before any call.
struct PageField {
    std::string clip;
    float x, y;
};
struct Page {
    std::vector<PageField> fields;
    // Pairs of a function name and the assembler text to run in it. The name has to match one in
    // the screen's function list, or the text is not used.
    std::vector<std::pair<const char*, std::string>> shows;
    std::string onEntry;
};

// ---- the leaderboard's page ----

constexpr int kLeaderboardRows = 8;
// Row i lies at 170 + 22 * i, so the eight rows run from y = 170 to y = 324.
constexpr float kLeaderboardTop = 170.0f, kLeaderboardStep = 22.0f;
constexpr float kLeaderboardColumns[3] = {60.0f, 140.0f, 420.0f};

// `value` is assembler text, not the string to show: it must leave exactly one value on the stack,
// which `SetMember` then takes.
std::string Text(const std::string& clip, const std::string& value)
{
    return "Push \"" + clip + "\"\nGetVariable\nPush \"text\"\n" + value + "SetMember\n";
}
std::string Visible(const std::string& clip, const std::string& value)
{
    return "Push \"" + clip + "\"\nGetVariable\nPush \"_visible\"\n" + value + "SetMember\n";
}
// local = cmdFELeaderboardScreen.<native>(); the rest runs when the answer is an object.
std::string AskBoard(const char* local, const char* native, const std::string& then, const std::string& prefix, int& label)
{
    // The label is where a non-object answer jumps to, past `then`; raising the caller's counter
    // keeps it distinct. `then` can read the answer through the local, which is defined before the
    // test.
    const std::string none = prefix + std::to_string(++label);
    return "Push \"" + std::string(local) + "\", 0, \"cmdFELeaderboardScreen\"\nGetVariable\nPush \"" + native +
           "\"\nCallMethod\nDefineLocal\nPush \"" + local + "\"\nGetVariable\nTypeOf\nPush \"object\"\nStringEquals\nNot\nIf " +
           none + "\n" + then + none + ":\n";
}
// <local>.<array>[i].text
std::string ItemText(const char* local, const char* array, int i, const char* member = "text")
{
    // Leaves the member's value on the stack, ready to be the `value` of a text setter. The index
    // is pushed as a string and read as a member name.
    return "Push \"" + std::string(local) + "\"\nGetVariable\nPush \"" + array + "\"\nGetMember\nPush \"" + std::to_string(i) +
           "\"\nGetMember\nPush \"" + member + "\"\nGetMember\n";
}

std::vector<PageField> LeaderboardFields()
{
    // The clip names here are the ones the page's scripts look up, so a rename must be made in
    // both. The order also counts, as the movie gives later fields higher depths.
    std::vector<PageField> f;
    f.push_back({"board", 200.0f, 80.0f});
    f.push_back({"event", 200.0f, 104.0f});
    f.push_back({"label0", 60.0f, 128.0f});
    f.push_back({"label1", 300.0f, 128.0f});
    // Rank, player and the score's text under their headings (the last three columns' headings
    // name what the score text holds).
    f.push_back({"head0", kLeaderboardColumns[0], 148.0f});
    f.push_back({"head1", kLeaderboardColumns[1], 148.0f});
    f.push_back({"head2", kLeaderboardColumns[2], 148.0f});
    for (int i = 0; i < kLeaderboardRows; ++i) {
        const float y = kLeaderboardTop + kLeaderboardStep * float(i);
        // The cell's first letter picks its column: 'r' the first, 'n' the second, anything else
        // the third. Row 2 gives "rank2", "name2" and "score2" at y = 214.
        for (const char* cell : {"rank", "name", "score"})
            f.push_back({std::string(cell) + std::to_string(i),
                         kLeaderboardColumns[cell[0] == 'r' ? 0 : cell[0] == 'n' ? 1 : 2], y});
    }
    // Last in the list, so it has the highest depth and is drawn over the rows it crosses.
    f.push_back({"loading", 200.0f, 300.0f});
    return f;
}

// Its labels begin with `prefix`, so that the functions' and the first frame's copies differ.
std::vector<std::pair<const char*, std::string>> LeaderboardShows(const std::string& prefix)
{
    // Numbering restarts at each call, so two copies in one script are told apart by the prefix
    // alone. With "LF", the headings use LF1, the filters and labels LF2 and LF3, the eight rows
    // LF4 to LF19 and the row request LF20.
    int label = 0;
    std::vector<std::pair<const char*, std::string>> shows;
    std::string headings;
    for (int i = 0; i < 3; ++i)
        headings += Text("head" + std::to_string(i), ItemText("h", "colHeading", i == 2 ? 2 : i));
    shows.push_back({"UpdateColumnHeadings", AskBoard("h", "UpdateColumnHeadings", headings, prefix, label)});
    // The order is crossed: filter 0 fills the event field and filter 1 the board field.
    std::string filters = Text("event", ItemText("f", "filters", 0)) + Text("board", ItemText("f", "filters", 1));
    std::string labels = Text("label0", ItemText("l", "labels", 0)) + Text("label1", ItemText("l", "labels", 1));
    // Two separate requests, each with its own skip label, so the labels are still filled when the
    // filters' answer is no object.
    shows.push_back({"UpdateAutoSizeFilters", AskBoard("f", "UpdateFilters", filters, prefix, label) +
                                                 AskBoard("l", "UpdateLabels", labels, prefix, label)});
    // The page's ranks, a row each; the rows past them are empty.
    std::string rows = "Push \"n\", \"d\"\nGetVariable\nPush \"rows\"\nGetMember\nPush \"length\"\nGetMember\nToNumber\nDefineLocal\n";
    // The row count is fixed when the script is built, while the number of rows in the answer is
    // known only when it runs; hence each row carries its own test. Rows beyond the eighth are not
    // shown.
    for (int i = 0; i < kLeaderboardRows; ++i) {
        const std::string n = std::to_string(i), absent = prefix + std::to_string(++label),
                          next = prefix + std::to_string(++label);
        // Tests i < n and jumps to the blanking part when that is false. With three rows in the
        // answer, row 2 is filled (2 < 3) and row 3 is blanked.
        rows += "Push " + n + ", \"n\"\nGetVariable\nLess2\nNot\nIf " + absent + "\n";
        // The rank is turned into a string before it is joined to the prefix; the name and text
        // are joined as they come.
        rows += Text("rank" + n, "Push \"^\"\n" + ItemText("d", "rows", i, "rank") + "ToString\nStringAdd\n");
        rows += Text("name" + n, "Push \"^\"\n" + ItemText("d", "rows", i, "name") + "StringAdd\n");
        rows += Text("score" + n, "Push \"^\"\n" + ItemText("d", "rows", i, "text") + "StringAdd\n");
        // A filled row jumps over the blanking below, which would otherwise wipe it at once.
        rows += "Jump " + next + "\n" + absent + ":\n";
        for (const char* cell : {"rank", "name", "score"})
            rows += Text(cell + n, "Push \"\"\n");
        rows += next + ":\n";
    }
    // The row text reads the local "d", so the name given here must match. If the answer is no
    // object the rows keep what they showed before.
    shows.push_back({"UpdateScreen", AskBoard("d", "RetrieveData", rows, prefix, label)});
    shows.push_back({"ShowLoadingMessage", Visible("loading", "Push true\n")});
    shows.push_back({"HideLoadingMessage", Visible("loading", "Push false\n")});
    return shows;
}

// The page shows its headings, its leaderboard, event and filters from the start; the loading
// message waits hidden for the request.
std::string LeaderboardEntry()
{
    // The rows are not requested here: they stay empty until `UpdateScreen` is called.
    std::string s = Text("loading", "Push \"~OL_LOADING\"\n") + Visible("loading", "Push false\n");
    for (const auto& [function, body] : LeaderboardShows("LE"))
        if (std::strcmp(function, "UpdateColumnHeadings") == 0 || std::strcmp(function, "UpdateAutoSizeFilters") == 0)
            s += body;
    return s;
}

// A screen without its own page gets an empty one: no fields, no bodies and no entry text, so its
// functions only record.
Page PageOf(const DemoOnlineScreen& screen)
{
    if (std::strcmp(screen.movie, "LeaderboardScreen") == 0)
        return {LeaderboardFields(), LeaderboardShows("LF"), LeaderboardEntry()};
    return {};
}

} // namespace

// These are defined in every screen's movie ahead of its own functions, and so take the first nine
// label numbers.
std::vector<const char*> DemoOnlineCommonFunctions()
{
    return {"FadeFront", "FadeBack", "MyFadeFront", "MyFadeBack", "LeaveScreen", "SetClipText", "SetClipVisible",
            "Refresh", "Reload"};
}

const std::vector<DemoOnlineScreen>& DemoOnlineScreens()
{
    using Ask = DemoOnlineScreen::Ask;
    // A row holds the movie name, the title, the functions to record, the widgets that answer a
    // press, and the natives to ask. An ask reads as variable, object, native, member path and
    // arguments. Built on the first call and shared by reference afterwards.
    static const std::vector<DemoOnlineScreen> screens = {
        {"PCOnlineLoginSelection",
         "Online",
         {},
         {"mContent.option_useExistingAccount", "mContent.option_createNewAccount", "mContent.option_cancel"},
         {}},
        {"PCOnlineLogin",
         "Log in",
         {"UpdateText"},
         {"mContent.option_email", "mContent.option_password", "mContent.option_login", "mContent.option_forgotPassword",
          "mContent.option_cancel"},
         {Ask{"capturing", "cmdPCOnlineLogin", "IsCapturingInput", "", {}}}},
        {"PCCreateAccount",
         "New account",
         {"UpdateText", "GetBirthDay", "GetBirthMonth", "GetBirthYear"},
         {"mContent.option_email", "mContent.option_password", "mContent.option_confirmPassword", "mContent.option_day",
          "mContent.option_month", "mContent.option_year", "mContent.option_submit", "mContent.option_cancel"},
         {Ask{"yearMin", "cmdPCOnlineLogin", "GetYearInfo", "min", {}},
          Ask{"yearMax", "cmdPCOnlineLogin", "GetYearInfo", "max", {}}}},
        {"PCForgotPassword",
         "Forgotten password",
         {"UpdateText"},
         {"mContent.option_email", "mContent.option_submit", "mContent.option_cancel"},
         {}},
        {"PCOnlinePersona",
         "Persona",
         {"StartEnteringName", "StopEnteringName"},
         {},
         {Ask{"personas", "cmdPCOnlineLogin", "GetPersonas", "length", {}},
          Ask{"firstToggle", "cmdPCOnlineLogin", "GetToggleItems", "0.text", {}}}},
        {"CountrySelection",
         "Country",
         {"JumpToCountry"},
         {},
         {Ask{"countries", "cmdPCOnlineLogin", "GetCountryList", "length", {}},
          Ask{"firstCountry", "cmdPCOnlineLogin", "GetCountryList", "0.country", {}}}},
        {"OnlineTOS",
         "Terms of service",
         {"SetViewOnly"},
         {"Accept", "Decline"},
         {Ask{"words", "cmdFEOnlineTOS", "GetNumTOSWords", "", {}}, Ask{"mode", "cmdFEOnlineTOS", "GetMode", "", {}},
          Ask{"firstWord", "cmdFEOnlineTOS", "GetWordRange", "word0", {0, 3}}}},
        {"OnlineGameRoom",
         "Game room",
         {"UpdateRoomStatus", "UpdateChatWindow", "UpdatePlayerCount", "UpdatePrivateRoomState", "UpdateRaceNowCount",
          "UpdateVetoCount", "UpdatePCChatWindowType", "HighlightPCChatWindow", "UnHighlightPCChatWindow",
          "HighlightPlayerList", "ResetBreadCrumbs", "ReturnedtoRoot", "LeftRoot", "ShowLeaderboard",
          "HideLeaderboard", "HidePerformanceInfo", "UpdatePerformanceBars", "SetCarTier", "ShowAcceptButton", "HideAcceptButton", "EnableFadeAnimation", "DisableFadeAnimation"},
         {},
         {Ask{"treeId", "cmdOnlineGameRoom", "GetTreeID", "", {}},
          Ask{"players", "cmdOnlineGameRoom", "GetPlayerList", "numPlayers", {}}}},
        {"OnlineGRSettings", "Room settings", {"UpdateSettings"}, {}, {}},
        {"PlayerProfile", "Player profile", {}, {}, {}},
        {"PlayerFeedback", "Player feedback", {}, {}, {}},
        {"MessengerScreen",
         "Messenger",
         {"UpdateUI", "ResetUserMenu", "SelectOption", "SetUserMenuOption", "ShowUserMenu", "ScrollPrev", "ScrollNext",
          "ScrollUserMenuPrev", "ScrollUserMenuNext"},
         {},
         {Ask{"listSize", "cmdMessenger", "GetMessengerConfig", "listSize", {}}}},
        {"MessengerChat", "Chat", {"SetChatLogText", "ConfigureForTyping", "ConfigureForNotTyping"}, {}, {}},
        {"LeaderboardScreen",
         "Leaderboards",
         {"ShowLoadingMessage", "HideLoadingMessage", "UpdateAutoSizeFilters", "UpdateColumnHeadings", "UpdateScreen"},
         {},
         {}},
        {"NewsScreen",
         "News",
         {"UpdateNews", "PageUp", "PageDown"},
         {},
         {Ask{"newsTitle", "cmdNewsScreen", "GetNews", "newsTitle", {}}}},
    };
    return screens;
}

// Builds the frame in two steps, the placements and then one script that does everything else.
// Throws `std::logic_error` if that script does not assemble.
MovieDescription DemoOnlineScreenMovie(const DemoOnlineScreen& screen)
{
    MovieDescription d;
    d.msPerFrame = 33;
    d.characters.resize(4);
    d.characters[1] = OnlineFont();
    d.characters[2] = OnlineTitle(screen.title);
    // One empty text character serves every page field; each placement of it has its own clip name
    // and gets its own text.
    d.characters[3] = OnlineTitle("", 16.0f);
    d.timeline.frames.resize(1);
    auto& f0 = d.timeline.frames[0].controls;
    MoviePlace title;
    title.flags = kOnlinePlaceCharacterMatrixName;
    title.depth = 1;
    title.characterId = 2;
    title.matrix = {1, 0, 0, 1, 200, 40};
    title.name = "title";
    f0.push_back(MovieControl::Place(title));
    const Page page = PageOf(screen);
    // Depth 1 belongs to the title, so the fields start at 2 and each takes the next one.
    uint32_t depth = 2;
    for (const PageField& field : page.fields) {
        MoviePlace p;
        p.flags = kOnlinePlaceCharacterMatrixName;
        p.depth = depth++;
        p.characterId = 3;
        p.matrix = {1, 0, 0, 1, field.x, field.y};
        p.name = field.clip;
        f0.push_back(MovieControl::Place(p));
    }

    // `Screen` has to exist before the definitions below, which fetch it to store their members.
    std::string script = "Push \"Screen\", 0, \"Object\"\nNewObject\nSetVariable\n";
    script += "Push \"Screen\"\nGetVariable\nPush \"last\", \"\"\nSetMember\n";
    // One counter runs through the common functions, the screen's own and the widgets, so no two
    // of them end at the same number.
    int label = 0;
    for (const char* name : DemoOnlineCommonFunctions())
        script += RecordingFunction(name, ++label);
    for (const char* name : screen.functions) {
        // Stays empty when the page has no body for this function, which then records its calls
        // and does nothing more.
        std::string show;
        for (const auto& [function, body] : page.shows)
            if (std::strcmp(function, name) == 0)
                show = body;
        script += RecordingFunction(name, ++label, show);
    }
    for (const char* widget : screen.widgets)
        script += WidgetPress(widget, ++label);
    // These run once, as the frame's script does, so the variables hold the natives' answers from
    // that moment.
    for (const DemoOnlineScreen::Ask& ask : screen.asks)
        script += AskNative(ask);
    script += page.onEntry;
    // `ready` is set last: once it is true, the functions are defined, the answers stored and the
    // entry text run.
    script += "Push \"ready\", true\nSetVariable\nStop\nEnd\n";
    std::string error;
    MovieStream actions = AssembleActions(script, &error);
    if (!error.empty())
        throw std::logic_error("a demo online screen's actions do not assemble: " + error);
    // Added after the placements, since the entry text looks up the placed clips by name.
    f0.push_back(MovieControl::DoAction(std::move(actions)));
    return d;
}

std::vector<std::string> DemoOnlineMovieNames()
{
    // Same order as the screen table; the names carry neither folder nor extension.
    std::vector<std::string> names;
    for (const DemoOnlineScreen& s : DemoOnlineScreens())
        names.push_back(s.movie);
    return names;
}

void AppendDemoOnlineMovies(std::vector<DemoFile>& files)
{
    // Appends one package per screen and leaves the entries already in `files` alone. If a
    // screen's script fails to assemble, the exception passes through and the files of earlier
    // screens stay in the list.
    for (const DemoOnlineScreen& s : DemoOnlineScreens())
        files.push_back({std::string("FRONTEND\\UI\\") + s.movie + ".BIG", WriteMoviePackage(DemoOnlineScreenMovie(s))});
}

} // namespace nrtools
