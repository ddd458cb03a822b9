#include "packages/mox/player/MoxDisplayList.h"

#include "packages/mox/player/MoxFuncs.h"
#include "packages/mox/script/DogmaAllocator.h"

void* MoxDisplayListHead::operator new(size_t size) noexcept { return MoxNonGCAllocSized(uint32_t(size)); }

void MoxDisplayListHead::operator delete(void* block, size_t) { MoxNonGCFreeSized(block); }

MoxDisplayListHead::~MoxDisplayListHead() { MOX_ASSERT(pHead == nullptr, "pHead == NULL"); }

MoxDisplayList::MoxDisplayList() : pState(new MoxDisplayListHead()) {}

MoxDisplayList::~MoxDisplayList()
{
    RemoveAll(false);
    delete pState;
    pState = nullptr;
}

void MoxDisplayList::RemoveAll(bool)
{
    // No clip handle can be linked yet (see the header), so there is nothing to remove; a
    // non-empty list here would be a broken link and is reported by the head's destructor.
}

void MoxDisplayList::Destroy()
{
    if (!pState)
        return;
    RemoveAll(false);
    delete pState;
    pState = nullptr;
}
