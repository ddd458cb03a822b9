#pragma once
// Where the memory framework's messages and report files go, and the one function through which
// it stops the program.
#include <cstdarg>
#include <cstddef>

namespace MemoryFramework {

// Prints formatted text on the framework's debug output (the host's debug output unless
// replaced).
void DebugPrint(const char* format, ...) __attribute__((format(printf, 1, 2)));
using DebugSink = void (*)(const char* text);
// Replaces the debug output (null restores stderr).
void SetDebugSink(DebugSink sink);

// Stops the program after a message through the host's one fatal stop: the message goes to
// standard error, the fatal handler (if any) runs, then the process ends at once with exit code
// 3 (no unwinding).
[[noreturn]] void FatalStop(const char* format, ...) __attribute__((format(printf, 1, 2)));
using FatalHandler = void (*)(const char* message);
// Sets the host's fatal handler (null removes it). A handler that returns is followed by the
// ending, so a stop never returns.
void SetFatalHandler(FatalHandler handler);
constexpr int kFatalExitCode = 3;

// Folder that report files ("MemoryExhausted.log", ...) are written to; null or empty = the
// working directory. The framework never allocates for it (at most 1,023 characters are kept).
void SetReportFolder(const char* folder);
const char* GetReportFolder();
// The folder joined with the file name, cut to the buffer; the buffer.
char* ReportPath(const char* fileName, char* buffer, size_t capacity);

} // namespace MemoryFramework
