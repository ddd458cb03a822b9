/*
 * Drives ControllerInput through a scripted device source, a host window and a manual clock, so
 * that arrivals, removals, focus changes and retries happen at chosen moments. Device changes
 * reach the window as messages; a test dispatches them with Pump or Send and then calls Update
 * before it checks the slots. Time moves only when a test advances it, which makes the retry
 * counts exact. The last test sends its notices from a second thread while the main thread keeps
 * updating.
 */
#include "game/input/ControllerInput.h"
#include "host/Clock.h"
#include "host/InputDevices.h"
#include "host/Window.h"

#include <gtest/gtest.h>

#include <cstring>
#include <thread>

using namespace LumatecEZWheelWrapper;
using namespace LumatecControllerInput;

namespace {

// Clock units in one millisecond; the manual clock is set and advanced in these units.
constexpr uint64_t kMs = 1000000;

struct ControllerInputTest : ::testing::Test {
    host::ScriptedInputSource source;
    host::Window window;
    int serial = 0;

    void SetUp() override
    {
        host::UseManualClock(1000 * kMs);
        window.RegisterClass("GameFrame", 0, nullptr);
        window.Create("Game", host::WS_POPUP_CAPTION, host::Rect{0, 0, 640, 480});
    }
    void TearDown() override
    {
        window.Reset();
        host::SetClockSource(nullptr);
    }
    // The running serial keeps the instance ids of identical wheels distinct: the first wheel gets
    // 7&1&0&0000, and with the tail "Ab" it would get 7&Ab1&0&0000.
    uint32_t AddWheel(uint16_t product = 0xC29B, const std::string& tail = "")
    {
        const uint32_t id = source.AddController(host::kInputTypeDriving, "Wheel", 3, 12, 1, host::kEffectConstantForce);
        source.SetProduct(id, 0x046D, product);
        char path[96];
        std::snprintf(path, sizeof path, "HID\\VID_046D&PID_%04X\\7&%s%d&0&0000", product, tail.c_str(), ++serial);
        source.SetInstancePath(id, path);
        return id;
    }
    // The IG_ part of the path carries the pad number and is what marks the device as a pad; the
    // product is 028E whatever the vendor.
    uint32_t AddPad(uint16_t vendor, int number)
    {
        const uint32_t id = source.AddController(host::kInputTypeGamepad, "Pad", 6, 10, 1);
        source.SetProduct(id, vendor, 0x028E);
        char path[96];
        std::snprintf(path, sizeof path, "HID\\VID_%04X&PID_028E&IG_%02d\\8&%d&0&0000", vendor, number, ++serial);
        source.SetInstancePath(id, path);
        return id;
    }
    // Empties the queue. Messages that carry a pointer need their record alive until this has run.
    void Pump()
    {
        host::WindowMessage m;
        while (window.PeekMessage(&m))
            window.Dispatch(m);
    }
    void AdvanceMs(uint64_t ms) { host::AdvanceManualClock(ms * kMs); }
};

} // namespace

TEST(RetryTimers, FiresOnceAStepInsideItsWindow)
{
    RetryTimers timers;
    EXPECT_FALSE(timers.Fires(0, 100)); // no entry
    // The window runs from 1000 to 8000 in steps of 1500, so the fifth step begins at 7000 and a
    // sixth, at 8500, would fall outside. Polling every 100 hits each step many times, yet each
    // fires once.
    timers.Set(0, 1000, 1000 + 7000, 1500);
    std::vector<uint32_t> fired;
    for (uint32_t t = 0; t <= 10000; t += 100)
        if (timers.Fires(0, t))
            fired.push_back(t);
    EXPECT_EQ(fired, (std::vector<uint32_t>{1000, 2500, 4000, 5500, 7000}));
    timers.Set(0, 20000, 20000 + 7000, 1500); // setting again starts a new window
    // The first poll need not hit the start exactly: 20050 uses up the step that began at 20000,
    // so 20100 is refused.
    EXPECT_TRUE(timers.Fires(0, 20050));
    EXPECT_FALSE(timers.Fires(0, 20100));
    timers.Set(1, 50, 10, 5); // end before start never fires
    EXPECT_FALSE(timers.Fires(1, 50));
}

