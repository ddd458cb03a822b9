// The sound system's frame update, game-state flags, master switch and lookups, against recording
// stand-ins for the neighbours and the state managers.
#include "game/audio/public/IAudio.h"
#include "game/audio/QvXSound.h"
#include "game/audio/SoundSystemNeighbours.h"
#include "game/core/UCrc32.h"
#include "game/engine/events/EventAllocator.h"
#include "game/engine/events/EventSys.h"
#include "game/engine/events/PellianHandler.h"
#include "game/engine/events/PellianMessage.h"
#include "game/engine/Seam.h"
#include "game/engine/sim/SimConnection.h"

#include "game/core/memory/bMalloc.h"
#include "packages/zt/filesys/DiskDriver.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <filesystem>

#include <string>
#include <vector>

namespace {

std::vector<std::string>* gSoundLog = nullptr;

void SoundLog(const std::string& line)
{
    // With no fixture alive the pointer is null and the line is dropped.
    if (gSoundLog != nullptr)
        gSoundLog->push_back(line);
}

// %g writes the shortest usual form, so 0.25f becomes "0.25" and 0.0f becomes "0". That lets the
// tests spell expected times by hand; they use fractions that print exactly.
std::string SoundNum(float v)
{
    char b[32];
    std::snprintf(b, sizeof(b), "%g", double(v));
    return b;
}

// Stands in for what the sound system calls outside itself. Calls whose order or arguments matter
// write a line to the log; the queries answer from the public fields below or with fixed values
// that the tests expect back.
class SoundRecordingNeighbours : public SoundSystemNeighbours {
public:
    void UpdateAssetManager() override
    {
        SoundLog("assets");
        // Calls Update again from inside a running Update. The flag stays set, so only the sound
        // system's own guard ends the recursion.
        if (reenter)
            QvXSound::Get()->Update(0.5f);
    }
    bool IsAssetQueueBusy() override { return assetsBusy; }
    void UpdateListeners() override { SoundLog("listeners"); }
    // The fixed answer behind the "camera mode 4" line of every expected frame.
    int FirstListenerCameraMode() override { return 4; }
    void InitMixer(int first, int count, bMemoryResourceAllocator*) override
    {
        SoundLog("mixer init " + std::to_string(first) + " " + std::to_string(count));
    }
    void SetMixerCameraMode(int mode) override { SoundLog("camera mode " + std::to_string(mode)); }
    void UpdateMixer(float dt) override { SoundLog("mixer " + SoundNum(dt)); }
    void FlushScheduledSpeech() override { SoundLog("flush speech"); }
    void UpdateSpeech(float dt) override { SoundLog("speech " + SoundNum(dt)); }
    bool PauseSpeechModule(int module) override
    {
        SoundLog("pause speech " + std::to_string(module));
        return true;
    }
    bool ResumeSpeechModule(int module) override
    {
        SoundLog("resume speech " + std::to_string(module));
        return true;
    }
    bool IsSpeechRunning() override { return speechRunning; }
    void StopSpeech() override { SoundLog("stop speech"); }
    void StartSpeech(int mode) override { SoundLog("start speech " + std::to_string(mode)); }
    void SetMomentsPaused(int paused) override { SoundLog("moments paused " + std::to_string(paused)); }
    void NotifyCarSoundsReady() override { SoundLog("cars ready"); }
    bool HasSceneRevData() override { return false; }
    int CurrentLanguage() override { return language; }
    // Knows two ids, one for each music volume the tests read: 5010 gives 0.25 and 5012 gives
    // 0.75. Any other id returns false and leaves *value untouched.
    bool GetDataFloat(int32_t id, float* value) override
    {
        if (id == 5010)
            *value = 0.25f;
        else if (id == 5012)
            *value = 0.75f;
        else
            return false;
        return true;
    }
    // The seed that StartStateManagers is expected to put into randomState.
    int GlobalRandom(int) override { return 1234; }
    bool HasMomentManager() override { return moments; }
    void TriggerMoment(uint32_t key, const bVector4&) override { SoundLog("trigger " + std::to_string(key)); }
    // Two separate answers: *matched says whether a moment state belongs to the key, the return
    // value whether it is loaded. IsNISAudioReady is tested on their combinations.
    bool IsMomentLoaded(uint32_t, bool* matched) override
    {
        *matched = momentMatched;
        return momentLoaded;
    }
    void ClearSpeechFlags(uint32_t bits) override { SoundLog("clear speech flags " + std::to_string(bits)); }

