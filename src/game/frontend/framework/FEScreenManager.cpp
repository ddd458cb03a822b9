/*
 * Keeps the front end's screens on a stack that, apart from Clear, changes only inside Update.
 * PushScreen and LeaveScreen just add operations to one queue; Update runs those present when it
 * starts, so a leave run in one update has its pop run in a later one. Running a push or pop also
 * changes the level in the root movie and tells the current state manager. Entry notices wait in a
 * list of their own until the stack is idle or a movie reports. The screen table, the overlay
 * levels and the listeners are separate statics, which the busy screen uses without touching the
 * stack.
 */
#include "game/frontend/framework/FEScreenManager.h"

#include "game/frontend/public/IFrontEnd.h"
#include "game/frontend/framework/FEDialog.h"
#include "game/frontend/framework/FEManager.h"
#include "game/frontend/framework/FEScreenPictures.h"
#include "game/frontend/framework/IScreenMovie.h"
#include "game/frontend/framework/MoviePlayerZT.h"
#include "game/frontend/framework/MoxMenuScreen.h"
#include "host/DebugOutput.h"

#include <algorithm>
#include <cstdio>

namespace {

// A constructor has no address to store in a table row, so this wraps the creation of each screen
// type in a plain function of the FEScreenFactory form.
template <class T>
FE::MoxMenuScreen* Make(int32_t id, const char* movie)
{
    return new T(id, movie);
}

// The screen table: the rows of the flows and screens built so far.
struct Table {
    FEScreenRow rows[FEScreenTable::kMaxRows];
    int32_t count = 0;
    Table()
    {
        static constexpr FEScreenRow kRows[] = {
            {FEScreenIds::kDialog, "Dialog", &Make<FE::FEDialogScreen>},
            {3, "Options", &Make<FE::MoxMenuTree>},
            {4, "PostRace", nullptr},
            {5, "PostRace", nullptr},
            {6, "PostMissionWin", nullptr},
            {7, "PostMissionLoss", nullptr},
            {8, "PostRace", nullptr},
            {9, "LevelUp", nullptr},
            {11, "MissionLoadingScreen", nullptr},
            {13, "OnlineChyron", nullptr},
            {14, "SaveIcon", nullptr},
            {15, "SaveIcon_Dialog", nullptr},
            {17, "OnlineGameRoom", &Make<FE::MoxMenuTree>},
            {19, "OnlineTOS", nullptr},
            {22, "LeaderboardScreen", nullptr},
            {32, "CodeEntry", nullptr},
            {FEScreenIds::kControllerUnplugged, "ControllerUnplugged", &Make<FE::MoxControllerUnplugged>},
            {FEScreenIds::kGenericError, "GenericError", &Make<FE::GenericError>},
            {38, "DebugCarTest", nullptr},
            {39, "TreeMenu", &Make<FE::MoxMenuTree>},
            {40, "TreeMenu_Customize", &Make<FE::MoxMenuTree>},
            {58, "MovieScreen", &Make<FE::MoxMovieScreen>},
            {59, "SplashScreen", nullptr},
            {60, "PCSaveSelectMenu2", nullptr},
            {62, "CarSelectMenu", nullptr},
            {63, "CarsMenu", nullptr},
            {65, "MyCarsMenu", nullptr},
            {66, "PinkSlip", nullptr},
            {67, "CarShopMenu", nullptr},
            {68, "VinylSelectMenu", nullptr},
            {69, "VinylTransformMenu", nullptr},
            {70, "VinylPaintMenu", nullptr},
            {71, "PaintMenu", nullptr},
            {72, "RadazevidiMenu", nullptr},
            {73, "PerformanceMenu", nullptr},
            {74, "PerformanceTuning", nullptr},
            {75, "PhotoMode", nullptr},
            {76, "DriverSkill", nullptr},
            {77, "PurchaseDialog", nullptr},
            {79, "DistrictView", nullptr},
            {80, "WorldView", nullptr},
            {81, "CustomizeQuickRace", nullptr},
            {89, "VideoCalibration", nullptr},
            {90, "PCControllerConfig", nullptr},
            {91, "Credits", nullptr},
            {92, "HintsTips", nullptr},
        };
        // The built-in rows are copied without a bounds check, so the list above must stay within
        // kMaxRows; what it leaves free is the room Register has.
        for (const FEScreenRow& row : kRows)
            rows[count++] = row;
    }
};

// Built on first use, so a screen can be registered from another file's static initialisation and
// still find the built-in rows in place.
Table& GetTable()
{
    static Table table;
    return table;
}

FEStateManager* DefaultCurrentManager()
{
    FEManager* root = FEManager::Get();
    return root != nullptr ? root->Deepest() : nullptr;
}

} // namespace

