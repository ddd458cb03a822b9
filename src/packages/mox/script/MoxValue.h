#pragma once
// Script values. Every datum a movie script sees is a MoxValue: a table of virtual operations,
// then the 32-bit header word `mValueBitfield`, then the fields of its kind. Counted values
// (strings, numbers, the permanent scalars) die by their reference count; garbage-collected
// values (MoxValueGC) also carry a count, but the collector decides while it runs. A value
// nobody counted yet is a temporary on the release-at-end list and is finalised when the list
// is drained, unless somebody took a reference in between.
#include <cstddef>
#include <cstdint>

class QvString;
class MoxNativeHash;
class MoxStringValue;
class MoxBoolean;
class MoxFloat;
class MoxInteger;
class MoxRegister;
class MoxLookup;

enum MoxVFT : int32_t {
    MoxVFT_xxx = 0,
    MoxVFT_StringValue = 1,
    MoxVFT_Property = 2,
    MoxVFT_None = 3,
    MoxVFT_Register = 4,
    MoxVFT_Boolean = 5,
    MoxVFT_Float = 6,
    MoxVFT_Integer = 7,
    MoxVFT_Lookup = 8,
    MoxVFT_NativeFunction = 9,
    MoxVFT_FrameStack = 10,
    MoxVFT_Extern = 11,
    MoxVFT_CharacterInstHandle = 12,
    MoxVFT_Sound = 13,
    MoxVFT_Array = 14,
    MoxVFT_Math = 15,
    MoxVFT_Key = 16,
    MoxVFT_Global = 17,
    MoxVFT_ScriptColour = 18,
    MoxVFT_Object = 19,
    MoxVFT_Prototype = 20,
    MoxVFT_Date = 21,
    MoxVFT_MovieClip = 22,
    MoxVFT_Mouse = 23,
    MoxVFT_XmlNode = 24,
    MoxVFT_Xml = 25,
    MoxVFT_XmlAttributes = 26,
    MoxVFT_LoadVars = 27,
    MoxVFT_TextFormat = 28,
    MoxVFT_Extension = 29,
    MoxVFT_GlobalExtension = 30,
    MoxVFT_Stage = 31,
    MoxVFT_Error = 32,
    MoxVFT_StringObject = 33,
    MoxVFT_ScriptFunction1 = 34,
    MoxVFT_ScriptFunction2 = 35,
    MoxVFT_ScriptFunctionByteCodeBlock = 36,
    MoxVFT_CIHNone = 37,
    MoxVFT_NumVFTs = 38,
};

// How each value of a header's kind bits (0..127) counts its references: in place by the base
// class's rules (every kind of the runtime but those below and the unnamed kind 0), not at all
// (the permanent scalars and the empty character handle), or by the value's own operations
// (kind 0 and every kind outside the runtime's).
namespace MoxKindCounting {
constexpr uint8_t kOwn = 0;
constexpr uint8_t kInPlace = 1;
constexpr uint8_t kNothing = 2;
constexpr uint64_t kPermanentKinds = (1ull << MoxVFT_None) | (1ull << MoxVFT_Register) | (1ull << MoxVFT_Boolean) |
                                     (1ull << MoxVFT_Lookup) | (1ull << MoxVFT_CIHNone);
static_assert(MoxVFT_NumVFTs <= 64, "a kind mask holds every kind");
constexpr uint64_t kBaseCountedKinds = ((1ull << MoxVFT_NumVFTs) - 1) & ~kPermanentKinds & ~1ull;
struct Table {
    uint8_t c[128];
    constexpr Table() : c()
    {
        for (uint32_t kind = 0; kind < 64; ++kind) {
            if ((kBaseCountedKinds >> kind) & 1u)
                c[kind] = kInPlace;
            else if ((kPermanentKinds >> kind) & 1u)
                c[kind] = kNothing;
        }
    }
};
inline constexpr Table kTable{};
} // namespace MoxKindCounting

class MoxValue {
public:
    static constexpr uint32_t MAX_GCROOT = 63;
    static constexpr uint32_t MAX_REFCOUNT = 4095;

