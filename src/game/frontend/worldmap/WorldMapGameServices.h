#pragma once
// The world map's answers from the running game: the local player's car (its body's position
// and forward direction), the current hub's event list read through the
// race database (each event's id, race type, level, district, map point and flags), the race
// database's start positions, the career level, and through the world-map data interface (when
// the data layer made one) the district names and the game-mode switches of the quick-race map,
// whose chosen event the current hub starts. Installed at program start; the rest of
// IWorldMapServices keeps its defaults.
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

    static constexpr int32_t kUnitsValue = 5048;         // 1: kilometres
    static constexpr uint32_t kKilometresKey = 0x61279603u;
    static constexpr uint32_t kMilesKey = 0x49870DB2u;
};

// Installs the game's answers (once, at program start).
void InstallGameWorldMapServices();

} // namespace FE
