#pragma once
// The action interpreter: its value stack (whose top entries are the arguments of the running
// native call), the "this" of each run, the debug call records, the constant pool of the last
// ConstantPool action and the pending exception; preparation of streams and the dispatch loop
// over prepared streams.
//
// An opcode whose family is not in the runtime yet stops the run with a report (nothing is
// skipped silently and no missing handler is called). A push onto a full stack, or a call or
// construction that finds one of the interpreter's stacks full, also stops the run: every
// Execute of that run ends at its next action, like a pending exception that no Try catches.
#include "packages/mox/script/MoxActionStack.h"
#include "packages/mox/script/MoxProfiler.h"

#include <cstddef>
#include <cstdint>

class QvString;

struct MoxActionStream;
struct MoxConstantFile;
struct MoxPreparedStream;
struct MoxPreparedFunction;
struct MoxInitParmsT;
class MoxScriptFunction;
struct MoxLocalContext;
struct MoxPreparedAction;

// One script run or call in progress: a fixed name chosen by the caller, the value the code
// runs for, and the kind flags (0x200000 frame actions, 0x100000 imported init actions, ...).
struct MoxDebugCallRecord {
    const char* pName;
    MoxValue* pContext;
    uint32_t nKind;
};

struct MoxActionInterpreter {
    MoxBasePtrStack stack;
    MoxBasePtrStack withStack;          // objects of method calls whose members names also search
    MoxBasePtrStack thisStack;          // the "this" of each run and call in progress
    MoxBasePtrStack createdObjectsStack; // objects whose constructor is running
    MoxScriptFunction* currentFunction = nullptr; // the script function whose body is running
    MoxDebugCallRecord* pDebugCallStack = nullptr;
    int32_t nDebugCallCount = 0;
    int32_t nDebugCallCapacity = 0;
    int32_t nDebugCallOverflow = 0; // records that did not fit (their pops are matched, not stored)
    struct {
        int32_t nCount;
        MoxValue** apValues;
    } constantPool = {0, nullptr};
    MoxValue* thrownValue = nullptr;
    int32_t mnStackFrameBase = 0;
    uint8_t skipCallOption = 0;
    MoxActionScriptFunctionProfiler profiler;
    bool mbAbortRun = false;   // the run in progress stops (set by faults, cleared when it ends)
    int32_t mnExecuteDepth = 0; // nested Execute calls
    // Actions one top-level run may execute before it is stopped with a report (0: no limit).
    // Hosts that run untrusted movies unattended (the fuzz target) bound loops with it.
    uint32_t mnActionBudget = 0;
    uint32_t mnActionsRun = 0;

    // Start-up (stacks, register block) and shutdown.
    void Initialize(const MoxInitParmsT& parms);
    void Shutdown();

    // Runs actions [begin, end) of a prepared stream (end -1: a frame-action stream, run until
    // End) for `context`; returns the index of the action after the last one executed. A body run
    // (end >= 0) leaves exactly one result above the stack it started with.
    uint32_t Execute(const MoxPreparedStream* stream, uint32_t begin, MoxValue* context, int32_t end,
                     MoxValue* owner);
    // The envelope of every top-level run: a debug record and a register frame.
    int32_t BeginScriptRun(const MoxDebugCallRecord& record);
    void EndScriptRun(int32_t token, const MoxDebugCallRecord& record);

