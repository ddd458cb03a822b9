/*
 * Feeds the renderer with the state of simulated vehicles. On construction a drawable car or
 * helicopter opens a render service with a packet that describes its model, and later it answers
 * that connection's service packets by filling in current values. In the car classes each more
 * specialised FillServicePacket calls its base first and then adds its own fields. The values come
 * through interface pointers cached from the owner, so OnBehaviorChange has to look them up again
 * when the mechanic that supplies them is replaced. The helicopter shares only the base class and
 * also runs a per-frame task that plays its wash on the ground.
 */
#include "game/vehicle/DrawVehicle.h"

#include "game/core/UCrc32.h"
#include "game/core/attrib/AttribKey.h"
#include "game/core/attrib/Database.h"
#include "game/ai/public/AIInterfaces.h"
#include "game/core/string/bStringHash.h"
#include "game/damage/public/IDamageModel.h"
#include "game/engine/services/OnlineClock.h"
#include "game/gameplay/public/IGameplay.h"
#include "game/physics/PhysicsObject.h"
#include "game/vehicle/public/INISCarControl.h"
#include "game/vehicle/VehicleFragment.h"
#include "game/world/public/WWorldRay.h"

#include <algorithm>
#include <cmath>

namespace {

constexpr float kPi = 3.14159265f;
constexpr float kTwoPi = 6.2831855f;

// Reaches the UCOM::Object base by way of Sim::Object. A null owner gives null.
UCOM::Object* TableOf(PhysicsObject* owner)
{
    return owner != nullptr ? static_cast<UCOM::Object*>(static_cast<Sim::Object*>(owner)) : nullptr;
}

// Callers must expect null, which they read as an owner that lacks the interface.
template <class I>
I* Find(PhysicsObject* owner)
{
    return FindOn<I>(TableOf(owner));
}

// Changes only the bits in `mask`: with the word 0101 and mask 0100, off gives 0001 and on leaves
// 0101.
void SetBit(uint32_t* word, uint32_t mask, bool on) { *word = on ? (*word | mask) : (*word & ~mask); }

Behavior* MakeDrawTraffic(const BehaviorParams& p) { return new DrawTraffic(p); }
Behavior* MakeDrawCopCar(const BehaviorParams& p) { return new DrawCopCar(p); }
Behavior* MakeDrawNISCar(const BehaviorParams& p) { return new DrawNISCar(p); }
// Unlike the other makers this one can decline: an owner without IVehicle gets no behavior and the
// result is null.
Behavior* MakeDrawRaceCar(const BehaviorParams& p)
{
    return Find<IVehicle>(p.owner) != nullptr ? new DrawRaceCar(p) : nullptr;
}
Behavior* MakeDrawHeli(const BehaviorParams& p) { return new DrawHeli(p); }

// These are namespace-scope objects, so they are constructed during static initialisation, each
// pairing a behavior name with the function that makes it.
Behavior::Factory::Prototype gDrawTrafficPrototype{"DrawTraffic", &MakeDrawTraffic};
Behavior::Factory::Prototype gDrawCopCarPrototype{"DrawCopCar", &MakeDrawCopCar};
Behavior::Factory::Prototype gDrawNISCarPrototype{"DrawNISCar", &MakeDrawNISCar};
Behavior::Factory::Prototype gDrawRaceCarPrototype{"DrawRaceCar", &MakeDrawRaceCar};
Behavior::Factory::Prototype gDrawHeliPrototype{"DrawHeli", &MakeDrawHeli};

} // namespace

// ---- DrawVehicle ----

DrawVehicle::DrawVehicle(const BehaviorParams& params, size_t extraInterfaces)
    : VehicleBehavior(params, 2 + extraInterfaces), IRenderable(TableOf(params.owner)), IModel(TableOf(params.owner))
{
    // AttachEffect passes this handle to each effect it creates, so the model is registered before
    // any effect can exist.
    fHandle = UCOM::RegisterModel(this);
}

