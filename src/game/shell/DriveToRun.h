#pragma once
// The program's drive to a stand (`--drive-to X,Z/X,Z/...` with `--input-script`): once the input
// script has made its last change, the run drives the player's car itself through the script's
// keyboard, by way of each point in turn to the last, where it brakes to a stand and lets the keys
// go. The car keeps to kCruiseSpeed on the way and to kArriveSpeed over the last leg; it steers
// with left or right held while the next point lies more than kAimDegrees off its way (as the angle
// will be kAimLeadFrames on at the rate it moves). A point on the way counts as passed within
// kPassRange of the car's centre; the last is reached within kArriveRange, or where the car comes
// no nearer to it once within kNearRange. The car then stands where the script alone could not
// put it to the metre: across a street, say, from the pavement beside it. The run says when it
// heads for each point and where the car stands, and which way it faces.
#include <string>
#include <vector>

namespace host {
class ScriptedInputSource;
}

namespace DriveToRun {

constexpr float kCruiseSpeed = 7.0f;  // m/s on the way
constexpr float kArriveSpeed = 2.5f;  // m/s over the last leg
constexpr float kAimDegrees = 3.0f;
constexpr float kAimLeadFrames = 20.0f;
constexpr float kPassRange = 4.0f;    // m
constexpr float kArriveRange = 0.5f;  // m
constexpr float kNearRange = 2.0f;    // m

struct Point {
    float x = 0.0f, z = 0.0f;
};

// The points of "X,Z/X,Z/..." (at least one; metres, x east, z north); false for a list that is
// empty, malformed or not finite.
bool ParsePoints(const std::string& text, std::vector<Point>* out);

// Starts the drive over `points` on the scripted keyboard `keys` (no points or no keys: nothing
// is driven).
void Request(const std::vector<Point>& points, host::ScriptedInputSource* keys);
// Once a frame, after the frame ran.
void Update();
// Whether the car has been brought to its stand; and a line for the run's report.
bool Arrived();
std::string DescribeRun();
void Reset();

} // namespace DriveToRun
