#include "game/frontend/framework/FEPadInput.h"

#include "game/core/attrib/AttribKey.h"
#include "game/engine/stages/GameFlowState.h"
#include "game/frontend/framework/FEDialog.h"
#include "game/frontend/framework/FEInput.h"
#include "game/frontend/framework/FEManager.h"
#include "game/frontend/framework/FEScreenCommands.h"
#include "game/frontend/framework/FEScreenManager.h"
#include "game/frontend/framework/MoviePlayerZT.h"
#include "game/frontend/framework/MoxMenuScreen.h"
#include "game/input/ActionID.h"
#include "game/input/ActionQueue.h"
#include "game/input/ControlMapping.h"
#include "game/input/InputPortTable.h"

#include <algorithm>
#include <cstdio>

namespace {

// Kept to the end of the run (a process-wide object, like the input system it reads).
ActionQueue* gQueue = nullptr;
bool gDriven = false;
int32_t gPresses = 0;
// The dialog screen the player moves among the buttons of, and the button highlighted.
const FE::FEDialogScreen* gDialog = nullptr;
int32_t gDialogButton = 0;

// The pause-request kind of the pause menu.
constexpr uint32_t kPauseMenuRequest = 6;

struct PadButton {
    int32_t action;
    const char* name;
    int32_t button; // FEStateManager::Button, -1 for none
};
constexpr PadButton kPadButtons[] = {
    {FRONTENDACTION_UP, "UP", -1},
    {FRONTENDACTION_DOWN, "DOWN", -1},
    {FRONTENDACTION_LEFT, "LEFT", FEStateManager::kButtonLeft},
    {FRONTENDACTION_RIGHT, "RIGHT", FEStateManager::kButtonRight},
    {FRONTENDACTION_ACCEPT, "ACCEPT", FEStateManager::kButtonAccept},
    {FRONTENDACTION_CANCEL, "BACK", FEStateManager::kButtonBack},
    {FRONTENDACTION_START, "START", FEStateManager::kButtonStart},
    {FRONTENDACTION_BUTTON4, "BUTTON4", FEStateManager::kButton4},
    {FRONTENDACTION_BUTTON5, "BUTTON5", FEStateManager::kButton5},
    {FRONTENDACTION_RTRIGGER, "RTRIGGER", FEStateManager::kButtonRTrigger},
};

const PadButton* FindButton(int32_t action)
{
    for (const PadButton& b : kPadButtons)
        if (b.action == action)
            return &b;
    return nullptr;
}

void Said(const char* name, const char* where)
{
    std::printf("front end: pressed %s %s\n", name, where);
    std::fflush(stdout);
}

// Tells every screen on the stack whether it has the pad (the top one does); true when the top
// screen's movie takes the pad itself.
bool TellScreensInput(FEScreenManager& screens)
{
    FE::MoxMenuScreen* top = screens.Top();
    bool taken = false;
    for (int32_t i = 0, n = screens.Depth(); i < n; ++i) {
        FE::MoxMenuScreen* screen = screens.At(i);
        const bool takes = screen->TellInput(screen == top);
        if (screen == top)
            taken = takes;
    }
    return taken;
}

// The presses a screen movie hears through the UI runtime (the others stay the flows' buttons).
bool TakenByMovie(int32_t action)
{
    return action == FRONTENDACTION_UP || action == FRONTENDACTION_DOWN || action == FRONTENDACTION_LEFT ||
           action == FRONTENDACTION_RIGHT || action == FRONTENDACTION_ACCEPT || action == FRONTENDACTION_CANCEL ||
           action == FRONTENDACTION_START;
}

} // namespace