    // Header word layout (bit 0 least significant).
    static constexpr uint32_t kAllocatedBit = 1u << 0;
    static constexpr uint32_t kMarkedBit = 1u << 1;
    static constexpr uint32_t kReleaseAtEndBit = 1u << 2;
    static constexpr uint32_t kDestroyedGCBit = 1u << 3;
    static constexpr uint32_t kValidBit = 1u << 4;
    static constexpr uint32_t kDeferReleaseBit = 1u << 5;
    static constexpr uint32_t kRefCountShift = 6;
    static constexpr uint32_t kRefCountMask = 0xFFFu << kRefCountShift;
    static constexpr uint32_t kGCRootShift = 18;
    static constexpr uint32_t kGCRootMask = 0x3Fu << kGCRootShift;
    static constexpr uint32_t kRefCountPinnedBit = 1u << 24;
    static constexpr uint32_t kKindShift = 25;
    // Byte offset of the header word in every value (after the table pointer).
    static constexpr uint32_t kHeaderOffset = sizeof(void*);

    explicit MoxValue(int32_t kind);
    // For values that are never queued: like the one-argument form without defer-release.
    MoxValue(int32_t kind, int neverQueued);
    MoxValue(const MoxValue&) = delete;
    MoxValue& operator=(const MoxValue&) = delete;

    // Virtual operations, in slot order.
    virtual void AddRef();
    virtual void Release();
    virtual MoxNativeHash* GetNativeHash();
    virtual bool ContainsNativeHashVirtual();
    virtual bool IsExtendedClass();
    virtual void SetExtendedClass(bool extended);
    virtual MoxValue* GetMember(const QvString& name);
    virtual bool SetMember(const QvString& name, MoxValue* value);
    virtual void Destroy();
    virtual void ReleaseReferences();
    virtual void DestroyGCPointers();
    virtual void Finalize();
    virtual bool IsGarbageCollected() const = 0;
    virtual void MarkReferences() = 0;
    virtual ~MoxValue();

    // AddRef and Release for the interpreter's hot paths. Every kind but the permanent scalars
    // and the character handles keeps the base class's counting (a character handle does too
    // while its count stays above one), so while the count stays clear of zero and of its
    // ceiling it changes in place without the virtual call; every other case (the last
    // reference, a pinned or full count) takes the value's own operation. The effect is the same
    // either way. The permanent scalars (undefined, the booleans, the register and lookup
    // references) and the empty character handle count nothing, so their AddRef and Release are
    // skipped here without the call.
    //
    // Every value whose own AddRef and Release count nothing (the permanent scalars, the empty
    // character handle) holds its count at the ceiling from the start, so the count alone picks
    // the in-place step: the count and the pinned bit are tested together (with the pinned bit,
    // which lies above the count, kept in, the masked word stays below MAX_REFCOUNT's place only
    // for an unpinned count below the ceiling, and lies in [2, MAX_REFCOUNT) only for an unpinned
    // count above one and below the ceiling). Only a count at the ceiling, a pinned one or the
    // last reference asks the kind's counting class, from one table indexed by the header's kind
    // bits: a kind that counts nothing is skipped there, any other takes its own operation.
    static constexpr uint32_t kCountAndPinMask = kRefCountMask | kRefCountPinnedBit;
    static_assert(kRefCountPinnedBit > kRefCountMask, "the pinned bit lies above the count");
    void AddRefQuick() { AddRefQuickInline(); }
    // AddRefQuick built into its caller whatever the compiler's inlining budget there (as
    // ReleaseQuickInline).
    __attribute__((always_inline)) void AddRefQuickInline()
    {
        const uint32_t word = mValueBitfield;
        if ((word & kCountAndPinMask) < (MAX_REFCOUNT << kRefCountShift))
            mValueBitfield = word + (1u << kRefCountShift);
        else if (MoxKindCounting::kTable.c[word >> kKindShift] != MoxKindCounting::kNothing)
            AddRef();
    }
    void ReleaseQuick() { ReleaseQuickInline(); }
    // ReleaseQuick built into its caller whatever the compiler's inlining budget there (for the
    // few hot paths that release values right after a call out).
    __attribute__((always_inline)) void ReleaseQuickInline()
    {
        const uint32_t word = mValueBitfield;
        if ((word & kCountAndPinMask) - (2u << kRefCountShift) < ((MAX_REFCOUNT - 2) << kRefCountShift))
            mValueBitfield = word - (1u << kRefCountShift);
        else if (MoxKindCounting::kTable.c[word >> kKindShift] != MoxKindCounting::kNothing)
            Release();
    }
    // ReleaseQuickInline's in-place step alone: false, with nothing done, when the count is at
    // its ceiling, pinned or the last one (ReleaseQuick then asks the kind's table).
    __attribute__((always_inline)) bool ReleaseInPlace()
    {
        const uint32_t word = mValueBitfield;
        if ((word & kCountAndPinMask) - (2u << kRefCountShift) >= ((MAX_REFCOUNT - 2) << kRefCountShift))
            return false;
        mValueBitfield = word - (1u << kRefCountShift);
        return true;
    }

