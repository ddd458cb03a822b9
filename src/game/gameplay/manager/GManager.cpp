/*
 * Runs the life of gameplay around one GManager instance. Create builds it, loads the packs and
 * sets up map, career logic and hubs; EnterGameplay turns loaded packs into instances, links them
 * and starts activities; Update advances timers, status, services and flags once per tick;
 * ExitGameplay undoes the entry and Destroy the creation. GManagerBase supplies packs, script
 * timers and the object-state store, while GManager adds races, statistics, speech holds, start
 * locations and warps. The order of the steps matters throughout, since later ones look up what
 * earlier ones made.
 */
#include "game/gameplay/manager/GManager.h"

#include "game/core/UCrc32.h"
#include "game/core/attrib/AttribKey.h"
#include "game/core/attrib/Database.h"
#include "game/core/string/bStringHash.h"
#include "game/engine/events/PellianHandler.h"
#include "game/engine/events/PellianSystem.h"
#include "game/engine/events/targets/SimInterfaces.h"
#include "game/gameplay/public/GRuntimeInstance.h"
#include "game/gameplay/career/GCareer.h"
#include "game/gameplay/career/GCareerQuery.h"
#include "game/gameplay/public/GHub.h"
#include "game/gameplay/hubs/GHubSimHelper.h"
#include "game/gameplay/logic/GLogic.h"
#include "game/gameplay/map/GMap.h"
#include "game/gameplay/race/GRaceDatabase.h"
#include "game/gameplay/status/GGameStatus.h"
#include "game/script/PostOffice.h"
#include "game/script/Runtime.h"
#include "game/script/ScriptMessages.h"
#include "game/shell/public/IShell.h"
#include "host/DebugOutput.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>

namespace Sim {
float GetTime();
}

namespace {

constexpr uint32_t kPlayStartPort = UCrc32::Constant("PlayStart");
constexpr uint32_t kNoSentencePort = UCrc32::Constant("NoSentence");
constexpr uint32_t kAutoStartKey = 0x883C65E3u;
constexpr uint32_t kNoAutoStartKey = 0xC0A91285u;
// An activity that stays off by itself while an event is current.
constexpr uint32_t kNoAutoStartInEventKey = 0xAA0135E9u;

// Speech sentences that hold career presentations back while they play.
bool HoldsPresentations(int32_t id) { return (id >= 308 && id <= 313) || id == 393; }

// The gameplay heap's blocks: 16-byte aligned, freed with GameplayFree.
void* GameplayAllocate(size_t size)
{
    // aligned_alloc wants a size that is a multiple of the alignment: 20 becomes 32, and 0 becomes
    // 16 so that an empty request still gets a block of its own.
    const size_t rounded = (size + 15u) & ~size_t(15);
    return std::aligned_alloc(16, rounded != 0 ? rounded : 16);
}
void GameplayFree(void* block) { std::free(block); }

} // namespace

// ============================== GManagerBase ==============================

GManagerBase::GManagerBase(const char* fileName) : mFileName(fileName), mPacks(this)
{
    for (GScriptTimer& timer : mTimers)
        timer = GScriptTimer{};
}

GManagerBase::~GManagerBase()
{
    // The active table is a global pointer to a member of this object. It is cleared only while it
    // still points here, so a table activated by someone else stays in place.
    if (GInstanceTable::GetActive() == &mInstanceTable)
        GInstanceTable::SetActive(nullptr);
    // The store lets go of the scratch buffer before the buffer is freed.
    mStore.SetBuffer(nullptr, 0);
    GameplayFree(mScratch);
    mScratch = nullptr;
}

void GManagerBase::Initialise()
{
    // The scratch buffer of the object-state store (slot 19).
    if (mScratch == nullptr) {
        // Made once: a later Initialise keeps the buffer and goes straight to Reset. The
        // destructor frees it with std::free, so Allocate has to return memory of that kind. If it
        // returns null, the store gets a size of 0.
        mScratch = static_cast<uint8_t*>(Allocate(kScratchBytes));
        if (mScratch != nullptr)
            std::memset(mScratch, 0, kScratchBytes);
        mStore.SetBuffer(mScratch, mScratch != nullptr ? kScratchBytes : 0);
        mStore.SetKeyShift(mInstanceShift);
    }
    Reset();
}

void GManagerBase::Reset()
{
    mStore.Reset();
    ResetTimers();
}

void GManagerBase::ResetTimers()
{
    for (GScriptTimer& timer : mTimers)
        timer = GScriptTimer{};
}

