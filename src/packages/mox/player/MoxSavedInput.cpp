/*
 * Records input as a stream of time-stamped entries handed to the host, and plays such a stream
 * back against a tick counter. The recording functions stamp entries with the frame clock and pass
 * them to Emit; MoxSavedInputPlaybackStep compares the stamps with its own tick and has PlayEntry
 * send due entries to the hooks. File loads act as gates: the record a load entry leaves holds
 * playback back until the records are cleared or destroyed. Recording and playback keep separate
 * state and may both be on, but completing or stopping playback turns recording off too.
 */
#include "packages/mox/player/MoxSavedInput.h"

#include "packages/mox/player/Mox.h"
#include "packages/mox/player/MoxFuncs.h"
#include "packages/mox/player/MoxHostArray.h"
#include "packages/mox/player/MoxLoad.h"
#include "packages/mox/script/string/QvString.h"

#include <cstdio>
#include <cstring>

namespace {

MoxSavedInputHooks sHooks{};
int32_t snRecording = 0;

struct Playback {
    const uint8_t* pSavedInputs = nullptr;
    const uint8_t* pCurSavedInput = nullptr;
    int32_t nInputFileSize = 0;
    uint32_t nCurTick = 0;
} gSIPlayback;

// The name is a copy with its NUL in a block of the host's; the records' storage is the host's too.
struct FileRecord {
    char* name;
    uint32_t nameSize;
    // 1: the stream has asked for the file, which is not resolved yet; 2: the file resolved before
    // the stream asked; 3: both have happened.
    int32_t status;
};
MoxHostArray<FileRecord> sRecords;
// Null until the records are created or a first one is added. Lookups then find nothing and both
// record checks succeed.
MoxHostArray<FileRecord>* spRecords = nullptr;

void FreeRecords()
{
    for (FileRecord& r : sRecords)
        MoxHostFreeSize(r.name, r.nameSize);
    sRecords.Free();
}

// Lowest byte first whatever the machine's own order: 0x01020304 is stored as 04 03 02 01.
// PlayEntry relies on this, as the low bits of an input word must land in the entry's fifth byte.
void PutU32(uint8_t* p, uint32_t v)
{
    p[0] = uint8_t(v);
    p[1] = uint8_t(v >> 8);
    p[2] = uint8_t(v >> 16);
    p[3] = uint8_t(v >> 24);
}

uint32_t GetU32(const uint8_t* p) { return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24; }
uint16_t GetU16(const uint8_t* p) { return uint16_t(p[0] | p[1] << 8); }

void Emit(const void* data, int32_t size)
{
    if (gMoxFuncs.pfnDebugAddSavedInput)
        gMoxFuncs.pfnDebugAddSavedInput(data, size);
}

// Fills 16 bytes. The floats travel as their bit patterns, so they come back exactly; only the low
// byte of the controller is kept.
void PutEvent(uint8_t* p, const MoxInputEvent& e)
{
    uint32_t x, y;
    std::memcpy(&x, &e.x, 4);
    std::memcpy(&y, &e.y, 4);
    PutU32(p, x);
    PutU32(p + 4, y);
    PutU32(p + 8, e.controller & 0xFF);
    PutU32(p + 12, e.code);
}

MoxInputEvent GetEvent(const uint8_t* p)
{
    MoxInputEvent e{};
    const uint32_t x = GetU32(p), y = GetU32(p + 4);
    std::memcpy(&e.x, &x, 4);
    std::memcpy(&e.y, &y, 4);
    e.controller = GetU32(p + 8) & 0xFF;
    e.code = GetU32(p + 12);
    return e;
}

uint32_t Clock() { return MoxGetFrameClock(); }

void EndPlayback()
{
    // The tick is left alone, so MoxGetSavedInputPlaybackClock still tells where playback ended.
    gSIPlayback.pSavedInputs = nullptr;
    gSIPlayback.pCurSavedInput = nullptr;
}

// A stream that cannot be read on: playback ends here.
void StopOnBadInput(const char* why)
{
    MoxDebugPrintf(0, "Playback of inputs stopped: %s\n", why);
    // Ended before the host is notified, so a callback asking MoxIsSavedInputPlaying already gets
    // false.
    EndPlayback();
    if (gMoxFuncs.pfnDebugNotify)
        gMoxFuncs.pfnDebugNotify(1, "Playback Stopped.");
}

// Meaningful only during playback: once the pointers are null it would return the whole size.
size_t Remaining()
{
    return size_t(gSIPlayback.nInputFileSize) - size_t(gSIPlayback.pCurSavedInput - gSIPlayback.pSavedInputs);
}

void ScreenGrab(uint32_t clock)
{
    char name[16];
    std::snprintf(name, sizeof name, "%06u", clock);
    if (gMoxFuncs.pfnDebugSetScreenGrabPending)
        gMoxFuncs.pfnDebugSetScreenGrabPending(name);
}

FileRecord* FindRecord(const char* name)
{
    if (!spRecords || !name)
        return nullptr;
    for (FileRecord& r : *spRecords)
        if (std::strcmp(r.name, name) == 0)
            return &r;
    return nullptr;
}

void AddRecord(const char* name, int32_t status)
{
    // Attaches the list if nobody created it first. When the name cannot be copied or the record
    // not stored, no record remains and the file gates nothing.
    spRecords = &sRecords;
    const size_t length = std::strlen(name);
    if (length >= 0x7FFFFFFF)
        return;
    const uint32_t size = uint32_t(length) + 1;
    char* copy = static_cast<char*>(MoxHostAlloc(size));
    if (!copy)
        return;
    std::memcpy(copy, name, size);
    if (!sRecords.Push(FileRecord{copy, size, status}))
        MoxHostFreeSize(copy, size);
}

// The runtime's file list holds the file resolved or as a zombie.
bool FileListHoldsResolved(const char* name)
{
    if (!gpMoxFiles)
        return false;
    MoxFile* f = gpMoxFiles->FindFile(name);
    if (!f)
        return false;
    // The state is read before Release, since the file may not outlive the reference given back.
    const bool resolved = f->GetState() == MoxFile::Resolved || f->GetState() == MoxFile::Zombie;
    f->Release();
    return resolved;
}

// One entry at the read position (its time stamp already checked). False when playback ended.
bool PlayEntry()
{
    const uint8_t* p = gSIPlayback.pCurSavedInput;
    const size_t left = Remaining();
    if (left < 5)
        return StopOnBadInput("the last entry is cut"), false;
    // The stamp takes bytes 0 to 3. The low two bits of byte 4 choose the kind: 0 and 1 are input
    // words that include this byte, 2 is a file load, and 3 is told apart further by the low four
    // bits.
    const uint8_t kind = p[4] & 3;
    size_t length = 0;
    if (kind <= 1) {
        if (left < 8)
            return StopOnBadInput("the last entry is cut"), false;
        const uint32_t word = GetU32(p + 4);
        const uint32_t code = word >> 17;
        length = 8;
        if (code == kMoxInputCodeEventA || code == kMoxInputCodeEventB) {
            if (left < 24)
                return StopOnBadInput("the last entry is cut"), false;
            if (sHooks.inputEvent)
                sHooks.inputEvent(GetEvent(p + 8));
            length = 24;
        } else if (sHooks.queueInput) {
            sHooks.queueInput(word);
        }
    } else if (kind == 2) {
        const uint8_t* name = p + 5;
        // The search stops at the end of the stream, so a name without its NUL counts as a cut
        // entry. For "a.b" the NUL is at p + 8 and the length comes to 9.
        const void* end = std::memchr(name, 0, left - 5);
        if (!end)
            return StopOnBadInput("the last entry is cut"), false;
        MOX_ASSERT((p[4] & 4) != 0, "INPUT_IS_CHECKPOINT(&*gSIPlayback.pCurSavedInput)");
        const char* text = reinterpret_cast<const char*>(name);
        MoxSavedInputReplayLoad(text, sHooks.fileResolved ? sHooks.fileResolved(text) : FileListHoldsResolved(text));
        length = size_t(static_cast<const uint8_t*>(end) - p) + 1;
    } else {
        const uint8_t sub = p[4] & 0x0F;
        if (sub == 3) {
            // While recording, the grab is left to MoxRecordCheckpoint, which asks for one itself.
            if (!snRecording)
                ScreenGrab(gSIPlayback.nCurTick);
            length = 5;
        } else if (sub == 7) {
            if (left < 8)
                return StopOnBadInput("the last entry is cut"), false;
            const uint16_t size = GetU16(p + 6);
            // The check for 8 bytes comes first, so this unsigned subtraction cannot wrap. A block
            // of 300 bytes has size bytes 2C 01 and needs 308 in all.
            if (left - 8 < size)
                return StopOnBadInput("the last entry is cut"), false;
            MOX_ASSERT(gMoxFuncs.pfnCustomSavedInputHandler != nullptr, "Custom Input handler found but not handler present!");
            if (gMoxFuncs.pfnCustomSavedInputHandler)
                gMoxFuncs.pfnCustomSavedInputHandler(p + 8, size);
            length = 8 + size_t(size);
        } else if (sub == 11) {
            if (left < 24)
                return StopOnBadInput("the last entry is cut"), false;
            if (sHooks.inputEvent)
                sHooks.inputEvent(GetEvent(p + 8));
            length = 24;
        } else {
            MOX_ASSERT(false, "Unknown Saved Input Type Reached!!!");
            return StopOnBadInput("unknown entry type"), false;
        }
    }
    // Moves on only after the entry was handled; the failing paths have ended playback instead.
    gSIPlayback.pCurSavedInput = p + length;
    return true;
}

} // namespace

