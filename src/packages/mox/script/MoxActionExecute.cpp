// The interpreter's dispatch loop, its script-run envelope and the stack and push opcodes.
#include "packages/mox/player/Mox.h"
#include "packages/mox/player/MoxFuncs.h"
#include "packages/mox/script/DogmaAllocator.h"
#include "packages/mox/script/MoxActionArithmetic.h"
#include "packages/mox/script/MoxActionContext.h"
#include "packages/mox/script/MoxActionFastPaths.h"
#include "packages/mox/script/MoxActionTimeline.h"
#include "packages/mox/script/MoxActionInterpreter.h"
#include "packages/mox/script/MoxActionVariables.h"
#include "packages/mox/script/MoxInstanceType.h"
#include "packages/mox/script/MoxMathObject.h"
#include "packages/mox/script/MoxNameCache.h"
#include "packages/mox/script/MoxObject.h"
#include "packages/mox/script/MoxBoolean.h"
#include "packages/mox/script/MoxPreparedStream.h"
#include "packages/mox/script/MoxRegisterBlock.h"
#include "packages/mox/script/MoxScriptFunction.h"
#include "packages/mox/script/MoxStringValue.h"
#include "packages/mox/script/MoxValue.h"
#include "packages/mox/script/string/QvString.h"

#include <algorithm>
#include <string>
#include <cstring>

