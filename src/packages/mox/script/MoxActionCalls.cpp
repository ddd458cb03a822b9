// Functions, calls and object construction: the define-function actions, the call routine every
// caller shares, function and method calls (with `call` and `apply`), `new`, array and object
// literals, and the class links (extends, implements, instanceof, cast).
#include "packages/mox/player/MoxFuncs.h"
#include "packages/mox/player/MoxNativeHash.h"
#include "packages/mox/script/MoxActionContext.h"
#include "packages/mox/script/MoxActionFastPaths.h"
#include "packages/mox/script/MoxActionInterpreter.h"
#include "packages/mox/script/MoxActionVariables.h"
#include "packages/mox/script/MoxArray.h"
#include "packages/mox/script/MoxBoolean.h"
#include "packages/mox/script/MoxBuiltins.h"
#include "packages/mox/script/MoxInstanceType.h"
#include "packages/mox/script/MoxMathObject.h"
#include "packages/mox/script/MoxNameCache.h"
#include "packages/mox/script/MoxObject.h"
#include "packages/mox/script/MoxScriptFunction.h"
#include "packages/mox/script/MoxStringValue.h"
#include "packages/mox/script/MoxValue.h"
#include "packages/mox/script/string/StringPool.h"

#include <algorithm>

namespace {

// A __proto__ chain longer than this is a cycle made by a script; walks stop there.
constexpr int32_t kMaxProtoDepth = 256;

constexpr uint32_t kCallFunctionRecord = 0x4000000;
constexpr uint32_t kCallMethodRecord = 0x8000000;
constexpr uint32_t kNewObjectRecord = 0x10000000;

const char* const kPopTooMany =
    "[MOX] Error, Popping more elements than the stack contains. Please contact the Mox Team for Support.";

MoxValue* Undef() { return MoxValue::GetUndefined(); }
bool Undefined(const MoxValue* v) { return !v || !v->IsValid(); }
bool IsHandle(const MoxValue* v)
{
    return v && (v->getVtblIndex() == MoxVFT_CharacterInstHandle || v->getVtblIndex() == MoxVFT_CIHNone);
}
bool IsNumber(const MoxValue* v) { return v && (v->isInteger() || v->isFloat()); }

// Values the running code may pop: those above the innermost run's base.
int32_t Avail(const MoxActionInterpreter& in) { return in.stack.GetSize() - in.mnStackFrameBase; }
MoxValue* Top(const MoxActionInterpreter& in, int32_t i)
{
    MoxValue* v = i < Avail(in) ? in.stack.Peek(i) : nullptr;
    return v ? v : Undef();
}

// Pops n values, never below the run's base (reported when fewer are there).
void PopArgs(MoxActionInterpreter& in, int32_t n)
{
    if (n > Avail(in)) {
        MoxReportAssert(kPopTooMany, __FILE__, __LINE__);
        n = std::max(Avail(in), 0);
    }
    for (int32_t i = 0; i < n; ++i)
        in.stack.Pop();
}

// An argument count as the stack can give it.
int32_t ClampCount(MoxActionInterpreter& in, int32_t n, int32_t below = 0)
{
    const int32_t avail = std::max(Avail(in) - below, 0);
    if (n < 0)
        return 0;
    if (n > avail) {
        MoxReportAssert(kPopTooMany, __FILE__, __LINE__);
        return avail;
    }
    return n;
}

void Push(MoxActionInterpreter& in, MoxLocalContext& c, MoxValue* v)
{
    if (!in.PushChecked(v))
        MoxHaltRun(in, c);
}

// A counted reference held for a scope.
struct MoxValueHold {
    explicit MoxValueHold(MoxValue* held) : value(held)
    {
        if (value)
            value->AddRefQuick();
    }
    ~MoxValueHold()
    {
        if (value)
            value->ReleaseQuick();
    }
    MoxValueHold(const MoxValueHold&) = delete;
    MoxValueHold& operator=(const MoxValueHold&) = delete;
    MoxValue* value;
};

// Drops everything the running code pushed above `size`.
void CutTo(MoxActionInterpreter& in, int32_t size)
{
    while (in.stack.GetSize() > size && in.stack.GetSize() > in.mnStackFrameBase)
        in.stack.Pop();
}

MoxNativeHash* HashOf(MoxValue* v) { return v ? v->GetNativeHash() : nullptr; }
MoxValue* ProtoOf(MoxValue* v)
{
    MoxNativeHash* h = HashOf(v);
    return h ? h->GetProto() : nullptr;
}

MoxObject* AsObject(MoxValue* v) { return v ? dynamic_cast<MoxObject*>(v) : nullptr; }

// The prototype stored in a constructor's hash; a new one (linked back to the constructor when
// asked) is made and stored when there is none.
MoxValue* PrototypeOf(MoxValue* ctor, bool linkConstructor)
{
    MoxNativeHash* h = HashOf(ctor);
    if (!h)
        return nullptr;
    if (MoxValue* p = h->GetPrototype())
        return p;
    MoxPrototype* p = new MoxPrototype();
    if (!p)
        return nullptr;
    if (linkConstructor)
        p->SetConstructor(ctor);
    h->SetPrototype(p);
    return p;
}

// True when `wanted` lies on the __proto__ chain above `from`.
bool AboveOnChain(MoxValue* from, MoxValue* wanted)
{
    MoxValue* p = ProtoOf(from);
    for (int32_t depth = 0; p && depth < kMaxProtoDepth; ++depth, p = ProtoOf(p))
        if (p == wanted)
            return true;
    return false;
}

MoxValue* PoolEntry(const MoxActionInterpreter& in, int32_t i)
{
    return i >= 0 && i < in.constantPool.nCount ? in.constantPool.apValues[i] : Undef();
}

// CallFunction of the function `b` names (or is) with `requested` arguments below the name and
// the count, which `onStack` says still lie on top of the stack (they leave it before the call).
// `site` (null for none) is the call site whose kept answer for a plain name stands in for the
// look-up (MoxCallSiteFunction). False when the call left no result (thrown, or the run stopped).
bool CallFunctionOf(MoxActionInterpreter& in, MoxLocalContext& c, MoxValue* b, int32_t requested, bool onStack,
                    const void* site = nullptr)
{
    if (b->isArray())
        b = MoxArrayElement(b, 0);
    // The function's name is read in place: a name that leaves the stack before the call keeps
    // a reference of ours until the call is over, so its text stays while the call's record and
    // the look-up use it. A name a push hands over is one of the running stream's constants,
    // which the stream holds for as long as it runs.
    const bool named = b && b->isString();
    const MoxValueHold nameHold(named && onStack ? b : nullptr);
    QvString scratch;
    const QvString& text = !named                                    ? scratch
                           : b->getVtblIndex() == MoxVFT_StringValue ? static_cast<MoxStringValue*>(b)->str
                                                                     : MoxValue::GetStringRef(b, scratch);
    MoxValue* target = nullptr;
    MoxValue* function = b;
    if (named) {
        MoxValue* kept = site && !c.pCurWith ? MoxCallSiteFunction(site, b, c.pCurrentContext, in.currentFunction,
                                                                   gpMoxCurrentScope)
                                             : nullptr;
        if (kept) {
            target = c.pCurrentContext;
            function = kept;
        } else if (!c.pCurWith && MoxIsPlainVariableName(text.CStr())) {
            // A plain name is a variable of the current object: no path to split.
            target = c.pCurrentContext;
            bool keep = false;
            function = MoxLookupPlainName(target, text, &keep);
            if (site && keep)
                MoxCallSiteStore(site, b, target, in.currentFunction, gpMoxCurrentScope, function);
        } else {
            MoxPathResult r = MoxSplitVariablePath(c.pCurrentContext, c.pCurWith, text);
            target = r.target;
            function = MoxLookupVariable(r.target, c.pCurWith, r.name, true, true, false);
        }
    }
    if (!function)
        function = Undef();
    // The function is held while the call is made: popping the name and count (the name may be
    // the function itself) must not free it. A script function a name found is held by its
    // holder until the call, which holds it while it runs, begins: nothing runs in between.
    MoxValue* const held = function->isScriptFunction() && function != b ? nullptr : function;
    if (held)
        held->AddRefQuick();
    if (onStack)
        in.stack.PopN(2);
    const int32_t n = ClampCount(in, requested);
    MoxValue* self = target ? target : c.pCurrentContext;
    const MoxDebugCallRecord record{text.CStr(), self, kCallFunctionRecord};
    if (!in.PushDebugRecord(record)) {
        if (held)
            held->ReleaseQuick();
        MoxHaltRun(in, c);
        return false;
    }
    in.profiler.Start(text.CStr());
    in.CallValue(self, function, n, nullptr, nullptr);
    in.PopDebugRecord();
    in.profiler.End();
    if (held)
        held->ReleaseQuick();
    return !in.IsUnwinding();
}

// CallFunction: false when the call left no result (thrown, or the run stopped).
bool CallFunctionCore(MoxActionInterpreter& in, MoxLocalContext& c)
{
    if (Avail(in) < 2) {
        MoxReportAssert(kPopTooMany, __FILE__, __LINE__);
        CutTo(in, in.mnStackFrameBase);
        Push(in, c, Undef());
        return !c.bHalted;
    }
    return CallFunctionOf(in, c, Top(in, 0), MoxValue::ToInteger(Top(in, 1)), true);
}

// The end of every call: a thrown value leaves no result; a call that left nothing leaves
// undefined.
void EndCall(MoxActionInterpreter& in, int32_t base)
{
    if (in.IsUnwinding()) {
        CutTo(in, base);
        return;
    }
    if (in.stack.GetSize() == base && !in.PushChecked(Undef()))
        in.AbortRun();
}

// The native branch of a call and its end: the n arguments on top of the stack (n within what
// lies above the run's base) give way to the native's result, held inline when the native
// answers a number; nothing is left when the call threw or the run stopped.
void CallNativeFunction(MoxActionInterpreter& in, MoxNativeFunction* native, MoxValue* self, int32_t n)
{
    const int32_t base = in.stack.GetSize() - n;
    const auto savedPool = in.constantPool;
    MoxNumber number;
    const MoxNativeNumberFn numberCallback = native->GetNumberCallback();
    MoxValue* result = numberCallback ? numberCallback(self, n, number) : native->Call(self, n);
    in.constantPool = savedPool;
    if (!result) {
        // A number result, held on the stack without a value. Once it is pushed the stack
        // stands above the base and nothing unwinds: the end below has nothing to do.
        CutTo(in, base);
        if (!in.IsUnwinding()) {
            if (in.PushNumberChecked(number))
                return;
            in.AbortRun();
        }
    } else {
        result->AddRefQuick(); // it may be one of the arguments
        CutTo(in, base);
        if (!in.IsUnwinding() && !in.PushChecked(result))
            in.AbortRun();
        result->ReleaseQuick();
    }
    EndCall(in, base);
}

// The receiver kinds whose methods come from a fixed table by their name alone (no script
// changes them): a string value, an array of no extended class (whose calls stand an object on
// the with stack) and the Math object. 0 for any other receiver.
int32_t BuiltinMethodKind(MoxValue* receiver)
{
    const int32_t kind = receiver->getVtblIndex();
    if (kind == MoxVFT_StringValue)
        return kind;
    if ((kind == MoxVFT_Array || kind == MoxVFT_Math) && !static_cast<MoxObject*>(receiver)->MoxObject::IsExtendedClass())
        return kind;
    return 0;
}

MoxValue* BuiltinMethod(int32_t kind, const QvString& name)
{
    switch (kind) {
    case MoxVFT_StringValue: return MoxStringValue::FindMethod(name);
    case MoxVFT_Array: return MoxArray::FindMethod(name);
    case MoxVFT_Math: return MoxMathObj::FindMethod(name);
    default: return nullptr;
    }
}

// CallMethod of a built-in method of a string value, an array or the Math object (see
// BuiltinMethodKind), named by a string value, with a count the stack holds as an integer that
// its arguments fill, from code whose own look-ups have no effects: the call the general path
// makes, without what only other calls need. The method is kept at the call site (see
// MoxMethodSiteEntry); it is found as the full look-up finds it (a plain name no local scope of
// the running call holds names the receiver's member, which is the built-in method). The
// method is held by its kind's cache for the runtime's life, so the call takes no reference
// on it, and the count leaves the stack without a value made for it. False, with nothing done,
// for any other call; *result then tells nothing.
// With kHanded, the name is not on the stack: `handed` is the name a push hands over (a string
// value of the running stream's constants, which the stream holds while it runs), and the
// count and the receiver are the stack's top two. With kReceiverHanded too, the receiver is
// not on the stack either (`receiver`, the value a variable read found, which the stack never
// held): the count is the stack's top, and only the quick form of a Math member's call of
// numbers is made (it runs nothing that could let go of the receiver); false for any other.
template <bool kHanded, bool kReceiverHanded = false>
bool CallBuiltinMethod(MoxActionInterpreter& in, MoxLocalContext& c, const void* site, bool* result,
                       MoxValue* handed = nullptr, MoxValue* receiver = nullptr)
{
    static_assert(kHanded || !kReceiverHanded, "a handed receiver comes with a handed name");
    constexpr int32_t kOperands = kReceiverHanded ? 1 : kHanded ? 2 : 3;
    const int32_t avail = Avail(in);
    if (avail < kOperands)
        return false;
    const uint64_t nameSlot = kHanded ? MoxSlot::OfPointer(handed) : in.stack.SlotAt(0);
    const uint64_t objectSlot = kReceiverHanded ? MoxSlot::OfPointer(receiver) : in.stack.SlotAt(kOperands - 2);
    // The count is an integer, held inline or as a value (a constant's, a variable's): a value
    // leaves the stack with the stack's reference, which the call lets go of.
    const uint64_t countSlot = in.stack.SlotAt(kOperands - 1);
    if (MoxSlot::IsInline(nameSlot) || MoxSlot::IsInline(objectSlot) ||
        MoxSlot::NumberKind(countSlot) != MoxSlot::kInteger)
        return false;
    MoxValue* name = MoxSlot::Pointer(nameSlot);
    MoxValue* object = MoxSlot::Pointer(objectSlot);
    const int32_t n = MoxSlot::IntegerValue(countSlot);
    if (name->getVtblIndex() != MoxVFT_StringValue || !name->IsValid() || !object->IsValid() || n < 0 ||
        n > avail - kOperands || !MoxLookupHasNoEffects(c.pCurrentContext))
        return false;
    const int32_t kind = BuiltinMethodKind(object);
    if (!kind)
        return false;
    const QvString& text = static_cast<MoxStringValue*>(name)->str;
    MoxScriptFunction* running = in.currentFunction;
    MoxMethodSiteEntry& e = MoxMethodSiteSlot(site);
    MoxNativeFunction* method = nullptr;
    if (e.generation == gMoxNameCacheGeneration && e.site == site && e.name == name && e.kind == kind &&
        e.running == running && e.scope == gpMoxCurrentScope) {
        method = e.method;
    } else {
        if (!MoxIsPlainVariableName(text.CStr()) || MoxFindLocalScope(running, text))
            return false;
        MoxValue* found = BuiltinMethod(kind, text);
        if (!found || !found->isNativeFunction())
            return false;
        method = static_cast<MoxNativeFunction*>(found);
        e.generation = gMoxNameCacheGeneration;
        e.site = site;
        e.name = name;
        e.kind = kind;
        e.running = running;
        e.scope = gpMoxCurrentScope;
        e.method = method;
    }
    // A Math member whose arguments are all numbers (held inline or as number values) converts
    // them without running a script, reports nothing and leaves the this stack, the call records
    // and the constant pool as it found them; the numbers it lets go of free nothing else. So
    // while the profiler is off and both stacks have room (a full one stops the run below), the
    // member computes from its arguments where they stand and its result takes their place,
    // without the this entry, the record and the native call's frame it could never see.
    if (kind == MoxVFT_Math && !in.profiler.IsEnabled() && in.thisStack.GetSize() < in.thisStack.GetCapacity() &&
        in.nDebugCallCount < in.nDebugCallCapacity) {
        const MoxNativeNumberFn numberCallback = method->GetNumberCallback();
        bool numbers = numberCallback != nullptr;
        for (int32_t i = 0; numbers && i < n; ++i)
            numbers = MoxSlot::NumberKind(in.stack.SlotAt(kOperands + i)) != MoxSlot::kNotNumber;
        if (numbers) {
            if (!kHanded)
                in.stack.PopSlotKeep();
            if (!kReceiverHanded)
                in.stack.PopSlotKeep();
            if (const uint64_t count = in.stack.PopSlotKeep(); !MoxSlot::IsInline(count))
                MoxSlot::Pointer(count)->ReleaseQuickInline();
            MoxNumber number;
            MoxValue* value = numberCallback(object, n, number);
            // The arguments (n within what lies above the run's base) are numbers: a value
            // among them goes with nothing run. The stack has room for the result in their
            // place, the count's and the receiver's slots having gone.
            for (int32_t i = 0; i < n; ++i) {
                if (const uint64_t s = in.stack.PopSlotKeep(); !MoxSlot::IsInline(s))
                    MoxSlot::Pointer(s)->ReleaseQuickInline();
            }
            if (!(value ? in.PushChecked(value) : in.stack.PushNumberInline(number)))
                in.AbortRun();
            if (!kReceiverHanded)
                object->ReleaseQuickInline();
            if (!kHanded)
                name->ReleaseQuickInline();
            *result = !in.IsUnwinding() && !c.bHalted;
            return true;
        }
    }
    if (kReceiverHanded)
        return false;
    if (!in.thisStack.PushInline(c.pCurrentContext ? c.pCurrentContext : Undef())) {
        MoxHaltRun(in, c);
        *result = false;
        return true;
    }
    // The name and the receiver leave the stack with its references, which hold them until the
    // call is over (the record and the profiler read the name's text).
    if (!kHanded)
        in.stack.PopSlotKeep();
    in.stack.PopSlotKeep();
    // The count: an integer value goes now (nothing runs when a number is freed).
    if (const uint64_t count = in.stack.PopSlotKeep(); !MoxSlot::IsInline(count))
        MoxSlot::Pointer(count)->ReleaseQuickInline();
    const MoxDebugCallRecord record{text.CStr(), object, kCallMethodRecord};
    if (in.PushDebugRecord(record)) {
        in.profiler.Start(text.CStr());
        CallNativeFunction(in, method, object, n);
        in.PopDebugRecord();
        in.profiler.End();
    } else {
        MoxHaltRun(in, c);
    }
    // The this entry is the one pushed above (a value, never a number held inline).
    if (in.thisStack.GetSize() > 0)
        MoxSlot::Pointer(in.thisStack.PopSlotKeep())->ReleaseQuickInline();
    else
        in.thisStack.Pop(); // reported
    object->ReleaseQuickInline();
    if (!kHanded)
        name->ReleaseQuickInline();
    *result = !in.IsUnwinding() && !c.bHalted;
    return true;
}

// CallMethod: false when the call left no result. `site` (null for none) is the call's action,
// where a built-in method's call keeps its method.
bool CallMethodCore(MoxActionInterpreter& in, MoxLocalContext& c, const void* site = nullptr)
{
    if (bool result; site && CallBuiltinMethod<false>(in, c, site, &result))
        return result;
    if (Avail(in) < 3) {
        MoxReportAssert(kPopTooMany, __FILE__, __LINE__);
        CutTo(in, in.mnStackFrameBase);
        Push(in, c, Undef());
        return !c.bHalted;
    }
    // "super" as the code's own object sees it, before this call changes the this stack. Only a
    // receiver of an extended class or one that inherits from MovieClip compares with it (apply
    // and call pick their receiver later), so a look-up without effects waits for the receiver.
    const auto lookUpSuper = [&c] {
        return MoxLookupVariable(c.pCurrentContext, nullptr, StringPool::GetConstant(SC_super), true, true, false);
    };
    const bool lookupIsPure = MoxLookupHasNoEffects(c.pCurrentContext);
    MoxValue* runSuper = lookupIsPure ? nullptr : lookUpSuper();
    MoxValue* b = Top(in, 0);
    MoxValue* a = Top(in, 1);
    int32_t n = MoxValue::ToInteger(Top(in, 2));
    MoxValue* function = nullptr;
    MoxValue* presetThis = nullptr;
    // The method's name is read in place: when the name value leaves the stack before the call,
    // the stack's reference moves to nameHold until the call is over, so its text stays while
    // the call's record and the look-ups use it.
    MoxValueHold nameHold(nullptr);
    QvString scratch;
    const QvString* namePtr = &scratch;
    if (!b->IsValid()) {
        // A super call, or a call of the object itself.
        namePtr = &StringPool::GetConstant(SC_super);
        if (a->isPrototype()) {
            function = static_cast<MoxPrototype*>(a)->GetConstructor();
            MOX_ASSERT(in.createdObjectsStack.GetSize() > 0, "!bStackEmpty");
            MoxValue* created = in.createdObjectsStack.Peek(0);
            if (created && created->isObject())
                presetThis = created;
        } else {
            function = a;
        }
    } else {
        namePtr = &MoxValue::GetStringRef(b, scratch);
    }
    const QvString& name = *namePtr;
    const char first = name.CStr()[0];
    // Whether the object inherits from MovieClip, once tested (-1: not yet). Nothing the call
    // does before it runs the function changes a __proto__ chain (look-ups run no code), so the
    // answer holds for the receiver's test below when the object stays the receiver.
    int8_t objectInheritsMovieClip = -1;
    const auto objectInherits = [&] {
        objectInheritsMovieClip = MoxInheritsMovieClip(a) ? 1 : 0;
        return objectInheritsMovieClip == 1;
    };
    if (lookupIsPure && a->IsValid() &&
        (a->IsExtendedClass() || objectInherits() || (first == 'a' && name.Equals("apply")) ||
         (first == 'c' && name.Equals("call"))))
        runSuper = lookUpSuper();
    if (!a->IsValid()) {
        PopArgs(in, 3);
        PopArgs(in, ClampCount(in, n));
        Push(in, c, Undef());
        return !c.bHalted;
    }
    if (!in.thisStack.Push(c.pCurrentContext ? c.pCurrentContext : Undef())) {
        MoxHaltRun(in, c);
        return false;
    }
    if (!function) {
        if (b->isString() && a->getVtblIndex() == MoxVFT_Extension) {
            MoxNativeHash* h = a->GetNativeHash();
            MOX_ASSERT(h != nullptr, "pNativeHash != NULL");
            function = h ? h->Get(name) : nullptr;
        } else {
            function = MoxLookupVariable(a, nullptr, name, true, true, false);
        }
    }
    if (function)
        function->AddRefQuick();
    nameHold.value = in.stack.PopKeep(); // b: a number was boxed in its slot by Top
    MoxValue* object = in.stack.PopKeep();
    MoxValue* count = in.stack.PopKeep();

    MoxValue* self = object;
    MoxValue* ownSelf = nullptr; // a this taken off the stack for call and apply
    if (Undefined(function) && (name.Equals("apply") || name.Equals("call"))) {
        if (function)
            function->ReleaseQuick();
        function = object;
        function->AddRefQuick();
        if (IsNumber(count)) {
            if (n > 0 && Avail(in) > 0) {
                ownSelf = in.stack.PopKeep();
                --n;
            } else {
                self = Undef();
            }
        } else {
            self = count;
            if (Avail(in) > 0) {
                MoxValue* realCount = in.stack.PopKeep();
                n = MoxValue::ToInteger(realCount);
                if (n > 1 && Avail(in) > 0 && Top(in, 0)->IsValid()) {
                    ownSelf = in.stack.PopKeep();
                    --n;
                }
                realCount->ReleaseQuick();
            }
        }
        if (ownSelf)
            self = ownSelf;
        if (name.Equals("apply") && n >= 1 && Avail(in) > 0 && Top(in, 0)->isArray()) {
            // The array's elements become the arguments, element 0 on top.
            MoxArray* list = static_cast<MoxArray*>(in.stack.PopKeep());
            const int32_t length = list->GetLength();
            for (int32_t i = length - 1; i >= 0 && !c.bHalted; --i)
                Push(in, c, list->GetAtSafe(i));
            n += length - 1;
            list->ReleaseQuick();
        }
    }
    if (!c.bHalted)
        n = ClampCount(in, n);

    // An object of an extended class stands on the with stack for the call, so the names its
    // methods use resolve on it.
    MoxValue* pushedWith = nullptr;
    bool wasConstructing = false;
    if (!c.bHalted && self && self->IsExtendedClass()) {
        MoxValue* w = in.withStack.GetSize() > 0 ? in.withStack.Peek(0) : nullptr;
        MoxValue* entry = nullptr;
        if (!w)
            entry = self == runSuper ? MoxLookupVariable(c.pCurrentContext, nullptr, StringPool::GetConstant(SC_this),
                                                         true, true, false)
                                     : self;
        else if (!AboveOnChain(w, self))
            entry = self;
        if (entry) {
            if (in.withStack.Push(entry)) {
                pushedWith = entry;
                if (MoxObject* o = entry->isObject() ? static_cast<MoxObject*>(entry) : nullptr) {
                    wasConstructing = o->IsConstructing();
                    o->SetConstructing(true);
                }
            } else {
                MoxHaltRun(in, c);
            }
        }
    }

    // The super of the call: above the class that defines the method. Only a script function's
    // call takes it; a native one (or no function) has no use for it.
    MoxValue* super = nullptr;
    if (self && function && function->isScriptFunction() && !(name.GetLength() == 5 && name.Equals("super"))) {
        MoxValue* cls = self->isPrototype() ? self : ProtoOf(self);
        MoxNativeHash* ch = HashOf(cls);
        if (ch && !ch->Get(name)) {
            MoxValue* p = ProtoOf(cls);
            for (int32_t depth = 0; p && depth < kMaxProtoDepth; ++depth, p = ProtoOf(p)) {
                if (MoxNativeHash* ph = HashOf(p); ph && ph->Get(name)) {
                    super = ph->GetProto();
                    break;
                }
            }
        }
    }

    // A receiver taken off the stack here is held until the call is over already.
    const bool holdSelf = self && self != object && self != ownSelf && self != count;
    if (holdSelf)
        self->AddRefQuick();
    const MoxDebugCallRecord record{name.CStr(), self, kCallMethodRecord};
    const bool recorded = !c.bHalted && in.PushDebugRecord(record);
    if (!recorded && !c.bHalted)
        MoxHaltRun(in, c);
    if (recorded) {
        in.profiler.Start(name.CStr());
        if (!function) {
            function = Undef();
            function->AddRefQuick();
        }
        const bool selfInherits =
            self == a && objectInheritsMovieClip >= 0 ? objectInheritsMovieClip == 1 : MoxInheritsMovieClip(self);
        if (selfInherits) {
            MoxValue* callSelf = self;
            if (self == gpMovieClipPrototype && in.thisStack.GetSize() > 1)
                callSelf = in.thisStack.Peek(1); // the this of the calling code
            MoxScriptFunction* swapped = nullptr;
            MoxValue* savedContext = nullptr;
            if (self == runSuper && function->isScriptFunction()) {
                swapped = static_cast<MoxScriptFunction*>(function);
                savedContext = swapped->GetContext();
                if (savedContext)
                    savedContext->AddRefQuick();
                swapped->SetContext(c.pCurrentContext);
            }
            in.CallValue(callSelf, function, n, nullptr, super);
            if (swapped) {
                swapped->SetContext(savedContext);
                if (savedContext)
                    savedContext->ReleaseQuick();
            }
        } else {
            in.CallValue(self, function, n, presetThis, super);
        }
        in.PopDebugRecord();
        in.profiler.End();
    }
    if (pushedWith) {
        if (pushedWith->isObject())
            static_cast<MoxObject*>(pushedWith)->SetConstructing(wasConstructing);
        in.withStack.Pop();
    }
    if (holdSelf)
        self->ReleaseQuick();
    // Array pop and shift hand back the removed element as a temporary already: nothing to drop.
    in.thisStack.Pop();
    if (ownSelf)
        ownSelf->ReleaseQuick();
    if (function)
        function->ReleaseQuick();
    if (object)
        object->ReleaseQuick();
    if (count)
        count->ReleaseQuick();
    return !in.IsUnwinding() && !c.bHalted;
}

__attribute__((always_inline)) inline void PlainPop(MoxActionInterpreter& in)
{
    if (Avail(in) > 0)
        in.stack.Pop();
    if (in.stack.GetSize() == 0)
        MoxReleaseAtEndFlush();
}

void SetVariableAfterCall(MoxActionInterpreter&, MoxLocalContext& c)
{
    MoxActions::SetVariable(c.pCurrentContext, c.pCurWith);
    if (gMoxActionInterpreter.stack.GetSize() == 0)
        MoxReleaseAtEndFlush();
}

} // namespace

