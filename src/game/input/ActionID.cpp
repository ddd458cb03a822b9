/*
 * Translates between action numbers and action names in both directions, using one lookup table
 * built from the constant list below. The table is created by the first lookup that needs it, or
 * earlier by an explicit create call, and both paths share the same pointer. Number to name is a
 * direct question to the table, while name to number is a binary search over the table's copy
 * sorted by name. Every lookup copes with a table that could not be built by returning its
 * "nothing found" value.
 */
#include "game/input/ActionID.h"

#include "game/core/util/bNameNumberTable.h"

#include <cstring>

namespace {

// In the order of the action list, ended by a null name.
const bNameNumberEntry kActionNames[] = {
    {0, "NULL_ACTION"},
    {1, "GAMEACTION_STEERLEFT"},
    {2, "GAMEACTION_STEERRIGHT"},
    {3, "GAMEACTION_OVERSTEER"},
    {4, "GAMEACTION_OVERSTEERLEFT"},
    {5, "GAMEACTION_OVERSTEERRIGHT"},
    {6, "GAMEACTION_TURNLEFT"},
    {7, "GAMEACTION_TURNRIGHT"},
    {8, "GAMEACTION_GAS"},
    {9, "GAMEACTION_GAS_SLOTCAR"},
    {10, "GAMEACTION_BRAKE"},
    {11, "GAMEACTION_HANDBRAKE"},
    {12, "GAMEACTION_GAMEBREAKER"},
    {13, "GAMEACTION_SHIFTUP"},
    {14, "GAMEACTION_SHIFTDOWN"},
    {15, "GAMEACTION_SHIFTFIRST"},
    {16, "GAMEACTION_SHIFTSECOND"},
    {17, "GAMEACTION_SHIFTTHIRD"},
    {18, "GAMEACTION_SHIFTFOURTH"},
    {19, "GAMEACTION_SHIFTFIFTH"},
    {20, "GAMEACTION_SHIFTSIXTH"},
    {21, "GAMEACTION_SHIFTNEUTRAL"},
    {22, "GAMEACTION_SHIFTREVERSE"},
    {23, "GAMEACTION_NOS"},
    {24, "GAMEACTION_RESET"},
    {25, "GAMEACTION_HYDRAULICALL"},
    {26, "GAMEACTION_HYDRAULICFRONT"},
    {27, "GAMEACTION_HYDRAULICLEFT"},
    {28, "GAMEACTION_HYDRAULICREAR"},
    {29, "GAMEACTION_HYDRAULICRIGHT"},
    {30, "GAMEACTION_CREWAGGRESSIVE"},
    {31, "GAMEACTION_CREWDEFENSIVE"},
    {32, "GAMEACTION_CREWDEFAULT"},
    {33, "GAMEACTION_CREWSPEED"},
    {34, "GAMEACTION_FORWARD"},
    {35, "GAMEACTION_BACK"},
    {36, "GAMEACTION_JUMP"},
    {37, "GAMEACTION_DEBUGHUMAN1"},
    {38, "GAMEACTION_DEBUGHUMAN2"},
    {39, "GAMEACTION_DEBUGHUMAN3"},
    {40, "GAMEACTION_DEBUGHUMAN4"},
    {41, "GAMEACTION_CLUTCH"},
    {42, "GAMEACTION_CLUTCH_KICK"},
    {43, "CAMERAACTION_CHANGE"},
    {44, "CAMERAACTION_DEBUG"},
    {45, "CAMERAACTION_ENABLE_ICE"},
    {46, "CAMERAACTION_LOOKBACK"},
    {47, "CAMERAACTION_PULLBACK"},
    {48, "CAMERAACTION_ROT_LEFT"},
    {49, "CAMERAACTION_ROT_RIGHT"},
    {50, "CAMERAACTION_360"},
    {51, "FRONTENDACTION_UP"},
    {52, "FRONTENDACTION_DOWN"},
    {53, "FRONTENDACTION_LEFT"},
    {54, "FRONTENDACTION_RIGHT"},
    {55, "FRONTENDACTION_RUP"},
    {56, "FRONTENDACTION_RDOWN"},
    {57, "FRONTENDACTION_RLEFT"},
    {58, "FRONTENDACTION_RRIGHT"},
    {59, "FRONTENDACTION_ACCEPT"},
    {60, "FRONTENDACTION_CANCEL"},
    {61, "FRONTENDACTION_CANCEL_ALT"},
    {62, "FRONTENDACTION_START"},
    {63, "FRONTENDACTION_BUTTON0"},
    {64, "FRONTENDACTION_BUTTON1"},
    {65, "FRONTENDACTION_BUTTON2"},
    {66, "FRONTENDACTION_BUTTON3"},
    {67, "FRONTENDACTION_BUTTON4"},
    {68, "FRONTENDACTION_BUTTON5"},
    {69, "FRONTENDACTION_LTRIGGER"},
    {70, "FRONTENDACTION_RTRIGGER"},
    {71, "HUDACTION_PAUSEREQUEST"},
    {72, "HUDACTION_MESSENGER"},
    {73, "HUDACTION_RACE_NOW"},
    {74, "HUDACTION_ENGAGE_EVENT"},
    {75, "HUDACTION_PAD_LEFT"},
    {76, "HUDACTION_PAD_DOWN"},
    {77, "HUDACTION_PAD_RIGHT"},
    {78, "HUDACTION_SKIPNIS"},
    {79, "HUDACTION_NEXTSONG"},
    {80, "HUDACTION_VOIPACTIVATION"},
    {81, "HUDACTION_VOIPDEACTIVATION"},
    {82, "HUDACTION_TOGGLE_LEADERBOARD"},
    {83, "HUDACTION_TOGGLE_MINIMAP"},
    {84, "HUDACTION_TOGGLE_BESTLINE"},
    {85, "HUDACTION_TOGGLE_ARROWS"},
    {86, "VOIPACTION_PUSHTOTALK"},
    {87, "DEBUGACTION_MOVE_UP"},
    {88, "DEBUGACTION_MOVE_DOWN"},
    {89, "DEBUGACTION_MOVE_LEFT"},
    {90, "DEBUGACTION_MOVE_RIGHT"},
    {91, "DEBUGACTION_MOVE_FORWARD"},
    {92, "DEBUGACTION_MOVE_BACK"},
    {93, "DEBUGACTION_MOVE_D_LEFT"},
    {94, "DEBUGACTION_MOVE_D_RIGHT"},
    {95, "DEBUGACTION_MOVE_D_FORWARD"},
    {96, "DEBUGACTION_MOVE_D_BACK"},
    {97, "DEBUGACTION_LOOK_UP"},
    {98, "DEBUGACTION_LOOK_DOWN"},
    {99, "DEBUGACTION_LOOK_LEFT"},
    {100, "DEBUGACTION_LOOK_RIGHT"},
    {101, "DEBUGACTION_LOOK_D_UP"},
    {102, "DEBUGACTION_LOOK_D_DOWN"},
    {103, "DEBUGACTION_LOOK_D_LEFT"},
    {104, "DEBUGACTION_LOOK_D_RIGHT"},
    {105, "DEBUGACTION_TURBO"},
    {106, "DEBUGACTION_SUPER_TURBO"},
    {107, "DEBUGACTION_DROPCAR"},
    {108, "DEBUGACTION_TOGGLEAI"},
    {109, "DEBUGACTION_TOGGLESIMSTEP"},
    {110, "DEBUGACTION_SIMSTEP"},
    {111, "DEBUGACTION_SCREENSHOT"},
    {112, "DEBUGACTION_STOPRECORDPATH"},
    {113, "DEBUGACTION_TOGGLECARCOLOUR"},
    {114, "DEBUGACTION_TOGGLEDEMOCAMERAS"},
    {115, "DEBUGACTION_ITERCAMERATARGET"},
    {154, "ACTION_EXITAPPLICATION"},
    {155, "ACTION_PLUGGED"},
    {156, "ACTION_UNPLUGGED"},
    {157, "ACTION_FLUSH"},
    {0, nullptr},
};

// Null until a build succeeds. A failed build leaves it null, so the next lookup tries again.
bNameNumberTable* gTable = nullptr;

// Builds the table on demand. The result can still be null when the build failed, so both lookups
// below test it before use.
bNameNumberTable* Table()
{
    if (gTable == nullptr)
        CreateActionNameTable();
    return gTable;
}

} // namespace

