/*
 * Serves two debug requests on the player's car: swapping it for another vehicle, and saving or
 * restoring its place. NextCar picks a name, ResolveName turns it into a vehicle collection key,
 * and CreateVehicle has the physics factory build the car, gives it to the player and kills the
 * old one. The hot positions go through gHooks, whose file and player halves can be filled
 * separately. Requests are plain globals that outside code raises through references, and the
 * per-request functions poll and clear them. CreateVehicle needs a registered selection, because
 * that object is the owner of what it makes.
 */
#include "game/render/cars/DebugVehicleSelection.h"

#include "game/core/attrib/AttribKey.h"
#include "game/core/attrib/Database.h"
#include "game/core/attrib/Instance.h"
#include "game/core/attrib/RefSpec.h"
#include "game/core/attrib/Vault.h"
#include "game/engine/events/targets/SimInterfaces.h"
#include "game/engine/events/targets/VehicleInterfaces.h"
#include "game/engine/sim/SimActivity.h"
#include "game/physics/VehicleParams.h"
#include "game/physics/public/IPhysics.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <memory>

namespace {
// The player half has working defaults, while the file half stays null until an owner sets it;
// every use of the file hooks therefore tests for null.
constexpr DebugWorldHooks MakeDefaultDebugWorldHooks()
{
    DebugWorldHooks hooks;
    hooks.playerState = &DebugWorld::PlayerVehicleState;
    hooks.placePlayer = &DebugWorld::PlacePlayerVehicle;
    return hooks;
}
// Constant-initialised, so an owner filling its half before main keeps what it set.
constinit DebugWorldHooks gHooks = MakeDefaultDebugWorldHooks();
bool gNextCar = false;
int gSave = 0, gLoad = 0;
DebugVehicleSelection* gInstance = nullptr;
} // namespace

DebugVehicleSelection::DebugVehicleSelection(std::vector<std::string> names, CreateFn create)
    : UCOM::Object(1), IVehicleCache(this), mNames(std::move(names)), mCreate(create)
{
    // A later selection does not displace the first and is not promoted when the first goes:
    // Instance is then null until another one is constructed.
    if (gInstance == nullptr)
        gInstance = this;
}

DebugVehicleSelection::~DebugVehicleSelection()
{
    if (gInstance == this)
        gInstance = nullptr;
}

DebugVehicleSelection* DebugVehicleSelection::Instance() { return gInstance; }

bool& DebugVehicleSelection::NextCarRequest() { return gNextCar; }

namespace {
// The game's one selection lives as long as the program (it is never freed at exit: the vehicle
// cache list it is entered in may be gone by then).
DebugVehicleSelection* gGameSelection = nullptr;
} // namespace

void DebugVehicleSelection::CreateForGame()
{
    // Both pointers are tested because a selection constructed elsewhere fills gInstance without
    // filling gGameSelection.
    if (gGameSelection != nullptr || gInstance != nullptr)
        return;
    gGameSelection = new DebugVehicleSelection(SelectableVehicleNames());
}

void DebugVehicleSelection::DestroyForGame()
{
    // The destructor clears gInstance if this was the registered selection, so CreateForGame can
    // make a new one afterwards.
    delete gGameSelection;
    gGameSelection = nullptr;
}

std::string DebugVehicleSelection::VehicleCollectionName(const Attrib::Collection* vehicle)
{
    const Attrib::Class* cls = vehicle != nullptr ? vehicle->GetClass() : nullptr;
    const Attrib::Vault* vault = vehicle != nullptr ? vehicle->GetVault() : nullptr;
    const auto* layout = vehicle != nullptr ? static_cast<const uint8_t*>(vehicle->GetLayout()) : nullptr;
    // The name word takes bytes 24 to 27, so a layout shorter than 28 bytes cannot hold it and
    // gives an empty name.
    if (cls == nullptr || vault == nullptr || layout == nullptr || cls->GetLayoutSize() < kNameWordAt + 4)
        return std::string();
    Attrib::Vault::Resolved text;
    if (!vault->Lookup(layout + kNameWordAt, text) || text.pointer == nullptr || text.end == nullptr ||
        text.pointer >= text.end)
        return std::string();
    // The search for the terminator stays inside the resolved range, so text without one gives an
    // empty name instead of a read past its end.
    const void* end = std::memchr(text.pointer, 0, size_t(text.end - text.pointer));
    if (end == nullptr)
        return std::string();
    return std::string(reinterpret_cast<const char*>(text.pointer), static_cast<const uint8_t*>(end) - text.pointer);
}

