/*
 * Keeps the control bindings as a table with one row per action: columns 0 and 1 hold the primary
 * and secondary key, and each controller adds another such pair. The constructor fills it from
 * static defaults, after which controller layouts, stored bindings or a live capture replace
 * single cells or whole blocks. Capture runs from StartCapture through CaptureStep, fed one event
 * at a time, to AssignCaptured, which also removes the new binding from competing rows. RowValue
 * reads the table back, giving an action the strongest value among its cells. In a controller
 * cell, the code is the controller's number, which must agree with the column.
 */
#include "game/input/PCControlTable.h"

#include "game/core/string/bStringHash.h"

#include <algorithm>

namespace {

// The defaults of one action. Controller specs are written with code 0, and the constructor puts
// in the real controller number.
struct StaticRow {
    const char* name;
    TInputSpec keyboardPrimary;
    TInputSpec keyboardSecondary;
    TInputSpec controllerPrimary; // the controller secondary default is empty in every row
};

// One filled row of a controller layout. The row indexes a local array of kDefaultBindingRows
// without a check, so an entry must stay below that count. Codes are 0 here and are replaced when
// the layout is applied.
struct LayoutEntry {
    int layout;
    int row;
    TInputSpec primary;
    TInputSpec secondary;
};

// Several models can share a layout: layout 5, for example, is listed for three codes.
struct ModelLayout {
    uint32_t modelCode;
    int layout;
};

// The position in this list is the row number used by the layouts, the resets and the stored
// bindings, so inserting or moving a line shifts the meaning of all of them. For a key, the second
// value is the scan code and the third is 0. For a controller object, the third value is the
// object or direction: {kSpecPov, 0, 3} in row 25 is POV left.
const StaticRow kStaticRows[kControlRowCount] = {
    {"GAME_ACTION_GAS", {kSpecKey, 200, 0}, {kSpecKey, 17, 0}, {}},
    {"GAME_ACTION_BRAKE", {kSpecKey, 208, 0}, {kSpecKey, 31, 0}, {}},
    {"GAME_ACTION_STEERLEFT", {kSpecKey, 203, 0}, {kSpecKey, 30, 0}, {}},
    {"GAME_ACTION_STEERRIGHT", {kSpecKey, 205, 0}, {kSpecKey, 32, 0}, {}},
    {"GAME_ACTION_HANDBRAKE", {kSpecKey, 57, 0}, {kSpecKey, 184, 0}, {}},
    {"GAME_ACTION_GAMEBREAKER", {kSpecKey, 45, 0}, {kSpecKey, 48, 0}, {}},
    {"GAME_ACTION_NOS", {kSpecKey, 49, 0}, {kSpecKey, 56, 0}, {}},
    {"GAME_ACTION_SHIFTDOWN", {kSpecKey, 29, 0}, {kSpecKey, 157, 0}, {}},
    {"GAME_ACTION_SHIFTUP", {kSpecKey, 42, 0}, {kSpecKey, 54, 0}, {}},
    {"GAME_ACTION_SHIFTFIRST", {kSpecKey, 2, 0}, {}, {}},
    {"GAME_ACTION_SHIFTSECOND", {kSpecKey, 3, 0}, {}, {}},
    {"GAME_ACTION_SHIFTTHIRD", {kSpecKey, 4, 0}, {}, {}},
    {"GAME_ACTION_SHIFTFOURTH", {kSpecKey, 5, 0}, {}, {}},
    {"GAME_ACTION_SHIFTFIFTH", {kSpecKey, 6, 0}, {}, {}},
    {"GAME_ACTION_SHIFTSIXTH", {kSpecKey, 7, 0}, {}, {}},
    {"GAME_ACTION_SHIFTREVERSE", {}, {}, {}},
    {"GAME_ACTION_SHIFTNEUTRAL", {}, {}, {}},
    {"GAME_ACTION_RESET", {kSpecKey, 19, 0}, {kSpecKey, 199, 0}, {}},
    {"CAM_ACTION_CHANGE", {kSpecKey, 46, 0}, {kSpecKey, 210, 0}, {}},
    {"CAM_ACTION_LOOKBACK", {kSpecKey, 47, 0}, {kSpecKey, 82, 0}, {}},
    {"HUD_ACTION_MESSENGER", {kSpecKey, 50, 0}, {}, {}},
    {"HUD_ACTION_PAD_LEFT", {kSpecKey, 34, 0}, {}, {}},
    {"HUD_ACTION_RACE_NOW", {kSpecKey, 15, 0}, {}, {}},
    {"HUD_ACTION_SCREENSHOT", {}, {}, {}},
    {"HUD_ACTION_PAUSEREQUEST", {kSpecKey, 1, 0}, {}, {}},
    {"FE_ACTION_LEFT", {kSpecKey, 203, 0}, {}, {kSpecPov, 0, 3}},
    {"FE_ACTION_RIGHT", {kSpecKey, 205, 0}, {}, {kSpecPov, 0, 1}},
    {"FE_ACTION_UP", {kSpecKey, 200, 0}, {}, {kSpecPov, 0, 0}},
    {"FE_ACTION_DOWN", {kSpecKey, 208, 0}, {}, {kSpecPov, 0, 2}},
    {"FE_ACTION_RLEFT", {kSpecKey, 75, 0}, {}, {}},
    {"FE_ACTION_RRIGHT", {kSpecKey, 77, 0}, {}, {}},
    {"FE_ACTION_RUP", {kSpecKey, 72, 0}, {}, {}},
    {"FE_ACTION_RDOWN", {kSpecKey, 80, 0}, {}, {}},
    {"FE_ACTION_ACCEPT", {kSpecKey, 28, 0}, {}, {kSpecButton, 0, 1}},
    {"FE_ACTION_CANCEL", {kSpecKey, 14, 0}, {}, {kSpecButton, 0, 2}},
    {"FE_ACTION_START", {kSpecKey, 1, 0}, {}, {kSpecButton, 0, 9}},
    {"FE_ACTION_LTRIG", {kSpecKey, 12, 0}, {kSpecKey, 74, 0}, {kSpecButton, 0, 4}},
    {"FE_ACTION_RTRIG", {kSpecKey, 13, 0}, {kSpecKey, 78, 0}, {kSpecButton, 0, 5}},
    {"FE_ACTION_B0", {kSpecKey, 10, 0}, {kSpecKey, 73, 0}, {}},
    {"FE_ACTION_B1", {kSpecKey, 11, 0}, {kSpecKey, 82, 0}, {}},
    {"FE_ACTION_B2", {kSpecKey, 46, 0}, {}, {}},
    {"FE_ACTION_B3", {kSpecKey, 50, 0}, {}, {}},
    {"FE_ACTION_B4", {kSpecKey, 3, 0}, {}, {}},
    {"FE_ACTION_B5", {kSpecKey, 2, 0}, {}, {kSpecButton, 0, 0}},
    {"HUD_ACTION_SKIPNIS", {kSpecKey, 28, 0}, {kSpecKey, 156, 0}, {}},
    {"HUD_ACTION_NEXTSONG", {}, {}, {}},
    {"SC_W", {kSpecKey, 17, 0}, {}, {}},
    {"SC_A", {kSpecKey, 30, 0}, {}, {}},
    {"SC_S", {kSpecKey, 31, 0}, {}, {}},
    {"SC_D", {kSpecKey, 32, 0}, {}, {}},
    {"FE_ACTION_RTRIGGER", {kSpecKey, 59, 0}, {}, {}},
    {"FE_ACTION_LTRIGGER", {kSpecKey, 60, 0}, {}, {}},
    {"SC_BACKSLASH", {kSpecKey, 43, 0}, {}, {}},
    {"DEBUG_ACTION_TOGGLECAM", {kSpecKey, 24, 0}, {}, {}},
    {"DEBUG_ACTION_TOGGLECARCOLOR", {kSpecKey, 23, 0}, {}, {}},
    {"SC_BACK", {kSpecKey, 14, 0}, {}, {}},
    {"SC_K", {kSpecKey, 37, 0}, {}, {}},
    {"SC_NUMPAD1", {kSpecKey, 79, 0}, {}, {kSpecButton, 0, 6}},
    {"SC_NUMPAD2", {kSpecKey, 80, 0}, {}, {kSpecAxisHigh, 0, 1}},
    {"SC_NUMPAD3", {kSpecKey, 81, 0}, {}, {kSpecRotHigh, 0, 2}},
    {"SC_NUMPAD4", {kSpecKey, 75, 0}, {}, {kSpecAxisLow, 0, 0}},
    {"SC_NUMPAD5", {kSpecKey, 76, 0}, {}, {}},
    {"SC_NUMPAD6", {kSpecKey, 77, 0}, {}, {kSpecAxisHigh, 0, 0}},
    {"SC_NUMPAD7", {kSpecKey, 71, 0}, {}, {kSpecButton, 0, 4}},
    {"SC_NUMPAD8", {kSpecKey, 72, 0}, {}, {kSpecAxisLow, 0, 1}},
    {"SC_NUMPAD9", {kSpecKey, 73, 0}, {}, {kSpecRotLow, 0, 2}},
    {"SC_NUMPAD0", {kSpecKey, 82, 0}, {}, {kSpecAxisLow, 0, 2}},
    {"SC_DECIMAL", {kSpecKey, 83, 0}, {}, {kSpecAxisHigh, 0, 2}},
    {"SC_SUBTRACT", {kSpecKey, 74, 0}, {}, {}},
    {"SC_ADD", {kSpecKey, 78, 0}, {}, {}},
};

// The listed cells of each layout (rows 0-43; every other cell is empty).
const LayoutEntry kLayoutEntries[] = {
    {1, 0, {kSpecButton, 0, 0}, {}},
    {1, 1, {kSpecButton, 0, 2}, {}},
    {1, 2, {kSpecAxisLow, 0, 0}, {}},
    {1, 3, {kSpecAxisHigh, 0, 0}, {}},
    {1, 4, {kSpecButton, 0, 1}, {}},
    {1, 5, {kSpecButton, 0, 3}, {}},
    {1, 6, {kSpecButton, 0, 6}, {}},
    {1, 17, {kSpecButton, 0, 5}, {}},
    {1, 19, {kSpecButton, 0, 4}, {}},
    {1, 21, {kSpecPov, 0, 0}, {}},
    {1, 22, {kSpecPov, 0, 2}, {}},
    {1, 24, {kSpecButton, 0, 9}, {}},
    {1, 25, {kSpecPov, 0, 3}, {kSpecAxisLow, 0, 0}},
    {1, 26, {kSpecPov, 0, 1}, {kSpecAxisHigh, 0, 0}},
    {1, 27, {kSpecPov, 0, 0}, {kSpecAxisLow, 0, 1}},
    {1, 28, {kSpecPov, 0, 2}, {kSpecAxisHigh, 0, 1}},
    {1, 33, {kSpecButton, 0, 1}, {}},
    {1, 34, {kSpecButton, 0, 2}, {}},
    {1, 35, {kSpecButton, 0, 9}, {}},
    {1, 36, {kSpecButton, 0, 4}, {}},
    {1, 37, {kSpecButton, 0, 5}, {}},
    {1, 42, {kSpecButton, 0, 0}, {}},
    {2, 0, {kSpecButton, 0, 0}, {}},
    {2, 1, {kSpecButton, 0, 2}, {}},
    {2, 2, {kSpecAxisLow, 0, 0}, {}},
    {2, 3, {kSpecAxisHigh, 0, 0}, {}},
    {2, 4, {kSpecButton, 0, 1}, {}},
    {2, 5, {kSpecButton, 0, 3}, {}},
    {2, 6, {kSpecButton, 0, 6}, {}},
    {2, 7, {kSpecAxisHigh, 0, 1}, {}},
    {2, 8, {kSpecAxisLow, 0, 1}, {}},
    {2, 17, {kSpecButton, 0, 5}, {}},
    {2, 24, {kSpecButton, 0, 9}, {}},
    {2, 25, {kSpecAxisLow, 0, 0}, {}},
    {2, 26, {kSpecAxisHigh, 0, 0}, {}},
    {2, 27, {kSpecAxisLow, 0, 1}, {}},
    {2, 28, {kSpecAxisHigh, 0, 1}, {}},
    {2, 33, {kSpecButton, 0, 1}, {}},
    {2, 34, {kSpecButton, 0, 2}, {}},
    {2, 35, {kSpecButton, 0, 9}, {}},
    {2, 36, {kSpecButton, 0, 4}, {}},
    {2, 37, {kSpecButton, 0, 5}, {}},
    {2, 42, {kSpecButton, 0, 0}, {}},
    {3, 0, {kSpecAxisLow, 0, 1}, {}},
    {3, 1, {kSpecRotLow, 0, 2}, {}},
    {3, 2, {kSpecAxisLow, 0, 0}, {}},
    {3, 3, {kSpecAxisHigh, 0, 0}, {}},
    {3, 4, {kSpecButton, 0, 4}, {}},
    {3, 5, {kSpecButton, 0, 6}, {}},
    {3, 6, {kSpecButton, 0, 7}, {}},
    {3, 7, {kSpecButton, 0, 9}, {}},
    {3, 8, {kSpecButton, 0, 8}, {}},
    {3, 9, {kSpecButton, 0, 8}, {}},
    {3, 10, {kSpecButton, 0, 9}, {}},
    {3, 11, {kSpecButton, 0, 10}, {}},
    {3, 12, {kSpecButton, 0, 11}, {}},
    {3, 13, {kSpecButton, 0, 12}, {}},
    {3, 14, {kSpecButton, 0, 13}, {}},
    {3, 15, {kSpecButton, 0, 14}, {}},
    {3, 17, {kSpecButton, 0, 1}, {}},
    {3, 18, {kSpecButton, 0, 15}, {}},
    {3, 19, {kSpecButton, 0, 5}, {}},
    {3, 21, {kSpecPov, 0, 0}, {}},
    {3, 22, {kSpecPov, 0, 2}, {}},
    {3, 24, {kSpecButton, 0, 2}, {}},
    {3, 25, {kSpecPov, 0, 3}, {}},
    {3, 26, {kSpecPov, 0, 1}, {}},
    {3, 27, {kSpecPov, 0, 0}, {}},
    {3, 28, {kSpecPov, 0, 2}, {}},
    {3, 33, {kSpecButton, 0, 17}, {}},
    {3, 34, {kSpecButton, 0, 18}, {}},
    {3, 35, {kSpecButton, 0, 2}, {}},
    {3, 36, {kSpecButton, 0, 5}, {}},
    {3, 37, {kSpecButton, 0, 4}, {}},
    {3, 38, {kSpecButton, 0, 6}, {}},
    {3, 39, {kSpecButton, 0, 7}, {}},
    {3, 41, {kSpecButton, 0, 16}, {}},
    {3, 42, {kSpecButton, 0, 18}, {}},
    {4, 0, {kSpecAxisLow, 0, 1}, {kSpecButton, 0, 0}},
    {4, 1, {kSpecRotLow, 0, 2}, {kSpecButton, 0, 2}},
    {4, 2, {kSpecAxisLow, 0, 0}, {}},
    {4, 3, {kSpecAxisHigh, 0, 0}, {}},
    {4, 4, {kSpecButton, 0, 1}, {}},
    {4, 5, {kSpecButton, 0, 3}, {}},
    {4, 6, {kSpecButton, 0, 7}, {}},
    {4, 7, {kSpecButton, 0, 5}, {kSpecButton, 0, 11}},
    {4, 8, {kSpecButton, 0, 4}, {kSpecButton, 0, 10}},
    {4, 17, {kSpecButton, 0, 8}, {}},
    {4, 19, {kSpecButton, 0, 6}, {}},
    {4, 21, {kSpecPov, 0, 0}, {}},
    {4, 22, {kSpecPov, 0, 2}, {}},
    {4, 24, {kSpecButton, 0, 9}, {}},
    {4, 25, {kSpecPov, 0, 3}, {}},
    {4, 26, {kSpecPov, 0, 1}, {}},
    {4, 27, {kSpecPov, 0, 0}, {}},
    {4, 28, {kSpecPov, 0, 2}, {}},
    {4, 33, {kSpecButton, 0, 0}, {}},
    {4, 34, {kSpecButton, 0, 2}, {}},
    {4, 35, {kSpecButton, 0, 9}, {}},
    {4, 36, {kSpecButton, 0, 5}, {}},
    {4, 37, {kSpecButton, 0, 4}, {}},
    {4, 42, {kSpecButton, 0, 0}, {}},
    {5, 0, {kSpecButton, 0, 7}, {}},
    {5, 1, {kSpecButton, 0, 6}, {}},
    {5, 2, {kSpecAxisLow, 0, 0}, {}},
    {5, 3, {kSpecAxisHigh, 0, 0}, {}},
    {5, 4, {kSpecButton, 0, 1}, {}},
    {5, 5, {kSpecButton, 0, 0}, {}},
    {5, 6, {kSpecButton, 0, 2}, {}},
    {5, 7, {kSpecRotHigh, 0, 2}, {}},
    {5, 8, {kSpecRotLow, 0, 2}, {}},
    {5, 17, {kSpecButton, 0, 8}, {}},
    {5, 18, {kSpecButton, 0, 5}, {}},
    {5, 19, {kSpecButton, 0, 4}, {}},
    {5, 21, {kSpecPov, 0, 0}, {}},
    {5, 22, {kSpecPov, 0, 2}, {}},
    {5, 24, {kSpecButton, 0, 9}, {}},
    {5, 25, {kSpecPov, 0, 3}, {kSpecAxisLow, 0, 0}},
    {5, 26, {kSpecPov, 0, 1}, {kSpecAxisHigh, 0, 0}},
    {5, 27, {kSpecPov, 0, 0}, {kSpecAxisLow, 0, 1}},
    {5, 28, {kSpecPov, 0, 2}, {kSpecAxisHigh, 0, 1}},
    {5, 33, {kSpecButton, 0, 1}, {}},
    {5, 34, {kSpecButton, 0, 2}, {}},
    {5, 35, {kSpecButton, 0, 9}, {}},
    {5, 36, {kSpecButton, 0, 4}, {}},
    {5, 37, {kSpecButton, 0, 5}, {}},
    {5, 42, {kSpecButton, 0, 0}, {}},
    {6, 0, {kSpecButton, 0, 7}, {}},
    {6, 1, {kSpecButton, 0, 6}, {}},
    {6, 2, {kSpecAxisLow, 0, 0}, {}},
    {6, 3, {kSpecAxisHigh, 0, 0}, {}},
    {6, 4, {kSpecButton, 0, 0}, {}},
    {6, 5, {kSpecButton, 0, 3}, {}},
    {6, 6, {kSpecButton, 0, 1}, {}},
    {6, 7, {kSpecRotHigh, 0, 2}, {}},
    {6, 8, {kSpecRotLow, 0, 2}, {}},
    {6, 17, {kSpecButton, 0, 4}, {}},
    {6, 18, {kSpecButton, 0, 2}, {}},
    {6, 19, {kSpecButton, 0, 5}, {}},
    {6, 21, {kSpecPov, 0, 0}, {}},
    {6, 22, {kSpecPov, 0, 2}, {}},
    {6, 24, {kSpecButton, 0, 8}, {}},
    {6, 25, {kSpecPov, 0, 3}, {kSpecAxisLow, 0, 0}},
    {6, 26, {kSpecPov, 0, 1}, {kSpecAxisHigh, 0, 0}},
    {6, 27, {kSpecPov, 0, 0}, {kSpecAxisLow, 0, 1}},
    {6, 28, {kSpecPov, 0, 2}, {kSpecAxisHigh, 0, 1}},
    {6, 33, {kSpecButton, 0, 1}, {}},
    {6, 34, {kSpecButton, 0, 2}, {}},
    {6, 35, {kSpecButton, 0, 8}, {}},
    {6, 36, {kSpecButton, 0, 4}, {}},
    {6, 37, {kSpecButton, 0, 5}, {}},
    {6, 42, {kSpecButton, 0, 0}, {}},
    {7, 0, {kSpecAxisLow, 0, 2}, {}},
    {7, 1, {kSpecAxisHigh, 0, 2}, {}},
    {7, 2, {kSpecAxisLow, 0, 0}, {}},
    {7, 3, {kSpecAxisHigh, 0, 0}, {}},
    {7, 4, {kSpecButton, 0, 0}, {}},
    {7, 5, {kSpecButton, 0, 2}, {}},
    {7, 6, {kSpecButton, 0, 1}, {}},
    {7, 7, {kSpecRotHigh, 0, 1}, {}},
    {7, 8, {kSpecRotLow, 0, 1}, {}},
    {7, 17, {kSpecButton, 0, 6}, {}},
    {7, 18, {kSpecButton, 0, 5}, {}},
    {7, 19, {kSpecButton, 0, 4}, {}},
    {7, 20, {kSpecButton, 0, 9}, {}},
    {7, 21, {kSpecPov, 0, 0}, {}},
    {7, 22, {kSpecPov, 0, 2}, {}},
    {7, 24, {kSpecButton, 0, 7}, {}},
    {7, 25, {kSpecPov, 0, 3}, {kSpecAxisLow, 0, 0}},
    {7, 26, {kSpecPov, 0, 1}, {kSpecAxisHigh, 0, 0}},
    {7, 27, {kSpecPov, 0, 0}, {kSpecAxisLow, 0, 1}},
    {7, 28, {kSpecPov, 0, 2}, {kSpecAxisHigh, 0, 1}},
    {7, 33, {kSpecButton, 0, 0}, {}},
    {7, 34, {kSpecButton, 0, 1}, {}},
    {7, 35, {kSpecButton, 0, 7}, {}},
    {7, 36, {kSpecAxisHigh, 0, 2}, {}},
    {7, 37, {kSpecAxisLow, 0, 2}, {}},
    {7, 38, {kSpecButton, 0, 4}, {}},
    {7, 39, {kSpecButton, 0, 5}, {}},
    {7, 40, {kSpecButton, 0, 9}, {}},
    {7, 41, {kSpecButton, 0, 2}, {}},
    {7, 42, {kSpecButton, 0, 3}, {}},
    {8, 0, {kSpecButton, 0, 7}, {}},
    {8, 1, {kSpecButton, 0, 6}, {}},
    {8, 2, {kSpecAxisLow, 0, 0}, {}},
    {8, 3, {kSpecAxisHigh, 0, 0}, {}},
    {8, 4, {kSpecButton, 0, 1}, {}},
    {8, 5, {kSpecButton, 0, 0}, {}},
    {8, 6, {kSpecButton, 0, 2}, {}},
    {8, 7, {kSpecRotHigh, 0, 2}, {}},
    {8, 8, {kSpecRotLow, 0, 2}, {}},
    {8, 17, {kSpecButton, 0, 8}, {}},
    {8, 18, {kSpecButton, 0, 5}, {}},
    {8, 19, {kSpecButton, 0, 4}, {}},
    {8, 20, {kSpecButton, 0, 11}, {}},
    {8, 21, {kSpecPov, 0, 0}, {}},
    {8, 22, {kSpecPov, 0, 2}, {}},
    {8, 24, {kSpecButton, 0, 9}, {}},
    {8, 25, {kSpecPov, 0, 3}, {kSpecAxisLow, 0, 0}},
    {8, 26, {kSpecPov, 0, 1}, {kSpecAxisHigh, 0, 0}},
    {8, 27, {kSpecPov, 0, 0}, {kSpecAxisLow, 0, 1}},
    {8, 28, {kSpecPov, 0, 2}, {kSpecAxisHigh, 0, 1}},
    {8, 33, {kSpecButton, 0, 1}, {}},
    {8, 34, {kSpecButton, 0, 2}, {}},
    {8, 35, {kSpecButton, 0, 9}, {}},
    {8, 36, {kSpecButton, 0, 4}, {}},
    {8, 37, {kSpecButton, 0, 5}, {}},
    {8, 38, {kSpecButton, 0, 6}, {}},
    {8, 39, {kSpecButton, 0, 7}, {}},
    {8, 41, {kSpecButton, 0, 0}, {}},
    {8, 42, {kSpecButton, 0, 2}, {}},
    {9, 0, {kSpecAxisLow, 0, 1}, {}},
    {9, 1, {kSpecRotLow, 0, 2}, {}},
    {9, 2, {kSpecAxisLow, 0, 0}, {}},
    {9, 3, {kSpecAxisHigh, 0, 0}, {}},
    {9, 4, {kSpecButton, 0, 0}, {}},
    {9, 5, {kSpecButton, 0, 1}, {}},
    {9, 6, {kSpecButton, 0, 2}, {}},
    {9, 7, {kSpecButton, 0, 5}, {kSpecButton, 0, 13}},
    {9, 8, {kSpecButton, 0, 4}, {kSpecButton, 0, 12}},
    {9, 17, {kSpecButton, 0, 8}, {}},
    {9, 18, {kSpecButton, 0, 6}, {}},
    {9, 19, {kSpecButton, 0, 7}, {}},
    {9, 21, {kSpecPov, 0, 0}, {}},
    {9, 22, {kSpecPov, 0, 2}, {}},
    {9, 24, {kSpecButton, 0, 9}, {}},
    {9, 25, {kSpecPov, 0, 3}, {}},
    {9, 26, {kSpecPov, 0, 1}, {}},
    {9, 27, {kSpecPov, 0, 0}, {}},
    {9, 28, {kSpecPov, 0, 2}, {}},
    {9, 33, {kSpecButton, 0, 0}, {}},
    {9, 34, {kSpecButton, 0, 2}, {}},
    {9, 35, {kSpecButton, 0, 9}, {}},
    {9, 36, {kSpecButton, 0, 5}, {}},
    {9, 37, {kSpecButton, 0, 4}, {}},
    {9, 42, {kSpecButton, 0, 0}, {}},
    {10, 0, {kSpecButton, 0, 0}, {}},
    {10, 1, {kSpecButton, 0, 2}, {}},
    {10, 2, {kSpecAxisLow, 0, 0}, {}},
    {10, 3, {kSpecAxisHigh, 0, 0}, {}},
    {10, 4, {kSpecButton, 0, 4}, {}},
    {10, 5, {kSpecButton, 0, 1}, {}},
    {10, 6, {kSpecButton, 0, 5}, {}},
    {10, 24, {kSpecButton, 0, 9}, {}},
    {10, 25, {}, {kSpecAxisLow, 0, 0}},
    {10, 26, {}, {kSpecAxisHigh, 0, 0}},
    {10, 27, {}, {kSpecAxisLow, 0, 1}},
    {10, 28, {}, {kSpecAxisHigh, 0, 1}},
    {10, 33, {kSpecButton, 0, 1}, {}},
    {10, 34, {kSpecButton, 0, 2}, {}},
    {10, 35, {kSpecButton, 0, 9}, {}},
    {10, 36, {kSpecButton, 0, 4}, {}},
    {10, 37, {kSpecButton, 0, 5}, {}},
    {10, 42, {kSpecButton, 0, 0}, {}},
    {11, 0, {kSpecButton, 0, 7}, {}},
    {11, 1, {kSpecButton, 0, 6}, {}},
    {11, 2, {kSpecAxisLow, 0, 0}, {}},
    {11, 3, {kSpecAxisHigh, 0, 0}, {}},
    {11, 4, {kSpecButton, 0, 1}, {}},
    {11, 5, {kSpecButton, 0, 0}, {}},
    {11, 6, {kSpecButton, 0, 2}, {}},
    {11, 7, {kSpecRotHigh, 0, 1}, {}},
    {11, 8, {kSpecRotLow, 0, 1}, {}},
    {11, 17, {kSpecButton, 0, 8}, {}},
    {11, 18, {kSpecButton, 0, 5}, {}},
    {11, 19, {kSpecButton, 0, 4}, {}},
    {11, 21, {kSpecPov, 0, 0}, {}},
    {11, 22, {kSpecPov, 0, 2}, {}},
    {11, 24, {kSpecButton, 0, 9}, {}},
    {11, 25, {kSpecPov, 0, 3}, {kSpecAxisLow, 0, 0}},
    {11, 26, {kSpecPov, 0, 1}, {kSpecAxisHigh, 0, 0}},
    {11, 27, {kSpecPov, 0, 0}, {kSpecAxisLow, 0, 1}},
    {11, 28, {kSpecPov, 0, 2}, {kSpecAxisHigh, 0, 1}},
    {11, 33, {kSpecButton, 0, 1}, {}},
    {11, 34, {kSpecButton, 0, 2}, {}},
    {11, 35, {kSpecButton, 0, 9}, {}},
    {11, 36, {kSpecButton, 0, 4}, {}},
    {11, 37, {kSpecButton, 0, 5}, {}},
    {11, 42, {kSpecButton, 0, 0}, {}},
    {12, 0, {kSpecRotLow, 0, 2}, {}},
    {12, 1, {kSpecAxisLow, 0, 1}, {}},
    {12, 2, {kSpecAxisLow, 0, 0}, {}},
    {12, 3, {kSpecAxisHigh, 0, 0}, {}},
    {12, 4, {kSpecButton, 0, 5}, {}},
    {12, 5, {kSpecButton, 0, 3}, {}},
    {12, 6, {kSpecButton, 0, 4}, {}},
    {12, 7, {kSpecButton, 0, 0}, {kSpecButton, 0, 8}},
    {12, 8, {kSpecButton, 0, 1}, {kSpecButton, 0, 9}},
    {12, 17, {kSpecButton, 0, 6}, {}},
    {12, 21, {kSpecPov, 0, 0}, {}},
    {12, 22, {kSpecPov, 0, 2}, {}},
    {12, 24, {kSpecButton, 0, 7}, {}},
    {12, 25, {kSpecPov, 0, 3}, {}},
    {12, 26, {kSpecPov, 0, 1}, {}},
    {12, 27, {kSpecPov, 0, 0}, {}},
    {12, 28, {kSpecPov, 0, 2}, {}},
    {12, 33, {kSpecButton, 0, 5}, {}},
    {12, 34, {kSpecButton, 0, 4}, {}},
    {12, 35, {kSpecButton, 0, 7}, {}},
    {12, 36, {kSpecButton, 0, 0}, {}},
    {12, 37, {kSpecButton, 0, 1}, {}},
    {13, 0, {kSpecButton, 0, 1}, {}},
    {13, 1, {kSpecButton, 0, 0}, {}},
    {13, 2, {kSpecAxisLow, 0, 0}, {}},
    {13, 3, {kSpecAxisHigh, 0, 0}, {}},
    {13, 4, {kSpecButton, 0, 7}, {}},
    {13, 5, {kSpecButton, 0, 2}, {}},
    {13, 6, {kSpecButton, 0, 10}, {}},
    {13, 7, {kSpecButton, 0, 9}, {}},
    {13, 8, {kSpecButton, 0, 6}, {}},
    {13, 17, {kSpecButton, 0, 3}, {}},
    {13, 19, {kSpecButton, 0, 4}, {}},
    {13, 21, {kSpecPov, 0, 0}, {}},
    {13, 22, {kSpecPov, 0, 2}, {}},
    {13, 24, {kSpecButton, 0, 8}, {}},
    {13, 25, {kSpecPov, 0, 3}, {kSpecAxisLow, 0, 0}},
    {13, 26, {kSpecPov, 0, 1}, {kSpecAxisHigh, 0, 0}},
    {13, 27, {kSpecPov, 0, 0}, {kSpecAxisLow, 0, 1}},
    {13, 28, {kSpecPov, 0, 2}, {kSpecAxisHigh, 0, 1}},
    {13, 33, {kSpecButton, 0, 1}, {}},
    {13, 34, {kSpecButton, 0, 2}, {}},
    {13, 35, {kSpecButton, 0, 8}, {}},
    {13, 36, {kSpecButton, 0, 4}, {}},
    {13, 37, {kSpecButton, 0, 5}, {}},
    {13, 42, {kSpecButton, 0, 0}, {}},
    {14, 0, {kSpecAxisLow, 0, 1}, {}},
    {14, 1, {kSpecAxisLow, 0, 2}, {}},
    {14, 2, {kSpecAxisLow, 0, 0}, {}},
    {14, 3, {kSpecAxisHigh, 0, 0}, {}},
    {14, 4, {kSpecButton, 0, 3}, {}},
    {14, 5, {kSpecButton, 0, 2}, {}},
    {14, 6, {kSpecButton, 0, 5}, {}},
    {14, 7, {kSpecButton, 0, 0}, {}},
    {14, 8, {kSpecButton, 0, 1}, {}},
    {14, 17, {kSpecButton, 0, 6}, {}},
    {14, 18, {kSpecButton, 0, 8}, {}},
    {14, 19, {kSpecButton, 0, 4}, {}},
    {14, 21, {kSpecPov, 0, 0}, {}},
    {14, 22, {kSpecPov, 0, 2}, {}},
    {14, 24, {kSpecButton, 0, 9}, {}},
    {14, 25, {kSpecAxisLow, 0, 0}, {}},
    {14, 26, {kSpecAxisHigh, 0, 0}, {}},
    {14, 27, {kSpecAxisLow, 0, 1}, {}},
    {14, 28, {kSpecAxisLow, 0, 2}, {}},
    {14, 33, {kSpecButton, 0, 1}, {}},
    {14, 34, {kSpecButton, 0, 2}, {}},
    {14, 35, {kSpecButton, 0, 9}, {}},
    {14, 36, {kSpecButton, 0, 4}, {}},
    {14, 37, {kSpecButton, 0, 5}, {}},
    {14, 42, {kSpecButton, 0, 0}, {}},
    {15, 0, {kSpecButton, 0, 7}, {}},
    {15, 1, {kSpecButton, 0, 5}, {}},
    {15, 2, {kSpecAxisLow, 0, 0}, {}},
    {15, 3, {kSpecAxisHigh, 0, 0}, {}},
    {15, 4, {kSpecButton, 0, 0}, {}},
    {15, 5, {kSpecButton, 0, 1}, {}},
    {15, 6, {kSpecButton, 0, 2}, {}},
    {15, 7, {kSpecRotHigh, 0, 2}, {}},
    {15, 8, {kSpecRotLow, 0, 2}, {}},
    {15, 17, {kSpecButton, 0, 8}, {}},
    {15, 18, {kSpecButton, 0, 6}, {}},
    {15, 19, {kSpecButton, 0, 4}, {}},
    {15, 21, {kSpecPov, 0, 0}, {}},
    {15, 22, {kSpecPov, 0, 2}, {}},
    {15, 24, {kSpecButton, 0, 7}, {}},
    {15, 25, {kSpecPov, 0, 3}, {kSpecAxisLow, 0, 0}},
    {15, 26, {kSpecPov, 0, 1}, {kSpecAxisHigh, 0, 0}},
    {15, 27, {kSpecPov, 0, 0}, {kSpecAxisLow, 0, 1}},
    {15, 28, {kSpecPov, 0, 2}, {kSpecAxisHigh, 0, 1}},
    {15, 33, {kSpecButton, 0, 0}, {}},
    {15, 34, {kSpecButton, 0, 2}, {}},
    {15, 35, {kSpecButton, 0, 7}, {}},
    {15, 36, {kSpecButton, 0, 4}, {}},
    {15, 37, {kSpecButton, 0, 6}, {}},
    {15, 42, {kSpecButton, 0, 0}, {}},
    {16, 0, {kSpecRotLow, 0, 2}, {}},
    {16, 1, {kSpecRotHigh, 0, 2}, {}},
    {16, 2, {kSpecAxisLow, 0, 0}, {}},
    {16, 3, {kSpecAxisHigh, 0, 0}, {}},
    {16, 4, {kSpecButton, 0, 1}, {}},
    {16, 5, {kSpecButton, 0, 0}, {}},
    {16, 6, {kSpecButton, 0, 2}, {}},
    {16, 7, {kSpecButton, 0, 6}, {}},
    {16, 8, {kSpecButton, 0, 7}, {}},
    {16, 17, {kSpecButton, 0, 8}, {}},
    {16, 18, {kSpecButton, 0, 5}, {}},
    {16, 19, {kSpecButton, 0, 4}, {}},
    {16, 20, {kSpecButton, 0, 11}, {}},
    {16, 21, {kSpecPov, 0, 0}, {}},
    {16, 22, {kSpecPov, 0, 2}, {}},
    {16, 24, {kSpecButton, 0, 9}, {}},
    {16, 25, {kSpecPov, 0, 3}, {kSpecAxisLow, 0, 0}},
    {16, 26, {kSpecPov, 0, 1}, {kSpecAxisHigh, 0, 0}},
    {16, 27, {kSpecPov, 0, 0}, {kSpecAxisLow, 0, 1}},
    {16, 28, {kSpecPov, 0, 2}, {kSpecAxisHigh, 0, 1}},
    {16, 33, {kSpecButton, 0, 1}, {}},
    {16, 34, {kSpecButton, 0, 2}, {}},
    {16, 35, {kSpecButton, 0, 9}, {}},
    {16, 36, {kSpecButton, 0, 4}, {}},
    {16, 37, {kSpecButton, 0, 5}, {}},
    {16, 42, {kSpecButton, 0, 0}, {}},
    {17, 0, {kSpecAxisLow, 0, 1}, {}},
    {17, 1, {kSpecRotLow, 0, 2}, {}},
    {17, 2, {kSpecAxisLow, 0, 0}, {}},
    {17, 3, {kSpecAxisHigh, 0, 0}, {}},
    {17, 4, {kSpecButton, 0, 2}, {}},
    {17, 5, {kSpecButton, 0, 3}, {}},
    {17, 6, {kSpecButton, 0, 1}, {}},
    {17, 7, {kSpecButton, 0, 9}, {}},
    {17, 8, {kSpecButton, 0, 8}, {}},
    {17, 17, {kSpecButton, 0, 6}, {}},
    {17, 19, {kSpecButton, 0, 4}, {}},
    {17, 24, {kSpecButton, 0, 7}, {}},
    {17, 25, {kSpecAxisLow, 0, 0}, {}},
    {17, 26, {kSpecAxisHigh, 0, 0}, {}},
    {17, 27, {kSpecAxisLow, 0, 1}, {}},
    {17, 28, {kSpecRotLow, 0, 2}, {}},
    {17, 33, {kSpecButton, 0, 3}, {}},
    {17, 34, {kSpecButton, 0, 2}, {}},
    {17, 35, {kSpecButton, 0, 7}, {}},
    {17, 36, {kSpecButton, 0, 0}, {}},
    {17, 37, {kSpecButton, 0, 1}, {}},
    {17, 42, {kSpecButton, 0, 0}, {}},
    {18, 0, {kSpecButton, 0, 1}, {}},
    {18, 1, {kSpecButton, 0, 0}, {}},
    {18, 2, {kSpecPov, 0, 3}, {}},
    {18, 3, {kSpecPov, 0, 1}, {}},
    {18, 4, {kSpecButton, 0, 6}, {}},
    {18, 5, {kSpecButton, 0, 4}, {}},
    {18, 6, {kSpecButton, 0, 7}, {}},
    {18, 7, {kSpecButton, 0, 2}, {}},
    {18, 8, {kSpecButton, 0, 5}, {}},
    {18, 17, {kSpecButton, 0, 3}, {}},
    {18, 24, {kSpecButton, 0, 8}, {}},
    {18, 25, {kSpecPov, 0, 3}, {kSpecAxisLow, 0, 0}},
    {18, 26, {kSpecPov, 0, 1}, {kSpecAxisHigh, 0, 0}},
    {18, 27, {kSpecPov, 0, 0}, {kSpecAxisLow, 0, 1}},
    {18, 28, {kSpecPov, 0, 2}, {kSpecAxisHigh, 0, 1}},
    {18, 33, {kSpecButton, 0, 1}, {}},
    {18, 34, {kSpecButton, 0, 2}, {}},
    {18, 35, {kSpecButton, 0, 8}, {}},
    {18, 36, {kSpecButton, 0, 4}, {}},
    {18, 37, {kSpecButton, 0, 5}, {}},
    {18, 42, {kSpecButton, 0, 0}, {}},
    {19, 0, {kSpecAxisLow, 0, 1}, {}},
    {19, 1, {kSpecRotLow, 0, 2}, {}},
    {19, 2, {kSpecAxisLow, 0, 0}, {}},
    {19, 3, {kSpecAxisHigh, 0, 0}, {}},
    {19, 4, {kSpecButton, 0, 0}, {}},
    {19, 5, {kSpecButton, 0, 3}, {}},
    {19, 6, {kSpecButton, 0, 1}, {}},
    {19, 17, {kSpecButton, 0, 4}, {}},
    {19, 19, {kSpecButton, 0, 2}, {}},
    {19, 24, {kSpecButton, 0, 4}, {}},
    {19, 25, {kSpecAxisLow, 0, 0}, {}},
    {19, 26, {kSpecAxisHigh, 0, 0}, {}},
    {19, 27, {kSpecAxisLow, 0, 1}, {}},
    {19, 28, {kSpecRotLow, 0, 2}, {}},
    {19, 33, {kSpecButton, 0, 3}, {}},
    {19, 34, {kSpecButton, 0, 2}, {}},
    {19, 35, {kSpecButton, 0, 4}, {}},
    {19, 36, {kSpecButton, 0, 0}, {}},
    {19, 37, {kSpecButton, 0, 1}, {}},
    {19, 42, {kSpecButton, 0, 0}, {}},
    {20, 0, {kSpecButton, 0, 7}, {}},
    {20, 1, {kSpecButton, 0, 5}, {}},
    {20, 2, {kSpecAxisLow, 0, 0}, {}},
    {20, 3, {kSpecAxisHigh, 0, 0}, {}},
    {20, 4, {kSpecButton, 0, 0}, {}},
    {20, 5, {kSpecButton, 0, 1}, {}},
    {20, 6, {kSpecButton, 0, 2}, {}},
    {20, 7, {kSpecRotHigh, 0, 2}, {}},
    {20, 8, {kSpecRotLow, 0, 2}, {}},
    {20, 17, {kSpecButton, 0, 8}, {}},
    {20, 18, {kSpecButton, 0, 6}, {}},
    {20, 19, {kSpecButton, 0, 4}, {}},
    {20, 21, {kSpecPov, 0, 0}, {}},
    {20, 22, {kSpecPov, 0, 2}, {}},
    {20, 24, {kSpecButton, 0, 9}, {}},
    {20, 25, {kSpecPov, 0, 3}, {kSpecAxisLow, 0, 0}},
    {20, 26, {kSpecPov, 0, 1}, {kSpecAxisHigh, 0, 0}},
    {20, 27, {kSpecPov, 0, 0}, {kSpecAxisLow, 0, 1}},
    {20, 28, {kSpecPov, 0, 2}, {kSpecAxisHigh, 0, 1}},
    {20, 33, {kSpecButton, 0, 0}, {}},
    {20, 34, {kSpecButton, 0, 2}, {}},
    {20, 35, {kSpecButton, 0, 9}, {}},
    {20, 36, {kSpecButton, 0, 4}, {}},
    {20, 37, {kSpecButton, 0, 6}, {}},
    {20, 42, {kSpecButton, 0, 0}, {}},
    {21, 0, {kSpecAxisLow, 0, 2}, {}},
    {21, 1, {kSpecAxisHigh, 0, 2}, {}},
    {21, 2, {kSpecAxisLow, 0, 0}, {}},
    {21, 3, {kSpecAxisHigh, 0, 0}, {}},
    {21, 4, {kSpecButton, 0, 0}, {}},
    {21, 5, {kSpecButton, 0, 2}, {}},
    {21, 6, {kSpecButton, 0, 1}, {}},
    {21, 7, {kSpecRotHigh, 0, 1}, {}},
    {21, 8, {kSpecRotLow, 0, 1}, {}},
    {21, 17, {kSpecButton, 0, 6}, {}},
    {21, 18, {kSpecButton, 0, 5}, {}},
    {21, 19, {kSpecButton, 0, 4}, {}},
    {21, 20, {kSpecButton, 0, 9}, {}},
    {21, 21, {kSpecPov, 0, 0}, {}},
    {21, 22, {kSpecPov, 0, 2}, {}},
    {21, 24, {kSpecButton, 0, 7}, {}},
    {21, 25, {kSpecPov, 0, 3}, {kSpecAxisLow, 0, 0}},
    {21, 26, {kSpecPov, 0, 1}, {kSpecAxisHigh, 0, 0}},
    {21, 27, {kSpecPov, 0, 0}, {kSpecAxisLow, 0, 1}},
    {21, 28, {kSpecPov, 0, 2}, {kSpecAxisHigh, 0, 1}},
    {21, 33, {kSpecButton, 0, 0}, {}},
    {21, 34, {kSpecButton, 0, 1}, {}},
    {21, 35, {kSpecButton, 0, 7}, {}},
    {21, 36, {kSpecButton, 0, 4}, {}},
    {21, 37, {kSpecButton, 0, 5}, {}},
    {21, 42, {kSpecButton, 0, 0}, {}},
};

// Maps the codes made by ControllerModelCode to layouts 3 to 21. Layouts 1 and 2 are absent
// because they are the general ones that DefaultLayoutOf falls back on. The search is linear, so
// the ascending order is not required, but the first entry for a code would win.
const ModelLayout kModelLayouts[] = {
    {0x09BC2740u, 15},
    {0x12345678u, 3},
    {0x17300A97u, 4},
    {0x195BD1DEu, 5},
    {0x2829B425u, 6},
    {0x2A5E19E0u, 7},
    {0x2C1753FFu, 5},
    {0x2E19C5A5u, 8},
    {0x3F5996E0u, 7},
    {0x4128808Bu, 9},
    {0x48C6C364u, 10},
    {0x4992B52Fu, 3},
    {0x523DAB90u, 11},
    {0x5A766BC3u, 5},
    {0x5CCAEFE7u, 11},
    {0x5FB6CCBAu, 4},
    {0x6006C8BCu, 8},
    {0x78A45BBEu, 12},
    {0x79046F57u, 13},
    {0x8106559Du, 14},
    {0x89E99E26u, 8},
    {0xA5B83417u, 15},
    {0xA65A6AAAu, 16},
    {0xADDE9F04u, 17},
    {0xB7C24363u, 18},
    {0xB84BC4E5u, 19},
    {0xC7763445u, 20},
    {0xCFCA3BC5u, 21},
    {0xE3EA7286u, 20},
    {0xEC5FACE3u, 7},
    {0xECBF11C0u, 16},
    {0xF02A5131u, 20},
};

// A subset of the models above. A model can have its own layout without being listed here:
// 0x09BC2740 gets layout 15, yet IsKnownControllerModel returns false for it.
const uint32_t kKnownModels[] = {
    0x12345678u, 0x17300A97u, 0x2829B425u, 0x2E19C5A5u, 0x4128808Bu, 0x48C6C364u, 0x4992B52Fu, 0x5FB6CCBAu,
    0x6006C8BCu, 0x78A45BBEu, 0x79046F57u, 0x8106559Du, 0x89E99E26u, 0xADDE9F04u, 0xB7C24363u, 0xB84BC4E5u,
};

// Rows 0 to 29, which end with FE_ACTION_RLEFT. Later rows are not touched by a keyboard reset.
constexpr int kKeyboardResetRows = 30;
// Layout 1 binds POV directions in rows 21, 22 and 25 to 28. Layout 2 uses only axes and buttons,
// so it also works on a controller that has no POV.
constexpr int kGeneralLayoutWithPov = 1;
constexpr int kGeneralLayoutWithoutPov = 2;
// This is 1/128, so a button byte of 128 becomes exactly 1.0.
constexpr float kButtonScale = 0.0078125f; // a pressed button reads 128
// The middle of a 0 to 65535 axis. Being a half, it lies between two whole values, so both halves
// of the axis have the same length.
constexpr float kAxisCentre = 32767.5f;

// Cell returns this by reference for a bad position, so it has to outlive every call.
const TInputSpec kEmpty{};

// The three POV values that count as each direction (up, right, down, left).
const int32_t kPovDirections[4][3] = {
    {0, 4500, 31500},
    {4500, 9000, 13500},
    {13500, 18000, 22500},
    {22500, 27000, 31500},
};

// Turns one half of an axis into 0 to 1 and gives 0 for the other half. For the low half, 0 gives
// 1.0, 16384 gives about 0.5 and anything above the centre gives 0; for the high half, 65535 gives
// 1.0.
float HalfAxis(int32_t v, bool high)
{
    const float s = high ? -1.0f : 1.0f;
    return std::max(0.0f, (kAxisCentre - float(v)) * s) / kAxisCentre;
}

} // namespace

