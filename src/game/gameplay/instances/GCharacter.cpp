/*
 * Takes a scripted driver from a spawn request to a car on the road, and gives the car up again.
 * The spawn call stores where and how fast, then Update steps through the spawn states, and a step
 * that cannot be finished yet is tried again by a later call. The car is held through an
 * attachment: mVehicle is set only by OnAttached, and OnDetached is where a lent car goes back to
 * the manager. A release can therefore begin here or at the vehicle's end of the link, and both
 * ways end idle, off the character list and without a car. Questions about the road, the AI and
 * the players go through the replaceable GCharacterWorld, whose default answers come first.
 */
#include "game/gameplay/instances/GCharacter.h"

#include "game/ai/public/IVehicleAI.h"
#include "game/core/UCrc32.h"
#include "game/core/attrib/AttribKey.h"
#include "game/core/attrib/Database.h"
#include "game/gameplay/public/GameplayRecord.h"
#include "game/core/attrib/presetride.h"
#include "game/engine/Seam.h"
#include "game/engine/events/PellianSystem.h"
#include "game/engine/events/catalogue/CatalogueMessages.h"
#include "game/engine/events/targets/SimInterfaces.h"
#include "game/engine/events/targets/VehicleInterfaces.h"
#include "game/frontend/public/IGarage.h"
#include "game/gameplay/manager/GManager.h"
#include "game/gameplay/public/GameplayInterfaces.h"
#include "game/physics/public/IPhysics.h"
#include "game/physics/PerformanceRating.h"
#include "game/physics/UpgradeChain.h"
#include "game/physics/VehicleParams.h"
#include "game/render/public/ICarRender.h"
#include "game/vehicle/public/PerformanceMeasure.h"
#include "game/world/public/IWorld.h"

#include <cmath>
#include <cstring>

namespace {

GCharacterWorld sDefaultCharacterWorld;
// Never null, because SetWorld puts the default back in place of null. An installed world is not
// owned here and must outlive its use by the characters.
GCharacterWorld* sCharacterWorld = &sDefaultCharacterWorld;

// This one name decides both which run-mode switch lets the car spawn and which driver class it
// gets.
constexpr const char* kCopCarName = "copmidsize";

// Word `index` of a record's fixed data, or 0 when the layout is shorter.
uint32_t FixedWord(const Attrib::Instance& record, uint32_t index)
{
    const Attrib::Collection* c = record.GetCollection();
    const Attrib::Class* cls = c != nullptr ? c->GetClass() : nullptr;
    const auto* layout = static_cast<const uint8_t*>(record.GetLayout());
    // The size is checked up to the end of the wanted word: index 7 needs a layout of at least (7
    // + 1) * 4 = 32 bytes, and a 28-byte layout gives 0.
    if (cls == nullptr || layout == nullptr || cls->GetLayoutSize() < (index + 1) * 4u)
        return 0;
    uint32_t word;
    // Copied bytewise, since the layout is plain bytes and reading it through a uint32_t pointer
    // would assume alignment and type.
    std::memcpy(&word, layout + size_t(index) * 4, sizeof(word));
    return word;
}

} // namespace

// ---------------------------------------------------------------- the default world

ISimable* GCharacterWorld::CreateVehicle(const char* carName, uint32_t vehicleKey, int driverClass,
                                         const bVector3& position, const bVector3& direction)
{
    (void)carName;
    // The car is identified by vehicleKey alone, so the name goes unused. Without a manager the
    // parameters carry a null vehicle cache.
    GManager* manager = GManager::Get();
    VehicleParams params(manager != nullptr ? static_cast<IVehicleCache*>(manager) : nullptr, uint32_t(driverClass), 0,
                         vehicleKey, position, direction, static_cast<const RideInfo*>(nullptr), 0);
    return Seam<IPhysics>::Get().CreatePhysicsObject(VehicleParams::kVehicleClass, &params);
}

bool GCharacterWorld::FindGround(const bVector3& position, float* height)
{
    // The world interface wants somewhere to put the surface normal; callers here need only the
    // height, so it is dropped.
    bVector3 normal{0.0f, 0.0f, 0.0f};
    return Seam<IWorld>::Get().FindGround(position, height, &normal);
}