std::vector<std::string> DebugVehicleSelection::SelectableVehicleNames()
{
    std::vector<std::string> names;
    names.reserve(32);
    Attrib::Database* db = Attrib::Database::Get();
    const Attrib::Class* cls = db != nullptr ? db->GetClass(Attrib::StringToKey("pvehicle")) : nullptr;
    if (cls == nullptr)
        return names;
    // The class's table is walked by key; the walk is bounded by its entry count.
    uint32_t key = cls->GetFirstCollection();
    for (uint32_t walked = 0; key != 0 && walked <= cls->GetNumCollections(); ++walked, key = cls->GetNextCollection(key)) {
        if (key == Attrib::kDefaultCollectionKey)
            continue;
        const Attrib::Collection* vehicle = cls->GetCollection(key);
        if (vehicle == nullptr)
            continue;
        const void* flag = Attrib::Instance(const_cast<Attrib::Collection*>(vehicle), nullptr).GetAttributePointerOfSize(kSelectableKey, 0, 1);
        // A missing flag counts as not selectable, the same as a flag of 0.
        if (flag == nullptr || *static_cast<const uint8_t*>(flag) == 0)
            continue;
        std::string name = VehicleCollectionName(vehicle);
        if (!name.empty())
            names.push_back(std::move(name));
    }
    return names;
}

void DebugVehicleSelection::NextCar()
{
    if (!gNextCar)
        return;
    // Cleared before the list is looked at, so a request made while there are no names is used up
    // and does not wait.
    gNextCar = false;
    if (mNames.empty())
        return;
    // The index moves before it is used and starts at 0: with three names, successive requests
    // take 1, 2, 0. It stays moved even when the creation returns false.
    mCurrent = (mCurrent + 1) % int(mNames.size());
    const char* name = mNames[size_t(mCurrent)].c_str();
    if (mCreate != nullptr)
        mCreate(name);
    else
        CreateByName(name);
}

namespace {

uint32_t VehicleClassKey() { return Attrib::StringToKey("pvehicle"); }
uint32_t TuningClassKey() { return Attrib::StringToKey("car_tuning"); }

// The two lists are filled and cleared together: the collections carry the references to release,
// the keys are what callers may read.
struct DynamicVehicleList {
    std::vector<Attrib::Collection*> collections;
    std::vector<uint32_t> keys;
};
DynamicVehicleList& MadeVehicles()
{
    static DynamicVehicleList list;
    return list;
}

// Element 0 of the vehicle's own "car_tuning" references names the tuning collection.
bool SetCurrentTuning(Attrib::Collection* vehicle, uint32_t tuningKey)
{
    return VehicleAttributes::SetReference(vehicle, TuningClassKey(), TuningClassKey(), tuningKey);
}

} // namespace

uint32_t DebugVehicleSelection::ResolveName(const char* name)
{
    // A null name gives key 0, the same result as a tuning name whose vehicle cannot be built.
    if (name == nullptr)
        return 0;
    const uint32_t key = Attrib::StringToKey(name);
    // The vehicle class is asked first, so a name found in both classes means the vehicle and no
    // run-time collection is made.
    if (Attrib::FindCollection(VehicleClassKey(), key) != nullptr)
        return key;
    if (Attrib::FindCollection(TuningClassKey(), key) == nullptr)
        return key;
    const std::string text = name;
    // Only the last part is cut: "a_b_c" looks for the vehicle "a_b". A name without "_" is looked
    // up whole, which already failed above, so it ends in 0.
    const size_t cut = text.rfind('_');
    const std::string base = cut == std::string::npos ? text : text.substr(0, cut);
    Attrib::Collection* parent = Attrib::FindCollection(VehicleClassKey(), Attrib::StringToKey(base.c_str()));
    Attrib::Database* db = Attrib::Database::Get();
    Attrib::Class* cls = db != nullptr ? db->GetClass(VehicleClassKey()) : nullptr;
    if (parent == nullptr || cls == nullptr)
        return 0;
    // Each call for a tuning name makes another collection under a fresh key, even for a name
    // resolved before; they add up until ReleaseDynamicVehicles.
    const uint32_t made = db->MakeUniqueKey(VehicleClassKey(), "DynamicCarForQuickGame");
    Attrib::Collection* vehicle = Attrib::Collection::CreateDynamic(cls, parent, made, 4);
    if (vehicle == nullptr)
        return 0;
    // The creation's reference is the list's.
    MadeVehicles().collections.push_back(vehicle);
    MadeVehicles().keys.push_back(vehicle->GetKey());
    // The collection is already in the lists here, so if setting the tuning fails it is still
    // released with the others.
    if (!SetCurrentTuning(vehicle, key))
        return 0;
    return vehicle->GetKey();
}

