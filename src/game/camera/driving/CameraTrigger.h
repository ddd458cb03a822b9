#pragma once
// The automatic camera shots of a race and the pass-through operations through which game code
// reaches the running camera action or its mover. Game events and the director's own decision call
// the triggers; each finds the right director, applies the conditions under which the shot is
// allowed, measures what it must (line of sight, a jump's height and flight time) and calls one of
// the director's requests. Simulation space has y up; render space z up.
#include "game/core/math/bVector.h"

#include <cstdint>

class IVehicle;

namespace CameraAI {

// A cop car of the active-vehicle list, as the cop search sees it.
struct TriggerCop {
    IVehicle* vehicle = nullptr;
    bool active = false;
    bool isCar = false;              // its class key is that of "CAR"
    bool hasPursuit = false;         // its AI has a current pursuit that exists and is active
    uint32_t pursuitTargetWorldId = 0;
    bool pursuitFlag = false;        // the pursuit AI's flag query
    bVector3 position{0.0f, 0.0f, 0.0f}; // simulation space
};

// What a world ray of the sight tests hit.
struct TriggerRayHit {
    bool hit = false;
    int32_t hitKind = 0;       // 3: an object
    bool isVehicle = false;    // the hit object is a vehicle
    int32_t driverClass = -1;  // of that vehicle (2: a cop)
    uint32_t handle = 0;       // that vehicle's simulation handle
};

// What the jump measurement reads of a car (simulation space).
struct TriggerJumpCar {
    bool complete = false; // it has a rigid body, a collision body, a chassis and a vehicle
    float speed = 0.0f;
    bVector3 velocity{0.0f, 0.0f, 0.0f};
    int32_t wheelCount = 0;
    bVector3 wheelPositions[4] = {};
    float wheelValues[4] = {};
    bVector3 up{0.0f, 1.0f, 0.0f};
    float gravity = -9.81f;
    float dragCurve = 0.0f; // the car_tuning speed curve at speed x 2.23699
    float mass = 1.0f;
};

class ITriggerServices {
public:
    virtual ~ITriggerServices() = default;
    virtual bool OnlineGameActive() { return false; }
    virtual bool CutScenePresent() { return false; }
    virtual int32_t SimStartMode() { return 0; }
    virtual int GetCops(TriggerCop* out, int capacity) { (void)out, (void)capacity; return 0; }
    // The sight ray (collision kind 35) between two simulation points.
    virtual TriggerRayHit CastSight(const bVector3& from, const bVector3& to) { (void)from, (void)to; return {}; }
    // The position of the rigid body of the car with that world id (simulation space).
    virtual bool BodyPosition(uint32_t worldId, bVector3* out) { (void)worldId, (void)out; return false; }
    virtual uint32_t VehicleHandle(IVehicle* vehicle) { (void)vehicle; return 0; }
    virtual bool VehiclePosition(IVehicle* vehicle, bVector3* simulation) { (void)vehicle, (void)simulation; return false; }
    // The car of the airborne trigger.
    virtual bool JumpCar(uint32_t worldId, TriggerJumpCar* out) { (void)worldId, (void)out; return false; }
    // Whether a world zone of type 12 holds the render point.
    virtual bool InJumpZone(const bVector3& render) { (void)render; return false; }
    // The ground height under a simulation point (search height 4.0).
    virtual bool GroundHeight(const bVector3& simulation, float* height) { (void)simulation, (void)height; return false; }
    // The ground face under a simulation point (search height 4.0): its height there and its
    // normal's y.
    virtual bool GroundFace(const bVector3& simulation, float* height, float* normalY)
    {
        (void)simulation, (void)height, (void)normalY;
        return false;
    }
    // A world ray of collision kind 2 hits something.
    virtual bool RayHitsAnything(const bVector3& from, const bVector3& to) { (void)from, (void)to; return false; }
    // The sound AI runs its pursuit logic: hand it the jump.
    virtual void PursuitStrategy(float maximumHeight, float flightTime) { (void)maximumHeight, (void)flightTime; }
    // The visible section holding a render point (0: none).
    virtual int32_t SectionAt(const bVector3& render) { (void)render; return 0; }
};
ITriggerServices& TriggerServices();
// What the program's stand-ins received: the police-radio speech's jump hand-offs (the sound AI's
// pursuit logic is not part of this program) and the online-state questions (no online layer).
struct TriggerStandInRecord {
    uint32_t pursuitHandOffs = 0;
    float lastMaximumHeight = 0.0f, lastFlightTime = 0.0f;
    uint32_t onlineQueries = 0;
};
const TriggerStandInRecord& TriggerStandIns();
ITriggerServices* InstallTriggerServices(ITriggerServices* services);

void SetCopCamEnabled(bool on);
bool IsCopCamEnabled();

// `playerWorldId`: the world id of the player's simable (0: the player has none).
IVehicle* TriggerCopCam(uint32_t playerWorldId);
bool TriggerCopCamInView(uint32_t playerWorldId, IVehicle* cop);
void TriggerCrashCam(int playerView, float seconds);
void CheckSpeedCam(int view);
// `velocity` and `position` of the simable in simulation space.
void TriggerAirborneCam(uint32_t worldId, const bVector3& position, const bVector3& velocity);
void TriggerOpponentCam(uint32_t playerWorldId, IVehicle* target, float seconds);
void StopOpponentCamForPlayer(uint32_t firstLocalPlayerWorldId);

IVehicle* FindVisibleCop(int view);
// The average height of the coming jump (0 when it cannot be measured).
float MeasureJump(uint32_t worldId, float horizon, float* maximumHeight, float* flightTime);
// 2 x flight time, clamped to 1..4 s.
float AirborneShotSeconds(float flightTime);

void ResetCameraMover(uint32_t playerWorldId);
void SetCameraLagImpulse(uint32_t playerWorldId, float value);
void SetCopsAndRobbersCamera(int32_t on);
void SetCinematicAnchorFreeze(bool on);
void StartViewBlend(uint32_t playerWorldId, float seconds);

} // namespace CameraAI
