// The sound stage of QvXSound: the boot load (attributes, sound-event data files, the front-end
// stage and its asset list), the commit when a race is prepared, and the three unloads (track,
// front end, region). Every unload first lets the asset manager finish what it loads, pumping the
// frame update with a fixed step for a bounded number of rounds, then tears down in a fixed order.
#include "game/audio/AudioAssetManager.h"
#include "game/audio/Banks.h"
#include "game/audio/QvXSound.h"
#include "game/audio/SoundSystemNeighbours.h"
#include "game/audio/objects/CSTATEMGR_Base.h"
#include "game/audio/objects/SndTypeInfo.h"
#include "game/core/UCrc32.h"
#include "game/core/attrib/Database.h"
#include "game/core/attrib/Instance.h"
#include "game/core/file/bFile.h"
#include "game/core/memory/bMalloc.h"
#include "game/engine/events/EventSys.h"
#include "game/engine/events/PellianSystem.h"
#include "game/engine/events/catalogue/GameFlowEvents.h"

#include <cstdio>
#include <cstring>

namespace {

// The step the idle wait pumps the frame update with.
constexpr float kIdlePumpStep = 1.0f / 60.0f;

// One row of the front-end asset list: an attribute of the sound-system class (an array or a
// single {key, name} pair), its bank index, asset type and folder.
struct StageAssetRow {
    uint32_t attribute;
    bool array;
    int32_t bank;
    int32_t type;
    int32_t folder;
};
constexpr StageAssetRow kStageRowsBeforeTraffic[] = {
    {0xe48df448, true, -1, 4, 6},
    {0xb1ba2c47, true, -1, 6, 18},
    {0x6f270f49, true, -1, 5, 1},
};
constexpr StageAssetRow kStageRowsAfterTraffic[] = {
    {0x0663aaf3, false, -1, 4, 6}, {0xef1fe1ab, false, 0, 7, 14}, {0xdc6694e8, false, 1, 7, 14},
    {0xbbff82c2, false, 2, 7, 14}, {0xde34fdcb, false, 3, 7, 14}, {0xfa4d69fc, false, 4, 7, 14},
    {0xd4fec7fa, false, 7, 7, 14}, {0xc6c89912, false, 6, 7, 14}, {0x916aa05d, false, -1, 4, 6},
    {0xbd6f7135, false, -1, 4, 9},
};

struct StageStringKey {
    uint32_t key;
    const char* text;
};

void QueueStageAsset(const StageAssetRow& row, const StageStringKey& element)
{
    QvXUlmtManager* manager = QvXUlmtManager::Get();
    if (manager == nullptr)
        return;
    SndAssetRequest request;
    request.bankIndex = row.bank;
    request.type = row.type;
    request.nameKey = element.key;
    request.name = element.text != nullptr ? element.text : "";
    request.folder = row.folder;
    request.fromTop = 0;
    request.requester = nullptr;
    manager->QueueAsset(request, -1);
}

// Queues one row: every element of an array attribute, or the single attribute (the shared
// default {0, ""} when absent).
void QueueStageRow(const StageAssetRow& row)
{
    Attrib::Collection* collection =
        Attrib::FindCollection(QvXSound::kSoundSystemClass, QvXSound::kSoundSystemCollection);
    // (An instance without a collection finds no attribute: the defaults are queued.)
    Attrib::Instance instance(collection, nullptr);
    const Attrib::Attribute a = collection != nullptr ? instance.Get(row.attribute) : Attrib::Attribute();
    const bool usable = a.IsValid() && a.GetTypeDesc().GetSize() >= sizeof(StageStringKey);
    const uint32_t length = usable ? a.GetLength() : 0;
    auto element = [&](uint32_t i) {
        StageStringKey pair{0, ""};
        if (usable && i < length)
            if (const void* p = a.GetElementPointer(i); p != nullptr)
                std::memcpy(&pair, p, sizeof(pair));
        return pair;
    };
    if (row.array) {
        for (uint32_t i = 0; i < length; ++i)
            QueueStageAsset(row, element(i));
    } else {
        QueueStageAsset(row, element(0));
    }
}

// The rev-data off message (28 bytes; the fields after the header are zero).
struct StageEngineRevMessage {
    Pellian::Message header{0xf362a06eu, 0, 28, 0};
    uint32_t fields[3] = {};
};
static_assert(sizeof(StageEngineRevMessage) == 28);

void ReleaseStateManagers(int lastSlot)
{
    for (int slot = 0; slot <= lastSlot && slot < SM_NUM_SLOTS; ++slot)
        if (CSTATEMGR_Base* manager = gSoundGlobals.stateManagers[slot])
            manager->Reset();
}

void FreeMixMap()
{
    if (gSoundGlobals.mixMapData != nullptr)
        bFree(gSoundGlobals.mixMapData);
    gSoundGlobals.mixMapData = nullptr;
    gSoundGlobals.mixMapBytes = 0;
}

// Removes every entry, frees the slots, zeroes the category counters and resets the manager.
void EmptyAssetManager()
{
    QvXUlmtManager* manager = QvXUlmtManager::Get();
    if (manager == nullptr)
        return;
    while (manager->EntryCount() > 0)
        if (!manager->RemoveEntry(0))
            break; // an entry that never loaded: the reset below drops it
    manager->FreeAllSlots();
    manager->ZeroCategoryCounts();
    manager->ResetForStage();
}

void DeleteStreamManager(QvXSound* sound)
{
    delete sound->GetStreamManager();
    sound->SetStreamManager(nullptr);
}

} // namespace