    // Pushes a value, resolving a lookup through the constant pool and a register through the
    // current register frame. False when the stack is full (reported).
    bool PushResolved(MoxValue* value);
    // `PushRegister r; Push name; GetMember` with register r's slot `object` and `seq` the two
    // actions after the PushRegister: when the register holds a plain object whose own member
    // the quick read answers (MoxOwnMemberOfPlainObject, kept at the GetMember) and the stack
    // has room for the two values the actions would push, the member is pushed as the three
    // actions leave it. False, with nothing done, otherwise.
    bool PushRegisterMember(uint64_t object, const MoxPreparedAction* seq);
    // The string value a pushed value gives: a valid string value, or a lookup of one in the
    // constant pool. Null for anything else.
    MoxValue* PushedCallName(MoxValue* value) const;
    // `Push ..., count, name` then CallFunction or CallFunctionPop (`call`, the action after the
    // push): when the name is a string and the count an integer, the values below them are
    // pushed and the call made with the count and the name handed over, as the two actions
    // would make it (the caller goes on after the call action). False, with nothing done, for
    // any other push or when the pushes would fill the stack.
    bool PushThenCallFunction(MoxLocalContext& c, const MoxPreparedAction& push, const MoxPreparedAction& call);
    // Pushes a value (adding a reference); false (reported) when the stack is full.
    bool PushChecked(MoxValue* value)
    {
        if (value && stack.GetSize() < stack.GetCapacity())
            return stack.Push(value);
        return PushCheckedSlow(value);
    }
    // Pushes a number held inline; false (reported as PushChecked reports it) when the stack is
    // full.
    bool PushNumberChecked(const MoxNumber& n)
    {
        if (stack.GetSize() < stack.GetCapacity())
            return stack.PushNumber(n);
        return PushCheckedSlow(MoxValue::GetUndefined());
    }
    // Pushes a register's slot as it is; false (reported as PushChecked reports it) when the
    // stack is full.
    bool PushSlotChecked(uint64_t s)
    {
        if (stack.GetSize() < stack.GetCapacity())
            return stack.PushSlot(s);
        return PushCheckedSlow(MoxValue::GetUndefined());
    }
    // PushChecked of a null value or onto a full stack.
    bool PushCheckedSlow(MoxValue* value);

    // Calls a function value whose n arguments lie on top of the stack (argument 0 on top) and
    // leaves exactly one result in their place, or nothing when the call threw or the run
    // stopped. `presetThis` and `super` go to a script function's begin-call (null: none).
    void CallValue(MoxValue* self, MoxValue* function, int32_t n, MoxValue* presetThis, MoxValue* super);
    // Whether CallValue serves the function the quick way: a second-form function whose
    // arguments all go to registers and whose body never looks at the this stack, on a valid
    // context that is not an instance handle, with room on the this stack.
    bool IsRegisterLeafCall(const MoxScriptFunction* f) const;
    // CallValue of such a function (IsRegisterLeafCall) with its n arguments on top of the stack;
    // `quickFrame` lets a function whose parameters have registers of their own open its
    // register frame and bind its arguments in one step.
    void CallRegisterLeaf(MoxScriptFunction* f, int32_t n, bool quickFrame);
    // Execute of a leaf body (its definition's bLeafBody) from `begin` to `end` (>= 0) of a
    // stream: the same run, by a loop that knows only what such a body can hold.
    uint32_t ExecuteLeafBody(const MoxPreparedStream* stream, uint32_t begin, MoxValue* context, int32_t end,
                             MoxValue* owner);
    // The same run of a body whose arguments are read in place, on a stream, with an end >= 0
    // and no action budget: with `argumentOfRegister` (MoxPreparedFunction::anArgumentOfRegister)
    // each PushRegister pushes its parameter's argument, or undefined: the call's arguments lie
    // on top of the stack (its first argument on top), `given` of them taken by parameters; no
    // register is read.
    uint32_t ExecuteLeafBodyInPlace(const MoxPreparedStream* stream, uint32_t begin, MoxValue* context, int32_t end,
                                    MoxValue* owner, const uint8_t* argumentOfRegister, int32_t given);
    template <bool kInPlace>
    uint32_t LeafBodyLoop(const MoxPreparedStream* stream, uint32_t begin, MoxValue* context, int32_t end,
                          MoxValue* owner, const uint8_t* argumentOfRegister, int32_t given);
    // CallRegisterLeaf's steps for a body that reads its arguments in place; false, with
    // nothing done, when the call needs its register frame.
    bool CallLeafInPlace(MoxScriptFunction* f, int32_t n, const MoxPreparedFunction& d);
    // `new name(n arguments)`: the new object with one reference for the caller, or null when the
    // name does not name a constructor (the arguments are popped either way).
    MoxValue* Construct(MoxValue* context, MoxValue* with, const char* name, int32_t n, bool runConstructor);

