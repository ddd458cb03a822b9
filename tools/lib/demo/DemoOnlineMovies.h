#pragma once
// The demo content's online screens: one small movie package per screen the online front end
// pushes (the login choice, login, new account, forgotten password, persona and country screens,
// the terms, the game room and its settings, the player profile and feedback, the messenger and
// its chat, the leaderboard and the news), written with the movie writers at the path the game
// reads them from ("FRONTEND\\UI\\<movie>.BIG").
//
// Every movie places its title and, on its first frame, makes the object "Screen" the front end
// calls: each function the screen calls records itself on that object ("<name>Count" counts the
// calls, "<name>Arg" and "<name>Arg2" keep the last call's first two arguments, "last" names the
// last function called), and each widget of the screen is a function of "Screen" named after the
// widget's last part ("option_email") that sends the widget's hashed full name to the front end
// as its screens do ("FEScreen.OptionSelected"). Then the movie asks its screen's natives what it
// shows (the country list, the personas, the terms' word count, ...) into variables of its clip,
// and sets "ready".
#include "demo/DemoFrontEnd.h"
#include "formats/mox/MovieImageWriter.h"

#include <string>
#include <string>
#include <utility>
#include <vector>

namespace nrtools {

struct DemoOnlineScreen {
    const char* movie;
    const char* title;
    // The functions the screen calls on "Screen", beyond the ones every screen gets (fades,
    // leaving, clip texts and visibility, refresh, reload).
    std::vector<const char*> functions;
    // The widgets' full names ("mContent.option_email"); the function is the part after the last dot.
    std::vector<const char*> widgets;
    // First-frame calls of the screen's natives: {variable, command object, native, answer member
    // ("" the answer itself, "length" an array's length), arguments}.
    struct Ask {
        const char* variable;
        const char* object;
        const char* native;
        const char* member;
        std::vector<int32_t> args;
    };
    std::vector<Ask> asks;
};

// The functions every online screen's "Screen" records.
std::vector<const char*> DemoOnlineCommonFunctions();
// The online screens, in the order written.
const std::vector<DemoOnlineScreen>& DemoOnlineScreens();
MovieDescription DemoOnlineScreenMovie(const DemoOnlineScreen& screen);

std::vector<std::string> DemoOnlineMovieNames();
// Appends the online screens' packages to the front end's files.
void AppendDemoOnlineMovies(std::vector<DemoFile>& files);

} // namespace nrtools
