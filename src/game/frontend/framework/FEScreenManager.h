#pragma once
// The front end's screen stack. Screens are made from the screen table by id; pushing, leaving and
// popping are queued ("PUSH", "LEAVE", "POP") and run in order by Update, one batch per UI frame,
// so a flow's transition waits until its screen has gone. Overlay movies (the boot loading screen
// at 602, the busy screen at 604, the chyron at 901) go through the root movie's "gblPushScreen"
// and "gblPopScreen"; screen-management listeners hear the level of every screen that pops.
#include <cstdint>
#include <string>
#include <vector>

class IScreenListener;
class FEStateManager;

namespace FE {
class MoxMenuScreen;
}

// One row of the screen table: {screen id, movie name, factory}.
using FEScreenFactory = FE::MoxMenuScreen* (*)(int32_t screenId, const char* movieName);
struct FEScreenRow {
    int32_t id;
    const char* movie;
    FEScreenFactory factory; // null: a plain screen
};

class FEScreenTable {
public:
    // The row of an id, or null.
    static const FEScreenRow* Find(int32_t screenId);
    // Adds (or replaces) a row: later subsystems register their screens this way. False when the
    // table is full or the id is negative.
    static bool Register(int32_t screenId, const char* movie, FEScreenFactory factory);
    static constexpr int32_t kMaxRows = 128;
};

// Screen ids the framework itself uses.
namespace FEScreenIds {
inline constexpr int32_t kDialog = 1;
inline constexpr int32_t kOptions = 3;
inline constexpr int32_t kSaveIcon = 14;
inline constexpr int32_t kSaveIconDialog = 15;
inline constexpr int32_t kControllerUnplugged = 34;
inline constexpr int32_t kGenericError = 35;
inline constexpr int32_t kTreeMenu = 39;
inline constexpr int32_t kTreeMenuCustomize = 40;
inline constexpr int32_t kMovieScreen = 58;
inline constexpr int32_t kSplashScreen = 59;
inline constexpr int32_t kPCSaveSelect = 60;
inline constexpr int32_t kPCControllerConfig = 90;
} // namespace FEScreenIds

// Overlay levels.
inline constexpr int32_t kBootLoadingLevel = 602;
inline constexpr int32_t kBusyScreenLevel = 604;
inline constexpr int32_t kChyronLevel = 901;

class FEScreenManager {
public:
    static FEScreenManager& Get();
    FEScreenManager();
    ~FEScreenManager();
    FEScreenManager(const FEScreenManager&) = delete;
    FEScreenManager& operator=(const FEScreenManager&) = delete;

    // Creates the screen of `screenId` from the table and queues "PUSH" (fade 0 "FadeBack" on all
    // screens, 1 "FadeFront", -1 none); null (nothing queued) for an unknown id. `owner` hears
    // when the screen has entered (OnEnterComplete); null: the current manager.
    FE::MoxMenuScreen* PushScreen(int32_t screenId, int32_t fade = -1, FEStateManager* owner = nullptr);
    // Queues "LEAVE" for the top screen (then "POP" of that screen); false when nothing is or
    // will be on the stack to leave. Leaves queued together take one screen each, from the top.
    bool LeaveScreen(int32_t leaveCode);
    // The screen of that id on the stack or queued to be pushed, or null.
    FE::MoxMenuScreen* FindScreen(int32_t screenId);
    // The screen is on the stack or queued to be pushed (it has not popped).
    bool Holds(const FE::MoxMenuScreen* screen) const;
    // Calls a script function without arguments on every screen.
    void CallOnAllScreens(const char* name);
    // Runs the queued work, enters what has been pushed (below), then ticks the screens.
    void Update();
    // Drops every screen and every queued operation (no listener is told).
    void Clear();

