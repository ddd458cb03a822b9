#pragma once
// Basic types shared by the whole physics SDK: result codes, the one-byte boolean, usage tags
// of memory requests and the single fatal stop.
#include <cstddef>
#include <cstdint>

using hkBool = uint8_t;   // yes/no answers are one byte
using hkUlong = uintptr_t; // an address as an integer

enum hkResult : int { HK_SUCCESS = 0, HK_FAILURE = 1 };

// What a block of memory is for; travels with every request (informational only).
enum hkMemoryUsageTag : int {
    HK_MEMORY_CLASS_NONE = 0,
    HK_MEMORY_CLASS_XML = 1,
    HK_MEMORY_CLASS_DATA = 5,
    HK_MEMORY_CLASS_PACKFILE = 6,
    HK_MEMORY_CLASS_TIMER_IMAGE = 19,
    HK_MEMORY_CLASS_BASE = 21,
    HK_MEMORY_CLASS_STRING = 22,
    HK_MEMORY_CLASS_ARRAY = 23,
    HK_MEMORY_CLASS_STREAM = 26,
    HK_MEMORY_CLASS_MONITOR = 27,
    HK_MEMORY_CLASS_BROADPHASE = 33,
    HK_MEMORY_CLASS_CDINFO = 37,
    HK_MEMORY_CLASS_SHAPE = 39,
    HK_MEMORY_CLASS_STATISTICS = 45,
};

// Ends the process after printing the text; the SDK's one fatal stop (used when memory that a
// caller cannot do without is not available).
[[noreturn]] void hkFatalError(const char* text);
