#pragma once
// What the driving camera action reads of the followed car beyond its body: the sizes and
// gearing read when a car is bound, the per-frame sensors (engine, gearbox, chassis, controls,
// the car ahead, pause and race state), the cars around it, the live explosions, and the
// controller rumble and screen flash it sends back. The program installs the game's answers;
// tests install a double; with nothing installed every answer is neutral (no sensors, nothing
// sent), and the action still follows the car's body through the camera services.
#include "game/core/math/bVector.h"

#include <cstdint>

namespace CameraAI {

class CDActionDrive;

// Read when a car is bound.
struct DriveCarInfo {
    bVector3 dimensions{0.0f, 0.0f, 0.0f};
    bool hasBasePoint = false;
    bVector3 basePoint{0.0f, 0.0f, 0.0f}; // render space: the body's centre lowered by half its height
    bool hasTransmission = false;
    float maximumSpeed = 0.0f;
    float gearRatio = 0.0f; // current-speed value / maximum-speed value
    int32_t gear = 0;
    bool hasChassis = false;
    int32_t wheelCount = 0;
    int32_t kind = 0;          // the car's camera kind attribute (0..3)
    uint32_t cameraSetKey = 0; // the collection key of the car's "car_visuals" camera set
};

// Read every frame while the car is held.
struct DriveFrame {
    bool specialMove = false;
    bool shakeSwitch = false; // the first visual treatment's shake switch
    // The car ahead (vehicle AI, reach 1.0, driver class below 4).
    bool aheadFound = false;
    float ownSpeed = 0.0f, aheadSpeed = 0.0f;
    bool hasSlipstream = false;
    float slipstreamValue = 0.0f;
    bVector3 aheadDimensions{0.0f, 0.0f, 0.0f};
    // The race has a time limit that ran out and the player's racer has not finished.
    bool raceTimedOut = false;
    // The vehicle AI's road look-ahead.
    bool lookAheadValid = false;
    float lookAheadDistance = 0.0f;
    // Controls.
    bool hasInput = false;
    bool lookBack = false, held = false;
    float brake = 0.0f, handbrake = 0.0f, steering = 0.0f;
    bool speedBreaker = false;
    bool pullBack = false;
    bool farCamera = false; // the far-camera switch
    // Gameplay is paused, not for the streaming wait, and photo mode is not active.
    bool pausedForMenu = false;
    int32_t physicsMode = 0;
    float sideslip = 0.0f; // turns
    float speed = 0.0f;    // m/s
    bool hasCollisionBody = false;
    bVector3 basePoint{0.0f, 0.0f, 0.0f}; // render space
    bool hasChassis = false;
    int32_t wheelsOnGround = 0;
    uint32_t surfaceKey = 0; // the surface record under the car
    float wheelValueSum = 0.0f, chassisValue = 0.0f;
    bool hasEngine = false;
    float rpm = 0.0f, redLine = 0.0f;
    bool nitrous = false;
    float engineAuxiliary = 0.0f, nitrousAmount = 0.0f;
    bool hasAttachments = false;
    float attachmentValue = 0.0f;
    bool hasTransmission = false;
    float gearRatio = 0.0f;
    bool gearEngaged = false;
    int32_t gear = 0;
    bool hasDrafter = false;
    float drafter = 0.0f;
};

// A car of the active-vehicle list, for the dodge test.
struct DriveNearbyCar {
    bVector3 position{0.0f, 0.0f, 0.0f}; // render space
    bool active = false;
    bool isCar = false; // its vehicle class is "CAR"
};

struct DriveExplosion {
    bVector3 position{0.0f, 0.0f, 0.0f}; // render space
    float radius = 0.0f;
    float strength = 0.0f;
};

// A collision notification of the followed car's simable.
struct DriveCollision {
    uint32_t flags = 0; // the kind in the low three bits: 1 object, 2 barrier, 3 ground
    bVector3 impact{0.0f, 0.0f, 0.0f};
    uint32_t firstHandle = 0, secondHandle = 0;
    float firstValue = 0.0f, secondValue = 0.0f;
    bool firstIsVehicle = false, secondIsVehicle = false;
};

class IDriveServices {
public:
    virtual ~IDriveServices() = default;
    virtual bool GetCarInfo(uint32_t worldId, DriveCarInfo* out) { (void)worldId, (void)out; return false; }
    virtual bool GetFrame(uint32_t worldId, DriveFrame* out) { (void)worldId, (void)out; return false; }
    // The player's driving camera setting (the data layer's integer 5040).
    virtual int32_t DrivingCameraSetting(int view) { (void)view; return 2; }
    virtual int GetNearbyCars(DriveNearbyCar* out, int capacity) { (void)out, (void)capacity; return 0; }
    virtual int GetExplosions(DriveExplosion* out, int capacity) { (void)out, (void)capacity; return 0; }
    // Controller rumble of the player with that index.
    virtual void Rumble(int player, const bVector3& push) { (void)player, (void)push; }
    virtual void StartFlash(float seconds) { (void)seconds; }
    // Collisions of the car with that world id go to the action's OnCollision until it stops.
    virtual void ListenForCollisions(uint32_t worldId, CDActionDrive* action) { (void)worldId, (void)action; }
    virtual void StopListening(CDActionDrive* action) { (void)action; }
};

IDriveServices& DriveServices();
// Installs `services` (null: the neutral answers) and returns what was installed.
IDriveServices* InstallDriveServices(IDriveServices* services);

} // namespace CameraAI
