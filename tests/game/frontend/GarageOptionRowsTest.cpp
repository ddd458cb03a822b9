// The options screen's rows: values read from the data layer and the video options, kind 28 shown
// and stored in reverse order, accept without a change writing nothing, the resolution row
// offering only supported modes (none gives a row with no choice, and a choice outside the list
// is ignored), display options saved and the display reset, and the online options rows.
#include "FrameworkHostSupport.h"

#include "game/engine/Seam.h"
#include "game/frontend/framework/MoxManager.h"
#include "game/frontend/garage/FEOptionRows.h"
#include "packages/mox/script/MoxValue.h"
#include "packages/mox/script/MoxValueHelper.h"

#include <gtest/gtest.h>

#include <map>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace {

// Keeps all options in maps. Reading an id that was never set yields 0, so a row whose setting is
// not prepared starts at zero. The writes counter covers data and video values only; saves,
// resets, player settings and telemetry are recorded separately.
class RecordingOptions : public IOptionServices {
public:
    int32_t GetInt(int32_t id) override { return ints[id]; }
    void SetInt(int32_t id, int32_t value) override { ints[id] = value, ++writes; }
    float GetReal(int32_t id) override { return reals[id]; }
    void SetReal(int32_t id, float value) override { reals[id] = value, ++writes; }
    int32_t GetVideo(int32_t id) override { return video[id]; }
    void SetVideo(int32_t id, int32_t value) override { video[id] = value, ++writes; }
    // The set starts empty, so no resolution is supported until a test fills it.
    bool SupportsMode(uint32_t width, uint32_t height) override { return modes.count({width, height}) != 0; }
    void SelectDisplayMode(uint32_t width, uint32_t height) override { selected = {width, height}; }
    void SaveVideoOptions() override { ++saves; }
    void ResetDisplay() override { ++resets; }
    void SendTelemetry(int code, const char* text) override { telemetry.push_back(std::to_string(code) + " " + text); }
    void SetPlayerSetting(int32_t which, int32_t value) override { player[which] = value; }

    std::map<int32_t, int32_t> ints, video, player;
    std::map<int32_t, float> reals;
    std::set<std::pair<uint32_t, uint32_t>> modes;
    std::pair<uint32_t, uint32_t> selected{0, 0};
    std::vector<std::string> telemetry;
    int writes = 0, saves = 0, resets = 0;
};

// Checks the row functions without a UI runtime. The earlier services must come back in TearDown
// because the installed ones are a member of the fixture and end with it.
class GarageOptionRows : public ::testing::Test {
protected:
    void SetUp() override { previous = Seam<IOptionServices>::Install(&options); }
    void TearDown() override { Seam<IOptionServices>::Install(previous); }
    RecordingOptions options;
    IOptionServices* previous = nullptr;
};

} // namespace

TEST_F(GarageOptionRows, RowsReadTheirValues)
{
    using FEOptionRows::Row;
    using FEOptionRows::RowType;
    options.reals[5012] = 0.75f;
    options.reals[5018] = 0.5f;
    options.ints[5045] = 2;
    options.video[14] = 3;
    struct Case {
        int32_t kind;
        RowType type;
        int32_t count, rowId, selected;
    };
    // The expected selections follow from the values above: kind 3 shows 0.75 as 75 of 100, kind 5
    // shows 0.5 as choice 1 of two, kind 14 shows 2 and kind 26 shows 3. Kinds 18 and 41 have
    // nothing stored and show 0.
    const Case cases[] = {
        {3, RowType::kSlider, 100, 0, 75}, {5, RowType::kSlider, 2, 2, 1}, {14, RowType::kToggle, 3, 3, 2},
        {26, RowType::kToggle, 4, 6, 3},   {18, RowType::kToggle, 2, 7, 0}, {41, RowType::kSlider, 100, 2, 0},
    };
    for (const Case& c : cases) {
        Row row;
        ASSERT_TRUE(FEOptionRows::BuildRow(c.kind, &row)) << c.kind;
        EXPECT_EQ(row.type, c.type) << c.kind;
        EXPECT_EQ(row.count, c.count) << c.kind;
        EXPECT_EQ(row.rowId, c.rowId) << c.kind;
        EXPECT_EQ(row.selected, c.selected) << c.kind;
    }
    Row level;
    FEOptionRows::BuildRow(5, &level);
    EXPECT_EQ(level.minusLabelKey, FEOptionRows::kMinusDbKey);
    Row none;
    // A kind without a row is reported by the return value, so callers must check it before using
    // the row.
    EXPECT_FALSE(FEOptionRows::BuildRow(9, &none));
    // Kind 8 keeps the data value in step with the video option.
    options.video[30] = 1;
    Row shadows;
    // Building this row is itself a write: the 1 in video option 30 is copied to data value 5066,
    // which nothing here has set.
    FEOptionRows::BuildRow(8, &shadows);
    EXPECT_EQ(options.ints[5066], 1);
}