// ---- helpers shared with name resolution ----

bool MoxInheritsMovieClip(MoxValue* value)
{
    if (!value || !gpMovieClipPrototype)
        return false;
    if (value == gpMovieClipPrototype)
        return true;
    MoxValue* p = ProtoOf(value);
    for (int32_t depth = 0; p && depth < kMaxProtoDepth; ++depth, p = ProtoOf(p)) {
        if (p == gpMovieClipPrototype)
            return true;
        if (p == gpObjectPrototype)
            return false;
    }
    return false;
}

bool MoxInstanceOf(MoxValue* object, MoxValue* constructor)
{
    if (!object || !constructor)
        return false;
    if (object->ContainsNativeHashVirtual() && constructor->ContainsNativeHashVirtual()) {
        MoxValue* p = HashOf(constructor)->GetPrototype();
        if (!p || !p->isPrototype()) {
            MoxReportAssert("pFuncPrototype->isPrototype()", __FILE__, __LINE__);
            return false;
        }
        if (object->isObject())
            return static_cast<MoxObject*>(object)->IsInstanceOf(p);
        const bool handle = IsHandle(object);
        MoxValue* link = ProtoOf(object);
        for (int32_t depth = 0; link && depth < kMaxProtoDepth; ++depth) {
            if (link == p)
                return true;
            if (!handle && !link->ContainsNativeHashVirtual())
                return false;
            link = ProtoOf(link);
        }
        return false;
    }
    if (object->isScriptFunction() || object->isObject())
        return false;
    return object->getVtblIndex() == constructor->getVtblIndex();
}