// ---- the screen table ----

const FEScreenRow* FEScreenTable::Find(int32_t screenId)
{
    // The pointer returned leads into the table itself: rows never move, but registering the same
    // id again changes the row behind it.
    Table& t = GetTable();
    for (int32_t i = 0; i < t.count; ++i)
        if (t.rows[i].id == screenId)
            return &t.rows[i];
    return nullptr;
}

// The movie name is kept as a pointer, not copied, so the string must live as long as the table; a
// literal does. Replacing an id is tried before the capacity check, so it works on a full table
// too.
bool FEScreenTable::Register(int32_t screenId, const char* movie, FEScreenFactory factory)
{
    if (screenId < 0 || movie == nullptr)
        return false;
    Table& t = GetTable();
    for (int32_t i = 0; i < t.count; ++i) {
        if (t.rows[i].id == screenId) {
            t.rows[i] = FEScreenRow{screenId, movie, factory};
            return true;
        }
    }
    if (t.count >= kMaxRows) {
        host::DebugOutput("front end: the screen table is full; a screen is not registered\n");
        return false;
    }
    t.rows[t.count++] = FEScreenRow{screenId, movie, factory};
    return true;
}

// ---- the screen stack ----

FEScreenManager& FEScreenManager::Get()
{
    static FEScreenManager manager;
    return manager;
}

FEScreenManager::FEScreenManager()
{
    // A state manager can be destroyed while it still waits to hear of a screen. This hook removes
    // it from the waiting entries and queued pushes, which would otherwise be left with a dangling
    // owner.
    FEStateManager::sDestroyListener = [](FEStateManager* manager) {
        FEScreenManager::Get().ForgetManager(manager);
        MoviePlayerZT::ForgetEndData(manager); // a movie it started ends without calling it
    };
}

FEScreenManager::~FEScreenManager()
{
    // State managers destroyed after this one must not reach it through the hook.
    FEStateManager::sDestroyListener = nullptr;
}

void FEScreenManager::Note(const char* what, int32_t id)
{
    if (!keepLog)
        return;
    char line[32];
    std::snprintf(line, sizeof line, "%s %d", what, int(id));
    log.emplace_back(line);
}

// A function set by SetCurrentManager replaces the default entirely: if it returns null, the
// root's deepest manager is not tried instead.
FEStateManager* FEScreenManager::CurrentManager() const
{
    return mCurrent != nullptr ? mCurrent() : DefaultCurrentManager();
}

FE::MoxMenuScreen* FEScreenManager::PushScreen(int32_t screenId, int32_t fade, FEStateManager* owner)
{
    const FEScreenRow* row = FEScreenTable::Find(screenId);
    if (row == nullptr) {
        char line[80];
        std::snprintf(line, sizeof line, "front end: no screen %d in the screen table; nothing pushed\n", int(screenId));
        host::DebugOutput(line);
        return nullptr;
    }
    // The screen exists from here on, though its push has not run, so the caller can set it up
    // through the returned pointer. It belongs to this class, which deletes it in RunPop or Clear;
    // the caller must not.
    FE::MoxMenuScreen* screen = row->factory != nullptr ? row->factory(row->id, row->movie)
                                                        : new FE::MoxMenuScreen(row->id, row->movie);
    if (screen == nullptr)
        return nullptr;
    screen->SetFade(fade);
    // The owner is settled now rather than when the push runs, since another flow may be the
    // current one by then.
    mQueue.push_back(Op{Op::kPush, screen, fade, owner != nullptr ? owner : CurrentManager()});
    ++mBuilding;
    ++mQueuedPushes;
    return screen;
}

bool FEScreenManager::LeaveScreen(int32_t leaveCode)
{
    // Counts the screens that will still be there once the queue has run. With two on the stack,
    // one of them leaving, and one leave queued, 2 - 1 + 0 - 1 = 0 and a further leave is refused;
    // with a push queued as well the sum is 1 and it is accepted.
    if (Depth() - int32_t(mLeaving.size()) + mQueuedPushes - mQueuedLeaves <= 0)
        return false;
    mQueue.push_back(Op{Op::kLeave, nullptr, leaveCode, nullptr});
    ++mQueuedLeaves;
    return true;
}