// Starts a repeating timer, or restarts the active one of the same name with the new period. False
// means every slot is taken.
bool GManagerBase::SetTimer(const char* name, float period)
{
    if (name == nullptr)
        name = "";
    // The name is cut before it is hashed, here and in KillTimer, so a long name finds its timer
    // again. Two names that agree in their first kMaxNameLength characters are therefore the same
    // timer. The extra zeroed character keeps the cut text terminated.
    char cut[GScriptTimer::kMaxNameLength + 1] = {};
    std::strncpy(cut, name, GScriptTimer::kMaxNameLength);
    const uint32_t key = bStringHash(cut);
    // All slots are searched for the name before a free one is taken; a single loop could fill a
    // free slot ahead of the running timer and leave two with one name.
    for (GScriptTimer& timer : mTimers) {
        if (timer.active && timer.key == key) {
            timer.period = period;
            timer.elapsed = 0.0f;
            return true;
        }
    }
    for (GScriptTimer& timer : mTimers) {
        if (!timer.active) {
            std::memset(timer.name, 0, sizeof(timer.name));
            std::memcpy(timer.name, cut, std::strlen(cut));
            timer.key = key;
            timer.period = period;
            timer.elapsed = 0.0f;
            timer.active = 1;
            return true;
        }
    }
    return false;
}

void GManagerBase::KillTimer(const char* name)
{
    if (name == nullptr)
        return;
    char cut[GScriptTimer::kMaxNameLength + 1] = {};
    std::strncpy(cut, name, GScriptTimer::kMaxNameLength);
    const uint32_t key = bStringHash(cut);
    for (GScriptTimer& timer : mTimers) {
        // Inactive slots keep their old key, so the active flag has to be tested as well.
        if (timer.key == key && timer.active) {
            timer.active = 0;
            timer.period = 0.0f;
        }
    }
}

int GManagerBase::UpdateTimers(float dt)
{
    int fired = 0;
    for (GScriptTimer& timer : mTimers) {
        if (!timer.active)
            continue;
        timer.elapsed += dt;
        // A timer fires at most once per update and stays active until it is killed. Subtracting
        // the period keeps the excess: with a period of 1.0, an elapsed 0.9 and a dt of 0.3 it
        // fires at 1.2 and carries 0.2 over. After a dt of 2.5 from zero, 1.5 remains and it fires
        // again on the next update.
        if (timer.elapsed >= timer.period) {
            GameCore::Lua::Messages::MNotifyTimer message;
            message.fName = timer.name;
            Pellian::PortMessage::Post(&message.header, GameCore::Lua::PostOffice::kGameplayPort);
            timer.elapsed -= timer.period;
            ++fired;
            ++mTimerExpiries;
        }
    }
    return fired;
}

void GManagerBase::Update(float dt) { UpdateTimers(dt); }

void GManagerBase::LinkConnections() { LinkInstanceConnections(mInstanceTable); }

bool GManagerBase::Load()
{
    size_t imageSize = 0;
    uint8_t* image = LoadGameplayFile(mFileName, &imageSize);
    if (image == nullptr)
        return false;
    // Refused data is freed here at once, and mDataLoaded keeps its value.
    if (!mPacks.Load(mFileName, image, imageSize)) {
        GVaultPacks::FreeGameplayFile(image);
        return false;
    }
    mConnectionShift = GInstanceShifts::GetConnectionShift();
    mInstanceShift = 0;
    mDataLoaded = true;
    return true;
}

void GManagerBase::AllocateLoadingBuffers()
{
    // Without a race database no pack list names streamed packs yet: every non-resident pack may
    // stream into any slot. The packs size the active table, which is the manager's.
    GInstanceTable::SetActive(&mInstanceTable);
    mPacks.AllocateLoadingBuffers();
    // A table that already has a size is kept, so a repeated call does not allocate it twice.
    if (mInstanceTable.GetSize() == 0)
        mInstanceTable.Allocate(mPacks.GetInstanceCapacity());
}