TEST_F(GarageOptionRows, KindTwentyEightIsReversedBothWays)
{
    FEOptionRows::Row row;
    // The shown value is 2 minus the stored one, so 0 shows as 2 and 1 stays 1. The middle value
    // alone could not reveal a missing reversal.
    options.video[5] = 0;
    ASSERT_TRUE(FEOptionRows::BuildRow(28, &row));
    EXPECT_EQ(row.selected, 2);
    options.video[5] = 1;
    FEOptionRows::BuildRow(28, &row);
    EXPECT_EQ(row.selected, 1);
    // The arguments after the kind are the old and the new shown value. Shown 2 is stored as 2 - 2
    // = 0 in both the video option and the data value, while telemetry works from the shown value.
    EXPECT_TRUE(FEOptionRows::ApplyChangedOption(28, 1, 2));
    EXPECT_EQ(options.video[5], 0);
    EXPECT_EQ(options.ints[5086], 0);
    ASSERT_EQ(options.telemetry.size(), 1u);
    EXPECT_EQ(options.telemetry[0], "62 3~"); // the shown value + 1
    EXPECT_EQ(options.saves, 1);
    EXPECT_EQ(options.resets, 1);
}

TEST_F(GarageOptionRows, AcceptWithoutAChangeWritesNothing)
{
    // The old and new values are equal, so each call must stop before its store. The list mixes
    // plain kinds with the resolution row (20), the reversed row (28) and one without telemetry
    // (40).
    for (int32_t kind : {2, 3, 20, 28, 40}) {
        EXPECT_FALSE(FEOptionRows::ApplyChangedOption(kind, 1, 1)) << kind;
    }
    EXPECT_EQ(options.writes, 0);
    EXPECT_TRUE(options.telemetry.empty());
    EXPECT_EQ(options.saves, 0);
    // A plain setting changes without touching the display.
    EXPECT_TRUE(FEOptionRows::ApplyChangedOption(3, 50, 80));
    // The reverse of reading the row: the shown 80 is stored as 0.8, while telemetry carries the
    // shown number.
    EXPECT_FLOAT_EQ(options.reals[5012], 0.8f);
    EXPECT_EQ(options.telemetry.back(), "43 80~");
    EXPECT_EQ(options.saves, 0);
    EXPECT_TRUE(FEOptionRows::ApplyChangedOption(5, 0, 1));
    // Choice 1 of this two-step slider is stored as 0.5, not 1.0, which matches how the row reads
    // it back.
    EXPECT_FLOAT_EQ(options.reals[5018], 0.5f);
    // Kind 40 has no telemetry.
    const size_t sent = options.telemetry.size();
    // Earlier calls in this test have already sent telemetry, so the count is compared with the
    // one taken just before.
    EXPECT_TRUE(FEOptionRows::ApplyChangedOption(40, 0, 30));
    EXPECT_EQ(options.ints[5038], 30);
    EXPECT_EQ(options.telemetry.size(), sent);
}

