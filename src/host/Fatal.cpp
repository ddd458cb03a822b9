#include "host/Fatal.h"

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <set>
#include <string>
#include <execinfo.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace host {
namespace {
std::atomic<FatalHandler> g_handler{nullptr};
}

void SetFatalHandler(FatalHandler handler) { g_handler.store(handler); }

void FatalStop(const char* message)
{
    if (!message)
        message = "";
    // Standard output first: when it goes to a file it is fully buffered, and _exit would drop
    // whatever the run printed before the stop.
    std::fflush(nullptr);
    std::fputs(message, stderr);
    std::fflush(stderr);
    if (FatalHandler h = g_handler.load())
        h(message);
    _exit(kFatalExitCode);
}

void FatalStopf(const char* format, ...)
{
    char text[1024];
    va_list args;
    va_start(args, format);
    std::vsnprintf(text, sizeof text, format, args);
    va_end(args);
    FatalStop(text);
}

namespace {

void PrintReport(const char* text)
{
    const size_t n = std::strlen(text);
    // One call, so lines from several threads do not interleave.
    std::fprintf(stderr, "nightrun: %s%s", text, n > 0 && text[n - 1] == '\n' ? "" : "\n");
}

} // namespace

void Reportf(const char* format, ...)
{
    char text[1024];
    va_list args;
    va_start(args, format);
    std::vsnprintf(text, sizeof text, format, args);
    va_end(args);
    PrintReport(text);
}

void ReportOncef(const char* format, ...)
{
    char text[1024];
    va_list args;
    va_start(args, format);
    std::vsnprintf(text, sizeof text, format, args);
    va_end(args);
    static std::mutex lock;
    static std::set<std::string>* seen = new std::set<std::string>(); // lives as long as any thread may report
    {
        std::lock_guard<std::mutex> guard(lock);
        if (seen->size() >= 4096)
            seen->clear();
        if (!seen->insert(text).second)
            return;
    }
    PrintReport(text);
}

void IgnoreFileSizeSignal()
{
    struct sigaction current {};
    if (sigaction(SIGXFSZ, nullptr, &current) != 0)
        return;
    if ((current.sa_flags & SA_SIGINFO) || current.sa_handler != SIG_DFL)
        return; // ignored already, or handled by the process itself
    struct sigaction ignore {};
    ignore.sa_handler = SIG_IGN;
    sigemptyset(&ignore.sa_mask);
    sigaction(SIGXFSZ, &ignore, nullptr);
}

namespace {

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
constexpr bool kSanitized = true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer) || __has_feature(undefined_behavior_sanitizer)
constexpr bool kSanitized = true;
#else
constexpr bool kSanitized = false;
#endif
#else
constexpr bool kSanitized = false;
#endif

constexpr int kCrashSignals[] = {SIGSEGV, SIGBUS, SIGILL, SIGFPE, SIGABRT};

const char* CrashSignalName(int signal)
{
    switch (signal) {
    case SIGSEGV: return "segmentation fault";
    case SIGBUS: return "bus error";
    case SIGILL: return "illegal instruction";
    case SIGFPE: return "arithmetic fault";
    case SIGABRT: return "aborted";
    default: return "signal";
    }
}

// Writes the whole text, however the writes are cut; only async-signal-safe calls.
void WriteAll(int fd, const char* text, size_t length)
{
    while (length > 0) {
        const ssize_t n = write(fd, text, length);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return;
        text += n;
        length -= size_t(n);
    }
}

// Appends the decimal of `value` to `out` at `at` (bounded by `size`).
size_t AppendNumber(char* out, size_t at, size_t size, unsigned long value)
{
    char digits[24];
    size_t n = 0;
    do {
        digits[n++] = char('0' + value % 10);
        value /= 10;
    } while (value != 0 && n < sizeof digits);
    while (n > 0 && at + 1 < size)
        out[at++] = digits[--n];
    return at;
}

size_t AppendText(char* out, size_t at, size_t size, const char* text)
{
    while (*text != 0 && at + 1 < size)
        out[at++] = *text++;
    return at;
}

std::atomic<int> g_crashing{0};

void CrashReport(int signal)
{
    // A second crash while the first is reported (another thread, or the report itself) ends the
    // process by its signal without a second report.
    if (g_crashing.fetch_add(1) == 0) {
        char line[160];
        size_t at = AppendText(line, 0, sizeof line, "nightrun: fatal signal ");
        at = AppendNumber(line, at, sizeof line, unsigned(signal));
        at = AppendText(line, at, sizeof line, " (");
        at = AppendText(line, at, sizeof line, CrashSignalName(signal));
        at = AppendText(line, at, sizeof line, ") in thread ");
        at = AppendNumber(line, at, sizeof line, static_cast<unsigned long>(syscall(SYS_gettid)));
        at = AppendText(line, at, sizeof line, "; its stack:\n");
        WriteAll(STDERR_FILENO, line, at);
        void* frames[64];
        const int count = backtrace(frames, 64);
        // Writes each frame itself, allocating nothing: the heap may be what failed.
        backtrace_symbols_fd(frames, count, STDERR_FILENO);
    }
    // The signal's own ending (the handler was reset as it ran): the exit status and any core
    // dump say what happened.
    std::signal(signal, SIG_DFL);
    raise(signal);
}

} // namespace

bool CrashReportIsBuilt() { return !kSanitized; }

bool InstallCrashReport()
{
    if (kSanitized)
        return false;
    static std::once_flag once;
    static bool installed = false;
    std::call_once(once, [] {
        // The unwinder is loaded now: its first use may allocate, which a crash's heap may not allow.
        void* frames[2];
        backtrace(frames, 2);
        // The report runs on a stack of its own, so a stack overflow can be reported too.
        static char* alternate = new char[64 * 1024];
        stack_t stack{};
        stack.ss_sp = alternate;
        stack.ss_size = 64 * 1024;
        sigaltstack(&stack, nullptr);
        for (int signal : kCrashSignals) {
            struct sigaction current {};
            if (sigaction(signal, nullptr, &current) != 0)
                continue;
            if ((current.sa_flags & SA_SIGINFO) || current.sa_handler != SIG_DFL)
                continue; // handled by the process itself
            struct sigaction report {};
            report.sa_handler = CrashReport;
            sigemptyset(&report.sa_mask);
            report.sa_flags = SA_RESETHAND | SA_ONSTACK | SA_NODEFER;
            if (sigaction(signal, &report, nullptr) == 0)
                installed = true;
        }
    });
    return installed;
}

} // namespace host
