#pragma once
// The shell's part of the start-up sequence: the PC start-up (registry settings, the job manager
// with one worker fewer than there are processors) and the product name that titles the window.
#include <string>

// Installs the shell behind its seam (Seam<IShell>): its part of the start-up and the product name.
void InstallShellStartup();

// The PC start-up: reads the start-up settings and starts the job threads. Returns the number of
// job threads started.
int PCStartup(int argumentCount, char** arguments);

// The run's switch --front-end: the front end's main menu waits for the player (IShell).
void SetFrontEndWaitsForPlayer(bool waits);

// The window title given by the start-up sequence (empty before).
const std::string& GetWindowTitle();
