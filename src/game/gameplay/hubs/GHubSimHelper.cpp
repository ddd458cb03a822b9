/*
 * Keeps a vehicle handle and a car record for each player slot and makes them agree with the car a
 * caller asks for. PlaceCar decides whether the vehicle must be rebuilt, RemovePlayerVehicle
 * empties the slot and CreatePlayerVehicle fills it, with GHubServices doing the work in the
 * world. The cache object turns other caches' questions about a vehicle into handles and passes
 * them to the helper. Handles can go stale at any time, so code that acts on one asks VehicleLives
 * first; that method indexes without a check, so the player index must be tested before it.
 */
#include "game/gameplay/hubs/GHubSimHelper.h"

#include "game/gameplay/public/GHub.h"
#include "game/gameplay/hubs/GHubServices.h"
#include "game/engine/events/targets/SimInterfaces.h"
#include "game/engine/sim/IVehicleCache.h"
#include "game/script/LuaHubBinder.h"

#include <cmath>
#include <cstdio>

namespace {
constexpr uint32_t kSimHelperLoadingScreen = 0xE469857Cu;

// Gives 0 for a null vehicle or one without the ISimable interface, and 0 is also the mark of an
// empty slot.
uint32_t SimHelperHandleOf(const UCOM::IUnknown* vehicle)
{
    ISimable* simable = nullptr;
    if (vehicle == nullptr || !UCOM::QueryInterface(vehicle, &simable) || simable == nullptr)
        return 0;
    return uint32_t(simable->GetHandle());
}
} // namespace

// The helper as a member of the program's vehicle caches: other caches may not take a player's
// hub vehicle, and a vehicle taken back empties its slot.
class GHubVehicleCache : public UCOM::Object, public IVehicleCache {
public:
    explicit GHubVehicleCache(GHubSimHelper& helper) : UCOM::Object(1), IVehicleCache(this), mHelper(helper) {}
    const char* GetName() const override { return GHubSimHelper::GetName(); }
    int CanReleaseVehicle(const UCOM::IUnknown* vehicle) override { return CanReleaseVehicleTo(vehicle, nullptr); }
    int CanReleaseVehicleTo(const UCOM::IUnknown* vehicle, const IVehicleCache* requester) override
    {
        // Only simulation objects can be hub vehicles.
        const uint32_t handle = SimHelperHandleOf(vehicle);
        if (handle == 0)
            return 1;
        // The helper recognises itself by its own address, while a requester arrives as a cache
        // pointer. Without this translation the helper's own cache would be refused the helper's
        // vehicles.
        const void* asking = requester == this ? static_cast<const void*>(&mHelper) : static_cast<const void*>(requester);
        return mHelper.CanReleaseVehicle(handle, asking) ? 1 : 0;
    }
    void OnVehicleRemoved(const UCOM::IUnknown* vehicle) override { mHelper.OnVehicleReleased(SimHelperHandleOf(vehicle)); }

private:
    GHubSimHelper& mHelper;
};

bVector3 GHubFacing(float turns)
{
    // Converts turns to radians: 0 gives (0, 0, 1) and 0.25 gives (1, 0, 0), apart from rounding.
    const double angle = double(turns) * 6.283185307179586;
    return bVector3{float(std::sin(angle)), 0.0f, float(std::cos(angle))};
}

// Defined here because the unique_ptr members need the complete types to delete them, and the
// header only declares those types.
GHubSimHelper::~GHubSimHelper() = default;

// The cast to IVehicleCache comes first because the class has two bases: a void pointer must hold
// the address of the interface part for a reader to cast it back.
const void* GHubSimHelper::GetVehicleCache() const { return static_cast<const IVehicleCache*>(mCache.get()); }

GHubSimHelper::GHubSimHelper()
    : mCache(std::make_unique<GHubVehicleCache>(*this)), mHubBinder(std::make_unique<GameCore::Lua::LuaHubBinder>()),
      mParametersBinder(std::make_unique<GameCore::Lua::LuaRaceParametersBinder>())
{
    for (int i = 0; i < kMaxPlayers; ++i) {
        mVehicles[i] = 0;
        mCars[i] = -1;
    }
}

GHubSimHelper* GHubSimHelper::Create()
{
    Destroy();
    sInstance = new GHubSimHelper();
    // The hubs come after sInstance is set, so Get() already answers while they are being made.
    GHub::CreateHubs();
    return sInstance;
}

void GHubSimHelper::Destroy()
{
    delete sInstance;
    sInstance = nullptr;
}

void GHubSimHelper::SetMode(int mode)
{
    if (mode == mMode)
        return;
    // Only the car records are cleared. The handles stay, so the next PlaceCar can still read the
    // old vehicle's pose and kill it.
    for (int i = 0; i < kMaxPlayers; ++i)
        mCars[i] = -1;
    mMode = mode;
}

bool GHubSimHelper::VehicleLives(int player) const
{
    return mVehicles[player] != 0 && GHubServices::Get().VehicleExists(mVehicles[player]);
}

