#pragma once
// What the police-radio flows see of the game in one speech task: the AI's pursuits, its police
// vehicles, the road block, the player's car and the game status. The speech activity fills it
// from the AI and the simulation before each task; tests fill it by hand.
#include <cstdint>
#include <vector>

namespace Speech {

struct RadioPursuit {
    uint32_t id = 0;         // non-zero
    bool liveTarget = true;
    bool active = true;
    int state = 0;           // 2: the pursuit winds down (cool-down)
    float coolDown = 0.0f;
    bool inView = false;
    int federalLevel = 0;
    int strategyId = 0;      // 0 none; 6..12 formations
    bool strategyRunning = false;
    float evadeProgress = 0.0f;
    float bustMeter = 0.0f;  // 0..1 towards an arrest
    float backupDistance = 0.0f;
    float levelValue = 0.0f; // the pursuit level's value
    bool hasRoadBlock = false;
    int copsDestroyed = 0;   // police cars the pursuit has counted destroyed
    // The level attributes (road blocks and spike strips allowed, the level value, the 911 counts
    // and the heat a 911 call sets).
    bool levelBound = false;
    uint32_t levelKey = 0;
    float spikeStripsValue = 0.0f;
    float roadBlocksValue = 0.0f;
    int32_t levelNumber = 0;
    int8_t levelCount = 0;
    int32_t level911Count = 0;
    float level911Heat = 0.0f;
};

struct RadioCopVehicle {
    uint32_t vehicle = 0;    // non-zero handle
    const char* model = "";  // e.g. "cop_car_ptn_06"
    bool pursuingPlayer = true; // its pursuit target is the player
    bool engaged = false;    // the AI says it is pursuing
    float sight = 1.0f;      // its pursuit AI's sight measure (below 0.05: sees the suspect)
    bool visible = false;    // its render interface reports it visible
    float renderDistance = 1000.0f;
    float position[3] = {};
    float speedMps = 0.0f;
    bool helicopter = false;
    bool roadBlockUnit = false;
    int roadId = 81;         // 81: no named road
    uint8_t roles[2] = {};   // the two role bytes its pursuit AI gives it (0: none)
};

struct RadioRoadBlock {
    bool exists = false;
    uint32_t id = 0;
    float position[3] = {};
    int copsDamaged = 0;
    int copsDestroyed = 0;
    int vehicleCount = 0;
    std::vector<uint32_t> vehicles;
    // Those of its cars that have the player's car in view. The block's watch reads its cars here,
    // whether or not the radio lists them among the police vehicles (and gives them a voice).
    std::vector<uint32_t> vehiclesInView;
};

struct RadioPlayer {
    bool exists = false;     // the first local player has a car (measured with or without a pursuit)
    bool perpetrator = false; // the car has a perpetrator record (its heat and hiding states)
    float position[3] = {};
    float forward[3] = {1.0f, 0.0f, 0.0f};
    float heading[2] = {1.0f, 0.0f}; // the body's facing on the ground (x, z)
    float velocity[3] = {};
    float speedMps = 0.0f;
    int roadId = 81;
    int travelCode = 0; // the direction code of the car now (1, 2, 4, 8 or 0)
    float heat = 0.0f;     // the car's own heat (not a pursuit's)
    float damage = 0.0f;
    bool carRecognised = false;
    bool heatFlag = false; // its perpetrator interface reports one of its two special states
    int offRoadZone = 0;   // the off-road map's zone value under the car (0 none)
    bool wrongWay = false; // the car drives against the traffic
    float upZ = 1.0f;      // the vertical part of the car's up direction (below 0: upside down)
    float brake = 0.0f;    // brake and handbrake inputs, 0..1
    float handbrake = 0.0f;
    // The car's "pvehicle" collection and what its ride info says of its look.
    uint32_t collectionKey = 0;
    bool rideInfo = false;   // a ride info could be made for the car
    bool paintSet = false;   // slot 0 has a paint
    float paintSaturation = 0.0f;
    float paintValue = 0.0f;
    int paintIndex = 0;
    int layerCount = 0;
};

// What the radio does to the game when the dispatcher's 911 call is recorded: the player's car
// takes the level's heat and the police's heat service starts.
class IRadioGame {
public:
    virtual ~IRadioGame() = default;
    virtual void SetPlayerHeat(float heat) = 0;
    virtual void StartHeatService() = 0;
};

struct RadioWorld {
    std::vector<RadioPursuit> pursuits; // the AI's pursuit list
    std::vector<RadioCopVehicle> cops;  // the AI's police vehicles
    RadioRoadBlock roadBlock;
    RadioPlayer player;
    bool raceRunning = false;
    bool specialEvent = false;   // the current event is the game status's special kind
    bool heatServiceActive = false;
    float heatServiceTimer = 0.0f;
    bool eventExcludes911 = false;
    bool eventSecondSpecial = false;
    bool refusingGameplayEvent = false; // the current gameplay event is "E002"
    float wrongWaySeconds = 0.0f;       // the observer's wrong-way seconds
    bool rammedRecently = false;        // some cop rammed the suspect less than 10 s ago
    bool metricSpeech = false;          // speeds are spoken in kilometres per hour
    float recordFigure = 0.0f;          // the player's record figure, 0..100
    // The two vehicles gameplay keeps apart from the traffic (a hard hit on one of them is its own
    // observation); 0 where gameplay keeps none, as in every game mode of this build.
    uint32_t specialVehicles[2] = {};
    IRadioGame* game = nullptr;         // null: the radio changes nothing in the game

    const RadioPursuit* FindPursuit(uint32_t id) const
    {
        for (const RadioPursuit& p : pursuits)
            if (p.id == id)
                return &p;
        return nullptr;
    }
    const RadioCopVehicle* FindCop(uint32_t vehicle) const
    {
        for (const RadioCopVehicle& c : cops)
            if (c.vehicle == vehicle)
                return &c;
        return nullptr;
    }
};

} // namespace Speech
