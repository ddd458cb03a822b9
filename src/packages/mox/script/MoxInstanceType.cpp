/*
 * Passes the script engine's questions about instance handles on to a table of function pointers
 * that the display list fills in. Each public function checks its argument first, so installed
 * answers see only real instance handles or level numbers in range. The table starts out with
 * defaults and never holds a null entry, which is why the calls through it are unchecked.
 */
#include "packages/mox/script/MoxInstanceType.h"

#include "packages/mox/player/MoxFuncs.h"
#include "packages/mox/script/MoxValue.h"

namespace {

// Shared by all the logging defaults and never cleared, so the message appears once per process
// even if the defaults are put back later.
bool gLoggedAbsent = false;

void LogAbsent()
{
    if (!gLoggedAbsent) {
        gLoggedAbsent = true;
        if (gMoxFuncs.pfnDebugPrint)
            gMoxFuncs.pfnDebugPrint("[MOX] No display list: instance handles have no instance, no level is loaded\n");
    }
}

int32_t DefaultType(const MoxValue*)
{
    LogAbsent();
    return kMoxInstNone;
}
MoxValue* DefaultLevel(int32_t)
{
    LogAbsent();
    return nullptr;
}
MoxValue* DefaultParent(const MoxValue*)
{
    LogAbsent();
    return nullptr;
}

const char* DefaultName(const MoxValue*)
{
    LogAbsent();
    return "";
}
void DefaultSetName(MoxValue*, const char*) { LogAbsent(); }
int32_t DefaultDepth(const MoxValue*)
{
    LogAbsent();
    return 0;
}

// These three defaults answer quietly; unlike those above, they do not log the missing display
// list.
bool DefaultAwaiting(const MoxValue*) { return false; }
MoxColourTransform* DefaultColourTransform(MoxValue*) { return nullptr; }
void DefaultSetScriptControlled(MoxValue*) {}

// The entries are positional and must follow the member order of MoxDisplayListQueries.
MoxDisplayListQueries gQueries = {DefaultType,    DefaultLevel, DefaultParent,   DefaultName,
                                  DefaultSetName, DefaultDepth, DefaultAwaiting, DefaultColourTransform,
                                  DefaultSetScriptControlled};

// False for null and also for the empty handle, which has its own table index. Only
// MoxGetInstanceType treats the empty handle specially; elsewhere it gets the answer for a
// non-handle.
bool IsHandle(const MoxValue* v) { return v && v->getVtblIndex() == MoxVFT_CharacterInstHandle; }

} // namespace

void MoxSetDisplayListQueries(const MoxDisplayListQueries* q)
{
    // Each entry is chosen on its own, and earlier answers are not kept: installing a table with
    // only depth filled in puts the other eight back to their defaults.
    gQueries.instanceType = q && q->instanceType ? q->instanceType : DefaultType;
    gQueries.level = q && q->level ? q->level : DefaultLevel;
    gQueries.parent = q && q->parent ? q->parent : DefaultParent;
    gQueries.name = q && q->name ? q->name : DefaultName;
    gQueries.setName = q && q->setName ? q->setName : DefaultSetName;
    gQueries.depth = q && q->depth ? q->depth : DefaultDepth;
    gQueries.awaitingMovie = q && q->awaitingMovie ? q->awaitingMovie : DefaultAwaiting;
    gQueries.colourTransform = q && q->colourTransform ? q->colourTransform : DefaultColourTransform;
    gQueries.setScriptControlled = q && q->setScriptControlled ? q->setScriptControlled : DefaultSetScriptControlled;
}

int32_t MoxGetInstanceType(const MoxValue* handle)
{
    if (!handle)
        return kMoxInstNone;
    // The empty handle's instance is a level without a character.
    if (handle->getVtblIndex() == MoxVFT_CIHNone)
        return kMoxInstLevel;
    return IsHandle(handle) ? gQueries.instanceType(handle) : kMoxInstNone;
}

// Numbers outside 0 to 24 stop here, so an installed level function need not check the range.
MoxValue* MoxGetLevel(int32_t number) { return number >= 0 && number <= 24 ? gQueries.level(number) : nullptr; }

MoxValue* MoxGetInstanceParent(const MoxValue* handle) { return IsHandle(handle) ? gQueries.parent(handle) : nullptr; }

const char* MoxGetInstanceName(const MoxValue* handle)
{
    // An installed name function may return null; callers still get a string they can read without
    // a test.
    const char* name = IsHandle(handle) ? gQueries.name(handle) : nullptr;
    return name ? name : "";
}

void MoxSetInstanceName(MoxValue* handle, const char* name)
{
    if (IsHandle(handle))
        gQueries.setName(handle, name);
}

int32_t MoxGetInstanceDepth(const MoxValue* handle) { return IsHandle(handle) ? gQueries.depth(handle) : 0; }

bool MoxIsInstanceAwaitingMovie(const MoxValue* handle) { return IsHandle(handle) && gQueries.awaitingMovie(handle); }

MoxColourTransform* MoxGetInstanceColourTransform(MoxValue* handle)
{
    // Null can mean either that the value is not an instance handle or that the query had no
    // transform to give, so callers must test the result before writing.
    return IsHandle(handle) ? gQueries.colourTransform(handle) : nullptr;
}

void MoxSetInstanceScriptControlled(MoxValue* handle)
{
    if (IsHandle(handle))
        gQueries.setScriptControlled(handle);
}