// Copies the table, so the caller's need not stay alive; null clears all the hooks.
void MoxSetSavedInputHooks(const MoxSavedInputHooks* hooks) { sHooks = hooks ? *hooks : MoxSavedInputHooks{}; }

void MoxSetSavedInputRecording(int32_t on)
{
    snRecording = on;
    // The clock restarts at 0 so that stamps count from the start of recording, as the playback
    // tick counts from the start of playback.
    MoxSetFrameClock(0);
}

bool MoxIsSavedInputRecording() { return snRecording != 0; }

// The buffer is not copied and must stay valid until playback ends. A null buffer means not
// playing; a size of 0 or less counts as an empty stream, which completes on the first step with
// time to spend.
void MoxStartSavedInputPlayback(const void* buffer, int32_t size)
{
    gSIPlayback.pSavedInputs = static_cast<const uint8_t*>(buffer);
    gSIPlayback.pCurSavedInput = gSIPlayback.pSavedInputs;
    gSIPlayback.nInputFileSize = buffer && size > 0 ? size : 0;
    gSIPlayback.nCurTick = 0;
}

void MoxStopSavedInputPlayback()
{
    MoxDebugPrintf(0, "Playing of saved inputs stopped before completion\n");
    EndPlayback();
    snRecording = 0;
    if (gMoxFuncs.pfnDebugNotify)
        gMoxFuncs.pfnDebugNotify(1, "Playback Stopped.");
}