    // Switches a test sets before it calls the sound system. The defaults describe a quiet frame:
    // no re-entry, an idle asset queue, no speech running and a moment manager present.
    bool reenter = false;
    bool assetsBusy = false;
    bool speechRunning = false;
    int language = 0;
    bool moments = true;
    bool momentMatched = false;
    bool momentLoaded = false;
};

// A recording state manager: its slot, and the nodes its one state (key 0) holds.
struct SoundFakeManager {
    int slot = -1;
};
// Like the managers, a state is known by its address: its position in gSoundFakeStates is its
// slot.
struct SoundFakeState {
    int manager;
};
// Static storage handed out as CSTATEMGR_Base and CSTATE_Base pointers. These are handles and not
// real objects of those types, so they may be used only through the recording table, which casts
// them back.
SoundFakeManager gSoundFakeManagers[SM_NUM_SLOTS];
SoundFakeState gSoundFakeStates[SM_NUM_SLOTS];
// Node sentinels: objects and controllers by (slot, index).
char gSoundNodes[SM_NUM_SLOTS][2][128];

// A creator takes no arguments, so the slot is a template parameter and each slot gets a function
// of its own. It returns the slot's static entry: nothing is allocated, and nothing has to be
// freed.
template <int Slot>
CSTATEMGR_Base* SoundCreateFake()
{
    SoundLog("create " + std::to_string(Slot));
    return reinterpret_cast<CSTATEMGR_Base*>(&gSoundFakeManagers[Slot]);
}

// The reverse of SoundCreateFake: the distance from the start of the array is the slot, so
// &gSoundFakeManagers[3] gives 3. It works from the address alone, before init has stored a slot.
int SoundSlotOf(CSTATEMGR_Base* m) { return int(reinterpret_cast<SoundFakeManager*>(m) - gSoundFakeManagers); }

// The entries are matched to the members of StateManagerOps by position, so their order must
// follow that struct. In turn: init, start, update, process, an empty entry, find a state by key,
// find a node by index, and pass a value to a node.
const StateManagerOps kSoundRecordingOps = {
    [](CSTATEMGR_Base* m, int slot) {
        reinterpret_cast<SoundFakeManager*>(m)->slot = slot;
        SoundLog("init " + std::to_string(slot));
    },
    [](CSTATEMGR_Base* m, int mode) { SoundLog("start " + std::to_string(SoundSlotOf(m)) + " " + std::to_string(mode)); },
    [](CSTATEMGR_Base* m, float dt) { SoundLog("update " + std::to_string(SoundSlotOf(m)) + " " + SoundNum(dt)); },
    [](CSTATEMGR_Base* m) { SoundLog("process " + std::to_string(SoundSlotOf(m))); },
    [](CSTATEMGR_Base*) {},
    [](CSTATEMGR_Base* m, int key) -> CSTATE_Base* {
        // Only slot 0 and 1 hold a state, with key 0.
        const int slot = SoundSlotOf(m);
        // Slots 2 and up have a manager but no state, which gives the id lookups a case that fails
        // at the state and not at the manager.
        if (key != 0 || slot > 1)
            return nullptr;
        return reinterpret_cast<CSTATE_Base*>(&gSoundFakeStates[slot]);
    },
    [](CSTATE_Base* s, bool controller, int index) -> SndBase* {
        // The slot comes from the state's address, as SoundSlotOf does for managers.
        const int slot = int(reinterpret_cast<SoundFakeState*>(s) - gSoundFakeStates);
        // Slot 0 holds objects 0-12 and controllers 0-9.
        if (index > (controller ? 9 : 12))
            return nullptr;
        // Each node is one byte of gSoundNodes, so a test can tell which slot, kind and index was
        // found by comparing addresses.
        return reinterpret_cast<SndBase*>(&gSoundNodes[slot][controller ? 1 : 0][index]);
    },
    [](SndBase* node, int32_t value) {
        // The first number is the result of a comparison: 1 when the node is object 10 of slot 0,
        // otherwise 0. "front end 1 7" therefore means that value 7 reached exactly that object.
        SoundLog("front end " + std::to_string(reinterpret_cast<char*>(node) == &gSoundNodes[0][0][10]) + " " +
                 std::to_string(value));
    },
};

class SoundSystemTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        gSoundLog = &log;
        // Setting the neighbours returns the earlier ones. The table and the creators are read out
        // separately, and this must happen before the calls below replace them.
        previousNeighbours = SetSoundSystemNeighbours(&neighbours);
        previousOps = GetStateManagerOps();
        for (int i = 0; i < SM_NUM_SLOTS; ++i)
            previousCreate[i] = GetStateManagerCreate(i);
        SetStateManagerOps(&kSoundRecordingOps);
        RegisterStateManagerCreate(0, &SoundCreateFake<0>);
        RegisterStateManagerCreate(1, &SoundCreateFake<1>);
        RegisterStateManagerCreate(2, &SoundCreateFake<2>);
        RegisterStateManagerCreate(3, &SoundCreateFake<3>);
        RegisterStateManagerCreate(4, &SoundCreateFake<4>);
        RegisterStateManagerCreate(5, &SoundCreateFake<5>);
        RegisterStateManagerCreate(6, &SoundCreateFake<6>);
        RegisterStateManagerCreate(7, &SoundCreateFake<7>);
        RegisterStateManagerCreate(8, &SoundCreateFake<8>);
        // The sound system without the audio core: the object and the managers.
        gSoundGlobals = SoundGlobals();
        // Flags, counters and switches are globals that would carry over from an earlier test, so
        // each test begins with default values.
        gSoundSwitches = SoundSwitches();
        // Init is not called, so the tests drive the object without starting its output; the steps
        // the tests need are filled in by hand below.
        sound = new QvXSound();
        ASSERT_NE(sound, nullptr);
        gSoundGlobals.soundSystem = sound;
        for (int slot = 0; slot < SM_NUM_SLOTS; ++slot) {
            gSoundGlobals.stateManagers[slot] = GetStateManagerCreate(slot)();
            kSoundRecordingOps.init(gSoundGlobals.stateManagers[slot], slot);
        }
        // Drops the "create" and "init" lines from the loop above, so a test can compare the whole
        // log with what its own calls caused.
        log.clear();
    }
    void TearDown() override
    {
        delete sound;
        gSoundGlobals = SoundGlobals();
        gSoundSwitches = SoundSwitches();
        SetStateManagerOps(previousOps);
        for (int i = 0; i < SM_NUM_SLOTS; ++i)
            RegisterStateManagerCreate(i, previousCreate[i]);
        SetSoundSystemNeighbours(previousNeighbours);
        // The log is a member and ends with the fixture; the global must not outlive it.
        gSoundLog = nullptr;
    }
    // Gives the sound system a stream manager that is not null. It is the address of a static int,
    // good for a null check and nothing more, so a test using it must stay clear of calls that
    // would read the manager.
    void UseStreamManager()
    {
        static int streamManager;
        sound->SetStreamManager(reinterpret_cast<QvXS_StreamManager*>(&streamManager));
    }
    // Clears the log first, so the result holds the lines of this one update, and returns a copy
    // that the next frame cannot change.
    std::vector<std::string> Frame(float dt)
    {
        log.clear();
        sound->Update(dt);
        return log;
    }

    std::vector<std::string> log;
    SoundRecordingNeighbours neighbours;
    SoundSystemNeighbours* previousNeighbours = nullptr;
    const StateManagerOps* previousOps = nullptr;
    StateManagerCreate previousCreate[SM_NUM_SLOTS] = {};
    QvXSound* sound = nullptr;
};

