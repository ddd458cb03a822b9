#pragma once
// The joylog: a journal of every value that makes a run differ from the next (frame time steps,
// input events, the random state, queued-file timing, loading status, printed text). While a log
// is captured each value is written to "CaptureJoylog.jlg" as it is produced; while one is
// replayed each value is read back from "ReplayJoylog.jlg" instead, so a run can be repeated.
//
// A log is a byte stream of records, no header and no end marker:
//   1 byte   low 4 bits = channel (1-14), high 4 bits = n, the number of value bytes (0-4)
//   n bytes  the value, least significant byte first
// A value written with b bits takes (b + 7) / 8 bytes. A header naming channel 0 or 15 is corrupt.
//
// Every producer passes its value through one of the operations below, which hand it back
// unchanged while no log is active. Numbers outside 1-14 are no channel: nothing is logged or read
// for them; nor for channel 9 (the save system's events) until the save system switches it on. Capture and replay are exclusive. A replay ends by itself at
// the end of the log, on a record of another channel than the one asked for, on a corrupt record,
// on a window reload that fails, and on a failed per-frame check; afterwards the run goes on live.
//
// Main thread only.
#include <cstddef>
#include <cstdint>
#include <vector>

namespace Joylog {

enum ChannelId : int {
    JOYLOG_CHANNEL_CONFIG = 1,
    JOYLOG_CHANNEL_JOYEVENTS = 2,
    JOYLOG_CHANNEL_TIMESTEP = 3,
    JOYLOG_CHANNEL_CHECKSUM = 4,
    JOYLOG_CHANNEL_LOOP_COUNTER = 5,
    JOYLOG_CHANNEL_QUEUEDFILE_STATUS = 6,
    JOYLOG_CHANNEL_QUEUEDFILENAME = 7,
    JOYLOG_CHANNEL_MOVIE_PLAYER_STATUS = 8,
    JOYLOG_CHANNEL_MEMORY_CARD = 9, // logged only once switched on (SetMemoryCardChannelLogged)
    JOYLOG_CHANNEL_RANDOM = 10,
    JOYLOG_CHANNEL_PRINTF = 11,     // skipped by the reader
    JOYLOG_CHANNEL_SOUND_LOADING = 12,
    JOYLOG_CHANNEL_PATHFINDER_TIMEOUT = 13,
    JOYLOG_CHANNEL_STRING = 14,
};

// Channel 9 carries the save system's events and their arguments once the save system switches it
// on; until then its values pass through unlogged.
void SetMemoryCardChannelLogged(bool logged);
bool IsMemoryCardChannelLogged();

// The channel's name ("JOYLOG_CHANNEL_TIMESTEP"), or null outside 1-14.
const char* ChannelName(int channel);
// True for the channels whose records the reader steps over (only channel 11).
bool ChannelIsSkipped(int channel);

constexpr std::size_t kBufferSize = 16 * 1024;   // writer buffer and reader window
constexpr std::size_t kRefillMargin = 256;        // flush / reload when fewer bytes remain
constexpr uint32_t kThrottleBytes = 2048;         // bytes per throttle window...
constexpr uint32_t kThrottleWindowMs = 30;        // ...at most once per this many milliseconds
constexpr std::size_t kMaxLoggedString = 255;     // an 8-bit length field
constexpr uint32_t kMaxPrintedBytes = 262143;     // printed text logged per capture
constexpr const char* kCaptureFileName = "CaptureJoylog.jlg";
constexpr const char* kReplayFileName = "ReplayJoylog.jlg";
constexpr const char* kBuildType = "PC ReleaseOpt";

enum Mode { kOff = 0, kCapturing = 1, kReplaying = 2 };

// ---- switching on and off (the program's own switch; nothing in the game turns a log on) ----

// The folder of both log files ("." by default).
void SetFolder(const char* folder);
// Starts a capture into "CaptureJoylog.jlg" (the file is replaced at the first write-out). Ends a
// replay.
void StartCapture();
// Replays "ReplayJoylog.jlg"; false (and no replay) when the file cannot be opened. Ends a capture.
bool StartReplayFile();
// Replays a copy of `size` bytes held in memory (the same reader, its window filled from the copy).
void StartReplay(const uint8_t* data, std::size_t size);
// Ends whichever is running. A capture's bytes not yet written out stay in memory, for CaptureBytes
// and a requested save, until the next start.
void Stop();
bool IsCapturing();
bool IsReplaying();
Mode GetMode();

// Replaces the writer's 1 ms throttle sleep (tests advance a manual clock in it). Null restores it.
using SleepFunction = void (*)(uint32_t milliseconds);
void SetSleepFunction(SleepFunction sleep);

// ---- values ----

// Replay only (0 otherwise, and 0 for channel 9): the next record's value. A record on another
// channel ends the replay and gives 0.
uint32_t ReadValue(int bits, int channel);
// ReadValue that tells whether the value came from the log (false: no replay, channel 9, or the
// replay ended before or at this record without a value for it).
bool TryReadValue(int channel, uint32_t* value);
// ReadValue sign-extended from `bits` bits.
int32_t ReadSignedValue(int bits, int channel);
// Capture only (nothing for channel 9 or a number outside 1-14): records the low (bits + 7) / 8
// bytes of `value`, every bit of them (a 12-bit value keeps its top four bits).
void WriteValue(uint32_t value, int bits, int channel);
// The logged value in place of `value` while replaying; logs `value` while capturing; else (and
// always for channel 9) `value`.
uint32_t Channel(uint32_t value, int bits, int channel);

// An 8-bit string, logged on channel 14 as its length (8 bits) then ceil(length / 4) 32-bit words
// of four characters, first character lowest. Capturing logs at most 255 characters (the length
// field's limit: longer text is cut, and the buffer is cut to match so capture and replay agree);
// replaying fills `buffer` (always terminated, at most capacity - 1 characters kept, the rest of
// the logged string read and dropped). `channel` names the string (9 passes through).
void String(char* buffer, std::size_t capacity, int channel);
// A 16-bit string on `channel`: its length (16 bits) then one 16-bit value per character.
void String16(uint16_t* buffer, std::size_t capacity, int channel);

// ---- the frame's values ----

// The frame's tick count: while replaying, the next channel-3 value, then the capturing machine's
// frame number on channel 5 read and dropped; `*replayed` tells whether the value came from the
// log (when the log ended during these reads, the next frame measures real time again). While
// capturing, writes `ticks` on channel 3 and the low 16 bits of `frameNumber` on channel 5.
uint32_t FrameTicks(uint32_t ticks, uint32_t frameNumber, bool* replayed);

// Input events on channel 2: one record per queued action (queue id 8 bits, action 8 bits, value
// 32 bits), then an 8-bit -1 ends the frame's events.
void WriteInputEvent(int queueId, int action, uint32_t value);
void EndInputEvents();
// The next replayed event of this frame; false at the frame's end marker or when no replay runs.
bool ReadInputEvent(int* queueId, int* action, uint32_t* value);

// ---- the per-frame check ----

// Where the check's values come from. Unset: the random state is the core generator's seed and
// the two sums are 0.
struct Consistency {
    uint32_t value = 0;      // the random state
    uint32_t vehicleSum = 0; // positions of the simulated objects, low 16 bits of each word summed
    uint32_t frontEnd = 0;   // name hashes of the loaded front-end packages
};
using ConsistencySource = Consistency (*)();
void SetConsistencySource(ConsistencySource source);
// The random state: logged on channel 10, or replayed into the core generator's seed. Then four
// 16-bit values on channel 4: the object checksum, the package word, the random word (0 while the
// game-flow state is 6) and the frame word; replay compares them and ends on a difference.
void CheckFrame(uint32_t frameNumber);
// The same with the frame counter of the frame tick.
void CheckFrame();
// Replayed checks that failed since the last start.
uint32_t MismatchCount();

// ---- start-up ----

// The build record: while capturing, installs the debug-print hook and logs kBuildType; while
// replaying, reads and prints the logged build type and compares it (ignoring case) with the
// running one, ending the replay when they differ. Prints "Build Type: %s\n" either way.
void Startup();
// What the debug-print hook does with one printed text (capture only; channel 11, one record per
// character and the terminating zero, while at most 262,143 bytes have been printed).
void LogPrintedText(const char* text);

// ---- the capture-to-replay copy ----

// Requests the copy; the next SaveCaptureIfRequested (outside a replay) writes out the capture's
// unwritten bytes and copies "CaptureJoylog.jlg" onto "ReplayJoylog.jlg" in 4,096-byte pieces.
void RequestSave();
bool SaveCaptureIfRequested();

// The bytes captured so far (the written-out file followed by the buffer); for tests.
std::vector<uint8_t> CaptureBytes();
// The reader's position and the end of the log; for tests.
std::size_t ReplayPosition();
std::size_t ReplayEnd();

// Packs one record at the end of `out` (the record layout above; bits clamped to 1-32).
void PackRecord(std::vector<uint8_t>& out, uint32_t value, int bits, int channel);

} // namespace Joylog
