#pragma once
// The program's pursuit run (`--pursuit escape` or `--pursuit arrest`): the game roams free in the
// city with the player's car driven by the content's pursuit script ("pursuit_escape.txt" or
// "pursuit_arrest.txt", an input-device script on the game clock). Should no patrol car have
// started a pursuit of the player after kNoticeAfter seconds of free roaming, the run asks the cop
// manager for one at heat 1 (as a pursuit restored at a game's start is asked for); from then on
// the police AI runs the pursuit by itself.
//
// While a pursuit of the player runs, one line per second of game time tells its heat, the police
// cars and helicopters in it, its state, the strategy and road-block support it asked for, the
// road blocks standing, the bust/evade bar and what the police radio is doing. The pursuit's end
// (escaped, arrested or called off) is printed with the pursuit-state hash (a fingerprint of every
// line's values), and the run ends two seconds (120 frames) later.
#include <cstdint>
#include <string>

namespace PursuitRun {

constexpr float kNoticeAfter = 4.0f;  // seconds of free roaming before the pursuit is called in
constexpr float kEndAfter = 2.0f;     // seconds (at 60 frames a second) between the outcome and the run's end

// The script file of a mode ("escape" -> "pursuit_escape.txt"); empty for an unknown mode.
std::string ScriptFileOf(const std::string& mode);

// What the run did, for the report and tests.
struct Outcome {
    bool requested = false;
    bool roaming = false;      // the game roamed free
    bool calledIn = false;     // the run asked the cop manager for the pursuit
    bool pursued = false;      // a pursuit of the player ran
    std::string result;        // "escaped", "arrested", "called off" or "" while none
    float maxHeat = 0.0f;
    float firstHeat = 0.0f;
    int maxCops = 0;
    int maxHelicopters = 0;
    int roadBlocksDeployed = 0;
    int secondsReported = 0;
    uint32_t stateHash = 2166136261u;
};

// Starts watching for the mode's pursuit (an empty mode watches nothing).
void Request(const std::string& mode);
// Once a frame, after the frame ran.
void Update();
const Outcome& GetOutcome();
// True while a pursuit of the player runs and has not ended (the frames --frame-times measures as
// pursuit frames).
bool IsPursuing();
// The run report's line ("" when no pursuit run was asked for).
std::string DescribeRun();
void Reset();

} // namespace PursuitRun