DrawVehicle::~DrawVehicle()
{
    // The effects were created with fHandle, so they are destroyed while it is still registered.
    // Left to member destruction they would outlive the registration.
    fEffects.clear();
    UCOM::UnregisterModel(fHandle);
}

// A missing vehicle or model name is hashed as an empty string, so bStringHash is not handed null.
uint32_t DrawVehicle::GetVehicleKey() const
{
    IVehicle* vehicle = GetVehicle();
    const char* name = vehicle != nullptr ? vehicle->GetModelName() : nullptr;
    return bStringHash(name != nullptr ? name : "");
}

uint32_t DrawVehicle::GetWorldID() const
{
    const ISimable* owner = GetOwnerSimable();
    return owner != nullptr ? owner->GetWorldID() : 0u;
}

UCOM::Object* DrawVehicle::GetModelOwner() const { return TableOf(Behavior::GetOwner()); }

// A model whose owner has no vehicle counts as hidden.
bool DrawVehicle::IsHidden() const
{
    IVehicle* vehicle = GetVehicle();
    return vehicle == nullptr || !vehicle->IsActive();
}

// Hiding deactivates the vehicle itself, which is the state IsHidden reads; no separate drawing
// flag is kept at this level.
void DrawVehicle::Hide()
{
    if (IVehicle* vehicle = GetVehicle())
        vehicle->Deactivate();
}

// Writes a zero vector when there is no owner, so the caller's output is set on both paths.
void DrawVehicle::GetLinearVelocity(bVector3* out) const
{
    if (const PhysicsObject* owner = Behavior::GetOwner())
        owner->GetLinearVelocity(out);
    else
        *out = bVector3{0.0f, 0.0f, 0.0f};
}

void DrawVehicle::GetAngularVelocity(bVector3* out) const
{
    if (const PhysicsObject* owner = Behavior::GetOwner())
        owner->GetAngularVelocity(out);
    else
        *out = bVector3{0.0f, 0.0f, 0.0f};
}

// Falls back to the identity matrix without an owner, so the output is usable as a transform
// either way.
void DrawVehicle::GetTransform(bMatrix4* out) const
{
    if (const PhysicsObject* owner = Behavior::GetOwner())
        owner->GetTransform(out);
    else
        bIdentityMatrix(out);
}

// The result is null when no fragment was spawned, so the caller has to test it.
IModel* DrawVehicle::SpawnFragment(uint32_t flags, uint32_t partKey, uint32_t collisionKey)
{
    VehicleFragment* fragment = VehicleFragment::SpawnFromModel(this, flags, partKey, collisionKey);
    return fragment != nullptr ? static_cast<IModel*>(fragment) : nullptr;
}

void DrawVehicle::GetPosition(bVector3* out) const
{
    const PhysicsObject* owner = Behavior::GetOwner();
    *out = owner != nullptr ? owner->GetPosition() : bVector3{0.0f, 0.0f, 0.0f};
}

// Keeps at most one effect per id. A second call with the same id replays the existing effect with
// the new collection, position and direction instead of adding another. Id 0 is ignored.
void DrawVehicle::AttachEffect(uint32_t effectId, const Attrib::Collection* collection, const bVector3& position,
                               const bVector3& direction, bool local)
{
    (void)local;
    if (effectId == 0)
        return;
    auto found = std::find_if(fEffects.begin(), fEffects.end(), [&](const auto& e) { return e.first == effectId; });
    if (found == fEffects.end()) {
        const PhysicsObject* owner = Behavior::GetOwner();
        const uint32_t bodyKey = owner != nullptr ? owner->GetAttributes().GetCollectionKey() : 0u;
        fEffects.emplace_back(effectId, std::make_unique<Sim::Effect>(fHandle, bodyKey));
        // `found` was end() until now; it has to point at the new entry before the Play call below
        // dereferences it.
        found = std::prev(fEffects.end());
    }
    found->second->Play(collection, position, direction, nullptr, false, 0);
}

