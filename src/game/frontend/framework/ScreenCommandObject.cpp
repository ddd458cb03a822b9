#include "game/frontend/framework/ScreenCommandObject.h"

#include "game/frontend/framework/MoxManager.h"
#include "host/DebugOutput.h"
#include "packages/mox/player/MoxScriptAccess.h"
#include "packages/mox/script/MoxExtObject.h"

#include <cstdio>
#include <cstring>

namespace FE {

bool RegisterScreenCommandObject(const char* name, MoxExtObject* (*make)(), MoxManager*& registeredWith)
{
    MoxManager* host = MoxManager::Get();
    if (host == nullptr || !host->IsReady() || make == nullptr)
        return false;
    if (registeredWith == host)
        return true;
    char text[64];
    if (host->GetVariable(name, text, sizeof text) && text[0] != '\0' && std::strcmp(text, "undefined") != 0) {
        registeredWith = host;
        return true;
    }
    MoxExtObject* commands = make();
    if (commands == nullptr)
        return false; // the runtime's value memory is not there
    commands->AddRef();
    MoxRegisterGlobalExtObject(commands);
    registeredWith = host;
    char line[128];
    std::snprintf(line, sizeof line, "front end: screen natives registered as \"%s\"\n", name);
    host::DebugOutput(line);
    return true;
}

} // namespace FE
