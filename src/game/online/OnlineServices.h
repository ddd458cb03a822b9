#pragma once
// The online services' start-up and their part of every login. Start (once, at boot) creates the
// services that live for the run: the statistics sender behind the gameplay's statistics, the
// save-time statistics sync, the server variables, web cash, telemetry and the account
// restrictions, the achievement definitions and manager, the leaderboard reporter. The logged-in step makes the per-login
// objects (the monitor, the active-game manager, the room and the game finder; objects that exist
// are kept), a news request, the messenger (made at the client's first login, with the first fetch
// of both mailboxes and its message settings; later logins of that client keep it, its lists and
// mailboxes; it goes with the client that it listens to), and starts an
// achievement synchronisation (or marks one pending). While the services run, the career's
// alerts reach the friends list.
class ActiveGame;

namespace OnlineServices {
void Start();
bool Started();
// Every service Start made, removed again (tests; the program keeps them for the run).
void Stop();
void OnLoggedIn();
// The online-service client is about to go: the messenger, which listens to the client's
// association and presence managers and holds its users, goes first (while those still exist);
// the next client's first login makes a new one.
void ClientStopping();
// How many logins fetched the messenger's mailboxes (one per messenger).
int MailboxFetches();
} // namespace OnlineServices

// The end-of-race telemetry of an online race from the active game's figures: its room value A,
// race statistics 2 to 7 (the counters after the first), the players on other peers and how many
// of them are linked directly (no peer link reports that here: 0).
void SendActiveGameRaceTelemetry(const ActiveGame& game);

// The players of the current active game (0 without one).
int GetActiveGamePlayerCount();