bool MoxIsSavedInputPlaying() { return gSIPlayback.pSavedInputs != nullptr; }
uint32_t MoxGetSavedInputPlaybackClock() { return gSIPlayback.nCurTick; }

// Header and block go out as two Emit calls under one lock. The size field has 16 bits, so 65535
// bytes is the most an entry can carry; null data is accepted only with size 0.
void MoxAddCustomSavedInput(const void* data, int32_t size)
{
    MoxLock();
    if (snRecording) {
        const bool fits = size >= 0 && size <= 0xFFFF;
        MOX_ASSERT(fits, "nSize <= 0xFFFF && \"Saved Custom Event handler cannot handle a buffer of this size!\"");
        // A larger block would be stored with a cut size and break the stream: it is refused.
        if (fits && (data || size == 0)) {
            uint8_t header[8];
            PutU32(header, Clock());
            header[4] = 7;
            header[5] = 0;
            header[6] = uint8_t(size);
            header[7] = uint8_t(size >> 8);
            Emit(header, 8);
            Emit(data, size);
        }
    }
    MoxUnlock();
}

void MoxRecordInputWord(uint32_t word, const MoxInputEvent* event)
{
    if (!snRecording)
        return;
    uint8_t entry[24];
    PutU32(entry, Clock());
    PutU32(entry + 4, word);
    const uint32_t code = word >> 17;
    const bool withEvent = (word & 1) && (code == kMoxInputCodeEventA || code == kMoxInputCodeEventB);
    // A missing event is written as zeros, which keeps the entry at its 24 bytes.
    if (withEvent)
        PutEvent(entry + 8, event ? *event : MoxInputEvent{});
    Emit(entry, withEvent ? 24 : 8);
}

void MoxRecordAnalogueEvent(const MoxInputEvent& event)
{
    if (!snRecording)
        return;
    // An axis event whose own axis reads zero is not recorded.
    if (event.code == kMoxInputCodeAnalogueX && event.x == 0.0f)
        return;
    if (event.code == kMoxInputCodeAnalogueY && event.y == 0.0f)
        return;
    uint8_t entry[24];
    PutU32(entry, Clock());
    PutU32(entry + 4, 11);
    PutEvent(entry + 8, event);
    Emit(entry, 24);
}

void MoxRecordFileLoaded(const char* name)
{
    if (!snRecording || !name)
        return;
    const size_t n = std::strlen(name);
    if (n > 0x7FFFFFF0)
        return;
    // Four bytes of stamp, one of type, the name and its NUL. The limit above keeps this sum
    // within the int32_t that Emit takes.
    const uint32_t size = uint32_t(n) + 6;
    uint8_t* entry = static_cast<uint8_t*>(MoxHostAlloc(size));
    if (!entry)
        return;
    PutU32(entry, Clock());
    entry[4] = 6;
    std::memcpy(entry + 5, name, n + 1);
    Emit(entry, int32_t(size));
    MoxHostFreeSize(entry, size);
}

