#pragma once
// The four shell events through which the main thread and the render thread stop each other.
// Unnamed, manual-reset, created unsignalled by the game main in index order; once set they stay
// set.
#include "host/Event.h"

#include <memory>

enum ShellEventIndex : int {
    kShellEventQuit = 0,           // set by the main loop once it left its loop
    kShellEventRenderFinished = 1, // set by the render thread as its very last act
    kShellEventSpare = 2,          // set by nobody
    kShellEventRenderStarted = 3,  // set by the render thread as its very first act
    kShellEventCount = 4,
};

extern std::shared_ptr<host::Event> gShellEvents[kShellEventCount];

// Sets one shell event; nothing happens when it was not created.
void SignalShellEvent(int index);
// True when the event exists and is set.
bool IsShellEventSignalled(int index);
