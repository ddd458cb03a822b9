#pragma once
// Functions written in a movie's script, and the scope objects of their calls.
//
// A script function remembers where its byte code lies (a prepared stream and the action range
// of its body), the value it was defined for (its context), the movie root enclosing that
// context (its parent animation) and, when it was defined inside another function's call, that
// call's scope object (its parent scope). Three kinds exist: functions of the first definition
// form (parameters are locals of the call's scope), of the second form (parameters may live in
// registers of a register frame the call opens, and some registers are preloaded), and byte-code
// blocks (a clip's load and unload actions run as calls).
//
// A call's locals live in a MoxFrameStack, made lazily when the body or a named argument needs
// one; its parent is the function's parent scope, so names resolve through the chain of
// enclosing calls. One runtime-wide pointer holds the scope of the call in progress.
#include "packages/mox/script/MoxActionStack.h"
#include "packages/mox/script/MoxObject.h"
#include "packages/mox/script/MoxPreparedStream.h"
#include "packages/mox/script/MoxRegisterBlock.h"

#include <cstdint>

class MoxFrameStack : public MoxObject {
public:
    // Adds a reference to the parent. The hash starts at `capacity` slots (4 when 0).
    explicit MoxFrameStack(MoxFrameStack* parent, int32_t capacity = 4);

    bool IsExtendedClass() override { return false; }
    void SetExtendedClass(bool) override {}
    MoxValue* GetMember(const QvString&) override { return nullptr; }
    bool SetMember(const QvString&, MoxValue*) override { return false; }
    void DestroyGCPointers() override;
    void MarkReferences() override;

    MoxFrameStack* GetParent() const { return mpParent; }

private:
    MoxFrameStack* mpParent;
};

// The scope of the call in progress (one reference held), or null.
extern MoxFrameStack* gpMoxCurrentScope;

// What BeginCall saves and EndCall gives back.
struct MoxCallState {
    MoxFrameStack* pSavedScope = nullptr; // the caller's scope, with the reference the global held
    int32_t nRegisterToken = -1;          // second form: the caller's register frame
};

class MoxScriptFunction : public MoxObject {
public:
    // A function of the first (MoxVFT_ScriptFunction1) or second (MoxVFT_ScriptFunction2)
    // definition form, made by the define-function actions from the prepared record. `definer`
    // is the function whose body is running (null at top level): the new function captures its
    // call's scope. Null when the runtime has no memory or no register block.
    static MoxScriptFunction* Create(int32_t kind, MoxScriptFunction* definer, MoxValue* context,
                                     const MoxPreparedStream* stream, MoxPreparedFunction* definition);
    // A byte-code block (MoxVFT_ScriptFunctionByteCodeBlock): actions [begin, end) of the stream,
    // end -1 running until End as frame actions do; no prototype.
    static MoxScriptFunction* CreateBlock(MoxValue* context, const MoxPreparedStream* stream, uint32_t begin,
                                          int32_t end, const char* name, int32_t poolCount, MoxValue** poolValues);

    void DestroyGCPointers() override;
    void MarkReferences() override;

    // A copy bound to another context, sharing the source's definition, prototype and parent
    // scope. Blocks cannot be copied (reported, null).
    MoxScriptFunction* Clone(MoxValue* context);
    const char* GetName() const;
    int32_t GetParamCount() const { return mpDefinition ? int32_t(mpDefinition->nParams) : 0; }
    // The prepared record of the two definition forms (null for a byte-code block).
    const MoxPreparedFunction* GetDefinition() const { return mpDefinition; }
    // Whether the body never looks at the this stack (MoxPreparedFunction::bLeafBody).
    bool IsLeafBody() const { return mpDefinition && mpDefinition->bLeafBody; }
    const MoxPreparedStream* GetStream() const { return mpStream; }
    // The body's first action and the action after it (-1: run until End).
    uint32_t GetCodeStart() const { return mpDefinition ? mpDefinition->nBodyBegin : mnBlockBegin; }
    int32_t GetCodeEnd() const { return mpDefinition ? int32_t(mpDefinition->nBodyEnd) : mnBlockEnd; }
    // The constant pool that was current when the definition last ran.
    void GetActionContext(int32_t* count, MoxValue*** values) const
    {
        *count = mpDefinition ? mpDefinition->nPoolCount : mnBlockPoolCount;
        *values = mpDefinition ? mpDefinition->apPoolValues : mpBlockPoolValues;
    }

