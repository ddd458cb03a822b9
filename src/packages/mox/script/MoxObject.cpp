/*
 * Implements the base script object and the native function, prototype, string and global objects
 * built on it, and sets up and tears down the shared built-ins. MoxInitBuiltinObjects makes the
 * global, extension and Math objects, then a constructor and prototype for each class name;
 * MoxReleaseBuiltinObjects undoes this at the end of the runtime. Native functions are made on
 * demand by MoxCachedMethod, which parks them in a slot its owner must later release. Natives find
 * their arguments on the interpreter's stack with the first on top, an order MoxCallNative sets
 * up.
 */
#include "packages/mox/script/MoxObject.h"

#include "packages/mox/player/MoxInputObjects.h"
#include "packages/mox/player/MoxFuncs.h"
#include "packages/mox/script/MoxActionInterpreter.h"
#include "packages/mox/script/MoxBoolean.h"
#include "packages/mox/script/MoxBuiltins.h"
#include "packages/mox/script/MoxConvert.h"
#include "packages/mox/script/MoxScriptFunction.h"
#include "packages/mox/script/MoxStringValue.h"

#include <cstring>

MoxGlobalObject* gpGlobalGlobalObject = nullptr;
MoxObject* gpGlobalExtensionObject = nullptr;
// This and gpMovieClipPrototype are borrowed: initialisation adds no reference for them and
// release merely sets them to null.
MoxPrototype* gpObjectPrototype = nullptr;
MoxPrototype* gpMovieClipPrototype = nullptr;
// Made by the first valid registerClass call, so it is null until a script registers a class.
MoxNativeHash* gpRegisteredClasses = nullptr;

namespace {

MoxNativeFunction* spRegisterClass = nullptr;

// The callback of every class-name constructor made at start-up. Calling one as a function gives
// undefined; building objects is the work of MoxConstructBuiltin.
MoxValue* Undefined(MoxValue*, int32_t) { return MoxValue::GetUndefined(); }

// registerClass(name, constructor): true when the registered-class table changed.
MoxValue* RegisterClass(MoxValue*, int32_t argc)
{
    if (argc != 2)
        return MoxBoolean::Get(0);
    MoxValue* name = gMoxActionInterpreter.stack.Peek(0);
    MoxValue* ctor = gMoxActionInterpreter.stack.Peek(1);
    if (!name || !name->isString() || !ctor)
        return MoxBoolean::Get(0);
    if (!gpRegisteredClasses)
        gpRegisteredClasses = new MoxNativeHash(8);
    if (!gpRegisteredClasses)
        return MoxBoolean::Get(0);
    // Must outlive key, which may refer to it when the name's text has to be built.
    QvString scratch;
    const QvString& key = MoxValue::GetStringRef(name, scratch);
    // A constructor of the MoxVFT_None kind withdraws the name instead of being stored under it.
    if (ctor->getVtblIndex() == MoxVFT_None)
        gpRegisteredClasses->Remove(key);
    else
        gpRegisteredClasses->Set(key, ctor);
    return MoxBoolean::Get(1);
}

// Releases a shared object whatever its count: the runtime is ending and nothing may use it.
template <typename T>
void DropShared(T*& object)
{
    // Null when initialisation stopped early or the object was already dropped, so calling again
    // does nothing.
    if (!object)
        return;
    object->SetGCRoot(0);
    object->Finalize();
    object = nullptr;
}

// Each name becomes a global variable holding a constructor. "object" and "movieclip" are matched
// by exact bytes during initialisation, so changing their spelling would leave the matching
// prototype pointer null.
const char* const kClassNames[] = {
    "object", "array", "sound", "color", "date", "textformat", "movieclip", "XML", "loadvars", "error", "string",
};

} // namespace

// ---- MoxObject ----

MoxObject::MoxObject(int32_t kind, int32_t hashSize) : MoxValueGC(kind), mHash(hashSize) {}

