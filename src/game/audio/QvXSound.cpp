/*
 * Runs the game's sound side through one object held in gSoundGlobals.soundSystem. The object
 * model first registers its creators and operations, then CreateInstance builds the object and
 * Init makes the wrapper, the splice manager, the state managers and the mixer. Update takes a
 * frame through assets, listeners, core, speech, managers and mixer, in that order, with a closing
 * processStates pass. Game-state flags are folded into mix bits and can freeze the managers, while
 * packed sound ids lead through the manager slots to single objects. A failed set-up clears the
 * master switch, which turns later calls into early returns.
 */
#include "game/audio/QvXSound.h"

#include "game/audio/SoundSystemNeighbours.h"
#include "game/audio/ZTAudioCoreWrapper.h"
#include "game/audio/splicer/SpliceManager.h"
#include "game/core/attrib/Database.h"
#include "game/core/attrib/Instance.h"
#include "game/core/attrib/RefSpec.h"
#include "game/core/file/bFile.h"
#include "game/core/math/bRandom.h"
#include "game/core/memory/MemoryStartup.h"
#include "game/core/memory/bMalloc.h"
#include "game/engine/Seam.h"
#include "game/core/UCrc32.h"
#include "game/engine/events/PellianSystem.h"

#include <cstdio>
#include <cstring>

SoundGlobals gSoundGlobals;
SoundSwitches gSoundSwitches;

namespace {

// Constant-initialised like the operations pointer below, so a registration made from another
// file's static initialiser is not wiped at start-up.
StateManagerCreate gManagerCreate[SM_NUM_SLOTS] = {};
const StateManagerOps* gManagerOps = nullptr;

// The order in which the sound system creates the managers.
constexpr int kManagerCreationOrder[SM_NUM_SLOTS] = {SM_MAIN,      SM_PLAYER_CAR, SM_AI_CAR,
                                                     SM_MOMENT,    SM_COLLISION,  SM_DRIVE_BY,
                                                     SM_TRAFFIC_CAR, SM_SIREN,    SM_HELICOPTER};

// The element of a reference array of a collection: the key of the collection it names (0 when
// the attribute is missing or `index` is not below its length).
uint32_t RefArrayElement(const Attrib::Collection* collection, uint32_t attributeKey, int index)
{
    if (collection == nullptr || index < 0)
        return 0;
    Attrib::Instance instance(const_cast<Attrib::Collection*>(collection), nullptr);
    const Attrib::Attribute a = instance.Get(attributeKey);
    // The size test keeps a reference from being read out of an attribute whose elements are
    // smaller than a RefSpec. The cast of `index` cannot wrap, since negative values were refused
    // above.
    if (!a.IsValid() || a.GetTypeDesc().GetSize() < sizeof(Attrib::RefSpec) || uint32_t(index) >= a.GetLength())
        return 0;
    const auto* ref = static_cast<const Attrib::RefSpec*>(a.GetElementPointer(uint32_t(index)));
    return ref != nullptr ? ref->GetCollectionKey() : 0;
}

// Gives 0 for a null scene or a missing or too small attribute. The callers compare with 3 and 4,
// so 0 selects neither special case.
int32_t SceneType(const Attrib::Collection* scene)
{
    if (scene == nullptr)
        return 0;
    Attrib::Instance instance(const_cast<Attrib::Collection*>(scene), nullptr);
    const Attrib::Attribute a = instance.Get(QvXSound::kSceneTypeAttribute);
    if (!a.IsValid() || a.GetValue() == nullptr || a.GetTypeDesc().GetSize() < sizeof(int32_t))
        return 0;
    int32_t type = 0;
    // Copied bytewise so that nothing is assumed about the alignment or declared type of the
    // attribute's storage.
    std::memcpy(&type, a.GetValue(), sizeof(type));
    return type;
}

// The MControlPathfinder message (32 bytes): its one-byte field, then three words.
struct MControlPathfinderMessage {
    // The third value is the message size in bytes and must follow any change of the fields; the
    // static_assert below catches a mismatch.
    Pellian::Message header{UCrc32::Constant("MControlPathfinder"), 0, 32, 0};
    uint8_t licenced = 0;
    // Spelled out so the three bytes before the next word are zeroed and not left as indeterminate
    // padding.
    uint8_t pad[3] = {};
    uint32_t pathEvent = 0;
    uint32_t pathControl = 0;
    uint32_t partId = 0;
};
static_assert(sizeof(MControlPathfinderMessage) == 32);

// One flag change with its effects, unless the flag already has the wanted state.
void SetFlagIfChanged(bool set, int flag, const char* label)
{
    const bool isSet = (gSoundGlobals.gameStateFlags & (1u << flag)) != 0;
    if (isSet != set)
        QvXSound::SetGameStateFlag(set, flag, label);
}

} // namespace

