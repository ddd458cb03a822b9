/*
 * Checks how attached controllers are told apart, sorted and classified, with a scripted input
 * source standing in for real devices. The fixture fills the source and the slot table together,
 * so that CollectDeviceRecords can pair filled slots with instance ids and OrderDeviceRecords can
 * then sort the records. The plain tests after it call the ordering, classifying and query
 * functions directly. Several tests change one condition and call again, so the order of their
 * steps matters.
 */
#include "game/input/ControllerIdentification.h"
#include "host/InputDevices.h"

#include <gtest/gtest.h>

using namespace LumatecControllerInput;

namespace {

// The slot table holds one reference per opened device until TearDown releases it; next is the
// slot that the following Add fills.
struct Identification : ::testing::Test {
    host::ScriptedInputSource source;
    ControllerSlots slots;
    int next = 0;

    // An empty path leaves the device without an instance path, which is how the failing passes
    // are set up. Callers must add no more devices than the table has slots.
    uint32_t Add(uint16_t vendor, uint16_t product, const std::string& path, uint32_t kind = host::kInputTypeDriving)
    {
        const uint32_t id = source.AddController(kind, "Controller", 3, 12, 1);
        source.SetProduct(id, vendor, product);
        if (!path.empty())
            source.SetInstancePath(id, path);
        const int s = next++;
        slots.devices[s] = source.CreateDevice(id);
        slots.driving[s] = kind == host::kInputTypeDriving;
        slots.gamePad[s] = kind == host::kInputTypeGamepad;
        slots.joystick[s] = kind == host::kInputTypeJoystick;
        // The slot number doubles as the axis count, so a record that took its count from the
        // wrong slot shows up: slot 1 must yield 1.
        slots.forceAxes[s] = s;
        return id;
    }
    void TearDown() override
    {
        for (host::IInputDevice* d : slots.devices)
            if (d)
                d->Release();
    }
};

} // namespace

TEST_F(Identification, TwoIdenticalWheelsGetDifferentInstanceIds)
{
    Add(0x046D, 0xC29B, "HID\\VID_046D&PID_C29B\\7&AAA&0&0000");
    Add(0x046D, 0xC29B, "HID\\VID_046D&PID_C29B\\7&BBB&0&0000");
    std::vector<ControllerDeviceRecord> records;
    ASSERT_EQ(CollectDeviceRecords(&source, slots, &records), 0);
    ASSERT_EQ(records.size(), 2u);
    // The id is the part of the path after the last backslash, the only part in which these two
    // wheels differ.
    EXPECT_EQ(records[0].deviceId, "7&AAA&0&0000");
    EXPECT_EQ(records[1].deviceId, "7&BBB&0&0000");
    EXPECT_EQ(records[0].type, kControllerWheel);
    EXPECT_EQ(records[1].slot, 1);
    EXPECT_EQ(records[1].forceAxes, 1);
    EXPECT_FALSE(records[0].isXInput);
    EXPECT_EQ(records[0].xinputNumber, -1);
}

TEST_F(Identification, MoreDevicesThanInstanceIdsFailsThePass)
{
    Add(0x046D, 0xC29B, "HID\\VID_046D&PID_C29B\\7&AAA&0&0000");
    Add(0x046D, 0xC29B, ""); // no instance id of its own
    std::vector<ControllerDeviceRecord> records;
    // Two devices share one listed instance id, so the pass fails as a whole: not even the first
    // wheel, which has a path, gets a record.
    EXPECT_EQ(CollectDeviceRecords(&source, slots, &records), kControllerFail);
    EXPECT_TRUE(records.empty());
}

TEST_F(Identification, ADeviceWithoutInstanceOrListFailsThePass)
{
    Add(0x1234, 0x0001, "");
    std::vector<ControllerDeviceRecord> records;
    EXPECT_EQ(CollectDeviceRecords(&source, slots, &records), kControllerFail);
    // The literal 1 is the id the source gave to the device added above; with a path set, the same
    // slot table passes.
    source.SetInstancePath(1, "HID\\VID_1234&PID_0001\\X");
    EXPECT_EQ(CollectDeviceRecords(&source, slots, &records), 0);
    source.FailDeviceList(true);
    EXPECT_EQ(CollectDeviceRecords(&source, slots, &records), kControllerFail);
}

TEST_F(Identification, PadsComeFirstMicrosoftBeforeOthersByNumber)
{
    Add(0x1234, 0x0001, "HID\\VID_1234&PID_0001\\8&A");                                    // plain device
    Add(0x0E6F, 0x0401, "HID\\VID_0E6F&PID_0401&IG_00\\8&B", host::kInputTypeGamepad);      // other pad 0
    Add(0x045E, 0x028E, "HID\\VID_045E&PID_028E&IG_01\\8&C", host::kInputTypeGamepad);      // Microsoft 1
    Add(0x045E, 0x028F, "HID\\VID_045E&PID_028F&IG_00\\8&D", host::kInputTypeGamepad);      // Microsoft 0
    std::vector<ControllerDeviceRecord> records;
    ASSERT_EQ(CollectDeviceRecords(&source, slots, &records), 0);
    OrderDeviceRecords(&records);
    ASSERT_EQ(records.size(), 4u);
    // Slots were filled as A, B, C, D. D and C lead as Microsoft pads 0 and 1, B follows although
    // its number is also 0, and the plain device A ends the list.
    const char* order[] = {"8&D", "8&C", "8&B", "8&A"};
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(records[i].deviceId, order[i]) << i;
    EXPECT_TRUE(records[0].isXInput);
    EXPECT_EQ(records[1].xinputNumber, 1);
    EXPECT_EQ(records[0].type, kControllerGamePad);
}