void DrawVehicle::StopEffect(uint32_t effectId)
{
    auto found = std::find_if(fEffects.begin(), fEffects.end(), [&](const auto& e) { return e.first == effectId; });
    // Erasing the entry also destroys the effect, since the list owns it through a unique_ptr. An
    // unknown id does nothing.
    if (found != fEffects.end())
        fEffects.erase(found);
}

bool DrawVehicle::HasEffect(uint32_t key) const
{
    return std::any_of(fEffects.begin(), fEffects.end(), [&](const auto& e) { return e.first == key; });
}

// ---- DrawCar ----

DrawCar::DrawCar(const BehaviorParams& params, uint32_t drawKind, size_t extraInterfaces)
    : DrawVehicle(params, extraInterfaces), fDrawKind(drawKind)
{
    // Must come first: the chassis test and the packet fields below all read the pointers it sets.
    ReadInterfaces();
    // Returning here opens no service, so the destructor and OnService rely on fService being null
    // for such a car.
    if (fChassis == nullptr)
        return; // a car without a chassis is not drawn
    RenderConn::Pkt_Car_Open open;
    open.modelKey = GetVehicleKey();
    open.drawKind = drawKind;
    if (const PhysicsObject* owner = Behavior::GetOwner()) {
        open.worldId = owner->GetWorldID();
        open.collectionKey = owner->GetAttributes().GetCollectionKey();
    }
    if (fVehicle != nullptr) {
        open.customisation = fVehicle->GetCustomization();
        open.flag1 = fVehicle->HasVehicleFlag1() ? 1 : 0;
        open.flag11 = fVehicle->HasVehicleFlag11() ? 1 : 0;
        open.budgetExempt = fVehicle->IsBudgetExempt() ? 1 : 0;
    }
    open.damageSystem = fDamageable != nullptr ? fDamageable->GetDamageSystem() : nullptr;
    // The packet is a local, so every field has to be filled in before this call and it is gone
    // once the constructor ends.
    fService = OpenService(Sim::kDomainRender, &open);
}

DrawCar::~DrawCar()
{
    if (fService != nullptr)
        CloseService(fService);
    fService = nullptr;
}

// The pointers are borrowed from the owner and any of them may be null, so each use has to test
// first. A pointer added here also needs a place in OnBehaviorChange if its mechanic can be
// replaced.
void DrawCar::ReadInterfaces()
{
    PhysicsObject* owner = Behavior::GetOwner();
    fVehicle = Find<IVehicle>(owner);
    fChassis = Find<IChassis>(owner);
    fDamageable = Find<IDamageable>(owner);
    fSpikeable = Find<ISpikeable>(owner);
    fDamageableVehicle = Find<IDamageableVehicle>(owner);
    fRBVehicle = Find<IRBVehicle>(owner);
    fCinematicControl = Find<INISCarControl>(owner);
}

// One mechanic can supply several interfaces: suspension gives the chassis and the cinematic
// control, damage gives three. All pointers from the changed mechanic are refreshed together,
// because one left out would still refer to the replaced behavior.
void DrawCar::OnBehaviorChange(uint32_t mechanic)
{
    const auto& m = GetBehaviorMechanics();
    PhysicsObject* owner = Behavior::GetOwner();
    if (mechanic == m.suspension) {
        fChassis = Find<IChassis>(owner);
        fCinematicControl = Find<INISCarControl>(owner);
    } else if (mechanic == m.rigidBody) {
        fRBVehicle = Find<IRBVehicle>(owner);
    } else if (mechanic == m.damage) {
        fDamageable = Find<IDamageable>(owner);
        fDamageableVehicle = Find<IDamageableVehicle>(owner);
        fSpikeable = Find<ISpikeable>(owner);
    }
}