    // Header accessors.
    uint32_t GetHeaderWord() const { return mValueBitfield; }
    int32_t getVtblIndex() const { return int32_t(mValueBitfield) >> kKindShift; }
    uint32_t getRefCount() const { return (mValueBitfield & kRefCountMask) >> kRefCountShift; }
    uint32_t getGCRoot() const { return (mValueBitfield & kGCRootMask) >> kGCRootShift; }
    bool IsReleaseAtEnd() const { return mValueBitfield & kReleaseAtEndBit; }
    bool IsDestroyedGC() const { return mValueBitfield & kDestroyedGCBit; }
    bool IsValid() const { return mValueBitfield & kValidBit; }
    bool IsInvalid() const { return !IsValid(); }
    bool IsMarked() const { return mValueBitfield & kMarkedBit; }
    bool IsDeferRelease() const { return mValueBitfield & kDeferReleaseBit; }
    bool IsRefCountPinned() const { return mValueBitfield & kRefCountPinnedBit; }
    bool IsAllocated() const { return mValueBitfield & kAllocatedBit; }

    void SetKind(int32_t kind);
    void SetRefCount(uint32_t count);
    void SetValid(bool on) { SetBit(kValidBit, on); }
    void SetMarked(bool on) { SetBit(kMarkedBit, on); }
    void SetReleaseAtEnd(bool on) { SetBit(kReleaseAtEndBit, on); }
    void SetDestroyedGC(bool on) { SetBit(kDestroyedGCBit, on); }
    void SetDeferRelease(bool on) { SetBit(kDeferReleaseBit, on); }
    void SetRefCountPinned(bool on) { SetBit(kRefCountPinnedBit, on); }

    void SetGCRoot(uint32_t roots);
    void AddGCRoot();
    void RemoveGCRoot();

    // Type tests: the kind, and (except where noted) validity.
    bool isString() const { return Valid() && (Kind() == MoxVFT_StringValue || Kind() == MoxVFT_StringObject); }
    bool isBoolean() const { return Is(MoxVFT_Boolean); }
    bool isFloat() const { return Is(MoxVFT_Float); }
    bool isInteger() const { return Is(MoxVFT_Integer); }
    bool isRegister() const { return Is(MoxVFT_Register); }
    bool isLookup() const { return Is(MoxVFT_Lookup); }
    bool isNativeFunction() const { return Is(MoxVFT_NativeFunction); }
    bool isCIH(bool bUndefOK) const
    {
        return Kind() == MoxVFT_CIHNone || (Kind() == MoxVFT_CharacterInstHandle && (bUndefOK || Valid()));
    }
    bool isSound() const { return Is(MoxVFT_Sound); }
    bool isArray() const { return Is(MoxVFT_Array); }
    bool isMath() const { return Is(MoxVFT_Math); }
    bool isKey() const { return Is(MoxVFT_Key); }
    bool isScriptColour() const { return Is(MoxVFT_ScriptColour); }
    bool isObject() const { return Is(MoxVFT_Object); }
    bool isPrototype() const { return Is(MoxVFT_Prototype); }
    bool isDate() const { return Is(MoxVFT_Date); }
    bool isMovieClip() const { return Is(MoxVFT_MovieClip); }
    bool isStage() const { return Is(MoxVFT_Stage); }
    bool isScriptFunction() const
    {
        return Valid() && Kind() >= MoxVFT_ScriptFunction1 && Kind() <= MoxVFT_ScriptFunctionByteCodeBlock;
    }
    bool isXmlNode() const { return Kind() == MoxVFT_XmlNode; }
    bool isXml() const { return Kind() == MoxVFT_Xml; }
    bool isXmlAttributes() const { return Kind() == MoxVFT_XmlAttributes; }
    bool isLoadVars() const { return Kind() == MoxVFT_LoadVars; }
    bool isTextFormat() const { return Is(MoxVFT_TextFormat); }
    bool isNone() const { return Kind() == MoxVFT_None; }

