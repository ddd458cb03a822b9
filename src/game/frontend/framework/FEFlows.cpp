#include "game/frontend/framework/FEFlows.h"

#include "game/core/string/bStringHash.h"
#include "game/data/public/IData.h"
#include "game/data/save/MemcardFlow.h"
#include "game/data/save/MemcardManager.h"
#include "game/engine/events/EventSys.h"
#include "game/engine/events/MainEventSchedule.h"
#include "game/engine/events/catalogue/GameFlowEvents.h"
#include "game/frontend/framework/FEDialog.h"
#include "game/frontend/framework/FEFlowHooks.h"
#include "game/frontend/framework/FEManager.h"
#include "game/engine/Seam.h"
#include "game/shell/public/IShell.h"
#include "game/frontend/framework/FEPadInput.h"
#include "game/frontend/framework/FEMemcardFrontEnd.h"
#include "game/frontend/framework/FEScreenManager.h"
#include "game/frontend/framework/FESoundHooks.h"
#include "game/frontend/framework/MoviePlayerZT.h"
#include "game/frontend/framework/MoxMenuScreen.h"
#include "game/gameplay/public/IGameplay.h"
#include "game/shell/PCDisplayConfig.h"
#include "host/DebugOutput.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <string>
#include <vector>

namespace {

void Say(const char* text)
{
    std::printf("front end: %s\n", text);
    std::fflush(stdout);
}

// Does nothing until the event system is initialised, so the boot flow can call it at any point of
// start-up. Closing and opening are two separate event types, not one event with a flag.
void PostCurtain(bool close)
{
    if (!EventSys::IsInitialized())
        return;
    if (close)
        EventSys::Post<EMagicBlackCurtain>(0);
    else
        EventSys::Post<EMagicBlackCurtainOff>(0);
}

// The title's intro movie ("MOVIES\\intro.vp6" of the content).
constexpr const char* kIntroMovie = "intro";

// Screen ids of this front end's own screens (beside the table's).
constexpr int32_t kTitleScreen = 2;
// The pause menu: a tree of the pause rows, on an id of its own (16 is the online account screen's).
constexpr int32_t kPauseScreen = 98;

// The pause flow finds its screen with a dynamic_cast to MoxMenuTree before it adds rows. If this
// built another screen class, the cast would give null and the pause menu would come up without
// rows.
FE::MoxMenuScreen* MakePauseTree(int32_t screenId, const char* movieName)
{
    return new FE::MoxMenuTree(screenId, movieName);
}

// The lambda runs during static initialisation, so both screen ids are in the table without any
// flow having to register them. The bool exists only to give the initialiser something to set.
const bool gOwnRows = [] {
    FEScreenTable::Register(kTitleScreen, "Title", nullptr);
    FEScreenTable::Register(kPauseScreen, "PauseMenu", &MakePauseTree);
    return true;
}();

int32_t gOptionsApplied = 0;
int32_t gBindingsSaved = 0;
FEBundleStateManager::BundleHook gBundleHook = nullptr;

} // namespace

// ---- boot ----

bool FEBootFlowStateManager::skipAutoLoad = false;

// True only when a save manager exists and its save system is enabled. EnterState uses it to go
// from auto-load straight to the title, passing over both save operations.
bool FEBootFlowStateManager::SaveSystemStartedAtBoot()
{
    return Qv::Memcard::MemcardManager::Get() != nullptr && Qv::Memcard::MemcardManager::IsSaveSystemEnabled();
}

FEBootFlowStateManager::FEBootFlowStateManager() : FEStateManager(0)
{
    FEManagerTableEntry(FEManagerKind::kBootFlow) = this;
}

// Clears the table slot only if it still points here. When a second manager of this kind is built
// before the first is destroyed, the slot already belongs to the newer one and must survive this
// destructor. The other flows clear their slots the same way.
FEBootFlowStateManager::~FEBootFlowStateManager()
{
    if (FEManagerTableEntry(FEManagerKind::kBootFlow) == this)
        FEManagerTableEntry(FEManagerKind::kBootFlow) = nullptr;
}

void FEBootFlowStateManager::Start()
{
    PostCurtain(true);
    SetStateAndEnter(kAutoLoad);
}