// The log of one full update. The managers have a time of their own because a blocking flag gives
// them 0 while speech and mixer still get the real time. "cars ready" is last, so a test can
// remove it with pop_back.
std::vector<std::string> SoundExpectedFrame(const std::string& managerDt, const std::string& dt, bool flush)
{
    std::vector<std::string> e;
    if (flush)
        e.push_back("flush speech");
    e.push_back("assets");
    e.push_back("listeners");
    e.push_back("speech " + dt);
    for (int i = 0; i < SM_NUM_SLOTS; ++i)
        e.push_back("update " + std::to_string(i) + " " + managerDt);
    e.push_back("camera mode 4");
    e.push_back("mixer " + dt);
    for (int i = 0; i < SM_NUM_SLOTS; ++i)
        e.push_back("process " + std::to_string(i));
    e.push_back("cars ready");
    return e;
}

TEST_F(SoundSystemTest, FrameRunsItsStepsInOrder)
{
    sound->gameMode = 5;
    EXPECT_EQ(Frame(0.25f), SoundExpectedFrame("0.25", "0.25", false));
    EXPECT_EQ(sound->previousGameMode, 5);
    EXPECT_FLOAT_EQ(gSoundGlobals.frameTime, 0.25f);
    Frame(0.5f);
    // soundTime adds up over frames, 0.25 + 0.5, while frameTime holds the latest one.
    EXPECT_FLOAT_EQ(gSoundGlobals.soundTime, 0.75f);
    // Flag 5 flushes the scheduled speech first; it also blocks the managers.
    QvXSound::SetGameStateFlag(true, 5, "LuaCall:sms");
    EXPECT_EQ(Frame(0.5f), SoundExpectedFrame("0", "0.5", true));
    // A busy asset queue leaves the cars' ready flags alone.
    QvXSound::SetGameStateFlag(false, 5, nullptr);
    // The rest of the frame is unchanged by a busy queue; only the final line goes missing.
    neighbours.assetsBusy = true;
    std::vector<std::string> busy = SoundExpectedFrame("0.5", "0.5", false);
    busy.pop_back();
    EXPECT_EQ(Frame(0.5f), busy);
}

TEST_F(SoundSystemTest, PauseMenuFreezesManagersButMixerAndSpeechGetTheTime)
{
    QvXSound::SetGameStateFlag(true, 1, "FEManager::HandlePauseRequest::PAUSE_MENU");
    EXPECT_TRUE(QvXSound::IsBlockedByGameState());
    EXPECT_EQ(Frame(0.125f), SoundExpectedFrame("0", "0.125", false));
}

