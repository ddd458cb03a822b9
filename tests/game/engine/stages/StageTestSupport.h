/*
 * Stage code under test calls the engine and its subsystems through hooks, and the objects here
 * answer those hooks while writing text entries to one shared log. Answers that a real subsystem
 * would give over several frames are played by counters, which say "busy" a set number of times
 * and then "done". The fixture owns one recorder per subsystem, installs their addresses before a
 * test and takes them out afterwards. A test queues stages, drives them with RunFrames, and then
 * checks order and arguments through Only, CountOf and IndexOf. The log, the stage-begin list and
 * two poll counters are static, so they outlive a single test and have to be cleared in SetUp.
 */
#pragma once
// Recording stand-ins for every subsystem the stage lists call, and a fixture that installs them,
// starts the event system, and puts the sequencer, schedule and game-flow record back afterwards.
// Every call is written to one log as "<area>.<call>" (with its arguments), so a test can read
// the order in which the lists did their work.
#include "game/audio/public/IAudio.h"
#include "game/camera/public/ICameras.h"
#include "game/core/string/bStringHash.h"
#include "game/data/public/IData.h"
#include "game/engine/events/EventTestSupport.h"
#include "game/engine/events/MainEventSchedule.h"
#include "game/engine/flow/Stage.h"
#include "game/engine/flow/StageServices.h"
#include "game/engine/services/OnlineClock.h"
#include "game/engine/stages/EngineHooks.h"
#include "game/engine/stages/GameFlowState.h"
#include "game/engine/stages/StageTrace.h"
#include "game/frontend/public/IFrontEnd.h"
#include "game/frontend/public/IGarage.h"
#include "game/frontend/public/IHud.h"
#include "game/frontend/public/IHudSystem.h"
#include "game/gameplay/public/IGameplay.h"
#include "game/input/public/IInput.h"
#include "game/online/public/IOnline.h"
#include "game/physics/public/IPhysics.h"
#include "game/render/public/ICarRender.h"
#include "game/render/public/IRenderer.h"
#include "game/render/public/IRenderWorld.h"
#include "game/shell/public/IShell.h"
#include "game/world/public/IWorld.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <string>
#include <vector>

