#include "online/PlayNowConfigWriter.h"

namespace nrtools {

namespace {

std::string Join(const std::vector<std::string>& words)
{
    std::string out;
    for (size_t i = 0; i < words.size(); ++i)
        out += (i != 0 ? ", " : "") + words[i];
    return out;
}

std::string Thresholds(const std::vector<std::pair<uint32_t, uint32_t>>& pairs)
{
    std::string out;
    for (size_t i = 0; i < pairs.size(); ++i)
        out += (i != 0 ? ", " : "") + std::to_string(pairs[i].first) + ":" + std::to_string(pairs[i].second);
    return out;
}

} // namespace

std::string WritePlayNowConfig(const PlayNowConfig& c)
{
    std::string t = "// Matchmaking options\n";
    t += "PlayNowOptionsVersion = 0\n";
    t += "SessionType = " + c.sessionType + "\n";
    t += "GameProtocolVersion = " + c.protocolVersion + "\n";
    t += "DebugThreshold = off\n";
    if (c.sessionType == "AssignHost" || c.sessionType == "ResetServer")
        t += "HostSetupTimeoutSeconds = " + std::to_string(c.hostSetupTimeoutSeconds) + "\n";
    t += "PoolPlayer_TimeoutSeconds = " + std::to_string(c.poolTimeoutSeconds) + "\n";
    t += "PoolPlayer_MaxPlayers = " + std::to_string(c.poolMaxPlayers) + "\n";
    t += "PoolPlayer_PlayerCountThresholds = " + Thresholds(c.countThresholds) + "\n";
    t += "PoolPlayer_PlayerFitThresholds = " + Thresholds(c.fitThresholds) + "\n";
    for (const PlayNowConfigFilter& f : c.filters) {
        t += "\nFilter {\n";
        t += "    Name = " + f.name + "\n";
        t += "    MatchingGameAttrib = " + f.matchingAttribute + "\n";
        t += "    PossibleValues = " + Join(f.possibleValues) + "\n";
        t += "    DefaultValue = " + Join(f.defaultValues) + "\n";
        t += "}\n";
    }
    for (const PlayNowConfigIntegerPreference& p : c.integerPreferences) {
        t += "\nIntegerPreference {\n";
        t += "    Name = " + p.name + "\n";
        t += "    MatchingGameAttrib = " + p.matchingAttribute + "\n";
        t += std::string("    MatchingOption = ") + (p.matchUnusedServer ? "MatchUnusedServer" : "Normal") + "\n";
        t += "    Weight = " + std::to_string(p.weight) + "\n";
        t += "    Scale = " + std::to_string(p.scale) + "\n";
        t += "    DefaultValue = " + std::to_string(p.defaultValue) + "\n";
        t += "}\n";
    }
    return t;
}

PlayNowConfig DemoPlayNowConfig()
{
    PlayNowConfig c;
    c.countThresholds = {{0, 1}};
    c.fitThresholds = {{0, 0}};
    c.filters = {
        {"game_type", "game_type", {"0", "1"}, {"1"}},
        {"matchmaking_state", "matchmaking_state", {"0", "1"}, {"1"}},
        {"race_type", "race_type", {"0", "1", "2"}, {"2"}},
        {"room_private", "room_private", {"0", "1"}, {"0"}},
    };
    c.integerPreferences = {
        {"player_disc", "player_disc", false, 500, 10, 0},
        {"skill", "skill", false, 2000, 250, 1500},
    };
    return c;
}

} // namespace nrtools
