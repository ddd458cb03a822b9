#pragma once
// Two development tools of the render side's per-frame debug service. The debug vehicle selection
// cycles the player through the selectable vehicles by name; the hot positions are up to five
// saved places per track to which the player's car can be sent back. Both act on requests raised
// elsewhere (a byte for the next car, a slot number from 1 for saving and loading).
#include "game/core/ucom/UCOMObject.h"
#include "game/engine/sim/IVehicleCache.h"
#include "game/render/world/HotPosition.h"

#include <cstdint>
#include <string>
#include <vector>

class RideInfo;
namespace Attrib {
class Collection;
}

// A vehicle cache: the vehicles it makes are its own, and the vehicle factory may take them back.
class DebugVehicleSelection final : public UCOM::Object, public IVehicleCache {
public:
    // Creates the vehicle of a name for the player; false when none was made.
    using CreateFn = bool (*)(const char* name);

    // The first one made is the game's (Instance) until it goes. Without a create function the
    // names are made with CreateByName.
    explicit DebugVehicleSelection(std::vector<std::string> names, CreateFn create = nullptr);
    ~DebugVehicleSelection() override;
    const char* GetName() const override { return "DebugVehicleSelection"; }
    DebugVehicleSelection(const DebugVehicleSelection&) = delete;
    DebugVehicleSelection& operator=(const DebugVehicleSelection&) = delete;
    static DebugVehicleSelection* Instance();
    // The game's selection, made once at start-up over SelectableVehicleNames (a second call, or
    // one while a selection exists, does nothing).
    static void CreateForGame();
    static void DestroyForGame();
    // The names of the vehicle collections (class "pvehicle", in the class's order) other than
    // "default" whose selectable flag is set: each collection's own name, the text its fixed
    // block's seventh word leads to (a collection without a readable name is left out).
    static std::vector<std::string> SelectableVehicleNames();
    // The collection's own name as its fixed block holds it; empty when it holds none.
    static std::string VehicleCollectionName(const Attrib::Collection* vehicle);
    static constexpr uint32_t kSelectableKey = 0xf099b6acu;
    static constexpr uint32_t kNameWordAt = 24;
    // When the request is set: the next name (wrapping after the last), its vehicle made; the
    // request cleared.
    void NextCar();
    int Current() const { return mCurrent; }
    const std::vector<std::string>& Names() const { return mNames; }
    static bool& NextCarRequest();

    // The vehicle collection key a name makes: the name's own when the vehicle class ("pvehicle")
    // has it; for a name of a tuning collection ("car_tuning") a new run-time vehicle collection
    // derived from the base vehicle (the name up to its last "_") whose current physics is that
    // tuning collection (0 when the base vehicle is missing); for any other name its own key.
    static uint32_t ResolveName(const char* name);
    // CreateVehicle for the name's collection (ResolveName).
    static bool CreateByName(const char* name, const RideInfo* rideInfo = nullptr);
    // A vehicle of the collection for the first local player, made through the physics object
    // factory at the player's place (its car's position and heading) with the game's selection as
    // its owner, and given to the player, whose previous car goes; false without a local player or
    // a selection, or when the factory made nothing.
    static bool CreateVehicle(uint32_t collectionKey, const RideInfo* rideInfo = nullptr);
    // The run-time vehicle collections made for tuning names (each holds a reference), and their
    // release.
    static const std::vector<uint32_t>& DynamicVehicles();
    static void ReleaseDynamicVehicles();

private:
    int mCurrent = 0;
    std::vector<std::string> mNames;
    CreateFn mCreate;
};

// The player vehicle and the track's hot-position file, as the debug world reaches them.
struct DebugWorldHooks {
    // The player vehicle's world position, heading (16-bit angle) and speed; false without one.
    bool (*playerState)(float position[3], uint16_t* angle, float* speed) = nullptr;
    // Puts the player vehicle at a position, heading and speed (on the ground).
    void (*placePlayer)(const float position[3], uint16_t angle, float speed) = nullptr;
    // The current track's file: read up to 5 records (the number read), write n records.
    int (*read)(HotPosition* records, int n) = nullptr;
    bool (*write)(const HotPosition* records, int n) = nullptr;
};

namespace DebugWorld {
void SetHooks(const DebugWorldHooks& hooks);
// The owners fill their halves: the file half (the render world, which knows the track) and the
// player half (the car render side's default below works on the first player vehicle).
void SetFileHooks(int (*read)(HotPosition* records, int n), bool (*write)(const HotPosition* records, int n));
void SetPlayerHooks(bool (*playerState)(float position[3], uint16_t* angle, float* speed),
                    void (*placePlayer)(const float position[3], uint16_t angle, float speed));
// The first player vehicle's place as the file keeps it (WorldPlaceOf its rigid body's position and
// forward direction) and its speed; and its placement on the ground at a kept place (SimulationPlaceOf),
// at that speed.
bool PlayerVehicleState(float position[3], uint16_t* angle, float* speed);
void PlacePlayerVehicle(const float position[3], uint16_t angle, float speed);
// A simulation position and forward direction in the file's world axes: world x = simulation z,
// world y = -simulation x, world z = simulation y; the heading is the 16-bit angle (a full turn is
// 65536) whose sine is forward z and whose cosine is -forward x.
void WorldPlaceOf(const float simPosition[3], const float simForward[3], float worldPosition[3], uint16_t* angle);
// The way back: the simulation position, and the forward direction (-cos a, 0, sin a).
void SimulationPlaceOf(const float worldPosition[3], uint16_t angle, float simPosition[3], float simForward[3]);
// Slot requests (from 1; 0: none), cleared by the checks.
int& SaveRequest();
int& LoadRequest();
// Saving: the slot is min(request, 5); the file keeps max(number read, slot) positions.
void SaveHotPosition();
// Loading: places the car when the file holds at least that many positions.
void LoadHotPosition();
} // namespace DebugWorld
