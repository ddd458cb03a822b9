#pragma once
// HwPlayer: the player for samples on hardware voices. This platform has none, so every request
// it accepts is started and finished within one service: nothing is heard, the request is done,
// and a request played with EXPELMODE_DIE expels its voice at once. Requests are handled in the
// order accepted; a play beyond a full request table is dropped (its handle still comes back).
// Besides the parameters every play names, the resident data's size travels with a play (the
// last parameter), so the header is never read past it. Not registered by the core.
#include "packages/audiocore/PlugIn.h"

#include <cstdint>

namespace zt::audio::core {

struct HwPlayer {
    enum Attribute {
        ATTRIBUTE_SETPAUSECONTROL = 0,
        ATTRIBUTE_SETPITCH = 1,
        ATTRIBUTE_SETGAIN = 2,
        ATTRIBUTE_SETDRY = 3,
        ATTRIBUTE_SETWETMONO0 = 4, // to ATTRIBUTE_SETWETMONO7 = 11
        ATTRIBUTE_SETFILTERTYPE = 12,
        ATTRIBUTE_SETFILTERFREQUENCY = 13,
        ATTRIBUTE_SETFILTERBANDWIDTH = 14,
        ATTRIBUTE_GETCURRENTREQUEST = 15,
        ATTRIBUTE_GETSAMPLEPOSITION = 16,
        ATTRIBUTE_GETSAMPLELENGTH = 17,
    };
    enum Event { EVENT_PLAY = 0, EVENT_STOP = 1, EVENT_ISREQUESTDONE = 2 };
    static constexpr float kHandleLimit = 4194304.0f;

#pragma pack(push, 4)
    struct PlayParams {
        const void* residentData = nullptr;
        float expelMode = 0.0f;
        float requestHandle = 0.0f; // out
        double residentBytes = 0.0;
    };
    struct IsRequestDoneParams {
        float requestHandle = 0.0f;
        uint32_t done = 0; // out
    };
#pragma pack(pop)
    static PlugInDescriptor* GetDescriptor();
};

extern PlugInDescriptor gHwPlayerDescriptor;

} // namespace zt::audio::core
