#pragma once
// The world map's answers from the running game: the local player's car (its body's position
// and forward direction), the current hub's event list read through the
// race database (each event's id, race type, level, district, map point and flags), the race
// database's start positions, the career level, and through the world-map data interface (when
// the data layer made one) the district names and the game-mode switches of the quick-race map,
// whose chosen event the current hub starts; the running event, the player's pursuit, the
// career's new and attempted events, the data sheet's figures and the map's sounds; the police,
// road blocks, hiding spots, pursuit breakers and tollbooths, the navigation route and the
// mouse's frame motion. Installed at program start.
#include "game/frontend/worldmap/WorldMapServices.h"

class IEventParameters;

namespace FE {

// Fills the map's view of one event from its parameters (null: not present). A map point at the
// origin means the event has none.
void FillWorldMapEvent(uint32_t key, IEventParameters* parameters, FEWMEvent& out);

class GameWorldMapServices : public IWorldMapServices {
public:
    bool PlayerCar(float position[3], float direction[2]) override;
    bool HasHub() override;
    void HubEvents(std::vector<FEWMEvent>& out) override;
    float CareerLevel() override;
    bool EventStartPosition(uint32_t key, float position[3]) override;
    const char* EventId(uint32_t key) override;
    bool HasMapData() override;
    void EnterQuickRaceMode() override;
    void StartChosenEvent(int32_t listIndex) override;
    void ReturnToFreeRoamMode() override;
    void DistrictName(int32_t district, char* out, size_t size) override;
    // The data-sheet rows of distance (0), laps (1), category (5) and level (10); false for the
    // other rows.
    bool SheetValue(uint32_t key, int32_t code, char* out, size_t size) override;
    // Best time (the high-score cap), second time (the domination time), cash reward, count value
    // (the challenge goal) and time limit of the race database's parameters.
    bool SheetNumber(uint32_t key, int32_t code, float& value) override;
    float RepeatCashFactor() override;
    // The first local player's car in a pursuit: its vehicle AI reports one.
    bool PlayerInPursuit() override;
    // The running mission (10) or race (its type) and its event key.
    bool RunningEvent(int32_t& raceType) override;
    uint32_t RunningEventKey() override;
    // The career's recently unlocked career events or quick races, and its attempted events
    // (every row of the event tracking with flags: {key, flags}).
    void NewEvents(bool careerMode, std::vector<uint32_t>& out) override;
    void AttemptedEvents(std::vector<std::pair<uint32_t, int32_t>>& out) override;
    // The running mission's minimap target.
    bool MissionObjective(float position[3]) override;
    // The racers of the running race (every racer's car but the local player's), the police cars
    // of the player's pursuit, the road blocks, the gameplay manager's hiding-spot and
    // pursuit-breaker markers and the switched-on tollbooths; mission racers have no source (the
    // mission status keeps no roles) and give none.
    void MapObjects(MapObjectKind kind, std::vector<MapObject>& out) override;
    // The career's unlocked shops: each one's showroom collection and its track position.
    void Shops(std::vector<MapShop>& out) override;
    // The player's pursuit meter stands at -1 or below (the cool-down).
    bool PursuitCoolingDown() override;
    // The route guidance's path over the road network while it is engaged.
    void ActiveRoute(std::vector<RouteCurve>& out) override;
    // A mouse was read by the last input poll, and its motion of that poll.
    bool MouseIsPointer() override;
    void MouseMovement(int32_t& dx, int32_t& dy) override;
    // Through the front end's global sound table by the cue's name hash.
    void PlaySound(const char* name) override;

    static constexpr int32_t kUnitsValue = 5048;         // 1: kilometres
    static constexpr uint32_t kKilometresKey = 0x61279603u;
    static constexpr uint32_t kMilesKey = 0x49870DB2u;
    static constexpr uint32_t kRepeatFactorKey = 0x18F5F6A7u; // float of the "default" gameplay collection
};

// Installs the game's answers (once, at program start).
void InstallGameWorldMapServices();

} // namespace FE
