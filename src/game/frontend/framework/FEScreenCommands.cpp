/*
 * Carries the choices a UI movie's script makes to the front-end flows, which hear of them only
 * when Run is called. Natives on the command object read their script arguments and put an Input
 * in a fixed array; Run copies that batch out, empties the array and hands the inputs over in the
 * order they came. Selections and highlights go to the deepest flow, buttons and commands to the
 * root manager, dialog answers to the dialog code and finished transitions to the screen stack.
 * The array and its count are plain globals without a lock, so queueing and running belong on one
 * thread.
 */
#include "game/frontend/framework/FEScreenCommands.h"

#include "game/frontend/framework/FEDialog.h"
#include "game/frontend/framework/FEScreenManager.h"
#include "game/frontend/public/FEStateManager.h"
#include "game/frontend/framework/MoxManager.h"
#include "game/frontend/framework/MoxMenuScreen.h"
#include "game/frontend/framework/ScreenCommandObject.h"
#include "host/DebugOutput.h"
#include <cstdio>
#include <cstring>
#include <vector>
#include "packages/mox/player/MoxScriptAccess.h"
#include "packages/mox/script/MoxCmdParser.h"
#include "packages/mox/script/MoxObject.h"

namespace {

struct Input {
    FEScreenInput::Kind kind;
    int32_t a, b, c;
};
Input gQueue[FEScreenInput::kCapacity];
int32_t gCount = 0;

// When MoxGetArgInt reports failure the argument counts as 0, so a native still queues its input
// with zeros in place of what it could not read.
int32_t Arg(int32_t n)
{
    int32_t value = 0;
    return MoxGetArgInt(n, &value) ? value : 0;
}

// What a movie that has the pad chose, said on standard output as the pad presses are ("front
// end: screen 39's movie highlighted row 2 of 5, item 11").
void SayChoice(FEScreenInput::Kind kind, int32_t a, int32_t b)
{
    // The screen named is the one on top while the native runs; by the time Run handles the input
    // another may be there.
    FE::MoxMenuScreen* top = FEScreenManager::Get().Top();
    if (top == nullptr)
        return;
    char line[160];
    if (kind == FEScreenInput::kOptionSelected || kind == FEScreenInput::kOptionHighlighted) {
        const auto* tree = dynamic_cast<FE::MoxMenuTree*>(top);
        const std::vector<FE::FETreeDataNode>* rows = tree != nullptr ? tree->TopLevel() : nullptr;
        // The row index b counts from 0 and is printed from 1: b = 1 on a tree of five rows gives
        // "row 2 of 5". A top screen that is no tree gives "of 0".
        std::snprintf(line, sizeof line, "front end: screen %d's movie %s row %d of %d, item %d\n", int(top->GetId()),
                      kind == FEScreenInput::kOptionSelected ? "chose" : "highlighted", int(b + 1),
                      rows != nullptr ? int(rows->size()) : 0, int(a));
    } else if (kind == FEScreenInput::kDialogButton) {
        const auto* dialog = dynamic_cast<FE::FEDialogScreen*>(top);
        // The index comes from the script, so it is checked against the dialog's button count
        // before buttons[a] is read; an index outside it prints an empty label.
        const bool known = dialog != nullptr && a >= 0 && a < dialog->Config().buttonCount;
        std::snprintf(line, sizeof line, "front end: screen %d's movie chose dialog button %d of %d, \"%.32s\"\n",
                      int(top->GetId()), int(a + 1), dialog != nullptr ? int(dialog->Config().buttonCount) : 0,
                      known ? dialog->Config().buttons[a] : "");
    } else {
        return;
    }
    std::fputs(line, stdout);
    std::fflush(stdout);
}

// The kind is a template parameter because a native's own parameters have no place for it; each
// kind thus gets a function of its own to register.
template <FEScreenInput::Kind K>
MoxValue* QueueNative(MoxValue*, int32_t)
{
    SayChoice(K, Arg(0), Arg(1));
    FEScreenInput::Queue(K, Arg(0), Arg(1), Arg(2));
    return MoxValue::GetUndefined();
}

// The button fills a, so the script's arguments move up by one: its argument 0 becomes b and its
// argument 1 becomes c.
template <int32_t B>
MoxValue* ButtonNative(MoxValue*, int32_t)
{
    FEScreenInput::Queue(FEScreenInput::kButton, B, Arg(0), Arg(1));
    return MoxValue::GetUndefined();
}

// The command object the movies call.
class ScreenCommands final : public MoxCmdParser {
public:
    ScreenCommands() : MoxCmdParser(kScreenCommandsName) {}
    // These strings are the names scripts call, so renaming one here without changing the movies
    // cuts that call off.
    void RegisterCommands() override
    {
        SetMember("PadAccept", MoxNativeFunction::Create(&ButtonNative<FEStateManager::kButtonAccept>));
        SetMember("PadBack", MoxNativeFunction::Create(&ButtonNative<FEStateManager::kButtonBack>));
        SetMember("PadLeft", MoxNativeFunction::Create(&ButtonNative<FEStateManager::kButtonLeft>));
        SetMember("PadRight", MoxNativeFunction::Create(&ButtonNative<FEStateManager::kButtonRight>));
        SetMember("PadStart", MoxNativeFunction::Create(&ButtonNative<FEStateManager::kButtonStart>));
        SetMember("PadButton3", MoxNativeFunction::Create(&ButtonNative<FEStateManager::kButton3>));
        SetMember("PadButton4", MoxNativeFunction::Create(&ButtonNative<FEStateManager::kButton4>));
        SetMember("PadButton5", MoxNativeFunction::Create(&ButtonNative<FEStateManager::kButton5>));
        SetMember("PadRTrigger", MoxNativeFunction::Create(&ButtonNative<FEStateManager::kButtonRTrigger>));
        SetMember("TreePadRight", MoxNativeFunction::Create(&ButtonNative<FEStateManager::kButtonTreeRight>));
        SetMember("OptionSelected", MoxNativeFunction::Create(&QueueNative<FEScreenInput::kOptionSelected>));
        SetMember("OptionHighlighted", MoxNativeFunction::Create(&QueueNative<FEScreenInput::kOptionHighlighted>));
        SetMember("DialogButton", MoxNativeFunction::Create(&QueueNative<FEScreenInput::kDialogButton>));
        SetMember("SendCommand", MoxNativeFunction::Create(&QueueNative<FEScreenInput::kCommand>));
        SetMember("EnterComplete", MoxNativeFunction::Create(&QueueNative<FEScreenInput::kEnterComplete>));
    }
};

// The tree menu on top keeps the row its movie highlighted or chose, so that the flows read the
// row the player sees.
void FollowTreeHighlight(int32_t item)
{
    // The cast gives null for an empty stack and for a top screen that is no tree, and then
    // nothing changes.
    if (auto* tree = dynamic_cast<FE::MoxMenuTree*>(FEScreenManager::Get().Top()))
        tree->HighlightItem(item);
}

} // namespace

