/*
 * Gives host-defined script objects a property hash used under the runtime lock and storage from
 * the collector's allocator, plus checked access to call arguments and variables. The block size
 * travels from operator new through a per-thread variable into the constructor, and
 * MoxExtObjectSize reads it back from the object's bytes. Script-side SetMember stores through
 * SetIfAbsent, while the C-string form uses Set.
 */
#include "packages/mox/script/MoxExtObject.h"

#include "packages/mox/player/Mox.h"
#include "packages/mox/player/MoxFuncs.h"
#include "packages/mox/player/MoxNativeHash.h"
#include "packages/mox/script/DogmaAllocator.h"
#include "packages/mox/script/MoxActionInterpreter.h"
#include "packages/mox/script/MoxActionVariables.h"
#include "packages/mox/script/MoxValueGCAllocator.h"
#include "packages/mox/script/string/QvString.h"

#include <cstring>

namespace {

// Holds the lock to the end of the scope, early returns included. Copying is barred because a copy
// would unlock a second time.
class RuntimeLock {
public:
    RuntimeLock() { MoxLock(); }
    ~RuntimeLock() { MoxUnlock(); }
    RuntimeLock(const RuntimeLock&) = delete;
    RuntimeLock& operator=(const RuntimeLock&) = delete;
};

// The size operator new recorded for the object being constructed on this thread (0: none).
thread_local uint32_t tlsPendingSize = 0;

// Where the recorded size lies from the start of the value (the same for every subclass).
size_t snSizeOffset = 0;

} // namespace

// Being noexcept, a null return makes the new expression skip the constructor and yield null, so
// callers must test the result.
void* MoxExtObject::operator new(size_t size) noexcept
{
    RuntimeLock hold;
    if (!gpMoxGCAllocator)
        return nullptr;
    void* block = gpMoxGCAllocator->Alloc(uint32_t(size));
    tlsPendingSize = block ? uint32_t(size) : 0;
    return block;
}

void MoxExtObject::operator delete(void* block, size_t size)
{
    if (block && gpMoxGCAllocator)
        gpMoxGCAllocator->MemFree(block, uint32_t(size));
}

// The recorded size is that of the whole derived object. An object not made by this operator new,
// such as one on the stack, finds 0 and trips the first assertion.
MoxExtObject::MoxExtObject(int32_t hashSize) : MoxValueGC(MoxVFT_Extension, 1), mnObjectSize(tlsPendingSize)
{
    // Cleared at once so that a later object on this thread cannot inherit the size.
    tlsPendingSize = 0;
    // Measured from the MoxValue base, because MoxExtObjectSize is given that pointer.
    snSizeOffset = size_t(reinterpret_cast<const uint8_t*>(&mnObjectSize) -
                          reinterpret_cast<const uint8_t*>(static_cast<const MoxValue*>(this)));
    MOX_ASSERT(mnObjectSize != 0x00000000u, "mnObjectSize != 0x00000000");
    MOX_ASSERT(mnObjectSize != 0xcdcdcdcdu, "mnObjectSize != 0xcdcdcdcd");
    RuntimeLock hold;
    // A zero or negative size falls back to 8.
    mpHash = new MoxNativeHash(hashSize > 0 ? hashSize : 8);
    SetDeferRelease(false);
}

MoxExtObject::~MoxExtObject()
{
    RuntimeLock hold;
    delete mpHash;
    mpHash = nullptr;
}

MoxValue* MoxExtObject::GetMember(const QvString& name) { return GetMemberLocked(name); }
bool MoxExtObject::SetMember(const QvString& name, MoxValue* value) { return SetMemberLocked(name, value); }

MoxValue* MoxExtObject::GetMemberLocked(const QvString& name)
{
    RuntimeLock hold;
    return mpHash ? mpHash->Get(name) : nullptr;
}

// Reports true even when nothing was stored, for instance for a null value.
bool MoxExtObject::SetMemberLocked(const QvString& name, MoxValue* value)
{
    RuntimeLock hold;
    if (mpHash && value)
        mpHash->SetIfAbsent(name, value);
    return true;
}

void MoxExtObject::SetMember(const char* name, MoxValue* value)
{
    RuntimeLock hold;
    if (mpHash && name && value)
        mpHash->Set(QvString(name), value);
}

void MoxExtObject::DestroyGCPointers()
{
    RuntimeLock hold;
    SetDestroyedGC(true);
    if (mpHash)
        mpHash->DestroyGCPointers();
}

void MoxExtObject::MarkReferences()
{
    RuntimeLock hold;
    if (mpHash)
        mpHash->MarkReferences(this);
}

// Counts from Peek(0). A negative index and an invalid value both give null, so callers need only
// a null test.
MoxValue* MoxExtObject::GetParam(int32_t n)
{
    MOX_ASSERT(n >= 0, "iParam >= 0");
    if (n < 0)
        return nullptr;
    MoxValue* v = gMoxActionInterpreter.stack.Peek(n);
    return v && v->IsValid() ? v : nullptr;
}

MoxValue* MoxExtObject::GetVariable(MoxValue* context, const char* name)
{
    if (!context || !name)
        return nullptr;
    MoxValue* v = MoxLookupVariable(context, nullptr, name, true, true, false);
    return v && v->IsValid() ? v : nullptr;
}

bool MoxExtObject::SetVariable(MoxValue* context, const char* name, MoxValue* value)
{
    if (!context || !name)
        return false;
    return MoxAssignVariable(context, nullptr, name, value, true, true, false);
}

uint32_t MoxExtObjectSize(const MoxValue* value)
{
    // Read as bytes: the allocator also asks while the block is being freed, after the object's
    // destructor ran.
    uint32_t size = 0;
    // The offset is set by the first constructor run, so no size can be read before an extension
    // object has been made.
    std::memcpy(&size, reinterpret_cast<const uint8_t*>(value) + snSizeOffset, sizeof size);
    return size;
}

MoxValue* MoxGetArg(int32_t n) { return MoxExtObject::GetParam(n); }

// On failure the output is left untouched, so a caller may preset a default; the float, bool and
// text forms do the same.
bool MoxGetArgInt(int32_t n, int32_t* out)
{
    MoxValue* v = MoxGetArg(n);
    if (!v || !out)
        return false;
    *out = MoxValue::ToInteger(v);
    return true;
}

bool MoxGetArgFloat(int32_t n, float* out)
{
    MoxValue* v = MoxGetArg(n);
    if (!v || !out)
        return false;
    *out = MoxValue::ToNumber(v);
    return true;
}

bool MoxGetArgBool(int32_t n, bool* out)
{
    MoxValue* v = MoxGetArg(n);
    if (!v || !out)
        return false;
    *out = MoxValue::ToBoolean(v);
    return true;
}

bool MoxGetArgText(int32_t n, char* out, uint32_t size)
{
    MoxValue* v = MoxGetArg(n);
    // A zero size is refused because the buffer could not hold even a terminator.
    if (!v || !out || size == 0)
        return false;
    MoxValue::ToCString(v, out, size);
    return true;
}