// Runs the entry work of the current state. The usual path is kAutoLoad, kStartupCheck, kTitle,
// with OnChildExited making each step when the pushed save operation ends. The shortcuts call
// SetStateAndEnter from inside this function, so they must return at once or the old state's work
// would run as well.
void FEBootFlowStateManager::EnterState()
{
    switch (GetState()) {
    case kAutoLoad:
        // Skipping the load still turns autosave off in the data layer and puts the root manager,
        // if there is one, into career mode. Only operation 1 is left out: the start-up check
        // still runs next.
        if (skipAutoLoad) {
            Say("boot flow: auto-load skipped (autosave off, career play)");
            Seam<IData>::Get().SetInt(Catalogue::kDataAutosaveEnabled, 0);
            if (FEManager* root = FEManager::Get())
                root->SetMode(FEManager::kModeCareer);
            SetStateAndEnter(kStartupCheck);
            return;
        }
        // The data layer runs both boot operations itself when it starts the save system; they
        // are not run a second time over the save it has just loaded or made.
        if (SaveSystemStartedAtBoot()) {
            Say("boot flow: auto-load and start-up check were run when the save system started");
            SetStateAndEnter(kTitle);
            return;
        }
        Say("boot flow: auto-load (save operation 1)");
        PushChildManager(FECreateMemcardStateManager(1), kAutoLoad);
        return;
    case kStartupCheck:
        Say("boot flow: start-up check (save operation 0)");
        PushChildManager(FECreateMemcardStateManager(0), kStartupCheck);
        return;
    case kTitle:
        Say("boot flow: title");
        mTitleFrames = 0;
        // The curtain closed by Start stays closed through the save operations and opens only
        // here, as the title is pushed.
        PostCurtain(false);
        PushScreenWithState(kTitleScreen, kTitle, 1);
        // The content's intro plays over the title; a key skips it, and leaving the title ends it.
        MoviePlayerZT::PlayMovie(kIntroMovie, true);
        return;
    default: return;
    }
}

// The exit code is only logged. A save operation that fails or ends with -1 still moves the boot
// on, so a missing or unreadable save cannot keep the player from the title.
void FEBootFlowStateManager::OnChildExited(int32_t exitCode)
{
    char line[64];
    std::snprintf(line, sizeof line, "boot flow: save operation ended (result %d)", int(exitCode));
    Say(line);
    if (GetState() == kAutoLoad)
        SetStateAndEnter(kStartupCheck);
    else if (GetState() == kStartupCheck)
        SetStateAndEnter(kTitle);
}

void FEBootFlowStateManager::OnPadAccept()
{
    // HasPendingState is true once the title has begun to leave, so a second press, or the frame
    // count running out in the same moment, cannot start the change to kDone twice.
    if (GetState() == kTitle && !HasPendingState()) {
        // The movie's name is compared so that only the intro is stopped; another movie that
        // happens to be playing is left alone.
        if (MoviePlayerZT::IsMoviePlaying() && std::string(MoviePlayerZT::CurrentMovie()) == kIntroMovie)
            MoviePlayerZT::Stop();
        LeaveScreenToState(kDone, 0);
    }
}

bool FEBootFlowStateManager::HandleMessage(int32_t message)
{
    return message == 9 && GetState() == kTitle;
}

// The title leaves by itself after kTitleFrames updates, through the same path as a key press. The
// flow exits only once kDone has become the current state, and the status test keeps Exit from
// being called again on later frames.
void FEBootFlowStateManager::Update()
{
    if (GetState() == kTitle && !HasPendingState() && ++mTitleFrames >= kTitleFrames)
        OnPadAccept();
    else if (GetState() == kDone && GetStatus() == kStatusNone)
        Exit(0);
}

// ---- options ----

void FEOptions::ApplyChangedOption()
{
    ++gOptionsApplied;
    PCDisplayConfig& config = GetDisplayConfig();
    config.StoreOptions(config.Options());
    std::printf("front end: options: brightness %d stored in the registry\n", int(config.GetOption(kOptBrightness)));
    std::fflush(stdout);
}

int32_t FEOptions::AppliedCount()
{
    return gOptionsApplied;
}

void PCControllerSettings::SaveBindings()
{
    ++gBindingsSaved;
}

int32_t PCControllerSettings::SavedCount()
{
    return gBindingsSaved;
}

FEOptionsStateManager::FEOptionsStateManager() : FEStateManager(0)
{
    FEManagerTableEntry(FEManagerKind::kOptions) = this;
}

FEOptionsStateManager::~FEOptionsStateManager()
{
    if (FEManagerTableEntry(FEManagerKind::kOptions) == this)
        FEManagerTableEntry(FEManagerKind::kOptions) = nullptr;
}

void FEOptionsStateManager::Start()
{
    SetStateAndEnter(kMenu);
}

// The menu is pushed only when its screen is not already up, so entering kMenu again does not
// stack a second copy or add the rows twice. The rows can be filled only if the pushed screen
// really is a MoxMenuTree, hence the cast.
void FEOptionsStateManager::EnterState()
{
    if (GetState() == kMenu && FEScreenManager::Get().FindScreen(FEScreenIds::kOptions) == nullptr) {
        // The options menu's rows (load, save, new game, controls) from the standard tree items.
        std::vector<FE::FETreeDataNode> items;
        FEAddStandardTreeNodes(2, items);
        if (auto* tree = dynamic_cast<FE::MoxMenuTree*>(PushScreenWithState(FEScreenIds::kOptions, kMenu, -1))) {
            tree->AddTreeLevel(items, 0);
            ShowBrightness(*tree);
        }
        std::printf("front end: options: brightness %d\n", int(GetDisplayConfig().GetOption(kOptBrightness)));
        std::fflush(stdout);
    }
    else if (GetState() == kControls)
        PushScreenWithState(FEScreenIds::kPCControllerConfig, kControls, -1);
}