bool DrawCar::IsRenderReady() const { return Sim::ServiceStatus(fService) == 1; }

// Any one of three reasons hides the car: its own flag, an inactive or missing vehicle, or a
// pause. While fHidden is set, reactivating the vehicle alone does not bring the car back.
bool DrawCar::IsHidden() const { return fHidden || DrawVehicle::IsHidden() || IsPaused(); }

void DrawCar::Hide()
{
    DrawVehicle::Hide();
    fHidden = true;
}

void DrawCar::Release()
{
    DrawVehicle::Release();
    if (fService != nullptr)
        CloseService(fService);
    // Cleared so that the destructor does not close the same service again and OnService stops
    // matching its connection.
    fService = nullptr;
}

// Hides are counted per key, with a new key starting from 0. After two HidePart calls for a part,
// one ShowPart leaves it hidden and the second shows it.
void DrawCar::HidePart(uint32_t key) { ++fHiddenParts[key]; }

// The entry is erased when its count drops to 0, because FillServicePacket looks only at which
// keys are present and not at their counts. A ShowPart for a key that is not hidden is ignored.
void DrawCar::ShowPart(uint32_t key)
{
    auto found = fHiddenParts.find(key);
    if (found != fHiddenParts.end() && --found->second < 1)
        fHiddenParts.erase(found);
}

bool DrawCar::OnService(Sim::Connection* connection, Sim::Packet* packet)
{
    // The packet type is checked before the cast below, which does no checking of its own.
    if (connection == nullptr || connection != fService || packet == nullptr ||
        packet->PacketType() != RenderConn::CarServicePacketType())
        return false;
    auto& p = *static_cast<RenderConn::Pkt_Car_Service*>(packet);
    if (IsHidden()) {
        // A hidden car drops the last byte reported by the render side, while fReportedFloat keeps
        // its value. The false result means that the packet was not filled.
        fReportedByte = 0;
        return false;
    }
    // Runs the most derived class's version, which calls its bases before adding its own fields.
    FillServicePacket(p);
    return true;
}

// Runs in two steps whose order matters: the damage bar comes first and, when there is none,
// zeroes markerKey; the arrow comes second and may set that key again. The owner must not be null.
void DrawCar::FillHudMarker(RenderConn::Pkt_Car_Service& p, ISimable* owner)
{
    IGameplay& gameplay = Seam<IGameplay>::Get();
    IMissionStatus* mission = gameplay.MissionStatus();
    IMissionStatus::DamageBar bar;
    if (mission != nullptr && mission->GetDamageBar(owner, &bar)) {
        p.markerColour = bar.colour;
        p.markerFraction = bar.fraction;
        p.markerValue = bar.value;
    } else {
        p.markerKey = 0;
        p.markerFraction = 0.0f;
    }
    // The damage arrow over the rivals of a highway battle or an out-run, or over the mission's
    // target.
    bool arrow = false;
    // In these two race types every racer except the local player gets the arrow. An owner without
    // racer info falls through to the mission target test.
    if (IRaceStatus* race = gameplay.RaceStatus();
        race != nullptr && (race->GetRaceType() == kRaceTypeHighWayBattle || race->GetRaceType() == kRaceTypeOutRun)) {
        IRacerInfo* racer = race->GetRacerInfo(owner);
        arrow = racer != nullptr && !racer->GetIsLocalPlayer();
    }
    if (!arrow && mission != nullptr)
        arrow = mission->GetTargetHandle() == owner->GetHandle();
    if (arrow) {
        p.arrowColour = 0xFFFFFFFFu;
        p.markerKey = bStringHash("HUD_3D_DAMAGE_ARROW");
    }
}

