/*
 * Implements the base of the script values: a header word packing kind, flags, reference count and
 * root count, plus the code that creates, queues and frees values. A new value normally starts
 * with no references and waits on the release-at-end list; a flush finalizes it if nobody has
 * taken a reference by then. Floats and integers are recycled through free lists, while registers
 * and lookups sit in fixed arrays. Allocators must exist first, then the release-at-end list, then
 * the globals; teardown runs the other way.
 */
#include "packages/mox/script/MoxValue.h"

#include "packages/mox/script/MoxExtObject.h"

#include "packages/mox/player/MoxFuncs.h"
#include "packages/mox/script/DogmaAllocator.h"
#include "packages/mox/script/MoxBoolean.h"
#include "packages/mox/script/MoxObject.h"
#include "packages/mox/script/MoxStringValue.h"
#include "packages/mox/script/MoxValueGCAllocator.h"

#include <cstring>
#include <new>

bool gbMoxGCReleasePhase = false;
MoxValueVector* gpMoxReleaseAtEnd = nullptr;

MoxValue* gpUndefinedValue = nullptr;

namespace {

// Heads of singly linked lists of finished numbers. The nodes still occupy blocks of the general
// pool, so the lists have to be purged before that pool is destroyed.
MoxFloat* spFloatFreeList = nullptr;
MoxInteger* spIntegerFreeList = nullptr;

// Indexed by kind, so the order must match the kind enumeration exactly.
const char* const kKindNames[MoxVFT_NumVFTs] = {
    "xxx", "StringValue", "Property", "None", "Register", "Boolean", "Float", "Integer", "Lookup",
    "NativeFunction", "FrameStack", "Extern", "CharacterInstHandle", "Sound", "Array", "Math", "Key",
    "Global", "ScriptColour", "Object", "Prototype", "Date", "MovieClip", "Mouse", "XmlNode", "Xml",
    "XmlAttributes", "LoadVars", "TextFormat", "Extension", "GlobalExtension", "Stage", "Error",
    "StringObject", "ScriptFunction1", "ScriptFunction2", "ScriptFunctionByteCodeBlock", "CIHNone",
};

// Object sizes per kind: the kinds built here are known; the classes of the other kinds
// register theirs (MoxSetKindSize) before the allocators start.
uint32_t* KindSizes()
{
    // Kinds that nobody has registered keep size 0. The table is filled on first use, so it works
    // whichever caller comes first.
    static uint32_t sizes[MoxVFT_NumVFTs] = {};
    static bool filled = false;
    if (!filled) {
        filled = true;
        sizes[MoxVFT_StringValue] = sizeof(MoxStringValue);
        sizes[MoxVFT_None] = sizeof(MoxNone);
        sizes[MoxVFT_Register] = sizeof(MoxRegister);
        sizes[MoxVFT_Boolean] = sizeof(MoxBoolean);
        sizes[MoxVFT_Float] = sizeof(MoxFloat);
        sizes[MoxVFT_Integer] = sizeof(MoxInteger);
        sizes[MoxVFT_Lookup] = sizeof(MoxLookup);
    }
    return sizes;
}

// Values of these kinds are not put on the release-at-end list when constructed, so a flush does
// not finalize them merely for having no references yet.
bool NeverQueuedKind(int32_t kind)
{
    return kind == MoxVFT_NativeFunction || kind == MoxVFT_Prototype || kind == MoxVFT_Extension ||
           kind == MoxVFT_ScriptFunction1 || kind == MoxVFT_ScriptFunction2;
}

// A fixed block of values built in place, each constructed with its own index. Entries are never
// freed singly; Destroy takes down the whole block.
template <typename Entry>
struct PermanentArray {
    Entry* entries = nullptr;
    int32_t count = 0;
    bool exists = false;

    void Create(int32_t n)
    {
        if (exists)
            return;
        count = n < 0 ? 0 : n;
        exists = true;
        if (count == 0 || !gpMoxGeneralPool)
            return;
        void* block = gpMoxGeneralPool->AllocSized(uint32_t(count) * uint32_t(sizeof(Entry)));
        if (!block) {
            // With a count of 0, Get rejects every index instead of handing out an address in a
            // missing block.
            count = 0;
            return;
        }
        entries = static_cast<Entry*>(block);
        for (int32_t i = 0; i < count; ++i)
            new (&entries[i]) Entry(i);
    }