// ---- the call routine and construction ----

inline bool MoxActionInterpreter::IsRegisterLeafCall(const MoxScriptFunction* f) const
{
    const MoxPreparedFunction* d = f->GetDefinition();
    const MoxValue* context = f->GetContext();
    return d && d->bRegisterArguments && d->bLeafBody && f->getVtblIndex() == MoxVFT_ScriptFunction2 &&
           f->GetStream() && context && context->IsValid() && context->getVtblIndex() != MoxVFT_CharacterInstHandle &&
           thisStack.GetSize() < thisStack.GetCapacity();
}

// The running function and its constant pool while a leaf body runs, and what they were before.
struct LeafFunctionEntry {
    decltype(MoxActionInterpreter::constantPool) pool;
    MoxScriptFunction* function;
};
__attribute__((always_inline)) inline LeafFunctionEntry EnterLeafFunction(MoxActionInterpreter& in, MoxScriptFunction* f,
                                                                          const MoxPreparedFunction& d)
{
    const LeafFunctionEntry entry{in.constantPool, in.currentFunction};
    in.currentFunction = f;
    in.constantPool.nCount = d.nPoolCount;
    in.constantPool.apValues = d.apPoolValues;
    return entry;
}
__attribute__((always_inline)) inline void LeaveLeafFunction(MoxActionInterpreter& in, const LeafFunctionEntry& entry)
{
    in.currentFunction = entry.function;
    in.constantPool = entry.pool;
}

