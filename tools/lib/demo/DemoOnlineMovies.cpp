#include "demo/DemoOnlineMovies.h"

#include "formats/frontend/FrontEndContentWriter.h"
#include "formats/mox/ActionAssembler.h"
#include "game/core/string/bStringHash.h"

#include <cstring>

namespace nrtools {
namespace {

constexpr uint32_t kOnlinePlaceCharacterMatrixName = 0x2 | 0x4 | 0x20;

// The part of a widget's name after its last dot ("option_email" of "mContent.option_email").
std::string WidgetFunction(const char* widget)
{
    const char* dot = std::strrchr(widget, '.');
    return dot != nullptr ? dot + 1 : widget;
}

// "Screen.<name>" records each call: its count, its first two arguments and that it came last.
std::string RecordingFunction(const std::string& name, int label)
{
    const std::string end = "R" + std::to_string(label);
    std::string s;
    s += "Push \"Screen\"\nGetVariable\nPush \"" + name + "\"\n";
    s += "DefineFunction \"\", (\"a\", \"b\"), " + end + "\n";
    s += "Push \"Screen\"\nGetVariable\nPush \"" + name + "Count\", \"Screen\"\nGetVariable\nPush \"" + name +
         "Count\"\nGetMember\nIncrement\nSetMember\n";
    s += "Push \"Screen\"\nGetVariable\nPush \"" + name + "Arg\", \"a\"\nGetVariable\nSetMember\n";
    s += "Push \"Screen\"\nGetVariable\nPush \"" + name + "Arg2\", \"b\"\nGetVariable\nSetMember\n";
    s += "Push \"Screen\"\nGetVariable\nPush \"last\", \"" + name + "\"\nSetMember\n";
    s += end + ":\nSetMember\n";
    s += "Push \"Screen\"\nGetVariable\nPush \"" + name + "Count\", 0\nSetMember\n";
    return s;
}

// "Screen.<widget function>" sends the widget's hashed name as the screen's option answer.
std::string WidgetPress(const char* widget, int label)
{
    const std::string end = "W" + std::to_string(label);
    const int32_t hash = int32_t(bStringHash(widget));
    std::string s;
    s += "Push \"Screen\"\nGetVariable\nPush \"" + WidgetFunction(widget) + "\"\n";
    s += "DefineFunction \"\", (), " + end + "\n";
    s += "Push " + std::to_string(hash) + ", 1, \"FEScreen\"\nGetVariable\nPush \"OptionSelected\"\nCallMethodPop\n";
    s += end + ":\nSetMember\n";
    return s;
}

// `variable` = the native's answer (or a member path of it).
std::string AskNative(const DemoOnlineScreen::Ask& ask)
{
    std::string s = "Push \"" + std::string(ask.variable) + "\"\n";
    for (auto it = ask.args.rbegin(); it != ask.args.rend(); ++it)
        s += "Push " + std::to_string(*it) + "\n";
    s += "Push " + std::to_string(ask.args.size()) + ", \"" + ask.object + "\"\nGetVariable\nPush \"" + ask.native +
         "\"\nCallMethod\n";
    std::string member = ask.member;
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

MovieCharacter OnlineTitle(const char* text)
{
    MovieCharacter c;
    c.type = 2;
    c.fontId = 1;
    c.colour = 0xFFFFFF;
    c.height = 24;
    c.initialText = text;
    return c;
}

} // namespace

std::vector<const char*> DemoOnlineCommonFunctions()
{
    return {"FadeFront", "FadeBack", "MyFadeFront", "MyFadeBack", "LeaveScreen", "SetClipText", "SetClipVisible",
            "Refresh", "Reload"};
}

const std::vector<DemoOnlineScreen>& DemoOnlineScreens()
{
    using Ask = DemoOnlineScreen::Ask;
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

MovieDescription DemoOnlineScreenMovie(const DemoOnlineScreen& screen)
{
    MovieDescription d;
    d.msPerFrame = 33;
    d.characters.resize(3);
    d.characters[1] = OnlineFont();
    d.characters[2] = OnlineTitle(screen.title);
    d.timeline.frames.resize(1);
    auto& f0 = d.timeline.frames[0].controls;
    MoviePlace title;
    title.flags = kOnlinePlaceCharacterMatrixName;
    title.depth = 1;
    title.characterId = 2;
    title.matrix = {1, 0, 0, 1, 200, 40};
    title.name = "title";
    f0.push_back(MovieControl::Place(title));

    std::string script = "Push \"Screen\", 0, \"Object\"\nNewObject\nSetVariable\n";
    script += "Push \"Screen\"\nGetVariable\nPush \"last\", \"\"\nSetMember\n";
    int label = 0;
    for (const char* name : DemoOnlineCommonFunctions())
        script += RecordingFunction(name, ++label);
    for (const char* name : screen.functions)
        script += RecordingFunction(name, ++label);
    for (const char* widget : screen.widgets)
        script += WidgetPress(widget, ++label);
    for (const DemoOnlineScreen::Ask& ask : screen.asks)
        script += AskNative(ask);
    script += "Push \"ready\", true\nSetVariable\nStop\nEnd\n";
    f0.push_back(MovieControl::DoAction(AssembleActions(script)));
    return d;
}

std::vector<std::string> DemoOnlineMovieNames()
{
    std::vector<std::string> names;
    for (const DemoOnlineScreen& s : DemoOnlineScreens())
        names.push_back(s.movie);
    return names;
}

void AppendDemoOnlineMovies(std::vector<DemoFile>& files)
{
    for (const DemoOnlineScreen& s : DemoOnlineScreens())
        files.push_back({std::string("FRONTEND\\UI\\") + s.movie + ".BIG", WriteMoviePackage(DemoOnlineScreenMovie(s))});
}

} // namespace nrtools
