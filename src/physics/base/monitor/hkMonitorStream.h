#pragma once
// Each thread's monitor stream: a byte buffer to which code appends timer and value records
// while it works. A record starts with a pointer to a constant string whose first character is
// the command and second the type ('t' timers, 'i' values); the name follows.
//
// Record layouts in memory (every record is a multiple of 8 bytes so string pointers stay
// aligned; a pointer-sized word below 10 in place of a string is an 8-byte filler):
//   'T' begin, 'E' end, 'S' split, 'l' end list   TimerCommand      {string, time0, time1}      16 bytes
//   'L' begin list and its first sub-timer        TimerListCommand  {string, time0, time1, sub} 24 bytes
//   'M' value                                     ValueCommand      {string, value, 0}          16 bytes
//   'P' push, 'p' pop, 'N' nothing, 'F' frame     Command           {string}                     8 bytes
#include <cstdint>

class hkMonitorStream {
public:
    struct Command {
        const char* string;
    };
    struct TimerCommand : Command {
        uint32_t time0;
        uint32_t time1;
    };
    struct TimerListCommand : TimerCommand {
        const char* subString;
    };
    struct ValueCommand : Command {
        float value;
        uint32_t unused;
    };
    static_assert(sizeof(Command) == 8 && sizeof(TimerCommand) == 16 && sizeof(TimerListCommand) == 24 &&
                      sizeof(ValueCommand) == 16,
                  "monitor records keep whole pointers and 8-byte alignment");

    enum : int { MARKER_RESERVE = 32 }; // room kept at the end: the largest record fits

    char* start = nullptr;
    char* pos = nullptr;
    char* end = nullptr;
    char* capacityMinus32 = nullptr; // last position at which a marker may start
    bool isBufferAllocatedOnTheHeap = false;

    // --- the calling thread's stream record ---
    static hkMonitorStream* getInstancePtr();
    // Creates the thread's record, zeroed (no buffer), when it has none.
    static void initThread();
    // Frees a heap-owned buffer and releases the thread's record.
    static void quitThread();

    // Write position = buffer start.
    void reset() { pos = start; }
    // n equal to the capacity: nothing; n <= 0: drops a heap-owned buffer and empties the
    // record; otherwise a new heap buffer of n bytes (the recorded markers are lost).
    void resize(int n);
    // Adopts a caller-owned buffer (a heap-owned one is freed first).
    void setStaticBuffer(char* buffer, int n);
    int getCapacity() const { return static_cast<int>(end - start); }
    bool isFull() const { return !(pos < capacityMinus32); }

    // The time counter that markers record (the low 32 bits are stored).
    static uint64_t getTimerValue();

    // --- marker writing on the calling thread's stream; a full stream drops the marker ---
    // The markers sit in the physics' inner loops (every triangle a ray reaches), and most
    // threads record nothing: the test for room is inline, the record written out of line.
    static void timerBegin(const char* string) // "Tt..."
    {
        if (hkMonitorStream* s = s_current; s != nullptr && s->pos < s->capacityMinus32) {
            s->writeTimer(string);
        }
    }
    static void timerEnd(const char* string) { timerBegin(string); }   // "Et" or "Et<name>"
    static void timerSplit(const char* string) { timerBegin(string); } // "St..."
    static void timerListBegin(const char* string, const char* subString); // "Lt...", "St..."
    static void timerListEnd(const char* string) { timerBegin(string); } // "lt..."
    static void addValue(const char* string, float value); // "Mi..."
    static void pushDir(const char* string)                // "Pt..."
    {
        if (hkMonitorStream* s = s_current; s != nullptr && s->pos < s->capacityMinus32) {
            s->writeCommand(string);
        }
    }
    static void popDir(const char* string) { pushDir(string); }      // "pt"
    static void nop(const char* string) { pushDir(string); }         // "N"
    static void frameMarker(const char* string) { pushDir(string); } // "F"

private:
    // The calling thread's record (null until initThread); constant-initialised, so reading it
    // takes no call.
    static inline thread_local hkMonitorStream* s_current = nullptr;

    void writeTimer(const char* string);
    void writeCommand(const char* string);
    void freeBuffer();
};
