/*
 * Turns the requests of the running save flows into front end screens and carries the player's
 * answers back. ShowDialog and ShowMessage push a dialog and hand it to Present, which records it
 * in mDialog; Answer, ClearMessage, LeaveScreen, Reset or a newer dialog ends that. mAnswered
 * marks the dialog whose answer is being handled, so that it is not left a second time. The
 * save-select screen works in two steps: ChooseProfile starts it and returns kPending, and
 * DeliverChoice later passes on the choice stored in between.
 */
#include "game/frontend/framework/FEMemcardFrontEnd.h"

#include "game/core/UCrc32.h"
#include "game/data/public/IData.h"
#include "game/data/save/MemcardEntry.h"
#include "game/data/save/MemcardFlowGlue.h"
#include "game/data/save/MemcardFlows.h"
#include "game/engine/Seam.h"
#include "game/engine/events/PellianSystem.h"
#include "game/frontend/framework/FEDialog.h"
#include "game/frontend/framework/FEFlowHooks.h"
#include "game/frontend/framework/FEFlows.h"
#include "game/frontend/framework/FELanguage.h"
#include "game/frontend/framework/FEManager.h"
#include "game/frontend/framework/FEScreenManager.h"
#include "game/gameplay/public/IGameplay.h"
#include "host/DebugOutput.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <string>

namespace {

using MemcardFlow = Qv::Memcard::FEStateManager;

constexpr uint32_t kFrontendPort = 0x4B505784u;
constexpr uint32_t kNotifyAutoSave = UCrc32::Constant("MNotifyAutoSave");
// The flows' dialogs carry no caller value of their own.
constexpr int32_t kDialogValue = 0;

// A 16-bit text as UTF-8, at most `limit` bytes (a sequence is never cut).
std::string Utf8(const char16_t* text, size_t limit)
{
    if (text == nullptr)
        return std::string();
    std::string out(limit + 1, '\0');
    out.resize(FEConvertWideToUTF8(out.data(), out.size(), reinterpret_cast<const uint16_t*>(text)));
    return out;
}

// The running save operation's deepest flow.
MemcardFlow* DeepestFlow()
{
    // Null when no save operation runs; Answer and PadBack then still take the input but tell no
    // flow.
    Qv::Memcard::FEMemcardStateManager* root = Qv::Memcard::FEMemcardStateManager::Active();
    return root != nullptr ? root->Deepest() : nullptr;
}

void Say(const std::string& text)
{
    std::printf("front end: save: %s\n", text.c_str());
    std::fflush(stdout);
}

} // namespace

FEMemcardFrontEnd& FEMemcardFrontEnd::Get()
{
    static FEMemcardFrontEnd frontEnd;
    return frontEnd;
}

// ---- dialogs ----

void FEMemcardFrontEnd::Present(bool message)
{
    // A dialog of the flows still up is replaced: it leaves without telling anybody.
    if (mDialog != nullptr && mDialog != mAnswered)
        LeaveDialog(nullptr, false);
    else if (mDialog != nullptr)
        mDialog = nullptr;
    // Both callers get here only after their push succeeded, so the active dialog screen is the
    // new one.
    mDialog = FEDialogScreenActive();
    mMessage = message;
    const FE::FEDialogConfig& c = FE::FEDialogConfig::Current();
    mDialogButtons = c.buttonCount;
    std::string line = "dialog " + std::to_string(c.buttonCount) + " button(s): \"" + c.message + "\"";
    for (int32_t i = 0; i < c.buttonCount; ++i)
        line += std::string(" [") + c.buttons[i] + "]";
    // Reset leaves this list alone, so it keeps growing from one operation to the next.
    mShown.push_back(line);
    Say(line);
}

void FEMemcardFrontEnd::ShowDialog(MemcardFlow&, int buttons, uint32_t key, bool flag)
{
    // The two-button form serves every count from 2 up, and `flag` matters only to the one-button
    // form.
    FE::FEDialogScreen* shown = buttons >= 2 ? FEDialogTwoButtons(key, kDialogValue)
                                             : FEDialogOneButton(key, kDialogValue, flag ? 1 : 0);
    if (shown == nullptr) {
        host::DebugOutput("front end: the dialog screen cannot be pushed; a save dialog is not shown\n");
        return;
    }
    Present(false);
}

