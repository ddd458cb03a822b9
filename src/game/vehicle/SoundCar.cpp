/*
 * Feeds the sound side with the state of one vehicle. The SoundCar constructor looks up the
 * owner's interfaces and opens a connection; each accepted service call then runs
 * FillServicePacket, where the base writes the shared values and a subclass may add its own. The
 * interface pointers are borrowed from the owner, so OnBehaviorChange has to look them up again
 * when a behaviour is swapped, and a null pointer means the vehicle lacks that part. SoundRacer
 * and SoundTraffic also listen for messages and pass them to the sound object of the vehicle named
 * there.
 */
#include "game/vehicle/SoundCar.h"

#include "game/ai/public/AIInterfaces.h"
#include "game/audio/public/IAudio.h"
#include "game/core/UCrc32.h"
#include "game/damage/public/DamageMessages.h"
#include "game/damage/public/IDamageModel.h"
#include "game/engine/events/PellianHandler.h"
#include "game/engine/sim/SimObject.h"
#include "game/physics/PhysicsObject.h"
#include "game/vehicle/public/INISCarControl.h"
#include "game/vehicle/VehicleSoundMessages.h"

#include <algorithm>
#include <cmath>

namespace {

constexpr float kTwoPi = 6.2831855f;
constexpr uint32_t kCopLights = 0xF000; // LIGHT_COPS

UCOM::Object* TableOf(PhysicsObject* owner)
{
    return owner != nullptr ? static_cast<UCOM::Object*>(static_cast<Sim::Object*>(owner)) : nullptr;
}

template <class I>
I* Find(PhysicsObject* owner)
{
    return FindOn<I>(TableOf(owner));
}

// The -1 for a missing vehicle matches none of the classes tested here (0, 6 and 7), so such a car
// is never taken for the human's.
int DriverClass(IVehicle* vehicle) { return vehicle != nullptr ? vehicle->GetDriverClass() : -1; }

// Returning null refuses the behaviour for an owner without IVehicle. The traffic and helicopter
// makers do the same; the cop maker does not check.
Behavior* MakeSoundRacer(const BehaviorParams& p)
{
    return Find<IVehicle>(p.owner) != nullptr ? new SoundRacer(p) : nullptr;
}
Behavior* MakeSoundCop(const BehaviorParams& p) { return new SoundCop(p); }
Behavior* MakeSoundTraffic(const BehaviorParams& p)
{
    return Find<IVehicle>(p.owner) != nullptr ? new SoundTraffic(p) : nullptr;
}
Behavior* MakeSoundHelicopter(const BehaviorParams& p)
{
    return Find<IVehicle>(p.owner) != nullptr ? new SoundHelicopter(p) : nullptr;
}

Behavior::Factory::Prototype gSoundRacerPrototype{"SoundRacer", &MakeSoundRacer};
Behavior::Factory::Prototype gSoundCopPrototype{"SoundCop", &MakeSoundCop};
Behavior::Factory::Prototype gSoundTrafficPrototype{"SoundTraffic", &MakeSoundTraffic};
Behavior::Factory::Prototype gSoundHelicopterPrototype{"SoundHelicopter", &MakeSoundHelicopter};

} // namespace

// ---- SoundCar ----

SoundCar::SoundCar(const BehaviorParams& params, int32_t soundKind, size_t extraInterfaces)
    : VehicleBehavior(params, 2 + extraInterfaces), ICarAudio(TableOf(params.owner)), IAudible(TableOf(params.owner)),
      fSoundKind(soundKind)
{
    PhysicsObject* owner = params.owner;
    fEngine = Find<IEngine>(owner);
    ReadEngine();
    // Until the first serviced packet sets the real limit, readers get the engine's current rpm.
    fAudioRpmLimit = fEngine != nullptr ? fEngine->GetRPM() : 0.0f;
    fInput = Find<IVehicleInput>(owner);
    fTransmission = Find<ITransmission>(owner);
    fChassis = Find<IChassis>(owner);
    fVehicleAI = Find<IVehicleAI>(owner);
    fHumanAI = Find<IHumanAI>(owner);
    fCinematicControl = Find<INISCarControl>(owner);

    SoundConn::Pkt_Car_Open open;
    if (owner != nullptr) {
        open.attributes = owner->GetAttributes().GetCollection();
        open.worldId = owner->GetWorldID();
        open.handle = owner->GetHandle();
    }
    // The kind is sent even without an owner; the identity fields above then keep the packet's
    // defaults.
    open.soundKind = soundKind;
    if (IVehicle* vehicle = GetVehicle()) {
        open.flag1 = vehicle->HasVehicleFlag1() ? 1 : 0;
        open.flag11 = vehicle->HasVehicleFlag11() ? 1 : 0;
    }
    fService = OpenService(Sim::kDomainCarSound, &open);
}