TEST_F(GarageOptionRows, TheResolutionRowOffersOnlySupportedModes)
{
    FEOptionRows::Row row;
    // The build succeeds even with nothing to offer, so a true result does not mean that there is
    // a choice to select.
    ASSERT_TRUE(FEOptionRows::BuildRow(20, &row));
    EXPECT_EQ(row.count, 0); // no supported mode: no choice
    EXPECT_FALSE(FEOptionRows::ApplyChangedOption(20, 1, 0)) << "a choice outside the list is ignored";
    EXPECT_EQ(options.writes, 0);

    options.modes = {{800, 600}, {1280, 720}, {1920, 1080}};
    // Video options 20 and 21 hold the current width and height. 1280 by 720 is the second
    // supported mode, hence selected index 1.
    options.video[20] = 1280;
    options.video[21] = 720;
    ASSERT_TRUE(FEOptionRows::BuildRow(20, &row));
    ASSERT_EQ(row.count, 3);
    EXPECT_EQ(row.labels[0], 0x1BF81C4Bu);
    EXPECT_EQ(row.selected, 1);
    // With three modes the valid choices are 0 to 2, so this and the next call try one past each
    // end.
    EXPECT_FALSE(FEOptionRows::ApplyChangedOption(20, 1, 3));
    EXPECT_FALSE(FEOptionRows::ApplyChangedOption(20, 1, -1));
    // Choice 2 is an index into the supported modes. It becomes 1920 and 1080 in the video
    // options, while data value 5079 keeps the index itself.
    EXPECT_TRUE(FEOptionRows::ApplyChangedOption(20, 1, 2));
    EXPECT_EQ(options.video[20], 1920);
    EXPECT_EQ(options.video[21], 1080);
    EXPECT_EQ(options.selected, (std::pair<uint32_t, uint32_t>{1920, 1080}));
    EXPECT_EQ(options.ints[5079], 2);
    EXPECT_EQ(options.saves, 1);
    EXPECT_EQ(options.resets, 1);
}

TEST_F(GarageOptionRows, OnlineRowsAndTheirValues)
{
    FEOptionRows::Row row;
    options.ints[5024] = 1;
    ASSERT_TRUE(FEOptionRows::BuildOnlineRow(7, &row));
    EXPECT_EQ(row.rowId, 1);
    EXPECT_EQ(row.selected, 1);
    // Not every online kind has a row; as with BuildRow, false means that there is none.
    EXPECT_FALSE(FEOptionRows::BuildOnlineRow(6, &row));
    EXPECT_TRUE(FEOptionRows::ApplyChangedOption(0, 0, 1, 5));
    EXPECT_EQ(options.ints[5023], 1);
    EXPECT_TRUE(options.telemetry.empty());
    // Kind 11 reaches the player's settings and sends 1 or 0.
    EXPECT_TRUE(FEOptionRows::ApplyChangedOption(11, 0, 3));
    // The chosen 3 is reduced to 1 before it is stored, and telemetry sends that reduced value
    // instead of the chosen one.
    EXPECT_EQ(options.ints[5042], 1);
    EXPECT_EQ(options.player[41], 1);
    EXPECT_EQ(options.telemetry.back(), "35 1~");
    // The live slider changes.
    FEOptionRows::ValueChanged(21, 40);
    EXPECT_EQ(options.video[11], 40);
    EXPECT_EQ(options.ints[5095], 40);
}

namespace {

// A value the natives made, held for the test and released at the end.
class HeldValue {
public:
    // Takes a reference of its own, so the value stays alive while the test reads its members. A
    // null value is accepted and simply held as null.
    explicit HeldValue(MoxValue* v) : value(v)
    {
        if (value != nullptr)
            value->AddRef();
    }
    ~HeldValue()
    {
        if (value != nullptr)
            value->Release();
    }
    // A copy would release the same reference a second time, so copying is ruled out.
    HeldValue(const HeldValue&) = delete;
    HeldValue& operator=(const HeldValue&) = delete;
    MoxValue* value;
};

int32_t OptionMemberInt(MoxValue* object, const char* name)
{
    // No test expects -999, so a member that could not be read shows up as a mismatch instead of
    // passing as 0.
    int32_t v = -999;
    MoxValueHelper::GetMemberInt(object, name, &v);
    return v;
}

} // namespace


namespace {

// The data objects need a running UI host, hence the other base class. The services go in after
// the host's set-up and come out before its tear-down.
class GarageOptionRowsOnScreen : public FrameworkHostRoot {
protected:
    void SetUp() override
    {
        FrameworkHostRoot::SetUp();
        previous = Seam<IOptionServices>::Install(&options);
    }
    void TearDown() override
    {
        Seam<IOptionServices>::Install(previous);
        FrameworkHostRoot::TearDown();
    }
    RecordingOptions options;
    IOptionServices* previous = nullptr;
};

} // namespace