void FEMemcardFrontEnd::ShowMessage(MemcardFlow&, const char16_t* text, int buttons, const char16_t* const* buttonTexts)
{
    std::string texts[FE::FEDialogConfig::kMaxButtons];
    // Keeps the index inside `texts`: -1 becomes 0, and a count above kMaxButtons becomes
    // kMaxButtons. With a null `buttonTexts` the count still stands, so 2 buttons go on as two
    // empty captions, not as nulls.
    const int count = std::clamp(buttons, 0, int(FE::FEDialogConfig::kMaxButtons));
    for (int i = 0; i < count && buttonTexts != nullptr; ++i)
        texts[i] = Utf8(buttonTexts[i], FE::FEDialogConfig::kButtonSize - 1);
    const std::string message = Utf8(text, FE::FEDialogConfig::kMessageSize - 1);
    FE::FEDialogConfig::Create(message.c_str(), count > 0 ? texts[0].c_str() : nullptr,
                               count > 1 ? texts[1].c_str() : nullptr, count > 2 ? texts[2].c_str() : nullptr);
    if (FEDialogShow(kDialogValue) == nullptr) {
        host::DebugOutput("front end: the dialog screen cannot be pushed; a save message is not shown\n");
        return;
    }
    Present(true);
}

void FEMemcardFrontEnd::ClearMessage(MemcardFlow&)
{
    // A dialog put up by ShowDialog has mMessage false and stays; only a package message is taken
    // back.
    if (mDialog == nullptr || !mMessage)
        return;
    LeaveDialog(nullptr, true);
}

void FEMemcardFrontEnd::LeaveScreen(MemcardFlow& flow, uint32_t)
{
    if (mDialog == nullptr) {
        // Nothing of the flows is on screen: the flow goes on at once.
        MemcardFlow::QueueScreenGone(&flow);
        return;
    }
    LeaveDialog(&flow, false);
}

void FEMemcardFrontEnd::LeaveDialog(MemcardFlow* tell, bool tellDeepest)
{
    // The fields are cleared before any notice is queued, and `dialog` keeps the pointer for the
    // test against mAnswered.
    FE::FEDialogScreen* dialog = mDialog;
    mDialog = nullptr;
    mMessage = false;
    // The one being answered is leaving already (the answer left it); any other leaves now. The
    // screen stack pops it in its own time, before anything pushed after; the flows go on once
    // the call that left it has returned, as they would after the pop.
    if (dialog != mAnswered && FEScreenManager::Get().Holds(dialog))
        FEScreenManager::Get().LeaveScreen(0);
    if (tell != nullptr)
        MemcardFlow::QueueScreenGone(tell);
    if (tellDeepest)
        MemcardFlow::QueueScreenGone(nullptr);
}

bool FEMemcardFrontEnd::Answer(int32_t button)
{
    // The second test turns away an answer given while some other dialog is the active one.
    if (mDialog == nullptr || mDialog != FEDialogScreenActive())
        return false;
    MemcardFlow::Scope scope;
    FE::FEDialogScreen* answered = mDialog;
    // Set before the flow runs, because OnDialogButton may come back into ShowDialog or
    // LeaveScreen. If dialog A is answered and the flow shows B from inside that call, Present
    // drops A without leaving a screen, mDialog becomes B, and the comparison with `answered`
    // below then keeps B up.
    mAnswered = answered;
    const FE::FEDialogConfig& c = answered->Config();
    // `button` counts from 0 and the log from 1: button 1 of 2 is logged as "button 2 of 2" with
    // the caption buttons[1]. An index out of range is logged without a caption.
    Say("the player answered button " + std::to_string(button + 1) + " of " + std::to_string(c.buttonCount) +
        (button >= 0 && button < c.buttonCount ? std::string(", \"") + c.buttons[button] + "\"" : std::string()));
    if (MemcardFlow* flow = DeepestFlow())
        flow->OnDialogButton(button);
    // The dialog has gone once answered, unless the flow already replaced or left it.
    if (mDialog == answered)
        LeaveDialog(nullptr, true);
    // Cleared only after LeaveDialog has compared against it. A pointer left here could match a
    // later dialog at the same address, which would then never be left.
    mAnswered = nullptr;
    return true;
}

bool FEMemcardFrontEnd::PadBack()
{
    if (mDialog == nullptr)
        return false;
    MemcardFlow::Scope scope;
    // mDialog is not touched here: whether Back closes the dialog is up to the flow.
    if (MemcardFlow* flow = DeepestFlow())
        flow->OnPadBack();
    return true;
}

bool FEMemcardFrontEnd::WaitsForPlayer() const
{
    // A message without buttons is the package's to take back; one with buttons waits for the
    // player's press.
    if (mDialog != nullptr && mDialogButtons > 0 && FEScreenManager::Get().Holds(mDialog))
        return true;
    const Qv::Memcard::FEMemcardPCSaveSelectStateManager* select = Qv::Memcard::FEMemcardPCSaveSelectStateManager::Running();
    return select != nullptr && select->WaitsForChoice();
}

