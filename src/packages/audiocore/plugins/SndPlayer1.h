#pragma once
// SndPlayer1: the sample player, first plug-in of a voice. It plays sample files (resident,
// streamed and gigastream) in any codec the decoder registry knows, with loops, start times,
// seeking and back-to-back playback of queued requests. Events (game thread) queue commands; the
// Play command accepts a request and queues its stream reads; a per-frame service retires
// finished requests, publishes the attributes, starts requests and keeps their decoders fed with
// packets; `Process` pulls decoded samples. A stream that has not delivered is silence, never an
// error.
//
// Besides the parameters every play names, the resident data's size and the seek table's size
// travel with a play (the last parameters of the play events), so nothing is read past either.
#include "packages/audiocore/PlugIn.h"

#include <cstdint>

namespace zt::audio::core {

struct FileInfo {
    uint8_t channels;
    uint32_t sampleRate;
    uint32_t sampleCount;
    uint8_t codec;
};

enum ExpelMode : uint8_t { EXPELMODE_LIVE = 0, EXPELMODE_DIE = 1 };

struct SndPlayer1 {
    enum Attribute {
        ATTRIBUTE_GETCURRENTREQUEST = 0,
        ATTRIBUTE_GETSAMPLEPOSITION = 1,
        ATTRIBUTE_GETSAMPLELENGTH = 2,
    };
    enum Event {
        EVENT_PLAY = 0,
        EVENT_STOP = 1,
        EVENT_ISREQUESTDONE = 2,
        EVENT_GETREQUESTBUFFERED = 3,
        EVENT_MODIFYSTARTTIME = 4,
        EVENT_PLAY1 = 5,
    };
    static constexpr float kHandleLimit = 4194304.0f;
    static constexpr int kRingSize = 20;
    static constexpr int kRampOutSamples = 16;

    // Packed native parameters of the events (for `PlugIn::SendEvent`).
#pragma pack(push, 4)
    struct PlayParams {
        double startTime = 0.0;
        double streamFileOffset = 0.0;
        const char* streamFilePath = nullptr;
        const void* residentData = nullptr;
        uint32_t streamPoolId = 0;
        float expelMode = 0.0f;
        float requestHandle = 0.0f; // out
        double residentBytes = 0.0;
    };
    struct Play1Params {
        double startTime = 0.0;
        double streamFileOffset = 0.0;
        double seekTime = 0.0;
        const char* streamFilePath = nullptr;
        const void* residentData = nullptr;
        const void* seekTable = nullptr;
        uint32_t streamPoolId = 0;
        float expelMode = 0.0f;
        float requestHandle = 0.0f; // out
        double residentBytes = 0.0;
        double seekTableBytes = 0.0;
    };
    struct IsRequestDoneParams {
        float requestHandle = 0.0f;
        uint32_t isRequestDone = 0; // out
    };
    struct GetRequestBufferedParams {
        float requestHandle = 0.0f;
        float streamBytesBuffered = 0.0f; // out
        uint32_t isFullyBuffered = 0;     // out
    };
    struct ModifyStartTimeParams {
        double startTime = 0.0;
        float requestHandle = 0.0f;
    };
#pragma pack(pop)

    // Reads channel count, rate, length and codec from the first 64 header bits (a leading "H"
    // block head skipped). The header must hold at least 8 bytes (12 with the block head).
    static void GetFileInfo(const uint8_t* header, FileInfo* out);
};

extern PlugInDescriptor gSndPlayer1Descriptor;

} // namespace zt::audio::core
