#include "packages/ostrel/OstrelPrint.h"

#include "host/DebugOutput.h"
#include "packages/ostrel/OstrelWideFormat.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

struct Channel {
    const char* name;
    bool enabled;
    bool package;
};

struct Device {
    const char* name;
    OstrelPrintDeviceFunction function;
    bool enabled;
};

void ConsoleDevice(int, const char* text) { std::printf("%s", text); }
void DebuggerDevice(int, const char* text) { host::DebugOutput(text); }

// Until ostrel_print_init runs, the alert channel and the console are on.
Channel g_channels[kOstrelPrintChannelCount] = {
    {"print_ch_all", false, true},      {"print_ch_ostrel", false, true},  {"print_ch_alert", true, true},
    {"print_ch_debug", false, true},    {"print_ch_std", false, true},     {"print_ch_system", false, true},
    {"print_ch_codec", false, true},    {"print_ch_math", false, true},    {"print_ch_memory", false, true},
    {"print_ch_file", false, true},     {"print_ch_stream", false, true},  {"print_ch_input", false, true},
    {"print_ch_vrekcore", false, true}, {"print_ch_vrekanim", false, true}, {"print_ch_vrekrend", false, true},
};

Device g_devices[kOstrelPrintDeviceCount] = {
    {"print_dev_console", &ConsoleDevice, true},
    {"print_dev_debugger", &DebuggerDevice, false},
};

bool g_started = false;

const char* DefaultEnv(const char* name) { return std::getenv(name); }
OstrelEnvReader g_env = &DefaultEnv;

constexpr size_t kValueLimit = 255;

char Lower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

bool IsIn(char c, const char* set) { return c && std::strchr(set, c) != nullptr; }

// Walks the tokens of a lower-cased copy of value (its first 255 characters). For each token the
// entry whose name shares the longest prefix with it (the lower index on a tie; at least one
// character) is switched on, or off when the token starts with one of offMarks.
template <typename NameOf, typename Apply>
void ApplyValue(const char* value, const char* separators, const char* offMarks, int count, NameOf nameOf,
                Apply apply)
{
    if (!value)
        return;
    char copy[kValueLimit + 1];
    size_t length = 0;
    while (length < kValueLimit && value[length]) {
        copy[length] = Lower(value[length]);
        ++length;
    }
    copy[length] = '\0';

    size_t i = 0;
    while (i < length) {
        while (i < length && IsIn(copy[i], separators))
            ++i;
        if (i >= length)
            break;
        const size_t begin = i;
        while (i < length && !IsIn(copy[i], separators))
            ++i;
        copy[i] = '\0';
        const char* token = copy + begin;
        ++i;
        bool on = true;
        if (IsIn(*token, offMarks)) {
            on = false;
            ++token;
        }
        int best = -1;
        int bestLength = 0;
        for (int index = 0; index < count; ++index) {
            const char* name = nameOf(index);
            if (!name)
                continue;
            const int shared = ostrel_print_prefix_length(token, name);
            if (shared > bestLength) {
                bestLength = shared;
                best = index;
            }
        }
        if (best >= 0)
            apply(best, on);
    }
}

void ReapplyDevices() { ostrel_print_apply_devices(g_env("PRINT_DEVICE")); }
void ReapplyChannels() { ostrel_print_apply_channels(g_env("PRINT_CHANNEL")); }

bool ValidChannel(int index) { return index >= 0 && index < kOstrelPrintChannelCount; }
bool ValidDevice(int index) { return index >= 0 && index < kOstrelPrintDeviceCount; }

void Emit(int channel, const char* text)
{
    for (const Device& device : g_devices)
        if (device.enabled && device.function)
            device.function(channel, text);
}

} // namespace

void ostrel_print_set_env_reader(OstrelEnvReader reader) { g_env = reader ? reader : &DefaultEnv; }

