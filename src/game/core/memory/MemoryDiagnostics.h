#pragma once
// Text output and the fatal stop of the core library's memory code. Reports (pool dumps,
// validation failures, exhaustion) are printed here, and every corrupt or exhausted state ends
// the program through bMemoryFatal, which prints its message and stops without unwinding.
#include <cstdarg>

// Prints formatted text on the memory framework's debug output (the error stream by default).
void bMemoryPrintf(const char* format, ...) __attribute__((format(printf, 1, 2)));
void bMemoryVPrintf(const char* format, va_list args);

// Prints the message (if any) and stops the program through the memory framework's fatal stop.
[[noreturn]] void bMemoryFatal(const char* format, ...) __attribute__((format(printf, 1, 2)));
