#pragma once
// The hub vehicles: one slot per player with the vehicle the player drives between events and the
// front-end car record it was built from. Placing a player's car re-creates the vehicle only when
// the car changed or the vehicle is gone, carries the old vehicle's motion over to the new one,
// and keeps other vehicle caches from taking the players' vehicles.
#include "game/core/math/bVector.h"

#include <cstdint>
#include <memory>

namespace GameCore::Lua {
class LuaHubBinder;
class LuaRaceParametersBinder;
} // namespace GameCore::Lua

class GHubVehicleCache;

class GHubSimHelper {
public:
    static constexpr int kMaxPlayers = 30;
    // Vehicle-creation flags by mode.
    static constexpr uint32_t kCreateFlags[3] = {0x1404u, 0x140Cu, 0x1414u};

    // Creates the helper (every slot empty, mode 0), then the hubs.
    static GHubSimHelper* Create();
    static void Destroy();
    static GHubSimHelper* Get() { return sInstance; }

    // The vehicle cache's name.
    static const char* GetName() { return "GVarskGame"; }

    // A new mode forgets every car record, so the next placement re-creates every vehicle.
    void SetMode(int mode);
    int GetMode() const { return mMode; }
    // Places or replaces player `player`'s vehicle with car record `car` at the start location
    // `location` (0: the gameplay manager's start position). False for a player index outside the
    // slots; *created tells whether a new vehicle was made.
    bool PlaceCar(int player, int32_t car, uint32_t location, bool* created);
    void CreatePlayerVehicle(int player, int32_t car, uint32_t location);
    void RemovePlayerVehicle(int player, bool kill);
    void AdoptVehicle(int player, uint32_t vehicle, int32_t car);
    // A location's world position (-y, z, x of its Position) and facing ((0, 0, 1) turned about the
    // vertical axis by -Rotation/360 of a turn); false (both unchanged) when it does not exist.
    static bool GetLocation(uint32_t location, bVector3* position, bVector3* facing);
    // False when `vehicle` is a player's hub vehicle and `askingCache` is not this helper.
    bool CanReleaseVehicle(uint32_t vehicle, const void* askingCache) const;
    void OnVehicleReleased(uint32_t vehicle);

    // The helper's entry in the program's vehicle-cache list ("GVarskGame").
    const void* GetVehicleCache() const;

    // Slot n's vehicle (0 none or gone) and car record (-1 none); 0 and -1 outside the slots.
    uint32_t GetVehicle(int player) const;
    int32_t GetCarRecord(int player) const;

private:
    GHubSimHelper();
    ~GHubSimHelper();
    bool VehicleLives(int player) const;

    std::unique_ptr<GHubVehicleCache> mCache;
    // The script globals "GHub", "GEvent" and "GRaceParameters" live as long as the helper.
    std::unique_ptr<GameCore::Lua::LuaHubBinder> mHubBinder;
    std::unique_ptr<GameCore::Lua::LuaRaceParametersBinder> mParametersBinder;

    uint32_t mVehicles[kMaxPlayers];
    int32_t mCars[kMaxPlayers];
    int mMode = 0;
    static inline GHubSimHelper* sInstance = nullptr;
};

// The facing (0, 0, 1) turned about the vertical axis by `turns` of a turn.
bVector3 GHubFacing(float turns);