namespace {

constexpr uint32_t kNoWithEnd = ~0u;

using Handler = MoxActionHandler;

void Halt(MoxActionInterpreter& in, MoxLocalContext& c) { MoxHaltRun(in, c); }

void Push(MoxActionInterpreter& in, MoxLocalContext& c, MoxValue* v)
{
    if (!in.PushChecked(v))
        Halt(in, c);
}

void End(MoxActionInterpreter&, MoxLocalContext& c, const MoxPreparedAction&) { c.bStop = true; }

void Pop(MoxActionInterpreter& in, MoxLocalContext&, const MoxPreparedAction&)
{
    const int32_t size = in.stack.GetSize();
    if (size <= in.mnStackFrameBase)
        return;
    in.stack.Pop();
    if (size == 1)
        MoxReleaseAtEndFlush();
}

void PushDuplicate(MoxActionInterpreter& in, MoxLocalContext& c, const MoxPreparedAction&)
{
    MoxValue* top = in.stack.GetSize() > 0 ? in.stack.Peek(0) : MoxValue::GetUndefined();
    Push(in, c, top);
}

void StackSwap(MoxActionInterpreter& in, MoxLocalContext&, const MoxPreparedAction&)
{
    if (in.stack.GetSize() - in.mnStackFrameBase < 2)
        return;
    in.stack.SwapTop();
}

void PushNumber(MoxActionInterpreter& in, MoxLocalContext& c, const MoxNumber& n)
{
    if (!in.PushNumberChecked(n))
        Halt(in, c);
}

void PushZero(MoxActionInterpreter& in, MoxLocalContext& c, const MoxPreparedAction&) { PushNumber(in, c, MoxNumber::Integer(0)); }
void PushOne(MoxActionInterpreter& in, MoxLocalContext& c, const MoxPreparedAction&) { PushNumber(in, c, MoxNumber::Integer(1)); }
void PushTrue(MoxActionInterpreter& in, MoxLocalContext& c, const MoxPreparedAction&) { Push(in, c, MoxBoolean::Get(1)); }
void PushFalse(MoxActionInterpreter& in, MoxLocalContext& c, const MoxPreparedAction&) { Push(in, c, MoxBoolean::Get(0)); }
void PushUndefined(MoxActionInterpreter& in, MoxLocalContext& c, const MoxPreparedAction&)
{
    Push(in, c, MoxValue::GetUndefined());
}

void StoreRegister(MoxActionInterpreter& in, MoxLocalContext&, const MoxPreparedAction& a)
{
    MoxRegisterBlock::SetSlot(a.nValue, in.stack.GetSize() > 0 ? in.stack.SlotAt(0)
                                                                : MoxSlot::OfPointer(MoxValue::GetUndefined()));
}

void ConstantPool(MoxActionInterpreter& in, MoxLocalContext&, const MoxPreparedAction& a)
{
    in.constantPool.nCount = int32_t(a.values.nCount);
    in.constantPool.apValues = a.values.apValues;
}

void PushValues(MoxActionInterpreter& in, MoxLocalContext& c, const MoxPreparedAction& a)
{
    for (uint32_t i = 0; i < a.values.nCount && !c.bHalted; ++i)
        if (!in.PushResolved(a.values.apValues[i]))
            Halt(in, c);
}

void PushString(MoxActionInterpreter& in, MoxLocalContext& c, const MoxPreparedAction& a)
{
    Push(in, c, MoxStringValue::Create(a.pString ? a.pString : ""));
}

void PushConstant(MoxActionInterpreter& in, MoxLocalContext& c, const MoxPreparedAction& a)
{
    // Indices past the pool read undefined rather than memory beyond it.
    const int32_t i = a.nValue;
    MoxValue* v = i >= 0 && i < in.constantPool.nCount ? in.constantPool.apValues[i] : MoxValue::GetUndefined();
    Push(in, c, v);
}

void PushFloat(MoxActionInterpreter& in, MoxLocalContext& c, const MoxPreparedAction& a)
{
    PushNumber(in, c, MoxNumber::Float(a.fValue));
}
void PushInt(MoxActionInterpreter& in, MoxLocalContext& c, const MoxPreparedAction& a)
{
    PushNumber(in, c, MoxNumber::Integer(a.nValue));
}

void PushRegister(MoxActionInterpreter& in, MoxLocalContext& c, const MoxPreparedAction& a)
{
    uint64_t slot;
    if (MoxRegisterBlock::GetSlotQuiet(a.nValue, slot)) {
        if (!in.PushSlotChecked(slot))
            Halt(in, c);
        return;
    }
    MoxValue* v = MoxRegisterBlock::Get(a.nValue); // outside the block: reported
    Push(in, c, v ? v : MoxValue::GetUndefined());
}

void ClearWith(MoxLocalContext& c)
{
    if (c.pCurWith)
        c.pCurWith->Release();
    c.pCurWith = nullptr;
    c.nRemoveWithAt = kNoWithEnd;
}

// Makes `target` the with object. A second with object, or none, is reported and the action
// ignored (the held object stays).
void SetWith(MoxLocalContext& c, MoxValue* target, uint32_t removeAt, const char* missing)
{
    if (c.pCurWith) {
        MoxReportAssert("!pLocalContext->pCurWith", __FILE__, __LINE__);
        return;
    }
    if (!target) {
        MoxReportAssert(missing, __FILE__, __LINE__);
        return;
    }
    target->AddRef();
    c.pCurWith = target;
    c.nRemoveWithAt = removeAt;
}

void With(MoxActionInterpreter& in, MoxLocalContext& c, const MoxPreparedAction& a)
{
    MoxValue* top = in.stack.GetSize() > in.mnStackFrameBase ? in.stack.Peek(0) : MoxValue::GetUndefined();
    if (!top->IsValid()) {
        if (in.stack.GetSize() > in.mnStackFrameBase)
            in.stack.Pop();
        ClearWith(c);
        c.nInstruction = a.nTarget;
        return;
    }
    MoxValue* target = MoxTargetFromValue(c.pCurrentContext, c.pCurWith, top);
    SetWith(c, target, a.nTarget, "pWith"); // takes its reference before the value leaves the stack
    in.stack.Pop();
}

void SetTarget(MoxActionInterpreter&, MoxLocalContext& c, const MoxPreparedAction& a)
{
    const char* text = a.pString ? a.pString : "";
    if (!*text)
        return ClearWith(c);
    MoxValue* target = nullptr;
    if (!c.pCurWith) {
        if (text[0] == '/' || text[0] == '.') {
            // Leading ".." pairs climb to the parent while there is one; the rest is not read.
            target = c.pCurrentContext;
            for (const char* p = text; p[0] == '.' && p[1] == '.'; p += 2) {
                MoxValue* parent = MoxGetInstanceParent(target);
                if (!parent)
                    break;
                target = parent;
            }
        } else {
            std::string path(text);
            while (!path.empty() && path.back() == '/')
                path.pop_back();
            target = MoxResolveTarget(c.pCurrentContext, nullptr, path.c_str());
        }
    }
    SetWith(c, target, kNoWithEnd, "pTarget");
}

void SetTarget2(MoxActionInterpreter& in, MoxLocalContext& c, const MoxPreparedAction&)
{
    QvString text;
    MoxValue::ToString(in.stack.GetSize() > 0 ? in.stack.Peek(0) : MoxValue::GetUndefined(), text);
    if (in.stack.GetSize() > in.mnStackFrameBase)
        in.stack.Pop();
    if (text.GetLength() == 0)
        return ClearWith(c);
    MoxValue* target = c.pCurWith ? nullptr : MoxResolveTarget(c.pCurrentContext, c.pCurWith, text.CStr());
    SetWith(c, target, kNoWithEnd, "pTarget");
}

// Adapter for the variable actions: they see the run's object and with object.
template <bool (*F)(MoxValue*, MoxValue*)>
void Var(MoxActionInterpreter& in, MoxLocalContext& c, const MoxPreparedAction&)
{
    if (!F(c.pCurrentContext, c.pCurWith))
        Halt(in, c);
}

// Fused opcodes: a push, then (for some) a variable action.
void PushThisName(MoxActionInterpreter& in, MoxLocalContext& c, const MoxPreparedAction&)
{
    Push(in, c, MoxStringValue::Create("this"));
}
void PushGlobalName(MoxActionInterpreter& in, MoxLocalContext& c, const MoxPreparedAction&)
{
    Push(in, c, MoxStringValue::Create("_global"));
}
void PushThis(MoxActionInterpreter& in, MoxLocalContext& c, const MoxPreparedAction&)
{
    Push(in, c, MoxLookupVariable(c.pCurrentContext, c.pCurWith, "this", true, true, false));
}
void PushGlobal(MoxActionInterpreter& in, MoxLocalContext& c, const MoxPreparedAction&)
{
    Push(in, c, gpGlobalGlobalObject ? static_cast<MoxValue*>(gpGlobalGlobalObject) : MoxValue::GetUndefined());
}
void SetVariableZero(MoxActionInterpreter& in, MoxLocalContext& c, const MoxPreparedAction& a)
{
    Push(in, c, MoxInteger::Create(0));
    if (!c.bHalted)
        Var<MoxActions::SetVariable>(in, c, a);
}
void GetVariableNamed(MoxActionInterpreter& in, MoxLocalContext& c, const MoxPreparedAction& a)
{
    Push(in, c, MoxLookupVariable(c.pCurrentContext, c.pCurWith, a.pString ? a.pString : "", true, true, false));
}
template <bool (*F)(MoxValue*, MoxValue*)>
void PushTextThen(MoxActionInterpreter& in, MoxLocalContext& c, const MoxPreparedAction& a)
{
    Push(in, c, MoxStringValue::Create(a.pString ? a.pString : ""));
    if (!c.bHalted)
        Var<F>(in, c, a);
}
MoxValue* PoolEntry(const MoxActionInterpreter& in, int32_t i)
{
    return i >= 0 && i < in.constantPool.nCount ? in.constantPool.apValues[i] : MoxValue::GetUndefined();
}
void GetVariableConstant(MoxActionInterpreter& in, MoxLocalContext& c, const MoxPreparedAction& a)
{
    MoxValue* name = PoolEntry(in, a.nValue);
    if (!name->isString()) {
        MoxReportAssert("pName->isString()", __FILE__, __LINE__);
        return Push(in, c, MoxValue::GetUndefined());
    }
    QvString text;
    MoxValue::ToString(name, text);
    Push(in, c, MoxLookupVariable(c.pCurrentContext, c.pCurWith, text.CStr(), true, true, false));
}
void GetMemberConstant(MoxActionInterpreter& in, MoxLocalContext& c, const MoxPreparedAction& a)
{
    Push(in, c, PoolEntry(in, a.nValue));
    if (!c.bHalted)
        Var<MoxActions::GetMember>(in, c, a);
}

// Adapters for actions that only work on the stack.
template <void (*F)()>
void Stack(MoxActionInterpreter&, MoxLocalContext&, const MoxPreparedAction&)
{
    F();
}
template <int32_t N>
void Step(MoxActionInterpreter&, MoxLocalContext&, const MoxPreparedAction&)
{
    MoxActions::Increment(N);
}
template <int32_t Op>
void Bit(MoxActionInterpreter&, MoxLocalContext&, const MoxPreparedAction&)
{
    MoxActions::Bits(Op);
}
template <bool And>
void LogicOp(MoxActionInterpreter&, MoxLocalContext&, const MoxPreparedAction&)
{
    MoxActions::Logic(And);
}

struct HandlerTable {
    Handler h[256];
    constexpr HandlerTable() : h()
    {
        h[0x00] = End;
        h[0x17] = Pop;
        h[0x4C] = PushDuplicate;
        h[0x4D] = StackSwap;
        h[0x59] = PushZero;
        h[0x5A] = PushOne;
        h[0x73] = PushTrue;
        h[0x74] = PushFalse;
        h[0x75] = PushUndefined;
        h[0x76] = PushUndefined;
        h[0x87] = StoreRegister;
        h[0x88] = ConstantPool;
        h[0x96] = PushValues;
        h[0xA1] = PushString;
        h[0xA2] = PushConstant;
        h[0xA3] = PushConstant;
        h[0xB4] = PushFloat;
        h[0xB5] = PushInt;
        h[0xB6] = PushInt;
        h[0xB7] = PushInt;
        h[0xB9] = PushRegister;
        h[0x0A] = Stack<MoxActions::Add>;
        h[0x0B] = Stack<MoxActions::Subtract>;
        h[0x0C] = Stack<MoxActions::Multiply>;
        h[0x0D] = Stack<MoxActions::Divide>;
        h[0x0E] = Stack<MoxActions::Equals>;
        h[0x0F] = Stack<MoxActions::Less>;
        h[0x10] = LogicOp<true>;
        h[0x11] = LogicOp<false>;
        h[0x12] = Stack<MoxActions::Not>;
        h[0x13] = Stack<MoxActions::StringEquals>;
        h[0x14] = Stack<MoxActions::StringLength>;
        h[0x15] = Stack<MoxActions::StringExtract>;
        h[0x33] = Stack<MoxActions::AsciiToChar>;
        h[0x18] = Stack<MoxActions::ToIntegerAction>;
        h[0x21] = Stack<MoxActions::StringAdd>;
        h[0x3F] = Stack<MoxActions::Modulo>;
        h[0x47] = Stack<MoxActions::Add2>;
        h[0x48] = Stack<MoxActions::Less2>;
        h[0x49] = Stack<MoxActions::Equals2>;
        h[0x4A] = Stack<MoxActions::ToNumberAction>;
        h[0x4B] = Stack<MoxActions::ToStringAction>;
        h[0x44] = Stack<MoxActions::TypeOf>;
        h[0x50] = Step<1>;
        h[0x51] = Step<-1>;
        h[0x60] = Bit<0>;
        h[0x61] = Bit<1>;
        h[0x62] = Bit<2>;
        h[0x63] = Bit<3>;
        h[0x64] = Bit<4>;
        h[0x66] = Stack<MoxActions::StrictEquals>;
        h[0x67] = Stack<MoxActions::Greater>;
        h[0x1C] = Var<MoxActions::GetVariable>;
        h[0x1D] = Var<MoxActions::SetVariable>;
        h[0x22] = Var<MoxActions::GetProperty>;
        h[0x23] = Var<MoxActions::SetProperty>;
        h[0x3A] = Var<MoxActions::Delete>;
        h[0x3B] = Var<MoxActions::Delete2>;
        h[0x3C] = Var<MoxActions::DefineLocal>;
        h[0x41] = Var<MoxActions::DefineLocal2>;
        h[0x46] = Var<MoxActions::Enumerate>;
        h[0x55] = Var<MoxActions::Enumerate>;
        h[0x4E] = Var<MoxActions::GetMember>;
        h[0x4F] = Var<MoxActions::SetMember>;
        h[0x45] = Var<MoxActions::TargetPath>;
        h[0x20] = SetTarget2;
        h[0x8B] = SetTarget;
        h[0x94] = With;
        h[0x56] = PushThisName;
        h[0x58] = PushGlobalName;
        h[0x70] = PushThis;
        h[0x71] = PushGlobal;
        h[0x72] = SetVariableZero;
        h[0xA4] = GetVariableNamed;
        h[0xA5] = PushTextThen<MoxActions::GetMember>;
        h[0xA6] = PushTextThen<MoxActions::SetVariable>;
        h[0xA7] = PushTextThen<MoxActions::SetMember>;
        h[0xAE] = GetVariableConstant;
        h[0xAF] = GetMemberConstant;
        using namespace MoxActionHandlers;
        h[0x9B] = DefineFunction;
        h[0x8E] = DefineFunction;
        h[0x3D] = CallFunction;
        h[0x52] = CallMethod;
        h[0x5B] = CallFunctionPop;
        h[0x5C] = CallFunctionSet;
        h[0x5D] = CallMethodPop;
        h[0x5E] = CallMethodSet;
        h[0xB0] = CallFunctionConstantPop;
        h[0xB1] = CallFunctionConstantSet;
        h[0xB2] = CallMethodConstantPop;
        h[0xB3] = CallMethodConstantSet;
        h[0x40] = NewObject;
        h[0x53] = NewMethod;
        h[0x42] = InitArray;
        h[0x43] = InitObject;
        h[0x69] = Extends;
        h[0x2C] = ImplementsOp;
        h[0x54] = InstanceOf;
        h[0x2B] = CastOp;
        h[0x77] = DiscardArguments;
        h[0x3E] = Return;
        h[0x99] = Jump;
        h[0x9D] = If;
        h[0xB8] = IfFalse;
        h[0x2A] = Throw;
        h[0x8F] = Try;
        h[0x08] = ToggleQuality;
        h[0x09] = Nothing; // StopSounds
        h[0x8A] = Nothing; // WaitForFrame: every frame counts as loaded
        h[0x26] = Trace;
        h[0x34] = GetTime;
        h[0x30] = RandomNumber;
        h[0x83] = GetURL;
        h[0x9A] = GetURL2;
        h[0x04] = NextFrame;
        h[0x05] = PreviousFrame;
        h[0x06] = Play;
        h[0x07] = Stop;
        h[0x81] = GotoFrame;
        h[0x8C] = GoToLabel;
        h[0x9F] = GotoFrame2;
        h[0x9E] = Call;
        h[0x24] = CloneSprite;
        h[0x25] = RemoveSprite;
        h[0x27] = StartDrag;
        h[0x28] = EndDrag;
        for (uint8_t op : {0x29, 0x31, 0x32, 0x35, 0x36, 0x37, 0x65})
            h[op] = Stack<MoxActions::Unsupported>;
    }
};
constexpr HandlerTable kHandlers;

// Counts one more action against the run's budget, if it has one; a run past it halts (true).
[[gnu::always_inline]] inline bool OverBudget(MoxActionInterpreter& in, MoxLocalContext& c, uint32_t budget,
                                              uint32_t& run)
{
    if (!budget || ++run <= budget)
        return false;
    MoxDebugPrintf(0, "<WARNING> Actionscript run exceeded its budget of %u actions; the run stops\n", unsigned(budget));
    Halt(in, c);
    return true;
}

// Runs the action through its handler; a runtime without a handler for the opcode halts the run
// (false).
[[gnu::always_inline]] inline bool RunHandler(MoxActionInterpreter& in, MoxLocalContext& c, const MoxPreparedAction& a)
{
    // Only a handler can let go of the run's object; the check stands before each one.
    MOX_ASSERT(c.pCurrentContext == nullptr || c.pCurrentContext->getRefCount() > 0,
               "pCurrentContext == NULL || pCurrentContext->getRefCount() > 0");
    const Handler h = kHandlers.h[a.nOpcode];
    if (!h) {
        MoxDebugPrintf(0, "<WARNING> Actionscript action 0x%02X is not available in this runtime; the run stops\n",
                       a.nOpcode);
        Halt(in, c);
        return false;
    }
    h(in, c, a);
    return true;
}

// The opcodes the dispatch loop runs itself, as dense case numbers (0: through the handler).
enum InlineCase : uint8_t {
    kInlineNone = 0,
    kInlinePush,
    kInlinePushRegister,
    kInlineStoreRegister,
    kInlinePop,
    kInlineJump,
    kInlineIf,
    kInlineAdd2,
    kInlineLess2,
    kInlineIncrement,
    kInlineDecrement,
    kInlineModulo,
    kInlineGetMember,
    kInlineSetMember,
    kInlineStop,
    // The steps a prepared Push or PushRegister forms with the actions after it, each its own
    // case (never an opcode's): a Push of one value no action takes over, a Push of a call's
    // count and name, a PushRegister alone, and the register member read, update, sum and test.
    kInlinePushAlone,
    kInlinePushThenCall,
    kInlinePushRegisterAlone,
    kInlinePushRegisterMember,
    kInlinePushRegisterUpdate,
    kInlinePushRegisterSum,
    kInlinePushRegisterTest,
    kInlineCaseCount,
};
struct InlineCaseTable {
    uint8_t c[256];
    constexpr InlineCaseTable() : c()
    {
        c[0x96] = kInlinePush;
        c[0xB9] = kInlinePushRegister;
        c[0x87] = kInlineStoreRegister;
        c[0x17] = kInlinePop;
        c[0x99] = kInlineJump;
        c[0x9D] = kInlineIf;
        c[0xB8] = kInlineIf;
        c[0x47] = kInlineAdd2;
        c[0x48] = kInlineLess2;
        c[0x50] = kInlineIncrement;
        c[0x51] = kInlineDecrement;
        c[0x3F] = kInlineModulo;
        c[0x4E] = kInlineGetMember;
        c[0x4F] = kInlineSetMember;
        c[0x00] = kInlineStop;
        c[0x3E] = kInlineStop;
    }
};
constexpr InlineCaseTable kInlineCases;
static_assert(kInlineCaseCount < 255, "a case plus one fits a byte");

// The actions a push hands its last values to without the stack: GetVariable its name, and
// CallFunction and CallFunctionPop their count and name.
enum PushFollower : uint8_t { kFollowerNone = 0, kFollowerGetVariable, kFollowerCall, kFollowerMethod };
struct PushFollowerTable {
    uint8_t c[256];
    constexpr PushFollowerTable() : c()
    {
        c[0x1C] = kFollowerGetVariable;
        c[0x3D] = kFollowerCall;
        c[0x5B] = kFollowerCall;
        c[0x52] = kFollowerMethod;
    }
};
constexpr PushFollowerTable kPushFollowers;

} // namespace