// The steps of CallValue's script branch for such a function (no this entry, the context held
// here, the arguments moved to their registers), with the definition read once.
// CallRegisterLeaf of a function whose body reads its arguments where they lie
// (MoxPreparedFunction::bArgumentsInPlace): the same steps without a register frame, the
// arguments staying on the stack below the body's run until its result takes their place.
// False, with nothing done, when the call needs the frame after all: a register the body reads
// lies outside the frame the call would open, a budget has the body's actions run through their
// handlers (which read the register block), the stack has no room for the body's values above
// the arguments (and its undefined result), or an argument's slot is empty (the frame's binding
// reports it).
__attribute__((always_inline)) inline bool MoxActionInterpreter::CallLeafInPlace(MoxScriptFunction* f, int32_t n,
                                                                                const MoxPreparedFunction& d)
{
    const MoxRegisterBlock::State& block = MoxRegisterBlock::gState;
    const int32_t end = int32_t(d.nBodyEnd);
    if (end < 0 || !block.base || mnActionBudget ||
        int32_t(d.nRegisterReadTop) > block.size - block.frameBase - block.frameCount ||
        stack.GetCapacity() - stack.GetSize() <= int32_t(d.nBodyStackDepth)) [[unlikely]]
        return false;
    const int32_t params = int32_t(d.nParams);
    const int32_t given = n < params ? n : params;
    const int32_t base = stack.GetSize() - n;
    for (int32_t i = 0; i < given; ++i)
        if (!stack.SlotAtIndex(base + n - 1 - i)) [[unlikely]]
            return false;
    MoxValue* context = f->GetContext();
    const LeafFunctionEntry entered = EnterLeafFunction(*this, f, d);
    f->AddRefQuickInline();
    context->AddRefQuickInline();
    MoxCallState saved;
    saved.pSavedScope = gpMoxCurrentScope;
    gpMoxCurrentScope = nullptr;
    ExecuteLeafBodyInPlace(f->GetStream(), d.nBodyBegin, context, end, f->GetParentAnim(), d.anArgumentOfRegister, given);
    if (gpMoxCurrentScope) [[unlikely]]
        f->EndCall(saved); // closes a scope the body made (there is no frame to close)
    else
        gpMoxCurrentScope = saved.pSavedScope;
    context->ReleaseQuickInline();
    f->ReleaseQuickInline();
    LeaveLeafFunction(*this, entered);
    // The end of the call: a run leaves its result unless it threw or stopped, and the result
    // (undefined when the body left none) takes the arguments' place.
    if (IsUnwinding()) [[unlikely]] {
        CutTo(*this, base);
        return true;
    }
    if (n == 0) {
        if (stack.GetSize() == base && !PushChecked(Undef())) [[unlikely]]
            AbortRun();
        return true;
    }
    const uint64_t result =
        stack.GetSize() > base + n ? stack.PopSlotKeep() : MoxSlot::OfPointer(MoxValue::GetUndefined());
    stack.PopNOfSlots(n);
    stack.PushTaken(result);
    if (gpMoxReleaseAtEnd && gpMoxReleaseAtEnd->GetNumValues() > 0 &&
        (stack.GetSize() == 0 || (stack.GetSize() == 1 && stack.TopIs(MoxValue::GetUndefined())))) [[unlikely]]
        MoxReleaseAtEndFlush();
    return true;
}

