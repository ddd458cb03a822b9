#include "game/input/PCControlTable.h"

#include "game/core/string/bStringHash.h"

#include <gtest/gtest.h>

namespace {

TInputSpec Key(int scan)
{
    return {kSpecKey, scan, 0};
}
TInputSpec Spec(SpecKind kind, int controller, int index)
{
    return {kind, controller, index};
}

int RowOf(const char* name)
{
    for (int row = 0; row < kControlRowCount; ++row)
        if (std::string(PCControlTable::RowName(row)) == name)
            return row;
    return -1;
}

} // namespace

TEST(PCControlTable, StaticDefaultsFillKeyboardAndControllerColumns)
{
    PCControlTable table(2);
    EXPECT_EQ(table.ColumnCount(), 6);
    EXPECT_EQ(table.GetBinding(kDeviceKindKeyboard, 0, true, 0), Key(200)); // GAS: Up
    EXPECT_EQ(table.GetBinding(kDeviceKindKeyboard, 0, false, 0), Key(17)); // W
    const int accept = RowOf("FE_ACTION_ACCEPT");
    ASSERT_EQ(accept, 33);
    EXPECT_EQ(table.GetBinding(kDeviceKindKeyboard, accept, true, 0), Key(28));
    // Row 58 is static for controllers (outside the model layouts): Y high, each controller's own.
    EXPECT_EQ(table.GetBinding(kDeviceKindController, 58, true, 1), Spec(kSpecAxisHigh, 1, 1));
    EXPECT_EQ(table.GetBinding(kDeviceKindController, 58, false, 1), TInputSpec{});
    EXPECT_EQ(PCControlTable::RowName(69), std::string("SC_ADD"));
    EXPECT_EQ(PCControlTable::RowName(70), nullptr);
}

TEST(PCControlTable, ClearingMovesTheFirstPairsSecondaryUpAndOnlyEmptiesOtherCells)
{
    PCControlTable table(2);
    table.SetBinding(kDeviceKindController, 4, true, 0, Spec(kSpecButton, 0, 3));
    table.SetBinding(kDeviceKindController, 4, false, 0, Spec(kSpecButton, 0, 4));
    table.SetBinding(kDeviceKindController, 4, true, 1, Spec(kSpecButton, 1, 3));
    table.SetBinding(kDeviceKindController, 4, false, 1, Spec(kSpecButton, 1, 4));
    table.ClearBinding(kDeviceKindKeyboard, 4, true, 0); // keyboard primary: Space
    EXPECT_EQ(table.Cell(4, 0), Key(184));                // Right Alt moved up
    EXPECT_EQ(table.Cell(4, 1), TInputSpec{});
    table.ClearBinding(kDeviceKindController, 4, true, 0); // column 2
    EXPECT_EQ(table.Cell(4, 2), Spec(kSpecButton, 0, 4));
    EXPECT_EQ(table.Cell(4, 3), TInputSpec{});
    table.ClearBinding(kDeviceKindController, 4, true, 1); // column 4: only emptied
    EXPECT_EQ(table.Cell(4, 4), TInputSpec{});
    EXPECT_EQ(table.Cell(4, 5), Spec(kSpecButton, 1, 4));
    table.ResetKeyboardBindings();
    EXPECT_EQ(table.Cell(4, 0), Key(57));
    EXPECT_EQ(table.Cell(4, 1), Key(184));
}

TEST(PCControlTable, ResettingTheKeyboardTouchesOnlyRowsZeroToTwentyNine)
{
    PCControlTable table(0);
    table.ClearBinding(kDeviceKindKeyboard, 29, true, 0);
    table.ClearBinding(kDeviceKindKeyboard, 30, true, 0);
    table.ResetKeyboardBindings();
    EXPECT_EQ(table.Cell(29, 0), Key(75));
    EXPECT_EQ(table.Cell(30, 0), TInputSpec{});
}