    void Destroy()
    {
        if (entries) {
            for (int32_t i = 0; i < count; ++i) {
                // The entries are destroyed in place without Finalize, so the flag that the value
                // destructor asserts has to be set by hand.
                entries[i].SetDestroyedGC(true);
                entries[i].~Entry();
            }
            gpMoxGeneralPool->FreeSized(entries, uint32_t(count) * uint32_t(sizeof(Entry)));
        }
        entries = nullptr;
        count = 0;
        exists = false;
    }

    Entry* Get(int32_t index, const char* message)
    {
        // Before Create and after Destroy the answer is a silent null; an index out of range also
        // asserts.
        if (!exists)
            return nullptr;
        if (index < 0 || index >= count) {
            MOX_ASSERT(false, message);
            return nullptr;
        }
        return &entries[index];
    }
};

PermanentArray<MoxLookup> sLookups;
PermanentArray<MoxRegister> sRegisters;

} // namespace

// ---- kinds ----

uint32_t MoxGetSizeOfKind(int32_t kind)
{
    return kind >= 0 && kind < MoxVFT_NumVFTs ? KindSizes()[kind] : 0;
}

const uint32_t* MoxKindSizeTable() { return KindSizes(); }

void MoxSetKindSize(int32_t kind, uint32_t size)
{
    if (kind > MoxVFT_xxx && kind < MoxVFT_NumVFTs)
        KindSizes()[kind] = size;
}

uint32_t MoxReadHeaderWord(const void* block)
{
    // Copies the bytes rather than going through a MoxValue, so the block need not hold a live
    // object.
    uint32_t word;
    std::memcpy(&word, static_cast<const uint8_t*>(block) + MoxValue::kHeaderOffset, 4);
    return word;
}

uint32_t MoxGetSizeOfMoxValue(const MoxValue* value)
{
    const int32_t kind = value->getVtblIndex();
    if (kind < 0 || kind >= MoxVFT_NumVFTs) {
        MOX_ASSERT(false, "eType < MoxVFT_NumVFTs");
        return 0;
    }
    if (kind == MoxVFT_Extension)
        return MoxExtObjectSize(value); // host subclasses record their own size
    return KindSizes()[kind];
}

const char* MoxValue::GetKindName(const MoxValue* value)
{
    const int32_t kind = value->getVtblIndex();
    if (kind < 0 || kind >= MoxVFT_NumVFTs) {
        MOX_ASSERT(false, "eType < MoxVFT_NumVFTs");
        return "INVALID";
    }
    return kKindNames[kind];
}

bool MoxValue::IsConstructor(const MoxValue* value)
{
    // The numbers are kinds, readable as positions in kKindNames: 9 is NativeFunction, 14 is
    // Array, 34 and 35 are the two script functions. Renumbering the kinds means changing this
    // list.
    switch (value->getVtblIndex()) {
    case 1: case 9: case 13: case 14: case 18: case 19: case 21: case 22:
    case 25: case 27: case 28: case 32: case 33: case 34: case 35:
        return true;
    default:
        return false;
    }
}

// ---- construction and the header ----

MoxValue::MoxValue(int32_t kind) : mValueBitfield(kValidBit | kDeferReleaseBit)
{
    SetKind(kind);
    if (!NeverQueuedKind(kind))
        QueueNew();
}

// The extra int only selects this overload. The value is neither queued nor marked for deferred
// release, so dropping its last reference finalizes it at once.
MoxValue::MoxValue(int32_t kind, int) : mValueBitfield(kValidBit) { SetKind(kind); }

// Finalize sets the flag through DestroyGCPointers; deleting a value without that step asserts.
MoxValue::~MoxValue() { MOX_ASSERT(IsDestroyedGC(), "IsDestroyedGC() == true"); }

void MoxValue::QueueNew()
{
    // The flag goes up before the push because Push asserts it, and Push lowers it again when the
    // list is full. Set flag and list membership therefore go together.
    SetReleaseAtEnd(true);
    if (gpMoxReleaseAtEnd)
        gpMoxReleaseAtEnd->Push(this);
    else
        SetReleaseAtEnd(false);
}

