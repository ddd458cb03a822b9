/*
 * Checks the table that maps game actions to keys and controller inputs. Each row is an action and
 * each column a binding: two columns for the keyboard, then two for each controller, a primary and
 * a secondary. The tests follow a binding through its life: static defaults, clearing and
 * resetting, the layout chosen from a controller's model code, and finally the value computed from
 * key and controller states. Expected bindings are built with the small helpers Key, Spec and
 * Written.
 */
#include "game/input/PCControlTable.h"

#include "game/core/string/bStringHash.h"

#include <gtest/gtest.h>

namespace {

// A key's scan code sits in the second field, where the specs built by Spec hold the controller
// number, so the field can be read only after looking at the kind.
TInputSpec Key(int scan)
{
    return {kSpecKey, scan, 0};
}
TInputSpec Spec(SpecKind kind, int controller, int index)
{
    return {kind, controller, index};
}

// Finds a row by its action name, or returns -1. A test should not go on with -1 as a row, which
// is why the first use below asserts the row number.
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
    // Two keyboard columns plus two for each of the 2 controllers. Controller c has its primary in
    // column 2 + 2c and its secondary in the next one.
    EXPECT_EQ(table.ColumnCount(), 6);
    EXPECT_EQ(table.GetBinding(kDeviceKindKeyboard, 0, true, 0), Key(200)); // GAS: Up
    EXPECT_EQ(table.GetBinding(kDeviceKindKeyboard, 0, false, 0), Key(17)); // W
    const int accept = RowOf("FE_ACTION_ACCEPT");
    ASSERT_EQ(accept, 33);
    EXPECT_EQ(table.GetBinding(kDeviceKindKeyboard, accept, true, 0), Key(28));
    // Row 58 is static for controllers (outside the model layouts): Y high, each controller's own.
    EXPECT_EQ(table.GetBinding(kDeviceKindController, 58, true, 1), Spec(kSpecAxisHigh, 1, 1));
    // A default-constructed spec is the empty binding, and comparing with it is how the tests
    // check that a cell is unbound.
    EXPECT_EQ(table.GetBinding(kDeviceKindController, 58, false, 1), TInputSpec{});
    EXPECT_EQ(PCControlTable::RowName(69), std::string("SC_ADD"));
    // Row 69 is the last one. Asking for the next gives null, not a read past the names.
    EXPECT_EQ(PCControlTable::RowName(70), nullptr);
}

TEST(PCControlTable, ClearingMovesTheFirstPairsSecondaryUpAndOnlyEmptiesOtherCells)
{
    PCControlTable table(2);
    // Fills both pairs of both controllers, so that clearing a primary shows whether the secondary
    // moves or stays.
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
    // From the second controller on, the secondary stays where it is. An empty primary therefore
    // does not mean that the action is unbound.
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
    // Rows 29 and 30 lie on either side of the limit. Both are cleared, and just row 29 gets its
    // default key back.
    table.ClearBinding(kDeviceKindKeyboard, 29, true, 0);
    table.ClearBinding(kDeviceKindKeyboard, 30, true, 0);
    table.ResetKeyboardBindings();
    EXPECT_EQ(table.Cell(29, 0), Key(75));
    EXPECT_EQ(table.Cell(30, 0), TInputSpec{});
}

