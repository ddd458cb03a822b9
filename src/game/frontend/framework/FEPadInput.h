#pragma once
// The front end's pad input: an action queue on the first input port with the "FrontEnd"
// controller configuration (the front-end rows of the PC control table: arrow keys, Enter,
// Backspace, Escape). Each UI frame the actions queued since the last go to the movies (the UI
// host's controller input). The top screen has the pad: every screen on the stack is told whether
// it has it (MoxMenuScreen::TellInput), and when the top screen's movie takes the pad its own
// script makes the choice from the arrows, accept, back and start (a tree row, a dialog button, a
// pad button) through the screen natives, and the press goes nowhere else ("front end: pressed
// DOWN on screen 39 (to its movie)"). For a screen whose movie does not take the pad (or is not
// in), and for the other buttons, the front end makes the choice the same way itself: on a tree
// menu up and down move the highlight and accept selects the highlighted item; on a dialog the
// arrows move among its buttons and accept answers; otherwise accept, back, start, left and
// right are the flows' pad buttons ("front end: pressed ACCEPT on screen 39 (row 2 of 4, item
// 11)").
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

// Drains the queue (made on first use) and hands its presses on; the analog readers hear every
// action and, each time, how far each of their actions is held now.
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
