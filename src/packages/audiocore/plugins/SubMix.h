#pragma once
// The plug-ins that join voices into a mix graph. SubMix is the only source of a mix-bin voice: it
// owns a buffer that other voices add into during the frame and hands the sum down its chain.
// Send adds its voice's whole signal, with a gain and folded or spread to the SubMix's channel
// count, into one SubMix; Route adds a run of channels unchanged into chosen SubMix channels. Both
// pass their signal on, so a voice can feed several SubMixes. A sender's voice must have a lower
// mix order than the SubMix's voice, or its signal arrives a frame late.
#include "packages/audiocore/PlugIn.h"

namespace zt::audio::core {

extern PlugInDescriptor gSubMixDescriptor;
extern PlugInDescriptor gSendDescriptor;
extern PlugInDescriptor gRouteDescriptor;

enum SendAttribute { SEND_ATTRIBUTE_SETGAIN = 0 };
enum SendEvent { EVENT_CONNECTBYPOINTER = 0, EVENT_CONNECTBYNAME = 1 };

constexpr int kSubMixNameCharacters = 63;
constexpr float kSend707 = 0.7070000171661377f;

// The Send's channel matrix from S to D channels (each 1, 2, 4 or 6), for tools and the tests'
// reference mix: each route adds input `in` times `gain` (times the send gain) into output `out`.
struct SendRoute {
    uint8_t out;
    uint8_t in;
    float gain;
};
int SendRoutes(int inputs, int outputs, const SendRoute** routes);

// The name a SubMix instance was given ("" when none), and its mix buffer's channel count.
const char* SubMixName(const PlugIn* subMix);

} // namespace zt::audio::core