// The count is clamped first, because it decides how many column pairs are filled here and which
// controllers ColumnOf accepts later.
PCControlTable::PCControlTable(int controllerCount)
    : mControllers(std::clamp(controllerCount, 0, kMaxControllers))
{
    for (int row = 0; row < kControlRowCount; ++row) {
        const StaticRow& s = kStaticRows[row];
        mCells[row][0] = s.keyboardPrimary;
        mCells[row][1] = s.keyboardSecondary;
        for (int c = 0; c < mControllers; ++c) {
            TInputSpec primary = s.controllerPrimary;
            // An empty spec keeps its code, so it still compares equal to other empty cells. For
            // controller 1, the default {kSpecButton, 0, 1} of FE_ACTION_ACCEPT becomes
            // {kSpecButton, 1, 1}.
            if (primary.kind != kSpecNone)
                primary.code = c;
            // Controller 0 owns columns 2 and 3, controller 1 owns 4 and 5, and so on.
            mCells[row][2 + 2 * c] = primary;
            mCells[row][3 + 2 * c] = kEmpty;
        }
    }
}

// Gives null for a row outside the table, so callers need to test the result before using it as
// text.
const char* PCControlTable::RowName(int row)
{
    return row >= 0 && row < kControlRowCount ? kStaticRows[row].name : nullptr;
}