TEST(PCControlTable, ModelLayoutsFillRowsZeroToFortyThreeAndKeepTheRest)
{
    // A model code, whether the controller has a hat, and the expected layout. The hat decides
    // between layouts 1 and 2 for an unlisted code; 0xA5B83417 gets 15 even with one.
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
    // Having a layout is not the same as being a known model: these two codes get layout 15 and
    // still are not known.
    EXPECT_FALSE(IsKnownControllerModel(0x09BC2740u));
    EXPECT_FALSE(IsKnownControllerModel(0xA5B83417u));
    EXPECT_TRUE(IsKnownControllerModel(0x5FB6CCBAu));

    PCControlTable table(2);
    // A controller of no listed model with a hat: POV directions, and the stick as the secondary.
    table.ApplyDefaultControllerBindings(1, 0xDEADBEEFu, true);
    const int left = RowOf("FE_ACTION_LEFT");
    // POV directions count clockwise from up: 0 up, 1 right, 2 down, 3 left. The secondary is the
    // low half of axis 0, which is x.
    EXPECT_EQ(table.GetBinding(kDeviceKindController, left, true, 1), Spec(kSpecPov, 1, 3));
    EXPECT_EQ(table.GetBinding(kDeviceKindController, left, false, 1), Spec(kSpecAxisLow, 1, 0));
    // Without a hat: the stick navigates and the Y axis changes gear.
    table.ApplyDefaultControllerBindings(0, 0xDEADBEEFu, false);
    EXPECT_EQ(table.GetBinding(kDeviceKindController, left, true, 0), Spec(kSpecAxisLow, 0, 0));
    EXPECT_EQ(table.GetBinding(kDeviceKindController, RowOf("GAME_ACTION_SHIFTDOWN"), true, 0),
              Spec(kSpecAxisHigh, 0, 1));
    // Rows past 43 keep the static controller defaults; a row the layout leaves out is emptied.
    EXPECT_EQ(table.GetBinding(kDeviceKindController, 57, true, 0), Spec(kSpecButton, 0, 6));
    // Applying a layout clears rows as well as filling them, so no default from before shows
    // through in rows 0 to 43.
    EXPECT_EQ(table.GetBinding(kDeviceKindController, RowOf("FE_ACTION_B5"), true, 0), TInputSpec{});
    // The wheel layout: gas on Y low, and the shifter's gears on buttons.
    table.ApplyDefaultControllerBindings(0, 0x12345678u, false);
    EXPECT_EQ(table.GetBinding(kDeviceKindController, 0, true, 0), Spec(kSpecAxisLow, 0, 1));
    EXPECT_EQ(table.GetBinding(kDeviceKindController, RowOf("GAME_ACTION_SHIFTREVERSE"), true, 0),
              Spec(kSpecButton, 0, 14));
}

TEST(PCControlTable, BindingValues)
{
    // Axes run from 0 to 65535 around a centre of 32767.5. The low kind gives (32767.5 - v) /
    // 32767.5 and the high kind the opposite side, with the wrong side giving 0. So x = 0 is fully
    // low, and rz = 65535 is fully high.
    ControllerState pad;
    pad.x = 0;
    pad.y = 32767;
    pad.buttons[3] = 128;
    // POV angles are in hundredths of a degree, so this is 45 degrees, between up and right.
    pad.povs[0] = 4500;
    pad.rz = 65535;
    pad.sliders[1] = 0;
    const ControllerState* pads[] = {&pad};
    // The column, not the spec's own controller number, selects the controller: the third case
    // names controller 0 in its spec but sits in column 4, which belongs to controller 1, and
    // reads 0.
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
    // Captures nothing, so it can be passed as a plain function. Its second parameter is the user
    // pointer, unused here and null in the call below.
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
    // Reports Up (200), the row's default primary key, as held while the flag behind the user
    // pointer is set.
    auto keyDown = [](uint32_t scan, void* user) { return scan == 200 && *static_cast<bool*>(user) ? 1.0f : 0.0f; };
    EXPECT_EQ(table.RowValue(0, keyDown, &keyHeld, pads), 0.0f);
    keyHeld = true;
    EXPECT_EQ(table.RowValue(0, keyDown, &keyHeld, pads), 1.0f);
    // The key is let go before the button goes down, so the last value can come only from the
    // controller's binding.
    keyHeld = false;
    pad.buttons[7] = 128;
    EXPECT_EQ(table.RowValue(0, keyDown, &keyHeld, pads), 1.0f);
}

TEST(PCControlTable, TheModelCodeIsTheUpperCaseNameHash)
{
    // Names that differ only in case share a model code, and a null name counts as the empty one.
    EXPECT_EQ(ControllerModelCode("Pad"), bStringHashUpper("PAD"));
    EXPECT_EQ(ControllerModelCode(nullptr), bStringHashUpper(""));
}

