#pragma once
// The small stages the stage lists share: waiting frames, showing a frame, setting the loading
// progress, and waiting for the file loader and the track streamer.
#include "game/engine/flow/Stage.h"

#include <cstdint>

namespace GameFlow {

// Holds its sequencer for `delay` frames: IsDone is false `delay` times, counting, then true.
class FrameDelayStage : public Stage {
public:
    FrameDelayStage(int32_t delay, Stage* parent) : Stage("FrameDelayStage", parent), mDelay(delay) {}
    bool IsDone() override;
    int32_t Count() const { return mCount; }

private:
    int32_t mDelay;
    int32_t mCount = 0;
};

// Displays one frame outside the main loop when begun. Done while its count is above 0 (at once
// for the count 1 it is always built with), else counts down.
class DisplayFrameStage : public Stage {
public:
    explicit DisplayFrameStage(Stage* parent) : Stage("DisplayFrameStage", parent) {}
    void Begin() override;
    bool IsDone() override;

private:
    int32_t mCount = 1;
};

// Stores a percentage as the progress the boot loading screen shows.
class UpdateLoadingProgressStage : public Stage {
public:
    UpdateLoadingProgressStage(int32_t percent, Stage* parent)
        : Stage("UpdateLoadingProgressStage", parent), mPercent(percent)
    {
    }
    void Begin() override;

private:
    int32_t mPercent;
};

// Done when no queued-file read is busy and the deferred-callback lists are empty.
class WaitForQueuedFiles : public Stage {
public:
    explicit WaitForQueuedFiles(Stage* parent) : Stage("WaitForQueuedFiles", parent) {}
    bool IsDone() override;
};

// Restarts track streaming; done when the streamer has nothing loading.
class RefreshTSPStage : public Stage {
public:
    explicit RefreshTSPStage(Stage* parent) : Stage("RefreshTSPStage", parent) {}
    void Begin() override;
    bool IsDone() override;
};

// Done when the streamer has nothing loading. An answer that differs from the last known state is
// asked again, so a state that flips for one query does not end the wait.
class GetSteadyTSPool : public Stage {
public:
    explicit GetSteadyTSPool(Stage* parent) : Stage("GetSteadyTSPool", parent) {}
    bool IsDone() override;

private:
    bool mLastLoading = false;
};

} // namespace GameFlow