void GManagerBase::EnterGameplay()
{
    // Instances of all loaded packs are made before anything refers to them: the current event
    // adds its own next, then connections are linked across the whole table, and activities start
    // last, when what they connect to exists.
    for (uint32_t i = 0; i < mPacks.GetPackCount(); ++i) {
        GVaultPack* pack = mPacks.GetPack(i);
        if (pack != nullptr && pack->IsLoaded())
            mPacks.BuildInstances(pack);
    }
    ConnectCurrentEvent();
    LinkConnections();
    StartAutoStartInstances();
    OnGameplayEntered();
    GameCore::Lua::Messages::MEnteringGameplay entering;
    Pellian::PortMessage::Post(&entering.header, GameCore::Lua::PostOffice::kGameplayPort);
    mInGameplay = 1;
    ++mEnterCount;
}

void GManagerBase::ExitGameplay()
{
    ReleaseCharacterVehicles();
    // Every pack's activities first: a stopping activity switches off triggers of any pack.
    for (uint32_t i = 0; i < mPacks.GetPackCount(); ++i) {
        GVaultPack* pack = mPacks.GetPack(i);
        if (pack != nullptr && pack->IsLoaded())
            mPacks.DestroyActivities(pack);
    }
    // A second loop on purpose: no pack loses its instances until the activities of all packs are
    // gone.
    for (uint32_t i = 0; i < mPacks.GetPackCount(); ++i) {
        GVaultPack* pack = mPacks.GetPack(i);
        if (pack != nullptr && pack->IsLoaded())
            mPacks.DestroyInstances(pack);
    }
    ReleaseIconModels();
    mStore.ClearTemporary();
    // Linked once more because the table has just lost the packs' instances.
    LinkConnections();
    LeaveEvent();
    mInGameplay = 0;
}

void GManagerBase::StartAutoStartInstances()
{
    // The time is read once, so all activities of this entry share one start time.
    const float now = Sim::GetTime();
    for (GRuntimeInstance::Iterator it(GRuntimeInstance::kActivity, 0xFFFFFFFFu); it.IsValid(); it.Advance()) {
        GRuntimeInstance* activity = it.Get();
        if (activity->GetRecord().GetBool(kAutoStartKey))
            activity->StartActivity(now);
    }
}

// ============================== GManager ==============================

GManager::GManager(const char* fileName)
    : GManagerBase(fileName),
      UCOM::Object(4),
      IVehicleCache(static_cast<UCOM::Object*>(this)),
      mCareerStore(nullptr)
{
    using Pellian::Handler;
    constexpr uint32_t type = GameCore::Lua::Messages::MNotifySpeechStatus::kType;
    // Activated at construction, so instance lookups have this table before the loading buffers
    // are made.
    GInstanceTable::SetActive(&mInstanceTable);
    // The speech-status handlers need the post office (made with the event system, before boot).
    if (Pellian::System::Get() == nullptr)
        return;
    // One message type is heard on three ports: the play-start port sets the speech hold, and the
    // gameplay and no-sentence ports release it.
    mSpeechHandlers[0] = Handler::Register(Handler::ForMember(this, &GManager::HandleSpeechPlayStart, type, 0, true),
                                           kPlayStartPort);
    mSpeechHandlers[1] = Handler::Register(Handler::ForMember(this, &GManager::HandleSpeechGameplay, type, 0, true),
                                           GameCore::Lua::PostOffice::kGameplayPort);
    mSpeechHandlers[2] = Handler::Register(Handler::ForMember(this, &GManager::HandleSpeechNoSentence, type, 0, true),
                                           kNoSentencePort);
}

GManager::~GManager()
{
    // Instances and packs go while the manager is whole: unloading tells it of every pack.
    if (mInGameplay)
        ExitGameplay();
    for (uint32_t i = 0; i < mPacks.GetPackCount(); ++i) {
        GVaultPack* pack = mPacks.GetPack(i);
        if (pack != nullptr && pack->IsLoaded())
            mPacks.UnloadPack(pack);
    }
    // The handlers were registered with a raw pointer to this object, so they must be gone before
    // it is.
    for (uint32_t& id : mSpeechHandlers)
        Pellian::Handler::Unregister(&id);
    mRuntime.reset();
    mServices.clear();
    if (sInstance == this)
        sInstance = nullptr;
}