SoundCar::~SoundCar()
{
    if (fService != nullptr)
        CloseService(fService);
    fService = nullptr;
}

// Caches the three rpm marks the packet's engine range is built from. Without an engine the old
// values stay, which does no harm because FillServicePacket uses them only while fEngine is set.
void SoundCar::ReadEngine()
{
    if (fEngine == nullptr)
        return;
    fIdleRpm = fEngine->GetIdleRPM();
    fRedLine = fEngine->GetRedLineRPM();
    fMaxRpm = fEngine->GetMaxRPM();
}

bool SoundCar::IsSoundReady() const { return Sim::ServiceStatus(fService) == 1; }

// Looks up again only the interfaces tied to the changed mechanic. A pointer left out here would
// go on pointing into a behaviour that may be gone.
void SoundCar::OnBehaviorChange(uint32_t mechanic)
{
    const auto& m = GetBehaviorMechanics();
    PhysicsObject* owner = Behavior::GetOwner();
    if (mechanic == m.engine) {
        fEngine = Find<IEngine>(owner);
        ReadEngine();
        // The transmission is refreshed together with the engine, under the same mechanic.
        fTransmission = Find<ITransmission>(owner);
    } else if (mechanic == m.ai) {
        fInput = Find<IVehicleInput>(owner);
        fVehicleAI = Find<IVehicleAI>(owner);
        fHumanAI = Find<IHumanAI>(owner);
    } else if (mechanic == m.suspension) {
        fChassis = Find<IChassis>(owner);
        fCinematicControl = Find<INISCarControl>(owner);
    }
}

bool SoundCar::OnService(Sim::Connection* connection, Sim::Packet* packet)
{
    // While paused, or for a connection other than its own, the behaviour declines and leaves the
    // packet untouched.
    if (connection == nullptr || connection != fService || packet == nullptr || IsPaused())
        return false;
    // The type test must come before the static_cast below, which checks nothing itself.
    if (packet->PacketType() != SoundConn::CarServicePacketType())
        return false;
    FillServicePacket(*static_cast<SoundConn::Pkt_Car_Service*>(packet));
    return true;
}

// Both bits can be set at once: lights switched on but broken give 3. A missing interface just
// leaves its bit clear.
uint8_t SoundCar::CopLightBits(IVehicle* vehicle, IDamageableVehicle* damage)
{
    uint8_t bits = 0;
    if (vehicle != nullptr && vehicle->TestLightFlags(kCopLights))
        bits |= 1;
    if (damage != nullptr && damage->IsLightBroken(kCopLights))
        bits |= 2;
    return bits;
}