__attribute__((always_inline)) inline void MoxActionInterpreter::CallRegisterLeaf(MoxScriptFunction* f, int32_t n,
                                                                                 bool allowQuickFrame)
{
    const MoxPreparedFunction& d = *f->GetDefinition();
    if (allowQuickFrame && d.bArgumentsInPlace && CallLeafInPlace(f, n, d)) [[likely]]
        return;
    const int32_t base = stack.GetSize() - n;
    MoxValue* context = f->GetContext();
    const LeafFunctionEntry entered = EnterLeafFunction(*this, f, d);
    const uint32_t begin = d.nBodyBegin;
    const int32_t end = int32_t(d.nBodyEnd);
    f->AddRefQuickInline();
    context->AddRefQuickInline();
    MoxCallState saved;
    MoxRegisterBlock::State& block = MoxRegisterBlock::gState;
    uint64_t* const blockBase = block.base;
    const int32_t callerLimit = block.frameLimit;
    const int32_t token = block.frameBase;
    const int32_t frameBase = token + block.frameCount;
    const int32_t left = blockBase ? block.size - frameBase : 0;
    const int32_t limit = left < 0                                             ? 0
                          : left < MoxRegisterBlock::MAX_REGISTERS_IN_FUNCTION ? left
                                                                               : MoxRegisterBlock::MAX_REGISTERS_IN_FUNCTION;
    const int32_t params = int32_t(d.nParams);
    const int32_t given = n < params ? n : params;
    const bool quickFrame =
        allowQuickFrame && d.bDistinctRegisters && blockBase && int32_t(d.nParamRegisterTop) <= limit;
    if (quickFrame) [[likely]] {
        // PushFrame and the binding of every parameter with the frame's place and use known at
        // once: the parameters' registers are distinct and inside the new frame, so each one is
        // marked in use by the frame's count alone (what a register held before, undefined in
        // a frame just opened, is let go of as BindArgument's store would).
        saved.pSavedScope = gpMoxCurrentScope;
        gpMoxCurrentScope = nullptr;
        saved.nRegisterToken = token;
        block.frameBase = frameBase;
        block.frameCount = int32_t(d.nParamRegisterTop);
        block.frameLimit = limit;
        uint64_t* const slots = blockBase + frameBase;
        block.frame = slots;
        const uint64_t undefined = MoxSlot::OfPointer(MoxValue::GetUndefined());
        const uint8_t* registers = d.anParamRegisters;
        // The arguments move from the stack's top slots into registers that hold the undefined
        // value (which counts nothing) with the stack's count and array read once (a pop after
        // each store would read them again). An empty slot or a register holding something to
        // let go of ends that run and the rest go one by one below: nothing has been released
        // yet, so the stack is first dropped past the moved slots, as their pops would leave it.
        int32_t first = 0;
        if (given > 0) {
            uint64_t* const top = stack.TopSlots(1);
            for (; first < given; ++first) {
                const uint64_t moved = top[-first];
                uint64_t& reg = slots[registers[first]];
                if (!moved || reg != undefined) [[unlikely]]
                    break;
                reg = moved;
                top[-first] = 0;
            }
            stack.DropTaken(first);
        }
        for (int32_t i = first; i < given; ++i) {
            const uint64_t moved = stack.PopSlotKeep();
            if (!moved) {
                MoxRegisterBlock::SetOwnedSlotInNewFrame(registers[i], moved); // refused and reported
                continue;
            }
            const uint64_t old = slots[registers[i]];
            slots[registers[i]] = moved;
            if (old != undefined)
                MoxSlot::Release(old);
        }
        for (int32_t i = given; i < params; ++i) {
            const uint64_t old = slots[registers[i]];
            slots[registers[i]] = undefined;
            if (old != undefined)
                MoxSlot::Release(old);
        }
    } else {
        f->BeginRegisterArguments(saved, stack, n, d);
    }
    if (stack.GetSize() > base) [[unlikely]]
        stack.PopN(stack.GetSize() - base); // the arguments beyond the parameters
    ExecuteLeafBody(f->GetStream(), begin, context, end, f->GetParentAnim());
    if (quickFrame && block.base == blockBase && block.frameBase == frameBase) [[likely]] {
        // EndCall's steps with the caller's frame limit as it was (the block is the same).
        if (gpMoxCurrentScope) [[unlikely]]
            f->EndCall(saved); // closes the scope the body made, and the frame
        else {
            gpMoxCurrentScope = saved.pSavedScope;
            uint64_t* const slots = blockBase + frameBase;
            const uint64_t undefined = MoxSlot::OfPointer(MoxValue::GetUndefined());
            for (int32_t i = 0; i < block.frameCount; ++i) {
                const uint64_t old = slots[i];
                if (old == undefined)
                    continue;
                slots[i] = undefined;
                if (!MoxSlot::IsInline(old))
                    MoxSlot::Pointer(old)->ReleaseQuickInline();
            }
            block.frameCount = frameBase - token;
            block.frameBase = token;
            block.frameLimit = callerLimit;
            block.frame = blockBase + token;
        }
    } else {
        f->EndCall(saved);
    }
    context->ReleaseQuickInline();
    f->ReleaseQuickInline();
    LeaveLeafFunction(*this, entered);
    // The end of the call (EndCall's steps): a run leaves its result unless it threw or stopped.
    if (IsUnwinding()) [[unlikely]]
        CutTo(*this, base);
    else if (stack.GetSize() == base && !PushChecked(Undef())) [[unlikely]]
        AbortRun();
}