TEST_F(SoundSystemTest, BlockingFlagsAreExactlyTheListedOnes)
{
    // Sets each flag alone and clears it before the next, so a result cannot come from a flag left
    // over from an earlier round.
    for (int flag = 0; flag < 24; ++flag) {
        QvXSound::SetGameStateFlag(true, flag, nullptr);
        const bool blocks = flag == 0 || flag == 1 || flag == 3 || flag == 4 || flag == 5 || flag == 11 ||
                            flag == 14 || flag == 16 || flag == 17;
        EXPECT_EQ(QvXSound::IsBlockedByGameState(), blocks) << flag;
        QvXSound::SetGameStateFlag(false, flag, nullptr);
    }
}

TEST_F(SoundSystemTest, NegativeTimeAndReentryDoNothing)
{
    EXPECT_TRUE(Frame(-0.1f).empty());
    // Re-entry happens in the "assets" step. Had the inner call run, its lines would stand in the
    // middle of the outer frame's and the comparison would fail.
    neighbours.reenter = true;
    std::vector<std::string> frame = Frame(0.25f);
    EXPECT_EQ(frame, SoundExpectedFrame("0.25", "0.25", false)); // the inner update did nothing
    EXPECT_EQ(gSoundGlobals.updateRunning, 0);
}

TEST_F(SoundSystemTest, SkipCountersOnlyCountDown)
{
    // Each skipped update takes one off the counter and does no step: 2 gives two empty frames,
    // and the third one runs.
    gSoundGlobals.updatesToSkip = 2;
    EXPECT_TRUE(Frame(0.1f).empty());
    EXPECT_EQ(gSoundGlobals.updatesToSkip, 1);
    EXPECT_TRUE(Frame(0.1f).empty());
    EXPECT_EQ(gSoundGlobals.updatesToSkip, 0);
    EXPECT_FALSE(Frame(0.1f).empty());
    gSoundGlobals.skipNextUpdate = 1;
    EXPECT_TRUE(Frame(0.1f).empty());
    EXPECT_EQ(gSoundGlobals.skipNextUpdate, 0);
    EXPECT_FALSE(Frame(0.1f).empty());
    // A negative counter still costs one frame, and is then brought to 0 instead of counting
    // further down.
    gSoundGlobals.updatesToSkip = -3; // never below 0
    EXPECT_TRUE(Frame(0.1f).empty());
    EXPECT_EQ(gSoundGlobals.updatesToSkip, 0);
}

TEST_F(SoundSystemTest, SettingASetFlagChangesNothingNotEvenThePreviousRecord)
{
    QvXSound::SetGameStateFlag(true, 3, nullptr);
    QvXSound::SetGameStateFlag(true, 8, nullptr);
    const uint32_t previous = gSoundGlobals.previousGameStateFlags;
    const uint32_t previousMix = gSoundGlobals.previousMixBits;
    // The record holds the flags as they were before the last real change: flag 3 was set when
    // flag 8 arrived.
    EXPECT_EQ(previous, 1u << 3);
    // The return value is the flag's bit even when nothing changes, here 0x100 for flag 8 and
    // 0x1000 for flag 12. A zero means the call was refused.
    EXPECT_EQ(QvXSound::SetGameStateFlag(true, 8, "again"), int32_t(1u << 8));
    EXPECT_EQ(QvXSound::SetGameStateFlag(false, 12, "clear a clear one"), int32_t(1u << 12));
    EXPECT_EQ(gSoundGlobals.previousGameStateFlags, previous);
    EXPECT_EQ(gSoundGlobals.previousMixBits, previousMix);
    EXPECT_EQ(gSoundGlobals.gameStateFlags, (1u << 3) | (1u << 8));
    EXPECT_EQ(gSoundGlobals.mixBits, 0x1cu | 0x200u);
    // Out of range flags are refused.
    EXPECT_EQ(QvXSound::SetGameStateFlag(true, 24, nullptr), 0);
    EXPECT_EQ(QvXSound::SetGameStateFlag(true, -1, nullptr), 0);
    EXPECT_EQ(gSoundGlobals.gameStateFlags, (1u << 3) | (1u << 8));
}

// The masks overlap, so clearing a flag has to build the bits anew from the flags still set. Flags
// 6 and 9 share 0x30: removing 0x478 from the total 0x447a would leave 0x4002, while the right
// result is 0x4032.
TEST_F(SoundSystemTest, MixBitsAreTheOrOfTheSetFlagsMasks)
{
    QvXSound::SetGameStateFlag(true, 6, nullptr);
    QvXSound::SetGameStateFlag(true, 9, nullptr);
    QvXSound::SetGameStateFlag(true, 23, nullptr);
    EXPECT_EQ(gSoundGlobals.mixBits, 0x478u | 0x32u | 0x4000u);
    QvXSound::SetGameStateFlag(false, 6, nullptr);
    EXPECT_EQ(gSoundGlobals.mixBits, 0x32u | 0x4000u);
    EXPECT_EQ(gSoundGlobals.previousMixBits, 0x478u | 0x32u | 0x4000u);
}