// The packet is both input and output: rangeFactor is read from it and the rest is written. Each
// block runs only if its interfaces exist, so the fields of a missing part keep the values they
// arrived with.
void SoundCar::FillServicePacket(SoundConn::Pkt_Car_Service& packet)
{
    packet.soundKind = fSoundKind;
    // A vehicle without a chassis does not count as airborne.
    const bool airborne = fChassis != nullptr && fChassis->GetNumWheelsOnGround() == 0;
    IVehicle* vehicle = GetVehicle();

    if (fEngine != nullptr && fTransmission != nullptr) {
        packet.tractionLimited = fEngine->IsTractionLimited() ? 1 : 0;
        packet.tractionUse = fEngine->GetTractionUse();
        // The engine range ends 600 rpm below the maximum, or at the red line with automatic
        // shift. With idle 1000 and maximum 8600 in manual, top is 8000 and span 7000: 4500 rpm
        // gives an engineSpeed of 0.5, and a rangeFactor of 0.9 puts the audio limit at 7300.
        float top = fMaxRpm - 600.0f;
        if (fInput != nullptr && fInput->IsAutomaticShift())
            top = fRedLine;
        const float span = top - fIdleRpm;
        fAudioRpmLimit = fIdleRpm + span * packet.rangeFactor;
        // An empty or negative span would spoil the division, so it reports 0 instead.
        float n = span > 0.000001f ? std::clamp((fEngine->GetRPM() - fIdleRpm) / span, 0.0f, 1.0f) : 0.0f;
        // Off the ground the wheels meet no load, so a freely revving engine is kept just short of
        // the full 1.0.
        if (airborne)
            n = std::min(n, kAirborneEngineSpeedCap);
        packet.engineSpeed = n;
        packet.nitrousBurning = fEngine->IsNitrousBurning() ? 1 : 0;
        packet.nitrousLevel = fEngine->GetNitrousLevel();
        const float split = fTransmission->GetTorqueSplit();
        // A split of 0.5 marks all four entries as driven, 1.0 only entries 0 and 1, and 0.0 only
        // entries 2 and 3.
        packet.wheelDriven[0] = packet.wheelDriven[1] = split > 0.0f ? 1 : 0;
        packet.wheelDriven[2] = packet.wheelDriven[3] = split < 1.0f ? 1 : 0;
        packet.gear = fTransmission->GetGear();
        packet.clutchEngagement = fTransmission->GetClutchEngagement();
        packet.shiftDuration = fTransmission->GetShiftDuration();
        packet.clutchTimer = fTransmission->GetClutchTimer();
        packet.clutchState = fTransmission->GetClutchState();
        packet.manualClutchSlip = fTransmission->GetManualClutchSlip();
    }

    if (fInput != nullptr) {
        const float gas = std::clamp(fInput->GetControlGas(), 0.0f, 1.0f);
        float throttle = 0.0f;
        if (fEngine != nullptr) {
            // The engine's own throttle is normally reported. Once the speed is within 1 unit of
            // top speed (above 59 for a top speed of 60) the driver's pedal is reported in its
            // place. Without an engine the throttle is 0.
            throttle = fEngine->GetThrottle();
            if (vehicle != nullptr && fTransmission != nullptr &&
                vehicle->GetSpeed() > fTransmission->GetTopSpeed() - 1.0f)
                throttle = gas;
        }
        packet.throttle = throttle;
        packet.brake = std::clamp(fInput->GetControlBrake(), 0.0f, 1.0f);
        // The hand brake is reported as on or off: any non-zero control value becomes 1.
        packet.handBrake = fInput->GetControlHandBrake() != 0.0f ? 1.0f : 0.0f;
        packet.steering = std::clamp(fInput->GetControlSteering(), -1.0f, 1.0f);
        const int driverClass = DriverClass(vehicle);
        // The first match wins, so cinematic control hides the driver class, and that hides who is
        // driving. A human's car that the AI is driving falls through to 2. If nothing matches,
        // the field is left as it came.
        if (fCinematicControl != nullptr)
            packet.control = 3;
        else if (driverClass == 6 || driverClass == 7)
            packet.control = 4;
        else if (fHumanAI != nullptr && !fHumanAI->IsAIDriving())
            packet.control = 1;
        else if (fVehicleAI != nullptr)
            packet.control = 2;
    }

    if (vehicle != nullptr)
        packet.slipAngle = vehicle->GetSlipAngle() * kTwoPi;

    if (fChassis != nullptr) {
        // Locked wheels are reported only while stability control is inactive, so at most one of
        // these two fields is 1.
        packet.wheelsLocked = fChassis->AnyWheelLocked() && !fChassis->IsStabilityActive() ? 1 : 0;
        packet.stabilityActive = fChassis->IsStabilityActive() ? 1 : 0;
        // The packet is filled for at most four wheels; with fewer, the remaining entries are not
        // written.
        const int wheels = std::min(fChassis->GetNumWheels(), 4);
        for (int i = 0; i < wheels; ++i) {
            // The chassis and the packet number the wheels separately: read from the chassis with
            // i, write to the packet with e. Mixing them would credit values to the wrong wheel.
            const int e = SoundConn::Pkt_Car_Service::EntryOf(i);
            packet.surface[e] = fChassis->GetWheelSurfaceCollection(i);
            packet.wheelOnGround[e] = fChassis->IsWheelOnGround(i) ? 1 : 0;
            packet.wheelSlipAngle[e] = fChassis->GetWheelSlipAngle(i) * kTwoPi;
            packet.wheelSlipRatio[e] = fChassis->GetWheelGroundSlip(i);
            packet.wheelTorqueRatio[e] = fChassis->GetWheelTorqueRatio(i);
            packet.wheelSlip[e].slipSpeed = fChassis->GetWheelSlip(i);
            packet.wheelSlip[e].lateralSpeed = -fChassis->GetWheelLateralSpeed(i);
            packet.wheelLoad[e] = fChassis->GetWheelLoad(i);
            packet.wheelCompression[e] = fChassis->GetWheelCompression(i);
            packet.wheelAngularVelocity[e] = fChassis->GetWheelAngularVelocity(i);
            // The subclass hook runs inside this loop, so a vehicle without a chassis never
            // reaches it.
            FillWheelExtra(packet, i, e);
        }
    }
    if (fVehicleAI != nullptr)
        packet.aiFlag = fVehicleAI->HasLostPart() ? 1 : 0;
}

