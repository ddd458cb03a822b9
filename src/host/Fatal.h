#pragma once
// The one way the program stops on a corrupt or impossible state: the message goes to standard
// error, then the process ends at once (no unwinding, exit code 3). Every library's fatal path
// formats its message and calls FatalStop.
namespace host {

constexpr int kFatalExitCode = 3;

[[noreturn]] void FatalStop(const char* message);

// Formats like printf (bounded to 1 KiB), then stops.
[[noreturn]] void FatalStopf(const char* format, ...) __attribute__((format(printf, 1, 2)));

// Tests may observe stops: the handler runs after the message is printed. A handler that returns
// is followed by the default ending, so a stop never returns.
using FatalHandler = void (*)(const char* message);
void SetFatalHandler(FatalHandler handler);

} // namespace host
