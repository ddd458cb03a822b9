#include "InputTestSupport.h"

#include "game/input/GameDevice.h"
#include "game/input/IWheelWrapper.h"
#include "game/input/OstrelInput.h"
#include "game/input/PCControlTable.h"
#include "game/input/PCInputLayer.h"
#include "host/InputDevices.h"

#include <gtest/gtest.h>

using namespace inputtest;

namespace {

// Rows of the control table. Row kScW lies past the rows that a capture takes keys away from, so
// it may share W with another action.
constexpr int kGas = 0;
constexpr int kBrake = 1;
constexpr int kScW = 46;

TInputSpec KeySpec(int32_t scan)
{
    return TInputSpec{kSpecKey, scan, 0};
}

// A keyboard event of type 1, a button. State 2 is a press and state 3 a release.
CaptureEvent KeyPress(int32_t scan, int32_t state = 2)
{
    CaptureEvent e;
    e.deviceKind = kDeviceKindKeyboard;
    e.state = state;
    e.type = 1;
    e.index = scan;
    return e;
}

// A controller event, by default with state 4, a change; the button cases pass 2 or 3. It says
// what sort of input moved, while the values are read from the controller states passed along with
// it.
CaptureEvent PadEvent(int controller, int32_t type, int32_t index, int32_t state = 4)
{
    CaptureEvent e;
    e.deviceKind = kDeviceKindController;
    e.controller = controller;
    e.state = state;
    e.type = type;
    e.index = index;
    return e;
}

} // namespace

TEST(Rebinding, BindingWToBrakeTakesItFromGasButNotFromTheRowsPastTheBindableOnes)
{
    PCControlTable table(0);
    // The test rests on W being bound twice from the start: as the secondary of gas and in the
    // late row.
    ASSERT_EQ(table.GetBinding(kDeviceKindKeyboard, kGas, false, 0), KeySpec(17));
    ASSERT_EQ(table.GetBinding(kDeviceKindKeyboard, kScW, true, 0), KeySpec(17));
    table.StartCapture(kDeviceKindKeyboard, kBrake, true, 0);
    EXPECT_TRUE(table.IsCapturing());
    // Returns true when the capture has ended. A keyboard capture looks at no controller, so the
    // state arrays may be null.
    EXPECT_TRUE(table.CaptureStep(KeyPress(17), nullptr, nullptr));
    EXPECT_FALSE(table.IsCapturing());
    EXPECT_EQ(table.GetBinding(kDeviceKindKeyboard, kBrake, true, 0), KeySpec(17));
    EXPECT_EQ(table.GetBinding(kDeviceKindKeyboard, kBrake, false, 0), KeySpec(31)); // S stays
    EXPECT_EQ(table.GetBinding(kDeviceKindKeyboard, kGas, true, 0), KeySpec(200));
    // W was the secondary of gas, so that cell is just emptied and the primary above stays as it
    // was.
    EXPECT_EQ(table.GetBinding(kDeviceKindKeyboard, kGas, false, 0), TInputSpec{});
    EXPECT_EQ(table.GetBinding(kDeviceKindKeyboard, kScW, true, 0), KeySpec(17));
}