    // Entering. Each pushed screen enters once: the manager that pushed it hears OnEnterComplete.
    // A movie reports the end of its enter transition through the screen natives (EnterComplete,
    // for the oldest pushed screen not yet entered). The headless host's movies play no
    // transitions, so unless `moviesReportEnter` is set, Update enters every pushed screen itself
    // once its push has run and nothing is queued. A screen that pops before it entered, or whose
    // manager is exiting or gone, enters for nobody.
    // Enters the oldest pushed screen waiting to; false when none waits.
    bool EnterComplete();
    // Pushed screens waiting to enter.
    int32_t Entering() const { return int32_t(mEntering.size()); }
    bool moviesReportEnter = false;

    // Nothing queued.
    bool IsIdle() const { return mQueue.empty(); }
    // Screens created but not yet pushed.
    int32_t Building() const { return mBuilding; }
    int32_t Depth() const { return int32_t(mStack.size()); }
    FE::MoxMenuScreen* Top() const { return mStack.empty() ? nullptr : mStack.back(); }
    // The screen at `index` from the bottom, or null.
    FE::MoxMenuScreen* At(int32_t index) const
    {
        return index >= 0 && index < Depth() ? mStack[size_t(index)] : nullptr;
    }

    // The first byte of the stack: an input flag the save and login flows set and clear.
    bool inputFlag = false;
    // Set by a flow when its screen has entered (cleared while queued dialogs show).
    bool ready = false;

    // Who hears of screens being pushed and popped (the running manager, by default the front
    // end's deepest active one).
    using CurrentManagerFn = FEStateManager* (*)();
    void SetCurrentManager(CurrentManagerFn current) { mCurrent = current; }
    FEStateManager* CurrentManager() const;

    // The operations run, in order, for tests and the run's report ("PUSH 39", "LEAVE 39", "POP 39").
    std::vector<std::string> log;
    bool keepLog = false;
    // Says every push and pop on standard output ("front end: screen 39 \"TreeMenu\" pushed on
    // level 1"); the program's front end sets it.
    bool sayScreens = false;

private:
    struct Op {
        enum Kind { kPush, kLeave, kPop } kind;
        FE::MoxMenuScreen* screen;
        int32_t code;
        FEStateManager* owner; // a push: who hears the screen enter
    };
    struct Entry {
        FE::MoxMenuScreen* screen;
        FEStateManager* owner;
    };
    void ForgetManager(FEStateManager* manager);
    void RunPush(FE::MoxMenuScreen* screen, FEStateManager* owner);
    void RunLeave(int32_t code);
    void RunPop(FE::MoxMenuScreen* screen);
    void Note(const char* what, int32_t id);

    std::vector<FE::MoxMenuScreen*> mStack;
    std::vector<FE::MoxMenuScreen*> mLeaving; // left, their "POP" queued
    std::vector<Op> mQueue;
    std::vector<Entry> mEntering; // pushed, their entry not yet heard, oldest first
    int32_t mBuilding = 0;
    int32_t mQueuedLeaves = 0;
    int32_t mQueuedPushes = 0;
    CurrentManagerFn mCurrent = nullptr;
};

// Pushes a movie on an overlay level through the root movie; false without a root movie.
bool FEGblPushScreen(const char* movie, int32_t level);
// Pops an overlay level through the root movie ("gblPopScreen"); the listeners hear the level.
void FEGblPopScreen(int32_t level);
// The overlay level was pushed and not popped since.
bool FEGblLevelUp(int32_t level);

// The busy screen shown while a save runs (the movie of screen 14 at level 604).
void FEShowBusyScreen();
void FEHideBusyScreen();

namespace ScreenManagement {
// The listener hears the level of every screen that finishes popping. A listener added twice is
// kept once; at most 20 listen.
bool AddListener(IScreenListener* listener);
void RemoveListener(IScreenListener* listener);
// Tells every listener that a screen of `level` has popped.
void NotifyPopped(int32_t level);
int32_t ListenerCount();
} // namespace ScreenManagement
