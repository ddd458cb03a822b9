#pragma once
// The program's online run (`--online host` or `--online join`): the game's online client logs in
// to our own online service as the run's user (creating the account "<user>@nightrun.test" and
// its persona the first time), then hosts a game ("Night race") in the service's first lobby or
// finds that game in the lobby's listing and joins it through its host. Once a second (of wall
// time: the network's clock) it prints what the session is doing, the game's players, and the
// packets and bytes the game links sent and received in that second and in all, and the race
// messages. Once both players were in the game the joiner leaves and the host closes the game
// when its player has gone; the run ends a second after its session did (or failed).
// `--online login` only logs in (the account and persona made the first time) and stays logged in
// while the rest of the run plays (the front end's script, say: photo mode's uploads need the
// login); it neither hosts nor joins, and the run ends as it would offline.
//
// Its switches (all but --online optional):
//   --online host|join|login    host the game, join it, or only log in
//   --online-user NAME          the persona (letters, digits, '_' and '-', at most 31); "Host",
//                               "Racer" or "Player" by default
//   --online-service HOST:PORT  the account service (default 127.0.0.1:18940)
//   --online-lobby HOST:PORT    the lobby (default 127.0.0.1:14300)
//   --online-authorities FILE   the authority settings the service's certificate is checked
//                               against (default "net_authorities.txt" in the working folder, as
//                               the service's --authority-file writes it)
//   --online-plain              the account service without SSL 3.0 (a service run with --plain)
//   --online-game-port N        the game links' port (default 10000; 0 takes any free port, as a
//                               second program on the same machine needs)
//   --online-race NAME          once both are in the game they race NAME (a race id such as
//                               "demo_circuit") through the game's room: the host's program runs
//                               the room, starts the race once both are in, and both print the
//                               room's official results before they part
//   --online-round NAME         after the race's official results the room plays the
//                               cops-and-robbers event NAME ("demo_cops_and_robbers"): the host's
//                               program starts it, both play it, and both print the round's
//                               outcome and score as the room agreed them before they part (needs
//                               --online-race)
//   --online-lan ADDRESS        the game is met on the LAN, not through the online service (which
//                               need not run, and is not asked): this machine's LAN address (an
//                               IPv4 address such as 127.0.0.1); the host hosts its game in the
//                               LAN lobby, the joiner finds it there by name and joins it
//   --online-lan-port N         the LAN lobby's broadcast port (default 9999; the same on every
//                               machine of the LAN)
//   --online-lan-reach A,B,...  the LAN addresses a broadcast reaches (at most 8), each at the
//                               broadcast port: several programs on one machine, each on its own
//                               loopback address, make a LAN of that list (default: the network's
//                               own broadcast)
// With --pictures DIR --picture-screens (and the GL device) and a cops-and-robbers round, the run
// pictures the round twice into DIR through the driving camera behind the player's car (no
// cinematic playing): "online_round_unguided.png" once that camera has shown the car for
// kUnguidedPictureFrames frames in a row without route guidance (on the grid before the go) and
// "online_round_guided.png" once it has for kGuidedPictureFrames frames in a row with guidance
// engaged (the event's script engages it at the go), each said as it is asked for; only frames
// in which every player of the game has a car in the round count (another player's car comes in
// with its first car state, which a loaded machine may send many frames late). Two frames
// later the run tells, for each car a human drives (the player's own, the other players'), the
// part of the picture its body box covers and where a point 1 m above the car's middle, the place
// a name label over it is meant for, lies in it.
// The password is the setting NIGHTRUN_ONLINE_PASSWORD (environment), "nightrun-demo" when unset;
// it is never printed (a LAN game needs none).
#include <cstdint>
#include <string>

namespace OnlineRun {

struct Switches {
    std::string mode; // "host", "join", "login" or "" (no online run)
    std::string user;
    std::string service = "127.0.0.1:18940";
    std::string lobby = "127.0.0.1:14300";
    std::string authorities = "net_authorities.txt";
    bool plain = false;
    int32_t gamePort = 10000;
    std::string race; // "" : the players only meet
    std::string round; // "" : no cops-and-robbers round after the race
    int32_t laps = 0;  // the room's laps for the race (as its leader would set them); 0: the race's own
    std::string lan;   // "" : the game is met through the online service
    int32_t lanPort = 9999;
    std::string lanReach; // "" : the network's own broadcast
    bool pictures = false; // from --picture-screens: the round is pictured (above)
};

constexpr const char* kPasswordSetting = "NIGHTRUN_ONLINE_PASSWORD";
constexpr const char* kDefaultPassword = "nightrun-demo";
constexpr double kEndAfter = 1.0; // seconds between the session's end and the run's
constexpr int32_t kUnguidedPictureFrames = 10;
constexpr int32_t kGuidedPictureFrames = 30;

// Reads the online switch at arguments[i]: the number of arguments it took (0 when it is not an
// online switch), or -1 with the reason in *error.
int ParseSwitch(int argumentCount, char** arguments, int i, Switches* out, std::string* error);
// After all switches: false with the reason for online switches without --online.
bool CheckSwitches(const Switches& switches, std::string* error);

// Before the game starts (before its online client does): the session configured. False, with
// the reason, when the online layer does not take it.
bool Start(const Switches& switches, std::string* error);
// Once a frame, after the frame ran.
void Update();
// The run report's line ("" when no online run was asked for).
std::string DescribeRun();
bool IsRequested();
void Reset();

} // namespace OnlineRun