TEST_F(ControllerInputTest, AFifthControllerIsIgnoredAndSlotsFillInOrder)
{
    uint32_t ids[5];
    // All five products differ, so the product found in a slot proves which wheel went there; the
    // fifth, C291, must be left out.
    const uint16_t products[5] = {0xC29B, 0xC294, 0xC298, 0xC295, 0xC291};
    for (int i = 0; i < 5; ++i)
        ids[i] = AddWheel(products[i]);
    ControllerInput input(&window, true, &source);
    ASSERT_EQ(input.Count(), 4);
    for (int s = 0; s < 4; ++s) {
        ASSERT_NE(input.Controller(s), nullptr);
        EXPECT_EQ(input.Controller(s)->ProductId(), products[s]) << s;
        EXPECT_EQ(input.Controller(s)->Type(), kControllerWheel);
        EXPECT_EQ(input.Controller(s)->GetForceAxisCount(), 1);
        EXPECT_TRUE(source.AutoCenterOff(ids[s]));
        EXPECT_TRUE(source.CooperativeLevelSet(ids[s]));
        int32_t lo, hi;
        source.AxisRange(ids[s], &lo, &hi);
        EXPECT_EQ(lo, -32768);
        EXPECT_EQ(hi, 32767);
    }
    EXPECT_EQ(source.OpenDevices(), 4);
    // A second pass with the same devices makes nothing new and keeps no extra device open.
    EXPECT_EQ(input.Enumerate(false), 0);
    EXPECT_EQ(input.Count(), 4);
    EXPECT_EQ(source.OpenDevices(), 4);
}

TEST_F(ControllerInputTest, ARemovalDeletesOnlyTheMatchingControllerInAnyCase)
{
    // Mixed case in the ids, all lower case in the notice: only a match that ignores the case of
    // both sides finds the controller.
    AddWheel(0xC29B, "Ab");
    const uint32_t middle = AddWheel(0xC29B, "Ab");
    AddWheel(0xC294, "Ab");
    ControllerInput input(&window, true, &source);
    ASSERT_EQ(input.Count(), 3);
    const std::string kept0 = input.Controller(0)->DeviceId();
    const std::string kept2 = input.Controller(2)->DeviceId();
    EXPECT_NE(kept0, input.Controller(1)->DeviceId()); // identical wheels, different ids
    ASSERT_NE(std::string(input.Controller(1)->DeviceId()).find("Ab"), std::string::npos);

    // Detaching queues the removal notice in the window; nothing has reached the controllers yet,
    // so the message can still be altered.
    source.SetAttached(middle, false);
    // The notice carries the id in another case; the match ignores case.
    host::WindowMessage m;
    ASSERT_TRUE(window.PeekMessage(&m));
    ASSERT_EQ(m.message, host::WM_DEVICECHANGE);
    // lParam points at the broadcast record, with the device name after its header. The name is
    // changed in place, so the dispatched message carries the lower-case text.
    char* name = reinterpret_cast<char*>(m.lParam) + host::kDeviceBroadcastHeader;
    for (char* p = name; *p; ++p)
        *p = char(std::tolower(static_cast<unsigned char>(*p)));
    window.Dispatch(m);
    input.Update();
    EXPECT_EQ(input.Count(), 2);
    EXPECT_EQ(input.Controller(1), nullptr);
    EXPECT_EQ(input.Controller(0)->DeviceId(), kept0);
    EXPECT_EQ(input.Controller(2)->DeviceId(), kept2);
    EXPECT_EQ(source.OpenDevices(), 2); // the removed controller's device is given back

    // A later arrival fills the first empty slot.
    const uint32_t fresh = AddWheel(0xC298);
    // Detaching and attaching again produces an arrival notice for a device that was added after
    // the input was built. The removal is pumped and handled first, so that the two notices are
    // not mixed.
    source.SetAttached(fresh, false);
    Pump();
    input.Update();
    source.SetAttached(fresh, true);
    Pump();
    input.Update();
    ASSERT_NE(input.Controller(1), nullptr);
    EXPECT_EQ(input.Controller(1)->ProductId(), 0xC298);
}