bool DebugVehicleSelection::CreateByName(const char* name, const RideInfo* rideInfo)
{
    return CreateVehicle(ResolveName(name), rideInfo);
}

bool DebugVehicleSelection::CreateVehicle(uint32_t collectionKey, const RideInfo* rideInfo)
{
    IPlayer* player = FirstLocalPlayer();
    if (player == nullptr)
        return false;
    if (gInstance == nullptr)
        return false;
    VehicleParams params;
    params.owner = gInstance;
    params.modelKey = collectionKey;
    params.rideInfo = rideInfo;
    params.position = player->GetPosition();
    // The direction is replaced only by a heading that is not zero; without a car or a usable
    // heading, VehicleParams keeps its own default.
    if (const IVehicle* car = PlayerVehicle()) {
        bVector3 heading{};
        car->GetHeading(&heading);
        if (heading.x != 0.0f || heading.y != 0.0f || heading.z != 0.0f)
            params.direction = heading;
    }
    // Taken before the new car is made and attached, so that it still means the car being left.
    IVehicle* previous = PlayerVehicle();
    ISimable* made = Seam<IPhysics>::Get().CreatePhysicsObject(VehicleParams::kVehicleClass, &params);
    // A failed creation returns before anything is changed, so the player keeps the present car.
    if (made == nullptr)
        return false;
    if (Sim::IEntity* entity = FindSibling<Sim::IEntity>(player))
        entity->SetSimable(made);
    // The car the player leaves goes: it would otherwise stay first among the player's vehicles,
    // driverless where the new one stands.
    if (previous != nullptr)
        if (ISimable* old = previous->GetSimable(); old != nullptr && old != made)
            old->Kill();
    return true;
}

const std::vector<uint32_t>& DebugVehicleSelection::DynamicVehicles() { return MadeVehicles().keys; }

// Gives up the reference held on each run-time collection and empties both lists, so a second call
// releases nothing twice. Keys handed out earlier are no longer backed by these references.
void DebugVehicleSelection::ReleaseDynamicVehicles()
{
    for (Attrib::Collection* c : MadeVehicles().collections)
        c->Release();
    MadeVehicles().collections.clear();
    MadeVehicles().keys.clear();
}

// Replaces all four hooks at once, so a null member in the argument also removes the default for
// the player half; the two setters below each leave the other half alone.
void DebugWorld::SetHooks(const DebugWorldHooks& hooks) { gHooks = hooks; }

void DebugWorld::SetFileHooks(int (*read)(HotPosition*, int), bool (*write)(const HotPosition*, int))
{
    gHooks.read = read;
    gHooks.write = write;
}

void DebugWorld::SetPlayerHooks(bool (*playerState)(float[3], uint16_t*, float*),
                                void (*placePlayer)(const float[3], uint16_t, float))
{
    gHooks.playerState = playerState;
    gHooks.placePlayer = placePlayer;
}

namespace {
constexpr float kAngleUnitsPerRadian = 65536.0f / 6.2831855f;
} // namespace

// The position (1, 2, 3) becomes (3, -1, 2). The input and output arrays must be different, since
// world[0] is written before sim[0] is read.
void DebugWorld::WorldPlaceOf(const float sim[3], const float forward[3], float world[3], uint16_t* angle)
{
    world[0] = sim[2];
    world[1] = -sim[0];
    world[2] = sim[1];
    // Forward (0, 0, 1) gives a quarter turn, 16384. Forward (0, 0, -1) gives -16384, which the
    // mask below wraps to 49152.
    const float turns = std::atan2(forward[2], -forward[0]) * kAngleUnitsPerRadian;
    *angle = uint16_t(int32_t(std::lround(turns)) & 0xFFFF);
}