void GCharacterWorld::SetDestination(IVehicle* vehicle, const bVector3& position, const bVector3& direction)
{
    (void)direction;
    IVehicleAI* ai = vehicle != nullptr ? vehicle->GetVehicleAI() : nullptr;
    if (ai == nullptr)
        return;
    // Old waypoints go first, so that the destination is the only one left on the route. The
    // direction has no part in it.
    ai->ClearWaypoints();
    ai->AddWaypoint(position);
    ai->SetDriveToPoint(position);
}

void GCharacterWorld::SendAIAction(IVehicle* vehicle, float milesPerHour)
{
    ISimable* simable = vehicle != nullptr ? vehicle->GetSimable() : nullptr;
    if (simable == nullptr)
        return;
    // Both speeds of the message carry the cruise speed; the message goes to the vehicle's AI.
    MSetTrafficSpeed message(milesPerHour, milesPerHour, 1);
    // The filter is the vehicle's own handle, which singles out this car among the receivers of
    // the message.
    message.header.filter = simable->GetHandle();
    Pellian::PortMessage::SendNow(&message.header, UCrc32::Constant("AIAction"));
}

void GCharacterWorld::SetCruiseSpeed(IVehicle* vehicle, float metresPerSecond)
{
    if (IVehicleAI* ai = vehicle != nullptr ? vehicle->GetVehicleAI() : nullptr)
        ai->SetDesiredSpeed(metresPerSecond);
}

void GCharacterWorld::ClearRoute(IVehicle* vehicle)
{
    if (IVehicleAI* ai = vehicle != nullptr ? vehicle->GetVehicleAI() : nullptr)
        ai->ClearWaypoints();
}

void GCharacterWorld::DropDriver(IVehicle* vehicle)
{
    if (vehicle != nullptr)
        vehicle->SetDriverClass(IVehicle::kDriverNone);
}

int GCharacterWorld::GetPlayerCars(PlayerCar* out, int capacity)
{
    // Counts only accepted cars, so the output is packed without gaps: if the second of three
    // racing cars is an AI driver, entries 0 and 1 are filled and 2 is returned. Entries from the
    // returned count on are left untouched.
    int n = 0;
    const int count = VehicleList::Count(VEHICLE_LIST_RACING);
    for (int i = 0; i < count && n < capacity; ++i) {
        IVehicle* v = VehicleList::At(VEHICLE_LIST_RACING, i);
        if (v == nullptr || v->GetDriverClass() != IVehicle::kDriverHuman)
            continue;
        ISimable* simable = v->GetSimable();
        IRigidBody* body = simable != nullptr ? simable->GetRigidBody() : nullptr;
        if (body == nullptr)
            continue;
        out[n].position = v->GetPosition();
        body->GetForwardVector(&out[n].forward);
        ++n;
    }
    return n;
}

void GCharacterWorld::ApplyPreset(const Attrib::Instance& preset, Attrib::Instance* car)
{
    if (car == nullptr || car->GetCollection() == nullptr || preset.GetCollection() == nullptr)
        return;
    const CarCustomisation* customisation = Seam<IGarage>::Get().CustomisationFromPreset(preset.GetCollection());
    if (customisation == nullptr)
        return;
    ICarRender& render = Seam<ICarRender>::Get();
    // The ride information made here belongs to this function and is destroyed at its end, after
    // the parts read from it have been applied. The early return below has none to destroy.
    RideInfo* ride = render.CreateRideInfo(car->GetCollectionKey(), customisation);
    if (ride == nullptr) {
        render.PrepareHandling(customisation, *car);
        return;
    }
    // A car without physics levels takes no parts and stays as it is.
    if (const Physics::Upgrades::IUpgradeRideInfo* parts = render.GetRideUpgrades(ride))
        Physics::Upgrades::ApplyRideInfo(*car, *parts, true);
    render.DestroyRideInfo(ride);
}