bool GHubSimHelper::PlaceCar(int player, int32_t car, uint32_t location, bool* created)
{
    if (created != nullptr)
        *created = false;
    if (player < 0 || player >= kMaxPlayers)
        return false;
    GHubServices& services = GHubServices::Get();
    // A car the player car database does not hold (-1: none chosen) could only be replaced by no
    // car at all: a player who drives a vehicle keeps it rather than be left on foot.
    if (car != mCars[player] && VehicleLives(player) && !services.CarRecordExists(car)) {
        std::printf("hub: player %d keeps vehicle %u: the car database holds no car %d\n", player,
                    unsigned(mVehicles[player]), int(car));
        std::fflush(stdout);
        // The request counts as answered although nothing was replaced; only a bad player index
        // leaves it standing.
        services.ClearRoomPlaceCarRequest();
        return true;
    }
    if (car != mCars[player] || !VehicleLives(player)) {
        if (created != nullptr)
            *created = true;
        bVector3 oldPosition{0.0f, 0.0f, 0.0f};
        bVector3 oldForward{0.0f, 0.0f, 1.0f};
        // The pose has to be read before RemovePlayerVehicle, which kills the vehicle and zeroes
        // its handle.
        const bool hadOld = VehicleLives(player) && services.VehiclePose(mVehicles[player], &oldPosition, &oldForward);
        RemovePlayerVehicle(player, true);
        CreatePlayerVehicle(player, car, location);
        const float speed = services.TakeCareerStartSpeed();
        // Creation can fail and leave the slot empty, so the new vehicle is checked again. With no
        // old pose, as on a first placement, the vehicle stays where CreatePlayerVehicle put it.
        if (hadOld && VehicleLives(player))
            services.WarpVehicle(mVehicles[player], oldPosition, oldForward, speed);
    }
    services.ClearRoomPlaceCarRequest();
    return true;
}

void GHubSimHelper::CreatePlayerVehicle(int player, int32_t car, uint32_t location)
{
    if (player < 0 || player >= kMaxPlayers)
        return;
    if (car == mCars[player] && VehicleLives(player))
        return;
    GHubServices& services = GHubServices::Get();
    // After PlaceCar the slot is already empty and this changes nothing; a direct caller needs it
    // so that the old vehicle does not stay behind without a slot.
    RemovePlayerVehicle(player, true);
    services.FlushDeadObjects();
    bVector3 position{0.0f, 0.0f, 0.0f};
    bVector3 facing{0.0f, 0.0f, 1.0f};
    // A location that cannot be read leaves the defaults above: the origin, facing (0, 0, 1).
    if (location != 0)
        GetLocation(location, &position, &facing);
    else
        services.StartPosition(&position, &facing);
    // A mode outside 0 to 2 takes the flags of mode 0, which keeps the index inside kCreateFlags.
    const int mode = mMode >= 0 && mMode <= 2 ? mMode : 0;
    const uint32_t handle = services.CreateVehicle(car, position, facing, kCreateFlags[mode]);
    if (handle == 0)
        return;
    mVehicles[player] = handle;
    mCars[player] = car;
    services.GiveVehicleToPlayer(player, handle);
    services.PostWaitForVehicleLoad(handle, kSimHelperLoadingScreen);
}

void GHubSimHelper::RemovePlayerVehicle(int player, bool kill)
{
    if (player < 0 || player >= kMaxPlayers)
        return;
    // Without `kill` the vehicle stays in the world and only the slot forgets it.
    if (kill && VehicleLives(player))
        GHubServices::Get().KillVehicle(mVehicles[player]);
    mVehicles[player] = 0;
    mCars[player] = -1;
}

void GHubSimHelper::AdoptVehicle(int player, uint32_t vehicle, int32_t car)
{
    if (player < 0 || player >= kMaxPlayers)
        return;
    // Overwrites the slot without killing what it held. A later PlaceCar with the same car keeps
    // the adopted vehicle while it lives.
    mVehicles[player] = vehicle;
    mCars[player] = car;
}

bool GHubSimHelper::GetLocation(uint32_t location, bVector3* position, bVector3* facing)
{
    GHubLocation place;
    if (!GHubServices::Get().ReadLocation(location, &place))
        return false;
    // A Position of (10, 20, 3) becomes (-20, 3, 10), and a Rotation of 90 becomes -0.25 turns,
    // facing (-1, 0, 0). Either output may be null.
    if (position != nullptr)
        *position = bVector3{-place.position.y, place.position.z, place.position.x};
    if (facing != nullptr)
        *facing = GHubFacing(-place.rotation / 360.0f);
    return true;
}

bool GHubSimHelper::CanReleaseVehicle(uint32_t vehicle, const void* askingCache) const
{
    if (askingCache == this)
        return true;
    for (int i = 0; i < kMaxPlayers; ++i) {
        // A null vehicle stands for no vehicle and matches the empty slots.
        const uint32_t held = VehicleLives(i) ? mVehicles[i] : 0;
        if (held == vehicle)
            return false;
    }
    return true;
}

void GHubSimHelper::OnVehicleReleased(uint32_t vehicle)
{
    for (int i = 0; i < kMaxPlayers; ++i)
        if (mVehicles[i] == vehicle && vehicle != 0) {
            mVehicles[i] = 0;
            mCars[i] = -1;
        }
}

uint32_t GHubSimHelper::GetVehicle(int player) const
{
    if (player < 0 || player >= kMaxPlayers || !VehicleLives(player))
        return 0;
    return mVehicles[player];
}

int32_t GHubSimHelper::GetCarRecord(int player) const
{
    // Unlike GetVehicle this does not ask whether the vehicle lives, so the record remains after
    // the vehicle is gone until the slot is changed.
    return player >= 0 && player < kMaxPlayers ? mCars[player] : -1;
}
