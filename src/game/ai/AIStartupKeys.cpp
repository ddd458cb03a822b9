/*
 * Hashes fixed goal and vehicle names into one constant table; the accessor builds it on its first
 * call and hands out the same object by reference afterwards.
 */
#include "game/ai/AIStartupKeys.h"

#include "game/core/UCrc32.h"
#include "game/core/attrib/AttribKey.h"

namespace {
AIStartupKeys MakeAIStartupKeys()
{
    // The braces zero the whole struct, so a key field added without an assignment below reads 0
    // rather than garbage.
    AIStartupKeys k{};
    k.goalPatrol = UCrc32::HashString("AIGoalPatrol");
    k.goalSearch = UCrc32::HashString("AIGoalSearch");
    k.goalHeliPatrol = UCrc32::HashString("AIGoalHeliPatrol");
    k.goalInvestigate = UCrc32::HashString("AIGoalInvestigate");
    k.goalNone = UCrc32::HashString("AIGoalNone");
    k.goalBully = UCrc32::HashString("AIGoalBully");
    k.goalPullOver = UCrc32::HashString("AIGoalPullOver");
    k.goalFleePursuit = UCrc32::HashString("AIGoalFleePursuit");
    k.goalHeliExit = UCrc32::HashString("AIGoalHeliExit");
    k.goalHeliPursuit = UCrc32::HashString("AIGoalHeliPursuit");
    k.fedHelicopterName = UCrc32::HashString("cop_hel_fed_01");
    // Same text as the name key above but hashed by the attribute system's function, so the two
    // fields are not interchangeable.
    k.fedHelicopter = Attrib::StringToKey("cop_hel_fed_01");
    k.copCarMst = Attrib::StringToKey("cop_car_mst");
    k.copCarMed = Attrib::StringToKey("cop_car_med");
    k.copHeli = Attrib::StringToKey("cop_heli");
    k.copCarMid05 = Attrib::StringToKey("cop_car_mid_05");
    k.playerCar = Attrib::StringToKey("ptn_901_tur_06");
    return k;
}
// Built when the program starts, so every key is ready before the first tick.
const AIStartupKeys& sAIStartupKeysAtStart = GetAIStartupKeys();
} // namespace

const AIStartupKeys& GetAIStartupKeys()
{
    // Being local to the function, the table is also complete for a static initialiser elsewhere
    // that calls in before this file's own.
    static const AIStartupKeys keys = MakeAIStartupKeys();
    return keys;
}
