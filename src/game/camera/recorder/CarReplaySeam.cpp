// The camera seam's share of a scene's start: the player's current scene goes (none while nothing
// set it) and the car recorder's playback ends; a replay scene (kind 8) ends the running recording
// and asks for its playback, which the recorder entity steps (made then unless one lives).
#include "game/camera/cutscene/CAnimPlayer.h"
#include "game/camera/recorder/AnimCarReplay.h"
#include "game/camera/recorder/CarRecorder.h"
#include "game/camera/spine/CameraSeam.h"
#include "game/engine/sim/SimSystem.h"

void CameraSeam::ResetSceneAnimation()
{
    CAnimPlayer::Get().StopCurrent();
    AnimCarReplay::Get().StopPlayback();
}

void CameraSeam::StartCarAnimationReplay()
{
    AnimCarReplay& replay = AnimCarReplay::Get();
    replay.EndRecording();
    replay.StartPlayback();
    CarRecorder::Ensure();
}

void CameraSeam::SetCarRecorderSwitches(bool recordToFile, bool recordToMemory, bool recorderOff)
{
    AnimCarReplay::Switches& switches = AnimCarReplay::Get().GetSwitches();
    switches.recordToFile = recordToFile;
    switches.recordToMemory = recordToMemory;
    switches.recorderOff = recorderOff;
    // A simulation already running gets its recorder now; later ones at their start.
    if (AnimCarReplay::Get().RecordingSwitchedOn() && Sim::GetSystem() != nullptr)
        CarRecorder::Ensure();
}