TEST(Rebinding, AssigningKeepsEachPairFreeOfDuplicates)
{
    // A key pressed while capturing one cell of a row, and what both cells of the pair must hold
    // afterwards.
    struct Case {
        const char* what;
        int row;
        bool primary;
        int32_t scan;
        TInputSpec primaryAfter;
        TInputSpec secondaryAfter;
    } cases[] = {
        // The secondary of gas, pressing its primary Up: the secondary is emptied.
        {"secondary = primary", kGas, false, 200, KeySpec(200), TInputSpec{}},
        // The primary of gas, pressing its secondary W: W moves up and the secondary empties.
        {"primary = secondary", kGas, true, 17, KeySpec(17), TInputSpec{}},
        // Row 15 (reverse) is empty: a captured secondary goes to the primary.
        {"empty primary", 15, false, 16, KeySpec(16), TInputSpec{}},
        {"plain", kGas, true, 16, KeySpec(16), KeySpec(17)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A fresh table for each case, because every capture changes the bindings that the next
        // one would start from.
        PCControlTable table(0);
        table.StartCapture(kDeviceKindKeyboard, c.row, c.primary, 0);
        table.CaptureStep(KeyPress(c.scan), nullptr, nullptr);
        EXPECT_EQ(table.GetBinding(kDeviceKindKeyboard, c.row, true, 0), c.primaryAfter);
        EXPECT_EQ(table.GetBinding(kDeviceKindKeyboard, c.row, false, 0), c.secondaryAfter);
    }
    // A primary taken from another bindable row is replaced by that row's secondary.
    PCControlTable table(0);
    // Row 4 is the handbrake, whose own default keys play no part in what is checked.
    table.StartCapture(kDeviceKindKeyboard, 4, true, 0);
    table.CaptureStep(KeyPress(200), nullptr, nullptr); // Up, gas's primary, onto the handbrake
    EXPECT_EQ(table.GetBinding(kDeviceKindKeyboard, kGas, true, 0), KeySpec(17));
    EXPECT_EQ(table.GetBinding(kDeviceKindKeyboard, kGas, false, 0), TInputSpec{});
    EXPECT_EQ(table.GetBinding(kDeviceKindKeyboard, 27, true, 0), KeySpec(200)); // FE_ACTION_UP keeps it
}

TEST(Rebinding, TabAndGAreIgnoredReleasesAreIgnoredAndEscCancelsAnyCapture)
{
    PCControlTable table(1);
    table.StartCapture(kDeviceKindKeyboard, kGas, true, 0);
    // Tab (15) and G (34) cannot be bound. The capture does not end on them but goes on waiting
    // for another key.
    EXPECT_FALSE(table.CaptureStep(KeyPress(15), nullptr, nullptr));
    EXPECT_FALSE(table.CaptureStep(KeyPress(34), nullptr, nullptr));
    EXPECT_FALSE(table.CaptureStep(KeyPress(30, 3), nullptr, nullptr)); // a release
    EXPECT_TRUE(table.IsCapturing());
    // Esc gives true as well, so the result says that the capture is over, not that something was
    // bound.
    EXPECT_TRUE(table.CaptureStep(KeyPress(1), nullptr, nullptr));
    EXPECT_FALSE(table.IsCapturing());
    EXPECT_EQ(table.GetBinding(kDeviceKindKeyboard, kGas, true, 0), KeySpec(200));
    // Esc also ends a controller capture; other keys do nothing to it.
    const TInputSpec before = table.GetBinding(kDeviceKindController, kGas, true, 0);
    table.StartCapture(kDeviceKindController, kGas, true, 0);
    EXPECT_FALSE(table.CaptureStep(KeyPress(30), nullptr, nullptr));
    // This is a release of Esc (state 3), and it still cancels the controller capture, whereas a
    // key release is ignored by the keyboard capture above.
    EXPECT_TRUE(table.CaptureStep(KeyPress(1, 3), nullptr, nullptr));
    EXPECT_FALSE(table.IsCapturing());
    EXPECT_EQ(table.GetBinding(kDeviceKindController, kGas, true, 0), before);
}

TEST(Rebinding, AControllerCaptureTakesMovesAwayFromWhereTheControllerRests)
{
    // The baseline is the state in which the controller rests. Captures compare against it,
    // because a pedal may rest at the end of its range and not in the middle.
    ControllerState rest;
    rest.x = rest.z = 32767;
    rest.y = 65535; // pedals resting at the top
    ControllerState now = rest;
    // Both arrays hold pointers, so later changes to now and rest are seen by the following steps
    // without setting them up again.
    const ControllerState* current[] = {&now};
    const ControllerState* baselines[] = {&rest};
    PCControlTable table(1);
    table.StartCapture(kDeviceKindController, kBrake, true, 0);
    // Y at its resting end is not captured; another controller's event is ignored.
    EXPECT_FALSE(table.CaptureStep(PadEvent(0, 3, 0), current, baselines));
    EXPECT_FALSE(table.CaptureStep(PadEvent(1, 1, 3, 2), current, baselines));
    // The event carries index 0, yet axis 2 is bound: the axis is found by comparing the current
    // state with the baseline. z fell from 32767 to 100, which makes it the low half.
    now.z = 100;
    EXPECT_TRUE(table.CaptureStep(PadEvent(0, 3, 0), current, baselines));
    EXPECT_EQ(table.GetBinding(kDeviceKindController, kBrake, true, 0), (TInputSpec{kSpecAxisLow, 0, 2}));

    struct Case {
        CaptureEvent event;
        TInputSpec spec; // kind none: nothing captured
    } cases[] = {
        {PadEvent(0, 1, 7, 2), {kSpecButton, 0, 7}},
        {PadEvent(0, 1, 7, 3), {}}, // a release
        {PadEvent(0, 6, 0), {kSpecPov, 0, 1}},   // the hat at 9000: right
        {PadEvent(0, 5, 1), {kSpecSliderHigh, 0, 1}},
        {PadEvent(0, 4, 0), {kSpecRotLow, 0, 0}},
    };
    // Starts again from rest, then moves one input for each kind of event in the table. The
    // baseline's rx is set after the copy, so the current 3 counts as a move to the low side.
    now = rest;
    now.povs[0] = 9000;
    now.sliders[1] = 65100;
    now.rx = 3;
    rest.rx = 32767;
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.event.type << "/" << c.event.state);
        PCControlTable t(1);
        t.StartCapture(kDeviceKindController, 5, true, 0);
        // A release binds nothing and leaves the capture open, which shows as false.
        EXPECT_EQ(t.CaptureStep(c.event, current, baselines), c.spec.kind != kSpecNone);
        if (c.spec.kind != kSpecNone) {
            EXPECT_EQ(t.GetBinding(kDeviceKindController, 5, true, 0), c.spec);
        }
    }
    // A hat at 45 degrees gives nothing to capture.
    now.povs[0] = 4500;
    PCControlTable t(1);
    t.StartCapture(kDeviceKindController, 5, true, 0);
    EXPECT_FALSE(t.CaptureStep(PadEvent(0, 6, 0), current, baselines));
}