void MoxValue::SetKind(int32_t kind)
{
    MOX_ASSERT(kind > MoxVFT_xxx, "n > MoxVFT_xxx");
    MOX_ASSERT(kind < MoxVFT_NumVFTs, "n < MoxVFT_NumVFTs");
    // Keeps the bits below kKindShift, where flags and counts live, and replaces everything from
    // there up.
    mValueBitfield = (mValueBitfield & ((1u << kKindShift) - 1)) | (uint32_t(kind) << kKindShift);
}

void MoxValue::SetRefCount(uint32_t count)
{
    // A count beyond the maximum pins the value for good: the true number of references is no
    // longer known, so Release ignores it from then on.
    if (count > MAX_REFCOUNT) {
        SetRefCountPinned(true);
        count = MAX_REFCOUNT;
    }
    mValueBitfield = (mValueBitfield & ~kRefCountMask) | (count << kRefCountShift);
}

void MoxValue::SetGCRoot(uint32_t roots)
{
    if (roots > MAX_GCROOT) {
        MOX_ASSERT(false, "(nRoot >= 0) && (nRoot <= MAX_GCROOT)");
        return;
    }
    mValueBitfield = (mValueBitfield & ~kGCRootMask) | (roots << kGCRootShift);
}

void MoxValue::AddGCRoot()
{
    const uint32_t roots = getGCRoot();
    if (roots >= MAX_GCROOT) {
        MOX_ASSERT(false, "mValueBitfield.mnGCRootCount < MAX_GCROOT");
        return;
    }
    SetGCRoot(roots + 1);
}

void MoxValue::RemoveGCRoot()
{
    const uint32_t roots = getGCRoot();
    if (roots == 0) {
        MOX_ASSERT(false, "mValueBitfield.mnGCRootCount > 0");
        return;
    }
    SetGCRoot(roots - 1);
}

// ---- virtual operations of the base ----

void MoxValue::AddRef() { SetRefCount(getRefCount() + 1); }

void MoxValue::Release()
{
    // Pinned values are never counted down and so never finalized from here.
    if (IsRefCountPinned())
        return;
    uint32_t count = getRefCount();
    if (count == 0) {
        MOX_ASSERT(false, "nRefCount + 1 > 0");
        return;
    }
    SetRefCount(--count);
    if (count > 0)
        return;
    // While this phase flag is set, a garbage-collected value that reaches 0 is left alone here.
    if (gbMoxGCReleasePhase && IsGarbageCollected())
        return;
    if (IsDeferRelease()) {
        // It already waits on the list, and the next flush finds its count at 0. A second entry
        // would finalize it twice.
        if (IsReleaseAtEnd())
            return;
        // Fullness is checked first because Push would drop the value, and nothing would then
        // finalize it. With a full or absent list it is finalized immediately below.
        if (gpMoxReleaseAtEnd && !gpMoxReleaseAtEnd->IsFull()) {
            SetReleaseAtEnd(true);
            gpMoxReleaseAtEnd->Push(this);
            return;
        }
    }
    Finalize();
}

MoxNativeHash* MoxValue::GetNativeHash() { return nullptr; }
bool MoxValue::ContainsNativeHashVirtual() { return false; }
bool MoxValue::IsExtendedClass() { return false; }
void MoxValue::SetExtendedClass(bool) {}
MoxValue* MoxValue::GetMember(const QvString&) { return nullptr; }
bool MoxValue::SetMember(const QvString&, MoxValue*) { return false; }
void MoxValue::Destroy() { delete this; }
void MoxValue::ReleaseReferences() {}
void MoxValue::DestroyGCPointers() { SetDestroyedGC(true); }

void MoxValue::Finalize()
{
    // References are given up while the object is still intact, then DestroyGCPointers marks it
    // for the destructor's assertion, and only then is the memory returned. Nothing may touch the
    // value afterwards.
    ReleaseReferences();
    DestroyGCPointers();
    delete this;
}

// ---- asserting casts ----

#define MOX_CAST(name, type, test, text)                                                       \
    type* MoxValue::name()                                                                     \
    {                                                                                          \
        if (!(test)) {                                                                         \
            MoxReportAssert(text, __FILE__, __LINE__);                                         \
            return nullptr;                                                                    \
        }                                                                                      \
        return static_cast<type*>(this);                                                       \
    }