void DrawCar::FillServicePacket(RenderConn::Pkt_Car_Service& p)
{
    // The packet carries data both ways: these two values are read out of it, while the rest of
    // the method mostly writes into it.
    fReportedByte = p.reportedByte;
    fReportedFloat = p.reportedFloat;
    if (fRBVehicle != nullptr && fRBVehicle->IsTimedModeActive())
        p.noCollide = 1;
    ISimable* owner = GetOwnerSimable();
    IPlayer* player = owner != nullptr ? owner->GetPlayer() : nullptr;
    if (player != nullptr)
        p.speedBreaker = player->IsSpeedBreakerOn() ? 1 : 0;

    // The sixteen single-bit lights; a broken light keeps its lit bit as it was.
    for (uint32_t mask = 1; mask <= 0x8000u; mask <<= 1) {
        const bool damaged = fDamageableVehicle != nullptr && fDamageableVehicle->IsLightDamaged(mask);
        const bool broken = fDamageableVehicle != nullptr && fDamageableVehicle->IsLightBroken(mask);
        SetBit(&p.lightsDamaged, mask, damaged);
        SetBit(&p.lightsBroken, mask, broken);
        if (!broken)
            SetBit(&p.lightsOn, mask, fVehicle != nullptr && fVehicle->TestLightFlags(mask));
    }
    // Covers six windows, with masks 1, 2, 4, 8, 16 and 32; higher bits of both words stay as they
    // were.
    for (uint32_t mask = 1; mask <= 32u; mask <<= 1) {
        SetBit(&p.windowsDamaged, mask, fDamageableVehicle != nullptr && fDamageableVehicle->IsWindowDamaged(mask));
        SetBit(&p.windowsBroken, mask, fDamageableVehicle != nullptr && fDamageableVehicle->IsWindowBroken(mask));
    }
    p.reserved248 = 0.0f;
    if (fChassis != nullptr) {
        p.tuningValue[0] = p.tuningValue[1] = fChassis->GetTuningValue();
        p.wheelspinRumble = fChassis->GetWheelspinRumble();
    }
    if (fDamageable != nullptr) {
        p.zoneLevels = fDamageable->GetZoneLevels();
        IAttachmentSystem* system = fDamageable->GetDamageSystem();
        p.damageSystem = system;
        p.damageValue = system != nullptr ? system->GetRenderValue() : 0.0f;
    }
    // A part that came off names its car slot: its bit of the detached-part mask. Parts hidden by
    // a key that names no slot go in the hidden-part list.
    for (const auto& [key, count] : fHiddenParts)
        if (!RenderConn::MarkDetachedPart(p, key) && !p.AddHiddenPart(key))
            break;
    // FillHudMarker dereferences the owner without a test, so it is called only when there is one.
    if (owner != nullptr) {
        FillHudMarker(p, owner);
        // The racer's name for the label over the car in an online race (the render side keeps the
        // first it gets): only over a car another human drives, so the player sees who the other
        // players are and never a label over the car it drives itself (it would hide the road
        // ahead), nor over the computer's cars; none while the racer has no name. Offline the
        // label would only cover the player's own car and the computer's opponents, whose names
        // nobody chose.
        if (IRaceStatus* race = Seam<IGameplay>::Get().RaceStatus();
            race != nullptr && race->KeepsOnlineTiming() && player != nullptr && !player->IsLocal())
            if (IRacerInfo* racer = race->GetRacerInfo(owner))
                if (const char* name = racer->GetName(); name != nullptr && name[0] != '\0')
                    p.driverName = name;
    }

    if (fChassis != nullptr) {
        for (int i = 0; i < 4; ++i) {
            // The chassis and the packet number the wheels separately. Chassis calls take `i` and
            // packet fields and bits take `e`; mixing them would show one wheel's state on
            // another.
            const int e = RenderConn::Pkt_Car_Service::EntryOf(i);
            // Only entries 0 and 1 have a steering value. The chassis angle is treated as a
            // fraction of a full turn, converted to radians, limited to half a turn and negated:
            // 0.05 becomes about -0.314, and 0.6 is cut from 3.77 to 3.14 and sent as -3.14.
            if (e < 2)
                p.frontSteer[e] = -std::clamp(fChassis->GetSteerAngle(i) * kTwoPi, -kPi, kPi);
            const bool onGround = fChassis->IsWheelOnGround(i);
            float lateral = 0.0f, excess = 0.0f;
            if (onGround) {
                lateral = std::fabs(fChassis->GetWheelLateralSpeed(i));
                // Only slip beyond the wheel's limit counts, in either direction: a slip of -7
                // with a limit of 5 gives 2, and a slip of 3 gives 0. A wheel off the ground
                // reports 0 for this and for lateral speed.
                excess = std::max(std::fabs(fChassis->GetWheelSlip(i)) - fChassis->GetWheelSlipSpeedLimit(i), 0.0f);
            }
            const uint32_t bit = 1u << e;
            SetBit(&p.blownTires, bit, fSpikeable != nullptr && fSpikeable->GetTireState(i) == 2);
            p.wheelSlipExcess[e] = excess;
            // The speed of the tread from the wheel's rotation: radius 0.35 at angular velocity 80
            // gives 28, whatever the car's own speed is.
            p.wheelSpeed[e] = fChassis->GetWheelRadius(i) * fChassis->GetWheelAngularVelocity(i);
            // For example, compression 0.10, ride height 0.30 and radius 0.35 give a height of
            // 0.15; more compression raises the wheel.
            p.wheelHeight[e] = fChassis->GetWheelCompression(i) - fChassis->GetRideHeight(i) + fChassis->GetWheelRadius(i);
            p.wheelLateral[e] = lateral;
            SetBit(&p.wheelsOnGround, bit, onGround);
            p.surface[e] = fChassis->GetWheelSurfaceCollection(i);
            p.wheelGroundSlip[e] = fChassis->GetWheelGroundSlip(i);
            p.wheelLoad[e] = fChassis->GetWheelLoad(i);
        }
    }
    if (fCinematicControl != nullptr) {
        p.pitchPulse = fCinematicControl->GetPitchPulse();
        p.rollPulse = fCinematicControl->GetRollPulse();
        p.rollShake = fCinematicControl->GetRollShake();
    }
}

