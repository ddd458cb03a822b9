#pragma once
// The game side of the loading screen, and the chunks the game flow accepts without reading.
//
// When the loading monitor brings its screen up, the game raises the audio game-state flag the
// screen names (attribute 0x08447BA0 of its collection, through the game audio's seam), hides the
// first player's HUD (IHud::Show) and sets the loading-fade colour to opaque black; when the screen goes, the flag is cleared, the HUD shown
// again and the fade colour cleared. LoadingMonitor::UpdateOn and UpdateOff call these two steps
// around binding and unbinding their instance.
//
// Chunks with id 0x04030201 are accepted when a bundle is loaded or unloaded, and their contents
// ignored.
#include <cstdint>

namespace GameFlow {

constexpr uint32_t kLoadingAudioFlagKey = 0x08447BA0;
constexpr uint32_t kIgnoredChunkId = 0x04030201;

// The audio game-state flag a loading-screen collection names (its attribute 0x08447BA0 in the
// attribute database); 0 when the collection or the attribute is missing (the attribute's default
// data).
uint32_t LoadingAudioFlag(uint32_t collectionKey);

// The screen comes up (after the monitor bound `collectionKey`): raises the audio flag, hides the
// first player's HUD (clearing the HUD-shown flag) and makes the fade colour (0, 0, 0, 1).
void LoadingScreenSideOn(uint32_t collectionKey);
// The screen goes, first step: clears the audio flag named by the bound collection (0 when nothing
// is bound: the flag of the attribute's default data) with the label "LoadingMonitor::UpdateOff".
void LoadingScreenAudioOff(uint32_t boundCollectionKey);
// The screen goes, last steps (only when something was bound): shows the first player's HUD again
// (setting the HUD-shown flag) and clears the fade colour.
void LoadingScreenSideRestore();

// The HUD-shown flag and the loading-fade colour (red, green, blue, alpha) the renderer draws.
bool IsHudShown();
const float* LoadingFadeColour();
// Back to the start: HUD shown, fade colour clear.
void ResetLoadingScreenSide();

// The loader of the ignored chunks: accepts any chunk of that id, reading nothing.
int AcceptIgnoredChunk(void* chunk);

} // namespace GameFlow
