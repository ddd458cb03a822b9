#include "game/engine/joylog/Joylog.h"

#include "game/core/debug/bDebug.h"
#include "game/core/math/bRandom.h"
#include "game/engine/frame/FrameTick.h"
#include "game/engine/services/GameFlowMode.h"
#include "host/Clock.h"
#include "host/DebugOutput.h"
#include "host/Thread.h"

#include <strings.h>

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <string>

namespace Joylog {
namespace {

constexpr int kFirstChannel = 1;
constexpr int kLastChannel = 14;
constexpr std::size_t kCopyPiece = 4096;
constexpr int32_t kGameFlowStateInGame = 6;
constexpr uint32_t kEndOfEvents = 0xFF; // -1 in 8 bits

const char* const kChannelNames[kLastChannel + 1] = {
    nullptr,
    "JOYLOG_CHANNEL_CONFIG",
    "JOYLOG_CHANNEL_JOYEVENTS",
    "JOYLOG_CHANNEL_TIMESTEP",
    "JOYLOG_CHANNEL_CHECKSUM",
    "JOYLOG_CHANNEL_LOOP_COUNTER",
    "JOYLOG_CHANNEL_QUEUEDFILE_STATUS",
    "JOYLOG_CHANNEL_QUEUEDFILENAME",
    "JOYLOG_CHANNEL_MOVIE_PLAYER_STATUS",
    "JOYLOG_CHANNEL_MEMORY_CARD",
    "JOYLOG_CHANNEL_RANDOM",
    "JOYLOG_CHANNEL_PRINTF",
    "JOYLOG_CHANNEL_SOUND_LOADING",
    "JOYLOG_CHANNEL_PATHFINDER_TIMEOUT",
    "JOYLOG_CHANNEL_STRING",
};

void Print(const char* format, ...) __attribute__((format(printf, 1, 2)));
void Print(const char* format, ...)
{
    char text[512];
    va_list args;
    va_start(args, format);
    std::vsnprintf(text, sizeof text, format, args);
    va_end(args);
    host::DebugOutput(text);
}

int ByteCount(int bits)
{
    bits = std::clamp(bits, 1, 32);
    return (bits + 7) / 8;
}

std::string gFolder = ".";

std::string PathOf(const char* name)
{
    return gFolder.empty() ? std::string(name) : gFolder + "/" + name;
}

void DefaultSleep(uint32_t milliseconds)
{
    host::SleepMs(milliseconds);
}

SleepFunction gSleep = &DefaultSleep;
Mode gMode = kOff;

// ---- the writer ----

struct Writer {
    uint8_t buffer[kBufferSize];
    std::size_t used = 0;         // bytes in the buffer not yet written to the file
    std::size_t streamPosition = 0;
    std::size_t writtenTo = 0;    // stream position up to which the file holds the log
    bool fileStarted = false;     // the file has been replaced by this capture
    uint32_t windowBytes[2] = {0, 0};
    uint32_t windowStart[2] = {0, 0};
    int window = 0;
    uint32_t printedTotal = 0;
};
Writer gWriter;

// Appends the unwritten bytes to the capture file (replacing the file at the first write of a
// capture). False when the file cannot be written; the bytes then stay in the buffer.
bool WriteOut(bool createEmpty)
{
    if (gWriter.used == 0 && (gWriter.fileStarted || !createEmpty))
        return true;
    std::string path = PathOf(kCaptureFileName);
    std::FILE* out = std::fopen(path.c_str(), gWriter.fileStarted ? "ab" : "wb");
    if (out == nullptr) {
        Print("Joylog: cannot write %s\n", path.c_str());
        return false;
    }
    bool ok = gWriter.used == 0 || std::fwrite(gWriter.buffer, 1, gWriter.used, out) == gWriter.used;
    ok = std::fclose(out) == 0 && ok;
    if (!ok) {
        Print("Joylog: writing %s failed\n", path.c_str());
        return false;
    }
    gWriter.fileStarted = true;
    gWriter.writtenTo = gWriter.streamPosition;
    gWriter.used = 0;
    return true;
}

// Limits capture to about 2 KB per 30 ms: past 2,048 bytes in the current window, sleeps 1 ms at a
// time until the window is 30 ms old (at most 30 sleeps, so a clock that does not move cannot
// hold the game), then starts the other window.
void Throttle(uint32_t bytes)
{
    int w = gWriter.window;
    gWriter.windowBytes[w] += bytes;
    if (gWriter.windowBytes[w] <= kThrottleBytes)
        return;
    for (uint32_t slept = 0; slept < kThrottleWindowMs; ++slept) {
        if (host::TickCountMs() - gWriter.windowStart[w] >= kThrottleWindowMs)
            break;
        gSleep(1);
    }
    gWriter.window = w ^ 1;
    gWriter.windowBytes[gWriter.window] = 0;
    gWriter.windowStart[gWriter.window] = host::TickCountMs();
}

// ---- the reader ----

struct Reader {
    std::vector<uint8_t> memory; // the log when replaying from memory
    bool fromMemory = false;
    std::string path;
    std::size_t end = 0;         // the size of the log
    uint8_t window[kBufferSize];
    std::size_t windowStart = 0; // log positions held by the window
    std::size_t windowEnd = 0;
    std::size_t position = 0;
};
Reader gReader;
uint32_t gMismatches = 0;

void EndReplay(const char* why)
{
    if (gMode != kReplaying)
        return;
    if (why != nullptr)
        Print("Joylog: replay ended at byte %zu: %s\n", gReader.position, why);
    gReader.position = gReader.end;
    gMode = kOff;
}

// Loads the window from the read position when fewer than 256 bytes remain in it and it does not
// reach the end of the log. False when the reload failed (the replay has then ended).
bool Refill()
{
    Reader& r = gReader;
    if (r.windowEnd - r.position >= kRefillMargin || r.windowEnd >= r.end)
        return true;
    std::size_t count = std::min(kBufferSize, r.end - r.position);
    bool ok = false;
    if (r.fromMemory) {
        std::memcpy(r.window, r.memory.data() + r.position, count);
        ok = true;
    } else if (std::FILE* in = std::fopen(r.path.c_str(), "rb")) {
        ok = std::fseek(in, long(r.position), SEEK_SET) == 0 && std::fread(r.window, 1, count, in) == count;
        std::fclose(in);
    }
    if (!ok) {
        // The window would keep bytes of another part of the log: nothing read from it could be
        // trusted, so the replay ends here.
        EndReplay("the log could not be reloaded");
        return false;
    }
    r.windowStart = r.position;
    r.windowEnd = r.position + count;
    return true;
}

struct Record {
    int channel = 0;
    uint32_t value = 0;
};

// The header of the record at the read position, or -1 at the end of the window.
int PeekHeader()
{
    if (gReader.position >= gReader.windowEnd)
        return -1;
    return gReader.window[gReader.position - gReader.windowStart];
}

// Decodes the record at the read position and advances past it; false (the replay ended) for a
// record cut short or announcing more than four bytes.
bool Decode(Record& out)
{
    if (!Refill())
        return false;
    Reader& r = gReader;
    int header = PeekHeader();
    if (header < 0) {
        EndReplay("the log ended");
        return false;
    }
    std::size_t bytes = std::size_t(header) >> 4;
    const int channel = header & 0x0F;
    if (bytes > 4 || channel < kFirstChannel || channel > kLastChannel || r.position + 1 + bytes > r.windowEnd) {
        EndReplay("corrupt record");
        return false;
    }
    const uint8_t* at = r.window + (r.position - r.windowStart);
    out.channel = channel;
    out.value = 0;
    for (std::size_t i = 0; i < bytes; ++i)
        out.value |= uint32_t(at[1 + i]) << (8 * i);
    r.position += 1 + bytes;
    return true;
}

bool gMemoryCardLogged = false;

// Channels 1-14 are logged, except 9 until the save system asks for it; anything else names no
// channel and passes values through.
bool Active(int channel)
{
    if (channel == JOYLOG_CHANNEL_MEMORY_CARD)
        return gMemoryCardLogged;
    return channel >= kFirstChannel && channel <= kLastChannel;
}

ConsistencySource gSource = nullptr;
bool gSaveRequested = false;

bool DebugPrintHook(int8_t level, const char* text)
{
    (void)level;
    LogPrintedText(text);
    return false;
}

} // namespace

void SetMemoryCardChannelLogged(bool logged) { gMemoryCardLogged = logged; }
bool IsMemoryCardChannelLogged() { return gMemoryCardLogged; }

const char* ChannelName(int channel)
{
    return channel >= kFirstChannel && channel <= kLastChannel ? kChannelNames[channel] : nullptr;
}

bool ChannelIsSkipped(int channel)
{
    return channel == JOYLOG_CHANNEL_PRINTF;
}

void PackRecord(std::vector<uint8_t>& out, uint32_t value, int bits, int channel)
{
    int bytes = ByteCount(bits);
    out.push_back(uint8_t((channel & 0x0F) | (bytes << 4)));
    for (int i = 0; i < bytes; ++i)
        out.push_back(uint8_t(value >> (8 * i)));
}

// ---- switching ----

void SetFolder(const char* folder)
{
    gFolder = folder != nullptr ? folder : ".";
}

void SetSleepFunction(SleepFunction sleep)
{
    gSleep = sleep != nullptr ? sleep : &DefaultSleep;
}

void StartCapture()
{
    gReader.memory.clear();
    gWriter.used = 0;
    gWriter.streamPosition = 0;
    gWriter.writtenTo = 0;
    gWriter.fileStarted = false;
    gWriter.windowBytes[0] = gWriter.windowBytes[1] = 0;
    gWriter.window = 0;
    gWriter.windowStart[0] = gWriter.windowStart[1] = host::TickCountMs();
    gWriter.printedTotal = 0;
    gMismatches = 0;
    gMode = kCapturing;
}

namespace {
void ResetReader()
{
    gReader.windowStart = gReader.windowEnd = gReader.position = 0;
    gMismatches = 0;
}
} // namespace

bool StartReplayFile()
{
    std::string path = PathOf(kReplayFileName);
    std::FILE* in = std::fopen(path.c_str(), "rb");
    if (in == nullptr) {
        Print("Joylog: cannot open %s\n", path.c_str());
        return false;
    }
    long size = std::fseek(in, 0, SEEK_END) == 0 ? std::ftell(in) : -1;
    std::fclose(in);
    if (size < 0)
        return false;
    gReader.memory.clear();
    gReader.fromMemory = false;
    gReader.path = path;
    gReader.end = std::size_t(size);
    ResetReader();
    gMode = kReplaying;
    return true;
}

void StartReplay(const uint8_t* data, std::size_t size)
{
    gReader.memory.assign(data, data + (data != nullptr ? size : 0));
    gReader.fromMemory = true;
    gReader.path.clear();
    gReader.end = gReader.memory.size();
    ResetReader();
    gMode = kReplaying;
}

void Stop()
{
    // A capture's bytes stay available (CaptureBytes, a requested save) until the next start.
    gMode = kOff;
}

bool IsCapturing()
{
    return gMode == kCapturing;
}

bool IsReplaying()
{
    return gMode == kReplaying;
}

Mode GetMode()
{
    return gMode;
}

// ---- values ----

void WriteValue(uint32_t value, int bits, int channel)
{
    if (gMode != kCapturing || !Active(channel))
        return;
    // The low (bits + 7) / 8 bytes are stored whole: a 12-bit value keeps all 16 of its bits.
    const int bytes = ByteCount(bits);
    Throttle(uint32_t(bytes));
    uint8_t* at = gWriter.buffer + gWriter.used;
    at[0] = uint8_t((channel & 0x0F) | (bytes << 4));
    for (int i = 0; i < bytes; ++i)
        at[1 + i] = uint8_t(value >> (8 * i));
    gWriter.used += std::size_t(1 + bytes);
    gWriter.streamPosition += std::size_t(1 + bytes);
    if (kBufferSize - gWriter.used < kRefillMargin && !WriteOut(false)) {
        // The file cannot take the bytes: stop capturing rather than overrun the buffer.
        gMode = kOff;
    }
}

namespace {

// The next record's value when it is on `channel`; false (value 0) when it did not come from the
// log: no replay, channel 9, the end of the log, a corrupt record or one of another channel (the
// last three end the replay). A good read that reaches the end of the log also ends the replay.
bool Read(int channel, uint32_t* value)
{
    *value = 0;
    if (gMode != kReplaying || !Active(channel))
        return false;
    if (gReader.position >= gReader.end) {
        EndReplay(nullptr);
        return false;
    }
    Record record;
    if (!Decode(record))
        return false;
    while (ChannelIsSkipped(record.channel)) {
        if (gReader.position >= gReader.end) {
            EndReplay(nullptr);
            return false;
        }
        if (!Decode(record))
            return false;
    }
    // Step over the skipped records that follow, so the position rests on the next real record.
    while (gReader.position < gReader.end) {
        if (!Refill())
            return false;
        int header = PeekHeader();
        if (header < 0 || !ChannelIsSkipped(header & 0x0F))
            break;
        Record skipped;
        if (!Decode(skipped))
            return false;
    }
    if (record.channel != channel) {
        char why[96];
        std::snprintf(why, sizeof why, "channel %d asked for, the log holds channel %d", channel, record.channel);
        EndReplay(why);
        return false;
    }
    if (gReader.position >= gReader.end)
        EndReplay(nullptr);
    *value = record.value;
    return true;
}

} // namespace

uint32_t ReadValue(int bits, int channel)
{
    (void)bits; // the value is rebuilt from the bytes the record holds
    uint32_t value;
    Read(channel, &value);
    return value;
}

bool TryReadValue(int channel, uint32_t* value)
{
    uint32_t v = 0;
    bool ok = Read(channel, &v);
    if (value != nullptr)
        *value = v;
    return ok;
}

int32_t ReadSignedValue(int bits, int channel)
{
    uint32_t value = ReadValue(bits, channel);
    bits = std::clamp(bits, 1, 32);
    if (bits < 32) {
        uint32_t sign = uint32_t(1) << (bits - 1);
        value &= (sign << 1) - 1u;
        value = (value ^ sign) - sign;
    }
    return int32_t(value);
}

uint32_t Channel(uint32_t value, int bits, int channel)
{
    if (!Active(channel))
        return value;
    if (gMode == kReplaying)
        return ReadValue(bits, channel);
    WriteValue(value, bits, channel);
    return value;
}

void String(char* buffer, std::size_t capacity, int channel)
{
    if (buffer == nullptr || capacity == 0 || !Active(channel))
        return;
    if (gMode == kCapturing) {
        std::size_t length = strnlen(buffer, capacity);
        if (length > kMaxLoggedString) {
            length = kMaxLoggedString;
            buffer[length] = '\0';
        }
        WriteValue(uint32_t(length), 8, JOYLOG_CHANNEL_STRING);
        for (std::size_t i = 0; i < length; i += 4) {
            uint32_t word = 0;
            for (std::size_t k = 0; k < 4 && i + k < length; ++k)
                word |= uint32_t(uint8_t(buffer[i + k])) << (8 * k);
            WriteValue(word, 32, JOYLOG_CHANNEL_STRING);
        }
        return;
    }
    if (gMode != kReplaying)
        return;
    std::string logged;
    uint32_t length = 0;
    bool ok = Read(JOYLOG_CHANNEL_STRING, &length);
    for (uint32_t i = 0; ok && i < length; i += 4) {
        uint32_t word = 0;
        ok = Read(JOYLOG_CHANNEL_STRING, &word);
        for (uint32_t k = 0; k < 4 && i + k < length; ++k)
            logged.push_back(char(word >> (8 * k)));
    }
    if (!ok)
        return; // the log ended or disagreed: the live text stands
    std::size_t kept = std::min(logged.size(), capacity - 1);
    std::memcpy(buffer, logged.data(), kept);
    buffer[kept] = '\0';
}

void String16(uint16_t* buffer, std::size_t capacity, int channel)
{
    if (buffer == nullptr || capacity == 0 || !Active(channel))
        return;
    if (gMode == kCapturing) {
        std::size_t length = 0;
        while (length < capacity && buffer[length] != 0)
            ++length;
        length = std::min<std::size_t>(length, std::min<std::size_t>(capacity - 1, 0xFFFF));
        buffer[length] = 0;
        WriteValue(uint32_t(length), 16, channel);
        for (std::size_t i = 0; i < length; ++i)
            WriteValue(buffer[i], 16, channel);
        return;
    }
    if (gMode != kReplaying)
        return;
    std::vector<uint16_t> logged;
    uint32_t length = 0;
    bool ok = Read(channel, &length);
    for (uint32_t i = 0; ok && i < length; ++i) {
        uint32_t c = 0;
        ok = Read(channel, &c);
        logged.push_back(uint16_t(c));
    }
    if (!ok)
        return;
    std::size_t kept = std::min(logged.size(), capacity - 1);
    std::copy(logged.begin(), logged.begin() + long(kept), buffer);
    buffer[kept] = 0;
}

// ---- the frame's values ----

uint32_t FrameTicks(uint32_t ticks, uint32_t frameNumber, bool* replayed)
{
    if (replayed != nullptr)
        *replayed = false;
    if (gMode == kReplaying) {
        // A record of another channel ends the replay and yields 0 ticks for this frame.
        uint32_t logged = 0;
        Read(JOYLOG_CHANNEL_TIMESTEP, &logged);
        uint32_t dropped = 0;
        Read(JOYLOG_CHANNEL_LOOP_COUNTER, &dropped);
        if (replayed != nullptr)
            *replayed = true;
        return logged;
    }
    if (gMode == kCapturing) {
        WriteValue(ticks, 16, JOYLOG_CHANNEL_TIMESTEP);
        WriteValue(frameNumber & 0xFFFF, 16, JOYLOG_CHANNEL_LOOP_COUNTER);
    }
    return ticks;
}

void WriteInputEvent(int queueId, int action, uint32_t value)
{
    WriteValue(uint32_t(queueId), 8, JOYLOG_CHANNEL_JOYEVENTS);
    WriteValue(uint32_t(action), 8, JOYLOG_CHANNEL_JOYEVENTS);
    WriteValue(value, 32, JOYLOG_CHANNEL_JOYEVENTS);
}

void EndInputEvents()
{
    WriteValue(kEndOfEvents, 8, JOYLOG_CHANNEL_JOYEVENTS);
}

bool ReadInputEvent(int* queueId, int* action, uint32_t* value)
{
    uint32_t id = 0, a = 0, v = 0;
    if (!Read(JOYLOG_CHANNEL_JOYEVENTS, &id) || id == kEndOfEvents)
        return false;
    if (!Read(JOYLOG_CHANNEL_JOYEVENTS, &a) || !Read(JOYLOG_CHANNEL_JOYEVENTS, &v))
        return false;
    if (queueId != nullptr)
        *queueId = int(int8_t(uint8_t(id)));
    if (action != nullptr)
        *action = int(a);
    if (value != nullptr)
        *value = v;
    return true;
}

// ---- the per-frame check ----

void SetConsistencySource(ConsistencySource source)
{
    gSource = source;
}

void CheckFrame(uint32_t frameNumber)
{
    if (gMode == kOff)
        return;
    Consistency live = gSource != nullptr ? gSource() : Consistency{bGetRandomSeed(), 0, 0};
    uint32_t random = live.value;
    const bool capturing = gMode == kCapturing;
    if (capturing) {
        WriteValue(random, 32, JOYLOG_CHANNEL_RANDOM);
    } else {
        if (!Read(JOYLOG_CHANNEL_RANDOM, &random)) {
            ++gMismatches;
            return;
        }
        bSetRandomSeed(random);
        if (gMode != kReplaying)
            return; // the log ended right after the random state
    }
    const uint32_t values[4] = {live.vehicleSum & 0xFFFF, live.frontEnd & 0xFFFF,
                                GetGameFlowMode() == kGameFlowStateInGame ? 0u : (random & 0xFFFF),
                                frameNumber & 0xFFFF};
    if (capturing) {
        for (uint32_t v : values)
            WriteValue(v, 16, JOYLOG_CHANNEL_CHECKSUM);
        return;
    }
    bool same = true;
    for (uint32_t v : values) {
        uint32_t logged = 0;
        if (!Read(JOYLOG_CHANNEL_CHECKSUM, &logged) || logged != v) {
            same = false;
            break;
        }
    }
    if (!same) {
        ++gMismatches;
        char why[96];
        std::snprintf(why, sizeof why, "the frame check failed at frame %u", frameNumber);
        EndReplay(why);
    }
}

void CheckFrame()
{
    CheckFrame(FrameCounter());
}

uint32_t MismatchCount()
{
    return gMismatches;
}

// ---- start-up ----

void Startup()
{
    if (gMode == kCapturing) {
        bSetDebugPrintHook(&DebugPrintHook);
        char build[kMaxLoggedString + 1];
        std::snprintf(build, sizeof build, "%s", kBuildType);
        String(build, sizeof build, JOYLOG_CHANNEL_CONFIG);
    } else if (gMode == kReplaying) {
        char logged[kMaxLoggedString + 1] = "";
        String(logged, sizeof logged, JOYLOG_CHANNEL_CONFIG);
        Print("Joylog Build Version: %s\n", logged);
        if (strcasecmp(logged, kBuildType) != 0) {
            Print("ERROR:  Joylog captured with %s, you're running %s\n", logged, kBuildType);
            // A log of another build cannot be replayed faithfully: the run goes on live.
            EndReplay("the log was captured by another build");
        }
    }
    Print("Build Type: %s\n", kBuildType);
}

void LogPrintedText(const char* text)
{
    if (gMode != kCapturing || text == nullptr)
        return;
    std::size_t length = std::strlen(text);
    if (length > kMaxPrintedBytes || gWriter.printedTotal + length > kMaxPrintedBytes) {
        gWriter.printedTotal = kMaxPrintedBytes + 1;
        return;
    }
    gWriter.printedTotal += uint32_t(length);
    for (std::size_t i = 0; i <= length; ++i)
        WriteValue(uint8_t(text[i]), 8, JOYLOG_CHANNEL_PRINTF);
}

// ---- the capture-to-replay copy ----

void RequestSave()
{
    gSaveRequested = true;
}

bool SaveCaptureIfRequested()
{
    if (!gSaveRequested || gMode == kReplaying)
        return false;
    gSaveRequested = false;
    if (!WriteOut(true))
        return false;
    std::string capture = PathOf(kCaptureFileName);
    std::string replay = PathOf(kReplayFileName);
    std::FILE* in = std::fopen(capture.c_str(), "rb");
    std::FILE* copy = in != nullptr ? std::fopen(replay.c_str(), "wb") : nullptr;
    if (copy == nullptr) {
        if (in != nullptr)
            std::fclose(in);
        return false;
    }
    uint8_t piece[kCopyPiece];
    bool ok = true;
    std::size_t n;
    while (ok && (n = std::fread(piece, 1, sizeof piece, in)) > 0)
        ok = std::fwrite(piece, 1, n, copy) == n;
    std::fclose(in);
    ok = std::fclose(copy) == 0 && ok;
    return ok;
}

std::vector<uint8_t> CaptureBytes()
{
    std::vector<uint8_t> bytes;
    if (gWriter.fileStarted) {
        std::string path = PathOf(kCaptureFileName);
        if (std::FILE* in = std::fopen(path.c_str(), "rb")) {
            uint8_t piece[kCopyPiece];
            std::size_t n;
            while ((n = std::fread(piece, 1, sizeof piece, in)) > 0)
                bytes.insert(bytes.end(), piece, piece + n);
            std::fclose(in);
        }
    }
    bytes.insert(bytes.end(), gWriter.buffer, gWriter.buffer + gWriter.used);
    return bytes;
}

std::size_t ReplayPosition()
{
    return gReader.position;
}

std::size_t ReplayEnd()
{
    return gReader.end;
}

} // namespace Joylog