    // Asserting casts of the kinds built so far: the value as its class when the test holds;
    // otherwise the test is reported and the answer is null (a value of another class is never
    // handed out as this one). AsString answers the wrapped string value for a String object.
    MoxStringValue* AsString();
    MoxBoolean* AsBoolean();
    MoxFloat* AsFloat();
    MoxInteger* AsInteger();
    MoxRegister* AsRegister();
    MoxLookup* AsLookup();

    static MoxValue* GetUndefined();

    // Conversions (the runtime's only ones). ToBoolean and ToString of undefined depend on the
    // script version (MoxGetSwfVersion). A null value converts like the undefined value.
    static int32_t ToInteger(const MoxValue* value);
    // ToInteger of every value but a valid integer (which ToInteger answers inline).
    static int32_t ToIntegerOther(const MoxValue* value);
    // ToInteger of a float (reported when it lies outside the integer range).
    static int32_t FloatToInteger(float f);
    static float ToNumber(const MoxValue* value);
    // ToNumber of every value but a valid float or integer (which ToNumber answers inline).
    static float ToNumberOther(const MoxValue* value);
    static bool ToBoolean(const MoxValue* value);
    static void ToString(const MoxValue* value, QvString& out);
    // A string's own text, or the conversion written into `scratch` (which is returned).
    static const QvString& GetStringRef(const MoxValue* value, QvString& scratch);
    // Appends the value's text to `target`.
    static void AppendToString(const MoxValue* value, QvString& target);
    // The text with its NUL into the caller's buffer of `size` bytes, cut to fit (always
    // terminated when size > 0). Returns the full length of the text.
    static int32_t ToCString(const MoxValue* value, char* buffer, uint32_t size);
    // name=value&name=value over the object's property hash (prototype links left out).
    static void BuildVariablesText(MoxValue* object, QvString& out);
    // The same over the names beginning with '_' (but "__proto__" and "_type") whose value is
    // not a native function.
    static void BuildUnderscoreVariables(MoxValue* object, QvString& out);
    // {name=value,...} of the value's property hash; nothing when it has none.
    static void DumpMembers(MoxValue* value, QvString& out);

    // The script language's special names (exact, case-sensitive match).
    struct SpecialName {
        int32_t id;
        const char* name;
    };
    static const SpecialName* FindSpecialName(const char* text, int32_t length);
    // Resolves one name against an object: the special names ("this", "_root", "_parent",
    // "_global", "_level0".."_level24", "super" ...), then the property hash of the scope (the
    // scope when given, else the target) and its __proto__ chain, then the global extension
    // object's entries and, unless the scope is the target itself, `_global`'s. Null when nothing
    // answers.
    static MoxValue* ResolveName(MoxValue* target, const QvString& name, MoxValue* scope);
    // The kind's name; "INVALID" (with a report) for a kind at or beyond MoxVFT_NumVFTs.
    static const char* GetKindName(const MoxValue* value);
    static bool IsConstructor(const MoxValue* value);

