#pragma once
// Threads as kernel objects reached through handles. A handle is one counted reference to a
// thread object: the object lives while the thread runs or any handle to it is open. Name,
// priority and processor are hints: they are recorded and applied to the system thread where
// Linux allows it, and a hint that cannot be applied never makes a call fail.
#include "host/Wait.h"

#include <cstddef>
#include <cstdint>

namespace host {

struct ThreadObject;
using ThreadHandle = ThreadObject*;
using ThreadEntry = uint32_t (*)(void* argument);

// Exit code reported for a thread that has not ended.
constexpr uint32_t kStillActive = 259;
// Ideal processor meaning "no preference".
constexpr int kNoIdealProcessor = 32;
// The accepted priority levels (idle, lowest, below normal, normal, above normal, highest,
// time critical); every other level is refused.
constexpr int kPriorityIdle = -15;
constexpr int kPriorityTimeCritical = 15;

// Starts `entry(argument)` on a new thread; with `suspended` it waits for ResumeThread. The
// thread id is known on return. Null when the system refuses the thread.
ThreadHandle CreateThread(ThreadEntry entry, void* argument, uint32_t stackSize, bool suspended,
                          uint32_t* threadId);
bool ResumeThread(ThreadHandle thread);

// Signaled when the thread has ended.
WaitResult WaitForThread(ThreadHandle thread, uint32_t timeoutMs);
// The thread's exit code, or kStillActive while it runs; false for a null handle.
bool GetExitCodeThread(ThreadHandle thread, uint32_t* exitCode);

// A new handle to the calling thread (any thread, including ones not started here).
ThreadHandle DuplicateCurrentThreadHandle();
ThreadHandle DuplicateThreadHandle(ThreadHandle thread);
// Drops one reference; false for a null handle.
bool CloseThreadHandle(ThreadHandle thread);
// Number of thread objects alive in the process (for leak checks).
int LiveThreadObjectCount();

uint32_t GetThreadId(ThreadHandle thread);

namespace detail {
// The calling thread's system id, 0 until first asked. It is asked of the system once per thread
// (the network library's locks read it at every enter, where a system call would cost more than
// the lock); the child of a fork is a new thread under a new id and starts over at 0.
extern constinit thread_local uint32_t t_currentThreadId;
uint32_t AskCurrentThreadId();
} // namespace detail

// Read inline: after the first call on a thread it is one load of a thread-local word.
inline uint32_t CurrentThreadId()
{
    const uint32_t id = detail::t_currentThreadId;
    return id != 0 ? id : detail::AskCurrentThreadId();
}

bool SetThreadPriority(ThreadHandle thread, int level);
int GetThreadPriority(ThreadHandle thread);
// Records the processor the thread prefers; returns the previous choice, or -1 when the index
// is neither a processor nor kNoIdealProcessor.
int SetThreadIdealProcessor(ThreadHandle thread, int processor);
int GetThreadIdealProcessor(ThreadHandle thread);
// Restricts the thread to the processors of `mask` where the system allows it (best effort);
// false only for a null handle or an empty mask.
bool SetThreadAffinityMask(ThreadHandle thread, uint64_t mask);
// Full name kept on the object (the system thread name is cut to 15 characters).
void SetThreadName(ThreadHandle thread, const char* name);
// Copies the name (at most capacity - 1 characters, terminated); returns its full length.
size_t GetThreadName(ThreadHandle thread, char* buffer, size_t capacity);

// Lets the calling thread, when it is woken, wait for the thread running on its processor to
// block or use up its time slice instead of taking the processor from it at once (Linux's batch
// scheduling; the priority level stays as it was). Meant for threads that serve work others hand
// them: the thread that hands work over keeps its processor until it waits. False when the
// system refused; the thread then runs as before.
bool SetCurrentThreadWakesWithoutPreempting();

// Processor count of the machine, or the count set for tests (0 restores the real one).
int ProcessorCount();
void SetProcessorCountOverride(int count);

// Sleeps for the given milliseconds of real time; 0 gives the rest of the time slice away.
void SleepMs(uint32_t milliseconds);

} // namespace host