// ---- SoundRacer ----

SoundRacer::SoundRacer(const BehaviorParams& params)
    : SoundCar(params, DriverClass(Find<IVehicle>(params.owner)) == 0 ? SoundConn::kSoundHuman : SoundConn::kSoundRacer)
{
    fEngineDamage = Find<IEngineDamage>(params.owner);
    ReadDamage();
    // The callback ignores its context and calls a static method, so it acts on the vehicle named
    // in the message, which need not be this one.
    fDamageHandler = Pellian::Handler::Register(
        Pellian::Handler::ForFunction(
            [](const Pellian::Message& m, void*) {
                // A shorter message has no complete fVehicle to read, so it is dropped before the
                // cast is used.
                if (m.size >= sizeof(MNotifyCarDamage))
                    OnCarDamaged(reinterpret_cast<const MNotifyCarDamage&>(m).fVehicle, false);
            },
            this, MNotifyCarDamage::kType, 0, true),
        kDamageMessagePort);
    fRepairHandler = Pellian::Handler::Register(
        Pellian::Handler::ForFunction(
            [](const Pellian::Message& m, void*) {
                // The repair message names its vehicle in the filter, not in a payload field.
                if (m.size >= 16)
                    OnCarDamaged(m.filter, true);
            },
            this, MNotifyCarRepaired::kType, 0, true),
        kDamageMessagePort);
}

SoundRacer::~SoundRacer()
{
    // The handlers were registered with this object as their owner, so they are removed before it
    // goes.
    Pellian::Handler::Unregister(&fDamageHandler);
    Pellian::Handler::Unregister(&fRepairHandler);
}

void SoundRacer::OnCarDamaged(uint32_t vehicle, bool repaired)
{
    ICarSound* sound = Seam<IAudio>::Get().FindCarSoundByHandle(vehicle);
    if (sound == nullptr)
        return;
    IDamageable* damageable = FindSibling<IDamageable>(UCOM::FindObjectByHandle(vehicle));
    const IAttachmentSystem* system = damageable != nullptr ? damageable->GetDamageSystem() : nullptr;
    if (system == nullptr)
        return;
    // A render value of 0.6 is passed on as 0.6 after damage and as 0.2 after a repair.
    const float value = system->GetRenderValue();
    sound->SetOverallDamage(repaired ? value / 3.0f : value);
}

// Collects the interfaces that follow the damage mechanic. fEngineDamage is left out because it
// follows the engine mechanic.
void SoundRacer::ReadDamage()
{
    PhysicsObject* owner = Behavior::GetOwner();
    fWheelDamage = Find<IWheelDamage>(owner);
    fDamageable = Find<IDamageable>(owner);
    fDamageableVehicle = Find<IDamageableVehicle>(owner);
    fSpikeable = Find<ISpikeable>(owner);
}

void SoundRacer::OnBehaviorChange(uint32_t mechanic)
{
    SoundCar::OnBehaviorChange(mechanic);
    const auto& m = GetBehaviorMechanics();
    if (mechanic == m.engine)
        fEngineDamage = Find<IEngineDamage>(Behavior::GetOwner());
    else if (mechanic == m.damage)
        ReadDamage();
}

void SoundRacer::FillServicePacket(SoundConn::Pkt_Car_Service& packet)
{
    // The kind is refreshed before the base fills the packet, because the base copies it there; a
    // new driver class thus shows in the same packet.
    SetSoundKind(DriverClass(GetVehicle()) != 0 ? SoundConn::kSoundRacer : SoundConn::kSoundHuman);
    SoundCar::FillServicePacket(packet);
    if (fEngineDamage != nullptr) {
        int32_t failure = 0;
        if (fEngineDamage->IsBlown())
            failure = 1;
        if (fEngineDamage->IsFailing())
            failure = 2; // sputtering wins
        packet.engineFailure = failure;
    }
    packet.copLights = CopLightBits(GetVehicle(), fDamageableVehicle);
    packet.health = fDamageable != nullptr ? fDamageable->GetHealth() : 0.0f;
}