namespace stagetest {

// The static lives inside an inline function, so each source file that includes this header
// appends to the same vector, and it is built on first use. Entries stay until they are cleared,
// which the fixture does at the start of a test.
inline std::vector<std::string>& Log()
{
    static std::vector<std::string> log;
    return log;
}
inline void Rec(const std::string& call)
{
    Log().push_back(call);
}
// Building a std::string from a null pointer is undefined, so null is turned into a word first. A
// null argument and the literal text "null" therefore look the same in the log.
inline std::string Arg(const char* text)
{
    return text != nullptr ? text : "null";
}

// Polls still to answer "busy" for the generic stages' queries of the file loader and the streamer.
inline int& PendingPolls()
{
    // Counted down by the queuedFilesIdle answer in BaseServices. It outlives a test, so the
    // fixture sets it back to 0.
    static int polls = 0;
    return polls;
}
inline int& StreamerPolls()
{
    static int polls = 0;
    return polls;
}
// The two queries have opposite senses: the first reports "idle" and so answers false while polls
// remain, the second reports "loading" and answers true. With PendingPolls() at 2, queuedFilesIdle
// gives false, false, then true. The lambdas capture nothing and read the counters at each call,
// so a test can set a counter after the services are installed.
inline GameFlow::StageServices BaseServices()
{
    GameFlow::StageServices services;
    services.queuedFilesIdle = [] { return PendingPolls() > 0 ? (--PendingPolls(), false) : true; };
    services.trackStreamerLoading = [] { return StreamerPolls() > 0 ? (--StreamerPolls(), true) : false; };
    return services;
}

// Stage begins reported by the lists, in order.
inline std::vector<std::string>& Begun()
{
    // Filled by the observer that the fixture's SetUp registers. The names are copied into
    // strings, so they stay valid after the stage that reported them is gone.
    static std::vector<std::string> begun;
    return begun;
}

// The log entries that start with one of the prefixes, in order.
inline std::vector<std::string> Only(std::initializer_list<const char*> prefixes)
{
    std::vector<std::string> out;
    // The log is the outer loop, so the result keeps call order whatever the order of the
    // prefixes. rfind with position 0 can match only at the start of an entry, which makes it a
    // prefix test.
    for (const std::string& call : Log())
        for (const char* prefix : prefixes)
            if (call.rfind(prefix, 0) == 0) {
                out.push_back(call);
                // Without this an entry that matches two prefixes, such as "fe." and "fe.Push",
                // would be returned twice.
                break;
            }
    return out;
}

// Compares whole entries, so the arguments belong to the text: "fe.PopScreen(1)" can be counted,
// while "fe.PopScreen" alone matches nothing.
inline int CountOf(const std::string& call)
{
    return int(std::count(Log().begin(), Log().end(), call));
}

// Index of the first log entry equal to `call` at or after `from`; -1 when absent.
inline int IndexOf(const std::string& call, int from = 0)
{
    // To find the next occurrence, pass the previous index plus 1. `from` must not be negative,
    // because it is used directly as an index; a -1 from an earlier search has to be checked or
    // incremented first.
    for (int i = from; i < int(Log().size()); ++i)
        if (Log()[i] == call)
            return i;
    return -1;
}

// Queued files the stand-in hands out; each reports loaded once `loaded` is set by the test.
struct FakeFile {
    // Callers receive the address of this member as their file handle, and RecEngine::Find maps it
    // back by comparing addresses. The FakeFile must therefore stay at one place in memory, which
    // is why each is allocated separately instead of being stored by value in a vector.
    QueuedFile record;
    std::string name;
    bool loaded = false;
    // Set to null once it has run, so that a file reports its completion a single time.
    void (*callback)(QueuedFile*, void*) = nullptr;
    void* argument = nullptr;
};

// Plays the file loader, the simulation state and the engine's bookkeeping. Its files are owned
// here from Make until the destructor, so a handle held by a stage stays valid even after the file
// has been waited for. Pure queries such as FileExists, IsResourceFileLoaded and SimulationState
// leave no log entry, which keeps repeated polling out of the recorded order.
class RecEngine : public FlowHooks::IEngineCore {
public:
    ~RecEngine() override
    {
        for (FakeFile* f : files)
            delete f;
    }
    // A callback shows only as a trailing ",cb": AddQueuedFile("A", 1, 0, nullptr, nullptr,
    // nullptr) is logged as "engine.AddQueuedFile(A,1,0,null)". The entry is written before Make
    // runs, because Make may call the callback at once and whatever that logs has to follow the
    // request.
    QueuedFile* AddQueuedFile(const char* name, int32_t kind, uint32_t flags, const char* category,
                              ResourceFileCallback callback, void* argument) override
    {
        Rec("engine.AddQueuedFile(" + Arg(name) + "," + std::to_string(kind) + "," + std::to_string(flags) + "," +
            Arg(category) + (callback ? ",cb)" : ")"));
        return Make(name, callback, argument);
    }
    // The same as AddQueuedFile, with the priority logged between the flags and the category.
    QueuedFile* StartResourceFile(const char* name, int32_t kind, uint32_t flags, int32_t priority,
                                  const char* category, ResourceFileCallback callback, void* argument) override
    {
        Rec("engine.StartResourceFile(" + Arg(name) + "," + std::to_string(kind) + "," + std::to_string(flags) + "," +
            std::to_string(priority) + "," + Arg(category) + (callback ? ",cb)" : ")"));
        return Make(name, callback, argument);
    }
    // A handle that was not made here, null included, counts as loaded, so a stage that waits on
    // it moves on instead of polling until the frame limit.
    bool IsResourceFileLoaded(QueuedFile* file) override
    {
        FakeFile* f = Find(file);
        return f == nullptr || f->loaded;
    }
    // The new name is what FindResourceFile compares from now on; the handle, the loaded state and
    // the callback are unchanged. An unknown handle is logged and otherwise ignored.
    void SetResourceFileName(QueuedFile* file, const char* name) override
    {
        Rec("engine.SetResourceFileName(" + Arg(name) + ")");
        if (FakeFile* f = Find(file))
            f->name = name;
    }
    QueuedFile* FindResourceFile(const char* name) override
    {
        // Files are searched in the order they were started, so of two with the same name the
        // earlier one is returned.
        for (FakeFile* f : files)
            if (f->name == name)
                return &f->record;
        return nullptr;
    }
    // Returns at once and neither sets `loaded` nor runs the callback; a test that delays loading
    // still has to complete the file itself.
    void WaitForQueuedFile(QueuedFile* file) override
    {
        FakeFile* f = Find(file);
        Rec("engine.WaitForQueuedFile(" + (f ? f->name : std::string("?")) + ")");
        // The rename hides the file from FindResourceFile while the record stays allocated. It
        // comes after the log entry, which needs the old name.
        if (f != nullptr)
            f->name = "(freed)";
    }
    void ServiceQueuedFiles() override { Rec("engine.ServiceQueuedFiles"); }
    void ServiceFileSystemFrame() override { Rec("engine.ServiceFileSystemFrame"); }
    bool FileExists(const char* name) override { return existing.count(name) != 0; }
    // An absent file has size 0, the same answer as a file registered with size 0; FileExists
    // tells the two apart.
    int32_t FileSize(const char* name) override
    {
        auto it = existing.find(name);
        return it == existing.end() ? 0 : it->second;
    }
    // Succeeds for any name without looking at `existing`. The result is the address of an int
    // member, so it serves as a non-null handle and not as file contents.
    void* LoadMemoryFile(const char* name, uint32_t flags) override
    {
        Rec("engine.LoadMemoryFile(" + Arg(name) + "," + std::to_string(flags) + ")");
        return &memoryFile;
    }
    // Logs only whether a pointer was given, since an address would differ from run to run.
    void FreeMemoryFile(void* file) override { Rec(std::string("engine.FreeMemoryFile(") + (file ? "file" : "null") + ")"); }
    void FreeGlobalMemoryFile() override { Rec("engine.FreeGlobalMemoryFile"); }
    void Sleep(uint32_t ms) override { Rec("engine.Sleep(" + std::to_string(ms) + ")"); }
    void LogLabel(const char* label) override { Rec("engine.LogLabel(" + Arg(label) + ")"); }
    void RecordMemoryState() override { Rec("engine.RecordMemoryState"); }
    // The flag selects one of two entry names, so a test looks for "engine.ClearRaceMemory" when
    // memory is cleared, not for an argument.
    void RecordRaceMemory(bool clear) override { Rec(clear ? "engine.ClearRaceMemory" : "engine.RecordRaceMemory"); }
    void FreeEmptySlotPoolExpansions() override { Rec("engine.FreeEmptySlotPoolExpansions"); }
    void WaitForReads() override { Rec("engine.WaitForReads"); }
    void CloseIdleFileHandles() override { Rec("engine.CloseIdleFileHandles"); }
    // Changes what SimulationState reports from this call on. A stage that polls for state 3 gets
    // it at the next query; a test that needs another state has to set simState after this call.
    void StartSimulation(uint32_t key) override
    {
        Rec("engine.StartSimulation(" + std::to_string(key) + ")");
        simState = 3;
    }
    int32_t SimulationState() override { return simState; }
    void EndGameState() override { Rec("engine.EndGameState"); }
    int32_t CountPlayersOfKind() override { return playersOfKind; }
    void BindSurfaceData() override { Rec("engine.BindSurfaceData"); }
    // With hasPlayer false the array is left as the caller had it, so callers have to look at the
    // result before using the position.
    bool FirstPlayerCarPosition(float p[3]) override
    {
        if (!hasPlayer)
            return false;
        p[0] = 1, p[1] = 2, p[2] = 3;
        return true;
    }
    // Passes the value straight through, as its callers use the result. The value is left out of
    // the log entry, which holds only the bit count and the channel.
    uint32_t LogChannel(uint32_t value, int32_t bits, int32_t channel) override
    {
        Rec("engine.LogChannel(" + std::to_string(bits) + "," + std::to_string(channel) + ")");
        return value;
    }
    void ResetMainLoopTicker() override { Rec("engine.ResetMainLoopTicker"); }
    void AdvanceFrameCounters() override { Rec("engine.AdvanceFrameCounters"); }
    void LoadCarsVault() override { Rec("engine.LoadCarsVault"); }
    void StampWorldTimer() override { Rec("engine.StampWorldTimer"); }

