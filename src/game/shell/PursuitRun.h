#pragma once
// The program's pursuit run (`--pursuit escape` or `--pursuit arrest`): the game roams free in the
// city with the player's car driven by the content's pursuit script ("pursuit_escape.txt" or
// "pursuit_arrest.txt", an input-device script on the game clock), which only puts the throttle
// down at the start; from the script's last change on the run drives the car itself through the
// same scripted keyboard, round the city's loop as the road-block drive goes (below): round three
// corners of the demo city's streets in their right-hand lanes, running by the traffic on its way
// or following it, giving way at the corners, and back west along its south street: as the player's car
// nears the loop's corner (300, 0), the run places a patrol car on the south street facing it (as a
// script places a cop), and the patrol car calls the speeding car in by itself. Until then one line
// a second tells where the car is. Should no police car have started a pursuit of the player after
// kNoticeAfter seconds of free roaming (the road-block drive: once it comes down the link street,
// below), the run asks the cop manager for one at heat 1 (as a pursuit restored at a game's start
// is asked for); from then on the police AI runs the pursuit by itself.
//
// While a pursuit of the player runs, one line per second of game time tells its heat, the police
// cars and helicopters in it, its state, the strategy and road-block support it asked for, the
// road blocks standing (where the newest stands and how far the car has to it), the bust/evade bar and what the police radio is doing,
// where the helicopter flies and, for each police car in the pursuit, its vehicle number, where it
// is, how far from the car, how fast it goes and its AI's goal and action; a road block the
// police put up is said once, with where it stands. The pursuit's end (escaped, arrested or called
// off) is printed with the pursuit-state hash (a fingerprint of every line's values), and two
// seconds (120 frames) later the run says what the police, the radio and the music made of it
// (with the game time that passed meanwhile: a results screen may hold the game) and ends.
//
// Two camera shots are asked for as the police close in, as a mission's data asks for them: once
// the pursuit's helicopter flies within kHelicopterShotRange of the car, the cop camera on the
// helicopter; once a road block stands ahead of the car (within kRoadBlockShotAngle of its way)
// and within kRoadBlockShotRange, the cop camera on one of the road block's cars that stand at it
// (within kRoadBlockStandingRange of its centre: a car the block sent after the suspect stays one
// of its cars as it drives off, and a cut on it would not show the block). The camera may
// refuse a shot (something stands between it and the target): the run asks again a second later.
// Each taken shot is said; when the run writes named pictures (`--picture-screens`), kShotSettle
// frames after asking it writes "pursuit_helicopter.png" or "pursuit_roadblock.png": the director
// cuts to the cop camera half a second after the request and holds it two seconds, and the camera
// has swung and zoomed onto its target 1.3 s into the cut. With the road block's picture, the run
// says, for each police vehicle out (the block's cars named as such) and then for each other active
// vehicle (named "vehicle": the player's car, the traffic), where its body's box lies on
// the screen in that picture (the box's corners as they stood in the frame pictured, through the
// view's matrices the renderer built for it; shares of the screen's width and height from its top
// left corner) and where the middle of its roof lies, or that it lies off the screen.
//
// `--pursuit escape`: the approach goes on from the loop's end west along the south street's lane
// past the corner (0, 0) onto the open ground west of the city (kEscapeApproachEndX), and from
// there the run drives the car on, steering for a point of its route a little ahead of the car and
// passing by any road block standing on its way.
// First it holds the police close at kEscapeHoldCruise on a route round the city along the
// highway until the chase has shown itself (the heat risen, the helicopter over the car, a road
// block met and passed, the radio told of the car off the road), then it breaks away at
// kEscapeCruise, a speed below the car's top speed, round a ring about the city (kEscapeRing):
// flat out along the open ground beside the highway, then round the open ground north of the
// city, well inside the world's edges, passing by the police cars standing in its way, until the
// police lose sight of it and the cooldown runs out. It gets away by its driving alone (never
// through an edge's reset). The run says when it takes the car and when it breaks away (and what
// of the chase it saw by then).
//
// `--pursuit arrest`: the approach ends at the loop's end on the south street, and from there the
// run drives the car along the route guidance's route (in its lanes, as the road-block drive's
// routes along the streets) west along the street past the patrol car, down the link street and east
// along the highway (kArrestGoal), its bends at kArrestCorner, until the chase has shown itself
// (a road block stood, the radio told which way the car goes, the heat rose) or the car nears the
// goal or has been chased kArrestDriveAtMost seconds; then it brakes the car to a stand, lets the
// brake go, and the police box it in. It says when it takes the car and when it brakes (and why).
//
// `--pursuit roadblock` drives into a road block: its script ("pursuit_roadblock.txt") only puts
// the throttle down at the start. From the script's last change on (whether or not a pursuit runs
// yet) the run drives the car itself through the same scripted keyboard, steering along routes
// round every corner (no timed turn): round the city's loop (north up the west street, east along
// the north street, south down the east street and round onto the south street, in their
// right-hand lanes kRoadBlockLoopLane off their middles, its corners at kRoadBlockCorner), past
// the patrol car, then along the route guidance's route down the link street to the highway. As
// the car comes down the link street the run calls it in (kRoadBlockCallInZ): the police put up
// their first block while few of their cars are out (the cop manager asks for one only while it
// has room for the block's cars), so the drive is where that block will stand ahead of it when it
// comes. On the highway heading east the drive leaves it for the waiting ring on the open ground
// beside it (kRoadBlockWait*), clear of its traffic, where all the way the 250 m ahead the police
// site a block lie on the highway, and drives round it until a block stands. A block that stands
// ahead of the car, awaiting it from its side, is driven at at up to kRoadBlockDashCruise: onto the
// road's line through it kRoadBlockWaitLineUp short of it, its bends taken at kRoadBlockCorner; one that does
// not (behind the car, or awaiting it from the far side) is passed by on the ring. From
// kRoadBlockStraightAt metres on it steers straight at the block's car that stands nearest
// the line the car drives along the road (the least way across to line up), lined up on the road's
// line through that car (RouteSteering::LineUp, kRoadBlockLineUpShare
// of its way short of the car): left or right held while that point lies more than
// kRoadBlockAimDegrees off the car's way (as the angle will be kRoadBlockAimLead frames on at the
// rate it moves), so the car crosses the spike strips laid before the block's cars and strikes one
// square, and it keeps steering for that car until kRoadBlockAimUntil short of it. The run says
// where each block stands as the police put it up (and where the car was and which way it went),
// when the drive turns for the block or passes one by and at which car it steers, when the car
// comes within kRoadBlockReachedRange of the block's centre (at what speed, and how long after the
// block stood), and kRoadBlockAfter seconds later where the car is, how fast, and what its tyres
// are (punctured, flat) as the spike strips left them; then it lets the throttle go and brakes to a
// stand, lets the brake go, and the police take the car.
// A replay of a captured run is driven by its journal (which holds the keys the run held): its
// script makes no change there, and the run neither drives nor tells of its drive. Every change of a tyre's state
// is said as it comes.
//
// `--pursuit witness` drives round the loop's first two corners and down its east street
// ("pursuit_witness.txt") to show a witness's 911 call:
// kWitnessCallInAt seconds into free roaming, once the car has crawled round its first corner onto
// the north street, the run asks the cop manager for a pursuit at heat 1, and kWitnessCallOffAt
// seconds in, as the car speeds east along that street, it calls every pursuit off (as a script ends
// one, before the police catch the car braking for its next corner) and lets no new one start, so
// the police radio knows the police's level and then hears no pursuit. (Called in while the car
// still ran north up the west street, the police car sent from the north end of that street turned
// round to take the streets' way and stood in the car's path.) As the car turns south down the east
// street the run places traffic on the street just ahead of it, and once the script has made its
// last change (the throttle on down the street) the run drives the car at that traffic through the
// scripted keyboard, as the road-block drive steers: full throttle at the nearest traffic car
// ahead within kWitnessDriveRange, so the car runs into it at speed whatever lane it keeps and
// wherever along the street it is overtaken. The run says when it turns for a car and when it
// comes within kWitnessReachedRange of it; it pushes the car along for kWitnessPushFor seconds
// more, then lets the throttle go, brakes to a stand and lets the brake go. The dispatcher gives a
// caller's 911 report of the hit. One line a second tells where the car is and what the radio
// said; the run ends kWitnessEndAt seconds into free roaming.
#include <cstdint>
#include <string>