TEST_F(ControllerInputTest, ANewDeviceNotReadyIsRetriedForSevenSeconds)
{
    ControllerInput input(&window, true, &source);
    EXPECT_EQ(input.Count(), 0);
    const uint32_t wheel = AddWheel();
    source.SetInstancePath(wheel, ""); // its instance id is not there yet: the pass fails
    source.SetAttached(wheel, false);
    source.SetAttached(wheel, true);
    // No notice without an instance id; post the arrival as the platform would.
    std::vector<uint8_t> record(host::kDeviceBroadcastHeader + 8, 0);
    // The record begins with its own size in 4 bytes and the device type in the next 4. The 8 zero
    // bytes after the header make an empty name. Posting passes only the address, so the record
    // has to outlive Pump.
    const uint32_t size = uint32_t(record.size());
    std::memcpy(record.data(), &size, 4);
    std::memcpy(record.data() + 4, &host::kDeviceTypeInterface, 4);
    window.Post(host::WM_DEVICECHANGE, host::kDeviceArrival, reinterpret_cast<intptr_t>(record.data()));
    Pump();
    input.Update();
    EXPECT_EQ(input.Count(), 0);
    // Counted from the arrival, the updates come at 0, 1600, 2600 and 3200 ms. With steps of 1500
    // ms, 1600 and 2600 lie in the same step, so the path set in between is noticed only at 3200,
    // in the step that starts at 3000.
    AdvanceMs(1600);
    input.Update();
    EXPECT_EQ(input.Count(), 0);
    source.SetInstancePath(wheel, "HID\\VID_046D&PID_C29B\\7&late&0&0000"); // the driver is ready
    AdvanceMs(1000);
    input.Update(); // same step: no retry yet
    EXPECT_EQ(input.Count(), 0);
    AdvanceMs(600);
    input.Update();
    EXPECT_EQ(input.Count(), 1);
}

TEST_F(ControllerInputTest, FocusReturnSwitchesActuatorsOnAgainForSevenSeconds)
{
    const uint32_t wheel = AddWheel();
    ControllerInput input(&window, true, &source);
    input.Update(); // acquires and switches on
    ASSERT_TRUE(input.Controller(0)->ActuatorsOn());
    window.Send(host::WM_ACTIVATEAPP, 0);
    EXPECT_FALSE(source.XInputEnabled());
    window.Send(host::WM_ACTIVATEAPP, 1);
    EXPECT_TRUE(source.XInputEnabled());
    // Taken after focus has returned, so only the repeats count. A 7 s window with 1500 ms steps
    // fires at 0, 1500, 3000, 4500 and 6000 ms, which makes 5; the updates up to 10 s show that it
    // then stops.
    const int before = source.ForceCommands(wheel);
    for (int step = 0; step <= 100; ++step) { // 10 s in 100 ms frames
        input.Update();
        AdvanceMs(100);
    }
    EXPECT_EQ(source.ForceCommands(wheel) - before, 5);
}

TEST_F(ControllerInputTest, PadsTakeConnectedUserIndexesThenTheLowestFree)
{
    source.SetXInputPad(0, true);
    source.SetXInputPad(2, true);
    AddPad(0x045E, 0);
    AddPad(0x045E, 1);
    ControllerInput input(&window, false, &source); // pads are found through the device layer
    ASSERT_EQ(input.Count(), 2);
    EXPECT_TRUE(input.Controller(0)->IsXInput());
    EXPECT_EQ(input.Controller(0)->GetXInputIndex(), 0);
    // The number in the path does not decide the user index: the pad with IG_01 gets 2, because 0
    // and 2 are the connected ones.
    EXPECT_EQ(input.Controller(1)->GetXInputIndex(), 2);
    const uint32_t late = AddPad(0x0E6F, 3);
    source.SetAttached(late, false);
    Pump();
    input.Update();
    source.SetAttached(late, true);
    Pump();
    input.Update();
    ASSERT_EQ(input.Count(), 3);
    // Both connected indexes are taken, so the late pad gets the lowest free one, 1, and not the 3
    // from its path.
    EXPECT_EQ(input.Controller(2)->GetXInputIndex(), 1);
}

