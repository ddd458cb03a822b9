// The screens' movie calls over the UI host's runtime: installed while the host exists.
#include "game/frontend/framework/IScreenMovie.h"
#include "game/frontend/framework/MoxManager.h"

#include <cstdio>
#include <cstring>

namespace {

bool IsRoot(const char* path) { return path == nullptr || std::strcmp(path, "_level0") == 0; }

// The overlay clip of a screen level ("_level0.OVERLAY_<level>"); the level text is 1 to 5 digits.
bool LevelPath(const char* level, char* out, size_t size)
{
    size_t n = 0;
    for (; level != nullptr && level[n] != '\0'; ++n)
        if (level[n] < '0' || level[n] > '9' || n >= 5)
            return false;
    if (n == 0)
        return false;
    std::snprintf(out, size, "_level0.OVERLAY_%s", level);
    return true;
}

// The root movie keeps the screen stack's record and holds an overlay clip per screen level; the
// host loads the movie a push names into the level's clip and unloads a popped level's clip.
void FollowScreenStack(MoxManager& host, const char* name, int32_t count, const char* const* args)
{
    char path[40];
    if (std::strcmp(name, "gblPushScreen") == 0 && count >= 2 && args[0] != nullptr && LevelPath(args[1], path, sizeof path))
        host.LoadMovieInto(args[0], path);
    else if (std::strcmp(name, "gblPopScreen") == 0 && count >= 1 && LevelPath(args[0], path, sizeof path))
        host.UnloadMovieFrom(path);
}

class HostScreenMovie final : public FE::IScreenMovie {
public:
    bool HasRootMovie() override
    {
        MoxManager* host = MoxManager::Get();
        return host != nullptr && host->IsReady() && host->HasRootMovie();
    }
    bool HasObject(const char* objectPath) override
    {
        char text[64];
        MoxManager* host = MoxManager::Get();
        if (host == nullptr)
            return false;
        if (IsRoot(objectPath))
            return HasRootMovie();
        return host->GetVariable(objectPath, text, sizeof text) && std::strcmp(text, "undefined") != 0;
    }
    bool Call(const char* objectPath, const char* name, int32_t count, const char* const* args, char* result,
              uint32_t size, bool* undefined) override
    {
        char text[2048];
        text[0] = '\0';
        MoxManager* host = MoxManager::Get();
        // A call on an object that does not exist (a screen without a movie) is not made.
        bool ok = host != nullptr && (IsRoot(objectPath) || host->GetVariable(objectPath, text, sizeof text));
        if (ok && !IsRoot(objectPath) && std::strcmp(text, "undefined") == 0)
            ok = false;
        text[0] = '\0';
        ok = ok && host->CallFunction(objectPath, name, text, sizeof text, count, args);
        if (ok && IsRoot(objectPath) && name != nullptr)
            FollowScreenStack(*host, name, count, args);
        // The runtime writes an undefined result as "undefined" (or nothing when no value came back).
        const bool none = !ok || text[0] == '\0' || std::strcmp(text, "undefined") == 0;
        if (undefined != nullptr)
            *undefined = none;
        if (result != nullptr && size > 0) {
            const size_t n = none ? 0 : std::strlen(text);
            const size_t copy = n < size - 1 ? n : size - 1;
            std::memcpy(result, text, copy);
            result[copy] = '\0';
        }
        return ok;
    }
};

HostScreenMovie gScreenMovie;

} // namespace

void FEInstallHostScreenMovie(bool on) { FE::SetScreenMovie(on ? &gScreenMovie : nullptr); }