bool GCharacterWorld::RateCar(const Attrib::Instance& car, float out[3])
{
    Physics::Info::CorrectedPerformance performance;
    if (!performance.Compute(car))
        return false;
    const auto& table = performance.GetTable().n;
    // The values are taken from the end of the table backwards: out[0] is the last entry, out[1]
    // the one before it, out[2] the third from the end. The table must hold at least three.
    const size_t last = table.size() - 1;
    for (size_t k = 0; k < 3; ++k)
        out[k] = table[last - k];
    return true;
}

void GCharacter::SetWorld(GCharacterWorld* world) { sCharacterWorld = world != nullptr ? world : &sDefaultCharacterWorld; }
GCharacterWorld& GCharacter::World() { return *sCharacterWorld; }

// ---------------------------------------------------------------- the character

uint32_t GCharacter::CarTypeKey() { return UCrc32::HashString("CarType"); }
uint32_t GCharacter::PresetRideKey() { return UCrc32::HashString("PresetRide"); }

GCharacter::GCharacter(const uint32_t& collectionKey)
    : GRuntimeInstance(collectionKey, kTypeCode), UCOM::Object(1), IAttachable(static_cast<UCOM::Object*>(this)),
      mAttachments(std::make_unique<Sim::Attachments>(static_cast<IAttachable*>(this)))
{
    // The rating, value and flag are read only here, once per character. They come through the
    // world installed at this moment, so a replacement world has to be set before the character is
    // constructed to affect them.
    ReadCarRating();
}

GCharacter::~GCharacter()
{
    // A car still held is given back or killed here, while the attachments that Reset detaches
    // through still exist.
    Reset();
    // The links go while the character is whole: each detach calls back into it.
    mAttachments.reset();
}

const char* GCharacter::GetCarType() const { return GetRecord().GetText(CarTypeKey()); }
const char* GCharacter::GetPresetRide() const { return GetRecord().GetText(PresetRideKey()); }
uint32_t GCharacter::GetSpawnAttributeA() const { return GetRecord().GetU32(kSpawnAttributeAKey); }
uint32_t GCharacter::GetSpawnAttributeB() const { return GetRecord().GetU32(kSpawnAttributeBKey); }
uint32_t GCharacter::CarTypeOverrideKey() { return UCrc32::HashString("CarTypeOverride"); }
uint32_t GCharacter::SpawnMarkerKey() { return UCrc32::HashString("SpawnMarker"); }

bool GCharacter::GetCharacterSpawn(GCharacterSpawn* out) const
{
    if (out == nullptr)
        return false;
    // The record accessors may yield an empty text for a name that is not set; the spawn event is
    // given null for it, so it has one case to test.
    auto textOrNull = [](const char* text) { return text != nullptr && text[0] != '\0' ? text : nullptr; };
    out->overrideCarName = textOrNull(GetRecord().GetText(CarTypeOverrideKey()));
    out->defaultCarName = textOrNull(GetCarType());
    out->spawnMarker = GetRecord().GetU32(SpawnMarkerKey());
    out->goalIndex = int32_t(GetSpawnAttributeA());
    out->driver = GetSpawnAttributeB();
    return true;
}

bool GCharacter::ResolveVehicle(Attrib::Instance* car, uint32_t* rideInfo) const
{
    // Cleared before any early return, so the caller reads 0 whenever no preset record was found.
    if (rideInfo != nullptr)
        *rideInfo = 0;
    if (car == nullptr)
        return false;
    const char* preset = GetPresetRide();
    if (preset[0] != '\0') {
        const Attrib::Gen::presetride presetRecord(Attrib::StringToKey(preset), nullptr);
        if (presetRecord.GetCollection() != nullptr) {
            // Stored before the preset's car is looked up. If that car does not exist, the CarType
            // car below is bound instead and rideInfo still holds the preset's word.
            if (rideInfo != nullptr)
                *rideInfo = FixedWord(presetRecord, 7);
            // Its CarType is a reference: the pvehicle class key, then the car's collection key
            // (zeros when the preset has none or its value is too short to be one).
            const uint32_t carKey = presetRecord.GetCarReference()->GetCollectionKey();
            car->SetCollection(carKey != 0 ? Attrib::FindCollection(kPVehicleClassKey, carKey) : nullptr);
            if (car->GetCollection() != nullptr)
                World().ApplyPreset(presetRecord, car);
        }
    }
    const char* carType = GetCarType();
    // Reached with no car bound when there is no preset, when its record is not found, or when the
    // car it refers to is not found. The preset's customisation is not applied to a car bound
    // here.
    if (car->GetCollection() == nullptr && carType[0] != '\0')
        car->SetCollection(Attrib::FindCollection(kPVehicleClassKey, Attrib::StringToKey(carType)));
    return car->GetCollection() != nullptr;
}

