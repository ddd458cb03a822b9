#pragma once
// The online services' start-up and their part of every login. Start (once, at boot) creates the
// services that live for the run: the statistics sender behind the gameplay's statistics, the
// save-time statistics sync, the server variables, web cash, telemetry and the account
// restrictions, the achievement definitions and manager, the leaderboard reporter. The logged-in step makes the per-login
// objects (the monitor, the active-game manager, the room and the game finder; objects that exist
// are kept) and starts an achievement synchronisation (or marks one pending).
namespace OnlineServices {
void Start();
bool Started();
// Every service Start made, removed again (tests; the program keeps them for the run).
void Stop();
void OnLoggedIn();
} // namespace OnlineServices

// The players of the current active game (0 without one).
int GetActiveGamePlayerCount();