// Load, save and new game each become a save operation run as a child: 1, 4 and 5. Controls
// changes state instead, and accepting the brightness row applies a pending change, so both return
// before the push at the end.
void FEOptionsStateManager::OnOptionSelected(int32_t item, int32_t b, int32_t c)
{
    (void)b, (void)c;
    int32_t operation = -1;
    switch (item) {
    case kItemLoad: operation = 1; break;
    case kItemSave: operation = 4; break;
    case kItemNewGame: operation = 5; break;
    case kItemControls: SetStateAndEnter(kControls); return;
    case kItemBrightness: OnPadAccept(); return;
    default: return;
    }
    PushChildManager(FECreateMemcardStateManager(operation), kSaveOp);
}

// Any item other than brightness passes -1, which ends the brightness row for the hook. Highlights
// are ignored outside kMenu, because the item ids then do not come from the options rows.
void FEOptionsStateManager::OnOptionHighlighted(int32_t item, int32_t row)
{
    (void)row;
    if (GetState() == kMenu)
        BeginOptionRow(item == kItemBrightness ? kBrightnessOptionKind : -1);
}

// Calls the hook only when the kind differs from the last one. StepBrightness calls this before
// every step, and without the test each step would begin the row anew.
void FEOptionsStateManager::BeginOptionRow(int32_t kind)
{
    if (kind == mRowKind)
        return;
    mRowKind = kind;
    if (auto begin = FEGetFlowHooks().optionRowBegin)
        begin(kind);
}

// In the controls screen accept saves the bindings and returns to the menu. In the menu it stores
// the options only if StepBrightness has set the changed flag, then clears it, so a second accept
// writes nothing.
void FEOptionsStateManager::OnPadAccept()
{
    if (GetState() == kControls) {
        PCControllerSettings::SaveBindings();
        LeaveScreenToState(kMenu, 0);
        return;
    }
    if (GetState() == kMenu && changed) {
        FEOptions::ApplyChangedOption();
        if (auto apply = FEGetFlowHooks().optionRowApply)
            apply();
        changed = false;
    }
}

void FEOptionsStateManager::ShowBrightness(FE::MoxMenuTree& tree)
{
    // The brightness row shows its value beside its text ("SetRowValue" (row, value text)).
    const std::vector<FE::FETreeDataNode>* rows = tree.TopLevel();
    for (size_t row = 0; rows != nullptr && row < rows->size(); ++row) {
        // The row is found by its id rather than a fixed position, because the order of the rows
        // comes from the standard tree items. The text passed for a value of 50 is "^50".
        if ((*rows)[row].id != kItemBrightness)
            continue;
        char index[16], value[24];
        std::snprintf(index, sizeof index, "%d", int(row));
        std::snprintf(value, sizeof value, "^%d", int(GetDisplayConfig().GetOption(kOptBrightness)));
        tree.CallScreenFunction("SetRowValue", nullptr, 0, 2, index, value);
    }
}

// Changes brightness by step, but only when the menu is up and its selected row is the brightness
// row. The value is clamped to 0 to 100: from 95 a step of 10 gives 100, and another step of 10
// changes nothing and returns before the changed flag, hook or screen is touched.
void FEOptionsStateManager::StepBrightness(int32_t step)
{
    if (GetState() != kMenu)
        return;
    auto* tree = dynamic_cast<FE::MoxMenuTree*>(FEScreenManager::Get().FindScreen(FEScreenIds::kOptions));
    const std::vector<FE::FETreeDataNode>* rows = tree != nullptr ? tree->TopLevel() : nullptr;
    if (rows == nullptr || tree->Selected() >= int32_t(rows->size()) || (*rows)[size_t(tree->Selected())].id != kItemBrightness)
        return;
    PCDisplayConfig& config = GetDisplayConfig();
    // The row has to be begun before optionRowChanged reports a value for it. A highlight normally
    // does that; this call covers a step that arrives without one.
    BeginOptionRow(kBrightnessOptionKind);
    const int32_t was = config.GetOption(kOptBrightness);
    const int32_t now = std::clamp(was + step, 0, 100);
    if (now == was)
        return;
    config.SetOption(kOptBrightness, now);
    changed = true;
    if (auto change = FEGetFlowHooks().optionRowChanged)
        change(now);
    ShowBrightness(*tree);
    std::printf("front end: options: brightness %d (was %d)\n", int(config.GetOption(kOptBrightness)), int(was));
    std::fflush(stdout);
}

// Leaving the controls screen this way does not call SaveBindings, unlike accept. From the menu it
// ends the flow with 0; while a save operation runs it does nothing.
void FEOptionsStateManager::OnPadBack()
{
    if (GetState() == kControls)
        LeaveScreenToState(kMenu, 0);
    else if (GetState() == kMenu)
        Exit(0);
}

