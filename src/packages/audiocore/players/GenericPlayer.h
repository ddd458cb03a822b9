#pragma once
// GenericPlayer: plays whole files in the formats the system's generic format registry
// recognises (AIFF, MPEG layer III streams, ...), from memory or streamed through a stream pool,
// queued back to back with sample-accurate start times; no loops and no seeking. The format
// cuts the file into blocks and turns each block into a decoder packet; a 20-entry ring of
// packets feeds one decoder per request. A file whose length the format does not know publishes
// a sample length of -1 and ends with its data. Not registered by the core; available by its
// descriptor.
#include "packages/audiocore/PlugIn.h"

#include <cstdint>

namespace zt::audio::core {

struct GenericPlayer {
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
    };
    enum ExpelMode { EXPELMODE_LIVE = 0, EXPELMODE_DIE = 1 };
    static constexpr float kHandleLimit = 4194304.0f;
    static constexpr int kRingSize = 20;
    static constexpr int kRampOutSamples = 16;

    // Packed native parameters of the events (for `PlugIn::SendEvent`).
#pragma pack(push, 4)
    struct PlayParams {
        double startTime = 0.0;
        const char* streamFilePath = nullptr;
        const void* ramData = nullptr;
        double assetSize = 0.0; // bytes of the asset in memory
        uint32_t streamPoolGuid = 0;
        float expelMode = 0.0f;
        float requestHandle = 0.0f; // out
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
    static PlugInDescriptor* GetDescriptor();
};

extern PlugInDescriptor gGenericPlayerDescriptor;

} // namespace zt::audio::core