namespace FEScreenInput {

bool Queue(Kind kind, int32_t a, int32_t b, int32_t c)
{
    if (gCount >= kCapacity) {
        host::DebugOutput("front end: screen input queue full; an input is dropped\n");
        return false;
    }
    // Slots fill from 0 and the count is the next free one, so a full queue keeps its 32 oldest
    // inputs and loses the newest.
    gQueue[gCount++] = Input{kind, a, b, c};
    return true;
}

void Run(FEStateManager& root)
{
    // What the inputs queue while they run waits for the next frame.
    Input inputs[kCapacity];
    const int32_t count = gCount;
    for (int32_t i = 0; i < count; ++i)
        inputs[i] = gQueue[i];
    // Emptied before the first handler runs, since handlers may call Queue. With three inputs
    // copied, one queued by the first handler lands in gQueue[0] and leaves Pending at 1, while
    // the loop still reads its own three.
    gCount = 0;
    for (int32_t i = 0; i < count; ++i) {
        const Input& in = inputs[i];
        switch (in.kind) {
        case kButton: root.HandleButtonPress(in.a, in.b, in.c); break;
        case kOptionSelected:
            // The highlight moves before the flow is told, so a flow that reads the tree's row in
            // its handler finds the new one.
            FollowTreeHighlight(in.a);
            // Deepest is asked again for each input, because an earlier one in the batch may have
            // started or ended a flow.
            root.Deepest()->OnOptionSelected(in.a, in.b, in.c);
            break;
        case kOptionHighlighted:
            FollowTreeHighlight(in.a);
            root.Deepest()->OnOptionHighlighted(in.a, in.b);
            break;
        case kDialogButton: FEDialogAnswer(in.a); break;
        case kCommand: root.SendCommand(in.a); break;
        case kEnterComplete: FEScreenManager::Get().EnterComplete(); break;
        }
    }
}

int32_t Pending()
{
    return gCount;
}

// Only what is still in the array is dropped; a batch Run has already copied out goes on to its
// end.
void Clear()
{
    gCount = 0;
}

} // namespace FEScreenInput

bool FERegisterScreenCommands()
{
    // Made once per runtime: a runtime that outlived an earlier host keeps the object it was
    // given then, and one started again gets a new one.
    return FE::RegisterScreenCommands<ScreenCommands>(kScreenCommandsName);
}
