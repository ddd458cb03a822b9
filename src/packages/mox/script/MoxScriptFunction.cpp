#include "packages/mox/script/MoxScriptFunction.h"

#include "packages/mox/player/MoxFuncs.h"
#include "packages/mox/player/MoxNativeHash.h"
#include "packages/mox/script/MoxInstanceType.h"
#include "packages/mox/script/MoxPreparedStream.h"
#include "packages/mox/script/MoxRegisterBlock.h"
#include "packages/mox/script/MoxValue.h"

#include <algorithm>
#include <cstring>

MoxFrameStack* gpMoxCurrentScope = nullptr;

namespace {

// Preload flags of the second definition form, in register order.
constexpr uint16_t kPreloadThis = 1u << 0;
constexpr uint16_t kPreloadArguments = 1u << 2;
constexpr uint16_t kPreloadSuper = 1u << 4;
constexpr uint16_t kPreloadRoot = 1u << 6;
constexpr uint16_t kPreloadParent = 1u << 7;
constexpr uint16_t kPreloadGlobal = 1u << 8;

void Visit(MoxValue* owner, const char* name, MoxValue* reference, uint32_t flags)
{
    if (gpfnMoxReferenceVisitor && reference)
        gpfnMoxReferenceVisitor(owner, name, reference, flags);
}

template <typename T>
void Drop(T*& slot)
{
    T* v = slot;
    slot = nullptr;
    if (v)
        v->Release();
}

MoxValue* OrUndefined(MoxValue* v) { return v ? v : MoxValue::GetUndefined(); }

MoxValue* Resolve(MoxValue* target, const char* name)
{
    return target ? MoxValue::ResolveName(target, QvString(name), nullptr) : nullptr;
}

} // namespace

// ---- MoxFrameStack ----

MoxFrameStack::MoxFrameStack(MoxFrameStack* parent, int32_t capacity)
    : MoxObject(MoxVFT_FrameStack, capacity > 0 ? capacity : 4), mpParent(parent)
{
    if (mpParent)
        mpParent->AddRef();
}

void MoxFrameStack::DestroyGCPointers()
{
    Drop(mpParent);
    MoxObject::DestroyGCPointers();
}

void MoxFrameStack::MarkReferences()
{
    Visit(this, "ParentScope", mpParent, 0);
    mHash.MarkReferences(this);
}

// ---- scopes of the running function ----

MoxFrameStack* MoxFindLocalScope(MoxScriptFunction* running, const QvString& name)
{
    if (!running)
        return nullptr;
    // Scopes only ever get parents that existed before them: the chain ends.
    for (MoxFrameStack* s = gpMoxCurrentScope ? gpMoxCurrentScope : running->GetParentScope(); s; s = s->GetParent()) {
        if (s->GetNativeHash()->Get(name))
            return s;
    }
    return nullptr;
}

void MoxSetLocal(MoxScriptFunction* running, const QvString& name, MoxValue* value)
{
    if (!running)
        return;
    running->EnsureScope();
    if (gpMoxCurrentScope)
        gpMoxCurrentScope->GetNativeHash()->Set(name, value);
}

MoxValue* MoxFindParentAnimation(MoxValue* context)
{
    if (!context)
        return MoxGetLevel(0);
    if (context->getVtblIndex() == MoxVFT_CIHNone)
        return MoxGetLevel(0);
    if (context->getVtblIndex() != MoxVFT_CharacterInstHandle)
        return MoxGetLevel(0);
    MoxValue* h = context;
    for (int32_t depth = 0; h && depth < 4096; ++depth) {
        const int32_t type = MoxGetInstanceType(h);
        if (type == kMoxInstAnimation || type == kMoxInstLevel)
            return h;
        h = MoxGetInstanceParent(h);
    }
    return nullptr;
}

// ---- MoxScriptFunction ----

MoxScriptFunction::MoxScriptFunction(int32_t kind, MoxValue* context) : MoxObject(kind, 8)
{
    MOX_ASSERT(MoxRegisterBlock::Exists(), "spRegBlockBase");
    BindContext(context);
}

void MoxScriptFunction::BindContext(MoxValue* context)
{
    mpContext = context;
    if (mpContext)
        mpContext->AddRef();
    mpParentAnim = MoxFindParentAnimation(context);
    if (mpParentAnim)
        mpParentAnim->AddRef();
}