// Repeated calls are harmless: an existing table is kept and reported as true, so pointers handed
// out from it stay valid. False means that this attempt to build failed.
bool CreateActionNameTable()
{
    if (gTable == nullptr)
        gTable = bNameNumberTable::Build(kActionNames);
    return gTable != nullptr;
}

// Callers have to accept null. ControlMapping::Build, for instance, walks a whole range of action
// numbers and skips those without a name, and the list above has such a gap between 115 and 154.
const char* GetActionName(ActionID action)
{
    bNameNumberTable* table = Table();
    return table != nullptr ? table->NameOf(action) : nullptr;
}

// The match is exact and case-sensitive over the whole name. An unknown name, a null name and a
// table that is not available all give kActionNotFound, so a caller cannot tell these cases apart.
ActionID FindActionByName(const char* name)
{
    bNameNumberTable* table = Table();
    // The search below relies on the name order, so it is not attempted when the table has no
    // sorted copies.
    if (table == nullptr || name == nullptr || !table->HasSortedCopies())
        return kActionNotFound;
    const bNameNumberEntry* sorted = table->ByName();
    int32_t lo = 0;
    int32_t hi = table->Count();
    // The range still to search is lo up to but not including hi. With 5 entries mid is 2; if that
    // name is too small, lo becomes 3 and mid 4; if that one is too large, hi becomes 4 and mid 3.
    // One more miss empties the range and ends the loop.
    while (lo < hi) {
        const int32_t mid = lo + (hi - lo) / 2;
        // The entries must be sorted in strcmp order, byte by byte. A name that is the beginning
        // of another comes first, so GAMEACTION_CLUTCH stands before GAMEACTION_CLUTCH_KICK.
        const int c = std::strcmp(sorted[mid].name, name);
        if (c == 0)
            return sorted[mid].number;
        if (c < 0)
            lo = mid + 1;
        else
            hi = mid;
    }
    return kActionNotFound;
}
