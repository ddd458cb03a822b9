#pragma once
// The front end's part of the game window's key messages: the display configuration hands each
// frame's key-downs and typed characters to these. Esc sends the front-end manager command 11
// (when one exists), Page Up / Page Down reach the on-screen keyboard's listener, End and Home
// move its caret, and a typed character goes into the on-screen keyboard.
#include "game/render/device/eDisplayConfig.h"

// The hooks, for the display configuration (SetKeyHooks).
eKeyHooks FEMakeKeyHooks();
// Installs them into the renderer's display configuration.
void FEInstallKeyHooks();