// ---- DrawPerformanceCar ----

DrawPerformanceCar::DrawPerformanceCar(const BehaviorParams& params, uint32_t drawKind) : DrawCar(params, drawKind)
{
    // These are looked up here and not in ReadInterfaces because that runs inside the DrawCar
    // constructor, before this class's members exist.
    fTransmission = Find<ITransmission>(params.owner);
    fEngine = Find<IEngine>(params.owner);
}

void DrawPerformanceCar::OnBehaviorChange(uint32_t mechanic)
{
    // The transmission and the engine are both refreshed on an engine change, as FillServicePacket
    // needs the two together.
    if (mechanic == GetBehaviorMechanics().engine) {
        fTransmission = Find<ITransmission>(Behavior::GetOwner());
        fEngine = Find<IEngine>(Behavior::GetOwner());
    }
    DrawCar::OnBehaviorChange(mechanic);
}

namespace {
// Places `value` between `low` and `high` as 0..1: 4500 between 1000 and 8000 gives 0.5. An empty
// or reversed range gives 0, which also avoids dividing by zero.
float Fraction(float value, float low, float high)
{
    const float span = high - low;
    return span > 0.000001f ? std::clamp((value - low) / span, 0.0f, 1.0f) : 0.0f;
}
} // namespace

void DrawPerformanceCar::FillServicePacket(RenderConn::Pkt_Car_Service& p)
{
    DrawCar::FillServicePacket(p);
    if (fTransmission == nullptr || fEngine == nullptr)
        return;
    const int gear = fTransmission->GetGear();
    p.gear = gear;
    p.requestedGear = fTransmission->GetShiftRequested();
    p.nitrousBurning = fEngine->IsNitrousBurning() ? 1 : 0;
    // The two fractions are written only in gear 1 or below, or while the vehicle is held.
    // Otherwise the packet keeps whatever they already contained.
    if (gear <= 1 || (fVehicle != nullptr && fVehicle->IsHeld())) {
        p.revFraction = Fraction(fEngine->GetRPM(), fEngine->GetIdleRPM(), fEngine->GetMaxRPM());
        p.powerFraction = Fraction(fEngine->GetPower(), fEngine->GetIdlePower(), fEngine->GetPeakPower());
    }
}