void FEOptionsStateManager::OnChildExited(int32_t exitCode)
{
    (void)exitCode;
    SetState(kMenu);
}

// ---- save flows ----

namespace {
FEMemcardStateManager* gActiveMemcard = nullptr;
}

bool FEMemcardStateManager::PlayerDrivesFrontEnd()
{
    return FEPadInput::PlayerDriven() || Seam<IShell>::Get().FrontEndWaitsForPlayer();
}

FEMemcardStateManager::FEMemcardStateManager(int32_t operation) : FEStateManager(operation), mOperation(operation)
{
    FEManagerTableEntry(FEManagerKind::kMemcard) = this;
    gActiveMemcard = this;
}

// The flow is deleted before the front end it may have been talking to is reset and detached.
// Detaching happens only when this manager attached it, which mPlayer records.
FEMemcardStateManager::~FEMemcardStateManager()
{
    delete mFlow;
    if (mPlayer) {
        FEMemcardFrontEnd::Get().Reset();
        Qv::Memcard::SetMemcardFlowFrontEnd(nullptr);
    }
    if (FEManagerTableEntry(FEManagerKind::kMemcard) == this)
        FEManagerTableEntry(FEManagerKind::kMemcard) = nullptr;
    if (gActiveMemcard == this)
        gActiveMemcard = nullptr;
}

FEMemcardStateManager* FEMemcardStateManager::Active()
{
    return gActiveMemcard;
}

// Chooses who answers the save questions, then begins the operation or waits. The answering side
// must be set up before Begin, since the flow may ask its first question at once. The default name
// is filled only when empty, so a name set earlier is kept.
void FEMemcardStateManager::Start()
{
    // With a player the front end's screens ask and the player answers; unattended, the data
    // layer's stand-in answers every question as the player would most often.
    mPlayer = PlayerDrivesFrontEnd();
    if (mPlayer) {
        FEMemcardFrontEnd::Get().Reset();
        Qv::Memcard::SetMemcardFlowFrontEnd(&FEMemcardFrontEnd::Get());
    } else {
        Qv::Memcard::MemcardFlowStandIn& standIn = Qv::Memcard::MemcardFlowStandInFrontEnd();
        standIn.bootFlow = FEManagerTableEntry(FEManagerKind::kBootFlow) != nullptr;
        standIn.autoAnswer = 0;
        standIn.messageAnswer = 1;
        if (standIn.defaultName.empty())
            standIn.defaultName = "Player";
    }
    // A chain the save package still runs would take this operation's request as its next step
    // and end with its own report: the operation starts once the package has finished it.
    Qv::Memcard::MemcardManager* manager = Qv::Memcard::MemcardManager::Get();
    if (manager != nullptr && manager->Package().ChainActive()) {
        mWaitingForPackage = true;
        return;
    }
    Begin();
}

// Called from Start, or later from Update once the package's chain has ended. It creates the flow
// that the destructor deletes, so it must run only once per manager; clearing mWaitingForPackage
// ensures Update does not come here again.
void FEMemcardStateManager::Begin()
{
    mWaitingForPackage = false;
    mFlow = new Qv::Memcard::FEMemcardStateManager(mOperation);
    mFlow->Begin();
}

void FEMemcardStateManager::OnDialogButton(int32_t button)
{
    if (mPlayer)
        FEMemcardFrontEnd::Get().Answer(button);
}

void FEMemcardStateManager::OnPadBack()
{
    if (mPlayer)
        FEMemcardFrontEnd::Get().PadBack();
}

void FEMemcardStateManager::ShowSaveSelect(std::vector<std::string> names)
{
    PushChildManager(new FEMemcardPCSaveSelectStateManager(std::move(names)), kStateSaveSelect);
}

// Runs when the save-select child ends, whether the player confirmed a profile or backed out. The
// child has already stored any choice in FEMemcardFrontEnd; only now is it handed to the waiting
// save flow.
void FEMemcardStateManager::OnChildExited(int32_t exitCode)
{
    (void)exitCode;
    if (mPlayer)
        FEMemcardFrontEnd::Get().DeliverChoice();
}

