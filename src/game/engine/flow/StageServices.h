#pragma once
// What the generic stages need of the renderer, the front end, the queued-file loader and the
// track streamer. Those subsystems install their functions at start-up; until they do, each
// service has a headless default: a displayed frame is only counted, the loading progress is only
// stored, the file loader and the streamer report nothing busy and a restart does nothing.
#include <cstdint>

namespace GameFlow {

struct StageServices {
    void (*displayFrame)() = nullptr;                 // renders and presents one frame outside the main loop
    void (*setLoadingProgress)(int32_t percent) = nullptr; // progress shown by the boot loading screen
    bool (*queuedFilesIdle)() = nullptr;              // no queued-file read busy, deferred callbacks empty
    void (*restartTrackStreaming)() = nullptr;
    bool (*trackStreamerLoading)() = nullptr;         // the track streamer has something loading
};

// Installs the services (a null member keeps that service's default).
void SetStageServices(const StageServices& services);
// The services installed now: a subsystem that installs its own takes these, sets its members and
// installs them again, keeping the others'.
StageServices InstalledStageServices();

// The calls the stages make.
void DisplayFrame();
void SetLoadingProgress(int32_t percent);
bool QueuedFilesIdle();
void RestartTrackStreaming();
bool TrackStreamerLoading();

// The defaults' records: frames displayed and the last progress value stored.
uint32_t DisplayedFrameCount();
int32_t LoadingProgress();

} // namespace GameFlow
