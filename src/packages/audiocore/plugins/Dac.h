#pragma once
// The Dac: the plug-in that drives the audio core. It sits last on the mastering voice, owns the
// mix context and runs the output thread "ZTAudioCore Dac", which every 10 ms runs the frame step
// and the mixer for each due frame of 256 samples and writes the mix, as 16-bit PCM, ahead of the
// sound device's play cursor with a latency that adapts between 20 and 200 ms. Without a device
// it keeps time on a virtual clock and drops the frames; in offline mode frames are made only on
// request (EVENT_OFFLINEMIXFRAME). On a stepped sound clock (host/SoundClock.h) there is no output
// thread: each step of the clock runs one pass of the loop on the stepping thread.
#include "packages/audiocore/PlugIn.h"

namespace zt::audio::core {

extern PlugInDescriptor gDacDescriptor;

enum DacAttribute { ATTRIBUTE_GETMODE = 0, ATTRIBUTE_GETSAMPLERATE = 1, ATTRIBUTE_GETLATENCY = 2 };
enum DacEvent {
    EVENT_ENUMERATEMODE = 0,
    EVENT_SETMODE = 1,
    EVENT_SETSAMPLERATE = 2,
    EVENT_START = 3,
    EVENT_START2 = 4,
    EVENT_STOP = 5,
    EVENT_OFFLINEMIXFRAME = 6,
};
enum DacMode {
    MODE_MONO = 0,
    MODE_STEREO = 1,
    MODE_QUAD = 2,
    MODE_5POINT1 = 3,
    MODE_7POINT1 = 4,
    MODE_PROLOGIC2 = 5,
};
enum DacStartMode { STARTMODE_REALTIME = 0, STARTMODE_OFFLINE = 1 };

// Packed event parameters (see PlugIn::SendEvent).
#pragma pack(push, 1)
struct DacEnumerateModeParams {
    float mode;
    float isSupported; // output
    const char* modeName; // output
};
struct DacModeParams {
    float mode;
};
struct DacSampleRateParams {
    float sampleRate;
};
struct DacStart2Params {
    float startMode;
};
#pragma pack(pop)

// Output threads of Dacs still running in the process (a released Dac's thread ends on its own).
int DacOutputThreadsRunning();

// Tests drive the output loop themselves: while set, a constructed Dac starts no thread, and
// `DacRunLoopIterationForTest` runs one pass of the loop body (frames due, mixing, writing,
// latency adaptation, mode change). False once the Dac has been released.
void SetDacThreadlessForTest(bool threadless);
bool DacRunLoopIterationForTest(PlugIn* dac);
// The Dac's target latency in milliseconds and its ring size in frames (0 without a device).
float DacTargetLatencyMsForTest(const PlugIn* dac);
uint32_t DacRingFramesForTest(const PlugIn* dac);

} // namespace zt::audio::core
