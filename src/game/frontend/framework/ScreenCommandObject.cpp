#include "game/frontend/framework/ScreenCommandObject.h"

#include "game/frontend/framework/MoxManager.h"
#include "host/DebugOutput.h"
#include "packages/mox/player/MoxScriptAccess.h"
#include "packages/mox/script/MoxExtObject.h"

#include <cstdio>
#include <cstring>

namespace FE {

bool RegisterScreenCommandObject(const char* name, MoxExtObject* (*make)())
{
    MoxManager* host = MoxManager::Get();
    if (host == nullptr || !host->IsReady() || make == nullptr)
        return false;
    // The object lives in the runtime, not in the host: the runtime asked says whether it has it.
    // A record of the host it was registered with would be no proof: the runtime may have been
    // stopped and started again since, and a host made after that can sit at the freed host's
    // address, so a check by address would leave the new runtime without the object and the
    // screen's movie without its natives.
    char text[64];
    if (host->GetVariable(name, text, sizeof text) && text[0] != '\0' && std::strcmp(text, "undefined") != 0) {
        return true;
    }
    MoxExtObject* commands = make();
    if (commands == nullptr)
        return false; // the runtime's value memory is not there
    commands->AddRef();
    MoxRegisterGlobalExtObject(commands);
    char line[128];
    std::snprintf(line, sizeof line, "front end: screen natives registered as \"%s\"\n", name);
    host::DebugOutput(line);
    return true;
}

} // namespace FE
