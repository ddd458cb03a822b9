#include "game/shell/PursuitRun.h"
#include "game/shell/PictureBoxes.h"
#include "game/shell/RouteSteering.h"
#include "game/shell/DriveToRun.h"

#include "game/ai/public/AIInterfaces.h"
#include "game/ai/public/GpsRoute.h"
#include "game/ai/public/IAISystem.h"
#include "game/ai/public/IVehicleAI.h"
#include "game/audio/public/IAudio.h"
#include "game/camera/public/ICameras.h"
#include "game/core/attrib/AttribKey.h"
#include "game/engine/events/MainEventSchedule.h"
#include "game/engine/events/targets/SimInterfaces.h"
#include "game/engine/sim/SimSystem.h"
#include "game/gameplay/public/GameplayInterfaces.h"
#include "game/gameplay/public/IGameplay.h"
#include "game/render/public/NextFramePicture.h"
#include "game/engine/events/targets/VehicleInterfaces.h"
#include "game/speech/public/ISpeech.h"
#include "host/InputDevices.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <iterator>
#include <vector>

namespace PursuitRun {
namespace {

// The pursuit states as IPursuit numbers them.
constexpr int kStatePursuing = 0, kStateBackup = 1, kStateCooldown = 2, kStateBusted = 3, kStateEscaped = 4;

// A camera shot the run asks for: when it was last tried (game seconds) and the frames left to its
// picture (-1: none to take).
struct Shot {
    double triedAt = -1.0e9;
    int pictureIn = -1;
};

// The vehicles as the road-block picture draws them (the police first, then every other active
// vehicle: the player's car, the traffic, the racers): each one's body box, its corners kept in the
// frame after the one the picture is asked in (the frame it draws), told as the screen's part it
// covers a frame later, once the renderer has built the view's matrices for that picture.
struct BlockInPicture {
    static constexpr int kPolice = 16;           // the first police vehicles kept
    static constexpr int kVehicles = kPolice + 16; // and the first other vehicles after them
    bool due = false;     // the picture was asked for: the boxes are kept in the next frame
    bool pending = false; // kept: told in the next frame
    int vehicles = 0; // kept
    int police = 0;   // of them police vehicles (the first ones)
    int inBlock = 0;  // police cars in the block
    unsigned vehicle[kVehicles] = {};
    bool blocks[kVehicles] = {}; // one of the block's listed cars
    bVector3 at[kVehicles] = {};
    bVector3 corners[kVehicles][8] = {};
    bVector3 roof[kVehicles] = {}; // the middle of the box's top face, where a light bar stands
};

// A drive's aim at its target: how far off the car's way the target lay a frame ago.
using RouteSteering::Aim;

// The road-block drive's car: the block it drives at, the keys it holds, its aim and what it saw
// of the tyres.
struct BlockDrive {
    bVector3 target{0.0f, 0.0f, 0.0f};
    bVector3 way{0.0f, 0.0f, 0.0f}; // the road's direction at the block
    bool carChosen = false;           // the drive steers straight at one of the block's cars ...
    bVector3 aimAt{0.0f, 0.0f, 0.0f}; // ... standing here
    int held = 0; // bit 0 gas, 1 brake, 2 left, 3 right
    Aim aim;
    double reachedAt = -1.0;
    double stoodAt = -1.0; // when the block driven at was first seen standing (game seconds)
    bool stopped = false; // done: throttle off, brake held
    int tyres[4] = {0, 0, 0, 0};
};

// The witness's drive at the traffic placed ahead: whether it has turned for a car, when it
// reached one, and whether it is done.
struct TrafficDrive {
    bool driving = false;
    double reachedAt = -1.0;
    bool stopped = false;
    Aim aim;
};

// A drive along a route of points: the route (where the car stands on it), its aim, whether it
// has stopped and the speed it takes the route's bends at.
struct RouteDrive : RouteSteering::Route {
    Aim aim;
    bool stopped = false;
    float cornerSpeed = 0.0f; // m/s the route's bends are taken at (0: no limit of its own)
    float passSpeed = 0.0f;   // m/s a road block in the way is steered round at (0: no limit of its own)
    // A route the road-block drive takes down the streets' lanes: the drive keeps to its lane (it
    // steers beyond kRouteAimDegrees) and runs by the traffic on its leg. The other routes (the
    // escape's over open ground, the arrest's down the link street, whose story follows the way it
    // has always been driven) steer beyond kRoadBlockAimDegrees and meet the traffic as it comes.
    bool inLanes = false;
    // Game seconds since which a drive down the lanes has been nose to tail with a traffic car at
    // a crawl (below 0: it is not), and until which it backs off from it.
    double noseToTailSince = -1.0;
    double backOffUntil = -1.0;
};

struct State {
    std::string mode;
    bool pictures = false;
    host::ScriptedInputSource* keys = nullptr;
    BlockDrive block;
    TrafficDrive traffic;
    RouteDrive route;
    // The escape's and the arrest's approach round the city's loop, and whether it has ended.
    RouteDrive approach;
    bool approachDone = false;
    // The escape's marks: the frames the helicopter flew near the car, whether a road block stood
    // and was then gone (passed), whether the radio told of the car off the road, and when the
    // escape's drive took the car.
    int helicopterNearFrames = 0;
    bool roadBlockStood = false, roadBlockPassed = false, offRoadSaid = false, directionSaid = false;
    double holdFrom = 0.0;
    // The road-block drive's way until it drives at a block: 0 the loop, 1 the route guidance's
    // route to the highway, 2 onto the waiting ring beside it and round it.
    int roadBlockLeg = 0;
    bool blockPassedBy = false; // the drive said it keeps its way past the block standing
    Shot helicopter, roadBlock;
    BlockInPicture blockPicture;
    bool haveCarAt = false;
    bVector3 carAt{0.0f, 0.0f, 0.0f}; // the suspect's position a frame ago
    Outcome outcome;
    double roamStart = -1.0;
    int lastSecond = -1;
    bool haveLast = false;
    PursuitReport last;
    int framesToEnd = -1; // frames left after the outcome before the run ends (-1: no outcome yet)
    double outcomeAt = 0.0; // game time of the outcome
    bool quitAsked = false;
};

State& S()
{
    static State s;
    return s;
}

double GameSeconds() { return double(Sim::GetTimeMicroseconds()) / 1.0e6; }

const char* StateName(int state)
{
    switch (state) {
    case kStatePursuing: return "pursuing";
    case kStateBackup: return "awaiting backup";
    case kStateCooldown: return "cooldown";
    case kStateBusted: return "busted";
    case kStateEscaped: return "escaped";
    default: return "unknown";
    }
}

// What the police radio's pursuit tracking says of the pursuit now.
const char* RadioName()
{
    SpeechPursuitView view;
    if (!Seam<ISpeech>::Get().GetPursuitView(&view))
        return "silent (no police radio)";
    switch (view.subState) {
    case 0: return view.pursuerInView ? "engaged, suspect in view" : "engaged, suspect out of view";
    case 1: return "tracking, not engaged";
    case 3: return "over, cops still out";
    default: return "no pursuit";
    }
}

// The lines the police radio started since the last second.
std::string RadioSaid()
{
    std::string said = Seam<ISpeech>::Get().TakeLinesStarted();
    return said.empty() ? std::string("nothing") : said;
}

// What the music does now.
std::string MusicNow()
{
    std::string music = Seam<IAudio>::Get().MusicState();
    return music.empty() ? std::string("no sound system") : music;
}

void HashBytes(uint32_t& h, const void* data, size_t size)
{
    const auto* p = static_cast<const uint8_t*>(data);
    for (size_t i = 0; i < size; ++i) {
        h ^= p[i];
        h *= 16777619u;
    }
}

void HashReport(uint32_t& h, const PursuitReport& r)
{
    const float floats[] = {r.heat,        r.meter,       r.cooldownLeft,       r.length,
                            r.suspectAt.x, r.suspectAt.y, r.suspectAt.z, r.suspectSpeed, r.closestCop};
    for (float f : floats) {
        const float v = f == 0.0f ? 0.0f : f; // -0 and 0 are one state
        HashBytes(h, &v, sizeof v);
    }
    const int32_t ints[] = {r.state,      r.cops,        r.helicopters,       r.strategyKind, r.roadBlockKind,
                            r.roadBlocks, r.spikeStrips, r.roadBlocksDeployed, r.copsJoined,   r.seen ? 1 : 0,
                            r.copsOut,    r.requests};
    HashBytes(h, ints, sizeof ints);
}

void ReportSecond(int second, const PursuitReport& r)
{
    const std::string said = RadioSaid();
    if (said.find("OffroadMoment") != std::string::npos)
        S().offRoadSaid = true;
    if (said.find("DirectionHigh") != std::string::npos)
        S().directionSaid = true;
    char nearest[32] = "none";
    if (r.cops + r.helicopters > 0 && r.closestCop < 100000.0f)
        std::snprintf(nearest, sizeof nearest, "%.0f m", double(r.closestCop));
    // Where the newest road block stands, and how far the car has to it.
    char block[64] = "";
    if (r.roadBlocks > 0) {
        const double dx = double(r.roadBlockAt.x) - r.suspectAt.x, dz = double(r.roadBlockAt.z) - r.suspectAt.z;
        std::snprintf(block, sizeof block, " at (%.0f, %.0f), %.0f m away", double(r.roadBlockAt.x),
                      double(r.roadBlockAt.z), std::sqrt(dx * dx + dz * dz));
    }
    // Which helicopter of the pursuit it is (its vehicle number), where it flies, how far it is
    // from the car, what its AI last asked of its flight (the way it flies, its flight point's
    // level and its height above what that way measures it from, the distance to the car that
    // chose the height, as that way measures it) and how far the helicopter is from that point
    // vertically, and what its AI does.
    char helicopter[448] = "";
    if (r.helicopterSeen) {
        const double dx = double(r.helicopterAt.x) - r.suspectAt.x, dz = double(r.helicopterAt.z) - r.suspectAt.z;
        const ISimable* simable = r.helicopter != nullptr ? r.helicopter->GetSimable() : nullptr;
        const IVehicleAI* ai = r.helicopter != nullptr ? r.helicopter->GetVehicleAI() : nullptr;
        const IAIHelicopter* copter = r.helicopter != nullptr ? FindSibling<IAIHelicopter>(r.helicopter) : nullptr;
        const char* goal = ai != nullptr ? ai->GetGoalName() : "";
        const char* action = ai != nullptr ? ai->GetActionName() : "";
        char flown[256] = ", no flight asked";
        HeliFlight flight;
        if (copter != nullptr && copter->GetFlight(&flight) && flight.kind != HeliFlight::kNone) {
            const char* way = "leaving";
            const char* from = "the car";
            const char* measured = "in a straight line";
            char swoop[40] = "";
            switch (flight.kind) {
            case HeliFlight::kRoad:
                way = "flying the road ahead";
                from = "the road";
                measured = "along the ground";
                break;
            case HeliFlight::kFollow:
                way = "following the car";
                from = "the car's way ahead";
                break;
            case HeliFlight::kSwoop:
                way = "swooping at the car";
                std::snprintf(swoop, sizeof swoop, " (begun at %.1f mph)", double(flight.swoopFromSpeed) * 2.237);
                break;
            default: break;
            }
            std::snprintf(flown, sizeof flown,
                          ", %s%s: its point at y = %.1f, %.1f m above %s, asked %.1f m from the car %s, the "
                          "helicopter %+.1f m from it vertically",
                          way, swoop, double(flight.point.y), double(flight.point.y) - double(flight.base.y), from,
                          double(flight.distance), measured, double(r.helicopterAt.y) - double(flight.point.y));
        }
        std::snprintf(helicopter, sizeof helicopter,
                      "; the helicopter %u at (%.0f, %.0f, %.0f), %.0f m from the car%s, %s %s",
                      simable != nullptr ? unsigned(simable->GetHandle()) : 0u, double(r.helicopterAt.x),
                      double(r.helicopterAt.y), double(r.helicopterAt.z), std::sqrt(dx * dx + dz * dz), flown,
                      *goal != '\0' ? goal : "no goal", *action != '\0' ? action : "no action");
    }
    // Where each police car of the pursuit is, how far from the car, and what its AI does.
    std::string copCars;
    for (int i = 0; i < r.listedCopCars; ++i) {
        const PursuitReport::CopCar& c = r.copCar[i];
        const double dx = double(c.at.x) - r.suspectAt.x, dz = double(c.at.z) - r.suspectAt.z;
        char one[192];
        std::snprintf(one, sizeof one, "; cop car %u at (%.0f, %.0f), %.0f m from the car, at %.1f m/s, %s %s", c.vehicle,
                      double(c.at.x), double(c.at.z), std::sqrt(dx * dx + dz * dz), double(c.speed),
                      *c.goal != '\0' ? c.goal : "no goal", *c.action != '\0' ? c.action : "no action");
        copCars += one;
    }
    std::printf("pursuit: %d s: the player's car at (%.0f, %.0f, %.0f) at %.1f m/s; heat %.2f, %d cop car(s) and %d helicopter(s) in pursuit (%d police vehicle(s) out, "
                "%d on order), %s, strategy %d, road-block support %d, %d road block(s) standing (%d spike strip(s))%s, "
                "%d deployed, suspect %s (nearest cop %s), bar %+.2f; radio: %s; the radio said %s; music: %s%s%s\n",
                second, double(r.suspectAt.x), double(r.suspectAt.y), double(r.suspectAt.z), double(r.suspectSpeed),
                double(r.heat), r.cops, r.helicopters, r.copsOut, r.requests, StateName(r.state),
                r.strategyKind, r.roadBlockKind, r.roadBlocks, r.spikeStrips, block, r.roadBlocksDeployed,
                r.seen ? "seen" : "unseen", nearest, double(r.meter), RadioName(), said.c_str(), MusicNow().c_str(), helicopter,
                copCars.c_str());
    if (r.lowestCopSeen)
        std::printf("police: %d s: the lowest police car %u stands at y = %.1f, %s\n", second, r.lowestCop,
                    double(r.lowestCopY), r.lowestCopActive ? "switched on" : "switched off");
    ++S().outcome.secondsReported;
}

void HoldKeys(int keys);

void Finish(const char* result)
{
    State& s = S();
    s.outcome.result = result;
    std::printf("pursuit: the suspect %s after %d second(s); heat %.2f at most, %d cop car(s) and %d helicopter(s) at "
                "most, %d road block(s) deployed (pursuit-state hash %08X)\n",
                result, s.outcome.secondsReported, double(s.outcome.maxHeat), s.outcome.maxCops,
                s.outcome.maxHelicopters, s.outcome.roadBlocksDeployed, s.outcome.stateHash);
    // Counted in frames, not in game time: what follows a pursuit's end may hold the simulation.
    s.framesToEnd = int(kEndAfter * 60.0f);
    s.outcomeAt = GameSeconds();
    // The escape's drive ends with the pursuit: the car rolls on.
    if (s.route.placed && !s.route.stopped) {
        s.route.stopped = true;
        HoldKeys(0);
    }
}

// Counts a shot's frames down to its picture, and takes the picture when they have run; true in
// the frame the picture is asked for.
bool SettleShot(Shot& shot, const char* picture)
{
    if (shot.pictureIn < 0)
        return false;
    if (shot.pictureIn-- > 0)
        return false;
    if (!S().pictures || !RequestNextFramePicture(picture))
        return false;
    std::printf("pursuit: the picture \"%s.png\" is asked for\n", picture);
    return true;
}

// Keeps the body box of `car` as it stands in this frame; false when it has no body or no room is
// left.
bool KeepVehicleInPicture(BlockInPicture& b, IVehicle* car, const PursuitReport& r)
{
    ISimable* simable = car != nullptr ? car->GetSimable() : nullptr;
    IRigidBody* body = simable != nullptr ? simable->GetRigidBody() : nullptr;
    if (body == nullptr || body->GetPosition() == nullptr || b.vehicles >= BlockInPicture::kVehicles)
        return false;
    const int i = b.vehicles++;
    b.vehicle[i] = unsigned(simable->GetHandle());
    b.blocks[i] = std::find(std::begin(r.roadBlockCar), std::end(r.roadBlockCar), car) != std::end(r.roadBlockCar);
    b.at[i] = *body->GetPosition();
    PictureBoxes::KeepCorners(*body, b.corners[i]);
    bVector3 half{0.0f, 0.0f, 0.0f};
    body->GetDimensions(&half);
    bVector3 roof{0.0f, half.y, 0.0f};
    body->LocalToWorld(&roof, true);
    b.roof[i] = roof;
    return true;
}

// Keeps the body boxes of the police vehicles as they stand in this frame (the road block's
// listed cars marked), then those of the other active vehicles.
void KeepBlockInPicture(const PursuitReport& r)
{
    BlockInPicture& b = S().blockPicture;
    b = BlockInPicture{};
    b.pending = true;
    b.inBlock = r.roadBlockCars;
    const int cops = VehicleList::Count(VEHICLE_LIST_COPS);
    std::vector<IVehicle*> police;
    for (int n = 0; n < cops; ++n) {
        IVehicle* car = VehicleList::At(VEHICLE_LIST_COPS, n);
        police.push_back(car);
        if (b.vehicles < BlockInPicture::kPolice)
            KeepVehicleInPicture(b, car, r);
    }
    b.police = b.vehicles;
    const int all = VehicleList::Count(VEHICLE_LIST_ALL);
    for (int n = 0; n < all && b.vehicles < BlockInPicture::kVehicles; ++n) {
        IVehicle* car = VehicleList::At(VEHICLE_LIST_ALL, n);
        if (car != nullptr && car->IsActive() && std::find(police.begin(), police.end(), car) == police.end())
            KeepVehicleInPicture(b, car, r);
    }
}

// Tells, for each kept vehicle, the part of the screen its body box covers in the picture (shares
// of the screen's width and height from its top left corner, clamped to the screen) and where the
// middle of its roof lies, or that it lies off the screen or partly behind the camera.
void TellBlockInPicture()
{
    BlockInPicture& b = S().blockPicture;
    if (!b.pending)
        return;
    b.pending = false;
    std::printf("pursuit: the road block's picture: %d police vehicle(s) in the world, %d police car(s) in the block, "
                "%d other vehicle(s)\n",
                b.police, b.inBlock, b.vehicles - b.police);
    for (int i = 0; i < b.vehicles; ++i) {
        const std::string where = PictureBoxes::Describe(b.corners[i], b.roof[i], "its roof's middle");
        const char* kind = b.blocks[i] ? "block's car" : i < b.police ? "police vehicle" : "vehicle";
        std::printf("pursuit: in the road block's picture the %s %u at (%.1f, %.1f, %.1f) %s\n", kind, b.vehicle[i],
                    double(b.at[i].x), double(b.at[i].y), double(b.at[i].z), where.c_str());
    }
}

// Asks the camera for the shot of the first of `targets` it can see (once a second until it takes
// one); true when taken.
bool TryShot(Shot& shot, bool& taken, IVehicle* player, IVehicle* const* targets, int count, double now,
             const char* what, double distance)
{
    if (taken || player == nullptr || now - shot.triedAt < 1.0)
        return false;
    shot.triedAt = now;
    for (int i = 0; i < count && !taken; ++i)
        taken = targets[i] != nullptr && Seam<ICameras>::Get().TryCopCamOn(player, targets[i]);
    if (!taken)
        return false;
    shot.pictureIn = kShotSettle;
    std::printf("pursuit: the camera turns to %s, %.0f m from the player's car\n", what, distance);
    return true;
}

// The helicopter and road-block shots (see the header), once a frame while the pursuit runs.
void AskForShots(const PursuitReport& r, double now)
{
    State& s = S();
    Outcome& o = s.outcome;
    SettleShot(s.helicopter, "pursuit_helicopter");
    TellBlockInPicture();
    if (s.blockPicture.due)
        KeepBlockInPicture(r);
    if (SettleShot(s.roadBlock, "pursuit_roadblock"))
        s.blockPicture.due = true;
    const bVector3 at = r.suspectAt;
    const bVector3 moved{at.x - s.carAt.x, 0.0f, at.z - s.carAt.z};
    const bool moving = s.haveCarAt && moved.x * moved.x + moved.z * moved.z > 1.0e-6f;
    s.carAt = at;
    s.haveCarAt = true;
    if (r.helicopterSeen) {
        const double dx = double(r.helicopterAt.x) - at.x, dz = double(r.helicopterAt.z) - at.z;
        const double d = std::sqrt(dx * dx + dz * dz);
        if (d < double(kHelicopterShotRange))
            TryShot(s.helicopter, o.helicopterShot, r.suspect, &r.helicopter, 1, now, "the helicopter", d);
    }
    // The road-block shot waits for the helicopter's to end (a shot lasts two seconds).
    if (r.roadBlocks > 0 && moving && now - s.helicopter.triedAt > 3.0) {
        const double dx = double(r.roadBlockAt.x) - at.x, dz = double(r.roadBlockAt.z) - at.z;
        const double d = std::sqrt(dx * dx + dz * dz);
        const double way = std::sqrt(double(moved.x) * moved.x + double(moved.z) * moved.z);
        const double cosine = d > 0.0 ? (dx * moved.x + dz * moved.z) / (d * way) : 1.0;
        IVehicle* standing[PursuitReport::kListedRoadBlockCars] = {};
        int count = 0;
        for (IVehicle* car : r.roadBlockCar) {
            const bVector3 p = car != nullptr ? car->GetPosition() : bVector3{};
            const float cx = p.x - r.roadBlockAt.x, cz = p.z - r.roadBlockAt.z;
            if (car != nullptr && cx * cx + cz * cz < kRoadBlockStandingRange * kRoadBlockStandingRange)
                standing[count++] = car;
        }
        if (d < double(kRoadBlockShotRange) && cosine > std::cos(double(kRoadBlockShotAngle) * 3.14159265358979 / 180.0))
            TryShot(s.roadBlock, o.roadBlockShot, r.suspect, standing, count, now, "the road block", d);
    }
}

// Holds the road-block drive's keys (`keys`: bit 0 gas, 1 brake, 2 left, 3 right) on the scripted
// keyboard.
void HoldKeys(int keys)
{
    State& s = S();
    RouteSteering::HoldKeys(s.keys, s.block.held, keys);
}

// Says each change of the player's car's tyres (0 intact, 1 punctured, 2 flat); the number of
// tyres not intact.
int WatchTyres(IVehicle* car, double now)
{
    State& s = S();
    ISpikeable* tyres = nullptr;
    if (car == nullptr || !UCOM::QueryInterface(car, &tyres) || tyres == nullptr)
        return 0;
    int hurt = 0;
    for (int wheel = 0; wheel < 4; ++wheel) {
        const int state = tyres->GetTireState(wheel);
        hurt += state != 0 ? 1 : 0;
        if (state == s.block.tyres[wheel])
            continue;
        s.block.tyres[wheel] = state;
        std::printf("pursuit: the player's car's tyre %d is %s at %.1f s of the pursuit\n", wheel,
                    state == 0 ? "whole again" : state == 1 ? "punctured" : "flat", now - s.roamStart);
    }
    return hurt;
}

// The way the player's car faces (its body's forward axis); zero without a body.
bVector3 PlayerForward()
{
    bVector3 forward{0.0f, 0.0f, 0.0f};
    if (IRigidBody* body = FirstLocalPlayerBody())
        body->GetForwardVector(&forward);
    return forward;
}

// How far `point` lies ahead of the car at `at` facing `forward`, along the ground (negative:
// behind it).
double AheadOfCar(const bVector3& at, const bVector3& forward, const bVector3& point)
{
    return (double(point.x) - at.x) * forward.x + (double(point.z) - at.z) * forward.z;
}

// The keys that drive the car at `target` from `at` (bit 0 gas, 2 left, 3 right): full throttle,
// with left or right held while the target lies more than kRoadBlockAimDegrees off the car's way,
// as the angle will be kRoadBlockAimLead frames on at the rate it moves, so that the car does not
// swing from one lock to the other.
int KeysToward(Aim& aim, const bVector3& at, const bVector3& target, float degrees = kRoadBlockAimDegrees)
{
    const bVector3 forward = PlayerForward();
    return RouteSteering::kGas | RouteSteering::SteerKeys(aim, forward.x, forward.z, double(target.x) - at.x,
                                                          double(target.z) - at.z, kRoadBlockAimLead, degrees);
}

int KeysAlongRoute(RouteDrive& route, const bVector3& at, float speed, float cruise, const bVector3* block = nullptr);
std::vector<bVector3> RoadBlockLoopRoute();
std::vector<bVector3> RoadBlockWaitRing();

// Drives `d` round the city's loop (placed on its first call): true while the loop is still being
// driven (the keys are held), false once the car is at its end.
bool DriveLoopRoute(RouteDrive& d, const bVector3& at, float speed)
{
    if (!d.placed && d.points.empty()) {
        d.points = RoadBlockLoopRoute();
        d.cornerSpeed = kLoopCorner;
        d.takeCutCorners = true;
        d.inLanes = true;
        std::printf("pursuit: the drive takes the car round the city's loop, from (%.0f, %.0f) at %.1f m/s\n",
                    double(at.x), double(at.z), double(speed));
    }
    const double along = RouteSteering::Follow(d, at);
    if (d.next + 1 < d.points.size() || along < 1.0) {
        HoldKeys(KeysAlongRoute(d, at, speed, kRoadBlockCruise));
        return true;
    }
    return false;
}

// Takes `d` onto the route guidance's route from `at` to `goal`: false (and the route left
// empty) when the route guidance has none.
bool TakeGpsRoute(RouteDrive& d, const bVector3& at, const bVector3& goal, float radius)
{
    IAISystem& ai = Seam<IAISystem>::Get();
    ai.NavigateGpsTo(goal, radius);
    const GpsRoute* route = ai.GetRoute();
    if (route == nullptr || route->points.size() < 2)
        return false;
    // From where the car stands, leaving out the route's first points while they lie behind it
    // (the route starts at a node of the road the car is on, which may lie behind it).
    const bVector3 forward = PlayerForward();
    size_t first = 0;
    while (first + 1 < route->points.size() && AheadOfCar(at, forward, route->points[first]) <= 0.0)
        ++first;
    d.points.assign(route->points.begin() + std::ptrdiff_t(first), route->points.end());
    d.points.insert(d.points.begin(), at);
    d.takeCutCorners = true; // along the streets
    ai.TurnOffGps();
    return true;
}

// The road-block drive, once a frame in free roaming from the script's last change on (see the
// header); `r` is the pursuit's report while one runs, else null.
void DriveAtRoadBlock(IAISystem& ai, const PursuitReport* r, double now)
{
    State& s = S();
    BlockDrive& b = s.block;
    Outcome& o = s.outcome;
    if (r != nullptr)
        o.tyresPunctured = std::max(o.tyresPunctured, WatchTyres(r->suspect, now));
    // On the script's clock, not on its changes made: a replay (driven by its journal, which
    // holds the keys held here) asks the route guidance for the same routes at the same ticks.
    if (s.keys == nullptr || !s.keys->ScriptTimeOver())
        return;
    bVector3 at{0.0f, 0.0f, 0.0f};
    float speed = 0.0f;
    if (!ai.GetPlayerCar(&at, &speed))
        return;
    if (b.stopped) {
        // Braked to a stand, then the keys let go (the brake held at a stand would reverse).
        if (b.held != 0 && speed < 1.0f)
            HoldKeys(0);
        return;
    }
    if (!o.roadBlockDriven) {
        if (r == nullptr || r->roadBlocks <= 0) {
            // Until the police put up a block: round the city's loop, street by street, then along
            // the route guidance's route down the link street to the highway, and once on it
            // heading east round the waiting ring beside it.
            RouteDrive& d = s.route;
            if (s.roadBlockLeg == 0) {
                if (DriveLoopRoute(d, at, speed))
                    return;
                s.roadBlockLeg = 1;
                d = RouteDrive{};
            }
            if (s.roadBlockLeg == 1) {
                const bVector3 goal{kRoadBlockGoalX, at.y, kRoadBlockGoalZ};
                if (!d.placed && d.points.empty()) {
                    if (!TakeGpsRoute(d, at, goal, kRoadBlockGoalRadius))
                        return;
                    d.inLanes = true;
                    d.cornerSpeed = kRoadBlockCorner;
                    std::printf("pursuit: the drive takes the car along the route guidance's route to (%.0f, %.0f), from "
                                "(%.0f, %.0f) at %.1f m/s\n",
                                double(goal.x), double(goal.z), double(at.x), double(at.z), double(speed));
                }
                const bool onHighway = std::fabs(double(at.z) - kRoadBlockGoalZ) < 8.0 && at.x > kRoadBlockWaitFromX &&
                                       PlayerForward().x > 0.9f;
                if (!onHighway) {
                    HoldKeys(KeysAlongRoute(d, at, speed, kRoadBlockCruise));
                    return;
                }
                // Onto the ring's south side kRoadBlockWaitJoin on, and along it.
                s.roadBlockLeg = 2;
                d = RouteDrive{};
                d.points = {at,
                            {at.x + kRoadBlockWaitJoin, at.y, kRoadBlockGoalZ - kRoadBlockWaitAside},
                            {kRoadBlockWaitEastX, at.y, kRoadBlockGoalZ - kRoadBlockWaitAside}};
                d.cornerSpeed = kRoadBlockCorner;
                std::printf("pursuit: the drive takes the car round the ring beside the highway at %.0f m/s from (%.0f, "
                            "%.0f), awaiting a road block ahead\n",
                            double(kRoadBlockWaitCruise), double(at.x), double(at.z));
            }
            if (!d.ring && at.x > kRoadBlockWaitWestX + kRoadBlockWaitJoin) {
                d = RouteDrive{};
                d.points = RoadBlockWaitRing();
                d.ring = true;
                d.cornerSpeed = kRoadBlockCorner;
            }
            if (r == nullptr || r->roadBlocks <= 0) {
                HoldKeys(KeysAlongRoute(d, at, speed, kRoadBlockWaitCruise));
                return;
            }
        }
        if (b.stoodAt < 0.0 || std::hypot(double(b.target.x) - r->roadBlockAt.x, double(b.target.z) - r->roadBlockAt.z) > 1.0) {
            b.stoodAt = now;
            b.target = r->roadBlockAt;
            b.way = r->roadBlockWay;
            s.blockPassedBy = false;
        }
        // A block that stands ahead of the car, awaiting it from its side, far enough on to
        // gather speed, is driven at; any other is passed by on the ring (the police put up another
        // once it is gone).
        const bVector3 forward = PlayerForward();
        const double ahead = AheadOfCar(at, forward, b.target);
        const double awaits = double(b.way.x) * forward.x + double(b.way.z) * forward.z;
        if (!(ahead > double(kRoadBlockWaitAhead) && awaits > double(kRoadBlockWaitFacing))) {
            if (!s.blockPassedBy) {
                s.blockPassedBy = true;
                std::printf("pursuit: the drive keeps its way past the road block at (%.0f, %.0f)\n", double(b.target.x),
                            double(b.target.z));
            }
            HoldKeys(KeysAlongRoute(s.route, at, speed, kRoadBlockWaitCruise));
            return;
        }
        o.roadBlockDriven = true;
        // From the ring: onto the road's line through the block kRoadBlockWaitLineUp short of it,
        // at up to kRoadBlockDashCruise.
        s.route = RouteDrive{};
        s.route.points = {at,
                          {b.target.x - b.way.x * kRoadBlockWaitLineUp, b.target.y, b.target.z - b.way.z * kRoadBlockWaitLineUp},
                          b.target};
        s.route.cornerSpeed = kRoadBlockCorner;
        const double dx = double(b.target.x) - at.x, dz = double(b.target.z) - at.z;
        std::printf("pursuit: the drive turns for the road block at (%.0f, %.0f), %.0f m from the player's car at "
                    "%.1f m/s\n",
                    double(b.target.x), double(b.target.z), std::sqrt(dx * dx + dz * dz), double(speed));
    }
    const double dx = double(b.target.x) - at.x, dz = double(b.target.z) - at.z;
    const double distance = std::sqrt(dx * dx + dz * dz);
    if (!o.roadBlockReached && distance < double(kRoadBlockReachedRange)) {
        o.roadBlockReached = true;
        o.roadBlockSpeed = speed;
        b.reachedAt = now;
        std::printf("pursuit: the player's car reaches the road block at %.1f m/s, %.1f m from its centre, %.1f s "
                    "after it stood\n",
                    double(speed), distance, now - b.stoodAt);
    }
    if (o.roadBlockReached && now - b.reachedAt >= double(kRoadBlockAfter)) {
        o.roadBlockSpeedAfter = speed;
        std::printf("pursuit: %.0f s after the road block the player's car is at (%.0f, %.0f, %.0f) at %.1f m/s with "
                    "%d tyre(s) punctured or flat; the drive lets the throttle go and brakes to a stand\n",
                    double(kRoadBlockAfter), double(at.x), double(at.y), double(at.z), double(speed),
                    o.tyresPunctured);
        b.stopped = true;
        HoldKeys(2);
        return;
    }
    if (o.roadBlockReached) {
        // On through the block: at its car until the car is on it, then straight.
        const bool shortOfIt = b.carChosen && AheadOfCar(at, PlayerForward(), b.aimAt) > kRoadBlockAimUntil;
        HoldKeys(shortOfIt ? KeysToward(b.aim, at, RouteSteering::LineUp(at, b.aimAt, b.way, kRoadBlockLineUpShare)) : 1);
        return;
    }
    // Along the route onto the block's road while it is far, and straight at it from
    // kRoadBlockStraightAt on.
    if (!s.route.points.empty() && distance > double(kRoadBlockStraightAt)) {
        HoldKeys(KeysAlongRoute(s.route, at, speed, kRoadBlockDashCruise));
        return;
    }
    if (!b.carChosen && r != nullptr && AheadOfCar(at, PlayerForward(), b.target) > 0.0) {
        // Straight at the block, once it lies ahead: at the car of it that stands nearest the
        // road's line through the block's centre, which the car has come onto (the least way
        // across to line up on; the strips lie before every car of the block, and the wide blocks
        // stand a sawhorse on that line before their middle car), so that the car strikes it
        // square rather than crossing the road's line at an angle and passing beside the block's
        // cars.
        b.carChosen = true;
        b.aimAt = b.target;
        const double wl = std::hypot(double(b.way.x), double(b.way.z));
        const double wx = wl > 1.0e-6 ? b.way.x / wl : 1.0, wz = wl > 1.0e-6 ? b.way.z / wl : 0.0;
        double best = 1.0e9;
        for (IVehicle* car : r->roadBlockCar) {
            if (car == nullptr)
                continue;
            const bVector3 p = car->GetPosition();
            const double across = std::fabs((double(p.x) - b.target.x) * wz - (double(p.z) - b.target.z) * wx);
            if (across < best) {
                best = across;
                b.aimAt = p;
            }
        }
        std::printf("pursuit: the drive steers straight at the block's car at (%.0f, %.0f)\n", double(b.aimAt.x),
                    double(b.aimAt.z));
    }
    HoldKeys(KeysToward(b.aim, at,
                        b.carChosen ? RouteSteering::LineUp(at, b.aimAt, b.way, kRoadBlockLineUpShare) : b.target));
}

// The road-block drive's waiting ring beside the highway (see the header): east along the open
// ground south of it, a half circle north across it round the east end, west along the open ground
// north of it and a half circle south across it round the west end, the half circles cut into
// kRoadBlockWaitArcPoints legs.
std::vector<bVector3> RoadBlockWaitRing()
{
    const double r = double(kRoadBlockWaitAside), middle = double(kRoadBlockGoalZ), pi = 3.14159265358979;
    std::vector<bVector3> points;
    auto half = [&](double centreX, double from) {
        for (int i = 0; i <= kRoadBlockWaitArcPoints; ++i) {
            const double a = from + pi * double(i) / double(kRoadBlockWaitArcPoints);
            points.push_back({float(centreX + r * std::cos(a)), 0.0f, float(middle + r * std::sin(a))});
        }
    };
    half(double(kRoadBlockWaitEastX), -0.5 * pi);
    half(double(kRoadBlockWaitWestX), 0.5 * pi);
    return points;
}

// The road-block drive's way round the city's loop from the start (see the header): north up the
// west street, east along the north street, south down the east street and round the corner onto
// the south street, each in its right-hand lane.
std::vector<bVector3> RoadBlockLoopRoute()
{
    const float lane = kRoadBlockLoopLane;
    return {{lane, 0.0f, 0.0f},
            {lane, 0.0f, 200.0f - lane},
            {300.0f - lane, 0.0f, 200.0f - lane},
            {300.0f - lane, 0.0f, lane},
            {kRoadBlockLoopEndX, 0.0f, lane}};
}

// The escape's breakaway route, counter-clockwise seen from above (the car keeps turning left):
// east along the open ground south of the highway from kEscapeRingWestX to kEscapeRingEastX, a half
// circle of kEscapeRingRadius north round the east end, west along the open ground north of the
// city and a half circle south round the west end back beside the highway. The straights are cut
// into legs of at most kEscapeRingLeg metres, the half circles into kEscapeRingArcPoints legs.
std::vector<bVector3> EscapeRing()
{
    const double r = double(kEscapeRingRadius), south = double(kEscapeRingSouthZ), middle = south + r;
    const double west = double(kEscapeRingWestX), east = double(kEscapeRingEastX), pi = 3.14159265358979;
    std::vector<bVector3> points;
    auto straight = [&](double fromX, double toX, double z) {
        const int legs = std::max(1, int(std::ceil(std::fabs(toX - fromX) / double(kEscapeRingLeg))));
        for (int i = 0; i < legs; ++i)
            points.push_back({float(fromX + (toX - fromX) * double(i) / double(legs)), 0.0f, float(z)});
    };
    auto half = [&](double centreX, double from) {
        for (int i = 0; i < kEscapeRingArcPoints; ++i) {
            const double a = from + pi * double(i) / double(kEscapeRingArcPoints);
            points.push_back({float(centreX + r * std::cos(a)), 0.0f, float(middle + r * std::sin(a))});
        }
    };
    straight(west, east, south);
    half(east, -0.5 * pi);
    straight(east, west, middle + r);
    half(west, 0.5 * pi);
    return points;
}

// The keys that drive the car along `route` from `at` at `speed` (bit 0 gas, 1 brake, 2 left,
// 3 right): it steers for the point of the route kRouteLookAhead seconds of its speed (and at
// least kRouteLookAheadLeast metres) on along the route from the car's place on it (its foot on
// the leg it drives), holds the throttle up to `cruise` m/s and lets it go above, and brakes while
// that point lies more than kRouteBrakeDegrees off its way at more than kRouteBrakeSpeed.
// Starting, it takes the leg nearest the car. A leg runs from point next - 1 to point next.
// Where a drive along `route` from `at` steers to run by the traffic on the leg it drives: the
// point a lane beside the nearest traffic car ahead on the leg (before the leg's end, and not coming
// against its way), as a --drive-to pass leg steers for it; false when no such car stands there.
// The route's last leg has no corner at its end: the drive goes on beyond it along the street (the
// next route takes over there), so a car standing just past that end is in its way as well, and
// the leg is looked along kRoutePassAhead metres whatever is left of it.
bool PassTrafficOnLeg(const RouteDrive& route, const bVector3& at, float speed, bVector3* aim, float* follow)
{
    if (route.points.size() < 2 || route.next >= route.points.size())
        return false;
    const bVector3& to = route.points[route.next];
    const bVector3& from = route.points[route.next == 0 ? route.points.size() - 1 : route.next - 1];
    const float lx = to.x - from.x, lz = to.z - from.z, length = std::hypot(lx, lz);
    if (length < 1.0f)
        return false;
    const float ux = lx / length, uz = lz / length;
    const float left = (to.x - at.x) * ux + (to.z - at.z) * uz; // metres to the leg's end
    if (left <= 0.0f)
        return false;
    const bool lastLeg = !route.ring && route.next + 1 == route.points.size();
    const float reach = lastLeg ? kRoutePassAhead : std::min(left, kRoutePassAhead);
    static std::vector<IAISystem::TrafficCarView> views;
    static std::vector<DriveToRun::TrafficCar> cars;
    Seam<IAISystem>::Get().TrafficCarsNear(at, kRoutePassClearAhead + DriveToRun::kTrafficAside, &views);
    cars.clear();
    for (const IAISystem::TrafficCarView& v : views) {
        const float along = (v.position.x - at.x) * ux + (v.position.z - at.z) * uz;
        if (along <= reach)
            cars.push_back({v.position.x, v.position.z, v.velocity.x, v.velocity.z});
    }
    float x = 0.0f, z = 0.0f;
    const int car = DriveToRun::TrafficTarget(DriveToRun::Traffic::kPass, at.x, at.z, from.x, from.z, ux, uz, cars, &x, &z);
    if (car < 0)
        return false;
    // The lane beside is the oncoming traffic's on a street of one lane each way: the drive runs
    // by only while no car comes against its way there that would meet it within
    // kRoutePassClearTime seconds; else it follows the car ahead at its speed.
    for (const IAISystem::TrafficCarView& v : views) {
        const float px = v.position.x - at.x, pz = v.position.z - at.z;
        const float along = px * ux + pz * uz, aside = std::fabs(px * uz - pz * ux);
        const float coming = -(v.velocity.x * ux + v.velocity.z * uz);
        if (coming > 1.0f && along > -kRouteYieldPast && along < (coming + speed) * kRoutePassClearTime &&
            aside < DriveToRun::kTrafficAside) {
            const DriveToRun::TrafficCar& ahead = cars[size_t(car)];
            *follow = std::max(0.0f, ahead.vx * ux + ahead.vz * uz);
            *aim = {ahead.x, at.y, ahead.z};
            return false;
        }
    }
    *aim = {x, at.y, z};
    return true;
}

// Whether a drive along `route` (down the streets' lanes) from `at` gives way at the corner ahead
// to a traffic car coming along the next leg against its way (see kRouteYieldLook).
bool YieldAtCorner(const RouteDrive& route, const bVector3& at)
{
    if (!route.inLanes || route.points.size() < 3)
        return false;
    // The corner ahead, and the one just behind: a route that takes cut corners is on the next leg
    // before the car has come round the corner.
    for (size_t c = route.next == 0 ? 1 : route.next - 1; c <= route.next && c + 1 < route.points.size(); ++c) {
        if (c == 0)
            continue;
        const bVector3& corner = route.points[c];
        const bVector3& from = route.points[c - 1];
        const bVector3& beyond = route.points[c + 1];
        if (!RouteSteering::GivesWayAtCorner(from, corner, beyond))
            continue;
        const float lx = corner.x - from.x, lz = corner.z - from.z, length = std::hypot(lx, lz);
        const float nx = beyond.x - corner.x, nz = beyond.z - corner.z, nextLength = std::hypot(nx, nz);
        const float left = ((corner.x - at.x) * lx + (corner.z - at.z) * lz) / length;
        if (left > kRouteYieldLook || left < -kRouteYieldPast)
            continue;
        const float ux = nx / nextLength, uz = nz / nextLength;
        static std::vector<IAISystem::TrafficCarView> views;
        Seam<IAISystem>::Get().TrafficCarsNear(corner, kRouteYieldLook + kRouteYieldAside, &views);
        for (const IAISystem::TrafficCarView& v : views) {
            const float px = v.position.x - corner.x, pz = v.position.z - corner.z;
            const float along = px * ux + pz * uz, aside = std::fabs(px * uz - pz * ux);
            const float coming = -(v.velocity.x * ux + v.velocity.z * uz); // m/s towards the corner
            if (coming < 1.0f || aside > kRouteYieldAside || along < -kRouteYieldPast)
                continue;
            if (along < kRouteYieldNear || along < coming * kRouteYieldTime)
                return true;
        }
    }
    return false;
}

// Whether a drive at `at` at `speed` stands nose to tail with a traffic car (see
// RouteSteering::NoseToTail), along the way the car faces.
bool NoseToTailWithTraffic(const bVector3& at, float speed)
{
    const bVector3 f = PlayerForward();
    const float fl = std::hypot(f.x, f.z);
    if (fl < 0.1f || !(speed < RouteSteering::kNoseToTailSpeed))
        return false;
    static std::vector<IAISystem::TrafficCarView> views;
    static std::vector<RouteSteering::RoadCar> cars;
    Seam<IAISystem>::Get().TrafficCarsNear(at, RouteSteering::kNoseToTailReach + RouteSteering::kNoseToTailAside, &views);
    cars.clear();
    for (const IAISystem::TrafficCarView& v : views)
        cars.push_back({v.position.x, v.position.z});
    return RouteSteering::NoseToTail(at, double(f.x) / fl, double(f.z) / fl, speed, cars);
}

int KeysAlongRoute(RouteDrive& route, const bVector3& at, float speed, float cruise, const bVector3* block)
{
    const double along = RouteSteering::Follow(route, at);
    if (along < 0.0)
        return 0;
    // Down the lanes, a drive pushing a traffic car at a walk backs off from it, straight back
    // (the brake held at a stand reverses the car), and steers round it from there: held on, the
    // throttle would push the car down the street for as long as the drive lasts.
    if (route.inLanes && GameSeconds() < route.backOffUntil)
        return RouteSteering::kBrake;
    const double lookAhead = std::max(double(kRouteLookAheadLeast), double(kRouteLookAhead) * double(speed));
    bVector3 target = RouteSteering::PointAhead(route, along, lookAhead, at.y);
    bool passing = false; // steering round a road block in the way
    if (block != nullptr) {
        const bVector3 beside = RouteSteering::PassBy(at, target, *block, kPassByRange, kPassByClear);
        passing = beside.x != target.x || beside.z != target.z;
        target = beside;
    }
    float follow = -1.0f; // m/s of a traffic car ahead the drive follows (below 0: none)
    bVector3 ahead{0.0f, 0.0f, 0.0f};
    if (block == nullptr && route.inLanes && PassTrafficOnLeg(route, at, speed, &ahead, &follow))
        target = ahead;
    int keys = KeysToward(route.aim, at, target, route.inLanes ? kRouteAimDegrees : kRoadBlockAimDegrees);
    if (speed > cruise)
        keys &= ~1;
    if (std::fabs(route.aim.off) > double(kRouteBrakeDegrees) && speed > kRouteBrakeSpeed)
        keys = (keys & ~1) | 2;
    // A route with a corner speed of its own is driven with the throttle off while the car turns
    // hard for its point above kRouteLiftSpeed: full throttle on a steering lock spins the car out
    // of the bend.
    if (route.cornerSpeed > 0.0f && std::fabs(route.aim.off) > double(kRouteLiftDegrees) && speed > kRouteLiftSpeed)
        keys &= ~1;
    // Behind a traffic car it may not run by: no faster than it, and braking while closing on it
    // within kRouteFollowGap metres and a second of the car's speed.
    if (follow >= 0.0f && speed > follow) {
        const double gap = std::hypot(double(ahead.x) - at.x, double(ahead.z) - at.z);
        keys &= ~1;
        if (gap < double(kRouteFollowGap) + double(speed) - double(follow))
            keys |= 2;
    }
    // Steering round a road block on a route with a pass speed of its own: the throttle off and
    // the brake on above that speed, so the car turns tightly enough to get by the block.
    if (passing && route.passSpeed > 0.0f && speed > route.passSpeed)
        keys = (keys & ~1) | 2;
    if (YieldAtCorner(route, at))
        keys = (keys & ~1) | (speed > 0.5f ? 2 : 0);
    // A bend ahead: the route kRouteBendLook seconds of the car's speed on (and kRouteLookAheadLeast
    // more) lies more than kRouteBendDegrees off the car's way; the car brakes to the route's
    // corner speed before it.
    if (route.cornerSpeed > 0.0f && speed > route.cornerSpeed) {
        const double far = double(kRouteLookAheadLeast) + double(kRouteBendLook) * double(speed);
        const bVector3 point = RouteSteering::PointAhead(route, along, far, at.y);
        const bVector3 forward = PlayerForward();
        const double dx = double(point.x) - at.x, dz = double(point.z) - at.z;
        const double fl = std::hypot(double(forward.x), double(forward.z)), dl = std::hypot(dx, dz);
        if (fl > 0.1 && dl > 1.0) {
            const double cosine = (double(forward.x) * dx + double(forward.z) * dz) / (fl * dl);
            if (cosine < std::cos(double(kRouteBendDegrees) * 3.14159265358979 / 180.0))
                keys = (keys & ~1) | 2;
        }
    }
    // Pushing (the throttle held nose to tail with a traffic car at a crawl) for
    // kNoseToTailSeconds: the back-off begins. A drive that waits behind a car, its throttle off,
    // waits on.
    if (route.inLanes) {
        const double now = GameSeconds();
        if (!(keys & RouteSteering::kGas) || !NoseToTailWithTraffic(at, speed))
            route.noseToTailSince = -1.0;
        else if (route.noseToTailSince < 0.0)
            route.noseToTailSince = now;
        else if (now - route.noseToTailSince >= double(RouteSteering::kNoseToTailSeconds)) {
            route.noseToTailSince = -1.0;
            route.backOffUntil = now + double(RouteSteering::kBackOffSeconds);
            std::printf("pursuit: the drive backs off from a traffic car it pushes at (%.0f, %.0f)\n", double(at.x),
                        double(at.z));
            return RouteSteering::kBrake;
        }
    }
    return keys;
}

// The escape's first route, driven while it holds the police close: round the city on the open
// ground, counter-clockwise as the ring, its south side alongside the highway (kEscapeHoldSouth,
// south of it), where the police put up their road blocks ahead of the car; with `dip`, its south
// side dips across the highway into the radio's off-road zone (kEscapeHoldDip).
std::vector<bVector3> EscapeHoldRoute(bool dip)
{
    const float south = kEscapeHoldSouth;
    std::vector<bVector3> route = {{-100.0f, 0.0f, south}, {500.0f, 0.0f, south}, {580.0f, 0.0f, -30.0f},
                                   {580.0f, 0.0f, 150.0f},  {540.0f, 0.0f, 330.0f}, {400.0f, 0.0f, 420.0f},
                                   {150.0f, 0.0f, 440.0f},  {-100.0f, 0.0f, 420.0f}, {-220.0f, 0.0f, 300.0f},
                                   {-250.0f, 0.0f, 100.0f}, {-200.0f, 0.0f, -60.0f}};
    if (dip)
        route.insert(route.begin() + 1, {{kEscapeHoldDipFromX - 50.0f, 0.0f, south},
                                         {kEscapeHoldDipFromX, 0.0f, kEscapeHoldDip},
                                         {kEscapeHoldDipToX, 0.0f, kEscapeHoldDip},
                                         {kEscapeHoldDipToX + 50.0f, 0.0f, south}});
    return route;
}

// The keys of a drive whose car a police car holds from the side (beside it within
// kEscapeSideHoldAside metres, no more than kEscapeSideHoldAlong ahead or behind): the car turns
// away from it, and above kEscapeSideHoldBrake it brakes, so the pursuer runs on past it instead
// of carrying it off its way.
int TurnAwayFromSideHold(const PursuitReport& r, int keys)
{
    const bVector3 f = PlayerForward();
    const float fl = std::hypot(f.x, f.z);
    if (fl < 0.1f)
        return keys;
    const float fx = f.x / fl, fz = f.z / fl;
    for (int i = 0; i < r.listedCopCars; ++i) {
        const float px = r.copCar[i].at.x - r.suspectAt.x, pz = r.copCar[i].at.z - r.suspectAt.z;
        const float along = fx * px + fz * pz, aside = fx * pz - fz * px;
        if (std::fabs(along) > kEscapeSideHoldAlong || std::fabs(aside) > kEscapeSideHoldAside)
            continue;
        int held = (keys & ~(RouteSteering::kLeft | RouteSteering::kRight)) |
                   (aside > 0.0f ? RouteSteering::kRight : RouteSteering::kLeft);
        if (r.suspectSpeed > kEscapeSideHoldBrake)
            held = (held & ~RouteSteering::kGas) | RouteSteering::kBrake;
        return held;
    }
    return keys;
}

// The police car the breakaway's drive passes by on its ring (see kEscapePassCopAhead), or false
// when none stands in its way.
bool CopInTheWay(const PursuitReport& r, bVector3* at)
{
    const bVector3 f = PlayerForward();
    const float fl = std::hypot(f.x, f.z);
    if (fl < 0.1f)
        return false;
    float nearest = kEscapePassCopAhead;
    bool found = false;
    for (int i = 0; i < r.listedCopCars; ++i) {
        const float px = r.copCar[i].at.x - r.suspectAt.x, pz = r.copCar[i].at.z - r.suspectAt.z;
        const float along = (f.x * px + f.z * pz) / fl, aside = std::fabs(f.x * pz - f.z * px) / fl;
        if (along > kEscapePassCopNear && along < nearest && aside < kEscapePassCopAside &&
            r.copCar[i].speed < kEscapePassCopSlower * r.suspectSpeed) {
            nearest = along;
            *at = r.copCar[i].at;
            found = true;
        }
    }
    return found;
}

// The escape's drive, once a frame while the pursuit runs (see the header): from the script's
// last change on, the run drives the car round the city at kEscapeHoldCruise until the story's
// marks are met (or kEscapeHoldAtMost seconds have passed), then breaks away round its ring at
// kEscapeCruise until the pursuit ends.
void DriveEscape(const PursuitReport& r, double now)
{
    State& s = S();
    RouteDrive& d = s.route;
    Outcome& o = s.outcome;
    o.tyresPunctured = std::max(o.tyresPunctured, WatchTyres(r.suspect, now));
    if (r.helicopterSeen &&
        std::hypot(double(r.helicopterAt.x) - r.suspectAt.x, double(r.helicopterAt.z) - r.suspectAt.z) <
            double(kEscapeHelicopterNear))
        s.helicopterNearFrames++;
    if (r.roadBlocks > 0)
        s.roadBlockStood = true;
    else if (s.roadBlockStood)
        s.roadBlockPassed = true;
    if (s.keys == nullptr || !s.keys->ScriptFinished() || !s.approachDone || d.stopped)
        return;
    if (!d.placed && !o.brokeAway && d.points.empty()) {
        // The route dips into the radio's off-road zone only when the radio has yet to tell of
        // the car off the road (it often has by now: the car leaves the south street for the
        // open ground within the zone).
        d.points = EscapeHoldRoute(!s.offRoadSaid);
        d.ring = true;
        d.passSpeed = kEscapeHoldPassSpeed;
        s.holdFrom = now;
    }
    if (!o.brokeAway) {
        const bool heat = o.maxHeat >= o.firstHeat + kEscapeHeatRise;
        const bool helicopter = s.helicopterNearFrames >= int(kEscapeHelicopterNearFor * 60.0f);
        const bool marks = heat && helicopter && s.roadBlockPassed && s.offRoadSaid;
        if (marks || now - s.holdFrom >= double(kEscapeHoldAtMost)) {
            o.brokeAway = true;
            std::printf("pursuit: the drive breaks away at %.1f s of the pursuit (%s): heat %.2f (%.2f at the start), "
                        "the helicopter %.1f s within %.0f m, a road block %s, the off-road moment %s\n",
                        now - s.roamStart, marks ? "all of the chase seen" : "held long enough", double(r.heat),
                        double(o.firstHeat), double(s.helicopterNearFrames) / 60.0, double(kEscapeHelicopterNear),
                        s.roadBlockPassed ? "passed" : s.roadBlockStood ? "standing" : "never stood",
                        s.offRoadSaid ? "said" : "not said");
            d = RouteDrive{};
            d.points = EscapeRing();
            d.ring = true;
        }
    }
    const bool breaking = o.brokeAway;
    const bool starting = !d.placed; // on this route
    // A road block in the way is passed by; on the ring, so is a police car standing in it.
    const bVector3* pass = r.roadBlocks > 0 ? &r.roadBlockAt : nullptr;
    bVector3 cop{0.0f, 0.0f, 0.0f};
    if (breaking && pass == nullptr && CopInTheWay(r, &cop))
        pass = &cop;
    int keys = KeysAlongRoute(d, r.suspectAt, r.suspectSpeed, breaking ? kEscapeCruise : kEscapeHoldCruise, pass);
    keys = TurnAwayFromSideHold(r, keys);
    if (!d.points.empty() && starting)
        std::printf("pursuit: the drive takes the car %s, from (%.0f, %.0f) at %.1f m/s towards (%.0f, %.0f)\n",
                    breaking ? "round its breakaway ring" : "round the city", double(r.suspectAt.x),
                    double(r.suspectAt.z), double(r.suspectSpeed), double(d.points[d.next].x),
                    double(d.points[d.next].z));
    HoldKeys(keys);
}

// The arrest's drive, once a frame in free roaming from the script's last change on (see the
// header): along the route guidance's route to kArrestGoal at up to kArrestCruise, its corners
// at kArrestCorner, until the chase has shown itself or the car nears the goal; then it brakes
// to a stand and lets go, and the police take the car.
void DriveArrest(IAISystem& ai, const PursuitReport* r, double now)
{
    State& s = S();
    RouteDrive& d = s.route;
    Outcome& o = s.outcome;
    if (r != nullptr && r->roadBlocks > 0)
        s.roadBlockStood = true;
    if (s.keys == nullptr || !s.keys->ScriptTimeOver() || !s.approachDone || (d.stopped && s.block.held == 0))
        return;
    bVector3 at{0.0f, 0.0f, 0.0f};
    float speed = 0.0f;
    if (!ai.GetPlayerCar(&at, &speed))
        return;
    if (d.stopped) {
        if (speed < 1.0f)
            HoldKeys(0); // at a stand the brake held would reverse
        return;
    }
    if (!d.placed && d.points.empty()) {
        const bVector3 goal{kArrestGoalX, at.y, kArrestGoalZ};
        if (!TakeGpsRoute(d, at, goal, kArrestGoalRadius)) {
            std::printf("pursuit: the route guidance finds no route to (%.0f, %.0f); the drive brakes to a stand\n",
                        double(goal.x), double(goal.z));
            d.stopped = true;
            HoldKeys(2);
            return;
        }
        d.cornerSpeed = kArrestCorner;
        d.inLanes = true;
        s.holdFrom = now;
        std::printf("pursuit: the drive takes the car along the route guidance's route to (%.0f, %.0f): %zu point(s), "
                    "from (%.0f, %.0f) at %.1f m/s\n",
                    double(goal.x), double(goal.z), d.points.size(), double(at.x), double(at.z), double(speed));
    }
    const bool heat = o.pursued && o.maxHeat >= o.firstHeat + kEscapeHeatRise;
    const bool marks = o.pursued && s.roadBlockStood && s.directionSaid && heat;
    const bool atGoal = std::hypot(double(at.x) - kArrestGoalX, double(at.z) - kArrestGoalZ) < double(kArrestGoalRadius);
    const bool late = o.pursued && now - s.roamStart >= double(kArrestDriveAtMost);
    if (marks || atGoal || late) {
        std::printf("pursuit: the drive brakes the car to a stand at (%.0f, %.0f) from %.1f m/s (%s): a road block %s, "
                    "the direction %s, heat %.2f (%.2f at the start)\n",
                    double(at.x), double(at.z), double(speed),
                    marks ? "all of the chase seen" : atGoal ? "at the route's end" : "driven long enough",
                    s.roadBlockStood ? "stood" : "never stood", s.directionSaid ? "said" : "not said", double(o.maxHeat),
                    double(o.firstHeat));
        d.stopped = true;
        HoldKeys(2);
        return;
    }
    HoldKeys(KeysAlongRoute(d, at, speed, kArrestCruise, r != nullptr && r->roadBlocks > 0 ? &r->roadBlockAt : nullptr));
}

// The escape's and the arrest's approach (see the header), once a frame in free roaming from the
// script's last change on until it ends: round the city's loop in its streets' right-hand lanes as
// the road-block drive goes, past the patrol car, running by the traffic on its way; the escape's
// goes on west along the south street onto the open ground beyond its end. True while it drives.
bool DriveApproach(IAISystem& ai)
{
    State& s = S();
    if (s.approachDone)
        return false;
    // On the script's clock, as the road-block drive: a replay asks the same of the route guidance.
    if (s.keys == nullptr || !s.keys->ScriptTimeOver())
        return true;
    bVector3 at{0.0f, 0.0f, 0.0f};
    float speed = 0.0f;
    if (!ai.GetPlayerCar(&at, &speed))
        return true;
    RouteDrive& d = s.approach;
    if (DriveLoopRoute(d, at, speed))
        return true;
    if (s.mode == "escape" && d.points.back().x > kEscapeApproachEndX) {
        // On from the loop's end (a route of its own: a route starts on the leg nearest the car)
        // west along the south street's lane onto the open ground.
        d = RouteDrive{};
        d.points = {at, {kEscapeApproachEndX, 0.0f, kRoadBlockLoopLane}};
        d.inLanes = true;
        HoldKeys(KeysAlongRoute(d, at, speed, kRoadBlockCruise));
        return true;
    }
    s.approachDone = true;
    std::printf("pursuit: the approach ends at (%.0f, %.0f) at %.1f m/s\n", double(at.x), double(at.z), double(speed));
    return false;
}

// Before any pursuit: a line a second on the player's car, and the patrol car placed on the route
// once the car nears the trigger point.
void Roam(IAISystem& ai, double now)
{
    State& s = S();
    bVector3 at{0.0f, 0.0f, 0.0f};
    float speed = 0.0f;
    if (!ai.GetPlayerCar(&at, &speed))
        return;
    const int second = int(now - s.roamStart);
    if (second > s.lastSecond) {
        s.lastSecond = second;
        if (second > 0)
            std::printf("pursuit: roaming %d s: the player's car at (%.0f, %.0f, %.0f) at %.1f m/s; no pursuit\n", second,
                        double(at.x), double(at.y), double(at.z), double(speed));
    }
    if (s.outcome.patrolPlaced || !ai.HasCopManager())
        return;
    const float dx = at.x - kPatrolTriggerX, dz = at.z - kPatrolTriggerZ;
    if (dx * dx + dz * dz > kPatrolTriggerRadius * kPatrolTriggerRadius)
        return;
    s.outcome.patrolPlaced = true;
    const bVector3 spot{kPatrolAtX, at.y, kPatrolAtZ}, east{1.0f, 0.0f, 0.0f}, none{0.0f, 0.0f, 0.0f};
    // A patrol (kind 16) at a given spot facing the given way, as a script places one.
    ai.SpawnCop(Attrib::StringToKey(kPatrolModel), 16, spot, east, none, 0, false, -1.0f);
    std::printf("pursuit: a patrol car (\"%s\") is placed on the south street at (%.0f, %.0f) facing east\n",
                kPatrolModel, double(kPatrolAtX), double(kPatrolAtZ));
}

// The witness's drive at the traffic placed ahead (see the header), once a frame after the
// traffic is placed.
void DriveAtTraffic(IAISystem& ai, double now)
{
    State& s = S();
    TrafficDrive& d = s.traffic;
    if (s.keys == nullptr || !s.keys->ScriptFinished() || (d.stopped && s.block.held == 0))
        return;
    bVector3 at{0.0f, 0.0f, 0.0f};
    float speed = 0.0f;
    if (!ai.GetPlayerCar(&at, &speed))
        return;
    if (d.stopped) {
        // Braked to a stand, then the keys let go (the brake held at a stand would reverse).
        if (speed < 1.0f)
            HoldKeys(0);
        return;
    }
    if (d.reachedAt >= 0.0 && now - d.reachedAt >= double(kWitnessPushFor)) {
        std::printf("pursuit: %.1f s after reaching the traffic the player's car is at (%.0f, %.0f) at %.1f m/s; the "
                    "drive lets the throttle go and brakes to a stand\n",
                    double(kWitnessPushFor), double(at.x), double(at.z), double(speed));
        d.stopped = true;
        HoldKeys(2);
        return;
    }
    bVector3 target{0.0f, 0.0f, 0.0f};
    if (!ai.NearestTrafficAhead(at, PlayerForward(), kWitnessDriveRange, &target)) {
        HoldKeys(1); // on along the street until a traffic car lies ahead
        return;
    }
    const double distance = std::hypot(double(target.x) - at.x, double(target.z) - at.z);
    if (!d.driving) {
        d.driving = true;
        std::printf("pursuit: the drive turns for the traffic car at (%.0f, %.0f), %.0f m ahead of the player's car at "
                    "%.1f m/s\n",
                    double(target.x), double(target.z), distance, double(speed));
    }
    if (d.reachedAt < 0.0 && distance < double(kWitnessReachedRange)) {
        d.reachedAt = now;
        std::printf("pursuit: the player's car reaches the traffic car at %.1f m/s, %.1f m from it\n", double(speed),
                    distance);
    }
    HoldKeys(KeysToward(d.aim, at, target));
}

// The witness run, once a frame in free roaming: the pursuit called in and off, a line a second,
// and the end.
void Witness(IAISystem& ai, double now, bool running)
{
    State& s = S();
    Outcome& o = s.outcome;
    const double t = now - s.roamStart;
    if (!o.calledIn && t >= double(kWitnessCallInAt)) {
        o.calledIn = true;
        if (!ai.HasCopManager()) {
            std::printf("pursuit: no cop manager runs; nothing to pursue the player\n");
            Finish("was never pursued");
            return;
        }
        std::printf("pursuit: the cop manager is asked for a pursuit at heat 1\n");
        ai.SetPursuitTimer(false);
        ai.StartPursuitAtHeat(1);
    }
    o.pursued = o.pursued || running;
    if (o.calledIn && !o.calledOff && t >= double(kWitnessCallOffAt)) {
        o.calledOff = true;
        std::printf("pursuit: the run calls every pursuit off (%s) and lets no new pursuit start\n",
                    running ? "one ran" : "none ran");
        ai.ForcePursuitEnd();
        ai.SetAllowNewPursuits(false);
    }
    if (o.calledOff && !o.trafficPlaced) {
        bVector3 at{0.0f, 0.0f, 0.0f};
        float speed = 0.0f;
        IPlayer* player = FirstLocalPlayer();
        const bool near = ai.GetPlayerCar(&at, &speed) &&
                          std::hypot(at.x - kWitnessTrafficX, at.z - kWitnessTrafficZ) <= kWitnessTrafficRadius;
        if (near && player != nullptr) {
            o.trafficPlaced = true;
            ai.PlaceTrafficAhead(player->GetSimable(), kWitnessTrafficCount, kWitnessTrafficNearest,
                                 kWitnessTrafficFarthest);
            std::printf("pursuit: %d traffic car(s) are placed on the road %.0f to %.0f m ahead of the player's car at "
                        "(%.0f, %.0f)\n",
                        kWitnessTrafficCount, double(kWitnessTrafficNearest), double(kWitnessTrafficFarthest),
                        double(at.x), double(at.z));
        }
    }
    if (o.trafficPlaced)
        DriveAtTraffic(ai, now);
    else
        DriveApproach(ai);
    const int second = int(t);
    if (second > s.lastSecond) {
        s.lastSecond = second;
        if (second > 0) {
            bVector3 at{0.0f, 0.0f, 0.0f};
            float speed = 0.0f;
            ai.GetPlayerCar(&at, &speed);
            const std::string said = RadioSaid();
            for (size_t i = said.find("Disp911"); i != std::string::npos; i = said.find("Disp911", i + 1))
                ++o.reports911;
            std::printf("pursuit: witness %d s: the player's car at (%.0f, %.0f, %.0f) at %.1f m/s; %s; radio: %s; the radio "
                        "said %s\n",
                        second, double(at.x), double(at.y), double(at.z), double(speed),
                        running ? "a pursuit of the player runs" : "no pursuit", RadioName(), said.c_str());
            ++o.secondsReported;
        }
    }
    if (t >= double(kWitnessEndAt) && !s.quitAsked) {
        s.quitAsked = true;
        o.result = o.reports911 > 0 ? "was reported by a 911 caller" : "was not reported";
        std::printf("pursuit: the suspect %s (%d 911 report line(s) said)\n", o.result.c_str(), o.reports911);
        SetQuitRequested(true);
    }
}

} // namespace

std::string ScriptFileOf(const std::string& mode)
{
    if (mode == "escape" || mode == "arrest" || mode == "roadblock" || mode == "witness")
        return "pursuit_" + mode + ".txt";
    return std::string();
}

void Request(const std::string& mode, bool pictures, host::ScriptedInputSource* keys)
{
    Reset();
    S().mode = mode;
    S().pictures = pictures;
    S().keys = keys;
    S().outcome.requested = !mode.empty();
}

void Reset() { S() = State{}; }

const Outcome& GetOutcome() { return S().outcome; }

bool IsPursuing() { return S().outcome.pursued && S().framesToEnd < 0; }

void Update()
{
    State& s = S();
    if (!s.outcome.requested)
        return;
    const double now = GameSeconds();
    if (s.framesToEnd >= 0) {
        if (s.framesToEnd > 0)
            --s.framesToEnd;
        else if (!s.quitAsked) {
            s.quitAsked = true;
            // What the police, the radio and the music made of the pursuit's end.
            PursuitReport after;
            const bool listed = Seam<IAISystem>::Get().GetPlayerPursuit(&after);
            std::printf("pursuit: %.0f s after the outcome (%.1f s of game time): the police's pursuit %s%s; radio: %s; the "
                        "radio said %s; music: %s\n",
                        double(kEndAfter), now - s.outcomeAt, listed ? "still runs, " : "is over",
                        listed ? StateName(after.state) : "", RadioName(), RadioSaid().c_str(), MusicNow().c_str());
            SetQuitRequested(true);
        }
        return;
    }
    if (s.roamStart < 0.0) {
        IGameStatus* game = Seam<IGameplay>::Get().GameStatus();
        if (game == nullptr || !game->IsRoaming())
            return;
        s.roamStart = now;
        s.outcome.roaming = true;
        std::printf("pursuit: free roaming; the \"%s\" drive runs\n", s.mode.c_str());
    }
    IAISystem& ai = Seam<IAISystem>::Get();
    PursuitReport r;
    const bool running = ai.GetPlayerPursuit(&r);
    if (s.mode == "witness") {
        Witness(ai, now, running);
        return;
    }
    if (!running && !s.haveLast) {
        Roam(ai, now);
        const bool approaching = (s.mode == "arrest" || s.mode == "escape") && DriveApproach(ai);
        if (s.mode == "arrest" && !approaching)
            DriveArrest(ai, nullptr, now);
        else if (s.mode == "roadblock")
            DriveAtRoadBlock(ai, nullptr, now);
    }
    if (!running) {
        if (s.haveLast) {
            // The pursuit was released: after a bust, after the cooldown ran out (an escape), or
            // called off while the police still chased.
            const int last = s.last.state;
            Finish(last == kStateBusted                                ? "was arrested"
                   : last == kStateCooldown || last == kStateEscaped ? "escaped"
                                                                       : "got away (called off)");
            return;
        }
        // The road-block drive's car is called in as it comes down the link street, a replay's as
        // its capture's (the police put up their first block while few of their cars are out, and
        // it stands ahead of the car on its way beside the highway).
        bool callIn = now - s.roamStart >= double(s.mode == "roadblock" ? kRoadBlockNoticeAtMost : kNoticeAfter);
        bVector3 carAt{0.0f, 0.0f, 0.0f};
        float carSpeed = 0.0f;
        if (s.mode == "roadblock" && ai.GetPlayerCar(&carAt, &carSpeed))
            callIn = callIn || (std::fabs(carAt.x) < kRoadBlockCallInAside && carAt.z < kRoadBlockCallInZ);
        if (!s.outcome.calledIn && callIn) {
            s.outcome.calledIn = true;
            if (!ai.HasCopManager()) {
                std::printf("pursuit: no cop manager runs; nothing to pursue the player\n");
                Finish("was never pursued");
                return;
            }
            std::printf("pursuit: no patrol car has called the player's car in after %.0f s of free roaming; the cop "
                        "manager is asked for a pursuit at heat 1\n",
                        now - s.roamStart);
            // As a pursuit restored at the start: the cop manager's cooldown is called off first,
            // so that it may send cars at once.
            ai.SetPursuitTimer(false);
            ai.StartPursuitAtHeat(1);
        }
        return;
    }
    if (!s.outcome.pursued) {
        s.outcome.pursued = true;
        s.outcome.firstHeat = r.heat;
        s.lastSecond = -1;
        s.roamStart = now; // seconds count from the pursuit's start from here on
        std::printf("pursuit: the police pursue the player at heat %.2f (%s); the heat rises towards %.2f\n",
                    double(r.heat), s.outcome.calledIn ? "called in by the run" : "a police car noticed the player's car",
                    double(r.heatCeiling));
    }
    if (r.roadBlocksDeployed > (s.haveLast ? s.last.roadBlocksDeployed : 0) && r.roadBlocks > 0) {
        const float dx = r.roadBlockAt.x - r.suspectAt.x, dz = r.roadBlockAt.z - r.suspectAt.z;
        // Where the car stood and which way it went as the police sited the block, and which way
        // the block awaits it (the road's direction there).
        const bVector3 heading = PlayerForward();
        std::printf("pursuit: a road block of %d police car(s) and %d spike strip(s) stands across the road at (%.0f, "
                    "%.0f), %.0f m from the player's car at (%.0f, %.0f) heading (%.2f, %.2f); it awaits the car "
                    "heading (%.2f, %.2f)\n",
                    r.roadBlockCars, r.spikeStrips, double(r.roadBlockAt.x), double(r.roadBlockAt.z),
                    std::sqrt(double(dx) * dx + double(dz) * dz), double(r.suspectAt.x), double(r.suspectAt.z),
                    double(heading.x), double(heading.z), double(r.roadBlockWay.x), double(r.roadBlockWay.z));
    }
    AskForShots(r, now);
    if (s.mode == "roadblock")
        DriveAtRoadBlock(ai, &r, now);
    else if (s.mode == "escape") {
        DriveApproach(ai);
        DriveEscape(r, now);
    } else if (s.mode == "arrest") {
        DriveApproach(ai);
        DriveArrest(ai, &r, now);
    }
    s.haveLast = true;
    s.last = r;
    Outcome& o = s.outcome;
    o.maxHeat = std::max(o.maxHeat, r.heat);
    o.maxCops = std::max(o.maxCops, r.cops);
    o.maxHelicopters = std::max(o.maxHelicopters, r.helicopters);
    o.roadBlocksDeployed = std::max(o.roadBlocksDeployed, r.roadBlocksDeployed);
    const int second = int(now - s.roamStart);
    if (second > s.lastSecond) {
        s.lastSecond = second;
        if (second > 0) {
            HashReport(o.stateHash, r);
            ReportSecond(second, r);
        }
    }
    if (r.state == kStateBusted)
        Finish("was arrested");
    else if (r.state == kStateEscaped)
        Finish("escaped");
}

std::string DescribeRun()
{
    const Outcome& o = S().outcome;
    if (!o.requested)
        return std::string();
    char text[320];
    std::snprintf(text, sizeof text,
                  "pursuit: \"%s\" drive %s; %s; %d second(s) reported, heat %.2f to %.2f, %d cop car(s) and %d "
                  "helicopter(s) at most; pursuit-state hash %08X",
                  S().mode.c_str(), o.roaming ? "driven in free roam" : "never reached free roam",
                  !o.pursued ? "no pursuit of the player ran"
                             : (o.result.empty() ? "the pursuit had not ended when the run did"
                                                 : ("the suspect " + o.result).c_str()),
                  o.secondsReported, double(o.firstHeat), double(o.maxHeat), o.maxCops, o.maxHelicopters, o.stateHash);
    return text;
}

} // namespace PursuitRun
