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
//
// A point may name the speed kept on the leg to it ("X,Z,S", m/s), in place of kCruiseSpeed (or
// kArriveSpeed for the last). A point on the way with speed 0 is a halt: once the car passes it,
// it brakes to a stand there, holds it for kHaltSeconds, and drives on to the next point; so a
// drive can run down a highway lane at speed, stop dead and let the traffic beside it go by.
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
constexpr float kFastSpeed = 12.0f;           // m/s: above it the car keeps to its leg's line
constexpr float kLookAheadSeconds = 2.0f;     // how far along the leg it steers for, at its speed
constexpr float kLookAheadMin = 20.0f;        // m
constexpr float kFastLeadFramesPerMps = 2.25f; // the angle's look-ahead in frames, per m/s
constexpr float kPulseSpeed = 18.0f;          // m/s: above it a steering key is held every other frame
constexpr float kHaltSeconds = 2.0f;  // a halt's stand
constexpr float kTopSpeed = 80.0f;    // m/s: the most a point may name

struct Point {
    float x = 0.0f, z = 0.0f;
    float speed = -1.0f; // m/s on the leg to it; below 0: the drive's own (0: a halt)
};

// The points of "X,Z/X,Z,S/..." (at least one; metres, x east, z north, an optional speed in m/s
// from 0 to kTopSpeed); false for a list that is empty, malformed or not finite.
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
