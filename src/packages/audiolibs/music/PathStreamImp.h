#pragma once
// The stream implementation a music track drives: it queues segments of the track's music
// stream file, reports timing, and carries the track's volume, gain and send level. The music
// logic only talks to players through this interface.
#include <cstdint>

namespace raru {

// Words of the status record a player hands out.
enum PathStatusWord : int {
    kStatusPlayingNode = 0,
    kStatusBeat = 2,
    kStatusNewestNode = 3,
    kStatusNewestHandle = 4,
    kStatusAccept = 5,
    kStatusNewestLength = 6,
    kStatusBarLength = 7,
    kStatusBeatLength = 8,
    kStatusRemaining = 9,
    kStatusToNextBar = 10,
    kStatusToNextBeat = 11,
    kStatusTotalQueued = 13,
    kStatusWords = 16,
};

class PathStreamImp {
public:
    virtual ~PathStreamImp() = default;

    // Queues a segment: the request handle (as an integer result), -9999 busy, other negatives fail.
    virtual int Play(int node, uint32_t position, int beat, int reserved, uint32_t lengthMs) = 0;
    virtual int Pause(int flag) = 0;
    virtual int Stop() = 0;

    virtual int SetGain(float gain) = 0;
    virtual int GetVolume() = 0;
    virtual int SetVolume(int volume) = 0;
    virtual int GetSendLevel() = 0;
    virtual int SetSend(int key, int level) = 0;
    virtual int SetOutputLevel(int level) = 0;
    // Rate in 1/4096 units (4096 = normal).
    virtual int GetRate() = 0;
    virtual int SetRate(int rate) = 0;
    virtual int GetTimeScale() = 0;
    virtual int SetTimeScale(int scale) = 0;

    virtual void SetName(const char* name) = 0;
    virtual void SetPath(const char* path) = 0;
    virtual void SetTrackRecord(const uint8_t* record) = 0;
    virtual void SetHeaderBuffer(void* buffer, int32_t size) = 0;
    virtual void TakeHeaderBuffer(void** buffer, int32_t* size, int take) = 0;

    // Timing: refresh now, or mark for refresh at the next query.
    virtual void RefreshTiming() = 0;
    virtual void MarkTimingDirty() = 0;
    // Fills 16 words; 1.
    virtual int GetStatus(int32_t* out) = 0;
    // The accept flag and the total queued time of the status record (refreshing when dirty).
    virtual bool AcceptsSegment() = 0;
    virtual int32_t QueuedMs() = 0;

    // Whole-stream loading (the streaming player has none: -13 for a load, -8 for an unload).
    virtual int LoadStream(int stream, bool unload) = 0;
};

} // namespace raru