// Combines wheel damage (4) with the tyre state (1 or 2), so a damaged wheel with tyre state 2
// gives 6. Other tyre states add no bit. The damage interfaces take the wheel number, the packet
// takes the entry.
void SoundRacer::FillWheelExtra(SoundConn::Pkt_Car_Service& packet, int wheel, int entry)
{
    uint8_t flags = 0;
    if (fWheelDamage != nullptr && fWheelDamage->GetWheelDamage(wheel) == 1)
        flags |= 4;
    const int state = fSpikeable != nullptr ? fSpikeable->GetTireState(wheel) : 0;
    if (state == 1)
        flags |= 1;
    else if (state == 2)
        flags |= 2;
    packet.tireFlags[entry] = flags;
}

// ---- SoundCop ----

SoundCop::SoundCop(const BehaviorParams& params) : SoundCar(params, SoundConn::kSoundCop)
{
    fDamageable = Find<IDamageable>(params.owner);
    fDamageableVehicle = Find<IDamageableVehicle>(params.owner);
}

void SoundCop::OnBehaviorChange(uint32_t mechanic)
{
    SoundCar::OnBehaviorChange(mechanic);
    // The base does not handle the damage mechanic, so both pointers are renewed here.
    if (mechanic == GetBehaviorMechanics().damage) {
        fDamageable = Find<IDamageable>(Behavior::GetOwner());
        fDamageableVehicle = Find<IDamageableVehicle>(Behavior::GetOwner());
    }
}

void SoundCop::FillServicePacket(SoundConn::Pkt_Car_Service& packet)
{
    SoundCar::FillServicePacket(packet);
    packet.copLights = CopLightBits(GetVehicle(), fDamageableVehicle);
    packet.health = fDamageable != nullptr ? fDamageable->GetHealth() : 0.0f;
    // On patrol: driving with the traffic or looking into something.
    packet.patrol = fVehicleAI != nullptr && (fVehicleAI->IsAction(UCrc32::Constant("AIActionTraffic")) ||
                                              fVehicleAI->IsAction(UCrc32::Constant("AIActionInvestigate")))
                        ? 1
                        : 0;
}

// ---- SoundTraffic ----

int32_t SoundTraffic::KindOf(uint32_t vehicleClass)
{
    // Class keys are compared as name hashes; a key that matches neither name gets the plain
    // traffic kind.
    if (vehicleClass == UCrc32::HashString("TRACTOR"))
        return SoundConn::kSoundTractor;
    if (vehicleClass == UCrc32::HashString("TRAILER"))
        return SoundConn::kSoundTrailer;
    return SoundConn::kSoundTraffic;
}

SoundTraffic::SoundTraffic(const BehaviorParams& params)
    : SoundCar(params, KindOf(Find<IVehicle>(params.owner) != nullptr ? Find<IVehicle>(params.owner)->GetVehicleClass() : 0u))
{
    // The action an AI traffic car reports goes to the car sound object of the car it names.
    fActionHandler = Pellian::Handler::Register(
        Pellian::Handler::ForFunction(
            [](const Pellian::Message& m, void*) {
                if (m.size < sizeof(MNotifyAIVehicleAction))
                    return;
                const auto& action = reinterpret_cast<const MNotifyAIVehicleAction&>(m);
                // The car named may have no sound object, in which case the action is dropped.
                if (ICarSound* sound = Seam<IAudio>::Get().FindCarSoundByHandle(action.Vehicle()))
                    sound->SetAIAction(action.fAction);
            },
            this, MNotifyAIVehicleAction::kType, 0, true),
        kAIActionTrafficPort);
    ReadTrailer();
}

SoundTraffic::~SoundTraffic() { Pellian::Handler::Unregister(&fActionHandler); }

void SoundTraffic::ReadTrailer()
{
    // Clearing first means that a break anywhere in the chain below leaves 0 and not the handle of
    // an earlier trailer.
    fTrailer = 0;
    IArticulatedVehicle* articulated = Find<IArticulatedVehicle>(Behavior::GetOwner());
    IVehicle* trailer = articulated != nullptr ? articulated->GetTrailer() : nullptr;
    ISimable* simable = trailer != nullptr ? trailer->GetSimable() : nullptr;
    if (simable != nullptr)
        fTrailer = simable->GetHandle();
}

void SoundTraffic::OnBehaviorChange(uint32_t mechanic)
{
    SoundCar::OnBehaviorChange(mechanic);
    if (mechanic == GetBehaviorMechanics().rigidBody)
        ReadTrailer();
}
