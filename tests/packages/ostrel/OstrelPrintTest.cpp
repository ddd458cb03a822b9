#include "packages/ostrel/OstrelPrint.h"

#include "host/DebugOutput.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <map>
#include <set>
#include <string>
#include <vector>

namespace {

std::map<std::string, std::string> g_env;

const char* ReadTestEnv(const char* name)
{
    auto found = g_env.find(name);
    return found == g_env.end() ? nullptr : found->second.c_str();
}

struct Delivery {
    int device;
    int channel;
    std::string text;
};
std::vector<Delivery> g_deliveries;

template <int D>
void Capture(int channel, const char* text) { g_deliveries.push_back({D, channel, text}); }

std::string g_debuggerText;
void DebuggerSink(const char* text, void*) { g_debuggerText += text; }

std::set<int> EnabledChannels()
{
    std::set<int> on;
    for (int i = 0; i < kOstrelPrintChannelCount; ++i)
        if (ostrel_print_channel_enabled(i))
            on.insert(i);
    return on;
}

std::set<int> EnabledDevices()
{
    std::set<int> on;
    for (int i = 0; i < kOstrelPrintDeviceCount; ++i)
        if (ostrel_print_device_enabled(i))
            on.insert(i);
    return on;
}

std::set<int> Range(int first, int last)
{
    std::set<int> s;
    for (int i = first; i <= last; ++i)
        s.insert(i);
    return s;
}

class PrintSystem : public ::testing::Test {
protected:
    void SetUp() override
    {
        g_env.clear();
        g_deliveries.clear();
        g_debuggerText.clear();
        ostrel_print_set_env_reader(&ReadTestEnv);
        host::SetDebugOutputSink(&DebuggerSink, nullptr);
    }
    void TearDown() override
    {
        for (int i = 2; i < kOstrelPrintDeviceCount; ++i)
            ostrel_print_device_register(i, nullptr, nullptr);
        g_env.clear();
        Start();
        ostrel_print_set_env_reader(nullptr);
        host::SetDebugOutputSink(nullptr, nullptr);
    }
    void Start()
    {
        ostrel_print_reset();
        ostrel_print_init();
    }
};

struct RoutingCase {
    const char* channelVar; // null: not set
    const char* deviceVar;
    std::set<int> channels;
    std::set<int> devices;
};

TEST_F(PrintSystem, EnvironmentRoutesChannelsAndDevicesAtStart)
{
    const std::string longDebugger = std::string(230, ',') + "print_dev_debugger";
    const std::string cutDebugger = std::string(250, ',') + "print_dev_debugger" + std::string(32, ',');
    const RoutingCase cases[] = {
        {nullptr, nullptr, {2}, {0}},
        {"", "", {2}, {0}},
        {"-print_ch_alert", nullptr, {}, {0}},
        {"!print_ch_alert", nullptr, {}, {0}},
        {"print_ch_all", nullptr, Range(0, 63), {0}},
        {"print_ch_ostrel", nullptr, Range(0, 14), {0}},
        {"print_ch_all -print_ch_ostrel", nullptr, Range(15, 63), {0}},
        {"PRINT_CH_DEBUG", nullptr, {2, 3}, {0}},
        {"print_ch_debug;!print_ch_alert", nullptr, {3}, {0}},
        {"print_ch_file,print_ch_math print_ch_input", nullptr, {2, 7, 9, 11}, {0}},
        {"print_ch_vrek", nullptr, {2, 12}, {0}},      // a tie goes to the lower index
        {"print_ch_a", nullptr, Range(0, 63), {0}},    // "print_ch_all" wins the tie with "print_ch_alert"
        {"xyz", nullptr, {2}, {0}},                    // shares no first character: ignored
        {"-", nullptr, {2}, {0}},                      // an empty name: ignored
        {nullptr, "print_dev_debugger,-print_dev_console", {2}, {1}},
        {nullptr, "print_dev_d", {2}, {0, 1}},
        {nullptr, "-p", {2}, {}},
        {nullptr, "p", {2}, {0}},
        {nullptr, "-print_dev_", {2}, {}},             // the tie goes to the console
        {nullptr, "PRINT_DEV_DEBUGGER", {2}, {0, 1}},
        {nullptr, "zzz , ,", {2}, {0}},
        {nullptr, "print_dev_debugger;-print_dev_console", {2}, {0, 1}}, // ';' does not split devices
        {nullptr, longDebugger.c_str(), {2}, {0, 1}},
        {nullptr, cutDebugger.c_str(), {2}, {0}},      // only "print" survives the first 255 characters
    };
    for (const RoutingCase& c : cases) {
        g_env.clear();
        if (c.channelVar)
            g_env["PRINT_CHANNEL"] = c.channelVar;
        if (c.deviceVar)
            g_env["PRINT_DEVICE"] = c.deviceVar;
        Start();
        const std::string label = std::string(c.channelVar ? c.channelVar : "(unset)") + " / " +
                                  (c.deviceVar ? c.deviceVar : "(unset)");
        EXPECT_EQ(EnabledChannels(), c.channels) << label;
        EXPECT_EQ(EnabledDevices(), c.devices) << label;
    }
}

TEST_F(PrintSystem, ReadsTheProcessEnvironmentByDefault)
{
    ostrel_print_set_env_reader(nullptr);
    setenv("PRINT_DEVICE", "print_dev_debugger", 1);
    setenv("PRINT_CHANNEL", "print_ch_debug", 1);
    Start();
    unsetenv("PRINT_DEVICE");
    unsetenv("PRINT_CHANNEL");
    EXPECT_EQ(EnabledDevices(), (std::set<int>{0, 1}));
    EXPECT_EQ(EnabledChannels(), (std::set<int>{2, 3}));
}

TEST_F(PrintSystem, InitRunsOnceUntilReset)
{
    Start();
    g_env["PRINT_CHANNEL"] = "print_ch_all";
    ostrel_print_init();
    EXPECT_EQ(EnabledChannels(), (std::set<int>{2}));
    Start();
    EXPECT_EQ(EnabledChannels(), Range(0, 63));
}

TEST_F(PrintSystem, InitClearsTheRunTimeSlots)
{
    Start();
    static const char name40[] = "print_ch_mine";
    ostrel_print_channel_name_set(40, name40);
    ostrel_print_device_register(6, "print_dev_six", &Capture<6>);
    ostrel_print_device_register(3, "print_dev_three", &Capture<3>);
    Start();
    EXPECT_EQ(ostrel_print_channel_name(40), nullptr);
    EXPECT_EQ(ostrel_print_device_name(6), nullptr);
    EXPECT_STREQ(ostrel_print_device_name(3), "print_dev_three"); // not a run-time slot
    EXPECT_STREQ(ostrel_print_channel_name(14), "print_ch_vrekrend");
    EXPECT_STREQ(ostrel_print_device_name(1), "print_dev_debugger");
}

TEST_F(PrintSystem, EnvironmentWinsOverTheProgramsCalls)
{
    g_env["PRINT_CHANNEL"] = "-print_ch_debug";
    g_env["PRINT_DEVICE"] = "-print_dev_debugger";
    Start();
    ostrel_print_channel_enable(3, true);
    EXPECT_FALSE(ostrel_print_channel_enabled(3));
    ostrel_print_device_enable(1, true);
    EXPECT_FALSE(ostrel_print_device_enabled(1));
    // The direct setters do not consult the environment.
    ostrel_print_channel_set(3, true);
    EXPECT_TRUE(ostrel_print_channel_enabled(3));
    ostrel_print_device_set(1, true);
    EXPECT_TRUE(ostrel_print_device_enabled(1));
}

TEST_F(PrintSystem, NamingASlotAppliesTheEnvironmentToIt)
{
    g_env["PRINT_CHANNEL"] = "print_ch_custom";
    g_env["PRINT_DEVICE"] = "print_dev_mine";
    Start();
    EXPECT_FALSE(ostrel_print_channel_enabled(40));
    static const char name40[] = "print_ch_custom";
    ostrel_print_channel_name_set(40, name40);
    EXPECT_TRUE(ostrel_print_channel_enabled(40));
    EXPECT_STREQ(ostrel_print_channel_name(40), "print_ch_custom");
    ostrel_print_device_register(6, "print_dev_mine", &Capture<6>);
    EXPECT_TRUE(ostrel_print_device_enabled(6));
}

TEST_F(PrintSystem, EnablingADeviceWithoutFunctionChangesNothing)
{
    g_env["PRINT_DEVICE"] = "-print_dev_console";
    Start();
    ostrel_print_device_enable(3, true);
    EXPECT_FALSE(ostrel_print_device_enabled(3));
    EXPECT_FALSE(ostrel_print_device_enabled(0)); // and the environment was not applied again
    g_env.clear();
    ostrel_print_device_enable(3, true);
    EXPECT_FALSE(ostrel_print_device_enabled(0));
}

TEST_F(PrintSystem, PrintReachesEnabledDevicesInTableOrder)
{
    Start();
    ostrel_print_device_set(0, false);
    ostrel_print_device_register(5, "print_dev_five", &Capture<5>);
    ostrel_print_device_register(2, "print_dev_two", &Capture<2>);
    ostrel_print_device_register(4, "print_dev_four", &Capture<4>);
    ostrel_print_device_enable(5, true);
    ostrel_print_device_enable(2, true);
    ostrel_print_device_set(7, true); // on, but without a function
    ostrel_print(2, "value %d of %s", 42, "x");
    ASSERT_EQ(g_deliveries.size(), 2u);
    EXPECT_EQ(g_deliveries[0].device, 2);
    EXPECT_EQ(g_deliveries[1].device, 5);
    for (const Delivery& d : g_deliveries) {
        EXPECT_EQ(d.channel, 2);
        EXPECT_EQ(d.text, "value 42 of x");
    }
    g_deliveries.clear();
    ostrel_print(3, "off channel");
    ostrel_print(-1, "no such channel");
    ostrel_print(64, "no such channel");
    EXPECT_TRUE(g_deliveries.empty());
    ostrel_print_device_call(4, 9, "direct");
    ASSERT_EQ(g_deliveries.size(), 1u);
    EXPECT_EQ(g_deliveries[0].device, 4);
    EXPECT_EQ(g_deliveries[0].channel, 9);
    ostrel_print_device_call(3, 9, "no function");
    ostrel_print_device_call(8, 9, "no such device");
    EXPECT_EQ(g_deliveries.size(), 1u);
}

TEST_F(PrintSystem, ConsoleAndDebuggerDevicesWriteTheTextVerbatim)
{
    g_env["PRINT_DEVICE"] = "print_dev_debugger";
    Start();
    ::testing::internal::CaptureStdout();
    ostrel_print(2, "%s", "100% plain %n text\n");
    const std::string console = ::testing::internal::GetCapturedStdout();
    EXPECT_EQ(console, "100% plain %n text\n");
    EXPECT_EQ(g_debuggerText, "100% plain %n text\n");
}

TEST_F(PrintSystem, LongOutputIsCutTo2047Characters)
{
    Start();
    ostrel_print_device_set(0, false);
    ostrel_print_device_register(2, "print_dev_two", &Capture<2>);
    ostrel_print_device_set(2, true);
    const std::string longText(5000, 'q');
    ostrel_print(2, "%s%s", longText.c_str(), "tail");
    std::u16string wideFormat(3000, u'w');
    ostrel_wprint(2, wideFormat.c_str());
    ASSERT_EQ(g_deliveries.size(), 2u);
    EXPECT_EQ(g_deliveries[0].text, std::string(2047, 'q'));
    EXPECT_EQ(g_deliveries[1].text, std::string(2047, 'w'));
}

TEST_F(PrintSystem, ChannelSwitchesAllPackageAndSingleEntries)
{
    Start();
    static const char name50[] = "print_ch_fifty";
    ostrel_print_channel_name_set(50, name50); // a named run-time channel is no package channel
    ostrel_print_channel_set(1, true);
    EXPECT_EQ(EnabledChannels(), Range(0, 14));
    ostrel_print_channel_set(0, true);
    EXPECT_EQ(EnabledChannels(), Range(0, 63));
    ostrel_print_channel_set(1, false);
    EXPECT_EQ(EnabledChannels(), Range(15, 63));
    ostrel_print_channel_set(50, false);
    ostrel_print_channel_set(64, true); // out of range: ignored
    ostrel_print_channel_set(-2, true);
    EXPECT_FALSE(ostrel_print_channel_enabled(50));
    EXPECT_EQ(EnabledChannels().size(), 48u);
}

TEST(OstrelPrintPrefix, CountsCaseInsensitiveCommonPrefix)
{
    struct Case {
        const char* a;
        const char* b;
        int length;
    };
    const Case cases[] = {
        {"ABC", "abd", 2},          {"print_dev_D", "print_dev_debugger", 11},
        {"", "print_ch_all", 0},    {"print_ch_all", "print_ch_all", 12},
        {"print_ch_allx", "print_ch_all", 12}, {"[", "{", 0}, {"Z", "z", 1},
        {nullptr, "x", 0},          {"x", nullptr, 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ostrel_print_prefix_length(c.a, c.b), c.length) << (c.a ? c.a : "null") << " / " << (c.b ? c.b : "null");
}

} // namespace