void ostrel_print_init()
{
    if (g_started)
        return;
    g_started = true;
    for (Device& device : g_devices)
        device.enabled = false;
    for (Channel& channel : g_channels)
        channel.enabled = false;
    for (int i = 6; i < kOstrelPrintDeviceCount; ++i) {
        g_devices[i].name = nullptr;
        g_devices[i].function = nullptr;
    }
    for (int i = 32; i < kOstrelPrintChannelCount; ++i) {
        g_channels[i].name = nullptr;
        g_channels[i].package = false;
    }
    ostrel_print_channel_enable(kOstrelChannelAlert, true);
    ostrel_print_device_enable(kOstrelDeviceConsole, true);
}

void ostrel_print_reset() { g_started = false; }

void ostrel_vprint(int channel, const char* format, va_list arguments)
{
    if (!ValidChannel(channel) || !g_channels[channel].enabled || !format)
        return;
    char text[kOstrelPrintBufferSize];
    std::vsnprintf(text, sizeof text, format, arguments);
    Emit(channel, text);
}

void ostrel_print(int channel, const char* format, ...)
{
    va_list arguments;
    va_start(arguments, format);
    ostrel_vprint(channel, format, arguments);
    va_end(arguments);
}

void ostrel_wprint(int channel, const char16_t* format, ...)
{
    if (!ValidChannel(channel) || !g_channels[channel].enabled || !format)
        return;
    char text[kOstrelPrintBufferSize];
    va_list arguments;
    va_start(arguments, format);
    ostrel_wide_format(text, sizeof text, format, arguments);
    va_end(arguments);
    Emit(channel, text);
}

void ostrel_print_channel_set(int index, bool on)
{
    if (index == kOstrelChannelAll) {
        for (Channel& channel : g_channels)
            channel.enabled = on;
    } else if (index == kOstrelChannelOstrel) {
        for (Channel& channel : g_channels)
            if (channel.package)
                channel.enabled = on;
    } else if (ValidChannel(index)) {
        g_channels[index].enabled = on;
    }
}

void ostrel_print_channel_enable(int index, bool on)
{
    ostrel_print_channel_set(index, on);
    ReapplyChannels();
}

void ostrel_print_channel_name_set(int index, const char* name)
{
    if (!ValidChannel(index))
        return;
    g_channels[index].name = name;
    ReapplyChannels();
}

bool ostrel_print_channel_enabled(int index) { return ValidChannel(index) && g_channels[index].enabled; }

const char* ostrel_print_channel_name(int index) { return ValidChannel(index) ? g_channels[index].name : nullptr; }

void ostrel_print_device_set(int index, bool on)
{
    if (ValidDevice(index))
        g_devices[index].enabled = on;
}

void ostrel_print_device_enable(int index, bool on)
{
    if (!ValidDevice(index) || !g_devices[index].function)
        return;
    g_devices[index].enabled = on;
    ReapplyDevices();
}

void ostrel_print_device_register(int index, const char* name, OstrelPrintDeviceFunction function)
{
    if (!ValidDevice(index))
        return;
    g_devices[index].name = name;
    g_devices[index].function = function;
    ReapplyDevices();
}

bool ostrel_print_device_enabled(int index) { return ValidDevice(index) && g_devices[index].enabled; }

const char* ostrel_print_device_name(int index) { return ValidDevice(index) ? g_devices[index].name : nullptr; }

void ostrel_print_device_call(int index, int channel, const char* text)
{
    if (ValidDevice(index) && g_devices[index].function && text)
        g_devices[index].function(channel, text);
}

void ostrel_print_apply_devices(const char* value)
{
    ApplyValue(value, " ,", "-", kOstrelPrintDeviceCount, [](int i) { return g_devices[i].name; },
               [](int i, bool on) { g_devices[i].enabled = on; });
}

void ostrel_print_apply_channels(const char* value)
{
    ApplyValue(value, " ,;", "-!", kOstrelPrintChannelCount, [](int i) { return g_channels[i].name; },
               [](int i, bool on) { ostrel_print_channel_set(i, on); });
}

int ostrel_print_prefix_length(const char* a, const char* b)
{
    if (!a || !b)
        return 0;
    int n = 0;
    while (a[n] && b[n] && Lower(a[n]) == Lower(b[n]))
        ++n;
    return n;
}