// Has two phases: waiting for an earlier chain of the save package, then watching this manager's
// own flow. The result is checked before the waiting and time-out tests, so an operation that
// finishes on its last allowed frame still reports its real result.
void FEMemcardStateManager::Update()
{
    if (GetStatus() != kStatusNone)
        return;
    // The save manager itself is updated once a frame by the root's write of the frame's
    // milliseconds to data value 12016; this flow only answers and watches.
    if (mWaitingForPackage) {
        Qv::Memcard::MemcardManager* manager = Qv::Memcard::MemcardManager::Get();
        // The chain's own questions get the answer the save flows give theirs.
        if (manager != nullptr && manager->Package().WaitingForAnswer())
            manager->AnswerMessage(Qv::Memcard::MemcardFlowStandInFrontEnd().messageAnswer);
        // The wait ends when the manager is gone, the chain has finished, or kMaxFrames have
        // passed. The count is reset so that the operation itself gets a full kMaxFrames and does
        // not inherit the frames spent waiting.
        if (manager == nullptr || !manager->Package().ChainActive() || ++mFrames >= kMaxFrames) {
            mFrames = 0;
            Begin();
        }
        return;
    }
    if (mFlow == nullptr)
        return;
    ++mFrames;
    Qv::Memcard::MemcardFlowStandIn& standIn = Qv::Memcard::MemcardFlowStandInFrontEnd();
    bool waitsForPlayer = false;
    if (mPlayer) {
        // An open save-select screen is a child manager, not a question of the front end, so it is
        // tested separately. Without that test the operation could time out while the player types
        // a name.
        waitsForPlayer = FEMemcardFrontEnd::Get().WaitsForPlayer() || GetChild() != nullptr;
    } else {
        standIn.PumpAnswers();
    }
    Qv::Memcard::MemcardManager* manager = Qv::Memcard::MemcardManager::Get();
    if (mFlow->IsFinished()) {
        Exit(mFlow->GetResult());
        return;
    }
    // A question on screen waits for the player as long as it takes.
    if (waitsForPlayer) {
        // Resetting the count means kMaxFrames limits only the time in which the operation itself
        // makes no progress. A player who answers after several minutes still leaves it the full
        // allowance.
        mFrames = 0;
        return;
    }
    // Nothing can move the operation on (no save manager, or it and the answers have gone
    // quiet), or it ran out of frames: it ends without a result.
    const bool quiet = manager == nullptr || (!standIn.HasPendingAnswers() && !manager->Package().ChainActive() &&
                                              !manager->Package().WaitingForAnswer());
    if (quiet || mFrames >= kMaxFrames) {
        char line[96];
        std::snprintf(line, sizeof line, "front end: save operation %d ended without a result\n", int(mOperation));
        host::DebugOutput(line);
        Exit(-1);
    }
}

FEMemcardStateManager* FECreateMemcardStateManager(int32_t operation)
{
    return new FEMemcardStateManager(operation);
}

// A front-end manager counts as busy from its construction to its destruction, so also before its
// Start and after its Exit. Without one, work in the save package or a pending autosave still
// makes this true; with no save manager the answer is false.
bool FEIsMemcardBusy()
{
    if (FEMemcardStateManager::Active() != nullptr)
        return true;
    Qv::Memcard::MemcardManager* manager = Qv::Memcard::MemcardManager::Get();
    return manager != nullptr && (!manager->Package().IsIdle() || manager->autosavePending);
}

// ---- the PC save-select screen ----

namespace {
FE::MoxMenuScreen* MakeSaveSelectTree(int32_t screenId, const char* movieName)
{
    return new FE::MoxMenuTree(screenId, movieName);
}
const bool gSaveSelectRow = FEScreenTable::Register(FEScreenIds::kPCSaveSelect, "PCSaveSelectMenu2", &MakeSaveSelectTree);

// Compares names without case, so "Anna" and "ANNA" are the same. The cast to unsigned char is
// needed because std::toupper is undefined for negative values, which a plain char above 0x7F can
// hold.
bool SameName(const std::string& a, const std::string& b)
{
    if (a.size() != b.size())
        return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (std::toupper(static_cast<unsigned char>(a[i])) != std::toupper(static_cast<unsigned char>(b[i])))
            return false;
    return true;
}
} // namespace

FEMemcardPCSaveSelectStateManager::FEMemcardPCSaveSelectStateManager(std::vector<std::string> entries)
    : FEStateManager(0), mEntries(std::move(entries))
{
    (void)gSaveSelectRow;
    FEManagerTableEntry(FEManagerKind::kPCSaveSelect) = this;
}

FEMemcardPCSaveSelectStateManager::~FEMemcardPCSaveSelectStateManager()
{
    FE::FEKeyboard& keyboard = FE::FEKeyboard::Get();
    // The listener is removed before Cancel, so that closing the keyboard cannot report back to an
    // object that is being destroyed.
    if (mKeyboardOpen) {
        keyboard.SetListener(nullptr);
        keyboard.Cancel();
    }
    if (FEManagerTableEntry(FEManagerKind::kPCSaveSelect) == this)
        FEManagerTableEntry(FEManagerKind::kPCSaveSelect) = nullptr;
}

void FEMemcardPCSaveSelectStateManager::Start()
{
    SetStateAndEnter(kList);
}