// With the same id held twice, the screen nearest the top wins, and the stack is searched before
// the queued pushes. A screen that is leaving is still found until its pop.
FE::MoxMenuScreen* FEScreenManager::FindScreen(int32_t screenId)
{
    for (auto it = mStack.rbegin(); it != mStack.rend(); ++it)
        if ((*it)->GetId() == screenId)
            return *it;
    for (const Op& op : mQueue)
        if (op.kind == Op::kPush && op.screen->GetId() == screenId)
            return op.screen;
    return nullptr;
}

// Only addresses are compared and the screen itself is never read.
bool FEScreenManager::Holds(const FE::MoxMenuScreen* screen) const
{
    if (screen == nullptr)
        return false;
    if (std::find(mStack.begin(), mStack.end(), screen) != mStack.end())
        return true;
    return std::any_of(mQueue.begin(), mQueue.end(), [screen](const Op& op) { return op.kind == Op::kPush && op.screen == screen; });
}

void FEScreenManager::CallOnAllScreens(const char* name)
{
    for (FE::MoxMenuScreen* screen : mStack)
        screen->CallScreenFunction(name, nullptr, 0, 0);
}

void FEScreenManager::RunPush(FE::MoxMenuScreen* screen, FEStateManager* owner)
{
    --mBuilding;
    --mQueuedPushes;
    // Sent before the new screen joins the stack, so only the screens beneath it fade back.
    if (screen->GetFade() == 0)
        CallOnAllScreens("FadeBack");
    // One above the stack's depth, unless a screen still on the stack (one that is leaving) holds
    // that level: its pop would take the new screen's movie with it, so the next free level above.
    int32_t level = Depth() + 1;
    // Starts again from the bottom after each step, because levels need not follow stack order. If
    // the screen on level 1 has popped and one on level 2 remains, the depth is 1, level 2 is
    // taken and the new screen gets level 3.
    for (bool taken = true; taken;) {
        taken = std::any_of(mStack.begin(), mStack.end(), [level](const FE::MoxMenuScreen* s) { return s->GetLevel() == level; });
        if (taken)
            ++level;
    }
    screen->SetLevel(level);
    FEGblPushScreen(screen->GetMovieName(), level);
    mStack.push_back(screen);
    screen->RegisterScreenCommands();
    if (screen->GetFade() == 1)
        screen->CallScreenFunction("FadeFront", nullptr, 0, 0);
    Note("PUSH", screen->GetId());
    if (sayScreens) {
        std::printf("front end: screen %d \"%s\" pushed on level %d\n", int(screen->GetId()), screen->GetMovieName(),
                    int(level));
        std::fflush(stdout);
    }
    // The owner is null when no manager was current at the push or when it has been destroyed
    // since; the screen then enters without anyone being told.
    if (owner != nullptr)
        mEntering.push_back(Entry{screen, owner});
    // This goes to whichever manager is current now, which may differ from the owner that will
    // hear the entry.
    if (FEStateManager* current = CurrentManager())
        current->OnScreenConstructed(screen->GetId());
}

void FEScreenManager::RunLeave(int32_t code)
{
    --mQueuedLeaves;
    // The top screen that is not already leaving.
    FE::MoxMenuScreen* top = nullptr;
    // Skipping the leaving screens lets several leaves in one batch take different screens: on a
    // stack 39, 3, 1 the first takes 1 and the second takes 3.
    for (auto it = mStack.rbegin(); it != mStack.rend() && top == nullptr; ++it)
        if (std::find(mLeaving.begin(), mLeaving.end(), *it) == mLeaving.end())
            top = *it;
    if (top == nullptr)
        return;
    char text[16];
    std::snprintf(text, sizeof text, "%d", int(code));
    top->CallScreenFunction("LeaveScreen", nullptr, 0, 1, text);
    Note("LEAVE", top->GetId());
    // The screen stays on the stack until its pop runs. It moves from the queued leaves to
    // mLeaving, so the sum in LeaveScreen comes out the same before and after.
    mLeaving.push_back(top);
    mQueue.push_back(Op{Op::kPop, top, code, nullptr});
}