uint8_t MoxActionInterpreter::DispatchCaseOf(const MoxPreparedAction& a)
{
    uint8_t c = kInlineCases.c[a.nOpcode];
    if (c == kInlinePush) {
        if (a.nFollowing == kMoxStepNone && a.values.nCount == 1)
            c = kInlinePushAlone;
        else if (a.nFollowing == kMoxStepPushThenCall && a.values.nCount >= 2 &&
                 a.values.apValues[a.values.nCount - 2] && a.values.apValues[a.values.nCount - 2]->isInteger())
            c = kInlinePushThenCall; // the count a constant integer
    } else if (c == kInlinePushRegister) {
        switch (a.nFollowing) {
        case kMoxStepNone: c = kInlinePushRegisterAlone; break;
        case kMoxStepRegisterMember: c = kInlinePushRegisterMember; break;
        case kMoxStepRegisterUpdate: c = kInlinePushRegisterUpdate; break;
        case kMoxStepRegisterSum: c = kInlinePushRegisterSum; break;
        case kMoxStepRegisterTest: c = kInlinePushRegisterTest; break;
        default: break; // tries every step
        }
    }
    return uint8_t(c + 1);
}

void MoxActionInterpreter::Initialize(const MoxInitParmsT& parms)
{
    stack.Create(parms.iStackSize);
    withStack.Create(parms.iAuxStackSize);
    thisStack.Create(parms.iAuxStackSize);
    createdObjectsStack.Create(parms.iAuxStackSize);
    currentFunction = nullptr;
    mbAbortRun = false;
    mnExecuteDepth = 0;
    if (!pDebugCallStack && parms.iAuxStackSize > 0) {
        pDebugCallStack = static_cast<MoxDebugCallRecord*>(
            MoxNonGCAllocSized(uint32_t(parms.iAuxStackSize) * uint32_t(sizeof(MoxDebugCallRecord))));
        nDebugCallCapacity = pDebugCallStack ? parms.iAuxStackSize : 0;
    }
    nDebugCallCount = nDebugCallOverflow = 0;
    mnStackFrameBase = 0;
    skipCallOption = parms.bSkipCallOption;
    constantPool = {0, nullptr};
    MoxRegisterBlock::Create(parms.iRegArraySize);
    profiler.Allocate();
}

