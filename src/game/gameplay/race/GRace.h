#pragma once
// The race types of events (the values of the attribute "RaceType" and of the Lua table
// "GRaceType").
namespace GRace {

enum Type : int {
    kRaceType_None = -1,
    kRaceType_P2P = 0,
    kRaceType_Circuit = 1,
    kRaceType_Checkpoint = 2,
    kRaceType_CopsAndRobbers = 3,
    kRaceType_OutRun = 4,
    kRaceType_HighWayBattle = 5,
    kRaceType_Challenge = 6,
    kRaceType_Challenge_Bounty = 7,
    kRaceType_Challenge_Cop_Takeout = 8,
    kRaceType_Challenge_Escape = 9,
    kRaceType_Mission = 10,
    kRaceType_Shop = 11,
    kRaceType_NotSupported = 12,
    kRaceType_NumTypes = 13,
};

// The event kind of a race type: 2 for the three challenge types that end on a goal (bounty, cop
// take-out, escape), 1 for every other type.
constexpr int EventKindOf(int type)
{
    return type == kRaceType_Challenge_Bounty || type == kRaceType_Challenge_Cop_Takeout ||
                   type == kRaceType_Challenge_Escape
               ? 2
               : 1;
}

} // namespace GRace