namespace {

// Values a leaf action needs on the stack and leaves there in their place, for the walk below;
// false for an action the walk does not follow.
bool LeafStackEffect(const MoxPreparedAction& a, int32_t& needs, int32_t& pushes)
{
    needs = 0;
    pushes = 0;
    switch (a.nOpcode) {
    case 0x00: case 0x99: // End, Jump
        return true;
    case 0x0A: case 0x0B: case 0x0C: case 0x0D: case 0x3F: case 0x47: case 0x48: // two operands
        needs = 2;
        pushes = 1;
        return true;
    case 0x12: case 0x50: case 0x51: // Not, Increment, Decrement
        needs = 1;
        pushes = 1;
        return true;
    case 0x17: case 0x3E: case 0x9D: case 0xB8: // Pop, Return, If, IfFalse
        needs = 1;
        return true;
    case 0x4C: // PushDuplicate
        needs = 1;
        pushes = 2;
        return true;
    case 0x4D: // StackSwap
        needs = 2;
        pushes = 2;
        return true;
    case 0x59: case 0x5A: case 0x73: case 0x74: case 0x75: case 0x76: case 0xA1: case 0xA2: case 0xA3:
    case 0xB4: case 0xB5: case 0xB6: case 0xB7: case 0xB9: // pushes of one value
        pushes = 1;
        return true;
    case 0x96: // Push
        pushes = int32_t(a.values.nCount);
        return a.values.nCount <= 256;
    default:
        return false;
    }
}

// Whether a call can leave the arguments where they lie on the stack and have each
// PushRegister of the body read its argument there (MoxPreparedFunction::bArgumentsInPlace):
// the parameters have registers of their own below kMoxInPlaceRegisters (`top`: the registers
// they span), the leaf body stores into no register and reads none but by PushRegister, and on
// every path through it each action finds the values it takes among those the body pushed
// itself (the arguments, left below, must stay out of reach), with its branches inside the
// body. Also the most values the body holds at once, which the stack must have room for.
void WorkOutArgumentsInPlace(MoxPreparedFunction& d, const MoxPreparedStream& stream, uint16_t top)
{
    constexpr uint32_t kMaxBody = 256;
    d.bArgumentsInPlace = false;
    d.nRegisterReadTop = 0;
    d.nBodyStackDepth = 0;
    std::memset(d.anArgumentOfRegister, 0, sizeof d.anArgumentOfRegister);
    const uint32_t begin = d.nBodyBegin, end = d.nBodyEnd;
    if (!d.bLeafBody || top > kMoxInPlaceRegisters || end > stream.nActions || begin > end || end - begin > kMaxBody)
        return;
    // The depth on entry to each action (-1 before the walk reaches it), walked in order with
    // each branch's target given its depth; a target reached before with another depth, or
    // reached only by a jump back, ends the walk (a loop's depth would need a second pass).
    int32_t depth[kMaxBody + 1];
    for (uint32_t i = 0; i <= end - begin; ++i)
        depth[i] = -1;
    depth[0] = 0;
    uint16_t readTop = 0;
    int32_t most = 0;
    for (uint32_t i = begin; i < end; ++i) {
        const MoxPreparedAction& a = stream.pActions[i];
        const int32_t at = depth[i - begin];
        if (at < 0)
            continue; // after a Jump, Return or End and reached by no branch
        int32_t needs, pushes;
        if (!LeafStackEffect(a, needs, pushes) || at < needs || a.nOpcode == 0x87)
            return;
        if (a.nOpcode == 0x96)
            for (uint32_t v = 0; v < a.values.nCount; ++v)
                if (a.values.apValues[v] && a.values.apValues[v]->isRegister())
                    return;
        if (a.nOpcode == 0xB9)
            readTop = std::max<uint16_t>(readTop, uint16_t(uint8_t(a.nValue) + 1));
        const int32_t after = at - needs + pushes;
        most = std::max(most, after);
        const auto reach = [&](uint32_t target, int32_t d) {
            if (target <= i || target < begin || target > end)
                return false;
            int32_t& slot = depth[target - begin];
            if (slot >= 0 && slot != d)
                return false;
            slot = d;
            return true;
        };
        if ((a.nOpcode == 0x99 || a.nOpcode == 0x9D || a.nOpcode == 0xB8) && !reach(a.nTarget, after))
            return;
        if (a.nOpcode != 0x99 && a.nOpcode != 0x3E && a.nOpcode != 0x00 && !reach(i + 1, after))
            return;
    }
    for (uint32_t i = 0; i < d.nParams; ++i)
        d.anArgumentOfRegister[d.anParamRegisters[i]] = uint8_t(i + 1);
    d.nRegisterReadTop = std::max(readTop, top);
    d.nBodyStackDepth = uint16_t(most);
    d.bArgumentsInPlace = true;
}

} // namespace