// A query with a side effect: code that clears just `sound` sees the other switches drop at the
// next call. Setting `sound` again does not bring them back.
bool IsSoundOn()
{
    if (!gSoundSwitches.sound)
        ForceSoundOff();
    return gSoundSwitches.sound;
}

void ForceSoundOff()
{
    gSoundSwitches.sound = false;
    gSoundSwitches.music = false;
    gSoundSwitches.speech = false;
    gSoundSwitches.sceneAudio = false;
}

// Init reads the table once, so a creator has to be registered before CreateInstance. A second
// registration for a slot replaces the first, and a slot outside 0..8 is ignored.
void RegisterStateManagerCreate(int slot, StateManagerCreate create)
{
    if (slot >= 0 && slot < SM_NUM_SLOTS)
        gManagerCreate[slot] = create;
}

StateManagerCreate GetStateManagerCreate(int slot)
{
    return slot >= 0 && slot < SM_NUM_SLOTS ? gManagerCreate[slot] : nullptr;
}

// Keeps the pointer and not a copy, so the table must outlive the sound system. It has to be set
// before Init, which makes no managers without it.
void SetStateManagerOps(const StateManagerOps* ops) { gManagerOps = ops; }
const StateManagerOps* GetStateManagerOps() { return gManagerOps; }

// ---- creation ----

QvXSound::QvXSound() = default;

QvXSound::~QvXSound()
{
    delete mSpliceManager; // its voices go before the audio core
    mSpliceManager = nullptr;
    delete mWrapper;
    mWrapper = nullptr;
    // This block hangs off the globals but is released with the object. The pointer is cleared
    // because Update tests it to decide whether car bindings are refreshed.
    if (gSoundGlobals.sceneRevData != nullptr)
        AudioMemBase::Free(gSoundGlobals.sceneRevData);
    gSoundGlobals.sceneRevData = nullptr;
}

void QvXSound::CreateInstance()
{
    if (gSoundGlobals.soundSystem != nullptr)
        return;
    // Has to come first, because the object itself is allocated from the audio heap.
    AudioMemory::Init();
    QvXSound* sound = new QvXSound();
    if (sound == nullptr) {
        ForceSoundOff();
        return;
    }
    // Published before Init so that code run during set-up can already reach the object. It stays
    // published when Init fails, so a second CreateInstance does not retry.
    gSoundGlobals.soundSystem = sound;
    sound->Init();
}

