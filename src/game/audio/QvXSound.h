#pragma once
// QvXSound: the game's sound system. One object, created once at start-up, that owns the
// audio-core wrapper and drives the nine global sound state managers of the sound object graph
// around the dynamic mixer, once per frame on the main thread. It keeps the 24 audio game-state
// flags other subsystems raise and clear (pause menu, loading, cinematic scenes, lost focus, ...),
// turns them into mix bits through a fixed table, and offers the entry points through which the
// front end, the game flow, the scripts and the cinematic-scene audio reach the sound side.
//
// `SoundGlobals` is the record of game-audio globals the other game-audio areas read directly.
// Four global switches gate game audio (sound = the master switch, music, speech, scene audio);
// while the master switch is off every operation here returns at once with its neutral result.
#include "game/audio/AudioMemory.h"
#include "game/core/math/bVector.h"

#include <cstdint>

class CSTATEMGR_Base;
class CSTATE_Base;
class SndBase;
class ZTAudioCoreWrapper;
class QvXSound;
class QvXS_StreamManager;
namespace Splicer {
class SpliceManager;
}
class QvXUlmtManager;
namespace Attrib {
class Collection;
}

// The state-manager slots.
enum StateManagerSlot : int {
    SM_MAIN = 0,
    SM_PLAYER_CAR = 1,
    SM_AI_CAR = 2,
    SM_TRAFFIC_CAR = 3,
    SM_MOMENT = 4,
    SM_COLLISION = 5,
    SM_DRIVE_BY = 6,
    SM_SIREN = 7,
    SM_HELICOPTER = 8,
    SM_NUM_SLOTS = 9,
};

struct SoundGlobals {
    CSTATEMGR_Base* stateManagers[SM_NUM_SLOTS] = {};
    void* mixMapData = nullptr;        // the mix-map file in an audio-heap block
    uint32_t mixMapBytes = 0;
    uint8_t skipNextUpdate = 0;        // the next frame update only clears it
    int32_t updatesToSkip = 0;         // while non-zero a frame update only counts it down
    QvXSound* soundSystem = nullptr;
    uint32_t randomState = 0;
    uint8_t streamManagerFresh = 0;
    uint8_t assetsCommitted = 0;
    uint8_t commitRunning = 0;
    uint8_t updateRunning = 0;         // re-entrancy guard of QvXSound::Update
    uint8_t trackAudioLoaded = 0;
    uint32_t gameStateFlags = 0;       // bits 0-23
    uint32_t previousGameStateFlags = 0;
    uint32_t mixBits = 0;
    uint32_t previousMixBits = 0;
    QvXUlmtManager* assetManager = nullptr;
    uint32_t mixerBits = 0;            // bit 0x800000 mirrors flag 16 while node 0x60000060 exists
    void* sceneRevData = nullptr;      // Sound::NISReverb
    void* bigHandler = nullptr;        // the "big:" archive handler (zt::core::BigHandler)
    void* bigDevice = nullptr;         // its device with the file-system manager
    // The sound time (summed in double precision) and the frame time, read by the sound objects.
    double soundTimeSum = 0.0;
    float soundTime = 0.0f;
    float frameTime = 0.0f;
};
extern SoundGlobals gSoundGlobals;

// The four global switches.
struct SoundSwitches {
    bool sound = true; // the master switch
    bool music = true;
    bool speech = true;
    bool sceneAudio = true;
};
extern SoundSwitches gSoundSwitches;
// True while the master switch is on; when it is found off the other three are forced off.
bool IsSoundOn();
void ForceSoundOff();

// Creates a state manager of one slot (allocated from the audio heap). The object model registers
// one creator per slot; the sound system creates the managers through them in its own order.
using StateManagerCreate = CSTATEMGR_Base* (*)();
void RegisterStateManagerCreate(int slot, StateManagerCreate create);
StateManagerCreate GetStateManagerCreate(int slot);