// Returns a reference into the table, so a later change to that cell shows through it. A position
// outside the table gives the shared empty spec instead of failing.
const TInputSpec& PCControlTable::Cell(int row, int column) const
{
    if (row < 0 || row >= kControlRowCount || column < 0 || column >= ColumnCount())
        return kEmpty;
    return mCells[row][column];
}

// The single place where a device kind, a slot and a controller number become a column. Controller
// 1's secondary is 2 + 2 * 1 + 1 = 5. The controller number is ignored for the keyboard, and -1
// means that no such column exists; callers have to test for it before indexing.
int PCControlTable::ColumnOf(int kind, bool primary, int controller) const
{
    if (kind == kDeviceKindKeyboard)
        return primary ? 0 : 1;
    if (kind == kDeviceKindController && controller >= 0 && controller < mControllers)
        return 2 + 2 * controller + (primary ? 0 : 1);
    return -1;
}

// A missing column passes through as -1, which Cell answers with the empty spec, so an absent
// controller reads the same as an unbound action.
TInputSpec PCControlTable::GetBinding(int kind, int row, bool primary, int controller) const
{
    return Cell(row, ColumnOf(kind, primary, controller));
}

// Stores the spec as given: it is not run through IsValidSpec, and other rows that hold the same
// spec keep it. A position outside the table is ignored.
void PCControlTable::SetBinding(int kind, int row, bool primary, int controller, const TInputSpec& spec)
{
    const int column = ColumnOf(kind, primary, controller);
    if (column >= 0 && row >= 0 && row < kControlRowCount)
        mCells[row][column] = spec;
}

