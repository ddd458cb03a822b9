/*
 * Turns the outcome of a finished event into calls on the result movie. Populate runs the init
 * command, uses what it returned to create the one result command that fits, and passes both on to
 * PopulateFrom, which picks the race, pursuit or mission view by the command's dynamic type. The
 * views read the stored mOutcome and mSkillsEarned, so both are set before a view runs. Whatever
 * reaches the movie goes as text through the small helpers of BasePostRaceScreen, which end in
 * Call. A file-level pointer tracks the single live result screen: the constructor sets it and the
 * destructor clears it.
 */
#include "game/frontend/worldmap/FEPostRaceScreen.h"

#include "game/core/string/bStringHash.h"
#include "game/core/util/Timer.h"
#include "game/data/public/IData.h"
#include "game/data/commands/ResultCommands.h"
#include "game/data/commands/ResultPursuitCommands.h"
#include "game/frontend/framework/FELocalizer.h"
#include "game/frontend/framework/FEScreenManager.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <memory>
#include <vector>

namespace FE {

namespace {

// Data value that the busted view writes the player's remaining cash back to.
constexpr int32_t kPlayerCash = 6006;
constexpr uint32_t kDriverSkillsAwardText = 0x1D06F270u;
PostRace* gPostRace = nullptr;

// The mission numbers that have a message code.
struct MissionCode {
    int32_t number;
    const char* code;
};
// The codes don't follow the numbers (76 is M17, 120 is M10), so they have to be looked up and
// can't be computed. Each number appears once.
constexpr MissionCode kMissionCodes[] = {
    {2, "M01"},   {13, "M02"},  {37, "M03"},  {47, "M04"},  {60, "M06"},  {69, "M08"},  {71, "M09"},
    {76, "M17"},  {85, "M11"},  {96, "M12"},  {98, "M13"},  {115, "M14"}, {116, "M15"}, {120, "M10"},
    {124, "M18"}, {145, "M19"}, {165, "M20"}, {186, "M22"}, {193, "M24"}, {195, "M25"}, {215, "M26"},
    {217, "M27"}, {219, "M28"}, {223, "M30"}, {230, "M31"}, {277, "M32"}, {279, "M33"}, {283, "M34"},
    {286, "M35"}, {288, "M36"}, {290, "M38"}, {313, "M39"}, {315, "M40"}, {495, "M41"},
};

std::string Panel(int32_t panel) { return std::to_string(panel); }

// "%f" prints six decimals, so 1500 becomes "1500.000000". Even the largest float needs fewer than
// 50 characters, so 64 are enough.
std::string FloatText(float value)
{
    char text[64];
    std::snprintf(text, sizeof text, "%f", double(value));
    return text;
}

// Compares hashes rather than characters, so two ids count as the same when bStringHash gives the
// same value for both.
bool SameId(const std::string& id, const char* other) { return bStringHash(id.c_str()) == bStringHash(other); }

MoxMenuScreen* MakePostRace(int32_t screenId, const char* movieName)
{
    // One live result screen: a second push while it lives is refused.
    if (gPostRace != nullptr)
        return nullptr;
    // The constructor stores the new screen in gPostRace, so further requests get null until this
    // one is destroyed.
    return new PostRace(screenId, movieName);
}

} // namespace

PostRaceOutcome OutcomeOf(const PostRaceInitCommand& init)
{
    PostRaceOutcome o;
    o.raceType = init.raceType;
    // strnlen stops at the end of the array, so a name that fills the whole buffer without a
    // terminator is still read within bounds.
    o.eventId.assign(init.eventName, strnlen(init.eventName, sizeof init.eventName));
    o.pursuitEnded = init.inPursuitFlow != 0;
    o.won = init.eventWon != 0;
    o.busted = init.busted != 0;
    o.dominated = init.dominated != 0;
    o.impounded = init.impoundResult != 0;
    o.strikes = init.strikes;
    o.impoundReason = init.impoundCode;
    // Besides hiding the reward rows, this flag makes ShowPursuitResult pass over its busted view,
    // and with it the fee.
    o.rewardsWithheld = init.modeFlag != 0;
    o.totalled = init.totalled != 0;
    o.level = init.level;
    o.levelProgress = init.levelProgress;
    return o;
}

int32_t XpIconFrame(float levelProgress)
{
    // Written as a negated comparison so that NaN lands here too and gives frame 1 instead of
    // reaching the integer conversion.
    if (!(levelProgress > 0.0f))
        return 1;
    if (levelProgress >= 20.0f)
        return 21;
    // 7.6 gives frame 8 and 0.4 gives frame 1; the two tests above keep the result within 1 to 20
    // here.
    return int32_t(std::floor(levelProgress)) + 1;
}

std::string MissionMessageKey(const char* eventId, bool won)
{
    // The length is checked before the digits are read, so the loop below can index 1 to 3 freely.
    // The letter may be in either case.
    if (eventId == nullptr || std::strlen(eventId) != 4 || (eventId[0] != 'E' && eventId[0] != 'e'))
        return std::string();
    int32_t number = 0;
    for (int i = 1; i < 4; ++i) {
        if (eventId[i] < '0' || eventId[i] > '9')
            return std::string();
        number = number * 10 + (eventId[i] - '0');
    }
    // "E495" is read as 4, 49, 495 and finds M41, giving "~MISSION_MSG_WIN_M41" on a win. A
    // well-formed id whose number is not in the table leaves the code empty, and the key then ends
    // at the underscore.
    const char* code = "";
    for (const MissionCode& m : kMissionCodes)
        if (m.number == number)
            code = m.code;
    return std::string("~MISSION_MSG_") + (won ? "WIN" : "LOSE") + "_" + code;
}

// ---- the movie calls ----

void BasePostRaceScreen::Call(const char* function, std::initializer_list<const char*> args)
{
    // An initializer_list only offers const elements; the copy provides a plain array of pointers
    // to hand on. An empty list gives a count of 0.
    std::vector<const char*> list(args);
    CallScreenFunctionV(function, nullptr, 0, int32_t(list.size()), list.data());
}

void BasePostRaceScreen::SetPresentation(int32_t mode)
{
    mPresentation = mode;
    Call("SetPresentation", {std::to_string(mode).c_str()});
}

void BasePostRaceScreen::ShowPanel(int32_t panel) { Call("ShowPanel", {std::to_string(panel).c_str()}); }

void BasePostRaceScreen::PostTitle(int32_t panel, const char* key)
{
    // Only the result panel's title is remembered, so the title that RaceStandings posts to panel
    // 1 doesn't replace what GetTitle returns.
    if (panel == 0)
        mTitle = key;
    Call("PostTitle", {Panel(panel).c_str(), key});
}

void BasePostRaceScreen::AddDataPair(int32_t panel, const char* label, const char* value, const char* colour)
{
    // Finished text is sent behind a "^", while string keys start with "~". AddNumber, AddCash and
    // AddBounty use movie functions of their own and send the bare number.
    const std::string text = std::string("^") + value;
    Call("AddDataPair", {Panel(panel).c_str(), label, text.c_str(), colour});
}

void BasePostRaceScreen::AddNumber(int32_t panel, const char* label, int32_t value, const char* colour)
{
    Call("AddDataPairAsNumber", {Panel(panel).c_str(), label, std::to_string(value).c_str(), colour});
}

void BasePostRaceScreen::AddCash(int32_t panel, const char* label, float value, const char* colour)
{
    Call("AddDataPairAsCash", {Panel(panel).c_str(), label, FloatText(value).c_str(), colour});
}

void BasePostRaceScreen::AddBounty(int32_t panel, const char* label, float value, const char* colour)
{
    Call("AddDataPairAsBounty", {Panel(panel).c_str(), label, FloatText(value).c_str(), colour});
}

void BasePostRaceScreen::AddTime(int32_t panel, const char* label, float seconds)
{
    // Ticks of 1/4000 s, rounded; negative or absurd times print as zero.
    const double ticks = double(seconds) * 4000.0 + 0.5;
    // The range test comes before the cast because converting a double that doesn't fit an int32_t
    // is undefined. 1.5 s gives 6000.5 and is cut to 6000 ticks; NaN fails both comparisons and
    // becomes 0.
    const Timer timer(ticks > 0.0 && ticks < 2.0e9 ? int32_t(ticks) : 0);
    char text[Timer::kTimeTextSize + 2] = {};
    timer.PrintToString(text, 0);
    const std::string value = std::string("^") + text;
    Call("AddDataPair", {Panel(panel).c_str(), label, value.c_str(), kPostRaceWhite});
}

void BasePostRaceScreen::AddSpace(int32_t panel) { Call("AddSpace", {Panel(panel).c_str()}); }

void BasePostRaceScreen::AddMessage(int32_t panel, const std::string& key)
{
    Call("AddMessage", {Panel(panel).c_str(), key.c_str()});
}

void BasePostRaceScreen::SetFlowState(int32_t state) { Call("SetFlowState", {std::to_string(state).c_str()}); }

// The movie receives the icon frame worked out by XpIconFrame, not the progress itself.
void BasePostRaceScreen::SetXpIcon(int32_t panel, int32_t level, float progress)
{
    Call("SetXpIcon", {Panel(panel).c_str(), std::to_string(level).c_str(),
                       std::to_string(XpIconFrame(progress)).c_str()});
}

// ---- the result screen ----

PostRace::PostRace(int32_t screenId, const char* movieName) : BasePostRaceScreen(screenId, movieName)
{
    gPostRace = this;
}

PostRace::~PostRace()
{
    // Clears the pointer only if it refers to this object, so destroying another instance can't
    // unregister the live one.
    if (gPostRace == this)
        gPostRace = nullptr;
}

PostRace* PostRace::Get() { return gPostRace; }

void PostRace::RegisterScreen()
{
    // The three ids share one factory and therefore one live instance: while a screen of one id
    // exists, the other two are refused as well.
    for (int32_t id : {4, 5, 8})
        FEScreenTable::Register(id, kMovie, &MakePostRace);
}

void PostRace::Populate()
{
    PostRaceInitCommand init;
    // Has to run first: both the outcome and the choice of the second command are taken from the
    // fields it fills in.
    init.Execute();
    const PostRaceOutcome outcome = OutcomeOf(init);
    const bool online = DataInt(kValueEventInProgress) != 0;
    const bool freeRoam = init.inPursuitFlow != 0;
    // Owned here and destroyed when Populate returns. PopulateFrom only borrows the pointer and
    // keeps no reference to it.
    std::unique_ptr<DLCommandObject> result(CreatePostRaceCommand(init, online, mMultiRound, freeRoam));
    if (result != nullptr)
        result->Execute();
    PopulateFrom(outcome, result.get());
}

void PostRace::PopulateFrom(const PostRaceOutcome& outcome, DLCommandObject* result)
{
    // Stored before anything else because ResultTitle and all the views read mOutcome instead of
    // taking the outcome as a parameter.
    mOutcome = outcome;
    Call("SetWon", {outcome.won ? "1" : "0"});
    SetPresentation(0);
    const int32_t type = outcome.raceType;
    // dynamic_cast of a null pointer gives null, so without a result all three branches are
    // skipped and the movie gets only SetWon and the presentation mode.
    if (auto* race = dynamic_cast<RaceCommand*>(result)) {
        // A race command with a race type outside these five adds no rows and doesn't send
        // FinishingAdding.
        if (type == kRaceP2P || type == kRaceCircuit || type == kRaceCheckpoint || type == kRaceOutRun ||
            type == kRaceHighwayBattle) {
            // Must be set before RaceSummary, which decides by it whether to add the driver-skills
            // row. The mission branch leaves the flag alone, as MissionView doesn't use it.
            mSkillsEarned = race->skillsChanged != 0;
            Call("SetSummary", {});
            RaceSummary(*race);
            // Summary rows go to panel 0 and standings to panel 1; each group follows its own Set
            // call, and FinishingAdding closes both together.
            Call("SetStandings", {});
            RaceStandings(*race);
            Call("FinishingAdding", {});
        }
    } else if (auto* wanted = dynamic_cast<WantedCommand*>(result)) {
        mSkillsEarned = wanted->skillsChanged != 0;
        Call("SetSummary", {});
        ShowPursuitResult(*wanted);
        Call("FinishingAdding", {});
    } else if (auto* mission = dynamic_cast<MissionCommand*>(result)) {
        Call("SetSummary", {});
        MissionView(*mission);
        Call("FinishingAdding", {});
    }
}

// The order of the tests decides when several flags are set: a win beats totalled, and totalled
// beats busted. Dominated counts only together with a win. A bust gets its own title only when
// `challenge` is true; otherwise it reads as a plain loss.
void PostRace::ResultTitle(int32_t panel, bool challenge)
{
    const PostRaceOutcome& o = mOutcome;
    const char* title = "~POSTRACE_YOU_LOST";
    const char* sound = "EVENT_SPLASH_FAILED";
    bool bar = false;
    if (o.won && o.dominated) {
        title = "~POSTRACE_YOU_DOMINATED", sound = "EVENT_SPLASH_DOMINATED";
    } else if (o.won) {
        title = "~POSTRACE_YOU_WON", sound = "EVENT_SPLASH_SUCCESS";
    } else if (o.totalled) {
        title = "~MISSION_FAIL_TOTALLED";
    } else if (challenge && o.busted) {
        title = "~POSTRACE_YOURE_BUSTED";
        // A bust in the cop takeout challenge keeps the busted title and bar but plays the failed
        // sound.
        sound = o.raceType == kRaceChallengeCopTakeout ? "EVENT_SPLASH_FAILED" : "EVENT_SPLASH_BUSTED";
        bar = true;
    }
    PostTitle(panel, title);
    Call("SetAppearSFX", {sound});
    if (bar)
        Call("AddBustedBar", {"0"});
}

void PostRace::RaceSummary(const RaceCommand& race)
{
    const PostRaceOutcome& o = mOutcome;
    ResultTitle(0, false);
    if (o.won && o.dominated)
        Call("AddDominatedBar", {"0"});
    // The position row is for lost races only, and checkpoint races go without it even then.
    if (!o.won && o.raceType != kRaceCheckpoint)
        AddDataPair(0, "~POSTRACE_LBL_POSITION", std::to_string(race.GetPlayerPosition()).c_str(), kPostRaceGold);
    AddTime(0, "~POSTRACE_LBL_TIME", race.GetRaceTime());
    // Event E230 is the one race that shows no domination time.
    if (!SameId(o.eventId, "E230"))
        AddTime(0, "~WM_DOMINATION", race.dominationTime);
    AddSpace(0);
    // Rewards need both a win and rewards that aren't withheld; otherwise the summary ends after
    // the times.
    if (o.won && !o.rewardsWithheld) {
        AddCash(0, "~POSTRACE_LBL_CASH", race.cashEarned);
        AddBounty(0, "~POSTRACE_LBL_BOUNTY_AWARDED", race.bountyAwarded);
        AddNumber(0, "~POSTRACE_LBL_STYLE_POINTS", int32_t(race.stylePoints));
        if (mSkillsEarned)
            Call("AddDataPairAsAward", {"0", "~POSTRACE_LBL_DRIVER_SKILLS",
                                        (std::string("^") + FELocalizer::GetString(kDriverSkillsAwardText)).c_str(),
                                        kPostRaceGold});
        SetXpIcon(0, o.level, o.levelProgress);
    }
    SetFlowState(1);
}

void PostRace::RaceStandings(const RaceCommand& race)
{
    ResultTitle(1, false);
    // The racer count may exceed the kStandings rows the command offers, so the smaller of the two
    // limits the loop.
    const int32_t count = race.GetRacerCount() < RaceCommand::kStandings ? race.GetRacerCount() : RaceCommand::kStandings;
    for (int32_t i = 0; i < count; ++i) {
        const std::string position = std::to_string(race.GetStandingPosition(i));
        const std::string name = std::string("^") + race.GetStandingName(i);
        // A racer who is out keeps this string key, which goes without the "^" that a printed time
        // gets.
        std::string time = "~ON_COMMON_DNF";
        if (race.GetStandingOut(i) == 0) {
            // Same rounding and limits as AddTime, repeated because the time is one argument of a
            // standings row here and not a row of its own.
            const double ticks = double(race.GetStandingTime(i)) * 4000.0 + 0.5;
            char text[Timer::kTimeTextSize + 2] = {};
            Timer(ticks > 0.0 && ticks < 2.0e9 ? int32_t(ticks) : 0).PrintToString(text, 0);
            time = std::string("^") + text;
        }
        Call("AddStanding", {"1", position.c_str(), name.c_str(), time.c_str(),
                             race.GetStandingIsPlayer(i) != 0 ? kPostRaceGold : kPostRaceGrey});
    }
    AddSpace(1);
}

void PostRace::MissionView(const MissionCommand& mission)
{
    const PostRaceOutcome& o = mOutcome;
    const bool e002 = SameId(o.eventId, "E002");
    // A lost E002 is shown like a bust, with a fixed message, and returns before the shared code.
    // The message is the one MissionMessageKey would build, since number 2 maps to M01.
    if (e002 && !o.won) {
        PostTitle(0, "~POSTRACE_MISSION_FAILED");
        Call("SetAppearSFX", {"EVENT_SPLASH_BUSTED"});
        AddMessage(0, "~MISSION_MSG_LOSE_M01");
        SetFlowState(6);
        return;
    }
    if (o.won) {
        PostTitle(0, "~POSTRACE_MISSION_SUCCESS");
        Call("SetAppearSFX", {"EVENT_SPLASH_SUCCESS"});
    } else {
        PostTitle(0, o.totalled ? "~MISSION_FAIL_TOTALLED" : "~POSTRACE_MISSION_FAILED");
        Call("SetAppearSFX", {"EVENT_SPLASH_FAILED"});
    }
    AddMessage(0, MissionMessageKey(o.eventId.c_str(), o.won));
    AddSpace(0);
    if (o.won && !o.rewardsWithheld) {
        AddCash(0, "~POSTRACE_LBL_CASH", mission.cashEarned);
        AddBounty(0, "~POSTRACE_LBL_BOUNTY_AWARDED", mission.bountyAwarded);
        AddNumber(0, "~POSTRACE_LBL_STYLE_POINTS", int32_t(mission.stylePoints));
        AddSpace(0);
        SetXpIcon(0, o.level, o.levelProgress);
    }
    // E002 ends in flow state 6 whether won or lost; other missions end in 0.
    SetFlowState(e002 ? 6 : 0);
}

void PostRace::ShowPursuitResult(const WantedCommand& command)
{
    const PostRaceOutcome& o = mOutcome;
    // Tested before the race type, so a bust shows this view even in a pursuit challenge. Only
    // when rewards are withheld does a bust go on to the tests below.
    if (o.busted && !o.rewardsWithheld) {
        SetPresentation(2);
        const std::string strikes = std::to_string(o.strikes);
        // This range also guards the array index: reason 1 reads entry 0 and reason 4 reads entry
        // 3.
        if (o.impoundReason >= 1 && o.impoundReason <= 4) {
            static constexpr const char* kMessages[] = {
                "~POSTRACE_IMPOUND_MESSAGE_THREE_STRIKES", "~POSTRACE_IMPOUND_MESSAGE_GARAGE_FLOW",
                "~POSTRACE_IMPOUND_MESSAGE_NO_CARS", "~POSTRACE_IMPOUND_MESSAGE_SHOP_FLOW"};
            PostTitle(0, "~POSTRACE_IMPOUNDED");
            Call("SetAppearSFX", {"EVENT_SPLASH_IMPOUNDED"});
            Call("AddBustedBar", {"0"});
            AddMessage(0, kMessages[o.impoundReason - 1]);
            // The second argument is "1" when the car is impounded or the game is over, and "0"
            // for a plain bust.
            Call("SetStrikes", {strikes.c_str(), "1"});
            SetFlowState(3);
        } else if (o.impoundReason == 5 || o.impoundReason == 6) {
            PostTitle(0, "~POSTRACE_GAME_OVER");
            Call("AddBustedBar", {"0"});
            AddMessage(0, "~POSTRACE_IMPOUND_MESSAGE_GAME_OVER");
            Call("SetStrikes", {strikes.c_str(), "1"});
            SetFlowState(3);
        } else {
            PostTitle(0, "~POSTRACE_YOURE_BUSTED");
            Call("SetAppearSFX", {"EVENT_SPLASH_BUSTED"});
            Call("SetStrikes", {strikes.c_str(), "0"});
            Call("AddBustedBar", {"0"});
            AddCash(0, "~POSTRACE_LBL_BUSTED_FEE", command.fine);
            AddSpace(0);
            AddCash(0, "~POSTRACE_LBL_PLAYER_CASH", command.cash);
            AddSpace(0);
            Call("SubtractLines", {"0", "3", "1"});
            // The fee is charged; a fee above the player's cash leaves nothing, never a debt.
            const double left = double(command.cash) - double(command.fine);
            // With 5000 cash and a fee of 800 the player keeps 4200; with 500 cash the result is
            // 0. It is computed from the command's own cash figure, so showing the same command
            // again writes the same amount instead of charging twice. The upper limit keeps the
            // cast within int32_t.
            Seam<IData>::Get().SetInt(kPlayerCash, left > 0.0 ? int32_t(left < 2.0e9 ? left : 2.0e9) : 0);
            SetFlowState(3);
        }
        return;
    }
    // Covers pursuits outside any event as well as events whose outcome says the pursuit ended;
    // what remains for the check at the end is the pursuit challenges.
    if (o.raceType == kRaceNone || o.pursuitEnded) {
        // Reached only by a bust with rewards withheld: no title, row or flow state is sent, and
        // the cash stays untouched.
        if (o.busted)
            return;
        PostTitle(0, "~POSTRACE_YOU_EVADED");
        Call("SetAppearSFX", {"EVENT_SPLASH_EVADED"});
        AddTime(0, "~POSTRACE_LBL_PURSUIT_LENGTH", command.pursuitLength);
        AddCash(0, "~POSTRACE_LBL_COST_TO_STATE", command.costToState);
        AddNumber(0, "~POSTRACE_LBL_NUM_POLICE_DEPLOYED", command.copsDeployed);
        AddNumber(0, "~POSTRACE_LBL_NUM_POLICE_DISABLED", command.copsDestroyed);
        AddSpace(0);
        AddBounty(0, "~POSTRACE_LBL_BOUNTY_AWARDED", command.bountyAwarded);
        AddNumber(0, "~POSTRACE_LBL_STYLE_POINTS", int32_t(command.stylePoints));
        if (mSkillsEarned)
            Call("AddDataPairAsAward", {"0", "~POSTRACE_LBL_DRIVER_SKILLS",
                                        (std::string("^") + FELocalizer::GetString(kDriverSkillsAwardText)).c_str(),
                                        kPostRaceGold});
        AddSpace(0);
        SetXpIcon(0, o.level, o.levelProgress);
        SetFlowState(3);
        return;
    }
    // Relies on the challenge types being numbered consecutively from bounty to escape. Any other
    // type leaves the panel without a title.
    if (o.raceType >= kRaceChallengeBounty && o.raceType <= kRaceChallengeEscape)
        ChallengeView(command);
}

void PostRace::ChallengeView(const WantedCommand& command)
{
    const PostRaceOutcome& o = mOutcome;
    ResultTitle(0, true);
    if (o.dominated)
        Call("AddDominatedBar", {"0"});
    // The challenge types show the same five rows in different orders, so each row is a small
    // function that the cases below call in their own order.
    auto deployed = [&] { AddNumber(0, "~POSTRACE_LBL_NUM_POLICE_DEPLOYED", command.copsDeployed); };
    auto disabled = [&] { AddNumber(0, "~POSTRACE_LBL_NUM_POLICE_DISABLED", command.copsDestroyed); };
    auto cost = [&] { AddCash(0, "~POSTRACE_LBL_COST_TO_STATE", command.costToState); };
    auto length = [&] { AddTime(0, "~POSTRACE_LBL_PURSUIT_LENGTH", command.pursuitLength); };
    auto domination = [&] { AddTime(0, "~WM_DOMINATION", command.dominationTime); };
    switch (o.raceType) {
    case kRaceChallengeBounty:
        AddCash(0, "~POSTRACE_LBL_COST_TO_STATE_TARGET", command.eventTarget);
        // The comma operator runs its operands from left to right, so the rows are added in the
        // order written.
        cost(), deployed(), disabled(), length(), domination();
        break;
    case kRaceChallengeCopTakeout:
        AddNumber(0, "~POSTRACE_LBL_COP_TARGET", int32_t(command.eventTarget));
        deployed(), disabled(), cost(), length(), domination();
        break;
    // ShowPursuitResult lets only the challenge range through, so this handles the remaining
    // challenge types, escape among them. They have no target row.
    default:
        length(), cost(), deployed(), disabled(), domination();
        break;
    }
    AddSpace(0);
    // The target and pursuit rows above are shown for wins and losses alike; from here on only an
    // unwithheld win adds anything.
    if (o.won && !o.rewardsWithheld) {
        AddBounty(0, "~POSTRACE_LBL_BOUNTY_AWARDED", command.bountyAwarded);
        AddNumber(0, "~POSTRACE_LBL_STYLE_POINTS", int32_t(command.stylePoints));
        if (mSkillsEarned)
            Call("AddDataPairAsAward", {"0", "~POSTRACE_LBL_DRIVER_SKILLS",
                                        (std::string("^") + FELocalizer::GetString(kDriverSkillsAwardText)).c_str(),
                                        kPostRaceGold});
        SetXpIcon(0, o.level, o.levelProgress);
    }
    SetFlowState(0);
}

} // namespace FE