void QvXSound::Init()
{
    if (!IsSoundOn())
        return;
    mWrapper = new ZTAudioCoreWrapper();
    if (mWrapper == nullptr || !mWrapper->Init()) {
        // The wrapper is kept even when its Init failed, and the destructor deletes it. No splice
        // manager or state manager exists in that case, and the cleared switch keeps the frame
        // update away from them.
        ForceSoundOff();
        return;
    }
    // The splice manager with its pool of twenty mono voices.
    auto* splicer = new Splicer::SpliceManager(Splicer::SpliceManager::kSoundSystemMonoVoices, 0);
    splicer->FillPools();
    mSpliceManager = splicer;
    for (CSTATEMGR_Base*& manager : gSoundGlobals.stateManagers)
        manager = nullptr;
    if (gManagerOps != nullptr) {
        for (int slot : kManagerCreationOrder) {
            StateManagerCreate create = gManagerCreate[slot];
            // A manager that cannot be created leaves its slot empty; every loop skips it.
            CSTATEMGR_Base* manager = create != nullptr ? create() : nullptr;
            if (manager == nullptr)
                continue;
            // The slot is filled before init runs, so a lookup made inside init finds this
            // manager. Managers later in the creation order are still null then: slot 3 is filled
            // seventh, after slots 4, 5 and 6.
            gSoundGlobals.stateManagers[slot] = manager;
            gManagerOps->init(manager, slot);
        }
    }
    // The category is chosen before the allocator is handed to the mixer. This runs last, once the
    // managers are in their slots, and also when there are none.
    AudioMemory::SetResourceAllocatorCategory(AudioMemory::AudioCategory());
    GetSoundSystemNeighbours().InitMixer(0, SM_NUM_SLOTS, &AudioMemory::ResourceAllocator());
}

void QvXSound::ShutdownForTest()
{
    delete mSpliceManager;
    // Nulled so that the destructor's own delete does nothing afterwards. The wrapper object stays
    // until the destructor.
    mSpliceManager = nullptr;
    if (mWrapper != nullptr)
        mWrapper->ShutdownCoreForTest();
}

void QvXSound::DestroyInstanceForTest()
{
    QvXSound* sound = gSoundGlobals.soundSystem;
    // Managers go before the sound object, so the splice manager and the wrapper still exist while
    // they are destroyed.
    for (CSTATEMGR_Base*& manager : gSoundGlobals.stateManagers) {
        if (manager != nullptr && gManagerOps != nullptr && gManagerOps->destroy != nullptr)
            gManagerOps->destroy(manager);
        manager = nullptr;
    }
    delete sound;
    // Must precede the reset of the record below, which would lose the pointer.
    if (gSoundGlobals.mixMapData != nullptr)
        bFree(gSoundGlobals.mixMapData);
    void* bigHandler = gSoundGlobals.bigHandler;
    void* bigDevice = gSoundGlobals.bigDevice;
    QvXUlmtManager* assetManager = gSoundGlobals.assetManager;
    // Resets every global at once. A field that has to survive must be copied out above and put
    // back below, as the three pointers here are. The registered creators and operations are
    // separate variables and stay.
    gSoundGlobals = SoundGlobals();
    // The archive device stays registered with the file system for the process's life.
    gSoundGlobals.bigHandler = bigHandler;
    gSoundGlobals.bigDevice = bigDevice;
    // The asset manager is made and destroyed on its own (its files and slots go with it).
    gSoundGlobals.assetManager = assetManager;
    // Turns the switches on again, so an earlier ForceSoundOff does not carry over to the next
    // instance.
    gSoundSwitches = SoundSwitches();
}

// ---- the frame ----

