#pragma once
// The program's online session, driven by the online update: the client pointed at the service
// of the request, the login conversation answered for the request's user (the account and its
// persona created the first time, when the login is refused for an unknown account), then either
// a game hosted in the first lobby or a hosted game found by quick match (searched again while the
// service has no open game; after a quick match that failed, by name in the first lobby's
// listing) and joined through its host. The session counts what the game
// links carried, follows the game's players, and ends once both players were in the game together:
// the joiner leaves after kMeetSeconds, the host ends when its player has gone (or kHoldSeconds
// after they met). With a race asked for, the players first race it through the game's room (the
// host's program runs it, OnlineHostRelay): each asks for its set-up, enters the hub under the
// racer id it was given, the host starts the race once every player is in, each runs the race when
// the room loads the event (its car driven by its AI; held on the grid until the room's start
// time) and reports its result; the leaving starts
// from the official results, and a host whose player drops out races on. A connection to the
// service lost after the login (a restart of the service) is taken up again with the saved login
// the service gave at the login (kept in memory only), every two seconds for kGiveUpSeconds; the
// session then starts over from its login (hosting or looking again). A session whose login
// fails or does not complete within kGiveUpSeconds, whose players do not meet within
// kGiveUpSeconds of its login, or whose race has no official results within kRaceGiveUpSeconds of
// the meeting, fails with the reason; so does a joiner whose host leaves (its link timed out) or
// whose host's room sends nothing for kGiveUpSeconds before the room's results. With a round asked for as well, the leaving waits for the
// round: two seconds after the race's official results the host's room starts the
// cops-and-robbers event (the room's next event, its constants sent before each round's start) and
// both play it as they raced, a round at a time: once every machine loaded the event the room
// loads its first round (each machine's event moves from no round to round 0), and two seconds
// after a round's official results the host's room loads the next one (each machine moves its
// event on and runs the round's race again), until the event's last round (the demo's has two,
// the teams swapping roles). Each round's outcome is said, and after the last the event's: each
// player's and each team's points over the rounds. From the round's race start until this player's finish the game's
// online adapter carries its observer's requests (points, pick-ups, drop-offs, busts, pursuit)
// to the room under the room's racer ids; the room's answers reach the observer under its own
// keys (another player's racer here is keyed by its room racer id). Each
// side follows the round as the room agrees it, reports its observer's points as its result,
// and prints the round's outcome and every player's points from the room's official results.
// Each player's car goes to the others once it is in the hub (again when a player comes later),
// and the host starts only once it knows every other player's car (or after five seconds), so
// each side has the other players' cars on its grid and in its race, moved by their car states
// (as ghosts: they touch no car of this world, whose own physics cannot agree on a contact);
// at each whole second of the online clock the side says where every player's car is in its
// world, and every five the latencies the players reported and the delay their car states are
// taken with. For the round every player enters the hub again after the race, and the room's
// event load gives each racer its team (the first seated on team 1, the cops of the first
// round); the side says the teams and roles as the round's observer sees them.
// Datagrams the game port refuses (from someone who is no player of the game, forged, replayed
// or unreadable) are counted and said once a second.
#include <cstdint>

class GAdapterServices;
class GRacerInfo;
struct GRacerResults;
struct OnlineRunRequest;
struct OnlineRunStatus;

namespace OnlineRunSession {

constexpr double kMeetSeconds = 3.0;
constexpr double kHoldSeconds = 10.0;
constexpr double kGiveUpSeconds = 60.0;
constexpr double kRaceGiveUpSeconds = 900.0; // from the meeting to the race's official results
constexpr int kListingTries = 60; // listings of the lobby while the joiner looks for the game

// Before the client starts: its settings (hosts, ports, secure stream, game port) and the
// authorities from the request; the session waits for the client. False for a request without
// a user.
bool Configure(const OnlineRunRequest& request);
// Once per online update.
void Update();
// False while no session was configured.
bool Status(OnlineRunStatus* out);
void Reset();

// The adapter services a round's race runs on from its start (its requests go through the room).
GAdapterServices& RoundAdapterServices();

// This player's result block for the room once its race is over: its racer record's block as the
// race left it (its state flags, the finish among them, and the race's statistics; an empty block
// without a record), marked finished, with the race's time for it and the score the room ranks it
// by. The room hands the blocks back as the official results, each copied whole into its racer's
// record: a block without the finish would put this player's racer back in the race (its car
// states going out again, with its car still driving, until the clean-up).
void FinishedResultBlock(GRacerInfo* record, float totalTime, float score, GRacerResults* out);

} // namespace OnlineRunSession