// Empties one cell. For the keyboard and controller 0, clearing the primary moves the secondary
// up, so the action keeps its remaining binding in the first place.
void PCControlTable::ClearBinding(int kind, int row, bool primary, int controller)
{
    const int column = ColumnOf(kind, primary, controller);
    if (column < 0 || row < 0 || row >= kControlRowCount)
        return;
    // Columns 0 and 2 are the primaries of the keyboard and of controller 0. A primary from column
    // 4 up takes the other branch, which leaves its secondary where it is.
    if (column == 0 || column == 2) {
        // The first pair's primary takes the secondary's place.
        mCells[row][column] = mCells[row][column + 1];
        // Without this the moved spec would stand in both columns of the pair.
        mCells[row][column + 1] = kEmpty;
    } else {
        mCells[row][column] = kEmpty;
    }
}

// Restores both key columns of the first 30 rows from the static defaults. Controller columns and
// later rows keep what they hold.
void PCControlTable::ResetKeyboardBindings()
{
    for (int row = 0; row < kKeyboardResetRows; ++row) {
        mCells[row][0] = kStaticRows[row].keyboardPrimary;
        mCells[row][1] = kStaticRows[row].keyboardSecondary;
    }
}

// Replaces both cells of this controller in every row below kDefaultBindingRows. Rows after those
// keep their present bindings, such as the controller defaults of the SC_NUMPAD rows. An unknown
// controller number changes nothing.
void PCControlTable::ApplyDefaultControllerBindings(int controller, uint32_t modelCode, bool hasPov)
{
    if (controller < 0 || controller >= mControllers)
        return;
    const int layout = DefaultLayoutOf(modelCode, hasPov);
    // Starts empty, so a row that the layout does not list is cleared rather than kept. Layout 1
    // has no entry for row 7, for instance, so applying it removes any controller binding of
    // GAME_ACTION_SHIFTDOWN.
    TInputSpec cells[kDefaultBindingRows][2] = {};
    // The whole list is scanned, so the entries of a layout need not stand together; if a row were
    // listed twice, the later entry would win.
    for (const LayoutEntry& e : kLayoutEntries) {
        if (e.layout != layout)
            continue;
        cells[e.row][0] = e.primary;
        cells[e.row][1] = e.secondary;
    }
    for (int row = 0; row < kDefaultBindingRows; ++row) {
        for (int k = 0; k < 2; ++k) {
            TInputSpec spec = cells[row][k];
            // Only filled cells get the controller number; an empty one must stay equal to the
            // empty spec.
            if (spec.kind != kSpecNone)
                spec.code = controller;
            mCells[row][2 + 2 * controller + k] = spec;
        }
    }
}