// The operations of the object model the sound system drives (the managers' virtual operations
// and the node lookups), installed once by the object model. Until then no manager is created.
struct StateManagerOps {
    void (*init)(CSTATEMGR_Base* manager, int slot);       // slot 1
    void (*start)(CSTATEMGR_Base* manager, int gameMode);  // slot 2
    void (*update)(CSTATEMGR_Base* manager, float dt);     // slot 4
    void (*processStates)(CSTATEMGR_Base* manager);        // slot 5
    void (*destroy)(CSTATEMGR_Base* manager);              // the virtual destructor
    // The manager's state whose key is `key` (bits 11-15 of a sound id), or null.
    CSTATE_Base* (*findState)(CSTATEMGR_Base* manager, int key);
    // The state's object (or controller) of type index `index` (bits 4-10 of a sound id), or null.
    SndBase* (*findNode)(CSTATE_Base* state, bool controller, int index);
    // The front-end object's cue operation (slot 13 of SFXObj_FrontEnd); may be null.
    void (*frontEndCue)(SndBase* frontEnd, int32_t value);
};
void SetStateManagerOps(const StateManagerOps* ops);
const StateManagerOps* GetStateManagerOps();

class QvXSound : public AudioMemBase {
public:
    // Mix mask of each audio game-state flag.
    static constexpr uint32_t kMixMasks[24] = {
        0xffffffff, 0x3f, 0, 0x1c, 0xba, 0xbc, 0x478, 0x100, 0x200, 0x32, 0x838, 0x3f,
        0x1, 0x7f, 0x38, 0, 0xffffffff, 0xffffffff, 0x38, 0x1038, 0x203f, 0xb8, 0x7c, 0x4000,
    };
    // Flags that freeze the state managers (0, 1, 3, 4, 5, 11, 14, 16, 17).
    static constexpr uint32_t kBlockingFlags = 0x3b | 0x34800;
    static constexpr uint32_t kMusicPlaybackNode = 0x60000060;
    static constexpr uint32_t kFrontEndNode = 0x400000a0;
    static constexpr uint32_t kPlayerEngineNode = 0x400100a0;
    static constexpr uint32_t kMixerPausedBit = 0x800000;
    static constexpr uint32_t kCountdownMoment = 0x28624365;
    static constexpr uint32_t kSoundSystemClass = 0xd3c18f03;
    static constexpr uint32_t kSoundSystemCollection = 0x6367e03d;
    static constexpr uint32_t kSpeechLanguageArray = 0xc243117c;
    static constexpr uint32_t kSceneEntryArray = 0xe20da074;
    static constexpr uint32_t kSceneTypeAttribute = 0x18a2320e;

    QvXSound();
    ~QvXSound() override;

    // Creation: audio memory set-up, the object on the audio heap, then Init.
    static void CreateInstance();
    static QvXSound* Get() { return gSoundGlobals.soundSystem; }
    // Tears the singleton and its managers down again (tests only; the program keeps it).
    static void DestroyInstanceForTest();
    // Ends what this sound system plays, in the order it was built on: the splice manager (its
    // voices) first, then the audio core and its output thread. Tests that made the whole sound
    // system call it before deleting it; the destructor leaves the core running.
    void ShutdownForTest();
    void Init();

    // The frame update; a negative dt does nothing; re-entry returns 0 at once.
    int32_t Update(float dt);
    void UpdateStateManagers();
    void StartStateManagers();

    static int32_t SetGameStateFlag(bool set, int32_t flag, const char* label);
    static bool IsBlockedByGameState();

    static SndBase* FindObjectById(uint32_t id);
    static SndBase* FindNodeById(uint32_t id);
    static CSTATE_Base* GetPlayerCarState(int32_t key);
    static int32_t RandomInt(int32_t range);
    static float RandomFloat(float range);
    float GetMusicVolume();
    void LoadMixMapFile(const char* path);
    // Binds the sound-system and speech-language attributes when missing; re-seeds the random state.
    void LoadAttributes();
    void SelectSpeechLanguage();
    // The element of the speech-language array a front-end language selects (0 for languages
    // without speech of their own).
    static int SpeechLanguageElement(int language);
    int32_t BindPlayerCars();