// Flag 16 does more than set its mix bits: it switches the mixer's pause bit and passes 1 or 0 to
// the moments, once for each change.
TEST_F(SoundSystemTest, SystemPauseMirrorsIntoTheMixerBitsAndTellsTheMoments)
{
    QvXSound::SetGameStateFlag(true, 16, "PauseAllSystems");
    EXPECT_EQ(gSoundGlobals.mixerBits, QvXSound::kMixerPausedBit);
    QvXSound::SetGameStateFlag(false, 16, "PauseAllSystems");
    EXPECT_EQ(gSoundGlobals.mixerBits, 0u);
    EXPECT_EQ(log, (std::vector<std::string>{"moments paused 1", "moments paused 0"}));
}

// Speech module 1 follows the combined bit and not the single flags. Flags 1 and 11 both carry bit
// 1, so the pause comes when the first is set and the resume when the last is cleared: five calls,
// two log lines.
TEST_F(SoundSystemTest, MixBitOnePausesSpeechModuleOnce)
{
    UseStreamManager();
    QvXSound::SetGameStateFlag(true, 1, nullptr);  // bit 1 on
    QvXSound::SetGameStateFlag(true, 11, nullptr); // bit 1 stays on
    QvXSound::SetGameStateFlag(false, 1, nullptr); // still on through flag 11
    QvXSound::SetGameStateFlag(true, 3, nullptr);  // mask 0x1c: bit 1 untouched
    QvXSound::SetGameStateFlag(false, 11, nullptr); // bit 1 off
    EXPECT_EQ(log, (std::vector<std::string>{"pause speech 1", "resume speech 1"}));
    // Without a stream manager the speech is left alone.
    sound->SetStreamManager(nullptr);
    log.clear();
    QvXSound::SetGameStateFlag(true, 1, nullptr);
    EXPECT_TRUE(log.empty());
}

// Calls many entry points with the switch off and checks what each would have left behind: a zero
// result, untouched flags and an empty log.
TEST_F(SoundSystemTest, MasterSwitchOffMakesEveryOperationReturnAtOnce)
{
    gSoundSwitches.sound = false;
    EXPECT_EQ(sound->Update(0.1f), 0);
    EXPECT_EQ(QvXSound::SetGameStateFlag(true, 1, nullptr), 0);
    EXPECT_EQ(gSoundGlobals.gameStateFlags, 0u);
    sound->ForwardToController(3);
    sound->StartStateManagers();
    sound->OnLanguageChanged(14);
    sound->TriggerCountdownMoment();
    EXPECT_EQ(sound->GetMusicVolume(), 0.0f);
    EXPECT_TRUE(log.empty());
    // The other three switches are forced off with it.
    EXPECT_FALSE(gSoundSwitches.music);
    EXPECT_FALSE(gSoundSwitches.speech);
    EXPECT_FALSE(gSoundSwitches.sceneAudio);
}

// As the ids here show, the top three bits are the kind (0x40000000 is 2), bits 16 to 23 the slot,
// the state key starts at bit 11 and the index at bit 4. So 0x400100a0 is kind 2, slot 1, key 0
// and index 0xa0 >> 4 = 10.
TEST_F(SoundSystemTest, LookupsDecodeTheIdFields)
{
    // 0x400000a0: slot 0, state key 0, object index 10.
    EXPECT_EQ(reinterpret_cast<char*>(QvXSound::FindObjectById(0x400000a0)), &gSoundNodes[0][0][10]);
    // Kind 3 is a controller: no object, but the node lookup finds controller 6.
    EXPECT_EQ(QvXSound::FindObjectById(0x60000060), nullptr);
    EXPECT_EQ(reinterpret_cast<char*>(QvXSound::FindNodeById(0x60000060)), &gSoundNodes[0][1][6]);
    // Kinds 3 and 4 both name controllers and lead to the same node.
    EXPECT_EQ(reinterpret_cast<char*>(QvXSound::FindNodeById(0x80000060)), &gSoundNodes[0][1][6]); // kind 4
    EXPECT_EQ(reinterpret_cast<char*>(QvXSound::FindObjectById(0x400100a0)), &gSoundNodes[1][0][10]);
    // Each id fails at one stage: the kind, the slot's range, the state or the node's index.
    const uint32_t missing[] = {
        0x20000000, // kind 1
        0x000000a0, // kind 0
        0x40090000, // slot 9
        0x40ff0000, // slot 255
        0x400008a0, // state key 1
        0x400000d0, // object index 13
        0x40020000, // a slot without states
        0xa0000000, // kind 5
    };
    // The message prints the id in hex, so a failure names the entry that was found.
    for (uint32_t id : missing)
        EXPECT_EQ(QvXSound::FindNodeById(id), nullptr) << std::hex << id;
    // An empty slot is skipped.
    gSoundGlobals.stateManagers[0] = nullptr;
    EXPECT_EQ(QvXSound::FindNodeById(0x60000060), nullptr);
}

TEST_F(SoundSystemTest, ForwardToControllerReachesTheFrontEndObject)
{
    sound->ForwardToController(7);
    EXPECT_EQ(log, (std::vector<std::string>{"front end 1 7"}));
}

