#pragma once
// The race lines a program run prints: one a second of race time ("race: N s: 1. NAME S m/s D m to
// go; 2. ..."), each racer in its place with its speed and distance to go (or "finished"), and
// the results. Checks what a person following the race reads there.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <map>
#include <sstream>
#include <string>
#include <vector>

namespace race_lines {

struct Entry {
    int place = 0;
    std::string name;
    bool finished = false;
    double toGo = 0.0;
    bool missed = false; // "(checkpoint missed)": drove on past its next checkpoint
    double droveBack = 0.0; // "(drove back N m)": metres driven against the race's way since the last line
};

struct Second {
    int second = 0;
    std::vector<Entry> entries;
};

inline std::vector<Second> ParseSeconds(const std::string& out)
{
    std::vector<Second> seconds;
    std::istringstream in(out);
    std::string line;
    while (std::getline(in, line)) {
        Second s;
        int used = 0;
        if (std::sscanf(line.c_str(), "race: %d s:%n", &s.second, &used) != 1 || used == 0)
            continue;
        std::string rest = line.substr(size_t(used));
        size_t at = 0;
        while (at < rest.size()) {
            size_t end = rest.find(';', at);
            if (end == std::string::npos)
                end = rest.size();
            const std::string item = rest.substr(at, end - at);
            at = end + 1;
            Entry e;
            char name[64] = {};
            double speed = 0.0;
            if (std::sscanf(item.c_str(), " %d. %63s %lf m/s %lf m to go", &e.place, name, &speed, &e.toGo) == 4) {
                e.missed = item.find("(checkpoint missed)") != std::string::npos;
                const size_t back = item.find("(drove back ");
                if (back != std::string::npos)
                    e.droveBack = std::atof(item.c_str() + back + 12);
            } else if (std::sscanf(item.c_str(), " %d. %63s finished", &e.place, name) == 2) {
                e.finished = true;
            } else {
                ADD_FAILURE() << "unreadable racer entry \"" << item << "\" in: " << line;
                continue;
            }
            e.name = name;
            s.entries.push_back(e);
        }
        seconds.push_back(s);
    }
    return seconds;
}

// The per-second lines read right: every line lists the `racers` in places 1..n, the finished
// first and the others in order of their distance to go (the places printed are the race's own);
// a racer's distance to go falls as it drives, rising from one line to the next by no more than
// `allowedRise` metres beyond what the line says it drove back against the race's way (a car
// backing out of a pile-up or turned round in it) unless it drove past its next checkpoint, and it
// is small on the last line before the racer finished.
inline void CheckProgress(const std::string& out, size_t racers, double allowedRise, double lastBeforeFinish)
{
    const std::vector<Second> seconds = ParseSeconds(out);
    ASSERT_GT(seconds.size(), 5u) << out;
    std::map<std::string, Entry> last;
    std::map<std::string, double> drovenBack; // each racer's metres driven back over the race
    const double raceLength = seconds.front().entries.empty() ? 0.0 : seconds.front().entries.back().toGo;
    for (const Second& s : seconds) {
        SCOPED_TRACE("race second " + std::to_string(s.second));
        ASSERT_EQ(s.entries.size(), racers);
        bool unfinishedSeen = false;
        double previousToGo = -1.0;
        for (size_t i = 0; i < s.entries.size(); ++i) {
            const Entry& e = s.entries[i];
            EXPECT_EQ(e.place, int(i) + 1) << e.name;
            if (e.finished) {
                EXPECT_FALSE(unfinishedSeen) << e.name << " finished but is placed behind a racer still racing";
            } else {
                unfinishedSeen = true;
                EXPECT_GE(e.toGo, previousToGo) << e.name << " is placed ahead of a racer nearer the finish";
                previousToGo = e.toGo;
            }
            const auto before = last.find(e.name);
            if (before != last.end()) {
                const Entry& b = before->second;
                if (b.finished) {
                    EXPECT_TRUE(e.finished) << e.name << " raced on after it finished";
                } else if (e.finished) {
                    EXPECT_LE(b.toGo, lastBeforeFinish) << e.name << " finished from " << b.toGo << " m to go";
                } else if (!e.missed) {
                    EXPECT_LE(e.toGo, b.toGo + allowedRise + e.droveBack)
                        << e.name << " went from " << b.toGo << " to " << e.toGo << " m to go, driving back "
                        << e.droveBack << " m";
                }
            }
            last[e.name] = e;
            drovenBack[e.name] += e.droveBack;
        }
    }
    // The racers drive the race's way: what any of them drove back is a small part of the race.
    for (const auto& [name, back] : drovenBack)
        EXPECT_LT(back, 0.1 * raceLength) << name << " drove back " << back << " m of a " << raceLength << " m race";
}

// The player's place on the HUD is the race's place for it: every ten seconds the HUD says the
// place it shows ("hud: at N s: ..., place P of R, ..."), and the line of race second N gives the
// player (named `player` there) the same place among as many racers.
inline void CheckHudPlaces(const std::string& out, const std::string& player)
{
    std::map<int, Second> bySecond;
    for (const Second& s : ParseSeconds(out))
        bySecond[s.second] = s;
    std::istringstream in(out);
    std::string line;
    int said = 0;
    while (std::getline(in, line)) {
        int at = 0, place = 0, racers = 0;
        const size_t p = line.find(", place ");
        if (std::sscanf(line.c_str(), "hud: at %d s:", &at) != 1 || p == std::string::npos ||
            std::sscanf(line.c_str() + p, ", place %d of %d", &place, &racers) != 2)
            continue;
        ++said;
        SCOPED_TRACE(line);
        const auto s = bySecond.find(at);
        ASSERT_NE(s, bySecond.end()) << "no line for race second " << at;
        EXPECT_EQ(size_t(racers), s->second.entries.size());
        bool found = false;
        for (const Entry& e : s->second.entries)
            if (e.name == player) {
                found = true;
                EXPECT_EQ(e.place, place) << "the line of race second " << at << " places " << player << " " << e.place;
            }
        EXPECT_TRUE(found) << player << " is not on the line of race second " << at;
    }
    EXPECT_GT(said, 0) << "the HUD never said its place";
}

// The name the results give the player ("race:   P. NAME  T s, best split S s (player)").
inline std::string PlayerName(const std::string& out)
{
    std::istringstream in(out);
    std::string line;
    while (std::getline(in, line)) {
        int place = 0;
        char name[64] = {};
        if (line.find(" (player)") != std::string::npos && std::sscanf(line.c_str(), "race: %d. %63s", &place, name) == 2)
            return name;
    }
    return {};
}

} // namespace race_lines