int32_t QvXSound::Update(float dt)
{
    // 1. Re-entry (a loading pump inside the update) does nothing.
    if (gSoundGlobals.updateRunning)
        return 0;
    gSoundGlobals.updateRunning = 1;
    // Clears the mark on every way out below. It is built after the re-entry test, so a nested
    // call that returns there does not clear the outer call's mark.
    struct Guard {
        ~Guard() { gSoundGlobals.updateRunning = 0; }
    } guard;

    // 2.
    if (!IsSoundOn() || dt < 0.0f)
        return 0;
    // 3.
    if (gSoundGlobals.updatesToSkip != 0) {
        // A count of 3 skips three frames (3 to 2, 2 to 1, 1 to 0) and the fourth goes on. A
        // negative count skips one frame and becomes 0. If skipNextUpdate is also set, it costs
        // one more frame after the countdown.
        gSoundGlobals.updatesToSkip = gSoundGlobals.updatesToSkip > 0 ? gSoundGlobals.updatesToSkip - 1 : 0;
        ++updatesSkipped;
        return 0;
    }
    if (gSoundGlobals.skipNextUpdate) {
        gSoundGlobals.skipNextUpdate = 0;
        ++updatesSkipped;
        return 0;
    }
    // Frames refused for re-entry, sound off or a negative dt are in neither counter.
    ++updatesRun;
    SoundSystemNeighbours& n = GetSoundSystemNeighbours();
    // 4.
    if ((gSoundGlobals.gameStateFlags & 0x20) != 0)
        n.FlushScheduledSpeech();
    // 5-7.
    n.UpdateAssetManager();
    n.UpdateListeners();
    if (mWrapper != nullptr)
        mWrapper->Update();
    // 8.
    if (gSoundGlobals.sceneRevData != nullptr || n.HasSceneRevData())
        UpdateNISCarBindings(dt);
    // 9.
    n.UpdateSpeech(dt);
    // 10.
    gSoundGlobals.soundTimeSum += double(dt);
    // The sum is kept in double because a float would stall: at 524288 s neighbouring floats are
    // 0.0625 apart, so adding 1/60 s would change nothing. The time is set before the managers run
    // and goes on while the game state blocks them.
    gSoundGlobals.soundTime = float(gSoundGlobals.soundTimeSum);
    gSoundGlobals.frameTime = dt;
    // 11. Every manager, with no time while the game state blocks sound (tested per manager).
    if (gManagerOps != nullptr) {
        for (CSTATEMGR_Base* manager : gSoundGlobals.stateManagers)
            if (manager != nullptr)
                gManagerOps->update(manager, IsBlockedByGameState() ? 0.0f : dt);
    }
    // 12.
    n.SetMixerCameraMode(n.FirstListenerCameraMode());
    // Runs between the two manager passes: it follows every manager's update and precedes the
    // first processStates.
    n.UpdateMixer(dt);
    // 13.
    if (gManagerOps != nullptr) {
        for (CSTATEMGR_Base* manager : gSoundGlobals.stateManagers)
            if (manager != nullptr)
                gManagerOps->processStates(manager);
    }
    // 14.
    previousGameMode = gameMode;
    // 15.
    if (!n.IsAssetQueueBusy())
        n.NotifyCarSoundsReady();
    return 0;
}

void QvXSound::UpdateNISCarBindings(float)
{
    SoundSystemNeighbours& n = GetSoundSystemNeighbours();
    if (!n.IsScenePlaying())
        return;
    // The bindings are rebuilt from nothing each time, so a car that left the scene loses its
    // actor. Actors without a car (id 0) are passed over. When no scene plays, the return above
    // leaves the bindings untouched.
    n.ClearCarSceneActors();
    const int actors = n.SceneActorCount();
    for (int i = 0; i < actors; ++i)
        if (uint32_t id = n.SceneActorCarId(i); id != 0)
            n.SetCarSceneActor(id, i);
}

void QvXSound::UpdateStateManagers()
{
    if (!IsSoundOn())
        return;
    // The managers' per-frame work is in Update; this call just ends the commit mark and binds the
    // player cars.
    gSoundGlobals.commitRunning = 0;
    BindPlayerCars();
}

void QvXSound::StartStateManagers()
{
    if (!IsSoundOn())
        return;
    // The cast makes the range argument -1. The seed is drawn before the managers start, so random
    // numbers they take while starting come from the new sequence.
    gSoundGlobals.randomState = uint32_t(GetSoundSystemNeighbours().GlobalRandom(int(0xffffffffu)));
    gSoundGlobals.streamManagerFresh = 0;
    if (gManagerOps == nullptr)
        return;
    for (CSTATEMGR_Base* manager : gSoundGlobals.stateManagers)
        if (manager != nullptr)
            gManagerOps->start(manager, gameMode);
}

// ---- game state ----