void MoxRecordCheckpoint()
{
    if (!snRecording)
        return;
    ScreenGrab(Clock());
    uint8_t entry[5];
    PutU32(entry, Clock());
    entry[4] = 3;
    Emit(entry, 5);
}

// Runs ticks until the elapsed time is used up, playing due entries and then one frame per tick.
// If files are pending or there is no level-zero sprite, it returns early without advancing the
// tick; the unused time is dropped, because the next call computes its target from the tick again.
void MoxSavedInputPlaybackStep(uint32_t elapsedMs, uint32_t levelMask)
{
    const uint32_t target = gSIPlayback.nCurTick + elapsedMs;
    while (gSIPlayback.pSavedInputs) {
        MOX_ASSERT(gSIPlayback.nCurTick <= target, "gSIPlayback.nCurTick <= nTargetTime");
        if (gSIPlayback.nCurTick >= target)
            return;
        const bool pass = MoxSavedInputRecordsPass();
        if (pass) {
            // Plays everything due at this tick, including entries that follow a file load with
            // the same stamp.
            while (Remaining() >= 4 && GetU32(gSIPlayback.pCurSavedInput) <= gSIPlayback.nCurTick) {
                MOX_ASSERT(GetU32(gSIPlayback.pCurSavedInput) == gSIPlayback.nCurTick, "nTick == gSIPlayback.nCurTick");
                if (!PlayEntry())
                    return;
            }
            if (Remaining() > 0 && Remaining() < 4)
                return StopOnBadInput("the last entry is cut");
        } else if (Remaining() >= 4 && sHooks.advanceTimers &&
                   int64_t(GetU32(gSIPlayback.pCurSavedInput)) - int64_t(gSIPlayback.nCurTick) - 1 > 0) {
            sHooks.advanceTimers(16);
        }
        // Tested before the frame is played, so the tick that consumes the last entry gets no
        // frame. The null text tells the host of a normal end, unlike "Playback Stopped.".
        if (Remaining() == 0) {
            MoxDebugPrintf(0, "Playback of inputs completed.\n");
            EndPlayback();
            if (gMoxFuncs.pfnDebugNotify)
                gMoxFuncs.pfnDebugNotify(1, nullptr);
            if (snRecording) {
                MoxDebugPrintf(0, "  Turning off saved inputs too.\n");
                snRecording = 0;
            }
            return;
        }
        // The records are checked again because an entry just played may have added a pending
        // file.
        if (pass && MoxSavedInputRecordsPass() && sHooks.hasLevelZeroSprite && sHooks.hasLevelZeroSprite()) {
            const bool played = sHooks.playFrames && sHooks.playFrames(1, levelMask);
            if (played)
                MoxRecordCheckpoint();
            ++gSIPlayback.nCurTick;
            continue;
        }
        if (sHooks.updateLoader)
            sHooks.updateLoader();
        return;
    }
}

void MoxCreateSavedInputFileRecords() { spRecords = &sRecords; }

void MoxDestroySavedInputFileRecords()
{
    FreeRecords();
    spRecords = nullptr;
}

// The stream's side of the gate: a file already marked 2 moves to 3, a new name starts at 3 if
// resolved and at 1 if not. Repeating a load changes nothing more.
void MoxSavedInputReplayLoad(const char* name, bool resolvedNow)
{
    if (!name)
        return;
    if (FileRecord* r = FindRecord(name)) {
        if (r->status == 2)
            r->status = 3;
        return;
    }
    AddRecord(name, resolvedNow ? 3 : 1);
}

// The runtime's side, which counts only during playback: 1 moves to 3, and a file the stream has
// not asked for yet gets 2.
void MoxSavedInputFileResolved(const char* name)
{
    if (!name || !gSIPlayback.pSavedInputs)
        return;
    if (FileRecord* r = FindRecord(name)) {
        if (r->status == 1)
            r->status = 3;
        return;
    }
    AddRecord(name, 2);
}

// Stricter than MoxSavedInputRecordsReady: a record at 3 is ready but still blocks playback, until
// the records are freed. No records at all passes.
bool MoxSavedInputRecordsPass()
{
    if (spRecords)
        for (const FileRecord& r : *spRecords)
            if (r.status != 2)
                return false;
    return true;
}

bool MoxSavedInputRecordsReady()
{
    if (spRecords)
        for (const FileRecord& r : *spRecords)
            if (r.status != 2 && r.status != 3)
                return false;
    return true;
}

// Empties the list but leaves it attached, unlike MoxDestroySavedInputFileRecords. Records at 2 go
// as well, so a later load entry for such a file looks its state up afresh.
void MoxClearSavedInputFileRecords()
{
    FreeRecords();
}

int32_t MoxGetSavedInputFileStatus(const char* name)
{
    const FileRecord* r = FindRecord(name);
    return r ? r->status : 0;
}