MoxScriptFunction* MoxScriptFunction::Create(int32_t kind, MoxScriptFunction* definer, MoxValue* context,
                                             const MoxPreparedStream* stream, MoxPreparedFunction* definition)
{
    if (kind != MoxVFT_ScriptFunction1 && kind != MoxVFT_ScriptFunction2) {
        MoxReportAssert("false", __FILE__, __LINE__);
        return nullptr;
    }
    if (!MoxRegisterBlock::Exists() || !definition || !stream)
        return nullptr;
    MoxScriptFunction* f = new MoxScriptFunction(kind, context);
    if (!f)
        return nullptr;
    // A function defined inside a call shares (and keeps alive) that call's scope.
    if (definer) {
        definer->EnsureScope();
        f->mpParentScope = gpMoxCurrentScope;
        if (f->mpParentScope)
            f->mpParentScope->AddRef();
    }
    MoxPrototype* proto = new MoxPrototype();
    if (proto) {
        f->mHash.SetPrototype(proto);
        proto->GetNativeHash()->SetProto(gpObjectPrototype);
    }
    f->LinkToStream(stream);
    f->mpDefinition = definition;
    // Whether the parameters' registers are distinct, and how many registers they span, for a
    // call that opens its frame and binds its arguments in one step.
    uint64_t seen[4] = {};
    bool distinct = definition->bRegisterArguments && (definition->nParams == 0 || definition->anParamRegisters);
    uint16_t top = 0;
    for (uint32_t i = 0; distinct && i < definition->nParams; ++i) {
        const uint8_t r = definition->anParamRegisters[i];
        const uint64_t bit = uint64_t(1) << (r & 63);
        distinct = !(seen[r >> 6] & bit);
        seen[r >> 6] |= bit;
        top = std::max<uint16_t>(top, uint16_t(r + 1));
    }
    definition->bDistinctRegisters = distinct;
    definition->nParamRegisterTop = distinct ? top : 0;
    if (!definition->bInPlaceKnown) {
        definition->bInPlaceKnown = true;
        WorkOutArgumentsInPlace(*definition, *stream, distinct ? top : uint16_t(kMoxInPlaceRegisters + 1));
    }
    return f;
}

MoxScriptFunction* MoxScriptFunction::CreateBlock(MoxValue* context, const MoxPreparedStream* stream, uint32_t begin,
                                                  int32_t end, const char* name, int32_t poolCount,
                                                  MoxValue** poolValues)
{
    if (!MoxRegisterBlock::Exists() || !stream)
        return nullptr;
    MoxScriptFunction* f = new MoxScriptFunction(MoxVFT_ScriptFunctionByteCodeBlock, context);
    if (!f)
        return nullptr;
    f->LinkToStream(stream);
    f->mnBlockBegin = begin;
    f->mnBlockEnd = end;
    f->mpBlockName = name ? name : "";
    f->mnBlockPoolCount = poolCount;
    f->mpBlockPoolValues = poolValues;
    return f;
}

MoxScriptFunction* MoxScriptFunction::Clone(MoxValue* context)
{
    if (getVtblIndex() == MoxVFT_ScriptFunctionByteCodeBlock) {
        MoxReportAssert("false", __FILE__, __LINE__);
        return nullptr;
    }
    MoxScriptFunction* f = new MoxScriptFunction(getVtblIndex(), context);
    if (!f)
        return nullptr;
    f->mpParentScope = mpParentScope;
    if (f->mpParentScope)
        f->mpParentScope->AddRef();
    f->mHash.SetPrototype(mHash.GetPrototype());
    f->mHash.SetProto(mHash.GetProto());
    f->LinkToStream(mpStream);
    f->mpDefinition = mpDefinition;
    if (!mpStream)
        f->SetContext(MoxValue::GetUndefined()); // a copy of a detached function is detached too
    return f;
}

void MoxScriptFunction::LinkToStream(const MoxPreparedStream* stream)
{
    mpStream = stream;
    if (!stream)
        return;
    mpPrevOfStream = nullptr;
    mpNextOfStream = stream->pFunctions;
    if (mpNextOfStream)
        mpNextOfStream->mpPrevOfStream = this;
    stream->pFunctions = this;
}

void MoxScriptFunction::UnlinkFromStream()
{
    if (!mpStream)
        return;
    if (mpPrevOfStream)
        mpPrevOfStream->mpNextOfStream = mpNextOfStream;
    else
        mpStream->pFunctions = mpNextOfStream;
    if (mpNextOfStream)
        mpNextOfStream->mpPrevOfStream = mpPrevOfStream;
    mpNextOfStream = mpPrevOfStream = nullptr;
    mpStream = nullptr;
}

void MoxScriptFunction::DetachFromStream()
{
    UnlinkFromStream();
    mpDefinition = nullptr;
    mpBlockPoolValues = nullptr;
    mnBlockPoolCount = 0;
    mnBlockBegin = 0;
    mnBlockEnd = 0;
    SetContext(MoxValue::GetUndefined());
}

void MoxScriptFunction::DetachAll(const MoxPreparedStream* stream)
{
    while (stream && stream->pFunctions)
        stream->pFunctions->DetachFromStream();
}