    // Shared values: InitGlobals makes the undefined value, the two booleans and the register and
    // lookup arrays; ReleaseGlobalsFinal destroys them.
    static void InitGlobals(int32_t lookupArraySize, int32_t regArraySize);
    static void ReleaseGlobalsFinal();

protected:
    static constexpr uint32_t kPlainCountedKinds =
        (1u << MoxVFT_StringValue) | (1u << MoxVFT_Float) | (1u << MoxVFT_Integer);
    bool IsPlainCounted() const
    {
        const uint32_t kind = mValueBitfield >> kKindShift;
        return kind < 32 && ((kPlainCountedKinds >> kind) & 1u) && !(mValueBitfield & kRefCountPinnedBit);
    }
    // The kinds whose AddRef and Release count nothing: the permanent scalars and the empty
    // character handle.
    static constexpr uint64_t kPermanentKinds = MoxKindCounting::kPermanentKinds;
    bool IsPermanentKind() const
    {
        const uint32_t kind = mValueBitfield >> kKindShift;
        return kind < 64 && ((kPermanentKinds >> kind) & 1u);
    }
    // The kinds whose count changes by the base class's rules above the last reference: every
    // kind of the runtime but the ones that count nothing (and the unnamed kind 0).
    static constexpr uint64_t kBaseCountedKinds = MoxKindCounting::kBaseCountedKinds;
    bool IsBaseCounted() const
    {
        const uint32_t kind = mValueBitfield >> kKindShift;
        return kind < 64 && ((kBaseCountedKinds >> kind) & 1u) && !(mValueBitfield & kRefCountPinnedBit);
    }
    int32_t Kind() const { return getVtblIndex(); }
    bool Valid() const { return IsValid(); }
    bool Is(int32_t kind) const { return Valid() && Kind() == kind; }
    void SetBit(uint32_t bit, bool on) { mValueBitfield = on ? (mValueBitfield | bit) : (mValueBitfield & ~bit); }
    // Queues a new temporary on the release-at-end list (construction step 2).
    void QueueNew();

    uint32_t mValueBitfield;
};

// Object size of a value's kind (for the extension kind the size recorded in the object);
// reports "eType < MoxVFT_NumVFTs" and answers 0 for a kind out of range.
uint32_t MoxGetSizeOfMoxValue(const MoxValue* value);
// The header word of a value's storage, read as raw bytes (the allocators read it from blocks
// whose value is destroyed or not yet made).
uint32_t MoxReadHeaderWord(const void* block);
// Object size registered for a kind (0 while no class of that kind exists).
uint32_t MoxGetSizeOfKind(int32_t kind);
// The table MoxGetSizeOfKind reads (MoxVFT_NumVFTs entries), for walks that size every block.
const uint32_t* MoxKindSizeTable();
// Registers the object size of a kind; a kind's class does this before the allocators start.
void MoxSetKindSize(int32_t kind, uint32_t size);

// Set by the collector around its release pass: releasing the last reference of a
// garbage-collected value then leaves it to the collector.
extern bool gbMoxGCReleasePhase;

// Counted values: storage from the general pool, freed by counting alone.
class MoxCountedValue : public MoxValue {
public:
    using MoxValue::MoxValue;
    static void* operator new(size_t size) noexcept;
    static void* operator new(size_t, void* where) noexcept { return where; }
    static void operator delete(void* block, size_t size);
    static void operator delete(void*, void*) noexcept {}
    bool IsGarbageCollected() const override { return false; }
    void MarkReferences() override {}
};

// Permanent scalars: count 4095 from construction, AddRef and Release do nothing.
class MoxPermanentValue : public MoxCountedValue {
public:
    explicit MoxPermanentValue(int32_t kind);
    void AddRef() override {}
    void Release() override {}
};

// Garbage-collected values: storage from the garbage-collected value allocator.
class MoxValueGC : public MoxValue {
public:
    explicit MoxValueGC(int32_t kind);
    MoxValueGC(int32_t kind, int neverQueued);
    static void* operator new(size_t size) noexcept;
    static void operator delete(void* block, size_t size);
    bool IsGarbageCollected() const override { return true; }
};

// The undefined value (one shared instance, not valid).
class MoxNone : public MoxPermanentValue {
public:
    MoxNone();
};

// A 32-bit float. Dead floats wait on a free list, linked through the payload.
class MoxFloat : public MoxCountedValue {
public:
    explicit MoxFloat(float value);
    static MoxFloat* Create(float value);
    static void PurgeFreeList();
    static MoxFloat* FreeListHead();
    float GetValue() const { return mPayload.value; }
    void SetValue(float value) { mPayload.value = value; }
    void Destroy() override;
    void Finalize() override;

private:
    union {
        float value;
        MoxFloat* next;
    } mPayload;
};

// A 32-bit signed integer, recycled like the floats.
class MoxInteger : public MoxCountedValue {
public:
    explicit MoxInteger(int32_t value);
    static MoxInteger* Create(int32_t value);
    static void PurgeFreeList();
    static MoxInteger* FreeListHead();
    int32_t GetValue() const { return mPayload.value; }
    void SetValue(int32_t value) { mPayload.value = value; }
    void Destroy() override;
    void Finalize() override;

private:
    union {
        int32_t value;
        MoxInteger* next;
    } mPayload;
};