void MoxActionInterpreter::CallValue(MoxValue* self, MoxValue* function, int32_t n, MoxValue* presetThis,
                                     MoxValue* super)
{
    n = ClampCount(*this, n);
    const int32_t base = stack.GetSize() - n;
    if (function && function->isNativeFunction()) {
        return CallNativeFunction(*this, static_cast<MoxNativeFunction*>(function), self, n);
    } else if (function && function->isScriptFunction()) {
        MoxScriptFunction* f = static_cast<MoxScriptFunction*>(function);
        if (IsRegisterLeafCall(f))
            return CallRegisterLeaf(f, n, false);
        const auto savedPool = constantPool;
        MoxScriptFunction* savedFunction = currentFunction;
        MoxValue* context = f->GetContext();
        // Only an instance handle can be waiting for its movie.
        const bool detached = !f->GetStream() || Undefined(context) ||
                              (context->getVtblIndex() == MoxVFT_CharacterInstHandle && MoxIsInstanceAwaitingMovie(context));
        currentFunction = f;
        if (!detached)
            f->GetActionContext(&constantPool.nCount, &constantPool.apValues);
        if (detached) {
            // The clip the function was written for is gone: the function is detached for good.
            CutTo(*this, base);
            if (!PushChecked(Undef()))
                AbortRun();
            f->SetContext(Undef());
        } else if ((!f->IsLeafBody() || thisStack.GetSize() >= thisStack.GetCapacity()) &&
                   !thisStack.Push(self ? self : Undef())) {
            // A body that never looks at the this stack runs without an entry of its own there;
            // a full stack stops the run all the same.
            AbortRun();
        } else {
            const bool thisPushed = !f->IsLeafBody();
            // The this entry holds the function's context while the call runs when the context
            // is the receiver; any other is held here.
            const bool holdContext = !thisPushed || context != self;
            f->AddRefQuick();
            if (holdContext)
                context->AddRefQuick();
            MoxCallState saved;
            if (!f->BeginRegisterCall(saved, stack, n)) {
                f->BeginCall(saved, self, presetThis, super);
                const int32_t params = f->GetParamCount();
                const int32_t m = std::min(params, n);
                for (int32_t i = 0; i < params; ++i)
                    f->BindArgument(i < m ? stack.Peek(i) : Undef(), i);
            }
            stack.PopN(stack.GetSize() - base); // n was clamped to what lies above the run's base
            Execute(f->GetStream(), f->GetCodeStart(), context, f->GetCodeEnd(), f->GetParentAnim());
            f->EndCall(saved);
            if (holdContext)
                context->ReleaseQuick();
            f->ReleaseQuick();
            if (thisPushed)
                thisStack.Pop();
        }
        currentFunction = savedFunction;
        constantPool = savedPool;
    } else {
        CutTo(*this, base);
        if (!PushChecked(Undef()))
            AbortRun();
    }
    EndCall(*this, base);
}