MoxObject::MoxObject(int32_t kind, int32_t hashSize, int neverQueued)
    : MoxValueGC(kind, neverQueued), mHash(hashSize)
{
}

MoxObject::~MoxObject() = default;

// Null means the name is no built-in member; derived classes call this last, which is how
// registerClass is answered on them. The length test spares most names the text comparison.
MoxValue* MoxObject::GetMember(const QvString& name)
{
    if (name.GetLength() == 13 && name.Equals("registerClass"))
        return MoxGetRegisterClassNative();
    return nullptr;
}

bool MoxObject::SetMember(const QvString&, MoxValue*) { return false; }

void MoxObject::DestroyGCPointers()
{
    mHash.DestroyGCPointers();
    MoxValue::DestroyGCPointers();
}

void MoxObject::MarkReferences() { mHash.MarkReferences(this); }

void MoxObject::SetInterfaces(MoxValue* list, int32_t count)
{
    mHash.Set("__INTERFACEs__", list);
    if (count < 0)
        count = 0;
    if (count > 255)
        count = 255;
    // The count shares mnFlags with other bits, so it is clamped first and merged under the mask:
    // -1 is stored as 0 and 300 as 255.
    mnFlags = (mnFlags & ~kInterfaceMask) | uint32_t(count);
}

MoxValue* MoxObject::GetInterfaces(int32_t* count)
{
    const int32_t n = int32_t(mnFlags & kInterfaceMask);
    // The count is reported even when the list turns out to be missing, which lets IsInstanceOf
    // tell that case from having no interfaces.
    if (count)
        *count = n;
    if (n == 0)
        return nullptr;
    MoxValue* list = mHash.Get("__INTERFACES__");
    return list && list->isArray() ? list : nullptr;
}

bool MoxObject::IsInstanceOf(MoxValue* prototype)
{
    // The walk starts at the object's own __proto__, so the object itself is not compared unless
    // the chain leads back to it.
    MoxValue* p = mHash.GetProto();
    // A chain longer than this is a cycle a script made through __proto__.
    for (int32_t depth = 0; p && depth < 256; ++depth) {
        if (p == prototype)
            return true;
        if (!p->ContainsNativeHashVirtual())
            break;
        MoxNativeHash* h = p->GetNativeHash();
        p = h ? h->GetProto() : nullptr;
    }
    // Reached when the chain gave no match. The interfaces are those of this object alone; the
    // ones set on its prototypes are not looked at. Matching is by identity, not by name.
    int32_t count = 0;
    MoxValue* list = GetInterfaces(&count);
    if (count > 0) {
        if (!list) {
            MOX_ASSERT(false, "pTmp != NULL");
            return false;
        }
        for (int32_t i = 0; i < count; ++i) {
            if (MoxArrayElement(list, i) == prototype)
                return true;
        }
    }
    return false;
}

// ---- MoxNativeFunction ----

MoxNativeFunction::MoxNativeFunction(MoxNativeFn fn) : MoxObject(MoxVFT_NativeFunction, 8), mpfnCallback(fn)
{
    SetDeferRelease(false);
}

MoxValue* MoxNativeFunction::Call(MoxValue* self, int32_t argc)
{
    MoxValue* result = mpfnCallback ? mpfnCallback(self, argc) : nullptr;
    // A callback may return null for no result; callers of Call get the undefined value in its
    // place.
    return result ? result : MoxValue::GetUndefined();
}

// ---- MoxPrototype ----

MoxPrototype::MoxPrototype() : MoxObject(MoxVFT_Prototype, 8) { SetDeferRelease(false); }

// Does not fall back to MoxObject::GetMember, so registerClass is not answered on a prototype.
MoxValue* MoxPrototype::GetMember(const QvString& name)
{
    return name.Equals("__constructor__") ? mpConstructor : nullptr;
}

bool MoxPrototype::SetMember(const QvString& name, MoxValue* value)
{
    if (!name.Equals("__constructor__"))
        return false;
    SetConstructor(value);
    return true;
}