TEST(PCControlTable, ModelLayoutsFillRowsZeroToFortyThreeAndKeepTheRest)
{
    struct Case {
        uint32_t model;
        bool pov;
        int layout;
    } cases[] = {
        {0x12345678u, false, 3}, {0x09BC2740u, false, 15}, {0xA5B83417u, true, 15},
        {0xDEADBEEFu, true, 1},  {0xDEADBEEFu, false, 2},  {0xCFCA3BC5u, false, 21},
    };
    for (const Case& c : cases)
        EXPECT_EQ(DefaultLayoutOf(c.model, c.pov), c.layout) << std::hex << c.model;
    EXPECT_FALSE(IsKnownControllerModel(0x09BC2740u));
    EXPECT_FALSE(IsKnownControllerModel(0xA5B83417u));
    EXPECT_TRUE(IsKnownControllerModel(0x5FB6CCBAu));

    PCControlTable table(2);
    // A controller of no listed model with a hat: POV directions, and the stick as the secondary.
    table.ApplyDefaultControllerBindings(1, 0xDEADBEEFu, true);
    const int left = RowOf("FE_ACTION_LEFT");
    EXPECT_EQ(table.GetBinding(kDeviceKindController, left, true, 1), Spec(kSpecPov, 1, 3));
    EXPECT_EQ(table.GetBinding(kDeviceKindController, left, false, 1), Spec(kSpecAxisLow, 1, 0));
    // Without a hat: the stick navigates and the Y axis changes gear.
    table.ApplyDefaultControllerBindings(0, 0xDEADBEEFu, false);
    EXPECT_EQ(table.GetBinding(kDeviceKindController, left, true, 0), Spec(kSpecAxisLow, 0, 0));
    EXPECT_EQ(table.GetBinding(kDeviceKindController, RowOf("GAME_ACTION_SHIFTDOWN"), true, 0),
              Spec(kSpecAxisHigh, 0, 1));
    // Rows past 43 keep the static controller defaults; a row the layout leaves out is emptied.
    EXPECT_EQ(table.GetBinding(kDeviceKindController, 57, true, 0), Spec(kSpecButton, 0, 6));
    EXPECT_EQ(table.GetBinding(kDeviceKindController, RowOf("FE_ACTION_B5"), true, 0), TInputSpec{});
    // The wheel layout: gas on Y low, and the shifter's gears on buttons.
    table.ApplyDefaultControllerBindings(0, 0x12345678u, false);
    EXPECT_EQ(table.GetBinding(kDeviceKindController, 0, true, 0), Spec(kSpecAxisLow, 0, 1));
    EXPECT_EQ(table.GetBinding(kDeviceKindController, RowOf("GAME_ACTION_SHIFTREVERSE"), true, 0),
              Spec(kSpecButton, 0, 14));
}

TEST(PCControlTable, BindingValues)
{
    ControllerState pad;
    pad.x = 0;
    pad.y = 32767;
    pad.buttons[3] = 128;
    pad.povs[0] = 4500;
    pad.rz = 65535;
    pad.sliders[1] = 0;
    const ControllerState* pads[] = {&pad};
    struct Case {
        TInputSpec spec;
        int column;
        float value;
    } cases[] = {
        {Spec(kSpecButton, 0, 3), 2, 1.0f},
        {Spec(kSpecButton, 0, 3), 1, 0.0f}, // a keyboard column has no controller
        {Spec(kSpecButton, 0, 3), 4, 0.0f}, // controller 1 is missing
        {Spec(kSpecPov, 0, 0), 2, 1.0f},    // 45 degrees: up and right both on
        {Spec(kSpecPov, 0, 1), 2, 1.0f},
        {Spec(kSpecPov, 0, 2), 2, 0.0f},
        {Spec(kSpecAxisLow, 0, 0), 2, 1.0f},
        {Spec(kSpecAxisHigh, 0, 0), 2, 0.0f},
        {Spec(kSpecAxisLow, 0, 1), 2, 0.5f / 32767.5f}, // a stick at rest: about 0.000015
        {Spec(kSpecAxisHigh, 0, 1), 2, 0.0f},
        {Spec(kSpecRotHigh, 0, 5), 2, 1.0f}, // any rotation index from 2 up reads Rz
        {Spec(kSpecSliderLow, 0, 1), 2, 1.0f},
        {Spec(kSpecSliderLow, 0, 2), 2, 0.0f},
        {Key(30), 2, 1.0f}, // a key works in any column
    };
    auto keyDown = [](uint32_t scan, void*) { return scan == 30 ? 1.0f : 0.0f; };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.spec.kind << "/" << c.spec.index << " column " << c.column);
        EXPECT_FLOAT_EQ(PCControlTable::SpecValue(c.spec, c.column, keyDown, nullptr, pads, 1), c.value);
    }
}

TEST(PCControlTable, ARowIsOnWhileAnyOfItsBindingsIs)
{
    PCControlTable table(1);
    table.SetBinding(kDeviceKindController, 0, true, 0, Spec(kSpecButton, 0, 7));
    ControllerState pad;
    const ControllerState* pads[] = {&pad};
    bool keyHeld = false;
    auto keyDown = [](uint32_t scan, void* user) { return scan == 200 && *static_cast<bool*>(user) ? 1.0f : 0.0f; };
    EXPECT_EQ(table.RowValue(0, keyDown, &keyHeld, pads), 0.0f);
    keyHeld = true;
    EXPECT_EQ(table.RowValue(0, keyDown, &keyHeld, pads), 1.0f);
    keyHeld = false;
    pad.buttons[7] = 128;
    EXPECT_EQ(table.RowValue(0, keyDown, &keyHeld, pads), 1.0f);
}

TEST(PCControlTable, TheModelCodeIsTheUpperCaseNameHash)
{
    EXPECT_EQ(ControllerModelCode("Pad"), bStringHashUpper("PAD"));
    EXPECT_EQ(ControllerModelCode(nullptr), bStringHashUpper(""));
}
