#pragma once
// Debug text of the core library. All of it ends in bDebugOutput, which prints only while the
// debug printing switch is on; the switch is off at start and only bSetDebugPrinting turns it on.
// A hook (the input recorder's, for one) may take the text instead of the console and debugger.
#include <cstdint>

// Takes the text; returning true keeps it from the console and the debugger.
using bDebugPrintHook = bool (*)(int8_t level, const char* text);

void bSetDebugPrinting(bool on);
bool bIsDebugPrinting();

// Returns 1 when the hook took the text, else 0 (also while the switch is off). The text is
// written as it is, never read as a format.
int bDebugOutput(int8_t level, const char* text);

// Installs the hook, or removes it with null.
void bSetDebugPrintHook(bDebugPrintHook hook);