TEST_F(GarageOptionRowsOnScreen, TheScreensDataShowsTheChosenValueWhenAskedAndAcceptAppliesIt)
{
    // The script values live in the UI runtime's memory.
    WriteDemoFrontEnd();
    MoxManager* ui = StartHost();
    ASSERT_NE(ui, nullptr);
    FEOptionRows::RegisterScreenCommands();
    FEOptionRows::ScreenRows& rows = FEOptionRows::ScreenRows::Get();
    options.ints[5045] = 1;
    // Begin chooses the kind, GetData(false) reads the stored setting, ValueChanged moves the
    // current value and Apply stores it. The steps below depend on that order.
    rows.Begin(14);
    {
        // The nested objects are read only inside this block, while the outer value is held.
        HeldValue got(rows.GetData(false));
        MoxValue* data = MoxValueHelper::GetMember(got.value, "Data");
        ASSERT_NE(data, nullptr);
        EXPECT_EQ(OptionMemberInt(data, "id"), 3);
        EXPECT_EQ(OptionMemberInt(data, "Selected"), 1);
        EXPECT_EQ(OptionMemberInt(data, "Type"), 0);
        EXPECT_EQ(OptionMemberInt(data, "length"), 5);
        MoxValue* toggles = MoxValueHelper::GetMember(data, "ToggleData");
        ASSERT_NE(toggles, nullptr);
        EXPECT_EQ(OptionMemberInt(toggles, "length"), 3);
        // The entries are members named by their index, so the last of the three toggles is "2".
        MoxValue* third = MoxValueHelper::GetMember(toggles, "2");
        ASSERT_NE(third, nullptr);
        EXPECT_EQ(OptionMemberInt(third, "ID"), 2);
        char text[64] = {};
        ASSERT_TRUE(MoxValueHelper::GetMemberString(third, "Text", text, sizeof text));
        EXPECT_EQ(text[0], '^');
    }
    EXPECT_EQ(rows.FirstValue(), 1);
    {
        // Only the row's current value moves here. The stored setting is still 1 when it is
        // checked below, before Apply.
        HeldValue changed(rows.ValueChanged(2));
        char label[64] = {};
        ASSERT_TRUE(MoxValueHelper::GetMemberString(changed.value, "PercentageLabel", label, sizeof label));
        EXPECT_EQ(label[0], '^');
    }
    {
        // The chosen value, not the stored setting.
        HeldValue again(rows.GetData(true));
        EXPECT_EQ(OptionMemberInt(MoxValueHelper::GetMember(again.value, "Data"), "Selected"), 2);
    }
    EXPECT_EQ(options.ints[5045], 1);
    // The row began at 1 and now stands at 2, so there is a change to apply. Telemetry reports the
    // shown 2 although 0 is stored.
    EXPECT_TRUE(rows.Apply());
    EXPECT_EQ(options.ints[5045], 0); // "on" is the value 1 only
    EXPECT_EQ(options.telemetry.back(), "38 2~");

    // A slider row carries its percentage label; a kind without a row gives an empty object.
    rows.Begin(3);
    {
        HeldValue slider(rows.GetData(false));
        MoxValue* data = MoxValueHelper::GetMember(slider.value, "Data");
        ASSERT_NE(data, nullptr);
        char label[64] = {};
        EXPECT_TRUE(MoxValueHelper::GetMemberString(data, "PercentageLabel", label, sizeof label));
        EXPECT_TRUE(rows.SliderBuilt());
    }
    rows.Begin(9);
    {
        HeldValue none(rows.GetData(false));
        // The outer object still exists for a kind without a row, so a caller has to look for Data
        // and not for a null result.
        EXPECT_EQ(MoxValueHelper::GetMember(none.value, "Data"), nullptr);
    }
    EXPECT_FALSE(rows.Apply());

    // The movie's natives reach the same state.
    rows.Begin(14);
    HeldValue first(rows.GetData(false));
    // Script arguments arrive as text; the native turns "2" into the number and passes it to the
    // same shared rows object.
    const char* three[1] = {"2"};
    ui->CallFunction("_level0", "cmdOptions.ValueChanged", nullptr, 0, 1, three);
    EXPECT_EQ(rows.CurrentValue(), 2);
    // The rows object is shared by the whole program, so the kind is cleared to keep it from
    // reaching the next test.
    rows.Begin(-1);
}