TEST(Rebinding, StoredBindingsAreCheckedAndABadOneReadsAsEmpty)
{
    PCControlTable table(2);
    // A stored kind and code, and whether they fit the column. The accepted ranges are 0 to 255
    // for keys, 0 to 127 for buttons, 0 to 3 for POV directions, 0 to 2 for axes and rotations,
    // and 0 to 1 for sliders. With kind none the code does not matter.
    struct Case {
        int kind;
        int controller;
        int32_t specKind;
        int32_t code;
        bool valid;
    } cases[] = {
        {kDeviceKindKeyboard, 0, kSpecKey, 17, true},
        {kDeviceKindKeyboard, 0, kSpecKey, 256, false},
        {kDeviceKindKeyboard, 0, kSpecKey, -1, false},
        {kDeviceKindKeyboard, 0, kSpecButton, 3, false}, // a button in the keyboard's column
        {kDeviceKindKeyboard, 0, 10, 0, false},
        {kDeviceKindController, 1, kSpecButton, 127, true},
        {kDeviceKindController, 1, kSpecButton, 128, false},
        {kDeviceKindController, 1, kSpecPov, 3, true},
        {kDeviceKindController, 1, kSpecPov, 4, false},
        {kDeviceKindController, 1, kSpecAxisHigh, 3, false},
        {kDeviceKindController, 1, kSpecRotLow, 2, true},
        {kDeviceKindController, 1, kSpecSliderLow, 2, false},
        {kDeviceKindController, 1, kSpecKey, 17, false},
        {kDeviceKindController, 1, -5, 0, false},
        {kDeviceKindController, 1, kSpecNone, 99, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.kind << " kind " << c.specKind << " code " << c.code);
        // Puts a binding in the cell first, so a refused load is seen to empty it and not merely
        // to leave an empty cell alone.
        table.SetBinding(c.kind, 3, true, c.controller, TInputSpec{kSpecKey, 200, 0});
        EXPECT_EQ(table.LoadBinding(c.kind, 3, true, c.controller, c.specKind, c.code), c.valid);
        // Storage holds just kind and code. For a controller the number is filled in from the
        // column, and for a key the code goes into the second field.
        const TInputSpec got = table.GetBinding(c.kind, 3, true, c.controller);
        if (!c.valid || c.specKind == kSpecNone)
            EXPECT_EQ(got, TInputSpec{});
        else if (c.kind == kDeviceKindController)
            EXPECT_EQ(got, (TInputSpec{c.specKind, c.controller, c.code}));
        else
            EXPECT_EQ(got, (TInputSpec{c.specKind, c.code, 0}));
    }
    // A controller that does not exist gets nothing.
    EXPECT_FALSE(table.LoadBinding(kDeviceKindController, 3, true, 2, kSpecButton, 1));
    // A whole stored row: two bad bindings among the 40.
    int32_t fields[80] = {};
    // Fields come in pairs of kind and code, and bindings alternate between primary and secondary.
    // Binding i belongs to row i / 2 and is the secondary when i is odd: 5 is the secondary of row
    // 2, and 39 that of row 19.
    for (int i = 0; i < 40; ++i) {
        fields[2 * i] = kSpecButton;
        fields[2 * i + 1] = i;
    }
    fields[2 * 5 + 1] = 500;
    fields[2 * 9] = 77;
    // Returns how many bindings were refused; a bad one does not stop those after it. The
    // three-field load at the end holds one whole pair, a button in a keyboard column, and so
    // gives 1.
    EXPECT_EQ(table.LoadBindings(kDeviceKindController, 0, fields, 80), 2);
    EXPECT_EQ(table.GetBinding(kDeviceKindController, 0, true, 0), (TInputSpec{kSpecButton, 0, 0}));
    EXPECT_EQ(table.GetBinding(kDeviceKindController, 2, false, 0), TInputSpec{}); // binding 5
    EXPECT_EQ(table.GetBinding(kDeviceKindController, 19, false, 0), (TInputSpec{kSpecButton, 0, 39}));
    // A short row fills only what it holds.
    EXPECT_EQ(table.LoadBindings(kDeviceKindKeyboard, 0, fields, 3), 1);
}