// ---- DrawRaceCar ----

uint32_t DrawRaceCar::KindOf(int driverClass)
{
    // Classes not listed are drawn as racers, including the -1 that the constructor passes when
    // the owner has no vehicle.
    switch (driverClass) {
    case 0:
        return RenderConn::kDrawHuman;
    case 6:
        return RenderConn::kDrawRemote;
    case 8:
        return RenderConn::kDrawGhost;
    default:
        return RenderConn::kDrawRacer;
    }
}

DrawRaceCar::DrawRaceCar(const BehaviorParams& params)
    : DrawPerformanceCar(params, KindOf(Find<IVehicle>(params.owner) != nullptr ? Find<IVehicle>(params.owner)->GetDriverClass() : -1))
{
    fEngineDamage = Find<IEngineDamage>(params.owner);
}

void DrawRaceCar::OnBehaviorChange(uint32_t mechanic)
{
    // An engine change refreshes three pointers: this one and the two in DrawPerformanceCar, which
    // the base call below reaches.
    if (mechanic == GetBehaviorMechanics().engine)
        fEngineDamage = Find<IEngineDamage>(Behavior::GetOwner());
    DrawPerformanceCar::OnBehaviorChange(mechanic);
}

void DrawRaceCar::FillServicePacket(RenderConn::Pkt_Car_Service& p)
{
    DrawPerformanceCar::FillServicePacket(p);
    p.engineBlown = fEngineDamage != nullptr && fEngineDamage->IsBlown() ? 1 : 0;
    p.raceFlag = 1;
    // Cleared before the test below, so an early return leaves no record behind from a previous
    // fill.
    p.onlineRecord = nullptr;
    // In an online race the renderer marks the other humans' cars.
    ISimable* owner = GetOwnerSimable();
    IGameplay::OpponentMarker opponent;
    // The order of the tests matters: the owner is checked before it is used, and
    // FindOpponentMarker has to succeed before opponent.localHuman means anything.
    if (owner == nullptr || !owner->IsPlayer() || !IsOnlineClockSynced() ||
        !Seam<IGameplay>::Get().FindOpponentMarker(owner, &opponent) || opponent.localHuman)
        return;
    p.onlineRecord = opponent.record;
    if (opponent.markerFlag) {
        p.onlineMarker[0] = 5;
        p.onlineMarker[1] = 1;
        p.onlineMarkerValues[0] = 4.5f;
        p.onlineMarkerValues[1] = 1.4f;
        p.onlineMarkerValues[2] = 0.0f;
    }
}

// ---- DrawHeli ----

DrawHeli::DrawHeli(const BehaviorParams& params)
    : DrawVehicle(params), fWash(0, params.owner != nullptr ? params.owner->GetAttributes().GetCollectionKey() : 0u)
{
    // Looked up once here and reused by OnTask each time it plays the wash.
    fWashAttributes = Attrib::FindCollection(kEffectsClassKey, Attrib::StringToKey("heliwash"));
    fVehicle = Find<IVehicle>(params.owner);
    fCollisionBody = Find<ICollisionBody>(params.owner);
    RenderConn::Pkt_Heli_Open open;
    open.modelKey = GetVehicleKey();
    open.worldId = params.owner != nullptr ? params.owner->GetWorldID() : 0u;
    open.flag1 = fVehicle != nullptr && fVehicle->HasVehicleFlag1() ? 1 : 0;
    // The id is kept because OnTask recognises its own task by it and the destructor needs it to
    // remove the task.
    fWashTask = AddTask(PhysicsObject::kTaskPhase, 1.0f, 0.0f, Sim::TASK_PER_FRAME);
    fService = OpenService(Sim::kDomainRender, &open);
}

