#pragma once
// Script objects: the plain object with its property hash, the native function value, the
// prototype with its constructor link, the String object, the global object `_global` and the
// global extension object, the registered-class table of `Object.registerClass`, and the method
// caches through which built-in classes hand their methods to scripts.
#include "packages/mox/player/MoxNativeHash.h"
#include "packages/mox/script/MoxSlot.h"
#include "packages/mox/script/MoxValue.h"

class MoxStringValue;
class MoxNativeFunction;

// A native callback: the receiver (`this` of the call) and the argument count; argument i is
// gMoxActionInterpreter.stack.Peek(i). Never answers null (undefined when it has no result).
using MoxNativeFn = MoxValue* (*)(MoxValue* self, int32_t argc);
// The same callback for a caller that can keep a number without a value: null when the result
// is the number written to `out`, else the result value (never null then, as above).
using MoxNativeNumberFn = MoxValue* (*)(MoxValue* self, int32_t argc, MoxNumber& out);

class MoxObject : public MoxValueGC {
public:
    explicit MoxObject(int32_t kind = MoxVFT_Object, int32_t hashSize = 8);
    // For kinds that are never queued on the release-at-end list.
    MoxObject(int32_t kind, int32_t hashSize, int neverQueued);
    ~MoxObject() override;

    MoxNativeHash* GetNativeHash() override { return &mHash; }
    bool ContainsNativeHashVirtual() override { return true; }
    bool IsExtendedClass() override { return (mnFlags & kExtendedBit) != 0; }
    void SetExtendedClass(bool on) override { mnFlags = on ? (mnFlags | kExtendedBit) : (mnFlags & ~kExtendedBit); }
    // "registerClass" (exact) answers the registerClass function; nothing else is built in.
    MoxValue* GetMember(const QvString& name) override;
    bool SetMember(const QvString& name, MoxValue* value) override;
    void DestroyGCPointers() override;
    void MarkReferences() override;
    // Calls f with every value MarkReferences reports, without a visitor.
    template <typename F>
    void ForEachReference(F&& f) const
    {
        mHash.ForEachReference(f);
    }

    bool IsConstructing() const { return (mnFlags & kConstructingBit) != 0; }
    void SetConstructing(bool on) { mnFlags = on ? (mnFlags | kConstructingBit) : (mnFlags & ~kConstructingBit); }

    // The interface list: an array stored as the property "__INTERFACEs__" and its count.
    void SetInterfaces(MoxValue* list, int32_t count);
    MoxValue* GetInterfaces(int32_t* count);
    bool IsInstanceOf(MoxValue* prototype);

protected:
    static constexpr uint32_t kInterfaceMask = 0xFFu;
    static constexpr uint32_t kExtendedBit = 1u << 8;
    static constexpr uint32_t kConstructingBit = 1u << 9;

    MoxNativeHash mHash;
    uint32_t mnFlags = 0;
};

class MoxNativeFunction : public MoxObject {
public:
    explicit MoxNativeFunction(MoxNativeFn fn);
    static MoxNativeFunction* Create(MoxNativeFn fn) { return new MoxNativeFunction(fn); }
    MoxNativeFn GetCallback() const { return mpfnCallback; }
    // Calls the callback with the arguments already on the interpreter's stack.
    MoxValue* Call(MoxValue* self, int32_t argc);
    // The number form of the callback (null when the function has none); the interpreter's calls
    // use it, so a number result stays on the stack without a value.
    MoxNativeNumberFn GetNumberCallback() const { return mpfnNumberCallback; }
    void SetNumberCallback(MoxNativeNumberFn fn) { mpfnNumberCallback = fn; }

private:
    MoxNativeFn mpfnCallback;
    MoxNativeNumberFn mpfnNumberCallback = nullptr;
};

class MoxPrototype : public MoxObject {
public:
    MoxPrototype();
    bool IsExtendedClass() override { return false; }
    void SetExtendedClass(bool) override {}
    // "__constructor__" (exact) reads and writes the constructor link; nothing else.
    MoxValue* GetMember(const QvString& name) override;
    bool SetMember(const QvString& name, MoxValue* value) override;
    void DestroyGCPointers() override;
    void MarkReferences() override;
    void SetConstructor(MoxValue* function);
    MoxValue* GetConstructor() const { return mpConstructor; }

private:
    MoxValue* mpConstructor = nullptr;
};

// `new String`: an object holding one string value, answering the String members.
class MoxStringObject : public MoxObject {
public:
    explicit MoxStringObject(const QvString& text);
    MoxValue* GetMember(const QvString& name) override;
    void DestroyGCPointers() override;
    MoxStringValue* GetString() const { return mpString; }

private:
    MoxStringValue* mpString;
};

class MoxGlobalObject : public MoxObject {
public:
    MoxGlobalObject();
    // The extension object of the name when one is registered, else `_global`'s own entry.
    MoxValue* GetMember(const QvString& name) override;
    // A name held by an extension object is left alone; anything else is stored in `_global`.
    bool SetMember(const QvString& name, MoxValue* value) override;
};

extern MoxGlobalObject* gpGlobalGlobalObject;
extern MoxObject* gpGlobalExtensionObject;
extern MoxPrototype* gpObjectPrototype;
extern MoxPrototype* gpMovieClipPrototype;
// Created by the first successful registerClass; null before.
extern MoxNativeHash* gpRegisteredClasses;

// Shared objects: `_global`, the global extension object, the registerClass function and the
// built-in class constructors with their prototypes (made once; released at the end).
void MoxInitBuiltinObjects();
void MoxReleaseBuiltinObjects();
MoxNativeFunction* MoxGetRegisterClassNative();

// A built-in method's cached function value: made on first use (GC root count 1, one
// reference held by the slot), the same value on every later read.
MoxNativeFunction* MoxCachedMethod(MoxNativeFunction*& slot, MoxNativeFn fn);
// The same for a method that may also have a number form of its callback (null: none).
MoxNativeFunction* MoxCachedMethod(MoxNativeFunction*& slot, MoxNativeFn fn, MoxNativeNumberFn numberFn);

// The value form of a native's number form: the number's value (a new temporary, null when none
// can be made), or the value the number form answered instead.
template <MoxNativeNumberFn F>
MoxValue* MoxNativeValueOf(MoxValue* self, int32_t argc)
{
    MoxNumber n{}; // set by the number form whenever it answers no value
    MoxValue* v = F(self, argc, n);
    return v ? v : MoxSlot::NewValue(n);
}
void MoxReleaseCachedMethod(MoxNativeFunction*& slot);

// Calls a function value with `argc` arguments (args[0] first) the way the interpreter does:
// pushes them so argument 0 is on top, calls, pops them. Answers the result (never null).
MoxValue* MoxCallNative(MoxValue* function, MoxValue* self, MoxValue* const* args, int32_t argc);

// Makes the object that `new` makes for a built-in class name (ignoring case), reading the
// arguments from the interpreter's stack; `context` is where a Color's target path starts and
// whose movie a Sound picks its sounds from.
// Any other name makes a plain object.
MoxValue* MoxConstructBuiltin(const char* className, int32_t argc, MoxValue* context = nullptr);

// Registers the object sizes of the kinds defined here (before the allocators start).
void MoxRegisterObjectKindSizes();
