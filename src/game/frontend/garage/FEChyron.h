#pragma once
// The chyron: a notification banner that scrolls over the current screen. The online layer, the
// showroom's now-playing caption (type 10) and other flows post messages; the per-frame update
// shows them one by one on the overlay movie of screen 13 at overlay level 901, loading the
// banner's texture bundle on demand and unloading it after the last message.
#include <cstdint>

struct FeChyronMessage {
    static constexpr int kTextSize = 300;
    char text[kTextSize] = {};
    int32_t type = 0;
    bool buttonHelp = false;
    bool extra = false;
};

namespace FE {

constexpr int32_t kChyronScreen = 13;
constexpr int32_t kNowPlayingChyron = 10;
constexpr const char* kChyronTextures = "FRONTEND\\CHYRONTEXTURES.BUN";
constexpr const char* kChyronCommandName = "cmdFeChyron";

// Queues a message (the text with "^" in front unless it starts with one); nothing for null.
void PostChyronMessage(const char* text, int32_t type, bool buttonHelp);
// Once per UI frame: shows, watches and ends the banner.
void UpdateChyron();
// Whether the current message may show now.
bool CanShowChyron();
// False while a flow or screen that the banner would disturb is up.
bool IsChyronAllowedByFlows();
// The banner off the screen (the messenger's interrupt marks it interrupted).
void HideChyron();
void InterruptChyron();
// Type 10: whether now-playing texts are dropped (the showroom sets it while unloading).
void SetChyronSuppression(int32_t type, bool value);

// What the banner's movie and the tests read.
struct ChyronStatus {
    bool active, texturesLoaded, queued, waiting, onScreen, doneScrolling, calloutHidden, interrupted;
    bool suppressNowPlaying;
    int32_t pending; // messages in the list
};
ChyronStatus GetChyronStatus();
const FeChyronMessage* CurrentChyronMessage();
// The movie's "ChyronDoneScrolling" and "ChyronDone".
void ChyronDoneScrolling();
void ChyronDone();
// The textures' load completed (the bundle read reports here).
void ChyronTexturesLoaded();
// Drops every message and clears the state (the front end's shutdown and the tests).
void ResetChyron();
// Registers the banner movie's natives with the running UI host, once per host.
void RegisterChyronCommands();

} // namespace FE
