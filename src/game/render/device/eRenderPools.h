#pragma once
// The renderer's pools made at start-up by eCreateRenderPools, in its order: "ePolySlotPool" (32
// screen quads), "Lumora:ModelSlotPool" (3700 models), "TexturePackSlotPool" (1000 packs), the
// streaming pools, then "Cloned solids" and "Cloned solid plat" (1024 each).
#include "game/render/device/eFrameMalloc.h"

eRenderPoolCreators eRendererPoolCreators();
