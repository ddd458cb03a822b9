#pragma once
// Threads, the main-thread record, priorities, sleeps, auto-reset events and critical sections of
// the platform core. These threads are the platform core's own (the tick thread and the file
// workers); they carry a priority level from -3 (idle) to 3 (time critical).
#include <cstddef>
#include <cstdint>
#include <pthread.h>

// A thread started by ostrel_thread_create. The caller owns the record; its handle keeps the
// thread's state alive until ostrel_thread_kill closes it.
struct OstrelThread {
    int32_t reserved = 0;
    void* handle = nullptr;
    uint32_t id = 0;
};

// Where a record is expected, this stands for the calling thread.
#define OSTREL_THREAD_CURRENT (reinterpret_cast<OstrelThread*>(intptr_t(-1)))

using OstrelThreadEntry = void (*)(void* argument);

// Priority levels and the system priorities they stand for: 3 -> 15, 2 -> 2, 1 -> 1, 0 -> 0,
// -1 -> -1, -2 -> -2, -3 -> -15. Any other level gives 0; an unlisted system priority reads as 0.
int ostrel_priority_to_system(int level);
int ostrel_priority_from_system(int systemPriority);

// Starts entry(argument) on a new thread and returns once it runs. With a record the handle stays
// open in it; without one it is closed at once. A stack size of 0 takes the default.
bool ostrel_thread_create(OstrelThread* record, OstrelThreadEntry entry, void* argument,
                          size_t stackSize, int level);

void ostrel_thread_register_main();
void ostrel_thread_unregister_main();
// null = the registered main thread, OSTREL_THREAD_CURRENT = always true.
bool ostrel_thread_is_current(const OstrelThread* record);

// null = the main thread, OSTREL_THREAD_CURRENT = the calling thread.
int ostrel_thread_get_priority(const OstrelThread* record);
void ostrel_thread_set_priority(OstrelThread* record, int level);

bool ostrel_thread_finished(const OstrelThread* record);
// Polls until the thread has finished (true) or the tick counter passed start + timeoutTicks
// (false); a time-out of 0 waits without limit.
bool ostrel_thread_wait_finished(const OstrelThread* record, int32_t timeoutTicks);

// Ends the thread and closes the record's handle. The calling thread (OSTREL_THREAD_CURRENT) ends
// at once; another thread ends at its next platform-core sleep or wait, since stopping a thread at
// an arbitrary point would leave its locks held.
void ostrel_thread_kill(OstrelThread* record);
[[noreturn]] void ostrel_thread_exit();

// Sleeps in real time: these pace polling loops and never measure anything.
void ostrel_sleep_ms(uint32_t ms);
// n ticks at the tick rate (100 per second while no tick thread runs).
void ostrel_sleep_ticks(int32_t n);

// Auto-reset event, created unsignalled.
struct OstrelEvent {
    int32_t reserved = 0;
    void* handle = nullptr;
};

bool ostrel_event_create(OstrelEvent* event);
void ostrel_event_set(OstrelEvent* event);
// True when signalled; consumes the signal.
bool ostrel_event_test(OstrelEvent* event);
void ostrel_event_wait(OstrelEvent* event);
// True when signalled within n ticks (at the tick rate, 100 per second while none runs).
bool ostrel_event_wait_ticks(OstrelEvent* event, int32_t n);
void ostrel_event_close(OstrelEvent* event);

// Recursive lock kept inside the object.
struct OstrelCrit {
    int32_t reserved;
    pthread_mutex_t section;
};

void ostrel_crit_construct(OstrelCrit* crit); // zero-fills the object
void ostrel_crit_init(OstrelCrit* crit);
void ostrel_crit_delete(OstrelCrit* crit);
void ostrel_crit_enter(OstrelCrit* crit);
void ostrel_crit_leave(OstrelCrit* crit);
