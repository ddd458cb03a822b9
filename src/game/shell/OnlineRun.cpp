#include "game/shell/OnlineRun.h"

#include "game/ai/public/IAISystem.h"
#include "game/camera/public/ICameras.h"
#include "game/engine/events/targets/SimInterfaces.h"
#include "game/engine/events/targets/VehicleInterfaces.h"
#include "game/engine/events/MainEventSchedule.h"
#include "game/online/public/IOnline.h"
#include "game/render/public/NextFramePicture.h"
#include "game/shell/PictureBoxes.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <vector>

namespace OnlineRun {

namespace {

constexpr std::streamoff kAuthorityFileLimit = 64 * 1024;

struct State {
    bool requested = false;
    Switches switches;
    std::string accountHost, lobbyHost;
    int32_t accountPort = 0, lobbyPort = 0;
    std::chrono::steady_clock::time_point started;
    int lastSecond = 0;
    OnlineRunStatus last; // the status at the last line
    bool haveLast = false;
    bool ended = false;
    std::chrono::steady_clock::time_point endedAt;
    bool quitAsked = false;
    std::string lastStep;
    // The round's pictures: frames since the room started the round, frames in a row through the
    // driving camera without and with route guidance, and which pictures were asked for.
    int32_t roundFrames = 0;
    int32_t unguidedFrames = 0, guidedFrames = 0;
    bool unguidedAsked = false, guidedAsked = false;
    // The cars the humans drive as the picture asked last draws them (kept in the frame after the
    // request, the one pictured, and told a frame later, once that frame's view matrices are
    // built): each one's body box and a point 1 m above its body's middle, the place a name label
    // over it is meant for (the label is drawn about the car's roof, a little below that point).
    struct CarInPicture {
        bool local = false; // the player's own car, else another human's
        bVector3 corners[8] = {};
        bVector3 label{0.0f, 0.0f, 0.0f};
    };
    static constexpr int kCarsInPicture = 8;
    std::string pictureName;
    bool carsDue = false, carsPending = false;
    int cars = 0;
    CarInPicture car[kCarsInPicture] = {};
};
State& S()
{
    static State state;
    return state;
}

// "HOST:PORT" with a port of 1 to 65535 and a host of at most 63 characters.
bool SplitAddress(const std::string& text, std::string* host, int32_t* port)
{
    const size_t colon = text.rfind(':');
    if (colon == std::string::npos || colon == 0 || colon > 63)
        return false;
    char* end = nullptr;
    const long value = std::strtol(text.c_str() + colon + 1, &end, 10);
    if (end == text.c_str() + colon + 1 || *end != 0 || value < 1 || value > 65535)
        return false;
    *host = text.substr(0, colon);
    *port = int32_t(value);
    return true;
}

// A dotted IPv4 address ("127.0.0.2"), host order.
bool ParseIpv4(const std::string& text, uint32_t* out)
{
    uint32_t value = 0;
    int parts = 0;
    size_t at = 0;
    while (parts < 4) {
        size_t end = at;
        while (end < text.size() && text[end] >= '0' && text[end] <= '9' && end - at < 4)
            ++end;
        if (end == at || end - at > 3)
            return false;
        const int part = std::atoi(text.substr(at, end - at).c_str());
        if (part > 255)
            return false;
        value = (value << 8) | uint32_t(part);
        ++parts;
        if (parts < 4) {
            if (end >= text.size() || text[end] != '.')
                return false;
            at = end + 1;
        } else if (end != text.size()) {
            return false;
        }
    }
    *out = value;
    return true;
}

// "A,B,..." of at most OnlineRunRequest::kMaxLanReach IPv4 addresses.
bool ParseReach(const std::string& text, std::vector<uint32_t>* out)
{
    out->clear();
    size_t at = 0;
    while (at <= text.size()) {
        const size_t comma = text.find(',', at);
        const std::string one = text.substr(at, comma == std::string::npos ? std::string::npos : comma - at);
        uint32_t address = 0;
        if (!ParseIpv4(one, &address) || out->size() >= size_t(OnlineRunRequest::kMaxLanReach))
            return false;
        out->push_back(address);
        if (comma == std::string::npos)
            break;
        at = comma + 1;
    }
    return !out->empty();
}

// The persona a run takes without --online-user.
std::string DefaultUser(const std::string& mode) { return mode == "host" ? "Host" : mode == "join" ? "Racer" : "Player"; }

bool ValidUser(const std::string& name)
{
    if (name.empty() || name.size() > 31)
        return false;
    for (char c : name)
        if (!((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' || c == '-'))
            return false;
    return true;
}

const char* ValueOf(int argumentCount, char** arguments, int i)
{
    return i + 1 < argumentCount && arguments[i + 1] != nullptr && arguments[i + 1][0] != 0 ? arguments[i + 1]
                                                                                             : nullptr;
}

// The whole text of a small file; false when it cannot be read or is too long.
bool ReadSmallFile(const std::string& path, std::string* text)
{
    std::ifstream in(path, std::ios::binary | std::ios::ate);
    if (!in)
        return false;
    const std::streamoff size = in.tellg();
    if (size < 0 || size > kAuthorityFileLimit)
        return false;
    in.seekg(0);
    std::ostringstream all;
    all << in.rdbuf();
    *text = all.str();
    return true;
}

void PrintSecond(int second, const OnlineRunStatus& now, const OnlineRunStatus& before)
{
    const State& s = S();
    std::string where = now.step;
    if (now.inGame)
        where = std::string("in \"") + now.gameName + "\" as " + (s.switches.mode == "host" ? "its host" : "a player");
    std::printf("online: %d s: %s; %d player(s)%s%s; game links sent %llu packet(s) (%llu bytes) and received %llu "
                "(%llu bytes) this second, %llu (%llu bytes) and %llu (%llu bytes) in all; race messages %u sent, %u "
                "received\n",
                second, where.c_str(), int(now.players), now.players > 0 ? ": " : "", now.playerNames,
                static_cast<unsigned long long>(now.packetsSent - before.packetsSent),
                static_cast<unsigned long long>(now.bytesSent - before.bytesSent),
                static_cast<unsigned long long>(now.packetsReceived - before.packetsReceived),
                static_cast<unsigned long long>(now.bytesReceived - before.bytesReceived),
                static_cast<unsigned long long>(now.packetsSent), static_cast<unsigned long long>(now.bytesSent),
                static_cast<unsigned long long>(now.packetsReceived),
                static_cast<unsigned long long>(now.bytesReceived), now.messagesSent, now.messagesReceived);
    if (s.switches.race.empty() || now.racerId < 0)
        return;
    const char* stage = now.roundOver       ? "the round's official results are in"
                        : now.roundStarted  ? "playing the round"
                        : now.roundEntered  ? "loading the round"
                        : now.resultsIn     ? "the official results are in"
                        : now.raceStarted   ? "racing"
                        : now.raceEntered ? "loading the race"
                                          : "in the room";
    if (s.switches.mode != "host") {
        std::printf("online: %d s: racer %d, %s\n", second, int(now.racerId), stage);
        return;
    }
    std::printf("online: %d s: racer %d, %s; the room's relay answered %u clock sample(s) (%u this second), passed "
                "on %u message(s) (%u), refused %u\n",
                second, int(now.racerId), stage, now.relayAnswered, now.relayAnswered - before.relayAnswered,
                now.relayRelayed, now.relayRelayed - before.relayRelayed, now.relayRefused);
}

void AskPicture(const char* name, const char* what)
{
    if (!RequestNextFramePicture(name))
        return;
    std::printf("online: the picture \"%s.png\" is asked for: %s\n", name, what);
    S().pictureName = name;
    S().carsDue = true;
}

// The player and the body of the nth vehicle of the list when it is an active car a human drives
// (the player's own or another player's), else false.
bool HumanCarAt(int n, IPlayer** player, IRigidBody** body)
{
    IVehicle* vehicle = VehicleList::At(VEHICLE_LIST_ALL, n);
    ISimable* simable = vehicle != nullptr && vehicle->IsActive() ? vehicle->GetSimable() : nullptr;
    *player = simable != nullptr ? simable->GetPlayer() : nullptr;
    *body = simable != nullptr ? simable->GetRigidBody() : nullptr;
    return *player != nullptr && *body != nullptr && (*body)->GetPosition() != nullptr;
}

// How many active cars humans drive in this frame. Another player's car rests (neither moves nor
// is drawn) until its first car state has come from that player's machine, which starts sending
// them only once its own round has started: a loaded machine may lag the room's start by many
// frames.
int HumanCarsInRound()
{
    const int all = VehicleList::Count(VEHICLE_LIST_ALL);
    int cars = 0;
    IPlayer* player = nullptr;
    IRigidBody* body = nullptr;
    for (int n = 0; n < all; ++n)
        cars += HumanCarAt(n, &player, &body) ? 1 : 0;
    return cars;
}

// Keeps the body boxes of the active cars a human drives as they stand in this frame.
void KeepCarsInPicture()
{
    State& s = S();
    s.carsDue = false;
    s.carsPending = true;
    s.cars = 0;
    const int all = VehicleList::Count(VEHICLE_LIST_ALL);
    for (int n = 0; n < all && s.cars < State::kCarsInPicture; ++n) {
        IPlayer* player = nullptr;
        IRigidBody* body = nullptr;
        if (!HumanCarAt(n, &player, &body))
            continue;
        State::CarInPicture& c = s.car[s.cars++];
        c.local = player->IsLocal();
        PictureBoxes::KeepCorners(*body, c.corners);
        const bVector3& at = *body->GetPosition();
        c.label = bVector3{at.x, at.y + 1.0f, at.z};
    }
}

// Tells, for each kept car, the part of the screen its body box covers in the picture (shares of
// the screen's width and height from its top left corner, clamped to the screen) and where the
// place of a name label over it lies, or that it lies off the screen or partly behind the camera.
void TellCarsInPicture()
{
    State& s = S();
    if (!s.carsPending)
        return;
    s.carsPending = false;
    for (int i = 0; i < s.cars; ++i) {
        const State::CarInPicture& c = s.car[i];
        const std::string where = PictureBoxes::Describe(c.corners, c.label, "the place of a name label over it");
        std::printf("online: in the picture \"%s.png\" %s %s\n", s.pictureName.c_str(),
                    c.local ? "the player's own car" : "another player's car", where.c_str());
    }
}

// Once a frame of the round (from the room's start of its first round to the event's end): the
// round pictured through the driving camera behind the player's car, once without route guidance
// (on the grid before the go) and once with it, each after that camera and that guidance state
// have held for some frames in a row with every player of the game in the round (each one's car
// active, the others' moved by their car states): a count of frames alone would picture the round
// before a lagging machine's car has come into it.
void PictureTheRound(const OnlineRunStatus& status)
{
    State& s = S();
    TellCarsInPicture();
    if (s.carsDue)
        KeepCarsInPicture();
    if (!status.roundStarted || status.roundOver || (s.unguidedAsked && s.guidedAsked))
        return;
    const bool engaged = Seam<IAISystem>::Get().IsGpsEngaged();
    ICameras& cameras = Seam<ICameras>::Get();
    const bool driving = cameras.GetPlayerViewMoverType() == 1 && !cameras.CinematicIsPlaying();
    const bool everyone = HumanCarsInRound() >= status.players;
    ++s.roundFrames;
    s.unguidedFrames = driving && everyone && !engaged ? s.unguidedFrames + 1 : 0;
    s.guidedFrames = driving && everyone && engaged ? s.guidedFrames + 1 : 0;
    char what[200];
    if (!s.unguidedAsked && s.unguidedFrames == kUnguidedPictureFrames) {
        s.unguidedAsked = true;
        std::snprintf(what, sizeof what,
                      "the round %d frame(s) after the room's start, the driving camera on the player's car for %d "
                      "frame(s), route guidance not engaged",
                      int(s.roundFrames), int(kUnguidedPictureFrames));
        AskPicture("online_round_unguided", what);
    }
    if (!s.guidedAsked && s.guidedFrames == kGuidedPictureFrames) {
        s.guidedAsked = true;
        std::snprintf(what, sizeof what,
                      "the round %d frame(s) after the room's start, the driving camera on the player's car and route "
                      "guidance engaged for %d frame(s)",
                      int(s.roundFrames), int(kGuidedPictureFrames));
        AskPicture("online_round_guided", what);
    }
}

} // namespace

int ParseSwitch(int argumentCount, char** arguments, int i, Switches* out, std::string* error)
{
    const char* a = arguments[i];
    const char* value = ValueOf(argumentCount, arguments, i);
    if (std::strcmp(a, "--online") == 0) {
        if (value == nullptr ||
            (std::strcmp(value, "host") != 0 && std::strcmp(value, "join") != 0 && std::strcmp(value, "login") != 0)) {
            *error = "--online needs \"host\", \"join\" or \"login\"";
            return -1;
        }
        out->mode = value;
        return 2;
    }
    if (std::strcmp(a, "--online-plain") == 0) {
        out->plain = true;
        return 1;
    }
    std::string* text = nullptr;
    if (std::strcmp(a, "--online-user") == 0)
        text = &out->user;
    else if (std::strcmp(a, "--online-service") == 0)
        text = &out->service;
    else if (std::strcmp(a, "--online-lobby") == 0)
        text = &out->lobby;
    else if (std::strcmp(a, "--online-authorities") == 0)
        text = &out->authorities;
    else if (std::strcmp(a, "--online-race") == 0)
        text = &out->race;
    else if (std::strcmp(a, "--online-round") == 0)
        text = &out->round;
    else if (std::strcmp(a, "--online-lan") == 0)
        text = &out->lan;
    else if (std::strcmp(a, "--online-lan-reach") == 0)
        text = &out->lanReach;
    if (text != nullptr) {
        if (value == nullptr) {
            *error = std::string(a) + " needs a value";
            return -1;
        }
        *text = value;
        return 2;
    }
    // The switches that take a whole number in a range.
    struct NumberSwitch {
        const char* name;
        long least, most;
        const char* need; // what the error says the switch needs
        int32_t Switches::*field;
    };
    static const NumberSwitch kNumbers[] = {
        {"--online-lan-port", 1, 65535, "a port number (1 to 65535)", &Switches::lanPort},
        {"--online-laps", 1, 99, "the room's lap count (1 to 99)", &Switches::laps},
        {"--online-game-port", 0, 65535, "a port number (0 to 65535)", &Switches::gamePort},
    };
    for (const NumberSwitch& n : kNumbers) {
        if (std::strcmp(a, n.name) != 0)
            continue;
        char* end = nullptr;
        const long number = value != nullptr ? std::strtol(value, &end, 10) : -1;
        if (value == nullptr || *end != 0 || number < n.least || number > n.most) {
            *error = std::string(n.name) + " needs " + n.need;
            return -1;
        }
        out->*n.field = int32_t(number);
        return 2;
    }
    return 0;
}

bool CheckSwitches(const Switches& switches, std::string* error)
{
    if (switches.mode.empty())
        return true;
    const std::string user = !switches.user.empty() ? switches.user : DefaultUser(switches.mode);
    std::string host;
    int32_t port = 0;
    if (!ValidUser(user)) {
        *error = "--online-user: a name of 1 to 31 letters, digits, '_' or '-'";
        return false;
    }
    if (!SplitAddress(switches.service, &host, &port)) {
        *error = "--online-service needs HOST:PORT";
        return false;
    }
    if (!SplitAddress(switches.lobby, &host, &port)) {
        *error = "--online-lobby needs HOST:PORT";
        return false;
    }
    if (switches.race.size() > 63) {
        *error = "--online-race: a race name of at most 63 characters";
        return false;
    }
    if (switches.round.size() > 63) {
        *error = "--online-round: a race name of at most 63 characters";
        return false;
    }
    if (!switches.round.empty() && switches.race.empty()) {
        *error = "--online-round: the round follows a race (--online-race NAME)";
        return false;
    }
    if (!switches.lan.empty()) {
        uint32_t address = 0;
        if (!ParseIpv4(switches.lan, &address)) {
            *error = "--online-lan needs this machine's IPv4 address (such as 127.0.0.1)";
            return false;
        }
        if (switches.mode == "login") {
            *error = "--online-lan: a LAN game is hosted or joined (--online host|join), there is no login";
            return false;
        }
    }
    if (!switches.lanReach.empty()) {
        std::vector<uint32_t> reach;
        if (switches.lan.empty() || !ParseReach(switches.lanReach, &reach)) {
            *error = "--online-lan-reach needs --online-lan and a list of at most 8 IPv4 addresses (A,B,...)";
            return false;
        }
    }
    return true;
}

bool Start(const Switches& switches, std::string* error)
{
    Reset();
    if (switches.mode.empty())
        return true;
    State& s = S();
    s.switches = switches;
    if (s.switches.user.empty())
        s.switches.user = DefaultUser(switches.mode);
    if (!SplitAddress(switches.service, &s.accountHost, &s.accountPort) ||
        !SplitAddress(switches.lobby, &s.lobbyHost, &s.lobbyPort)) {
        *error = "--online: the service and lobby addresses need HOST:PORT";
        return false;
    }
    std::string authorities;
    if (!switches.plain && switches.lan.empty()) {
        if (!ReadSmallFile(switches.authorities, &authorities))
            std::printf("online: no authority settings in \"%s\": the service's certificate cannot be checked and "
                        "the secure login will fail\n",
                        switches.authorities.c_str());
        else
            std::printf("online: the service's certificate is checked against the authorities of \"%s\"\n",
                        switches.authorities.c_str());
    }
    const char* setting = std::getenv(kPasswordSetting);
    const bool ownPassword = setting != nullptr && setting[0] != 0;
    std::string password = ownPassword ? setting : kDefaultPassword;
    if (password.size() > 31) {
        *error = std::string(kPasswordSetting) + ": a password of at most 31 characters";
        return false;
    }
    OnlineRunRequest request;
    request.accountHost = s.accountHost.c_str();
    request.accountPort = s.accountPort;
    request.lobbyHost = s.lobbyHost.c_str();
    request.lobbyPort = s.lobbyPort;
    request.secure = !switches.plain;
    request.authorityText = authorities.c_str();
    request.gamePort = uint16_t(switches.gamePort);
    request.user = s.switches.user.c_str();
    request.password = password.c_str();
    request.host = switches.mode == "host";
    request.stayLoggedIn = switches.mode == "login";
    request.race = switches.race.c_str();
    request.round = switches.round.c_str();
    request.laps = switches.laps;
    std::vector<uint32_t> reach;
    if (!switches.lan.empty()) {
        request.lan = ParseIpv4(switches.lan, &request.lanAddress);
        request.lanPort = uint16_t(switches.lanPort);
        if (!switches.lanReach.empty() && ParseReach(switches.lanReach, &reach)) {
            request.lanReachCount = int32_t(reach.size());
            for (size_t i = 0; i < reach.size(); ++i)
                request.lanReach[i] = reach[i];
        }
    }
    const bool taken = Seam<IOnline>::Get().ConfigureRunSession(request);
    // The password stays in the online layer's own copy only.
    for (char& c : password)
        c = 0;
    if (!taken) {
        *error = "--online: the online layer is not there to take the session";
        return false;
    }
    if (request.lan)
        std::printf("online: run as \"%s\" to %s on the LAN at %s (broadcast port %d); no online service\n",
                    s.switches.user.c_str(), request.host ? "host a game" : "join a game", switches.lan.c_str(),
                    int(switches.lanPort));
    else
        std::printf("online: run as \"%s\" to %s; the password is %s\n", s.switches.user.c_str(),
                    request.stayLoggedIn ? "stay logged in while the game plays"
                    : request.host       ? "host a game"
                                         : "join a game",
                    ownPassword ? "the NIGHTRUN_ONLINE_PASSWORD setting" : "the default demo password");
    s.requested = true;
    s.started = std::chrono::steady_clock::now();
    return true;
}

void Update()
{
    State& s = S();
    if (!s.requested)
        return;
    const auto now = std::chrono::steady_clock::now();
    if (s.ended) {
        if (!s.quitAsked && now - s.endedAt >= std::chrono::duration<double>(kEndAfter)) {
            s.quitAsked = true;
            SetQuitRequested(true);
        }
        return;
    }
    OnlineRunStatus status;
    if (!Seam<IOnline>::Get().RunSessionStatus(&status))
        return;
    const int second = int(std::chrono::duration<double>(now - s.started).count());
    if (second > s.lastSecond) {
        s.lastSecond = second;
        PrintSecond(second, status, s.haveLast ? s.last : OnlineRunStatus{});
        s.last = status;
        s.haveLast = true;
    }
    if (s.switches.pictures && !s.switches.round.empty())
        PictureTheRound(status);
    if (status.finished) {
        s.last = status;
        s.haveLast = true;
        s.ended = true;
        s.endedAt = now;
    }
}

std::string DescribeRun()
{
    const State& s = S();
    if (!s.requested)
        return std::string();
    OnlineRunStatus status;
    if (!Seam<IOnline>::Get().RunSessionStatus(&status))
        status = s.last;
    char text[512];
    if (s.switches.mode == "login") {
        // No game to meet in: what counts is whether the login held to the end.
        std::snprintf(text, sizeof text, "online: the player \"%s\" %s%s; %s%s", s.switches.user.c_str(),
                      status.loggedIn ? "logged in" : "did not log in",
                      status.accountCreated ? " (its account and persona created)" : "",
                      status.failed ? "failed: " : "",
                      status.failed ? status.failure : status.loggedIn ? "stayed logged in for the run" : status.step);
    } else {
        std::snprintf(text, sizeof text,
                      "online: %s \"%s\" %s%s; %s%s; game links sent %llu packet(s) (%llu bytes) and received %llu "
                      "(%llu bytes); %s%s",
                      s.switches.mode == "host" ? "the host" : "the joiner", s.switches.user.c_str(),
                      status.onLan      ? "was on the LAN (no online service)"
                      : status.loggedIn ? "logged in"
                                        : "did not log in",
                      status.accountCreated ? " (its account and persona created)" : "",
                      status.met ? "both players met in the game: " : "the players did not meet",
                      status.met ? status.metNames : "",
                      static_cast<unsigned long long>(status.packetsSent),
                      static_cast<unsigned long long>(status.bytesSent),
                      static_cast<unsigned long long>(status.packetsReceived),
                      static_cast<unsigned long long>(status.bytesReceived),
                      status.failed ? "failed: " : status.finished ? "the session ended" : "the session was still ",
                      status.failed ? status.failure : status.finished ? "" : status.step);
    }
    std::string line = text;
    if (!s.switches.race.empty())
        line += "; race \"" + s.switches.race + "\": " +
                (status.resultsIn ? std::string("official results ") + status.results
                                  : std::string(status.raceEntered ? "entered, no official results" : "not entered"));
    if (!s.switches.round.empty())
        line += "; round \"" + s.switches.round + "\": " +
                (status.roundOver ? std::string(status.roundOutcome)
                                  : std::string(status.roundEntered ? "entered, not over" : "not entered"));
    return line;
}

bool IsRequested() { return S().requested; }

void Reset() { S() = State{}; }

} // namespace OnlineRun