// Sets the fresh mark by hand and checks that it is cleared, that the seed is the neighbours'
// 1234, and that every slot is started in order with the current game mode.
TEST_F(SoundSystemTest, StartStateManagersReseedsAndStartsEveryManagerWithTheGameMode)
{
    sound->gameMode = 5;
    gSoundGlobals.streamManagerFresh = 1;
    sound->StartStateManagers();
    EXPECT_EQ(gSoundGlobals.randomState, 1234u);
    EXPECT_EQ(gSoundGlobals.streamManagerFresh, 0);
    std::vector<std::string> expected;
    for (int i = 0; i < SM_NUM_SLOTS; ++i)
        expected.push_back("start " + std::to_string(i) + " 5");
    EXPECT_EQ(log, expected);
}

TEST_F(SoundSystemTest, InitWithSoundOffDoesNothing)
{
    // With the master switch off Init does nothing at all.
    gSoundSwitches.sound = false;
    sound->Init();
    EXPECT_TRUE(log.empty());
}

// Languages 1 to 4 use the element of the same number, 14 and 15 use 5 and 6, and anything else,
// negative or too large included, falls back to element 0.
TEST_F(SoundSystemTest, LanguageSelectsItsElementOfTheLanguageArray)
{
    const struct {
        int language;
        int element;
    } cases[] = {{1, 1}, {2, 2}, {3, 3}, {4, 4}, {14, 5}, {15, 6}, {5, 0}, {0, 0}, {-1, 0}, {99, 0}};
    for (const auto& c : cases)
        EXPECT_EQ(QvXSound::SpeechLanguageElement(c.language), c.element) << c.language;
    // SelectSpeechLanguage takes no argument; it asks the neighbours for the current language and
    // keeps both the language and its element.
    neighbours.language = 14;
    sound->SelectSpeechLanguage();
    EXPECT_EQ(sound->speechLanguageElement, 5);
    EXPECT_EQ(sound->speechLanguage, 14);
    neighbours.language = 5;
    sound->SelectSpeechLanguage();
    EXPECT_EQ(sound->speechLanguageElement, 0);
}

// The neighbour's language is changed together with each argument, so the two agree as they would
// after a real change. The speech mode comes from speechModeSelector: 1 starts mode 3 and 0 starts
// mode 1.
TEST_F(SoundSystemTest, LanguageChangeRestartsSpeechOnlyForANewLanguage)
{
    sound->OnLanguageChanged(14); // attributes not bound yet: nothing
    EXPECT_TRUE(log.empty());
    sound->LoadAttributes();
    neighbours.language = 14;
    neighbours.speechRunning = true;
    sound->speechModeSelector = 1;
    sound->OnLanguageChanged(14);
    EXPECT_EQ(log, (std::vector<std::string>{"stop speech", "start speech 3"}));
    EXPECT_EQ(sound->speechLanguage, 14);
    log.clear();
    sound->OnLanguageChanged(14); // the selected language already
    EXPECT_TRUE(log.empty());
    sound->speechModeSelector = 0;
    // With no speech running there is nothing to stop, so the log holds the start alone.
    neighbours.speechRunning = false;
    neighbours.language = 2;
    sound->OnLanguageChanged(2);
    EXPECT_EQ(log, (std::vector<std::string>{"start speech 1"}));
}

// Mode 1 reads the value behind id 5010 and mode 3 the one behind 5012, as the neighbours'
// GetDataFloat answers them.
TEST_F(SoundSystemTest, MusicVolumeFollowsTheGameMode)
{
    sound->gameMode = 1;
    EXPECT_FLOAT_EQ(sound->GetMusicVolume(), 0.25f);
    sound->gameMode = 3;
    EXPECT_FLOAT_EQ(sound->GetMusicVolume(), 0.75f);
}

// Both kinds of number draw from the same state, so the same seed repeats them only when they are
// asked for in the same order.
TEST_F(SoundSystemTest, RandomNumbersComeFromTheSoundSystemsOwnSeed)
{
    gSoundGlobals.randomState = 99;
    const int32_t a = QvXSound::RandomInt(1000);
    const float f = QvXSound::RandomFloat(2.0f);
    gSoundGlobals.randomState = 99;
    EXPECT_EQ(QvXSound::RandomInt(1000), a);
    EXPECT_EQ(QvXSound::RandomFloat(2.0f), f);
    EXPECT_GE(a, 0);
    EXPECT_LT(a, 1000);
    // An empty range gives 0.
    EXPECT_EQ(QvXSound::RandomInt(0), 0);
}