bool QvXSound::IsAssetQueueBusy() { return GetSoundSystemNeighbours().IsAssetQueueBusy(); }

bool QvXSound::WaitForAssetManager(int maxPumps)
{
    for (int n = 0; n < maxPumps && IsAssetQueueBusy(); ++n) {
        // A pump inside a running frame update only services the files.
        if (!gSoundGlobals.updateRunning)
            Update(kIdlePumpStep);
        else
            GetSoundSystemNeighbours().UpdateAssetManager();
        bServiceReads();
    }
    if (!IsAssetQueueBusy())
        return true;
    std::fprintf(stderr, "sound: the asset manager is still busy after %d pumps; unloading anyway\n", maxPumps);
    return false;
}

void QvXSound::InitializeSoundLoadStage()
{
    if (!IsSoundOn())
        return;
    LoadSoundStage();
}

void QvXSound::LoadSoundStage()
{
    if (!IsSoundOn())
        return;
    // 1. The sound-system attribute instance (the class's defaults when the collection is absent).
    soundSystemAttributesBound = true;
    // 2.
    SelectSpeechLanguage();
    // 3.
    if (QvXUlmtManager* manager = QvXUlmtManager::Get()) {
        manager->ResetForStage();
        manager->ReadEventFiles();
    }
    // 4.
    if (IsSoundOn()) {
        gSoundGlobals.updatesToSkip = 2;
        LoadAttributes();
        if (IsSoundOn())
            BuildFrontEndStage();
    }
    // 5.
    ReloadSoundTypes();
    // 6.
    CommitAudioAssets();
}

void QvXSound::BuildFrontEndStage()
{
    if (!IsSoundOn())
        return;
    // 1-2.
    gSoundGlobals.streamManagerFresh = 1;
    // (Zeroed by construction; a failed allocation leaves it null.)
    if (mStreamManager == nullptr)
        mStreamManager = new QvXS_StreamManager();
    // 3.
    speechModeSelector = 0;
    gSoundGlobals.trackAudioLoaded = 1;
    gSoundGlobals.assetsCommitted = 0;
    previousGameMode = gameMode;
    gameMode = 5;
    // 4.
    if (QvXUlmtManager* manager = QvXUlmtManager::Get()) {
        manager->ResetForStage();
        manager->FreeAllSlots();
    }
    // 5.
    SelectSpeechLanguage();
    GetSoundSystemNeighbours().StartSpeech(speechModeSelector == 1 ? 3 : 1);
    // 6. The front-end asset list, in order.
    for (const StageAssetRow& row : kStageRowsBeforeTraffic)
        QueueStageRow(row);
    GetSoundSystemNeighbours().QueueTrafficEngineAssets();
    for (const StageAssetRow& row : kStageRowsAfterTraffic)
        QueueStageRow(row);
}

