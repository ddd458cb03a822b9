#include "packages/mox/script/MoxActionStack.h"

#include "packages/mox/player/MoxFuncs.h"
#include "packages/mox/script/DogmaAllocator.h"
#include "packages/mox/script/MoxActionInterpreter.h"
#include "packages/mox/script/MoxValue.h"

MoxActionInterpreter gMoxActionInterpreter;

void MoxBasePtrStack::Create(int32_t capacity)
{
    if (mpElements || capacity <= 0)
        return;
    mpElements = static_cast<MoxValue**>(MoxNonGCAllocSized(uint32_t(capacity) * uint32_t(sizeof(MoxValue*))));
    mnCapacity = mpElements ? capacity : 0;
    mnCount = 0;
}

void MoxBasePtrStack::Destroy()
{
    if (!mpElements)
        return;
    PopN(mnCount);
    MoxNonGCFreeSized(mpElements);
    mpElements = nullptr;
    mnCapacity = mnCount = 0;
}

bool MoxBasePtrStack::PushOwned(MoxValue* value)
{
    if (!value)
        return false;
    if (mnCount >= mnCapacity) {
        MOX_ASSERT(false, "nCurrentNum < nMaxSize");
        return false;
    }
    mpElements[mnCount++] = value;
    return true;
}

bool MoxBasePtrStack::PushRefused(MoxValue* value)
{
    MOX_ASSERT(value == nullptr, "nCurrentNum < nMaxSize");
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
    PopN(mnCount);
}

