#pragma once
// The demo content's front-end script (`nightrun --fixed-frames --input-script frontend.txt`): the
// player's way through the front end on the keys of the control table's front-end rows (arrow
// keys, Enter, Backspace, Escape). It presses Enter at the title; at the main menu goes down to
// the options, saves from the options menu (answering yes to the overwrite question and OK to
// the saved message), raises the brightness two steps and applies it, and
// goes back; then goes up to the career and starts it, and once the career roams free asks for
// the pause menu and opens the world map from it: on the city view it takes the district under
// the cursor, on the district view moves the cursor right onto the event beside the player's car
// (E101), accepts its quick-race set-up and car choice so that the event's race runs (the player's
// AI drives it with --autopilot), leaves the results and opens and closes the pause menu once
// more. Then the world map key opens the career's map, whose district view shows the demo's shop:
// the cursor goes onto it by way of the event E101's icon and Accept opens the garage, where the script paints the car and buys
// the colour, opens the vinyl catalogue for a new layer (past the online warning, which a later
// run has seen already) and buys the vinyl it highlights, buys a body kit in the aftermarket, buys
// the first engine level the performance shop offers (the performance figures change), each at
// its price from the career's cash, and then asks for the next level, which the cash left does not
// cover (refused), and opens the tuning sliders and leaves them as they were; it enters photo
// mode from the garage's root and leaves it (taking a photo needs the online login: the online
// script below takes one) and leaves the garage; it opens and closes the map once more and quits from the pause menu, which ends the program. The script runs on the devices'
// polls (one a frame), so its steps count frames from the start of the run, except that it waits
// for the screens a race leads to (the results, then the map and the garage it opens): a step
// after a wait counts frames from the moment its screen came up, so the way after the race holds
// however long the race and its finish scene take.
#include "demo/DemoDrive.h"

#include <string>
#include <vector>

namespace nrtools {

inline constexpr const char* kDemoFrontEndScriptPath = "frontend.txt";
// The same way for a run logged in online (`--online login`): in photo mode the script takes a
// photo (written into the documents folder's "Photos"), answers the upload question with yes,
// waits for the upload and answers its message, then goes on as the offline script does, later.
inline constexpr const char* kDemoFrontEndOnlineScriptPath = "frontend_online.txt";

// The career's way (`nightrun --fixed-frames --input-script career.txt --autopilot`): the front-end
// script's way to the career (the title, the options menu's save and brightness, the career
// chosen); then in play the world map key opens the career's map, the cursor goes up onto the
// event E101 and Accept chooses it: the career hub starts it, the player's AI wins it and the
// results are left; the career pays the event's cash and records it, the career hub saves the
// career on entering free roam again, and the pause menu's quit ends the program.
inline constexpr const char* kDemoCareerScriptPath = "career.txt";
// The career's next event (`nightrun --fixed-frames --input-script career_next.txt --autopilot`,
// run on the career the career script saved): the same way to the career, which loads the save;
// the career's map, which after E101's win holds E102 alone, under the cursor as the map opens;
// Accept chooses it: the career hub starts the circuit, the player's AI drives it and the results
// are left as in the career script, and the pause menu's quit ends the program.
inline constexpr const char* kDemoCareerNextScriptPath = "career_next.txt";

// Scan codes of the front end's keys (set 1, extended keys as 128 + code); right is the drive's.
inline constexpr int kDemoAcceptKey = 28; // Enter
inline constexpr int kDemoBackKey = 14;   // Backspace
inline constexpr int kDemoStartKey = 1;   // Escape
inline constexpr int kDemoUpKey = 200;    // up arrow
inline constexpr int kDemoDownKey = 208;  // down arrow
inline constexpr int kDemoWorldMapKey = 34; // G: the world map, in play
inline constexpr int kDemoBuyKey = 3;       // 2: the garage's buy button
// The frame by which the script has quit (the program's run needs at least this many frames).
inline constexpr int kDemoFrontEndQuitFrame = 11570;
// The frames the online script's photo takes on top of the offline way: its upload runs on the
// service's clock, so the script leaves it fifty seconds of game time.
inline constexpr int kDemoPhotoFrames = 3000;
inline constexpr int kDemoFrontEndOnlineQuitFrame = kDemoFrontEndQuitFrame + kDemoPhotoFrames;

// One key tap: down at `step`, up `hold` polls later (a held key moves the map's cursor for as
// long as it is down). A tap with `waitFor` is instead the script's wait at `step` for the screen
// playing that movie: the later steps keep their distance from the moment it is up.
struct DemoKeyTap {
    int step;
    int key;
    int hold = 2;
    const char* waitFor = nullptr;
};
inline DemoKeyTap DemoWaitFor(int step, const char* movie) { return {step, 0, 0, movie}; }
// The step of the front-end path's accept on the map's shop, which opens the garage, and the step
// at which the path's wait for the garage's menu ends (the garage's own taps come after it).
inline constexpr int kDemoShopAcceptStep = 6290;
inline constexpr int kDemoGarageUpStep = 6307;
// The taps of the front-end path, in order.
std::vector<DemoKeyTap> DemoFrontEndTaps();
// The taps of the career's way.
std::vector<DemoKeyTap> DemoCareerTaps();
std::vector<DemoKeyTap> DemoCareerNextTaps();
// The taps of the logged-in way (the photo taken and uploaded).
std::vector<DemoKeyTap> DemoFrontEndOnlineTaps();
std::string DemoFrontEndScript(const std::vector<DemoKeyTap>& taps = DemoFrontEndTaps());

} // namespace nrtools