// Gives 30 rows only for the controller kind with controller -1, and 20 otherwise, which ends at
// CAM_ACTION_LOOKBACK. LoadBindings uses this count, so changing it also changes how many stored
// fields are read.
int PCControlTable::GetBindableRowCount(int kind, int controller)
{
    return kind == kDeviceKindController && controller == -1 ? 30 : 20;
}

// Decides whether a spec may stand in a column. LoadBinding and AssignCaptured both rely on it
// before they write to the table.
bool PCControlTable::IsValidSpec(const TInputSpec& spec, int column) const
{
    // Tested before the column, so the empty spec is valid everywhere.
    if (spec.kind == kSpecNone)
        return true;
    if (column < 0 || column >= ColumnCount())
        return false;
    // A keyboard column takes only keys, and the index must be 0 so that the same key always
    // compares equal.
    if (column < 2)
        return spec.kind == kSpecKey && spec.code >= 0 && spec.code <= kMaxScanCode && spec.index == 0;
    // Columns 4 and 5 both give 4 / 2 - 1 = 5 / 2 - 1 = 1. SpecValue takes the controller from the
    // column and not from the code, so a spec naming another controller would be read from the
    // wrong device.
    const int controller = column / 2 - 1;
    if (spec.code != controller)
        return false;
    switch (spec.kind) {
    case kSpecButton:
        return spec.index >= 0 && spec.index < kMaxSpecButtons;
    case kSpecPov:
        // For a POV spec the index is a direction: 0 up, 1 right, 2 down, 3 left.
        return spec.index >= 0 && spec.index < kMaxSpecPovs;
    case kSpecAxisLow:
    case kSpecAxisHigh:
    case kSpecRotLow:
    case kSpecRotHigh:
        return spec.index >= 0 && spec.index < kMaxSpecAxes;
    case kSpecSliderLow:
    case kSpecSliderHigh:
        return spec.index >= 0 && spec.index < kMaxSpecSliders;
    default:
        return false; // a key in a controller column, or an unknown kind
    }
}