void FEMemcardFrontEnd::Reset()
{
    // Holds keeps this from leaving some other screen when the dialog has already been popped.
    // Unlike LeaveDialog, no flow is told.
    if (mDialog != nullptr && FEScreenManager::Get().Holds(mDialog))
        FEScreenManager::Get().LeaveScreen(0);
    mDialog = nullptr;
    mAnswered = nullptr;
    mMessage = false;
    mHasChoice = false;
    mChoice = {};
}

// ---- the save-select screen ----

Qv::Memcard::SaveSelectChoice FEMemcardFrontEnd::ChooseProfile(const std::vector<const Qv::Memcard::MemcardEntry*>& entries)
{
    Qv::Memcard::SaveSelectChoice choice;
    FEMemcardStateManager* operation = FEMemcardStateManager::Active();
    if (operation == nullptr) {
        host::DebugOutput("front end: no save operation runs to show the save-select screen; nothing is chosen\n");
        return choice;
    }
    std::vector<std::string> names;
    // A null entry still takes its place as an empty name, so the names after it keep the same
    // index as in `entries`.
    for (const Qv::Memcard::MemcardEntry* e : entries)
        names.push_back(e != nullptr ? e->name : "");
    // Drops a choice left over from an earlier screen, which DeliverChoice would otherwise hand to
    // this one.
    mHasChoice = false;
    std::string line = "the save-select screen lists " + std::to_string(names.size()) + " save(s)";
    for (size_t i = 0; i < names.size(); ++i)
        line += (i == 0 ? ": \"" : ", \"") + names[i] + "\"";
    Say(line);
    operation->ShowSaveSelect(std::move(names));
    choice.kind = Qv::Memcard::SaveSelectChoice::kPending;
    return choice;
}

void FEMemcardFrontEnd::DeliverChoice()
{
    Qv::Memcard::FEMemcardPCSaveSelectStateManager* select = Qv::Memcard::FEMemcardPCSaveSelectStateManager::Running();
    // Returning before mHasChoice is touched keeps a stored choice for a flow that begins to wait
    // later.
    if (select == nullptr || !select->WaitsForChoice())
        return;
    // Without a stored choice a default one goes on, so the waiting flow still gets an answer. The
    // flag is cleared before Choose runs, so a choice is delivered once and one set during that
    // call is kept.
    const Qv::Memcard::SaveSelectChoice choice = mHasChoice ? mChoice : Qv::Memcard::SaveSelectChoice{};
    mHasChoice = false;
    switch (choice.kind) {
    case Qv::Memcard::SaveSelectChoice::kPickEntry: Say("the player picked save " + std::to_string(choice.entry + 1)); break;
    case Qv::Memcard::SaveSelectChoice::kNewName: Say("the player typed the new profile \"" + choice.name + "\""); break;
    default: Say("the player left the save-select screen"); break;
    }
    select->Choose(choice);
}

// ---- the rest of the front end ----

void FEMemcardFrontEnd::SetInputFlag(bool on) { FEScreenManager::Get().inputFlag = on; }

bool FEMemcardFrontEnd::InBootFlow() { return FEManagerTableEntry(FEManagerKind::kBootFlow) != nullptr; }

bool FEMemcardFrontEnd::TellWorldMap()
{
    if (Qv::Memcard::GetWorldMapFlow() == nullptr)
        return false;
    Qv::Memcard::WorldMapForwardA(1);
    return true;
}

bool FEMemcardFrontEnd::SetShowroomFlag()
{
    FEFlowHooks& hooks = FEGetFlowHooks();
    // False can mean that no hook is installed or that the hook itself refused.
    return hooks.showroomSetFlag != nullptr && hooks.showroomSetFlag();
}

void FEMemcardFrontEnd::EnterCareerFromFrontEnd()
{
    // The mode change is skipped without a root manager, but gameplay is told either way.
    if (FEManager* root = FEManager::Get())
        root->SetMode(FEManager::kModeCareer);
    Seam<IGameplay>::Get().EnterCareerFromFrontEnd();
    Say("career play starts");
}

void FEMemcardFrontEnd::NotifyAutoSave()
{
    Pellian::Message message{kNotifyAutoSave, 0, uint32_t(sizeof(Pellian::Message)), 0};
    Pellian::PortMessage::SendNow(&message, kFrontendPort);
}

void FEMemcardFrontEnd::PopBusyScreen() { FEHideBusyScreen(); }

void FEMemcardFrontEnd::Unpause()
{
    if (FEManager* root = FEManager::Get())
        root->HandleUnpauseRequest();
}