namespace {

// A wheel layer with one connected shifter wheel on slot 0.
class ShifterWheel final : public IWheelWrapper {
public:
    // Slot 0 answers as connected and the others as empty, so code that walks the slots finds
    // exactly one wheel.
    bool IsConnected(int slot) override { return slot == 0; }
    uint32_t ProductId(int slot) override { return slot == 0 ? kShifterWheelProductA : 0; }
    bool IsManufacturer(int slot, uint32_t vendor) override { return slot == 0 && vendor == kWheelVendorLumatec; }
    bool IsOfType(int slot, int type) override { return slot == 0 && type == kWheelTypeWheel; }
    // Doubles the offset from centre, a curve simple enough for the steering test to predict by
    // hand.
    int32_t GetNonLinearValue(int32_t centred) override { return centred * 2; }
    void FrameStep() override { ++frames; }
    void EngineFeedbackStep(int) override { ++feedback; }
    // Remembers the last forces handed over, so a test can see whether an event was passed on or
    // had already been used up.
    void UpdateForces(int slot, IPlayer*, int type, float magnitude) override
    {
        lastSlot = slot;
        lastType = type;
        lastMagnitude = magnitude;
    }
    int frames = 0;
    int feedback = 0;
    // The -1 values mean that nothing has been handed over yet, as distinct from force type 0,
    // which the device passes when no event is waiting.
    int lastSlot = -1;
    int lastType = -1;
    float lastMagnitude = -1.0f;
};

// Joins a scripted input source and the fake wheel to a real game device. Both are installed
// globally, so each test must leave the globals as it found them.
class GameDeviceWheel : public InputFixture {
protected:
    void SetUp() override
    {
        InputFixture::SetUp();
        host::InstallInputSystem(&source);
        Seam<IWheelWrapper>::Install(&wheel);
    }
    void TearDown() override
    {
        // The device goes first, while the wheel layer and the input source it was made with are
        // still installed. The system is then released before its source is removed.
        delete device;
        Seam<IWheelWrapper>::Install(nullptr);
        // The query is global. Left in place by the inactive-application test, it would keep later
        // tests from polling.
        SetApplicationActiveQuery(nullptr);
        while (system != nullptr && system->Release() > 0) {
        }
        host::InstallInputSystem(nullptr);
        InputFixture::TearDown();
    }
    // Called by each test and not by SetUp, so that devices can be added and the wheel layer
    // replaced before the device is created and initialised. The system is noted here so that
    // TearDown can release it.
    void Make()
    {
        device = new GameDevice(0);
        system = PCInputLayer::Get()->System();
        device->Initialise();
    }
    host::ScriptedInputSource source;
    ShifterWheel wheel;
    GameDevice* device = nullptr;
    OstrelInputSystem* system = nullptr;
};

} // namespace