void FEScreenManager::RunPop(FE::MoxMenuScreen* screen)
{
    // The screen that left goes, even when another was pushed above it since.
    mLeaving.erase(std::remove(mLeaving.begin(), mLeaving.end(), screen), mLeaving.end());
    auto it = std::find(mStack.begin(), mStack.end(), screen);
    if (it == mStack.end())
        return;
    mStack.erase(it);
    // An entry for this screen would point at freed memory after the delete below, so it goes
    // first.
    mEntering.erase(std::remove_if(mEntering.begin(), mEntering.end(), [screen](const Entry& e) { return e.screen == screen; }),
                    mEntering.end());
    // Both are read before the delete because the root movie, its listeners and the current
    // manager are told afterwards.
    const int32_t id = screen->GetId();
    const int32_t level = screen->GetLevel();
    Note("POP", id);
    if (sayScreens) {
        std::printf("front end: screen %d \"%s\" popped\n", int(id), screen->GetMovieName());
        std::fflush(stdout);
    }
    delete screen;
    FEGblPopScreen(level);
    if (FEStateManager* current = CurrentManager())
        current->OnScreenDestructed(id);
}

void FEScreenManager::Update()
{
    // The operations queued before this update run now; what they queue waits for the next one.
    const size_t count = mQueue.size();
    for (size_t i = 0; i < count && !mQueue.empty(); ++i) {
        // The operation is copied and taken off the queue before it runs, since running it may add
        // to the queue and move its storage.
        const Op op = mQueue.front();
        mQueue.erase(mQueue.begin());
        switch (op.kind) {
        case Op::kPush: RunPush(op.screen, op.owner); break;
        case Op::kLeave: RunLeave(op.code); break;
        case Op::kPop: RunPop(op.screen); break;
        }
    }
    // No transition plays: what has been pushed has entered once the stack has nothing left to do.
    // An entry may push, leave or exit; each is heard while the stack is still idle.
    if (!moviesReportEnter) {
        // The line is printed once in the whole run, for the first screen that enters this way.
        static bool told = false;
        if (!told && IsIdle() && !mEntering.empty()) {
            told = true;
            std::printf("front end: screen %d entered (no transition plays: a pushed screen enters once the stack is "
                        "idle), its flow told\n",
                        int(mEntering.front().screen->GetId()));
            std::fflush(stdout);
        }
        // The guard allows at most one call for each entry waiting at the start. The loop ends
        // early as soon as a flow queues a push or leave, and the remaining entries wait for a
        // later update.
        for (size_t guard = mEntering.size(); guard > 0 && IsIdle() && EnterComplete(); --guard) {
        }
    }
    // A screen whose movie has come in since gets what it was sent before, then this update's
    // clip messages, then its tick.
    for (size_t i = 0; i < mStack.size(); ++i) {
        mStack[i]->SendKeptCalls();
        mStack[i]->FlushClipMessages();
        mStack[i]->Tick();
    }
    // The screen on top is pictured once it has settled (when the run writes screen pictures).
    FEScreenPictures::Note(Top());
}

void FEScreenManager::Clear()
{
    for (const Op& op : mQueue)
        if (op.kind == Op::kPush)
            delete op.screen;
    mQueue.clear();
    mLeaving.clear();
    mEntering.clear();
    while (!mStack.empty()) {
        delete mStack.back();
        mStack.pop_back();
    }
    mBuilding = 0;
    mQueuedLeaves = 0;
    mQueuedPushes = 0;
    inputFlag = false;
    ready = false;
}

bool FEScreenManager::EnterComplete()
{
    while (!mEntering.empty()) {
        // Copied and removed before the owner is called, because OnEnterComplete may lead to
        // changes in this list. An entry passed over below is gone for good, and the next oldest
        // is tried in the same call.
        const Entry entry = mEntering.front();
        mEntering.erase(mEntering.begin());
        // A screen already leaving has not entered for anyone, and a manager on its way out hears
        // no entry.
        if (std::find(mLeaving.begin(), mLeaving.end(), entry.screen) != mLeaving.end())
            continue;
        const int32_t status = entry.owner->GetStatus();
        if (status == FEStateManager::kStatusExitWithLeave || status == FEStateManager::kStatusExitToParent)
            continue;
        entry.owner->OnEnterComplete();
        return true;
    }
    return false;
}