MoxValue* MoxActionInterpreter::Construct(MoxValue* context, MoxValue* with, const char* name, int32_t n,
                                          bool runConstructor)
{
    n = ClampCount(*this, n);
    MoxValue* ctor = MoxLookupVariable(context, with, name, true, true, false);
    if (Undefined(ctor) || !MoxValue::IsConstructor(ctor)) {
        PopArgs(*this, n);
        return nullptr;
    }
    ctor->AddRefQuick();
    MoxValue* object = MoxConstructBuiltin(name, n, context);
    if (!object) {
        PopArgs(*this, n);
        ctor->ReleaseQuick();
        return nullptr;
    }
    object->AddRefQuick();
    MoxObject* o = AsObject(object);
    MoxValue* proto = PrototypeOf(ctor, true);
    object->SetExtendedClass(true);
    if (o)
        o->SetConstructing(true);
    if (MoxNativeHash* h = object->GetNativeHash())
        h->SetProto(proto);
    if (ctor->isObject() || ctor->isScriptFunction()) {
        int32_t count = 0;
        if (MoxValue* list = static_cast<MoxObject*>(ctor)->GetInterfaces(&count); list && o)
            o->SetInterfaces(list, count);
    }
    if (!runConstructor) {
        PopArgs(*this, n);
    } else if (!thisStack.Push(object)) {
        PopArgs(*this, n);
        AbortRun();
    } else {
        const MoxDebugCallRecord record{name, object, kNewObjectRecord};
        if (!PushDebugRecord(record)) {
            PopArgs(*this, n);
            AbortRun();
        } else {
            profiler.Start(name);
            if (!createdObjectsStack.Push(object)) {
                PopArgs(*this, n);
                AbortRun();
            } else {
                CallValue(object, ctor, n, nullptr, nullptr);
                MOX_ASSERT(createdObjectsStack.Peek(0) == object, "createdObjectsStack.top() == pObject");
                createdObjectsStack.Pop();
                if (!IsUnwinding())
                    PopArgs(*this, 1); // the constructor's result
            }
            PopDebugRecord();
            profiler.End();
        }
        thisStack.Pop();
    }
    if (o)
        o->SetConstructing(false);
    ctor->ReleaseQuick();
    return object;
}

// ---- the handlers ----