TEST_F(GameDeviceWheel, LeavingThirdGearPutsTheShifterInNeutralInTheSamePoll)
{
    const uint32_t keys = source.AddKeyboard("Keys");
    Make();
    source.SetKey(keys, 4, true); // 3: third gear
    device->Poll();
    EXPECT_TRUE(GameDevice::ShifterPresent());
    // Row 11 is third gear and row 16 neutral.
    EXPECT_EQ(device->CurrentValue(11), 1.0f);
    EXPECT_EQ(device->CurrentValue(16), 0.0f);
    source.SetKey(keys, 4, false);
    device->Poll();
    // No key is bound to produce this. Neutral follows from the gear's release and must appear in
    // the poll that sees it, or the car would spend a poll in no gear at all.
    EXPECT_EQ(device->CurrentValue(16), 1.0f);
    // Each poll advances the wheel layer and its engine feedback once.
    EXPECT_EQ(wheel.frames, 2);
    EXPECT_EQ(wheel.feedback, 2);
    EXPECT_TRUE(device->HasSteeringWheel());
    // A force event waits for the vehicle's next update and is handed over once.
    device->GetSteeringWheel()->SetEvent(3, 0.75f);
    device->GetSteeringWheel()->Update(nullptr);
    EXPECT_EQ(wheel.lastType, 3);
    EXPECT_EQ(wheel.lastMagnitude, 0.75f);
    // The event was cleared when it was handed over, so this update passes type 0 and the force
    // does not repeat.
    device->GetSteeringWheel()->Update(nullptr);
    EXPECT_EQ(wheel.lastType, 0);
}

TEST_F(GameDeviceWheel, TheVendorsWheelSteersThroughItsCurveClampedToTheAxis)
{
    source.AddKeyboard("Keys");
    const uint32_t pad = source.AddController(host::kInputTypeDriving, "Wheel", 3, 12, 0);
    host::JoystickState s{};
    // Places the wheel 10000 left of centre, at 22768. The curve doubles the offset, so the axis
    // reads 12768 and the steering value is about 0.61.
    s.x = 32768 - 10000;
    s.y = s.z = 32767;
    source.SetJoystickState(pad, s);
    Make();
    PCControlTable* table = GameDevice::ControlTable();
    // Row 2 is bound directly to the low half of x, so the result does not depend on the layout
    // that the controller's name would select.
    table->SetBinding(kDeviceKindController, 2, true, 0, TInputSpec{kSpecAxisLow, 0, 0});
    device->Poll();
    // Doubled by the curve: 20000 left of centre.
    EXPECT_NEAR(device->CurrentValue(2), (32767.5f - 12768.0f) / 32767.5f, 1e-6f);
    // The offset is now -31768, doubled to -63536, which would put the axis below zero. Without
    // the clamp the value would rise above 1.
    s.x = 1000;
    source.SetJoystickState(pad, s);
    device->Poll();
    EXPECT_FLOAT_EQ(device->CurrentValue(2), 1.0f); // clamped at 0
}

