#pragma once
// Seam<I>: how the game reaches a neighbour subsystem through its one interface I.
//
// The subsystem that owns I installs its object at start-up (Install); every caller reaches it
// with Seam<I>::Get() and never checks for null. While nothing is installed, Get() answers with
// I's own methods, which do nothing and return the neutral value (0, false, null, "not ready");
// the first such call says once, through the debug output, that the subsystem is absent.
//
// An interface names its subsystem for that message:
//     static constexpr const char* kSubsystem = "audio";
// An interface whose own methods are the built implementation (the engine's core services, which
// tests replace) names none (nullptr): there is nothing absent to report.
#include "host/DebugOutput.h"

#include <string>

template <class Interface>
class Seam {
public:
    // The installed object, or the do-nothing default.
    static Interface& Get()
    {
        if (sInstalled != nullptr)
            return *sInstalled;
        if (!sReported && Interface::kSubsystem != nullptr) {
            sReported = true;
            host::DebugOutput((std::string("nightrun: ") + Interface::kSubsystem +
                               " is absent; its calls do nothing\n")
                                  .c_str());
        }
        return sDefault;
    }
    // Installs `object` (null puts the do-nothing default back) and returns what was installed.
    static Interface* Install(Interface* object)
    {
        Interface* previous = sInstalled;
        sInstalled = object;
        return previous;
    }
    static bool Installed() { return sInstalled != nullptr; }

private:
    static inline Interface* sInstalled = nullptr;
    static inline Interface sDefault{};
    static inline bool sReported = false;
};
