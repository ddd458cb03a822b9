#include "game/frontend/worldmap/WorldMapServices.h"

#include "game/core/file/bFile.h"
#include "game/data/public/IData.h"
#include "game/gameplay/public/IGameplay.h"
#include "game/data/save/MemcardManager.h"
#include "game/engine/stages/EngineHooks.h"
#include "game/render/public/IRenderWorld.h"
#include "game/render/device/sprites/FatLineMesh.h"
#include "game/frontend/framework/FEFrontEndData.h"

#include <cstring>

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

int32_t FEWMAddRouteCurves(const std::vector<IWorldMapServices::RouteCurve>& route, FatLineMesh* mesh)
{
    int32_t curves = 0;
    for (const IWorldMapServices::RouteCurve& c : route) {
        if (mesh != nullptr)
            mesh->AddCurve({c.points[0], c.points[1]}, {c.points[2], c.points[3]}, {c.points[4], c.points[5]},
                           {c.points[6], c.points[7]}, 0.2f);
        ++curves;
    }
    return curves;
}

int32_t IWorldMapServices::CurrentGameMode() { return Seam<IGameplay>::Get().GetCurrentGameMode(); }

void IWorldMapServices::StartCareerPlay()
{
    Seam<IGameplay>::Get().EnterCareerFromFrontEnd();
    Seam<IData>::Get().SetInt(kValueNewCareer, 1);
    Seam<IData>::Get().SetInt(kValueCareerTarget, DataInt(kValueCareerSource));
}

bool IWorldMapServices::SavePending()
{
    const Qv::Memcard::MemcardManager* manager = Qv::Memcard::MemcardManager::Get();
    return manager != nullptr && manager->autosavePending;
}

uint32_t IWorldMapContent::FileSize(const char* name)
{
    const int32_t size = bFileSize(name);
    return size > 0 ? uint32_t(size) : 0u;
}

namespace {

// A bundle read waiting for its queued file.
struct PendingBundleRead {
    IWorldMapContent::Done done;
    uintptr_t context;
    bool routes;
};

void FinishBundleRead(bool routes, IWorldMapContent::Done done, uintptr_t context)
{
    // The route table has a reader of its own: it is read in full once its bundle is in.
    if (routes && bFileExists(FERouteTable::kPath))
        FERouteTable::Get().LoadFile(FERouteTable::kPath);
    done(context, 0);
}

void BundleReadDone(QueuedFile* file, void* userData)
{
    (void)file;
    auto* read = static_cast<PendingBundleRead*>(userData);
    const PendingBundleRead copy = *read;
    delete read;
    FinishBundleRead(copy.routes, copy.done, copy.context);
}

} // namespace

void IWorldMapContent::MakeSpace(uint32_t bytes, Done done, uintptr_t context)
{
    Seam<IRenderWorld>::Get().MakeStreamerSpace(bytes);
    done(context, 0);
}

void IWorldMapContent::ReadBundle(const char* name, int32_t priority, Done done, uintptr_t context)
{
    const bool routes = std::strcmp(name, FERouteTable::kPath) == 0;
    FlowHooks::IEngineCore& engine = FlowHooks::EngineCore::Get();
    // The route table is no chunk bundle (a resource read would refuse it as a corrupt chunk
    // stream and stop the program): its own reader reads it in full, at once. Nothing to read
    // either: the load goes on at once rather than waiting for a file that is not there.
    if (routes || !engine.FileExists(name)) {
        FinishBundleRead(routes, done, context);
        return;
    }
    auto* read = new PendingBundleRead{done, context, routes};
    if (engine.StartResourceFile(name, 2, 1, priority, "FE", &BundleReadDone, read) == nullptr) {
        delete read;
        FinishBundleRead(routes, done, context);
    }
}

bool IWorldMapContent::BundleOpen(const char* name)
{
    return FlowHooks::EngineCore::Get().FindResourceFile(name) != nullptr;
}

void IWorldMapContent::WaitForBundle(const char* name)
{
    FlowHooks::IEngineCore& engine = FlowHooks::EngineCore::Get();
    if (QueuedFile* file = engine.FindResourceFile(name))
        engine.WaitForQueuedFile(file);
}

namespace {
IWorldMapContent gDefaultContent;
IWorldMapContent* gContent = &gDefaultContent;
} // namespace

void SetWorldMapContent(IWorldMapContent* content)
{
    gContent = content != nullptr ? content : &gDefaultContent;
}

IWorldMapContent& WorldMapContent()
{
    return *gContent;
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

void FEWMPlaySound(const char* name)
{
    if (name != nullptr && FEWMFlowOrStatic().soundsEnabled)
        WorldMapServices().PlaySound(name);
}

} // namespace FE
