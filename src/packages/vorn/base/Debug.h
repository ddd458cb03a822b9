#pragma once
// The library's debug object (one per process): formats log text into its buffer and delivers it
// to an output callback, reports assertion and verification failures (which never stop the
// program), and the debug hooks through which a test host watches and steers the library.
#include <cstddef>
#include <cstdint>

#include "packages/net/NetLib.h"

namespace Vorn {

class FieldPacket;
class ConnectionListener;
class GameManagerListener;
class GameBrowserListener;

using DebugOutputFn = void (*)(void* userData, const char* text);
using AssertHookFn = void (*)(const char* expression, const char* file, long line);

class Debug {
public:
    // Creates the object (needs an installed allocator; without one a message goes to the
    // debugger output and nothing is created). Nothing when it exists.
    static void Init();
    // Destroys the object. Nothing when there is none.
    static void Shutdown();
    // The object, or null before Init.
    static Debug* Instance();

    virtual void SetOutput(void* userData, DebugOutputFn callback);
    virtual void SetAssertHook(AssertHookFn hook);
    virtual void Enable();
    virtual void Disable();
    virtual void Print(const char* text);
    // Nothing without an output callback. A size hint above the buffer's size (or no buffer)
    // replaces the buffer by one of (hint with its low three bits cleared) + 128 bytes; the text
    // is cut to the buffer.
    virtual void Printf(int sizeHint, const char* format, ...) __attribute__((format(printf, 3, 4)));
    virtual int Assert(const char* expression, const char* file, long line);
    virtual int Verify(const char* expression, const char* file, long line);
    virtual int LogError(int error, const char* expression, const char* file, long line);
    virtual bool IsOutputSet() const;
    virtual ~Debug();

    int BufferSize() const { return m_bufferSize; }
    bool Enabled() const { return m_enabled != 0; }

private:
    Debug();
    void Deliver(const char* text);

    DebugOutputFn m_output = nullptr;
    AssertHookFn m_assertHook = nullptr;
    void* m_userData = nullptr;
    char* m_buffer = nullptr;
    int m_bufferSize = 0;
    NetLock m_lock; // "TessarLoggingCrit"
    uint8_t m_enabled = 0;
};

// One log line through the debug object: the text formatted into 256 bytes (cut there) and printed
// when the object exists and has an output; nothing otherwise.
void Logf(const char* format, ...) __attribute__((format(printf, 1, 2)));

// The default output: the text on the standard output, each new line after a "HH:MM:SS : " prefix
// of the local time.
void DefaultConsoleOutput(void* userData, const char* text);

// The process-wide debug hooks; the default object does nothing and answers false, 0 or null.
class DebugHooks {
public:
    virtual ~DebugHooks() = default;
    virtual bool Query(int category, int a, int b);
    virtual void Unused2() {}
    virtual void Unused3() {}
    virtual void Unused4() {}
    virtual void Unused5() {}
    // (line, empty text, file, expression, expression) of a failed assertion or verification,
    // when Query(6, 0, 0) is true.
    virtual void Report(long line, const char* text, const char* file, const char* expression,
                        const char* expression2);
    virtual void OnConnMgrInit(int result);
    virtual void OnConnMgrShutdown();
    // An error to return instead of sending the request (0: send it). `service` is the object that
    // handles the request.
    virtual int OverrideError(const FieldPacket* request, const void* service);
    virtual GameManagerListener* GetExtraGameManagerListener();
    virtual GameBrowserListener* GetExtraGameBrowserListener();
    virtual ConnectionListener* GetExtraConnectionListener();
    virtual void Unused13() {}
};

// The installed hooks (the default object until a host installs its own).
DebugHooks* GetDebugHooks();
// Installs hooks; null puts the default back. The hooks stay the caller's.
void SetDebugHooks(DebugHooks* hooks);

} // namespace Vorn