GManager* GManager::Create(const char* fileName)
{
    // A second call returns the existing manager and ignores its file name.
    if (sInstance != nullptr)
        return sInstance;
    GManager* manager = new GManager(fileName);
    // Published before Initialise and Load, so code reached from them can already find the
    // manager.
    sInstance = manager;
    manager->Initialise();
    // A failed load is reported but not fatal: the rest is still built and the manager returned.
    if (!manager->Load()) {
        host::DebugOutput((std::string("gameplay: no gameplay data in \"") + (fileName != nullptr ? fileName : "") +
                           "\"; gameplay runs without packs\n")
                              .c_str());
    }
    GMapManager::Create();
    // The career logic graph over the manager's CareerLogic store; until the game database hands
    // its handle over, the career tables live in an in-memory database of their schema.
    if (manager->mCareerStore.GetDatabase() == nullptr)
        manager->SetCareerDatabase(GCareerDatabase::EnsureOpen());
    GLogic::Build(manager);
    // The hub vehicles and, through them, the hubs; then the career game object.
    GHubSimHelper::Create();
    GRK3Game::Create();
    return manager;
}

void GManager::Destroy()
{
    // The graph goes first because it uses the manager as its store. One built over a different
    // store is left alone. The cast matters, since with several base classes the IStore part may
    // have another address than the manager itself.
    if (sInstance != nullptr && GLogic::GetStore() == static_cast<GLogic::IO::IStore*>(sInstance))
        GLogic::Destroy();
    if (sInstance != nullptr) {
        GRK3Game::Destroy();
        GHub::DestroyHubs();
        GHubSimHelper::Destroy();
    }
    // sInstance stays set while the destructor runs, so the unloading it triggers can still reach
    // the manager.
    delete sInstance;
    sInstance = nullptr;
    // Closed after the manager is deleted: its career store may hold a prepared statement, and
    // SQLite does not fully close a connection that still has one.
    GCareerDatabase::CloseOwned();
    sGameplayStarted = false;
    GMapManager::Destroy();
}

void GManager::Initialise()
{
    // Read ahead of the base initialisation, because that ends in a Reset.
    mStatTable.ReadDefinitions();
    std::memset(mFlags, 0, sizeof(mFlags));
    mCharacters.reserve(16);
    GManagerBase::Initialise();
}

// Returns statistics, flags and start choices to their initial state. A pending event or activity
// key and a warp in progress are not touched here.
void GManager::Reset()
{
    GManagerBase::Reset();
    // The statistics table rebuilt (the HUD tracker's entry cleared), the challenges re-read.
    mStatTable.ResetTracking();
    mStatTable.ReloadChallenges();
    ReloadSpeedTraps();
    std::memset(mFlags, 0, sizeof(mFlags));
    mDefaultStartKey = 0;
    mAlternateStartKey = 0;
    mAlternateStart = 0;
    mStartOverride = 0;
}

bool GManager::Load()
{
    // The result is kept for the caller, and the steps below run even when it is false.
    const bool loaded = GManagerBase::Load();
    // The challenges are read from the attribute database whether or not packs came with it.
    mStatTable.LoadChallenges();
    LoadSpeedTraps();
    // The icon list starts empty; the world's hiding spots and pursuit breakers make theirs.
    mIcons.Clear();
    BuildHidingSpotIcons();
    BuildPursuitBreakerIcons();
    // Outside gameplay the refresh is left to OnGameplayEntered.
    if (IsInGameplay())
        mIcons.Refresh();
    return loaded;
}

void GManager::ActivatePendingEvent()
{
    // The pending event's race becomes the race database's current custom race (a mission's key
    // makes none).
    if (GRaceDatabase* db = GRaceDatabase::Get(); db != nullptr && mPendingEventKey != 0)
        if (GRaceCustom* race = db->CreateCustomRace(db->GetRaceParameters(mPendingEventKey)))
            db->SetCurrentCustomRace(race);
    // Cleared whether or not a race came of it, so a pending key is used once.
    mPendingEventKey = 0;
}

void GManager::EnterGameplay()
{
    GManagerBase::EnterGameplay();
    // The alternate start holds for a single entry; afterwards GetStartLocationKey goes back to
    // the default key.
    mAlternateStart = 0;
    sGameplayStarted = true;
    GHub::BeginGameplay(World().SkipsFrontEnd());
}

void GManager::ExitGameplay()
{
    // The hub ends while the instances still exist; the base call below destroys them.
    GHub::EndGameplay();
    sGameplayStarted = false;
    GManagerBase::ExitGameplay();
}

void GManager::LeaveEvent()
{
    mStartOverride = 0;
    if (GRaceDatabase* db = GRaceDatabase::Get())
        db->LeaveEvent();
}

bool GManagerWorld::SkipsFrontEnd() { return Seam<IShell>::Get().BenchmarkRun(); }

