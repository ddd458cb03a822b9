#pragma once
// The demo content's two world-map movies, "DistrictView" and "WorldView", written with the movie
// writers at the path the game reads them from ("FRONTEND\\UI\\<movie>.BIG").
//
// Both carry the clips the map screens address by path: the event data sheet
// ("rightMover.mciEventInfoPopup.mci_data_box_mc." with its title, header, six rows of label and
// value, story text, state badge and button hints), the district summary
// ("rightMover.mciSummaryPopup.mci_popup_mc.mci_data_box_mc.", nine rows and its trail bar), the
// statistics popup ("rightMover.mciStatsPopup.mci_data_box_mc.", eleven rows and its trail bar),
// the button help, the filter bar, the screen title, the featured characters' portrait and car
// clips, the cursor, the player's car, the route markers, the map background, the road network and
// the holder the icons are attached to. Texts are dynamic text fields; clips a screen plays a label
// on have one stopped frame per label. The library holds the icon symbols the screens attach
// ("icon_states_mc", "event_dot_mc", "mcInEventIconShop", ...), each with its state labels and its
// "story_indicator", "unlocked_indicator" and "icons_all" (kind labels) children.
//
// On its first frame a movie makes the object "Screen" the front end calls, whose functions do
// what the screens ask of the movie: "ChangeMCText" (clip, text) sets the field's text (a leading
// '^' marks a finished text and is dropped) and answers whether the clip is a text field;
// "ChangeMCVisibility", "ChangeMCPosition", "ChangeMCSize", "ChangeMCScale", "ChangeMCRotation"
// and "ChangeMCDepth" set the clip's properties (places and sizes scaled onto the stage, below);
// "GotoAndPlayOrStop" (clip, label, "play" or "stop") goes to the label;
// "CreateChildIcon" (symbol, name, depth) attaches a symbol inside "mciEventIconHolder";
// "GetEventInfoXY" answers the data sheet's position as "x:y"; the three popups' visibility and
// row-count functions show the popup and its first n rows; "SetEventInfoMissionView" (text) puts
// the story text in "mission_desc" and hides the rows. Every function also records its call on
// "Screen": "<name>Count" counts the calls, "<name>Arg", "<name>Arg2" and "<name>Arg3" keep the
// last call's arguments and "last" names the last function called. Then the three popups are
// hidden (until the screen shows them) and "ready" is set.
#include "demo/DemoFrontEnd.h"
#include "formats/mox/MovieImageWriter.h"

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace nrtools {

// The map movies' layout on the UI host's 640 x 480 stage: the screens place and size the clips in
// the pixels of their 1280 x 720 layout, which the movies' functions scale by kDemoMapStageScale
// onto the stage, its top kDemoMapStageTop down ("GetEventInfoXY" answers in the screens' pixels).
// The popups stay whole on the stage wherever the screen places them. The title ("title") stands
// above the layout, the button help along the stage's bottom as on the other screens.
inline constexpr float kDemoMapStageScale = 0.5f, kDemoMapStageTop = 60.0f;
// The event data sheet's place on the stage before the screen places it.
inline constexpr float kDemoMapSheetX = 350.0f, kDemoMapSheetY = 230.0f;
// What a person sees: the district's map (its ground between the streets, a square kDemoMapArtSide
// units wide centred on its clip until the screen sizes it), the world view's road network (the
// city's ground and streets with its highways in orange, as wide), the
// event icons (orange squares with a dark edge), the player's car (blue) and the cursor (white).
inline constexpr float kDemoMapArtSide = 200.0f;
inline constexpr uint32_t kDemoMapGroundColour = 0xFF14202Eu, kDemoMapStreetColour = 0xFF5A6678u,
                          kDemoMapRoadColour = 0xFFE09040u, kDemoMapIconColour = 0xFFFFB020u,
                          kDemoMapCarColour = 0xFF3070FFu, kDemoMapCursorColour = 0xFFFFFFFFu;

// The map movies' names, in the order written.
inline constexpr const char* kDemoDistrictMovie = "DistrictView";
inline constexpr const char* kDemoWorldMovie = "WorldView";

// The functions "Screen" defines in both map movies.
std::vector<std::string> DemoMapMovieFunctions();
// The paths of the map movies' text fields (from the screen's clip, "rightMover.mciSummaryPopup...").
std::vector<std::string> DemoMapMovieTextFields();
// The library symbols the map movies export for "CreateChildIcon".
std::vector<std::string> DemoMapMovieSymbols();

// The texts the map screens show that the language packs hold by key only: the event filters'
// names (the district view's and the others' key of each) and the quick race's map title.
std::vector<std::pair<uint32_t, std::string>> DemoMapTexts();

// A map movie titled `title`: the world view's (`world`) or the district view's.
MovieDescription DemoMapMovieDescription(const char* title, bool world);
// Appends the district view's and the world view's packages to the front end's files.
void AppendDemoMapMovies(std::vector<DemoFile>& files);

} // namespace nrtools
