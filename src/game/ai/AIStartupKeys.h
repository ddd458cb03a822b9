#pragma once
// Keys the AI compares often, computed once at start-up: the name keys of some goals and of the
// federal helicopter, and the attribute collection keys of the police and player vehicles the
// managers pick by name.
#include <cstdint>

struct AIStartupKeys {
    // Name keys (UCrc32) of goal class names.
    uint32_t goalPatrol, goalSearch, goalHeliPatrol, goalInvestigate, goalNone, goalBully, goalPullOver,
        goalFleePursuit, goalHeliExit, goalHeliPursuit;
    // Name key of "cop_hel_fed_01".
    uint32_t fedHelicopterName;
    // Attribute collection keys.
    uint32_t fedHelicopter, copCarMst, copCarMed, copHeli, copCarMid05, playerCar;
};

// The keys, computed on first use (before the first simulation tick at the latest).
const AIStartupKeys& GetAIStartupKeys();
