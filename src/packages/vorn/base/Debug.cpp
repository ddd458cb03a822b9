// The debug object, the default console output and the default debug hooks.
#include "packages/vorn/base/Debug.h"

#include <atomic>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <new>

#include "host/DebugOutput.h"
#include "packages/vorn/base/Allocator.h"

namespace Vorn {
namespace {

Debug* gDebug = nullptr;
constexpr int kInitialBuffer = 1024;

// The local static is built on first use, so hooks are available however early the first caller
// asks.
DebugHooks& DefaultHooks()
{
    static DebugHooks hooks;
    return hooks;
}
// Null stands for the default object, so nothing has to be installed before GetDebugHooks is
// called.
std::atomic<DebugHooks*> gHooks{nullptr};

// Whether the next text starts a line (the default output's prefix state).
std::atomic<bool> gLineStart{true};

// Asks the hooks first and reports only when they want category 6. The default Query answers
// false, so nothing is reported until a host installs its own hooks.
void ReportFailure(long line, const char* file, const char* expression)
{
    DebugHooks* hooks = GetDebugHooks();
    if (hooks->Query(6, 0, 0))
        hooks->Report(line, "", file, expression, expression);
}

} // namespace

Debug::Debug() { NetLockInit(&m_lock, "TessarLoggingCrit"); }

Debug::~Debug()
{
    Allocator::FreeKind(m_buffer, kAllocGeneral);
    NetLockDestroy(&m_lock);
}

void Debug::Init()
{
    if (gDebug != nullptr)
        return;
    if (Allocator::Get() == nullptr) {
        host::DebugOutput("Cannot call Vorn::Debug::Init without first calling Vorn::Allocator::Init\n");
        return;
    }
    // Both blocks are obtained before anything is constructed, so when either fails only raw
    // memory has to be given back and no destructor has to run.
    void* block = Allocator::AllocKind(sizeof(Debug), "Vorn::Debug", kAllocGeneral);
    void* buffer = Allocator::AllocKind(kInitialBuffer, "Vorn::Debug buffer", kAllocGeneral);
    if (block == nullptr || buffer == nullptr) {
        Allocator::FreeKind(block, kAllocGeneral);
        Allocator::FreeKind(buffer, kAllocGeneral);
        return;
    }
    Debug* d = new (block) Debug();
    d->m_output = &DefaultConsoleOutput;
    d->m_buffer = static_cast<char*>(buffer);
    std::memset(d->m_buffer, 0, kInitialBuffer);
    d->m_bufferSize = kInitialBuffer;
    d->m_enabled = 1;
    // Published last, so Instance gives null until the output and buffer are set.
    gDebug = d;
}

void Debug::Shutdown()
{
    Debug* d = gDebug;
    if (d == nullptr)
        return;
    // Cleared before destruction, so a later Instance or Logf finds no object instead of one being
    // torn down.
    gDebug = nullptr;
    // The object was built by placement new in allocator memory, so its destructor is called by
    // hand and the block is then returned under the kind it was allocated with.
    d->~Debug();
    Allocator::FreeKind(d, kAllocGeneral);
}

Debug* Debug::Instance() { return gDebug; }

void Debug::SetOutput(void* userData, DebugOutputFn callback)
{
    // Callback and user data change under the lock that Printf holds while delivering, so a
    // callback is not called with the other one's data.
    NetLockEnter(&m_lock);
    m_userData = userData;
    m_output = callback;
    NetLockLeave(&m_lock);
}

void Debug::SetAssertHook(AssertHookFn hook) { m_assertHook = hook; }
void Debug::Enable() { m_enabled = 1; }
void Debug::Disable() { m_enabled = 0; }

void Debug::Print(const char* text)
{
    if (text == nullptr)
        return;
    // The text goes in as an argument, so percent signs in it are printed and not read as
    // conversions.
    Printf(int(std::strlen(text)), "%s", text);
}

void Debug::Printf(int sizeHint, const char* format, ...)
{
    if (m_output == nullptr || format == nullptr)
        return;
    NetLockEnter(&m_lock);
    // A hint of 2001 against the initial 1024 bytes gives 2000 + 128 = 2128. The larger buffer is
    // kept for later calls.
    if (sizeHint > m_bufferSize || m_buffer == nullptr) {
        const int size = (sizeHint & ~7) + 128;
        void* bigger = Allocator::AllocKind(size_t(size), "Vorn::Debug buffer", kAllocGeneral);
        // When the allocation fails the old buffer stays in use and the text is cut to it.
        if (bigger != nullptr) {
            std::memset(bigger, 0, size_t(size));
            Allocator::FreeKind(m_buffer, kAllocGeneral);
            m_buffer = static_cast<char*>(bigger);
            m_bufferSize = size;
        }
    }
    if (m_buffer != nullptr && m_bufferSize > 0) {
        va_list args;
        va_start(args, format);
        std::vsnprintf(m_buffer, size_t(m_bufferSize), format, args);
        va_end(args);
        // Delivery happens inside the lock because the buffer is shared. The callback must copy
        // text it wants to keep, since the next Printf overwrites it.
        Deliver(m_buffer);
    }
    NetLockLeave(&m_lock);
}

void Logf(const char* format, ...)
{
    Debug* d = Debug::Instance();
    if (d == nullptr || !d->IsOutputSet() || format == nullptr)
        return;
    // The variable arguments cannot be handed on to Printf, so the line is formatted on the stack
    // first and then passed as a plain string.
    char text[256];
    va_list args;
    va_start(args, format);
    std::vsnprintf(text, sizeof(text), format, args);
    va_end(args);
    d->Printf(int(sizeof(text)), "%s", text);
}

void Debug::Deliver(const char* text)
{
    if (m_output != nullptr)
        m_output(m_userData, text);
}

int Debug::Assert(const char* expression, const char* file, long line)
{
    // Both strings are capped at 128 characters, so with the fixed words and the line number the
    // message stays below the hint of 400.
    Printf(400, "assert '%.128s' at %.128s:%ld failed\n", expression ? expression : "", file ? file : "", line);
    ReportFailure(line, file, expression);
    if (m_assertHook != nullptr)
        m_assertHook(expression, file, line);
    return 0;
}

int Debug::Verify(const char* expression, const char* file, long line)
{
    // Here the hooks are told before the text is printed, the reverse of Assert, and the assert
    // hook is not called.
    ReportFailure(line, file, expression);
    Printf(400, "verify '%.128s' at %.128s:%ld failed\n", expression ? expression : "", file ? file : "", line);
    return 0;
}

int Debug::LogError(int error, const char* expression, const char* file, long line)
{
    // Zero counts as success and prints nothing, so a result can be passed in without testing it
    // first.
    if (error != 0 && m_output != nullptr)
        Printf(400, "error %d from '%.128s' at %.128s:%ld\n", error, expression ? expression : "", file ? file : "",
               line);
    return 0;
}

bool Debug::IsOutputSet() const { return m_output != nullptr; }

void DefaultConsoleOutput(void*, const char* text)
{
    if (text == nullptr)
        return;
    // A text that begins with a newline gets no time prefix, which keeps blank lines blank.
    if (gLineStart.load() && text[0] != '\n') {
        const std::time_t now = std::time(nullptr);
        std::tm local{};
        localtime_r(&now, &local);
        std::printf("%02d:%02d:%02d : %s", local.tm_hour, local.tm_min, local.tm_sec, text);
    } else {
        std::fputs(text, stdout);
    }
    const size_t n = std::strlen(text);
    // A line delivered in pieces gets one prefix: "abc" leaves the flag false, so "def\n" follows
    // it directly and then sets the flag for the next line.
    gLineStart.store(n >= 2 && text[n - 1] == '\n');
}

bool DebugHooks::Query(int, int, int) { return false; }
void DebugHooks::Report(long, const char*, const char*, const char*, const char*) {}
void DebugHooks::OnConnMgrInit(int) {}
void DebugHooks::OnConnMgrShutdown() {}
int DebugHooks::OverrideError(const FieldPacket*, const void*) { return 0; }
GameManagerListener* DebugHooks::GetExtraGameManagerListener() { return nullptr; }
GameBrowserListener* DebugHooks::GetExtraGameBrowserListener() { return nullptr; }
ConnectionListener* DebugHooks::GetExtraConnectionListener() { return nullptr; }

DebugHooks* GetDebugHooks()
{
    // Loaded once, so the pointer tested is the pointer returned even if another thread swaps the
    // hooks in between.
    DebugHooks* h = gHooks.load();
    return h != nullptr ? h : &DefaultHooks();
}

void SetDebugHooks(DebugHooks* hooks) { gHooks.store(hooks); }

} // namespace Vorn
