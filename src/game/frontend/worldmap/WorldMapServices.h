#pragma once
// What the world map asks of the running game: the player's car and pursuit, the career level,
// the mouse, the game-mode hub's event list with each event's parameters, the career's new and
// attempted events, and the world-map sounds. The game installs its answers at start-up; until
// then the default answers as an empty world (no car, no hub, no events, no mouse).
//
// FEWMFlowState is the part of the world-map flow the screens read (its mode flags, the filter
// and the statistics mark); while no world-map flow exists a static one stands in.
#include <cstddef>
#include <cstdint>
#include <utility>
#include <vector>

namespace FE {

// One entry of the hub's event list with the parameters the map reads (`present` false: the race
// database has no parameters for the key).
struct FEWMEvent {
    bool present = true;
    uint32_t key = 0;
    char id[16] = {};      // the parameters' name ("E123")
    int32_t kind = 0;      // 10 for a mission, else the race type
    float level = 0.0f;    // the event's level value
    bool hasMapPoint = true;
    float mapX = 0.0f, mapY = 0.0f; // map pixels
    int32_t districtCode = 0;
    bool story = false;
    bool master = false;
    bool hiddenInQuickRace = false;
    int32_t missionValue = 0;
};

class IWorldMapServices {
public:
    virtual ~IWorldMapServices() = default;
    // The local player's car: simulation position and forward direction (x, z); false without one.
    virtual bool PlayerCar(float position[3], float direction[2]) { (void)position, (void)direction; return false; }
    virtual bool PlayerInPursuit() { return false; }
    virtual float CareerLevel() { return 0.0f; }
    virtual bool MouseIsPointer() { return false; }
    virtual void MouseMovement(int32_t& dx, int32_t& dy) { dx = dy = 0; }
    // A game-mode hub and the career object are current.
    virtual bool HasHub() { return false; }
    virtual void HubEvents(std::vector<FEWMEvent>& out) { out.clear(); }
    virtual void NewEvents(bool careerMode, std::vector<uint32_t>& out) { (void)careerMode; out.clear(); }
    // The attempted-events rows: {event key, attempt value}.
    virtual void AttemptedEvents(std::vector<std::pair<uint32_t, int32_t>>& out) { out.clear(); }
    // The world-map data interface is present.
    virtual bool HasMapData() { return false; }
    virtual void PlaySound(const char* name) { (void)name; }
    // The event's id ("E123") in the race database, null without parameters.
    virtual const char* EventId(uint32_t key) { (void)key; return nullptr; }
    // The value text of a data-sheet row (codes 0-11) from the event's parameters; false (an empty
    // value) without the world-map data interface.
    virtual bool SheetValue(uint32_t key, int32_t code, char* out, size_t size)
    {
        (void)key, (void)code, (void)out, (void)size;
        return false;
    }
};

void SetWorldMapServices(IWorldMapServices* services); // null: the empty world
IWorldMapServices& WorldMapServices();

struct FEWMFlowState {
    bool careerMode = true;
    bool inEvent = false;
    int32_t currentRaceType = -1;
    int32_t filter = 0;
    bool statsCounted = false;
    bool filterHintShown = false;
    bool statsHintShown = false; // the statistics popup's page hint has played
    float inputCooldown = 0.0f;
    // Event counts by district (0-3), race type (10 for story events) and counter (0-5).
    int32_t stats[4][11][6] = {};
};

// The live world-map flow's state, or null.
FEWMFlowState* FEWMCurrentFlow();
void FEWMSetCurrentFlow(FEWMFlowState* flow);
// The live flow's state, else the static stand-in.
FEWMFlowState& FEWMFlowOrStatic();

} // namespace FE
