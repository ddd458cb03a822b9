#pragma once
// DALPauseStates: interface 8; it answers no value (every call false). Its id range names the
// pause states: a process-wide state holds 8000 (normal) or 8001 (photo mode). The photo-mode
// screen changes it only while the game is paused; the front end shows its pause overlay only while
// the game is paused and the state is not 8001.
#include "game/data/dal/DALInterface.h"

#include <cstdint>

class DALPauseStates final : public DALInterface {
public:
    static constexpr int32_t kStateNormal = 8000;
    static constexpr int32_t kStatePhotoMode = 8001;

    DALPauseStates() : DALInterface(kDALPauseStates) {}
    const char* GetName() const override { return "DALPauseStates"; }

    static int32_t GetPauseState();
    // The photo-mode screen opened / closed: the state changes only while the pause counter is above 0.
    static void PhotoModeOpened();
    static void PhotoModeClosed();
    static bool IsPhotoModeState() { return GetPauseState() == kStatePhotoMode; }
    // Whether the front end shows its pause overlay: paused and not in photo mode.
    static bool ShowsPauseOverlay();
    // Tests: back to 8000.
    static void ResetPauseState();
};
