/*
 * Creates and frees the interpreter's slot array and holds the refusal paths that the inline
 * pushes and pops fall back to at their limits.
 */
#include "packages/mox/script/MoxActionStack.h"

#include "packages/mox/player/MoxFuncs.h"
#include "packages/mox/script/DogmaAllocator.h"
#include "packages/mox/script/MoxActionInterpreter.h"
#include "packages/mox/script/MoxValue.h"

MoxActionInterpreter gMoxActionInterpreter;

void MoxBasePtrStack::Create(int32_t capacity)
{
    if (mpSlots || capacity <= 0)
        return;
    mpSlots = static_cast<uint64_t*>(MoxNonGCAllocSized(uint32_t(capacity) * uint32_t(sizeof(uint64_t))));
    // A failed allocation leaves capacity 0, so later pushes are refused.
    mnCapacity = mpSlots ? capacity : 0;
    mnCount = 0;
}

void MoxBasePtrStack::Destroy()
{
    if (!mpSlots)
        return;
    PopN(mnCount);
    MoxNonGCFreeSized(mpSlots);
    mpSlots = nullptr;
    mnCapacity = mnCount = 0;
}

bool MoxBasePtrStack::PushOwned(MoxValue* value)
{
    if (!value)
        return false;
    // On refusal the reference stays with the caller; ReplaceTop releases it then.
    if (mnCount >= mnCapacity) {
        MOX_ASSERT(false, "nCurrentNum < nMaxSize");
        return false;
    }
    mpSlots[mnCount++] = MoxSlot::OfPointer(value);
    return true;
}

bool MoxBasePtrStack::PushRefused(MoxValue* value)
{
    // A null value is refused without a report; a real value here means the stack is full.
    MOX_ASSERT(value == nullptr, "nCurrentNum < nMaxSize");
    return false;
}

bool MoxBasePtrStack::PushFull()
{
    MOX_ASSERT(false, "nCurrentNum < nMaxSize");
    return false;
}

void MoxBasePtrStack::PopEmpty() { MOX_ASSERT(false, "nCurrentNum > 0"); }

MoxValue* MoxBasePtrStack::PopKeepEmpty()
{
    MOX_ASSERT(false, "nCurrentNum > 0");
    return nullptr;
}

void MoxBasePtrStack::PopTooMany()
{
    MOX_ASSERT(false, "nCurrentNum >= n");
    // Asked for 5 of 3 values, it releases those 3.
    PopN(mnCount);
}

