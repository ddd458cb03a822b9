// The camera seam's share of the cut-scenes: the chooser behind the scripts' scene requests, the
// player's current scene, the audio of the scene the cut-scene activity plays, and the run
// report's line of the world props, cut-scenes and car recorder.
#include "game/camera/cutscene/CAnimPlayer.h"
#include "game/camera/cutscene/CNISAudio.h"
#include "game/camera/cutscene/CNISChooser.h"
#include "game/camera/cutscene/NISCatalogue.h"
#include "game/camera/cutscene/NISListenerActivity.h"
#include "game/camera/props/WorldAnim.h"
#include "game/camera/recorder/AnimCarReplay.h"
#include "game/camera/spine/CameraSeam.h"

#include "game/core/attrib/AttribKey.h"

#include <cstdio>
#include <string>

namespace {
std::string gChosenScene;
// Deleted when the activity lets the scene go (no exit-time destructor talks to the audio).
CNISAudio* gSceneAudio = nullptr;
uint32_t gSceneAudioKey = 0;
} // namespace

const char* CameraSeam::ChooseScene(const char* scene, const char* name)
{
    gChosenScene = CNISChooser::Get().ChooseByCategory(scene, name);
    return gChosenScene.c_str();
}

void CameraSeam::ReleaseCurrentScene()
{
    CAnimPlayer::Get().StopCurrent();
}

void CameraSeam::CreateSceneAudio(uint32_t key, int variant)
{
    const char* name = NISCatalogue::Name(key);
    const uint32_t collection = Attrib::StringToLowerCaseKey(name != nullptr ? name : "");
    NISAttributes attributes;
    (void)CNISChooser::Get().Services().ReadAttributes(collection, &attributes);
    // One scene plays at a time: a scene's audio replaces the one before.
    delete gSceneAudio;
    gSceneAudio = new CNISAudio(name, collection, attributes.kind, int32_t(variant));
    gSceneAudioKey = key;
}

void CameraSeam::ReleaseSceneAudio(uint32_t key)
{
    if (gSceneAudio != nullptr && key == gSceneAudioKey) {
        delete gSceneAudio;
        gSceneAudio = nullptr;
        gSceneAudioKey = 0;
    }
}

std::string CameraSeam::DescribeRun()
{
    const WorldAnimTreePool& props = WorldAnimTreePool::Get();
    AnimCarReplay& replay = AnimCarReplay::Get();
    const AnimCarReplay::Switches& sw = replay.GetSwitches();
    char text[400];
    std::snprintf(text, sizeof text,
                  "world props: %d animated tree(s) built (%d node(s)), stepped over %d frame(s), %d live at the "
                  "end; cut-scenes: a catalogue of %d scene(s), %d scene(s) played, %d arrest listener(s) live "
                  "(%d arrest(s) heard); car recorder: %s, %u frame(s) recorded, %d replay request(s)",
                  props.CreatedCount(), props.CreatedNodeCount(), props.SteppedFrameCount(), props.LiveCount(),
                  NISCatalogue::Count(), CAnimPlayer::Get().CreatedCount(), NISListenerActivity::LiveCount(),
                  NISListenerActivity::ArrestCount(),
                  sw.recorderOff ? "off" : (sw.recordToFile || sw.recordToMemory) ? "recording" : "switches off",
                  replay.RecordedSteps(), replay.PlaybackRequestCount());
    return text;
}