void GCharacter::ReadCarRating()
{
    Attrib::Instance car;
    if (!ResolveVehicle(&car, nullptr))
        return;
    // Rated into a local array, so that a failed rating leaves the members at zero even if some
    // values were already written.
    float rating[3] = {};
    if (World().RateCar(car, rating))
        std::memcpy(mCarRating, rating, sizeof(mCarRating));
    // Read from the instance after ResolveVehicle, hence after any preset customisation has been
    // applied to it.
    mCarValue = FixedWord(car, 6);
    // A value of an empty type holds no flag.
    const auto* flag = static_cast<const uint8_t*>(Attrib::Gen::gameplay::ElementOfSize(car.GetCollection(), kCarFlagKey, 0, 1));
    mCarFlag = flag != nullptr && *flag != 0 ? 1 : 0;
}

void GCharacter::LeaveCharacterList()
{
    // One release can come through here twice, from Reset and from OnDetached. The flag is cleared
    // even when there is no manager to take the character off a list.
    if (GManager* manager = GManager::Get())
        manager->RemoveCharacter(this);
    mCharacterFlags = static_cast<uint8_t>(mCharacterFlags & ~kInCharacterList);
}

void GCharacter::Reset()
{
    LeaveCharacterList();
    // With a car attached, the detach callback already leaves the list and goes idle. With none,
    // ReleaseVehicle returns at once, which is why Reset does both itself as well.
    ReleaseVehicle();
    mSpawnState = kIdle;
}

void GCharacter::ReleaseVehicle()
{
    IVehicle* vehicle = mVehicle;
    if (vehicle == nullptr)
        return;
    ISimable* simable = vehicle->GetSimable();
    // Remembered before the detach, because OnDetached clears the flag as it hands the car back.
    // Read afterwards, a lent car would look like an owned one and be killed while the manager
    // holds it as free.
    const bool lent = (mCharacterFlags & kLentVehicle) != 0;
    mAttachments->Detach(simable != nullptr ? static_cast<UCOM::IUnknown*>(simable) : vehicle);
    if (mVehicle == vehicle) {
        // The vehicle would not let go (or is no attachable object): forget it all the same.
        OnDetached(FindSibling<IAttachable>(vehicle));
        if (mVehicle == vehicle)
            mVehicle = nullptr;
    }
    // The kill comes last, when the character no longer points at the vehicle.
    if (!lent && simable != nullptr)
        simable->Kill();
}

void GCharacter::Spawn(const bVector3& position, const bVector3& direction, const GRuntimeInstance* destination,
                       float milesPerHour)
{
    bVector3 target{0.0f, 0.0f, 0.0f};
    bVector3 targetDirection{0.0f, 0.0f, 0.0f};
    if (destination != nullptr) {
        destination->GetPosition(&target);
        destination->GetDirection(&targetDirection);
    }
    // Scripts speak in miles per hour and the stored speed is in metres per second: 60 * 0.44703
    // gives about 26.82. Update turns it back into miles per hour for the AI message.
    SpawnCharacter(position, direction, milesPerHour * kMphToMetresPerSecond, target, targetDirection);
}

void GCharacter::SpawnCharacter(const bVector3& position, const bVector3& direction, float speed,
                                const bVector3& destination, const bVector3& destinationDirection)
{
    // A car from an earlier spawn is given up first. Update obtains a car only in the idle state,
    // so without this it would carry on with the old one.
    Reset();
    mSpawnPosition = position;
    mSpawnDirection = direction;
    mSpeed = speed;
    mDestinationPosition = destination;
    mDestinationDirection = destinationDirection;
    mReserved = 0;
    Update();
    if (GManager* manager = GManager::Get()) {
        // The character joins the list whatever Update returned, since a spawn still waiting for a
        // car, its loading or the ground needs further updates.
        manager->AddCharacter(this);
        mCharacterFlags |= kInCharacterList;
    }
}