void GManager::OnGameplayEntered()
{
    // The chased and evading flags and the six icon-kind copies start cleared.
    mChased = 0;
    mEvading = 0;
    std::memset(mIconKindVisible, 0, sizeof(mIconKindVisible));
    mIcons.Refresh();
}

void GManager::ConnectCurrentEvent()
{
    // The current custom race's opponents and activity are made before the connections are linked.
    if (GRaceDatabase* db = GRaceDatabase::Get())
        if (GRaceCustom* race = db->GetCurrentCustomRace())
            race->Commit();
}

// Starts the activities of this entry in up to two steps: the current event's own activity, or
// else the current mission's, and then the pending and automatic ones. The second step is skipped
// for an event whose state is not kCurrentRaceActive and for a benchmark run.
void GManager::StartAutoStartInstances()
{
    const float now = Sim::GetTime();
    GRaceDatabase* db = GRaceDatabase::Get();
    GRaceCustom* event = db != nullptr ? db->GetCurrentCustomRace() : nullptr;
    if (event != nullptr) {
        // The current event's activity runs in the play mode of its state; only a career event
        // (state 3) lets the other activities start as well.
        if (GRuntimeInstance* activity = event->GetActivity())
            activity->StartActivity(now);
        const int state = db->GetCurrentCustomRaceState();
        World().SetRacePlayMode(state);
        if (state != GRaceDatabase::kCurrentRaceActive)
            return;
    } else if (IEventParameters* mission = db != nullptr ? db->GetCurrentMission() : nullptr) {
        // The first activity whose collection is the current mission's starts.
        for (GRuntimeInstance::Iterator it(GRuntimeInstance::kActivity, 0xFFFFFFFFu); it.IsValid(); it.Advance())
            if (db->FindMissionByCollectionKey(it.Get()->GetKey()) == mission) {
                it.Get()->StartActivity(now);
                // One activity per mission: further matches are not started by this loop.
                break;
            }
    }
    if (World().SkipsFrontEnd())
        return;
    for (GRuntimeInstance::Iterator it(GRuntimeInstance::kActivity, 0xFFFFFFFFu); it.IsValid(); it.Advance()) {
        GRuntimeInstance* activity = it.Get();
        const Attrib::Gen::gameplay& record = activity->GetRecord();
        // A pending key of 0 means none. The pending activity starts whatever its record's flags
        // say, and the key is left set.
        const bool pending = mPendingActivityKey != 0 && activity->GetKey() == mPendingActivityKey;
        // A record with both kAutoStartKey and kNoAutoStartInEventKey starts in free roam but
        // stays off while an event is current; kNoAutoStartKey keeps it off in both cases.
        const bool automatic = record.GetBool(kAutoStartKey) && !record.GetBool(kNoAutoStartKey) &&
                               (event == nullptr || !record.GetBool(kNoAutoStartInEventKey));
        if (pending || automatic)
            activity->StartActivity(now);
    }
}

void* GManager::AllocateInstanceBlock(size_t size) { return GameplayAllocate(size); }
void* GManager::AllocateCollectionTable(size_t size) { return GameplayAllocate(size); }
void* GManager::Allocate(size_t size) { return GameplayAllocate(size); }
void* GManager::AllocateTemp(size_t size, int ignored)
{
    (void)ignored;
    return GameplayAllocate(size);
}
size_t GManager::GetStreamingHeapFree() { return 0; }

void GManager::OnPackLoaded(GVaultPack* pack)
{
    // Without a race database the news of the pack is simply dropped.
    if (GRaceDatabase* db = GRaceDatabase::Get())
        db->OnPackLoaded(pack);
}
void GManager::OnPackUnloading(GVaultPack* pack)
{
    if (GRaceDatabase* db = GRaceDatabase::Get())
        db->OnPackUnloading(pack);
}

uint8_t* GManager::LoadGameplayFile(const char* name, size_t* imageSize)
{
    return GVaultPacks::LoadGameplayFile(name, imageSize);
}
uint8_t* GManager::AssignStreamedSlot(GVaultPack* pack) { return mPacks.AssignStreamedSlot(pack); }
bool GManager::ReadPackData(GVaultPack* pack, void* binDestination, void* vltDestination)
{
    return mPacks.ReadPackData(pack, binDestination, vltDestination);
}
void GManager::AllocateLoadingBuffers() { GManagerBase::AllocateLoadingBuffers(); }
void GManager::FreeLoadingBuffers() {}

void GManager::DeliverScriptMessage(const Pellian::Message& message) { GameCore::Lua::OnGameplayMessage(message); }