namespace {

// A spec written as in the layout lists: "b7" button 7, "Yl"/"Yh" an axis' low/high kind,
// "Rzl" a rotation axis, "pu"/"pr"/"pd"/"pl" POV directions, "-" empty.
TInputSpec Written(const std::string& w, int controller)
{
    if (w == "-")
        return TInputSpec{};
    if (w[0] == 'b')
        return Spec(kSpecButton, controller, std::stoi(w.substr(1)));
    // Any letter other than u, r or d is taken as left, so a typing error in the table would not
    // be noticed here.
    if (w[0] == 'p')
        return Spec(kSpecPov, controller, w[1] == 'u' ? 0 : w[1] == 'r' ? 1 : w[1] == 'd' ? 2 : 3);
    // A capital R marks a rotation and moves the axis letter one place on. "Rzl" becomes axis
    // letter z, index 2, and the low rotation kind; "Yh" becomes index 1 and the high axis kind.
    const bool rotation = w[0] == 'R';
    const char axis = rotation ? w[1] : w[0];
    const bool high = w.back() == 'h';
    const int index = axis == 'x' || axis == 'X' ? 0 : axis == 'y' || axis == 'Y' ? 1 : 2;
    const SpecKind kind = rotation ? (high ? kSpecRotHigh : kSpecRotLow) : (high ? kSpecAxisHigh : kSpecAxisLow);
    return Spec(kind, controller, index);
}

} // namespace