void FEMemcardPCSaveSelectStateManager::EnterState()
{
    if (GetState() != kList || FEScreenManager::Get().FindScreen(FEScreenIds::kPCSaveSelect) != nullptr)
        return;
    // The found saves, then the new profile's row.
    std::vector<FE::FETreeDataNode> rows;
    // One shown row is kept free for the new profile, so at most kShownRows - 1 saves are listed.
    // Saves beyond that have no row, but TypeName searches all entries and can still reach them by
    // name. The item id carries the index: entry 2 gets kFirstSaveItem + 2, and OnOptionSelected
    // subtracts it again.
    for (size_t i = 0; i < mEntries.size() && i < size_t(FE::MoxMenuTree::kShownRows) - 1; ++i) {
        FE::FETreeDataNode row;
        row.id = kFirstSaveItem + int32_t(i);
        row.text = "^" + mEntries[i];
        rows.push_back(row);
    }
    FE::FETreeDataNode fresh;
    fresh.id = kNewProfileItem;
    fresh.text = kNewProfileText;
    rows.push_back(fresh);
    if (auto* tree = dynamic_cast<FE::MoxMenuTree*>(PushScreenWithState(FEScreenIds::kPCSaveSelect, kList, 0)))
        tree->AddTreeLevel(rows, 0);
}

// While the keyboard is open, selecting means accepting the typed text, whatever row is
// highlighted beneath it. In the dialog states a selection is ignored, so the choice being
// confirmed cannot change underneath the question.
void FEMemcardPCSaveSelectStateManager::OnOptionSelected(int32_t item, int32_t b, int32_t c)
{
    (void)b, (void)c;
    if (GetState() == kTyping) {
        FE::FEKeyboard::Get().Accept();
        return;
    }
    if (GetState() != kList)
        return;
    if (item == kNewProfileItem)
        OpenKeyboard();
    else if (item >= kFirstSaveItem)
        PickEntry(item - kFirstSaveItem);
}

void FEMemcardPCSaveSelectStateManager::OpenKeyboard()
{
    FE::FEKeyboard& keyboard = FE::FEKeyboard::Get();
    keyboard.Activate(0, kKeyboardMode, int32_t(kMaxNameLength));
    keyboard.SetListener(this);
    mKeyboardOpen = true;
    SetState(kTyping);
    std::printf("front end: save select: the keyboard is open for a new profile's name (at most %d characters)\n",
                int(kMaxNameLength));
    std::fflush(stdout);
}

// The state goes back to kList before TypeName is called, because TypeName returns at once in any
// other state. A cancelled entry stops there, with the list usable again.
void FEMemcardPCSaveSelectStateManager::OnKeyboardDone(bool accepted, const char16_t* text)
{
    FE::FEKeyboard::Get().SetListener(nullptr);
    mKeyboardOpen = false;
    SetState(kList);
    if (!accepted)
        return;
    // The name as typed; characters outside ASCII cannot be a save's name.
    std::string name;
    bool plain = true;
    for (size_t i = 0; text != nullptr && text[i] != 0 && i < kMaxNameLength; ++i) {
        // One character outside ASCII rejects the whole text instead of being dropped from it, so
        // "Zoë" does not quietly become "Zo". The mask only keeps the conversion to char in range;
        // its result is not used for such a name.
        if (text[i] >= 0x80)
            plain = false;
        name += char(text[i] & 0x7F);
    }
    TypeName(plain ? name.c_str() : "");
}

void FEMemcardPCSaveSelectStateManager::OnPadAccept()
{
    if (GetState() == kTyping)
        FE::FEKeyboard::Get().Accept();
}

// Remembers the entry and asks before loading it. The index comes from an item id, so it is
// checked against the entries before use.
void FEMemcardPCSaveSelectStateManager::PickEntry(int32_t index)
{
    if (GetState() != kList || index < 0 || index >= int32_t(mEntries.size()))
        return;
    mChosen = mEntries[size_t(index)];
    mChosenEntry = index;
    mNewName = false;
    SetState(kConfirmLoad);
    FEDialogTwoButtons(kDialogLoad, 1);
}

// Cuts the name to kMaxNameLength, checks it, then decides between loading and creating. An
// invalid name leads to a one-button dialog and back to the list.
void FEMemcardPCSaveSelectStateManager::TypeName(const char* name)
{
    if (GetState() != kList)
        return;
    std::string typed = name != nullptr ? name : "";
    if (typed.size() > kMaxNameLength)
        typed.resize(kMaxNameLength);
    if (!Qv::Memcard::IsValidProfileName(typed)) {
        SetState(kNoName);
        FEDialogOneButton(kDialogNoName, 1, 0);
        return;
    }
    mChosen = typed;
    // A typed name that names a found entry loads that entry (names compare without case).
    for (size_t i = 0; i < mEntries.size(); ++i) {
        const std::string& entry = mEntries[i];
        // The typed name was cut to kMaxNameLength, so a longer entry is cut the same way for the
        // comparison; otherwise it could never match. The full entry name is then kept in mChosen.
        if (SameName(entry.size() > kMaxNameLength ? entry.substr(0, kMaxNameLength) : entry, typed)) {
            mChosen = entry;
            mChosenEntry = int32_t(i);
            mNewName = false;
            SetState(kConfirmLoad);
            FEDialogTwoButtons(kDialogLoad, 1);
            return;
        }
    }
    mChosenEntry = -1;
    mNewName = true;
    SetState(kConfirmCreate);
    FEDialogTwoButtons(kDialogCreate, 1);
}

