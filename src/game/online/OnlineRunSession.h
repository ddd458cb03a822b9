#pragma once
// The program's online session, driven by the online update: the client pointed at the service
// of the request, the login conversation answered for the request's user (the account and its
// persona created the first time, when the login is refused for an unknown account), then either
// a game hosted in the first lobby or the hosted game found by name in the first lobby's listing
// and joined through its host. The session counts what the game links carried, follows the game's
// players, and ends once both players were in the game together: the joiner leaves after
// kMeetSeconds, the host ends when its player has gone (or kHoldSeconds after they met). A
// session whose login fails or does not complete within kGiveUpSeconds, or whose players do not
// meet within kGiveUpSeconds of its login, fails with the reason.
#include <cstdint>

struct OnlineRunRequest;
struct OnlineRunStatus;

namespace OnlineRunSession {

constexpr double kMeetSeconds = 3.0;
constexpr double kHoldSeconds = 10.0;
constexpr double kGiveUpSeconds = 60.0;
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

} // namespace OnlineRunSession