    // Finishes every file started so far, for tests that set completeAtOnce to false. Callbacks
    // run in the order the files were started. A second call marks the files again but repeats no
    // callback, because the first call cleared them.
    void CompleteAll()
    {
        for (FakeFile* f : files) {
            f->loaded = true;
            if (f->callback)
                f->callback(&f->record, f->argument);
            f->callback = nullptr;
        }
    }

    // In order of starting. Entries are not removed while the object lives, so a test can also
    // inspect files that were renamed or waited for.
    std::vector<FakeFile*> files;
    std::map<std::string, int32_t> existing; // files that exist, with their sizes
    int memoryFile = 0;
    int32_t simState = 0;
    int32_t playersOfKind = 0;
    bool hasPlayer = true;
    bool completeAtOnce = true; // loads finish as soon as they are started

private:
    // The name must not be null here, since it is assigned to a std::string.
    QueuedFile* Make(const char* name, ResourceFileCallback callback, void* argument)
    {
        auto* f = new FakeFile;
        f->name = name;
        f->callback = callback;
        f->argument = argument;
        // Comes before the callback, so that code run by the callback can already find this file
        // by handle or name.
        files.push_back(f);
        // The callback then runs inside the call that started the file, before the caller has
        // received the returned handle. Stage code that stores the handle first and expects the
        // callback later needs completeAtOnce set to false.
        if (completeAtOnce) {
            f->loaded = true;
            if (callback)
                callback(&f->record, argument);
            f->callback = nullptr;
        }
        return &f->record;
    }
    // Compares addresses only and does not read through `file`, so null or a foreign handle gives
    // null.
    FakeFile* Find(QueuedFile* file)
    {
        for (FakeFile* f : files)
            if (&f->record == file)
                return f;
        return nullptr;
    }
};

class RecRenderer : public IRenderer {
public:
    // The argument is not recorded, so a test sees that the wait took place but not which mode was
    // asked for.
    void WaitForRenderThread(int32_t) override { Rec("render.WaitForRenderThread"); }
    void PostGlobalChunkInit() override { Rec("render.PostGlobalChunkInit"); }
    void StoreLetterBoxPass(const char* s, const char* p) override { Rec("render.StoreLetterBoxPass(" + Arg(s) + "," + Arg(p) + ")"); }
    void ResetVisualTreatment(int32_t mode) override { Rec("render.ResetVisualTreatment(" + std::to_string(mode) + ")"); }
    void GameplayLoaded() override { Rec("render.GameplayLoaded"); }
    void EnterRace() override { Rec("render.EnterRace"); }
    void RaceEnded() override { Rec("render.RaceEnded"); }
    void ReleaseRaceRenderObjects() override { Rec("render.ReleaseRaceRenderObjects"); }
    void ReleaseRegionData() override { Rec("render.ReleaseRegionData"); }
    void FreeRenderStore() override { Rec("render.FreeRenderStore"); }
    void ClearRenderFlag() override { Rec("render.ClearRenderFlag"); }
    // Answers a query without logging it; a test picks the detail level by setting the field.
    int32_t PropDetailOption() override { return propDetail; }
    int32_t propDetail = 2;
};

// Logs under the prefix "world.", while the IWorld recorder uses "wsim.".
class RecRenderWorld : public IRenderWorld {
public:
    // Follows the two calls below: after SetupFrameBuffers(4096, 0) it answers 4096, and after
    // ReleaseFrameBuffers it answers 0 again. A stage that sets up buffers only when none exist
    // can thus be tested in both states.
    uint32_t FrameBufferSize() override { return frameBuffers; }
    void SetupFrameBuffers(uint32_t bytes, uint32_t flags) override
    {
        Rec("world.SetupFrameBuffers(" + std::to_string(bytes) + "," + std::to_string(flags) + ")");
        frameBuffers = bytes;
    }
    void ReleaseFrameBuffers() override
    {
        Rec("world.ReleaseFrameBuffers");
        frameBuffers = 0;
    }
    void SetTrackStreamerMemory(uint32_t bytes) override { Rec("world.SetTrackStreamerMemory(" + std::to_string(bytes) + ")"); }
    void LoadStreamingPack(const char* n, const char* c) override { Rec("world.LoadStreamingPack(" + Arg(n) + "," + Arg(c) + ")"); }
    void WaitUntilPackLoaded(const char* n) override { Rec("world.WaitUntilPackLoaded(" + Arg(n) + ")"); }
    void SetStreamingTexturePool(int32_t pool) override { Rec("world.SetStreamingTexturePool(" + std::to_string(pool) + ")"); }
    // True while polls remain, each call using one up: with solidPolls at 2 the answers are true,
    // true, false. Textures have their own counter, so either pack can finish first.
    bool SolidPackLoading() override { return solidPolls > 0 ? (--solidPolls, true) : false; }
    bool TexturePackLoading() override { return texturePolls > 0 ? (--texturePolls, true) : false; }
    void UnloadSolidPack(const char* n) override { Rec("world.UnloadSolidPack(" + Arg(n) + ")"); }
    // Returns the field as it is; a test may point it at another name or at null to play a
    // different region.
    const char* FindRaceRegion() override
    {
        Rec("world.FindRaceRegion");
        return region;
    }
    void FinishRegionBundle() override { Rec("world.FinishRegionBundle"); }
    void InitTrackStreamer(const char* f, bool flag) override { Rec("world.InitTrackStreamer(" + Arg(f) + "," + std::to_string(flag) + ")"); }
    void PostLoadFixup() override { Rec("world.PostLoadFixup"); }
    // Only the door group can exist, and only when the test sets hasDoor; any other hash gives
    // false.
    bool HasSceneryGroup(uint32_t hash) override { return hasDoor && hash == bStringHashConst("SCENERY_GROUP_DOOR"); }
    void EnableSceneryGroup(uint32_t hash, int flag) override
    {
        // The call passes a hash, which cannot be turned back into a name, so the one expected
        // group is recognised by comparison and anything else is logged as "?".
        const char* name = hash == bStringHashConst("SCENERY_GROUP_DOOR") ? "SCENERY_GROUP_DOOR" : "?";
        Rec("world.EnableSceneryGroup(" + std::string(name) + "," + std::to_string(flag) + ")");
    }
    int32_t TimeOfDay() override { return timeOfDay; }
    void SelectLighting(const char* n) override { Rec("world.SelectLighting(" + Arg(n) + ")"); }
    void StopTrackStreamer() override { Rec("world.StopTrackStreamer"); }
    void ReleaseRaceResources() override { Rec("world.ReleaseRaceResources"); }
    void FreeStreamerSections() override { Rec("world.FreeStreamerSections"); }
    void MakeStreamerSpace(uint32_t bytes) override { Rec("world.MakeStreamerSpace(" + std::to_string(bytes) + ")"); }
    // The lookup is logged whether or not it succeeds. On failure the array is left untouched.
    bool FindTrackMarker(const char* n, float p[3]) override
    {
        Rec("world.FindTrackMarker(" + Arg(n) + ")");
        if (!hasMarker)
            return false;
        p[0] = 10, p[1] = 20, p[2] = 30;
        return true;
    }
    void RestartStreamingAt(float x, float y) override
    {
        Rec("world.RestartStreamingAt(" + std::to_string(int(x)) + "," + std::to_string(int(y)) + ")");
    }