// The states are separate tests rather than a switch, so one call can run from idle to driving
// when the car is loaded and the ground is known. Each early return keeps the state reached so
// far, and the next call resumes there.
bool GCharacter::Update()
{
    GCharacterWorld& world = World();
    GManager* manager = GManager::Get();
    if (mSpawnState == kIdle) {
        const char* name = GetCarType();
        const bool cop = std::strcmp(name, kCopCarName) == 0;
        if (world.SpawnRestricted() && !(cop ? world.AllowRestrictedCops() : world.AllowRestrictedCars()))
            return false;
        const int driverClass = cop ? kCopDriverClass : kOtherDriverClass;
        bool lent = false;
        // Cars are sought in order of preference: a free one of the right name, a newly made one,
        // then any free one. Only the first and last are lent, and that decides whether the car is
        // later handed back or killed.
        ISimable* simable = manager != nullptr ? manager->TakeFreeVehicle(name) : nullptr;
        lent = simable != nullptr;
        if (simable == nullptr)
            simable = world.CreateVehicle(name, Attrib::StringToKey(name), driverClass, mSpawnPosition, mSpawnDirection);
        if (simable == nullptr && manager != nullptr) {
            simable = manager->TakeRandomFreeVehicle();
            lent = simable != nullptr;
        }
        if (simable == nullptr)
            return false; // no vehicle to be had: tried again at the next update
        if (lent)
            mCharacterFlags |= kLentVehicle;
        mAttachments->Attach(simable);
        if (mVehicle == nullptr) {
            // A vehicle that cannot be attached cannot be driven: give it back and stay idle.
            if (lent) {
                mCharacterFlags = static_cast<uint8_t>(mCharacterFlags & ~kLentVehicle);
                IVehicle* v = FindSibling<IVehicle>(simable);
                // A randomly taken car may differ from the record's CarType, so it is put back
                // under its own collection key; the key hashed from the name serves only when it
                // has none.
                const uint32_t key = v != nullptr ? v->GetAttributes().GetCollectionKey() : 0;
                if (manager != nullptr)
                    manager->PutFreeVehicle(key != 0 ? key : Attrib::StringToKey(name), simable);
            } else {
                simable->Kill();
            }
            return false;
        }
        mVehicle->SetDriverClass(driverClass);
        mSpawnState = kVehicleObtained;
    }
    if (mSpawnState == kVehicleObtained) {
        if (mVehicle == nullptr) {
            mSpawnState = kIdle;
            return false;
        }
        // A car still loading holds the character in this state, unless the record's flag is true,
        // in which case it goes on without waiting.
        if (mVehicle->IsLoading() && !GetRecord().GetBool(kWaitForPendingKey))
            return false;
        mSpawnState = kPlaced;
    }
    if (mSpawnState == kPlaced) {
        if (mVehicle == nullptr) {
            mSpawnState = kIdle;
            return false;
        }
        float height = 0.0f;
        // Only the success of the search matters: the height is not used further, and the vehicle
        // is placed from the spawn position itself.
        if (!world.FindGround(mSpawnPosition, &height))
            return false; // no ground yet: tried again at the next update
        world.SetDestination(mVehicle, mDestinationPosition, mDestinationDirection);
        mVehicle->Activate();
        mVehicle->SetVehicleOnGround(mSpawnPosition, mSpawnDirection, true);
        // A speed of zero or less gives no starting speed and sends no message, but the cruise
        // speed below is set in either case.
        if (mSpeed > 0.0f) {
            mVehicle->SetSpeed(mSpeed);
            world.SendAIAction(mVehicle, mSpeed * kMetresPerSecondToMph);
        }
        world.SetCruiseSpeed(mVehicle, mSpeed);
        mSpawnState = kDriving;
    }
    return mSpawnState == kDriving;
}