// Receives the messages sent to "DemoSplash" and keeps their size and value. The registration
// holds this object's address, so the object must stay in place until the destructor unregisters
// it.
struct SoundDemoSplashInbox {
    SoundDemoSplashInbox()
    {
        id = Pellian::Handler::Register(
            Pellian::Handler::ForMember(this, &SoundDemoSplashInbox::On, UCrc32::Constant("MControlPathfinder"), 0,
                                        true),
            UCrc32::HashString("DemoSplash"));
    }
    ~SoundDemoSplashInbox() { Pellian::Handler::Unregister(&id); }
    void On(const Pellian::Message& m)
    {
        sizes.push_back(m.size);
        // The byte at offset 16 carries the first argument of OnScreenShown: calls with 1 and 0
        // arrive here as 1 and 0.
        values.push_back(reinterpret_cast<const uint8_t*>(&m)[16]);
    }
    uint32_t id = 0;
    std::vector<uint32_t> sizes;
    std::vector<int> values;
};

// The event system with its post office, for the length of a test.
struct SoundPostOffice {
    SoundPostOffice()
    {
        EventSys::Config config;
        config.allocator = &allocator;
        config.postOffice = 1;
        ok = EventSys::Init(config);
    }
    ~SoundPostOffice()
    {
        // Shut down only what Init brought up. The destructor's body runs before the members are
        // destroyed, so the allocator handed to Init is still alive here.
        if (ok)
            EventSys::Shutdown();
    }
    EventSys::EventAllocator allocator;
    bool ok = false;
};

TEST_F(SoundSystemTest, ScreenShownSendsToDemoSplashExceptForTheSplashItself)
{
    SoundPostOffice office;
    // The office is declared before the inbox and so is destroyed after it: the inbox registers
    // and unregisters while the event system is running.
    ASSERT_TRUE(office.ok);
    SoundDemoSplashInbox inbox;
    ASSERT_NE(inbox.id, 0u);
    sound->OnScreenShown(1, "DEMO_SPLASH.fng");
    EXPECT_TRUE(inbox.values.empty());
    sound->OnScreenShown(1, "Game_StartRace");
    sound->OnScreenShown(0, "Game_StartMission");
    EXPECT_EQ(inbox.values, (std::vector<int>{1, 0}));
    EXPECT_EQ(inbox.sizes, (std::vector<uint32_t>{32, 32}));
}

// The effect's number is written in lower-case hex, with a space at each end of the label; a label
// set directly is taken as it is.
TEST_F(SoundSystemTest, AllocationLabelsFormatTheEffect)
{
    QvXSound::LabelAllocationsFor("CarFX", 0x2a);
    EXPECT_STREQ(AudioMemory::AllocationLabel(), " CarFX, 0x2a ");
    QvXSound::SetAllocationLabel("DRESKSOUND");
    EXPECT_STREQ(AudioMemory::AllocationLabel(), "DRESKSOUND");
}

} // namespace

namespace {

// Goes through the IAudio interface and checks the effect on the sound system and its globals, so
// a call wired to the wrong member shows up.
TEST_F(SoundSystemTest, TheAudioSeamReachesTheSoundSystem)
{
    ASSERT_TRUE(Seam<IAudio>::Installed());
    IAudio& audio = Seam<IAudio>::Get();
    EXPECT_TRUE(audio.SoundSystemExists());
    audio.UpdateSound(0.25f);
    EXPECT_EQ(log, SoundExpectedFrame("0.25", "0.25", false));
    // The flag comes before the on/off value here, the reverse of QvXSound::SetGameStateFlag.
    audio.SetGameStateFlag(11, true, "MoxMovieScreen()");
    EXPECT_EQ(gSoundGlobals.gameStateFlags, 1u << 11);
    audio.SetMixMode(10);
    audio.SetPreviousMixMode(7);
    EXPECT_EQ(sound->gameMode, 10);
    EXPECT_EQ(sound->previousGameMode, 7);
    EXPECT_EQ(audio.GetMixMode(), 10);
    audio.SetPhotoFinish();
    EXPECT_EQ(sound->flagsA, 1);
    log.clear();
    audio.ForwardToController(2);
    EXPECT_EQ(log, (std::vector<std::string>{"front end 1 2"}));
    // The car sound connection is registered, so vehicles get sound behaviours.
    EXPECT_TRUE(Sim::IsConnectionClassRegistered(UCrc32::Constant("CarSoundConn")));
    EXPECT_TRUE(audio.IsSoundSwitchOn());
    EXPECT_NE(audio.DescribeRun().find("sound: "), std::string::npos);
    // The sound load stage builds the front-end stage (speech in mode 1), commits it (the managers
    // start in game mode 7) and rests two frames.
    log.clear();
    // The mode was set to 10 above, so the 7 in the managers' start lines comes from the load
    // stage itself.
    audio.InitializeSoundLoadStage();
    EXPECT_EQ(gSoundGlobals.updatesToSkip, 2);
    std::vector<std::string> expectedStage{"start speech 1"};
    for (int i = 0; i < SM_NUM_SLOTS; ++i)
        expectedStage.push_back("start " + std::to_string(i) + " 7");
    EXPECT_EQ(log, expectedStage);
}

} // namespace