void MoxActionInterpreter::Shutdown()
{
    MOX_ASSERT(stack.GetSize() == 0, "m_nElements == 0");
    MOX_ASSERT(mnStackFrameBase == 0, "mnStackFrameBase == 0");
    ClearThrownValue();
    stack.Destroy();
    withStack.Destroy();
    thisStack.Destroy();
    createdObjectsStack.Destroy();
    currentFunction = nullptr;
    mbAbortRun = false;
    MoxRegisterBlock::Destroy();
    if (pDebugCallStack)
        MoxNonGCFreeSized(pDebugCallStack);
    pDebugCallStack = nullptr;
    nDebugCallCount = nDebugCallCapacity = nDebugCallOverflow = 0;
    constantPool = {0, nullptr};
    profiler.Free();
}

bool MoxActionInterpreter::PushCheckedSlow(MoxValue* value)
{
    if (stack.GetSize() >= stack.GetCapacity()) {
        MoxReportAssert("m_nElements < m_nCapacity", __FILE__, __LINE__);
        return false;
    }
    MOX_ASSERT(value, "pValue");
    return stack.Push(value ? value : MoxValue::GetUndefined());
}

MoxValue* MoxActionInterpreter::PushedCallName(MoxValue* value) const
{
    if (value && value->isLookup()) {
        const int32_t i = static_cast<MoxLookup*>(value)->GetIndex();
        value = i >= 0 && i < constantPool.nCount ? constantPool.apValues[i] : nullptr;
    }
    return value && value->getVtblIndex() == MoxVFT_StringValue && value->IsValid() ? value : nullptr;
}

bool MoxActionInterpreter::PushThenCallFunction(MoxLocalContext& c, const MoxPreparedAction& push,
                                                const MoxPreparedAction& call)
{
    const uint32_t count = push.values.nCount;
    if (count < 2 || (call.nOpcode != 0x3D && call.nOpcode != 0x5B))
        return false;
    MoxValue* name = PushedCallName(push.values.apValues[count - 1]);
    MoxValue* n = push.values.apValues[count - 2];
    // The pushes would fill the stack: they run one by one, and the full stack stops the run.
    if (!name || !n || !n->isInteger() || stack.GetSize() + int32_t(count) > stack.GetCapacity())
        return false;
    for (uint32_t i = 0; i + 2 < count; ++i) {
        if (!PushResolved(push.values.apValues[i])) {
            MoxHaltRun(*this, c);
            return true;
        }
    }
    MoxActionHandlers::CallFunctionPushed(*this, c, &push, name, static_cast<MoxInteger*>(n)->GetValue(),
                                          call.nOpcode == 0x5B);
    return true;
}

bool MoxActionInterpreter::PushRegisterMember(uint64_t object, const MoxPreparedAction* seq)
{
    if (MoxSlot::IsInline(object) || stack.GetSize() + 2 > stack.GetCapacity() || seq[0].nOpcode != 0x96 ||
        seq[0].values.nCount != 1 || seq[1].nOpcode != 0x4E)
        return false;
    MoxValue* name = PushedCallName(seq[0].values.apValues[0]);
    if (!name)
        return false;
    MoxValue* o = MoxSlot::Pointer(object);
    // The slot the GetMember keeps for a plain object's member answers here, as it answers in
    // MoxOwnMemberOfPlainObject (the name is a valid string value), without the call.
    if (o->getVtblIndex() == MoxVFT_Object && o->IsValid()) {
        const QvString& text = static_cast<MoxStringValue*>(name)->str;
        if (MoxValue** slot = MoxMemberSiteFind(seq + 1, o, text.CStr(), text.GetLength())) {
            MoxValue* own = *slot;
            return own && stack.Push(own);
        }
    }
    MoxValue* own = MoxOwnMemberOfPlainObject(o, name, seq + 1);
    return own && stack.Push(own);
}

bool MoxActionInterpreter::PushResolved(MoxValue* value)
{
    if (value && value->isLookup()) {
        const int32_t i = static_cast<MoxLookup*>(value)->GetIndex();
        value = i >= 0 && i < constantPool.nCount ? constantPool.apValues[i] : MoxValue::GetUndefined();
    } else if (value && value->isRegister()) {
        const int32_t r = static_cast<MoxRegister*>(value)->GetIndex();
        MOX_ASSERT(r >= 0, "iRegNum >= 0");
        value = MoxRegisterBlock::Get(r);
        if (!value)
            value = MoxValue::GetUndefined();
    }
    return PushChecked(value);
}

void MoxActionInterpreter::SetThrownValue(MoxValue* value)
{
    if (value)
        value->AddRef();
    ClearThrownValue();
    thrownValue = value;
}

