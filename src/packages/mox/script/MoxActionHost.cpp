// Actions that talk to the host or read the runtime's clock and random generator: trace output,
// FSCommand calls, variable loading, the time counter, random numbers, and the actions that
// have nothing to do in this runtime (quality toggling, sounds, waiting for loaded frames).
#include "packages/mox/player/Mox.h"
#include "packages/mox/player/MoxFuncs.h"
#include "packages/mox/player/MoxLoader.h"
#include "packages/mox/script/MoxActionContext.h"
#include "packages/mox/script/MoxActionVariables.h"
#include "packages/mox/script/MoxMathObject.h"
#include "packages/mox/script/MoxUrlCodec.h"
#include "packages/mox/script/MoxValue.h"
#include "packages/mox/script/string/QvString.h"

#include <cstring>
#include <string>

namespace {

constexpr char kFSCommand[] = "FSCommand:";
constexpr size_t kFSCommandLength = sizeof kFSCommand - 1;

bool IsFSCommand(const char* url) { return std::strncmp(url, kFSCommand, kFSCommandLength) == 0; }

// True for a text ending in ".swf" in any letter case; `length` receives the text's length
// without that suffix.
bool IsMovieName(const char* url, size_t* length)
{
    const size_t n = std::strlen(url);
    *length = n;
    if (n < 4)
        return false;
    const char* s = url + n - 4;
    const bool movie = s[0] == '.' && (s[1] | 0x20) == 's' && (s[2] | 0x20) == 'w' && (s[3] | 0x20) == 'f';
    if (movie)
        *length = n - 4;
    return movie;
}

void Command(const char* url, const char* target)
{
    MOX_ASSERT(IsFSCommand(url), "isFSCommand(szCommand)");
    if (gMoxFuncs.pfnCommand)
        gMoxFuncs.pfnCommand(url + kFSCommandLength, target);
}

// Movies are loaded by the current target's loader: the name without its ".swf" (an empty name
// unloads the target).
void RequestMovie(const char* url, size_t length, const char* target)
{
    const std::string name(url, length);
    MoxLoaderLoadMovie(name.c_str(), target);
}

void Replace(MoxActionInterpreter& in, MoxLocalContext& c, MoxValue* v)
{
    in.stack.Pop();
    if (!in.PushChecked(v))
        MoxHaltRun(in, c);
}

} // namespace

namespace MoxActionHandlers {

void ToggleQuality(MoxActionInterpreter&, MoxLocalContext&, const MoxPreparedAction&)
{
    MoxReportAssert("false && \"Toggle Quality is not supported\"", __FILE__, __LINE__);
}

void Nothing(MoxActionInterpreter&, MoxLocalContext&, const MoxPreparedAction&) {}

void Trace(MoxActionInterpreter& in, MoxLocalContext&, const MoxPreparedAction&)
{
    in.profiler.Start("trace");
    QvString text;
    MoxValue::ToString(in.stack.Peek(0), text);
    if (gMoxFuncs.pfnDebugPrint)
        gMoxFuncs.pfnDebugPrint("MoxTrace: %s\n", text.CStr());
    in.stack.Pop();
    in.profiler.End();
}

void GetTime(MoxActionInterpreter& in, MoxLocalContext& c, const MoxPreparedAction&)
{
    if (!in.PushChecked(MoxInteger::Create(int32_t(MoxGetFrameClock()))))
        MoxHaltRun(in, c);
}

void RandomNumber(MoxActionInterpreter& in, MoxLocalContext& c, const MoxPreparedAction&)
{
    MoxValue* b = in.stack.Peek(0);
    int32_t result = 0;
    if (b && b != MoxValue::GetUndefined() && !b->isNone()) {
        const uint32_t max = uint32_t(MoxValue::ToInteger(b));
        // A maximum of 0 has no number below it: the answer is 0.
        result = max ? int32_t(MoxRandom() % max) : 0;
    }
    Replace(in, c, MoxInteger::Create(result));
}

void GetURL(MoxActionInterpreter&, MoxLocalContext&, const MoxPreparedAction& a)
{
    const char* url = a.url.pUrl ? a.url.pUrl : "";
    const char* target = a.url.pTarget ? a.url.pTarget : "";
    size_t length = 0;
    if (IsFSCommand(url))
        Command(url, target);
    else if (IsMovieName(url, &length) || url[0] == '\0')
        RequestMovie(url, length, target);
    else if (gMoxFuncs.pfnDebugPrint)
        gMoxFuncs.pfnDebugPrint("not loading non-swf file: '%s'\n", url);
}

void GetURL2(MoxActionInterpreter& in, MoxLocalContext& c, const MoxPreparedAction&)
{
    MoxValue* b = in.stack.Peek(0);
    QvString url, target;
    MoxValue::ToString(in.stack.Peek(1), url);
    size_t length = 0;
    if (IsFSCommand(url.CStr())) {
        MoxValue::ToString(b, target);
        Command(url.CStr(), target.CStr());
    } else if (IsMovieName(url.CStr(), &length) || url.GetLength() == 0) {
        MoxValue::ToString(b, target);
        MoxValue* t = MoxLookupVariable(c.pCurrentContext, c.pCurWith, target, true, true, false);
        if (t && t->isCIH(false) && t->getVtblIndex() == MoxVFT_CharacterInstHandle)
            target = MoxGetTargetPath(t, true).c_str();
        RequestMovie(url.CStr(), length, target.CStr());
    } else {
        MoxValue* t = b;
        if (b && b->isString()) {
            QvString name;
            MoxValue::ToString(b, name);
            t = MoxLookupVariable(c.pCurrentContext, c.pCurWith, name, true, true, false);
        }
        if (t)
            t->AddRef();
        MoxLoadVariables(t, url.CStr());
        if (t)
            t->Release();
    }
    in.stack.PopN(2);
}

} // namespace MoxActionHandlers
