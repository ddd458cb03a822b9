#pragma once
// Saved input: the runtime can record every input it receives, stamped with its frame clock, and
// play such a recording back so that a run of the UI plays again frame for frame. Recording hands
// each entry to the host (pfnDebugAddSavedInput); playback reads a buffer the host hands back and
// feeds its entries to the current movie target at the recorded times, in 1 ms steps of the
// recorded clock, while live input is ignored. File loads are part of the record, so playback
// waits until every movie the recorded run had loaded has loaded again; screen-grab checkpoints
// let the host capture pictures at the same moments in both runs.
//
// Stream (little-endian, no header, entries back to back). Every entry starts with the u32
// clock; the low two bits of the byte after it give the kind:
//   0  u32 pointer-position word (bit 0 clear): x in bits 17..31, y in bits 2..16      8 bytes
//   1  u32 input word (bit 0 set): code in bits 17..31, value in 10..16, controller in
//      2..9; codes 501 and 502 carry a 16-byte input event after the word           8 or 24
//   2  u8 6, then the loaded file's name with its NUL                        name length + 6
//   3  sub-type in the low four bits: 3 screen-grab checkpoint                            5
//                                     7 custom: u16 7, u16 size, size bytes        8 + size
//                                    11 analogue event: u32 11, 16-byte event            24
//
// Playback checks every read against the buffer: a cut entry or an unknown sub-type ends
// playback with a message (the stream cannot be parsed past it).
#include "packages/mox/player/MoxTargetForms.h"

#include <cstdint>

// What playback drives. The movie targets install these when they start; a null member means
// the runtime has nothing there yet (no input queue, no timeline on level 0, no loader step).
struct MoxSavedInputHooks {
    void (*queueInput)(uint32_t word);                    // the animation target's input queue
    void (*inputEvent)(const MoxInputEvent& event);       // the animation target's input events
    void (*advanceTimers)(uint32_t milliseconds);         // the current animation target's timers
    bool (*hasLevelZeroSprite)();                         // level 0 of the current target holds a sprite
    bool (*playFrames)(uint32_t milliseconds, uint32_t levelMask); // the frame loop; true when a frame played
    void (*updateLoader)();                               // the loader's step while playback waits
    // The current target holds the file resolved or as a zombie (null: the runtime's file list).
    bool (*fileResolved)(const char* name);
};
void MoxSetSavedInputHooks(const MoxSavedInputHooks* hooks);

// Input codes with their own entries.
constexpr uint32_t kMoxInputCodeEventA = 501;
constexpr uint32_t kMoxInputCodeEventB = 502;
constexpr uint32_t kMoxInputCodeAnalogueX = 308;
constexpr uint32_t kMoxInputCodeAnalogueY = 309;

// Host entries.
void MoxSetSavedInputRecording(int32_t on); // also restarts the recording clock at 0
bool MoxIsSavedInputRecording();
// The buffer stays the host's and must live until playback ends.
void MoxStartSavedInputPlayback(const void* buffer, int32_t size);
void MoxStopSavedInputPlayback();
bool MoxIsSavedInputPlaying();
// Only while recording; a block over 0xFFFF bytes is reported and not recorded.
void MoxAddCustomSavedInput(const void* data, int32_t size);

// Writers for the runtime's own entries (each writes only while recording).
void MoxRecordInputWord(uint32_t word, const MoxInputEvent* event); // event for codes 501/502
void MoxRecordAnalogueEvent(const MoxInputEvent& event); // 308 only for x != 0, 309 only for y != 0
void MoxRecordFileLoaded(const char* name);
// After an update in which the frame loop played: the checkpoint name ("%06d" of the clock) to
// the host, then the checkpoint entry.
void MoxRecordCheckpoint();

// The update step while playback runs (instead of the frame loop).
void MoxSavedInputPlaybackStep(uint32_t elapsedMs, uint32_t levelMask);
uint32_t MoxGetSavedInputPlaybackClock();

// File records: {name, status}; 1 the recording reached the file's load but it has not resolved
// in this run, 2 it resolved in this run first, 3 both.
void MoxCreateSavedInputFileRecords();
void MoxDestroySavedInputFileRecords();
// Playback replays a recorded load; `resolvedNow` tells whether the current target already holds
// the file resolved (or as a zombie).
void MoxSavedInputReplayLoad(const char* name, bool resolvedNow);
// The loader resolved a file during playback.
void MoxSavedInputFileResolved(const char* name);
// Every record has status 2 (no records also passes): playback may consume entries.
bool MoxSavedInputRecordsPass();
// Every record has status 2 or 3: the loader may place movies.
bool MoxSavedInputRecordsReady();
void MoxClearSavedInputFileRecords();
int32_t MoxGetSavedInputFileStatus(const char* name); // 0 without a record
