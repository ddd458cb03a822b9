// Control flow and exceptions: Return, the branches, Throw and Try. The exception model is one
// pending-value slot in the interpreter: throwing fills it, every running Execute stops at its
// next action while it is filled, and a Try's catch block or the end of the top-level run
// empties it.
#include "packages/mox/player/MoxFuncs.h"
#include "packages/mox/script/MoxActionContext.h"
#include "packages/mox/script/MoxActionInterpreter.h"
#include "packages/mox/script/MoxActionVariables.h"
#include "packages/mox/script/MoxRegisterBlock.h"
#include "packages/mox/script/MoxScriptFunction.h"
#include "packages/mox/script/MoxValue.h"

namespace {

constexpr uint32_t kTryHasCatch = 1u << 0;
constexpr uint32_t kTryHasFinally = 1u << 1;
constexpr uint32_t kTryCatchInRegister = 1u << 2;

void FlushWhenEmpty(MoxActionInterpreter& in)
{
    if (in.stack.GetSize() == 0)
        MoxReleaseAtEndFlush();
}

// Pops the condition (never below the run's base) and answers it as a flag.
bool PopCondition(MoxActionInterpreter& in)
{
    if (in.stack.GetSize() <= in.mnStackFrameBase)
        return MoxValue::ToBoolean(MoxValue::GetUndefined());
    const bool flag = MoxValue::ToBoolean(in.stack.Peek(0));
    in.stack.Pop();
    return flag;
}

void StoreCaught(MoxActionInterpreter& in, MoxLocalContext& c, const MoxPreparedTry& t, MoxValue* value)
{
    if (t.nFlags & kTryCatchInRegister) {
        MoxRegisterBlock::Set(int32_t(t.nCatchRegister), value);
        return;
    }
    const char* name = t.pCatchName ? t.pCatchName : "";
    if (in.currentFunction)
        MoxSetLocal(in.currentFunction, QvString(name), value);
    else
        MoxAssignVariable(c.pCurrentContext, nullptr, name, value, true, true, false);
}

} // namespace

namespace MoxActionHandlers {

void Return(MoxActionInterpreter&, MoxLocalContext& c, const MoxPreparedAction&) { c.bStop = true; }

void Jump(MoxActionInterpreter& in, MoxLocalContext& c, const MoxPreparedAction& a)
{
    c.nInstruction = a.nTarget;
    FlushWhenEmpty(in);
}

void If(MoxActionInterpreter& in, MoxLocalContext& c, const MoxPreparedAction& a)
{
    if (PopCondition(in))
        c.nInstruction = a.nTarget;
    FlushWhenEmpty(in);
}

void IfFalse(MoxActionInterpreter& in, MoxLocalContext& c, const MoxPreparedAction& a)
{
    if (!PopCondition(in))
        c.nInstruction = a.nTarget;
    FlushWhenEmpty(in);
}

void Throw(MoxActionInterpreter& in, MoxLocalContext&, const MoxPreparedAction&)
{
    if (in.stack.GetSize() <= in.mnStackFrameBase) {
        // Nothing to throw: reported, and nothing below the run is read.
        MoxReportAssert("pInterpreter->stack.GetSize() >= 1", __FILE__, __LINE__);
        return;
    }
    in.SetThrownValue(in.stack.Peek(0));
    in.stack.Pop();
}

void Try(MoxActionInterpreter& in, MoxLocalContext& c, const MoxPreparedAction& a)
{
    const MoxPreparedTry& t = *a.pTry;
    const int32_t size = in.stack.GetSize();
    c.nInstruction = t.nEnd;
    // Each block runs as its own body: with objects of the code around are not in effect, and a
    // Return ends only the block.
    in.Execute(c.pStream, t.nTryBegin, c.pCurrentContext, int32_t(t.nCatchBegin), c.pOwnerAnim);
    if (in.hasThrownValue() && !in.mbAbortRun && (t.nFlags & kTryHasCatch)) {
        MoxValue* caught = in.thrownValue;
        caught->AddRef();
        StoreCaught(in, c, t, caught);
        in.ClearThrownValue();
        caught->Release();
        in.Execute(c.pStream, t.nCatchBegin, c.pCurrentContext, int32_t(t.nFinallyBegin), c.pOwnerAnim);
    }
    if ((t.nFlags & kTryHasFinally) && !in.mbAbortRun) {
        MoxValue* pending = in.thrownValue;
        if (pending) {
            pending->AddRef();
            in.ClearThrownValue();
        }
        in.Execute(c.pStream, t.nFinallyBegin, c.pCurrentContext, int32_t(t.nEnd), c.pOwnerAnim);
        if (pending) {
            if (!in.hasThrownValue())
                in.SetThrownValue(pending);
            pending->Release();
        }
    }
    while (in.stack.GetSize() > size)
        in.stack.Pop();
    MOX_ASSERT(in.stack.GetSize() == size, "(uint32_t)pInterpreter->stack.GetSize() == nPreStackSize");
}

} // namespace MoxActionHandlers