TEST_F(GameDeviceWheel, ACaptureThroughTheDeviceTakesTheNextKeyAndComputesNoValuesMeanwhile)
{
    const uint32_t keys = source.AddKeyboard("Keys");
    Make();
    GameDevice::StartCapture(kDeviceKindKeyboard, kBrake, true, 0);
    // Tab stays down while W is pressed later. Only a key that changes makes an event, so Tab
    // cannot disturb the second poll.
    source.SetKey(keys, 15, true); // Tab: ignored
    device->Poll();
    EXPECT_TRUE(GameDevice::IsCapturing());
    source.SetKey(keys, 17, true); // W
    device->Poll();
    EXPECT_FALSE(GameDevice::IsCapturing());
    EXPECT_EQ(device->CurrentValue(kBrake), 0.0f); // the capturing poll computed nothing
    device->Poll();
    // W is still held, and the first poll after the capture reads it through its new binding.
    EXPECT_EQ(device->CurrentValue(kBrake), 1.0f);
    EXPECT_EQ(device->CurrentValue(kGas), 0.0f); // W left the gas row
}

TEST_F(GameDeviceWheel, AnInactiveApplicationPollsNothing)
{
    const uint32_t keys = source.AddKeyboard("Keys");
    Make();
    SetApplicationActiveQuery([] { return false; });
    source.SetKey(keys, 200, true);
    // The press made in the background is not used up by this poll; the first active poll below
    // picks it up.
    device->Poll();
    EXPECT_EQ(device->CurrentValue(kGas), 0.0f);
    EXPECT_FALSE(device->HasChanged());
    SetApplicationActiveQuery(nullptr);
    device->Poll();
    EXPECT_EQ(device->CurrentValue(kGas), 1.0f);
    EXPECT_TRUE(device->HasChanged());
    // Going to the background with the key held: the value stays and no change is seen.
    SetApplicationActiveQuery([] { return false; });
    source.SetKey(keys, 200, false);
    device->Poll();
    // The values are frozen, not reset to zero, so the row still reads as on although the key is
    // already up.
    EXPECT_EQ(device->CurrentValue(kGas), 1.0f);
    EXPECT_FALSE(device->HasChanged());
}