void MoxActionInterpreter::ClearThrownValue()
{
    MoxValue* v = thrownValue;
    thrownValue = nullptr;
    if (v)
        v->Release();
}

// The dispatch loop below ends each action with its own copy of the step to the next one; g++'s
// cross-jumping would merge those identical copies back into one shared indirect jump, which the
// processor then predicts for every action at once. The loop starts on a 64-byte line, so its
// steps keep their places within the processor's fetch lines whatever the size of the code
// linked before it (a shift of a few dozen bytes made one loop a tenth slower).
#if defined(__GNUC__) && !defined(__clang__)
#define MOX_DISPATCH_LOOP __attribute__((optimize("no-crossjumping"), aligned(64)))
#else
#define MOX_DISPATCH_LOOP
#endif

MOX_DISPATCH_LOOP uint32_t MoxActionInterpreter::Execute(const MoxPreparedStream* stream, uint32_t begin,
                                                         MoxValue* context, int32_t end, MoxValue* owner)
{
    if (!stream)
        return begin;
    const bool frame = end < 0;
    if (frame && !thisStack.Push(context ? context : MoxValue::GetUndefined())) {
        AbortRun(); // the this stack is full: the run stops
        if (mnExecuteDepth == 0)
            mbAbortRun = false;
        return begin;
    }
    if (mnExecuteDepth++ == 0)
        mnActionsRun = 0;
    MoxLocalContext c{stream, begin, context, owner, false, false};
    const int32_t savedBase = mnStackFrameBase;
    const int32_t s0 = stack.GetSize();
    mnStackFrameBase = s0;
    const uint32_t limit = frame ? stream->nActions : std::min<uint32_t>(uint32_t(end), stream->nActions);
    // Threaded dispatch: every action the loop runs itself ends with its own copy of the step
    // to the next action (MOX_NEXT_ACTION), whose indirect jump the processor predicts from that
    // action's successors alone, where one shared jump would be predicted for all actions at
    // once. The head below checks every condition of the loop (an unwinding run, a stop, the end
    // of the range, the end of a with block, an action budget); the step repeats only the ones
    // these actions can change. They never open or close a with block nor change the budget (a
    // handler does, and every handler returns to the head; a call made from a push, which
    // cannot, goes on without it), and they stop the run only through Halt, after which they
    // return to the head; the quick steps run only while the head found no with block and no
    // budget (`quickLimit` below). A drain of the release-at-end list also returns to the head.
    // Only a call (a call made from a push, or a getter a variable read runs) can throw or stop
    // the run without Halt: the step after one (MOX_NEXT_ACTION) looks for both, the step after
    // any other quick action (MOX_NEXT_PURE_ACTION) does not.
    // Indexed by an action's nCase: its case plus one, 0 for an action whose case is looked up.
    static void* const kCaseLabels[] = {
        &&caseLookup,
        &&caseHandler, &&casePush, &&casePushRegister, &&caseStoreRegister, &&casePop, &&caseJump,
        &&caseIf,      &&caseAdd2, &&caseLess2,        &&caseIncrement,     &&caseDecrement,
        &&caseModulo,  &&caseGetMember, &&caseSetMember, &&caseStop,
        &&casePushAlone, &&casePushThenCall, &&casePushRegisterAlone, &&casePushRegisterMember,
        &&casePushRegisterUpdate, &&casePushRegisterSum, &&casePushRegisterTest,
    };
    static_assert(sizeof(kCaseLabels) / sizeof(kCaseLabels[0]) == kInlineCaseCount + 1, "one label a case");
    const MoxPreparedAction* ap = nullptr; // the action running, or the last one run
    // The next action's index while the loop runs its own steps (c.nInstruction is written back
    // before the head and before a handler, which read it and may change it; the calls the
    // steps make themselves neither read nor change it), so the step keeps it in a register.
    // The quick steps run only below `quickLimit`: the range's end when the head found no with
    // block and no budget, 0 otherwise.
    const MoxPreparedAction* const actions = stream->pActions;
    uint32_t ip = begin;
    uint32_t quickLimit = 0;
#define MOX_NEXT_ACTION()                                                                                       \
    do {                                                                                                       \
        if (thrownValue || mbAbortRun || ip >= quickLimit)                                                     \
            goto headSync;                                                                                     \
        ap = &actions[ip++];                                                                                   \
        goto* kCaseLabels[ap->nCase];                                                                          \
    } while (0)
#define MOX_NEXT_PURE_ACTION()                                                                                  \
    do {                                                                                                       \
        if (ip >= quickLimit)                                                                                  \
            goto headSync;                                                                                     \
        ap = &actions[ip++];                                                                                   \
        goto* kCaseLabels[ap->nCase];                                                                          \
    } while (0)
headSync:
    c.nInstruction = ip;
head:
    if (IsUnwinding())
        goto done;
    if (c.bStop) {
        if (!frame && ap && ap->nOpcode == 0x00 && !c.bHalted)
            PushChecked(MoxValue::GetUndefined());
        goto done;
    }
    if (c.nInstruction >= limit) {
        // A body that runs off its end gives the undefined value; a frame stream always ends
        // with End before its last action.
        if (!frame)
            PushChecked(MoxValue::GetUndefined());
        goto done;
    }
    if (c.pCurWith && c.nInstruction == c.nRemoveWithAt)
        ClearWith(c); // the with block ends here
    if (OverBudget(*this, c, mnActionBudget, mnActionsRun))
        goto head;
    quickLimit = !c.pCurWith && !mnActionBudget ? limit : 0;
    ap = &actions[c.nInstruction++];
    ip = c.nInstruction;
    // The actions of a loop's counting, branching and register traffic run here without a
    // handler call; any case off their common path goes to the handler below.
    goto* kCaseLabels[ap->nCase];
casePushAlone: {
    // The push of one value that no action after it takes over.
    MoxValue* v = ap->values.apValues[0];
    if (!(v && !v->isLookup() && !v->isRegister() ? PushChecked(v) : PushResolved(v))) {
        Halt(*this, c);
        goto headSync;
    }
    MOX_NEXT_PURE_ACTION();
}
casePushThenCall: {
    // `Push ..., count, name; CallFunction` (or CallFunctionPop) inside the quick range, the
    // count a constant integer: the call is made with the count and the name handed over (as
    // casePush makes it below), here at once when the push holds the two alone and the stack
    // has room for them; any other case runs as casePush runs it.
    MoxValue* name;
    if (ap->values.nCount == 2 && ip < quickLimit && stack.GetSize() + 2 <= stack.GetCapacity() &&
        (name = PushedCallName(ap->values.apValues[1])) != nullptr) {
        const MoxPreparedAction* push = ap;
        ap = &actions[ip++];
        MoxActionHandlers::CallFunctionPushed(*this, c, push, name,
                                              static_cast<MoxInteger*>(push->values.apValues[0])->GetValue(),
                                              ap->nOpcode == 0x5B);
        if (stack.GetSize() == 0)
            goto headSync;
        MOX_NEXT_ACTION();
    }
    if (ip < quickLimit && PushThenCallFunction(c, *ap, actions[ip])) {
        ap = &actions[ip++];
        if (stack.GetSize() == 0)
            goto headSync;
        MOX_NEXT_ACTION();
    }
    goto casePush;
}
casePush: {
    // `Push ..., name` then GetVariable (no with block, no budget, the GetVariable inside the
    // range): the name's value is looked up where it stands and pushed in the name's place, as
    // GetVariable would replace it, without the name passing through the stack. `Push ...,
    // count, name` then CallFunction or CallFunctionPop (with the same conditions): the call
    // is made with the count and the name handed over.
    uint32_t count = ap->values.nCount;
    if (count == 1 && ap->nFollowing == kMoxStepNone) {
        // The push of one value that no action after it takes over (the loop below, once).
        MoxValue* v = ap->values.apValues[0];
        if (!(v && !v->isLookup() && !v->isRegister() ? PushChecked(v) : PushResolved(v))) {
            Halt(*this, c);
            goto headSync;
        }
        MOX_NEXT_PURE_ACTION();
    }
    MoxValue* fusedName = nullptr; // the name value
    MoxValue* methodName = nullptr; // the method's name value
    if (ap->nFollowing != kMoxStepNone && ip < quickLimit) {
        const uint8_t follower = ap->nFollowing == kMoxStepPushThenRead     ? uint8_t(kFollowerGetVariable)
                                 : ap->nFollowing == kMoxStepPushThenCall   ? uint8_t(kFollowerCall)
                                 : ap->nFollowing == kMoxStepPushThenMethod ? uint8_t(kFollowerMethod)
                                                                             : kPushFollowers.c[actions[ip].nOpcode];
        if (follower == kFollowerGetVariable && count > 0) {
            fusedName = PushedCallName(ap->values.apValues[count - 1]);
            if (fusedName)
                --count;
        } else if (follower == kFollowerMethod && count > 0) {
            methodName = PushedCallName(ap->values.apValues[count - 1]);
            if (methodName)
                --count;
        } else if (follower == kFollowerCall && PushThenCallFunction(c, *ap, actions[ip])) {
            // A call stops this run only through Halt (which the step sees) and opens no with
            // block of this run; a drain of the release-at-end list (a popped result on an
            // empty stack) returns to the head.
            ap = &actions[ip++];
            if (stack.GetSize() == 0)
                goto headSync;
            MOX_NEXT_ACTION();
        }
    }
    for (uint32_t i = 0; i < count; ++i) {
        MoxValue* v = ap->values.apValues[i];
        if (!v || v->isLookup() || v->isRegister()) {
            if (!PushResolved(v)) {
                Halt(*this, c);
                goto headSync;
            }
        } else if (!PushChecked(v)) {
            Halt(*this, c);
            goto headSync;
        }
    }
    if (methodName) {
        // `Push ..., name; CallMethod`: a built-in method's call takes the name as handed over;
        // any other call (or a stack with no room for the name, which stops the run) goes as
        // the two actions go. A built-in call opens no with block of this run and sets no
        // budget, and it stops the run only as it unwinds (a halt stops it so): the step, which
        // sees both, goes on without the head, as after a call made from a push; a result on
        // an empty stack (none left, the release-at-end list drained) returns to the head.
        ap = &actions[ip++];
        if (stack.GetSize() < stack.GetCapacity() && MoxActionHandlers::CallMethodPushed(*this, c, *ap, methodName)) {
            if (stack.GetSize() == 0)
                goto headSync;
            MOX_NEXT_ACTION();
        }
        if (!PushChecked(methodName)) {
            Halt(*this, c);
            goto headSync;
        }
        c.nInstruction = ip;
        MoxActionHandlers::CallMethod(*this, c, *ap);
        goto head;
    }
    if (fusedName) {
        // The push is the read's place: its name is a constant of the stream (or its pool).
        // The site's kept answer is read here (as MoxLookupVariableAtSite reads it first); any
        // other case takes the call.
        const MoxPreparedAction* push = ap;
        ap = &actions[ip++];
        const MoxCallSiteEntry& site = MoxVariableSiteSlot(push);
        MoxValue* v = nullptr;
        if (MoxSiteEntryHolds(site, push, fusedName, c.pCurrentContext, currentFunction, gpMoxCurrentScope))
            v = site.function ? site.function : static_cast<MoxValue*>(gpMoxMathObject);
        if (!v)
            v = MoxLookupVariableAtSite(push, fusedName, c.pCurrentContext, static_cast<MoxStringValue*>(fusedName)->str);
        // `Push method; CallMethod` next (the read neither threw nor stopped the run): the quick
        // call of a Math member of numbers takes the value read as its receiver, which then
        // never passes through the stack, and the name as the push hands it over; any other call
        // goes on with the value pushed, as the actions go.
        if (v && !thrownValue && !mbAbortRun && ip + 2 <= limit) {
            const MoxPreparedAction* namePush = &actions[ip];
            if (namePush->nFollowing == kMoxStepPushThenMethod && namePush->values.nCount == 1) {
                if (MoxValue* method = PushedCallName(namePush->values.apValues[0]);
                    method && MoxActionHandlers::CallMethodOfRead(*this, c, namePush[1], v, method)) {
                    ip += 2;
                    ap = namePush + 1;
                    if (stack.GetSize() == 0)
                        goto headSync;
                    MOX_NEXT_ACTION();
                }
            }
        }
        if (v && !PushChecked(v)) {
            Halt(*this, c);
            goto headSync;
        }
        MOX_NEXT_ACTION();
    }
    MOX_NEXT_PURE_ACTION();
}
casePushRegister:
    // A PushRegister reached by its opcode's case goes to its step's own case; one not prepared
    // from a stream (its following step unknown) tries the update, the sum and the test of
    // registers in turn, then pushes the register alone.
    switch (ap->nFollowing) {
    case kMoxStepNone: goto casePushRegisterAlone;
    case kMoxStepRegisterMember: goto casePushRegisterMember;
    case kMoxStepRegisterSum: goto casePushRegisterSum;
    case kMoxStepRegisterTest: goto casePushRegisterTest;
    default: goto casePushRegisterUpdate;
    }
casePushRegisterMember: {
    // The prepared steps of a PushRegister, each its own case; any case a step does not serve
    // pushes the register alone.
    uint64_t rs;
    if (ip + 2 <= quickLimit && MoxRegisterBlock::GetSlotQuiet(ap->nValue, rs) && PushRegisterMember(rs, ap + 1)) {
        ip += 2;
        ap += 2;
        MOX_NEXT_PURE_ACTION();
    }
    goto casePushRegisterAlone;
}
casePushRegisterUpdate: {
    uint64_t rs;
    if (ip + 3 <= quickLimit && MoxRegisterBlock::GetSlotQuiet(ap->nValue, rs)) {
        const MoxPreparedAction* seq = ap + 1;
        if (MoxUpdateRegisterInPlace(stack, mnStackFrameBase, ap->nValue, MoxRegisterBlock::SlotRef(ap->nValue), seq)) {
            MoxRegisterBlock::MarkInUse(ap->nValue);
            ip += 3;
            ap = seq + 2;
            if (stack.GetSize() == 0) {
                MoxReleaseAtEndFlush();
                goto headSync;
            }
            MOX_NEXT_PURE_ACTION();
        }
    }
    if (ap->nFollowing == kMoxStepUnknown)
        goto casePushRegisterSum;
    goto casePushRegisterAlone;
}
casePushRegisterSum: {
    uint64_t rs;
    if (ip + 3 <= quickLimit && MoxRegisterBlock::GetSlotQuiet(ap->nValue, rs) && MoxPushSumOfRegisters(stack, rs, ap + 1)) {
        ip += 2;
        ap += 2;
        MOX_NEXT_PURE_ACTION();
    }
    if (ap->nFollowing == kMoxStepUnknown)
        goto casePushRegisterTest;
    goto casePushRegisterAlone;
}
casePushRegisterTest: {
    uint64_t rs;
    if (ip + 3 <= quickLimit && MoxRegisterBlock::GetSlotQuiet(ap->nValue, rs)) {
        const MoxPreparedAction* seq = ap + 1;
        if (const int taken = MoxCompareRegistersAndBranch(rs, seq); taken >= 0) {
            ip = taken ? seq[2].nTarget : ip + 3;
            ap = seq + 2;
            if (stack.GetSize() == 0) {
                MoxReleaseAtEndFlush();
                goto headSync;
            }
            MOX_NEXT_PURE_ACTION();
        }
    }
    goto casePushRegisterAlone;
}
casePushRegisterAlone: {
    uint64_t rs;
    if (!MoxRegisterBlock::GetSlotQuiet(ap->nValue, rs)) {
        MoxValue* v = MoxRegisterBlock::Get(ap->nValue); // outside the block: reported
        if (!PushChecked(v ? v : MoxValue::GetUndefined())) {
            Halt(*this, c);
            goto headSync;
        }
        MOX_NEXT_PURE_ACTION();
    }
    if (!PushSlotChecked(rs)) {
        Halt(*this, c);
        goto headSync;
    }
    MOX_NEXT_PURE_ACTION();
}
caseStoreRegister:
    MoxRegisterBlock::SetSlot(ap->nValue, stack.GetSize() > 0 ? stack.SlotAt(0) : MoxSlot::OfPointer(MoxValue::GetUndefined()));
    MOX_NEXT_PURE_ACTION();
casePop: {
    const int32_t size = stack.GetSize();
    if (size > mnStackFrameBase) {
        stack.Pop();
        if (size == 1) {
            MoxReleaseAtEndFlush();
            goto headSync;
        }
    }
    MOX_NEXT_PURE_ACTION();
}
caseJump:
    ip = ap->nTarget;
    if (stack.GetSize() == 0) {
        MoxReleaseAtEndFlush();
        goto headSync;
    }
    MOX_NEXT_PURE_ACTION();
caseIf: // If and IfFalse
    if (stack.GetSize() > mnStackFrameBase && !MoxSlot::IsInline(stack.SlotAt(0)) &&
        stack.Peek(0)->getVtblIndex() == MoxVFT_Boolean) {
        const bool flag = static_cast<const MoxBoolean*>(stack.Peek(0))->GetValue() != 0;
        stack.Pop();
        if (flag == (ap->nOpcode == 0x9D))
            ip = ap->nTarget;
        if (stack.GetSize() == 0) {
            MoxReleaseAtEndFlush();
            goto headSync;
        }
        MOX_NEXT_PURE_ACTION();
    }
    goto caseHandler;
caseAdd2:
    if (MoxAddNumbersOnStack(stack))
        MOX_NEXT_PURE_ACTION();
    goto caseHandler;
caseLess2:
    if (MoxLessIntegersOnStack(stack))
        MOX_NEXT_PURE_ACTION();
    goto caseHandler;
caseIncrement:
    if (MoxStepIntegerOnStack(stack, 1))
        MOX_NEXT_PURE_ACTION();
    goto caseHandler;
caseDecrement:
    if (MoxStepIntegerOnStack(stack, -1))
        MOX_NEXT_PURE_ACTION();
    goto caseHandler;
caseModulo:
    if (MoxModuloIntegersOnStack(stack))
        MOX_NEXT_PURE_ACTION();
    goto caseHandler;
caseGetMember: // a plain object's own member (the values GetMember reads lie above the run's base)
    if (stack.GetSize() - mnStackFrameBase >= 2) {
        if (MoxValue* own = MoxOwnMemberOfPlainObject(stack.Peek(1), stack.Peek(0), ap)) {
            stack.ReplaceTop(2, own);
            MOX_NEXT_PURE_ACTION();
        }
    }
    goto caseHandler;
caseSetMember: // a plain object's member store, then the three values leave the stack
    if (stack.GetSize() - mnStackFrameBase >= 3) {
        // A number held inline goes to the object without the stack counting it (in place of
        // the member's number when only the object counts that).
        const MoxPlainStore stored = MoxStorePlainObjectSlot(stack.Peek(2), stack.Peek(1), stack.SlotAt(0), ap);
        if (stored == MoxPlainStore::NotPlain)
            goto caseHandler;
        if (stored == MoxPlainStore::NeedsValue) [[unlikely]]
            MoxStorePlainObjectMember(stack.Peek(2), stack.Peek(1), stack.Peek(0));
        stack.PopN(3);
        if (stack.GetSize() == 0) {
            MoxReleaseAtEndFlush();
            goto headSync;
        }
        MOX_NEXT_PURE_ACTION();
    }
    goto caseHandler;
caseStop: // End and Return: the head ends the run (a body's End leaving undefined)
    c.bStop = true;
    c.nInstruction = ip;
    if (ap->nOpcode == 0x3E) // Return: the head ends the run whether it unwinds or stops
        goto done;
    goto head;
caseHandler:
    c.nInstruction = ip;
    if (RunHandler(*this, c, *ap))
        MOX_ASSERT(stack.GetSize() >= s0, "nStackSizeCurrent >= nStackSizePre");
    goto head;
caseLookup: // an action not prepared from a stream
    goto* kCaseLabels[kInlineCases.c[ap->nOpcode] + 1];
#undef MOX_NEXT_ACTION
#undef MOX_NEXT_PURE_ACTION
done:
    if (stack.GetSize() > s0) {
        const int32_t keep = frame ? 0 : 1;
        while (stack.GetSize() > s0 + keep) {
            if (keep) {
                // Keep the top value: drop what lies between it and the run's base.
                stack.DropBelowTop(1);
            } else {
                stack.Pop();
            }
        }
    }
    ClearWith(c);
    mnStackFrameBase = savedBase;
    if (frame)
        thisStack.Pop();
    // The stopped run ends with its outermost Execute.
    if (--mnExecuteDepth == 0)
        mbAbortRun = false;
    if ((stack.GetSize() == 0 || (stack.GetSize() == 1 && stack.TopIs(MoxValue::GetUndefined()))) &&
        gpMoxReleaseAtEnd && gpMoxReleaseAtEnd->GetNumValues() > 0)
        MoxReleaseAtEndFlush();
    return c.nInstruction;
}