    // Debug call records of calls; false (reported) when the debug stack is full.
    __attribute__((always_inline)) bool PushDebugRecord(const MoxDebugCallRecord& record)
    {
        if (nDebugCallCount >= nDebugCallCapacity) [[unlikely]]
            return PushDebugRecordFull();
        // Field by field: a copy of the whole record would read back, as one wide load, the
        // narrower stores that just made it.
        MoxDebugCallRecord& slot = pDebugCallStack[nDebugCallCount++];
        slot.pName = record.pName;
        slot.pContext = record.pContext;
        slot.nKind = record.nKind;
        return true;
    }
    void PopDebugRecord()
    {
        if (nDebugCallCount > 0)
            --nDebugCallCount;
    }
    // PushDebugRecord onto a full debug stack: reported, false.
    bool PushDebugRecordFull();

    // Stops the run in progress (the report has been made by the caller).
    void AbortRun() { mbAbortRun = true; }
    // A pending exception or a stopped run: every Execute ends at its next action.
    bool IsUnwinding() const { return thrownValue != nullptr || mbAbortRun; }

    bool hasThrownValue() const { return thrownValue != nullptr; }
    void SetThrownValue(MoxValue* value);
    void ClearThrownValue();

    // Argument i of the running native call (i = 0 is the first), or null when there is none.
    MoxValue* Arg(int32_t i, int32_t argc) const { return i >= 0 && i < argc ? stack.Peek(i) : nullptr; }
    // Argument i converted as MoxValue::ToNumber and ToInteger convert it (0 when there is
    // none), read in place when the stack holds a number: no value is made for a number held
    // inline.
    float ArgNumber(int32_t i, int32_t argc) const
    {
        const uint8_t kind = i >= 0 && i < argc ? stack.NumberKindAt(i) : MoxSlot::kNotNumber;
        return kind ? MoxSlot::NumberValue(stack.SlotAt(i), kind) : MoxValue::ToNumber(Arg(i, argc));
    }
    int32_t ArgInteger(int32_t i, int32_t argc) const
    {
        const uint8_t kind = i >= 0 && i < argc ? stack.NumberKindAt(i) : MoxSlot::kNotNumber;
        if (kind == MoxSlot::kInteger)
            return MoxSlot::IntegerValue(stack.SlotAt(i));
        if (kind == MoxSlot::kFloat)
            return MoxValue::FloatToInteger(MoxSlot::FloatValue(stack.SlotAt(i)));
        return MoxValue::ToInteger(Arg(i, argc));
    }

    // Reads a stream of a movie image once, checks it (opcodes with a handler, operands, texts,
    // branch, with, function and try extents on action boundaries inside the stream, constant,
    // register and lookup indices) and decodes it into its prepared form (MoxPreparedStream),
    // taking constant items from *running on. False refuses the stream (nothing is kept).
    static bool PrepareActionStream(MoxActionStream& stream, const uint8_t* image, size_t imageSize,
                                    const MoxConstantFile& constants, int32_t* running);
    // The dispatch loop's case plus one for a prepared action (MoxPreparedAction::nCase): its
    // opcode's, or the case of the one step it forms with the actions after it (nFollowing).
    static uint8_t DispatchCaseOf(const MoxPreparedAction& action);
    // Releases the prepared form's values and storage, advancing *running past its constants.
    static void RestoreActionStream(MoxActionStream& stream, int32_t* running);
};

extern MoxActionInterpreter gMoxActionInterpreter;