void DebugWorld::SimulationPlaceOf(const float world[3], uint16_t angle, float sim[3], float forward[3])
{
    sim[0] = -world[1];
    sim[1] = world[2];
    sim[2] = world[0];
    // The angle 16384 is a quarter turn and gives forward (0, 0, 1) again. The angle holds heading
    // only, so any upward or downward part of the saved direction is lost.
    const float a = float(angle) / kAngleUnitsPerRadian;
    forward[0] = -std::cos(a);
    forward[1] = 0.0f;
    forward[2] = std::sin(a);
}

bool DebugWorld::PlayerVehicleState(float position[3], uint16_t* angle, float* speed)
{
    const IVehicle* player = PlayerVehicle();
    if (player == nullptr)
        return false;
    // The rigid body's own position and forward direction (the vehicle's answer when it has none).
    bVector3 p = player->GetPosition();
    bVector3 heading{};
    if (const IRigidBody* body = FindSibling<IRigidBody>(const_cast<IVehicle*>(player))) {
        if (const bVector3* at = body->GetPosition())
            p = *at;
        body->GetForwardVector(&heading);
    }
    // Reached with zeros when there is no rigid body or its forward vector is zero; the vehicle's
    // own heading is used then.
    if (heading.x == 0.0f && heading.y == 0.0f && heading.z == 0.0f)
        player->GetHeading(&heading);
    const float sim[3] = {p.x, p.y, p.z}, forward[3] = {heading.x, heading.y, heading.z};
    WorldPlaceOf(sim, forward, position, angle);
    *speed = player->GetSpeed();
    return true;
}

void DebugWorld::PlacePlayerVehicle(const float position[3], uint16_t angle, float speed)
{
    IVehicle* player = PlayerVehicle();
    if (player == nullptr)
        return;
    float sim[3], forward[3];
    SimulationPlaceOf(position, angle, sim, forward);
    player->SetVehicleOnGround(bVector3{sim[0], sim[1], sim[2]}, bVector3{forward[0], forward[1], forward[2]}, true);
    player->SetSpeed(speed);
}
int& DebugWorld::SaveRequest() { return gSave; }
int& DebugWorld::LoadRequest() { return gLoad; }

void DebugWorld::SaveHotPosition()
{
    if (gSave <= 0)
        return;
    float position[3];
    uint16_t angle = 0;
    float speed = 0.0f;
    // Returning here leaves the request raised, so the save is made by a later call once there is
    // a player vehicle.
    if (gHooks.playerState == nullptr || !gHooks.playerState(position, &angle, &speed))
        return;
    HotPosition records[kMaxHotPositions];
    // The hook's answer is clamped because it is used as a record count: a negative result counts
    // as an empty file and no result can exceed the array.
    int count = gHooks.read != nullptr ? std::clamp(gHooks.read(records, kMaxHotPositions), 0, kMaxHotPositions) : 0;
    // A request above the last slot goes to the last one: 7 saves in slot 5. The record index is
    // one less, as slots count from 1.
    const int slot = std::min(gSave, kMaxHotPositions);
    count = std::max(count, slot);
    HotPosition& r = records[slot - 1];
    std::copy(position, position + 3, r.position);
    r.angle = angle;
    r.speed = speed;
    if (gHooks.write != nullptr)
        gHooks.write(records, count);
    // Cleared whatever the write returned, so a failed write is not tried again on the next call.
    gSave = 0;
}

void DebugWorld::LoadHotPosition()
{
    if (gLoad <= 0)
        return;
    float position[3];
    uint16_t angle = 0;
    float speed = 0.0f;
    // The values read are not used: the call only tells whether there is a car to place. Without
    // one the request stays raised.
    if (gHooks.playerState == nullptr || !gHooks.playerState(position, &angle, &speed))
        return;
    HotPosition records[kMaxHotPositions];
    const int count = gHooks.read != nullptr ? gHooks.read(records, kMaxHotPositions) : 0;
    // Unlike saving, loading does not pull a large request down to the last slot: slot 3 with two
    // records on file places nothing, and the request is still cleared.
    if (gLoad <= std::min(count, kMaxHotPositions) && gHooks.placePlayer != nullptr) {
        const HotPosition& r = records[gLoad - 1];
        gHooks.placePlayer(r.position, r.angle, r.speed);
    }
    gLoad = 0;
}