DrawHeli::~DrawHeli()
{
    // The task goes first, so OnTask cannot start the wash again while the rest is being taken
    // down.
    RemoveTask(fWashTask);
    if (fService != nullptr)
        CloseService(fService);
    fService = nullptr;
    fWash.Stop();
}

// Full strength up to an altitude of 5, then a straight fall to 0 at 30: 17.5 gives 0.5. Altitudes
// outside that span are clamped.
float DrawHeli::WashStrength(float altitude) { return 1.0f - std::clamp((altitude - 5.0f) / 25.0f, 0.0f, 1.0f); }

void DrawHeli::OnBehaviorChange(uint32_t mechanic)
{
    if (mechanic == GetBehaviorMechanics().rigidBody)
        fCollisionBody = Find<ICollisionBody>(Behavior::GetOwner());
}

bool DrawHeli::IsRenderReady() const { return Sim::ServiceStatus(fService) == 1; }

bool DrawHeli::OnService(Sim::Connection* connection, Sim::Packet* packet)
{
    if (connection == nullptr || connection != fService || packet == nullptr ||
        packet->PacketType() != RenderConn::HeliServicePacketType())
        return false;
    auto& p = *static_cast<RenderConn::Pkt_Heli_Service*>(packet);
    if (IsHidden()) {
        fReportedByte = 0;
        return false;
    }
    fReportedByte = p.reportedByte;
    fReportedFloat = p.reportedFloat;
    // The AI interface is looked up for each packet and not cached, so OnBehaviorChange needs no
    // case for it. Without an AI the two values are left untouched.
    if (const IAIHelicopter* ai = Find<IAIHelicopter>(Behavior::GetOwner())) {
        p.aiValue[0] = ai->GetLift();
        p.aiValue[1] = ai->GetExtraValue();
    }
    return true;
}

bool DrawHeli::OnTask(int32_t task, float dt)
{
    (void)dt;
    // A task id of 0 is refused even if fWashTask is itself 0, so an unset id cannot match.
    if (task != fWashTask || task == 0)
        return false;
    WWorldPos* tracker = fVehicle != nullptr ? fVehicle->GetWorldPos() : nullptr;
    const PhysicsObject* owner = Behavior::GetOwner();
    // Everything the code below relies on is tested here, including a valid ground face before the
    // height query. The wash is stopped when any of it is missing, and the result is still true
    // because the task was this object's own.
    if (IsHidden() || fCollisionBody == nullptr || tracker == nullptr || !tracker->FaceValid() || owner == nullptr) {
        fWash.Stop();
        fWashLevel = 0.0f;
        return true;
    }
    const bVector3 position = owner->GetPosition();
    const float ground = tracker->HeightAtPoint(position);
    // Uses height above the ground, not world height: at y 42 over ground at 30 the altitude is 12
    // and the strength 0.72.
    const float f = WashStrength(position.y - ground);
    if (f > 0.0f) {
        bVector3 normal{0.0f, 0.0f, 0.0f};
        fCollisionBody->GetGroundNormal(&normal);
        // The effect is placed on the ground directly below the helicopter. The strength travels
        // in the length of the direction vector, so a unit normal at strength 0.72 is passed with
        // length 0.72.
        fWash.Play(fWashAttributes, bVector3{position.x, ground, position.z}, normal * f, nullptr, false, 0);
        fWashLevel = f;
    } else {
        // Reached from an altitude of 30 upward, where the strength is exactly 0.
        fWash.Stop();
        fWashLevel = 0.0f;
    }
    return true;
}
