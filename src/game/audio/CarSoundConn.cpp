// Car sound connections and car states: creation through the connection factory, the per-frame
// refresh from the vehicle's service packet, the distance sort and the lookups.
#include "game/audio/CarSoundConn.h"

#include "game/audio/CarSoundPackets.h"
#include "game/audio/CarSoundState.h"
#include "game/audio/QvXSound.h"
#include "game/audio/SoundListener.h"
#include "game/audio/SoundSystemNeighbours.h"
#include "game/audio/car/CarAudioAttributes.h"
#include "game/audio/objects/CSTATEMGR_Base.h"
#include "game/audio/objects/CSTATE_Base.h"
#include "game/core/attrib/AttribKey.h"
#include "game/core/attrib/Instance.h"
#include "game/core/attrib/RefSpec.h"
#include "game/engine/events/EventSys.h"
#include "game/engine/events/catalogue/GameFlowEvents.h"

#include <algorithm>
#include <cmath>
#include <new>

namespace {

// A list of at most N pointers in fixed storage.
template <class T, int N>
struct CarSoundFixedList {
    T* items[N] = {};
    int count = 0;
    bool Add(T* item)
    {
        // A full list refuses the item instead of overwriting one; the caller keeps the result to
        // know whether the item is listed.
        if (count >= N)
            return false;
        items[count++] = item;
        return true;
    }
    void Remove(T* item)
    {
        for (int i = 0; i < count; ++i) {
            if (items[i] == item) {
                // Later items move down one place to keep the order without gaps: removing B from
                // A, B, C leaves A, C and a null in the third place.
                for (int j = i + 1; j < count; ++j)
                    items[j - 1] = items[j];
                items[--count] = nullptr;
                return;
            }
        }
    }
};

// Both lists only point at their objects, which add themselves in the constructor and must remove
// themselves in the destructor.
CarSoundFixedList<CarSoundConn, CarSoundConn::kMaxConnections> gCarSoundConnections;
CarSoundFixedList<QvX_CarState, QvX_CarState::kMaxCars> gCarSoundCars;
uint32_t gCarSoundServices = 0;
uint32_t gCarSoundRefusedServices = 0;

float CarSoundLength(const bVector3& v) { return std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z); }

Sim::ConnectionRegistration gCarSoundConnRegistration("CarSoundConn", &CarSoundConn::Create);

} // namespace

// ---- car state ----

float CarEngineGearFactor(int32_t gear)
{
    // The gear indexes the table after clamping, so -1 reads entry 0 (1.0), gear 1 reads 2.0, and
    // 9 reads entry 6 (1.0).
    static constexpr float kFactors[7] = {1.0f, 2.0f, 1.5f, 1.3f, 1.2f, 1.1f, 1.0f};
    return kFactors[std::clamp<int32_t>(gear, 0, 6)];
}

float CarFoldWheelAngle(float v)
{
    constexpr float kPi = 3.14159265358979f;
    // Angles beyond a quarter turn are mirrored back with their sign kept: 3.0 becomes about 0.14
    // and -3.0 about -0.14, while 1.0 is returned unchanged. For inputs within plus or minus pi
    // the result stays within plus or minus pi/2.
    if (std::fabs(v) > kPi * 0.5f)
        return (kPi - std::fabs(v)) * (v > 0.0f ? 1.0f : -1.0f);
    return v;
}

QvX_CarState::QvX_CarState(const Attrib::Collection* attributes, int32_t kind, uint32_t key, uint32_t owner)
    : Attributes(attributes), SoundKind(kind), Key(key), Owner(owner)
{
    // When the list is full the object exists but cannot be found by the lookups; CarSoundConn
    // checks Listed() and deletes such a car.
    mListed = gCarSoundCars.Add(this);
    LoadAudioRecords();
}

QvX_CarState::~QvX_CarState()
{
    if (mListed)
        gCarSoundCars.Remove(this);
}

void QvX_CarState::ResetWheels()
{
    for (QvX_WheelRecord& w : Wheels)
        w = QvX_WheelRecord();
}