MoxStringValue* MoxValue::AsString()
{
    // A string object is unwrapped to the string value it holds. If it holds none, it falls
    // through to the assertion and yields null.
    if (isString() && getVtblIndex() == MoxVFT_StringObject) {
        if (MoxStringValue* s = static_cast<MoxStringObject*>(this)->GetString())
            return s;
    }
    if (!isString() || getVtblIndex() != MoxVFT_StringValue) {
        MoxReportAssert("isString()", __FILE__, __LINE__);
        return nullptr;
    }
    return static_cast<MoxStringValue*>(this);
}

// Each of these casts reports a mismatch and returns null, so the result needs a check wherever
// the kind is not already known.
MOX_CAST(AsBoolean, MoxBoolean, isBoolean(), "isBoolean()")
MOX_CAST(AsFloat, MoxFloat, isFloat(), "isFloat()")
MOX_CAST(AsInteger, MoxInteger, isInteger(), "isInteger()")
MOX_CAST(AsRegister, MoxRegister, isRegister(), "isRegister()")
MOX_CAST(AsLookup, MoxLookup, isLookup(), "isLookup()")
#undef MOX_CAST

// ---- families ----

void* MoxCountedValue::operator new(size_t size) noexcept
{
    // Because this operator is noexcept, a null result makes the whole new-expression null and the
    // constructor is skipped. Creating a counted value can thus return null.
    return gpMoxGeneralPool ? gpMoxGeneralPool->AllocSized(uint32_t(size)) : nullptr;
}

void MoxCountedValue::operator delete(void* block, size_t size)
{
    if (block && gpMoxGeneralPool)
        gpMoxGeneralPool->FreeSized(block, uint32_t(size));
}

// The count starts at the maximum without being pinned; the first AddRef goes past it and pins the
// value.
MoxPermanentValue::MoxPermanentValue(int32_t kind) : MoxCountedValue(kind) { SetRefCount(MAX_REFCOUNT); }

MoxValueGC::MoxValueGC(int32_t kind) : MoxValue(kind) { mValueBitfield |= kAllocatedBit; }

// Passing the int on picks the base constructor that neither queues nor defers.
MoxValueGC::MoxValueGC(int32_t kind, int neverQueued) : MoxValue(kind, neverQueued)
{
    mValueBitfield |= kAllocatedBit;
}

void* MoxValueGC::operator new(size_t size) noexcept
{
    return gpMoxGCAllocator ? gpMoxGCAllocator->Alloc(uint32_t(size)) : nullptr;
}

void MoxValueGC::operator delete(void* block, size_t size)
{
    if (block && gpMoxGCAllocator)
        gpMoxGCAllocator->MemFree(block, uint32_t(size));
}

MoxNone::MoxNone() : MoxPermanentValue(MoxVFT_None) { SetValid(false); }

// ---- numbers ----

MoxFloat::MoxFloat(float value) : MoxCountedValue(MoxVFT_Float) { mPayload.value = value; }

MoxFloat* MoxFloat::Create(float value)
{
    MoxFloat* f = spFloatFreeList;
    if (!f)
        return new MoxFloat(value);
    // A recycled float is not constructed again: its kind and header bits are still those of its
    // earlier life, which the two assertions check.
    MOX_ASSERT(f->getVtblIndex() == MoxVFT_Float, "pNewFloat->getVtblIndex() == MoxVFT_Float");
    MOX_ASSERT(f->getRefCount() == 0, "pNewFloat->getRefCount() == 0");
    spFloatFreeList = f->mPayload.next;
    f->mPayload.value = value;
    // Queued again like a new value, so an unused result returns to the free list at the next
    // flush.
    f->QueueNew();
    return f;
}

void MoxFloat::Destroy()
{
    mPayload.next = spFloatFreeList;
    spFloatFreeList = this;
}

// Skips the base steps and the destructor: the object goes onto the free list whole, ready for
// Create.
void MoxFloat::Finalize() { Destroy(); }

MoxFloat* MoxFloat::FreeListHead() { return spFloatFreeList; }

void MoxFloat::PurgeFreeList()
{
    while (MoxFloat* f = spFloatFreeList) {
        spFloatFreeList = f->mPayload.next;
        // Nodes reached the list without being marked as destroyed, so that happens here, before
        // the destructor asserts it.
        f->DestroyGCPointers();
        delete f;
    }
}

MoxInteger::MoxInteger(int32_t value) : MoxCountedValue(MoxVFT_Integer) { mPayload.value = value; }