// Execute of a leaf body (MoxPreparedFunction::bLeafBody: pushes of constants and registers,
// register stores, stack moves, arithmetic, comparisons, branches and the body's ends, with no
// name read, call, construction or with block), run as Execute runs a body (`end` >= 0). Its
// head makes every check Execute's head makes (an unwinding run, a stop, the end of the range,
// the action budget; a leaf body opens no with block), and every action runs as Execute's
// handler for it runs it, except the register sum, the Add2 of two numbers and the Return,
// which take the dispatch loop's quick steps (without a budget, as there). A leaf function's
// body is a few actions, and Execute's entry, head and exit, made for every kind of run, cost
// more than they do.
//
// The loop of both leaf runs. kInPlace: the call's arguments lie on top of the stack and each
// PushRegister pushes its parameter's argument where it lies (argumentOfRegister), and the
// caller has found the stream, a range with an end and no action budget (which would have every
// action counted and run through its handler), so the head asks neither.
template <bool kInPlace>
__attribute__((always_inline)) inline uint32_t MoxActionInterpreter::LeafBodyLoop(
    const MoxPreparedStream* stream, uint32_t begin, MoxValue* context, int32_t end, MoxValue* owner,
    const uint8_t* argumentOfRegister, int32_t given)
{
    // The call's first argument lies on top of the stack as the run begins.
    const int32_t firstArgument = stack.GetSize() - 1;
    // A register's argument slot where the arguments lie: its parameter's, or undefined for a
    // register no parameter has and for a parameter the call gave no argument.
    const auto argument = [&](int32_t r) {
        const uint32_t k = uint32_t(r) < kMoxInPlaceRegisters ? argumentOfRegister[r] : 0u;
        return k && int32_t(k) <= given ? stack.SlotAtIndex(firstArgument + 1 - int32_t(k))
                                        : MoxSlot::OfPointer(MoxValue::GetUndefined());
    };
    if constexpr (!kInPlace) {
        if (!stream || end < 0) [[unlikely]]
            return Execute(stream, begin, context, end, owner);
    }
    if (mnExecuteDepth++ == 0) [[unlikely]]
        mnActionsRun = 0;
    MoxLocalContext c{stream, begin, context, owner, false, false};
    const int32_t savedBase = mnStackFrameBase;
    const int32_t s0 = stack.GetSize();
    mnStackFrameBase = s0;
    const uint32_t limit = std::min<uint32_t>(uint32_t(end), stream->nActions);
    const MoxPreparedAction* const actions = stream->pActions;
    const MoxPreparedAction* ap = nullptr; // the action running, or the last one run
    // After a register sum's step: moves past its other two actions; a Return right after the sum
    // ends the run as the head and the Return's step would (a sum neither throws nor stops the
    // run, and there is no budget), and then the answer is true.
    const auto passSumThenReturn = [&]() {
        c.nInstruction += 2;
        ap += 2;
        if (c.nInstruction < limit && actions[c.nInstruction].nOpcode == 0x3E) {
            ap = &actions[c.nInstruction++];
            c.bStop = true;
            return true;
        }
        return false;
    };
    for (;;) {
        if (IsUnwinding()) [[unlikely]]
            break;
        if (c.bStop) [[unlikely]] {
            if (ap && ap->nOpcode == 0x00 && !c.bHalted)
                PushChecked(MoxValue::GetUndefined());
            break;
        }
        if (c.nInstruction >= limit) [[unlikely]] {
            PushChecked(MoxValue::GetUndefined()); // a body that runs off its end gives undefined
            break;
        }
        uint8_t op;
        if constexpr (kInPlace) {
            ap = &actions[c.nInstruction++];
            op = ap->nOpcode;
        } else {
            if (OverBudget(*this, c, mnActionBudget, mnActionsRun)) [[unlikely]]
                continue;
            // With a budget every action runs through its handler (opcode 0x01 stands for none
            // of the quick ones), as in the dispatch loop.
            ap = &actions[c.nInstruction++];
            op = mnActionBudget ? uint8_t(0x01) : ap->nOpcode;
        }
        if constexpr (kInPlace) {
            if (op == 0xB9) {
                // The argument read where it lies; with the next PushRegister and an Add2, their
                // sum as the dispatch loop's step makes it.
                const uint64_t ra = argument(ap->nValue);
                if (ap->nFollowing == kMoxStepRegisterSum && c.nInstruction + 2 <= limit && ap[1].nOpcode == 0xB9 &&
                    ap[2].nOpcode == 0x47 && MoxPushSumOfSlots(stack, ra, argument(ap[1].nValue))) {
                    if (passSumThenReturn())
                        break;
                    continue;
                }
                if (!PushSlotChecked(ra)) [[unlikely]]
                    Halt(*this, c);
                continue;
            }
        } else if (op == 0xB9) {
            // `PushRegister a; PushRegister b; Add2` as one step, as the dispatch loop runs it.
            uint64_t rs;
            if (ap->nFollowing == kMoxStepRegisterSum && c.nInstruction + 2 <= limit &&
                MoxRegisterBlock::GetSlotQuiet(ap->nValue, rs) && MoxPushSumOfRegisters(stack, rs, ap + 1)) {
                if (passSumThenReturn())
                    break;
                continue;
            }
        }
        if (op == 0x47) {
            if (MoxAddNumbersOnStack(stack))
                continue;
        } else if (op == 0x3E) {
            c.bStop = true; // Return: the run ends whether it unwinds or stops
            break;
        }
        if (RunHandler(*this, c, *ap))
            MOX_ASSERT(stack.GetSize() >= s0, "nStackSizeCurrent >= nStackSizePre");
    }
    if (stack.GetSize() > s0 + 1) [[unlikely]] {
        while (stack.GetSize() > s0 + 1)
            stack.DropBelowTop(1); // the top value is the result
    }
    if (c.pCurWith) [[unlikely]]
        ClearWith(c);
    mnStackFrameBase = savedBase;
    if (--mnExecuteDepth == 0) [[unlikely]]
        mbAbortRun = false;
    if ((stack.GetSize() == 0 || (stack.GetSize() == 1 && stack.TopIs(MoxValue::GetUndefined()))) &&
        gpMoxReleaseAtEnd && gpMoxReleaseAtEnd->GetNumValues() > 0) [[unlikely]]
        MoxReleaseAtEndFlush();
    return c.nInstruction;
}