// ---- Update ----

void GManager::Update(float dt)
{
    // Timers, the game status (and through it the event), the registered services, the pursuit
    // statistics and free-roam flags, the fade and the speech hold, in that order (the icons,
    // career and hub steps join as their owners are built).
    ++mUpdateCount;
    UpdateTimers(dt);
    if (GGameStatus* status = GGameStatus::Get())
        status->Update(dt);
    // A service must not remove itself from inside its Update: erasing the entry being visited
    // invalidates the loop's iterator.
    for (auto& [key, service] : mServices) {
        (void)key;
        service->Update(dt);
    }
    UpdateCharacters();
    // Runs before the icons because their visibility is worked out from the flags it sets, which
    // would otherwise lag by one update.
    UpdateFreeRoamFlags();
    mIcons.UpdateVisibility(GIconSituation{mAllowEngageEvents != 0, mAllowEngageSafehouse != 0, mAllowMenuGates != 0,
                                           mChased != 0, mEvading != 0});
    UpdateFade(dt);
    UpdateSpeechHold(dt);
    if (GHub* hub = GHub::Current())
        hub->Tick();
    if (GRK3Game* game = GRK3Game::Get())
        game->Update(dt);
}

// Samples the event and pursuit state once and derives every flag from that one sample, so the
// flags agree with each other within an update.
void GManager::UpdateFreeRoamFlags()
{
    GManagerWorld& world = World();
    const bool event = world.IsEventRunning();
    const GPursuitSample pursuit = world.GetPursuit();
    bool evading = false;
    const GPursuitFlags flags =
        RunPursuitStatistics(mStatTable, pursuit, event, world.KeepPursuitFlagsInEvent(), &evading);
    world.SetVisualTreatmentEvading(evading);
    mChased = flags.chased ? 1 : 0;
    mEvading = flags.evading ? 1 : 0;
    // Free roam without a pursuit opens all three, and a running event closes all three. In a
    // pursuit outside an event, the events and menu gates stay closed while the safehouse opens as
    // soon as the player is evading.
    mAllowEngageEvents = mAllowMenuGates = (!event && !pursuit.hasPursuit) ? 1 : 0;
    mAllowEngageSafehouse = (!event && (!pursuit.hasPursuit || evading)) ? 1 : 0;
}

void GManager::UpdateFade(float dt)
{
    // A value within dt of 1 snaps to 1 in either direction and then rests there. From 0.5 at rate
    // -1 and dt 0.25 the fade goes 0.25, 0, then below zero, where it is held at 0 and the rate
    // turns to +1; it climbs 0.25, 0.5, 0.75 and snaps to 1.
    if (dt >= std::fabs(1.0f - mFade)) {
        mFade = 1.0f;
        return;
    }
    mFade += mFadeRate * dt;
    if (mFade > 1.0f) {
        mFadeRate = -1.0f;
        mFade = 1.0f;
    } else if (mFade < 0.0f) {
        mFade = 0.0f;
        mFadeRate = 1.0f;
    }
}

void GManager::UpdateSpeechHold(float dt)
{
    if (!mSpeechHold)
        return;
    // The countdown is the fallback: it releases the hold after kSpeechHoldSeconds if no closing
    // message arrives for the sentence.
    mSpeechHoldTimer -= dt;
    if (mSpeechHoldTimer < 0.0f) {
        mSpeechHoldTimer = 0.0f;
        mSpeechHold = 0;
    }
}

// ---- speech hold ----

void GManager::OnSpeechStatus(int32_t sentenceId, bool playStart)
{
    // Other sentences neither set nor release the hold, so ordinary speech ending cannot cut a
    // held one short.
    if (!HoldsPresentations(sentenceId))
        return;
    if (playStart) {
        mSpeechHold = 1;
        // Each start refills the timer, so successive sentences extend the hold instead of sharing
        // one countdown.
        mSpeechHoldTimer = kSpeechHoldSeconds;
    } else {
        mSpeechHold = 0;
    }
}

namespace {
// The sentence record a speech-status message points at: its id is the first word.
bool GManagerSentenceId(const Pellian::Message& message, int32_t* id)
{
    // The size is checked before the cast, because a shorter message would not contain the pointer
    // read below. The id is written only when true is returned.
    if (message.size < sizeof(GameCore::Lua::Messages::MNotifySpeechStatus))
        return false;
    const auto& status = reinterpret_cast<const GameCore::Lua::Messages::MNotifySpeechStatus&>(message);
    if (status.fEvent == nullptr)
        return false;
    std::memcpy(id, status.fEvent, sizeof(int32_t));
    return true;
}
} // namespace