MoxInteger* MoxInteger::Create(int32_t value)
{
    MoxInteger* n = spIntegerFreeList;
    if (!n)
        return new MoxInteger(value);
    MOX_ASSERT(n->getVtblIndex() == MoxVFT_Integer, "pNewInt->getVtblIndex() == MoxVFT_Integer");
    MOX_ASSERT(n->getRefCount() == 0, "pNewInt->getRefCount() == 0");
    spIntegerFreeList = n->mPayload.next;
    n->mPayload.value = value;
    n->QueueNew();
    return n;
}

void MoxInteger::Destroy()
{
    mPayload.next = spIntegerFreeList;
    spIntegerFreeList = this;
}

// As with floats, the integer is kept for reuse instead of being deleted.
void MoxInteger::Finalize() { Destroy(); }

MoxInteger* MoxInteger::FreeListHead() { return spIntegerFreeList; }

void MoxInteger::PurgeFreeList()
{
    while (MoxInteger* n = spIntegerFreeList) {
        spIntegerFreeList = n->mPayload.next;
        n->DestroyGCPointers();
        delete n;
    }
}

// ---- register and lookup arrays ----

MoxRegister::MoxRegister(int32_t index) : MoxPermanentValue(MoxVFT_Register), mnIndex(index) {}
void MoxRegister::CreateArray(int32_t count) { sRegisters.Create(count); }
void MoxRegister::DestroyArray() { sRegisters.Destroy(); }
MoxRegister* MoxRegister::Get(int32_t index)
{
    return sRegisters.Get(index, "nVal < s_nMaxRegisters && \"Mox - Please increase the iRegArraySize member in MoxInitParmsT while calling initializing Mox\"");
}

MoxLookup::MoxLookup(int32_t index) : MoxPermanentValue(MoxVFT_Lookup), mnIndex(index) {}
void MoxLookup::CreateArray(int32_t count) { sLookups.Create(count); }
void MoxLookup::DestroyArray() { sLookups.Destroy(); }
MoxLookup* MoxLookup::Get(int32_t index)
{
    return sLookups.Get(index, "nVal < s_nMaxLookups && \"Mox- Please increase the iLookupArraySize member in MoxInitParmsT while calling initializing Mox\"");
}

// ---- the release-at-end list ----

void* MoxValueVector::operator new(size_t size) noexcept
{
    return gpMoxGeneralPool ? gpMoxGeneralPool->AllocSized(uint32_t(size)) : nullptr;
}

void MoxValueVector::operator delete(void* block, size_t size)
{
    if (block && gpMoxGeneralPool)
        gpMoxGeneralPool->FreeSized(block, uint32_t(size));
}

MoxValueVector::MoxValueVector(int32_t capacity) : mCapacity(capacity < 0 ? 0 : capacity)
{
    if (mCapacity > 0 && gpMoxGeneralPool)
        mpValues = static_cast<MoxValue**>(gpMoxGeneralPool->AllocSized(uint32_t(mCapacity) * uint32_t(sizeof(MoxValue*))));
    MOX_ASSERT(mpValues != nullptr || mCapacity == 0, "mpValues != NULL");
    // Capacity drops to 0 when the array could not be allocated, so Push turns every value away
    // and never writes through a null pointer.
    if (!mpValues)
        mCapacity = 0;
}

MoxValueVector::~MoxValueVector()
{
    MOX_ASSERT(GetNumValues() == 0, "GetNumValues() == 0");
    if (mpValues)
        gpMoxGeneralPool->FreeSized(mpValues, uint32_t(mCapacity) * uint32_t(sizeof(MoxValue*)));
}

void MoxValueVector::Push(MoxValue* value)
{
    if (!value) {
        MOX_ASSERT(false, "pValue != NULL");
        return;
    }
    MOX_ASSERT(value->IsReleaseAtEnd(), "pValue->IsReleaseAtEnd()");
    // A full list does not grow. The value is left out with its flag cleared, so a later Release
    // still treats it as not queued.
    if (mCurrentNum >= mCapacity) {
        value->SetReleaseAtEnd(false);
        return;
    }
    mpValues[mCurrentNum++] = value;
    if (mCurrentNum > mHighWater)
        mHighWater = mCurrentNum;
}

MoxValue* MoxValueVector::Pop()
{
    if (mCurrentNum <= 0) {
        MOX_ASSERT(false, "mCurrentNum > 0");
        return nullptr;
    }
    // The value's release-at-end flag stays set; clearing it is up to the caller.
    return mpValues[--mCurrentNum];
}

