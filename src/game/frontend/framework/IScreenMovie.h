#pragma once
// How the front end's screens reach the UI movies: calls of script functions on an object found
// by path from the root movie ("_level0...."), with text arguments and a text result. The UI host
// installs its calls over the runtime (SetScreenMovie) while it exists; until then no movie
// exists, every call is refused and the screens run without one.
#include <cstdint>

namespace FE {

class IScreenMovie {
public:
    virtual ~IScreenMovie() = default;
    // The root movie is loaded.
    virtual bool HasRootMovie() { return false; }
    // The object at `objectPath` exists (a screen's movie is in once its "Screen" object is). A
    // host that cannot tell answers as for the root movie.
    virtual bool HasObject(const char* objectPath)
    {
        (void)objectPath;
        return HasRootMovie();
    }
    // Calls function `name` of the object at `objectPath` (a path from "_level0", or "_level0"
    // itself) with `count` text arguments. The result's text goes into `result` (cut to `size`
    // and terminated) when given; `undefined` is set when the function returned nothing. False
    // when the call could not be made (no movie, no such object).
    virtual bool Call(const char* objectPath, const char* name, int32_t count, const char* const* args,
                      char* result, uint32_t size, bool* undefined)
    {
        (void)objectPath, (void)name, (void)count, (void)args;
        if (result != nullptr && size > 0)
            result[0] = '\0';
        if (undefined != nullptr)
            *undefined = true;
        return false;
    }
};

// The installed movie calls (null puts back the one without movies); the current one.
void SetScreenMovie(IScreenMovie* movie);
IScreenMovie& ScreenMovie();

} // namespace FE
