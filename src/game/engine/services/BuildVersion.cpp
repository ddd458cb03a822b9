/*
 * Fills one program-wide record from the keyword arguments of a command script. GetBuildVersion
 * returns a reference to that record, so a later read changes what earlier callers see.
 */
#include "game/engine/services/BuildVersion.h"

#include "game/core/commandscript/CommandScript.h"
#include "game/core/debug/bDebug.h"

#include <cstdio>
#include <cstring>

namespace {

BuildVersion gVersion;

// N comes from the array itself, so a 32-byte field takes at most 31 characters. Clearing first
// leaves the field empty when the keyword is absent.
template <std::size_t N>
void CopyArgument(CommandScript& script, const char* command, char (&field)[N])
{
    const char* text = script.GetCommandArgument(command);
    std::memset(field, 0, N);
    if (text != nullptr)
        std::snprintf(field, N, "%s", text);
}

} // namespace

const BuildVersion& GetBuildVersion()
{
    return gVersion;
}

bool ReadBuildVersionScript(const char* scriptName)
{
    gVersion = BuildVersion{};
    CommandScript script(scriptName, false);
    // Any token counts as success, even if no expected keyword follows.
    bool found = script.GetTokenCount() != 0;
    script.Rewind();
    if (script.FindCommand("ChangelistNumber:") != nullptr && script.HasArgument())
        gVersion.changelistNumber = script.GetInt();
    CopyArgument(script, "Machine:", gVersion.machine);
    CopyArgument(script, "ChangelistName:", gVersion.changelistName);
    CopyArgument(script, "BuildVersionName:", gVersion.buildVersionName);
    CopyArgument(script, "BuildVersionFullName:", gVersion.buildVersionFullName);
    char line[160];
    // The longest line needs 12 + 127 + 1 characters and a terminator, 141 bytes, so it fits.
    std::snprintf(line, sizeof line, "Changelist: %s\n", gVersion.changelistName);
    bDebugOutput(0, line);
    return found;
}