void MoxPrototype::SetConstructor(MoxValue* function)
{
    // The new reference is taken before the old one is dropped, so setting the same function again
    // cannot free it in between. The field is also updated before the release, so code run by that
    // release sees the new value.
    if (function)
        function->AddRef();
    MoxValue* old = mpConstructor;
    mpConstructor = function;
    if (old)
        old->Release();
}

void MoxPrototype::DestroyGCPointers()
{
    // Goes through SetConstructor so the reference is dropped once; a repeated call finds null.
    SetConstructor(nullptr);
    MoxObject::DestroyGCPointers();
}

void MoxPrototype::MarkReferences()
{
    mHash.MarkReferences(this);
    // The constructor is held in a field outside the hash, so marking the hash does not reach it
    // and it has to be reported separately.
    if (gpfnMoxReferenceVisitor && mpConstructor)
        gpfnMoxReferenceVisitor(this, "SuperConstructor", mpConstructor, 0);
}

// ---- MoxStringObject ----

MoxStringObject::MoxStringObject(const QvString& text)
    : MoxObject(MoxVFT_StringObject, 8), mpString(MoxStringValue::CreateEmpty())
{
    mpString->str = text;
    // This reference belongs to the object and is given back in DestroyGCPointers.
    mpString->AddRef();
}

MoxValue* MoxStringObject::GetMember(const QvString& name)
{
    // String members come first, then those every object has.
    if (MoxValue* m = MoxStringValue::GetStringMember(this, name))
        return m;
    return MoxObject::GetMember(name);
}

void MoxStringObject::DestroyGCPointers()
{
    if (mpString) {
        mpString->Release();
        mpString = nullptr;
    }
    MoxObject::DestroyGCPointers();
}

// The result points into the string value the object holds, so it must not be kept beyond the
// object. It is null for other kinds, and after DestroyGCPointers has dropped the string.
const QvString* MoxStringObjectText(const MoxValue* value)
{
    if (!value || value->getVtblIndex() != MoxVFT_StringObject)
        return nullptr;
    const MoxStringValue* s = static_cast<const MoxStringObject*>(value)->GetString();
    return s ? &s->str : nullptr;
}

// ---- the global object ----

MoxGlobalObject::MoxGlobalObject() : MoxObject(MoxVFT_Global, 11) {}

MoxValue* MoxGlobalObject::GetMember(const QvString& name)
{
    MOX_ASSERT(this == gpGlobalGlobalObject, "this == gpGlobalGlobalObject");
    // The extension object is asked first, so a valid value there hides a global variable of the
    // same name.
    if (gpGlobalExtensionObject) {
        MoxValue* ext = gpGlobalExtensionObject->GetNativeHash()->Get(name);
        if (ext && ext->IsValid())
            return ext;
    }
    MoxObject* global = gpGlobalGlobalObject ? gpGlobalGlobalObject : this;
    return global->GetNativeHash()->Get(name);
}

bool MoxGlobalObject::SetMember(const QvString& name, MoxValue* value)
{
    MOX_ASSERT(this == gpGlobalGlobalObject, "this == gpGlobalGlobalObject");
    // A name the extension object holds is reported as handled without storing anything; a script
    // cannot replace it by assignment.
    if (gpGlobalExtensionObject && gpGlobalExtensionObject->GetNativeHash()->Get(name))
        return true;
    MoxObject* global = gpGlobalGlobalObject ? gpGlobalGlobalObject : this;
    global->GetNativeHash()->Set(name, value);
    return true;
}

// ---- shared objects ----

MoxNativeFunction* MoxGetRegisterClassNative()
{
    return MoxCachedMethod(spRegisterClass, &RegisterClass);
}

