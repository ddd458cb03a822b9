// Binding texts: typed characters of the US layout, localised labels, the button number's format.
#include "InputTestSupport.h"

#include "game/core/string/bStringHash.h"
#include "game/frontend/public/IFrontEnd.h"
#include "game/input/GameDevice.h"
#include "game/input/InputLabels.h"
#include "game/input/OstrelInput.h"
#include "game/input/PCInputLayer.h"
#include "host/InputDevices.h"

#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <string>

using namespace inputtest;

namespace {

// Gives nullptr for a key that is not in the table, which is how a label absent from the language
// is played. A returned pointer lasts only until that entry is changed.
class Strings final : public IFrontEnd {
public:
    const char* GetString(uint32_t key) override
    {
        auto it = table.find(key);
        return it != table.end() ? it->second.c_str() : nullptr;
    }
    std::map<uint32_t, std::string> table;
};

// The table holds just a few labels, so the tests can tell a known key with no text from an object
// with no key.
class Labels : public ::testing::Test {
protected:
    void SetUp() override
    {
        strings.table[0xFFBE6990u] = "SPACE";
        strings.table[0xF47A1F24u] = "ENTER";
        strings.table[0x8FDE18FBu] = "TAB";
        strings.table[0x8B9759F5u] = "BACKSPACE";
        strings.table[0x59B165C9u] = "UP";
        strings.table[0x673F2749u] = "Button %d";
        strings.table[0x317EFB1Fu] = "Hat right";
        strings.table[0x651A3DDAu] = "Y axis";
        Seam<IFrontEnd>::Install(&strings);
    }
    void TearDown() override { Seam<IFrontEnd>::Install(nullptr); }
    std::string Text(int deviceKind, const TInputSpec& spec)
    {
        char text[kBindingTextSize];
        // The buffer starts full of x, so text that was not written or not terminated cannot pass
        // for an empty result.
        std::memset(text, 'x', sizeof text);
        SpecToText(text, sizeof text, deviceKind, spec);
        return text;
    }
    Strings strings;
};

} // namespace

TEST_F(Labels, KeysThatTypeShowTheirCharacterAndTheRestTheirLabel)
{
    struct Case {
        int32_t scan;
        const char* text;
    } cases[] = {
        {17, "w"},         {2, "1"},     {12, "-"},  {43, "\\"}, {57, "SPACE"}, {28, "ENTER"},
        {15, "TAB"},       {14, "BACKSPACE"}, {200, "UP"}, // an extended key: no character, its label
        {42, ""},          // Left Shift: no character, and its label is not in this language table
        {95, ""},          // no character and no label key
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.scan);
        EXPECT_EQ(Text(kDeviceKindKeyboard, TInputSpec{kSpecKey, c.scan, 0}), c.text);
    }
    // Space, scan code 57, does type a character but is shown by its label; 17 shows its character
    // w and so has no label key.
    EXPECT_EQ(SpecLabelKey(TInputSpec{kSpecKey, 57, 0}), 0xFFBE6990u);
    EXPECT_EQ(SpecLabelKey(TInputSpec{kSpecKey, 17, 0}), 0u);
}

TEST_F(Labels, ControllerObjectsShowTheirLabelsAndButtonsCountFromOne)
{
    EXPECT_EQ(Text(kDeviceKindController, TInputSpec{kSpecButton, 0, 0}), "Button 1");
    // The last field counts from zero and the shown number from one, so 11 reads as 12.
    EXPECT_EQ(Text(kDeviceKindController, TInputSpec{kSpecButton, 0, 11}), "Button 12");
    EXPECT_EQ(Text(kDeviceKindController, TInputSpec{kSpecPov, 0, 1}), "Hat right");
    EXPECT_EQ(Text(kDeviceKindController, TInputSpec{kSpecAxisHigh, 0, 1}), "Y axis");
    EXPECT_EQ(Text(kDeviceKindController, TInputSpec{kSpecRotLow, 0, 5}), ""); // no such label key
    struct Case {
        TInputSpec spec;
        uint32_t key;
    } cases[] = {
        {{kSpecPov, 0, 3}, 0x56D1F20Cu},     {{kSpecAxisLow, 0, 2}, 0x651A3DDBu},
        {{kSpecRotHigh, 0, 0}, 0x904B8874u}, {{kSpecSliderLow, 0, 1}, 0x8E3DAFF0u},
        {{kSpecNone, 0, 0}, 0u},             {{12, 0, 0}, 0u},
    };
    for (const Case& c : cases)
        EXPECT_EQ(SpecLabelKey(c.spec), c.key);
}

TEST_F(Labels, TheButtonTextTakesOneNumberAndNeverSteersTheFormatting)
{
    struct Case {
        const char* format;
        const char* text;
    } cases[] = {
        {"Button %d", "Button 3"},   {"%d%%", "3%"},           {"%s %n %d %d", "%s %n 3 %d"},
        {"Knopf %u", "Knopf 3"},     {"no number", "no number"}, {"%", "%"},
    };
    // The first %d or %u takes the number and %% becomes a single percent sign. Anything else is
    // copied as it stands, including %s, %n, a second %d and a lone percent sign at the end.
    for (const Case& c : cases) {
        char text[32];
        FormatButtonLabel(text, sizeof text, c.format, 3);
        EXPECT_STREQ(text, c.text);
    }
    char small[4];
    FormatButtonLabel(small, sizeof small, "Button %d", 3);
    // Four bytes hold three characters and the terminator, so the text is cut and not overrun.
    EXPECT_STREQ(small, "But");
    // The label comes from the language table, so a hostile or mistaken one must come out as plain
    // text and never read arguments.
    strings.table[0x673F2749u] = "%s%s%s%n";
    EXPECT_EQ(Text(kDeviceKindController, TInputSpec{kSpecButton, 0, 0}), "%s%s%s%n");
}

TEST_F(Labels, TableCellsAndRowHashes)
{
    host::ScriptedInputSource source;
    host::InstallInputSystem(&source);
    source.AddKeyboard("Keys");
    OstrelInputSystem* system = nullptr;
    {
        // The inner block ends the device's life before the input system is released and
        // uninstalled below.
        GameDevice device(0);
        device.Initialise();
        char text[kBindingTextSize];
        BindingText(text, kDeviceKindKeyboard, 0, false, 0);
        EXPECT_STREQ(text, "w");
        BindingText(text, kDeviceKindKeyboard, 15, true, 0); // reverse has no keyboard default
        EXPECT_STREQ(text, "---");
        BindingText(text, kDeviceKindKeyboard, 4, true, 0);
        EXPECT_STREQ(text, "SPACE");
        // The pointer is fetched while the device lives, because the layer that hands it out goes
        // away with the last device.
        system = PCInputLayer::Get()->System();
    }
    // The input system outlives the layer (it stays for the process); the test gives it back.
    while (system != nullptr && system->Release() > 0) {
    }
    host::InstallInputSystem(nullptr);
    EXPECT_EQ(GetRowNameHash(0), bStringHash("GAME_ACTION_GAS"));
    // Rows run from 0 to 69, so 70 is the first index past the end and yields 0.
    EXPECT_EQ(GetRowNameHash(70), 0u);
}