void MoxValueVector::ReleaseAll()
{
    while (mCurrentNum > 0) {
        // The slot is given up before Finalize runs, because finalizing may release further values
        // that push themselves here. With A and B listed, finalizing B can put C in B's old slot,
        // and the same loop handles C next.
        MoxValue* value = mpValues[--mCurrentNum];
        // A value that has gained a reference only leaves the list. Clearing its flag lets a later
        // Release to 0 queue it again.
        if (value->getRefCount() > 0)
            value->SetReleaseAtEnd(false);
        else
            value->Finalize();
    }
    MOX_ASSERT(mCurrentNum == 0, "mCurrentNum == 0");
}

void MoxCreateReleaseAtEnd(int32_t capacity)
{
    // The list itself comes from the general pool, so the allocators must exist already. A second
    // call changes nothing, not even the capacity.
    if (!gpMoxReleaseAtEnd)
        gpMoxReleaseAtEnd = new MoxValueVector(capacity);
}

void MoxDestroyReleaseAtEnd()
{
    if (gpMoxReleaseAtEnd) {
        // The pointer stays valid during this flush so that values released along the way can
        // still queue. Once it is null, Release finalizes directly.
        gpMoxReleaseAtEnd->ReleaseAll();
        delete gpMoxReleaseAtEnd;
        gpMoxReleaseAtEnd = nullptr;
    }
}

void MoxReleaseAtEndFlush()
{
    if (gpMoxReleaseAtEnd)
        gpMoxReleaseAtEnd->ReleaseAll();
}

// ---- shared values ----

void MoxValue::InitGlobals(int32_t lookupArraySize, int32_t regArraySize)
{
    if (!gpUndefinedValue)
        gpUndefinedValue = new MoxNone();
    MoxBoolean::CreateValues();
    MoxLookup::CreateArray(lookupArraySize);
    MoxRegister::CreateArray(regArraySize);
    MoxInitBuiltinObjects();
    // Takes the values built above off the list: those holding references just lose the flag, the
    // rest are finalized.
    MoxReleaseAtEndFlush();
}

void MoxValue::ReleaseGlobalsFinal()
{
    MoxReleaseBuiltinObjects();
    // Flushing before the shared values go lets queued values finish while undefined, the
    // booleans, registers and lookups still exist, and leaves no list entry pointing at them.
    MoxReleaseAtEndFlush();
    if (gpUndefinedValue) {
        // Finalized directly because its count starts at the maximum and ordinary releases are not
        // expected to bring it to 0.
        gpUndefinedValue->Finalize();
        gpUndefinedValue = nullptr;
    }
    MoxBoolean::ReleaseValues();
    MoxLookup::DestroyArray();
    MoxRegister::DestroyArray();
}

// ---- allocators ----

void MoxCreateAllocators(uint32_t gcPoolBytes, uint32_t gcOverflowBytes, uint32_t poolBytes,
                         uint32_t overflowBytes)
{
    if (!gpMoxGeneralPool)
        gpMoxGeneralPool = new DogmaAllocator(poolBytes, overflowBytes, 4, 256, 0, false, 0, true, true);
    if (!gpMoxGCAllocator) {
        // The object classes must report their sizes before the loop below, since the allocator's
        // bounds are computed once from that table.
        MoxRegisterObjectKindSizes();
        // Bounds over kinds 1..37: a kind without objects counts as 0, and the smallest is
        // raised to 8 (the allocator raises it further to hold a free block's link and size).
        uint32_t smallest = 0xFFFFFFFFu, largest = 0;
        for (int32_t kind = 1; kind < MoxVFT_NumVFTs; ++kind) {
            const uint32_t size = MoxGetSizeOfKind(kind);
            smallest = size < smallest ? size : smallest;
            largest = size > largest ? size : largest;
        }
        if (smallest < 8)
            smallest = 8;
        gpMoxGCAllocator = new MoxValueGCAllocator(gcPoolBytes, gcOverflowBytes, smallest, largest);
    }
}

void MoxDestroyAllocators()
{
    // All values must be gone by now. With the pointers null, the delete operators above return
    // without freeing anything.
    delete gpMoxGCAllocator;
    gpMoxGCAllocator = nullptr;
    delete gpMoxGeneralPool;
    gpMoxGeneralPool = nullptr;
}
