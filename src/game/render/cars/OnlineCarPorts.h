#pragma once
// What the online car states, the remote-car driver, the online race state and the replay file see
// of the rest of the game: a vehicle (its rigid body, collision body, chassis, input and
// transmission, its racer), the world (ground probe, clocks, ports, online players, files). The
// game's vehicles and online layer implement these; tests use small stand-ins.
#include <cstdint>
#include <cstdio>

struct ExtrapolatedCar;

// The driver's inputs as the online car state carries them: control 1 is the throttle, control 2
// the brake, control 3 the handbrake.
struct OnlineVehicleControls {
    float steering = 0.0f;
    float control1 = 0.0f;
    float control2 = 0.0f;
    float control3 = 0.0f;
    bool powerRequest = false;
};

// The rigid body's pose and motion in simulation axes (y up); orientation x, y, z, w.
struct OnlineVehicleBody {
    float position[3] = {0.0f, 0.0f, 0.0f};
    float orientation[4] = {0.0f, 0.0f, 0.0f, 1.0f};
    float velocity[3] = {0.0f, 0.0f, 0.0f};
    float angularVelocity[3] = {0.0f, 0.0f, 0.0f};
};

class IOnlineCarVehicle {
public:
    virtual ~IOnlineCarVehicle() = default;

    // The vehicle interface.
    virtual bool IsActive() const = 0;
    virtual void Deactivate() = 0;
    virtual uint32_t WorldId() const = 0;
    virtual int DriverClass() const = 0;
    // 1: the body follows the received states (remote-driven); 2: it is simulated locally.
    virtual int ControlMode() const = 0;
    virtual void SetControlMode(int mode) = 0;
    virtual bool IsOutOfControl() const = 0;

    // The rigid body.
    virtual OnlineVehicleBody Body() const = 0;
    virtual void SetPosition(const float position[3]) = 0;
    virtual void SetOrientation(const float orientation[4]) = 0;
    virtual void SetVelocity(const float velocity[3]) = 0;
    virtual void SetAngularVelocity(const float angularVelocity[3]) = 0;
    virtual void Wake() = 0;
    // The body's angular acceleration in its own axes.
    virtual void LocalAngularAcceleration(float out[3]) const = 0;
    // Half the body's size: the bounding sphere of the collision check.
    virtual float BoundingRadius() const = 0;

    // The collision body: whether it is driving, its scalar acceleration along its direction.
    virtual bool IsDriving() const = 0;
    virtual float ScalarAcceleration() const = 0;
    virtual void AccelerationDirection(float out[3]) const = 0;
    // True when a sphere at `position` hits something.
    virtual bool SphereHits(const float position[3], float radius) const = 0;
    // Moves the body out of what it hits by its own collision response.
    virtual void ResolveCollision() = 0;

    // The chassis.
    virtual int WheelCount() const = 0;
    virtual int WheelsOnGround() const = 0;
    virtual void NotifyPlaced() = 0;
    virtual void Damp(int setting, float amount) = 0;

    // The input, the engine's view of the extra-power request, the transmission.
    virtual OnlineVehicleControls Controls() const = 0;
    virtual void SetControls(const OnlineVehicleControls& controls) = 0;
    virtual float EnginePowerRequest() const = 0;
    virtual int Gear() const = 0;
    virtual void SetGear(int gear) = 0;

    // The rigid-body vehicle interface: told of the velocity corrections made to it.
    virtual bool HasRigidBodyVehicle() const = 0;
    virtual void NotifyVelocityCorrection(const float correction[3]) = 0;
    virtual void NotifyAngularCorrection(float yawRate) = 0;

    // The racer and its race status.
    virtual bool HasRacerHandle() const = 0;
    // Whether the online layer holds a live racer for this vehicle.
    virtual bool HasOnlineRacer() const = 0;
    virtual bool HasFinished() const = 0;
    // Race progress in percent.
    virtual float RaceProgress() const = 0;
};

// A position file of the replay, read and written as bytes.
class IReplayFile {
public:
    virtual ~IReplayFile() = default;
    virtual uint64_t Size() const = 0;
    virtual bool Seek(uint64_t offset) = 0;
    // Bytes read (fewer at the end of the file).
    virtual size_t Read(void* bytes, size_t length) = 0;
    virtual void Write(const void* bytes, size_t length) = 0;
};

class IOnlineCarWorld {
public:
    virtual ~IOnlineCarWorld() = default;

    // Clocks.
    virtual float SimTime() const = 0;
    virtual float SimTimeScale() const = 0;
    virtual bool SimRunning() const = 0;
    virtual float OnlineClockSeconds() const = 0;
    virtual float OnlineSessionSeconds() const = 0;

    // The world ground probe (probe flags 3): the ground height near a point.
    virtual bool GroundHeightNear(const float position[3], float& height) const = 0;
    // The local player's car position, when there is one.
    virtual bool LocalCarPosition(float out[3]) const = 0;

    // Ports: a camera cut for the car of `worldId` on "CameraMessagePort"; a typed message by name
    // to the race port; race objects that track a vehicle told it moved by `offset`.
    virtual void PostCameraCut(uint32_t worldId) = 0;
    virtual void PostRaceMessage(const char* type) = 0;
    virtual void NotifyDisplacement(uint32_t worldId, const float offset[3]) = 0;

    // The online game.
    virtual bool HasActiveGame() const = 0;
    virtual void ShutdownGame() = 0;
    virtual void NotifyMonitor(int value) = 0;
    virtual void QueueRoundLoaded() = 0;
    virtual bool RoundLoaded() const = 0;
    // The data layer's "event running" query (3023).
    virtual bool EventRunning() const = 0;

    // The online player list: each player's car; new opponents for records without a player.
    virtual int OnlinePlayerCount() const = 0;
    virtual ExtrapolatedCar* OnlinePlayerCar(int index) = 0;
    virtual void RegisterOpponent(int index) = 0;

    // The game's file layer: "positions%d.rpl" and the like; null when it cannot be opened.
    virtual IReplayFile* OpenFile(const char* name, bool forWriting) = 0;
    virtual void CloseFile(IReplayFile* file) = 0;
};
