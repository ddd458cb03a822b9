/*
 * Holds the one table of function pointers through which target wrappers reach the runtime, filled
 * with defaults until real forms are installed. The defaults for update, render and file data
 * ignore the target and call the runtime-wide entries, while those for input, movie loading and
 * script calls deliver nothing and share one log message. Each install starts from the defaults
 * again, so a partial table never mixes with an earlier one.
 */
#include "packages/mox/player/MoxTargetForms.h"

#include "packages/mox/player/Mox.h"
#include "packages/mox/player/MoxLoad.h"
#include "packages/mox/script/string/QvString.h"

#include <atomic>

namespace {

std::atomic<bool> sbAbsentLogged{false};

void LogAbsent()
{
    // exchange hands back the old value in one atomic step, so the message appears once per
    // process even when several threads get here together.
    if (!sbAbsentLogged.exchange(true))
        MoxDebugPrintf(0, "Mox: no movie targets are present; target input and movie loading are not delivered\n");
}

MoxTarget* DefaultCreate(const Qv::moxaux::runtime::AnimationTargetSizes&) { return nullptr; }
void DefaultDestroy(MoxTarget*) {}
void DefaultSetUpdateTarget(MoxTarget*) {}
void DefaultUpdate(MoxTarget*, uint32_t elapsedMs, uint32_t levelMask) { MoxUpdate(elapsedMs, levelMask); }
void DefaultRender(MoxTarget*, uint32_t, uint32_t levelMask) { MoxRender(0, levelMask); }
void DefaultAddInput(MoxTarget*, uint32_t, uint32_t, uint32_t) { LogAbsent(); }
void DefaultSetMousePosition(MoxTarget*, uint32_t, uint32_t) { LogAbsent(); }
void DefaultAddInputEvent(MoxTarget*, const MoxInputEvent&) { LogAbsent(); }
void DefaultLoadMovie(MoxTarget*, const char*, const char*) { LogAbsent(); }
void DefaultGetMovieSize(MoxTarget*, int32_t* width, int32_t* height)
{
    if (width)
        *width = 0;
    if (height)
        *height = 0;
}
bool DefaultSetFileData(MoxTarget*, MoxFile* file, const uint8_t* data, size_t dataSize, const uint8_t* constants,
                        size_t constantsSize, uintptr_t hostData)
{
    return MoxSetFileData(file, data, dataSize, constants, constantsSize, hostData);
}

// Leaves an empty, terminated string beside the false answer, so a caller that ignores the answer
// reads no stale text. A size of 0 leaves the buffer untouched.
bool NoCall(char* result, uint32_t size)
{
    LogAbsent();
    if (result && size > 0)
        result[0] = '\0';
    return false;
}
bool DefaultCallFunctionV(MoxTarget*, const char*, char* result, uint32_t size, const char*, int32_t,
                          const char* const*)
{
    return NoCall(result, size);
}
bool DefaultCallFunctionValuesV(MoxTarget*, const char*, char* result, uint32_t size, const char*, int32_t,
                                MoxValue* const*)
{
    return NoCall(result, size);
}

// Filled by position, so the order must follow the members of MoxTargetForms. Update, render and
// setMousePosition share one signature, and swapping them would still compile.
const MoxTargetForms kDefaults = {DefaultCreate,       DefaultDestroy,          DefaultSetUpdateTarget,
                                  DefaultUpdate,       DefaultRender,           DefaultAddInput,
                                  DefaultSetMousePosition, DefaultAddInputEvent, DefaultLoadMovie,
                                  DefaultGetMovieSize, DefaultSetFileData,      DefaultCallFunctionV,
                                  DefaultCallFunctionValuesV};
MoxTargetForms sForms = kDefaults;

} // namespace

void MoxSetTargetForms(const MoxTargetForms* forms)
{
    // Reset first: a member left null below then falls back to its default, not to the form
    // installed before.
    sForms = kDefaults;
    if (!forms)
        return;
#define MOX_TAKE(member)                                                                       \
    if (forms->member)                                                                         \
        sForms.member = forms->member;
    MOX_TAKE(create)
    MOX_TAKE(destroy)
    MOX_TAKE(setUpdateTarget)
    MOX_TAKE(update)
    MOX_TAKE(render)
    MOX_TAKE(addInput)
    MOX_TAKE(setMousePosition)
    MOX_TAKE(addInputEvent)
    MOX_TAKE(loadMovie)
    MOX_TAKE(getMovieSize)
    MOX_TAKE(setFileData)
    MOX_TAKE(callFunctionV)
    MOX_TAKE(callFunctionValuesV)
#undef MOX_TAKE
}

const MoxTargetForms& MoxGetTargetForms() { return sForms; }