// Rebuilds one cell from its two stored numbers. An invalid pair empties the cell and returns
// false; a position outside the table also returns false, but changes nothing.
bool PCControlTable::LoadBinding(int kind, int row, bool primary, int controller, int32_t specKind, int32_t code)
{
    const int column = ColumnOf(kind, primary, controller);
    if (column < 0 || row < 0 || row >= kControlRowCount)
        return false;
    TInputSpec spec;
    spec.kind = specKind;
    // The stored number has two meanings: a scan code in a keyboard column, and an object index in
    // a controller column. A button kind with the number 4, loaded for controller 1, becomes
    // {kSpecButton, 1, 4}.
    if (column < 2) {
        spec.code = code;
    } else {
        spec.code = controller; // the stored code is the object's index
        spec.index = code;
    }
    // Drops whatever number was stored beside the empty kind, so the cell equals other empty
    // cells. This counts as a valid load.
    if (specKind == kSpecNone)
        spec = kEmpty;
    const bool valid = IsValidSpec(spec, column);
    // An old binding does not survive a refused load: the cell ends up empty.
    mCells[row][column] = valid ? spec : kEmpty;
    return valid;
}

// Reads four numbers per row: the kind and number of the primary, then those of the secondary.
// Returns how many cells were refused, so 0 also covers a null list or a negative count, where
// nothing is loaded.
int PCControlTable::LoadBindings(int kind, int controller, const int32_t* fields, int count)
{
    int refused = 0;
    if (fields == nullptr || count < 0)
        return 0;
    const int rows = GetBindableRowCount(kind, controller);
    for (int row = 0; row < rows; ++row) {
        for (int k = 0; k < 2; ++k) {
            // The secondary of row 3 starts at (3 * 2 + 1) * 2 = 14 and uses fields 14 and 15.
            const int at = (row * 2 + k) * 2;
            // A short list ends the load here. Cells it does not reach keep their bindings, and a
            // single number left at the end is not used.
            if (at + 1 >= count)
                return refused;
            if (!LoadBinding(kind, row, k == 0, controller, fields[at], fields[at + 1]))
                ++refused;
        }
    }
    return refused;
}

