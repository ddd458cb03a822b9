#pragma once
// How the program tells the user about a problem, and the one way it stops on a corrupt or
// impossible state.
//
// FatalStop: what was printed to standard output so far is flushed (a trace sent to a file keeps
// every line), the message goes to standard error, then the process ends at once (no unwinding,
// exit code 3). Every library's fatal path formats its message and calls FatalStop.
//
// Reportf: a problem the program goes on after (or ends after in its own way): one line on
// standard error, "nightrun: " and the text, printed always (whatever the debug printing switch).
namespace host {

constexpr int kFatalExitCode = 3;

[[noreturn]] void FatalStop(const char* message);

// Formats like printf (bounded to 1 KiB), then stops.
[[noreturn]] void FatalStopf(const char* format, ...) __attribute__((format(printf, 1, 2)));

// Tests may observe stops: the handler runs after the message is printed. A handler that returns
// is followed by the default ending, so a stop never returns.
using FatalHandler = void (*)(const char* message);
void SetFatalHandler(FatalHandler handler);

// Formats like printf (bounded to 1 KiB) and prints "nightrun: <text>" on standard error, adding
// the line end when the text has none.
void Reportf(const char* format, ...) __attribute__((format(printf, 1, 2)));
// The same, printed only the first time this exact text comes: a file that several layers probe
// (exists, size, open) is reported once.
void ReportOncef(const char* format, ...) __attribute__((format(printf, 1, 2)));

// A write past the process's file-size limit raises SIGXFSZ, whose default action ends the
// process. Ignored, the write fails with EFBIG instead and the writer reports it. Called at program
// start and by the writers of files that must survive; calling it again does nothing more. A
// handler the process installed itself is left alone.
void IgnoreFileSizeSignal();

// A crash (a segmentation or bus fault, an illegal instruction, an arithmetic fault, an abort)
// leaves its stack on standard error before the process ends by the same signal:
// "nightrun: fatal signal N (name) in thread T; its stack:" and one line a frame (the module and
// the offset in it, which addr2line reads). Called at program start; calling it again does nothing
// more. A handler the process installed itself is left alone, and builds under a sanitizer, which
// reports crashes itself, install nothing. True when the report is in place.
bool InstallCrashReport();
// False in a build under a sanitizer, where the crash report is left out.
bool CrashReportIsBuilt();

} // namespace host