void MoxInitBuiltinObjects()
{
    // The global object doubles as the mark that initialisation has run, so later calls return at
    // once until MoxReleaseBuiltinObjects clears it.
    if (gpGlobalGlobalObject)
        return;
    gpGlobalGlobalObject = new MoxGlobalObject();
    gpGlobalExtensionObject = new MoxObject(MoxVFT_GlobalExtension, 8);
    if (!gpGlobalGlobalObject || !gpGlobalExtensionObject)
        return;
    // Each shared object is made a root and also given a reference, so neither the collector nor a
    // script releasing its own reference ends it.
    gpGlobalGlobalObject->AddGCRoot();
    gpGlobalGlobalObject->AddRef();
    gpGlobalExtensionObject->AddGCRoot();
    gpGlobalExtensionObject->AddRef();
    MoxGetRegisterClassNative();
    gpMoxMathObject = new MoxMathObj();
    if (gpMoxMathObject) {
        gpMoxMathObject->AddGCRoot();
        gpMoxMathObject->AddRef();
    }
    MoxCreateInputObjects();

    MoxNativeHash* global = gpGlobalGlobalObject->GetNativeHash();
    MoxNativeFunction* ctors[sizeof kClassNames / sizeof kClassNames[0]] = {};
    for (size_t i = 0; i < sizeof kClassNames / sizeof kClassNames[0]; ++i) {
        MoxNativeFunction* ctor = MoxNativeFunction::Create(&Undefined);
        MoxPrototype* proto = new MoxPrototype();
        if (!ctor || !proto)
            return;
        ctor->GetNativeHash()->SetPrototype(proto);
        global->Set(kClassNames[i], ctor);
        // Remembered for the second loop, which needs gpObjectPrototype to be known.
        ctors[i] = ctor;
        if (std::strcmp(kClassNames[i], "object") == 0)
            gpObjectPrototype = proto;
        else if (std::strcmp(kClassNames[i], "movieclip") == 0)
            gpMovieClipPrototype = proto;
    }
    // Linking in a separate pass keeps it independent of where "object" stands in kClassNames. The
    // constructor whose own prototype is gpObjectPrototype is skipped; the others get it as their
    // __proto__.
    for (MoxNativeFunction* ctor : ctors) {
        if (ctor->GetNativeHash()->GetPrototype() != gpObjectPrototype)
            ctor->GetNativeHash()->SetProto(gpObjectPrototype);
    }
}

void MoxReleaseBuiltinObjects()
{
    MoxReleaseBuiltinMethods();
    if (gpRegisteredClasses) {
        // The table is a plain hash rather than a collected object, so its entries are let go by
        // hand before it is deleted.
        gpRegisteredClasses->DestroyGCPointers();
        delete gpRegisteredClasses;
        gpRegisteredClasses = nullptr;
    }
    // Cleared before the global object goes, since the constructors that lead to these prototypes
    // are stored in its hash.
    gpObjectPrototype = nullptr;
    gpMovieClipPrototype = nullptr;
    DropShared(gpGlobalGlobalObject);
    DropShared(gpGlobalExtensionObject);
    DropShared(gpMoxMathObject);
    MoxReleaseInputObjects();
    MoxReleaseCachedMethod(spRegisterClass);
}

MoxNativeFunction* MoxCachedMethod(MoxNativeFunction*& slot, MoxNativeFn fn)
{
    // The slot owns one reference and a root mark, so the function lives until
    // MoxReleaseCachedMethod; callers get a borrowed pointer. If creation fails the slot stays
    // null and the next call tries again.
    if (!slot) {
        slot = MoxNativeFunction::Create(fn);
        if (!slot)
            return nullptr;
        slot->SetGCRoot(1);
        slot->AddRef();
    }
    return slot;
}

MoxNativeFunction* MoxCachedMethod(MoxNativeFunction*& slot, MoxNativeFn fn, MoxNativeNumberFn numberFn)
{
    // Read before the call below, which fills the slot. The number callback is then set once, when
    // the function is made.
    const bool made = !slot;
    MoxNativeFunction* f = MoxCachedMethod(slot, fn);
    if (f && made)
        f->SetNumberCallback(numberFn);
    return f;
}