void GManager::HandleSpeechPlayStart(const Pellian::Message& message)
{
    int32_t id;
    if (GManagerSentenceId(message, &id))
        OnSpeechStatus(id, true);
}
void GManager::HandleSpeechGameplay(const Pellian::Message& message)
{
    int32_t id;
    if (GManagerSentenceId(message, &id))
        OnSpeechStatus(id, false);
}
// Having no sentence to play counts as its end, so the hold does not wait for the timer.
void GManager::HandleSpeechNoSentence(const Pellian::Message& message) { HandleSpeechGameplay(message); }

// True only when every test passes. Nothing is cached, so the answer holds for the moment of the
// call and has to be asked again before each presentation.
bool GManager::IsPresentationAllowed()
{
    GManagerWorld& world = World();
    if (world.GameFlowState() != 6 || world.InGameCinematicExists() || !world.IsPlayerFree() || mSpeechHold)
        return false;
    if (world.GameStatusMode() != 0 || world.GameStatusPreparing() || world.StreamerHadToWait())
        return false;
    const GManagerWorld::PlayerVehicle vehicle = world.GetPlayerVehicle();
    // A missing vehicle or one without an AI is turned away here, so the pursuit state below is
    // read only where there is an AI to have one.
    if (!vehicle.exists || vehicle.animating || vehicle.held || vehicle.loading || !vehicle.hasAI)
        return false;
    return !vehicle.aiInPursuit;
}

// ---- IVehicleCache ----

int GManager::CanReleaseVehicle(const UCOM::IUnknown* vehicle)
{
    // A spare vehicle of the free-vehicle map is given up while no cinematic plays (none is built
    // yet); any other vehicle is not the manager's to keep.
    for (auto it = mFreeVehicles.begin(); it != mFreeVehicles.end(); ++it) {
        // Both sides are compared as IUnknown, since pointers to different interfaces of one
        // object can differ. Asking has an effect: a spare vehicle leaves the map at this point,
        // and the answer is yes on either path.
        if (static_cast<const UCOM::IUnknown*>(it->second) == vehicle) {
            mFreeVehicles.erase(it);
            return 1;
        }
    }
    return 1;
}

// Drops the map's entry so that no pointer to a removed vehicle is left behind; a vehicle that is
// not in the map is ignored.
void GManager::OnVehicleRemoved(const UCOM::IUnknown* vehicle)
{
    for (auto it = mFreeVehicles.begin(); it != mFreeVehicles.end(); ++it) {
        if (static_cast<const UCOM::IUnknown*>(it->second) == vehicle) {
            mFreeVehicles.erase(it);
            return;
        }
    }
}

// ---- GameCore::IManager ----

void GManager::CreateScriptRuntime(GameCore::IPolicy* policy)
{
    // The old runtime is destroyed before the new one is made, so two never exist side by side. A
    // null policy leaves none.
    mRuntime.reset();
    if (policy != nullptr)
        mRuntime = std::make_unique<GameCore::Lua::Runtime>(*policy);
}

void GManager::DestroyScriptRuntime() { mRuntime.reset(); }

void GManager::ResetServices()
{
    Reset();
    for (auto& [key, service] : mServices) {
        (void)key;
        service->Reset();
    }
}

void GManager::RegisterService(uint32_t typeKey, std::unique_ptr<IGameplayService> service)
{
    // A service under a key already in use replaces and destroys the earlier one. Null is ignored
    // and does not unregister; that is what RemoveService is for.
    if (service != nullptr)
        mServices[typeKey] = std::move(service);
}

bool GManager::RemoveService(uint32_t typeKey) { return mServices.erase(typeKey) != 0; }

// ---- statistics ----

void GManager::ReportStat(const char* name, float value) { mStatTable.Update(name, value); }
void GManager::IncrementStat(const char* name) { mStatTable.Increment(name); }
float GManager::GetStat(const char* name) { return mStatTable.GetValue(name); }

// ---- start locations ----

