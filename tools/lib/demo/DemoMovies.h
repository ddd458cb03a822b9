#pragma once
// The demo content's UI movies, written with the movie-image writer: a front-end menu (a title,
// two buttons with their labels, a selection that the buttons set) and a HUD whose speed text
// shows a number that the timeline counts up every frame. Each movie is an image and its
// constant file; the demo folder holds them as "<name>.mox" and "<name>.moxc".
#include "formats/mox/MovieImageWriter.h"

#include <string>
#include <vector>

namespace nrtools {

// Folder of the movies inside the demo content, and the movie names.
inline constexpr const char* kDemoMoviesFolder = "FRONTEND/UI";
inline constexpr const char* kDemoMenuMovie = "menu";
inline constexpr const char* kDemoHudMovie = "hud";

// Menu: slot 1 font, 2 title text, 3 button face (shape), 4 "start" button, 5 "quit" button,
// 6 and 7 the button labels. Frame 0 places them, sets `selected` to "none" and stops; pressing
// and releasing a button sets `selected` to its name.
MovieDescription DemoMenuMovieDescription();
// HUD: slot 1 font, 2 the speed text bound to the variable `speed`, 3 the "km/h" label. Frame 0
// sets `speed` to 0, frame 1 adds 1 to it, frame 2 goes back to frame 1 (whose count runs with
// the jump) and plays on: the number goes up by one every frame.
MovieDescription DemoHudMovieDescription();

struct DemoMovie {
    std::string name;
    MovieImage image;
};
std::vector<DemoMovie> DemoMovies();

} // namespace nrtools