namespace FEPadInput {

void Pump(FEManager& root)
{
    // The queue is made once the first port holds its device (its mapping is built from it).
    if (gQueue == nullptr) {
        if (GetInputPortTable().Device(0) == nullptr)
            return;
        gQueue = new ActionQueue(0, Attrib::StringToKey(kConfigName), kConfigName, false);
    }
    // A bounded drain: the queue holds at most its capacity.
    for (int i = 0; i < ActionQueue::kCapacity && !gQueue->IsEmpty(); ++i) {
        const int32_t action = gQueue->PeekAction()->action;
        const float value = gQueue->PeekAction()->value;
        gQueue->PopAction();
        // The analog readers (sliders, the paint wheel, the vinyl handles) hear every action.
        FEAnalogInput::Feed(0, action, value);
        Press(root, action);
    }
    // A press is queued once, when the key goes down; the readers also hear how far each of their
    // actions is held now, so a held key keeps sliding until it is let go.
    // One walk of the mapping: an action bound to several controls is held as far as the furthest.
    if (const ControlMapping* mapping = gQueue->Mapping()) {
        float held[FEAnalogInput::kActions] = {};
        for (const ControlMapNode* n = mapping->First(); n != nullptr; n = mapping->Next(n))
            for (int i = 0; i < FEAnalogInput::kActions; ++i)
                if (n->action == FEAnalogInput::kActionIds[i])
                    held[i] = std::max(held[i], n->current);
        for (int i = 0; i < FEAnalogInput::kActions; ++i)
            FEAnalogInput::Hold(0, FEAnalogInput::kActionIds[i], held[i]);
    }
}

bool Press(FEManager& root, int32_t actionId)
{
    const PadButton* button = FindButton(actionId);
    if (button == nullptr)
        return false;
    // A front-end key skips a full-screen movie that may be skipped; the key then goes on to the
    // screen under it.
    if (MoviePlayerZT::OnKey())
        Said(button->name, "skipped the movie");
    FEScreenManager& screens = FEScreenManager::Get();
    const bool frontEnd = GameFlowState::GetPhase() == GameFlowState::kFrontEnd || root.GetChild() != nullptr;
    if (!frontEnd) {
        // In play with no flow up only start reaches the front end: it asks for the pause menu.
        if (actionId != FRONTENDACTION_START || GameFlowState::GetPhase() != GameFlowState::kInGame)
            return false;
        ++gPresses;
        gDriven = true;
        Said(button->name, "in play: the pause menu is asked for");
        root.OnPauseRequest(kPauseMenuRequest, 0, 0, nullptr);
        return true;
    }
    ++gPresses;
    gDriven = true;
    // The top screen has the pad; a movie that takes it hears the press through the UI runtime
    // and makes the choice itself (its script calls the screen natives). The others are told
    // they do not have it, so that one press reaches one screen.
    FE::MoxMenuScreen* top = screens.Top();
    const bool movieTakes = TellScreensInput(screens) && TakenByMovie(actionId);
    if (FEUiControllerInput* input = FEGetUiControllerInput()) {
        input->OnAction(0, actionId, true);
        input->OnAction(0, actionId, false);
    }
    char where[96];
    std::snprintf(where, sizeof where, "on screen %d", top != nullptr ? int(top->GetId()) : -1);
    if (movieTakes) {
        std::snprintf(where, sizeof where, "on screen %d (to its movie)", int(top->GetId()));
        Said(button->name, where);
        return true;
    }
    auto* tree = dynamic_cast<FE::MoxMenuTree*>(top);
    const std::vector<FE::FETreeDataNode>* rows = tree != nullptr ? tree->TopLevel() : nullptr;
    if (rows != nullptr && !rows->empty() &&
        (actionId == FRONTENDACTION_UP || actionId == FRONTENDACTION_DOWN || actionId == FRONTENDACTION_ACCEPT)) {
        const int32_t count = int32_t(rows->size());
        int32_t row = tree->Selected();
        if (actionId != FRONTENDACTION_ACCEPT)
            row = (row + (actionId == FRONTENDACTION_DOWN ? 1 : count - 1)) % count;
        const int32_t item = (*rows)[size_t(row)].id;
        tree->HighlightItem(item);
        std::snprintf(where, sizeof where, "on screen %d (row %d of %d, item %d)", int(top->GetId()), int(row + 1),
                      int(count), int(item));
        Said(button->name, where);
        if (actionId == FRONTENDACTION_ACCEPT)
            FEScreenInput::Queue(FEScreenInput::kOptionSelected, item, row, 0);
        else
            FEScreenInput::Queue(FEScreenInput::kOptionHighlighted, item, row);
        return true;
    }
    // A dialog with buttons: left, right, up and down move among its buttons, accept answers the
    // one highlighted (the first when the dialog goes up).
    auto* dialog = dynamic_cast<FE::FEDialogScreen*>(top);
    const int32_t buttons = dialog != nullptr ? dialog->Config().buttonCount : 0;
    if (buttons > 0 && actionId != FRONTENDACTION_CANCEL && actionId != FRONTENDACTION_START) {
        if (dialog != gDialog) {
            gDialog = dialog;
            gDialogButton = 0;
        }
        if (actionId != FRONTENDACTION_ACCEPT) {
            const bool forward = actionId == FRONTENDACTION_RIGHT || actionId == FRONTENDACTION_DOWN;
            gDialogButton = (gDialogButton + (forward ? 1 : buttons - 1)) % buttons;
        }
        std::snprintf(where, sizeof where, "on screen %d (dialog button %d of %d, \"%.32s\")", int(top->GetId()),
                      int(gDialogButton + 1), int(buttons), dialog->Config().buttons[gDialogButton]);
        Said(button->name, where);
        if (actionId == FRONTENDACTION_ACCEPT) {
            FEScreenInput::Queue(FEScreenInput::kDialogButton, gDialogButton);
            gDialog = nullptr;
        }
        return true;
    }
    Said(button->name, where);
    if (button->button >= 0)
        FEScreenInput::Queue(FEScreenInput::kButton, button->button);
    return true;
}

bool PlayerDriven()
{
    return gDriven;
}

void SetPlayerDriven(bool driven)
{
    gDriven = driven;
}

int32_t Presses()
{
    return gPresses;
}

void Shutdown()
{
    delete gQueue;
    gQueue = nullptr;
}

} // namespace FEPadInput