namespace host {
class ScriptedInputSource;
}

namespace PursuitRun {

constexpr float kNoticeAfter = 75.0f; // seconds of free roaming before the pursuit is called in
// The patrol car: placed once the player's car comes within kPatrolTriggerRadius of the trigger
// point, on the south street's eastbound lane at kPatrolAt, facing east.
constexpr float kPatrolTriggerX = 300.0f, kPatrolTriggerZ = 0.0f, kPatrolTriggerRadius = 40.0f;
constexpr float kPatrolAtX = 30.0f, kPatrolAtZ = -1.75f;
constexpr const char* kPatrolModel = "cop_car_med";
constexpr float kEndAfter = 2.0f;     // seconds (at 60 frames a second) between the outcome and the run's end
constexpr float kWitnessCallInAt = 16.0f, kWitnessCallOffAt = 22.0f, kWitnessEndAt = 60.0f;
// The witness run's traffic: once the pursuit is off and the player's car comes within
// kWitnessTrafficRadius of the east street's north end (the car has turned south onto it), the run
// places kWitnessTrafficCount traffic car(s) on the street ahead of it, kWitnessTrafficNearest to
// kWitnessTrafficFarthest metres along the road (as a race's start places traffic ahead).
constexpr float kWitnessTrafficX = 305.0f, kWitnessTrafficZ = 175.0f, kWitnessTrafficRadius = 10.0f;
constexpr int kWitnessTrafficCount = 2;
constexpr float kWitnessTrafficNearest = 10.0f, kWitnessTrafficFarthest = 30.0f;
// The witness's drive at that traffic: how far ahead it looks for a traffic car, when it has
// reached one (metres between the cars' centres) and how long it pushes it along after that.
constexpr float kWitnessDriveRange = 80.0f; // m
constexpr float kWitnessReachedRange = 6.0f; // m
constexpr float kWitnessPushFor = 3.0f;     // s
constexpr float kHelicopterShotRange = 60.0f;   // m, along the ground
constexpr float kRoadBlockShotRange = 120.0f;   // m
constexpr float kRoadBlockStandingRange = 15.0f; // m
constexpr float kRoadBlockShotAngle = 50.0f;    // degrees either side of the car's way
constexpr int kShotSettle = 120; // frames from asking for a shot to its picture
// The road-block drive: how far off the car's way the block may lie before it steers, when the car has reached it, and how long
// after that it looks at the car again.
constexpr float kRoadBlockAimDegrees = 4.0f;
constexpr float kRoadBlockAimLead = 40.0f; // frames
constexpr float kRoadBlockReachedRange = 12.0f; // m from the block's centre
constexpr float kRoadBlockAimUntil = 3.0f;      // m short of the block's car aimed at
constexpr float kRoadBlockLineUpShare = 0.5f;   // of the car's way along the road to that car
constexpr float kRoadBlockAfter = 1.0f;         // s
// The run's drives along a route: the point steered for lies kRouteLookAhead seconds of the car's
// speed ahead (at least kRouteLookAheadLeast metres); the car brakes while that point lies more
// than kRouteBrakeDegrees off its way at more than kRouteBrakeSpeed.
constexpr float kRouteLookAhead = 1.2f;       // s
constexpr float kRouteLookAheadLeast = 30.0f; // m
constexpr float kRouteBrakeDegrees = 50.0f;
constexpr float kRouteBrakeSpeed = 25.0f;     // m/s
// A route down the streets' lanes steers while that point lies more than kRouteAimDegrees off its
// way (as the angle will be kRoadBlockAimLead frames on): so it keeps to the lane it runs down (a
// lane's 1.75 m off the middle line is 3.3 degrees at 30 m), clear of the traffic coming the other
// way. A route over open ground steers beyond kRoadBlockAimDegrees.
constexpr float kRouteAimDegrees = 1.0f;
// A road block the escape's drive meets on its way is passed by: once it lies ahead within
// kPassByRange metres and less than kPassByClear from the way to the route's point, the drive
// steers for the point kPassByClear beside it.
constexpr float kPassByRange = 150.0f; // m
constexpr float kPassByClear = 24.0f;  // m
// A traffic car on the leg a route down the streets' lanes runs along, within kRoutePassAhead
// metres ahead and short of the leg's end, is run by in the lane beside it (no road block in the
// way).
constexpr float kRoutePassAhead = 80.0f; // m
// It runs by in the lane beside only while no car comes against its way that would meet it within
// kRoutePassClearTime seconds (looked for up to kRoutePassClearAhead metres on; on a street of one
// lane each way that lane is the oncoming traffic's); else it follows the car ahead, no faster
// than it, braking within kRouteFollowGap metres (and a metre for each m/s it closes) of it.
constexpr float kRoutePassClearAhead = 120.0f; // m
constexpr float kRoutePassClearTime = 2.5f;    // s
constexpr float kRouteFollowGap = 12.0f;       // m
// Such a route gives way at its corners (the points where it turns, RouteSteering::GivesWayAtCorner):
// within kRouteYieldLook metres of a corner it brakes (and waits) while a traffic car comes along
// the next leg against its way, within kRouteYieldAside of that leg's line, closer to the corner
// than kRouteYieldNear metres or kRouteYieldTime seconds of its own speed (or is still crossing
// it, up to kRouteYieldPast beyond): the car turning into the next street swings out over that
// street's middle line and meets the oncoming car head on.
constexpr float kRouteYieldLook = 40.0f;  // m
constexpr float kRouteYieldAside = 10.0f; // m
constexpr float kRouteYieldNear = 12.0f;  // m
constexpr float kRouteYieldTime = 5.0f;   // s
constexpr float kRouteYieldPast = 4.0f;   // m
// A route with a corner speed of its own brakes to it before a bend: where the route
// kRouteBendLook seconds of the car's speed on lies more than kRouteBendDegrees off its way.
constexpr float kRouteBendLook = 2.0f; // s
constexpr float kRouteBendDegrees = 30.0f;
// Such a route is driven with the throttle off while its point lies more than kRouteLiftDegrees
// off the car's way.
constexpr float kRouteLiftDegrees = 30.0f;
constexpr float kRouteLiftSpeed = 10.0f; // m/s
// The arrest's drive: from the script's last change on the south street, along the route
// guidance's route to kArrestGoal on the highway (west along the street, down the link street and
// east along the highway) at up to kArrestCruise, its bends at kArrestCorner, until a road block
// has stood, the radio has said the direction the car takes and the heat has risen, or the car
// comes within kArrestGoalRadius of the goal, or kArrestDriveAtMost seconds of the pursuit have
// passed; then it brakes to a stand and lets go.
constexpr float kArrestGoalX = 500.0f, kArrestGoalZ = -100.0f, kArrestGoalRadius = 30.0f;
constexpr float kArrestCruise = 30.0f; // m/s
constexpr float kArrestCorner = 15.0f; // m/s
constexpr float kArrestDriveAtMost = 90.0f; // s
// The road-block drive's loop round the city: its streets' right-hand lanes kRoadBlockLoopLane
// from their middles, ending on the south street at x = kRoadBlockLoopEndX.
constexpr float kRoadBlockLoopLane = 1.75f;   // m
constexpr float kRoadBlockLoopEndX = 250.0f;
// The escape's approach goes on from the loop's end west along the south street's lane, past the
// corner (0, 0), to x = kEscapeApproachEndX on the open ground west of the city.
constexpr float kEscapeApproachEndX = -120.0f;
// The road-block drive takes the car along the route guidance's route to kRoadBlockGoal (east along
// the highway, z = kRoadBlockGoalZ) at up to kRoadBlockCruise, its bends at kRoadBlockCorner.
constexpr float kRoadBlockGoalX = 560.0f, kRoadBlockGoalZ = -100.0f, kRoadBlockGoalRadius = 30.0f;
constexpr float kRoadBlockCruise = 30.0f; // m/s
constexpr float kRoadBlockCorner = 15.0f; // m/s
// The road-block drive's waiting ring beside the highway (z = kRoadBlockGoalZ), which it joins
// kRoadBlockWaitJoin metres on once on the highway heading east past x = kRoadBlockWaitFromX: east
// kRoadBlockWaitAside south of its middle from x = kRoadBlockWaitWestX to kRoadBlockWaitEastX, a
// half circle across it, and west as far north of it (kRoadBlockWaitArcPoints legs to a half
// circle), driven at kRoadBlockWaitCruise (above the speed the police arrest a car at) clear of
// the highway's traffic. Along both sides the 250 m ahead where the police site a block lie on the
// highway. The run calls the car in as it comes down the link street (within kRoadBlockCallInAside
// of x = 0) past z = kRoadBlockCallInZ, or kRoadBlockNoticeAtMost seconds into free roaming at the
// latest. A block that stands more
// than kRoadBlockWaitAhead ahead of the car, awaiting it from its side (the road's way there
// within kRoadBlockWaitFacing, as a cosine, of the car's), is driven at from the ring, onto the
// road's line kRoadBlockWaitLineUp short of it; any other is passed by.
constexpr float kRoadBlockWaitFromX = 10.0f, kRoadBlockWaitJoin = 100.0f;
constexpr float kRoadBlockWaitWestX = 80.0f, kRoadBlockWaitEastX = 340.0f;
constexpr float kRoadBlockWaitAside = 22.0f;
constexpr int kRoadBlockWaitArcPoints = 8;
constexpr float kRoadBlockWaitCruise = 25.0f; // m/s
constexpr float kRoadBlockNoticeAtMost = 150.0f; // s
constexpr float kRoadBlockCallInZ = -60.0f, kRoadBlockCallInAside = 10.0f;
constexpr float kRoadBlockWaitAhead = 100.0f; // m
constexpr float kRoadBlockWaitFacing = 0.7f;
constexpr float kRoadBlockWaitLineUp = 70.0f; // m
// The loop's corners (right turns from lane to lane, the oncoming traffic beside the lane turned
// into) are taken at kLoopCorner: faster, the car swings out over the next street's middle line.
constexpr float kLoopCorner = 8.0f; // m/s
// Driving at a block, the drive takes the route onto its road at up to kRoadBlockDashCruise and
// steers straight at it from kRoadBlockStraightAt metres on.
constexpr float kRoadBlockDashCruise = 36.0f; // m/s
constexpr float kRoadBlockStraightAt = 60.0f; // m
// The escape's breakaway ring round the city, driven counter-clockwise at up to kEscapeCruise
// m/s (below any demo car's top speed): flat out east along the open ground south of the
// highway (z = kEscapeRingSouthZ, the hold route's south side, 25 m south of the eastbound lanes'
// traffic and of the cars of the police's road blocks on the highway beside it) from x =
// kEscapeRingWestX to kEscapeRingEastX, then half circles of kEscapeRingRadius round each end
// joined by a straight north of the city. Outside the city's blocks and well inside the world's
// edges (the east bend's far side 70 m short of the east edge), so a car running wide at speed
// stays on the world. The throttle stays down through the ring's bends: lifting it at speed
// throws the car's tail out (a car on the ring's bends that lifted wherever its body turned 8
// degrees off its way slid on at 20 to 30 degrees and lost half its speed, and a car the police
// rammed sideways stayed at the speed it lifted from while they held it).
constexpr float kEscapeRingSouthZ = -130.0f;
constexpr float kEscapeRingWestX = -200.0f, kEscapeRingEastX = 290.0f;
constexpr float kEscapeRingRadius = 290.0f;
constexpr float kEscapeRingLeg = 60.0f; // m
constexpr int kEscapeRingArcPoints = 18;
constexpr float kEscapeCruise = 55.0f; // m/s
// On the ring the drive passes by a police car in its way as it passes a road block: the nearest
// one standing or going slower than kEscapePassCopSlower of the car's speed, kEscapePassCopNear to
// kEscapePassCopAhead metres ahead and within kEscapePassCopAside of the car's way (a car the
// police left standing on the ring's line, or one braking across it to box the car in).
constexpr float kEscapePassCopNear = 5.0f, kEscapePassCopAhead = 80.0f; // m
constexpr float kEscapePassCopAside = 8.0f;                             // m
constexpr float kEscapePassCopSlower = 0.6f;
// Before it breaks away the escape's drive takes the car round the city at kEscapeHoldCruise, so
// the police keep up (not so slowly that their cars, which follow the road round its bends, run
// up behind it and ram it to a stand on the open ground), on a route whose south side runs along kEscapeHoldSouth, 30 m south of the
// highway (where the police put up their road blocks ahead of the car), until the heat has risen
// kEscapeHeatRise above its start, the helicopter has flown within kEscapeHelicopterNear of the
// car for kEscapeHelicopterNearFor seconds, a road block has stood and is gone and the radio has
// told of the car off the road; or for kEscapeHoldAtMost seconds at most. When the radio has not
// told of the car off the road by the time the hold starts, that side dips north across the
// highway to kEscapeHoldDip from kEscapeHoldDipFromX to kEscapeHoldDipToX, into the radio's
// off-road zone over the south street's ground (x 20 to 300, z -100 to 100), away from where the
// police put their highway blocks (x 50 and 310).
constexpr float kEscapeHoldCruise = 34.0f; // m/s
// Round the city it steers round a road block in its way at no more than kEscapeHoldPassSpeed:
// a block the police put up where the route leaves the highway's side for the open ground to
// the north stands right across the car's way there, and at the cruise the car turns too widely
// to get by it and runs into its cars.
constexpr float kEscapeHoldPassSpeed = 20.0f; // m/s
constexpr float kEscapeHoldSouth = -130.0f;
constexpr float kEscapeHoldDip = -85.0f;
constexpr float kEscapeHoldDipFromX = 170.0f, kEscapeHoldDipToX = 230.0f;
constexpr float kEscapeSideHoldAside = 5.0f, kEscapeSideHoldAlong = 3.0f; // m
constexpr float kEscapeSideHoldBrake = 15.0f;                           // m/s
constexpr float kEscapeHeatRise = 0.05f;
constexpr float kEscapeHelicopterNear = 40.0f;    // m
constexpr float kEscapeHelicopterNearFor = 10.0f; // s
constexpr float kEscapeHoldAtMost = 260.0f;       // s

// The script file of a mode ("escape" -> "pursuit_escape.txt", "roadblock" ->
// "pursuit_roadblock.txt", "witness" -> "pursuit_witness.txt"); empty for an unknown mode.
std::string ScriptFileOf(const std::string& mode);

// What the run did, for the report and tests.
struct Outcome {
    bool requested = false;
    bool roaming = false;      // the game roamed free
    bool calledIn = false;     // the run asked the cop manager for the pursuit
    bool patrolPlaced = false; // the run placed its patrol car on the route
    bool pursued = false;      // a pursuit of the player ran
    std::string result;        // "escaped", "arrested", "called off" or "" while none
    float maxHeat = 0.0f;
    float firstHeat = 0.0f;
    int maxCops = 0;
    int maxHelicopters = 0;
    int roadBlocksDeployed = 0;
    int secondsReported = 0;
    bool helicopterShot = false; // the camera took the helicopter shot
    bool roadBlockShot = false;  // the camera took the road-block shot
    bool calledOff = false;    // the witness run called the pursuit off
    bool trafficPlaced = false; // the witness run placed its traffic ahead of the car
    int reports911 = 0;        // the 911 report lines the radio said (the witness run)
    bool brokeAway = false;        // the escape's drive broke away
    bool roadBlockDriven = false;  // the road-block drive turned for a block
    bool roadBlockReached = false; // and came within kRoadBlockReachedRange of its centre
    float roadBlockSpeed = 0.0f;   // m/s as it did
    float roadBlockSpeedAfter = -1.0f; // m/s kRoadBlockAfter later (-1: not yet)
    int tyresPunctured = 0;        // tyres of the player's car punctured or flat, at most
    uint32_t stateHash = 2166136261u;
};

// Starts watching for the mode's pursuit (an empty mode watches nothing); with `pictures` the
// run writes a named picture of each camera shot it asks for. `keys` is the scripted keyboard the
// road-block drive holds its keys on (null: that drive never takes the car).
void Request(const std::string& mode, bool pictures = false, host::ScriptedInputSource* keys = nullptr);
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