    // Saves and clears the current scope; the second form then opens a register frame and
    // preloads its registers (from 1, one per preload flag: this, arguments, super, _root,
    // _parent, _global).
    void BeginCall(MoxCallState& saved, MoxValue* receiver, MoxValue* self, MoxValue* super);
    // Argument `index`: a local of the call's scope under the parameter's name, or (second form,
    // parameter with a register) that register.
    void BindArgument(MoxValue* value, int32_t index)
    {
        // A second-form parameter with a register of its own: the value goes straight there.
        if (mpStream && mpDefinition && index >= 0 && uint32_t(index) < mpDefinition->nParams &&
            getVtblIndex() == MoxVFT_ScriptFunction2 && mpDefinition->anParamRegisters &&
            mpDefinition->anParamRegisters[index] != 0) {
            MoxRegisterBlock::Set(mpDefinition->anParamRegisters[index], value ? value : MoxValue::GetUndefined());
            return;
        }
        BindArgumentInScope(value, index);
    }
    // Closes the call's scope (remembering its hash capacity for the next call), makes the
    // caller's scope current again and (second form) closes the register frame.
    __attribute__((always_inline)) void EndCall(MoxCallState& saved)
    {
        if (gpMoxCurrentScope)
            CloseScope();
        gpMoxCurrentScope = saved.pSavedScope;
        saved.pSavedScope = nullptr;
        if (saved.nRegisterToken >= 0 && getVtblIndex() == MoxVFT_ScriptFunction2)
            MoxRegisterBlock::PopFrame(saved.nRegisterToken);
        saved.nRegisterToken = -1;
    }
    // A call of the second form that preloads no register and binds every argument to a
    // register of its own: BeginCall and the binding of argument i to the stack's value i
    // places below its top (undefined from `count` on), with nothing to look up by name. The
    // bound arguments leave the stack, their references moving to the registers; the arguments
    // beyond the parameters stay for the caller to pop. False, with nothing done, for any other
    // function (BeginCall and BindArgument serve it).
    bool BeginRegisterCall(MoxCallState& saved, MoxBasePtrStack& stack, int32_t count)
    {
        const MoxPreparedFunction* d = mpDefinition;
        if (!d || !d->bRegisterArguments || !mpStream || getVtblIndex() != MoxVFT_ScriptFunction2)
            return false;
        BeginRegisterArguments(saved, stack, count, *d);
        return true;
    }
    // BeginRegisterCall's work once its conditions hold, `d` being the function's definition.
    __attribute__((always_inline)) void BeginRegisterArguments(MoxCallState& saved, MoxBasePtrStack& stack, int32_t count,
                                                               const MoxPreparedFunction& d)
    {
        saved.pSavedScope = gpMoxCurrentScope;
        gpMoxCurrentScope = nullptr;
        saved.nRegisterToken = MoxRegisterBlock::PushFrame();
        const int32_t params = int32_t(d.nParams);
        const int32_t given = count < stack.GetSize() ? count : stack.GetSize();
        const uint8_t* registers = d.anParamRegisters;
        for (int32_t i = 0; i < params; ++i) {
            // The argument's slot moves as it is (a number held inline stays so in its
            // register); argument i is on top once the ones before it have left.
            if (i < given)
                MoxRegisterBlock::SetOwnedSlotInNewFrame(registers[i], stack.PopSlotKeep());
            else
                MoxRegisterBlock::Set(registers[i], MoxValue::GetUndefined());
        }
    }
    // Makes the call's scope when there is none yet.
    void EnsureScope();

    MoxValue* GetContext() const { return mpContext; }
    // Replaces the context for good (a function whose clip went away is detached), or for one
    // call (the caller puts the old one back).
    void SetContext(MoxValue* context);
    // Detaches the function from its code for good (the stream holding it is going away).
    void DetachFromStream();
    // Detaches every function whose code lies in the stream.
    static void DetachAll(const MoxPreparedStream* stream);

    MoxValue* GetParentAnim() const { return mpParentAnim; }
    // The slot of the owner-movie link, for walks that redirect references.
    MoxValue* const* GetParentAnimSlot() const { return &mpParentAnim; }
    MoxFrameStack* GetParentScope() const { return mpParentScope; }
    uint16_t GetLearnedScopeSize() const { return mnLearnedScopeSize; }

private:
    // BindArgument's other cases: a detached function, an index out of range (reported), and a
    // parameter that is a local of the call's scope.
    void BindArgumentInScope(MoxValue* value, int32_t index);
    // EndCall's closing of the call's scope (there is one).
    void CloseScope();
    MoxScriptFunction(int32_t kind, MoxValue* context);
    void BindContext(MoxValue* context);
    void LinkToStream(const MoxPreparedStream* stream);
    void UnlinkFromStream();

    MoxValue* mpContext = nullptr;
    MoxValue* mpParentAnim = nullptr;
    MoxFrameStack* mpParentScope = nullptr;
    uint16_t mnLearnedScopeSize = 0;
    const MoxPreparedStream* mpStream = nullptr;
    MoxPreparedFunction* mpDefinition = nullptr; // the two definition forms
    // Byte-code blocks.
    uint32_t mnBlockBegin = 0;
    int32_t mnBlockEnd = -1;
    const char* mpBlockName = "";
    int32_t mnBlockPoolCount = 0;
    MoxValue** mpBlockPoolValues = nullptr;
    // The other functions of the same stream.
    MoxScriptFunction* mpNextOfStream = nullptr;
    MoxScriptFunction* mpPrevOfStream = nullptr;
};

// The movie root a context belongs to: for an instance handle the nearest handle, from the
// context up, that stands for a loaded movie's root or a level (level 0 for the empty handle);
// level 0 for anything else. Null when there is none.
MoxValue* MoxFindParentAnimation(MoxValue* context);

// The local scopes of the running function: the current call's scope and its parents, or, while
// the call has made none, the scopes the function captured. The scope that holds `name`, or null.
MoxFrameStack* MoxFindLocalScope(MoxScriptFunction* running, const QvString& name);
// Stores a local of the running call (making its scope when needed).
void MoxSetLocal(MoxScriptFunction* running, const QvString& name, MoxValue* value);

void MoxRegisterScriptFunctionKindSizes();