int32_t QvXSound::SetGameStateFlag(bool set, int32_t flag, const char*)
{
    // 1. (A flag outside the 24 is refused.)
    if (gSoundGlobals.soundSystem == nullptr || !IsSoundOn() || flag < 0 || flag > 23)
        return 0;
    // 2.
    const uint32_t m = 1u << flag;
    const bool has = (gSoundGlobals.gameStateFlags & m) != 0;
    if (set == has)
        return int32_t(m);
    // 3.
    const uint32_t previousFlags = gSoundGlobals.gameStateFlags;
    const uint32_t previousMix = gSoundGlobals.mixBits;
    // Written on a real change only, so a repeated request does not overwrite the record of the
    // last one.
    gSoundGlobals.previousGameStateFlags = previousFlags;
    gSoundGlobals.previousMixBits = previousMix;
    if (set)
        gSoundGlobals.gameStateFlags |= m;
    else
        gSoundGlobals.gameStateFlags &= ~m;
    // 4-6.
    ApplyFlagChange(previousFlags, previousMix);
    return int32_t(m);
}

void QvXSound::ApplyFlagChange(uint32_t previousFlags, uint32_t previousMix)
{
    // Built anew from all flags because the masks overlap. With flags 3 (0x1c) and 4 (0xba) up the
    // mix is 0xbe; clearing flag 4 must leave 0x1c, while removing its bits would leave 0x04.
    uint32_t mix = 0;
    for (int i = 0; i < 24; ++i)
        if ((gSoundGlobals.gameStateFlags & (1u << i)) != 0)
            mix |= kMixMasks[i];
    gSoundGlobals.mixBits = mix;

    SoundSystemNeighbours& n = GetSoundSystemNeighbours();
    const uint32_t f16 = 1u << 16;
    // Acts on the edges of flag 16 alone, so changes of other flags while it is up do not pause
    // the moments again. The moments follow the flag whether or not the music node exists.
    if ((previousFlags & f16) == 0 && (gSoundGlobals.gameStateFlags & f16) != 0) {
        if (FindNodeById(kMusicPlaybackNode) != nullptr)
            gSoundGlobals.mixerBits |= kMixerPausedBit;
        n.SetMomentsPaused(1);
    } else if ((previousFlags & f16) != 0 && (gSoundGlobals.gameStateFlags & f16) == 0) {
        if (FindNodeById(kMusicPlaybackNode) != nullptr)
            gSoundGlobals.mixerBits &= ~kMixerPausedBit;
        n.SetMomentsPaused(0);
    }

    QvXSound* sound = gSoundGlobals.soundSystem;
    // Works on the combined mix, not on single flags. With flags 1 (0x3f) and 9 (0x32) up,
    // clearing flag 9 leaves 0x3f, so nothing changed and speech module 1 stays paused until flag
    // 1 falls too.
    const uint32_t changed = (previousMix ^ mix) & 0x7fff;
    if (changed == 0 || sound == nullptr || sound->mStreamManager == nullptr)
        return;
    // Mix bit 1 pauses and resumes speech module 1; the other bits have no action here.
    if ((changed & 0x2) != 0) {
        if ((mix & 0x2) != 0)
            n.PauseSpeechModule(1);
        else
            n.ResumeSpeechModule(1);
    }
}

bool QvXSound::IsBlockedByGameState() { return (gSoundGlobals.gameStateFlags & kBlockingFlags) != 0; }

// ---- lookups ----

namespace {

// Unpacks an id: bits 16-23 are the manager slot, 11-15 the state key, 4-10 the index, and the low
// four bits are ignored. 0x400100a0 gives slot 1, state 0, index 10. An empty slot or unknown
// state gives null.
SndBase* FindNode(uint32_t id, bool controller)
{
    const StateManagerOps* ops = gManagerOps;
    const uint32_t slot = (id >> 16) & 0xff;
    if (ops == nullptr || slot >= uint32_t(SM_NUM_SLOTS) || gSoundGlobals.stateManagers[slot] == nullptr)
        return nullptr;
    CSTATE_Base* state = ops->findState(gSoundGlobals.stateManagers[slot], int((id >> 11) & 0x1f));
    if (state == nullptr)
        return nullptr;
    return ops->findNode(state, controller, int((id >> 4) & 0x7f));
}

} // namespace