// Remembers which cell the next suitable input will fill. A second call simply moves the target,
// while a call with a bad target leaves a capture already under way as it was.
void PCControlTable::StartCapture(int kind, int row, bool primary, int controller)
{
    const int column = ColumnOf(kind, primary, controller);
    if (column < 0 || row < 0 || row >= kControlRowCount)
        return; // nothing to capture into
    mCapturing = true;
    mCaptureKind = kind;
    // CaptureStep refuses controller input for -1, so a keyboard capture never names a controller
    // by accident.
    mCaptureController = kind == kDeviceKindController ? controller : -1;
    mCaptureRow = row;
    mCaptureColumn = column;
}

namespace {

// Input counts as being at an end within 512 of it: 0 to 512 is low, and 65535 - 512 = 65023 and
// up is high. Small movements near the middle therefore cannot be captured.
constexpr int32_t kCaptureLowEnd = 512;
constexpr int32_t kCaptureHighEnd = 65023;
// Esc cancels a capture, and Tab and G are passed over during a keyboard capture. They are the
// default keys of HUD_ACTION_PAUSEREQUEST, HUD_ACTION_RACE_NOW and HUD_ACTION_PAD_LEFT.
constexpr uint32_t kScanEsc = 1;
constexpr uint32_t kScanTab = 15;
constexpr uint32_t kScanG = 34;
// The event numbers below equal those of OstrelInputState and OstrelInputType. They are written
// out again here, so a change to those enums has to be made in both places.
constexpr int32_t kEventPressed = 2;
constexpr int32_t kEventChanged = 4;
constexpr int32_t kEventButton = 1;
constexpr int32_t kEventAxes = 3;
constexpr int32_t kEventRotation = 4;
constexpr int32_t kEventSlider = 5;
constexpr int32_t kEventPov = 6;

// The first of three values near an end of its range that is not where the controller rests.
bool CaptureAxis(const int32_t* values, const int32_t* resting, SpecKind low, SpecKind high, int controller,
                 TInputSpec* out)
{
    // The axes are tried in order, so when two are at an end together the lower index wins. The
    // resting value matters for controls that rest at an end: a pedal that rests at 65535 is not
    // taken until it moves, and pressing it down to 0 then captures the low half. Without resting
    // values, each axis counts as moved.
    for (int axis = 0; axis < 3; ++axis) {
        const bool moved = resting == nullptr || values[axis] != resting[axis];
        if (values[axis] <= kCaptureLowEnd && moved) {
            *out = TInputSpec{low, controller, axis};
            return true;
        }
        if (values[axis] >= kCaptureHighEnd && moved) {
            *out = TInputSpec{high, controller, axis};
            return true;
        }
    }
    return false;
}

} // namespace

// Offers one input event to the running capture. True means that the capture is over, by
// assignment or by Esc; false means that the event was passed over and the capture, if one is
// running, still waits.
bool PCControlTable::CaptureStep(const CaptureEvent& event, const ControllerState* const* current,
                                 const ControllerState* const* baselines)
{
    if (!mCapturing)
        return false;
    // Tested before the kind of capture, so Esc on the keyboard also cancels a controller capture.
    // The cell keeps its old binding.
    if (event.deviceKind == kDeviceKindKeyboard && event.index == int32_t(kScanEsc)) {
        mCapturing = false;
        return true;
    }
    if (mCaptureKind == kDeviceKindKeyboard) {
        // Only a press counts, so releasing the key that opened the capture does not bind that
        // key.
        if (event.deviceKind != kDeviceKindKeyboard || event.state != kEventPressed)
            return false;
        // These two keys do not end the capture; the player can go on and press another.
        if (event.index == int32_t(kScanTab) || event.index == int32_t(kScanG))
            return false;
        AssignCaptured(TInputSpec{kSpecKey, event.index, 0});
        return true;
    }
    const int c = mCaptureController;
    // Input from any other controller is passed over, as its number would not fit the target
    // column.
    if (event.deviceKind != kDeviceKindController || event.controller != c || c < 0 || c >= mControllers)
        return false;
    // Releases and first reports are passed over, so letting go of a button or the initial state
    // of a device binds nothing.
    if (event.state != kEventPressed && event.state != kEventChanged)
        return false;
    // An axis or POV event only tells which group changed, so the values are read from the
    // controller's current state. Without that state nothing can be captured; without a baseline
    // the capture still works, but cannot tell a resting control from a moved one.
    const ControllerState* state = current != nullptr ? current[c] : nullptr;
    const ControllerState* rest = baselines != nullptr ? baselines[c] : nullptr;
    if (state == nullptr)
        return false;
    TInputSpec spec;
    bool found = false;
    switch (event.type) {
    case kEventButton:
        if (event.index >= 0 && event.index < kMaxSpecButtons) {
            spec = TInputSpec{kSpecButton, c, event.index};
            found = true;
        }
        break;
    case kEventAxes:
        // All three axes are examined together on the event with index 0.
        if (event.index == 0) {
            const int32_t values[3] = {state->x, state->y, state->z};
            int32_t resting[3] = {};
            if (rest != nullptr) {
                resting[0] = rest->x;
                resting[1] = rest->y;
                resting[2] = rest->z;
            }
            // Null is passed when there is no baseline. The zeros in the array would otherwise be
            // taken as resting values, and an axis pushed fully to 0 would not count as moved.
            found = CaptureAxis(values, rest != nullptr ? resting : nullptr, kSpecAxisLow, kSpecAxisHigh, c, &spec);
        }
        break;
    case kEventRotation: {
        const int32_t values[3] = {state->rx, state->ry, state->rz};
        int32_t resting[3] = {};
        if (rest != nullptr) {
            resting[0] = rest->rx;
            resting[1] = rest->ry;
            resting[2] = rest->rz;
        }
        // Unlike the axes above, the rotations are examined whatever the index of the event.
        found = CaptureAxis(values, rest != nullptr ? resting : nullptr, kSpecRotLow, kSpecRotHigh, c, &spec);
        break;
    }
    case kEventSlider:
        if (event.index >= 0 && event.index < kMaxSpecSliders) {
            const int32_t v = state->sliders[event.index];
            // Sliders are judged by position alone, without the baseline.
            if (v <= kCaptureLowEnd) {
                spec = TInputSpec{kSpecSliderLow, c, event.index};
                found = true;
            } else if (v >= kCaptureHighEnd) {
                spec = TInputSpec{kSpecSliderHigh, c, event.index};
                found = true;
            }
        }
        break;
    case kEventPov:
        if (event.index >= 0 && event.index < kMaxSpecPovs) {
            const int32_t v = state->povs[event.index];
            // Only straight right (9000) and straight left (27000) can be captured, and they
            // become directions 1 and 3. Up and down are passed over; layout 1, for one, uses them
            // for rows 21 and 22.
            if (v == 9000 || v == 27000) {
                spec = TInputSpec{kSpecPov, c, v == 9000 ? 1 : 3};
                found = true;
            }
        }
        break;
    default:
        break;
    }
    // A movement that does not reach an end lands here, and the capture goes on waiting.
    if (!found)
        return false;
    AssignCaptured(spec);
    return true;
}