// Every listed model code gets its layout, and each layout's telling rows hold what it lists.
TEST(PCControlTable, TheTwentyOneLayoutsByModelCode)
{
    // One layout, the codes that select it, and the primary binding expected in seven rows,
    // written in the notation that Written reads.
    struct Layout {
        int layout;
        std::vector<uint32_t> codes; // empty: a model of no listed code (with a hat for layout 1)
        const char* gas;
        const char* brake;
        const char* handbrake;
        const char* shiftDown;
        const char* messenger;
        const char* pause;
        const char* leftTrigger;
    };
    // The seven rows tell layouts 1 and 2 apart only by the gear-down column: "-" with a hat and
    // "Yh" without.
    const Layout layouts[] = {
        {1, {}, "b0", "b2", "b1", "-", "-", "b9", "b4"},
        {2, {}, "b0", "b2", "b1", "Yh", "-", "b9", "b4"},
        {3, {0x12345678, 0x4992B52F}, "Yl", "Rzl", "b4", "b9", "-", "b2", "b5"},
        {4, {0x17300A97, 0x5FB6CCBA}, "Yl", "Rzl", "b1", "b5", "-", "b9", "b5"},
        {5, {0x195BD1DE, 0x2C1753FF, 0x5A766BC3}, "b7", "b6", "b1", "Rzh", "-", "b9", "b4"},
        {6, {0x2829B425}, "b7", "b6", "b0", "Rzh", "-", "b8", "b4"},
        {7, {0x2A5E19E0, 0x3F5996E0, 0xEC5FACE3}, "Zl", "Zh", "b0", "Ryh", "b9", "b7", "Zh"},
        {8, {0x2E19C5A5, 0x6006C8BC, 0x89E99E26}, "b7", "b6", "b1", "Rzh", "b11", "b9", "b4"},
        {9, {0x4128808B}, "Yl", "Rzl", "b0", "b5", "-", "b9", "b5"},
        {10, {0x48C6C364}, "b0", "b2", "b4", "-", "-", "b9", "b4"},
        {11, {0x523DAB90, 0x5CCAEFE7}, "b7", "b6", "b1", "Ryh", "-", "b9", "b4"},
        {12, {0x78A45BBE}, "Rzl", "Yl", "b5", "b0", "-", "b7", "b0"},
        {13, {0x79046F57}, "b1", "b0", "b7", "b9", "-", "b8", "b4"},
        {14, {0x8106559D}, "Yl", "Zl", "b3", "b0", "-", "b9", "b4"},
        {15, {0x09BC2740, 0xA5B83417}, "b7", "b5", "b0", "Rzh", "-", "b7", "b4"},
        {16, {0xA65A6AAA, 0xECBF11C0}, "Rzl", "Rzh", "b1", "b6", "b11", "b9", "b4"},
        {17, {0xADDE9F04}, "Yl", "Rzl", "b2", "b9", "-", "b7", "b0"},
        {18, {0xB7C24363}, "b1", "b0", "b6", "b2", "-", "b8", "b4"},
        {19, {0xB84BC4E5}, "Yl", "Rzl", "b0", "-", "-", "b4", "b0"},
        {20, {0xC7763445, 0xE3EA7286, 0xF02A5131}, "b7", "b5", "b0", "Rzh", "-", "b9", "b4"},
        {21, {0xCFCA3BC5}, "Zl", "Zh", "b0", "Ryh", "b9", "b7", "b4"},
    };
    // The codes expected to count as known models. Some codes with a layout are absent, for
    // example 0x195BD1DE, which has layout 5.
    const uint32_t known[] = {0x12345678, 0x17300A97, 0x2829B425, 0x2E19C5A5, 0x4128808B, 0x48C6C364,
                              0x4992B52F, 0x5FB6CCBA, 0x6006C8BC, 0x78A45BBE, 0x79046F57, 0x8106559D,
                              0x89E99E26, 0xADDE9F04, 0xB7C24363, 0xB84BC4E5};
    // Must stay in the same order as the strings gathered in want below, since both are indexed by
    // r.
    const char* rows[] = {"GAME_ACTION_GAS",     "GAME_ACTION_BRAKE",       "GAME_ACTION_HANDBRAKE",
                          "GAME_ACTION_SHIFTDOWN", "HUD_ACTION_MESSENGER",  "HUD_ACTION_PAUSEREQUEST",
                          "FE_ACTION_LTRIG"};
    // One table serves all layouts in turn, so a "-" also shows that the binding of the previous
    // layout was removed. Layout 8 puts the messenger on b11, for instance, and layout 9 must
    // empty it.
    PCControlTable table(3);
    for (const Layout& l : layouts) {
        std::vector<std::pair<uint32_t, bool>> models;
        for (uint32_t code : l.codes)
            models.emplace_back(code, false);
        // Layouts without codes are reached through an unlisted code, with a hat for layout 1 and
        // without one for layout 2.
        if (l.codes.empty())
            models.emplace_back(0xDEADBEEF, l.layout == 1);
        for (const auto& [code, pov] : models) {
            EXPECT_EQ(l.layout, DefaultLayoutOf(code, pov)) << std::hex << code;
            bool isKnown = false;
            for (uint32_t k : known)
                isKnown |= k == code;
            EXPECT_EQ(isKnown, IsKnownControllerModel(code)) << std::hex << code;
            // Uses the last of the three controllers, so the specs must carry controller number 2
            // and land in its own columns.
            table.ApplyDefaultControllerBindings(2, code, pov);
            const char* want[] = {l.gas, l.brake, l.handbrake, l.shiftDown, l.messenger, l.pause, l.leftTrigger};
            for (int r = 0; r < 7; ++r)
                EXPECT_EQ(Written(want[r], 2), table.GetBinding(kDeviceKindController, RowOf(rows[r]), true, 2))
                    << "layout " << l.layout << " " << rows[r];
        }
    }
    // Force-feedback classes.
    const std::pair<uint32_t, int> classes[] = {{0x4128808B, 0}, {0x17300A97, 1}, {0x5FB6CCBA, 1},
                                                {0x12345678, 3}, {0x4992B52F, 3}, {0x2829B425, 5}, {0, 5}};
    // Code 0 gets class 5, and so does 0x2829B425, although that is a known model.
    for (const auto& [code, cls] : classes)
        EXPECT_EQ(cls, ForceFeedbackClassOf(code)) << std::hex << code;
}