uint32_t GManager::GetStartLocationKey(const char* careerStartSuffix)
{
    // A key counts only if its gameplay collection is present, so one whose collection is gone
    // falls through to the next choice: first the override, then the alternate or default key,
    // then the career start.
    auto exists = [](uint32_t key) {
        return key != 0 && Attrib::FindCollection(kGameplayClassKey, key) != nullptr;
    };
    if (exists(mStartOverride))
        return mStartOverride;
    const uint32_t key = mAlternateStart ? mAlternateStartKey : mDefaultStartKey;
    if (exists(key))
        return key;
    char name[96];
    std::snprintf(name, sizeof(name), "career_start_%s", careerStartSuffix != nullptr ? careerStartSuffix : "");
    // The name is built from the suffix, so "x" gives "career_start_x". The key becomes the new
    // default, even when it was the alternate that could not be found, and is returned without
    // checking that its collection exists.
    mDefaultStartKey = Attrib::StringToKey(name);
    return mDefaultStartKey;
}

// ---- flags ----

bool GManager::GetFlag(uint32_t index) const
{
    // Flags are packed eight to a byte: index 13 is byte 1, bit 5, mask 0x20. An index past the
    // end reads as false, and SetFlag ignores it.
    return index < kFlagBits && (mFlags[index >> 3] & (1u << (index & 7u))) != 0;
}

void GManager::SetFlag(uint32_t index, bool on)
{
    if (index >= kFlagBits)
        return;
    const uint8_t bit = uint8_t(1u << (index & 7u));
    mFlags[index >> 3] = on ? uint8_t(mFlags[index >> 3] | bit) : uint8_t(mFlags[index >> 3] & ~bit);
}

// ---- warp ----

bool GManager::RequestWarp(uint32_t markerKey, bool pursueAfter)
{
    GManagerWorld& world = World();
    // First half of a warp, which UpdateWarp finishes over later updates. A second request is
    // refused until then, as is one for an instance that cannot be found; in both cases nothing
    // has been changed yet.
    if (world.GameStatusMode() != 0 || mWarpInProgress)
        return false;
    GRuntimeInstance* target = FindInstance(markerKey);
    if (target == nullptr)
        return false;
    bVector3 position{0.0f, 0.0f, 0.0f};
    bVector3 direction{0.0f, 0.0f, 0.0f};
    target->QueryPosition(&position);
    target->QueryDirection(&direction);
    world.ClearStreamerMemoryBorrower();
    // Streaming is pointed at the target before the car is put there, and the car stays
    // deactivated until UpdateWarp sees that loading has finished.
    world.SetStream(position);
    world.PlacePlayerVehicle(position, direction);
    world.DeactivatePlayerVehicle();
    mWarpInProgress = 1;
    mWarpTarget = markerKey;
    mPursueAfterWarp = pursueAfter ? 1 : 0;
    return true;
}

void GManager::UpdateWarp()
{
    GManagerWorld& world = World();
    // The members encode the stage: a set mWarpTarget means the car still has to be released, and
    // a zero target with mPursueAfterWarp set means only the pursuit is awaited.
    if (!mWarpInProgress || world.StreamerStillLoading())
        return;
    if (mWarpTarget != 0) {
        GRuntimeInstance* target = FindInstance(mWarpTarget);
        // Cleared before use, so later updates skip the placing and go straight to polling the
        // pursuit.
        mWarpTarget = 0;
        if (target == nullptr) {
            // The target went away after the request: the car goes on from where it stands and
            // the warp ends there, without the pursuit it may have asked for.
            world.ActivatePlayerVehicle();
            mPursueAfterWarp = 0;
            mWarpInProgress = 0;
            return;
        }
        bVector3 position{0.0f, 0.0f, 0.0f};
        bVector3 direction{0.0f, 0.0f, 0.0f};
        target->QueryPosition(&position);
        target->QueryDirection(&direction);
        // Placed again from a fresh query, so the car is released where the target is now, not
        // where it was at the request.
        world.PlacePlayerVehicle(position, direction);
        world.ActivatePlayerVehicle();
        if (!mPursueAfterWarp) {
            mWarpInProgress = 0;
            return;
        }
        // World, GPS and vehicles are cleared ahead of the pursuit start; the check below then
        // runs in the same update.
        world.ResetWorldState();
        world.DisengageGps();
        world.FlushVehicles();
        world.ForcePursuitStart();
    }
    if (mPursueAfterWarp) {
        // The start is requested again on each update until the pursuit is reported as running.
        // mWarpInProgress stays set meanwhile, so RequestWarp keeps refusing.
        if (!world.PursuitStarted()) {
            world.ForcePursuitStart();
            return;
        }
        mPursueAfterWarp = 0;
    }
    mWarpInProgress = 0;
}