void QvXSound::CommitAudioAssets()
{
    if (!IsSoundOn())
        return;
    // 1. From the second commit on only the vehicle flags are refreshed (through the event).
    if (gSoundGlobals.assetsCommitted) {
        EventSys::Post<ECommitAudioAssets>(0);
        return;
    }
    // 2-3.
    const int players = GetSoundSystemNeighbours().CountPlayers() <= 1 ? 1 : 2;
    if (QvXUlmtManager* manager = QvXUlmtManager::Get()) {
        manager->GrowCategory(1, 16);
        if (players == 1)
            manager->GrowCategory(7, 8);
        manager->GrowCategory(0, 2);
        manager->GrowCategory(2, players);
        manager->GrowCategory(6, players);
        if (players == 1)
            manager->GrowCategory(5, 1);
        manager->RebuildSlots();
    }
    // 4.
    if (!gSoundGlobals.commitRunning) {
        gSoundGlobals.assetsCommitted = 1;
        gSoundGlobals.commitRunning = 1;
        previousGameMode = gameMode;
        gameMode = 7;
        StartStateManagers();
        LoadMixMapFile(kMixMapPath);
        GetSoundSystemNeighbours().BindMixMap(gSoundGlobals.mixMapData, gSoundGlobals.mixMapBytes);
        gSoundGlobals.commitRunning = 0;
        BindPlayerCars();
    } else {
        gSoundGlobals.assetsCommitted = 1;
    }
    // 5.
    gSoundGlobals.skipNextUpdate = 1;
}

void QvXSound::UnloadTrackAudio()
{
    if (!IsSoundOn())
        return;
    SoundSystemNeighbours& n = GetSoundSystemNeighbours();
    gSoundGlobals.trackAudioLoaded = 0;
    ReleaseStateManagers(SM_NUM_SLOTS - 1);
    WaitForAssetManager();
    n.ResetMixer();
    FreeMixMap();
    if (gSoundGlobals.sceneRevData != nullptr || n.HasSceneRevData()) {
        n.ReleaseSceneRevData();
        StageEngineRevMessage message;
        Pellian::PortMessage::SendNow(&message.header, UCrc32::HashString("RevOFF"));
    }
    bServicePlatform();
}

void QvXSound::UnloadFrontEndAudio()
{
    if (!IsSoundOn())
        return;
    SoundSystemNeighbours& n = GetSoundSystemNeighbours();
    WaitForAssetManager();
    gSoundGlobals.trackAudioLoaded = 0;
    if (messageHandler != 0) {
        Pellian::System::RemoveHandler(messageHandler, -1);
        messageHandler = 0;
    }
    n.StopSpeech();
    bServicePlatform();
    ReleaseStateManagers(SM_MAIN);
    n.ResetMixer();
    FreeMixMap();
    EmptyAssetManager();
    DeleteStreamManager(this);
    bServicePlatform();
}

void QvXSound::UnloadRegionAudio()
{
    if (!IsSoundOn())
        return;
    SoundSystemNeighbours& n = GetSoundSystemNeighbours();
    WaitForAssetManager();
    n.StopSpeech();
    ReleaseStateManagers(SM_NUM_SLOTS - 1);
    DeleteStreamManager(this);
    n.ResetMixer();
    FreeMixMap();
    EmptyAssetManager();
    bServicePlatform();
}

void QvXSound::UnloadTrackAudioIfEnabled()
{
    if (IsSoundOn())
        UnloadTrackAudio();
}

void QvXSound::UnloadFrontEndAudioIfEnabled()
{
    if (IsSoundOn())
        UnloadFrontEndAudio();
}

void QvXSound::UnloadRegionAudioIfEnabled()
{
    if (IsSoundOn())
        UnloadRegionAudio();
}
