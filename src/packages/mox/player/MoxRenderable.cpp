#include "packages/mox/player/MoxRenderable.h"

#include "packages/mox/player/MoxFuncs.h"
#include "packages/mox/script/DogmaAllocator.h"

namespace {
int32_t snLiveGeometry = 0;
}

void* MoxRenderable::operator new(size_t size) noexcept
{
    return gpMoxGeneralPool ? gpMoxGeneralPool->Alloc(uint32_t(size)) : nullptr;
}

void MoxRenderable::operator delete(void* block, size_t size)
{
    if (block && gpMoxGeneralPool)
        gpMoxGeneralPool->Free(block, uint32_t(size));
}

void MoxRenderable::Release()
{
    if (--mnRef == 0)
        delete this;
}

MoxRenderableGeometry::MoxRenderableGeometry(void* renderUnit, MoxFile* ownerFile)
    : mRenderUnit(renderUnit), mpOwnerFile(ownerFile)
{
    ++snLiveGeometry;
}

MoxRenderableGeometry::~MoxRenderableGeometry()
{
    void* unit = mRenderUnit;
    mRenderUnit = nullptr;
    if (gMoxFuncs.pfnFreeRenderingUnit)
        gMoxFuncs.pfnFreeRenderingUnit(unit);
    --snLiveGeometry;
}

void MoxRenderableGeometry::Draw(const MoxDrawState* state, MoxRenderable* /*second*/)
{
    MOX_ASSERT(mRenderUnit, "mRenderUnit");
    if (mRenderUnit && gMoxFuncs.pfnDrawRenderingUnit)
        gMoxFuncs.pfnDrawRenderingUnit(mRenderUnit, state);
}

int32_t MoxRenderableGeometry::GetLiveCount() { return snLiveGeometry; }
