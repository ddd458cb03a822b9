/*
 * Supplies the begin actions and completion tests that a sequencer polls, built on stage services
 * and small counters or flags kept in the stages.
 */
#include "game/engine/flow/GenericStages.h"

#include "game/engine/flow/StageServices.h"

namespace GameFlow {

bool FrameDelayStage::IsDone()
{
    if (mCount >= mDelay)
        return true;
    ++mCount;
    return false;
}

void DisplayFrameStage::Begin()
{
    DisplayFrame();
}

bool DisplayFrameStage::IsDone()
{
    if (mCount > 0)
        return true;
    --mCount;
    return false;
}

void UpdateLoadingProgressStage::Begin()
{
    SetLoadingProgress(mPercent);
}

bool WaitForQueuedFiles::IsDone()
{
    return QueuedFilesIdle();
}

void RefreshTSPStage::Begin()
{
    RestartTrackStreaming();
}

bool RefreshTSPStage::IsDone()
{
    return !TrackStreamerLoading();
}

// With mLastLoading false, answers of true then false end the wait, while true twice stores true
// and keeps waiting.
bool GetSteadyTSPool::IsDone()
{
    bool loading = TrackStreamerLoading();
    if (loading != mLastLoading)
        loading = TrackStreamerLoading();
    mLastLoading = loading;
    return !loading;
}

} // namespace GameFlow