    // The sound stage: loaded once at boot, committed when a race is prepared, and unloaded in
    // three steps as the track, the front end and the region are left. Each unload first waits
    // (bounded) for the asset manager to go idle.
    void InitializeSoundLoadStage();
    void LoadSoundStage();
    void BuildFrontEndStage();
    void CommitAudioAssets();
    void UnloadTrackAudio();
    void UnloadFrontEndAudio();
    void UnloadRegionAudio();
    void UnloadTrackAudioIfEnabled();
    void UnloadFrontEndAudioIfEnabled();
    void UnloadRegionAudioIfEnabled();
    // The asset manager loads, has entries waiting or requesters waiting for assets.
    static bool IsAssetQueueBusy();
    // Pumps the frame update and the file service until the asset manager is idle; false when
    // it was still busy after `maxPumps` rounds.
    bool WaitForAssetManager(int maxPumps = kMaxIdlePumps);
    static constexpr int kMaxIdlePumps = 20000;
    static constexpr const char* kMixMapPath = "SOUND\\MixMaps\\MAPOUTPUTCIRCUIT.mxb";

    void OnLanguageChanged(int32_t language);
    void ForwardToController(int32_t value);
    const char* OnFEngMessage(int32_t message);
    void OnScreenShown(uint8_t value, const char* name);
    void TriggerCountdownMoment();
    void ResetVehicleSoundFlags();
    static void SetAllocationLabel(const char* label);
    static void LabelAllocationsFor(const char* effectName, uint32_t effectId);

    // Cinematic-scene hooks. Each works on entry `n` of the scene's entry array (the key of the
    // collection it names; 0 when n is outside the array).
    static uint32_t GetNISSceneEntry(const Attrib::Collection* scene, int n);
    void OnNISSceneBuilt(const Attrib::Collection* scene, int n);
    bool IsNISAudioReady(const Attrib::Collection* scene, int n);
    void OnNISScenePlay(const Attrib::Collection* scene, int n);
    void SetNISMomentValue(const Attrib::Collection* scene, int n, int32_t value);
    void OnNISSceneEvent(const Attrib::Collection* scene, int n);
    void OnNISAudioEnd(const Attrib::Collection* scene, int n);

    ZTAudioCoreWrapper* GetWrapper() const { return mWrapper; }
    QvXS_StreamManager* GetStreamManager() const { return mStreamManager; }
    void SetStreamManager(QvXS_StreamManager* manager) { mStreamManager = manager; }

    uint8_t flagsA = 0, flagsB = 1, flagsC = 0, flagsD = 0, flagsE = 0; // reserved switches
    uint8_t pauseMenuActive = 0;
    const char* name = "SOUND";
    int32_t speechModeSelector = 0;
    int32_t gameMode = 0;
    int32_t previousGameMode = 0;
    int32_t speechLanguage = -1;
    // The collection key of the selected speech language (0 when none), standing in for the
    // speech-language attribute instance; and whether the sound-system attributes are bound.
    uint32_t speechLanguageCollection = 0;
    int32_t speechLanguageElement = -1; // the element of the language array last selected
    bool soundSystemAttributesBound = false;
    bool speechLanguageAttributesBound = false;
    uint32_t messageHandler = 0;
    // Frame updates that ran their steps, and those that only counted down or returned at once.
    uint32_t updatesRun = 0;
    uint32_t updatesSkipped = 0;

private:
    void UpdateNISCarBindings(float dt);
    static void ApplyFlagChange(uint32_t previousFlags, uint32_t previousMix);

    ZTAudioCoreWrapper* mWrapper = nullptr;
    QvXS_StreamManager* mStreamManager = nullptr;
    Splicer::SpliceManager* mSpliceManager = nullptr;
};
