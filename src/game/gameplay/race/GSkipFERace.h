#pragma once
// The race a benchmark run starts straight from start-up, without the front end: the players'
// controller entries, the player's car (made customisable from the configured car and made the
// current car), the profile options, then the track load (or, in the front end, the front end's
// unload, which loads the track).
#include <cstdint>
#include <string>

struct GSkipFESettings {
    // The car: a vehicle collection's name, a preset ride's name, or a vehicle name with a suffix
    // after its last underscore that names no car.
    std::string carName = "ptn_901_tur_06";
    int32_t playerCount = 1;
    // The car type whose slot class is stored for both players (data-layer value 5040).
    int32_t carType = 2;
    // Profile choices for option slots 0 and 1 (data-layer value 5037); -1 leaves a slot as it is.
    int32_t profileOptions[2] = {-1, -1};
};

struct GSkipFEOutcome {
    int32_t ports[4] = {0, 255, 255, 255}; // the front end's player entries
    int32_t carId = -1;                    // the configured car's record, -1 when none was found
    int32_t playerCar = 0;                 // the customisable copy made (0 when none)
    bool trackLoadStarted = false;
    bool frontEndUnloaded = false;
};

// The player car database's record for a car name: the vehicle collection of that name (a car the
// database lists for lookup), then the preset ride of that name, then the same for the text before
// the last underscore; -1 when none is a car the database holds.
int32_t GSkipFEFindCar(const char* name);

// Sets up the race (players, car, options) without starting its load.
GSkipFEOutcome GSkipFEPrepare(const GSkipFESettings& settings);
// Sets up the race and starts its load. The outcome says what was done.
GSkipFEOutcome GSetUpSkipFERace(const GSkipFESettings& settings);