// Writes the captured spec into the target pair and then takes it away from the other bindable
// rows, so that one input does not drive two of those actions.
void PCControlTable::AssignCaptured(const TInputSpec& spec)
{
    if (!mCapturing)
        return;
    // Cleared before the checks, so a spec that is refused below also ends the capture, with no
    // cell changed.
    mCapturing = false;
    const int column = mCaptureColumn;
    const int row = mCaptureRow;
    if (column < 0 || column >= ColumnCount() || row < 0 || row >= kControlRowCount || spec.kind == kSpecNone ||
        !IsValidSpec(spec, column))
        return;
    // Clearing the lowest bit gives the even column of the pair: both 4 and 5 become 4.
    const int p = column & ~1; // the pair's primary column
    const int s = p + 1;
    TInputSpec* cells = mCells[row];
    // A capture into the secondary has three outcomes. An empty primary receives the spec instead,
    // so a pair is not left with only a secondary. A spec equal to the primary empties the
    // secondary, as it would be a duplicate. Anything else is stored where it was asked for.
    if (column == s) {
        if (cells[p].kind == kSpecNone)
            cells[p] = spec;
        else if (cells[p] == spec)
            cells[s] = kEmpty;
        else
            cells[s] = spec;
    } else if (cells[s] == spec) {
        // The captured spec was already the secondary, so it moves up and the old primary is
        // dropped.
        cells[p] = spec;
        cells[s] = kEmpty;
    } else {
        cells[p] = spec;
    }
    // Only the same pair of columns is compared, and rows from kBindableRowCount up are left
    // alone, so a menu action there may share an input with a driving action.
    for (int other = 0; other < kBindableRowCount; ++other) {
        if (other == row)
            continue;
        TInputSpec* o = mCells[other];
        // A row that loses its primary gets its secondary in that place. With the default keys,
        // capturing key 200 for row 4 leaves GAME_ACTION_GAS with key 17 as its primary and no
        // secondary.
        if (o[p] == spec) {
            o[p] = o[s];
            o[s] = kEmpty;
        }
        if (o[s] == spec)
            o[s] = kEmpty;
    }
}

// Reads the present strength of one binding, where 0 means not active. Missing devices, null
// arguments and indexes outside the handled range give 0, so RowValue can pass each filled cell
// without checking it first.
float PCControlTable::SpecValue(const TInputSpec& spec, int column, KeyDown keyDown, void* user,
                                const ControllerState* const* controllers, int controllerCount)
{
    if (spec.kind == kSpecKey)
        return keyDown != nullptr && spec.code >= 0 ? keyDown(uint32_t(spec.code), user) : 0.0f;
    // The controller comes from the column, and a keyboard column gives -1. A controller spec in a
    // keyboard column therefore reads as 0.
    const int controller = column >= 2 ? column / 2 - 1 : -1;
    if (controller < 0 || controller >= controllerCount || controllers == nullptr || controllers[controller] == nullptr)
        return 0.0f;
    const ControllerState& c = *controllers[controller];
    const int32_t i = spec.index;
    switch (spec.kind) {
    case kSpecButton:
        // The bound of 128 matches the number of button bytes that a controller device keeps.
        return i >= 0 && i < 128 ? float(c.buttons[i]) * kButtonScale : 0.0f;
    case kSpecPov:
        if (i < 0 || i > 3)
            return 0.0f;
        // The first POV is the one read, and the spec's index selects the direction. A diagonal
        // belongs to two directions: 4500 gives 1 for both up and right. A value that is in no
        // list, such as that of a centred POV, gives 0.
        for (int32_t value : kPovDirections[i])
            if (c.povs[0] == value)
                return 1.0f;
        return 0.0f;
    case kSpecAxisLow:
    case kSpecAxisHigh: {
        if (i < 0 || i > 2)
            return 0.0f;
        const int32_t v = i == 0 ? c.x : i == 1 ? c.y : c.z;
        // Two specs share one axis, each reading its own half. With x at 0, the low spec used for
        // steering left gives 1.0 and the high spec used for steering right gives 0.
        return HalfAxis(v, spec.kind == kSpecAxisHigh);
    }
    case kSpecRotLow:
    case kSpecRotHigh: {
        if (i < 0)
            return 0.0f;
        const int32_t v = i == 0 ? c.rx : i == 1 ? c.ry : c.rz; // any index from 2 up reads Rz
        return HalfAxis(v, spec.kind == kSpecRotHigh);
    }
    case kSpecSliderLow:
    case kSpecSliderHigh:
        if (i < 0 || i > 1)
            return 0.0f;
        // A slider is split at its middle like an axis, so it gives 0 there and rises towards the
        // end named by the spec.
        return HalfAxis(c.sliders[i], spec.kind == kSpecSliderHigh);
    default:
        return 0.0f;
    }
}

// Takes the strongest of all the row's cells and not their sum. A key at 1.0 together with a
// half-pressed trigger at 0.5 gives 1.0, so extra bindings never push an action above its
// strongest input. A row without bindings, or one outside the table, gives 0.
float PCControlTable::RowValue(int row, KeyDown keyDown, void* user, const ControllerState* const* controllers) const
{
    float value = 0.0f;
    if (row < 0 || row >= kControlRowCount)
        return value;
    for (int column = 0; column < ColumnCount(); ++column) {
        const TInputSpec& spec = mCells[row][column];
        if (spec.kind != kSpecNone)
            value = std::max(value, SpecValue(spec, column, keyDown, user, controllers, mControllers));
    }
    return value;
}

// The name's hash is what identifies a model throughout the tables above, so these codes depend on
// bStringHashUpper; a change to that function would make the listed models miss. A null name is
// hashed as the empty string.
uint32_t ControllerModelCode(const char* name)
{
    return bStringHashUpper(name != nullptr ? name : "");
}

// A listed model gets its own layout whatever hasPov says. The flag only chooses between the two
// general layouts for models that are not listed.
int DefaultLayoutOf(uint32_t modelCode, bool hasPov)
{
    for (const ModelLayout& m : kModelLayouts)
        if (m.modelCode == modelCode)
            return m.layout;
    return hasPov ? kGeneralLayoutWithPov : kGeneralLayoutWithoutPov;
}

// Looks only in the shorter list, so false does not mean that the model lacks a layout of its own.
bool IsKnownControllerModel(uint32_t modelCode)
{
    for (uint32_t known : kKnownModels)
        if (known == modelCode)
            return true;
    return false;
}

// Sorts models into the classes 0, 1, 3 and 5, with 5 for a model that is not named here. The
// codes are case labels, so the build fails if the two shifter wheel constants ever equal each
// other or one of the codes above them.
int ForceFeedbackClassOf(uint32_t modelCode)
{
    switch (modelCode) {
    case 0x4128808Bu: return 0;
    case 0x17300A97u:
    case 0x5FB6CCBAu: return 1;
    case kModelShifterWheelA:
    case kModelShifterWheelB: return 3;
    default: return 5;
    }
}