    uint32_t frameBuffers = 0;
    const char* region = "L4RA";
    bool hasDoor = false;
    bool hasMarker = true;
    int32_t timeOfDay = 0;
    int solidPolls = 0, texturePolls = 0;
};

class RecCarRender : public ICarRender {
public:
    void SetCarLoaderMemory(uint32_t b) override { Rec("cars.SetCarLoaderMemory(" + std::to_string(b) + ")"); }
    // std::to_string turns the bool into 1 or 0, so mode 2 with the flag set reads
    // "cars.SetCarLoaderMode(2,1)".
    void SetCarLoaderMode(int32_t m, bool f) override { Rec("cars.SetCarLoaderMode(" + std::to_string(m) + "," + std::to_string(f) + ")"); }
    // Busy for the next busyPolls calls, then free; at the default of 0 it is free at once.
    bool CarLoaderBusy() override { return busyPolls > 0 ? (--busyPolls, true) : false; }
    void ReleaseCars() override { Rec("cars.ReleaseCars"); }
    void InitCarSlotNames() override { Rec("cars.InitCarSlotNames"); }
    void CreateSlotPools() override { Rec("cars.CreateSlotPools"); }
    void CreateSpaceNodePool() override { Rec("cars.CreateSpaceNodePool"); }
    void ClearCarRenderTable() override { Rec("cars.ClearCarRenderTable"); }
    void CreateWorldObject() override { Rec("cars.CreateWorldObject"); }
    void DeleteWorldObject() override { Rec("cars.DeleteWorldObject"); }
    void ReleaseCarRenderData() override { Rec("cars.ReleaseCarRenderData"); }
    void ReleaseWorldResources() override { Rec("cars.ReleaseWorldResources"); }
    void SunEnterRace() override { Rec("cars.SunEnterRace"); }
    void LoadStreamingHeaders() override { Rec("cars.LoadStreamingHeaders"); }
    // The headers count as finished and installed from the start, so stages that wait for them
    // pass on their first query.
    bool FinishStreamingHeaders() override { return true; }
    bool StreamingHeadersInstalled() override { return true; }
    int busyPolls = 0;
};

class RecFrontEnd : public IFrontEnd {
public:
    void CreateUIRuntime() override { Rec("fe.CreateUIRuntime"); }
    bool UIRuntimeReady() override { return true; }
    void InitFrontEnd() override { Rec("fe.InitFrontEnd"); }
    void PushScreen(const char* n, int32_t l) override { Rec("fe.PushScreen(" + Arg(n) + "," + std::to_string(l) + ")"); }
    bool PushedScreenShown() override { return true; }
    // When reportPopAt is 0 or more, the listeners are told inside this call, so anything they log
    // directly follows the pop. With a negative value nobody is told, and the test has to call
    // OnScreenPopped on the listeners itself.
    void PopScreen(int32_t l) override
    {
        Rec("fe.PopScreen(" + std::to_string(l) + ")");
        if (reportPopAt >= 0)
            for (IScreenListener* listener : listeners)
                listener->OnScreenPopped(l);
    }
    bool HasScreenManagement() override { return screenManagement; }
    void AddScreenListener(IScreenListener* l) override
    {
        Rec("fe.AddScreenListener");
        listeners.push_back(l);
    }
    void RemoveScreenListener(IScreenListener* l) override
    {
        Rec("fe.RemoveScreenListener");
        // Removes each occurrence of the pointer; one that was not added is ignored.
        std::erase(listeners, l);
    }
    // Counts the other way round from the "busy" queries: false while screenPolls lasts, then
    // true.
    bool LoadingScreenUp() override { return screenPolls > 0 ? (--screenPolls, false) : true; }
    void ClearHandOverFlag() override { Rec("fe.ClearHandOverFlag"); }
    // The movie counts as preloaded at once: the callback runs before this call returns, and it
    // must not be null. The order in the log is the preload entry first, then whatever the
    // callback logs.
    void PreloadMovie(const char* n, PreloadDoneCallback cb, void* ctx) override
    {
        Rec("fe.PreloadMovie(" + Arg(n) + ")");
        cb(ctx);
    }
    void StartLanguages() override { Rec("fe.StartLanguages"); }
    bool LanguagesBusy() override { return false; }
    bool HasLanguageManager() override { return languageManager; }
    void LoadLanguageTexts(bool inGame) override { Rec("fe.LoadLanguageTexts(" + std::to_string(inGame) + ")"); }
    void ResetInGameScreens() override { Rec("fe.ResetInGameScreens"); }
    void StartFrontEnd() override { Rec("fe.StartFrontEnd"); }
    void SetStateFlag(int32_t f, int32_t v) override { Rec("fe.SetStateFlag(" + std::to_string(f) + "," + std::to_string(v) + ")"); }
    // Gives the same answer for any message and leaves no entry.
    bool DeclinesMessage(int32_t) override { return declines; }
    void CreateControllerInput() override { Rec("fe.CreateControllerInput"); }
    void CreateAttributeTable() override { Rec("fe.CreateAttributeTable"); }