TEST_F(GameDeviceWheel, StoredBindingsGoToTheirDevicesCheckedAndDefaultsComeBack)
{
    // No recognised wheel: the controllers' names decide their models (a recognised wheel would
    // give every controller its own model code).
    Seam<IWheelWrapper>::Install(nullptr);
    // Controllers 0 and 2 share a name and so a model code, while controller 1 has another.
    // Bindings stored for a model must reach both of the first kind and leave the other alone.
    source.AddKeyboard("Keys");
    source.AddController(host::kInputTypeGamepad, "Pad", 4, 12, 1);
    source.AddController(host::kInputTypeGamepad, "Other", 4, 12, 1);
    source.AddController(host::kInputTypeGamepad, "Pad", 4, 12, 1);
    Make();
    PCControlTable* table = GameDevice::ControlTable();
    ASSERT_NE(table, nullptr);
    // Taken before anything is loaded, so the later checks hold whichever layout the name selects.
    const TInputSpec defaultGas = table->GetBinding(kDeviceKindController, kGas, true, 0);
    // Gas on button 7 and a bad POV direction for the brake's primary.
    int32_t pad[8] = {kSpecButton, 7, kSpecNone, 0, kSpecPov, 9, kSpecButton, 2};
    // There is one bad binding in the data, but it is refused on each of the two matching
    // controllers, hence 2.
    EXPECT_EQ(GameDevice::LoadStoredBindings(ControllerModelCode("Pad"), pad, 8), 2);
    for (int c : {0, 2}) {
        EXPECT_EQ(table->GetBinding(kDeviceKindController, kGas, true, c), (TInputSpec{kSpecButton, c, 7}));
        EXPECT_EQ(table->GetBinding(kDeviceKindController, kBrake, true, c), TInputSpec{});
        EXPECT_EQ(table->GetBinding(kDeviceKindController, kBrake, false, c), (TInputSpec{kSpecButton, c, 2}));
    }
    // The same default as seen from controller 1, since a spec contains its controller's number.
    // An empty binding carries none and has to be compared as it is.
    const TInputSpec otherGas =
        defaultGas.kind == kSpecNone ? TInputSpec{} : TInputSpec{defaultGas.kind, 1, defaultGas.index};
    EXPECT_EQ(table->GetBinding(kDeviceKindController, kGas, true, 1), otherGas); // another model: untouched
    int32_t keys[4] = {kSpecKey, 30, kSpecKey, 300};
    // Model code 1 stands for the keyboard. The refused scan code empties the secondary, so W is
    // gone until the defaults return.
    EXPECT_EQ(GameDevice::LoadStoredBindings(1, keys, 4), 1);
    EXPECT_EQ(table->GetBinding(kDeviceKindKeyboard, kGas, true, 0), KeySpec(30));
    EXPECT_EQ(table->GetBinding(kDeviceKindKeyboard, kGas, false, 0), TInputSpec{}); // scan code 300
    // A result of 0 says that nothing was refused, not that anything was stored.
    EXPECT_EQ(GameDevice::LoadStoredBindings(0x1234u, keys, 4), 0); // no controller of that model
    GameDevice::RestoreDefaultBindings();
    EXPECT_EQ(table->GetBinding(kDeviceKindKeyboard, kGas, false, 0), KeySpec(17));
    EXPECT_EQ(table->GetBinding(kDeviceKindController, kGas, true, 2),
              (TInputSpec{defaultGas.kind, 2, defaultGas.index}));
}

// While the wheel layer holds a recognised wheel, every controller reports that wheel's model:
// restoring defaults gives each of them the wheel's layout.
TEST_F(GameDeviceWheel, ARecognisedWheelGivesEveryControllerItsLayout)
{
    auto RowOf = [](const char* name) {
        for (int row = 0; row < kControlRowCount; ++row)
            if (std::string(PCControlTable::RowName(row)) == name)
                return row;
        return -1;
    };
    source.AddKeyboard("Keys");
    source.AddController(host::kInputTypeGamepad, "Some Pad", 6, 10, 1);
    source.AddController(host::kInputTypeJoystick, "Some Stick", 3, 8, 0);
    Make();
    GameDevice::RestoreDefaultBindings();
    PCControlTable* table = GameDevice::ControlTable();
    // Stops the test here if a controller is missing, because the loop below reads the columns of
    // two.
    ASSERT_GE(GameDevice::GetControllerCount(), 2);
    for (int c = 0; c < 2; ++c) {
        EXPECT_EQ(kModelShifterWheelA, GameDevice::GetModelCode(kDeviceKindController, c));
        // Reverse on button 14 belongs to the wheel's layout. Each controller gets it with its own
        // number in the spec.
        EXPECT_EQ(table->GetBinding(kDeviceKindController, RowOf("GAME_ACTION_SHIFTREVERSE"), true, c),
                  (TInputSpec{kSpecButton, c, 14}))
            << c;
    }
    EXPECT_TRUE(device->IsKnownController());
    // Without the wheel the names decide again.
    Seam<IWheelWrapper>::Install(nullptr);
    // The model code follows the wheel layer at the time of the call, so it changes without
    // creating the device again. The bindings do not: they change when the defaults are restored
    // below.
    EXPECT_EQ(ControllerModelCode("Some Pad"), GameDevice::GetModelCode(kDeviceKindController, 0));
    GameDevice::RestoreDefaultBindings();
    EXPECT_EQ(table->GetBinding(kDeviceKindController, RowOf("GAME_ACTION_SHIFTREVERSE"), true, 0), TInputSpec{});
}
