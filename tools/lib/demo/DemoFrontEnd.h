#pragma once
// The demo content's front end: the English language packs, the UI movie packages (the root movie
// with its screen-stack functions and the boot, title, menu, options, pause, dialog and loading
// screens), the font table, the UI sound tables and the race route table. Every file is written
// by the front-end content writers, at the path the game reads it from.
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace nrtools {

// The screen levels the root movie has an overlay clip ("OVERLAY_<level>") for.
inline constexpr int kDemoOverlayLevels[] = {1, 2, 3, 4, 5, 6, 7, 8, 600, 602, 604, 901};

// Where the root movie's "NIGHTRUN" label stands (its text 12 units high): in the middle of the
// stage's top edge, above the rear-view mirror and clear of the HUD's place and time panels in the
// corners below it.
inline constexpr float kDemoRootLabelX = 294.0f, kDemoRootLabelY = 2.0f;

struct DemoFile {
    std::string path; // as the game names it ("FRONTEND\\UI\\ROOT.BIG")
    std::vector<uint8_t> bytes;
};

// The front-end vault pack ("GLOBAL\\FE_ATTRIB.BIN", vault "frontend" over "db"): the class of the
// front-end rows and its four rows (title, main_menu, options, pause) with their screen ids, and
// the racing cars' front-end records (DemoCarFrontEnd.h).
inline constexpr const char* kDemoFrontEndRowClass = "fe_screens";
inline constexpr uint32_t kDemoFrontEndRows = 4;
std::vector<uint8_t> WriteDemoFrontEndVaultPack();

// The front-end sounds (numbers of the common effects bank's splices) the demo's UI sound tables
// map "HUD_HEAT_UP", "FE_ACCEPT" and "FE_BACK" to, and the main menu's own "FE_ACCEPT"; the world
// map's choices and its way back sound as accept and back, its screens' entries as a screen
// entered, and a purchase on the shop's sidebar as one of its own.
inline constexpr uint32_t kDemoSoundHeatUp = 3;
inline constexpr uint32_t kDemoSoundAccept = 1;
inline constexpr uint32_t kDemoSoundBack = 2;
inline constexpr uint32_t kDemoSoundMenuAccept = 4;
inline constexpr uint32_t kDemoSoundScreenEntered = 5;
inline constexpr uint32_t kDemoSoundPurchase = 6;

// The movie packages' names, in the order written.
std::vector<std::string> DemoFrontEndMovieNames();
// The texts of the demo's packs ("GLOBAL", "FRONTEND", "INGAME") by name.
std::vector<std::pair<std::string, std::string>> DemoLanguageTexts(const char* part);
// The texts the front-end pack holds by key (the garage menu's rows).
std::vector<std::pair<uint32_t, std::string>> DemoGarageMenuTexts();
std::vector<DemoFile> DemoFrontEndFiles();

} // namespace nrtools