void MoxReleaseCachedMethod(MoxNativeFunction*& slot)
{
    if (!slot)
        return;
    MoxNativeFunction* f = slot;
    // The slot is emptied before the release, so a look-up made meanwhile cannot return the
    // function being given up. A reference held elsewhere still keeps the function alive.
    slot = nullptr;
    f->SetGCRoot(0);
    f->Release();
}

MoxValue* MoxCallNative(MoxValue* function, MoxValue* self, MoxValue* const* args, int32_t argc)
{
    MoxBasePtrStack& stack = gMoxActionInterpreter.stack;
    int32_t pushed = 0;
    // Pushed from last to first so that argument 0 ends on top: for two arguments, args[1] goes
    // first and Peek(0) then gives args[0].
    for (int32_t i = argc - 1; i >= 0; --i) {
        MoxValue* a = args[i] ? args[i] : MoxValue::GetUndefined();
        if (!stack.Push(a))
            break;
        ++pushed;
    }
    MoxValue* result = MoxValue::GetUndefined();
    // The function runs only if all arguments fitted on the stack; otherwise the result is
    // undefined, and just the values that were pushed are popped.
    if (pushed == argc && function && function->isNativeFunction()) {
        result = static_cast<MoxNativeFunction*>(function)->Call(self, argc);
        // The result survives the pops (it may be one of the arguments).
        result->AddRef();
        stack.PopN(pushed);
        result->Release();
        return result;
    }
    stack.PopN(pushed);
    return result;
}

// Class names match in any letter case. The arguments are still on the interpreter's stack, so the
// constructors get the count and read them there. A null, empty or unknown name, like "Object",
// falls through to a plain object at the end.
MoxValue* MoxConstructBuiltin(const char* className, int32_t argc, MoxValue* context)
{
    const QvString name(className ? className : "");
    MoxBasePtrStack& stack = gMoxActionInterpreter.stack;
    if (name.EqualsI("Sound"))
        return MoxSound::Construct(context);
    if (name.EqualsI("TextFormat"))
        return MoxTextFormat::Construct(argc);
    if (name.EqualsI("Color"))
        return MoxScriptColour::Construct(context, argc);
    if (name.EqualsI("Date"))
        return MoxDate::Construct(argc);
    if (name.EqualsI("Array"))
        return MoxArray::Construct(argc);
    if (name.EqualsI("String")) {
        QvString text;
        // One argument is converted to text; any other count gives an empty string object.
        if (argc == 1)
            MoxValue::ToString(stack.Peek(0), text);
        return new MoxStringObject(text);
    }
    // Same class as a plain object; the kind alone sets it apart.
    if (name.EqualsI("MovieClip"))
        return new MoxObject(MoxVFT_MovieClip, 8);
    if (name.EqualsI("XML"))
        return MoxXml::Construct(argc);
    if (name.EqualsI("LoadVars"))
        return MoxLoadVars::Create();
    if (name.EqualsI("Error"))
        return MoxError::Construct(argc);
    return new MoxObject(MoxVFT_Object, 8);
}

void MoxRegisterObjectKindSizes()
{
    MoxSetKindSize(MoxVFT_NativeFunction, sizeof(MoxNativeFunction));
    MoxSetKindSize(MoxVFT_Global, sizeof(MoxGlobalObject));
    MoxSetKindSize(MoxVFT_Object, sizeof(MoxObject));
    MoxSetKindSize(MoxVFT_Prototype, sizeof(MoxPrototype));
    // Film clip and extension objects are created as plain MoxObject instances with their own
    // kind, so they register that size; giving either a class of its own means changing its line
    // here.
    MoxSetKindSize(MoxVFT_MovieClip, sizeof(MoxObject));
    MoxSetKindSize(MoxVFT_GlobalExtension, sizeof(MoxObject));
    MoxSetKindSize(MoxVFT_StringObject, sizeof(MoxStringObject));
    MoxRegisterScriptFunctionKindSizes();
    MoxRegisterBuiltinKindSizes();
}