// A number a native call or a fast path hands on without a value: an integer or a
// float (a valid one of each kind, as MoxInteger::Create and MoxFloat::Create would make).
struct MoxNumber {
    bool isFloat;
    int32_t i;
    float f;
    static MoxNumber Integer(int32_t v) { return {false, v, 0.0f}; }
    static MoxNumber Float(float v) { return {true, 0, v}; }
};

// The undefined value (null before the runtime makes it and after it is gone).
extern MoxValue* gpUndefinedValue;
inline MoxValue* MoxValue::GetUndefined() { return gpUndefinedValue; }

inline int32_t MoxValue::ToInteger(const MoxValue* value)
{
    if (value && value->isInteger())
        return static_cast<const MoxInteger*>(value)->GetValue();
    return ToIntegerOther(value);
}

inline float MoxValue::ToNumber(const MoxValue* value)
{
    if (value && value->isFloat())
        return static_cast<const MoxFloat*>(value)->GetValue();
    if (value && value->isInteger())
        return float(static_cast<const MoxInteger*>(value)->GetValue());
    return ToNumberOther(value);
}

// Permanent references to an interpreter register (kind 4) or a constant-table entry (kind 8):
// entry i of its array holds the number i.
class MoxRegister : public MoxPermanentValue {
public:
    explicit MoxRegister(int32_t index);
    int32_t GetIndex() const { return mnIndex; }
    static void CreateArray(int32_t count);
    static void DestroyArray();
    // The entry, or null (with the increase-message report) beyond the array.
    static MoxRegister* Get(int32_t index);

private:
    int32_t mnIndex;
};

class MoxLookup : public MoxPermanentValue {
public:
    explicit MoxLookup(int32_t index);
    int32_t GetIndex() const { return mnIndex; }
    static void CreateArray(int32_t count);
    static void DestroyArray();
    static MoxLookup* Get(int32_t index);

private:
    int32_t mnIndex;
};

// The release-at-end list: temporaries wait here until the next drain.
class MoxValueVector {
public:
    explicit MoxValueVector(int32_t capacity);
    ~MoxValueVector();
    MoxValueVector(const MoxValueVector&) = delete;
    MoxValueVector& operator=(const MoxValueVector&) = delete;
    static void* operator new(size_t size) noexcept;
    static void operator delete(void* block, size_t size);

    void Push(MoxValue* value);
    MoxValue* Pop();
    bool IsFull() const { return mCurrentNum >= mCapacity; }
    // Finalises every queued value nobody counted; counted ones leave the list.
    void ReleaseAll();
    int32_t GetNumValues() const { return mCurrentNum; }
    // The value at `index` (null outside the list).
    MoxValue* Get(int32_t index) const { return index >= 0 && index < mCurrentNum ? mpValues[index] : nullptr; }
    // Takes the value at `index` out; later values move down by one.
    void RemoveAt(int32_t index)
    {
        if (index < 0 || index >= mCurrentNum)
            return;
        for (int32_t i = index + 1; i < mCurrentNum; ++i)
            mpValues[i - 1] = mpValues[i];
        --mCurrentNum;
    }
    int32_t GetHighWater() const { return mHighWater; }
    int32_t GetCapacity() const { return mCapacity; }

private:
    int32_t mCapacity;
    int32_t mCurrentNum = 0;
    MoxValue** mpValues = nullptr;
    int32_t mHighWater = 0;
};

// The runtime's one release-at-end list (null until the runtime makes it: values made without
// a list are simply not queued).
extern MoxValueVector* gpMoxReleaseAtEnd;
void MoxCreateReleaseAtEnd(int32_t capacity);
void MoxDestroyReleaseAtEnd();
// Drains the list when it exists.
void MoxReleaseAtEndFlush();

// Stores `value` in a counted slot: the new value is counted before the old one is released, so
// storing the value a slot already holds is safe.
inline void MoxAssignCounted(MoxValue*& slot, MoxValue* value)
{
    if (value)
        value->AddRefQuick();
    MoxValue* old = slot;
    slot = value;
    if (old)
        old->ReleaseQuick();
}