namespace MoxActionHandlers {

void DefineFunction(MoxActionInterpreter& in, MoxLocalContext& c, const MoxPreparedAction& a)
{
    MoxPreparedFunction* record = a.pFunction;
    record->nPoolCount = in.constantPool.nCount;
    record->apPoolValues = in.constantPool.apValues;
    c.nInstruction = record->nBodyEnd;
    const int32_t kind = a.nOpcode == 0x8E ? MoxVFT_ScriptFunction2 : MoxVFT_ScriptFunction1;
    MoxScriptFunction* f = MoxScriptFunction::Create(kind, in.currentFunction, c.pCurrentContext, c.pStream, record);
    const bool named = record->pName && record->pName[0];
    if (!f) {
        MoxDebugPrintf(0, "<WARNING> Actionscript function could not be made; the run stops\n");
        MoxHaltRun(in, c);
        return;
    }
    if (named)
        MoxAssignVariable(c.pCurrentContext, c.pCurWith, record->pName, f, true, true, false);
    else
        Push(in, c, f);
}

void CallFunction(MoxActionInterpreter& in, MoxLocalContext& c, const MoxPreparedAction&) { CallFunctionCore(in, c); }

void CallMethod(MoxActionInterpreter& in, MoxLocalContext& c, const MoxPreparedAction& a) { CallMethodCore(in, c, &a); }

bool CallMethodPushed(MoxActionInterpreter& in, MoxLocalContext& c, const MoxPreparedAction& a, MoxValue* name)
{
    bool result;
    return CallBuiltinMethod<true>(in, c, &a, &result, name);
}

bool CallMethodOfRead(MoxActionInterpreter& in, MoxLocalContext& c, const MoxPreparedAction& a, MoxValue* receiver,
                      MoxValue* name)
{
    bool result;
    return CallBuiltinMethod<true, true>(in, c, &a, &result, name, receiver);
}

void CallFunctionPushed(MoxActionInterpreter& in, MoxLocalContext& c, const void* site, MoxValue* name,
                        int32_t requested, bool pop)
{
    // The site's kept function for the name (a string value of the running stream's constants)
    // when the quick call serves it: CallFunctionOf's steps for that function, in its order.
    MoxValue* kept = c.pCurWith ? nullptr
                                : MoxCallSiteFunction(site, name, c.pCurrentContext, in.currentFunction, gpMoxCurrentScope);
    if (kept && kept->isScriptFunction() && in.IsRegisterLeafCall(static_cast<MoxScriptFunction*>(kept))) [[likely]] {
        const int32_t n = ClampCount(in, requested);
        const char* text = static_cast<MoxStringValue*>(name)->str.CStr();
        const MoxDebugCallRecord record{text, c.pCurrentContext, kCallFunctionRecord};
        if (!in.PushDebugRecord(record)) [[unlikely]] {
            MoxHaltRun(in, c);
            return;
        }
        in.profiler.Start(text);
        in.CallRegisterLeaf(static_cast<MoxScriptFunction*>(kept), n, true);
        in.PopDebugRecord();
        in.profiler.End();
        if (!in.IsUnwinding() && pop)
            PlainPop(in);
        return;
    }
    if (CallFunctionOf(in, c, name, requested, false, site) && pop)
        PlainPop(in);
}

void CallFunctionPop(MoxActionInterpreter& in, MoxLocalContext& c, const MoxPreparedAction&)
{
    if (CallFunctionCore(in, c))
        PlainPop(in);
}

void CallFunctionSet(MoxActionInterpreter& in, MoxLocalContext& c, const MoxPreparedAction&)
{
    if (CallFunctionCore(in, c))
        SetVariableAfterCall(in, c);
}

void CallMethodPop(MoxActionInterpreter& in, MoxLocalContext& c, const MoxPreparedAction& a)
{
    if (CallMethodCore(in, c, &a))
        PlainPop(in);
}

void CallMethodSet(MoxActionInterpreter& in, MoxLocalContext& c, const MoxPreparedAction& a)
{
    if (CallMethodCore(in, c, &a))
        SetVariableAfterCall(in, c);
}

void CallFunctionConstantPop(MoxActionInterpreter& in, MoxLocalContext& c, const MoxPreparedAction& a)
{
    Push(in, c, PoolEntry(in, a.nValue));
    if (!c.bHalted)
        CallFunctionPop(in, c, a);
}

void CallFunctionConstantSet(MoxActionInterpreter& in, MoxLocalContext& c, const MoxPreparedAction& a)
{
    Push(in, c, PoolEntry(in, a.nValue));
    if (!c.bHalted)
        CallFunctionSet(in, c, a);
}

void CallMethodConstantPop(MoxActionInterpreter& in, MoxLocalContext& c, const MoxPreparedAction& a)
{
    Push(in, c, PoolEntry(in, a.nValue));
    if (!c.bHalted)
        CallMethodPop(in, c, a);
}

void CallMethodConstantSet(MoxActionInterpreter& in, MoxLocalContext& c, const MoxPreparedAction& a)
{
    Push(in, c, PoolEntry(in, a.nValue));
    if (!c.bHalted)
        CallMethodSet(in, c, a);
}

void NewObject(MoxActionInterpreter& in, MoxLocalContext& c, const MoxPreparedAction&)
{
    QvString name;
    MoxValue::ToString(Top(in, 0), name);
    const int32_t n = MoxValue::ToInteger(Top(in, 1));
    PopArgs(in, 2);
    MoxValue* object = in.Construct(c.pCurrentContext, c.pCurWith, name.CStr(), n, true);
    Push(in, c, object ? object : Undef());
    if (object)
        object->ReleaseQuick();
}

void NewMethod(MoxActionInterpreter& in, MoxLocalContext& c, const MoxPreparedAction&)
{
    if (Avail(in) < 3) {
        MoxReportAssert(kPopTooMany, __FILE__, __LINE__);
        CutTo(in, in.mnStackFrameBase);
        return Push(in, c, Undef());
    }
    QvString name;
    MoxValue::ToString(Top(in, 0), name);
    const int32_t n = MoxValue::ToInteger(Top(in, 2));
    in.stack.Pop();
    MoxValue* owner = in.stack.PopKeep();
    in.stack.Pop();
    MoxValue* object = in.Construct(owner, c.pCurWith, name.CStr(), n, true);
    owner->ReleaseQuick();
    Push(in, c, object ? object : Undef());
    if (object)
        object->ReleaseQuick();
}

void InitArray(MoxActionInterpreter& in, MoxLocalContext& c, const MoxPreparedAction&)
{
    const int32_t requested = MoxValue::ToInteger(Top(in, 0));
    PopArgs(in, 1);
    const int32_t n = ClampCount(in, requested);
    MoxArray* list = new MoxArray();
    if (!list) {
        PopArgs(in, n);
        return MoxHaltRun(in, c);
    }
    list->EnsureCapacity(n);
    for (int32_t i = 0; i < n; ++i)
        list->SetAtGrow(i, in.stack.Peek(i)); // the first element was pushed last
    list->AddRefQuick();
    PopArgs(in, n);
    Push(in, c, list);
    list->ReleaseQuick();
}

void InitObject(MoxActionInterpreter& in, MoxLocalContext& c, const MoxPreparedAction&)
{
    const int32_t requested = MoxValue::ToInteger(Top(in, 0));
    PopArgs(in, 1);
    int32_t n = requested < 0 ? 0 : requested;
    if (n > Avail(in) / 2) {
        MoxReportAssert(kPopTooMany, __FILE__, __LINE__);
        n = Avail(in) / 2;
    }
    MoxValue* object = in.Construct(c.pCurrentContext, c.pCurWith, "object", 0, true);
    if (!object || in.IsUnwinding()) {
        PopArgs(in, 2 * n);
        if (object)
            object->ReleaseQuick();
        return Push(in, c, Undef());
    }
    if (MoxNativeHash* h = object->GetNativeHash()) {
        for (int32_t i = 0; i < n; ++i) {
            QvString name;
            MoxValue::ToString(in.stack.Peek(2 * i + 1), name);
            h->Set(name, in.stack.Peek(2 * i));
        }
    }
    PopArgs(in, 2 * n);
    Push(in, c, object);
    object->ReleaseQuick();
}

void Extends(MoxActionInterpreter& in, MoxLocalContext&, const MoxPreparedAction&)
{
    MOX_ASSERT(in.stack.GetSize() >= 2, "pInterpreter->stack.GetSize() >= 2");
    MoxValue* superclass = Top(in, 0);
    MoxValue* subclass = Top(in, 1);
    if (superclass->ContainsNativeHashVirtual() && subclass->isScriptFunction()) {
        MoxValue* superProto = PrototypeOf(superclass, false);
        MoxValue* subProto = PrototypeOf(subclass, false);
        if (!subProto || !subProto->isPrototype()) {
            MoxReportAssert("Object Extending has invalid prototype object!", __FILE__, __LINE__);
        } else {
            static_cast<MoxPrototype*>(subProto)->SetConstructor(superclass);
            superclass->SetExtendedClass(true);
            subclass->SetExtendedClass(true);
            subProto->GetNativeHash()->SetProto(superProto);
        }
    } else if (gMoxFuncs.pfnDebugPrint) {
        gMoxFuncs.pfnDebugPrint("--MoxWarning-- Actionscript is attempting to use invalid objects in Extends Opcode.");
    }
    PopArgs(in, std::min(2, Avail(in)));
}

void ImplementsOp(MoxActionInterpreter& in, MoxLocalContext&, const MoxPreparedAction&)
{
    MOX_ASSERT(in.stack.GetSize() > 2, "pInterpreter->stack.GetSize() > 2");
    MoxValue* cls = Top(in, 0);
    int32_t n = MoxValue::ToInteger(Top(in, 1));
    n = ClampCount(in, n, 2);
    if (cls->isScriptFunction() || cls->isNativeFunction()) {
        MOX_ASSERT(n > 0, "nInterfaces > 0");
        MoxArray* list = new MoxArray();
        if (list) {
            list->AddRefQuick();
            for (int32_t i = 0; i < n; ++i) {
                MoxValue* iface = in.stack.Peek(i + 2);
                MOX_ASSERT(iface->ContainsNativeHashVirtual(), "pTemp->ContainsNativeHashVirtual()");
                MoxValue* proto = PrototypeOf(iface, false);
                list->SetAtGrow(i, proto ? proto : Undef());
            }
            static_cast<MoxObject*>(cls)->SetInterfaces(list, n);
            list->ReleaseQuick();
        }
    } else {
        MoxReportAssert("pObject->isScriptFunction() || pObject->isNativeFunction()", __FILE__, __LINE__);
        if (gMoxFuncs.pfnDebugPrint)
            gMoxFuncs.pfnDebugPrint("Implements Opcode attempting to mess with invalid object.");
    }
    PopArgs(in, std::min(n + 2, Avail(in)));
}

void InstanceOf(MoxActionInterpreter& in, MoxLocalContext& c, const MoxPreparedAction&)
{
    if (Avail(in) < 2) {
        MoxReportAssert("[MOX] Actionscript InstanceOf Op did not find enough parameters. Check Script code.", __FILE__,
                        __LINE__);
        CutTo(in, in.mnStackFrameBase);
        return Push(in, c, Undef());
    }
    const bool result = MoxInstanceOf(Top(in, 1), Top(in, 0));
    in.stack.ReplaceTop(2, MoxBoolean::Get(result ? 1 : 0));
}

void CastOp(MoxActionInterpreter& in, MoxLocalContext& c, const MoxPreparedAction&)
{
    if (Avail(in) < 2) {
        MoxReportAssert("[MOX] Actionscript Cast Op did not find enough parameters. Check Script code.", __FILE__,
                        __LINE__);
        CutTo(in, in.mnStackFrameBase);
        return Push(in, c, Undef());
    }
    MoxValue* object = Top(in, 0);
    in.stack.ReplaceTop(2, MoxInstanceOf(object, Top(in, 1)) ? object : Undef());
}

void DiscardArguments(MoxActionInterpreter& in, MoxLocalContext& c, const MoxPreparedAction& a)
{
    MoxValue* v = Avail(in) > 0 ? in.stack.PopKeep() : nullptr;
    if (v && v == gpGlobalGlobalObject) {
        v->ReleaseQuick();
        v = Avail(in) > 0 ? in.stack.PopKeep() : nullptr;
    }
    if (v && v->isInteger())
        PopArgs(in, ClampCount(in, MoxValue::ToInteger(v)));
    if (v)
        v->ReleaseQuick();
    if (!in.skipCallOption)
        return;
    // The skip is measured from the operand, which follows the opcode byte.
    const int64_t target = int64_t(a.nPos) + 1 + int64_t(a.nValue);
    const int32_t index = target >= 0 && target <= UINT32_MAX ? c.pStream->IndexOfPosition(uint32_t(target)) : -1;
    if (index < 0) {
        MoxDebugPrintf(0, "<WARNING> Actionscript argument skip leaves the stream or lands inside an action; "
                          "the run continues after it\n");
        return;
    }
    c.nInstruction = uint32_t(index);
}

} // namespace MoxActionHandlers