TEST(OrderDeviceRecords, ALaterPadWithTheSameNumberReplacesTheEarlier)
{
    std::vector<ControllerDeviceRecord> records(2);
    for (int i = 0; i < 2; ++i) {
        records[i].isXInput = true;
        records[i].vendorId = kVendorMicrosoft;
        records[i].xinputNumber = 2;
        records[i].deviceId = i ? "later" : "earlier";
    }
    OrderDeviceRecords(&records);
    ASSERT_EQ(records.size(), 1u);
    EXPECT_EQ(records[0].deviceId, "later");
}

TEST(ClassifyController, KnownModelsByIndexOthersByFlags)
{
    struct Case {
        int vendor, product;
        bool pad, stick, driving;
        int expected;
    };
    // For listed 046D products the flags do not decide: C29B stays a wheel with the pad flag set,
    // and C286 stays a joystick with the driving flag set. Where flags do decide, stick wins over
    // driving, as C2FF shows. Under vendor 1234, C29B is a wheel only through its driving flag.
    const Case cases[] = {
        {0x046D, 0xC29B, true, false, false, kControllerWheel},
        {0x046D, 0xC293, false, false, false, kControllerWheel},
        {0x046D, 0xC286, false, false, true, kControllerJoystick},
        {0x046D, 0xC285, false, false, false, kControllerJoystick},
        {0x046D, 0xC20A, false, false, false, kControllerGamePad},
        {0x046D, 0xC242, false, false, false, kControllerGamePad},
        {0x046D, 0xC2FF, false, true, true, kControllerJoystick}, // not in the table: flags
        {0x1234, 0xC29B, false, false, true, kControllerWheel},
        {0x1234, 0x0001, false, false, false, kControllerOther},
    };
    for (const Case& k : cases)
        EXPECT_EQ(ClassifyController(k.vendor, k.product, k.pad, k.stick, k.driving), k.expected)
            << std::hex << k.vendor << " " << k.product;
}

TEST(IsXInputDevice, MatchesProductsWhosePresentIdsCarryAPadNumber)
{
    host::ScriptedInputSource source;
    source.AddPresentDevice("HID\\VID_045E&PID_028E&IG_00\\1");
    source.AddPresentDevice("HID\\VID_046D&PID_C29B\\2");
    source.AddPresentDevice("HID\\IG_\\3"); // no ids: reads as product 0
    // The value packs the product id into the high 16 bits and the vendor id into the low 16:
    // 0x028E045E is vendor 045E, product 028E.
    EXPECT_TRUE(IsXInputDevice(&source, 0x028E045Eu));
    EXPECT_FALSE(IsXInputDevice(&source, 0xC29B046Du));
    EXPECT_TRUE(IsXInputDevice(&source, 0));
    source.FailDeviceList(true);
    EXPECT_FALSE(IsXInputDevice(&source, 0x028E045Eu));
}

TEST(FindHidInstances, PrefixIsUpperCaseHex)
{
    host::ScriptedInputSource source;
    source.AddPresentDevice("HID\\VID_046D&PID_C29B\\a");
    source.AddPresentDevice("hid\\vid_046d&pid_c29b\\b"); // the match is case-sensitive
    source.AddPresentDevice("HID\\VID_046D&PID_C29B&MI_00\\c");
    std::vector<std::string> out;
    // Only the start of an id is compared, so the entry with &MI_00 after the product matches too.
    ASSERT_EQ(FindHidInstances(&source, 0x046D, 0xC29B, &out), 0);
    EXPECT_EQ(out, (std::vector<std::string>{"HID\\VID_046D&PID_C29B\\a", "HID\\VID_046D&PID_C29B&MI_00\\c"}));
}

TEST(ControllerQueries, ManufacturerAndModel)
{
    host::ScriptedInputSource source;
    const uint32_t id = source.AddController(host::kInputTypeDriving, "W", 3, 12, 1);
    host::IInputDevice* device = source.CreateDevice(id);
    LumaGameControllerDI c(0, nullptr);
    c.SetProduct(0x046D, 0xC294);
    EXPECT_FALSE(IsManufacturer(c, 0)); // no device yet
    c.SetDevice(device);
    // Index 0 accepts vendor 046D, index 1 vendor 045E, and index 2 accepts 0x1111, which is
    // neither.
    EXPECT_TRUE(IsManufacturer(c, 0));
    EXPECT_FALSE(IsManufacturer(c, 1));
    EXPECT_FALSE(IsManufacturer(c, 2));
    EXPECT_FALSE(IsManufacturer(c, 7));
    EXPECT_TRUE(IsModel(c, 5));
    EXPECT_FALSE(IsModel(c, 0));
    EXPECT_FALSE(IsModel(c, 22));
    EXPECT_FALSE(IsModel(c, -1));
    c.SetProduct(0x045E, 0xC294);
    EXPECT_TRUE(IsManufacturer(c, 1));
    // The product alone is not enough: C294 was model 5 under vendor 046D but is not under 045E.
    EXPECT_FALSE(IsModel(c, 5));
    c.SetProduct(0x1111, 1);
    EXPECT_TRUE(IsManufacturer(c, 2));
    device->Release();
}