// Flattened: the steps they share with the dispatch loop are inline there, and g++ would
// otherwise leave some of them as calls here, after the loop has spent the unit's inlining
// budget.
__attribute__((flatten)) uint32_t MoxActionInterpreter::ExecuteLeafBody(const MoxPreparedStream* stream, uint32_t begin,
                                                                        MoxValue* context, int32_t end, MoxValue* owner)
{
    return LeafBodyLoop<false>(stream, begin, context, end, owner, nullptr, 0);
}

__attribute__((flatten)) uint32_t MoxActionInterpreter::ExecuteLeafBodyInPlace(const MoxPreparedStream* stream,
                                                                               uint32_t begin, MoxValue* context,
                                                                               int32_t end, MoxValue* owner,
                                                                               const uint8_t* argumentOfRegister,
                                                                               int32_t given)
{
    return LeafBodyLoop<true>(stream, begin, context, end, owner, argumentOfRegister, given);
}

bool MoxActionInterpreter::PushDebugRecordFull()
{
    MoxReportAssert("m_nElements < m_nCapacity", __FILE__, __LINE__);
    return false;
}

int32_t MoxActionInterpreter::BeginScriptRun(const MoxDebugCallRecord& record)
{
    MOX_ASSERT(!hasThrownValue(), "!hasThrownValue()");
    if (!PushDebugRecord(record))
        ++nDebugCallOverflow;
    profiler.Start(record.pName);
    return MoxRegisterBlock::PushFrame();
}

void MoxActionInterpreter::EndScriptRun(int32_t token, const MoxDebugCallRecord& record)
{
    if (hasThrownValue()) {
        QvString text;
        MoxValue::ToString(thrownValue, text);
        if (gMoxFuncs.pfnDebugPrint) {
            gMoxFuncs.pfnDebugPrint("<WARNING> Actionscript un-caught exception encountered during \"%s\"\n",
                                    record.pName ? record.pName : "");
            gMoxFuncs.pfnDebugPrint("<WARNING> Actionscript error message: \"%s\"\n", text.CStr());
        }
        ClearThrownValue();
    }
    MoxRegisterBlock::PopFrame(token);
    if (nDebugCallOverflow > 0)
        --nDebugCallOverflow;
    else if (nDebugCallCount > 0)
        --nDebugCallCount;
    profiler.End();
}
