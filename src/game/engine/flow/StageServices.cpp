/*
 * Forwards each stage request to the installed function pointer, or falls back to a fixed answer
 * when that pointer is null. The frame count and the last progress value are recorded in both
 * cases, so they stay readable with real services installed.
 */
#include "game/engine/flow/StageServices.h"

namespace GameFlow {
namespace {

StageServices gServices;
uint32_t gDisplayedFrames = 0;
int32_t gProgress = 0;

} // namespace

void SetStageServices(const StageServices& services)
{
    gServices = services;
}

StageServices InstalledStageServices()
{
    return gServices;
}

void DisplayFrame()
{
    // Counted before the call, so the installed function already sees this frame in
    // DisplayedFrameCount.
    ++gDisplayedFrames;
    if (gServices.displayFrame)
        gServices.displayFrame();
}

void SetLoadingProgress(int32_t percent)
{
    gProgress = percent;
    if (gServices.setLoadingProgress)
        gServices.setLoadingProgress(percent);
}

bool QueuedFilesIdle()
{
    return gServices.queuedFilesIdle ? gServices.queuedFilesIdle() : true;
}

void RestartTrackStreaming()
{
    if (gServices.restartTrackStreaming)
        gServices.restartTrackStreaming();
}

bool TrackStreamerLoading()
{
    return gServices.trackStreamerLoading ? gServices.trackStreamerLoading() : false;
}

uint32_t DisplayedFrameCount()
{
    return gDisplayedFrames;
}

int32_t LoadingProgress()
{
    return gProgress;
}

} // namespace GameFlow
