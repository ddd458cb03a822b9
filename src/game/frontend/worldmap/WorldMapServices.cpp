#include "game/frontend/worldmap/WorldMapServices.h"

namespace FE {

namespace {
IWorldMapServices gEmptyWorld;
IWorldMapServices* gServices = &gEmptyWorld;
FEWMFlowState* gFlow = nullptr;
} // namespace

void SetWorldMapServices(IWorldMapServices* services)
{
    gServices = services != nullptr ? services : &gEmptyWorld;
}

IWorldMapServices& WorldMapServices()
{
    return *gServices;
}

FEWMFlowState* FEWMCurrentFlow()
{
    return gFlow;
}

void FEWMSetCurrentFlow(FEWMFlowState* flow)
{
    gFlow = flow;
}

FEWMFlowState& FEWMFlowOrStatic()
{
    static FEWMFlowState standIn;
    return gFlow != nullptr ? *gFlow : standIn;
}

} // namespace FE