void FEScreenManager::ForgetManager(FEStateManager* manager)
{
    mEntering.erase(std::remove_if(mEntering.begin(), mEntering.end(), [manager](const Entry& e) { return e.owner == manager; }),
                    mEntering.end());
    // The push itself stays queued and still runs; only its entry will have nobody to tell.
    for (Op& op : mQueue)
        if (op.owner == manager)
            op.owner = nullptr;
}

// ---- overlay levels through the root movie ----

namespace {

std::vector<int32_t>& UpLevels()
{
    static std::vector<int32_t> levels;
    return levels;
}

std::vector<IScreenListener*>& Listeners()
{
    static std::vector<IScreenListener*> listeners;
    return listeners;
}

constexpr size_t kMaxListeners = 20;

} // namespace

bool FEGblPushScreen(const char* movie, int32_t level)
{
    if (movie == nullptr)
        return false;
    // The level is marked as up before the root movie is looked for, so FEGblLevelUp can be true
    // although this returns false. A level pushed twice is noted once.
    std::vector<int32_t>& up = UpLevels();
    if (std::find(up.begin(), up.end(), level) == up.end())
        up.push_back(level);
    FE::IScreenMovie& root = FE::ScreenMovie();
    if (!root.HasRootMovie())
        return false;
    char text[16];
    std::snprintf(text, sizeof text, "%d", int(level));
    const char* args[2] = {movie, text};
    bool undefined = false;
    return root.Call("_level0", "gblPushScreen", 2, args, nullptr, 0, &undefined);
}

void FEGblPopScreen(int32_t level)
{
    std::vector<int32_t>& up = UpLevels();
    up.erase(std::remove(up.begin(), up.end(), level), up.end());
    FE::IScreenMovie& root = FE::ScreenMovie();
    if (root.HasRootMovie()) {
        char text[16];
        std::snprintf(text, sizeof text, "%d", int(level));
        const char* args[1] = {text};
        bool undefined = false;
        root.Call("_level0", "gblPopScreen", 1, args, nullptr, 0, &undefined);
    }
    // Listeners are told even without a root movie, and also when the level was not marked as up,
    // so callers that need a match ask FEGblLevelUp first.
    ScreenManagement::NotifyPopped(level);
}

bool FEGblLevelUp(int32_t level)
{
    const std::vector<int32_t>& up = UpLevels();
    return std::find(up.begin(), up.end(), level) != up.end();
}

// Only the movie name of the row is used: no screen object is made and no state manager hears of
// it.
void FEShowBusyScreen()
{
    if (const FEScreenRow* row = FEScreenTable::Find(FEScreenIds::kSaveIcon))
        FEGblPushScreen(row->movie, kBusyScreenLevel);
}

void FEHideBusyScreen()
{
    // Without this check, hiding a busy screen that is not up would still tell the listeners of a
    // pop.
    if (FEGblLevelUp(kBusyScreenLevel))
        FEGblPopScreen(kBusyScreenLevel);
}

namespace ScreenManagement {

bool AddListener(IScreenListener* listener)
{
    std::vector<IScreenListener*>& all = Listeners();
    if (listener == nullptr)
        return false;
    // Tested before the limit, so with 20 listeners one of them may be added again and gets true,
    // while a new one is refused. The list holds bare pointers, so a listener must remove itself
    // before it is destroyed.
    if (std::find(all.begin(), all.end(), listener) != all.end())
        return true;
    if (all.size() >= kMaxListeners) {
        host::DebugOutput("front end: too many screen-management listeners; one is refused\n");
        return false;
    }
    all.push_back(listener);
    return true;
}

void RemoveListener(IScreenListener* listener)
{
    std::vector<IScreenListener*>& all = Listeners();
    all.erase(std::remove(all.begin(), all.end(), listener), all.end());
}

void NotifyPopped(int32_t level)
{
    // A listener may remove itself while it hears of the pop.
    const std::vector<IScreenListener*> copy = Listeners();
    for (IScreenListener* listener : copy) {
        const std::vector<IScreenListener*>& now = Listeners();
        // The live list is checked before each call, so a listener removed by an earlier one is
        // skipped, even if it no longer exists. One added during the round first hears the next
        // pop.
        if (std::find(now.begin(), now.end(), listener) != now.end())
            listener->OnScreenPopped(level);
    }
}

int32_t ListenerCount()
{
    return int32_t(Listeners().size());
}

} // namespace ScreenManagement