TEST_F(ControllerInputTest, WithSkipSetPadsAreNotOpenedThroughTheDeviceLayer)
{
    const uint32_t pad = AddPad(0x045E, 0);
    AddWheel();
    ControllerInput input(&window, true, &source);
    EXPECT_EQ(input.Count(), 1);
    EXPECT_FALSE(input.Controller(0)->IsXInput());
    // The flag has to act before the device is acquired; dropping the pad afterwards would leave a
    // call counted here.
    EXPECT_EQ(source.AcquireCalls(pad), 0);
}

TEST_F(ControllerInputTest, MalformedNoticesRecordNothing)
{
    AddWheel();
    ControllerInput input(&window, true, &source);
    // The last name is the telling one: it holds the wheel's real instance id, 7&1&0&0000, but no
    // closing hash follows. Accepting it would remove the wheel and fail the count below.
    const char* names[] = {"no hashes", "\\\\?\\HID#only-one", "\\\\?\\HID#VID#7&1&0&0000"};
    for (const char* n : names) {
        std::vector<uint8_t> record(host::kDeviceBroadcastHeader + std::strlen(n) + 1, 0);
        const uint32_t size = uint32_t(record.size());
        std::memcpy(record.data(), &size, 4);
        std::memcpy(record.data() + 4, &host::kDeviceTypeInterface, 4);
        std::memcpy(record.data() + host::kDeviceBroadcastHeader, n, std::strlen(n));
        window.Send(host::WM_DEVICECHANGE, host::kDeviceRemoveComplete, reinterpret_cast<intptr_t>(record.data()));
    }
    // A record too short for a name, and one whose name has no NUL within its size.
    std::vector<uint8_t> shortRecord(host::kDeviceBroadcastHeader, 0);
    // The stated size covers the header alone, so no byte of a name belongs to this record.
    const uint32_t shortSize = uint32_t(shortRecord.size());
    std::memcpy(shortRecord.data(), &shortSize, 4);
    std::memcpy(shortRecord.data() + 4, &host::kDeviceTypeInterface, 4);
    window.Send(host::WM_DEVICECHANGE, host::kDeviceRemoveComplete, reinterpret_cast<intptr_t>(shortRecord.data()));
    input.Update();
    EXPECT_EQ(input.Count(), 1);
}

TEST_F(ControllerInputTest, WithoutAnInputSystemNothingIsMadeButUpdatesRun)
{
    ControllerInput input(&window, true, nullptr);
    EXPECT_EQ(input.Enumerate(false), kControllerFail);
    window.Send(host::WM_ACTIVATEAPP, 1);
    input.Update();
    EXPECT_EQ(input.Count(), 0);
}

TEST_F(ControllerInputTest, NoticesFromThePumpingThreadMeetUpdatesSafely)
{
    for (int i = 0; i < 4; ++i)
        AddWheel(0xC29B);
    ControllerInput input(&window, true, &source);
    ASSERT_EQ(input.Count(), 4);
    std::string names[4];
    // The names are built before the thread starts, so it never has to read controllers that
    // Update may be deleting.
    for (int s = 0; s < 4; ++s)
        names[s] = std::string("\\\\?\\HID#VID_046D&PID_C29B#") + input.Controller(s)->DeviceId() + "#{x}";
    std::thread pump([&] {
        for (int s = 0; s < 4; ++s) {
            std::vector<uint8_t> record(host::kDeviceBroadcastHeader + names[s].size() + 1, 0);
            const uint32_t size = uint32_t(record.size());
            std::memcpy(record.data(), &size, 4);
            std::memcpy(record.data() + 4, &host::kDeviceTypeInterface, 4);
            std::memcpy(record.data() + host::kDeviceBroadcastHeader, names[s].data(), names[s].size());
            // The record lives for one turn of the loop, so the handler must be done with it when
            // Send returns.
            window.Send(host::WM_DEVICECHANGE, host::kDeviceRemoveComplete, reinterpret_cast<intptr_t>(record.data()));
        }
    });
    // Updates run while notices come in. The 200 frames bound the loop, which may end before the
    // thread has sent them all; the Update after join picks up whatever is left.
    for (int frame = 0; frame < 200 && input.Count() > 0; ++frame)
        input.Update();
    pump.join();
    input.Update();
    EXPECT_EQ(input.Count(), 0);
    EXPECT_EQ(source.OpenDevices(), 0);
}
