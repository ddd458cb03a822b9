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
// drive can run down a highway lane at speed, stop dead and let the traffic beside it go by. A
// halt written "X,Z,0,wait:N" holds its stand for N seconds (up to kLongestHalt).
//
// A point on the way with a speed may also name what the leg to it does with the traffic on it
// ("X,Z,S,pass" or "X,Z,S,ram", and with ":N" after the word the leg first asks the traffic
// manager for N ordinary traffic cars on the road ahead along its line, kPlaceSpacing apart from
// kPlaceNearest metres on for a pass, in the lane on the line's right, and kRamPlaceSpacing apart
// from kRamPlaceNearest on for a ram, in the line's own lane; a place the manager refuses, its
// budget spent, is asked for again each frame while it lies kPlaceLeast or more ahead of the
// car): while a traffic car that does not come against the
// leg's way lies ahead (within kTrafficAhead along it and kTrafficAside across), the car steers for
// it instead of the leg's line: a pass leg for the line kPassAside beside the nearest such car
// (kPassLead ahead of it), on its left, or on its right when it drives left of the leg's line (the
// leg's line runs down the middle of the lanes it passes in), so that the car runs by it in the
// next lane; a ram leg at the nearest car itself, and once within kRamReach of it (kRamAside across) the throttle
// stays down for kRamPushSeconds, when the leg ends. A leg ends at its point as any other, or once
// the car is past the point along the leg's line, whether its traffic came or not. The run says
// which car the car goes for and when it passes or reaches it. So a run meets the traffic it is to
// hear (a horn for a car run by fast, another for a car hit) whatever the traffic's own draws.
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
constexpr int kLongestHalt = 600;     // s
constexpr float kTopSpeed = 80.0f;    // m/s: the most a point may name
constexpr float kTrafficAhead = 150.0f;   // m along the leg's line a traffic car is looked for
constexpr float kTrafficAside = 10.0f;    // m across it
constexpr float kPassAside = 3.5f;        // m: a lane's width
constexpr float kPassLead = 20.0f;        // m
constexpr float kRamReach = 5.5f;         // m between the two cars' centres: touching ...
constexpr float kRamAside = 2.0f;         // ... with no more than this across the way between them
constexpr float kRamPushSeconds = 1.5f;
constexpr float kTrafficAimDegrees = 0.5f;
constexpr float kLineDegreesPerMetre = 2.0f;
constexpr float kLineMostDegrees = 10.0f;
constexpr float kLineLeadFrames = 60.0f;
constexpr float kPlaceNearest = 40.0f;    // m
constexpr float kPlaceSpacing = 30.0f;    // m
constexpr float kRamPlaceNearest = 30.0f; // m
constexpr float kRamPlaceSpacing = 30.0f; // m
constexpr float kPlaceLeast = 20.0f;     // m: a place refused is asked for again while this far ahead
constexpr int kMostPlaced = 6;

// What a leg does with the traffic on it.
enum class Traffic { kNone, kPass, kRam };

struct Point {
    float x = 0.0f, z = 0.0f;
    float speed = -1.0f; // m/s on the leg to it; below 0: the drive's own (0: a halt)
    Traffic traffic = Traffic::kNone;
    int placed = 0; // traffic cars asked for as the leg starts
    float halt = 0.0f; // s a halt stands (0: kHaltSeconds)
};

// The points of "X,Z/X,Z,S/X,Z,S,pass/X,Z,S,ram/..." (at least one; metres, x east, z north, an
// optional speed in m/s from 0 to kTopSpeed, and after a speed above 0 what the leg does with the
// traffic); false for a list that is empty, malformed or not finite.
bool ParsePoints(const std::string& text, std::vector<Point>* out);

// A traffic car as a leg sees it: where it stands and how it moves (ground x and z).
struct TrafficCar {
    float x = 0.0f, z = 0.0f, vx = 0.0f, vz = 0.0f;
};
// The car a leg along the unit way (ux, uz) from (lineX, lineZ) goes for, of `cars`, with the car at
// (x, z): the nearest ahead of it along the way (up to kTrafficAhead) within kTrafficAside of the
// way's line through the car that does not come against the way (the index, -1 for none); and in
// (aimX, aimZ) the point the car steers for: that car itself for a ram, for a pass the point
// kPassAside beside it and kPassLead on along the way, on its left unless it stands more than
// half kPassAside left of the leg's line; a car kPassAside or more off the leg's line is passed on
// the line itself (kPassLead on from level with it).
int TrafficTarget(Traffic traffic, float x, float z, float lineX, float lineZ, float ux, float uz,
                  const std::vector<TrafficCar>& cars, float* aimX, float* aimZ);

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