SndBase* QvXSound::FindObjectById(uint32_t id)
{
    // This range is exactly the ids whose top three bits are 2, so controller ids are refused
    // here; FindNodeById takes both sorts.
    if (id < 0x40000000u || id > 0x5fffffffu)
        return nullptr;
    return FindNode(id, false);
}

SndBase* QvXSound::FindNodeById(uint32_t id)
{
    // The top three bits choose the table: 0x60000060 gives 3, hence a controller, at slot 0,
    // state 0, index 6.
    const uint32_t kind = id >> 29;
    if (kind == 2)
        return FindNode(id, false);
    if (kind == 3 || kind == 4)
        return FindNode(id, true);
    return nullptr;
}

CSTATE_Base* QvXSound::GetPlayerCarState(int32_t key)
{
    CSTATEMGR_Base* manager = gSoundGlobals.stateManagers[SM_PLAYER_CAR];
    if (manager == nullptr || gManagerOps == nullptr)
        return nullptr;
    return gManagerOps->findState(manager, key);
}

// Integer and float draws advance the same seed, so an extra call of either kind shifts all later
// results of both.
int32_t QvXSound::RandomInt(int32_t range) { return bRandomWithSeed(range, &gSoundGlobals.randomState); }

float QvXSound::RandomFloat(float range) { return bRandomFloatWithSeed(range, &gSoundGlobals.randomState); }

float QvXSound::GetMusicVolume()
{
    if (!IsSoundOn())
        return 0.0f;
    float volume = 0.0f;
    if (!GetSoundSystemNeighbours().GetDataFloat(gameMode == 1 ? 5010 : 5012, &volume))
        return 0.0f;
    return volume;
}

void QvXSound::LoadMixMapFile(const char* path)
{
    if (!IsSoundOn() || path == nullptr)
        return;
    int size = 0;
    void* block = bGetFile(path, &size, AudioMemory::kHeapFlags);
    if (block == nullptr)
        return;
    // The old map is released after the new one has loaded, so a failed load keeps it. Both blocks
    // are in memory for a moment, and pointers into the old one end here.
    if (gSoundGlobals.mixMapData != nullptr)
        bFree(gSoundGlobals.mixMapData);
    gSoundGlobals.mixMapData = block;
    gSoundGlobals.mixMapBytes = uint32_t(size);
}

void QvXSound::LoadAttributes()
{
    if (!IsSoundOn())
        return;
    // The instances read the class's defaults when the collections are missing, so both bind.
    soundSystemAttributesBound = true;
    // Guarded so that a later call does not replace the language chosen by SelectSpeechLanguage
    // with element 0. The random seed below is renewed on every call regardless.
    if (!speechLanguageAttributesBound) {
        const Attrib::Collection* soundSystem = Attrib::FindCollection(kSoundSystemClass, kSoundSystemCollection);
        speechLanguageCollection = RefArrayElement(soundSystem, kSpeechLanguageArray, 0);
        speechLanguageAttributesBound = true;
    }
    gSoundGlobals.randomState = uint32_t(GetSoundSystemNeighbours().GlobalRandom(int(0xffffffffu)));
}

int QvXSound::SpeechLanguageElement(int language)
{
    // Results start at 1 because element 0 is the fallback: language 14 is at position 4 and gives
    // 5, while language 5 is not listed and gives 0.
    static constexpr int kLanguages[6] = {1, 2, 3, 4, 14, 15};
    for (int position = 0; position < 6; ++position)
        if (kLanguages[position] == language)
            return position + 1;
    return 0;
}

