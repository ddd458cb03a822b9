#pragma once
// The sound side of a vehicle: one simulation connection per vehicle that makes sound
// (`CarSoundConn`, opened by the vehicle's sound behaviour under the class name "CarSoundConn")
// and the sound side's copy of the car's state (`QvX_CarState`), which the car sound states and
// their objects read. Once per frame every opened connection has the vehicle fill a service
// packet and copies, smooths and derives its values into the car state; the connections are then
// sorted by distance from the first player's car, nearest first.
//
// Both lists hold at most 30 entries in fixed storage: a 31st connection or car state is refused.
#include "game/audio/public/IAudio.h"
#include "game/core/math/bMatrix.h"
#include "game/core/math/bVector.h"
#include "game/engine/sim/SimConnection.h"
#include "game/world/WorldConn.h"

#include <cstdint>

namespace Attrib {
class Collection;
}
namespace SoundConn {
class Pkt_Car_Open;
class Pkt_Car_Service;
}

// One wheel of the car state (the values in brackets are the reset values).
struct QvX_WheelRecord {
    float WheelValueC = 0.0f;
    float WheelAngleFolded = 0.0f;
    uint8_t WheelEventHigh = 0;
    uint8_t WheelEventLow = 0;
    float WheelValueE = 0.0f;
    float WheelValueA = 0.0f;
    float WheelValueB = 0.0f;
    int32_t OnGround = 1;
    const Attrib::Collection* Surface = nullptr;     // null: the default collection
    const Attrib::Collection* PrevSurface = nullptr;
    float WheelValueD = 0.0f;
    uint8_t PrevWheelFlags = 0;
};

// The car state is also the car's sound object as the rest of the game reaches it (ICarSound).
class QvX_CarState final : public ICarSound {
public:
    static constexpr int kMaxCars = 30;

    // Appends itself to the car-state list; `Listed()` is false when the list was full.
    QvX_CarState(const Attrib::Collection* attributes, int32_t kind, uint32_t key, uint32_t owner);
    ~QvX_CarState() override;

    // ICarSound: the nitrous purge request, the damage value and the traffic action state.
    void SetEmptyNitrous() override { PurgeRequest = true; }
    void SetOverallDamage(float value) override { Damage = value; }
    void SetAIAction(uint32_t action) override { TrafficAction = int64_t(action); }
    QvX_CarState(const QvX_CarState&) = delete;
    QvX_CarState& operator=(const QvX_CarState&) = delete;

    bool Listed() const { return mListed; }
    // The car's position (fourth row of the transform) and forward axis (first row).
    const bVector3& Position() const { return *reinterpret_cast<const bVector3*>(&Transform.v3); }
    const bVector3& Forward() const { return *reinterpret_cast<const bVector3*>(&Transform.v0); }
    void ResetWheels();

    float TuningValue = 0.0f;
    float RedlineRpm = 0.0f;
    float IdleRpm = 0.0f;
    float TuningValue2 = 0.0f;
    bMatrix4 Transform{{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {0, 0, 0, 1}};
    bVector3 Velocity{};
    bVector3 PrevVelocity{};
    float Brake = 0.0f;
    bVector3 Acceleration{};
    float Handbrake = 0.0f;
    float Speed = 0.0f;
    bool PurgeRequest = false;
    float EngineLoad = 0.5f;
    QvX_WheelRecord Wheels[4];
    float Steering = 0.0f;
    int32_t NitrousActive = 0;
    float NitrousLevel = 0.0f;
    float EngineSpeed = 0.0f;
    float Throttle = 0.0f;
    int32_t DriveStatus = 0;
    uint32_t ValueBlock[7] = {};
    int32_t GearChanged = 0;
    int32_t Gear = 1;
    float TransValueA = 0.0f;
    int32_t ShiftState = 0;
    float ShiftTime = 0.0f;
    float TransValueB = 0.0f;
    bool TransmissionWhine = false;
    float TuningValue3 = 0.0f;
    const Attrib::Collection* Attributes = nullptr;
    const Attrib::Collection* EngineRecord = nullptr;
    const Attrib::Collection* ExhaustRecord = nullptr;
    const Attrib::Collection* TurboRecord = nullptr;
    const Attrib::Collection* AudioRecord = nullptr;
    const Attrib::Collection* DrivetrainRecord = nullptr;
    int32_t SoundKind = 0;
    bool Serviced = false;
    bool AssetsReady = false;
    uint32_t Key = 0;
    uint32_t Owner = 0; // the vehicle's simable handle
    bool ChassisFlag = false;
    float EngineSpeedBlend = 0.0f;
    int32_t SceneActor = -1;
    int32_t SceneValue = 2;
    float EngineParam = 0.0f;
    float TopSpeed = 150.0f;
    float Health = 0.0f;
    uint8_t StatusFlags = 0;
    bool Patrolling = false;
    bool VehicleStatus = false;
    int32_t EngineLevel = 0;
    int64_t TrafficAction = -1; // the action a traffic car reports; -1 until one is reported
    float Damage = 0.0f;        // the car's overall damage as its sound behaviour passes it on

private:
    void LoadAudioRecords();
    bool mListed = false;
};

// The gear factor of the engine load for a packet gear (0 reverse, 1 neutral, 2 first, ...;
// gears above 6 use gear 6's, negative gears reverse's).
float CarEngineGearFactor(int32_t gear);
// A wheel angle folded into -pi/2..pi/2 the way the wheel record keeps it.
float CarFoldWheelAngle(float angle);

class CarSoundConn : public Sim::Connection {
public:
    static constexpr int kMaxConnections = 30;

    // The connection factory's creator: null when the open packet is not a car open packet or
    // the connection list is full.
    static Sim::Connection* Create(const Sim::ConnectionData& data);
    ~CarSoundConn() override;

    void Release() override { delete this; }
    bool IsReady() override { return Opened && CarState != nullptr && CarState->AssetsReady; }
    virtual void OnValue(int32_t value) { (void)value; }

    // The per-frame refresh of the car state.
    void Update(float dt);
    // Builds the service packet, has the simulation fill it and copies it into the car state
    // (steps 3 onwards of the refresh; the body's transform and velocity are passed in).
    void ApplyService(float dt, const bVector3& bodyVelocity);

    bool Opened = false;
    QvX_CarState* CarState = nullptr;
    WorldConn::BodyRef Body{0};
    float PrevEngineSpeed = 0.0f;
    float PrevThrottle = 0.0f;

private:
    CarSoundConn(const Sim::ConnectionData& data, const SoundConn::Pkt_Car_Open& open);
    bool mListed = false;
};

namespace CarSoundLists {
// The live connections in the order of the last sort (nearest the first player's car first) and
// the live car states in creation order.
int ConnectionCount();
CarSoundConn* Connection(int i);
int CarCount();
QvX_CarState* Car(int i);
} // namespace CarSoundLists

namespace CarSounds {
// Every connection's refresh, then the sort by squared distance from listener record 0's car.
void UpdateCarRenderSounds(float dt);
// The commit: collects the waiting engines, then marks every connection opened.
void ResetVehicleSoundFlags();
// Sets `AssetsReady` on the car state of every opened connection (the asset queue is idle).
void NotifyCarSoundsReady();
QvX_CarState* FindCarByOwner(uint32_t owner);
QvX_CarState* FindCarByKey(uint32_t key);
// The player triggered nitrous with the engine's nitrous fitted but none left.
void OnPlayerTriggeredNOS(uint32_t carKey);
// Services answered and refused by the vehicles since the program started.
uint32_t ServiceCount();
uint32_t RefusedServiceCount();
} // namespace CarSounds
