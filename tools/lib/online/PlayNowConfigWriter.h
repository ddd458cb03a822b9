#pragma once
// The matchmaking configuration text ("ONLINE\PLAYNOWCONFIG.TXT"): the PlayNow options header
// (options version, session type, protocol version, debug threshold, pool time-out, size and
// thresholds) and its Filter and IntegerPreference blocks, written in the options text's grammar.
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace nrtools {

struct PlayNowConfigFilter {
    std::string name;
    std::string matchingAttribute;
    std::vector<std::string> possibleValues; // at least one
    std::vector<std::string> defaultValues;
};

struct PlayNowConfigIntegerPreference {
    std::string name;
    std::string matchingAttribute;
    bool matchUnusedServer = false;
    uint32_t weight = 0;
    uint32_t scale = 1;
    int32_t defaultValue = 0;
};

// Version 0 options (fit thresholds in the header, none in the preferences).
struct PlayNowConfig {
    std::string sessionType = "FindServer"; // FindServer, AssignHost, ResetServer or ListServers
    std::string protocolVersion = "nightrun";
    uint32_t hostSetupTimeoutSeconds = 60;  // AssignHost and ResetServer only
    uint32_t poolTimeoutSeconds = 20;
    uint32_t poolMaxPlayers = 1;
    std::vector<std::pair<uint32_t, uint32_t>> countThresholds; // (time, value); at least one
    std::vector<std::pair<uint32_t, uint32_t>> fitThresholds;   // at least one
    std::vector<PlayNowConfigFilter> filters;
    std::vector<PlayNowConfigIntegerPreference> integerPreferences;
};

std::string WritePlayNowConfig(const PlayNowConfig& config);

// What the game's matchmaking sets over the configuration: the filters "game_type",
// "matchmaking_state", "race_type" and "room_private" and the integer preferences "skill" and
// "player_disc" (each on the game attribute of its name).
PlayNowConfig DemoPlayNowConfig();

inline constexpr const char* kDemoPlayNowConfigPath = "ONLINE\\PLAYNOWCONFIG.TXT";

} // namespace nrtools
