/*
 * Keeps one process-wide block that the renderer constructs in place.
 */
#include "game/engine/services/RenderGlobals.h"

#include "game/core/memory/bMalloc.h"
#include "game/render/public/IRenderer.h"

namespace {
void* gRenderGlobals = nullptr;
}

void* CreateRenderGlobals()
{
    // After a failed allocation the pointer is still null, so a later call tries again.
    if (gRenderGlobals != nullptr)
        return gRenderGlobals;
    gRenderGlobals = bMalloc(kRenderGlobalsSize, 0, 0);
    if (gRenderGlobals != nullptr)
        Seam<IRenderer>::Get().ConstructRenderGlobals(gRenderGlobals);
    return gRenderGlobals;
}

void* GetRenderGlobals()
{
    return gRenderGlobals;
}
