/*
 * Routes the game window's key events into the front end through plain functions gathered in one
 * hooks record, which is installed in the render display configuration. Each function looks up its
 * manager or keyboard when called, so the record holds no pointer that could go stale.
 */
#include "game/frontend/framework/FEKeyHooks.h"

#include "game/frontend/framework/FEDialog.h"
#include "game/frontend/framework/FEManager.h"

namespace {

bool HasFrontEndManager() { return FEManager::Get() != nullptr; }

void SendFrontEndCommand(int command)
{
    // Looked up again here because an earlier HasFrontEndManager answer may no longer hold.
    if (FEManager* root = FEManager::Get())
        root->SendCommand(command);
}

void KeyboardCharacter(char16_t character) { FE::FEKeyboard::Get().OnKeyChar(character); }

void KeyboardAction(int virtualKey)
{
    FE::FEKeyboard& keyboard = FE::FEKeyboard::Get();
    switch (virtualKey) {
    case 33: keyboard.PageUp(); break;
    case 34: keyboard.PageDown(); break;
    case 35: keyboard.CaretToEnd(); break;
    case 36: keyboard.CaretToStart(); break;
    default: break;
    }
}

} // namespace

eKeyHooks FEMakeKeyHooks()
{
    eKeyHooks hooks;
    hooks.hasFrontEndManager = &HasFrontEndManager;
    hooks.sendFrontEndCommand = &SendFrontEndCommand;
    hooks.keyboardCharacter = &KeyboardCharacter;
    hooks.keyboardAction = &KeyboardAction;
    return hooks;
}

void FEInstallKeyHooks() { GetRenderDisplayConfig().SetKeyHooks(FEMakeKeyHooks()); }
