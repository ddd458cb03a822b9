#pragma once
// The save flows' front end while a player plays the front end: the flows' dialogs and the save
// package's messages are the dialog screen (its movie shows their texts and buttons), the
// player's answer on that screen goes back to the flow that asked, the screen going away is told
// to the flow once it has popped, the PC save-select screen lists the found saves and takes the
// player's pick or typed name, and the rest (the screen stack's input flag, the boot flow, the
// world map, the showroom, career play, the autosave notice, the busy screen, the pause) is the
// front end's own.
//
// The front end's save operation (FEMemcardStateManager) installs it for its operation when the
// player drives the front end and hands it the player's answers; unattended runs keep the data
// layer's stand-in, which answers by itself.
#include "game/data/save/MemcardFlow.h"

#include <cstdint>
#include <string>
#include <vector>

namespace FE {
class FEDialogScreen;
}

class FEMemcardFrontEnd final : public Qv::Memcard::IMemcardFlowFrontEnd {
public:
    static FEMemcardFrontEnd& Get();

    void ShowDialog(Qv::Memcard::FEStateManager& flow, int buttons, uint32_t key, bool flag) override;
    void ShowMessage(Qv::Memcard::FEStateManager& flow, const char16_t* text, int buttons,
                     const char16_t* const* buttonTexts) override;
    void ClearMessage(Qv::Memcard::FEStateManager& flow) override;
    bool IsDialogScreenUp() override { return mDialog != nullptr; }
    void LeaveScreen(Qv::Memcard::FEStateManager& flow, uint32_t code) override;
    void SetInputFlag(bool on) override;
    bool InBootFlow() override;
    bool TellWorldMap() override;
    bool SetShowroomFlag() override;
    void EnterCareerFromFrontEnd() override;
    void NotifyAutoSave() override;
    void PopBusyScreen() override;
    void Unpause() override;
    // Pushes the save-select screen's flow under the running save operation: kPending.
    Qv::Memcard::SaveSelectChoice ChooseProfile(const std::vector<const Qv::Memcard::MemcardEntry*>& entries) override;

    // The player answered the dialog on screen with `button` (the dialog screen is already
    // leaving): the deepest save flow hears it. False when the dialog is not the flows'.
    bool Answer(int32_t button);
    // Back on the flows' dialog: the deepest save flow's OnPadBack.
    bool PadBack();
    // The save-select screen's flow ends with the player's choice; Deliver hands it to the save
    // flow waiting for it.
    void SetProfileChoice(const Qv::Memcard::SaveSelectChoice& choice) { mChoice = choice; mHasChoice = true; }
    void DeliverChoice();
    // A flows' dialog with buttons is up, or the save-select screen waits for the player.
    bool WaitsForPlayer() const;
    // Leaves the flows' dialog when one is still up and forgets everything (the operation ended).
    void Reset();

    // What the flows' dialogs showed, in order ("dialog 2 button(s): <text> [No] [Yes]"), for the
    // run's report.
    const std::vector<std::string>& Shown() const { return mShown; }

private:
    void Present(bool message);
    void LeaveDialog(Qv::Memcard::FEStateManager* tell, bool tellDeepest);

    FE::FEDialogScreen* mDialog = nullptr; // the flows' dialog on screen and not leaving
    FE::FEDialogScreen* mAnswered = nullptr; // the dialog being answered (already leaving)
    bool mMessage = false;                   // mDialog shows a package message
    int32_t mDialogButtons = 0;              // the buttons mDialog shows
    Qv::Memcard::SaveSelectChoice mChoice;
    bool mHasChoice = false;
    std::vector<std::string> mShown;
};
