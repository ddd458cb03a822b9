#pragma once
// The result screen shown when an event ends ("PostRace", screens 4, 5 and 8). The movie owns the
// layout; the screen runs the post-race commands of the data layer and tells the movie which
// title, rows, labels, values and colours to show: the race summary and standings, the mission
// view, and the pursuit results (busted, impounded, game over, evaded, the pursuit challenges).
// The player's cash is charged the bust fee here (never below 0).
#include "game/frontend/framework/MoxMenuScreen.h"

#include <cstdint>
#include <initializer_list>
#include <string>

class DLCommandObject;

namespace FE {

class PostRaceInitCommand;
class RaceCommand;
class MissionCommand;
class WantedCommand;

// Row colours, as decimal RGB texts.
inline constexpr const char* kPostRaceWhite = "16777215";
inline constexpr const char* kPostRaceGold = "16763904";
inline constexpr const char* kPostRaceGrey = "13421772";

// The outcome of the event as the first post-race command gives it.
struct PostRaceOutcome {
    int32_t raceType = -1;
    std::string eventId;
    bool pursuitEnded = false;
    bool won = false;
    bool busted = false;
    bool dominated = false;
    bool impounded = false;
    int32_t strikes = 0;
    int32_t impoundReason = 0;
    bool rewardsWithheld = false;
    bool totalled = false;
    int32_t level = 0;
    float levelProgress = 0.0f;
};
PostRaceOutcome OutcomeOf(const PostRaceInitCommand& init);

// The XP icon's frame: floor(progress) + 1, kept within 1..21.
int32_t XpIconFrame(float levelProgress);
// The mission message key ("~MISSION_MSG_WIN_M01"); empty for an id that is not "E" and three
// digits.
std::string MissionMessageKey(const char* eventId, bool won);

class BasePostRaceScreen : public MoxMenuScreen {
public:
    using MoxMenuScreen::MoxMenuScreen;
    void SetPresentation(int32_t mode);
    int32_t GetPresentation() const { return mPresentation; }
    void SetMultiRound(bool on) { mMultiRound = on; }
    bool IsMultiRound() const { return mMultiRound; }
    void ShowPanel(int32_t panel);
    // The title key the result panel (panel 0) was given last; empty before one.
    const std::string& GetTitle() const { return mTitle; }

protected:
    void Call(const char* function, std::initializer_list<const char*> args);
    void PostTitle(int32_t panel, const char* key);
    void AddDataPair(int32_t panel, const char* label, const char* value, const char* colour = kPostRaceWhite);
    void AddNumber(int32_t panel, const char* label, int32_t value, const char* colour = kPostRaceWhite);
    void AddCash(int32_t panel, const char* label, float value, const char* colour = kPostRaceWhite);
    void AddBounty(int32_t panel, const char* label, float value, const char* colour = kPostRaceWhite);
    void AddTime(int32_t panel, const char* label, float seconds);
    void AddSpace(int32_t panel);
    void AddMessage(int32_t panel, const std::string& key);
    void SetFlowState(int32_t state);
    void SetXpIcon(int32_t panel, int32_t level, float progress);

    int32_t mPresentation = 0;
    bool mMultiRound = false;
    std::string mTitle;
};

class PostRace : public BasePostRaceScreen {
public:
    static constexpr const char* kMovie = "PostRace";
    PostRace(int32_t screenId, const char* movieName);
    ~PostRace() override;
    // The live result screen, or null.
    static PostRace* Get();
    // Registers the screen for ids 4, 5 and 8.
    static void RegisterScreen();

    // Runs the post-race commands and fills the panels.
    void Populate();
    // Fills the panels from commands already run (`result` may be null: no rows beyond the title
    // bars).
    void PopulateFrom(const PostRaceOutcome& outcome, DLCommandObject* result);
    // The pursuit views: busted, impounded, game over, evaded, or the challenge of the race type.
    void ShowPursuitResult(const WantedCommand& command);

    bool IsImpounded() const { return mOutcome.impounded; }
    const PostRaceOutcome& Outcome() const { return mOutcome; }
    void SetDriverSkillsEarned(bool on) { mSkillsEarned = on; }

private:
    void RaceSummary(const RaceCommand& race);
    void RaceStandings(const RaceCommand& race);
    void MissionView(const MissionCommand& mission);
    void ChallengeView(const WantedCommand& command);
    void ResultTitle(int32_t panel, bool challenge);

    PostRaceOutcome mOutcome;
    bool mSkillsEarned = false;
};

} // namespace FE
