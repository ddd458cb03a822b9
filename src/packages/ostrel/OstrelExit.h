#pragma once
// The platform core's exit callbacks: a table of 64 functions run, last slot first, when the
// program leaves through ostrel_exit.
using OstrelExitCallback = void (*)();

constexpr int kOstrelExitCallbackCount = 64;

// Stores the callback in the first free slot unless it is already there. Returns false when the
// table is full (nothing is stored then).
bool ostrel_atexit_add(OstrelExitCallback callback);
void ostrel_atexit_remove(OstrelExitCallback callback);
// Calls and clears every slot from the last to the first.
void ostrel_atexit_run();
[[noreturn]] void ostrel_exit();