// The audio record: element `EngineLevel` of the vehicle's "Audio" references (the element's
// collection, or its class default when it names none; null without the attribute). The tuning
// values, the performance data and the installed parts are read by the car's sound objects when
// those are built.
void QvX_CarState::LoadAudioRecords()
{
    EngineLevel = 0;
    AudioRecord = nullptr;
    if (Attributes == nullptr)
        return;
    Attrib::Instance instance(const_cast<Attrib::Collection*>(Attributes), nullptr);
    const Attrib::Attribute a = instance.Get(Attrib::StringToKey("Audio"));
    // The size test guards the cast to RefSpec below, and the length test guards the element
    // access: an empty "Audio" array fails it even for element 0, leaving AudioRecord null.
    if (!a.IsValid() || a.GetTypeDesc().GetSize() < sizeof(Attrib::RefSpec) || uint32_t(EngineLevel) >= a.GetLength())
        return;
    const auto* ref = static_cast<const Attrib::RefSpec*>(a.GetElementPointer(uint32_t(EngineLevel)));
    AudioRecord = ref != nullptr ? ref->GetCollectionWithDefault() : nullptr;
    // The racing and police cars' drivetrain, exhaust and engine records: the audio record's
    // first three record references.
    if (SoundKind == 0 || SoundKind == 1 || SoundKind == 2) {
        DrivetrainRecord = CarAudio::Ref(AudioRecord, CarAudio::RecordsKey(), 0);
        ExhaustRecord = CarAudio::Ref(AudioRecord, CarAudio::RecordsKey(), 1);
        EngineRecord = CarAudio::Ref(AudioRecord, CarAudio::RecordsKey(), 2);
    }
}

// ---- connection ----

Sim::Connection* CarSoundConn::Create(const Sim::ConnectionData& data)
{
    // The type must be checked before the static_cast below, which does no check of its own.
    if (data.openPacket == nullptr || data.openPacket->PacketType() != SoundConn::CarOpenPacketType())
        return nullptr;
    if (gCarSoundConnections.count >= kMaxConnections)
        return nullptr; // the list is full: the vehicle gets no sound
    const auto& open = static_cast<const SoundConn::Pkt_Car_Open&>(*data.openPacket);
    return new (std::nothrow) CarSoundConn(data, open);
}

CarSoundConn::CarSoundConn(const Sim::ConnectionData& data, const SoundConn::Pkt_Car_Open& open)
    : Sim::Connection(data)
{
    mListed = gCarSoundConnections.Add(this);
    Body.Set(open.worldId);
    // With the car list full or the allocation failed, the connection still exists but has no car
    // state; Update then returns early, and the other functions test for the null.
    if (gCarSoundCars.count < QvX_CarState::kMaxCars) {
        CarState = new (std::nothrow) QvX_CarState(open.attributes, open.soundKind, open.worldId, open.handle);
        if (CarState != nullptr && !CarState->Listed()) {
            delete CarState;
            CarState = nullptr;
        }
    }
    if (open.flag1 == 0)
        EventSys::Post<ECommitAudioAssets>(0);
}

CarSoundConn::~CarSoundConn()
{
    Body.Set(0);
    if (CarState != nullptr) {
        // The sound side is detached while the car state is still a live object, before the delete
        // below makes the pointer invalid.
        if (QvXSound::Get() != nullptr)
            CarSoundStates::DetachCar(CarState);
        delete CarState;
        CarState = nullptr;
    }
    if (mListed)
        gCarSoundConnections.Remove(this);
}

void CarSoundConn::Update(float dt)
{
    // Two flags must be raised from outside before a car is refreshed: ResetVehicleSoundFlags sets
    // Opened, and NotifyCarSoundsReady then sets AssetsReady, but only on connections already
    // opened. The calls therefore have to come in that order.
    if (QvXSound::Get() == nullptr || Body.GetMatrix() == nullptr || !Opened || CarState == nullptr ||
        !CarState->AssetsReady)
        return;
    CarState->Transform = *Body.GetMatrix();
    const bVector3* velocity = Body.GetVelocity();
    ApplyService(dt, velocity != nullptr ? *velocity : bVector3{});
}

