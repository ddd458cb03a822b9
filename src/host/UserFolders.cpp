/*
 * Picks a folder path from the environment, creates the folder and returns its path. An empty
 * variable counts as unset, and the first one set decides alone: if its folder cannot be made,
 * later choices are not tried.
 */
#include "host/UserFolders.h"

#include <cstdlib>
#include <cstring>
#include <sys/stat.h>

namespace host {
namespace {

bool MakeFolder(const std::string& path)
{
    if (path.empty())
        return false;
    ::mkdir(path.c_str(), 0700);
    struct stat info;
    // This test decides, not mkdir's result: a folder that already exists passes, a plain file of
    // that name does not.
    return ::stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

// The folder named by the first variable set, else $HOME + `fallback` (its parents made too).
std::string FolderFromEnvironment(const char* variable, const char* second, const char* fallback)
{
    std::string folder;
    if (const char* v = std::getenv(variable); v && *v)
        folder = v;
    else if (const char* s = second != nullptr ? std::getenv(second) : nullptr; s && *s)
        folder = s;
    else if (const char* home = std::getenv("HOME"); home && *home) {
        folder = std::string(home) + fallback;
        // The search starts past the slash that joins the two parts: with HOME=/home/u and
        // /.local/share it makes /home/u/.local, and the return line makes the full path.
        for (size_t at = std::strlen(home) + 1; (at = folder.find('/', at)) != std::string::npos; ++at)
            MakeFolder(folder.substr(0, at));
    } else
        return std::string();
    return MakeFolder(folder) ? folder : std::string();
}

} // namespace

std::string UserDocumentsFolder() { return FolderFromEnvironment("NIGHTRUN_DOCUMENTS", nullptr, "/Documents"); }

std::string UserLocalAppDataFolder()
{
    return FolderFromEnvironment("NIGHTRUN_LOCAL_APPDATA", "XDG_DATA_HOME", "/.local/share");
}

} // namespace host