void QvXSound::SelectSpeechLanguage()
{
    if (!IsSoundOn())
        return;
    SoundSystemNeighbours& n = GetSoundSystemNeighbours();
    speechLanguageCollection = 0;
    int language = 0;
    // An override wins over the current language, and it is the value stored in speechLanguage for
    // later comparisons.
    if (!n.LanguageOverride(&language))
        language = n.CurrentLanguage();
    speechLanguageElement = SpeechLanguageElement(language);
    const Attrib::Collection* soundSystem = Attrib::FindCollection(kSoundSystemClass, kSoundSystemCollection);
    speechLanguageCollection = RefArrayElement(soundSystem, kSpeechLanguageArray, speechLanguageElement);
    speechLanguageAttributesBound = true;
    speechLanguage = language;
}

int32_t QvXSound::BindPlayerCars()
{
    if (!IsSoundOn())
        return 0;
    return GetSoundSystemNeighbours().BindPlayerCars();
}

// ---- entry points ----

void QvXSound::OnLanguageChanged(int32_t language)
{
    // The argument serves just for this comparison. SelectSpeechLanguage asks for the language
    // again, so the new one must already be current when this is called.
    if (!IsSoundOn() || !soundSystemAttributesBound || !speechLanguageAttributesBound || language == speechLanguage)
        return;
    SoundSystemNeighbours& n = GetSoundSystemNeighbours();
    // Speech is stopped before the collection key changes and started after it, so it does not run
    // across the switch.
    if (n.IsSpeechRunning())
        n.StopSpeech();
    SelectSpeechLanguage();
    n.StartSpeech(speechModeSelector == 1 ? 3 : 1);
}

void QvXSound::ForwardToController(int32_t value)
{
    if (!IsSoundOn())
        return;
    // The id is of the object kind, so the value goes to the front-end object and not to a
    // controller. Without that object or its cue operation it is dropped.
    SndBase* frontEnd = FindNodeById(kFrontEndNode);
    if (frontEnd != nullptr && gManagerOps != nullptr && gManagerOps->frontEndCue != nullptr)
        gManagerOps->frontEndCue(frontEnd, value);
}

const char* QvXSound::OnFEngMessage(int32_t)
{
    if (IsSoundOn())
        FindNodeById(kFrontEndNode);
    return nullptr;
}

void QvXSound::OnScreenShown(uint8_t value, const char* screen)
{
    if (gSoundGlobals.soundSystem == nullptr || !IsSoundOn())
        return;
    // The match is exact and case-sensitive. A null name does not count as a match, so the message
    // is sent; its three words after the flag byte stay 0.
    if (screen != nullptr && std::strcmp(screen, "DEMO_SPLASH.fng") == 0)
        return;
    MControlPathfinderMessage message;
    message.licenced = value;
    Pellian::PortMessage::SendNow(&message.header, UCrc32::HashString("DemoSplash"));
}

void QvXSound::TriggerCountdownMoment()
{
    if (!IsSoundOn() || !gSoundSwitches.music)
        return;
    SoundSystemNeighbours& n = GetSoundSystemNeighbours();
    n.TriggerMoment(kCountdownMoment, n.FirstListenerPosition());
}

void QvXSound::ResetVehicleSoundFlags()
{
    if (!IsSoundOn())
        return;
    GetSoundSystemNeighbours().ResetVehicleSoundFlags();
}

void QvXSound::SetAllocationLabel(const char* label) { AudioMemory::SetAllocationLabel(label); }

void QvXSound::LabelAllocationsFor(const char* effectName, uint32_t effectId)
{
    // Static so that the text outlives this call; the next call overwrites it. Name "Engine" with
    // id 0xa0 gives " Engine, 0xa0 ", and longer text is cut at 127 characters.
    static char buffer[128];
    std::snprintf(buffer, sizeof(buffer), " %s, 0x%x ", effectName != nullptr ? effectName : "", effectId);
    AudioMemory::SetAllocationLabel(buffer);
}