namespace {

TEST_F(SoundSystemTest, SceneAudioHooksDriveTheSceneFlags)
{
    // A scene without an entry array names entry 0.
    EXPECT_EQ(QvXSound::GetNISSceneEntry(nullptr, 0), 0u);
    sound->OnNISScenePlay(nullptr, 0);
    EXPECT_EQ(gSoundGlobals.gameStateFlags, 1u << 7);
    sound->OnNISScenePlay(nullptr, 0); // flag 7 already set: only the moment
    EXPECT_EQ(log, (std::vector<std::string>{"trigger 0", "trigger 0"}));
    QvXSound::SetGameStateFlag(true, 6, nullptr);
    QvXSound::SetGameStateFlag(true, 10, nullptr);
    QvXSound::SetGameStateFlag(true, 2, nullptr);
    // The end of scene audio clears the scene's flags 6, 7, 9 and 10 and leaves others alone,
    // which flag 2 shows.
    sound->OnNISAudioEnd(nullptr, 0);
    EXPECT_EQ(gSoundGlobals.gameStateFlags, 1u << 2);
    // The last change cleared flag 10 (6, 7 and 9 went first; 9 was clear and changed nothing).
    EXPECT_EQ(gSoundGlobals.previousGameStateFlags, (1u << 2) | (1u << 10));
    // Readiness: true without a matching moment state, else the state's loaded flag.
    EXPECT_TRUE(sound->IsNISAudioReady(nullptr, 0));
    neighbours.momentMatched = true;
    EXPECT_FALSE(sound->IsNISAudioReady(nullptr, 0));
    neighbours.momentLoaded = true;
    EXPECT_TRUE(sound->IsNISAudioReady(nullptr, 0));
    // A matched state that is not loaded would answer false, so the true below comes from the
    // scene audio switch alone.
    neighbours.momentLoaded = false;
    gSoundSwitches.sceneAudio = false;
    EXPECT_TRUE(sound->IsNISAudioReady(nullptr, 0));
    // With scene audio off a scene event still triggers its moment; playing does not.
    log.clear();
    sound->OnNISSceneEvent(nullptr, 0);
    sound->OnNISScenePlay(nullptr, 0);
    EXPECT_EQ(log, (std::vector<std::string>{"trigger 0"}));
    // Without a moment manager nothing is triggered.
    gSoundSwitches.sceneAudio = true;
    neighbours.moments = false;
    log.clear();
    // Without a moment manager the play call also leaves flag 7 clear, as the flags below confirm.
    sound->OnNISScenePlay(nullptr, 0);
    EXPECT_TRUE(log.empty());
    EXPECT_EQ(gSoundGlobals.gameStateFlags, 1u << 2);
}

} // namespace

namespace {

TEST_F(SoundSystemTest, MixMapFileIsReadWholeIntoOneAudioBlock)
{
    // The content root is a fresh folder holding the map.
    namespace fs = std::filesystem;
    zt::core::filesys::DiskDriver& disk = zt::core::filesys::DiskDriver::Instance();
    const std::string previousRoot = disk.GetRoot();
    const fs::path root = fs::path(::testing::TempDir()) / "au_mixmap_root";
    fs::create_directories(root / "SOUND" / "MixMaps");
    std::vector<uint8_t> bytes(1000);
    // The value wraps at 256 (i = 37 gives 259, stored as 3) and neighbouring bytes differ, so a
    // shifted or shortened read fails the comparison.
    for (size_t i = 0; i < bytes.size(); ++i)
        bytes[i] = uint8_t(i * 7);
    FILE* f = std::fopen((root / "SOUND" / "MixMaps" / "MAPOUTPUTCIRCUIT.mxb").string().c_str(), "wb");
    ASSERT_NE(f, nullptr);
    std::fwrite(bytes.data(), 1, bytes.size(), f);
    std::fclose(f);
    ASSERT_TRUE(disk.SetRoot(root.string().c_str()));
    sound->LoadMixMapFile("SOUND\\MixMaps\\MAPOUTPUTCIRCUIT.mxb");
    // Noted before the second load, so the checks below can show that the failed one left the
    // pointer alone.
    void* loaded = gSoundGlobals.mixMapData;
    const uint32_t loadedBytes = gSoundGlobals.mixMapBytes;
    // A file that does not open leaves the loaded map as it was.
    sound->LoadMixMapFile("SOUND\\MixMaps\\MISSING.mxb");
    // The disk driver is shared by the whole process. Its root is restored and the folder removed
    // before the checks, since a failed ASSERT leaves the test at once.
    disk.SetRoot(previousRoot.c_str());
    std::error_code ec;
    fs::remove_all(root, ec);
    ASSERT_NE(loaded, nullptr);
    EXPECT_EQ(gSoundGlobals.mixMapData, loaded);
    ASSERT_EQ(loadedBytes, bytes.size());
    EXPECT_EQ(std::memcmp(loaded, bytes.data(), bytes.size()), 0);
    // The test frees the block itself, because TearDown resets the globals and would lose the
    // pointer. Setting it to null keeps later code from seeing a freed block.
    bFree(gSoundGlobals.mixMapData);
    gSoundGlobals.mixMapData = nullptr;
}

} // namespace
