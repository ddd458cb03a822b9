// The pursuit radio's view of the running game: the player's car (whether or not the police chase
// it), the game status, and the AI's pursuits of the player and their police cars. Only the speech
// system inside the game program uses it (it needs the AI).
#include "game/speech/SpeechRadioLink.h"

#include "game/ai/public/AIInterfaces.h"
#include "game/ai/public/IAISystem.h"
#include "game/audio/SoundSystemNeighbours.h"
#include "game/core/attrib/Instance.h"
#include "game/ai/public/IVehicleAI.h"
#include "game/engine/events/targets/SimInterfaces.h"
#include "game/engine/events/targets/VehicleInterfaces.h"
#include "game/engine/Seam.h"
#include "game/gameplay/public/IGameplay.h"
#include "game/render/cars/RideInfo.h"
#include "game/render/public/ICarRender.h"
#include "game/speech/SpeechSuspectMeasures.h"
#include "game/world/WRoadNav.h"
#include "game/world/WRoadNetwork.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <strings.h>

namespace Speech {

namespace {

// The police radio's road id under a car: 1 to 80, or 81 off the named roads.
int RadioRoadId(IVehicle* vehicle)
{
    IVehicleAI* ai = vehicle ? vehicle->GetVehicleAI() : nullptr;
    const WRoadNav* nav = ai ? ai->GetRoadNav() : nullptr;
    if (!nav || !nav->IsValid())
        return 81;
    const int id = WRoadNetwork::GetRoadIdentifier(nav->GetSegment());
    return id >= 1 && id <= 80 ? id : 81;
}

// The direction code of the car's travel along the road segment its AI stands on (0 off the roads).
int RadioTravelCode(IVehicle* vehicle, const RadioPlayer& player)
{
    IVehicleAI* ai = vehicle ? vehicle->GetVehicleAI() : nullptr;
    const WRoadNav* nav = ai ? ai->GetRoadNav() : nullptr;
    if (!nav || !nav->IsValid() || !WRoadNetwork::IsValid() || WRoadNetwork::GetSegment(nav->GetSegment()) == nullptr)
        return 0;
    bVector3 along{0.0f, 0.0f, 0.0f};
    WRoadNetwork::GetSegmentDirection(nav->GetSegment(), &along);
    return TravelDirectionCode(along.x, along.z, player.heading[0], player.heading[1], player.velocity[0],
                               player.velocity[2]);
}

// What the radio says of the car's look, from a ride info made for it: its preset ride or its own
// customisation over its car type, the paint of slot 0 (saturation, value and swatch) and whether
// it carries vinyl layers. Made only when the car's collection changes.
void DescribeRide(IVehicle* vehicle, RadioPlayer& player)
{
    const uint32_t key = vehicle->GetAttributes().GetCollectionKey();
    if (key == player.collectionKey)
        return;
    player.collectionKey = key;
    player.rideInfo = false;
    player.paintSet = false;
    player.paintSaturation = player.paintValue = 0.0f;
    player.paintIndex = 0;
    player.layerCount = 0;
    ICarRender& render = Seam<ICarRender>::Get();
    RideInfo* ride = render.CreateRideInfo(vehicle->GetModelKey(), vehicle->GetCustomization());
    if (ride == nullptr)
        return;
    player.rideInfo = true;
    if (const CarPaint* paint = ride->GetPaint(0)) {
        player.paintSet = true;
        player.paintSaturation = paint->amount;
        player.paintValue = paint->finish;
        player.paintIndex = paint->swatchIndex;
    }
    player.layerCount = ride->GetVinylLayerCount();
    render.DestroyRideInfo(ride);
}

// The level record's fields the radio reads: four fixed places of its layout (a place past the
// class's layout reads as 0) and two keyed values (absent: 0).
void ReadPursuitLevel(const Attrib::Instance* record, RadioPursuit& p)
{
    const Attrib::Collection* c = record ? record->GetCollection() : nullptr;
    if (c == nullptr)
        return;
    const uint32_t layoutBytes = record->GetLayout() && c->GetClass() ? c->GetClass()->GetLayoutSize() : 0;
    const auto* layout = static_cast<const uint8_t*>(record->GetLayout());
    const auto field = [&](uint32_t offset, uint32_t size, void* out) {
        if (offset + size <= layoutBytes)
            std::memcpy(out, layout + offset, size);
    };
    p.levelBound = true;
    p.levelKey = record->GetCollectionKey();
    field(148, 4, &p.spikeStripsValue);
    field(152, 4, &p.roadBlocksValue);
    field(164, 4, &p.levelNumber);
    field(248, 1, &p.levelCount);
    const auto keyed = [&](uint32_t key, void* out) {
        const Attrib::Attribute a = record->Get(key);
        const void* at = a.IsValid() && a.GetTypeDesc().GetSize() >= 4 ? a.GetElementPointer(0) : nullptr;
        if (at != nullptr)
            std::memcpy(out, at, 4);
    };
    keyed(0xa00de933u, &p.level911Count);
    keyed(0x0e823327u, &p.level911Heat);
}

void CopyVector(const bVector3* v, float out[3])
{
    if (v) {
        out[0] = v->x;
        out[1] = v->y;
        out[2] = v->z;
    }
}

// The radio's hands on the game: the player's car's perpetrator record and the cop manager.
class GameLink final : public IRadioGame {
public:
    void SetPlayerHeat(float heat) override
    {
        IPlayer* local = FirstLocalPlayer();
        ISimable* car = local ? local->GetSimable() : nullptr;
        IPerpetrator* perpetrator = nullptr;
        if (car && UCOM::QueryInterface(static_cast<UCOM::IUnknown*>(car), &perpetrator) && perpetrator)
            perpetrator->SetHeat(heat);
    }
    void StartHeatService() override
    {
        if (ICopMgr* cops = ICopMgr::Instance())
            cops->StartCooldown(false);
    }
};

// The player's car as the radio measures it, every task, with or without a pursuit: where it is
// and how it moves, its road and direction of travel, the off-road zone under it, its own heat and
// hiding states, its pedals, whether it drives against the traffic, and its look.
void MeasurePlayerCar(ISimable* car, RadioPlayer& player)
{
    // The look's description is kept while the car's collection stays the same.
    RadioPlayer measured;
    measured.collectionKey = player.collectionKey;
    measured.rideInfo = player.rideInfo;
    measured.paintSet = player.paintSet;
    measured.paintSaturation = player.paintSaturation;
    measured.paintValue = player.paintValue;
    measured.paintIndex = player.paintIndex;
    measured.layerCount = player.layerCount;
    measured.heading[0] = player.heading[0];
    measured.heading[1] = player.heading[1];
    for (int i = 0; i < 3; ++i)
        measured.forward[i] = player.forward[i];
    player = measured;
    if (car == nullptr)
        return;
    player.exists = true;
    if (IRigidBody* body = car->GetRigidBody()) {
        CopyVector(body->GetPosition(), player.position);
        CopyVector(body->GetLinearVelocity(), player.velocity);
        player.speedMps = body->GetSpeed();
        // The simulation's vertical axis is y: the heading is the velocity's ground part.
        const float h = std::sqrt(player.velocity[0] * player.velocity[0] + player.velocity[2] * player.velocity[2]);
        if (h > 0.5f) {
            player.forward[0] = player.velocity[0] / h;
            player.forward[1] = 0.0f;
            player.forward[2] = player.velocity[2] / h;
        }
        bVector3 up{0.0f, 1.0f, 0.0f};
        body->GetUpVector(&up);
        player.upZ = up.y;
        bVector3 ahead{0.0f, 0.0f, 0.0f};
        body->GetForwardVector(&ahead);
        if (ahead.x != 0.0f || ahead.z != 0.0f) {
            player.heading[0] = ahead.x;
            player.heading[1] = ahead.z;
        } else {
            player.heading[0] = player.forward[0];
            player.heading[1] = player.forward[2];
        }
    }
    player.offRoadZone = OffRoadZoneAt(player.position);
    UCOM::IUnknown* object = static_cast<UCOM::IUnknown*>(car);
    IPerpetrator* perpetrator = nullptr;
    if (UCOM::QueryInterface(object, &perpetrator) && perpetrator != nullptr) {
        player.perpetrator = true;
        player.heat = perpetrator->GetHeat();
        player.heatFlag = perpetrator->IsHiddenFromCars() || perpetrator->IsHiddenFromHelicopter();
    }
    // The car's damage: its damage level, 0 intact to 1 destroyed.
    IDamageable* damage = nullptr;
    if (UCOM::QueryInterface(object, &damage) && damage != nullptr)
        player.damage = std::clamp(1.0f - damage->GetHealth(), 0.0f, 1.0f);
    IVehicle* own = nullptr;
    if (UCOM::QueryInterface(object, &own) && own != nullptr) {
        player.roadId = RadioRoadId(own);
        player.travelCode = RadioTravelCode(own, player);
        DescribeRide(own, player);
        // The radio knows the car when its "pvehicle" record is bound to a collection of the
        // attribute database.
        const Attrib::Instance& record = own->GetAttributes();
        player.carRecognised = record.GetCollectionKey() != 0 && record.GetCollection() != nullptr;
    }
    IVehicleInput* input = nullptr;
    if (UCOM::QueryInterface(object, &input)) {
        player.brake = input->GetControlBrake();
        player.handbrake = input->GetControlHandBrake();
    }
    IHumanAI* human = nullptr;
    if (UCOM::QueryInterface(object, &human))
        player.wrongWay = human->IsInOncomingLane();
}

// Whether the current gameplay event, the mission's or else the race's, is the career's
// introduction, "E002" (compared without regard to case; no current event is another name).
bool InIntroductionEvent()
{
    IGameplay& gameplay = Seam<IGameplay>::Get();
    IEventParameters* current = nullptr;
    if (IMissionStatus* mission = gameplay.MissionStatus())
        current = mission->GetEventParameters();
    if (current == nullptr) {
        if (IRaceStatus* race = gameplay.RaceStatus())
            current = race->GetEventParameters();
    }
    const char* id = current != nullptr ? current->GetEventID() : nullptr;
    return id != nullptr && strcasecmp(id, "E002") == 0;
}

// The kinds of the running event the radio tells apart, by its race type: a cops-and-robbers
// round has players for police, so no 911 caller reports the suspect; in a police challenge
// (race types 6 to 9) the pursuit is the event itself, so the dispatcher opens it without a stop
// attempt or a ram report, and no 911 report starts it either.
void ReadEventKinds(RadioWorld& world)
{
    world.eventExcludes911 = world.specialEvent = world.eventSecondSpecial = false;
    IRaceStatus* race = world.raceRunning ? Seam<IGameplay>::Get().RaceStatus() : nullptr;
    const int type = race != nullptr ? race->GetRaceType() : -1;
    world.eventExcludes911 = type == 3;
    world.specialEvent = world.eventSecondSpecial = type >= 6 && type <= 9;
}

// One police car as the radio measures it against the player's car: where it stands, how fast it
// goes, how far from the player's car (visible within `farRange`), its road and its pursuit roles
// (in a formation, and in its place in it).
RadioCopVehicle MeasureCop(IVehicle* cop, ISimable* simable, const RadioPlayer& player, float farRange)
{
    RadioCopVehicle c;
    c.vehicle = uint32_t(simable->GetHandle());
    c.model = cop->GetModelName();
    const bVector3 at = cop->GetPosition();
    c.position[0] = at.x;
    c.position[1] = at.y;
    c.position[2] = at.z;
    if (IRigidBody* body = simable->GetRigidBody())
        c.speedMps = body->GetSpeed();
    float d2 = 0.0f;
    for (int k = 0; k < 3; ++k)
        d2 += (c.position[k] - player.position[k]) * (c.position[k] - player.position[k]);
    const float d = std::sqrt(d2);
    c.renderDistance = d;
    c.visible = d < farRange;
    c.helicopter = std::strncmp(c.model, "cop_hel", 7) == 0;
    c.roadId = RadioRoadId(cop);
    IPursuitAI* duty = nullptr;
    if (UCOM::QueryInterface(static_cast<UCOM::IUnknown*>(simable), &duty)) {
        c.roles[0] = duty->IsInFormation() ? 1 : 0;
        c.roles[1] = duty->IsInPosition() ? 1 : 0;
    }
    return c;
}

// The road block the radio talks of: the current pursuit's, or else the first one standing. A car
// of it has the player's car in view within the far sight range of the current pursuit (120 m
// without one), as a pursuing car is visible. The cars of the block put up for the current pursuit
// are police vehicles of the player's pursuit as the radio lists them, standing hot in the block
// (engaged while their AI is in pursuit, their sight measure their AI's) and marked as its units;
// so a block car gets its voice from the block's group when the radio first meets it.
void ReadRoadBlock(const IPursuit* pursuit, RadioWorld& world)
{
    static std::vector<const void*> keys;
    RoadBlockRadioView view;
    if (!Seam<IAISystem>::Get().GetRadioRoadBlock(pursuit, &view))
        return;
    RadioRoadBlock& rb = world.roadBlock;
    rb.exists = true;
    uint32_t id = 0;
    for (size_t k = 0; k < keys.size() && id == 0; ++k)
        if (keys[k] == view.identity)
            id = uint32_t(k + 1);
    if (id == 0) {
        keys.push_back(view.identity);
        id = uint32_t(keys.size());
    }
    rb.id = id;
    rb.position[0] = view.position.x;
    rb.position[1] = view.position.y;
    rb.position[2] = view.position.z;
    rb.copsDamaged = view.copsDamaged;
    rb.copsDestroyed = view.copsDestroyed;
    rb.vehicleCount = view.vehicleCount;
    rb.vehicles = view.vehicles;
    float nearRange = 0.0f, farRange = 120.0f;
    if (pursuit != nullptr)
        pursuit->GetSightRanges(&nearRange, &farRange);
    const RadioPlayer& player = world.player;
    for (size_t k = 0; player.exists && k < view.vehicles.size() && k < view.vehiclePositions.size(); ++k) {
        const bVector3& at = view.vehiclePositions[k];
        const float dx = at.x - player.position[0], dy = at.y - player.position[1], dz = at.z - player.position[2];
        if (std::sqrt(dx * dx + dy * dy + dz * dz) < farRange)
            rb.vehiclesInView.push_back(view.vehicles[k]);
    }
    for (size_t k = 0; view.ofPursuit && k < view.cars.size() && k < view.vehicles.size(); ++k) {
        IVehicle* car = view.cars[k];
        ISimable* simable = car != nullptr ? car->GetSimable() : nullptr;
        if (simable == nullptr || world.FindCop(view.vehicles[k]) != nullptr)
            continue;
        RadioCopVehicle c = MeasureCop(car, simable, player, farRange);
        IPursuitAI* duty = nullptr;
        const bool hasDuty = UCOM::QueryInterface(static_cast<UCOM::IUnknown*>(simable), &duty);
        c.pursuingPlayer = true;
        c.engaged = hasDuty && duty->IsInPursuit();
        c.sight = hasDuty ? duty->GetTimeSinceTargetSeen() : 1.0f;
        world.cops.push_back(c);
    }
    for (RadioCopVehicle& cop : world.cops)
        cop.roadBlockUnit = std::find(rb.vehicles.begin(), rb.vehicles.end(), cop.vehicle) != rb.vehicles.end();
}

} // namespace

bool GatherRadioWorld(RadioWorld& world, std::vector<const void*>& pursuitKeys)
{
    static GameLink link;
    world.pursuits.clear();
    world.cops.clear();
    world.roadBlock = RadioRoadBlock{};
    world.game = &link;
    int32_t metric = 0;
    world.metricSpeech = GetSoundSystemNeighbours().GetDataInt(5048, &metric) && metric == 1;
    // The game status: free roaming or an event, and the cop manager's heat service.
    IGameStatus* status = Seam<IGameplay>::Get().GameStatus();
    world.raceRunning = status != nullptr && status->GetEventMode() == 1;
    world.refusingGameplayEvent = InIntroductionEvent();
    ReadEventKinds(world);
    world.recordFigure = std::clamp(Seam<IGameplay>::Get().CareerCompletion(), 0.0f, 1.0f) * 100.0f;
    ICopMgr* cops = ICopMgr::Instance();
    world.heatServiceActive = cops != nullptr && cops->AreCopsEnabled();
    world.heatServiceTimer = cops != nullptr ? cops->GetCooldown() : 0.0f;
    IPlayer* local = FirstLocalPlayer();
    ISimable* car = local ? local->GetSimable() : nullptr;
    MeasurePlayerCar(car, world.player);
    const RadioPlayer& player = world.player;
    bool any = false;
    IPursuit* current = nullptr;
    for (int i = 0; i < PursuitList::Count(PURSUIT_ACTIVE); ++i) {
        IPursuit* pursuit = PursuitList::At(PURSUIT_ACTIVE, i);
        if (!pursuit || !pursuit->IsPlayerSuspect())
            continue;
        if (!pursuit->IsRunByAI())
            continue;
        uint32_t id = 0;
        for (size_t k = 0; k < pursuitKeys.size(); ++k)
            if (pursuitKeys[k] == pursuit)
                id = uint32_t(k + 1);
        if (!id) {
            pursuitKeys.push_back(pursuit);
            id = uint32_t(pursuitKeys.size());
        }
        RadioPursuit p;
        p.id = id;
        ISimable* target = pursuit->GetTarget();
        p.liveTarget = target != nullptr;
        p.active = pursuit->IsActive();
        p.state = int(pursuit->GetState());
        p.coolDown = pursuit->GetCooldownTimeLeft();
        p.inView = pursuit->IsSuspectSeen();
        p.strategyRunning = pursuit->IsAttacking();
        p.bustMeter = std::max(0.0f, pursuit->GetMeterValue());
        p.strategyId = p.strategyRunning ? pursuit->GetFormationIndex() : 0;
        p.levelValue = std::floor(pursuit->GetHeat());
        p.copsDestroyed = pursuit->GetCopsDestroyed();
        ReadPursuitLevel(pursuit->GetLevelRecord(), p);
        world.pursuits.push_back(p);
        if (any || !target)
            continue;
        // The police cars of the first pursuit with a live suspect.
        any = true;
        current = pursuit;
        float nearRange = 0.0f, farRange = 120.0f;
        pursuit->GetSightRanges(&nearRange, &farRange);
        for (int32_t n = 0; n < pursuit->GetPursuerCount(); ++n) {
            IVehicle* cop = pursuit->GetPursuer(n);
            ISimable* simable = cop ? cop->GetSimable() : nullptr;
            if (!simable)
                continue;
            RadioCopVehicle c = MeasureCop(cop, simable, player, farRange);
            c.pursuingPlayer = true;
            c.engaged = true;
            c.sight = pursuit->IsSuspectSeen() && c.renderDistance < farRange ? 0.0f : 1.0f;
            world.cops.push_back(c);
        }
    }
    ReadRoadBlock(current, world);
    return any;
}

} // namespace Speech