// Stores the choice before Exit, since the parent delivers it when it hears of the exit. An
// existing save is passed by index and a new one by name. Moving to kRunning makes a further
// dialog button fall through to the default case.
void FEMemcardPCSaveSelectStateManager::Confirm()
{
    Qv::Memcard::SaveSelectChoice choice;
    if (mNewName) {
        choice.kind = Qv::Memcard::SaveSelectChoice::kNewName;
        choice.name = mChosen;
    } else {
        choice.kind = Qv::Memcard::SaveSelectChoice::kPickEntry;
        choice.entry = mChosenEntry;
    }
    FEMemcardFrontEnd::Get().SetProfileChoice(choice);
    SetState(kRunning);
    Exit(1);
}

void FEMemcardPCSaveSelectStateManager::OnDialogButton(int32_t button)
{
    const bool yes = button == 1;
    switch (GetState()) {
    case kConfirmLoad:
    case kConfirmCreate:
        if (yes)
            Confirm();
        else
            SetState(kList);
        return;
    case kNoName: SetState(kList); return;
    default: return;
    }
}

void FEMemcardPCSaveSelectStateManager::OnPadBack()
{
    if (GetState() == kList)
        Exit(0);
}

void FEMemcardPCSaveSelectStateManager::OnCommand(int32_t code)
{
    if (code == kCommandEsc)
        OnPadBack();
}

// ---- pause ----

namespace FE {

FEPauseStateManager::FEPauseStateManager(int32_t kind) : FEStateManager(kind)
{
    FEManagerTableEntry(FEManagerKind::kPause) = this;
}

FEPauseStateManager::~FEPauseStateManager()
{
    if (FEManagerTableEntry(FEManagerKind::kPause) == this)
        FEManagerTableEntry(FEManagerKind::kPause) = nullptr;
}

void FEPauseStateManager::Start()
{
    SetStateAndEnter(kMenu);
}

void FEPauseStateManager::EnterState()
{
    if (GetState() == kMenu && FEScreenManager::Get().FindScreen(kPauseScreen) == nullptr) {
        std::vector<FE::FETreeDataNode> items;
        FEAddStandardTreeNodes(kPauseTreeParent, items);
        if (auto* tree = dynamic_cast<FE::MoxMenuTree*>(PushScreenWithState(kPauseScreen, kMenu, -1)))
            tree->AddTreeLevel(items, 0);
    }
}

void FEPauseStateManager::OnScreenConstructed(int32_t screenId)
{
    if (screenId == kPauseScreen)
        SetFlagByte(1);
}

void FEPauseStateManager::OnOptionSelected(int32_t item, int32_t b, int32_t c)
{
    (void)b, (void)c;
    FEFlowHooks& hooks = FEGetFlowHooks();
    switch (item) {
    case kItemResume: Exit(0); return;
    case kItemMap: {
        FEStateManager* map = hooks.createWorldMap != nullptr ? hooks.createWorldMap(3) : FECreateStandInFlow("world map 3", 0, 12);
        PushChildManager(map, kWorldMap);
        return;
    }
    case kItemQuit:
        SetState(kQuitDialog);
        FEDialogTwoButtons(bStringHash("FE_PAUSE_QUIT_CONFIRM"), 1);
        return;
    case kItemDriverSkills: PushChildManager(CreateDriverSkillsFlow(0), kDriverSkills); return;
    case kItemPhoto: {
        FEStateManager* photo = hooks.createPhotoMode != nullptr ? hooks.createPhotoMode(0, -1) : nullptr;
        PushChildManager(photo != nullptr ? photo : FECreateStandInFlow("photo mode 0"), kPhoto);
        return;
    }
    case kItemPerformance: PushChildManager(CreateDriverSkillsFlow(2), kPerformance); return;
    case kItemPrivateMatch: {
        FEStateManager* match = hooks.createMatchmaking != nullptr ? hooks.createMatchmaking() : FECreateStandInFlow("private match");
        PushChildManager(match, kPrivateMatch);
        return;
    }
    default: return;
    }
}

// Button 1 confirms the quit; any other button returns to the menu. The state test drops button
// reports that do not belong to the quit question.
void FEPauseStateManager::OnDialogButton(int32_t button)
{
    if (GetState() != kQuitDialog)
        return;
    if (button != 1) { // "COMMON_NO"
        SetState(kMenu);
        return;
    }
    quitConfirmed = true;
    FEFlowHooks& hooks = FEGetFlowHooks();
    // The hook is called at most once, and its answer decides whether the quit can also end the
    // program. That needs all three: no map took the quit, no race status and no mission status.
    // In a race, for example, the pause only exits with 1 and the program goes on.
    const bool mapTookIt = hooks.worldMapQuitConfirmed != nullptr && hooks.worldMapQuitConfirmed();
    FENotifyMusicFlow("Quit", 0);
    // Quitting while roaming free (no map to hand the quit to, no race or mission running) leaves
    // the game: the program ends.
    IGameplay& gameplay = Seam<IGameplay>::Get();
    if (!mapTookIt && gameplay.RaceStatus() == nullptr && gameplay.MissionStatus() == nullptr) {
        std::printf("front end: pause menu: quit; the program ends\n");
        std::fflush(stdout);
        SetQuitRequested(true);
    }
    Exit(1);
}

// Every child except a map that chose an event leads back to the pause menu, whatever its exit
// code.
void FEPauseStateManager::OnChildExited(int32_t exitCode)
{
    // An event chosen on the map is started by the game: the pause ends so that it runs.
    if (GetState() == kWorldMap && exitCode == kWorldMapEventChosen) {
        Exit(0);
        return;
    }
    SetState(kMenu);
}

void FEPauseStateManager::OnPadBack()
{
    if (GetState() == kMenu)
        Exit(0);
}

void FEPauseStateManager::OnPadStart()
{
    if (GetState() == kMenu)
        Exit(0);
}

bool FEPauseStateManager::HandleMessage(int32_t message)
{
    return message == 10;
}

} // namespace FE

