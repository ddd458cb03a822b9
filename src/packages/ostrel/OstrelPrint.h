#pragma once
// Print channels and devices of the platform core. Text printed on an enabled channel goes to
// every enabled device. The environment variables "PRINT_CHANNEL" and "PRINT_DEVICE" name
// channels and devices to turn on (or, after '-', off; '!' too for channels) and are applied again
// after every enabling call, so the environment always wins over the program's own settings.
#include <cstdarg>

using OstrelPrintDeviceFunction = void (*)(int channel, const char* text);
// Reads an environment variable; null when it is not set.
using OstrelEnvReader = const char* (*)(const char* name);

constexpr int kOstrelPrintChannelCount = 64;
constexpr int kOstrelPrintDeviceCount = 8;
constexpr int kOstrelPrintBufferSize = 2048;

// Built-in channels and devices.
constexpr int kOstrelChannelAll = 0;     // "print_ch_all": switches every channel
constexpr int kOstrelChannelOstrel = 1;  // "print_ch_ostrel": switches every package channel
constexpr int kOstrelChannelAlert = 2;   // "print_ch_alert"
constexpr int kOstrelDeviceConsole = 0;  // "print_dev_console": standard output
constexpr int kOstrelDeviceDebugger = 1; // "print_dev_debugger"

// Where the environment is read (null restores getenv).
void ostrel_print_set_env_reader(OstrelEnvReader reader);

// Once until ostrel_print_reset: everything off, run-time slots cleared, then the alert channel
// and the console device on, each followed by the environment.
void ostrel_print_init();
void ostrel_print_reset();

// Formats into 2048 bytes (longer text is cut to 2047 characters).
void ostrel_print(int channel, const char* format, ...) __attribute__((format(printf, 2, 3)));
void ostrel_vprint(int channel, const char* format, va_list arguments);
// The same with a 16-bit format; every unit of the result is narrowed to its low byte.
void ostrel_wprint(int channel, const char16_t* format, ...);

void ostrel_print_channel_set(int index, bool on);
void ostrel_print_channel_enable(int index, bool on);
void ostrel_print_channel_name_set(int index, const char* name); // the text must outlive the entry
bool ostrel_print_channel_enabled(int index);
const char* ostrel_print_channel_name(int index);

void ostrel_print_device_set(int index, bool on);
void ostrel_print_device_enable(int index, bool on); // a device without a function is left alone
void ostrel_print_device_register(int index, const char* name, OstrelPrintDeviceFunction function);
bool ostrel_print_device_enabled(int index);
const char* ostrel_print_device_name(int index);
void ostrel_print_device_call(int index, int channel, const char* text);

// Apply a PRINT_DEVICE / PRINT_CHANNEL value (null does nothing).
void ostrel_print_apply_devices(const char* value);
void ostrel_print_apply_channels(const char* value);
// Length of the common prefix of two texts, letters compared case-insensitively.
int ostrel_print_prefix_length(const char* a, const char* b);