void CarSoundConn::ApplyService(float dt, const bVector3& bodyVelocity)
{
    QvX_CarState& c = *CarState;
    SoundConn::Pkt_Car_Service p;
    // These fields are set before Send because the packet carries values both ways: rangeFactor
    // takes the car's EngineSpeedBlend to the receiver, and the gear and sound kind of 1 remain if
    // the receiver leaves them alone.
    p.gear = 1;
    p.soundKind = 1;
    p.rangeFactor = c.EngineSpeedBlend;
    // A refused service clears the motion, wheels and value block, so the car appears at rest.
    // Gear, engine speed, throttle and engine load are not touched and keep their last values.
    if (!Send(&p)) {
        ++gCarSoundRefusedServices;
        c.Serviced = false;
        c.Acceleration = c.PrevVelocity = c.Velocity = bVector3{};
        c.Speed = 0.0f;
        c.ResetWheels();
        std::fill(std::begin(c.ValueBlock), std::end(c.ValueBlock), 0u);
        return;
    }
    ++gCarSoundServices;
    c.Serviced = true;
    // The old velocity must be saved before it is overwritten, as the acceleration is their
    // difference over dt: going from 20 to 21 along x in 0.02 s gives 50.
    c.PrevVelocity = c.Velocity;
    c.Velocity = bodyVelocity;
    // A zero frame time (a paused frame) keeps the last acceleration rather than dividing by 0.
    if (dt > 0.0f)
        c.Acceleration = (c.Velocity - c.PrevVelocity) * (1.0f / dt);
    c.NitrousActive = p.nitrousBurning != 0 ? 1 : 0;
    c.NitrousLevel = p.nitrousLevel;
    c.DriveStatus = p.engineFailure;
    c.Brake = p.brake;
    c.Handbrake = p.handBrake;
    c.Steering = p.steering;
    c.Speed = CarSoundLength(bodyVelocity);
    // The records picked by LoadAudioRecords at construction are not chosen again when the kind
    // changes here.
    c.SoundKind = p.soundKind;

    // Averages the raw values of this service and the last one. The stored previous value is the
    // raw one, not the average, so a jump from 4000 to 6000 gives 5000 once and 6000 on the next
    // service. Throttle below works the same way.
    c.EngineSpeed = 0.5f * PrevEngineSpeed + 0.5f * p.engineSpeed;
    PrevEngineSpeed = p.engineSpeed;
    c.Throttle = 0.5f * PrevThrottle + 0.5f * p.throttle;
    PrevThrottle = p.throttle;

    // The packet carries no value block of its own; the car state's stays zero.
    std::fill(std::begin(c.ValueBlock), std::end(c.ValueBlock), 0u);
    c.ChassisFlag = p.wheelsLocked != 0;

    // The clamp keeps the factor (3 - x) between 0 and 3, so the target cannot turn negative.
    const float x = std::clamp(p.tractionUse, 0.0f, 3.0f);
    // c.Gear is still the gear of the previous service here, because it is updated further down.
    // In gear 1 with x = 1 the target is 2.0 * 2 * 0.33 = 1.32.
    const float target = CarEngineGearFactor(std::min(c.Gear, 6)) * (3.0f - x) * 0.33f;
    // Moves the load 30% of the way to the target and then scales it by the smoothed throttle.
    // From a load of 1.0 with target 1.32 and throttle 0.5 the result is 1.096 * 0.5 = 0.548. The
    // step is per service, not per second, and zero throttle drops the load to 0 at once.
    c.EngineLoad = ((target - c.EngineLoad) * 0.3f + c.EngineLoad) * c.Throttle;

    for (int i = 0; i < 4; ++i) {
        QvX_WheelRecord& w = c.Wheels[i];
        const bool g = p.wheelOnGround[i] != 0;
        w.OnGround = g ? 1 : 0;
        // A wheel off the ground reports zero slip, whatever the packet holds for it.
        w.WheelValueA = g ? p.wheelSlip[i].slipSpeed : 0.0f;
        w.WheelValueB = g ? p.wheelSlip[i].lateralSpeed : 0.0f;
        w.WheelValueC = g ? p.wheelSlipRatio[i] : 0.0f;
        // Unlike the slip values, the angle keeps its last grounded value while the wheel is in
        // the air.
        if (g)
            w.WheelAngleFolded = CarFoldWheelAngle(p.wheelSlipAngle[i]);
        // Must come before the new surface is stored, so that a change of surface can be seen by
        // comparing the two.
        w.PrevSurface = w.Surface;
        w.Surface = p.surface[i];
        w.WheelValueD = p.wheelLoad[i];
        w.WheelValueE = p.wheelCompression[i];
        const uint8_t f = p.tireFlags[i];
        // The events mark a change of the flags, not their state: going from 0 to 2 raises High,
        // and staying at 2 raises nothing. The whole byte is compared, so going from 2 to 3 raises
        // both High and Low.
        w.WheelEventHigh = (f & 2) != 0 && f != w.PrevWheelFlags ? 1 : 0;
        w.WheelEventLow = (f & 1) != 0 && f != w.PrevWheelFlags ? 1 : 0;
        w.PrevWheelFlags = f;
    }

    c.TransValueA = p.clutchEngagement;
    c.ShiftState = p.clutchState;
    c.ShiftTime = p.shiftDuration;
    c.TransValueB = p.manualClutchSlip;
    // GearChanged is raised only for the service in which the gear differs from the stored one;
    // the next service with the same gear clears it.
    if (p.gear != c.Gear) {
        c.Gear = p.gear;
        c.GearChanged = 1;
    } else {
        c.GearChanged = 0;
    }
    c.Health = p.health;
    c.StatusFlags = p.copLights;
    c.Patrolling = p.patrol != 0;
    c.VehicleStatus = p.aiFlag != 0;
}

