#pragma once
// The front end's pad input: an action queue on the first input port with the "FrontEnd"
// controller configuration (the front-end rows of the PC control table: arrow keys, Enter,
// Backspace, Escape). Each UI frame the actions queued since the last go to the movie (the UI
// host's controller input) and to the running flows, the way the screens' natives hand them on:
// on a tree menu (the top screen is one) up and down move the highlight and accept selects the
// highlighted item; otherwise, and for the other buttons, accept, back, start, left and right are
// the flows' pad buttons. Every press is said on standard output ("front end: pressed ACCEPT on
// screen 39 (row 2 of 4, item 11)").
//
// The first press of the run takes the front end out of its unattended mode: from then on the main
// menu waits for the player instead of choosing by itself.
//
// While the game plays with no front-end flow up, the presses are dropped (the driving has its own
// queue), except start, which asks for the pause menu.
#include <cstdint>

class FEManager;

namespace FEPadInput {

inline constexpr const char* kConfigName = "FrontEnd";

// Drains the queue (made on first use) and hands its presses on.
void Pump(FEManager& root);
// One press of a front-end action (FRONTENDACTION_*), as Pump hands it on; false when it went
// nowhere (an action the front end does not use, or the game playing with no flow up).
bool Press(FEManager& root, int32_t actionId);
// A front-end action was pressed in this run (or set so by a test).
bool PlayerDriven();
void SetPlayerDriven(bool driven);
// Presses handed on since the start.
int32_t Presses();
// Drops the queue (at the end of the run, before the input system goes).
void Shutdown();

} // namespace FEPadInput