void GCharacter::Unspawn()
{
    switch (mSpawnState) {
    case kVehicleObtained:
    case kPlaced:
        Reset();
        break;
    case kDriving:
    case kUnspawnPending:
        // A car that has been out of view for any time at all is given up at once. A visible one
        // is kept, and the pending state marks it for release when CanDespawn allows.
        if (mVehicle != nullptr && mVehicle->GetHiddenTime() > 0.0f)
            Reset();
        mSpawnState = kUnspawnPending;
        break;
    default:
        break;
    }
}

bool GCharacter::CanDespawn()
{
    if (mSpawnState != kDriving && mSpawnState != kUnspawnPending)
        return false;
    if (mVehicle == nullptr)
        return true; // nothing left to give up
    // Stricter than Unspawn: hidden for 0.4 seconds is refused, exactly 0.5 is enough.
    if (mVehicle->GetHiddenTime() < kDespawnHiddenSeconds)
        return false;
    constexpr int kMaxPlayers = 8;
    GCharacterWorld::PlayerCar players[kMaxPlayers];
    const int n = World().GetPlayerCars(players, kMaxPlayers);
    const bVector3 own = mVehicle->GetPosition();
    for (int i = 0; i < n; ++i) {
        const bVector3 d = own - players[i].position;
        const float r = std::sqrt(d.x * d.x + d.y * d.y + d.z * d.z);
        if (r < kDespawnPlayerDistance)
            return false;
        const bVector3& f = players[i].forward;
        // The sign of the projection tells ahead from behind. With a player at the origin facing
        // (0, 0, 1), a car at (0, 0, -150) gives -150 / 150 = -1 and may go, while one at (0, 0,
        // 150) gives 1 and must stay. A car exactly to the side gives 0 and counts as ahead.
        if ((f.x * d.x + f.y * d.y + f.z * d.z) / r >= 0.0f)
            return false; // the character's car lies ahead of the player
    }
    return true;
}

ISimable* GCharacter::GetCharacterVehicle() { return mVehicle != nullptr ? mVehicle->GetSimable() : nullptr; }

// ---------------------------------------------------------------- IAttachable

bool GCharacter::Attach(UCOM::IUnknown* object) { return mAttachments->Attach(object); }
bool GCharacter::Detach(UCOM::IUnknown* object) { return mAttachments->Detach(object); }
bool GCharacter::IsAttached(const UCOM::IUnknown* object) const { return mAttachments->IsAttached(object); }

void GCharacter::OnAttached(IAttachable* other)
{
    // Any attachable object can be linked to the character; only one that has a vehicle interface
    // becomes its car.
    if (IVehicle* vehicle = FindSibling<IVehicle>(other))
        mVehicle = vehicle;
}

void GCharacter::OnDetached(IAttachable* other)
{
    // A null argument stands for the character's own car: ReleaseVehicle may pass one when the
    // vehicle is no attachable object, and both checks below let it through.
    IVehicle* vehicle = other != nullptr ? FindSibling<IVehicle>(other) : nullptr;
    if (other != nullptr && vehicle == nullptr)
        return; // not a vehicle
    if (vehicle != nullptr && mVehicle != nullptr && !Sim::SameObject(vehicle, mVehicle))
        return; // another vehicle than the character's
    IVehicle* own = mVehicle;
    if (own != nullptr) {
        // The route is cleared while the car is still known, so that a lent car does not return to
        // the free vehicles with this character's waypoints.
        World().ClearRoute(own);
        if ((mCharacterFlags & kLentVehicle) != 0) {
            World().DropDriver(own);
            if (GManager* manager = GManager::Get()) {
                uint32_t key = own->GetAttributes().GetCollectionKey();
                if (key == 0)
                    key = Attrib::StringToKey(GetCarType());
                manager->PutFreeVehicle(key, own->GetSimable());
            }
            mCharacterFlags = static_cast<uint8_t>(mCharacterFlags & ~kLentVehicle);
        }
    }
    // Cleared only after the hand-back above, which needs the pointer. From here the character is
    // idle and can be spawned again.
    mVehicle = nullptr;
    LeaveCharacterList();
    mSpawnState = kIdle;
}