void MoxScriptFunction::DestroyGCPointers()
{
    UnlinkFromStream();
    Drop(mpParentScope);
    Drop(mpContext);
    Drop(mpParentAnim);
    MoxObject::DestroyGCPointers();
}

void MoxScriptFunction::MarkReferences()
{
    MoxObject::MarkReferences();
    Visit(this, "ParentScope", mpParentScope, 0);
    MoxVisitReferenceSlot(this, "CIH", mpContext, 1);
    MoxVisitReferenceSlot(this, "ParentAnim", mpParentAnim, 1);
}

void MoxScriptFunction::SetContext(MoxValue* context)
{
    if (context)
        context->AddRef();
    MoxValue* old = mpContext;
    mpContext = context;
    if (old)
        old->Release();
}

const char* MoxScriptFunction::GetName() const
{
    if (mpDefinition)
        return mpDefinition->pName ? mpDefinition->pName : "";
    return mpBlockName;
}

void MoxScriptFunction::EnsureScope()
{
    if (gpMoxCurrentScope)
        return;
    MoxFrameStack* s = new MoxFrameStack(mpParentScope, mnLearnedScopeSize ? mnLearnedScopeSize : 4);
    if (!s)
        return;
    s->AddRef();
    gpMoxCurrentScope = s;
}

void MoxScriptFunction::BeginCall(MoxCallState& saved, MoxValue* receiver, MoxValue* self, MoxValue* super)
{
    saved.pSavedScope = gpMoxCurrentScope;
    gpMoxCurrentScope = nullptr;
    saved.nRegisterToken = -1;
    if (getVtblIndex() != MoxVFT_ScriptFunction2)
        return;
    saved.nRegisterToken = MoxRegisterBlock::PushFrame();
    const uint16_t flags = mpDefinition ? mpDefinition->nPreloadFlags : 0;
    int32_t r = 1;
    if (flags & kPreloadThis)
        MoxRegisterBlock::Set(r++, OrUndefined(self ? self : Resolve(mpContext, "this")));
    if (flags & kPreloadArguments) {
        MoxReportAssert("false && \"Arguments Array is unsupported in Mox at this time.\"", __FILE__, __LINE__);
        MoxRegisterBlock::Set(r++, MoxValue::GetUndefined());
    }
    if (flags & kPreloadSuper) {
        MoxValue* s = super;
        if (!s)
            s = Resolve(receiver, "super");
        if (!s || !s->IsValid())
            s = Resolve(mpContext, "super");
        MoxRegisterBlock::Set(r++, OrUndefined(s));
    }
    if (flags & kPreloadRoot)
        MoxRegisterBlock::Set(r++, OrUndefined(Resolve(mpContext, "_root")));
    if (flags & kPreloadParent)
        MoxRegisterBlock::Set(r++, OrUndefined(Resolve(mpContext, "_parent")));
    if (flags & kPreloadGlobal)
        MoxRegisterBlock::Set(r++, OrUndefined(gpGlobalGlobalObject));
}

void MoxScriptFunction::BindArgumentInScope(MoxValue* value, int32_t index)
{
    if (!mpStream)
        return; // detached: nothing runs
    if (!mpDefinition || index < 0 || uint32_t(index) >= mpDefinition->nParams) {
        MoxReportAssert("false", __FILE__, __LINE__);
        return;
    }
    value = OrUndefined(value);
    if (getVtblIndex() == MoxVFT_ScriptFunction2 && mpDefinition->anParamRegisters &&
        mpDefinition->anParamRegisters[index] != 0) {
        MoxRegisterBlock::Set(mpDefinition->anParamRegisters[index], value);
        return;
    }
    EnsureScope();
    const char* name = mpDefinition->apParamNames ? mpDefinition->apParamNames[index] : nullptr;
    if (gpMoxCurrentScope && name)
        gpMoxCurrentScope->GetNativeHash()->Set(QvString(name), value);
}

void MoxScriptFunction::CloseScope()
{
    const int32_t size = gpMoxCurrentScope->GetNativeHash()->GetTotalSize();
    if (size > mnLearnedScopeSize)
        mnLearnedScopeSize = uint16_t(size > 0x8000 ? 0x8000 : size);
    Drop(gpMoxCurrentScope);
}

void MoxRegisterScriptFunctionKindSizes()
{
    MoxSetKindSize(MoxVFT_FrameStack, sizeof(MoxFrameStack));
    MoxSetKindSize(MoxVFT_ScriptFunction1, sizeof(MoxScriptFunction));
    MoxSetKindSize(MoxVFT_ScriptFunction2, sizeof(MoxScriptFunction));
    MoxSetKindSize(MoxVFT_ScriptFunctionByteCodeBlock, sizeof(MoxScriptFunction));
}