    std::vector<IScreenListener*> listeners;
    bool screenManagement = true;
    int reportPopAt = 0; // >= 0: the pop is reported to the listeners at once
    int screenPolls = 0;
    bool languageManager = true;
    bool declines = false;
};

class RecHud : public IHudSystem {
public:
    void CreateHudManager() override { Rec("hud.CreateHudManager"); }
};
// The UCOM object a HUD element is an interface of, made before the interface.
struct HudObject {
    UCOM::Object hudObject;
};
// Bases are constructed in the order they are listed, so HudObject has to stay ahead of IHud: the
// IHud constructor is given the address of hudObject, which must already exist by then. The index
// appears in the log to tell several elements apart.
class RecHudElement : private HudObject, public IHud {
public:
    explicit RecHudElement(int index) : IHud(&hudObject), mIndex(index) {}
    void EnableInputQueue() override { Rec("hud.EnableInputQueue(" + std::to_string(mIndex) + ")"); }
    void Update(float) override {}
    void Show(bool) override {}
    bool IsShowing() const override { return true; }
    void SetSpeedBreakerDisplay(bool) override {}
    void Refresh(IPlayer*) override {}
    void FadeOff() override {}

private:
    int mIndex;
};

// Plays the showroom and the front-end vault. `exists` follows the create and destroy calls, so a
// stage that asks before creating sees a consistent answer.
class RecGarage : public IGarage {
public:
    void CreateShowroom() override
    {
        Rec("garage.CreateShowroom");
        exists = true;
    }
    bool ShowroomExists() override { return exists; }
    // False for the next readyPolls calls, then true. It does not look at `exists`, so it can
    // report ready without a showroom.
    bool ShowroomReady() override { return readyPolls > 0 ? (--readyPolls, false) : true; }
    bool ShowroomCarReady() override { return true; }
    void DestroyShowroom() override
    {
        Rec("garage.DestroyShowroom");
        exists = false;
    }
    // Only the first two coordinates are logged, cut to whole numbers; the third is dropped.
    void SetShowroomCarPosition(const float p[3]) override
    {
        Rec("garage.SetShowroomCarPosition(" + std::to_string(int(p[0])) + "," + std::to_string(int(p[1])) + ")");
    }
    void GetShowroomPosition(float* x, float* y) override
    {
        Rec("garage.GetShowroomPosition");
        *x = 7, *y = 9;
    }
    void LoadShowroomCar(int32_t id) override { Rec("garage.LoadShowroomCar(" + std::to_string(id) + ")"); }
    void ClearCarLoaderPending() override { Rec("garage.ClearCarLoaderPending"); }
    void LoadFrontEndVault(VaultLoadedCallback cb, void* ctx) override
    {
        Rec("garage.LoadFrontEndVault");
        cb(nullptr, ctx);
    }
    void UnloadFrontEndVault() override { Rec("garage.UnloadFrontEndVault"); }
    bool exists = false;
    int readyPolls = 0;
};

class RecPhysics : public IPhysics {
public:
    void InitPhysics() override { Rec("physics.InitPhysics"); }
    void ResetFirstPlayerVehicleMode() override { Rec("physics.ResetFirstPlayerVehicleMode"); }
};

// Logs under "wsim." because "world." belongs to the IRenderWorld recorder; Only({"world."})
// therefore picks up none of these entries.
class RecWorld : public IWorld {
public:
    void CreateWorldAttributes() override { Rec("wsim.CreateWorldAttributes"); }
    void BindWorldAttributeClass() override { Rec("wsim.BindWorldAttributeClass"); }
    void StartConnectionServer() override { Rec("wsim.StartConnectionServer"); }
    void EnablePropGroups(uint32_t m) override { Rec("wsim.EnablePropGroups(" + std::to_string(m) + ")"); }
    void DisablePropGroup(uint32_t g) override { Rec("wsim.DisablePropGroup(" + std::to_string(g) + ")"); }
    void FreeWorldStore() override { Rec("wsim.FreeWorldStore"); }
};

class RecGameplay : public IGameplay {
public:
    void InitGameplay(const char* f) override { Rec("gameplay.InitGameplay(" + Arg(f) + ")"); }
    void CreateRaceDatabase() override { Rec("gameplay.CreateRaceDatabase"); }
    void LoadStreamingVaults() override { Rec("gameplay.LoadStreamingVaults"); }
    void CreateGameplaySingletons() override { Rec("gameplay.CreateGameplaySingletons"); }
    // Stays true until ClearNewGameRequest is called, however often it is asked.
    bool NewGameRequested() override { return newGame; }
    void ClearNewGameRequest() override
    {
        Rec("gameplay.ClearNewGameRequest");
        newGame = false;
    }
    void EnterCareerFromFrontEnd() override { Rec("gameplay.EnterCareerFromFrontEnd"); }
    void SetUpSkipFERace() override { Rec("gameplay.SetUpSkipFERace"); }
    // Both logged and kept: the log shows each switch in order, the field shows the state the
    // stages ended in.
    void SetCameraStreaming(bool on) override
    {
        Rec(std::string("gameplay.SetCameraStreaming(") + (on ? "1" : "0") + ")");
        cameraStreaming = on;
    }
    bool newGame = false;
    bool cameraStreaming = false;
};

// A small value store: what a stage writes through SetInt can be read back by a later stage, and a
// test can fill `values` beforehand.
class RecData : public IData {
public:
    bool GetInt(int32_t id, int32_t* value) override
    {
        auto it = values.find(id);
        // A missing id leaves *value alone and is reported by the return value, which keeps it
        // distinct from a stored 0.
        if (it == values.end())
            return false;
        *value = it->second;
        return true;
    }
    void SetInt(int32_t id, int32_t v) override
    {
        // The entry reads "data.SetValue", not "data.SetInt", and a test has to search for that
        // text.
        Rec("data.SetValue(" + std::to_string(id) + "," + std::to_string(v) + ")");
        values[id] = v;
    }
    void CreateUserProfile() override { Rec("data.CreateUserProfile"); }
    void ResetProfileTables() override { Rec("data.ResetProfileTables"); }
    void CreateGameDatabase() override { Rec("data.CreateGameDatabase"); }
    std::map<int32_t, int32_t> values;
};

class RecAudio : public IAudio {
public:
    void InitializeSoundLoadStage() override { Rec("audio.InitializeSoundLoadStage"); }
    // One method gives two entry names, depending on whether the flag is raised or cleared. The
    // text passed as the third argument is not logged.
    void SetGameStateFlag(int32_t f, bool raised, const char*) override
    {
        Rec(std::string(raised ? "audio.SetGameStateFlag(" : "audio.ClearGameStateFlag(") + std::to_string(f) + ")");
    }
    void UnloadTrackAudio() override { Rec("audio.UnloadTrackAudio"); }
    bool SoundQueueBusy() override { return busyPolls > 0 ? (--busyPolls, true) : false; }
    // Logged in rounded tenths, so the text does not depend on how a float prints: 0.1 gives 1.5
    // before the cast and is written as "audio.UpdateSound(1/10)".
    void UpdateSound(float s) override { Rec("audio.UpdateSound(" + std::to_string(int(s * 10 + 0.5f)) + "/10)"); }
    void UnloadFrontEndAndRegionAudio() override { Rec("audio.UnloadFrontEndAndRegionAudio"); }
    int busyPolls = 0;
};

class RecCameras : public ICameras {
public:
    void StopAnimationScene() override { Rec("cam.StopAnimationScene"); }
    void StartAnimation() override { Rec("cam.StartAnimation"); }
    void ResetCinematic() override { Rec("cam.ResetCinematic"); }
    void ResetAnimation() override { Rec("cam.ResetAnimation"); }
    void CreateWorldAnimationPools() override { Rec("cam.CreateWorldAnimationPools"); }
    void CreateCinematicManagers() override { Rec("cam.CreateCinematicManagers"); }
    void CreateAnimationSingletons() override { Rec("cam.CreateAnimationSingletons"); }
};

class RecOnline : public IOnline {
public:
    void InitOnline() override { Rec("online.InitOnline"); }
    bool IsGameActive() override { return active; }
    void ResetRaceState() override { Rec("online.ResetRaceState"); }
    // False for the next carPolls calls, then true.
    bool OnlineCarReady() override { return carPolls > 0 ? (--carPolls, false) : true; }
    void ClearGameRoomFlag() override { Rec("online.ClearGameRoomFlag"); }
    bool active = false;
    int carPolls = 0;
};

class RecShell : public IShell {
public:
    bool BenchmarkRun() override { return benchmark; }
    bool BenchmarkLooping() override { return looping; }
    // Clears only the run itself; `looping` keeps its value, as the two are separate answers.
    void ClearBenchmarkRun() override
    {
        Rec("shell.ClearBenchmarkRun");
        benchmark = false;
    }
    bool benchmark = false;
    bool looping = false;
};

class RecInput : public IInput {
public:
    void SelectInputDevices() override { Rec("input.SelectInputDevices"); }
    void EnableInputPorts() override { Rec("input.EnableInputPorts"); }
};

// Installs the stand-ins, starts the event system (queue 0 large enough for the posted events),
// and restores everything at the end.
// Every hook the stages call goes back to its do-nothing default.
inline void UninstallStageHooks()
{
    // The installed pointers refer to members of the fixture, so they have to be withdrawn before
    // the fixture object is destroyed.
    FlowHooks::EngineCore::Install(nullptr);
    Seam<IRenderer>::Install(nullptr);
    Seam<IRenderWorld>::Install(nullptr);
    Seam<ICarRender>::Install(nullptr);
    Seam<IFrontEnd>::Install(nullptr);
    Seam<IHudSystem>::Install(nullptr);
    Seam<IGarage>::Install(nullptr);
    Seam<IPhysics>::Install(nullptr);
    Seam<IWorld>::Install(nullptr);
    Seam<IGameplay>::Install(nullptr);
    Seam<IData>::Install(nullptr);
    Seam<IAudio>::Install(nullptr);
    Seam<ICameras>::Install(nullptr);
    Seam<IOnline>::Install(nullptr);
    Seam<IShell>::Install(nullptr);
    Seam<IInput>::Install(nullptr);
    // An empty set of services also drops the lambdas of BaseServices, so later code no longer
    // uses up the poll counters.
    GameFlow::SetStageServices({});
}

// googletest builds a new fixture object for each test, so the recorders below start with their
// default answers every time. What is static or global does not start afresh, and SetUp and
// TearDown have to reset it.
class StageFixture : public eventtest::EventSysFixture {
protected:
    void SetUp() override
    {
        Start(0x4000, 1024, 512, 512, true);
        Log().clear();
        Begun().clear();
        // Destroying first means that stages left behind by an earlier test, for example one that
        // stopped halfway, are not carried into this one.
        GameFlow::DestroyGlobalSequencer();
        GameFlow::CreateGlobalSequencer();
        PendingPolls() = 0;
        StreamerPolls() = 0;
        GameFlow::SetStageServices(BaseServices());
        ClearMainEventSchedule();
        GameFlowState::Reset();
        // The observer must not capture anything it would need later; it only appends to the
        // static list, which is there for as long as the program runs.
        GameFlow::SetStageBeginObserver([](const char* name) { Begun().push_back(name); });
        // From here on the hooks point at members of this object. The fixture keeps ownership, so
        // TearDown has to run UninstallStageHooks.
        FlowHooks::EngineCore::Install(&engine);
        Seam<IRenderer>::Install(&renderer);
        Seam<IRenderWorld>::Install(&world);
        Seam<ICarRender>::Install(&cars);
        Seam<IFrontEnd>::Install(&frontEnd);
        Seam<IHudSystem>::Install(&hud);
        Seam<IGarage>::Install(&garage);
        Seam<IPhysics>::Install(&physics);
        Seam<IWorld>::Install(&worldSim);
        Seam<IGameplay>::Install(&gameplay);
        Seam<IData>::Install(&data);
        Seam<IAudio>::Install(&audio);
        Seam<ICameras>::Install(&cameras);
        Seam<IOnline>::Install(&online);
        Seam<IShell>::Install(&shell);
        Seam<IInput>::Install(&input);
        // Makes the track bundle of the default region "L4RA" exist with a size of 1000. A test
        // that changes world.region has to register a matching file if the stages are to find one.
        engine.existing["TRACKS\\L4RA.BUN"] = 1000;
    }
    void TearDown() override
    {
        GameFlow::DestroyGlobalSequencer();
        // Otherwise stages run by later code outside this fixture would still be added to Begun.
        GameFlow::SetStageBeginObserver(nullptr);
        UninstallStageHooks();
        ClearMainEventSchedule();
        GameFlowState::Reset();
        EventSys::ResetQueue(-1);
        // The base fixture comes last, mirroring SetUp, which begins by starting the event system.
        eventtest::EventSysFixture::TearDown();
    }

