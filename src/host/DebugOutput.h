#pragma once
// Debug text for a developer: written to standard error as given (no newline is added).
// Tests may capture it with a sink.

namespace host {

void DebugOutput(const char* text);

// Sends debug text to `sink` instead of standard error (null restores standard error).
using DebugSink = void (*)(const char* text, void* user);
void SetDebugOutputSink(DebugSink sink, void* user);

} // namespace host

namespace host {

// Stops in an attached debugger (a trap signal); does nothing when no debugger is attached.
void DebugBreakIfDebugged();

} // namespace host