// ---- cinematic-scene hooks ----

uint32_t QvXSound::GetNISSceneEntry(const Attrib::Collection* scene, int n)
{
    return RefArrayElement(scene, kSceneEntryArray, n);
}

void QvXSound::OnNISSceneBuilt(const Attrib::Collection* scene, int n)
{
    if (!IsSoundOn() || !gSoundSwitches.sceneAudio)
        return;
    const uint32_t entry = GetNISSceneEntry(scene, n);
    SoundSystemNeighbours& nb = GetSoundSystemNeighbours();
    if (!nb.HasMomentManager())
        return;
    // Repeated calls for one scene do not bind a held moment twice, and an entry of 0 (no such
    // element) is never bound.
    if (entry != 0 && !nb.HoldsMoment(entry))
        nb.BindMoment(entry);
}

bool QvXSound::IsNISAudioReady(const Attrib::Collection* scene, int n)
{
    if (!IsSoundOn() || !gSoundSwitches.sceneAudio)
        return true;
    const uint32_t entry = GetNISSceneEntry(scene, n);
    SoundSystemNeighbours& nb = GetSoundSystemNeighbours();
    if (!nb.HasMomentManager())
        return true;
    bool matched = false;
    const bool loaded = nb.IsMomentLoaded(entry, &matched);
    // False means one thing: the moment is known and still loading. With no match, no moment
    // manager or audio off there is nothing to wait for, so the scene is not held up.
    return matched ? loaded : true;
}

void QvXSound::OnNISScenePlay(const Attrib::Collection* scene, int n)
{
    if (!IsSoundOn() || !gSoundSwitches.sceneAudio)
        return;
    const uint32_t entry = GetNISSceneEntry(scene, n);
    SoundSystemNeighbours& nb = GetSoundSystemNeighbours();
    if (!nb.HasMomentManager())
        return;
    nb.TriggerMoment(entry, nb.FirstListenerPosition());
    // Reached only with a moment manager present. Flag 7 adds mix bit 0x100 and is not a blocking
    // flag, so the managers keep running; OnNISAudioEnd lowers it.
    SetFlagIfChanged(true, 7, "QvXSound::OnNISScenePlay");
}

void QvXSound::SetNISMomentValue(const Attrib::Collection* scene, int n, int32_t value)
{
    if (!IsSoundOn() || !gSoundSwitches.sceneAudio)
        return;
    const uint32_t entry = GetNISSceneEntry(scene, n);
    SoundSystemNeighbours& nb = GetSoundSystemNeighbours();
    if (nb.HasMomentManager())
        nb.SetMomentValue(entry, value);
}

void QvXSound::OnNISSceneEvent(const Attrib::Collection* scene, int n)
{
    // Runs even while scene audio is off.
    if (!IsSoundOn())
        return;
    // Scenes of type 4 use the second entry whatever the caller passed. Unlike OnNISScenePlay,
    // this path leaves flag 7 alone.
    if (SceneType(scene) == 4)
        n = 1;
    const uint32_t entry = GetNISSceneEntry(scene, n);
    SoundSystemNeighbours& nb = GetSoundSystemNeighbours();
    if (nb.HasMomentManager())
        nb.TriggerMoment(entry, nb.FirstListenerPosition());
}

void QvXSound::OnNISAudioEnd(const Attrib::Collection* scene, int)
{
    if (!IsSoundOn())
        return;
    // Done even when scene audio is off, so flags raised before the switch changed do not stay up.
    // Each real change rebuilds the mix; flag 9's mask holds mix bit 1, so clearing it can resume
    // speech module 1.
    for (int flag : {6, 7, 9, 10})
        SetFlagIfChanged(false, flag, "QvXSound::OnNISAudioEnd");
    if (gSoundSwitches.sceneAudio && SceneType(scene) == 3)
        GetSoundSystemNeighbours().ClearSpeechFlags(0x80);
}