FEStateManager* FECreatePauseFlow(int32_t kind)
{
    return new FE::FEPauseStateManager(kind);
}

bool FEIsPauseFlowUp()
{
    return FEManagerTableEntry(FEManagerKind::kPause) != nullptr;
}

FEStateManager* CreateDriverSkillsFlow(int32_t kind)
{
    FEFlowHooks& hooks = FEGetFlowHooks();
    if (hooks.createDriverSkills != nullptr)
        if (FEStateManager* flow = hooks.createDriverSkills(kind))
            return flow;
    char what[32];
    std::snprintf(what, sizeof what, "%s %d", kind == 2 ? "performance" : "driver skills", int(kind));
    return FECreateStandInFlow(what);
}

// ---- bundles ----

void FEBundleStateManager::SetBundleHook(BundleHook hook)
{
    gBundleHook = hook;
}

FEBundleStateManager::FEBundleStateManager(const char* bundle, FEStateManager* child)
    : FEStateManager(0), mBundle(bundle != nullptr ? bundle : ""), mWrapped(child)
{
    FEManagerTableEntry(FEManagerKind::kBundle) = this;
}

// The wrapped flow belongs to this object until Start pushes it, so it is deleted here only if
// that never happened. The bundle is released here if OnChildExited has not done so, as when there
// was no child to run.
FEBundleStateManager::~FEBundleStateManager()
{
    if (!mChildStarted && mWrapped != nullptr)
        delete mWrapped;
    if (mLoaded && gBundleHook != nullptr)
        gBundleHook(mBundle.c_str(), false);
    if (FEManagerTableEntry(FEManagerKind::kBundle) == this)
        FEManagerTableEntry(FEManagerKind::kBundle) = nullptr;
}

// The bundle is loaded before the child is pushed, so the child can use its contents from its own
// Start. With no child the flow exits with 0 at once and leaves the release to the destructor.
void FEBundleStateManager::Start()
{
    if (gBundleHook != nullptr)
        gBundleHook(mBundle.c_str(), true);
    mLoaded = true;
    if (mWrapped == nullptr) {
        Exit(0);
        return;
    }
    mChildStarted = true;
    PushChildManager(mWrapped, 1);
}

void FEBundleStateManager::Update()
{
    // The child went without exiting (it cannot: it is the bundle's reason to exist).
    if (GetChild() == nullptr && GetStatus() == kStatusNone && mChildStarted)
        Exit(0);
}

// Forgets the finished child, releases the bundle and passes the child's exit code on to the
// parent. Clearing mLoaded stops the destructor from releasing the bundle a second time.
void FEBundleStateManager::OnChildExited(int32_t exitCode)
{
    mWrapped = nullptr;
    if (mLoaded && gBundleHook != nullptr)
        gBundleHook(mBundle.c_str(), false);
    mLoaded = false;
    Exit(exitCode);
}

bool FEBundleStateManager::HandleMessage(int32_t message)
{
    (void)message;
    return false;
}

FEBundleStateManager* CreateMessengerOverlayStateManager(int32_t kind)
{
    FEFlowHooks& hooks = FEGetFlowHooks();
    char what[32];
    std::snprintf(what, sizeof what, "messenger %d", int(kind));
    FEStateManager* messenger = hooks.createMessenger != nullptr ? hooks.createMessenger(kind) : FECreateStandInFlow(what);
    return new FEBundleStateManager(kMessengerBundle, messenger);
}
