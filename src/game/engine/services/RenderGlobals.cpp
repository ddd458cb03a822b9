#include "game/engine/services/RenderGlobals.h"

#include "game/core/memory/bMalloc.h"
#include "game/engine/services/RendererService.h"

namespace {
void* gRenderGlobals = nullptr;
}

void* CreateRenderGlobals()
{
    if (gRenderGlobals != nullptr)
        return gRenderGlobals;
    gRenderGlobals = bMalloc(kRenderGlobalsSize, 0, 0);
    if (gRenderGlobals != nullptr)
        Engine::Renderer::Get().ConstructRenderGlobals(gRenderGlobals);
    return gRenderGlobals;
}

void* GetRenderGlobals()
{
    return gRenderGlobals;
}