    // Runs the global sequencer once per frame until it is empty; returns the frames it took, or
    // -1 when it was still busy after `limit` frames.
    static int RunFrames(int limit = 1000)
    {
        // Frames count from 1, so a sequencer that is empty after its first run returns 1, and 0
        // is not a possible result. The limit turns a stage that waits forever into a -1 the test
        // can check, instead of a hang.
        for (int frame = 1; frame <= limit; ++frame)
            if (GameFlow::RunStages())
                return frame;
        return -1;
    }

    // Names of the events waiting in queue 0, in order.
    static std::vector<std::string> Queue0Events()
    {
        std::vector<std::string> names;
        const EventSys::Internal::Queue* q = EventSys::Internal::GetQueue(0);
        // The walk uses its own pointer and leaves the queue's read position and count alone, so
        // the events are still waiting afterwards.
        const uint8_t* at = q->read;
        for (int32_t i = 0; i < q->count; ++i) {
            auto* event = reinterpret_cast<const EventSys::Event*>(at);
            names.push_back(event->GetName());
            // Events differ in size and lie one behind the other, so the next one starts where
            // this one's own size ends; a fixed step would land inside an event.
            at += event->GetSize();
        }
        return names;
    }

    // Public behaviour such as polls, regions and flags is set on these members inside a test,
    // after SetUp has installed them and before RunFrames.
    RecEngine engine;
    RecRenderer renderer;
    RecRenderWorld world;
    RecCarRender cars;
    RecFrontEnd frontEnd;
    RecHud hud;
    RecGarage garage;
    RecPhysics physics;
    RecWorld worldSim;
    RecGameplay gameplay;
    RecData data;
    RecAudio audio;
    RecCameras cameras;
    RecOnline online;
    RecShell shell;
    RecInput input;
};

} // namespace stagetest