// ---- lists and lookups ----

namespace CarSoundLists {
int ConnectionCount() { return gCarSoundConnections.count; }
// The index is a place in the current order, which UpdateCarRenderSounds rearranges, so it does
// not identify a connection from frame to frame.
CarSoundConn* Connection(int i) { return i >= 0 && i < gCarSoundConnections.count ? gCarSoundConnections.items[i] : nullptr; }
int CarCount() { return gCarSoundCars.count; }
QvX_CarState* Car(int i) { return i >= 0 && i < gCarSoundCars.count ? gCarSoundCars.items[i] : nullptr; }
} // namespace CarSoundLists

namespace CarSounds {

void UpdateCarRenderSounds(float dt)
{
    if (QvXSound::Get() == nullptr || !IsSoundOn())
        return;
    // A connection's refresh may not open or close others, but walk a copy to stay bounded.
    CarSoundConn* order[CarSoundConn::kMaxConnections];
    const int n = gCarSoundConnections.count;
    std::copy(gCarSoundConnections.items, gCarSoundConnections.items + n, order);
    for (int i = 0; i < n; ++i)
        order[i]->Update(dt);
    const bVector3 centre = Sound::Listener(0).CarPosition;
    auto distance = [&centre](const CarSoundConn* c) {
        // A connection without a car state counts as distance 0 and so sorts to the front; code
        // that takes the first entries must test CarState.
        if (c->CarState == nullptr)
            return 0.0f;
        const bVector3 d = c->CarState->Position() - centre;
        // The squared distance gives the same order without a square root: an offset of (3, 4, 0)
        // yields 25.
        return d.x * d.x + d.y * d.y + d.z * d.z;
    };
    // Sorts the shared list itself, nearest first, after the cars have taken their new positions.
    // The car list keeps its own order, and connections at equal distance may swap places.
    std::sort(gCarSoundConnections.items, gCarSoundConnections.items + gCarSoundConnections.count,
              [&distance](const CarSoundConn* a, const CarSoundConn* b) { return distance(a) < distance(b); });
}

void ResetVehicleSoundFlags()
{
    CarSoundStates::CollectWaitingEngines();
    // Only connections that exist at this moment are opened; one created later is not reached
    // until the next call.
    for (int i = 0; i < gCarSoundConnections.count; ++i)
        gCarSoundConnections.items[i]->Opened = true;
}

void NotifyCarSoundsReady()
{
    for (int i = 0; i < gCarSoundConnections.count; ++i) {
        CarSoundConn* c = gCarSoundConnections.items[i];
        // A connection not yet opened is passed over, so its car is not refreshed until this runs
        // again after the opening.
        if (c->Opened && c->CarState != nullptr)
            c->CarState->AssetsReady = true;
    }
}

QvX_CarState* FindCarByOwner(uint32_t owner)
{
    // Owner is the handle from the open packet, while FindCarByKey searches by its world id. When
    // several cars match, the one listed first is returned.
    for (int i = 0; i < gCarSoundCars.count; ++i)
        if (gCarSoundCars.items[i]->Owner == owner)
            return gCarSoundCars.items[i];
    return nullptr;
}

QvX_CarState* FindCarByKey(uint32_t key)
{
    for (int i = 0; i < gCarSoundCars.count; ++i)
        if (gCarSoundCars.items[i]->Key == key)
            return gCarSoundCars.items[i];
    return nullptr;
}

// ApplyService adds to exactly one of the two counters, so their sum is the number of services
// sent since the program started.
uint32_t ServiceCount() { return gCarSoundServices; }
uint32_t RefusedServiceCount() { return gCarSoundRefusedServices; }

void OnPlayerTriggeredNOS(uint32_t carKey)
{
    // An unknown key does nothing. The request is only raised here, for other code to pick up from
    // the car state.
    if (QvX_CarState* car = FindCarByKey(carKey))
        car->PurgeRequest = true;
}

} // namespace CarSounds

// The sound system's car-sound neighbours.
void SoundSystemNeighbours::NotifyCarSoundsReady() { CarSounds::NotifyCarSoundsReady(); }
void SoundSystemNeighbours::ResetVehicleSoundFlags() { CarSounds::ResetVehicleSoundFlags(); }
